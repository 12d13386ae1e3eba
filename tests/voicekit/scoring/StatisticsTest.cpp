/*
 * Checks the song and page statistics by scripting the frames of chosen notes and then moving a
 * fake clock through the song. Performance prepares the song and its scoring layer; each of its
 * frames picks the current page and passes that page's record, with the song's record, to
 * ComputeStatistics. Both records gather counts from frame to frame, and a note is counted once it
 * has finished, so its script must be in place before the clock passes its end. Other tests fill
 * records by hand and call AddNoteStats or UpdateLyricsDetector directly, without a clock.
 */
#include "voicekit/scoring/Statistics.h"

#include "tests/voicekit/scoring/ScoringTestSupport.h"
#include "voicekit/scoring/PreProcessor.h"
#include "voicekit/signal/KaraokeEngineStatics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace ScoringTest;

namespace StatisticsTests
{

// One note's scripted frames: states with the sung pitch of each frame.
struct Frames
{
    vmsScoringState state;
    int count;
    float sung;
};

// Pushes a state and a sung pitch for every frame, so the two lists stay matched by index. A run
// with a count of 0 adds nothing, which the table tests use for states that do not occur.
void Script(MelodyNote& note, std::initializer_list<Frames> runs)
{
    for (const Frames& run : runs) {
        for (int i = 0; i < run.count; ++i) {
            note.PushState(run.state);
            note.PushSungNote(run.sung);
        }
    }
}

// Plays a song's statistics for player 1 as the engine does each frame: follows the page layer, numbers the
// pages from 1, and hands ComputeStatistics the current page's record.
class Performance
{
  public:
    explicit Performance(const std::string& text)
    {
        m_pSong = MakeSong(text);
        // This creates the "P1_notes" layer that NoteAt searches and that the fake host names for
        // player 1, so it has to come before either is used.
        EXPECT_EQ(PreProcessor::PreProcess(*m_pSong, "notes", "P1_notes"), VMS_OK);
        host.song = m_pSong.get();
        m_oPage = m_pSong->GetAnnotationAtTime("pages", TivDate::ZeroTime);
        // One record per page is made before playing starts, so that Frame can index the vector by
        // page number.
        for (AnnotationIterator it = m_oPage; !it.IsNull(); it.Next())
            pages.emplace_back();
    }

    // Returns the note inside the song's own layer, not a copy, so frames scripted on it are the
    // ones the statistics read. The time must lie within an element of the layer.
    MelodyNote& NoteAt(double seconds)
    {
        MelodyNote* note = m_pSong->GetAnnotationAtTime("P1_notes", Sec(seconds)).GetValueAs<MelodyNote>();
        EXPECT_NE(note, nullptr);
        return *note;
    }

    void Frame(double seconds)
    {
        host.now = Sec(seconds);
        // The comparison is strict: a frame exactly on a page's end still belongs to that page,
        // and the next frame opens the new one. At most one page is turned per call, so time must
        // advance in steps shorter than a page. After the last page's end the last page stays
        // current.
        if (!m_oPage.IsNull() && m_oPage.GetEndTime() < host.now && m_oPage.HasNext()) {
            m_oPage.Next();
            ++m_iPageNumber;
        }
        host.players[0].pageNumber = m_iPageNumber;
        const TivString* label = m_oPage.GetValueAs<TivString>();
        const uint8_t lyricsFlag = label != nullptr && *label == "L" ? 1 : 0;
        // Page numbers start at 1 but the records at 0. The player is given here as index 0,
        // although the host's methods take player 1.
        ComputeStatistics(pages[m_iPageNumber - 1], song, 0, host, lyricsFlag);
    }

    // Frames at 60 a second from..to, both included.
    void Play(double from, double to)
    {
        // Counts whole frames and divides, so no rounding error builds up over a long run.
        // Rounding the bounds keeps a product such as 1.1 x 60 on frame 66.
        for (int frame = static_cast<int>(std::lround(from * 60)); frame <= std::lround(to * 60); ++frame)
            Frame(frame / 60.0);
    }

    FakeHost host;
    SongStats song;
    std::vector<PageStats> pages;

  private:
    std::unique_ptr<KaraokeSong> m_pSong;
    AnnotationIterator m_oPage;
    uint16_t m_iPageNumber = 1;
};

class Statistics : public KitTest::KitFixture
{
  protected:
    // Three pages: three sung notes (the last ending on the page's end), two, and one.
    static std::string ThreePages()
    {
        return Trla({Layer("notes", "UINT8",
                           {{"1", "2", "60"},
                            {"2", "3", "62"},
                            {"3", "4.5", "64"},
                            {"5", "6", "65"},
                            {"6", "7", "67"},
                            {"8", "9", "69"}}),
                     Layer("pages", "STRING", {{"0", "4.5", ""}, {"4.5", "7.5", ""}, {"7.5", "10", ""}})});
    }
};

TEST_F(Statistics, PerfectAndZeroPagesAndTheMeanDistances)
{
    Performance play(ThreePages());
    // One silent frame in ten still leaves the note perfect. Its distance is 60.4 - 60 = 0.4, so
    // the silent frame's sung pitch of 0 does not enter the mean.
    Script(play.NoteAt(1.5), {{E_PITCH_OK_, 9, 60.4f}, {E_SILENCE_, 1, 0.0f}});
    Script(play.NoteAt(2.5), {{E_PITCH_OK_, 10, 62.2f}});
    Script(play.NoteAt(4.0), {{E_PITCH_OK_, 10, 64.3f}});
    Script(play.NoteAt(5.5), {{E_SILENCE_, 10, 0.0f}});
    // Noise counts no more than silence: a note without any pitched frame is a zero note.
    Script(play.NoteAt(6.5), {{E_NOISE_, 4, 0.0f}, {E_SILENCE_, 6, 0.0f}});
    // Six low frames of ten are more than half, so the note is too low. It was sung 0.6 below its
    // pitch of 69.
    Script(play.NoteAt(8.5), {{E_PITCH_LOW_, 6, 68.4f}, {E_PITCH_OK_, 4, 68.4f}});
    play.Play(0, 10.5);

    const SongStats& s = play.song;
    EXPECT_EQ(s.iNumberOfSingingNotesElapsed, 6);
    EXPECT_EQ(s.iNumberOfPerfectNotes, 3);
    EXPECT_EQ(s.iNumberOfZeroNotes, 2);
    EXPECT_EQ(s.iNumberOfTooLowNotes, 1);
    EXPECT_EQ(s.iNumberOfTooHighNotes, 0);
    EXPECT_EQ(s.iNumberOfPerfectPages, 1);
    EXPECT_EQ(s.iNumberOfZeroPages, 1);
    // While the song runs, only the pages before the current one count as elapsed; once it is
    // over, the last page is added.
    EXPECT_EQ(s.iNumberOfPagesElapsed, 3); // the song is over
    EXPECT_EQ(s.oElapsedSingingDuration, Sec(6.5));
    // Distances 0.4, 0.2 and 0.3 give a mean of 0.3; the two zero notes then count in k without adding a
    // distance, so the last note's 0.6 joins as (0.3 x 5 + 0.6) / 6.
    EXPECT_NEAR(s.fAverageDistanceFromPerfectPitch, 0.35f, 1e-5f);

    // The note ending on the first page's end finished in the second page's first frame: it is the first page's.
    EXPECT_EQ(play.pages[0].iNumberOfSingingNotesElapsed, 3);
    // The three notes last 1 + 1 + 1.5 s, so the duration of the note ending with the page is
    // credited to this page as well.
    EXPECT_EQ(play.pages[0].oElapsedSingingDuration, Sec(3.5));
    EXPECT_NEAR(play.pages[0].fAverageDistanceFromPerfectPitch, 0.3f, 1e-5f);
    EXPECT_EQ(play.pages[0].bIsPagePerfect, 1);
    EXPECT_EQ(play.pages[0].bIsPageZero, 0);
    EXPECT_EQ(play.pages[1].iNumberOfSingingNotesElapsed, 2);
    EXPECT_EQ(play.pages[1].iNumberOfZeroNotes, 2);
    EXPECT_EQ(play.pages[1].bIsPageZero, 1);
    // With zero notes only, no distance is ever added and the mean stays 0.
    EXPECT_FLOAT_EQ(play.pages[1].fAverageDistanceFromPerfectPitch, 0.0f);
    EXPECT_EQ(play.pages[2].iNumberOfTooLowNotes, 1);
    EXPECT_NEAR(play.pages[2].fAverageDistanceFromPerfectPitch, 0.6f, 1e-5f);
    EXPECT_EQ(play.pages[2].oStartTime, Sec(7.5));
}

TEST_F(Statistics, ARapNoteKeepsItsPageFromBeingPerfect)
{
    Performance play(Fixture("song.trla"));
    Script(play.NoteAt(1.5), {{E_PITCH_OK_, 10, 60.0f}});
    Script(play.NoteAt(2.5), {{E_PITCH_OK_, 10, 62.0f}});
    play.Play(0, 4.5); // into the second page

    EXPECT_EQ(play.song.iNumberOfPerfectNotes, 2);
    EXPECT_EQ(play.song.iNumberOfRapNotesElapsed, 1);
    EXPECT_EQ(play.song.oElapsedRapDuration, Sec(0.5));
    EXPECT_EQ(play.pages[0].iNumberOfRapNotesElapsed, 1);
    // Both sung notes are perfect, so the rap note alone denies the page its perfect mark. It does
    // not make it a zero page either.
    EXPECT_EQ(play.pages[0].bIsPagePerfect, 0);
    EXPECT_EQ(play.pages[0].bIsPageZero, 0);
    EXPECT_EQ(play.song.iNumberOfPerfectPages, 0);
    EXPECT_EQ(play.song.iNumberOfZeroPages, 0);
    EXPECT_EQ(play.song.iNumberOfPagesElapsed, 1);
}

TEST_F(Statistics, PagesRecordTheScoresGainedSinceTheirFirstFrame)
{
    Performance play(ThreePages());
    play.host.players[0] = {"notes", "P1_notes", "pages", 100, 20, 110, 1, 0};
    // The first frame stores the scores of 100, 20 and 110 as the page's starting point, so this
    // has to run before the host's scores change.
    play.Play(0, 1);
    play.host.players[0].pitchScore = 900;
    play.host.players[0].score = 1000;
    play.Play(1.1, 5);
    EXPECT_EQ(play.pages[0].iInitialPitchScore, 100u);
    // The gains are 900 - 100 = 800 in pitch score and 1000 - 110 = 890 overall.
    EXPECT_EQ(play.pages[0].iGlobalPitchScore, 800);
    EXPECT_EQ(play.pages[0].iGlobalScore, 890);
    // The second page takes its starting point after the rise to 900, so it has gained nothing
    // yet.
    EXPECT_EQ(play.pages[1].iInitialPitchScore, 900u);
    EXPECT_EQ(play.pages[1].iGlobalPitchScore, 0);
    // The song's record holds the host's totals as they are, not gains since the start.
    EXPECT_EQ(play.song.iGlobalPitchScore, 900u);
    EXPECT_EQ(play.song.iGlobalRapScore, 20u);
    EXPECT_EQ(play.song.iNumberOfPagesElapsed, 1);
    EXPECT_EQ(play.song.oElapsedTime, Sec(5));
    EXPECT_EQ(play.pages[1].oElapsedTime, Sec(0.5));

    play.host.players[0].pitchScore = 900 + 70000; // page scores are kept in 16 bits
    play.Frame(5.5);
    // The gain since the page's first frame is 70000, which wraps to 4464 in 16 bits.
    EXPECT_EQ(play.pages[1].iGlobalPitchScore, 70000 % 65536);
}

TEST_F(Statistics, StateShareHaveOneDivisorForSungAndRapStates)
{
    Performance play(ThreePages());
    // The counters are set by hand, as no note finishes in these frames. The calls to Frame only
    // recompute the percentages from them.
    play.song.iNumberOfTotalStates = 30;
    play.song.iNumberOfSilenceStates = 6;
    play.song.iNumberOfGoodStates = 18;
    play.song.iNumberOfTooLowStates = 3;
    play.song.iNumberOfTooHighStates = 3;
    play.Frame(0);
    EXPECT_FLOAT_EQ(play.song.fGoodStatesPercentage, 60.0f);
    EXPECT_FLOAT_EQ(play.song.fSilenceStatesPercentage, 20.0f);
    EXPECT_FLOAT_EQ(play.song.fGoodRapStatesPercentage, 0.0f); // no rap note judged
    EXPECT_FLOAT_EQ(play.song.fBadRapStatesPercentage, 0.0f);

    play.song.iNumberOfTotalRapStates = 10;
    play.song.iNumberOfSilenceRapStates = 2;
    play.song.iNumberOfGoodRapStates = 5;
    play.song.iNumberOfBadRapStates = 3;
    play.Frame(0.1);
    // The divisor is now 30 + 10 = 40 for both kinds, so the 18 good sung states fall from 60 to
    // 45 percent although their count is unchanged.
    EXPECT_FLOAT_EQ(play.song.fGoodStatesPercentage, 45.0f);
    EXPECT_FLOAT_EQ(play.song.fTooLowStatesPercentage, 7.5f);
    EXPECT_FLOAT_EQ(play.song.fGoodRapStatesPercentage, 12.5f);
    EXPECT_FLOAT_EQ(play.song.fSilenceRapStatesPercentage, 5.0f);
    EXPECT_FLOAT_EQ(play.song.fBadRapStatesPercentage, 7.5f);
}

TEST_F(Statistics, PagesToBeDetectedGetTheirVerdictThreeQuartersIn)
{
    // Through the per-frame statistics: the fixture's second page is labelled "L".
    Performance play(Fixture("song.trla"));
    // The detector reports state 1 on every frame, including those of the first page, whose label
    // asks for no detection and which must ignore it.
    play.host.players[0].detectorState = 1;
    play.Play(0, 9);
    EXPECT_EQ(play.pages[0].bHasToBeDetected, 0);
    EXPECT_EQ(play.pages[0].oGlobalLyricsDetectorState, E_NOT_TO_BE_DETECTED);
    EXPECT_EQ(play.pages[1].bHasToBeDetected, 1);
    // The engine fills the durations; without one the verdict is taken on the page's first frame.
    EXPECT_EQ(play.pages[1].oGlobalLyricsDetectorState, E_VALIDATED);

    struct Case
    {
        double elapsed;
        uint32_t state;
        LyricsDetectorStates verdict;
    };
    // Three quarters of a 4 s page is 3 s, and that moment is included: 2.9 s is too early, 3.0 s
    // decides. From then on state 1 validates, while 0 and 2 both refuse.
    const Case cases[] = {
        {2.9, 1, E_NOT_READY},     {3.0, 1, E_VALIDATED}, {3.0, 2, E_NOT_VALIDATED},
        {3.5, 0, E_NOT_VALIDATED}, {3.0, 3, E_NOT_READY}, // not a detector state: ignored
    };
    for (const Case& c : cases) {
        PageStats page;
        page.bHasToBeDetected = 1;
        page.oDuration = Sec(4);
        page.oElapsedTime = Sec(c.elapsed);
        UpdateLyricsDetector(c.state, &page);
        EXPECT_EQ(page.oGlobalLyricsDetectorState, c.verdict) << c.elapsed << " " << c.state;
        if (c.state <= 2) {
            EXPECT_EQ(page.iCurrentLyricsDetectorState, c.state);
        }
    }

    PageStats page;
    page.bHasToBeDetected = 1;
    page.oDuration = Sec(4);
    page.oElapsedTime = Sec(3);
    UpdateLyricsDetector(1, &page);
    page.oElapsedTime = Sec(3.5);
    UpdateLyricsDetector(2, &page); // the verdict does not change afterwards
    EXPECT_EQ(page.oGlobalLyricsDetectorState, E_VALIDATED);

    // The page is past its three quarters and the detector reports state 1, which would validate a
    // page to be detected; here the verdict must stay untouched.
    PageStats spoken;
    spoken.oElapsedTime = Sec(3.5);
    spoken.oDuration = Sec(4);
    spoken.oGlobalLyricsDetectorState = E_NOT_TO_BE_DETECTED;
    UpdateLyricsDetector(1, &spoken);
    EXPECT_EQ(spoken.oGlobalLyricsDetectorState, E_NOT_TO_BE_DETECTED);
}

TEST_F(Statistics, TooLowAndTooHighNeedMoreThanHalfTheStates)
{
    struct Case
    {
        int low, high, ok;
        int tooLow, tooHigh;
    };
    // Low and high frames are weighed separately, each against all the states. With 3 low, 3 high
    // and 4 good, six of ten are off pitch, yet neither kind passes half. The last case has no
    // states at all.
    const Case cases[] = {{6, 0, 4, 1, 0}, {5, 0, 5, 0, 0}, {0, 6, 4, 0, 1}, {3, 3, 4, 0, 0}, {0, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        MelodyNote note(60, E_NOTE, Sec(0), Sec(1));
        Script(note, {{E_PITCH_LOW_, c.low, 59.0f}, {E_PITCH_HIGH_, c.high, 61.0f}, {E_PITCH_OK_, c.ok, 60.0f}});
        // Fresh records for each case keep the expected counts at 0 or 1. The same call feeds
        // both, so checking the low count on the page and the high one on the song covers the two.
        PageStats page;
        SongStats song;
        AddNoteStats(&note, &page, &song);
        EXPECT_EQ(page.iNumberOfTooLowNotes, c.tooLow) << c.low << "/" << c.high;
        EXPECT_EQ(song.iNumberOfTooHighNotes, c.tooHigh) << c.low << "/" << c.high;
        EXPECT_EQ(page.iNumberOfSingingNotesElapsed, 1);
    }
}

// Statistics started in the middle of a song whose first note starts the song: the note passed in the first
// frame finished before any page record was current, and is counted for the song alone.
TEST_F(Statistics, ANoteFinishedBeforeAnyPageRecordCountsForTheSongOnly)
{
    Performance play(Trla(
        {Layer("notes", "UINT8", {{"0", "1", "60"}, {"3", "4", "62"}}), Layer("pages", "STRING", {{"0", "5", ""}})}));
    // The first frame falls at 2.5 s, when the first note is over and the second has not begun.
    // Nothing was scripted on the first note, so it counts as a zero note.
    play.Play(2.5, 2.6);
    EXPECT_EQ(play.song.iNumberOfSingingNotesElapsed, 1);
    EXPECT_EQ(play.song.iNumberOfZeroNotes, 1);
    EXPECT_EQ(play.pages[0].iNumberOfSingingNotesElapsed, 0);
}

TEST_F(Statistics, APageWithoutSungNotesIsNeitherPerfectNorZero)
{
    Performance play(
        Trla({Layer("notes", "UINT8", {{"0.5", "1.5", "60"}, {"4.5", "5.5", "62"}}),
              Layer("pages", "STRING", {{"0", "2", ""}, {"2", "4", ""}, {"4", "6", ""}, {"6", "7", ""}})}));
    Script(play.NoteAt(1), {{E_PITCH_OK_, 10, 60.0f}});
    play.Play(0, 7);
    EXPECT_EQ(play.pages[1].iNumberOfSingingNotesElapsed, 0);
    // No sung note spoils either mark, so an empty page's record carries both. The song's counters
    // below leave such pages out.
    EXPECT_EQ(play.pages[1].bIsPagePerfect, 1);
    EXPECT_EQ(play.pages[1].bIsPageZero, 1);
    EXPECT_EQ(play.song.iNumberOfPerfectPages, 1); // the first page
    EXPECT_EQ(play.song.iNumberOfZeroPages, 1);    // the third page's unsung note
    // The last frame falls exactly on the song's end at 7 s, which already counts as over;
    // otherwise the fourth page would be missing.
    EXPECT_EQ(play.song.iNumberOfPagesElapsed, 4);
}

TEST_F(Statistics, ASongWithoutPagesOrScoringLayerCountsNothing)
{
    // The notes are never preprocessed, so no scoring layer exists, and the page layer has no
    // intervals. Both iterators in the statistics therefore have to stay null.
    const auto song = MakeSong(Trla({Layer("notes", "UINT8", {{"1", "2", "60"}}), Layer("pages", "STRING", {})}));
    FakeHost host;
    host.song = song.get();
    host.players[0].pageNumber = 0;
    SongStats stats;
    PageStats page;
    // 180 frames reach 2.98 s, past the song's end at 2 s, so the handling of a finished song is
    // run as well.
    for (int frame = 0; frame < 180; ++frame) {
        host.now = Sec(frame / 60.0);
        ComputeStatistics(page, stats, 0, host, 0);
    }
    EXPECT_TRUE(stats.oCurrentPage.IsNull());
    EXPECT_TRUE(stats.oCurrentMelodyNote.IsNull());
    EXPECT_EQ(stats.iNumberOfSingingNotesElapsed, 0);
    EXPECT_EQ(stats.iNumberOfPerfectPages, 0);
    EXPECT_EQ(stats.iNumberOfPagesElapsed, 0); // the song is over: page number 0

    // Without a song at all.
    host.song = nullptr;
    // A new record, so that a null page here cannot be left over from the calls above.
    SongStats none;
    ComputeStatistics(page, none, 0, host, 0);
    EXPECT_TRUE(none.oCurrentPage.IsNull());
}

} // namespace StatisticsTests
