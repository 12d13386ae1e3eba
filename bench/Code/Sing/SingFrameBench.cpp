// One game frame of a sung song with four singers: the sing controller's update (the clock, the movie and kit kept
// in step, the kit driver's frame with its FrameProcess, ratings, lyric lines and pitch bars), and the kit's
// FrameProcess alone over the same four microphones. Each singer is a paced virtual microphone singing a tone; the
// clock and movie are virtual, a 60 Hz frame per iteration. The "of_frame" counter is the share of the 16.7 ms
// frame spent.
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "Platform/DVD/DVD.h"
#include "Platform/Host/HostMicrophones.h"
#include "ZQFile/ZQFile.h"
#include "bench/support/LongSong.h"
#include "voicekit/scoring/KaraokeEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
using Tivrel::VoiceMelodyScoring::KaraokeEngine;

constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kSingers = 4;

uint32_t s_Now = 1000;

class tBenchStream : public tZQFMV::tStream
{
  public:
    tBenchStream() { m_State = tZQFMV::READY; }
    uint32_t GetTime() override { return m_Time; }
    void Pause(bool b) override { m_State = b ? tZQFMV::PAUSED : tZQFMV::PLAYING; }
    void Close() override {}
    void SetVolume(float) override {}
    uint32_t m_Time = 0;
};
std::unique_ptr<tBenchStream> s_pStream;

uint32_t Now() { return s_Now; }
tZQFMV::tStream* Open(const char*, unsigned long, float)
{
    s_pStream = std::make_unique<tBenchStream>();
    return s_pStream.get();
}
tZQBitmap* NoBitmap(long, long) { return nullptr; }
bool NotPaused() { return false; }
uint32_t NothingHeld() { return 0; }

// The data root with the song, the kit, four active slots with their tone microphones, the virtual clock.
struct tWorld
{
    tWorld()
    {
        std::string Pattern = (std::filesystem::temp_directory_path() / "zqsingbench-XXXXXX").string();
        m_Root = mkdtemp(Pattern.data());
        std::filesystem::create_directories(m_Root + "/songs");
        std::ofstream(m_Root + "/songs/long_lead_backing.trla", std::ios::binary) << benchsupport::LongSong();
        DVDHost_SetDataRoot(m_Root.c_str());
        ZQFile_Initialise();
        if (KaraokeEngine::GetEngineState() == Tivrel::VoiceMelodyScoring::E_NOT_INITIALISED)
            tTivrelBase::InitialiseTivrel();
        static const tSingEd::tHooks kHooks = {Now, Open, NoBitmap, NotPaused, NothingHeld};
        tSingEd::SetHooks(&kHooks);
        for (int Slot = 0; Slot < kSingers; ++Slot)
        {
            tSingServices::Get().Active[Slot] = true;
            HostMicrophones::VirtualMicrophoneSpec Spec;
            Spec.source = HostMicrophones::SourceKind::Tone;
            Spec.toneHz = 220.0 * std::pow(2.0, Slot / 12.0);
            Spec.toneAmplitude = 0.9;
            Spec.samplesPerFrame = 800;
            HostMicrophones::AttachVirtualMicrophone(Slot, Spec, nullptr);
        }
    }
    ~tWorld()
    {
        for (int Slot = 0; Slot < kSingers; ++Slot)
            HostMicrophones::DetachMicrophone(Slot);
        tSingEd::SetHooks(nullptr);
        tSingServices::Reset();
        DVDHost_SetDataRoot(nullptr);
        std::error_code Ignored;
        std::filesystem::remove_all(m_Root, Ignored);
    }
    std::string m_Root;
};

// A song loaded and started, run a second so that the kit is singing.
struct tSong
{
    tSong() : m_Sing(tTivrelBase::DIFFICULTY_MEDIUM)
    {
        m_Sing.Load("/songs/long", 0, 0);
        tSongGraphBase::tGraphData(*pBars)[tSongGraphBase::NUM_BARS] = nullptr;
        const float Base[2] = {100.0f, 200.0f};
        m_Sing.Resume();
        m_Sing.Start(pBars, Base, 80.0f, 600.0f, 500.0f);
        for (int i = 0; i < 60; ++i)
            Frame();
    }
    void Frame()
    {
        m_Frames += 1.0;
        s_Now = 1000 + static_cast<uint32_t>(m_Frames * kFrameMs);
        if (s_pStream)
            s_pStream->m_Time = static_cast<uint32_t>(m_Sing.GetGameTime() + kFrameMs);
        HostMicrophones::AdvanceFrame();
        m_Sing.Update();
    }
    tSingEd m_Sing;
    double m_Frames = 0.0;
};

void SetFrameCounters(benchmark::State& State)
{
    State.counters["of_frame"] = benchmark::Counter(static_cast<double>(State.iterations()) * kFrameMs / 1000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SingControllerFrame(benchmark::State& State)
{
    tWorld World;
    tSong Song;
    for (auto _ : State)
        Song.Frame();
    if (KaraokeEngine::GetEngineState() != Tivrel::VoiceMelodyScoring::E_STARTED)
        State.SkipWithError("the kit is not singing");
    SetFrameCounters(State);
}
BENCHMARK(BM_SingControllerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KitFrameProcess(benchmark::State& State)
{
    tWorld World;
    tSong Song;
    KaraokeEngine* pKit = Song.m_Sing.GetTivrelMgr()->GetKaraokeEngine();
    for (auto _ : State)
    {
        HostMicrophones::AdvanceFrame();
        pKit->FrameProcess();
        if (pKit->GetProcessedDataLength() > 0)
            pKit->TakeProcessedData();
    }
    if (KaraokeEngine::GetEngineState() != Tivrel::VoiceMelodyScoring::E_STARTED)
        State.SkipWithError("the kit is not singing");
    SetFrameCounters(State);
}
BENCHMARK(BM_KitFrameProcess)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
