// The console's half of the vertex-data chunk: the float records and delta groups of the file, converted into the
// interleaved buffer the graphics processor reads.
#include "Platform/GX/GXHostArrays.h"
#include "Platform/OS/OSCache.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/WIIModelData.h"
#include "ZQModel/WIIQuant.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

const int32_t tWIIModel::tData::s_Sizes[DATA_MAX] = {0, 12, 12, 4, 8, 36, 16};
// Bytes of the same types once quantised to 16 bits. A colour keeps its 4 bytes, and the tangent
// grows from 16 to 18 because it is stored as a full frame of three vectors.
const int32_t tWIIModel::tData::s_QSizes[DATA_MAX] = {0, 6, 6, 4, 4, 18, 18};

namespace
{
// With 14 fraction bits 1.0 is stored as 16384, and 16 signed bits reach just under 2, enough for
// unit vectors.
constexpr int FRACTION_NORMAL = 14;

// Buffers the graphics processor reads are 32-byte aligned.
uint8_t* ClaimAligned(size_t Bytes)
{
    // A zero request still claims one byte, so null means failure alone. The block must go back
    // through ReleaseAligned.
    return static_cast<uint8_t*>(::operator new[](Bytes > 0 ? Bytes : 1, std::align_val_t{32}, std::nothrow));
}

void ReleaseAligned(uint8_t* p)
{
    if (p != nullptr)
        ::operator delete[](p, std::align_val_t{32});
}

long Components(long Type)
{
    return Type == tZQModel::tData::DATA_UV ? 2 : 3;
}

// The colour word of a file record as it lies in a converted record: red, green, blue, alpha (red is the low byte
// of the word as read).
void PutColour(uint8_t* pDst, uint32_t Word)
{
    // Shifts fix the byte order whatever the processor's own: 0x80FF4020 becomes 20 40 FF 80.
    pDst[0] = static_cast<uint8_t>(Word);
    pDst[1] = static_cast<uint8_t>(Word >> 8);
    pDst[2] = static_cast<uint8_t>(Word >> 16);
    pDst[3] = static_cast<uint8_t>(Word >> 24);
}

// r must not be a or b, whose elements are still read after r[0] is written.
void Cross(const float* a, const float* b, float* r)
{
    r[0] = a[1] * b[2] - a[2] * b[1];
    r[1] = a[2] * b[0] - a[0] * b[2];
    r[2] = a[0] * b[1] - a[1] * b[0];
}

// Three values quantised with 14 fraction bits (register 7 set for normals).
void StoreNormal3(uint8_t* pDst, const float* v)
{
    // Writes 6 bytes. Register 7 must already hold the normals' scale: ConvertDataFormat sets it
    // per stream before its vertex loop.
    for (int c = 0; c < 3; ++c)
        PSQStore(v[c], pDst + 2 * c, 7);
}
} // namespace

tZQAsset::tChunk* tZQModel::CreateWIIData(int32_t LocalID, tZQAsset& rParent)
{
    return new tWIIModel::tData(LocalID, rParent);
}

tWIIModel::tData::tData(int32_t UniqueID, tZQAsset& rParent)
    : tZQModel::tData(UniqueID, rParent), m_NumDeltaGroups(0), m_pDeltaGroup(nullptr), m_pMorph(nullptr),
      m_pData(nullptr), m_OldStride(0), m_StreamLocal{}, m_Offset{}, m_pStreamData{}, m_Format{}, m_Precision{},
      m_bOwnGroups(false), m_bOwnData(false), m_bOwnMorph(false)
{
}

tWIIModel::tData::~tData()
{
    // The model is gone by now (its chunks are destroyed last): only this chunk's memory is released.
    Free(false);
}

const tZQAsset::tChunk::tType* tWIIModel::tData::GetType() const
{
    return static_cast<tZQModel::tType&>(tZQModel::GetAssetType()).FindChunkType(TypeID());
}

bool tWIIModel::tData::OwnsMorph() const
{
    return m_bOwnMorph;
}

// Releases what the ownership flags cover and drops borrowed pointers, then zeroes the state so
// that a second call finds nothing to do. The model is told first, while the chunk is still whole.
// The stream list, stride and point count are not touched here; they are left to the base class's
// Reset.
void tWIIModel::tData::Free(bool bTellModel)
{
    if (bTellModel && GetParent() != nullptr)
        static_cast<tWIIModel*>(GetParent())->RemoveMorphChunk(this);
    if (m_bOwnMorph)
        delete m_pMorph;
    m_pMorph = nullptr;
    m_bOwnMorph = false;
    if (m_bOwnData)
    {
        // Display lists that still name these arrays read nothing from them.
        for (uint8_t* pStream : m_pStreamData)
            if (pStream != nullptr)
                GXHost_ForgetArray(pStream);
        ReleaseAligned(m_pData);
    }
    m_pData = nullptr;
    m_bOwnData = false;
    if (m_bOwnGroups)
    {
        for (int32_t g = 0; g < m_NumDeltaGroups; ++g)
            delete[] m_pDeltaGroup[g].m_pData;
        delete[] m_pDeltaGroup;
    }
    m_pDeltaGroup = nullptr;
    m_NumDeltaGroups = 0;
    m_bOwnGroups = false;
    m_OldStride = 0;
    std::memset(m_StreamLocal, 0, sizeof(m_StreamLocal));
    std::memset(m_Offset, 0, sizeof(m_Offset));
    std::memset(m_pStreamData, 0, sizeof(m_pStreamData));
    std::memset(m_Format, 0, sizeof(m_Format));
    std::memset(m_Precision, 0, sizeof(m_Precision));
}

void tWIIModel::tData::Reset()
{
    Free(true);
    tZQModel::tData::Reset();
}

// Lets any loading step end with one statement: it records the reason, empties the chunk and
// returns false. The text is made before Reset, and nothing loaded so far may be used after the
// call.
bool tWIIModel::tData::Refuse(const char* pWhy)
{
    char text[256];
    std::snprintf(text, sizeof(text), "Model '%s': vertex data %d refused: %s",
                  GetParent() != nullptr ? GetParent()->GetName() : "", static_cast<int>(GetUniqueID()), pWhy);
    tZQAssetErr::Set(text);
    Reset();
    return false;
}

// ---- Load --------------------------------------------------------------------------------------------------------

bool tWIIModel::tData::Load(tZQAssetFile& File, long Size, long Version)
{
    // Reads the records into a temporary float array, then the delta groups, then converts both
    // into the interleaved buffer. A morphable chunk is registered with the model only when all of
    // that has worked.
    Reset();
    if (Version != 1)
    {
        ZQASSERTF(false, ("Failed to read data chunk version %d", static_cast<int>(Version)));
        return false;
    }
    const long start = File.GetCurrentPtr();
    if (!tZQModel::tData::Load(File, Size, Version))
        return false;

    // Stream numbering. Every stream is numbered: a list longer than the numbered five would leave streams
    // unconverted that meshes still name.
    if (m_NumStreams > MAX_NUMBERED_STREAMS)
        return Refuse("more than five streams");
    // Running totals for the loop: byte offset in the file record and number of non-empty streams.
    // Position, normal and texture coordinates get offsets 0, 12 and 24 and numbers 0, 1 and 2,
    // for 32 bytes in all.
    int32_t fileBytes = 0, used = 0;
    bool bNormal = false;
    for (int i = 0; i < m_NumStreams; ++i)
    {
        const int type = m_Streams[i];
        m_StreamLocal[i] = static_cast<int8_t>(used);
        m_Offset[i] = static_cast<int16_t>(fileBytes);
        fileBytes += s_Sizes[type];
        used += s_Sizes[type] != 0 ? 1 : 0;
        if (type == DATA_TANXYZFLIP && !bNormal)
        {
            ZQASSERT(false, "Model needs a normal stream to go with the tangent");
            return Refuse("a tangent stream without a normal stream before it");
        }
        bNormal = bNormal || type == DATA_NORMXYZ;
    }
    const int32_t fileStride = m_Stride;
    if (m_NumPoints > 0 && fileStride <= 0)
    {
        ZQASSERTF(false, ("Invalid m_Stride (%d)", static_cast<int>(fileStride)));
        return Refuse("the record size is not positive");
    }
    // Records are read word by word; each must hold its streams.
    if (fileStride < 0 || (fileStride & 3) != 0 || (fileStride > 0 && fileBytes > fileStride) ||
        (m_NumPoints > 0 && fileBytes > fileStride))
        return Refuse("the record size does not hold the streams in whole words");
    // From here on the count covers non-empty streams only and sizes the delta record; loops over
    // the stream list use NumListed().
    m_NumStreams = used;

    const long words = static_cast<long>(fileStride / 4) * m_NumPoints;
    float* pTemp = nullptr;
    if (m_NumPoints > 0)
    {
        pTemp = new (std::nothrow) float[static_cast<size_t>(words)];
        if (pTemp == nullptr)
            return Refuse("out of memory for the records");
        if (!File.Get32s(pTemp, static_cast<int32_t>(words)))
        {
            ZQASSERT(false, "Failed to read model data chunk");
            delete[] pTemp;
            return Refuse("the records are short");
        }
    }
    // The delta groups come first because the fraction bits chosen in ConvertDataFormat depend on
    // them. A step that fails has already gone through Refuse, so the chunk is empty and only the
    // temporary array is left to free.
    const long left = Size - (File.GetCurrentPtr() - start);
    const bool bOk = LoadMorphData(File, left) && ConvertDataFormat(pTemp);
    delete[] pTemp;
    if (!bOk)
        return false;
    if (IsMorphable())
        static_cast<tWIIModel*>(GetParent())->AddMorphChunk(this);
    return true;
}

// Reads groups laid out as target count, target numbers, delta count and then the records, target
// after target. Left counts down the bytes still in the chunk, and each count is tested against it
// before memory is claimed for it.
bool tWIIModel::tData::LoadMorphData(tZQAssetFile& File, long Left)
{
    int32_t groups = 0;
    if (!File.Get32(&groups))
        return Refuse("the delta group count is missing");
    Left -= 4;
    if (groups < 0)
        return Refuse("a negative delta group count");
    if (groups == 0)
    {
        if (IsEditable())
        {
            m_pMorph = new tMorph{};
            m_bOwnMorph = true;
        }
        return true;
    }
    // Each group takes at least its target count, one target number and its delta count.
    if (static_cast<int64_t>(groups) * 12 > Left)
        return Refuse("more delta groups than the chunk holds");
    for (int i = 0; i < NumListed(); ++i)
    {
        if (m_Streams[i] == DATA_NONE)
        {
            ZQASSERT(false, "This code does not support skipping streams, see ZX/XJ for fix");
            return Refuse("an empty stream in morph data");
        }
        // A bump matrix is nine words: it does not fit the four-word slot of a delta record.
        if (m_Streams[i] == DATA_BUMPMATRIX)
            return Refuse("a bump matrix in morph data");
    }
    m_pMorph = new tMorph{};
    m_bOwnMorph = true;
    m_pMorph->m_DataAlignment = SLOT_BYTES;
    // Every stream gets a slot of the same width, whatever its type: three streams make 48 bytes
    // per delta point.
    m_pMorph->m_DeltaStride = m_NumStreams * SLOT_BYTES;
    // The trailing () zeroes the groups, so a refusal halfway through can free them all: those not
    // yet reached have a null block.
    m_pDeltaGroup = new tDeltaGroup[static_cast<size_t>(groups)]();
    m_NumDeltaGroups = groups;
    m_bOwnGroups = true;
    const long fileWords = m_Stride / 4;
    const long slotWords = SLOT_BYTES / 4;
    for (int32_t g = 0; g < groups; ++g)
    {
        tDeltaGroup& rGroup = m_pDeltaGroup[g];
        int32_t numTargets = 0;
        if (!File.Get32(&numTargets))
            return Refuse("a delta group is short");
        Left -= 4;
        // Each target number becomes one bit of m_TargetMask, set with 1u << k, so 32 is the most
        // that fits.
        if (numTargets > MAX_TARGETS)
        {
            ZQASSERTF(false, ("Group has exceeded limit of %d targets in a group with %d targets.", MAX_TARGETS,
                              static_cast<int>(numTargets)));
            return Refuse("a delta group of more than 32 targets");
        }
        if (numTargets < 1)
            return Refuse("a delta group without its base block");
        if (static_cast<long>(numTargets) * 4 > Left)
            return Refuse("a delta group is short");
        rGroup.m_NumTargets = numTargets;
        m_pMorph->m_NumTargets += numTargets;
        // The first number belongs to the base block and is read but not used. Numbers 0, 2, 5 set
        // bits 1 and 4, a mask of 0x12, and raise m_MaxTarget to 5. Starting from 0, the rising
        // test also refuses duplicates.
        int32_t previous = 0;
        for (int32_t i = 0; i < numTargets; ++i)
        {
            int32_t t = 0;
            if (!File.Get32(&t))
                return Refuse("a delta group is short");
            Left -= 4;
            if (i == 0)
                continue;
            // The blocks are paired with the mask's bits in order: the numbers must rise, within 1..32.
            if (t < 1 || t > MAX_TARGETS || t <= previous)
                return Refuse("target numbers out of order or outside 1 to 32");
            previous = t;
            const int32_t k = t - 1;
            rGroup.m_TargetMask |= 1u << k;
            if (k >= m_pMorph->m_MaxTarget)
                m_pMorph->m_MaxTarget = k + 1;
        }
        int32_t numDeltas = 0;
        if (!File.Get32(&numDeltas))
            return Refuse("a delta group is short");
        Left -= 4;
        if (numDeltas < 0)
            return Refuse("a negative delta count");
        // Computed in 64 bits, since targets times deltas times the record size can pass 32 bits
        // before it is compared with the bytes left.
        const int64_t records = static_cast<int64_t>(numTargets) * numDeltas;
        if (records * m_Stride > Left || (numDeltas > 0 && m_Stride <= 0))
            return Refuse("delta records past the end of the chunk");
        rGroup.m_NumDeltas = numDeltas;
        m_pMorph->m_NumPoints += numDeltas;
        // Bytes of one target's block: 48-byte delta records and 10 deltas make 480.
        rGroup.m_TargetStride = m_pMorph->m_DeltaStride * numDeltas;
        const long blockWords = rGroup.m_TargetStride / 4;
        // The extra word keeps the size above zero for a group without deltas, and the trailing ()
        // zeroes the unused words of each slot.
        rGroup.m_pData = new (std::nothrow) float[static_cast<size_t>(blockWords * numTargets + 1)]();
        float* pTemp = new (std::nothrow) float[static_cast<size_t>(records * fileWords + 1)];
        if (rGroup.m_pData == nullptr || pTemp == nullptr)
        {
            delete[] pTemp;
            return Refuse("out of memory for the delta groups");
        }
        if (records > 0 && !File.Get32s(pTemp, static_cast<int32_t>(records * fileWords)))
        {
            delete[] pTemp;
            return Refuse("the delta records are short");
        }
        Left -= static_cast<long>(records * m_Stride);
        // Slot by slot: each stream's words, the rest of the slot zero. Every read and write stays inside its block
        // by construction (a slot holds at most four words, a bump matrix was refused above).
        for (int32_t t = 0; t < numTargets; ++t)
            for (int32_t d = 0; d < numDeltas; ++d)
            {
                // The file lists all deltas of one target before the next, and the output keeps
                // that order: with 10 deltas, target 2, delta 3 is record 23.
                const float* pIn = pTemp + (static_cast<long>(t) * numDeltas + d) * fileWords;
                float* pOut = rGroup.m_pData + t * blockWords + static_cast<long>(d) * (m_pMorph->m_DeltaStride / 4);
                for (int s = 0; s < NumListed(); ++s)
                {
                    const int type = m_Streams[s];
                    float* pSlot = pOut + m_StreamLocal[s] * slotWords;
                    const float* pSrc = pIn + m_Offset[s] / 4;
                    const long n = s_Sizes[type] / 4;
                    for (long w = 0; w < n; ++w)
                    {
                        // Colours in a target are compared with the base block, which t = 0 has
                        // already filled; equal colours do not count as morphing.
                        if (type == DATA_RGBA)
                        {
                            uint32_t word;
                            std::memcpy(&word, &pSrc[w], 4);
                            PutColour(reinterpret_cast<uint8_t*>(&pSlot[w]), word);
                            if (t >= 1)
                            {
                                const float* pBase = rGroup.m_pData +
                                                     static_cast<long>(d) * (m_pMorph->m_DeltaStride / 4) +
                                                     m_StreamLocal[s] * slotWords;
                                if (std::memcmp(&pSlot[w], &pBase[w], 4) != 0)
                                    rGroup.m_bMorphing[s] = true;
                            }
                        }
                        else
                        {
                            pSlot[w] = pSrc[w];
                            // Other types count as morphing as soon as a target holds a nonzero
                            // word. The test is on the bits, so -0.0 counts too.
                            uint32_t bits;
                            std::memcpy(&bits, &pSrc[w], 4);
                            if (t >= 1 && bits != 0)
                                rGroup.m_bMorphing[s] = true;
                        }
                    }
                }
            }
        delete[] pTemp;
    }
    return true;
}

// ---- Conversion --------------------------------------------------------------------------------------------------

bool tWIIModel::tData::ConvertDataFormat(const float* pTempData)
{
    // The buffer holds P base points followed by D delta points, which GetData finds by walking
    // the groups in order.
    const long P = m_NumPoints;
    const long D = GetNumMorphPoints();
    const long fileWords = m_Stride / 4;
    int32_t offsets[MAX_STREAMS] = {};
    int32_t stride = 0;
    // Floats and colours start on a 4-byte boundary, 16-bit values need not. Quantised position,
    // colour and quantised texture coordinates land at 0, 8 and 12, and the record takes 16 bytes.
    const auto align4 = [&]() { stride = (stride + 3) & ~3; };
    for (int s = 0; s < NumListed(); ++s)
    {
        const int type = m_Streams[s];
        const bool bEditable = IsEditable();
        // Editable chunks skip the 16-bit form: SetVertex may later write values outside a range
        // measured now.
        if ((type == DATA_POSXYZ || type == DATA_UV) && !bEditable)
        {
            const long n = Components(type);
            float m = 0.0f;
            for (long v = 0; v < P; ++v)
                for (long c = 0; c < n; ++c)
                    m = std::fmax(m, std::fabs(pTempData[v * fileWords + m_Offset[s] / 4 + c]));
            // The range covers what the morph can write too: a delta point at full weight of every target, or
            // any key of a key-framed chunk. Fraction bits from the base shape alone would saturate the blends.
            for (int32_t g = 0; g < m_NumDeltaGroups; ++g)
            {
                const tDeltaGroup& rGroup = m_pDeltaGroup[g];
                const long blockWords = rGroup.m_TargetStride / 4;
                for (int32_t d = 0; d < rGroup.m_NumDeltas; ++d)
                    for (long c = 0; c < n; ++c)
                    {
                        const long at = static_cast<long>(d) * (m_pMorph->m_DeltaStride / 4) +
                                        (SLOT_BYTES / 4) * m_StreamLocal[s] + c;
                        // Base 2 with deltas 1 and -3 gives a sum of 6, a bound that no mix of
                        // weights from 0 to 1 can pass. Key-framed blocks stand alone, so there
                        // the largest single value counts.
                        float sum = 0.0f;
                        for (int32_t t = 0; t < rGroup.m_NumTargets; ++t)
                        {
                            const float v = std::fabs(rGroup.m_pData[blockWords * t + at]);
                            m = IsKeyFramed() ? std::fmax(m, v) : m;
                            sum += v;
                        }
                        m = std::fmax(m, std::fabs(rGroup.m_pData[at]));
                        if (!IsKeyFramed())
                            m = std::fmax(m, sum);
                    }
            }
            if (!(m > 16383.0f))
            {
                // b is the smallest number of whole bits whose power of two covers m, at least 1;
                // the rest of the 15 bits hold the fraction. For m = 5.3, r = 6 and b = 3, leaving
                // 12 bits, and 5.3 is stored as about 21709 of 32767. The limit 16383 leaves 1 bit
                // and gives 32766.
                const int r = static_cast<int>(std::ceil(m));
                int b = 1;
                while (b < 15 && (1 << b) < r)
                    ++b;
                m_Format[s] = FORMAT_S16;
                m_Precision[s] = static_cast<int8_t>(15 - b);
                offsets[s] = stride;
                stride += s_QSizes[type];
            }
            else
            {
                m_Format[s] = FORMAT_F32;
                m_Precision[s] = 0;
                align4();
                offsets[s] = stride;
                stride += s_Sizes[type];
            }
        }
        else if (type == DATA_POSXYZ || type == DATA_UV || (type == DATA_NORMXYZ && bEditable))
        {
            m_Format[s] = FORMAT_F32;
            m_Precision[s] = 0;
            align4();
            offsets[s] = stride;
            stride += s_Sizes[type];
        }
        else if (type == DATA_NORMXYZ || type == DATA_BUMPMATRIX || type == DATA_TANXYZFLIP)
        {
            m_Format[s] = FORMAT_S16;
            m_Precision[s] = FRACTION_NORMAL;
            offsets[s] = stride;
            stride += s_QSizes[type];
        }
        else if (type == DATA_RGBA)
        {
            m_Format[s] = FORMAT_RGBA8;
            m_Precision[s] = 0;
            align4();
            offsets[s] = stride;
            stride += 4;
        }
        else
        {
            ZQASSERTF(false, ("Invalid StreamType (%d)", type));
            // -1 leaves the stream without a pointer in the buffer, and the loop below passes over
            // it.
            offsets[s] = -1;
        }
    }
    // The stride is rounded as well, so the alignment holds in every record and not just the
    // first.
    align4();
    const int64_t bytes = static_cast<int64_t>(P + D) * stride;
    if (bytes > 0x7FFFFFFF)
        return Refuse("the converted records do not fit in memory");
    m_pData = ClaimAligned(static_cast<size_t>(bytes));
    if (m_pData == nullptr)
        return Refuse("out of memory for the converted records");
    m_bOwnData = true;
    std::memset(m_pData, 0, static_cast<size_t>(bytes));
    for (int s = 0; s < NumListed(); ++s)
        m_pStreamData[s] = offsets[s] >= 0 ? m_pData + offsets[s] : nullptr;

    // The normal stream that a tangent frame is built with (the load refused a tangent without one before it).
    int normal = -1;
    for (int s = 0; s < NumListed(); ++s)
    {
        const int type = m_Streams[s];
        uint8_t* pOut = m_pStreamData[s];
        if (type == DATA_NORMXYZ && normal < 0)
            normal = s;
        if (pOut == nullptr)
            continue;
        const long n = Components(type);
        // Streams differ in fraction bits, so register 7 is set again for each quantised one
        // before its points are written.
        if (m_Format[s] == FORMAT_S16)
            GQRSetup7(static_cast<uint32_t>(m_Precision[s]), GQR_TYPE_S16, static_cast<uint32_t>(m_Precision[s]),
                      GQR_TYPE_S16);
        for (long v = 0; v < P + D; ++v)
        {
            // Points from P up have no file record; GetData returns their entry in the group's
            // base block, so they start out in the base shape.
            const bool bDelta = v >= P;
            const float* pIn =
                bDelta ? reinterpret_cast<const float*>(GetData(s, 0, v)) : pTempData + v * fileWords + m_Offset[s] / 4;
            uint8_t* pDst = pOut + static_cast<long>(stride) * v;
            switch (type)
            {
            case DATA_POSXYZ:
            case DATA_NORMXYZ:
            case DATA_UV:
                if (m_Format[s] == FORMAT_S16)
                    for (long c = 0; c < n; ++c)
                        PSQStore(pIn[c], pDst + 2 * c, 7);
                else
                    std::memcpy(pDst, pIn, static_cast<size_t>(4 * n));
                break;
            case DATA_RGBA:
                // LoadMorphData has already put delta colours in their final byte order.
                if (bDelta)
                    std::memcpy(pDst, pIn, 4);
                else
                {
                    uint32_t word;
                    std::memcpy(&word, pIn, 4);
                    PutColour(pDst, word);
                }
                break;
            case DATA_BUMPMATRIX:
                for (int r = 0; r < 3; ++r)
                    StoreNormal3(pDst + 6 * r, pIn + 3 * r);
                break;
            case DATA_TANXYZFLIP:
            {
                const float* pN = bDelta ? reinterpret_cast<const float*>(GetData(normal, 0, v))
                                         : pTempData + v * fileWords + m_Offset[normal] / 4;
                // The fourth value scales the cross product, so -1 mirrors the frame.
                const float w = pIn[3];
                float b[3];
                if (bDelta)
                {
                    Cross(pN, pIn, b);
                    for (float& f : b)
                        f *= w;
                    StoreNormal3(pDst, pN);
                    StoreNormal3(pDst + 6, b);
                    StoreNormal3(pDst + 12, pIn);
                }
                else
                {
                    Cross(pIn, pN, b);
                    for (float& f : b)
                        f *= w;
                    StoreNormal3(pDst, pN);
                    StoreNormal3(pDst + 6, pIn);
                    StoreNormal3(pDst + 12, b);
                }
                break;
            }
            default:
                break;
            }
        }
    }
    // The graphics processor reads memory, not the processor's cache, so the finished buffer is
    // written out.
    DCFlushRange(m_pData, static_cast<uint32_t>(bytes));
    // Saved before m_Stride changes from the file's record size to the converted one.
    m_OldStride = static_cast<uint32_t>(m_Stride);
    ZQASSERTF(stride > 0 || P + D == 0, ("Invalid NewStride (%d)", static_cast<int>(stride)));
    m_Stride = stride;
    return true;
}

// ---- Access ------------------------------------------------------------------------------------------------------

uint8_t* tWIIModel::tData::GetData(long Stream, long Offset, long Index) const
{
    // Returns the address of one element: indices below m_NumPoints point into the interleaved
    // buffer, higher ones into the base block of a delta group, where values are still floats in
    // slots. Anything that does not fit gives null.
    if (Stream < 0 || Stream >= MAX_STREAMS || Index < 0)
    {
        ZQASSERT(false, "Index out of range");
        return nullptr;
    }
    // The element addressed, at Offset bytes into the stream, stays inside its record.
    const bool bBase = Index < m_NumPoints;
    const long type = m_Streams[Stream];
    const long element = type <= DATA_NONE || type >= DATA_MAX
                             ? 0
                             : (bBase && m_Format[Stream] != FORMAT_F32 ? s_QSizes[type] : s_Sizes[type]);
    // Start of the stream within its record. Quantised texture coordinates at 12 in a 16-byte
    // record pass with Offset 0, as 12 + 4 = 16, and fail with Offset 4.
    const long at = bBase ? (m_pStreamData[Stream] != nullptr ? m_pStreamData[Stream] - m_pData : 0)
                          : SLOT_BYTES * m_StreamLocal[Stream];
    const long room = bBase ? m_Stride : (m_pMorph != nullptr ? m_pMorph->m_DeltaStride : 0);
    if (at + Offset < 0 || at + Offset + element > room)
    {
        ZQASSERT(false, "Index out of range");
        return nullptr;
    }
    if (bBase)
        return m_pStreamData[Stream] != nullptr ? m_pStreamData[Stream] + Offset + static_cast<long>(m_Stride) * Index
                                                : nullptr;
    if (m_pDeltaGroup == nullptr || m_pMorph == nullptr)
    {
        ZQASSERTF(false, ("Invalid Pointer '%s' = 0x%08X", "m_pDeltaGroup", 0u));
        return nullptr;
    }
    // Delta points are numbered on through the groups. With 100 base points and groups of 4 and 6,
    // index 107 gives j = 7, skips the first group and becomes record 3 of the second.
    long j = Index - m_NumPoints;
    for (int32_t g = 0; g < m_NumDeltaGroups; ++g)
    {
        const tDeltaGroup& rGroup = m_pDeltaGroup[g];
        if (j < rGroup.m_NumDeltas)
            return reinterpret_cast<uint8_t*>(rGroup.m_pData) + static_cast<long>(m_pMorph->m_DeltaStride) * j +
                   SLOT_BYTES * m_StreamLocal[Stream] + Offset;
        j -= rGroup.m_NumDeltas;
    }
    ZQASSERT(false, "Index out of range");
    return nullptr;
}

// Reaches base points only, although GetData would also take delta indices. The result is in the
// stream's stored form, so it may be 16-bit values.
uint8_t* tWIIModel::tData::GetVertex(long Index, long Stream)
{
    ZQASSERTF(Index >= 0 && Index < m_NumPoints, ("Invalid vertex index (%d)", static_cast<int>(Index)));
    ZQASSERTF(Stream >= 0 && Stream < MAX_STREAMS, ("Invalid vertex stream (%d)", static_cast<int>(Stream)));
    if (Index < 0 || Index >= m_NumPoints || Stream < 0 || Stream >= MAX_STREAMS)
        return nullptr;
    return GetData(Stream, 0, Index);
}

// Takes floats for positions, normals and texture coordinates, and four ready-ordered bytes for a
// colour. Tangents and bump matrices end in the default case and stay unchanged.
void tWIIModel::tData::SetVertex(long Index, long Stream, const float* pData)
{
    ZQASSERTF(Index >= 0 && Index < m_NumPoints, ("Invalid modification index (%d)", static_cast<int>(Index)));
    ZQASSERTF(Stream >= 0 && Stream < MAX_STREAMS, ("Invalid modification stream (%d)", static_cast<int>(Stream)));
    if (Index < 0 || Index >= m_NumPoints || Stream < 0 || Stream >= MAX_STREAMS || pData == nullptr)
        return;
    const int type = m_Streams[Stream];
    ZQASSERTF(type >= 1 && type <= 6, ("Invalid stream type (%d)", type));
    uint8_t* pDst = GetData(Stream, 0, Index);
    if (pDst == nullptr)
        return;
    switch (type)
    {
    case DATA_RGBA:
        std::memcpy(pDst, pData, 4);
        break;
    case DATA_POSXYZ:
    case DATA_NORMXYZ:
    case DATA_UV:
    {
        // The values go in the stream's own form: a fixed-point stream is narrower than the floats, and floats
        // written over it would run into the next stream or past the buffer.
        const long n = Components(type);
        if (m_Format[Stream] == FORMAT_S16)
        {
            // Register 7 is shared by every quantised write, so the scale of this stream is set on
            // each call.
            GQRSetup7(static_cast<uint32_t>(m_Precision[Stream]), GQR_TYPE_S16,
                      static_cast<uint32_t>(m_Precision[Stream]), GQR_TYPE_S16);
            for (long c = 0; c < n; ++c)
                PSQStore(pData[c], pDst + 2 * c, 7);
            // Only the bytes just written are pushed out of the cache, 6 for a position and 4 for
            // texture coordinates; the call does not wait for the store to finish.
            DCStoreRangeNoSync(pDst, static_cast<uint32_t>(2 * n));
            return;
        }
        std::memcpy(pDst, pData, static_cast<size_t>(4 * n));
        break;
    }
    default:
        ZQASSERTF(false, ("Invalid Stream (%d)", type));
        return;
    }
    DCStoreRangeNoSync(pDst, static_cast<uint32_t>(s_Sizes[type]));
}

// ---- References --------------------------------------------------------------------------------------------------

unsigned long tWIIModel::tData::StartReference(tZQAsset&, tZQAsset&, unsigned long Flags)
{
    // A flag counts only if the chunk can use it: REF_OWN_MORPH needs a morphable chunk and
    // REF_MODIFY_VERTS an editable one. A chunk that is neither gets 1 whatever the flags say.
    if (((Flags & REF_OWN_MORPH) && IsMorphable()) || ((Flags & REF_MODIFY_VERTS) && IsEditable()))
        return 7;
    return 1;
}

bool tWIIModel::tData::EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk)
{
    tWIIModel& rModel = static_cast<tWIIModel&>(rNew);
    // Without a separate chunk the new model uses this one directly, so this one is registered
    // with it.
    if (pRefChunk == nullptr)
    {
        if (IsEditable() || IsMorphable())
            rModel.AddMorphChunk(this);
        return true;
    }
    tData& r = static_cast<tData&>(*pRefChunk);
    r.Free(true);
    tZQModel::tData::EndReference(rNew, Flags, pRefChunk);
    // With either flag the vertex buffer and the morph record are copied and owned by the new
    // chunk; otherwise both are borrowed.
    const bool bOwn = (Flags & (REF_MODIFY_VERTS | REF_OWN_MORPH)) != 0;
    const long bytes = GetDataSize();
    if (bOwn && m_pData != nullptr)
    {
        r.m_pData = ClaimAligned(static_cast<size_t>(bytes));
        if (r.m_pData == nullptr)
        {
            tZQAssetErr::Set("Out of memory copying vertex data for a model reference");
            return false;
        }
        std::memcpy(r.m_pData, m_pData, static_cast<size_t>(bytes));
        DCFlushRange(r.m_pData, static_cast<uint32_t>(bytes));
        r.m_bOwnData = true;
    }
    else
        r.m_pData = m_pData;
    // Stream pointers are rebased: one lying 12 bytes into this buffer lies 12 bytes into the new
    // chunk's. Null pointers stay null.
    for (int s = 0; s < MAX_STREAMS; ++s)
        r.m_pStreamData[s] = m_pStreamData[s] != nullptr ? r.m_pData + (m_pStreamData[s] - m_pData) : nullptr;
    r.m_OldStride = m_OldStride;
    std::memcpy(r.m_Offset, m_Offset, sizeof(m_Offset));
    std::memcpy(r.m_StreamLocal, m_StreamLocal, sizeof(m_StreamLocal));
    std::memcpy(r.m_Format, m_Format, sizeof(m_Format));
    std::memcpy(r.m_Precision, m_Precision, sizeof(m_Precision));
    r.m_NumDeltaGroups = m_NumDeltaGroups;
    r.m_pDeltaGroup = m_pDeltaGroup;
    // The delta groups are shared in either case: only the chunk that loaded them frees them, and
    // it has to outlive the new one.
    r.m_bOwnGroups = false;
    if (bOwn && m_pMorph != nullptr)
    {
        r.m_pMorph = new tMorph(*m_pMorph);
        r.m_bOwnMorph = true;
    }
    else
        r.m_pMorph = m_pMorph;
    if (r.IsEditable() || r.IsMorphable())
        rModel.AddMorphChunk(&r);
    return true;
}

long tWIIModel::tData::DoGetSize()
{
    // Only owned memory is counted, so shared arrays appear once, with their owner.
    long size = m_bOwnMorph ? 256 : 232;
    if (m_bOwnData)
        size += GetDataSize();
    if (m_bOwnGroups)
    {
        size += 36 * m_NumDeltaGroups;
        for (int32_t g = 0; g < m_NumDeltaGroups; ++g)
            size += m_pDeltaGroup[g].m_TargetStride * m_pDeltaGroup[g].m_NumTargets;
    }
    return size;
}
