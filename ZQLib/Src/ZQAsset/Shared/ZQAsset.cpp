/*
 * Carries assets and their chunks from creation to release. Types make assets and chunks.
 * References are counted, and DoRelease deletes an asset once its count is zero, FLAG_RELEASE is
 * set and no chunk is left. A chunk that others refer to refuses to go, so its asset waits until
 * the last referring chunk or asset unlinks itself and calls DoRelease again. Two mutex-guarded
 * lists defer work: SafeRelease to a later frame swap, finalising to the graphics thread.
 * Referenceable assets mirror another asset's chunks, and the rest covers unique names, sorted
 * group buckets and chunk iteration.
 */
#include "ZQAsset/ZQAsset.h"

#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQThread/ZQThread.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Deferred releases: three queues, each in the order of the SafeRelease calls; the next frame swap processes
// queue s_SafeReleaseCurrentFrame.
struct tSafeReleaseState
{
    tZQMutex Mutex{"AssetSafeReleaseMutex"};
    std::vector<tZQAsset*> Queues[3];
    // Index from 0 to 2 of the queue that the next swap drains; it moves on only after that queue
    // is empty.
    int32_t CurrentFrame = 0;
    bool bRegistered = false;
};

// Built at the first call, so it does not depend on the order in which static objects of other
// source files are constructed.
tSafeReleaseState& SafeReleaseState()
{
    static tSafeReleaseState s_State;
    return s_State;
}

struct tFinaliseState
{
    tZQMutex Mutex{"AssetMutex"};
    std::vector<tZQAsset*> List; // oldest first
};

tFinaliseState& FinaliseState()
{
    static tFinaliseState s_State;
    return s_State;
}

// Takes no lock itself, so the caller must hold the state's mutex while the three queues are
// walked.
bool QueuedAnywhere(const tSafeReleaseState& rState, const tZQAsset* pAsset)
{
    for (const auto& rQueue : rState.Queues)
        for (const tZQAsset* p : rQueue)
            if (p == pAsset)
                return true;
    return false;
}

// The result buffer of GetUniqueName. Each call overwrites it, so a caller that needs the name for
// longer must copy it.
char s_UniqueName[tZQAssetName::MAX_CHARS + 1];
} // namespace

// ---- Types -----------------------------------------------------------------------------------------------------

tZQAsset::tType::tType(uint32_t ID, const char* pName)
    : m_ID(ID), m_pTypeName(pName), m_pChunkTypes(nullptr), m_pNext(nullptr)
{
}

tZQAsset::tType::~tType() = default;

// The search begins at this type, not at a stored head, so it must be called on the first type of
// the list to see them all.
tZQAsset::tType* tZQAsset::tType::Find(uint32_t ID)
{
    for (tType* p = this; p != nullptr; p = p->m_pNext)
        if (p->m_ID == ID)
            return p;
    return nullptr;
}

// Puts the type at the head, so of two chunk types with the same ID the one registered last is
// found. The type is linked, not copied, and must outlive this list.
void tZQAsset::tType::RegisterChunkType(tChunk::tType* pChunkType)
{
    pChunkType->m_pNext = m_pChunkTypes;
    m_pChunkTypes = pChunkType;
}

tZQAsset::tChunk::tType* tZQAsset::tType::FindChunkType(int32_t ID) const
{
    return m_pChunkTypes != nullptr ? m_pChunkTypes->Find(ID) : nullptr;
}

// The asset is registered with the pool only after DoCreate has succeeded; a null from DoCreate is
// handed on to the caller.
tZQAsset* tZQAsset::tType::Create(const char* pAssetName, const char* pPath)
{
    tZQAsset* pAsset = DoCreate(pAssetName);
    if (pAsset != nullptr)
        tZQAssetPool::RegisterAsset(*pAsset, pPath);
    return pAsset;
}

tZQAsset::tChunk::tType::tType(int32_t ID, const char* pName)
    : m_NumOf(0), m_KeepAfterLoad(false), m_ChunkID(ID), m_pTypeName(pName), m_pNext(nullptr)
{
}

tZQAsset::tChunk::tType::~tType() = default;

tZQAsset::tChunk::tType* tZQAsset::tChunk::tType::Find(int32_t ID)
{
    for (tType* p = this; p != nullptr; p = p->m_pNext)
        if (p->m_ChunkID == ID)
            return p;
    return nullptr;
}

// ---- Assets ----------------------------------------------------------------------------------------------------

tZQAsset::tZQAsset(const char* pName)
    : m_pGroup(nullptr), m_pPrev(nullptr), m_pNext(nullptr), m_Name(), m_pChunks(nullptr), m_pLastChunk(nullptr),
      m_References(0), m_Flags(0)
{
    m_Name.SetName(pName);
}

tZQAsset::~tZQAsset()
{
    // A listed asset that goes before the graphics thread finalised it must not be finalised afterwards.
    RemoveFromFinaliseList();
    // DoRelease arrives here with the list already empty. The loop serves assets destroyed in
    // another way and deletes the chunks directly, without the Reset and unlinking that
    // tChunk::Release performs.
    while (m_pChunks != nullptr)
    {
        tChunk* pNext = m_pChunks->m_pNext;
        delete m_pChunks;
        m_pChunks = pNext;
    }
    m_pLastChunk = nullptr;
}

tZQWorldProcessAPI* tZQAsset::GetProcessAPI()
{
    return nullptr;
}

void tZQAsset::EndAssetBrowser() {}

tZQAssetEx* tZQAsset::GetAssetEx()
{
    return nullptr;
}

tZQAssetReferenceable* tZQAsset::GetAssetReferenceable()
{
    return nullptr;
}

long tZQAsset::SaveExpanded(long (*)(void*, long), long*)
{
    return -1;
}

void tZQAsset::Preview(float&, float&) {}

void tZQAsset::DebugSelectAsset(tZQAssetDebugList&) {}

void tZQAsset::Reset() {}

long tZQAsset::DoGetSize()
{
    return 0;
}

bool tZQAsset::StartLoad(tZQAssetFile&, long, long)
{
    return true;
}

bool tZQAsset::EndLoad(bool)
{
    return true;
}

// The base version needs no graphics work and only marks the asset valid; StartReset takes the
// mark away again.
void tZQAsset::Finalise()
{
    SetFlagBits(FLAG_VALID, true);
}

// A single atomic operation changes the given bits, so threads that set or clear different flags
// at the same time do not lose each other's change.
void tZQAsset::SetFlagBits(uint8_t Bits, bool bSet)
{
    if (bSet)
        m_Flags.fetch_or(Bits);
    else
        m_Flags.fetch_and(static_cast<uint8_t>(~Bits));
}

void tZQAsset::SetSafeToReload(bool b)
{
    SetFlagBits(FLAG_SAFE_TO_RELOAD, b);
}

void tZQAsset::SetIgnoreReload(bool b)
{
    SetFlagBits(FLAG_IGNORE_RELOAD, b);
}

void tZQAsset::IncRef()
{
    m_References.fetch_add(1);
}

// Returns true only when the asset has been deleted, after which the caller must not touch it. A
// count of zero alone does not free it: DoRelease also wants FLAG_RELEASE, so an asset nobody has
// called Release on stays in memory with no references.
bool tZQAsset::DecRef()
{
    ZQASSERTF(m_References.load() > 0, ("Warning asset %s has negative reference count", GetName()));
    // The decision uses the result of the subtraction itself, not a second read. If two threads
    // drop the last two references, one sees 1 and returns, the other sees 0 and goes on to
    // release.
    const int16_t now = static_cast<int16_t>(m_References.fetch_sub(1) - 1);
    if (now > 0)
        return false;
    // Must come before DoRelease, since a queue entry left behind would point to a deleted asset.
    if (GetFlags() & FLAG_SAFE_RELEASE_QUEUED)
        RemoveFromSafeRelease();
    tZQAssetPoolLock lock;
    return DoRelease(nullptr);
}

// The flag is set before the count drops because DoRelease tests it. With other references left,
// the flag stays and the DecRef that later reaches zero frees the asset.
void tZQAsset::Release()
{
    SetFlagBits(FLAG_RELEASE, true);
    DecRef();
}

// Releases chunks from the head up to and including pLast, or the whole list when pLast is null,
// and returns true if any chunk is left. Chunks that refuse are relinked in their old order. With
// chunks A, B, C, pLast B and A refusing, B is deleted and the list becomes A, C.
bool tZQAsset::ReleaseChunks(tChunk* pLast)
{
    tChunk* pKeptHead = nullptr;
    tChunk* pKeptTail = nullptr;
    tChunk* pChunk = m_pChunks;
    bool bStop = false;
    while (pChunk != nullptr && !bStop)
    {
        // The successor is read and the chunk detached first, because a successful Release deletes
        // the chunk.
        tChunk* pNext = pChunk->m_pNext;
        bStop = pChunk == pLast;
        pChunk->m_pNext = nullptr;
        if (!pChunk->Release())
        {
            if (pKeptTail != nullptr)
                pKeptTail->m_pNext = pChunk;
            else
                pKeptHead = pChunk;
            pKeptTail = pChunk;
        }
        pChunk = pNext;
    }
    // The kept chunks, then the part of the list the walk did not reach.
    if (pKeptTail != nullptr)
        pKeptTail->m_pNext = pChunk;
    else
        pKeptHead = pChunk;
    m_pChunks = pKeptHead;
    // The old tail may have been deleted, so it is found again by walking what remains;
    // CreateChunk appends to it.
    m_pLastChunk = nullptr;
    for (tChunk* p = m_pChunks; p != nullptr; p = p->m_pNext)
        m_pLastChunk = p;
    return m_pChunks != nullptr;
}

// Returns true when the asset has deleted itself. On false it may still have lost some chunks; a
// later call, made when a referring chunk or asset unlinks itself, continues with those that are
// left. DecRef and the unlinking code hold the pool lock around it.
bool tZQAsset::DoRelease(tChunk* pReleasedChunk)
{
    if (m_References.load() > 0 || !(GetFlags() & FLAG_RELEASE))
        return false;
    if (ReleaseChunks(pReleasedChunk))
        return false;
    m_pLastChunk = nullptr;
    StartReset();
    // The successor is kept for RemoveAsset, while the neighbours are joined to each other here.
    // All links are cleared only after the group has been told.
    tZQAsset* pNext = m_pNext;
    if (m_pPrev != nullptr)
        m_pPrev->m_pNext = m_pNext;
    if (m_pNext != nullptr)
        m_pNext->m_pPrev = m_pPrev;
    if (m_pGroup != nullptr)
        m_pGroup->RemoveAsset(*this, pNext);
    m_pPrev = nullptr;
    m_pNext = nullptr;
    m_pGroup = nullptr;
    delete this;
    return true;
}

// Resets the contents before the valid flag goes. An asset still waiting in the finalise list is
// reported, since a later Finalise would mark it valid again after its reset.
void tZQAsset::StartReset()
{
    ZQASSERTF(!IsAssetInFinaliseList(this), ("7;Resetting an asset named %s that is in the finalise list", GetName()));
    Reset();
    SetFlagBits(FLAG_VALID, false);
}

// Writes the group's path followed by the asset's name, cut to fit and always terminated. The
// group's length counts its terminator: with a length of 5 and a name of 3 characters, the name
// starts at offset 4, over the old terminator, the new one goes to offset 7 and 8 is returned. The
// result adds the whole name even when it was cut.
long tZQAsset::GetPath(char* pPath, long Size, tZQAssetGroup* pRelative) const
{
    if (pPath == nullptr || Size < 1)
        return 0;
    if (m_pGroup == nullptr)
    {
        pPath[0] = 0;
        return 0;
    }
    const long length = m_pGroup->GetPath(pPath, Size, pRelative);
    const long nameLength = static_cast<long>(std::strlen(GetName()));
    const long end = length > 0 ? length - 1 : 0;
    const long room = Size - end;
    // With a room of 1 or less there is space for the terminator at most, so the group's path is
    // left as it is and the name is dropped.
    if (room > 1)
    {
        const long copy = nameLength < room - 1 ? nameLength : room - 1;
        std::memcpy(pPath + end, GetName(), static_cast<size_t>(copy));
        pPath[end + copy] = 0;
    }
    return length + nameLength;
}

long tZQAsset::GetSize()
{
    long size = DoGetSize();
    for (tChunk* p = m_pChunks; p != nullptr; p = p->m_pNext)
        size += p->DoGetSize();
    return size;
}

// ---- Chunks of an asset ----------------------------------------------------------------------------------------

tZQAsset::tChunk* tZQAsset::FindChunk(int32_t ID, int32_t ChunkType, bool CreateIfNotFound)
{
    tChunk* pChunk = m_pChunks != nullptr ? m_pChunks->Find(ID, ChunkType) : nullptr;
    if (pChunk == nullptr && CreateIfNotFound)
        pChunk = CreateChunk(ChunkType, ID);
    return pChunk;
}

// Appends at the tail, so chunks keep their order of creation. Returns null when the asset's type
// has no such chunk type registered or DoCreate gives nothing, and the list is then unchanged.
tZQAsset::tChunk* tZQAsset::CreateChunk(int32_t ChunkTypeID, int32_t LocalID)
{
    tChunk::tType* pType = GetType()->FindChunkType(ChunkTypeID);
    if (pType == nullptr)
        return nullptr;
    tChunk* pChunk = pType->DoCreate(LocalID, *this);
    if (pChunk == nullptr)
        return nullptr;
    pChunk->m_pNext = nullptr;
    if (m_pLastChunk != nullptr)
        m_pLastChunk->m_pNext = pChunk;
    else
        m_pChunks = pChunk;
    m_pLastChunk = pChunk;
    return pChunk;
}

// Rebuilds the list from the chunks that stay. With bOnlyOld set, a chunk goes only if it is
// marked old and no other chunk refers to it.
void tZQAsset::ReleaseMarkedChunks(bool bOnlyOld)
{
    tChunk* pKeptHead = nullptr;
    tChunk* pKeptTail = nullptr;
    tChunk* pChunk = m_pChunks;
    m_pChunks = nullptr;
    while (pChunk != nullptr)
    {
        tChunk* pNext = pChunk->m_pNext;
        pChunk->m_pNext = nullptr;
        // The order of the tests matters: Release deletes the chunk when it succeeds, so it may be
        // reached only for an old one.
        if (!bOnlyOld || !pChunk->IsOld() || !pChunk->Release())
        {
            if (pKeptTail != nullptr)
                pKeptTail->m_pNext = pChunk;
            else
                pKeptHead = pChunk;
            pKeptTail = pChunk;
        }
        pChunk = pNext;
    }
    m_pChunks = pKeptHead;
    m_pLastChunk = pKeptTail;
}

void tZQAsset::DeleteChunk(tChunk* pChunk)
{
    tChunk* pPrev = nullptr;
    for (tChunk* p = m_pChunks; p != nullptr; pPrev = p, p = p->m_pNext)
    {
        if (p != pChunk)
            continue;
        tChunk* pNext = p->m_pNext;
        // A refusal leaves the list untouched. The successor was read beforehand because a
        // successful Release deletes the chunk, and only then are the links around it closed.
        if (!p->Release())
            return;
        if (pPrev != nullptr)
            pPrev->m_pNext = pNext;
        else
            m_pChunks = pNext;
        if (m_pLastChunk == pChunk)
            m_pLastChunk = pPrev;
        return;
    }
}

// First half of a mark and sweep: what is not marked current again before DeleteOldChunks is
// dropped. tZQAssetReferenceable::Reference uses the pair to remove chunks its source no longer
// has.
void tZQAsset::MarkChunksAsOld()
{
    for (tChunk* p = m_pChunks; p != nullptr; p = p->m_pNext)
        p->MarkAsOld();
}

void tZQAsset::DeleteOldChunks()
{
    ReleaseMarkedChunks(true);
}

// ---- Deferred release ------------------------------------------------------------------------------------------

void tZQAsset::SafeRelease()
{
    tSafeReleaseState& rState = SafeReleaseState();
    rState.Mutex.Lock();
    // Tested and set under the mutex, so the frame-swap function is added once however many
    // threads call.
    if (!rState.bRegistered)
    {
        g_ZQCB_FrameSwap.AddFn(DoQueuedSafeReleases, nullptr);
        rState.bRegistered = true;
    }
    SetFlagBits(FLAG_SAFE_RELEASE_QUEUED, true);
    int32_t index = rState.CurrentFrame - 1;
    if (index < 0)
        index = 2;
    rState.Queues[index].push_back(this);
    rState.Mutex.Unlock();
}

// Drains the current queue from the front. A SafeRelease made by one of these releases goes into
// the queue behind this one, so it waits for a later swap and cannot prolong the loop.
long tZQAsset::DoQueuedSafeReleases(void*, void*)
{
    tSafeReleaseState& rState = SafeReleaseState();
    rState.Mutex.Lock();
    std::vector<tZQAsset*>& rQueue = rState.Queues[rState.CurrentFrame];
    while (!rQueue.empty())
    {
        tZQAsset* pAsset = rQueue.front();
        rQueue.erase(rQueue.begin());
        // An asset queued more than once stays marked until its last queued release, so that a release that
        // frees it takes the remaining entries out instead of leaving them to a freed asset.
        if (!QueuedAnywhere(rState, pAsset))
            pAsset->SetFlagBits(FLAG_SAFE_RELEASE_QUEUED, false);
        // The lock is not held across Release, which can delete the asset and change the queues
        // through RemoveFromSafeRelease. For that reason each pass looks at the queue afresh
        // instead of keeping an iterator.
        rState.Mutex.Unlock();
        pAsset->Release();
        rState.Mutex.Lock();
    }
    rState.CurrentFrame = (rState.CurrentFrame + 1) % 3;
    rState.Mutex.Unlock();
    return 0;
}

// Takes out every entry of this asset in all three queues and clears its queued flag. DecRef calls
// it when the count runs out while the flag is still set.
void tZQAsset::RemoveFromSafeRelease()
{
    tSafeReleaseState& rState = SafeReleaseState();
    rState.Mutex.Lock();
    [[maybe_unused]] bool bFound = false;
    for (auto& rQueue : rState.Queues)
    {
        for (auto it = rQueue.begin(); it != rQueue.end();)
        {
            if (*it == this)
            {
                it = rQueue.erase(it);
                bFound = true;
            }
            else
                ++it;
        }
    }
    SetFlagBits(FLAG_SAFE_RELEASE_QUEUED, false);
    rState.Mutex.Unlock();
    // Either outcome is reported: a found entry means more releases than references, and a missing
    // one means the flag and the queues disagree.
    ZQASSERTF(!bFound, ("Released asset '%s' whilst it was still in the SafeRelease queue! This remans Release and "
                        "SafeRelease were called too many times and is probably resulting in hanging pointers and "
                        "memory overwrites!",
                        GetName()));
    ZQASSERT(bFound, "Failed to find asset in safe release - bug threaded?");
}

// ---- Finalise list ---------------------------------------------------------------------------------------------

void tZQAsset::AddToFinaliseList(tZQAsset* pAsset)
{
    tFinaliseState& rState = FinaliseState();
    rState.Mutex.Lock();
    rState.List.push_back(pAsset);
    rState.Mutex.Unlock();
}

bool tZQAsset::IsAssetInFinaliseList(tZQAsset* pAsset)
{
    tFinaliseState& rState = FinaliseState();
    rState.Mutex.Lock();
    bool bFound = false;
    for (tZQAsset* p : rState.List)
        bFound = bFound || p == pAsset;
    rState.Mutex.Unlock();
    return bFound;
}

// Removes all entries of this asset, as AddToFinaliseList does not check for duplicates.
void tZQAsset::RemoveFromFinaliseList()
{
    tFinaliseState& rState = FinaliseState();
    rState.Mutex.Lock();
    for (auto it = rState.List.begin(); it != rState.List.end();)
        it = *it == this ? rState.List.erase(it) : it + 1;
    rState.Mutex.Unlock();
}

// Returns false without finalising anything when called off the graphics thread, while an assert
// is active, or when another thread holds the list; the assets then stay listed for a later call.
// An empty list gives true.
bool tZQAsset::FlushFinaliseList()
{
    const bool bGraphics = tZQThread::IsGraphicsThread();
    ZQASSERT(bGraphics, "Cannot finalise assets in a thread other than graphics owner");
    if (!bGraphics || ZQDebug_IsAssertActive())
        return false;
    tFinaliseState& rState = FinaliseState();
    // Does not wait, so the graphics thread is not held up by a thread that is using the list.
    if (!rState.Mutex.Lock(tZQMutex::WAIT_NONE))
        return false;
    // Taken one at a time, so that an asset that a Finalise frees leaves the list before it is reached.
    while (!rState.List.empty())
    {
        tZQAsset* pAsset = rState.List.front();
        // Taken off before Finalise runs, so an asset that resets itself there does not trip the
        // finalise-list check in StartReset.
        rState.List.erase(rState.List.begin());
        pAsset->Finalise();
    }
    rState.Mutex.Unlock();
    return true;
}

// ---- Names -----------------------------------------------------------------------------------------------------

const char* tZQAsset::GetUniqueName(const tZQAssetName& Name, uint32_t Type)
{
    char base[tZQAssetName::MAX_CHARS + 1];
    std::snprintf(base, sizeof base, "%s", Name.GetName());
    std::snprintf(s_UniqueName, sizeof s_UniqueName, "%s", base);
    tZQAsset* pFound = tZQAssetPool::Find(s_UniqueName, Type, false);
    if (pFound == nullptr)
        return s_UniqueName;
    // The asset was only looked up to see whether the name is taken, so the reference is given
    // back at once, as it is for each candidate below.
    pFound->DecRef();

    size_t length = std::strlen(base);
    while (length > 0 && base[length - 1] >= '0' && base[length - 1] <= '9')
        base[--length] = 0;
    for (int number = 2;; ++number)
    {
        char candidate[64];
        int written = std::snprintf(candidate, sizeof candidate, "%s%d", base, number);
        // Shortens the base until base and number fit in MAX_CHARS. A base that just fits with 9
        // loses its last character when the number becomes 10, and stays shortened for the numbers
        // after it.
        while (written > tZQAssetName::MAX_CHARS && length > 0)
        {
            base[--length] = 0;
            written = std::snprintf(candidate, sizeof candidate, "%s%d", base, number);
        }
        if (written > tZQAssetName::MAX_CHARS)
            return nullptr; // no base left that fits the number
        pFound = tZQAssetPool::Find(candidate, Type, false);
        if (pFound == nullptr)
        {
            std::memcpy(s_UniqueName, candidate, static_cast<size_t>(written) + 1);
            return s_UniqueName;
        }
        pFound->DecRef();
    }
}

// ---- Bucket walks ----------------------------------------------------------------------------------------------

tZQAsset* tZQAsset::Find(tZQAsset* pFirst, const tZQAssetName& Name, uint32_t Type)
{
    tZQAsset* p = pFirst;
    // The bucket is sorted in descending order: skip the greater names, then walk the run of equal ones.
    while (p != nullptr && p->m_Name.Compare(Name) > 0)
    {
        // A node linked to itself would keep the walk going for ever, so it is reported and
        // treated as not found.
        if (p->m_pNext == p)
        {
            ZQASSERT(false, "tZQAsset::Find, Asset linked list fault, Stuck in loop");
            return nullptr;
        }
        p = p->m_pNext;
    }
    while (p != nullptr && p->m_Name.Compare(Name) == 0)
    {
        if (Type == 0 || p->GetTypeID() == Type)
            return p;
        if (p->m_pNext == p)
        {
            ZQASSERT(false, "tZQAsset::Find, Asset linked list fault, Stuck in loop");
            return nullptr;
        }
        p = p->m_pNext;
    }
    return nullptr;
}

// Keeps the bucket in the descending order that Find relies on. The walk stops at the first name
// that is not greater, so a new asset goes in front of those with an equal name and is found
// before them.
void tZQAsset::InsertAsset(tZQAsset* pAsset, tZQAssetGroup* pGroup)
{
    // Masking the hash picks the bucket, which needs NUM_BUCKETS to be a power of two. With 16
    // buckets, for example, a hash of 43 would give bucket 11.
    tZQAsset*& rHead = pGroup->m_pAssets[pAsset->m_Name.GetHash() & (tZQAssetGroup::NUM_BUCKETS - 1)];
    tZQAsset* pPrev = nullptr;
    tZQAsset* p = rHead;
    // The whole bucket is checked before any link is changed, since inserting an asset twice would
    // tie the list into a loop.
    for (tZQAsset* q = rHead; q != nullptr; q = q->m_pNext)
    {
        if (q == pAsset)
        {
            ZQASSERTL(false, ASSERT_FATAL, "InsertAsset called to insert an asset that already exists");
            return;
        }
    }
    while (p != nullptr && p->m_Name.Compare(pAsset->m_Name) > 0)
    {
        pPrev = p;
        p = p->m_pNext;
    }
    pAsset->m_pPrev = pPrev;
    pAsset->m_pNext = p;
    if (p != nullptr)
        p->m_pPrev = pAsset;
    if (pPrev != nullptr)
        pPrev->m_pNext = pAsset;
    else
        rHead = pAsset;
}

// ---- Chunk objects ---------------------------------------------------------------------------------------------

tZQAsset::tChunk::tChunk(int32_t UniqueID, tZQAsset& rParent)
    : m_pParent(&rParent), m_UniqueID(UniqueID), m_pNext(nullptr), m_pRefChild(nullptr), m_pRefSibling(nullptr),
      m_pRefParent(nullptr), m_Flags(0)
{
}

tZQAsset::tChunk::~tChunk() = default;

long tZQAsset::tChunk::SaveExpanded(long (*)(void*, long), long*)
{
    return 0;
}

void tZQAsset::tChunk::Preview(float&, float&) {}

void tZQAsset::tChunk::DebugSelectChunk(tZQAssetDebugList&) {}

long tZQAsset::tChunk::DoGetSize()
{
    return 0;
}

unsigned long tZQAsset::tChunk::StartReference(tZQAsset&, tZQAsset&, unsigned long)
{
    return 0;
}

bool tZQAsset::tChunk::EndReference(tZQAsset&, unsigned long, tChunk*)
{
    return true;
}

void tZQAsset::tChunk::Reset() {}

void tZQAsset::tChunk::ResetToDefault() {}

void tZQAsset::tChunk::SetValid(bool bValid)
{
    if (bValid)
        m_Flags |= FLAG_VALID;
    else
        m_Flags &= static_cast<uint16_t>(~FLAG_VALID);
}

tZQAsset::tChunk* tZQAsset::tChunk::Find(int32_t ID, int32_t ChunkTypeID)
{
    for (tChunk* p = this; p != nullptr; p = p->m_pNext)
        if (p->m_UniqueID == ID && p->GetType()->GetID() == ChunkTypeID)
            return p;
    return nullptr;
}

// Refuses while other chunks refer to this one. On true the chunk has deleted itself, but its
// asset's list has not been changed, so the caller must have saved the successor and must repair
// the links.
bool tZQAsset::tChunk::Release()
{
    if (m_pRefChild != nullptr)
        return false;
    StartReset();
    delete this;
    return true;
}

// Clears the contents and cuts the link to the chunk this one refers to. If that chunk has no
// referrers left, its asset gets another chance to be released.
void tZQAsset::tChunk::StartReset()
{
    Reset();
    if (m_pRefParent != nullptr)
    {
        tChunk* pParent = m_pRefParent;
        // Walks the addresses of the links, so removing the first child and removing a later one
        // are the same assignment.
        tChunk** ppLink = &pParent->m_pRefChild;
        while (*ppLink != nullptr && *ppLink != this)
            ppLink = &(*ppLink)->m_pRefSibling;
        if (*ppLink == this)
            *ppLink = m_pRefSibling;
        m_pRefSibling = nullptr;
        m_pRefParent = nullptr;
        m_Flags &= static_cast<uint16_t>(~FLAG_REFERENCING);
        if (pParent->m_pRefChild == nullptr)
        {
            tZQAssetPoolLock lock;
            // Does nothing unless that asset has no references left and is flagged for release. It
            // may delete pParent and its asset, so neither is used afterwards.
            pParent->m_pParent->DoRelease(pParent);
        }
    }
    m_pRefParent = nullptr;
    m_Flags &= static_cast<uint16_t>(~FLAG_REFERENCING);
    MarkAsCurrent();
}

// Called on the source chunk, and makes its counterpart in rNew. The result of StartReference
// decides: 0 fails, 3 finds or creates a counterpart, 7 also links it as a child of this chunk,
// and 1 goes to EndReference with a null counterpart. The default StartReference returns 0, so a
// chunk class must override it to be referenced.
bool tZQAsset::tChunk::Reference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags)
{
    const unsigned long r = StartReference(rNew, rFrom, Flags);
    if (r == 0)
        return false;
    tChunk* pCounterpart = nullptr;
    if ((r & 3) == 3)
    {
        pCounterpart = rNew.FindChunk(m_UniqueID, GetType()->GetID(), true);
        if (pCounterpart == nullptr)
        {
            ZQASSERT(false, "Failed to create or find chunk");
        }
        else if (pCounterpart->m_pRefChild != nullptr)
        {
            ZQASSERT(false, "You can not make this a refernece since others refer to it.");
            return false;
        }
        else if (pCounterpart->m_pRefParent == this)
        {
            // Already linked to this chunk: marking it current is enough to keep it from being
            // swept by DeleteOldChunks.
            pCounterpart->MarkAsCurrent();
            return true;
        }
        else
            pCounterpart->StartReset();
    }
    if (!EndReference(rNew, Flags, pCounterpart))
        return false;
    // Linked only after EndReference has succeeded. From here this chunk cannot be released until
    // the counterpart is reset.
    if (r == 7 && pCounterpart != nullptr)
    {
        pCounterpart->m_pRefSibling = m_pRefChild;
        m_pRefChild = pCounterpart;
        pCounterpart->m_pRefParent = this;
        pCounterpart->m_Flags |= FLAG_REFERENCING;
    }
    if (pCounterpart != nullptr)
        pCounterpart->MarkAsCurrent();
    return true;
}

// ---- Referenceable assets --------------------------------------------------------------------------------------

tZQAssetReferenceable::tZQAssetReferenceable(const char* pName)
    : tZQAsset(pName), m_RefFlags(0), m_pRefChild(nullptr), m_pRefSibling(nullptr), m_pRefParent(nullptr)
{
}

bool tZQAssetReferenceable::StartReference(tZQAsset&, unsigned long)
{
    return false;
}

bool tZQAssetReferenceable::EndReference(tZQAsset&, unsigned long, bool ErrorOccured)
{
    return !ErrorOccured;
}

bool tZQAssetReferenceable::LoadReferenceData(tZQAssetFile&, long)
{
    return true;
}

// Holds the release back while other assets refer to this one, except when the only one is its own
// self reference, which is released first.
bool tZQAssetReferenceable::DoRelease(tChunk* pReleasedChunk)
{
    if (GetReferenceCount() < 1 && FlaggedForRelease() && m_pRefChild != nullptr)
    {
        tZQAssetReferenceable* pChild = m_pRefChild;
        if ((pChild->GetFlags() & FLAG_SELF_REFERENCE) && pChild->m_pRefSibling == nullptr)
        {
            // The temporary reference keeps this asset alive. Releasing the child unlinks it and
            // calls DoRelease on this asset, which would otherwise find a count of 0 and delete it
            // in the middle of this function; with 1 that call returns at once.
            m_References.fetch_add(1);
            pChild->SetFlagBits(FLAG_RELEASE, true);
            if (pChild->DecRef() && m_pRefChild == pChild)
                m_pRefChild = nullptr;
            m_References.fetch_sub(1);
        }
        if (m_pRefChild != nullptr)
        {
            ZQASSERT(GetReferenceCount() != 0, "DoRelease Failed, refcount == 0 - Unreleased dependency");
            return false;
        }
    }
    return tZQAsset::DoRelease(pReleasedChunk);
}

// Resets the asset, then leaves the parent's child list. When the last child leaves, a parent
// whose release was held back for its children is tried again.
void tZQAssetReferenceable::StartReset()
{
    tZQAsset::StartReset();
    if (m_pRefParent == nullptr)
        return;
    tZQAssetReferenceable* pParent = m_pRefParent;
    tZQAssetReferenceable** ppLink = &pParent->m_pRefChild;
    while (*ppLink != nullptr && *ppLink != this)
        ppLink = &(*ppLink)->m_pRefSibling;
    if (*ppLink == this)
        *ppLink = m_pRefSibling;
    m_pRefSibling = nullptr;
    m_pRefParent = nullptr;
    if (pParent->m_pRefChild == nullptr)
    {
        tZQAssetPoolLock lock;
        pParent->DoRelease(nullptr);
    }
}

// Makes this asset a reference to rFrom. An asset that others refer to cannot become one, and one
// that already refers to rFrom is left as it is. Otherwise it is reset, which also detaches it
// from an earlier parent, and its chunks are matched with those of rFrom.
bool tZQAssetReferenceable::Reference(tZQAssetReferenceable& rFrom, unsigned long Flags)
{
    if (m_pRefChild != nullptr)
    {
        ZQASSERT(false, "You can not make this asset a refernece since other assets refer to it.");
        return false;
    }
    if (m_pRefParent == &rFrom)
        return true;
    StartReset();
    ZQASSERTL(Flags <= 0xFF, ASSERT_FATAL, "Bit overflow in flags - 8 bit max");
    m_RefFlags = static_cast<uint8_t>(Flags & 0xFF);
    if (!StartReference(rFrom, Flags))
        return false;
    // Each source chunk marks its counterpart current, so the sweep after the loop removes only
    // chunks without a source. It also runs after a failure, before EndReference is told of the
    // error.
    MarkChunksAsOld();
    bool bChunkFailed = false;
    for (tChunk* p = rFrom.GetFirstChunk(); p != nullptr; p = p->Next())
    {
        if (!p->Reference(*this, rFrom, Flags))
        {
            ZQASSERT(false, "Failed to reference chunk");
            bChunkFailed = true;
            break;
        }
    }
    DeleteOldChunks();
    if (!EndReference(rFrom, Flags, bChunkFailed))
        return false;
    // Reached only when EndReference accepts the result, so a refused reference does not hold back
    // the release of rFrom.
    m_pRefSibling = rFrom.m_pRefChild;
    rFrom.m_pRefChild = this;
    m_pRefParent = &rFrom;
    SetFlagBits(FLAG_VALID, true);
    return true;
}

// Makes a new asset of the same type that refers to this one. The flag lets DoRelease take it
// along when it is the only child left. Returns null if the pool gives no asset or the new one is
// not referenceable.
tZQAssetReferenceable* tZQAssetReferenceable::SelfReference(const char* pName, unsigned long Flags)
{
    tZQAsset* pNew = tZQAssetPool::Reference(pName, GetTypeID(), *this, Flags);
    if (pNew == nullptr)
        return nullptr;
    pNew->SetFlagBits(FLAG_SELF_REFERENCE, true);
    return pNew->GetAssetReferenceable();
}

// ---- Chunk iteration -------------------------------------------------------------------------------------------

tZQAssetChunkIteratorBase::tZQAssetChunkIteratorBase(const tZQAsset* pAsset)
    : m_pAsset(pAsset), m_pNext(nullptr), m_ChunkTypeID(0)
{
    GoToStart();
}

tZQAssetChunkIteratorBase::tZQAssetChunkIteratorBase(const tZQAsset* pAsset, int32_t ChunkTypeID)
    : m_pAsset(pAsset), m_pNext(nullptr), m_ChunkTypeID(ChunkTypeID)
{
    GoToStart();
}

// Chunk type 0 means no filter, so the walk then stops at whatever chunk it stands on.
void tZQAssetChunkIteratorBase::SkipToWanted()
{
    while (m_pNext != nullptr && m_ChunkTypeID != 0 && m_pNext->GetType()->GetID() != m_ChunkTypeID)
        m_pNext = m_pNext->Next();
}

void tZQAssetChunkIteratorBase::GoToStart()
{
    m_pNext = m_pAsset != nullptr ? m_pAsset->GetFirstChunk() : nullptr;
    SkipToWanted();
}

// The iterator already stands on the following match when a chunk is returned, so the returned
// chunk may be deleted before the next call. Once the end is reached, or for a null asset, it
// keeps returning null.
tZQAsset::tChunk* tZQAssetChunkIteratorBase::GetNext()
{
    tZQAsset::tChunk* pResult = m_pNext;
    if (m_pNext != nullptr)
    {
        m_pNext = m_pNext->Next();
        SkipToWanted();
    }
    return pResult;
}
