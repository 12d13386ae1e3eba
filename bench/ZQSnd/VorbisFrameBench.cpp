// The worst audio frame of the Vorbis module: 24 voices started together reach the middle of their rings in the
// same mixer frame, so that frame's ProcessAudioFrame refills half a ring (2048 frames) for each of them. The time
// of that one pass is measured (manual time) and set beside the mixer's 3 ms frame: frame_share is the pass's
// share of one frame's time on one core (above 1.0 the refill pass alone would outlast the frame).
#include "Platform/AI/AI.h"
#include "Platform/AI/AIHost.h"
#include "Platform/AX/AXHost.h"
#include "Platform/AXART/AXART.h"
#include "Platform/MIX/MIX.h"
#include "ZODov/ZODov.h"
#include "ZQSnd/WII/NTSnd_Vorbis.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int kVoices = 24;
constexpr double kFrameSeconds = static_cast<double>(AX_FRAME_SAMPLES) / AX_SAMPLE_RATE;

std::vector<uint8_t> ReadFixture(const char* name)
{
    std::ifstream in(std::string(ZQ_BENCH_FIXTURES) + "/ZQVorbis/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Takes the frames and keeps nothing.
class tNullDevice : public tAIHostDevice
{
  public:
    bool Open(uint32_t, std::string*) override { return true; }
    void Play(const int16_t*, uint32_t) override {}
};

void BM_WorstFrame24Refills(benchmark::State& state, const char* name)
{
    const std::vector<uint8_t> file = ReadFixture(name);
    if (file.empty())
    {
        state.SkipWithError("test file missing");
        return;
    }
    tNullDevice device;
    AXHost_SetStepped(true);
    AIHost_SetDevice(&device);
    AIInit(nullptr);
    AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
    MIXInitSpecifyMem(nullptr);
    {
        tNTSnd_Vorbis module(nullptr);
        void* data = ZQCLAIM(static_cast<int32_t>(file.size()), 0x80000510);
        std::memcpy(data, file.data(), file.size());
        auto* effect =
            new tNTSnd_VorbisEffect(&module, name, static_cast<uint32_t>(file.size()), data, false, false, nullptr);
        std::vector<tNTSnd_VorbisHandle*> voices;
        bool failed = false;
        for (auto _ : state)
        {
            voices.clear();
            for (int v = 0; v < kVoices; ++v)
                voices.push_back(static_cast<tNTSnd_VorbisHandle*>(effect->ClaimSound(nullptr)));
            module.PollStreams();       // the decoders start on the file in memory
            module.ProcessAudioFrame(); // both halves of every ring filled
            for (tNTSnd_VorbisHandle* voice : voices)
            {
                if (!voice || voice->GetState() != tZQSnd::READY)
                {
                    failed = true;
                    break;
                }
                voice->Start();
            }
            if (failed)
                break;
            // The frames before the one that takes the voices past the middle of their rings.
            const uint32_t before = tNTSnd_VorbisHandle::HALF_FRAMES / AX_FRAME_SAMPLES;
            for (uint32_t f = 0; f < before; ++f)
            {
                AXHost_StepFrames(1);
                module.ProcessAudioFrame();
            }
            AXHost_StepFrames(1);
            const auto start = std::chrono::steady_clock::now();
            module.ProcessAudioFrame();
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
            for (tNTSnd_VorbisHandle* voice : voices)
                voice->Release();
            module.ProcessAudioFrame();
        }
        if (failed)
            state.SkipWithError("a voice did not get ready");
        effect->Release();
    }
    AXHost_Quit();
    MIXHost_Quit();
    AXARTHost_Quit();
    AIHost_Close();
    AIHost_SetDevice(nullptr);
    AXHost_SetStepped(false);
    state.counters["frame_share"] =
        benchmark::Counter(kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK_CAPTURE(BM_WorstFrame24Refills, mono32k, "mono32k.ogg")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorstFrame24Refills, stereo32k, "stereo32k.ogg")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
