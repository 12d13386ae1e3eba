// An avatar's bake through the composite model builder, on the headless device.
//
// BM_RenderToTexture/N: the bake material of an N x N texture recoloured through an 8-colour lookup (two TEV
// stages and an indirect stage) drawn into its N x N render target and copied back, the drawing finished.
// texels_per_ms is the render target's texels per millisecond.
//
// BM_DXT1Bake/N: the render target copied into a new texture and compressed to DXT1, the new texture released.
// texels_per_ms as above.
//
// BM_AvatarLoad: a whole load of an avatar whose parent is the test fixture's skinned figure with a 64 x 64
// texture (scratch material, lookup, bake, DXT1 copy, clone, replacement material), then its reset; ms_per_load.
#include "ModelWriter.h"
#include "Platform/GX/GX.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQAvatar/WIIAvatar.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCustomModelBuilder/WIICustomModelBuilder.h"
#include "ZQFile/ZQFile.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/ZQModel.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/NamedMemoryFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Both objects live at file scope because they are set up once and shared by the benchmarks: the
// host layer is given a bare pointer to the device, and the file registration a bare pointer to
// the texture bytes.
std::unique_ptr<tGXHostDevice> s_Device;
std::vector<char> s_DefaultTextures;

// The first successful call does the whole start-up; later ones find the device and only make it
// current again. A missing texture file returns before a device exists, so the next benchmark
// tries from the start.
bool Setup(std::string* pError)
{
    if (s_Device)
        return s_Device->MakeCurrent();
    std::ifstream in(std::string(ZQ_DATA_DIR) + "/Corvane/Def_txtr.ast", std::ios::binary);
    s_DefaultTextures.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (s_DefaultTextures.empty())
    {
        *pError = "data/Corvane/Def_txtr.ast is missing";
        return false;
    }
    // Registered ahead of the initialisers below, so the default textures can already be opened by
    // name when those run.
    tNamedMemoryFiles::Register("Corvane/Def_txtr.ast", s_DefaultTextures.data(),
                                static_cast<long>(s_DefaultTextures.size()));
    s_Device = HostGfx_CreateHeadless(pError);
    if (!s_Device)
        return false;
    // The device is handed over before the initialisers, so graphics calls made from them on have
    // one to work with.
    GXHost_SetDevice(s_Device.get());
    VIHost_SetPaced(false);
    ZQFile_Initialise();
    ZQTrig_Initialise();
    tWIIBitmap::Initialise();
    tTEV::Initialise();
    tWIIMaterial::Initialise();
    tWIIShader::Initialise();
    tZQModel::Initialise();
    ZQAnim_Initialise();
    tWIIAvatar::Initialise();
    ZQScreen_Initialise(false);
    ZQ2D_Initialise();
    return true;
}

// Gives fractional seconds, the unit SetIterationTime takes, from a clock that does not jump when
// the system time is changed.
double Seconds(const std::chrono::steady_clock::time_point& from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// A texture of N x N texels whose alpha runs across it, and the material "skin" that reads it, in "//AvBench".
tZQBitmap* MakeSkin(long n, tZQMaterial** ppMaterial)
{
    // The group has to exist first, since the effect below names its map by the full path
    // //AvBench/skintex.
    tZQAssetPool::CreateGroup("//AvBench", true);
    std::vector<char> source(static_cast<size_t>(n * n * 4)), tiled(source.size());
    for (long i = 0; i < n * n; ++i)
    {
        // Four bytes per texel, alpha first. Alpha climbs with the column and stays below 255: at
        // n = 64 the last column gives 63 * 255 / 64 = 251. The next two bytes keep only the low
        // eight bits of the texel index and of the row, so at n = 512 the row value starts again
        // at row 256.
        source[static_cast<size_t>(4 * i)] = static_cast<char>((i % n) * 255 / n); // alpha
        source[static_cast<size_t>(4 * i + 1)] = static_cast<char>(i);
        source[static_cast<size_t>(4 * i + 2)] = static_cast<char>(i / n);
        source[static_cast<size_t>(4 * i + 3)] = static_cast<char>(200);
    }
    // The texels above are written row by row; this reorders them into the tiled layout, and it is
    // the tiled copy that the bitmap is created from.
    tWIICustomModelBuilder::SwizzleRGBA8888(source.data(), tiled.data(), n, n);
    tZQBitmap* pTexture = tZQBitmap::CreateBitmap("skintex", static_cast<unsigned long>(n),
                                                  static_cast<unsigned long>(n), BITMAP_NORMAL, tZQBitmap::BTYPE_8888,
                                                  tiled.data(), nullptr, 0, 0);
    tZQMaterial* pMaterial = tZQMaterial::Create("skin");
    const char* maps[1] = {"//AvBench/skintex"};
    // The list carries no length when it is passed on, so it must end with DATA_END.
    const long streams[4] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_NORMXYZ, tZQMaterial::DATA_UV,
                             tZQMaterial::DATA_END};
    pMaterial->ClaimData(1);
    pMaterial->AddEffect("//Corvane/textured", 1, maps, streams, nullptr);
    pMaterial->Process();
    *ppMaterial = pMaterial;
    return pTexture;
}

void DropBenchGroup()
{
    // The current group moves back to the root first, so that the group being deleted is not the
    // one in use. Callers release what they made in it before coming here.
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    tZQAssetPool::DeleteGroup("//AvBench", false);
}

// A builder with the avatar's one colour-mapped layer of the texture, its bins made and a bake material built.
struct tBake
{
    // The order matters: the component needs the texture and its material, UpdateBins works on the
    // components added so far, and GetFirstTarget is asked only once the bins are made. The
    // effects then go into the bake material, which has claimed its data by that point.
    explicit tBake(long n)
    {
        pTexture = MakeSkin(n, &pMaterial);
        pBuilder.reset(tZQCustomModelBuilder::Create(0, __LINE__, __FILE__));
        uint32_t ramp[8];
        for (int i = 0; i < 8; ++i)
            ramp[i] = 0xFFFFFFFFu - 0x10101000u * static_cast<uint32_t>(i);
        tZQCMBTextureParameters params{};
        params.colourMap = {8, ramp};
        pBuilder->AddTextureComponent("skin", pTexture,
                                      tZQCustomModelBuilder::TEX_PREFER_BAKE | tZQCustomModelBuilder::TEX_COLOUR_MAP |
                                          tZQCustomModelBuilder::TEX_DIFFUSE,
                                      &params);
        pBuilder->UpdateBins();
        pTarget = tZQBitmap::CreateBitmap("rt", static_cast<unsigned long>(n), static_cast<unsigned long>(n),
                                          BITMAP_RENDERBUFFER, tZQBitmap::BTYPE_8888, nullptr, nullptr, 0, 0);
        pBake = tZQMaterial::Create("bake");
        pBake->ClaimData(1);
        pBuilder->SetMaterialEffects(pBuilder->GetFirstTarget(), tZQCustomModelBuilder::TEX_PREFER_BAKE, 1, pBake);
    }
    // Takes things down roughly in reverse: the bake material and target first, then the builder's
    // resources while the builder still exists, then the source material and texture, and the
    // group last because the others were created in it.
    ~tBake()
    {
        pBake->Release();
        pTarget->Release();
        pBuilder->ReleaseResources();
        pBuilder.reset();
        pMaterial->Release();
        pTexture->Release();
        DropBenchGroup();
    }

    tZQBitmap* pTexture = nullptr;
    tZQMaterial* pMaterial = nullptr;
    tZQBitmap* pTarget = nullptr;
    tZQMaterial* pBake = nullptr;
    std::unique_ptr<tZQCustomModelBuilder> pBuilder;
};

void BM_RenderToTexture(benchmark::State& state)
{
    std::string error;
    if (!Setup(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const long n = state.range(0);
    tBake bake(n);
    // Outside the timing: the graphics processor's programs are built on first use.
    bake.pBuilder->RenderToTexture(bake.pBake, bake.pTarget);
    GXDrawDone();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        bake.pBuilder->RenderToTexture(bake.pBake, bake.pTarget);
        // Waiting for the drawing inside the timed span is what makes the figure cover the
        // finished bake and not just the issuing of its commands.
        GXDrawDone();
        state.SetIterationTime(Seconds(start));
    }
    // Dividing by 1000 turns texels per second into texels per millisecond, and the rate uses the
    // manual times. For n = 64, 100 iterations in 0.05 s give 409.6 / 0.05 = 8192.
    state.counters["texels_per_ms"] =
        benchmark::Counter(static_cast<double>(n * n) * static_cast<double>(state.iterations()) / 1000.0,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderToTexture)->Arg(64)->Arg(256)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DXT1Bake(benchmark::State& state)
{
    std::string error;
    if (!Setup(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const long n = state.range(0);
    tBake bake(n);
    // The target is filled once and finished before timing starts; each iteration then compresses
    // the same contents.
    bake.pBuilder->RenderToTexture(bake.pBake, bake.pTarget);
    GXDrawDone();
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        tZQBitmap* pBaked = bake.pBuilder->CreateFromRenderBuffer("baked", bake.pTarget);
        // The time is taken before the result is tested or released, so neither the check nor
        // freeing the texture counts.
        state.SetIterationTime(Seconds(start));
        if (pBaked == nullptr)
        {
            state.SkipWithError("no DXT1 copy");
            break;
        }
        pBaked->Release();
    }
    state.counters["texels_per_ms"] =
        benchmark::Counter(static_cast<double>(n * n) * static_cast<double>(state.iterations()) / 1000.0,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DXT1Bake)->Arg(64)->Arg(256)->Arg(512)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_AvatarLoad(benchmark::State& state)
{
    std::string error;
    if (!Setup(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    std::ifstream in(std::string(ZQ_TEST_FIXTURES) + "/zqavatar/figure.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> bytes;
    // An empty text short-circuits the compile, and the same test below picks the message, so
    // error is used only when the compiler has run.
    if (text.empty() || !ModelCompile(text, bytes, error))
    {
        state.SkipWithError(text.empty() ? "tests/fixtures/zqavatar/figure.txt is missing" : error.c_str());
        return;
    }
    tZQMaterial* pMaterial = nullptr;
    tZQBitmap* pTexture = MakeSkin(64, &pMaterial);
    tNamedMemoryFiles::Register("Figure.ast", bytes.data(), static_cast<long>(bytes.size()));
    tZQAssetBlock block;
    const bool bLoaded = tZQAssetPool::Load("Figure", &block, true);
    // The named file is needed only during the load, so it is forgotten straight away, whether or
    // not the load worked.
    tNamedMemoryFiles::Forget("Figure.ast");
    if (!bLoaded)
    {
        state.SkipWithError("the figure did not load");
        return;
    }
    tWIIAvatar* pAvatar = static_cast<tWIIAvatar*>(tZQAssetPool::Find("player", tZQAvatar::TypeID(), true));
    tZQAvatar::tCreationDescription description;
    description.m_pModelNameMale = description.m_pModelNameFemale = "Figure";
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        pAvatar->Load(&description);
        GXDrawDone();
        state.SetIterationTime(Seconds(start));
        // The state is read right after the one Load call, so the load must complete within that
        // call; anything but AvatarReady ends the run with an error.
        if (pAvatar->GetAvatarState() != tZQAvatar::AvatarReady)
        {
            state.SkipWithError("the avatar did not load");
            break;
        }
        // The reset and the queued releases come after the time is recorded, so clearing up
        // between two loads is not part of the result.
        pAvatar->Reset();
        for (int i = 0; i < 3; ++i)
            tZQAsset::DoQueuedSafeReleases(nullptr, nullptr);
    }
    // Thousands of loads per second, inverted, are milliseconds per load: 20 loads in 0.5 s give
    // 0.02 / 0.5 = 0.04, and the inverse is 25.
    state.counters["ms_per_load"] = benchmark::Counter(static_cast<double>(state.iterations()) / 1000.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The avatar goes before the figure's block, and both before the material and texture, so
    // users are released ahead of what they may draw on.
    pAvatar->Release();
    block.Release();
    pMaterial->Release();
    pTexture->Release();
    DropBenchGroup();
}
BENCHMARK(BM_AvatarLoad)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
