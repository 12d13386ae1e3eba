/*
 * Passes sound on to a WAV writer: the mixer's blocks as they are, a remote speaker's packets
 * after decoding.
 */
#include "Platform/Host/Audio/WavAudioDevice.h"

#include <cstdio>

namespace HostAudio
{

bool tWavAudioDevice::Open(uint32_t rate, std::string* error)
{
    return m_Writer.Open(m_Path, rate, 2, error);
}

void tWavAudioDevice::Play(const int16_t* stereo, uint32_t frames)
{
    m_Writer.Write(stereo, frames);
}

void tWavAudioDevice::Close()
{
    m_Writer.Close();
}

void tRemoteSpeakerWav::Start()
{
    // Resets the decoder's state but leaves the writer open, so the new stream follows the last in
    // the file.
    m_Decoder = WENCHostDecoder{};
}

void tRemoteSpeakerWav::Receive(const uint8_t* data, uint16_t length)
{
    if (m_bFailed)
        return;
    if (!m_Writer.IsOpen())
    {
        std::string error;
        if (!m_Writer.Open(m_Path, kRemoteSpeakerRate, 1, &error))
        {
            std::fprintf(stderr, "remote speaker audio not written: %s\n", error.c_str());
            // Later packets then return at once, without another try or message.
            m_bFailed = true;
            return;
        }
    }
    int16_t samples[2 * 256];
    while (length > 0)
    {
        // Each byte decodes to two samples, so 256 bytes fill the buffer; a 600-byte packet goes
        // through as 256, 256 and 88.
        const uint16_t chunk = length < 256 ? length : 256;
        WENCHost_Decode(&m_Decoder, data, chunk, samples);
        m_Writer.Write(samples, 2u * chunk);
        data += chunk;
        length = static_cast<uint16_t>(length - chunk);
    }
}

} // namespace HostAudio
