// Decodes UTF-8 one character at a time, for whatever turns outside text (typed text, sources of the tools) into the
// engine's 16-bit characters. Header-only, so that the tools use it without linking the host layer.
#pragma once

#include <cstddef>
#include <cstdint>

// One character read from the front of a byte range.
struct tHostUtf8Char
{
    uint32_t m_Code;   // the character, 0 when the sequence is malformed
    size_t m_Length;   // the bytes taken: the whole sequence, or what to skip past a malformed one (at least 1)
    bool m_Valid;      // false for a stray continuation byte, an invalid lead, a sequence cut short, an overlong form,
                       // a surrogate or a character beyond U+10FFFF
};

// Reads the character that starts at p; the range [p, end) must not be empty. A sequence that is cut short (by a
// byte that does not continue it, or by the end of the range) takes its lead and the continuation bytes before the
// cut, so that the byte that cut it is read again as the next character's lead. A malformed sequence that is whole
// takes all its bytes.
inline tHostUtf8Char HostUtf8_Decode(const unsigned char* p, const unsigned char* end)
{
    const unsigned char lead = *p;
    if (lead < 0x80)
        return {lead, 1, true};
    uint32_t code = 0;
    size_t more = 0;
    if ((lead & 0xE0) == 0xC0)
        code = lead & 0x1F, more = 1;
    else if ((lead & 0xF0) == 0xE0)
        code = lead & 0x0F, more = 2;
    else if ((lead & 0xF8) == 0xF0)
        code = lead & 0x07, more = 3;
    else
        return {0, 1, false}; // a continuation byte, or a lead no sequence starts with
    size_t length = 1;
    for (; length <= more; ++length)
    {
        if (p + length == end || (p[length] & 0xC0) != 0x80)
            return {0, length, false};
        code = (code << 6) | (p[length] & 0x3F);
    }
    // The shortest form is the only one; surrogates only ever stand for characters in UTF-16.
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, length, false};
    return {code, length, true};
}
