/*
 * Sends each input through the all-pass stages in turn, feeds the result to the four combs side by
 * side, and passes their sum through two output lines of different length to make left and right.
 * Line lengths are fixed at construction, while setT60 can change the comb gains later.
 */
#include "voicekit/signal/stk/JCRev.h"

#include <cmath>

namespace stk
{

JCRev::JCRev(float T60)
{
    // tick writes a left and a right sample, so the single-sample frame from Effect is widened
    // first.
    lastFrame_.resize(1, 2, 0.0f);

    uint32_t lengths[9];
    const double scaler = Stk::sampleRate() / 44100.0;
    for (uint32_t i = 0; i < 9; ++i) {
        lengths[i] = kLengths[i];
        if (scaler != 1.0) {
            // At 22050 Hz, 43 scales to 21.5 and floors to 21, which is odd but divisible by 3, so
            // the length becomes 23.
            uint32_t delay = static_cast<uint32_t>(std::floor(scaler * kLengths[i]));
            if ((delay & 1) == 0)
                ++delay;
            while (!isPrime(delay))
                delay += 2;
            lengths[i] = delay;
        }
    }

    for (uint32_t i = 0; i < 3; ++i) {
        allpassDelays_[i].setMaximumDelay(lengths[i + 4]);
        allpassDelays_[i].setDelay(lengths[i + 4]);
    }
    for (uint32_t i = 0; i < 4; ++i) {
        combDelays_[i].setMaximumDelay(lengths[i]);
        combDelays_[i].setDelay(lengths[i]);
    }
    // Has to come after the comb delays are set, because the gains are computed from them.
    setT60(T60);
    outLeftDelay_.setMaximumDelay(lengths[7]);
    outLeftDelay_.setDelay(lengths[7]);
    outRightDelay_.setMaximumDelay(lengths[8]);
    outRightDelay_.setDelay(lengths[8]);
    allpassCoefficient_ = 0.7f;
    effectMix_ = 0.3f;
    clear();
}

void JCRev::setT60(float T60)
{
    const float span = T60 * Stk::sampleRate();
    // Each pass through a comb must lose its share of three decades: 1777 samples at 44100 Hz and
    // a T60 of 1 give 10^-0.121, about 0.757.
    for (uint32_t i = 0; i < 4; ++i)
        combCoefficient_[i] =
            static_cast<float>(std::pow(10.0, -3.0 * combDelays_[i].getDelay() / static_cast<double>(span)));
}

float JCRev::tick(float input, uint32_t channel)
{
    float u = input;
    for (Delay& stage : allpassDelays_) {
        // Taken before the stage ticks, since the value written depends on it. On a cleared stage
        // an input of 1 gives t = 0, v = 1 and u = -0.7.
        const float t = stage.lastOut();
        const float v = allpassCoefficient_ * t + u;
        stage.tick(v);
        u = t - allpassCoefficient_ * v;
    }

    float c[4];
    for (uint32_t i = 0; i < 4; ++i)
        c[i] = u + combCoefficient_[i] * combDelays_[i].lastOut();
    for (uint32_t i = 0; i < 4; ++i)
        combDelays_[i].tick(c[i]);
    const float filtered = c[0] + c[1] + c[2] + c[3];

    const float dry = (1.0f - effectMix_) * input;
    lastFrame_[0] = effectMix_ * outLeftDelay_.tick(filtered);
    lastFrame_[1] = effectMix_ * outRightDelay_.tick(filtered);
    lastFrame_[0] += dry;
    lastFrame_[1] += dry;
    // A channel above 1 falls back to the left sample.
    return lastFrame_[channel < 2 ? channel : 0];
}

void JCRev::clear()
{
    for (Delay& line : allpassDelays_)
        line.clear();
    for (Delay& line : combDelays_)
        line.clear();
    outLeftDelay_.clear();
    outRightDelay_.clear();
    lastFrame_[0] = 0.0f;
    lastFrame_[1] = 0.0f;
}

} // namespace stk
