// Texture untiling and decoding throughput per format (bytes of texel data per second), and the generated-shader
// cache over a sequence of frames of the graphics tests' golden picture on the headless device: its hit rate and
// the cost of a frame.
//
// BM_Draw: the main thread's CPU time of one GX draw (a small textured quad, GXBegin to GXEnd), 1000 a frame then
// the frame's drawing finished: arg 0 with the state unchanged between draws, arg 1 with a konstant colour changed
// before each draw (a value the program reads, so every draw is sent on its own).
// BM_FullScreenPass: the CPU time of all threads per pixel drawn, of full-screen quads (eight a frame, the frame's
// drawing finished) into the RGB8 buffer the game uses, for the draw kinds a menu frame is made of: arg 0 the vertex
// colour alone, 1 the same blended by its alpha, 2 a texture modulated by the vertex colour, blended, 3 the vertex
// colour alone with the depth tested and written, 4 the blur's draw-back as it ramps: a frame-sized copy (RGB565,
// one texel a pixel) times the vertex grey, plus a half-sized RGBA8 copy stretched over the frame times a konstant
// grey, two stages, both linearly filtered, opaque. BM_FullScreenPassFilterAsAsked: the same without reading a
// texture met one texel a pixel by the nearest texel in place of its linear filter.
// BM_DisplayCopy: a 640 x 480 display copy finished (GXCopyDisp, GXDrawDone) beside BM_BlitReference, a bare
// glBlitFramebuffer of the same size between two framebuffers of the same context, finished: arg 0 without filter
// or gamma (the progressive modes), arg 1 with the interlaced modes' deflicker filter (on the CPU where the renderer
// is a software rasteriser), arg 2 with gamma 2.2, arg 3 with the deflicker filter in the shader whatever the
// renderer (what the software rasteriser's choice of the CPU saves). The ratios to the blit are printed at the end.
#include "Platform/GX/GX.h"
#include "Platform/GX/GXHostDevice.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "bench/support/RunsReporter.h"
#include "tests/Platform/GX/GXGoldenScene.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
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

// The headless device, made once; null (the benchmark skipped) when it cannot be made.
tGXHostDevice* Device(benchmark::State& state)
{
    static std::unique_ptr<tGXHostDevice> s_Device;
    static std::string s_Error;
    if (!s_Device && s_Error.empty())
    {
        s_Device = HostGfx_CreateHeadless(&s_Error);
        if (s_Device)
            GXHost_SetDevice(s_Device.get());
    }
    if (!s_Device)
        state.SkipWithError(("no headless graphics device: " + s_Error).c_str());
    return s_Device.get();
}

// All threads of the process, the rasteriser's too.
double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_ShaderCacheOverFrames(benchmark::State& state)
{
    if (!Device(state))
        return;
    std::vector<uint8_t> fifo(256 * 1024);
    std::vector<uint8_t> xfb(kGoldenXfbBytes);
    GXInit(fifo.data(), static_cast<uint32_t>(fifo.size()));
    // Every frame drawn, as the references draw each (an unchanged frame is otherwise not drawn again).
    GXRenderer::SetReuseFrames(false);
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

// Direct vertices of a position (2 or 3 coordinates), a colour and a texture coordinate, the colour channel lit by
// nothing.
void PositionColourTexCoordLayout(GXCompCnt position)
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, position, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_VTX, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
}

void BM_Draw(benchmark::State& state)
{
    if (!Device(state))
        return;
    constexpr int kDraws = 1000;
    std::vector<uint8_t> fifo(256 * 1024);
    GXInit(fifo.data(), static_cast<uint32_t>(fifo.size()));
    // Every frame drawn, as the references draw each (an unchanged frame is otherwise not drawn again).
    GXRenderer::SetReuseFrames(false);
    GXGoldenScene_Set2D();
    // An 8 x 8 RGBA8 texture (all one colour) modulated by the vertex colour, blended.
    static std::vector<uint8_t> s_Texels(GXGetTexBufferSize(8, 8, GX_TF_RGBA8, GX_FALSE, 0), 0xC0);
    GXTexObj obj;
    GXInitTexObj(&obj, s_Texels.data(), 8, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    PositionColourTexCoordLayout(GX_POS_XY);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
    const bool change = state.range(0) != 0;
    double cpu = 0.0;
    for (auto _ : state)
    {
        const double start = ThreadSeconds();
        for (int i = 0; i < kDraws; ++i)
        {
            if (change)
                GXSetTevKColor(GX_KCOLOR0, {static_cast<uint8_t>(i), 0, 0, 0xFF});
            const float x = static_cast<float>((i % 40) * 16), y = static_cast<float>((i / 40) * 16);
            GXBegin(GX_QUADS, GX_VTXFMT0, 4);
            GXPosition2f32(x, y);
            GXColor1u32(0xFFFFFFC0);
            GXTexCoord2f32(0, 0);
            GXPosition2f32(x + 12, y);
            GXColor1u32(0xFFFFFFC0);
            GXTexCoord2f32(1, 0);
            GXPosition2f32(x + 12, y + 12);
            GXColor1u32(0xFFFFFFC0);
            GXTexCoord2f32(1, 1);
            GXPosition2f32(x, y + 12);
            GXColor1u32(0xFFFFFFC0);
            GXTexCoord2f32(0, 1);
            GXEnd();
        }
        GXDrawDone();
        cpu += ThreadSeconds() - start;
    }
    state.SetLabel(change ? "a konstant changed before each draw" : "unchanged state");
    state.counters["main_thread_us_per_draw"] = 1e6 * cpu / (static_cast<double>(state.iterations()) * kDraws);
}
BENCHMARK(BM_Draw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_FullScreenPass(benchmark::State& state)
{
    if (!Device(state))
        return;
    constexpr int kQuads = 8;
    const int kind = static_cast<int>(state.range(0));
    std::vector<uint8_t> fifo(256 * 1024);
    GXInit(fifo.data(), static_cast<uint32_t>(fifo.size()));
    GXRenderer::SetReuseFrames(false);
    GXGoldenScene_Set2D();
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetAlphaUpdate(GX_FALSE);
    static std::vector<uint8_t> s_Texels(GXGetTexBufferSize(64, 64, GX_TF_RGBA8, GX_FALSE, 0));
    for (size_t i = 0; i < s_Texels.size(); ++i)
        s_Texels[i] = static_cast<uint8_t>(i * 37 + 11);
    GXTexObj obj;
    GXInitTexObj(&obj, s_Texels.data(), 64, 64, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
    GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    // The draw-back's copies: the frame's own size, and half of it.
    static std::vector<uint8_t> s_Sharp(GXGetTexBufferSize(kGoldenWidth, kGoldenHeight, GX_TF_RGB565, GX_FALSE, 0));
    static std::vector<uint8_t> s_Levels(
        GXGetTexBufferSize(kGoldenWidth / 2, kGoldenHeight / 2, GX_TF_RGBA8, GX_FALSE, 0));
    for (size_t i = 0; i < s_Sharp.size(); ++i)
        s_Sharp[i] = static_cast<uint8_t>(i * 53 + 7);
    for (size_t i = 0; i < s_Levels.size(); ++i)
        s_Levels[i] = static_cast<uint8_t>(i * 29 + 3);
    GXTexObj sharp, levels;
    const bool drawBack = kind == 4;
    if (drawBack)
    {
        GXInitTexObj(&sharp, s_Sharp.data(), kGoldenWidth, kGoldenHeight, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObj(&levels, s_Levels.data(), kGoldenWidth / 2, kGoldenHeight / 2, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP,
                     GX_FALSE);
        GXLoadTexObj(&sharp, GX_TEXMAP0);
        GXLoadTexObj(&levels, GX_TEXMAP1);
    }
    PositionColourTexCoordLayout(GX_POS_XYZ);
    const bool textured = kind == 2 || drawBack;
    GXSetNumTexGens(textured ? 1 : 0);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(drawBack ? 2 : 1);
    GXSetTevOrder(GX_TEVSTAGE0, textured ? GX_TEXCOORD0 : GX_TEXCOORD_NULL, textured ? GX_TEXMAP0 : GX_TEXMAP_NULL,
                  GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, textured ? GX_MODULATE : GX_PASSCLR);
    if (drawBack)
    {
        GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE1, GX_PASSCLR);
        GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K0);
        GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_CPREV);
    }
    if (kind == 1 || kind == 2)
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
    if (kind == 3)
        GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    const uint32_t alpha = kind == 0 || kind == 3 || drawBack ? 0xFF : 0xA0;
    const double cpu = ProcessSeconds();
    for (auto _ : state)
    {
        for (int i = 0; i < kQuads; ++i)
        {
            // The tints change from draw to draw, as they do every frame of a ramp.
            const uint8_t grey = static_cast<uint8_t>(40 + 20 * i);
            GXSetTevKColor(GX_KCOLOR0, {grey, grey, grey, 0xFF});
            // Colours that differ from quad to quad and corner to corner, as a gradient's.
            const uint32_t c0 = (0x20406000u + static_cast<uint32_t>(i) * 0x10101000u) | alpha;
            const uint32_t c1 = (0xC0804000u - static_cast<uint32_t>(i) * 0x08080800u) | alpha;
            const float z = -0.5f + 0.01f * static_cast<float>(i);
            GXBegin(GX_QUADS, GX_VTXFMT0, 4);
            GXPosition3f32(0, 0, z);
            // The draw-back's tint is one grey over the frame; its copies cover the frame once.
            const uint32_t tint = 0xFFu | static_cast<uint32_t>(255 - 20 * i) * 0x01010100u;
            const float u = drawBack ? 1.0f : 8.0f, v = drawBack ? 1.0f : 6.0f;
            GXColor1u32(drawBack ? tint : c0);
            GXTexCoord2f32(0, 0);
            GXPosition3f32(kGoldenWidth, 0, z);
            GXColor1u32(drawBack ? tint : c1);
            GXTexCoord2f32(u, 0);
            GXPosition3f32(kGoldenWidth, kGoldenHeight, z);
            GXColor1u32(drawBack ? tint : c0);
            GXTexCoord2f32(u, v);
            GXPosition3f32(0, kGoldenHeight, z);
            GXColor1u32(drawBack ? tint : c1);
            GXTexCoord2f32(0, v);
            GXEnd();
        }
        GXDrawDone();
    }
    const double pixels = static_cast<double>(state.iterations()) * kQuads * kGoldenWidth * kGoldenHeight;
    state.counters["cpu_ns_per_pixel"] = 1e9 * (ProcessSeconds() - cpu) / pixels;
    state.SetLabel(kind == 0   ? "vertex colour"
                   : kind == 1 ? "vertex colour, blended"
                   : kind == 2 ? "texture x vertex colour, blended"
                   : kind == 3 ? "vertex colour, depth tested and written"
                               : "the blur's draw-back: two copies, tinted");
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
}
BENCHMARK(BM_FullScreenPass)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The same passes with every texture filtered as asked, also where each pixel falls on a texel's centre.
void BM_FullScreenPassFilterAsAsked(benchmark::State& state)
{
    GXRenderer::SetNearestAtTexelCentres(false);
    BM_FullScreenPass(state);
    GXRenderer::SetNearestAtTexelCentres(true);
}
BENCHMARK(BM_FullScreenPassFilterAsAsked)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_DisplayCopy(benchmark::State& state)
{
    tGXHostDevice* device = Device(state);
    if (!device || !device->MakeCurrent())
        return;
    std::vector<uint8_t> fifo(256 * 1024);
    static std::vector<uint8_t> s_Xfb(kGoldenXfbBytes);
    GXInit(fifo.data(), static_cast<uint32_t>(fifo.size()));
    // Every frame drawn, as the references draw each (an unchanged frame is otherwise not drawn again).
    GXRenderer::SetReuseFrames(false);
    GXGoldenScene_Draw(s_Xfb.data()); // something in the frame buffer
    const uint8_t deflicker[7] = {8, 8, 10, 12, 10, 8, 8};
    const uint8_t plain[7] = {0, 0, 21, 22, 21, 0, 0};
    const int variant = static_cast<int>(state.range(0));
    GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, variant == 1 || variant == 3 ? deflicker : plain);
    GXSetDispCopyGamma(variant == 2 ? GX_GM_2_2 : GX_GM_1_0);
    const bool wasOnCpu = GXRenderer::FiltersOnCpu();
    if (variant == 3)
        GXRenderer::SetFiltersOnCpu(false);
    const double cpu = ProcessSeconds();
    for (auto _ : state)
    {
        GXCopyDisp(s_Xfb.data(), GX_FALSE);
        GXDrawDone();
    }
    state.counters["cpu_ms"] = 1000.0 * (ProcessSeconds() - cpu) / static_cast<double>(state.iterations());
    GXRenderer::SetFiltersOnCpu(wasOnCpu);
    state.SetLabel(variant == 0   ? "no filter, gamma 1"
                   : variant == 1 ? (wasOnCpu ? "deflicker filter (on the CPU)" : "deflicker filter (in the shader)")
                   : variant == 2 ? "gamma 2.2"
                                  : "deflicker filter in the shader");
}
BENCHMARK(BM_DisplayCopy)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The reference: a bare blit of 640 x 480 between two framebuffers of the same context.
void BM_BlitReference(benchmark::State& state)
{
    tGXHostDevice* device = Device(state);
    if (!device || !device->MakeCurrent())
        return;
    GLuint tex[2], fbo[2];
    glGenTextures(2, tex);
    glGenFramebuffers(2, fbo);
    for (int i = 0; i < 2; ++i)
    {
        glBindTexture(GL_TEXTURE_2D, tex[i]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 640, 480, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex[i], 0);
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo[0]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo[1]);
    const double cpu = ProcessSeconds();
    for (auto _ : state)
    {
        glBlitFramebuffer(0, 0, 640, 480, 0, 0, 640, 480, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFinish();
    }
    state.counters["cpu_ms"] = 1000.0 * (ProcessSeconds() - cpu) / static_cast<double>(state.iterations());
    glDeleteFramebuffers(2, fbo);
    glDeleteTextures(2, tex);
    // The graphics layer's idea of the context's state is out of date now.
    GXRenderer::ForgetGLState();
}
BENCHMARK(BM_BlitReference)->Unit(benchmark::kMicrosecond);

// Whether the software rasteriser's 8-bit linear path (a fragment program it recognises as a texture times a colour,
// into an 8-bit BGRA buffer without depth) engages, beside the same draw into the RGBA buffer the layer draws into:
// a bare GL program (not the layer's) drawing eight opaque full-screen quads of a 64 x 64 texture times a vertex
// colour. Arg 0: an RGBA8 target, 1: a target stored as BGRA8. CPU per pixel of all threads; run it with
// LP_PERF=no_rast_linear to see the path's share.
void BM_LinearPathProbe(benchmark::State& state)
{
    tGXHostDevice* device = Device(state);
    if (!device || !device->MakeCurrent())
        return;
    const bool bgra = state.range(0) != 0;
    GLuint target = 0, fbo = 0, tex = 0, vao = 0, vbo = 0;
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    // Storage matching the data's layout: the driver keeps BGRA texels as BGRA.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kGoldenWidth, kGoldenHeight, 0, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint8_t>(i * 37 + 11);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, bgra ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const char* vs = "#version 330 core\nlayout(location = 0) in vec2 a_pos;\nlayout(location = 1) in vec2 a_uv;\n"
                     "layout(location = 2) in vec4 a_clr;\nout vec2 v_uv;\nout vec4 v_clr;\n"
                     "void main() { v_uv = a_uv; v_clr = a_clr; gl_Position = vec4(a_pos, 0.0, 1.0); }\n";
    const char* fs = "#version 330 core\nin vec2 v_uv;\nin vec4 v_clr;\nuniform sampler2D u_tex;\nout vec4 o;\n"
                     "void main() { o = texture(u_tex, v_uv) * v_clr; }\n";
    const auto compile = [](GLenum kind, const char* source)
    {
        const GLuint shader = glCreateShader(kind);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        return shader;
    };
    const GLuint program = glCreateProgram();
    const GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_tex"), 0);
    // The texture stretched once over the frame, clamped, times one colour: two triangles of position, texture
    // coordinates and colour.
    const float corners[6][8] = {{-1, -1, 0, 0, 0.9f, 0.8f, 0.7f, 1}, {1, -1, 1, 0, 0.9f, 0.8f, 0.7f, 1},
                                 {1, 1, 1, 1, 0.9f, 0.8f, 0.7f, 1},   {-1, -1, 0, 0, 0.9f, 0.8f, 0.7f, 1},
                                 {1, 1, 1, 1, 0.9f, 0.8f, 0.7f, 1},   {-1, 1, 0, 1, 0.9f, 0.8f, 0.7f, 1}};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
    const uintptr_t offsets[3] = {0, 2 * sizeof(float), 4 * sizeof(float)};
    for (GLuint a = 0; a < 3; ++a)
    {
        glEnableVertexAttribArray(a);
        glVertexAttribPointer(a, a == 2 ? 4 : 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                              reinterpret_cast<const void*>(offsets[a]));
    }
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glViewport(0, 0, kGoldenWidth, kGoldenHeight);
    constexpr int kQuads = 8;
    const double cpu = ProcessSeconds();
    for (auto _ : state)
    {
        for (int i = 0; i < kQuads; ++i)
            glDrawArrays(GL_TRIANGLES, 0, 6);
        glFinish();
    }
    const double pixels = static_cast<double>(state.iterations()) * kQuads * kGoldenWidth * kGoldenHeight;
    state.counters["cpu_ns_per_pixel"] = 1e9 * (ProcessSeconds() - cpu) / pixels;
    state.SetLabel(bgra ? "texture x colour into BGRA8" : "texture x colour into RGBA8");
    glDeleteProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    glDeleteTextures(1, &target);
    // The graphics layer's idea of the context's state is out of date now.
    GXRenderer::ForgetGLState();
}
BENCHMARK(BM_LinearPathProbe)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The display copies beside the blit, once all have run.
void PrintRatios(const tRunsReporter& reporter)
{
    const tRunsReporter::Run* blit = reporter.Find("BM_BlitReference");
    const double blitSeconds = blit != nullptr ? tRunsReporter::RealSeconds(*blit) : 0.0;
    if (blitSeconds <= 0.0)
        return;
    for (const char* arg : {"0", "1", "2", "3"})
    {
        const tRunsReporter::Run* copy = reporter.Find(std::string("BM_DisplayCopy/") + arg);
        if (copy == nullptr)
            continue;
        const double copySeconds = tRunsReporter::RealSeconds(*copy);
        std::printf("display copy %s: %.3f ms, a bare blit %.3f ms: %.2fx\n",
                    arg[0] == '0'   ? "without filter or gamma"
                    : arg[0] == '1' ? "with the deflicker filter"
                    : arg[0] == '2' ? "with gamma 2.2"
                                    : "with the deflicker filter in the shader",
                    1e3 * copySeconds, 1e3 * blitSeconds, copySeconds / blitSeconds);
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tRunsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
