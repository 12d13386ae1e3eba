// The CRC-32 of zlib, PNG and Ethernet, by table. The table must be generated before the first hash.
#pragma once

#include <cstdint>

namespace Tivrel::Foundation
{

class CRC32
{
  public:
    static void GenerateTab();
    static uint32_t Hash(const unsigned char* data, uint32_t length);

    static uint32_t m_uiCrcTab[256];
};

} // namespace Tivrel::Foundation
