// Feeds arbitrary text through the pieces the annotation readers build on: the line reader, attribute fields,
// splitting, and the conversion of a value text to each of the 15 data types.
#include "voicekit/annotation/DataType.h"
#include "voicekit/foundation/CRC32.h"
#include "voicekit/foundation/TextFileReader.h"
#include "voicekit/foundation/TivDate.h"
#include "voicekit/foundation/TivString.h"

#include <cstddef>
#include <cstdint>

using namespace Tivrel;
using Foundation::TivString;

namespace
{

template <class T> void Convert(const TivString& text)
{
    volatile auto sink = sizeof(AnnotationLibrary::DataType<T>::GetValueFromString(text));
    (void)sink;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The static's initialiser runs once per process, on the first input and before any string
    // here is built; the comma expression makes its value true.
    static const bool s_bTable = (Foundation::CRC32::GenerateTab(), true);
    (void)s_bTable;
    // The reader takes a 32-bit length, so a size of 2^32 + 5 would be cut to 5 by the cast below.
    if (size > UINT32_MAX)
        return 0;

    void* reader = Driver::TextFileReader::Open(const_cast<unsigned char*>(data), static_cast<uint32_t>(size));
    if (reader == nullptr)
        return 0;
    while (!Driver::TextFileReader::EndOfFile(reader)) {
        const TivString line = Driver::TextFileReader::ReadLine(reader);
        TivString value;
        // The result is ignored, so a line without this field still goes through the steps below.
        line.GetField(TivString("value"), value);
        TivString t;
        // Seconds are parsed only when the field is found.
        if (line.GetField(TivString("t"), t))
            (void)Foundation::TivDate::FromSeconds(AnnotationLibrary::DataType<float>::GetValueFromString(t));
#define ZAL_CONVERT(T) Convert<T>(value);
        ZAL_FOR_EACH_DATA_TYPE(ZAL_CONVERT)
#undef ZAL_CONVERT
        Foundation::TivList<TivString> parts;
        line.Split(TivString(","), parts);
        // Upper-casing a copy leaves the line as read for ToInteger.
        TivString upper(line);
        upper.ToUpper();
        (void)upper.StartsWith(TivString("<INSTANT"));
        (void)line.ToInteger();
    }
    // The loop has no early exit, so each opened reader is closed here.
    Driver::TextFileReader::Close(reader);
    return 0;
}
