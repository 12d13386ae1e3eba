/*
 * Checks how the line-based E_TRLA text becomes the layers of an AnnotationFile. Most tests put
 * layer lines after a common head, or take the song.trla fixture, read the text through
 * AnnotationFile::Read and then look at the layers through typed casts. A result of 1 means the
 * text was read, even if single layers or elements were dropped; 0 means it was refused and the
 * file keeps only what it held before. The later tests cut the text at each byte, make allocations
 * fail, read a large song and call the converter directly.
 */
#include "voicekit/annotation/TivrelConverter.h"

#include "tests/voicekit/annotation/ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tivrel::AnnotationLibrary;
using namespace KitTest;

namespace
{

// The closing newline matters: whatever follows on the <AnnotationFile line itself is not read as
// a layer, so appended layers have to start on a line of their own.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                     "<AnnotationFile version=\"2.0\">\n";

// All reads within one test go into the same file, so layers from an earlier successful read are
// still there at the next one.
class TivrelReader : public ReaderFixture
{
  protected:
    uint32_t Read(const std::string& text) { return ReadText(File(), AnnotationFile::E_TRLA, text); }
};

// What one layer of the fixture must look like after reading, apart from its element values.
struct LayerShape
{
    const char* name;
    // The number GetLayerType gives: 0 for instants, 1 for intervals, 2 for settings.
    uint32_t kind;
    // The name as the data type itself spells it, in capitals even where the text has it in lower
    // case.
    const char* type;
    // Counts the elements the layer kept, so a refused one, such as the repeated key in "info", is
    // not included.
    uint32_t size;
    const char* units;
    const char* description;
};

TEST_F(TivrelReader, ReadsEveryDataTypeAndLayerKindOfTheFixture)
{
    ASSERT_EQ(Read(Fixture("song.trla")), 1u);

    const std::vector<LayerShape> shapes = {
        {"notes", 1, "UINT8", 4, "midi", "lead vocal"},
        {"lyrics", 1, "STRING", 4, "", "syllables"},
        {"pages", 1, "STRING", 2, "", ""},
        {"beats", 0, "INT8", 3, "", "downbeats"},
        {"markers", 0, "INT16", 1, "", ""},
        {"frames", 0, "INT32", 2, "frame", ""},
        {"tempo", 2, "UINT16", 2, "bpm", ""},
        {"lengths", 2, "UINT32", 1, "ms", ""},
        {"loudness", 1, "FLOAT32", 2, "dB", ""},
        {"chords", 0, "VALARRAY_INT8", 1, "", ""},
        {"harmony", 1, "VALARRAY_INT16", 1, "", ""},
        {"ranges", 2, "VALARRAY_INT32", 1, "", ""},
        {"velocities", 0, "VALARRAY_UINT8", 1, "", ""},
        {"formants", 1, "VALARRAY_UINT16", 1, "Hz", ""},
        {"offsets", 2, "VALARRAY_UINT32", 1, "", ""},
        {"contour", 0, "VALARRAY_FLOAT32", 1, "semitones", "lower-case type"},
        {"info", 2, "STRING", 2, "", ""},
    };
    // This has to be an ASSERT: the loop below advances the file's iterator once per shape without
    // comparing it to End. The shapes stand in the order of the layers in the file.
    ASSERT_EQ(LayerCount(File()), shapes.size());
    auto it = File().Begin();
    for (const LayerShape& shape : shapes) {
        const AnnotationLayer* layer = *it++;
        SCOPED_TRACE(shape.name);
        EXPECT_STREQ(layer->GetName().GetString(), shape.name);
        EXPECT_EQ(layer->GetLayerType(), shape.kind);
        EXPECT_STREQ(layer->GetDataTypeName(), shape.type);
        EXPECT_EQ(layer->GetSize(), shape.size);
        EXPECT_STREQ(layer->GetUnits().GetString(), shape.units);
        EXPECT_STREQ(layer->GetDescription().GetString(), shape.description);
    }

    // Values, through each type's own conversion.
    std::vector<std::pair<double, int>> notes;
    for (auto n = AsIntervals<uint8_t>(File().GetLayer(TivString("notes")))->Begin();
         n != AsIntervals<uint8_t>(File().GetLayer(TivString("notes")))->End(); ++n)
        notes.emplace_back(Seconds((*n)->GetDate2()), (*n)->GetValue());
    // Each pair is the end of a note and its value. The times are multiples of 1/8 s, which a
    // double holds exactly, so comparing with == is sound.
    EXPECT_EQ(notes, (std::vector<std::pair<double, int>>{{13.25, 64}, {14.0, 67}, {15.125, 69}, {16.75, 44}}));
    EXPECT_EQ(Spans(File(), "lyrics"), (std::vector<Span>{At(12.5, 13.25, "Sun"), At(13.25, 14.0, "shine "),
                                                           At(14.5, 15.125, "rock &amp; "),
                                                           At(15.125, 16.75, "roll")}))
        << "strings are taken byte for byte: trailing spaces and entities stay";

    std::vector<int> beats;
    for (auto b = AsInstants<int8_t>(File().GetLayer(TivString("beats")))->Begin();
         b != AsInstants<int8_t>(File().GetLayer(TivString("beats")))->End(); ++b)
        beats.push_back((*b)->GetValue());
    EXPECT_EQ(beats, (std::vector<int>{1, -2, -56}));
    EXPECT_EQ((*AsInstants<int16_t>(File().GetLayer(TivString("markers")))->Begin())->GetValue(), 4464);
    EXPECT_EQ((*std::next(AsInstants<int32_t>(File().GetLayer(TivString("frames")))->Begin()))->GetValue(),
              2147483647);

    const auto* tempo = AsSettings<uint16_t>(File().GetLayer(TivString("tempo")));
    std::vector<std::pair<std::string, int>> tempi;
    for (auto s = tempo->Begin(); s != tempo->End(); ++s)
        tempi.emplace_back((*s)->GetKey().GetString(), (*s)->GetValue());
    // Settings come back by key and not by their place in the text, so "chorus" precedes "verse".
    // 65535 is the largest value a UINT16 can hold.
    EXPECT_EQ(tempi, (std::vector<std::pair<std::string, int>>{{"chorus", 65535}, {"verse", 96}}));
    EXPECT_EQ((*AsSettings<uint32_t>(File().GetLayer(TivString("lengths")))->Begin())->GetValue(), 2147483647u);

    const auto* loudness = AsIntervals<float>(File().GetLayer(TivString("loudness")));
    EXPECT_EQ((*loudness->Begin())->GetValue(), -12.5f);

    const auto& formants = (*AsIntervals<ValueArray<uint16_t>>(File().GetLayer(TivString("formants")))->Begin())
                               ->GetValue();
    // The size is asserted before the elements are indexed, so a short array ends the test instead
    // of being read past its end.
    ASSERT_EQ(formants.size(), 3u);
    EXPECT_EQ(formants[0], 730);
    EXPECT_EQ(formants[2], 2440);
    const auto* contour = AsInstants<ValueArray<float>>(File().GetLayer(TivString("contour")));
    EXPECT_EQ((*contour->Begin())->GetDate(), Sec(13.0)) << "attributes may stand in any order";
    ASSERT_EQ((*contour->Begin())->GetValue().size(), 2u);
    EXPECT_EQ((*contour->Begin())->GetValue()[1], -1.25f);

    const auto* info = AsSettings<TivString>(File().GetLayer(TivString("info")));
    std::vector<std::pair<std::string, std::string>> pairs;
    for (auto s = info->Begin(); s != info->End(); ++s)
        pairs.emplace_back((*s)->GetKey().GetString(), (*s)->GetValue().GetString());
    EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"artist", "The Tivrels"},
                                                                        {"title", "Sunshine Rock"}}))
        << "a repeated key keeps the first value";

    EXPECT_EQ(File().GetLastDate(), Sec(60.0));
}

// Every kind of every type, through the same text: "12 34 " is 12 for a number, the text itself for a string,
// and the array [12, 34].
template <class T> class TivrelReaderOfEveryType : public KitFixture
{
};
TYPED_TEST_SUITE(TivrelReaderOfEveryType, AllDataTypes);

TYPED_TEST(TivrelReaderOfEveryType, EachKindGivesItsLayerAndValue)
{
    const char* name = DataType<TypeParam>::GetDataName();
    // The expected value comes from the type's own conversion of the same text. The test therefore
    // shows that the reader passes on the whole quoted value, trailing space included, and does no
    // parsing of its own.
    const TypeParam expected = DataType<TypeParam>::GetValueFromString(TivString("12 34 "));
    // The row index doubles as the expected GetLayerType: 0 for instants, 1 for intervals, 2 for
    // settings. Each row has the layer's tag and one element line that suits it.
    const std::string kinds[3][2] = {{"InstantLayer", "<Instant t=\"2\" value=\"12 34 \" />"},
                                     {"IntervalLayer", "<Interval t1=\"2\" t2=\"3\" value=\"12 34 \" />"},
                                     {"SettingLayer", "<Setting key=\"k\" value=\"12 34 \" />"}};
    for (uint32_t kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kinds[kind][0]);
        AnnotationFile file(TivString("song"));
        const std::string text = std::string(kHead) + "\t<" + kinds[kind][0] + " datatype=\"" + name +
                                 "\" name=\"layer\" units=\"u\" description=\"d\">\n\t\t" + kinds[kind][1] +
                                 "\n\t</" + kinds[kind][0] + ">\n</AnnotationFile>\n";
        ASSERT_EQ(ReadText(file, AnnotationFile::E_TRLA, text), 1u);
        ASSERT_EQ(LayerCount(file), 1u);
        const AnnotationLayer* layer = *file.Begin();
        EXPECT_EQ(layer->GetLayerType(), kind);
        EXPECT_STREQ(layer->GetDataTypeName(), name);
        ASSERT_EQ(layer->GetSize(), 1u);
        // Points into the layer, so it is valid only while the file of this round lives.
        const TypeParam* value = nullptr;
        if (kind == 0)
            value = &(*AsInstants<TypeParam>(layer)->Begin())->GetValue();
        else if (kind == 1)
            value = &(*AsIntervals<TypeParam>(layer)->Begin())->GetValue();
        else
            value = &(*AsSettings<TypeParam>(layer)->Begin())->GetValue();
        EXPECT_TRUE(Values<TypeParam>::Same(*value, expected));
    }
}

// The version is compared as exact text: another number, a missing attribute, a trailing space and
// a missing closing quote are each refused.
TEST_F(TivrelReader, VersionOtherThanTwoPointZeroRefusesTheWholeText)
{
    const std::string layer = "\t<IntervalLayer datatype=\"STRING\" name=\"lyrics\">\n"
                              "\t\t<Interval t1=\"1\" t2=\"2\" value=\"la\" />\n"
                              "\t</IntervalLayer>\n";
    AddMarkerLayer(File());
    // Taken after the marker layer is added, so its memory is part of the baseline and only what a
    // refused read leaves behind would change the count.
    const uint64_t before = Outstanding();
    // The layer before the version line would have stayed in the file; a refused text leaves nothing.
    for (const char* head : {"<AnnotationFile version=\"2.1\">\n", "<AnnotationFile>\n",
                             "<AnnotationFile version=\"2.0 \">\n", "<AnnotationFile version=\"2.0>\n"}) {
        SCOPED_TRACE(head);
        // With a layer on both sides of the version line, the first is already read when the
        // refusal comes and has to be taken back.
        EXPECT_EQ(Read(layer + head + layer), 0u);
        EXPECT_EQ(LayerNames(File()), std::vector<std::string>{"kept"});
        EXPECT_EQ(Outstanding(), before);
        EXPECT_EQ(Hooks().foreignReleases, 0u);
    }
    EXPECT_EQ(Read(layer + layer), 1u) << "without an <AnnotationFile line there is nothing to compare";
    // Layer names need not be unique: the same layer read twice gives two layers called "lyrics",
    // both placed after the marker.
    EXPECT_EQ(LayerNames(File()), (std::vector<std::string>{"kept", "lyrics", "lyrics"}));
}

TEST_F(TivrelReader, LayersOfUnknownTypeAreSkippedLineByLine)
{
    // Neither an unknown datatype nor a missing one refuses the text; only that layer is dropped.
    // The known layer after them must still be found, and its lower-case "int16" is accepted.
    ASSERT_EQ(Read(std::string(kHead) +
                   "\t<IntervalLayer datatype=\"INT64\" name=\"wide\">\n"
                   "\t\t<Interval t1=\"1\" t2=\"2\" value=\"5\" />\n"
                   "\t</IntervalLayer>\n"
                   "\t<InstantLayer name=\"untyped\">\n"
                   "\t\t<Instant t=\"1\" value=\"5\" />\n"
                   "\t</InstantLayer>\n"
                   "\t<IntervalLayer datatype=\"int16\" name=\"known\">\n"
                   "\t\t<Interval t1=\"1\" t2=\"2\" value=\"5\" />\n"
                   "\t</IntervalLayer>\n"
                   "</AnnotationFile>\n"),
              1u);
    EXPECT_EQ(LayerNames(File()), std::vector<std::string>{"known"});
    EXPECT_STREQ((*File().Begin())->GetDataTypeName(), "INT16");
}

TEST_F(TivrelReader, ElementsTheLayersRefuse)
{
    // Of the intervals, 3.5 to 2 runs backwards, 4 to 4 has no length and 2 to 5 overlaps the
    // stored 1 to 3, so all three are dropped. 3 to 5 stays because an end is exclusive and may
    // equal the next start. For the instants, 1.5 and 1.50 are the same date and the first wins.
    // The read still returns 1.
    ASSERT_EQ(Read(std::string(kHead) +
                   "\t<IntervalLayer datatype=\"STRING\" name=\"spans\">\n"
                   "\t\t<Interval t1=\"3.5\" t2=\"2.0\" value=\"backwards\" />\n"
                   "\t\t<Interval t1=\"4\" t2=\"4\" value=\"empty\" />\n"
                   "\t\t<Interval t1=\"1\" t2=\"3\" value=\"first\" />\n"
                   "\t\t<Interval t1=\"2\" t2=\"5\" value=\"overlaps\" />\n"
                   "\t\t<Interval t1=\"3\" t2=\"5\" value=\"touches\" />\n"
                   "\t</IntervalLayer>\n"
                   "\t<InstantLayer datatype=\"STRING\" name=\"points\">\n"
                   "\t\t<Instant t=\"1.5\" value=\"kept\" />\n"
                   "\t\t<Instant t=\"1.50\" value=\"dropped\" />\n"
                   "\t</InstantLayer>\n"),
              1u);
    EXPECT_EQ(Spans(File(), "spans"), (std::vector<Span>{At(1, 3, "first"), At(3, 5, "touches")}));
    EXPECT_EQ(Spans(File(), "points"), (std::vector<Span>{Point(1.5, "kept")}));
}

TEST_F(TivrelReader, LayerBoundariesOnOddLines)
{
    ASSERT_EQ(Read(std::string(kHead) +
                   "\t<SettingLayer datatype=\"UINT8\" name=\"empty\" units=\"\" description=\"\">\n"
                   "\t</SettingLayer>\n"
                   "\t<InstantLayer datatype=\"STRING\" name=\"oneline\"><Instant t=\"1\" value=\"x\" /></InstantLayer>\n"
                   "\t<InstantLayer datatype=\"STRING\" name=\"unclosed\">\n"
                   "\t\t<Instant t=\"1\" value=\"a\" />\n"
                   "\t\t<Instant t=\"2\" value=\"b\" />"),
              1u)
        << "a text that ends inside a layer still reads";
    // A layer without elements is still added to the file.
    EXPECT_EQ(LayerNames(File()), (std::vector<std::string>{"empty", "oneline", "unclosed"}));
    EXPECT_EQ(File().GetLayer(TivString("empty"))->GetSize(), 0u);
    EXPECT_EQ(File().GetLayer(TivString("oneline"))->GetSize(), 0u) << "the opening line is never an element";
    // The last element line has neither a newline nor a closing layer tag after it, and "b" must
    // be read all the same.
    EXPECT_EQ(Spans(File(), "unclosed"), (std::vector<Span>{Point(1, "a"), Point(2, "b")}));
}

TEST_F(TivrelReader, AWholeFileOnOneLineIsOnlyItsAnnotationFileLine)
{
    // The line counts as the <AnnotationFile line, so its version is checked and the rest of it is
    // ignored. That is why the first read succeeds with no layers, while the second is refused for
    // its version.
    const std::string line = "<AnnotationFile version=\"2.0\"><IntervalLayer datatype=\"STRING\" name=\"a\">"
                             "<Interval t1=\"1\" t2=\"2\" value=\"x\" /></IntervalLayer></AnnotationFile>";
    EXPECT_EQ(Read(line), 1u);
    EXPECT_EQ(LayerCount(File()), 0u);
    EXPECT_EQ(Read("<AnnotationFile version=\"1.0\"><IntervalLayer datatype=\"STRING\" name=\"a\">"), 0u);
}

TEST_F(TivrelReader, AttributesMatchTheirFirstOccurrence)
{
    // Kept as the format has always read: "t" is found inside "at", which comes first.
    ASSERT_EQ(Read(std::string(kHead) +
                   "\t<InstantLayer datatype=\"UINT8\" name=\"a\">\n"
                   "\t\t<Instant at=\"5\" t=\"1\" value=\"3\" />\n"
                   "\t</InstantLayer>\n"),
              1u);
    // The later t="1" is not used, although it is the attribute with the exact name.
    EXPECT_EQ((*AsInstants<uint8_t>(*File().Begin())->Begin())->GetDate(), Sec(5));
}

TEST_F(TivrelReader, CarriageReturnsAndLongLines)
{
    std::string text = Fixture("song.trla");
    // Each "\n" becomes "\r\n". The layers must come out as from the plain fixture, with no
    // carriage return left in a name or value.
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    ASSERT_EQ(Read(crlf), 1u);
    EXPECT_EQ(LayerCount(File()), 17u);
    EXPECT_EQ(Spans(File(), "lyrics")[1], At(13.25, 14.0, "shine "));

    // A line is handed over in pieces of 1024 bytes: an element cut there loses what lies past the cut.
    AnnotationFile file(TivString("long"));
    // The first 16 bytes of the line and 1100 spaces put the value attribute at byte 1116, in the
    // second piece. The element is still added from the first piece, with an empty text, and the
    // second piece adds none. The line with 300 letters stays below 1024 bytes and is read whole.
    const std::string padding(1100, ' ');
    ASSERT_EQ(ReadText(file, AnnotationFile::E_TRLA,
                       std::string(kHead) + "\t<InstantLayer datatype=\"STRING\" name=\"a\">\n"
                                            "\t\t<Instant t=\"1\"" + padding + "value=\"lost\" />\n"
                                            "\t\t<Instant t=\"2\" value=\"" + std::string(300, 'v') + "\" />\n"
                                            "\t</InstantLayer>\n"),
              1u);
    const std::vector<Span> spans = Spans(file, "a");
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0], Point(1, ""));
    EXPECT_EQ(spans[1], Point(2, std::string(300, 'v').c_str())) << "values past 127 bytes live on the kit heap";
}

TEST_F(TivrelReader, BadNumbersReadAsWhatTheirStartSays)
{
    // Six lines give four elements. The times "abc", "-5" and none at all become 0, and only the
    // first of these is kept. "2.5xyz" reads as 2.5 and "12abc" as 12, and a missing value is 0.
    // Values beyond the INT32 range stop at its limits.
    ASSERT_EQ(Read(std::string(kHead) +
                   "\t<InstantLayer datatype=\"INT32\" name=\"a\">\n"
                   "\t\t<Instant t=\"abc\" value=\"99999999999\" />\n"
                   "\t\t<Instant t=\"-5\" value=\"1\" />\n"
                   "\t\t<Instant t=\"1e999\" value=\"-99999999999\" />\n"
                   "\t\t<Instant t=\"2.5xyz\" value=\"12abc\" />\n"
                   "\t\t<Instant value=\"4\" />\n"
                   "\t\t<Instant t=\"7\" />\n"
                   "\t</InstantLayer>\n"),
              1u);
    std::vector<std::pair<TivDate, int32_t>> got;
    for (auto it = AsInstants<int32_t>(*File().Begin())->Begin(); it != AsInstants<int32_t>(*File().Begin())->End();
         ++it)
        got.emplace_back((*it)->GetDate(), (*it)->GetValue());
    // "abc", "-5" and a missing time are all 0 s, so the first of them stays: a negative time is not a date near
    // the end of the range. An overflowing time saturates.
    ASSERT_EQ(got.size(), 4u);
    // The layer sorts by date, so the order differs from the text: the element at 1e999 is third
    // there and last here.
    EXPECT_EQ(got[0], std::make_pair(Sec(0), int32_t(2147483647)));
    EXPECT_EQ(got[1], std::make_pair(Sec(2.5), int32_t(12)));
    EXPECT_EQ(got[2], std::make_pair(Sec(7), int32_t(0)));
    // Only a lower bound is checked for the saturated time, since its exact seconds do not matter
    // here.
    EXPECT_GE(got[3].first.GetSeconds(), 2147483647u);
    EXPECT_EQ(got[3].second, INT32_MIN);
}

TEST_F(TivrelReader, EveryTruncationOfTheFixtureReadsCleanly)
{
    const std::string text = Fixture("song.trla");
    // "<AnnotationFile" is 15 bytes long and the version's closing quote is byte 28 of the line,
    // so cuts from 15 to 28 bytes past the start leave an unreadable version and give 0. A shorter
    // cut is not yet recognised as that line, and a cut of 29 holds the whole version, so both
    // give 1. Even the empty text gives 1.
    const size_t versionStart = text.find("<AnnotationFile version=\"2.0\">");
    // The helper already checks the marker layer, the leaks and the clean refusal for each cut, so
    // only the result is left to compare.
    ReadEveryPrefix(AnnotationFile::E_TRLA, text, [&](size_t cut, uint32_t result, const AnnotationFile& file) {
        // Cut after "<AnnotationFile" but before the version's closing quote.
        const bool versionCut = cut >= versionStart + 15 && cut < versionStart + 29;
        EXPECT_EQ(result, versionCut ? 0u : 1u) << "cut at " << cut;
    });
}

TEST_F(TivrelReader, AFailedLayerClaimRefusesTheText)
{
    AddMarkerLayer(File());
    const uint64_t before = Outstanding();
    // Fails the claim for a layer in the middle of reading, through its size. The whole text must
    // then be refused, and what was already read given back.
    Hooks().failSize = sizeof(IntervalLayer<TivString>);
    EXPECT_EQ(Read(Fixture("song.trla")), 0u);
    // Switched off again so that the next failure comes from failNext alone.
    Hooks().failSize = 0;
    EXPECT_EQ(LayerNames(File()), std::vector<std::string>{"kept"});
    EXPECT_EQ(Outstanding(), before);

    Hooks().failNext = true; // the text reader's handle
    EXPECT_EQ(Read(Fixture("song.trla")), 0u);
    EXPECT_EQ(LayerCount(File()), 1u);
}

TEST_F(TivrelReader, ASongOfThousandsOfNotes)
{
    std::string text = std::string(kHead);
    const int kNotes = 3000;
    text += "\t<IntervalLayer datatype=\"UINT8\" name=\"notes\" units=\"\" description=\"\">\n";
    // Notes start every 0.25 s and last 0.2 s, so neighbours never overlap and none is refused.
    // Values run from 48 to 71, well within a UINT8.
    for (int i = 0; i < kNotes; ++i)
        text += "\t\t<Interval t1=\"" + std::to_string(i * 0.25) + "\" t2=\"" + std::to_string(i * 0.25 + 0.2) +
                "\" value=\"" + std::to_string(48 + i % 24) + "\" />\n";
    text += "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"STRING\" name=\"lyrics\" units=\"\" description=\"\">\n";
    for (int i = 0; i < kNotes; ++i)
        text += "\t\t<Interval t1=\"" + std::to_string(i * 0.25) + "\" t2=\"" + std::to_string(i * 0.25 + 0.2) +
                "\" value=\"la" + std::to_string(i) + "\" />\n";
    text += "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"STRING\" name=\"pages\" units=\"\" description=\"\">\n";
    // 375 pages of 2 s each. Every page starts exactly where the one before it ends, which the
    // layer accepts.
    for (int i = 0; i < kNotes / 8; ++i)
        text += "\t\t<Interval t1=\"" + std::to_string(i * 2.0) + "\" t2=\"" + std::to_string(i * 2.0 + 2.0) +
                "\" value=\"\" />\n";
    text += "\t</IntervalLayer>\n</AnnotationFile>\n";

    ASSERT_EQ(Read(text), 1u);
    EXPECT_EQ(File().GetLayer(TivString("notes"))->GetSize(), uint32_t(kNotes));
    EXPECT_EQ(File().GetLayer(TivString("lyrics"))->GetSize(), uint32_t(kNotes));
    EXPECT_EQ(File().GetLayer(TivString("pages"))->GetSize(), uint32_t(kNotes / 8));
    // The last page ends at 374 * 2 + 2 = 750 s, just after the last note at 749.95 s, so the
    // file's last date has to come from the layer that reaches furthest.
    EXPECT_EQ(File().GetLastDate(), Sec(750.0));
    const auto* notes = AsIntervals<uint8_t>(File().GetLayer(TivString("notes")));
    // Note 2000 starts at 2000 * 0.25 = 500 s and ends at 500.2 s, so 500.1 lies inside it and the
    // search must return that note and not the one after it. Its value is 48 + 8 = 56.
    auto at = notes->GetNextInterval(Sec(500.1), 0);
    ASSERT_NE(at, notes->End());
    EXPECT_EQ((*at)->GetDate(), Sec(500.0));
    EXPECT_EQ((*at)->GetValue(), 48 + 2000 % 24);
    EXPECT_EQ(Spans(File(), "lyrics")[1234].text, "la1234");
}

TEST_F(TivrelReader, TheReaderCanBeCalledDirectly)
{
    const std::string text = Fixture("song.trla");
    // Goes past AnnotationFile::Read and its type argument. The layers still land in the file
    // passed in, with the same count as through the file.
    EXPECT_EQ(TivrelConverter::Read(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), &File()), 1u);
    EXPECT_EQ(LayerCount(File()), 17u);
}

} // namespace
