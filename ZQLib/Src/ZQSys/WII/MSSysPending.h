// PENDING: stand-ins for the services of other subsystems that the system services call, until those exist.
// Each names the call it stands for; when the service lands, its call replaces the stand-in's body at this one
// place, and the stand-in goes.
#pragma once

#include "ZQSnd/ZQSnd.h"
#include "ZQSys/ZQSys.h"

#include <cstdint>

namespace MSSysPending
{
// tZQFMV::Initialise() (movie playback), whose sound outputs first make sure the sound system exists: the sound
// manager creates the sound platform, reads the sound definition file and applies the console's sound mode. Until
// the movie module exists, only that is done here.
inline void InitialiseMovies()
{
    (void)tZQSnd::Get();
}

// tZQFMV::GetState() (movie playback): 0, no movie; 3 playing, 4 paused.
inline int32_t MovieState()
{
    return 0;
}

// tZQFMV::Reset() (movie playback).
inline void ResetMovie() {}

// CRI_DiskError(started) (movie kit glue).
inline void MovieKitDiskError(bool started)
{
    (void)started;
}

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
