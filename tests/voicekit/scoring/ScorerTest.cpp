// The scorers' per-note decisions: gap polishing inside a note and at its end, and the rap verdict from the
// singer's energies and pitch qualities against the reference print.
#include "voicekit/scoring/KaraokePlayer.h"
#include "voicekit/scoring/MelodyScorer.h"
#include "voicekit/scoring/RapScorer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace Tivrel::VoiceMelodyScoring;
using Tivrel::Foundation::TivDate;

// The note lasts the given time, but its frame lists start empty. The tests push the frames
// themselves, so the number of frames need not fill the note's length.
MelodyNote SungNote(double seconds)
{
    return MelodyNote(60, E_NOTE, TivDate(), TivDate::FromSeconds(seconds));
}

// Copies the display states into a plain vector, which EXPECT_EQ can compare with an expected
// vector in one go.
std::vector<vmsGraphicalState> States(const MelodyNote& note)
{
    const auto& g = note.GetGraphicalStatesList();
    return std::vector<vmsGraphicalState>(g.begin(), g.end());
}

// Adds each frame to both lists, so scoring state i and display state i describe the same frame.
// The display state is derived from its own frame alone; any filling of gaps seen later was done
// by the polishing step.
void Push(MelodyNote& note, vmsScoringState state, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        note.PushState(state);
        note.PushGraphicalState(MelodyScorer::ComputeGraphicalState(state));
    }
}

TEST(MelodyScorerPolish, AGapOfUpTo350MsClosedBySingingTakesTheReturningState)
{
    // The frame duration is static and shared by every test in the process, so the tests that
    // depend on milliseconds set it first. At 16.67 ms, 20 frames last 333.4 ms and are filled,
    // while 21 last 350.07 ms and just miss the 350 ms limit.
    MelodyScorer::s_fFrameDuration = 16.67f;
    for (uint32_t gap : {20u, 21u}) {
        MelodyNote note = SungNote(2.0);
        Push(note, E_PITCH_LOW_, 5);
        Push(note, E_SILENCE_, gap);
        Push(note, E_PITCH_OK_, 1);
        MelodyScorer::OnFramePolish(note);
        const std::vector<vmsGraphicalState> g = States(note);
        ASSERT_EQ(g.size(), 5 + gap + 1);
        // Counts the on-pitch states expected at the end: the 20 gap frames plus the returning
        // one, or the returning one alone when the gap stays empty.
        const uint32_t filled = gap == 20 ? 21 : 1;
        for (uint32_t i = 0; i < g.size(); ++i)
            EXPECT_EQ(g[i], i < 5 ? E_GRAPHICAL_STATE_LOW
                                  : (i >= g.size() - filled ? E_GRAPHICAL_STATE_OK : E_GRAPHICAL_STATE_EMPTY))
                << "gap " << gap << " index " << i;
    }
}

TEST(MelodyScorerPolish, ANoteEndingInNoiseThenShortSilenceKeepsItsLastPitchedState)
{
    MelodyScorer::s_fFrameDuration = 16.67f;
    MelodyNote note = SungNote(1.0);
    Push(note, E_PITCH_OK_, 5);
    Push(note, E_NOISE_, 10);
    // 15 silent frames last 250 ms, under the 300 ms limit. The noise before them is filled too,
    // so all 30 states take the on-pitch state.
    Push(note, E_SILENCE_, 15);
    MelodyScorer::EndPolishing(note);
    EXPECT_EQ(States(note), std::vector<vmsGraphicalState>(30, E_GRAPHICAL_STATE_OK));

    // A tail of silence longer than 300 ms stays empty.
    MelodyNote longTail = SungNote(1.0);
    Push(longTail, E_PITCH_HIGH_, 5);
    // 19 frames last 316.7 ms, just over the limit.
    Push(longTail, E_SILENCE_, 19);
    MelodyScorer::EndPolishing(longTail);
    const std::vector<vmsGraphicalState> g = States(longTail);
    ASSERT_EQ(g.size(), 24u);
    EXPECT_EQ(g[4], E_GRAPHICAL_STATE_HIGH);
    EXPECT_EQ(g[5], E_GRAPHICAL_STATE_EMPTY);
}

TEST(MelodyScorerScore, OnPitchFramesOverTheNoteGiveThePitchAndMelodicScores)
{
    MelodyNote note = SungNote(1.0); // 61 frames
    Push(note, E_PITCH_OK_, 30);
    Push(note, E_PITCH_HIGH_, 10);
    uint8_t pitch = 0, temp = 0;
    MelodyScorer::ComputeMelodyNoteScore(note, nullptr, pitch, temp);
    EXPECT_EQ(pitch, 75); // 30 of 40 display states
    // 30 / 51 is 58.8, rounded to 59. The ten high frames are left out of this divisor, though
    // they do count among the 40 of the pitch score.
    EXPECT_EQ(temp, 59);  // 30 on pitch over 30 + the 21 frames still to come
}

// A rap note whose per-frame energies and qualities give the singer's print (0, 1 quieter, 2 louder).
struct RapCase
{
    const char* name;
    std::string reference;
    std::string singer;
    bool validated;
    bool silent;
};

MelodyNote RapNote(const RapCase& c)
{
    MelodyNote note(0, E_RAP, TivDate(), TivDate::FromSeconds(1.0));
    for (size_t i = 0; i < c.reference.size(); ++i) {
        // A singer's string shorter than the reference counts as silence for the remaining frames.
        const char s = i < c.singer.size() ? c.singer[i] : '0';
        note.PushReferenceRapPrint(static_cast<uint8_t>(c.reference[i] - '0'));
        // The singer's digits are not stored as a print. They become energies and qualities, from
        // which JudgeNote has to work out the print, so the test covers that step as well as the
        // matching.
        note.PushPitchEnergy(s == '2' ? 0.9f : (s == '1' ? 0.2f : 0.0f));
        note.PushPitchQuality(s == '0' ? 0.0f : 1.0f);
    }
    return note;
}

TEST(RapScorerJudge, PrintsAreMatchedWithSlackAndRejectedByTheRules)
{
    // The late singer is the reference moved right by three frames and cut to its length. The
    // shouting singer fills all ten paused frames of twenty. In the last case the singer's sound
    // stops seven times where the reference stops once.
    const RapCase cases[] = {
        {"same print", "2200220010", "2200220010", true, false},
        {"three frames late", "2222000022220000222200", "0002222000022220000222", true, false},
        {"silent reference", "0000000000", "0000000000", true, true},
        {"silent singer", "2200220022", "0000000000", false, true},
        {"shouting against pauses", "22222000002222200000", "22222222222222222222", false, false},
        {"too many syllable endings", "2222222222220000", "2020202020202000", false, false},
    };
    for (const RapCase& c : cases) {
        MelodyNote note = RapNote(c);
        bool silent = false;
        EXPECT_EQ(RapScorer::JudgeNote(note, silent), c.validated) << c.name;
        EXPECT_EQ(silent, c.silent) << c.name;
        EXPECT_EQ(note.GetPlayerRapPrintList().size(), c.reference.size()) << c.name;
    }
}

TEST(RapScorerJudge, WeakEnergyIsNotNormalisedAndGivesASilentPrint)
{
    RapCase c{"weak", "2020", "2020", false, true};
    MelodyNote note = RapNote(c);
    // Only the energies are lowered; the qualities stay at 1 for the voiced frames. The silent
    // print therefore comes from the weak energy alone.
    for (float& e : note.GetPitchEnergiesList())
        e = e > 0.0f ? 0.05f : 0.0f;
    bool silent = false;
    EXPECT_FALSE(RapScorer::JudgeNote(note, silent));
    EXPECT_TRUE(silent);
    // Reads the note's own list back after judging: a value scaled up in place would no longer be
    // 0.05.
    EXPECT_FLOAT_EQ(note.GetPitchEnergiesList()[0], 0.05f);
}

} // namespace
