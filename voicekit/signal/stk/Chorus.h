// A two-voice chorus: two interpolating delay lines whose lengths swing with two slow sine oscillators, one voice
// per output channel.
#pragma once

#include "voicekit/signal/stk/DelayL.h"
#include "voicekit/signal/stk/Effect.h"
#include "voicekit/signal/stk/SineWave.h"

#include <cstdint>

namespace stk
{

class Chorus : public Effect
{
  public:
    explicit Chorus(float baseDelay = 6000.0f);

    void setModDepth(float depth) { modDepth_ = depth; }
    // The second oscillator runs 1.1111 times faster than the first.
    void setModFrequency(float frequency);

    float tick(float input, uint32_t channel = 0);
    float lastOut(uint32_t channel = 0) const { return lastFrame_[channel]; }
    void clear() override;

  private:
    DelayL delayLine_[2];
    SineWave mods_[2];
    float baseLength_ = 0.0f;
    float modDepth_ = 0.0f;
};

} // namespace stk
