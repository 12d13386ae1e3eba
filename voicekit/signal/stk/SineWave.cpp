/*
 * Fills a table with one sine period and steps through it by rate_ positions per sample,
 * interpolating between entries. The frequency setter and the rate-change hook only alter that
 * step, so the phase in time_ continues unbroken.
 */
#include "voicekit/signal/stk/SineWave.h"

#include <cmath>

namespace stk
{

Generator::Generator() : lastFrame_(1, 1)
{
}

SineWave::SineWave() : table_(kTableSize + 1, 1)
{
    if (table_.size() != kTableSize + 1)
        return;
    const float step = 1.0f / static_cast<float>(kTableSize);
    // The entry past the period repeats its start, so tick can read iIndex_ + 1 without wrapping.
    for (uint32_t i = 0; i <= kTableSize; ++i)
        table_[i] = std::sin(6.2831855f * (static_cast<float>(i) * step));
}

void SineWave::setFrequency(float frequency)
{
    // 440 Hz at 44100 Hz gives about 20.43 positions per sample.
    rate_ = static_cast<float>(kTableSize) * frequency / Stk::sampleRate();
}

void SineWave::sampleRateChanged(float newRate, float oldRate)
{
    if (!ignoreSampleRateChange_)
        rate_ = oldRate * rate_ / newRate;
}

float SineWave::tick()
{
    if (table_.empty())
        return 0.0f;
    const float size = static_cast<float>(kTableSize);
    while (time_ < 0.0f)
        time_ += size;
    // Runs second because a tiny negative time_ plus 2048 can round to exactly 2048, which is
    // folded to 0 here.
    while (time_ >= size)
        time_ -= size;
    iIndex_ = static_cast<uint32_t>(time_);
    alpha_ = time_ - static_cast<float>(iIndex_);
    float out = table_[iIndex_];
    out += alpha_ * (table_[iIndex_ + 1] - out);
    time_ += rate_;
    lastFrame_[0] = out;
    return out;
}

StkFrames& SineWave::tick(StkFrames& frames, uint32_t channel)
{
    const uint32_t step = frames.channels();
    if (channel >= step)
        return frames;
    for (size_t i = channel; i < frames.size(); i += step)
        frames[i] = tick();
    return frames;
}

} // namespace stk
