/*
 * Tests the layer that holds values over stretches of time which may touch but not overlap.
 * Intervals go in by start and duration, are kept in time order, and are refused without a trace
 * when they collide or have no length. A typed test covers each data type, while the rule tests
 * use small uint8_t layers whose values tell the intervals apart. Several tests also count memory
 * claims, so a layer made with ZR_NEW must be deleted before the next count. The last test checks
 * the offset arithmetic on a single interval.
 */
#include "voicekit/annotation/IntervalLayer.h"

#include "tests/voicekit/annotation/LayerTestValues.h"
#include "tests/voicekit/foundation/KitTestHooks.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace Tivrel::AnnotationLibrary;
using KitTest::Sec;
using KitTest::Values;
using Tivrel::Foundation::ZR_DELETE;

namespace IntervalLayerTests
{

using Span = std::pair<TivDate, TivDate>; // start, end

// Records start and end rather than start and duration, so the expected lists read like a time
// line.
template <class T> std::vector<Span> Walk(const IntervalLayer<T>& layer)
{
    std::vector<Span> spans;
    for (auto it = layer.Begin(); it != layer.End(); ++it)
        spans.emplace_back((*it)->GetDate(), (*it)->GetDate2());
    return spans;
}

// Takes the end, unlike AddIfPlace, which wants a duration.
Span S(double start, double end)
{
    return {Sec(start), Sec(end)};
}

template <class T> class IntervalLayerOfEveryType : public KitTest::KitFixture
{
};
TYPED_TEST_SUITE(IntervalLayerOfEveryType, KitTest::AllDataTypes);

class IntervalLayerRules : public KitTest::KitFixture
{
  protected:
    // A layer holding the given spans, each with its index as value.
    IntervalLayer<uint8_t>* Make(const std::vector<Span>& spans)
    {
        auto* layer = ZR_NEW(IntervalLayer<uint8_t>, "notes", "midi", "test");
        uint8_t value = 0;
        // The layer takes a duration, so the start is subtracted from the end.
        for (const Span& s : spans)
            layer->AddIfPlace(s.first, s.second - s.first, value++);
        // Catches a faulty setup: a span that overlaps another or has no length would be refused
        // silently.
        EXPECT_EQ(layer->GetSize(), spans.size());
        return layer;
    }
};

TYPED_TEST(IntervalLayerOfEveryType, KeepsTimeOrderAndItsOwnCopiesOfTheValues)
{
    using T = TypeParam;
    // Declared outside the block so that only the base pointer is left afterwards, and the later
    // checks and the delete must work without the concrete type.
    AnnotationLayer* base = nullptr;
    {
        auto* layer = ZR_NEW(IntervalLayer<T>, "lyrics", "text", "sung words");
        ASSERT_NE(layer, nullptr);
        T first = Values<T>::Make(1);
        layer->AddIfPlace(Sec(2.0), Sec(1.0), first);
        layer->AddIfPlace(Sec(0.5), Sec(0.5), Values<T>::Make(2));
        layer->AddIfPlace(Sec(4.0), Sec(2.0), Values<T>::Make(3));
        first = Values<T>::Make(8); // the layer holds its own copy

        EXPECT_EQ(Walk(*layer), (std::vector<Span>{S(0.5, 1.0), S(2.0, 3.0), S(4.0, 6.0)}));
        // Values in time order: the one added second starts at 0.5 and comes first, then the one
        // at 2.0, then the one at 4.0.
        const int expected[] = {2, 1, 3};
        int i = 0;
        for (auto it = layer->Begin(); it != layer->End(); ++it, ++i) {
            EXPECT_TRUE(Values<T>::Same((*it)->GetValue(), Values<T>::Make(expected[i])));
            // Both accessors must lead to the same stored object, so that a write through the
            // pointer is seen by GetValue.
            EXPECT_EQ((*it)->GetValuePtr(), &(*it)->GetValue());
        }

        // An overlapping interval is refused and the stored one keeps its value.
        layer->AddIfPlace(Sec(2.5), Sec(1.0), Values<T>::Make(9));
        EXPECT_EQ(layer->GetSize(), 3u);
        // 2.5 lies inside 2.0-3.0, so the search returns that interval, which must still hold
        // value 1 and not 9.
        EXPECT_TRUE(Values<T>::Same((*layer->GetNextInterval(Sec(2.5), 0))->GetValue(), Values<T>::Make(1)));
        base = layer;
    }

    EXPECT_EQ(base->GetLayerType(), 1u);
    EXPECT_TRUE(base->IsDatable());
    EXPECT_STREQ(base->GetDataTypeName(), DataType<T>::GetDataName());
    EXPECT_EQ(base->GetSize(), 3u);
    EXPECT_EQ(base->GetFirstDate(), Sec(0.5));
    // The last date is the end of the last interval, not its start: 4.0 + 2.0 = 6.0.
    EXPECT_EQ(base->GetLastDate(), Sec(6.0));
    EXPECT_TRUE(base->GetName() == "lyrics");

    base->Offset(Sec(2.5), 0); // drops the first interval, clips the second
    // Moved back by 2.5, 0.5-1.0 lies wholly before zero, 2.0-3.0 becomes 0-0.5 and 4.0-6.0
    // becomes 1.5-3.5.
    EXPECT_EQ(base->GetSize(), 2u);
    EXPECT_EQ(base->GetFirstDate(), Sec(0.0));
    EXPECT_EQ(base->GetLastDate(), Sec(3.5));

    ZR_DELETE(base); // through the virtual destructor; the fixture checks every claim came back
    // ZR_DELETE also resets the pointer it is given.
    EXPECT_EQ(base, nullptr);
}

TYPED_TEST(IntervalLayerOfEveryType, ClearEmptiesButKeepsTheLayer)
{
    using T = TypeParam;
    // The layer lives on the stack and has no claim of its own, so the count after Clear must be
    // exactly 0. For long strings and arrays that includes the memory of the values.
    IntervalLayer<T> layer("name", "units", "description");
    layer.AddIfPlace(Sec(1.0), Sec(1.0), Values<T>::Make(5));
    layer.AddIfPlace(Sec(3.0), Sec(1.0), Values<T>::Make(7));
    layer.Clear();
    EXPECT_EQ(layer.GetSize(), 0u);
    EXPECT_EQ(layer.Begin(), layer.End());
    EXPECT_EQ(KitTest::Outstanding(), 0u);
    EXPECT_TRUE(layer.GetName() == "name");
    EXPECT_TRUE(layer.GetUnits() == "units");
    EXPECT_TRUE(layer.GetDescription() == "description");

    // A cleared layer takes new intervals, even at a time that was occupied before.
    layer.AddIfPlace(Sec(1.0), Sec(1.0), Values<T>::Make(6));
    EXPECT_EQ(layer.GetSize(), 1u);
    EXPECT_TRUE(Values<T>::Same((*layer.Begin())->GetValue(), Values<T>::Make(6)));
}

// An end is not part of its interval, so a neighbour may start exactly where another one stops.
// Each case is tried against a fresh layer that holds just 1.0-2.0.
TEST_F(IntervalLayerRules, OverlapsAreRefusedTouchingIsNot)
{
    struct Case
    {
        double start, end;
        bool added;
    };
    const Case cases[] = {
        {2.0, 3.0, true},  // touches at the end
        {0.0, 1.0, true},  // touches at the start
        {1.5, 2.5, false}, // overlaps the end
        {0.5, 1.5, false}, // overlaps the start
        {1.2, 1.8, false}, // inside
        {0.0, 3.0, false}, // around
        {1.0, 2.0, false}, // the same
        {5.0, 5.0, false}, // no length
    };
    for (const Case& c : cases) {
        IntervalLayer<uint8_t>* layer = Make({S(1.0, 2.0)});
        // The stored interval has value 0, so a 99 found later would mean it had been replaced.
        layer->AddIfPlace(Sec(c.start), Sec(c.end) - Sec(c.start), 99);
        EXPECT_EQ(layer->GetSize(), c.added ? 2u : 1u) << c.start << "-" << c.end;
        // 1.5 lies inside the stored interval and outside both neighbours that are accepted.
        auto stored = layer->GetNextInterval(Sec(1.5), 0);
        ASSERT_NE(stored, layer->End());
        EXPECT_EQ((*stored)->GetValue(), 0) << "the stored interval keeps its value";
        EXPECT_EQ((*stored)->GetDate(), Sec(1.0));
        ZR_DELETE(layer);
    }

    // An interval overlapping two stored ones, and one covering a gap exactly, between three.
    IntervalLayer<uint8_t>* layer = Make({S(1.0, 2.0), S(3.0, 4.0), S(6.0, 7.0)});
    // Runs from 1.5 to 3.5 and so hits the first and the second interval.
    layer->AddIfPlace(Sec(1.5), Sec(2.0), 50);
    // Covers all three stored intervals without starting or ending inside one.
    layer->AddIfPlace(Sec(0.0), Sec(10.0), 51);
    EXPECT_EQ(layer->GetSize(), 3u);
    // Fills the gap from 4 to 6 exactly, touching a neighbour on each side.
    layer->AddIfPlace(Sec(4.0), Sec(2.0), 52);
    EXPECT_EQ(Walk(*layer), (std::vector<Span>{S(1.0, 2.0), S(3.0, 4.0), S(4.0, 6.0), S(6.0, 7.0)}));
    ZR_DELETE(layer);

    IntervalLayer<uint8_t> empty("e", "", "");
    // No length is reason enough for refusal, even with nothing to collide with.
    empty.AddIfPlace(Sec(1.0), TivDate::ZeroTime, 1);
    EXPECT_EQ(empty.GetSize(), 0u);
    // The layers above are deleted and the refused interval kept nothing, so claims and releases
    // must be equal.
    EXPECT_EQ(KitTest::Hooks().claims, KitTest::Hooks().releases);
}

TEST_F(IntervalLayerRules, BoundariesAreExactToTheNanosecond)
{
    IntervalLayer<uint8_t>* touching = Make({});
    touching->AddIfPlace(TivDate(1, 0), TivDate(1, 0), 1);
    // Starts at 2 s, exactly where the first one ends.
    touching->AddIfPlace(TivDate(2, 0), TivDate(1, 0), 2);
    EXPECT_EQ(touching->GetSize(), 2u);
    ZR_DELETE(touching);

    IntervalLayer<uint8_t>* overlapping = Make({});
    // The extra nanosecond makes this one end at 2 s + 1 ns, so an interval starting at 2 s
    // overlaps it and is refused.
    overlapping->AddIfPlace(TivDate(1, 0), TivDate(1, 1), 1);
    overlapping->AddIfPlace(TivDate(2, 0), TivDate(1, 0), 2);
    EXPECT_EQ(overlapping->GetSize(), 1u);
    EXPECT_EQ((*overlapping->Begin())->GetDate2(), TivDate(2, 1));
    ZR_DELETE(overlapping);
}

TEST_F(IntervalLayerRules, SearchByDate)
{
    IntervalLayer<uint8_t>* layer = Make({S(1.0, 2.0), S(3.0, 4.0)});
    struct Case
    {
        double date;
        // With zero, an interval that contains the date is accepted. Any other value asks for one
        // that starts later than the date.
        uint8_t after;
        double start; // < 0: End()
    };
    // At 1.5 the plain search gives the interval from 1.0, and with after set the one from 3.0. An
    // interval no longer counts at its own end: 2.0 gives 3.0 and 4.0 gives End(). With after set,
    // a start equal to the date is passed over, so 1.0 also gives 3.0.
    const Case cases[] = {
        {0.5, 0, 1.0}, {1.0, 0, 1.0}, {1.5, 0, 1.0}, {2.0, 0, 3.0},  {2.5, 0, 3.0}, {3.999, 0, 3.0},
        {4.0, 0, -1},  {9.0, 0, -1},  {0.5, 1, 1.0}, {1.0, 1, 3.0},  {1.5, 1, 3.0}, {2.0, 1, 3.0},
        {3.0, 1, -1},  {3.5, 1, -1},  {0.0, 0, 1.0}, {0.0, 7, 1.0},
    };
    for (const Case& c : cases) {
        const auto found = layer->GetNextInterval(Sec(c.date), c.after);
        if (c.start < 0) {
            EXPECT_EQ(found, layer->End()) << c.date << " after " << int(c.after);
        } else {
            ASSERT_NE(found, layer->End()) << c.date << " after " << int(c.after);
            EXPECT_EQ((*found)->GetDate(), Sec(c.start)) << c.date << " after " << int(c.after);
        }
    }
    // One nanosecond before an interval's end still finds it.
    EXPECT_EQ((*layer->GetNextInterval(TivDate(1, 999999999), 0))->GetDate(), Sec(1.0));
    ZR_DELETE(layer);

    // Both kinds of search end at End() in an empty layer, and its dates read as zero.
    IntervalLayer<uint8_t> empty("e", "", "");
    EXPECT_EQ(empty.GetNextInterval(Sec(0.0), 0), empty.End());
    EXPECT_EQ(empty.GetNextInterval(Sec(0.0), 1), empty.End());
    EXPECT_EQ(empty.GetFirstDate(), TivDate::ZeroTime);
    EXPECT_EQ(empty.GetLastDate(), TivDate::ZeroTime);
}

TEST_F(IntervalLayerRules, WalkingBothWays)
{
    // Added out of order, so value 0 belongs to the interval from 3.0, the middle one in time.
    IntervalLayer<uint8_t>* layer = Make({S(3.0, 4.0), S(1.0, 2.0), S(5.0, 5.5)});
    auto it = layer->GetNextInterval(Sec(3.5), 0);
    EXPECT_EQ((*it)->GetValue(), 0);
    --it;
    EXPECT_EQ((*it)->GetDate(), Sec(1.0));
    EXPECT_EQ(it, layer->Begin());
    // From 1.0 two steps forward pass 3.0 and reach 5.0; a third one arrives at End().
    ++it;
    ++it;
    EXPECT_EQ((*it)->GetDate(), Sec(5.0));
    EXPECT_EQ((*it)->GetDuration(), Sec(0.5));
    ++it;
    EXPECT_EQ(it, layer->End());
    ZR_DELETE(layer);
}

TEST_F(IntervalLayerRules, OffsetMovesClipsAndTakesOut)
{
    struct Case
    {
        std::vector<Span> before;
        double d;
        uint8_t later;
        std::vector<Span> after;
    };
    // The last case combines the rules: moved back by 1.5, 0-1 ends before zero and drops out,
    // while 2-3 and 4-5 keep their length at 0.5-1.5 and 2.5-3.5.
    const Case cases[] = {
        {{S(1, 2), S(3, 4)}, 2.0, 1, {S(3, 4), S(5, 6)}},
        {{S(1, 2), S(3, 5)}, 3.0, 0, {S(0, 2)}},         // ends at d: taken out; starts at d: to zero
        {{S(1, 2), S(3, 5)}, 4.0, 0, {S(0, 1)}},         // clipped at zero, keeps its end
        {{S(1, 6)}, 2.0, 0, {S(0, 4)}},                  // clipped: duration 4
        {{S(1, 2), S(3, 5)}, 5.0, 0, {}},                // everything ends by d
        {{S(1, 2), S(3, 5)}, 0.0, 0, {S(1, 2), S(3, 5)}}, // zero changes nothing
        {{S(1, 2), S(3, 5)}, 0.0, 1, {S(1, 2), S(3, 5)}},
        {{S(0, 1), S(2, 3), S(4, 5)}, 1.5, 0, {S(0.5, 1.5), S(2.5, 3.5)}},
    };
    for (const Case& c : cases) {
        IntervalLayer<uint8_t>* layer = Make(c.before);
        layer->Offset(Sec(c.d), c.later);
        EXPECT_EQ(Walk(*layer), c.after) << "by " << c.d << (c.later ? " later" : " earlier");
        // The layer, then per interval its own claim and its set node: taken-out intervals are freed.
        EXPECT_EQ(KitTest::Outstanding(), 1u + 2u * layer->GetSize());
        ZR_DELETE(layer);
    }
    // An interval whose duration was already zero (re-dated by a caller) is never taken out.
    IntervalLayer<uint8_t>* emptied = Make({S(1, 2), S(3, 5)});
    (*emptied->Begin())->SetDuration(TivDate::ZeroTime);
    // Gives 2-2 and 4-6. The empty interval stays, because it was not the move that used up its
    // length.
    emptied->Offset(Sec(1.0), 1);
    EXPECT_EQ(emptied->GetSize(), 2u);
    // Moves them back to 1.5-1.5 and 3.5-5.5; the empty one is kept in this direction too.
    emptied->Offset(Sec(0.5), 0);
    EXPECT_EQ(Walk(*emptied), (std::vector<Span>{S(1.5, 1.5), S(3.5, 5.5)}));
    ZR_DELETE(emptied);

    IntervalLayer<uint8_t>* layer = Make({S(1, 2), S(3, 5)});
    // Both intervals end by 5 s, so the layer becomes empty and its dates fall back to zero.
    layer->Offset(Sec(5.0), 0);
    EXPECT_EQ(layer->GetFirstDate(), TivDate::ZeroTime);
    EXPECT_EQ(layer->GetLastDate(), TivDate::ZeroTime);
    ZR_DELETE(layer);
}

TEST_F(IntervalLayerRules, RedatingTheFirstAndLastInterval)
{
    IntervalLayer<uint8_t>* layer = Make({S(1, 2), S(3, 4)});
    // Moves the start and keeps the duration, so 1-2 becomes 0.5-1.5.
    layer->SetFirstDate(Sec(0.5));
    EXPECT_EQ(Walk(*layer), (std::vector<Span>{S(0.5, 1.5), S(3, 4)}));
    // Sets the start of the last interval, although GetLastDate reports its end. After setting 5.0
    // the layer therefore answers 6.0.
    layer->SetLastDate(Sec(5.0));
    EXPECT_EQ(Walk(*layer), (std::vector<Span>{S(0.5, 1.5), S(5, 6)}));
    EXPECT_EQ(layer->GetLastDate(), Sec(6.0));
    EXPECT_EQ(layer->GetFirstDate(), Sec(0.5));

    (*layer->Begin())->SetDuration(Sec(2.0));
    // The end follows from start and duration: 0.5 + 2.0 = 2.5.
    EXPECT_EQ((*layer->Begin())->GetDate2(), Sec(2.5));
    ZR_DELETE(layer);

    IntervalLayer<uint8_t> empty("e", "", "");
    empty.SetFirstDate(Sec(1.0));
    empty.SetLastDate(Sec(1.0));
    EXPECT_EQ(empty.GetSize(), 0u);
}

TEST_F(IntervalLayerRules, AFailedClaimAddsNothing)
{
    IntervalLayer<uint8_t>* layer = Make({S(1, 2)});
    // Set after Make, so that the claim that fails belongs to the add below and not to the setup.
    KitTest::Hooks().failNext = true;
    layer->AddIfPlace(Sec(3.0), Sec(1.0), 5);
    EXPECT_EQ(layer->GetSize(), 1u);
    // The same call succeeds now. The hook fails a single claim, and the failed try left nothing
    // behind that would block the place.
    layer->AddIfPlace(Sec(3.0), Sec(1.0), 5);
    EXPECT_EQ(layer->GetSize(), 2u);
    ZR_DELETE(layer);
}

// Tests one interval on its own, without a layer that could take it out. If nothing is left after
// zero, the interval stays as start 0 with duration 0.
TEST(IntervalElement, OffsetRules)
{
    struct Case
    {
        double start, duration, d;
        uint8_t later;
        double newStart, newDuration;
    };
    // The fourth case ends exactly at the offset, 1 + 1 = 2, and collapses to nothing. The sixth
    // runs from 1 to 6; moved back by 2 it would start at -1, so it is cut to 0-4 and keeps its
    // end.
    const Case cases[] = {
        {1.0, 1.0, 2.0, 1, 3.0, 1.0}, {3.0, 1.0, 2.0, 0, 1.0, 1.0}, {2.0, 1.0, 2.0, 0, 0.0, 1.0},
        {1.0, 1.0, 2.0, 0, 0.0, 0.0}, {1.0, 1.0, 5.0, 0, 0.0, 0.0}, {1.0, 5.0, 2.0, 0, 0.0, 4.0},
        {0.0, 0.0, 1.0, 0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        Interval<int32_t> interval(Sec(c.start), Sec(c.duration), 3);
        interval.Offset(Sec(c.d), c.later);
        EXPECT_EQ(interval.GetDate(), Sec(c.newStart)) << c.start << "+" << c.duration << " by " << c.d;
        EXPECT_EQ(interval.GetDuration(), Sec(c.newDuration)) << c.start << "+" << c.duration << " by " << c.d;
        // Clipping and moving affect the times alone.
        EXPECT_EQ(interval.GetValue(), 3);
    }
}

} // namespace IntervalLayerTests
