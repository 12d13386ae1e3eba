// The platform half of the debug module on the host: the console, the headless assertion screen with its hand-over
// from other threads, the debugger break and the halt.
#include "ZQDebug/Shared/ZQDebugInternal.h"

#include "Platform/OS/OS.h"
#include "ZQThread/ZQThread.h"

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

// What the screen's stack view shows, printed.
void PrintStackTrace()
{
    const long depth = ZQDebug_GetStackDepth();
    if (depth == 0)
    {
        OSReport("No stack trace available\n");
        return;
    }
    OSReport("%s\n",
             ZQDebug_GetStackFunction(0)[0] ? "Callstack (symbol data loaded)" : "Callstack (no symbol data loaded)");
    for (long i = 0; i < depth; ++i)
        OSReport("0x%lx %s\n", ZQDebug_GetStackAddress(i), ZQDebug_GetStackFunction(i));
}

// Headless there is nothing to look at and nobody to answer: print the screen text with the stack view and
// continue.
long HeadlessScreen(const char* text, tAssertLevel, bool breakAfterwards)
{
    OSReport("%s", text);
    PrintStackTrace();
    if (breakAfterwards)
        ZQDebug_Break();
    return 0;
}

long ShowScreen(const char* text, tAssertLevel level, bool breakAfterwards)
{
    return (s_pScreenFn ? s_pScreenFn : HeadlessScreen)(text, level, breakAfterwards);
}

// The record a thread hands its report over in. The flags are read across threads.
struct tThreadAssertInfo
{
    char m_Buffer[1024];
    tAssertLevel m_Level;
    bool m_bBreak;
    long m_Result;
    std::atomic<bool> m_bResultSet;
    std::atomic<bool> m_bInUse;
};

tThreadAssertInfo s_ThreadAssert = {};
bool s_bDisplayingThreadAssert = false;
// Set once the main thread shows handed-over reports from its frame swaps.
std::atomic<bool> s_bHandOverReady{false};

tZQMutex& ThreadAssertMutex()
{
    static tZQMutex s_ThreadAssertMutex("MainThreadAssert");
    return s_ThreadAssertMutex;
}

long HandOver(const char* text, tAssertLevel level, bool breakAfterwards)
{
    tZQMutex& mutex = ThreadAssertMutex();
    mutex.Lock(tZQMutex::WAIT_INFINITE);
    // Under the mutex, so that no second report's trace replaces this one before the main thread shows it.
    ZQDebug_TraceStack();
    std::snprintf(s_ThreadAssert.m_Buffer, sizeof s_ThreadAssert.m_Buffer, "%s", text);
    s_ThreadAssert.m_Level = level;
    s_ThreadAssert.m_bBreak = breakAfterwards;
    s_ThreadAssert.m_Result = 0;
    s_ThreadAssert.m_bResultSet.store(false);
    s_ThreadAssert.m_bInUse.store(true);
    while (!s_ThreadAssert.m_bResultSet.load())
        tZQThread::Sleep(10);
    const long result = s_ThreadAssert.m_Result;
    s_ThreadAssert.m_bInUse.store(false);
    mutex.Unlock();
    return result;
}
} // namespace

void ZQDebug_FreeThreadAssert()
{
    s_ThreadAssert.m_bResultSet.store(false);
    s_ThreadAssert.m_bInUse.store(false);
    s_bHandOverReady.store(true);
}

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
    if (!tZQThread::IsGraphicsThread() && s_bHandOverReady.load())
    {
        // A thread that owns a lock never waits for the main thread, which may be waiting for that lock (a sound
        // thread in its audio frame, say): its report is printed here and answered "continue" at once.
        if (OSHostMutexesOwned() == 0)
            return HandOver(text, level, breakAfterwards);
        ZQDebug_TraceStack();
        return HeadlessScreen(text, level, breakAfterwards);
    }
    ZQDebug_TraceStack();
    return ShowScreen(text, level, breakAfterwards);
}

void ZQDebug_SetScreenFn(tZQDebugScreenFn fn)
{
    s_pScreenFn = fn;
}

long MSDebug_MainThreadAssertionFn(void*, void*)
{
    // A report already answered is not shown again while its thread has yet to wake and collect the answer.
    if (!s_bDisplayingThreadAssert && s_ThreadAssert.m_bInUse.load() && !s_ThreadAssert.m_bResultSet.load() &&
        tZQThread::IsGraphicsThread())
    {
        s_bDisplayingThreadAssert = true;
        s_ThreadAssert.m_Result = ShowScreen(s_ThreadAssert.m_Buffer, s_ThreadAssert.m_Level, s_ThreadAssert.m_bBreak);
        s_bDisplayingThreadAssert = false;
        s_ThreadAssert.m_bResultSet.store(true);
    }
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
