// The clock of the menu tests: every call of ZQSys_GetTime in the code under test lands here (the test programs
// are linked with --wrap for its symbol).
#include <cstdint>

uint32_t g_MenuTestTime = 0;

extern "C" uint32_t __wrap__Z13ZQSys_GetTimev()
{
    return g_MenuTestTime;
}
