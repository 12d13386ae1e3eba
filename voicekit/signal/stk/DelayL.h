// A delay line of a fractional number of samples, read by linear interpolation between two neighbours.
#pragma once

#include "voicekit/signal/stk/Filter.h"

#include <cstdint>

namespace stk
{

class DelayL : public Filter
{
  public:
    // The ring holds maxDelay + 1 samples.
    explicit DelayL(float delay = 0.0f, uint32_t maxDelay = 4095);

    // As for Delay.
    void setMaximumDelay(uint32_t n);
    // A delay beyond the ring is clamped to the ring size - 1, a negative one to 0.
    void setDelay(float delay);
    float getDelay() const { return delay_; }

    // The output the next tick will give, before its input is written.
    float nextOut();
    float tick(float input);
    StkFrames& tick(StkFrames& frames, uint32_t channel = 0) override;

  private:
    uint32_t inPoint_ = 0;
    uint32_t outPoint_ = 0;
    float delay_ = 0.0f;
    float alpha_ = 0.0f;
    float omAlpha_ = 1.0f;
    float nextOutput_ = 0.0f;
    bool doNextOut_ = true;
};

} // namespace stk
