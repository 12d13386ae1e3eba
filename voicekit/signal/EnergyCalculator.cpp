/*
 * Measures the power and the peak of the input's current block, starting from zero each time so
 * that an empty block leaves no old values.
 */
#include "voicekit/signal/EnergyCalculator.h"

#include "voicekit/signal/rta_correlation.h"

#include <cmath>

namespace Tivrel::SignalProcessing
{

EnergyCalculator::EnergyCalculator(SignalBlockPusherIF& input) : SignalDescriptorCalculator(input)
{
}

void EnergyCalculator::Process()
{
    const TivArray<float>& block = m_rPusher.AcqBlock();
    uint32_t n = m_rPusher.OutputBlockLength();
    if (n > block.GetSize())
        n = block.GetSize();

    m_fEnergy = 0.0f;
    // Correlating the block with itself at a single lag, lag 0, averages the squared samples.
    if (n != 0)
        rta_correlation_unbiased(&m_fEnergy, 1, block.GetData(), block.GetData(), n);

    m_fMaxValue = 0.0f;
    m_iMaxIndex = 0;
    // For 1, -3, 3 the peak is 3 at index 1.
    for (uint32_t i = 0; i < n; ++i) {
        const float magnitude = std::fabs(block[i]);
        if (magnitude > m_fMaxValue) {
            m_fMaxValue = magnitude;
            m_iMaxIndex = i;
        }
    }
}

} // namespace Tivrel::SignalProcessing
