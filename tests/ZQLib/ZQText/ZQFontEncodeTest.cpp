/*
 * Checks the engine's variable-length character encoding and the string functions built on it.
 * Single characters go through ZQFont_EncodeChar and ZQFont_DecodeChar first; the string functions
 * then run on output buffers of chosen sizes, where room for the terminator and for whole
 * characters decides the result. Returned lengths follow two conventions: ZQFont_EncodeString,
 * ZQFont_EncodeStringHIGHASCII and ZQFont_ToUpper count the terminator, while
 * ZQFont_EncodeStringNCopy and ZQFont_EncodeStringUTF16Sz leave it out. Tests that expect reports
 * count them through a tAssertWatch of their own.
 */
#include "ZQText/ZQFontEncode.h"

#include "tests/support/AssertWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using tBytes = std::vector<unsigned char>;

// Three bytes are enough for any 16-bit character. The returned count covers just the character,
// so nothing after it is compared.
tBytes Encode(uint16_t c)
{
    unsigned char out[3];
    const long n = ZQFont_EncodeChar(c, out);
    return tBytes(out, out + n);
}

// The bytes up to the terminator.
tBytes Terminated(const unsigned char* p)
{
    tBytes out;
    while (*p)
        out.push_back(*p++);
    return out;
}

const unsigned char* U(const char* s)
{
    return reinterpret_cast<const unsigned char*>(s);
}
} // namespace

// The first byte carries bits 0 to 6, with its top bit set when more bytes follow. The second
// carries bits 7 to 12 and tells the length by its top bits: 01 ends the character, 10 means a
// third byte with the bits from 13 up. So 0xE9 gives 0xE9, 0x41, and 0x20AC gives 0xAC, 0x81,
// 0x81.
TEST(FontEncode, CharactersTakeOneToThreeBytesAtTheRangeEdges)
{
    const struct
    {
        uint16_t c;
        tBytes bytes;
    } cases[] = {
        {0x01, {0x01}},
        {0x7F, {0x7F}},
        {0x80, {0x80, 0x41}},
        {0xE9, {0xE9, 0x41}},
        {0x1FFF, {0xFF, 0x7F}},
        {0x2000, {0x80, 0x80, 0x81}},
        {0x20AC, {0xAC, 0x81, 0x81}},
        {0xFFFF, {0xFF, 0xBF, 0x87}},
    };
    for (const auto& t : cases)
    {
        EXPECT_EQ(Encode(t.c), t.bytes) << std::hex << t.c;
        tBytes z = t.bytes;
        z.push_back(0);
        const unsigned char* p = z.data();
        EXPECT_EQ(ZQFont_DecodeChar(&p), t.c) << std::hex << t.c;
        // The decoder must also advance by exactly the character's length, or the next call would
        // start inside it.
        EXPECT_EQ(p, z.data() + t.bytes.size());
    }
}

TEST(FontEncode, EveryCharacterDecodesToItselfAndNoByteZeroAppearsInside)
{
    for (uint32_t c = 1; c <= 0xFFFF; ++c)
    {
        // One byte more than the longest encoding, zero-filled, so the character is followed by a
        // terminator when it is decoded.
        unsigned char out[4] = {};
        const long n = ZQFont_EncodeChar(static_cast<uint16_t>(c), out);
        for (long i = 0; i < n; ++i)
            ASSERT_NE(out[i], 0) << c;
        if (n > 1)
        {
            // The set top bit is what tells a longer character's lead from a plain one-byte
            // character.
            ASSERT_TRUE(out[0] & 0x80) << c;
        }
        const unsigned char* p = out;
        ASSERT_EQ(ZQFont_DecodeChar(&p), c);
        ASSERT_EQ(p, out + n);
    }
}

TEST(FontEncode, DecodingStopsAtTheTerminatorAndTakesTheFourByteForm)
{
    const unsigned char empty[] = {0};
    const unsigned char* p = empty;
    EXPECT_EQ(ZQFont_DecodeChar(&p), 0u);
    // At the terminator the pointer stays put, so a loop that decodes until 0 cannot run off the
    // string.
    EXPECT_EQ(p, empty);

    // Second byte with top bits 11: two more bytes at bits 13 and 20.
    const unsigned char four[] = {0x81, 0xC2, 0x83, 0x84, 'x', 0};
    p = four;
    EXPECT_EQ(ZQFont_DecodeChar(&p), 0x01u | (0x02u << 7) | (0x03u << 13) | (0x04u << 20));
    EXPECT_EQ(p, four + 4);
    EXPECT_EQ(ZQFont_DecodeChar(&p), static_cast<uint32_t>('x'));

    // Characters cut short by the terminator never move the pointer past it.
    const std::vector<tBytes> cut = {{0x85, 0}, {0x85, 0x81, 0}, {0x85, 0xC1, 0}, {0x85, 0xC1, 0x82, 0}};
    for (const tBytes& bytes : cut)
    {
        p = bytes.data();
        ZQFont_DecodeChar(&p);
        // The pointer rests on the terminator itself, which is why the next decode gives 0.
        EXPECT_EQ(p, bytes.data() + bytes.size() - 1);
        EXPECT_EQ(ZQFont_DecodeChar(&p), 0u);
    }
}

// A character is written only if it starts more than three bytes before the buffer's end, whatever
// its own length. In 8 bytes the last start is offset 4: a three-byte character there fills bytes
// 4 to 6 and the terminator byte 7. At offset 5 even a one-byte character is refused and the cut
// is reported once.
TEST(FontEncode, StringEncodingStopsThreeBytesBeforeTheEndOfTheBuffer)
{
    const struct
    {
        const char* what;
        std::u16string text;
        long size;
        long result;
        long reports;
        std::string expected;
    } cases[] = {
        {"six ASCII into 8 bytes: five fit", u"abcdef", 8, 6, 1, "abcde"},
        {"a three-byte character starting at byte 4 fits", u"abcd\u20ac", 8, 8, 0, "abcd\xac\x81\x81"},
        {"a two-byte character at byte 5 does not", u"abcde\u00e9", 8, 6, 1, "abcde"},
        {"room to spare", u"ab\u00e9", 16, 5, 0, "ab\xe9\x41"},
        {"the terminator always fits", u"xyz", 1, 1, 1, ""},
    };
    for (const auto& t : cases)
    {
        tAssertWatch watch;
        // The filler is not zero, so a terminator found in the output was written by the function.
        std::vector<unsigned char> out(static_cast<size_t>(t.size), 0xCC);
        const long result = ZQFont_EncodeString(out.data(), reinterpret_cast<const uint16_t*>(t.text.c_str()), t.size);
        EXPECT_EQ(result, t.result) << t.what;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data())), t.expected) << t.what;
        EXPECT_EQ(watch.Count("has truncated your string"), t.reports) << t.what;
    }
}

TEST(FontEncode, HighAsciiBytesBecomeTwoByteCharacters)
{
    tAssertWatch watch;
    unsigned char out[16];
    EXPECT_EQ(ZQFont_EncodeStringHIGHASCII(out, U("caf\xe9"), sizeof out), 6);
    EXPECT_EQ(Terminated(out), (tBytes{'c', 'a', 'f', 0xE9, 0x41}));
    // The watch spans both conversions, so this has to be checked before the second one makes its
    // report.
    EXPECT_EQ(watch.Count("too small"), 0);

    unsigned char small[5];
    // Each input byte becomes two, so one character and the terminator make 3. Two characters
    // would take 2 + 2 + 1 = 5 bytes, yet the second is left out and reported.
    EXPECT_EQ(ZQFont_EncodeStringHIGHASCII(small, U("\xe9\xe9\xe9"), sizeof small), 3);
    EXPECT_EQ(Terminated(small), (tBytes{0xE9, 0x41}));
    EXPECT_EQ(watch.Count("Buffer is too small for conversion"), 1);
}

TEST(FontEncode, DecodingToSixteenBitsKeepsOneCharacterForTheTerminator)
{
    std::string encoded;
    for (uint16_t c : {uint16_t('A'), uint16_t(0xE9), uint16_t(0x20AC), uint16_t('z')})
        for (unsigned char b : Encode(c))
            encoded += static_cast<char>(b);

    uint16_t out[8];
    // The size counts 16-bit units, not bytes, and includes the terminator: a size of 3 gives two
    // characters.
    EXPECT_EQ(ZQFont_EncodeStringUTF16Sz(out, U(encoded.c_str()), 8), 4);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out)), u"A\u00e9\u20acz");
    EXPECT_EQ(ZQFont_EncodeStringUTF16Sz(out, U(encoded.c_str()), 3), 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out)), u"A\u00e9");
    out[0] = 0x1234;
    EXPECT_EQ(ZQFont_EncodeStringUTF16Sz(out, U(encoded.c_str()), 0), 0);
    // With a size of 0 not even a terminator is written.
    EXPECT_EQ(out[0], 0x1234);

    ZQFont_DecodeStringUnicode(out, U(encoded.c_str()), 2);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(out)), u"A");

    // The four-byte form is kept to its low 16 bits.
    ZQFont_DecodeStringUnicode(out, U("\x81\xC2\x83\x84"), 8);
    // 0x01 + 0x100 + 0x6000 = 0x6101; the fourth byte's bits start at 20 and are lost.
    EXPECT_EQ(out[0], static_cast<uint16_t>(0x01u | (0x02u << 7) | (0x03u << 13)));
    EXPECT_EQ(out[1], 0);
}

TEST(FontEncode, DecodingIntoNoBufferIsAFatalReportAndWritesNothing)
{
    tAssertWatch watch;
    uint16_t out[2] = {0x55, 0x55};
    ZQFont_DecodeStringUnicode(out, U("ab"), 0);
    ZQFont_DecodeStringUnicode(nullptr, U("ab"), 4);
    EXPECT_EQ(watch.Count("Invalid parameters"), 2);
    EXPECT_EQ(watch.Halts(), 2);
    EXPECT_EQ(out[0], 0x55);
}

// From 0xE0 to 0xFE the capital lies 0x20 lower, except for 0xF7, which stays. Above 0xFF letters
// come in pairs, but the capital is the even code in some ranges (0x101 to 0x100) and the odd one
// in others (0x13A to 0x139), so the cases sit around the places where this switches.
TEST(FontEncode, UpperCasingLatinLetters)
{
    const struct
    {
        uint16_t in, out;
    } cases[] = {
        {'a', 'A'},
        {'z', 'Z'},
        {'A', 'A'},
        {'{', '{'},
        {0xE0, 0xC0},
        {0xF6, 0xD6},
        {0xF7, 0xF7},
        {0xF8, 0xD8},
        {0xFE, 0xDE},
        {0xFF, 376},
        {0x101, 0x100},
        {0x100, 0x100},
        {0x13A, 0x139},
        {0x139, 0x139},
        {0x148, 0x147},
        {0x149, 0x149},
        {0x14B, 0x14A},
        {0x20AC, 0x20AC},
        // Letters the pairing would turn into other letters: kra, the capitals and smalls of 377-382, long s.
        {0x138, 0x138},
        {0x179, 0x179},
        {0x17A, 0x179},
        {0x17C, 0x17B},
        {0x17D, 0x17D},
        {0x17E, 0x17D},
        {0x17F, 'S'},
    };
    for (const auto& t : cases)
    {
        unsigned char in[4] = {};
        ZQFont_EncodeChar(t.in, in);
        unsigned char out[8];
        const long length = ZQFont_ToUpper(out, in, sizeof out);
        const unsigned char* p = out;
        EXPECT_EQ(ZQFont_DecodeChar(&p), t.out) << std::hex << t.in;
        // The length follows the result, not the input: 0x17F takes two bytes but becomes 'S', so
        // the length is 2 with the terminator.
        EXPECT_EQ(length, static_cast<long>(Encode(t.out).size()) + 1) << std::hex << t.in;
    }
}

TEST(FontEncode, UpperCasingCopiesWholeCharactersAndReportsTheFullLength)
{
    // "ab", then 0xFF (two bytes, becoming 376, still two), then "c": six bytes with the terminator.
    const unsigned char in[] = {'a', 'b', 0xFF, 0x41, 'c', 0};
    const struct
    {
        long size;
        tBytes expected;
    } cases[] = {
        {16, {'A', 'B', 0xF8, 0x42, 'C'}},
        {6, {'A', 'B', 0xF8, 0x42, 'C'}},
        {5, {'A', 'B', 0xF8, 0x42}},
        {4, {'A', 'B'}},
        {3, {'A', 'B'}},
        {1, {}},
    };
    for (const auto& t : cases)
    {
        std::vector<unsigned char> out(static_cast<size_t>(t.size), 0xCC);
        // The result is 6 for every size, so a result larger than the buffer tells the caller that
        // the text was cut. At size 4 the two-byte character is dropped whole, since it would need
        // 2 + 2 + 1 = 5 bytes.
        EXPECT_EQ(ZQFont_ToUpper(out.data(), in, t.size), 6) << t.size;
        EXPECT_EQ(Terminated(out.data()), t.expected) << t.size;
    }
}

// One byte is kept for the terminator and a character that does not fit in the rest is dropped
// whole. At size 7 there is room for 6 bytes, but the sixth would be only the lead of the
// three-byte character, so 5 are copied.
TEST(FontEncode, CopyingNeverLeavesAPartialCharacter)
{
    const unsigned char text[] = {'a', 'b', 0xE9, 0x41, 'c', 0xAC, 0x81, 0x81, 0};
    const struct
    {
        const char* what;
        long size;
        long result;
        tBytes expected;
    } cases[] = {
        {"everything fits", 16, 8, {'a', 'b', 0xE9, 0x41, 'c', 0xAC, 0x81, 0x81}},
        {"exactly fits with the terminator", 9, 8, {'a', 'b', 0xE9, 0x41, 'c', 0xAC, 0x81, 0x81}},
        {"a two-byte character ending at the buffer's end is dropped", 4, 2, {'a', 'b'}},
        {"cut inside the three-byte character", 7, 5, {'a', 'b', 0xE9, 0x41, 'c'}},
        {"one byte holds only the terminator", 1, 0, {}},
    };
    for (const auto& t : cases)
    {
        std::vector<unsigned char> out(static_cast<size_t>(t.size), 0xCC);
        EXPECT_EQ(ZQFont_EncodeStringNCopy(out.data(), text, t.size), t.result) << t.what;
        EXPECT_EQ(Terminated(out.data()), t.expected) << t.what;
    }
    unsigned char untouched = 0xCC;
    EXPECT_EQ(ZQFont_EncodeStringNCopy(&untouched, text, 0), 0);
    EXPECT_EQ(untouched, 0xCC);
}

// Both scans look only at the top bit of each byte. Going forward passes a run of high bytes and
// then one more; going back passes only the high bytes directly before the pointer. That is why
// text + 3 stays where it is: the byte before it is 0x41, the second half of a two-byte character,
// with its top bit clear.
TEST(FontEncode, NextAndPreviousCharacterScanRunsOfHighBytes)
{
    const unsigned char text[] = {'a', 0xE9, 0x41, 'b', 0xAC, 0x81, 0x81, 'c', 0};
    EXPECT_EQ(ZQFont_EncodeStringNextChar(text), text + 1);
    EXPECT_EQ(ZQFont_EncodeStringNextChar(text + 1), text + 3); // across a two-byte character
    EXPECT_EQ(ZQFont_EncodeStringNextChar(text + 4), text + 8); // the run of three, then one more byte
    EXPECT_EQ(ZQFont_EncodeStringNextChar(text + 8), text + 8); // the terminator stays

    EXPECT_EQ(ZQFont_EncodeStringPrevChar(text + 2, text), text + 1); // second byte back to its lead
    EXPECT_EQ(ZQFont_EncodeStringPrevChar(text + 7, text), text + 4);
    EXPECT_EQ(ZQFont_EncodeStringPrevChar(text + 3, text), text + 3);
    EXPECT_EQ(ZQFont_EncodeStringPrevChar(text, text), text);
    EXPECT_EQ(ZQFont_EncodeStringPrevChar(text + 2, text + 1), text + 1); // never before the start
    EXPECT_EQ(ZQFont_EncodeStringPrevChar(nullptr, text), nullptr);
}

// Below 32 only tab and newline are accepted. The check works on decoded values: 0x8D, 0x40
// decodes to 13, the carriage return.
TEST(FontEncode, PlotableStrings)
{
    const struct
    {
        const char* text;
        bool plotable;
    } cases[] = {
        {"plain", true},
        {"tab\there", true},
        {"new\nline", true},
        {"carriage\rreturn", false},
        {"\x01", false},
        {"", true},
        {"caf\xe9\x41", true},
        // A character decoded below 32 from two bytes is refused like its one-byte form.
        {"\x8d\x40", false},
    };
    for (const auto& t : cases)
        EXPECT_EQ(ZQFont_CheckPlotable(U(t.text)), t.plotable) << t.text;
    EXPECT_FALSE(ZQFont_CheckPlotable(nullptr));
}
