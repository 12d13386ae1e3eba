// Time lines: loading placements of each version, their order and the questions asked of them, and the judging
// window around each placement's end with the rating and score fixed once it has passed.
#include "Code/Dance/TimeLine.h"

#include "Code/Dance/RawData.h"
#include "ZQAsset/ZQAssetFile.h"
#include "tests/Code/Dance/DanceFileBuilder.h"
#include "tests/Code/Dance/DanceTraces.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

namespace
{
// Runs the bytes through a real file, as Load reads from an open asset file. False means either
// that the file did not open or that Load refused it. The temporary root must live until the file
// is closed, hence its place at the top.
bool LoadTimeLine(tTimeLine& timeLine, const std::string& bytes, long offset = 0)
{
    tTempDataRoot root;
    root.Write("line.tlb", bytes);
    tZQAssetFile file;
    if (!file.Open("line.tlb"))
        return false;
    // Load's reports quote this name, which is how the damage test can look for 'line.tlb'.
    file.SetPathName("line.tlb");
    const bool bLoaded = timeLine.Load(file, offset);
    file.Close();
    return bLoaded;
}

// Lives at file level because the hooks are lambdas without captures and cannot reach the fixture.
// A test changes it between calls to Match to switch the second remote or the buttons.
struct tHookState
{
    bool secondController = false;
    unsigned long buttons = 0;
} s_State;

// Sets up one placement of the swing move from 1000 to 2000 ms. A test either performs the move
// into the recorder or presses buttons through s_State, then calls Match with rising times and
// reads the result from the player's slot in the placement. The last argument of Match picks that
// slot, so one test can judge several players independently.
class TimeLineJudge : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The state is static and would otherwise carry the last test's buttons into this one.
        s_State = {};
        tDanceJudgeHooks hooks;
        hooks.pHasSecondController = [](long) { return s_State.secondController; };
        hooks.pTestProfileButtons = [](long) { return s_State.buttons; };
        tTimeLine::SetJudgeHooks(hooks);
        tGestureSet* pSet = m_Pool.CreateGestureSet();
        pSet->SetName("swing");
        pSet->m_Score = 100;
        AddExample(*pSet, SwingTrace());
        m_pSet = pSet;
        m_TimeLine.SetGesturePool(&m_Pool);
        tTimeLine::tInstance* pInstance = m_TimeLine.CreateInstance(1000);
        pInstance->m_pGestureSet = pSet;
        pInstance->m_Duration = 1000;
        m_pInstance = pInstance;
    }
    // The hooks belong to the class, not to one time line, so leaving them set would change the
    // judging in later tests.
    void TearDown() override { tTimeLine::SetJudgeHooks(tDanceJudgeHooks()); }

    // The recorder holds 1 s of rest, then the move over the placement (1000 .. 2000 ms), then rest.
    void Perform()
    {
        // Both feeds share this clock, so the swing follows straight on from the rest and fills
        // the placement's second.
        double t = 0.0;
        m_Raw.SetStartTimeToNow();
        FeedTrace(m_Raw, std::vector<zqvector>(60, zqvector(0, 0, 1000, 0)), t);
        FeedTrace(m_Raw, SwingTrace(), t);
    }

    // Declared before the time line so that it is destroyed after it: the time line and its
    // placement both point into the pool.
    tGesturePool m_Pool;
    tGestureSet* m_pSet = nullptr;
    tTimeLine m_TimeLine;
    tTimeLine::tInstance* m_pInstance = nullptr;
    tRawData m_Raw{600};
};
} // namespace

TEST(TimeLine, PlacementsLoadByVersion)
{
    tGesturePool pool;
    pool.CreateGestureSet()->SetName("a");
    // Files name a move by this ID, and the loader looks it up in the pool.
    pool.Get(0)->m_ID = 5;
    tTimeLine timeLine;
    timeLine.SetGesturePool(&pool);

    // Version 1 with an offset of 500 ms: 120 frames start at 2502 ms, 60 frames last 1001 ms.
    ASSERT_TRUE(
        LoadTimeLine(timeLine,
                     tDanceBytes()
                         .PlainChunk("TLB ", 1, tDanceBytes().Word(1).Word(5).Word(120).Word(60).String("x").Bytes())
                         .Bytes(),
                     500));
    ASSERT_EQ(timeLine.GetNumInstances(), 1);
    // Frames run at 59.94 a second: 120 frames are 2002 ms, plus the offset of 500.
    EXPECT_EQ(timeLine.GetFirstInstance()->m_StartTime, 2502);
    EXPECT_EQ(timeLine.GetFirstInstance()->m_Duration, 1001);
    EXPECT_EQ(timeLine.GetFirstInstance()->m_pGestureSet, pool.Get(0));

    // Version 0 places moves back to back from 0 and ignores the offset; an unknown ID leaves no move.
    ASSERT_TRUE(LoadTimeLine(
        timeLine,
        tDanceBytes()
            .PlainChunk("TLB ", 0,
                        tDanceBytes().Word(2).Word(5).Word(60).String("").Word(9).Word(30).String("").Bytes())
            .Bytes(),
        500));
    // Two, not three: a load replaces the placements of the one before.
    ASSERT_EQ(timeLine.GetNumInstances(), 2);
    EXPECT_EQ(timeLine.GetFirstInstance()->m_StartTime, 0);
    // The second placement starts where the first one's 60 frames end. Its own 30 frames are 500.5
    // ms, rounded up to 501.
    EXPECT_EQ(timeLine.GetLastInstance()->m_StartTime, 1001);
    EXPECT_EQ(timeLine.GetLastInstance()->m_Duration, 501);
    EXPECT_EQ(timeLine.GetLastInstance()->m_pGestureSet, nullptr);

    // Version 2 carries the swap byte; a newer version is reported and read alike.
    tAssertCapture asserts;
    ASSERT_TRUE(LoadTimeLine(timeLine, tDanceBytes().PlainChunk("TLB ", 3, TlbPayload({{5, 0, 60, true}})).Bytes()));
    EXPECT_TRUE(asserts.Saw("TLB chunk too new"));
    EXPECT_TRUE(timeLine.GetFirstInstance()->m_SwapHands);
}

TEST(TimeLine, DamagedTimeLinesLeaveNothingPlaced)
{
    const struct
    {
        const char* what;
        std::string bytes;
        // A piece of the message the loader must give, so that a case cannot pass by failing for
        // some other reason.
        const char* why;
    } cases[] = {
        {"a count of 2 billion",
         tDanceBytes()
             .PlainChunk("TLB ", 2, tDanceBytes().Word(0x7FFFFFFF).Word(5).Word(0).Word(60).String("").Byte(0).Bytes())
             .Bytes(),
         "count"},
        {"a placement cut short",
         tDanceBytes()
             .PlainChunk(
                 "TLB ", 2,
                 tDanceBytes().Word(2).Word(5).Word(0).Word(60).String(std::string(40, 'n')).Byte(0).Word(5).Bytes())
             .Bytes(),
         "cut short"},
        {"a start beyond the 32-bit ms range",
         tDanceBytes().PlainChunk("TLB ", 2, TlbPayload({{5, 0x7FFFFFFF, 60}})).Bytes(), "out of range"},
        {"no time line chunk", tDanceBytes().PlainChunk("GSB ", 2, "").Bytes(), "no time line chunk"},
    };
    for (const auto& c : cases)
    {
        tAssertCapture asserts;
        tTimeLine timeLine;
        // Gives the time line something to lose: a refused load must clear this older placement
        // too.
        timeLine.CreateInstance(5);
        EXPECT_FALSE(LoadTimeLine(timeLine, c.bytes)) << c.what;
        EXPECT_EQ(timeLine.GetNumInstances(), 0) << c.what;
        EXPECT_EQ(timeLine.GetFirstInstance(), nullptr) << c.what;
        EXPECT_TRUE(asserts.Saw("'line.tlb'")) << c.what;
        EXPECT_TRUE(asserts.Saw(c.why)) << c.what;
    }
}

TEST(TimeLine, WhatItWritesLoadsBack)
{
    tGesturePool pool;
    tGestureSet* pSet = pool.CreateGestureSet();
    pSet->SetName("a");
    pSet->m_ID = 3;
    tTimeLine timeLine;
    timeLine.SetGesturePool(&pool);
    // The times are whole numbers of frames (1001 ms is 60, 2002 is 120, 3003 is 180), so the trip
    // through frames and back changes none of them.
    tTimeLine::tInstance* pFirst = timeLine.CreateInstance(1001);
    pFirst->m_pGestureSet = pSet;
    pFirst->m_SwapHands = true;
    timeLine.CreateInstance(3003)->m_Duration = 2002;
    const std::vector<unsigned char> bytes = timeLine.SaveToBytes();
    tTimeLine loaded;
    loaded.SetGesturePool(&pool);
    ASSERT_TRUE(LoadTimeLine(loaded, std::string(bytes.begin(), bytes.end())));
    ASSERT_EQ(loaded.GetNumInstances(), 2);
    EXPECT_EQ(loaded.GetFirstInstance()->m_StartTime, 1001);
    // No duration was set above, so the placement had the default of 1000 ms. That is saved as 60
    // frames and comes back as 1001.
    EXPECT_EQ(loaded.GetFirstInstance()->m_Duration, 1001);
    EXPECT_EQ(loaded.GetFirstInstance()->m_pGestureSet, pSet);
    EXPECT_TRUE(loaded.GetFirstInstance()->m_SwapHands);
    EXPECT_EQ(loaded.GetLastInstance()->m_StartTime, 3003);
    EXPECT_EQ(loaded.GetLastInstance()->m_Duration, 2002);
    EXPECT_EQ(loaded.GetLastInstance()->m_pGestureSet, nullptr);
}

TEST(TimeLine, OrderAndTheQuestionsAskedOfIt)
{
    tTimeLine timeLine;
    EXPECT_EQ(timeLine.GetInstance(0), nullptr);
    EXPECT_TRUE(timeLine.IsEmpty(0));
    tTimeLine::tInstance* pLate = timeLine.CreateInstance(2000);
    tTimeLine::tInstance* pFirst = timeLine.CreateInstance(0);
    tTimeLine::tInstance* pSame = timeLine.CreateInstance(2000); // the same start goes before the earlier one
    // The newest placement becomes the edit instance, wherever it was sorted in.
    EXPECT_EQ(timeLine.GetEditInstance(), pSame);
    EXPECT_EQ(timeLine.GetFirstInstance(), pFirst);
    EXPECT_EQ(timeLine.GetNext(pFirst), pSame);
    EXPECT_EQ(timeLine.GetNext(pSame), pLate);
    EXPECT_EQ(timeLine.GetPrev(pSame), pFirst);

    tGestureSet a, b;
    pFirst->m_pGestureSet = &a;
    pSame->m_pGestureSet = &a;
    pLate->m_pGestureSet = &a;
    EXPECT_EQ(timeLine.GetInstance(999), pFirst);
    EXPECT_EQ(timeLine.GetInstance(1000), pSame);
    // After every placement has ended, the last one is still returned rather than null.
    EXPECT_EQ(timeLine.GetInstance(5000), pLate);
    // Placements end at 1000, 3000 and 3000.
    EXPECT_FALSE(timeLine.IsEndOfMove(999));
    // The end of a move is seen for 20 ms, from 1000 up to but not including 1020, so a caller
    // that asks less often than that can step over it.
    EXPECT_TRUE(timeLine.IsEndOfMove(1019));
    // These questions also move the edit instance, so the order of the checks here matters.
    // IsEndOfMove leaves it on the move that ended, while IsEmpty clears it inside a placement and
    // sets it to the one just passed in a gap.
    EXPECT_EQ(timeLine.GetEditInstance(), pFirst);
    EXPECT_FALSE(timeLine.IsEndOfMove(1020));
    EXPECT_FALSE(timeLine.IsEmpty(2999));
    EXPECT_EQ(timeLine.GetEditInstance(), nullptr);
    EXPECT_TRUE(timeLine.IsEmpty(3000));
    EXPECT_EQ(timeLine.GetEditInstance(), pLate);
    // The last placement is never counted.
    EXPECT_EQ(timeLine.GetNumOccurances(999, &a), 0);
    EXPECT_EQ(timeLine.GetNumOccurances(1000, &a), 1);
    // All three placements hold this move and have ended, but the count is 2.
    EXPECT_EQ(timeLine.GetNumOccurances(9000, &a), 2);
    EXPECT_EQ(timeLine.GetNumOccurances(9000, &b), 0);
    timeLine.Reset();
    EXPECT_EQ(timeLine.GetNumInstances(), 0);
    // Reset must drop the edit instance as well, or it would point at a deleted placement.
    EXPECT_EQ(timeLine.GetEditInstance(), nullptr);
}

TEST_F(TimeLineJudge, TheWindowAroundAPlacementsEnd)
{
    Perform();
    // A placement from 1000 lasting 1000 ms: judged from 1800 to 2199, rated from 2200.
    const struct
    {
        long time;
        bool judged;
        bool rated;
    } cases[] = {
        {1799, false, false}, {1800, true, false}, {2000, true, false}, {2199, true, false}, {2200, false, true}};
    tTimeLine::tInstance::tSlot& slot = m_pInstance->m_Slots[1];
    for (const auto& c : cases)
    {
        // A non-null address that is never followed: only if Match itself writes null does the
        // check below pass on the unrated rows.
        tTimeLine::tInstance* pRated = reinterpret_cast<tTimeLine::tInstance*>(&slot);
        const long matchTimeBefore = slot.m_MatchTime;
        const float error = m_TimeLine.Match(c.time, &m_Raw, &pRated, 1);
        EXPECT_EQ(pRated, c.rated ? m_pInstance : nullptr) << c.time;
        if (c.judged)
        {
            // The time moves on only when this call found a better match; otherwise the earlier
            // best stays.
            EXPECT_TRUE(slot.m_MatchTime == c.time || slot.m_MatchTime == matchTimeBefore) << c.time;
        }
        if (!c.judged && !c.rated)
        {
            EXPECT_FLOAT_EQ(error, 1.0f) << c.time;
            EXPECT_FLOAT_EQ(slot.m_MatchError, 1.0f) << c.time;
            EXPECT_EQ(slot.m_MatchTime, 0) << c.time;
        }
        if (c.rated)
        {
            // Once the window has passed, Match returns the best error kept in the slot, not a new
            // measurement.
            EXPECT_FLOAT_EQ(error, slot.m_MatchError) << c.time;
            EXPECT_EQ(slot.m_Rating, tGestureSet::RATING_PERFECT) << c.time;
            EXPECT_EQ(slot.m_PreBonusScore, 400) << c.time;
        }
        else
        {
            EXPECT_EQ(slot.m_Rating, tGestureSet::RATING_NONE) << c.time;
        }
    }
    // The best match was taken inside the window, and the other slots were never touched.
    EXPECT_GE(slot.m_MatchTime, 1800);
    EXPECT_LT(slot.m_MatchTime, 2200);
    EXPECT_LT(slot.m_MatchError, 0.13f);
    EXPECT_FLOAT_EQ(m_pInstance->m_Slots[0].m_MatchError, 1.0f);
    // Going back before the window opens judging again.
    tTimeLine::tInstance* pRated = nullptr;
    // Seeking back resets the slot to an error of 1, so a replayed section is judged afresh and
    // not on its old result.
    m_TimeLine.Match(1000, &m_Raw, &pRated, 1);
    EXPECT_FLOAT_EQ(slot.m_MatchError, 1.0f);
}

TEST_F(TimeLineJudge, TheTestProfilesButtonsStandInForThePerformance)
{
    // The recorder stays still: only the buttons decide.
    const struct
    {
        unsigned long buttons;
        tGestureSet::tRating rating;
        long score;
    } cases[] = {{0x00, tGestureSet::RATING_MISS, 0},      {0x01, tGestureSet::RATING_MISS, 0},
                 {0x20, tGestureSet::RATING_OK, 183},      {0x02, tGestureSet::RATING_GOOD, 400},
                 {0x08, tGestureSet::RATING_PERFECT, 400}, {0x80, tGestureSet::RATING_PERFECT, 400}};
    for (const auto& c : cases)
    {
        s_State.buttons = c.buttons;
        tTimeLine::tInstance* pRated = nullptr;
        // The time is past the window, so every call rates the same slot again from the buttons
        // held at that moment.
        m_TimeLine.Match(2300, &m_Raw, &pRated, 0);
        ASSERT_EQ(pRated, m_pInstance);
        EXPECT_EQ(m_pInstance->m_Slots[0].m_Rating, c.rating) << c.buttons;
        EXPECT_EQ(m_pInstance->m_Slots[0].m_PreBonusScore, c.score) << c.buttons;
    }
}

TEST_F(TimeLineJudge, APlayerWithTwoRemotesIsJudgedOnBothHands)
{
    Perform();
    tTimeLine::tInstance* pRated = nullptr;
    // The matcher's smoothing filter runs on from call to call for the whole program: a first pass over this
    // performance (on another player's slot) leaves it as judging the performance does, whatever ran before.
    for (long t = 1800; t < 2200; t += 17)
        m_TimeLine.Match(t, &m_Raw, &pRated, 1);
    s_State.secondController = true;
    // Steps of 17 ms give 24 calls, the last at 2191, so the slot holds its best match but is not
    // yet rated.
    for (long t = 1800; t < 2200; t += 17)
        m_TimeLine.Match(t, &m_Raw, &pRated, 2);
    const float bothHands = m_pInstance->m_Slots[2].m_MatchError;
    m_TimeLine.Match(2200, &m_Raw, &pRated, 2);
    EXPECT_EQ(m_pInstance->m_Slots[2].m_Rating, tGestureSet::RATING_PERFECT);
    EXPECT_EQ(m_pInstance->m_Slots[2].m_PreBonusScore, 760); // 400 x 1.9
    // Both hands performed the move alike: the sum of the two errors over 2.2 is below either one alone.
    s_State.secondController = false;
    // A fresh slot is needed: slot 2 would keep its lower error from both hands, and this pass
    // must show the error of one hand alone.
    for (long t = 1800; t < 2200; t += 17)
        m_TimeLine.Match(t, &m_Raw, &pRated, 3);
    // With equal errors e the judged value is 2e / 2.2, so 0.11 on each hand would count as 0.10.
    EXPECT_NEAR(bothHands, 2.0f * m_pInstance->m_Slots[3].m_MatchError / 2.2f, 1e-4f);
}
