/*
 * Pins down how annotation values are named, read from text and owned. DataType<T> gives a fixed
 * name per type and turns a string into a value, and the parsing tests compare its result with
 * literals, for arrays by way of the Array helper. The expected numbers record the present
 * conversion rules, including the odd ones for out-of-range and malformed text, so a change to the
 * parser shows up here first. The last two tests leave parsing and check that intervals and layers
 * keep data of their own.
 */
#include "voicekit/annotation/DataType.h"
#include "voicekit/annotation/IntervalLayer.h"

#include "tests/voicekit/annotation/LayerTestValues.h"
#include "tests/voicekit/foundation/KitTestHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tivrel::AnnotationLibrary;

namespace DataTypeTests
{

class KitDataType : public KitTest::KitFixture
{
};

// Copies the parsed array into a vector, so that one EXPECT_EQ can compare size and content
// together. T has to be given by the caller, as it cannot be deduced from the text.
template <class T> std::vector<T> Array(const char* text)
{
    const ValueArray<T> values = DataType<ValueArray<T>>::GetValueFromString(TivString(text));
    return std::vector<T>(std::begin(values), std::end(values));
}

// Stands for a type outside the fifteen, to reach the general case of DataType.
struct MelodyLike
{
    int pitch = 0;
};

TEST_F(KitDataType, NamesOfTheFifteenTypes)
{
    const char* names[] = {
        DataType<int8_t>::GetDataName(),
        DataType<int16_t>::GetDataName(),
        DataType<int32_t>::GetDataName(),
        DataType<uint8_t>::GetDataName(),
        DataType<uint16_t>::GetDataName(),
        DataType<uint32_t>::GetDataName(),
        DataType<float>::GetDataName(),
        DataType<TivString>::GetDataName(),
        DataType<ValueArray<int8_t>>::GetDataName(),
        DataType<ValueArray<int16_t>>::GetDataName(),
        DataType<ValueArray<int32_t>>::GetDataName(),
        DataType<ValueArray<uint8_t>>::GetDataName(),
        DataType<ValueArray<uint16_t>>::GetDataName(),
        DataType<ValueArray<uint32_t>>::GetDataName(),
        DataType<ValueArray<float>>::GetDataName(),
    };
    // Paired with names by position, so both lists must keep the same order.
    const char* expected[] = {"INT8",           "INT16",           "INT32",           "UINT8",
                              "UINT16",         "UINT32",          "FLOAT32",         "STRING",
                              "VALARRAY_INT8",  "VALARRAY_INT16",  "VALARRAY_INT32",  "VALARRAY_UINT8",
                              "VALARRAY_UINT16", "VALARRAY_UINT32", "VALARRAY_FLOAT32"};
    // The limit is the length of both lists; a type added to them is not checked until this number
    // grows too.
    for (int i = 0; i < 15; ++i)
        EXPECT_STREQ(names[i], expected[i]);
    EXPECT_STREQ(DataType<MelodyLike>::GetDataName(), "UNKNOWN");
    // A layer of an unlisted type can still be built, and passes on the name that DataType gives.
    EXPECT_STREQ(IntervalLayer<MelodyLike>("P1_notes", "", "").GetDataTypeName(), "UNKNOWN");
}

// Out-of-range text is cut down to the width of the type instead of being refused: 300 - 256 = 44,
// 200 - 256 = -56, 70000 - 65536 = 4464.
TEST_F(KitDataType, IntegersKeepTheLowBits)
{
    auto from = [](const char* text) { return TivString(text); };
    EXPECT_EQ(DataType<int8_t>::GetValueFromString(from("300")), 44);
    EXPECT_EQ(DataType<int8_t>::GetValueFromString(from("200")), -56);
    EXPECT_EQ(DataType<uint8_t>::GetValueFromString(from("-1")), 255);
    EXPECT_EQ(DataType<uint8_t>::GetValueFromString(from("69")), 69);
    EXPECT_EQ(DataType<int16_t>::GetValueFromString(from("70000")), 4464);
    EXPECT_EQ(DataType<uint16_t>::GetValueFromString(from("65537")), 1);
    EXPECT_EQ(DataType<uint32_t>::GetValueFromString(from("-1")), 4294967295u);
    // The result is the largest signed 32-bit number, so the text stops at that limit before it
    // becomes unsigned. The -1 above lies within the signed range and wraps to the unsigned
    // maximum instead.
    EXPECT_EQ(DataType<uint32_t>::GetValueFromString(from("4294967295")), 2147483647u);
    // Reading stops at the first character that does not fit an integer. That is also why "1e3"
    // gives 1 below, while the float reader takes the exponent and gives 1000.
    EXPECT_EQ(DataType<int32_t>::GetValueFromString(from("12abc")), 12);
    EXPECT_EQ(DataType<int32_t>::GetValueFromString(from("  -7")), -7);
    EXPECT_EQ(DataType<int32_t>::GetValueFromString(from("")), 0);
    EXPECT_EQ(DataType<int32_t>::GetValueFromString(from("1e3")), 1);
    // The lower limit holds as well: the number stops at the minimum and does not wrap.
    EXPECT_EQ(DataType<int32_t>::GetValueFromString(from("-99999999999")), INT32_MIN);
}

TEST_F(KitDataType, FloatsAndStrings)
{
    struct Case
    {
        const char* text;
        float value;
    };
    // Text without a leading number gives 0, and an unfinished exponent as in "2e" is dropped.
    // "0x10" stops at the x, so hexadecimal is not read. The comparison is exact, so 0.1 must
    // round to the same float as the literal.
    const Case cases[] = {{"1e3", 1000.0f}, {"12.5", 12.5f}, {" -0.25", -0.25f}, {"abc", 0.0f},     {"", 0.0f},
                          {".5", 0.5f},     {"5.", 5.0f},    {"2e", 2.0f},       {"1.5e-1x", 0.15f}, {"0x10", 0.0f},
                          {"0.1", 0.1f}};
    for (const Case& c : cases)
        EXPECT_EQ(DataType<float>::GetValueFromString(TivString(c.text)), c.value) << c.text;

    // A string value passes through unchanged; entities such as &amp; are not decoded at this
    // level.
    const TivString raw = DataType<TivString>::GetValueFromString(TivString("a &amp; b"));
    EXPECT_STREQ(raw.GetString(), "a &amp; b");
}

// The space ends a piece rather than standing between two, so text without a closing space loses
// its last value.
TEST_F(KitDataType, ArraysTakeEveryPieceFollowedByASpace)
{
    EXPECT_EQ(Array<int16_t>("1 2 3 "), (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(Array<int16_t>("1 2 3"), (std::vector<int16_t>{1, 2}));
    EXPECT_EQ(Array<int16_t>("5"), (std::vector<int16_t>{}));
    EXPECT_EQ(Array<int16_t>(""), (std::vector<int16_t>{}));
    // Two spaces in a row enclose an empty piece, which reads as 0 like any empty number; a
    // leading space does the same in the next case.
    EXPECT_EQ(Array<int16_t>("1  2 "), (std::vector<int16_t>{1, 0, 2}));
    EXPECT_EQ(Array<int16_t>(" 4 "), (std::vector<int16_t>{0, 4}));
    // Only the space separates; other white space belongs to a piece.
    EXPECT_EQ(Array<int32_t>("\t7 8\n9 "), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(Array<float>("0.5 -1.25 "), (std::vector<float>{0.5f, -1.25f}));
    // Each element follows the rules of its single type: 256 - 256 = 0, and -1 wraps to 255.
    EXPECT_EQ(Array<uint8_t>("256 -1 "), (std::vector<uint8_t>{0, 255}));
    EXPECT_EQ(Array<int8_t>("300 "), (std::vector<int8_t>{44}));
    EXPECT_EQ(Array<uint32_t>("-1 "), (std::vector<uint32_t>{4294967295u}));
    EXPECT_EQ(Array<uint16_t>("70000 "), (std::vector<uint16_t>{4464}));

    // Each number gets its closing space, so the last one counts too. The text grows to 1490
    // characters, far longer than the other cases.
    std::string many;
    for (int i = 0; i < 400; ++i)
        many += std::to_string(i) + " ";
    const std::vector<int32_t> values = Array<int32_t>(many.c_str());
    ASSERT_EQ(values.size(), 400u);
    EXPECT_EQ(values[399], 399);
}

TEST_F(KitDataType, ElementsOwnTheirValues)
{
    // The value comes first and the count second: three elements of 1.5.
    ValueArray<float> source(1.5f, 3);
    Interval<ValueArray<float>> interval(KitTest::Sec(1.0), KitTest::Sec(1.0), source);
    // Changed after the interval was built, so a shared buffer would show as 9 below.
    source[0] = 9.0f;
    ASSERT_EQ(interval.GetValue().size(), 3u);
    EXPECT_EQ(interval.GetValue()[0], 1.5f);
    (*interval.GetValuePtr())[1] = 4.0f;
    EXPECT_EQ(interval.GetValue()[1], 4.0f);

    // Copying an interval must copy the array too; otherwise the write to the copy would appear in
    // the original.
    Interval<ValueArray<float>> copy(interval);
    (*copy.GetValuePtr())[2] = -1.0f;
    EXPECT_EQ(interval.GetValue()[2], 1.5f);
}

TEST_F(KitDataType, LayerNameIsACopy)
{
    IntervalLayer<uint8_t> layer("notes", "midi", "lead");
    // Appending changes this string alone; the name inside the layer must stay as it was.
    TivString name = layer.GetName();
    name.Append("_golden");
    EXPECT_TRUE(layer.GetName() == "notes");
    EXPECT_TRUE(name == "notes_golden");
}

} // namespace DataTypeTests
