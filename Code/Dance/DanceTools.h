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
};

namespace DanceTools
{
void SetHooks(const tDanceToolHooks& Hooks);
} // namespace DanceTools
