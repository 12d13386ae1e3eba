// The asset browser's previews of a model, with its statistics, and of each of its chunks, and the names of the
// model and shadow flags.
#include "ZQ2D/ZQ2D.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQMaterial/ZQMaterial.h"
#include "ZQModel/WIIModelData.h"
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
// The position in the table is the bit number, so a new flag's name must go at its bit. The flags
// 0x300 have bits 8 and 9 set and read "COLLISION, STENCILED".
const char* const s_ModelFlagNames[15] = {"NOTSHADOWED",     "NOTRENDERABLE", "CANUSESELFASSHADOW", "XRAYALPHA",
                                          "(unused flag)",   "(unused flag)", "MULTIPLEINSTANCE",   "BILLBOARD",
                                          "COLLISION",       "STENCILED",     "STENCILED_NODRAW",   "CONSIDER_SOFTCLIP",
                                          "RECEIVES_SHADOW", "CASTS_SHADOW",  "COLORMODIFIER"};
const char* const s_ShadowFlagNames[2] = {"VOLUMETRIC", "STATIC"};
// Indexed by the types in m_pInstancedStreams; the model's preview shows a type outside the table
// as "?".
const char* const s_StreamNames[7] = {"POSITION", "MATRIX", "UVOFFSET", "UVSCALE", "COLOURMOD", "PICKING", "CUSTOM"};
// tData::Preview checks types against DATA_MAX, not against this table's length, so each type
// below DATA_MAX needs an entry here.
const char* const s_DataStreamNames[7] = {"DATA_NONE", "DATA_POSXYZ",     "DATA_NORMXYZ",   "DATA_RGBA",
                                          "DATA_UV",   "DATA_BUMPMATRIX", "DATA_TANXYZFLIP"};
using ZQModelViewer::s_BoundsAngle;
using ZQModelViewer::s_PreviewAngles;

// The previews' turn: x, y and z advance by 6, 7 and 8 of 4096ths a call, wrapping.
void AdvanceAngles()
{
    const int32_t steps[3] = {6, 7, 8};
    for (int i = 0; i < 3; ++i)
    {
        s_PreviewAngles[i] += steps[i];
        // Subtracting a full turn instead of going back to 0 keeps the remainder, so the motion
        // does not jerk: 4092 plus 6 is 4098 and becomes 2. An angle of exactly 4096 is kept.
        if (s_PreviewAngles[i] > 4096)
            s_PreviewAngles[i] -= 4096;
    }
}

// One matrix per bone: R x (inverse(root) x the bone's bind matrix), root being the model's first loaded matrix.
std::vector<msmatrix> BindStack(const tZQModel& rModel, tZQSkeleton& rSkel, const msmatrix& rR)
{
    msmatrix invRoot = *ZQMatrix_GetUnity(), rInv;
    // The root comes from the matrices as loaded, because plotting may have written over the
    // model's current stack. A model with no loaded matrices uses the unity matrix.
    const msmatrix root = rModel.GetLoadedStack() != nullptr && rModel.GetLoadedStackSize() > 0
                              ? rModel.GetLoadedStack()[0]
                              : *ZQMatrix_GetUnity();
    ZQMatrix_Invert(&invRoot, &root);
    std::vector<msmatrix> stack(static_cast<size_t>(rSkel.GetNumBones()));
    for (long b = 0; b < rSkel.GetNumBones(); ++b)
    {
        // The root's own placement is taken out first and the preview's turn applied last, so the
        // whole skeleton turns as one. A skeleton without bones gives an empty vector, for which
        // the callers pass the unity matrix.
        ZQMatrix_Multiply(&rInv, &invRoot, rSkel.GetBone(b));
        ZQMatrix_Multiply(&stack[static_cast<size_t>(b)], &rR, &rInv);
    }
    return stack;
}

// A turn by the preview angles about a point.
msmatrix TurnAbout(const zqvector& rCentre)
{
    msmatrix turn, back, world;
    // The point is moved to the origin, turned there and moved back, so it stays in place. With a
    // centre at (10, 0, 0), the second matrix takes it to the origin and the first returns it to
    // (10, 0, 0).
    ZQMatrix_CreateIRT(&turn, s_PreviewAngles[0], s_PreviewAngles[1], s_PreviewAngles[2], rCentre.X, rCentre.Y,
                       rCentre.Z);
    ZQMatrix_CreateIT(&back, -rCentre.X, -rCentre.Y, -rCentre.Z);
    ZQMatrix_Multiply(&world, &turn, &back);
    return world;
}

// A camera made current, aimed at Target from Distance along +y.
void AimCamera(const zqvector& rTarget, float Distance)
{
    zqcamera camera;
    ZQCamera_Initialise(&camera);
    camera.Target = rTarget;
    camera.Location = zqvector(rTarget.X, rTarget.Y + Distance, rTarget.Z, 0.0f);
    ZQCamera_SetCurrent(nullptr, &camera);
}

// The model's matrices as loaded, over what a preview plotted into its stack.
void RestoreStack(tZQModel& rModel)
{
    const msmatrix* pLoaded = rModel.GetLoadedStack();
    msmatrix* pStack = rModel.GetMatrixStack();
    // Copies no more than the smaller of the two sizes, so neither array is overrun. If either is
    // null, nothing is restored.
    if (pLoaded != nullptr && pStack != nullptr)
        std::copy(pLoaded, pLoaded + std::min(rModel.GetStackSize(), rModel.GetLoadedStackSize()), pStack);
}
} // namespace

// Kept between calls and shared by the model's and the mesh's previews, so switching between them
// goes on from the same angles.
int32_t ZQModelViewer::s_PreviewAngles[3] = {0, 0, 0};
// A separate angle for the box of the bounds preview, so it turns independently of the models.
int32_t ZQModelViewer::s_BoundsAngle = 0;

const char* ZQModelViewer::MakeFlagDesc(unsigned long Flag, const char* const* ppDesc, long Num)
{
    // The result lies in one static buffer that the next call overwrites. It has to be used or
    // copied before another description is asked for, so two of them cannot go into the same print
    // call.
    static char s_Buffer[256];
    s_Buffer[0] = 0;
    size_t used = 0;
    // Stops at 32 because unsigned long may have just 32 bits, and shifting by its width or more
    // is undefined. Set bits from Num upwards are passed over.
    for (long i = 0; i < Num && i < 32; ++i)
    {
        if ((Flag & (1ul << i)) == 0)
            continue;
        const int n = std::snprintf(s_Buffer + used, sizeof s_Buffer - used, "%s%s", used > 0 ? ", " : "", ppDesc[i]);
        if (n < 0)
            break;
        // snprintf returns the length it wanted to write, not what fitted. With 250 characters
        // used, a further 12 would make 262; the clamp to 255 keeps the next write inside the
        // buffer, where it has room for the terminator alone.
        used = std::min(sizeof s_Buffer - 1, used + static_cast<size_t>(n));
    }
    // Also reached when the set bits all lie outside the table: flag 4 with two names gives
    // "NONE".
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

// Draws the turning model, then the text. X and Y are where the text starts, and Y is left below
// the last line so that the caller can go on from there.
void tZQModel::Preview(float& X, float& Y)
{
    using namespace ZQModelViewer;
    // Copied by value, because the current clip zone is replaced on the next line and has to be
    // put back before the text is drawn.
    tZQ2DBox saved = *ZQ2D_GetClipZone();
    ZQ2D_SetClipZone(nullptr);
    // The sort must be set up before PlotModel, and SortMeshList has to follow it, before Release
    // ends the sort.
    tZQBinSort::InitSort(tMesh::GetNumSortBins(), 256, 2048);
    SetVisible(true);

    // A model that can have several instances is framed by the group's box. Without bounds the box
    // is not used for the distance.
    const tZQCullBox box = m_pBounds != nullptr
                               ? (GetMaxInstances() > 0 ? m_pBounds->GetGroupCullBox() : m_pBounds->GetCullBox())
                               : tZQCullBox{};
    // Dividing by 0.5 doubles the largest bound, so a bound of 3 puts the camera 6 away.
    AimCamera(m_Centre, (m_pBounds != nullptr ? box.GetMaxBound() : 0.0f) / 0.5f);
    CreateLight();
    AdvanceAngles();

    // The skeleton is taken from level of detail 0, the level that is plotted here.
    tZQSkeleton* pSkel = m_NumLODs > 0 && m_ppLODs != nullptr ? m_ppLODs[0]->GetSkel() : nullptr;
    if (pSkel != nullptr)
    {
        msmatrix r;
        // A skinned model gets a turn without a translation, since BindStack combines it with the
        // bone matrices. A rigid one is turned about m_Centre instead.
        ZQMatrix_CreateIR(&r, s_PreviewAngles[0], s_PreviewAngles[1], s_PreviewAngles[2]);
        const std::vector<msmatrix> stack = BindStack(*this, *pSkel, r);
        PlotModel(stack.empty() ? ZQMatrix_GetUnity() : stack.data(), 0, nullptr);
    }
    else
    {
        const msmatrix world = TurnAbout(m_Centre);
        PlotModel(&world, 0, nullptr);
    }
    tZQBinSort::SortMeshList(27);
    ZQ2D_SetClipZone(&saved);

    long dataChunks = 0, meshChunks = 0, verts = 0, prims = 0, meshPolys = 0, renderPolys = 0, degens = 0;
    tZQAssetChunkIterator<tData> data(this, tData::TypeID());
    for (tData* p = data.GetNext(); p != nullptr; p = data.GetNext())
    {
        ++dataChunks;
        // Points are counted once per chunk, and only for chunks that carry positions. A chunk
        // with 100 positions and another with 100 texture coordinates give 100 vertices but two
        // data chunks.
        for (long s = 0; s < p->GetNumStreams(); ++s)
            if (p->GetStreamType(s) == tData::DATA_POSXYZ)
            {
                verts += p->GetNumPoints();
                break;
            }
    }
    // The iterator is given no level of detail, so the totals are not limited to the level plotted
    // above.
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
    // Just the first info chunk is asked for, and a missing user name is drawn as empty text.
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
    // The totals are also left in globals, where they outlast this call.
    g_Prims = prims, g_MeshPolys = meshPolys, g_RenderPolys = renderPolys, g_Degens = degens;
    // Polygons and degenerates together are what the strips hold. With 150 polygons, 50
    // degenerates and 10 primitives, t is 200, the degenerate share 25.0 and the strip length
    // 20.00. The tests keep an empty model from dividing by zero.
    const float t = static_cast<float>(meshPolys + degens);
    if (t > 0.0f)
        Y = ZQFont_DrawString(
            X, Y, "Degenerate %%:%.1f",
            static_cast<double>(100.0f * static_cast<float>(degens) / static_cast<float>(static_cast<long>(t))));
    if (prims > 0)
        Y = ZQFont_DrawString(X, Y, "Strip length:\t%.2f", static_cast<double>(t / static_cast<float>(prims)));
    Y = ZQFont_DrawString(X, Y, "Model Flags:\t0x%x", static_cast<unsigned>(m_ModelFlags));
    // Drawn before the shadow flags' description is made, as both share MakeFlagDesc's buffer.
    if (m_ModelFlags != 0)
        Y = ZQFont_DrawString(X, Y, "\t(%s)", GetModelFlagDescription());
    Y = ZQFont_DrawString(X, Y, "Shadow Flags:\t0x%x", static_cast<unsigned>(m_ShadowFlags));
    if (m_ShadowFlags != 0)
        Y = ZQFont_DrawString(X, Y, "\t(%s)", GetShadowFlagDescription());
    std::string groups;
    // Each set bit is a group number: 0x5 gives "0,2,".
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
        // Takes off the last " | ", which is three characters long. Without an entry there is
        // none, and the cut would eat into the label.
        if (bAny)
            streams.resize(streams.size() - 3);
        Y = ZQFont_DrawString(X, Y, "%s", streams.c_str());
    }
    tZQBinSort::Release();
    // Comes after the sorted meshes have been drawn, so the drawing still finds the matrices it
    // was plotted with.
    RestoreStack(*this);
}

// ---- The chunks' previews --------------------------------------------------------------------------------------

void tZQModel::tBounds::Preview(float& X, float& Y)
{
    const zqvector& mn = m_Box.m_Min;
    const zqvector& mx = m_Box.m_Max;
    // Both sizes are volumes, so they can be compared. A box of 2 by 2 by 2 has size 8 and a
    // sphere of radius 1 has 4.19, which gives a ratio of 0.524; the smaller volume is the tighter
    // fit.
    const float boxSize = (mx.X - mn.X) * (mx.Y - mn.Y) * (mx.Z - mn.Z);
    const float sphereSize = 4.18879f * m_Radius * m_Radius * m_Radius;
    const auto d = [](float f) { return static_cast<double>(f); };
    Y = ZQFont_DrawString(X, Y, "Box Min:\t(%.2f,%.2f,%.2f)", d(mn.X), d(mn.Y), d(mn.Z));
    Y = ZQFont_DrawString(X, Y, "Box Max:\t(%.2f,%.2f,%.2f)", d(mx.X), d(mx.Y), d(mx.Z));
    Y = ZQFont_DrawString(X, Y, "Box Size:\t%.2f", d(boxSize));
    Y = ZQFont_DrawString(X, Y, " ");
    Y = ZQFont_DrawString(X, Y, "Sphere centre:\t(%.2f, %.2f, %.2f)", d(m_Centre.X), d(m_Centre.Y), d(m_Centre.Z));
    Y = ZQFont_DrawString(X, Y, "Sphere radius:\t%.2f", d(m_Radius));
    Y = ZQFont_DrawString(X, Y, "Sphere size:\t%.2f", d(sphereSize));
    Y = ZQFont_DrawString(X, Y, " ");
    // A flat box has no volume, so the ratio is left out rather than divided by zero.
    if (boxSize > 0.001f)
        Y = ZQFont_DrawString(X, Y, "Sphere / Box:\t%.3f", d(sphereSize / boxSize));
    Y = ZQFont_DrawString(X, Y, "Prefer:\t%s", (m_Flags & 1) != 0 ? "Box Test" : "Sphere Test");
    Y = ZQFont_DrawString(X, Y, "Volume padding:\t%.2f", d(m_VolumePadding));

    // The text above is drawn inside the caller's clip zone; the zone is lifted for the box alone
    // and put back at the end.
    const tZQ2DBox saved = *ZQ2D_GetClipZone();
    ZQ2D_SetClipZone(nullptr);
    const zqvector centre((mn.X + mx.X) * 0.5f, (mn.Y + mx.Y) * 0.5f, (mn.Z + mx.Z) * 0.5f, 0.0f);
    // Dividing by 0.3 stands further back than the other previews do: a bound of 3 gives a
    // distance of 10.
    AimCamera(centre, m_Box.GetMaxBound() / 0.3f);
    s_BoundsAngle += 5;
    // Wraps like the other preview angles: 4095 plus 5 becomes 4.
    if (s_BoundsAngle > 4096)
        s_BoundsAngle -= 4096;
    msmatrix turn, back, world;
    // The same move, turn and move back as in TurnAbout, but about z alone and with this preview's
    // own angle.
    ZQMatrix_CreateIRT(&turn, 0, 0, s_BoundsAngle, centre.X, centre.Y, centre.Z);
    ZQMatrix_CreateIT(&back, -centre.X, -centre.Y, -centre.Z);
    ZQMatrix_Multiply(&world, &turn, &back);
    DrawBoundingBox(&m_Box, &world, 0xA0A0C0FFu);
    ZQ2D_SetClipZone(&saved);
}

void tZQModel::tLOD::Preview(float& X, float& Y)
{
    Y = ZQFont_DrawString(X, Y, "LOD number:\t%d", static_cast<int>(m_LODNum));
    Y = ZQFont_DrawString(X, Y, "Distance:\t%.2f", static_cast<double>(m_Distance));
    Y = ZQFont_DrawString(X, Y, "Num meshes:\t%d", static_cast<int>(m_NumMeshes));
}

void tZQModel::tMesh::Preview(float& X, float& Y)
{
    auto* pModel = static_cast<tZQModel*>(GetParent());
    // A model that is not meant to be rendered gets neither picture nor text, and Y stays where it
    // was.
    if ((pModel->GetModelFlags() & MODELFLAG_NOTRENDERABLE) != 0)
        return;
    // The search ends with the first level that lists the mesh. It stays at -1 when none does;
    // then the drawing is skipped and the text alone appears.
    long lod = -1;
    for (long l = 0; l < pModel->GetNumLODs() && lod < 0; ++l)
    {
        const tLOD* pLOD = pModel->GetLOD(l);
        for (long m = 0; pLOD != nullptr && m < pLOD->GetNumMeshes(); ++m)
            if (pLOD->GetMesh(m) == this)
                lod = l;
    }

    // The mesh alone, in the level of detail that lists it: posed by its skeleton's bind matrices when it is
    // skinned, else turning about its box's centre.
    if (lod >= 0)
    {
        const tZQ2DBox saved = *ZQ2D_GetClipZone();
        ZQ2D_SetClipZone(nullptr);
        // The same order as in the model's preview: set up the sort, plot, draw the sorted meshes,
        // release.
        tZQBinSort::InitSort(GetNumSortBins(), 256, 2048);
        pModel->SetVisible(true);
        const zqvector centre((m_Bounds.m_Min.X + m_Bounds.m_Max.X) * 0.5f,
                              (m_Bounds.m_Min.Y + m_Bounds.m_Max.Y) * 0.5f,
                              (m_Bounds.m_Min.Z + m_Bounds.m_Max.Z) * 0.5f, 0.0f);
        AimCamera(centre, m_Bounds.GetMaxBound() / 0.5f);
        ZQModelViewer::CreateLight();
        AdvanceAngles();
        // The skeleton is level 0's, even when the mesh belongs to another level.
        tZQSkeleton* pSkel = pModel->GetLOD(0)->GetSkel();
        if (pSkel != nullptr)
        {
            // The turn passed here is the unity matrix, so a skinned mesh stands still in its bind
            // pose, although the shared angles have moved on.
            const std::vector<msmatrix> stack = BindStack(*pModel, *pSkel, *ZQMatrix_GetUnity());
            // The last argument singles out this mesh, where the model's preview passes null.
            pModel->PlotModel(stack.empty() ? ZQMatrix_GetUnity() : stack.data(), lod, this);
        }
        else
        {
            const msmatrix world = TurnAbout(centre);
            pModel->PlotModel(&world, lod, this);
        }
        tZQBinSort::SortMeshList(0x1B);
        tZQBinSort::Release();
        // PlotModel works on the model that owns the mesh, so that model's matrices are put back
        // for its other users.
        RestoreStack(*pModel);
        ZQ2D_SetClipZone(&saved);
    }

    const auto d = [](float f) { return static_cast<double>(f); };
    Y = ZQFont_DrawString(X, Y, "Material:\t%s", m_pMaterial != nullptr ? m_pMaterial->GetName() : "");
    Y = ZQFont_DrawString(X, Y, "Sort Bias:\t%.1f", d(m_BiasSort));
    Y = ZQFont_DrawString(X, Y, "Bound min:\t(%.1f, %.1f, %.1f)", d(m_Bounds.m_Min.X), d(m_Bounds.m_Min.Y),
                          d(m_Bounds.m_Min.Z));
    Y = ZQFont_DrawString(X, Y, "Bound max:\t(%.1f, %.1f, %.1f)", d(m_Bounds.m_Max.X), d(m_Bounds.m_Max.Y),
                          d(m_Bounds.m_Max.Z));
    Y = ZQFont_DrawString(X, Y, "Vertices:\t%d", static_cast<int>(m_TotalNumPoints));
    Y = ZQFont_DrawString(X, Y, "Primitives:\t%d", static_cast<int>(m_NumPrims));
    Y = ZQFont_DrawString(X, Y, "Input polys:\t%d", static_cast<int>(m_MeshPolys));
    Y = ZQFont_DrawString(X, Y, "Render polys:\t%d", static_cast<int>(m_TotalPolys));
    Y = ZQFont_DrawString(X, Y, "Degenerates:\t%d", static_cast<int>(m_NumDegens));
    // The same sums as in the model's preview, for one mesh: 90 polygons and 30 degenerates make
    // 120, a share of 25.0 percent, and 6 primitives then have a strip length of 20.00. A zero
    // total or primitive count leaves out its line.
    const long drawn = static_cast<long>(m_NumDegens) + m_MeshPolys;
    if (drawn > 0)
        Y = ZQFont_DrawString(X, Y, "Degenerate %%:\t%.1f",
                              d(100.0f * static_cast<float>(m_NumDegens) / static_cast<float>(drawn)));
    if (m_NumPrims > 0)
        Y = ZQFont_DrawString(X, Y, "Strip length:\t%.2f",
                              d(static_cast<float>(drawn) / static_cast<float>(m_NumPrims)));
    // Shows -1 for a mesh that no level of detail lists.
    Y = ZQFont_DrawString(X, Y, "LOD number:\t%ld", lod);
    // No mesh of this platform carries an info text of its own.
    Y = ZQFont_DrawString(X, Y, "Mesh info: \t%s", "");
}

void tZQModel::tMesh::DebugSelectChunk(tZQAssetDebugList& rList)
{
    rList.AddRow(nullptr, DisplayMesh, this, nullptr, "Display Mesh");
}

void tZQModel::tData::Preview(float& X, float& Y)
{
    Y = ZQFont_DrawString(X, Y, "Num points:\t%d", static_cast<int>(m_NumPoints));
    Y = ZQFont_DrawString(X, Y, "Num streams:\t%d", static_cast<int>(m_NumStreams));
    for (int i = 0; i < MAX_STREAMS; ++i)
    {
        const int type = m_Streams[i];
        // DATA_END is tested before the range check, so it gets its own name wherever its value
        // lies, and the table is read only for types from 0 up to DATA_MAX.
        const char* pName = type == DATA_END               ? "DATA_END"
                            : type >= 0 && type < DATA_MAX ? s_DataStreamNames[type]
                                                           : "Unknown data";
        Y = ZQFont_DrawString(X, Y, "Stream %d:\t%s", i, pName);
        // The end marker is drawn as the last row, and entries after it are not looked at. A list
        // without a marker stops at MAX_STREAMS.
        if (type == DATA_END)
            break;
    }
}

void tWIIModel::tData::Preview(float& X, float& Y)
{
    // Draws the common lines first; they move Y down, so the two sizes follow below them.
    tZQModel::tData::Preview(X, Y);
    // Bytes per vertex times the number of points: a stride of 24 with 100 points gives 2400. The
    // stride is widened to long before it is multiplied.
    Y = ZQFont_DrawString(X, Y, "Old Vertex DataSize:\t%ld", static_cast<long>(m_OldStride) * m_NumPoints);
    Y = ZQFont_DrawString(X, Y, "New Vertex DataSize:\t%ld", static_cast<long>(m_Stride) * m_NumPoints);
}

void tZQModel::tWeight::Preview(float& X, float& Y)
{
    Y = ZQFont_DrawString(X, Y, "Num verts:\t%d", static_cast<int>(m_NumVerts));
    Y = ZQFont_DrawString(X, Y, "Max weights:\t%d", static_cast<int>(m_MaxWeightsPerBone));
}

void tZQModel::tInfo::Preview(float& X, float& Y)
{
    // Passing a null pointer to %s is undefined, so missing texts are drawn as empty ones.
    const auto text = [](const char* p) { return p != nullptr ? p : ""; };
    Y = ZQFont_DrawString(X, Y, "Date:\t\t%s", text(m_pDate));
    Y = ZQFont_DrawString(X, Y, "Time:\t\t%s", text(m_pTime));
    Y = ZQFont_DrawString(X, Y, "User:\t\t%s", text(m_pUserName));
    Y = ZQFont_DrawString(X, Y, "Exporter:\t%s", text(m_pExporter));
    Y = ZQFont_DrawString(X, Y, "Version:\t%s", text(m_pVersion));
    // The comment may run over several lines: they start right of the label, not under it.
    zqfontstyle style;
    const float indent = ZQFont_GetWidth(&style, "Comment:        ", nullptr);
    const float labelBottom = ZQFont_DrawString(X, Y, "Comment:\t ");
    // Label and comment start at the same Y, which is not changed until both are drawn. The larger
    // of the two ends is taken, so the next line clears a long comment and an empty one does not
    // pull it up over the label.
    Y = std::max(labelBottom, ZQFont_DrawString(X + indent, Y, "%s", text(m_pComment)));
}

void tZQModel::tRTree::Preview(float& X, float& Y)
{
    Y = ZQFont_DrawString(X, Y, "Flags:\t\t%d", static_cast<int>(m_Flags));
    Y = ZQFont_DrawString(X, Y, "Num Records:\t\t%d", static_cast<int>(m_RecordCount));
}
