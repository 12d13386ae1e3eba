// The monitor signal, first half: adds the players' processed voices (their 16000 Hz microphone sinks) into one
// signal, raises it to the engine's input rate, applies the microphone master volume and the master effect, and
// delivers it twice, as a left and a right sink.
//
//   players' sinks -> Synchronizer -> UpsamplerStream (input rate) -> master gain -> master effect switcher
//                  -> "MicSynchronizerOutputLeftBufferSink", "MicSynchronizerOutputRightBufferSink"
#pragma once

#include "voicekit/signal/BufferSink.h"
#include "voicekit/signal/EffectHolder.h"
#include "voicekit/signal/GainFilter.h"
#include "voicekit/signal/Synchronizer.h"
#include "voicekit/signal/UpsamplerStream.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

using SignalProcessing::BufferSink;

class MicSynchronizer : public SignalProcessing::EffectHolder
{
  public:
    // Built at the engine's rates as they are now.
    MicSynchronizer();
    ~MicSynchronizer() override;

    // The synchroniser's result.
    uint32_t AddSource(BufferSink& sink);
    // 0, or 14 when the sink is not a source.
    uint32_t RemoveSource(BufferSink* const& sink);
    void SetMasterVolume(float gain);

    // 23 unless the engine is started. The mix starts only once every source holds data, from empty sinks, so
    // that the players' signals are aligned from then on.
    uint32_t FrameProcess();

    BufferSink* GetLeftDataBuffer() const { return m_pLeftSink; }
    BufferSink* GetRightDataBuffer() const { return m_pRightSink; }

    uint32_t Start();
    uint32_t Stop();
    uint32_t Pause();
    uint32_t Resume();
    void ClearBuffers();

    SignalProcessing::Synchronizer* GetSynchronizer() const { return m_pSynchronizer; }
    SignalProcessing::UpsamplerStream* GetUpsampler() const { return m_pUpsampler; }
    SignalProcessing::GainFilter* GetMasterGain() const { return m_pMasterGain; }
    bool IsFirstFrame() const { return m_bFirstFrame != 0; }

  private:
    SignalProcessing::TivList<BufferSink*> m_oSources;
    SignalProcessing::Synchronizer* m_pSynchronizer = nullptr;
    SignalProcessing::GainFilter* m_pMasterGain = nullptr;
    BufferSink* m_pLeftSink = nullptr;
    BufferSink* m_pRightSink = nullptr;
    SignalProcessing::UpsamplerStream* m_pUpsampler = nullptr;
    uint8_t m_bFirstFrame = 1;
};

} // namespace Tivrel::VoiceMelodyScoring
