// The computer's keyboard as a text source for the game's on-screen keyboard: the characters typed in the window
// (SDL2 text input) and the three keys that edit rather than type. While the game listens, the window's device
// (Platform/Host/Pad/SDLPad.h) pushes what is typed here instead of playing those keys as remote buttons, and the
// on-screen keyboard reads it once a frame. Headless, nothing is typed. Main thread only.
#pragma once

#include <cstdint>

enum : uint16_t
{
    HOSTKEY_BACKSPACE = 0x0008,
    HOSTKEY_ENTER = 0x000D,
    HOSTKEY_ESCAPE = 0x001B,
};

// Starts or stops listening; stopping forgets whatever was not read.
void HostKeyboard_Listen(bool on);
bool HostKeyboard_IsListening();
// A character (of the Basic Multilingual Plane) or an editing key; nothing while not listening, or when the 64
// characters not yet read fill the queue.
void HostKeyboard_Push(uint16_t c);
// The characters of a UTF-8 text; characters outside the Basic Multilingual Plane and malformed bytes are skipped.
void HostKeyboard_PushUTF8(const char* pText);
// The oldest character not yet read; 0 when there is none.
uint16_t HostKeyboard_Read();
