// The speaker encoder against its decoder: what the remote plays back is close to what was sent, packet after
// packet, and a first packet starts the stream afresh.
#include "Platform/WENC/WENC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// A sine of `count` samples, where acos(-1) gives pi. The amplitude must stay within 32767 for the
// rounded value to fit in 16 bits.
std::vector<int16_t> Tone(double hz, double amplitude, size_t count, double rate = 6000.0)
{
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::acos(-1.0) * hz * i / rate)));
    return out;
}

// Signal-to-noise ratio in dB of `decoded` against `original`.
double Snr(const std::vector<int16_t>& original, const std::vector<int16_t>& decoded)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < original.size(); ++i)
    {
        signal += static_cast<double>(original[i]) * original[i];
        const double e = static_cast<double>(original[i]) - decoded[i];
        noise += e * e;
    }
    // Each 10 dB is a factor of ten in power, so 20 dB means noise at a hundredth of the signal.
    // The small floor avoids a division by zero when the decoding is exact. An all-zero signal
    // would give minus infinity, so silence is checked sample by sample instead.
    return 10.0 * std::log10(signal / (noise > 0 ? noise : 1e-9));
}

// One encoder state and one decoder state run through all the packets, so an error that builds up
// from packet to packet lowers the ratio. Samples after the last full 40 are not encoded and stay
// 0 in the result; the callers pass 6000 and 400, both multiples of 40.
std::vector<int16_t> RoundTrip(const std::vector<int16_t>& pcm)
{
    WENCInfo info = {};
    WENCHostDecoder decoder = {};
    std::vector<int16_t> decoded(pcm.size());
    for (size_t at = 0; at + 40 <= pcm.size(); at += 40)
    {
        uint8_t packet[20];
        EXPECT_EQ(WENCGetEncodeData(&info, at == 0 ? WENC_FLAG_FIRST : WENC_FLAG_CONT, &pcm[at], 40, packet), 20);
        WENCHost_Decode(&decoder, packet, 20, &decoded[at]);
    }
    return decoded;
}

TEST(WENC, FortySamplesBecomeTwentyBytesThatDecodeCloseToTheOriginal)
{
    struct tCase
    {
        const char* name;
        double hz, amplitude, minSnr;
    };
    const tCase cases[] = {
        {"440 Hz, loud", 440, 20000, 20},
        {"1000 Hz, quiet", 1000, 800, 15},
        {"150 Hz, full scale", 150, 32000, 25},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<int16_t> pcm = Tone(c.hz, c.amplitude, 6000);
        EXPECT_GT(Snr(pcm, RoundTrip(pcm)), c.minSnr);
    }
    const std::vector<int16_t> silence(400, 0);
    const std::vector<int16_t> decoded = RoundTrip(silence);
    for (int16_t s : decoded)
        EXPECT_LE(std::abs(s), 8) << "silence stays (nearly) silent";
}

TEST(WENC, AFirstPacketStartsAfreshAndLaterOnesCarryOn)
{
    const std::vector<int16_t> pcm = Tone(440, 20000, 80);
    WENCInfo info = {};
    uint8_t a[20], b[20], c[20];
    WENCGetEncodeData(&info, WENC_FLAG_FIRST, &pcm[0], 40, a);
    WENCGetEncodeData(&info, WENC_FLAG_CONT, &pcm[40], 40, b);
    // Whatever the state held, a first packet encodes as from a new stream.
    info.predictor = 12345;
    // With the predictor also changed, both parts of the state now differ from a new stream's, so
    // packet c can equal packet a only if the first-packet flag discards them.
    info.stepIndex = 60;
    WENCGetEncodeData(&info, WENC_FLAG_FIRST, &pcm[0], 40, c);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 20), std::vector<uint8_t>(c, c + 20));
    // The same 40 samples that made b are encoded here as the start of a stream. A different
    // result shows that b depended on the state left by the packet before it.
    WENCInfo fresh = {};
    uint8_t d[20];
    WENCGetEncodeData(&fresh, WENC_FLAG_FIRST, &pcm[40], 40, d);
    EXPECT_NE(std::vector<uint8_t>(b, b + 20), std::vector<uint8_t>(d, d + 20)) << "the second packet carried on";
}

TEST(WENC, BadArgumentsWriteNothing)
{
    WENCInfo info = {};
    int16_t pcm[40] = {};
    uint8_t out[20] = {};
    EXPECT_EQ(WENCGetEncodeData(nullptr, 0, pcm, 40, out), 0);
    EXPECT_EQ(WENCGetEncodeData(&info, 0, nullptr, 40, out), 0);
    EXPECT_EQ(WENCGetEncodeData(&info, 0, pcm, 0, out), 0);
    // Two samples share a byte, so 41 is cut to 40 and gives 20 bytes.
    EXPECT_EQ(WENCGetEncodeData(&info, 0, pcm, 41, out), 20) << "an odd last sample is dropped";
    info.stepIndex = 1000; // a state from nowhere is brought into range, not read out of bounds
    EXPECT_EQ(WENCGetEncodeData(&info, WENC_FLAG_CONT, pcm, 40, out), 20);
    EXPECT_LE(info.stepIndex, 88);
}
} // namespace
