// The MCS0 sample file: a 128-byte little-endian header, then DSP-ADPCM channel data, each channel starting with
// its 96-byte big-endian DSP-ADPCM header. Resident and pre-cached files keep the channels one after another;
// streamed files interleave them in chunks of the refill's size.
//
// The reader trusts nothing in the header: a file whose channel count, channel order, sizes or chunk size would
// make the sample module read or write outside its blocks is refused whole, with a message naming the file.
#pragma once

#include <cstdint>

constexpr uint32_t MCS_HEADER_SIZE = 128;
constexpr uint32_t MCS_MAX_CHANNELS = 6;
// The streamed voices refill their rings and take cache packets in pieces of this size, per channel.
constexpr uint32_t MCS_STREAM_CHUNK = 16384;
constexpr uint32_t DSPADPCM_HEADER_SIZE = 96;

struct tNTSnd_MCSHeader
{
    uint32_t m_iVersion;
    uint32_t m_iFormat;
    uint32_t m_nChannels;
    uint32_t m_iLoopStart;
    uint32_t m_iLoopEnd;
    uint32_t m_iOffset;
    uint32_t m_iChannelOrder[MCS_MAX_CHANNELS];
    uint32_t m_iInterleaved;
    uint32_t m_iInterleavedChunkSize; // 0 before version 2
    uint32_t m_iChannelSize[MCS_MAX_CHANNELS];
};

// Reads and checks the header at the start of `header` (`headerBytes` available, at least MCS_HEADER_SIZE) of a
// file of `fileSize` bytes named `pName`. Reports what is wrong ("SOUND ERROR: ...") and returns false for a file
// the module cannot play in the chosen way; `out` is only complete when it returns true.
bool NTSnd_ReadMCSHeader(const void* header, long headerBytes, long fileSize, bool bStreamed, const char* pName,
                         tNTSnd_MCSHeader& out);

// The DSP-ADPCM header of one channel (big-endian on disc).
struct tNTSnd_DSPADPCM
{
    uint32_t num_samples;
    uint32_t num_adpcm_nibbles;
    uint32_t sample_rate;
    uint16_t loop_flag;
    uint16_t format;
    uint32_t sa; // loop start, nibbles
    uint32_t ea; // end, nibbles
    uint32_t ca; // current address, nibbles
    int16_t coef[16];
    uint16_t gain;
    uint16_t ps;
    int16_t yn1;
    int16_t yn2;
    uint16_t lps;
    int16_t lyn1;
    int16_t lyn2;
};

void NTSnd_ReadDSPADPCM(const void* p, tNTSnd_DSPADPCM& out);
void NTSnd_WriteDSPADPCM(const tNTSnd_DSPADPCM& in, void* p);
