// The headless sinks: the mixer's output into a WAV file (--audio-out), and each Wii Remote speaker's stream,
// decoded, into a WAV file of its own (--remote-audio-out).
#pragma once

#include "Platform/AI/AIHost.h"
#include "Platform/Host/Audio/WavWriter.h"
#include "Platform/WENC/WENC.h"
#include "Platform/WPAD/WPADHost.h"

#include <string>

namespace HostAudio
{

// 16-bit stereo at the mixer's rate; paced by the host clock like the null sink, so the file holds what a listener
// would have heard, in real time.
class tWavAudioDevice : public tAIHostDevice
{
  public:
    explicit tWavAudioDevice(std::string path) : m_Path(std::move(path)) {}
    bool Open(uint32_t rate, std::string* error) override;
    void Play(const int16_t* stereo, uint32_t frames) override;
    void Close() override;
    const std::string& GetPath() const { return m_Path; }

  private:
    std::string m_Path;
    tWavWriter m_Writer;
};

// 16-bit mono at the speaker's 6000 Hz. The file is created with the first packet, so a remote that never played
// leaves none; each new stream goes on in the same file.
class tRemoteSpeakerWav : public tWPADHostSpeaker
{
  public:
    explicit tRemoteSpeakerWav(std::string path) : m_Path(std::move(path)) {}
    void Start() override;
    void Receive(const uint8_t* data, uint16_t length) override;
    const std::string& GetPath() const { return m_Path; }
    uint64_t GetSamplesWritten() const { return m_Writer.GetFramesWritten(); }

  private:
    std::string m_Path;
    tWavWriter m_Writer;
    WENCHostDecoder m_Decoder = {};
    bool m_bFailed = false;
};

constexpr uint32_t kRemoteSpeakerRate = 6000;

} // namespace HostAudio
