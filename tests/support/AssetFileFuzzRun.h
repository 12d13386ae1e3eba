#pragma once
// One fuzz run of an asset file: the bytes load from memory into a group of their own, each asset the load made is
// handed to the caller, the file loads again over itself (a reload in place), and everything goes: the block, the
// frame swaps that finish deferred releases, and whatever the file left in the pool.

#include "ZQAsset/ZQAsset.h"
#include "ZQCallback/ZQCallback.h"
#include "tests/support/AssetPoolCleanUp.h"
#include "tests/support/NamedMemoryFiles.h"

#include <cstddef>
#include <cstdint>

// bFinaliseFirst: the assets are finalised before the caller sees them, as a game's load would leave them; without
// it the caller sees them as the reader left them. BeforeCleanUp runs before the pool is emptied, for the assets that
// must go before those they hold.
template <class tVisit, class tBeforeCleanUp>
inline void FuzzAssetFile(const uint8_t* data, size_t size, bool bFinaliseFirst, tVisit&& visit,
                          tBeforeCleanUp&& beforeCleanUp)
{
    tZQAssetPool::CreateGroup("//Fuzz", true);
    tNamedMemoryFiles::Register("fuzz.ast", data, static_cast<long>(size));
    tZQAssetBlock block;
    tZQAssetPool::Load("fuzz.ast", &block, false);
    if (bFinaliseFirst)
        tZQAsset::FlushFinaliseList();
    for (long i = 0; i < block.GetNumIndicesInBlock(); ++i)
    {
        tZQAsset* pAsset = block.GetAsset(i);
        if (pAsset == nullptr)
            break;
        visit(*pAsset);
    }
    tZQAssetPool::Load("fuzz.ast", &block, false);
    tZQAsset::FlushFinaliseList();
    block.Release();
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    tNamedMemoryFiles::Forget("fuzz.ast");
    beforeCleanUp();
    ReleaseEverythingLeftInThePool();
}

template <class tVisit> inline void FuzzAssetFile(const uint8_t* data, size_t size, bool bFinaliseFirst, tVisit&& visit)
{
    FuzzAssetFile(data, size, bFinaliseFirst, visit, [] {});
}
