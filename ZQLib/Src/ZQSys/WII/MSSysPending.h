// PENDING: stand-ins for the services of other subsystems that the system services call, until those exist.
// Each names the call it stands for; when the service lands, its call replaces the stand-in's body at this one
// place, and the stand-in goes.
#pragma once

#include "ZQSys/ZQSys.h"

#include <cstdint>

namespace MSSysPending
{
// MSScreen_DisplayDriveStatusErrorMessage(status) (rendering core): headless, nothing is drawn.
inline void DisplayDriveStatusErrorMessage(int32_t status)
{
    (void)status;
}

// MSScreen_Ready() (rendering core): presents the error screen's frame, running the reset check on the way.
// Headless there is no frame to present: only the reset check runs.
inline void ScreenReady()
{
    MSSys_DoResetCheck(true);
}
} // namespace MSSysPending
