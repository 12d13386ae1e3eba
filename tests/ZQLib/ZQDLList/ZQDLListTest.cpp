/*
 * Exercises intrusive list nodes, which hold their own links, through both ends of their life. The
 * constructor arguments decide where a node goes, later calls splice, sort or search, and
 * unlinking, releasing or destroying a node has to leave its neighbours joined. Open lists end in
 * null on both sides, while a ring has no end, so searches and releases are tried on both shapes.
 * The last group covers nodes that carry a data pointer, which the node either owns or merely
 * refers to. Most list checks go through Keys, which reads the order and verifies the back links
 * in one pass.
 */
#include "ZQDLList/ZQDLList.h"

#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A listed object with a key; counts destructions to show what ReleaseList frees.
struct tItem : tZQTypedPrevNext<tItem>
{
    tItem(long key, tItem* pPrev = nullptr, tItem* pNext = nullptr, bool circular = false)
        : tZQTypedPrevNext<tItem>(pPrev, pNext, circular), m_Key(key)
    {
    }
    // Stack nodes count here as well, so a test sets s_Destroyed to zero just before it creates
    // the nodes it wants to count.
    ~tItem() override { ++s_Destroyed; }
    // FindNode and Sort work on this pointer through the comparison function, so it must point at
    // a long, as CompareKeys casts it to one.
    void* GetData() override { return &m_Key; }

    long m_Key;
    static int s_Destroyed;
};
int tItem::s_Destroyed = 0;

long CompareKeys(const void* a, const void* b)
{
    const long x = *static_cast<const long*>(a), y = *static_cast<const long*>(b);
    // Comparing instead of subtracting avoids overflow for keys that lie far apart.
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Keys of an open list from its start, checking every back link on the way.
std::vector<long> Keys(tItem* pAny)
{
    std::vector<long> keys;
    tItem* pPrev = nullptr;
    // A ring never yields a null next pointer, so this loop would not end on one.
    for (tItem* p = pAny->ScanToStart(); p; pPrev = p, p = p->GetNext())
    {
        EXPECT_EQ(p->GetPrev(), pPrev) << "broken back link at " << p->m_Key;
        keys.push_back(p->m_Key);
    }
    return keys;
}
} // namespace

TEST(ZQPrevNext, InitLinksBeforeAfterBetweenAndAsRing)
{
    // The chain grows from 2 to 1 2, then 1 2 4, then 1 2 3 4. b comes first because the others
    // take its address.
    tItem b(2);
    tItem a(1, nullptr, &b); // only next: goes in before it
    tItem d(4, &b);          // only previous: goes in after it
    tItem c(3, &b, &d);      // both, neighbours: between them
    EXPECT_EQ(Keys(&c), (std::vector<long>{1, 2, 3, 4}));

    tItem ring(9, nullptr, nullptr, true);
    EXPECT_EQ(ring.GetNext(), &ring);
    EXPECT_EQ(ring.GetPrev(), &ring);
    EXPECT_EQ(ring.ScanToStart(), &ring);
    EXPECT_EQ(ring.ScanToEnd(), &ring);
    // A node alone in a ring is its own follower, yet unlinking gives null, so a caller walking on
    // from the result stops.
    EXPECT_EQ(ring.UnLinkNodeFwd(), nullptr);
    EXPECT_EQ(ring.GetNext(), nullptr);
    EXPECT_EQ(ring.GetPrev(), nullptr);

    tItem alone(5);
    EXPECT_EQ(alone.GetNext(), nullptr);
    EXPECT_EQ(alone.GetPrev(), nullptr);
}

TEST(ZQPrevNext, InitWithNonNeighboursReportsAndStillLinks)
{
    tItem a(1), b(2, &a), c(3, &b);
    // The counter runs on through the whole process, so only the difference counts.
    const long before = g_TotalAssertFails;
    tItem x(7, &a, &c); // a and c are not neighbours
    EXPECT_EQ(g_TotalAssertFails, before + 1);
    EXPECT_EQ(a.GetNext(), &x);
    EXPECT_EQ(c.GetPrev(), &x);
    // Put the chain back together before the destructors run.
    x.UnLinkNodeFwd();
    // Unlinking x joins a and c directly, past b. These two calls turn their links back to b,
    // whose own links are not set here.
    a.SetNext(&b);
    c.SetPrev(&b);
}

TEST(ZQPrevNext, LinkUnlinkAndSplice)
{
    tItem a(1), c(3, &a);
    tItem b(2);
    b.LinkNodeAfter(&a);
    tItem z(0);
    z.LinkNodeBefore(&a);
    EXPECT_EQ(Keys(&a), (std::vector<long>{0, 1, 2, 3}));

    tItem x(10), y(11, &x);
    // y is the end of its list, yet 10 goes in as well, ahead of 11. y is both the node passed in
    // and the last one spliced.
    EXPECT_EQ(b.LinkListAfter(&y), &y); // splice from any node of the other list
    EXPECT_EQ(Keys(&a), (std::vector<long>{0, 1, 2, 10, 11, 3}));
    EXPECT_EQ(a.LinkListAfter(static_cast<tItem*>(nullptr)), nullptr);

    EXPECT_EQ(b.UnLinkNodeFwd(), &x);
    EXPECT_EQ(b.GetNext(), nullptr);
    EXPECT_EQ(Keys(&a), (std::vector<long>{0, 1, 10, 11, 3}));
    EXPECT_EQ(c.UnLinkNodeFwd(), nullptr) << "the last node has no follower";
    EXPECT_EQ(Keys(&a), (std::vector<long>{0, 1, 10, 11}));
}

TEST(ZQPrevNext, DestroyingANodeJoinsItsNeighbours)
{
    tItem a(1), c(3, &a);
    {
        tItem b(2, &a);
        EXPECT_EQ(Keys(&a), (std::vector<long>{1, 2, 3}));
    }
    EXPECT_EQ(Keys(&a), (std::vector<long>{1, 3}));
}

TEST(ZQPrevNext, FindNodeSearchesBothWaysInOpenListsAndOnceRoundARing)
{
    // The keys run 1 2 3 2. From c, key 2 is equally near on both sides, so getting d and not b
    // shows that the forward search comes first.
    tItem a(1), b(2, &a), c(3, &b), d(2, &c);
    long key = 1;
    EXPECT_EQ(c.FindNode(CompareKeys, &key), &a) << "found walking backward";
    key = 2;
    EXPECT_EQ(c.FindNode(CompareKeys, &key), &d) << "forward first";
    EXPECT_EQ(d.FindNode(CompareKeys, &key), &d) << "the node itself first";
    key = 7;
    EXPECT_EQ(b.FindNode(CompareKeys, &key), nullptr);

    tItem r1(5, nullptr, nullptr, true);
    // Linking after a ring member widens the ring to 5 6 7, so the node after r3 is r1 again.
    tItem r2(6, &r1), r3(7, &r2);
    key = 5;
    EXPECT_EQ(r3.FindNode(CompareKeys, &key), &r1);
    key = 8;
    EXPECT_EQ(r2.FindNode(CompareKeys, &key), nullptr);
}

TEST(ZQPrevNext, SortIsAStableAscendingSortFromAnyNode)
{
    // Keys with ties; the second field tells equal keys apart.
    struct tTagged : tZQTypedPrevNext<tTagged>
    {
        tTagged(long key, char tag, tTagged* pPrev) : tZQTypedPrevNext<tTagged>(pPrev), m_Key(key), m_Tag(tag) {}
        void* GetData() override { return &m_Key; }
        long m_Key;
        char m_Tag;
    };
    // The input is 3a 1b 3c 2d 1e. Ascending with ties kept in their order gives 1b 1e 2d 3a 3c,
    // hence "bedac".
    tTagged n0(3, 'a', nullptr), n1(1, 'b', &n0), n2(3, 'c', &n1), n3(2, 'd', &n2), n4(1, 'e', &n3);
    tTagged* pFirst = n2.Sort(CompareKeys);
    std::string order;
    for (tTagged* p = pFirst; p; p = p->GetNext())
        order += p->m_Tag;
    EXPECT_EQ(order, "bedac");
    EXPECT_EQ(pFirst->GetPrev(), nullptr);

    tTagged e0(4, 'x', nullptr), e1(4, 'y', &e0), e2(4, 'z', &e1);
    EXPECT_EQ(e1.Sort(CompareKeys), &e0);
    EXPECT_EQ(e0.GetNext(), &e1);
    EXPECT_EQ(e1.GetNext(), &e2);
}

TEST(ZQPrevNext, ReleaseListFreesEveryNodeOfOpenListsAndRings)
{
    for (int start = 0; start < 4; ++start)
    {
        tItem::s_Destroyed = 0;
        tItem* nodes[4];
        nodes[0] = new tItem(0);
        for (int i = 1; i < 4; ++i)
            nodes[i] = new tItem(i, nodes[i - 1]);
        // Starting from each position in turn shows that nodes on both sides are freed. The
        // pointers in the array dangle afterwards.
        nodes[start]->ReleaseList();
        EXPECT_EQ(tItem::s_Destroyed, 4) << "open list, released from node " << start;
    }
    for (int size = 1; size <= 3; ++size)
    {
        tItem::s_Destroyed = 0;
        tItem* first = new tItem(0, nullptr, nullptr, true);
        tItem* last = first;
        for (int i = 1; i < size; ++i)
            last = new tItem(i, last);
        last->ReleaseList();
        EXPECT_EQ(tItem::s_Destroyed, size) << "ring of " << size;
    }
}

TEST(ZQPrevNext, ReleaseNodeReturnsTheNeighbour)
{
    tItem* a = new tItem(1);
    tItem* b = new tItem(2, a);
    tItem* c = new tItem(3, b);
    EXPECT_EQ(b->ReleaseNodeFwd(), c);
    EXPECT_EQ(c->ReleaseNodeBack(), a);
    EXPECT_EQ(a->GetNext(), nullptr);
    EXPECT_EQ(a->ReleaseNodeFwd(), nullptr);
    tItem* ring = new tItem(1, nullptr, nullptr, true);
    EXPECT_EQ(ring->ReleaseNodeBack(), nullptr) << "alone in a ring";
}

TEST(ZQDLList, TypedValueNodes)
{
    tZQTypedDLList<int> head;
    // On the heap because ReleaseNodeFwd frees it below; head stays on the stack and is only
    // unlinked from it.
    tZQTypedDLList<int>* second = new tZQTypedDLList<int>(&head, nullptr, false);
    head.m_Data = 5;
    second->m_Data = 6;
    EXPECT_EQ(head.GetNext(), second);
    EXPECT_EQ(head.GetData(), &head.m_Data);
    EXPECT_EQ(head.ScanToEnd(), second);
    EXPECT_EQ(second->ReleaseNodeFwd(), nullptr);
    EXPECT_EQ(head.GetNext(), nullptr);
}

TEST(ZQDLList, DataOwnership)
{
    int value = 0;
    {
        tZQDLList node;
        node.LinkData(&value, false);
        EXPECT_EQ(node.GetData(), &value);
    } // not owned: left alone (the sanitizer would report freeing a stack object)
    tZQDLList node(nullptr, nullptr, 16);
    ASSERT_NE(node.GetData(), nullptr) << "a size claims owned data";
    // Byte 15 is the last of the 16 asked for.
    static_cast<char*>(node.GetData())[15] = 1;
    EXPECT_EQ(node.CreateData(0x80000000u, 0), nullptr) << "size 0 releases and leaves no data";
    void* owned = node.CreateData(0x80100000u, 8);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(static_cast<char*>(owned)[7], 0) << "zero-fill claim";
    node.LinkData(&value, false); // releases the owned block (the leak checker would see it otherwise)
    node.ReleaseData();
    EXPECT_EQ(node.GetData(), nullptr);
}

TEST(ZQDLList, FindNodeWithDataSkipsTheHead)
{
    int x = 0, y = 0;
    tZQDLList head;
    // The data along the chain is x, y, x, y, so a search that looked at its starting node would
    // return head or n3.
    tZQDLList n1(&head), n2(&n1), n3(&n2);
    head.LinkData(&x, false);
    n1.LinkData(&y, false);
    n2.LinkData(&x, false);
    n3.LinkData(&y, false);
    EXPECT_EQ(head.FindNodeWithData(&x), &n2) << "the head's own data is not looked at";
    EXPECT_EQ(head.FindNodeWithData(&y), &n1);
    EXPECT_EQ(n3.FindNodeWithDataReverse(&y), &n1);
    // The search compares data pointers, and the address of head is no node's data.
    EXPECT_EQ(n3.FindNodeWithDataReverse(&head), nullptr);
}
