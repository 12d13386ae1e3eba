/*
 * Keeps a table of named 32-bit values and searches it by hash in insertion order. Adding and
 * looking up both hash the name into a probe entry on the stack, then walk the filled part of the
 * pointer array. The index owns that array and one heap block per entry until it is released.
 * ZQIndex_CreateIndex has to succeed first, because adding and searching work on its result.
 */
#include "ZQIndex/ZQIndex.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdint>
#include <cstring>

namespace
{
char LowerCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Visits the entries sharing a hash, in index order, until the visitor returns true.
template <typename Fn> void ForEachCandidate(const zqindex* pIndex, uint32_t hash, Fn fn)
{
    for (int32_t i = 0; i < pIndex->NumIndices; ++i)
    {
        if (pIndex->ppIndexInfo[i]->HashValue == hash && fn(pIndex->ppIndexInfo[i]))
            return;
    }
}

bool SameName(const zqindexinfo* entry, const zqindexinfo& probe, const char* pName)
{
    // Comparing lengths first avoids the text comparison when they differ. strcmp keeps case
    // significant, so "Ship" and "ship" share a hash but stay separate entries.
    return entry->StringLength == probe.StringLength && std::strcmp(entry->pIdentifier, pName) == 0;
}
} // namespace

void ZQIndex_GetHashValue(const char* pString, zqindexinfo* pIndex)
{
    uint32_t h = 0;
    size_t length = 0;
    // The unsigned cast stops bytes above 127 from being sign-extended over the upper bits. For
    // "Ab", 'a' gives 0x61, then 0x610 ^ 0x62 = 0x672, and the length 2 turns that into the final
    // hash 0x670.
    for (const char* p = pString; *p != '\0'; ++p, ++length)
        h = ((h << 4) | (h >> 28)) ^ static_cast<uint32_t>(static_cast<unsigned char>(LowerCase(*p)));
    ZQASSERT(length < 256, "String too long in ZQIndex_GetHashValue");
    pIndex->HashValue = h ^ static_cast<uint32_t>(length);
    pIndex->StringLength = static_cast<uint16_t>(length);
}

zqindex* ZQIndex_CreateIndex(int32_t MaxIndices)
{
    ZQASSERT(MaxIndices < MAX_INDICES, "Too many indices in index - increase MAX_INDICES");
    if (MaxIndices < 0)
        MaxIndices = 0;
    // Keeps the byte count of the array, computed in int32_t below, from overflowing.
    if (MaxIndices > INT32_MAX / static_cast<int32_t>(sizeof(zqindexinfo*)))
        return nullptr;
    zqindex* index = static_cast<zqindex*>(ZQCLAIM(static_cast<int32_t>(sizeof(zqindex)), tZODov::NORMAL));
    if (index == nullptr)
        return nullptr;
    index->NumIndices = 0;
    index->MaxIndices = MaxIndices;
    index->ppIndexInfo = static_cast<zqindexinfo**>(
        ZQCLAIM(MaxIndices * static_cast<int32_t>(sizeof(zqindexinfo*)), tZODov::NORMAL | 0x400));
    if (index->ppIndexInfo == nullptr)
    {
        tZODov::Release(index);
        return nullptr;
    }
    return index;
}

uint32_t ZQIndex_AddIndex(zqindex* pIndex, const char* pName, uint32_t Value)
{
    // Fullness is tested before the search, so a full index returns 0 even for a name it already
    // holds.
    if (pIndex->NumIndices == pIndex->MaxIndices)
    {
        ZQASSERT(false, "Arse! Index full in ZQIndex_AddIndex");
        return 0;
    }

    zqindexinfo probe;
    ZQIndex_GetHashValue(pName, &probe);
    const zqindexinfo* existing = nullptr;
    ForEachCandidate(pIndex, probe.HashValue,
                     [&](const zqindexinfo* entry)
                     {
                         if (!SameName(entry, probe, pName))
                             return false;
                         existing = entry;
                         return true;
                     });
    if (existing != nullptr)
        return existing->IndexValue;

    // A name too long for the 16-bit length is stored cut to that length (it has been reported above).
    const size_t length = probe.StringLength;
    // Entry and name share one block, with an extra byte for the terminator, so a single release
    // frees both.
    zqindexinfo* entry =
        static_cast<zqindexinfo*>(ZQCLAIM(static_cast<int32_t>(sizeof(zqindexinfo) + length + 1), tZODov::NORMAL));
    if (entry == nullptr)
        return 0;
    entry->pIdentifier = reinterpret_cast<char*>(entry + 1);
    std::memcpy(entry->pIdentifier, pName, length);
    entry->pIdentifier[length] = '\0';
    entry->StringLength = probe.StringLength;
    entry->HashValue = probe.HashValue;
    entry->IndexValue = Value;
    pIndex->ppIndexInfo[pIndex->NumIndices++] = entry;
    return Value;
}

uint32_t ZQIndex_GetIndex(zqindex* pIndex, const char* pName)
{
    ZQASSERT(pIndex != nullptr, "NULL index passed to get index");
    if (pIndex == nullptr)
        return 0;

    zqindexinfo probe;
    ZQIndex_GetHashValue(pName, &probe);
    int32_t candidates = 0;
    const zqindexinfo* single = nullptr;
    const zqindexinfo* match = nullptr;
    ForEachCandidate(pIndex, probe.HashValue,
                     [&](const zqindexinfo* entry)
                     {
                         ++candidates;
                         single = entry;
                         if (match == nullptr && SameName(entry, probe, pName))
                             match = entry;
                         return false;
                     });
    if (candidates == 0)
        return 0;
    // With only "ship" stored, asking for "SHIP" returns its value. With "Ship" stored as well
    // there are two candidates and no exact match, so the result is 0.
    if (candidates == 1)
        return single->IndexValue;
    return match != nullptr ? match->IndexValue : 0;
}

void ZQIndex_ReleaseIndex(zqindex* pIndex)
{
    if (pIndex == nullptr)
        return;
    // The entries go first because they are reached through the array.
    for (int32_t i = 0; i < pIndex->NumIndices; ++i)
        tZODov::Release(pIndex->ppIndexInfo[i]);
    tZODov::Release(pIndex->ppIndexInfo);
    tZODov::Release(pIndex);
}
