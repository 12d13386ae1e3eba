// Counting memory hooks for the kit's tests: every claim and release goes through them, so a test can see what
// it claimed and that it gave everything back. Also generates the CRC table the kit's strings need.
#pragma once

#include "voicekit/foundation/CRC32.h"
#include "voicekit/foundation/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>

namespace KitTest
{

struct Counters
{
    uint64_t claims = 0;
    uint64_t releases = 0;
    uint64_t foreignReleases = 0; // blocks these hooks never gave out
    uint32_t lastSize = 0;
    uint32_t lastAlignment = 0;
    bool failNext = false; // the next claim returns null
    uint32_t failSize = 0; // when not 0, claims of exactly this many bytes return null...
    uint32_t failSizeAfter = 0; // ...once this many of them have been let through
    std::set<void*> live;
};

inline Counters& Hooks()
{
    static Counters counters;
    return counters;
}

inline void* CountingAlloc(uint32_t size, uint32_t alignment)
{
    Counters& c = Hooks();
    c.lastSize = size;
    c.lastAlignment = alignment;
    if (c.failNext) {
        c.failNext = false;
        return nullptr;
    }
    if (c.failSize != 0 && size == c.failSize) {
        if (c.failSizeAfter == 0)
            return nullptr;
        --c.failSizeAfter;
    }
    void* p = Tivrel::Foundation::MemoryManager::DefaultAllocationFunction(size, alignment);
    ++c.claims;
    c.live.insert(p);
    return p;
}

inline void CountingFree(void* p)
{
    Counters& c = Hooks();
    if (p == nullptr)
        return;
    if (c.live.erase(p) == 0) {
        ++c.foreignReleases;
        return; // not ours: leave it alone rather than corrupt the host heap
    }
    ++c.releases;
    Tivrel::Foundation::MemoryManager::DefaultFreeFunction(p);
}

inline uint64_t Outstanding()
{
    return Hooks().live.size();
}

// Installs the counting hooks for each test and checks at its end that every claim was given back.
class KitFixture : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Tivrel::Foundation::CRC32::GenerateTab();
        Hooks() = Counters{};
        Tivrel::Foundation::MemoryManager::Init(&CountingAlloc, &CountingFree);
    }
    void TearDown() override
    {
        EXPECT_EQ(Outstanding(), m_iKeptOnPurpose) << "kit memory leaked";
        EXPECT_EQ(Hooks().foreignReleases, 0u) << "released a block the hooks never gave out";
        Hooks().live.clear();
        Tivrel::Foundation::MemoryManager::Init(&Tivrel::Foundation::MemoryManager::DefaultAllocationFunction,
                                                &Tivrel::Foundation::MemoryManager::DefaultFreeFunction);
    }

    // Blocks a test means to keep past its end (a singleton that lives until the program ends).
    uint64_t m_iKeptOnPurpose = 0;
};

} // namespace KitTest
