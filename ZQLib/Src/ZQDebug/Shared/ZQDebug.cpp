// Provisional assertion handler: prints every report. The full handler (prefix grammar, owners, levels,
// debug log, pre-initialisation reports) replaces it.
#include "ZQDebug/ZQDebug.h"

#include "Platform/OS/OS.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

long g_TotalAssertFails = 0;

namespace
{
const char* s_pFile = "";
long s_Line = 0;
const char* s_pFunction = "";
long* s_pIgnore = nullptr;
} // namespace

long MSDebug_ProcessValue(long value)
{
    return value != 0 ? 1 : 0;
}

void MSDebug_AssertFired(const char* file, long line, const char* function, const char* message, long* ignoreFlag,
                         tAssertLevel level)
{
    OSReport("assertion (level %d) at %s(%ld) in %s: \"%s\"\n", static_cast<int>(level), file, line, function,
             message);
    if (level >= ASSERT_LIFE)
        std::exit(3);
}

void MSDebug_SetAssertInfo(const char* file, long line, const char* function, long* ignoreFlag)
{
    s_pFile = file;
    s_Line = line;
    s_pFunction = function;
    s_pIgnore = ignoreFlag;
}

void MSDebug_AssertfFired(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    MSDebug_AssertFired(s_pFile, s_Line, s_pFunction, buffer, s_pIgnore, ASSERT_DEFAULT);
}

void ZQDebug_Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OSVReport(format, args);
    va_end(args);
}

void ZQDebug_Break()
{
}
