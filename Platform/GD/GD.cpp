/*
 * Appends display list commands to a caller's buffer, most significant byte first. GDInitGDLObj
 * sets the buffer's bounds and GDSetCurrent selects it; until then writes do nothing. The command
 * builders go through the GDWrite functions, which ask Room for space and advance the shared write
 * position. A write that does not fit is dropped and marks the list as overflowed until the next
 * GDSetCurrent.
 */
#include "Platform/GD/GD.h"

#include "Platform/GX/GXHostArrays.h"
#include "Platform/OS/OSCache.h"

namespace
{
GDLObj* s_pCurrent = nullptr;
GDOverflowCallback s_Overflow = nullptr;
bool s_bOverflowed = false;

// Returns false even after the callback has run, so the write that failed is not retried. A
// smaller write may still fit later, so after an overflow the list can lack a command in its
// middle.
bool Room(uint32_t bytes)
{
    if (s_pCurrent == nullptr)
        return false;
    if (static_cast<uint32_t>(s_pCurrent->top - s_pCurrent->ptr) >= bytes)
        return true;
    s_bOverflowed = true;
    if (s_Overflow != nullptr)
        s_Overflow();
    return false;
}

void LoadCP(uint8_t reg, uint32_t value)
{
    // Asks for the whole command at once, so a load near the end is left out entirely and never
    // cut after its register byte.
    if (!Room(6))
        return;
    GDWrite_u8(GD_CMD_LOAD_CP);
    GDWrite_u8(reg);
    GDWrite_u32(value);
}

// The attribute a format or array entry stands for: the normal-binormal-tangent attribute uses the normal's.
GXAttr ArrayAttr(GXAttr attr)
{
    return attr == GX_VA_NBT ? GX_VA_NRM : attr;
}
} // namespace

void GDInitGDLObj(GDLObj* dl, void* start, uint32_t length)
{
    dl->start = static_cast<uint8_t*>(start);
    dl->length = length;
    dl->ptr = dl->start;
    dl->top = dl->start + length;
}

void GDSetCurrent(GDLObj* dl)
{
    s_pCurrent = dl;
    s_bOverflowed = false;
}

GDLObj* GDGetCurrent()
{
    return s_pCurrent;
}

void GDSetOverflowCallback(GDOverflowCallback callback)
{
    s_Overflow = callback;
}

bool GDOverflowed()
{
    return s_bOverflowed;
}

uint32_t GDGetCurrOffset()
{
    return s_pCurrent != nullptr ? static_cast<uint32_t>(s_pCurrent->ptr - s_pCurrent->start) : 0;
}

void GDWrite_u8(uint8_t v)
{
    if (Room(1))
        *s_pCurrent->ptr++ = v;
}

void GDWrite_u16(uint16_t v)
{
    if (!Room(2))
        return;
    *s_pCurrent->ptr++ = static_cast<uint8_t>(v >> 8);
    *s_pCurrent->ptr++ = static_cast<uint8_t>(v);
}

void GDWrite_u32(uint32_t v)
{
    if (!Room(4))
        return;
    for (int shift = 24; shift >= 0; shift -= 8)
        *s_pCurrent->ptr++ = static_cast<uint8_t>(v >> shift);
}

void GDBegin(GXPrimitive type, GXVtxFmt fmt, uint16_t count)
{
    if (!Room(3))
        return;
    GDWrite_u8(static_cast<uint8_t>(type | (fmt & 7)));
    GDWrite_u16(count);
}

void GDSetVtxDescv(const GXVtxDescList* list)
{
    uint32_t lo = 0, hi = 0;
    for (; list->attr != GX_VA_NULL; ++list)
    {
        const uint32_t type = list->type & 3;
        const GXAttr attr = ArrayAttr(list->attr);
        // Matrix indices take one bit, set for any type but GX_NONE; the other attributes keep the
        // two-bit type. The normal, one past position, lands at bit 9 + 2 = 11.
        if (attr == GX_VA_PNMTXIDX)
            lo |= type != GX_NONE ? 1u : 0u;
        else if (attr >= GX_VA_TEX0MTXIDX && attr <= GX_VA_TEX7MTXIDX)
            lo |= (type != GX_NONE ? 1u : 0u) << attr;
        else if (attr >= GX_VA_POS && attr <= GX_VA_CLR1)
            lo |= type << (9 + 2 * (attr - GX_VA_POS));
        else if (attr >= GX_VA_TEX0 && attr <= GX_VA_TEX7)
            hi |= type << (2 * (attr - GX_VA_TEX0));
    }
    LoadCP(GD_CP_VCD_LO, lo);
    LoadCP(GD_CP_VCD_HI, hi);
}

void GDSetVtxAttrFmtv(GXVtxFmt fmt, const GXVtxAttrFmtList* list)
{
    for (; list->attr != GX_VA_NULL; ++list)
        LoadCP(static_cast<uint8_t>(GD_CP_VAT + (fmt & 7)),
               (static_cast<uint32_t>(list->attr) & 0xFF) << 24 | (static_cast<uint32_t>(list->cnt) & 0xFF) << 16 |
                   (static_cast<uint32_t>(list->compType) & 0xFF) << 8 | list->frac);
}

void GDSetArray(GXAttr attr, const void* base, uint8_t stride)
{
    const GXAttr a = ArrayAttr(attr);
    if (a < GX_VA_POS || a > GX_VA_TEX7)
        return;
    LoadCP(static_cast<uint8_t>(GD_CP_ARRAY_BASE + (a - GX_VA_POS)), GXHost_ArrayHandle(base));
    LoadCP(static_cast<uint8_t>(GD_CP_ARRAY_STRIDE + (a - GX_VA_POS)), stride);
}

void GDPadCurr32()
{
    // Counts from the list's start, not from the memory address: at offset 37 it adds 27 bytes to
    // reach 64, or stops early at the buffer's end.
    while (s_pCurrent != nullptr && (GDGetCurrOffset() & 31) != 0 && s_pCurrent->ptr < s_pCurrent->top)
        *s_pCurrent->ptr++ = GD_CMD_NOP;
}

void GDFlushCurrToMem()
{
    if (s_pCurrent != nullptr)
        DCFlushRange(s_pCurrent->start, GDGetCurrOffset());
}
