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

// The register numbers of display lists (Platform/GD/GD.h writes them).
enum : uint8_t
{
    GD_CP_VCD_LO_REG = 0x50,
    GD_CP_VCD_HI_REG = 0x60,
    GD_CP_VAT_REG = 0x70,
    GD_CP_ARRAY_BASE_REG = 0xA0,
    GD_CP_ARRAY_STRIDE_REG = 0xB0,
};

// What GXCallDisplayList did: lists decoded, run again from their decoded vertices, vertices fetched again after
// their arrays were rewritten, and lists refused (bytes that are not whole commands; nothing drawn); and the written
// ranges the kept lists hold now.
struct GXDisplayListStats
{
    uint64_t decoded;
    uint64_t reused;
    uint64_t verticesRefetched;
    uint64_t refused;
    uint64_t rangesNoted; // written ranges the kept lists hold for their next call
};
GXDisplayListStats GXHost_GetDisplayListStats();
// Drops every decoded list (a new device, or a test starting again).
void GXHost_ForgetDisplayLists();
// Called for memory the CPU rewrote, from any thread: lists over it are decoded again, vertices read from it fetched
// again, both when the drawing thread next calls a list.
void GXHost_DisplayListMemoryWritten(const void* start, uint32_t size);
