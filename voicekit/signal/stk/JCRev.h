// A Schroeder-style reverberator: three all-pass stages in series, four combs in parallel and a delay line per
// output channel. Its line lengths are primes scaled from 44100 Hz to the global rate at construction.
#pragma once

#include "voicekit/signal/stk/Delay.h"
#include "voicekit/signal/stk/Effect.h"

#include <cstdint>

namespace stk
{

class JCRev : public Effect
{
  public:
    // Comb, all-pass and output line lengths at 44100 Hz.
    static constexpr uint32_t kLengths[9] = {1777, 1847, 1993, 2137, 389, 127, 43, 211, 179};

    explicit JCRev(float T60 = 1.0f);

    // The comb gains that make the tail fall by 60 dB in T60 seconds at the global rate of the moment.
    void setT60(float T60);

    float tick(float input, uint32_t channel = 0);
    float lastOut(uint32_t channel = 0) const { return lastFrame_[channel]; }
    void clear() override;

    uint32_t getAllpassLength(uint32_t i) const { return allpassDelays_[i].getDelay(); }
    uint32_t getCombLength(uint32_t i) const { return combDelays_[i].getDelay(); }
    uint32_t getOutputLength(uint32_t i) const { return i == 0 ? outLeftDelay_.getDelay() : outRightDelay_.getDelay(); }
    float getCombCoefficient(uint32_t i) const { return combCoefficient_[i]; }

  private:
    Delay allpassDelays_[3];
    Delay combDelays_[4];
    Delay outLeftDelay_;
    Delay outRightDelay_;
    float allpassCoefficient_ = 0.0f;
    float combCoefficient_[4] = {};
};

} // namespace stk
