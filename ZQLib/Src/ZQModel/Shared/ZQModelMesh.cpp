// The shared half of the mesh chunk, the mesh sort table, and the collision data built from a mesh's primitives.
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/ZQMaterial.h"
#include "ZQModel/ZQModel.h"

#include <cstdlib>
#include <cstring>

// Keeps the table that gives sort bins their sort types, loads a mesh chunk with its data
// references, and builds collision triangles from primitives' points. Building runs in order: the
// mesh's CollisionInit makes the arrays, CollisionPrimInit starts a primitive, CollisionAddPoint
// takes its points and CollisionEnd trims the triangles. The model's CollisionInit then passes the
// remap tables to the tree and looks for edges. The point state is static, so one primitive must
// be finished before the next starts, whichever mesh it belongs to. m_bSharedCollision marks a
// mesh that borrows its collision data and must not delete it.
int32_t tZQModel::tMesh::m_NumSortBins = 8;
// Indexed by bin number and shared by all meshes, so a change here affects each mesh whose
// m_SortBin names that bin.
tZQModel::tMesh::tSortType tZQModel::tMesh::m_SortType[MAX_SORT_BINS] = {
    SORT_NONE, SORT_MATERIAL, SORT_DISTANCE, SORT_DISTMAT, SORT_NONE, SORT_NONE, SORT_NONE, SORT_NONE};
// The two points the next triangle builds on. They mean something only once s_Index has reached 2.
zqvector tZQModel::tMesh::s_LastTwo[2];
int32_t tZQModel::tMesh::s_Index = 0;
int32_t tZQModel::tMesh::s_CollisionPrimType = 0;

// ---- Sort table ------------------------------------------------------------------------------------------------

void tZQModel::tMesh::SetNumSortBins(long n)
{
    // Clamps to the table's size: -1 gives 0, and a count above MAX_SORT_BINS gives MAX_SORT_BINS.
    // The types already set are left alone.
    m_NumSortBins = static_cast<int32_t>(n < 0 ? 0 : (n > MAX_SORT_BINS ? MAX_SORT_BINS : n));
}

void tZQModel::tMesh::SetSortType(long Bin, tSortType Type)
{
    // The test is against the table's size, not m_NumSortBins, so a bin can be given its type
    // before the count is raised to include it. A bin outside the table is ignored.
    if (Bin >= 0 && Bin < MAX_SORT_BINS)
        m_SortType[Bin] = Type;
}

tZQModel::tMesh::tSortType tZQModel::tMesh::GetBinSortType(long Bin)
{
    // A bin outside the table reads as SORT_NONE, so a mesh with an odd m_SortBin is still
    // handled.
    return Bin >= 0 && Bin < MAX_SORT_BINS ? m_SortType[Bin] : SORT_NONE;
}

tZQModel::tMesh::tSortType tZQModel::tMesh::GetSortType() const
{
    return GetBinSortType(m_SortBin);
}

void tZQModel::tMesh::ResetSort()
{
    const tSortType type = GetSortType();
    // The material holds sort state that matters just for the two types that sort by material; for
    // other types it is left untouched.
    if ((type == SORT_MATERIAL || type == SORT_DISTMAT) && m_pMaterial != nullptr)
        m_pMaterial->ResetSort();
}

// ---- Mesh ------------------------------------------------------------------------------------------------------

tZQModel::tMesh::tMesh(int32_t UniqueID, tZQAsset& rParent)
    : tChunk(UniqueID, rParent), m_pMaterial(nullptr), m_Bounds(), m_TotalNumPoints(0), m_NumPrims(0), m_BiasZ(0),
      m_BiasSort(0.0f), m_MeshPolys(0), m_NumDegens(0), m_TotalPolys(0), m_DataIDs{}, m_pCollision(nullptr),
      m_bSharedCollision(false), m_NumNormIndices(0), m_NumImpliedIndices(0), m_NormIndexStride(0),
      m_ImpliedIndexStride(0), m_Visible(true), m_SortBin(0)
{
    m_Bounds.m_Min = m_Bounds.m_Max = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
}

tZQModel::tMesh::~tMesh()
{
    // Gives back the material reference and deletes collision data the mesh owns.
    tMesh::Reset();
}

const tZQAsset::tChunk::tType* tZQModel::tMesh::GetType() const
{
    return static_cast<tZQModel::tType&>(tZQModel::GetAssetType()).FindChunkType(TypeID());
}

void tZQModel::tMesh::Reset()
{
    // Borrowed collision data belongs to another mesh, so here the pointer is merely forgotten.
    // The flag has to be tested before it is cleared below, or the borrower would delete the
    // owner's data.
    if (!m_bSharedCollision)
        CollisionDestroy();
    m_pCollision = nullptr;
    m_bSharedCollision = false;
    // The mesh holds one reference on its material; it is dropped before the pointer is cleared.
    if (m_pMaterial != nullptr)
        m_pMaterial->DecRef();
    m_pMaterial = nullptr;
    m_Bounds.m_Min = m_Bounds.m_Max = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    m_TotalNumPoints = 0;
    m_NumPrims = 0;
    m_BiasZ = 0;
    m_BiasSort = 0.0f;
    m_MeshPolys = 0;
    m_NumDegens = 0;
    m_TotalPolys = 0;
    m_NumNormIndices = 0;
    m_NumImpliedIndices = 0;
    m_NormIndexStride = 0;
    m_ImpliedIndexStride = 0;
    std::memset(m_DataIDs, 0, sizeof(m_DataIDs));
    m_Visible = true;
    m_SortBin = 0;
}

void tZQModel::tMesh::ChangeMaterial(tZQMaterial& rMaterial)
{
    // The new reference is taken before the old one is dropped. If rMaterial is already the mesh's
    // material, the other order could let its count reach zero in between.
    rMaterial.IncRef();
    if (m_pMaterial != nullptr)
        m_pMaterial->DecRef();
    m_pMaterial = &rMaterial;
}

bool tZQModel::tMesh::Load(tZQAssetFile& File, long, long Version)
{
    // Load adds to the index counts and strides below, so they must start from zero when a mesh is
    // loaded again. A false return further down leaves the mesh partly filled.
    Reset();
    if (Version > 5 || Version < 0)
    {
        ZQASSERTF(false, ("tZQModel::tMesh version %d unknown (try doing a code get)", static_cast<int>(Version)));
        return false;
    }
    char material[512];
    if (!File.GetStringRounded(material, sizeof(material)))
        return false;
    // A mesh without a material name is reported but still loads, with m_pMaterial null, so users
    // of the material have to test it.
    if (material[0] != 0)
        m_pMaterial = tZQMaterial::Find(material, true);
    else
        ZQASSERTF(false, ("Mesh Loaded with no Material Assigned (%s)", GetParent()->GetName()));

    uint32_t wedge = 0;
    // Six floats, minimum then maximum, with the fourth component of both corners set to 0.
    const auto readBox = [&]() {
        float f[6];
        if (!File.Get32s(f, 6))
            return false;
        m_Bounds.m_Min = zqvector(f[0], f[1], f[2], 0.0f);
        m_Bounds.m_Max = zqvector(f[3], f[4], f[5], 0.0f);
        return true;
    };
    // The fields depend on the version. Version 0 has none of them, so its counts stay 0. Version
    // 1 has three words, version 2 adds the box after them, and version 3 adds the two biases
    // after the box. Versions 4 and 5 put the box first and follow it with seven words.
    if (Version >= 1 && Version <= 3)
    {
        uint32_t w[3];
        if (!File.Get32s(w, 3))
            return false;
        wedge = w[0];
        m_TotalNumPoints = static_cast<int32_t>(w[1]);
        m_NumPrims = static_cast<int32_t>(w[2]);
        if (Version >= 2 && !readBox())
            return false;
        if (Version == 3 && (!File.Get32(&m_BiasZ) || !File.Get32(&m_BiasSort)))
            return false;
    }
    else if (Version >= 4)
    {
        int32_t w[7];
        if (!readBox() || !File.Get32s(w, 7))
            return false;
        wedge = static_cast<uint32_t>(w[0]);
        m_TotalNumPoints = w[1];
        m_NumPrims = w[2];
        m_BiasZ = w[3];
        // The seven words are read as integers, so the bits of the float are copied; a cast would
        // convert the number instead.
        std::memcpy(&m_BiasSort, &w[4], sizeof(float));
        m_MeshPolys = w[5];
        m_NumDegens = w[6];
    }
    (void)wedge; // wedge chunks are not a registered chunk type: the reference resolves to nothing
    tZQAsset& rModel = *GetParent();
    // Every slot is read from the file, even an empty one, to keep the read position right for the
    // slots after it.
    for (tDataID& id : m_DataIDs)
    {
        uint32_t chunkID = 0;
        int16_t offset = 0;
        uint8_t indexByte = 0, platformByte = 0;
        if (!File.Get32(&chunkID) || !File.Get16(&offset) || !File.Get8(&indexByte) || !File.Get8(&platformByte))
            return false;
        // The low three bits of indexByte are the index size, and its upper five become bits 8 to
        // 12 of the platform word. For example, indexByte 0x0A and platformByte 0x02 give index
        // size 2 and platform 0x102. Bit 12 is clear and bit 1 is set, so 0x300 is added and the
        // mask becomes 0x302.
        const uint32_t platform = platformByte | (static_cast<uint32_t>(indexByte >> 3) << 8);
        uint32_t mask = platform & 0xFFF;
        if ((platform & 0x1000) == 0 && (platform & 0x2))
            mask |= 0x300;
        id.m_pData = nullptr;
        id.m_Offset = offset;
        id.m_IndexSize = static_cast<uint8_t>(indexByte & 7);
        // Files up to version 4 get the fixed mask 0x3FF, whatever their bytes say.
        id.m_Platform = static_cast<uint16_t>(Version <= 4 ? 0x3FF : mask);
        // An empty slot keeps its offset, size and mask but has no data, and is left out of the
        // counts and strides.
        if (chunkID == 0)
            continue;
        id.m_pData = static_cast<tData*>(ResolveChunk(rModel, static_cast<int32_t>(chunkID), tData::TypeID()));
        if (id.m_IndexSize != 0)
        {
            ++m_NumNormIndices;
            m_NormIndexStride = static_cast<int8_t>(m_NormIndexStride + id.m_IndexSize);
        }
        else
        {
            ++m_NumImpliedIndices;
            // With no index size stored, the width follows from the number of points: 200 points
            // add 1 byte to the stride, 300 add 2 and 70000 add 4. Data that did not resolve
            // counts as 0 points and adds 1.
            const long points = id.m_pData != nullptr ? id.m_pData->GetNumPoints() : 0;
            m_ImpliedIndexStride = static_cast<int8_t>(m_ImpliedIndexStride + (points < 256 ? 1 : points < 65536 ? 2 : 4));
        }
    }
    return true;
}

bool tZQModel::tMesh::EndReference(tZQAsset&, unsigned long, tChunk* pRefChunk)
{
    // No chunk to fill is not an error.
    if (pRefChunk == nullptr)
        return true;
    tMesh& r = static_cast<tMesh&>(*pRefChunk);
    // Frees what the reference held before its pointers are overwritten. Reset also makes it
    // visible again; this mesh's own visibility is not copied.
    r.Reset();
    r.m_pMaterial = m_pMaterial;
    // Both meshes now hold the material, and each drops its own reference in Reset.
    if (r.m_pMaterial != nullptr)
        r.m_pMaterial->IncRef();
    r.m_Bounds = m_Bounds;
    r.m_BiasZ = m_BiasZ;
    r.m_BiasSort = m_BiasSort;
    r.m_TotalNumPoints = m_TotalNumPoints;
    r.m_NumPrims = m_NumPrims;
    r.SetSortBin(m_SortBin);
    r.m_MeshPolys = m_MeshPolys;
    r.m_NumDegens = m_NumDegens;
    r.m_TotalPolys = m_TotalPolys;
    r.m_pCollision = m_pCollision;
    // The reference borrows the collision data, so this mesh must keep it for as long as the
    // reference uses it. The flag is set even when there is none to borrow.
    r.m_bSharedCollision = true;
    std::memcpy(r.m_DataIDs, m_DataIDs, sizeof(m_DataIDs));
    r.m_NumNormIndices = m_NumNormIndices;
    r.m_NumImpliedIndices = m_NumImpliedIndices;
    r.m_NormIndexStride = m_NormIndexStride;
    r.m_ImpliedIndexStride = m_ImpliedIndexStride;
    return true;
}

// ---- Collision -------------------------------------------------------------------------------------------------

tZQModel::tCollision::tCollision(bool bEdges)
    : m_NumPolys(0), m_pPolyData(new tPoly[MAX_POLYS]), m_NumEdges(0), m_MaxEdges(bEdges ? MAX_EDGES : 0),
      m_pEdgeData(bEdges ? new tEdge[MAX_EDGES] : nullptr), m_RTreeRemap(new int32_t[MAX_REMAP]),
      m_RTreeRemapCount(0), m_RTreeRemapPoly(0), m_bReportedPolys(false), m_bReportedEdges(false),
      m_bReportedRemap(false)
{
}

tZQModel::tCollision::~tCollision()
{
    delete[] m_pPolyData;
    delete[] m_pEdgeData;
    delete[] m_RTreeRemap;
}

void tZQModel::tCollision::tPoly::Init(const zqvector& a, const zqvector& b, const zqvector& c)
{
    m_pVert[0] = a;
    m_pVert[1] = b;
    m_pVert[2] = c;
    zqvector ca(c.X - a.X, c.Y - a.Y, c.Z - a.Z, 0.0f);
    zqvector ba(b.X - a.X, b.Y - a.Y, b.Z - a.Z, 0.0f);
    // The winding decides which side the normal points to: swapping b and c turns it round, which
    // is what bFlip in CollisionAddPoint relies on.
    ZQVector_Cross(&m_Normal, &ca, &ba);
    ZQVector_Normalise(&m_Normal);
    m_Normal.pad = 0.0f;
    // Points p on the triangle's plane satisfy normal . p = m_D. A normal of (0, 0, 1) with a at
    // height 5 gives 5.
    m_D = m_Normal.X * a.X + m_Normal.Y * a.Y + m_Normal.Z * a.Z;
}

void tZQModel::tMesh::CollisionDestroy()
{
    // Afterwards the mesh has no collision data and counts as an owner again, so CollisionInit can
    // give it data of its own.
    if (!m_bSharedCollision)
        delete m_pCollision;
    m_pCollision = nullptr;
    m_bSharedCollision = false;
}

void tZQModel::tMesh::CollisionDestroyRemapTable()
{
    // The table is needed only until the tree has been remapped. Clearing the pointer keeps the
    // destructor from freeing it twice and makes CollisionAddPoint skip the table.
    if (m_pCollision == nullptr || m_bSharedCollision)
        return;
    delete[] m_pCollision->m_RTreeRemap;
    m_pCollision->m_RTreeRemap = nullptr;
    m_pCollision->m_RTreeRemapCount = 0;
}

void tZQModel::tMesh::CollisionInit(uint32_t ModelFlags)
{
    if ((ModelFlags & MODELFLAG_COLLISION) == 0)
        return;
    // Any earlier data goes first. The new arrays have their full sizes; CollisionEnd and the
    // model's CollisionInit trim them.
    CollisionDestroy();
    m_pCollision = new tCollision((ModelFlags & MODELFLAG_COLLISION_EDGES) != 0);
}

void tZQModel::tMesh::CollisionPrimInit(long, long Type)
{
    if (m_pCollision == nullptr || m_bSharedCollision)
        return;
    // Has to be called before the points of each primitive, or the first triangle would join
    // points left from the one before.
    s_CollisionPrimType = static_cast<int32_t>(Type);
    s_Index = 0;
}

void tZQModel::tMesh::CollisionAddPoint(const zqvector* pPoint, bool bFlip)
{
    tCollision* pC = m_pCollision;
    if (pC == nullptr || m_bSharedCollision || pPoint == nullptr)
        return;
    // The first two points of a primitive make no triangle yet.
    if (s_Index < 2)
    {
        s_LastTwo[s_Index++] = *pPoint;
        return;
    }
    const zqvector a = s_LastTwo[0], b = s_LastTwo[1], c = *pPoint;
    // A triangle with two equal corners has no area and so no usable normal.
    const bool bDegenerate = ZQVector_IsEqual(&a, &b) || ZQVector_IsEqual(&b, &c) || ZQVector_IsEqual(&a, &c);
    int32_t entry = -1;
    if (!bDegenerate)
    {
        // Triangles and remap entries past the arrays are dropped with one report per mesh: data never stops
        // the program.
        if (pC->m_NumPolys >= tCollision::MAX_POLYS)
        {
            // The flag is the assert's own condition: it reports while the flag is false and stays
            // quiet once it is set.
            ZQASSERTF(pC->m_bReportedPolys, ("7;Exceeded collision poly array size (%s)", GetParent()->GetName()));
            pC->m_bReportedPolys = true;
        }
        else
        {
            // An entry is the triangle's index in m_pPolyData, or -1 for a dropped one. If the
            // second of four triangles is degenerate, the table reads 0, -1, 1, 2, with
            // m_RTreeRemapCount 4 and m_RTreeRemapPoly 3.
            entry = pC->m_NumPolys;
            if (bFlip)
                pC->m_pPolyData[pC->m_NumPolys++].Init(c, b, a);
            else
                pC->m_pPolyData[pC->m_NumPolys++].Init(a, b, c);
            ++pC->m_RTreeRemapPoly;
        }
    }
    if (pC->m_RTreeRemap != nullptr)
    {
        if (pC->m_RTreeRemapCount < static_cast<uint32_t>(tCollision::MAX_REMAP))
            pC->m_RTreeRemap[pC->m_RTreeRemapCount++] = entry;
        else
        {
            ZQASSERTF(pC->m_bReportedRemap, ("7;Exceeded collision remap table size (%s)", GetParent()->GetName()));
            pC->m_bReportedRemap = true;
        }
    }
    // Runs for dropped triangles too, since the next triangle still builds on their points.
    switch (s_CollisionPrimType)
    {
    case 0: // strip: the winding alternates
        // Replaces the older of the two points. Points p0 to p4 give (p0, p1, p2), (p2, p1, p3)
        // and (p2, p3, p4), so the triangles keep facing the same way without a flip.
        s_LastTwo[s_Index & 1] = c;
        ++s_Index;
        break;
    case 1: // list
        // The next three points form a triangle of their own.
        s_Index = 0;
        break;
    case 2: // fan: the first point stays
        s_LastTwo[1] = c;
        break;
    default:
        ZQASSERT(false, "Bad Prim");
        break;
    }
}

void tZQModel::tMesh::CollisionEnd()
{
    tCollision* pC = m_pCollision;
    if (pC == nullptr || m_bSharedCollision)
        return;
    // The array ends up at its used size, while CollisionAddPoint still tests against MAX_POLYS.
    // Points must therefore not be added after this until CollisionInit has made new arrays. A
    // mesh without triangles still gets an array of one.
    tCollision::tPoly* pShrunk = new tCollision::tPoly[static_cast<size_t>(pC->m_NumPolys > 0 ? pC->m_NumPolys : 1)];
    for (int32_t i = 0; i < pC->m_NumPolys; ++i)
        pShrunk[i] = pC->m_pPolyData[i];
    delete[] pC->m_pPolyData;
    pC->m_pPolyData = pShrunk;
}

namespace
{
bool SameEdge(const zqvector& a, const zqvector& b, const tZQModel::tCollision::tPoly& rPoly, int& rK)
{
    for (int k = 0; k < 3; ++k)
    {
        // Edge k runs from corner k to the next, so edge 2 joins corners 2 and 0. It matches in
        // either direction, because neighbours with the same winding run along their common edge
        // in opposite directions. rK is set only on a match.
        const zqvector& p = rPoly.m_pVert[k];
        const zqvector& q = rPoly.m_pVert[(k + 1) % 3];
        if ((ZQVector_IsEqual(&a, &p) && ZQVector_IsEqual(&b, &q)) ||
            (ZQVector_IsEqual(&a, &q) && ZQVector_IsEqual(&b, &p)))
        {
            rK = k;
            return true;
        }
    }
    return false;
}
} // namespace

void tZQModel::CollisionInit()
{
    if ((m_ModelFlags & MODELFLAG_COLLISION) == 0 || m_ppLODs == nullptr)
        return;
    // Collision data is kept for level of detail 0 alone.
    for (long lod = 1; lod < m_NumLODs; ++lod)
        for (long i = 0; i < m_ppLODs[lod]->GetNumMeshes(); ++i)
            if (tMesh* p = m_ppLODs[lod]->GetMesh(i))
                p->CollisionDestroy();
    tLOD* pLOD = m_ppLODs[0];
    const long numMeshes = pLOD->GetNumMeshes();
    tRTree* pTree = static_cast<tRTree*>(FindChunk(1, tRTree::TypeID(), false));
    for (long i = 0; i < numMeshes; ++i)
    {
        tMesh* pMesh = pLOD->GetMesh(i);
        tCollision* pC = pMesh != nullptr ? pMesh->GetCollisionData() : nullptr;
        if (pC == nullptr)
            continue;
        // Equal counts mean that no triangle was dropped and the numbering did not change, so the
        // tree can stay as it is.
        if (pTree != nullptr && pC->m_RTreeRemap != nullptr && pC->m_RTreeRemapCount != pC->m_RTreeRemapPoly)
            pTree->Remap(i, pC->m_RTreeRemap, static_cast<long>(pC->m_RTreeRemapCount));
        pMesh->CollisionDestroyRemapTable();
    }
    if ((m_ModelFlags & MODELFLAG_COLLISION_EDGES) == 0)
        return;
    for (long i = 0; i < numMeshes; ++i)
    {
        tMesh* pMesh = pLOD->GetMesh(i);
        tCollision* pC = pMesh != nullptr ? pMesh->GetCollisionData() : nullptr;
        if (pC == nullptr || pC->m_pEdgeData == nullptr)
            continue;
        for (int32_t t = 0; t < pC->m_NumPolys; ++t)
        {
            const tCollision::tPoly& poly = pC->m_pPolyData[t];
            // Each edge is compared with the triangles of all the level's meshes, so time grows
            // with the square of the triangle count.
            for (int k = 0; k < 3; ++k)
            {
                const zqvector& a = poly.m_pVert[k];
                const zqvector& b = poly.m_pVert[(k + 1) % 3];
                bool bEarlier = false;
                const tCollision::tPoly* pLater = nullptr;
                for (long j = 0; j < numMeshes && pLater == nullptr; ++j)
                {
                    tMesh* pOther = pLOD->GetMesh(j);
                    const tCollision* pO = pOther != nullptr ? pOther->GetCollisionData() : nullptr;
                    if (pO == nullptr)
                        continue;
                    for (int32_t u = 0; u < pO->m_NumPolys; ++u)
                    {
                        if (j == i && u == t)
                            continue;
                        int kk = 0;
                        if (!SameEdge(a, b, pO->m_pPolyData[u], kk))
                            continue;
                        // Order is by mesh, then by triangle. An edge shared by two triangles is
                        // judged once, by the earlier one; the later one finds just an earlier
                        // match and skips it.
                        if (j > i || (j == i && u > t))
                        {
                            pLater = &pO->m_pPolyData[u];
                            break;
                        }
                        bEarlier = true;
                    }
                }
                bool bAdd = false;
                if (pLater != nullptr)
                    bAdd = ZQVector_Dot(&poly.m_Normal, &pLater->m_Normal) < 0.99f;
                else
                    bAdd = !bEarlier;
                if (!bAdd)
                    continue;
                if (pC->m_NumEdges >= pC->m_MaxEdges)
                {
                    ZQASSERTF(pC->m_bReportedEdges, ("7;Exceeded collision edge array size (%s)", GetName()));
                    pC->m_bReportedEdges = true;
                    continue;
                }
                pC->m_pEdgeData[pC->m_NumEdges++].Init(&a, &b);
            }
        }
        tCollision::tEdge* pShrunk =
            new tCollision::tEdge[static_cast<size_t>(pC->m_NumEdges > 0 ? pC->m_NumEdges : 1)];
        for (int32_t e = 0; e < pC->m_NumEdges; ++e)
            pShrunk[e] = pC->m_pEdgeData[e];
        delete[] pC->m_pEdgeData;
        pC->m_pEdgeData = pShrunk;
        // The limit follows the trimmed array, so the capacity test above still holds for it.
        pC->m_MaxEdges = pC->m_NumEdges;
    }
}
