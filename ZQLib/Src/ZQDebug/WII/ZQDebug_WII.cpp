// The platform half of the debug module on the host: the console, the headless assertion screen, the debugger
// break and the halt.
#include "ZQDebug/Shared/ZQDebugInternal.h"

#include "Platform/OS/OS.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
std::atomic<long> s_BreakCount{0};
tZQDebugScreenFn s_pScreenFn = nullptr;
tZQDebugHaltFn s_pHaltFn = nullptr;

[[maybe_unused]] bool DebuggerAttached()
{
    FILE* pStatus = std::fopen("/proc/self/status", "r");
    if (!pStatus)
        return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, pStatus))
        if (std::strncmp(line, "TracerPid:", 10) == 0)
            tracer = std::strtol(line + 10, nullptr, 10);
    std::fclose(pStatus);
    return tracer != 0;
}

// Headless there is nothing to look at and nobody to answer: print the screen text and continue.
long HeadlessScreen(const char* text, tAssertLevel, bool breakAfterwards)
{
    OSReport("%s", text);
    if (breakAfterwards)
        ZQDebug_Break();
    return 0;
}
} // namespace

bool ZQDebug_VFormat(char* buffer, size_t size, const char* marker, const char* format, va_list args)
{
    const int length = std::vsnprintf(buffer, size, format, args);
    if (length < 0)
    {
        buffer[0] = '\0';
        return true;
    }
    if (static_cast<size_t>(length) < size)
        return true;
    const size_t markerLength = std::strlen(marker);
    if (markerLength < size)
        std::memcpy(buffer + size - 1 - markerLength, marker, markerLength + 1);
    return false;
}

bool ZQDebug_Format(char* buffer, size_t size, const char* marker, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const bool bFits = ZQDebug_VFormat(buffer, size, marker, format, args);
    va_end(args);
    return bFits;
}

void MSDebug_Printf(const char* text)
{
    OSReport("%s", text);
}

void ZQDebug_Break()
{
#if ZQ_DEVTOOLS
    ++s_BreakCount;
    if (DebuggerAttached())
        std::raise(SIGTRAP);
#endif
}

long ZQDebug_GetBreakCount()
{
    return s_BreakCount.load();
}

long MSDebug_ScreenAssert(const char* text, tAssertLevel level, bool breakAfterwards)
{
    if (std::strlen(text) >= 1024)
        ZQDebug_Break();
    return (s_pScreenFn ? s_pScreenFn : HeadlessScreen)(text, level, breakAfterwards);
}

void ZQDebug_SetScreenFn(tZQDebugScreenFn fn)
{
    s_pScreenFn = fn;
}

long MSDebug_MainThreadAssertionFn(void*, void*)
{
    // The headless screen answers on the reporting thread itself, so no report is ever handed over.
    return 0;
}

void ZQDebug_SetHaltFn(tZQDebugHaltFn fn)
{
    s_pHaltFn = fn;
}

void ZQDebug_Halt(tAssertLevel level)
{
    if (s_pHaltFn)
    {
        s_pHaltFn(level);
        return;
    }
    // The log file is closed after every text; the console may still hold some.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(ZQDEBUG_EXIT_HALT);
}
