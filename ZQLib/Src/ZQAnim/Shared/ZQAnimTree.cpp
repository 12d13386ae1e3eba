/*
 * Unpacks an animation hierarchy from an asset chunk and answers queries on it. A chunk's counts,
 * offsets and parent links are checked before the old contents are dropped; then one array of
 * groups and one array of animation IDs are filled, and the groups are linked under the tree,
 * which is itself the root group. A failed chunk raises a flag, which makes the end of loading
 * empty the tree and holds back the finalising. After a good load the tree is bound to the
 * animation list of the same name. Queries by index go to the selected group, which is the tree
 * itself after a clear.
 */
#include "ZQAnim/ZQAnimTree.h"

#include "ZQAnim/ZQAnimList.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// One factory template serves both chunk classes: the base keeps the code and name, and DoCreate
// makes the object that reads the chunk.
template <class tChunkClass> class tTreeChunkType : public tZQAsset::tChunk::tType
{
  public:
    tTreeChunkType(uint32_t Code, const char* pName)
        : tZQAsset::tChunk::tType(static_cast<int32_t>(Code), pName)
    {
    }
    tZQAsset::tChunk* DoCreate(int32_t LocalID, tZQAsset& rParent) override
    {
        return new tChunkClass(LocalID, rParent);
    }
};

tTreeChunkType<tZQAnimTree::tTREE>& TreeType()
{
    // A local static is built on the first call, so the type is ready whatever the order in which
    // static objects elsewhere are set up.
    static tTreeChunkType<tZQAnimTree::tTREE> s_Type(ZQAsset_FourCC("TREE"), "Tree");
    return s_Type;
}
tTreeChunkType<tZQAnimTree::tDATA>& TreeDataType()
{
    static tTreeChunkType<tZQAnimTree::tDATA> s_Type(ZQAsset_FourCC("DATA"), "Animation Data");
    return s_Type;
}

uint16_t TreeBe16(const uint8_t* p)
{
    // The data is big-endian; putting it together from bytes works for every host byte order and
    // alignment. 0x01 0x2C gives 300.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t TreeBe32(const uint8_t* p)
{
    // The bytes are widened before the shift, as a plain byte becomes a signed int and a shift by
    // 24 could reach its sign bit.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
} // namespace

const tZQAsset::tChunk::tType* tZQAnimTree::tTREE::GetType() const
{
    return &TreeType();
}
const tZQAsset::tChunk::tType* tZQAnimTree::tDATA::GetType() const
{
    return &TreeDataType();
}

tZQAnimTree::tType::tType() : tZQAsset::tType(TypeID(), "AnimTree")
{
    RegisterChunkType(&TreeType());
    RegisterChunkType(&TreeDataType());
}

tZQAsset::tType& tZQAnimTree::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQAnimTree::Initialise()
{
    static bool s_bRegistered = false;
    if (!s_bRegistered)
    {
        // Set before the registration, so that even a call made from within it does not register
        // the type twice.
        s_bRegistered = true;
        tZQAssetPool::RegisterAssetType(GetAssetType());
    }
}

tZQAnimTree* tZQAnimTree::Find(const char* pName)
{
    tZQAsset* pAsset = tZQAssetPool::Find(pName, TypeID(), false);
    if (pAsset == nullptr)
        return nullptr;
    // Gives back the reference the find took. The caller gets a borrowed pointer, which is good
    // for as long as someone else holds the tree, and must not release it.
    pAsset->DecRef();
    return static_cast<tZQAnimTree*>(pAsset);
}

tZQAnimTree::tZQAnimTree(const char* pName)
    : tZQAsset(pName), m_Filename{}, m_pAnimIDNames(nullptr), m_pGroups(nullptr), m_NumGroups(0),
      m_pSelectGroup(this), m_AnimBlockName{}, m_pOwnAnimIDs(nullptr), m_bLoadFailed(false)
{
    tZQAnimTree::Clear();
}

tZQAnimTree::~tZQAnimTree()
{
    tZQAnimTree::Reset();
}

// Forgets the pointers without freeing anything, so a tree that owns arrays or a list reference
// has to go through Reset.
void tZQAnimTree::Clear()
{
    m_pAnimList = nullptr;
    m_pAnimIDs = nullptr;
    m_pOwnAnimIDs = nullptr;
    m_NumAnimIDs = 0;
    m_pChildren = nullptr;
    m_pGroups = nullptr;
    m_NumGroups = 0;
    m_pAnimIDNames = nullptr;
    m_pSelectGroup = this;
    m_Filename[0] = 0;
    m_AnimBlockName[0] = 0;
    tZQAnimGroup::Clear();
    // The tree is the root group too, so its own values are written after the group's Clear and
    // have the last word.
    std::strcpy(m_Descrip, "Root");
    m_Index = -1;
    m_EnumID = -1;
    m_pRootGroup = this;
    m_pGroupArray = nullptr;
}

void tZQAnimTree::Reset()
{
    // The indexes go first, while the groups still exist. Clear at the end nulls the array
    // pointers, so a second Reset deletes nothing twice.
    ReleaseIndexes();
    delete[] m_pGroups;
    delete[] m_pOwnAnimIDs;
    if (m_pAnimList != nullptr)
        m_pAnimList->DecRef();
    delete[] m_pAnimIDNames;
    Clear();
}

long tZQAnimTree::DoGetSize()
{
    long size = static_cast<long>(sizeof(*this) + m_NumGroups * sizeof(tZQAnimGroup) + m_NumAnimIDs * 2);
    auto indexSize = [](const zqindex* p)
    { return p != nullptr ? static_cast<long>(sizeof(zqindex) + p->MaxIndices * sizeof(zqindexinfo*)) : 0L; };
    size += indexSize(m_pIndex);
    for (long i = 0; i < m_NumGroups; ++i)
        size += indexSize(m_pGroups[i].m_pIndex);
    return size;
}

bool tZQAnimTree::StartLoad(tZQAssetFile& File, long, long)
{
    // A failure left over from an earlier load would make EndLoad throw the new tree away.
    m_bLoadFailed = false;
    if (File.GetSwap())
    {
        ZQASSERTF(false, ("Animation asset file has incorrect byte format. (%s)",
                          File.GetPathName() != nullptr ? File.GetPathName() : "?"));
        return false;
    }
    return true;
}

// Returns true in both cases: the failure travels in m_bLoadFailed, which Reset does not touch, so
// Finalise can still see it.
bool tZQAnimTree::EndLoad(bool ErrorOccured)
{
    if (ErrorOccured || m_bLoadFailed)
    {
        m_bLoadFailed = true;
        Reset();
        return true;
    }
    BindTreeToAB();
    return true;
}

void tZQAnimTree::Finalise()
{
    if (!m_bLoadFailed)
        tZQAsset::Finalise();
}

// Groups get a borrowed copy of the list pointer; the reference belongs to the tree alone. If no
// list has the tree's name, the pointer is null in the tree and in its groups.
void tZQAnimTree::BindTreeToAB()
{
    if (m_pAnimList != nullptr)
        m_pAnimList->DecRef();
    // The find takes a reference, which the tree keeps until its reset.
    tZQAsset* pAsset = tZQAssetPool::Find(GetName(), tZQAnimList::TypeID(), false);
    m_pAnimList = static_cast<tZQAnimList*>(pAsset);
    for (long i = 0; i < m_NumGroups; ++i)
        m_pGroups[i].m_pAnimList = m_pAnimList;
}

tZQAnim* tZQAnimTree::GetAnim(long index)
{
    // The qualified call names the group's version, so that the tree does not call this same
    // method on itself without end.
    return m_pSelectGroup == this ? tZQAnimGroup::GetAnim(index) : m_pSelectGroup->GetAnim(index);
}

long tZQAnimTree::GetAnimID(long index)
{
    return m_pSelectGroup == this ? tZQAnimGroup::GetAnimID(index) : m_pSelectGroup->GetAnimID(index);
}

long tZQAnimTree::NumAnims()
{
    return m_pSelectGroup == this ? tZQAnimGroup::NumAnims() : m_pSelectGroup->NumAnims();
}

long tZQAnimTree::FindAnim(tZQAnim* pAnim, char* pAnimName, tZQAnimGroup** ppAnimGroup)
{
    // The search begins at the first group, which an empty tree does not have.
    if (m_NumGroups == 0)
        return -1;
    return m_pGroups[0].FindAnim(pAnim, pAnimName, ppAnimGroup);
}

bool tZQAnimTree::Load(const char*)
{
    ZQASSERT(false, "Anim tree file format is obsolete. Re-export using Wexmor.");
    return false;
}

// Works in two passes. Up to Reset it just checks, so a refused block has changed nothing yet;
// after that it replaces the contents. Node records follow the header, and the ID table lies at an
// offset from the start of the block.
bool tZQAnimTree::Load(const void* pData, long Size)
{
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    if (Size < HEADER_SIZE)
    {
        ZQASSERTF(false, ("Anim tree %s: block of %d bytes is cut short", GetName(), static_cast<int>(Size)));
        return false;
    }
    // Held in 64 bits so that the sums and products of the range check cannot overflow: twice a
    // large 32-bit count would.
    const int64_t numNodes = static_cast<int32_t>(TreeBe32(p + 244));
    const int64_t numIDs = static_cast<int32_t>(TreeBe32(p + 248));
    const int64_t table = static_cast<int32_t>(TreeBe32(p + 252));
    // Every group goes into the root's name index, which holds fewer than MAX_INDICES.
    if (numNodes < 0 || numNodes >= MAX_INDICES || HEADER_SIZE + NODE_SIZE * numNodes > Size || numIDs < 0 ||
        table < 0 || table + 2 * numIDs > Size)
    {
        ZQASSERTF(false, ("Anim tree %s: %d nodes and %d animation IDs at %d do not fit its %d bytes", GetName(),
                          static_cast<int>(numNodes), static_cast<int>(numIDs), static_cast<int>(table),
                          static_cast<int>(Size)));
        return false;
    }
    std::vector<int32_t> parents(static_cast<size_t>(numNodes));
    for (int64_t i = 0; i < numNodes; ++i)
    {
        const uint8_t* n = p + HEADER_SIZE + NODE_SIZE * i;
        if (std::memchr(n, 0, 32) == nullptr)
        {
            // Loading goes on with the name cut to the 31 characters its group holds.
            char name[33];
            std::memcpy(name, n, 32);
            name[32] = 0;
            ZQASSERTF(false, ("Node name too long in anim tree %s.", name));
        }
        // The parent is signed because -1 stands for the root. Start and count are unsigned, so
        // checking their sum is enough: with 100 IDs, 90+10 fits and 90+11 does not.
        const int32_t parent = static_cast<int16_t>(TreeBe16(n + 34));
        const int64_t count = TreeBe16(n + 38);
        const int64_t start = TreeBe16(n + 40);
        if (parent < -1 || parent >= numNodes || parent == i || start + count > numIDs)
        {
            ZQASSERTF(false, ("Anim tree %s: node '%.31s' has parent %d and animations %d+%d of %d", GetName(),
                              reinterpret_cast<const char*>(n), parent, static_cast<int>(start),
                              static_cast<int>(count), static_cast<int>(numIDs)));
            return false;
        }
        parents[static_cast<size_t>(i)] = parent;
    }
    // A parent chain that never reaches the root would hang the walks up the tree.
    for (int64_t i = 0; i < numNodes; ++i)
    {
        // A sound chain reaches -1 within numNodes steps. Two nodes that name each other as parent
        // are caught at step 3, as 3 is more than 2.
        int32_t at = static_cast<int32_t>(i);
        for (int64_t steps = 0; at != -1; ++steps)
        {
            if (steps > numNodes)
            {
                ZQASSERTF(false, ("Anim tree %s: node %d's parents loop", GetName(), static_cast<int>(i)));
                return false;
            }
            at = parents[static_cast<size_t>(at)];
        }
    }

    Reset();
    // The extra element gives an empty group whose start equals numIDs an element to point at.
    std::unique_ptr<int16_t[]> ids(new int16_t[static_cast<size_t>(numIDs) + 1]);
    for (int64_t i = 0; i < numIDs; ++i)
        ids[static_cast<size_t>(i)] = static_cast<int16_t>(TreeBe16(p + table + 2 * i));
    m_pOwnAnimIDs = ids.release();
    m_pAnimIDs = m_pOwnAnimIDs;
    m_NumAnimIDs = static_cast<long>(numIDs);
    m_EnumID = -1;
    m_Index = -1;
    m_Expand = true;
    m_pGroups = new tZQAnimGroup[static_cast<size_t>(numNodes) + 1];
    m_NumGroups = static_cast<long>(numNodes);
    m_pGroupArray = m_pGroups;
    for (long i = 0; i < m_NumGroups; ++i)
    {
        const uint8_t* n = p + HEADER_SIZE + NODE_SIZE * i;
        tZQAnimGroup& g = m_pGroups[i];
        g.m_EnumID = static_cast<int16_t>(TreeBe16(n + 36));
        g.m_NumAnimIDs = TreeBe16(n + 38);
        g.m_NumGroupIDs = static_cast<int16_t>(TreeBe16(n + 42));
        // Groups point into the tree's array instead of owning a copy, so it must live as long as
        // they do.
        g.m_pAnimIDs = m_pOwnAnimIDs + TreeBe16(n + 40);
        // Stays null until EndLoad binds the list.
        g.m_pAnimList = nullptr;
        g.m_Index = i;
        g.m_pRootGroup = this;
        std::memcpy(g.m_Descrip, n, 31);
        g.m_Descrip[31] = 0;
    }
    for (long i = 0; i < m_NumGroups; ++i)
    {
        const int32_t parent = parents[static_cast<size_t>(i)];
        (parent == -1 ? static_cast<tZQAnimGroup*>(this) : &m_pGroups[parent])->AddChild(&m_pGroups[i]);
    }
    // A parent listed after its child was linked later: depths are settled once every group hangs in the tree.
    for (long i = 0; i < m_NumGroups; ++i)
    {
        // A child of the root has depth 1, its child 2. The walk ends because the check above
        // showed that each chain reaches the root.
        long depth = 1;
        for (const tZQAnimGroup* a = m_pGroups[i].m_pParent; a != this; a = a->m_pParent)
            ++depth;
        m_pGroups[i].m_Generation = depth;
    }
    CreateIndexes();
    return true;
}

bool tZQAnimTree::tTREE::Load(tZQAssetFile& File, long DataSize, long)
{
    tZQAnimTree* pTree = static_cast<tZQAnimTree*>(GetParent());
    if (pTree == nullptr)
        return false;
    // A negative size leaves the block null and is refused by the next test before anything is
    // read.
    std::unique_ptr<uint8_t[]> block(DataSize >= 0 ? new uint8_t[static_cast<size_t>(DataSize) + 1] : nullptr);
    if (DataSize < 0 || !File.Get8s(block.get(), static_cast<int32_t>(DataSize)))
    {
        pTree->m_bLoadFailed = true;
        return false;
    }
    if (pTree->Load(block.get(), DataSize))
        return true;
    pTree->m_bLoadFailed = true;
    return false;
}

// This chunk fails the load whatever its version; the version just decides whether the message
// appears.
bool tZQAnimTree::tDATA::Load(tZQAssetFile&, long, long Version)
{
    if (GetParent() != nullptr)
        static_cast<tZQAnimTree*>(GetParent())->m_bLoadFailed = true;
    if (Version == 1)
        ZQASSERT(false, "Anim tree file format is obsolete. Re-export using Wexmor.");
    return false;
}
