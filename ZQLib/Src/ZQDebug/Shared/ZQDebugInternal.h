// What the halves of the debug module share and nobody else needs.
#pragma once

#include "ZQDebug/ZQDebug.h"

#include <cstdarg>
#include <cstddef>

// The end of a text cut to fit its buffer.
constexpr const char* kTruncatedText = " [...]\n";
constexpr const char* kTruncatedShort = "...";

// Formats into `size` bytes. A text that does not fit is cut and ends with `marker`; the result is then false.
bool ZQDebug_VFormat(char* buffer, size_t size, const char* marker, const char* format, va_list args);
bool ZQDebug_Format(char* buffer, size_t size, const char* marker, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The halt of a level 8 or 9 report: the halt seam, or the end of the process.
void ZQDebug_Halt(tAssertLevel level);
