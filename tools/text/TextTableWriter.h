// Writes the game's compiled string tables (".dat") from readable sources, one statement per line:
//
//   # a comment (when '#' is the first character on the line)
//   ID = text
//       The message of the textual ID. The ID is everything before the first '=', the text everything after it,
//       each without the spaces around it; the ID is printable ASCII, the text UTF-8 (characters up to U+FFFF).
//
// Blank lines are skipped. Each message becomes one single-phrase string, in the order of the source; the textual-ID
// table is sorted as the engine's lookup searches it (byte order). The text is written in the engine's multi-byte
// encoding, little-endian header and index, file version 1 (32-bit ID text offsets).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace textwriter
{
// Each string's textual ID and its text, already in the engine's encoding.
using tEntries = std::vector<std::pair<std::string, std::string>>;

// Reads the source; false with a message naming the line when it is not understood (a line without '=', an empty
// or non-ASCII ID, an ID given twice, text that is not UTF-8 or holds a character beyond U+FFFF).
bool Parse(const std::string& Text, tEntries& rEntries, std::string& rError);
// The engine's encoding of one character: 1 byte below 128, 2 below 8192, else 3.
std::string EncodeChar(uint16_t c);
// The table's bytes; false when it cannot be written (no strings, more than 65535, data past 24-bit offsets).
bool Write(const tEntries& Entries, uint32_t ContentsVersion, std::vector<uint8_t>& rOut, std::string& rError);
// The whole way from the source to the file's bytes.
bool Compile(const std::string& Text, std::vector<uint8_t>& rOut, std::string& rError);
} // namespace textwriter
