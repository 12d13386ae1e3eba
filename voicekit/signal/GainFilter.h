// Multiplies every sample by a gain: a player's input level, the monitor's master volume.
#pragma once

#include "voicekit/signal/PushGraph.h"

namespace Tivrel::SignalProcessing
{

class GainFilter : public PushFilter
{
  public:
    GainFilter(SignalBlockPusherIF& input, float gain);
    ~GainFilter() override = default;

    void Process() override;

    void SetGain(float gain) { m_fGain = gain; }
    float GetGain() const { return m_fGain; }

  private:
    float m_fGain;
};

} // namespace Tivrel::SignalProcessing
