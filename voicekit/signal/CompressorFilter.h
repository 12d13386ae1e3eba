// A feed-forward compressor with an instantly rising envelope, working sample by sample: it levels and boosts a
// player's microphone signal before the gain stage. Not offered by the effect factory; its one preset is
// "Compressor Test".
#pragma once

#include "voicekit/signal/Effect.h"

namespace Tivrel::SignalProcessing
{

class CompressorFilter : public Effect
{
  public:
    explicit CompressorFilter(SignalBlockPusherIF& input);
    ~CompressorFilter() override = default;

    // Level above which the gain falls.
    void SetThreshold(float threshold);
    // Above the threshold the output level grows as the input level to the power ratio.
    void SetRatio(float ratio);
    // Time constants in samples of the gain falling (attack) and rising again (release).
    void SetAttack(float attack);
    void SetRelease(float release);
    // Gain below the threshold.
    void SetOutput(float output);

    float GetThreshold() const { return m_fThreshold; }
    float GetSlope() const { return m_fSlope; }
    float GetOutput() const { return m_fOutputGain; }
    float GetGain() const { return m_fGain; }
    float GetEnvelope() const { return m_fEnvelope; }

    void Process() override;
    void FillParams();

  private:
    float m_fThreshold = 1.0f;
    float m_fAttackCoefficient = 0.0f;
    float m_fReleaseCoefficient = 0.0f;
    float m_fEnvelopeReleaseCoefficient = 0.0f;
    float m_fOutputGain = 1.0f;
    float m_fSlope = 0.0f;
    float m_fScaledOutputGain = 1.0f; // output x threshold to the power -slope
    float m_fEnvelope = 0.0f;
    float m_fGain = 1.0f; // smoothed
};

} // namespace Tivrel::SignalProcessing
