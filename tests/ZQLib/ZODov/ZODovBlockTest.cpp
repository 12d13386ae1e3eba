// Block headers: sizes and section order from the feature word, cookies, constant checksums and validation.
#include "ZODovCapture.h"
#include "ZODovTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using F = tZODov_Flags;
// One 32-bit word after the sections of a claimed block, leading from the data back to its header.
// The pre-cookies, if there are any, stand between it and the data.
constexpr int32_t BACKPOINTER = 4;
constexpr int32_t PRECOOKIES = 4 * F::m_NumPreCookies;
} // namespace

// Checks the header's size and the bytes behind the data for a range of feature words, first
// against the section types and then against fixed figures.
TEST(ZODovBlockHeader, SizesFollowTheFeatureWord)
{
    struct tCase
    {
        uint32_t m_Word;
        int32_t m_Header;
        // Bytes behind the data, which only the cookies need.
        int32_t m_Post;
    };
    // EMPTY overrides the section bits: with 0x5FC beside it the size is still that of a free
    // header. CLEARCLAIM, AUTOCHECK and LAZYCHECKS have no section, so their header is as large as
    // that of a word of 0.
    const tCase cases[] = {
        {F::EMPTY | 0x5FC, F::FREEHEADER, 0},
        {0, F::FIXEDHEADER + BACKPOINTER, 0},
        {F::CLEARCLAIM | F::AUTOCHECK | F::LAZYCHECKS, F::FIXEDHEADER + BACKPOINTER, 0},
        {F::COOKIES, F::FIXEDHEADER + int32_t{sizeof(tZODov_Cookies)} + BACKPOINTER + PRECOOKIES,
         4 * F::m_NumPostCookies},
        {F::DESCRIPTOR, F::FIXEDHEADER + int32_t{sizeof(tZODov_Descriptor)} + BACKPOINTER, 0},
        {F::FRAGMENTATION | F::CONSTANT,
         F::FIXEDHEADER + int32_t{sizeof(tZODov_FragPtrs) + sizeof(tZODov_Constant)} + BACKPOINTER, 0},
        {F::BLOCKEND, F::FIXEDHEADER + int32_t{sizeof(tZODov_BlockEnd)} + BACKPOINTER, 0},
        {0x5FC,
         F::FIXEDHEADER + int32_t{sizeof(tZODov_ClaimNum) + sizeof(tZODov_Cookies) + sizeof(tZODov_Descriptor)} +
             BACKPOINTER + PRECOOKIES,
         4 * F::m_NumPostCookies},
    };
    for (const tCase& c : cases)
    {
        const F word{c.m_Word};
        EXPECT_EQ(word.GetSize(), c.m_Header) << std::hex << c.m_Word;
        EXPECT_EQ(word.GetPostSize(), c.m_Post) << std::hex << c.m_Word;
    }
    // The console's figures: a free header, a release-build header and a development-build header.
    EXPECT_EQ(F{F::EMPTY}.GetSize(), 28);
    // 20 bytes of fixed header and 4 of back pointer.
    EXPECT_EQ(F{0}.GetSize(), 24);
    // The same 24 bytes, 4 for the pre-cookie and 24 for the claim number, cookies and descriptor
    // together make 52.
    EXPECT_EQ(F{0x5FC}.GetSize(), 52);
}

TEST(ZODovBlockHeader, SectionsFollowTheFixedHeaderInTheirOrder)
{
    const F all{F::BLOCKEND | F::FRAGMENTATION | F::CONSTANT | F::CLAIMNUM | F::COOKIES | F::DESCRIPTOR};
    // A running offset. Each check below first adds the size of the section before the one it asks
    // for, so the checks depend on their order.
    int32_t expected = F::FIXEDHEADER;
    EXPECT_EQ(all.Offset<F::BLOCKEND>(), expected);
    EXPECT_EQ(all.Offset<F::FRAGMENTATION>(), expected += int32_t{sizeof(tZODov_BlockEnd)});
    EXPECT_EQ(all.Offset<F::CONSTANT>(), expected += int32_t{sizeof(tZODov_FragPtrs)});
    EXPECT_EQ(all.Offset<F::CLAIMNUM>(), expected += int32_t{sizeof(tZODov_Constant)});
    EXPECT_EQ(all.Offset<F::COOKIES>(), expected += int32_t{sizeof(tZODov_ClaimNum)});
    EXPECT_EQ(all.Offset<F::DESCRIPTOR>(), expected += int32_t{sizeof(tZODov_Cookies)});
    // Behind the last section come the back pointer and the pre-cookies, which count towards the
    // header but have no offset of their own here.
    EXPECT_EQ(all.GetSize(), expected + int32_t{sizeof(tZODov_Descriptor)} + BACKPOINTER + PRECOOKIES);

    const F someAbsent{F::CLAIMNUM | F::DESCRIPTOR};
    // An absent section answers 0, which cannot be mistaken for a real offset, as those start at
    // the end of the fixed header.
    EXPECT_EQ(someAbsent.Offset<F::COOKIES>(), 0);
    // Absent sections leave no gap: without cookies the descriptor directly follows the claim
    // number.
    EXPECT_EQ(someAbsent.Offset<F::DESCRIPTOR>(), F::FIXEDHEADER + int32_t{sizeof(tZODov_ClaimNum)});
    EXPECT_EQ(F{all.m_Value | F::EMPTY}.Offset<F::DESCRIPTOR>(), 0) << "a free block has no sections";
}

TEST(ZODovBlockHeader, ClaimedBlockRecordsItsSections)
{
    tTestHeap heap(1 << 20, tTestHeap::QUIET);
    uint8_t* data = heap.Claim(40, tZODov::NORMAL, 1234, "Dir/File.cpp");
    tZODov_Block* block = tTestHeap::BlockOf(data);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->m_pData.Get(), data);
    EXPECT_EQ(block->m_pMType.Get(), &heap.Mem());
    EXPECT_EQ(block->GetDataSize(), 40);
    const tZODov_Descriptor* descriptor = block->m_Flags.GetDescriptor();
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->m_ID, 1234);
    EXPECT_STREQ(descriptor->m_pName.Get(), "Dir/File.cpp");
    EXPECT_EQ(descriptor->m_BudgetID, -1);
    // The heap's counter holds this block's number only until the next claim, so it is compared
    // before the second claim below.
    EXPECT_EQ(block->m_Flags.GetClaimNum()->m_ClaimNum, heap.Mem().m_CurClaimNum);
    // The back pointer and pre-cookie sit just before the data.
    uint32_t* words = reinterpret_cast<uint32_t*>(data);
    // Seen as 32-bit words, words[-1] is the 4 bytes just before the data and words[-2] the 4
    // before those. The back pointer is a physical address, which tZODovAddr turns into a pointer
    // again.
    EXPECT_EQ(words[-1], tZODov_HeapI::m_PreCookie);
    EXPECT_EQ(tZODovAddr<tZODov_Block>{words[-2]}.Get(), block);
    // Claimed data carries the claim pattern; a claim without a file records "KBM".
    for (int32_t i = 0; i < 40; ++i)
        ASSERT_EQ(data[i], tZODov_Block::m_InitMemoryValue & 0xFF);
    uint8_t* unnamed = heap.Claim(40, tZODov::NORMAL, -1, nullptr);
    EXPECT_STREQ(tTestHeap::BlockOf(unnamed)->m_Flags.GetDescriptor()->m_pName.Get(), "KBM");
    // Released memory carries the release pattern beyond the free header.
    heap->Release(data);
    // This heap's headers hold a claim number, cookies and a descriptor, so they are longer than
    // the 28 bytes of a free header. The old data therefore starts beyond what the free header
    // overwrites.
    EXPECT_EQ(data[0], tZODov_HeapI::m_ClearReleasedMemoryValue & 0xFF);
}

TEST(ZODovBlockHeader, CookiesGuardTheDataAndNameTheOverwrittenWord)
{
    tTestHeap heap(1 << 20, tTestHeap::QUIET);
    uint8_t* data = heap.Claim(6, tZODov::NORMAL | tZODov::ZERO); // zero-filled claims never come from a pool
    tZODov_Block* block = tTestHeap::BlockOf(data);
    ASSERT_NE(block, nullptr);
    // The 6 bytes asked for are rounded up to 8, so the post cookie starts on a whole word. The
    // two extra bytes count as data.
    EXPECT_EQ(block->GetDataSize(), 8);
    EXPECT_EQ(block->m_Flags.GetCookies()->m_pPostCookie.Get(), data + 8);
    for (uint8_t* word = data + 8; word < block->GetEnd(); word += 4)
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(word), tZODov_HeapI::m_PostCookie);
    EXPECT_TRUE(block->IsValid(heap.Get()));

    struct tCase
    {
        int32_t m_Byte; // offset of the byte written, from the data
        const char* m_Error;
        int32_t m_Word; // offset of the word blamed, from the data
    };
    // The blame falls on the start of the damaged word, not on the byte: byte 11 is the last of
    // the cookie word at 8, and byte -1 the last of the one at -4.
    const tCase cases[] = {
        {8, "Post cookie corrupt", 8}, {11, "Post cookie corrupt", 8}, {-1, "Pre cookie corrupt", -4}};
    for (const tCase& c : cases)
    {
        const uint8_t saved = data[c.m_Byte];
        // XOR with a value other than 0 changes the byte whatever it held, so the damage is
        // certain.
        data[c.m_Byte] ^= 0x5A;
        EXPECT_FALSE(block->IsValid(heap.Get())) << c.m_Byte;
        EXPECT_STREQ(tZODov_HeapI::GetValidError(), c.m_Error);
        EXPECT_EQ(tZODov_HeapI::GetMemoryOverwrite(), data + c.m_Word);
        data[c.m_Byte] = saved;
        // The saved byte makes the block valid again, so each case starts from a sound block.
        EXPECT_TRUE(block->IsValid(heap.Get()));
    }
    // Writing within the data, up to the post cookie, is no overwrite. (Byte by byte: under AddressSanitizer the two
    // bytes past the claim's size are closed to the runtime's checked fill.)
    for (volatile uint8_t* p = data; p < data + 8; ++p)
        *p = 0x11;
    EXPECT_TRUE(block->IsValid(heap.Get()));
}

TEST(ZODovBlockHeader, WithoutCookiesTheDataRunsToTheNextBlock)
{
    tTestHeap heap(1 << 20, 0);
    uint8_t* first = heap.Claim(100);
    uint8_t* second = heap.Claim(100);
    tZODov_Block* block = tTestHeap::BlockOf(first);
    EXPECT_EQ(heap.HeaderSize(), F::FIXEDHEADER + BACKPOINTER);
    // No cookie marks the end of the data, so its size is the distance to the next header. That
    // can include padding, hence the "at least 100" below.
    EXPECT_EQ(block->GetDataSize(), Distance(first, block->m_pNext.Get()));
    EXPECT_EQ(tTestHeap::BlockOf(second), block->m_pNext.Get());
    EXPECT_GE(block->GetDataSize(), 100);
}

// Breaks one header word at a time and checks the message and the address blamed, then puts the
// word back.
TEST(ZODovBlockHeader, ValidationNamesTheFirstBrokenField)
{
    tTestHeap heap(1 << 20, tTestHeap::QUIET);
    uint8_t* data = heap.Claim(64);
    uint8_t* after = heap.Claim(64);
    tZODov_Block* block = tTestHeap::BlockOf(data);
    tZODov_Block* next = tTestHeap::BlockOf(after);
    tZODov_Block* free = heap.Mem().FirstFree();
    ASSERT_TRUE(block && next && free && free->IsEmpty());
    // An address inside the arena that is no header: the start of heap 0's region.
    const uint32_t inArena = OSCachedToPhysical(tZODov::m_pGlobalHeap_DoNotUseInCode) + 64;

    struct tCase
    {
        const char* m_Name;
        tZODov_Block* m_pBlock;
        // The word to break. It need not lie in m_pBlock, the block that is validated.
        uint32_t* m_pWord;
        uint32_t m_Value;
        const char* m_Error;
        const void* m_Overwrite;
    };
    // "previous" and "back link" break the same word, the m_pPrev of next. Validated from next it
    // is a bad address; validated from block it is a link that does not lead back, and the blame
    // still falls on next's field. For "next" the block itself is blamed, not the field.
    const tCase cases[] = {
        {"memory type", block, &block->m_pMType.m_Physical, inArena, "m_pMType Overwritten", &block->m_pMType},
        {"next", block, &block->m_pNext.m_Physical, 0, "Next pointer is an invalid address", block},
        {"previous", next, &next->m_pPrev.m_Physical, inArena, "Previous pointer invalid address", &next->m_pPrev},
        {"back link", block, &next->m_pPrev.m_Physical, OSCachedToPhysical(free),
         "-Next block's previous pointer does not point to this block", &next->m_pPrev},
        {"data", block, &block->m_pData.m_Physical, inArena, "Block is claimed and has an invalid data address",
         &block->m_pData},
        {"free data", free, &free->m_pData.m_Physical, OSCachedToPhysical(data),
         "Block is empty but has a non null data pointer", &free->m_pData},
    };
    for (const tCase& c : cases)
    {
        // An ASSERT, so that a header left broken by an earlier case ends the test instead of
        // confusing the later ones.
        ASSERT_TRUE(c.m_pBlock->IsValid(heap.Get())) << c.m_Name;
        const uint32_t saved = *c.m_pWord;
        *c.m_pWord = c.m_Value;
        EXPECT_FALSE(c.m_pBlock->IsValid(heap.Get())) << c.m_Name;
        EXPECT_STREQ(tZODov_HeapI::GetValidError(), c.m_Error) << c.m_Name;
        EXPECT_EQ(tZODov_HeapI::GetMemoryOverwrite(), c.m_Overwrite) << c.m_Name;
        *c.m_pWord = saved;
        EXPECT_TRUE(c.m_pBlock->IsValid(heap.Get())) << c.m_Name;
    }
    // The copy has the same contents but lies on the stack, so its address alone makes it invalid.
    // No word is to blame, and the overwrite address of the last case must not linger.
    tZODov_Block outside = *block;
    EXPECT_FALSE(outside.IsValid(heap.Get()));
    EXPECT_STREQ(tZODov_HeapI::GetValidError(), "Invalid address");
    EXPECT_EQ(tZODov_HeapI::GetMemoryOverwrite(), nullptr);
}

namespace
{
// The 4 bytes whose CRC-32 is 0: the CRC of 4 bytes is an affine bijection of them, solved over GF(2).
uint32_t ZeroCRCWord()
{
    auto crc = [](uint32_t word) { return tZODov::CalcCRC(&word, 4); };
    // The CRC of a word is this constant XORed with a linear function of the word's bits, so a CRC
    // of 0 needs bits whose linear part equals the constant.
    const uint32_t constant = crc(0);
    uint32_t columns[32];
    // The CRC of a single bit, with the constant taken out, is that bit's share of the linear
    // part.
    for (int bit = 0; bit < 32; ++bit)
        columns[bit] = crc(1u << bit) ^ constant;
    // Solve sum(x_i * columns[i]) = constant by elimination on the rows of the matrix.
    uint64_t rows[32];
    // One equation for each bit of the CRC: bits 0 to 31 of a row say which bits of the word take
    // part, and bit 32 holds the right-hand side.
    for (int row = 0; row < 32; ++row)
    {
        rows[row] = ((constant >> row) & 1ull) << 32;
        for (int bit = 0; bit < 32; ++bit)
            rows[row] |= static_cast<uint64_t>((columns[bit] >> row) & 1u) << bit;
    }
    // Row moves on only when a pivot is found, so it never runs ahead of bit and stays inside the
    // array.
    for (int bit = 0, row = 0; bit < 32; ++bit)
    {
        int pivot = row;
        while (pivot < 32 && !((rows[pivot] >> bit) & 1))
            ++pivot;
        if (pivot == 32)
            continue;
        std::swap(rows[pivot], rows[row]);
        // Clears the column above the pivot as well as below it, so no back substitution is
        // needed. XOR of the whole 64 bits carries the right-hand side along.
        for (int other = 0; other < 32; ++other)
            if (other != row && ((rows[other] >> bit) & 1))
                rows[other] ^= rows[row];
        ++row;
    }
    uint32_t word = 0;
    // Each row now has one coefficient left, and bit 32 is the value of that unknown: a row with
    // only bits 5 and 32 set means that bit 5 of the word is 1.
    for (int row = 0; row < 32; ++row)
        for (int bit = 0; bit < 32; ++bit)
            if ((rows[row] >> bit) & 1)
            {
                word |= static_cast<uint32_t>((rows[row] >> 32) & 1) << bit;
                break;
            }
    return word;
}
} // namespace

TEST(ZODovBlockHeader, ConstantBlocksAreChecksummed)
{
    EXPECT_EQ(tZODov::CalcCRC("", 0), 0u);
    // The well-known check value of the standard CRC-32.
    EXPECT_EQ(tZODov::CalcCRC("123456789", 9), 0xCBF43926u);

    tTestHeap heap(1 << 20, tTestHeap::QUIET | F::CONSTANT);
    // The claim is exactly as long as the solved word, so the block's checksum covers those 4
    // bytes and nothing else.
    uint8_t* data = heap.Claim(4, tZODov::NORMAL | tZODov::ZERO);
    tZODov_Block* block = tTestHeap::BlockOf(data);
    const uint32_t word = ZeroCRCWord();
    ASSERT_EQ(tZODov::CalcCRC(&word, 4), 0u);
    std::memcpy(data, &word, 4);
    heap->SetConstant(data, true);
    EXPECT_EQ(block->m_Flags.GetConstant()->m_CRC, 1) << "a checksum of 0 would read as not constant";
    // The data's real CRC is 0 while 1 is stored, so the check has to make the same substitution
    // to accept the unchanged block.
    EXPECT_TRUE(block->m_Flags.CheckConstant());
    data[0] ^= 1;
    EXPECT_FALSE(block->m_Flags.CheckConstant());
    EXPECT_STREQ(tZODov_HeapI::GetValidError(), "Block has been modified and is set to constant");
    heap->SetConstant(data, false);
    // The data is still altered at this point; the block passes because it no longer counts as
    // constant.
    EXPECT_TRUE(block->m_Flags.CheckConstant());
}

TEST(ZODovBlockHeader, DebugStringsDescribeTheBlock)
{
    tTestHeap heap(1 << 20, tTestHeap::QUIET);
    uint8_t* data = heap.Claim(24, tZODov::NORMAL, 77, "Some/Dir/Thing.cpp");
    tZODov_Block* block = tTestHeap::BlockOf(data);
    // Read from the block, so the expected text does not depend on how many claims the heap has
    // made.
    const int32_t claimNum = block->m_Flags.GetClaimNum()->m_ClaimNum;
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  " -1  Some/Dir/Thing.cpp(77) :pData 0x%X Size = 24 ClaimNum = %d Block = 0x%x\n",
                  OSCachedToPhysical(data), claimNum, OSCachedToPhysical(block));
    EXPECT_STREQ(block->GetDebugString(), expected);

    // A free block has no data or sections to describe, so its text gives the size of the whole
    // block.
    tZODov_Block* free = heap.Mem().FirstFree();
    std::snprintf(expected, sizeof expected, "Free block :Size = %d Block = 0x%x\n", free->GetSize(),
                  OSCachedToPhysical(free));
    EXPECT_STREQ(free->GetDebugString(), expected);

    // Stands before Mark, so anything Mark printed would be captured too and fail the exact
    // comparison below.
    tCapture capture;
    heap->Mark(data, true);
    block->PrintBlock();
    // Unlike the debug string, the printed line drops the file's directories, writes the data
    // address in lower case and says that the block is marked.
    std::snprintf(expected, sizeof expected, "Thing.cpp(77) :pData 0x%x Size = 24 ClaimNum = %d Marked Block = 0x%x\n",
                  OSCachedToPhysical(data), claimNum, OSCachedToPhysical(block));
    EXPECT_EQ(capture.Printed(), expected);
}
