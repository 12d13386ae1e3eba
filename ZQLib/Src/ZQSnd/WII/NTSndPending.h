// PENDING: stand-ins for the sample module that the Wii platform creates and drives, until they exist. Each names
// the call it stands for; when the service lands, its call replaces the stand-in at the one place the platform makes
// it, and the stand-in goes.
#pragma once

#include "Platform/AX/AX.h"

#include <cstdint>

class tZQSnd_Module;
class tNTSnd_Wii;
class tNTSnd_MCS; // the ADPCM sample module, "MCS"

namespace NTSndPending
{
// new tNTSnd_MCS(platform): no module exists yet.
inline tNTSnd_MCS* CreateMCSModule(tNTSnd_Wii* platform)
{
    (void)platform;
    return nullptr;
}

// The module as the manager registers it (each module class derives from tZQSnd_Module); no module exists yet.
inline tZQSnd_Module* AsModule(tNTSnd_MCS* module)
{
    (void)module;
    return nullptr;
}

// module->ProcessAudioFrame(), module->PollStreams().
inline void ProcessAudioFrame(tNTSnd_MCS* module)
{
    (void)module;
}

inline void PollStreams(tNTSnd_MCS* module)
{
    (void)module;
}

// delete module.
inline void DeleteModule(tNTSnd_MCS* module)
{
    (void)module;
}

} // namespace NTSndPending
