/*
 * Checks how an annotation iterator finds, reads and walks the elements of one layer. Each test
 * builds a layer it owns, hands a plain pointer to the iterator together with a date, then looks
 * at the element reached through its value, times and type. The typed suite repeats one test over
 * the plain element types, while the fixture tests cover the choice of element by date, stepping,
 * equality and the layers that give a null iterator. Null is the common outcome of an empty layer,
 * a date past the last element, a step off either end and an element type that cannot be walked.
 */
#include "voicekit/scoring/AnnotationIterator.h"

#include "tests/voicekit/scoring/ScoringTestSupport.h"
#include "voicekit/annotation/InstantLayer.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/annotation/SettingLayer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Tivrel::AnnotationLibrary;
using namespace Tivrel::VoiceMelodyScoring;
using KitTest::Sec;
using KitTest::Values;

namespace AnnotationIteratorTests
{

// Each call to Notes() builds a separate layer that the caller owns, so two calls give equal
// contents under different addresses, which the comparison test relies on.
class Iterator : public KitTest::KitFixture
{
  protected:
    // Intervals [1, 2), [3, 4) and [4, 5) valued 10, 11, 12.
    std::unique_ptr<IntervalLayer<uint8_t>> Notes()
    {
        auto layer = std::make_unique<IntervalLayer<uint8_t>>("notes", "", "");
        // The second argument is a length, not an end: Sec(3), Sec(1) covers [3, 4). The gap from
        // 2 to 3 and the shared border at 4 give the date table its edge cases.
        layer->AddIfPlace(Sec(1), Sec(1), 10);
        layer->AddIfPlace(Sec(3), Sec(1), 11);
        layer->AddIfPlace(Sec(4), Sec(1), 12);
        return layer;
    }
    // Folds a null value into -1, which no stored byte (0 to 255) can equal, so tables can hold
    // the expected result as a plain int.
    static int Value(const AnnotationIterator& it)
    {
        const uint8_t* value = it.GetValueAs<uint8_t>();
        return value != nullptr ? *value : -1;
    }
};

template <class T> class IteratorOfEveryType : public KitTest::KitFixture
{
};
using PlainTypes = ::testing::Types<int8_t, int16_t, int32_t, uint8_t, uint16_t, uint32_t, float, TivString>;
// The typed test is compiled and run once per type listed. MelodyNote has to stay out of the list,
// because the test expects a read as MelodyNote to give null for each of them.
TYPED_TEST_SUITE(IteratorOfEveryType, PlainTypes);

// An interval layer of floats that calls itself a layer of bytes.
class MislabelledLayer : public IntervalLayer<float>
{
  public:
    // The elements are floats while the type name says bytes, so a check resting on the name alone
    // would accept this layer.
    MislabelledLayer() : IntervalLayer<float>("notes", "", "") {}
    const char* GetDataTypeName() const override { return "UINT8"; }
};

TYPED_TEST(IteratorOfEveryType, ReadsIntervalAndInstantLayersAsTheirElementType)
{
    using T = TypeParam;
    IntervalLayer<T> intervals("a", "", "");
    intervals.AddIfPlace(Sec(1), Sec(1), Values<T>::Make(1));
    intervals.AddIfPlace(Sec(2), Sec(1), Values<T>::Make(3));
    InstantLayer<T> instants("b", "", "");
    instants.AddInstant(Sec(1), Values<T>::Make(5));
    instants.AddInstant(Sec(2), Values<T>::Make(7));

    // 2.5 lies inside [2, 3), so the second interval, made from 3, is the one expected.
    AnnotationIterator interval(&intervals, Sec(2.5));
    EXPECT_EQ(interval.GetAnnotationType(), AnnotationTypeOf<T>::kInterval);
    ASSERT_NE(interval.GetValueAs<T>(), nullptr);
    EXPECT_TRUE(Values<T>::Same(*interval.GetValueAs<T>(), Values<T>::Make(3)));
    EXPECT_EQ(interval.GetValue(), interval.GetValueAs<T>());
    EXPECT_EQ(interval.GetValueAs<MelodyNote>(), nullptr);
    EXPECT_EQ(interval.GetStartTime(), Sec(2));
    EXPECT_EQ(interval.GetEndTime(), Sec(3));

    // 1.5 falls between the instants at 1 and 2; the later one is chosen, and Previous() then
    // reaches the one at 1.
    AnnotationIterator instant(&instants, Sec(1.5));
    EXPECT_EQ(instant.GetAnnotationType(), AnnotationTypeOf<T>::kInstant);
    ASSERT_NE(instant.GetValueAs<T>(), nullptr);
    EXPECT_TRUE(Values<T>::Same(*instant.GetValueAs<T>(), Values<T>::Make(7)));
    EXPECT_EQ(instant.GetStartTime(), Sec(2));
    EXPECT_EQ(instant.GetEndTime(), Sec(2));
    EXPECT_EQ(instant.GetDuration(), TivDate::ZeroTime);
    instant.Previous();
    EXPECT_TRUE(Values<T>::Same(*instant.GetValueAs<T>(), Values<T>::Make(5)));
}

TEST_F(Iterator, PointsAtTheElementCurrentAtTheDateOrTheNextOne)
{
    const auto layer = Notes();
    struct Case
    {
        double date;
        int value; // -1: null
    };
    // Ends are exclusive. 2.0 is already outside [1, 2), so the interval starting at 3 is next;
    // 4.0 leaves [3, 4) and enters [4, 5); 5.0 ends the last one and nothing follows.
    const Case cases[] = {
        {0.0, 10}, {1.0, 10},   {1.5, 10}, {2.0, 11}, // at an interval's end the next one is current
        {2.5, 11}, {3.999, 11}, {4.0, 12}, {4.5, 12}, {5.0, -1}, {9.0, -1},
    };
    for (const Case& c : cases) {
        AnnotationIterator it(layer.get(), Sec(c.date));
        EXPECT_EQ(Value(it), c.value) << "at " << c.date;
        EXPECT_EQ(it.IsNull(), c.value < 0) << "at " << c.date;
    }
}

TEST_F(Iterator, InstantLayerPointsAtTheFirstInstantAtOrAfterTheDate)
{
    InstantLayer<int32_t> beats("beats", "", "");
    beats.AddInstant(Sec(1), 100);
    beats.AddInstant(Sec(2), 200);
    // A date exactly on an instant still selects it; only later dates move on to the next.
    EXPECT_EQ(*AnnotationIterator(&beats, Sec(1)).GetValueAs<int32_t>(), 100);
    EXPECT_EQ(*AnnotationIterator(&beats, Sec(1.5)).GetValueAs<int32_t>(), 200);
    EXPECT_TRUE(AnnotationIterator(&beats, Sec(2.5)).IsNull());
}

TEST_F(Iterator, RunningOffEitherEndGivesTheNullIteratorForGood)
{
    const auto layer = Notes();
    AnnotationIterator it(layer.get(), Sec(4.5));
    EXPECT_FALSE(it.HasNext());
    EXPECT_TRUE(it.HasPrevious());
    it.Next();
    EXPECT_TRUE(it.IsNull());
    EXPECT_EQ(it.GetAnnotationType(), E_NOTHING);
    // The null iterator no longer reports a layer, so it keeps nothing from which a later step
    // could resume.
    EXPECT_EQ(it.GetLayer(), nullptr);
    it.Previous(); // no move leads back
    EXPECT_TRUE(it.IsNull());

    // Date 0 lies before the first interval, so the iterator starts on that interval, with nothing
    // before it.
    AnnotationIterator first(layer.get(), Sec(0));
    EXPECT_FALSE(first.HasPrevious());
    EXPECT_TRUE(first.HasNext());
    first.Next();
    EXPECT_EQ(Value(first), 11);
    first.Previous();
    EXPECT_EQ(Value(first), 10);
    first.Previous();
    EXPECT_TRUE(first.IsNull());
    first.Next();
    EXPECT_TRUE(first.IsNull());
    // Zero is also a valid start time, so a caller must ask IsNull() rather than infer null from
    // the times.
    EXPECT_EQ(first.GetStartTime(), TivDate::ZeroTime);
    EXPECT_EQ(first.GetEndTime(), TivDate::ZeroTime);
    EXPECT_EQ(first.GetValue(), nullptr);
}

TEST_F(Iterator, AnEmptyLayerGivesTheNullIterator)
{
    IntervalLayer<TivString> pages("pages", "", "");
    // The iterator is const here, so these queries and the comparison must remain callable without
    // changing it.
    const AnnotationIterator it(&pages, Sec(0));
    EXPECT_TRUE(it.IsNull());
    EXPECT_EQ(it.GetAnnotationType(), E_NOTHING);
    EXPECT_EQ(it.GetLayer(), nullptr);
    EXPECT_EQ(it.GetValue(), nullptr);
    EXPECT_FALSE(it.HasNext());
    EXPECT_FALSE(it.HasPrevious());
    EXPECT_EQ(it.GetStartTime(), TivDate::ZeroTime);
    EXPECT_EQ(it.GetEndTime(), TivDate::ZeroTime);
    EXPECT_TRUE(it == AnnotationIterator::NullIterator);
}

TEST_F(Iterator, ComparesByLayerValueAndTimes)
{
    const auto layer = Notes();
    const auto other = Notes();
    // Both dates fall in [1, 2). The date used to create an iterator plays no part in equality,
    // only the element it reached.
    AnnotationIterator a(layer.get(), Sec(1.2));
    AnnotationIterator b(layer.get(), Sec(1.8));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    EXPECT_TRUE(a != AnnotationIterator(other.get(), Sec(1.2))); // same times, another layer
    b.Next();
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(a != AnnotationIterator::NullIterator);

    // Null iterators are equal however they became null.
    AnnotationIterator ranOff(layer.get(), Sec(4.5));
    ranOff.Next();
    EXPECT_TRUE(ranOff == AnnotationIterator());
    // 7 is past the last end, 5, so this one is null from the start, whereas ranOff became null by
    // stepping.
    EXPECT_TRUE(ranOff == AnnotationIterator(layer.get(), Sec(7)));
    EXPECT_FALSE(ranOff != AnnotationIterator::NullIterator);
}

TEST_F(Iterator, WalksAMelodyNoteLayerAsMelodyNotes)
{
    MelodyNoteLayer layer("P1_notes", "", "");
    // The interval takes a start and a length, but the note carries its own start and end: the
    // second note has Sec(1), Sec(1) outside and Sec(1), Sec(2) inside.
    layer.AddIfPlace(Sec(0), Sec(1), MelodyNote(60, E_NOT_EVALUATED, Sec(0), Sec(1)));
    layer.AddIfPlace(Sec(1), Sec(1), MelodyNote(62, E_NOTE, Sec(1), Sec(2)));
    // The type name does not identify a melody note layer, so the iterator has to recognise it by
    // other means.
    EXPECT_STREQ(layer.GetDataTypeName(), "UNKNOWN");

    AnnotationIterator it(&layer, Sec(1.5));
    EXPECT_EQ(it.GetAnnotationType(), E_INTERVAL_MELODY_NOTE);
    ASSERT_NE(it.GetValueAs<MelodyNote>(), nullptr);
    EXPECT_EQ(it.GetValueAs<MelodyNote>()->GetMidiPitch(), 62);
    EXPECT_EQ(it.GetValueAs<uint8_t>(), nullptr);
    it.Previous();
    EXPECT_EQ(it.GetValueAs<MelodyNote>()->GetNoteType(), E_NOT_EVALUATED);
}

// A layer that holds none of the iterable element types is not walked as melody notes: reading its elements as
// notes would read memory of another type.
TEST_F(Iterator, ALayerOfNoIterableTypeGivesTheNullIterator)
{
    SettingLayer<uint8_t> settings("pages", "", "");
    settings.AddSetting("key", 1);
    IntervalLayer<ValueArray<int8_t>> chords("pages", "", "");
    chords.AddIfPlace(Sec(0), Sec(5), ValueArray<int8_t>(int8_t(1), 3));
    InstantLayer<ValueArray<float>> contour("notes", "", "");
    contour.AddInstant(Sec(0), ValueArray<float>(1.0f, 2));
    MislabelledLayer mislabelled;
    mislabelled.AddIfPlace(Sec(0), Sec(5), 1.5f);

    // The list type is spelled out because pointers to different layer classes would not deduce to
    // one element type. The chords and mislabelled layers cover [0, 5), so at date 1 their null
    // results come from the element type, not from a lack of elements.
    for (AnnotationLayer* layer : std::initializer_list<AnnotationLayer*>{&settings, &chords, &contour, &mislabelled}) {
        const AnnotationIterator it(layer, Sec(1));
        EXPECT_TRUE(it.IsNull()) << layer->GetDataTypeName();
        EXPECT_EQ(it.GetValueAs<MelodyNote>(), nullptr);
    }
    // A null layer pointer is accepted and gives the null iterator too.
    EXPECT_TRUE(AnnotationIterator(nullptr, Sec(1)).IsNull());
}

} // namespace AnnotationIteratorTests
