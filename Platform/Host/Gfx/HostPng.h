// PNG files of RGBA pictures (rows from the top, 4 bytes a pixel), through libpng.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False with a message naming the file when it cannot be written. `fast` trades size for speed (the lightest
// compression), for files written every frame.
bool HostPng_Write(const std::string& path, const uint8_t* rgba, int width, int height, std::string* error,
                   bool fast = false);
// Any PNG libpng reads, converted to 8-bit RGBA. False with a message naming the file when it cannot be read.
bool HostPng_Read(const std::string& path, std::vector<uint8_t>* rgba, int* width, int* height, std::string* error);
