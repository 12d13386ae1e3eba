// A small fixed-capacity index from names to 32-bit values, built once and then searched. A value of 0 doubles
// as "not found". The hash ignores case, the name comparison does not.
#pragma once

#include <cstdint>

struct zqindexinfo
{
    char* pIdentifier; // the stored copy of the name, right behind the entry in the same block
    uint16_t StringLength;
    uint32_t HashValue;
    uint32_t IndexValue;
};

struct zqindex
{
    int32_t NumIndices;
    int32_t MaxIndices;
    zqindexinfo** ppIndexInfo; // MaxIndices entries, filled in order
};

// An index holds fewer than MAX_INDICES entries.
constexpr int32_t MAX_INDICES = 1024;

// Null when the engine heap cannot give the index.
zqindex* ZQIndex_CreateIndex(int32_t MaxIndices);
// The value now stored for the name: an existing entry's value wins over the new one. 0 when the index is full or
// the entry cannot be claimed.
uint32_t ZQIndex_AddIndex(zqindex* pIndex, const char* pName, uint32_t Value);
// The value stored for the name, or 0. A single entry with the name's hash answers without comparing the text.
uint32_t ZQIndex_GetIndex(zqindex* pIndex, const char* pName);
void ZQIndex_ReleaseIndex(zqindex* pIndex);
void ZQIndex_GetHashValue(const char* pString, zqindexinfo* pIndex);
