/*
 * Keeps assets in a tree of named groups, where each group holds a linked list of child groups and
 * a hash table of assets. The group's public operations take the pool lock and call one another
 * while holding it, so the lock must allow nesting on one thread. A group whose m_AutoDelete is
 * zero deletes itself once its last asset or child is gone, and that can run on up the tree,
 * though never to the root. Any call that removes an asset or a group may therefore leave the
 * caller's group pointer dead.
 */
#include "ZQAsset/ZQAsset.h"

#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstring>

namespace
{
// Appends to a caller's buffer, dropping what does not fit and counting everything.
struct tPathWriter
{
    char* pBuffer;
    long Length;
    long Used = 0;

    // Used keeps counting after the buffer is full, so that Finish can report the size that would
    // have been needed.
    void Put(const char* pText)
    {
        for (; *pText != 0; ++pText)
        {
            if (Used < Length - 1)
                pBuffer[Used] = *pText;
            ++Used;
        }
    }
    long Finish()
    {
        if (Length > 0)
            pBuffer[Used < Length - 1 ? Used : Length - 1] = 0;
        return Used + 1;
    }
};

int32_t Depth(const tZQAssetGroup* pGroup)
{
    int32_t depth = 0;
    for (; pGroup->GetParent() != nullptr; pGroup = pGroup->GetParent())
        ++depth;
    return depth;
}

// A group counts as its own ancestor here, which gives WritePath its case of zero levels.
bool IsSelfOrAncestorOf(const tZQAssetGroup* pGroup, const tZQAssetGroup* pOf)
{
    for (; pOf != nullptr; pOf = pOf->GetParent())
        if (pOf == pGroup)
            return true;
    return false;
}

void WritePath(const tZQAssetGroup* pGroup, tPathWriter& rOut, const tZQAssetGroup* pRelativeTo)
{
    if (pRelativeTo == nullptr)
    {
        if (pGroup->GetParent() == nullptr)
        {
            rOut.Put("\\\\");
            return;
        }
        WritePath(pGroup->GetParent(), rOut, nullptr);
    }
    else if (IsSelfOrAncestorOf(pGroup, pRelativeTo))
    {
        // Depth counts steps to the root, so the difference is the number of levels to climb from
        // pRelativeTo up to pGroup.
        const int32_t levels = Depth(pRelativeTo) - Depth(pGroup);
        if (levels == 0)
            rOut.Put(".\\");
        for (int32_t i = 0; i < levels; ++i)
            rOut.Put("..\\");
        return;
    }
    else
        WritePath(pGroup->GetParent(), rOut, pRelativeTo);
    rOut.Put(pGroup->GetName());
    rOut.Put("\\");
}
} // namespace

tZQAssetGroup::tZQAssetGroup(const tZQAssetName& Name, tZQAssetGroup* pParent, bool AutoDelete)
    : m_NumAssets(0), m_TotalMem(0), m_AssetMem(0), m_Name(Name), m_pAssets{}, m_pNext(nullptr), m_pPrev(nullptr),
      m_pParent(pParent), m_pChild(nullptr), m_AutoDelete(AutoDelete ? 0 : 1)
{
    // A new group goes in at the head of its parent's list. A group without a parent is the root.
    if (pParent != nullptr)
    {
        m_pNext = pParent->m_pChild;
        if (m_pNext != nullptr)
            m_pNext->m_pPrev = this;
        pParent->m_pChild = this;
    }
}

tZQAssetGroup::~tZQAssetGroup()
{
    // Only the root has no parent at this point, because the links are cleared further down, after
    // this test.
    if (m_pParent == nullptr)
        return; // the root lives as long as the program
    ZQASSERTL(m_NumAssets == 0, ASSERT_FATAL, "You can not delete a group which contains assets");
    ZQASSERTL(m_pChild == nullptr, ASSERT_FATAL,
              "You can not delete a group which has a child group, delete the child(ren) first");
    // Without a previous sibling this group heads the list, so the parent's own pointer has to
    // move on instead.
    if (m_pPrev != nullptr)
        m_pPrev->m_pNext = m_pNext;
    else
        m_pParent->m_pChild = m_pNext;
    if (m_pNext != nullptr)
        m_pNext->m_pPrev = m_pPrev;
    // The parent is remembered before the links are cleared, as it is still needed for the test
    // below.
    tZQAssetGroup* pParent = m_pParent;
    m_pParent = m_pNext = m_pPrev = nullptr;
    // The parent may have stayed alive only because of this child. Deleting it runs this
    // destructor again one level up, until a group is still in use, is not set to delete itself,
    // or is the root.
    if (pParent->m_pChild == nullptr && pParent->m_pParent != nullptr && pParent->m_AutoDelete == 0 &&
        pParent->m_NumAssets == 0)
        delete pParent;
}

// Returns the existing child of that name, if there is one, and then ignores AutoDelete.
// CheckedDoesNotExist skips the search, so a caller passing true must be sure of it, or two
// children will share a name. The lock covers search and creation together, so two threads cannot
// both add the name.
tZQAssetGroup* tZQAssetGroup::CreateGroup(const tZQAssetName& rName, bool CheckedDoesNotExist, bool AutoDelete)
{
    tZQAssetPoolLock lock;
    if (!CheckedDoesNotExist)
    {
        if (tZQAssetGroup* pExisting = FindGroup(rName))
            return pExisting;
    }
    return new tZQAssetGroup(rName, this, AutoDelete);
}

// Looks at direct children only. The result carries no reference, so it can go stale once the lock
// is released.
tZQAssetGroup* tZQAssetGroup::FindGroup(const tZQAssetName& rName) const
{
    tZQAssetPoolLock lock;
    for (tZQAssetGroup* p = m_pChild; p != nullptr; p = p->m_pNext)
        if (p->m_Name.Compare(rName) == 0)
            return p;
    return nullptr;
}

tZQAsset* tZQAssetGroup::FindAsset(const tZQAssetName& rName, uint32_t Type) const
{
    tZQAssetPoolLock lock;
    // The mask picks a bucket only if NUM_BUCKETS is a power of two.
    tZQAsset* pAsset = tZQAsset::Find(m_pAssets[rName.GetHash() & (NUM_BUCKETS - 1)], rName, Type);
    // The caller receives a reference and has to give it back with DecRef.
    if (pAsset != nullptr)
        pAsset->IncRef();
    return pAsset;
}

tZQAsset* tZQAssetGroup::FindAsset(const char* pPath, uint32_t Type) const
{
    tZQAssetPoolLock lock;
    tZQAssetGroup* pGroup = const_cast<tZQAssetGroup*>(this);
    // The name is built with the address of pGroup, so the search below uses whichever group is
    // left there, and null means there is nowhere to look.
    const tZQAssetName name(pPath, &pGroup, false);
    return pGroup != nullptr ? pGroup->FindAsset(name, Type) : nullptr;
}

void tZQAssetGroup::InsertAsset(tZQAsset& rAsset)
{
    tZQAssetPoolLock lock;
    const int32_t before = m_NumAssets;
    tZQAsset* pHead = m_pAssets[rAsset.GetAName().GetHash() & (NUM_BUCKETS - 1)];
    for (tZQAsset* p = pHead; p != nullptr; p = p->GetNextInBucket())
        if (p == &rAsset)
            return (void)tZQAsset::InsertAsset(&rAsset, this); // reports the double insertion
    rAsset.m_pGroup = this;
    tZQAsset::InsertAsset(&rAsset, this);
    // Set from the count taken at the start, so it ends exactly one higher whatever the call above
    // does to it. The double insertion returns earlier and does not reach this.
    m_NumAssets = before + 1;
}

// Only replaces the head of the bucket; an asset further down the chain has to be unlinked by the
// caller. pNew is the asset that becomes the head.
void tZQAssetGroup::RemoveAsset(tZQAsset& rOld, tZQAsset* pNew)
{
    tZQAssetPoolLock lock;
    tZQAsset*& rHead = m_pAssets[rOld.GetAName().GetHash() & (NUM_BUCKETS - 1)];
    if (rHead == &rOld)
        rHead = pNew;
    --m_NumAssets;
    // This can delete the group, so nothing may use its members afterwards, here or in the caller.
    if (m_AutoDelete == 0 && m_NumAssets == 0 && m_pChild == nullptr && m_pParent != nullptr)
        delete this;
}

// A null pBuffer only measures. The result includes the terminator, so it can be used directly to
// size the buffer for a second call.
long tZQAssetGroup::GetPath(char* pBuffer, long Length, const tZQAssetGroup* pRelativeTo) const
{
    tZQAssetPoolLock lock;
    tPathWriter out{pBuffer, pBuffer != nullptr ? Length : 0};
    WritePath(this, out, pRelativeTo);
    return out.Finish();
}

long tZQAssetGroup::GetAssetsSize(bool Refresh)
{
    tZQAssetPoolLock lock;
    // Zero means not yet computed. Adding or removing assets does not reset the figure, so Refresh
    // is needed to get the current one.
    if (!Refresh && m_AssetMem != 0)
        return m_AssetMem;
    long size = 0;
    for (tZQAsset* pBucket : m_pAssets)
        for (tZQAsset* p = pBucket; p != nullptr; p = p->GetNextInBucket())
            size += p->GetSize();
    m_AssetMem = static_cast<int32_t>(size);
    return size;
}

long tZQAssetGroup::GetTotalSize(bool Refresh)
{
    tZQAssetPoolLock lock;
    if (!Refresh && m_TotalMem != 0)
        return m_TotalMem;
    // Covers the group object, its assets and everything below it. Passing true downwards brings
    // the cached figures of the whole subtree up to date as well.
    long size = static_cast<long>(sizeof(tZQAssetGroup)) + GetAssetsSize(true);
    for (tZQAssetGroup* p = m_pChild; p != nullptr; p = p->m_pNext)
        size += p->GetTotalSize(true);
    m_TotalMem = static_cast<int32_t>(size);
    return size;
}

int32_t tZQAssetGroup::GetNumGroups() const
{
    tZQAssetPoolLock lock;
    int32_t count = 0;
    for (tZQAssetGroup* p = m_pChild; p != nullptr; p = p->m_pNext)
        ++count;
    return count;
}

// Deletes the children first, then this group if it is empty. A group that cannot go yet is set to
// delete itself later, and false is returned. After true the object no longer exists.
bool tZQAssetGroup::Delete(bool AssertOnError)
{
    tZQAssetPoolLock lock;
    for (tZQAssetGroup* pChild = m_pChild; pChild != nullptr;)
    {
        // Taken beforehand, because the child may be freed by its own Delete.
        tZQAssetGroup* pNext = pChild->m_pNext;
        ++m_AutoDelete; // this group must not vanish while its children go
        pChild->Delete(AssertOnError);
        --m_AutoDelete;
        pChild = pNext;
    }
    if (IsEmpty() && m_pParent != nullptr)
    {
        // The pool must not be left pointing at a freed group, so its current group falls back to
        // the root and the secondary search group to none.
        if (tZQAssetPool::GetCurrentGroup() == this)
            tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        if (tZQAssetPool::GetSecondarySearchGroup() == this)
            tZQAssetPool::SetSecondarySearchGroup(nullptr);
        delete this;
        return true;
    }
    if (m_pParent == nullptr)
        return false;
    // From now on the group goes by itself when its last asset or child is removed.
    m_AutoDelete = 0;
    if (AssertOnError)
    {
        char message[2048];
        if (m_NumAssets != 0)
        {
            int written = std::snprintf(message, sizeof message,
                                        "Could not delete group '%s' because it contains assets (", GetName());
            int listed = 0;
            bool more = false;
            for (tZQAsset* pBucket : m_pAssets)
                for (tZQAsset* p = pBucket; p != nullptr; p = p->GetNextInBucket())
                {
                    if (listed == 5)
                    {
                        more = true;
                        // Goes on without listing more, since a break would only leave the inner
                        // loop. Seven assets give five names followed by the dots.
                        continue;
                    }
                    written += std::snprintf(message + written, sizeof message - static_cast<size_t>(written), "%s%s",
                                             listed ? ", " : "", p->GetName());
                    ++listed;
                }
            std::snprintf(message + written, sizeof message - static_cast<size_t>(written), "%s", more ? "...)" : ")");
            ZQASSERTF(false, ("%s", message));
        }
        if (m_pChild != nullptr)
        {
            int written = std::snprintf(message, sizeof message,
                                        "Could not delete group '%s' because it contains children (", GetName());
            int listed = 0;
            bool more = false;
            for (tZQAssetGroup* p = m_pChild; p != nullptr; p = p->m_pNext)
            {
                if (listed == 5)
                {
                    more = true;
                    break;
                }
                written += std::snprintf(message + written, sizeof message - static_cast<size_t>(written), "%s%s",
                                         listed ? ", " : "", p->GetName());
                ++listed;
            }
            std::snprintf(message + written, sizeof message - static_cast<size_t>(written), "%s", more ? "...)" : ")");
            ZQASSERTF(false, ("%s", message));
        }
    }
    return false;
}
