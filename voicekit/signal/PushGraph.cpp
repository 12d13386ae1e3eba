/*
 * Carries blocks through the graph by nested calls: Notify calls Update on each receiver, which
 * runs that node's current routine, and a filter notifies its own receivers before it returns.
 */
#include "voicekit/signal/PushGraph.h"

namespace Tivrel::SignalProcessing
{

void Processor::SetEnabled(bool enabled)
{
    // Without this return, switching off twice would save DoNothing as the routine to restore, and
    // the node could not be switched on again.
    if (enabled == m_bEnabled)
        return;
    m_bEnabled = enabled;
    if (enabled) {
        m_pCurrentRoutine = m_pSavedRoutine;
    } else {
        m_pSavedRoutine = m_pCurrentRoutine;
        m_pCurrentRoutine = &Processor::DoNothing;
    }
}

SignalBlockPusherIF::SignalBlockPusherIF(uint32_t blockLength, uint32_t sampleRate)
    : m_iSampleRate(static_cast<uint16_t>(sampleRate)), m_oOutputBlock(blockLength)
{
}

uint32_t SignalBlockPusherIF::AddReceiver(SignalBlockReceiverIF* receiver)
{
    m_oReceivers.PushBack(receiver);
    return 0;
}

uint32_t SignalBlockPusherIF::RemoveReceiver(SignalBlockReceiverIF* receiver)
{
    return m_oReceivers.Remove(receiver);
}

void SignalBlockPusherIF::Notify()
{
    for (auto it = m_oReceivers.Begin(); !it.IsNull(); it.Next())
        (*it.GetElement())->Update();
}

SignalBlockReceiverIF::SignalBlockReceiverIF(SignalBlockPusherIF& pusher) : m_rPusher(pusher)
{
    // The derived object is not yet built here, so the pusher must not notify until its
    // constructor has finished.
    m_rPusher.AddReceiver(this);
}

SignalBlockReceiverIF::~SignalBlockReceiverIF()
{
    m_rPusher.RemoveReceiver(this);
}

// The input's rate is copied once; a later change there does not reach this filter.
PushFilter::PushFilter(SignalBlockPusherIF& input, uint32_t blockLength)
    : SignalBlockReceiverIF(input), SignalBlockPusherIF(blockLength, input.SampleRate())
{
}

} // namespace Tivrel::SignalProcessing
