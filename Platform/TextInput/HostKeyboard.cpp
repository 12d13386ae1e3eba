/*
 * Queues typed characters in a ring buffer between the window's pushes and the game's reads.
 * s_First is the oldest slot and s_Count the number waiting; 0 is refused as a character because a
 * read returns it for an empty queue.
 */
#include "Platform/TextInput/HostKeyboard.h"

#include "Platform/Host/HostUtf8.h"

#include <cstring>

namespace
{
constexpr int kQueue = 64;
uint16_t s_Queue[kQueue];
int s_First = 0;
int s_Count = 0;
bool s_Listening = false;
} // namespace

// Starting empties the queue too, so a repeated call with true drops unread characters.
void HostKeyboard_Listen(bool on)
{
    s_Listening = on;
    s_First = 0;
    s_Count = 0;
}

bool HostKeyboard_IsListening()
{
    return s_Listening;
}

void HostKeyboard_Push(uint16_t c)
{
    if (!s_Listening || c == 0 || s_Count == kQueue)
        return;
    // With s_First 60 and s_Count 10 the slot is 70 % 64 = 6.
    s_Queue[(s_First + s_Count) % kQueue] = c;
    ++s_Count;
}

void HostKeyboard_PushUTF8(const char* pText)
{
    if (pText == nullptr)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(pText);
    const unsigned char* const end = p + std::strlen(pText);
    while (p != end)
    {
        const tHostUtf8Char c = HostUtf8_Decode(p, end);
        p += c.m_Length;
        if (c.m_Valid && c.m_Code <= 0xFFFF)
            HostKeyboard_Push(static_cast<uint16_t>(c.m_Code));
    }
}

uint16_t HostKeyboard_Read()
{
    if (s_Count == 0)
        return 0;
    const uint16_t c = s_Queue[s_First];
    s_First = (s_First + 1) % kQueue;
    --s_Count;
    return c;
}
