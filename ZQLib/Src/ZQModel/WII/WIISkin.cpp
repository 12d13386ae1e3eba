/*
 * Holds a skin as one 32-byte aligned block and transforms its vertices with a stack of bone
 * matrices. Create lays out header, lists, vertices, weights and indices in that order, and the
 * header's pointers lead into the same block, so Release frees everything at once and Clone has to
 * rebase the pointers. SkinVerts walks the lists and hands each one to a SKN_Process function.
 * One-bone and two-bone lists overwrite their output vertices, while accumulation lists add to
 * vertices already written, so they must run last.
 */
#include "ZQModel/WIISkin.h"

#include "ZQDebug/ZQDebug.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace WIISkin
{
namespace
{
// The header, padded to whole 32-byte blocks (64 bytes with 32-bit pointers, more with the host's).
constexpr long HEADER_BYTES = (static_cast<long>(sizeof(tSKNHeader)) + 31) & ~31L;

// Rounds up to a multiple of 32: 33 becomes 64, while 64 and 0 stay as they are.
long Round32(long n)
{
    return (n + 31) & ~31L;
}

// The host lays its list records out at their own sizes; each section is kept on a 32-byte boundary as the
// console's layout keeps them, and the record sizes of the data set the claim.
long ListBytes(long n1, long n2, long a1, long a2)
{
    return Round32(n1 * static_cast<long>(sizeof(tSK1List)) + n2 * static_cast<long>(sizeof(tSK2List)) +
                   (a1 + a2) * static_cast<long>(sizeof(tSKAccList)));
}

// Reads a signed fixed-point number with 14 fraction bits, so 16384 is 1.0, 8192 is 0.5 and the
// range runs from -2 to just under 2.
float Q14(int16_t v)
{
    return static_cast<float>(v) * (1.0f / 16384.0f);
}

int16_t ToQ14(float v)
{
    // A bone matrix from a damaged file may give a value that is not a number: it stores as 0, as the processor's
    // conversion does.
    if (std::isnan(v))
        return 0;
    const float s = std::nearbyint(v * 16384.0f);
    // The clamp keeps the cast defined: 2.0 would scale to 32768, one past the largest int16_t,
    // and is stored as 32767.
    return static_cast<int16_t>(std::clamp(s, -32768.0f, 32767.0f));
}

struct tV3
{
    float x, y, z;
};

// Multiplies a row vector by a 4x3 matrix whose fourth row is the translation. The scale undoes
// the fixed-point shift first: with a shift of 10 the scale is 1/1024, so a stored 1536 enters the
// matrix as 1.5.
tV3 Pos(const tSKIVertex& v, const float (*m)[3], float scale)
{
    const float x = v.X * scale, y = v.Y * scale, z = v.Z * scale;
    return {x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0], x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1],
            x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2]};
}

// Uses the upper three rows alone, since a direction must not pick up the translation. The result
// is not normalised, so a matrix that scales also scales the normal.
tV3 Nrm(const tSKIVertex& v, const float (*m)[3])
{
    const float x = Q14(v.NX), y = Q14(v.NY), z = Q14(v.NZ);
    return {x * m[0][0] + y * m[1][0] + z * m[2][0], x * m[0][1] + y * m[1][1] + z * m[2][1],
            x * m[0][2] + y * m[1][2] + z * m[2][2]};
}
} // namespace

// Allocates the block and sets up the header, leaving every list, vertex, weight and index zero
// for the caller to fill. Weights take two entries per SK2 vertex, one per SKAcc1 vertex and two
// per SKAcc2 vertex; indices take one per accumulated vertex. The counts are kept in 16 bits in
// the header, so larger values would be cut off there although the sizes here use the full number.
// Returns null if the allocation fails.
tSKNHeader* tSKNHeader::Create(long positionShift, long numVertices, long numSK1List, long numSK2List,
                               long numSKAcc1List, long numSKAcc2List, long numSK1Vert, long numSK2Vert,
                               long numSKAcc1Vert, long numSKAcc2Vert)
{
    const long lists = ListBytes(numSK1List, numSK2List, numSKAcc1List, numSKAcc2List);
    const long verts = Round32(12 * (numSK1Vert + numSK2Vert + numSKAcc1Vert + numSKAcc2Vert));
    const long weights = Round32(2 * (2 * numSK2Vert + numSKAcc1Vert + 2 * numSKAcc2Vert));
    const long indices = Round32(2 * (numSKAcc1Vert + numSKAcc2Vert));
    const long claim = HEADER_BYTES + lists + verts + weights + indices;
    // aligned_alloc wants a size that is a multiple of the alignment, which holds because every
    // part of the sum is already rounded to 32.
    void* pBlock = std::aligned_alloc(32, static_cast<size_t>(claim));
    if (pBlock == nullptr)
        return nullptr;
    // BuildSkin relies on this zeroing: it counts a new list's NumVertices up from 0 without
    // setting it first.
    std::memset(pBlock, 0, static_cast<size_t>(claim));
    tSKNHeader* p = new (pBlock) tSKNHeader();
    uint8_t* pClaim = static_cast<uint8_t*>(pBlock) + HEADER_BYTES;
    p->m_NumSK1List = static_cast<uint16_t>(numSK1List);
    p->m_NumSK2List = static_cast<uint16_t>(numSK2List);
    p->m_NumSKAcc1List = static_cast<uint16_t>(numSKAcc1List);
    p->m_NumSKAcc2List = static_cast<uint16_t>(numSKAcc2List);
    p->m_NumVertices = static_cast<uint16_t>(numVertices);
    p->m_NumSK1Vert = static_cast<uint16_t>(numSK1Vert);
    p->m_NumSK2Vert = static_cast<uint16_t>(numSK2Vert);
    p->m_NumSKAcc1Vert = static_cast<uint16_t>(numSKAcc1Vert);
    p->m_NumSKAcc2Vert = static_cast<uint16_t>(numSKAcc2Vert);
    p->m_PositionShift = static_cast<uint8_t>(positionShift);
    p->m_SingleBoneIndex = -1;
    p->m_pSK1Lists = reinterpret_cast<tSK1List*>(pClaim);
    p->m_pSK2Lists = reinterpret_cast<tSK2List*>(pClaim + numSK1List * static_cast<long>(sizeof(tSK1List)));
    p->m_pSKAcc1Lists = reinterpret_cast<tSKAccList*>(reinterpret_cast<uint8_t*>(p->m_pSK2Lists) +
                                                      numSK2List * static_cast<long>(sizeof(tSK2List)));
    // The SKAcc2 lists follow the SKAcc1 lists without a gap, which lets Clone copy both kinds in
    // one loop.
    p->m_pSKAcc2Lists = p->m_pSKAcc1Lists + numSKAcc1List;
    pClaim += lists;
    p->m_pVertices = reinterpret_cast<tSKIVertex*>(pClaim);
    pClaim += verts;
    p->m_pWeights = reinterpret_cast<int16_t*>(pClaim);
    pClaim += weights;
    p->m_pIndices = reinterpret_cast<uint16_t*>(pClaim);
    pClaim += indices;
    p->m_ClaimSize = claim;
    ZQASSERTL(pClaim == static_cast<uint8_t*>(pBlock) + claim, ASSERT_ERROR,
              "(uint32)pClaim == ((uint32)pSKN + ClaimSize)");
    return p;
}

// The header was placed in raw memory by Create, so it is destroyed by hand and the block is
// freed, not deleted. The lists and vertex data go with it, and no pointer obtained from this skin
// may be used afterwards.
void tSKNHeader::Release()
{
    this->~tSKNHeader();
    std::free(this);
}

// Creates a second block from the same counts, copies the data sections whole and then the lists
// one by one, as their pointers still lead into the old block after the assignment. The copy is
// independent and needs its own Release. Returns null if the new block can't be allocated.
tSKNHeader* tSKNHeader::Clone() const
{
    tSKNHeader* p = Create(m_PositionShift, m_NumVertices, m_NumSK1List, m_NumSK2List, m_NumSKAcc1List,
                           m_NumSKAcc2List, m_NumSK1Vert, m_NumSK2Vert, m_NumSKAcc1Vert, m_NumSKAcc2Vert);
    if (p == nullptr)
        return nullptr;
    const long nv = m_NumSK1Vert + m_NumSK2Vert + m_NumSKAcc1Vert + m_NumSKAcc2Vert;
    std::memcpy(p->m_pVertices, m_pVertices, static_cast<size_t>(12 * nv));
    std::memcpy(p->m_pWeights, m_pWeights,
                static_cast<size_t>(2 * (2 * m_NumSK2Vert + m_NumSKAcc1Vert + 2 * m_NumSKAcc2Vert)));
    std::memcpy(p->m_pIndices, m_pIndices, static_cast<size_t>(2 * (m_NumSKAcc1Vert + m_NumSKAcc2Vert)));
    // Rebases a pointer by keeping its byte distance from the start of its section. The distance
    // is taken in bytes because list pointers are rounded down to 32 and may fall inside an
    // element. Both blocks have the same alignment, so the offsets stored beside the pointers stay
    // valid unchanged.
    auto moveV = [&](tSKIVertex* q)
    { return reinterpret_cast<tSKIVertex*>(reinterpret_cast<uint8_t*>(p->m_pVertices) +
                                           (reinterpret_cast<const uint8_t*>(q) - reinterpret_cast<const uint8_t*>(m_pVertices))); };
    auto moveW = [&](int16_t* q)
    { return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(p->m_pWeights) +
                                        (reinterpret_cast<const uint8_t*>(q) - reinterpret_cast<const uint8_t*>(m_pWeights))); };
    auto moveI = [&](uint16_t* q)
    { return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(p->m_pIndices) +
                                         (reinterpret_cast<const uint8_t*>(q) - reinterpret_cast<const uint8_t*>(m_pIndices))); };
    for (long i = 0; i < m_NumSK1List; ++i)
    {
        p->m_pSK1Lists[i] = m_pSK1Lists[i];
        p->m_pSK1Lists[i].pad = 0;
        p->m_pSK1Lists[i].pVertices = moveV(m_pSK1Lists[i].pVertices);
    }
    for (long i = 0; i < m_NumSK2List; ++i)
    {
        p->m_pSK2Lists[i] = m_pSK2Lists[i];
        p->m_pSK2Lists[i].pVertices = moveV(m_pSK2Lists[i].pVertices);
        p->m_pSK2Lists[i].pWeights = moveW(m_pSK2Lists[i].pWeights);
    }
    for (long i = 0; i < m_NumSKAcc1List + m_NumSKAcc2List; ++i)
    {
        p->m_pSKAcc1Lists[i] = m_pSKAcc1Lists[i];
        p->m_pSKAcc1Lists[i].pVertices = moveV(m_pSKAcc1Lists[i].pVertices);
        p->m_pSKAcc1Lists[i].pWeights = moveW(m_pSKAcc1Lists[i].pWeights);
        p->m_pSKAcc1Lists[i].pIndices = moveI(m_pSKAcc1Lists[i].pIndices);
    }
    p->m_SingleBoneIndex = m_SingleBoneIndex;
    return p;
}

// Defines a mutable and a const accessor for one list array. An index outside 0 to Count - 1
// raises an assertion and, where execution goes on after it, yields null, so a caller that can't
// vouch for its index has to test the result.
#define ZQ_SKN_LIST_ACCESSOR(Type, Name, Array, Count)                                                               \
    Type* tSKNHeader::Name(long nIndex)                                                                              \
    {                                                                                                                \
        ZQASSERTL(nIndex >= 0, ASSERT_ERROR, "nIndex>=0");                                                           \
        ZQASSERTL(nIndex < Count, ASSERT_ERROR, "nIndex<" #Count);                                                   \
        return nIndex >= 0 && nIndex < Count ? &Array[nIndex] : nullptr;                                             \
    }                                                                                                                \
    const Type* tSKNHeader::Name(long nIndex) const                                                                  \
    {                                                                                                                \
        return const_cast<tSKNHeader*>(this)->Name(nIndex);                                                          \
    }
ZQ_SKN_LIST_ACCESSOR(tSK1List, GetSK1List, m_pSK1Lists, m_NumSK1List)
ZQ_SKN_LIST_ACCESSOR(tSK2List, GetSK2List, m_pSK2Lists, m_NumSK2List)
ZQ_SKN_LIST_ACCESSOR(tSKAccList, GetSKAcc1List, m_pSKAcc1Lists, m_NumSKAcc1List)
ZQ_SKN_LIST_ACCESSOR(tSKAccList, GetSKAcc2List, m_pSKAcc2Lists, m_NumSKAcc2List)
#undef ZQ_SKN_LIST_ACCESSOR

void SKN_ProcessSK1(tSKOVertex* pDst, const float (*pM)[3], const tSKIVertex* pSrc, long Count, long Shift)
{
    // Positions were stored multiplied by 2^Shift, so a shift of 12 gives a factor of 1/4096 here.
    const float scale = std::ldexp(1.0f, -static_cast<int>(Shift));
    for (long k = 0; k < Count; ++k)
    {
        const tV3 p = Pos(pSrc[k], pM, scale);
        const tV3 n = Nrm(pSrc[k], pM);
        pDst[k] = {p.x, p.y, p.z, ToQ14(n.x), ToQ14(n.y), ToQ14(n.z), 0};
    }
}

// Transforms each vertex by both matrices and blends the results with its own pair of weights,
// read from 2k and 2k + 1. Weights 12288 and 4096 are 0.75 and 0.25, so x values of 10 and 20 give
// 12.5. For a vertex with three or four bones this is a partial sum that the accumulation pass
// completes.
void SKN_ProcessSK2(tSKOVertex* pDst, const float (*pM1)[3], const float (*pM2)[3], const tSKIVertex* pSrc,
                    const int16_t* pWeights, long Count, long Shift)
{
    const float scale = std::ldexp(1.0f, -static_cast<int>(Shift));
    for (long k = 0; k < Count; ++k)
    {
        const float w0 = Q14(pWeights[2 * k]), w1 = Q14(pWeights[2 * k + 1]);
        const tV3 p1 = Pos(pSrc[k], pM1, scale), p2 = Pos(pSrc[k], pM2, scale);
        const tV3 n1 = Nrm(pSrc[k], pM1), n2 = Nrm(pSrc[k], pM2);
        pDst[k] = {w0 * p1.x + w1 * p2.x,
                   w0 * p1.y + w1 * p2.y,
                   w0 * p1.z + w1 * p2.z,
                   ToQ14(w0 * n1.x + w1 * n2.x),
                   ToQ14(w0 * n1.y + w1 * n2.y),
                   ToQ14(w0 * n1.z + w1 * n2.z),
                   0};
    }
}

// Adds one more bone's share to output vertices picked by index, so the targets must already hold
// their two-bone result. Running it twice on the same output would add the share twice. Normals
// are unpacked, added to and packed again for each share, so they are rounded and clamped at every
// step, while positions stay in float.
void SKN_ProcessSKAcc1(tSKOVertex* pDst, const float (*pM)[3], const tSKIVertex* pSrc, const int16_t* pWeights,
                       const uint16_t* pIndices, long Count, long Shift)
{
    const float scale = std::ldexp(1.0f, -static_cast<int>(Shift));
    for (long k = 0; k < Count; ++k)
    {
        tSKOVertex& o = pDst[pIndices[k]];
        const float w = Q14(pWeights[k]);
        const tV3 p = Pos(pSrc[k], pM, scale);
        const tV3 n = Nrm(pSrc[k], pM);
        o.X += w * p.x;
        o.Y += w * p.y;
        o.Z += w * p.z;
        o.NX = ToQ14(Q14(o.NX) + w * n.x);
        o.NY = ToQ14(Q14(o.NY) + w * n.y);
        o.NZ = ToQ14(Q14(o.NZ) + w * n.z);
    }
}

// Skins the whole mesh into pDst. The stack needs a matrix for every bone the lists name, as bone
// numbers are not checked here, and pDst must have room up to the highest output vertex. A null
// stack or destination leaves without writing.
void tSKNHeader::SkinVerts(tSKOVertex* pDst, const float (*pStack)[4][3]) const
{
    ZQASSERTL(pStack != nullptr, ASSERT_ERROR, "pStack");
    if (pStack == nullptr || pDst == nullptr)
        return;
    uint8_t* pOut = reinterpret_cast<uint8_t*>(pDst);
    // Without a locked cache the lists are transformed where they lie; the output of every 2-bone list is written
    // before any accumulation reads it, as the list order guarantees.
    for (long i = 0; i < m_NumSK1List; ++i)
    {
        const tSK1List& l = m_pSK1Lists[i];
        // The stored pointer is rounded down to a 32-byte boundary; adding the byte offset gives
        // the list's true first vertex. Weights and indices below are addressed in the same way.
        const tSKIVertex* pSrc = reinterpret_cast<const tSKIVertex*>(reinterpret_cast<const uint8_t*>(l.pVertices) +
                                                                     l.IVertexOffset);
        // OutputBase counts bytes from the start of the output, not vertices, hence the byte
        // pointer.
        SKN_ProcessSK1(reinterpret_cast<tSKOVertex*>(pOut + l.OutputBase), pStack[l.Bone], pSrc, l.NumVertices,
                       m_PositionShift);
    }
    for (long i = 0; i < m_NumSK2List; ++i)
    {
        const tSK2List& l = m_pSK2Lists[i];
        const tSKIVertex* pSrc = reinterpret_cast<const tSKIVertex*>(reinterpret_cast<const uint8_t*>(l.pVertices) +
                                                                     l.IVertexOffset);
        const int16_t* pW =
            reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(l.pWeights) + l.WeightOffset);
        SKN_ProcessSK2(reinterpret_cast<tSKOVertex*>(pOut + l.OutputBase), pStack[l.Bone1], pStack[l.Bone2], pSrc, pW,
                       l.NumVertices, m_PositionShift);
    }
    for (long i = 0; i < m_NumSKAcc1List; ++i)
    {
        const tSKAccList& l = m_pSKAcc1Lists[i];
        const tSKIVertex* pSrc = reinterpret_cast<const tSKIVertex*>(reinterpret_cast<const uint8_t*>(l.pVertices) +
                                                                     l.IVertexOffset);
        const int16_t* pW =
            reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(l.pWeights) + l.WeightOffset);
        const uint16_t* pI =
            reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(l.pIndices) + l.IndexOffset);
        // The whole output buffer is passed here, without an OutputBase, because the indices
        // number vertices from its start and one list may touch vertices written by many two-bone
        // lists.
        SKN_ProcessSKAcc1(pDst, pStack[l.Bone1], pSrc, pW, pI, l.NumVertices, m_PositionShift);
    }
}
} // namespace WIISkin
