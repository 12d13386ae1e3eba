// Animation trees and their groups: trees written by the animation writer, bound to the list of the same name.
#include "AnimTestSupport.h"

#include "ZQAlgebra/ZQAlgebra.h"

namespace
{
// Root > Walk > {Fast, Slow}, Root > Idle; six animations, Walk's slice holds Fast's and Slow's.
tAnimTreeDesc WalkTree()
{
    tAnimTreeDesc t;
    t.AnimIDs = {0, 1, 2, 3, 4, 5};
    // The numbers after the ID are the slice's start and length: Walk holds entries 0 to 2, Fast 0
    // and 1, Slow 2, and Idle 3 to 5. The slices of a parent and its children may overlap.
    t.Nodes.push_back({"Walk", -1, 10, 0, 3, 0});
    t.Nodes.push_back({"Fast", 0, 11, 0, 2, 0});
    t.Nodes.push_back({"Slow", 0, 12, 2, 1, 0});
    t.Nodes.push_back({"Idle", -1, 13, 3, 3, 0});
    return t;
}

tAnimListDesc SixAnims()
{
    tAnimListDesc d;
    d.Skeletons.push_back(ChainSkeleton(1));
    d.Clips.push_back(EmptyClip(1, 4));
    // The IDs start at 100 so that an ID cannot be mistaken for an index into the list.
    for (int i = 0; i < 6; ++i)
        d.Anims.push_back({100 + i, 0, 0, 0, 0});
    return d;
}
} // namespace

TEST_F(AnimTest, TreeLinksGroupsInFileOrder)
{
    tAnimTreeDesc t;
    t.Nodes.push_back({"A", -1, 0, 0, 0, 0});
    t.Nodes.push_back({"B", 0, 0, 0, 0, 0});
    t.Nodes.push_back({"C", -1, 0, 0, 0, 0});
    // D hangs under E, which comes after it.
    t.Nodes.push_back({"D", 4, 0, 0, 0, 0});
    t.Nodes.push_back({"E", 1, 0, 0, 0, 0});
    tZQAnimTree* pTree = LoadTree(t, "Letters");
    ASSERT_NE(pTree, nullptr);
    ASSERT_EQ(pTree->GetNumGroups(), 5);
    tZQAnimGroup* a = pTree->GetGroup(0);
    tZQAnimGroup* b = pTree->GetGroup(1);
    tZQAnimGroup* c = pTree->GetGroup(2);
    tZQAnimGroup* d = pTree->GetGroup(3);
    tZQAnimGroup* e = pTree->GetGroup(4);
    EXPECT_EQ(pTree->GetChildren(), a);
    // Siblings keep the order of the file, so A is followed by C, although B lies between them
    // there.
    EXPECT_EQ(a->GetNext(), c);
    EXPECT_EQ(a->GetChildren(), b);
    EXPECT_EQ(b->GetChildren(), e);
    EXPECT_EQ(e->GetChildren(), d);
    EXPECT_EQ(a->GetGeneration(), 1);
    EXPECT_EQ(c->GetGeneration(), 1);
    EXPECT_EQ(b->GetGeneration(), 2);
    // D lies under E, B and A, which makes it the fourth generation, the groups directly under the
    // tree being the first.
    EXPECT_EQ(d->GetGeneration(), 4);
    // Six for five groups: the tree counts itself as well.
    EXPECT_EQ(pTree->CountChildren(0), 6);
    // Found by path from the root, though D was linked before its parent.
    EXPECT_EQ(pTree->Get("A B E D", false), d);
    char path[256];
    d->GetAnimGroupPath(path, sizeof(path), false);
    EXPECT_STREQ(path, "A B E D");
    d->GetAnimGroupPath(path, sizeof(path), true);
    EXPECT_STREQ(path, "Root A B E D");
    // A size of 6 leaves room for five characters and the terminator, so the path is cut after
    // "Root ".
    d->GetAnimGroupPath(path, 6, true);
    EXPECT_STREQ(path, "Root ");
}

TEST_F(AnimTest, NamePathsThroughIndexedAncestors)
{
    // The list has to be loaded before the tree, because a tree looks for the list of its own name
    // while it loads.
    ASSERT_NE(LoadList(SixAnims()), nullptr);
    tZQAnimTree* pTree = LoadTree(WalkTree());
    ASSERT_NE(pTree, nullptr);
    tZQAnimGroup* walk = pTree->GetGroup(0);
    tZQAnimGroup* fast = pTree->GetGroup(1);
    tZQAnimGroup* slow = pTree->GetGroup(2);
    EXPECT_TRUE(pTree->HasIndex());
    EXPECT_TRUE(walk->HasIndex());
    // Slow is a leaf and has no index, so a search that starts from it has to use those of its
    // ancestors.
    EXPECT_FALSE(slow->HasIndex());
    EXPECT_EQ(pTree->Get("Walk Fast", false), fast);
    EXPECT_EQ(walk->Get("Fast", false), fast);
    EXPECT_EQ(pTree->Get("Idle", false), pTree->GetGroup(3));
    // From Slow, "Fast" is looked up as "Slow Fast" in Walk's index and "Walk Slow Fast" in the root's: neither.
    m_Reports.Clear();
    EXPECT_EQ(slow->Get("Fast", false), nullptr);
    EXPECT_EQ(m_Reports.Count("AnimGroup - \"Fast\" does not exist"), 1);
    // With true the failed search is silent: the count below is still the one report of the call
    // before.
    EXPECT_EQ(slow->Get("Fast", true), nullptr);
    EXPECT_EQ(m_Reports.Count("does not exist"), 1);

    // The animations: slices of the root's table, through the bound list.
    tZQAnimList* pList = tZQAnimList::Find("Moves");
    EXPECT_EQ(pTree->GetAnimList(), pList);
    // -1 asks for a random animation of the group. Slow has only one, so the result is certain.
    EXPECT_EQ(slow->GetAnim(-1), pList->GetAnim(2));
    EXPECT_EQ(fast->GetAnim(1), pList->GetAnim(1));
    // The index is checked against the group's own slice of two, although the tree's table goes on
    // after it.
    EXPECT_EQ(fast->GetAnim(2), nullptr);
    EXPECT_EQ(fast->GetAnimID(fast->NumAnims()), -1);
    EXPECT_EQ(pTree->NumAnims(), 6);
    // A selected group stands in for the tree itself: counts, IDs and random picks now come from
    // Walk's three entries.
    pTree->SetSelectGroup(walk);
    EXPECT_EQ(pTree->NumAnims(), 3);
    EXPECT_EQ(pTree->GetAnimID(2), 2);
    // A fixed seed gives the same picks on each run.
    ZQAlgebra_SetRand(1);
    bool seen[3] = {};
    // With even odds, the chance that 60 picks miss one of the three is below one in a billion.
    for (int i = 0; i < 60; ++i)
    {
        tZQAnim* p = pTree->GetAnim(-1);
        ASSERT_NE(p, nullptr);
        seen[p->ID() - 100] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);

    // Found only in leaf groups: Walk's own slice is not searched.
    char name[256] = {};
    tZQAnimGroup* pWhere = nullptr;
    // The result is the position within the group found, not in the tree's table: animation 5
    // below is the third of Idle, hence 2.
    EXPECT_EQ(pTree->FindAnim(pList->GetAnim(1), name, &pWhere), 1);
    EXPECT_EQ(pWhere, fast);
    EXPECT_STREQ(name, "Root Walk Fast");
    EXPECT_EQ(pTree->FindAnim(pList->GetAnim(5), nullptr, &pWhere), 2);
    EXPECT_EQ(pWhere, pTree->GetGroup(3));
    tAnimTreeDesc inner = WalkTree();
    inner.Nodes[1].Count = 1; // animation 1 now only in Walk's slice
    // Idle now begins at 4, so animation 3 lies in no group at all, while animation 1 remains only
    // in Walk's slice. Both searches must fail.
    inner.Nodes[3].Start = 4;
    inner.Nodes[3].Count = 2;
    ASSERT_NE(LoadList(SixAnims(), "Inner"), nullptr);
    tZQAnimTree* pInner = LoadTree(inner, "Inner");
    ASSERT_NE(pInner, nullptr);
    EXPECT_EQ(pInner->FindAnim(tZQAnimList::Find("Inner")->GetAnim(1), nullptr, nullptr), -1);
    EXPECT_EQ(pInner->FindAnim(tZQAnimList::Find("Inner")->GetAnim(3), nullptr, nullptr), -1);
}

// The browser's menu of a tree: each step is one press and the highlight it leaves (a group or an animation ID).
TEST_F(AnimTest, TheTreeMenuWalksGroupsAndTheAnimationsOfLeafGroups)
{
    ASSERT_NE(LoadList(SixAnims()), nullptr);
    tZQAnimTree* pTree = LoadTree(WalkTree());
    ASSERT_NE(pTree, nullptr);
    tZQAnimGroup* walk = pTree->GetGroup(0);
    tZQAnimGroup* fast = pTree->GetGroup(1);
    tZQAnimGroup* slow = pTree->GetGroup(2);
    tZQAnimGroup* idle = pTree->GetGroup(3);
    tMenuAnimTree menu;
    ZQAnimTree_MenuStart(menu, pTree);
    // The menu opens on the first group under the tree.
    EXPECT_EQ(menu.m_pHighlightGroup, walk);
    EXPECT_TRUE(ZQAnimTree_InGroup(slow->GetAnim(0), slow));
    EXPECT_FALSE(ZQAnimTree_InGroup(fast->GetAnim(0), walk)) << "Walk's first animation lies in Fast";
    const struct
    {
        uint32_t press;
        // Expected after the press: the level being listed, then the highlight, which is either a
        // group or, with a null group, an animation ID from the tree's table; -1 means none.
        tZQAnimGroup* level;
        tZQAnimGroup* group;
        long anim;
    } steps[] = {
        {tZQInput::ACTION_DOWN, pTree, idle, -1},
        {tZQInput::ACTION_DOWN, pTree, idle, -1}, // the root lists no animations of its own
        {tZQInput::ACTION_UP, pTree, walk, -1},
        {tZQInput::ACTION_UP, pTree, walk, -1},
        {tZQInput::ACTION_SELECT, walk, fast, -1},
        {tZQInput::ACTION_DOWN, walk, slow, -1},
        {tZQInput::ACTION_SELECT, slow, nullptr, 2},
        {tZQInput::ACTION_DOWN, slow, nullptr, 2},
        {tZQInput::ACTION_BACK, walk, fast, -1},
        {tZQInput::ACTION_BACK, pTree, walk, -1},
        {tZQInput::ACTION_WINGRIGHT, pTree, idle, -1},
        {tZQInput::ACTION_SELECT, idle, nullptr, 3},
        {tZQInput::ACTION_DOWN, idle, nullptr, 4},
        {tZQInput::ACTION_WINGRIGHT, idle, nullptr, 5},
        {tZQInput::ACTION_UP, idle, nullptr, 4},
        {tZQInput::ACTION_WINGLEFT, idle, nullptr, 3},
    };
    int n = 0;
    for (const auto& s : steps)
    {
        // A press that moves nothing, such as DOWN on the last entry, still returns true. Going
        // back highlights the first group of the level above, not the one just left: from Slow the
        // highlight lands on Fast.
        EXPECT_TRUE(ZQAnimTree_MenuAction(menu, pTree, s.press));
        EXPECT_EQ(menu.m_pCurrentLevel, s.level) << "step " << n;
        EXPECT_EQ(menu.m_pHighlightGroup, s.group) << "step " << n;
        EXPECT_EQ(menu.m_HighlightAnim, s.anim) << "step " << n;
        ++n;
    }
    // The steps end inside Idle, so the first press returns to the tree's level and only the
    // second leaves the menu.
    EXPECT_TRUE(ZQAnimTree_MenuAction(menu, pTree, tZQInput::ACTION_BACK));
    EXPECT_FALSE(ZQAnimTree_MenuAction(menu, pTree, tZQInput::ACTION_BACK)) << "back at the root leaves";

    // Laid out from the top: a line of 14 per group, children only under expanded groups.
    pTree->m_Expand = true;
    walk->m_Expand = false;
    // Three lines are the tree, Walk and Idle; expanding Walk adds Fast and Slow.
    EXPECT_EQ(pTree->FindLength(0.0f), 14.0f * 3);
    walk->m_Expand = true;
    EXPECT_EQ(pTree->FindLength(0.0f), 14.0f * 5);
    // FindLength also places the groups as it measures: the tree at 0, Walk at 14, Fast at 28,
    // Slow at 42 and Idle at 56.
    EXPECT_EQ(slow->m_Y, 14.0f * 3);
    EXPECT_EQ(idle->m_Y, 14.0f * 4);
    for (tZQAnimGroup* g : {walk, fast, slow})
        g->m_Visible = true;
    // Walk is shown but the groups under it are hidden, though they were set visible just before.
    walk->SetVisibility(true);
    EXPECT_TRUE(walk->m_Visible);
    EXPECT_FALSE(fast->m_Visible);
    EXPECT_FALSE(slow->m_Visible);
}

TEST_F(AnimTest, TreeWithoutItsListReturnsNoAnimations)
{
    tZQAnimTree* pTree = LoadTree(WalkTree(), "Lonely");
    ASSERT_NE(pTree, nullptr);
    // A tree without its list is still valid, so callers must expect null here and from GetAnim.
    EXPECT_EQ(pTree->GetAnimList(), nullptr);
    EXPECT_EQ(pTree->GetGroup(1)->GetAnim(-1), nullptr);
    EXPECT_EQ(pTree->GetGroup(1)->GetAnim(0), nullptr);
    // The IDs come from the tree's own table and need no list.
    EXPECT_EQ(pTree->GetGroup(1)->GetAnimID(0), 0);
    tZQAnimTree* pEmpty = LoadTree(tAnimTreeDesc{}, "Empty");
    ASSERT_NE(pEmpty, nullptr);
    EXPECT_EQ(pEmpty->FindAnim(nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(pEmpty->GetAnim(-1), nullptr);
}

// A group name of 32 characters or more has no room for its end in the node: it is reported, cut to 31 characters,
// and the tree loads on.
TEST_F(AnimTest, ANodeNameTooLongIsCutAndTheTreeLoads)
{
    // 31 is the longest name that fits with its terminator, 32 the first that is cut.
    for (size_t length : {31u, 32u, 40u})
    {
        SCOPED_TRACE(length);
        tAnimTreeDesc t = WalkTree();
        const std::string name = "Fast" + std::string(length - 4, 'x');
        t.Nodes[1].Name = name;
        m_Reports.Clear();
        tZQAnimTree* pTree = LoadTree(t, "Long" + std::to_string(length));
        ASSERT_NE(pTree, nullptr);
        EXPECT_EQ(m_Reports.Count("Node name too long in anim tree"), length >= 32 ? 1 : 0)
            << ::testing::PrintToString(m_Reports.All());
        ASSERT_EQ(pTree->GetNumGroups(), 4);
        EXPECT_EQ(std::string(pTree->GetGroup(1)->GetDescrip()), name.substr(0, 31));
        // The groups after it are whole, and the cut name finds its group.
        EXPECT_STREQ(pTree->GetGroup(2)->GetDescrip(), "Slow");
        // The index holds the name as cut, so a path has to use the shortened form.
        EXPECT_EQ(pTree->Get(("Walk " + name.substr(0, 31)).c_str(), false), pTree->GetGroup(1));
        EXPECT_EQ(pTree->Get("Walk Slow", false), pTree->GetGroup(2));
    }
}

TEST_F(AnimTest, DamagedTreesAreRefused)
{
    struct tCase
    {
        const char* pName;
        void (*Damage)(tAnimTreeDesc&);
        const char* pReport;
    };
    // Each case spoils one thing in the healthy tree. The groups are numbered 0 to 3, so parent 4
    // is the first outside, and a slice of 3 + 4 ends at 7 in a table of 6.
    const tCase cases[] = {
        {"slice past the table", [](tAnimTreeDesc& t) { t.Nodes[3].Count = 4; }, "animations 3+4 of 6"},
        {"parent outside", [](tAnimTreeDesc& t) { t.Nodes[1].Parent = 4; }, "has parent 4"},
        {"own parent", [](tAnimTreeDesc& t) { t.Nodes[1].Parent = 1; }, "has parent 1"},
        {"parents loop",
         [](tAnimTreeDesc& t)
         {
             // Walk now hangs under Slow, Slow under Fast, and Fast already under Walk. Each
             // parent number is in range, so only following the chain reveals the loop.
             t.Nodes[0].Parent = 2;
             t.Nodes[2].Parent = 1;
         },
         "parents loop"},
        {"table past the block", [](tAnimTreeDesc& t) { t.NumAnimIDs = 1000; }, "do not fit"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        tAnimTreeDesc t = WalkTree();
        c.Damage(t);
        m_Reports.Clear();
        const std::string name = std::string("BadTree") + std::to_string(&c - cases);
        EXPECT_EQ(LoadTree(t, name), nullptr);
        EXPECT_EQ(m_Reports.Count(c.pReport), 1) << ::testing::PrintToString(m_Reports.All());
    }
    // A byte-swapped tree file is refused.
    std::vector<uint8_t> bytes;
    std::string error;
    // LoadTree has no argument for the byte order, so the file is written and loaded by hand here.
    ASSERT_TRUE(AnimCompile(AnimTreeToAst("Swapped", WalkTree(), true), bytes, error));
    m_Files.push_back(std::make_unique<tAssetFileImage>("Swapped_tree.ast", std::move(bytes)));
    m_Blocks.push_back(std::make_unique<tZQAssetBlock>());
    m_Reports.Clear();
    tZQAssetPool::Load("Swapped_tree", m_Blocks.back().get(), true);
    tZQAnimTree* p = tZQAnimTree::Find("Swapped");
    // The refused tree may be absent or found but not valid; either will do.
    EXPECT_TRUE(p == nullptr || !p->IsValid());
    EXPECT_EQ(m_Reports.Count("Animation asset file has incorrect byte format."), 1);
}

TEST(AnimGroup, StrCatWithSpaceChecksItsRoom)
{
    tReports reports;
    // The overrun below is reported as an assertion; the empty handler lets the test go on past
    // it.
    ZQDebug_SetHaltFn([](tAssertLevel) {});
    char buffer[256];
    ASSERT_TRUE(tZQAnimGroup::StrCatWithSpace(buffer, "Walk", "Fast"));
    EXPECT_STREQ(buffer, "Walk Fast");
    // Either source may be the destination.
    ASSERT_TRUE(tZQAnimGroup::StrCatWithSpace(buffer, "Root", buffer));
    // Here the destination is the second source. It must be moved out of the way before "Root " is
    // written, or its text would be overwritten before it is read.
    EXPECT_STREQ(buffer, "Root Walk Fast");
    // 255 characters fit; 256 do not, and nothing is written past the buffer.
    const std::string a(200, 'a'), b(54, 'b'), c(55, 'c');
    ASSERT_TRUE(tZQAnimGroup::StrCatWithSpace(buffer, a.c_str(), b.c_str()));
    EXPECT_EQ(std::strlen(buffer), 255u);
    EXPECT_EQ(reports.Count("Buffer overrun"), 0);
    EXPECT_FALSE(tZQAnimGroup::StrCatWithSpace(buffer, a.c_str(), c.c_str()));
    // On failure the buffer is left as an empty string, so a caller that ignores the result does
    // not go on with a cut or stale name.
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(reports.Count("Buffer overrun"), 1);
}
