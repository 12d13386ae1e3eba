// Shader scripts from any bytes: the script is read into a scripted shader, and a material made at run time takes
// its passes (the texture entries bound from the material's effect), so that a stage element out of its context,
// a pass array that grows and moves, a texture entry past the eight map slots, a konstant or stage past the TEV's
// limits, or a matrix element loading the graphics processor shows up under the sanitizers. Every pass is then
// applied as a model's drawing would.
#include "Platform/GX/GX.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQMaterial/WIIShaderParser.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/ZQModel.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/AssetPoolCleanUp.h"
#include "tests/support/NamedMemoryFiles.h"

#include <cstdint>

namespace
{
zqcamera s_Camera;

void Setup()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    ZQFile_Initialise();
    ZQTrig_Initialise();
    tWIIBitmap::Initialise();
    tWIIMaterial::Initialise();
    tWIIShader::Initialise();
    __ZQScreen.Width = 640;
    __ZQScreen.Height = 480;
    ZQCamera_Initialise(&s_Camera);
    ZQCamera_SetCurrent(nullptr, &s_Camera);
    // Script faults are reported at level 8 in the development build, which goes on here as the release build
    // does: what follows a report must not write through a missing pass or stage.
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetHaltFn([](tAssertLevel) {});
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    Setup();
    tNamedMemoryFiles::Register("MShader/MSfuzz.tev", data, static_cast<long>(size));
    tZQAssetPool::CreateGroup("//Fuzz", true);
    // A bitmap in two of the effect's slots, the others empty.
    static uint8_t s_Texels[8 * 8 * 4];
    tWIIBitmap::CreateBitmap("//Fuzz/map", 8, 8, GX_TF_RGBA8, false, s_Texels, nullptr);
    tZQMaterial* pMaterial = tZQMaterial::Create("//Fuzz/lamp$fuzz");
    if (pMaterial != nullptr)
    {
        const char* maps[] = {"//Fuzz/map", "//Fuzz/map"};
        const long streams[] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
        pMaterial->ClaimData(1);
        pMaterial->AddEffect("TEXTURED", 2, maps, streams, nullptr);
        pMaterial->Process();
        tWIIMaterial* pWII = static_cast<tWIIMaterial*>(pMaterial);
        tWIIModel model;
        msmatrix modelView = *ZQMatrix_GetUnity();
        for (long pass = 0; pass < pWII->GetNumPasses(); ++pass)
        {
            tTEV::SetDirty();
            pWII->ApplyPass(pass, 0, &model, &modelView, pass % 2 == 0);
        }
        pWII->Render(0.0f, 0.0f, 16.0f, 16.0f);
    }
    tZQAsset::FlushFinaliseList();
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    tNamedMemoryFiles::Forget("MShader/MSfuzz.tev");
    ForceReleaseAssets([](const tZQAsset& a) { return a.GetTypeID() == tZQMaterial::TypeID(); });
    ReleaseEverythingLeftInThePool();
    return 0;
}
