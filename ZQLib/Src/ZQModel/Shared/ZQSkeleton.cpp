/*
 * Holds a bone hierarchy as parallel arrays indexed by bone number: matrices with their inverses,
 * parents, lengths and names. StartLoad fills them from a file and hands them to the members only
 * once the whole payload has been read, so a failed load leaves an empty skeleton. StartReference
 * fills them from another skeleton, copying the numbers but borrowing the names. Both begin with
 * Reset, which the destructor also uses and which frees only what this object owns. Initialise
 * registers the type with the asset pool, through which Find looks skeletons up by name.
 */
#include "ZQModel/ZQSkeleton.h"

#include "ZQDebug/ZQDebug.h"

#include <cstring>
#include <memory>

tZQSkeleton::tType::tType() : tZQAsset::tType(TypeID(), "Skeleton") {}

tZQAsset::tType& tZQSkeleton::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQSkeleton::Initialise()
{
    static bool s_bRegistered = false;
    if (!s_bRegistered)
    {
        s_bRegistered = true;
        tZQAssetPool::RegisterAssetType(GetAssetType());
    }
}

tZQSkeleton* tZQSkeleton::Find(const char* pName)
{
    tZQAsset* pAsset = tZQAssetPool::Find(pName, TypeID(), false);
    if (pAsset == nullptr)
        return nullptr;
    // One reference is dropped before the pointer goes out, so a caller that keeps it has to take
    // its own.
    pAsset->DecRef();
    return static_cast<tZQSkeleton*>(pAsset);
}

tZQSkeleton::tZQSkeleton(const char* pName)
    : tZQAssetReferenceable(pName), m_NumBones(0), m_pParent(nullptr), m_pMatrix(nullptr), m_pInvMatrix(nullptr),
      m_ppName(nullptr), m_pName(nullptr), m_pLength(nullptr), m_NameBlockSize(0), m_bSharedNames(false)
{
}

tZQSkeleton::~tZQSkeleton()
{
    Reset();
}

void tZQSkeleton::Reset()
{
    // m_pInvMatrix is not deleted: it points at the second half of the m_pMatrix array.
    delete[] m_pMatrix;
    delete[] m_pParent;
    delete[] m_pLength;
    // Shared names belong to the skeleton they were referenced from, which must therefore outlive
    // this one; deleting them here would free them twice.
    if (!m_bSharedNames)
    {
        delete[] m_ppName;
        delete[] m_pName;
    }
    m_NumBones = 0;
    m_pParent = nullptr;
    m_pMatrix = nullptr;
    m_pInvMatrix = nullptr;
    m_ppName = nullptr;
    m_pName = nullptr;
    m_pLength = nullptr;
    m_NameBlockSize = 0;
    m_bSharedNames = false;
}

long tZQSkeleton::DoGetSize()
{
    long size = 104;
    if (!m_bSharedNames)
        size += m_NumBones * (2 * 64 + 4 + static_cast<long>(sizeof(char*)) + 4) + m_NameBlockSize;
    return size;
}

const msmatrix* tZQSkeleton::GetBone(long Bone) const
{
    return Bone >= 0 && Bone < m_NumBones ? &m_pMatrix[Bone] : nullptr;
}

msmatrix* tZQSkeleton::GetBone(long Bone)
{
    return Bone >= 0 && Bone < m_NumBones ? &m_pMatrix[Bone] : nullptr;
}

const msmatrix* tZQSkeleton::GetInvBone(long Bone) const
{
    // The inverse dates from the load: writing a matrix through GetBone does not update it.
    ZQASSERT(Bone >= 0 && Bone < m_NumBones, "Bone >= 0 && Bone < m_NumBones");
    return Bone >= 0 && Bone < m_NumBones ? &m_pInvMatrix[Bone] : nullptr;
}

const char* tZQSkeleton::GetBoneName(long Bone) const
{
    return Bone >= 0 && Bone < m_NumBones ? m_ppName[Bone] : nullptr;
}

bool tZQSkeleton::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    Reset();
    if (Version != 0 && Version != 1)
    {
        ZQASSERTF(false, ("tZQSkeleton version %d unknown (code is probably out of date)", static_cast<int>(Version)));
        return false;
    }
    // The MAX_BONES test comes before the product and keeps it bounded. At 76 bytes a bone, a
    // payload of 760 bytes admits at most 10 bones.
    int32_t numBones = 0;
    // Every bone takes at least a parent, a matrix, a length and four name bytes: a count the payload cannot hold
    // is refused before anything is claimed.
    if (!File.Get32(&numBones) || numBones < 0 || numBones > MAX_BONES || numBones * (4 + 64 + 4 + 4) > DataSize)
    {
        ZQASSERTF(false, ("Skeleton '%s': bone count missing or out of range", GetName()));
        return false;
    }
    int32_t nameBlock = 0;
    if (!File.Get32(&nameBlock) || nameBlock < numBones * 4 || nameBlock > DataSize)
    {
        ZQASSERTF(false, ("Skeleton '%s': name block size %d does not fit its bones", GetName(), nameBlock));
        return false;
    }
    const size_t n = static_cast<size_t>(numBones);
    // One array holds both sets: the matrices at 0 to n - 1, their inverses at n to 2n - 1.
    std::unique_ptr<msmatrix[]> matrices(new msmatrix[2 * n]);
    std::unique_ptr<int32_t[]> parents(new int32_t[n]);
    std::unique_ptr<float[]> lengths(new float[n]);
    std::unique_ptr<char*[]> names(new char*[n]);
    std::unique_ptr<char[]> block(new char[static_cast<size_t>(nameBlock)]());
    long position = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const long room = nameBlock - position;
        char text[256];
        const long start = File.GetCurrentPtr();
        if (!File.GetStringRounded(text, sizeof(text)))
        {
            ZQASSERTF(false, ("Skeleton '%s': bone name %d is missing", GetName(), static_cast<int>(i)));
            return false;
        }
        // The names keep the file's 4-byte rounding in the block; a name that does not fit is refused.
        const long used = File.GetCurrentPtr() - start;
        // Length plus terminator, rounded up to 4: "Hip" takes 4 bytes, "Spine" takes 8. It is
        // checked against the room left before the copy.
        const long stored = static_cast<long>((std::strlen(text) + 1 + 3) & ~static_cast<size_t>(3));
        if (stored > room || used <= 0)
        {
            ZQASSERTF(false, ("Skeleton '%s': bone names overrun their block of %d bytes", GetName(), nameBlock));
            return false;
        }
        std::memcpy(&block[static_cast<size_t>(position)], text, std::strlen(text) + 1);
        names[i] = &block[static_cast<size_t>(position)];
        position += stored;
    }
    for (size_t i = 0; i < n; ++i)
    {
        if (!File.Get32(&parents[i]))
            return false;
        // A parent is -1 (a root) or another bone of this skeleton.
        if (parents[i] < -1 || parents[i] >= numBones || parents[i] == static_cast<int32_t>(i))
        {
            ZQASSERTF(false, ("Skeleton '%s': bone %d has parent %d", GetName(), static_cast<int>(i), parents[i]));
            return false;
        }
    }
    for (size_t i = 0; i < n; ++i)
    {
        float f[16];
        if (!File.Get32s(f, 16))
            return false;
        // The file runs column by column: f[1] lands in row 1, column 0, and f[12] to f[14] fill
        // the fourth column, the translation that the drawing code reads.
        for (int k = 0; k < 16; ++k)
            matrices[i].m44[k % 4][k / 4] = f[k];
        msmatrix& inv = matrices[n + i];
        inv = matrices[i];
        ZQMatrix_Invert(&inv, &matrices[i]);
    }
    for (size_t i = 0; i < n; ++i)
        if (!File.Get32(&lengths[i]))
            return false;
    // Nothing below can fail, so the arrays change hands together and the members never describe
    // half a load.
    m_NumBones = numBones;
    m_pMatrix = matrices.release();
    m_pInvMatrix = m_pMatrix + n;
    m_pParent = parents.release();
    m_pLength = lengths.release();
    m_ppName = names.release();
    m_pName = block.release();
    m_NameBlockSize = nameBlock;
    return true;
}

bool tZQSkeleton::EndLoad(bool)
{
    return true;
}

bool tZQSkeleton::StartReference(tZQAsset& rFromAsset, unsigned long)
{
    if (rFromAsset.GetTypeID() != TypeID())
        return false;
    tZQSkeleton& from = static_cast<tZQSkeleton&>(rFromAsset);
    Reset();
    const size_t n = static_cast<size_t>(from.m_NumBones);
    m_NumBones = from.m_NumBones;
    m_ppName = from.m_ppName;
    m_bSharedNames = true;
    m_pName = from.m_pName;
    m_NameBlockSize = from.m_NameBlockSize;
    // A reference owns its matrices, parents and lengths, so posing it leaves the source alone;
    // the copy runs over 2n entries to take the inverses along.
    m_pMatrix = new msmatrix[2 * n];
    m_pInvMatrix = m_pMatrix + n;
    m_pParent = new int32_t[n];
    m_pLength = new float[n];
    for (size_t i = 0; i < 2 * n; ++i)
        m_pMatrix[i] = from.m_pMatrix[i];
    for (size_t i = 0; i < n; ++i)
    {
        m_pParent[i] = from.m_pParent[i];
        m_pLength[i] = from.m_pLength[i];
    }
    return true;
}
