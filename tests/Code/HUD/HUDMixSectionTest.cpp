// A mix's stages sung through the sing controller of each build (compiled once for each): the song's load takes
// the current stage's mix section, from its verse table, as the range it sings, and the song ends at the section's
// end. Outside the mix mode the same song is sung whole. The controller turns to the next stage's song itself when a
// stage is over, through the HUD's hooks, and the HUD opens the results after the last.
#include "Code/HUD/DanceMix.h"
#include "Code/HUD/HUDSingHooks.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Songs.h"
#include "Code/Sing/Verses.h"
#include "MenuLib/MenuLib.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/FileStartUp.h"

#include <memory>

using namespace singtest;

extern uint32_t g_MenuTestTime;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
// The release build's song runs on to 50 ms past its end; a frame is 16 ms.
constexpr unsigned long kEndSlack = (ZQ_LATER ? 50 : 0) + 16;

// The song is over, or the controller turns to the mix's next stage.
bool StageOver(const tSingEd& rSing)
{
    return rSing.IsLoadingMix() || rSing.IsExit();
}

// The small song's mix sections, in frames of 1/59.94 s: pair 0 from 0 to 168 (2803 ms), pair 1 from 420 to 720
// (7007 to 12012 ms), pair 2 from 168 to 420 (2803 to 7007 ms), pair 3 as pair 2. Its pages run 0 to 2.8 s, 2.8 to
// 7 s and 7 to 12 s.
std::vector<tSgvBuilder::tBook> Sections()
{
    return {{0, 2}, {168, 3}, {420, 2}, {720, 3}, {168, 2}, {420, 3}, {168, 2}, {420, 3}};
}

class MixSections : public tSingTest
{
  protected:
    void SetUp() override
    {
        tSingTest::SetUp();
        HUDSingHooks_Connect();
        m_Root.Write("songs/t.sgv", tSgvBuilder::File({{"verse one", 0, 720}}, Sections()));
        m_pVerses.reset(tVerses::Load("/songs/t"));
    }
    void TearDown() override
    {
        DanceMix_Release();
        m_pVerses.reset();
        tSingTest::TearDown();
    }
    // A mix of four stages, each on the small song.
    void MakeMix()
    {
        tDanceMix::tCatalogue c{};
        c.Count = 4;
        c.pContext = m_pVerses.get();
        c.Usable = [](void*, long) { return true; };
        c.Verses = [](void* p, long) -> const tVerses* { return static_cast<const tVerses*>(p); };
        c.Song = [](void*, long) -> tSong* { return nullptr; };
        static int32_t s_Draw = 0;
        s_Draw = 0;
        DanceMix_Set(new tDanceMix(c, [](uint32_t Range) { return static_cast<int32_t>(s_Draw++ % Range); }));
    }
    // Loaded, started and run to its end (the release build's controller turns to the mix's next stage there):
    // the game time of its last frame.
    unsigned long SingToTheEnd(tSingEd& rSing)
    {
        StartSong(rSing);
        unsigned long Last = rSing.GetGameTime();
        for (int f = 0; f < 2000 && !StageOver(rSing); ++f)
        {
            if (tFakeStream* pMovie = tWorld::Movie())
                pMovie->m_Time = static_cast<uint32_t>(rSing.GetGameTime() + 16);
            Frame(rSing);
            Last = rSing.GetGameTime();
        }
        EXPECT_TRUE(StageOver(rSing));
        return Last;
    }
    std::unique_ptr<tVerses> m_pVerses;
};

TEST_F(MixSections, EachStageSingsItsSectionOfTheSong)
{
    ASSERT_NE(m_pVerses, nullptr);
    MakeMix();
    tDanceMix* pMix = DanceMix_Get();
    ASSERT_NE(pMix, nullptr);
    // Stage 0 sings pair 0, stages 1 and 2 pair 1, stage 3 pair 2. A section starting within the lead-in of 4 s
    // sings from the song's beginning, a later one from the start of its page with the lead-in before it; it ends
    // with the last page that ends within it, or the song's last.
    const struct
    {
        long stage;
        unsigned long start, end; // the section, ms
        unsigned long intro;      // the game time the song starts at
        unsigned long songEnd;    // where the song ends
    } Cases[] = {
        {0, 0, 2803, 0, 2800},
        {1, 7007, 12012, 7000 - tSingEd::LEAD_IN_MS, 12000},
        {2, 7007, 12012, 7000 - tSingEd::LEAD_IN_MS, 12000},
        {3, 2803, 7007, 0, 7000},
    };
    for (const auto& c : Cases)
    {
        ASSERT_EQ(pMix->GetCurrentSongIndex(), c.stage);
        tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
        ASSERT_TRUE(Sing.Load("/songs/t", 0, 0)) << "stage " << c.stage;
        ASSERT_TRUE(Sing.IsLoadDone());
        EXPECT_EQ(tSingServices::Get().RehearseStart, c.start) << "stage " << c.stage;
        EXPECT_EQ(tSingServices::Get().RehearseEnd, c.end) << "stage " << c.stage;
        EXPECT_EQ(Sing.GetSongEnd(), c.songEnd) << "stage " << c.stage;
        const unsigned long Last = SingToTheEnd(Sing);
        EXPECT_EQ(Sing.GetSongStart(), c.intro) << "stage " << c.stage;
        EXPECT_LE(Last, c.songEnd + kEndSlack) << "stage " << c.stage << ": not past its section";
        EXPECT_GE(Last + tSingEd::END_EARLY_MS, c.songEnd) << "stage " << c.stage << ": to its section's end";
        if (c.stage < tDanceMix::NUM_STAGES - 1)
            pMix->NextSong();
    }
}

TEST_F(MixSections, OutsideTheMixModeTheSongIsSungWhole)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    tSingServices::Get().RehearseStart = 7007;
    tSingServices::Get().RehearseEnd = 8008;
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    EXPECT_EQ(tSingServices::Get().RehearseStart, 0ul) << "a range left over from a rehearsal is let go of";
    EXPECT_EQ(tSingServices::Get().RehearseEnd, tSingServices::WHOLE_SONG_END);
    const unsigned long Last = SingToTheEnd(Sing);
    EXPECT_EQ(Sing.GetSongStart(), 0ul);
    EXPECT_GE(Last + tSingEd::END_EARLY_MS, 12000ul);
}
TEST_F(MixSections, TheControllerSingsEachStageInTurnAndTheHUDOpensTheResultsAfterTheLast)
{
    // The catalogue of one song, the small one, which every stage then sings.
    m_Root.Write("songs/List.csv", "Title,Artist,Length,NameID,ID,VideoOffset,TivrelOffset,Group\n"
                                   "Small,Someone,00:12,t,1,0,0,1\n");
    tSongs Songs("Songs", nullptr);
    ASSERT_NE(Songs.GetSong(0), nullptr);
    ASSERT_NE(Songs.GetSong(0)->GetVerses(), nullptr);
    tDanceMix::tCatalogue c{};
    c.Count = 4;
    c.pContext = &Songs;
    c.Usable = [](void*, long) { return true; };
    c.Verses = [](void* p, long) { return static_cast<tSongs*>(p)->GetSong(0)->GetVerses(); };
    c.Song = [](void* p, long) { return const_cast<tSong*>(static_cast<tSongs*>(p)->GetSong(0)); };
    DanceMix_Set(new tDanceMix(c, [](uint32_t) { return int32_t(0); }));

    // The controller waits for the next song's movie to have its picture.
    tWIIBitmap::Initialise();
    static const tSingEd::tHooks kPictureHooks = {tWorld::Now, tWorld::Open, tWorld::Picture, tWorld::NotPaused,
                                                  tWorld::Held};
    tSingEd::SetHooks(&kPictureHooks);
    g_MenuTestTime = 5000;
    tScreenHUD::InitialisePreLoad();
    tScreenHUD::InitialisePostLoad(); // the HUD out of its debug state, as once its layout is loaded
    tScreenHUD::ResetServices();
    tScreenHUD::Services().PlaySound = [](const char*, bool) -> tSoundEntity* { return nullptr; };
    static int s_Results = 0;
    s_Results = 0;
    tScreenHUD::Services().OpenResults = [] { ++s_Results; };
    // Without the HUD's layout its staves cannot start a song: the next stage's song loaded is counted here and
    // started as the HUD would.
    static int s_Loaded = 0;
    s_Loaded = 0;
    tSingServices::Get().pMixSongLoaded = [] { ++s_Loaded; };
    ASSERT_TRUE(tScreenHUD::StartSong("/songs/t", 1, 1, 0, tTivrelBase::DIFFICULTY_EASY));
    // The menus' update takes the HUD's screen change (the song's end waits for it).
    tMenuLib::Get().DoGoTo();
    ASSERT_EQ(tMenuLib::Get().GetNumGoTosInQueue(), 0);
    tSingEd* pSing = tScreenHUD::GetSing();
    ASSERT_NE(pSing, nullptr);

    // Each stage's section, ms, and where its song ends.
    const struct
    {
        unsigned long start, end, songEnd;
    } Stages[] = {{0, 2803, 2800}, {7007, 12012, 12000}, {7007, 12012, 12000}, {2803, 7007, 7000}};
    for (long Stage = 0; Stage < tDanceMix::NUM_STAGES; ++Stage)
    {
        EXPECT_EQ(tScreenHUD::GetSing(), pSing) << "stage " << Stage << " is sung by the same controller";
        EXPECT_EQ(DanceMix_Get()->GetCurrentSongIndex(), Stage);
        EXPECT_EQ(tSingServices::Get().RehearseStart, Stages[Stage].start) << "stage " << Stage;
        EXPECT_EQ(tSingServices::Get().RehearseEnd, Stages[Stage].end) << "stage " << Stage;
        EXPECT_EQ(pSing->GetSongEnd(), Stages[Stage].songEnd) << "stage " << Stage;
        SingToTheEnd(*pSing);
        if (Stage + 1 < tDanceMix::NUM_STAGES)
        {
            // The stage's picture fades out and the next stage's song loads in its place.
            ASSERT_TRUE(pSing->IsLoadingMix()) << "stage " << Stage;
            for (int f = 0; f < 400 && s_Loaded == Stage; ++f)
                Frame(*pSing);
            ASSERT_EQ(s_Loaded, Stage + 1) << "stage " << Stage + 1 << " loaded";
            EXPECT_FALSE(pSing->IsLoadingMix());
            EXPECT_FALSE(pSing->IsPlaying()) << "the next song waits for the HUD to start it";
            continue;
        }
        for (int f = 0; f < 400 && pSing->IsPlaying(); ++f)
            Frame(*pSing);
        ASSERT_FALSE(pSing->IsPlaying()) << "the last stage faded out";
    }
    EXPECT_EQ(s_Results, 0);
    tScreenHUD::SongOver();
    EXPECT_EQ(s_Results, 1) << "the results after the last stage";
    EXPECT_EQ(DanceMix_Get()->GetCurrentSongIndex(), tDanceMix::NUM_STAGES - 1);
    tScreenHUD::ReleaseSong();
    tScreenHUD::ResetServices();
    for (int i = 0; i < 3; ++i)
        tZQAsset::DoQueuedSafeReleases(nullptr, nullptr);
}
} // namespace
