// The engine's multi-byte text encoding of 16-bit characters. These calls belong to the font module; they live
// here, with the text tables that need them, until that module exists.
//   c < 128:   one byte c
//   c < 8192:  (c & 0x7F) | 0x80, ((c >> 7) & 0x3F) | 0x40
//   otherwise: (c & 0x7F) | 0x80, ((c >> 7) & 0x3F) | 0x80, (c >> 13) | 0x80
#pragma once

#include <cstdint>

// Writes c and returns the number of bytes (1 to 3).
long ZQFont_EncodeChar(uint16_t c, unsigned char* out);
// Encodes a NUL-terminated string of 16-bit characters, stopping before the next character once destSize - 3
// bytes are written (and reporting the truncation); writes a NUL. Returns the bytes written with the NUL.
long ZQFont_EncodeString(unsigned char* dest, const uint16_t* src, long destSize);
// The same for a NUL-terminated string of 8-bit character codes 0 to 255.
long ZQFont_EncodeStringHIGHASCII(unsigned char* dest, const unsigned char* src, long destSize);
