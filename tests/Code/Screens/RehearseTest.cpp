// The rehearse and pause screen's choices, rows, percentages and range, on verse tables read from song header files
// the test writes, with a scripted host; and a chosen range sung by the sing controller, which sings only its pages.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenRehearse.h"
#include "Code/Sing/Verses.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/FileStartUp.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace singtest;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
using R = tScreenRehearse;
using tVerse = tSgvBuilder::tVerse;

class tScriptedHost : public tScreenRehearse::tHost
{
  public:
    const tVerses* m_pVerses = nullptr;
    bool m_Short = false, m_Mix = false;
    long m_Root = R::ROOTGAMEMODE_REHEARSE;
    bool m_Active[4] = {true, false, false, false};
    bool m_Sing = false, m_Stream = false;
    unsigned long m_GameTime = 0, m_SongStart = 0, m_SongEnd = 0;
    // Per slot, the HUD's records of the sung verses (rating, maximum); a slot missing from the map has none.
    std::map<long, std::vector<std::pair<long, long>>> m_Records;
    unsigned long m_RangeStart = 0, m_RangeEnd = 0;
    bool m_bPassRangeOn = false;

    const tVerses* GetVerses() override { return m_pVerses; }
    bool UseShortVersion() override { return m_Short; }
    bool InDanceMix() override { return m_Mix; }
    long RootGameMode() override { return m_Root; }
    bool IsActive(long Slot) override { return m_Active[Slot]; }
    bool HasSing() override { return m_Sing; }
    bool HasSingStream() override { return m_Stream; }
    unsigned long GetGameTime() override { return m_GameTime; }
    unsigned long GetSongStart() override { return m_SongStart; }
    unsigned long GetSongEnd() override { return m_SongEnd; }
    bool GetVersePercentage(long Slot, long Index, long& rRating, long& rMax) override
    {
        const auto it = m_Records.find(Slot);
        if (it == m_Records.end())
            return false;
        rRating = Index < long(it->second.size()) ? it->second[Index].first : 0;
        rMax = Index < long(it->second.size()) ? it->second[Index].second : 0;
        return true;
    }
    void SetSungRange(unsigned long Start, unsigned long End) override
    {
        m_RangeStart = Start;
        m_RangeEnd = End;
        if (m_bPassRangeOn) // the game's own, which the sing controller reads
            ScreenRehearse_GameHost().SetSungRange(Start, End);
    }
};

// Verses of whole seconds: 60 frames are 1001 ms.
std::vector<tVerse> Verses(long Count, uint32_t Frames = 60)
{
    std::vector<tVerse> v;
    for (long i = 0; i < Count; ++i)
        v.push_back({"verse" + std::to_string(i), static_cast<uint32_t>(i) * Frames, Frames});
    return v;
}

class RehearseTest : public tSingTest
{
  protected:
    void SetUp() override
    {
        tSingTest::SetUp();
        R::SetHost(&m_Host);
    }
    void TearDown() override
    {
        R::SetHost(nullptr);
        tSingTest::TearDown();
    }
    const tVerses* Table(const std::vector<tVerse>& v, const std::vector<tSgvBuilder::tBook>& Book = {})
    {
        std::vector<tSgvBuilder::tBook> Entries = Book;
        for (const auto& b : tSgvBuilder::FourMixPairs())
            Entries.push_back(b);
        m_Root.Write("songs/v.sgv", tSgvBuilder::File(v, Entries));
        m_pVerses.reset(tVerses::Load("/songs/v"));
        EXPECT_NE(m_pVerses, nullptr);
        m_Host.m_pVerses = m_pVerses.get();
        return m_pVerses.get();
    }
    tScriptedHost m_Host;
    std::unique_ptr<tVerses> m_pVerses;
};

TEST_F(RehearseTest, ChoosingRowsBuildsARangeOfVerses)
{
    Table(Verses(6)); // rows 0 (the whole song) and 1 to 6
    const struct
    {
        const char* what;
        std::vector<long> rows;
        long first, last;
        const char* title;
    } cases[] = {
        {"nothing chosen", {}, -1, -1, "Rehearse_SelectFirst"},
        {"a first verse", {3}, 2, -1, "Rehearse_SelectLast"},
        {"a first and a later last", {2, 5}, 1, 4, "Rehearse_Ready"},
        {"a last before the first swaps them", {5, 2}, 1, 4, "Rehearse_Ready"},
        {"the same verse twice is a range of one", {4, 4}, 3, 3, "Rehearse_Ready"},
        {"row 0 chooses the whole song", {0}, 0, 5, "Rehearse_Ready"},
        {"row 0 with the whole song chosen clears it", {0, 0}, -1, -1, "Rehearse_SelectFirst"},
        {"row 0 after a first verse chooses the whole song", {3, 0}, 0, 5, "Rehearse_Ready"},
        {"a verse after a range starts a new one", {2, 5, 6}, 5, -1, "Rehearse_SelectLast"},
    };
    for (const auto& c : cases)
    {
        R::Open(false);
        for (long Row : c.rows)
            R::SelectRow(Row);
        EXPECT_EQ(R::GetMinSelection(), c.first) << c.what;
        EXPECT_EQ(R::GetMaxSelection(), c.last) << c.what;
        EXPECT_STREQ(R::GetTitleKey(), c.title) << c.what;
        EXPECT_EQ(R::ShowContinue(), c.last != -1) << c.what << ": continue once a range is chosen";
        for (long Row = 1; Row <= 6; ++Row)
        {
            const long v = Row - 1;
            const bool Inside = c.first != -1 && v >= c.first && v <= (c.last == -1 ? c.first : c.last);
            EXPECT_EQ(R::PracticeThis(Row), Inside) << c.what << ", row " << Row;
        }
    }
}

TEST_F(RehearseTest, TheConfirmedRangeIsWhatIsSung)
{
    // Verse i starts at i x 1001 ms and lasts 1001 ms.
    Table(Verses(6));
    const struct
    {
        const char* what;
        std::vector<long> rows;
        long start, end;
    } cases[] = {
        {"verses 2 to 4", {3, 5}, 2002, 5005},
        {"only a first verse: it alone", {4}, 3003, 4004},
        {"the first verse starts the song at 0", {1, 1}, 0, 1001},
        {"the whole song", {0}, 0, 6006},
    };
    for (const auto& c : cases)
    {
        R::Open(false);
        for (long Row : c.rows)
            R::SelectRow(Row);
        R::Confirm();
        EXPECT_EQ(R::GetStartTime(), c.start) << c.what;
        EXPECT_EQ(R::GetEndTime(), c.end) << c.what;
        EXPECT_EQ(m_Host.m_RangeStart, static_cast<unsigned long>(c.start)) << c.what;
        EXPECT_EQ(m_Host.m_RangeEnd, static_cast<unsigned long>(c.end)) << c.what;
    }

    // Opened afresh, nothing is confirmed: no last verse (-1) is the song's end, not a read before the table.
    R::Open(false);
    EXPECT_EQ(R::GetEndVerse(), -1);
    EXPECT_EQ(R::GetStartTime(), 0);
    EXPECT_EQ(R::GetEndTime(), 0x7FFFFFFF);
    // Without a verse table the range is the whole song.
    m_Host.m_pVerses = nullptr;
    EXPECT_EQ(R::GetNumRows(), 1);
    R::Reset();
    EXPECT_EQ(R::GetEndTime(), 0x7FFFFFFF);
    // While a song is sung, its controller's range is the range.
    m_Host.m_Sing = m_Host.m_Stream = true;
    m_Host.m_SongStart = 3000;
    m_Host.m_SongEnd = 9000;
    EXPECT_EQ(R::GetStartTime(), 3000);
    EXPECT_EQ(R::GetEndTime(), 9000);
}

TEST_F(RehearseTest, TheShortVersionEndsTheRowsAndTheRange)
{
    // The short version ends at 3003 ms (frame 180): verse 3 starts exactly there and still counts, verse 4 after.
    Table(Verses(6), {{180, 1}});
    m_Host.m_Short = true;
    EXPECT_EQ(R::GetNumRows(), 4);
    m_Host.m_Short = false;
    EXPECT_EQ(R::GetNumRows(), 7);
    m_Host.m_Short = true;
    R::Open(false);
    R::SelectRow(1);
    R::SelectRow(3);
    R::Confirm();
    EXPECT_EQ(R::GetEndTime(), 3003) << "verse 2 ends at the short end";
}

TEST_F(RehearseTest, TheListScrollsOnlyWhenItHasMoreThanFiveRows)
{
    const struct
    {
        long verses, top, shown;
    } cases[] = {{4, 3, 0}, {4, -2, 0}, {9, 3, 3}, {9, 8, 5}, {9, -1, 0}};
    for (const auto& c : cases)
    {
        Table(Verses(c.verses));
        R::SetTopVerse(c.top);
        EXPECT_EQ(R::GetTopVerse(), c.shown) << c.verses << " verses, top " << c.top;
    }
}

TEST_F(RehearseTest, ThePauseMenuShowsEachPlayersPercentagePerVerseSoFar)
{
    Table(Verses(5)); // verses at 0, 1001, 2002, 3003, 4004
    m_Host.m_Root = 5;
    m_Host.m_Sing = true;
    m_Host.m_SongStart = 1001; // verse 0 lies before the sung range
    m_Host.m_GameTime = 3500;  // verses 0 to 3 have started
    m_Host.m_Active[2] = true;
    m_Host.m_Records[0] = {{10, 20}, {1, 250}, {0, 0}};
    m_Host.m_Records[1] = {}; // an inactive slot's records hold nothing
    m_Host.m_Records[2] = {{40, 40}, {0, 30}, {15, 30}};
    m_Host.m_Records[3] = {};
    R::Open(true);
    EXPECT_EQ(R::GetColumnOffset(), 1) << "slot 3 is empty: the players move one column right";
    const struct
    {
        long row, slot;
        long percent;
    } cases[] = {
        {1, 0, -1},                                     // verse 0, before the range: nothing possible
        {2, 0, 50},                                     // 10 of 20
        {3, 0, 1},                                      // 1 of 250 is 0.4 %: shown as 1
        {4, 0, -1},                                     // nothing possible in that verse
        {5, 0, -1},                                     // verse 4 not started
        {0, 0, 4},                                      // the song so far: 11 of 270
        {2, 2, 100}, {3, 2, 0}, {4, 2, 50}, {0, 2, 55}, // 55 of 100
        {2, 1, -1},                                     // nothing possible for an inactive slot
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::GetPercent(c.row, c.slot + R::GetColumnOffset()), c.percent)
            << "row " << c.row << ", slot " << c.slot;
    EXPECT_EQ(R::GetPercent(2, 0), -1) << "the column left of the offset is empty";

    // Without the HUD's records (no verse cache) nothing is shown.
    m_Host.m_Records.clear();
    R::Open(true);
    for (long Row = 0; Row < 6; ++Row)
        for (long Column = 0; Column < 4; ++Column)
            EXPECT_EQ(R::GetPercent(Row, Column), -1) << Row << ", " << Column;
}

TEST_F(RehearseTest, TheColumnOffsetCountsTheEmptySlotsOnTheRight)
{
    Table(Verses(2));
    const struct
    {
        bool active[4];
        bool paused;
        long offset;
    } cases[] = {
        {{true, true, true, true}, true, 0},   {{true, false, false, false}, true, 3},
        {{true, true, false, false}, true, 2}, {{true, false, true, false}, true, 1},
        {{true, false, false, true}, true, 0}, {{true, false, false, false}, false, 0},
    };
    for (const auto& c : cases)
    {
        std::copy(std::begin(c.active), std::end(c.active), m_Host.m_Active);
        R::Open(c.paused);
        EXPECT_EQ(R::GetColumnOffset(), c.offset);
        EXPECT_EQ(R::IsPaused(), c.paused);
    }
}

TEST_F(RehearseTest, ASongOfManyVersesKeepsSixtyFourRows)
{
    // 70 verses of 100 frames: all sung, each fully.
    Table(Verses(70, 100));
    m_Host.m_Root = 5;
    m_Host.m_Sing = true;
    m_Host.m_GameTime = 0x7FFFFFFF;
    m_Host.m_Records[0] = std::vector<std::pair<long, long>>(70, {3, 4});
    R::Open(true);
    EXPECT_EQ(R::GetPercent(63, 3), 75) << "the 63rd verse has its row";
    EXPECT_EQ(R::GetPercent(64, 3), -1) << "later verses have none";
    EXPECT_EQ(R::GetPercent(0, 3), 75) << "the total counts them all";
}

TEST_F(RehearseTest, AChosenRangeSingsOnlyItsPages)
{
    // The small song's pages: 0 to 2.8 s, 2.8 to 7 s and 7 to 12 s; verses to match (168, 420 and 720 frames).
    Table({{"one", 0, 168}, {"two", 168, 252}, {"three", 420, 300}});
    m_Host.m_bPassRangeOn = true;
    const struct
    {
        std::vector<long> rows;
        unsigned long songTime, intro, end;
    } cases[] = {
        {{3}, 7000, 3000, 12000}, // the last verse: its page, with the 4 s lead-in before it
        {{1, 2}, 0, 0, 7000},     // the first two
    };
    for (const auto& c : cases)
    {
        tSingServices::Get().RootGameMode = tSingServices::ROOTGAMEMODE_REHEARSE;
        R::Open(false);
        for (long Row : c.rows)
            R::SelectRow(Row);
        R::Confirm();
        tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
        ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
        StartSong(Sing);
        EXPECT_EQ(Sing.GetSongStart(), c.intro);
        EXPECT_EQ(Sing.GetSongEnd(), c.end);
        Frame(Sing);
        // The release build starts the kit 100 ms into the range.
        EXPECT_EQ(Sing.GetTivrelMgr()->GetTime(), c.songTime + (ZQ_LATER ? 100 : 0))
            << "the kit waits at the range's first page";
    }
}

#if ZQ_LATER
// The release build's flag reads the selection itself, also while a song is sung with its movie.
TEST_F(RehearseTest, TheSelectionItselfIsReadWhileASongIsSung)
{
    Table(Verses(6));
    R::Open(false);
    R::SelectRow(3);
    R::SelectRow(5);
    R::Confirm();
    m_Host.m_SongStart = 1000;
    m_Host.m_SongEnd = 9000;
    const struct
    {
        bool sing, stream, ignore;
        long start, end;
    } Cases[] = {
        {true, true, false, 1000, 9000}, {true, true, true, 2002, 5005},
        {true, false, false, 2002, 5005}, {false, false, true, 2002, 5005},
    };
    for (const auto& c : Cases)
    {
        m_Host.m_Sing = c.sing;
        m_Host.m_Stream = c.stream;
        EXPECT_EQ(R::GetStartTime(c.ignore), c.start) << c.sing << c.stream << c.ignore;
        EXPECT_EQ(R::GetEndTime(c.ignore), c.end) << c.sing << c.stream << c.ignore;
    }
}

// While the pause menu or the options are up, the release build's driver checks the microphones as it does while
// singing: a player's microphone pulled out is reported every frame.
TEST_F(RehearseTest, ThePauseMenuAndTheOptionsRunTheDriversMicrophoneCheck)
{
    tSingServices::Get().Active[1] = true;
    for (int Slot : {1, 2, 3})
        HostMicrophones::DetachMicrophone(Slot);
    static std::vector<unsigned char> s_Missing;
    s_Missing.clear();
    tSingServices::Get().pMicDisconnected = [](unsigned char Mic) { s_Missing.push_back(Mic); };
    R::PostReadInput(nullptr, 0, nullptr, nullptr);
    EXPECT_TRUE(s_Missing.empty()) << "no song, nothing to check";
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    Frame(Sing);
    s_Missing.clear();
    tScreenHUD::SetSing(&Sing);
    R::PostReadInput(nullptr, 0, nullptr, nullptr);
    R::PostReadInput(nullptr, 0, nullptr, nullptr);
    tScreenHUD::SetSing(nullptr);
    EXPECT_EQ(s_Missing, (std::vector<unsigned char>{2, 2}));

    // The options over the song (a microphone message) check them too: the song waits under it.
    s_Missing.clear();
    tScreenHUD::SetSing(&Sing);
    tScreenGameOptions::OptionScreenUpdate(nullptr, 0, nullptr, nullptr);
    tScreenHUD::SetSing(nullptr);
    EXPECT_EQ(s_Missing, (std::vector<unsigned char>{2}));
}
#endif
} // namespace
