/*
 * Names a device type code by one comparison with zero.
 */
#include "Platform/WPAD/SI.h"

const char* SIGetTypeString(uint32_t type)
{
    return type == 0 ? "No device" : "Unknown device";
}
