// The "PitchShift" voice effect: the voice shifted by a frequency ratio, wet only. Its first ten output blocks
// are silent while its delay lines fill.
#pragma once

#include "voicekit/signal/Effect.h"

#include <cstdint>

namespace stk
{
class PitShift;
}

namespace Tivrel::SignalProcessing
{

class PitchShiftFilter : public Effect
{
  public:
    static constexpr uint32_t kWarmUpBlocks = 10;

    explicit PitchShiftFilter(SignalBlockPusherIF& input);
    ~PitchShiftFilter() override;
    static Effect* CreateInstance(SignalBlockPusherIF& input);

    void SetShift(float shift);
    float GetShift() const { return m_fShift; }

    void Process() override;
    void FillParams();

  private:
    float m_fShift = 1.0f;
    uint32_t m_iWarmUp = kWarmUpBlocks;
    stk::PitShift* m_pPitShift = nullptr;
};

} // namespace Tivrel::SignalProcessing
