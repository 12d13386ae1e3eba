// Names, path resolution, groups, the pool and asset blocks.
#include "AssetTestSupport.h"

#include "ZODov/ZODov.h"

#include <cstdio>
#include <string>
#include <vector>

namespace
{
using PoolTest = tAssetTest;
} // namespace

// Exercises asset names, the tree of groups, reference counts and asset blocks. A path is split
// into segments and followed from the current group or, after a leading "//", from the root, and
// its last segment names the asset or group wanted. Find hands out a counted reference, which a
// test gives back with DecRef or Release, or passes to a block that gives it back on its own
// Release. The pool is reached through static calls, so its tree and its current and secondary
// groups outlast a test; tests that change them go back to the root and remove their groups.
TEST(ZQAssetName, HashesCaseAndSegments)
{
    // Each character is xored in after a rotation left by 5 bits, and the length is xored in once
    // at the end. For "ab", 0x61 rotated is 0xC20, xor 0x62 gives 0xC42, and xor the length 2
    // gives 0xC40.
    EXPECT_EQ(tZQAssetName("a").GetHash(), 0x60);
    EXPECT_EQ(tZQAssetName("ab").GetHash(), 0xC40);
    EXPECT_EQ(tZQAssetName("").GetHash(), 0);
    EXPECT_EQ(tZQAssetName("AB").Compare(tZQAssetName("ab")), 0);
    EXPECT_STREQ(tZQAssetName("AB").GetName(), "ab");
    // The stored name is the last segment, whichever separator ends the others.
    EXPECT_STREQ(tZQAssetName("//Corvane\\Lights/Sun").GetName(), "sun");
    // Bytes above 0x7F enter the hash as negative values.
    const char high[] = {static_cast<char>(0xE9), 0};
    // As a signed byte 0xE9 is -23, which widens to 0xFFFFFFE9; xor the length 1 gives 0xFFFFFFE8.
    // The cast through signed char keeps this expectation the same whether plain char is signed or
    // not.
    EXPECT_EQ(tZQAssetName(high).GetHash(), static_cast<int32_t>(static_cast<signed char>(0xE9)) ^ 1);
}

TEST_F(PoolTest, SegmentsLongerThan31CharactersAreCutWithAReport)
{
    const std::string s31(31, 'x');
    tZQAssetName fits;
    EXPECT_TRUE(fits.SetName(s31.c_str()));
    EXPECT_EQ(std::string(fits.GetName()), s31);
    EXPECT_EQ(m_Reports.Count("longer than 31 characters"), 0);

    // The first 31 characters are the name; the rest of the text, later segments too, is dropped.
    tZQAssetName cut;
    // The 'y' is character 32, the first one over. SetName returns false, yet the name it leaves
    // is usable and equal to the one that fitted.
    EXPECT_FALSE(cut.SetName((s31 + "y/more").c_str()));
    EXPECT_EQ(std::string(cut.GetName()), s31);
    EXPECT_EQ(cut.Compare(fits), 0);
    EXPECT_EQ(m_Reports.Count("Asset name '" + s31 + "y/more' has a part longer than 31 characters: it is cut to '" +
                              s31 + "'"),
              1);

    // Resolution stops at the long segment: the group reached before it holds the name.
    tZQAssetGroup* pGroup = tZQAssetPool::CreateGroup("//Cut", false);
    ASSERT_NE(pGroup, nullptr);
    tZQAssetGroup* pAt = tZQAssetPool::GetRoot();
    // The constructor starts from the group in pAt and moves pAt to the last group it reached.
    // Missing does not exist, but it is not looked for, because the walk has already ended at the
    // cut segment.
    const tZQAssetName path(("//Cut/" + s31 + "zz/Missing/x").c_str(), &pAt, false);
    EXPECT_EQ(pAt, pGroup);
    EXPECT_EQ(std::string(path.GetName()), s31);
    tZQAsset* pAsset = tZQAssetPool::Find(("//Cut/" + s31 + "zz").c_str(), TYPE_TEST, true);
    ASSERT_NE(pAsset, nullptr);
    EXPECT_EQ(pAsset->GetGroup(), pGroup);
    // This lookup adds a second reference, so two are given back below. A group that still held an
    // asset could not be deleted.
    EXPECT_EQ(tZQAssetPool::Find(("//Cut/" + s31).c_str(), TYPE_TEST, false), pAsset) << "the same name";
    pAsset->DecRef();
    pAsset->Release();
    EXPECT_TRUE(tZQAssetPool::DeleteGroup("//Cut", false));
}

TEST(ZQAssetName, NamesWithZeroHashesCompareByTheirText)
{
    // rotl(1, 5) ^ 0x22 ^ 2 == 0 and rotl(3, 5) ^ 'b' ^ 2 == 0: short names whose hash is 0.
    const tZQAssetName one("\x01"), two("\x01\""),
        three("\x03"
              "b"),
        empty;
    // The comparisons below prove something only when the hashes really tie, so any other hash
    // ends the test here.
    for (const tZQAssetName* p : {&one, &two, &three})
        ASSERT_EQ(p->GetHash(), 0) << p->GetName();
    EXPECT_NE(two.Compare(three), 0);
    // The sign has to flip with the operands on a tie as well, or the order of two names would
    // depend on which one is asked.
    EXPECT_EQ(two.Compare(three), -three.Compare(two));
    EXPECT_NE(one.Compare(two), 0);
    // The empty name hashes to 0 too, so a zero hash alone does not mean that there is no name.
    EXPECT_NE(one.Compare(empty), 0);
    EXPECT_EQ(three.Compare(tZQAssetName("\x03"
                                         "B")),
              0);
}

TEST_F(PoolTest, PathsResolveFromTheCurrentGroup)
{
    tZQAssetGroup* pLights = tZQAssetPool::CreateGroup("//Corvane/Lights", false);
    ASSERT_NE(pLights, nullptr);
    tZQAssetGroup* pCorvane = pLights->GetParent();
    // Passing true makes //Other the current group, so "../Corvane" below climbs to the root and
    // comes down into the sibling.
    tZQAssetPool::CreateGroup("//Other", true);
    struct tCase
    {
        const char* pPath;
        tZQAssetGroup* pExpected;
    };
    // The rows cover both separators, mixed case, "." for the group itself, ".." for its parent
    // and a trailing separator. Climbing above the root fails, and ".x" is an ordinary name that
    // is not found, not a form of ".".
    const tCase cases[] = {
        {"//Corvane/Lights", pLights},    {"//CORVANE\\lights", pLights},     {"//corvane/./Lights", pLights},
        {"../Corvane", pCorvane},         {"//Corvane/Lights/../", pCorvane}, {"//..", nullptr},
        {"//Corvane/.x/Lights", nullptr}, {"//Missing/Lights", nullptr},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(tZQAssetPool::GetGroup(c.pPath), c.pExpected) << c.pPath;
    // A segment of exactly 31 characters followed by '/' still resolves the next segment.
    const std::string s31(31, 'q');
    tZQAssetGroup* pDeep = tZQAssetPool::CreateGroup(("//" + s31 + "/leaf").c_str(), false);
    ASSERT_NE(pDeep, nullptr);
    EXPECT_EQ(tZQAssetPool::GetGroup(("//" + s31 + "/LEAF").c_str()), pDeep);
    // One more character is cut off, with a report, and the rest of the path with it: the 31 characters name the group.
    EXPECT_EQ(tZQAssetPool::GetGroup(("//" + s31 + "r/leaf").c_str()), pDeep->GetParent());
    // Creation obeys the same cut: it returns the 31-character group that already exists and makes
    // no leaf below it.
    EXPECT_EQ(tZQAssetPool::CreateGroup(("//" + s31 + "r/leaf").c_str(), false), pDeep->GetParent());

    // //Other is still the current group, so the pool is moved off it before it is deleted.
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    EXPECT_TRUE(tZQAssetPool::DeleteGroup("//Corvane", false));
    EXPECT_TRUE(tZQAssetPool::DeleteGroup("//Other", false));
    EXPECT_TRUE(tZQAssetPool::DeleteGroup(("//" + s31).c_str(), false));
    // Lights and leaf were created by name inside groups deleted here, so an empty root shows that
    // deletion takes the whole subtree.
    EXPECT_EQ(tZQAssetPool::GetRoot()->GetChild(), nullptr);
}

TEST_F(PoolTest, FindOrCreateCountsTypesAndFailures)
{
    tZQAsset* pA = tZQAssetPool::Find("//T/Thing", TYPE_TEST, true);
    ASSERT_NE(pA, nullptr);
    EXPECT_EQ(pA->GetReferenceCount(), 1);
    EXPECT_EQ(tZQAssetPool::Find("//t/THING", TYPE_TEST, false), pA);
    EXPECT_EQ(pA->GetReferenceCount(), 2);
    // Another type may share the name; type 0 finds the most recently inserted.
    tZQAsset* pB = tZQAssetPool::Find("//T/Thing", TYPE_DEFERRED, true);
    ASSERT_NE(pB, nullptr);
    EXPECT_NE(pA, pB);
    tZQAsset* pAny = tZQAssetPool::Find("//T/Thing", 0, false);
    EXPECT_EQ(pAny, pB);
    // Unregistered: nothing, and the report of the byte-reversed registration when there is one.
    EXPECT_EQ(tZQAssetPool::Find("//T/Other", ZQAsset_FourCC("NONE"), true), nullptr);
    EXPECT_EQ(m_Reports.Count("endian swapped"), 0);
    // TSAT with its bytes reversed is TAST, a registered type, so this failure earns the hint.
    // NONE reversed is ENON, which is not registered, so the lookup above got no such report.
    EXPECT_EQ(tZQAssetPool::Find("//T/Other", ZQAsset_FourCC("TSAT"), true), nullptr);
    EXPECT_EQ(m_Reports.Count("Couldn't find type TSAT, Although the endian swapped type TAST was found"), 1);
    // ".." at the root creates nothing.
    EXPECT_EQ(tZQAssetPool::Find("//../Thing", TYPE_TEST, true), nullptr);

    pAny->DecRef();
    pA->DecRef();
    // A count that falls to 0 without Release leaves the asset in its group.
    EXPECT_FALSE(pA->DecRef());
    EXPECT_EQ(pA->GetReferenceCount(), 0);
    // The lookup raises the count from 0 to 1 again, and that is the reference the following
    // Release gives back, this time removing the asset.
    EXPECT_EQ(tZQAssetPool::Find("//T/Thing", TYPE_TEST, false), pA);
    pA->Release();
    EXPECT_EQ(tZQAssetPool::Find("//T/Thing", TYPE_TEST, false), nullptr);
    pB->Release();
    EXPECT_EQ(tZQAssetPool::GetGroup("//T"), nullptr) << "the automatically deleting group went with its assets";
}

TEST_F(PoolTest, SecondarySearchGroupIsTriedAfterAMiss)
{
    tZQAssetGroup* pShared = tZQAssetPool::CreateGroup("//Shared", false);
    tZQAssetGroup* pLocal = tZQAssetPool::CreateGroup("//Local", true);
    // Creating //Local made it current, so the pool is switched to //Shared for the first Common
    // to be made there.
    tZQAssetPool::SetGroup(pShared);
    tZQAsset* pShader = tZQAssetPool::Find("Common", TYPE_TEST, true);
    tZQAssetPool::SetGroup(pLocal);
    tZQAssetPool::SetSecondarySearchGroup(pShared);
    tZQAsset* pFound = tZQAssetPool::Find("Common", TYPE_TEST, false);
    EXPECT_EQ(pFound, pShader);
    EXPECT_EQ(tZQAssetPool::GetCurrentGroup(), pLocal);
    // With creation allowed, the current group creates it before the secondary group is asked.
    tZQAsset* pCreated = tZQAssetPool::Find("Common", TYPE_TEST, true);
    EXPECT_NE(pCreated, pShader);
    EXPECT_EQ(pCreated->GetGroup(), pLocal);
    // Cleared before //Shared is deleted, so that the pool is not left searching a group that is
    // gone.
    tZQAssetPool::SetSecondarySearchGroup(nullptr);
    EXPECT_EQ(tZQAssetPool::Find("Common2", TYPE_TEST, false), nullptr);
    pCreated->Release();
    pFound->DecRef();
    pShader->Release();
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    EXPECT_TRUE(tZQAssetPool::DeleteGroup("//Shared", false));
    EXPECT_TRUE(tZQAssetPool::DeleteGroup("//Local", false));
}

TEST_F(PoolTest, KeptAndAutomaticGroupsAndDeletion)
{
    // Only the group named last is kept. The groups a and b, made on the way to it, delete
    // themselves when they become empty.
    tZQAssetGroup* pC = tZQAssetPool::CreateGroup("a/b/c", false);
    ASSERT_NE(pC, nullptr);
    EXPECT_FALSE(pC->IsAutoDelete());
    EXPECT_TRUE(pC->GetParent()->IsAutoDelete());
    tZQAsset* pAsset = tZQAssetPool::Find("a/b/c/Held", TYPE_TEST, true);
    // The refusal still has a lasting effect: c was created as a kept group, yet it goes together
    // with a and b once Held is released.
    EXPECT_FALSE(tZQAssetPool::DeleteGroup("a", true));
    EXPECT_EQ(m_Reports.Count("Could not delete group 'c' because it contains assets (held)"), 1);
    // The remaining groups now go by themselves once they empty.
    pAsset->Release();
    EXPECT_EQ(tZQAssetPool::GetGroup("a"), nullptr);

    tZQAssetGroup* pKept = tZQAssetPool::CreateGroup("x/y/z", false);
    char path[64];
    // The length includes the terminator: two leading separators, three one-letter names with a
    // separator each, and the terminator make 2 + 6 + 1 = 9. For the root alone it is 2 + 1 = 3.
    EXPECT_EQ(pKept->GetPath(path, sizeof path, nullptr), 9);
    EXPECT_STREQ(path, "\\\\x\\y\\z\\");
    // Given a group, the path is written relative to it, with "." for the way down from x to z and
    // ".." for the step up from z to y.
    pKept->GetPath(path, sizeof path, pKept->GetParent()->GetParent());
    EXPECT_STREQ(path, ".\\y\\z\\");
    pKept->GetParent()->GetPath(path, sizeof path, pKept);
    EXPECT_STREQ(path, "..\\");
    EXPECT_EQ(tZQAssetPool::GetRoot()->GetPath(path, sizeof path, nullptr), 3);
    // Output that does not fit is dropped, the length still counted.
    char small[4];
    // Four bytes hold three characters and the terminator. A result larger than the buffer tells
    // the caller that the path was cut.
    EXPECT_EQ(pKept->GetPath(small, sizeof small, nullptr), 9);
    EXPECT_STREQ(small, "\\\\x");
    // Only z is deleted by name; y and x are automatic and now empty, so they follow.
    EXPECT_TRUE(tZQAssetPool::DeleteGroup("x/y/z", false));
    EXPECT_EQ(tZQAssetPool::GetGroup("x"), nullptr);
}

TEST_F(PoolTest, IterationVisitsParentsBeforeChildren)
{
    tZQAssetGroup* pTop = tZQAssetPool::CreateGroup("//It", false);
    std::vector<tZQAsset*> held;
    // One-letter names let the order of the visit be read off as a string. Sub, Deeper and Next
    // come into being along with their assets.
    for (const char* p : {"//It/a", "//It/Sub/b", "//It/Sub/Deeper/c", "//It/Next/d"})
        held.push_back(tZQAssetPool::Find(p, TYPE_TEST, true));
    held.push_back(tZQAssetPool::Find("//It/e", TYPE_DEFERRED, true));
    std::string order;
    tZQAssetIteratorBase all(pTop, true);
    for (tZQAsset* p = all.GetNext(); p != nullptr; p = all.GetNext())
        order += p->GetName();
    // Own buckets first (a hashes to bucket 32, e to 36), then each child's subtree.
    EXPECT_EQ(order.substr(0, 2), "ae");
    EXPECT_EQ(order.size(), 5u);
    // Sub's own b has to come before Deeper's c. The order of the siblings Sub and Next is left
    // open, so d may stand anywhere after "ae".
    EXPECT_LT(order.find('b'), order.find('c'));
    tZQAssetIteratorBase typed(pTop, TYPE_DEFERRED, true);
    EXPECT_EQ(typed.GetNext(), held.back());
    EXPECT_EQ(typed.GetNext(), nullptr);
    tZQAssetIteratorBase flat(pTop, false);
    int n = 0;
    while (flat.GetNext() != nullptr)
        ++n;
    EXPECT_EQ(n, 2);
    // Only the references from Find are given back. Results of GetNext need no release: a count
    // left behind would make the deletion below fail.
    for (tZQAsset* p : held)
        p->Release();
    EXPECT_TRUE(tZQAssetPool::DeleteGroup("//It", false));
}

TEST_F(PoolTest, BlocksHoldOneReferencePerSlot)
{
    tZQAssetBlock block;
    // A block may start with no slots, and that is not reported. Resizing to 0 is what gets
    // refused, which is why one report is expected.
    EXPECT_TRUE(block.SetAssetBlock(0, tZQAssetPool::GetRoot(), "blk", 0));
    EXPECT_FALSE(block.ResizeAssetBlock(0));
    EXPECT_EQ(m_Reports.Count("The first parameter to SetAssetBlock should be > 0."), 1);
    EXPECT_TRUE(block.ResizeAssetBlock(2));
    EXPECT_EQ(block.GetNumIndicesInBlock(), 2);
    tZQAsset* pA = tZQAssetPool::Find("//B/one", TYPE_TEST, true);
    tZQAsset* pB = tZQAssetPool::Find("//B/two", TYPE_DEFERRED, true);
    tZQAsset* pC = tZQAssetPool::Find("//B/three", TYPE_TEST, true);
    // AddAsset takes over the reference Find returned, so the test does not release pA or pB
    // itself.
    block.AddAsset(pA);
    block.AddAsset(pB);
    // Both slots are taken, so the block refuses pC and its reference stays with the test, which
    // releases it at the end.
    block.AddAsset(pC);
    EXPECT_EQ(m_Reports.Count("Added too many assets into block"), 1);
    EXPECT_EQ(block.GetAsset(1), pB);
    EXPECT_EQ(block.GetAsset(2), nullptr);
    EXPECT_EQ(m_Reports.Count("Index out of range"), 1);
    EXPECT_EQ(block.GetNumAssetsInBlock(0), 2);
    EXPECT_EQ(block.GetNumAssetsInBlock(TYPE_DEFERRED), 1);
    EXPECT_FALSE(block.AreAssetsAllValid());
    tZQAssetBlock other;
    // Move hands the references to a block that had no slots set up. Emptying the source
    // afterwards must not touch them.
    block.Move(other);
    block.Empty();
    EXPECT_EQ(other.GetNumAssetsInBlock(0), 2);
    other.Release();
    EXPECT_EQ(tZQAssetPool::Find("//B/one", TYPE_TEST, false), nullptr);
    pC->Release();
    EXPECT_EQ(tZQAssetPool::GetGroup("//B"), nullptr);
}

// A move into a block that cannot grow (no memory for its slots) moves nothing it has no room for: those assets stay
// in the source, reported, for its owner to release, and the destination keeps what it held.
TEST_F(PoolTest, AMoveWithoutRoomLeavesTheRestInTheSourceWithAReport)
{
    // The destination would need 41 slots, at least 164 bytes even with four-byte pointers, while
    // the loop below leaves no free block above 96 bytes unless a claim fails.
    constexpr int kAssets = 40;
    tZQAssetBlock source, dest;
    ASSERT_TRUE(source.SetAssetBlock(kAssets, tZQAssetPool::GetRoot(), "full", 0));
    ASSERT_TRUE(dest.SetAssetBlock(1, tZQAssetPool::GetRoot(), "small", 0));
    char name[32];
    for (int i = 0; i < kAssets; ++i)
    {
        std::snprintf(name, sizeof name, "//Move/a%d", i);
        source.AddAsset(tZQAssetPool::Find(name, TYPE_TEST, true));
    }
    dest.AddAsset(tZQAssetPool::Find("//Move/kept", TYPE_TEST, true));

    // Every block of memory big enough for the destination's slots is taken.
    ZQDebug_SetHaltFn([](tAssertLevel) {});
    std::vector<void*> hogs;
    // Each turn claims nearly all of the largest free block and then asks again, because other
    // free blocks may still be big enough.
    for (int32_t largest; (largest = tZODov::LargestBlock(tZODov::NORMAL)) > 96;)
    {
        void* p = tZODov::Claim(largest - 32, tZODov::NORMAL, __LINE__, __FILE__);
        if (p == nullptr)
            break;
        hogs.push_back(p);
    }
    source.Move(dest);
    // Given back before the checks, so that a failed ASSERT, which returns at once, cannot leave
    // the heap full for later tests.
    for (void* p : hogs)
        tZODov::Release(p);
    ZQDebug_SetHaltFn(nullptr);

    EXPECT_EQ(m_Reports.Count("40 of the 40 assets of block 'full' could not be moved"), 1);
    EXPECT_EQ(source.GetNumAssetsInBlock(0), kAssets) << "nothing dropped: the source still holds them";
    ASSERT_EQ(dest.GetNumAssetsInBlock(0), 1) << "the destination keeps its own";
    tZQAsset* pKept = dest.GetAsset(0);
    ASSERT_NE(pKept, nullptr);
    EXPECT_STREQ(pKept->GetName(), "kept");
    source.Release();
    dest.Release();
    EXPECT_EQ(tZQAssetPool::GetGroup("//Move"), nullptr) << "every asset released, the group with them";

    // With room, everything moves and the source is left empty.
    ASSERT_TRUE(source.SetAssetBlock(2, tZQAssetPool::GetRoot(), "two", 0));
    source.AddAsset(tZQAssetPool::Find("//Move/b", TYPE_TEST, true));
    source.AddAsset(tZQAssetPool::Find("//Move/c", TYPE_TEST, true));
    source.Move(dest);
    EXPECT_EQ(source.GetNumAssetsInBlock(0), 0);
    EXPECT_EQ(dest.GetNumAssetsInBlock(0), 2);
    source.Release();
    dest.Release();
    EXPECT_EQ(tZQAssetPool::GetGroup("//Move"), nullptr);
}

TEST_F(PoolTest, UniqueNamesAndGeneratedReferenceNames)
{
    tZQAssetPool::CreateGroup("//U", true);
    tZQAsset* pTaken = tZQAssetPool::Find("name", TYPE_TEST, true);
    EXPECT_STREQ(tZQAsset::GetUniqueName(tZQAssetName("fresh"), TYPE_TEST), "fresh");
    // Numbering starts at 2, the unnumbered name counting as the first.
    EXPECT_STREQ(tZQAsset::GetUniqueName(tZQAssetName("name"), TYPE_TEST), "name2");
    tZQAsset* pTwo = tZQAssetPool::Find("name2", TYPE_TEST, true);
    EXPECT_STREQ(tZQAsset::GetUniqueName(tZQAssetName("name"), TYPE_TEST), "name3");
    tZQAsset* pTwelve = tZQAssetPool::Find("name12", TYPE_TEST, true);
    // Digits already at the end are dropped before counting, so "name12" becomes "name" and yields
    // the first free number, 3, not 13.
    EXPECT_STREQ(tZQAsset::GetUniqueName(tZQAssetName("name12"), TYPE_TEST), "name3");
    // Generated reference names: at most 21 characters of the source, '^' and the program's counter.
    tZQAsset* pSource = tZQAssetPool::Find("abcdefghijklmnopqrstuvwxyz", TYPE_REF, true);
    // A null name asks for a generated one. 21 characters, '^' and eight hexadecimal digits make
    // 30, within the limit of 31.
    tZQAsset* pFirst = tZQAssetPool::Reference(nullptr, TYPE_REF, *pSource->GetAssetReferenceable(), 0);
    tZQAsset* pSecond = tZQAssetPool::Reference(nullptr, TYPE_REF, *pSource->GetAssetReferenceable(), 0);
    ASSERT_TRUE(pFirst && pSecond);
    unsigned first = 0, second = 0;
    EXPECT_EQ(std::sscanf(pFirst->GetName(), "abcdefghijklmnopqrstu^%x", &first), 1) << pFirst->GetName();
    EXPECT_EQ(std::sscanf(pSecond->GetName(), "abcdefghijklmnopqrstu^%x", &second), 1);
    // Only a lower bound is checked, since earlier references in the same program may have
    // advanced the counter. The step of 1 between the two names is exact.
    EXPECT_GE(first, 0x8EF00000u);
    EXPECT_EQ(second, first + 1);
    for (tZQAsset* p : {pFirst, pSecond, pTaken, pTwo, pTwelve, pSource})
        p->Release();
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    EXPECT_TRUE(tZQAssetPool::DeleteGroup("//U", false));
}
