/*
 * Tests AnnotationFile as the owner of an ordered list of named layers: finding, erasing,
 * shifting, moving and destroying them, and reading text into them. The fixture's helpers create
 * layers on the kit heap and the tests hand them over with AddLayer, after which the file destroys
 * them. The heap counters of the shared test support show whether memory was given back or
 * claimed. The order of the layers matters, because lookup by name takes the first match and reads
 * add at the end.
 */
#include "voicekit/annotation/AnnotationFile.h"

#include "tests/voicekit/annotation/ReaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tivrel::AnnotationLibrary;
using namespace KitTest;

namespace
{

// The helpers return bare pointers that belong to nobody until AddLayer. A test may keep such a
// pointer for comparing, but only as long as the file still holds the layer.
class AnnotationFileTest : public KitFixture
{
  protected:
    // Dates are in seconds; each instant carries the same value, since these tests look only at
    // dates.
    static InstantLayer<int32_t>* Instants(const char* name, std::vector<double> dates)
    {
        auto* layer = ZR_NEW(InstantLayer<int32_t>, TivString(name), TivString(), TivString());
        for (double d : dates)
            layer->AddInstant(Sec(d), 1);
        return layer;
    }
    // Spans are written as start and end, while AddIfPlace takes a start and a length: {10, 15} is
    // passed as 10 and 5.
    static IntervalLayer<TivString>* Intervals(const char* name, std::vector<std::pair<double, double>> spans)
    {
        auto* layer = ZR_NEW(IntervalLayer<TivString>, TivString(name), TivString(), TivString());
        for (auto [start, end] : spans)
            layer->AddIfPlace(Sec(start), Sec(end) - Sec(start), TivString("x"));
        return layer;
    }
    // A layer with one value and no date, to show that date operations pass over such layers.
    static SettingLayer<uint8_t>* Settings(const char* name)
    {
        auto* layer = ZR_NEW(SettingLayer<uint8_t>, TivString(name), TivString(), TivString());
        layer->AddSetting(TivString("key"), 3);
        return layer;
    }
};

// A file without dated layers gives zero, whether it is empty or holds only settings.
TEST_F(AnnotationFileTest, LastDateIsTheLatestOverTheDatedLayersOnly)
{
    AnnotationFile empty(TivString("empty"));
    EXPECT_EQ(empty.GetLastDate(), TivDate::ZeroTime);

    AnnotationFile settingsOnly(TivString("settings"));
    settingsOnly.AddLayer(Settings("a"));
    settingsOnly.AddLayer(Settings("b"));
    EXPECT_EQ(settingsOnly.GetLastDate(), TivDate::ZeroTime);

    // Both orders are tried so that neither the first nor the last dated layer can win by
    // position. The interval from 10 to 15 counts with its end, which is later than the last
    // instant at 12.
    for (bool intervalsFirst : {false, true}) {
        AnnotationFile file(TivString("song"));
        file.AddLayer(Settings("setting"));
        if (intervalsFirst)
            file.AddLayer(Intervals("notes", {{3.0, 4.0}, {10.0, 15.0}}));
        file.AddLayer(Instants("beats", {2.0, 12.0}));
        if (!intervalsFirst)
            file.AddLayer(Intervals("notes", {{3.0, 4.0}, {10.0, 15.0}}));
        EXPECT_EQ(file.GetLastDate(), Sec(15.0)) << "intervals first: " << intervalsFirst;
    }
}

TEST_F(AnnotationFileTest, LayersAreFoundAndErasedByNameFirstComeFirst)
{
    // The two "notes" layers are told apart by address, so the checks show which of them is found.
    AnnotationFile file(TivString("song"));
    InstantLayer<int32_t>* first = Instants("notes", {1.0});
    InstantLayer<int32_t>* second = Instants("notes", {2.0, 3.0});
    file.AddLayer(Instants("beats", {}));
    file.AddLayer(first);
    file.AddLayer(second);

    EXPECT_EQ(file.GetLayer(TivString("notes")), first);
    EXPECT_EQ(file.GetLayer(TivString("missing")), nullptr);
    EXPECT_EQ(file.GetLayer(TivString("Notes")), nullptr) << "names match exactly, case included";

    // Taken after all layers exist, so a lower count later can only come from the erasing.
    const uint64_t before = Outstanding();
    file.EraseLayer(TivString("notes"));
    EXPECT_LT(Outstanding(), before) << "the erased layer is destroyed";
    EXPECT_EQ(file.GetLayer(TivString("notes")), second);
    EXPECT_EQ(LayerNames(file), (std::vector<std::string>{"beats", "notes"}));

    // Erasing a name that is not there leaves the list alone.
    file.EraseLayer(TivString("missing"));
    EXPECT_EQ(LayerCount(file), 2u);
}

TEST_F(AnnotationFileTest, TypesWithoutAReaderReadNothing)
{
    // The text opens like a readable annotation, so a result of 0 is due to the type and not to
    // the content.
    const std::string text = "<AnnotationFile version=\"2.0\">\n\t<InstantLayer datatype=\"INT8\" name=\"a\">\n";
    for (uint32_t type : {1u, 2u, 3u, 6u, 0xFFFFFFFFu}) {
        AnnotationFile file(TivString("song"));
        // The layer "kept" has to survive each refused read.
        AddMarkerLayer(file);
        EXPECT_EQ(ReadText(file, static_cast<AnnotationFile::zrFileType>(type), text), 0u) << type;
        EXPECT_EQ(LayerNames(file), std::vector<std::string>{"kept"}) << type;
    }
    AnnotationFile file(TivString("song"));
    // A null pointer is refused only when the length claims there is text; with length 0 it reads
    // successfully and adds no layer.
    EXPECT_EQ(file.Read(AnnotationFile::E_TRLA, nullptr, 12), 0u) << "no text behind a length";
    EXPECT_EQ(file.Read(AnnotationFile::E_TRLA, nullptr, 0), 1u) << "an empty text is an empty annotation";
    EXPECT_EQ(LayerCount(file), 0u);
}

// Reading the same text twice gives two "lyrics" layers: equal names are neither merged nor
// replaced, and the formats can be mixed in one file.
TEST_F(AnnotationFileTest, ReadsAppendToTheLayersAlreadyThere)
{
    AnnotationFile file(TivString("song"));
    AddMarkerLayer(file);
    const std::string trla = "<AnnotationFile version=\"2.0\">\n"
                             "\t<IntervalLayer datatype=\"STRING\" name=\"lyrics\">\n"
                             "\t\t<Interval t1=\"1\" t2=\"2\" value=\"la\" />\n"
                             "\t</IntervalLayer>\n";
    // Starts directly at an item, without the header of a whole file, and is still read.
    const std::string praat = "    item [1]:\n        class = \"TextTier\" \n        name = \"tones\" \n"
                              "        xmin = 0 \n        xmax = 3 \n        points: size = 1 \n"
                              "        points [1]:\n            number = 2.5 \n            mark = \"H\" \n";
    EXPECT_EQ(ReadText(file, AnnotationFile::E_TRLA, trla), 1u);
    EXPECT_EQ(ReadText(file, AnnotationFile::E_PRAAT, praat), 1u);
    EXPECT_EQ(ReadText(file, AnnotationFile::E_TRLA, trla), 1u);
    EXPECT_EQ(LayerNames(file), (std::vector<std::string>{"kept", "lyrics", "tones", "lyrics"}));
    // The point at 2.5 lies behind the end of the lyrics at 2.
    EXPECT_EQ(file.GetLastDate(), Sec(2.5));
}

TEST_F(AnnotationFileTest, OffsetMovesTheDatedLayersByTheirOwnRules)
{
    AnnotationFile file(TivString("song"));
    file.AddLayer(Instants("beats", {1.0, 4.0, 12.0}));
    file.AddLayer(Intervals("notes", {{1.0, 3.0}, {5.0, 15.0}}));
    // Kept so that the layer can be checked after the move without a lookup.
    SettingLayer<uint8_t>* settings = Settings("info");
    file.AddLayer(settings);

    // With 0 as the second argument dates move earlier. The instants 1, 4 and 12 become -1, 2 and
    // 10, and the first is removed. The intervals 1 to 3 and 5 to 15 become 0 to 1, cut at zero,
    // and 3 to 13.
    file.Offset(Sec(2.0), 0);
    std::vector<double> beats;
    for (auto it = AsInstants<int32_t>(file.GetLayer(TivString("beats")))->Begin();
         it != AsInstants<int32_t>(file.GetLayer(TivString("beats")))->End(); ++it)
        beats.push_back(Seconds((*it)->GetDate()));
    EXPECT_EQ(beats, (std::vector<double>{2.0, 10.0})) << "an instant before the offset is taken out";
    EXPECT_EQ(Spans(file, "notes"), (std::vector<Span>{At(0.0, 1.0, "x"), At(3.0, 13.0, "x")}))
        << "an interval straddling zero is clipped";
    EXPECT_EQ(settings->GetSize(), 1u);
    EXPECT_EQ(file.GetLastDate(), Sec(13.0));

    // With 1 the move goes the other way: the latest end goes from 13 to 13.5.
    file.Offset(Sec(0.5), 1);
    EXPECT_EQ(file.GetLastDate(), Sec(13.5));
}

TEST_F(AnnotationFileTest, TakingLayersMovesThemInOrderAndClaimsNothing)
{
    AnnotationFile into(TivString("into"));
    AnnotationFile from(TivString("from"));
    AddMarkerLayer(into, "a");
    AddMarkerLayer(from, "b");
    AddMarkerLayer(from, "c");
    // Read after the files are filled, because building layers makes claims of its own.
    const uint64_t claims = Hooks().claims;
    into.TakeLayers(from);
    // Taking from itself must neither lose nor double the layers.
    into.TakeLayers(into);
    EXPECT_EQ(Hooks().claims, claims);
    EXPECT_EQ(LayerNames(into), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(LayerCount(from), 0u);
}

TEST_F(AnnotationFileTest, DestroyingTheFileDestroysItsLayers)
{
    {
        // The inner block ends the file's life before the count is read. The long name adds an
        // allocation of the file's own to those of the layers.
        AnnotationFile file(TivString("a name long enough to live on the kit heap, which the file must give back "
                                      "when it is destroyed along with all of its layers"));
        file.AddLayer(Instants("beats", {1.0, 2.0}));
        file.AddLayer(Intervals("notes", {{1.0, 2.0}}));
        file.AddLayer(Settings("info"));
    }
    // Compared with zero and not with an earlier count: nothing at all may remain, neither layers
    // nor their contents nor the name.
    EXPECT_EQ(Outstanding(), 0u);
}

} // namespace
