/*
 * Loads and owns an animation list asset made of three arrays: skeletons, clips that refer to
 * skeletons, and animations that refer to clips. Each array comes from its own chunk, and since a
 * later kind is bound to pointers into an earlier one, the chunks must arrive as skeletons, node
 * data, then animations. Each chunk loads into a temporary array and replaces the list's own once
 * everything has been read. A refused chunk sets m_bLoadFailed, on which EndLoad empties the list
 * and Finalise does nothing.
 */
#include "ZQAnim/ZQAnimList.h"

#include "ZQDebug/ZQDebug.h"

#include <algorithm>
#include <memory>

namespace
{
// Lets one template serve the three chunk classes: it carries the code and name, and DoCreate
// allocates the matching chunk on the heap.
template <class tChunkClass> class tListChunkType : public tZQAsset::tChunk::tType
{
  public:
    tListChunkType(uint32_t Code, const char* pName)
        : tZQAsset::tChunk::tType(static_cast<int32_t>(Code), pName)
    {
    }
    tZQAsset::tChunk* DoCreate(int32_t LocalID, tZQAsset& rParent) override
    {
        return new tChunkClass(LocalID, rParent);
    }
};

// The type object is built on first use and shared after that, so GetType and the registration in
// the tType constructor refer to the same instance, whatever the order of static initialisation.
tListChunkType<tZQAnimList::tSKEL>& SkelType()
{
    static tListChunkType<tZQAnimList::tSKEL> s_Type(ZQAsset_FourCC("SKEL"), "Skeleton");
    return s_Type;
}
tListChunkType<tZQAnimList::tDATA>& ListDataType()
{
    static tListChunkType<tZQAnimList::tDATA> s_Type(ZQAsset_FourCC("DATA"), "Node Data");
    return s_Type;
}
tListChunkType<tZQAnimList::tLIST>& ListType()
{
    static tListChunkType<tZQAnimList::tLIST> s_Type(ZQAsset_FourCC("LIST"), "Animation List");
    return s_Type;
}

// Bytes left up to the read limit, or up to the end of the file when the limit is negative. The
// loaders hold element counts against this before they allocate.
long ListRemaining(tZQAssetFile& File)
{
    const long limit = File.GetReadLimit() >= 0 ? File.GetReadLimit() : File.GetSize();
    return limit - File.GetCurrentPtr();
}
} // namespace

const tZQAsset::tChunk::tType* tZQAnimList::tSKEL::GetType() const
{
    return &SkelType();
}
const tZQAsset::tChunk::tType* tZQAnimList::tDATA::GetType() const
{
    return &ListDataType();
}
const tZQAsset::tChunk::tType* tZQAnimList::tLIST::GetType() const
{
    return &ListType();
}

tZQAnimList::tType::tType() : tZQAsset::tType(TypeID(), "AnimList")
{
    RegisterChunkType(&ListType());
    RegisterChunkType(&SkelType());
    RegisterChunkType(&ListDataType());
}

tZQAsset::tType& tZQAnimList::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

// Further calls do nothing. The flag is a plain bool, so first calls from several threads need
// outside ordering.
void tZQAnimList::Initialise()
{
    static bool s_bRegistered = false;
    if (!s_bRegistered)
    {
        s_bRegistered = true;
        tZQAssetPool::RegisterAssetType(GetAssetType());
    }
}

tZQAnimList* tZQAnimList::Find(const char* pName)
{
    tZQAsset* pAsset = tZQAssetPool::Find(pName, TypeID(), false);
    if (pAsset == nullptr)
        return nullptr;
    // Gives up a reference straight after the lookup, so the caller is not handed one to release
    // and must take its own to keep the asset alive.
    pAsset->DecRef();
    return static_cast<tZQAnimList*>(pAsset);
}

tZQAnimList::tZQAnimList(const char* pName)
    : tZQAsset(pName), m_nSkeletons(0), m_pSkeletons(nullptr), m_nMaxNodes(0), m_nRawAnimations(0),
      m_pRawAnimations(nullptr), m_nAnimations(0), m_pAnimations(nullptr), m_bLoadFailed(false)
{
}

tZQAnimList::~tZQAnimList()
{
    Reset();
}

// Also puts the pointers and counts back to empty, so it can be called again, as happens when a
// failed load is followed by the destructor. m_nMaxNodes and m_bLoadFailed are left as they are.
void tZQAnimList::Reset()
{
    // Animations point at clips and clips at skeletons: they go in that order.
    delete[] m_pAnimations;
    delete[] m_pRawAnimations;
    delete[] m_pSkeletons;
    m_pAnimations = nullptr;
    m_pRawAnimations = nullptr;
    m_pSkeletons = nullptr;
    m_nAnimations = 0;
    m_nRawAnimations = 0;
    m_nSkeletons = 0;
}

// Adds one pointer's size per skeleton and clip on top of what each reports for itself; animations
// count at their plain size.
long tZQAnimList::DoGetSize()
{
    long size = static_cast<long>(sizeof(*this) + m_nAnimations * sizeof(tZQAnim) +
                                  (m_nSkeletons + m_nRawAnimations) * sizeof(void*));
    for (uint32_t i = 0; i < m_nSkeletons; ++i)
        size += m_pSkeletons[i].DoGetSize();
    for (uint32_t i = 0; i < m_nRawAnimations; ++i)
        size += m_pRawAnimations[i].DoGetSize();
    return size;
}

// Returns true even after a failure; the outcome is kept in m_bLoadFailed. A failure reported by
// the caller is recorded there too, so that Finalise sees it.
bool tZQAnimList::EndLoad(bool ErrorOccured)
{
    if (ErrorOccured || m_bLoadFailed)
    {
        m_bLoadFailed = true;
        Reset();
    }
    return true;
}

void tZQAnimList::Finalise()
{
    if (!m_bLoadFailed)
        tZQAsset::Finalise();
}

// Clears the failure left by an earlier load, then refuses files that would need byte swapping
// before any chunk is read.
bool tZQAnimList::StartLoad(tZQAssetFile& File, long, long)
{
    m_bLoadFailed = false;
    if (File.GetSwap())
    {
        ZQASSERTF(false, ("8@;Animation asset file has incorrect byte format (%s)",
                          File.GetPathName() != nullptr ? File.GetPathName() : "?"));
        return false;
    }
    return true;
}

// Asserts as well as returning nullptr, so code that may hold a bad index should compare it with
// GetNumAnims first.
tZQAnim* tZQAnimList::GetAnim(long index) const
{
    if (index < 0 || index >= GetNumAnims())
    {
        ZQASSERT(false, "Animation index is out of range.");
        return nullptr;
    }
    return &m_pAnimations[index];
}

tZQAnimRaw* tZQAnimList::GetRawAnim(long index) const
{
    if (index < 0 || index >= GetNumRawAnims())
    {
        ZQASSERT(false, "Raw animation index is out of range.");
        return nullptr;
    }
    return &m_pRawAnimations[index];
}

// A chunk replaces what an earlier chunk of its kind loaded; what a refused chunk read is dropped. Clips point at
// skeletons and animations at clips, so replacing skeletons or clips drops what depends on them.
bool tZQAnimList::tSKEL::Load(tZQAssetFile& File, long, long Version)
{
    if (List() == nullptr)
        return false;
    if (DoLoad(File, Version))
        return true;
    List()->m_bLoadFailed = true;
    return false;
}

bool tZQAnimList::tSKEL::DoLoad(tZQAssetFile& File, long Version)
{
    tZQAnimList* pList = List();
    if (pList == nullptr)
        return false;
    int32_t count = 0;
    // A skeleton takes at least its two counts.
    if (!File.Get32(&count) || count < 0 || ListRemaining(File) / 4 < count)
        return false;
    std::unique_ptr<tZQAnimSkel[]> skeletons(new tZQAnimSkel[static_cast<size_t>(count)]);
    // Starts from the list's current maximum, so the value can grow across loads but does not
    // shrink when skeletons are replaced.
    long maxNodes = pList->m_nMaxNodes;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!skeletons[static_cast<size_t>(i)].Load(File, Version, File.GetPathName()))
            return false;
        maxNodes = std::max(maxNodes, skeletons[static_cast<size_t>(i)].NumNodes());
    }
    // Old animations and clips must go along with the old skeletons they refer to. Reset has to
    // run before the new array is installed, or it would delete that one.
    pList->Reset();
    pList->m_pSkeletons = skeletons.release();
    pList->m_nSkeletons = static_cast<uint32_t>(count);
    pList->m_nMaxNodes = maxNodes;
    return true;
}

bool tZQAnimList::tDATA::Load(tZQAssetFile& File, long, long Version)
{
    if (List() == nullptr)
        return false;
    // Not read; the list keeps what its other chunks hold.
    if (Version < 1)
        return false;
    if (DoLoad(File, Version))
        return true;
    List()->m_bLoadFailed = true;
    return false;
}

bool tZQAnimList::tDATA::DoLoad(tZQAssetFile& File, long Version)
{
    tZQAnimList* pList = List();
    if (pList == nullptr)
        return false;
    // Versions 1 and 2 trigger the message, but nothing here rejects them and reading goes on.
    ZQASSERTF(Version >= 3, ("Animation list is in old left-handed format, this could cause problems. Re-export with "
                             "Wexmor. %s",
                             File.GetPathName() != nullptr ? File.GetPathName() : "?"));
    int32_t count = 0;
    // A clip takes at least its five words.
    if (!File.Get32(&count) || count < 0 || ListRemaining(File) / 20 < count)
        return false;
    std::unique_ptr<tZQAnimRaw[]> clips(new tZQAnimRaw[static_cast<size_t>(count)]);
    for (int32_t i = 0; i < count; ++i)
        if (!clips[static_cast<size_t>(i)].Load(File, Version, pList->m_pSkeletons, pList->GetNumSkeletons(),
                                                File.GetPathName()))
            return false;
    // Animations hold pointers into the old clip array, so they are dropped before it is freed.
    // The list then has none until an animation chunk follows.
    delete[] pList->m_pAnimations;
    pList->m_pAnimations = nullptr;
    pList->m_nAnimations = 0;
    delete[] pList->m_pRawAnimations;
    pList->m_pRawAnimations = clips.release();
    pList->m_nRawAnimations = static_cast<uint32_t>(count);
    return true;
}

bool tZQAnimList::tLIST::Load(tZQAssetFile& File, long, long Version)
{
    if (List() == nullptr)
        return false;
    // Not read; the list keeps its skeletons and clips.
    if (Version < 1)
        return false;
    if (DoLoad(File, Version))
        return true;
    List()->m_bLoadFailed = true;
    return false;
}

bool tZQAnimList::tLIST::DoLoad(tZQAssetFile& File, long Version)
{
    tZQAnimList* pList = List();
    if (pList == nullptr)
        return false;
    int32_t count = 0;
    if (!File.Get32(&count) || count < 0 || ListRemaining(File) / 20 < count)
        return false;
    std::unique_ptr<tZQAnim[]> anims(new tZQAnim[static_cast<size_t>(count)]);
    for (int32_t i = 0; i < count; ++i)
    {
        tZQAnim& a = anims[static_cast<size_t>(i)];
        if (!a.Load(File, Version))
            return false;
        // The index must name a loaded clip: with 10 clips, 0 to 9 pass. One bad entry refuses the
        // whole chunk, and the temporary array frees what was read so far.
        if (a.m_RawIndex < 0 || a.m_RawIndex >= pList->GetNumRawAnims())
        {
            ZQASSERTF(false, ("Animation %d plays clip %d of %d (%s)", static_cast<int>(a.m_ID),
                              static_cast<int>(a.m_RawIndex), static_cast<int>(pList->GetNumRawAnims()),
                              File.GetPathName() != nullptr ? File.GetPathName() : "?"));
            return false;
        }
        // Swaps the stored index for a pointer into the clip array, valid until that array is
        // replaced or reset.
        a.SetRawAnim(pList->GetRawAnim(a.m_RawIndex));
    }
    // Nothing else in the list points at animations, so the old array can go without touching
    // clips or skeletons.
    delete[] pList->m_pAnimations;
    pList->m_pAnimations = anims.release();
    pList->m_nAnimations = static_cast<uint32_t>(count);
    return true;
}
