#pragma once
// Empties the asset pool, or one group of it, so that fuzz runs and test cases do not build on one another.

#include "ZQAsset/ZQAsset.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

// Releases, whatever their references, the assets of one kind the filter picks. Each is found by a fresh walk of
// the pool, as releasing one may free others, and kept by pointer, not by path: a name the pool shortened, or a path
// with characters its parser reads otherwise, does not lead back to the asset, which would then outlive what it
// holds (a style its skins).
template <class tFilter> inline void ForceReleaseAssets(tFilter&& filter)
{
    std::set<const tZQAsset*> released;
    for (;;)
    {
        tZQAsset* pNext = nullptr;
        tZQAssetIteratorBase it(tZQAssetPool::GetRoot(), true);
        for (tZQAsset* p = it.GetNext(); p != nullptr && pNext == nullptr; p = it.GetNext())
            if (released.count(p) == 0 && filter(*p))
                pNext = p;
        if (pNext == nullptr)
            return;
        released.insert(pNext);
        bool bFreed = false;
        while (!bFreed && pNext->GetReferenceCount() > 1)
            bFreed = pNext->DecRef();
        if (!bFreed)
            pNext->Release();
    }
}

// Releases whatever a loaded file left unowned (slices named by a record, references), wherever its paths put it,
// then deletes the groups under the root, which paths create on the way even when their record fails. Assets are
// found again by path on each pass, as releasing one may free others (the sources of references).
inline void ReleaseEverythingLeftInThePool()
{
    for (int pass = 0; pass < 8; ++pass)
    {
        std::vector<std::pair<std::string, uint32_t>> left;
        tZQAssetIteratorBase it(tZQAssetPool::GetRoot(), true);
        for (tZQAsset* p = it.GetNext(); p != nullptr; p = it.GetNext())
        {
            char path[256];
            p->GetPath(path, sizeof path, nullptr);
            left.emplace_back(path, p->GetTypeID());
        }
        if (left.empty())
            break;
        for (const auto& [path, type] : left)
        {
            tZQAsset* p = tZQAssetPool::Find(path.c_str(), type, false);
            if (p == nullptr)
                continue;
            bool bFreed = false;
            while (!bFreed && p->GetReferenceCount() > 1)
                bFreed = p->DecRef();
            if (!bFreed)
                p->Release();
        }
    }
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    for (tZQAssetGroup* pChild = tZQAssetPool::GetRoot()->GetChild(); pChild != nullptr;)
    {
        tZQAssetGroup* pNext = pChild->GetNext();
        pChild->Delete(false);
        pChild = pNext;
    }
}

// Releases every asset of one group, whatever its references, and deletes the group. Each is found by a fresh walk
// of the group, as releasing one may free others it holds there (a screen its world node and box).
inline void DropAssetGroup(const char* pPath)
{
    tZQAssetGroup* pGroup = tZQAssetPool::GetGroup(pPath);
    if (pGroup == nullptr)
        return;
    std::set<const tZQAsset*> released;
    for (;;)
    {
        tZQAsset* pNext = nullptr;
        tZQAssetIteratorBase it(pGroup, true);
        for (tZQAsset* p = it.GetNext(); p != nullptr && pNext == nullptr; p = it.GetNext())
            if (released.count(p) == 0)
                pNext = p;
        if (pNext == nullptr)
            break;
        released.insert(pNext);
        while (pNext->GetReferenceCount() > 1)
            pNext->DecRef();
        if (pNext->GetReferenceCount() < 1)
            pNext->IncRef();
        pNext->Release();
    }
    tZQAssetPool::DeleteGroup(pPath, false);
}
