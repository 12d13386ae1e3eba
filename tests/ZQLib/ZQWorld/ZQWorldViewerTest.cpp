// The asset browser's page of a container and the scene-graph viewer on the headless device: what is drawn and
// labelled with the default settings, the live colours, the focus, zoom limits and the reset, the visibility
// snapshot.
#include "ZQWorld/ZQWorldViewer.h"
#include "../ZQ2D/ZQ2DTestScreen.h"
#include "../ZQAsset/AssetTestSupport.h"
#include "WorldTestSupport.h"
#include "ZQAlgebra/ZQAlgebra.h"

#include <cmath>
#include <cstring>

namespace
{
using tViewer = tZQWorldTreeViewer;

class WorldViewerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(zq2dtest::StartScreen());
        ZQCamera_Initialise(&m_Camera);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
        ZQAlgebra_SetRand(1234);
        tViewer::WorldScale = 1.0f;
        tViewer::WorldPos = zqvector(0, 0, 0, 0);
        tViewer::s_MaxDepth = 4;
        tViewer::s_DrawLeaves = 0;
        std::memset(&m_Input, 0, sizeof m_Input);
    }
    void TearDown() override
    {
        tViewer::DeleteTree(m_pTree);
        zq2dtest::StopScreen();
    }
    static _SCD_Tree* Find(_SCD_Tree* pTree, const std::string& name)
    {
        if (name == pTree->Name)
            return pTree;
        for (int i = 0; i < pTree->NumConnections; ++i)
            if (_SCD_Tree* p = Find(pTree->Nodes[i], name))
                return p;
        return nullptr;
    }
    bool Frame() { return tViewer::Frame(m_pTree, m_Input, 1.0f); }

    tReports m_Reports;
    tCallLog m_Log;
    zqcamera m_Camera;
    tZQInput::tReadData m_Input;
    _SCD_Tree* m_pTree = nullptr;
};

TEST_F(WorldViewerTest, LeavesAndDeepNodesAreNotDrawn)
{
    tTestGraph graph(m_Log);
    tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0);
    tZQWorldNode_List* a = graph.Node("a", ZQCULL_CULLED, 0x01, root);
    graph.Node("a1", ZQCULL_ONSCREEN, 0, a);
    graph.Node("leaf", ZQCULL_SCISSORED, 0, root);
    // A chain below a: levels 2 to 7.
    tZQWorldNode_List* p = a;
    for (int level = 2; level <= 7; ++level)
        p = graph.Node("d" + std::to_string(level), ZQCULL_UNSCISSORED, 0, p);
    tZQWorldNode_List* hidden = graph.Node("hidden", ZQCULL_ONSCREEN, 0, root);
    graph.Node("h1", ZQCULL_ONSCREEN, 0, hidden);
    hidden->SetHidden(true);

    m_pTree = tViewer::GatherTreeInfo(nullptr, root);
    EXPECT_EQ(m_pTree->NumConnections, 3) << "hidden children are gathered";
    ASSERT_TRUE(Frame());
    struct Case
    {
        const char* name;
        bool drawn;
        uint32_t colour;
    } cases[] = {
        {"root", true, tViewer::OnScreenColor},   {"a", true, tViewer::CulledColor},
        {"a1", false, tViewer::UnusedColor}, // a leaf
        {"leaf", false, tViewer::UnusedColor},    {"d2", true, tViewer::UnscisoredColor},
        {"d4", true, tViewer::UnscisoredColor},   {"d5", false, tViewer::UnusedColor}, // deeper than level 4
        {"hidden", true, tViewer::OnScreenColor},
    };
    for (const Case& k : cases)
    {
        _SCD_Tree* t = Find(m_pTree, k.name);
        ASSERT_NE(t, nullptr) << k.name;
        EXPECT_EQ(t->Drawn, k.drawn) << k.name;
        EXPECT_EQ(static_cast<uint32_t>(t->LineColor), k.colour) << k.name;
    }
    // The root is at the focus point and labelled in white; no other label is.
    EXPECT_EQ(tViewer::FocusNode, m_pTree);
    EXPECT_FLOAT_EQ(m_pTree->DrawPos.X, tViewer::ScreenCtr.X);
    EXPECT_EQ(tViewer::LabelColour(Find(m_pTree, "a")), tViewer::CulledColor);
    // Edges: 120 from a node with several children at level 0, 120 / 2 at level 1 for a, ...
    _SCD_Tree* ta = Find(m_pTree, "a");
    zqvector d(0);
    ZQVector_Sub(&d, &ta->DrawPos, &m_pTree->DrawPos);
    EXPECT_NEAR(ZQVector_Length(&d), 120.0f / 2, 1e-3f) << "a has a1 and d2: more than one child";

    tViewer::s_DrawLeaves = 1;
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(Find(m_pTree, "leaf")->Drawn);
    EXPECT_EQ(static_cast<uint32_t>(Find(m_pTree, "leaf")->LineColor), tViewer::ScisoredColor);
}

TEST_F(WorldViewerTest, LeavesExertNoForceWithTheDefaults)
{
    // Two trees alike but for a leaf: the other children move the same way.
    float xs[2][2];
    for (int withLeaf = 0; withLeaf < 2; ++withLeaf)
    {
        tTestGraph graph(m_Log);
        tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0);
        tZQWorldNode_List* a = graph.Node("a", ZQCULL_ONSCREEN, 0, root, true);
        graph.Node("a1", ZQCULL_ONSCREEN, 0, a);
        tZQWorldNode_List* b = graph.Node("b", ZQCULL_ONSCREEN, 0, root, true);
        graph.Node("b1", ZQCULL_ONSCREEN, 0, b);
        if (withLeaf)
            graph.Node("leaf", ZQCULL_ONSCREEN, 0, root, true);
        ZQAlgebra_SetRand(99);
        m_pTree = tViewer::GatherTreeInfo(nullptr, root);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(Frame());
        xs[withLeaf][0] = Find(m_pTree, "a")->Vector.X;
        xs[withLeaf][1] = Find(m_pTree, "b")->Vector.X;
        tViewer::DeleteTree(m_pTree);
        m_pTree = nullptr;
    }
    EXPECT_FLOAT_EQ(xs[0][0], xs[1][0]);
    EXPECT_FLOAT_EQ(xs[0][1], xs[1][1]);
}

TEST_F(WorldViewerTest, PanZoomFocusAndReset)
{
    tTestGraph graph(m_Log);
    tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0);
    tZQWorldNode_List* a = graph.Node("a", ZQCULL_ONSCREEN, 0, root);
    graph.Node("a1", ZQCULL_ONSCREEN, 0, a);
    m_pTree = tViewer::GatherTreeInfo(nullptr, root);

    // Zoom stays within its limits whatever the input.
    struct Zoom
    {
        int wing;
        float dt;
        float expected;
    } zooms[] = {{tZQInput::INDEX_WINGLEFT, 1000.0f, 32.0f}, {tZQInput::INDEX_WINGRIGHT, 1000.0f, 0.1f}};
    for (const Zoom& z : zooms)
    {
        std::memset(&m_Input, 0, sizeof m_Input);
        m_Input.m_AnalogueValues[z.wing] = 1.0f;
        ASSERT_TRUE(tViewer::Frame(m_pTree, m_Input, z.dt));
        EXPECT_FLOAT_EQ(tViewer::WorldScale, z.expected);
    }

    // Back to zoom 1, then panned away 16 units a frame: nothing is near the focus point, no label is white.
    std::memset(&m_Input, 0, sizeof m_Input);
    m_Input.m_Pressed = tZQInput::ACTION_BUTTON3;
    ASSERT_TRUE(Frame());
    m_Input.m_Pressed = 0;
    m_Input.m_AnalogueValues[tZQInput::INDEX_RIGHT] = 1.0f;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(Frame());
    EXPECT_FLOAT_EQ(tViewer::WorldPos.X, 80.0f);
    EXPECT_FLOAT_EQ(m_pTree->DrawPos.X, tViewer::ScreenCtr.X + 64.0f) << "drawn where the frame began";
    EXPECT_EQ(tViewer::FocusNode, nullptr);
    EXPECT_NE(tViewer::LabelColour(m_pTree), tViewer::SelectedColor);

    // The reset takes effect on the next frame's drawing.
    std::memset(&m_Input, 0, sizeof m_Input);
    m_Input.m_Pressed = tZQInput::ACTION_BUTTON3;
    ASSERT_TRUE(Frame());
    EXPECT_FLOAT_EQ(tViewer::WorldScale, 1.0f);
    EXPECT_GT(std::fabs(m_pTree->DrawPos.X - tViewer::ScreenCtr.X), 40.0f) << "still where it was";
    m_Input.m_Pressed = 0;
    ASSERT_TRUE(Frame());
    EXPECT_FLOAT_EQ(m_pTree->DrawPos.X, tViewer::ScreenCtr.X);
    EXPECT_FLOAT_EQ(m_pTree->DrawPos.Y, tViewer::ScreenCtr.Y);
    EXPECT_EQ(tViewer::LabelColour(m_pTree), tViewer::SelectedColor);

    // A kick scatters the children for one frame only.
    m_Input.m_Pressed = tZQInput::ACTION_BUTTON4;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(tViewer::TreeKick, 0);

    m_Input.m_Pressed = tZQInput::ACTION_BACK;
    EXPECT_FALSE(Frame());
}

TEST_F(WorldViewerTest, PreviewLinesAndTheSnapshot)
{
    tTestGraph graph(m_Log);
    tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0x10);
    tZQWorldNode_List* gone = graph.Node("gone", ZQCULL_CULLED, 0x00, root);
    tZQWorldNode_List* kid = graph.Node("kid", ZQCULL_ONSCREEN, 0x01, root);
    tZQWorldNode_List* shy = graph.Node("shy", ZQCULL_ONSCREEN, 0x00, root);
    shy->SetHidden(true);

    auto lines = [](const tZQWorldNode_List* n)
    {
        std::vector<std::string> out;
        char text[256];
        for (int32_t i = 0; n->FormatPreviewLine(i, text, sizeof text); ++i)
            out.push_back(text);
        return out;
    };
    EXPECT_EQ(lines(root), (std::vector<std::string>{"Interface", "\tAsset:\tNULL", "\tParent:\tNONE",
                                                     "\tVis Relationship: Independent Visibility",
                                                     "\tSpace Relationship: Local Space", "\tProcessing Enabled: Yes",
                                                     "State", "\tVisibility:\tZQCULL_UNDEFINED(See Parent)",
                                                     "\t1\tChildren (No Inherit Visibility)",
                                                     "\t1\tChildren (Inherit Visibility)", "\t1\tChildren (Hidden)"}));
    kid->SetFlags(kid->GetFlags() | 0x80);
    EXPECT_EQ(lines(kid)[2], "\tParent:\troot");
    EXPECT_EQ(lines(kid)[3], "\tVis Relationship: Inherits Visibility");
    EXPECT_EQ(lines(kid)[5], "\tProcessing Enabled: No");

    root->ProcessWorld(&m_Camera, false);
    EXPECT_EQ(lines(gone)[7], "\tVisibility:\tZQCULL_CULLED");
    root->PreserveInvisInfoForDebug(&m_Camera);
    EXPECT_NE(gone->GetAllFlags() & 0x40u, 0u) << "culled at the snapshot";
    EXPECT_TRUE(gone->GetHidden());
    EXPECT_EQ(kid->GetAllFlags() & 0x40u, 0u);
    // Marked, the culled node is skipped until a snapshot finds it in view again.
    m_Log.m_Calls.clear();
    root->ProcessWorld(&m_Camera, false);
    EXPECT_EQ(std::count(m_Log.m_Calls.begin(), m_Log.m_Calls.end(), "test gone"), 0);
    gone->SetVisibility(ZQCULL_ONSCREEN);
    root->PreserveInvisInfoForDebug(&m_Camera);
    EXPECT_FALSE(gone->GetHidden());

    tZQAssetDebugList list;
    root->DebugSelectAsset(list);
    ASSERT_EQ(list.GetNumRows(), 1);
    EXPECT_STREQ(list.GetRows()->GetString(0), "Display Tree");
    EXPECT_EQ(list.GetRows()->m_pUserData, root);
}
} // namespace

namespace
{
// A tree of containers whose leaves are not drawn (the default), zoomed in twice, after 30 frames of layout from a
// fixed seed: the focus cross in the middle, the root on it labelled in white, lines and labels in the colours of
// each node's live test, apart enough to be read, the legend.
TEST_F(WorldViewerTest, GoldenFrame)
{
    tTestGraph graph(m_Log);
    tZQWorldNode_List* root = graph.Node("root", ZQCULL_ONSCREEN, 0);
    tZQWorldNode_List* room = graph.Node("room", ZQCULL_SCISSORED, 0, root, true);
    tZQWorldNode_List* lamp = graph.Node("lamp", ZQCULL_UNSCISSORED, 0, room, true);
    graph.Node("bulb", ZQCULL_ONSCREEN, 0, lamp, true);
    graph.Node("shade", ZQCULL_ONSCREEN, 0, lamp, true);
    tZQWorldNode_List* door = graph.Node("door", ZQCULL_CULLED, 0, room, true);
    graph.Node("hinge", ZQCULL_ONSCREEN, 0, door, true);
    graph.Node("lock", ZQCULL_ONSCREEN, 0, door, true);
    tZQWorldNode_List* hall = graph.Node("hall", ZQCULL_ONSCREEN, 0, root, true);
    graph.Node("stairs", ZQCULL_ONSCREEN, 0, hall, true);
    graph.Node("exit", ZQCULL_ONSCREEN, 0, hall, true);
    tViewer::WorldScale = 2.0f;
    ZQAlgebra_SetRand(7);
    m_pTree = tViewer::GatherTreeInfo(nullptr, root);
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    for (int i = 0; i < 30; ++i)
    {
        ZQ2D_ClearRegion(&screen, 0x000000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        ASSERT_TRUE(Frame());
    }
    gxgolden::Compare("zqworld/viewer", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}
} // namespace
