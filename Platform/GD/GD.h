// Writing display lists: the command bytes that GXCallDisplayList runs, written into memory the caller owns.
//
// One list is current for the whole program (GDSetCurrent); callers that build lists on several threads serialise
// them. Writes past a list's end are not made: the overflow callback runs (when set) and the list is marked as
// overflowed, so a caller can refuse it.
//
// The bytes, all multi-byte values big-endian:
//   0x00                            nothing (padding)
//   0x08 reg value32                a register of the vertex loader:
//        0x50                       vertex descriptor, low: bit 0 matrix index, bits 1-8 texture matrix indices,
//                                   then two bits each (GXAttrType) for position, normal, colour 0, colour 1
//        0x60                       vertex descriptor, high: two bits each for texture coordinates 0 to 7
//        0x70 + format              one attribute's format: attribute << 24 | count << 16 | type << 8 | fraction
//        0xA0 + (attr - position)   an array's handle (GXHostArrays.h)
//        0xB0 + (attr - position)   an array's stride
//   primitive | format, count16     a draw of count vertices, each the indices or values its descriptor lists, in
//                                   attribute order; an index is one byte (GX_INDEX8) or two (GX_INDEX16)
// The normal-binormal-tangent attribute takes the normal's descriptor bits, array and place in a vertex; its format
// entry carries the count GX_NRM_NBT.
#pragma once

#include "Platform/GX/GX.h"
#include "Platform/GX/GXHostArrays.h"

#include <cstdint>

struct GDLObj
{
    uint8_t* start;
    uint32_t length;
    uint8_t* ptr; // the write position
    uint8_t* top; // the end of the buffer
};

typedef void (*GDOverflowCallback)();

enum : uint8_t
{
    GD_CMD_NOP = 0x00,
    GD_CMD_LOAD_CP = 0x08,
    GD_CP_VCD_LO = GD_CP_VCD_LO_REG,
    GD_CP_VCD_HI = GD_CP_VCD_HI_REG,
    GD_CP_VAT = GD_CP_VAT_REG,
    GD_CP_ARRAY_BASE = GD_CP_ARRAY_BASE_REG,
    GD_CP_ARRAY_STRIDE = GD_CP_ARRAY_STRIDE_REG,
};

void GDInitGDLObj(GDLObj* dl, void* start, uint32_t length);
// Null clears the current list.
void GDSetCurrent(GDLObj* dl);
GDLObj* GDGetCurrent();
void GDSetOverflowCallback(GDOverflowCallback callback);
// Whether a write to the current list was dropped since it was made current.
bool GDOverflowed();
uint32_t GDGetCurrOffset();

void GDWrite_u8(uint8_t v);
void GDWrite_u16(uint16_t v);
void GDWrite_u32(uint32_t v);
void GDBegin(GXPrimitive type, GXVtxFmt fmt, uint16_t count);
inline void GDEnd() {}
void GDSetVtxDescv(const GXVtxDescList* list);
void GDSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list);
void GDSetArray(GXAttr attr, const void* base, uint8_t stride);
// Zero bytes up to a multiple of 32 of the write position.
void GDPadCurr32();
// The list's bytes are written for the graphics processor (the data cache is flushed over them).
void GDFlushCurrToMem();
