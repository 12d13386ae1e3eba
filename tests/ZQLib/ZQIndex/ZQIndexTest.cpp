/*
 * Checks how names hash and how an index adds, finds and refuses them. The hash ignores case, and
 * the text decides only when several entries share a hash. Zero is the answer for a name not found
 * or not added, so the tests store non-zero values. Expected errors are counted through
 * g_TotalAssertFails, which runs on from test to test and is therefore compared with a reading
 * taken just before the call.
 */
#include "ZQIndex/ZQIndex.h"

#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
uint32_t Hash(const char* name)
{
    zqindexinfo info;
    ZQIndex_GetHashValue(name, &info);
    return info.HashValue;
}

// An index released at the end of each test.
struct tIndex
{
    zqindex* p;
    explicit tIndex(int32_t max) : p(ZQIndex_CreateIndex(max)) {}
    // Runs even when an ASSERT leaves the test early. A copy of a tIndex would release the same
    // index twice.
    ~tIndex() { ZQIndex_ReleaseIndex(p); }
};
} // namespace

TEST(ZQIndexHash, RotatesByFourXorsLowerCaseAndTheLength)
{
    // "Ab": h = ((0 rol 4) ^ 'a') = 0x61; h = (0x610 ^ 'b') = 0x672; then ^ length 2.
    zqindexinfo info;
    ZQIndex_GetHashValue("Ab", &info);
    EXPECT_EQ(info.HashValue, 0x672u ^ 2u);
    EXPECT_EQ(info.StringLength, 2u);
    EXPECT_EQ(Hash("WALK"), Hash("walk"));
    EXPECT_EQ(Hash(""), 0u);
    // A rotation, not a shift: the first character comes back round after eight more (0x33333352 ^ 9).
    EXPECT_EQ(Hash("a00000000"), 0x3333335Bu);
    EXPECT_EQ(Hash("Hello_World"), 0xAA81EA95u);
}

TEST(ZQIndex, ExistingValueWinsAndCaseMakesADifferentName)
{
    tIndex index(8);
    EXPECT_EQ(ZQIndex_AddIndex(index.p, "Walk", 5), 5u);
    EXPECT_EQ(ZQIndex_AddIndex(index.p, "Walk", 9), 5u);
    EXPECT_EQ(index.p->NumIndices, 1);

    EXPECT_EQ(ZQIndex_AddIndex(index.p, "walk", 7), 7u);
    EXPECT_EQ(index.p->NumIndices, 2);
    // Both entries have the same hash, so the exact text picks between 5 and 7.
    EXPECT_EQ(ZQIndex_GetIndex(index.p, "Walk"), 5u);
    EXPECT_EQ(ZQIndex_GetIndex(index.p, "walk"), 7u);
    // Same hash as both, text of neither.
    EXPECT_EQ(ZQIndex_GetIndex(index.p, "WALK"), 0u);
    EXPECT_EQ(ZQIndex_GetIndex(index.p, "Run"), 0u);
}

TEST(ZQIndex, ASingleCandidateAnswersWithoutComparingText)
{
    tIndex index(4);
    ZQIndex_AddIndex(index.p, "Walk", 5);
    ZQIndex_AddIndex(index.p, "Jump", 6);
    // Only "Walk" has this hash, so it answers with 5 although the case differs; with "walk" added
    // as well, the same lookup gives 0.
    EXPECT_EQ(ZQIndex_GetIndex(index.p, "WALK"), 5u);
    EXPECT_EQ(ZQIndex_GetIndex(index.p, "jUMP"), 6u);
    EXPECT_STREQ(index.p->ppIndexInfo[1]->pIdentifier, "Jump");
}

TEST(ZQIndex, FullIndexRefusesAndAsserts)
{
    tIndex index(3);
    EXPECT_EQ(ZQIndex_AddIndex(index.p, "a", 1), 1u);
    EXPECT_EQ(ZQIndex_AddIndex(index.p, "b", 2), 2u);
    EXPECT_EQ(ZQIndex_AddIndex(index.p, "c", 3), 3u);
    const long before = g_TotalAssertFails;
    EXPECT_EQ(ZQIndex_AddIndex(index.p, "d", 4), 0u);
    EXPECT_EQ(g_TotalAssertFails, before + 1);
    EXPECT_EQ(index.p->NumIndices, 3);
    EXPECT_EQ(ZQIndex_GetIndex(index.p, "d"), 0u);
    EXPECT_EQ(ZQIndex_GetIndex(index.p, "c"), 3u);
}

TEST(ZQIndex, LimitsAreReported)
{
    long before = g_TotalAssertFails;
    tIndex big(MAX_INDICES);
    // Asking for MAX_INDICES itself already raises one report, yet the index is made with that
    // size.
    EXPECT_EQ(g_TotalAssertFails, before + 1);
    EXPECT_EQ(big.p->MaxIndices, MAX_INDICES);

    before = g_TotalAssertFails;
    EXPECT_EQ(ZQIndex_GetIndex(nullptr, "x"), 0u);
    EXPECT_EQ(g_TotalAssertFails, before + 1);

    // A long name is reported but still stored whole.
    const std::string longName(300, 'q');
    before = g_TotalAssertFails;
    tIndex index(2);
    EXPECT_EQ(ZQIndex_AddIndex(index.p, longName.c_str(), 4), 4u);
    // Only a rise is required here, not an exact number of reports.
    EXPECT_GT(g_TotalAssertFails, before);
    EXPECT_EQ(std::string(index.p->ppIndexInfo[0]->pIdentifier), longName);
    EXPECT_EQ(ZQIndex_GetIndex(index.p, longName.c_str()), 4u);
}
