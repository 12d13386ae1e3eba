// The cost of tWIIMaterial::ApplyPass per draw, on the GX state layer alone (no device: the calls record their
// state, as they do before the renderer turns a draw into GL), for materials made at run time as the game makes
// them: the same pass drawn again (the TEV set-up's cache hit: only the model's alpha, the channel colours, the cull
// mode and the per-draw matrices are sent), two materials drawn in turn (the cache missed: the differing state is
// sent), and every draw after SetDirty (everything sent), beside a lit specular material and a shadow receiver.
#include "ZQ3D/TEV.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQFile/ZQFile.h"
#include "ZQLight/WIILight.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/ZQModel.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQTrig/ZQTrig.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
zqcamera s_Camera;

// The types, two bitmaps and the materials, made once for the program.
struct tScene
{
    tScene()
    {
        ZQFile_Initialise();
        ZQTrig_Initialise();
        tWIIBitmap::Initialise();
        tWIIMaterial::Initialise();
        tWIIShader::Initialise();
        __ZQScreen.Width = 640;
        __ZQScreen.Height = 480;
        ZQCamera_Initialise(&s_Camera);
        ZQCamera_SetCurrent(nullptr, &s_Camera);
        tZQAssetPool::CreateGroup("//MatBench", false);
        pA = tWIIBitmap::CreateBitmap("//MatBench/A", 8, 4, GX_TF_RGBA8, false, nullptr, nullptr);
        pB = tWIIBitmap::CreateBitmap("//MatBench/B", 8, 4, GX_TF_I8, false, nullptr, nullptr);
        const long averaged[] = {tMaterialBlend::BLEND_AVERAGED, 0, tMaterialBlend::BLEND_NONE, 0};
        const char* one[] = {"//MatBench/A"};
        const char* two[] = {"//MatBench/A", "//MatBench/B"};
        pTextured = Make("//MatBench/Textured", {{"TEXTURED", 1, one, averaged}}, 0);
        pDual = Make("//MatBench/Dual", {{"DUALPASS", 2, two, nullptr}}, 0);
        pSpecular = Make("//MatBench/Specular", {{"TEXTURED", 1, one, nullptr}, {"SPECULARMASKDUP", 1, two + 1, nullptr}},
                         0xFFFFFFFF);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }

    struct tEffect
    {
        const char* pShader;
        long NumMaps;
        const char** ppMaps;
        const long* pBlends;
    };
    static tWIIMaterial* Make(const char* pName, const std::vector<tEffect>& effects, uint32_t specular)
    {
        const long streams[] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
        tZQMaterial* p = tZQMaterial::Create(pName);
        p->ClaimData(static_cast<long>(effects.size()));
        for (const tEffect& e : effects)
            p->AddEffect(e.pShader, e.NumMaps, e.ppMaps, streams, e.pBlends);
        p->SetSpecular(specular);
        p->Process();
        return static_cast<tWIIMaterial*>(p);
    }

    tWIIBitmap* pA = nullptr;
    tWIIBitmap* pB = nullptr;
    tWIIMaterial* pTextured = nullptr;
    tWIIMaterial* pDual = nullptr;
    tWIIMaterial* pSpecular = nullptr;
};

tScene& Scene()
{
    static tScene s_Scene;
    return s_Scene;
}

void Rate(benchmark::State& state)
{
    state.counters["draws/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The cache hit: the same pass drawn again and again.
void BM_ApplyPassSamePass(benchmark::State& state)
{
    tWIIMaterial* p = Scene().pTextured;
    tWIIModel model;
    msmatrix modelView = *ZQMatrix_GetUnity();
    tTEV::SetDirty();
    for (auto _ : state)
        p->ApplyPass(0, 0, &model, &modelView, false);
    Rate(state);
}
BENCHMARK(BM_ApplyPassSamePass);

// The cache missed: two materials in turn, each draw sending what differs from the other.
void BM_ApplyPassTwoMaterialsInTurn(benchmark::State& state)
{
    tWIIMaterial* materials[2] = {Scene().pTextured, Scene().pDual};
    tWIIModel model;
    msmatrix modelView = *ZQMatrix_GetUnity();
    tTEV::SetDirty();
    int i = 0;
    for (auto _ : state)
    {
        materials[i]->ApplyPass(0, 0, &model, &modelView, false);
        i ^= 1;
    }
    Rate(state);
}
BENCHMARK(BM_ApplyPassTwoMaterialsInTurn);

// For scale: every draw sends everything.
void BM_ApplyPassAlwaysDirty(benchmark::State& state)
{
    tWIIMaterial* p = Scene().pTextured;
    tWIIModel model;
    msmatrix modelView = *ZQMatrix_GetUnity();
    for (auto _ : state)
    {
        tTEV::SetDirty();
        p->ApplyPass(0, 0, &model, &modelView, false);
    }
    Rate(state);
}
BENCHMARK(BM_ApplyPassAlwaysDirty);

// A lit material with a specular mask drawn again: the highlight's matrix is worked out on every draw.
void BM_ApplyPassSpecularSamePass(benchmark::State& state)
{
    tZQLight sun("sun");
    sun.SetType(tZQLight::DIRECTION);
    sun.SetDirection(zqvector(0.3f, -0.3f, -1.0f));
    sun.SetSpecular(1, 1, 1);
    tWIILightManager::Get().Reset();
    tWIILightManager::Get().AddLight(&sun);
    tWIIMaterial* p = Scene().pSpecular;
    tWIIModel model;
    msmatrix modelView = *ZQMatrix_GetUnity();
    tTEV::SetDirty();
    for (auto _ : state)
        p->ApplyPass(0, 0, &model, &modelView, false);
    tWIILightManager::Get().Reset();
    Rate(state);
}
BENCHMARK(BM_ApplyPassSpecularSamePass);

// A shadow receiver with one casting light: the shadow stage is sent behind the set-up's back on every draw, so
// the next draw sends the set-up again.
void BM_ApplyPassShadowReceiver(benchmark::State& state)
{
    tWIILight light("caster");
    light.SetRenderTarget(Scene().pB);
    light.SetTextureMatrixReg(GX_TEXMTX7);
    light.IncOccluderCount();
    tWIIModel model;
    const tWIIModel::tLightInfo info = {&light, 100.0f, 1.0f};
    model.SetLights(&info, 1);
    tWIIMaterial* p = Scene().pTextured;
    msmatrix modelView = *ZQMatrix_GetUnity();
    tTEV::SetDirty();
    for (auto _ : state)
        p->ApplyPass(0, 0, &model, &modelView, true);
    Rate(state);
}
BENCHMARK(BM_ApplyPassShadowReceiver);
} // namespace
BENCHMARK_MAIN();
