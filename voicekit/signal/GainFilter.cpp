/*
 * Scales each input block into a block of its own and passes it on under the input's date.
 */
#include "voicekit/signal/GainFilter.h"

namespace Tivrel::SignalProcessing
{

GainFilter::GainFilter(SignalBlockPusherIF& input, float gain)
    : PushFilter(input, input.OutputBlockLength()), m_fGain(gain)
{
}

void GainFilter::Process()
{
    const TivArray<float>& in = m_rPusher.AcqBlock();
    TivArray<float>& out = OutputBlock();
    // Bounded by both arrays, so a length that outgrows either is cut.
    uint32_t n = m_rPusher.OutputBlockLength();
    if (n > in.GetSize())
        n = in.GetSize();
    if (n > out.GetSize())
        n = out.GetSize();
    for (uint32_t i = 0; i < n; ++i)
        out[i] = m_fGain * in[i];
    SetDate(m_rPusher.AcqDate());
    Notify();
}

} // namespace Tivrel::SignalProcessing
