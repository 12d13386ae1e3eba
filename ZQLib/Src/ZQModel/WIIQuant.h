// The processor's quantised loads and stores of vertex data, on the host.
//
// The console converts between floats and fixed point in the load and store instructions themselves, through eight
// quantisation registers: each names a load type and scale and a store type and scale. Register 0 holds float
// without scale (loads and stores copy), register 2 unsigned 8-bit without scale (set at start-up), and registers 6
// and 7 are programmed by GQRSetup6/GQRSetup7 for the vertex streams. Each thread has its own registers, as each
// processor context has.
//
// Values are read and written in the host's byte order: the vertex buffers that use them are made and read on this
// host only.
#pragma once

#include <cstdint>

// Type codes of a register's halves.
enum : uint32_t
{
    GQR_TYPE_F32 = 0,
    GQR_TYPE_U8 = 4,
    GQR_TYPE_U16 = 5,
    GQR_TYPE_S8 = 6,
    GQR_TYPE_S16 = 7,
};

// Register 6 or 7 = ((loadScale << 8) + loadType) << 16 | ((storeScale << 8) + storeType).
void GQRSetup6(uint32_t LoadScale, uint32_t LoadType, uint32_t StoreScale, uint32_t StoreType);
void GQRSetup7(uint32_t LoadScale, uint32_t LoadType, uint32_t StoreScale, uint32_t StoreType);
// The value of register 0..7 of the calling thread.
uint32_t GQRGet(int Reg);

// One value stored through register Reg: a float is copied; an integer type is value x 2^scale truncated toward
// zero and saturated to the type's range. Returns the bytes written (4, 2 or 1).
int PSQStore(float Value, void* pDst, int Reg);
// One value loaded through register Reg: a float is copied; an integer is converted and divided by 2^scale.
float PSQLoad(const void* pSrc, int Reg);
// The bytes one value of register Reg's store type takes.
int PSQStoreSize(int Reg);
