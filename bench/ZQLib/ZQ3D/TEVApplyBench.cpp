// The cost of tTEV::Apply per draw, on the GX state layer alone (no device: the calls record their state, as they
// do before the renderer turns a draw into GL). The cases follow a frame's typical changes: the same set-up drawn
// again, 2D sprites that change only their bitmap, a mix of material set-ups, and, for scale, every draw after
// SetDirty (everything sent) beside the cached runs.
#include "ZQ3D/TEV.h"
#include "ZQBitmap/WIIBitmap.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
// A run-time bitmap of 8 x 4 texels for the length of one benchmark.
class tBenchBitmap
{
  public:
    tBenchBitmap(const char* pName, long Format)
    {
        static const bool s_bInitialised = []
        {
            tWIIBitmap::Initialise();
            tZQAssetPool::CreateGroup("//TEVBench", false);
            return true;
        }();
        (void)s_bInitialised;
        m_pBitmap = tWIIBitmap::CreateBitmap((std::string("//TEVBench/") + pName).c_str(), 8, 4, Format, false, nullptr,
                                             nullptr);
    }
    ~tBenchBitmap()
    {
        if (m_pBitmap != nullptr)
            m_pBitmap->Release();
    }
    tBenchBitmap(const tBenchBitmap&) = delete;
    tBenchBitmap& operator=(const tBenchBitmap&) = delete;
    tWIIBitmap* Get() const { return m_pBitmap; }

  private:
    tWIIBitmap* m_pBitmap = nullptr;
};

// A 2D sprite set-up: one textured modulating stage with blending, as the plotters' presets.
void Sprite(tTEV& tev, tWIIBitmap* bitmap)
{
    tev.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    tev.SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
    tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    tev.AddTexture(bitmap);
    tTEV::tStage* s = tev.AddStage();
    s->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    s->SetTevOp(GX_MODULATE);
}

// A material set-up: two textures, a light map, a konstant tint, an alpha test, four stages.
void Material(tTEV& tev, tWIIBitmap* a, tWIIBitmap* b, uint8_t tint)
{
    tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX1, GX_TEXMTX0, GX_FALSE, GX_PTIDENTITY);
    tev.AddTexture(a);
    tev.AddTexture(b);
    GXTevKColorSel sel;
    tev.AddKonstant24({tint, 0x80, 0x40, 0xFF}, &sel);
    for (int i = 0; i < 4; ++i)
    {
        tTEV::tStage* s = tev.AddStage();
        s->SetTevOrder(static_cast<GXTexCoordID>(i & 1), static_cast<GXTexMapID>(i & 1), GX_COLOR0A0);
        s->SetTevKColorSel(sel);
        s->SetTevOp(i == 0 ? GX_REPLACE : GX_MODULATE);
    }
    tev.SetAlphaCompare(GX_GREATER, 0x20, GX_AOP_AND, GX_ALWAYS, 0);
}

void BM_ApplySameSetUp(benchmark::State& state)
{
    tBenchBitmap bitmap("A", GX_TF_RGBA8);
    tTEV tev;
    Sprite(tev, bitmap.Get());
    tTEV::SetDirty();
    for (auto _ : state)
        tev.Apply();
    state.counters["draws/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplySameSetUp);

void BM_ApplySpritesChangingBitmap(benchmark::State& state)
{
    tBenchBitmap a("A", GX_TF_RGBA8), b("B", GX_TF_I8);
    tTEV tev;
    Sprite(tev, a.Get());
    tTEV::SetDirty();
    bool flip = false;
    for (auto _ : state)
    {
        tev.SetTexture(0, flip ? b.Get() : a.Get());
        tev.Apply();
        flip = !flip;
    }
    state.counters["draws/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplySpritesChangingBitmap);

void BM_ApplyMaterialMix(benchmark::State& state)
{
    tBenchBitmap a("A", GX_TF_RGBA8), b("B", GX_TF_I8), c("C", GX_TF_IA8);
    std::vector<tTEV> setUps(4);
    Sprite(setUps[0], a.Get());
    Material(setUps[1], a.Get(), b.Get(), 0x40);
    Material(setUps[2], b.Get(), c.Get(), 0xC0);
    Sprite(setUps[3], c.Get());
    setUps[3].SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_NOOP);
    tTEV::SetDirty();
    size_t i = 0;
    for (auto _ : state)
    {
        setUps[i].Apply(i == 1 ? 0x80 : 0);
        i = (i + 1) & 3;
    }
    state.counters["draws/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyMaterialMix);

void BM_ApplyMaterialMixAlwaysDirty(benchmark::State& state)
{
    tBenchBitmap a("A", GX_TF_RGBA8), b("B", GX_TF_I8), c("C", GX_TF_IA8);
    std::vector<tTEV> setUps(4);
    Sprite(setUps[0], a.Get());
    Material(setUps[1], a.Get(), b.Get(), 0x40);
    Material(setUps[2], b.Get(), c.Get(), 0xC0);
    Sprite(setUps[3], c.Get());
    size_t i = 0;
    for (auto _ : state)
    {
        tTEV::SetDirty();
        setUps[i].Apply(i == 1 ? 0x80 : 0);
        i = (i + 1) & 3;
    }
    state.counters["draws/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ApplyMaterialMixAlwaysDirty);
} // namespace

BENCHMARK_MAIN();
