// A movie kit's surroundings in memory, for the fuzz target and the benchmarks: a heap over the host allocator, a
// reader over bytes in memory whose operations complete at once, and a timer the caller moves on.
#pragma once

#include "Platform/Movie/CriMv.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace MovieMemoryIO
{
// Gives a movie player heap, input and clock without disk or real time. The heap is a table of
// plain functions over the C allocator. The reader finishes each operation inside the call that
// starts it, so the status getters give the outcome at once, and the timer stands still until its
// count is changed from outside.
inline void* Alloc(CriHeap, long size, const char*, long align)
{
    const long a = align < 16 ? 16 : align;
    // aligned_alloc wants a multiple of the alignment, so 100 bytes at 32 become 128.
    return std::aligned_alloc(static_cast<size_t>(a), static_cast<size_t>((size + a - 1) / a * a));
}

inline long Free(CriHeap, void* p)
{
    std::free(p);
    return 0;
}

inline const CriHeapFunctions s_Functions = {Alloc, Alloc, Alloc, Free};
inline _criheap_struct s_Heap = {&s_Functions};

// Every operation completes at once.
class tMemoryReader : public CriMvFileReaderInterface
{
  public:
    // The bytes are not copied and must outlive the reader.
    tMemoryReader(const uint8_t* data, size_t size) : m_pData(data), m_Size(static_cast<long long>(size)) {}
    void Open(char*) override { m_Open = ASYNC_STATUS_COMPLETE; }
    void Close() override { m_Close = ASYNC_STATUS_COMPLETE; }
    void Read(unsigned char* buffer, long long size) override
    {
        // Seek accepts any target, so the position is checked here; standing exactly at the end is
        // allowed.
        if (m_Next < 0 || m_Next > m_Size || size < 0)
        {
            m_Read = ASYNC_STATUS_ERROR;
            return;
        }
        // Shortened at the end: 100 bytes asked at 950 of 1000 give 50, the next read 0, both
        // complete.
        m_Got = std::min(size, m_Size - m_Next);
        if (m_Got > 0)
            std::memcpy(buffer, m_pData + m_Next, static_cast<size_t>(m_Got));
        m_Next += m_Got;
        m_Read = ASYNC_STATUS_COMPLETE;
    }
    AsyncStatus GetOpenStatus() override { return m_Open; }
    AsyncStatus GetCloseStatus() override { return m_Close; }
    AsyncStatus GetReadStatus() override { return m_Read; }
    long long GetReadSize() override { return m_Got; }
    long long Seek(long long offset, SeekOrigin origin) override
    {
        m_Next = offset + (origin == SEEK_FROM_CURRENT ? m_Next : origin == SEEK_FROM_END ? m_Size : 0);
        return m_Next;
    }
    // The size is -1 until Open; Close leaves it known.
    long long GetFileSize() override { return m_Open == ASYNC_STATUS_COMPLETE ? m_Size : -1; }

  private:
    const uint8_t* m_pData;
    long long m_Size;
    long long m_Next = 0, m_Got = 0;
    AsyncStatus m_Open = ASYNC_STATUS_STOP, m_Close = ASYNC_STATUS_STOP, m_Read = ASYNC_STATUS_STOP;
};

class tManualTimer : public CriMvSystemTimerInterface
{
  public:
    void Start() override { m_Count = 0; }
    void Stop() override {}
    void Pause(long) override {}
    void GetTime(unsigned long long& count, unsigned long long& unit) override
    {
        count = m_Count;
        unit = 1000000;
    }
    void Update() override {}
    // Moved on directly by the caller; only Start resets it.
    unsigned long long m_Count = 0;
};

} // namespace MovieMemoryIO
