// Values of every annotation data type for the layer tests: distinguishable by a number, and compared by content.
#pragma once

#include "voicekit/annotation/DataType.h"
#include "voicekit/foundation/TivDate.h"
#include "voicekit/foundation/TivString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace Tivrel::Foundation
{
inline void PrintTo(const TivDate& d, std::ostream* os)
{
    *os << d.GetSeconds() << "s+" << d.GetNanoSeconds() << "ns";
}
} // namespace Tivrel::Foundation

namespace KitTest
{

using Tivrel::Foundation::TivDate;
using Tivrel::Foundation::TivString;

inline TivDate Sec(double seconds)
{
    return TivDate::FromSeconds(seconds);
}

template <class T> struct Values
{
    static T Make(int k) { return static_cast<T>(k); }
    static bool Same(const T& a, const T& b) { return a == b; }
};

// Odd numbers give texts long enough to live on the kit heap, so copies and frees of them show in the hooks.
template <> struct Values<TivString>
{
    static TivString Make(int k)
    {
        std::string text = "value-" + std::to_string(k);
        if (k % 2 != 0)
            text += std::string(150, '+');
        return TivString(text.c_str());
    }
    static bool Same(const TivString& a, const TivString& b) { return std::strcmp(a.GetString(), b.GetString()) == 0; }
};

template <class E> struct Values<Tivrel::AnnotationLibrary::ValueArray<E>>
{
    using Array = Tivrel::AnnotationLibrary::ValueArray<E>;
    static Array Make(int k) { return Array(static_cast<E>(k), static_cast<size_t>(k % 3 + 1)); }
    static bool Same(const Array& a, const Array& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
};

using AllDataTypes =
    ::testing::Types<int8_t, int16_t, int32_t, uint8_t, uint16_t, uint32_t, float, TivString,
                     Tivrel::AnnotationLibrary::ValueArray<int8_t>, Tivrel::AnnotationLibrary::ValueArray<int16_t>,
                     Tivrel::AnnotationLibrary::ValueArray<int32_t>, Tivrel::AnnotationLibrary::ValueArray<uint8_t>,
                     Tivrel::AnnotationLibrary::ValueArray<uint16_t>,
                     Tivrel::AnnotationLibrary::ValueArray<uint32_t>, Tivrel::AnnotationLibrary::ValueArray<float>>;

} // namespace KitTest
