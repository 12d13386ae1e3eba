/*
 * Blends the input with two delayed copies whose delays are moved before each sample. Both lines
 * and oscillators advance on every tick, whichever channel is asked for, so tick belongs once per
 * input sample and lastOut reads the other channel.
 */
#include "voicekit/signal/stk/Chorus.h"

namespace stk
{

Chorus::Chorus(float baseDelay)
{
    lastFrame_.resize(1, 2, 0.0f);
    for (DelayL& line : delayLine_) {
        // Leaves room for the first line at a modulation depth of 1, where it reaches 0.707 * 2 =
        // 1.414 times the base.
        line.setMaximumDelay(static_cast<uint32_t>(1.414 * baseDelay + 2));
        line.setDelay(baseDelay);
    }
    baseLength_ = baseDelay;
    mods_[0].setFrequency(0.2f);
    mods_[1].setFrequency(0.222222f);
    modDepth_ = 0.05f;
    effectMix_ = 0.5f;
    clear();
}

void Chorus::setModFrequency(float frequency)
{
    mods_[0].setFrequency(frequency);
    mods_[1].setFrequency(frequency * 1.1111f);
}

float Chorus::tick(float input, uint32_t channel)
{
    const double s0 = mods_[0].tick();
    // With the defaults this swings about 4242 samples by 5%, and the second line about 3000.
    delayLine_[0].setDelay(static_cast<float>(0.707 * baseLength_ * (1.0 + modDepth_ * s0)));
    const double s1 = mods_[1].tick();
    delayLine_[1].setDelay(static_cast<float>(0.5 * baseLength_ * (1.0 - modDepth_ * s1)));
    lastFrame_[0] = effectMix_ * (delayLine_[0].tick(input) - input) + input;
    lastFrame_[1] = effectMix_ * (delayLine_[1].tick(input) - input) + input;
    return lastFrame_[channel < 2 ? channel : 0];
}

void Chorus::clear()
{
    delayLine_[0].clear();
    delayLine_[1].clear();
    lastFrame_[0] = 0.0f;
    lastFrame_[1] = 0.0f;
}

} // namespace stk
