/*
 * Converts floats to and from 8-bit and 16-bit integers as directed by eight register words, which
 * each thread holds separately. The setup functions pack a load half (high 16 bits) and a store
 * half (low 16 bits) into registers 6 and 7; PSQStore and PSQStoreSize read the low half, PSQLoad
 * the high half. A setup therefore has to run on the same thread before the conversions that
 * depend on it.
 */
#include "ZQModel/WIIQuant.h"

#include <cmath>
#include <cstring>

namespace
{
thread_local uint32_t s_GQR[8] = {0, 0, (GQR_TYPE_U8 << 16) | GQR_TYPE_U8, 0, 0, 0, 0, 0};

// Within a half the type sits in the low bits and the scale starts at bit 8, so a store scale of 6
// adds 0x600.
uint32_t Pack(uint32_t LoadScale, uint32_t LoadType, uint32_t StoreScale, uint32_t StoreType)
{
    return (((LoadScale << 8) + LoadType) << 16) | ((StoreScale << 8) + StoreType);
}

// The scale field is a signed 6-bit power of two.
float Scale(uint32_t Field)
{
    // Field values 32 to 63 are negative: 63 gives 2^-1 = 0.5, while 6 gives 64. The mask also
    // drops the load half, which PSQStore leaves above the store scale.
    const int s = static_cast<int>(Field & 0x3F);
    return std::ldexp(1.0f, s >= 32 ? s - 64 : s);
}

float Saturate(float v, float lo, float hi)
{
    // NaN stores as 0, as the conversion of an unordered value does.
    if (!(v == v))
        return 0.0f;
    return v < lo ? lo : (v > hi ? hi : v);
}
} // namespace

void GQRSetup6(uint32_t LoadScale, uint32_t LoadType, uint32_t StoreScale, uint32_t StoreType)
{
    s_GQR[6] = Pack(LoadScale, LoadType, StoreScale, StoreType);
}

void GQRSetup7(uint32_t LoadScale, uint32_t LoadType, uint32_t StoreScale, uint32_t StoreType)
{
    s_GQR[7] = Pack(LoadScale, LoadType, StoreScale, StoreType);
}

uint32_t GQRGet(int Reg)
{
    return s_GQR[Reg & 7];
}

int PSQStoreSize(int Reg)
{
    // Has to agree with the byte count PSQStore returns, so the load type plays no part.
    switch (s_GQR[Reg & 7] & 7)
    {
    case GQR_TYPE_U8:
    case GQR_TYPE_S8:
        return 1;
    case GQR_TYPE_U16:
    case GQR_TYPE_S16:
        return 2;
    default:
        return 4;
    }
}

int PSQStore(float Value, void* pDst, int Reg)
{
    const uint32_t gqr = s_GQR[Reg & 7];
    const uint32_t type = gqr & 7;
    if (type != GQR_TYPE_U8 && type != GQR_TYPE_U16 && type != GQR_TYPE_S8 && type != GQR_TYPE_S16)
    {
        std::memcpy(pDst, &Value, 4);
        return 4;
    }
    // Truncation toward zero after the scale, then the type's range.
    const float v = std::trunc(Value * Scale(gqr >> 8));
    switch (type)
    {
    case GQR_TYPE_U8:
    {
        // The clamp comes before the cast because converting an out-of-range float to an integer
        // is undefined.
        const uint8_t b = static_cast<uint8_t>(Saturate(v, 0.0f, 255.0f));
        std::memcpy(pDst, &b, 1);
        return 1;
    }
    case GQR_TYPE_S8:
    {
        const int8_t b = static_cast<int8_t>(Saturate(v, -128.0f, 127.0f));
        std::memcpy(pDst, &b, 1);
        return 1;
    }
    case GQR_TYPE_U16:
    {
        const uint16_t h = static_cast<uint16_t>(Saturate(v, 0.0f, 65535.0f));
        std::memcpy(pDst, &h, 2);
        return 2;
    }
    default:
    {
        const int16_t h = static_cast<int16_t>(Saturate(v, -32768.0f, 32767.0f));
        std::memcpy(pDst, &h, 2);
        return 2;
    }
    }
}

float PSQLoad(const void* pSrc, int Reg)
{
    const uint32_t gqr = s_GQR[Reg & 7] >> 16;
    const uint32_t type = gqr & 7;
    // Loading divides where storing multiplied: at scale 64, 1.5 is stored as 96 and comes back as
    // 1.5.
    const float scale = Scale(gqr >> 8);
    switch (type)
    {
    case GQR_TYPE_U8:
    {
        uint8_t b;
        std::memcpy(&b, pSrc, 1);
        return static_cast<float>(b) / scale;
    }
    case GQR_TYPE_S8:
    {
        int8_t b;
        std::memcpy(&b, pSrc, 1);
        return static_cast<float>(b) / scale;
    }
    case GQR_TYPE_U16:
    {
        uint16_t h;
        std::memcpy(&h, pSrc, 2);
        return static_cast<float>(h) / scale;
    }
    case GQR_TYPE_S16:
    {
        int16_t h;
        std::memcpy(&h, pSrc, 2);
        return static_cast<float>(h) / scale;
    }
    default:
    {
        float f;
        std::memcpy(&f, pSrc, 4);
        return f;
    }
    }
}
