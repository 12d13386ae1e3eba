/*
 * Keeps one process-wide table of reference-counted texts behind a mutex. Refer and Copy both end
 * in Add, which fills a slot with one reference, and Release hands the slot back to the free list
 * from which the next Add draws. A handle is the slot's index plus one, which keeps 0 for no text.
 * Because slots are reused, a handle must not be kept after its reference is released.
 */
#include "ZQVars/Shared/ZQVarsText.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace
{
struct tEntry
{
    const char* pText;
    uint32_t Refs;
    // True when pText came from ClaimText and must be deleted with the last reference.
    bool bOwned;
};

struct tTable
{
    std::mutex Mutex;
    std::vector<tEntry> Entries; // handle h is entry h - 1
    std::vector<uint32_t> Free;
    size_t Live = 0;
};

// Never destroyed: stores built at static initialisation may release their texts after every other static has
// gone.
tTable& Table()
{
    static tTable* s_pTable = new tTable;
    return *s_pTable;
}

// Owned copies are claimed with the engine's array new and released with array delete. Null when the claim fails.
char* ClaimText(const char* pText)
{
    const size_t length = std::strlen(pText);
    if (length >= INT32_MAX)
        return nullptr;
    char* copy = ZQNEW(tZODov::NORMAL) char[length + 1];
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, pText, length + 1);
    return copy;
}

// Deleting null does nothing, so Release may pass null for a text the table does not own.
void ReleaseText(const char* pText)
{
    delete[] pText;
}

uint32_t Add(const char* pText, bool bOwned)
{
    tTable& t = Table();
    std::lock_guard<std::mutex> lock(t.Mutex);
    uint32_t index;
    if (!t.Free.empty())
    {
        index = t.Free.back();
        t.Free.pop_back();
    }
    else
    {
        // With no free slot the table grows by one: the first text gets index 0 and handle 1.
        index = static_cast<uint32_t>(t.Entries.size());
        t.Entries.push_back({});
    }
    t.Entries[index] = {pText, 1, bOwned};
    ++t.Live;
    return index + 1;
}

// The live entry of a handle, or null. The table's mutex must be held.
tEntry* Find(tTable& t, uint32_t Handle)
{
    if (Handle == 0 || Handle > t.Entries.size())
        return nullptr;
    tEntry& e = t.Entries[Handle - 1];
    // A count of zero marks a slot that waits in the free list.
    return e.Refs != 0 ? &e : nullptr;
}
} // namespace

namespace ZQVarsText
{
uint32_t Refer(const char* pText)
{
    return pText != nullptr ? Add(pText, false) : 0;
}

uint32_t Copy(const char* pText)
{
    if (pText == nullptr)
        return 0;
    char* copy = ClaimText(pText);
    return copy != nullptr ? Add(copy, true) : 0;
}

bool AddRef(uint32_t Handle)
{
    // Succeeds with nothing taken, so an empty word copied between blocks stays empty without a
    // report.
    if (Handle == 0)
        return true;
    tTable& t = Table();
    std::lock_guard<std::mutex> lock(t.Mutex);
    tEntry* e = Find(t, Handle);
    ZQASSERTF(e != nullptr, ("Variable text handle %u names no text", Handle));
    if (e == nullptr)
        return false;
    ++e->Refs;
    return true;
}

void Release(uint32_t Handle)
{
    if (Handle == 0)
        return;
    // Carried out of the locked scope so that the memory is freed after the mutex is let go.
    const char* owned = nullptr;
    {
        tTable& t = Table();
        std::lock_guard<std::mutex> lock(t.Mutex);
        tEntry* e = Find(t, Handle);
        ZQASSERTF(e != nullptr, ("Variable text handle %u released twice", Handle));
        if (e == nullptr)
            return;
        if (--e->Refs != 0)
            return;
        if (e->bOwned)
            owned = e->pText;
        *e = {nullptr, 0, false};
        t.Free.push_back(Handle - 1);
        --t.Live;
    }
    ReleaseText(owned);
}

const char* Get(uint32_t Handle)
{
    if (Handle == 0)
        return nullptr;
    tTable& t = Table();
    std::lock_guard<std::mutex> lock(t.Mutex);
    const tEntry* e = Find(t, Handle);
    // The lock ends here, so the caller must hold a reference for as long as it uses an owned
    // text.
    return e != nullptr ? e->pText : nullptr;
}

size_t LiveCount()
{
    tTable& t = Table();
    std::lock_guard<std::mutex> lock(t.Mutex);
    return t.Live;
}
} // namespace ZQVarsText
