// The console's model: its morph state and the list of data chunks that morph.
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/WIIModelData.h"

tWIIModel::~tWIIModel()
{
    FreeMorph();
}

void tWIIModel::Reset()
{
    FreeMorph();
    m_Flags = 0;
    m_NumLights = 0;
    tZQModel::Reset();
}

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
}

bool tWIIModel::EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured)
{
    if (!tZQModel::EndReference(rFromAsset, Flags, ErrorOccured))
        return false;
    tZQAssetChunkIterator<tMesh> it(this, tMesh::TypeID());
    for (tMesh* p = it.GetNext(); p != nullptr; p = it.GetNext())
        if (!p->SetupAttribArrays())
            return false;
    return true;
}

bool tWIIModel::AddMorphChunk(tData* pData)
{
    if (pData == nullptr)
        return false;
    if (m_pMorph == nullptr)
    {
        m_pMorph = new tMorph{};
        m_bSharedMorph = false;
    }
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
            for (int32_t j = i + 1; j < m_pMorph->m_NumDataChunks; ++j)
                m_pMorph->m_pDataChunks[j - 1] = m_pMorph->m_pDataChunks[j];
            m_pMorph->m_pDataChunks[--m_pMorph->m_NumDataChunks] = nullptr;
            return true;
        }
    return false;
}
