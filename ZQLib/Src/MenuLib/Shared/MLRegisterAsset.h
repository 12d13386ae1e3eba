#pragma once
// Puts a menu asset made in code (a data store, a screen) into the asset pool under a name, in the current group or
// else the root. A second asset of the name is a fault of the data: it is reported, and the new asset is still
// inserted so that it stays reachable.

#include "ZQAsset/ZQAsset.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdint>

inline void MLRegisterAsset(tZQAsset& rAsset, const char* pName, uint32_t typeID, const char* pDuplicateReport)
{
    tZQAsset* pExisting = tZQAssetPool::Find(pName, typeID, false);
    ZQASSERT(pExisting == nullptr, pDuplicateReport);
    if (pExisting != nullptr)
        pExisting->DecRef();
    tZQAssetGroup* pGroup = tZQAssetPool::GetCurrentGroup();
    if (pGroup == nullptr)
        pGroup = tZQAssetPool::GetRoot();
    const tZQAssetName name(pName, &pGroup, true);
    if (pGroup == nullptr)
        return;
    pGroup->InsertAsset(rAsset);
    rAsset.IncRef();
}
