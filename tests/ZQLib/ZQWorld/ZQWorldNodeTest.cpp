// Containers built at run time: visibility inheritance, the order of processing, the child lists, hiding, the
// walk, world matrices with their update stamps, the shadow pass and the light list.
#include "../ZQAsset/AssetTestSupport.h"
#include "WorldTestSupport.h"
#include "ZQLight/ZQLight.h"
#include "ZQTrig/ZQTrig.h"

#include <gtest/gtest.h>

namespace
{
using tLog = std::vector<std::string>;

// Builds node graphs in code, without asset files, and checks what processing does to them. The
// graph's test objects give a preset visibility and write "test" or "draw" with their node's name
// into m_Log, so the order of calls can be compared as a list of strings. Objects are numbered in
// the order their nodes were made: Object(0) belongs to the first node, Object(1) to the second.
class WorldNodeTest : public ::testing::Test
{
  protected:
    void SetUp() override { ZQCamera_Initialise(&m_Camera); }

    // The names of the children in enumeration order.
    static tLog Children(tZQWorldNode_List* node)
    {
        // GetNext takes no position, so the node itself keeps track of the walk; a second walk
        // over the same node must not begin before the first has ended.
        tLog names;
        for (tZQWorldNode_Base* p = node->GetFirst(); p != nullptr; p = node->GetNext())
            names.push_back(p->GetName());
        return names;
    }

    // Gathers the reports made while a test runs, so that a test can also demand that there were
    // none.
    tReports m_Reports;
    tCallLog m_Log;
    zqcamera m_Camera;
};

TEST_F(WorldNodeTest, AChildTakesOverTheParentResultsOfItsMask)
{
    struct Case
    {
        tZQCullResult parent;
        // One bit for each parent result that is taken over without a test: 0x01 culled, 0x04
        // unscissored, 0x08 on screen. The mask 0x0D lacks 0x02, so a scissored parent still leads
        // to a test there.
        unsigned long mask;
        bool tested;
        tZQCullResult result;
    } cases[] = {
        {ZQCULL_CULLED, 0x01, false, ZQCULL_CULLED},     // taken over: culled without a test
        {ZQCULL_ONSCREEN, 0x01, true, ZQCULL_SCISSORED}, // not in the mask: its own test
        {ZQCULL_ONSCREEN, 0x08, false, ZQCULL_ONSCREEN}, // on screen taken over
        {ZQCULL_UNSCISSORED, 0x0C, false, ZQCULL_UNSCISSORED}, {ZQCULL_SCISSORED, 0x0D, true, ZQCULL_SCISSORED},
        {ZQCULL_UNDEFINED, 0x0F, true, ZQCULL_SCISSORED}, // nothing to take over
        {ZQCULL_CULLED, 0x00, true, ZQCULL_SCISSORED},
    };
    for (const Case& k : cases)
    {
        m_Log.m_Calls.clear();
        tTestGraph graph(m_Log);
        tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0);
        tZQWorldNode_List* kid = graph.Node("kid", ZQCULL_SCISSORED, k.mask, root);
        // The parent's state is written by hand and the child processed directly. Processing the
        // root would replace the state with its own answer.
        root->SetVisibility(k.parent);
        kid->Process(&m_Camera);
        // A test is logged before the drawing, so if there was one it is the first entry.
        const bool tested = !m_Log.m_Calls.empty() && m_Log.m_Calls[0] == "test kid";
        EXPECT_EQ(tested, k.tested) << "parent " << k.parent << " mask " << k.mask;
        EXPECT_EQ(kid->GetVisibility(), k.result) << "parent " << k.parent << " mask " << k.mask;
        if (k.tested)
        {
            EXPECT_EQ(graph.Object(1)->m_LastParent, k.parent) << "the parent's state is handed to the test";
        }
        const bool drawn = k.result != ZQCULL_CULLED;
        // A culled child is not drawn, so its object still has the undefined state it began with.
        // Otherwise drawing is given the very result the node settled on.
        EXPECT_EQ(graph.Object(1)->m_LastDrawn, drawn ? k.result : ZQCULL_UNDEFINED);
    }
}

TEST_F(WorldNodeTest, ProcessingOrderAndWhatACulledNodeSkips)
{
    for (tZQCullResult rootAnswer : {ZQCULL_ONSCREEN, ZQCULL_CULLED})
    {
        m_Log.m_Calls.clear();
        tTestGraph graph(m_Log);
        tZQWorldNode_List* root = graph.Node("root", rootAnswer, 0);
        graph.Node("own", ZQCULL_SCISSORED, 0x00, root);
        // The mask 0x02 puts this child into the inherit list but does not cover an on-screen
        // parent, so it still makes a test of its own, after the root's.
        graph.Node("inherits", ZQCULL_SCISSORED, 0x02, root);
        root->ProcessWorld(&m_Camera, false);
        if (rootAnswer == ZQCULL_CULLED)
            // The no-inherit child runs before the decision; the inherit child and the object not at all.
            EXPECT_EQ(m_Log.m_Calls, (tLog{"test own", "draw own", "test root"}));
        else
            EXPECT_EQ(m_Log.m_Calls,
                      (tLog{"test own", "draw own", "test root", "test inherits", "draw inherits", "draw root"}));
        EXPECT_EQ(root->GetVisibility(), rootAnswer);
    }
}

TEST_F(WorldNodeTest, NoInheritChildrenReadThePreviousDecision)
{
    tTestGraph graph(m_Log);
    tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0);
    graph.Node("kid", ZQCULL_SCISSORED, 0x00, root);
    root->ProcessWorld(&m_Camera, false);
    // The kid runs ahead of its parent's test, so what it reads is whatever the parent held before
    // this frame.
    EXPECT_EQ(graph.Object(1)->m_LastParent, ZQCULL_UNDEFINED) << "first frame: nothing decided yet";
    // The answer is changed so that the two frames can be told apart: had the kid seen the new
    // decision, it would read scissored.
    graph.Object(0)->m_Answer = ZQCULL_SCISSORED;
    root->ProcessWorld(&m_Camera, false);
    EXPECT_EQ(graph.Object(1)->m_LastParent, ZQCULL_ONSCREEN) << "second frame: the first frame's decision";
}

TEST_F(WorldNodeTest, ProcessWorldTestsTheRootAndRestoresFlagsAndShadowPass)
{
    tTestGraph graph(m_Log);
    tZQWorldNode_List* top = graph.Node("top", ZQCULL_CULLED, 0);
    // 0x11 is the mask bit for a culled parent plus the local-space bit 0x10.
    tZQWorldNode_List* node = graph.Node("node", ZQCULL_ONSCREEN, 0x11, top);
    // With this state above it, an ordinary Process would take over the culling. ProcessWorld
    // treats the node as the root of its own pass and tests it anyway.
    top->SetVisibility(ZQCULL_CULLED);
    EXPECT_FALSE(tZQWorldNode_Base::IsShadowPass());
    node->ProcessWorld(&m_Camera, true);
    EXPECT_EQ(m_Log.m_Calls, (tLog{"test node", "draw node"})) << "its own test despite the culled parent";
    EXPECT_TRUE(graph.Object(1)->m_bShadowPass) << "the object saw the shadow pass";
    EXPECT_FALSE(tZQWorldNode_Base::IsShadowPass()) << "restored";
    // The mask must not count while the node acts as a root, but the caller finds it as it was.
    EXPECT_EQ(node->GetFlags(), 0x11u) << "the flags read afterwards are those before the call";

    // A nested call restores the outer pass.
    m_Log.m_Calls.clear();
    top->ProcessWorld(&m_Camera, true);
    node->ProcessWorld(&m_Camera, false);
    // The object noted the state when it was last drawn, in the second call, which ran without the
    // shadow pass.
    EXPECT_FALSE(graph.Object(1)->m_bShadowPass);
    EXPECT_FALSE(tZQWorldNode_Base::IsShadowPass());
}

TEST_F(WorldNodeTest, ChildrenGoToTheListTheirMaskChooses)
{
    tTestGraph graph(m_Log);
    tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0);
    // Without the last argument a child goes to the front of its list, with it to the end. The
    // inherit list grows as i1, then i2 i1, then i2 i1 i3; the other as n1, then n1 n2, then n3 n1
    // n2. Enumeration returns the inherit list first.
    graph.Node("i1", ZQCULL_ONSCREEN, 0x04, root);
    graph.Node("n1", ZQCULL_ONSCREEN, 0x10, root);       // local space only: no mask
    graph.Node("i2", ZQCULL_ONSCREEN, 0x01, root);       // front
    graph.Node("i3", ZQCULL_ONSCREEN, 0x08, root, true); // end
    graph.Node("n2", ZQCULL_ONSCREEN, 0x00, root, true);
    graph.Node("n3", ZQCULL_ONSCREEN, 0x00, root);
    EXPECT_EQ(Children(root), (tLog{"i2", "i1", "i3", "n3", "n1", "n2"}));
    // List 0 holds the inherit children, list 1 those without a mask, and list 2, used further
    // down, the hidden ones.
    EXPECT_EQ(root->GetNumChildren(0), 3);
    EXPECT_EQ(root->GetNumChildren(1), 3);
}

TEST_F(WorldNodeTest, AttachingTwiceOrMakingACycleIsReportedAndRefused)
{
    tTestGraph graph(m_Log);
    tZQWorldNode_List* a = graph.Node("a", ZQCULL_ONSCREEN, 0);
    tZQWorldNode_List* b = graph.Node("b", ZQCULL_ONSCREEN, 0, a);
    tZQWorldNode_List* c = graph.Node("c", ZQCULL_ONSCREEN, 0, b);
    tZQWorldNode_List* other = graph.Node("other", ZQCULL_ONSCREEN, 0);

    // A refused attachment must leave both sides alone: c stays with b, and other gets no entry
    // for it.
    other->AddChild(c);
    EXPECT_EQ(m_Reports.Count("Attaching <c> to <other>,\n Node <c> Is already attached to node <b>"), 1);
    EXPECT_EQ(c->GetParent(), b);
    EXPECT_EQ(Children(b), (tLog{"c"}));
    EXPECT_TRUE(Children(other).empty());

    // Here c lies below a by way of b. Were a put under c, a walk up or down the graph would never
    // end.
    c->AddChild(a);
    EXPECT_EQ(m_Reports.Count("Node <a> has itself as an ancestor"), 1);
    EXPECT_EQ(a->GetParent(), nullptr) << "the cycle is not made";
    EXPECT_TRUE(Children(c).empty());
    a->AddChild(a);
    EXPECT_EQ(m_Reports.Count("Node <a> has itself as an ancestor"), 2);
    // The graph is still a tree that processing finishes.
    a->ProcessWorld(&m_Camera, false);
    // Three nodes with one test and one drawing each. The node other is not part of this tree.
    EXPECT_EQ(m_Log.m_Calls.size(), 6u);

    // Removed, a child may be attached elsewhere.
    b->RemoveChild(c);
    EXPECT_EQ(c->GetParent(), nullptr);
    other->AddChild(c);
    EXPECT_EQ(c->GetParent(), other);
    // One report for the double attachment and two for the cycles; the removal and the last
    // attachment add none.
    EXPECT_EQ(m_Reports.All().size(), 3u);
}

TEST_F(WorldNodeTest, HiddenChildren)
{
    tTestGraph graph(m_Log);
    tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0);
    tZQWorldNode_List* seen = graph.Node("seen", ZQCULL_ONSCREEN, 0x01, root);
    tZQWorldNode_List* hid = graph.Node("hid", ZQCULL_ONSCREEN, 0x01, root);
    // A grandchild below the hidden node, to show that hiding cuts off the whole branch and that
    // dirtying still reaches it.
    tZQWorldNode_List* deep = graph.Node("deep", ZQCULL_ONSCREEN, 0x00, hid);
    hid->SetHidden(true);
    hid->SetHidden(true); // the second time moves nothing
    EXPECT_TRUE(hid->GetHidden());
    EXPECT_EQ(root->GetNumChildren(2), 1);

    root->ProcessWorld(&m_Camera, false);
    EXPECT_EQ(m_Log.m_Calls, (tLog{"test root", "test seen", "draw seen", "draw root"}));

    tLog visited;
    // The callback is a lambda without captures, so the list it fills is handed through as the
    // void pointer.
    tZQWorldNode_List::EnumerateNodes(
        [](tZQWorldNode_List* n, void* p)
        {
            static_cast<tLog*>(p)->push_back(n->GetName());
            return true;
        },
        root, &visited);
    EXPECT_EQ(visited, (tLog{"root", "seen"}));

    EXPECT_EQ(Children(root), (tLog{"seen", "hid"})) << "enumeration still returns the hidden child";
    // Reading the matrices clears the dirty flags. Without these two calls the checks after
    // SetDirty would pass even if it never reached the hidden branch.
    hid->GetWorldMatrix();
    deep->GetWorldMatrix();
    root->SetDirty();
    EXPECT_TRUE(hid->GetDirty());
    EXPECT_TRUE(deep->GetDirty());

    // Only bit 0x01 decides where an unhidden child goes.
    hid->SetFlags(0x08);
    hid->SetHidden(false);
    EXPECT_FALSE(hid->GetHidden());
    EXPECT_EQ(root->GetNumChildren(1), 1) << "mask 0x08 returns to the no-inherit list";
    EXPECT_EQ(Children(root), (tLog{"seen", "hid"}));
    (void)seen;
}

TEST_F(WorldNodeTest, AWalkCanPruneBranches)
{
    tTestGraph graph(m_Log);
    tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0);
    tZQWorldNode_List* x = graph.Node("x", ZQCULL_ONSCREEN, 0x01, root);
    graph.Node("x1", ZQCULL_ONSCREEN, 0x00, x);
    tZQWorldNode_List* y = graph.Node("y", ZQCULL_ONSCREEN, 0x00, root);
    graph.Node("y1", ZQCULL_ONSCREEN, 0x01, y);
    tLog visited;
    tZQWorldNode_List::EnumerateNodes(
        [](tZQWorldNode_List* n, void* p)
        {
            static_cast<tLog*>(p)->push_back(n->GetName());
            // False keeps the walk out of the node's children. The node has been recorded by then,
            // so x is in the result and x1 is not.
            return std::string(n->GetName()) != "x";
        },
        root, &visited);
    // No-inherit children first, then inherit children; x's children are skipped.
    EXPECT_EQ(visited, (tLog{"root", "y", "y1", "x"}));
}

TEST_F(WorldNodeTest, WorldMatricesFollowTheirUpdateStamps)
{
    tTestGraph graph(m_Log);
    tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0);
    tZQWorldNode_List* local = graph.Node("local", ZQCULL_ONSCREEN, 0x10, root);
    tZQWorldNode_List* world = graph.Node("world", ZQCULL_ONSCREEN, 0x00, root);
    root->GetLocator().SetPosition(10.0f, 0.0f, 0.0f);
    local->GetLocator().SetPosition(0.0f, 5.0f, 0.0f);
    world->GetLocator().SetPosition(0.0f, 0.0f, 7.0f);

    // A reference, so the comparisons below read the counter as it is at that moment. It goes up
    // by one whenever a matrix is computed with a new stamp.
    uint32_t& counter = tZQWorldNode_Base::GetUpdateCounter();
    const uint32_t start = counter;
    // The child asks for its parent's matrix first, so one call brings both up to date.
    msmatrix* m = local->GetWorldMatrix();
    EXPECT_EQ(counter, start + 2) << "the parent's and the child's matrix";
    // The fourth column holds the position: x comes from the root, y from the node itself.
    EXPECT_FLOAT_EQ(m->m44[0][3], 10.0f);
    EXPECT_FLOAT_EQ(m->m44[1][3], 5.0f);
    EXPECT_EQ(m, graph.Object(1)->GetStack()) << "the object's own stack is the world matrix";
    msmatrix* w = world->GetWorldMatrix();
    EXPECT_FLOAT_EQ(w->m44[0][3], 0.0f) << "world space ignores the parent";
    EXPECT_FLOAT_EQ(w->m44[2][3], 7.0f);
    // Taken after the world-space node has been computed too, so it stands at start + 3.
    const uint32_t clean = counter;

    // Clean re-reads recompute nothing.
    root->GetWorldMatrix();
    local->GetWorldMatrix();
    world->GetWorldMatrix();
    EXPECT_EQ(counter, clean);

    // A moved parent: the parent gets a new stamp, the child recomputes and copies it.
    root->GetLocator().SetPosition(20.0f, 0.0f, 0.0f);
    m = local->GetWorldMatrix();
    // One step for the root alone. The child is recomputed too but copies the root's stamp, and
    // equal stamps tell it later that it is up to date.
    EXPECT_EQ(counter, clean + 1);
    EXPECT_EQ(local->GetLastUpdate(), root->GetLastUpdate());
    EXPECT_FLOAT_EQ(m->m44[0][3], 20.0f);

    // Marked dirty: everything recomputes with stamps of its own.
    root->SetDirty();
    local->GetWorldMatrix();
    // The counter stood at clean + 1; the root and the child now take one stamp each. The third
    // node is dirty as well, but nobody asks for its matrix.
    EXPECT_EQ(counter, clean + 3);
    EXPECT_FALSE(local->GetDirty());
    EXPECT_FALSE(root->GetDirty());

    // Without a world matrix: the identity, and the dirty flag stays.
    tZQWorldNode_List bare("bare");
    bare.GetLocator().SetPosition(1.0f, 2.0f, 3.0f);
    msmatrix* id = bare.GetWorldMatrix();
    EXPECT_FLOAT_EQ(id->m44[0][3], 0.0f);
    EXPECT_FLOAT_EQ(id->m44[0][0], 1.0f);
    // Nothing has been computed, so the node stays dirty and gets its true matrix once there is a
    // place to keep it.
    EXPECT_TRUE(bare.GetDirty());

    // A matrix of its own.
    bare.SetZQWorldProcessAPI(&CNullNodeAPI, false);
    // With false the node keeps a matrix apart from the object's stack, and the position set
    // earlier now shows in it.
    msmatrix* own = bare.GetWorldMatrix();
    EXPECT_NE(own, CNullNodeAPI.GetStack());
    EXPECT_FLOAT_EQ(own->m44[2][3], 3.0f);
}

TEST_F(WorldNodeTest, DestroyedNodesLeaveNoLinksBehind)
{
    tZQWorldNode_List parent("parent");
    // Held by pointers, so that the test can choose the moment at which they are destroyed.
    auto kid = std::make_unique<tZQWorldNode_List>("kid");
    auto orphan = std::make_unique<tZQWorldNode_List>("orphan");
    {
        // Destroyed at the end of the block while its child lives on; the child must not keep a
        // pointer to it.
        tZQWorldNode_List doomed("doomed");
        doomed.AddChild(orphan.get());
        parent.AddChild(kid.get());
    }
    EXPECT_EQ(orphan->GetParent(), nullptr);
    EXPECT_EQ(orphan->GetAnonymousData(), nullptr);
    parent.AddChild(orphan.get());
    EXPECT_EQ(orphan->GetParent(), &parent) << "free to be attached again";
    // The other direction: a dying child takes itself out of the list of a parent that goes on.
    kid.reset();
    EXPECT_EQ(Children(&parent), (tLog{"orphan"}));
    EXPECT_EQ(m_Reports.All().size(), 0u);
}

TEST_F(WorldNodeTest, TheLightListProcessesLightsAheadOfTheGraph)
{
    ZQTrig_Initialise();
    // The lists of lights are static, so what earlier tests left there is cleared before anything
    // is counted.
    tZQLight::ClearLights();
    tTestGraph graph(m_Log);
    tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0);
    tZQWorldNode_List* room = graph.Node("room", ZQCULL_ONSCREEN, 0x00, root);
    // Declared before its node, so it is destroyed after it and the node never refers to a dead
    // light.
    tZQLight lamp("lamp"); // directional: always visible
    tZQWorldNode_List lampNode("lampnode");
    lampNode.SetZQWorldProcessAPI(&lamp, true);
    room->AddChild(&lampNode);

    // The constructor searches the graph below root for nodes that hold a light and marks them
    // with 0x80. The lamp must therefore be attached by now.
    tZQWorldNode_LightList lights(root);
    EXPECT_EQ(lights.GetNumLights(), 1);
    EXPECT_NE(lampNode.GetAllFlags() & 0x80u, 0u);
    EXPECT_EQ(room->GetAllFlags() & 0x80u, 0u);

    root->ProcessWorld(&m_Camera, false);
    // The marked node is passed over by the graph; processed in both places, the lamp would enter
    // the scene twice in a frame.
    EXPECT_EQ(tZQLight::GetNumSceneLights(), 0) << "the graph no longer processes the light";
    EXPECT_EQ(m_Log.m_Calls, (tLog{"test room", "draw room", "test root", "draw root"}));
    lights.Process(&m_Camera);
    ASSERT_EQ(tZQLight::GetNumSceneLights(), 1);
    EXPECT_EQ(tZQLight::GetSceneLight(0)->m_pLight, &lamp);
    room->RemoveChild(&lampNode);
    // The scene list still points at the lamp, which is a local of this test, so it is emptied
    // before the lamp goes.
    tZQLight::ClearLights();
}
} // namespace
