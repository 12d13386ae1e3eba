/*
 * Turns annotation text into typed values and names the types. Two templates do the parsing: one
 * converts a single number, the other cuts a text at its spaces and passes each piece to the
 * first. A macro then defines the DataType members for a numeric type and its array together,
 * while strings are written out by hand since they have no array form.
 */
#include "voicekit/annotation/DataType.h"

#include "voicekit/foundation/KitNumbers.h"

#include <cstring>

namespace Tivrel::AnnotationLibrary
{

namespace
{

using Foundation::ParseDecimalFloat;
using Foundation::ParseDecimalInteger;
using Foundation::TivString;

// Parses the half-open range from begin to end, so array pieces need no copy. As int8_t, "300"
// (0x12C) keeps 0x2C and gives 44; as uint16_t, "-1" gives 65535.
template <class T> T ScalarFromText(const char* begin, const char* end)
{
    if constexpr (std::is_same_v<T, float>)
        return static_cast<float>(ParseDecimalFloat(begin, end));
    else
        // Conversion to a narrower or unsigned type keeps the low bits (two's complement).
        return static_cast<T>(ParseDecimalInteger(begin, end));
}

template <class T> T ScalarFromString(const TivString& text)
{
    return ScalarFromText<T>(text.GetString(), text.GetString() + text.GetLength());
}

// Two passes: the first counts spaces to size the array once, the second fills it. "7 8" holds one
// space, so the result is the single element 7; a text without spaces gives an empty array.
template <class T> ValueArray<T> ArrayFromString(const TivString& text)
{
    const char* p = text.GetString();
    const char* const end = p + text.GetLength();
    size_t count = 0;
    for (const char* q = p; q < end; ++q)
        count += *q == ' ' ? 1 : 0;
    ValueArray<T> values(count);
    for (size_t i = 0; i < count; ++i) {
        // The search cannot fail, because the loop runs once per counted space. Two spaces in a
        // row hand the parser an empty range, which still takes up an element.
        const char* space = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(end - p)));
        values[i] = ScalarFromText<T>(p, space);
        p = space + 1;
    }
    return values;
}

} // namespace

// NAME must be a string literal: the array name is made by joining adjacent literals, as in
// "VALARRAY_INT8".
#define ZAL_SCALAR(T, NAME)                                                                                            \
    const char* DataType<T>::GetDataName()                                                                             \
    {                                                                                                                  \
        return NAME;                                                                                                   \
    }                                                                                                                  \
    T DataType<T>::GetValueFromString(const TivString& text)                                                           \
    {                                                                                                                  \
        return ScalarFromString<T>(text);                                                                              \
    }                                                                                                                  \
    const char* DataType<ValueArray<T>>::GetDataName()                                                                 \
    {                                                                                                                  \
        return "VALARRAY_" NAME;                                                                                       \
    }                                                                                                                  \
    ValueArray<T> DataType<ValueArray<T>>::GetValueFromString(const TivString& text)                                   \
    {                                                                                                                  \
        return ArrayFromString<T>(text);                                                                               \
    }

// These seven types must match the numeric ones in the header's list, which declares the members
// defined here.
ZAL_SCALAR(int8_t, "INT8")
ZAL_SCALAR(int16_t, "INT16")
ZAL_SCALAR(int32_t, "INT32")
ZAL_SCALAR(uint8_t, "UINT8")
ZAL_SCALAR(uint16_t, "UINT16")
ZAL_SCALAR(uint32_t, "UINT32")
ZAL_SCALAR(float, "FLOAT32")
#undef ZAL_SCALAR

const char* DataType<TivString>::GetDataName()
{
    return "STRING";
}

TivString DataType<TivString>::GetValueFromString(const TivString& text)
{
    return text;
}

} // namespace Tivrel::AnnotationLibrary
