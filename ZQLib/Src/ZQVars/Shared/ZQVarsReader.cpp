/*
 * Reads 16-bit and 32-bit integers and raw bytes from a block of memory in either byte order. The
 * getters draw their bytes through Take, which checks what remains and moves the position, so a
 * read that fails leaves the position where it was. The block is not copied and must outlive the
 * reader.
 */
#include "ZQVars/ZQVarsReader.h"

#include <cstring>

tZQVarsMemReader::tZQVarsMemReader(const void* pData, size_t Size, bool bBigEndian)
    : m_pData(static_cast<const uint8_t*>(pData)), m_Size(Size), m_Position(0), m_bBigEndian(bBigEndian)
{
}

bool tZQVarsMemReader::Take(void* pOut, size_t Bytes)
{
    // Comparing with the remainder avoids the overflow that m_Position + Bytes could suffer.
    if (Bytes > m_Size - m_Position)
        return false;
    if (Bytes != 0)
        std::memcpy(pOut, m_pData + m_Position, Bytes);
    m_Position += Bytes;
    return true;
}

bool tZQVarsMemReader::Get16(int16_t* pValue)
{
    uint8_t b[2];
    if (!Take(b, 2))
        return false;
    const uint16_t v =
        m_bBigEndian ? static_cast<uint16_t>((b[0] << 8) | b[1]) : static_cast<uint16_t>((b[1] << 8) | b[0]);
    *pValue = static_cast<int16_t>(v);
    return true;
}

bool tZQVarsMemReader::Get32(int32_t* pValue)
{
    uint8_t b[4];
    if (!Take(b, 4))
        return false;
    const uint32_t v = m_bBigEndian ? (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3]
                                    : (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
    *pValue = static_cast<int32_t>(v);
    return true;
}

bool tZQVarsMemReader::Get32s(int32_t* pValues, int32_t Count)
{
    // The whole run is checked first, so a short block fails with no word written.
    if (Count < 0 || static_cast<size_t>(Count) * 4 > m_Size - m_Position)
        return false;
    for (int32_t i = 0; i < Count; ++i)
        Get32(&pValues[i]);
    return true;
}

bool tZQVarsMemReader::Get8s(int8_t* pBytes, int32_t Count)
{
    if (Count < 0)
        return false;
    return Take(pBytes, static_cast<size_t>(Count));
}
