/*
 * Starts with a one-sample output frame and unsized rings, and zeroes the buffers at whatever size
 * they have by then.
 */
#include "voicekit/signal/stk/Filter.h"

namespace stk
{

Filter::Filter() : lastFrame_(1, 1)
{
}

void Filter::clear()
{
    for (size_t i = 0; i < inputs_.size(); ++i)
        inputs_[i] = 0.0f;
    for (size_t i = 0; i < outputs_.size(); ++i)
        outputs_[i] = 0.0f;
    for (size_t i = 0; i < lastFrame_.size(); ++i)
        lastFrame_[i] = 0.0f;
}

} // namespace stk
