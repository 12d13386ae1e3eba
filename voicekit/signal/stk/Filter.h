// The base of the delay lines: a gain on the input, the ring of inputs and the last output.
#pragma once

#include "voicekit/signal/stk/Stk.h"

#include <cstdint>

namespace stk
{

class Filter : public Stk
{
  public:
    Filter();

    void setGain(float gain) { gain_ = gain; }
    float getGain() const { return gain_; }
    float lastOut() const { return lastFrame_[0]; }

    // Inputs, outputs and last output all 0.0.
    virtual void clear();
    // Runs the unit over the given channel of every frame in place.
    virtual StkFrames& tick(StkFrames& frames, uint32_t channel = 0) = 0;

  protected:
    uint32_t channelsIn_ = 1;
    StkFrames lastFrame_;
    float gain_ = 1.0f;
    StkFrames outputs_;
    StkFrames inputs_;
};

} // namespace stk
