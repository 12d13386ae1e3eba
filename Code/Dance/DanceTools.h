// The host side of the development build's dance tools: the move namer (tGesturePool::WaitForNamer) asks a
// host-side naming application for a name through the host file "MoveName.txt" (the prompt is written into it, the
// answer read back from it).
#pragma once

#include <cstddef>

// Where the namer's exchange goes. Null members: the file "MoveName.txt" in the output folder, a 200 ms sleep
// between looks, and the prompt printed to the debug output.
struct tDanceToolHooks
{
    bool (*pWriteHostFile)(const char* pText) = nullptr;
    // Fills the buffer with the file's text (terminated); false when there is none.
    bool (*pReadHostFile)(char* pBuffer, size_t Size) = nullptr;
    void (*pWait)() = nullptr;
    void (*pShow)(const char* pPrompt) = nullptr;
    // The buttons (action bits) held on pad 1, the tools' pad; false when it is not connected. Null: input user 0.
    bool (*pPadHeld)(unsigned long* pHeld) = nullptr;

    // The full-dance recorder's session. Null members: the remotes are input users 1 and 2 (Wii Remotes 2 and 3),
    // ZQSys_GetTime is the clock, the text is drawn with the fallback font and the frame presented with
    // ZQScreen_Ready; without a music player the music cannot be loaded; no sounds; no save.
    // Remote 2 (right hand) or 3 (left hand): its acceleration in g, false when it is not connected.
    bool (*pRemoteAcc)(long Remote, float* pAccG) = nullptr;
    unsigned long (*pNow)() = nullptr;
    // Shows the text centred at (X, Y) of the 640 x 480 screen; Present ends the tool's frame.
    void (*pShowText)(const char* pText, float X, float Y, float Scale) = nullptr;
    void (*pPresent)() = nullptr;
    // Loads "/Songs/Audio/NAME": 0 loaded, 1 the file did not load, 2 it holds no track of that name.
    int (*pLoadMusic)(const char* pPath, const char* pTrack) = nullptr;
    bool (*pMusicReady)() = nullptr;
    void (*pStartMusic)() = nullptr;
    bool (*pMusicPlaying)() = nullptr;
    void (*pStopMusic)() = nullptr;
    // A sound of the recording sound block, by name ("10" .. "0").
    void (*pPlaySound)(const char* pName) = nullptr;
    // Writes the save (which keeps recorder 0).
    void (*pSaveProgress)() = nullptr;
};

namespace DanceTools
{
void SetHooks(const tDanceToolHooks& Hooks);
} // namespace DanceTools
