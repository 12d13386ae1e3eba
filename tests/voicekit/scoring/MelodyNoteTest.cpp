/*
 * Checks what a MelodyNote records while it is sung and what is worked out from it afterwards.
 * Type and times fix the room in the note's arrays at construction; the Push calls then fill them
 * frame by frame, and verdicts, mean pitch distance and lookups at a date use only what was
 * gathered. Maximum scores also need the multipliers of a KaraokeSong, passed in directly or
 * reached through the current ScoringHost.
 */
#include "voicekit/scoring/MelodyNote.h"

#include "tests/voicekit/scoring/ScoringTestSupport.h"

#include <gtest/gtest.h>

using namespace ScoringTest;

namespace MelodyNoteTests
{

class Note : public KitTest::KitFixture
{
};

MelodyNote Sung(double start, double end, uint8_t pitch = 60, uint16_t golden = 1)
{
    return MelodyNote(pitch, E_NOTE, Sec(start), Sec(end), golden);
}

void PushStates(MelodyNote& note, std::initializer_list<std::pair<vmsScoringState, int>> runs)
{
    for (const auto& [state, count] : runs) {
        for (int i = 0; i < count; ++i)
            note.PushState(state);
    }
}

// The difference a - b is brought between -6 and 6 by whole octaves, and both ends keep their
// sign: 66 against 60 gives 6, 54 gives -6. Beyond an end it wraps: 6.5 - 12 = -5.5 and -7 + 12 =
// 5.
TEST(DeltaMidiPitchMod12, FoldsTheSignedDistanceIntoOneOctave)
{
    struct Case
    {
        float a, b, expected;
    };
    const Case cases[] = {
        {61.0f, 60.0f, 1.0f},    {66.0f, 60.0f, 6.0f},  {66.5f, 60.0f, -5.5f}, {53.0f, 60.0f, 5.0f},
        {48.0f, 60.0f, 0.0f},    {54.0f, 60.0f, -6.0f}, {67.0f, 60.0f, -5.0f}, {47.0f, 60.0f, -1.0f},
        {59.25f, 60.0f, -0.75f}, {84.0f, 60.0f, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ComputeDeltaMidiPitchMod12(c.a, c.b), c.expected) << c.a << " against " << c.b;
    EXPECT_NEAR(ComputeDeltaMidiPitchMod12(72.3f, 60.0f), 0.3f, 1e-5f); // an octave error costs nothing
}

TEST_F(Note, ConstructionSetsTheReferenceValues)
{
    const MelodyNote empty;
    EXPECT_EQ(empty.GetMidiPitch(), 0);
    EXPECT_EQ(empty.GetNoteType(), E_NOT_EVALUATED);
    EXPECT_EQ(empty.GetGoldenWeight(), 1);
    EXPECT_EQ(empty.GetStatesList().capacity(), 0u);

    // 300 wraps to 300 - 256 = 44, which still counts as golden; a weight of 1 does not.
    const MelodyNote note(69, E_NOTE, Sec(2), Sec(3.5), 300); // the weight is kept in 8 bits
    EXPECT_EQ(note.GetMidiPitch(), 69);
    // The expected value lies just below the usual 440 Hz for MIDI note 69, and the tolerance is
    // narrow enough to reject 440.
    EXPECT_NEAR(note.GetPitch(), 439.84f, 0.01f);
    EXPECT_EQ(note.GetGoldenWeight(), 44);
    EXPECT_TRUE(note.IsNoteGolden());
    EXPECT_TRUE(note.IsPitchNote());
    EXPECT_FALSE(note.IsRapNote());
    EXPECT_EQ(note.GetNoteDuration(), Sec(1.5));
    EXPECT_FALSE(Sung(0, 1).IsNoteGolden());
}

TEST_F(Note, ArraysHoldTheNoteFramesAndDropTheRest)
{
    MelodyNote note = Sung(10.0, 10.5);
    MelodyNote rap(0, E_RAP, Sec(10.0), Sec(10.5));
    EXPECT_EQ(note.GetStatesList().capacity(), 31u);

    // Read after both notes are built, so it covers the pushes alone: room is claimed at
    // construction, and frames past the 31st are dropped rather than growing an array.
    const uint64_t claims = KitTest::Hooks().claims;
    for (int i = 0; i < 40; ++i) {
        note.PushState(E_PITCH_OK_);
        note.PushSungNote(60.0f + i);
        note.PushGraphicalState(E_GRAPHICAL_STATE_OK);
        note.PushEnergy(0.5f);
        note.PushPitchEnergy(0.1f);
        note.PushPitchQuality(0.9f);
        note.PushReferenceRapPrint(1);
        note.PushPlayerRapPrint(2);
        rap.PushPitchEnergy(0.1f);
        rap.PushPitchQuality(0.9f);
        rap.PushReferenceRapPrint(1);
        rap.PushPlayerRapPrint(2);
    }
    EXPECT_EQ(KitTest::Hooks().claims, claims) << "scoring frames must not claim memory";

    EXPECT_EQ(note.GetStatesList().size(), 31u);
    EXPECT_EQ(note.GetSungNotesList().size(), 31u);
    EXPECT_EQ(note.GetGraphicalStatesList().size(), 31u);
    EXPECT_EQ(note.GetEnergiesList().size(), 31u);
    EXPECT_FLOAT_EQ(note.GetSungNotesList().back(), 90.0f); // the first 31 frames are kept
    // Only a rap note has room for rap evidence.
    EXPECT_EQ(note.GetPitchEnergiesList().size(), 0u);
    EXPECT_EQ(note.GetPlayerRapPrintList().size(), 0u);
    EXPECT_EQ(rap.GetPitchEnergiesList().size(), 31u);
    EXPECT_EQ(rap.GetPitchQualitiesList().size(), 31u);
    EXPECT_EQ(rap.GetReferenceRapPrintList().size(), 31u);
    EXPECT_EQ(rap.GetPlayerRapPrintList().size(), 31u);
}

// The frame count comes from the note's length in the song's file; the verdicts count frames in 16 bits, so a
// note keeps at most 65535 of them whatever its length, and a day-long filler claims no gigabytes.
TEST_F(Note, AVeryLongNoteKeepsAtMostSixtyFiveThousandFrames)
{
    // Room is 60 frames a second plus one: 60 x 60 + 1 = 3601 and 1092 x 60 + 1 = 65521. For 1200
    // seconds that would be 72001, so the limit applies.
    EXPECT_EQ(MelodyNote::FrameCapacity(Sec(60)), 3601u);
    EXPECT_EQ(MelodyNote::FrameCapacity(Sec(1092)), 65521u);
    EXPECT_EQ(MelodyNote::FrameCapacity(Sec(1200)), 65535u);
    EXPECT_EQ(MelodyNote::FrameCapacity(Sec(2e9)), 65535u);

    MelodyNote note = Sung(0, 1200, 60);
    for (int i = 0; i < 70000; ++i)
        note.PushSungNote(i % 2 == 0 ? 61.0f : 59.5f);
    EXPECT_EQ(note.GetSungNotesList().size(), 65535u);
    // 32768 frames one semitone off and 32767 half a semitone off.
    EXPECT_NEAR(note.GetDistanceFromPerfectPitch(), (32768.0 + 0.5 * 32767.0) / 65535.0, 1e-3);
}

TEST_F(Note, AFailedClaimLeavesANoteThatRecordsNothing)
{
    // Only the next claim fails, so this has to come right before the note is built. The states
    // array then drops its pushes while the sung notes, claimed separately, still record. Without
    // states the note is judged zero.
    KitTest::Hooks().failNext = true; // the states array
    MelodyNote note = Sung(0, 1);
    note.PushState(E_PITCH_OK_);
    note.PushSungNote(60.0f);
    EXPECT_EQ(note.GetStatesList().size(), 0u);
    EXPECT_EQ(note.GetSungNotesList().size(), 1u);
    EXPECT_TRUE(note.IsNoteZero());
}

// Perfect needs a share of E_PITCH_OK_ strictly above 0.8, so 9 of 10 passes. Zero means no state
// besides silence and noise, which includes a note with no states at all. A rap note gets neither
// verdict, even when empty.
TEST_F(Note, PerfectAndZeroVerdicts)
{
    MelodyNote eight = Sung(0, 1);
    PushStates(eight, {{E_PITCH_OK_, 8}, {E_PITCH_LOW_, 2}});
    EXPECT_FALSE(eight.IsNotePerfect()); // 0.8 is not above 0.8
    EXPECT_FALSE(eight.IsNoteZero());

    MelodyNote nine = Sung(0, 1);
    PushStates(nine, {{E_PITCH_OK_, 9}, {E_SILENCE_, 1}});
    EXPECT_TRUE(nine.IsNotePerfect());

    MelodyNote quiet = Sung(0, 1);
    EXPECT_FALSE(quiet.IsNotePerfect());
    EXPECT_TRUE(quiet.IsNoteZero());
    PushStates(quiet, {{E_SILENCE_, 5}, {E_NOISE_, 5}});
    EXPECT_TRUE(quiet.IsNoteZero());
    quiet.PushState(E_PITCH_HIGH_);
    EXPECT_FALSE(quiet.IsNoteZero());

    MelodyNote rap(0, E_RAP, Sec(0), Sec(1));
    EXPECT_FALSE(rap.IsNotePerfect());
    EXPECT_FALSE(rap.IsNoteZero());
}

TEST_F(Note, DistanceFromPerfectPitchIsTheMeanFoldedDistanceOfThePitchedFrames)
{
    MelodyNote note = Sung(0, 1, 60);
    EXPECT_FLOAT_EQ(note.GetDistanceFromPerfectPitch(), 0.0f);
    // Entries of 0 are frames without pitch and count in neither the sum nor the divisor. The
    // others are 1, 0.5 (12.5 less an octave) and 1 semitone away, so 2.5 over 3 frames.
    for (float sung : {61.0f, 0.0f, 72.5f, 59.0f, 0.0f})
        note.PushSungNote(sung);
    EXPECT_FLOAT_EQ(note.GetDistanceFromPerfectPitch(), 2.5f / 3.0f);

    MelodyNote silent = Sung(0, 1, 60);
    silent.PushSungNote(0.0f);
    EXPECT_FLOAT_EQ(silent.GetDistanceFromPerfectPitch(), 0.0f);

    // A reference pitch of 0 also gives distance 0, so a result of 0 does not by itself mean the
    // note was sung well.
    MelodyNote noReference(0, E_NOTE, Sec(0), Sec(1));
    noReference.PushSungNote(61.0f);
    EXPECT_FLOAT_EQ(noReference.GetDistanceFromPerfectPitch(), 0.0f);
}

TEST_F(Note, ProgressAndTheEntriesAtADate)
{
    MelodyNote note = Sung(2, 4);
    EXPECT_FLOAT_EQ(note.GetNoteProgress(Sec(1)), 0.0f);
    EXPECT_FLOAT_EQ(note.GetNoteProgress(Sec(2)), 0.0f);
    EXPECT_FLOAT_EQ(note.GetNoteProgress(Sec(3)), 0.5f);
    EXPECT_FLOAT_EQ(note.GetNoteProgress(Sec(4)), 1.0f);
    EXPECT_FLOAT_EQ(note.GetNoteProgress(Sec(9)), 1.0f);
    // With equal start and end there is no duration to divide by; such a note counts as finished.
    EXPECT_FLOAT_EQ(MelodyNote(60, E_NOTE, Sec(2), Sec(2)).GetNoteProgress(Sec(2)), 1.0f);

    EXPECT_FLOAT_EQ(note.GetSungNoteAt(Sec(3)), 0.0f); // nothing gathered yet
    EXPECT_FLOAT_EQ(note.GetEnergyAt(Sec(3)), 0.0f);
    for (int i = 0; i < 5; ++i) {
        note.PushSungNote(60.0f + i);
        note.PushEnergy(0.1f * (i + 1));
    }
    EXPECT_FLOAT_EQ(note.GetSungNoteAt(Sec(2)), 60.0f);
    // The index is progress times the last gathered index: 0.5 x 4 = 2, hence 62. It follows the
    // five entries gathered, not the room for 121.
    EXPECT_FLOAT_EQ(note.GetSungNoteAt(Sec(3)), 62.0f);
    EXPECT_FLOAT_EQ(note.GetSungNoteAt(Sec(3.9)), 63.0f); // 0.95 x 4 = 3.8, truncated
    EXPECT_FLOAT_EQ(note.GetSungNoteAt(Sec(4)), 64.0f);   // the last entry gathered
    EXPECT_FLOAT_EQ(note.GetEnergyAt(Sec(4)), 0.5f);
}

TEST_F(Note, ACopyKeepsTheEvidenceAndFrameLimitButNotTheRunningScore)
{
    MelodyNote note(0, E_RAP, Sec(1), Sec(1.5));
    note.PushState(E_NOISE_);
    note.PushPitchEnergy(0.7f);
    note.PushPlayerRapPrint(2);
    note.SetPitchScore(40);
    note.SetTempScore(55);
    note.SetWeight(0.25f);
    note.SetRapNoteValidated(1);

    MelodyNote copy(note);
    MelodyNote assigned;
    // The target starts without room, so assignment has to provide it. Both copies hold one state
    // yet keep a capacity of 31, and can go on recording as far as the source could.
    assigned = note;
    for (const MelodyNote* c : {&copy, &assigned}) {
        EXPECT_EQ(c->GetNoteType(), E_RAP);
        EXPECT_EQ(c->GetStartTime(), Sec(1));
        EXPECT_EQ(c->GetEndTime(), Sec(1.5));
        EXPECT_EQ(c->GetPitchScore(), 40);
        EXPECT_EQ(c->GetMelodicScore(), 0);
        EXPECT_FLOAT_EQ(c->GetWeight(), 0.25f);
        EXPECT_EQ(c->GetRapNoteValidated(), 1);
        EXPECT_EQ(c->GetStatesList().size(), 1u);
        EXPECT_EQ(c->GetStatesList().capacity(), 31u);
        EXPECT_EQ(c->GetPitchEnergiesList().capacity(), 31u);
        EXPECT_FLOAT_EQ(c->GetPitchEnergiesList()[0], 0.7f);
        EXPECT_EQ(c->GetPlayerRapPrintList()[0], 2);
    }
}

TEST_F(Note, MaximumScoreIsTheNoteShareOfTheTrackPoints)
{
    auto song = MakeSong("");
    song->AddScoreMultipliers("notes", 50.0f, 7.0f);
    song->AddScoreMultipliers("zero", std::numeric_limits<float>::infinity(), 1.0f);

    // Golden weight times length in hundredths of a second times the pitch multiplier. A rap note
    // gets 0 although its track has a rap multiplier of 7.
    EXPECT_EQ(Sung(0, 1.5).GetMaxScore(*song, "notes"), 7500u); // 1 x 150 x 50
    EXPECT_EQ(Sung(0, 1.5, 60, 2).GetMaxScore(*song, "notes"), 15000u);
    EXPECT_EQ(MelodyNote(0, E_RAP, Sec(0), Sec(1.5)).GetMaxScore(*song, "notes"), 0u);
    EXPECT_EQ(MelodyNote(0, E_SILENCE, Sec(0), Sec(1.5)).GetMaxScore(*song, "notes"), 0u);
    EXPECT_EQ(Sung(0, 1.5).GetMaxScore(*song, "other"), 0u); // no multiplier for the track
    // A track whose sung notes all weigh 0 has an infinite multiplier: its notes are worth 0, not a NaN.
    EXPECT_EQ(Sung(0, 1.5, 60, 0).GetMaxScore(*song, "zero"), 0u);

    // The player form asks the current host for the song and the player's track.
    const MelodyNote note = Sung(0, 2);
    EXPECT_EQ(note.GetMaxScore(2), 0u); // no host
    {
        // The inner block ends the host's life before the last check, which relies on its
        // destructor having run.
        FakeHost host;
        host.song = song.get();
        host.players[1].midiTrack = "notes";
        ScoringHost::SetCurrent(&host);
        // Player 2 is entry 1 of the host's players: 1 x 200 x 50 = 10000.
        EXPECT_EQ(note.GetMaxScore(2), 10000u);
        host.song = nullptr;
        EXPECT_EQ(note.GetMaxScore(2), 0u);
    }
    EXPECT_EQ(ScoringHost::GetCurrent(), nullptr) << "a host leaving takes itself out";
}

} // namespace MelodyNoteTests
