// A note's per-frame evidence: an array of plain values whose room is claimed once, when the note is made, and
// never grows. Appending beyond the room does nothing, so scoring a frame never claims memory.
#pragma once

#include "voicekit/foundation/MemoryManager.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Tivrel::VoiceMelodyScoring
{

template <class T> class FrameArray
{
    static_assert(std::is_trivially_copyable_v<T>, "a frame array holds plain values");

  public:
    FrameArray() = default;
    FrameArray(const FrameArray& other) { CopyFrom(other); }
    FrameArray& operator=(const FrameArray& other)
    {
        if (this != &other) {
            Release();
            CopyFrom(other);
        }
        return *this;
    }
    ~FrameArray() { Release(); }

    // Claims room for capacity values in place of the present room; the values are dropped. A claim that fails
    // leaves no room at all: the array then records nothing.
    void reserve(uint32_t capacity)
    {
        Release();
        if (capacity == 0 || uint64_t(capacity) * sizeof(T) > UINT32_MAX)
            return;
        m_pData = static_cast<T*>(Foundation::MemoryManager::Alloc(static_cast<uint32_t>(capacity * sizeof(T)),
                                                                   Foundation::KitAlignment<T>()));
        if (m_pData != nullptr)
            m_iCapacity = capacity;
    }

    // Appends while there is room; beyond it the value is dropped.
    void push_back(const T& value)
    {
        if (m_iSize < m_iCapacity)
            m_pData[m_iSize++] = value;
    }
    void pop_back()
    {
        if (m_iSize != 0)
            --m_iSize;
    }
    // Keeps the first count values (a larger count changes nothing).
    void truncate(uint32_t count)
    {
        if (count < m_iSize)
            m_iSize = count;
    }
    void clear() { m_iSize = 0; }

    uint32_t size() const { return m_iSize; }
    uint32_t capacity() const { return m_iCapacity; }
    bool empty() const { return m_iSize == 0; }

    // No range test: callers index below size().
    T& operator[](uint32_t i) { return m_pData[i]; }
    const T& operator[](uint32_t i) const { return m_pData[i]; }
    T& back() { return m_pData[m_iSize - 1]; }
    const T& back() const { return m_pData[m_iSize - 1]; }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_iSize; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_iSize; }

  private:
    // The copy gets the same room as the source, so it keeps the source's frame limit.
    void CopyFrom(const FrameArray& other)
    {
        reserve(other.m_iCapacity);
        if (m_iCapacity == 0)
            return;
        m_iSize = other.m_iSize;
        if (m_iSize != 0)
            std::memcpy(static_cast<void*>(m_pData), other.m_pData, m_iSize * sizeof(T));
    }
    void Release()
    {
        if (m_pData != nullptr)
            Foundation::MemoryManager::Free(m_pData);
        m_pData = nullptr;
        m_iSize = 0;
        m_iCapacity = 0;
    }

    T* m_pData = nullptr;
    uint32_t m_iSize = 0;
    uint32_t m_iCapacity = 0;
};

} // namespace Tivrel::VoiceMelodyScoring
