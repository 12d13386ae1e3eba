// A first-in first-out ring of floats of fixed capacity, claimed once through the kit's hooks. The sinks and the
// window adapter of the signal graph queue their samples in it.
#pragma once

#include "voicekit/foundation/TivArray.h"

#include <cstdint>

namespace Tivrel::Foundation
{

class RingFifo
{
  public:
    static constexpr uint32_t kOverflow = 7;   // Push: the array does not fit the free room
    static constexpr uint32_t kUnderflow = 8;  // Pop: more than the ring holds (the ring is emptied)
    static constexpr uint32_t kTooFew = 34;    // GetArray: more than the ring holds

    explicit RingFifo(uint32_t capacity);
    RingFifo(const RingFifo&) = delete;
    RingFifo& operator=(const RingFifo&) = delete;
    virtual ~RingFifo() = default;

    uint32_t Length() const;
    uint32_t MaxLength() const { return m_iCapacity; }
    uint32_t FreeRoom() const { return m_iCapacity - Length(); }

    // Appends the whole array: 0, or kOverflow with nothing stored.
    uint32_t Push(const TivArray<float>& values);
    // Appends the first count values: 0, or kOverflow with nothing stored.
    uint32_t Push(const float* values, uint32_t count);
    // Drops the n oldest values: 0, or kUnderflow after emptying the ring.
    uint32_t Pop(uint32_t n);
    // Copies the n oldest values to the start of out without removing them: 0, or kTooFew. Never writes past
    // the end of out.
    uint32_t GetArray(uint32_t n, TivArray<float>* out) const;
    // The value i places after the oldest one; i must be below Length().
    float Peek(uint32_t i) const;
    void Clear();

  private:
    uint32_t m_iReadIndex = 0;
    uint32_t m_iWriteIndex = 0;
    uint32_t m_iCapacity = 0;
    TivArray<float> m_oStorage;
    bool m_bFull = false; // equal indices mean either empty or full
};

} // namespace Tivrel::Foundation
