// Blend graphs: the types and records, instances, the offset, time-warp and control-value arithmetic, and the
// evaluation of graphs of every node class over animations whose node translation tells the frame shown.
#include "GraphTestSupport.h"

#include "ZQAlgebra/ZQAlgebra.h"

#include <cmath>
#include <cstring>

namespace
{
TEST_F(GraphTest, TheFourteenTypesAreRegisteredAndTheBaseTypesAreNeverCreated)
{
    const struct
    {
        const char* name;
        const char* id;
    } types[] = {{"GraphNode", "GRND"},        {"AnimationNode", "NDAN"},       {"BlendNode", "NDBL"},
                 {"MultiBlendNode", "NDMB"},   {"OutputNode", "NDOU"},          {"ControlVarsNode", "NDCV"},
                 {"FeatherBlendNode", "NDFT"}, {"StateNode", "NDST"},           {"DirectionChangeNode", "NDDC"},
                 {"RandomizeNode", "NDRD"},    {"OperationNode", "NDOP"},       {"Graph", "GRPH"},
                 {"AnimationGraph", "AGPH"},   {"StateGraph", "SGPH"}};
    for (const auto& t : types)
    {
        // ZQAsset_FourCC wants a reference to an array of five characters, four letters and the
        // terminator. The cast from a plain pointer holds only because each id in the table is a
        // literal of exactly that length.
        const uint32_t id = ZQAsset_FourCC(*reinterpret_cast<const char(*)[5]>(t.id));
        tZQAsset::tType* pType = tZQAssetPool::GetAssetTypes()->Find(id);
        ASSERT_NE(pType, nullptr) << t.name;
        EXPECT_STREQ(pType->GetName(), t.name);
    }
    // The base types are registered like the others, but asking Find to create one has to give
    // null and one report. Clearing the reports on each pass keeps the two counts apart.
    for (uint32_t base : {tZQGraphNode::TypeID(), tZQGraph::TypeID()})
    {
        m_Reports.Clear();
        EXPECT_EQ(tZQAssetPool::Find("nothing", base, true), nullptr);
        EXPECT_EQ(m_Reports.Count("Should not be creating base type."), 1);
    }
}

// One graph with a node of every class, each record at the version that reads its whole payload.
tGraphFile EveryNode()
{
    // Records refer to each other by name, so each node is written after the nodes it takes as
    // inputs, and the graph that lists them all comes last.
    tGraphFile g;
    g.Leaf("leafA", 0).Leaf("leafB", 1);
    // The last argument is the number of plugs, which the loading test reads back as m_nPlugs.
    g.Node("NDCV", "vars", 2, "", 1, 2);
    g.Blend("blend", {{"leafA", {0.0f, 0.6f}}, {"leafB", {0.4f, 1.0f}}}, 0, false, 1);
    g.Blend("multi", {{"leafA", {0.0f, 1.0f}}}, 1, true, 2, "NDMB");
    // The payload holds the two inputs, then a counted list of node channels and a counted list of
    // morph channels, each entry a name and a weight. The counts have to match the entries
    // written, because the reader finds the following fields by them.
    std::string feather = In("blend", "NDBL") + In("leafB", "NDAN") + I(1) + I(3);
    for (float w : {1.0f, 0.0f, 0.5f})
        feather += Name32("ch") + F(w);
    feather += I(1) + Name32("m") + F(0.25f) + I(2) + I(1);
    g.Node("NDFT", "feather", 6, feather);
    g.Node("NDOP", "op", 2, I(1) + In("feather", "NDFT") + In("leafA", "NDAN"));
    g.Node("NDDC", "turn", 6, I(1) + In("op", "NDOP") + I(1));
    // Starting input 1, a fade of 300 ms, no repeats, then two inputs with a pair of weights each.
    // The loader adds the weights up by column: 1 + 3 = 4 and 2 + 4 = 6.
    g.Node("NDRD", "random", 5,
           I(1) + F(300.0f) + I(1) + I(2) + In("leafA", "NDAN") + F(1) + F(2) + In("leafB", "NDAN") + F(3) + F(4) + I(0));
    g.Output("out", "turn", "NDDC");
    // The order of this list sets the node indices. The table of descriptions and the instance
    // test rely on it, for example on 3 being the blend, 5 the feather blend and 9 the output, so
    // a new node has to go in with those in mind.
    g.Graph("walk", {{"leafA", "NDAN"},
                     {"leafB", "NDAN"},
                     {"vars", "NDCV"},
                     {"blend", "NDBL"},
                     {"multi", "NDMB"},
                     {"feather", "NDFT"},
                     {"op", "NDOP"},
                     {"turn", "NDDC"},
                     {"random", "NDRD"},
                     {"out", "NDOU"}},
            "step", 2);
    return g;
}

TEST_F(GraphTest, EveryNodeClassLoadsItsRecord)
{
    ASSERT_TRUE(LoadGraphs(EveryNode()));
    // The streamed message is evaluated only when the check fails, so front() isn't called on an
    // empty list.
    EXPECT_EQ(m_Reports.All().size(), 0u) << m_Reports.All().front();
    auto* pGraph = Get<tZQAnimationGraph>("walk");
    ASSERT_NE(pGraph, nullptr);
    ASSERT_TRUE(pGraph->IsValid());
    EXPECT_EQ(pGraph->GetNumNodes(), 10);
    EXPECT_STREQ(pGraph->GetAnimList()->GetName(), "moves");
    EXPECT_STREQ(pGraph->GetEventTrackName(), "step");
    EXPECT_EQ(pGraph->GetNumEvents(), 2);
    EXPECT_TRUE(pGraph->m_bUseEventTrack);
    EXPECT_EQ(pGraph->GetOutputNode(), Get<tZQOutputNode>("out"));
    EXPECT_EQ(pGraph->GetControlVarsNode(), Get<tZQControlVarsNode>("vars"));

    auto* pLeafB = Get<tZQAnimationNode>("leafB");
    EXPECT_EQ(pLeafB->GetAnimID(), 1);
    // The record holds just the number 1. The pointer comes from the graph's animation list, so it
    // has to be the very object the list returns for that index.
    EXPECT_EQ(pLeafB->GetAnim(), pGraph->GetAnimList()->GetAnim(1));
    auto* pVars = Get<tZQControlVarsNode>("vars");
    ASSERT_EQ(pVars->m_nPlugs, 2);
    // The stored plug positions 1 and -5 are shifted by half the box, 50 across and 20 down.
    EXPECT_FLOAT_EQ(pVars->m_pPlugs[1].m_fX, 1.0f + 50.0f) << "plugs are moved by half the box";
    EXPECT_FLOAT_EQ(pVars->m_pPlugs[1].m_fY, -5.0f + 20.0f);

    auto* pBlend = Get<tZQBlendNode>("blend");
    ASSERT_EQ(pBlend->m_nInputs, 2);
    EXPECT_EQ(pBlend->m_pInputs[1].m_pInputNode, pLeafB);
    EXPECT_FLOAT_EQ(pBlend->m_pInputs[1].m_Mapping.m_fStart, 0.4f);
    EXPECT_FALSE(pBlend->m_bEaseInOut);
    EXPECT_EQ(pBlend->m_NodeBlendMode, BlendOp_Add);
    EXPECT_STREQ(Get<tZQMultiBlendNode>("multi")->GetNodeDescription(), "ZQMultiBlendNode");
    EXPECT_EQ(Get<tZQMultiBlendNode>("multi")->m_NodeBlendMode, BlendOp_Subtract);

    auto* pFeather = Get<tZQFeatherBlendNode>("feather");
    EXPECT_EQ(pFeather->m_pInputs[0], pBlend);
    ASSERT_EQ(pFeather->m_nNodeChannels, 3);
    EXPECT_FLOAT_EQ(pFeather->m_pNodeChannels[2], 0.5f);
    // The bytes in m_pActiveNodes follow from the channel weights: 1.0 gives 1 and 0.0 gives 0, so
    // a node of weight 0 is marked as not needed.
    EXPECT_EQ(pFeather->m_pActiveNodes[0], 1);
    EXPECT_EQ(pFeather->m_pActiveNodes[1], 0);
    EXPECT_EQ(pFeather->m_nMorphChannels, 1);
    EXPECT_EQ(pFeather->m_NodeBlendMode, BlendOp_Subtract);

    auto* pOp = Get<tZQOperationNode>("op");
    EXPECT_EQ(pOp->m_Operation, tZQOperationNode::Mode_Add);
    EXPECT_EQ(pOp->m_pInputA, pFeather);
    auto* pTurn = Get<tZQDirectionChangeNode>("turn");
    EXPECT_EQ(pTurn->m_Mode, tZQDirectionChangeNode::PerLoop);
    EXPECT_EQ(pTurn->m_WeightVarIndex, 1);
    auto* pRandom = Get<tZQRandomizeNode>("random");
    EXPECT_EQ(pRandom->m_StartingInput, 1);
    EXPECT_FLOAT_EQ(pRandom->m_fBlendDuration, 300.0f);
    EXPECT_TRUE(pRandom->m_bNoRepeat);
    EXPECT_FLOAT_EQ(pRandom->m_fWeight0Total, 4.0f);
    EXPECT_FLOAT_EQ(pRandom->m_fWeight1Total, 6.0f);

    const char* descriptions[] = {"ZQAnimationNode", "ZQAnimationNode", "ZQControlVarsNode",
                                  "ZQBlendNode",     "ZQMultiBlendNode", "ZQFeatherBlendNode",
                                  "ZQOperationNode", "ZQDirectionChangeNode", "ZQRandomizeNode",
                                  "ZQOutputNode"};
    for (long i = 0; i < pGraph->GetNumNodes(); ++i)
        EXPECT_STREQ(pGraph->GetNode(i)->GetNodeDescription(), descriptions[i]);
}

// An instance shares what evaluation leaves alone, such as the animation list, plugs and channel
// weights, and has its own nodes. Inputs therefore have to be rewired to the copies; a pointer
// left to a source node would make two instances share their playing state.
TEST_F(GraphTest, AnInstanceHasItsOwnNodesWiredToEachOtherAndGoesWithItsGroup)
{
    ASSERT_TRUE(LoadGraphs(EveryNode()));
    auto* pGraph = Get<tZQAnimationGraph>("walk");
    ASSERT_NE(pGraph, nullptr);
    // The caller owns the instance and has to release it, as happens further down. The check of
    // the type id comes before the static_cast because CreateReference returns the base class.
    tZQGraph* pInstance = pGraph->CreateReference();
    ASSERT_NE(pInstance, nullptr);
    ASSERT_EQ(pInstance->GetTypeID(), tZQAnimationGraph::TypeID());
    auto* pCopy = static_cast<tZQAnimationGraph*>(pInstance);
    EXPECT_TRUE(pCopy->IsValid());
    ASSERT_NE(pCopy->GetDataGroup(), nullptr);
    EXPECT_EQ(std::string(pCopy->GetDataGroup()->GetName()), std::string(pCopy->GetName()) + "data");
    ASSERT_EQ(pCopy->GetNumNodes(), 10);
    EXPECT_EQ(pCopy->GetAnimList(), pGraph->GetAnimList());
    EXPECT_STREQ(pCopy->GetEventTrackName(), "step");
    EXPECT_EQ(pCopy->GetNumEvents(), 2);
    for (long i = 0; i < 10; ++i)
    {
        tZQGraphNode* pSource = pGraph->GetNode(i);
        tZQGraphNode* pNode = pCopy->GetNode(i);
        ASSERT_NE(pNode, nullptr) << i;
        EXPECT_NE(pNode, pSource);
        EXPECT_STREQ(pNode->GetName(), pSource->GetName());
        EXPECT_EQ(pNode->GetTypeID(), pSource->GetTypeID());
        EXPECT_EQ(pNode->GetGroup(), pCopy->GetDataGroup());
        EXPECT_EQ(pNode->m_pPlugs, pSource->m_pPlugs) << "plugs are shared";
    }
    // Output and control-value nodes are looked up among the copies: indices 9 and 2 are the
    // places of "out" and "vars" in the source's list.
    EXPECT_EQ(pCopy->GetOutputNode(), pCopy->GetNode(9));
    EXPECT_EQ(pCopy->GetControlVarsNode(), pCopy->GetNode(2));
    auto* pLeafB = static_cast<tZQAnimationNode*>(pCopy->GetNode(1));
    EXPECT_EQ(pLeafB->GetAnim(), pGraph->GetAnimList()->GetAnim(1));
    auto* pBlend = static_cast<tZQBlendNode*>(pCopy->GetNode(3));
    EXPECT_EQ(pBlend->m_pInputs[0].m_pInputNode, pCopy->GetNode(0)) << "inputs are the instance's own nodes";
    EXPECT_FLOAT_EQ(pBlend->m_pInputs[1].m_Mapping.m_fEnd, 1.0f);
    auto* pFeather = static_cast<tZQFeatherBlendNode*>(pCopy->GetNode(5));
    EXPECT_EQ(pFeather->m_pInputs[0], pBlend);
    // The same array as the source's, not a copy, so an instance mustn't change or free the
    // weights.
    EXPECT_EQ(pFeather->m_pNodeChannels, static_cast<tZQFeatherBlendNode*>(pGraph->GetNode(5))->m_pNodeChannels);
    EXPECT_EQ(static_cast<tZQOutputNode*>(pCopy->GetNode(9))->m_pInput, pCopy->GetNode(7));
    auto* pRandom = static_cast<tZQRandomizeNode*>(pCopy->GetNode(8));
    EXPECT_EQ(pRandom->m_pInputs[1].m_pNode, pLeafB);
    EXPECT_FLOAT_EQ(pRandom->m_pInputs[1].m_fWeight1, 4.0f);

    char groupName[64];
    // The name is copied into a buffer first, since pCopy can't be asked for it after its Release.
    std::snprintf(groupName, sizeof groupName, "%sData", pCopy->GetName());
    ASSERT_NE(tZQAssetPool::GetGroup(groupName), nullptr);
    // Drops the instance's only reference, which has to take the data group and its ten nodes
    // along, while the source graph keeps its own wiring.
    pCopy->Release();
    EXPECT_EQ(tZQAssetPool::GetGroup(groupName), nullptr) << "the instance's nodes and group went with it";
    EXPECT_EQ(Get<tZQBlendNode>("blend")->m_pInputs[0].m_pInputNode, Get<tZQAnimationNode>("leafA"))
        << "the source is untouched";
}

// Two kinds of bad record: versions older than the reader accepts, and counts that promise more
// entries than the record has bytes for. Neither may leave a valid asset behind.
TEST_F(GraphTest, RecordsBelowTheirVersionOrShortOfTheirCountsAreRefused)
{
    // The versions are given apart for the node class itself and for the part shared by all nodes.
    // In the first row only the shared one is too low; in the rest it is 1 and the fault lies in
    // the class's version or its payload.
    const struct
    {
        const char* what;
        const char* type;
        long derived;
        long base;
        std::string payload;
    } cases[] = {
        {"base version 0", "NDAN", 1, 0, I(0)},
        {"blend below 5", "NDBL", 4, 1, I(0) + I(0)},
        {"multi-blend below 5", "NDMB", 4, 1, I(0) + I(0)},
        {"feather below 5", "NDFT", 4, 1, In("a", "NDAN") + In("b", "NDAN") + I(0) + I(0) + I(0)},
        {"control values below 2", "NDCV", 1, 1, ""},
        {"direction change below 5", "NDDC", 4, 1, F(0) + In("a", "NDAN") + I(0)},
        {"randomize below 5", "NDRD", 4, 1, I(0) + F(0) + I(0) + I(0) + I(0)},
        {"blend inputs past the record", "NDBL", 7, 1, I(1000) + I(0)},
        {"randomize inputs past the record", "NDRD", 5, 1, I(0) + F(0) + I(0) + I(-1) + I(0)},
        {"feather channels past the record", "NDFT", 5, 1,
         In("a", "NDAN") + In("b", "NDAN") + I(0) + I(50) + I(0)},
        {"transitions past the record", "NDST", 2, 1, Name32("g") + I(7)},
    };
    for (const auto& c : cases)
    {
        // Each case gets a file of its own under the same node name, so that one refused record
        // can't affect the next.
        tGraphFile g;
        g.Node(c.type, "node", c.derived, c.payload, c.base);
        LoadGraphs(g);
        // Puts the first letter into the top byte, so "NDAN" becomes 0x4E44414E.
        const uint32_t id = (static_cast<uint32_t>(c.type[0]) << 24) | (static_cast<uint32_t>(c.type[1]) << 16) |
                            (static_cast<uint32_t>(c.type[2]) << 8) | static_cast<uint32_t>(c.type[3]);
        // With false as the last argument Find only looks the asset up. Either outcome counts as
        // refused, no asset at all or one that isn't valid, and a found asset comes with a
        // reference that has to be dropped below.
        tZQAsset* pNode = tZQAssetPool::Find("node", id, false);
        EXPECT_TRUE(pNode == nullptr || !pNode->IsValid()) << c.what;
        if (pNode != nullptr)
            pNode->DecRef();
    }
    // Graphs: version 0; a state graph whose version is below 2.
    for (const auto& [what, type, version] : {std::tuple{"graph version 0", "AGPH", 0L},
                                              std::tuple{"state graph version 1", "SGPH", 1L}})
    {
        // The two graph types use different record writers, so the type name chooses between them,
        // both for writing and for the id looked up afterwards.
        tGraphFile g;
        if (std::string(type) == "SGPH")
            g.StateGraph("graph", {}, {}, version);
        else
            g.Graph("graph", {}, "", 0, version);
        LoadGraphs(g);
        const uint32_t id = std::string(type) == "SGPH" ? tZQStateGraph::TypeID() : tZQAnimationGraph::TypeID();
        tZQAsset* p = tZQAssetPool::Find("graph", id, false);
        EXPECT_TRUE(p == nullptr || !p->IsValid()) << what;
        if (p != nullptr)
            p->DecRef();
    }
}

// A warp holds at most 10 events. The two graphs share leaf and output and differ only in the
// expected count, so 10 has to load and 11 has to fail with one report.
TEST_F(GraphTest, AGraphExpectingMoreEventsThanAWarpHoldsIsRefused)
{
    tGraphFile g;
    g.Leaf("leafA", 2).Output("out", "leafA", "NDAN");
    g.Graph("ten", {{"leafA", "NDAN"}, {"out", "NDOU"}}, "step", 10);
    g.Graph("eleven", {{"leafA", "NDAN"}, {"out", "NDOU"}}, "step", 11);
    LoadGraphs(g);
    EXPECT_NE(Get<tZQAnimationGraph>("ten"), nullptr);
    EXPECT_EQ(Get<tZQAnimationGraph>("eleven"), nullptr);
    EXPECT_EQ(m_Reports.Count("expects 11 events on track step; at most 10"), 1);
}

TEST_F(GraphTest, AnimationOffsetsAdvanceByTheElapsedTimeOverTheBlendedDuration)
{
    // Elapsed 250 ms over 1000 ms: the offsets shown and the flags, evaluation by evaluation.
    for (bool loop : {true, false})
    {
        tZQBlendArgs a;
        a.m_fElapsedTime = 250.0f;
        a.m_TimeWarp.m_fDurationMS = 1000.0f;
        // Each evaluation shows the offset worked out by the one before, so the first shows 0.
        // After 0.75 comes exactly 1.0, which isn't past the end yet; evaluation 4 then steps to
        // 1.25, which wraps to 0.25 with a tick when looping and otherwise stays at 1 and
        // finishes.
        const float shown[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, loop ? 0.25f : 1.0f};
        for (int i = 0; i < 6; ++i)
        {
            a.UpdateAnimOffset(loop);
            EXPECT_FLOAT_EQ(a.m_fAnimationOffset, shown[i]) << "loop " << loop << " evaluation " << i;
            EXPECT_EQ(a.m_bLoopTick, loop && i == 4) << i;
            EXPECT_EQ(a.m_bFinished, !loop && i >= 4) << i;
        }
    }
    // Wrapping works in both directions: 0.9 + 0.3 = 1.2 leaves 0.2, and 0.1 - 0.3 = -0.2 leaves
    // 0.8. Passing the start backwards counts as a loop tick as well.
    const struct
    {
        float from, step, next;
        bool tick;
    } wraps[] = {{0.9f, 0.3f, 0.2f, true}, {0.1f, -0.3f, 0.8f, true}, {0.5f, 0.25f, 0.75f, false}};
    for (const auto& w : wraps)
    {
        tZQBlendArgs a;
        a.m_fNextOffset = w.from;
        // With a duration of 1000 ms the elapsed time divided by the duration gives back the step
        // from the table.
        a.m_fElapsedTime = w.step * 1000.0f;
        a.m_TimeWarp.m_fDurationMS = 1000.0f;
        a.UpdateAnimOffset(true);
        EXPECT_NEAR(a.m_fNextOffset, w.next, 1e-6) << w.from << " by " << w.step;
        EXPECT_EQ(a.m_bLoopTick, w.tick);
    }
    // Without a duration (a graph that shows nothing) the offset holds instead of becoming NaN.
    tZQBlendArgs a;
    a.m_fElapsedTime = 0.0f;
    // Called twice because the next offset worked out by the first call is only shown by the
    // second. With no time and no duration the step would be 0 / 0.
    a.UpdateAnimOffset(true);
    a.UpdateAnimOffset(true);
    EXPECT_EQ(a.m_fAnimationOffset, 0.0f);
    EXPECT_EQ(a.m_fNextOffset, 0.0f);
}

TEST_F(GraphTest, TimeWarpsBlendAndMapBetweenEvents)
{
    tZQTimeWarp master, own;
    master.m_nEvents = own.m_nEvents = 2;
    master.m_fEvents[0] = 0.1f, master.m_fEvents[1] = 0.6f;
    own.m_fEvents[0] = 0.3f, own.m_fEvents[1] = 0.5f;
    const struct
    {
        // Offsets between two of the master's events map in proportion: 0.35 is halfway from 0.1
        // to 0.6 and gives 0.4, halfway from 0.3 to 0.5. Before the first event the span wraps
        // round the loop: 0.05 is 0.9 of the way from 0.6 to 1.1, so 0.5 + 0.9 x 0.8 = 1.22, which
        // leaves 0.22.
        float offset, mapped;
    } maps[] = {{0.35f, 0.4f}, {0.05f, 0.22f}, {0.1f, 0.3f}, {0.6f, 0.5f}};
    for (const auto& m : maps)
        EXPECT_NEAR(own.MapTo(&master, m.offset), m.mapped, 1e-5) << m.offset;
    tZQTimeWarp none;
    EXPECT_FLOAT_EQ(own.MapTo(&none, 0.7f), 0.7f) << "a master without events maps nothing";

    tZQTimeWarp a, b, out;
    a.m_fDurationMS = 1000.0f;
    b.m_fDurationMS = 2000.0f;
    a.m_nEvents = 1, a.m_fEvents[0] = 0.2f;
    b.m_nEvents = 2, b.m_fEvents[0] = 0.4f, b.m_fEvents[1] = 0.8f;
    // The duration is 1000 + 0.25 x 1000 = 1250. The result has as many events as the longer list:
    // the first is 0.2 + 0.25 x 0.2 = 0.25, the second 0 + 0.25 x 0.8 = 0.2.
    out.Blend(&a, &b, 0.25f);
    EXPECT_FLOAT_EQ(out.m_fDurationMS, 1250.0f);
    EXPECT_EQ(out.m_nEvents, 2);
    EXPECT_FLOAT_EQ(out.m_fEvents[0], 0.25f);
    EXPECT_FLOAT_EQ(out.m_fEvents[1], 0.2f) << "a's missing event counts as 0";
}

TEST_F(GraphTest, ControlValuesNormaliseAndClampIntoTheirRange)
{
    tZQGraphValue values[2] = {};
    std::strcpy(values[0].m_Name, "speed");
    values[0].m_fMinValue = 0.0f, values[0].m_fMaxValue = 10.0f, values[0].m_fValue = 2.5f;
    // Minimum and maximum coincide, so dividing by the range would be a division by zero.
    values[1].m_fMinValue = 5.0f, values[1].m_fMaxValue = 5.0f, values[1].m_fValue = 5.0f;
    tZQBlendArgs a;
    a.m_nVariables = 2;
    a.m_pVariables = values;
    EXPECT_FLOAT_EQ(a.GetNormalisedValue(0), 0.25f);
    EXPECT_FLOAT_EQ(a.GetNormalisedValue(1), 5.0f) << "an empty range gives its minimum";
    EXPECT_FLOAT_EQ(a.GetValue(0), 2.5f);
    // One below the first index and one past the last. Both getters return 0 and report it, which
    // makes two reports on each pass.
    for (long bad : {-1L, 2L})
    {
        m_Reports.Clear();
        EXPECT_EQ(a.GetValue(bad), 0.0f);
        EXPECT_EQ(a.GetNormalisedValue(bad), 0.0f);
        EXPECT_EQ(m_Reports.Count("Control variable out of range in animation blend graph."), 2);
    }
    const struct
    {
        // In the last three rows the minimum is the larger number. Clamping still keeps the value
        // between the two ends: 12 is stored as 10 and -1 as 0.
        float min, max, set, stored;
    } sets[] = {{0, 10, 12, 10}, {0, 10, -3, 0}, {0, 10, 4, 4}, {10, 0, 12, 10}, {10, 0, -1, 0}, {10, 0, 4, 4}};
    for (const auto& s : sets)
    {
        tZQGraphValue v;
        v.m_fMinValue = s.min, v.m_fMaxValue = s.max;
        v.SetValue(s.set);
        EXPECT_FLOAT_EQ(v.m_fValue, s.stored) << s.min << ".." << s.max << " set " << s.set;
    }
}

// A state graph around an animation graph, so that the graph's control values exist; the caller's nodes first.
class GraphEval : public GraphTest
{
  protected:
    // Adds an output node "out" fed by the given node, lists it last in graph "g", and wraps that
    // into state "s" of state graph "sg". The event track is named only when a count is expected.
    // The caller writes its own nodes into g first and has to stop when this returns false.
    bool Load(tGraphFile& g, const std::vector<std::pair<std::string, std::string>>& nodes, const std::string& out,
              const std::string& outType, const std::vector<tGraphFile::tValueDesc>& values, long expected = 0,
              bool loop = true)
    {
        g.Output("out", out, outType);
        auto all = nodes;
        all.push_back({"out", "NDOU"});
        g.Graph("g", all, expected > 0 ? "step" : "", expected);
        g.State("s", "g", {}, loop);
        g.StateGraph("sg", {"s"}, values);
        if (!LoadGraphs(g))
            return false;
        m_pGraph = Get<tZQAnimationGraph>("g");
        m_pStates = Get<tZQStateGraph>("sg");
        // Args and Eval go through the last state without checking it, so a state graph that
        // started no state counts as a failure here.
        if (m_pGraph == nullptr || m_pStates == nullptr || m_pStates->GetLastState() == nullptr)
            return false;
        m_frame.Initialise(100, -1, 4);
        return true;
    }
    // Refers to the arguments stored in the state, so what a test sets and what an evaluation
    // updates both carry over to the next Eval. It can be used only after Load has succeeded.
    tZQBlendArgs& Args() { return m_pStates->GetLastState()->m_Args; }
    void Eval() { m_pStates->GetLastState()->m_pStateNode->Evaluate(&m_frame, Args()); }
    void SetValue(long i, float v) { m_pStates->GetVariable(i)->SetValue(v); }

    // These point to assets in the pool, so a test that empties the pool between passes has to
    // call Load again before using them.
    tZQAnimationGraph* m_pGraph = nullptr;
    tZQStateGraph* m_pStates = nullptr;
    tZQDisplayFrame m_frame;
};

TEST_F(GraphEval, ALeafPlaysItsAnimationAtTheOffsetShown)
{
    tGraphFile g;
    g.Leaf("leafB", 1);
    ASSERT_TRUE(Load(g, {{"leafB", "NDAN"}}, "leafB", "NDAN", {}));
    EXPECT_TRUE(m_pGraph->GetLoop()) << "the state node's loop flag";
    // Set after Load, because the arguments belong to the state that loading creates.
    Args().m_fElapsedTime = 500.0f;
    // 21 frames at 10 per second: 2100 ms, stepped by 500 ms and wrapping.
    const float offsets[] = {0.0f, 500.0f / 2100, 1000.0f / 2100, 1500.0f / 2100, 2000.0f / 2100, 400.0f / 2100};
    for (float offset : offsets)
    {
        Eval();
        EXPECT_FLOAT_EQ(Args().m_TimeWarp.m_fDurationMS, 2100.0f);
        EXPECT_NEAR(Args().m_fAnimationOffset, offset, 1e-5);
        // The X of this clip begins at 100 and grows by 20 over the whole offset range, so the
        // pose itself tells the offset: 500 / 2100 gives about 104.76. The sixth evaluation is at
        // 2500 ms, which wraps to 400.
        EXPECT_NEAR(X(m_frame), 100.0f + 20.0f * offset, 1e-3);
    }
    auto* pLeaf = Get<tZQAnimationNode>("leafB");
    EXPECT_TRUE(pLeaf->m_bActive);
    EXPECT_EQ(Get<tZQOutputNode>("out")->m_fWeight, 1.0f);
}

TEST_F(GraphEval, BlendRangesPickTheActiveInputsAndTheirWeights)
{
    // Version 6 ranges for three inputs are [0, 0.5], [0, 1] and [0.5, 1]; explicit ranges give the last row.
    const struct
    {
        long version;
        float value;
        long active0, active1;
        // The blend value is the position within the overlap of the two active ranges: 0.25 in [0,
        // 0.5] gives 0.5, and 1.0 in [0.5, 1] gives 1. In the last row 0.9 lies outside [0, 0.5]
        // and [0, 0.8], so input 2 is the only one active.
        float blend;
    } cases[] = {
        {6, 0.25f, 0, 1, 0.5f}, {6, 0.5f, 0, 1, 1.0f}, {6, 0.0f, 0, 1, 0.0f}, {6, 1.0f, 1, 2, 1.0f},
        {7, 0.9f, 2, -1, 1.0f},
    };
    for (const auto& c : cases)
    {
        tGraphFile g;
        g.Leaf("leafA", 0).Leaf("leafB", 1).Leaf("leafC", 4);
        std::string p = I(3);
        const char* names[] = {"leafA", "leafB", "leafC"};
        const float ranges[3][2] = {{0.0f, 0.5f}, {0.0f, 0.8f}, {0.5f, 1.0f}};
        // Version 7 records carry a range for each input and one more number further on. Version 6
        // records have neither, and the loader has to work the ranges out from the number of
        // inputs.
        for (int i = 0; i < 3; ++i)
            p += In(names[i], "NDAN") + (c.version >= 7 ? F(ranges[i][0]) + F(ranges[i][1]) : "");
        p += I(0) + (c.version >= 7 ? I(1) : "") + I(0) + I(0);
        g.Node("NDBL", "blend", c.version, p);
        ASSERT_TRUE(Load(g, {{"leafA", "NDAN"}, {"leafB", "NDAN"}, {"leafC", "NDAN"}, {"blend", "NDBL"}}, "blend",
                         "NDBL", {{"v", 0.0f, 1.0f, c.value}}));
        auto* pBlend = Get<tZQBlendNode>("blend");
        if (c.version == 6)
        {
            EXPECT_FLOAT_EQ(pBlend->m_pInputs[0].m_Mapping.m_fEnd, 0.5f);
            EXPECT_FLOAT_EQ(pBlend->m_pInputs[1].m_Mapping.m_fStart, 0.0f);
            EXPECT_FLOAT_EQ(pBlend->m_pInputs[1].m_Mapping.m_fEnd, 1.0f);
            EXPECT_FLOAT_EQ(pBlend->m_pInputs[2].m_Mapping.m_fStart, 0.5f);
        }
        Eval();
        ASSERT_NE(pBlend->m_pActive[0], nullptr);
        // m_pActive points into m_pInputs, so the difference of the pointers is the index of the
        // input.
        EXPECT_EQ(pBlend->m_pActive[0] - pBlend->m_pInputs, c.active0) << c.value;
        if (c.active1 < 0)
            EXPECT_EQ(pBlend->m_pActive[1], nullptr) << c.value;
        else
            EXPECT_EQ(pBlend->m_pActive[1] - pBlend->m_pInputs, c.active1) << c.value;
        EXPECT_FLOAT_EQ(pBlend->m_fBlendValue, c.blend) << c.value;
        auto* pFirst = static_cast<tZQGraphNode*>(pBlend->m_pActive[0]->m_pInputNode);
        EXPECT_FLOAT_EQ(pFirst->m_fWeight, 1.0f - c.blend);
        // Frame 0 of every clip: the pose is the first input's x blended towards the second's.
        const float x0 = c.active0 == 1 ? 100.0f : c.active0 == 2 ? 50.0f : 0.0f;
        // With a single active input x1 equals x0, and the blend value of 1 leaves the pose at
        // that input's own X, 50 in the last row.
        const float x1 = c.active1 == 1 ? 100.0f : c.active1 == 2 ? 50.0f : x0;
        EXPECT_NEAR(X(m_frame), x0 + c.blend * (x1 - x0), 1e-3) << c.value;
        // Gives back the loaded blocks and then empties the pool, so that the next pass can load
        // the same names afresh instead of meeting the nodes of this one.
        for (auto& b : m_Blocks)
            b->Release();
        m_Blocks.clear();
        ReleaseEverythingLeftInThePool();
    }
}

// Both ranges cover the full span, so the value 0.5 blends the leaves evenly and gives 1600 ms.
// Stepping by either leaf's own 1100 or 2100 ms would make the two drift apart.
TEST_F(GraphEval, ABlendOfTwoDurationsAdvancesByTheBlendedDuration)
{
    tGraphFile g;
    g.Leaf("leafA", 0).Leaf("leafB", 1);
    g.Blend("blend", {{"leafA", {0.0f, 1.0f}}, {"leafB", {0.0f, 1.0f}}}, 0, false);
    ASSERT_TRUE(Load(g, {{"leafA", "NDAN"}, {"leafB", "NDAN"}, {"blend", "NDBL"}}, "blend", "NDBL",
                     {{"v", 0.0f, 1.0f, 0.5f}}));
    Args().m_fElapsedTime = 400.0f;
    Eval();
    EXPECT_FLOAT_EQ(Args().m_TimeWarp.m_fDurationMS, 0.5f * (1100.0f + 2100.0f));
    // The first evaluation shows offset 0 and sets the duration; the second shows the step of 400
    // / 1600 = 0.25. The leaves have 10 and 20 frame intervals, hence frames 2.5 and 5.
    Eval();
    EXPECT_FLOAT_EQ(Args().m_fAnimationOffset, 0.25f);
    // Both leaves sit a quarter of the way through their own frames.
    EXPECT_FLOAT_EQ(Get<tZQAnimationNode>("leafA")->m_fFrame, 2.5f);
    EXPECT_FLOAT_EQ(Get<tZQAnimationNode>("leafB")->m_fFrame, 5.0f);
}

TEST_F(GraphEval, EventTracksSynchroniseOnlyWhenTheCountMatches)
{
    // The graph expects two events on its track. Animation 2 has two and is synchronised; with
    // animation 3 the count doesn't match, so the leaf and the blended result carry no events at
    // all.
    for (const auto& [anim, synced] : {std::pair{2L, true}, std::pair{3L, false}})
    {
        tGraphFile g;
        g.Leaf("leaf", anim);
        ASSERT_TRUE(Load(g, {{"leaf", "NDAN"}}, "leaf", "NDAN", {}, 2));
        Eval();
        auto* pLeaf = Get<tZQAnimationNode>("leaf");
        EXPECT_EQ(pLeaf->m_TimeWarp.m_nEvents, synced ? 2 : 0) << anim;
        EXPECT_EQ(Args().m_TimeWarp.m_nEvents, synced ? 2 : 0) << anim;
        if (synced)
        {
            EXPECT_FLOAT_EQ(Args().m_TimeWarp.m_fEvents[1], 0.6f);
        }
        for (auto& b : m_Blocks)
            b->Release();
        m_Blocks.clear();
        ReleaseEverythingLeftInThePool();
    }
}

TEST_F(GraphEval, AFeatherBlendWeighsEachNodeAndKeepsItsFirstInputsTiming)
{
    tGraphFile g;
    g.Leaf("leafA", 0).Leaf("leafB", 1);
    // Two inputs, the index of the control value, and three node channels, each a name with its
    // weight.
    std::string p = In("leafA", "NDAN") + In("leafB", "NDAN") + I(0) + I(3);
    for (float w : {1.0f, 0.0f, 0.5f})
        p += Name32("ch") + F(w);
    p += I(0) + I(0) + I(0);
    g.Node("NDFT", "feather", 6, p);
    // The control value 0.5 eases to 0.5.
    ASSERT_TRUE(Load(g, {{"leafA", "NDAN"}, {"leafB", "NDAN"}, {"feather", "NDFT"}}, "feather", "NDFT",
                     {{"v", 0.0f, 1.0f, 0.5f}}));
    Eval();
    EXPECT_FLOAT_EQ(Args().m_TimeWarp.m_fDurationMS, 1100.0f) << "input 0's timing";
    EXPECT_FLOAT_EQ(Get<tZQFeatherBlendNode>("feather")->m_fBlendValue, 0.5f);
    // Each node blends by the control value times its own weight: 0.5 x 1, 0.5 x 0 and 0.5 x 0.5.
    // Input 0 stands at X = 0 and input 1 at 100, which gives 50, 0 and 25.
    EXPECT_NEAR(X(m_frame, 0), 0.5f * 100.0f, 1e-4);
    EXPECT_NEAR(X(m_frame, 1), 0.0f, 1e-4) << "weight 0 keeps input 0's node";
    EXPECT_NEAR(X(m_frame, 2), 0.25f * 100.0f, 1e-4);
    // The arguments outlive the evaluation, so a node mask left in them would limit later
    // evaluations as well.
    EXPECT_EQ(Args().m_pActiveNodes, nullptr) << "restored";
}

TEST_F(GraphEval, OperationsAddOrSubtractAndAMissingInputLeavesTheOther)
{
    const struct
    {
        const char* what;
        long mode;
        const char* b;
        // X at the first frame, where leafA stands at 0 and leafB at 100. In the last row the
        // second input names a node that doesn't exist, so leafA is shown as it is.
        float x;
    } cases[] = {{"add", 1, "leafB", 0.0f + 100.0f}, {"subtract", 0, "leafB", 0.0f - 100.0f},
                 {"only A", 1, "missing", 0.0f}};
    for (const auto& c : cases)
    {
        tGraphFile g;
        g.Leaf("leafA", 0).Leaf("leafB", 1);
        g.Node("NDOP", "op", 2, I(c.mode) + In("leafA", "NDAN") + In(c.b, "NDAN"));
        ASSERT_TRUE(Load(g, {{"leafA", "NDAN"}, {"leafB", "NDAN"}, {"op", "NDOP"}}, "op", "NDOP", {}));
        Eval();
        EXPECT_NEAR(X(m_frame), c.x, 1e-4) << c.what;
        // The duration is taken from A, not blended: averaging the leaves would give 1600 ms.
        EXPECT_FLOAT_EQ(Args().m_TimeWarp.m_fDurationMS, 1100.0f) << "A's timing wins: " << c.what;
        for (auto& b : m_Blocks)
            b->Release();
        m_Blocks.clear();
        ReleaseEverythingLeftInThePool();
    }
}

TEST_F(GraphEval, ADirectionChangeTurnsTheLocatorPerSecondOrPerLoop)
{
    // Mode 1 spreads the turn over one loop, mode 0 applies it every second. The control value of
    // 90 degrees is 1.570796 radians; spread over 2.1 seconds it makes about 0.748 a second, the
    // same as 0.785398 x 2000 / 2100.
    for (const auto& [mode, turn] : {std::pair{1L, 0.785398f}, std::pair{0L, 1.570796f}})
    {
        tGraphFile g;
        g.Leaf("leafB", 1);
        g.Node("NDDC", "turn", 6, I(mode) + In("leafB", "NDAN") + I(0));
        ASSERT_TRUE(Load(g, {{"leafB", "NDAN"}, {"turn", "NDDC"}}, "turn", "NDDC", {{"deg", -180, 180, 90}}));
        // Cleared so that nothing from an earlier pass, in which this same frame was used, can
        // enter the figure measured below.
        m_frame.m_LocatorVelocity.m_Q = zqquat{0.0f, 0.0f, 0.0f, 0.0f};
        Eval();
        // 21 frames make 2100 ms; the expected figures are for a 2000 ms loop. The clip has no velocity: the leaf
        // leaves a W of 1, to which the turn is added.
        const float w = m_frame.m_LocatorVelocity.m_Q.W - 1.0f;
        EXPECT_NEAR(w, mode == 1 ? turn * 2000.0f / 2100.0f : turn, 1e-4) << mode;
        for (auto& b : m_Blocks)
            b->Release();
        m_Blocks.clear();
        ReleaseEverythingLeftInThePool();
    }
}

// The randomize node with the arguments played in a loop, driven from its start.
TEST_F(GraphEval, ARandomizeNodeWithoutRepeatsSwitchesAtEveryLoopEnd)
{
    // The second pass has a single input, for which the no-repeat rule can't be kept: the node
    // still has to fade at each loop end, but from the input into itself.
    for (int inputs : {2, 1})
    {
        tGraphFile g;
        g.Leaf("leafA", 0).Leaf("leafB", 4);
        // Starting input 0, a fade of 250 ms, no repeats, and the number of inputs, each followed
        // by its two weights. The count has to agree with the inputs appended here and below.
        std::string p = I(0) + F(250.0f) + I(1) + I(inputs) + In("leafA", "NDAN") + F(1) + F(1);
        if (inputs == 2)
            p += In("leafB", "NDAN") + F(1) + F(1);
        g.Node("NDRD", "random", 5, p + I(0));
        ASSERT_TRUE(Load(g, {{"leafA", "NDAN"}, {"leafB", "NDAN"}, {"random", "NDRD"}}, "random", "NDRD",
                         {{"v", 0, 1, 0}}));
        auto* pRandom = Get<tZQRandomizeNode>("random");
        // A fixed seed makes the random choices the same on every run.
        ZQAlgebra_SetRand(77);
        Args().m_bLoop = true;
        Args().m_fElapsedTime = 100.0f;
        Eval();
        // The first evaluation starts the node with the flag as Load left it; the flag is then
        // cleared by hand before the loop, in which the node has to run on.
        Args().m_bReset = false;
        ASSERT_GE(pRandom->m_CurrentInput, 0);
        int switches = 0;
        for (int frame = 0; frame < 60; ++frame)
        {
            // Both indices are taken before Eval, which may change them. A fade begins when
            // m_LastInput goes from -1 to an index, and that index has to be the input that was
            // playing until then.
            const long last = pRandom->m_LastInput;
            const long current = pRandom->m_CurrentInput;
            Eval();
            if (last == -1 && pRandom->m_LastInput != -1)
            {
                ++switches;
                EXPECT_EQ(pRandom->m_LastInput, current);
                if (inputs == 2)
                    EXPECT_NE(pRandom->m_CurrentInput, current) << "no repeat";
                else
                    EXPECT_EQ(pRandom->m_CurrentInput, 0) << "the only input fades into itself";
            }
        }
        // 1100 ms loops of 100 ms steps: the fade starts 250 ms before each end.
        EXPECT_GE(switches, 4) << inputs;
        for (auto& b : m_Blocks)
            b->Release();
        m_Blocks.clear();
        ReleaseEverythingLeftInThePool();
    }
}

TEST_F(GraphEval, MissingInputsAndAStartingInputOutsideTheInputsShowNothingButDoNotFail)
{
    tGraphFile g;
    g.Leaf("leafA", 0);
    // The first input doesn't exist although its range covers the control value, so the choice has
    // to pass it over and settle on entry 1.
    g.Blend("blend", {{"nothing", {0.0f, 1.0f}}, {"leafA", {0.0f, 1.0f}}}, 0);
    g.Node("NDFT", "feather", 6, In("gone", "NDAN") + In("leafA", "NDAN") + I(0) + I(0) + I(0) + I(0) + I(0));
    // The starting input 5 is outside the two inputs, the first input is missing and the second
    // has weights of 0. The node named "empty" goes further: it starts at 3 and has no inputs at
    // all.
    g.Node("NDRD", "random", 5,
           I(5) + F(250.0f) + I(0) + I(2) + In("absent", "NDAN") + F(1) + F(1) + In("leafA", "NDAN") + F(0) + F(0) +
               I(0));
    g.Node("NDRD", "empty", 5, I(3) + F(250.0f) + I(1) + I(0) + I(0));
    // The chain of operations leads every incomplete node to the one output, so a single
    // evaluation reaches all of them.
    g.Node("NDOP", "op", 2, I(1) + In("feather", "NDFT") + In("random", "NDRD"));
    g.Node("NDOP", "op2", 2, I(1) + In("op", "NDOP") + In("empty", "NDRD"));
    g.Node("NDOP", "op3", 2, I(1) + In("op2", "NDOP") + In("blend", "NDBL"));
    ASSERT_TRUE(Load(g,
                     {{"leafA", "NDAN"},
                      {"blend", "NDBL"},
                      {"feather", "NDFT"},
                      {"random", "NDRD"},
                      {"empty", "NDRD"},
                      {"op", "NDOP"},
                      {"op2", "NDOP"},
                      {"op3", "NDOP"}},
                     "op3", "NDOP", {{"v", 0, 1, 0.5f}}));
    auto* pBlend = Get<tZQBlendNode>("blend");
    EXPECT_EQ(pBlend->m_pInputs[0].m_pInputNode, nullptr);
    Args().m_fElapsedTime = 100.0f;
    Args().m_bLoop = true;
    // Twenty steps of 100 ms make 2000 ms, so the nodes are evaluated well beyond their first
    // frame.
    for (int i = 0; i < 20; ++i)
        Eval();
    EXPECT_EQ(pBlend->m_pActive[0], &pBlend->m_pInputs[1]) << "the entry without a node is never chosen";
    EXPECT_GE(m_Reports.Count("Invalid input in blend graph, NULL pointer."), 1);
    auto* pRandom = Get<tZQRandomizeNode>("random");
    EXPECT_LT(pRandom->m_CurrentInput, 2);
    // Here -1 stands for no input chosen, the only index possible without inputs.
    EXPECT_EQ(Get<tZQRandomizeNode>("empty")->m_CurrentInput, -1);
}

TEST_F(GraphTest, InputsLeadingBackToTheirNodeOrTooDeepAreLeftOut)
{
    tGraphFile g;
    // A later record of the same name loads over the earlier one: "a" would be made from "b", made from "a".
    g.Node("NDOP", "a", 2, I(1) + In("", "NDAN") + In("", "NDAN"));
    // At this point "b" finds the first "a" and links to it. When "a" is loaded again with "b" as
    // its input, following the links from "b" leads back to "a", so that one input is left out
    // while the link from "b" stays.
    g.Node("NDOP", "b", 2, I(1) + In("a", "NDOP") + In("", "NDAN"));
    g.Node("NDOP", "a", 2, I(1) + In("b", "NDOP") + In("", "NDAN"));
    // A graph listing a state node that plays the graph itself.
    g.Graph("self", {});
    // The graph is first written empty so that the state node can find it; the second record then
    // lists that state node. Followed through, evaluation would go from the graph to the state and
    // back without end.
    g.State("st", "self", {});
    g.Graph("self", {{"st", "NDST"}});
    // A chain of 70 output nodes, each made from the one before.
    for (int i = 0; i < 70; ++i)
        g.Output("o" + std::to_string(i), i > 0 ? "o" + std::to_string(i - 1) : "", "NDOU");
    ASSERT_TRUE(LoadGraphs(g));
    EXPECT_EQ(Get<tZQOperationNode>("a")->m_pInputA, nullptr);
    EXPECT_EQ(Get<tZQOperationNode>("b")->m_pInputA, Get<tZQOperationNode>("a"));
    EXPECT_EQ(m_Reports.Count("Graph node a: input b leads back to it"), 1);
    auto* pSelf = Get<tZQAnimationGraph>("self");
    // The entry keeps its place in the list but holds a null pointer, so code walking the nodes by
    // index has to allow for null.
    ASSERT_EQ(pSelf->GetNumNodes(), 1);
    EXPECT_EQ(pSelf->GetNode(0), nullptr);
    EXPECT_EQ(m_Reports.Count("Animation graph self: node st plays the graph itself"), 1);
    // Output o64 has 64 nodes below it and is still accepted, o65 would have 65 and loses its
    // input. That cuts the chain, so o66 has just o65 below it and links again.
    EXPECT_NE(Get<tZQOutputNode>("o64")->m_pInput, nullptr);
    EXPECT_EQ(Get<tZQOutputNode>("o65")->m_pInput, nullptr) << "65 levels below it";
    EXPECT_NE(Get<tZQOutputNode>("o66")->m_pInput, nullptr);
}

// ---- State graphs ----------------------------------------------------------------------------------------------

tGraphFile ThreeStates()
{
    tGraphFile g;
    g.Leaf("leafA", 0).Output("outA", "leafA", "NDAN");
    g.Graph("idle", {{"leafA", "NDAN"}, {"outA", "NDOU"}});
    g.Leaf("leafB", 1).Output("outB", "leafB", "NDAN");
    g.Graph("run", {{"leafB", "NDAN"}, {"outB", "NDOU"}});
    // Each transition is a command, a blend time and a destination. "Missing" names a state that
    // is never written, and the default "go" differs in case from the command "Go".
    g.State("Idle", "idle", {{"Go", 0.3f, "Run"}, {"Nowhere", 0.1f, "Missing"}}, true, "go");
    // Run can also go to itself, with a shorter blend than the one leading here from Idle. It
    // doesn't loop and names no default transition.
    g.State("Run", "run", {{"Stop", 0.5f, "Idle"}, {"go", 0.2f, "Run"}}, false);
    g.StateGraph("moves", {"Idle", "Run"}, {{"speed", 0, 10, 2}, {"lean", -1, 1, 0}});
    return g;
}

TEST_F(GraphTest, AStateGraphStartsInItsFirstStateWithItsControlValues)
{
    ASSERT_TRUE(LoadGraphs(ThreeStates()));
    auto* pStates = Get<tZQStateGraph>("moves");
    ASSERT_NE(pStates, nullptr);
    EXPECT_EQ(pStates->GetNumStateNodes(), 2);
    // The name is matched without regard to case. The suffix on the literals selects the lookup by
    // index; a plain 0 could also be read as a null pointer for the lookup by name.
    EXPECT_EQ(pStates->GetStateNode("run"), pStates->GetStateNode(1L));
    EXPECT_EQ(pStates->GetStateNode("walk"), nullptr);
    tZQStateGraph::tState* pState = pStates->GetLastState();
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(pState->GetStateNode(), pStates->GetStateNode(0L));
    // The first state is entered without a fade: there is no state to come from, so the blend time
    // is 0 and the return node is null.
    EXPECT_EQ(pState->m_fBlendDuration, 0.0f);
    EXPECT_TRUE(pState->m_bStart);
    EXPECT_EQ(pState->m_pReturnStateNode, nullptr);
    // The state points to the graph's own values instead of copying them, so a value set later is
    // seen by the running state at once.
    EXPECT_EQ(pState->m_Args.m_pVariables, pStates->GetVariable(0));
    EXPECT_EQ(pState->m_Args.m_nVariables, 2);
    EXPECT_STREQ(pStates->GetVariable(1)->Name(), "lean");
    EXPECT_FLOAT_EQ(pStates->GetVariable(0)->m_fMaxValue, 10.0f);

    tZQStateNode* pIdle = pStates->GetStateNode(0L);
    EXPECT_EQ(pIdle->GetGraph(), Get<tZQAnimationGraph>("idle"));
    // The flag was given to the state node and has to reach the graph it plays: Idle loops and Run
    // doesn't.
    EXPECT_TRUE(pIdle->GetGraph()->GetLoop());
    EXPECT_FALSE(pStates->GetStateNode(1L)->GetGraph()->GetLoop());
    ASSERT_EQ(pIdle->GetNumTransitions(), 2);
    EXPECT_STREQ(pIdle->GetTransition(0L)->DestinationName(), "Run");
    EXPECT_EQ(pIdle->GetTransition(0L)->m_FromMode, 1);
    EXPECT_EQ(pIdle->GetDefaultTransition(), pIdle->GetTransition(0L)) << "found by name, case ignored";
    EXPECT_EQ(pStates->GetStateNode(1L)->GetDefaultTransition(), nullptr);
}

TEST_F(GraphTest, CommandsFollowTheCurrentStatesTransitionsUntilThePoolIsFull)
{
    ASSERT_TRUE(LoadGraphs(ThreeStates()));
    auto* pStates = Get<tZQStateGraph>("moves");
    ASSERT_NE(pStates, nullptr);
    tZQStateNode* pIdle = pStates->GetStateNode(0L);
    tZQStateNode* pRun = pStates->GetStateNode(1L);
    // Each step: the command, the list's length after it, the current state node, its blend time and return node.
    const struct
    {
        // The same command can lead to different results, since the current state's transitions
        // decide: "go" takes 0.3 from Idle and 0.2 from Run. The list starts with one state and
        // holds ten.
        const char* command;
        long listed;
        tZQStateNode* current;
        float blend;
        tZQStateNode* from;
        int reports;
    } steps[] = {
        {"stop", 1, pIdle, 0.0f, nullptr, 1},  // not a transition of Idle
        {"nowhere", 1, pIdle, 0.0f, nullptr, 0}, // its destination does not exist
        {"GO", 2, pRun, 0.3f, pIdle, 0},
        {"Stop", 3, pIdle, 0.5f, pRun, 0},
        {"go", 4, pRun, 0.3f, pIdle, 0},
        {"go", 5, pRun, 0.2f, pRun, 0},
        {"go", 6, pRun, 0.2f, pRun, 0},
        {"go", 7, pRun, 0.2f, pRun, 0},
        {"go", 8, pRun, 0.2f, pRun, 0},
        {"go", 9, pRun, 0.2f, pRun, 0},
        {"stop", 10, pIdle, 0.5f, pRun, 0},
        {"go", 10, pIdle, 0.5f, pRun, 0}, // the pool is full: nothing happens
        {"jump", 10, pIdle, 0.5f, pRun, 1},
    };
    for (const auto& s : steps)
    {
        // Cleared on each step so that the expected number of reports applies to that command
        // alone.
        m_Reports.Clear();
        // Comparing with the state before the command tells whether a new one was started; the
        // node alone wouldn't, since Run can follow Run.
        tZQStateGraph::tState* pBefore = pStates->GetLastState();
        pStates->Command(s.command);
        EXPECT_EQ(pStates->GetNumStatesInList(), s.listed) << s.command;
        tZQStateGraph::tState* pNow = pStates->GetLastState();
        EXPECT_EQ(pNow->GetStateNode(), s.current) << s.command;
        EXPECT_FLOAT_EQ(pNow->m_fBlendDuration, s.blend) << s.command;
        EXPECT_EQ(pNow->m_pReturnStateNode, s.from) << s.command;
        // A new state has to be taken from the pool with fresh fields: marked as starting and in
        // use, with no blend time passed and pointing to the graph's control values.
        if (pNow != pBefore)
        {
            EXPECT_TRUE(pNow->m_bStart);
            EXPECT_FALSE(pNow->m_bFree);
            EXPECT_EQ(pNow->m_fBlendTime, 0.0f);
            EXPECT_EQ(pNow->m_Args.m_pVariables, pStates->GetVariable(0));
        }
        EXPECT_EQ(m_Reports.Count("is not a valid command for the current state"), s.reports) << s.command;
    }
    // Only the reports of the last step are still there, so this reads the full message of the
    // "jump" command.
    EXPECT_EQ(m_Reports.Count("jump is not a valid command for the current state idle."), 1);
    // Both direct ways are refused by the return value: a valid index when the pool is full, and a
    // null state node.
    EXPECT_FALSE(pStates->ChangeState(0L, 1.0f)) << "a full list starts nothing";
    EXPECT_FALSE(pStates->ChangeState(nullptr, 1.0f));
}

TEST_F(GraphTest, StateGraphInstancesSteerTheirOwnControlValuesAndGraphs)
{
    ASSERT_TRUE(LoadGraphs(ThreeStates()));
    auto* pStates = Get<tZQStateGraph>("moves");
    ASSERT_NE(pStates, nullptr);
    auto* pA = static_cast<tZQStateGraph*>(pStates->CreateReference());
    auto* pB = static_cast<tZQStateGraph*>(pStates->CreateReference());
    ASSERT_NE(pA, nullptr);
    ASSERT_NE(pB, nullptr);
    ASSERT_EQ(pA->GetNumVariables(), 2);
    // The value is changed on one instance only. The other instance and the source have to keep
    // the 2 from the record, which shows that the values are copied for each instance.
    pA->GetVariable(0)->SetValue(7.0f);
    EXPECT_FLOAT_EQ(pA->GetVariable(0)->m_fValue, 7.0f);
    EXPECT_FLOAT_EQ(pB->GetVariable(0)->m_fValue, 2.0f);
    EXPECT_FLOAT_EQ(pStates->GetVariable(0)->m_fValue, 2.0f);
    EXPECT_STREQ(pB->GetVariable(0)->Name(), "speed");

    tZQStateNode* pIdleA = pA->GetStateNode(0L);
    ASSERT_NE(pIdleA, nullptr);
    EXPECT_NE(pIdleA, pStates->GetStateNode(0L));
    // The instance goes one level deeper than its nodes: each state node gets a graph of its own,
    // so two instances can be at different places in the same animation. Transitions aren't
    // changed by playing and stay shared.
    EXPECT_NE(pIdleA->GetGraph(), nullptr);
    EXPECT_NE(pIdleA->GetGraph(), pStates->GetStateNode(0L)->GetGraph()) << "a graph of its own";
    EXPECT_TRUE(pIdleA->GetGraph()->GetLoop());
    EXPECT_EQ(pIdleA->m_pTransitions, pStates->GetStateNode(0L)->m_pTransitions) << "transitions are shared";
    ASSERT_NE(pA->GetLastState(), nullptr);
    EXPECT_EQ(pA->GetLastState()->GetStateNode(), pIdleA);
    // The starting state has to point to the instance's values, otherwise pA would be steered by
    // the source's.
    EXPECT_EQ(pA->GetLastState()->m_Args.m_pVariables, pA->GetVariable(0));

    pA->Command("go");
    // Each instance has its own list of states, so a command to pA leaves pB in its first state.
    EXPECT_EQ(pA->GetNumStatesInList(), 2);
    EXPECT_EQ(pB->GetNumStatesInList(), 1);
    // The instance's states play.
    tZQDisplayFrame frame;
    frame.Initialise(100, -1, 4);
    tZQStateGraph::tState* pRun = pA->GetLastState();
    pRun->m_Args.m_fElapsedTime = 1050.0f;
    pRun->m_pStateNode->Evaluate(&frame, pRun->m_Args);
    // The second evaluation shows the step of the first: 1050 of 2100 ms is offset 0.5, and 100 +
    // 0.5 x 20 = 110.
    pRun->m_pStateNode->Evaluate(&frame, pRun->m_Args);
    EXPECT_NEAR(X(frame), 110.0f, 1e-3);
    // Both instances are released here by the test that created them; the source graph has to
    // outlive them.
    pA->Release();
    pB->Release();
    EXPECT_NE(Get<tZQStateGraph>("moves"), nullptr);
}
} // namespace
