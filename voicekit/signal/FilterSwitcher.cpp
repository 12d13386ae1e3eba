/*
 * Gives an effect a slot between an input and its receivers, forwarding to the filter in the slot
 * or, without one, to the input.
 */
#include "voicekit/signal/FilterSwitcher.h"

namespace Tivrel::SignalProcessing
{

FakePusher::FakePusher(SignalBlockPusherIF& input) : SignalBlockPusherIF(0, input.SampleRate()), m_pInput(&input)
{
}

FilterSwitcher::FilterSwitcher(SignalBlockPusherIF& input) : PushFilter(input, 0), m_oFakePusher(input)
{
}

void FilterSwitcher::SetFilter(PushFilter* filter)
{
    if (m_pCurrentFilter != nullptr)
        RemoveReceiver(m_pCurrentFilter);
    if (filter != nullptr)
        AddReceiver(filter);
    m_pCurrentFilter = filter;
}

void FilterSwitcher::Process()
{
    // Must come before Notify: a filter built on the fake pusher takes its date from there, and
    // would otherwise stamp its block with the time of the input before.
    m_oFakePusher.FollowInputDate();
    SetDate(m_rPusher.AcqDate());
    Notify();
}

uint32_t FilterSwitcher::OutputBlockLength() const
{
    return m_pCurrentFilter != nullptr ? m_pCurrentFilter->OutputBlockLength() : m_rPusher.OutputBlockLength();
}

uint32_t FilterSwitcher::SampleRate() const
{
    return m_pCurrentFilter != nullptr ? m_pCurrentFilter->SampleRate() : m_rPusher.SampleRate();
}

const TivArray<float>& FilterSwitcher::AcqBlock() const
{
    return m_pCurrentFilter != nullptr ? m_pCurrentFilter->AcqBlock() : m_rPusher.AcqBlock();
}

} // namespace Tivrel::SignalProcessing
