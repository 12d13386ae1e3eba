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

// Sets the thread hand-over record free and lets other threads hand their reports to the main thread from now on.
void ZQDebug_FreeThreadAssert();

// The halt of a level 8 or 9 report: the halt seam, or the end of the process.
void ZQDebug_Halt(tAssertLevel level);

// ---- The platform half of the stack trace ----

// The return addresses of the calling thread's stack, innermost first, the platform's own frames and the caller's
// caller included: the shared half skips what it needs. Returns how many were stored (at most max).
long ZQDebug_HostBacktrace(unsigned long* addresses, long max);
// Reads the function symbols of the running program (host memory, never freed by the caller unless it replaces
// them with ZQDebug_FreeProgramSymbols). False when the program's file has none or cannot be read.
bool ZQDebug_ReadProgramSymbols(tSymbolInfo*& symbols, long& count, char*& names);
void ZQDebug_FreeProgramSymbols(tSymbolInfo* symbols, char* names);
