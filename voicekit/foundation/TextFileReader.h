// Hands out the lines of a text the caller has already loaded into memory; the annotation readers read their
// files through it. The text is read in place and stays the caller's.
#pragma once

#include "voicekit/foundation/TivString.h"

#include <cstdint>

namespace Tivrel::Driver
{

// The reader's handle, given out as an untyped pointer.
struct FileReaderInfo
{
    uint32_t m_iMode = 0; // 1: the text belongs to the caller
    const unsigned char* m_pData = nullptr; // only read
    uint32_t m_iLength = 0;
    uint32_t m_iPosition = 0;
    char* m_pLineBuffer = nullptr;
};

class TextFileReader
{
  public:
    // The longest piece of a line one ReadLine returns.
    static constexpr uint32_t kLineLimit = 1024;

    // Null when the kit's hooks cannot give the handle or its line buffer.
    static void* Open(const unsigned char* data, uint32_t length);
    // The next line with its line feed (and any carriage return before it); a longer line comes in pieces of
    // kLineLimit bytes; the empty string at the end of the text.
    static Foundation::TivString ReadLine(void* handle);
    static bool EndOfFile(void* handle);
    static void Close(void* handle);
};

} // namespace Tivrel::Driver
