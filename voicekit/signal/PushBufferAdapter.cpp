/*
 * Collects input blocks in a ring and pushes out each full window it finds there, so one input
 * block can yield no window, one or several. Samples beyond the hop stay in the ring for the next
 * window.
 */
#include "voicekit/signal/PushBufferAdapter.h"

namespace Tivrel::SignalProcessing
{

namespace
{
uint32_t RingCapacity(uint32_t inputBlock, uint32_t window)
{
    // Less than one window is left over between calls, so the next block fits: with blocks of 256
    // and windows of 560, at most 559 + 256 = 815 of 1120.
    return 2 * (inputBlock > window ? inputBlock : window);
}
} // namespace

PushBufferAdapter::PushBufferAdapter(SignalBlockPusherIF& input, uint32_t window, uint32_t hop)
    : PushFilter(input, window), m_iHop(static_cast<uint16_t>(hop == 0 ? window : hop)),
      m_oRing(RingCapacity(input.OutputBlockLength(), window))
{
}

void PushBufferAdapter::Process()
{
    const uint32_t rate = SampleRate();
    m_oRing.Push(m_rPusher.AcqBlock());

    // The input has only just started: count windows from its start again.
    if (m_rPusher.AcqDate() <= TivDate::Frame2Date(m_rPusher.OutputBlockLength(), rate))
        SetDate(TivDate::ZeroTime);

    const uint32_t window = OutputBlockLength();
    const TivDate windowDuration = TivDate::Frame2Date(window, rate);
    while (window != 0 && m_oRing.Length() >= window) {
        m_oRing.GetArray(window, &OutputBlock());
        // With a window of 560 and a hop of 160 at 16000 Hz, the dates run 35 ms, 45 ms, 55 ms.
        if (AcqDate() < windowDuration)
            SetDate(windowDuration);
        else
            SetDate(AcqDate() + TivDate::Frame2Date(m_iHop, rate));
        Notify();
        m_oRing.Pop(m_iHop);
    }
}

} // namespace Tivrel::SignalProcessing
