#include "voicekit/scoring/PreProcessor.h"

#include "tests/voicekit/scoring/ScoringTestSupport.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/signal/KaraokeEngineStatics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ScoringTest;
using Tivrel::AnnotationLibrary::IntervalLayer;

namespace PreProcessorTests
{

class PreProcess : public KitTest::KitFixture
{
  protected:
    // The song "notes" from 0 to end, with the given note intervals; the end comes from a page layer.
    static std::string Notes(const std::vector<Span>& notes, const char* end = "4")
    {
        return Trla({Layer("notes", "UINT8", notes), Layer("pages", "STRING", {{"0", end, ""}})});
    }
    static std::vector<Element> Build(const std::string& text, const char* track = "notes")
    {
        const auto song = MakeSong(text);
        EXPECT_EQ(PreProcessor::PreProcess(*song, track, "P1_notes"), VMS_OK);
        return Elements(*song, "P1_notes");
    }
};

TEST_F(PreProcess, TheFixtureBecomesAScoringLayerCoveringTheSong)
{
    const auto song = MakeSong(Fixture("song.trla"));
    ASSERT_EQ(PreProcessor::PreProcess(*song, "notes", "P1_notes"), VMS_OK);
    const std::vector<Element> expected = {
        E(0, 1, E_NOT_EVALUATED, 60),    // the lead-in, carrying the first note's pitch
        E(1, 2, E_NOTE, 60),             //
        E(2, 2.02, E_NOT_EVALUATED, 62), // a 20 ms gap is not scored
        E(2.02, 3, E_NOTE, 62),          //
        E(3, 3.5, E_SILENCE, 0),         //
        E(3.5, 4, E_RAP, 0),             //
        E(4, 4.03, E_NOT_EVALUATED, 64), // a 30 ms note is not scored
        E(4.03, 5, E_SILENCE, 0),        //
        E(5, 6.5, E_NOTE, 65, 3),        // golden
        E(6.5, 7, E_SILENCE, 0),         //
        E(7, 8, E_NOTE, 67),             //
        E(8, 9, E_NOT_EVALUATED, 67),    // the tail to the song's end
    };
    EXPECT_EQ(Elements(*song, "P1_notes"), expected);
    const AnnotationIterator layer = song->GetAnnotationAtTime("P1_notes", TivDate::ZeroTime);
    EXPECT_EQ(layer.GetAnnotationType(), E_INTERVAL_MELODY_NOTE);
    EXPECT_EQ(layer.GetLayer()->GetLayerType(), 1u);
    EXPECT_STREQ(layer.GetLayer()->GetDataTypeName(), "UNKNOWN");

    // The backing part of the same song, as player 2 would have it.
    ASSERT_EQ(PreProcessor::PreProcess(*song, "backing_notes", "P2_backing_notes"), VMS_OK);
    EXPECT_EQ(Elements(*song, "P2_backing_notes"), (std::vector{E(0, 2.5, E_NOTE, 55), E(2.5, 4.5, E_NOT_EVALUATED, 57),
                                                                E(4.5, 6, E_NOTE, 57), E(6, 9, E_NOT_EVALUATED, 57)}));
}

TEST_F(PreProcess, GapsAndShortNotesAtTheirBoundaries)
{
    // Two notes 20 ms apart: the gap is a filler; the song's lead-in and tail are fillers.
    EXPECT_EQ(Build(Notes({{"1", "2", "60"}, {"2.02", "3", "62"}})),
              (std::vector{E(0, 1, E_NOT_EVALUATED, 60), E(1, 2, E_NOTE, 60), E(2, 2.02, E_NOT_EVALUATED, 62),
                           E(2.02, 3, E_NOTE, 62), E(3, 4, E_NOT_EVALUATED, 62)}));
    // The same with the second note at 2.5: a silence.
    EXPECT_EQ(Build(Notes({{"1", "2", "60"}, {"2.5", "3", "62"}}))[2], E(2, 2.5, E_SILENCE, 0));
    // 30 ms gaps are fillers, 31 ms gaps silences.
    EXPECT_EQ(Build(Notes({{"1", "2", "60"}, {"2.03", "3", "62"}}))[2], E(2, 2.03, E_NOT_EVALUATED, 62));
    EXPECT_EQ(Build(Notes({{"1", "2", "60"}, {"2.031", "3", "62"}}))[2], E(2, 2.031, E_SILENCE, 0));
    // A note of 30 ms is not scored; one of 31 ms is.
    EXPECT_EQ(Build(Notes({{"1", "1.03", "60"}}))[1], E(1, 1.03, E_NOT_EVALUATED, 60));
    EXPECT_EQ(Build(Notes({{"1", "1.031", "60"}}))[1], E(1, 1.031, E_NOTE, 60));
    // A note ending at the song's end leaves no tail.
    EXPECT_EQ(Build(Notes({{"1", "4", "60"}})), (std::vector{E(0, 1, E_NOT_EVALUATED, 60), E(1, 4, E_NOTE, 60)}));
}

TEST_F(PreProcess, TheFirstGapIsAFillerWhateverItsLength)
{
    // No lead-in: the first gap between notes is then the filler, a later one a silence.
    EXPECT_EQ(Build(Notes({{"0", "1", "60"}, {"2", "3", "62"}, {"3.5", "3.8", "64"}})),
              (std::vector{E(0, 1, E_NOTE, 60), E(1, 2, E_NOT_EVALUATED, 62), E(2, 3, E_NOTE, 62),
                           E(3, 3.5, E_SILENCE, 0), E(3.5, 3.8, E_NOTE, 64), E(3.8, 4, E_NOT_EVALUATED, 64)}));
}

TEST_F(PreProcess, RapAndGoldenNotes)
{
    // A pitch of 0 is a rap note; with a golden interval at its start it is a sung note of pitch 0.
    const std::string rap = Layer("notes_rap", "UINT8", {{"1", "3", "1"}});
    EXPECT_EQ(Build(Trla({Layer("notes", "UINT8", {{"1", "2", "0"}, {"2", "3", "0"}}), rap,
                          Layer("notes_golden", "UINT8", {{"2", "3", "4"}})})),
              (std::vector{E(0, 1, E_NOT_EVALUATED, 0), E(1, 2, E_RAP, 0), E(2, 3, E_NOTE, 0, 4)}));

    // The golden layer is matched in order and moves on only when used: an interval starting between two notes
    // stops every later golden weight.
    const std::string notes = Layer("notes", "UINT8", {{"1", "2", "60"}, {"3", "4", "62"}, {"5", "6", "64"}});
    EXPECT_EQ(Build(Trla({notes, Layer("notes_golden", "UINT8", {{"2.5", "3", "5"}, {"3", "4", "2"}})})),
              (std::vector{E(0, 1, E_NOT_EVALUATED, 60), E(1, 2, E_NOTE, 60), E(2, 3, E_SILENCE, 0),
                           E(3, 4, E_NOTE, 62), E(4, 5, E_SILENCE, 0), E(5, 6, E_NOTE, 64)}));
    const auto golden = Build(Trla({notes, Layer("notes_golden", "UINT8", {{"1", "2", "2"}, {"5", "6", "3"}})}));
    EXPECT_EQ(golden[1].golden, 2);
    EXPECT_EQ(golden[3].golden, 1);
    EXPECT_EQ(golden[5].golden, 3);
}

// The reader keeps the first of two overlapping notes (an interval layer holds no overlap), and notes of no
// length not at all: the scoring layer is built from what is left.
TEST_F(PreProcess, OverlappingAndEmptyNotesOfTheTextAreLeftOutByTheReader)
{
    EXPECT_EQ(Build(Notes({{"1", "2", "60"}, {"1.5", "3", "62"}, {"2.5", "2.5", "64"}, {"2.5", "3", "65"}})),
              (std::vector{E(0, 1, E_NOT_EVALUATED, 60), E(1, 2, E_NOTE, 60), E(2, 2.5, E_SILENCE, 0),
                           E(2.5, 3, E_NOTE, 65), E(3, 4, E_NOT_EVALUATED, 65)}));
}

TEST_F(PreProcess, ANoteLayerRunningPastTheSongsEndIsCutThere)
{
    const auto song = MakeSong(Notes({{"1", "2", "60"}}, "5"));
    // Notes added after the song's end was read: the one ending after it ends the walk.
    auto* late = ZR_NEW(IntervalLayer<uint8_t>, "late_notes", "", "");
    late->AddIfPlace(Sec(1), Sec(1), 60);
    late->AddIfPlace(Sec(3), Sec(3), 62); // ends at 6, after the song's end at 5
    late->AddIfPlace(Sec(7), Sec(1), 64);
    song->GetAnnotationFile()->AddLayer(late);
    ASSERT_EQ(PreProcessor::PreProcess(*song, "late_notes", "P1_late_notes"), VMS_OK);
    EXPECT_EQ(Elements(*song, "P1_late_notes"),
              (std::vector{E(0, 1, E_NOT_EVALUATED, 60), E(1, 2, E_NOTE, 60), E(2, 5, E_NOT_EVALUATED, 60)}));
}

TEST_F(PreProcess, MaximumScoresOfATrackAddUpToAHundredThousand)
{
    const auto song = MakeSong(Fixture("song.trla"));
    ASSERT_EQ(PreProcessor::PreProcess(*song, "notes", "P1_notes"), VMS_OK);
    // Weighted seconds: sung 1 + 0.98 + 3 x 1.5 + 1 = 7.48; rap 0.5.
    EXPECT_FLOAT_EQ(song->GetScoreMultiplierPitch("notes"), 1000.0f / 7.48f);
    EXPECT_FLOAT_EQ(song->GetScoreMultiplierRap("notes"), 2000.0f);

    uint32_t total = 0;
    uint32_t sung = 0;
    for (AnnotationIterator it = song->GetAnnotationAtTime("P1_notes", TivDate::ZeroTime); !it.IsNull(); it.Next()) {
        const MelodyNote* note = it.GetValueAs<MelodyNote>();
        total += note->GetMaxScore(*song, "notes");
        sung += note->IsPitchNote() ? 1 : 0;
    }
    EXPECT_EQ(sung, 4u);
    EXPECT_LE(std::abs(static_cast<int>(total) - 100000), 2); // each note rounded to the nearest point
    // The golden note is worth three times its seconds.
    const MelodyNote* golden = song->GetAnnotationAtTime("P1_notes", Sec(5.5)).GetValueAs<MelodyNote>();
    EXPECT_EQ(golden->GetMaxScore(*song, "notes"), 60160u); // 3 x 150 x 133.69
}

TEST_F(PreProcess, ATrackWithoutNotesOfAKindGetsAnInfiniteMultiplierForIt)
{
    const auto song = MakeSong(Notes({{"1", "2", "60"}}));
    ASSERT_EQ(PreProcessor::PreProcess(*song, "notes", "P1_notes"), VMS_OK);
    EXPECT_FLOAT_EQ(song->GetScoreMultiplierPitch("notes"), 1000.0f);
    EXPECT_TRUE(std::isinf(song->GetScoreMultiplierRap("notes")));

    // Only unscored notes: both are infinite.
    const auto none = MakeSong(Notes({{"1", "1.02", "60"}}));
    ASSERT_EQ(PreProcessor::PreProcess(*none, "notes", "P1_notes"), VMS_OK);
    EXPECT_TRUE(std::isinf(none->GetScoreMultiplierPitch("notes")));
    EXPECT_TRUE(std::isinf(none->GetScoreMultiplierRap("notes")));
}

TEST_F(PreProcess, ALayerWithNoElementInTheSongStoresNoMultiplier)
{
    const auto song = MakeSong(Notes({{"1", "2", "60"}}));
    MelodyNoteLayer outside("outside", "", "");
    outside.AddIfPlace(Sec(10), Sec(1), MelodyNote(60, E_NOTE, Sec(10), Sec(11)));
    PreProcessor::ComputeScoreMultipliers(*song, "outside", outside);
    EXPECT_FLOAT_EQ(song->GetScoreMultiplierPitch("outside"), 0.0f);
}

TEST_F(PreProcess, PreProcessingAgainReplacesTheLayerAndItsEvidence)
{
    const auto song = MakeSong(Fixture("song.trla"));
    ASSERT_EQ(PreProcessor::PreProcess(*song, "notes", "P1_notes"), VMS_OK);
    MelodyNote* first = song->GetAnnotationAtTime("P1_notes", Sec(1.5)).GetValueAs<MelodyNote>();
    first->PushState(E_PITCH_OK_);
    ASSERT_EQ(PreProcessor::PreProcess(*song, "notes", "P1_notes"), VMS_OK);

    size_t layers = 0;
    for (auto it = song->GetAnnotationFile()->Begin(); it != song->GetAnnotationFile()->End(); ++it)
        layers += (*it)->GetName() == "P1_notes" ? 1 : 0;
    EXPECT_EQ(layers, 1u);
    EXPECT_TRUE(song->GetAnnotationAtTime("P1_notes", Sec(1.5)).GetValueAs<MelodyNote>()->GetStatesList().empty());
}

TEST_F(PreProcess, RefusedSongsCreateNothing)
{
    struct Case
    {
        const char* what;
        std::string text;
        uint32_t result;
    };
    const std::vector<Case> cases = {
        {"no note layer", Trla({Layer("pages", "STRING", {{"0", "4", ""}})}), VMS_ERR_FILE_UNKNOWN_LAYER},
        {"an empty note layer", Trla({Layer("notes", "UINT8", {}), Layer("pages", "STRING", {{"0", "4", ""}})}),
         VMS_ERR_FILE_UNKNOWN_LAYER},
        {"an empty golden layer",
         Trla({Layer("notes", "UINT8", {{"1", "2", "60"}}), Layer("notes_golden", "UINT8", {})}),
         VMS_ERR_FILE_UNKNOWN_LAYER},
        {"a note layer of strings", Trla({Layer("notes", "STRING", {{"1", "2", "60"}})}), VMS_ERR_FILE_BAD_TRLA},
        {"a note layer of arrays", Trla({Layer("notes", "VALARRAY_UINT8", {{"1", "2", "60 "}})}),
         VMS_ERR_FILE_BAD_TRLA},
        {"a golden layer of floats",
         Trla({Layer("notes", "UINT8", {{"1", "2", "60"}}), Layer("notes_golden", "FLOAT32", {{"1", "2", "2"}})}),
         VMS_ERR_FILE_BAD_TRLA},
        {"nothing readable", "garbage", VMS_ERR_FILE_UNKNOWN_LAYER},
    };
    for (const Case& c : cases) {
        const auto song = MakeSong(c.text);
        EXPECT_EQ(PreProcessor::PreProcess(*song, "notes", "P1_notes"), c.result) << c.what;
        EXPECT_FALSE(song->LayerExists("P1_notes")) << c.what;
        EXPECT_FLOAT_EQ(song->GetScoreMultiplierPitch("notes"), 0.0f) << c.what;
    }

    KitTest::Hooks().failNext = true;
    const auto noFile = MakeSong(Fixture("song.trla"));
    EXPECT_EQ(PreProcessor::PreProcess(*noFile, "notes", "P1_notes"), VMS_ERR_FILE_BAD_TRLA);
}

TEST_F(PreProcess, RunningOutOfMemoryKeepsTheOldLayer)
{
    const auto song = MakeSong(Fixture("song.trla"));
    ASSERT_EQ(PreProcessor::PreProcess(*song, "notes", "P1_notes"), VMS_OK);
    const AnnotationIterator before = song->GetAnnotationAtTime("P1_notes", TivDate::ZeroTime);

    // The layer itself, then its fourth element.
    const std::pair<uint32_t, uint32_t> failures[] = {
        {uint32_t(sizeof(MelodyNoteLayer)), 0},
        {uint32_t(sizeof(Tivrel::AnnotationLibrary::Interval<MelodyNote>)), 3},
    };
    for (const auto& [size, after] : failures) {
        KitTest::Hooks().failSize = size;
        KitTest::Hooks().failSizeAfter = after;
        EXPECT_EQ(PreProcessor::PreProcess(*song, "notes", "P1_notes"), VMS_ERR_NO_MEM) << size;
        KitTest::Hooks().failSize = 0;
        EXPECT_TRUE(song->GetAnnotationAtTime("P1_notes", TivDate::ZeroTime) == before);
    }
}

// A song whose last layer ends days after its notes: the tail filler's arrays stay bounded.
TEST_F(PreProcess, AHugeTailClaimsBoundedMemory)
{
    const auto song =
        MakeSong(Trla({Layer("notes", "UINT8", {{"1", "2", "60"}}), Layer("pages", "STRING", {{"0", "1000000", ""}})}));
    ASSERT_EQ(PreProcessor::PreProcess(*song, "notes", "P1_notes"), VMS_OK);
    const MelodyNote* tail = song->GetAnnotationAtTime("P1_notes", Sec(500000)).GetValueAs<MelodyNote>();
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->GetNoteType(), E_NOT_EVALUATED);
    EXPECT_EQ(tail->GetStatesList().capacity(), MelodyNote::kMaxFrames);
}

TEST_F(PreProcess, ScoringLayerElementsShiftAndDropLikeAnyInterval)
{
    MelodyNoteLayer layer("P1_notes", "", "");
    layer.AddIfPlace(Sec(3), Sec(1), MelodyNote(60, E_NOTE, Sec(3), Sec(4)));
    layer.AddIfPlace(Sec(4), Sec(3), MelodyNote(62, E_NOTE, Sec(4), Sec(7)));
    layer.Offset(Sec(5), 0);
    ASSERT_EQ(layer.GetSize(), 1u);
    EXPECT_EQ((*layer.Begin())->GetDate(), TivDate::ZeroTime);
    EXPECT_EQ((*layer.Begin())->GetDate2(), Sec(2));
    EXPECT_EQ((*layer.Begin())->GetValue().GetMidiPitch(), 62);
}

} // namespace PreProcessorTests
