// The MCS0 encoder: its files pass the engine's header reader, and their DSP-ADPCM channels, played by the
// voice library as the sample module sets voices up, give back the source signal.
#include "McsEncoder.h"

#include "ZODov/ZODov.h"
#include "ZQSnd/WII/NTSnd_MCSFormat.h"
#include "tests/support/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Wraps generated tones in a 44-byte-header WAV, passes them through McsEncode::ParseWav and
// WriteMcs, and checks the MCS bytes that come out. The playback test reads the header back,
// copies the file into engine memory and runs each channel through a voice to compare it with the
// source. The layout test skips the WAV step and uses the resident form of the same samples as its
// reference for the streamed form. The last test damages a good WAV in one place per case. Header
// fields are stored low byte first, but samples are copied as they lie in memory, which presumes a
// little-endian host.
std::vector<uint8_t> Wav(const std::vector<int16_t>& interleaved, uint16_t channels, uint32_t rate)
{
    std::vector<uint8_t> w(44 + interleaved.size() * 2);
    auto le32 = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            w[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    auto le16 = [&](size_t at, uint16_t v)
    {
        w[at] = static_cast<uint8_t>(v);
        w[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    std::memcpy(w.data(), "RIFF", 4);
    le32(4, static_cast<uint32_t>(w.size() - 8));
    std::memcpy(w.data() + 8, "WAVEfmt ", 8);
    le32(16, 16);
    le16(20, 1);
    le16(22, channels);
    le32(24, rate);
    le32(28, rate * channels * 2);
    le16(32, static_cast<uint16_t>(channels * 2));
    le16(34, 16);
    std::memcpy(w.data() + 36, "data", 4);
    le32(40, static_cast<uint32_t>(interleaved.size() * 2));
    std::memcpy(w.data() + 44, interleaved.data(), interleaved.size() * 2);
    return w;
}

// Two different tones, left and right, so a swapped channel shows.
std::vector<int16_t> StereoTones(size_t frames)
{
    // The 32000 in both formulas has to match the rate the caller gives to Wav, or the tones are
    // no longer 440 and 1250 Hz.
    std::vector<int16_t> s(frames * 2);
    for (size_t i = 0; i < frames; ++i)
    {
        s[2 * i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * static_cast<double>(i) / 32000));
        s[2 * i + 1] = static_cast<int16_t>(9000 * std::sin(2 * M_PI * 1250.0 * static_cast<double>(i) / 32000));
    }
    return s;
}

// Compares sample i with sample i, so a delay counts as noise just as a wrong value does. Both
// vectors need at least n samples. The noise floor of 1.0 keeps an exact match from dividing by
// zero.
double SignalToNoiseDb(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t n)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < n; ++i)
    {
        signal += static_cast<double>(a[i]) * a[i];
        const double d = static_cast<double>(a[i]) - b[i];
        noise += d * d;
    }
    return 10 * std::log10(signal / std::max(noise, 1.0));
}
} // namespace

class McsEncodeTest : public tSteppedAudio
{
};

TEST_F(McsEncodeTest, ResidentChannelsPlayBackTheSource)
{
    const size_t frames = 4800;
    const std::vector<int16_t> source = StereoTones(frames);
    const std::vector<uint8_t> wav = Wav(source, 2, 32000);
    McsEncode::Pcm pcm;
    std::string error;
    ASSERT_TRUE(McsEncode::ParseWav(wav.data(), wav.size(), pcm, error)) << error;
    const std::vector<uint8_t> mcs = McsEncode::WriteMcs(pcm, false);

    tNTSnd_MCSHeader header;
    ASSERT_TRUE(NTSnd_ReadMCSHeader(mcs.data(), static_cast<long>(mcs.size()), static_cast<long>(mcs.size()), false,
                                    "tones.mcs", header));
    ASSERT_EQ(header.m_nChannels, 2u);
    EXPECT_EQ(header.m_iChannelOrder[0], 0u);
    EXPECT_EQ(header.m_iChannelOrder[1], 1u);
    // A resident file is the header and the two channels back to back, with nothing between or
    // after them; the loop below relies on this to find channel 1.
    EXPECT_EQ(MCS_HEADER_SIZE + header.m_iChannelSize[0] + header.m_iChannelSize[1], mcs.size());

    // The test links the engine, whose heap takes the arena up to its top as soon as anything claims memory, so the
    // samples are claimed from that heap, 32-byte aligned, rather than cut off the arena's top.
    uint8_t* memory = static_cast<uint8_t*>(ZQCLAIM(static_cast<int32_t>(mcs.size()), tZODov::NORMAL | 0x500));
    ASSERT_NE(memory, nullptr);
    std::memcpy(memory, mcs.data(), mcs.size());
    size_t channelStart = MCS_HEADER_SIZE;
    for (uint32_t c = 0; c < 2; ++c)
    {
        SCOPED_TRACE(c);
        // Drops the previous channel's output, so that sample 0 of the recording is the first
        // sample of this voice.
        m_Output.Clear();
        const uint8_t* data = memory + channelStart;
        tNTSnd_DSPADPCM dsp;
        NTSnd_ReadDSPADPCM(data, dsp);
        EXPECT_EQ(dsp.num_samples, frames);
        EXPECT_EQ(dsp.sample_rate, 32000u);

        AXVPB* voice = LeftVoice();
        ASSERT_NE(voice, nullptr);
        AXPBADPCM adpcm = {};
        std::memcpy(adpcm.coefs, dsp.coef, sizeof(adpcm.coefs));
        // The predictor and the two previous samples are the decoder's starting state; each ADPCM
        // sample is predicted from the two before it.
        adpcm.predScale = dsp.ps;
        adpcm.yn1 = dsp.yn1;
        adpcm.yn2 = dsp.yn2;
        AXSetVoiceAdpcm(voice, &adpcm);
        // As the module sets a resident channel up: current = start + header's current address + 192 nibbles.
        const uint32_t start = NibbleAddress(data);
        // Addresses count 4-bit nibbles, hence twice the byte size, and the end is the last nibble
        // itself, hence the minus one: 96 bytes from start would end at start + 191.
        const uint32_t end = start + 2 * header.m_iChannelSize[c] - 1;
        const AXPBADDR addr = MakeAddr(AX_PB_FORMAT_ADPCM, false, start + 2, end, start + dsp.ca + 192);
        AXSetVoiceAddr(voice, &addr);
        AXSetVoiceState(voice, AX_PB_STATE_RUN);
        // The division drops a remainder, so the frame count should stay a multiple of
        // AX_FRAME_SAMPLES to have the whole source rendered.
        AXHost_StepFrames(static_cast<uint32_t>(frames / AX_FRAME_SAMPLES));

        const std::vector<int16_t> played = m_Output.Channel(0);
        ASSERT_GE(played.size(), frames);
        std::vector<int16_t> want(frames);
        for (size_t i = 0; i < frames; ++i)
            want[i] = source[2 * i + c];
        // 30 dB allows error energy of a thousandth of the signal's. Swapped channels fall far
        // below: for the left one, 12000² against 12000² + 9000² is about -2 dB.
        EXPECT_GT(SignalToNoiseDb(want, played, frames), 30.0);
        AXFreeVoice(voice);
        channelStart += header.m_iChannelSize[c];
    }
    // Released only after both voices are freed, since they play straight from this memory.
    tZODov::Release(memory);
}

TEST(McsEncodeLayoutTest, StreamedFilesInterleaveWholeChunks)
{
    McsEncode::Pcm pcm;
    pcm.rate = 32000;
    pcm.channels = 2;
    pcm.samples.resize(2 * 50000); // 3572 frames of 8 bytes a channel: two chunks each
    for (size_t i = 0; i < pcm.samples.size(); ++i)
        pcm.samples[i] = static_cast<int16_t>((i % 2) ? 1000 : -1000);
    const std::vector<uint8_t> streamed = McsEncode::WriteMcs(pcm, true);
    const std::vector<uint8_t> resident = McsEncode::WriteMcs(pcm, false);

    tNTSnd_MCSHeader header;
    // Passes 128 as the second argument and the full size as the third, where the resident test
    // passes the full size for both.
    ASSERT_TRUE(NTSnd_ReadMCSHeader(streamed.data(), 128, static_cast<long>(streamed.size()), true, "s.mcs", header));
    const uint32_t size = header.m_iChannelSize[0];
    // Also guards the subtraction below: with a channel shorter than a chunk, the unsigned size -
    // kStreamChunk would wrap to a huge length.
    ASSERT_GT(size, McsEncode::kStreamChunk);
    // Two channels of two chunks each: the last chunk takes its full length in the file even
    // though the channel ends inside it.
    EXPECT_EQ(streamed.size(), 128u + 2 * 2 * McsEncode::kStreamChunk);
    // Chunk k of channel c sits at 128 + (2k + c) * chunk, and holds the resident channel's bytes.
    const uint8_t* ch1 = resident.data() + 128 + size;
    EXPECT_EQ(0, std::memcmp(streamed.data() + 128 + McsEncode::kStreamChunk, ch1, McsEncode::kStreamChunk));
    // For k = 1 and c = 1 the place is 128 + 3 chunks. Only the channel's remaining bytes are
    // compared, not what fills the chunk after them.
    EXPECT_EQ(0, std::memcmp(streamed.data() + 128 + 3 * McsEncode::kStreamChunk, ch1 + McsEncode::kStreamChunk,
                             size - McsEncode::kStreamChunk));
}

TEST(McsEncodeWavTest, RefusesWhatItCannotEncode)
{
    const std::vector<int16_t> s(64, 0);
    struct tCase
    {
        const char* what;
        void (*change)(std::vector<uint8_t>&);
        const char* error;
    };
    // Offsets are those of Wav's header: 22 channels, 34 bits per sample, 40 the data size. The 64
    // samples make 128 data bytes (0x80), so 0x10 in byte 41 claims 0x1080 = 4224 bytes where 128
    // follow.
    const tCase cases[] = {
        {"not RIFF", [](std::vector<uint8_t>& w) { w[0] = 'X'; }, "not a RIFF WAVE"},
        {"8-bit", [](std::vector<uint8_t>& w) { w[34] = 8; }, "16-bit PCM"},
        {"seven channels", [](std::vector<uint8_t>& w) { w[22] = 7; }, "1 to 6 channels"},
        {"data past the end", [](std::vector<uint8_t>& w) { w[41] = 0x10; }, "truncated"},
        {"cut inside the header", [](std::vector<uint8_t>& w) { w.resize(30); }, "truncated"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh file for each case, so one case's damage doesn't reach the next.
        std::vector<uint8_t> w = Wav(s, 1, 32000);
        c.change(w);
        McsEncode::Pcm pcm;
        std::string error;
        EXPECT_FALSE(McsEncode::ParseWav(w.data(), w.size(), pcm, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_TRUE(pcm.samples.empty());
    }
}
