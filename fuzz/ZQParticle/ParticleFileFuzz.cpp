// Asset files from any bytes with the particle types registered: emitter records of every kind and version with
// their counts, names, spawn blocks and kind fields, forces, planes with their edges, and emit-polygon lists. Every
// emitter that loaded is then processed for a second of frames (stepping it and its spawn child, spawning,
// colliding), tested for visibility, re-bounded and drawn as far as the host allows without a device (sprites fill
// their vertex buffer; point emitters are skipped), so that a count past the record, a pool of the wrong size or
// a division by a zero count shows up under the sanitizers. The seeds are a fountain with forces, a floor and a
// spawn child, a point emitter emitting from polygons, a model emitter, and records that are refused.
#include "ZQAsset/ZQAsset.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQParticle/ZQParticleEmitters.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/AssetFileFuzzRun.h"

#include <cstdint>

namespace
{
zqcamera s_Camera;
tZQBinSort s_Bins;

void Setup()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    ZQTrig_Initialise();
    ZQParticle_Initialise();
    __ZQScreen.Width = 640;
    __ZQScreen.Height = 480;
    ZQCamera_Initialise(&s_Camera);
    s_Camera.Location = zqvector(0, -600, 100);
    s_Camera.Target = zqvector(0, 0, 0);
    s_Camera.Up = zqvector(0, 0, 1);
    ZQCamera_SetCurrent(nullptr, &s_Camera);
    tZQBinSort::SetSortBin(&s_Bins);
    tZQBinSort::InitSort(5, 256, 1024);
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
}

void Exercise(tZQEmitter& rEmitter)
{
    tZQEmitter::SetRandState(0);
    // A second of frames, or a few for the largest pools, so that one input stays quick under the sanitizers.
    const int frames = rEmitter.GetNumParticles() > 4096 ? 3 : 60;
    for (int frame = 0; frame < frames; ++frame)
    {
        if (rEmitter.IsVisible(ZQCULL_ONSCREEN, &s_Camera) == ZQCULL_CULLED && frame % 2 == 0)
            continue;
        rEmitter.Process(&s_Camera, ZQCULL_ONSCREEN);
        // Only the step is wanted here: the queued draw requests are dropped, not drawn.
        s_Bins.DoSortMeshList(tZQBinSort::SORT_PHASES_GIVEN | tZQBinSort::SORT_CLEAR);
    }
    if (rEmitter.GetTypeID() == tWIISpriteEmitter::TypeID())
        rEmitter.Render();
    rEmitter.UpdateBounds();
    rEmitter.GetNumActive();
    rEmitter.SetDormant(true);
    rEmitter.PreRender();
    rEmitter.Restart();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    Setup();
    FuzzAssetFile(
        data, size, true,
        [](tZQAsset& rAsset)
        {
            if (tZQEmitter::IsAssetType(&rAsset))
                Exercise(static_cast<tZQEmitter&>(rAsset));
        },
        [] {});
    return 0;
}
