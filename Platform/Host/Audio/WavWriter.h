// Writes a RIFF WAVE file of 16-bit PCM while it grows: the header's sizes are brought up to date after every write,
// so the file is a complete, playable WAV at any moment, also when the program ends without closing it (the
// console's ways out of the program end the process at once).
#pragma once

#include <cstdint>
#include <string>

namespace HostAudio
{

class tWavWriter
{
  public:
    tWavWriter() = default;
    ~tWavWriter();
    tWavWriter(const tWavWriter&) = delete;
    tWavWriter& operator=(const tWavWriter&) = delete;

    // Creates (or empties) the file. False, with the reason in *error, when it cannot be written.
    bool Open(const std::string& path, uint32_t rate, uint16_t channels, std::string* error);
    bool IsOpen() const { return m_Fd >= 0; }
    // Appends `frames` frames of interleaved samples. A write the disc refuses closes the file (reported once on
    // stderr); the audio written before it stays.
    void Write(const int16_t* samples, uint32_t frames);
    void Close();
    uint64_t GetFramesWritten() const { return m_Frames; }
    const std::string& GetPath() const { return m_Path; }

  private:
    bool WriteAll(const void* data, size_t bytes, uint64_t offset);
    int m_Fd = -1;
    uint16_t m_Channels = 0;
    uint64_t m_Frames = 0;
    std::string m_Path;
};

} // namespace HostAudio
