#include "MenuLib/Shared/MLReport.h"

#include "Platform/OS/OS.h"
#include "ZQDebug/ZQDebugReport.h"

#include <cstdarg>
#include <cstdio>

void MLReport_Print(const char* pFormat, ...)
{
    char text[1024];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(text, sizeof text, pFormat, args);
    va_end(args);
    // The console itself: the engine's debug output has no release form.
    OSReport("MenuLib: %s\n", ZQDebug_MessageText(text));
}
