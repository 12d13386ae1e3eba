// The texts that string variables name. A value word of a string type holds a handle from this table rather than
// an address (an address no longer fits a 32-bit word on the host). Handles are counted references: every word
// that holds one owns one reference, so a word copied into another store takes a reference of its own, and a
// text the store owns is released once, when its last reference goes. Handle 0 is no text.
//
// The table is shared by every store and guarded, since stores may be loaded on the loading thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZQVarsText
{
// A new reference to text the stores do not own (it must outlive every use); 0 for null.
uint32_t Refer(const char* pText);
// A new reference to an owned copy of the text; 0 for null or when the copy cannot be claimed.
uint32_t Copy(const char* pText);
// Another reference to the same text; false (and nothing taken) for a handle that names no live text.
bool AddRef(uint32_t Handle);
// Drops one reference; an owned copy is released with its last one. Handle 0 is ignored.
void Release(uint32_t Handle);
// The text, or null for handle 0 and for a handle that names no live text.
const char* Get(uint32_t Handle);
// Live texts: a diagnostic for tests and reports.
size_t LiveCount();
} // namespace ZQVarsText
