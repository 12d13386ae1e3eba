/*
 * Gathers pushed blocks in a ring and hands them out as floats or 16-bit samples. Process fills
 * the ring; both getters read from its oldest end and remove what they read, so each sample is
 * delivered once, in one format.
 */
#include "voicekit/signal/BufferSink.h"

#include "voicekit/foundation/KitNumbers.h"

#include <cstring>

namespace Tivrel::SignalProcessing
{

BufferSink::BufferSink(SignalBlockPusherIF& input, uint32_t capacity, const Foundation::TivString& name)
    : SignalBlockReceiverIF(input), m_iCapacity(capacity), m_oName(name), m_oRing(capacity), m_oOutput(capacity),
      m_oIntOutput(capacity)
{
}

void BufferSink::Process()
{
    const uint32_t n = m_rPusher.OutputBlockLength();
    SetDate(m_rPusher.AcqDate());
    // Room is made a whole block at a time: the oldest block's worth goes, not only the excess.
    if (n > m_oRing.FreeRoom())
        m_oRing.Pop(n);
    // For example, a ring of 1000 holding 900 pops 300 for a block of 300, leaving 600, and holds
    // 900 after the push.
    if (n == 0)
        return;
    m_oRing.Push(m_rPusher.AcqBlock());
}

TivArray<float>* BufferSink::GetAvailableData(uint32_t n)
{
    if (n == 0 || n > m_oRing.Length())
        return nullptr;
    m_oRing.GetArray(n < m_iCapacity ? n : m_iCapacity, &m_oOutput);
    m_oRing.Pop(n);
    // This is the sink's own array, so the next successful call overwrites the samples.
    return &m_oOutput;
}

int16_t* BufferSink::GetAvailableIntData(uint32_t n)
{
    if (n == 0 || n > m_oRing.Length())
        return m_oIntOutput.GetData();
    const uint32_t count = n < m_oIntOutput.GetSize() ? n : m_oIntOutput.GetSize();
    for (uint32_t i = 0; i < count; ++i) {
        // 0.5 becomes 16384; 1.0 gives 32768, one too many for 16 bits, and is held at 32767.
        const int32_t value = Foundation::TruncateToInt32(32768.0 * m_oRing.Peek(i));
        m_oIntOutput[i] = static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
    }
    m_oRing.Pop(n);
    return m_oIntOutput.GetData();
}

void BufferSink::ClearBuffer()
{
    if (m_oOutput.GetSize() != 0)
        std::memset(m_oOutput.GetData(), 0, m_oOutput.GetSize() * sizeof(float));
    if (m_oIntOutput.GetSize() != 0)
        std::memset(m_oIntOutput.GetData(), 0, m_oIntOutput.GetSize() * sizeof(int16_t));
    m_oRing.Clear();
}

} // namespace Tivrel::SignalProcessing
