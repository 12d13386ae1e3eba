// The computer's keyboard text over any bytes, as SDL might hand it over: only characters of the Basic Multilingual
// Plane come out, never a surrogate or a zero, and never more than the queue holds.
#include "Platform/TextInput/HostKeyboard.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size); // cut at the first zero, as C text is
    HostKeyboard_Listen(true);
    HostKeyboard_PushUTF8(text.c_str());
    int count = 0;
    for (uint16_t c = HostKeyboard_Read(); c != 0; c = HostKeyboard_Read())
    {
        if ((c >= 0xD800 && c <= 0xDFFF) || ++count > 64)
            std::abort();
    }
    HostKeyboard_Listen(false);
    return 0;
}
