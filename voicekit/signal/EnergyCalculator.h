// The mean power (no square root) and the peak of each block of its input.
#pragma once

#include "voicekit/signal/DescriptorCalculator.h"

#include <cstdint>

namespace Tivrel::SignalProcessing
{

class EnergyCalculator : public SignalDescriptorCalculator
{
  public:
    explicit EnergyCalculator(SignalBlockPusherIF& input);
    ~EnergyCalculator() override = default;

    void Process() override;

    float Energy() const { return m_fEnergy; }
    // The largest absolute sample and its index in the block; the first of equal peaks wins.
    float MaxValue() const { return m_fMaxValue; }
    uint32_t MaxIndex() const { return m_iMaxIndex; }

  private:
    float m_fEnergy = 0.0f;
    float m_fMaxValue = 0.0f;
    uint32_t m_iMaxIndex = 0;
};

} // namespace Tivrel::SignalProcessing
