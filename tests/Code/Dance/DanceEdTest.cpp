// The dance controller: dance file headers of each version, the moves of the lead and backing parts, a song that
// cannot be danced, and the judging of every active player's recorder with each result handed to the HUD once.
#include "Code/Dance/DanceEd.h"

#include "Code/Dance/RawData.h"
#include "ZQAsset/ZQAssetFile.h"
#include "tests/Code/Dance/DanceFileBuilder.h"
#include "tests/Code/Dance/DanceTraces.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drives tDanceEd through its hooks and through song files written to a temp root. The fixture's
// hooks answer from s_Game and append what the controller hands over to lists there, so a test
// sets the game's state, calls Load or Judge and then reads the lists. Header builds bare headers
// for the loader tests, while SngFile gives whole songs. The scoring test also feeds the recorders
// in s_pRaw, which exist between the fixture's InitRaw and ReleaseRaw.
const std::vector<tTestSample> kWave = {{0, 1000, 0}, {400, 800, 0}, {800, 400, 0}};

// One call of the score hook with its arguments in order, kept so that a test can check how many
// calls came and in which order.
struct tScored
{
    long slot;
    tGestureSet::tRating rating;
    long score;
    tTimeLine::tInstance* pInstance;
    long time;
};

// At file scope because the hook lambdas capture nothing. By default only slot 0 dances, and the
// rehearse range ends far beyond the times the tests judge.
struct tGame
{
    bool verses = true;
    bool backing = false;
    long rehearseStart = 0;
    long rehearseEnd = 1000000;
    bool active[4] = {true, false, false, false};
    std::vector<tScored> scored;
    std::vector<std::pair<long, tTimeLine::tInstance*>> firstMoves;
} s_Game;

class DanceEd : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The state outlives a test, so each one starts from the defaults.
        s_Game = tGame();
        tDanceEd::tHooks hooks;
        hooks.pSongHasVerses = [] { return s_Game.verses; };
        hooks.pSongHasBacking = [] { return s_Game.backing; };
        hooks.pRehearseStart = [] { return s_Game.rehearseStart; };
        hooks.pRehearseEnd = [] { return s_Game.rehearseEnd; };
        hooks.pIsSlotActive = [](long slot) { return s_Game.active[slot]; };
        // Odd slots, 1 and 3, take the backing part.
        hooks.pIsBacking = [](long slot) { return (slot & 1) != 0; };
        // Emptying the list here keeps moves handed over before a reset from being counted with
        // those that follow it.
        hooks.pResetFirstMove = [] { s_Game.firstMoves.clear(); };
        hooks.pFirstMove = [](long slot, tTimeLine::tInstance* p) { s_Game.firstMoves.emplace_back(slot, p); };
        hooks.pScore = [](long slot, tGestureSet::tRating rating, long score, tTimeLine::tInstance* p, long time) {
            s_Game.scored.push_back({slot, rating, score, p, time});
        };
        tDanceEd::SetHooks(hooks);
        tDanceEd::InitRaw();
    }
    void TearDown() override
    {
        // Default hooks replace the fixture's, so nothing run later reaches s_Game through them.
        tDanceEd::SetHooks(tDanceEd::tHooks());
        tDanceEd::ReleaseRaw();
    }
    tTempDataRoot m_Root;
};

// Writes only the fields a version stores, each threshold adding to those below it. Version 4 is
// the tag, the version and three strings, 4 + 4 + 4 + 4 + 6 = 22 bytes; version 10 comes to 43. An
// offset or cardio value given for a version too old to hold it is left out.
std::string Header(int32_t version, int32_t offset = 0, int32_t cardio = 1000, bool skipWord = false)
{
    tDanceBytes b;
    if (skipWord)
        b.Id("SKIP");
    b.Id("Sng ").Word(static_cast<uint32_t>(version));
    if (version >= 7)
        b.Word(0x77);
    b.String("one").String("two").String("three");
    if (version >= 5)
        b.String("four");
    if (version >= 8)
        b.Word(static_cast<uint32_t>(offset)).Word(0x88);
    if (version >= 10)
        b.Word(static_cast<uint32_t>(cardio));
    return b.Bytes();
}
} // namespace

TEST_F(DanceEd, HeadersOfEachVersionLeaveTheFileAtTheChunks)
{
    const struct
    {
        const char* what;
        std::string bytes;
        long version, offset, cardio;
    } cases[] = {
        {"version 4", Header(4), 4, 0, 1000},
        {"version 5 has a fourth string", Header(5), 5, 0, 1000},
        {"version 7 has a word", Header(7), 7, 0, 1000},
        {"version 8 has the offset", Header(8, 750), 8, 750, 1000},
        {"version 10 has the cardio points", Header(10, -40, 321), 10, -40, 321},
        {"a leading SKIP word", Header(10, 5, 6, true), 10, 5, 6},
    };
    for (const auto& c : cases)
    {
        // The chunk ID behind the header gives the loader something to overrun: for version 4 the
        // file must stand at 22, before "GSB ". The path is loaded without its extension.
        m_Root.Write("songs/a.sng", c.bytes + "GSB ");
        // Starting from -1 shows that the loader itself fills in offset 0 and 1000 cardio points
        // for the versions that do not store them.
        long version = -1, offset = -1, cardio = -1;
        tZQAssetFile* pFile = tDanceEd::LoadHeader("songs/a", version, offset, cardio);
        ASSERT_NE(pFile, nullptr) << c.what;
        EXPECT_EQ(version, c.version) << c.what;
        EXPECT_EQ(offset, c.offset) << c.what;
        EXPECT_EQ(cardio, c.cardio) << c.what;
        EXPECT_EQ(pFile->GetCurrentPtr(), static_cast<long>(c.bytes.size())) << c.what;
        // The caller owns the file that LoadHeader returns and has to close and delete it.
        pFile->Close();
        delete pFile;
    }
}

TEST_F(DanceEd, BadHeadersAreRefusedAndANewerOneIsReported)
{
    long version = 0, offset = 0, cardio = 0;
    EXPECT_EQ(tDanceEd::LoadHeader("songs/none", version, offset, cardio), nullptr);
    // The 16 bytes kept of the cut header are the tag, the version, the word and "one" with its
    // terminator, so the second string is missing.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"another tag", tDanceBytes().Id("Sgv ").Word(10).Bytes(), "Invalid Sng file format"},
        {"cut inside the strings", Header(10).substr(0, 16), "ends inside its header"},
        {"cut before the version", std::string("Sng "), "ends inside its header"},
    };
    for (const auto& c : cases)
    {
        tAssertCapture asserts;
        m_Root.Write("songs/bad.sng", c.bytes);
        EXPECT_EQ(tDanceEd::LoadHeader("songs/bad", version, offset, cardio), nullptr) << c.what;
        EXPECT_TRUE(asserts.Saw(c.message)) << c.what;
        EXPECT_TRUE(asserts.Saw("songs/bad.sng")) << c.what;
    }
    // A version above 10 is reported but still loaded, so here the file comes back and must be
    // released.
    tAssertCapture asserts;
    m_Root.Write("songs/new.sng", Header(11));
    tZQAssetFile* pFile = tDanceEd::LoadHeader("songs/new", version, offset, cardio);
    ASSERT_NE(pFile, nullptr);
    EXPECT_TRUE(asserts.Saw("Game needs to be updated to load this song."));
    pFile->Close();
    delete pFile;
}

TEST_F(DanceEd, TheMovesOfTheLeadAndBackingParts)
{
    // The first sample of kWave is the longest, so the stored samples are divided by 1000: (400,
    // 800, 0) is written as (0.4, 0.8, 0).
    const tTestMove lead{"lead", 1, 30, 13, 100, -1, {kWave}};
    const tTestMove back{"back", 1, 30, 13, 100, -1, {kWave}};
    m_Root.Write("songs/a.sng", SngFile({lead}, {{1, 60, 60}}, 500));
    m_Root.Write("songs/aBacking.sng", SngFile({back}, {{1, 120, 60}}));
    m_Root.Write("songs/b.sng", SngFile({lead}, {{1, 0, 60}}));
    tDanceEd dance;

    // With backing, slot 1 (backing) reads "%sBacking"; the header's offset moves the lead's starts.
    s_Game.backing = true;
    dance.Load("songs/a", true, false, false);
    EXPECT_FALSE(dance.IsLoadFailed());
    // The third argument picks the mode: false leaves the controller in the main menu, true puts
    // it into play.
    EXPECT_EQ(dance.GetMode(), tDanceEd::MAINMENU);
    ASSERT_EQ(dance.GetTimeLine(0)->GetNumInstances(), 1);
    // 60 stored frames load as 1001 ms, and the header's 500 ms are added to that.
    EXPECT_EQ(dance.GetTimeLine(0)->GetFirstInstance()->m_StartTime, 1001 + 500);
    EXPECT_STREQ(dance.GetTimeLine(0)->GetFirstInstance()->m_pGestureSet->GetName(), "lead");
    EXPECT_STREQ(dance.GetTimeLine(1)->GetFirstInstance()->m_pGestureSet->GetName(), "back");
    // 120 frames are 2002 ms; the backing file's own offset is 0 and the lead's 500 ms are not
    // added.
    EXPECT_EQ(dance.GetTimeLine(1)->GetFirstInstance()->m_StartTime, 2002);

    // A missing backing file: the backing part dances the lead's moves.
    s_Game.backing = true;
    dance.Load("songs/b", true, true, false);
    EXPECT_EQ(dance.GetMode(), tDanceEd::PLAYMODE);
    // The moves are the same but the time line is a separate object, unlike the case without
    // backing below.
    EXPECT_NE(dance.GetTimeLine(1), dance.GetTimeLine(0));
    ASSERT_EQ(dance.GetTimeLine(1)->GetNumInstances(), 1);
    EXPECT_STREQ(dance.GetTimeLine(1)->GetFirstInstance()->m_pGestureSet->GetName(), "lead");

    // Without backing both slots share the lead's time line; the backing objects are emptied.
    s_Game.backing = false;
    dance.Load("songs/a", true, true, false);
    EXPECT_EQ(dance.GetTimeLine(1), dance.GetTimeLine(0));
    EXPECT_EQ(dance.GetGesturePool(1), dance.GetGesturePool(0));
    EXPECT_EQ(dance.GetGesturePool(2)->GetNumSets(), 0u);

    // The first move of each active slot goes to the HUD from the rehearse start.
    ASSERT_EQ(s_Game.firstMoves.size(), 1u);
    EXPECT_EQ(s_Game.firstMoves[0].first, 0);
    EXPECT_EQ(s_Game.firstMoves[0].second, dance.GetTimeLine(0)->GetFirstInstance());
    EXPECT_FALSE(dance.LoadSng("songs/none", 0));
}

TEST_F(DanceEd, ASongWithoutVersesFailsToLoadAndTheLongestPathIsCut)
{
    tAssertCapture asserts;
    s_Game.verses = false;
    tDanceEd dance;
    dance.Load("songs/versesless", true, true, false);
    EXPECT_TRUE(dance.IsLoadFailed());
    EXPECT_TRUE(asserts.Saw("Failed to start songs/versesless, no verses"));
    EXPECT_EQ(dance.GetTimeLine(0)->GetNumInstances(), 0);

    s_Game.verses = true;
    const std::string longPath(400, 'p');
    // No such file exists, yet the load does not count as failed. The path keeps PATH_LENGTH - 1
    // characters, which leaves room for the terminator.
    dance.Load(longPath.c_str(), false, false, false);
    EXPECT_FALSE(dance.IsLoadFailed());
    EXPECT_EQ(std::string(dance.GetPath()), longPath.substr(0, tDanceEd::PATH_LENGTH - 1));
}

TEST_F(DanceEd, EachPassedMoveIsScoredOnceForEveryActivePlayer)
{
    // Two swings at 1000 and 2000 ms; players 0 and 2 dance, player 0 performs them, player 2 stands still.
    tTestMove swing{"swing", 1, 30, 13, 100, -1, {}};
    // The song brings the move without examples or placements; both are added by hand below.
    m_Root.Write("songs/s.sng", SngFile({swing}, {}));
    tDanceEd dance;
    dance.Load("songs/s", true, true, false);
    tGestureSet* pSet = dance.GetGesturePool(0)->Get(0);
    ASSERT_NE(pSet, nullptr);
    AddExample(*pSet, SwingTrace());
    for (long start : {1000L, 2000L})
    {
        tTimeLine::tInstance* p = dance.GetTimeLine(0)->CreateInstance(start);
        p->m_pGestureSet = pSet;
    }
    s_Game.active[2] = true;
    double t0 = 0.0, t2 = 0.0;
    const std::vector<zqvector> still(60, zqvector(0, 0, 1000, 0));
    for (tRawData* pRaw : {tDanceEd::s_pRaw[0], tDanceEd::s_pRaw[2]})
        pRaw->SetStartTimeToNow();
    FeedTrace(*tDanceEd::s_pRaw[0], still, t0);
    FeedTrace(*tDanceEd::s_pRaw[2], still, t2);
    // Integer division makes the step 16 ms. The loop runs past 3200 so that the window of the
    // second swing closes as well.
    for (long ms = 1000; ms < 3400; ms += 1000 / 60)
    {
        // The recorders run one frame ahead of the judge, as the input is read before the frame.
        const bool dancing = ms < 3000;
        // The trace starts again at each full second: at 1496 ms the index is 496 * 60 / 1000 =
        // 29, and it never exceeds 59.
        const std::vector<zqvector> frame = {dancing ? SwingTrace()[static_cast<size_t>((ms % 1000) * 60 / 1000)]
                                                     : zqvector(0, 0, 1000, 0)};
        FeedTrace(*tDanceEd::s_pRaw[0], frame, t0);
        FeedTrace(*tDanceEd::s_pRaw[2], {zqvector(0, 0, 1000, 0)}, t2);
        dance.Judge(ms);
    }
    // Each placement once per player, in slot order: the performer's perfect, the still player's miss.
    ASSERT_EQ(s_Game.scored.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        const tScored& s = s_Game.scored[i];
        const bool performer = i % 2 == 0;
        EXPECT_EQ(s.slot, performer ? 0 : 2) << i;
        EXPECT_EQ(s.rating, performer ? tGestureSet::RATING_PERFECT : tGestureSet::RATING_MISS) << i;
        EXPECT_EQ(s.score, performer ? 400 : 0) << i;
        EXPECT_GE(s.time, s.pInstance->GetEnd() + 200) << i; // the first frame after the window
        // 16 is the loop's step. For an end at 2000 the judge runs at exactly 2200; for an end at
        // 3000 its first time past the window is 3208.
        EXPECT_LT(s.time, s.pInstance->GetEnd() + 200 + 16) << i;
        EXPECT_TRUE(s.pInstance->m_Slots[s.slot].m_AddedToScore) << i;
    }
    EXPECT_NE(s_Game.scored[0].pInstance, s_Game.scored[2].pInstance);
    EXPECT_EQ(pSet->m_NumMovesSoFar, 4u);

    // Paused, before the rehearse start or after its end nothing is judged.
    s_Game.scored.clear();
    // Opens slot 0 only; slot 2 stays marked as scored, so any new result has to be slot 0's.
    for (tTimeLine::tInstance* p = dance.GetTimeLine(0)->GetFirstInstance(); p; p = dance.GetTimeLine(0)->GetNext(p))
        p->m_Slots[0].m_AddedToScore = false;
    dance.SetPausedByZQInputUser(1);
    dance.Judge(3300);
    // -1 lifts the pause, so the next call is held back by the rehearse end alone: 3300 lies after
    // 3000.
    dance.SetPausedByZQInputUser(-1);
    s_Game.rehearseEnd = 3000;
    dance.Judge(3300);
    EXPECT_TRUE(s_Game.scored.empty());
    s_Game.rehearseEnd = 1000000;
    dance.Judge(3300);
    ASSERT_EQ(s_Game.scored.size(), 1u); // the last passed placement is handed over again once re-opened
    EXPECT_EQ(s_Game.scored[0].slot, 0);
}
