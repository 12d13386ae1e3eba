/*
 * Keeps the sampling state shared by the sources and drives one frame: DoOnFrame has the block
 * filled by DoProcess before Notify passes it to the receivers.
 */
#include "voicekit/signal/SignalSource.h"

namespace Tivrel::SignalProcessing
{

SignalSource::SignalSource(uint32_t blockLength, uint32_t sampleRate) : SignalBlockPusherIF(blockLength, sampleRate)
{
}

uint32_t SignalSource::PauseAutoSampling()
{
    if (!IsSampling())
        return 1;
    m_iSamplingState = kStopped;
    return 0;
}

uint32_t SignalSource::ResumeAutoSampling()
{
    if (m_iSamplingState == kOpened || m_iSamplingState == kStopped)
        m_iSamplingState = kSampling;
    return 0;
}

uint32_t SignalSource::SetCurrentTime(const TivDate& time)
{
    // Refusing while sampling keeps the date from jumping in the middle of a running stream.
    if (m_iSamplingState != kOpened && m_iSamplingState != kStopped && m_iSamplingState != kReserved)
        return 1;
    SetDate(time);
    return 0;
}

void SignalSource::DoOnFrame()
{
    DoProcess();
    Notify();
}

} // namespace Tivrel::SignalProcessing
