// The heap and the memory interface: heap selection, claim rules, matching releases, locking, low-memory reports,
// integrity checks and their reports, traps and fragmentation tracking.
#include "ZODov/ZODov.h"
#include "ZODovCapture.h"
#include "ZODovTestSupport.h"
#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Formats an address the way the heap's reports print it, as a physical address in hex, so that
// tests can search for it. A 32-bit value needs at most 11 characters with its prefix and
// terminator.
std::string Hex(const void* p)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", OSCachedToPhysical(p));
    return text;
}
} // namespace

TEST(ZODovInterface, TheHeapFieldSelectsAHeapWithoutChangingTheCurrentOne)
{
    tZODov_Heap* heap0 = tZODov::GetHeap(0x10);
    tZODov_Heap* heap1 = tZODov::GetHeap(0x20);
    ASSERT_NE(heap0, heap1);
    EXPECT_EQ(heap0, tZODov::m_pGlobalHeap_DoNotUseInCode);
    struct tCase
    {
        uint32_t m_HeapField;
        tZODov_Heap* m_pHeap;
        int32_t m_Number;
    };
    // Bits 4 to 7 hold the heap number plus one, and zero means the current heap: 0x20 gives
    // number 1. Numbers 2 and 14 are expected to be served by heap 0, while GetHeapNumberLastUsed
    // still returns the number that was asked for.
    const tCase cases[] = {{0x00, heap0, 0}, {0x10, heap0, 0}, {0x20, heap1, 1}, {0x30, heap0, 2}, {0xF0, heap0, 14}};
    for (const tCase& c : cases)
    {
        void* data = tZODov::Claim(100, tZODov::NORMAL | c.m_HeapField, __LINE__, __FILE__);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(tTestHeap::BlockOf(data)->m_pMType.Get(), &c.m_pHeap->GetImpl()->m_NormMem) << c.m_HeapField;
        EXPECT_EQ(tZODov::GetCurrentHeap(), 0);
        EXPECT_EQ(tZODov::GetHeapNumberLastUsed(), c.m_Number);
        tZODov::Release(data);
    }
    // With a heap field of zero the claim must now follow the current heap, so the same flags that
    // gave heap 0 above give heap 1 here.
    tZODov::SetCurrentHeap(1);
    void* data = tZODov::Claim(100, tZODov::NORMAL, __LINE__, __FILE__);
    EXPECT_EQ(tTestHeap::BlockOf(data)->m_pMType.Get(), &heap1->GetImpl()->m_NormMem);
    EXPECT_EQ(tZODov::GetHeapNumberLastUsed(), 1);
    // The current heap goes back to 0 before the release, so the block's own heap and the current
    // one differ when it is given back. It also leaves the setting as other tests expect it.
    tZODov::SetCurrentHeap(0);
    tZODov::Release(data); // a release works from the block, whatever the current heap
    EXPECT_TRUE(tZODov::CheckIntegrity(true, 0));
}

TEST(ZODovInterface, ReleasesReturnABlockToItsOwnHeapWhateverTheCurrentHeap)
{
    struct tCase
    {
        uint32_t m_HeapField; // the heap the block is claimed from
        int32_t m_Current;    // the releasing thread's current heap
        bool m_Delete;        // released by delete instead of Release
    };
    const tCase cases[] = {{0x10, 0, false}, {0x10, 1, false}, {0x20, 0, false},
                           {0x20, 1, false}, {0x10, 1, true},  {0x20, 0, true}};
    for (const tCase& c : cases)
    {
        tZODov_NormMem& memory = tZODov::GetHeap(c.m_HeapField)->GetImpl()->m_NormMem;
        const int32_t claimed = memory.m_ClaimedBlocks;
        const int32_t free = memory.m_InclusiveFree;
        // The NEW flag marks the block as claimed by new, which DeleteRelease needs in order to
        // find a matching claim and raise no report.
        const uint32_t flags = tZODov::NORMAL | c.m_HeapField | (c.m_Delete ? uint32_t{tZODov::NEW} : 0u);
        void* data = tZODov::Claim(100, flags, __LINE__, __FILE__);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(memory.m_ClaimedBlocks, claimed + 1);
        tZODov::SetCurrentHeap(c.m_Current);
        if (c.m_Delete)
            tZODov::DeleteRelease(data, false);
        else
            tZODov::Release(data);
        tZODov::SetCurrentHeap(0);
        // Had the block gone to the current heap instead of its own, this count would still be one
        // too high. The free amount must return to its exact earlier value as well.
        EXPECT_EQ(memory.m_ClaimedBlocks, claimed) << c.m_HeapField << " " << c.m_Current;
        EXPECT_EQ(memory.m_InclusiveFree, free) << c.m_HeapField << " " << c.m_Current;
    }
    EXPECT_TRUE(tZODov::CheckIntegrity(true, 0));
}

TEST(ZODovInterface, ClaimsOfNoBytesAndOfUnsupportedMemoryTypesSucceed)
{
    void* none = tZODov::Claim(0, tZODov::NORMAL, __LINE__, __FILE__);
    ASSERT_NE(none, nullptr);
    // A claim of no bytes is one of a byte, in a block of a word; a heap that poisons what no claim owns gives the
    // byte asked for as the block's size.
#if ZQ_TEST_HEAP_POISON
    EXPECT_EQ(tZODov::GetSize(none), 1);
#else
    EXPECT_EQ(tZODov::GetSize(none), 4);
#endif
    tZODov::Release(none);

    // Each of these memory types is expected to be served from heap 0's normal memory, so callers
    // that ask for them still get a block.
    for (uint32_t memType : {uint32_t{tZODov::BYPASS}, uint32_t{tZODov::SLOW}, uint32_t{tZODov::DEFAULT}, 0u})
    {
        void* data = tZODov::Claim(64, memType, __LINE__, __FILE__);
        ASSERT_NE(data, nullptr) << std::hex << memType;
        EXPECT_EQ(tTestHeap::BlockOf(data)->m_pMType.Get(), &tZODov::GetHeap(0)->GetImpl()->m_NormMem);
        tZODov::Release(data);
    }
}

TEST(ZODovInterface, AddressesAndSizesOfBlocksAreKnown)
{
    int local = 0;
    void* data = tZODov::Claim(100, tZODov::NORMAL, __LINE__, __FILE__);
    EXPECT_TRUE(tZODov::CheckAddress(data));
    EXPECT_FALSE(tZODov::CheckAddress(&local));
    EXPECT_FALSE(tZODov::CheckAddress(nullptr));
    EXPECT_EQ(tZODov::GetSize(data), 100);
    EXPECT_EQ(tZODov::GetSize(nullptr), 0);
    EXPECT_EQ(tZODov::GetSize(&local), 0);
    // An address inside a block is not the block's own address, so its size is 0, just as for null
    // and for memory outside the heap.
    EXPECT_EQ(tZODov::GetSize(static_cast<uint8_t*>(data) + 4), 0);
    tZODov::Release(data);

    tCapture capture;
    tZODov::Clear(&local, -3, 0);
    EXPECT_EQ(capture.LevelOf("Trying to clear -3 bytes"), ASSERT_ERROR);
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    // Source and destination overlap by three bytes, with the destination one higher. A plain
    // forward byte copy would spread the first byte and give 1 1 1 1 1 6; the expected 1 1 2 3 4 6
    // needs the overlap handled.
    tZODov::Copy(bytes + 1, bytes, 4);
    EXPECT_EQ(std::memcmp(bytes, "\1\1\2\3\4\6", 6), 0);
    EXPECT_LT(tZODov::Compare("ab", "ac", 2), 0);
    // The strings differ at their second byte, so a count of 1 must stop before the difference and
    // find them equal.
    EXPECT_EQ(tZODov::Compare("ab", "ac", 1), 0);
}

TEST(ZODovHeap, ANegativeClaimIsReportedAndRefused)
{
    tTestHeap heap(1 << 20);
    const int32_t claimed = heap.Mem().m_ClaimedBlocks;
    const int32_t free = heap.Mem().m_InclusiveFree;
    tCapture capture;
    EXPECT_EQ(heap.Claim(-16), nullptr);
    EXPECT_EQ(capture.LevelOf("Attempting to claim negative amount\nRequested -16 bytes"), ASSERT_LIFE);
    // A refused claim must leave the bookkeeping as it was: no block counted and no memory taken.
    EXPECT_EQ(heap.Mem().m_ClaimedBlocks, claimed);
    EXPECT_EQ(heap.Mem().m_InclusiveFree, free);
    EXPECT_EQ(tZODov::Claim(-1, tZODov::NORMAL, __LINE__, __FILE__), nullptr);
}

TEST(ZODovHeap, AClaimNoMemoryCanHoldIsFatalAndNull)
{
    tTestHeap heap(1 << 20);
    tCapture capture;
    EXPECT_EQ(heap.Claim(2 << 20), nullptr);
    EXPECT_EQ(capture.LevelOf("Insufficient memory for claim"), ASSERT_FATAL);
    // Rounding INT32_MAX up to a multiple of four would leave the int32_t range, so this tries the
    // size arithmetic as well as the lack of room. The invariants below show that the failed
    // claims left the block lists intact.
    EXPECT_EQ(heap.Claim(INT32_MAX), nullptr);
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
}

TEST(ZODovHeap, ReleasesMustMatchTheClaim)
{
    enum tKind
    {
        CLAIM,
        NEW,
        NEWARRAY
    };
    struct tCase
    {
        tKind m_Claim;
        tKind m_Release;
        const char* m_Report;
    };
    // The report depends on how the block is released, not on how it was claimed, so three texts
    // cover the six mismatched pairs.
    const char* release = "using Release but claimed the memory using new";
    const char* single = "using delete but claimed the memory using Claim or new array";
    const char* array = "using delete array but claimed the memory using Claim or delete";
    const tCase cases[] = {
        {CLAIM, CLAIM, nullptr},    {CLAIM, NEW, single},    {CLAIM, NEWARRAY, array},
        {NEW, CLAIM, release},      {NEW, NEW, nullptr},     {NEW, NEWARRAY, array},
        {NEWARRAY, CLAIM, release}, {NEWARRAY, NEW, single}, {NEWARRAY, NEWARRAY, nullptr},
    };
    for (const tCase& c : cases)
    {
        char* data = nullptr;
        switch (c.m_Claim)
        {
        case CLAIM:
            data = static_cast<char*>(ZQCLAIM(64, tZODov::NORMAL));
            break;
        case NEW:
            data = static_cast<char*>(operator new(64, tZODov::NORMAL, __LINE__, __FILE__));
            break;
        case NEWARRAY:
            // A char array has no destructor to run, so new[] stores no element count before it
            // and data is the address the heap gave out. The mismatched releases below therefore
            // still pass the block's own address.
            data = ZQNEW(tZODov::NORMAL) char[64];
            break;
        }
        ASSERT_NE(data, nullptr);
        tZODov_HeapI* heap = tZODov::GetHeap(0)->GetImpl();
        // Read after the claim, so a release that goes through leaves one less, even when it is
        // reported as a mismatch.
        const int32_t claimed = heap->m_NormMem.m_ClaimedBlocks;
        // Created after the claim and emptied by its constructor, so the reports counted below
        // come from the release alone.
        tCapture capture;
        switch (c.m_Release)
        {
        case CLAIM:
            tZODov::Release(data);
            break;
        case NEW:
            operator delete(data);
            break;
        case NEWARRAY:
            delete[] data;
            break;
        }
        // The position in the table identifies the failing pair as claim times three plus release:
        // 5 is a block claimed by new and released by delete[].
        const int index = static_cast<int>(&c - cases);
        if (c.m_Report != nullptr)
        {
            EXPECT_EQ(capture.Count(c.m_Report), 1) << index;
            EXPECT_EQ(capture.LevelOf(c.m_Report), ASSERT_FATAL) << index;
        }
        else
            EXPECT_TRUE(capture.Reports().empty()) << index;
        EXPECT_EQ(heap->m_NormMem.m_ClaimedBlocks, claimed - 1) << "the block is released all the same";
    }
}

TEST(ZODovHeap, ReleasingMemoryTheHeapDoesNotManageIsReportedAndChangesNothing)
{
    tTestHeap heap(1 << 20);
    uint8_t* data = heap.Claim(100);
    const int32_t claimed = heap.Mem().m_ClaimedBlocks;
    int local = 0;
    const char* report = "You tried to release a block of memory not managed by ZODov";
    // Three kinds of bad address: one inside the block on a word boundary, one inside it off a
    // word boundary, and one outside the heap altogether.
    for (void* bad : {static_cast<void*>(data + 4), static_cast<void*>(data + 1), static_cast<void*>(&local)})
    {
        tCapture capture;
        heap->Release(bad);
        EXPECT_EQ(capture.LevelOf(report), ASSERT_IMPORTANT);
        EXPECT_NE(capture.Printed().find("Trying to release address 0x"), std::string::npos);
        // LevelOf returns the first match, so without this the report from Release would satisfy
        // the check on DeleteRelease too.
        capture.Clear();
        heap->DeleteRelease(bad, false);
        EXPECT_EQ(capture.LevelOf(report), ASSERT_IMPORTANT);
        EXPECT_EQ(heap.Mem().m_ClaimedBlocks, claimed);
    }
    heap->Release(data);
    tCapture capture;
    // The block is already free here, so this second release must be reported with the hint below
    // and leave the heap's structure intact.
    heap->Release(data);
    EXPECT_EQ(capture.Count("Perhaps you have released it already?"), 1);
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
}

TEST(ZODovHeap, ALockedHeapReportsClaimsAndReallocationsUnlessMarkedOnly)
{
    tTestHeap heap(1 << 20);
    uint8_t* data = heap.Claim(100);
    {
        tCapture capture;
        heap->Lock(true, false);
        uint8_t* locked = heap.Claim(100);
        // Locking reports the claim but does not refuse it: the caller still gets its memory, and
        // so does the reallocation below.
        EXPECT_NE(locked, nullptr);
        EXPECT_EQ(capture.Count("The heap is locked and you have tried to claim memory from it."), 1);
        EXPECT_NE(heap->Realloc(data, 50, 0, 1, "test"), nullptr);
        EXPECT_EQ(capture.Count("You have tried to reallocate a block of memory in a heap that is locked."), 1);
        heap->Release(locked);
        EXPECT_EQ(capture.Reports().size(), 2u) << "releases never check the lock";
    }
    {
        tCapture capture;
        // With the second argument true the heap is marked as locked without reporting, so this
        // claim must be silent. Lock(false, false) then unlocks it, and claims stay silent for
        // that reason.
        heap->Lock(true, true);
        heap->Release(heap.Claim(100));
        heap->Lock(false, false);
        heap->Release(heap.Claim(100));
        EXPECT_TRUE(capture.Reports().empty());
    }
}

TEST(ZODovHeap, LowMemoryIsReportedByTheRowsOfTheHeapSize)
{
    struct tCase
    {
        int32_t m_HeapSize;
        int32_t m_Free;
        std::vector<std::string> m_Rows;
    };
    // A row applies only to heaps that are large enough for it, and each row the free amount falls
    // below is reported, largest first. With 200KB free, an 8MB heap reports 512KB and 256KB, but
    // a 3MB heap only 256KB. The last case leaves 1.5MB free of 24MB, and the 512KB heap reports
    // nothing even at 10KB.
    const tCase cases[] = {
        {8 << 20, 400 << 10, {"512KB"}}, {8 << 20, 600 << 10, {}},           {8 << 20, 200 << 10, {"512KB", "256KB"}},
        {3 << 20, 200 << 10, {"256KB"}}, {1 << 20, 60 << 10, {"64KB"}},      {1 << 20, 100 << 10, {}},
        {512 << 10, 10 << 10, {}},       {24 << 20, (3 << 20) / 2, {"2MB"}},
    };
    for (const tCase& c : cases)
    {
        tTestHeap heap(c.m_HeapSize, 0);
        // One claim that leaves the wanted amount free, then a claim that sees it.
        heap.Claim(heap.Mem().m_InclusiveFree - c.m_Free - 2 * tZODov_Flags::FREEHEADER);
        // Starting the capture here drops whatever the large claim reported, so the rows come from
        // the small claim alone.
        tCapture capture;
        ASSERT_NE(heap.Claim(64), nullptr);
        std::vector<std::string> rows;
        for (const tReport& report : capture.Reports())
            if (report.m_Message.find("Heap 0: Less than ") == 0)
            {
                // The matched start is 18 characters long and the last 5 characters are dropped as
                // well, which leaves the amount. A message of 28 characters gives substr(18, 5),
                // such as "512KB".
                rows.push_back(report.m_Message.substr(18, report.m_Message.size() - 18 - 5));
                EXPECT_EQ(report.m_Level, ASSERT_DEFAULT);
            }
        EXPECT_EQ(rows, c.m_Rows) << c.m_HeapSize << " " << c.m_Free;
    }
}

TEST(ZODovHeap, AlignmentBeyondAMegabyteIsQuestioned)
{
    // Any 8MB range contains several 2MB boundaries, so the aligned claim below can be met
    // wherever the heap happens to start.
    tTestHeap heap(8 << 20);
    tCapture capture;
    // The alignment field starts at bit 8 and holds a power of two: 21 asks for 2MB. The request
    // is questioned but still carried out.
    uint8_t* data = heap.Claim(64, tZODov::NORMAL | (21 << 8));
    EXPECT_EQ(capture.LevelOf("Check alignment, did you really want to align to greater than 1MB ?"), ASSERT_IMPORTANT);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % (uintptr_t{1} << 21), 0u);
}

TEST(ZODovHeap, DebugFeaturesApplyToOneOrAllMemoryTypes)
{
    tTestHeap heap(1 << 20, tTestHeap::QUIET);
    // The first argument gives the new bit values and the second the bits to change. The expected
    // result is the free-block flags from before the change, which is why it has EMPTY but not the
    // bit being added.
    EXPECT_EQ(heap->SetDebugFeatures(tZODov_Flags::FRAGMENTATION, tZODov_Flags::FRAGMENTATION, tZODov::NORMAL),
              static_cast<int32_t>(tTestHeap::QUIET | tZODov_Flags::EMPTY));
    // Claimed and free blocks have separate flag words that must change together and differ only
    // by EMPTY. The slow memory keeps its flags because the call named only the normal memory.
    EXPECT_EQ(heap.Mem().m_Flags.m_Value, tTestHeap::QUIET | tZODov_Flags::FRAGMENTATION);
    EXPECT_EQ(heap.Mem().m_EmptyFlags.m_Value, tTestHeap::QUIET | tZODov_Flags::FRAGMENTATION | tZODov_Flags::EMPTY);
    EXPECT_EQ(heap->m_SlowMem.m_Flags.m_Value, tTestHeap::QUIET);
    // Bits outside the feature mask are not features.
    heap->SetDebugFeatures(0xFFFFFFFF, 0xFFFFFFFF, tZODov::SLOW);
    EXPECT_EQ(heap->m_SlowMem.m_Flags.m_Value, tZODov_Flags::FEATUREMASK);

    tCapture capture;
    // An invalid memory type gives -1 and a report.
    EXPECT_EQ(heap->SetDebugFeatures(0, tZODov_Flags::FEATUREMASK, 0x84000000), -1);
    EXPECT_EQ(capture.Count("You failed to pass a valid memtype to SetDebugFeatures()"), 1);
}

TEST(ZODovHeap, StopNumbersReportAndTheOperationGoesOn)
{
    tTestHeap heap(1 << 20);
    tCapture capture;
    // The call is expected to return the current claim number, so one more is the number of the
    // next claim: at 40, both the stop and next are 41.
    const int32_t next = heap->StopOnClaimNum(heap.Mem().m_CurClaimNum + 1, 0) + 1;
    uint8_t* data = heap.Claim(100);
    EXPECT_NE(data, nullptr);
    // Counted before the size stop is set, because "Stop on claim size" contains this text too and
    // would be counted with it.
    EXPECT_EQ(capture.Count("Stop on claim"), 1);
    EXPECT_EQ(tTestHeap::BlockOf(data)->m_Flags.GetClaimNum()->m_ClaimNum, next);

    heap->StopOnReleaseNum(heap.Mem().m_CurReleaseNum + 1, tZODov::NORMAL);
    // The reallocation and size stops are set directly in their fields. Each stop number is one
    // above its counter, so the very next operation of that kind triggers it.
    heap.Mem().m_StopOnReallocNum = heap.Mem().m_CurReallocNum + 1;
    heap.Mem().m_StopOnClaimSize = 200;
    EXPECT_NE(heap->Realloc(data, 50, 0, 1, "test"), nullptr);
    EXPECT_EQ(capture.Count("Stop on realloc"), 1);
    heap->Release(data);
    EXPECT_EQ(capture.Count("Stop on release"), 1);
    // Sizes are rounded up to whole words, so 199 becomes (199 + 3) & ~3 = 200 and meets the stop
    // size.
    heap.Claim(199);
    EXPECT_EQ(capture.Count("Stop on claim size"), 1);
}

TEST(ZODovHeap, AutomaticChecksRunOncePerIntervalWithLazyChecks)
{
    tTestHeap heap(1 << 20,
                   tZODov_Flags::CLAIMNUM | tZODov_Flags::COOKIES | tZODov_Flags::AUTOCHECK | tZODov_Flags::LAZYCHECKS);
    tZODov_NormMem& memory = heap.Mem();
    memory.m_CheckCounter = 0;
    // A lazy check runs once the counter has passed the frequency, not when it reaches it. With a
    // frequency of 10, these 11 claims bring the counter to 11 unchecked; the next claim checks,
    // resets it to 0 and counts itself, giving 1.
    for (int32_t i = 0; i < memory.m_CheckFrequency + 1; ++i)
        heap.Claim(16);
    EXPECT_EQ(memory.m_CheckCounter, memory.m_CheckFrequency + 1) << "no check yet";
    uint8_t* checked = heap.Claim(16);
    EXPECT_EQ(memory.m_CheckCounter, 1) << "the check reset the counter; the claim counted";
    // The check records the kind, block and number of the operation that ran it. Overwrite reports
    // use this record to name the last moment the heap was known to be good.
    EXPECT_EQ(memory.m_CheckedType, tZODov_MemType::CTCLAIM);
    EXPECT_EQ(memory.m_pCheckedClaim, tTestHeap::BlockOf(checked));
    EXPECT_EQ(memory.m_CheckedNum, memory.m_CurClaimNum);

    // Without lazy checks every operation checks, and finds an overwrite at once.
    heap->SetDebugFeatures(0, tZODov_Flags::LAZYCHECKS, 0);
    // The claim was for 16 bytes, so this index is the first byte past the data, where the cookie
    // that guards the block's end begins.
    checked[16] = 0;
    tCapture capture;
    heap.Claim(16);
    EXPECT_EQ(capture.Count("Heap corrupt due to overwrite in your code."), 1);
    EXPECT_EQ(capture.LevelOf("MEMORY OVERWRITE DETECTED"), ASSERT_LIFE);
}

TEST(ZODovHeap, AnOverwriteReportNamesTheWordTheBlockAndTheLastGoodOperation)
{
    tTestHeap heap(1 << 20, tZODov_Flags::CLAIMNUM | tZODov_Flags::COOKIES | tZODov_Flags::DESCRIPTOR |
                                tZODov_Flags::AUTOCHECK | tZODov_Flags::LAZYCHECKS);
    uint8_t* first = heap.Claim(32, tZODov::NORMAL, 11, "First.cpp");
    uint8_t* second = heap.Claim(32, tZODov::NORMAL, 22, "Second.cpp");
    // Puts the counter past the frequency so that the next claim runs a lazy check and becomes the
    // last known good operation.
    heap.Mem().m_CheckCounter = heap.Mem().m_CheckFrequency + 1;
    uint8_t* third = heap.Claim(32, tZODov::NORMAL, 33, "Third.cpp"); // checked: the heap is known good here
    const int32_t goodClaim = heap.Mem().m_CurClaimNum;

    tZODov_Block* secondBlock = tTestHeap::BlockOf(second);
    // Flipping a bit with XOR changes the cookie whatever its value, and the same statement later
    // restores it.
    second[32] ^= 1; // the first post-cookie word
    {
        tCapture capture;
        EXPECT_FALSE(heap->CheckIntegrity(false, 0));
        ASSERT_EQ(capture.Reports().size(), 1u);
        const tReport& report = capture.Reports()[0];
        EXPECT_EQ(report.m_Level, ASSERT_LIFE);
        const std::string& text = report.m_Message;
        EXPECT_NE(text.find("MEMORY OVERWRITE DETECTED at " + Hex(second + 32) + " in the Normal Memory of Heap 0."),
                  std::string::npos)
            << text;
        // The address of the damage and that of the block are reported separately: the first is
        // the cookie word after the data, the second the header of the block that owns it.
        EXPECT_NE(text.find("Block header at " + Hex(secondBlock) + " is invalid because 'Post cookie corrupt'."),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("The block before it in the heap is at address " + Hex(tTestHeap::BlockOf(first))),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("First.cpp(11)"), std::string::npos) << text;
        EXPECT_NE(text.find("The heap was last known to be ok at claim " + std::to_string(goodClaim) +
                            " which claimed the following block:"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Third.cpp(33)"), std::string::npos) << text;
        EXPECT_NE(text.find("The memory corruption therefore occurred between that operation and this call."),
                  std::string::npos);
    }
    second[32] ^= 1;
    // Releasing the block that the last good check recorded makes the next report say so, instead
    // of describing a block that is gone. The cookie is repaired first, so the release meets an
    // intact heap.
    heap->Release(third);

    // The first block has no block before it; a released last-checked block is said to be released.
    first[-1] ^= 1;
    {
        tCapture capture;
        EXPECT_FALSE(heap->CheckIntegrity(false, tZODov::NORMAL));
        const std::string& text = capture.Reports().at(0).m_Message;
        EXPECT_NE(text.find("because 'Pre cookie corrupt'."), std::string::npos) << text;
        // Finding nothing is the pass here: the damaged block is the first in the heap, so there
        // is no earlier block to describe.
        EXPECT_EQ(text.find("The block before it"), std::string::npos) << text;
        EXPECT_NE(text.find(" which has since been released."), std::string::npos) << text;
    }
    first[-1] ^= 1;
    // A check that succeeds at the caller's request becomes the new last good operation, of the
    // user kind. The report further down therefore mentions CheckIntegrity instead of a claim.
    EXPECT_TRUE(heap->CheckIntegrity(false, 0));
    EXPECT_EQ(heap.Mem().m_CheckedType, tZODov_MemType::CTUSER);

    // An error that belongs to the next block's link shows no block before it either.
    tZODov_Block* block = tTestHeap::BlockOf(second);
    const uint32_t saved = block->m_pPrev.m_Physical;
    // The damaged link lies in the second block's header, but the mismatch shows at the first
    // block, whose next block no longer points back to it.
    block->m_pPrev.m_Physical = OSCachedToPhysical(block->m_pNext.Get());
    {
        tCapture capture;
        EXPECT_FALSE(heap->CheckIntegrity(false, 0));
        const std::string& text = capture.Reports().at(0).m_Message;
        EXPECT_NE(text.find("because '-Next block's previous pointer does not point to this block'."),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find("The block before it"), std::string::npos) << text;
        EXPECT_NE(text.find("when you last called CheckIntegrity."), std::string::npos) << text;
    }
    // The link must be whole again before the heap is walked by the thorough check below.
    block->m_pPrev.m_Physical = saved;
    EXPECT_TRUE(heap->CheckIntegrity(true, 0));
}

TEST(ZODovHeap, ABrokenFreeLinkIsReportedAsAnOverwrite)
{
    tTestHeap heap(1 << 20);
    // The second claim stays between this block and the rest of the free memory, so releasing this
    // one leaves two separate free blocks with a link between them to damage.
    uint8_t* a = heap.Claim(100);
    heap.Claim(100);
    heap->Release(a);
    tZODov_Block* free = heap.Mem().m_pStart;
    ASSERT_TRUE(free->IsEmpty());
    const uint32_t saved = free->GetNextFreeAddress()->m_Physical;
    // Points the link at memory near the global heap object, which is not a free block of this
    // private heap.
    free->GetNextFreeAddress()->m_Physical = OSCachedToPhysical(tZODov::m_pGlobalHeap_DoNotUseInCode) + 64;
    tCapture capture;
    EXPECT_FALSE(heap->CheckIntegrity(false, 0));
    const std::string& text = capture.Reports().at(0).m_Message;
    EXPECT_EQ(capture.Reports()[0].m_Level, ASSERT_LIFE);
    EXPECT_NE(text.find("MEMORY OVERWRITE DETECTED at " + Hex(free->GetNextFreeAddress()) +
                        " in the Normal Memory of Heap 0\n,The Next pointer in the block header is invalid.\nThe "
                        "block's debug data is as follows:\nFree block :"),
              std::string::npos)
        << text;
    // A claim that would take the free block after the link (the block before it cannot hold the alignment) finds
    // it too, and fails instead of following it.
    capture.Clear();
    // The alignment field is 8 here, so the data must start on a 256-byte boundary.
    EXPECT_EQ(heap.Claim(100, tZODov::NORMAL | 0x800), nullptr);
    EXPECT_EQ(capture.Count("The Next pointer in the block header is invalid."), 1);
    free->GetNextFreeAddress()->m_Physical = saved;
    EXPECT_TRUE(heap->CheckIntegrity(true, 0));
}

TEST(ZODovHeap, AThoroughCheckFindsAModifiedConstantBlock)
{
    // The CONSTANT feature has to be on for the heap to watch blocks marked by SetConstant.
    tTestHeap heap(1 << 20, tTestHeap::QUIET | tZODov_Flags::CONSTANT);
    uint8_t* data = heap.Claim(64, tZODov::NORMAL, 5, "Constant.cpp");
    heap->SetConstant(data, true);
    EXPECT_TRUE(heap->CheckIntegrity(true, 0));
    // The change lies inside the 64 bytes of data, so cookies and links stay intact and a quick
    // check has nothing to find.
    data[10] ^= 0xFF;
    EXPECT_TRUE(heap->CheckIntegrity(false, 0)) << "only a thorough check reads the data";
    tCapture capture;
    EXPECT_FALSE(heap->CheckIntegrity(true, 0));
    const std::string& text = capture.Reports().at(0).m_Message;
    EXPECT_NE(text.find("\nCONSTANT MEMORY BLOCK MODIFIED in the Normal Memory of Heap 0.\n,The block that has been "
                        "modified is:\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Constant.cpp(5)"), std::string::npos);
}

TEST(ZODovHeap, ReleasesOutOfClaimOrderAreTrackedAsFragmentation)
{
    tTestHeap heap(1 << 20, tTestHeap::QUIET | tZODov_Flags::FRAGMENTATION | tZODov_Flags::FRAGCHECK);
    uint8_t* a = heap.Claim(64);
    uint8_t* b = heap.Claim(64);
    uint8_t* c = heap.Claim(64);
    // Claims are chained in the order they were made, with the heap holding both ends: the oldest
    // here and the newest in m_pLastFragClaim. Releasing the newest just moves that end back by
    // one, to b.
    EXPECT_EQ(heap.Mem().m_pFirstClaim, tTestHeap::BlockOf(a));
    EXPECT_EQ(heap.Mem().m_pLastFragClaim, tTestHeap::BlockOf(c));
    EXPECT_FALSE(heap->CheckForFragmentation(0));
    {
        tCapture capture;
        heap->Release(c); // the newest: no fragmentation
        EXPECT_TRUE(capture.Reports().empty());
        EXPECT_EQ(heap.Mem().m_pLastFragClaim, tTestHeap::BlockOf(b));
    }
    uint8_t* d = heap.Claim(64);
    tCapture capture;
    // The chain is now a, b, d, so b is no longer the newest and its release leaves a gap in the
    // claim order.
    heap->Release(b);
    EXPECT_EQ(capture.Count("Fragmentation occured."), 1);
    const tZODov_FragPtrs* frag = tTestHeap::BlockOf(d)->m_Flags.GetFragPtrs();
    EXPECT_EQ(frag->GetPrev(), tTestHeap::BlockOf(a));
    // The lowest bit of the stored pointer marks that something between the two blocks was
    // released out of order. Block addresses leave that bit free, and GetPrev returns the address
    // without it.
    EXPECT_EQ(frag->m_pPrev & 1, 1u);
    EXPECT_TRUE(heap->CheckForFragmentation(0));
    EXPECT_FALSE(heap->CheckIntegrity(true, 0)) << "a thorough check counts fragmentation as a failure";
    EXPECT_TRUE(heap->CheckIntegrity(false, 0));
}

TEST(ZODovInterface, IntegrityOfAllHeapsFailsWhenAnyHeapIsCorrupt)
{
    uint8_t* onHeap0 = static_cast<uint8_t*>(tZODov::Claim(64, tZODov::NORMAL | 0x10, __LINE__, __FILE__));
    uint8_t* onHeap1 = static_cast<uint8_t*>(tZODov::Claim(64, tZODov::NORMAL | 0x20, __LINE__, __FILE__));
    EXPECT_TRUE(tZODov::CheckIntegrity(false, 0));
    // The first byte after the 64 claimed ones belongs to the cookie, so this corrupts heap 0 and
    // leaves heap 1 alone. A memory type of 0 checks every heap, while a heap field limits the
    // check to one.
    onHeap0[64] ^= 1;
    {
        tCapture capture;
        EXPECT_FALSE(tZODov::CheckIntegrity(false, 0));
        EXPECT_TRUE(tZODov::CheckIntegrity(false, tZODov::NORMAL | 0x20)) << "heap 1 alone is intact";
        EXPECT_FALSE(tZODov::CheckIntegrity(false, tZODov::NORMAL | 0x10));
    }
    // These are the program's own heaps, which other tests also claim from, so the cookie is
    // restored before the blocks are released.
    onHeap0[64] ^= 1;
    EXPECT_TRUE(tZODov::CheckIntegrity(true, 0));
    tZODov::Release(onHeap0);
    tZODov::Release(onHeap1);
}
