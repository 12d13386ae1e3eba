// The name table: source file names and budget descriptions are kept in 32-bit header words as handles.
//
// A name is found by its pointer (names are the claiming code's string literals), so a handle is an index into an open
// hash table of pointers. Slots are only ever filled, never emptied, so look-ups and insertions need no lock.
#include "ZODov/ZODovHeap.h"

#include <atomic>

namespace
{
constexpr uint32_t CAPACITY = 1u << 14;
std::atomic<const char*> s_Names[CAPACITY];

uint32_t Find(const char* text)
{
    const uintptr_t key = reinterpret_cast<uintptr_t>(text);
    uint32_t index = static_cast<uint32_t>((key >> 3) * 0x9E3779B97F4A7C15ull >> 50) & (CAPACITY - 1);
    for (uint32_t probe = 0; probe < CAPACITY; ++probe, index = (index + 1) & (CAPACITY - 1))
    {
        const char* held = s_Names[index].load(std::memory_order_acquire);
        if (held == nullptr)
        {
            if (s_Names[index].compare_exchange_strong(held, text, std::memory_order_acq_rel))
                return index + 1;
        }
        if (held == text)
            return index + 1;
    }
    return 0; // the table is full: the name is not kept
}
} // namespace

const char* tZODovName::Get() const
{
    return m_Handle != 0 && m_Handle <= CAPACITY ? s_Names[m_Handle - 1].load(std::memory_order_acquire) : nullptr;
}

void tZODovName::Set(const char* text)
{
    m_Handle = text != nullptr ? Find(text) : 0;
}
