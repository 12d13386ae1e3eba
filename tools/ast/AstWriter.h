// Writes asset files (".ast") from a readable description, one statement per line ('#' starts a comment):
//
//   set [order=big|little] [word=N] [count=N]
//       Starts a set. big: the magic "ZQAS" and big-endian words (the console's order); little: "SAQZ" and
//       byte-reversed words. A reader keeps reversing words from a "SAQZ" set to the end of the file, so a big set
//       after a little one has the magic "ZQAS" and byte-reversed words. word is the set word (0), count overrides
//       the record count.
//   asset TYPE NAME [version=N] [platform=N] [datasize=N] [chunkbytes=N]
//   append TYPE NAME [same options]
//   ref TYPE NAME from=SOURCE [flags=N] [version=N] [datasize=N] [chunkbytes=N]
//       Start an asset, append ('APP@') or reference ('REF@') record. version is the low half of the version
//       word, platform its high half; datasize and chunkbytes override the sizes that are otherwise counted.
//   chunk TYPE id=N [version=N] [size=N]
//       Starts a chunk of the current record; size overrides the counted size.
//   data ITEM...
//       Appends to the current chunk's data, or to the record's data before its first chunk. Items:
//       u8:N i8:N u16:N i16:N u32:N i32:N f32:X (words in the set's order), id:CODE (a four-character code as a
//       word), str:TEXT (zero-terminated), rstr:TEXT (a rounded string), hex:BYTES, zero:N.
//
// TYPE and CODE are one to four characters (padded with zero bytes); NAME, SOURCE and TEXT may be written in double
// quotes, with \" and \\ inside. Numbers are decimal or 0x-hexadecimal and may be negative.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Compiles the description; false with a message naming the line when it is not understood.
bool AstCompile(const std::string& Text, std::vector<uint8_t>& rOut, std::string& rError);

// The words of one line of a description as above: blanks separate them, '#' at the start of a word ends the line,
// double quotes keep blanks, with \" and \\ inside. False (with rError) for quotes left open. Other tools whose
// descriptions follow the same rules read their lines with it.
bool AstSplitLine(const std::string& Line, std::vector<std::string>& rWords, std::string& rError);
// A whole word as a decimal or 0x-hexadecimal number, maybe negative; false for anything else or out of range.
bool AstNumber(const std::string& Text, int64_t& rValue);
