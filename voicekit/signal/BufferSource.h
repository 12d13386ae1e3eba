// A source over 16-bit samples that its owner places in memory before each frame: every Process takes the same
// count of samples from the same place.
#pragma once

#include "voicekit/signal/Microphone.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

class BufferSource : public Microphone
{
  public:
    // The block length is count. Created opened.
    BufferSource(const int16_t* data, uint32_t count, uint32_t ringLength, uint16_t sampleRate, zrMicrophoneMode mode);
    ~BufferSource() override;

    // The data and count taken by each following Process; the conversion array grows to count (never shrinks).
    void SetSourceBuffer(uint32_t count, const int16_t* data);

    uint32_t StartAutoSampling() override;
    uint32_t StopAutoSampling() override;
    uint32_t SetVolume(float) override { return 0; }
    uint32_t SetMute(bool) override { return 0; }
    bool IsOpen() override { return true; }
    const TivArray<float>& SampleFirstBlock() override { return AcqBlock(); }
    void Process() override;

    uint32_t GetCount() const { return m_iCount; }

  private:
    const int16_t* m_pData;
    uint32_t m_iCount;
    TivArray<float>* m_pConversion;
};

} // namespace Tivrel::SignalProcessing
