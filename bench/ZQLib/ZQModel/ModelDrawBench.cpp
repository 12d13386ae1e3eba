// Triangles per second of rigid models drawn through the sort bins on the headless device at 640 x 480, lit by two
// directional lights, with materials of 1, 2 and 3 TEV stages. A frame is 16 spheres of 64 x 64 segments placed
// over the screen, queued as the scene graph queues them, drawn by the bins, and finished (ZQScreen_Ready and
// GXDrawDone). items_per_second counts the triangles drawn (each material pass draws them once); the counters give
// the stages and passes of the material and the triangles of a frame.
#include "ModelWriter.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQFile/ZQFile.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/WIIModelData.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/NamedMemoryFiles.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kModels = 16;

struct tScene
{
    std::unique_ptr<tGXHostDevice> pDevice;
    std::vector<uint8_t> Textures, Models;
    tZQAssetBlock Block;
    zqcamera Camera;
    tZQBinSort Bins;
    std::vector<std::unique_ptr<tZQLight>> Lights;
    tWIIModel* pModel = nullptr;
    long Triangles = 0;
    tWIIMaterial* pByStages[4] = {};
    std::string Error;

    bool Setup()
    {
        pDevice = HostGfx_CreateHeadless(&Error);
        if (!pDevice)
            return false;
        GXHost_SetDevice(pDevice.get());
        VIHost_SetPaced(false);
        VIHost_SetTvFormat(VI_EURGB60, 0);
        ZQFile_Initialise();
        ZQTrig_Initialise();
        std::ifstream in(std::string(ZQ_DATA_DIR) + "/Corvane/Def_txtr.ast", std::ios::binary);
        Textures.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (Textures.empty())
        {
            Error = "data/Corvane/Def_txtr.ast is missing";
            return false;
        }
        tNamedMemoryFiles::Register("Corvane/Def_txtr.ast", Textures.data(), static_cast<long>(Textures.size()));
        tWIIBitmap::Initialise();
        ZQScreen_Initialise(false);
        ZQ2D_Initialise();
        // Every frame drawn, as the references draw each (an unchanged frame is otherwise not drawn again).
        GXRenderer::SetReuseFrames(false);
        tTEV::Initialise();
        tWIIMaterial::Initialise();
        tWIIShader::Initialise();
        tWIIModel::Initialise();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());

        // Materials of growing TEV stage counts; each is filed under the stage count of its first pass.
        tZQAssetPool::CreateGroup("//DrawBench", true);
        tWIIBitmap::CreateBitmap("//DrawBench/B", 8, 8, GX_TF_I8, false, nullptr, nullptr);
        const char* one[] = {tWIIBitmap::DEFAULT_BITMAP};
        const char* two[] = {tWIIBitmap::DEFAULT_BITMAP, "//DrawBench/B"};
        const long averaged[] = {tMaterialBlend::BLEND_AVERAGED, 0, tMaterialBlend::BLEND_NONE, 0};
        const struct
        {
            const char* pName;
            const char* pShader;
            long NumMaps;
            const char** ppMaps;
            const long* pBlends;
            uint32_t Specular;
        } candidates[] = {
            {"//DrawBench/Textured", "TEXTURED", 1, one, nullptr, 0},
            {"//DrawBench/Averaged", "TEXTURED", 1, one, averaged, 0},
            {"//DrawBench/Dual", "DUALPASS", 2, two, nullptr, 0},
            {"//DrawBench/Specular", "TEXTURED", 1, one, nullptr, 0xFFFFFFFF},
            {"//DrawBench/DualSpecular", "DUALPASS", 2, two, nullptr, 0xFFFFFFFF},
            {"//DrawBench/DualAveraged", "DUALPASS", 2, two, averaged, 0xFFFFFFFF},
        };
        const long streams[] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
        for (const auto& c : candidates)
        {
            auto* p = static_cast<tWIIMaterial*>(tZQMaterial::Create(c.pName));
            p->ClaimData(1);
            p->AddEffect(c.pShader, c.NumMaps, c.ppMaps, streams, c.pBlends);
            p->SetSpecular(c.Specular);
            p->Process();
            const long stages = p->GetNumPasses() > 0 ? p->GetPass(0)->GetNumStages() : 0;
            if (stages >= 1 && stages <= 3 && pByStages[stages] == nullptr)
                pByStages[stages] = p;
        }
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());

        std::string error;
        if (!ModelCompile("model Ball version=7\nlod id=1 distance=100000 meshes=1\n"
                          "mesh id=1 material=//DrawBench/Textured data=1\nsphere id=1 radius=60 segments=64\n",
                          Models, error))
        {
            Error = error;
            return false;
        }
        tNamedMemoryFiles::Register("DrawBench.ast", Models.data(), static_cast<long>(Models.size()));
        tZQAssetPool::Load("DrawBench", &Block, true);
        pModel = static_cast<tWIIModel*>(tZQModel::Find("Ball"));
        if (pModel == nullptr)
        {
            Error = "the sphere did not load";
            return false;
        }
        Triangles = CountTriangles(static_cast<const tWIIModel::tMesh*>(pModel->GetLOD(0)->GetMesh(0)));

        ZQCamera_Initialise(&Camera);
        Camera.Location = zqvector(0, -900, 0);
        Camera.Target = zqvector(0, 0, 0);
        Camera.Up = zqvector(0, 0, 1);
        ZQCamera_SetCurrent(nullptr, &Camera);
        tZQBinSort::SetSortBin(&Bins);
        tZQBinSort::InitSort(5, 256, 256);
        const auto add = [&](zqvector direction, float r, float g, float b)
        {
            Lights.push_back(std::make_unique<tZQLight>("light"));
            tZQLight& light = *Lights.back();
            light.SetType(tZQLight::DIRECTION);
            light.SetDirection(direction.Normalised());
            light.SetDiffuse(r, g, b);
            light.SetConstantAttenuation(1);
        };
        add(zqvector(0.5f, 0.8f, -1.0f), 1.0f, 0.95f, 0.85f);
        add(zqvector(-0.8f, -0.2f, 0.3f), 0.15f, 0.2f, 0.45f);
        tZQLight::SetGlobalAmbient(0x303030FF);
        tZQLight::SetGlobalMultiplier(1.0f);
        return true;
    }

    // Triangles of the display list's primitives: lists of three and strips.
    static long CountTriangles(const tWIIModel::tMesh* pMesh)
    {
        long stride = 0;
        for (int a = 1; a < tWIIModel::tMesh::NUM_ATTRIBS; ++a)
            stride += pMesh->HasAttrib(a) ? 2 : 0;
        const uint8_t* l = pMesh->GetDisplayList();
        long triangles = 0;
        for (uint32_t at = 0; at + 3 <= pMesh->GetDisplayListLength();)
        {
            if (l[at] != 0x90 && l[at] != 0x98)
            {
                ++at;
                continue;
            }
            const long n = (l[at + 1] << 8) | l[at + 2];
            triangles += l[at] == 0x90 ? n / 3 : (n >= 3 ? n - 2 : 0);
            at += 3 + static_cast<uint32_t>(n * stride);
        }
        return triangles;
    }

    void Frame()
    {
        tZQLight::ClearLights();
        for (auto& l : Lights)
            l->Plot();
        for (int i = 0; i < kModels; ++i)
        {
            msmatrix& m = pModel->GetMatrixStack()[0];
            m.m44[0][3] = -330.0f + 220.0f * static_cast<float>(i % 4);
            m.m44[2][3] = -250.0f + 165.0f * static_cast<float>(i / 4);
            const tZQCullResult cull = pModel->IsVisible(ZQCULL_ONSCREEN, &Camera);
            if (cull != ZQCULL_CULLED)
                pModel->Process(&Camera, cull);
            // Each queued mesh draws with the model's matrix of its draw: the meshes of this one model are drawn
            // in place at once.
            tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
        }
        ZQScreen_Ready();
        GXDrawDone();
    }
};

tScene& Scene()
{
    static tScene s_Scene;
    static bool s_bSet = s_Scene.Setup();
    (void)s_bSet;
    return s_Scene;
}

void BM_TrianglesPerSecond(benchmark::State& state)
{
    tScene& s = Scene();
    if (s.pModel == nullptr)
    {
        state.SkipWithError(s.Error.c_str());
        return;
    }
    const long stages = state.range(0);
    tWIIMaterial* pMaterial = s.pByStages[stages];
    if (pMaterial == nullptr)
    {
        state.SkipWithError("no material of that many TEV stages");
        return;
    }
    s.pModel->SetMaterial(0, 0, *pMaterial);
    // A first frame outside the timing: the graphics processor's programs for the material are built on first use.
    s.Frame();
    for (auto _ : state)
        s.Frame();
    const long passes = pMaterial->GetNumPasses();
    state.SetItemsProcessed(state.iterations() * kModels * s.Triangles * passes);
    state.counters["tev_stages"] = static_cast<double>(pMaterial->GetPass(0)->GetNumStages());
    state.counters["passes"] = static_cast<double>(passes);
    state.counters["frame_triangles"] = static_cast<double>(kModels * s.Triangles * passes);
}
BENCHMARK(BM_TrianglesPerSecond)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
