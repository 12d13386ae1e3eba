// The development tools that need no screen: the move namer's exchange through the host file (a bare base name
// only, and nothing at all in the release build) and the cutting of a recording into one-second moves.
#include "Code/Dance/DanceTools.h"
#include "Code/Dance/DanceEd.h"
#include "Code/Dance/RawData.h"

#include "tests/Code/Dance/DanceFileBuilder.h"
#include "tests/Code/Dance/DanceToolSession.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{
// The host file as the naming application leaves it at each look, and what the game wrote into it.
std::deque<std::string> s_HostAnswers;
std::vector<std::string> s_Written;
int s_Looks = 0;

class DanceTools : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s_HostAnswers.clear();
        s_Written.clear();
        s_Looks = 0;
        tDanceToolHooks hooks;
        hooks.pWriteHostFile = [](const char* pText)
        {
            s_Written.emplace_back(pText);
            return true;
        };
        hooks.pReadHostFile = [](char* pBuffer, size_t size)
        {
            std::string text = s_HostAnswers.empty() ? s_Written.back() : s_HostAnswers.front();
            if (!s_HostAnswers.empty())
                s_HostAnswers.pop_front();
            std::snprintf(pBuffer, size, "%s", text.c_str());
            return true;
        };
        hooks.pWait = [] { ++s_Looks; };
        hooks.pShow = [](const char*) {};
        ::DanceTools::SetHooks(hooks);
    }
    void TearDown() override { ::DanceTools::SetHooks(tDanceToolHooks()); }
};
} // namespace

#if ZQ_DEVTOOLS
TEST_F(DanceTools, TheNamerWaitsForTheHostsAnswerInLowerCase)
{
    s_HostAnswers = {"", "Name The Move", "Twirl_Left\n"};
    const char* pAnswer = tGesturePool::WaitForNamer("Name The Move");
    ASSERT_NE(pAnswer, nullptr);
    EXPECT_STREQ(pAnswer, "twirl_left");
    EXPECT_EQ(s_Looks, 3); // the empty file and the prompt itself are not answers
    ASSERT_EQ(s_Written.size(), 1u);
    EXPECT_EQ(s_Written[0], "Name The Move");
}

TEST_F(DanceTools, TheNamerTakesOnlyABareBaseName)
{
    for (const char* pBad : {"../../save/banner", "dances/take1", "C:\\dances\\take1", ".."})
    {
        tAssertCapture asserts;
        s_Written.clear();
        s_HostAnswers = {pBad, "take1"};
        const char* pAnswer = tGesturePool::WaitForNamer("Enter Name Of Dataset To Load");
        ASSERT_NE(pAnswer, nullptr) << pBad;
        EXPECT_STREQ(pAnswer, "take1") << pBad;
        EXPECT_TRUE(asserts.Saw("not a bare file name")) << pBad;
        EXPECT_EQ(s_Written.size(), 2u) << pBad; // the prompt is put back for the host
    }
}

TEST_F(DanceTools, ARecordingIsCutIntoOneSecondMovesPerHand)
{
    // A version-0 recording of 150 samples (hand 0 only): x counts the samples.
    tTempDataRoot root;
    tDanceBytes file;
    file.Word(150);
    for (int i = 0; i < 150; ++i)
        file.Float(static_cast<float>(i)).Float(0).Float(0).Float(0);
    root.Write("take1.bin", file.Bytes());
    s_HostAnswers = {"TAKE1"};
    tGesturePool pool;
    tTimeLine timeLine;
    timeLine.CreateInstance(99999);
    tDanceEd dance;
    ASSERT_TRUE(dance.CreatePresetMovesFromRawData(pool, timeLine));
    ASSERT_EQ(pool.GetNumSets(), 6u);
    ASSERT_EQ(timeLine.GetNumInstances(), 6);
    const char* names[] = {"Move 0", "Move 1", "Move 2", "Move 0", "Move 1", "Move 2"};
    for (unsigned long s = 0; s < 6; ++s)
        EXPECT_STREQ(pool.Get(s)->GetName(), names[s]) << s;
    // Placements at 0, 1000 and 2000 ms for each hand (equal starts: the later one first); the last made lasts
    // 500 ms (30 samples), the others 1000 ms.
    std::vector<long> starts, durations;
    for (tTimeLine::tInstance* p = timeLine.GetFirstInstance(); p; p = timeLine.GetNext(p))
    {
        starts.push_back(p->m_StartTime);
        durations.push_back(p->m_Duration);
    }
    EXPECT_EQ(starts, (std::vector<long>{0, 0, 1000, 1000, 2000, 2000}));
    EXPECT_EQ(durations, (std::vector<long>{1000, 1000, 1000, 1000, 500, 1000}));
    EXPECT_EQ(timeLine.GetFirstInstance()->m_pGestureSet, pool.Get(3));
    // Hand 0's examples hold 60, 60 and 30 smoothed samples, ended (scaled to their peak).
    const tSensorStream* pLast = pool.Get(2)->Get(0)->GetStream(0, STREAM_ACCEL);
    EXPECT_EQ(pLast->GetLength(), 30);
    EXPECT_FLOAT_EQ(pLast->GetSample(static_cast<unsigned long>(pLast->GetPeakIndex())).Length(), 1.0f);
    EXPECT_EQ(pool.Get(3)->Get(0)->GetStream(1, STREAM_ACCEL)->GetLength(), 60);

    s_HostAnswers = {"missing"};
    EXPECT_FALSE(dance.CreatePresetMovesFromRawData(pool, timeLine));
}
#else
TEST_F(DanceTools, TheReleaseBuildHasNoMoveNamer)
{
    s_HostAnswers = {"take1"};
    EXPECT_EQ(tGesturePool::WaitForNamer("Name The Move"), nullptr);
    EXPECT_TRUE(s_Written.empty());
    tGesturePool pool;
    tTimeLine timeLine;
    tDanceEd dance;
    EXPECT_FALSE(dance.CreatePresetMovesFromRawData(pool, timeLine));
}
#endif

namespace
{
// The tools' pad as a script: the buttons held at each frame of the menu.
std::deque<unsigned long> s_PadFrames;

class DanceToolsMenu : public DanceTools
{
  protected:
    void SetUp() override
    {
        DanceTools::SetUp();
        tDanceToolHooks hooks;
        hooks.pPadHeld = [](unsigned long* pHeld)
        {
            *pHeld = s_PadFrames.empty() ? 0 : s_PadFrames.front();
            if (!s_PadFrames.empty())
                s_PadFrames.pop_front();
            return true;
        };
        ::DanceTools::SetHooks(hooks);
    }
};
} // namespace

#if ZQ_DEVTOOLS
// A session on the tools' pad: the cursor walks the entries within 0 .. 8, "--" chooses nothing, START's release
// leaves, and "Record Full Dance" chosen directly gives its mode at once.
TEST_F(DanceToolsMenu, APadSessionWalksTheToolsMenu)
{
    constexpr unsigned long UP = 0x4, DOWN = 0x8, WINGLEFT = 0x1000, START = 0x10000;
    tDanceEd dance;
    dance.MainMenu(8); // "Write TGA Video" chosen directly puts the cursor at the last entry
    const struct
    {
        const char* what;
        unsigned long held;
        long cursor;
        tDanceEd::tDanceEdMode mode;
    } frames[] = {
        {"DOWN on the last entry stays", DOWN, 8, tDanceEd::MAINMENU},
        {"let go", 0, 8, tDanceEd::MAINMENU},
        {"UP", UP, 7, tDanceEd::MAINMENU},
        {"held: no repeat", UP, 7, tDanceEd::MAINMENU},
        {"WINGLEFT on \"--\" chooses nothing", WINGLEFT, 7, tDanceEd::MAINMENU},
        {"START held", START, 7, tDanceEd::MAINMENU},
        {"START let go leaves", 0, 7, tDanceEd::EXIT},
    };
    for (const auto& f : frames)
    {
        SCOPED_TRACE(f.what);
        s_PadFrames = {f.held};
        EXPECT_EQ(dance.MainMenu(-1), f.mode);
        EXPECT_EQ(tDanceEd::GetMenuCursor(), f.cursor);
    }
    for (int k = 0; k < 10; ++k)
    {
        s_PadFrames = {UP};
        dance.MainMenu(-1);
        s_PadFrames = {0};
        dance.MainMenu(-1);
    }
    EXPECT_EQ(tDanceEd::GetMenuCursor(), 0) << "UP on the first entry stays";
    EXPECT_EQ(dance.MainMenu(1), tDanceEd::FULLDANCERECORD);
    EXPECT_EQ(dance.GetStream(), nullptr);
}

using namespace dancesession;

TEST_F(DanceToolsMenu, TheFullDanceRecorderRecordsBothRemotesWhileTheMusicPlays)
{
    tDanceEd::tHooks noMovie;
    noMovie.pOpenStream = [](const char*, unsigned long, float) -> tZQFMV::tStream* { return nullptr; };
    tDanceEd::SetHooks(noMovie);
    tDanceEd::InitRaw();
    const struct
    {
        const char* what;
        unsigned long answer;
        int musicLoad;
        const char* shown;
        bool recorded;
        bool counted;
    } cases[] = {
        {"recording motion", 0x20, 0, "Recording Motion", true, true},
        {"playing the music only", 0x10, 0, "Just playing Music", false, true},
        {"music that does not load", 0x20, 1, "Failed to load music '/Songs/Audio/TwinkleStar", false, false},
        {"music without the song's track", 0x10, 2,
         "Music does not contain correctly named track in eid (sml) file, looking for 'TwinkleStar'", false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        tSession session;
        session.answerPlayOrRecord = c.answer;
        session.musicLoad = c.musicLoad;
        StartSession(session);
        tDanceEd::s_pRaw[0]->Reset();
        tDanceEd dance;
        dance.Load("/songs/TwinkleStar", false, false, false);
        // Chosen from the tools menu, the recorder runs as the controller's frame and gives the menu back.
        dance.SetMode(dance.MainMenu(1));
        ASSERT_EQ(dance.GetMode(), tDanceEd::FULLDANCERECORD);
        EXPECT_FALSE(dance.Render());
        EXPECT_EQ(dance.GetMode(), tDanceEd::MAINMENU);

        // The pad's buttons are already let go: the first prompt is the question.
        ASSERT_FALSE(session.prompts.empty());
        EXPECT_EQ(session.prompts.front(), "Using pad 1, press {//gui/buttons/shortcut1} to play 'TwinkleStar' or "
                                           "{//gui/buttons/shortcut2} to record motion");
        EXPECT_TRUE(Shown(session, c.shown));
        EXPECT_EQ(Shown(session, "Check camera is recording"), c.recorded);
        EXPECT_EQ(session.musicPath, "/Songs/Audio/TwinkleStar");
        EXPECT_EQ(session.musicTrack, "TwinkleStar");
        const std::vector<std::string> countOut = {"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0"};
        EXPECT_EQ(session.sounds, c.counted ? countOut : std::vector<std::string>());
        EXPECT_EQ(session.saves, c.counted ? 1 : 0);
        EXPECT_EQ(Shown(session, "Stopping"), c.counted);
        if (!c.recorded)
        {
            EXPECT_EQ(tDanceEd::s_pRaw[0]->GetLength(), 0u);
            continue;
        }
        EXPECT_TRUE(Shown(session, "confirm record motion for 'TwinkleStar' as 'TwinkleStar'"));
        // Three seconds at 60 samples a second; each remote's axes taken as (x, -z, -y) in thousandths of g.
        EXPECT_NEAR(static_cast<double>(tDanceEd::s_pRaw[0]->GetLength()), 180.0, 2.0);
        const zqvector right = tDanceEd::s_pRaw[0]->GetSample(0, STREAM_ACCEL, 90.0f);
        const zqvector left = tDanceEd::s_pRaw[0]->GetSample(1, STREAM_ACCEL, 90.0f);
        EXPECT_NEAR(right.X, 500.0f, 1.0f);
        EXPECT_NEAR(right.Y, -250.0f, 1.0f);
        EXPECT_NEAR(right.Z, 1000.0f, 1.0f);
        EXPECT_NEAR(left.X, -500.0f, 1.0f);
        EXPECT_NEAR(left.Y, 0.0f, 1.0f);
        EXPECT_NEAR(left.Z, 1000.0f, 1.0f);
    }
    tDanceEd::SetHooks(tDanceEd::tHooks());
    tDanceEd::ReleaseRaw();
    s_pSession = nullptr;
}
#else
// The release build carries no tools: every entry, and every pad press, leaves the controller in its main menu.
TEST_F(DanceToolsMenu, TheReleaseBuildHasNoToolsMenu)
{
    tDanceEd dance;
    for (long entry = 0; entry <= 8; ++entry)
        EXPECT_EQ(dance.MainMenu(entry), tDanceEd::MAINMENU) << entry;
    s_PadFrames = {0x10000, 0};
    EXPECT_EQ(dance.MainMenu(-1), tDanceEd::MAINMENU);
    EXPECT_EQ(dance.MainMenu(-1), tDanceEd::MAINMENU) << "START's release does not leave";
    EXPECT_TRUE(dance.FullDanceRecord(nullptr, nullptr)) << "no recorder: done at once";
}
#endif
