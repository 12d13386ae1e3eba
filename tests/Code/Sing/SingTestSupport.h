// What the sing controller's and the kit driver's tests share: the kit started once with the game's hooks, a
// virtual system clock, movie and remote, paced virtual microphones, and a small song written into a throw-away
// data root.
#pragma once

#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "Platform/Host/HostMicrophones.h"
#include "ZQBitmap/ZQBitmap.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace singtest
{
// The movie of a test: its state and time are the test's to set; pausing and unpausing move it between PAUSED and
// PLAYING as the movie kit does.
class tFakeStream : public tZQFMV::tStream
{
  public:
    tFakeStream(unsigned long Seek) : m_Time(Seek), m_Opened(Seek) { m_State = tZQFMV::READY; }
    uint32_t GetTime() override { return m_Time; }
    void Pause(bool b) override { m_State = b ? tZQFMV::PAUSED : tZQFMV::PLAYING; }
    void Close() override { m_bClosed = true; }
    void SetVolume(float v) override { m_Volume = v; }
    uint32_t m_Time;
    unsigned long m_Opened;
    bool m_bClosed = false;
    float m_Volume = -1.0f;
};

struct tWorld
{
    static uint32_t s_Now;
    static std::vector<std::unique_ptr<tFakeStream>> s_Streams;
    static uint32_t Now() { return s_Now; }
    static tZQFMV::tStream* Open(const char*, unsigned long Seek, float)
    {
        s_Streams.push_back(std::make_unique<tFakeStream>(Seek));
        return s_Streams.back().get();
    }
    static tZQBitmap* NoBitmap(long, long) { return nullptr; }
    // A movie's picture that the asset pool makes and lets go of (the test initialises the bitmaps' module): what the
    // loading page waits for before the song is sung.
    static tZQBitmap* Picture(long, long)
    {
        return tZQBitmap::CreateBitmap("//FMV", 16, 16, BITMAP_MOVIE, 2, nullptr, nullptr, 0, 0);
    }
    static bool NotPaused() { return false; }
    static tFakeStream* Movie() { return s_Streams.empty() ? nullptr : s_Streams.back().get(); }
    // What the first menu user holds (tZQInput::tAction bits).
    inline static uint32_t s_Held = 0;
    static uint32_t Held() { return s_Held; }
};

// The kit once per process, with the game's allocation hooks.
inline void StartKit()
{
    if (Tivrel::VoiceMelodyScoring::KaraokeEngine::GetEngineState() == Tivrel::VoiceMelodyScoring::E_NOT_INITIALISED)
        tTivrelBase::InitialiseTivrel();
}

// A song of three pages: page 1 (0 to 2.8 s) two notes, page 2 (2.8 to 7 s) three notes, page 3 (7 to 12 s) two.
inline std::string SmallSong()
{
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n"
           "\t<IntervalLayer datatype=\"UINT8\" name=\"notes\">\n"
           "\t\t<Interval t1=\"0.5\" t2=\"1.4\" value=\"57\" />\n"
           "\t\t<Interval t1=\"1.7\" t2=\"2.6\" value=\"60\" />\n"
           "\t\t<Interval t1=\"2.9\" t2=\"4.1\" value=\"64\" />\n"
           "\t\t<Interval t1=\"4.4\" t2=\"5.3\" value=\"62\" />\n"
           "\t\t<Interval t1=\"5.6\" t2=\"6.5\" value=\"67\" />\n"
           "\t\t<Interval t1=\"7.5\" t2=\"8.5\" value=\"60\" />\n"
           "\t\t<Interval t1=\"9.0\" t2=\"10.0\" value=\"62\" />\n"
           "\t</IntervalLayer>\n"
           "\t<IntervalLayer datatype=\"STRING\" name=\"lyrics\">\n"
           "\t\t<Interval t1=\"0.5\" t2=\"1.4\" value=\"Twin\" />\n"
           "\t\t<Interval t1=\"1.7\" t2=\"2.6\" value=\"kle \" />\n"
           "\t\t<Interval t1=\"2.9\" t2=\"4.1\" value=\"lit\" />\n"
           "\t\t<Interval t1=\"4.4\" t2=\"5.3\" value=\"tle \" />\n"
           "\t\t<Interval t1=\"5.6\" t2=\"6.5\" value=\"star\" />\n"
           "\t\t<Interval t1=\"7.5\" t2=\"8.5\" value=\"how \" />\n"
           "\t\t<Interval t1=\"9.0\" t2=\"10.0\" value=\"I\" />\n"
           "\t</IntervalLayer>\n"
           "\t<IntervalLayer datatype=\"STRING\" name=\"pages\">\n"
           "\t\t<Interval t1=\"0\" t2=\"2.8\" value=\"\" />\n"
           "\t\t<Interval t1=\"2.8\" t2=\"7\" value=\"\" />\n"
           "\t\t<Interval t1=\"7\" t2=\"12\" value=\"\" />\n"
           "\t</IntervalLayer>\n</AnnotationFile>\n";
}

// Each test: the default services, the virtual clock and movie, silent paced microphones in the active slots.
class tSingTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        StartKit();
        tSingServices::Reset();
        tWorld::s_Now = 1000;
        tWorld::s_Streams.clear();
        tWorld::s_Held = 0;
        static const tSingEd::tHooks kHooks = {tWorld::Now, tWorld::Open, tWorld::NoBitmap, tWorld::NotPaused,
                                               tWorld::Held};
        tSingEd::SetHooks(&kHooks);
        for (int Slot = 0; Slot < 4; ++Slot)
        {
            HostMicrophones::VirtualMicrophoneSpec Spec;
            Spec.source = HostMicrophones::SourceKind::Silence;
            Spec.pacing = HostMicrophones::Pacing::PerFrame;
            HostMicrophones::AttachVirtualMicrophone(Slot, Spec, nullptr);
        }
        m_Root.Write("songs/t_lead_backing.trla", SmallSong());
    }
    void TearDown() override
    {
        tSingEd::SetHooks(nullptr);
        for (int Slot = 0; Slot < 4; ++Slot)
            HostMicrophones::DetachMicrophone(Slot);
        tSingServices::Reset();
    }
    // One frame of Ms milliseconds: the clock moves, the microphones deliver, the controller runs.
    void Frame(tSingEd& rSing, uint32_t Ms = 16)
    {
        tWorld::s_Now += Ms;
        HostMicrophones::AdvanceFrame();
        rSing.Update();
    }
    void StartSong(tSingEd& rSing)
    {
        tSongGraphBase::tGraphData(*pBars)[tSongGraphBase::NUM_BARS] = nullptr;
        const float Base[2] = {100.0f, 200.0f};
        rSing.Resume();
        rSing.Start(pBars, Base, 80.0f, 600.0f, 500.0f);
    }
    tTempDataRoot m_Root;
};
} // namespace singtest
