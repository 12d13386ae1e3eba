// PENDING: stand-ins for the services of other subsystems that the system services call, until those exist.
// Each names the call it stands for; when the service lands, its call replaces the stand-in's body at this one
// place, and the stand-in goes.
#pragma once

#include "ZQSnd/ZQSndPlatform.h"
#include "ZQSys/ZQSys.h"

#include <cstdint>

namespace MSSysPending
{
// tZQSnd::Created() and tZQSnd::Get()->PauseAll(null, pause) (sound): no sound system exists yet.
inline void PauseAllSounds(bool pause)
{
    (void)pause;
}

// tZQFMV::Initialise() (movie playback), whose sound outputs first make sure the sound system exists
// (tZQSnd::Get): the sound manager creates the sound platform and applies the console's sound mode. Until the
// movie module and the manager exist, the platform is brought up here directly.
inline void InitialiseMovies()
{
    tZQSnd_Platform* platform = tZQSnd_Platform::GetPlatform(nullptr);
    platform->SetSoundMode(ZQSys_RestoreSoundMode(ZQSYS_SOUND_NOTSUPPORTED));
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

} // namespace MSSysPending
