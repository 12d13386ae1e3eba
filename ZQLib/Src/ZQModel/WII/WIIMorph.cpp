// Vertex morphing of the console's vertex data: the blend kernels and the per-group jobs of delta and key-frame
// morphs. Results go into the delta records of the converted buffer, which the meshes index.
#include "Platform/OS/OSCache.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/WIIModelData.h"
#include "ZQModel/WIIQuant.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// One component of delta point d: the job's base plus its weighted targets, grouped into the kernel's partial sums.
float Blend(tWIIModel::tData::tKernel Kernel, const tWIIModel::tData::tMorphInfo& r, long at)
{
    const float* w = r.Sliders;
    const auto t = [&](int k) { return w[k] * r.pTargets[k][at]; };
    const float base = r.pBase[at];
    switch (Kernel)
    {
    case tWIIModel::tData::KERNEL_1:
        return base + t(0);
    case tWIIModel::tData::KERNEL_2:
        return (base + t(0)) + t(1);
    case tWIIModel::tData::KERNEL_4:
    {
        const float a = base + t(0) + t(2);
        const float b = t(1) + t(3);
        return a + b;
    }
    case tWIIModel::tData::KERNEL_6:
    {
        const float a = base + t(0) + t(3);
        const float b = t(1) + t(4);
        const float c = t(2) + t(5);
        return (c + a) + b;
    }
    case tWIIModel::tData::KERNEL_8:
    {
        const float a = base + t(0) + t(3) + t(6);
        const float b = t(1) + t(4) + t(7);
        const float c = t(2) + t(5);
        return (c + a) + b;
    }
    default:
    {
        float sum = base;
        for (int k = 0; k < r.NumTargets; ++k)
            sum += t(k);
        return sum;
    }
    }
}

// Entries a kernel reads: it must not read past what the job holds.
int KernelEntries(tWIIModel::tData::tKernel Kernel, int NumTargets)
{
    switch (Kernel)
    {
    case tWIIModel::tData::KERNEL_1:
        return 1;
    case tWIIModel::tData::KERNEL_2:
        return 2;
    case tWIIModel::tData::KERNEL_4:
        return 4;
    case tWIIModel::tData::KERNEL_6:
        return 6;
    case tWIIModel::tData::KERNEL_8:
        return 8;
    default:
        return NumTargets;
    }
}

bool IsMorphedType(long Type)
{
    return Type == tZQModel::tData::DATA_POSXYZ || Type == tZQModel::tData::DATA_NORMXYZ ||
           Type == tZQModel::tData::DATA_RGBA || Type == tZQModel::tData::DATA_UV;
}
} // namespace

tWIIModel::tData::tKernel tWIIModel::tData::KernelFor(long Count)
{
    if (Count <= 1)
        return KERNEL_1;
    if (Count == 2)
        return KERNEL_2;
    if (Count <= 4)
        return KERNEL_4;
    if (Count <= 6)
        return KERNEL_6;
    if (Count <= 8)
        return KERNEL_8;
    return KERNEL_N;
}

uint8_t* tWIIModel::tData::MorphOutput(const tMorphInfo& rInfo, long d) const
{
    const long record = static_cast<long>(rInfo.StartPoint) + d;
    if (rInfo.StreamIndex < 0 || rInfo.StreamIndex >= MAX_STREAMS || m_pStreamData[rInfo.StreamIndex] == nullptr ||
        record < 0 || record >= GetNumMorphPoints())
        return nullptr;
    return m_pStreamData[rInfo.StreamIndex] + static_cast<long>(m_Stride) * (m_NumPoints + record);
}

void tWIIModel::tData::MorphDirect(tKernel Kernel, const tMorphInfo& rInfo, long Elements)
{
    if ((Elements != 2 && Elements != 3) || rInfo.NumDeltas <= 0)
        return;
    // Every output record and every entry the kernel reads is checked before anything is written.
    if (MorphOutput(rInfo, 0) == nullptr || MorphOutput(rInfo, rInfo.NumDeltas - 1) == nullptr ||
        rInfo.NumTargets > MAX_TARGETS || KernelEntries(Kernel, rInfo.NumTargets) > MAX_TARGETS ||
        KernelEntries(Kernel, rInfo.NumTargets) > rInfo.NumTargets + 1)
    {
        ZQASSERT(false, "Morph job outside the delta records");
        return;
    }
    const bool bFixed = m_Format[rInfo.StreamIndex] == FORMAT_S16;
    if (bFixed)
    {
        const uint32_t p = static_cast<uint32_t>(m_Precision[rInfo.StreamIndex]);
        GQRSetup7(p, GQR_TYPE_S16, p, GQR_TYPE_S16);
    }
    const long step = m_pMorph->m_DeltaStride / 4;
    for (long d = 0; d < rInfo.NumDeltas; ++d)
    {
        uint8_t* pOut = MorphOutput(rInfo, d);
        for (long c = 0; c < Elements; ++c)
        {
            const float v = Blend(Kernel, rInfo, d * step + c);
            if (bFixed)
                PSQStore(v, pOut + 2 * c, 7);
            else
                std::memcpy(pOut + 4 * c, &v, 4);
        }
    }
    DCStoreRange(MorphOutput(rInfo, 0), static_cast<uint32_t>(rInfo.NumDeltas * m_Stride));
}

void tWIIModel::tData::MorphColour(const tMorphInfo& rInfo)
{
    if (rInfo.NumDeltas <= 0)
        return;
    if (MorphOutput(rInfo, 0) == nullptr || MorphOutput(rInfo, rInfo.NumDeltas - 1) == nullptr ||
        rInfo.NumTargets > MAX_TARGETS)
    {
        ZQASSERT(false, "Morph job outside the delta records");
        return;
    }
    const long step = m_pMorph->m_DeltaStride;
    for (long d = 0; d < rInfo.NumDeltas; ++d)
    {
        uint8_t c[4];
        std::memcpy(c, reinterpret_cast<const uint8_t*>(rInfo.pBase) + d * step, 4);
        // Each target moves the colour a fraction of the way from where it is: the order of the targets matters.
        for (int k = 0; k < rInfo.NumTargets; ++k)
        {
            const uint8_t* t = reinterpret_cast<const uint8_t*>(rInfo.pTargets[k]) + d * step;
            for (int b = 0; b < 4; ++b)
            {
                const int diff = static_cast<int>(t[b]) - static_cast<int>(c[b]);
                const int move = static_cast<int>(static_cast<float>(diff) * rInfo.Sliders[k]);
                c[b] = static_cast<uint8_t>((c[b] + move) & 0xFF);
            }
        }
        std::memcpy(MorphOutput(rInfo, d), c, 4);
    }
    DCStoreRange(MorphOutput(rInfo, 0), static_cast<uint32_t>(rInfo.NumDeltas * m_Stride));
}

void tWIIModel::tData::MorphKey(const tMorphInfo& rInfo, long Elements)
{
    if (rInfo.NumDeltas <= 0)
        return;
    if (MorphOutput(rInfo, 0) == nullptr || MorphOutput(rInfo, rInfo.NumDeltas - 1) == nullptr)
    {
        ZQASSERT(false, "Morph job outside the delta records");
        return;
    }
    const long step = m_pMorph->m_DeltaStride / 4;
    const float w0 = rInfo.Sliders[0], w1 = rInfo.Sliders[1];
    const int type = m_Streams[rInfo.StreamIndex];
    if (type == DATA_RGBA)
    {
        for (long d = 0; d < rInfo.NumDeltas; ++d)
        {
            const uint8_t* a = reinterpret_cast<const uint8_t*>(rInfo.pTargets[0] + d * step);
            const uint8_t* b = reinterpret_cast<const uint8_t*>(rInfo.pTargets[1] + d * step);
            uint8_t* pOut = MorphOutput(rInfo, d);
            // Red, green and blue through the unsigned 8-bit register; alpha keeps its value.
            for (int k = 0; k < 3; ++k)
                PSQStore(w0 * PSQLoad(a + k, 2) + w1 * PSQLoad(b + k, 2), pOut + k, 2);
        }
    }
    else
    {
        if (Elements != 2 && Elements != 3)
            return;
        const bool bFixed = m_Format[rInfo.StreamIndex] == FORMAT_S16;
        if (bFixed)
        {
            const uint32_t p = static_cast<uint32_t>(m_Precision[rInfo.StreamIndex]);
            GQRSetup7(p, GQR_TYPE_S16, p, GQR_TYPE_S16);
        }
        for (long d = 0; d < rInfo.NumDeltas; ++d)
        {
            uint8_t* pOut = MorphOutput(rInfo, d);
            for (long c = 0; c < Elements; ++c)
            {
                const float v = w0 * rInfo.pTargets[0][d * step + c] + w1 * rInfo.pTargets[1][d * step + c];
                if (bFixed)
                    PSQStore(v, pOut + 2 * c, 7);
                else
                    std::memcpy(pOut + 4 * c, &v, 4);
            }
        }
    }
    DCStoreRange(MorphOutput(rInfo, 0), static_cast<uint32_t>(rInfo.NumDeltas * m_Stride));
}

void tWIIModel::tData::MorphIndexed(tKernel Kernel, const tMorphInfo& rInfo,
                                    const tWIIModel::tMesh::tMorphLOD::tChunkInfo& rSkin, bool bPos, bool bKey)
{
    if (rInfo.NumDeltas <= 0 || rSkin.pIndices == nullptr || rSkin.ppPoints == nullptr)
        return;
    if (rInfo.NumTargets > MAX_TARGETS || KernelEntries(Kernel, rInfo.NumTargets) > MAX_TARGETS ||
        (!bKey && KernelEntries(Kernel, rInfo.NumTargets) > rInfo.NumTargets + 1))
    {
        ZQASSERT(false, "Morph job outside the delta records");
        return;
    }
    const uint32_t fraction = bPos ? static_cast<uint32_t>(rSkin.Precision) : 14u;
    GQRSetup7(fraction, GQR_TYPE_S16, fraction, GQR_TYPE_S16);
    const long step = m_pMorph->m_DeltaStride / 4;
    const long byte = bPos ? 0 : 6;
    for (long d = 0; d < rInfo.NumDeltas; ++d)
    {
        // Delta points past the index list have no copies in this mesh's skin.
        const long i = static_cast<long>(rInfo.StartPoint) + d;
        if (i + 1 >= rSkin.NumIndices)
            break;
        float v[3];
        for (long c = 0; c < 3; ++c)
            v[c] = bKey ? rInfo.Sliders[0] * rInfo.pTargets[0][d * step + c] +
                              rInfo.Sliders[1] * rInfo.pTargets[1][d * step + c]
                        : Blend(Kernel, rInfo, d * step + c);
        const long last = std::min<long>(rSkin.pIndices[i + 1], rSkin.NumPointers);
        for (long j = rSkin.pIndices[i]; j < last; ++j)
        {
            WIISkin::tSKIVertex* pVertex = rSkin.ppPoints[j];
            if (pVertex == nullptr)
                continue;
            uint8_t* pOut = reinterpret_cast<uint8_t*>(pVertex) + byte;
            for (long c = 0; c < 3; ++c)
                PSQStore(v[c], pOut + 2 * c, 7);
            DCFlushRange(pOut, 6);
        }
    }
}

void tWIIModel::tData::Morph(const float* pSliders, uint32_t ChangedMask, uint32_t, const tZQModel::tLOD* pLOD,
                             const tWIIModel::tMesh::tMorphLOD::tChunkInfo* pSkinMorph)
{
    if (pSliders == nullptr || pLOD == nullptr || m_pDeltaGroup == nullptr || m_pMorph == nullptr)
        return;
    const int32_t* pRanges = pLOD->GetGroupRanges(this);
    if (pRanges == nullptr)
        return;
    const long maxRanges = pLOD->GetMaxGroups();
    tMorphInfo info{};
    info.LOD = static_cast<int32_t>(pLOD->GetLODNum());
    long start = 0;
    for (int32_t g = 0; g < m_NumDeltaGroups; ++g)
    {
        const tDeltaGroup& rGroup = m_pDeltaGroup[g];
        // Count 1 + g of the ranges is the group's; a range past the group's own points is cut to them.
        long count = 1 + g < maxRanges ? pRanges[1 + g] : 0;
        count = count < 0 ? 0 : (count > rGroup.m_NumDeltas ? rGroup.m_NumDeltas : count);
        const long groupStart = start;
        start += count;
        if ((rGroup.m_TargetMask & ChangedMask) == 0 || count == 0)
            continue;
        const long blockFloats = rGroup.m_TargetStride / 4;
        int n = 0;
        for (int bit = 0, block = 1; bit < MAX_TARGETS && block < rGroup.m_NumTargets; ++bit)
            if (rGroup.m_TargetMask & (1u << bit))
            {
                info.Sliders[n] = pSliders[bit];
                info.pTargets[n] = rGroup.m_pData + blockFloats * block++;
                ++n;
            }
        // Trailing zero weights add nothing: the smallest sufficient kernel runs. One entry always stays.
        while (n > 1 && info.Sliders[n - 1] == 0.0f)
            --n;
        if (n == 0)
        {
            info.Sliders[0] = 0.0f;
            info.pTargets[0] = rGroup.m_pData;
            n = 1;
        }
        info.NumTargets = n;
        if (n < MAX_TARGETS)
        {
            info.Sliders[n] = 0.0f;
            info.pTargets[n] = info.pTargets[n - 1];
        }
        info.NumDeltas = static_cast<int32_t>(count);
        info.StartPoint = static_cast<int32_t>(groupStart);
        for (int s = 0; s < NumListed(); ++s)
        {
            const int type = m_Streams[s];
            if (!IsMorphedType(type))
                continue;
            // Each stream's slot is addressed by its place among the streams, whatever comes before it.
            const long slot = static_cast<long>(SLOT_BYTES / 4) * m_StreamLocal[s];
            info.StreamIndex = s;
            info.pBase = rGroup.m_pData + slot;
            tMorphInfo job = info;
            for (int k = 0; k <= n && k < MAX_TARGETS; ++k)
                job.pTargets[k] = info.pTargets[k] + slot;
            if (type == DATA_RGBA)
            {
                if (!rGroup.m_bMorphing[s])
                    job.NumTargets = 0;
                MorphColour(job);
            }
            else if (!rGroup.m_bMorphing[s])
                continue;
            else if (pSkinMorph != nullptr && type != DATA_UV)
                MorphIndexed(KernelFor(n), job, *pSkinMorph, type == DATA_POSXYZ, false);
            else
            {
                const long elements = type == DATA_UV ? 2 : 3;
                MorphDirect(m_Format[s] == FORMAT_S16 ? KernelFor(n) : KERNEL_N, job, elements);
            }
        }
    }
}

void tWIIModel::tData::KeyFrameMorph(long TargetA, long TargetB, float Interp, const tZQModel::tLOD* pLOD,
                                     const tWIIModel::tMesh::tMorphLOD::tChunkInfo* pSkinMorph)
{
    if (!IsKeyFramed())
    {
        ZQASSERT(false, "Key-frame morphing an object with no key-frame data is not recommended");
        return;
    }
    if (pLOD == nullptr || m_pDeltaGroup == nullptr || m_pMorph == nullptr || m_NumDeltaGroups < 1)
        return;
    const int32_t* pRanges = pLOD->GetGroupRanges(this);
    if (pRanges == nullptr)
        return;
    const tDeltaGroup& rGroup = m_pDeltaGroup[0];
    const uint64_t keys = (static_cast<uint64_t>(rGroup.m_TargetMask) << 1) | 1u;
    const long blockFloats = rGroup.m_TargetStride / 4;
    const float* found[2] = {nullptr, nullptr};
    int numFound = 0;
    for (int bit = 0, block = 0; bit < 33 && block < rGroup.m_NumTargets; ++bit)
    {
        if ((keys & (uint64_t{1} << bit)) == 0)
            continue;
        if ((bit == TargetA || bit == TargetB) && numFound < 2)
            found[numFound++] = rGroup.m_pData + blockFloats * block;
        ++block;
    }
    float t = Interp;
    const bool bHasB = TargetB >= 0 && TargetB < 33 && (keys & (uint64_t{1} << TargetB)) != 0;
    if (numFound == 0)
        found[0] = found[1] = rGroup.m_pData;
    else if (numFound == 1)
    {
        found[1] = rGroup.m_pData;
        if (bHasB)
            t = 1.0f - t;
    }
    else if (TargetA > TargetB)
        t = 1.0f - t;
    tMorphInfo info{};
    info.LOD = static_cast<int32_t>(pLOD->GetLODNum());
    info.Sliders[0] = 1.0f - t;
    info.Sliders[1] = t;
    long count = pLOD->GetMaxGroups() > 1 ? pRanges[1] : 0;
    count = count < 0 ? 0 : (count > rGroup.m_NumDeltas ? rGroup.m_NumDeltas : count);
    info.NumDeltas = static_cast<int32_t>(count);
    info.StartPoint = 0;
    info.NumTargets = 2;
    for (int s = 0; s < NumListed(); ++s)
    {
        const int type = m_Streams[s];
        if (!IsMorphedType(type))
        {
            ZQASSERT(false, "Only Vertex and Normal morphing is currently supported.");
            continue;
        }
        const long slot = static_cast<long>(SLOT_BYTES / 4) * m_StreamLocal[s];
        info.StreamIndex = s;
        info.pBase = rGroup.m_pData + slot;
        tMorphInfo job = info;
        job.pTargets[0] = found[0] + slot;
        job.pTargets[1] = found[1] + slot;
        if (pSkinMorph != nullptr && (type == DATA_POSXYZ || type == DATA_NORMXYZ))
            MorphIndexed(KERNEL_2, job, *pSkinMorph, type == DATA_POSXYZ, true);
        else
            MorphKey(job, type == DATA_UV ? 2 : (type == DATA_RGBA ? 1 : 3));
    }
}
