// The release build's kit driver: the microphones polled every frame (a count above the highest seen answered once,
// a missing player's microphone reported every frame, the restart flag), the next-page masks, the first lyric of a
// page, and the paged graph's re-layout for new widths.
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/FileStartUp.h"

#include "Code/VoiceKit/SongGraph.h"
#include "Code/VoiceKit/TivrelDrivers.h"
#include "voicekit/scoring/MelodyNote.h"

#include <cmath>
#include <vector>

using namespace singtest;
using Tivrel::VoiceMelodyScoring::KaraokeEngine;

// A static data member needs exactly one definition in a program, and this source supplies it for
// both.
uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
// Shared by the two callbacks below, which are plain functions and can carry no fixture pointer.
// SetUp empties it so that no case sees another's calls.
std::vector<int> s_Calls; // microphone numbers: positive connected, negative disconnected

void Connected(unsigned char Mic)
{
    s_Calls.push_back(Mic);
}

void Disconnected(unsigned char Mic)
{
    s_Calls.push_back(-int(Mic));
}

// A driver whose next-page masks a test can set.
class tProbe : public tTivrelPaged
{
  public:
    void SetNext(unsigned char Slots, unsigned char Players)
    {
        m_nNextSingingSlot = Slots;
        m_nNextSingingPlayer = Players;
    }
};

class TivrelRelease : public tSingTest
{
  protected:
    void SetUp() override
    {
        tSingTest::SetUp();
        s_Calls.clear();
        tSingServices::Get().pMicConnected = Connected;
        tSingServices::Get().pMicDisconnected = Disconnected;
    }
    // The driver goes first, while the graph it was given and the base fixture's set-up still
    // exist.
    void TearDown() override
    {
        m_pDriver.reset();
        tSingTest::TearDown();
    }
    // The song loaded and started for the active slots, the kit running.
    void StartDriver(unsigned long Time = 0)
    {
        // The new driver is built before the assignment releases an old one, so a case that starts
        // twice resets m_pDriver in between.
        m_pDriver = std::make_unique<tProbe>();
        // A failed ASSERT leaves only this helper; the calling case carries on.
        ASSERT_TRUE(m_pDriver->LoadKaraoke(&m_Graph, "/songs/t", tTivrelBase::DIFFICULTY_MEDIUM));
        unsigned long End = tSingServices::WHOLE_SONG_END;
        m_pDriver->GetClosestPageTime(Time, End, false);
        tSongGraphBase::tGraphData(*pBars)[tSongGraphBase::NUM_BARS] = nullptr;
        const float Base[2] = {100.0f, 200.0f};
        m_Graph.Start(Time, pBars, Base, 80.0f, 600.0f, 500.0f);
        m_pDriver->StartKaraoke(Time, 0);
        m_pDriver->GetKaraokeEngine()->Start();
    }
    static void Plug(int Slot)
    {
        HostMicrophones::VirtualMicrophoneSpec Spec;
        Spec.source = HostMicrophones::SourceKind::Silence;
        Spec.pacing = HostMicrophones::Pacing::PerFrame;
        ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(Slot, Spec, nullptr));
    }
    // One frame of polling. A microphone plugged in or pulled out before the call shows in this
    // check's calls.
    void Check()
    {
        HostMicrophones::AdvanceFrame();
        m_pDriver->UpdateMicrophoneCheck();
    }
    // Declared before the driver, so it is destroyed after it: the driver was handed a pointer to
    // this graph.
    tSongGraphPaged m_Graph;
    std::unique_ptr<tProbe> m_pDriver;
};

TEST_F(TivrelRelease, OnlyAConnectedCountAboveTheHighestSeenIsAnswered)
{
    for (long Slot : {0, 1, 2})
        tSingServices::Get().Active[Slot] = true;
    // Slot 3 has no active player, so pulling it lowers the count to three without leaving a
    // player's microphone missing.
    HostMicrophones::DetachMicrophone(3);
    StartDriver();
    EXPECT_FALSE(m_pDriver->NeedsRestart());
    Check();
    EXPECT_EQ(m_pDriver->GetIgnoreNumOfMics(), 3u) << "the first frame takes the count";
    EXPECT_TRUE(s_Calls.empty()) << "open microphones cause no call";
    Plug(3);
    Check();
    EXPECT_EQ(s_Calls, std::vector<int>{4}) << "the fourth microphone is answered once";
    Check();
    // The check between pulling and plugging lets the driver see the count fall to three. The
    // highest seen stays four, so the return to four is not above it.
    HostMicrophones::DetachMicrophone(3);
    Check();
    Plug(3);
    Check();
    EXPECT_EQ(s_Calls, std::vector<int>{4}) << "pulled out and plugged in again: nothing more";
}

TEST_F(TivrelRelease, AMissingMicrophoneSetsTheRestartFlagAndIsReportedEveryFrameUntilItIsBack)
{
    tSingServices::Get().Active[1] = true;
    // Only slot 0 stays connected, so the highest count starts at one. Plugging slot 1 in later
    // makes it two, which accounts for the last of the four calls expected below.
    for (int Slot : {1, 2, 3})
        HostMicrophones::DetachMicrophone(Slot);
    StartDriver();
    EXPECT_TRUE(m_pDriver->NeedsRestart()) << "player 2's microphone did not open";
    EXPECT_EQ(m_pDriver->GetNumberOfActivePlayers(), 2u);
    Check();
    Check();
    EXPECT_EQ(s_Calls, (std::vector<int>{-2, -2}));
    s_Calls.clear();
    Plug(1);
    Check();
    // Re-opened: connected; every player's state cleared now that all are back; and the count went up.
    EXPECT_EQ(s_Calls, (std::vector<int>{2, 1, 2, 2}));
    EXPECT_TRUE(m_pDriver->NeedsRestart()) << "the flag stays for the controller";
}

TEST_F(TivrelRelease, TheNextPageMasksAreEightBitsWideAndMembersCountAcrossSlots)
{
    StartDriver();
    tSingServices& rServices = tSingServices::Get();
    rServices.Members[0] = 2;
    rServices.Members[1] = 3;
    // 0x05 sets bits 0 and 2, for slots 0 and 2. 0x40 sets bit 6 alone; a member's bit is the
    // member counts of all earlier slots plus its own index, so slot 2's member 1 is 2 + 3 + 1 =
    // 6.
    m_pDriver->SetNext(0x05, 0x40);
    EXPECT_TRUE(m_pDriver->IsNextMemberSinging(2, 1)) << "2 + 3 members before slot 2: bit 6";
    EXPECT_FALSE(m_pDriver->IsNextMemberSinging(2, 0));
    // 2 + 4 is bit 6 again: the index is not held to slot 1's three members.
    EXPECT_TRUE(m_pDriver->IsNextMemberSinging(1, 4));
    EXPECT_FALSE(m_pDriver->IsNextMemberSinging(3, 5)) << "beyond the mask";
    EXPECT_TRUE(m_pDriver->IsNextSlotSinging(0));
    EXPECT_FALSE(m_pDriver->IsNextSlotSinging(1));
    EXPECT_TRUE(m_pDriver->IsNextSlotSinging(2));
    // Slots outside the eight bits must answer false without a shift, since shifting by a negative
    // amount is undefined.
    EXPECT_FALSE(m_pDriver->IsNextSlotSinging(8));
    EXPECT_FALSE(m_pDriver->IsNextSlotSinging(-1));
}

TEST_F(TivrelRelease, TheFirstLyricOfThePageBeingSung)
{
    StartDriver();
    EXPECT_EQ(m_pDriver->GetFirstLyricTime(0), 500u);
    EXPECT_EQ(m_pDriver->GetFirstLyricTime(1), 0u) << "a part nobody sings has no page";
    m_pDriver.reset();
    StartDriver(7000);
    // Song time, not time since the page or the start; a relative value would be 500 again.
    EXPECT_EQ(m_pDriver->GetFirstLyricTime(0), 7500u);
}

TEST(SongGraphRelease, ARestartRescalesTheBarsAndLeavesEmptyOnesAlone)
{
    StartKit();
    tSongGraphPaged Graph;
    tSongGraphBase::tGraphData(*pBars)[tSongGraphBase::NUM_BARS] = nullptr;
    const float Base[2] = {100.0f, 200.0f};
    Graph.Start(0, pBars, Base, 80.0f, 600.0f, 500.0f);
    Graph.SetTimeToElapse(0, 2000); // 0.25 per ms
    using Tivrel::Foundation::TivDate;
    const Tivrel::VoiceMelodyScoring::MelodyNote Note(
        60, Tivrel::VoiceMelodyScoring::E_NOTE, TivDate::FromMilliseconds(100), TivDate::FromMilliseconds(900), 0);
    // Positions count from the middle of the width: 100 ms * 0.25 - 250 = -225 and 900 ms * 0.25 -
    // 250 = -25.
    Graph.CalculateLine(0, &Note, "la", 0);
    // From here lines go to the next page's bars, and the bar already made stays in GetBars.
    Graph.BeginNewPageMarker(0, 0, 0);
    Graph.CalculateLine(0, &Note, "la", 0); // the next page's bar
    ASSERT_FLOAT_EQ(Graph.GetBars(0)[0].vecCoords[0].X, -225.0f);
    ASSERT_FLOAT_EQ(Graph.GetBars(0)[0].vecCoords[1].X, -25.0f);

    // The width halves from 500 to 250, so positions and speed on both pages halve too.
    Graph.Restart(nullptr, 80.0f, 800.0f, 250.0f);
    EXPECT_FLOAT_EQ(Graph.GetBars(0)[0].vecCoords[0].X, -112.5f);
    EXPECT_FLOAT_EQ(Graph.GetBars(0)[0].vecCoords[1].X, -12.5f);
    EXPECT_FLOAT_EQ(Graph.GetNextBars(0)[0].vecCoords[0].X, -112.5f);
    EXPECT_FLOAT_EQ(Graph.GetSpeed(0), 0.125f);
    // The bars are centred in the full width: (800 - 250) / 2.
    EXPECT_FLOAT_EQ(Graph.GetStartPosX(0), 275.0f);
    EXPECT_FALSE(Graph.GetBars(0)[1].bIsNote);
    EXPECT_EQ(Graph.GetBars(0)[1].vecCoords[0].X, 0.0f) << "an empty record stays";
    EXPECT_EQ(Graph.GetBars(0)[1].vecCoords[1].X, 0.0f);
}

TEST(SongGraphRelease, ARestartFromAGraphOfNoWidthKeepsItsBarsAndSpreadsTheNextPageOverTheNewWidth)
{
    StartKit();
    tSongGraphPaged Graph;
    tSongGraphBase::tGraphData(*pBars)[tSongGraphBase::NUM_BARS] = nullptr;
    const float Base[2] = {100.0f, 200.0f};
    Graph.Start(0, pBars, Base, 80.0f, 600.0f, 0.0f); // a layout that reported no width yet
    Graph.SetTimeToElapse(0, 2000);
    using Tivrel::Foundation::TivDate;
    const Tivrel::VoiceMelodyScoring::MelodyNote Note(
        60, Tivrel::VoiceMelodyScoring::E_NOTE, TivDate::FromMilliseconds(100), TivDate::FromMilliseconds(900), 0);
    Graph.CalculateLine(0, &Note, "la", 0);
    Graph.BeginNewPageMarker(0, 0, 0);
    // Scaling by new width over old would be 500 / 0 here, giving infinities, or NaN for
    // coordinates that are zero.
    Graph.Restart(nullptr, 80.0f, 600.0f, 500.0f);
    // Every record is checked, the empty ones included, because zero times infinity is not finite
    // either.
    for (const auto& rBar : Graph.GetBars(0))
        for (const zqvector& rPoint : rBar.vecCoords)
            ASSERT_TRUE(std::isfinite(rPoint.X));
    EXPECT_TRUE(std::isfinite(Graph.GetSpeed(0)));
    EXPECT_FLOAT_EQ(Graph.GetScoreWidth(), 500.0f);
    EXPECT_FLOAT_EQ(Graph.GetStartPosX(0), 50.0f);
    // The speed comes from the width at the time of this call: 500 / 2000 ms = 0.25.
    Graph.SetTimeToElapse(0, 2000);
    EXPECT_FLOAT_EQ(Graph.GetSpeed(0), 0.25f) << "the next page uses the new width";
}
} // namespace
