// The kit driver and its pitch bars: the page ratings' band edges, the pages rated as a song is sung, the lyric
// lines of the current and next pages, the bars of a page, and the bounded texts and guarded scales.
#include "Code/VoiceKit/SongGraph.h"
#include "Code/VoiceKit/TivrelDrivers.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/FileStartUp.h"
#include "voicekit/scoring/MelodyNote.h"

#include <cstring>

using namespace singtest;
using Tivrel::Foundation::TivDate;
using Tivrel::VoiceMelodyScoring::KaraokeEngine;
using Tivrel::VoiceMelodyScoring::MelodyNote;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
class Tivrel : public tSingTest
{
};

struct tRated
{
    long slot, rating;
    unsigned long got, max;
};
std::vector<tRated> s_Rated;
void Collect(long Slot, long Rating, unsigned long Got, unsigned long Max, unsigned long, unsigned char)
{
    s_Rated.push_back({Slot, Rating, Got, Max});
}
} // namespace

TEST(TivrelRating, EachBandEdgeBelongsToTheLowerRating)
{
    const struct
    {
        float got, max;
        tGestureSet::tRating rating;
    } Cases[] = {
        {0, 100, tGestureSet::RATING_MISS},     {1, 100, tGestureSet::RATING_MISS},
        {1.01f, 100, tGestureSet::RATING_OK},   {21, 100, tGestureSet::RATING_OK},
        {21.01f, 100, tGestureSet::RATING_GOOD}, {71, 100, tGestureSet::RATING_GOOD},
        {71.01f, 100, tGestureSet::RATING_PERFECT}, {100, 100, tGestureSet::RATING_PERFECT},
        {710, 1000, tGestureSet::RATING_GOOD},  {7101, 10000, tGestureSet::RATING_PERFECT},
    };
    for (const auto& c : Cases)
        EXPECT_EQ(tTivrelBase::GetRating(c.got, c.max), c.rating) << c.got << " of " << c.max;
}

TEST(TivrelRating, ErrorNamesComeFromTheTable)
{
    EXPECT_STREQ(tTivrelBase::GetTivrelErrorString(0), "VMS_OK");
    EXPECT_STREQ(tTivrelBase::GetTivrelErrorString(25), "VMS_ERR_STRING_TOO_LONG");
    EXPECT_STREQ(tTivrelBase::GetTivrelErrorString(26), "UNKNOWN ERROR");
    EXPECT_STREQ(tTivrelBase::GetTivrelErrorString(-1), "UNKNOWN ERROR");
    EXPECT_EQ(tTivrelBase::CalcZODovAlign(4), 512u);
    EXPECT_EQ(tTivrelBase::CalcZODovAlign(8), 768u);
    EXPECT_EQ(tTivrelBase::CalcZODovAlign(32), 1280u);
    EXPECT_EQ(tTivrelBase::CalcZODovAlign(1), 512u);
}

TEST_F(Tivrel, LoadingSetsUpOnePlayerPerActiveSlotAndTheRatablePages)
{
    tSingServices::Get().Active[0] = false;
    tSingServices::Get().Active[1] = true;
    tSingServices::Get().Active[3] = true;
    tSongGraphPaged Graph;
    tTivrelPaged Driver;
    ASSERT_TRUE(Driver.LoadKaraoke(&Graph, "/songs/t", tTivrelBase::DIFFICULTY_EASY));
    EXPECT_EQ(Driver.GetDifficultyFactor(), 3.0f);
    EXPECT_EQ(Driver.GetPlayerNumer(1), 1);
    EXPECT_EQ(Driver.GetPlayerNumer(3), 2);
    EXPECT_EQ(Driver.GetPlayerNumer(0), -1);
    EXPECT_EQ(Driver.GetKaraokeEngine()->GetNumberOfPlayers(), 2);
    EXPECT_EQ(Driver.GetSongMaxPerfects(1), 3u);
    EXPECT_EQ(Driver.GetSongMaxPerfects(3), 3u);
    EXPECT_EQ(Driver.GetSongMaxPerfects(0), 0u);
    // The staff spans the song's notes 57 to 67.
    EXPECT_EQ(Graph.GetNotePositionY(0, 57.0f), 0.0f);
    EXPECT_EQ(Graph.GetNotePositionY(0, 10.0f), 0.0f) << "pitches below the range sit on the lowest line";
}

// The kit's engine outlives each driver: once a driver has let its song go, the engine holds no song, and a start
// without one (the player setup's, before a song is chosen) is refused instead of reading the deleted song.
TEST_F(Tivrel, TheEngineLetsADriversSongGoWithTheDriver)
{
    tSingServices::Get().Active[0] = true;
    KaraokeEngine* pEngine = nullptr;
    {
        tSongGraphPaged Graph;
        tTivrelPaged Driver;
        ASSERT_TRUE(Driver.LoadKaraoke(&Graph, "/songs/t", tTivrelBase::DIFFICULTY_EASY));
        pEngine = Driver.GetKaraokeEngine();
        ASSERT_NE(pEngine, nullptr);
        EXPECT_EQ(pEngine->GetKaraokeSong(), Driver.GetCurrentSong());
    }
    EXPECT_EQ(pEngine->GetKaraokeSong(), nullptr);
    EXPECT_EQ(pEngine->Start(), uint32_t(::Tivrel::VoiceMelodyScoring::VMS_ERR_NO_KARAOKE_SONG));
}

TEST_F(Tivrel, LyricLinesFollowThePagesAndThePagedBarsShowThePageBeingSung)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    tTivrelBase& Driver = *Sing.GetTivrelMgr();
    EXPECT_STREQ(Driver.GetLyricsCurrent(0), "Twinkle ");
    EXPECT_STREQ(Driver.GetLyricsNext(0), "little star");
    const auto& Graph = static_cast<const tSongGraphPaged&>(*Sing.GetSongGraphBase());
    EXPECT_TRUE(Graph.GetBars(0)[0].bIsNote);
    EXPECT_STREQ(Graph.GetBars(0)[0].cSyllable, "Twin");
    EXPECT_STREQ(Graph.GetBars(0)[0].cTimeStart, "500");
    EXPECT_STREQ(Graph.GetBars(0)[0].cNoteValue, "57");
    EXPECT_TRUE(Graph.GetBars(0)[1].bIsNote);
    EXPECT_FALSE(Graph.GetBars(0)[2].bIsNote) << "only the first page's two notes are shown";
    // The bars of a page span the score width, centred.
    EXPECT_FLOAT_EQ(Graph.GetBars(0)[0].vecCoords[0].X, -250.0f + 500.0f * 500.0f / 2800.0f);

    Frame(Sing);
    while (Sing.GetGameTime() < 3000)
    {
        tWorld::Movie()->m_Time = Sing.GetGameTime() + 16;
        Frame(Sing);
    }
    EXPECT_STREQ(Driver.GetLyricsCurrent(0), "little star");
    EXPECT_STREQ(Driver.GetLyricsNext(0), "how I");
    EXPECT_STREQ(Graph.GetBars(0)[0].cSyllable, "lit");
    EXPECT_STREQ(Graph.GetBars(0)[2].cSyllable, "star");
}

TEST_F(Tivrel, SungPagesAreRatedAtTheirEndsAndSilenceMissesThem)
{
    // Slot 0 sings a tone on each note of the song; slot 1 stays silent.
    tSingServices::Get().Active[1] = true;
    tSingServices::Get().pScore = Collect;
    s_Rated.clear();
    HostMicrophones::VirtualMicrophoneSpec Spec;
    Spec.source = HostMicrophones::SourceKind::Tone;
    Spec.toneHz = 440.0; // MIDI 69: A, which the kit hears as the pitch class of 57
    // The kit's default microphone sensitivity (0.66) scales the device's samples, and a singer counts as singing
    // from a mean square of 0.1 of full scale: a tone at 0.9 reaches (0.9 x 0.66)^2 / 2, about 0.18.
    Spec.toneAmplitude = 0.9;
    Spec.pacing = HostMicrophones::Pacing::PerFrame;
    ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, Spec, nullptr));
    tSingEd Sing(tTivrelBase::DIFFICULTY_EASY);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    Frame(Sing);
    while (!Sing.IsExit())
    {
        tWorld::Movie()->m_Time = Sing.GetGameTime() + 17;
        Frame(Sing, 17);
    }
    // Every page is rated for both singers, in slot order each page: the two that end before the song stops at
    // their ends, the last one as the song stops half a second before it ends. The silent singer misses every page.
    ASSERT_EQ(s_Rated.size(), 6u);
    for (size_t i = 0; i < s_Rated.size(); ++i)
    {
        const tRated& r = s_Rated[i];
        EXPECT_EQ(r.slot, long(i % 2));
        EXPECT_GT(r.max, 0u);
        EXPECT_EQ(r.rating, tTivrelBase::GetRating(float(r.got), float(r.max)));
        if (r.slot == 1)
        {
            EXPECT_EQ(r.got, 0u);
            EXPECT_EQ(r.rating, tGestureSet::RATING_MISS);
        }
    }
    EXPECT_EQ(s_Rated[0].max, s_Rated[1].max) << "both sing the same notes";
    // The tone is heard as singing the whole song: the driver's score follows the kit's, and the first page, whose
    // first note is the A, earns points and more than a miss.
    EXPECT_TRUE(Sing.GetPlayerVocalData(0)->bIsSinging);
    EXPECT_FALSE(Sing.GetPlayerVocalData(1)->bIsSinging);
    const unsigned long KitScore = Sing.GetTivrelMgr()->GetKaraokeEngine()->GetGlobalScore(1);
    EXPECT_GT(KitScore, 0u) << "the kit hears the A on pitch";
    // The last page's rating counts every note sung up to the stop, the last one too, which the kit's running score
    // leaves out until a later note follows it.
    EXPECT_GE(Sing.GetPlayerVocalData(0)->nGlobalScore, KitScore);
    EXPECT_GT(s_Rated[0].got, 0u);
    EXPECT_GT(s_Rated[0].rating, tGestureSet::RATING_MISS);
    EXPECT_EQ(s_Rated[0].got + s_Rated[2].got + s_Rated[4].got, Sing.GetPlayerVocalData(0)->nGlobalScore)
        << "the rated pages' gains add up to the driver's score";
    EXPECT_EQ(Sing.GetPlayerVocalData(1)->nGlobalScore, 0u);
}

// A page is rated against the maxima of all the notes sung on it, those that follow the previous note without a gap
// (a legato line) as well as the first: the song's seven notes of one second each make up its 100 000 points, each
// worth 100 000 / 7, to the nearest point 14286, and the pages hold two, three and two of them.
TEST_F(Tivrel, APagesMaximumCountsEveryNoteOnItAlsoThoseThatFollowTheirPredecessorWithoutAGap)
{
    m_Root.Write("songs/legato_lead_backing.trla",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n"
                 "\t<IntervalLayer datatype=\"UINT8\" name=\"notes\">\n"
                 "\t\t<Interval t1=\"0.5\" t2=\"1.5\" value=\"57\" />\n"
                 "\t\t<Interval t1=\"1.5\" t2=\"2.5\" value=\"60\" />\n"
                 "\t\t<Interval t1=\"3\" t2=\"4\" value=\"64\" />\n"
                 "\t\t<Interval t1=\"4\" t2=\"5\" value=\"62\" />\n"
                 "\t\t<Interval t1=\"5\" t2=\"6\" value=\"67\" />\n"
                 "\t\t<Interval t1=\"7.5\" t2=\"8.5\" value=\"60\" />\n"
                 "\t\t<Interval t1=\"8.5\" t2=\"9.5\" value=\"62\" />\n"
                 "\t</IntervalLayer>\n"
                 "\t<IntervalLayer datatype=\"STRING\" name=\"lyrics\">\n"
                 "\t\t<Interval t1=\"0.5\" t2=\"1.5\" value=\"Hot \" />\n"
                 "\t\t<Interval t1=\"1.5\" t2=\"2.5\" value=\"cross\" />\n"
                 "\t\t<Interval t1=\"3\" t2=\"4\" value=\"buns \" />\n"
                 "\t\t<Interval t1=\"4\" t2=\"5\" value=\"one \" />\n"
                 "\t\t<Interval t1=\"5\" t2=\"6\" value=\"a \" />\n"
                 "\t\t<Interval t1=\"7.5\" t2=\"8.5\" value=\"pen\" />\n"
                 "\t\t<Interval t1=\"8.5\" t2=\"9.5\" value=\"ny\" />\n"
                 "\t</IntervalLayer>\n"
                 "\t<IntervalLayer datatype=\"STRING\" name=\"pages\">\n"
                 "\t\t<Interval t1=\"0\" t2=\"2.8\" value=\"\" />\n"
                 "\t\t<Interval t1=\"2.8\" t2=\"7\" value=\"\" />\n"
                 "\t\t<Interval t1=\"7\" t2=\"12\" value=\"\" />\n"
                 "\t</IntervalLayer>\n</AnnotationFile>\n");
    tSingServices::Get().Active[1] = true;
    tSingServices::Get().pScore = Collect;
    s_Rated.clear();
    tSingEd Sing(tTivrelBase::DIFFICULTY_EASY);
    ASSERT_TRUE(Sing.Load("/songs/legato", 0, 0));
    StartSong(Sing);
    Frame(Sing);
    while (!Sing.IsExit())
    {
        tWorld::Movie()->m_Time = Sing.GetGameTime() + 17;
        Frame(Sing, 17);
    }
    constexpr unsigned long kNote = 14286;
    const unsigned long Expected[3] = {2 * kNote, 3 * kNote, 2 * kNote};
    ASSERT_EQ(s_Rated.size(), 6u);
    for (size_t i = 0; i < s_Rated.size(); ++i)
        EXPECT_EQ(s_Rated[i].max, Expected[i / 2]) << "page " << i / 2 + 1 << ", slot " << s_Rated[i].slot;
}

TEST_F(Tivrel, ASingerCountsAsSingingFromAKitEnergyOfOneTenth)
{
    // The kit's energy is the mean square of the samples after the microphone's sensitivity (0.66 by default): a
    // tone at half of full scale reaches about 0.054 and is not singing, one at 0.9 reaches about 0.18 and is.
    // Both are heard and scored by the kit.
    const struct
    {
        double amplitude;
        bool singing;
    } Cases[] = {{0.5, false}, {0.9, true}};
    for (const auto& c : Cases)
    {
        HostMicrophones::VirtualMicrophoneSpec Spec;
        Spec.source = HostMicrophones::SourceKind::Tone;
        Spec.toneAmplitude = c.amplitude;
        ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, Spec, nullptr));
        tSingEd Sing(tTivrelBase::DIFFICULTY_EASY);
        ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
        StartSong(Sing);
        for (int i = 0; i < 150; ++i)
        {
            tWorld::Movie()->m_Time = Sing.GetGameTime() + 16;
            Frame(Sing);
        }
        const float Energy = Sing.GetTivrelMgr()->GetKaraokeEngine()->GetCurrentEnergy(1);
        EXPECT_GT(Energy, 0.0f) << c.amplitude;
        EXPECT_EQ(Energy >= 0.1f, c.singing) << c.amplitude << ": energy " << Energy;
        EXPECT_EQ(Sing.GetTivrelMgr()->IsPlayerSinging(0), c.singing) << c.amplitude;
        EXPECT_EQ(Sing.GetPlayerVocalData(0)->bIsSinging, c.singing) << c.amplitude;
        // Loud enough to count as singing or not, the A of the first note is scored, and the driver's score
        // follows the kit's.
        const unsigned long KitScore = Sing.GetTivrelMgr()->GetKaraokeEngine()->GetGlobalScore(1);
        EXPECT_GT(KitScore, 0u) << c.amplitude;
        EXPECT_EQ(Sing.GetPlayerVocalData(0)->nGlobalScore, KitScore) << c.amplitude;
    }
}

TEST(TivrelBars, ScalesAreGuardedAndTextsAndTheRingAreBounded)
{
    tSongGraphPaged Graph;
    tSongGraphBase::tGraphData(*pBars)[tSongGraphBase::NUM_BARS] = nullptr;
    const float Base[2] = {100.0f, 200.0f};
    Graph.SetHighestAndLowestNote(0, 60, 60);
    Graph.SetHighestAndLowestNote(1, 0, 127); // an empty note layer
    Graph.Start(0, pBars, Base, 80.0f, 600.0f, 500.0f);
    EXPECT_EQ(pBars, &Graph.GetBars(0));
    for (float Pitch : {0.0f, 60.0f, 90.0f})
    {
        EXPECT_EQ(Graph.GetNotePositionY(0, Pitch), 100.0f) << "one pitch only: the base line";
        EXPECT_EQ(Graph.GetNotePositionY(1, Pitch), 200.0f) << "no notes: the base line";
    }
    Graph.SetHighestAndLowestNote(0, 70, 60);
    EXPECT_FLOAT_EQ(Graph.GetNotePositionY(0, 65.0f), 60.0f);
    EXPECT_FLOAT_EQ(Graph.GetNotePositionY(0, 99.0f), 20.0f) << "above the range: the highest line";

    Graph.SetTimeToElapse(0, 33000);
    const std::string Long(40, 's');
    for (int i = 0; i < 33; ++i)
    {
        const MelodyNote Note(static_cast<uint8_t>(60 + i % 10), Tivrel::VoiceMelodyScoring::E_NOTE,
                              TivDate::FromMilliseconds(uint32_t(i * 1000)),
                              TivDate::FromMilliseconds(uint32_t(i * 1000 + 500)));
        Graph.CalculateLine(0, &Note, i == 0 ? Long.c_str() : "la", 0);
    }
    Graph.BeginNewPageMarker(0, 0, 0);
    EXPECT_EQ(std::strlen(Graph.GetBars(0)[1].cSyllable), 2u);
    EXPECT_STREQ(Graph.GetBars(0)[0].cSyllable, "la") << "the 33rd bar overwrote the first";
    EXPECT_STREQ(Graph.GetBars(0)[0].cTimeStart, "32000");
    const MelodyNote Rap(0, Tivrel::VoiceMelodyScoring::E_RAP, TivDate(), TivDate::FromMilliseconds(100));
    Graph.CalculateLine(0, &Rap, Long.c_str(), 0);
    Graph.BeginNewPageMarker(0, 0, 0);
    EXPECT_EQ(std::strlen(Graph.GetBars(0)[0].cSyllable), 15u) << "a long syllable is cut to its field";
    EXPECT_TRUE(Graph.GetBars(0)[0].bIsRapNote);
}

// The paged form's markers rest until the part's first page starts and then move from that page's start: on a song
// whose first page starts at 3714 ms, a second into the page the marker has passed a second of the page (500 wide
// for the page's 10 s), in every frame rhythm, as it does on a later page.
TEST(TivrelBars, TheMarkersMoveFromTheFirstPagesStartWhenItStartsLate)
{
    for (const unsigned long Step : {16ul, 17ul, 33ul, 90ul})
    {
        tSongGraphPaged Graph;
        tSongGraphBase::tGraphData(*pBars)[tSongGraphBase::NUM_BARS] = nullptr;
        const float Base[2] = {100.0f, 200.0f};
        Graph.SetHighestAndLowestNote(0, 70, 60);
        Graph.Start(0, pBars, Base, 80.0f, 600.0f, 500.0f);
        Graph.IgnoreStartPage(0, 3714);
        Graph.IgnoreStartPage(1, 3714);
        // As the driver shows a page: its length, the page shown, the next page's length.
        Graph.SetTimeToElapse(0, 10000);
        Graph.BeginNewPageMarker(0, 0, 0);
        Graph.SetTimeToElapse(0, 8000);
        unsigned long Time = 0;
        for (; Time + Step <= 3714 + 1000; Time += Step)
        {
            Graph.Update(Time + Step);
            if (Time + Step < 3714)
            {
                ASSERT_EQ(Graph.GetMarkerPosX(0, 0), 0.0f) << Step << " ms frames: at rest before the page, at "
                                                            << Time + Step;
            }
        }
        EXPECT_NEAR(Graph.GetMarkerPosX(0, 0), -float(Time - 3714) * 500.0f / 10000.0f, 0.01f)
            << Step << " ms frames, at " << Time;
    }
}

TEST(TivrelBars, BothFormsPlaceABarByTheNoteStartAndLengthFromTheirReferenceTime)
{
    // A staff 600 wide with 500 for notes. The paged form spreads a 2000 ms page over the 500: 0.25 a millisecond,
    // the page's left edge at -250. The scrolling form shows 3000 ms over the 600 (0.2 a millisecond) and brings
    // notes in at its right edge, 300, plus the margin of 100 ms (20) that its seek adds.
    const struct
    {
        const char* what;
        bool paged;
        uint32_t start, end;
        unsigned long time;
        float x0, x1;
    } Cases[] = {
        {"paged: a note 1 s into the page", true, 1000, 1500, 0, 0.0f, 125.0f},
        {"paged: a page starting later than the note puts it at the page's left", true, 1000, 1500, 1200, -250.0f,
         -125.0f},
        {"paged: a note ending before its start has no length", true, 1000, 900, 0, 0.0f, 0.0f},
        {"scrolling: a note 1 s ahead", false, 1000, 1500, 0, 520.0f, 620.0f},
        {"scrolling: a note already begun enters at the edge", false, 1000, 1500, 1200, 320.0f, 420.0f},
        {"scrolling: a note ending before its start has no length", false, 1000, 900, 0, 520.0f, 520.0f},
    };
    for (const auto& c : Cases)
    {
        std::unique_ptr<tSongGraphBase> pGraph;
        if (c.paged)
            pGraph = std::make_unique<tSongGraphPaged>();
        else
            pGraph = std::make_unique<tSongGraphScroll>();
        tSongGraphBase::tGraphData(*pBars)[tSongGraphBase::NUM_BARS] = nullptr;
        const float Base[2] = {100.0f, 200.0f};
        pGraph->SetHighestAndLowestNote(1, 70, 60);
        pGraph->Start(0, pBars, Base, 80.0f, 600.0f, 500.0f);
        pGraph->SetTimeToElapse(1, 2000);
        const MelodyNote Note(65, Tivrel::VoiceMelodyScoring::E_NOTE, TivDate::FromMilliseconds(c.start),
                              TivDate::FromMilliseconds(c.end));
        pGraph->CalculateLine(1, &Note, "la", c.time);
        if (c.paged)
            pGraph->BeginNewPageMarker(1, 0, c.time);
        const tSongGraphBase::tGraphData& Bar = pGraph->GetBars(1)[0];
        ASSERT_TRUE(Bar.bIsNote) << c.what;
        EXPECT_FLOAT_EQ(Bar.vecCoords[0].X, c.x0) << c.what;
        EXPECT_FLOAT_EQ(Bar.vecCoords[1].X, c.x1) << c.what;
        EXPECT_FLOAT_EQ(Bar.vecCoords[0].Y, 160.0f) << c.what << ": halfway up the backing part's 80";
        EXPECT_FLOAT_EQ(Bar.vecCoords[1].Y, 160.0f) << c.what;
        EXPECT_STREQ(Bar.cSyllable, "la") << c.what;
        EXPECT_FALSE(pGraph->GetBars(1)[1].bIsNote) << c.what << ": one bar only";
        EXPECT_FALSE(pGraph->GetBars(0)[0].bIsNote) << c.what << ": the lead part untouched";
    }
}
