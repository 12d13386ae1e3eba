// PENDING: stand-ins for the Vorbis sound module that the Wii platform creates and drives, until it exists. Each names
// the call it stands for; when the service lands, its call replaces the stand-in at the one place the platform makes
// it, and the stand-in goes.
#pragma once

#include "Platform/AX/AX.h"

#include <cstdint>

class tZQSnd_Module;
class tNTSnd_Wii;
class tNTSnd_Vorbis; // the Ogg Vorbis module, "OGG"

namespace NTSndPending
{
// new tNTSnd_Vorbis(platform): no module exists yet.
inline tNTSnd_Vorbis* CreateOGGModule(tNTSnd_Wii* platform)
{
    (void)platform;
    return nullptr;
}

// The module as the manager registers it (each module class derives from tZQSnd_Module); no module exists yet.
inline tZQSnd_Module* AsModule(tNTSnd_Vorbis* module)
{
    (void)module;
    return nullptr;
}

// module->ProcessAudioFrame(), module->PollStreams() of each module.
inline void ProcessAudioFrame(tNTSnd_Vorbis* module)
{
    (void)module;
}

inline void PollStreams(tNTSnd_Vorbis* module)
{
    (void)module;
}

// vorbis->Preallocate(count, size).
inline void Preallocate(tNTSnd_Vorbis* module, uint32_t count, uint32_t size)
{
    (void)module;
    (void)count;
    (void)size;
}

// vorbis->DropVoice(voice): whether one of its handles owned the voice. No module: nobody did.
inline bool DropVoice(tNTSnd_Vorbis* module, AXVPB* voice)
{
    (void)module;
    (void)voice;
    return false;
}

// delete module.
inline void DeleteModule(tNTSnd_Vorbis* module)
{
    (void)module;
}
} // namespace NTSndPending
