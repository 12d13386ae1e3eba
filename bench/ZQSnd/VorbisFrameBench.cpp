// The worst audio frame of the Vorbis module: 24 voices started together reach the middle of their rings in the
// same mixer frame, so each of them has half a ring (2048 frames) to refill before its voice comes back round to it.
// Every ProcessAudioFrame from the start until the voices are well into their second pass round the ring is timed
// (the thread's CPU time, so that a busy machine's pre-emptions do not count), and the longest is the iteration's
// time (manual time), set beside the mixer's 3 ms frame: frame_share is that frame's share of the frame's time on
// one core (above 1.0 the refill pass alone would outlast the frame). Run with the test files and with music of a
// streamed bit rate (160 kb/s, made at build time).
#include "Platform/AI/AI.h"
#include "Platform/AI/AIHost.h"
#include "Platform/AX/AXHost.h"
#include "Platform/AXART/AXART.h"
#include "Platform/MIX/MIX.h"
#include "ZODov/ZODov.h"
#include "ZQSnd/WII/NTSnd_Vorbis.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int kVoices = 24;
constexpr double kFrameSeconds = static_cast<double>(AX_FRAME_SAMPLES) / AX_SAMPLE_RATE;

// A test file by its name, or the music file made at build time by its path.
std::vector<uint8_t> ReadFixture(const char* name)
{
    const std::string path = name[0] == '/' ? std::string(name) : std::string(ZQ_BENCH_FIXTURES) + "/ZQVorbis/" + name;
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The calling thread's CPU time: the pass's own work, whatever else the machine is doing meanwhile.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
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
            // From the start to well past the second crossing of the middle: every refill the 24 voices need, however
            // they are spread over the frames.
            const uint32_t frames = 3 * tNTSnd_VorbisHandle::HALF_FRAMES / AX_FRAME_SAMPLES;
            double worst = 0.0;
            for (uint32_t f = 0; f < frames; ++f)
            {
                AXHost_StepFrames(1);
                const double start = ThreadSeconds();
                module.ProcessAudioFrame();
                worst = std::max(worst, ThreadSeconds() - start);
            }
            state.SetIterationTime(worst);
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
BENCHMARK_CAPTURE(BM_WorstFrame24Refills, music160k, ZQ_BENCH_MUSIC)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
