// The small-block pools: which claims they serve, page filling, free runs, double releases and their check.
#include "ZODov/ZODov.h"
#include "ZODovCapture.h"
#include "ZODovTestSupport.h"
#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace
{
using tSmallAllocator = tZODov_HeapI::tSmallAllocator;
using tCollection = tZODov_HeapI::tSmallAllocatorCollection;
using tRun = tSmallAllocator::tRun;

// A collection of its own, so that the test sees every block of its pages; its memory goes back at the end.
class tPrivatePool
{
  public:
    // The collection is itself a heap claim and has its first page as soon as it is built; the
    // tests use Page(0) without claiming first.
    explicit tPrivatePool(int32_t blockSize)
        : m_pCollection(new (tZODov::NORMAL, __LINE__, __FILE__) tCollection(blockSize))
    {
    }
    ~tPrivatePool()
    {
        // Pages are reached through the collection's array, so they go first, then the array, then
        // the collection. Entries whose page was never made are null and are skipped.
        for (int32_t i = 0; i < m_pCollection->m_NumAllocators; ++i)
            if (tSmallAllocator* page = m_pCollection->GetAllocator(i))
            {
                page->m_CheckID = 0; // no longer a page: an ordinary block again
                tZODov::Release(page);
            }
        tZODov::Release(m_pCollection->m_ppAllocators.Get());
        delete m_pCollection;
    }
    tCollection* operator->() const { return m_pCollection; }
    tSmallAllocator* Page(int32_t index) const { return m_pCollection->GetAllocator(index); }

  private:
    tCollection* m_pCollection;
};

// Counts the slots independently of the page's own code. The first slot starts at the header size
// rounded up to a multiple of the block size, and the last one must still end within the page. A
// 28-byte header, for example, would put the first slot at 28 for 4-byte blocks and at 32 for
// 8-byte blocks.
int32_t SlotsPerPage(int32_t blockSize)
{
    const int32_t first = (tSmallAllocator::HEADERSIZE + blockSize - 1) / blockSize * blockSize;
    return (tSmallAllocator::PAGESIZE - blockSize - first) / blockSize + 1;
}

// The state of a page with nothing handed out. m_End is the index just past a run and m_Next the
// index where the next run starts. With 8185 slots the run covers 0 to 8182, so m_End is 8183 and
// m_Next is 8184, the end marker. Slot 8183 is never free and accounts for the 1 in m_BlocksUsed.
bool IsOneRun(const tSmallAllocator* page)
{
    const int32_t slots = page->NumSlots();
    const tRun* run = page->Run(0);
    return page->m_pFirstFree.Get() == page->Slot(0) && run->m_Next == slots - 1 && run->m_End == slots - 2 &&
           page->m_BlocksUsed == 1;
}
} // namespace

TEST(ZODovSmall, ClaimsOfFourAndEightBytesComeFromThePools)
{
    struct tCase
    {
        int32_t m_Size;
        uint32_t m_Flags;
        int32_t m_Pool; // 0: normal memory
    };
    // A size is rounded up to 4 or 8, so 5 bytes go to the 8-byte pool. Alignment 0x300 means 8
    // bytes, which 8-byte slots satisfy and 4-byte slots need not, so 4 bytes with 0x300 go to
    // normal memory. ZERO, alignment 16, and flags of 0 go there too, while naming heap 0x20 does
    // not keep a claim out of the pools.
    const tCase cases[] = {
        {1, tZODov::NORMAL, 4},
        {4, tZODov::NORMAL, 4},
        {5, tZODov::NORMAL, 8},
        {8, tZODov::NORMAL, 8},
        {8, tZODov::DEFAULT, 8},
        {8, tZODov::NORMAL | 0x300, 8},
        {4, tZODov::NORMAL | 0x300, 0},
        {5, tZODov::NORMAL | tZODov::ZERO, 0},
        {5, tZODov::NORMAL | 0x400, 0},
        {4, 0x400, 0},
        {4, 0, 0},
        {12, tZODov::NORMAL, 0},
        {4, tZODov::BYPASS, 0},
        {4, tZODov::NORMAL | 0x20, 4},
    };
    for (const tCase& c : cases)
    {
        void* data = tZODov::Claim(c.m_Size, c.m_Flags, __LINE__, __FILE__);
        ASSERT_NE(data, nullptr);
        // Null for an address that lies in no pool page, which is how the tests tell the two kinds
        // of memory apart.
        const tSmallAllocator* page = tSmallAllocator::GetSmallAllocator(data);
        if (c.m_Pool != 0)
        {
            ASSERT_NE(page, nullptr) << c.m_Size << " " << std::hex << c.m_Flags;
            EXPECT_EQ(page->m_BlockSize, c.m_Pool);
            // (4 - 1) >> 2 is 0 and (8 - 1) >> 2 is 1, the indices of the two shared collections.
            EXPECT_EQ(page->m_pCollection.Get(), tCollection::m_spCollections[(c.m_Pool - 1) >> 2]);
#if ZQ_TEST_HEAP_POISON
            // The size asked, or more where a neighbour in use shares the sanitizer's 8 bytes.
            EXPECT_GE(tZODov::GetSize(data), c.m_Size);
            EXPECT_LE(tZODov::GetSize(data), c.m_Pool);
#else
            EXPECT_EQ(tZODov::GetSize(data), c.m_Pool);
#endif
        }
        else
        {
            EXPECT_EQ(page, nullptr) << c.m_Size << " " << std::hex << c.m_Flags;
            EXPECT_NE(tTestHeap::BlockOf(data), nullptr);
        }
        tZODov::Release(data);
    }
}

TEST(ZODovSmall, APageHandsOutAllButTwoSlotsAndTheNextClaimCreatesAPage)
{
    EXPECT_EQ(SlotsPerPage(4), 8185);
    EXPECT_EQ(SlotsPerPage(8), 4092);
    for (int32_t blockSize : {4, 8})
    {
        tPrivatePool pool(blockSize);
        tSmallAllocator* page = pool.Page(0);
        ASSERT_NE(page, nullptr);
        const int32_t slots = SlotsPerPage(blockSize);
        EXPECT_EQ(page->NumSlots(), slots);
        EXPECT_EQ(pool->m_BlocksPerAllocator, slots);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % tSmallAllocator::PAGESIZE, 0u);
        EXPECT_TRUE(IsOneRun(page));
        // The last slot is the end marker: its next and end are both 0.
        EXPECT_EQ(page->Run(slots - 1)->m_Next, 0);
        EXPECT_EQ(page->Run(slots - 1)->m_End, 0);

        // Slots are handed out in ascending order. The two left over are the slot that is never
        // free and the end marker, so 8-byte pages give 4092 - 2 = 4090 blocks.
        for (int32_t i = 0; i < slots - 2; ++i)
            ASSERT_EQ(pool->Claim(), page->Slot(i));
        // A full page has its first free run at the end marker. The slots - 2 blocks handed out
        // plus the one counted from the start make slots - 1.
        EXPECT_EQ(page->m_pFirstFree.Get(), page->m_pLastBlock.Get());
        EXPECT_EQ(page->m_BlocksUsed, slots - 1);
        // The page itself answers null when full; making another page is the collection's job, as
        // the claim below shows.
        EXPECT_EQ(page->Claim(), nullptr);
        EXPECT_TRUE(page->Check());

        void* next = pool->Claim();
        ASSERT_NE(pool.Page(1), nullptr);
        EXPECT_EQ(next, pool.Page(1)->Slot(0));
        EXPECT_EQ(pool->m_CurAllocator, 1);
        EXPECT_EQ(tSmallAllocator::GetSmallAllocator(next), pool.Page(1));
    }
}

TEST(ZODovSmall, ReleasingAPageInAnyOrderLeavesOneRun)
{
    tPrivatePool pool(8);
    tSmallAllocator* page = pool.Page(0);
    const int32_t handed = page->NumSlots() - 2;
    std::vector<int32_t> ascending(handed);
    for (int32_t i = 0; i < handed; ++i)
        ascending[i] = i;
    std::vector<int32_t> descending(ascending.rbegin(), ascending.rend());
    std::vector<int32_t> shuffled = ascending;
    // A fixed seed, so a failing order comes up again on the next run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(12345));
    std::vector<int32_t> evensThenOdds;
    // The even half leaves 2045 separate one-slot runs, the most a page of 4090 blocks can have;
    // the odd half then closes the gaps between them.
    for (int32_t parity : {0, 1})
        for (int32_t i = parity; i < handed; i += 2)
            evensThenOdds.push_back(i);

    for (const std::vector<int32_t>* order : {&ascending, &descending, &shuffled, &evensThenOdds})
    {
        // The orders share one page, so each pass also proves that the pass before left it able to
        // hand out its slots from 0 upwards.
        for (int32_t i = 0; i < handed; ++i)
            ASSERT_EQ(page->Claim(), page->Slot(i));
        int32_t released = 0;
        for (int32_t index : *order)
        {
            page->Release(page->Slot(index));
            // With 4090 releases this checks the page 8 times in each order, while its runs are
            // still in pieces.
            if (++released % 500 == 0)
            {
                ASSERT_TRUE(page->Check());
            }
        }
        EXPECT_TRUE(IsOneRun(page)) << order - &ascending;
        EXPECT_TRUE(page->Check());
    }
}

TEST(ZODovSmall, ReleasesExtendAndJoinRuns)
{
    tPrivatePool pool(4);
    tSmallAllocator* page = pool.Page(0);
    const int32_t last = page->NumSlots() - 1;
    void* blocks[6];
    // Takes slots 0 to 5, so the remaining free run starts at slot 6.
    for (void*& block : blocks)
        block = page->Claim();
    // Reads a run as (next, end), where index must be the run's first slot. (6, 3) for slot 2
    // means that the run holds slot 2 alone and the next run starts at 6.
    auto run = [page](int32_t index) { return std::pair<int, int>(page->Run(index)->m_Next, page->Run(index)->m_End); };

    page->Release(blocks[2]); // a run of its own before the rest
    EXPECT_EQ(page->m_pFirstFree.Get(), blocks[2]);
    EXPECT_EQ(run(2), std::make_pair(6, 3));
    page->Release(blocks[1]); // right before the first run: extends it downwards
    EXPECT_EQ(page->m_pFirstFree.Get(), blocks[1]);
    EXPECT_EQ(run(1), std::make_pair(6, 3));
    page->Release(blocks[4]); // between two runs, touching neither
    // The earlier run has to be relinked as well: its next changes from 6 to the new run at 4.
    EXPECT_EQ(run(1), std::make_pair(4, 3));
    EXPECT_EQ(run(4), std::make_pair(6, 5));
    page->Release(blocks[3]); // the only block between two runs: joins them
    EXPECT_EQ(run(1), std::make_pair(6, 5));
    page->Release(blocks[5]); // right after a run and right before the next: joins them
    // The joined run reaches up to the never-free slot at last - 1 and is followed by the end
    // marker at last.
    EXPECT_EQ(run(1), std::make_pair(last, last - 1));
    // Slot 0 is still in use, and the never-free slot counts as one.
    EXPECT_EQ(page->m_BlocksUsed, 2);
    page->Release(blocks[0]);
    EXPECT_TRUE(IsOneRun(page));
    EXPECT_TRUE(page->Check());
}

TEST(ZODovSmall, ABlockReleasedTwiceIsReportedAndIgnored)
{
    tPrivatePool pool(4);
    tSmallAllocator* page = pool.Page(0);
    void* blocks[4];
    for (void*& block : blocks)
        block = page->Claim();
    page->Release(blocks[1]);
    page->Release(blocks[2]); // the run is now slots 1 and 2
    // Four claims and the never-free slot make 5, less two releases leaves 3. The faulty releases
    // below must not change this number.
    const int16_t used = page->m_BlocksUsed;
    const char* twice = "You tried to release a small block that is already free";
    const char* foreign = "Address not managed by allocator";
    struct tCase
    {
        void* m_pBlock;
        const char* m_Report;
    };
    uint8_t* slot = page->Slot(0);
    const tCase cases[] = {
        {blocks[1], twice},                          // the start of a free run
        {blocks[2], twice},                          // inside a free run
        {page->Slot(100), twice},                    // never handed out
        {slot + 1, foreign},                         // between slots
        {page, foreign},                             // the page header
        {page->Slot(page->NumSlots() - 2), foreign}, // the slot that is never free
        {page->m_pLastBlock.Get(), foreign},         // the end-of-runs marker
    };
    for (const tCase& c : cases)
    {
        // A capture for each case, so that one release has to produce exactly one report.
        tCapture capture;
        page->Release(c.m_pBlock);
        EXPECT_EQ(capture.Count(c.m_Report), 1) << static_cast<int>(&c - cases);
        EXPECT_EQ(page->m_BlocksUsed, used);
        EXPECT_TRUE(page->Check());
    }

    // Through the memory interface, on the shared pools.
    void* data = tZODov::Claim(4, tZODov::NORMAL, __LINE__, __FILE__);
    tZODov::Release(data);
    tCapture capture;
    tZODov::Release(data);
    EXPECT_EQ(capture.Count(twice), 1);
    EXPECT_EQ(capture.LevelOf(twice), ASSERT_IMPORTANT);
    EXPECT_TRUE(tZODov::CheckIntegrity(false, 0));
}

TEST(ZODovSmall, WithEveryPageFullAClaimComesFromNormalMemory)
{
    tZODov::GetGlobalHeap(); // the pools exist once heap 0 does
    tCollection* collection = tCollection::m_spCollections[0];
    std::vector<void*> blocks;
    void* normal = nullptr;
    // Ends at the first claim that no pool page serves, which means that the 4-byte collection is
    // full.
    while (normal == nullptr)
    {
        void* data = tZODov::Claim(4, tZODov::NORMAL, __LINE__, __FILE__);
        ASSERT_NE(data, nullptr);
        if (tSmallAllocator::GetSmallAllocator(data) != nullptr)
            blocks.push_back(data);
        else
            normal = data;
        // A page hands out 8185 - 2 = 8183 blocks, so 64 pages hold 523712. The bound stops the
        // loop if claims never reach normal memory.
        ASSERT_LE(blocks.size(), size_t{64} * 8183);
    }
    for (int32_t i = 0; i < collection->m_NumAllocators; ++i)
        ASSERT_NE(collection->GetAllocator(i), nullptr);
    // The fallback block reports the 4 bytes asked for, like other claims.
    EXPECT_EQ(tZODov::GetSize(normal), 4);
    EXPECT_NE(tTestHeap::BlockOf(normal), nullptr);
    tZODov::Release(normal);
    for (void* data : blocks)
        tZODov::Release(data);
    EXPECT_TRUE(tZODov::CheckIntegrity(false, 0));
    // Pages are kept, empty, for later claims.
    for (int32_t i = 0; i < collection->m_NumAllocators; ++i)
        EXPECT_EQ(collection->GetAllocator(i)->m_BlocksUsed, 1) << i;
}

TEST(ZODovSmall, TheIntegrityCheckFindsACorruptPage)
{
    tZODov::GetGlobalHeap();
    tSmallAllocator* page = tCollection::m_spCollections[1]->GetAllocator(0);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(tZODov::CheckIntegrity(false, 0));
    // One count too many no longer agrees with the page's runs. It has to be taken back before the
    // next claim or check uses this page.
    ++page->m_BlocksUsed;
    {
        tCapture capture;
        EXPECT_FALSE(tZODov::CheckIntegrity(false, 0));
        EXPECT_EQ(capture.LevelOf("Memory overwrite"), ASSERT_FATAL);
    }
    --page->m_BlocksUsed;
    // The claim leads to the page now serving 8-byte blocks, whose first free run is damaged next.
    void* data = tZODov::Claim(8, tZODov::NORMAL, __LINE__, __FILE__);
    tSmallAllocator* owner = tSmallAllocator::GetSmallAllocator(data);
    tRun* run = owner->Run(owner->IndexOf(owner->m_pFirstFree.Get()));
    // Keeps the run's good contents, since the release further down works on this page's runs
    // again.
    const tRun saved = *run;
    // An end beyond the page's last slot: with 4092 slots it becomes 4097.
    run->m_End = static_cast<uint16_t>(owner->NumSlots() + 5);
    EXPECT_FALSE(owner->Check());
    *run = saved;
    EXPECT_TRUE(owner->Check());
    tZODov::Release(data);
    EXPECT_TRUE(tZODov::CheckIntegrity(false, 0));
}

TEST(ZODovSmall, SmallBlocksReallocIntoOtherBlocks)
{
    uint8_t* data = static_cast<uint8_t*>(tZODov::Claim(8, tZODov::NORMAL, __LINE__, __FILE__));
    tSmallAllocator* page = tSmallAllocator::GetSmallAllocator(data);
    ASSERT_NE(page, nullptr);
    for (int i = 0; i < 8; ++i)
        data[i] = static_cast<uint8_t>(i + 1);
    // Flags of 0 allow only a resize in place. The null leaves data valid, so the next call can
    // still move it.
    EXPECT_EQ(tZODov::Realloc(data, 100, 0, __LINE__, __FILE__), nullptr) << "a pool block never resizes";
    const int16_t used = page->m_BlocksUsed;
    // With real flags the contents move to a new block and the old slot goes back to its page,
    // which is why m_BlocksUsed drops by one.
    uint8_t* bigger = static_cast<uint8_t*>(tZODov::Realloc(data, 100, tZODov::NORMAL, __LINE__, __FILE__));
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(tSmallAllocator::GetSmallAllocator(bigger), nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bigger[i], i + 1);
    EXPECT_EQ(page->m_BlocksUsed, used - 1);

    uint8_t* small = static_cast<uint8_t*>(tZODov::Claim(8, tZODov::NORMAL, __LINE__, __FILE__));
    small[0] = 0xAB;
    small[1] = 0xCD;
    // Two bytes belong in the 4-byte pool, so shrinking moves the block too. Only the first 2 of
    // the 8 bytes are kept.
    uint8_t* smaller = static_cast<uint8_t*>(tZODov::Realloc(small, 2, tZODov::NORMAL, __LINE__, __FILE__));
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(tSmallAllocator::GetSmallAllocator(smaller)->m_BlockSize, 4);
    EXPECT_EQ(smaller[0], 0xAB);
    EXPECT_EQ(smaller[1], 0xCD);
    tZODov::Release(bigger);
    tZODov::Release(smaller);
}

// Pool claims and releases do not wait for the heap mutex, and pages are made while other threads claim from the pools
// and from normal memory: no block is handed out twice, the pages' runs stay whole, and every page is empty again
// once everything is released.
TEST(ZODovSmall, ThreadsClaimPoolBlocksAndMakePagesAtOnce)
{
    // Creates the pools before usedBlocks reads them and before the threads start.
    tZODov::GetGlobalHeap();
    // Blocks handed out and not given back (a page counts one slot as used from the start).
    const auto usedBlocks = [](int32_t pool)
    {
        int32_t used = 0;
        const tCollection* collection = tCollection::m_spCollections[pool];
        for (int32_t i = 0; i < collection->m_NumAllocators; ++i)
            if (const tSmallAllocator* page = collection->GetAllocator(i))
                used += page->m_BlocksUsed - 1;
        return used;
    };
    // The shared pools may already hold blocks from elsewhere in the process, so the end is
    // compared with these counts, not with zero.
    const int32_t usedBefore[2] = {usedBlocks(0), usedBlocks(1)};
    constexpr int THREADS = 4;
    // About half of the 12000 claims take 8 bytes and a fifth of those go back at once, which
    // leaves some 4800 blocks against the 4090 of one page.
    constexpr int BLOCKS = 3000; // per thread: four threads need more 8-byte blocks than one page holds
    // Sized before the threads start and not resized afterwards, so each thread can use its own
    // element without a lock.
    std::vector<std::vector<uint8_t*>> claimed(THREADS);
    std::vector<int> failures(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back(
            [t, &claimed, &failures]
            {
                std::mt19937 rng(900 + t);
                std::vector<uint8_t*>& mine = claimed[t];
                std::vector<void*> normal;
                for (int i = 0; i < BLOCKS; ++i)
                {
                    const int32_t size = rng() % 2 == 0 ? 8 : 4;
                    uint8_t* data = static_cast<uint8_t*>(tZODov::Claim(size, tZODov::NORMAL, __LINE__, __FILE__));
                    // A claim served from normal memory counts as a failure too, since the pools
                    // have room to make further pages.
                    if (data == nullptr || tSmallAllocator::GetSmallAllocator(data) == nullptr)
                    {
                        ++failures[t];
                        continue;
                    }
                    // The fill value names the thread, 1 to 4, so a byte written by another one
                    // shows up below.
                    std::memset(data, t + 1, static_cast<size_t>(size));
                    mine.push_back(data);
                    // Normal memory between, and some pool blocks given back at once.
                    if (i % 8 == 0)
                        normal.push_back(tZODov::Claim(100 + i % 300, tZODov::NORMAL, __LINE__, __FILE__));
                    if (i % 5 == 0)
                    {
                        tZODov::Release(mine.back());
                        mine.pop_back();
                    }
                }
                // Normal blocks go back on the thread that claimed them; the pool blocks still
                // held are released later by the main thread.
                for (void* data : normal)
                    tZODov::Release(data);
            });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(failures, std::vector<int>(THREADS, 0));

    std::vector<uint8_t*> all;
    for (int t = 0; t < THREADS; ++t)
        for (uint8_t* data : claimed[t])
        {
            // The claims were exactly 4 or 8 bytes, the pools' own block sizes, so the loop stays
            // within the bytes the thread filled.
            const int32_t size = tZODov::GetSize(data);
            for (int32_t i = 0; i < size; ++i)
                ASSERT_EQ(data[i], t + 1) << "a pool block written by another thread";
            all.push_back(data);
        }
    // Sorting puts equal addresses side by side, where adjacent_find can see them.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a pool block handed out twice";
    EXPECT_GT(usedBlocks(1), usedBefore[1]);
    EXPECT_TRUE(tZODov::CheckIntegrity(false, 0));
    for (uint8_t* data : all)
        tZODov::Release(data);
    // Back to the starting counts, although the blocks were released by a thread that had not
    // claimed them.
    EXPECT_EQ(usedBlocks(0), usedBefore[0]);
    EXPECT_EQ(usedBlocks(1), usedBefore[1]);
    EXPECT_TRUE(tZODov::CheckIntegrity(false, 0));
}
