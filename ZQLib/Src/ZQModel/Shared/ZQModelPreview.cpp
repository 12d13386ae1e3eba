// The asset browser's preview of a model, with its statistics, and the names of the model and shadow flags.
#include "ZQ2D/ZQ2D.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQModel/ZQModel.h"
#include "ZQModel/ZQModelViewer.h"
#include "ZQModel/ZQSkeleton.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
const char* const s_ModelFlagNames[15] = {
    "NOTSHADOWED",   "NOTRENDERABLE",    "CANUSESELFASSHADOW", "XRAYALPHA",         "(unused flag)",
    "(unused flag)", "MULTIPLEINSTANCE", "BILLBOARD",          "COLLISION",         "STENCILED",
    "STENCILED_NODRAW", "CONSIDER_SOFTCLIP", "RECEIVES_SHADOW", "CASTS_SHADOW",     "COLORMODIFIER"};
const char* const s_ShadowFlagNames[2] = {"VOLUMETRIC", "STATIC"};
const char* const s_StreamNames[7] = {"POSITION", "MATRIX", "UVOFFSET", "UVSCALE", "COLOURMOD", "PICKING", "CUSTOM"};
int32_t s_Angles[3] = {0, 0, 0};
} // namespace

const char* ZQModelViewer::MakeFlagDesc(unsigned long Flag, const char* const* ppDesc, long Num)
{
    static char s_Buffer[256];
    s_Buffer[0] = 0;
    size_t used = 0;
    for (long i = 0; i < Num && i < 32; ++i)
    {
        if ((Flag & (1ul << i)) == 0)
            continue;
        const int n = std::snprintf(s_Buffer + used, sizeof s_Buffer - used, "%s%s", used > 0 ? ", " : "", ppDesc[i]);
        if (n < 0)
            break;
        used = std::min(sizeof s_Buffer - 1, used + static_cast<size_t>(n));
    }
    if (used == 0)
        std::snprintf(s_Buffer, sizeof s_Buffer, "NONE");
    return s_Buffer;
}

const char* tZQModel::GetModelFlagDescription() const
{
    return ZQModelViewer::MakeFlagDesc(m_ModelFlags, s_ModelFlagNames, 15);
}

const char* tZQModel::GetShadowFlagDescription() const
{
    return ZQModelViewer::MakeFlagDesc(m_ShadowFlags, s_ShadowFlagNames, 2);
}

void tZQModel::Preview(float& X, float& Y)
{
    using namespace ZQModelViewer;
    tZQ2DBox saved = *ZQ2D_GetClipZone();
    ZQ2D_SetClipZone(nullptr);
    tZQBinSort::InitSort(tMesh::GetNumSortBins(), 256, 2048);
    SetVisible(true);

    const tZQCullBox box = m_pBounds != nullptr ? (GetMaxInstances() > 0 ? m_pBounds->GetGroupCullBox()
                                                                          : m_pBounds->GetCullBox())
                                                : tZQCullBox{};
    const float m = m_pBounds != nullptr ? box.GetMaxBound() : 0.0f;
    zqcamera camera;
    ZQCamera_Initialise(&camera);
    camera.Target = m_Centre;
    camera.Location = zqvector(m_Centre.X, m_Centre.Y + m / 0.5f, m_Centre.Z, 0.0f);
    ZQCamera_SetCurrent(nullptr, &camera);
    CreateLight();
    const int32_t steps[3] = {6, 7, 8};
    for (int i = 0; i < 3; ++i)
    {
        s_Angles[i] += steps[i];
        if (s_Angles[i] > 4096)
            s_Angles[i] -= 4096;
    }

    tZQSkeleton* pSkel = m_NumLODs > 0 && m_ppLODs != nullptr ? m_ppLODs[0]->GetSkel() : nullptr;
    if (pSkel != nullptr)
    {
        msmatrix r, invRoot = *ZQMatrix_GetUnity(), rInv;
        ZQMatrix_CreateIR(&r, s_Angles[0], s_Angles[1], s_Angles[2]);
        const msmatrix root = m_pLoadedStack != nullptr && m_LoadedStackSize > 0 ? m_pLoadedStack[0]
                                                                                : *ZQMatrix_GetUnity();
        ZQMatrix_Invert(&invRoot, &root);
        std::vector<msmatrix> stack(static_cast<size_t>(pSkel->GetNumBones()));
        for (long b = 0; b < pSkel->GetNumBones(); ++b)
        {
            ZQMatrix_Multiply(&rInv, &invRoot, pSkel->GetBone(b));
            ZQMatrix_Multiply(&stack[static_cast<size_t>(b)], &r, &rInv);
        }
        PlotModel(stack.empty() ? ZQMatrix_GetUnity() : stack.data(), 0, nullptr);
    }
    else
    {
        msmatrix turn, back, world;
        ZQMatrix_CreateIRT(&turn, s_Angles[0], s_Angles[1], s_Angles[2], m_Centre.X, m_Centre.Y, m_Centre.Z);
        ZQMatrix_CreateIT(&back, -m_Centre.X, -m_Centre.Y, -m_Centre.Z);
        ZQMatrix_Multiply(&world, &turn, &back);
        PlotModel(&world, 0, nullptr);
    }
    tZQBinSort::SortMeshList(27);
    ZQ2D_SetClipZone(&saved);

    long dataChunks = 0, meshChunks = 0, verts = 0, prims = 0, meshPolys = 0, renderPolys = 0, degens = 0;
    tZQAssetChunkIterator<tData> data(this, tData::TypeID());
    for (tData* p = data.GetNext(); p != nullptr; p = data.GetNext())
    {
        ++dataChunks;
        for (long s = 0; s < p->GetNumStreams(); ++s)
            if (p->GetStreamType(s) == tData::DATA_POSXYZ)
            {
                verts += p->GetNumPoints();
                break;
            }
    }
    tZQAssetChunkIterator<tMesh> meshes(this, tMesh::TypeID());
    for (tMesh* p = meshes.GetNext(); p != nullptr; p = meshes.GetNext())
    {
        ++meshChunks;
        prims += p->m_NumPrims;
        meshPolys += p->m_MeshPolys;
        renderPolys += p->m_TotalPolys;
        degens += p->m_NumDegens;
    }
    if (pSkel != nullptr)
        Y = ZQFont_DrawString(X, Y, "Skeleton:\t%s", pSkel->GetName());
    tZQAssetChunkIterator<tInfo> infos(this, tInfo::TypeID());
    if (tInfo* pInfo = infos.GetNext())
        Y = ZQFont_DrawString(X, Y, "User:\t\t%s", pInfo->GetUserName() != nullptr ? pInfo->GetUserName() : "");
    Y = ZQFont_DrawString(X, Y, "LODs:\t\t%d", static_cast<int>(m_NumLODs));
    Y = ZQFont_DrawString(X, Y, "DATA chunks:\t%ld", dataChunks);
    Y = ZQFont_DrawString(X, Y, "MESH chunks:\t%ld", meshChunks);
    Y = ZQFont_DrawString(X, Y, "Total verts:\t%ld", verts);
    Y = ZQFont_DrawString(X, Y, "Total prims:\t%ld", prims);
    Y = ZQFont_DrawString(X, Y, "Mesh polys:\t%ld", meshPolys);
    Y = ZQFont_DrawString(X, Y, "Render polys:\t%ld", renderPolys);
    Y = ZQFont_DrawString(X, Y, "Total degens:\t%ld", degens);
    g_Prims = prims, g_MeshPolys = meshPolys, g_RenderPolys = renderPolys, g_Degens = degens;
    const float t = static_cast<float>(meshPolys + degens);
    if (t > 0.0f)
        Y = ZQFont_DrawString(X, Y, "Degenerate %%:%.1f",
                              static_cast<double>(100.0f * static_cast<float>(degens) / static_cast<float>(static_cast<long>(t))));
    if (prims > 0)
        Y = ZQFont_DrawString(X, Y, "Strip length:\t%.2f", static_cast<double>(t / static_cast<float>(prims)));
    Y = ZQFont_DrawString(X, Y, "Model Flags:\t0x%x", static_cast<unsigned>(m_ModelFlags));
    if (m_ModelFlags != 0)
        Y = ZQFont_DrawString(X, Y, "\t(%s)", GetModelFlagDescription());
    Y = ZQFont_DrawString(X, Y, "Shadow Flags:\t0x%x", static_cast<unsigned>(m_ShadowFlags));
    if (m_ShadowFlags != 0)
        Y = ZQFont_DrawString(X, Y, "\t(%s)", GetShadowFlagDescription());
    std::string groups;
    for (int b = 0; b < 32; ++b)
        if (m_UserGroups & (1u << b))
            groups += std::to_string(b) + ",";
    Y = ZQFont_DrawString(X, Y, "User groups:\t%s", groups.c_str());
    Y = ZQFont_DrawString(X, Y, "Alpha:\t%d", static_cast<int>(m_Alpha));
    if (m_ModelFlags & MODELFLAG_MULTIPLEINSTANCE)
    {
        Y = ZQFont_DrawString(X, Y, "Max Instances:\t%ld", GetMaxInstances());
        std::string streams = "Instanced Streams:\t";
        bool bAny = false;
        // The list ends at -128; it was checked to end within 64 bytes when the model loaded.
        for (long i = 0; m_pInstancedStreams != nullptr && i < 64 && m_pInstancedStreams[i] != -128; ++i)
        {
            const int type = m_pInstancedStreams[i];
            streams += std::string(type >= 0 && type < 7 ? s_StreamNames[type] : "?") + " | ";
            bAny = true;
        }
        if (bAny)
            streams.resize(streams.size() - 3);
        Y = ZQFont_DrawString(X, Y, "%s", streams.c_str());
    }
    tZQBinSort::Release();
    if (m_pLoadedStack != nullptr && m_pMatrixStack != nullptr)
        std::copy(m_pLoadedStack, m_pLoadedStack + std::min<long>(m_StackSize, m_LoadedStackSize), m_pMatrixStack);
}
