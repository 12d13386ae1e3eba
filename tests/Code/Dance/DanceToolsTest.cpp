// The development tools that need no screen: the move namer's exchange through the host file (a bare base name
// only, and nothing at all in the release build) and the cutting of a recording into one-second moves.
#include "Code/Dance/DanceTools.h"
#include "Code/Dance/DanceEd.h"
#include "Code/Dance/RawData.h"

#include "tests/Code/Dance/DanceFileBuilder.h"
#include "tests/Code/Dance/DanceToolSession.h"
#include "tests/Code/Dance/DanceTraces.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The host file as the naming application leaves it at each look, and what the game wrote into it.
std::deque<std::string> s_HostAnswers;
std::vector<std::string> s_Written;

// Tool hooks whose host file is the two lists above: a write adds to what the game wrote, a look reads the next
// answer or, with none left, what the game wrote last.
tDanceToolHooks HostFileHooks()
{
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
    return hooks;
}
int s_Looks = 0;

class DanceTools : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s_HostAnswers.clear();
        s_Written.clear();
        s_Looks = 0;
        tDanceToolHooks hooks = HostFileHooks();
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
    // Each move has an ID of its own, so the pool and time line written and read back place the same moves.
    const std::vector<unsigned char> poolBytes = pool.SaveToBytes(), lineBytes = timeLine.SaveToBytes();
    root.Write("moves.gsb", std::string(poolBytes.begin(), poolBytes.end()));
    root.Write("moves.tlb", std::string(lineBytes.begin(), lineBytes.end()));
    tGesturePool loadedPool;
    tTimeLine loadedLine;
    loadedLine.SetGesturePool(&loadedPool);
    ASSERT_TRUE(loadedPool.Load("moves"));
    ASSERT_TRUE(loadedLine.Load("moves"));
    const auto placed = [](const tTimeLine& line, const tGesturePool& movePool)
    {
        // Start (whole frames) and the move's place in its pool; equal starts load in the other order.
        std::vector<std::pair<long, long>> out;
        for (tTimeLine::tInstance* p = line.GetFirstInstance(); p != nullptr; p = line.GetNext(p))
            out.emplace_back(p->m_StartTime * 60 / 1000, movePool.GetIndex(p->m_pGestureSet));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(placed(loadedLine, loadedPool), placed(timeLine, pool));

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

namespace
{
// The song's movie as the cutter sees it: it stands where it is sought to and runs 1000 / 60 ms a frame while it
// plays, to its end.
class tTakeMovie : public tZQFMV::tStream
{
  public:
    explicit tTakeMovie(long LengthMs) : m_LengthMs(LengthMs) { m_State = tZQFMV::READY; }
    bool Finished() override { return m_Frame * 1000 / 60 >= m_LengthMs; }
    uint32_t GetTime() override { return static_cast<uint32_t>(m_Frame * 1000 / 60); }
    void Seek(long Ms) override
    {
        m_Frame = (Ms * 60 + 999) / 1000;
        m_Seeks.push_back(Ms);
    }
    void Pause(bool b) override { m_State = b ? tZQFMV::PAUSED : tZQFMV::PLAYING; }
    void Tick()
    {
        if (GetState() == tZQFMV::PLAYING)
            ++m_Frame;
    }
    long m_LengthMs;
    long m_Frame = 0;
    std::vector<long> m_Seeks;
};
tTakeMovie* s_pTakeMovie = nullptr;

// A second of a push to the sky and back: the remote drives up once while it rocks forward and back.
std::vector<zqvector> PushTrace()
{
    std::vector<zqvector> out;
    for (int k = 0; k < 60; ++k)
    {
        const float a = 3.1415927f * static_cast<float>(k) / 60.0f;
        out.emplace_back(100.0f, -1000.0f - 1400.0f * std::sin(a), 900.0f * std::sin(2.0f * a), 0.0f);
    }
    return out;
}

// A take as the recorder keeps it, one second a move, written as a development recording ("RAW " without the
// ring length that the save chunk carries).
void WriteTake(const tTempDataRoot& Root, const std::vector<std::vector<zqvector>>& Moves)
{
    tRawData take(21600);
    take.SetStartTimeToNow();
    take.Reset();
    double timeMs = 0.0;
    for (const auto& move : Moves)
        FeedTrace(take, move, timeMs);
    std::string bytes(take.SaveToMemory(nullptr), '\0');
    take.SaveToMemory(reinterpret_cast<unsigned char*>(bytes.data()));
    bytes.erase(16, 4);
    Root.Write("take1.bin", bytes);
}

// The warp distance between two cut examples of hand 0 (both ended: unit scale).
float Distance(const tGesture& a, const tGesture& b)
{
    const tSensorStream* pB = b.GetStream(0, STREAM_ACCEL);
    return a.DynamicTimeWarp(0, STREAM_ACCEL, pB->GetSamples(), static_cast<unsigned long>(pB->GetLength()), 10,
                             nullptr);
}

class DanceMoveCutter : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s_HostAnswers.clear();
        s_Written.clear();
        s_PadFrames.clear();
        tDanceToolHooks tools = HostFileHooks();
        tools.pWait = [] {};
        tools.pShow = [](const char*) {};
        tools.pPadHeld = [](unsigned long* pHeld)
        {
            *pHeld = s_PadFrames.empty() ? 0 : s_PadFrames.front();
            if (!s_PadFrames.empty())
                s_PadFrames.pop_front();
            return true;
        };
        tools.pShowText = [](const char* pText, float, float, float) { s_Shown.emplace_back(pText); };
        ::DanceTools::SetHooks(tools);
        tDanceEd::tHooks hooks;
        hooks.pOpenStream = [](const char*, unsigned long, float) -> tZQFMV::tStream*
        { return s_pTakeMovie = new tTakeMovie(6500); };
        tDanceEd::SetHooks(hooks);
        m_pDance = std::make_unique<tDanceEd>();
        m_pDance->Load("songs/TwinkleStar", false, false, false);
        ASSERT_NE(s_pTakeMovie, nullptr);
    }
    void TearDown() override
    {
        tDanceEd::ReleaseRaw();
        m_pDance.reset();
        delete s_pTakeMovie;
        s_pTakeMovie = nullptr;
        s_Shown.clear();
        tDanceEd::SetHooks(tDanceEd::tHooks());
        ::DanceTools::SetHooks(tDanceToolHooks());
    }
    // Runs the cutter's frames, the pad holding Held(frame) at each, until it gives the menu back; the frames run.
    template <class tHeld> long Cut(tHeld Held)
    {
        m_pDance->SetMode(tDanceEd::CREATEMOVESFROMRAW);
        long frame = 0;
        for (; m_pDance->GetMode() == tDanceEd::CREATEMOVESFROMRAW && frame < 2000; ++frame)
        {
            s_PadFrames = {Held(frame)};
            m_Times.push_back(static_cast<long>(s_pTakeMovie->GetTime()));
            m_States.push_back(s_pTakeMovie->GetState());
            EXPECT_FALSE(m_pDance->Render());
            s_pTakeMovie->Tick();
        }
        return frame;
    }

    static inline std::vector<std::string> s_Shown;
    static inline std::vector<tGestureSet::tRating> s_Ratings;
    tTempDataRoot m_Root;
    std::unique_ptr<tDanceEd> m_pDance;
    std::vector<long> m_Times;
    std::vector<tZQFMV::tState> m_States;
};
} // namespace

// A take of six one-second moves (swing, push, swing, push, swing, and a swing begun a little late) cut at a time
// line that places the two moves in that order: each placement's second goes into the example of its turn, the
// examples of a move look alike and unlike the other move's, and the least typical of the four swings goes.
TEST_F(DanceMoveCutter, ATakeIsCutAtTheTimeLinesPlacements)
{
    const std::vector<zqvector> swing = SwingTrace(), push = PushTrace(), lateSwing = SwingTrace(60, 0.6f);
    WriteTake(m_Root, {swing, push, swing, push, swing, lateSwing});
    tGesturePool& pool = *m_pDance->GetGesturePool(0);
    tTimeLine& line = *m_pDance->GetTimeLine(0);
    tGestureSet* pSwing = pool.CreateGestureSet();
    pSwing->SetName("swing");
    tGestureSet* pPush = pool.CreateGestureSet();
    pPush->SetName("push");
    // An old example of the swing: the cut takes its place.
    zqvector old(1.0f, 2.0f, 3.0f, 0.0f);
    pSwing->CreateGesture()->Record(0, STREAM_ACCEL, old);
    tGestureSet* const order[] = {pSwing, pPush, pSwing, pPush, pSwing, pSwing};
    for (long k = 0; k < 6; ++k)
        line.CreateInstance(1000 * k)->m_pGestureSet = order[k];
    // The movie ends with the time line: its end ends the cut.
    s_pTakeMovie->m_LengthMs = 6000;
    s_HostAnswers = {"TAKE1"};
    Cut([](long) { return 0ul; });
    EXPECT_EQ(s_Written.front(), "Enter Name Of Dataset To Load");
    EXPECT_EQ(s_pTakeMovie->m_Seeks.front(), 0) << "the movie goes to the first placement";
    EXPECT_EQ(m_Times.back(), 6000);
    ASSERT_EQ(pool.GetNumSets(), 2u) << "placements that name a move make none";
    EXPECT_EQ(pPush->GetNumGestures(), 2u);
    ASSERT_EQ(pSwing->GetNumGestures(), 3u) << "four swings reduced to the three most alike";
    for (unsigned long e = 0; e < 3; ++e)
    {
        const tGesture& example = *pSwing->Get(e);
        // Sixty frames a placement; the samples are the take's, smoothed, scaled to their peak.
        // The late swing, the last placement's, also took the frame at the movie's end: it is the one that went.
        EXPECT_EQ(example.GetLength(), 60) << e;
        const tSensorStream* pStream = example.GetStream(0, STREAM_ACCEL);
        EXPECT_NEAR(pStream->GetSample(static_cast<unsigned long>(pStream->GetPeakIndex())).Length(), 1.0f, 1e-4f);
        EXPECT_EQ(example.GetStream(1, STREAM_ACCEL)->GetLength(), example.GetLength()) << "both hands";
        // A swing is less than half as far from the other swings as from a push (the first swing starts from the
        // filter set on the take's first sample, the others from a push's, so it stands a little apart).
        const float push = Distance(example, *pPush->Get(0));
        EXPECT_LT(2.0f * Distance(example, *pSwing->Get((e + 1) % 3)), push) << e;
        EXPECT_LT(2.0f * Distance(example, *pSwing->Get((e + 2) % 3)), push) << e;
    }
    EXPECT_LT(2.0f * Distance(*pPush->Get(0), *pPush->Get(1)), Distance(*pPush->Get(1), *pSwing->Get(1)));
    EXPECT_TRUE(std::find(s_Shown.begin(), s_Shown.end(), "2500 ms") != s_Shown.end()) << "the time is shown";
}

// The cut moves, written as the tools menu's "Save" writes them and read back by its "Load", judge the take's own
// performance: every placement rates perfect, and a remote held still misses them all.
TEST_F(DanceMoveCutter, CutMovesSavedAndLoadedBackJudgeTheTakePerfect)
{
    const std::vector<std::vector<zqvector>> moves = {SwingTrace(), PushTrace(), SwingTrace(), PushTrace()};
    WriteTake(m_Root, moves);
    tGesturePool& pool = *m_pDance->GetGesturePool(0);
    tTimeLine& line = *m_pDance->GetTimeLine(0);
    for (long k = 0; k < 4; ++k)
    {
        tGestureSet* pSet = k < 2 ? pool.CreateGestureSet() : pool.Get(static_cast<unsigned long>(k - 2));
        if (k < 2)
        {
            pSet->SetName(k == 0 ? "swing" : "push");
            pSet->m_ID = static_cast<uint32_t>(7 + k);
        }
        line.CreateInstance(1000 * k)->m_pGestureSet = pSet;
    }
    s_pTakeMovie->m_LengthMs = 4000;
    s_HostAnswers = {"take1"};
    Cut([](long) { return 0ul; });
    const std::vector<unsigned char> poolBytes = pool.SaveToBytes(), lineBytes = line.SaveToBytes();
    m_Root.Write("songs/TwinkleStar.gsb", std::string(poolBytes.begin(), poolBytes.end()));
    m_Root.Write("songs/TwinkleStar.tlb", std::string(lineBytes.begin(), lineBytes.end()));
    line.Reset();
    pool.Release();
    EXPECT_EQ(m_pDance->MainMenu(5), tDanceEd::MAINMENU); // "Load"
    ASSERT_EQ(pool.GetNumSets(), 2u);
    ASSERT_EQ(line.GetNumInstances(), 4);

    tDanceEd::tHooks hooks;
    hooks.pOpenStream = [](const char*, unsigned long, float) -> tZQFMV::tStream* { return nullptr; };
    hooks.pIsSlotActive = [](long slot) { return slot == 0; };
    hooks.pScore = [](long, tGestureSet::tRating rating, long, tTimeLine::tInstance*, long)
    { s_Ratings.push_back(rating); };
    tDanceEd::SetHooks(hooks);
    tDanceEd::InitRaw();
    for (bool still : {false, true})
    {
        SCOPED_TRACE(still ? "a remote held still" : "the take's own moves");
        s_Ratings.clear();
        tRawData& raw = *tDanceEd::s_pRaw[0];
        raw.SetStartTimeToNow();
        raw.Reset();
        double timeMs = 0.0;
        for (long frame = 0; frame < 300; ++frame)
        {
            const size_t move = static_cast<size_t>(frame / 60);
            const zqvector rest(0.0f, -1000.0f, 0.0f, 0.0f);
            const zqvector v = !still && move < moves.size() ? moves[move][static_cast<size_t>(frame % 60)] : rest;
            const long now = static_cast<long>(timeMs);
            FeedTrace(raw, {v}, timeMs);
            for (tTimeLine::tInstance* p = line.GetFirstInstance(); p != nullptr && frame == 0; p = line.GetNext(p))
                p->m_Slots[0] = tTimeLine::tInstance::tSlot();
            m_pDance->Judge(now);
        }
        const auto expected = still ? tGestureSet::RATING_MISS : tGestureSet::RATING_PERFECT;
        EXPECT_EQ(s_Ratings, std::vector<tGestureSet::tRating>(4, expected));
    }
}

// Holding DOWN stops the movie at the end of the move being cut until it is let go; the movie then goes on from
// that end, and the next placement's example gets its full second. A released BUTTON4 ends the cut where it is.
TEST_F(DanceMoveCutter, DownStopsAtTheEndOfAMoveAndButton4EndsTheCut)
{
    WriteTake(m_Root, {SwingTrace(), PushTrace(), SwingTrace(60, 1.5f)});
    tGesturePool& pool = *m_pDance->GetGesturePool(0);
    tTimeLine& line = *m_pDance->GetTimeLine(0);
    tGestureSet* pSwing = pool.CreateGestureSet();
    pSwing->SetName("swing");
    tGestureSet* pPush = pool.CreateGestureSet();
    pPush->SetName("push");
    tGestureSet* pReach = pool.CreateGestureSet();
    pReach->SetName("reach");
    line.CreateInstance(0)->m_pGestureSet = pSwing;
    line.CreateInstance(1000)->m_pGestureSet = pPush;
    line.CreateInstance(2000)->m_pGestureSet = pReach;
    s_HostAnswers = {"take1"};
    constexpr unsigned long DOWN = 0x8, BUTTON4 = 0x80;
    // DOWN from 0.9 s for a second of frames; BUTTON4 pressed and let go at 2.5 s of movie.
    const long frames = Cut(
        [&](long frame) -> unsigned long
        {
            if (frame >= 54 && frame < 114)
                return DOWN;
            return s_pTakeMovie->GetTime() >= 2500 && s_pTakeMovie->GetTime() < 2517 ? BUTTON4 : 0ul;
        });
    // The stop: paused at the swing's end while DOWN was held.
    long pausedFrames = 0;
    for (size_t k = 0; k < m_States.size(); ++k)
        if (m_States[k] == tZQFMV::PAUSED)
        {
            ++pausedFrames;
            EXPECT_GE(m_Times[k], 1000);
            EXPECT_LT(m_Times[k], 1020);
        }
    EXPECT_GT(pausedFrames, 40);
    EXPECT_EQ(s_pTakeMovie->m_Seeks, (std::vector<long>{0, 1000})) << "on from the end of the move";
    EXPECT_LT(m_Times.back(), 2600) << "BUTTON4 ended the cut";
    EXPECT_GT(frames, 150);
    ASSERT_EQ(pPush->GetNumGestures(), 1u);
    EXPECT_NEAR(static_cast<double>(pPush->Get(0)->GetLength()), 60.0, 1.0);
    ASSERT_EQ(pSwing->GetNumGestures(), 1u);
    EXPECT_EQ(pSwing->Get(0)->GetLength(), 61) << "its second and the frame it stopped at";
    ASSERT_EQ(pReach->GetNumGestures(), 1u);
    // From 2 s to BUTTON4's release at 2.53 s.
    EXPECT_EQ(pReach->Get(0)->GetLength(), 33);
}

// An empty time line gets a placement at 0 naming a new move, cut for its default second; a take that cannot be
// read ends the tool at once and leaves the time line alone.
TEST_F(DanceMoveCutter, AnEmptyTimeLineGetsOneMoveAndAMissingTakeNone)
{
    tGesturePool& pool = *m_pDance->GetGesturePool(0);
    tTimeLine& line = *m_pDance->GetTimeLine(0);
    s_HostAnswers = {"missing"};
    EXPECT_EQ(Cut([](long) { return 0ul; }), 1);
    EXPECT_EQ(line.GetNumInstances(), 0);
    EXPECT_EQ(pool.GetNumSets(), 0u);

    WriteTake(m_Root, {SwingTrace(), SwingTrace()});
    s_HostAnswers = {"take1"};
    m_Times.clear();
    // The time line's end stops the movie; BUTTON4 let go a while later ends the cut.
    Cut([&](long frame) { return frame == 80 ? 0x80ul : 0ul; });
    ASSERT_EQ(line.GetNumInstances(), 1);
    EXPECT_EQ(line.GetFirstInstance()->m_StartTime, 0);
    ASSERT_EQ(pool.GetNumSets(), 1u);
    EXPECT_EQ(line.GetFirstInstance()->m_pGestureSet, pool.Get(0));
    ASSERT_EQ(pool.Get(0)->GetNumGestures(), 1u);
    EXPECT_EQ(pool.Get(0)->Get(0)->GetLength(), 61) << "its second, and the frame at its end";
    EXPECT_EQ(m_Times.back(), 1000);
    EXPECT_EQ(m_Times.size(), 82u);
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
