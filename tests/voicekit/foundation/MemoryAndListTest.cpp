/*
 * Tests the kit's object and array allocation, its allocator for standard containers, and its list
 * and array types. Claims go through the counting hooks, so the tests can compare sizes,
 * alignments and live blocks with what the containers should hold. Two file-wide counters record
 * constructions and destructions. The fixture checks after each test that every block came back,
 * which also covers the lists and arrays destroyed at the end of a test body.
 */
#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/foundation/TivArray.h"
#include "voicekit/foundation/TivDate.h"
#include "voicekit/foundation/TivList.h"
#include "voicekit/foundation/TivString.h"

#include "tests/voicekit/foundation/KitTestHooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

using namespace Tivrel::Foundation;

namespace MemoryAndListTests
{

class KitMemory : public KitTest::KitFixture
{
};

// The fixture does not reset these two, so a test zeroes the ones it reads before it creates
// anything.
int s_iConstructed = 0;
int s_iDestroyed = 0;

struct Counted
{
    explicit Counted(int v = 0) : value(v) { ++s_iConstructed; }
    ~Counted() { ++s_iDestroyed; }
    int value;
};

struct Base
{
    // Derived's destructor counts as well, so destroying one Derived adds 2; a call that stopped
    // at Base would add 1.
    virtual ~Base() { ++s_iDestroyed; }
    int64_t baseField = 1;
};

struct Other
{
    virtual ~Other() = default;
    int64_t otherField = 2;
};

// The second base sits past the first, so a pointer to it is not the start of the claim.
struct Derived : Other, Base
{
    ~Derived() override { ++s_iDestroyed; }
    // Long enough that the string normally holds heap memory of its own, which is given back when
    // the Derived destructor runs.
    std::string text = std::string(64, 'd');
};

TEST_F(KitMemory, NewAndDeleteGoThroughTheHooks)
{
    s_iConstructed = s_iDestroyed = 0;
    Counted* p = ZR_NEW(Counted, 7);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->value, 7);
    EXPECT_EQ(KitTest::Hooks().claims, 1u);
    // A single object is claimed at exactly its own size, with no extra room for bookkeeping.
    EXPECT_EQ(KitTest::Hooks().lastSize, sizeof(Counted));
    EXPECT_EQ(KitTest::Hooks().lastAlignment, 4u);
    ZR_DELETE(p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(s_iDestroyed, 1);
    EXPECT_EQ(KitTest::Hooks().releases, 1u);

    // A failed claim constructs nothing and gives null.
    KitTest::Hooks().failNext = true;
    Counted* none = ZR_NEW(Counted, 1);
    EXPECT_EQ(none, nullptr);
    // Still 1 from the first object: the constructor must not run on a null block.
    EXPECT_EQ(s_iConstructed, 1);
}

TEST_F(KitMemory, DeleteThroughABaseUsesTheVirtualDestructorAndTheWholeClaim)
{
    s_iDestroyed = 0;
    Derived* d = ZR_NEW(Derived);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(KitTest::Hooks().lastAlignment, alignof(Derived)); // objects with pointers need their own alignment
    Base* asBase = d;
    // Compared as void pointers, because comparing the typed ones would first convert d to Base*
    // and find them equal.
    ASSERT_NE(static_cast<void*>(asBase), static_cast<void*>(d));
    // The free hook looks blocks up by their start address. Handing it the address of the Base
    // part would count as a foreign release and leave the claim live, so the delete has to find
    // the start of the whole object first.
    ZR_DELETE(asBase);
    EXPECT_EQ(asBase, nullptr);
    EXPECT_EQ(s_iDestroyed, 2);
    EXPECT_EQ(KitTest::Hooks().foreignReleases, 0u);
}

TEST_F(KitMemory, ArraysRecordTheirCount)
{
    float* floats = ZR_NEW_ARRAY(float, 5);
    ASSERT_NE(floats, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(floats[i], 0.0f);
    ZR_DELETE_ARRAY(floats);
    EXPECT_EQ(floats, nullptr);

    s_iConstructed = s_iDestroyed = 0;
    Counted* objects = ZR_NEW_ARRAY(Counted, 3);
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(s_iConstructed, 3);
    // No count is passed in, yet all three destructors must run.
    ZR_DELETE_ARRAY(objects);
    EXPECT_EQ(s_iDestroyed, 3);

    TivString* strings = ZR_NEW_ARRAY(TivString, 2);
    ASSERT_NE(strings, nullptr);
    // Whatever is stored beside the elements, the first of them must still sit on its own
    // alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(strings) % alignof(TivString), 0u);
    strings[1] = std::string(200, 'x').c_str(); // a heap text inside an array element
    ZR_DELETE_ARRAY(strings);

    // A count whose size does not fit 32 bits is refused rather than claimed short.
    int64_t* huge = ZR_NEW_ARRAY(int64_t, 0x40000000u);
    // 0x40000000 elements of 8 bytes are 2^33 bytes, whose low 32 bits are 0; without the check
    // the claim would be for far too little.
    EXPECT_EQ(huge, nullptr);
    // Equal totals show that the 200-character text inside the array element was released along
    // with the array.
    EXPECT_EQ(KitTest::Hooks().releases, KitTest::Hooks().claims);
}

TEST_F(KitMemory, StandardContainersClaimThroughTheAllocator)
{
    {
        std::vector<int, STLAllocator<int>> v;
        for (int i = 0; i < 100; ++i)
            v.push_back(i);
        std::set<TivDate*, std::less<TivDate*>, STLAllocator<TivDate*>> s;
        TivDate a, b;
        s.insert(&a);
        s.insert(&b);
        // The set claims a node for each of its two entries and the growing vector claims at least
        // one block, so there are more than two. The braces end both containers before the live
        // blocks are counted.
        EXPECT_GT(KitTest::Hooks().claims, 2u);
        EXPECT_GT(KitTest::Outstanding(), 0u);
    }
    EXPECT_EQ(KitTest::Outstanding(), 0u);
}

TEST_F(KitMemory, ListPushWalkAndAt)
{
    TivList<TivString> list;
    EXPECT_EQ(list.GetSize(), 0u);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.Begin().IsNull());
    EXPECT_EQ(list.At(0), nullptr);

    for (const char* t : {"a", "b", "c"})
        EXPECT_EQ(list.PushBack(TivString(t)), 0u);
    EXPECT_EQ(list.GetSize(), 3u);
    EXPECT_FALSE(list.IsEmpty());
    EXPECT_TRUE(*list.At(0) == "a");
    EXPECT_TRUE(*list.At(2) == "c");
    // An index equal to the size is already out of range and gives null.
    EXPECT_EQ(list.At(3), nullptr);
    std::string walk;
    for (auto it = list.Begin(); !it.IsNull(); it.Next())
        walk += it.GetElement()->GetString();
    EXPECT_EQ(walk, "abc");
    EXPECT_EQ(KitTest::Outstanding(), 3u); // one node per element, the short strings inline

    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.Begin().IsNull());
    EXPECT_EQ(KitTest::Outstanding(), 0u);
    // Clearing an empty list must do no harm, and the push that follows shows that a cleared list
    // can be filled again.
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
    list.PushBack(TivString("again"));
    EXPECT_EQ(list.GetSize(), 1u);
    EXPECT_TRUE(*list.At(0) == "again");

    TivList<TivDate> dates;
    dates.PushBack(TivDate(1, 2));
    dates.PushBack(TivDate(3, 4));
    EXPECT_EQ(*dates.At(1), TivDate(3, 4));
}

TEST_F(KitMemory, ListRemoveUnlinksTheFirstMatch)
{
    int a = 1, b = 2, c = 3;
    TivList<int*> list;
    // The list stores the pointers themselves, so the integers stay on the stack and removing an
    // entry releases just its node. The entry for b is there twice, so removing it once leaves a,
    // c, b.
    for (int* p : {&a, &b, &c, &b})
        list.PushBack(p);

    EXPECT_EQ(list.Remove(&b), 0u);
    EXPECT_EQ(list.GetSize(), 3u);
    EXPECT_EQ(*list.At(0), &a);
    EXPECT_EQ(*list.At(1), &c);
    EXPECT_EQ(*list.At(2), &b);

    EXPECT_EQ(list.Remove(&a), 0u); // the head
    EXPECT_EQ(list.Remove(&b), 0u); // the tail
    EXPECT_EQ(list.GetSize(), 1u);
    EXPECT_EQ(*list.At(0), &c);
    int d = 4;
    // Remove returns 0 when it unlinked an entry and 1 when nothing matched.
    EXPECT_EQ(list.Remove(&d), 1u);
    EXPECT_EQ(list.Remove(&c), 0u);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(list.Begin().IsNull());
    list.PushBack(&d); // head and tail were reset
    EXPECT_EQ(*list.At(0), &d);
    EXPECT_EQ(KitTest::Outstanding(), 1u);
}

TEST_F(KitMemory, ArrayIsZeroedAndCopiesStayInside)
{
    TivArray<float> target(8);
    ASSERT_EQ(target.GetSize(), 8u);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(target[i], 0.0f);

    TivArray<float> source(5);
    for (uint32_t i = 0; i < 5; ++i)
        source[i] = float(i + 1);

    struct Case
    {
        uint32_t offset;
        bool wrap;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {0, false, {1, 2, 3, 4, 5, 0, 0, 0}},
        {6, false, {0, 0, 0, 0, 0, 0, 1, 2}},
        {6, true, {3, 4, 5, 0, 0, 0, 1, 2}},
        {8, true, {1, 2, 3, 4, 5, 0, 0, 0}},
        {20, false, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TivArray<float> t(8);
        // At offset 6 the values 1 and 2 fill the last two places; with wrap on, 3, 4 and 5 go on
        // from place 0. Offset 8 equals the size, so with wrap the copy starts at place 0. Offset
        // 20 without wrap copies nothing.
        t.CopyArray(source, c.offset, c.wrap);
        std::vector<float> got(t.GetData(), t.GetData() + t.GetSize());
        EXPECT_EQ(got, c.expected) << c.offset << " " << c.wrap;
    }

    // A source larger than the target wraps no further than the target's own end.
    TivArray<float> big(20);
    for (uint32_t i = 0; i < 20; ++i)
        big[i] = float(i);
    TivArray<float> small(4);
    small.CopyArray(big, 2, true);
    // Values 0 and 1 go to places 2 and 3, then the copy goes on from place 0 with 2, 3, 4 and 5,
    // overwriting the first two. It stops there, although 14 source values are left.
    EXPECT_EQ(std::vector<float>(small.GetData(), small.GetData() + 4), (std::vector<float>{2, 3, 4, 5}));

    TivArray<float> ranged(6);
    // The end index is not included: indexes 1 to 3 hold the values 2, 3 and 4.
    ranged.CopyArray(source, 1, 4, 2); // source values 1..3 to position 2
    EXPECT_EQ(std::vector<float>(ranged.GetData(), ranged.GetData() + 6), (std::vector<float>{0, 0, 2, 3, 4, 0}));
    // Two of the five values fit from place 4 on; places 0 to 3 keep what the copy before left
    // there.
    ranged.CopyArray(source, 0, 5, 4); // only what fits
    EXPECT_EQ(std::vector<float>(ranged.GetData(), ranged.GetData() + 6), (std::vector<float>{0, 0, 2, 3, 1, 2}));
}

} // namespace MemoryAndListTests
