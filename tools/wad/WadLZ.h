// The packer's LZ compressor: writes the stream that the engine's decoder (method 1 of ZQCompress_Decompress)
// reads back. Matches reach back at most 16384 bytes and run to at most 65535 bytes; each token is chosen by its
// cost in bits against the literals it replaces, looking one byte ahead for a better match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> WadLZ_Compress(const uint8_t* pData, size_t Size);

// True when the stream gives back exactly the Size bytes at pData unpacked in place, as an archive reader that keeps
// no copy does it: the packed bytes at the end of a buffer of Size + Spare bytes, the output written from its start,
// each packed byte read from the buffer only when the decoder needs it. Output that overtakes packed bytes not yet
// read spoils them, and the answer is false.
bool WadLZ_UnpacksInPlace(const std::vector<uint8_t>& Packed, const uint8_t* pData, size_t Size, size_t Spare);
