/*
 * Converts the owner's 16-bit samples to floats and pushes them into the inherited ring, one block
 * per Process. The sample data stays the owner's; only the conversion array belongs to the source.
 * Process does not look at the sampling state, which here decides whether a start resets the
 * source.
 */
#include "voicekit/signal/BufferSource.h"

#include "voicekit/foundation/MemoryManager.h"

namespace Tivrel::SignalProcessing
{

BufferSource::BufferSource(const int16_t* data, uint32_t count, uint32_t ringLength, uint16_t sampleRate,
                           zrMicrophoneMode mode)
    : Microphone(count, sampleRate, ringLength, mode), m_pData(data), m_iCount(count),
      m_pConversion(ZR_NEW(TivArray<float>, count))
{
    m_iSamplingState = kOpened;
}

BufferSource::~BufferSource()
{
    Foundation::ZR_DELETE(m_pConversion);
}

void BufferSource::SetSourceBuffer(uint32_t count, const int16_t* data)
{
    m_pData = data;
    m_iCount = count;
    // The old contents need no copying, because Process rewrites the array before pushing from it.
    if (m_pConversion == nullptr || count > m_pConversion->GetSize()) {
        Foundation::ZR_DELETE(m_pConversion);
        m_pConversion = ZR_NEW(TivArray<float>, count);
    }
}

uint32_t BufferSource::StartAutoSampling()
{
    // In any other state, such as already sampling, the ring, counters and date are kept and the
    // call still returns 0.
    if (m_iSamplingState == kOpened || m_iSamplingState == kStopped || m_iSamplingState == kReserved) {
        FlushBuffer();
        m_iBlockCounter = 0;
        m_iTotalCapturedSamples = 0;
        SetDate(TivDate::ZeroTime);
        m_iSamplingState = kSampling;
    }
    return 0;
}

uint32_t BufferSource::StopAutoSampling()
{
    if (IsSampling())
        m_iSamplingState = kStopped;
    return 0;
}

void BufferSource::Process()
{
    uint32_t n = m_iCount;
    m_iTotalCapturedSamples += n;
    DropForIncoming(n);
    // Never past the data or the conversion array, whatever the owner set.
    if (m_pData == nullptr || m_pConversion == nullptr)
        n = 0;
    else if (n > m_pConversion->GetSize())
        n = m_pConversion->GetSize();
    if (n == 0)
        return;
    TivArray<float>& conversion = *m_pConversion;
    // The factor is 1/32768, so -32768 becomes -1.0 and 16384 becomes 0.5.
    for (uint32_t i = 0; i < n; ++i)
        conversion[i] = static_cast<float>(m_pData[i]) * 3.0517578125e-05f;
    m_oRing.Push(conversion.GetData(), n);
}

} // namespace Tivrel::SignalProcessing
