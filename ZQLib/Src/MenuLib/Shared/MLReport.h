// Reports of bad layout data. The author of a layout needs them whichever build reads it: the development build
// raises them as assertions; the release build, which has none, prints them on the console (the message without its
// level prefix, "MenuLib: " before it, through the console's own report). The condition is evaluated in both
// builds. ZQDebug/ZQDebugReport.h is the engine's unconditional form of the same report.
#pragma once

#include "ZQDebug/ZQDebug.h"

#if ZQ_DEVTOOLS
#define MLREPORTF(cond, args) ZQASSERTF(cond, args)
#else
#define MLREPORTF(cond, args)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(cond))                                                                                                   \
            MLReport_Print args;                                                                                       \
    } while (0)
#endif

// Formats the message and prints it with its prefix ("7@QJ;") taken off (ZQDebug_MessageText).
void MLReport_Print(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));
