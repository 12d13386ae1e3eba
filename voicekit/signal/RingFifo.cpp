/*
 * Queues floats in a circular store: pushes advance the write index and pops the read index, both
 * wrapping at the capacity. Equal indices are ambiguous, so m_bFull tells a full ring from an
 * empty one; Length reads it first, and the room and length checks rest on Length. GetArray and
 * Peek leave the indices alone, so a reader copies first and pops afterwards.
 */
#include "voicekit/signal/RingFifo.h"

namespace Tivrel::Foundation
{

RingFifo::RingFifo(uint32_t capacity) : m_oStorage(capacity)
{
    // A failed claim leaves a ring that holds nothing rather than one that writes into nothing.
    m_iCapacity = m_oStorage.GetSize();
}

uint32_t RingFifo::Length() const
{
    if (m_bFull)
        return m_iCapacity;
    if (m_iWriteIndex >= m_iReadIndex)
        return m_iWriteIndex - m_iReadIndex;
    // The content wraps here: with capacity 8, read index 6 and write index 2, the length is 8 - 4
    // = 4.
    return m_iCapacity - (m_iReadIndex - m_iWriteIndex);
}

uint32_t RingFifo::Push(const TivArray<float>& values)
{
    const uint32_t n = values.GetSize();
    if (n > FreeRoom())
        return kOverflow;
    // Leaving here keeps a ring of capacity 0 away from the modulo below, and an empty push from
    // marking an empty ring as full.
    if (n == 0)
        return 0;
    const uint32_t first = n < m_iCapacity - m_iWriteIndex ? n : m_iCapacity - m_iWriteIndex;
    for (uint32_t i = 0; i < first; ++i)
        m_oStorage[m_iWriteIndex + i] = values[i];
    for (uint32_t i = first; i < n; ++i)
        m_oStorage[i - first] = values[i];
    m_iWriteIndex = (m_iWriteIndex + n) % m_iCapacity;
    if (m_iWriteIndex == m_iReadIndex)
        m_bFull = true;
    return 0;
}

uint32_t RingFifo::Pop(uint32_t n)
{
    if (n > Length()) {
        Clear();
        return kUnderflow;
    }
    if (n == 0)
        return 0;
    m_iReadIndex = (m_iReadIndex + n) % m_iCapacity;
    m_bFull = false;
    return 0;
}

uint32_t RingFifo::GetArray(uint32_t n, TivArray<float>* out) const
{
    if (n > Length())
        return kTooFew;
    if (n > out->GetSize())
        n = out->GetSize();
    uint32_t from = m_iReadIndex;
    for (uint32_t i = 0; i < n; ++i) {
        (*out)[i] = m_oStorage[from];
        if (++from == m_iCapacity)
            from = 0;
    }
    return 0;
}

float RingFifo::Peek(uint32_t i) const
{
    uint32_t at = m_iReadIndex + i;
    if (at >= m_iCapacity)
        at -= m_iCapacity;
    return m_oStorage[at];
}

uint32_t RingFifo::Push(const float* values, uint32_t count)
{
    if (count > FreeRoom())
        return kOverflow;
    for (uint32_t i = 0; i < count; ++i) {
        m_oStorage[m_iWriteIndex] = values[i];
        if (++m_iWriteIndex == m_iCapacity)
            m_iWriteIndex = 0;
    }
    if (count != 0 && m_iWriteIndex == m_iReadIndex)
        m_bFull = true;
    return 0;
}

void RingFifo::Clear()
{
    m_iReadIndex = 0;
    m_iWriteIndex = 0;
    m_bFull = false;
}

} // namespace Tivrel::Foundation
