// What the measurements and the layout share inside the font module.
#pragma once

#include "ZQFont/ZQFont.h"

#include <cstddef>

// The next character's code (glyph index + 32), advancing the string; 0 at the terminator, which is not passed.
long ZQFontInternal_ReadCode(const msfont* pFont, const char** ppString);
// The same without advancing.
long ZQFontInternal_PeekCode(const msfont* pFont, const char* pString);
// Reads a tag's text from just after its opening character up to the matching closing one; keeps at most
// NameSize - 1 characters in pName. Returns the position after the closing character (or at the terminator when
// the tag is not closed).
const char* ZQFontInternal_ReadTag(const char* p, char* pName, size_t NameSize, bool* pClosed);
void ZQFontInternal_SetNumLinks(long Count);
