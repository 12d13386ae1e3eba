/*
 * Writes the input to two delay lines and moves their delays a little on each tick, which
 * resamples the sound. The delays sweep between 12 and 724 samples, half a sweep apart, and the
 * envelope favours one line while the other jumps from end to end.
 */
#include "voicekit/signal/stk/PitShift.h"

#include <cmath>

namespace stk
{

PitShift::PitShift()
{
    delay_[0] = 12.0f;
    delay_[1] = static_cast<float>(kMaxDelay / 2);
    delayLine_[0].setMaximumDelay(kMaxDelay);
    delayLine_[0].setDelay(delay_[0]);
    delayLine_[1].setMaximumDelay(kMaxDelay);
    delayLine_[1].setDelay(delay_[1]);
    effectMix_ = 0.5f;
    rate_ = 1.0f;
}

void PitShift::setShift(float shift)
{
    if (shift == 1.0f) {
        rate_ = 0.0f;
        delay_[0] = static_cast<float>(halfLength_ + 12);
    } else {
        // A shift of 2 gives -1: the delay shrinks by one sample per tick, so reading advances
        // two.
        rate_ = 1.0f - shift;
    }
}

float PitShift::tick(float input)
{
    const float top = static_cast<float>(kMaxDelay - 12);
    const float length = static_cast<float>(delayLength_);

    delay_[0] += rate_;
    while (delay_[0] > top)
        delay_[0] -= length;
    while (delay_[0] < 12.0f)
        delay_[0] += length;

    delay_[1] = delay_[0] + static_cast<float>(halfLength_);
    while (delay_[1] > top)
        delay_[1] -= length;
    while (delay_[1] < 12.0f)
        delay_[1] += length;

    delayLine_[0].setDelay(delay_[0]);
    delayLine_[1].setDelay(delay_[1]);

    env_[1] = static_cast<float>(
        std::fabs((delay_[0] - static_cast<float>(halfLength_) + 12.0f) * (1.0 / (halfLength_ + 12))));
    env_[0] = 1.0f - env_[1];

    float out = env_[0] * delayLine_[0].tick(input);
    out += env_[1] * delayLine_[1].tick(input);
    out = out * effectMix_ + (1.0f - effectMix_) * input;
    lastFrame_[0] = out;
    return out;
}

void PitShift::clear()
{
    delayLine_[0].clear();
    delayLine_[1].clear();
    lastFrame_[0] = 0.0f;
}

} // namespace stk
