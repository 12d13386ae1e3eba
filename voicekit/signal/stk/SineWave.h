// A sine oscillator read from a table of one period with linear interpolation.
#pragma once

#include "voicekit/signal/stk/Stk.h"

#include <cstdint>

namespace stk
{

class Generator : public Stk
{
  public:
    Generator();
    float lastOut() const { return lastFrame_[0]; }
    virtual StkFrames& tick(StkFrames& frames, uint32_t channel = 0) = 0;

  protected:
    StkFrames lastFrame_;
};

class SineWave : public Generator
{
  public:
    static constexpr uint32_t kTableSize = 2048;

    SineWave();

    // Table positions per sample.
    void setRate(float rate) { rate_ = rate; }
    // Sets the rate from a frequency at the global sample rate of the moment.
    void setFrequency(float frequency);
    void sampleRateChanged(float newRate, float oldRate) override;

    float tick();
    // One output per frame into the given channel.
    StkFrames& tick(StkFrames& frames, uint32_t channel = 0) override;

  private:
    StkFrames table_;
    float time_ = 0.0f;
    float rate_ = 1.0f;
    float phaseOffset_ = 0.0f;
    uint32_t iIndex_ = 0;
    float alpha_ = 0.0f;
};

} // namespace stk
