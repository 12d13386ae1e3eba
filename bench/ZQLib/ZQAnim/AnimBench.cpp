// Skinning and pose building. Skinning: a mesh of 5000 points on 40 bones (a fifth on one bone, two fifths on two,
// a fifth each on three and four), per output vertex, the copy of the output into the buffer the graphics processor
// reads included. Pose building: a 40-node skeleton with translation and rotation keys on every node, per node, with
// plain keys and with packed ones.
#include "AnimWriter.h"
#include "ZQAnim/ZQAnimList.h"
#include "ZQAnim/ZQDisplayFrame.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQModel/WIISkin.h"
#include "tests/support/NamedMemoryFiles.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr long POINTS = 5000;
constexpr long BONES = 40;
constexpr long NODES = 40;

void BM_SkinVertex(benchmark::State& state)
{
    std::vector<WIISkin::tSkinPoint> points(POINTS);
    for (long i = 0; i < POINTS; ++i)
    {
        // Position and normal are synthetic but bounded: x and y swing within 2.0 either way and z
        // reaches about 1.5 at the last point, so no coordinate exceeds the 2.0 given to
        // PositionShift below.
        WIISkin::tSkinPoint& p = points[static_cast<size_t>(i)];
        p = {};
        p.Pos[0] = std::sin(0.01f * static_cast<float>(i)) * 2.0f;
        p.Pos[1] = std::cos(0.013f * static_cast<float>(i)) * 2.0f;
        p.Pos[2] = 0.0003f * static_cast<float>(i);
        p.Nrm[2] = 1.0f;
        const long kind = i % 5;
        p.NumBones = kind == 0 ? 1 : kind <= 2 ? 2 : kind == 3 ? 3 : 4;
        // The bones of one point lie 5 apart modulo 40, so even four of them are distinct, and
        // equal weights add up to 1. Point 703 has kind 3 and so three bones: 703 / 7 is 100,
        // which gives bones 20, 25 and 30 at a third each.
        for (long b = 0; b < p.NumBones; ++b)
        {
            p.Bone[b] = (i / 7 + b * 5) % BONES;
            p.Weight[b] = 1.0f / static_cast<float>(p.NumBones);
        }
    }
    std::vector<uint16_t> ids(POINTS);
    WIISkin::tSKNHeader* pSkin =
        WIISkin::BuildSkin(points.data(), POINTS, BONES, WIISkin::PositionShift(2.0f), "bench", ids.data());
    std::vector<float> stack(BONES * 12, 0.0f);
    for (long b = 0; b < BONES; ++b)
    {
        // Each matrix is 12 floats, four rows of three, as the cast in the SkinVerts call reads
        // them. The first three rows hold a turn about z by 0.05 radians per bone index, and the
        // last row a shift along x. Entries not written here keep the zero from the vector's
        // construction.
        float* m = &stack[static_cast<size_t>(b) * 12];
        const float a = 0.05f * static_cast<float>(b);
        m[0] = std::cos(a), m[1] = std::sin(a), m[3] = -std::sin(a), m[4] = std::cos(a), m[8] = 1.0f;
        m[9] = static_cast<float>(b);
    }
    const size_t bytes = static_cast<size_t>(pSkin->GetNumVertices()) * sizeof(WIISkin::tSKOVertex);
    // The size is rounded up to a multiple of 32 because aligned_alloc wants a multiple of the
    // alignment; 100 bytes would become 128. The copy in the loop still moves only the unrounded
    // count.
    auto* pOut = static_cast<WIISkin::tSKOVertex*>(std::aligned_alloc(32, (bytes + 31) & ~size_t{31}));
    std::vector<uint8_t> device(bytes);
    for (auto _ : state)
    {
        pSkin->SkinVerts(pOut, reinterpret_cast<const float(*)[4][3]>(stack.data()));
        std::memcpy(device.data(), pOut, bytes);
        // The copied bytes are not read again, so these two calls keep the compiler from dropping
        // the copy or the skinning that feeds it.
        benchmark::DoNotOptimize(device.data());
        benchmark::ClobberMemory();
    }
    // The rate is POINTS times the iterations over the elapsed seconds, then inverted, so the
    // stored value is seconds per vertex. With 1000 iterations in 0.05 s that is 1e-8, which the
    // console prints with a nano prefix as 10n.
    state.counters["ns_per_vertex"] = benchmark::Counter(
        static_cast<double>(POINTS),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
    std::free(pOut);
    pSkin->Release();
}

// Describes a skeleton, one clip and one animation in memory, compiles them into rBytes, registers
// those bytes as a named file and loads it into rBlock. The caller owns both and holds them for as
// long as it uses the list. The result can be null, which the caller must test.
tZQAnimList* LoadPoseList(bool bPacked, tZQAssetBlock& rBlock, std::vector<uint8_t>& rBytes)
{
    tAnimListDesc d;
    tAnimSkelDesc s;
    for (long n = 0; n < NODES; ++n)
        s.Nodes.push_back({"node" + std::to_string(n), static_cast<int32_t>(n - 1), -1, {1, 1, 1}, {0, 1, 0}});
    d.Skeletons.push_back(s);
    tAnimClipDesc c;
    c.ID = 1;
    c.Skeleton = 0;
    c.Frames = 60;
    c.Nodes.resize(NODES);
    for (long n = 0; n < NODES; ++n)
    {
        std::vector<std::array<float, 3>> t;
        std::vector<std::array<float, 4>> r;
        for (int f = 0; f < 60; ++f)
        {
            // The angle grows with both frame and node, so the nodes turn at different speeds. The
            // key is a unit quaternion about y built from the half angle: node 4 at frame 10 has
            // an angle of 1.0, giving sin 0.5 = 0.479 and cos 0.5 = 0.878.
            const float a = 0.02f * static_cast<float>(f * (n + 1));
            t.push_back({0.1f * static_cast<float>(f), 1.0f, 0.0f});
            r.push_back({0.0f, std::sin(a / 2), 0.0f, std::cos(a / 2)});
        }
        tAnimNodeKeysDesc& k = c.Nodes[static_cast<size_t>(n)];
        // The format bits and the key writers below must switch together, as both describe the
        // same encoding; that is why they all test bPacked.
        k.Format = bPacked ? (1u << 29) | (1u << 30) : 0u;
        k.Channels = {{0, bPacked ? AnimPackedTranslationKeys(t) : AnimVectorKeys(t)},
                      {1, bPacked ? AnimPackedRotationKeys(r) : AnimQuatKeys(r)}};
    }
    d.Clips.push_back(c);
    d.Anims.push_back({1, tZQAnim::FLAG_ENGINE_ROTATIONS, 0, 0, 0});
    std::string error;
    const std::string name = bPacked ? "PosePacked" : "PosePlain";
    AnimCompile(AnimListToAst(name, d), rBytes, error);
    tNamedMemoryFiles::Register((name + ".ast").c_str(), rBytes.data(), static_cast<long>(rBytes.size()));
    tZQAssetPool::Load(name.c_str(), &rBlock, true);
    return tZQAnimList::Find(name.c_str());
}

void BM_PoseBuild(benchmark::State& state)
{
    ZQAnim_Initialise();
    const bool packed = state.range(0) != 0;
    tZQAssetBlock block;
    std::vector<uint8_t> bytes;
    tZQAnimList* pList = LoadPoseList(packed, block, bytes);
    if (pList == nullptr || pList->GetNumAnims() == 0)
    {
        state.SkipWithError("the list did not load");
        return;
    }
    tZQDisplayFrame frame;
    frame.Initialise(NODES, -1, 1);
    float f = 0.0f;
    for (auto _ : state)
    {
        frame.Build(pList->GetAnim(0), f, nullptr);
        // The fractional step makes most poses fall between two keys. Wrapping at 58 keeps the
        // time below the last key, at frame 59: 57.72 steps to 58.09 and becomes 0.09.
        f += 0.37f;
        if (f > 58.0f)
            f -= 58.0f;
        benchmark::DoNotOptimize(frame.PRSData());
    }
    state.counters["ns_per_node"] = benchmark::Counter(
        static_cast<double>(NODES),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::OneK::kIs1000);
    state.SetLabel(packed ? "packed keys" : "plain keys");
    block.Release();
    tZQAsset::FlushFinaliseList();
}
} // namespace

BENCHMARK(BM_SkinVertex);
BENCHMARK(BM_PoseBuild)->Arg(0)->Arg(1);
BENCHMARK_MAIN();
