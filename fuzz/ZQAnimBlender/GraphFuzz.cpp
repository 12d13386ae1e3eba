// Asset files from any bytes with the animation list and the graph types registered. Every graph that loaded is
// evaluated over a run of offsets with its control values at their ends and in between (looping and not, forwards
// and backwards), instanced and evaluated again; every state graph takes each of its states' commands until its
// pool is full, and its running states are evaluated.
#include "../ZQAnim/AnimFuzzExercise.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQAnimBlender/ZQBlendNodes.h"
#include "ZQAnimBlender/ZQGraph.h"
#include "ZQAnimBlender/ZQStateGraph.h"
#include "tests/support/AssetFileFuzzRun.h"

#include <cstdint>

namespace
{
// One pose shared by Play and Commands, set up for 100 nodes on first use and kept for the whole
// process, so it isn't set up afresh between evaluations or inputs.
tZQDisplayFrame& Frame()
{
    static tZQDisplayFrame s_Frame;
    static bool s_bReady = false;
    if (!s_bReady)
    {
        s_Frame.Initialise(100, -1, 4);
        s_bReady = true;
    }
    return s_Frame;
}

// Four passes mix the loop settings: the arguments loop in passes 1 and 3, the graph in 0 and 1,
// and the elapsed time is negative in 2 and 3. Control values are set at 0, 25, 50 and 75 percent
// of their range, so -90 to 90 gives -90, -45, 0 and 45. With nValues 0 the pointer isn't read
// here.
void Play(tZQAnimationGraph& rGraph, tZQGraphValue* pValues, long nValues)
{
    for (int pass = 0; pass < 4; ++pass)
    {
        tZQBlendArgs args;
        args.m_nVariables = nValues;
        args.m_pVariables = pValues;
        args.m_bLoop = (pass & 1) != 0;
        args.m_fElapsedTime = pass < 2 ? 130.0f : -70.0f;
        rGraph.SetLoop((pass & 2) == 0);
        for (long v = 0; v < nValues; ++v)
            pValues[v].SetValue(pValues[v].m_fMinValue + (pValues[v].m_fMaxValue - pValues[v].m_fMinValue) * 0.25f *
                                                             static_cast<float>(pass));
        for (int i = 0; i < 12; ++i)
        {
            rGraph.Evaluate(&Frame(), args);
            // Set after the call, so the reset reaches the evaluation with i = 6 and is off again
            // from i = 7.
            args.m_bReset = i == 5;
        }
    }
}

void Exercise(tZQAnimationGraph& rGraph)
{
    if (!rGraph.IsValid())
        return;
    tZQGraphValue values[3];
    // The last range has no width, so that value is set to 5 in every pass.
    const float ranges[3][2] = {{0.0f, 1.0f}, {-90.0f, 90.0f}, {5.0f, 5.0f}};
    for (int i = 0; i < 3; ++i)
        values[i].m_fMinValue = ranges[i][0], values[i].m_fMaxValue = ranges[i][1];
    Play(rGraph, values, 3);
    Play(rGraph, nullptr, 0);
    if (tZQGraph* pCopy = rGraph.CreateReference())
    {
        // CreateReference returns the base type, so the type ID is checked before the downcast;
        // the reference is released either way.
        if (pCopy->GetTypeID() == tZQAnimationGraph::TypeID())
            Play(static_cast<tZQAnimationGraph&>(*pCopy), values, 3);
        pCopy->Release();
    }
}

// Commands go first because they start the states that the list walk below evaluates. The
// variables are set to their maximum in between, so those states run with the values at that end.
void Commands(tZQStateGraph& rGraph)
{
    for (long i = 0; i < rGraph.GetNumStateNodes(); ++i)
        if (tZQStateNode* pNode = rGraph.GetStateNode(i))
            for (long t = 0; t < pNode->GetNumTransitions(); ++t)
                rGraph.Command(pNode->GetTransition(t)->Name());
    rGraph.Command("no such command");
    for (long v = 0; v < rGraph.GetNumVariables(); ++v)
        rGraph.GetVariable(v)->SetValue(rGraph.GetVariable(v)->m_fMaxValue);
    for (long s = 0; s < rGraph.GetNumStatesInList(); ++s)
    {
        tZQStateGraph::tState* pState = rGraph.GetStateInList(s);
        // An entry without a node has nothing to evaluate.
        if (pState->m_pStateNode == nullptr)
            continue;
        pState->m_Args.m_fElapsedTime = 90.0f;
        pState->m_Args.m_bLoop = true;
        for (int i = 0; i < 8; ++i)
            pState->m_pStateNode->Evaluate(&Frame(), pState->m_Args);
    }
}

void Exercise(tZQStateGraph& rGraph)
{
    if (!rGraph.IsValid())
        return;
    Commands(rGraph);
    if (tZQGraph* pCopy = rGraph.CreateReference())
    {
        if (pCopy->GetTypeID() == tZQStateGraph::TypeID())
            Commands(static_cast<tZQStateGraph&>(*pCopy));
        pCopy->Release();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    FuzzSetup();
    static bool s_bBlender = false;
    if (!s_bBlender)
    {
        ZQAnimBlender_Initialise();
        s_bBlender = true;
    }
    // Seeded again for each input, so a replayed input draws the same numbers whatever ran before
    // it.
    ZQAlgebra_SetRand(1);
    FuzzAssetFile(data, size, true,
                  [](tZQAsset& rAsset)
                  {
                      if (rAsset.GetTypeID() == tZQAnimationGraph::TypeID())
                          Exercise(static_cast<tZQAnimationGraph&>(rAsset));
                      else if (rAsset.GetTypeID() == tZQStateGraph::TypeID())
                          Exercise(static_cast<tZQStateGraph&>(rAsset));
                  });
    return 0;
}
