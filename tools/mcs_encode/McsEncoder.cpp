/*
 * Turns a 16-bit PCM WAV file into an MCS file with one ADPCM stream per channel. ParseWav yields
 * interleaved samples, WriteMcs hands each channel to EncodeChannel, and that codes 14 samples at
 * a time with EncodeFrame. Frames must be encoded in order, because each one predicts from the
 * last two decoded samples of the frame before. The container's own fields are little-endian,
 * while the header in front of each channel's data is big-endian.
 */
#include "McsEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace McsEncode
{
namespace
{
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
void PutLe32(std::vector<uint8_t>& v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
void PutBe32(uint8_t* p, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(x >> (24 - 8 * i));
}
void PutBe16(uint8_t* p, uint16_t x)
{
    p[0] = static_cast<uint8_t>(x >> 8);
    p[1] = static_cast<uint8_t>(x);
}

// Eight predictor pairs (Q11) covering silence, first-order and second-order prediction of smooth signals.
constexpr int16_t kCoefs[16] = {0, 0, 2048, 0, 4096, -2048, 3584, -1536, 3072, -1024, 1024, 0, 3968, -1920, 2560, -512};

int16_t Clamp16(int32_t v)
{
    return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767));
}

// One way to code a frame: the nibbles, from -8 to 7, and the samples they decode to. The error
// starts at the maximum so that the first candidate tried replaces it.
struct FrameChoice
{
    int predictor = 0;
    int scale = 0;
    int8_t nibbles[14] = {};
    int16_t out[14] = {};
    int64_t error = std::numeric_limits<int64_t>::max();
};

// Tries every predictor and scale on one frame, decoding as the mixer will, and keeps the closest.
FrameChoice EncodeFrame(const int16_t* x, int count, int16_t yn1, int16_t yn2)
{
    FrameChoice best;
    for (int p = 0; p < 8; ++p)
    {
        const int32_t c1 = kCoefs[2 * p], c2 = kCoefs[2 * p + 1];
        for (int s = 0; s < 12; ++s)
        {
            FrameChoice t;
            t.predictor = p;
            t.scale = s;
            t.error = 0;
            int32_t h1 = yn1, h2 = yn2;
            for (int i = 0; i < 14; ++i)
            {
                // A short last frame is filled up with silence.
                const int32_t target = i < count ? x[i] : 0;
                const int32_t pred = c1 * h1 + c2 * h2;
                const double step = static_cast<double>(2048 << s);
                // The nibble is what the prediction misses, in steps of 1 << s. With coefficients
                // 2048 and 0, a previous sample of 1000, a target of 1100 and s = 4, that is 100 /
                // 16 = 6.25, so n = 6 and y = 1000 + 96 = 1096.
                long n = std::lround((static_cast<double>(target) * 2048.0 - pred) / step);
                n = std::clamp<long>(n, -8, 7);
                const int16_t y = Clamp16(((static_cast<int32_t>(n) * (1 << s)) * 2048 + pred + 1024) >> 11);
                t.nibbles[i] = static_cast<int8_t>(n);
                t.out[i] = y;
                const int64_t d = static_cast<int64_t>(target) - y;
                t.error += d * d;
                // The history takes the decoded sample, not the source, since that is what the
                // decoder will predict from.
                h2 = h1;
                h1 = y;
                // The error can only grow, so this candidate has lost. Its unfinished nibbles are
                // never kept, because the test below wants a strictly smaller error.
                if (t.error >= best.error)
                    break;
            }
            if (t.error < best.error)
                best = t;
        }
    }
    return best;
}
} // namespace

bool ParseWav(const uint8_t* data, size_t size, Pcm& out, std::string& error)
{
    out = Pcm{};
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    uint16_t channels = 0, bits = 0, format = 0;
    uint32_t rate = 0;
    size_t at = 12;
    while (at + 8 <= size)
    {
        const uint32_t chunk = Le32(data + at + 4);
        const size_t body = at + 8;
        // The loop condition ensures body <= size, so the subtraction cannot wrap; adding chunk to
        // body instead could.
        if (chunk > size - body)
        {
            error = "truncated chunk";
            return false;
        }
        if (std::memcmp(data + at, "fmt ", 4) == 0)
        {
            if (chunk < 16)
            {
                error = "format chunk too short";
                return false;
            }
            format = Le16(data + body);
            channels = Le16(data + body + 2);
            rate = Le32(data + body + 4);
            bits = Le16(data + body + 14);
            haveFormat = true;
        }
        else if (std::memcmp(data + at, "data", 4) == 0)
        {
            if (!haveFormat)
            {
                error = "data before the format chunk";
                return false;
            }
            if ((format != 1 && format != 0xFFFE) || bits != 16)
            {
                error = "only 16-bit PCM is supported";
                return false;
            }
            if (channels < 1 || channels > 6)
            {
                error = "1 to 6 channels are supported";
                return false;
            }
            if (rate < 1000 || rate > 192000)
            {
                error = "unsupported sample rate";
                return false;
            }
            // An incomplete frame at the end is dropped: 10 bytes of stereo give 10 / 4 = 2
            // frames.
            const size_t frames = chunk / (2u * channels);
            out.rate = rate;
            out.channels = channels;
            out.samples.resize(frames * channels);
            for (size_t i = 0; i < out.samples.size(); ++i)
                out.samples[i] = static_cast<int16_t>(Le16(data + body + 2 * i));
            return true;
        }
        // Chunks are padded to an even length, and the padding is not part of the stored size:
        // after 5 bytes the next chunk starts 6 further on.
        at = body + chunk + (chunk & 1);
    }
    error = "no data chunk";
    return false;
}

std::vector<uint8_t> EncodeChannel(const int16_t* samples, size_t count, size_t stride, uint32_t rate)
{
    // Rounds up, so 15 samples take 2 frames. An empty channel still gets one frame, of silence.
    const size_t frames = std::max<size_t>(1, (count + 13) / 14);
    // A 96-byte header, then 8 bytes a frame: one for predictor and scale and seven for 14
    // nibbles. The nibbles are merged in with OR, so the bytes must start at zero.
    std::vector<uint8_t> out(96 + frames * 8, 0);
    int16_t yn1 = 0, yn2 = 0;
    uint16_t firstPs = 0;
    int16_t x[14];
    for (size_t f = 0; f < frames; ++f)
    {
        const size_t first = f * 14;
        const int n = static_cast<int>(std::min<size_t>(14, count > first ? count - first : 0));
        for (int i = 0; i < n; ++i)
            x[i] = samples[(first + i) * stride];
        const FrameChoice c = EncodeFrame(x, n, yn1, yn2);
        uint8_t* frame = out.data() + 96 + f * 8;
        frame[0] = static_cast<uint8_t>((c.predictor << 4) | c.scale);
        if (f == 0)
            firstPs = frame[0];
        for (int i = 0; i < 14; ++i)
        {
            const uint8_t nib = static_cast<uint8_t>(c.nibbles[i] & 0xF);
            // The earlier sample of each pair goes in the high half: samples 0 and 1 share byte 1,
            // samples 12 and 13 byte 7.
            frame[1 + i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(nib << 4) : nib;
        }
        yn1 = c.out[13];
        yn2 = c.out[12];
    }
    const size_t last = count ? count - 1 : 0;
    // Addresses count nibbles, 16 a frame, of which the first two are the frame header. With 15
    // samples the last is index 14, at 2 + 16 + 0 = 18, and the nibble count written below is 19.
    const uint32_t endNibble = static_cast<uint32_t>(2 + (last / 14) * 16 + last % 14);
    uint8_t* h = out.data();
    PutBe32(h + 0, static_cast<uint32_t>(count));
    PutBe32(h + 4, endNibble + 1);
    PutBe32(h + 8, rate);
    PutBe16(h + 12, 0); // loop flag
    PutBe16(h + 14, 0); // format: ADPCM
    PutBe32(h + 16, 2); // loop start
    PutBe32(h + 20, endNibble);
    PutBe32(h + 24, 2); // current address: the first sample after the frame header
    for (int i = 0; i < 16; ++i)
        PutBe16(h + 28 + 2 * i, static_cast<uint16_t>(kCoefs[i]));
    // Repeats the first frame's predictor and scale byte in the header.
    PutBe16(h + 62, firstPs);
    return out;
}

// Needs at least one channel when streamed, because the row count is taken from channels[0].
std::vector<uint8_t> WriteMcs(const Pcm& pcm, bool streamed)
{
    std::vector<std::vector<uint8_t>> channels;
    // Samples are interleaved, so channel c starts at sample c and steps by the number of
    // channels.
    for (uint32_t c = 0; c < pcm.channels; ++c)
        channels.push_back(EncodeChannel(pcm.samples.data() + c, pcm.Frames(), pcm.channels, pcm.rate));

    std::vector<uint8_t> out(128, 0);
    std::memcpy(out.data(), "MCS0", 4);
    PutLe32(out, 4, 2);
    PutLe32(out, 12, pcm.channels);
    for (uint32_t c = 0; c < 6; ++c)
        PutLe32(out, 28 + 4 * c, pcm.channels == 1 ? 2 : c); // a mono file plays in the centre
    PutLe32(out, 52, streamed ? 1 : 0);
    PutLe32(out, 56, kStreamChunk);
    for (uint32_t c = 0; c < pcm.channels; ++c)
        PutLe32(out, 60 + 4 * c, static_cast<uint32_t>(channels[c].size()));

    // Unstreamed channels follow one another whole, each as long as the size in the header says.
    if (!streamed)
    {
        for (const auto& ch : channels)
            out.insert(out.end(), ch.begin(), ch.end());
        return out;
    }
    // Every channel has the same size, so each chunk row holds one chunk of each.
    const size_t rows = (channels[0].size() + kStreamChunk - 1) / kStreamChunk;
    for (size_t r = 0; r < rows; ++r)
        for (const auto& ch : channels)
        {
            const size_t start = r * kStreamChunk;
            // The last row may have less than a full chunk left. Zeros fill it up, so that every
            // chunk starts at a multiple of kStreamChunk after the 128-byte header; the sizes in
            // the header leave this padding out.
            const size_t n = std::min<size_t>(kStreamChunk, ch.size() - std::min(ch.size(), start));
            out.insert(out.end(), ch.begin() + static_cast<long>(start), ch.begin() + static_cast<long>(start + n));
            out.insert(out.end(), kStreamChunk - n, 0);
        }
    return out;
}
} // namespace McsEncode
