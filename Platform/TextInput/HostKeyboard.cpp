#include "Platform/TextInput/HostKeyboard.h"

namespace
{
constexpr int kQueue = 64;
uint16_t s_Queue[kQueue];
int s_First = 0;
int s_Count = 0;
bool s_Listening = false;
} // namespace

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
    s_Queue[(s_First + s_Count) % kQueue] = c;
    ++s_Count;
}

void HostKeyboard_PushUTF8(const char* pText)
{
    if (pText == nullptr)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(pText);
    while (*p != 0)
    {
        const unsigned char lead = *p++;
        int more = 0;
        uint32_t c = 0;
        if (lead < 0x80)
            c = lead;
        else if ((lead & 0xE0) == 0xC0)
        {
            c = lead & 0x1F;
            more = 1;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            c = lead & 0x0F;
            more = 2;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            c = lead & 0x07;
            more = 3;
        }
        else
            continue; // a stray continuation byte or an invalid lead
        bool valid = true;
        for (int i = 0; i < more; ++i)
        {
            if ((*p & 0xC0) != 0x80)
            {
                valid = false;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
        }
        // Overlong forms and surrogates are not characters; neither fits a 16-bit character above the plane.
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (valid && c >= least[more] && c <= 0xFFFF && (c < 0xD800 || c > 0xDFFF))
            HostKeyboard_Push(static_cast<uint16_t>(c));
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
