// Skinned models: the skin of every mesh built at the end of the load (its used points quantised and sorted into
// bone lists, its display list renumbered to the skinned output vertices), the per-frame bone matrices (posed x
// inverse bind, reordered for the skinning), the culling box around the posed bones, and the skinning of each mesh
// at most once a frame when it is drawn. The Wii model's visibility test is here: hidden and wholly transparent
// models are culled, skinned ones by their bones.
#include "Platform/OS/OS.h"
#include "Platform/OS/OSCache.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/WIIModelData.h"
#include "ZQModel/ZQSkeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace
{
// Rows 0 to 2: the basis columns of the transform; row 3: its translation.
void Reorder(const msmatrix& m, float (&ro)[4][3])
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            ro[r][c] = m.m44[c][r];
    for (int c = 0; c < 3; ++c)
        ro[3][c] = m.m44[c][3];
}

// Three values of an array of the given component type (16-bit with Fraction bits, else floats).
void Read3(const uint8_t* p, long Format, long Fraction, float* pOut)
{
    if (Format == tWIIModel::tData::FORMAT_S16)
    {
        const float scale = std::ldexp(1.0f, -static_cast<int>(Fraction));
        for (int c = 0; c < 3; ++c)
        {
            int16_t v;
            std::memcpy(&v, p + 2 * c, 2);
            pOut[c] = static_cast<float>(v) * scale;
        }
    }
    else
        std::memcpy(pOut, p, 3 * sizeof(float));
}

// The highest bone any list of the skin reads.
long HighestBone(const WIISkin::tSKNHeader& rSkin)
{
    long top = -1;
    for (long i = 0; i < rSkin.GetNumSK1List(); ++i)
        top = std::max<long>(top, rSkin.GetSK1List(i)->Bone);
    for (long i = 0; i < rSkin.GetNumSK2List(); ++i)
        top = std::max<long>(top, std::max(rSkin.GetSK2List(i)->Bone1, rSkin.GetSK2List(i)->Bone2));
    for (long i = 0; i < rSkin.GetNumSKAcc1List(); ++i)
        top = std::max<long>(top, rSkin.GetSKAcc1List(i)->Bone1);
    return top;
}

tZQSkeleton* SkeletonOf(const tZQModel& rModel, long Lod)
{
    const tZQModel::tLOD* pLOD = Lod >= 0 && Lod < rModel.GetNumLODs() ? rModel.GetLOD(Lod) : nullptr;
    return pLOD != nullptr ? pLOD->GetSkel() : nullptr;
}
} // namespace

// ---- Building ------------------------------------------------------------------------------------------------------

void tWIIModel::BuildSkinData()
{
    const OSTime start = OSGetTime();
    // One position shift for every skin of the model, from its largest coordinate.
    float maxCoord = 0.0f;
    for (long lod = 0; m_ppLODs != nullptr && lod < m_NumLODs; ++lod)
        for (long m = 0; m < m_ppLODs[lod]->GetNumMeshes(); ++m)
            if (tZQModel::tMesh* p = m_ppLODs[lod]->GetMesh(m))
                maxCoord = std::max(maxCoord, static_cast<tMesh*>(p)->GetMaxCoordValue());
    const long shift = WIISkin::PositionShift(maxCoord);
    for (long lod = 0; m_ppLODs != nullptr && lod < m_NumLODs; ++lod)
    {
        const tZQSkeleton* pSkel = m_ppLODs[lod]->GetSkel();
        const long bones = pSkel != nullptr ? pSkel->GetNumBones() : 0;
        for (long m = 0; m < m_ppLODs[lod]->GetNumMeshes(); ++m)
            if (tZQModel::tMesh* p = m_ppLODs[lod]->GetMesh(m))
                static_cast<tMesh*>(p)->BuildSkin(shift, bones, m);
    }
    ZQDebug_Printf("Converting skinned model %s took %dms\n", GetName(),
                   static_cast<int>(OSTicksToMilliseconds(OSGetTime() - start)));
}

bool tWIIModel::tMesh::BuildSkin(long Shift, long NumBones, long MeshIndex)
{
    (void)MeshIndex;
    tWIIModel& rModel = *static_cast<tWIIModel*>(GetParent());
    if (m_pSkinIndices == nullptr)
    {
        ZQASSERT(false, "6@;Mesh is missing skinning info!");
        return false;
    }
    tWIIModel::tData* pPos = m_pAttribData[ATTR_POSITION];
    if (pPos == nullptr || !HasAttrib(ATTR_POSITION) || m_DisplayList.start == nullptr || !m_bOwnDisplayList)
    {
        ZQASSERTF(false, ("6@;Skinned mesh has no positions to skin (%s)", rModel.GetName()));
        return false;
    }
    if (m_pWeightChunk == nullptr)
    {
        ZQASSERTF(false, ("6@;Skinned mesh has no weights (%s)", rModel.GetName()));
        return false;
    }
    const long posStream = m_AttribStream[ATTR_POSITION];
    tWIIModel::tData* pNrm = HasAttrib(ATTR_NORMAL) ? m_pAttribData[ATTR_NORMAL] : nullptr;
    const long nrmStream = m_AttribStream[ATTR_NORMAL];
    const long numPoints = pPos->GetNumPoints() + pPos->GetNumMorphPoints();
    if (numPoints <= 0 || numPoints > 65536)
        return false;

    // The points the mesh uses, in ascending order: each becomes one skin record.
    std::vector<uint8_t> used(static_cast<size_t>(numPoints), 0);
    for (long k = 0; k < m_TotalNumPoints; ++k)
    {
        const long i = m_pSkinIndices[2 * k];
        if (i >= numPoints)
        {
            ZQASSERTF(false, ("iPos out of range (%d)", static_cast<int>(i)));
            continue;
        }
        used[static_cast<size_t>(i)] = 1;
    }
    std::vector<WIISkin::tSkinPoint> points;
    std::vector<long> pointOf;
    for (long i = 0; i < numPoints; ++i)
    {
        if (used[static_cast<size_t>(i)] == 0)
            continue;
        WIISkin::tSkinPoint p{};
        // Base vertices from the converted arrays; delta points from their base slots, which hold floats.
        const bool bDirect = i < pPos->GetNumPoints();
        const uint8_t* pP = pPos->GetData(posStream, 0, i);
        if (pP == nullptr)
            return false;
        Read3(pP, bDirect ? pPos->GetStreamFormat(posStream) : static_cast<long>(tWIIModel::tData::FORMAT_F32),
              pPos->GetStreamPrecision(posStream), p.Pos);
        p.Nrm[2] = 1.0f;
        if (pNrm != nullptr && i < pNrm->GetNumPoints() + pNrm->GetNumMorphPoints())
        {
            const bool bNrmDirect = i < pNrm->GetNumPoints();
            if (const uint8_t* pN = pNrm->GetData(nrmStream, 0, i))
                Read3(pN, bNrmDirect ? pNrm->GetStreamFormat(nrmStream) : static_cast<long>(tWIIModel::tData::FORMAT_F32),
                      pNrm->GetStreamPrecision(nrmStream), p.Nrm);
        }
        if (i >= m_pWeightChunk->GetNumVerts())
        {
            ZQASSERTF(false, ("6@;Skinned point %d has no weights (%s)", static_cast<int>(i), rModel.GetName()));
            return false;
        }
        const tZQModel::tZQVertexWeight* pW = m_pWeightChunk->GetVertWeight(i);
        p.NumBones = pW->m_NumBones;
        for (long b = 0; b < 4 && b < pW->m_NumBones; ++b)
        {
            p.Bone[b] = pW->m_BoneIndex[b];
            p.Weight[b] = pW->m_Weight[b];
        }
        points.push_back(p);
        pointOf.push_back(i);
    }
    std::vector<uint16_t> ids(points.size(), 0);
    std::vector<WIISkin::tSkinCopies> copies(points.size());
    WIISkin::tSKNHeader* pSkin = WIISkin::BuildSkin(points.data(), static_cast<long>(points.size()), NumBones, Shift,
                                                    rModel.GetName(), ids.data(), copies.data());
    if (pSkin == nullptr)
        return false;
    FreeSkin();
    m_pSkinData = pSkin;
    m_bOwnSkinData = true;
    if (m_pMorphLOD != nullptr &&
        !RecordMorphCopies(pPos, pointOf.data(), copies.data(), static_cast<long>(pointOf.size()), Shift))
    {
        FreeSkin();
        return false;
    }
    DCFlushRange(pSkin, static_cast<uint32_t>(pSkin->GetClaimSize()));

    // The display list names the output vertex of each point, for its position and its normal.
    std::vector<uint16_t> vertexOf(static_cast<size_t>(numPoints), 0);
    for (size_t r = 0; r < pointOf.size(); ++r)
        vertexOf[static_cast<size_t>(pointOf[r])] = ids[r];
    long stride = 0;
    for (int a = 0; a < NUM_ATTRIBS; ++a)
        if (HasAttrib(a))
            stride += m_DLAttribSize[a];
    WIISkin::RewriteDisplayList(m_DisplayList.start, m_DisplayList.length, stride, HasAttrib(ATTR_NORMAL),
                                vertexOf.data(), numPoints);
    DCFlushRange(m_DisplayList.start, m_DisplayList.length);

    const size_t bytes = WIISkin::OutputBytes(pSkin);
    m_pSkinVB = static_cast<WIISkin::tSKOVertex*>(::operator new[](bytes, std::align_val_t{32}, std::nothrow));
    ZQASSERTL(m_pSkinVB != nullptr, ASSERT_DEFAULT, "Failed to claim output VB for skin");
    if (m_pSkinVB == nullptr)
    {
        FreeSkin();
        return false;
    }
    // Filler vertices are never drawn; zero keeps every byte the graphics processor may fetch defined.
    std::memset(m_pSkinVB, 0, bytes);
    m_bOwnSkinVB = true;
    TargetSkinVB();
    FreeLists(true);
    return true;
}

bool tWIIModel::tMesh::RecordMorphCopies(tWIIModel::tData* pPos, const long* pPointOf,
                                         const WIISkin::tSkinCopies* pCopies, long Count, long Shift)
{
    const long n = pPos->GetNumPoints();
    // The highest morph point the mesh uses sets the length of the index list.
    long covered = 0, pointers = 0;
    for (long r = 0; r < Count; ++r)
        if (pPointOf[r] >= n)
        {
            covered = std::max(covered, pPointOf[r] - n + 1);
            pointers += pCopies[r].Count;
        }
    if (covered == 0)
        return true;
    tMorphLOD::tChunkInfo* pInfo = nullptr;
    for (int c = 0; c < m_pMorphLOD->NumChunks && pInfo == nullptr; ++c)
        if (m_pMorphLOD->Chunks[c].pDataChunk == pPos)
            pInfo = &m_pMorphLOD->Chunks[c];
    if (pInfo == nullptr)
    {
        if (m_pMorphLOD->NumChunks >= tMorphLOD::MAX_CHUNKS)
            return false;
        pInfo = &m_pMorphLOD->Chunks[m_pMorphLOD->NumChunks++];
    }
    delete[] pInfo->pIndices;
    delete[] pInfo->ppPoints;
    *pInfo = {pPos, static_cast<int32_t>(Shift), 0, 0, nullptr, nullptr};
    // Both counts are 16-bit: a mesh with more copies than that cannot have its morph recorded.
    if (covered + 1 > 0xFFFF || pointers > 0xFFFF)
    {
        ZQASSERTF(false, ("6@;Too many morphed points in a skinned mesh of %s", GetParent()->GetName()));
        return false;
    }
    pInfo->NumIndices = static_cast<uint16_t>(covered + 1);
    pInfo->NumPointers = static_cast<uint16_t>(pointers);
    pInfo->pIndices = new uint16_t[static_cast<size_t>(covered + 1)]();
    pInfo->ppPoints = new WIISkin::tSKIVertex*[static_cast<size_t>(pointers > 0 ? pointers : 1)]();
    // Each morph point's copies are counted, the counts turned into running starts, and the copies filled in.
    for (long r = 0; r < Count; ++r)
        if (pPointOf[r] >= n)
            pInfo->pIndices[pPointOf[r] - n] = static_cast<uint16_t>(pCopies[r].Count);
    uint16_t start = 0;
    for (long m = 0; m < covered + 1; ++m)
    {
        const uint16_t c = pInfo->pIndices[m];
        pInfo->pIndices[m] = start;
        start = static_cast<uint16_t>(start + c);
    }
    WIISkin::tSKIVertex* pBase = m_pSkinData->GetVertices();
    for (long r = 0; r < Count; ++r)
        if (pPointOf[r] >= n)
            for (long k = 0; k < pCopies[r].Count; ++k)
                pInfo->ppPoints[pInfo->pIndices[pPointOf[r] - n] + k] = pBase + pCopies[r].Vertex[k];
    return true;
}

void tWIIModel::tMesh::TargetSkinVB()
{
    const WIISkin::tSKNHeader* pSkin = GetSkinData();
    const long n = pSkin != nullptr ? pSkin->GetNumVertices() : 0;
    uint8_t* pVB = reinterpret_cast<uint8_t*>(m_pSkinVB);
    m_pAttrib[ATTR_POSITION] = pVB;
    m_AttribStride[ATTR_POSITION] = sizeof(WIISkin::tSKOVertex);
    m_AttribFormat[ATTR_POSITION] = tWIIModel::tData::FORMAT_F32;
    m_Precisions[ATTR_POSITION] = 0;
    m_nVertices[ATTR_POSITION] = static_cast<uint16_t>(n);
    m_pAttrib[ATTR_NORMAL] = pVB + 12;
    m_AttribStride[ATTR_NORMAL] = sizeof(WIISkin::tSKOVertex);
    m_AttribFormat[ATTR_NORMAL] = tWIIModel::tData::FORMAT_S16;
    m_Precisions[ATTR_NORMAL] = 14;
    m_nVertices[ATTR_NORMAL] = static_cast<uint16_t>(n);
}

void tWIIModel::tMesh::DropSkinIndices()
{
    if (m_bOwnSkinIndices)
        delete[] m_pSkinIndices;
    m_pSkinIndices = nullptr;
    m_bOwnSkinIndices = false;
}

// ---- Each frame ----------------------------------------------------------------------------------------------------

WIISkin::tSKNHeader* tWIIModel::tMesh::GetSkinData() const
{
    ZQASSERTL(static_cast<const tWIIModel*>(GetParent())->FlagIsSet(FLAG_SKIN), ASSERT_CONDITION,
              "static_cast<const tWIIModel*>(GetParent())->FlagIsSet(SKIN)");
    for (const tMesh* p = this; p != nullptr; p = static_cast<const tMesh*>(p->ReferenceOf()))
        if (p->m_pSkinData != nullptr)
            return p->m_pSkinData;
    return nullptr;
}

tWIIModel::tMesh* tWIIModel::tMesh::SkinOwner()
{
    for (tMesh* p = this; p != nullptr; p = static_cast<tMesh*>(p->ReferenceOf()))
        if (p->m_bOwnSkinVB)
            return p;
    return this;
}

bool tWIIModel::tMesh::NeedToSkin()
{
    tMesh* pOwner = SkinOwner();
    if (pOwner != this)
        return pOwner->NeedToSkin();
    if (m_Skinned)
        return false;
    m_Skinned = true;
    const WIISkin::tSKNHeader* pSkin = GetSkinData();
    return pSkin == nullptr || pSkin->GetSingleBone() < 0;
}

void tWIIModel::tMesh::UpdateSkinnedVertices(tWIIModel* pModel)
{
    ZQASSERTL(pModel->FlagIsSet(FLAG_SKIN), ASSERT_CONDITION, "static_cast<tWIIModel*>(pModel)->FlagIsSet(SKIN)");
    const WIISkin::tSKNHeader* pSkin = GetSkinData();
    ZQASSERTL(pSkin != nullptr, ASSERT_CONDITION, "pSkin");
    if (pSkin == nullptr)
        return;
    const uint32_t bytes = static_cast<uint32_t>(WIISkin::OutputBytes(pSkin));
    if (NeedToSkin())
    {
        ZQASSERTL(m_pSkinVB != nullptr, ASSERT_CONDITION, "m_pSkinVB");
        // Before the model's first Process there are no bone matrices, and a level of detail on a smaller skeleton
        // than this mesh's has too few: the buffer keeps what it holds.
        if (m_pSkinVB != nullptr && pModel->GetROPlotStack() != nullptr &&
            HighestBone(*pSkin) < pModel->GetROPlotBones())
        {
            pSkin->SkinVerts(m_pSkinVB, pModel->GetROPlotStack());
            DCFlushRange(m_pSkinVB, bytes);
        }
    }
    else if (pSkin->GetSingleBone() >= 0 && !m_EverSkinned && m_pSkinVB != nullptr)
    {
        // Into the bone's space once; the bone's matrix then places the mesh like a rigid one.
        const long lod = pModel->GetLODNumber() >= 0 ? pModel->GetLODNumber() : 0;
        const tZQSkeleton* pSkel = SkeletonOf(*pModel, lod);
        const tZQSkeleton* pBind = SkeletonOf(*pModel, 0);
        const long n = pSkel != nullptr ? pSkel->GetNumBones() : 0;
        const long count = n > 0 ? n : 1;
        std::unique_ptr<float[][4][3]> stack(new float[static_cast<size_t>(count)][4][3]);
        for (long i = 0; i < count; ++i)
        {
            const msmatrix* pInv =
                pBind != nullptr && i < pBind->GetNumBones() ? pBind->GetInvBone(i) : ZQMatrix_GetUnity();
            Reorder(*pInv, stack[i]);
        }
        if (pSkin->GetSingleBone() < count)
        {
            pSkin->SkinVerts(m_pSkinVB, stack.get());
            DCFlushRange(m_pSkinVB, bytes);
        }
    }
    m_EverSkinned = true;
}

void tWIIModel::BuildROPlotStack()
{
    const tZQSkeleton* pSkel = SkeletonOf(*this, m_LODNumber);
    const long n = pSkel != nullptr ? pSkel->GetNumBones() : 0;
    if (n <= 0 || m_pMatrixStack == nullptr || m_pPlotStack == nullptr)
        return;
    if (m_pROPlotStack == nullptr || m_ROPlotBones < n)
    {
        delete[] m_pROPlotStack;
        m_pROPlotStack = new float[static_cast<size_t>(n)][4][3];
        m_ROPlotBones = n;
    }
    // The stacks hold LOD 0's bones; bones a finer skeleton adds beyond them stay at their bind pose.
    for (long i = 0; i < n; ++i)
    {
        msmatrix plot = *ZQMatrix_GetUnity();
        if (i < m_StackSize)
        {
            ZQMatrix_Multiply(&plot, &m_pMatrixStack[i], pSkel->GetInvBone(i));
            m_pPlotStack[i] = plot;
        }
        Reorder(plot, m_pROPlotStack[i]);
    }
    if (!GetEnableReskinning())
        return;
    // Every mesh drawn this frame is skinned again on its first draw; a reference that shares its source's buffer
    // clears its source's flag.
    const auto clear = [](tZQModel* pModel, long Lod)
    {
        if (pModel == nullptr || Lod < 0 || Lod >= pModel->GetNumLODs())
            return;
        const tLOD* pLOD = pModel->GetLOD(Lod);
        for (long m = 0; pLOD != nullptr && m < pLOD->GetNumMeshes(); ++m)
            if (tZQModel::tMesh* p = pLOD->GetMesh(m))
                static_cast<tMesh*>(p)->SkinOwner()->ClearSkinned();
    };
    clear(this, m_LODNumber);
    clear(m_pShadow, m_LODNumber);
}

tZQCullResult tWIIModel::ModelCullResult(tZQCullResult Parent, zqcamera* pCamera)
{
    const tZQSkeleton* pSkel = SkeletonOf(*this, 0);
    const long bones = pSkel != nullptr ? std::min<long>(pSkel->GetNumBones(), m_StackSize) : 0;
    if ((m_ModelFlags & MODELFLAG_MULTIPLEINSTANCE) && !FlagIsSet(FLAG_SKIN) && m_pBounds != nullptr &&
        m_pMatrixStack != nullptr)
    {
        // The instances are placed relative to matrix 0: the group's volume holds them all.
        if (m_pBounds->GetFlags() & 1)
            return ZQCull_BoxInFrustum(m_pMatrixStack, &m_pBounds->GetGroupCullBox(), 0);
        const tZQCullSphere group = m_pBounds->GetGroupCullSphere();
        return ZQCull_SphereInFrustum(m_pMatrixStack, &group, 0);
    }
    if (!FlagIsSet(FLAG_SKIN) || m_pBounds == nullptr || m_pMatrixStack == nullptr || bones <= 0)
        return tZQModel::IsVisible(Parent, pCamera);
    // Nothing of the model reaches farther from its root than the largest radius.
    const tZQCullSphere reach{zqvector(0.0f, 0.0f, 0.0f, 0.0f), m_pBounds->GetMaxRadius()};
    if (ZQCull_SphereInFrustum(m_pMatrixStack, &reach, 0) == ZQCULL_CULLED)
        return ZQCULL_CULLED;
    // The box around the posed bones, padded to cover the flesh around them, in world space.
    tZQCullBox box;
    box.m_Min = zqvector(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.0f);
    box.m_Max = zqvector(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 0.0f);
    for (long i = 0; i < bones; ++i)
    {
        const msmatrix& m = m_pMatrixStack[i];
        box.m_Min = zqvector(std::min(box.m_Min.X, m.m44[0][3]), std::min(box.m_Min.Y, m.m44[1][3]),
                             std::min(box.m_Min.Z, m.m44[2][3]), 0.0f);
        box.m_Max = zqvector(std::max(box.m_Max.X, m.m44[0][3]), std::max(box.m_Max.Y, m.m44[1][3]),
                             std::max(box.m_Max.Z, m.m44[2][3]), 0.0f);
    }
    const float pad = m_pBounds->GetVolumePadding();
    box.m_Min = zqvector(box.m_Min.X - pad, box.m_Min.Y - pad, box.m_Min.Z - pad, 0.0f);
    box.m_Max = zqvector(box.m_Max.X + pad, box.m_Max.Y + pad, box.m_Max.Z + pad, 0.0f);
    const float extent =
        std::max({box.m_Max.X - box.m_Min.X, box.m_Max.Y - box.m_Min.Y, box.m_Max.Z - box.m_Min.Z});
    ZQASSERTF(extent > pad, ("6^;Skinned model has no translation on any of its bones! (%s)", GetName()));
    m_pBounds->m_Box = box;
    const zqvector mid((box.m_Min.X + box.m_Max.X) * 0.5f, (box.m_Min.Y + box.m_Max.Y) * 0.5f,
                       (box.m_Min.Z + box.m_Max.Z) * 0.5f, 0.0f);
    msmatrix inverse = *ZQMatrix_GetUnity();
    ZQMatrix_Invert(&inverse, &m_pMatrixStack[0]);
    zqvector centre(0.0f);
    ZQVector_TransformCoord(&centre, &mid, &inverse);
    m_pBounds->m_Radius = extent * 0.5f;
    m_pBounds->m_Centre = centre;
    m_Centre = centre;
    if (m_pBounds->GetFlags() & 1)
        return ZQCull_BoxInFrustum(ZQMatrix_GetUnity(), &box, 0);
    const tZQCullSphere sphere = m_pBounds->GetCullSphere();
    return ZQCull_SphereInFrustum(m_pMatrixStack, &sphere, 0);
}
