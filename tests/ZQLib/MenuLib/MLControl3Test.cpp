// The 3D controls: the blend tree's cross-fades, the model animation controller's bindings and queue, and the 3D
// control's triggers, placement, plane matrix, hit testing and replacement names. Animations are written by the
// model tool's animation writer and loaded through the asset reader into the test's group.
#include "../ZQAnim/AnimTestSupport.h"
#include "MenuLibTestSupport.h"
#include "MenuLib/MLAnimControl.h"
#include "MenuLib/MLControl3.h"
#include "MenuLib/MLCursorInfo.h"
#include "MenuLib/MLDS.h"
#include "ZQAnim/ZQAnimList.h"
#include "ZQAnim/ZQAnimTree.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldVolumes.h"

#include <cmath>
#include <cstring>

namespace
{
// One skeleton of two roots, hip_bone1 (moving along x by one unit a frame) and arm_lod1; 31 frames at 30 a
// second. Animation 0 loops, 1 plays once, 2 plays once with an event frame at 5.5, 3 and 4 loop (a group of two).
tAnimListDesc TwoRootList()
{
    tAnimListDesc d;
    tAnimSkelDesc s;
    s.Nodes = {{"hip_bone1", -1, -1, {1, 1, 1}, {0, 0, 0}}, {"arm_lod1", -1, -1, {1, 1, 1}, {0, 0, 0}}};
    d.Skeletons.push_back(s);
    // The only clip pushed: two nodes, frames 0 to 30. All five animations below play it, so they
    // differ only in id, flags and event frame.
    tAnimClipDesc c = EmptyClip(2, 31);
    std::vector<std::array<float, 3>> t;
    // The x value equals the frame number, which lets later tests read the playback frame straight
    // out of a matrix. Only node 0 gets a channel, so the second root does not move.
    for (int f = 0; f < 31; ++f)
        t.push_back({static_cast<float>(f), 0.0f, 0.0f});
    c.Nodes[0].Channels = {Channel(0, AnimVectorKeys(t))};
    d.Clips.push_back(c);
    d.Anims.push_back({1, tZQAnim::FLAG_LOOPING, -1, -1, 0});
    d.Anims.push_back({2, 0, -1, -1, 0});
    d.Anims.push_back({3, 0, 5.5f, -1, 0});
    d.Anims.push_back({4, tZQAnim::FLAG_LOOPING, -1, -1, 0});
    d.Anims.push_back({5, tZQAnim::FLAG_LOOPING, -1, -1, 0});
    return d;
}

// Groups over TwoRootList: "loop" (0), "once" (1), "event" (2), "pair" (3, 4).
tAnimTreeDesc TwoRootTree()
{
    tAnimTreeDesc t;
    // Each group below names a run in this array by start and count: "pair" starts at 3 and takes
    // 2, giving entries 3 and 4.
    t.AnimIDs = {0, 1, 2, 3, 4};
    t.Nodes.push_back({"loop", -1, 0, 0, 1, 0});
    t.Nodes.push_back({"once", -1, 0, 1, 1, 0});
    t.Nodes.push_back({"event", -1, 0, 2, 1, 0});
    t.Nodes.push_back({"pair", -1, 0, 3, 2, 0});
    return t;
}

// Fixture that owns what a test creates. The helpers record each controller, node, control, block
// and file image in a member list, and TearDown lets them go in a fixed order, so tests must not
// release them themselves.
class Control3Test : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        ZQAnim_Initialise();
        tZQWorldNode_List::Initialise();
        tZQWorldAPI_BoundingBox::Initialise();
        tMLControl3::Initialise();
        tMLAnimControl::Init();
        // Assets found or created from here on belong to the inherited test group, so this must
        // come before any helper call.
        tZQAssetPool::SetGroup(m_pGroup);
    }
    void TearDown() override
    {
        // Controllers go first, while the nodes they are bound to still exist.
        for (tMLAnimControl* p : m_Controllers)
            delete p;
        // Node pushes its pointer on each call, so a node asked for twice is released twice here,
        // once per look-up.
        for (tZQWorldNode_List* p : m_Nodes)
            p->Release();
        // The controls go before the group, and what they let go of with the next frame swaps goes with them.
        for (tZQAsset* p : m_Owned)
            p->Release();
        m_Owned.clear();
        for (int i = 0; i < 3; ++i)
            g_ZQCB_FrameSwap.CallFns(nullptr);
        for (auto& b : m_Blocks)
            b->Release();
        m_Blocks.clear();
        // The factory is static state of tMLControl3 and would carry over into the next test if it
        // were left set.
        tMLControl3::SetAnimControllerFactory(nullptr);
        tMenuLibTest::TearDown();
        // The file images are dropped last, after the blocks that were loaded from them and after
        // the base class has finished.
        m_Files.clear();
    }

    // Compiles the text to bytes, wraps them in a file image named with ".ast", then loads by the
    // bare name into a new block. A compile error is recorded with EXPECT, so the load is still
    // attempted and the caller has to check the outcome.
    bool LoadAst(const std::string& ast, const std::string& file)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(AnimCompile(ast, bytes, error)) << error;
        m_Files.push_back(std::make_unique<tAssetFileImage>(file + ".ast", std::move(bytes)));
        m_Blocks.push_back(std::make_unique<tZQAssetBlock>());
        return tZQAssetPool::Load(file.c_str(), m_Blocks.back().get(), true);
    }
    // The load result is not looked at. Success is judged by finding a valid "Moves" list
    // afterwards, and null lets the test stop at its ASSERT_NE.
    tZQAnimList* LoadList()
    {
        LoadAst(AnimListToAst("Moves", TwoRootList()), "Moves_list");
        tZQAnimList* p = tZQAnimList::Find("Moves");
        return p != nullptr && p->IsValid() ? p : nullptr;
    }
    // Loads the list before the tree, since the tree's groups refer to the list's animations. Both
    // assets are called "Moves" and are told apart by type. Null comes back if either is missing
    // or not valid.
    tZQAnimTree* LoadTree()
    {
        if (LoadList() == nullptr)
            return nullptr;
        LoadAst(AnimTreeToAst("Moves", TwoRootTree()), "Moves_tree");
        tZQAnimTree* p = tZQAnimTree::Find("Moves");
        return p != nullptr && p->IsValid() ? p : nullptr;
    }
    tZQWorldNode_List* Node(const char* pName)
    {
        auto* p = static_cast<tZQWorldNode_List*>(tZQAssetPool::Find(pName, tZQWorldNode_List::TypeID(), true));
        m_Nodes.push_back(p);
        return p;
    }
    tMLAnimControl* Controller()
    {
        m_Controllers.push_back(new tMLAnimControl());
        return m_Controllers.back();
    }
    // Makes a 3D control of the given layout size at (0, 0). The parent is attached before
    // CalculateScale because the signs of the y and z scale depend on whether the control is
    // nested in another 3D control.
    tMLControl3* Control3(const char* pName, short W, short H, tMLBaseControl* pParent = nullptr)
    {
        auto* p = new tMLControl3(pName, nullptr);
        m_Owned.push_back(p);
        if (pParent != nullptr)
            p->AddControlInside(pParent);
        p->SetLaidOut(0, 0, W, H);
        p->CalculateScale();
        return p;
    }

    // TearDown calls Release on each block before clearing this list, which then deletes the block
    // objects.
    std::vector<std::unique_ptr<tZQAssetBlock>> m_Blocks;
    // Must outlive m_Blocks' contents, hence the separate clear at the end of TearDown.
    std::vector<std::unique_ptr<tAssetFileImage>> m_Files;
    std::vector<tZQWorldNode_List*> m_Nodes;
    std::vector<tMLAnimControl*> m_Controllers;
};
} // namespace

// ---- the blend tree ------------------------------------------------------------------------------------------------

TEST(AnimUtil, AnglesEaseAndNames)
{
    // The result is second minus first, wrapped the short way round: -3 - 3 = -6, and -6 + 2 pi =
    // 0.2832.
    EXPECT_NEAR(tAnimUtil::RadianDiff(3.0f, -3.0f), 0.2831855f, 1e-5f);
    // Input beyond one turn is wrapped as well: 7 - 0.5 = 6.5, less 2 pi = 0.2168.
    EXPECT_NEAR(tAnimUtil::RadianDiff(0.5f, 7.0f), 0.2168145f, 1e-5f);
    // The short way from 3 to -2.9 is 0.3832. Half of it gives 3.1916, which passes pi and comes
    // back wrapped as -3.0916.
    EXPECT_NEAR(tAnimUtil::RadianInterp(3.0f, -2.9f, 0.5f), -3.0915928f, 1e-5f);
    EXPECT_FLOAT_EQ(tAnimUtil::EaseInOut(0.5f), 0.5f);
    // Matches 3t^2 - 2t^3: 3 * 0.0625 - 2 * 0.015625 = 0.15625. The queue's smooth blend is
    // checked against the same value further down.
    EXPECT_FLOAT_EQ(tAnimUtil::EaseInOut(0.25f), 0.15625f);
    // A postfix goes only when it is a known form. The two-digit "_bone12" stays, and "_lod" with
    // nothing in front of it is returned whole rather than as an empty name.
    const struct
    {
        const char* pIn;
        const char* pOut;
    } names[] = {{"arm_lod1", "arm"},     {"hip_bone2", "hip"}, {"body_Pelvis", "body"},
                 {"arm_bone12", "arm_bone12"}, {"arm", "arm"},       {"_lod", "_lod"}};
    for (const auto& n : names)
    {
        char out[32];
        EXPECT_STREQ(tAnimUtil::GetNameNoPostFixes(out, n.pIn), n.pOut) << n.pIn;
    }
    zqvector v(1.0f, 0.0f, 5.0f, 2.0f);
    // A quarter turn about z takes the x axis to the y axis. Z and pad have to come through
    // exactly unchanged.
    tAnimUtil::RotateByRad(v, 1.5707964f);
    EXPECT_NEAR(v.X, 0.0f, 1e-5f);
    EXPECT_NEAR(v.Y, 1.0f, 1e-5f);
    EXPECT_EQ(v.Z, 5.0f);
    EXPECT_EQ(v.pad, 2.0f);
}

TEST_F(Control3Test, QueueCrossFadesLinearlyAndDropsTheOldChild)
{
    tZQAnimList* pList = LoadList();
    ASSERT_NE(pList, nullptr);
    tBlendFIFO q("BlendQueue", tBlendFIFO::tMode_Immediate);
    tBlendAnim a, b;
    a.SetAnim(pList->GetAnim(0), 30.0f, 4, 1, nullptr);
    b.SetAnim(pList->GetAnim(3), 30.0f, 4, 1, nullptr);
    q.AddChild(&a, 0.0f, 1);
    // This step settles the first child at full weight, so the blend started below runs against a
    // finished one.
    q.Animate(16.67f);
    // One child: full weight, running, its blend complete with no type.
    EXPECT_EQ(a.GetBlendWeight(), 1.0f);
    EXPECT_FALSE(a.GetPause());
    EXPECT_EQ(q.GetBlend(0).m_Value, 1.0f);
    EXPECT_EQ(q.GetBlend(0).m_Type, 0);

    q.AddChild(&b, 500.0f, tMLAnimControlBase::BLEND_CONTINUOUS);
    // The first step after a child is added counts for half its time, 8.335 ms of 16.67, and later
    // steps count in full. The weights therefore run 0.0167, 0.0500, 0.0833 and so on.
    float expected = 8.335f / 500.0f; // half the first step
    // The value passes 1 on the 31st step (0.0167 + 30 * 0.0333 = 1.017), so 40 is only a guard
    // against a blend that never ends.
    for (int step = 0; step < 40 && q.GetNumChildren() == 2; ++step)
    {
        q.Animate(16.67f);
        if (q.GetNumChildren() == 2)
        {
            // The two weights add up to 1 at each step: what the new child gains, the old one
            // loses.
            EXPECT_NEAR(b.GetBlendWeight(), expected, 1e-5f) << step;
            EXPECT_NEAR(a.GetBlendWeight(), 1.0f - expected, 1e-5f) << step;
            expected += 16.67f / 500.0f;
        }
        else
            EXPECT_GE(expected, 1.0f - 1e-4f) << "the old child left before the blend ended";
    }
    ASSERT_EQ(q.GetNumChildren(), 1);
    EXPECT_EQ(q.GetChild(0), &b);
    // Once the old child has left, the remaining one holds exactly full weight, not the last
    // blended value.
    EXPECT_EQ(b.GetBlendWeight(), 1.0f);
}

TEST_F(Control3Test, QueueBlendKinds)
{
    tZQAnimList* pList = LoadList();
    ASSERT_NE(pList, nullptr);
    {
        // Smooth: the eased weight; halfway it is a half.
        tBlendFIFO q("q", tBlendFIFO::tMode_Immediate);
        tBlendAnim a, b;
        a.SetAnim(pList->GetAnim(0), 30.0f, 4, 1, nullptr);
        b.SetAnim(pList->GetAnim(3), 30.0f, 4, 1, nullptr);
        q.AddChild(&a, 0.0f, 1);
        q.Animate(10.0f);
        // The type is given with the child being added and governs its blend with what was queued
        // before it.
        q.AddChild(&b, 100.0f, tMLAnimControlBase::BLEND_CONTINUOUS_SMOOTH);
        q.Animate(50.0f); // 25 ms: value 0.25
        EXPECT_NEAR(b.GetBlendWeight(), 0.15625f, 1e-5f);
        q.Animate(25.0f); // 50 ms: value 0.5
        EXPECT_NEAR(b.GetBlendWeight(), 0.5f, 1e-5f);
    }
    {
        // Pause old: the old leaf holds its frame while the new one advances.
        tBlendFIFO q("q", tBlendFIFO::tMode_Immediate);
        tBlendAnim a, b;
        a.SetAnim(pList->GetAnim(0), 30.0f, 4, 1, nullptr);
        b.SetAnim(pList->GetAnim(3), 30.0f, 4, 1, nullptr);
        q.AddChild(&a, 0.0f, 1);
        q.Animate(100.0f);
        // The frame reached after 100 ms alone, before the second leaf joins. The later comparison
        // is exact because a paused leaf must not step at all.
        const float held = a.Frame();
        q.AddChild(&b, 500.0f, tMLAnimControlBase::BLEND_PAUSE_OLD);
        q.Animate(100.0f);
        q.Animate(100.0f);
        EXPECT_EQ(a.Frame(), held);
        EXPECT_GT(b.Frame(), 0.0f);
    }
    {
        // A duration of 0 completes at once; a ninth child pushes the oldest out.
        tBlendFIFO q("q", tBlendFIFO::tMode_Immediate);
        tBlendAnim leaves[9];
        for (tBlendAnim& l : leaves)
            l.SetAnim(pList->GetAnim(0), 30.0f, 4, 1, nullptr);
        // Neither zero-length blend is resolved on adding. It is the next Animate that drops the
        // older child.
        q.AddChild(&leaves[0], 0.0f, 1);
        q.AddChild(&leaves[1], 0.0f, 1);
        q.Animate(16.0f);
        ASSERT_EQ(q.GetNumChildren(), 1);
        EXPECT_EQ(q.GetChild(0), &leaves[1]);
        // Seven more join the one that remained, filling the queue to eight. No Animate runs in
        // between, so no blend can finish and remove a child.
        for (int i = 2; i < 9; ++i)
            q.AddChild(&leaves[i], 1000.0f, 1);
        EXPECT_EQ(q.GetNumChildren(), 8);
        // This leaf left the queue earlier, so it can come back as the ninth child. The oldest at
        // this point is leaves[1], and that is the one pushed out.
        q.AddChild(&leaves[0], 1000.0f, 1);
        EXPECT_EQ(q.GetNumChildren(), 8);
        EXPECT_EQ(q.FindChild(&leaves[1]), -1);
        EXPECT_EQ(q.GetLastChild(), &leaves[0]);
        EXPECT_TRUE(m_Asserts.Saw("Added too many nodes to FIFO, removing oldest"));
    }
}

TEST_F(Control3Test, LeafStepsSnapsToEventsAndSwitchesWithinItsGroup)
{
    tZQAnimTree* pTree = LoadTree();
    ASSERT_NE(pTree, nullptr);
    tZQAnimList* pList = tZQAnimList::Find("Moves");
    // An event frame is never stepped over.
    tBlendAnim e;
    e.SetAnim(pList->GetAnim(2), 30.0f, 4, 1, nullptr);
    // The leaf was given 4 but reports 2 for this animation, which lacks the looping flag, so the
    // mode in use is not simply the argument.
    EXPECT_EQ(e.GetAnimMode(), 2u);
    e.SetFrame(5.0f);
    // One frame's worth of time from frame 5 would reach 6. The step is cut short at the event
    // frame, 5.5.
    e.Animate(1000.0f / 30.0f);
    EXPECT_EQ(e.Frame(), 5.5f);
    // The event stops the leaf just once. The next step runs in full from 5.5 to 6.5, and the half
    // frame lost before is not made up.
    e.Animate(1000.0f / 30.0f);
    EXPECT_NEAR(e.Frame(), 6.5f, 1e-4f);
    // Played once to the end: finished.
    for (int i = 0; i < 40; ++i)
        e.Animate(1000.0f / 30.0f);
    EXPECT_TRUE(e.IsComplete());
    // From 6.5 there are 23.5 frames left, so 40 steps overrun the end. The frame is held at 30,
    // the last of the 31.
    EXPECT_EQ(e.Frame(), 30.0f);
    EXPECT_NEAR(e.TimeRemainingMS(), 0.0f, 1e-3f);

    // A looping leaf of a group of two switches one second before the end, to frame 0; a group of one never does.
    tZQAnimGroup* pPair = pTree->Get("pair", false);
    ASSERT_NE(pPair, nullptr);
    tBlendAnim g;
    // The group and its count of 2 are passed along with the first animation, which gives the leaf
    // something to switch to.
    g.SetAnim(pPair->GetAnim(0), 30.0f, 4, 2, pPair);
    g.SetFrame(0.0f);
    // 500 ms at 30 frames a second is 15 frames. The clip lasts exactly one second, so this
    // position already falls within the last second.
    g.Animate(500.0f); // frame 15: 15 + 30 >= 30
    g.Animate(100.0f);
    EXPECT_NEAR(g.Frame(), 3.0f, 1e-4f) << "restarted from frame 0 in the step after reaching the last second";
    // Either member is accepted, because the test does not fix which one the leaf picks.
    EXPECT_TRUE(g.GetAnim() == pPair->GetAnim(0) || g.GetAnim() == pPair->GetAnim(1));
    tBlendAnim one;
    one.SetAnim(pList->GetAnim(0), 30.0f, 4, 1, pTree->Get("loop", false));
    one.Animate(500.0f);
    one.Animate(100.0f);
    // 15 frames plus 3 more, with no restart, as the group has a single animation.
    EXPECT_NEAR(one.Frame(), 18.0f, 1e-4f);
}

// ---- the controller ------------------------------------------------------------------------------------------------

TEST_F(Control3Test, ControllerBindsRootsByNameAndWritesTheirMatrices)
{
    tZQAnimList* pList = LoadList();
    ASSERT_NE(pList, nullptr);
    // The names differ in their postfixes on purpose: "hip_bone1" has to meet "hip" and "arm_lod1"
    // has to meet "arm_ref", so both sides are compared with the postfix removed.
    tZQWorldNode_List* pContainer = Node("content");
    tZQWorldNode_List* pHip = Node("hip");
    tZQWorldNode_List* pArm = Node("arm_ref");
    tZQWorldNode_List* pOther = Node("armour");
    // "armour" is added first so that a search by leading letters would stop at it before reaching
    // "arm_ref".
    pContainer->AddChildAtEnd(pOther);
    pContainer->AddChildAtEnd(pHip);
    pContainer->AddChildAtEnd(pArm);
    tMLAnimControl* c = Controller();
    // With false as the last argument each root of the skeleton is bound to its own child of the
    // container, giving two models and two sub-animations.
    c->InitialiseAnimation(pList->GetAnim(1), pContainer, false);
    ASSERT_TRUE(c->IsInitialised());
    EXPECT_EQ(c->GetNumModels(), 2);
    EXPECT_EQ(c->GetNumSubAnims(), 2);
    EXPECT_EQ(c->GetBoundNode(0), pHip);
    EXPECT_EQ(c->GetBoundNode(1), pArm) << "arm_lod1 binds arm_ref, not armour";
    EXPECT_FALSE(c->GetIsSkin(0));

    c->SetAnim(pList->GetAnim(1), pContainer, false, 10.0f, tMLAnimControlBase::BLEND_CONTINUOUS, 0, 1, nullptr,
               30.0f, 4);
    // The repeated call asks for frame 0, but it is ignored as a whole: playback goes on from
    // frame 10, as the 13 below shows.
    c->SetAnim(pList->GetAnim(1), pContainer, false, 0.0f, tMLAnimControlBase::BLEND_CONTINUOUS, 0, 1, nullptr,
               30.0f, 4);
    EXPECT_EQ(c->GetBlendQueue()->GetNumChildren(), 1) << "an animation already queued is not added again";
    c->Animate(pContainer, 100.0f); // frame 13
    // Starting at 10, 100 ms adds 3 frames. The hip's x translation equals its frame number, so
    // the matrix reads 13.
    EXPECT_NEAR(c->GetMatrix(0)->m44[0][3], 13.0f, 1e-3f);
    // The percentage is taken over 30, the last frame number, not over the count of 31.
    EXPECT_NEAR(c->GetPlaybackPercentForLastChild(), 100.0f * 13.0f / 30.0f, 1e-3f);
    EXPECT_FALSE(c->IsComplete());
    // One second in all, 30 frames from frame 13, which runs past the end. A one-shot animation
    // then stays at 100 percent.
    for (int i = 0; i < 10; ++i)
        c->Animate(pContainer, 100.0f);
    EXPECT_TRUE(c->IsComplete());
    EXPECT_EQ(c->GetPlaybackPercentForLastChild(), 100.0f);

    // A container whose child is missing a root's name reports it and leaves it unbound.
    tZQWorldNode_List* pLone = Node("lone");
    pLone->AddChildAtEnd(Node("hip_ref"));
    tMLAnimControl* d = Controller();
    d->InitialiseAnimation(pList->GetAnim(0), pLone, false);
    // The message carries the name with its postfix removed, "arm" and not "arm_lod1".
    EXPECT_TRUE(m_Asserts.Saw("Failed to find ZQWorld node to match anim node \"arm\""));
    EXPECT_EQ(d->GetBoundNode(1), nullptr);
}

TEST_F(Control3Test, ControllerQueueTransitionPoseAndCompletion)
{
    tZQAnimList* pList = LoadList();
    ASSERT_NE(pList, nullptr);
    tZQWorldNode_List* pContainer = Node("box");
    tZQWorldNode_List* pChild = Node("piece");
    pContainer->AddChildAtEnd(pChild);
    tMLAnimControl* c = Controller();
    // Container mode: the first child moves as one piece.
    c->InitialiseAnimation(pList->GetAnim(0), pContainer, true);
    EXPECT_EQ(c->GetBoundNode(0), pChild);
    // The transition value 0 to 255 is mapped on to the frames of the animation, so 255 gives the
    // last frame, 30.
    c->SetTransitionFrame(pList->GetAnim(0), 255);
    EXPECT_EQ(c->GetTransitionFrame(), 30.0f);
    c->Animate(pContainer, 16.0f);
    // The 16 ms passed to Animate do not move the pose on. In this mode the transition frame alone
    // decides it, and the result lands in the child's own locator.
    EXPECT_NEAR(pChild->GetLocator().GetMatrix()->m_Matrix.m44[0][3], 30.0f, 1e-3f);
    c->SetTransitionFrame(pList->GetAnim(0), 0);
    EXPECT_EQ(c->GetTransitionFrame(), 0.0f);
    c->Animate(pContainer, 16.0f);
    EXPECT_NEAR(pChild->GetLocator().GetMatrix()->m_Matrix.m44[0][3], 0.0f, 1e-3f);

    // Two leaves blending: not complete even when the newer one has finished.
    c->SetAnim(pList->GetAnim(0), pContainer, true, 0.0f, tMLAnimControlBase::BLEND_CONTINUOUS, 0, 1, nullptr, 30.0f,
               4);
    // Lets the first animation settle before the second is queued.
    c->Animate(pContainer, 16.0f);
    // Starts at frame 30, so this leaf is finished from the outset, while its 10000 ms blend keeps
    // the looping leaf in the queue. That makes the blend the reason for not being complete.
    c->SetAnim(pList->GetAnim(1), pContainer, true, 30.0f, tMLAnimControlBase::BLEND_CONTINUOUS, 10000, 1, nullptr,
               30.0f, 4);
    c->Animate(pContainer, 16.0f);
    EXPECT_EQ(c->GetBlendQueue()->GetNumChildren(), 2);
    EXPECT_FALSE(c->IsComplete());
    EXPECT_TRUE(c->IsAnimInQueue(pList->GetAnim(0)));
    EXPECT_TRUE(c->IsAnimInQueue(pList->GetAnim(1)));
    EXPECT_FALSE(c->IsAnimInQueue(pList->GetAnim(2)));

    // Nine animations: the ninth reuses the oldest leaf, which the full queue drops first.
    tMLAnimControl* d = Controller();
    d->InitialiseAnimation(pList->GetAnim(0), pContainer, true);
    tZQAnim* anims[5] = {pList->GetAnim(0), pList->GetAnim(1), pList->GetAnim(2), pList->GetAnim(3),
                         pList->GetAnim(4)};
    tZQAnimRaw* pRaw = anims[0]->GetRawAnim();
    // The list has only five animations and nine are needed. These four borrow the raw data of the
    // first, with ids from 50 up that do not clash with the list's 1 to 5.
    tZQAnim extra[4];
    for (int i = 0; i < 4; ++i)
    {
        extra[i].m_ID = 50 + i;
        extra[i].SetRawAnim(pRaw);
    }
    tZQAnim* all[9] = {anims[0], anims[1], anims[2], anims[3], anims[4], &extra[0], &extra[1], &extra[2], &extra[3]};
    // The long blends and the absence of any Animate call mean that children can leave only
    // because the queue is full.
    for (tZQAnim* a : all)
        d->SetAnim(a, pContainer, true, 0.0f, tMLAnimControlBase::BLEND_CONTINUOUS, 10000, 1, nullptr, 30.0f, 4);
    EXPECT_EQ(d->GetBlendQueue()->GetNumChildren(), 8);
    EXPECT_FALSE(d->IsAnimInQueue(all[0]));
    EXPECT_TRUE(d->IsAnimInQueue(all[8]));
    // The ninth took the first leaf.
    EXPECT_EQ(static_cast<tBlendAnim*>(d->GetBlendQueue()->GetLastChild())->GetAnim(), all[8]);
    // With the first animation dropped, the second has moved up to be the oldest.
    EXPECT_EQ(static_cast<tBlendAnim*>(d->GetBlendQueue()->GetChild(0))->GetAnim(), all[1]);
}

// ---- the 3D control ------------------------------------------------------------------------------------------------

TEST_F(Control3Test, ScaleAndBoxFollowTheLayoutSize)
{
    // A size of 0 means not given. For a layout of 200 by 100, a width of 100 gives scale 200 /
    // 100 = 2, and the box, measured before scaling, has half width 100 / 2 = 50. Scale times box
    // always gives back the layout size. Y and z are negative because layout y runs downwards.
    const struct
    {
        float W, H, D;
        float sx, sy, sz;
        float bx, by, bz; // the box's half sizes
    } cases[] = {
        {0, 0, 0, 1, -1, -1, 100, 50, 50},  // layout units
        {100, 0, 0, 2, -2, -1, 50, 25, 50}, // width given: proportions kept, depth in layout units
        {0, 50, 0, 2, -2, -1, 50, 25, 50},  // height given
        {0, 0, 50, 2, -2, -2, 50, 25, 25},  // depth alone scales all three
    };
    tMLControl3* c = Control3("c3", 200, 100);
    for (const auto& t : cases)
    {
        c->SetInternalSize(t.W, t.H, t.D);
        const tZQLocator& l = *c->GetLocator();
        EXPECT_FLOAT_EQ(l.m_Scale.X, t.sx) << t.W << "," << t.H << "," << t.D;
        EXPECT_FLOAT_EQ(l.m_Scale.Y, t.sy) << t.W << "," << t.H << "," << t.D;
        EXPECT_FLOAT_EQ(l.m_Scale.Z, t.sz) << t.W << "," << t.H << "," << t.D;
        auto* pBox = dynamic_cast<tZQWorldAPI_BoundingBox*>(c->GetWorldNode()->GetZQWorldProcessAPI());
        ASSERT_NE(pBox, nullptr);
        EXPECT_FLOAT_EQ(pBox->GetBoundBox().m_Max.X, t.bx);
        EXPECT_FLOAT_EQ(pBox->GetBoundBox().m_Max.Y, t.by);
        EXPECT_FLOAT_EQ(pBox->GetBoundBox().m_Max.Z, t.bz);
        EXPECT_FLOAT_EQ(pBox->GetBoundBox().m_Min.X, -t.bx);
    }
    // A nested 3D control keeps y and z positive.
    tMLControl3* inner = Control3("inner", 40, 20, c);
    inner->SetInternalSize(0, 0, 0);
    EXPECT_FLOAT_EQ(inner->GetLocator()->m_Scale.Y, 1.0f);
    EXPECT_FLOAT_EQ(inner->GetLocator()->m_Scale.Z, 1.0f);
}

TEST_F(Control3Test, PositionIsTheCentreInLayoutUnitsOrRelativeToTheParentControl)
{
    tMLControl3* outer = Control3("outer", 200, 100);
    outer->SetLaidOut(30, 40, 200, 100);
    outer->UpdatePosition();
    EXPECT_TRUE(outer->GetPositionSet());
    zqvector* p = outer->GetLocator()->GetPosition();
    ASSERT_NE(p, nullptr);
    // Left edge plus half the width, 30 + 200 / 2. Likewise y is 40 + 100 / 2 = 90.
    EXPECT_FLOAT_EQ(p->X, 130.0f);
    EXPECT_FLOAT_EQ(p->Y, 90.0f);
    // Nested: relative to the parent's centre, y upwards.
    tMLControl3* inner = Control3("inner", 21, 10, outer);
    inner->SetLaidOut(10, 5, 21, 10);
    inner->UpdatePosition();
    p = inner->GetLocator()->GetPosition();
    // The result is -79.5. The odd width of 21 shows that its half is kept as 10.5 and not cut to
    // a whole number.
    EXPECT_FLOAT_EQ(p->X, 10.0f - 100.0f + 10.5f);
    // The parent's top is at +50. Going down 5 to the child's top and 10 to its bottom, then up
    // half its height, gives 40.
    EXPECT_FLOAT_EQ(p->Y, 50.0f - 5.0f - 10.0f + 5.0f);
}

TEST_F(Control3Test, ControlOnThePlaneOfA3DControl)
{
    tMLControl3* c = Control3("plane", 200, 100);
    c->SetLaidOut(0, 0, 200, 100);
    c->UpdatePosition();
    tMLBaseControl* child = MakeControl("label", c);
    // Without a node setting the child is an ordinary 2D control.
    EXPECT_EQ(child->GetMatrix(), nullptr);
    // The setting is made on the 3D control, yet it is the child's GetMatrix that changes from
    // null to a matrix.
    c->SetControl3Node(tMLControl3::NODE_WORLD);
    const msmatrix* pM = child->GetMatrix();
    ASSERT_NE(pM, nullptr);
    // The plane's (x, y): the control's top-left at (0, 0) goes to the node's (-w/2, +h/2) flipped by the node's
    // own scale, i.e. to the control's top-left in layout units.
    zqvector in(0.0f, 0.0f, 0.0f), out;
    ZQVector_TransformCoord(&out, &in, pM);
    EXPECT_NEAR(out.X, 0.0f, 1e-3f);
    EXPECT_NEAR(out.Y, 0.0f, 1e-3f);
    // The opposite corner, traced: (200, 100) becomes (100, -50) on the node, the flip makes it
    // (100, 50), and adding the centre (100, 50) gives (200, 100).
    zqvector corner(200.0f, 100.0f, 0.0f);
    ZQVector_TransformCoord(&out, &corner, pM);
    EXPECT_NEAR(out.X, 200.0f, 1e-3f);
    EXPECT_NEAR(out.Y, 100.0f, 1e-3f);
    // The node matrix the cursor camera reads is the node's world matrix times the negate matrix.
    msmatrix node;
    ASSERT_TRUE(tMLControl3::GetNodeMatrix(c, &node));
    // The translation is the centre of the control, half of 200 and half of 100.
    EXPECT_NEAR(node.m44[0][3], 100.0f, 1e-3f);
    EXPECT_NEAR(node.m44[1][3], 50.0f, 1e-3f);
    // Lying on a 3D control's plane is not enough: the child is no 3D control itself, so there is
    // no node matrix and the result is false.
    EXPECT_FALSE(tMLControl3::GetNodeMatrix(child, &node));
}

TEST_F(Control3Test, SegmentAgainstBoxAndThePointerOnTheControl)
{
    tZQCullBox box;
    box.m_Min = zqvector(-1.0f, -1.0f, -1.0f);
    box.m_Max = zqvector(1.0f, 1.0f, 1.0f);
    // Here d is the whole extent of the segment, not a unit direction. From z = -5, a d of 3 ends
    // at -2, short of the box face at -1, while a d of 10 passes through to 5.
    const struct
    {
        zqvector s, d;
        bool hit;
    } cases[] = {
        {{0, 0, -5}, {0, 0, 10}, true},     // straight through
        {{0, 0, -5}, {0, 0, 3}, false},     // stops short
        {{2, 0, -5}, {0, 0, 10}, false},    // beside
        {{-5, 0.5f, 0}, {10, 0, 0}, true},  // along the plane: the x faces
        {{0, -5, 0.5f}, {0, 10, 0}, true},  // the y faces
        {{1, 1, -5}, {0, 0, 10}, true},     // the edge counts
        {{0, 0, 0}, {0, 0, 0}, false},      // no direction
    };
    for (const auto& t : cases)
        EXPECT_EQ(tMLControl3::IntersectLineBox(&t.s, &t.d, box), t.hit)
            << t.s.X << "," << t.s.Y << "," << t.s.Z << " + " << t.d.X << "," << t.d.Y << "," << t.d.Z;

    tMLControl3* c = Control3("target", 100, 60);
    // The control covers x from 50 to 150 and y from 20 to 80, so a ray at x = 80 passes through
    // it and one at x = 40 misses on the left.
    c->SetLaidOut(50, 20, 100, 60);
    c->CalculateScale();
    tMLCursorInfo in, out;
    ASSERT_TRUE(in.InitRay(zqvector(80.0f, 30.0f, -1.0f), zqvector(80.0f, 30.0f, 1.0f)));
    EXPECT_EQ(c->IsPointInside(in), tMLBaseControl::INSIDE_Internals);
    ASSERT_TRUE(out.InitRay(zqvector(40.0f, 30.0f, -1.0f), zqvector(40.0f, 30.0f, 1.0f)));
    EXPECT_EQ(c->IsPointInside(out), tMLBaseControl::INSIDE_False);
}

TEST_F(Control3Test, ReplacementNames)
{
    // The number after "!" picks an entry, counted from 1, out of the comma-separated string, and
    // the entry is added to the part before "!". An entry starting with two slashes replaces the
    // whole name and counts as a bitmap, and a leading "*" moves to the front of the result.
    // Number 0, a number past the end, a non-digit or an empty entry is no match, and the name is
    // copied unchanged.
    const struct
    {
        const char* pName;
        const char* pString;
        bool match;
        const char* pOut;
        bool bitmap;
    } cases[] = {
        {"wood!1", "oak", true, "woodoak", false},
        {"shirt!2", "red,blue", true, "shirtblue", false},
        {"shirt!2_x", "red,blue", true, "shirtblue", false},
        {"pic!1", "//Pics/sunset", true, "//Pics/sunset", true},
        {"pic!1", "\\/Pics/sunset", true, "\\/Pics/sunset", true},
        {"pic!1", "*stone", true, "*picstone", false},
        {"pic!3", "red,blue", false, "pic!3", false},
        {"pic!0", "red", false, "pic!0", false},
        {"pic!x", "red", false, "pic!x", false},
        {"pic!2", "red,,blue", false, "pic!2", false},
        {"plain", "red", false, "plain", false},
    };
    for (const auto& t : cases)
    {
        char out[256];
        // Reset for each case, so a true left by a bitmap case cannot carry over into the next.
        bool bitmap = false;
        EXPECT_EQ(tMLControl3::ReplaceMaterialName(out, t.pName, t.pString, &bitmap), t.match) << t.pName;
        EXPECT_STREQ(out, t.pOut) << t.pName;
        EXPECT_EQ(bitmap, t.bitmap) << t.pName;
    }
    tMLControl3* c = Control3("paths", 10, 10);
    char path[256];
    c->SetModelPrefix("//Models/Chairs/chair", false);
    // The path is cut after its last slash, which is kept. Without a slash the prefix comes back
    // whole.
    c->GetModelPrefixAssetPath(path);
    EXPECT_STREQ(path, "//Models/Chairs/");
    c->SetModelPrefix("chair", false);
    c->GetModelPrefixAssetPath(path);
    EXPECT_STREQ(path, "chair");
    // Nothing held and nothing asked: no change. A null string after a held one is held as an empty copy.
    c->SetReplaceTextureString(nullptr, nullptr);
    EXPECT_EQ(c->GetReplaceTextureString(), nullptr);
    c->SetReplaceTextureString("Red", nullptr);
    // Kept to compare pointers, not text: the same address shows that the held copy was not
    // replaced.
    const char* pHeld = c->GetReplaceTextureString();
    c->SetReplaceTextureString("red", nullptr);
    EXPECT_EQ(c->GetReplaceTextureString(), pHeld) << "the same string (ignoring case) and flag change nothing";
    c->SetReplaceTextureString(nullptr, nullptr);
    ASSERT_NE(c->GetReplaceTextureString(), nullptr);
    EXPECT_STREQ(c->GetReplaceTextureString(), "");
}

// ---- triggers ------------------------------------------------------------------------------------------------------

TEST_F(Control3Test, TriggersApplyByStateCheckAndTransition)
{
    tZQAnimTree* pTree = LoadTree();
    ASSERT_NE(pTree, nullptr);
    tMLControl3* c = Control3("trig", 100, 100);
    const struct
    {
        const char* pStates;
        tMLState state;
        bool checked;
        uint8_t transition;
        bool fires;
    } cases[] = {
        {nullptr, MLSTATE_NORMAL, false, 255, false},     // no states: never
        {"Norm,Over", MLSTATE_NORMAL, false, 255, true},  // shown, normal
        {"Norm,Over", MLSTATE_OVER, false, 255, true},    // highlighted
        {"Norm,Over", MLSTATE_CLICKED, false, 255, false},
        {"Norm,Over", MLSTATE_DISABLED, false, 255, false},
        {"Norm,Over", MLSTATE_NORMAL, false, 128, false}, // still fading in
        {"On,Norm", MLSTATE_NORMAL, false, 128, true},    // follows the transition
        {"On,Norm", MLSTATE_NORMAL, false, 255, true},
        {"Clic", MLSTATE_CLICKED, false, 255, true},
        {"Disa", MLSTATE_DISABLED, false, 255, true},
        {"Norm,Chec", MLSTATE_NORMAL, false, 255, false}, // only while checked
        {"Norm,Chec", MLSTATE_NORMAL, true, 255, true},
    };
    for (const auto& t : cases)
    {
        // A fresh trigger for each case keeps states from an earlier case out of the test. The
        // cases leave the control well under its limit of fifty.
        tMLControl3::tTrigger* tr = c->AddTrigger("Moves:loop", 0);
        ASSERT_NE(tr, nullptr);
        // For the null case SetStates is not called at all, which leaves the mask empty.
        if (t.pStates != nullptr)
            tr->SetStates(t.pStates);
        c->SetState(t.state);
        c->SetCheckedWithoutDS(t.checked);
        c->SetTransition(t.transition);
        EXPECT_EQ(tr->TestTrigger(c), t.fires) << (t.pStates ? t.pStates : "(none)") << " state " << t.state
                                                << (t.checked ? " checked" : "") << " at " << int(t.transition);
    }
    // The not-checked restriction (no name of its own) is a mask bit.
    tMLControl3::tTrigger* tr = c->AddTrigger("Moves:loop", 0);
    // This overload takes the mask itself: 1 is the normal state and 32 the restriction to
    // controls that are not checked.
    tr->SetStates(1u | 32u);
    c->SetState(MLSTATE_NORMAL);
    c->SetTransition(255);
    c->SetCheckedWithoutDS(true);
    EXPECT_FALSE(tr->TestTrigger(c));
    c->SetCheckedWithoutDS(false);
    EXPECT_TRUE(tr->TestTrigger(c));
    // An unknown state name is reported and adds nothing.
    tMLControl3::tTrigger* bad = c->AddTrigger("Moves:loop", 0);
    EXPECT_FALSE(bad->SetStates("Norm,Hover"));
    // The names are taken one by one, so "Norm" before the unknown name is already in the mask
    // although the call returns false.
    EXPECT_EQ(bad->GetStates(), 1u);
    EXPECT_TRUE(m_Asserts.Saw("Failed to decode 'Hover' as part of a state 'Norm,Hover'"));
}

TEST_F(Control3Test, TriggerLookUpsAndTheTriggerTable)
{
    tZQAnimTree* pTree = LoadTree();
    ASSERT_NE(pTree, nullptr);
    tMLControl3* c = Control3("table", 100, 100);
    tMLControl3::tTrigger* t = c->AddTrigger("Moves:pair", 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetAnimGroup(), pTree->Get("pair", false));
    EXPECT_EQ(t->GetNumAnims(), 2);
    EXPECT_FALSE(t->GetEmpty());
    EXPECT_EQ(t->GetBlendType(), tMLAnimControlBase::BLEND_CONTINUOUS_SMOOTH);
    EXPECT_EQ(t->GetBlendDuration(), 500);
    // A path without the separator is reported even though the look-up is quiet; the slot is taken anyway.
    m_Asserts.Clear();
    tMLControl3::tTrigger* u = c->AddTrigger("Moves", 0);
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(m_Asserts.Saw("Control3 anim path without separator char: Moves"));
    EXPECT_EQ(u->GetAnimGroup(), nullptr);
    // A trigger without an animation never fires, whatever the control's state.
    EXPECT_FALSE(u->TestTrigger(c));
    // A missing tree or group: no animation, quietly.
    EXPECT_FALSE(t->LookUpAnim(c, "Nowhere:pair", true));
    EXPECT_FALSE(t->LookUpAnim(c, "Moves:nothing", true));
    EXPECT_EQ(t->GetAnimTree(), nullptr);
    // Fifty slots.
    while (c->GetNumTriggers() < tMLControl3::MAX_TRIGGERS)
        ASSERT_NE(c->AddTrigger("Moves:loop", 0), nullptr);
    m_Asserts.Clear();
    // A full table returns null, so callers must check the pointer before setting up the trigger.
    EXPECT_EQ(c->AddTrigger("Moves:loop", 0), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("Trigger overflow - trigger not added"));
    // Flags: blend type in bits 14 to 19, state mask from bit 6, the own parameter in bit 13.
    tMLControl3::tTrigger* f = c->GetTrigger(0);
    f->SetBlendType(tMLAnimControlBase::BLEND_PAUSE_OLD_SMOOTH);
    f->SetStates("Over");
    f->SetSelectFnParam(16);
    // 36 is 100100 in binary, so shifted by 14 it sets bits 16 and 19.
    EXPECT_EQ(f->GetFlags() & 0xBC000u, 36u << 14);
    EXPECT_EQ(f->GetFlags() & 0x1FC0u, 2u << 6);
    EXPECT_NE(f->GetFlags() & 0x2000u, 0u);
    // With its own parameter set, the trigger returns that value for the control it is asked
    // about.
    EXPECT_EQ(f->GetSelectFnParam(c), 16);
}

TEST_F(Control3Test, TriggersDriveTheControllersAndReportCompletion)
{
    tZQAnimTree* pTree = LoadTree();
    ASSERT_NE(pTree, nullptr);
    tMLAnimControl::Init();
    tMLControl3* c = Control3("driven", 100, 100);
    ASSERT_NE(c->GetContainerController(), nullptr);
    // Static because the callback is a lambda without captures and has no other way to hand its
    // results back to the test.
    static long s_Complete = 0;
    static long s_Calls = 0;
    // Set again here, since static initialisers run only once and the test may be repeated in one
    // process.
    s_Complete = 0;
    s_Calls = 0;
    tMLSelectFn* pFn = tMLBaseControl::CreateFunction(
        "//MLTest/OnAnim",
        [](tMLBaseControl*, tMLBaseControl* pOther, tAction Action, long, void*)
        {
            if (Action == ACTION_ANIMCOMPLETE)
            {
                // For this action pOther carries a small number in place of a control, so it must
                // be converted and never dereferenced.
                s_Complete = static_cast<long>(reinterpret_cast<intptr_t>(pOther));
                ++s_Calls;
            }
        });
    ASSERT_NE(pFn, nullptr);
    c->SetSelectFn(pFn);
    tMLControl3::tTrigger* hi = c->AddTrigger("Moves:once", 0);
    hi->SetStates("Over");
    // No cross-fade, so the animation is at full weight from the first step.
    hi->SetBlendDuration(0);
    // Fully shown. A lower transition would keep the state trigger from applying.
    c->SetTransition(255);
    c->SetState(MLSTATE_NORMAL);
    c->Animate(16.0f);
    // The controller exists from the start, but it is set up only when a trigger first applies.
    EXPECT_FALSE(c->GetContainerController()->IsInitialised()) << "no trigger applied";
    c->SetState(MLSTATE_OVER);
    c->Animate(16.0f);
    EXPECT_TRUE(c->GetContainerController()->IsInitialised());
    EXPECT_TRUE(c->GetContainerController()->IsAnimInQueue(pTree->Get("once", false)->GetAnim(0)));
    EXPECT_EQ(c->GetCurrentAnimType(), 0);
    // 16 ms is 0.48 of a frame, so the 30 frames take about 63 steps. The limit of 80 leaves some
    // room and still ends the loop if the callback never comes.
    for (int i = 0; i < 80 && s_Calls == 0; ++i)
        c->Animate(16.0f);
    EXPECT_EQ(s_Complete, 1) << "the container finished";
}
