// Particle emitters: the simulation step and the sprite renderer.
//
// BM_Step/N: one step of an emitter of N live particles under 4 forces (a uniform pull, a turbulent uniform push, a
// spherical push and a decaying planar one) inside 16 collision planes (a floor and fifteen walls around it, two of
// them bounded by edges). particles_per_ms is the particles stepped per millisecond.
//
// BM_LoadEmitter/N: loading an emitter's asset file, with the load-time bounds (see below).
//
// BM_SpriteFrame/N: a frame on the headless device at 640 x 480 with one sprite emitter of N live particles drawn
// through its material's first pass (projection, colour by age, rotation, one batch), closed by the frame cycle and
// with its drawing finished (the display copy read back), beside a frame of one sprite of the same material timed in
// the same iterations. The one-sprite frame is the baseline rather than an empty one: its display copy filters a
// drawn frame, as every game frame's does, where an empty frame's copy is only a fill, which would count the filter
// as the sprites' cost. sprites_per_frame is the N - 1 sprites added scaled to a 16.7 ms frame by the wall-clock
// time they add; sprite_ms is that time; sprite_cpu_ms the processor time of all threads they add (the drawing
// threads of a software rasteriser included) and sprites_per_frame_cpu the sprites scaled by it, a figure that a
// busy machine disturbs less. render_call_ms is the processor time of the main thread's part (projecting and sending
// the quads) and sprites_per_frame_processor N scaled to 16.7 ms by it alone.
#include "AstWriter.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/WIILightManager.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQParticle/ZQParticleEmitters.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/ZQLib/ZQParticle/ParticleRecordText.h"
#include "tests/support/NamedMemoryFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace
{
// An emitter built in code with forces and planes it does not own.
struct tRig
{
    tWIIPointEmitter e{"bench"};
    tZQForce forces[4] = {tZQForce{"f0"}, tZQForce{"f1"}, tZQForce{"f2"}, tZQForce{"f3"}};
    tZQPlane planes[16] = {tZQPlane{"p0"},  tZQPlane{"p1"},  tZQPlane{"p2"},  tZQPlane{"p3"},
                           tZQPlane{"p4"},  tZQPlane{"p5"},  tZQPlane{"p6"},  tZQPlane{"p7"},
                           tZQPlane{"p8"},  tZQPlane{"p9"},  tZQPlane{"p10"}, tZQPlane{"p11"},
                           tZQPlane{"p12"}, tZQPlane{"p13"}, tZQPlane{"p14"}, tZQPlane{"p15"}};
    ~tRig()
    {
        e.m_NumForces = 0;
        e.m_NumPlanes = 0;
    }
    explicit tRig(long n)
    {
        ZQTrig_Initialise();
        forces[0].m_CurrentDirection = forces[0].m_Direction = zqvector(0, 0, -1, 0);
        forces[0].m_Strength = 400.0f;
        forces[1].m_CurrentDirection = forces[1].m_Direction = zqvector(1, 0, 0, 0);
        forces[1].m_Strength = 60.0f;
        forces[1].m_Turbulence = 0.05f;
        forces[2].m_ForceType = tZQForce::FORCE_SPHERICAL;
        forces[2].m_Location = zqvector(0, 0, 50, 0);
        forces[2].m_Strength = 20.0f;
        forces[3].m_CurrentDirection = forces[3].m_Direction = zqvector(0, 1, 0, 0);
        forces[3].m_Strength = 30.0f;
        forces[3].m_Decay = 0.01f;
        for (tZQForce& f : forces)
            e.AttachForce(&f);
        planes[0].m_Normal = zqvector(0, 0, 1, 0);
        for (int p = 1; p < 16; ++p)
        {
            const float a = static_cast<float>(p) * 6.2831853f / 15.0f;
            planes[p].m_Normal = zqvector(-std::cos(a), -std::sin(a), 0, 0);
            planes[p].m_Distance = -300.0f;
        }
        const zqvector point(0, 0, 0), along(0, 0, 1);
        planes[3].AddEdge(&point, &along);
        planes[9].AddEdge(&point, &along);
        for (tZQPlane& p : planes)
            e.AttachPlane(&p);
        const zqvector at(0, 0, 10), up(0, 0, 1);
        tZQEmitter::CreateAxisMatrix(&e.m_Matrix, &at, &up);
        ZQMatrix_Invert(&e.m_LoadedOffsetMatrix, &e.m_Matrix);
        e.m_OffAxis = 300;
        e.m_OffAxisVariation = 250;
        e.m_OffPlaneVariation = 2048;
        e.m_EmitSpeed = 300.0f;
        e.m_Lifespan = 3.0f;
        e.m_Dormant = false;
        e.UpdateEmitSpeed();
        e.ClaimParticles(n, false);
        e.InitialiseParticles();
        // Past the first births: every particle alive.
        for (int s = 0; s < 200; ++s)
            e.PreRender();
    }
};

void BM_Step(benchmark::State& state)
{
    const long n = state.range(0);
    tRig rig(n);
    double seconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        rig.e.PreRender();
        benchmark::DoNotOptimize(rig.e.m_pPosition[0]);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["particles_per_ms"] =
        static_cast<double>(n) * static_cast<double>(state.iterations()) / (seconds * 1000.0);
    state.counters["live"] = static_cast<double>(rig.e.GetNumActive());
}
BENCHMARK(BM_Step)->Arg(1024)->Arg(4096)->Arg(16384);

// ---- Loading emitter records -------------------------------------------------------------------------------------

// The emitter files the load bench reads: a force and a plane, then one emitter, in the ast tool's text.
std::vector<std::pair<std::string, std::string>> LoadCases()
{
    const std::string forceAndFloor =
        ForceText("Wind", 400.0f, 0, 0.0f, 0.1f) +
        "asset PLNE Floor\ndata f32:0 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0.6 f32:0.2 i32:0\n";
    std::vector<std::pair<std::string, std::string>> cases;
    // A sprite emitter of the largest pool, with a force and a plane, that spawns into itself from trails and
    // collisions in bursts of 256: the load that took seconds when only particle steps were counted.
    tEmitterRecord hail;
    hail.Count = 16383;
    hail.Lifespan = 30.0f;
    hail.EmitSpeed = 200.0f;
    hail.EmitVariation = 0.3f;
    hail.OffAxis[1] = 0.3f;
    hail.OffAxis[3] = 3.1f;
    hail.Matrix[14] = 20.0f;
    hail.Forces = {"Wind"};
    hail.Planes = {"Floor"};
    hail.Spawn = "Hail";
    hail.SpawnFlags[1] = 1;
    hail.SpawnFlags[3] = 1;
    hail.SpawnGenerations = 2;
    hail.SpawnMultiplier = 256;
    hail.SpawnRest[1] = 0.5f;
    hail.SpawnRest[6] = 0.5f;
    const std::string sprite = tSpriteRecord{}.Text();
    cases.emplace_back("hail", forceAndFloor + "asset PRSP Hail version=3\n" + hail.Text() + sprite);
    // The same spawning with the smallest pool: cheap per step, its spawns pay for the simulation as they come.
    tEmitterRecord drizzle = hail;
    drizzle.Spawn = "Drizzle";
    drizzle.Count = 2;
    drizzle.Lifespan = 200.0f;
    cases.emplace_back("drizzle", forceAndFloor + "asset PRSP Drizzle version=3\n" + drizzle.Text() + sprite);
    // A small pool under the budget whose particles, resting on the floor, spawn a burst of 256 on every step:
    // the simulation stops where its spawns have spent the budget.
    tEmitterRecord burst = hail;
    burst.Spawn = "Burst";
    burst.Count = 32;
    burst.Lifespan = 15.0f;
    burst.SpawnGenerations = 3;
    cases.emplace_back("burst", forceAndFloor + "asset PRSP Burst version=3\n" + burst.Text() + sprite);
    // The most a simulation may cost: a pool whose whole lifespan (18.5 s at 60 steps) under a force and a plane
    // just fits the budget.
    tEmitterRecord fits = hail;
    fits.Spawn.clear();
    fits.Count = 600;
    fits.Lifespan = 18.5f;
    cases.emplace_back("fits", forceAndFloor + "asset PRPT Fits version=3\n" + fits.Text() + PointTail());
    // Large and long-lived, bound from its records.
    tEmitterRecord large = fits;
    large.Count = 65536;
    large.Lifespan = 600.0f;
    cases.emplace_back("large", forceAndFloor + "asset PRPT Large version=3\n" + large.Text() + PointTail());
    return cases;
}

// BM_LoadEmitter/N: load case N (an asset file of forces, planes and one emitter, read from memory through the
// asset reader, the emitter's bounds worked out at its load end) and release it. load_ms is the time of one load;
// bounds_steps the steps the emitter's load simulated (0: its box was bound from the records).
void BM_LoadEmitter(benchmark::State& state)
{
    static const auto s_Cases = LoadCases();
    const auto& c = s_Cases[static_cast<size_t>(state.range(0))];
    ZQTrig_Initialise();
    ZQParticle_Initialise();
    std::vector<uint8_t> bytes;
    std::string error;
    if (!AstCompile("set order=big\n" + c.second, bytes, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string file = "bench_" + c.first + ".ast";
    tNamedMemoryFiles::Register(file.c_str(), bytes.data(), static_cast<long>(bytes.size()));
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    double seconds = 0.0, steps = 0.0;
    for (auto _ : state)
    {
        tZQEmitter::SetRandState(0);
        tZQAssetBlock block;
        const auto start = std::chrono::steady_clock::now();
        tZQAssetPool::Load(("bench_" + c.first).c_str(), &block, true);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (long i = 0; i < block.GetNumIndicesInBlock(); ++i)
            if (tZQAsset* p = block.GetAsset(i); p != nullptr && tZQEmitter::IsAssetType(p))
                steps = static_cast<double>(static_cast<tZQEmitter*>(p)->GetBoundsSteps());
        state.PauseTiming();
        block.Release();
        for (int i = 0; i < 3; ++i)
            g_ZQCB_FrameSwap.CallFns(nullptr);
        state.ResumeTiming();
    }
    tNamedMemoryFiles::Forget(file.c_str());
    state.SetLabel(c.first);
    state.counters["load_ms"] = seconds * 1000.0 / static_cast<double>(state.iterations());
    state.counters["bounds_steps"] = steps;
}
BENCHMARK(BM_LoadEmitter)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

std::unique_ptr<tGXHostDevice> s_Device;
std::vector<uint8_t> s_DefaultTextures;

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
    tNamedMemoryFiles::Register("Corvane/Def_txtr.ast", s_DefaultTextures.data(),
                                static_cast<long>(s_DefaultTextures.size()));
    s_Device = HostGfx_CreateHeadless(pError);
    if (!s_Device)
        return false;
    GXHost_SetDevice(s_Device.get());
    VIHost_SetPaced(false);
    ZQTrig_Initialise();
    tWIIBitmap::Initialise();
    tTEV::Initialise();
    tWIIMaterial::Initialise();
    tWIIShader::Initialise();
    ZQScreen_Initialise(false);
    ZQ2D_Initialise();
    // Every frame drawn, as a game's moving particles are (an unchanged frame is otherwise not drawn again).
    GXRenderer::SetReuseFrames(false);
    return true;
}

double Seconds(const std::chrono::steady_clock::time_point& from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double ClockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A sprite emitter of the material with n live sprites scattered in a box around the origin.
std::unique_ptr<tWIISpriteEmitter> MakeSprites(tWIIMaterial* material, long n, unsigned seed)
{
    auto sprites = std::make_unique<tWIISpriteEmitter>("sprites");
    sprites->m_Lifespan = 2.0f;
    sprites->ClaimParticles(n, false);
    material->IncRef();
    sprites->SetEmitAsset(material);
    sprites->m_ColourInterpolate = 3;
    sprites->m_EndCol = {255, 60, 20, 0};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> across(-250.0f, 250.0f), age(0.0f, 1.99f), angle(-3.1f, 3.1f);
    for (long i = 0; i < n; ++i)
    {
        sprites->m_pPosition[i] = zqvector(across(random), across(random), across(random) * 0.7f, 0);
        sprites->m_pAge[i] = age(random);
        sprites->m_pSize[i] = 4.0f;
        sprites->m_pRotationAngle[i] = angle(random);
    }
    return sprites;
}

// One frame: the emitter drawn, the frame cycle run and its drawing waited for. Adds the frame's wall-clock and
// process times, and the processor time of this thread in the emitter's Render.
void Frame(tWIISpriteEmitter& sprites, double* wall, double* cpu, double* render)
{
    const double cpuStart = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    const double renderStart = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
    sprites.Render();
    *render += ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - renderStart;
    ZQScreen_Ready();
    GXDrawDone();
    *wall += Seconds(start);
    *cpu += ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
}

void BM_SpriteFrame(benchmark::State& state)
{
    std::string error;
    if (!Setup(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const long n = state.range(0);
    auto* material = static_cast<tWIIMaterial*>(tZQMaterial::Create("//Bench/Spark"));
    material->ClaimData(1);
    const char* maps[1] = {tWIIBitmap::DEFAULT_BITMAP};
    const long streams[3] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
    material->AddEffect("TEXTURED", 1, maps, streams, nullptr);
    material->SetTransparent(true);
    material->Process();

    zqcamera camera;
    ZQCamera_Initialise(&camera);
    camera.Location = zqvector(0, -700, 0);
    camera.Target = zqvector(0, 0, 0);
    camera.Up = zqvector(0, 0, 1);
    ZQCamera_SetCurrent(nullptr, &camera);

    auto sprites = MakeSprites(material, n, 3);
    auto one = MakeSprites(material, 1, 5);
    // A first frame of each outside the timing: the graphics processor's programs are built on first use.
    double wall = 0.0, cpu = 0.0, render = 0.0;
    Frame(*sprites, &wall, &cpu, &render);
    Frame(*one, &wall, &cpu, &render);
    wall = cpu = render = 0.0;
    double oneWall = 0.0, oneCpu = 0.0, oneRender = 0.0;
    for (auto _ : state)
    {
        const double before = wall;
        Frame(*sprites, &wall, &cpu, &render);
        state.SetIterationTime(wall - before);
        Frame(*one, &oneWall, &oneCpu, &oneRender);
    }
    const double iterations = static_cast<double>(state.iterations());
    const double added = static_cast<double>(n - 1);
    const double spriteTime = (wall - oneWall) / iterations;
    const double spriteCpu = (cpu - oneCpu) / iterations;
    state.counters["vertices"] = static_cast<double>(sprites->GetNumVertices());
    state.counters["one_sprite_ms"] = 1000.0 * oneWall / iterations;
    state.counters["sprite_ms"] = 1000.0 * spriteTime;
    state.counters["sprite_cpu_ms"] = 1000.0 * spriteCpu;
    state.counters["render_call_ms"] = 1000.0 * render / iterations;
    state.counters["sprites_per_frame_processor"] = static_cast<double>(n) * (1.0 / 60.0) / (render / iterations);
    state.counters["sprites_per_frame"] = spriteTime > 0.0 ? added * (1.0 / 60.0) / spriteTime : 0.0;
    state.counters["sprites_per_frame_cpu"] = spriteCpu > 0.0 ? added * (1.0 / 60.0) / spriteCpu : 0.0;
    sprites.reset();
    one.reset();
    material->Release();
}
BENCHMARK(BM_SpriteFrame)->Arg(4096)->Arg(16383)->MinTime(1.0)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
