// MCS0 files from any bytes: the first byte chooses streamed (bit 0), the rest is the file. A header the reader
// accepts is then walked as the sample module walks it, every channel's DSP-ADPCM header read from where its
// layout puts it, so a size or order that lets a read leave the file shows up under the sanitizers.
#include "ZQSnd/WII/NTSnd_MCSFormat.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 24))
        return 0;
    const bool streamed = (data[0] & 1) != 0;
    // A copy of exactly the file's size, so a read past it is caught.
    const std::vector<uint8_t> file(data + 1, data + size);
    tNTSnd_MCSHeader header;
    if (!NTSnd_ReadMCSHeader(file.empty() ? nullptr : file.data(), static_cast<long>(file.size()),
                             static_cast<long>(file.size()), streamed, "fuzz.mcs", header))
        return 0;
    uint64_t at = MCS_HEADER_SIZE;
    bool positions[MCS_MAX_CHANNELS] = {};
    for (uint32_t c = 0; c < header.m_nChannels; ++c)
    {
        if (header.m_iChannelOrder[c] >= MCS_MAX_CHANNELS || positions[header.m_iChannelOrder[c]])
            std::abort();
        positions[header.m_iChannelOrder[c]] = true;
        const uint64_t start = streamed ? MCS_HEADER_SIZE + uint64_t(c) * MCS_STREAM_CHUNK : at;
        const uint64_t end = streamed ? start + MCS_STREAM_CHUNK : start + header.m_iChannelSize[c];
        if (end > file.size())
            std::abort();
        tNTSnd_DSPADPCM dsp;
        NTSnd_ReadDSPADPCM(file.data() + start, dsp);
        at += header.m_iChannelSize[c];
    }
    return 0;
}
