// Block headers: the feature word and its sections, block set-up and validation.
#include "ZODov/ZODovHeap.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace
{
// The cast turns pointer arithmetic into steps of four bytes, so Word(data) - 1 is the word ending
// where the data begins. The address has to be word aligned.
uint32_t* Word(void* p)
{
    return static_cast<uint32_t*>(p);
}

// Drops const as well as the type: the const section getters below return writable sections, which
// the setters then fill in.
uint8_t* Bytes(const void* p)
{
    return static_cast<uint8_t*>(const_cast<void*>(p));
}

// Appends to a fixed buffer, never past its end.
void Append(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Append(char* buffer, size_t size, const char* format, ...)
{
    // The text so far is measured with strlen, so the buffer has to hold a terminated string
    // before the first call; callers start it as an empty one.
    const size_t used = std::strlen(buffer);
    if (used + 1 >= size)
        return;
    va_list args;
    va_start(args, format);
    // The size passed is the room left, terminator included: with 250 characters in a 256-byte
    // buffer it is 6, so at most 5 more characters are written and the rest is cut off.
    std::vsnprintf(buffer + used, size - used, format, args);
    va_end(args);
}

// Passing null for %s is undefined in the printf family, so names that may be null go through here
// first.
const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}
} // namespace

// Adds up the header's bytes from the fixed part and each section whose flag is set. With COOKIES,
// CLAIMNUM and two pre-cookies it is FIXEDHEADER + 4 + 4 + 4 + 8, that is 20 bytes over the fixed
// part. A section whose size changes must change here too.
int32_t tZODov_Flags::GetSize(const char*) const
{
    // A free block has a header of one fixed size, whatever section flags it took from its memory
    // type.
    if (IsEmpty())
        return FREEHEADER;
    int32_t size = FIXEDHEADER;
    size += Has(BLOCKEND) ? 4 : 0;
    size += Has(FRAGMENTATION) ? 8 : 0;
    size += Has(CONSTANT) ? 4 : 0;
    size += Has(CLAIMNUM) ? 4 : 0;
    size += Has(COOKIES) ? 4 : 0;
    size += Has(DESCRIPTOR) ? 16 : 0;
    size += 4; // the back pointer
    size += Has(COOKIES) ? 4 * m_NumPreCookies : 0;
    return size;
}

// Steps back from the flag word to the block that contains it. This holds only for flags inside a
// block: for a memory type's own m_Flags, the result would not be a block.
tZODov_Block* tZODov_Flags::GetBlock() const
{
    return reinterpret_cast<tZODov_Block*>(Bytes(this) - offsetof(tZODov_Block, m_Flags));
}

tZODov_FragPtrs* tZODov_Flags::GetFragPtrs() const
{
    // Offset 0 means the block has no such section. The getters below follow the same pattern, and
    // their callers treat null as a feature switched off, not as an error.
    const int32_t offset = Offset<FRAGMENTATION>();
    return offset != 0 ? reinterpret_cast<tZODov_FragPtrs*>(Bytes(GetBlock()) + offset) : nullptr;
}

tZODov_BlockEnd* tZODov_Flags::GetBlockEnd() const
{
    const int32_t offset = Offset<BLOCKEND>();
    return offset != 0 ? reinterpret_cast<tZODov_BlockEnd*>(Bytes(GetBlock()) + offset) : nullptr;
}

tZODov_Constant* tZODov_Flags::GetConstant() const
{
    const int32_t offset = Offset<CONSTANT>();
    return offset != 0 ? reinterpret_cast<tZODov_Constant*>(Bytes(GetBlock()) + offset) : nullptr;
}

tZODov_ClaimNum* tZODov_Flags::GetClaimNum() const
{
    const int32_t offset = Offset<CLAIMNUM>();
    return offset != 0 ? reinterpret_cast<tZODov_ClaimNum*>(Bytes(GetBlock()) + offset) : nullptr;
}

tZODov_Cookies* tZODov_Flags::GetCookies() const
{
    const int32_t offset = Offset<COOKIES>();
    return offset != 0 ? reinterpret_cast<tZODov_Cookies*>(Bytes(GetBlock()) + offset) : nullptr;
}

tZODov_Descriptor* tZODov_Flags::GetDescriptor() const
{
    const int32_t offset = Offset<DESCRIPTOR>();
    return offset != 0 ? reinterpret_cast<tZODov_Descriptor*>(Bytes(GetBlock()) + offset) : nullptr;
}

// Links only this block's own section; the neighbour's pointer back is the caller's work. Returns
// false when the block has no fragmentation section.
bool tZODov_Flags::SetFragPtrs(tZODov_Block* previousClaim, tZODov_Block* nextClaim)
{
    tZODov_FragPtrs* frag = GetFragPtrs();
    if (frag == nullptr)
        return false;
    frag->m_pNext = nextClaim;
    tZODovAddr<tZODov_Block> previous{};
    previous = previousClaim;
    frag->m_pPrev = previous.m_Physical;
    return true;
}

void tZODov_Flags::SetClaimNum(int32_t number)
{
    if (tZODov_ClaimNum* claimNum = GetClaimNum())
        claimNum->m_ClaimNum = number;
}

void tZODov_Flags::SetDescriptor(int32_t size, int32_t line, const char* file)
{
    tZODov_Descriptor* descriptor = GetDescriptor();
    if (descriptor == nullptr)
        return;
    // The ID is the line number of the claim, which PrintBlock shows in brackets after the file
    // name.
    descriptor->m_ID = line;
    descriptor->m_pName.Set(file);
    tZODov_Budget::SetDescriptor(size, descriptor);
}

// Fills the guard words on both sides of the data and returns where the back pointer belongs. With
// data at 0x100 and two pre-cookies, these go to 0xF8 and 0xFC and the back pointer to 0xF4;
// without a cookie section it is the word right before the data. The block's data pointer must be
// set before the call.
uint32_t* tZODov_Flags::SetCookies(tZODov_Block* block, uint8_t* endOfData)
{
    uint8_t* data = block->m_pData;
    tZODov_Cookies* cookies = GetCookies();
    if (cookies == nullptr)
        return Word(data) - 1;
    uint32_t* pre = Word(data) - m_NumPreCookies;
    for (int32_t i = 0; i < m_NumPreCookies; ++i)
        pre[i] = tZODov_HeapI::m_PreCookie;
    // The end of the claimed data is kept, because the padding up to the block's end varies:
    // CheckCookies starts its walk here, and the data size is worked out from it.
    cookies->m_pPostCookie = endOfData;
    // Every word from the end of the data to the block's end is a guard. If the data ends 12 bytes
    // short of it, three are written; if it ends exactly there, none.
    for (uint32_t* post = Word(endOfData); post < Word(block->GetEnd()); ++post)
        *post = tZODov_HeapI::m_PostCookie;
    return pre - 1;
}

// Compares the guard words with the values SetCookies wrote and stops at the first that differs,
// recording its address and a message. A block without a cookie section passes.
bool tZODov_Flags::CheckCookies() const
{
    const tZODov_Cookies* cookies = GetCookies();
    if (cookies == nullptr)
        return true;
    const tZODov_Block* block = GetBlock();
    const uint32_t* pre = Word(block->m_pData) - m_NumPreCookies;
    for (int32_t i = 0; i < m_NumPreCookies; ++i)
        if (pre[i] != tZODov_HeapI::m_PreCookie)
        {
            tZODov_HeapI::SetMemoryOverwrite(pre + i);
            tZODov_HeapI::SetValidError("Pre cookie corrupt");
            return false;
        }
    // A post-cookie address outside the block cannot be walked on this host: it is itself the overwrite.
    uint8_t* post = cookies->m_pPostCookie;
    uint8_t* end = block->GetEnd();
    // An address equal to the block's end is accepted: it means there is no padding, and the walk
    // below does nothing.
    if (post < block->m_pData.Get() || post > end || (reinterpret_cast<uintptr_t>(post) & 3) != 0)
    {
        tZODov_HeapI::SetMemoryOverwrite(&cookies->m_pPostCookie);
        tZODov_HeapI::SetValidError("Post cookie corrupt");
        return false;
    }
    for (const uint32_t* word = Word(post); word < Word(end); ++word)
        if (*word != tZODov_HeapI::m_PostCookie)
        {
            tZODov_HeapI::SetMemoryOverwrite(word);
            tZODov_HeapI::SetValidError("Post cookie corrupt");
            return false;
        }
    return true;
}

int32_t tZODov_Flags::CalcCRC() const
{
    const tZODov_Block* block = GetBlock();
    const int32_t crc = static_cast<int32_t>(tZODov::CalcCRC(block->m_pData, block->GetDataSize()));
    // A stored 0 means the block is not constant, so a checksum that comes out as 0 is kept as 1.
    // Data of length 0 is such a case: the CRC starts at all ones and is inverted to 0.
    return crc != 0 ? crc : 1;
}

// Switching on takes a checksum of the data as it is now, so the contents must be final by then; a
// later change makes CheckConstant fail until this is called again. Switching off stores 0, which
// disables the check.
void tZODov_Flags::SetConstant(bool on)
{
    if (tZODov_Constant* constant = GetConstant())
        constant->m_CRC = on ? CalcCRC() : 0;
}

bool tZODov_Flags::CheckConstant() const
{
    const tZODov_Constant* constant = GetConstant();
    if (constant == nullptr || constant->m_CRC == 0)
        return true;
    if (constant->m_CRC != CalcCRC())
    {
        tZODov_HeapI::SetValidError("Block has been modified and is set to constant");
        return false;
    }
    return true;
}

// Turns a piece of memory into a claimed block: links, data pointer, sections, back pointer, then
// the fill. The block's m_Flags must already be set, since they decide which sections exist, and
// previous must already point here; next is linked back by this method. The first bytesInPlace
// bytes of the data are left untouched by either fill.
void tZODov_Block::SetUpClaimed(tZODov_Block* previous, tZODov_Block* next, int32_t size, uint8_t* data,
                                tZODov_MemType* memType, uint32_t claimFlags, int32_t line, const char* file,
                                int32_t bytesInPlace)
{
    if (previous != nullptr)
        ZQASSERTL(previous->m_pNext == this, ASSERT_CONDITION, "pPrev->m_pNext == this");
    if (next != nullptr)
        next->m_pPrev = this;
    // These fields come before the sections because later steps read them: SetCookies takes the
    // data pointer from the block, and the data size may be measured up to m_pNext.
    m_pMType = memType;
    m_pPrev = previous;
    m_pNext = next;
    m_pData = data;

    // Without sections and claim filling (the release build's blocks) only the back pointer and a zero fill are left
    // to do: every look-up below would find nothing.
    if ((m_Flags.m_Value & (tZODov_Flags::SECTIONMASK | tZODov_Flags::CLEARCLAIM)) == 0)
    {
        tZODovAddr<tZODov_Block> self{};
        self = this;
        // The word before the data holds the block's physical address, which leads from a data
        // pointer back to its header.
        Word(data)[-1] = self.m_Physical;
        const int32_t dataSize = GetDataSize();
        // With a data size of 64 and 48 bytes in place, only the last 16 are cleared. The test
        // also keeps the difference from going negative, which as a size_t would be huge.
        if ((claimFlags & tZODov::ZERO) && bytesInPlace < dataSize)
            std::memset(data + bytesInPlace, 0, static_cast<size_t>(dataSize - bytesInPlace));
        m_Flags.m_Value |= claimFlags & (tZODov::NEW | tZODov::NEWARRAY);
        return;
    }

    if (m_Flags.GetFragPtrs() != nullptr)
    {
        // Claims form a list in the order they were made, and this one goes to its tail. The old
        // tail is read here as the previous claim, so m_pLastFragClaim may only move on
        // afterwards.
        m_Flags.SetFragPtrs(memType->m_pLastFragClaim, nullptr);
        if (memType->m_pFirstClaim != nullptr)
        {
            tZODov_FragPtrs* last = memType->m_pLastFragClaim->m_Flags.GetFragPtrs();
            ZQASSERTL(last != nullptr, ASSERT_CONDITION, "pFrag");
            if (last != nullptr)
                last->m_pNext = this;
        }
        else
            memType->m_pFirstClaim = this;
        memType->m_pLastFragClaim = this;
    }
    // The counter is only read here, not advanced.
    m_Flags.SetClaimNum(memType->m_CurClaimNum);
    // The section's memory may hold old contents, and anything but 0 would be taken for a
    // checksum.
    if (tZODov_Constant* constant = m_Flags.GetConstant())
        constant->m_CRC = 0;
    uint32_t* backPointer = m_Flags.SetCookies(this, data + size);
    tZODovAddr<tZODov_Block> self{};
    self = this;
    *backPointer = self.m_Physical;
    m_Flags.SetDescriptor(size, line, file);

    const int32_t dataSize = GetDataSize();
    if (bytesInPlace < dataSize)
    {
        // A request for zeroes wins over the debug fill, so a caller asking for cleared memory
        // gets it in either setting.
        if (claimFlags & tZODov::ZERO)
            std::memset(data + bytesInPlace, 0, static_cast<size_t>(dataSize - bytesInPlace));
        else if (m_Flags.Has(tZODov_Flags::CLEARCLAIM))
            tZODov::Clear(data + bytesInPlace, dataSize - bytesInPlace, static_cast<int32_t>(m_InitMemoryValue));
    }
    // The claim's NEW and NEWARRAY bits are kept in the block's flag word at the same bit
    // positions, recording how the memory was claimed.
    m_Flags.m_Value |= claimFlags & (tZODov::NEW | tZODov::NEWARRAY);
}

// Sets up a free block in two separate chains: previous and next are its neighbours in the block
// list, previousFree and nextFree its neighbours in the free list. Either end of each may be null.
// As with a claimed block, previous must already point here.
void tZODov_Block::SetUpEmpty(tZODov_Block* previous, tZODov_Block* next, tZODov_MemType* memType,
                              tZODov_Block* previousFree, tZODov_Block* nextFree)
{
    if (previous != nullptr)
        ZQASSERT(previous->m_pNext == this,
                 "pPrev->m_pNext == this\n\nEither there is a bug in ZODov\nOr memory has been overwritten.");
    m_pPrev = previous;
    m_pNext = next;
    if (next != nullptr)
        next->m_pPrev = this;
    m_pMType = memType;
    // The whole flag word is replaced, so marks and claim bits left from an earlier use of this
    // header do not survive.
    m_Flags = memType->m_Flags;
    m_Flags.SetEmpty(true);
    // IsValid rejects an empty block whose data pointer is not null.
    m_pData = nullptr;
    SetPrevFree(previousFree);
    if (previousFree != nullptr)
        previousFree->SetNextFree(this);
    SetNextFree(nextFree);
    if (nextFree != nullptr)
        nextFree->SetPrevFree(this);
}

// Measures from the header's first byte, so the header is included, and gives 0 when the block
// does not store its end.
int32_t tZODov_Block::GetSizeFromBlockEnd() const
{
    const tZODov_BlockEnd* blockEnd = m_Flags.GetBlockEnd();
    return blockEnd != nullptr ? static_cast<int32_t>(blockEnd->m_pEnd.Get() - Bytes(this)) : 0;
}

// Takes the nearest known end of the data. With data at 0x100, post-cookies from 0x114 and a block
// end at 0x120, the result is 20; without cookies it would be 32, padding included. With neither
// section the data runs up to the next block, so m_pNext must be set.
int32_t tZODov_Block::GetDataSizeFromSections() const
{
    if (IsEmpty())
        return 0;
    const uint8_t* data = m_pData;
    if (const tZODov_Cookies* cookies = m_Flags.GetCookies())
        return static_cast<int32_t>(cookies->m_pPostCookie.Get() - data);
    if (const tZODov_BlockEnd* blockEnd = m_Flags.GetBlockEnd())
        return static_cast<int32_t>(blockEnd->m_pEnd.Get() - data);
    return static_cast<int32_t>(Bytes(m_pNext.Get()) - data);
}

// Tests the header from the outside in, so that each pointer is checked before it is followed; the
// order of the tests matters. The first failure stores a message and a suspect address and ends
// the check. The heap may be null, which only loses the shortcut for normal memory.
bool tZODov_Block::IsValid(const tZODov_HeapI* heap) const
{
    // Comes before any member is read, since reading through a wild block pointer could itself
    // crash.
    if (!tZODov_HeapI::CheckGlobalAddress(this))
    {
        tZODov_HeapI::SetValidError("Invalid address");
        tZODov_HeapI::SetMemoryOverwrite(nullptr);
        return false;
    }
    // The memory type is called through, so on this host it must be a memory type that exists, not only an address.
    const tZODov_MemType* memType = m_pMType;
    // The heap's own normal memory, which holds nearly every block looked up, is known without the walk over the
    // heaps, and its range checks are made without calls through the memory type.
    const bool normal = heap != nullptr && memType == &heap->m_NormMem;
    const bool known = normal || tZODov_HeapI::IsMemType(memType);
    if (!tZODov_HeapI::CheckGlobalAddress(memType) || !known)
    {
        tZODov_HeapI::SetValidError("m_pMType Overwritten");
        tZODov_HeapI::SetMemoryOverwrite(&m_pMType);
        return false;
    }
    const auto inMemType = [normal, memType](const void* p)
    {
        // The qualified name makes this a direct call, bypassing virtual dispatch.
        return normal ? static_cast<const tZODov_NormMem*>(memType)->tZODov_NormMem::CheckAddress(p)
                      : memType->CheckAddress(p);
    };
    const tZODov_Block* next = m_pNext;
    const tZODov_Block* previous = m_pPrev;
    // The memory type's end block is allowed as a next pointer without the range check, and the
    // end block's own next pointer is not range checked at all.
    if (this != memType->m_pEnd && next != memType->m_pEnd && !inMemType(next))
    {
        tZODov_HeapI::SetValidError("Next pointer is an invalid address");
        tZODov_HeapI::SetMemoryOverwrite(this);
        return false;
    }
    if (this != memType->m_pStart && !inMemType(previous))
    {
        tZODov_HeapI::SetValidError("Previous pointer invalid address");
        tZODov_HeapI::SetMemoryOverwrite(&m_pPrev);
        return false;
    }
    const bool nextLinked = next == nullptr || next->m_pPrev.Get() == this;
    // The start block is exempt, as it is from the range check above: its previous pointer is not
    // followed.
    const bool previousLinked = this == memType->m_pStart || previous == nullptr || previous->m_pNext.Get() == this;
    if (!nextLinked || !previousLinked)
    {
        tZODov_HeapI::SetValidError("-Next block's previous pointer does not point to this block");
        // If next is null, its half of the test passed, so the failure came from previous, which
        // is then not null and can be followed.
        tZODov_HeapI::SetMemoryOverwrite(next != nullptr ? static_cast<const void*>(&next->m_pPrev)
                                                         : static_cast<const void*>(&previous->m_pNext));
        return false;
    }
    if (!IsEmpty())
    {
        const uint8_t* data = m_pData;
        if (!inMemType(data) || (reinterpret_cast<uintptr_t>(data) & 3) != 0)
        {
            tZODov_HeapI::SetValidError("Block is claimed and has an invalid data address");
            tZODov_HeapI::SetMemoryOverwrite(&m_pData);
            return false;
        }
        // Left until the data pointer has passed, because the pre-cookies are found by stepping
        // back from it.
        return !m_Flags.Has(tZODov_Flags::COOKIES) || m_Flags.CheckCookies();
    }
    if (m_pData.m_Physical != 0)
    {
        tZODov_HeapI::SetValidError("Block is empty but has a non null data pointer");
        tZODov_HeapI::SetMemoryOverwrite(&m_pData);
        return false;
    }
    return true;
}

void tZODov_Block::PrintBlock() const
{
    if (const tZODov_Descriptor* descriptor = m_Flags.GetDescriptor())
    {
        const char* file = OrEmpty(descriptor->m_pName.Get());
        // Keeps what follows the last separator of either kind: src/a\b.cpp is shown as b.cpp.
        for (const char* c = file; *c != '\0'; ++c)
            if (*c == '/' || *c == '\\')
                file = c + 1;
        ZQDebug_SetTTYColour(0xFF0000FF);
        ZQDebug_Printf("%s(%d) :", file, descriptor->m_ID);
        ZQDebug_SetTTYColour(0xFFFFFFFF);
    }
    char text[256] = "";
    if (!IsEmpty())
    {
        Append(text, sizeof text, "pData 0x%x ", m_pData.m_Physical);
        Append(text, sizeof text, "Size = %d ", GetDataSize());
    }
    else
        Append(text, sizeof text, "Free block : Size = %d ", GetSize());
    if (const tZODov_ClaimNum* claimNum = m_Flags.GetClaimNum())
        Append(text, sizeof text, "ClaimNum = %d ", claimNum->m_ClaimNum);
    if (m_Flags.IsMarked())
        Append(text, sizeof text, "Marked ");
    Append(text, sizeof text, "Block = 0x%x\n", OSCachedToPhysical(this));
    // The finished line is printed through %s in one call, so a percent sign in it would not be
    // read as a format.
    ZQDebug_Printf("%s", text);
}

// Gives the same facts as PrintBlock as a string, with the budget names added and the file's path
// left whole. The buffer is static: the next call, from any thread, overwrites the text, so a
// caller that needs it longer must copy it.
const char* tZODov_Block::GetDebugString() const
{
    static char s_Text[1024];
    // The buffer still holds the previous call's text, and Append would carry on after it.
    s_Text[0] = '\0';
    if (const tZODov_Descriptor* descriptor = m_Flags.GetDescriptor())
        Append(s_Text, sizeof s_Text, "%s %d %s %s(%d) :", tZODov_Budget::GetName(descriptor->m_BudgetID),
               descriptor->m_BudgetSubID, OrEmpty(descriptor->m_pBudgetString.Get()),
               OrEmpty(descriptor->m_pName.Get()), descriptor->m_ID);
    if (!IsEmpty())
        Append(s_Text, sizeof s_Text, "pData 0x%X ", m_pData.m_Physical);
    else
        Append(s_Text, sizeof s_Text, "Free block :");
    Append(s_Text, sizeof s_Text, "Size = %d ", IsEmpty() ? GetSize() : GetDataSize());
    if (const tZODov_ClaimNum* claimNum = m_Flags.GetClaimNum())
        Append(s_Text, sizeof s_Text, "ClaimNum = %d ", claimNum->m_ClaimNum);
    if (m_Flags.IsMarked())
        Append(s_Text, sizeof s_Text, "Marked ");
    Append(s_Text, sizeof s_Text, "Block = 0x%x\n", OSCachedToPhysical(this));
    return s_Text;
}
