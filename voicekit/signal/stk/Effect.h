// The base of the effect units: a last output frame and the share of the effect in the output.
#pragma once

#include "voicekit/signal/stk/Stk.h"

#include <cstdint>

namespace stk
{

class Effect : public Stk
{
  public:
    Effect();

    // Clamped to 0.0 .. 1.0.
    void setEffectMix(float mix);
    float getEffectMix() const { return effectMix_; }
    float lastOut(uint32_t channel = 0) const { return lastFrame_[channel]; }

    virtual void clear() = 0;

    // 2 is prime, other even numbers are not; odd numbers are tried against odd divisors up to their root.
    static bool isPrime(uint32_t number);

  protected:
    StkFrames lastFrame_;
    float effectMix_ = 0.0f;
};

} // namespace stk
