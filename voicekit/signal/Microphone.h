// What every microphone source shares: a ring of float samples and the rule by which blocks are cut from it and
// pushed on, each dated at the time just after its last sample. DrvMicrophone (a USB microphone slot), BufferSource
// (samples in memory) and Synchronizer (a mix of sinks) fill the ring.
#pragma once

#include "voicekit/signal/RingFifo.h"
#include "voicekit/signal/SignalSource.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

enum zrMicrophoneMode : int32_t
{
    E_FRAME_SYNC_MODE = 0,  // at most one block per frame
    E_SAMPLE_SYNC_MODE = 1, // every sample once, as many blocks as the ring holds (any value but 0)
};

class Microphone : public SignalSource
{
  public:
    Microphone(uint32_t blockLength, uint16_t sampleRate, uint32_t ringLength, zrMicrophoneMode mode);
    ~Microphone() override = default;

    // Reads new samples into the ring (unless switched off), then cuts and notifies blocks by the mode.
    void DoOnFrame() override;
    uint32_t GetTotalCapturedSamples() const override { return m_iTotalCapturedSamples; }

    virtual const TivArray<float>& SampleFirstBlock() = 0;
    // Empties the ring; the result of whatever else a source empties with it.
    virtual uint32_t FlushBuffer();
    virtual uint32_t SetVolume(float volume) = 0;
    virtual uint32_t SetMute(bool mute) = 0;
    virtual bool IsOpen() = 0;

    // Every sample of the ring once, in whole blocks; what does not fill a block waits.
    void SamplesyncNotification();
    // One block a frame, the oldest of the ring, once more than a block was captured; the ring keeps the newest
    // block for the next frame.
    void FramesyncNotification();

    zrMicrophoneMode GetMode() const { return m_eMode; }
    uint32_t GetBlockCounter() const { return m_iBlockCounter; }
    const Foundation::RingFifo& GetRing() const { return m_oRing; }

  protected:
    // Cuts and notifies blocks by the mode.
    void RunNotification();
    // Makes room for n new samples the way the buffer sources do: when n does not fit, the oldest n go (all of
    // them when the ring holds fewer).
    void DropForIncoming(uint32_t n);

    zrMicrophoneMode m_eMode;
    void (Microphone::*m_pNotification)();
    Foundation::RingFifo m_oRing;
    uint32_t m_iTotalCapturedSamples = 0;
    uint32_t m_iBlockCounter = 0;
};

} // namespace Tivrel::SignalProcessing
