// Asset files from any bytes with the material, shader and bitmap types registered: material records of every
// version, effect chunks with their names, counts, blends and streams, and references go through the reader and
// load end builds the passes; every material that loaded then has each pass applied, its 2D quad drawn and its
// UV transforms switched, so that a count past the chunk's bytes, a map or effect past its table or a pass that
// does not exist shows up under the sanitizers.
#include "Platform/GX/GX.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/WIIMaterial.h"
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
    ZQTrig_Initialise();
    tWIIBitmap::Initialise();
    tWIIMaterial::Initialise();
    tWIIShader::Initialise();
    __ZQScreen.Width = 640;
    __ZQScreen.Height = 480;
    ZQCamera_Initialise(&s_Camera);
    ZQCamera_SetCurrent(nullptr, &s_Camera);
    // Each report is shown once; a stop (level 8 or 9) ends the run, which the fuzzer reports. The material's
    // own stops are bad calls, which file data never makes.
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
}

void Exercise(tWIIMaterial& rMaterial)
{
    tWIIModel model;
    msmatrix modelView = *ZQMatrix_GetUnity();
    for (long pass = 0; pass < rMaterial.GetNumPasses(); ++pass)
    {
        model.SetAlpha(pass % 2 == 0 ? 255 : 100);
        tTEV::SetDirty();
        rMaterial.ApplyPass(pass, 0, &model, &modelView, true);
    }
    rMaterial.Render(0.0f, 0.0f, 16.0f, 16.0f);
    rMaterial.SetTransformUV(true, nullptr, 2, true);
    rMaterial.SetTransformUVParam(1024, 0.5f, 0.5f, 2.0f, 2.0f, nullptr);
    if (rMaterial.GetNumPasses() > 0)
        rMaterial.ApplyPass(0, 0, &model, &modelView, false);
    rMaterial.SetTransformUV(false, nullptr, 0, true);
    rMaterial.SetAlphaTest(0x80, GX_GREATER);
    rMaterial.ConvertReflectionToDiffuse(0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    Setup();
    tZQAssetPool::CreateGroup("//Fuzz", true);
    tNamedMemoryFiles::Register("fuzz.ast", data, static_cast<long>(size));
    tZQAssetBlock block;
    tZQAssetPool::Load("fuzz.ast", &block, false);
    tZQAsset::FlushFinaliseList();
    for (long i = 0; i < block.GetNumIndicesInBlock(); ++i)
    {
        tZQAsset* pAsset = block.GetAsset(i);
        if (pAsset == nullptr)
            break;
        if (pAsset->GetTypeID() == tZQMaterial::TypeID())
            Exercise(*static_cast<tWIIMaterial*>(pAsset));
    }
    // Loading the same file again reloads in place.
    tZQAssetPool::Load("fuzz.ast", &block, false);
    tZQAsset::FlushFinaliseList();
    block.Release();
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    tNamedMemoryFiles::Forget("fuzz.ast");
    // Materials before the bitmaps they hold.
    ForceReleaseAssets([](const tZQAsset& a) { return a.GetTypeID() == tZQMaterial::TypeID(); });
    ReleaseEverythingLeftInThePool();
    return 0;
}
