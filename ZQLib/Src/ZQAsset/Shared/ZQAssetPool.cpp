/*
 * Resolves path text to asset groups and assets, creating either on request, and keeps the list of
 * registered asset types. A path is walked from the current group, or from the root when none is
 * set; Find then looks in the group reached and, failing that, retries from the secondary search
 * group. Lookups, registration and iterator steps run under one pool mutex. The iterators walk
 * buckets and then subgroups, while the blocks are plain growable arrays of asset pointers that
 * take no lock themselves and release their contents when told to.
 */
#include "ZQAsset/ZQAsset.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQThread/ZQThread.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
// Starts null; CurrentOrRoot replaces that with the root on first use, so GetCurrentGroup can
// return null before then.
tZQThreadVar<tZQAssetGroup*> s_CurGroup(nullptr);
// Atomic because Reference increments it without holding the pool's lock.
std::atomic<uint32_t> s_AutoNameCounter(0x8EF00000u);

// Built on the first call, so code that runs during static initialisation can already lock it. It
// must allow the same thread to lock again: DeleteGroup calls GetGroup, and Find calls itself,
// with the lock held.
tZQMutex& PoolMutex()
{
    static tZQMutex s_Mutex("AssetPoolMutex");
    return s_Mutex;
}

// Reverses the four bytes: 0x11223344 becomes 0x44332211.
uint32_t ByteSwap(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Used just for assertion text, hence maybe_unused. A space (32) falls outside the range and shows
// as '-'.
[[maybe_unused]] char Printable(uint32_t byte)
{
    return byte >= 33 && byte <= 126 ? static_cast<char>(byte) : '-';
}

tZQAssetGroup* CurrentOrRoot()
{
    tZQAssetGroup*& rCur = s_CurGroup;
    if (rCur == nullptr)
        rCur = tZQAssetPool::GetRoot();
    return rCur;
}

// Resolves the path's groups and, when its last segment is not empty, that child group too.
tZQAssetGroup* ResolveGroup(const char* pPath, bool bCreate, bool bKeep)
{
    tZQAssetGroup* pGroup = CurrentOrRoot();
    // Building the name moves pGroup along each segment that ends in a separator and leaves the
    // last segment as the name. For "a/b" pGroup ends at a and the name is "b"; for "a/b/" pGroup
    // ends at b and the name is empty.
    const tZQAssetName name(pPath, &pGroup, bCreate);
    // Null means a group on the way was not found or the path climbed above the root. An empty or
    // null path gives the current group itself.
    if (pGroup == nullptr || name.GetName()[0] == 0)
        return pGroup;
    if (bCreate)
        return pGroup->CreateGroup(name, false, !bKeep);
    return pGroup->FindGroup(name);
}
} // namespace

// Head of a list linked through m_pNext. It points at the registered objects themselves, so they
// must outlive their use here.
tZQAsset::tType* tZQAssetPool::m_pAssetTypes = nullptr;
tZQAssetGroup* tZQAssetPool::m_pSecondSearchGroup = nullptr;
bool tZQAssetPool::m_CheckPlatformFlagsOnLoad = false;
bool tZQAssetPool::m_bUseMemLoad = false;

void tZQAssetPool::Lock()
{
    PoolMutex().Lock();
}

void tZQAssetPool::Unlock()
{
    PoolMutex().Unlock();
}

bool tZQAssetPool::TryLock()
{
    return PoolMutex().Lock(tZQMutex::WAIT_NONE);
}

tZQAssetGroup* tZQAssetPool::GetRoot()
{
    // "//" is parsed without a group pointer, so it yields an empty name with hash 0. Given a
    // current group as well, the parser would call GetRoot while this static is still being
    // initialised.
    static tZQAssetGroup s_Root(tZQAssetName("//"), nullptr, false);
    return &s_Root;
}

tZQAssetGroup* tZQAssetPool::GetCurrentGroup()
{
    return s_CurGroup;
}

bool tZQAssetPool::SetGroup(tZQAssetGroup* pGroup)
{
    if (pGroup == nullptr)
        return false;
    s_CurGroup = pGroup;
    return true;
}

// A path that does not resolve returns false and leaves the current group as it was.
bool tZQAssetPool::SetGroup(const char* pPath)
{
    tZQAssetPoolLock lock;
    return SetGroup(ResolveGroup(pPath, false, false));
}

tZQAssetGroup* tZQAssetPool::GetGroup(const char* pPath)
{
    tZQAssetPoolLock lock;
    return ResolveGroup(pPath, false, false);
}

tZQAssetGroup* tZQAssetPool::CreateGroup(const char* pPath, bool bSetCurrent)
{
    tZQAssetPoolLock lock;
    tZQAssetGroup* pGroup = ResolveGroup(pPath, true, true);
    if (pGroup == nullptr)
        return nullptr;
    // A path such as "//" resolves to the root, which has no parent and keeps its flag unchanged.
    if (pGroup->m_pParent != nullptr)
        pGroup->m_AutoDelete = 1;
    if (bSetCurrent)
        SetGroup(pGroup);
    return pGroup;
}

bool tZQAssetPool::DeleteGroup(const char* pPath, bool AssertOnError)
{
    tZQAssetPoolLock lock;
    tZQAssetGroup* pGroup = GetGroup(pPath);
    return pGroup != nullptr && pGroup->Delete(AssertOnError);
}

// The loading thread sets it around a request while the main thread's finds read it: both under the pool's lock.
void tZQAssetPool::SetSecondarySearchGroup(tZQAssetGroup* pGroup)
{
    tZQAssetPoolLock lock;
    m_pSecondSearchGroup = pGroup;
}

tZQAssetGroup* tZQAssetPool::GetSecondarySearchGroup()
{
    tZQAssetPoolLock lock;
    return m_pSecondSearchGroup;
}

tZQAsset* tZQAssetPool::DoFind(const tZQAssetName& rName, tZQAssetGroup* pGroup, uint32_t TypeID, bool Create)
{
    tZQAsset* pAsset = pGroup->FindAsset(rName, TypeID);
    // With no type registered yet there is nothing to create from, so the failed lookup is the
    // answer.
    if (pAsset != nullptr || !Create || m_pAssetTypes == nullptr)
        return pAsset;
    tZQAsset::tType* pType = m_pAssetTypes->Find(TypeID);
    if (pType == nullptr)
    {
        [[maybe_unused]] const uint32_t swapped = ByteSwap(TypeID);
        // An unknown type normally just returns null. The assertion fires when the byte-swapped ID
        // is registered, which points to data of the other byte order.
        ZQASSERTF(m_pAssetTypes->Find(swapped) == nullptr,
                  ("Couldn't find type %c%c%c%c, Although the endian swapped type %c%c%c%c was found\nDid you load in "
                   "endian swapped data?\nIf your using ZQAssetPool::Load then the endian should have been detected "
                   "automatically.",
                   Printable(TypeID >> 24), Printable((TypeID >> 16) & 0xFF), Printable((TypeID >> 8) & 0xFF),
                   Printable(TypeID & 0xFF), Printable(swapped >> 24), Printable((swapped >> 16) & 0xFF),
                   Printable((swapped >> 8) & 0xFF), Printable(swapped & 0xFF)));
        return nullptr;
    }
    pAsset = pType->DoCreate(rName.GetName());
    if (pAsset == nullptr)
        return nullptr;
    pGroup->InsertAsset(*pAsset);
    // The reference handed to the caller, who gives it back with DecRef, as Reference does when it
    // fails.
    pAsset->IncRef();
    return pAsset;
}

tZQAsset* tZQAssetPool::Find(const char* pPath, uint32_t TypeID, bool Create)
{
    tZQAssetPoolLock lock;
    tZQAssetGroup* pCurrent = CurrentOrRoot();
    tZQAssetGroup* pGroup = pCurrent;
    const tZQAssetName name(pPath, &pGroup, Create);
    tZQAsset* pAsset = nullptr;
    if (pGroup != nullptr)
    {
        // Constructors that find assets by relative path do so from the asset's own group.
        s_CurGroup = pGroup;
        pAsset = DoFind(name, pGroup, TypeID, Create);
        s_CurGroup = pCurrent;
    }
    // The nested call starts with the secondary group as its current group, so this condition is
    // false there and the retry goes one level deep. With Create set, it is reached when the first
    // attempt could neither find nor create the asset.
    if (pAsset == nullptr && m_pSecondSearchGroup != nullptr && m_pSecondSearchGroup != pCurrent)
    {
        s_CurGroup = m_pSecondSearchGroup;
        pAsset = Find(pPath, TypeID, Create);
        s_CurGroup = pCurrent;
    }
    return pAsset;
}

void tZQAssetPool::RegisterAssetType(tZQAsset::tType& rAsset)
{
    tZQAssetPoolLock lock;
    // Called for its side effect: a null current group becomes the root, which is built here if it
    // does not exist yet.
    CurrentOrRoot();
    // Linking a type twice would corrupt the list: if it were already the head, its m_pNext would
    // point to itself and walks would not end.
    for (tZQAsset::tType* p = m_pAssetTypes; p != nullptr; p = p->m_pNext)
        if (p == &rAsset)
            return;
    rAsset.m_pNext = m_pAssetTypes;
    m_pAssetTypes = &rAsset;
}

void tZQAssetPool::RegisterAsset(tZQAsset& rAsset, const char* pPath)
{
    tZQAssetPoolLock lock;
    tZQAssetGroup* pGroup = CurrentOrRoot();
    if (pPath != nullptr)
    {
        // The path supplies just the group; its last segment is dropped and the asset keeps its
        // own name. "fx/smoke" inserts into fx, creating it if needed, while "fx" alone inserts
        // into the current group.
        const tZQAssetName ignored(pPath, &pGroup, true);
        (void)ignored;
    }
    if (pGroup != nullptr)
        pGroup->InsertAsset(rAsset);
}

tZQAsset* tZQAssetPool::Reference(const char* pName, uint32_t TypeID, tZQAssetReferenceable& rFrom, unsigned long Flags)
{
    char generated[tZQAssetName::MAX_CHARS + 1];
    if (pName == nullptr)
    {
        // At most 21 characters of the referrer's name, '^' and eight hex digits, 30 in all. A
        // referrer called "door" that draws the first number gets "door^8ef00000".
        std::snprintf(generated, sizeof generated, "%.21s^%x", rFrom.GetName(),
                      static_cast<unsigned>(s_AutoNameCounter.fetch_add(1)));
        tZQAsset* pClash = Find(generated, TypeID, false);
        ZQASSERT(pClash == nullptr, "Asset found using reserved character '^' clashes with autoname");
        // A successful Find carries a reference, so the probe's result has to give it back.
        if (pClash != nullptr)
            pClash->DecRef();
        pName = generated;
    }
    tZQAsset* pAsset = Find(pName, TypeID, true);
    tZQAssetReferenceable* pNew = pAsset != nullptr ? pAsset->GetAssetReferenceable() : nullptr;
    // On success the reference from Find passes to the caller; on refusal it is dropped below and
    // the caller gets null.
    if (pNew != nullptr && pNew->Reference(rFrom, Flags))
        return pAsset;
    // Reached from asset-file data too (a reference record naming a type that cannot be referenced), so it is
    // reported and refused, never a stop.
    ZQASSERT(false, "What should we do if reference failed?");
    if (pAsset != nullptr)
        pAsset->DecRef();
    return nullptr;
}

// ---- Iteration -------------------------------------------------------------------------------------------------

tZQAssetIteratorBase::tZQAssetIteratorBase(const tZQAssetGroup* pGroup, bool Recurse)
    : m_pStartGroup(pGroup), m_pAsset(nullptr), m_AssetTypeID{}, m_NumAssetTypesFinding(0), m_CurHashIndex(0),
      m_Recurse(Recurse), m_pCurrentGroup(pGroup)
{
    GoToStart();
}

// A type ID of 0 sets the filter count to 0, which Wanted treats as matching every asset.
tZQAssetIteratorBase::tZQAssetIteratorBase(const tZQAssetGroup* pGroup, uint32_t AssetTypeID, bool Recurse)
    : m_pStartGroup(pGroup), m_pAsset(nullptr), m_AssetTypeID{AssetTypeID}, m_NumAssetTypesFinding(AssetTypeID ? 1 : 0),
      m_CurHashIndex(0), m_Recurse(Recurse), m_pCurrentGroup(pGroup)
{
    GoToStart();
}

bool tZQAssetIteratorBase::Wanted(const tZQAsset* pAsset) const
{
    if (m_NumAssetTypesFinding == 0)
        return true;
    for (int32_t i = 0; i < m_NumAssetTypesFinding; ++i)
        if (pAsset->GetTypeID() == m_AssetTypeID[i])
            return true;
    return false;
}

// Searches the rest of the bucket from pFrom, then the group's later buckets, then the following
// groups, and stops at the first wanted asset. A null pFrom just means that the bucket is used up.
// m_pAsset becomes null when the walk is over.
void tZQAssetIteratorBase::Advance(tZQAsset* pFrom)
{
    for (;;)
    {
        for (tZQAsset* p = pFrom; p != nullptr; p = p->GetNextInBucket())
        {
            if (Wanted(p))
            {
                m_pAsset = p;
                return;
            }
        }
        if (++m_CurHashIndex < tZQAssetGroup::NUM_BUCKETS)
        {
            pFrom = m_pCurrentGroup->GetBucket(m_CurHashIndex);
            continue;
        }
        if (!NextGroup())
        {
            m_pAsset = nullptr;
            return;
        }
        m_CurHashIndex = 0;
        pFrom = m_pCurrentGroup->GetBucket(0);
    }
}

// Steps through the tree parent first. If A holds B and C, and B holds D, the order from A is A,
// B, D, C.
bool tZQAssetIteratorBase::NextGroup()
{
    if (!m_Recurse || m_pCurrentGroup == nullptr)
        return false;
    if (m_pCurrentGroup->GetChild() != nullptr)
    {
        m_pCurrentGroup = m_pCurrentGroup->GetChild();
        return true;
    }
    // Climbs until an ancestor has a sibling. Stopping at the start group keeps the walk out of
    // that group's own siblings.
    for (const tZQAssetGroup* p = m_pCurrentGroup; p != nullptr && p != m_pStartGroup; p = p->GetParent())
    {
        if (p->GetNext() != nullptr)
        {
            m_pCurrentGroup = p->GetNext();
            return true;
        }
    }
    return false;
}

void tZQAssetIteratorBase::GoToStart()
{
    tZQAssetPoolLock lock;
    m_pCurrentGroup = m_pStartGroup;
    GoToStartOfGroup();
}

void tZQAssetIteratorBase::GoToStartOfGroup()
{
    tZQAssetPoolLock lock;
    m_CurHashIndex = 0;
    m_pAsset = nullptr;
    // A null group leaves m_pAsset null, so the iteration is simply empty.
    if (m_pCurrentGroup != nullptr)
        Advance(m_pCurrentGroup->GetBucket(0));
}

// m_pAsset is already the asset to return; the one after it is looked up before returning. The
// lock is not held between calls, so that upcoming asset must stay alive and in its bucket until
// the next call.
tZQAsset* tZQAssetIteratorBase::GetNext()
{
    tZQAssetPoolLock lock;
    tZQAsset* pResult = m_pAsset;
    if (pResult != nullptr)
        Advance(pResult->GetNextInBucket());
    return pResult;
}

// ---- Blocks ----------------------------------------------------------------------------------------------------

tZQAssetBlock::tZQAssetBlock()
    : m_NumAssets(0), m_pGroup(nullptr), m_pName(nullptr), m_ppAssets(nullptr), m_ppCurAsset(nullptr), m_AutoGrow(0)
{
}

// Frees the array and the name but not the assets: call Release or SafeRelease first if the block
// holds references.
tZQAssetBlock::~tZQAssetBlock()
{
    Clear(false, false);
}

void tZQAssetBlock::Clear(bool bRelease, bool bSafe)
{
    if (bRelease && m_ppAssets != nullptr)
    {
        // Runs from the last filled slot to the first: with three filled, slots 2, 1, 0. Each slot
        // is nulled before its asset is released, so the array does not keep a pointer to a
        // released asset.
        for (tZQAsset** pp = m_ppCurAsset; pp-- != m_ppAssets;)
        {
            tZQAsset* pAsset = *pp;
            *pp = nullptr;
            if (pAsset == nullptr)
                continue;
            if (bSafe)
                pAsset->SafeRelease();
            else
                pAsset->Release();
        }
    }
    if (m_ppAssets != nullptr)
        tZODov::Release(m_ppAssets);
    if (m_pName != nullptr)
        tZODov::Release(m_pName);
    // Resetting the pointers makes a second Clear harmless. m_pGroup and m_AutoGrow keep their
    // values.
    m_ppAssets = m_ppCurAsset = nullptr;
    m_pName = nullptr;
    m_NumAssets = 0;
}

// Counts slots used by AddAsset, null entries included, as the distance from the array's start to
// the next free slot.
long tZQAssetBlock::GetNumFilled() const
{
    return m_ppAssets != nullptr ? static_cast<long>(m_ppCurAsset - m_ppAssets) : 0;
}

bool tZQAssetBlock::SetAssetBlock(long NumAssets, tZQAssetGroup* pGroup, const char* pName, long AutoGrow)
{
    ZQASSERT(NumAssets >= 0, "The first parameter to SetAssetBlock should be >= 0.");
    if (NumAssets < 0)
        NumAssets = 0;
    m_AutoGrow = static_cast<int32_t>(AutoGrow);
    m_pGroup = pGroup;
    // Earlier contents are dropped without being released, so a caller reusing a block releases
    // them beforehand.
    Clear(false, false);
    if (pName != nullptr)
    {
        // Length plus terminator, rounded up to a multiple of 4: 3 characters take 4 bytes, 4 or 5
        // take 8.
        const long size = (static_cast<long>(std::strlen(pName)) + 4) & ~3L;
        ZQASSERTF(size < 512, ("7;FileNameLength is invalid - %d chars long", static_cast<int>(std::strlen(pName))));
        m_pName = static_cast<char*>(ZQCLAIM(static_cast<int32_t>(size), tZODov::NORMAL));
        if (m_pName != nullptr)
            std::snprintf(m_pName, static_cast<size_t>(size), "%s", pName);
    }
    // An empty block is valid; AddAsset can still grow it when AutoGrow is positive.
    if (NumAssets == 0)
        return true;
    // Zeroed because GetAsset may read slots that are not filled yet, and they must read as null.
    m_ppAssets = static_cast<tZQAsset**>(
        ZQCLAIM(static_cast<int32_t>(NumAssets * static_cast<long>(sizeof(tZQAsset*))), tZODov::NORMAL | tZODov::ZERO));
    // Clear has left the count at 0, so after this failure the block behaves as empty.
    if (m_ppAssets == nullptr)
        return false;
    m_NumAssets = static_cast<int32_t>(NumAssets);
    m_ppCurAsset = m_ppAssets;
    return true;
}

bool tZQAssetBlock::ResizeAssetBlock(long NumAssets)
{
    ZQASSERT(NumAssets >= 1, "The first parameter to SetAssetBlock should be > 0.");
    if (NumAssets < 1)
        return false;
    const long filled = GetNumFilled();
    // Shrinking 5 filled slots to 3 copies the first 3; the other pointers are discarded without a
    // release.
    const long keep = filled < NumAssets ? filled : NumAssets;
    tZQAsset** ppNew = static_cast<tZQAsset**>(
        ZQCLAIM(static_cast<int32_t>(NumAssets * static_cast<long>(sizeof(tZQAsset*))), tZODov::NORMAL | tZODov::ZERO));
    // Without memory the block stays as it was: its filled slots hold references that nobody else would give back.
    if (ppNew == nullptr)
        return false;
    for (long i = 0; i < keep; ++i)
        ppNew[i] = m_ppAssets[i];
    if (m_ppAssets != nullptr)
        tZODov::Release(m_ppAssets);
    m_ppAssets = ppNew;
    m_ppCurAsset = ppNew + keep;
    m_NumAssets = static_cast<int32_t>(NumAssets);
    return true;
}

void tZQAssetBlock::AddAsset(tZQAsset* pAsset)
{
    // A full block of 8 with an AutoGrow of 4 becomes 12 before the ninth asset is stored.
    if (GetNumFilled() >= m_NumAssets && m_AutoGrow > 0)
        ResizeAssetBlock(m_NumAssets + m_AutoGrow);
    // Covers both a block that may not grow and a failed resize. The pointer is not stored, so its
    // reference stays with the caller.
    if (m_ppAssets == nullptr || GetNumFilled() >= m_NumAssets)
    {
        ZQASSERT(false, "Added too many assets into block");
        return;
    }
    *m_ppCurAsset++ = pAsset;
}

tZQAsset* tZQAssetBlock::GetAsset(long Index) const
{
    // Checked against the capacity, not the filled count, so an unfilled slot returns null without
    // an assertion.
    if (Index < 0 || Index >= m_NumAssets || m_ppAssets == nullptr)
    {
        ZQASSERT(false, "Index out of range");
        return nullptr;
    }
    return m_ppAssets[Index];
}

void tZQAssetBlock::Release()
{
    Clear(true, false);
}

void tZQAssetBlock::SafeRelease()
{
    Clear(true, true);
}

void tZQAssetBlock::Empty()
{
    Clear(false, false);
}

void tZQAssetBlock::Move(tZQAssetBlock& rDest)
{
    const long mine = GetNumFilled();
    if (mine == 0)
        return;
    const long theirs = rDest.GetNumFilled();
    // Grows to the exact total: 2 there and 3 here need 5 slots. If the resize fails, the loop
    // below fills whatever room the destination already has.
    if (rDest.m_NumAssets < theirs + mine)
        rDest.ResizeAssetBlock(theirs + mine);
    long moved = 0;
    for (; moved < mine && rDest.m_ppAssets != nullptr && rDest.GetNumFilled() < rDest.m_NumAssets; ++moved)
        *rDest.m_ppCurAsset++ = m_ppAssets[moved];
    // The moved slots leave this block; what the destination had no room for stays, first, for the caller to
    // release: emptying this block then drops nothing that it still holds.
    for (long i = moved; i < mine; ++i)
        m_ppAssets[i - moved] = m_ppAssets[i];
    // Clears the slots vacated by the shift. With 3 assets and 1 moved, slots 0 and 1 hold the
    // remainder and slot 2 becomes null.
    for (long i = mine - moved; i < mine; ++i)
        m_ppAssets[i] = nullptr;
    m_ppCurAsset = m_ppAssets + (mine - moved);
    ZQASSERTF(moved == mine, ("%ld of the %ld assets of block '%s' could not be moved: no memory for a bigger block",
                              mine - moved, mine, m_pName != nullptr ? m_pName : ""));
}

// An ID of 0 counts assets of every type; null slots are skipped.
long tZQAssetBlock::GetNumAssetsInBlock(uint32_t ID) const
{
    long count = 0;
    for (long i = 0; i < GetNumFilled(); ++i)
        if (m_ppAssets[i] != nullptr && (ID == 0 || m_ppAssets[i]->GetTypeID() == ID))
            ++count;
    return count;
}

// Null slots do not count against the block, so an empty one reports true.
bool tZQAssetBlock::AreAssetsAllValid() const
{
    for (long i = 0; i < GetNumFilled(); ++i)
        if (m_ppAssets[i] != nullptr && !m_ppAssets[i]->IsValid())
            return false;
    return true;
}
