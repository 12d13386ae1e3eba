// The model's small chunks: bounds, LODs, the vertex-data header, weights, info and the R-tree.
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/ZQModel.h"
#include "ZQModel/ZQSkeleton.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Looks the ID up in the model asset type's own chunk table, so each GetType override in this file
// returns a record owned by that type. The cast holds only as long as tZQModel::GetAssetType
// returns a tZQModel::tType.
const tZQAsset::tChunk::tType* ChunkType(int32_t ID)
{
    return static_cast<tZQModel::tType&>(tZQModel::GetAssetType()).FindChunkType(ID);
}
} // namespace

// ---- Bounds ----------------------------------------------------------------------------------------------------

tZQModel::tBounds::tBounds(int32_t UniqueID, tZQAsset& rParent)
    : tChunk(UniqueID, rParent), m_Box(), m_GroupBox(), m_Centre(0.0f, 0.0f, 0.0f, 0.0f), m_Radius(0.0f),
      m_GroupCentre(0.0f, 0.0f, 0.0f, 0.0f), m_GroupRadius(0.0f), m_MaxRadius(0.0f), m_VolumePadding(0.0f), m_Flags(0)
{
    m_Box.m_Min = m_Box.m_Max = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    m_GroupBox = m_Box;
}

const tZQAsset::tChunk::tType* tZQModel::tBounds::GetType() const
{
    return ChunkType(TypeID());
}

// Reads versions 1 to 4, each adding to the one before: 2 a flags byte, 3 the group box and
// sphere, 4 the volume padding. Values go straight into the members, so a read that fails part way
// leaves the chunk partly updated, and the caller has to act on the false result.
bool tZQModel::tBounds::Load(tZQAssetFile& File, long, long Version)
{
    if (Version > 4 || Version < 1)
    {
        ZQASSERTF(false, ("Unknown bound chunk version number %d", static_cast<int>(Version)));
        return false;
    }
    // One scratch buffer serves two reads: six floats for the corners of the box, then four for
    // the centre and radius of the sphere. The file stores three components per vector, and the
    // fourth is set to 0 here.
    float f[8];
    if (!File.Get32s(f, 6))
        return false;
    m_Box.m_Min = zqvector(f[0], f[1], f[2], 0.0f);
    m_Box.m_Max = zqvector(f[3], f[4], f[5], 0.0f);
    if (!File.Get32s(f, 4))
        return false;
    m_Centre = zqvector(f[0], f[1], f[2], 0.0f);
    m_Radius = f[3];
    // Remembers the radius of the last sphere read, which is the group sphere from version 3 on.
    // The default padding below is taken from it.
    float last = m_Radius;
    if (Version >= 3)
    {
        float g[10];
        if (!File.Get32s(g, 10))
            return false;
        m_GroupBox.m_Min = zqvector(g[0], g[1], g[2], 0.0f);
        m_GroupBox.m_Max = zqvector(g[3], g[4], g[5], 0.0f);
        m_GroupCentre = zqvector(g[6], g[7], g[8], 0.0f);
        m_GroupRadius = g[9];
        last = m_GroupRadius;
    }
    else
    {
        // Files before version 3 hold no group bounds, so the model's own box and sphere stand in
        // and later code can use the group members whatever the version.
        m_GroupBox = m_Box;
        m_GroupCentre = m_Centre;
        m_GroupRadius = m_Radius;
    }
    if (Version >= 4)
    {
        if (!File.Get32(&m_VolumePadding))
            return false;
    }
    else
        m_VolumePadding = 0.2f * last;
    // Derived on load and not stored in the file. A version 1 chunk with radius 10 gets a padding
    // of 0.2 * 10 = 2 and a maximum radius of 1.5 * (10 + 2) = 18. The padding has to be settled
    // before this line.
    m_MaxRadius = 1.5f * (m_Radius + m_VolumePadding);
    // Cleared first because version 1 has no flags byte. The byte comes last in the chunk, after
    // the group bounds and the padding, so this read cannot move up.
    m_Flags = 0;
    if (Version >= 2 && !File.Get8(&m_Flags))
        return false;
    return true;
}

// Returns 7 when the new model's vertices may come to differ from the source's: it has morph
// targets of its own, its vertices are to be modified, or the source's m_StackSize is above 1. In
// other cases it returns 1.
unsigned long tZQModel::tBounds::StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags)
{
    tZQModel& rModel = static_cast<tZQModel&>(rNew);
    const tZQModel& rSource = static_cast<const tZQModel&>(rFrom);
    if (((Flags & REF_OWN_MORPH) && rModel.GetNumMorphTargets() > 0) || (Flags & REF_MODIFY_VERTS) ||
        rSource.m_StackSize > 1)
        return 7;
    return 1;
}

// Copies every bound by value, so the reference can change its bounds later without touching the
// source. With no reference chunk there is nothing to fill in, and that counts as success.
bool tZQModel::tBounds::EndReference(tZQAsset&, unsigned long, tChunk* pRefChunk)
{
    if (pRefChunk == nullptr)
        return true;
    tBounds& r = static_cast<tBounds&>(*pRefChunk);
    r.m_Box = m_Box;
    r.m_GroupBox = m_GroupBox;
    r.m_Centre = m_Centre;
    r.m_Radius = m_Radius;
    r.m_GroupCentre = m_GroupCentre;
    r.m_GroupRadius = m_GroupRadius;
    r.m_MaxRadius = m_MaxRadius;
    r.m_VolumePadding = m_VolumePadding;
    r.m_Flags = m_Flags;
    return true;
}

// ---- LOD -------------------------------------------------------------------------------------------------------

tZQModel::tLOD::tLOD(int32_t UniqueID, tZQAsset& rParent)
    : tChunk(UniqueID, rParent), m_LODNum(0), m_Distance(0.0f), m_pSkeleton(nullptr), m_NumMeshes(0),
      m_ppMeshes(nullptr), m_MaxGroups(0), m_NumDataChunks(0), m_pGroupInfo(nullptr), m_pGroupRanges(nullptr),
      m_bSharedGroups(false)
{
}

tZQModel::tLOD::~tLOD()
{
    Reset();
}

const tZQAsset::tChunk::tType* tZQModel::tLOD::GetType() const
{
    return ChunkType(TypeID());
}

// Drops the group records, deleting the two arrays only if this LOD owns them. Shared arrays
// belong to the LOD they were taken from, and deleting them here would free them twice. Both
// counts go to 0 with the pointers, so loops over the records stay off the null arrays.
void tZQModel::tLOD::FreeGroups()
{
    if (!m_bSharedGroups)
    {
        delete[] m_pGroupInfo;
        delete[] m_pGroupRanges;
    }
    m_pGroupInfo = nullptr;
    m_pGroupRanges = nullptr;
    m_bSharedGroups = false;
    m_MaxGroups = 0;
    m_NumDataChunks = 0;
}

// Returns the LOD to its constructed state; Load, EndReference and the destructor all depend on
// it. The DecRef pairs with the IncRef made in Load or EndReference. Only the table of mesh
// pointers is deleted, not the meshes it points to.
void tZQModel::tLOD::Reset()
{
    if (m_pSkeleton != nullptr)
        m_pSkeleton->DecRef();
    m_pSkeleton = nullptr;
    delete[] m_ppMeshes;
    m_ppMeshes = nullptr;
    m_NumMeshes = 0;
    FreeGroups();
    m_LODNum = 0;
    m_Distance = 0.0f;
}

long tZQModel::tLOD::DoGetSize()
{
    long size = 64 + m_NumMeshes * static_cast<long>(sizeof(tMesh*));
    // Counts a record as one word plus m_MaxGroups range words, so 2 records of 3 ranges add 2 * 4
    // * 4 = 32 bytes. Shared records are left out, so that they are counted with their owner
    // alone.
    if (!m_bSharedGroups)
        size += m_NumDataChunks * (m_MaxGroups + 1) * 4;
    return size;
}

// The range is tested again after the assert, so an index outside it gives null. An entry inside
// the range can be null as well, which EndReference allows for.
tZQModel::tMesh* tZQModel::tLOD::GetMesh(long i) const
{
    ZQASSERTF(i >= 0 && i < m_NumMeshes, ("Index (%ld) out of range (%d)", i, m_NumMeshes));
    return i >= 0 && i < m_NumMeshes ? m_ppMeshes[i] : nullptr;
}

// Finds the record by the address of the data chunk, not by its ID, so a reference's own chunk and
// the source chunk with the same ID are different keys. The result points into this LOD's arrays
// and is valid until FreeGroups runs.
const int32_t* tZQModel::tLOD::GetGroupRanges(const tData* pData) const
{
    for (int32_t i = 0; i < m_NumDataChunks; ++i)
        if (m_pGroupInfo[i].m_pData == pData)
            return m_pGroupInfo[i].m_IndexRange;
    return nullptr;
}

// Replaces the table with a copy of the caller's pointers; the meshes themselves are not owned.
// The old table is deleted before the copy, so ppMeshes must not be this LOD's own table. A
// negative Count gives an empty one.
void tZQModel::tLOD::SetMeshes(long Count, tMesh* const* ppMeshes)
{
    delete[] m_ppMeshes;
    m_NumMeshes = static_cast<int32_t>(Count > 0 ? Count : 0);
    m_ppMeshes = new tMesh*[static_cast<size_t>(m_NumMeshes)];
    for (int32_t i = 0; i < m_NumMeshes; ++i)
        m_ppMeshes[i] = ppMeshes[i];
}

// Rebuilds the group records for a new list of data chunks. The first pass finds each chunk's
// ranges in LOD LODNumber of the model that owns the chunk, and the widest record; the second
// copies them into one block with that width for all.
void tZQModel::tLOD::UpdateDataChunkInfo(tData* const* ppData, long Count, long LODNumber)
{
    struct tFound
    {
        const int32_t* pRanges;
        int32_t Width;
    };
    const long n = Count > 0 && ppData != nullptr ? Count : 0;
    std::vector<tFound> found(static_cast<size_t>(n), tFound{nullptr, 0});
    int32_t width = 0;
    long records = 0;
    for (long i = 0; i < n; ++i)
    {
        tData* pData = ppData[i];
        const auto* pModel = pData != nullptr ? static_cast<const tZQModel*>(pData->GetParent()) : nullptr;
        const tLOD* pLOD = pModel != nullptr && LODNumber >= 0 && LODNumber < pModel->GetNumLODs()
                               ? pModel->GetLOD(LODNumber)
                               : nullptr;
        // A null chunk, a LOD number its model does not have, or a chunk with no record there
        // leaves the entry at {nullptr, 0}. Its ranges then stay zero in the new block, though it
        // still takes its place in the list.
        const int32_t* pRanges = pLOD != nullptr ? pLOD->GetGroupRanges(pData) : nullptr;
        if (pRanges == nullptr)
            continue;
        found[static_cast<size_t>(i)] = {pRanges, pLOD->m_MaxGroups};
        width = std::max(width, pLOD->m_MaxGroups);
        ++records;
    }
    ZQASSERT(records < 256, "NumGroupInfo < 256");
    ZQASSERT(records == n, "NumGroupInfo == NumDataChunks");
    // The new records are copied before the old ones go: a source may be this LOD's own.
    auto* pInfo = new tGroupInfo[static_cast<size_t>(n)];
    // Record i starts at i * width, so two sources of widths 2 and 3 give width 3, with the second
    // record at index 3. The zero fill pads the narrower one. The extra element keeps the block
    // from being empty when the width is 0, since its address is still taken below.
    auto* pRanges = new int32_t[static_cast<size_t>(n) * static_cast<size_t>(width) + 1]();
    for (long i = 0; i < n; ++i)
    {
        int32_t* pTo = &pRanges[static_cast<size_t>(i) * static_cast<size_t>(width)];
        const tFound& f = found[static_cast<size_t>(i)];
        if (f.pRanges != nullptr)
            std::memcpy(pTo, f.pRanges, static_cast<size_t>(f.Width) * sizeof(int32_t));
        pInfo[i].m_pData = ppData[i];
        pInfo[i].m_IndexRange = pTo;
    }
    // From here on this LOD owns its records, even if it was sharing them before: FreeGroups
    // clears m_bSharedGroups, and the new arrays are stored after it.
    FreeGroups();
    m_pGroupInfo = pInfo;
    m_pGroupRanges = pRanges;
    m_MaxGroups = width;
    m_NumDataChunks = static_cast<int32_t>(n);
}

// Reads the distance, skeleton name and mesh IDs, then the optional group records. Trouble in the
// first part fails the load, whereas missing or oversized group records still give a usable LOD
// without them. Reset has set m_LODNum to 0 and the chunk does not store it, so it must be set
// after loading.
bool tZQModel::tLOD::Load(tZQAssetFile& File, long Size, long Version)
{
    Reset();
    if (Version < 2)
    {
        ZQASSERT(false, "Invalid LOD chunk version - please re-export data");
        return false;
    }
    const long start = File.GetCurrentPtr();
    char skeleton[256];
    int32_t numMeshes = 0;
    if (!File.Get32(&m_Distance) || !File.GetStringRounded(skeleton, sizeof(skeleton)) || !File.Get32(&numMeshes))
        return false;
    // Size covers the whole chunk, so what has been read since start is taken off to get the bytes
    // left. The mesh count is checked against them before anything is allocated from it.
    const long left = Size - (File.GetCurrentPtr() - start);
    if (numMeshes < 0 || numMeshes > MAX_MESHES || static_cast<int64_t>(numMeshes) * 4 > left)
    {
        ZQASSERTF(false, ("LOD chunk: mesh count %d does not fit the chunk", numMeshes));
        return false;
    }
    std::unique_ptr<uint32_t[]> ids(new uint32_t[static_cast<size_t>(numMeshes)]);
    if (!File.Get32s(ids.get(), numMeshes))
        return false;
    if (skeleton[0] != 0)
    {
        // A skeleton that cannot be found is not an error: the pointer stays null. A found one is
        // held by a reference until Reset releases it.
        m_pSkeleton = tZQSkeleton::Find(skeleton);
        if (m_pSkeleton != nullptr)
            m_pSkeleton->IncRef();
    }
    tZQAsset& rModel = *GetParent();
    // Filled with null before the IDs are resolved, so every entry is defined from the moment
    // m_NumMeshes covers it.
    m_ppMeshes = new tMesh*[static_cast<size_t>(numMeshes)]();
    m_NumMeshes = numMeshes;
    for (int32_t i = 0; i < numMeshes; ++i)
        m_ppMeshes[i] = static_cast<tMesh*>(ResolveChunk(rModel, static_cast<int32_t>(ids[i]), tMesh::TypeID()));
    int32_t maxGroups = 0, numRecords = 0;
    if (!File.Get32(&maxGroups) || !File.Get32(&numRecords))
        return true; // a LOD without group records
    // A record takes one ID word plus maxGroups range words, so 2 records of 3 ranges need 2 * 4 *
    // 4 = 32 bytes. Both counts are limited before the product is formed, and the product is
    // worked out in 64 bits so it cannot wrap and slip past the check.
    const long rest = Size - (File.GetCurrentPtr() - start);
    if (maxGroups < 0 || numRecords < 0 || maxGroups > MAX_MESHES || numRecords > MAX_MESHES ||
        static_cast<int64_t>(numRecords) * (maxGroups + 1) * 4 > rest)
    {
        ZQASSERTF(false, ("LOD chunk: %d group records of %d ranges do not fit the chunk", numRecords, maxGroups));
        return true;
    }
    m_MaxGroups = maxGroups;
    m_NumDataChunks = numRecords;
    m_pGroupInfo = new tGroupInfo[static_cast<size_t>(numRecords)];
    // All ranges lie in one block and each record points at its own slice, so FreeGroups has just
    // two arrays to delete. The extra element keeps the slice address valid when maxGroups is 0.
    m_pGroupRanges = new int32_t[static_cast<size_t>(numRecords) * static_cast<size_t>(maxGroups) + 1]();
    for (int32_t i = 0; i < numRecords; ++i)
    {
        int32_t id = 0;
        int32_t* pRanges = &m_pGroupRanges[static_cast<size_t>(i) * static_cast<size_t>(maxGroups)];
        File.Get32(&id);
        File.Get32s(pRanges, maxGroups);
        m_pGroupInfo[i].m_pData = static_cast<tData*>(ResolveChunk(rModel, id, tData::TypeID()));
        m_pGroupInfo[i].m_IndexRange = pRanges;
    }
    return true;
}

// Points the group records at rModel's own data chunks wherever it has one with the same ID, and
// keeps the other chunk where it has none. Shared records are left alone because writing to them
// would change the source LOD too.
void tZQModel::tLOD::UseOwnData(tZQAsset& rModel)
{
    if (m_bSharedGroups || m_pGroupInfo == nullptr)
        return;
    for (int32_t i = 0; i < m_NumDataChunks; ++i)
    {
        tData* pData = m_pGroupInfo[i].m_pData;
        if (pData == nullptr || pData->GetParent() == &rModel)
            continue;
        if (tChunk* pOwn = rModel.FindChunk(pData->GetUniqueID(), tData::TypeID(), false))
            m_pGroupInfo[i].m_pData = static_cast<tData*>(pOwn);
    }
}

unsigned long tZQModel::tLOD::StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags)
{
    tZQModel& rModel = static_cast<tZQModel&>(rNew);
    // A reference with a morph of its own builds its morph state only as its vertex data is referenced, which may
    // come after this chunk: the source's targets say as much. Shared, the LOD would draw the source's meshes and
    // name none of the reference's own data, and the reference's morph would show nowhere.
    const bool bMorphs = rModel.GetNumMorphTargets() > 0 || static_cast<tZQModel&>(rFrom).GetNumMorphTargets() > 0;
    // Apart from morphs, 7 is returned for any of these four flag bits, for a model that has a
    // shadow object, and for one that already holds a mesh chunk with ID 1 of its own. In the last
    // case EndReference can pick up that mesh in place of the source's.
    if (((Flags & REF_OWN_MORPH) && bMorphs) || (Flags & (0x01 | 0x02 | 0x08 | 0x20)) ||
        rModel.m_pShadowObject != nullptr || rModel.FindChunk(1, tMesh::TypeID(), false) != nullptr)
        return 7;
    return 1;
}

// Fills the reference's LOD from this one. The skeleton is shared by reference count and the mesh
// table is a fresh array, while the group records are either copied or borrowed, depending on the
// flags.
bool tZQModel::tLOD::EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk)
{
    if (pRefChunk == nullptr)
        return true;
    tLOD& r = static_cast<tLOD&>(*pRefChunk);
    r.Reset();
    r.m_LODNum = m_LODNum;
    r.m_Distance = m_Distance;
    r.m_pSkeleton = m_pSkeleton;
    if (r.m_pSkeleton != nullptr)
        r.m_pSkeleton->IncRef();
    r.m_NumMeshes = m_NumMeshes;
    r.m_ppMeshes = new tMesh*[static_cast<size_t>(m_NumMeshes)];
    for (int32_t i = 0; i < m_NumMeshes; ++i)
    {
        // Prefers the new model's mesh with the same ID and falls back on the source's. Only
        // meshes already in rNew can be found, so they must be there before this chunk is
        // finished.
        tMesh* pOwn = m_ppMeshes[i] != nullptr ? static_cast<tMesh*>(rNew.FindChunk(m_ppMeshes[i]->GetUniqueID(),
                                                                                    tMesh::TypeID(), false))
                                               : nullptr;
        r.m_ppMeshes[i] = pOwn != nullptr ? pOwn : m_ppMeshes[i];
    }
    r.m_MaxGroups = m_MaxGroups;
    r.m_NumDataChunks = m_NumDataChunks;
    // With its own vertices or morph the reference needs records that name its own data chunks, so
    // the arrays are copied. A chunk not yet in rNew keeps the source's pointer, which UseOwnData
    // can replace later because these records are not shared.
    if (Flags & (REF_MODIFY_VERTS | REF_OWN_MORPH))
    {
        const size_t n = static_cast<size_t>(m_NumDataChunks);
        const size_t w = static_cast<size_t>(m_MaxGroups);
        r.m_pGroupInfo = new tGroupInfo[n];
        r.m_pGroupRanges = new int32_t[n * w + 1]();
        for (size_t i = 0; i < n; ++i)
        {
            std::memcpy(&r.m_pGroupRanges[i * w], m_pGroupInfo[i].m_IndexRange, w * sizeof(int32_t));
            r.m_pGroupInfo[i].m_IndexRange = &r.m_pGroupRanges[i * w];
            tData* pSource = m_pGroupInfo[i].m_pData;
            tData* pOwn = pSource != nullptr
                              ? static_cast<tData*>(rNew.FindChunk(pSource->GetUniqueID(), tData::TypeID(), false))
                              : nullptr;
            r.m_pGroupInfo[i].m_pData = pOwn != nullptr ? pOwn : pSource;
        }
    }
    else
    {
        // Borrowed, not copied: the source must keep these arrays for as long as the reference
        // uses them. The flag stops the reference from deleting them.
        r.m_pGroupInfo = m_pGroupInfo;
        r.m_pGroupRanges = m_pGroupRanges;
        r.m_bSharedGroups = true;
    }
    return true;
}

// ---- Vertex data header ----------------------------------------------------------------------------------------

const int32_t tZQModel::tData::s_StreamWords[DATA_MAX] = {0, 3, 3, 1, 2, 9, 4};

tZQModel::tData::tData(int32_t UniqueID, tZQAsset& rParent)
    : tChunk(UniqueID, rParent), m_ChunkFlags(0), m_WeightID(0), m_Stride(0), m_NumPoints(0), m_NumStreams(0),
      m_Streams{}
{
    m_Streams[0] = DATA_END;
}

const tZQAsset::tChunk::tType* tZQModel::tData::GetType() const
{
    return ChunkType(TypeID());
}

void tZQModel::tData::Reset()
{
    m_ChunkFlags = 0;
    m_WeightID = 0;
    m_Stride = 0;
    m_NumPoints = 0;
    m_NumStreams = 0;
    std::memset(m_Streams, 0, sizeof(m_Streams));
    m_Streams[0] = DATA_END;
}

// Reads and checks only the header: four words and the stream list. The members are assigned after
// the last check, so a refused chunk stays in the empty state left by Reset.
bool tZQModel::tData::Load(tZQAssetFile& File, long Size, long Version)
{
    Reset();
    if (Version >= 2 || Version < 0)
    {
        ZQASSERTF(false, ("tZQModel::tData version %d unknown (code is probably out of date)", static_cast<int>(Version)));
        return false;
    }
    int32_t words[4];
    int8_t streams[MAX_STREAMS];
    if (!File.Get32s(words, 4) || !File.Get8s(streams, MAX_STREAMS))
        return false;
    // The stream list decides how every record is swapped and read: an unknown type refuses the chunk, and so do
    // records that the chunk cannot hold.
    int32_t numStreams = 0;
    for (; numStreams < MAX_STREAMS && streams[numStreams] != DATA_END; ++numStreams)
    {
        if (streams[numStreams] < 0 || streams[numStreams] >= DATA_MAX)
        {
            ZQASSERTF(false, ("Stream ID (%d) out of range (%d)", streams[numStreams], static_cast<int>(DATA_MAX)));
            return false;
        }
    }
    // Size minus 16 bytes of header words and the stream list is the room for vertices. For
    // example, 100 points with a stride of 32 need 3200 bytes there. The 64-bit product keeps
    // large counts from wrapping to a small number.
    if (words[2] < 0 || words[3] < 0 || static_cast<int64_t>(words[3]) * words[2] > Size - (4 * 4 + MAX_STREAMS))
    {
        ZQASSERTF(false, ("Vertex data: %d points of %d bytes do not fit the chunk", words[3], words[2]));
        return false;
    }
    m_ChunkFlags = words[0];
    m_WeightID = words[1];
    m_Stride = words[2];
    m_NumPoints = words[3];
    m_NumStreams = numStreams;
    std::memcpy(m_Streams, streams, sizeof(m_Streams));
    return true;
}

// Describes one vertex as pairs of count and bit width, closed by zeros. Stream types 1, 2, 3 take
// 3 + 3 + 1 words and merge into {7, 32, 0, 0}. The result is a static buffer shared by all data
// chunks, so use it before the next call. An unknown type gives null.
const signed char* tZQModel::tData::GetMix() const
{
    static signed char s_Mix[34];
    int n = 0;
    for (int i = 0; i < MAX_STREAMS && m_Streams[i] != DATA_END; ++i)
    {
        const int type = m_Streams[i];
        if (type < 0 || type >= DATA_MAX)
        {
            ZQASSERTF(false, ("Stream ID (%d) out of range (%d)", type, static_cast<int>(DATA_MAX)));
            return nullptr;
        }
        const int words = s_StreamWords[type];
        if (words == 0)
            continue;
        // Every stream is made of 32-bit words, so neighbouring runs merge into one.
        if (n > 0 && s_Mix[n - 1] == 32 && s_Mix[n - 2] + words <= 127)
            s_Mix[n - 2] = static_cast<signed char>(s_Mix[n - 2] + words);
        else
        {
            s_Mix[n++] = static_cast<signed char>(words);
            s_Mix[n++] = 32;
        }
    }
    s_Mix[n] = 0;
    s_Mix[n + 1] = 0;
    return s_Mix;
}

// Copies the header alone. Whether the reference is editable follows from Flags and not from the
// source: REF_MODIFY_VERTS sets the flag, and without it the flag is cleared even if the source
// had it.
bool tZQModel::tData::EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk)
{
    (void)rNew;
    if (pRefChunk == nullptr)
        return true;
    tData& r = static_cast<tData&>(*pRefChunk);
    r.m_ChunkFlags = m_ChunkFlags;
    r.m_WeightID = m_WeightID;
    r.m_Stride = m_Stride;
    r.m_NumPoints = m_NumPoints;
    r.m_NumStreams = m_NumStreams;
    std::memcpy(r.m_Streams, m_Streams, sizeof(m_Streams));
    if (Flags & REF_MODIFY_VERTS)
    {
        ZQASSERTF(IsEditable(),
                  ("7;MODIFY_VERTS Specified but the data chunk we are referencing is not editable.\nShould the "
                   "editable flag have been set in max ?%s",
                   IsDeltaMorphed() ? "\n\nNote: You only need to specify MODIFY_VERTS when using SetVertex "
                                      "(referenced morphs take care of themselves)"
                                    : ""));
        r.m_ChunkFlags |= FLAG_EDITABLE;
    }
    else
        r.m_ChunkFlags &= ~FLAG_EDITABLE;
    return true;
}

// ---- Weights ---------------------------------------------------------------------------------------------------

tZQModel::tWeight::tWeight(int32_t UniqueID, tZQAsset& rParent)
    : tChunk(UniqueID, rParent), m_MaxWeightsPerBone(1), m_NumVerts(0), m_Verts(nullptr), m_pData(nullptr),
      m_bShared(false)
{
}

tZQModel::tWeight::~tWeight()
{
    Reset();
}

const tZQAsset::tChunk::tType* tZQModel::tWeight::GetType() const
{
    return ChunkType(TypeID());
}

// Deletes the vertex table and the block its entries point into, unless both are borrowed from
// another chunk. They are always released together, since the table is of no use without the
// block.
void tZQModel::tWeight::Reset()
{
    if (!m_bShared)
    {
        delete[] m_Verts;
        delete[] m_pData;
    }
    m_Verts = nullptr;
    m_pData = nullptr;
    m_bShared = false;
    m_NumVerts = 0;
    m_MaxWeightsPerBone = 1;
}

long tZQModel::tWeight::DoGetSize()
{
    long size = 48;
    if (!m_bShared)
        size += m_NumVerts * static_cast<long>(sizeof(tZQVertexWeight));
    return size;
}

const tZQModel::tZQVertexWeight* tZQModel::tWeight::GetVertWeight(long i) const
{
    ZQASSERTF(i >= 0 && i < m_NumVerts, ("Invalid Index (%ld)", i));
    return i >= 0 && i < m_NumVerts ? &m_Verts[i] : nullptr;
}

// Reads a bone count per vertex followed by that many bone indices and weights. Everything is
// built in local buffers and handed to the members at the end, so any failure frees them and
// leaves the chunk empty.
bool tZQModel::tWeight::Load(tZQAssetFile& File, long Size, long Version)
{
    Reset();
    if (Version != 1 && Version != 2)
    {
        ZQASSERTF(false, ("Unknown weight chunk version number (%d)", static_cast<int>(Version)));
        return false;
    }
    int32_t numVerts = 0;
    if (!File.Get32(&numVerts))
    {
        ZQASSERT(false, "Error reading number of verts in weight chunk");
        return false;
    }
    int32_t root = 0;
    if (Version == 2 && !File.Get32(&root))
    {
        ZQASSERT(false, "Error reading root bone offset in weight chunk");
        return false;
    }
    const long header = Version == 2 ? 8 : 4;
    // Each vertex holds at least its bone count.
    if (numVerts < 0 || static_cast<int64_t>(numVerts) * 4 > Size - header)
    {
        ZQASSERTF(false, ("Weight chunk: %d vertices do not fit the chunk", numVerts));
        return false;
    }
    // What remains after the header and one count word per vertex is exactly the index and weight
    // data. A version 2 chunk of 76 bytes with 3 vertices leaves 76 - 8 - 12 = 56 bytes, enough
    // for 7 bones at 8 bytes each.
    const size_t storage = static_cast<size_t>(Size - header - 4 * static_cast<long>(numVerts));
    std::unique_ptr<tZQVertexWeight[]> verts(new tZQVertexWeight[static_cast<size_t>(numVerts)]());
    // The spare byte matters when the last vertices have no bones: used then equals storage, and
    // the address of that element is still taken below.
    std::unique_ptr<uint8_t[]> data(new uint8_t[storage + 1]);
    size_t used = 0;
    int32_t maxWeights = 1;
    for (int32_t v = 0; v < numVerts; ++v)
    {
        int32_t bones = 0;
        if (!File.Get32(&bones))
        {
            ZQASSERT(false, "Error reading number of bones in weight chunk");
            return false;
        }
        if (bones < 0 || bones > MAX_BONES_PER_VERT)
        {
            ZQASSERT(false, "6;Invalid bone count");
            return false;
        }
        const size_t bytes = static_cast<size_t>(bones) * 8;
        // Checked before the pointers are used, because the bone counts come from the file and
        // could add up to more than the block holds.
        if (used + bytes > storage)
        {
            ZQASSERT(false, "Error reading weight data in weight chunk");
            return false;
        }
        // All indices of a vertex come first, then all its weights. Each vertex takes a multiple
        // of 8 bytes, so both arrays stay aligned for 4-byte values.
        int32_t* pIndex = reinterpret_cast<int32_t*>(&data[used]);
        float* pWeight = reinterpret_cast<float*>(&data[used + static_cast<size_t>(bones) * 4]);
        used += bytes;
        if (!File.Get32s(pIndex, bones) || !File.Get32s(pWeight, bones))
        {
            ZQASSERT(false, "Error reading weight data in weight chunk");
            return false;
        }
        for (int32_t b = 0; b < bones; ++b)
        {
            // Both numbers are the file's: the bone is worked out wide and must land in 0 .. INT32_MAX.
            const int64_t bone = static_cast<int64_t>(pIndex[b]) - root;
            if (bone < 0 || bone > INT32_MAX)
            {
                ZQASSERTF(false, ("Weight chunk: vertex %d names bone %lld", v, static_cast<long long>(bone)));
                return false;
            }
            pIndex[b] = static_cast<int32_t>(bone);
        }
        verts[static_cast<size_t>(v)] = {bones, pIndex, pWeight};
        // Despite the member's name, this is the largest number of bones on any one vertex. It
        // starts at 1, so it never drops to 0 even when no vertex has bones.
        maxWeights = bones > maxWeights ? bones : maxWeights;
    }
    for (int32_t v = 0; v < numVerts; ++v)
    {
        tZQVertexWeight& w = verts[static_cast<size_t>(v)];
        if (w.m_NumBones == 0)
            continue; // nothing to correct
        float sum = 0.0f;
        for (int32_t b = 0; b < w.m_NumBones; ++b)
            sum += w.m_Weight[b];
        ZQASSERT(sum > 0.99f, "Vert not weighted to 1.0f");
        // The last bone takes up the rounding error so that the weights add up to 1. Weights 0.5,
        // 0.3 and 0.195 sum to 0.995, and the last becomes 0.2. A sum above 1 lowers it in the
        // same way.
        w.m_Weight[w.m_NumBones - 1] += 1.0f - sum;
    }
    m_NumVerts = numVerts;
    m_MaxWeightsPerBone = maxWeights;
    m_Verts = verts.release();
    m_pData = data.release();
    return true;
}

unsigned long tZQModel::tWeight::StartReference(tZQAsset&, tZQAsset&, unsigned long Flags)
{
    return (Flags & 0x07) != 0 ? 7 : 1;
}

// The reference borrows the table and its block instead of copying them, so the source chunk must
// keep both while the reference is in use. Reset comes first to release whatever the reference
// held and to clear its shared flag before it is set again.
bool tZQModel::tWeight::EndReference(tZQAsset&, unsigned long, tChunk* pRefChunk)
{
    if (pRefChunk == nullptr)
        return true;
    tWeight& r = static_cast<tWeight&>(*pRefChunk);
    r.Reset();
    r.m_MaxWeightsPerBone = m_MaxWeightsPerBone;
    r.m_NumVerts = m_NumVerts;
    r.m_Verts = m_Verts;
    r.m_pData = m_pData;
    r.m_bShared = true;
    return true;
}

// ---- Info ------------------------------------------------------------------------------------------------------

tZQModel::tInfo::tInfo(int32_t UniqueID, tZQAsset& rParent)
    : tChunk(UniqueID, rParent), m_pData(nullptr), m_pDate(""), m_pTime(""), m_pUserName(""), m_pExporter(""),
      m_pVersion(""), m_pComment("")
{
}

tZQModel::tInfo::~tInfo()
{
    Reset();
}

const tZQAsset::tChunk::tType* tZQModel::tInfo::GetType() const
{
    return ChunkType(TypeID());
}

// The six text pointers aim into m_pData or at empty literals, so they are set back along with the
// delete. They are never null, and callers can read them without a test.
void tZQModel::tInfo::Reset()
{
    delete[] m_pData;
    m_pData = nullptr;
    m_pDate = m_pTime = m_pUserName = m_pExporter = m_pVersion = m_pComment = "";
}

bool tZQModel::tInfo::Load(tZQAssetFile& File, long Size, long Version)
{
    Reset();
    if (Version != 0 && Version != 1)
    {
        ZQASSERTF(false, ("Unknown info chunk version number %d", static_cast<int>(Version)));
        return false;
    }
    // The texts are packed one after another; each is at most 255 characters plus its NUL.
    const size_t capacity = static_cast<size_t>(Size > 0 ? Size : 0) + 6;
    m_pData = new char[capacity]();
    // The order of this list is the order of the texts in the file. If a read fails, the texts
    // already read stay set and the rest remain empty.
    const char** ppTexts[6] = {&m_pDate, &m_pTime, &m_pUserName, &m_pExporter, &m_pVersion, &m_pComment};
    size_t at = 0;
    for (const char** pp : ppTexts)
    {
        char text[256];
        if (!File.GetStringRounded(text, sizeof(text)))
            return false;
        const size_t len = std::strlen(text);
        if (at + len + 1 > capacity)
            return false;
        std::memcpy(&m_pData[at], text, len + 1);
        *pp = &m_pData[at];
        at += len + 1;
    }
    return true;
}

// ---- R-tree ----------------------------------------------------------------------------------------------------

tZQModel::tRTree::tRTree(int32_t UniqueID, tZQAsset& rParent)
    : tChunk(UniqueID, rParent), m_Flags(0), m_RootIndex(0), m_RecordCount(0), m_pRecords(nullptr), m_bShared(false)
{
}

tZQModel::tRTree::~tRTree()
{
    Reset();
}

const tZQAsset::tChunk::tType* tZQModel::tRTree::GetType() const
{
    return ChunkType(TypeID());
}

void tZQModel::tRTree::Reset()
{
    if (!m_bShared)
        delete[] m_pRecords;
    m_pRecords = nullptr;
    m_bShared = false;
    m_RecordCount = 0;
    m_Flags = 0;
    m_RootIndex = 0;
}

long tZQModel::tRTree::DoGetSize()
{
    return 48 + (m_bShared ? 0 : static_cast<long>(m_RecordCount) * 32);
}

// Returns null for an index outside the records, without an assert, so a caller can test the
// result to detect the end.
const tZQModel::tRTreeRecord* tZQModel::tRTree::GetRecord(long i) const
{
    return i >= 0 && i < static_cast<long>(m_RecordCount) ? &m_pRecords[i] : nullptr;
}

bool tZQModel::tRTree::Load(tZQAssetFile& File, long Size, long Version)
{
    Reset();
    if (Version != 0 && Version != 1)
    {
        ZQASSERTF(false, ("Unknown RTree chunk version number %d", static_cast<int>(Version)));
        return false;
    }
    uint32_t words[3];
    if (!File.Get32s(words, 3))
        return false;
    // 12 bytes are the three header words and 32 is one record, so 10 records need a chunk of at
    // least 332 bytes. The count is widened to 64 bits before multiplying so that it cannot wrap.
    if (static_cast<int64_t>(words[2]) * 32 > Size - 12)
    {
        ZQASSERTF(false, ("RTree chunk: %u records do not fit the chunk", words[2]));
        return false;
    }
    static_assert(sizeof(tRTreeRecord) == 32, "the file's record");
    // Seven words (the corners around the index), then the two 16-bit links.
    static const signed char kRecord[] = {7, 32, 2, 16, 0};
    std::unique_ptr<tRTreeRecord[]> records(new tRTreeRecord[words[2]]);
    if (!File.GetMix(records.get(), kRecord, sizeof(tRTreeRecord), static_cast<long>(words[2])))
        return false;
    m_Flags = words[0];
    m_RootIndex = words[1];
    m_RecordCount = words[2];
    m_pRecords = records.release();
    return true;
}

// Shares the records with the reference and marks them as borrowed, so only the owner deletes them
// and the source has to outlive their use. Remap writes to the records in place, so its changes
// show in both trees.
bool tZQModel::tRTree::EndReference(tZQAsset&, unsigned long, tChunk* pRefChunk)
{
    if (pRefChunk == nullptr)
        return true;
    tRTree& r = static_cast<tRTree&>(*pRefChunk);
    r.Reset();
    r.m_Flags = m_Flags;
    r.m_RootIndex = m_RootIndex;
    r.m_RecordCount = m_RecordCount;
    r.m_pRecords = m_pRecords;
    r.m_bShared = true;
    return true;
}

// Renumbers one mesh's entries after its table has changed. The top byte of an index is compared
// with Mesh and the low 16 bits select the pTable entry. For mesh 2 with pTable[5] = 3, 0x02000005
// becomes 0x02000003; with pTable[5] = -1 it becomes 0xFFFFFFFF.
void tZQModel::tRTree::Remap(long Mesh, const int32_t* pTable, long Count)
{
    for (uint32_t i = 0; i < m_RecordCount; ++i)
    {
        uint32_t& index = m_pRecords[i].m_Index;
        // 0xFFFFFFFF marks an entry with no target, such as one removed by an earlier call. It is
        // tested first because its top byte would otherwise match mesh 255.
        if (index == 0xFFFFFFFFu || static_cast<long>(index >> 24) != Mesh)
            continue;
        const long t = static_cast<long>(index & 0xFFFF);
        if (t >= Count)
        {
            ZQASSERT(false, "tZQModel::tRTree::Remap() Error Index out of range!");
            continue;
        }
        if (pTable[t] == -1)
            index = 0xFFFFFFFFu;
        else if (pTable[t] != t)
            index = (index & 0xFF000000u) | (static_cast<uint32_t>(pTable[t]) & 0xFFFF);
    }
}
