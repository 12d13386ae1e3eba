// The mixer's cost per voice-second: 96 voices of one kind (16-bit PCM; DSP-ADPCM; 16-bit PCM through the
// sample-rate conversion and the biquad), each looping over its own second of sound, mixed frame after frame on
// the calling thread. Printed per kind: the CPU time per second of one voice, and the real-time factor of all 96
// on one core (CPU seconds per second of sound; below 1 keeps up).
#include "Platform/AI/AI.h"
#include "Platform/AI/AIHost.h"
#include "Platform/AX/AXHost.h"
#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSArena.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
constexpr uint32_t kSeconds = 1;
constexpr uint32_t kSamples = AX_SAMPLE_RATE * kSeconds;

enum tKind
{
    KIND_PCM16,
    KIND_ADPCM,
    KIND_SRC_BIQUAD,
};

// Audio memory for the voices' data, taken once per voice and kind: the benchmark runs its set-up several times.
void* ArenaBlock(size_t bytes)
{
    uintptr_t hi = reinterpret_cast<uintptr_t>(OSGetMEM2ArenaHi());
    hi = (hi - bytes) & ~static_cast<uintptr_t>(31);
    OSSetMEM2ArenaHi(reinterpret_cast<void*>(hi));
    return reinterpret_cast<void*>(hi);
}

void SetAddr(AXVPB* voice, uint16_t format, uint32_t start, uint32_t end, uint32_t current)
{
    AXPBADDR addr = {};
    addr.loopFlag = 1;
    addr.format = format;
    addr.loopAddressHi = static_cast<uint16_t>(start >> 16);
    addr.loopAddressLo = static_cast<uint16_t>(start);
    addr.endAddressHi = static_cast<uint16_t>(end >> 16);
    addr.endAddressLo = static_cast<uint16_t>(end);
    addr.currentAddressHi = static_cast<uint16_t>(current >> 16);
    addr.currentAddressLo = static_cast<uint16_t>(current);
    AXSetVoiceAddr(voice, &addr);
}

void StartVoices(tKind kind)
{
    static void* s_pData[3][AX_MAX_VOICES] = {};
    std::mt19937 random(1);
    for (uint32_t v = 0; v < AX_MAX_VOICES; ++v)
    {
        void*& block = s_pData[kind][v];
        const bool fresh = block == nullptr;
        AXVPB* voice = AXAcquireVoice(15, nullptr, nullptr);
        MIXInitChannel(voice, 0, -120, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, static_cast<int32_t>(v % 128), 127,
                       0);
        if (kind == KIND_ADPCM)
        {
            const uint32_t frames = kSamples / 14;
            if (fresh)
                block = ArenaBlock(frames * 8);
            uint8_t* data = static_cast<uint8_t*>(block);
            for (uint32_t f = 0; f < frames && fresh; ++f)
            {
                data[8 * f] = static_cast<uint8_t>((random() % 8) << 4 | (random() % 12));
                for (int b = 1; b < 8; ++b)
                    data[8 * f + b] = static_cast<uint8_t>(random());
            }
            AXPBADPCM adpcm = {};
            for (int i = 0; i < 16; ++i)
                adpcm.coefs[i] = static_cast<int16_t>(static_cast<int32_t>(random() % 4096) - 2048);
            adpcm.predScale = data[0];
            AXSetVoiceAdpcm(voice, &adpcm);
            const uint32_t start = OSCachedToPhysical(data) * 2;
            SetAddr(voice, AX_PB_FORMAT_ADPCM, start + 2, start + frames * 16 - 1, start + 2);
        }
        else
        {
            if (fresh)
                block = ArenaBlock(kSamples * 2);
            int16_t* data = static_cast<int16_t*>(block);
            const double hz = 110.0 * (1 + v % 24);
            for (uint32_t i = 0; i < kSamples && fresh; ++i)
                data[i] = static_cast<int16_t>(8000 * std::sin(2 * std::acos(-1.0) * hz * i / AX_SAMPLE_RATE));
            const uint32_t start = OSCachedToPhysical(data) / 2;
            SetAddr(voice, AX_PB_FORMAT_PCM16, start, start + kSamples - 1, start);
            if (kind == KIND_SRC_BIQUAD)
            {
                AXSetVoiceSrcType(voice, AX_SRC_TYPE_RATIO);
                AXPBSRC src = {};
                const uint32_t ratio = static_cast<uint32_t>(65536ull * 44100 / 32000); // a 44.1 kHz source
                src.ratioHi = static_cast<uint16_t>(ratio >> 16);
                src.ratioLo = static_cast<uint16_t>(ratio);
                AXSetVoiceSrc(voice, &src);
                AXPBBIQUAD biquad = {};
                biquad.on = 1;
                biquad.b0 = 197; // a 1000 Hz low-pass
                biquad.b1 = 394;
                biquad.b2 = 197;
                biquad.a1 = 27950;
                biquad.a2 = -12400;
                AXSetVoiceBiquad(voice, &biquad);
            }
        }
        AXSetVoiceState(voice, AX_PB_STATE_RUN);
    }
}

void BM_Mix96Voices(benchmark::State& state, tKind kind)
{
    AXHost_SetStepped(true);
    AIInit(nullptr); // no output device: the frames are only mixed
    AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
    MIXInitSpecifyMem(nullptr);
    StartVoices(kind);
    for (auto _ : state)
        AXHost_StepFrames(1);
    const double frameSeconds = double{AX_FRAME_SAMPLES} / AX_SAMPLE_RATE;
    // Per iteration: one frame of 96 voices. kInvert turns "per second" into "seconds per".
    state.counters["cpu_s_per_voice_s"] = benchmark::Counter(
        frameSeconds * AX_MAX_VOICES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime_factor_96"] =
        benchmark::Counter(frameSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    AXHost_Quit();
    MIXHost_Quit();
    AXHost_SetStepped(false);
}

BENCHMARK_CAPTURE(BM_Mix96Voices, PCM16, KIND_PCM16)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Mix96Voices, ADPCM, KIND_ADPCM)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Mix96Voices, SRC_and_biquad, KIND_SRC_BIQUAD)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
