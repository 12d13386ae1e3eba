// Estimates the sung fundamental frequency of each window of its input with YIN, with the window's energy and a
// pitch quality (1 - sqrt of YIN's aperiodicity). The lowest pitch looked for is 80 Hz.
#pragma once

#include "voicekit/signal/DescriptorCalculator.h"
#include "voicekit/signal/rta_yin.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

// How much of each window YIN reads.
enum zrPitchMode : int32_t
{
    ZR_PITCH_MODE_TWO_LAGS = 0,    // twice the searched lag range (404 samples at 16000 Hz)
    ZR_PITCH_MODE_WHOLE_BLOCK = 1, // the whole window (560 samples in the players' graphs)
};

class PitchCalculator : public SignalDescriptorCalculator
{
  public:
    static constexpr float kLowestPitch = 80.0f;
    static constexpr uint32_t kMinimaCapacity = 128;
    static constexpr float kThreshold = 0.1f;

    PitchCalculator(SignalBlockPusherIF& input, zrPitchMode mode);
    ~PitchCalculator() override;

    void Process() override;
    // Runs YIN on one window. A window shorter than the samples the mode reads (or a mode that reads none)
    // leaves every value as it was.
    void ProcessBlock(const TivArray<float>& window);

    float Pitch() const { return m_fPitch; }
    float Energy() const { return m_fEnergy; }
    float Quality() const { return m_fQuality; }
    float Aperiodicity() const { return m_fAperiodicity; }

    zrPitchMode GetPitchMode() const { return m_eMode; }
    uint32_t GetInputSize() const { return m_iInputSize; }
    uint16_t GetAutoCorrelationSize() const { return m_iAutoCorrelationSize; }

  private:
    float m_fPitch = 0.0f;
    float m_fEnergy = 0.0f;
    float m_fQuality = 0.0f;
    rta_yin_setup* m_pYinSetup = nullptr;
    uint16_t m_iSampleRate;
    uint32_t m_iBlockLength;
    uint32_t m_iInputSize = 0;
    uint16_t m_iAutoCorrelationSize;
    float m_fAperiodicity = 1.0f;
    TivArray<float> m_oAutoCorrelation;
    zrPitchMode m_eMode;
};

} // namespace Tivrel::SignalProcessing
