// Builds variable records field by field, in either byte order, for the tests and the fuzz corpus.
#pragma once

#include "ZQVars/ZQVars.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class tVarsRecord
{
  public:
    explicit tVarsRecord(bool bBigEndian) : m_bBig(bBigEndian) {}

    tVarsRecord& I16(int16_t v)
    {
        const uint16_t u = static_cast<uint16_t>(v);
        Put(m_bBig ? (u >> 8) : (u & 0xFF));
        Put(m_bBig ? (u & 0xFF) : (u >> 8));
        return *this;
    }
    tVarsRecord& I32(int32_t v)
    {
        const uint32_t u = static_cast<uint32_t>(v);
        for (int i = 0; i < 4; ++i)
            Put(m_bBig ? (u >> (24 - 8 * i)) & 0xFF : (u >> (8 * i)) & 0xFF);
        return *this;
    }
    tVarsRecord& F32(float f)
    {
        int32_t bits;
        std::memcpy(&bits, &f, 4);
        return I32(bits);
    }
    tVarsRecord& Bytes(const std::string& s)
    {
        m_Bytes.insert(m_Bytes.end(), s.begin(), s.end());
        return *this;
    }
    // The header: own variable count, own space in words, pool size.
    tVarsRecord& Header(int16_t numVars, int16_t space, int32_t stringBytes)
    {
        return I16(numVars).I16(space).I32(stringBytes);
    }
    // An own variable's descriptor words; its value follows.
    tVarsRecord& Var(int32_t nameOffset, int32_t id, tZQVars::tVar::tType type, uint16_t flags = 0)
    {
        return I32(nameOffset).I32(id).I32(static_cast<int32_t>((type << 12) | (flags & 0x0FFF)));
    }

    const std::vector<uint8_t>& Data() const { return m_Bytes; }
    int32_t Size() const { return static_cast<int32_t>(m_Bytes.size()); }

  private:
    void Put(uint32_t b) { m_Bytes.push_back(static_cast<uint8_t>(b)); }

    bool m_bBig;
    std::vector<uint8_t> m_Bytes;
};

// Four-character IDs, stored as big-endian words ('Name' reads N, a, m, e from the top byte down).
constexpr int32_t FourCC(const char (&s)[5])
{
    return static_cast<int32_t>((uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
                                (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3])));
}
