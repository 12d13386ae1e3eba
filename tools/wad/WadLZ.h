// The packer's LZ compressor: writes the stream that the engine's decoder (method 1 of ZQCompress_Decompress)
// reads back. Matches reach back at most 16384 bytes and run to at most 65535 bytes; each token is chosen by its
// cost in bits against the literals it replaces, looking one byte ahead for a better match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> WadLZ_Compress(const uint8_t* pData, size_t Size);
