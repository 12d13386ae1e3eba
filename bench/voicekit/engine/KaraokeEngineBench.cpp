// KaraokeEngine::FrameProcess at 60 frames a second with paced virtual microphones singing a harmonic tone:
// one and four players, without and with a voice effect ("Reverb") on every player. The "realtime" counter is the
// fraction of real time spent (time per second of song). For reference, aubio's YIN pitch tracker runs over the
// same amount of 16000 Hz audio per singer (window 560, hop 512, as the kit's pitch windows), and main prints
// the ratio of the engine's cost to aubio's for each case.
#include "Platform/Host/HostMicrophones.h"
#include "voicekit/scoring/KaraokeEngine.h"
#include "voicekit/scoring/KaraokeSong.h"

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace Tivrel::VoiceMelodyScoring;

constexpr double kFrameSeconds = 1.0 / 60.0;

// A long song of one-second notes so that a run never reaches its end.
const std::string& SongText()
{
    static const std::string text = []
    {
        std::string t = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n"
                        "\t<IntervalLayer datatype=\"UINT8\" name=\"notes\">\n";
        char line[128];
        for (int i = 0; i < 1500; ++i)
        {
            std::snprintf(line, sizeof(line), "\t\t<Interval t1=\"%.2f\" t2=\"%.2f\" value=\"%d\" />\n", i * 1.2,
                          i * 1.2 + 1.0, 57 + i % 7);
            t += line;
        }
        t += "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"STRING\" name=\"pages\">\n"
             "\t\t<Interval t1=\"0\" t2=\"1800\" value=\"\" />\n\t</IntervalLayer>\n</AnnotationFile>\n";
        return t;
    }();
    return text;
}

struct EngineRun
{
    EngineRun(uint8_t players, const char* effect)
    {
        KaraokeEngine::Init(nullptr, nullptr, false, 32000, 48000);
        engine = KaraokeEngine::GetInstance();
        song = std::make_unique<KaraokeSong>(reinterpret_cast<const uint8_t*>(SongText().data()),
                                             static_cast<uint32_t>(SongText().size()), 0.0f);
        for (int i = 0; i < players; ++i)
        {
            HostMicrophones::VirtualMicrophoneSpec spec;
            spec.source = HostMicrophones::SourceKind::Tone;
            spec.toneHz = 220.0 * std::pow(2.0, i / 12.0);
            HostMicrophones::AttachVirtualMicrophone(i, spec, nullptr);
        }
        engine->SetKaraokeSong(song.get());
        engine->SetNumberOfPlayers(players);
        for (uint8_t p = 1; p <= players; ++p)
        {
            engine->InitPlayer(p, "notes", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0);
            if (!engine->IsMicrophoneOpen(p))
                engine->OpenMicrophone(p);
            engine->GetPlayer(p)->SetEffect(effect);
        }
        engine->SetMicMasterVolume(0.5f);
        engine->Start();
        this->players = players;
    }
    ~EngineRun()
    {
        engine->Stop();
        for (int i = 0; i < players; ++i)
            HostMicrophones::DetachMicrophone(i);
    }
    void Frame()
    {
        engine->FrameProcess();
        benchmark::DoNotOptimize(engine->TakeProcessedData());
        HostMicrophones::AdvanceFrame();
    }

    KaraokeEngine* engine = nullptr;
    std::unique_ptr<KaraokeSong> song;
    int players = 0;
};

// aubio's YIN over one game frame's worth of audio per singer, carried across calls.
struct AubioRun
{
    explicit AubioRun(int singers) : singers(singers)
    {
        for (int i = 0; i < singers; ++i)
            trackers.push_back(new_aubio_pitch("yin", 560, 512, 16000));
        in = new_fvec(512);
        out = new_fvec(1);
        for (uint32_t i = 0; i < 512; ++i)
            in->data[i] = static_cast<smpl_t>(0.5 * std::sin(2.0 * 3.14159265358979 * 220.0 * i / 16000.0));
    }
    ~AubioRun()
    {
        for (aubio_pitch_t* t : trackers)
            del_aubio_pitch(t);
        del_fvec(in);
        del_fvec(out);
    }
    // 16000 / 60 samples a frame: a hop of 512 every 1.92 frames on average.
    void Frame()
    {
        owed += 16000.0 * kFrameSeconds;
        while (owed >= 512.0)
        {
            for (aubio_pitch_t* t : trackers)
                aubio_pitch_do(t, in, out);
            owed -= 512.0;
        }
        benchmark::DoNotOptimize(out->data[0]);
    }
    int singers;
    std::vector<aubio_pitch_t*> trackers;
    fvec_t* in;
    fvec_t* out;
    double owed = 0.0;
};

void SetRealtime(benchmark::State& state)
{
    state.counters["realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FrameProcess(benchmark::State& state)
{
    EngineRun run(static_cast<uint8_t>(state.range(0)), state.range(1) != 0 ? "Reverb" : nullptr);
    for (auto _ : state)
        run.Frame();
    SetRealtime(state);
}
BENCHMARK(BM_FrameProcess)->ArgNames({"players", "effect"})->Args({1, 0})->Args({4, 0})->Args({1, 1})->Args({4, 1});

void BM_AubioYin(benchmark::State& state)
{
    AubioRun run(static_cast<int>(state.range(0)));
    for (auto _ : state)
        run.Frame();
    SetRealtime(state);
}
BENCHMARK(BM_AubioYin)->ArgNames({"singers"})->Arg(1)->Arg(4);

template <class Run> double SecondsPerFrame(Run& run, int frames)
{
    for (int i = 0; i < 60; ++i)
        run.Frame();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i)
        run.Frame();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    for (int players : {1, 4})
    {
        for (int effect : {0, 1})
        {
            double engine = 0.0;
            {
                EngineRun run(static_cast<uint8_t>(players), effect != 0 ? "Reverb" : nullptr);
                engine = SecondsPerFrame(run, 600);
            }
            AubioRun aubio(players);
            const double reference = SecondsPerFrame(aubio, 600);
            std::printf("%d player(s)%s: FrameProcess %.4f of real time, aubio yin %.4f, ratio %.2f\n", players,
                        effect != 0 ? " with Reverb" : "", engine / kFrameSeconds, reference / kFrameSeconds,
                        engine / reference);
        }
    }
    benchmark::Shutdown();
    return 0;
}
