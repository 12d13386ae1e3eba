// The console's half of the mesh chunk: the primitives become a display list of 16-bit indices, the attributes are
// bound to the vertex-data streams, and the vertex-format list is built for drawing.
#include "Platform/GD/GD.h"
#include "Platform/GX/GXHostArrays.h"
#include "Platform/OS/OSCache.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/ZQMaterial.h"
#include "ZQModel/WIIModelData.h"
#include "ZQModel/WIIQuant.h"
#include "ZQThread/ZQThread.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// Turns the primitives of a model file into a GX display list and keeps the skin, morph and
// attribute records that go with it. Load binds the vertex streams through SetupAttribArrays
// before ReadPrimitives runs, because the bound attributes decide what is written for each point.
// BuildFormatDL then describes the same attributes and their arrays in a second, smaller list. A
// mesh made by reference borrows the source's lists and, depending on its flags, its skin buffer
// and morph records, so an ownership flag beside each pointer decides who frees it. Load failures
// set an error text and end in Reset.
tZQLight* tWIIModel::tMesh::s_pLightBufferLight = nullptr;
zqcamera* tWIIModel::tMesh::s_pLightBufferCamera = nullptr;

namespace
{
constexpr uint16_t PLATFORM_WII = 0x8;
constexpr int FORMAT_LIST_BYTES = 1024;

// The display-list writer has one current list for the whole program: lists are built one at a time.
tZQMutex& DisplayListMutex()
{
    // A function-local static is built on the first call, so the mutex exists before whichever
    // list builder needs it first.
    static tZQMutex s_Mutex("DisplayListMutex");
    return s_Mutex;
}

// GX needs display lists on a 32-byte boundary. A request for zero bytes still claims one, so a
// mesh without primitives gets a real block and null means only that memory ran out.
uint8_t* ClaimList(size_t Bytes)
{
    return static_cast<uint8_t*>(::operator new[](Bytes > 0 ? Bytes : 1, std::align_val_t{32}, std::nothrow));
}

// Memory from ClaimList has to come back through here, because an aligned allocation must be freed
// with the same alignment.
void ReleaseList(uint8_t* p)
{
    if (p != nullptr)
        ::operator delete[](p, std::align_val_t{32});
}

// A finished list moved into a block of its own length.
uint8_t* Shrink(uint8_t* pBuffer, uint32_t Length)
{
    uint8_t* p = ClaimList(Length);
    if (p != nullptr)
        std::memcpy(p, pBuffer, Length);
    // The large buffer goes even when the smaller claim failed, so the caller must not touch it
    // after Shrink and has only the result to test.
    ReleaseList(pBuffer);
    return p;
}

bool UsedOnWii(const tZQModel::tMesh::tDataID& rID)
{
    return rID.m_pData != nullptr && (rID.m_Platform & PLATFORM_WII) != 0;
}

// Points a slot's index may name: the base vertices and the delta records after them.
long IndexLimit(const tZQModel::tData* pData)
{
    const auto* p = static_cast<const tWIIModel::tData*>(pData);
    const long n = p->GetNumPoints() + p->GetNumMorphPoints();
    // The cap keeps each accepted index within 16 bits: 70000 points give a limit of 65536, so
    // 65535 is the highest index that passes.
    return n < 65536 ? n : 65536;
}
} // namespace

tZQAsset::tChunk* tZQModel::CreateWIIMesh(int32_t LocalID, tZQAsset& rParent)
{
    return new tWIIModel::tMesh(LocalID, rParent);
}

tWIIModel::tMesh::tMesh(int32_t UniqueID, tZQAsset& rParent)
    : tZQModel::tMesh(UniqueID, rParent), m_pWeightChunk(nullptr), m_pSkinIndices(nullptr), m_pSkinData(nullptr),
      m_pSkinVB(nullptr), m_pMorphLOD(nullptr), m_bOwnMorphLOD(false), m_bOwnSkinData(false), m_bOwnSkinVB(false),
      m_Skinned(false), m_EverSkinned(false), m_MaxCoordValue(0.0f), m_VertexFlags(0), m_FormatDL{}, m_DisplayList{},
      m_bOwnDisplayList(false), m_bOwnSkinIndices(false), m_DLAttribSize{}, m_Precisions{}, m_pAttribData{},
      m_AttribStream{}, m_pAttrib{}, m_AttribStride{}, m_AttribFormat{}, m_nVertices{}
{
}

tWIIModel::tMesh::~tMesh()
{
    FreeLists(false);
    FreeMorphLOD();
    FreeSkin();
}

const tZQAsset::tChunk::tType* tWIIModel::tMesh::GetType() const
{
    return static_cast<tZQModel::tType&>(tZQModel::GetAssetType()).FindChunkType(TypeID());
}

// With bFormatOnly just the format list goes, which each mesh builds for itself. Otherwise the
// display list and skin indices go too, but they are freed only if this mesh owns them; a borrowed
// pointer is simply dropped. The pointers are cleared afterwards, so a second call does nothing.
void tWIIModel::tMesh::FreeLists(bool bFormatOnly)
{
    ReleaseList(m_FormatDL.start);
    m_FormatDL = {};
    if (bFormatOnly)
        return;
    if (m_bOwnDisplayList)
        ReleaseList(m_DisplayList.start);
    m_DisplayList = {};
    m_bOwnDisplayList = false;
    if (m_bOwnSkinIndices)
        delete[] m_pSkinIndices;
    m_pSkinIndices = nullptr;
    m_bOwnSkinIndices = false;
}

// Frees only what the ownership flags claim, then clears the pointers and skinning state either
// way. A reference that shares its source's buffer can therefore call this without harming the
// source.
void tWIIModel::tMesh::FreeSkin()
{
    if (m_bOwnSkinData && m_pSkinData != nullptr)
        m_pSkinData->Release();
    m_pSkinData = nullptr;
    m_bOwnSkinData = false;
    if (m_bOwnSkinVB && m_pSkinVB != nullptr)
    {
        // Format lists that still name the buffer read nothing from it.
        GXHost_ForgetArray(m_pSkinVB);
        GXHost_ForgetArray(reinterpret_cast<uint8_t*>(m_pSkinVB) + 12);
        ::operator delete[](m_pSkinVB, std::align_val_t{32});
    }
    m_pSkinVB = nullptr;
    m_bOwnSkinVB = false;
    m_Skinned = false;
    m_EverSkinned = false;
}

// Each chunk record holds two arrays of its own, which must go before the record that names them.
// A reference that borrows its source's record has the flag unset and only forgets the pointer.
void tWIIModel::tMesh::FreeMorphLOD()
{
    if (m_bOwnMorphLOD && m_pMorphLOD != nullptr)
    {
        for (int c = 0; c < m_pMorphLOD->NumChunks; ++c)
        {
            delete[] m_pMorphLOD->Chunks[c].pIndices;
            delete[] m_pMorphLOD->Chunks[c].ppPoints;
        }
        delete m_pMorphLOD;
    }
    m_pMorphLOD = nullptr;
    m_bOwnMorphLOD = false;
}

// Starts an empty record owned by this mesh. The braces zero it, so NumChunks starts at 0 and a
// free before any chunk is added has nothing to walk.
void tWIIModel::tMesh::CreateMorphLOD()
{
    FreeMorphLOD();
    m_pMorphLOD = new tMorphLOD{};
    m_bOwnMorphLOD = true;
}

// Gives this mesh a deep copy of the source's morph record, aimed at its own skin and vertex data.
// It needs m_pSkinData to be set already, and leaves the mesh without a record if the source has
// no record or either side lacks a skin.
void tWIIModel::tMesh::CopyMorphLOD(const tMesh& rFrom)
{
    FreeMorphLOD();
    const WIISkin::tSKNHeader* pFromSkin = rFrom.m_pSkinData;
    if (rFrom.m_pMorphLOD == nullptr || pFromSkin == nullptr || m_pSkinData == nullptr)
        return;
    // The copies lie at the same places in this mesh's copy of the skin.
    const WIISkin::tSKIVertex* pFromBase = pFromSkin->GetVertices();
    WIISkin::tSKIVertex* pBase = m_pSkinData->GetVertices();
    // This mesh's slot of the positions (its own copy of the data may not be filled yet: the source's says which).
    tData* pPos = nullptr;
    for (int s = 0; s < MAX_DATA_IDS && pPos == nullptr; ++s)
        if (UsedOnWii(rFrom.m_DataIDs[s]) && rFrom.m_DataIDs[s].m_pData->GetStreamType(s) == tData::DATA_POSXYZ)
            pPos = static_cast<tData*>(m_DataIDs[s].m_pData);
    m_pMorphLOD = new tMorphLOD{};
    m_bOwnMorphLOD = true;
    for (int c = 0; c < rFrom.m_pMorphLOD->NumChunks; ++c)
    {
        const tMorphLOD::tChunkInfo& rIn = rFrom.m_pMorphLOD->Chunks[c];
        tMorphLOD::tChunkInfo& rOut = m_pMorphLOD->Chunks[m_pMorphLOD->NumChunks++];
        // The plain copy also brings over the source's array pointers. Both are replaced just
        // below by new arrays; if one stayed, two meshes would free the same memory.
        rOut = rIn;
        rOut.pDataChunk = pPos;
        rOut.pIndices = new uint16_t[rIn.NumIndices];
        std::memcpy(rOut.pIndices, rIn.pIndices, sizeof(uint16_t) * rIn.NumIndices);
        // These pointers aim into the source's skin vertices, so each is rebased by its distance
        // from the start: one at the source's vertex 12 becomes this skin's vertex 12. Null
        // entries stay null.
        rOut.ppPoints = new WIISkin::tSKIVertex*[rIn.NumPointers];
        for (uint16_t k = 0; k < rIn.NumPointers; ++k)
            rOut.ppPoints[k] = rIn.ppPoints[k] != nullptr ? pBase + (rIn.ppPoints[k] - pFromBase) : nullptr;
    }
}

// Only a skin bound to a single bone is affected. The flag is cleared on the mesh that SkinOwner
// gives, which need not be this one, since a reference can draw another mesh's skinned buffer.
void tWIIModel::tMesh::SkinInputChanged()
{
    const WIISkin::tSKNHeader* pSkin = GetSkinData();
    if (pSkin != nullptr && pSkin->GetSingleBone() >= 0)
        SkinOwner()->m_EverSkinned = false;
}

// Owned memory is released first, while the ownership flags still hold, and the base class is
// reset last. The attribute tables are wiped because they hold raw pointers into vertex data.
void tWIIModel::tMesh::Reset()
{
    FreeLists(false);
    FreeMorphLOD();
    FreeSkin();
    m_pWeightChunk = nullptr;
    m_MaxCoordValue = 0.0f;
    m_VertexFlags = 0;
    std::memset(m_DLAttribSize, 0, sizeof(m_DLAttribSize));
    std::memset(m_Precisions, 0, sizeof(m_Precisions));
    std::memset(m_pAttribData, 0, sizeof(m_pAttribData));
    std::memset(m_AttribStream, 0, sizeof(m_AttribStream));
    std::memset(m_pAttrib, 0, sizeof(m_pAttrib));
    std::memset(m_AttribStride, 0, sizeof(m_AttribStride));
    std::memset(m_AttribFormat, 0, sizeof(m_AttribFormat));
    std::memset(m_nVertices, 0, sizeof(m_nVertices));
    tZQModel::tMesh::Reset();
}

// Reports why a mesh was turned down, resets it and gives back false, so a loader can return the
// call directly. The text is put together before Reset, while the mesh's details are still in
// place; a long model name is cut to fit the 256 bytes.
bool tWIIModel::tMesh::Refuse(const char* pWhy)
{
    char text[256];
    std::snprintf(text, sizeof(text), "Model '%s': mesh %d refused: %s",
                  GetParent() != nullptr ? GetParent()->GetName() : "", static_cast<int>(GetUniqueID()), pWhy);
    tZQAssetErr::Set(text);
    Reset();
    return false;
}

void tWIIModel::tMesh::ChangeMaterial(tZQMaterial& rMaterial)
{
    tZQModel::tMesh::ChangeMaterial(rMaterial);
    // The same bins as in Load: 3 for a transparent material and 2 for any other, so a swapped
    // material sorts like a loaded one.
    SetSortBin(rMaterial.IsTransparent() ? 3 : 2);
}

// Looks up the weight chunk named by the position stream, first in the given model and then in the
// fallback, which lets a reference use its source's weights. The result may be null.
void tWIIModel::tMesh::FindWeightChunk(tZQAsset& rModel, const tZQModel* pFallback)
{
    for (int s = 0; s < MAX_DATA_IDS; ++s)
    {
        const tDataID& rID = m_DataIDs[s];
        if (!UsedOnWii(rID) || rID.m_pData->GetStreamType(s) != tData::DATA_POSXYZ)
            continue;
        const long weightID = rID.m_pData->GetWeightID();
        m_pWeightChunk = static_cast<tZQModel::tWeight*>(
            rModel.FindChunk(static_cast<int32_t>(weightID), tZQModel::tWeight::TypeID(), false));
        if (m_pWeightChunk == nullptr && pFallback != nullptr)
            m_pWeightChunk = static_cast<tZQModel::tWeight*>(const_cast<tZQModel*>(pFallback)->FindChunk(
                static_cast<int32_t>(weightID), tZQModel::tWeight::TypeID(), false));
        // The model is marked as skinned by the weight ID alone, even if the chunk was not found.
        // EndLoadProcess relies on that mark to know that the search is worth repeating.
        if (weightID != 0)
            static_cast<tWIIModel&>(rModel).ModifyFlags(0, FLAG_SKIN);
    }
}

// Repeats the search once loading is over, because a weight chunk that follows this mesh in the
// file could not be found during Load.
void tWIIModel::tMesh::EndLoadProcess()
{
    if (static_cast<tWIIModel*>(GetParent())->FlagIsSet(FLAG_SKIN))
        FindWeightChunk(*GetParent(), nullptr);
}

// ---- Load --------------------------------------------------------------------------------------------------------

bool tWIIModel::tMesh::Load(tZQAssetFile& File, long Size, long Version)
{
    // The start is kept so that the bytes left for the primitives can be worked out after the base
    // class has read its own part of the chunk.
    const long start = File.GetCurrentPtr();
    if (!tZQModel::tMesh::Load(File, Size, Version))
        return false;
    tWIIModel& rModel = *static_cast<tWIIModel*>(GetParent());
    CollisionInit(rModel.GetModelFlags());
    SetSortBin(m_pMaterial != nullptr && m_pMaterial->IsTransparent() ? 3 : 2);
    // This has to come before the size checks and the skin index claim below, since it may set the
    // FLAG_SKIN that both of them test.
    FindWeightChunk(rModel, nullptr);
    if (!SetupAttribArrays())
    {
        Reset();
        return false;
    }
    if (m_TotalNumPoints < 0 || m_NumPrims < 0)
        return Refuse("negative point or primitive counts");
    // Every primitive takes at least its type and count.
    const long left = Size - (File.GetCurrentPtr() - start);
    // The type and count are two 32-bit values, hence 8 bytes. The product is taken in 64 bits so
    // that a huge count cannot wrap round and pass.
    if (static_cast<int64_t>(m_NumPrims) * 8 > left)
        return Refuse("more primitives than the chunk holds");
    // The display list (of a mesh with primitives) and the skin indices are sized from the points: each point takes
    // its slots' index bytes (at least one), so a count the chunk cannot hold is refused before anything is claimed
    // for it.
    long indexBytes = 0;
    for (const tDataID& rID : m_DataIDs)
        if (rID.m_pData != nullptr)
            indexBytes += rID.m_IndexSize;
    // For example, with 2000 bytes left and 100 primitives, 1200 bytes remain for indices; at 4
    // index bytes a point the mesh may declare at most 300 points.
    if ((m_NumPrims > 0 || rModel.FlagIsSet(FLAG_SKIN)) &&
        static_cast<int64_t>(m_TotalNumPoints) * (indexBytes > 0 ? indexBytes : 1) >
            left - static_cast<int64_t>(m_NumPrims) * 8)
        return Refuse("more points than the chunk holds");
    if (rModel.FlagIsSet(FLAG_SKIN))
    {
        // Two entries a point, for position and normal. The extra two keep the array from being
        // empty when there are no points, and the parentheses zero it, so entries that no
        // primitive fills read as 0.
        m_pSkinIndices = new (std::nothrow) uint16_t[static_cast<size_t>(m_TotalNumPoints) * 2 + 2]();
        if (m_pSkinIndices == nullptr)
        {
            tZQAssetErr::Set("tWIIModel::tMesh::Load - failed to create skin index buffer.");
            Reset();
            return false;
        }
        m_bOwnSkinIndices = true;
    }
    return ReadPrimitives(File);
}

// Reads each primitive's indices in slot order and writes them out again as 16-bit indices in
// attribute order, adding collision points and skin indices on the way. SetupAttribArrays must
// have run, and m_TotalNumPoints must have been checked against the chunk, as the buffers are
// sized from it.
bool tWIIModel::tMesh::ReadPrimitives(tZQAssetFile& File)
{
    tWIIModel& rModel = *static_cast<tWIIModel*>(GetParent());
    const uint32_t modelFlags = rModel.GetModelFlags();
    const bool bCollision = (modelFlags & MODELFLAG_COLLISION) != 0;
    const bool bSkin = rModel.FlagIsSet(FLAG_SKIN);

    // The index bytes of one point; every slot with data has an explicit index of 1, 2 or 4 bytes (an implied
    // index would leave the primitive's bytes unread and the rest of the chunk misread).
    long indexBytes = 0;
    for (const tDataID& rID : m_DataIDs)
    {
        if (rID.m_pData == nullptr)
            continue;
        if (rID.m_IndexSize == 0 && m_NumPrims > 0)
        {
            ZQASSERT(false, "tWIIModel::tMesh::Load - Implied indices are not supported.");
            return Refuse("implied indices");
        }
        if (rID.m_IndexSize != 0 && rID.m_IndexSize != 1 && rID.m_IndexSize != 2 && rID.m_IndexSize != 4)
        {
            ZQASSERT(false, "Invalid index-size.");
            return Refuse("an index size other than 1, 2 or 4");
        }
        indexBytes += rID.m_IndexSize;
    }
    long attribs = 0;
    for (int a = 1; a < NUM_ATTRIBS; ++a)
        attribs += HasAttrib(a) ? 1 : 0;
    // The list holds a begin command per primitive and two bytes per attribute per point: the points are checked
    // against the declared total as they are read, so the list never outgrows its buffer.
    const int64_t listPoints = m_NumPrims > 0 ? m_TotalNumPoints : 0;
    const int64_t need = 2 * attribs * listPoints + 3 * static_cast<int64_t>(m_NumPrims);
    if (indexBytes > 0 && static_cast<int64_t>(m_TotalNumPoints) * indexBytes > 0x7FFFFFFF)
        return Refuse("more points than the chunk holds");
    // The margin of 128 leaves room for the additions that follow, at most 31 for rounding and 64
    // spare, so the size stays within 31 bits.
    if (need > 0x7FFFFFFF - 128)
        return Refuse("a display list too large");
    // Rounded up to 32 bytes with 64 more to spare, which leaves room for the final padding. One
    // strip of 4 points with 2 attributes needs 2*2*4+3 = 19 bytes, which rounds to 32 and claims
    // 96.
    const uint32_t size = static_cast<uint32_t>(((need + 31) & ~int64_t{31}) + 64);
    uint8_t* pBuffer = ClaimList(size);
    if (pBuffer == nullptr)
    {
        tZQAssetErr::Set("Out of memory - can't claim index buffer");
        Reset();
        return false;
    }

    tZQMutex& rMutex = DisplayListMutex();
    // Held from here until the list is finished, because GDSetCurrent changes state that
    // BuildFormatDL uses as well.
    rMutex.Lock(tZQMutex::WAIT_INFINITE);
    GDLObj dl;
    GDInitGDLObj(&dl, pBuffer, size);
    GDSetCurrent(&dl);
    // Any failure between the lock and the unlock has to leave through this. It detaches the
    // writer before the buffer is freed, gives up the mutex, and releases pBuffer itself, since
    // Reset does not know about a buffer that is not yet in m_DisplayList.
    const auto fail = [&](const char* pWhy)
    {
        GDSetCurrent(nullptr);
        rMutex.Unlock();
        ReleaseList(pBuffer);
        return Refuse(pWhy);
    };

    // Slot 0's position gives collision points.
    const tDataID& rFirst = m_DataIDs[0];
    tWIIModel::tData* pCollisionData =
        rFirst.m_pData != nullptr && rFirst.m_pData->GetStreamType(0) == tData::DATA_POSXYZ
            ? static_cast<tWIIModel::tData*>(rFirst.m_pData)
            : nullptr;
    long points = 0;
    long skinAt = 0;
    for (int32_t prim = 0; prim < m_NumPrims; ++prim)
    {
        int32_t type = 0, count = 0;
        if (!File.Get32(&type) || !File.Get32(&count))
            return fail("the primitives are short");
        // The begin command carries the count in 16 bits, so a larger one would be cut short and
        // the graphics processor would take the indices after it for commands.
        if (count < 0 || count > MAX_PRIM_POINTS)
        {
            ZQASSERTF(false,
                      ("Wii models can only contain a maximum of 2^16 (64K) indices per primitive in a mesh (%s)",
                       rModel.GetName()));
            return fail("a primitive of 65536 points or more");
        }
        if (type != 0 && type != 1)
            return fail("a primitive type other than strips and lists");
        // Comparing with what is left avoids adding first, which could overflow. With 10 points
        // declared and 7 read, a primitive of 4 is refused because only 3 remain.
        if (count > m_TotalNumPoints - points)
            return fail("more points than the mesh declares");
        points += count;
        if (bCollision)
            CollisionPrimInit(prim, type);
        GDBegin(type == 0 ? GX_TRIANGLESTRIP : GX_TRIANGLES, GX_VTXFMT0, static_cast<uint16_t>(count));
        for (int32_t p = 0; p < count; ++p)
        {
            // Cleared for each point, and the two counters restart with it, so the first colour
            // slot of each point goes to ATTR_COLOUR0 again. SetupAttribArrays counts in the same
            // slot order, which keeps each index with its array.
            uint16_t attrIndex[NUM_ATTRIBS] = {};
            int colours = 0, texCoords = 0;
            for (int s = 0; s < MAX_DATA_IDS; ++s)
            {
                const tDataID& rID = m_DataIDs[s];
                if (rID.m_pData == nullptr)
                    continue;
                uint32_t index = 0;
                bool bRead = false;
                if (rID.m_IndexSize == 1)
                {
                    uint8_t v = 0;
                    bRead = File.Get8(&v);
                    index = v;
                }
                else if (rID.m_IndexSize == 2)
                {
                    uint16_t v = 0;
                    bRead = File.Get16(&v);
                    index = v;
                }
                else
                    bRead = File.Get32(&index);
                if (!bRead)
                    return fail("the primitives are short");
                // Another platform's slot is read past and never used here.
                if ((rID.m_Platform & PLATFORM_WII) == 0)
                    continue;
                // The second test matters where long has 32 bits: an index of 0x80000000 or more
                // turns negative there and would slip under the limit.
                if (static_cast<long>(index) >= IndexLimit(rID.m_pData) || index > 0xFFFF)
                    return fail("an index past its data's vertices");
                if (s == 0 && bCollision && pCollisionData != nullptr)
                {
                    // The slot's byte offset comes from the file: a position it would take from outside the
                    // vertex is refused with the mesh.
                    const uint8_t* pPos = pCollisionData->GetData(0, rID.m_Offset, static_cast<long>(index));
                    if (pPos == nullptr)
                        return fail("a collision point outside its vertex data");
                    zqvector v(0.0f);
                    // Only base vertices are read as packed 16-bit values. An index in the delta
                    // records after them falls to the other branch, which takes three floats.
                    if (pCollisionData->GetStreamFormat(0) == tWIIModel::tData::FORMAT_S16 &&
                        static_cast<long>(index) < pCollisionData->GetNumPoints())
                    {
                        const uint32_t fraction = static_cast<uint32_t>(pCollisionData->GetStreamPrecision(0));
                        // Sets up the quantised load to divide by a power of two: with 8 fraction
                        // bits a stored 384 loads as 1.5. The three components lie 2 bytes apart.
                        GQRSetup7(fraction, GQR_TYPE_S16, fraction, GQR_TYPE_S16);
                        v = zqvector(PSQLoad(pPos, 7), PSQLoad(pPos + 2, 7), PSQLoad(pPos + 4, 7), 0.0f);
                    }
                    else
                    {
                        float f[3];
                        std::memcpy(f, pPos, sizeof f);
                        v = zqvector(f[0], f[1], f[2], 0.0f);
                    }
                    CollisionAddPoint(&v, false);
                }
                // Only the slots bound for this platform are routed: another platform's slot would overwrite the
                // index of the attribute it shares a type with.
                switch (rID.m_pData->GetStreamType(s))
                {
                case tData::DATA_POSXYZ:
                    attrIndex[ATTR_POSITION] = static_cast<uint16_t>(index);
                    break;
                case tData::DATA_NORMXYZ:
                    attrIndex[ATTR_NORMAL] = static_cast<uint16_t>(index);
                    break;
                case tData::DATA_RGBA:
                    if (colours < 2)
                        attrIndex[ATTR_COLOUR0 + colours++] = static_cast<uint16_t>(index);
                    break;
                case tData::DATA_UV:
                    if (texCoords < 8)
                        attrIndex[ATTR_TEX0 + texCoords++] = static_cast<uint16_t>(index);
                    break;
                case tData::DATA_BUMPMATRIX:
                case tData::DATA_TANXYZFLIP:
                    attrIndex[ATTR_NBT] = static_cast<uint16_t>(index);
                    break;
                default:
                    ZQASSERTF(false, ("Invalid StreamType (%d)", static_cast<int>(rID.m_pData->GetStreamType(s))));
                    break;
                }
            }
            // Each bound attribute gets exactly one 16-bit index, matching the GX_INDEX16 entries
            // in BuildFormatDL. The buffer was sized with this same test, so the two loops must
            // agree on what counts as an attribute.
            for (int a = 1; a < NUM_ATTRIBS; ++a)
                if (HasAttrib(a))
                    GDWrite_u16(attrIndex[a]);
            if (bSkin && m_pSkinIndices != nullptr)
            {
                // Stored as position and normal pairs in the order the points are drawn, with 0
                // for the normal when the mesh has no plain normal stream.
                m_pSkinIndices[skinAt++] = attrIndex[ATTR_POSITION];
                m_pSkinIndices[skinAt++] = HasAttrib(ATTR_NORMAL) ? attrIndex[ATTR_NORMAL] : 0;
                // Delta records lie past m_nVertices and are left out of the largest coordinate. A
                // point at (-3, 2, 1) raises the value to at least 3.
                if (attrIndex[ATTR_POSITION] < m_nVertices[ATTR_POSITION] &&
                    m_AttribFormat[ATTR_POSITION] == tWIIModel::tData::FORMAT_F32)
                {
                    float f[3];
                    std::memcpy(f,
                                m_pAttrib[ATTR_POSITION] +
                                    static_cast<long>(m_AttribStride[ATTR_POSITION]) * attrIndex[ATTR_POSITION],
                                sizeof f);
                    for (float c : f)
                        m_MaxCoordValue = std::fmax(m_MaxCoordValue, std::fabs(c));
                }
            }
        }
        // The indices of a primitive are padded to a multiple of 4 bytes in the file. Five points
        // at 3 index bytes make 15, so 1 byte is skipped; without this the next type and count
        // would be read from the wrong place.
        const long bytes = indexBytes * count;
        if ((bytes & 3) != 0 && !File.Skip(4 - (bytes & 3)))
            return fail("the primitives are short");
    }
    if (bCollision)
        CollisionEnd();
    // The padding must come before the offset is read, so that the length handed to the graphics
    // processor is a multiple of 32 bytes.
    GDPadCurr32();
    GDFlushCurrToMem();
    const uint32_t length = GDGetCurrOffset();
    if (GDOverflowed())
        return fail("the display list overflowed");
    ZQASSERT(length != 0 || m_NumPrims == 0, "Failed to create display-list for mesh!");
    GDSetCurrent(nullptr);
    rMutex.Unlock();
    m_DisplayList.start = Shrink(pBuffer, length);
    m_DisplayList.length = length;
    m_bOwnDisplayList = true;
    // The copy is what the graphics processor reads (and a list decoded from that memory before is stale).
    if (m_DisplayList.start != nullptr)
        DCFlushRange(m_DisplayList.start, length);
    if (m_DisplayList.start == nullptr)
    {
        tZQAssetErr::Set("Out of memory - can't claim index buffer");
        Reset();
        return false;
    }
    // For 16-bit positions the value comes from the format and not from the vertices: 8 fraction
    // bits leave 7 whole bits, which gives (1 << 7) - 1 = 127.
    if (HasAttrib(ATTR_POSITION) && m_AttribFormat[ATTR_POSITION] == tWIIModel::tData::FORMAT_S16)
        m_MaxCoordValue = std::fmax(m_MaxCoordValue, static_cast<float>((1 << (15 - m_Precisions[ATTR_POSITION])) - 1));
    return true;
}

// ---- Attributes and the format list ---------------------------------------------------------------------------------

bool tWIIModel::tMesh::SetupAttribArrays()
{
    std::memset(m_DLAttribSize, 0, sizeof(m_DLAttribSize));
    std::memset(m_Precisions, 0, sizeof(m_Precisions));
    std::memset(m_pAttribData, 0, sizeof(m_pAttribData));
    std::memset(m_AttribStream, 0, sizeof(m_AttribStream));
    std::memset(m_pAttrib, 0, sizeof(m_pAttrib));
    std::memset(m_AttribStride, 0, sizeof(m_AttribStride));
    std::memset(m_AttribFormat, 0, sizeof(m_AttribFormat));
    std::memset(m_nVertices, 0, sizeof(m_nVertices));
    m_VertexFlags = 0;
    tWIIModel& rModel = *static_cast<tWIIModel*>(GetParent());
    const auto failed = [](const char* pText)
    {
        tZQAssetErr::Set(pText);
        return false;
    };
    int colours = 0, texCoords = 0;
    for (int s = 0; s < MAX_DATA_IDS; ++s)
    {
        const tDataID& rID = m_DataIDs[s];
        if (!UsedOnWii(rID))
            continue;
        auto* pData = static_cast<tWIIModel::tData*>(rID.m_pData);
        const long type = pData->GetStreamType(s);
        int a = ATTR_NONE;
        switch (type)
        {
        case tData::DATA_POSXYZ:
            if (HasAttrib(ATTR_POSITION))
                return failed("tWIIModel::tMesh::Load - you can only have 1 position");
            a = ATTR_POSITION;
            break;
        case tData::DATA_NORMXYZ:
            if (m_pAttribData[ATTR_NORMAL] != nullptr)
                return failed("tWIIModel::tMesh::Load - you can only have 1 normal");
            a = ATTR_NORMAL;
            rModel.ModifyFlags(0, FLAG_LIT);
            break;
        case tData::DATA_RGBA:
            if (colours == 2)
                return failed("tWIIModel::tMesh::Load - you can only have 2 colour streams");
            a = ATTR_COLOUR0 + colours++;
            break;
        case tData::DATA_UV:
            if (texCoords == 8)
                return failed("tWIIModel::tMesh::Load - you can only have 8 texture-coordinates");
            a = ATTR_TEX0 + texCoords++;
            break;
        case tData::DATA_BUMPMATRIX:
        case tData::DATA_TANXYZFLIP:
            if (HasAttrib(ATTR_NBT))
                return failed("tWIIModel::tMesh::Load - you can only have 1 bump matrix");
            a = ATTR_NBT;
            rModel.ModifyFlags(0, FLAG_LIT);
            break;
        case tData::DATA_NONE:
            return failed("tWIIModel::tMesh::Load - stream-type is DATA_NONE!");
        case tData::DATA_END:
            return failed("tWIIModel::tMesh::Load - stream-type is DATA_END!");
        default:
            ZQASSERTF(false, ("Invalid StreamType (%d)", static_cast<int>(type)));
            // An unknown stream type is skipped, not refused, so it gets no attribute and takes no
            // room in the display list.
            continue;
        }
        // From here the mesh holds a raw pointer into the slot's data, so this has to run again if
        // that data moves or is replaced.
        m_pAttrib[a] = pData->GetStreamData(s);
        m_AttribStride[a] = static_cast<uint8_t>(pData->GetStride(s));
        m_AttribFormat[a] = static_cast<uint8_t>(pData->GetStreamFormat(s));
        m_Precisions[a] = static_cast<uint8_t>(pData->GetStreamPrecision(s));
        m_DLAttribSize[a] = 2;
        // The count is kept in 16 bits, so it stops at 65535 instead of wrapping round to a small
        // number.
        m_nVertices[a] = static_cast<uint16_t>(pData->GetNumPoints() < 0xFFFF ? pData->GetNumPoints() : 0xFFFF);
        m_pAttribData[a] = pData;
        m_AttribStream[a] = static_cast<uint8_t>(s);
        m_VertexFlags |= 1u << a;
    }
    // The frame's normal replaces a plain one.
    if (HasAttrib(ATTR_NBT))
        m_VertexFlags &= ~(1u << ATTR_NORMAL);
    // A skinned mesh draws its positions and normals from the skinned buffer.
    if (m_pSkinVB != nullptr)
        TargetSkinVB();
    // The old format list holds the previous array addresses and strides, so it must not outlive
    // them. BuildFormatDL makes the new one.
    FreeLists(true);
    return true;
}

// Writes the vertex descriptors, formats and array addresses from the attribute tables, so
// SetupAttribArrays must have run. If memory runs out m_FormatDL stays empty, with a null start
// and length 0, and no error is set.
void tWIIModel::tMesh::BuildFormatDL()
{
    FreeLists(true);
    tZQMutex& rMutex = DisplayListMutex();
    rMutex.Lock(tZQMutex::WAIT_INFINITE);
    uint8_t* pBuffer = ClaimList(FORMAT_LIST_BYTES);
    if (pBuffer == nullptr)
    {
        rMutex.Unlock();
        return;
    }
    GDLObj dl;
    GDInitGDLObj(&dl, pBuffer, FORMAT_LIST_BYTES);
    GDSetCurrent(&dl);
    // One entry more than there are attributes, for the GX_VA_NULL terminator that ends each list.
    GXVtxDescList desc[NUM_ATTRIBS + 1];
    GXVtxAttrFmtList fmt[NUM_ATTRIBS + 1];
    int attribs[NUM_ATTRIBS];
    GXAttr names[NUM_ATTRIBS];
    int n = 0;
    const auto add = [&](int a, GXAttr attr, GXCompCnt cnt)
    {
        desc[n] = {attr, GX_INDEX16};
        fmt[n] = {attr, cnt, static_cast<GXCompType>(m_AttribFormat[a]), m_Precisions[a]};
        attribs[n] = a;
        names[n] = attr;
        ++n;
    };
    if (HasAttrib(ATTR_POSITION))
        add(ATTR_POSITION, GX_VA_POS, GX_POS_XYZ);
    if (HasAttrib(ATTR_NBT))
        add(ATTR_NBT, GX_VA_NBT, GX_NRM_NBT);
    else if (HasAttrib(ATTR_NORMAL))
        add(ATTR_NORMAL, GX_VA_NRM, GX_NRM_XYZ);
    if (HasAttrib(ATTR_COLOUR0))
        add(ATTR_COLOUR0, GX_VA_CLR0, GX_CLR_RGBA);
    if (HasAttrib(ATTR_COLOUR1))
        add(ATTR_COLOUR1, GX_VA_CLR1, GX_CLR_RGBA);
    // Stopping at the first gap is enough, because SetupAttribArrays hands out texture coordinates
    // without gaps from ATTR_TEX0.
    for (int t = 0; t < 8 && HasAttrib(ATTR_TEX0 + t); ++t)
        add(ATTR_TEX0 + t, static_cast<GXAttr>(GX_VA_TEX0 + t), GX_TEX_ST);
    desc[n] = {GX_VA_NULL, GX_NONE};
    fmt[n] = {GX_VA_NULL, GX_POS_XYZ, GX_F32, 0};
    GDSetVtxDescv(desc);
    GDSetVtxAttrFmtv(GX_VTXFMT0, fmt);
    for (int i = 0; i < n; ++i)
        GDSetArray(names[i], m_pAttrib[attribs[i]], m_AttribStride[attribs[i]]);
    GDPadCurr32();
    const uint32_t length = GDGetCurrOffset();
    GDFlushCurrToMem();
    GDSetCurrent(nullptr);
    rMutex.Unlock();
    m_FormatDL.start = Shrink(pBuffer, length);
    m_FormatDL.length = m_FormatDL.start != nullptr ? length : 0;
    if (m_FormatDL.start != nullptr)
        DCFlushRange(m_FormatDL.start, length);
}

// ---- References ----------------------------------------------------------------------------------------------------

unsigned long tWIIModel::tMesh::StartReference(tZQAsset& rNew, tZQAsset&, unsigned long Flags)
{
    const tWIIModel& rModel = static_cast<const tWIIModel&>(rNew);
    if ((Flags & 0x1) || (Flags & 0x8) || rModel.WillCastShadow())
        return 7;
    for (const tDataID& rID : m_DataIDs)
    {
        const auto* pData = static_cast<const tWIIModel::tData*>(rID.m_pData);
        if (pData == nullptr)
            continue;
        if ((Flags & REF_OWN_MORPH) && pData->IsMorphable())
            return 7;
        if ((Flags & REF_MODIFY_VERTS) && (pData->IsEditable() || rModel.FlagIsSet(FLAG_SKIN)))
            return 7;
    }
    return 1;
}

// Fills in the referencing mesh from this one. The display list and skin indices are shared, not
// copied, so this mesh must live at least as long as its references. A null chunk means there is
// nothing to fill in.
bool tWIIModel::tMesh::EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk)
{
    if (pRefChunk == nullptr)
        return true;
    tMesh& r = static_cast<tMesh&>(*pRefChunk);
    // Must come before the shared pointers are assigned, while the flags still describe what the
    // reference itself owned.
    r.FreeLists(false);
    if (!tZQModel::tMesh::EndReference(rNew, Flags, pRefChunk))
        return false;
    r.m_MaxCoordValue = m_MaxCoordValue;
    r.m_VertexFlags = m_VertexFlags;
    r.m_pSkinIndices = m_pSkinIndices;
    r.m_bOwnSkinIndices = false;
    r.m_DisplayList = m_DisplayList;
    r.m_bOwnDisplayList = false;
    // Skin: a reference that changes vertices or morphs on its own skins into a buffer of its own, with its own
    // copy of the skin; any other draws the source's skinned buffer and asks the source whether to skin.
    r.FreeSkin();
    const tWIIModel* pSource = static_cast<const tWIIModel*>(GetParent());
    const bool bOwnVB = (Flags & (REF_MODIFY_VERTS | REF_OWN_MORPH)) != 0;
    if (m_pSkinData != nullptr &&
        ((Flags & REF_MODIFY_VERTS) || ((Flags & REF_OWN_MORPH) && pSource->GetMorphState() != nullptr)))
    {
        // The skin copy has to exist before the morph record is copied further down, because
        // CopyMorphLOD rebases its pointers onto this mesh's own skin vertices.
        r.m_pSkinData = m_pSkinData->Clone();
        r.m_bOwnSkinData = r.m_pSkinData != nullptr;
    }
    if (m_pSkinVB != nullptr)
    {
        if (bOwnVB)
        {
            const size_t bytes = WIISkin::OutputBytes(GetSkinData());
            r.m_pSkinVB = static_cast<WIISkin::tSKOVertex*>(
                ::operator new[](bytes, std::align_val_t{32}, std::nothrow));
            // The reference starts from the source's present skinned vertices, so its buffer holds
            // usable positions before it has been skinned for the first time.
            if (r.m_pSkinVB != nullptr)
                std::memcpy(r.m_pSkinVB, m_pSkinVB, bytes);
            r.m_bOwnSkinVB = r.m_pSkinVB != nullptr;
        }
        else
            r.m_pSkinVB = m_pSkinVB;
    }
    // Each slot names the referencing model's copy of its data where that model gets one (the copy may be filled
    // only after this mesh: the model binds its meshes once every chunk is referenced).
    for (int s = 0; s < MAX_DATA_IDS; ++s)
    {
        tDataID& rID = r.m_DataIDs[s];
        if (rID.m_pData == nullptr)
            continue;
        const auto* pData = static_cast<const tWIIModel::tData*>(rID.m_pData);
        // The same tests as in StartReference, slot by slot: morphable data for a reference with
        // its own morph, editable data for one that changes vertices. If the new model has no such
        // chunk, the slot keeps naming the source's data.
        const bool bCopied =
            ((Flags & REF_OWN_MORPH) && pData->IsMorphable()) || ((Flags & REF_MODIFY_VERTS) && pData->IsEditable());
        if (tChunk* pOwn = rNew.FindChunk(rID.m_pData->GetUniqueID(), tData::TypeID(), bCopied))
            rID.m_pData = static_cast<tData*>(pOwn);
    }
    r.FindWeightChunk(rNew, static_cast<const tZQModel*>(GetParent()));
    // Morphed points: a reference with a morph of its own writes them into its own skin's copies; any other
    // morphs through its source's record.
    r.FreeMorphLOD();
    if (Flags & REF_OWN_MORPH)
        r.CopyMorphLOD(*this);
    else
        r.m_pMorphLOD = m_pMorphLOD;
    return true;
}

// Counts only what this mesh owns, so memory shared between a source and its references is counted
// once. Skin indices take 4 bytes a point, two of 16 bits each, so 10 points add 40; morph
// pointers are counted at 4 bytes each.
long tWIIModel::tMesh::DoGetSize()
{
    long size = 576 + static_cast<long>(m_FormatDL.length);
    if (m_bOwnSkinData && m_pSkinData != nullptr)
        size += m_pSkinData->GetClaimSize();
    if (m_bOwnSkinVB)
        size += static_cast<long>(WIISkin::OutputBytes(GetSkinData()));
    if (m_bOwnDisplayList)
        size += static_cast<long>(m_DisplayList.length);
    if (m_bOwnSkinIndices)
        size += 4 * m_TotalNumPoints;
    if (m_bOwnMorphLOD && m_pMorphLOD != nullptr)
    {
        size += 324;
        for (int c = 0; c < m_pMorphLOD->NumChunks; ++c)
            size += 2 * m_pMorphLOD->Chunks[c].NumIndices + 4 * m_pMorphLOD->Chunks[c].NumPointers;
    }
    return size;
}
