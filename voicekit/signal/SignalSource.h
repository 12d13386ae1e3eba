// The root of a signal graph: a pusher that makes its blocks itself (a microphone, a buffer in memory) and starts
// the chain once per frame.
#pragma once

#include "voicekit/signal/PushGraph.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

class SignalSource : public SignalBlockPusherIF
{
  public:
    // The sampling states the sources move through.
    static constexpr int32_t kNotOpened = -1;
    static constexpr int32_t kOpened = 0;
    static constexpr int32_t kStopped = 1;
    static constexpr int32_t kSampling = 2;
    static constexpr int32_t kReserved = 4; // accepted by SetCurrentTime, entered by nothing

    SignalSource(uint32_t blockLength, uint32_t sampleRate);
    ~SignalSource() override = default;

    virtual uint32_t StartAutoSampling() = 0;
    virtual uint32_t StopAutoSampling() = 0;
    // 1 when not sampling; else stopped, 0.
    virtual uint32_t PauseAutoSampling();
    // Always 0; an opened or stopped source samples again, other states stay.
    virtual uint32_t ResumeAutoSampling();
    // 1 unless opened, stopped or in the reserved state; else the date becomes the time given, 0.
    virtual uint32_t SetCurrentTime(const TivDate& time);
    // Reads new samples (Process, unless switched off) and notifies the receivers.
    virtual void DoOnFrame();
    virtual uint32_t GetTotalCapturedSamples() const { return 0; }

    bool IsSampling() const { return m_iSamplingState == kSampling; }
    int32_t GetSamplingState() const { return m_iSamplingState; }

  protected:
    int32_t m_iSamplingState = kNotOpened;
};

} // namespace Tivrel::SignalProcessing
