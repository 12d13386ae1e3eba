// Scene-graph processing and portal tests against the default camera's frustum.
//
// ProcessWorld: a tree of 1000 or 10000 containers (eight children each, placed in their parent's space, half of
// them inheriting an on-screen or unscissored parent's result), each carrying a culling box, most of the scene in
// view (the counter boxes_culled gives the share culled). "Clean" processes the graph as it stands (the world matrices are up to date, so each node costs a
// stamp comparison and its box test); "dirty" marks the whole graph first, as a menu frame does, so every world
// matrix is recomputed. items_per_second counts nodes.
//
// Portal tests: 64 portal boxes (rooms with two to four doors) tested from 256 camera places around them, the
// cameras outside the rooms, the frustum rebuilt for each place (once per 64 tests, inside the timing);
// items_per_second counts tests, so divided by a million it is the tests per microsecond.
#include "ZQAsset/ZQAssetFile.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldPortal.h"
#include "ZQWorld/ZQWorldVolumes.h"
#include "tests/support/NamedMemoryFiles.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
zqcamera& Camera()
{
    static zqcamera s_Camera;
    static bool s_bDone = false;
    if (!s_bDone)
    {
        s_bDone = true;
        __ZQScreen = tMSScreen{};
        __ZQScreen.Width = 640;
        __ZQScreen.Height = 480;
        ZQCamera_Initialise(&s_Camera);
        ZQCamera_SetCurrent(nullptr, &s_Camera);
    }
    return s_Camera;
}

struct tScene
{
    std::vector<std::unique_ptr<tZQWorldAPI_BoundingBox>> boxes;
    std::vector<std::unique_ptr<tZQWorldNode_List>> nodes; // parents before children
    ~tScene()
    {
        while (!nodes.empty())
            nodes.pop_back();
    }
};

std::unique_ptr<tScene> MakeScene(size_t count)
{
    Camera();
    auto scene = std::make_unique<tScene>();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-600.0f, 600.0f), size(5.0f, 60.0f);
    for (size_t i = 0; i < count; ++i)
    {
        scene->boxes.push_back(std::make_unique<tZQWorldAPI_BoundingBox>("box"));
        tZQWorldAPI_BoundingBox* box = scene->boxes.back().get();
        const float half = size(random);
        box->GetBoundBox().m_Min = zqvector(-half, -half, -half);
        box->GetBoundBox().m_Max = zqvector(half, half, half);
        scene->nodes.push_back(std::make_unique<tZQWorldNode_List>("node"));
        tZQWorldNode_List* node = scene->nodes.back().get();
        node->SetZQWorldProcessAPI(box, true);
        if (i == 0)
        {
            node->GetLocator().SetPosition(0.0f, 1500.0f, 0.0f);
            continue;
        }
        node->SetFlags(0x10 | (i % 2 == 0 ? 0x0C : 0x00));
        node->GetLocator().SetPosition(spread(random), spread(random) * 0.5f, spread(random) * 0.3f);
        scene->nodes[(i - 1) / 8]->AddChild(node);
    }
    return scene;
}

void BM_ProcessWorld(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    const bool dirty = state.range(1) != 0;
    std::unique_ptr<tScene> scene = MakeScene(count);
    tZQWorldNode_List* root = scene->nodes[0].get();
    zqcamera& camera = Camera();
    root->ProcessWorld(&camera, false);
    for (auto _ : state)
    {
        if (dirty)
            root->SetDirty();
        root->ProcessWorld(&camera, false);
    }
    size_t culled = 0;
    for (auto& box : scene->boxes)
        culled += box->GetResult() == ZQCULL_CULLED;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(count));
    state.counters["boxes_culled"] = static_cast<double>(culled) / static_cast<double>(count);
}
BENCHMARK(BM_ProcessWorld)
    ->ArgNames({"nodes", "dirty"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1});

// The words of a portal-box record in the host's order, for a file whose magic says so.
void Word(std::vector<uint8_t>& out, uint32_t w)
{
    out.push_back(static_cast<uint8_t>(w >> 24));
    out.push_back(static_cast<uint8_t>(w >> 16));
    out.push_back(static_cast<uint8_t>(w >> 8));
    out.push_back(static_cast<uint8_t>(w));
}
void Float(std::vector<uint8_t>& out, float f)
{
    uint32_t w;
    std::memcpy(&w, &f, 4);
    Word(out, w);
}

void BM_PortalTests(benchmark::State& state)
{
    zqcamera& camera = Camera();
    std::mt19937 random(3);
    std::uniform_real_distribution<float> place(-2000.0f, 2000.0f), unit(0.0f, 1.0f);
    std::vector<std::unique_ptr<tZQWorldAPI_BBXPortal>> rooms;
    for (int r = 0; r < 64; ++r)
    {
        // A room of 400 x 400 x 200 with doors in its y faces, loaded through the asset reader.
        auto room = std::make_unique<tZQWorldAPI_BBXPortal>("room");
        std::vector<uint8_t> record;
        const float x = place(random), y = place(random) + 3000.0f;
        for (float v : {x - 200, y - 200, -100.0f, x + 200, y + 200, 100.0f})
            Float(record, v);
        const int doors = 2 + r % 3;
        Word(record, static_cast<uint32_t>(doors));
        for (int d = 0; d < doors; ++d)
        {
            const float face = d % 2 == 0 ? y - 200 : y + 200;
            const float cx = x - 150 + 100 * d, s = d % 2 == 0 ? 1.0f : -1.0f;
            Word(record, 4);
            for (float v :
                 {cx - 30, face, -60.0f, cx - 30, face, 60.0f, cx + 30 * s, face, 60.0f, cx + 30 * s, face, -60.0f})
                Float(record, v);
        }
        tZQAssetFile file;
        tNamedMemoryFiles::Register("room.bin", record.data(), static_cast<long>(record.size()));
        if (!file.Open("room.bin") || !room->StartLoad(file, static_cast<long>(record.size()), 0))
        {
            state.SkipWithError("a room did not load");
            return;
        }
        file.Close();
        tNamedMemoryFiles::Forget("room.bin");
        rooms.push_back(std::move(room));
    }
    std::vector<zqvector> places;
    for (int c = 0; c < 256; ++c)
        places.push_back(zqvector(place(random), place(random) * 0.5f, unit(random) * 50.0f));
    size_t visible = 0, tests = 0;
    size_t c = 0;
    for (auto _ : state)
    {
        camera.Location = places[c];
        camera.Target = zqvector(places[c].X, places[c].Y + 1.0f, places[c].Z);
        c = (c + 1) % places.size();
        ZQCamera_SetCurrent(nullptr, &camera);
        for (auto& room : rooms)
        {
            visible += room->IsVisible(ZQCULL_UNDEFINED, &camera) != ZQCULL_CULLED;
            ++tests;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(tests));
    state.counters["visible"] = tests != 0 ? static_cast<double>(visible) / static_cast<double>(tests) : 0.0;
}
BENCHMARK(BM_PortalTests);
} // namespace

BENCHMARK_MAIN();
