/*
 * Forwards start, stop, pause and resume to the owned buffer source, with a paused flag of its own
 * that lets only a pause made here be resumed.
 */
#include "voicekit/signal/AudioFile.h"

#include "voicekit/foundation/MemoryManager.h"

namespace Tivrel::VoiceMelodyScoring
{

AudioFile::AudioFile(SignalProcessing::BufferSource* source) : m_pSource(source)
{
}

AudioFile::~AudioFile()
{
    Foundation::ZR_DELETE(m_pSource);
}

uint32_t AudioFile::StartReading()
{
    // Starting or stopping also ends a pause, so Resume then returns 1 until Pause succeeds again.
    m_bPaused = false;
    return m_pSource != nullptr ? m_pSource->StartAutoSampling() : 1;
}

uint32_t AudioFile::StopReading()
{
    m_bPaused = false;
    return m_pSource != nullptr ? m_pSource->StopAutoSampling() : 1;
}

uint32_t AudioFile::Pause()
{
    if (m_pSource == nullptr || !m_pSource->IsSampling())
        return 1;
    m_bPaused = true;
    m_pSource->PauseAutoSampling();
    return 0;
}

uint32_t AudioFile::Resume(const SignalProcessing::TivDate& currentKaraokeTime)
{
    if (!m_bPaused || m_pSource == nullptr)
        return 1;
    m_bPaused = false;
    // The time is set first, so the source already stands at it when sampling goes on.
    m_pSource->SetCurrentTime(currentKaraokeTime);
    m_pSource->ResumeAutoSampling();
    return 0;
}

} // namespace Tivrel::VoiceMelodyScoring
