// The UTF-8 decoder that typed text and the text tools share: what it reads from the front of a range, and how many
// bytes it takes past each kind of malformed sequence.
#include "Platform/Host/HostUtf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(HostUtf8, DecodesOneCharacterOrSaysHowFarToSkip)
{
    struct tCase
    {
        const char* m_pWhat;
        std::string m_Bytes;
        bool m_Valid;
        uint32_t m_Code;
        size_t m_Length;
    };
    const tCase cases[] = {
        {"ASCII", "A!", true, 'A', 1},
        {"NUL", std::string(1, '\0'), true, 0, 1},
        {"two bytes", "\xC3\xA9x", true, 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", true, 0x20AC, 3},
        {"the last of the 16 bits", "\xEF\xBF\xBF", true, 0xFFFF, 3},
        {"four bytes", "\xF0\x9F\x8E\xA4", true, 0x1F3A4, 4},
        {"the last character", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4},
        {"a stray continuation byte", "\x80" "A", false, 0, 1},
        {"an invalid lead", "\xF8\x88\x80\x80\x80", false, 0, 1},
        {"0xFF", "\xFF", false, 0, 1},
        {"cut short by another byte", "\xE2\x82" "A", false, 0, 2},
        {"cut short by a NUL", std::string("\xC3\0", 2), false, 0, 1},
        {"cut short by the end", "\xF0\x9F\x8E", false, 0, 3},
        {"a lead alone at the end", "\xE2", false, 0, 1},
        {"an overlong two-byte form", "\xC0\xAF", false, 0, 2},
        {"an overlong NUL", "\xC0\x80", false, 0, 2},
        {"an overlong three-byte form", "\xE0\x80\xAF", false, 0, 3},
        {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", false, 0, 4},
        {"a surrogate", "\xED\xA0\x80", false, 0, 3},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, 0, 4},
        {"a lead of nothing Unicode has", "\xF7\xBF\xBF\xBF", false, 0, 4},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhat);
        const auto* p = reinterpret_cast<const unsigned char*>(c.m_Bytes.data());
        const tHostUtf8Char got = HostUtf8_Decode(p, p + c.m_Bytes.size());
        EXPECT_EQ(got.m_Valid, c.m_Valid);
        EXPECT_EQ(got.m_Code, c.m_Code);
        EXPECT_EQ(got.m_Length, c.m_Length);
    }
}

// Nothing past the end of the range is read, whatever the lead announces.
TEST(HostUtf8, StopsAtTheEndOfTheRange)
{
    const unsigned char bytes[] = {0xE2, 0x82, 0xAC};
    const tHostUtf8Char got = HostUtf8_Decode(bytes, bytes + 2);
    EXPECT_FALSE(got.m_Valid);
    EXPECT_EQ(got.m_Length, 2u);
}

} // namespace
