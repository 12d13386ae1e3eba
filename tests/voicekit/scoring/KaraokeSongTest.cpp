/*
 * Checks how a KaraokeSong reads its text, judges its note layers, moves them by an offset and
 * keeps score multipliers. Texts are built from small layers or taken from a fixture, turned into
 * a song by MakeSong and read back through annotation iterators, often as lists of start and end
 * times. Two tests cover songs with no layers to show: one made from unreadable texts, one whose
 * file got no memory.
 */
#include "voicekit/scoring/KaraokeSong.h"

#include "tests/voicekit/scoring/ScoringTestSupport.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/foundation/Logger.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

using namespace ScoringTest;
using Tivrel::AnnotationLibrary::IntervalLayer;

namespace KaraokeSongTests
{

class Song : public KitTest::KitFixture
{
};

// Keeps what the kit reports.
class RecordingLogger : public Tivrel::Foundation::Logger
{
  public:
    void Write(const char* format, va_list arguments) override
    {
        // vsnprintf cuts a message at 255 characters and still terminates it, so tests should look
        // for words near the start of a line.
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        lines.emplace_back(text);
    }
    std::vector<std::string> lines;
};

// Walks from the lookup at time zero until the iterator is null. Zero need not be covered: notes
// that begin at 3.5 still come back complete. A missing layer gives an empty list.
std::vector<std::pair<TivDate, TivDate>> Spans(const KaraokeSong& song, const char* name)
{
    std::vector<std::pair<TivDate, TivDate>> spans;
    for (AnnotationIterator it = song.GetAnnotationAtTime(name, TivDate::ZeroTime); !it.IsNull(); it.Next())
        spans.emplace_back(it.GetStartTime(), it.GetEndTime());
    return spans;
}

std::pair<TivDate, TivDate> S(double start, double end)
{
    return {Sec(start), Sec(end)};
}

TEST_F(Song, ReadsTheFixtureWithItsLayersAndEnd)
{
    const auto song = MakeSong(Fixture("song.trla"));
    ASSERT_NE(song->GetAnnotationFile(), nullptr);
    EXPECT_TRUE(KaraokeSong::CheckAnnotationFile(song->GetAnnotationFile()));
    EXPECT_EQ(song->GetSongStart(), TivDate::ZeroTime);
    EXPECT_EQ(song->GetSongEnd(), Sec(9)); // the end of the last page
    for (const char* name : {"notes", "notes_golden", "notes_rap", "backing_notes", "lyrics", "pages"})
        EXPECT_TRUE(song->LayerExists(name)) << name;
    EXPECT_FALSE(song->LayerExists("P1_notes"));

    const AnnotationIterator lyric = song->GetAnnotationAtTime("lyrics", Sec(5.5));
    ASSERT_NE(lyric.GetValueAs<TivString>(), nullptr);
    EXPECT_STREQ(lyric.GetValueAs<TivString>()->GetString(), "gold");
    EXPECT_EQ(lyric.GetAnnotationType(), E_INTERVAL_STRING);
    EXPECT_TRUE(song->GetAnnotationAtTime("missing", Sec(1)).IsNull());
}

TEST_F(Song, AnUnreadableTextGivesASongWithoutLayers)
{
    RecordingLogger logger;
    Tivrel::Foundation::Logger::SetLogger(&logger);
    for (const std::string& text :
         {std::string(""), std::string("<AnnotationFile version=\"9\">"), std::string("\x01\x02 not a song")}) {
        // The offset of 1.5 must not give a song without annotations an end: GetSongEnd stays at
        // zero.
        const auto song = MakeSong(text, 1.5f);
        ASSERT_NE(song->GetAnnotationFile(), nullptr);
        EXPECT_EQ(song->GetAnnotationFile()->Begin(), song->GetAnnotationFile()->End());
        EXPECT_EQ(song->GetSongEnd(), TivDate::ZeroTime);
        EXPECT_TRUE(song->GetAnnotationAtTime("notes", TivDate::ZeroTime).IsNull());
    }
    Tivrel::Foundation::Logger::SetLogger(nullptr);
    // Only the refused version is a failed read; the other two read as texts without layers.
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_NE(logger.lines[0].find("could not be read"), std::string::npos);
}

TEST_F(Song, TheLayerCheckFollowsTheNoteLayerConventions)
{
    // The value 0 marks a rap note and 60 a sung one, so this layer needs its _rap companion while
    // sungOnly does not.
    const std::string notes = Layer("notes", "UINT8", {{"1", "2", "60"}, {"2", "3", "0"}});
    const std::string rap = Layer("notes_rap", "UINT8", {{"2", "3", "1"}});
    const std::string sungOnly = Layer("notes", "UINT8", {{"1", "2", "60"}});
    struct Case
    {
        const char* what;
        std::vector<std::string> layers;
        bool passes;
    };
    // A note layer must hold UINT8: INT8, FLOAT32 and STRING fail. Companions are judged through
    // the layer they belong to, so x_notes_rap may hold strings here, where no x_notes layer
    // exists. One bad note layer fails the file, even after a good one.
    const std::vector<Case> cases = {
        {"rap note without a rap layer", {notes}, false},
        {"rap note with its rap layer", {notes, rap}, true},
        {"rap layer of another type", {notes, Layer("notes_rap", "UINT16", {{"2", "3", "1"}})}, false},
        {"golden layer of floats", {notes, rap, Layer("notes_golden", "FLOAT32", {{"1", "2", "2"}})}, false},
        {"golden layer of bytes", {notes, rap, Layer("notes_golden", "UINT8", {{"1", "2", "2"}})}, true},
        {"sung notes need no rap layer", {sungOnly}, true},
        {"note layer of strings", {Layer("notes", "STRING", {{"1", "2", "x"}})}, false},
        {"any name holding notes is a note layer", {Layer("lead_notes_2", "INT8", {{"1", "2", "1"}})}, false},
        {"companions are not note layers", {sungOnly, Layer("x_notes_rap", "STRING", {{"1", "2", "a"}})}, true},
        {"a later bad note layer", {sungOnly, Layer("notes2", "FLOAT32", {{"1", "2", "1"}})}, false},
        {"other layers are not looked at", {sungOnly, Layer("pages", "UINT8", {{"1", "2", "1"}})}, true},
    };
    for (const Case& c : cases) {
        const auto song = MakeSong(Trla(c.layers));
        EXPECT_EQ(KaraokeSong::CheckAnnotationFile(song->GetAnnotationFile()), c.passes) << c.what;
    }
}

TEST_F(Song, AnOffsetMovesEveryLayerAndStretchesTheFirstPageToZero)
{
    const std::string text = Trla({Layer("notes", "UINT8", {{"1", "2", "60"}, {"3", "4", "62"}}),
                                   Layer("pages", "STRING", {{"0", "2.5", "A"}, {"2.5", "4", "B"}}),
                                   Layer("backing_pages", "STRING", {{"1", "2.5", "A"}, {"2.5", "4", "B"}})});
    const auto later = MakeSong(text, 2.5f);
    EXPECT_FLOAT_EQ(later->GetOffset(), 2.5f);
    EXPECT_EQ(Spans(*later, "notes"), (std::vector{S(3.5, 4.5), S(5.5, 6.5)}));
    // The first page gets the offset's length on top of its own duration, not its end.
    EXPECT_EQ(Spans(*later, "pages"), (std::vector{S(0, 5), S(5, 6.5)}));
    EXPECT_EQ(Spans(*later, "backing_pages"), (std::vector{S(0, 4), S(5, 6.5)}));
    EXPECT_EQ(later->GetSongEnd(), Sec(6.5)); // read after the offset

    const auto none = MakeSong(text, 0.0f);
    EXPECT_EQ(Spans(*none, "pages"), (std::vector{S(0, 2.5), S(2.5, 4)}));
    EXPECT_EQ(none->GetSongEnd(), Sec(4));

    const auto earlier = MakeSong(text, -0.5f);
    EXPECT_EQ(Spans(*earlier, "notes"), (std::vector{S(0.5, 1.5), S(2.5, 3.5)}));
    EXPECT_EQ(Spans(*earlier, "pages"), (std::vector{S(0, 2), S(2, 3.5)})); // clipped at zero: not stretched
    EXPECT_EQ(Spans(*earlier, "backing_pages"), (std::vector{S(0, 2), S(2, 3.5)}));
}

// Moved earlier by more than half its start, the stretched first page would reach into the second one; the
// layer would then hold two overlapping pages, which its ordering cannot.
TEST_F(Song, AStretchedFirstPageStopsAtTheSecondPage)
{
    // The pages move to 1-3 and 3-6. Stretching A would end it at 2 + 2 = 4, past the start of B,
    // so it is cut at 3.
    const auto song = MakeSong(Trla({Layer("pages", "STRING", {{"3", "5", "A"}, {"5", "8", "B"}})}), -2.0f);
    EXPECT_EQ(Spans(*song, "pages"), (std::vector{S(0, 3), S(3, 6)}));
}

TEST_F(Song, OnlyPageLayersOfStringsAreStretched)
{
    // The name alone is not enough: with UINT8 values the first page just moves to 2-3 and time
    // zero stays uncovered.
    const auto song = MakeSong(Trla({Layer("pages", "UINT8", {{"1", "2", "1"}, {"2", "4", "2"}})}), 1.0f);
    EXPECT_EQ(Spans(*song, "pages"), (std::vector{S(2, 3), S(3, 5)}));
}

TEST_F(Song, ScoreMultipliersAreKeptPerLayerName)
{
    const auto song = MakeSong("");
    EXPECT_FLOAT_EQ(song->GetScoreMultiplierPitch("notes"), 0.0f);
    song->AddScoreMultipliers("notes", 1.0f, 2.0f);
    song->AddScoreMultipliers("backing_notes", 3.0f, 4.0f);
    // A second call for a name replaces both values instead of adding to them: 1 then 5 reads 5,
    // not 6. A name that was not added reads 0.
    song->AddScoreMultipliers("notes", 5.0f, 6.0f);
    EXPECT_FLOAT_EQ(song->GetScoreMultiplierPitch("notes"), 5.0f);
    EXPECT_FLOAT_EQ(song->GetScoreMultiplierRap("notes"), 6.0f);
    EXPECT_FLOAT_EQ(song->GetScoreMultiplierPitch("backing_notes"), 3.0f);
    EXPECT_FLOAT_EQ(song->GetScoreMultiplierRap("backing_notes"), 4.0f);
    EXPECT_FLOAT_EQ(song->GetScoreMultiplierRap("other"), 0.0f);
}

TEST_F(Song, WithoutMemoryForItsFileASongAnswersAsEmpty)
{
    // Set before the song is made, because it makes the next memory claim fail, here the one for
    // the annotation file.
    KitTest::Hooks().failNext = true;
    const auto song = MakeSong(Fixture("song.trla"));
    EXPECT_EQ(song->GetAnnotationFile(), nullptr);
    EXPECT_FALSE(song->LayerExists("notes"));
    EXPECT_TRUE(song->GetAnnotationAtTime("notes", TivDate::ZeroTime).IsNull());
    // Without a file there are no layers to move, so the call must cope with the null file and
    // leave the end at zero.
    song->Offset(1.0f);
    EXPECT_EQ(song->GetSongEnd(), TivDate::ZeroTime);
}

} // namespace KaraokeSongTests
