// Writes a sound definition file (".ZQF") or an effect bank (".EID") from a readable description, one statement
// per line ('#' starts a comment):
//
//   zqf [order=big|little] [version=N]
//       A sound definition file: the statements that follow are its types.
//   eid [order=big|little] [version=N]
//       An effect bank: the statements that follow are its effects.
//       big: the console's byte order (the default); little: every word byte-reversed, the magic too.
//       version: the version word (1).
//   type CODE
//       A type of the definition file: the code of the module that plays it ("MCS", "OGG").
//   effect NAME type=CODE
//       An effect of the bank, of the type with that code.
//   var NAME [id=CODE] [flags=N] [readonly] [send] [float=X | string=TEXT | nostring]
//       A variable of the type or effect above. id is the attribute ID the module knows it by (the first four
//       characters of the name when not given); flags is the flag word, to which readonly adds 0x4 and send 0x10;
//       the value is a float (0 when not given) or a string (flag 0x20 is added: string=TEXT, or nostring for
//       none).
//
// CODE is one to four characters, padded with zero bytes; NAME and TEXT may be written in double quotes, with \"
// and \\ inside. Numbers are decimal or 0x-hexadecimal. The file is laid out as its header, the table of types or
// effects, then each one's variable block in order, then the names and strings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Compiles the description; false with a message naming the line when it is not understood.
bool SndCompile(const std::string& text, std::vector<uint8_t>& out, std::string& error);
