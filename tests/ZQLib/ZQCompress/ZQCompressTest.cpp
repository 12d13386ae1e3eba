/*
 * Feeds GT streams, some written out byte by byte and some produced by tGTEncoder, to the
 * decompressor and checks the returned count, the output and how bad input is refused. Decode
 * gives the call exactly sized copies of both buffers; the in-place tests call
 * ZQCompress_Decompress directly, because there source and output share one buffer. The expected
 * result is the number of bytes written, or -1 for a refused stream or argument. The last two
 * tests cover the uncompressed copy and the argument checks.
 */
#include "ZQCompress/ZQCompress.h"

#include "GTEncoder.h"
#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using tBytes = std::vector<uint8_t>;

// Decodes into a buffer of exactly DestSize bytes (so ASan sees any overrun) and returns the result and output.
int32_t Decode(const tBytes& stream, int32_t destSize, tBytes* out = nullptr, tZQDecodingCallback cb = nullptr)
{
    tBytes dest(static_cast<size_t>(destSize > 0 ? destSize : 0));
    // A copy of exactly the stream's size, so a read past its end is caught too.
    tBytes src(stream);
    // data() of an empty vector may be null, and BadArgumentsAreReported expects null pointers to
    // be refused, so another non-null pointer is passed when a size is zero.
    const int32_t result = ZQCompress_Decompress(src.empty() ? reinterpret_cast<const void*>("") : src.data(),
                                                 dest.empty() ? reinterpret_cast<void*>(&dest) : dest.data(),
                                                 static_cast<int32_t>(src.size()), Compress_GT, destSize, cb);
    if (out != nullptr && result >= 0)
        *out = tBytes(dest.begin(), dest.begin() + result);
    return result;
}

tBytes FromString(const std::string& s)
{
    return tBytes(s.begin(), s.end());
}

tBytes RandomBytes(size_t n, uint32_t seed)
{
    // Raw mt19937 output for a fixed seed is the same in every standard library, which keeps the
    // sizes and ratios tested below repeatable.
    std::mt19937 rng(seed);
    tBytes b(n);
    for (uint8_t& c : b)
        c = static_cast<uint8_t>(rng());
    return b;
}

// Report receives nothing but a count, so its calls are gathered in this shared list; a test
// clears it before decoding.
std::vector<int32_t> s_Reports;
void Report(int32_t bytes)
{
    s_Reports.push_back(bytes);
}
} // namespace

TEST(ZQCompressGT, StatedStreams)
{
    // Flag bits are read from the lowest up. 0x0C gives 0, 0, 1, 1: two literals, then the two
    // bits of the end code. 0x7A gives 0 for a literal, 1, 0 for a short match, 1, 1 for length 5
    // and 1, 1 for the end, so one literal and five copies make six bytes.
    struct
    {
        const char* what;
        tBytes stream;
        int32_t destSize;
        std::string expected;
    } cases[] = {
        {"two literals and the end code", {0x0C, 0, 0, 0, 'a', 'b', 0, 0, 0x01}, 16, "ab"},
        {"a literal repeated by a short match at distance 1", {0x7A, 0, 0, 0, 'x', 0xFF, 0, 0, 0x01}, 16, "xxxxxx"},
        {"a long match of length 0 copies nothing", {0x1E, 0, 0, 0, 'a', 0, 0, 0x80, 0, 0, 0, 0, 0x01}, 16, "a"},
        {"the output limit stops mid-match", {0x7A, 0, 0, 0, 'x', 0xFF, 0, 0, 0x01}, 3, "xxx"},
        {"any distance bits and bit 7 still end the stream", {0x03, 0, 0, 0, 0xF8, 0xFF, 0x81}, 16, ""},
    };
    for (const auto& t : cases)
    {
        tBytes out;
        EXPECT_EQ(Decode(t.stream, t.destSize, &out), static_cast<int32_t>(t.expected.size())) << t.what;
        EXPECT_EQ(out, FromString(t.expected)) << t.what;
    }
}

TEST(ZQCompressGT, EveryTokenFormRoundTrips)
{
    // Hand-built: all short lengths, long lengths in the word, in the count byte and in the 16-bit field, a
    // far distance, and enough tokens to cross several flag words.
    tBytes data = RandomBytes(9000, 1);
    tGTEncoder e;
    for (uint8_t c : data)
        e.Literal(c);
    tBytes expected = data;
    auto copy = [&](uint32_t distance, uint32_t length)
    {
        // One byte at a time, so that a length above the distance re-reads bytes just added, as
        // {5, 129} needs.
        for (uint32_t i = 0; i < length; ++i)
            expected.push_back(expected[expected.size() - distance]);
    };
    for (uint32_t len = 2; len <= 5; ++len)
    {
        e.Short(len * 7, len);
        copy(len * 7, len);
    }
    // Pairs at the limits: 9 and 10 separate the two-byte form from the count byte, 129 and 130
    // the count byte from the 16-bit field, 8192 and 8193 near from far. {9000, 3} needs the
    // 16-bit field, since count byte 1 would end the stream.
    const uint32_t longs[][2] = {{1, 3},       {8192, 9}, {100, 10}, {5, 129},    {6, 130},
                                 {8000, 3000}, {8193, 4}, {9000, 3}, {9000, 200}, {12, 0}};
    for (const auto& l : longs)
    {
        e.Long(l[0], l[1]);
        copy(l[0], l[1]);
    }
    e.Literal('!');
    expected.push_back('!');
    e.End();

    tBytes out;
    ASSERT_EQ(Decode(e.Bytes(), static_cast<int32_t>(expected.size()), &out), static_cast<int32_t>(expected.size()));
    EXPECT_EQ(out, expected);
}

TEST(ZQCompressGT, EncoderRoundTrips)
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "La la la, sing along " + std::to_string(i % 17) + "\n";
    tBytes farRepeat = RandomBytes(10000, 2);
    farRepeat.insert(farRepeat.end(), farRepeat.begin(), farRepeat.end()); // distance 10000
    const tBytes inputs[] = {
        tBytes{}, FromString("a"), FromString(text), RandomBytes(5000, 3), tBytes(70000, 'z'), farRepeat,
    };
    for (const tBytes& input : inputs)
    {
        const tBytes stream = tGTEncoder::Compress(input);
        tBytes out;
        EXPECT_EQ(Decode(stream, static_cast<int32_t>(input.size()), &out), static_cast<int32_t>(input.size()));
        EXPECT_EQ(out, input);
        // Random input is left out: a literal costs nine bits, so 5000 bytes grow to about 5625.
        // farRepeat passes because its first half takes about 11250 bytes and its second is nearly
        // free, below the limit of 12000.
        if (input.size() > 1000 && &input != &inputs[3])
        {
            EXPECT_LT(stream.size(), input.size() * 3 / 5); // the matches were taken
        }
        // A larger buffer: the end code decides.
        EXPECT_EQ(Decode(stream, static_cast<int32_t>(input.size()) + 100, &out), static_cast<int32_t>(input.size()));
        EXPECT_EQ(out, input);
    }
}

TEST(ZQCompressGT, DecodesInPlaceAsTheArchiveDoes)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "verse " + std::to_string(i) + " chorus chorus chorus\n";
    const tBytes input = FromString(text);
    const tBytes stream = tGTEncoder::Compress(input);
    // The packed bytes sit at the end of a buffer 1024 bytes longer than the output, which grows towards them.
    tBytes buffer(input.size() + 1024);
    std::memcpy(buffer.data() + buffer.size() - stream.size(), stream.data(), stream.size());
    const int32_t result = ZQCompress_Decompress(buffer.data() + buffer.size() - stream.size(), buffer.data(),
                                                 static_cast<int32_t>(stream.size()), Compress_GT,
                                                 static_cast<int32_t>(input.size()), nullptr);
    ASSERT_EQ(result, static_cast<int32_t>(input.size()));
    EXPECT_EQ(tBytes(buffer.begin(), buffer.begin() + result), input);
}

TEST(ZQCompressGT, DecodingInPlaceStaysCorrectWhenTheOutputCatchesUpWithTheInput)
{
    // Compressible data first, then more incompressible data than the spare bytes allow: the output would
    // overwrite packed bytes not yet read.
    const struct
    {
        const char* what;
        // Noise costs about nine bits a byte, so once the zeros are written the unread input
        // starts roughly spare - noise / 8 bytes past the output. That is 1024 - 2048 in the first
        // row and 1024 - 1125 in the second, both negative, but 1024 - 250 in the last.
        size_t zeros, noise, spare;
    } cases[] = {
        {"a long incompressible tail", 20000, 16384, 1024},
        {"a tail just past what the spare bytes hold", 4000, 9000, 1024},
        {"no spare bytes at all", 3000, 300, 0},
        {"a tail the spare bytes hold", 20000, 2000, 1024},
    };
    for (const auto& t : cases)
    {
        tBytes input(t.zeros, 0);
        const tBytes noise = RandomBytes(t.noise, 5);
        input.insert(input.end(), noise.begin(), noise.end());
        const tBytes stream = tGTEncoder::Compress(input);
        // A larger stream would put packed before the start of the buffer.
        ASSERT_LT(stream.size(), input.size() + t.spare) << t.what;
        tBytes buffer(input.size() + t.spare);
        unsigned char* packed = buffer.data() + buffer.size() - stream.size();
        std::memcpy(packed, stream.data(), stream.size());
        const int32_t result = ZQCompress_Decompress(packed, buffer.data(), static_cast<int32_t>(stream.size()),
                                                     Compress_GT, static_cast<int32_t>(input.size()), nullptr);
        ASSERT_EQ(result, static_cast<int32_t>(input.size())) << t.what;
        EXPECT_TRUE(std::equal(input.begin(), input.end(), buffer.begin())) << t.what;
    }
}

TEST(ZQCompressGT, ProgressIsReportedEvery256Tokens)
{
    tGTEncoder e;
    for (int i = 0; i < 600; ++i)
        e.Literal(static_cast<uint8_t>(i));
    e.End();
    s_Reports.clear();
    EXPECT_EQ(Decode(e.Bytes(), 600, nullptr, Report), 600);
    // The calls come at tokens 0, 256 and 512, with the output bytes since the previous call; the
    // last 88 go unreported. Packed bytes would have given 288, as 256 literals also need 32 bytes
    // of flags.
    EXPECT_EQ(s_Reports, (std::vector<int32_t>{0, 256, 256}));
}

TEST(ZQCompressGT, DamagedStreamsAreRefused)
{
    const tBytes good = tGTEncoder::Compress(FromString("hello hello hello hello, sing it once more"));
    // Every truncation loses at least the end code.
    for (size_t n = 0; n < good.size(); ++n)
    {
        const tBytes cut(good.begin(), good.begin() + n);
        // The text is 42 bytes long, so an output limit of 100 can't end the decoding before the
        // cut does.
        EXPECT_EQ(Decode(cut, 100), -1) << n;
    }

    struct
    {
        // In the second row byte 0x00 means distance 256 with one byte written. In the third, word
        // 0xFFF1 holds length 3 in its low three bits and 8190 above them, so distance 8192 - 8190
        // = 2. In the fourth, 0xFFF8 with 0x82 means distance 8193 and length 4.
        const char* what;
        tBytes stream;
    } cases[] = {
        {"a short match before any output", {0x01, 0, 0, 0, 0xFF, 0, 0, 0x01}},
        {"a short match reaching back too far", {0x02, 0, 0, 0, 'a', 0x00, 0, 0, 0x01}},
        {"a long match reaching back too far", {0x06, 0, 0, 0, 'a', 0xF1, 0xFF}},
        {"a far long match with a little output", {0x06, 0, 0, 0, 'a', 0xF8, 0xFF, 0x82}},
        {"no flag word", {0x00, 0x00}},
        {"a literal with no byte", {0x00, 0, 0, 0}},
        {"a 16-bit length cut short", {0x06, 0, 0, 0, 'a', 0xF8, 0xFF, 0x00, 0x05}},
    };
    for (const auto& t : cases)
        EXPECT_EQ(Decode(t.stream, 100), -1) << t.what;

    // Damage anywhere: never out of bounds, never more than the output size.
    std::mt19937 rng(4);
    for (int n = 0; n < 2000; ++n)
    {
        tBytes bad = good;
        bad[rng() % bad.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
        const int32_t result = Decode(bad, 64);
        // One flipped bit may still leave a decodable stream, so only the range of the result is
        // checked.
        EXPECT_GE(result, -1);
        EXPECT_LE(result, 64);
    }
}

// A negative output size sets no limit: the stream is decoded to its end code. A negative stream size is refused.
TEST(ZQCompressGT, ANegativeOutputSizeDecodesToTheEndCode)
{
    const tBytes stream = {0x0C, 0, 0, 0, 'a', 'b', 0, 0, 0x01};
    tBytes dest(16, '.');
    EXPECT_EQ(ZQCompress_Decompress(stream.data(), dest.data(), static_cast<int32_t>(stream.size()), Compress_GT, -1,
                                    nullptr),
              2);
    EXPECT_EQ(std::string(dest.begin(), dest.begin() + 3), "ab.");
    tGTEncoder e;
    for (char c : std::string("limitless"))
        e.Literal(static_cast<uint8_t>(c));
    e.Long(9, 9);
    e.End();
    tBytes src = e.Bytes();
    std::fill(dest.begin(), dest.end(), '.');
    // Eighteen bytes are coming and only the end code stops the output, so the buffer must grow
    // past 16 first.
    dest.resize(32, '.');
    EXPECT_EQ(ZQCompress_Decompress(src.data(), dest.data(), static_cast<int32_t>(src.size()), Compress_GT, -5, nullptr),
              18);
    EXPECT_EQ(std::string(dest.begin(), dest.begin() + 19), "limitlesslimitless.");

    uint8_t small[4];
    tZQCompressionGT decoder;
    // The class takes the source size second and returns a pointer past the last byte written, or
    // null on refusal.
    EXPECT_EQ(decoder.Decompress(stream.data(), -1, small, 4, nullptr), nullptr);
    EXPECT_EQ(Decode(stream, 0), 0);
    EXPECT_EQ(decoder.Decompress(stream.data(), static_cast<int32_t>(stream.size()), small, -1, nullptr), small + 2);
    EXPECT_EQ(decoder.Decompress(stream.data(), static_cast<int32_t>(stream.size()), small, 4, nullptr), small + 2);
}

// Whether a stream ended with its end code or filled the output first: an archive entry whose size is too small
// for what its stream holds fills it exactly, and only the end code tells.
TEST(ZQCompressGT, TheDecoderTellsAnEndCodeFromAFullOutput)
{
    const tBytes stream = {0x0C, 0, 0, 0, 'a', 'b', 0, 0, 0x01};
    const struct
    {
        int32_t size;
        int32_t result;
        // With size 2 the output is full just as the end code follows, and that still counts as
        // ended; size 1 stops before the second literal.
        bool ended;
    } cases[] = {{16, 2, true}, {2, 2, true}, {1, 1, false}, {0, 0, false}};
    for (const auto& c : cases)
    {
        uint8_t dest[16];
        // Starts at the opposite value, so a call that leaves it unset fails.
        bool ended = !c.ended;
        EXPECT_EQ(ZQCompress_DecompressGT(stream.data(), dest, static_cast<int32_t>(stream.size()), c.size, ended),
                  c.result)
            << c.size;
        EXPECT_EQ(ended, c.ended) << c.size;
    }
    bool ended = true;
    const tBytes cut(stream.begin(), stream.end() - 1);
    uint8_t dest[16];
    EXPECT_EQ(ZQCompress_DecompressGT(cut.data(), dest, static_cast<int32_t>(cut.size()), 16, ended), -1);
    EXPECT_FALSE(ended);
}

TEST(ZQCompress, UncompressedCopyOverlapsSafely)
{
    char buffer[] = "0123456789";
    // Six bytes move two places up within one array; a plain forward byte loop would re-read
    // copied bytes and give 0101010189.
    EXPECT_EQ(ZQCompress_Decompress(buffer, buffer + 2, 6, Compress_None, 6, nullptr), 6);
    EXPECT_STREQ(buffer, "0101234589");
}

TEST(ZQCompress, BadArgumentsAreReported)
{
    char src[4] = {}, dest[4];
    // The counter keeps its total between tests, so only its growth is compared: one for the
    // unknown method, then two for the null pointers.
    long before = g_TotalAssertFails;
    EXPECT_EQ(ZQCompress_Decompress(src, dest, 4, static_cast<tZQCompressMethod>(7), 4, nullptr), -1);
    EXPECT_EQ(g_TotalAssertFails, before + 1);
    before = g_TotalAssertFails;
    EXPECT_EQ(ZQCompress_Decompress(nullptr, dest, 4, Compress_None, 4, nullptr), -1);
    EXPECT_EQ(ZQCompress_Decompress(src, nullptr, 4, Compress_GT, 4, nullptr), -1);
    EXPECT_EQ(g_TotalAssertFails, before + 2);
}
