/*
 * Interpolates between neighbouring input samples on a time axis in milliseconds. Initialize
 * checks the request, sets the output rate and claims the interpolation buffer; Process then feeds
 * each input sample to Upsample, copies the result to the output block and calls Notification. The
 * previous sample and the two running counters carry the phase from one block to the next, so they
 * must change only in step with the samples consumed and produced.
 */
#include "voicekit/signal/UpsamplerStream.h"

#include "voicekit/foundation/MemoryManager.h"

#include <cmath>

namespace Tivrel::SignalProcessing
{

UpsamplerStream::UpsamplerStream(SignalBlockPusherIF& pusher, uint16_t outputRate, uint16_t outputBlockLength)
    : PushFilter(pusher, outputBlockLength),
      m_fInputSamplesPerMs(static_cast<float>(pusher.SampleRate() / 1000.0))
{
    Initialize(outputRate, outputBlockLength); // a failure leaves a pass-through
}

UpsamplerStream::~UpsamplerStream()
{
    Shutdown();
}

uint32_t UpsamplerStream::Initialize(uint16_t outputRate, uint16_t outputBlockLength)
{
    const uint32_t inputRate = m_rPusher.SampleRate();
    if (inputRate == 0)
        return 34;
    m_fRatio = static_cast<float>(outputRate) / static_cast<float>(inputRate);
    if (outputRate < inputRate)
        return 34;
    const uint32_t inputBlock = m_rPusher.OutputBlockLength();
    // From 16000 to 48000 with input blocks of 160 the ratio is 3 and the limit 482, so an output
    // block of 480 is accepted.
    if (static_cast<float>(outputBlockLength) >= m_fRatio * static_cast<float>(inputBlock) + 2.0f)
        return 34;
    // The rate changes only past both checks; Process chooses between copying and interpolating by
    // comparing it with the input rate.
    SetSampleRate(outputRate);
    m_fPrevious = 0.0f;
    m_iInputCounter = 0;
    m_iOutputCounter = 0;
    // Frees the buffer of an earlier call, which would otherwise leak when the pointer is
    // overwritten.
    Shutdown();
    // A ratio of at least 1 is less than twice its whole part, so three times the whole part
    // leaves room to spare: ratio 1.5 with blocks of 160 gives 480 places for about 240 samples.
    const uint64_t length = 3ull * static_cast<uint64_t>(std::floor(m_fRatio)) * inputBlock;
    if (length != 0 && length * sizeof(float) <= UINT32_MAX) {
        m_pBuffer = static_cast<float*>(
            Foundation::MemoryManager::Alloc(static_cast<uint32_t>(length * sizeof(float)), 4));
        if (m_pBuffer != nullptr) {
            m_iBufferLength = static_cast<uint32_t>(length);
            for (uint32_t i = 0; i < m_iBufferLength; ++i)
                m_pBuffer[i] = 0.0f;
        }
    }
    return 0;
}

void UpsamplerStream::Shutdown()
{
    if (m_pBuffer != nullptr)
        Foundation::MemoryManager::Free(m_pBuffer);
    // Clearing the pointer and length lets a later Shutdown or the destructor run without freeing
    // twice, and stops Upsample from storing.
    m_pBuffer = nullptr;
    m_iBufferLength = 0;
}

void UpsamplerStream::Upsample(float x, uint16_t inputRate, uint32_t& written, uint32_t)
{
    const double inputPeriod = 1000.0 / inputRate;
    const double outputPeriod = 1000.0 / SampleRate();
    const double previousTime = inputPeriod * (static_cast<double>(m_iInputCounter) - 1.0);
    const double currentTime = inputPeriod * static_cast<double>(m_iInputCounter);
    // From 8000 to 16000, input 0 yields one output, at time 0, and each later input yields two.
    // For input 1 the outputs fall at 0.0625 and 0.125 ms; going from 0.0 to 1.0 the slope is 8
    // per ms, which gives 0.5 and 1.0.
    for (;;) {
        const double outputTime = outputPeriod * static_cast<double>(m_iOutputCounter);
        if (outputTime > currentTime)
            break;
        const float slope = m_fInputSamplesPerMs * (x - m_fPrevious);
        const double y = static_cast<double>(m_fPrevious) + static_cast<double>(slope) * (outputTime - previousTime);
        // A longer input block than the buffer was sized for still moves the phase on; only the stores stop.
        if (written < m_iBufferLength)
            m_pBuffer[written] = static_cast<float>(y);
        ++written;
        ++m_iOutputCounter;
    }
}

void UpsamplerStream::Process()
{
    const TivArray<float>& in = m_rPusher.AcqBlock();
    uint32_t n = m_rPusher.OutputBlockLength();
    if (n > in.GetSize())
        n = in.GetSize();
    const uint32_t inputRate = m_rPusher.SampleRate();
    TivArray<float>& out = OutputBlock();
    const uint32_t L = out.GetSize();

    if (inputRate == SampleRate()) {
        const uint32_t copied = n < L ? n : L;
        for (uint32_t i = 0; i < copied; ++i)
            out[i] = in[i];
        m_iPendingOutput += n;
        m_iLastWritten = n;
    } else {
        uint32_t written = 0;
        for (uint32_t i = 0; i < n; ++i) {
            Upsample(in[i], static_cast<uint16_t>(inputRate), written, L);
            // Upsample reads both the previous sample and the input counter, so they move on only
            // after it has run.
            m_fPrevious = in[i];
            ++m_iInputCounter;
        }
        const uint32_t copied = L < m_iBufferLength ? L : m_iBufferLength;
        for (uint32_t i = 0; i < copied; ++i)
            out[i] = m_pBuffer[i];
        m_iPendingOutput += written;
        m_iLastWritten = written;
    }
    Notification();
}

// The date is worked out from the pending count, so Process has to add the block's yield before
// calling this.
void UpsamplerStream::Notification()
{
    const uint32_t L = OutputBlockLength();
    SetDate(TivDate::Frame2Date(L - m_iPendingOutput, SampleRate()));
    if (m_iPendingOutput != 0)
        m_iPendingOutput -= L;
    Notify();
}

} // namespace Tivrel::SignalProcessing
