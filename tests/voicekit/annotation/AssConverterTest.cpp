/*
 * Feeds karaoke scripts in the ASS format to the annotation reader and compares the layers it
 * makes. Each tag such as \k50 in a dialogue line gives a syllable of that many hundredths of a
 * second, put in upper case into the layer "lyrics". The layer "pages" holds empty intervals
 * between boundaries worked out from how the lines follow each other. An [Events] section that can
 * be read adds one such pair, and further reads into the same file append. The later tests turn to
 * odd formats, huge lengths, cut texts and failed memory claims.
 */
#include "voicekit/annotation/AssConverter.h"

#include "tests/voicekit/annotation/ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tivrel::AnnotationLibrary;
using namespace KitTest;

namespace
{

// The Format line fixes the order of the values, so the lines made by Dialogue below have to
// follow these ten fields.
const char kEvents[] = "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

// Fills the ten fields of kEvents with the text last, where commas in it do no harm. Times are
// passed as strings so that tests can give odd ones.
std::string Dialogue(const char* start, const char* end, const std::string& text)
{
    return std::string("Dialogue: 0,") + start + "," + end + ",Default,,0,0,0,," + text + "\n";
}

// Read adds to the fixture's own file; tests that need a clean one for each case make an
// AnnotationFile themselves.
class AssReader : public ReaderFixture
{
  protected:
    uint32_t Read(const std::string& text) { return ReadText(File(), AnnotationFile::E_ASS, text); }
};

TEST_F(AssReader, ReadsTheSyllablesAndPagesOfTheFixture)
{
    ASSERT_EQ(Read(Fixture("karaoke.ass")), 1u);
    EXPECT_EQ(LayerNames(File()), (std::vector<std::string>{"lyrics", "pages"}));
    // "\kf" and "\ko" tags last as long as "\k" ones. An empty syllable of its own length is offered too.
    EXPECT_EQ(Spans(File(), "lyrics"),
              (std::vector<Span>{At(1.0, 1.5, "SUN"), At(1.5, 1.8, "SHINE"), At(4.0, 4.4, "ROCK "),
                                 At(4.4, 5.0, "AND "), At(5.0, 5.5, "ROLL"), At(5.5, 5.75, ""), At(5.75, 6.5, "ALL "),
                                 At(6.5, 7.5, "NIGHT")}));
    // Boundaries 0, 0, 3.0 (after a pause: the previous line's end) and 5.625 (overlapping lines share the gap
    // between the last syllable before and the first one after); the last line gets no page of its own.
    EXPECT_EQ(Spans(File(), "pages"), (std::vector<Span>{At(0, 3.0, ""), At(3.0, 5.625, "")}));
    for (auto it = File().Begin(); it != File().End(); ++it) {
        EXPECT_EQ((*it)->GetLayerType(), 1u);
        EXPECT_STREQ((*it)->GetDataTypeName(), "STRING");
    }
}

TEST_F(AssReader, PageBoundariesBetweenLines)
{
    struct Case
    {
        const char* what;
        // Null when the script has only the first line.
        const char* secondStart;
        const char* secondEnd;
        std::vector<Span> pages;
    };
    const Case cases[] = {
        {"one line alone: boundaries 0 and 0 span nothing", nullptr, nullptr, {}},
        {"after a pause", "0:00:04.00", "0:00:06.00", {At(0, 3.0, "")}},
        {"overlapping", "0:00:02.50", "0:00:06.00", {At(0, 2.15, "")}},
        {"touching", "0:00:03.00", "0:00:06.00", {At(0, 2.4, "")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new file for each case, since reads append and Spans looks a layer up by name.
        AnnotationFile file(TivString("script"));
        std::string text = std::string(kEvents) + Dialogue("0:00:01.00", "0:00:03.00", "{\\k50}Hel{\\k30}lo");
        if (c.secondStart != nullptr)
            text += Dialogue(c.secondStart, c.secondEnd, "{\\k100}World");
        ASSERT_EQ(ReadText(file, AnnotationFile::E_ASS, text), 1u);
        EXPECT_EQ(Spans(file, "lyrics").front(), At(1.0, 1.5, "HEL"));
        EXPECT_EQ(Spans(file, "lyrics")[1], At(1.5, 1.8, "LO"));
        EXPECT_EQ(Spans(file, "pages"), c.pages);
    }
}

TEST_F(AssReader, SyllableTimes)
{
    // Syllables follow each other from the start of the line and are cut at its end: 1.5 seconds
    // from 10.0 stop at 11.0, and "late" would begin at 20.5, where its line is over. Refused tags
    // do not move the time on, so "on" still starts at 40.0.
    ASSERT_EQ(Read(std::string(kEvents) +
                   Dialogue("0:00:10.00", "0:00:11.00", "{\\k150}long") +                   // clipped at the end
                   Dialogue("0:00:20.00", "0:00:20.50", "{\\k50}in{\\k10}late") +           // starts at the end
                   Dialogue("0:00:30.00", "0:00:32.00", "before {\\K20}caps{\\kF20}fill") + // case of the tag
                   Dialogue("0:00:40.00", "0:00:42.00", "{\\k}none{\\kx30}bad{\\k-50}neg{\\k40}on")),
              1u);
    EXPECT_EQ(Spans(File(), "lyrics"),
              (std::vector<Span>{At(10.0, 11.0, "LONG"), At(20.0, 20.5, "IN"), At(30.0, 30.2, "CAPS"),
                                 At(30.2, 30.4, "FILL"), At(40.0, 40.4, "ON")}))
        << "text before the first tag is dropped; tags without a length, or with a negative one, give nothing";
}

// Calls the conversion directly. Minutes and seconds add up, so "0:01:23.45" is 60 + 23.45, while
// the hour in "1:00:05.00" is ignored. Text too short or without digits gives zero and not an
// error.
TEST_F(AssReader, TimeStampsAreReadFromTheirEnd)
{
    struct Case
    {
        const char* text;
        // Expected values are written as floats where the fraction matters, because the result has
        // single precision: 1.23 becomes 1 second and 230000019 nanoseconds.
        TivDate date;
    };
    const Case cases[] = {
        {"0:01:23.45", Sec(83.45f)},
        {"1:00:05.00", Sec(5)},          // hours do not count
        {"0:00:01.23", TivDate(1, 230000019)}, // the single-precision value
        {"0:59:59.99", Sec(3599.99f)},
        {"23.45", Sec(23.45f)},
        {"5", Sec(0)},
        {"", Sec(0)},
        {"ab:cd:ef.gh", Sec(0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDateFromString(TivString(c.text)), c.date) << c.text;
}

// A line without tags gives no syllables, but tags without text give empty ones of their full
// length. The only page runs to 6.0, the end of the second line, before the pause up to 7.0; the
// plain line's end at 4.0 is no boundary.
TEST_F(AssReader, DialogueLinesWithoutSyllables)
{
    ASSERT_EQ(Read(std::string(kEvents) + Dialogue("0:00:03.00", "0:00:04.00", "plain text") +
                   Dialogue("0:00:05.00", "0:00:06.00", "{\\k50}{\\k50}") +
                   Dialogue("0:00:07.00", "0:00:08.00", "{\\k50}kept")),
              1u);
    EXPECT_EQ(Spans(File(), "lyrics"), (std::vector<Span>{At(5.0, 5.5, ""), At(5.5, 6.0, ""), At(7.0, 7.5, "KEPT")}));
    EXPECT_EQ(Spans(File(), "pages"), (std::vector<Span>{At(0, 6.0, "")}))
        << "lines without syllables set no boundary but still end";
}

// Text is the last field in kEvents, so everything behind the ninth comma belongs to it, trailing
// commas included.
TEST_F(AssReader, SungTextMayHoldCommas)
{
    ASSERT_EQ(Read(std::string(kEvents) + Dialogue("0:00:01.00", "0:00:02.00", "{\\k50}Oh, {\\k50}yeah,,") +
                   Dialogue("0:00:03.00", "0:00:04.00", "{\\k50}kept")),
              1u);
    EXPECT_EQ(Spans(File(), "lyrics"),
              (std::vector<Span>{At(1.0, 1.5, "OH, "), At(1.5, 2.0, "YEAH,,"), At(3.0, 3.5, "KEPT")}));

    // With the text not last, a line with more values than the format names cannot be read and is skipped.
    AnnotationFile file(TivString("script"));
    // Here the comma in "a, b" makes four values for three fields, and it cannot be told which one
    // it belongs to. Only that line is lost; the next is read.
    ASSERT_EQ(ReadText(file, AnnotationFile::E_ASS,
                       "[Events]\nFormat: Text, Start, End\n"
                       "Dialogue: {\\k50}a, b,0:00:01.00,0:00:02.00\n"
                       "Dialogue: {\\k50}c,0:00:03.00,0:00:04.00\n"),
              1u);
    EXPECT_EQ(Spans(file, "lyrics"), (std::vector<Span>{At(3.0, 3.5, "C")}));
}

// The pause from 2.0 to 5.0 gives the last boundary, the end of the first line. The four
// boundaries would make three spans, but the one from 0 to 0 is empty and is not offered.
TEST_F(AssReader, ALineStartingItsFirstSyllableAtZeroSetsTwoBoundaries)
{
    ASSERT_EQ(Read(std::string(kEvents) + Dialogue("0:00:00.00", "0:00:02.00", "{\\k50}a{\\k50}b") +
                   Dialogue("0:00:05.00", "0:00:06.00", "{\\k50}c")),
              1u);
    EXPECT_EQ(Spans(File(), "pages"), (std::vector<Span>{At(0, 0.25, ""), At(0.25, 2.0, "")}))
        << "boundaries 0, 0, 0.25 (a second one for the first line), 2.0";
}

TEST_F(AssReader, SectionsAndTheirEnds)
{
    // The "Style:" line closes the first section, so "unread" belongs to none until the second
    // [Events] opens a new one. The comment line before it does not close the section.
    const std::string script =
        "[Script Info]\nTitle: x\n\n" + std::string(kEvents) + Dialogue("0:00:01.00", "0:00:02.00", "{\\k50}one") +
        "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,{\\k50}note\n" +
        Dialogue("0:00:03.00", "0:00:04.00", "{\\k50}after") + "Style: x\n" +
        Dialogue("0:00:05.00", "0:00:06.00", "{\\k50}unread") + "\n" + kEvents +
        Dialogue("0:00:01.00", "0:00:02.00", "{\\k50}two");
    // Cuts off the final line feed, so the script ends in the middle of its last line.
    ASSERT_EQ(Read(script.substr(0, script.size() - 1)), 1u);
    EXPECT_EQ(LayerNames(File()), (std::vector<std::string>{"lyrics", "pages", "lyrics", "pages"}));
    EXPECT_EQ(Spans(File(), "lyrics"), (std::vector<Span>{At(1.0, 1.5, "ONE"), At(3.0, 3.5, "AFTER")}))
        << "comment lines are passed over; any other line ends the section";
    // The third layer is the second section's "lyrics"; a lookup by name would find the first
    // section's.
    EXPECT_EQ(Spans(*std::next(File().Begin(), 2)), (std::vector<Span>{At(1.0, 1.5, "TWO")}))
        << "the last line of the text counts without a line feed";

    AnnotationFile none(TivString("none"));
    // Dialogue outside an [Events] section is ignored. The read still succeeds, so a result of 1
    // does not mean that layers were added.
    EXPECT_EQ(ReadText(none, AnnotationFile::E_ASS, "[Script Info]\nDialogue: 0,0:00:01.00,0:00:02.00,,,,,,,x\n"), 1u);
    EXPECT_EQ(LayerCount(none), 0u);
}

// The formats lack in turn Start, End, Text and all fields; the last case has an empty line in
// place of the format.
TEST_F(AssReader, FormatsWithoutStartEndOrTextSkipTheirSection)
{
    for (const char* format : {"Format: Layer, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
                               "Format: Layer, Start, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
                               "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect",
                               "Format:", ""}) {
        SCOPED_TRACE(format);
        AnnotationFile file(TivString("script"));
        // A good section follows the bad one, to show that reading goes on after a skipped
        // section.
        const std::string script = std::string("[Events]\n") + format + "\n" +
                                   Dialogue("0:00:01.00", "0:00:02.00", "{\\k50}lost") + kEvents +
                                   Dialogue("0:00:01.00", "0:00:02.00", "{\\k50}read");
        ASSERT_EQ(ReadText(file, AnnotationFile::E_ASS, script), 1u);
        // Just one pair: the skipped section leaves no empty layers behind.
        EXPECT_EQ(LayerNames(file), (std::vector<std::string>{"lyrics", "pages"}));
        EXPECT_EQ(Spans(file, "lyrics"), (std::vector<Span>{At(1.0, 1.5, "READ")}));
    }

    // The three fields anywhere, fields named twice: the last one counts.
    ASSERT_EQ(Read("[Events]\r\nFormat: Text, End, Start, End\r\nDialogue: a{\\k50}b,0:00:09.00,0:00:01.00,0:00:02.00\r\n"),
              1u);
    // The values line up as Text, End 9.00, Start 1.00 and End 2.00. The "a" before the tag is
    // dropped, and the carriage returns do not get into the syllable.
    EXPECT_EQ(Spans(File(), "lyrics"), (std::vector<Span>{At(1.0, 1.5, "B")}));
}

// The first length does not fit 32 bits and the second is the largest signed 32-bit value, so
// adding them up carelessly would overflow. "a" is cut at the line's end at 9.0, which leaves no
// room for "b" and "c", and the next line is read as usual.
TEST_F(AssReader, HugeSyllableLengthsStayInRange)
{
    ASSERT_EQ(Read(std::string(kEvents) +
                   Dialogue("0:00:01.00", "0:00:09.00", "{\\k99999999999}a{\\k2147483647}b{\\k50}c") +
                   Dialogue("0:00:10.00", "0:00:11.00", "{\\k50}d")),
              1u);
    EXPECT_EQ(Spans(File(), "lyrics"), (std::vector<Span>{At(1.0, 9.0, "A"), At(10.0, 10.5, "D")}));
    EXPECT_EQ(Spans(File(), "pages"), (std::vector<Span>{At(0, 9.0, "")}));
}

TEST_F(AssReader, EveryTruncationOfTheFixtureReadsCleanly)
{
    // Cuts fall inside tags, times and field names as well. Each prefix must still be accepted,
    // with a result of 1.
    ReadEveryPrefix(AnnotationFile::E_ASS, Fixture("karaoke.ass"),
                    [](size_t cut, uint32_t result, const AnnotationFile& file) {
                        EXPECT_EQ(result, 1u) << "cut at " << cut;
                        EXPECT_LE(LayerCount(file), 3u);
                    });
}

TEST_F(AssReader, AFailedLayerClaimRefusesTheText)
{
    AddMarkerLayer(File());
    // Taken with the marker layer already in place, so the count at the end has to match exactly.
    const uint64_t before = Outstanding();
    // Two sections, so a complete read needs four layers.
    const std::string script = Fixture("karaoke.ass") + "\n" + kEvents + Dialogue("0:00:01.00", "0:00:02.00", "{\\k50}x");
    // Only claims of exactly this size fail, so the failure hits a layer and not one of the
    // reader's other allocations.
    Hooks().failSize = sizeof(IntervalLayer<TivString>);
    Hooks().failSizeAfter = 3; // both layers of the first section, "lyrics" of the second
    // The failure comes in the second section, yet the finished layers of the first go too: a
    // refused text leaves the file as it was.
    EXPECT_EQ(Read(script), 0u);
    // Switches the failing off again before the file is used further.
    Hooks().failSize = 0;
    EXPECT_EQ(LayerNames(File()), std::vector<std::string>{"kept"});
    EXPECT_EQ(Outstanding(), before);
}

} // namespace
