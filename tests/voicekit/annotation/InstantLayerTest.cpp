/*
 * Tests the layer that holds values at single points in time, sorted by date with one instant per
 * date. A typed test runs the whole life of a layer for each data type, from adding in mixed order
 * to deleting through the base class. The rule tests use float layers for search, offset and
 * re-dating. Layers made with ZR_NEW must be given back with ZR_DELETE before a test ends, because
 * the fixture checks that claimed memory came back.
 */
#include "voicekit/annotation/InstantLayer.h"

#include "tests/voicekit/annotation/LayerTestValues.h"
#include "tests/voicekit/foundation/KitTestHooks.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tivrel::AnnotationLibrary;
using KitTest::Sec;
using KitTest::Values;
using Tivrel::Foundation::ZR_DELETE;

namespace InstantLayerTests
{

// Collects the dates in iteration order, so comparing the result checks order and number at once.
template <class T> std::vector<TivDate> Walk(const InstantLayer<T>& layer)
{
    std::vector<TivDate> dates;
    for (auto it = layer.Begin(); it != layer.End(); ++it)
        dates.push_back((*it)->GetDate());
    return dates;
}

std::vector<TivDate> Dates(std::initializer_list<double> seconds)
{
    std::vector<TivDate> dates;
    for (double s : seconds)
        dates.push_back(Sec(s));
    return dates;
}

template <class T> class InstantLayerOfEveryType : public KitTest::KitFixture
{
};
TYPED_TEST_SUITE(InstantLayerOfEveryType, KitTest::AllDataTypes);

class InstantLayerRules : public KitTest::KitFixture
{
  protected:
    // Gives the instants the values 0, 1, 2 and so on in the order listed, not in date order. The
    // caller owns the layer and must free it with ZR_DELETE.
    InstantLayer<float>* Make(std::initializer_list<double> seconds)
    {
        auto* layer = ZR_NEW(InstantLayer<float>, "beats", "", "");
        float value = 0.0f;
        for (double s : seconds)
            layer->AddInstant(Sec(s), value++);
        return layer;
    }
};

TYPED_TEST(InstantLayerOfEveryType, KeepsDateOrderOneInstantPerDate)
{
    using T = TypeParam;
    auto* layer = ZR_NEW(InstantLayer<T>, "marks", "s", "points");
    ASSERT_NE(layer, nullptr);
    // Added out of order on purpose. Each value is made from the number of its second, so the loop
    // below can check sorting and values with one counter.
    layer->AddInstant(Sec(2.0), Values<T>::Make(2));
    layer->AddInstant(Sec(1.0), Values<T>::Make(1));
    layer->AddInstant(Sec(3.0), Values<T>::Make(3));
    layer->AddInstant(Sec(2.0), Values<T>::Make(9)); // same date: refused, the first stays
    EXPECT_EQ(Walk(*layer), Dates({1.0, 2.0, 3.0}));
    int k = 1;
    for (auto it = layer->Begin(); it != layer->End(); ++it, ++k)
        EXPECT_TRUE(Values<T>::Same((*it)->GetValue(), Values<T>::Make(k)));

    // From here on the calls go through the base class, which must reach the instant layer's own
    // versions.
    AnnotationLayer* base = layer;
    EXPECT_EQ(base->GetLayerType(), 0u);
    EXPECT_TRUE(base->IsDatable());
    EXPECT_STREQ(base->GetDataTypeName(), DataType<T>::GetDataName());
    EXPECT_EQ(base->GetSize(), 3u);
    EXPECT_EQ(base->GetFirstDate(), Sec(1.0));
    EXPECT_EQ(base->GetLastDate(), Sec(3.0));

    // A second argument of 0 moves towards zero: 1 - 2 is negative and drops out, 2 becomes 0 and
    // 3 becomes 1.
    base->Offset(Sec(2.0), 0);
    EXPECT_EQ(Walk(*layer), Dates({0.0, 1.0}));

    // Clearing removes the instants but not the name, units or description, and the layer accepts
    // new instants afterwards.
    base->Clear();
    EXPECT_EQ(base->GetSize(), 0u);
    EXPECT_TRUE(base->GetName() == "marks");
    EXPECT_TRUE(base->GetUnits() == "s");
    EXPECT_TRUE(base->GetDescription() == "points");
    layer->AddInstant(Sec(2.0), Values<T>::Make(4));
    EXPECT_EQ(base->GetSize(), 1u);

    ZR_DELETE(base);
}

TEST_F(InstantLayerRules, DatesDifferingByANanosecondAreTwo)
{
    InstantLayer<float>* layer = Make({});
    layer->AddInstant(TivDate(1, 0), 7.0f);
    layer->AddInstant(TivDate(1, 1), 9.0f);
    // Same date as the first instant, so it is refused and 7 stays.
    layer->AddInstant(TivDate(1, 0), 8.0f);
    EXPECT_EQ(layer->GetSize(), 2u);
    EXPECT_EQ((*layer->Begin())->GetValue(), 7.0f);
    // The refused instant must not upset the balance: what was claimed is either released or still
    // held by the layer.
    EXPECT_EQ(KitTest::Hooks().claims, KitTest::Hooks().releases + KitTest::Outstanding());
    ZR_DELETE(layer);
}

TEST_F(InstantLayerRules, SearchByDate)
{
    InstantLayer<float>* layer = Make({1.0, 2.0, 3.0});
    struct Case
    {
        double date;
        // Zero also accepts an instant exactly at the date, any other value asks for a later one;
        // 200 acts like 1.
        uint8_t after;
        double found; // < 0: End()
    };
    // At 2.0 the search gives 2.0 or, with after set, 3.0. Between two instants the flag makes no
    // difference: 1.5 gives 2.0 both ways. Past the last instant the result is End().
    const Case cases[] = {
        {2.0, 0, 2.0}, {2.0, 1, 3.0}, {0.0, 0, 1.0}, {0.0, 1, 1.0}, {1.5, 0, 2.0},
        {1.5, 1, 2.0}, {3.0, 0, 3.0}, {3.0, 1, -1},  {3.5, 0, -1},  {2.0, 200, 3.0},
    };
    for (const Case& c : cases) {
        const auto it = layer->GetNextInstant(Sec(c.date), c.after);
        if (c.found < 0) {
            EXPECT_EQ(it, layer->End()) << c.date << " after " << int(c.after);
        } else {
            ASSERT_NE(it, layer->End()) << c.date << " after " << int(c.after);
            EXPECT_EQ((*it)->GetDate(), Sec(c.found)) << c.date << " after " << int(c.after);
        }
    }
    // One nanosecond before 2 s, so the next instant is the one at 2 s.
    EXPECT_EQ((*layer->GetNextInstant(TivDate(1, 999999999), 0))->GetDate(), Sec(2.0));
    auto it = layer->GetNextInstant(Sec(3.0), 0);
    // The iterator found is an ordinary position in the layer, so stepping back reaches the
    // neighbour.
    --it;
    EXPECT_EQ((*it)->GetDate(), Sec(2.0));
    ZR_DELETE(layer);

    // An empty layer reports zero for both dates, and moving or re-dating it does nothing.
    InstantLayer<float> empty("e", "", "");
    EXPECT_EQ(empty.GetNextInstant(Sec(0.0), 0), empty.End());
    EXPECT_EQ(empty.GetFirstDate(), TivDate::ZeroTime);
    EXPECT_EQ(empty.GetLastDate(), TivDate::ZeroTime);
    empty.Offset(Sec(1.0), 0);
    empty.SetFirstDate(Sec(1.0));
    empty.SetLastDate(Sec(1.0));
    EXPECT_EQ(empty.GetSize(), 0u);
}

TEST_F(InstantLayerRules, OffsetMovesAndTakesOutWhatLayBefore)
{
    struct Case
    {
        std::initializer_list<double> before;
        double d;
        uint8_t later;
        std::vector<TivDate> after;
    };
    // In the first case 0.5 - 1.0 is negative and drops out, 1.0 lands on 0 and 2.5 on 1.5.
    const Case cases[] = {
        {{0.5, 1.0, 2.5}, 1.0, 0, Dates({0.0, 1.5})}, // exactly at d: to zero and kept
        {{0.5, 1.0}, 2.0, 0, Dates({})},
        {{0.0, 2.0}, 1.0, 1, Dates({1.0, 3.0})},
        {{0.0, 2.0}, 0.0, 0, Dates({0.0, 2.0})}, // zero changes nothing, the instant at 0 stays
        {{0.0, 2.0}, 0.0, 1, Dates({0.0, 2.0})},
        {{0.0, 2.0}, 0.5, 0, Dates({1.5})},      // one at 0 goes when d is not 0
    };
    for (const Case& c : cases) {
        InstantLayer<float>* layer = Make(c.before);
        layer->Offset(Sec(c.d), c.later);
        EXPECT_EQ(Walk(*layer), c.after) << "by " << c.d << (c.later ? " later" : " earlier");
        // One claim for the layer and two for each instant left. In the first case two instants
        // remain, so 1 + 2 * 2 = 5; an instant taken out but not freed would raise the count.
        EXPECT_EQ(KitTest::Outstanding(), 1u + 2u * layer->GetSize()) << "taken-out instants are freed";
        ZR_DELETE(layer);
    }
}

// Only the instant at that end is moved. The new dates used here keep the instants in order.
TEST_F(InstantLayerRules, RedatingTheFirstAndLastInstant)
{
    InstantLayer<float>* layer = Make({1.0, 2.0});
    layer->SetFirstDate(Sec(0.5));
    EXPECT_EQ(Walk(*layer), Dates({0.5, 2.0}));
    EXPECT_EQ(layer->GetFirstDate(), Sec(0.5));
    layer->SetLastDate(Sec(4.0));
    EXPECT_EQ(layer->GetLastDate(), Sec(4.0));
    ZR_DELETE(layer);

    // With a single instant, the first and the last date are the same.
    InstantLayer<float>* one = Make({2.5});
    EXPECT_EQ(one->GetFirstDate(), Sec(2.5));
    EXPECT_EQ(one->GetLastDate(), Sec(2.5));
    ZR_DELETE(one);
}

TEST_F(InstantLayerRules, TypeNames)
{
    EXPECT_STREQ(InstantLayer<float>("a", "", "").GetDataTypeName(), "FLOAT32");
    EXPECT_STREQ(InstantLayer<TivString>("a", "", "").GetDataTypeName(), "STRING");
    EXPECT_STREQ(InstantLayer<ValueArray<uint8_t>>("a", "", "").GetDataTypeName(), "VALARRAY_UINT8");
}

} // namespace InstantLayerTests
