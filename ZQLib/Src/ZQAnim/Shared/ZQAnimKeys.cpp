/*
 * Decodes one node's animation channels from big-endian key data and samples them at whole or
 * fractional frames. ChannelData locates a channel, FindKey picks the key for a frame, and
 * GetVector and GetQuat unpack it or read plain floats. The fractional versions split the frame,
 * sample it and the next one, and blend the two. Frames outside the clip are clamped, so the first
 * or last key is held.
 */
#include "ZQAnim/ZQAnim.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
float BeFloat(const uint8_t* p)
{
    const uint32_t u = Be32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
constexpr float FRACTION_EPSILON = 0.00001f;
} // namespace

// Each axis is a 21-bit number: five high bits from the first word and sixteen low bits from its
// own word. Subtracting 524287 and dividing by 1024 gives the value, so a raw 525311 becomes 1.0.
void MSPNTRAN_UnPack(const uint8_t* pKey, zqvector* pT)
{
    const uint32_t high = Be16(pKey);
    const uint32_t x = ((high >> 10) & 31u) << 16 | Be16(pKey + 2);
    const uint32_t y = ((high >> 5) & 31u) << 16 | Be16(pKey + 4);
    const uint32_t z = (high & 31u) << 16 | Be16(pKey + 6);
    pT->X = (static_cast<float>(x) - 524287.0f) * 0.0009765625f;
    pT->Y = (static_cast<float>(y) - 524287.0f) * 0.0009765625f;
    pT->Z = (static_cast<float>(z) - 524287.0f) * 0.0009765625f;
}

// Three components are stored in 15 bits each, spread over plus or minus 1/sqrt(2), and the fourth
// is rebuilt from unit length as a non-negative number. The words' top bits tell where it belongs:
// the first word with a clear top bit marks its place, and three set bits put it last.
void MSPNROT_UnPack2(const uint8_t* pKey, zqquat* pQuat)
{
    static const float s_Range = 1.0f / std::sqrt(2.0f);
    static const float s_Spread = 32767.0f / (2.0f * s_Range);
    const uint16_t w0 = Be16(pKey), w1 = Be16(pKey + 2), w2 = Be16(pKey + 4);
    const float s0 = static_cast<float>(w0 & 0x7FFF) / s_Spread - s_Range;
    const float s1 = static_cast<float>(w1 & 0x7FFF) / s_Spread - s_Range;
    const float s2 = static_cast<float>(w2 & 0x7FFF) / s_Spread - s_Range;
    float l = 1.0f - (s0 * s0 + s1 * s1 + s2 * s2);
    // Rounding can push the sum of squares past 1; the test keeps a negative number out of the
    // square root, which would give NaN.
    if (l > 0.0f)
        l = std::sqrt(l);
    if ((w0 & 0x8000) == 0)
        *pQuat = {l, s0, s1, s2};
    else if ((w1 & 0x8000) == 0)
        *pQuat = {s0, l, s1, s2};
    else if ((w2 & 0x8000) == 0)
        *pQuat = {s0, s1, l, s2};
    else
        *pQuat = {s0, s1, s2, l};
}

// Ranks a channel among those present by counting the set bits up to and including it. With active
// bits 0, 1 and 3, channel 3 gets entry 2. From 31 up a full mask is used, as shifting a 32-bit
// value by 32 is undefined.
long msnodedata::GetNodeChannelLUT(long ch) const
{
    const uint32_t mask = ch >= 31 ? 0xFFFFFFFFu : (1u << (ch + 1)) - 1u;
    return std::popcount(m_ActiveData & mask) - 1;
}

const uint8_t* msnodedata::ChannelData(long ch, bool bSkipHeader) const
{
    // The flag test must come before the table lookup: an absent channel has no entry, and its
    // rank would point at another channel's.
    if (ch < 0 || ch > 27 || !GetFlag(ch))
        return nullptr;
    // Table entries count 4-byte units from m_pData, so an entry of 10 means byte 40.
    const int16_t entry = static_cast<int16_t>(Be16(m_pDataOffset + 2 * GetNodeChannelLUT(ch)));
    const uint8_t* p = m_pData + 4 * static_cast<long>(entry);
    if (GetFlag(FLAG_HEADERS) && bSkipHeader)
        p += 4;
    return p;
}

// Returns 0 for a node without frames. With 30 frames, frame 35 becomes 29.
long msnodedata::Clamp(long frameno) const
{
    if (frameno < 0 || m_NumFrames == 0)
        return 0;
    return frameno >= static_cast<long>(m_NumFrames) ? static_cast<long>(m_NumFrames) - 1 : frameno;
}

const uint8_t* msnodedata::FindKey(long frameno, long ch, bool bQuat, bool& rPacked) const
{
    const long f = Clamp(frameno);
    const uint8_t* pKeys;
    long index = f;
    if (GetFlag(FLAG_HEADERS))
    {
        const uint8_t* pHeader = ChannelData(ch, false);
        if (pHeader == nullptr)
            return nullptr;
        const uint16_t flags = Be16(pHeader + 2);
        rPacked = (flags & 1) != 0;
        // Bit 1 of the flags marks shared keys: one byte per frame, starting 8 bytes into the
        // header, gives the key number, and the word at 4 gives the distance from there to the
        // keys. An offset of 32 puts them 40 bytes past the header start.
        if ((flags & 2) != 0)
        {
            index = pHeader[8 + f];
            pKeys = pHeader + 8 + static_cast<int32_t>(Be32(pHeader + 4));
        }
        else
            pKeys = pHeader + 4;
    }
    else
    {
        pKeys = ChannelData(ch, true);
        if (pKeys == nullptr)
            return nullptr;
        rPacked = GetFlag(bQuat ? FLAG_PACKED_ROTATION : FLAG_PACKED_TRANSLATION);
    }
    // Bytes per key: frame 5 of a packed, unshared rotation lies 30 bytes in.
    const long size = bQuat ? (rPacked ? 6 : 16) : (rPacked ? 8 : 12);
    return pKeys + index * size;
}

// Leaves pOut untouched when the channel is absent, unlike GetQuat, which writes the identity. A
// packed key fills X, Y and Z but not the fourth member.
bool msnodedata::GetVector(long frameno, long ChannelId, zqvector* pOut) const
{
    bool packed = false;
    const uint8_t* pKey = FindKey(frameno, ChannelId, false, packed);
    if (pKey == nullptr)
        return false;
    if (packed)
        MSPNTRAN_UnPack(pKey, pOut);
    else
        pOut->Set(BeFloat(pKey), BeFloat(pKey + 4), BeFloat(pKey + 8), 0.0f);
    return true;
}

bool msnodedata::GetQuat(long frameno, long ChannelId, zqquat* pOut) const
{
    bool packed = false;
    const uint8_t* pKey = FindKey(frameno, ChannelId, true, packed);
    if (pKey == nullptr)
    {
        ZQQuat_Identity(pOut);
        return false;
    }
    if (packed)
        MSPNROT_UnPack2(pKey, pOut);
    else
        *pOut = {BeFloat(pKey), BeFloat(pKey + 4), BeFloat(pKey + 8), BeFloat(pKey + 12)};
    return true;
}

void msnodedata::GetScale(long frameno, zqvector* pOut) const
{
    if (!GetVector(frameno, CHANNEL_SCALE, pOut))
        pOut->Set(1.0f, 1.0f, 1.0f, 0.0f);
}

bool msnodedata::GetCameraData(long frameno, float& fov, float& roll) const
{
    const uint8_t* p = ChannelData(CHANNEL_CAMERA, true);
    if (p == nullptr)
        return false;
    p += 8 * Clamp(frameno);
    fov = BeFloat(p);
    roll = BeFloat(p + 4);
    return true;
}

tZQRotTransScale* msnodedata::GetPRS(long frameno, tZQRotTransScale* pOut) const
{
    GetTranslation(frameno, &pOut->m_Translation);
    GetRotation(frameno, &pOut->m_Rotation);
    GetScale(frameno, &pOut->m_Scale);
    pOut->SetHasOrientatedScale(GetScaleOrientation(frameno, &pOut->m_ScaleOrient));
    pOut->SetHasCameraData(GetCameraData(frameno, pOut->m_fFov, pOut->m_fRoll));
    return pOut;
}

namespace
{
// Whole frame and fraction of a non-negative fractional frame.
long Split(float fFrame, float& rFraction)
{
    // Written as a negated test so that NaN ends up at frame 0 along with negative values.
    if (!(fFrame > 0.0f))
    {
        rFraction = 0.0f;
        return 0;
    }
    // Caps the frame so that the conversion, and the callers' a + 1, still fit a 32-bit long.
    if (fFrame >= 2.0e9f)
    {
        rFraction = 0.0f;
        return 2000000000;
    }
    const long a = static_cast<long>(fFrame);
    rFraction = fFrame - static_cast<float>(a);
    return a;
}
} // namespace

tZQRotTransScale* msnodedata::GetPRS(float fFrame, tZQRotTransScale* pOut) const
{
    float fraction;
    const long a = Split(fFrame, fraction);
    GetPRS(a, pOut);
    if (fraction < FRACTION_EPSILON)
        return pOut;
    // A channel the node lacks leaves both samples with the caller's value.
    tZQRotTransScale next = *pOut;
    // Past the last frame both samples clamp to the same key: with 30 frames, 29.5 blends frame 29
    // with itself.
    GetPRS(a + 1, &next);
    pOut->Interpolate(pOut, &next, fraction);
    return pOut;
}

bool msnodedata::GetTranslation(float fFrame, zqvector* pOut) const
{
    float fraction;
    const long a = Split(fFrame, fraction);
    // Starts from the caller's vector so that its pad survives a packed key.
    zqvector va = *pOut;
    if (!GetVector(a, CHANNEL_TRANSLATION, &va))
        return false;
    if (fraction < FRACTION_EPSILON)
    {
        *pOut = va;
        return true;
    }
    zqvector vb = va;
    GetVector(a + 1, CHANNEL_TRANSLATION, &vb);
    pOut->Set(va.X + (vb.X - va.X) * fraction, va.Y + (vb.Y - va.Y) * fraction, va.Z + (vb.Z - va.Z) * fraction,
              va.pad);
    return true;
}

bool msnodedata::GetCameraData(float fFrame, float& fov, float& roll) const
{
    float fraction;
    const long a = Split(fFrame, fraction);
    float fovA, rollA;
    if (!GetCameraData(a, fovA, rollA))
        return false;
    if (fraction < FRACTION_EPSILON)
    {
        fov = fovA;
        roll = rollA;
        return true;
    }
    float fovB, rollB;
    // The result needs no test, because whether the channel is present does not depend on the
    // frame.
    GetCameraData(a + 1, fovB, rollB);
    fov = fovA + (fovB - fovA) * fraction;
    roll = rollA + (rollB - rollA) * fraction;
    return true;
}

// One byte per frame, and 255 when the node has no such channel. The blend is truncated: halfway
// from 100 to 201 gives 150.
long msnodedata::GetVisibility(float fFrame) const
{
    const uint8_t* p = ChannelData(CHANNEL_VISIBILITY, true);
    if (p == nullptr)
        return 255;
    float fraction;
    const long a = Split(fFrame, fraction);
    const float va = p[Clamp(a)];
    if (fraction < FRACTION_EPSILON)
        return static_cast<long>(va);
    const float vb = p[Clamp(a + 1)];
    return static_cast<long>(va + fraction * (vb - va));
}
