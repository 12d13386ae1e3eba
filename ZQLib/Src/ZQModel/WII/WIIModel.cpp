// The console's model: its morph state and the list of data chunks that morph.
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/WIIModelData.h"

#include <cstring>
#include <vector>

// Gathers the data chunks that morph, holds the weights or key pair asked for, and pushes changes
// into the vertex data one LOD at a time. UpdateMeshInfo rebuilds the chunk list from the meshes,
// and SetUpMorphData then sizes the value arrays, so it must follow a change to that list. Morph
// and KeyFrameMorph merely store a request; ApplyMorph and ApplyKeyFrameMorph compare it with what
// the LOD last received and work on a difference. A reference may share its source's morph state,
// and m_bSharedMorph keeps it from freeing or rebuilding that. The load and reference steps also
// prepare skins and shadow instances.
void tWIIModel::Initialise()
{
    tZQModel::Initialise();
    // The position in this table is the bin number, and its length must match the count of five
    // below. Bin 0 sorts by light, and QueueShadow asserts that a shadow instance's meshes sit
    // there.
    static const tZQModel::tMesh::tSortType kTypes[] = {tZQModel::tMesh::SORT_LIGHT, tZQModel::tMesh::SORT_NONE,
                                                        tZQModel::tMesh::SORT_DISTMAT, tZQModel::tMesh::SORT_DISTANCE,
                                                        tZQModel::tMesh::SORT_NONE};
    tZQModel::tMesh::SetNumSortBins(5);
    for (long bin = 0; bin < 5; ++bin)
        tZQModel::tMesh::SetSortType(bin, kTypes[bin]);
}

tWIIModel::~tWIIModel()
{
    FreeMorph();
    if (!m_bBorrowedROPlot)
        delete[] m_pROPlotStack;
}

void tWIIModel::Reset()
{
    FreeMorph();
    // A shadow instance borrows its caster's bone matrices.
    if (!m_bBorrowedROPlot)
        delete[] m_pROPlotStack;
    // Clearing the pointer and the borrowed flag together leaves the destructor nothing to free a
    // second time.
    m_pROPlotStack = nullptr;
    m_bBorrowedROPlot = false;
    m_ROPlotBones = 0;
    m_Flags = 0;
    m_NumLights = 0;
    m_NumShadowLights = 0;
    m_bLightsCreated = false;
    m_CullResult = ZQCULL_CULLED;
    m_ShadowCullResult = ZQCULL_CULLED;
    m_fShadowOpacity = 1.0f;
    m_pCastor = nullptr;
    tZQModel::Reset();
}

// Drops this model's hold on the morph state and deletes it if it is owned. The listed chunks are
// not deleted, just the value arrays and the record around them.
void tWIIModel::FreeMorph()
{
    if (m_pMorph != nullptr && !m_bSharedMorph)
    {
        delete[] m_pMorph->m_pTargetValue;
        delete[] m_pMorph->m_pTargets;
        delete m_pMorph;
    }
    m_pMorph = nullptr;
    m_bSharedMorph = false;
    m_MorphLODs = 0;
}

// Works in the order base class, morph arrays, attribute arrays, shadow. One mesh failing
// SetupAttribArrays ends the reference with false, before a shadow instance is made.
bool tWIIModel::EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured)
{
    if (!tZQModel::EndReference(rFromAsset, Flags, ErrorOccured))
        return false;
    if (Flags & REF_OWN_MORPH)
        SetUpMorphData();
    tZQAssetChunkIterator<tMesh> it(this, tMesh::TypeID());
    for (tMesh* p = it.GetNext(); p != nullptr; p = it.GetNext())
        if (!p->SetupAttribArrays())
            return false;
    // A reference sharing its source's stacks (a shadow instance among them) casts no shadow of its own.
    if ((Flags & REF_SHARE_STACKS) == 0)
        MakeShadowInstance(static_cast<tZQModel*>(&rFromAsset));
    return true;
}

// Adds a chunk once, creating the morph state when there is none. False can mean a null chunk, a
// shared state, a duplicate or a full list. m_NumTargets grows to the largest GetMaxTarget, as the
// chunks read one common weight array: maxima of 4, 7 and 5 give 7. The value arrays are not
// resized here, so SetUpMorphData must run before Morph or ApplyMorph index them by the new count.
bool tWIIModel::AddMorphChunk(tData* pData)
{
    if (pData == nullptr)
        return false;
    // A shared state is the source's: its list is not this model's to change.
    if (m_bSharedMorph)
        return false;
    if (m_pMorph == nullptr)
        m_pMorph = new tMorph{};
    for (int32_t i = 0; i < m_pMorph->m_NumDataChunks; ++i)
        if (m_pMorph->m_pDataChunks[i] == pData)
            return false;
    if (m_pMorph->m_NumDataChunks >= MAX_MORPH_CHUNKS)
    {
        ZQASSERT(false, "Too many Data Chunks containing morph data in this model.");
        return false;
    }
    m_pMorph->m_pDataChunks[m_pMorph->m_NumDataChunks++] = pData;
    if (pData->GetMaxTarget() > m_pMorph->m_NumTargets)
        m_pMorph->m_NumTargets = static_cast<int32_t>(pData->GetMaxTarget());
    return true;
}

bool tWIIModel::RemoveMorphChunk(tData* pData)
{
    if (m_pMorph == nullptr || m_bSharedMorph)
        return false;
    for (int32_t i = 0; i < m_pMorph->m_NumDataChunks; ++i)
        if (m_pMorph->m_pDataChunks[i] == pData)
        {
            // Later entries close up in order, so removing B from A, B, C leaves A, C. Order
            // matters because SetUpMorphData picks the value layout from entry 0. m_NumTargets is
            // left alone, and so still matches the stride of the arrays in place.
            for (int32_t j = i + 1; j < m_pMorph->m_NumDataChunks; ++j)
                m_pMorph->m_pDataChunks[j - 1] = m_pMorph->m_pDataChunks[j];
            m_pMorph->m_pDataChunks[--m_pMorph->m_NumDataChunks] = nullptr;
            return true;
        }
    return false;
}

// ---- Morph control -------------------------------------------------------------------------------------------------

bool tWIIModel::EndLoad(bool ErrorOccured)
{
    tZQModel::EndLoad(ErrorOccured);
    for (long lod = 0; lod < m_NumLODs && m_ppLODs != nullptr; ++lod)
        for (long m = 0; m < m_ppLODs[lod]->GetNumMeshes(); ++m)
            if (tZQModel::tMesh* p = m_ppLODs[lod]->GetMesh(m))
                static_cast<tMesh*>(p)->EndLoadProcess();
    // The order in this block is fixed: record the point copies, build the skins, then drop the
    // pairs. ForEachSkinMorph skips a mesh that has no record, so a skin without one would not
    // morph.
    if (FlagIsSet(FLAG_SKIN))
    {
        // A morphing skin keeps, per mesh, where its morphed points' copies lie among the skin's input vertices.
        if (m_MorphType != 0)
            for (long lod = 0; lod < m_NumLODs && m_ppLODs != nullptr; ++lod)
                for (long m = 0; m < m_ppLODs[lod]->GetNumMeshes(); ++m)
                    if (tZQModel::tMesh* p = m_ppLODs[lod]->GetMesh(m))
                        static_cast<tMesh*>(p)->CreateMorphLOD();
        BuildSkinData();
        // The skins are built: the meshes draw their own skinned buffers and need their point pairs no more.
        for (long lod = 0; lod < m_NumLODs && m_ppLODs != nullptr; ++lod)
            for (long m = 0; m < m_ppLODs[lod]->GetNumMeshes(); ++m)
                if (tZQModel::tMesh* p = m_ppLODs[lod]->GetMesh(m))
                    static_cast<tMesh*>(p)->DropSkinIndices();
    }
    SetUpMorphData();
    MakeShadowInstance(this);
    return true;
}

bool tWIIModel::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (!tZQModel::StartReference(rFromAsset, Flags))
        return false;
    const tWIIModel& rFrom = static_cast<const tWIIModel&>(rFromAsset);
    m_Flags = rFrom.m_Flags;
    // An earlier state must go first, or sharing would overwrite the pointer to an owned one and
    // leak it.
    FreeMorph();
    // Without a morph of its own the reference blends with its source's weights.
    if ((Flags & REF_OWN_MORPH) == 0 && rFrom.m_pMorph != nullptr)
    {
        // Only the pointer is copied: the source keeps ownership, and its state must live as long
        // as it is used here. Weights set through either model drive both, and the record of what
        // was last applied is common to them too.
        m_pMorph = rFrom.m_pMorph;
        m_bSharedMorph = true;
        m_MorphLODs = rFrom.m_MorphLODs;
    }
    return true;
}

// Lays out the applied values in one of two ways, chosen by the first chunk. Key frames take three
// floats per LOD: two keys and the interpolation. Otherwise a LOD takes one float per target, and
// a separate zeroed array holds the requested weights: 5 targets and 3 LODs give 15 applied
// values, with LOD 2 starting at 10. Other methods tell the layouts apart by m_pTargets, which
// stays null for key frames.
void tWIIModel::SetUpMorphData()
{
    if (m_pMorph == nullptr || m_bSharedMorph)
        return;
    delete[] m_pMorph->m_pTargetValue;
    delete[] m_pMorph->m_pTargets;
    m_pMorph->m_pTargetValue = nullptr;
    m_pMorph->m_pTargets = nullptr;
    m_MorphLODs = m_NumLODs > 0 ? m_NumLODs : 1;
    long perLOD = 3;
    if (m_pMorph->m_NumDataChunks > 0 && m_pMorph->m_pDataChunks[0]->IsKeyFramed())
        ++m_pMorph->m_NumTargets; // the base shape is target 0
    else
    {
        perLOD = m_pMorph->m_NumTargets;
        m_pMorph->m_pTargets = new float[static_cast<size_t>(perLOD > 0 ? perLOD : 1)]();
    }
    const size_t values = static_cast<size_t>(perLOD * m_MorphLODs > 0 ? perLOD * m_MorphLODs : 1);
    m_pMorph->m_pTargetValue = new float[values];
    // -1 stands for "not applied yet". Requested weights start at zero, so the first ApplyMorph
    // finds 0 against -1 and writes the shape even if nobody has set a weight.
    for (size_t i = 0; i < values; ++i)
        m_pMorph->m_pTargetValue[i] = -1.0f;
}

void tWIIModel::UpdateMeshInfo()
{
    // A shared state is the source's, and so are its lists.
    if (m_bSharedMorph)
        return;
    // The list must be emptied before the scan: AddMorphChunk refuses duplicates and never lowers
    // m_NumTargets, so stale chunks and an old maximum would survive. The tMorph object itself
    // stays, which keeps the pointers of references sharing it valid.
    if (m_pMorph != nullptr)
    {
        for (tData*& p : m_pMorph->m_pDataChunks)
            p = nullptr;
        m_pMorph->m_NumDataChunks = 0;
        m_pMorph->m_NumTargets = 0;
        delete[] m_pMorph->m_pTargets;
        delete[] m_pMorph->m_pTargetValue;
        m_pMorph->m_pTargets = nullptr;
        m_pMorph->m_pTargetValue = nullptr;
    }
    m_MorphType = 0;
    bool bDelta = false, bKeyed = false;
    for (long lod = 0; m_ppLODs != nullptr && lod < m_NumLODs; ++lod)
    {
        tLOD* pLOD = m_ppLODs[lod];
        if (pLOD == nullptr)
            continue;
        std::vector<tZQModel::tData*> list;
        for (long m = 0; m < pLOD->GetNumMeshes(); ++m)
        {
            const tZQModel::tMesh* pMesh = pLOD->GetMesh(m);
            for (long d = 0; pMesh != nullptr && d < tZQModel::tMesh::MAX_DATA_IDS; ++d)
            {
                auto* pData = static_cast<tData*>(pMesh->GetDataChunk(d));
                if (pData == nullptr || !(pData->IsEditable() || pData->IsMorphable()))
                    continue;
                (pData->IsDeltaMorphed() ? bDelta : bKeyed) = true;
                // 1 means delta and 2 means key frames; the last chunk met decides. The two flags
                // above span the LODs, so the assert also catches a delta chunk in one LOD and a
                // keyed one in another.
                m_MorphType = pData->IsDeltaMorphed() ? 1 : 2;
                if (!AddMorphChunk(pData))
                    continue;
                if (list.size() >= 256)
                    ZQASSERT(false, "NumDataChunks < 256");
                else
                    list.push_back(pData);
            }
        }
        ZQASSERTF(!(bDelta && bKeyed), ("Model consists of a mix of morph types"));
        if (!list.empty())
            pLOD->UpdateDataChunkInfo(list.data(), static_cast<long>(list.size()), lod);
    }
    SetUpMorphData();
}

// Stores the weights for a later ApplyMorph; no vertex changes here. The caller's array must hold
// at least m_NumTargets floats, and null keeps the present weights. A key-framed model has no
// weight array and ends in the assert.
void tWIIModel::Morph(const float* pWeights)
{
    if (m_pMorph == nullptr || m_pMorph->m_pTargets == nullptr)
    {
        ZQASSERTF(false, ("Not a valid delta morph model (%s)", GetName()));
        return;
    }
    if (pWeights != nullptr)
        std::memcpy(m_pMorph->m_pTargets, pWeights, sizeof(float) * static_cast<size_t>(m_pMorph->m_NumTargets));
}

// Hands out the live array, so values written through it are seen by the next ApplyMorph.
// SetUpMorphData and UpdateMeshInfo delete that array, so the pointer must not be kept across
// them.
float* tWIIModel::GetMorph()
{
    if (m_pMorph == nullptr || m_pMorph->m_pTargets == nullptr)
    {
        ZQASSERTF(false, ("Not a valid delta morph model (%s)", GetName()));
        return nullptr;
    }
    return m_pMorph->m_pTargets;
}

// Stores the pair for ApplyKeyFrameMorph, which also checks the layout. The keys are narrowed to
// 16 bits and must fit.
void tWIIModel::KeyFrameMorph(long TargetA, long TargetB, float Interp)
{
    if (m_pMorph == nullptr)
    {
        ZQASSERTF(false, ("Not a valid key-frame morph model (%s)", GetName()));
        return;
    }
    m_pMorph->m_TargetA = static_cast<int16_t>(TargetA);
    m_pMorph->m_TargetB = static_cast<int16_t>(TargetB);
    m_pMorph->m_Interp = Interp;
}

// Pairs the model's listed chunks with the matching entries in each mesh's morph record and calls
// Fn on them. The caller must already have checked m_pMorph, m_ppLODs and Lod. SkinInputChanged
// comes after all of a mesh's chunks, so it is raised once per mesh and not per chunk.
template <class F> void tWIIModel::ForEachSkinMorph(long Lod, F&& Fn)
{
    const tLOD* pLOD = m_ppLODs[Lod];
    for (long m = 0; m < pLOD->GetNumMeshes(); ++m)
    {
        auto* pMesh = static_cast<tMesh*>(pLOD->GetMesh(m));
        tMesh::tMorphLOD* pRecord = pMesh != nullptr ? pMesh->GetMorphLOD() : nullptr;
        if (pRecord == nullptr)
            continue;
        for (int32_t c = 0; c < m_pMorph->m_NumDataChunks; ++c)
            for (int k = 0; k < pRecord->NumChunks; ++k)
                if (pRecord->Chunks[k].pDataChunk == m_pMorph->m_pDataChunks[c])
                    Fn(m_pMorph->m_pDataChunks[c], pRecord->Chunks[k]);
        pMesh->SkinInputChanged();
    }
}

void tWIIModel::ApplyMorph(long Lod)
{
    if (m_pMorph == nullptr || m_pMorph->m_pTargets == nullptr || m_pMorph->m_pTargetValue == nullptr || Lod < 0 ||
        Lod >= m_MorphLODs || Lod >= m_NumLODs || m_ppLODs == nullptr)
        return;
    const long n = m_pMorph->m_NumTargets;
    // Each LOD keeps its own applied weights, so one that was not drawn for a while still notices
    // what changed in the meantime.
    float* pApplied = m_pMorph->m_pTargetValue + n * Lod;
    // One bit per target, for the first 32. With applied weights 0, 0.5, 0.5 and requested 0, 0.5,
    // 0, changed is binary 100 and nonZero is binary 010: target 2 must be rewritten although it
    // no longer contributes. Weights up to 0.001 count as zero in nonZero, but still count as
    // changes.
    uint32_t changed = 0, nonZero = 0;
    for (long i = 0; i < n; ++i)
    {
        const float w = m_pMorph->m_pTargets[i];
        if (w > 0.001f && i < 32)
            nonZero |= 1u << i;
        if (w != pApplied[i])
        {
            pApplied[i] = w;
            if (i < 32)
                changed |= 1u << i;
        }
    }
    if (changed == 0)
        return;
    if (!FlagIsSet(FLAG_SKIN))
    {
        for (int32_t c = 0; c < m_pMorph->m_NumDataChunks; ++c)
            m_pMorph->m_pDataChunks[c]->Morph(m_pMorph->m_pTargets, changed, nonZero, m_ppLODs[Lod]);
        return;
    }
    // A skinned model's positions and normals go into the copies of each morphed point among the input vertices
    // of every skin that draws it; the skinning then places them.
    ForEachSkinMorph(Lod, [&](tData* pData, tMesh::tMorphLOD::tChunkInfo& rInfo)
                     { pData->Morph(m_pMorph->m_pTargets, changed, nonZero, m_ppLODs[Lod], &rInfo); });
}

void tWIIModel::ApplyKeyFrameMorph(long Lod)
{
    if (m_pMorph == nullptr || m_pMorph->m_pTargetValue == nullptr || Lod < 0 || Lod >= m_MorphLODs ||
        Lod >= m_NumLODs || m_ppLODs == nullptr)
        return;
    // The applied values hold a key pair per LOD only when the first morphing chunk is key-framed; a model whose
    // type says key frames but whose values were laid out for weights has nowhere to keep the pair.
    if (m_pMorph->m_pTargets != nullptr)
    {
        ZQASSERTF(false, ("Not a valid key-frame morph model (%s)", GetName()));
        return;
    }
    float* pApplied = m_pMorph->m_pTargetValue + 3 * Lod;
    // A float holds any 16-bit integer exactly, so comparing the keys with the stored floats is
    // reliable. The initial -1 values differ from key 0, which makes the first call go through.
    const float a = m_pMorph->m_TargetA, b = m_pMorph->m_TargetB, t = m_pMorph->m_Interp;
    if (pApplied[0] == a && pApplied[1] == b && pApplied[2] == t)
        return;
    pApplied[0] = a;
    pApplied[1] = b;
    pApplied[2] = t;
    const tLOD* pLOD = m_ppLODs[Lod];
    if (!FlagIsSet(FLAG_SKIN))
    {
        // A chunk without group ranges in this LOD is passed over; the skinned path below applies
        // the same test.
        for (int32_t c = 0; c < m_pMorph->m_NumDataChunks; ++c)
            if (pLOD->GetGroupRanges(m_pMorph->m_pDataChunks[c]) != nullptr)
                m_pMorph->m_pDataChunks[c]->KeyFrameMorph(m_pMorph->m_TargetA, m_pMorph->m_TargetB, t, pLOD);
        return;
    }
    ForEachSkinMorph(Lod,
                     [&](tData* pData, tMesh::tMorphLOD::tChunkInfo& rInfo)
                     {
                         if (pLOD->GetGroupRanges(pData) != nullptr)
                             pData->KeyFrameMorph(m_pMorph->m_TargetA, m_pMorph->m_TargetB, t, pLOD, &rInfo);
                     });
}

// Switches morphing for one kind of stream. Stream is a stream type, not a slot: the slots are
// searched for it up to DATA_END, and the flag is set at the matching slot of every delta group.
// Only chunks in a mesh's morph record are reached, so a mesh without one is unaffected.
void tWIIModel::EnableMorphingStream(long Stream, bool bEnable)
{
    for (long lod = 0; m_ppLODs != nullptr && lod < m_NumLODs; ++lod)
        for (long m = 0; m < m_ppLODs[lod]->GetNumMeshes(); ++m)
        {
            auto* pMesh = static_cast<tMesh*>(m_ppLODs[lod]->GetMesh(m));
            const tMesh::tMorphLOD* pRecord = pMesh != nullptr ? pMesh->GetMorphLOD() : nullptr;
            for (int k = 0; pRecord != nullptr && k < pRecord->NumChunks; ++k)
            {
                tData* pData = pRecord->Chunks[k].pDataChunk;
                for (long s = 0;
                     pData != nullptr && s < tData::MAX_STREAMS && pData->GetStreamType(s) != tData::DATA_END; ++s)
                    if (pData->GetStreamType(s) == Stream)
                        for (long g = 0; g < pData->GetNumDeltaGroups(); ++g)
                            pData->GetDeltaGroup(g)->m_bMorphing[s] = bEnable;
            }
        }
}
