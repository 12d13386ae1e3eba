/*
 * Tabulates the remainder of each byte value, then hashes with one lookup per input byte.
 */
#include "voicekit/foundation/CRC32.h"

namespace Tivrel::Foundation
{

uint32_t CRC32::m_uiCrcTab[256];

void CRC32::GenerateTab()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) != 0 ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        m_uiCrcTab[n] = c;
    }
}

uint32_t CRC32::Hash(const unsigned char* data, uint32_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < length; ++i)
        crc = m_uiCrcTab[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    // The final inversion undoes the starting value when there is no data, so an empty input
    // hashes to 0.
    return crc ^ 0xFFFFFFFFu;
}

} // namespace Tivrel::Foundation
