// A delay line of a whole number of samples.
#pragma once

#include "voicekit/signal/stk/Filter.h"

#include <cstdint>

namespace stk
{

class Delay : public Filter
{
  public:
    // The ring holds maxDelay + 1 samples.
    explicit Delay(uint32_t delay = 0, uint32_t maxDelay = 4095);

    // Enlarges the ring to n + 1 samples; n below the ring size or below the current delay is ignored. The
    // ring's contents are not kept (the owners clear it).
    void setMaximumDelay(uint32_t n);
    // A delay beyond the ring is clamped to the ring size - 1.
    void setDelay(uint32_t delay);
    uint32_t getDelay() const { return delay_; }

    // Writes the input, then reads the delayed sample: a delay of 0 returns the input.
    float tick(float input);
    StkFrames& tick(StkFrames& frames, uint32_t channel = 0) override;

  private:
    uint32_t inPoint_ = 0;
    uint32_t outPoint_ = 0;
    uint32_t delay_ = 0;
};

} // namespace stk
