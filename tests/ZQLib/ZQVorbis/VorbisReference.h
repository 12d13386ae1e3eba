// What the decoder's and the sound module's tests share: the Ogg fixtures, and libvorbis' own decoding of a whole
// file image in one go, stored with the decoder's own conversion.
#pragma once

#include "ZQVorbis/ZQVorbis.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace VorbisTest
{
// A file that can't be opened gives an empty vector rather than an error, so a caller that needs
// the data has to check for that.
inline std::vector<uint8_t> ReadFixture(const char* name)
{
    std::ifstream in(std::string(ZQ_TEST_FIXTURES) + "/ZQVorbis/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// libvorbis' decoding of the whole image in one go, interleaved.
inline std::vector<int16_t> ReferenceDecode(const std::vector<uint8_t>& file, int& channels)
{
    ogg_sync_state oy;
    ogg_stream_state os;
    ogg_page og;
    ogg_packet op;
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    ogg_sync_init(&oy);
    // The whole image goes into the sync layer's own buffer at once, so the page loop below never
    // refills it and any result but 1 ends it.
    char* buffer = ogg_sync_buffer(&oy, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&oy, static_cast<long>(file.size()));
    vorbis_info_init(&vi);
    vorbis_comment_init(&vc);
    std::vector<int16_t> out;
    bool streamReady = false;
    int headers = 0;
    bool synth = false;
    while (ogg_sync_pageout(&oy, &og) == 1)
    {
        if (!streamReady)
        {
            // The stream state needs the serial number, which is known only once the first page is
            // out.
            ogg_stream_init(&os, ogg_page_serialno(&og));
            streamReady = true;
        }
        ogg_stream_pagein(&os, &og);
        while (ogg_stream_packetout(&os, &op) == 1)
        {
            // A Vorbis stream opens with three header packets; synthesis can be set up only after
            // the third, because it needs the codebooks and modes they carry.
            if (headers < 3)
            {
                EXPECT_GE(vorbis_synthesis_headerin(&vi, &vc, &op), 0);
                if (++headers == 3)
                {
                    vorbis_synthesis_init(&vd, &vi);
                    vorbis_block_init(&vd, &vb);
                    synth = true;
                }
                continue;
            }
            if (vorbis_synthesis(&vb, &op) == 0)
                vorbis_synthesis_blockin(&vd, &vb);
            float** pcm;
            int n;
            while ((n = vorbis_synthesis_pcmout(&vd, &pcm)) > 0)
            {
                // libvorbis hands out one array per channel; walking frames outside and channels
                // inside interleaves them.
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < vi.channels; ++c)
                        out.push_back(tZQVorbis::ConvertSample(pcm[c][i]));
                // Marks the n frames as consumed; without it pcmout would return the same ones
                // again and the loop would not end.
                vorbis_synthesis_read(&vd, n);
            }
        }
    }
    channels = vi.channels;
    // Only what was set up is cleared, and the block and synthesis state go before the vorbis_info
    // they refer to.
    if (synth)
    {
        vorbis_block_clear(&vb);
        vorbis_dsp_clear(&vd);
    }
    if (streamReady)
        ogg_stream_clear(&os);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    ogg_sync_clear(&oy);
    return out;
}
} // namespace VorbisTest
