/*
 * Gives the effects a one-sample output frame, a bounded mix and a prime test for choosing line
 * lengths.
 */
#include "voicekit/signal/stk/Effect.h"

#include <cmath>

namespace stk
{

Effect::Effect() : lastFrame_(1, 1)
{
}

void Effect::setEffectMix(float mix)
{
    if (mix < 0.0f)
        effectMix_ = 0.0f;
    else if (mix > 1.0f)
        effectMix_ = 1.0f;
    else
        effectMix_ = mix;
}

bool Effect::isPrime(uint32_t number)
{
    if (number == 2)
        return true;
    if ((number & 1) == 0)
        return false;
    // The + 1 lets the strict < reach the root itself: for 9 the limit is 4, so 3 is tried.
    const uint32_t limit = static_cast<uint32_t>(std::sqrt(static_cast<double>(number))) + 1;
    for (uint32_t divisor = 3; divisor < limit; divisor += 2) {
        if (number % divisor == 0)
            return false;
    }
    return true;
}

} // namespace stk
