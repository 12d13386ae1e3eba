#include "ZQText/ZQFontEncode.h"

#include "ZQDebug/ZQDebug.h"

long ZQFont_EncodeChar(uint16_t c, unsigned char* out)
{
    if (c < 128)
    {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    out[0] = static_cast<unsigned char>((c & 0x7F) | 0x80);
    if (c < 8192)
    {
        out[1] = static_cast<unsigned char>(((c >> 7) & 0x3F) | 0x40);
        return 2;
    }
    out[1] = static_cast<unsigned char>(((c >> 7) & 0x3F) | 0x80);
    out[2] = static_cast<unsigned char>((c >> 13) | 0x80);
    return 3;
}

long ZQFont_EncodeString(unsigned char* dest, const uint16_t* src, long destSize)
{
    if (destSize < 1)
        return 0;
    long written = 0;
    for (; *src; ++src)
    {
        if (written >= destSize - 3)
        {
            ZQASSERT(false, "7;ZQFont_EncodeString has truncated your string\n"
                            "The provided buffer was too small for the whole string");
            break;
        }
        written += ZQFont_EncodeChar(*src, dest + written);
    }
    dest[written] = 0;
    return written + 1;
}

long ZQFont_EncodeStringHIGHASCII(unsigned char* dest, const unsigned char* src, long destSize)
{
    if (destSize < 1)
        return 0;
    long written = 0;
    for (; *src; ++src)
    {
        if (written >= destSize - 3)
        {
            ZQASSERT(false, "Buffer is too small for conversion");
            break;
        }
        written += ZQFont_EncodeChar(*src, dest + written);
    }
    dest[written] = 0;
    return written + 1;
}
