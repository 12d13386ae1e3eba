// The window mode's sound: the mixer's output played on the default SDL2 audio device, converted to the device's
// own rate. The device sets the mixer's pace: Play waits while more than about 40 ms are queued.
#pragma once

#include "Platform/AI/AIHost.h"

#include <cstdint>
#include <string>

struct _SDL_AudioStream;

namespace HostAudio
{

class tSDLAudioDevice : public tAIHostDevice
{
  public:
    tSDLAudioDevice() = default;
    ~tSDLAudioDevice() override;
    bool Open(uint32_t rate, std::string* error) override;
    void Play(const int16_t* stereo, uint32_t frames) override;
    bool PacesItself() const override { return true; }
    void Close() override;
    // The device's rate, once open.
    uint32_t GetDeviceRate() const { return m_DeviceRate; }

  private:
    uint32_t m_Device = 0;
    _SDL_AudioStream* m_pStream = nullptr;
    uint32_t m_DeviceRate = 0;
    uint32_t m_MaxQueuedBytes = 0;
    bool m_bSubsystem = false;
    uint8_t m_Converted[4096];
};

} // namespace HostAudio
