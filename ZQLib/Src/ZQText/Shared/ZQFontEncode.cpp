/*
 * Converts text between 16-bit characters and a NUL-terminated multi-byte form, and copies,
 * upper-cases and checks text in that form. A character below 128 is one byte; a longer one starts
 * with a byte that has the top bit set and carries the low seven bits, and the top two bits of its
 * second byte tell the length. ZQFont_DecodeChar and ZQFont_EncodeChar hold that layout, and the
 * conversion loops are built on them. Destination sizes include the terminator.
 */
#include "ZQText/ZQFontEncode.h"

#include "ZQDebug/ZQDebug.h"

// Moves *ppString past the character but leaves it on a terminator, so a further call at the end
// gives 0 again. The bytes C2 A0 81 give 0x42, then 0x20 << 7 makes 0x1042, then 1 << 13 makes
// 0x3042.
uint32_t ZQFont_DecodeChar(const unsigned char** ppString)
{
    const unsigned char* p = *ppString;
    const uint32_t b0 = p[0];
    if ((b0 & 0x80) == 0)
    {
        if (b0 != 0)
            *ppString = p + 1;
        return b0;
    }
    uint32_t c = b0 & 0x7F;
    const uint32_t b1 = p[1];
    if (b1 == 0)
    {
        // A lead byte cut short by the terminator: the pointer stops on the terminator.
        *ppString = p + 1;
        return c;
    }
    c |= (b1 & 0x3F) << 7;
    switch (b1 & 0xC0)
    {
    case 0x80:
        if (p[2] == 0)
        {
            *ppString = p + 2;
            return c;
        }
        *ppString = p + 3;
        return c | ((p[2] & 0x7Fu) << 13);
    // The four-byte form adds seven bits at position 13 and seven at 20; ZQFont_EncodeChar,
    // limited to 16 bits, does not write it. Testing for NUL before using a byte keeps a cut
    // string from being read past its end.
    case 0xC0:
        for (int i = 2; i < 4; ++i)
        {
            if (p[i] == 0)
            {
                *ppString = p + i;
                return c;
            }
            c |= (p[i] & 0x7Fu) << (13 + 7 * (i - 2));
        }
        *ppString = p + 4;
        return c;
    default:
        *ppString = p + 2;
        return c;
    }
}

// The caller provides three bytes in out. 0xE9 becomes E9 41: the low seven bits 0x69 with the top
// bit, then 1 with 0x40. Only c = 0 yields a zero byte, so encoded text can be NUL-terminated.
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

const unsigned char* ZQFont_EncodeStringNextChar(const unsigned char* p)
{
    while (*p & 0x80)
        ++p;
    if (*p != 0)
        ++p;
    return p;
}

const unsigned char* ZQFont_EncodeStringPrevChar(const unsigned char* p, const unsigned char* pStart)
{
    if (p == nullptr || p <= pStart)
        return p;
    while (p > pStart && (p[-1] & 0x80))
        --p;
    return p;
}

// Returns the bytes written with the terminator counted, or 0 when there is no room even for that.
long ZQFont_EncodeString(unsigned char* dest, const uint16_t* src, long destSize)
{
    if (destSize < 1)
        return 0;
    long written = 0;
    for (; *src; ++src)
    {
        // Goes on only while the longest character, three bytes, and the terminator still fit, so
        // no character is written in part. With destSize 8 it stops at 5 bytes used, even if the
        // next character needs just one.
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

// Takes source bytes as character codes 1 to 255, so one byte grows to two at most.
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

// Returns the characters stored without the terminator, unlike ZQFont_EncodeString.
long ZQFont_EncodeStringUTF16Sz(uint16_t* dest, const unsigned char* src, long destSize)
{
    if (dest == nullptr || destSize < 1)
        return 0;
    long count = 0;
    while (count < destSize - 1)
    {
        const uint32_t c = ZQFont_DecodeChar(&src);
        if (c == 0)
            break;
        dest[count++] = static_cast<uint16_t>(c);
    }
    dest[count] = 0;
    return count;
}

void ZQFont_DecodeStringUnicode(uint16_t* dest, const unsigned char* src, long destSize)
{
    ZQASSERT(dest != nullptr && destSize != 0, "8^;Invalid parameters");
    ZQFont_EncodeStringUTF16Sz(dest, src, destSize);
}

namespace
{
uint32_t UpperCase(uint32_t c)
{
    if (c < 256)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 246) || (c >= 248 && c <= 254))
            return c - 32;
        return c == 255 ? 376 : c;
    }
    if (c < 384)
    {
        // Latin Extended-A pairs its letters capital first, on even codes, except in 313-328 and 377-382 where the
        // capital is odd. Kra (312) has no capital, and long s (383) is a small s; neither may turn into another
        // letter.
        if (c == 312)
            return c;
        if (c == 383)
            return 'S';
        // 314 gives 313 and 378 gives 377; 329 is odd and stays itself, where the even rule below
        // would make it 328.
        if ((c >= 313 && c <= 329) || (c >= 377 && c <= 382))
            return (c & 1) ? c : c - 1;
        return c & ~1u;
    }
    return c;
}
} // namespace

// Returns the bytes the whole result needs, terminator included, whatever destSize is; a result
// above destSize means the copy was cut, and destSize 0 only measures.
long ZQFont_ToUpper(unsigned char* dest, const unsigned char* src, long destSize)
{
    ZQASSERT(dest != src, "ZQFont_ToUpper - Source and dest buffers are the same");
    long written = 0;
    long total = 0;
    bool full = false;
    for (;;)
    {
        const uint32_t c = ZQFont_DecodeChar(&src);
        unsigned char bytes[3];
        const long length = ZQFont_EncodeChar(static_cast<uint16_t>(UpperCase(c)), bytes);
        total += length;
        // Once one character fails to fit, full stops all later ones, so a shorter character
        // cannot slip in after a gap.
        if (!full && written + length < destSize)
        {
            for (long i = 0; i < length; ++i)
                dest[written + i] = bytes[i];
            written += length;
        }
        else
        {
            full = true;
        }
        if (c == 0)
            break;
    }
    if (destSize >= 1)
        dest[written] = 0; // every character copied left room for it
    return total;
}

long ZQFont_EncodeStringNCopy(unsigned char* dest, const unsigned char* src, long destSize)
{
    if (destSize < 1)
        return 0;
    for (long i = 0; i < destSize; ++i)
    {
        dest[i] = src[i];
        if (src[i] == 0)
            return i;
    }
    long end = destSize - 1;
    dest[end] = 0;
    // Drops a lead byte whose second byte was cut off. With destSize 4 and source 'a' 'b' E9 41
    // 'c', the terminator replaces 41, E9 is cleared and 2 is returned.
    while (end > 0 && (dest[end - 1] & 0x80))
        dest[--end] = 0;
    return end;
}

bool ZQFont_CheckPlotable(const unsigned char* pString)
{
    if (pString == nullptr)
        return false;
    for (;;)
    {
        const uint32_t c = ZQFont_DecodeChar(&pString);
        if (c == 0)
            return true;
        if (c < 32 && c != 9 && c != 10)
            return false;
    }
}
