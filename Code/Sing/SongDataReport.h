// Reports of refused song data (the catalogue's rows, song headers): an assertion in the development build, a
// console line in the release build, so the file at fault is named in both.
#pragma once

#include "Platform/OS/OS.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdarg>
#include <cstdio>

__attribute__((format(printf, 1, 2))) inline void SongData_Report(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
#if ZQ_DEVTOOLS
    ZQASSERTF(false, ("%s", text));
#else
    OSReport("%s\n", text);
#endif
}
