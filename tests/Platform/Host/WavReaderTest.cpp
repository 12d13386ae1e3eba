// The WAV reader of the virtual microphones: what it accepts and turns into 48000 Hz mono, and each header fault it
// refuses with a message.
#include "Platform/Host/WavReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

using namespace HostAudio;

// A file built field by field, so each test can break one field.
struct WavBuilder
{
    // The defaults describe plain 16-bit mono PCM at 48000 Hz, so a test sets only what it wants
    // to differ.
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 48000;
    uint32_t byteRate = 0; // 0: the right one
    // 0 stands for the right value, channels * 2.
    uint16_t blockAlign = 0;
    uint16_t bits = 16;
    std::vector<int16_t> samples; // interleaved
    // Writes the longer format chunk, with 0xFFFE in place of tag.
    bool extensible = false;
    std::vector<uint8_t> extraChunk; // a whole chunk put between format and data
    bool dataBeforeFormat = false;
    // The two deltas are added to the right sizes, and are ignored when riffSize or dataSize is
    // set.
    int32_t riffSizeDelta = 0;
    int32_t dataSizeDelta = 0;
    std::optional<uint32_t> riffSize; // written as it is in place of the right size
    // Optional because 0 is itself a value that tests write.
    std::optional<uint32_t> dataSize;
    std::vector<uint8_t> afterData; // bytes inside the RIFF chunk after the data chunk
    std::vector<uint8_t> trailing;  // bytes after the RIFF chunk

    // Low byte first, as RIFF needs. Bits above 16 are dropped, so Put32 can pass in either half.
    static void Put16(std::vector<uint8_t>& b, uint32_t v)
    {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    }
    static void Put32(std::vector<uint8_t>& b, uint32_t v)
    {
        Put16(b, v & 0xFFFF);
        Put16(b, v >> 16);
    }

    // Works from the inside out: each chunk's content is complete before its size is written in
    // front of it. The delta and size fields change only the number written, never the bytes that
    // follow.
    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> fmt;
        const uint16_t align = blockAlign != 0 ? blockAlign : uint16_t(channels * 2);
        Put16(fmt, extensible ? 0xFFFE : tag);
        Put16(fmt, channels);
        Put32(fmt, rate);
        // Built from the align in use: mono gives 48000 * 2 = 96000. With blockAlign forced to 4
        // it becomes 192000, so the byte rate still agrees and the align alone is wrong.
        Put32(fmt, byteRate != 0 ? byteRate : rate * align);
        Put16(fmt, align);
        Put16(fmt, bits);
        if (extensible) {
            // The extension adds 24 bytes to the 16 of the plain format: its own size of 22, the
            // valid bits, a 4-byte channel mask and the 16-byte sub-format, which starts with code
            // 1 for PCM.
            Put16(fmt, 22);
            Put16(fmt, 16);
            Put32(fmt, 0);
            const uint8_t guid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
            fmt.insert(fmt.end(), guid, guid + 16);
        }
        std::vector<uint8_t> fmtChunk = {'f', 'm', 't', ' '};
        Put32(fmtChunk, uint32_t(fmt.size()));
        fmtChunk.insert(fmtChunk.end(), fmt.begin(), fmt.end());
        std::vector<uint8_t> dataChunk = {'d', 'a', 't', 'a'};
        Put32(dataChunk, dataSize ? *dataSize : uint32_t(samples.size() * 2 + dataSizeDelta));
        for (int16_t s : samples)
            Put16(dataChunk, uint16_t(s));

        std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
        // extraChunk stays between the two chunks in either order.
        const auto& first = dataBeforeFormat ? dataChunk : fmtChunk;
        const auto& second = dataBeforeFormat ? fmtChunk : dataChunk;
        body.insert(body.end(), first.begin(), first.end());
        body.insert(body.end(), extraChunk.begin(), extraChunk.end());
        body.insert(body.end(), second.begin(), second.end());
        body.insert(body.end(), afterData.begin(), afterData.end());
        std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
        // The RIFF size counts from "WAVE" on, without the 8 bytes before it and without trailing.
        // Five mono samples give 4 + 24 + 8 + 10 = 46.
        Put32(file, riffSize ? *riffSize : uint32_t(body.size() + riffSizeDelta));
        file.insert(file.end(), body.begin(), body.end());
        file.insert(file.end(), trailing.begin(), trailing.end());
        return file;
    }
};

// Decodes bytes that must be refused, checks that no samples are left behind and returns the
// message for the caller to search. It uses EXPECT because ASSERT needs a function returning void.
std::string Refusal(const std::vector<uint8_t>& bytes)
{
    WavAudio audio;
    std::string error;
    EXPECT_FALSE(DecodeWav(bytes.data(), bytes.size(), audio, error));
    EXPECT_TRUE(audio.samples.empty());
    return error;
}

TEST(WavReader, ReadsMono48000AsItIs)
{
    WavBuilder wav;
    wav.samples = {0, 1000, -1000, 32767, -32768};
    const auto bytes = wav.Build();
    WavAudio audio;
    std::string error;
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), audio, error)) << error;
    EXPECT_EQ(audio.samples, wav.samples);
    EXPECT_EQ(audio.sourceRate, 48000u);
    EXPECT_EQ(audio.sourceFrames, 5u);
}

TEST(WavReader, MixesChannelsAndResamplesTo48000)
{
    WavBuilder wav;
    wav.channels = 2;
    wav.rate = 24000;
    wav.samples = {100, 300, -100, -301, 1000, 0}; // frames 200, -200 (truncated toward zero), 500
    // The extensible form with the PCM sub-format must read just like the plain one.
    wav.extensible = true;
    const auto bytes = wav.Build();
    WavAudio audio;
    std::string error;
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), audio, error)) << error;
    // Every second output is a source frame, the ones between are midpoints; the last holds its value.
    EXPECT_EQ(audio.samples, (std::vector<int16_t>{200, 0, -200, 150, 500, 500}));
    EXPECT_EQ(audio.sourceChannels, 2u);
}

TEST(WavReader, SkipsOtherChunksAndAcceptsAnOddOneWithItsPad)
{
    WavBuilder wav;
    wav.samples = {7, 8};
    // The chunk size 3 leaves out the pad byte. A reader that skipped only 3 bytes would look for
    // the next chunk one byte too early.
    wav.extraChunk = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    const auto bytes = wav.Build();
    WavAudio audio;
    std::string error;
    ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), audio, error)) << error;
    EXPECT_EQ(audio.samples, (std::vector<int16_t>{7, 8}));
}

// Streaming writers leave the sizes they cannot know as 0 or 0xFFFFFFFF; other writers add bytes after the audio.
// Either way the samples read are the file's real audio, no more and no less.
TEST(WavReader, ReadsStreamedFilesAndFilesWithBytesAfterTheAudio)
{
    struct Case
    {
        const char* what;
        std::optional<uint32_t> riffSize;
        std::optional<uint32_t> dataSize;
        std::vector<uint8_t> afterData;
        std::vector<uint8_t> trailing;
        uint16_t channels;
    };
    const std::vector<uint8_t> junk = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 9};
    // 36 is the RIFF size of a file with no audio: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data header. In the stereo case the two trailing bytes are half of a 4-byte frame and
    // must be dropped.
    const Case cases[] = {
        {"RIFF and data 0xFFFFFFFF", 0xFFFFFFFFu, 0xFFFFFFFFu, {}, {}, 1},
        {"RIFF and data 0", 0u, 0u, {}, {}, 1},
        {"RIFF 0, data right", 0u, std::nullopt, {}, {}, 1},
        {"RIFF right, data 0xFFFFFFFF", std::nullopt, 0xFFFFFFFFu, {}, {}, 1},
        {"RIFF of the header only, data 0", 36u, 0u, {}, {}, 1},
        {"stereo with half a frame at the end", 0xFFFFFFFFu, 0xFFFFFFFFu, {}, {0x11, 0x22}, 2},
        {"bytes after the RIFF chunk", std::nullopt, std::nullopt, {}, junk, 1},
        {"stray bytes after the data", std::nullopt, std::nullopt, {1, 2, 3}, {}, 1},
        {"a broken chunk after the data", std::nullopt, std::nullopt, {'L', 'I', 'S', 'T', 0xFF, 0, 0, 0, 1}, {}, 1},
    };
    for (const Case& c : cases) {
        WavBuilder wav;
        wav.channels = c.channels;
        // The stereo frames (10, 30) and (-20, -40) mix to 20 and -30.
        wav.samples =
            c.channels == 1 ? std::vector<int16_t>{10, -20, 30, -40, 50} : std::vector<int16_t>{10, 30, -20, -40};
        wav.riffSize = c.riffSize;
        wav.dataSize = c.dataSize;
        wav.afterData = c.afterData;
        wav.trailing = c.trailing;
        const auto bytes = wav.Build();
        WavAudio audio;
        std::string error;
        ASSERT_TRUE(DecodeWav(bytes.data(), bytes.size(), audio, error)) << c.what << ": " << error;
        const std::vector<int16_t> expected = c.channels == 1 ? wav.samples : std::vector<int16_t>{20, -30};
        EXPECT_EQ(audio.samples, expected) << c.what;
        // At 48000 Hz nothing is resampled, so there is one output sample for each source frame.
        EXPECT_EQ(audio.sourceFrames, expected.size()) << c.what;
    }
}

TEST(WavReader, AFileCutShortSaysTruncated)
{
    WavBuilder wav;
    wav.samples = std::vector<int16_t>(100, 7);
    const auto whole = wav.Build();
    // The whole file is 44 + 200 = 244 bytes. The cuts fall inside the last sample, after a whole
    // sample, in the middle of the audio, right after the headers, between the data chunk's name
    // and its size, and inside the format chunk.
    for (size_t cut : {whole.size() - 1, whole.size() - 2, whole.size() - 100, size_t(44), size_t(40), size_t(30)}) {
        const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(cut));
        const std::string error = Refusal(bytes);
        EXPECT_NE(error.find("truncated"), std::string::npos) << "cut at " << cut << ": " << error;
    }
}

TEST(WavReader, RefusesEachBrokenHeaderField)
{
    struct Case
    {
        const char* what;
        WavBuilder wav;
        const char* message;
    };
    std::vector<Case> cases;
    // Each case starts from a valid file of four mono samples and changes only what it names, so
    // the expected message can be tied to that change.
    auto add = [&](const char* what, auto change, const char* message) {
        WavBuilder wav;
        wav.samples = {1, 2, 3, 4};
        change(wav);
        cases.push_back({what, wav, message});
    };
    add("format 3", [](WavBuilder& w) { w.tag = 3; }, "not integer PCM");
    add("8 bits", [](WavBuilder& w) { w.bits = 8; }, "bits per sample");
    add("no channels", [](WavBuilder& w) { w.channels = 0; }, "channels");
    // 18 samples make two whole frames of nine, which leaves the channel count as the only fault.
    add("9 channels", [](WavBuilder& w) { w.channels = 9; w.samples.resize(18); }, "channels");
    add("rate 0", [](WavBuilder& w) { w.rate = 0; }, "sample rate");
    add("rate 400000", [](WavBuilder& w) { w.rate = 400000; }, "sample rate");
    add("block align", [](WavBuilder& w) { w.blockAlign = 4; }, "block align");
    add("byte rate", [](WavBuilder& w) { w.byteRate = 1234; }, "byte rate");
    // The right size here is 44; 144 claims more bytes than the file has.
    add("RIFF too long", [](WavBuilder& w) { w.riffSizeDelta = 100; }, "truncated");
    // The written size of 40 ends the RIFF chunk 4 bytes before the data does, though the file
    // itself holds all of it.
    add("RIFF too short", [](WavBuilder& w) { w.riffSizeDelta = -4; }, "past the end of the RIFF chunk");
    add("data past the end", [](WavBuilder& w) { w.dataSizeDelta = 1000; }, "truncated");
    // 8 bytes of audio less 2 is 6, one and a half stereo frames.
    add("half a frame", [](WavBuilder& w) { w.channels = 2; w.dataSizeDelta = -2; }, "whole number");
    add("data first", [](WavBuilder& w) { w.dataBeforeFormat = true; }, "before the format");
    add("two formats", [](WavBuilder& w) {
        // The second format chunk is valid in itself (mono, 48000 Hz, 96000 bytes per second,
        // align 2, 16 bits), so only its being the second can be refused.
        w.extraChunk = {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0};
    }, "more than one format");
    for (const Case& c : cases) {
        const std::string error = Refusal(c.wav.Build());
        // Only a part of the message is compared, so its wording around that part is free to
        // change.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
}

TEST(WavReader, RefusesWhatIsNoWaveFile)
{
    EXPECT_NE(Refusal({}).find("too short"), std::string::npos);
    // 64 bytes are enough to get past the length check, so the missing signature is what gets
    // reported.
    std::vector<uint8_t> text(64, 'x');
    EXPECT_NE(Refusal(text).find("not a RIFF WAVE"), std::string::npos);
    WavBuilder wav;
    std::vector<uint8_t> headerOnly = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    EXPECT_NE(Refusal(headerOnly).find("no format chunk"), std::string::npos);
    // The RIFF size is right, 4 + 8 + 4 = 16; only the format chunk's own length of 4 is too
    // small.
    std::vector<uint8_t> shortFormat = {'R', 'I', 'F', 'F', 16, 0, 0, 0, 'W', 'A', 'V', 'E',
                                        'f', 'm', 't', ' ', 4, 0, 0, 0, 1, 0, 1, 0};
    EXPECT_NE(Refusal(shortFormat).find("shorter than 16"), std::string::npos);
    // A chunk header cut short at the end.
    std::vector<uint8_t> stray = {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a'};
    // The RIFF size 8 covers "WAVE" and the four letters of a chunk name that has no size after
    // it.
    EXPECT_NE(Refusal(stray).find("stray bytes"), std::string::npos);
    // An extensible format that is not PCM.
    wav.samples = {1};
    wav.extensible = true;
    auto bytes = wav.Build();
    // 12 bytes of RIFF header, 8 of chunk header, then 24 into the format, where the sub-format
    // begins.
    bytes[12 + 8 + 24] = 3; // the sub-format code: float
    EXPECT_NE(Refusal(bytes).find("not 16-bit integer PCM"), std::string::npos);
}

TEST(WavReader, FilesAreReadWrittenAndNamedInErrors)
{
    // The process id keeps test processes running at the same time from sharing the file.
    const std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_wav_reader_round_trip.wav";
    const std::vector<int16_t> samples = {5, -5, 12345, -32768};
    ASSERT_TRUE(WriteWavFile(path, samples, 48000));
    WavAudio audio;
    std::string error;
    ASSERT_TRUE(ReadWavFile(path, audio, error)) << error;
    EXPECT_EQ(audio.samples, samples);

    // "r+b" updates the file in place; a "w" mode would empty it.
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    // Offset 34 is 12 + 8 + 14, the low byte of the bits per sample when the format chunk comes
    // first, as the writer must place it for this to work.
    std::fseek(file, 34, SEEK_SET);
    std::fputc(24, file); // 24 bits per sample
    // Closing flushes the changed byte, so it has to come before the file is read again.
    std::fclose(file);
    EXPECT_FALSE(ReadWavFile(path, audio, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("bits per sample"), std::string::npos) << error;
    // Cleans up and also sets up the last check, which needs a path with no file.
    std::remove(path.c_str());
    EXPECT_FALSE(ReadWavFile(path, audio, error));
    EXPECT_NE(error.find("cannot be opened"), std::string::npos);
}

} // namespace
