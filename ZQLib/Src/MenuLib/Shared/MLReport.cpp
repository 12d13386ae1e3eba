#include "MenuLib/Shared/MLReport.h"

#include "Platform/OS/OS.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

void MLReport_Print(const char* pFormat, ...)
{
    char text[1024];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(text, sizeof text, pFormat, args);
    va_end(args);
    // The prefix: a level digit, then '^', '@', initials and commas, up to the ';' that ends it.
    const char* pMessage = text;
    if (std::isdigit(static_cast<unsigned char>(text[0])))
    {
        const char* p = text + 1;
        while (*p == '^' || *p == '@' || *p == ',' || std::isupper(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == ';')
            pMessage = p + 1;
    }
    // The console itself: the engine's debug output has no release form.
    OSReport("MenuLib: %s\n", pMessage);
}
