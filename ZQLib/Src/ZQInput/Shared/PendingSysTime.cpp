// PROVISIONAL: the system services' millisecond clock, until they are in the engine. Weak, so the real
// definitions replace these without a link error; delete this file then.
#include "Platform/OS/OS.h"
#include "ZQSys/ZQSys.h"

__attribute__((weak)) uint32_t ZQSys_GetTime()
{
    static const OSTime s_Start = OSGetTime();
    return static_cast<uint32_t>(OSTicksToMilliseconds(OSGetTime() - s_Start));
}

__attribute__((weak)) uint32_t ZQSys_TimeDiff(uint32_t from, uint32_t to)
{
    return to - from;
}
