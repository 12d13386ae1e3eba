// The reader of Praat TextGrids in Praat's long text form: each interval tier becomes an interval layer of
// strings and each point tier an instant layer of strings, named after the tier. It relies on the order of
// the lines within a tier rather than on the field names.
#pragma once

#include "voicekit/foundation/TivString.h"

#include <cstdint>

namespace Tivrel::AnnotationLibrary
{

class AnnotationFile;

class PraatConverter
{
  public:
    // 1 when the text was read to its end, 0 when no reader could be opened or memory ran out; on 0 the file
    // is left as it was. Nothing is logged.
    static uint32_t Read(const uint8_t* buffer, uint32_t length, AnnotationFile* file);
    // The same over an open text file reader; closes it.
    static uint32_t Read(void* reader, AnnotationFile* file);

    // The value of a field written as its name, " = " and the value: the quoted text after the name when there
    // is a double quote, two double quotes inside it standing for one, else the rest of the line as it is.
    // Empty when the line does not hold the field.
    static Foundation::TivString GetField(const Foundation::TivString& line, const Foundation::TivString& field);
};

} // namespace Tivrel::AnnotationLibrary
