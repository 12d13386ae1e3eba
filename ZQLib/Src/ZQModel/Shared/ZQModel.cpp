/*
 * Loads a model from a versioned asset record, or builds one as a reference to another model, then
 * chooses a level of detail and queues its meshes for sorted drawing. A load runs StartLoad for
 * the record's header data and EndLoad once the chunks are there; EndLoad builds the LOD table,
 * matrix stacks and stream lookup and then sets m_bLoaded. A reference goes through StartReference
 * and EndReference instead and may borrow the source's tables, stacks and instance records. The
 * m_bShared and m_bOwn flags record which of those buffers Reset may free. At draw time IsVisible
 * tests the bounds, and Process turns the camera distance into a LOD and hands its meshes to
 * tZQBinSort.
 */
#include "ZQModel/ZQModel.h"

#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/ZQMaterial.h"
#include "ZQModel/ZQSkeleton.h"
#include "ZQSys/ZQSys.h"

#include <cstring>
#include <vector>
#include <strings.h>

// Bytes per instance for each stream type, indexed by the type number. LoadInstancing reads size /
// 4 words into a buffer of 16, so an entry must be a multiple of 4 and no larger than 64.
const int32_t tZQModel::s_InstancedStreamSizes[INSTANCED_MAX] = {12, 64, 8, 8, 4, 4, 16};

// Multiplies the switching distance stored in each LOD: at 20, a LOD with distance 3 is used up to
// 60 units from the camera.
float tZQModel::m_GameLODScale = 20.0f;
long tZQModel::m_ShadowQuality = SHADOW_QUALITY_LOW;
long tZQModel::m_ActiveRenderPass = 1;
bool tZQModel::m_EnableReskinning = true;
bool tZQModel::m_bRenderShadows = true;
float tZQModel::m_ShadowOpacity = 1.0f;
zqvector tZQModel::m_ShadowPlane(0.0f, 0.0f, 1.0f, 0.0f);
// Filter text that StartLoad matches against the model and group names; a first byte of zero turns
// the matching off.
char tZQModel::m_ModelsUseColorModifier[256] = {};

namespace
{
// A column-by-column matrix of the file into the row/column form.
void ReadColumns(msmatrix& rOut, const float* pFloats)
{
    // k % 4 is the row and k / 4 the column, so floats 12, 13 and 14 land in the fourth column of
    // rows 0, 1 and 2.
    for (int k = 0; k < 16; ++k)
        rOut.m44[k % 4][k / 4] = pFloats[k];
}

// The bytes of the record's payload that are left to read.
long Remaining(tZQAssetFile& rFile, long Start, long DataSize)
{
    // Start must be the file position where the payload began. With DataSize 100 and 36 bytes read
    // since Start, 64 are left.
    return DataSize - (rFile.GetCurrentPtr() - Start);
}
} // namespace

// ---- Type ------------------------------------------------------------------------------------------------------

tZQModel::tType::tType() : tZQAsset::tType(TypeID(), "Model")
{
    RegisterChunkType(&m_Bounds);
    RegisterChunkType(&m_LOD);
    RegisterChunkType(&m_Weights);
    RegisterChunkType(&m_Info);
    RegisterChunkType(&m_RTree);
    RegisterChunkType(&m_Data);
    RegisterChunkType(&m_Mesh);
}

tZQAsset* tZQModel::tType::DoCreate(const char* pName)
{
    // The pool asks for a plain model by type, and the object it gets is the platform's derived
    // class.
    return new tWIIModel(pName);
}

tZQAsset::tType& tZQModel::GetAssetType()
{
    // Built on the first call, so registration does not depend on the order in which static
    // objects are constructed.
    static tType s_Type;
    return s_Type;
}

void tZQModel::Initialise()
{
    // Makes repeated calls harmless: the skeleton setup and the type registration run once.
    static bool s_bRegistered = false;
    if (s_bRegistered)
        return;
    s_bRegistered = true;
    tZQSkeleton::Initialise();
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQModel* tZQModel::Find(const char* pName)
{
    tZQAsset* pAsset = tZQAssetPool::Find(pName, TypeID(), false);
    if (pAsset == nullptr)
        return nullptr;
    // The lookup's reference is given back at once, so the caller gets a bare pointer that does
    // not keep the model alive.
    pAsset->DecRef();
    return static_cast<tZQModel*>(pAsset);
}

tZQAsset::tChunk* tZQModel::ResolveChunk(tZQAsset& rModel, int32_t ID, int32_t ChunkType)
{
    tZQAsset::tChunk* pChunk = rModel.FindChunk(ID, ChunkType, true);
    // A chunk marked old is put into reset before it is handed out, so the caller does not go on
    // with its earlier contents. A failed lookup passes through as null.
    if (pChunk != nullptr && pChunk->IsOld())
        pChunk->StartReset();
    return pChunk;
}

// ---- Life ------------------------------------------------------------------------------------------------------

tZQModel::tZQModel(const char* pName)
    : tZQAssetReferenceable(pName), m_pShadowObject(nullptr), m_pShadow(nullptr), m_Centre(0.0f, 0.0f, 0.0f, 0.0f),
      m_PermitFlags(1), m_ppLODs(nullptr), m_bSharedLODs(false), m_ppDataChunk(nullptr), m_pDataStream(nullptr),
      m_pBounds(nullptr), m_StackSize(1), m_LoadedStackSize(0), m_pLoadedStack(nullptr), m_bSharedLoadedStack(false),
      m_pMatrixStack(nullptr), m_pPlotStack(nullptr), m_bSharedStacks(false), m_PlotStackOverriden(false),
      m_MorphType(0), m_ModelFlags(0), m_ShadowFlags(0), m_UserGroups(0x00FFFFFF), m_NumLODs(0), m_MaxStreamOffset(0),
      m_LODNumber(0), m_MaxInstances(0), m_InstancedStride(0), m_pInstancedStreams(nullptr),
      m_pInstancedData(nullptr), m_bOwnStreams(false), m_bOwnInstanceData(false), m_bUpdatedInstanceData(true),
      m_Visible(true), m_FixedLOD(false), m_pFixedMesh(nullptr), m_Alpha(255), m_bPreBuiltStack(false),
      m_bLoaded(false), m_DefaultZBias(0), m_pFromModel(nullptr), m_PickingCol(0xFFFFFFFF)
{
    // A built-in stack of one unity matrix. Both stack pointers aim at it until real stacks are
    // allocated, so entry 0 can be read even on a model that has not been loaded.
    m_InlineMatrix = *ZQMatrix_GetUnity();
    m_pMatrixStack = &m_InlineMatrix;
    m_pPlotStack = &m_InlineMatrix;
}

tZQModel::~tZQModel()
{
    Reset();
}

void tZQModel::FreeStacks()
{
    // Shared stacks belong to another model, so here the pointers are just dropped. Otherwise the
    // inline matrix has to be told apart from heap stacks, because it is a member and must not
    // reach delete[].
    if (!m_bSharedStacks)
    {
        if (m_pMatrixStack != &m_InlineMatrix)
            delete[] m_pMatrixStack;
        if (m_PlotStackOverriden)
            ZQASSERT(false, "ERROR: Plot Stack being released whilst in an overridden state.");
        else if (m_pPlotStack != &m_InlineMatrix)
            delete[] m_pPlotStack;
    }
    // Back to the state the constructor sets up, so the stack pointers are not left dangling or
    // null between a release and the next allocation.
    m_pMatrixStack = &m_InlineMatrix;
    m_pPlotStack = &m_InlineMatrix;
    m_bSharedStacks = false;
    m_PlotStackOverriden = false;
}

void tZQModel::Reset()
{
    // References can point into this model's LOD table, loaded stack, bounds and instance records,
    // so freeing those while a reference lives would leave it with dangling pointers.
    ZQASSERTF(GetReference() == nullptr, ("7;Destroying asset that is still referenced"));
    if (m_pShadow != nullptr)
    {
        // A self reference goes with its parent.
        if (m_pShadowObject != this)
            m_pShadow->Release();
        m_pShadow = nullptr;
    }
    // The table holds pointers to LOD chunks, and deleting it does not delete the chunks. A table
    // borrowed in EndReference is left to the model it came from.
    if (!m_bSharedLODs)
        delete[] m_ppLODs;
    m_ppLODs = nullptr;
    m_bSharedLODs = false;
    m_NumLODs = 0;
    if (!m_bSharedLoadedStack)
        delete[] m_pLoadedStack;
    m_pLoadedStack = nullptr;
    m_bSharedLoadedStack = false;
    m_LoadedStackSize = 0;
    FreeStacks();
    m_StackSize = 1;
    delete[] m_ppDataChunk;
    delete[] m_pDataStream;
    m_ppDataChunk = nullptr;
    m_pDataStream = nullptr;
    m_MaxStreamOffset = 0;
    // A reference copies these two pointers without taking ownership, so the flags and not the
    // pointers decide what is freed. The two differ when a reference has its own records but
    // borrows the stream list.
    if (m_bOwnStreams)
        delete[] m_pInstancedStreams;
    if (m_bOwnInstanceData)
        delete[] static_cast<uint8_t*>(m_pInstancedData);
    m_pInstancedStreams = nullptr;
    m_pInstancedData = nullptr;
    m_bOwnStreams = false;
    m_bOwnInstanceData = false;
    m_MaxInstances = 0;
    m_InstancedStride = 0;
    m_pBounds = nullptr;
    m_pShadowObject = nullptr;
    m_pFixedMesh = nullptr;
    m_pFromModel = nullptr;
    m_bLoaded = false;
}

long tZQModel::DoGetSize()
{
    // Counts memory this model owns; borrowed LOD tables, stacks and instance records are left to
    // their owner.
    long size = 0;
    if (!m_bSharedLODs)
        size += m_NumLODs * static_cast<long>(sizeof(tLOD*));
    // Two stacks, matrix and plot, of 64 bytes per entry: a skeleton of 30 bones adds 2 * 30 * 64
    // = 3840 bytes.
    if (!m_bSharedStacks && m_pMatrixStack != &m_InlineMatrix)
        size += 2 * m_StackSize * 64;
    // One chunk pointer and one slot byte per cell of the stream lookup. With a row width of 2 and
    // 4-byte pointers that is 7 * 2 * 5 = 70 bytes.
    size += 7 * m_MaxStreamOffset * static_cast<long>(sizeof(tData*) + 1);
    // Charged at the maximum length, which the list with its end mark cannot exceed.
    if (m_bOwnStreams)
        size += MAX_INSTANCE_STREAMS;
    if (m_bOwnInstanceData)
        size += m_MaxInstances * m_InstancedStride;
    return size;
}

void tZQModel::Finalise()
{
    // EndLoad can return true for a model without usable LODs, and m_bLoaded is what keeps such a
    // model from being finalised.
    if (m_bLoaded)
        tZQAsset::Finalise();
}

// ---- Load ------------------------------------------------------------------------------------------------------

bool tZQModel::InitialiseInstancing(long Count, const int8_t* pStreams)
{
    // No instances is a success that leaves the model as it was.
    if (Count <= 0)
        return true;
    long stride = 0;
    int n = 0;
    // The bound is tested before the read, so a list without its end mark stops at
    // MAX_INSTANCE_STREAMS and is refused below.
    for (; n < MAX_INSTANCE_STREAMS && pStreams[n] != INSTANCED_END; ++n)
    {
        if (pStreams[n] < 0 || pStreams[n] >= INSTANCED_MAX)
        {
            ZQASSERTF(false, ("Model '%s': unknown instance stream type %d", GetName(), pStreams[n]));
            return false;
        }
        stride += s_InstancedStreamSizes[pStreams[n]];
    }
    if (n == MAX_INSTANCE_STREAMS)
    {
        ZQASSERT(false, "Instanced stream data must be terminated with INSTANCED_END");
        return false;
    }
    // Both values are stored as int16_t. The limit also keeps their product, at most 32767 * 32767
    // = 1073676289, inside a 32-bit long.
    if (Count > 0x7FFF || stride > 0x7FFF)
    {
        ZQASSERTF(false, ("Model '%s': %ld instances of %ld bytes do not fit", GetName(), Count, stride));
        return false;
    }
    bool bColour = false;
    for (int i = 0; i < n; ++i)
        bColour = bColour || pStreams[i] == COLOURMOD;
    // Nothing has been changed up to here, so a refused call leaves earlier flags and buffers in
    // place.
    m_ModelFlags |= MODELFLAG_MULTIPLEINSTANCE | (bColour ? static_cast<uint32_t>(MODELFLAG_COLORMODIFIER) : 0u);
    m_MaxInstances = static_cast<int16_t>(Count);
    m_InstancedStride = static_cast<int16_t>(stride);
    if (m_bOwnStreams)
        delete[] m_pInstancedStreams;
    if (m_bOwnInstanceData)
        delete[] static_cast<uint8_t*>(m_pInstancedData);
    // The end mark is copied with the types, since the list carries no separate length.
    m_pInstancedStreams = new int8_t[static_cast<size_t>(n + 1)];
    std::memcpy(m_pInstancedStreams, pStreams, static_cast<size_t>(n + 1));
    // The trailing parentheses zero the records, so a stream that the file marks as absent reads
    // as zeros. Types 0 and 1 give a stride of 12 + 64 = 76, and 10 instances then take 760 bytes.
    m_pInstancedData = new uint8_t[static_cast<size_t>(Count * stride)]();
    m_bOwnStreams = true;
    m_bOwnInstanceData = true;
    return true;
}

void tZQModel::SetColourModifierFilter(const char* pText)
{
    // strncpy does not terminate text that fills the space, so the last byte is kept back and set
    // below. Longer filters are cut at 255 characters, and null counts as no filter.
    std::strncpy(m_ModelsUseColorModifier, pText != nullptr ? pText : "", sizeof(m_ModelsUseColorModifier) - 1);
    m_ModelsUseColorModifier[sizeof(m_ModelsUseColorModifier) - 1] = 0;
}

// The instancing block of versions 7 and later: the count, the stream types and each present stream's data, all
// checked against the payload before anything is claimed.
bool tZQModel::LoadInstancing(tZQAssetFile& File, long DataSize)
{
    const long start = File.GetCurrentPtr();
    const auto Refuse = [this](const char* pWhat)
    {
        ZQASSERTF(false, ("Model '%s': %s", GetName(), pWhat));
        return false;
    };
    int32_t count = 0;
    if (!File.Get32(&count))
        return Refuse("instance count missing");
    // A count below 1 ends the block: no type list or stream flags follow it, so nothing more may
    // be read.
    if (count >= 1)
    {
        int32_t numTypes = 0;
        // The order matters: the count has to be read and shown to fit types[] before Get8s fills
        // that array. Each type takes one byte, so the count compares directly with the bytes
        // left.
        if (!File.Get32(&numTypes) || numTypes < 1 || numTypes > MAX_INSTANCE_STREAMS ||
            numTypes > Remaining(File, start, DataSize))
            return Refuse("instance stream count out of range");
        int8_t types[MAX_INSTANCE_STREAMS];
        if (!File.Get8s(types, numTypes))
            return Refuse("instance stream types missing");
        if (types[numTypes - 1] != INSTANCED_END)
            return Refuse("Instanced stream data must be terminated with INSTANCED_END");
        // Must come before the stride sum, which uses the types as indices into the size table.
        for (int i = 0; i < numTypes - 1; ++i)
            if (types[i] < 0 || types[i] >= INSTANCED_MAX)
                return Refuse("unknown instance stream type");
        long stride = 0;
        for (int i = 0; i < numTypes - 1; ++i)
            stride += s_InstancedStreamSizes[types[i]];
        // The instance records are claimed from the count: a count the payload cannot hold is refused.
        if (static_cast<int64_t>(count) * stride > DataSize)
            return Refuse("instance count x stride exceeds the payload");
        if (!InitialiseInstancing(count, types))
            return false;
        // Byte position of the current stream inside one instance record. In the file a stream's
        // values for all instances lie together; in memory the streams of one instance do.
        long offset = 0;
        uint8_t* pRecords = static_cast<uint8_t*>(m_pInstancedData);
        for (int i = 0; i < numTypes - 1; ++i)
        {
            const int32_t size = s_InstancedStreamSizes[types[i]];
            uint8_t present = 0;
            if (!File.Get8(&present))
                return Refuse("instance stream flag missing");
            if (present)
            {
                // The earlier total was checked against the whole payload; this compares one
                // stream with what is left after the reads so far.
                if (static_cast<int64_t>(count) * size > Remaining(File, start, DataSize))
                    return Refuse("instance stream data exceeds the payload");
                for (int32_t k = 0; k < count; ++k)
                {
                    // Room for a 64-byte matrix, the largest entry in the size table.
                    float words[16];
                    if (!File.Get32s(words, size / 4))
                        return Refuse("instance stream data short");
                    // With types 1 and 0 the stride is 76 and the second stream starts at 64, so
                    // instance 2 writes it at 2 * 76 + 64 = 216.
                    uint8_t* pDst = pRecords + static_cast<size_t>(k) * static_cast<size_t>(m_InstancedStride) +
                                    static_cast<size_t>(offset);
                    if (types[i] == MATRIX)
                    {
                        // Matrices alone need converting from the file's column order; the other
                        // streams are copied as they were read.
                        msmatrix m;
                        ReadColumns(m, words);
                        std::memcpy(pDst, &m, 64);
                    }
                    else
                        std::memcpy(pDst, words, static_cast<size_t>(size));
                }
                m_bUpdatedInstanceData = true;
            }
            // Advances for an absent stream too, so later streams keep the places that the stride
            // was computed for.
            offset += size;
        }
    }
    return true;
}

bool tZQModel::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    // A repeated load starts from an empty model, and the buffers of the previous one are released
    // under their ownership flags.
    Reset();
    if (Version > MAX_VERSION || Version < 0)
    {
        ZQASSERTF(false, ("Model asset version number %d unrecognised", static_cast<int>(Version)));
        return false;
    }
    // Taken before the first read, because Remaining measures what the payload has left from this
    // position.
    const long start = File.GetCurrentPtr();
    // Every refusal below leaves nothing behind.
    const auto refuse = [this](const char* pWhat) {
        ZQASSERTF(false, ("Model '%s': %s", GetName(), pWhat));
        Reset();
        return false;
    };

    // The instancing block comes first in the record. LoadInstancing has already reported its own
    // failure, so this path resets without the second report that refuse would make.
    if (Version >= 7 && !LoadInstancing(File, DataSize))
    {
        Reset();
        return false;
    }
    // Versions 2 to 4 carry one unused word here. It still has to be consumed, or the reads that
    // follow would start four bytes early.
    if (Version >= 2 && Version <= 4)
    {
        int32_t ignored = 0;
        if (!File.Get32(&ignored))
            return refuse("header word missing");
    }
    if (Version >= 3)
    {
        uint32_t flags = 0, shadowFlags = 0;
        if (!File.Get32(&flags) || !File.Get32(&shadowFlags))
            return refuse("flags missing");
        // Merged and not assigned, because InitialiseInstancing may already have set the
        // instancing and colour flags.
        m_ModelFlags |= flags;
        m_ShadowFlags = shadowFlags;
    }
    if (Version >= 2)
    {
        char shadow[512];
        if (!File.GetStringRounded(shadow, sizeof(shadow)))
            return refuse("shadow name missing");
        if (shadow[0] != 0)
        {
            // The names are compared without regard to case; a model that names itself draws its
            // own meshes as its shadow.
            if (strcasecmp(shadow, GetName()) == 0)
                m_ModelFlags |= MODELFLAG_CANUSESELFASSHADOW;
            // Set even when the lookup below finds nothing. m_pShadowObject is then null, and
            // CreateShadowReference returns without making a shadow.
            m_ModelFlags |= MODELFLAG_CASTS_SHADOW;
            m_pShadowObject = Find(shadow);
            ZQASSERTF(m_pShadowObject != nullptr,
                      ("Shadow '%s' must be loaded before model '%s'\n", shadow, GetName()));
        }
    }
    if (Version >= 4)
    {
        int32_t permit = 0;
        uint32_t groups = 0;
        if (!File.Get32(&permit) || !File.Get32(&groups))
            return refuse("permissions missing");
        m_PermitFlags = permit;
        m_UserGroups = groups;
    }
    if (Version >= 6)
    {
        int32_t n = 0;
        // Multiplied in 64 bits: a count of 67108864 times 64 is 4294967296, which would wrap to 0
        // in 32 bits and pass the test.
        if (!File.Get32(&n) || n < 0 || static_cast<int64_t>(n) * 64 > Remaining(File, start, DataSize))
            return refuse("loaded stack size does not match the payload");
        if (n > 0)
        {
            m_pLoadedStack = new msmatrix[static_cast<size_t>(n)];
            // The pointer and its size are set before the matrices are read, so the Reset inside
            // refuse can free the array if the data runs short.
            m_LoadedStackSize = n;
            for (int32_t i = 0; i < n; ++i)
            {
                float f[16];
                if (!File.Get32s(f, 16))
                    return refuse("loaded stack short");
                ReadColumns(m_pLoadedStack[i], f);
            }
        }
    }

    if (m_ModelsUseColorModifier[0] != 0)
    {
        char text[256];
        // strtok_r writes into the text it splits, so it works on a copy and the shared filter
        // stays whole for the next model.
        std::memcpy(text, m_ModelsUseColorModifier, sizeof(text));
        const char* pGroup = GetGroup() != nullptr ? GetGroup()->GetName() : "";
        char* pSave = nullptr;
        // Colons and commas split alike, and the tokens are taken as key and value.
        // "Name:tree,Group:props" flags a model called tree, or one in the group props; the first
        // match ends the search.
        for (char* pToken = strtok_r(text, ":,", &pSave); pToken != nullptr;
             pToken = strtok_r(nullptr, ":,", &pSave))
        {
            const bool bName = strcasecmp(pToken, "Name") == 0;
            const bool bGroup = strcasecmp(pToken, "Group") == 0;
            // One unknown token is skipped and the next is tried as a key, so an unknown key's
            // value is itself read as a possible key.
            if (!bName && !bGroup)
                continue;
            char* pValue = strtok_r(nullptr, ":,", &pSave);
            if (pValue == nullptr)
                break;
            if (strcasecmp(pValue, bName ? GetName() : pGroup) == 0)
            {
                m_ModelFlags |= MODELFLAG_COLORMODIFIER;
                break;
            }
        }
    }
    return true;
}

bool tZQModel::SetUpLODs()
{
    // IDs count from 1, so a highest value of 0 means that no numbered LOD chunk was found.
    int32_t highest = 0;
    long count = 0;
    tZQAssetChunkIterator<tLOD> it(this, tLOD::TypeID());
    for (tLOD* p = it.GetNext(); p != nullptr; p = it.GetNext())
    {
        ++count;
        if (p->GetUniqueID() > highest)
            highest = p->GetUniqueID();
    }
    if (count == 0 || highest < 1)
        return false;
    // The table is indexed by LOD number: the chunks must number 1..n exactly, or a slot would be empty (and a
    // chunk past the table would be written outside it).
    if (count != highest || highest > 0x7FFF)
    {
        ZQASSERTF(false, ("Model '%s': %ld LOD chunks do not match their highest ID %d", GetName(), count, highest));
        return false;
    }
    if (!m_bSharedLODs)
        delete[] m_ppLODs;
    m_ppLODs = new tLOD*[static_cast<size_t>(highest)]();
    m_bSharedLODs = false;
    m_NumLODs = static_cast<int16_t>(highest);
    // Slots are dealt out in iteration order from the top down: of three chunks, the first met
    // becomes LOD 2 and the last LOD 0. Since count equals highest, number stays within the table
    // and each slot is filled.
    long number = highest - 1;
    it.GoToStart();
    for (tLOD* p = it.GetNext(); p != nullptr; p = it.GetNext(), --number)
    {
        p->SetLODNum(number);
        m_ppLODs[number] = p;
    }
    return true;
}

void tZQModel::StoreChunkPointers()
{
    // Builds a grid with one row per stream data type. A cell names a data chunk that carries the
    // type and the stream's slot in that chunk; GetDataChunkForStream and GetDataStreamSlot read
    // it.
    delete[] m_ppDataChunk;
    delete[] m_pDataStream;
    m_ppDataChunk = nullptr;
    m_pDataStream = nullptr;
    m_MaxStreamOffset = 0;
    bool bEditable = false;
    tZQAssetChunkIterator<tData> it(this, tData::TypeID());
    for (tData* p = it.GetNext(); p != nullptr; p = it.GetNext())
        bEditable = bEditable || p->IsEditable();
    // A model without editable data gets no grid, and the lookups then answer null and -1.
    if (!bEditable)
        return;
    // A first pass counts how often each type occurs, because the row width must be known before
    // the grid is allocated.
    long counts[tData::DATA_MAX] = {};
    it.GoToStart();
    for (tData* p = it.GetNext(); p != nullptr; p = it.GetNext())
        for (int s = 0; s < tData::MAX_STREAMS && p->m_Streams[s] != tData::DATA_END; ++s)
        {
            if (p->m_Streams[s] < 0 || p->m_Streams[s] >= tData::DATA_MAX)
                ZQASSERTF(false, ("Stream data type %d out of range", p->m_Streams[s]));
            else
                ++counts[p->m_Streams[s]];
        }
    long largest = 0;
    // The commonest type sets the width of all rows; shorter rows end in null cells.
    for (long c : counts)
        largest = c > largest ? c : largest;
    if (largest == 0)
        return;
    m_MaxStreamOffset = static_cast<int16_t>(largest);
    const size_t n = static_cast<size_t>(tData::DATA_MAX * largest);
    m_ppDataChunk = new tData*[n]();
    m_pDataStream = new int8_t[n]();
    long filled[tData::DATA_MAX] = {};
    it.GoToStart();
    for (tData* p = it.GetNext(); p != nullptr; p = it.GetNext())
        for (int s = 0; s < tData::MAX_STREAMS && p->m_Streams[s] != tData::DATA_END; ++s)
        {
            const int type = p->m_Streams[s];
            if (type < 0 || type >= tData::DATA_MAX)
                continue;
            // Row start plus the number of cells already used in that row: with a width of 3, the
            // second stream of type 2 goes to 2 * 3 + 1 = 7.
            const size_t at = static_cast<size_t>(type * largest + filled[type]++);
            m_ppDataChunk[at] = p;
            m_pDataStream[at] = static_cast<int8_t>(s);
        }
}

tZQModel::tData* tZQModel::GetDataChunkForStream(long Type, long k) const
{
    // k picks among the streams of one type. A caller can count k up from 0 until null comes back,
    // because the rows are filled from the left.
    if (m_ppDataChunk == nullptr || Type < 0 || Type >= tData::DATA_MAX || k < 0 || k >= m_MaxStreamOffset)
        return nullptr;
    return m_ppDataChunk[Type * m_MaxStreamOffset + k];
}

long tZQModel::GetDataStreamSlot(long Type, long k) const
{
    // An unused cell holds slot 0, which is also a valid slot, so the chunk pointer has to decide
    // whether the cell is in use.
    if (GetDataChunkForStream(Type, k) == nullptr)
        return -1;
    return m_pDataStream[Type * m_MaxStreamOffset + k];
}

void tZQModel::AllocateStacks(bool bFill)
{
    // m_StackSize must be set before the call. Releasing first also clears the sharing flag, so
    // the new stacks count as owned.
    FreeStacks();
    m_pMatrixStack = new msmatrix[static_cast<size_t>(m_StackSize)];
    m_pPlotStack = new msmatrix[static_cast<size_t>(m_StackSize)];
    if (!bFill)
        return;
    for (int32_t i = 0; i < m_StackSize; ++i)
    {
        // Entries beyond the loaded stack fall back to unity. The plot stack starts as unity
        // throughout, whatever was loaded.
        m_pMatrixStack[i] = i < m_LoadedStackSize ? m_pLoadedStack[i] : *ZQMatrix_GetUnity();
        m_pPlotStack[i] = *ZQMatrix_GetUnity();
    }
}

bool tZQModel::EndLoad(bool)
{
    // Raised again only at the end, so an early return leaves the model marked as not loaded. That
    // mark, and not the return value, is what StartReference and Finalise look at.
    m_bLoaded = false;
    if (!SetUpLODs())
    {
        // Without LODs (none in the file, or all deleted after a damaged chunk) the model is not loaded.
        ZQASSERTF(false, ("Model '%s' has no usable LOD chunks: not loaded", GetName()));
        return true;
    }
    CollisionInit();
    // LOD 0's skeleton sets the stack size for the whole model: one matrix per bone, or a single
    // matrix without bones.
    tZQSkeleton* pSkel = m_ppLODs[0]->GetSkel();
    m_StackSize = pSkel != nullptr && pSkel->GetNumBones() > 0 ? static_cast<int32_t>(pSkel->GetNumBones()) : 1;
    // A loaded stack of 0 or 1 entries is accepted with any skeleton; a larger one must have
    // exactly one matrix per bone.
    ZQASSERT(m_LoadedStackSize <= 1 || (m_LoadedStackSize == m_StackSize && pSkel != nullptr),
             "Stack size and loaded stack size do not match up - has a skinned model failed to find its skeleton?");
    AllocateStacks(true);
    StoreChunkPointers();
    m_pBounds = static_cast<tBounds*>(FindChunk(1, tBounds::TypeID(), false));
    if (m_pBounds != nullptr)
    {
        const tZQCullBox& b = m_pBounds->GetCullBox();
        // The middle of the box, from which GetRequiredLOD measures the camera distance. Sides at
        // -1 and 3 give 1.
        m_Centre = zqvector((b.m_Min.X + b.m_Max.X) * 0.5f, (b.m_Min.Y + b.m_Max.Y) * 0.5f,
                            (b.m_Min.Z + b.m_Max.Z) * 0.5f, 0.0f);
    }
    m_MorphType = 0;
    // Walks the IDs 1, 2, 3 and so on and stops at the first one missing, so data chunks must be
    // numbered without gaps to be seen. The first morphed chunk settles the type: 1 for delta
    // morphs, 2 for key frames, as Process expects.
    for (int32_t id = 1;; ++id)
    {
        tData* p = static_cast<tData*>(FindChunk(id, tData::TypeID(), false));
        if (p == nullptr)
            break;
        if (p->IsDeltaMorphed())
        {
            m_MorphType = 1;
            break;
        }
        if (p->IsKeyFramed())
        {
            m_MorphType = 2;
            break;
        }
    }
    m_bLoaded = true;
    return true;
}

// ---- References ------------------------------------------------------------------------------------------------

bool tZQModel::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (rFromAsset.GetTypeID() != TypeID())
        return false;
    tZQModel& from = static_cast<tZQModel&>(rFromAsset);
    // Bit 0 of the permissions allows references. The constructor sets it, so files older than
    // version 4, which store no permissions, can be referenced.
    if ((from.m_PermitFlags & 1) == 0)
    {
        ZQASSERTF(false, ("Reference of '%s' is not permitted", from.GetName()));
        return false;
    }
    if (!from.m_bLoaded)
    {
        ZQASSERTF(false, ("Reference of '%s', which is not loaded", from.GetName()));
        return false;
    }
    Reset();
    // The pointers copied below are borrowed: Reset has just cleared the ownership flags, so this
    // model will not free them and the source has to outlive it.
    m_NumLODs = from.m_NumLODs;
    m_pShadowObject = from.m_pShadowObject;
    m_ModelFlags = from.m_ModelFlags;
    m_ShadowFlags = from.m_ShadowFlags;
    m_UserGroups = from.m_UserGroups;
    // The source's stream lookup is not taken over; EndReference builds one from this model's own
    // chunks.
    m_MaxStreamOffset = 0;
    m_Centre = from.m_Centre;
    m_MaxInstances = from.m_MaxInstances;
    m_InstancedStride = from.m_InstancedStride;
    m_LODNumber = from.m_LODNumber;
    m_FixedLOD = from.m_FixedLOD;
    m_pInstancedStreams = from.m_pInstancedStreams;
    m_pInstancedData = from.m_pInstancedData;
    m_pFromModel = &from;
    // With REF_OWN_INSTANCES the records are copied, so this model's instances can change without
    // moving the source's. The list of stream types stays borrowed.
    if (m_pInstancedData != nullptr && (Flags & REF_OWN_INSTANCES))
    {
        const size_t bytes = static_cast<size_t>(m_MaxInstances) * static_cast<size_t>(m_InstancedStride);
        m_pInstancedData = new uint8_t[bytes];
        std::memcpy(m_pInstancedData, from.m_pInstancedData, bytes);
        m_bOwnInstanceData = true;
    }
    return true;
}

bool tZQModel::EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured)
{
    if (ErrorOccured)
        return false;
    tZQModel& from = static_cast<tZQModel&>(rFromAsset);
    m_MorphType = from.m_MorphType;
    tZQAssetChunkIterator<tLOD> it(this, tLOD::TypeID());
    // A reference with LOD chunks of its own gets its own table; one without them borrows the
    // source's below.
    if (it.GetNext() != nullptr)
    {
        if (!SetUpLODs())
            return false;
        // A level of detail referenced before the meshes and vertex data named the source's: it draws this
        // model's own copies, and its morph groups name this model's own data.
        for (long lod = 0; lod < m_NumLODs; ++lod)
        {
            tLOD* pLOD = m_ppLODs[lod];
            // A LOD whose parent is another model is left alone, since rewiring it would change
            // what that model draws.
            if (pLOD == nullptr || pLOD->GetParent() != this)
                continue;
            pLOD->UseOwnData(*this);
            // The full mesh list is gathered first and set in one go. A mesh from elsewhere gives
            // way to this model's mesh with the same ID; where there is none, the old entry stays.
            std::vector<tMesh*> meshes(static_cast<size_t>(pLOD->GetNumMeshes()));
            bool bChanged = false;
            for (long m = 0; m < pLOD->GetNumMeshes(); ++m)
            {
                tMesh* pMesh = pLOD->GetMesh(m);
                tMesh* pOwn = pMesh != nullptr && pMesh->GetParent() != this
                                  ? static_cast<tMesh*>(FindChunk(pMesh->GetUniqueID(), tMesh::TypeID(), false))
                                  : nullptr;
                meshes[static_cast<size_t>(m)] = pOwn != nullptr ? pOwn : pMesh;
                bChanged = bChanged || pOwn != nullptr;
            }
            if (bChanged)
                pLOD->SetMeshes(static_cast<long>(meshes.size()), meshes.data());
        }
    }
    else
    {
        m_ppLODs = from.m_ppLODs;
        m_NumLODs = from.m_NumLODs;
        // Tells Reset that the table is not this model's to delete.
        m_bSharedLODs = true;
    }
    m_pLoadedStack = from.m_pLoadedStack;
    m_LoadedStackSize = from.m_LoadedStackSize;
    m_bSharedLoadedStack = true;
    // Must be set before AllocateStacks, which sizes both stacks and its fill loop by it.
    m_StackSize = from.m_StackSize;
    // Compared with the whole mask, so sharing needs every bit of REF_SHARE_STACKS and not just
    // one of them.
    if ((Flags & REF_SHARE_STACKS) == REF_SHARE_STACKS)
    {
        FreeStacks();
        // Both models now use the same matrices, so a pose written through one shows in the other.
        m_pMatrixStack = from.m_pMatrixStack;
        m_pPlotStack = from.m_pPlotStack;
        m_bSharedStacks = true;
    }
    else
        AllocateStacks(true);
    StoreChunkPointers();
    m_pBounds = static_cast<tBounds*>(FindChunk(1, tBounds::TypeID(), false));
    // Without a bounds chunk of its own the reference culls by the source's. A null result would
    // make IsVisible report it as culled.
    if (m_pBounds == nullptr)
        m_pBounds = from.m_pBounds;
    m_bLoaded = true;
    return true;
}

bool tZQModel::LoadReferenceData(tZQAssetFile& File, long)
{
    int32_t n = 0;
    if (!File.Get32(&n))
        return false;
    // The count in the file must equal the stack size set in EndReference, so that call has to
    // come first. The matrices read below replace the current pose.
    ZQASSERT(n == m_StackSize, "Expected referenced StackSize to match owner stack size!");
    if (n != m_StackSize || m_pMatrixStack == nullptr)
        return false;
    for (int32_t i = 0; i < m_StackSize; ++i)
    {
        float f[16];
        if (!File.Get32s(f, 16))
            return false;
        ReadColumns(m_pMatrixStack[i], f);
    }
    return true;
}

// Passing the array by reference keeps its length in the type, so sizeof(rName) is the full buffer
// size and not that of a pointer.
void tZQModel::ShadowName(char (&rName)[tZQAssetName::MAX_CHARS + 1]) const
{
    // A name too long for the pool keeps its start, and casters whose names start alike would then name one
    // instance: the pool would hand the second caster the first one's. A name already taken in the current group
    // gives way to one numbered after a shorter start.
    std::snprintf(rName, sizeof(rName), "%.23s_shadow_", GetName());
    // Starts at 2 because the unnumbered name stands for the first shadow; the loop would end only
    // when n wraps to 0.
    for (unsigned n = 2; n != 0; ++n)
    {
        tZQAsset* pTaken = tZQAssetPool::Find(rName, TypeID(), false);
        if (pTaken == nullptr)
            return;
        // Find was used just to see whether the name is taken, so its reference is returned at
        // once.
        pTaken->DecRef();
        char number[12];
        const int digits = std::snprintf(number, sizeof(number), "%u", n);
        // The name gives up as many characters as the number needs, which holds the total at 31 or
        // less. For n = 10 that is 21 + 2 + 8, while a short name such as "tree" becomes
        // "tree10_shadow_".
        std::snprintf(rName, sizeof(rName), "%.*s%s_shadow_", 23 - digits, GetName(), number);
    }
}

void tZQModel::CreateShadowReference(tZQModel* pSource)
{
    // The source says which model casts the shadow; the instance created here belongs to the model
    // the method is called on.
    if (pSource == nullptr || pSource->m_pShadowObject == nullptr)
        return;
    char name[tZQAssetName::MAX_CHARS + 1];
    tZQAssetReferenceable* pShadow = nullptr;
    if (pSource->m_pShadowObject != pSource)
    {
        ShadowName(name);
        tZQAsset* p = tZQAssetPool::Reference(name, TypeID(), *pSource->m_pShadowObject, REF_SHADOW);
        pShadow = p != nullptr ? p->GetAssetReferenceable() : nullptr;
        m_pShadowObject = pSource->m_pShadowObject;
    }
    else
    {
        tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
        // The name check and the new reference both work in the current group, so this model's
        // group is made current for the two of them and the caller's is put back afterwards.
        tZQAssetPool::SetGroup(GetGroup());
        ShadowName(name);
        pShadow = SelfReference(name, REF_SHADOW);
        tZQAssetPool::SetGroup(pPrevious);
        // Pointing at itself is the mark that stops Reset from releasing m_pShadow on its own.
        m_pShadowObject = this;
    }
    m_pShadow = static_cast<tZQModel*>(pShadow);
    if (m_pShadow != nullptr)
    {
        // An instance of another model draws in this model's pose: it shares this model's stacks instead of the
        // shadow model's, whose own pose the caster's would otherwise overwrite each frame.
        if (m_pShadowObject != this && m_pShadow->m_StackSize == m_StackSize && m_pMatrixStack != nullptr)
        {
            // The shadow's own stacks are freed before the pointers are replaced, and the sharing
            // flag keeps it from deleting the caster's. The caster's stacks must stay allocated
            // while the shadow uses them.
            m_pShadow->FreeStacks();
            m_pShadow->m_pMatrixStack = m_pMatrixStack;
            m_pShadow->m_pPlotStack = m_pPlotStack;
            m_pShadow->m_bSharedStacks = true;
        }
        // The shadow takes the caster's flags, but the added one makes Process skip it, so it is
        // not queued as an ordinary model.
        m_pShadow->SetModelFlags(m_ModelFlags | MODELFLAG_NOTRENDERABLE);
        m_pShadow->SetShadow(pSource);
    }
}

// ---- LOD selection, visibility and queueing --------------------------------------------------------------------

tZQModel::tLOD* tZQModel::GetLOD(long i) const
{
    ZQASSERT(m_ppLODs != nullptr && i >= 0 && i < m_NumLODs, "Index out of range");
    return m_ppLODs != nullptr && i >= 0 && i < m_NumLODs ? m_ppLODs[i] : nullptr;
}

long tZQModel::GetRequiredLOD(float Distance)
{
    // PlotModel forces a LOD this way. The number is returned unchecked, and Process tests its
    // range.
    if (m_FixedLOD)
        return m_LODNumber;
    if (m_ppLODs == nullptr || m_NumLODs <= 0)
    {
        m_LODNumber = -1;
        return -1;
    }
    // Takes the first LOD whose scaled distance lies beyond the camera distance, so the table
    // should run from near to far. At scale 20, LOD distances 1 and 3 give limits of 20 and 60,
    // and a distance of 45 picks LOD 1.
    long lod = 0;
    for (; lod < m_NumLODs; ++lod)
        if (Distance < m_ppLODs[lod]->GetDistance() * m_GameLODScale)
            break;
    // Past the last limit the model disappears (-1) if that LOD's unscaled distance is below 100;
    // from 100 up, the last LOD stays in use however far the camera is.
    if (lod == m_NumLODs)
        lod = m_ppLODs[m_NumLODs - 1]->GetDistance() < 100.0f ? -1 : m_NumLODs - 1;
    m_LODNumber = static_cast<int16_t>(lod);
    return lod;
}

long tZQModel::GetRequiredLOD(const zqcamera* pCamera, float* pDistance)
{
    zqvector world(0.0f), view(0.0f);
    // The first matrix of the stack places the whole model, so the stack must hold the current
    // pose before this is called.
    ZQVector_TransformCoord(&world, &m_Centre, m_pMatrixStack);
    ZQVector_TransformCoord(&view, &world, &pCamera->MSCamera.ViewMatrix);
    // The view looks along negative Z: a view.Z of -45 means a distance of 45. A centre behind the
    // camera is clamped to distance 0.
    const float z = view.Z > 0.0f ? 0.0f : view.Z;
    if (pDistance != nullptr)
        *pDistance = -z;
    return GetRequiredLOD(-z);
}

tZQCullResult tZQModel::IsVisible(tZQCullResult, zqcamera*)
{
    // Without bounds nothing can be tested, and the model counts as culled rather than visible.
    if (m_pBounds == nullptr)
        return ZQCULL_CULLED;
    // Bit 0 of the bounds flags chooses the box; otherwise the sphere is tested. Both are placed
    // by the matrix stack, not by the camera argument, which is unused.
    if (m_pBounds->GetFlags() & 1)
        return ZQCull_BoxInFrustum(m_pMatrixStack, &m_pBounds->GetCullBox(), 0);
    const tZQCullSphere sphere = m_pBounds->GetCullSphere();
    return ZQCull_SphereInFrustum(m_pMatrixStack, &sphere, 0);
}

void tZQModel::GetSortKeys(tMesh* pMesh, float Distance, long& rLow, long& rHigh)
{
    rLow = 0;
    rHigh = 0;
    const long bin = pMesh->GetSortBin();
    switch (pMesh->GetSortType())
    {
    case tMesh::SORT_MATERIAL:
    {
        tZQMaterial* pMaterial = pMesh->GetMaterial();
        int16_t* pNext = tZQBinSort::GetNextLowSortEntry(bin);
        // A sort index of -1 means not yet numbered. The first mesh to use a material draws the
        // next number from the bin's counter, so meshes with the same material share a key.
        if (pMaterial != nullptr && pMaterial->GetSortIndex() == -1 && pNext != nullptr)
            pMaterial->SetSortIndex((*pNext)++);
        rLow = pMaterial != nullptr && pMaterial->GetSortIndex() >= 0 ? pMaterial->GetSortIndex() : 0;
        break;
    }
    case tMesh::SORT_DISTANCE:
    {
        const float bias = pMesh->GetBiasSort();
        // Without a bias the depth is held at 1 or more; with a bias it may go down to 0.
        const float floor = bias == 0.0f ? 1.0f : 0.0f;
        float d = Distance - bias;
        d = d < floor ? floor : d;
        // Depths beyond the integer range sort as the farthest.
        const long v = d < 2.0e9f ? static_cast<long>(d) : 0x7FFFFFFF;
        // Farther meshes get smaller keys. A depth of 300 is 0x12C, so low is 255 - 44 = 211 and
        // high is 255 - 1 = 254; the largest value gives 0 and 0.
        rLow = 255 - (v & 0xFF);
        rHigh = 255 - ((v & 0xFFFF) >> 8);
        break;
    }
    case tMesh::SORT_DISTMAT:
    {
        const float d = Distance < 0.0f ? 0.0f : (Distance < 2.0e9f ? Distance : 2.0e9f);
        const long v = static_cast<long>(d);
        // Groups depth in steps of 256 units, so 300 gives 1. The material part of the order comes
        // from GetHighOrderSort.
        rLow = (v & 0xFFFF) >> 8;
        rHigh = -1;
        break;
    }
    case tMesh::SORT_LIGHT:
        rLow = 1;
        rHigh = GetNearestLightID();
        break;
    default:
        break;
    }
}

long tZQModel::GetHighOrderSort(void* pParam, int16_t& rHighOrder)
{
    // The parameter is the mesh pointer that Process passed to AddAPISortCall.
    tMesh* pMesh = static_cast<tMesh*>(pParam);
    if (pMesh == nullptr)
        return 0;
    // For other sort types the sort type itself is returned and rHighOrder is left untouched.
    if (pMesh->GetSortType() != tMesh::SORT_DISTMAT)
        return pMesh->GetSortType();
    tZQMaterial* pMaterial = pMesh->GetMaterial();
    int16_t* pNext = tZQBinSort::GetNextHighSortEntry(pMesh->GetSortBin());
    if (pMaterial == nullptr)
    {
        rHighOrder = 0;
        return 0;
    }
    // The same numbering on first use as for SORT_MATERIAL, but drawn from the bin's high counter.
    // A material that still has no number sorts as 0.
    if (pMaterial->GetSortIndex() == -1 && pNext != nullptr)
        pMaterial->SetSortIndex((*pNext)++);
    rHighOrder = pMaterial->GetSortIndex() >= 0 ? pMaterial->GetSortIndex() : 0;
    return rHighOrder;
}

long tZQModel::Process(zqcamera* pCamera, tZQCullResult)
{
    if ((m_ModelFlags & MODELFLAG_NOTRENDERABLE) || m_ppLODs == nullptr || pCamera == nullptr)
        return 1;
    float distance = 0.0f;
    const long lod = GetRequiredLOD(pCamera, &distance);
    // -1 means the model is too far away to draw; the upper test catches a forced LOD that does
    // not exist.
    if (lod < 0 || lod >= m_NumLODs)
        return 1;
    tLOD* pLOD = m_ppLODs[lod];
    // With a fixed mesh the loop runs once and uses that mesh instead of the LOD's list.
    const long numMeshes = m_pFixedMesh != nullptr ? 1 : pLOD->GetNumMeshes();
    for (long i = 0; i < numMeshes; ++i)
    {
        tMesh* pMesh = m_pFixedMesh != nullptr ? m_pFixedMesh : pLOD->GetMesh(i);
        // The mesh and its material are tested for null before their visibility is asked for, so
        // the order of the conditions matters.
        if (pMesh == nullptr || pMesh->GetMaterial() == nullptr || !pMesh->GetVisibility() ||
            pMesh->GetMaterial()->GetHidden())
            continue;
        long low = 0, high = 0;
        GetSortKeys(pMesh, distance, low, high);
        tZQBinSort::AddAPISortCall(pMesh->GetSortBin(), this, pMesh, low, high);
    }
    // Morphing is applied just for the LOD in use; a model that returned early above skips it.
    if (m_MorphType == 1)
        ApplyMorph(lod);
    else if (m_MorphType == 2)
        ApplyKeyFrameMorph(lod);
    return 1;
}

void tZQModel::PlotModel(const msmatrix* pMatrices, long Lod, tMesh* pMesh)
{
    if (IsShadow() || (m_ModelFlags & MODELFLAG_NOTRENDERABLE) || m_ppLODs == nullptr)
        return;
    tZQSkeleton* pSkel = m_ppLODs[0]->GetSkel();
    long n = pSkel != nullptr && pSkel->GetNumBones() > 0 ? pSkel->GetNumBones() : 1;
    // Clamped so that a skeleton with more bones than the stack has entries does not write past
    // it.
    n = n < m_StackSize ? n : m_StackSize;
    // Entries without a matrix become unity. A null pMatrices therefore draws the model unposed at
    // the origin.
    for (long i = 0; i < m_StackSize; ++i)
        m_pMatrixStack[i] = pMatrices != nullptr && i < n ? pMatrices[i] : *ZQMatrix_GetUnity();
    // These three fields steer Process: it takes Lod without measuring the distance, and pMesh if
    // given; a null pMesh queues the whole LOD.
    m_FixedLOD = true;
    m_LODNumber = static_cast<int16_t>(Lod);
    m_pFixedMesh = pMesh;
    zqcamera* pCamera = ZQCamera_GetCurrent();
    if (IsVisible(ZQCULL_ONSCREEN, pCamera) != ZQCULL_CULLED)
        Process(pCamera, ZQCULL_ONSCREEN);
    // The mesh and the fixed mode must not outlast the call, or the next Process would still draw
    // this choice instead of going by distance.
    m_pFixedMesh = nullptr;
    m_FixedLOD = false;
}

void tZQModel::EnableMorphingStream(long, bool)
{
    ZQASSERT(false, "0;TODO - implement morph stream disabling");
}

void tZQModel::StartScene()
{
    // Paired with EndScene, which switches it off again.
    MSSys_LCEnable();
}

void tZQModel::EndScene()
{
    MSSys_LCDisable();
}

float tZQModel::GetProjectionDistance(const zqvector& Point, const zqvector& Direction, const zqvector& Plane,
                                      float Offset)
{
    // Zero or more means that the direction runs along the plane or away from its front, so the
    // largest float is returned and the division below cannot be by zero.
    const float d = Direction.X * Plane.X + Direction.Y * Plane.Y + Direction.Z * Plane.Z;
    if (d >= 0.0f)
        return 3.4028235e38f;
    // The result is the factor r for which Point - r * Direction lies on the plane. From height 10
    // straight down onto the plane (0, 0, 1, 0), with no offset, d is -1 and r is 10 / -1 = -10.
    return ((Point.X * Plane.X + Point.Y * Plane.Y + Point.Z * Plane.Z) - (Offset + Plane.pad)) / d;
}

// ---- Materials -------------------------------------------------------------------------------------------------

long tZQModel::GetNumMeshes(long Lod) const
{
    // Answers 0 for a missing table or a LOD out of range, so the methods below can test the mesh
    // index alone and then index m_ppLODs directly.
    return m_ppLODs != nullptr && Lod >= 0 && Lod < m_NumLODs ? m_ppLODs[Lod]->GetNumMeshes() : 0;
}

tZQMaterial* tZQModel::GetMaterial(long Lod, long Mesh) const
{
    if (Mesh < 0 || Mesh >= GetNumMeshes(Lod))
        return nullptr;
    tMesh* p = m_ppLODs[Lod]->GetMesh(Mesh);
    return p != nullptr ? p->GetMaterial() : nullptr;
}

void tZQModel::SetMaterial(long Lod, long Mesh, tZQMaterial& rMaterial)
{
    if (Mesh < 0 || Mesh >= GetNumMeshes(Lod))
        return;
    // When the LOD table is borrowed, this mesh is the source model's too, so the new material
    // shows on each model that shares it.
    if (tMesh* p = m_ppLODs[Lod]->GetMesh(Mesh))
        p->SetMaterial(&rMaterial);
}

void tZQModel::ChangeMaterial(long Lod, long Mesh, tZQMaterial& rMaterial)
{
    if (Mesh < 0 || Mesh >= GetNumMeshes(Lod))
        return;
    // Reaches the same mesh as SetMaterial would, so a borrowed LOD passes this change on to the
    // source as well.
    if (tMesh* p = m_ppLODs[Lod]->GetMesh(Mesh))
        p->ChangeMaterial(rMaterial);
}
