// The scene-graph viewer of the asset browser: a snapshot of a container's sub-tree drawn as a 2D graph, one
// labelled point per node joined to its parent, laid out by a small force simulation and coloured by each node's
// live visibility test, with pan (first stick), zoom (the wing buttons), a kick that scatters the layout (BUTTON4),
// a reset of pan and zoom (BUTTON3) and a focus point whose nearest node is labelled in white. BACK leaves it.
// It is reached only through the browser, which only the development build opens.
#pragma once

#include "ZQCull/ZQCull.h"
#include "ZQInput/ZQInput.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQWorldNode_Base;

// One node of the snapshot.
struct _SCD_Tree
{
    zqvector Vector;   // unit direction in the screen plane; the node lies against it from its parent
    zqvector Position; // offset from the parent's point, this frame
    zqvector Force;    // layout force of this frame
    zqvector DrawPos;  // screen point, this frame
    float MaxRadius;   // edge length before zoom
    int NumConnections;
    uint32_t AssetID;
    tZQCullResult Cull; // the last live test
    long TextColor;
    long LineColor; // line and label colour
    const char* Name;
    _SCD_Tree* pParent;
    tZQWorldNode_Base* SceneNode;
    _SCD_Tree** Nodes;
    bool Drawn; // drawn this frame
};

class tZQWorldTreeViewer
{
  public:
    static constexpr uint32_t BlackColor = 0x000000FF;
    static constexpr uint32_t OnScreenColor = 0x8080FFFF;
    static constexpr uint32_t UnscisoredColor = 0x00FF00FF;
    static constexpr uint32_t ScisoredColor = 0xAFAF00FF;
    static constexpr uint32_t CulledColor = 0xFF0000FF;
    static constexpr uint32_t UnusedColor = 0x5F5F5FFF;
    static constexpr uint32_t SelectedColor = 0xFFFFFFFF;

    // The records of the node and its sub-tree (hidden children too), in random directions.
    static _SCD_Tree* GatherTreeInfo(_SCD_Tree* pParent, tZQWorldNode_Base* pNode);
    static void DeleteTree(_SCD_Tree* pTree);
    // One frame after the screen was cleared: input, title and the tree. False when BACK was pressed (the caller
    // frees the records). Dt is in tenths of a second.
    static bool Frame(_SCD_Tree* pTree, const tZQInput::tReadData& rInput, float Dt);
    // The layout step, the lines, the labels and the legend.
    static void ProcessTreeFrame(_SCD_Tree* pTree);
    // The colour a node's label is drawn in this frame.
    static uint32_t LabelColour(const _SCD_Tree* pTree);
    // Runs the viewer on a container until BACK.
    static void Run(tZQWorldNode_Base* pRoot);

    // Settings and state, kept across openings.
    static float WorldScale;
    static float ScaleFactor;
    static float WorldPosScale;
    static zqvector WorldPos;
    static zqvector SWorldPos;
    static zqvector ScreenCtr;
    static float FocusRadius;
    static float Closest;
    static _SCD_Tree* FocusNode;
    static int TreeKick;
    static int s_MaxDepth;
    static int s_DrawLeaves;
    static uint32_t LastFrame;

  private:
    static void BalanceTree(int Level, _SCD_Tree* pTree);
    static void AffectTree(_SCD_Tree* pTree);
    static void DrawTreeLines(int Level, const zqvector& RootPos, _SCD_Tree* pTree);
    static void DrawTreeText(int Level, _SCD_Tree* pTree);
    static void DrawLegend();
    static void ClearDrawn(_SCD_Tree* pTree);
};
