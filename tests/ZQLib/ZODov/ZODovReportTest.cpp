// Memory reports: the claim list, the breakdown tree, the block list, budgets and the block iterator.
#include "ZODov/ZODov.h"
#include "ZODovCapture.h"
#include "ZODovTestSupport.h"
#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

namespace
{
// The size of the whole block as the heap counts it, not the size asked for. The claim list and
// the tree add up these sizes, so the tests compute their expected numbers from them.
int32_t BlockSize(const void* data)
{
    return tTestHeap::BlockOf(data)->GetSize();
}

// The attribute lets the compiler check the arguments against the format. It sits on a separate
// declaration because GCC does not accept it after the parameters of a definition.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// A node's name ends at m_Length, not at a terminator, so a group such as "src/" can be the first
// 4 characters of a longer name.
std::string Name(const tTreeSize* node)
{
    return std::string(node->GetName(), static_cast<size_t>(node->m_Length));
}
} // namespace

TEST(ZODovReport, TheClaimListSumsClaimsBySourceLine)
{
    tTestHeap heap(1 << 20);
    uint8_t* a = heap.Claim(100, tZODov::NORMAL, 42, "Dump.cpp");
    uint8_t* b = heap.Claim(200, tZODov::NORMAL, 42, "Dump.cpp");
    uint8_t* other = heap.Claim(64, tZODov::NORMAL, 7, "Other.cpp");
    uint8_t* c = heap.Claim(300, tZODov::NORMAL, 42, "Dump.cpp");
    const int32_t total = BlockSize(a) + BlockSize(b) + BlockSize(c);
    const std::string header = "Filename,Line,Number of claims,Total claim size,Average claim size\n";
    {
        tCapture capture;
        heap->DumpClaimList(false);
        // The average is an integer division, so a remainder is dropped here as in the report.
        EXPECT_EQ(capture.Printed(), header + Format("\"Dump.cpp\",42,3,%d,%d\n", total, total / 3) +
                                         Format("\"Other.cpp\",7,1,%d,%d\n", BlockSize(other), BlockSize(other)));
    }
    heap->Mark(b, true);
    tCapture capture;
    heap->DumpClaimList(true);
    // With the argument true the marked block b drops out of the count, the total and the average:
    // three claims become two.
    const int32_t unmarked = BlockSize(a) + BlockSize(c);
    EXPECT_EQ(capture.Printed(), header + Format("\"Dump.cpp\",42,2,%d,%d\n", unmarked, unmarked / 2) +
                                     Format("\"Other.cpp\",7,1,%d,%d\n", BlockSize(other), BlockSize(other)));
}

TEST(ZODovReport, BlocksWithoutDescriptorsAreListedAsUnknown)
{
    tTestHeap heap(1 << 20, 0);
    uint8_t* a = heap.Claim(100, tZODov::NORMAL, 42, "Lost.cpp");
    uint8_t* b = heap.Claim(100, tZODov::NORMAL, 43, "Lost.cpp");
    tCapture capture;
    heap->DumpClaimList(false);
    const int32_t total = BlockSize(a) + BlockSize(b);
    EXPECT_NE(capture.Printed().find(Format("\"UnK\",-1,2,%d,%d\n", total, total / 2)), std::string::npos)
        << capture.Printed();
}

TEST(ZODovReport, TheBreakdownTreeGroupsClaimsByFileNamePrefixAndLine)
{
    tTestHeap heap(1 << 20);
    uint8_t* a10 = heap.Claim(100, tZODov::NORMAL, 10, "src/a.cpp");
    uint8_t* a10again = heap.Claim(300, tZODov::NORMAL, 10, "src/a.cpp");
    const int32_t sizeA10 = BlockSize(a10) + BlockSize(a10again);
    {
        const tTreeSize* root = heap->CalcTreeBreakdown(false);
        ASSERT_NE(root, nullptr);
        // One file with one line needs no levels: a single node below the root carries the full
        // name, the line and both claims.
        const tTreeSize* node = root->m_pChild;
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->m_pNext, nullptr);
        EXPECT_EQ(Name(node), "src/a.cpp");
        EXPECT_EQ(node->m_pDesc->m_ID, 10);
        EXPECT_EQ(node->m_NumClaims, 2);
        EXPECT_EQ(node->m_Size, sizeA10);
        EXPECT_EQ(node->m_MaxClaimSize, BlockSize(a10again));
        EXPECT_EQ(node->m_pChild, nullptr);
    }
    uint8_t* a20 = heap.Claim(50, tZODov::NORMAL, 20, "src/a.cpp");
    uint8_t* b5 = heap.Claim(70, tZODov::NORMAL, 5, "src/b.cpp");
    const tTreeSize* root = heap->CalcTreeBreakdown(false);
    const tTreeSize* prefix = root->m_pChild;
    ASSERT_NE(prefix, nullptr);
    EXPECT_EQ(prefix->m_pNext, nullptr);
    EXPECT_EQ(Name(prefix), "src/");
    EXPECT_EQ(prefix->m_NumClaims, 4);
    EXPECT_EQ(prefix->m_Size, sizeA10 + BlockSize(a20) + BlockSize(b5));

    const tTreeSize* fileA = prefix->m_pChild;
    ASSERT_NE(fileA, nullptr);
    EXPECT_EQ(Name(fileA), "src/a.cpp");
    EXPECT_EQ(fileA->m_NumClaims, 3);
    EXPECT_EQ(fileA->m_Size, sizeA10 + BlockSize(a20));
    // src/a.cpp now has two lines, so it gets a child for each, and its own count of 3 is their
    // sum.
    const tTreeSize* line10 = fileA->m_pChild;
    ASSERT_NE(line10, nullptr);
    const tTreeSize* line20 = line10->m_pNext;
    ASSERT_NE(line20, nullptr);
    EXPECT_EQ(line10->m_pDesc->m_ID, 10);
    EXPECT_EQ(line10->m_NumClaims, 2);
    EXPECT_EQ(line20->m_pDesc->m_ID, 20);
    EXPECT_EQ(line20->m_NumClaims, 1);
    EXPECT_EQ(line20->m_pNext, nullptr);

    const tTreeSize* fileB = fileA->m_pNext;
    ASSERT_NE(fileB, nullptr);
    EXPECT_EQ(Name(fileB), "src/b.cpp");
    // This file has one line, so the number sits on the file's node itself.
    EXPECT_EQ(fileB->m_pDesc->m_ID, 5);
    EXPECT_EQ(fileB->m_Size, BlockSize(b5));
    EXPECT_EQ(fileB->m_pNext, nullptr);

    // Marked blocks can be left out, and the tree's own nodes never count.
    heap->Mark(true);
    // With every block marked, a tree that leaves marked blocks out is a bare root.
    EXPECT_EQ(heap->CalcTreeBreakdown(true)->m_pChild, nullptr);
    heap->Mark(false);
    EXPECT_EQ(heap->CalcTreeBreakdown(false)->m_pChild->m_NumClaims, 4);
    EXPECT_EQ(tZODov::CalcTreeBreakdown(false)->m_pChild == nullptr, false) << "heap 0 holds this test's heap";
}

TEST(ZODovReport, TheBlockListPrintsEveryBlockOfEveryMemoryType)
{
    tTestHeap heap(1 << 20);
    uint8_t* a = heap.Claim(100, tZODov::NORMAL, 3, "dir/List.cpp");
    uint8_t* b = heap.Claim(40, tZODov::NORMAL, 4, "dir/List.cpp");
    heap->Mark(b, true);
    tCapture capture;
    // The argument true leaves out marked blocks, so the expected text has no line for b. The free
    // block behind it is still listed.
    heap->PrintBreakDown(true, 0);
    tZODov_NormMem& memory = heap.Mem();
    const tZODov_Block* free = memory.FirstFree();
    // Addresses are printed in their physical form, so the expected ones go through the same
    // conversion. The claim shows the 100 bytes asked for and its file without the directory,
    // while the free block shows its whole size.
    const std::string expected =
        "Sort currently ignored\n" +
        Format("<h1> Heap 0x%X to 0x%X ordered by address</h1>\n", OSCachedToPhysical(heap.Get()),
               OSCachedToPhysical(memory.m_pEnd)) +
        Format("<h1> Normal memory 0x%X to 0x%X</h1>\n", OSCachedToPhysical(memory.m_pStart),
               OSCachedToPhysical(memory.m_pEnd)) +
        Format("List.cpp(3) :pData 0x%x Size = 100 ClaimNum = %d Block = 0x%x\n", OSCachedToPhysical(a),
               tTestHeap::BlockOf(a)->m_Flags.GetClaimNum()->m_ClaimNum, OSCachedToPhysical(tTestHeap::BlockOf(a))) +
        Format("Free block : Size = %d Block = 0x%x\n", free->GetSize(), OSCachedToPhysical(free)) +
        "<h1> ByPass Memory</h1>\n<h1> Slow Memory</h1>\n<hr>\n";
    EXPECT_EQ(capture.Printed(), expected);
}

TEST(ZODovReport, TheIteratorWalksNormalMemoryToItsEndBlock)
{
    tTestHeap heap(1 << 20);
    std::vector<tZODov_Block*> expected;
    // In a fresh heap these claims lie one after another, so claim order is also the address order
    // of the walk.
    for (int32_t size : {100, 200, 300})
        expected.push_back(tTestHeap::BlockOf(heap.Claim(size)));
    expected.push_back(expected.back()->m_pNext); // the free rest
    // The end block is handed out by the iterator too; End() becomes true only after it.
    expected.push_back(heap.Mem().m_pEnd);
    std::vector<tZODov_Block*> walked;
    // GetAndProgress returns the current block and steps on, which is why the loop has no
    // increment.
    for (tZODov_Iterator it(heap.Get()); !it.End();)
        walked.push_back(it.GetAndProgress());
    EXPECT_EQ(walked, expected);
    EXPECT_TRUE(tZODov_Iterator(nullptr).End());

    heap->Mark(true);
    // The walked list includes the free rest and the end block, so marking has to reach those as
    // well as the claims.
    EXPECT_TRUE(std::all_of(walked.begin(), walked.end(), [](tZODov_Block* b) { return b->m_Flags.IsMarked(); }));
    heap->Mark(false);
    EXPECT_TRUE(std::none_of(walked.begin(), walked.end(), [](tZODov_Block* b) { return b->m_Flags.IsMarked(); }));
}

TEST(ZODovReport, BudgetsAreChargedByDescriptorsAndReportedWhenExceeded)
{
    using tBudget = tZODov_HeapI::tBudget;
    tTestHeap heap(1 << 20);
    tCapture capture;
    heap->PopBudget(); // an empty stack: nothing happens
    // The stack position is static, so it belongs to no single heap, and -1 means empty. A test
    // must leave it at -1 for the ones that follow.
    EXPECT_EQ(tBudget::m_StackPosition, -1);
    EXPECT_TRUE(capture.Reports().empty());

    heap->SetBudgetID(5, "Sound", 1000);
    heap->PushBudget(5, 2, "Bank");
    uint8_t* data = heap.Claim(2000, tZODov::NORMAL, 9, "Budget.cpp");
    const tZODov_Descriptor* descriptor = tTestHeap::BlockOf(data)->m_Flags.GetDescriptor();
    EXPECT_EQ(descriptor->m_BudgetID, 5);
    EXPECT_EQ(descriptor->m_BudgetSubID, 2);
    EXPECT_STREQ(descriptor->m_pBudgetString.Get(), "Bank");
    // The charge is the 2000 bytes asked for, not the larger block. That is 1000 over the limit,
    // which the report below shows as 1KB.
    EXPECT_EQ(heap->GetBudgetUse(5), 2000);
    // rfind with position 0 tests only the start of the string, so the text after the colon is
    // left open.
    EXPECT_EQ(std::string(tTestHeap::BlockOf(data)->GetDebugString()).rfind("Sound 2 Bank Budget.cpp(9) :", 0), 0u);
    // A resize in place moves the charge to the new size.
    EXPECT_EQ(heap->Realloc(data, 1200, 0, 1, "test"), data);
    EXPECT_EQ(heap->GetBudgetUse(5), 1200);
    EXPECT_NE(heap->Realloc(data, 2000, 0, 1, "test"), nullptr) << "the split-off rest is free again";
    EXPECT_EQ(heap->GetBudgetUse(5), 2000);
    heap->PopBudget();
    EXPECT_EQ(capture.Count("Memory budget exceeded (Sound by 1KB)"), 1);
    EXPECT_EQ(capture.LevelOf("Memory budget exceeded"), ASSERT_WARNING);
    // The budget was popped before this release, and the use still falls to 0: the refund follows
    // the ID kept in the block's descriptor, not the top of the stack.
    heap->Release(data);
    EXPECT_EQ(heap->GetBudgetUse(5), 0);

    capture.Clear();
    // One push more than the stack has room for, so exactly one overflow is reported.
    for (int32_t i = 0; i < tBudget::STACKSIZE + 1; ++i)
        heap->PushBudget(1, i, "Deep");
    EXPECT_EQ(capture.Count("Budget stack overflow"), 1);
    EXPECT_EQ(capture.LevelOf("Budget stack overflow"), ASSERT_IMPORTANT);
    // As many pops as pushes must end at -1, since a pop on an empty stack does nothing.
    for (int32_t i = 0; i < tBudget::STACKSIZE + 1; ++i)
        heap->PopBudget();
    EXPECT_EQ(tBudget::m_StackPosition, -1);
    // Takes back the name and the 1000-byte limit set above.
    heap->SetBudgetID(5, nullptr, 0xFFFFFFFF);
}
