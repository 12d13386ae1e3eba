#include "Platform/OS/OS.h"

#include <cstdio>
#include <cstdlib>

void OSInit()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

void OSVReport(const char* format, va_list args)
{
    std::vfprintf(stdout, format, args);
}

void OSReport(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OSVReport(format, args);
    va_end(args);
}

void OSPanic(const char* file, int line, const char* format, ...)
{
    std::fprintf(stderr, "PANIC %s(%d): ", file, line);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}
