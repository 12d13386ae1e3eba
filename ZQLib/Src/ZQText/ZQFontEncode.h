// The engine's multi-byte text encoding of 16-bit characters. Every string the engine draws is held in it. These
// calls belong to the font module; they live here, with the text tables that need them, so that the readers of
// text (tables, CSV files) and the font code share one encoding.
//   c < 128:   one byte c
//   c < 8192:  (c & 0x7F) | 0x80, ((c >> 7) & 0x3F) | 0x40
//   otherwise: (c & 0x7F) | 0x80, ((c >> 7) & 0x3F) | 0x80, (c >> 13) | 0x80
// A lead byte has bit 7 set; the top two bits of the second byte give the length (01: two bytes, 10: three). A
// byte 0 ends the string and never occurs inside a character. The decoder also takes a second byte with top bits
// 11: two more bytes follow whose low 7 bits go to bits 13 and 20 (the encoder never writes this form).
//
// Sizes are buffer sizes, the terminator included: in bytes on the 8-bit side, in characters on the 16-bit side.
#pragma once

#include <cstdint>

// The character at *ppString, moving the pointer past it; 0 at the terminator, where the pointer stays. The
// pointer never moves past a terminator, even when a character is cut short by one.
uint32_t ZQFont_DecodeChar(const unsigned char** ppString);
// Writes c and returns the number of bytes (1 to 3).
long ZQFont_EncodeChar(uint16_t c, unsigned char* out);
// Skips the bytes with bit 7 set at p, then one more byte unless it is the terminator.
const unsigned char* ZQFont_EncodeStringNextChar(const unsigned char* p);
// Moves back from p while the byte before it has bit 7 set, never before pStart; p itself when null or not after
// pStart.
const unsigned char* ZQFont_EncodeStringPrevChar(const unsigned char* p, const unsigned char* pStart);
// Encodes a NUL-terminated string of 16-bit characters, stopping before the next character once destSize - 3
// bytes are written (and reporting the truncation); writes a NUL. Returns the bytes written with the NUL.
long ZQFont_EncodeString(unsigned char* dest, const uint16_t* src, long destSize);
// The same for a NUL-terminated string of 8-bit character codes 0 to 255.
long ZQFont_EncodeStringHIGHASCII(unsigned char* dest, const unsigned char* src, long destSize);
// Decodes at most destSize - 1 characters (each kept to its low 16 bits) and a 0. A null output or a size of 0
// is refused with a fatal report.
void ZQFont_DecodeStringUnicode(uint16_t* dest, const unsigned char* src, long destSize);
// The same without the report (nothing is written for a size below 1); returns the characters written, the 0 not
// counted.
long ZQFont_EncodeStringUTF16Sz(uint16_t* dest, const unsigned char* src, long destSize);
// Upper-cases the Latin-1 and Latin Extended-A letters. Whole characters are copied while they fit before the
// buffer's last byte; the output is always terminated. Returns the byte length of the whole converted string with
// its terminator, whether or not it fitted. The buffers must differ.
long ZQFont_ToUpper(unsigned char* dest, const unsigned char* src, long destSize);
// Copies at most destSize bytes; a copy cut short ends with a terminator and loses any lead bytes left before it.
// Returns the length of the copy without the terminator (0 and nothing written for a size below 1).
long ZQFont_EncodeStringNCopy(unsigned char* dest, const unsigned char* src, long destSize);
// False for null and for any character below 32 other than tab and new line.
bool ZQFont_CheckPlotable(const unsigned char* pString);
