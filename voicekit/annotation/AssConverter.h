// The reader of subtitle scripts (Advanced SubStation Alpha) whose dialogue lines carry karaoke syllable tags.
// Each events section gives two interval layers of strings: "lyrics", one interval per syllable, and "pages",
// the spans between the page boundaries that the dialogue lines set.
#pragma once

#include "voicekit/foundation/TivDate.h"
#include "voicekit/foundation/TivString.h"

#include <cstdint>

namespace Tivrel::AnnotationLibrary
{

class AnnotationFile;

class AssConverter
{
  public:
    // 1 when the text was read to its end, 0 when no reader could be opened or memory ran out; on 0 the file
    // is left as it was. Nothing is logged.
    static uint32_t Read(const uint8_t* buffer, uint32_t length, AnnotationFile* file);
    // The same over an open text file reader; closes it.
    static uint32_t Read(void* reader, AnnotationFile* file);
};

// A time stamp H:MM:SS.cc read from its end: hundredths, seconds and minutes; the hours do not count.
Foundation::TivDate GetDateFromString(const Foundation::TivString& text);

} // namespace Tivrel::AnnotationLibrary
