// Empties the pool of what scene-graph files left, for tests and the fuzz run: every container first lets go of the
// asset it holds for its object (one at a time, each found by a fresh walk, as letting go may free others, containers
// among them), then the containers go, then everything else.
#pragma once

#include "ZQWorld/ZQWorldNode.h"
#include "tests/support/AssetPoolCleanUp.h"

inline void LetContainersGoOfTheirObjects()
{
    for (;;)
    {
        tZQWorldNode_List* pHolder = nullptr;
        tZQAssetIteratorBase it(tZQAssetPool::GetRoot(), tZQWorldNode_List::TypeID(), true);
        for (tZQAsset* p = it.GetNext(); p != nullptr && pHolder == nullptr; p = it.GetNext())
            if (static_cast<tZQWorldNode_List*>(p)->GetObjectAsset() != nullptr)
                pHolder = static_cast<tZQWorldNode_List*>(p);
        if (pHolder == nullptr)
            return;
        pHolder->SetZQWorldProcessAPI(&CNullNodeAPI, true);
    }
}

inline void ReleaseContainers()
{
    LetContainersGoOfTheirObjects();
    ForceReleaseAssets([](const tZQAsset& a) { return a.GetTypeID() == tZQWorldNode_List::TypeID(); });
}
