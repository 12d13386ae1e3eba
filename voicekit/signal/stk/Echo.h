// An echo: the input mixed with itself one delay later.
#pragma once

#include "voicekit/signal/stk/Delay.h"
#include "voicekit/signal/stk/Effect.h"

#include <cstdint>

namespace stk
{

class Echo : public Effect
{
  public:
    // A maximum of 0 becomes 10; the delay starts at half the maximum and the mix at 0.5.
    explicit Echo(uint32_t maximumDelay);

    void setMaximumDelay(uint32_t delay);
    uint32_t getMaximumDelay() const { return length_; }
    // Clamped to the maximum.
    void setDelay(uint32_t delay);
    uint32_t getDelay() const { return delayLine_.getDelay(); }

    float tick(float input);
    void clear() override;

  private:
    Delay delayLine_;
    uint32_t length_ = 0;
};

} // namespace stk
