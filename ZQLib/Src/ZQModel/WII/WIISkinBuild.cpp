/*
 * Sorts a mesh's points by the bones that move them and writes them as the lists SkinVerts runs,
 * then patches display lists to the new vertex order. BuildSkin first checks and quantises the
 * points into records, next counts vertices per bone and bone pair to size the block, and finally
 * fills the lists from the same records. Both passes must group the records alike, or the lists
 * would not fit the sizes given to Create. The vertex IDs it returns are the table
 * RewriteDisplayList takes.
 */
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/WIISkin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace WIISkin
{
namespace
{
// Multiplies by 2^Shift, rounds and clamps to 16 bits: 1.5 with a shift of 12 gives 6144.
int16_t Quantise(float v, long Shift)
{
    // A value that is not a number (a damaged file's) stores as 0, as the processor's conversion does.
    if (std::isnan(v))
        return 0;
    const float s = std::nearbyint(std::ldexp(v, static_cast<int>(Shift)));
    return static_cast<int16_t>(std::clamp(s, -32768.0f, 32767.0f));
}

// Working copy of one input point. Slots 0 and 1 of Bone and Weight go to a two-bone list and
// slots 2 and 3 to accumulation lists; unused slots hold bone -1 and weight 0. VertexID is the
// point's output position, known once its first list is written.
struct tRecord
{
    tSKIVertex V;
    long NumBones;
    int8_t Bone[4];
    int16_t Weight[4];
    uint16_t VertexID;
    tSkinCopies Copies;
};

// Puts the lower bone number in slot a. The weight moves along, since the two arrays are matched
// by slot.
void Swap(tRecord& r, int a, int b)
{
    if (r.Bone[a] > r.Bone[b])
    {
        std::swap(r.Bone[a], r.Bone[b]);
        std::swap(r.Weight[a], r.Weight[b]);
    }
}

// Rearranges the slots so that slot i takes what was in the i-th source slot; -1 empties a slot.
// It reads from a copy because sources may already have been overwritten.
void Reorder(tRecord& r, int s0, int s1, int s2, int s3)
{
    const tRecord o = r;
    const int order[4] = {s0, s1, s2, s3};
    for (int i = 0; i < 4; ++i)
    {
        r.Bone[i] = order[i] >= 0 ? o.Bone[order[i]] : -1;
        r.Weight[i] = order[i] >= 0 ? o.Weight[order[i]] : 0;
    }
}

// With Down32 this splits an address into a 32-byte boundary and the rest. The fourth 12-byte
// vertex starts at byte 36 of its section, which gives the boundary at 32 and an offset of 4.
uint16_t Offset32(const void* p)
{
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p) & 31u);
}
template <class T> T* Down32(T* p)
{
    return reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(p) & ~static_cast<uintptr_t>(31));
}
} // namespace

long PositionShift(float MaxCoord)
{
    const float m = MaxCoord > 0.0f ? MaxCoord : 0.0f;
    const long c = static_cast<long>(std::ceil(std::min(m, 1.0e9f)));
    long k = 1;
    while ((1L << k) < c && k < 15)
        ++k;
    return 15 - k;
}

// Returns a skin the caller has to release, or null if the input is refused or memory runs out; on
// null, neither output array has been written. pVertexIDs needs room for Count entries, and so
// does pCopies unless it is null. Shift is stored in the skin and undone by SkinVerts, so it must
// suit the coordinates given here.
tSKNHeader* BuildSkin(const tSkinPoint* pPoints, long Count, long NumBones, long Shift, const char* pModelName,
                      uint16_t* pVertexIDs, tSkinCopies* pCopies)
{
    const char* pName = pModelName != nullptr ? pModelName : "?";
    // Bones index the stack and the count tables, and are stored in 8 bits: a skin on more is refused.
    if (NumBones > MAX_BONES)
    {
        ZQASSERTF(false, ("8XJ;More bones in model than we expected - increase the buffer (%d > %d)",
                          static_cast<int>(NumBones), static_cast<int>(MAX_BONES)));
        return nullptr;
    }
    if (Count <= 0 || Count > 65535)
        return nullptr;
    std::vector<tRecord> records(static_cast<size_t>(Count));
    for (long i = 0; i < Count; ++i)
    {
        const tSkinPoint& p = pPoints[i];
        tRecord& r = records[static_cast<size_t>(i)];
        // Normals use a fixed 14 bits, which is what Q14 expects when skinning, while positions
        // use the shift chosen for the mesh.
        r.V = {Quantise(p.Pos[0], Shift), Quantise(p.Pos[1], Shift), Quantise(p.Pos[2], Shift),
               Quantise(p.Nrm[0], 14),    Quantise(p.Nrm[1], 14),    Quantise(p.Nrm[2], 14)};
        if (p.NumBones < 1 || p.NumBones > 4)
        {
            ZQASSERTF(false, ("8@XJ;Wii skinning only supports 1-4 bones per vert (%s, %d)", pName,
                              static_cast<int>(p.NumBones)));
            return nullptr;
        }
        r.NumBones = p.NumBones;
        r.Copies.Count = 0;
        for (int s = 0; s < 4; ++s)
        {
            const bool used = s < p.NumBones;
            if (used && (p.Bone[s] < 0 || p.Bone[s] >= NumBones))
            {
                if (s == 0)
                    ZQASSERTF(false, ("8@XJ;iBone0 is out of range of the skeleton (%d / %d)\nYou may have a vertex "
                                      "not weighted to any bones (%s)",
                                      static_cast<int>(p.Bone[s]), static_cast<int>(NumBones), pName));
                else
                    ZQASSERTF(false, ("8@XJ;iBone%d is out of range of the skeleton (%d / %d)", s,
                                      static_cast<int>(p.Bone[s]), static_cast<int>(NumBones)));
                return nullptr;
            }
            r.Bone[s] = used ? static_cast<int8_t>(p.Bone[s]) : -1;
            r.Weight[s] = used ? Quantise(p.Weight[s], 14) : 0;
        }
        // Sorts the used slots by bone number with neighbour swaps, so bones 7, 3, 5 become 3, 5,
        // 7. Equal sets of bones then count under the same pair whatever order they came in.
        if (r.NumBones == 4)
            Swap(r, 0, 1), Swap(r, 1, 2), Swap(r, 2, 3), Swap(r, 0, 1), Swap(r, 1, 2), Swap(r, 0, 1);
        else if (r.NumBones == 3)
            Swap(r, 0, 1), Swap(r, 1, 2), Swap(r, 0, 1);
        else if (r.NumBones == 2)
            Swap(r, 0, 1);
    }

    std::vector<long> one(MAX_BONES), acc(MAX_BONES), pair(MAX_BONES * MAX_BONES);
    auto P = [&](int a, int b) -> long& { return pair[static_cast<size_t>(a * MAX_BONES + b)]; };
    bool single = true;
    for (tRecord& r : records)
    {
        // Stays true only while every vertex so far has one bone and it is the first vertex's
        // bone.
        single = single && r.NumBones == 1 && r.Bone[0] == records[0].Bone[0];
        const int a = r.Bone[0], b = r.Bone[1], c = r.Bone[2], d = r.Bone[3];
        switch (r.NumBones)
        {
        case 1:
            ++one[static_cast<size_t>(a)];
            break;
        case 2:
            ++P(a, b);
            break;
        // With bones 2, 5, 9 and the pair (2, 9) already counted, 2 and 9 go to the two-bone list
        // and 5 is accumulated. The counts cover earlier vertices only, so the grouping depends on
        // input order.
        case 3:
            // An already counted pair puts the vertex into fewer, longer 2-bone lists.
            if (P(a, c) > 0)
                Reorder(r, 0, 2, 1, -1);
            else if (P(b, c) > 0)
                Reorder(r, 1, 2, 0, -1);
            ++P(r.Bone[0], r.Bone[1]);
            ++acc[static_cast<size_t>(r.Bone[2])];
            break;
        default:
            // The choices keep slots 0 and 1 in ascending order, because the writing loop below
            // visits pairs with a < b only.
            if (P(a, c) > 0)
                Reorder(r, 0, 2, 1, 3);
            else if (P(a, d) > 0)
                Reorder(r, 0, 3, 1, 2);
            else if (P(b, c) > 0)
                Reorder(r, 1, 2, 0, 3);
            else if (P(b, d) > 0)
                Reorder(r, 1, 3, 2, 0);
            else if (P(c, d) > 0)
                Reorder(r, 2, 3, 0, 1);
            ++P(r.Bone[0], r.Bone[1]);
            ++acc[static_cast<size_t>(r.Bone[2])];
            ++acc[static_cast<size_t>(r.Bone[3])];
            break;
        }
    }
    long n1 = 0, n2 = 0, na = 0, v1 = 0, v2 = 0, va = 0;
    for (long b = 0; b < MAX_BONES; ++b)
    {
        // Rounds up per bone, as a list serves a single bone: one vertex more than MAX_SK1_VERTS
        // needs a second list, and a bone without vertices needs none.
        n1 += (one[static_cast<size_t>(b)] + MAX_SK1_VERTS - 1) / MAX_SK1_VERTS;
        na += (acc[static_cast<size_t>(b)] + MAX_ACC_VERTS - 1) / MAX_ACC_VERTS;
        v1 += one[static_cast<size_t>(b)];
        va += acc[static_cast<size_t>(b)];
    }
    for (long c : pair)
    {
        n2 += (c + MAX_SK2_VERTS - 1) / MAX_SK2_VERTS;
        v2 += c;
    }
    // Each list's output is padded to a multiple of 8 vertices: the output count must stay in 16 bits.
    if (Count + 7 * (n1 + n2) > 65535)
    {
        ZQASSERTF(false, ("8@XJ;Skinned mesh of %s has too many vertices (%d)", pName, static_cast<int>(Count)));
        return nullptr;
    }
    tSKNHeader* pSkin = tSKNHeader::Create(Shift, Count, n1, n2, na, 0, v1, v2, va, 0);
    if (pSkin == nullptr)
        return nullptr;

    tSKIVertex* pV = pSkin->GetVertices();
    int16_t* pW = pSkin->GetWeights();
    uint16_t* pI = pSkin->GetIndices();
    long outVert = 0;
    long list1 = 0, list2 = 0, listA = 0;
    // Output vertices are 20 bytes, so 8 of them fill exactly five 32-byte blocks. After 13
    // vertices this moves on to 16, and the next list starts at byte 320.
    auto pad = [&]()
    {
        while ((outVert * 20) % 32 != 0)
            ++outVert; // a filler no index refers to
    };
    for (int b = 0; b < MAX_BONES; ++b)
    {
        if (one[static_cast<size_t>(b)] == 0)
            continue;
        tSK1List* pList = nullptr;
        for (tRecord& r : records)
        {
            if (r.NumBones != 1 || r.Bone[0] != b)
                continue;
            if (pList == nullptr || pList->NumVertices == MAX_SK1_VERTS)
            {
                if (pList != nullptr)
                    pad();
                pList = pSkin->GetSK1List(list1++);
                pList->Bone = static_cast<uint8_t>(b);
                pList->pVertices = Down32(pV);
                pList->IVertexOffset = Offset32(pV);
                pList->OutputBase = static_cast<uint32_t>(outVert * 20);
            }
            r.VertexID = static_cast<uint16_t>(outVert++);
            // Records where this input vertex is stored, so a caller can find every copy of a
            // point. One- and two-bone points have one copy, three-bone points two and four-bone
            // points three.
            r.Copies.Vertex[r.Copies.Count++] = pV - pSkin->GetVertices();
            *pV++ = r.V;
            ++pList->NumVertices;
        }
        pad();
    }
    // Writes points with two or more bones under their leading pair. Extra bones are left for the
    // next loop, but the output position is fixed here.
    for (int a = 0; a < MAX_BONES; ++a)
        for (int b = a + 1; b < MAX_BONES; ++b)
        {
            if (P(a, b) == 0)
                continue;
            tSK2List* pList = nullptr;
            for (tRecord& r : records)
            {
                if (r.NumBones < 2 || r.Bone[0] != a || r.Bone[1] != b)
                    continue;
                if (pList == nullptr || pList->NumVertices == MAX_SK2_VERTS)
                {
                    if (pList != nullptr)
                        pad();
                    pList = pSkin->GetSK2List(list2++);
                    pList->Bone1 = static_cast<uint8_t>(a);
                    pList->Bone2 = static_cast<uint8_t>(b);
                    pList->pVertices = Down32(pV);
                    pList->IVertexOffset = Offset32(pV);
                    pList->pWeights = Down32(pW);
                    pList->WeightOffset = Offset32(pW);
                    pList->OutputBase = static_cast<uint32_t>(outVert * 20);
                }
                r.VertexID = static_cast<uint16_t>(outVert++);
                r.Copies.Vertex[r.Copies.Count++] = pV - pSkin->GetVertices();
                *pV++ = r.V;
                *pW++ = r.Weight[0];
                *pW++ = r.Weight[1];
                ++pList->NumVertices;
            }
            pad();
        }
    // Runs after the pair lists because it needs the VertexID they assigned. A four-bone point is
    // written for slot 2 and again for slot 3. Nothing is padded and outVert stays put, since
    // these lists add to existing output through indices.
    for (int b = 0; b < MAX_BONES; ++b)
    {
        if (acc[static_cast<size_t>(b)] == 0)
            continue;
        tSKAccList* pList = nullptr;
        for (tRecord& r : records)
        {
            int slot = -1;
            if (r.NumBones >= 3 && r.Bone[2] == b)
                slot = 2;
            else if (r.NumBones == 4 && r.Bone[3] == b)
                slot = 3;
            if (slot < 0)
                continue;
            if (pList == nullptr || pList->NumVertices == MAX_ACC_VERTS)
            {
                pList = pSkin->GetSKAcc1List(listA++);
                pList->Bone1 = static_cast<uint8_t>(b);
                pList->Bone2 = 0xFF;
                pList->pVertices = Down32(pV);
                pList->IVertexOffset = Offset32(pV);
                pList->pWeights = Down32(pW);
                pList->WeightOffset = Offset32(pW);
                pList->pIndices = Down32(pI);
                pList->IndexOffset = Offset32(pI);
            }
            r.Copies.Vertex[r.Copies.Count++] = pV - pSkin->GetVertices();
            *pV++ = r.V;
            *pW++ = r.Weight[slot];
            *pI++ = r.VertexID;
            ++pList->NumVertices;
        }
    }
    // Replaces the input count given to Create, as the output numbering also includes the fillers.
    pSkin->SetNumVertices(outVert);
    for (long i = 0; i < Count; ++i)
    {
        pVertexIDs[i] = records[static_cast<size_t>(i)].VertexID;
        if (pCopies != nullptr)
            pCopies[i] = records[static_cast<size_t>(i)].Copies;
    }
    if (single)
    {
        // The lists are complete in this case too; the index is extra information that replaces
        // the -1 set by Create.
        pSkin->SetSingleBone(records[0].Bone[0]);
        ZQDebug_Printf("Optimised skinned mesh because all verts are weighted to a single bone (%s)\n", pName);
    }
    return pSkin;
}

// Replaces position indices in place with the output IDs from BuildSkin. The normal index, if
// present, gets the same ID because an output vertex holds its position and normal together. A
// list must be rewritten once only, as a second run would map the new IDs again.
void RewriteDisplayList(uint8_t* pList, uint32_t Length, long Stride, bool bNormal, const uint16_t* pVertexIDs,
                        long NumIDs)
{
    uint32_t at = 0;
    while (at < Length)
    {
        const uint8_t command = pList[at];
        // A byte that is neither command is stepped over singly. A command is followed by a
        // big-endian 16-bit vertex count and then that many vertices of Stride bytes.
        if ((command != 0x90 && command != 0x98) || at + 3 > Length)
        {
            ++at;
            continue;
        }
        const uint32_t count = static_cast<uint32_t>((pList[at + 1] << 8) | pList[at + 2]);
        at += 3;
        for (uint32_t v = 0; v < count && at + static_cast<uint32_t>(Stride) <= Length; ++v, at += static_cast<uint32_t>(Stride))
        {
            const long p = (pList[at] << 8) | pList[at + 1];
            // An index outside the table is left as it was; the loop still moves on by a full
            // vertex.
            if (p >= NumIDs || Stride < 2)
                continue;
            const uint16_t id = pVertexIDs[p];
            pList[at] = static_cast<uint8_t>(id >> 8);
            pList[at + 1] = static_cast<uint8_t>(id);
            if (bNormal && Stride >= 4)
            {
                pList[at + 2] = static_cast<uint8_t>(id >> 8);
                pList[at + 3] = static_cast<uint8_t>(id);
            }
        }
    }
}
} // namespace WIISkin
