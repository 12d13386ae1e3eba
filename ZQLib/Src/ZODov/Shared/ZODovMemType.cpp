// The base of the memory types: statistics, claim/release numbering with their traps, automatic integrity checks and
// their reports, the claim-order list, the printed reports (block list, breakdown tree, claim list), budgets, the block
// iterator, and the bypass and slow memory types that this host does not support.
#include "ZODov/ZODovHeap.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Appends formatted text at pos and returns the place of the terminator, so calls can be chained
// without testing for a full buffer. With 10 bytes left and 15 characters to write, vsnprintf
// returns 15, the text is cut and end - 1 comes back; later calls then write nothing. The
// attribute sits on this separate declaration because GCC does not accept it on a definition.
char* Appendf(char* pos, char* end, const char* format, ...) __attribute__((format(printf, 3, 4)));
char* Appendf(char* pos, char* end, const char* format, ...)
{
    if (pos >= end - 1)
        return pos;
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(pos, static_cast<size_t>(end - pos), format, args);
    va_end(args);
    // After an encoding error the position stays put, so the next call writes over whatever was
    // left there.
    if (written < 0)
        return pos;
    return written >= end - pos ? end - 1 : pos + written;
}

// Turns a missing name into an empty string, so the result can go straight to strcmp, strlen and
// %s.
const char* NameOf(const tZODov_Descriptor* descriptor)
{
    const char* name = descriptor->m_pName.Get();
    return name != nullptr ? name : "";
}

// Descriptors of blocks that have none, for the breakdown tree and the claim list.
tZODov_Descriptor MakeDescriptor(int32_t line, const char* file)
{
    // The braces zero the remaining fields. A budget of -1 means that no budget is charged, as in
    // SetDescriptor.
    tZODov_Descriptor descriptor{};
    descriptor.m_ID = line;
    descriptor.m_pName.Set(file);
    descriptor.m_BudgetID = -1;
    descriptor.m_BudgetSubID = -1;
    return descriptor;
}

// Tree nodes are themselves claimed from the heap, with -2 as line and this tag as file name. The
// walk uses the pair to leave them out of its own count.
bool IsTreeNode(const tZODov_Descriptor* descriptor)
{
    return descriptor->m_ID == -2 && std::strcmp(NameOf(descriptor), "&TS#") == 0;
}

// The file-name character at index of a node's name (signed, as the tree orders them).
signed char CharAt(const tTreeSize* node, int32_t index)
{
    // Bytes from 0x80 up come out negative here and so sort before the terminator and before
    // ASCII. The index must not pass the name's terminator.
    return static_cast<signed char>(NameOf(node->m_pDesc)[index]);
}

int32_t Max(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

// Root of the one breakdown tree. Init replaces it and CalcTreeBreakdown adds to it, so Init has
// to run before each fresh count or the old totals stay in.
tTreeSize* s_pRoot = nullptr;
} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Memory type base

bool tZODov_MemType::CheckAddress(const void* p) const
{
    return tZODov_HeapI::CheckGlobalAddress(p);
}

// The base keeps no free-space figures. It answers -1, which cannot be confused with a real size,
// here and in AmountFree and FreeMem.
int32_t tZODov_MemType::LargestBlock(int32_t, int32_t)
{
    return -1;
}

int32_t tZODov_MemType::AmountFree(bool) const
{
    return -1;
}

tZODov_Block* tZODov_MemType::Resize(tZODov_Block*, int32_t)
{
    return nullptr;
}

tZODov_Block* tZODov_MemType::Realloc(tZODov_Block*, int32_t, uint32_t, int32_t, int32_t, int32_t, const char*)
{
    return nullptr;
}

// CheckIntegrity ends with this call, so returning true leaves the verdict to its walk over the
// blocks.
bool tZODov_MemType::CheckMemTypeData(bool)
{
    return true;
}

int32_t tZODov_MemType::FreeMem() const
{
    return -1;
}

// Hands out the addresses of the live counters rather than copies, so the pointers last no longer
// than this object. The base has no counter of free memory, hence the null.
void tZODov_MemType::SetDebugVars(tZODov_DebugVarsPerType* vars)
{
    vars->m_pAmountFree = nullptr;
    vars->m_pAmountClaimed = &m_ClaimedInclusive;
    vars->m_pCurClaimNum = &m_CurClaimNum;
    vars->m_pStopOnClaim = &m_StopOnClaimNum;
    vars->m_pCurReallocNum = &m_CurReallocNum;
    vars->m_pStopOnRealloc = &m_StopOnReallocNum;
    vars->m_pCurReleaseNum = &m_CurReleaseNum;
    vars->m_pStopOnRelease = &m_StopOnReleaseNum;
    vars->m_pNumClaimedBlocks = &m_ClaimedBlocks;
    vars->m_pNumFreeBlocks = &m_NumFreeBlocks;
    vars->m_pCheckFrequency = &m_CheckFrequency;
    vars->m_pStopOnClaimSize = &m_StopOnClaimSize;
}

// Without LAZYCHECKS an automatic check runs on each claim and release. With it, the counter must
// have passed the frequency: at a frequency of 10, a counter of 10 skips the check and 11 runs it.
bool tZODov_MemType::NeedToCheck() const
{
    return m_Flags.Has(tZODov_Flags::AUTOCHECK) &&
           (!m_Flags.Has(tZODov_Flags::LAZYCHECKS) || m_CheckCounter > m_CheckFrequency);
}

// Remembers the operation that last ran a check, which LastValidErrorMsg later quotes to narrow
// down when the damage happened.
void tZODov_MemType::RecordCheck(tCheckType type, int32_t number, tZODov_Block* block)
{
    m_CheckedType = type;
    m_CheckedNum = number;
    m_pCheckedClaim = block;
}

// Wraps the type's own Claim with numbering, traps, the automatic check and statistics. A failed
// claim still uses up a number but leaves the statistics alone.
tZODov_Block* tZODov_MemType::StartClaim(int32_t size, uint32_t flags, int32_t alignment, int32_t bank, int32_t line,
                                         const char* file, const void* oldData, int32_t oldDataSize)
{
#if ZQ_DEVTOOLS
    // The name ends up in printed reports, so a control character in it suggests a bad pointer and
    // breaks into the debugger. The cast keeps bytes from 0x80 up from looking negative and being
    // caught too.
    for (const char* c = file; c != nullptr && *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F)
        {
            ZQDebug_Break();
            break;
        }
#endif
    ++m_CurClaimNum;
    // The number has already been raised, so the trap fires on the claim that carries the chosen
    // number, before any memory is taken.
    ZQASSERT(m_CurClaimNum != m_StopOnClaimNum, "Stop on claim");
    ZQASSERT(size != m_StopOnClaimSize, "Stop on claim size");
    tZODov_Block* block;
    if (NeedToCheck())
    {
        // Checking before Claim means that damage found here was done before this claim touched
        // the heap.
        if (!CheckIntegrity(m_Flags.Has(tZODov_Flags::THOROUGHCHECK)))
            ZQASSERT(false, "Heap corrupt due to overwrite in your code.");
        block = Claim(size, flags, alignment, bank, line, file, oldData, oldDataSize);
        // Recorded after Claim because the block to remember does not exist until then.
        RecordCheck(CTCLAIM, m_CurClaimNum, block);
    }
    else
        block = Claim(size, flags, alignment, bank, line, file, oldData, oldDataSize);
    if (block != nullptr)
    {
        // The sizes are read from the block, not from the request, so that StartRelease subtracts
        // the same amounts.
        m_ClaimedInclusive += block->GetSize();
        m_ClaimedUser += block->GetDataSize();
        ++m_ClaimedBlocks;
    }
    return block;
}

// Counterpart of StartClaim. The block is read for its sizes before the type's Release gets it, so
// it must be a valid block and not null.
void tZODov_MemType::StartRelease(tZODov_Block* block)
{
    ++m_CurReleaseNum;
    ZQASSERT(m_CurReleaseNum != m_StopOnReleaseNum, "Stop on release");
    if (NeedToCheck())
    {
        if (!CheckIntegrity(m_Flags.Has(tZODov_Flags::THOROUGHCHECK)))
            ZQASSERT(false, "Heap corrupt due to overwrite in your code.");
        // Sets the number and type without RecordCheck, since a release has no resulting block to
        // remember.
        m_CheckedNum = m_CurReleaseNum;
        m_CheckedType = CTRELEASE;
    }
    // Drops the remembered block before its memory goes back; otherwise a later report could
    // describe whatever took its place.
    if (block == m_pCheckedClaim)
        m_pCheckedClaim = nullptr;
    m_ClaimedInclusive -= block->GetSize();
    m_ClaimedUser -= block->GetDataSize();
    --m_ClaimedBlocks;
    Release(block);
}

// Walks the blocks from m_pStart up to, but not including, m_pEnd and stops at the first bad one,
// reporting it through an assert. A thorough check also looks for changes in blocks marked
// constant.
bool tZODov_MemType::CheckIntegrity(bool thorough)
{
    // Reset whatever the outcome, so that lazy checking starts its count again from here.
    m_CheckCounter = 0;
    const tZODov_Block* before = nullptr;
    for (const tZODov_Block* block = m_pStart; block != m_pEnd; block = block->m_pNext)
    {
        if (!block->IsValid(m_pHeap))
        {
            // Reads the details left behind by the IsValid call that just failed. If the heap
            // pointer itself is not a plausible address, its value is reported instead.
            const void* overwrite = tZODov_HeapI::GetMemoryOverwrite();
            if (!tZODov_HeapI::CheckGlobalAddress(m_pHeap))
                overwrite = m_pHeap;
            const char* error = tZODov_HeapI::GetValidError();
            char text[1024];
            char* end = text + sizeof text;
            char* pos = Appendf(text, end, "8;\nMEMORY OVERWRITE DETECTED ");
            if (overwrite != nullptr)
                pos = Appendf(pos, end, "at 0x%x ", OSCachedToPhysical(overwrite));
            pos = Appendf(pos, end, "in the %s Memory of Heap %d.\n,", m_pMemTypeName, tZODov::GetCurrentHeap());
            pos = Appendf(pos, end, "Block header at 0x%x is invalid ", OSCachedToPhysical(block));
            if (error != nullptr)
            {
                pos = Appendf(pos, end, "because '%s'.", error);
                // A damaged header often comes from writing past the end of the block before it,
                // so that block is described too. The first block has none before it, and a reason
                // starting with '-' leaves the description out.
                if (error[0] != '-' && before != nullptr)
                    pos = Appendf(pos, end,
                                  " The block before it in the heap is at address 0x%x and has the following info:\n%s",
                                  OSCachedToPhysical(before), before->GetDebugString());
            }
            // Added last, so in a full buffer this history is cut before the description of the
            // damage.
            LastValidErrorMsg(pos, end);
            ZQASSERTF(false, ("%s", text));
            return false;
        }
        // Done after the header test, because the flags can be relied on only once the header has
        // passed.
        if (thorough && !block->m_Flags.CheckConstant())
        {
            char text[1024];
            std::snprintf(text, sizeof text,
                          "\nCONSTANT MEMORY BLOCK MODIFIED in the %s Memory of Heap %d.\n,The block that has been "
                          "modified is:\n%s",
                          m_pMemTypeName, tZODov::GetCurrentHeap(), block->GetDebugString());
            ZQASSERTF(false, ("%s", text));
            return false;
        }
        before = block;
    }
    return CheckMemTypeData(thorough);
}

char* tZODov_MemType::LastValidErrorMsg(char* pos, char* end) const
{
    // Asking whether the recorded block is still valid must not replace the reason of the failure being reported.
    const char* error = tZODov_HeapI::GetValidError();
    const void* overwrite = tZODov_HeapI::GetMemoryOverwrite();
    pos = Appendf(pos, end, "\nThe heap was last known to be ok ");
    switch (m_CheckedType)
    {
    // StartRelease clears the remembered block when it is released, and a null here is therefore
    // worded as a release.
    case CTCLAIM:
        pos = Appendf(pos, end, "at claim %d", m_CheckedNum);
        if (m_pCheckedClaim != nullptr && m_pCheckedClaim->IsValid(m_pHeap))
            pos = Appendf(pos, end, " which claimed the following block:\n%s", m_pCheckedClaim->GetDebugString());
        else
            pos = Appendf(pos, end, " which has since been released.");
        break;
    case CTRELEASE:
        pos = Appendf(pos, end, "at release %d", m_CheckedNum);
        break;
    case CTREALLOC:
        pos = Appendf(pos, end, "at realloc %d", m_CheckedNum);
        if (m_pCheckedClaim != nullptr && m_pCheckedClaim->IsValid(m_pHeap))
            pos = Appendf(pos, end, " which resulted in the following block:\n%s", m_pCheckedClaim->GetDebugString());
        break;
    case CTUSER:
        pos = Appendf(pos, end, "when you last called CheckIntegrity.");
        break;
    }
    pos = Appendf(pos, end, " The memory corruption therefore occurred between that operation and this call.\n");
    tZODov_HeapI::SetValidError(error);
    tZODov_HeapI::SetMemoryOverwrite(overwrite);
    return pos;
}

// Follows the claim-order list instead of the address order. A block without list pointers ends
// the search with false.
bool tZODov_MemType::CheckForFragmentation() const
{
    for (const tZODov_Block* block = m_pFirstClaim; block != nullptr;)
    {
        const tZODov_FragPtrs* frag = block->m_Flags.GetFragPtrs();
        ZQASSERTL(frag != nullptr, ASSERT_CONDITION, "pFrag");
        if (frag == nullptr)
            return false;
        // Bit 0 of the previous link is a flag kept beside the address; the first block that has
        // it set settles the answer.
        if (frag->m_pPrev & 1)
            return true;
        block = frag->m_pNext;
    }
    return false;
}

// Unlike the tree and the claim list, this walk does not skip empty blocks.
void tZODov_MemType::PrintBreakDown(bool unmarkedOnly) const
{
    for (const tZODov_Block* block = m_pStart; block != nullptr && block != m_pEnd; block = block->m_pNext)
        if (!unmarkedOnly || !block->m_Flags.IsMarked())
            block->PrintBlock();
}

tTreeSize* tZODov_MemType::CalcTreeBreakdown(bool unmarkedOnly)
{
    static const tZODov_Descriptor s_Unknown = MakeDescriptor(0, "UnK");
    // The nodes are claimed from this memory while it is walked; without descriptors they could not be told from the
    // blocks being counted, so the walk takes no more claimed blocks than there were when it began.
    int32_t remaining = m_ClaimedBlocks;
    for (const tZODov_Block* block = m_pStart; block != nullptr && block != m_pEnd && remaining > 0;
         block = block->m_pNext)
    {
        if (block->IsEmpty())
            continue;
        // Counted down before the filters below, because marked blocks and existing tree nodes
        // were part of m_ClaimedBlocks too.
        --remaining;
        if (unmarkedOnly && block->m_Flags.IsMarked())
            continue;
        const tZODov_Descriptor* descriptor = block->m_Flags.GetDescriptor();
        if (descriptor == nullptr)
            descriptor = &s_Unknown;
        if (IsTreeNode(descriptor))
            continue;
        const int32_t size = block->GetSize();
        tTreeSize* node = new (tZODov::NORMAL, -2, "&TS#") tTreeSize{
            descriptor, static_cast<int32_t>(std::strlen(NameOf(descriptor))), size, 1, size, nullptr, nullptr};
        // Running out of memory ends the walk, and the tree built so far is returned.
        if (node == nullptr)
            break;
        tTreeSize::Insert(s_pRoot, node, 0);
    }
    return s_pRoot;
}

// Prints comma-separated rows, one per file and line. The first pass counts blocks to get an upper
// bound for the table, and the second groups them.
void tZODov_MemType::DumpClaimList(bool unmarkedOnly)
{
    static const tZODov_Descriptor s_Unknown = MakeDescriptor(-1, "UnK");
    struct tEntry
    {
        const tZODov_Descriptor* m_pDesc;
        int32_t m_Total;
        int32_t m_Count;
    };
    ZQDebug_Printf("Filename,Line,Number of claims,Total claim size,Average claim size\n");
    int32_t count = 0;
    for (const tZODov_Block* block = m_pStart; block != nullptr && block != m_pEnd; block = block->m_pNext)
        if (!block->IsEmpty() && (!unmarkedOnly || !block->m_Flags.IsMarked()))
            ++count;
    // Large enough even if no two blocks share a file and line. The table's own claim carries line
    // -3, by which the second pass leaves it out.
    tEntry* entries = new (tZODov::NORMAL, -3, "DumpClaimListInternal") tEntry[count];
    if (entries == nullptr)
        return;
    int32_t used = 0;
    for (const tZODov_Block* block = m_pStart; block != nullptr && block != m_pEnd; block = block->m_pNext)
    {
        if (block->IsEmpty() || (unmarkedOnly && block->m_Flags.IsMarked()))
            continue;
        const tZODov_Descriptor* descriptor = block->m_Flags.GetDescriptor();
        if (descriptor == nullptr)
            descriptor = &s_Unknown;
        if (descriptor->m_ID == -3)
            continue;
        int32_t i = 0;
        // Linear search for the same line and name. Claims of 100 and 50 bytes from one place
        // share a row with count 2, total 150 and average 75.
        while (i < used && !(entries[i].m_pDesc->m_ID == descriptor->m_ID &&
                             std::strcmp(NameOf(entries[i].m_pDesc), NameOf(descriptor)) == 0))
            ++i;
        if (i == used)
        {
            if (used == count)
                continue; // blocks claimed since the count (none while the heap is locked)
            entries[used++] = tEntry{descriptor, 0, 0};
        }
        entries[i].m_Total += block->GetSize();
        ++entries[i].m_Count;
    }
    // An entry gets its first claim as soon as it is made, so the division never meets a zero
    // count.
    for (int32_t i = 0; i < used; ++i)
        ZQDebug_Printf("\"%s\",%d,%d,%d,%u\n", NameOf(entries[i].m_pDesc), entries[i].m_pDesc->m_ID, entries[i].m_Count,
                       entries[i].m_Total,
                       static_cast<uint32_t>(entries[i].m_Total) / static_cast<uint32_t>(entries[i].m_Count));
    delete[] entries;
}

// ---------------------------------------------------------------------------------------------------------------------
// Breakdown tree

const char* tTreeSize::GetName() const
{
    return NameOf(m_pDesc);
}

// Recurses into children but loops over siblings, so stack use follows the depth of the tree and
// not its width. The next pointer is read before the node is deleted.
void tTreeSize::Destroy(tTreeSize* node)
{
    while (node != nullptr)
    {
        tTreeSize* next = node->m_pNext;
        Destroy(node->m_pChild);
        delete node;
        node = next;
    }
}

void tTreeSize::Init()
{
    static const tZODov_Descriptor s_Empty = MakeDescriptor(0, "");
    Destroy(s_pRoot);
    s_pRoot = new (tZODov::NORMAL, -2, "&TS#") tTreeSize{&s_Empty, 0, 0, 0, 0, nullptr, nullptr};
}

// Adds a node to a tree that shares common name prefixes. The depth is the number of characters
// already matched above, and m_Length is how many characters of its name a node stands for.
// Siblings are ordered by their character at that depth. After "abc.cpp", adding "abd.cpp" leaves
// a node of length 2 for "ab" with both names below it.
void tTreeSize::Insert(tTreeSize* parent, tTreeSize* node, int32_t depth)
{
    if (parent == nullptr)
        return;
    const char* name = node->GetName();
    const signed char c = CharAt(node, depth);
    // Points at the pointer to be rewritten, so inserting at the head and between siblings takes
    // the same code.
    tTreeSize** link = &parent->m_pChild;
    tTreeSize* child = *link;
    while (child != nullptr && CharAt(child, depth) < c)
    {
        link = &child->m_pNext;
        child = *link;
    }
    if (child != nullptr && CharAt(child, depth) == c && c != 0)
    {
        const char* childName = child->GetName();
        // The character at depth already matches. If the new name is shorter, its terminator
        // differs from the child's character and ends the loop.
        int32_t i = depth + 1;
        while (i < child->m_Length && childName[i] == name[i])
            ++i;
        // The child's whole prefix matches and it has children, so the node belongs below it. The
        // child's totals grow first, then the insertion goes on from its length, which is always
        // deeper than before.
        if (i == child->m_Length && child->m_pChild != nullptr)
        {
            child->m_Size += node->m_Size;
            child->m_NumClaims += 1;
            child->m_MaxClaimSize = 0;
            Insert(child, node, child->m_Length);
        }
        else if (name[i] == '\0' && childName[i] == '\0' && node->m_pDesc->m_ID == child->m_pDesc->m_ID)
        {
            // Same file and line: the new node takes the child's place and its totals. The child
            // is a leaf here, as one with children was handled above, so no subtree is lost.
            node->m_pNext = child->m_pNext;
            node->m_Size += child->m_Size;
            node->m_NumClaims += child->m_NumClaims;
            node->m_MaxClaimSize = Max(node->m_MaxClaimSize, child->m_MaxClaimSize);
            *link = node;
            delete child;
        }
        else
        {
            // The names part at i, or are equal with different lines. The copy keeps the child's
            // old data and subtree, while the child stays in its parent's list and becomes the
            // shared prefix.
            tTreeSize* split = new (tZODov::NORMAL, -2, "&TS#") tTreeSize{*child};
            if (split == nullptr)
                return;
            split->m_pNext = nullptr;
            child->m_Length = i;
            child->m_Size += node->m_Size;
            child->m_NumClaims += 1;
            child->m_MaxClaimSize = Max(child->m_MaxClaimSize, node->m_Size);
            // Compares the first differing characters as signed, matching CharAt, so that the two
            // new siblings are in the order the search above expects.
            if (static_cast<signed char>(name[i]) < static_cast<signed char>(childName[i]))
            {
                child->m_pChild = node;
                node->m_pNext = split;
            }
            else
            {
                child->m_pChild = split;
                split->m_pNext = node;
                node->m_pNext = nullptr;
            }
        }
        return;
    }
    if (child != nullptr && CharAt(child, depth) == c)
    {
        // The character is the terminator here, so these siblings have the same full name and
        // differ by line number.
        while (child != nullptr && CharAt(child, depth) == 0 && child->m_pDesc->m_ID < node->m_pDesc->m_ID)
        {
            link = &child->m_pNext;
            child = *link;
        }
        if (child != nullptr && CharAt(child, depth) == 0 && child->m_pDesc->m_ID == node->m_pDesc->m_ID)
        {
            node->m_pNext = child->m_pNext;
            node->m_pChild = child->m_pChild;
            node->m_Size += child->m_Size;
            node->m_NumClaims += child->m_NumClaims;
            node->m_MaxClaimSize = Max(node->m_MaxClaimSize, child->m_MaxClaimSize);
            *link = node;
            delete child;
            return;
        }
    }
    node->m_pNext = child;
    *link = node;
}

// ---------------------------------------------------------------------------------------------------------------------
// Budgets

tZODov_Budget::tEntry tZODov_Budget::m_Budget[STACKSIZE];
// Index of the top entry, -1 when the stack is empty. It goes on counting past STACKSIZE when
// pushes overflow, so that pops still pair up.
int32_t tZODov_Budget::m_StackPosition = -1;
const char* tZODov_Budget::m_BudgetNames[NUMBUDGETS];
// All ones means no limit. Entries left out of this list would be zero, a limit that any use
// exceeds, so raising NUMBUDGETS means extending it.
uint32_t tZODov_Budget::m_BudgetLimit[NUMBUDGETS] = {
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
};
// Signed, so that releasing more than was charged shows up as a negative value in ClearDescriptor.
int32_t tZODov_Budget::s_BudgetUse[NUMBUDGETS];
bool tZODov_Budget::m_Initialised = false;

namespace
{
bool ValidBudget(int32_t budget)
{
    return budget >= 0 && budget < tZODov_Budget::NUMBUDGETS;
}
} // namespace

// Makes this budget the one charged by later claims until the matching Pop. On overflow the
// position still rises but nothing is stored.
void tZODov_Budget::Push(int32_t budget, int32_t subID, const char* description)
{
    if (!m_Initialised)
    {
        m_StackPosition = -1;
        m_Initialised = true;
    }
    ++m_StackPosition;
    ZQASSERT(m_StackPosition < STACKSIZE, "7^;Budget stack overflow");
    if (m_StackPosition < STACKSIZE)
        m_Budget[m_StackPosition] = tEntry{static_cast<uint8_t>(budget), 0, static_cast<uint16_t>(subID), description};
}

// The limit is tested here, when a budget is left, and not at each claim, so use may rise above it
// for a while without a report. Popping an empty stack does nothing.
void tZODov_Budget::Pop()
{
    if (!m_Initialised || m_StackPosition < 0)
        return;
    if (m_StackPosition < STACKSIZE)
    {
        const int32_t budget = m_Budget[m_StackPosition].m_BudgetID;
        // Compared in 64 bits because the use is signed and the limit unsigned; in 32 bits a
        // negative use would turn into a huge one.
        if (ValidBudget(budget) && m_BudgetLimit[budget] != 0xFFFFFFFF &&
            static_cast<int64_t>(s_BudgetUse[budget]) > static_cast<int64_t>(m_BudgetLimit[budget]))
        {
            // Rounded up to whole KB: an excess of 1 byte reports 1KB and 1025 bytes report 2KB.
            // The variable has no other use if the assert compiles to nothing.
            [[maybe_unused]] const int64_t excess = static_cast<int64_t>(s_BudgetUse[budget]) - m_BudgetLimit[budget];
            ZQASSERTF(false, ("1;Memory budget exceeded (%s by %dKB)", GetName(budget),
                              static_cast<int>((excess + 1023) / 1024)));
        }
    }
    --m_StackPosition;
}

// Charges size to the budget on top of the stack and notes that budget in the descriptor, so the
// release can credit the same one even if the stack has changed by then.
void tZODov_Budget::SetDescriptor(int32_t size, tZODov_Descriptor* descriptor)
{
    if (!m_Initialised)
    {
        m_StackPosition = -1;
        m_Initialised = true;
    }
    if (m_StackPosition < 0)
    {
        // With no budget pushed, the -1 later makes ClearDescriptor do nothing.
        descriptor->m_BudgetID = -1;
        descriptor->m_BudgetSubID = -1;
        descriptor->m_pBudgetString.Set(nullptr);
        return;
    }
    // Pushes beyond the stack's room charge the last entry it holds.
    const tEntry& top = m_Budget[m_StackPosition < STACKSIZE ? m_StackPosition : STACKSIZE - 1];
    descriptor->m_BudgetID = static_cast<int8_t>(top.m_BudgetID);
    descriptor->m_BudgetSubID = static_cast<int16_t>(top.m_SubID);
    descriptor->m_pBudgetString.Set(top.m_pDesc);
    if (ValidBudget(top.m_BudgetID))
        s_BudgetUse[top.m_BudgetID] += size;
}

// The size must equal the one given to SetDescriptor, or the use drifts and may trip the assert.
void tZODov_Budget::ClearDescriptor(int32_t size, int32_t budget)
{
    if (!ValidBudget(budget))
        return;
    s_BudgetUse[budget] -= size;
    ZQASSERT(s_BudgetUse[budget] >= 0, "Negative budget usage");
}

// Keeps the name pointer and not a copy, so the string must outlive the budget table's use. Ids
// out of range are ignored.
void tZODov_Budget::SetBudgetID(int32_t budget, const char* name, uint32_t limit)
{
    if (!ValidBudget(budget))
        return;
    m_BudgetNames[budget] = name;
    m_BudgetLimit[budget] = limit;
}

int32_t tZODov_Budget::GetBudgetUse(int32_t budget)
{
    return ValidBudget(budget) ? s_BudgetUse[budget] : 0;
}

const char* tZODov_Budget::GetName(int32_t budget)
{
    return ValidBudget(budget) && m_BudgetNames[budget] != nullptr ? m_BudgetNames[budget] : "";
}

// ---------------------------------------------------------------------------------------------------------------------
// Iterator

tZODov_Iterator::tZODov_Iterator(tZODov_Heap* heap)
    : m_pCurrent(nullptr), m_pHeap(heap != nullptr ? heap->GetImpl() : nullptr)
{
    // Starts at the normal memory. Without a heap the current block stays null and the iteration
    // is over at once.
    if (m_pHeap != nullptr)
        m_pCurrent = m_pHeap->m_NormMem.m_pStart;
}

// Returns the current block and moves on first. The normal memory's end block is returned as well,
// after which the walk continues in the bypass memory until a null link.
tZODov_Block* tZODov_Iterator::GetAndProgress()
{
    tZODov_Block* current = m_pCurrent;
    if (current == nullptr)
        return nullptr;
    if (current == m_pHeap->m_NormMem.m_pEnd)
        m_pCurrent = m_pHeap->m_ByPassMem.m_pStart;
    else
        m_pCurrent = current->m_pNext;
    return current;
}

// ---------------------------------------------------------------------------------------------------------------------
// Bypass and slow memory

tZODov_Block* tZODov_ByPassMem::Claim(int32_t, uint32_t, int32_t, int32_t, int32_t, const char*, const void*, int32_t)
{
    return nullptr; // the platform has no memory outside the arenas to give
}

void tZODov_ByPassMem::Release(tZODov_Block*)
{
    ZQASSERT(false, "This memory type is not supported on the Wii. A Claim should not have been possible.");
}

// Claims the new block, passing the old data along, before releasing the old one, so on failure
// the caller still owns the original. It counts as one claim and one release. Zero flags refuse
// the move.
tZODov_Block* tZODov_ByPassMem::Realloc(tZODov_Block* block, int32_t size, uint32_t flags, int32_t alignment,
                                        int32_t bank, int32_t line, const char* file)
{
    if (flags == 0)
        return nullptr;
    tZODov_Block* moved = StartClaim(size, flags, alignment, bank, line, file, block->m_pData, block->GetDataSize());
    if (moved != nullptr)
        StartRelease(block);
    return moved;
}

tZODov_Block* tZODov_SlowMem::Claim(int32_t, uint32_t, int32_t, int32_t, int32_t, const char*, const void*, int32_t)
{
    return nullptr;
}

// Nothing to do, since Claim above hands out no blocks.
void tZODov_SlowMem::Release(tZODov_Block*) {}
