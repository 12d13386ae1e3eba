// Asset files from any bytes with the animation list and tree types registered; see AnimFuzzExercise.h.
#include "AnimFuzzExercise.h"
#include "tests/support/AssetFileFuzzRun.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    FuzzSetup();
    FuzzAssetFile(
        data, size, true,
        [](tZQAsset& rAsset)
        {
            if (rAsset.GetTypeID() == tZQAnimList::TypeID())
                Exercise(static_cast<tZQAnimList&>(rAsset));
            else if (rAsset.GetTypeID() == tZQAnimTree::TypeID())
                Exercise(static_cast<tZQAnimTree&>(rAsset));
        },
        // Trees before the lists they hold.
        [] { ForceReleaseAssets([](const tZQAsset& a) { return a.GetTypeID() == tZQAnimTree::TypeID(); }); });
    return 0;
}
