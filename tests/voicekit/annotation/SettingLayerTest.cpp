/*
 * Checks the layer kind that holds keyed values without dates: settings come out in byte order of
 * their keys, a key keeps its first value, and date calls leave the layer as it was. A typed suite
 * runs one life cycle (fill, inspect through the base pointer, clear, refill, delete) for each
 * data type. The plain tests then cover key ordering, long keys, type names and a failed
 * allocation.
 */
#include "voicekit/annotation/SettingLayer.h"

#include "tests/voicekit/annotation/LayerTestValues.h"
#include "tests/voicekit/foundation/KitTestHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tivrel::AnnotationLibrary;
using KitTest::Sec;
using KitTest::Values;
using Tivrel::Foundation::ZR_DELETE;

namespace SettingLayerTests
{

template <class T> std::vector<std::string> Keys(const SettingLayer<T>& layer)
{
    // The keys are listed in the layer's own order and not sorted here, so comparing the result
    // also checks that order.
    std::vector<std::string> keys;
    for (auto it = layer.Begin(); it != layer.End(); ++it)
        keys.emplace_back((*it)->GetKey().GetString());
    return keys;
}

template <class T> class SettingLayerOfEveryType : public KitTest::KitFixture
{
};
TYPED_TEST_SUITE(SettingLayerOfEveryType, KitTest::AllDataTypes);

class SettingLayerRules : public KitTest::KitFixture
{
};

TYPED_TEST(SettingLayerOfEveryType, KeyOrderOneSettingPerKeyNoDates)
{
    using T = TypeParam;
    auto* layer = ZR_NEW(SettingLayer<T>, "song", "", "properties");
    ASSERT_NE(layer, nullptr);
    layer->AddSetting("b", Values<T>::Make(2));
    layer->AddSetting("a", Values<T>::Make(1));
    layer->AddSetting("c", Values<T>::Make(3));
    layer->AddSetting("b", Values<T>::Make(9)); // same key: refused, the first stays
    EXPECT_EQ(Keys(*layer), (std::vector<std::string>{"a", "b", "c"}));
    // k follows the key order: "a" holds 1, "b" holds 2, "c" holds 3. Had the second "b" replaced
    // the first, 9 would turn up where 2 is expected.
    int k = 1;
    for (auto it = layer->Begin(); it != layer->End(); ++it, ++k)
        EXPECT_TRUE(Values<T>::Same((*it)->GetValue(), Values<T>::Make(k)));

    AnnotationLayer* base = layer;
    EXPECT_EQ(base->GetLayerType(), 2u);
    EXPECT_FALSE(base->IsDatable());
    EXPECT_STREQ(base->GetDataTypeName(), DataType<T>::GetDataName());
    EXPECT_EQ(base->GetSize(), 3u);
    EXPECT_EQ(base->GetFirstDate(), TivDate::ZeroTime);
    EXPECT_EQ(base->GetLastDate(), TivDate::ZeroTime);
    base->SetFirstDate(Sec(5.0));
    base->SetLastDate(Sec(6.0));
    base->Offset(Sec(3.0), 0);
    base->Offset(Sec(3.0), 1);
    EXPECT_EQ(Keys(*layer), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(base->GetFirstDate(), TivDate::ZeroTime);

    base->Clear();
    EXPECT_EQ(base->GetSize(), 0u);
    EXPECT_TRUE(base->GetName() == "song");
    EXPECT_TRUE(base->GetDescription() == "properties");
    // A key used before Clear must be accepted again. This setting is still in the layer at the
    // delete, so the destructor has an element to release.
    layer->AddSetting("b", Values<T>::Make(7));
    EXPECT_EQ(base->GetSize(), 1u);
    ZR_DELETE(base);
}

TEST_F(SettingLayerRules, KeysCompareByBytes)
{
    // "B" is byte 0x42 and "a" is 0x61, so capitals sort first and case is not folded. The empty
    // key is valid and sorts before the others.
    SettingLayer<int32_t> layer("s", "", "");
    for (const char* key : {"a", "A", "B", "ab", ""})
        layer.AddSetting(key, 1);
    EXPECT_EQ(Keys(layer), (std::vector<std::string>{"", "A", "B", "a", "ab"}));

    // Keys with the same CRC-32 are still different keys: ordering looks at the bytes.
    layer.AddSetting("plumless", 2);
    layer.AddSetting("buckeroo", 3);
    EXPECT_EQ(layer.GetSize(), 7u);

    // A key long enough for the kit heap.
    const std::string longKey(300, 'k');
    layer.AddSetting(longKey.c_str(), 4);
    // The same 300-byte key again is refused, so the size goes from 7 to 8 and not to 9.
    layer.AddSetting(longKey.c_str(), 5);
    EXPECT_EQ(layer.GetSize(), 8u);
}

TEST_F(SettingLayerRules, FirstValueStaysAndTypeNames)
{
    SettingLayer<uint8_t> layer("s", "", "");
    layer.AddSetting("k", 7);
    layer.AddSetting("k", 9);
    EXPECT_EQ(layer.GetSize(), 1u);
    EXPECT_EQ((*layer.Begin())->GetValue(), 7);

    EXPECT_STREQ(SettingLayer<float>("a", "", "").GetDataTypeName(), "FLOAT32");
    EXPECT_STREQ(SettingLayer<TivString>("a", "", "").GetDataTypeName(), "STRING");
    EXPECT_STREQ(SettingLayer<ValueArray<int16_t>>("a", "", "").GetDataTypeName(), "VALARRAY_INT16");

    // The allocation for the new setting fails, and the layer must stay as it was, with only "k"
    // in it.
    KitTest::Hooks().failNext = true;
    layer.AddSetting("z", 1);
    EXPECT_EQ(layer.GetSize(), 1u);
}

} // namespace SettingLayerTests
