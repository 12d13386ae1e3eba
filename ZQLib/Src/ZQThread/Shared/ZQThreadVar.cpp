/*
 * Hands out offsets in one shared block of initial values, which each new engine thread starts
 * from as a copy. Slots are rounded up to 8 bytes, so a 4-byte variable added at offset 8 puts the
 * next at 16.
 */
#include "ZQThread/ZQThread.h"

#include "ZQDebug/ZQDebug.h"

long tZQThreadVarList::s_ThreadVarsSize = 0;
alignas(tZQThreadVarList::SLOT_ALIGN) unsigned char tZQThreadVarList::s_ThreadVarInitial[tZQThreadVarList::MAX_SIZE];

long tZQThreadVarList::Add(unsigned long size, const void* initial)
{
    const long offset = s_ThreadVarsSize;
    const long slot = static_cast<long>((size + SLOT_ALIGN - 1) / SLOT_ALIGN * SLOT_ALIGN);
    if (offset + slot > MAX_SIZE)
    {
        ZQDebug_Break();
        return -1;
    }
    std::memcpy(s_ThreadVarInitial + offset, initial, size);
    s_ThreadVarsSize += slot;
    if (s_ThreadVarsSize >= MAX_SIZE)
        ZQDebug_Break(); // the block is full: the next variable will not fit
    return offset;
}
