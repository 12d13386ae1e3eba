// The program's start-up: every engine module in one fixed order, then the game's zqmain. Later modules rely on
// it: the file systems exist before the registry is read, the registry before the debug system reads its
// settings, the debug system before the first assertion can be shown, every asset type before the first asset
// file is loaded.
#include "ZQSys/ZQSys.h"

#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/Host/HostOptions.h"
#include "Platform/OS/OS.h"
#include "Platform/OS/OSThread.h"
#include "ZODov/View/ZODovView.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQ3D/ZQ3D.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQAnimBlender/ZQGraph.h"
#include "ZQAsset/Debug/ZQAssetDebug.h"
#include "ZQAssetEx/ZQAssetEx.h"
#include "ZQAvatar/WIIAvatar.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/Screen/ZQDebugScreen.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQEnv/ZQEnv.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQFile/ZQFile.h"
#include "ZQFont/ZQFont.h"
#include "ZQIni/ZQIni.h"
#include "ZQInput/ZQInput.h"
#include "ZQIntroScreens/ZQIntroScreens.h"
#include "ZQLight/ZQLight.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/ZQModel.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQParticle/ZQParticleEmitters.h"
#include "ZQPostProcess/ZQPostProcess.h"
#include "ZQScreen/WII/MSScreenHomeMenu.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"
#include "ZQWorld/ZQSplineModel.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldPortal.h"
#include "ZQWorld/ZQWorldVolumes.h"

#include <optional>

namespace
{
long s_ArgC = 0;
char** s_ArgV = nullptr;
tZQSysStartUpObserver s_pObserver = nullptr;

struct tStep
{
    const char* pName;
    void (*pFn)();
};

void Step11_Screen()
{
    ZQScreen_Initialise(false);
}

void Step2_FastConversion()
{
    // The console sets its paired-single quantisation registers 2 to 5 to convert unsigned/signed 8- and 16-bit
    // values unscaled (0x00040004, 0x00050005, 0x00060006, 0x00070007). The host converts with plain C++ casts.
}

int s_GivenArgC = 0;
char** s_GivenArgV = nullptr;

void Step3_KeepArguments()
{
    s_ArgC = s_GivenArgC;
    s_ArgV = s_GivenArgV;
}

void Step4_ProtectStack()
{
    MSSys_ProtectStack(OSGetCurrentThread(), 0, "Main");
}

void Step5_Locality()
{
    ZQSys_SetLocality(ZQSYS_DEFAULTLOCALITY);
}

void Step9_SoundMode()
{
    ZQSys_RestoreSoundMode(ZQSYS_SOUND_NOTSUPPORTED);
}

void Step10_Files()
{
    ZQFile_Initialise();
}

void Step23_Fonts()
{
    ZQFont_Initialise(2048);
    // The heap's on-screen view and the assertion screen draw with the fonts. Headless nobody sees the assertion
    // screen or answers it: the report and its stack trace are printed and the program goes on.
    ZODovView_Initialise();
#if ZQ_DEVTOOLS
    if (HostGfx_IsWindowed())
        ZQDebugScreen_Initialise();
#endif
}

void Step13_Input()
{
    tZQInput::Get();
}

void Step14_Registry()
{
    __ZQSys.pRegistry = ZQSys_ReadConfig(__ZQSys.NumRegs, nullptr);
}

// The avatar type: its answer (true on the first call) tells nothing the start-up needs.
void Step31_Avatars()
{
    tWIIAvatar::Initialise();
}

void Step16_SeedRandom()
{
    ZQAlgebra_SetRand(ZQSys_GetFastTime());
}

void Step17_Trig()
{
    ZQTrig_Initialise();
}

void Step18_DefaultIni()
{
    tZQIni::SetDefault("Config.ini");
}

void Step19_InitialScreen()
{
    tZQIntroScreens::ShowInitialScreen();
}

void Step27_Movies()
{
    tZQFMV::Initialise();
}

// Step 29: the engine's remaining asset types, each registered by its class's static Initialise.
const tStep kAssetTypes[] = {
    {"tZQAssetDebug::Initialise", tZQAssetDebug::Initialise}, // assets, files and loading
    {"tZQAssetEx::Initialise", tZQAssetEx::Initialise},
    {"tZQAssetVector::Initialise", tZQAssetVector::Initialise},
    {"tZQAssetMatrix::Initialise", tZQAssetMatrix::Initialise},
    {"tZQLight::Initialise", tZQLight::Initialise},
    {"tHvSplineModel::Initialise", tHvSplineModel::Initialise},   // materials, scene graph and particles
    {"tZQModelEmitter::Initialise", tZQModelEmitter::Initialise}, // ...
    {"tWIISpriteEmitter::Initialise", tWIISpriteEmitter::Initialise},
    {"tWIIPointEmitter::Initialise", tWIIPointEmitter::Initialise},
    {"tZQWorldNode_List::Initialise", tZQWorldNode_List::Initialise},
    {"tZQWorldAPI_BBXPortal::Initialise", tZQWorldAPI_BBXPortal::Initialise},
    {"tZQWorldAPI_BoundingBox::Initialise", tZQWorldAPI_BoundingBox::Initialise},
    {"tZQWorldAPI_BoundingSphere::Initialise", tZQWorldAPI_BoundingSphere::Initialise},
    {"tZQForce::Initialise", tZQForce::Initialise},
    {"tZQPlane::Initialise", tZQPlane::Initialise},
    {"tZQPolygon::Initialise", tZQPolygon::Initialise},
};

void Step29_AssetTypes()
{
    int32_t sub = 0;
    for (const tStep& type : kAssetTypes)
    {
        ++sub;
        if (s_pObserver)
            s_pObserver(tZQSysStartUpStep{29, sub, type.pName});
        type.pFn();
    }
}

const tStep kSteps[] = {
    {"OSInit", OSInit},                                           // 1
    {"fast float conversion", Step2_FastConversion},              // 2
    {"keep the program arguments", Step3_KeepArguments},          // 3
    {"MSSys_ProtectStack", Step4_ProtectStack},                   // 4
    {"ZQSys_SetLocality", Step5_Locality},                        // 5
    {"MSSys_InitialiseTimers", MSSys_InitialiseTimers},           // 6
    {"MSSys_InitialiseLanguage", MSSys_InitialiseLanguage},       // 7
    {"MSSys_Initialise", MSSys_Initialise},                       // 8: power callback, zqmainpreinit, reset state
    {"ZQSys_RestoreSoundMode", Step9_SoundMode},                  // 9
    {"ZQFile_Initialise", Step10_Files},                          // 10: the file systems, then the mount callbacks
    {"ZQScreen_Initialise", Step11_Screen},                       // 11: ZQScreen_Initialise(false)
    {"ZQ2D_Initialise", ZQ2D_Initialise},                         // 12
    {"tZQInput::Get", Step13_Input},                              // 13: creates the input manager
    {"ZQSys_ReadConfig", Step14_Registry},                        // 14: "ZQ.reg"
    {"ZQDebug_Initialise", ZQDebug_Initialise},                   // 15
    {"ZQAlgebra_SetRand", Step16_SeedRandom},                     // 16: seeded from the fast tick counter
    {"ZQTrig_Initialise", Step17_Trig},                           // 17
    {"tZQIni::SetDefault", Step18_DefaultIni},                    // 18: "Config.ini"
    {"tZQIntroScreens::ShowInitialScreen", Step19_InitialScreen}, // 19
    {"ZQ3D_Initialise", ZQ3D_Initialise},                         // 20: global ambient and multiplier
    {"tTEV::Initialise", tTEV::Initialise},                       // 21: the default textures
    {"MSScreenHomeMenu_Initialise", MSScreenHomeMenu_Initialise}, // 22
    {"ZQFont_Initialise", Step23_Fonts},                          // 23: ZQFont_Initialise(2048)
    {"ZQAnim_Initialise", ZQAnim_Initialise},                     // 24
    {"ZQAnimBlender_Initialise", ZQAnimBlender_Initialise},       // 25
    {"ZQEnv_Initialise", ZQEnv_Initialise},                       // 26
    {"tZQFMV::Initialise", Step27_Movies},                        // 27: also brings the sound system up
    {"tWIIModel::Initialise", tWIIModel::Initialise},             // 28
    {"register the asset types", Step29_AssetTypes},              // 29: see kAssetTypes
    {"MSPostProcess_Initialise", MSPostProcess_Initialise},       // 30
    {"tWIIAvatar::Initialise", Step31_Avatars},                   // 31
    {"zqmain", zqmain},                                           // 32: never returns
};
static_assert(sizeof kSteps / sizeof kSteps[0] == 32, "start-up has 32 steps");
} // namespace

void ZQSys_SetStartUpObserver(tZQSysStartUpObserver observer)
{
    s_pObserver = observer;
}

int ZQSys_Main(int argc, char** argv)
{
    // The host's devices and data are chosen before anything starts; a command line that asks for the usage, or that
    // is wrong, ends the program here.
    if (const std::optional<int> end = HostOptions_Apply(argc, argv))
        return *end;
    // The bitmap, material and shader types are static type records that exist before the program starts (the
    // built-in shaders with them, in "//Corvane"): the default texture is loaded at the texture-environment step,
    // before step 29 registers the other types.
    tWIIBitmap::Initialise();
    tWIIMaterial::Initialise();
    tWIIShader::Initialise();
    s_GivenArgC = argc;
    s_GivenArgV = argv;

    int32_t number = 0;
    for (const tStep& step : kSteps)
    {
        ++number;
        if (s_pObserver)
            s_pObserver(tZQSysStartUpStep{number, 0, step.pName});
        step.pFn();
    }
    return 0;
}
