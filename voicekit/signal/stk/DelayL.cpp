/*
 * Keeps recent inputs in a ring and reads them back between two neighbouring samples. setDelay
 * turns a delay into a read index and two weights, relative to the write index; tick then writes,
 * reads through nextOut and moves both indexes one step, so the distance holds until the next
 * setDelay.
 */
#include "voicekit/signal/stk/DelayL.h"

namespace stk
{

DelayL::DelayL(float delay, uint32_t maxDelay)
{
    if (static_cast<size_t>(maxDelay) + 1 > inputs_.size())
        inputs_.resize(maxDelay + 1, 1, 0.0f);
    inPoint_ = 0;
    setDelay(delay);
    doNextOut_ = true;
}

void DelayL::setMaximumDelay(uint32_t n)
{
    // Growing leaves both indexes inside the ring, but outPoint_ may have been wrapped for the old
    // size, so setDelay has to follow to restore the distance.
    if (static_cast<float>(n) < static_cast<float>(inputs_.size()) || static_cast<float>(n) < delay_)
        return;
    inputs_.resize(n + 1, 1);
}

void DelayL::setDelay(float delay)
{
    const uint32_t size = static_cast<uint32_t>(inputs_.size());
    if (size == 0)
        return;
    float outPointer;
    if (1.0f + delay > static_cast<float>(size)) {
        outPointer = static_cast<float>(inPoint_) + 1.0f;
        delay_ = static_cast<float>(size - 1);
    } else if (delay < 0.0f) {
        outPointer = static_cast<float>(inPoint_);
        delay_ = 0.0f;
    } else {
        outPointer = static_cast<float>(inPoint_) - delay;
        delay_ = delay;
    }
    // With a ring of 4096, inPoint_ 0 and a delay of 0.5, -0.5 becomes 4095.5: index 4095 and
    // alpha_ 0.5, half the previous sample and half the one about to be written.
    while (outPointer < 0.0f)
        outPointer += static_cast<float>(size);
    outPoint_ = static_cast<uint32_t>(outPointer);
    if (outPoint_ >= size) // only a read position of exactly the ring size gets here
        outPoint_ = 0;
    alpha_ = outPointer - static_cast<float>(static_cast<uint32_t>(outPointer));
    omAlpha_ = 1.0f - alpha_;
}

float DelayL::nextOut()
{
    if (doNextOut_) {
        const size_t size = inputs_.size();
        if (size == 0)
            return 0.0f;
        nextOutput_ = inputs_[outPoint_] * omAlpha_;
        nextOutput_ += inputs_[outPoint_ + 1 < size ? outPoint_ + 1 : 0] * alpha_;
        doNextOut_ = false;
    }
    return nextOutput_;
}

float DelayL::tick(float input)
{
    const size_t size = inputs_.size();
    if (size == 0)
        return 0.0f;
    // Written before the read, so a delay of 0 gives back this input times gain_.
    inputs_[inPoint_++] = input * gain_;
    if (inPoint_ == size)
        inPoint_ = 0;
    const float out = nextOut();
    doNextOut_ = true;
    if (++outPoint_ == size)
        outPoint_ = 0;
    lastFrame_[0] = out;
    return out;
}

StkFrames& DelayL::tick(StkFrames& frames, uint32_t channel)
{
    // A buffer without channels also leaves here, which keeps the loop from stepping by 0.
    const uint32_t step = frames.channels();
    if (channel >= step)
        return frames;
    for (size_t i = channel; i < frames.size(); i += step)
        frames[i] = tick(frames[i]);
    return frames;
}

} // namespace stk
