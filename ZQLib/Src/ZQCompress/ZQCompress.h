// Decompression of data packed with the engine's own LZ compressor ("GT"), as compressed archive entries are.
#pragma once

#include <cstdint>

// A method word read from an archive may hold any value: the fixed type makes every 32-bit value a valid (if
// unrecognised) method, which ZQCompress_Decompress reports.
enum tZQCompressMethod : int32_t
{
    Compress_None = 0,
    Compress_GT = 1,
};

typedef void (*tZQDecodingCallback)(int32_t BytesSinceLastCall);

// Compress_None copies SrcSize bytes (the areas may overlap) and returns SrcSize. Compress_GT decodes at most
// DestSize bytes (a negative DestSize: up to the stream's end code, however far that is) and returns the number
// written; the packed bytes may lie inside the output area (decoding in place, packed bytes at its end), and should
// the output catch up with bytes not yet read, those are first moved to a block of their own, so the result never
// depends on the overlap. A malformed stream, a negative SrcSize or an unknown method returns -1. Progress is
// reported every 256 tokens when a callback is given.
int32_t ZQCompress_Decompress(const void* pSrc, void* pDest, int32_t SrcSize, tZQCompressMethod Method,
                              int32_t DestSize, tZQDecodingCallback pCallback);

// Compress_GT as above, and rbEnded tells whether the stream's end code came within DestSize bytes: false when the
// output filled up first, so that the stream holds more than DestSize bytes.
int32_t ZQCompress_DecompressGT(const void* pSrc, void* pDest, int32_t SrcSize, int32_t DestSize, bool& rbEnded);

// The GT decoder. It keeps no state between calls.
//
// Stream: 32-bit little-endian flag words interleaved with data bytes, flag bits used from bit 0 up; a new flag
// word is read as soon as the last bit of the previous one is used. Tokens: 0 = literal byte; 1 0 = short match
// (one byte B: distance 256 - B; length 2 + 2x + y from the next two flag bits); 1 1 = long match (16-bit W:
// distance 8192 - (W >> 3); length (W & 7) + 2, or for W & 7 = 0 a byte C whose bit 7 adds 8192 to the distance
// and whose low 7 bits N give length N + 2, a 16-bit length for N = 0, or the end of the stream for N = 1).
class tZQCompressionGT
{
  public:
    // Decodes from pGtPtr (SrcSize bytes) into pDestPtr, stopping once BufferSize bytes are written (never, for a
    // negative BufferSize). Returns the output position after the last byte written, or null when the stream reads
    // past SrcSize, a match reaches back before the start of the output, SrcSize is negative, or the unread input
    // that the output caught up with cannot be moved aside.
    unsigned char* Decompress(const unsigned char* pGtPtr, int32_t SrcSize, unsigned char* pDestPtr, int32_t BufferSize,
                              tZQDecodingCallback pDecodingCB);
};
