/*
 * Delays a signal by a whole number of samples in a circular buffer. setDelay places the read
 * index behind the write index, and tick moves both in step. Because tick writes before it reads,
 * a delay of 0 returns the current input.
 */
#include "voicekit/signal/stk/Delay.h"

namespace stk
{

Delay::Delay(uint32_t delay, uint32_t maxDelay)
{
    if (static_cast<size_t>(maxDelay) + 1 > inputs_.size())
        inputs_.resize(maxDelay + 1, 1, 0.0f);
    inPoint_ = 0;
    setDelay(delay);
}

void Delay::setMaximumDelay(uint32_t n)
{
    if (n < inputs_.size() || n < delay_)
        return;
    inputs_.resize(n + 1, 1);
}

void Delay::setDelay(uint32_t delay)
{
    const uint32_t size = static_cast<uint32_t>(inputs_.size());
    if (size == 0)
        return;
    if (delay > size - 1) {
        delay_ = size - 1;
        // The slot after the write index is the oldest one, size - 1 samples back.
        outPoint_ = inPoint_ + 1;
        if (outPoint_ == size)
            outPoint_ = 0;
    } else {
        // With 5 slots, write index 1 and delay 3, the read index is 1 + 5 - 3 = 3.
        outPoint_ = inPoint_ >= delay ? inPoint_ - delay : inPoint_ + size - delay;
        delay_ = delay;
    }
}

float Delay::tick(float input)
{
    const size_t size = inputs_.size();
    if (size == 0)
        return 0.0f;
    inputs_[inPoint_++] = input * gain_;
    if (inPoint_ == size)
        inPoint_ = 0;
    const float out = inputs_[outPoint_++];
    if (outPoint_ == size)
        outPoint_ = 0;
    lastFrame_[0] = out;
    return out;
}

StkFrames& Delay::tick(StkFrames& frames, uint32_t channel)
{
    const uint32_t step = frames.channels();
    if (channel >= step)
        return frames;
    // Frames are interleaved: channel 1 of 2 rewrites samples 1, 3, 5 and so on in place.
    for (size_t i = channel; i < frames.size(); i += step)
        frames[i] = tick(frames[i]);
    return frames;
}

} // namespace stk
