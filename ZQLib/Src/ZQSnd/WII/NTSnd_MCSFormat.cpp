/*
 * Parses and checks the header of an MCS0 file, and converts a channel's DSP-ADPCM header between
 * its stored bytes and a struct. The file header's fields are copied out first and then tested, in
 * an order where each test makes the loops and divisions after it valid. The check stops at the
 * first failure, so the output may then be partly filled. The two channel header functions check
 * nothing and rely on the caller for a large enough block.
 */
#include "NTSnd_MCSFormat.h"

#include "ZQDebug/ZQDebug.h"

#include <cstring>

namespace
{
// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters.
// The hex bytes 80 00 00 00 give 128.
uint32_t Le32(const unsigned char* p)
{
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t Be32(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

uint16_t Be16(const unsigned char* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

void PutBe32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

void PutBe16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
} // namespace

bool NTSnd_ReadMCSHeader(const void* header, long headerBytes, long fileSize, bool bStreamed, const char* pName,
                         tNTSnd_MCSHeader& out)
{
    const char* name = pName ? pName : "";
    // Fields the file does not store, such as sizes beyond its channel count, stay zero from here.
    std::memset(&out, 0, sizeof(out));
    // The lengths are compared as signed numbers, so a negative size is refused too, and the later
    // subtraction of the header size from fileSize cannot wrap.
    if (!header || headerBytes < static_cast<long>(MCS_HEADER_SIZE) || fileSize < static_cast<long>(MCS_HEADER_SIZE))
    {
        ZQASSERTF(false, ("SOUND ERROR: MCS File %s has no header information!", name));
        return false;
    }
    const unsigned char* p = static_cast<const unsigned char*>(header);
    if (std::memcmp(p, "MCS0", 4) != 0)
    {
        ZQASSERTF(false, ("SOUND ERROR: File %s is not MCS format!", name));
        return false;
    }
    out.m_iVersion = Le32(p + 4);
    out.m_iFormat = Le32(p + 8);
    out.m_nChannels = Le32(p + 12);
    out.m_iLoopStart = Le32(p + 16);
    out.m_iLoopEnd = Le32(p + 20);
    out.m_iOffset = Le32(p + 24);
    for (uint32_t i = 0; i < MCS_MAX_CHANNELS; ++i)
        out.m_iChannelOrder[i] = Le32(p + 28 + 4 * i);
    // The six channel orders end at 28 + 24 = 52, where the sizes start. From version 2 on, two
    // interleave words lie between, so the sizes start at 60 and six of them end at byte 84,
    // inside the 128 checked above.
    uint32_t sizesAt = 52;
    if (out.m_iVersion >= 2)
    {
        out.m_iInterleaved = Le32(p + 52);
        out.m_iInterleavedChunkSize = Le32(p + 56);
        sizesAt = 60;
    }
    // Must come before the loops below, which index six-entry arrays up to this count, and before
    // the division by it.
    if (out.m_nChannels < 1 || out.m_nChannels > MCS_MAX_CHANNELS)
    {
        ZQASSERTF(false, ("SOUND ERROR: Invalid Channel Count %d in file %s. Max supported by MCS implementation is "
                          "currently %d.",
                          static_cast<int>(out.m_nChannels), name, static_cast<int>(MCS_MAX_CHANNELS)));
        return false;
    }
    if (bStreamed && out.m_iVersion < 2)
    {
        ZQASSERT(false, "SOUND ERROR: We no longer allow for non-interleaved streamed audio!");
        return false;
    }
    // Only as many sizes as channels are stored; the rest of the header is padding.
    for (uint32_t i = 0; i < out.m_nChannels; ++i)
        out.m_iChannelSize[i] = Le32(p + sizesAt + 4 * i);

    // Each file channel has an output position of its own: two channels on one position would share a voice.
    bool used[MCS_MAX_CHANNELS] = {};
    for (uint32_t i = 0; i < out.m_nChannels; ++i)
    {
        const uint32_t position = out.m_iChannelOrder[i];
        // The range test comes first because position indexes used. Orders 0, 1, 1 fail at the
        // third channel; a gap such as 0, 4 is accepted.
        if (position >= MCS_MAX_CHANNELS || used[position])
        {
            ZQASSERTF(false, ("SOUND ERROR: Invalid channel order %u for channel %u in file %s!", position, i, name));
            return false;
        }
        used[position] = true;
    }

    const uint64_t dataBytes = static_cast<uint64_t>(fileSize) - MCS_HEADER_SIZE;
    // Summed in 64 bits: two sizes of 0x80000000 would add up to 0 in 32 bits and pass the
    // comparison with the data size.
    uint64_t total = 0;
    for (uint32_t i = 0; i < out.m_nChannels; ++i)
    {
        // A channel holds at least its DSP-ADPCM header and one 8-byte frame.
        if (out.m_iChannelSize[i] < DSPADPCM_HEADER_SIZE + 8)
        {
            ZQASSERTF(false,
                      ("SOUND ERROR: Channel %u of file %s is too small (%u bytes)!", i, name, out.m_iChannelSize[i]));
            return false;
        }
        total += out.m_iChannelSize[i];
    }
    if (total > dataBytes)
    {
        ZQASSERTF(false, ("SOUND ERROR: Channel sizes of file %s (%llu bytes) exceed its data (%llu bytes)!", name,
                          static_cast<unsigned long long>(total), static_cast<unsigned long long>(dataBytes)));
        return false;
    }
    if (bStreamed && out.m_iInterleavedChunkSize != MCS_STREAM_CHUNK)
    {
        ZQASSERTF(false, ("SOUND ERROR: Interleave chunk size %u of file %s is not the stream's %u!",
                          out.m_iInterleavedChunkSize, name, MCS_STREAM_CHUNK));
        return false;
    }
    if (bStreamed)
    {
        // Interleaved: whole rows of a chunk per channel, then a last row that need not be whole, which the voices
        // read as an equal share of it per channel. Each channel must fit in what the rows give it.
        const uint64_t rowBytes = uint64_t{MCS_STREAM_CHUNK} * out.m_nChannels;
        // With two channels and 80000 data bytes, two whole rows give 32768 bytes a channel and
        // the remaining 14464 bytes give 7232 more, so 40000. Sizes of 40001 and 39999 pass the
        // test of the total but fail here.
        const uint64_t perChannel = dataBytes / rowBytes * MCS_STREAM_CHUNK + dataBytes % rowBytes / out.m_nChannels;
        uint64_t longest = 0;
        for (uint32_t i = 0; i < out.m_nChannels; ++i)
            longest = out.m_iChannelSize[i] > longest ? out.m_iChannelSize[i] : longest;
        if (longest > perChannel)
        {
            ZQASSERTF(false, ("SOUND ERROR: Interleaved channels of file %s (%llu bytes each) exceed its data (%llu "
                              "bytes, %llu a channel)!",
                              name, static_cast<unsigned long long>(longest), static_cast<unsigned long long>(dataBytes),
                              static_cast<unsigned long long>(perChannel)));
            return false;
        }
    }
    return true;
}

// Reads bytes 0 to 73 of data at fixed offsets without checking that they exist; the minimum
// channel size in NTSnd_ReadMCSHeader leaves room for them.
void NTSnd_ReadDSPADPCM(const void* data, tNTSnd_DSPADPCM& out)
{
    const unsigned char* p = static_cast<const unsigned char*>(data);
    out.num_samples = Be32(p + 0);
    out.num_adpcm_nibbles = Be32(p + 4);
    out.sample_rate = Be32(p + 8);
    out.loop_flag = Be16(p + 12);
    out.format = Be16(p + 14);
    out.sa = Be32(p + 16);
    out.ea = Be32(p + 20);
    out.ca = Be32(p + 24);
    for (int i = 0; i < 16; ++i)
        out.coef[i] = static_cast<int16_t>(Be16(p + 28 + 2 * i));
    out.gain = Be16(p + 60);
    out.ps = Be16(p + 62);
    out.yn1 = static_cast<int16_t>(Be16(p + 64));
    out.yn2 = static_cast<int16_t>(Be16(p + 66));
    out.lps = Be16(p + 68);
    out.lyn1 = static_cast<int16_t>(Be16(p + 70));
    out.lyn2 = static_cast<int16_t>(Be16(p + 72));
}

// The inverse of NTSnd_ReadDSPADPCM, but data must have room for all 96 bytes: the fields end
// after byte 73 and the rest is cleared.
void NTSnd_WriteDSPADPCM(const tNTSnd_DSPADPCM& in, void* data)
{
    unsigned char* p = static_cast<unsigned char*>(data);
    std::memset(p, 0, DSPADPCM_HEADER_SIZE);
    PutBe32(p + 0, in.num_samples);
    PutBe32(p + 4, in.num_adpcm_nibbles);
    PutBe32(p + 8, in.sample_rate);
    PutBe16(p + 12, in.loop_flag);
    PutBe16(p + 14, in.format);
    PutBe32(p + 16, in.sa);
    PutBe32(p + 20, in.ea);
    PutBe32(p + 24, in.ca);
    for (int i = 0; i < 16; ++i)
        PutBe16(p + 28 + 2 * i, static_cast<uint16_t>(in.coef[i]));
    PutBe16(p + 60, in.gain);
    PutBe16(p + 62, in.ps);
    PutBe16(p + 64, static_cast<uint16_t>(in.yn1));
    PutBe16(p + 66, static_cast<uint16_t>(in.yn2));
    PutBe16(p + 68, in.lps);
    PutBe16(p + 70, static_cast<uint16_t>(in.lyn1));
    PutBe16(p + 72, static_cast<uint16_t>(in.lyn2));
}
