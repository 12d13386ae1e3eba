// The monitor signal, second half: the microphone synchroniser's left and right sinks are the sources of the left
// and right channels; each channel passes through its own effect and a unity gain, is raised to the output rate
// and lands in an output sink, from which the engine builds the interleaved stereo block (TakeProcessedData).
//
//   per channel: Synchronizer (input rate) -> effect switcher -> gain 1.0 -> UpsamplerStream (output rate)
//                -> "MixerLeftChannelOutputBufferSink" / "MixerRightChannelOutputBufferSink"
#pragma once

#include "voicekit/scoring/MicSynchronizer.h"
#include "voicekit/signal/Effect.h"
#include "voicekit/signal/FilterSwitcher.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

class Mixer : public SignalProcessing::EffectHolder
{
  public:
    Mixer(MicSynchronizer* sync, uint16_t outputRate);
    ~Mixer() override;

    // Builds both channels (left first) and connects the microphone synchroniser. 0.
    uint32_t Create();
    uint32_t AddMicSynchronizer();
    void AddLeftChannelSource(BufferSink& sink);
    void AddRightChannelSource(BufferSink& sink);

    // 23 unless the engine is started.
    uint32_t FrameProcess();
    void SetMicrophoneMasterVolume(float gain);

    BufferSink* GetLeftDataBuffer() const { return m_aChannels[0].sink; }
    BufferSink* GetRightDataBuffer() const { return m_aChannels[1].sink; }

    // Left first; the right only when the left succeeded.
    uint32_t Start();
    uint32_t Stop();
    uint32_t Pause();
    uint32_t Resume();
    void ClearBuffers();
    // Jukebox and replay modes feed the mix a sample count instead of microphone data; 0 in normal mode.
    void SetMicInputDataLength(uint32_t n);

    // The same effect on both channels, each its own instance; null removes both.
    void SetEffect(const char* name) override;
    // The left channel's.
    SignalProcessing::Effect* GetEffect() override;
    void SetEffectPreset(const char* preset) override;

    SignalProcessing::Synchronizer* GetChannelSynchronizer(int channel) const { return m_aChannels[channel].synchronizer; }
    SignalProcessing::UpsamplerStream* GetChannelUpsampler(int channel) const { return m_aChannels[channel].upsampler; }
    SignalProcessing::Effect* GetChannelEffect(int channel) const { return m_aChannels[channel].effect; }

  private:
    struct Channel
    {
        SignalProcessing::TivList<BufferSink*> sources;
        SignalProcessing::Synchronizer* synchronizer = nullptr;
        SignalProcessing::Effect* effect = nullptr;
        SignalProcessing::FilterSwitcher* switcher = nullptr;
        SignalProcessing::UpsamplerStream* upsampler = nullptr;
        SignalProcessing::GainFilter* gain = nullptr;
        BufferSink* sink = nullptr;
    };

    void BuildChannel(Channel& channel, const char* sinkName);
    void DestroyChannel(Channel& channel);
    template <class Operation> uint32_t BothChannels(Operation operation);

    Channel m_aChannels[2];
    MicSynchronizer* m_pMicSynchronizer;
    uint16_t m_iOutputRate;
};

// What the engine's output functions are built on: the number of 16-bit values of the next stereo block
// (twice the samples of the left output sink)...
uint32_t GetProcessedDataLength(const Mixer& mixer);
// ...and the block itself: the left and right sinks' samples taken and interleaved into stereo (capacity values at
// most); odd positions are 0 where the right channel has no sample. Returns stereo, unchanged when nothing waits.
int16_t* TakeProcessedData(Mixer& mixer, int16_t* stereo, uint32_t capacity);

} // namespace Tivrel::VoiceMelodyScoring
