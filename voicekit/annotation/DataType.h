// The 15 annotation data types: each one's name (the vocabulary of the annotation files and of the scoring
// engine's iterator) and its conversion from text. Any other element type is "UNKNOWN" and has no conversion.
#pragma once

#include "voicekit/foundation/TivString.h"

#include <cstdint>
#include <valarray>

namespace Tivrel::AnnotationLibrary
{

// A fixed-length numeric array owning its elements; sized once, read and written by index.
template <class T> using ValueArray = std::valarray<T>;

// Expands X(type) for each of the 15 data types, in the order of their names.
#define ZAL_FOR_EACH_DATA_TYPE(X)                                                                                      \
    X(int8_t)                                                                                                          \
    X(int16_t)                                                                                                         \
    X(int32_t)                                                                                                         \
    X(uint8_t)                                                                                                         \
    X(uint16_t)                                                                                                        \
    X(uint32_t)                                                                                                        \
    X(float)                                                                                                           \
    X(::Tivrel::Foundation::TivString)                                                                                 \
    X(::Tivrel::AnnotationLibrary::ValueArray<int8_t>)                                                                 \
    X(::Tivrel::AnnotationLibrary::ValueArray<int16_t>)                                                                \
    X(::Tivrel::AnnotationLibrary::ValueArray<int32_t>)                                                                \
    X(::Tivrel::AnnotationLibrary::ValueArray<uint8_t>)                                                                \
    X(::Tivrel::AnnotationLibrary::ValueArray<uint16_t>)                                                               \
    X(::Tivrel::AnnotationLibrary::ValueArray<uint32_t>)                                                               \
    X(::Tivrel::AnnotationLibrary::ValueArray<float>)

template <class T> class DataType
{
  public:
    static const char* GetDataName() { return "UNKNOWN"; }
};

// Integers: the runtime's decimal reading (saturating at the signed 32-bit ends), then cut to the type's width by
// keeping the low bits. Floats: decimal reading rounded to single precision. Strings: the text unchanged.
// Arrays: every piece of text followed by a space (0x20) is one element; the text after the last space is not
// read, so "1 2 3 " gives three elements and "5" none.
#define ZAL_DECLARE_DATA_TYPE(T)                                                                                       \
    template <> class DataType<T>                                                                                      \
    {                                                                                                                  \
      public:                                                                                                          \
        static const char* GetDataName();                                                                              \
        static T GetValueFromString(const ::Tivrel::Foundation::TivString& text);                                      \
    };
ZAL_FOR_EACH_DATA_TYPE(ZAL_DECLARE_DATA_TYPE)
#undef ZAL_DECLARE_DATA_TYPE

} // namespace Tivrel::AnnotationLibrary
