// The in-game HUD's frame with four singers, beside the 16.7 ms of a 60 Hz frame: the HUD's layout
// (data/Screens/HUD_classic.xml with its party panels, data/GUI/hud.ast and the demo font) on the headless device,
// the sing controller singing a long song with four tone microphones on a virtual clock and movie, one 60 Hz frame
// per iteration.
//
// BM_HUDUpdate: the menus' update (the HUD's pre-frame handler runs the sing controller, the kit, the scoring and
// the store's per-slot refresh; its post-input handler the volume control) and the HUD's pre-draw handler (the easing
// of the shown scores, the team figures, the end-of-song check), without drawing.
// BM_HUDUpdateAndDraw: the same and the drawing of the frame (the controls, the lyric wipe, the staves, the singers'
// markers and traces), waited for until the device has finished it.
// The "of_16.7ms" counter is the share of a 60 Hz frame one iteration takes.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLLayout.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/MenuLib.h"
#include "Platform/DVD/DVD.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXHostDevice.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/Host/HostMicrophones.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQFile/ZQFile.h"
#include "ZQFont/ZQFont.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"
#include "bench/support/LongSong.h"
#include "voicekit/scoring/KaraokeEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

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

uint32_t Now()
{
    return s_Now;
}
tZQFMV::tStream* Open(const char*, unsigned long, float)
{
    s_pStream = std::make_unique<tBenchStream>();
    return s_pStream.get();
}
tZQBitmap* NoBitmap(long, long)
{
    return nullptr;
}
bool NotPaused()
{
    return false;
}
uint32_t NothingHeld()
{
    return 0;
}

// The headless device, the engine's 2D, bitmaps and fonts, and the menus with their built-in functions: once.
bool StartEngine(std::string* pError)
{
    static std::string s_Error;
    static const bool s_bReady = []()
    {
        static std::unique_ptr<tGXHostDevice> s_Device;
        s_Device = HostGfx_CreateHeadless(&s_Error);
        if (!s_Device)
            return false;
        GXHost_SetDevice(s_Device.get());
        VIHost_SetPaced(false);
        ZQFile_Initialise();
        ZQScreen_Initialise(false);
        ZQTrig_Initialise();
        tWIIBitmap::Initialise();
        ZQ2D_Initialise();
        // Every frame drawn, as the references draw each (an unchanged frame is otherwise not drawn again).
        GXRenderer::SetReuseFrames(false);
        ZQFont_Initialise(2048);
        tMLStyle::Initialise();
        tMLBaseControl::Initialise();
        tZQAssetPool::RegisterAssetType(tMLScreen::GetAssetType());
        tMenuLib::Get().Initialise(nullptr, false);
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        MLBuiltIn_CreateFunctions();
        if (KaraokeEngine::GetEngineState() == Tivrel::VoiceMelodyScoring::E_NOT_INITIALISED)
            tTivrelBase::InitialiseTivrel();
        return true;
    }();
    *pError = s_Error;
    return s_bReady;
}

// A data root of the HUD's layouts, pictures and font from the demo data, and the long song.
struct tDataRoot
{
    tDataRoot()
    {
        namespace fs = std::filesystem;
        std::string Pattern = (fs::temp_directory_path() / "zqhudbench-XXXXXX").string();
        m_Root = mkdtemp(Pattern.data());
        fs::copy(std::string(KARAOKE_DATA) + "/Screens", m_Root + "/Screens", fs::copy_options::recursive);
        fs::create_directories(m_Root + "/GUI");
        fs::copy(std::string(KARAOKE_DATA) + "/GUI/hud.ast", m_Root + "/GUI/hud.ast");
        fs::create_directories(m_Root + "/Corvane");
        for (const char* pFile : {"/Corvane/def_font.fnt", "/Corvane/def_font.ast"})
            fs::copy(std::string(KARAOKE_DATA) + pFile, m_Root + pFile);
        fs::create_directories(m_Root + "/songs");
        std::ofstream(m_Root + "/songs/long_lead_backing.trla", std::ios::binary) << benchsupport::LongSong();
        DVDHost_SetDataRoot(m_Root.c_str());
    }
    ~tDataRoot()
    {
        DVDHost_SetDataRoot(nullptr);
        std::error_code Ignored;
        std::filesystem::remove_all(m_Root, Ignored);
    }
    std::string m_Root;
};

// The HUD loaded from its layout and singing the long song with four singers, each a tone microphone; a second of
// the song sung before the timing starts.
class tHUDWorld
{
  public:
    bool Start(std::string* pError)
    {
        tMLStyle::SetNumFonts(2, 1);
        if (!tMLStyle::LoadFont(0, 0, "Corvane/def_font", 1.0f, 1.0f, 0.0f) ||
            !tMLStyle::LoadFont(1, 0, "Corvane/def_font", 1.5f, 1.5f, 0.0f))
        {
            *pError = "the demo font does not load";
            return false;
        }
        tZQAsset::FlushFinaliseList();
        tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);

        tSingServices::Reset();
        tScreenHUD::InitialisePreLoad();
        tScreenHUD::ResetServices();
        tScreenHUD::Services().PlaySound = [](const char*, bool) -> tSoundEntity* { return nullptr; };
        tScreenHUD::Services().Unlock = [](long) {};
        tZQAssetPool::CreateGroup("//MenuLib/Main", true);
        m_pScreen = tMLScreen::Find("HUD_classic", true);
        if (m_pScreen == nullptr)
        {
            *pError = "no HUD screen";
            return false;
        }
        m_pScreen->Load(false);
        if (m_pScreen->GetRoot() == nullptr)
        {
            *pError = "the HUD's layout does not load";
            return false;
        }
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tScreenHUD::InitialisePostLoad();
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;

        static const tSingEd::tHooks kHooks = {Now, Open, NoBitmap, NotPaused, NothingHeld};
        tSingEd::SetHooks(&kHooks);
        for (int Slot = 0; Slot < kSingers; ++Slot)
        {
            tSingServices::Get().Active[Slot] = true;
            HostMicrophones::VirtualMicrophoneSpec Spec;
            Spec.source = HostMicrophones::SourceKind::Tone;
            Spec.toneHz = 220.0 * std::pow(2.0, Slot / 12.0);
            Spec.toneAmplitude = 0.9;
            Spec.pacing = HostMicrophones::Pacing::PerFrame;
            Spec.samplesPerFrame = 800;
            HostMicrophones::AttachVirtualMicrophone(Slot, Spec, nullptr);
        }
        m_pSing = std::make_unique<tSingEd>(tTivrelBase::DIFFICULTY_MEDIUM);
        if (!m_pSing->Load("/songs/long", 0, 0))
        {
            *pError = "the long song does not load";
            return false;
        }
        tScreenHUD::SetSing(m_pSing.get());
        tScreenHUD::Open();
        tMenuLib::Get().DoGoTo();
        for (int i = 0; i < 60; ++i)
            Frame(false);
        if (!tScreenHUD::IsSingInitialised() ||
            KaraokeEngine::GetEngineState() != Tivrel::VoiceMelodyScoring::E_STARTED)
        {
            *pError = "the HUD does not sing";
            return false;
        }
        return true;
    }
    ~tHUDWorld()
    {
        tScreenHUD::SetSing(nullptr);
        m_pSing.reset();
        for (int Slot = 0; Slot < kSingers; ++Slot)
            HostMicrophones::DetachMicrophone(Slot);
        tSingEd::SetHooks(nullptr);
        tScreenHUD::ResetServices();
        tSingServices::Reset();
        tMenuLib::Get().Reset();
        tMLHistory::Get().Forget(tMLHistory::Get().GetCurrentScreen());
        tMLHistory::Clear();
        tMLScreen::ResetClassState();
    }

    // One 60 Hz frame: the clock, the movie and the microphones move on, the menus update; drawn over a cleared
    // frame, or with the HUD's pre-draw handler run alone.
    void Frame(bool Draw)
    {
        m_Frames += 1.0;
        s_Now = 1000 + static_cast<uint32_t>(m_Frames * kFrameMs);
        if (s_pStream)
            s_pStream->m_Time = static_cast<uint32_t>(m_pSing->GetGameTime() + kFrameMs);
        HostMicrophones::AdvanceFrame();
        tMenuLib::Get().Update(static_cast<float>(kFrameMs));
        if (!Draw)
        {
            tScreenHUD::ScreenHUDUpdate(m_pScreen, 0, nullptr, nullptr);
            return;
        }
        tZQ2DBox All;
        ZQ2D_GetScreenRect(&All);
        ZQ2D_ClearRegion(&All, 0x101830FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        tMenuLib::Get().DoRender(false, 0, false);
        ZQScreen_Ready();
        GXDrawDone();
    }

  private:
    tMLScreen* m_pScreen = nullptr;
    std::unique_ptr<tSingEd> m_pSing;
    double m_Frames = 0.0;
};

// The world is made once and shared by every run: the layout is loaded and the song started a single time.
tHUDWorld* World(std::string* pError)
{
    static std::string s_Error;
    static tHUDWorld* s_pWorld = []() -> tHUDWorld*
    {
        if (!StartEngine(&s_Error))
        {
            s_Error = "no headless device: " + s_Error;
            return nullptr;
        }
        static tDataRoot s_Root;
        static tHUDWorld s_World;
        return s_World.Start(&s_Error) ? &s_World : nullptr;
    }();
    *pError = s_Error;
    return s_pWorld;
}

void RunFrames(benchmark::State& State, bool Draw)
{
    std::string Error;
    tHUDWorld* pWorld = World(&Error);
    if (pWorld == nullptr)
    {
        State.SkipWithError(Error.c_str());
        return;
    }
    for (auto _ : State)
        pWorld->Frame(Draw);
    if (KaraokeEngine::GetEngineState() != Tivrel::VoiceMelodyScoring::E_STARTED)
        State.SkipWithError("the kit stopped singing");
    State.counters["of_16.7ms"] = benchmark::Counter(static_cast<double>(State.iterations()) * kFrameMs / 1000.0,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_HUDUpdate(benchmark::State& State)
{
    RunFrames(State, false);
}
BENCHMARK(BM_HUDUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HUDUpdateAndDraw(benchmark::State& State)
{
    RunFrames(State, true);
}
BENCHMARK(BM_HUDUpdateAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
