// A source whose "device" is a list of sinks: each frame it takes the same number of samples from every sink that
// has them, adds them into one stream and pushes it on in blocks, fading the stream in after each start.
#pragma once

#include "voicekit/signal/BufferSink.h"
#include "voicekit/signal/Microphone.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

class Synchronizer : public Microphone
{
  public:
    static constexpr uint32_t kFadeVisits = 5;

    // Copies the list of sinks (not owned). Created opened.
    Synchronizer(const TivList<BufferSink*>& sources, uint32_t blockLength, uint32_t ringLength,
                 uint16_t sampleRate, zrMicrophoneMode mode);
    ~Synchronizer() override;

    void AddSource(BufferSink& sink);
    // 0, or 34 when the sink is not listed.
    uint32_t RemoveSource(BufferSink* const& sink);

    // With a minimum of M (not 0), a frame takes at most M samples, and M even when some sink is empty, so the
    // mix does not stall on a silent or unplugged microphone.
    void SetMinInputDataLength(uint32_t length) { m_iMinInputDataLength = length; }
    uint32_t GetAvailableInputDataLength() const;

    // Empties the ring and arms the fade-in: the next five sink visits are dropped, the sixth is faded in.
    uint32_t StartAutoSampling() override;
    uint32_t StopAutoSampling() override;
    uint32_t PauseAutoSampling() override;
    uint32_t ResumeAutoSampling() override;
    // Mixes, then notifies only when the ring holds something.
    void DoOnFrame() override;
    const TivArray<float>& SampleFirstBlock() override { return AcqBlock(); }
    uint32_t SetVolume(float) override { return 0; }
    uint32_t SetMute(bool) override { return 0; }
    bool IsOpen() override { return true; }
    void Process() override;

    const TivList<BufferSink*>& GetSources() const { return m_oSources; }
    bool IsFadeInPending() const { return m_bFadeInPending; }
    uint32_t GetFadeCounter() const { return m_iFadeCounter; }

  private:
    TivList<BufferSink*> m_oSources;
    float* m_pWorkBuffer = nullptr;
    uint32_t m_iMaxSamplesPerProcess;
    bool m_bFadeInPending = false;
    uint32_t m_iFadeCounter = 4;
    uint32_t m_iMinInputDataLength = 0;
};

} // namespace Tivrel::SignalProcessing
