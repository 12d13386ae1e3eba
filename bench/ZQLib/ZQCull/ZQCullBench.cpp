// Culling throughput against the default camera's frustum: axis-aligned boxes under rotated and moved world
// matrices (a scene's drawables, about a third of them in view), the same boxes in world space, and spheres.
// items_per_second counts boxes (or spheres): divided by a million, the volumes tested per microsecond.
#include "ZQCamera/ZQCamera.h"
#include "ZQCull/ZQCull.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The box is in the drawable's own space and needs the world matrix; the sphere's centre is
// already in world space.
struct tDrawable
{
    msmatrix world;
    tZQCullBox box;
    tZQCullSphere sphere;
};

// The fixed seed and the same count give each benchmark the same scene. The call also sets the
// screen size and the current camera, so it has to come before culling.
std::vector<tDrawable> MakeScene(size_t count)
{
    __ZQScreen = tMSScreen{};
    __ZQScreen.Width = 640;
    __ZQScreen.Height = 480;
    // Static because the camera is handed over by address and the benchmarks cull after this
    // function has returned.
    static zqcamera camera;
    ZQCamera_Initialise(&camera);
    ZQCamera_SetCurrent(nullptr, &camera);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> spread(-3000.0f, 3000.0f), ahead(-1000.0f, 6000.0f), size(5.0f, 200.0f),
        angle(0.0f, 6.2831853f);
    std::vector<tDrawable> scene(count);
    for (tDrawable& d : scene)
    {
        // The order of the random draws is part of the scene: angle, three translations, then
        // size. A draw added or moved changes the drawables after it.
        const float a = angle(random), c = std::cos(a), s = std::sin(a);
        // A turn about Z with the translation in the last column, where the sphere's centre is
        // read back below. Heights stay within 600 of zero.
        const float m[4][4] = {
            {c, -s, 0, spread(random)}, {s, c, 0, ahead(random)}, {0, 0, 1, spread(random) * 0.2f}, {0, 0, 0, 1}};
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                d.world.m44[r][k] = m[r][k];
        const float half = size(random);
        d.box.m_Min = zqvector(-half, -half, -half * 0.5f);
        d.box.m_Max = zqvector(half, half, half * 0.5f);
        d.sphere.m_Centre = zqvector(d.world.m44[0][3], d.world.m44[1][3], d.world.m44[2][3]);
        // Not a bounding sphere: with half = 100 the box's corners lie 150 from the centre and the
        // radius is 120, so the visible share can differ from that of the boxes.
        d.sphere.m_Radius = half * 1.2f;
    }
    return scene;
}

void Report(benchmark::State& state, size_t perIteration, size_t visible)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(perIteration));
    // A share of one pass, not a total: 1024 visible out of 4096 gives 0.25.
    state.counters["visible"] = static_cast<double>(visible) / static_cast<double>(perIteration);
}

void BM_BoxesUnderWorldMatrices(benchmark::State& state)
{
    const std::vector<tDrawable> scene = MakeScene(4096);
    size_t visible = 0;
    for (auto _ : state)
    {
        // Restarted for each pass, so that Report receives the count of the last pass alone.
        visible = 0;
        for (const tDrawable& d : scene)
            visible += ZQCull_BoxInFrustum(&d.world, &d.box, 0) != ZQCULL_CULLED ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    Report(state, scene.size(), visible);
}
BENCHMARK(BM_BoxesUnderWorldMatrices);

void BM_CornerBoxesInWorldSpace(benchmark::State& state)
{
    const std::vector<tDrawable> scene = MakeScene(4096);
    std::vector<tZQCullBoxNAA> boxes(scene.size());
    // The corners are moved to world space before the timed loop, which therefore tests them under
    // the unity matrix.
    for (size_t i = 0; i < scene.size(); ++i)
        scene[i].box.GetRotatedCullBox(&scene[i].world, boxes[i].m_Vertex);
    size_t visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const tZQCullBoxNAA& b : boxes)
            visible += ZQCull_NAABoxInFrustum(ZQMatrix_GetUnity(), &b, 0) != ZQCULL_CULLED ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    Report(state, boxes.size(), visible);
}
BENCHMARK(BM_CornerBoxesInWorldSpace);

void BM_SpheresInWorldSpace(benchmark::State& state)
{
    const std::vector<tDrawable> scene = MakeScene(4096);
    size_t visible = 0;
    for (auto _ : state)
    {
        visible = 0;
        for (const tDrawable& d : scene)
            visible += ZQCull_SphereInFrustum(ZQMatrix_GetUnity(), &d.sphere, 0) != ZQCULL_CULLED ? 1 : 0;
        benchmark::DoNotOptimize(visible);
    }
    Report(state, scene.size(), visible);
}
BENCHMARK(BM_SpheresInWorldSpace);
} // namespace

BENCHMARK_MAIN();
