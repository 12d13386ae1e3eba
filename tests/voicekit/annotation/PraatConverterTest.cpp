/*
 * Checks how Praat TextGrid text becomes annotation layers: interval tiers turn into interval
 * layers and text tiers into instant layers, all holding strings. Small helpers assemble tiers
 * line by line, a test reads the text into an annotation file, and the layers are compared by name
 * and content. The reader goes by the position of lines, so the helpers must keep Praat's long
 * layout exactly. Broken input is mostly expected to be read as far as it goes, with result 1; a
 * failed memory claim gives 0 and must leave the file as it was.
 */
#include "voicekit/annotation/PraatConverter.h"

#include "tests/voicekit/annotation/ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tivrel::AnnotationLibrary;
using namespace KitTest;

namespace
{

class PraatReader : public ReaderFixture
{
  protected:
    // Reads into the fixture's own file. The result is 1 for text that was taken and 0 for a
    // refusal.
    uint32_t Read(const std::string& text) { return ReadText(File(), AnnotationFile::E_PRAAT, text); }
};

// A tier in Praat's long layout; groups are given as ready lines.
std::string Tier(int number, const char* tierClass, const char* name, const std::string& size,
                 const std::string& groups)
{
    // The size line comes in ready made, for example "intervals: size = 2", so a test can state a
    // count that differs from the groups that follow.
    return "    item [" + std::to_string(number) + "]:\n        class = \"" + tierClass + "\" \n        name = \"" +
           name + "\" \n        xmin = 0 \n        xmax = 9 \n        " + size + " \n" + groups;
}

// Times are passed as text so that tests can use "abc" or trailing spaces. The text goes in as it
// is, so a quote inside it must already be doubled by the caller.
std::string IntervalGroup(int number, const char* xmin, const char* xmax, const char* text)
{
    return "        intervals [" + std::to_string(number) + "]:\n            xmin = " + xmin +
           " \n            xmax = " + xmax + " \n            text = \"" + text + "\" \n";
}

// The field name is a parameter because a point's time may be called "time" or "number".
std::string PointGroup(int number, const char* timeField, const char* time, const char* mark)
{
    return "        points [" + std::to_string(number) + "]:\n            " + timeField + " = " + time +
           " \n            mark = \"" + mark + "\" \n";
}

// The size of 2 is not adapted to each test: some put one tier or none after this head and still
// expect result 1.
const char kGridHead[] = "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\nxmin = 0 \nxmax = 9 \n"
                         "tiers? <exists> \nsize = 2 \nitem []: \n";

TEST_F(PraatReader, ReadsTheTiersOfAGridAsPraatSavesIt)
{
    ASSERT_EQ(Read(Fixture("duet.TextGrid")), 1u);
    EXPECT_EQ(LayerNames(File()), (std::vector<std::string>{"words", "tones", "phones"}));
    // Stretches without text are kept as intervals with an empty value, so the tier has no gaps.
    EXPECT_EQ(Spans(File(), "words"), (std::vector<Span>{At(0, 0.72, ""), At(0.72, 1.5, "hello"),
                                                          At(1.5, 2.3, "world"), At(2.3, 3.2, "")}));
    // Praat writes a point's time as "number": every point keeps its own time.
    EXPECT_EQ(Spans(File(), "tones"),
              (std::vector<Span>{Point(0.9, "H*"), Point(1.85, "L+H*"), Point(2.95, "L%")}));
    EXPECT_EQ(Spans(File(), "phones"), (std::vector<Span>{At(0, 0.72, ""), At(0.72, 0.81, "h"), At(0.81, 3.2, "")}));
    for (auto it = File().Begin(); it != File().End(); ++it) {
        EXPECT_STREQ((*it)->GetDataTypeName(), "STRING");
        EXPECT_EQ((*it)->GetUnits().GetLength(), 0u);
        EXPECT_EQ((*it)->GetDescription().GetLength(), 0u);
    }
    // Layer type 1 is the interval layer and 0 the instant layer.
    EXPECT_EQ(File().GetLayer(TivString("words"))->GetLayerType(), 1u);
    EXPECT_EQ(File().GetLayer(TivString("tones"))->GetLayerType(), 0u);
    // The latest date over all layers: words and phones end at 3.2, while the last tone is at
    // 2.95.
    EXPECT_EQ(File().GetLastDate(), Sec(3.2));
}

// Two points per tier are needed here. If the time field were not recognised, both would land on 0
// and the layer would refuse the second.
TEST_F(PraatReader, PointTimesFromTimeOrNumber)
{
    ASSERT_EQ(Read(std::string(kGridHead) +
                   Tier(1, "TextTier", "old", "points: size = 2",
                        PointGroup(1, "time", "0.5", "a") + PointGroup(2, "time", "1.0", "b")) +
                   Tier(2, "TextTier", "new", "points: size = 2",
                        PointGroup(1, "number", "0.5", "a") + PointGroup(2, "number", "1.0", "b"))),
              1u);
    EXPECT_EQ(Spans(File(), "old"), (std::vector<Span>{Point(0.5, "a"), Point(1.0, "b")}));
    EXPECT_EQ(Spans(File(), "new"), (std::vector<Span>{Point(0.5, "a"), Point(1.0, "b")}));
}

// The class name must match exactly, including case: "Intervaltier" with a small t is passed over,
// and the tier after it is still read.
TEST_F(PraatReader, TiersOfOtherClassesAreSkipped)
{
    ASSERT_EQ(Read(std::string(kGridHead) +
                   Tier(1, "Intervaltier", "misspelt", "intervals: size = 1", IntervalGroup(1, "0", "1", "x")) +
                   Tier(2, "IntervalTier", "words", "intervals: size = 1", IntervalGroup(1, "0", "1", "x"))),
              1u);
    EXPECT_EQ(LayerNames(File()), std::vector<std::string>{"words"});
}

TEST_F(PraatReader, FieldValues)
{
    struct Case
    {
        const char* line;
        const char* field;
        const char* value;
    };
    // A quoted value ends at the first quote that is not doubled; without one it runs to the end
    // of the line, line break included. An unquoted value is the whole rest of the line. A missing
    // field, or an equals sign without a space after it, gives an empty value.
    const Case cases[] = {
        {"            text = \"say \"\"hi\"\"\" \n", "text", "say \"hi\""}, // Praat doubles a quote inside a text
        {"            text = \"\"\"\"\"\" \n", "text", "\"\""},
        {"            text = \"a\"\"\n", "text", "a\"\n"}, // unclosed after a doubled quote
        {"            text = \"a\" \"b\" \n", "text", "a"},
        {"            xmin = 1.5   \n", "xmin", "1.5   \n"}, // a number keeps what follows it
        {"            text = \"unclosed\n", "text", "unclosed\n"},
        {"            text = \"\" \n", "text", ""},
        {"            text =\"x\"\n", "text", ""},
        {"            mark = \"a\"\n", "text", ""},
        {"        name = ", "name", ""},
        {"        intervals: size = 12 \n", "intervals: size", "12 \n"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(PraatConverter::GetField(TivString(c.line), TivString(c.field)).GetString(), c.value) << c.line;

    // GetField leaves the spaces after a number in place, so the conversion to a time has to cope
    // with them.
    ASSERT_EQ(Read(std::string(kGridHead) +
                   Tier(1, "IntervalTier", "w", "intervals: size = 1", IntervalGroup(1, "0.25   ", "1.75", "x"))),
              1u);
    EXPECT_EQ(Spans(File(), "w"), (std::vector<Span>{At(0.25, 1.75, "x")})) << "trailing spaces after a time";

    // The same unquoting seen from outside: the doubled quotes in the file arrive as single ones
    // in the layer.
    ASSERT_EQ(Read(std::string(kGridHead) + Tier(1, "IntervalTier", "quoted", "intervals: size = 1",
                                                 IntervalGroup(1, "0", "1", "say \"\"hi\"\""))),
              1u);
    EXPECT_EQ(Spans(File(), "quoted"), (std::vector<Span>{At(0, 1, "say \"hi\"")})) << "a quoted word in a text";
}

// The short form has bare values without field names, so no tier is recognised. The text is still
// accepted, with result 1 and no layers.
TEST_F(PraatReader, ShortFormAndHeaderLineGiveNoTiers)
{
    const std::string shortForm = "File type = \"ooTextFile\"\nObject class = \"TextGrid\"\n\n0\n2.3\n<exists>\n1\n"
                                  "\"IntervalTier\"\n\"words\"\n0\n2.3\n1\n0\n2.3\n\"hello\"\n";
    EXPECT_EQ(Read(shortForm), 1u);
    EXPECT_EQ(Read(std::string(kGridHead)), 1u);
    EXPECT_EQ(LayerCount(File()), 0u);
}

// A count from the file must not drive the reader past the end of the text.
TEST_F(PraatReader, CountsBeyondTheTextStopAtItsEnd)
{
    // A negative count, the limits of unsigned and signed 32-bit numbers, and one too large for
    // either.
    for (const char* count : {"-1", "4294967295", "2147483647", "99999999999999"}) {
        SCOPED_TRACE(count);
        // A new file for each count, so that layers from an earlier round cannot mix with this
        // one.
        AnnotationFile file(TivString("grid"));
        ASSERT_EQ(ReadText(file, AnnotationFile::E_PRAAT,
                           std::string(kGridHead) +
                               Tier(1, "IntervalTier", "words", std::string("intervals: size = ") + count,
                                    IntervalGroup(1, "0", "1", "a") + IntervalGroup(2, "1", "2", "b"))),
                  1u);
        // Both groups present are kept, and the missing ones add no empty intervals.
        EXPECT_EQ(Spans(file, "words"), (std::vector<Span>{At(0, 1, "a"), At(1, 2, "b")}));

        AnnotationFile points(TivString("grid"));
        ASSERT_EQ(ReadText(points, AnnotationFile::E_PRAAT,
                           std::string(kGridHead) + Tier(1, "TextTier", "tones", std::string("points: size = ") + count,
                                                         PointGroup(1, "number", "0.5", "H"))),
                  1u);
        EXPECT_EQ(Spans(points, "tones"), (std::vector<Span>{Point(0.5, "H")}));
    }
}

TEST_F(PraatReader, ACountLargerThanItsGroupsTakesTheNextLines)
{
    // Kept as the format reads: the groups are counted, not recognised, so the next tier's lines become fields.
    ASSERT_EQ(Read(std::string(kGridHead) +
                   Tier(1, "IntervalTier", "words", "intervals: size = 2", IntervalGroup(1, "0", "1", "a")) +
                   Tier(2, "IntervalTier", "eaten", "intervals: size = 1", IntervalGroup(1, "0", "1", "x"))),
              1u);
    // The second group is made from the lines that open the tier "eaten". Its class line is used
    // up that way, so no layer of that name appears, and the group itself adds no interval.
    EXPECT_EQ(LayerNames(File()), std::vector<std::string>{"words"});
    EXPECT_EQ(Spans(File(), "words"), (std::vector<Span>{At(0, 1, "a")}));
}

TEST_F(PraatReader, MissingFieldsAndBadNumbers)
{
    // The blank lines hold the places of missing fields. In the first tier three of them stand for
    // name, xmin and xmax, so the size line is still where the reader looks for it.
    ASSERT_EQ(Read(std::string(kGridHead) +
                   "    item [1]:\n        class = \"IntervalTier\" \n\n\n\n        intervals: size = 3 \n" +
                   IntervalGroup(1, "abc", "1", "from zero") + IntervalGroup(2, "-3", "-1", "negative") +
                   "        intervals [3]:\n            xmin = 2 \n            xmax = 3 \n\n" +
                   "    item [2]:\n        class = \"TextTier\" \n        name = \"p\" \n\n\n        points: size = 2 \n" +
                   "        points [1]:\n            mark = \"no time\" \n\n" +
                   "        points [2]:\n            number = 1e999 \n            mark = \"far\" \n"),
              1u);
    EXPECT_EQ(LayerNames(File()), (std::vector<std::string>{"", "p"})) << "a missing name is empty";
    // "abc" reads as 0, which gives 0-1. The times -3 and -1 both become 0, and an interval from 0
    // to 0 is refused.
    EXPECT_EQ(Spans(File(), ""), (std::vector<Span>{At(0, 1, "from zero"), At(2, 3, "")}))
        << "negative times are 0 s, so that interval has no length";
    const std::vector<Span> points = Spans(File(), "p");
    ASSERT_EQ(points.size(), 2u);
    // The mark stands on the line where the time belongs, so no time is found and 0 is used; the
    // blank line after it gives an empty text.
    EXPECT_EQ(points[0], Point(0, ""));
    // 1e999 is beyond any time the file can hold, so only a lower bound is checked, not an exact
    // second.
    EXPECT_GE(points[1].start.GetSeconds(), 2147483647u);
}

// Cuts can fall inside a number, a quoted text or a field name. What is read depends on the cut,
// so only the result and an upper bound for the layers are checked.
TEST_F(PraatReader, EveryTruncationOfTheFixtureReadsCleanly)
{
    ReadEveryPrefix(AnnotationFile::E_PRAAT, Fixture("duet.TextGrid"),
                    [](size_t cut, uint32_t result, const AnnotationFile& file) {
                        EXPECT_EQ(result, 1u) << "cut at " << cut;
                        EXPECT_LE(LayerCount(file), 4u);
                    });
}

TEST_F(PraatReader, AFailedTierClaimRefusesTheText)
{
    AddMarkerLayer(File());
    // Taken after the marker layer was added, so its memory belongs to the state that must be
    // restored.
    const uint64_t before = Outstanding();
    // The hook picks claims by their size. The one let through is meant for "words", an interval
    // layer, so the test relies on both layer types being equally large; if they come to differ,
    // the count below must change.
    Hooks().failSize = sizeof(InstantLayer<TivString>);
    Hooks().failSizeAfter = 1; // the first tier's layer
    EXPECT_EQ(Read(Fixture("duet.TextGrid")), 0u) << "the second tier's layer cannot be claimed";
    // Switched off before the checks, so that later claims of this size work again.
    Hooks().failSize = 0;
    // The first tier had already been read when the second failed, yet it must not show up: the
    // file keeps just what it held before.
    EXPECT_EQ(LayerNames(File()), std::vector<std::string>{"kept"});
    // The layer and texts of the abandoned first tier have to be freed as well.
    EXPECT_EQ(Outstanding(), before);
}

} // namespace
