// The delta morph of the console's vertex data: a plane of 4096 delta points with 1, 2, 4, 8 and 12 targets, every
// weight changed each frame and the model's morph applied (the 12 targets run the general kernel). items_per_second
// counts delta points x targets blended, so the inverse is the cost per delta point per target.
#include "ModelWriter.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQModel/WIIModelData.h"
#include "tests/support/NamedMemoryFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
void BM_DeltaMorph(benchmark::State& state)
{
    const int targets = static_cast<int>(state.range(0));
    tZQModel::Initialise();
    tWIIMaterial::Initialise();
    // 32 x 21 cells of two triangles: 4032 points, each a delta point of the one group.
    std::string text = "model Plane version=7\nlod id=1 distance=1000 meshes=1\nmesh id=1 material=m data=1\n"
                       "grid id=1 size=640,480 cells=32,21\n";
    for (int t = 1; t <= targets; ++t)
    {
        char line[96];
        std::snprintf(line, sizeof line, "morph data=1 target=%d wave=%d,%d scale=1,%g,1\n", t, t, 40 + 13 * t,
                      1.0 + 0.01 * t);
        text += line;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ModelCompile(text, bytes, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    tNamedMemoryFiles::Register("MorphBench.ast", bytes.data(), static_cast<long>(bytes.size()));
    tZQAssetBlock block;
    tZQAssetPool::Load("MorphBench", &block, true);
    auto* pModel = static_cast<tWIIModel*>(tZQModel::Find("Plane"));
    if (pModel == nullptr || pModel->GetNumMorphTargets() != targets)
    {
        state.SkipWithError("the morph model did not load");
        tNamedMemoryFiles::Forget("MorphBench.ast");
        return;
    }
    auto* pData = static_cast<tWIIModel::tData*>(pModel->FindChunk(1, tZQModel::tData::TypeID(), false));
    std::vector<float> weights(static_cast<size_t>(targets));
    long frame = 0;
    for (auto _ : state)
    {
        for (int t = 0; t < targets; ++t)
            weights[static_cast<size_t>(t)] = 0.05f + 0.9f * static_cast<float>((frame + t) % 17) / 17.0f;
        pModel->Morph(weights.data());
        pModel->ApplyMorph(0);
        benchmark::DoNotOptimize(pData->GetBuffer()[0]);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * pData->GetNumMorphPoints() * targets);
    state.counters["delta_points"] = static_cast<double>(pData->GetNumMorphPoints());
    block.Release();
    tZQAsset::FlushFinaliseList();
    tNamedMemoryFiles::Forget("MorphBench.ast");
}
BENCHMARK(BM_DeltaMorph)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(12)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
