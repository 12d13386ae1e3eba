#include "voicekit/signal/PitchCalculator.h"

#include "voicekit/foundation/MemoryManager.h"

#include <cmath>

namespace Tivrel::SignalProcessing
{

namespace
{
// Lags up to the period of the lowest pitch, and two more for the minimum search's neighbours.
uint16_t AutoCorrelationSize(uint32_t sampleRate)
{
    return static_cast<uint16_t>(std::ceil(static_cast<float>(sampleRate) / PitchCalculator::kLowestPitch) + 2.0f);
}
} // namespace

PitchCalculator::PitchCalculator(SignalBlockPusherIF& input, zrPitchMode mode)
    : SignalDescriptorCalculator(input), m_iSampleRate(static_cast<uint16_t>(input.SampleRate())),
      m_iBlockLength(input.OutputBlockLength()), m_iAutoCorrelationSize(AutoCorrelationSize(input.SampleRate())),
      m_oAutoCorrelation(m_iAutoCorrelationSize), m_eMode(mode)
{
    if (mode == ZR_PITCH_MODE_TWO_LAGS)
        m_iInputSize = 2u * m_iAutoCorrelationSize;
    else if (mode == ZR_PITCH_MODE_WHOLE_BLOCK)
        m_iInputSize = m_iBlockLength;
    rta_yin_setup_new(&m_pYinSetup, kMinimaCapacity, &Foundation::MemoryManager::Alloc,
                      &Foundation::MemoryManager::Free);
}

PitchCalculator::~PitchCalculator()
{
    rta_yin_setup_delete(m_pYinSetup, &Foundation::MemoryManager::Free);
}

void PitchCalculator::Process()
{
    ProcessBlock(m_rPusher.AcqBlock());
}

void PitchCalculator::ProcessBlock(const TivArray<float>& window)
{
    const uint32_t lags = m_iAutoCorrelationSize;
    if (m_pYinSetup == nullptr || m_oAutoCorrelation.GetSize() != lags || m_iInputSize == 0 ||
        m_iInputSize > window.GetSize() || m_iBlockLength <= lags)
        return;

    const float period = rta_yin(&m_fAperiodicity, m_oAutoCorrelation.GetData(), lags, window.GetData(),
                                 m_iInputSize, m_pYinSetup, kThreshold);
    m_fQuality = 1.0f - std::sqrt(m_fAperiodicity);
    // The divisor is the whole window's YIN span even in the two-lag mode, whose sum covers fewer samples.
    m_fEnergy = std::sqrt(m_oAutoCorrelation[0] / static_cast<float>(m_iBlockLength - lags));
    m_fPitch = static_cast<float>(m_iSampleRate) / period;
}

} // namespace Tivrel::SignalProcessing
