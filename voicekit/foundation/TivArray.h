// A fixed-size numeric array of the kit, zeroed at construction, its storage claimed through the kit's hooks.
#pragma once

#include "voicekit/foundation/MemoryManager.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace Tivrel::Foundation
{

template <class T> class TivArray
{
    static_assert(std::is_trivially_copyable_v<T>, "TivArray holds plain numbers");

  public:
    explicit TivArray(uint32_t size)
    {
        if (size == 0)
            return;
        const uint64_t bytes = uint64_t(size) * sizeof(T);
        if (bytes > UINT32_MAX)
            return;
        m_pData = static_cast<T*>(MemoryManager::Alloc(static_cast<uint32_t>(bytes), KitAlignment<T>()));
        if (m_pData == nullptr)
            return;
        std::memset(static_cast<void*>(m_pData), 0, bytes);
        m_iSize = size;
    }
    TivArray(const TivArray&) = delete;
    TivArray& operator=(const TivArray&) = delete;
    virtual ~TivArray()
    {
        if (m_pData != nullptr)
            MemoryManager::Free(m_pData);
    }

    // No range test: the signal chain indexes within the sizes it made.
    T& operator[](uint32_t i) { return m_pData[i]; }
    const T& operator[](uint32_t i) const { return m_pData[i]; }
    uint32_t GetSize() const { return m_iSize; }
    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }

    // Copies as much of the source as fits from position offset on; with wrap, what did not fit goes to the
    // start of this array (never past its end).
    void CopyArray(const TivArray& source, uint32_t offset, bool wrap)
    {
        const uint32_t room = offset < m_iSize ? m_iSize - offset : 0;
        const uint32_t first = source.m_iSize < room ? source.m_iSize : room;
        Copy(source.m_pData, first, offset);
        if (wrap && first < source.m_iSize) {
            uint32_t rest = source.m_iSize - first;
            if (rest > m_iSize)
                rest = m_iSize;
            Copy(source.m_pData + first, rest, 0);
        }
    }

    // Copies source values from..to-1 to position offset, as far as both arrays reach.
    void CopyArray(const TivArray& source, uint32_t from, uint32_t to, uint32_t offset)
    {
        if (to > source.m_iSize)
            to = source.m_iSize;
        if (from >= to || offset >= m_iSize)
            return;
        uint32_t count = to - from;
        if (count > m_iSize - offset)
            count = m_iSize - offset;
        Copy(source.m_pData + from, count, offset);
    }

  private:
    void Copy(const T* from, uint32_t count, uint32_t offset)
    {
        if (count != 0)
            std::memmove(m_pData + offset, from, count * sizeof(T));
    }

    T* m_pData = nullptr;
    uint32_t m_iSize = 0;
};

} // namespace Tivrel::Foundation
