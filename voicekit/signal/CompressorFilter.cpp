/*
 * Follows the input's level with an envelope, derives a target gain from it and moves the applied
 * gain smoothly towards that target. Process first takes over the preset's non-zero settings, then
 * handles the block sample by sample. Envelope and gain are members, so they carry on from one
 * block to the next without a jump.
 */
#include "voicekit/signal/CompressorFilter.h"

#include <cmath>

namespace Tivrel::SignalProcessing
{

CompressorFilter::CompressorFilter(SignalBlockPusherIF& input) : Effect(input)
{
    SetName("Compressor");
    FillParams();
}

void CompressorFilter::SetThreshold(float threshold)
{
    m_fThreshold = threshold;
    // Folding threshold to the power -slope into the gain makes the two gain formulas in Process
    // meet at the threshold. It depends on threshold, slope and output, so each of their setters
    // recomputes it and they may be called in any order.
    m_fScaledOutputGain = m_fOutputGain * std::pow(m_fThreshold, -m_fSlope);
}

void CompressorFilter::SetRatio(float ratio)
{
    m_fSlope = ratio - 1.0f;
    m_fScaledOutputGain = m_fOutputGain * std::pow(m_fThreshold, -m_fSlope);
}

void CompressorFilter::SetAttack(float attack)
{
    m_fAttackCoefficient = std::exp(-1.0f / attack);
}

void CompressorFilter::SetRelease(float release)
{
    m_fReleaseCoefficient = std::exp(-1.0f / release);
    // The envelope falls four times as fast as the gain recovers: a release of 100 samples gives
    // it a time constant of 25.
    m_fEnvelopeReleaseCoefficient = std::exp(-4.0f / release);
}

void CompressorFilter::SetOutput(float output)
{
    m_fOutputGain = output;
    m_fScaledOutputGain = m_fOutputGain * std::pow(m_fThreshold, -m_fSlope);
}

void CompressorFilter::FillParams()
{
    CreatePresets(1);
    AddPreset("Compressor Test", {{"Threshold", 0.6f, -10.0f, 10.0f},
                                  {"Ratio", 0.8f, -10.0f, 10.0f},
                                  {"Attack", 0.1f, -10.0f, 10.0f},
                                  {"Release", 0.1f, -10.0f, 10.0f},
                                  {"Output", 4.0f, -10.0f, 10.0f}});
    MakeFirstPresetCurrent();
}

void CompressorFilter::Process()
{
    // A value of 0.0 in the preset leaves that setting as it was.
    const float threshold = CurrentValue(0, 0.0f);
    const float ratio = CurrentValue(1, 0.0f);
    const float attack = CurrentValue(2, 0.0f);
    const float release = CurrentValue(3, 0.0f);
    const float output = CurrentValue(4, 0.0f);
    if (threshold != 0.0f)
        SetThreshold(threshold);
    if (ratio != 0.0f)
        SetRatio(ratio);
    if (attack != 0.0f)
        SetAttack(attack);
    if (release != 0.0f)
        SetRelease(release);
    if (output != 0.0f)
        SetOutput(output);

    const TivArray<float>& in = m_rPusher.AcqBlock();
    TivArray<float>& out = OutputBlock();
    const uint32_t n = BlockSamples();
    for (uint32_t i = 0; i < n; ++i) {
        const float x = in[i];
        // The tiny offset keeps the envelope from decaying to zero or into denormal floats during
        // silence.
        const float level = std::fabs(x) + 1.0e-29f;
        if (level >= m_fEnvelope)
            m_fEnvelope = level;
        else
            m_fEnvelope = level + m_fEnvelopeReleaseCoefficient * (m_fEnvelope - level);

        // With threshold 0.6, ratio 0.8 and output 4, the slope is -0.2: an envelope of 0.6 gives
        // gain 4, and one of 1.0 gives about 3.61.
        const float target =
            m_fEnvelope > m_fThreshold ? m_fScaledOutputGain * std::pow(m_fEnvelope, m_fSlope) : m_fOutputGain;
        if (target < m_fGain)
            m_fGain = target + m_fAttackCoefficient * (m_fGain - target);
        else
            m_fGain = target + m_fReleaseCoefficient * (m_fGain - target);
        out[i] = m_fGain * x;
    }
    Finish();
}

} // namespace Tivrel::SignalProcessing
