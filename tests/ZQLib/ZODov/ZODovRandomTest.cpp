// A seeded random mix of claims, releases and reallocations, aligned and top-down, on both heaps from several
// threads, checking every block's contents and the heaps' invariants along the way.
#include "ZODov/ZODov.h"
#include "ZODov/ZODovHeap.h"
#include "ZODovTestSupport.h"

#include <gtest/gtest.h>

#include "ZQThread/ZQThread.h"

#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
// One block the mix still holds. Seed and size are enough to work out the bytes Fill wrote, so
// Intact needs no second copy to compare with.
struct tLive
{
    uint8_t* m_pData;
    int32_t m_Size;
    uint8_t m_Seed;
};

// Byte i holds m_Seed + i * 7 modulo 256: seed 250 gives 250, 1, 8, 15. As 7 is odd, the pattern
// repeats only after 256 bytes, so contents shifted by less than that do not match.
void Fill(const tLive& live)
{
    for (int32_t i = 0; i < live.m_Size; ++i)
        live.m_pData[i] = static_cast<uint8_t>(live.m_Seed + i * 7);
}

bool Intact(const tLive& live, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        if (live.m_pData[i] != static_cast<uint8_t>(live.m_Seed + i * 7))
            return false;
    return true;
}

// Of 100 draws about 40 give 1 to 16 bytes, 40 give 17 to 512, 18 give 513 to 16512 and 2 give
// 16000 to 115999.
int32_t RandomSize(std::mt19937& rng)
{
    const uint32_t kind = rng() % 100;
    if (kind < 40)
        return static_cast<int32_t>(rng() % 16) + 1;
    if (kind < 80)
        return static_cast<int32_t>(rng() % 496) + 17;
    if (kind < 98)
        return static_cast<int32_t>(rng() % 16000) + 513;
    return static_cast<int32_t>(rng() % 100000) + 16000;
}

// Heap field 0 leaves the choice to the thread's current heap. The alignment field is an exponent
// of two, so 0x300 asks for 8 bytes and 0x800 for 256.
uint32_t RandomFlags(std::mt19937& rng)
{
    static const uint32_t heaps[] = {0x00, 0x10, 0x20};
    static const uint32_t alignments[] = {0x000, 0x000, 0x300, 0x400, 0x500, 0x600, 0x800};
    uint32_t flags = tZODov::NORMAL | heaps[rng() % 3] | alignments[rng() % 7];
    if (rng() % 5 == 0)
        flags |= tZODov::TOP;
    if (rng() % 10 == 0)
        flags |= tZODov::ZERO;
    return flags;
}

// Runs operations on one thread; returns the number of failures seen.
int RunMix(uint32_t seed, int operations, int liveLimit)
{
    std::mt19937 rng(seed);
    std::vector<tLive> live;
    int failures = 0;
    for (int op = 0; op < operations; ++op)
    {
        const uint32_t kind = rng() % 10;
        // An empty list forces a claim, so the other branches never take rng() modulo zero. At
        // liveLimit a kind below 4 falls through to the release branch, which shrinks the list
        // again.
        if (live.empty() || (kind < 4 && static_cast<int>(live.size()) < liveLimit))
        {
            const int32_t size = RandomSize(rng);
            const uint32_t flags = RandomFlags(rng);
            uint8_t* data = static_cast<uint8_t*>(tZODov::Claim(size, flags, __LINE__, __FILE__));
            if (data == nullptr)
            {
                ++failures;
                continue;
            }
            // 0x600 gives 1 << 6 = 64, so the low six address bits must be clear.
            const uintptr_t align = uintptr_t{1} << ((flags >> 8) & 31);
            if ((reinterpret_cast<uintptr_t>(data) & (align - 1)) != 0 || tZODov::GetSize(data) < size)
                ++failures;
            // Has to run before Fill overwrites the zeros. The break makes a dirty block count as
            // one failure.
            if (flags & tZODov::ZERO)
                for (int32_t i = 0; i < size; ++i)
                    if (data[i] != 0)
                    {
                        ++failures;
                        break;
                    }
            tLive block{data, size, static_cast<uint8_t>(rng())};
            Fill(block);
            live.push_back(block);
        }
        else if (kind < 8)
        {
            const size_t index = rng() % live.size();
            if (!Intact(live[index], live[index].m_Size))
                ++failures;
            tZODov::Release(live[index].m_pData);
            // The last entry fills the gap, so a removal moves one element; the list's order
            // carries no meaning.
            live[index] = live.back();
            live.pop_back();
        }
        else
        {
            tLive& block = live[rng() % live.size()];
            const int32_t size = RandomSize(rng);
            const uint32_t flags = rng() % 3 == 0 ? 0 : RandomFlags(rng) & ~tZODov::ZERO;
            uint8_t* moved = static_cast<uint8_t*>(tZODov::Realloc(block.m_pData, size, flags, __LINE__, __FILE__));
            if (moved == nullptr)
            {
                // Null is accepted only for a resize in place, and the old block must then be
                // untouched. Its entry keeps the old address and size, so it is still checked and
                // released later.
                if (flags != 0 || !Intact(block, block.m_Size))
                    ++failures;
                continue;
            }
            // The old pattern survives up to the smaller size: 100 to 40 bytes keeps 40, and so
            // does 40 to 100. This needs the old m_Size, which is replaced further down.
            const int32_t kept = size < block.m_Size ? size : block.m_Size;
            block.m_pData = moved;
            if (!Intact(block, kept) || (flags == 0 && moved != block.m_pData))
                ++failures;
            block.m_Size = size;
            // Writes the pattern into the bytes beyond kept as well; without it a grown block
            // would fail its next Intact check.
            Fill(block);
        }
    }
    for (const tLive& block : live)
    {
        if (!Intact(block, block.m_Size))
            ++failures;
        tZODov::Release(block.m_pData);
    }
    return failures;
}
} // namespace

TEST(ZODovRandom, OneThreadKeepsEveryInvariant)
{
    for (uint32_t round = 0; round < 20; ++round)
    {
        EXPECT_EQ(RunMix(1000 + round, 5000, 400), 0) << "round " << round;
        EXPECT_TRUE(NormalMemoryInvariants(tZODov::GetHeap(0x10)->GetImpl())) << "round " << round;
        EXPECT_TRUE(NormalMemoryInvariants(tZODov::GetHeap(0x20)->GetImpl())) << "round " << round;
        EXPECT_TRUE(tZODov::CheckIntegrity(true, 0));
    }
}

// Host threads, not engine threads: they share the main thread's current heap (0) and select heaps by the flags.
// Run on its own (as CTest does), the test also makes the first claims of heap 1 from several threads at once.
TEST(ZODovRandom, SeveralThreadsKeepEveryInvariant)
{
    constexpr int THREADS = 4;
    // Each thread writes its own element and the main thread reads them after the joins, so no
    // lock is needed.
    int failures[THREADS] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([t, &failures] { failures[t] = RunMix(77 + t, 250000, 500); });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < THREADS; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_TRUE(NormalMemoryInvariants(tZODov::GetHeap(0x10)->GetImpl()));
    EXPECT_TRUE(NormalMemoryInvariants(tZODov::GetHeap(0x20)->GetImpl()));
    EXPECT_TRUE(tZODov::CheckIntegrity(true, 0));
}

namespace
{
struct tHeapNumbers
{
    int32_t m_Seen = -1;
    void* m_pData = nullptr;
};

// The claim's flags name no heap, so it lands on the heap that SetCurrentHeap chose for this
// thread.
void ClaimOnCurrentHeap(void* user)
{
    tHeapNumbers* numbers = static_cast<tHeapNumbers*>(user);
    tZODov::SetCurrentHeap(1);
    numbers->m_pData = tZODov::Claim(64, tZODov::NORMAL, __LINE__, __FILE__);
    numbers->m_Seen = tZODov::GetCurrentHeap();
}
} // namespace

TEST(ZODovThreads, AnEngineThreadHasItsOwnCurrentHeap)
{
    tHeapNumbers numbers;
    tZQThread* thread = tZQThread::Create(ClaimOnCurrentHeap, &numbers, 0, "HeapUser");
    ASSERT_NE(thread, nullptr);
    // The thread's block is an array claim on heap 1.
    tZODov_Block* block = tTestHeap::BlockOf(thread);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_pMType.Get(), &tZODov::GetHeap(0x20)->GetImpl()->m_NormMem);
    EXPECT_TRUE(block->m_Flags.Has(tZODov::NEWARRAY));
    thread->Release();
    // Relies on the Release above returning only after the thread's function has stored its
    // results. The initial -1 would show that it had not run.
    EXPECT_EQ(numbers.m_Seen, 1);
    EXPECT_EQ(tZODov::GetCurrentHeap(), 0);
    EXPECT_EQ(tTestHeap::BlockOf(numbers.m_pData)->m_pMType.Get(), &tZODov::GetHeap(0x20)->GetImpl()->m_NormMem);
    tZODov::Release(numbers.m_pData);
    EXPECT_TRUE(tZODov::CheckIntegrity(true, 0));
}
