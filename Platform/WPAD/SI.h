// Host implementation of the serial-interface call the engine makes: the name of a device type code.
#pragma once

#include <cstdint>

// "No device" for type 0, else "Unknown device"; the host has no serial-interface devices.
const char* SIGetTypeString(uint32_t type);
