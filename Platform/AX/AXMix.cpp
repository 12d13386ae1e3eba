// The mixer: one frame of every running voice (fetch and decode, sample-rate conversion, biquad, gains) into the
// main stereo output and the Wii Remote speakers' mixes. Runs with the interrupt lock held.
#include "Platform/AX/AXInternal.h"
#include "Platform/OS/OS.h"
#include "Platform/OS/OSArena.h"

#include <cstring>

using namespace AXInternal;

namespace
{
// The most source samples one frame can take: a full frame at the highest ratio, plus the fraction carried in.
constexpr uint32_t kMaxFetch = (AX_SRC_MAX_RATIO * AX_FRAME_SAMPLES >> 16) + 1;

// The host pointer of `bytes` bytes of audio memory at a physical byte address; null when any of it lies outside.
const uint8_t* AudioMemory(uint64_t physical, uint64_t bytes)
{
    const uint64_t size = OSArenaDetail::s_HostSize.load(std::memory_order_acquire);
    if (physical < OS_PHYSICAL_LO)
        return nullptr;
    const uint64_t offset = physical - OS_PHYSICAL_LO;
    if (offset > size || bytes > size - offset)
        return nullptr;
    return reinterpret_cast<const uint8_t*>(OSArenaDetail::s_HostLo.load(std::memory_order_relaxed) + offset);
}

void SetCurrent(AXPB& pb, uint64_t address)
{
    pb.addr.currentAddressHi = static_cast<uint16_t>(address >> 16);
    pb.addr.currentAddressLo = static_cast<uint16_t>(address);
}

// The voice cannot go on: stopped, reported once, the rest of what was asked is silence.
void StopAtBadAddress(AXPB& pb, tVoiceHost& host, uint32_t index, uint64_t address)
{
    pb.state = AX_PB_STATE_STOP;
    if (!host.BadAddressReported)
    {
        host.BadAddressReported = true;
        OSReport("AX: voice %u stopped: address 0x%08llx is outside audio memory\n", static_cast<unsigned>(index),
                 static_cast<unsigned long long>(address));
    }
}

// What a voice does after its end address (or when its current address lies past it): go on at the loop address,
// or stop one past the end. Returns false when the voice stopped.
bool PassEnd(AXPB& pb, uint64_t& current, uint64_t end)
{
    if (!pb.addr.loopFlag)
    {
        pb.state = AX_PB_STATE_STOP;
        current = end + 1;
        return false;
    }
    current = Join(pb.addr.loopAddressHi, pb.addr.loopAddressLo);
    if (pb.addr.format == AX_PB_FORMAT_ADPCM)
    {
        pb.adpcm.predScale = pb.adpcmLoop.loopPredScale;
        if (pb.type != AX_PB_TYPE_STREAM)
        {
            pb.adpcm.yn1 = pb.adpcmLoop.loopYn1;
            pb.adpcm.yn2 = pb.adpcmLoop.loopYn2;
        }
    }
    if (current > end)
    {
        // A loop that starts behind its own end would never play a sample.
        pb.state = AX_PB_STATE_STOP;
        return false;
    }
    return true;
}

// 16-bit PCM in host byte order, addresses in samples. Returns the samples fetched; the rest of `out` is zeroed.
uint32_t FetchPcm16(AXPB& pb, tVoiceHost& host, uint32_t index, int16_t* out, uint32_t n)
{
    uint64_t current = Join(pb.addr.currentAddressHi, pb.addr.currentAddressLo);
    const uint64_t end = Join(pb.addr.endAddressHi, pb.addr.endAddressLo);
    uint32_t got = 0;
    bool running = true;
    if (current > end)
        running = PassEnd(pb, current, end);
    while (running && got < n)
    {
        const uint64_t run = (end - current + 1) < (n - got) ? (end - current + 1) : (n - got);
        const uint8_t* memory = AudioMemory(current * 2, run * 2);
        if (!memory)
        {
            StopAtBadAddress(pb, host, index, current);
            running = false;
            break;
        }
        std::memcpy(out + got, memory, static_cast<size_t>(run) * 2);
        got += static_cast<uint32_t>(run);
        current += run;
        if (current > end)
            running = PassEnd(pb, current, end);
    }
    SetCurrent(pb, current);
    std::memset(out + got, 0, (n - got) * sizeof(int16_t));
    return got;
}

// DSP-ADPCM, addresses in nibbles. Returns the samples decoded; the rest of `out` is zeroed.
uint32_t FetchAdpcm(AXPB& pb, tVoiceHost& host, uint32_t index, int16_t* out, uint32_t n)
{
    uint64_t current = Join(pb.addr.currentAddressHi, pb.addr.currentAddressLo);
    const uint64_t end = Join(pb.addr.endAddressHi, pb.addr.endAddressLo);
    AXPBADPCM& adpcm = pb.adpcm;
    int32_t yn1 = adpcm.yn1, yn2 = adpcm.yn2;
    uint32_t got = 0;
    bool running = true;
    // The history lives in locals while decoding; a loop jump changes it in the block.
    const auto takeLoop = [&]()
    {
        adpcm.yn1 = static_cast<int16_t>(yn1);
        adpcm.yn2 = static_cast<int16_t>(yn2);
        running = PassEnd(pb, current, end);
        yn1 = adpcm.yn1;
        yn2 = adpcm.yn2;
    };
    if (current > end)
        takeLoop();
    const uint8_t* frameBytes = nullptr; // the 8 bytes of the frame `current` lies in, once checked
    uint64_t frameStart = ~0ull;
    while (running && got < n)
    {
        const uint64_t start = current & ~15ull;
        if (start != frameStart)
        {
            frameBytes = AudioMemory(start >> 1, 8);
            frameStart = start;
            if (!frameBytes)
            {
                StopAtBadAddress(pb, host, index, current);
                running = false;
                break;
            }
        }
        if ((current & 15) < 2)
        {
            adpcm.predScale = frameBytes[0];
            current = start + 2;
            if (current > end)
                takeLoop();
            continue;
        }
        const uint8_t byte = frameBytes[(current & 15) >> 1];
        const int32_t nibble = (current & 1) ? (byte & 15) : (byte >> 4);
        const int32_t value = nibble >= 8 ? nibble - 16 : nibble;
        const int32_t scale = adpcm.predScale & 15;
        const int32_t predictor = (adpcm.predScale >> 4) & 7;
        const int64_t sum = static_cast<int64_t>(value) * (int64_t{1} << scale) * 2048 +
                            static_cast<int64_t>(adpcm.coefs[predictor * 2]) * yn1 +
                            static_cast<int64_t>(adpcm.coefs[predictor * 2 + 1]) * yn2 + 1024;
        const int16_t sample = Clamp16(sum >> 11);
        yn2 = yn1;
        yn1 = sample;
        out[got++] = sample;
        if (current >= end)
            takeLoop();
        else
            ++current;
    }
    adpcm.yn1 = static_cast<int16_t>(yn1);
    adpcm.yn2 = static_cast<int16_t>(yn2);
    SetCurrent(pb, current);
    std::memset(out + got, 0, (n - got) * sizeof(int16_t));
    return got;
}

void Fetch(AXPB& pb, tVoiceHost& host, uint32_t index, int16_t* out, uint32_t n)
{
    if (pb.addr.format == AX_PB_FORMAT_ADPCM)
        FetchAdpcm(pb, host, index, out, n);
    else if (pb.addr.format == AX_PB_FORMAT_PCM16)
        FetchPcm16(pb, host, index, out, n);
    else
    {
        // A format this mixer does not play: the voice is stopped, as one whose data cannot be read.
        pb.state = AX_PB_STATE_STOP;
        std::memset(out, 0, n * sizeof(int16_t));
    }
}

// One frame of the voice's output: fetched, converted, filtered.
void RenderVoice(AXVPB& voice, tVoiceHost& host, int16_t* out)
{
    AXPB& pb = voice.pb;
    if (pb.srcType == AX_SRC_TYPE_RATIO)
    {
        uint32_t ratio = Join(pb.src.ratioHi, pb.src.ratioLo);
        if (ratio > AX_SRC_MAX_RATIO)
            ratio = AX_SRC_MAX_RATIO;
        uint32_t frac = pb.src.currentAddressFrac;
        const uint32_t needed = static_cast<uint32_t>((frac + static_cast<uint64_t>(ratio) * AX_FRAME_SAMPLES) >> 16);
        int16_t source[kMaxFetch];
        Fetch(pb, host, voice.index, source, needed);
        int32_t s0 = pb.src.lastSamples[0], s1 = pb.src.lastSamples[1];
        uint32_t next = 0;
        for (uint32_t i = 0; i < AX_FRAME_SAMPLES; ++i)
        {
            out[i] = static_cast<int16_t>(s0 + ((static_cast<int64_t>(s1 - s0) * frac) >> 16));
            frac += ratio;
            while (frac >= 65536)
            {
                frac -= 65536;
                s0 = s1;
                s1 = source[next++];
            }
        }
        pb.src.currentAddressFrac = static_cast<uint16_t>(frac);
        pb.src.lastSamples[0] = static_cast<int16_t>(s0);
        pb.src.lastSamples[1] = static_cast<int16_t>(s1);
    }
    else
        Fetch(pb, host, voice.index, out, AX_FRAME_SAMPLES);

    AXPBBIQUAD& bq = pb.biquad;
    if (bq.on)
    {
        int32_t x1 = bq.xn1, x2 = bq.xn2, y1 = bq.yn1, y2 = bq.yn2;
        for (uint32_t i = 0; i < AX_FRAME_SAMPLES; ++i)
        {
            const int32_t x = out[i];
            const int64_t sum = static_cast<int64_t>(bq.b0) * x + static_cast<int64_t>(bq.b1) * x1 +
                                static_cast<int64_t>(bq.b2) * x2 + static_cast<int64_t>(bq.a1) * y1 +
                                static_cast<int64_t>(bq.a2) * y2;
            const int16_t y = Clamp16(sum >> 14);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            out[i] = y;
        }
        bq.xn1 = static_cast<int16_t>(x1);
        bq.xn2 = static_cast<int16_t>(x2);
        bq.yn1 = static_cast<int16_t>(y1);
        bq.yn2 = static_cast<int16_t>(y2);
    }
}

void AddScaled(int32_t* to, const int16_t* samples, int32_t gain)
{
    if (gain == 0)
        return;
    for (uint32_t i = 0; i < AX_FRAME_SAMPLES; ++i)
        to[i] += (static_cast<int32_t>(samples[i]) * gain) >> 15;
}

// The 6000 Hz remote mix from the 32000 Hz one: each output sample is the mean of the 16/3 input samples it spans,
// the inputs cut into thirds. A frame's 96 inputs give exactly 18 outputs, so nothing carries between frames.
struct tSpan
{
    uint8_t first;     // first input sample
    uint8_t count;     // inputs touched
    uint8_t weight[7]; // thirds of each input inside the output's span (16 in all)
};

const tSpan* RemoteSpans()
{
    static tSpan spans[AX_RMT_FRAME_SAMPLES];
    static bool made = false;
    if (!made)
    {
        for (uint32_t j = 0; j < AX_RMT_FRAME_SAMPLES; ++j)
        {
            const uint32_t from = 16 * j, to = 16 * j + 16; // in thirds of an input sample
            tSpan& span = spans[j];
            span.first = static_cast<uint8_t>(from / 3);
            span.count = 0;
            for (uint32_t i = from / 3; 3 * i < to; ++i)
            {
                const uint32_t lo = 3 * i > from ? 3 * i : from;
                const uint32_t hi = 3 * i + 3 < to ? 3 * i + 3 : to;
                span.weight[span.count++] = static_cast<uint8_t>(hi - lo);
            }
        }
        made = true;
    }
    return spans;
}
} // namespace

void AXInternal::MixFrame(int16_t* stereo)
{
    const tSpan* spans = RemoteSpans();
    int32_t left[AX_FRAME_SAMPLES] = {}, right[AX_FRAME_SAMPLES] = {};
    int32_t remote[AX_MAX_REMOTES][AX_FRAME_SAMPLES] = {};
    int16_t samples[AX_FRAME_SAMPLES];
    for (uint32_t v = 0; v < s_VoiceCount; ++v)
    {
        AXVPB& voice = s_Voices[v];
        if (voice.priority == AX_PRIORITY_FREE || voice.pb.state != AX_PB_STATE_RUN)
            continue;
        tVoiceHost& host = s_Host[v];
        RenderVoice(voice, host, samples);
        AddScaled(left, samples, host.Gains.main[0]);
        AddScaled(right, samples, host.Gains.main[1]);
        if (voice.pb.rmtOn)
            for (int r = 0; r < AX_MAX_REMOTES; ++r)
                AddScaled(remote[r], samples, host.Gains.remote[r]);
    }
    for (uint32_t i = 0; i < AX_FRAME_SAMPLES; ++i)
    {
        stereo[2 * i] = Clamp16(left[i]);
        stereo[2 * i + 1] = Clamp16(right[i]);
    }

    // The remote rings: a reader that falls a ring behind loses the oldest samples.
    if (s_RmtWritten + AX_RMT_FRAME_SAMPLES - s_RmtRead > kRmtRing)
        s_RmtRead = s_RmtWritten + AX_RMT_FRAME_SAMPLES - kRmtRing;
    for (int r = 0; r < AX_MAX_REMOTES; ++r)
        for (uint32_t j = 0; j < AX_RMT_FRAME_SAMPLES; ++j)
        {
            const tSpan& span = spans[j];
            int64_t sum = 0;
            for (uint32_t k = 0; k < span.count; ++k)
                sum += static_cast<int64_t>(remote[r][span.first + k]) * span.weight[k];
            s_RmtRing[r][(s_RmtWritten + j) % kRmtRing] = Clamp16(sum / 16);
        }
    s_RmtWritten += AX_RMT_FRAME_SAMPLES;
}
