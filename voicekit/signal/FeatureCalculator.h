// A singer's signal graph from the microphone to the values the scorers read: it builds the graph around the
// singer's source, runs it once a frame and hands on pitch, pitch energy and energy, the processed voice (for the
// monitor mix) and the raw microphone samples (for the game).
//
//   source -> adapter (560-sample windows every 512) -> pitch calculators (mode 0, mode 1)
//          -> energy calculator
//          -> compressor -> gain -> effect switcher -> "MicBufferSink" (the processed voice)
//          -> "OutputMicBufferSink" (the raw samples)
#pragma once

#include "voicekit/signal/BufferSink.h"
#include "voicekit/signal/CompressorFilter.h"
#include "voicekit/signal/EffectHolder.h"
#include "voicekit/signal/EnergyCalculator.h"
#include "voicekit/signal/GainFilter.h"
#include "voicekit/signal/Microphone.h"
#include "voicekit/signal/PitchCalculator.h"
#include "voicekit/signal/PushBufferAdapter.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

using SignalProcessing::BufferSink;
using SignalProcessing::Microphone;
using SignalProcessing::SignalSource;
using SignalProcessing::TivArray;
using SignalProcessing::TivDate;

enum zrComputeMode : int32_t
{
    ZR_COMPUTE_PITCH_MODE_0 = 0, // pitch by the first pitch calculator
    ZR_COMPUTE_PITCH_MODE_1 = 1, // pitch by the second
    ZR_COMPUTE_NO_PITCH = 2,
};

// Told once a frame while a scorer reads the features. The melody scorer is one.
class FrameUpdateListener
{
  public:
    virtual ~FrameUpdateListener() = default;
    virtual void OnFrameUpdate() = 0;
};

extern const char* const s_sCompressorPreset; // "Compressor Test"

class FeatureCalculator : public SignalProcessing::EffectHolder
{
  public:
    enum : uint32_t
    {
        kStateOpen = 1,       // the microphone input is usable
        kStateReading = 2,    // a scorer reads features
        kStateEvaluating = 4, // tested, set by nothing
    };

    FeatureCalculator() = default;
    ~FeatureCalculator() override = default;

    // Always 0: sampling starts with the next frame.
    uint32_t StartReading();
    // Stops sampling unless still evaluating; a failure keeps the reading bit and is returned.
    uint32_t StopReading();
    // While reading, tells the melody scorer (when one is set) of the frame.
    void NotifyFrameUpdate();

    uint32_t GetState() const { return m_iState; }
    virtual bool IsOpen() { return (m_iState & kStateOpen) != 0; }
    bool IsReading() const { return (m_iState & kStateReading) != 0; }
    bool IsEvaluating() const { return (m_iState & kStateEvaluating) != 0; }

    void SetComputeMode(zrComputeMode mode);
    zrComputeMode GetComputeMode() const { return m_eComputeMode; }

    virtual void SetMelodyScorer(FrameUpdateListener* scorer) { m_pMelodyScorer = scorer; }
    FrameUpdateListener* GetMelodyScorer() const { return m_pMelodyScorer; }

    virtual uint32_t FrameProcess() = 0;
    virtual uint32_t ReOpen() = 0;
    virtual uint32_t SampleRate() = 0;
    virtual uint32_t BlockLength() = 0;
    virtual const TivArray<float>& GetLastAudioBlock() = 0;
    virtual TivDate GetDate() = 0;
    virtual SignalSource* GetSignalSource() = 0;
    virtual float GetGain() = 0;
    virtual void SetGain(float gain) = 0;
    virtual uint32_t GetAvailableOutputDataLength() = 0;
    virtual int16_t* GetAvailableOutputData() = 0;
    virtual BufferSink* GetOutputBufferSink() = 0;
    virtual uint32_t GetAvailableDataLength() = 0;
    virtual TivArray<float>* GetAvailableData() = 0;
    virtual int16_t* GetAvailableIntData() = 0;
    virtual BufferSink* GetBufferSink() = 0;
    virtual void ClearAudioBuffers() = 0;
    virtual float Pitch() = 0;
    virtual float PitchQuality() = 0;
    virtual float Energy() = 0;
    virtual float PitchEnergy() = 0;
    virtual float Gain() = 0;
    virtual float MaxValue() = 0;
    virtual uint32_t MaxIndex() = 0;
    virtual uint32_t TryToChangeSamplingState(bool start) = 0;
    virtual void UpdateComputeStatus() = 0;
    virtual Microphone* CreateSource() = 0;
    virtual void BuildSplTree() = 0;
    virtual void DestroySplTree() = 0;

  protected:
    float m_fUnused = 0.0f;
    uint32_t m_iState = 0;
    zrComputeMode m_eComputeMode = ZR_COMPUTE_PITCH_MODE_0;
    FrameUpdateListener* m_pMelodyScorer = nullptr;
    uint8_t m_bStartRequest = 0;
};

class FeatureCalculatorSpl : public FeatureCalculator
{
  public:
    static constexpr uint16_t I_YIN_BLOCK_SIZE = 560;  // the pitch window
    static constexpr uint16_t I_PUSH_BUFFER_HOP = 512; // between pitch windows

    // The graph on the player's microphone: player p (microphone value p - 1) takes the p-th connected slot. The
    // source always runs at 16000 Hz; sampleRate is kept but only the buffer form uses it.
    FeatureCalculatorSpl(int8_t microphone, uint16_t sampleRate);
    ~FeatureCalculatorSpl() override;

    uint32_t FrameProcess() override;
    uint32_t ReOpen() override;
    bool IsOpen() override;
    uint32_t SampleRate() override;
    uint32_t BlockLength() override;
    const TivArray<float>& GetLastAudioBlock() override;
    TivDate GetDate() override;
    SignalSource* GetSignalSource() override { return m_pSignalSource; }
    float GetGain() override;
    void SetGain(float gain) override;
    uint32_t GetAvailableOutputDataLength() override;
    int16_t* GetAvailableOutputData() override;
    BufferSink* GetOutputBufferSink() override { return m_pOutputSink; }
    uint32_t GetAvailableDataLength() override;
    TivArray<float>* GetAvailableData() override;
    int16_t* GetAvailableIntData() override;
    BufferSink* GetBufferSink() override { return m_pVoiceSink; }
    void ClearAudioBuffers() override;
    float Pitch() override;
    // The current pitch calculator's quality, 1 - sqrt(aperiodicity), between 0 and 1 as the scorers'
    // thresholds expect.
    float PitchQuality() override;
    float Energy() override;
    float PitchEnergy() override;
    float Gain() override;
    float MaxValue() override;
    uint32_t MaxIndex() override;
    uint32_t TryToChangeSamplingState(bool start) override;
    void UpdateComputeStatus() override;
    Microphone* CreateSource() override;
    void BuildSplTree() override;
    void DestroySplTree() override;

    int8_t GetMicrophone() const { return m_iMicrophone; }
    SignalProcessing::PitchCalculator* GetPitchCalculator(int mode) const
    {
        return mode == 0 ? m_pPitchCalculator0 : m_pPitchCalculator1;
    }
    SignalProcessing::PitchCalculator* GetCurrentPitchCalculator() const { return m_pCurrentPitchCalculator; }
    SignalProcessing::EnergyCalculator* GetEnergyCalculator() const { return m_pEnergyCalculator; }
    SignalProcessing::GainFilter* GetGainFilter() const { return m_pGainFilter; }

  protected:
    // For the buffer form: stores the values and builds nothing; the deriving class builds the graph.
    FeatureCalculatorSpl(int8_t microphone, uint16_t sampleRate, bool build);
    void NameHolder(int32_t number);

    SignalProcessing::PushBufferAdapter* m_pAdapter = nullptr;
    SignalProcessing::PitchCalculator* m_pCurrentPitchCalculator = nullptr;
    SignalProcessing::PitchCalculator* m_pPitchCalculator0 = nullptr;
    SignalProcessing::PitchCalculator* m_pPitchCalculator1 = nullptr;
    SignalProcessing::EnergyCalculator* m_pEnergyCalculator = nullptr;
    Microphone* m_pSignalSource = nullptr;
    SignalProcessing::CompressorFilter* m_pCompressor = nullptr;
    SignalProcessing::GainFilter* m_pGainFilter = nullptr;
    BufferSink* m_pVoiceSink = nullptr;
    BufferSink* m_pOutputSink = nullptr;
    TivDate m_oUnusedDate;
    int8_t m_iMicrophone;
    uint16_t m_iSampleRate;
};

// The same graph over 16-bit samples in memory (only the first buffer is used); its owner refills the buffer
// before each frame.
class FeatureCalculatorBufferSource : public FeatureCalculatorSpl
{
  public:
    FeatureCalculatorBufferSource(uint8_t player, const int16_t** buffers, uint32_t length, uint16_t sampleRate);
    ~FeatureCalculatorBufferSource() override = default;

    uint32_t FrameProcess() override;
    uint32_t ReOpen() override { return 0; }
    bool IsOpen() override { return true; }
    Microphone* CreateSource() override;

  private:
    const int16_t** m_ppBuffers;
    uint32_t m_iLength;
};

} // namespace Tivrel::VoiceMelodyScoring
