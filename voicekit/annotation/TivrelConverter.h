// The reader of the kit's own annotation format (".trla", version "2.0"): one element per line, recognised by
// fixed texts rather than parsed as XML. It builds one layer per layer element, of the element's data type.
#pragma once

#include "voicekit/foundation/TivString.h"

#include <cstdint>

namespace Tivrel::AnnotationLibrary
{

class AnnotationFile;

class TivrelConverter
{
  public:
    // 1 when the whole text was read, 0 when it was refused (a version other than "2.0") or memory ran out.
    // On 0 the file is left as it was. Nothing is logged.
    static uint32_t Read(const uint8_t* buffer, uint32_t length, AnnotationFile* file);
    // The same over an open text file reader; closes it.
    static uint32_t Read(void* reader, AnnotationFile* file);

    // Read one layer from its opening line up to its closing tag (or the end of the text) and add it to the
    // file. False only when the layer could not be claimed.
    template <class T> static bool ReadInstantLayer(void* reader, const Foundation::TivString& line, AnnotationFile* file);
    template <class T>
    static bool ReadIntervalLayer(void* reader, const Foundation::TivString& line, AnnotationFile* file);
    template <class T> static bool ReadSettingLayer(void* reader, const Foundation::TivString& line, AnnotationFile* file);
};

} // namespace Tivrel::AnnotationLibrary
