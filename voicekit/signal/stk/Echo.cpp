/*
 * Cross-fades the input with its delayed copy, with length_ as the upper limit for later delay
 * settings.
 */
#include "voicekit/signal/stk/Echo.h"

namespace stk
{

Echo::Echo(uint32_t maximumDelay)
{
    setMaximumDelay(maximumDelay);
    delayLine_.setDelay(length_ / 2);
    effectMix_ = 0.5f;
    clear();
}

void Echo::setMaximumDelay(uint32_t delay)
{
    length_ = delay == 0 ? 10 : delay;
    delayLine_.setMaximumDelay(length_);
}

void Echo::setDelay(uint32_t delay)
{
    delayLine_.setDelay(delay < length_ ? delay : length_);
}

float Echo::tick(float input)
{
    // Equals mix * delayed + (1 - mix) * input: a mix of 0.5, delayed 0.6 and input 0.2 give 0.4.
    const float out = effectMix_ * (delayLine_.tick(input) - input) + input;
    lastFrame_[0] = out;
    return out;
}

void Echo::clear()
{
    delayLine_.clear();
    lastFrame_[0] = 0.0f;
}

} // namespace stk
