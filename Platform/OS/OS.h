// Host implementation of the console operating-system calls the engine makes.
#pragma once

#include <cstdarg>

void OSInit();
// Prints on the host console (stdout), as the console's report channel did.
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OSVReport(const char* format, va_list args);
[[noreturn]] void OSPanic(const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
