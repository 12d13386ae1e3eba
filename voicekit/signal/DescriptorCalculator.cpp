/*
 * Runs each descriptor update in a fixed order: compute, date, then notify, so that observers are
 * called with a result that is complete and dated.
 */
#include "voicekit/signal/DescriptorCalculator.h"

namespace Tivrel::SignalProcessing
{

void DescriptorCalculator::UpdateRoutine()
{
    DoProcess();
    UpdateDate();
    Notify();
}

uint32_t DescriptorCalculator::AddObserver(DescriptorObserverIF* observer)
{
    m_oObservers.PushBack(observer);
    return 0;
}

uint32_t DescriptorCalculator::RemoveObserver(DescriptorObserverIF* observer)
{
    return m_oObservers.Remove(observer);
}

void DescriptorCalculator::Notify()
{
    for (auto it = m_oObservers.Begin(); !it.IsNull(); it.Next())
        (*it.GetElement())->Update(*this);
}

SignalDescriptorCalculator::SignalDescriptorCalculator(SignalBlockPusherIF& input) : SignalBlockReceiverIF(input)
{
}

// The result takes the date of the input block, not the time at which it was computed.
void SignalDescriptorCalculator::UpdateDate()
{
    SetDate(m_rPusher.AcqDate());
}

} // namespace Tivrel::SignalProcessing
