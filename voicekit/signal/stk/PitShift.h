// A pitch shifter: two interpolating delay lines half a sweep apart whose lengths walk at the shift's rate,
// cross-faded with a triangular envelope.
#pragma once

#include "voicekit/signal/stk/DelayL.h"
#include "voicekit/signal/stk/Effect.h"

#include <cstdint>

namespace stk
{

class PitShift : public Effect
{
  public:
    static constexpr uint32_t kMaxDelay = 736;
    static constexpr uint32_t kDelayLength = kMaxDelay - 24; // 712
    static constexpr uint32_t kHalfLength = kDelayLength / 2; // 356

    PitShift();

    // The frequency ratio; exactly 1.0 stops the sweep.
    void setShift(float shift);

    float tick(float input);
    void clear() override;

    float getDelay(uint32_t line) const { return delay_[line]; }

  private:
    DelayL delayLine_[2];
    float delay_[2] = {};
    float env_[2] = {};
    float rate_ = 1.0f;
    uint32_t delayLength_ = kDelayLength;
    uint32_t halfLength_ = kHalfLength;
};

} // namespace stk
