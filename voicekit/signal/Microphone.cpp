/*
 * Cuts the samples held in a ring into dated blocks. DoOnFrame first runs DoProcess, then the
 * cutter that the constructor picked from the mode.
 */
#include "voicekit/signal/Microphone.h"

namespace Tivrel::SignalProcessing
{

Microphone::Microphone(uint32_t blockLength, uint16_t sampleRate, uint32_t ringLength, zrMicrophoneMode mode)
    : SignalSource(blockLength, sampleRate), m_eMode(mode),
      m_pNotification(mode == E_FRAME_SYNC_MODE ? &Microphone::FramesyncNotification
                                                 : &Microphone::SamplesyncNotification),
      m_oRing(ringLength)
{
}

void Microphone::DoOnFrame()
{
    DoProcess();
    RunNotification();
}

void Microphone::RunNotification()
{
    (this->*m_pNotification)();
}

uint32_t Microphone::FlushBuffer()
{
    m_oRing.Clear();
    return 0;
}

void Microphone::DropForIncoming(uint32_t n)
{
    if (n > m_oRing.FreeRoom())
        m_oRing.Pop(n); // fewer held than n: the ring is emptied
}

void Microphone::SamplesyncNotification()
{
    const uint32_t L = OutputBlockLength();
    if (L == 0)
        return;
    while (m_oRing.Length() >= L) {
        // The stream position of the oldest sample held. With 1000 captured, 400 held and blocks
        // of 160, two blocks go out, dated at samples 760 and 920, and 80 samples wait.
        const uint32_t before = m_iTotalCapturedSamples - m_oRing.Length();
        m_oRing.GetArray(L, &OutputBlock());
        SetDate(TivDate::Frame2Date(before + L, SampleRate()));
        m_oRing.Pop(L);
        ++m_iBlockCounter;
        Notify();
    }
}

void Microphone::FramesyncNotification()
{
    const uint32_t L = OutputBlockLength();
    if (m_iTotalCapturedSamples <= L)
        return;
    // Copied before the pop below, which discards from the old end. With 400 held and blocks of
    // 160, the oldest 160 go out and the newest 160 stay.
    if (m_oRing.Length() >= L)
        m_oRing.GetArray(L, &OutputBlock());
    if (m_oRing.Length() > L)
        m_oRing.Pop(m_oRing.Length() - L);
    SetDate(TivDate::Frame2Date(m_iTotalCapturedSamples, SampleRate()));
    ++m_iBlockCounter;
    Notify();
}

} // namespace Tivrel::SignalProcessing
