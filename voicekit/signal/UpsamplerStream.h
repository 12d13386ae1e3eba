// Raises the sample rate of whatever its pusher gives it by linear interpolation, keeping its phase across blocks
// (its sample counters run for its whole life). Only raising is supported: asked to lower the rate, or given too
// long an output block, it stays a pass-through at the input rate.
#pragma once

#include "voicekit/signal/PushGraph.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

class UpsamplerStream : public PushFilter
{
  public:
    UpsamplerStream(SignalBlockPusherIF& pusher, uint16_t outputRate, uint16_t outputBlockLength);
    ~UpsamplerStream() override;

    // 0, or 34 for a lower output rate or an output block of at least ratio x input block + 2.
    uint32_t Initialize(uint16_t outputRate, uint16_t outputBlockLength);
    void Shutdown();
    // Interpolates the output samples that fall up to the input sample x (index k), storing them from position
    // written of the interpolation buffer on.
    void Upsample(float x, uint16_t inputRate, uint32_t& written, uint32_t outputBlockLength);

    void Process() override;
    // Dates the output block and notifies.
    void Notification();

    float GetRatio() const { return m_fRatio; }
    uint32_t GetInputCounter() const { return m_iInputCounter; }
    uint32_t GetOutputCounter() const { return m_iOutputCounter; }
    uint32_t GetPendingOutput() const { return m_iPendingOutput; }
    // Output samples the last block yielded.
    uint32_t GetLastWritten() const { return m_iLastWritten; }
    uint32_t GetInterpolationBufferLength() const { return m_iBufferLength; }

  private:
    float m_fPrevious = 0.0f;
    float m_fRatio = 1.0f;
    float m_fInputSamplesPerMs;
    uint32_t m_iInputCounter = 0;
    uint32_t m_iOutputCounter = 0;
    float* m_pBuffer = nullptr;
    uint32_t m_iBufferLength = 0;
    uint32_t m_iPendingOutput = 0;
    uint32_t m_iLastWritten = 0;
};

} // namespace Tivrel::SignalProcessing
