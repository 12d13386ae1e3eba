// The skin data of one skinned mesh and its per-frame skinning: vertices sorted into lists by the bones that move
// them (1-bone lists of up to 254 vertices, 2-bone lists of up to 203 sharing one pair of bones, and accumulated
// lists of up to 203 entries that add one more weighted bone to a vertex a 2-bone list wrote), stored in fixed point
// (positions with the model's position shift, normals and weights with 14 fraction bits) in one 32-byte aligned
// block, and skinned into 20-byte output vertices (float position, 14-bit normal) that the graphics processor
// reads. Each list's output starts on a 32-byte boundary: filler vertices that no index uses pad the list before.
//
// The builder turns a mesh's weighted points into that form and rewrites the mesh's display list to the output
// vertices.
#pragma once

#include <cstddef>
#include <cstdint>

namespace WIISkin
{
constexpr long MAX_SK1_VERTS = 254;
constexpr long MAX_SK2_VERTS = 203;
constexpr long MAX_ACC_VERTS = 203;
constexpr long MAX_BONES = 128;

struct tSKIVertex
{
    int16_t X, Y, Z;
    int16_t NX, NY, NZ;
};
static_assert(sizeof(tSKIVertex) == 12, "input vertex is 12 bytes");

struct tSKOVertex
{
    float X, Y, Z;
    int16_t NX, NY, NZ;
    uint16_t pad;
};
static_assert(sizeof(tSKOVertex) == 20, "output vertex is 20 bytes");

struct tSK1List
{
    uint8_t Bone;
    uint8_t pad;
    uint16_t NumVertices;
    tSKIVertex* pVertices; // rounded down to 32 bytes
    uint32_t OutputBase;   // byte offset of the first output vertex, a multiple of 32
    uint16_t IVertexOffset;
    uint16_t OVertexOffset;
};

struct tSK2List
{
    uint8_t Bone1, Bone2;
    uint16_t NumVertices;
    tSKIVertex* pVertices;
    int16_t* pWeights;
    uint32_t OutputBase;
    uint16_t IVertexOffset, WeightOffset, OVertexOffset;
    uint16_t pad2[3];
};

struct tSKAccList
{
    uint8_t Bone1, Bone2; // Bone2 0xFF in Acc1 lists
    uint16_t NumVertices;
    tSKIVertex* pVertices;
    int16_t* pWeights;
    uint16_t* pIndices;
    uint16_t IVertexOffset, WeightOffset, IndexOffset;
    uint16_t pad2;
};

class tSKNHeader
{
  public:
    // Claims and lays out the block (null when the claim fails); the lists and data are the caller's to fill.
    static tSKNHeader* Create(long positionShift, long numVertices, long numSK1List, long numSK2List,
                              long numSKAcc1List, long numSKAcc2List, long numSK1Vert, long numSK2Vert,
                              long numSKAcc1Vert, long numSKAcc2Vert);
    void Release();
    // An independent copy: its list pointers point into its own block.
    tSKNHeader* Clone() const;

    // Skins every list into pDst (m_NumVertices entries) with one reordered matrix per bone: rows 0 to 2 the
    // basis columns of the bone's transform, row 3 its translation.
    void SkinVerts(tSKOVertex* pDst, const float (*pStack)[4][3]) const;

    long GetNumSK1List() const { return m_NumSK1List; }
    long GetNumSK2List() const { return m_NumSK2List; }
    long GetNumSKAcc1List() const { return m_NumSKAcc1List; }
    long GetNumSKAcc2List() const { return m_NumSKAcc2List; }
    long GetNumVertices() const { return m_NumVertices; }
    void SetNumVertices(long n) { m_NumVertices = static_cast<uint16_t>(n); }
    long GetSingleBone() const { return m_SingleBoneIndex; }
    void SetSingleBone(long b) { m_SingleBoneIndex = static_cast<int8_t>(b); }
    long GetPositionShift() const { return m_PositionShift; }
    long GetNumSK1Vert() const { return m_NumSK1Vert; }
    long GetNumSK2Vert() const { return m_NumSK2Vert; }
    long GetNumSKAcc1Vert() const { return m_NumSKAcc1Vert; }
    tSKIVertex* GetVertices() { return m_pVertices; }
    const tSKIVertex* GetVertices() const { return m_pVertices; }
    int16_t* GetWeights() { return m_pWeights; }
    const int16_t* GetWeights() const { return m_pWeights; }
    uint16_t* GetIndices() { return m_pIndices; }
    const uint16_t* GetIndices() const { return m_pIndices; }
    tSK1List* GetSK1List(long nIndex);
    const tSK1List* GetSK1List(long nIndex) const;
    tSK2List* GetSK2List(long nIndex);
    const tSK2List* GetSK2List(long nIndex) const;
    tSKAccList* GetSKAcc1List(long nIndex);
    const tSKAccList* GetSKAcc1List(long nIndex) const;
    tSKAccList* GetSKAcc2List(long nIndex);
    const tSKAccList* GetSKAcc2List(long nIndex) const;
    long GetClaimSize() const { return m_ClaimSize; }

  private:
    tSKNHeader() = default;

    uint16_t m_NumSK1List, m_NumSK2List, m_NumSKAcc1List, m_NumSKAcc2List;
    uint16_t m_NumVertices;
    uint16_t m_NumSK1Vert, m_NumSK2Vert, m_NumSKAcc1Vert, m_NumSKAcc2Vert;
    uint8_t m_PositionShift;
    int8_t m_SingleBoneIndex;
    tSK1List* m_pSK1Lists;
    tSK2List* m_pSK2Lists;
    tSKAccList* m_pSKAcc1Lists;
    tSKAccList* m_pSKAcc2Lists;
    tSKIVertex* m_pVertices;
    int16_t* m_pWeights;
    uint16_t* m_pIndices;
    long m_ClaimSize;
};

// Bytes of the skinned buffer of a skin: every output vertex, fillers included (at least one vertex).
inline size_t OutputBytes(const tSKNHeader* pSkin)
{
    const long n = pSkin != nullptr ? pSkin->GetNumVertices() : 0;
    return static_cast<size_t>(n > 0 ? n : 1) * sizeof(tSKOVertex);
}

// The kernels, on one list's data: exposed for the tests and the benchmark.
void SKN_ProcessSK1(tSKOVertex* pDst, const float (*pM)[3], const tSKIVertex* pSrc, long Count, long Shift);
void SKN_ProcessSK2(tSKOVertex* pDst, const float (*pM1)[3], const float (*pM2)[3], const tSKIVertex* pSrc,
                    const int16_t* pWeights, long Count, long Shift);
void SKN_ProcessSKAcc1(tSKOVertex* pDst, const float (*pM)[3], const tSKIVertex* pSrc, const int16_t* pWeights,
                       const uint16_t* pIndices, long Count, long Shift);

// ---- Building ----------------------------------------------------------------------------------------------------

// One used point of a mesh as the builder takes it.
struct tSkinPoint
{
    float Pos[3];
    float Nrm[3];
    long NumBones;
    long Bone[4];
    float Weight[4];
};

// Where the builder put one point among the skin's input vertices: a copy in each list its bones put it in (its 1- or
// 2-bone list, then one accumulated list per further bone).
struct tSkinCopies
{
    long Count;
    long Vertex[3]; // indices into the skin's input vertices
};

// Fraction bits of the positions of every skin of a model whose largest coordinate magnitude is MaxCoord.
long PositionShift(float MaxCoord);

// The skin of Count points of a mesh on a skeleton of NumBones bones, pVertexIDs (Count entries) getting each
// point's output vertex and pCopies (when given, Count entries) its input vertices; null, reported as a data fault
// naming pModelName, for more than 128 bones, a point with no bone or more than four, or a bone outside the skeleton.
tSKNHeader* BuildSkin(const tSkinPoint* pPoints, long Count, long NumBones, long Shift, const char* pModelName,
                      uint16_t* pVertexIDs, tSkinCopies* pCopies = nullptr);

// Rewrites the position index (and the normal index when bNormal) of every vertex of the triangle and strip
// commands of a display list to the output vertex of that point; other bytes are stepped over one by one.
// Stride is the bytes of indices per vertex; indices are big-endian u16. Indices past NumIDs are left as they are.
void RewriteDisplayList(uint8_t* pList, uint32_t Length, long Stride, bool bNormal, const uint16_t* pVertexIDs,
                        long NumIDs);
} // namespace WIISkin
