// Vertex arrays named in display lists. The console wrote an array's address into a 32-bit register word; here a
// display list names the array by a handle from this table, which the graphics layer turns back into the array
// when it runs the list. A handle stays valid until its array is forgotten.
#pragma once

#include <cstdint>

// The handle of an array (the same address gives the same handle); 0 for null.
uint32_t GXHost_ArrayHandle(const void* pArray);
// The array of a handle, or null for a handle not given out (or forgotten).
const void* GXHost_ArrayPointer(uint32_t Handle);
// Forgets the array (its memory is released): lists that still name it read nothing from it.
void GXHost_ForgetArray(const void* pArray);
