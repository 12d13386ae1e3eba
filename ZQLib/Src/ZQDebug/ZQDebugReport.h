// Reports of bad data that the player of either build needs to read (a damaged archive, a refused file, a setting
// that cannot be read): ZQREPORTF(("format %s", name)) is a formatted assertion in the development build, and in the
// release build, which has no assertions, a line on the console with the message's prefix left out.
#pragma once

#include "ZQDebug/ZQDebug.h"

#if ZQ_DEVTOOLS
#define ZQREPORTF(args) ZQASSERTF(false, args)
#else
#define ZQREPORTF(args) ZQDebug_ReportLine args
#endif

// The release build's form: formats (at most 511 characters) and prints the message without its prefix, and a line
// break.
void ZQDebug_ReportLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
