/*
 * Mixes several sinks into one stream. Each frame, Process settles on one sample count for all the
 * sinks, sums what they give into a work buffer and pushes the sum to the ring, from which the
 * notification is then run. The sampling state decides which of start, stop, pause and resume take
 * effect, and a start also arms a fade-in that Process counts down per sink visited, not per
 * frame.
 */
#include "voicekit/signal/Synchronizer.h"

#include "voicekit/foundation/MemoryManager.h"

#include <cmath>

namespace Tivrel::SignalProcessing
{

Synchronizer::Synchronizer(const TivList<BufferSink*>& sources, uint32_t blockLength, uint32_t ringLength,
                           uint16_t sampleRate, zrMicrophoneMode mode)
    : Microphone(blockLength, sampleRate, ringLength, mode), m_iMaxSamplesPerProcess(ringLength)
{
    for (auto it = sources.Begin(); !it.IsNull(); it.Next())
        m_oSources.PushBack(*it.GetElement());
    // The byte count is checked in 64 bits, because a ring length of 2^30 or more would wrap in 32
    // bits and claim far too little.
    if (uint64_t(ringLength) * sizeof(float) <= UINT32_MAX)
        m_pWorkBuffer = static_cast<float*>(
            Foundation::MemoryManager::Alloc(static_cast<uint32_t>(ringLength * sizeof(float)), 4));
    // A maximum of 0 makes Process return before it touches the null buffer.
    if (m_pWorkBuffer == nullptr)
        m_iMaxSamplesPerProcess = 0;
    m_iSamplingState = kOpened;
}

Synchronizer::~Synchronizer()
{
    if (m_pWorkBuffer != nullptr)
        Foundation::MemoryManager::Free(m_pWorkBuffer);
}

void Synchronizer::AddSource(BufferSink& sink)
{
    m_oSources.PushBack(&sink);
}

uint32_t Synchronizer::RemoveSource(BufferSink* const& sink)
{
    return m_oSources.Remove(sink) == 0 ? 0 : 34;
}

uint32_t Synchronizer::GetAvailableInputDataLength() const
{
    uint32_t available = 0;
    bool first = true;
    for (auto it = m_oSources.Begin(); !it.IsNull(); it.Next()) {
        const uint32_t length = (*it.GetElement())->GetAvailableDataLength();
        // The shortest sink sets the length, so with no minimum set a single empty sink holds up
        // the whole mix.
        if (first || length < available)
            available = length;
        first = false;
    }
    if (m_iMinInputDataLength == 0)
        return available;
    // With a minimum of 160, a shortest sink of 100 gives 100, while one of 0 or of 400 gives 160.
    if (available != 0 && available <= m_iMinInputDataLength)
        return available;
    return m_iMinInputDataLength;
}

void Synchronizer::Process()
{
    uint32_t n = GetAvailableInputDataLength();
    if (n > m_iMaxSamplesPerProcess)
        n = m_iMaxSamplesPerProcess;
    m_iTotalCapturedSamples += n;
    DropForIncoming(n);
    if (n == 0)
        return;
    for (uint32_t i = 0; i < n; ++i)
        m_pWorkBuffer[i] = 0.0f;

    for (auto it = m_oSources.Begin(); !it.IsNull(); it.Next()) {
        TivArray<float>* taken = (*it.GetElement())->GetAvailableData(n);
        // A sink that returns null adds nothing, which leaves silence in its place in the sum.
        if (taken != nullptr) {
            const float* data = taken->GetData();
            if (!m_bFadeInPending) {
                for (uint32_t i = 0; i < n; ++i)
                    m_pWorkBuffer[i] = m_pWorkBuffer[i] + data[i];
            } else if (m_iFadeCounter == 0) {
                // Both samples of pair j get the gain 2j/n, counted up in single precision a sample at a time;
                // an odd last sample gets the gain of its pair. The multiply-add is fused, as the paired
                // instruction that the mix was written for.
                const float step = static_cast<float>(1.0 / n);
                float gain = 0.0f;
                // With n = 4 the step is 0.25, so the gains are 0, 0, 0.5, 0.5.
                for (uint32_t i = 0; i < n; i += 2) {
                    m_pWorkBuffer[i] = std::fmaf(data[i], gain, m_pWorkBuffer[i]);
                    if (i + 1 < n)
                        m_pWorkBuffer[i + 1] = std::fmaf(data[i + 1], gain, m_pWorkBuffer[i + 1]);
                    gain += step;
                    gain += step;
                }
            }
            // With the counter still running, the samples taken are dropped.
        }
        // Visits count even when the sink gave nothing. With two sinks, the first two frames are
        // dropped whole; in the third, the first sink is dropped and the second faded in.
        if (m_iFadeCounter > 0)
            --m_iFadeCounter;
        else
            m_bFadeInPending = false;
    }
    m_oRing.Push(m_pWorkBuffer, n);
}

uint32_t Synchronizer::StartAutoSampling()
{
    if (m_iSamplingState == kOpened || m_iSamplingState == kStopped) {
        FlushBuffer();
        m_iBlockCounter = 0;
        m_iTotalCapturedSamples = 0;
        SetDate(TivDate::ZeroTime);
        m_iSamplingState = kSampling;
        m_bFadeInPending = true;
        m_iFadeCounter = kFadeVisits;
    }
    return 0;
}

uint32_t Synchronizer::StopAutoSampling()
{
    if (IsSampling())
        m_iSamplingState = kStopped;
    return 0;
}

uint32_t Synchronizer::PauseAutoSampling()
{
    if (IsSampling())
        m_iSamplingState = kStopped;
    return 0;
}

uint32_t Synchronizer::ResumeAutoSampling()
{
    // Unlike a start, this keeps the ring, the counters and the date and arms no fade-in; a fade
    // still pending carries on from its count.
    if (m_iSamplingState == kOpened || m_iSamplingState == kStopped)
        m_iSamplingState = kSampling;
    return 0;
}

void Synchronizer::DoOnFrame()
{
    DoProcess();
    if (m_oRing.Length() != 0)
        RunNotification();
}

} // namespace Tivrel::SignalProcessing
