// Texture untiling and decoding throughput per format (bytes of texel data per second), and the generated-shader
// cache over a sequence of frames of the graphics tests' golden picture on the headless device: its hit rate and
// the cost of a frame.
#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "tests/Platform/GX/GXGoldenScene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace
{
struct Format
{
    const char* name;
    uint32_t format;
};
const Format kFormats[] = {
    {"I4", GX_TF_I4},         {"I8", GX_TF_I8},         {"IA4", GX_TF_IA4},     {"IA8", GX_TF_IA8},
    {"RGB565", GX_TF_RGB565}, {"RGB5A3", GX_TF_RGB5A3}, {"RGBA8", GX_TF_RGBA8}, {"C4", GX_TF_C4},
    {"C8", GX_TF_C8},         {"C14X2", GX_TF_C14X2},   {"CMPR", GX_TF_CMPR},   {"Z8", GX_TF_Z8},
    {"Z16", GX_TF_Z16},       {"Z24X8", GX_TF_Z24X8},   {"A8", GX_TF_A8},
};

void BM_DecodeTexture(benchmark::State& state)
{
    const Format& f = kFormats[state.range(0)];
    const uint32_t size = 512;
    std::mt19937 random(7);
    std::vector<uint8_t> data(GXGetTexBufferSize(size, size, f.format, GX_FALSE, 0));
    for (uint8_t& b : data)
        b = static_cast<uint8_t>(random());
    std::vector<uint8_t> palette(2 * 16384);
    for (uint8_t& b : palette)
        b = static_cast<uint8_t>(random());
    const GXHostPalette pal{palette.data(), 16384, GX_TL_RGB5A3};
    std::vector<uint8_t> rgba(size * size * 4);
    for (auto _ : state)
    {
        GXHost_DecodeTexture(data.data(), data.size(), size, size, f.format, &pal, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetLabel(f.name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
    state.counters["texels/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * size * size, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeTexture)->DenseRange(0, sizeof kFormats / sizeof kFormats[0] - 1);

void BM_ShaderCacheOverFrames(benchmark::State& state)
{
    static std::unique_ptr<tGXHostDevice> s_Device;
    if (!s_Device)
    {
        std::string error;
        s_Device = HostGfx_CreateHeadless(&error);
        if (!s_Device)
        {
            state.SkipWithError(("no headless graphics device: " + error).c_str());
            return;
        }
        GXHost_SetDevice(s_Device.get());
    }
    std::vector<uint8_t> fifo(256 * 1024);
    std::vector<uint8_t> xfb(kGoldenXfbBytes);
    GXInit(fifo.data(), static_cast<uint32_t>(fifo.size()));
    GXRenderer::ResetStats();
    const int frames = static_cast<int>(state.range(0));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        for (int i = 0; i < frames; ++i)
            GXGoldenScene_Draw(xfb.data());
    const double elapsedMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const GXRenderer::Stats stats = GXRenderer::GetStats();
    state.counters["hit_rate"] =
        stats.shaderLookups ? static_cast<double>(stats.shaderHits) / static_cast<double>(stats.shaderLookups) : 0.0;
    state.counters["programs"] = static_cast<double>(stats.programsBuilt);
    state.counters["draws/frame"] =
        static_cast<double>(stats.draws) / (static_cast<double>(state.iterations()) * frames);
    state.counters["frame_ms"] = elapsedMs / (static_cast<double>(state.iterations()) * frames);
}
BENCHMARK(BM_ShaderCacheOverFrames)->Arg(1)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
