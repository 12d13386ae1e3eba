// Runs the program's start-up (in a process of its own each time) with this file's zqmainpreinit and zqmain
// standing in for the game's, and checks the order of the steps and what they left behind.
#include "ZQAssetEx/ZQAssetEx.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQLight/ZQLight.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"

#include "Platform/AX/AXHost.h"
#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSThread.h"
#include "Platform/WPAD/WPAD.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQEnv/ZQEnv.h"
#include "ZQIni/ZQIni.h"
#include "ZQSnd/ZQSndI.h"
#include "ZQSnd/ZQSndPlatform.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/TempDataRoot.h"

#include "tests/support/AudioTestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_Log;
std::vector<std::string> g_Problems;
bool (*g_CheckAfterStartUp)() = nullptr;
std::string g_RootToRemove; // the start-up runs in a process that ends without destructors

void Expect(bool condition, const std::string& what)
{
    if (!condition)
        g_Problems.push_back(what);
}

void Observe(const tZQSysStartUpStep& step)
{
    std::string line = std::to_string(step.Number);
    if (step.Sub)
        line += "." + std::to_string(step.Sub);
    line += std::string(" ") + step.pName;
    g_Log.push_back(line);
}

// The order of the start-up, as the engine's modules rely on it.
const char* const kExpectedOrder[] = {
    "1 OSInit",
    "2 fast float conversion",
    "3 keep the program arguments",
    "4 MSSys_ProtectStack",
    "5 ZQSys_SetLocality",
    "6 MSSys_InitialiseTimers",
    "7 MSSys_InitialiseLanguage",
    "8 MSSys_Initialise",
    "game: zqmainpreinit",
    "9 ZQSys_RestoreSoundMode",
    "10 ZQFile_Initialise",
    "11 ZQScreen_Initialise",
    "12 ZQ2D_Initialise",
    "13 tZQInput::Get",
    "14 ZQSys_ReadConfig",
    "15 ZQDebug_Initialise",
    "16 ZQAlgebra_SetRand",
    "17 ZQTrig_Initialise",
    "18 tZQIni::SetDefault",
    "19 tZQIntroScreens::ShowInitialScreen",
    "20 ZQ3D_Initialise",
    "21 tTEV::Initialise",
    "22 MSScreenHomeMenu_Initialise",
    "23 ZQFont_Initialise",
    "24 ZQAnim_Initialise",
    "25 ZQAnimBlender_Initialise",
    "26 ZQEnv_Initialise",
    "27 tZQFMV::Initialise",
    "28 tWIIModel::Initialise",
    "29 register the asset types",
    "29.1 tZQAssetDebug::Initialise",
    "29.2 tZQAssetEx::Initialise",
    "29.3 tZQAssetVector::Initialise",
    "29.4 tZQAssetMatrix::Initialise",
    "29.5 tZQLight::Initialise",
    "29.6 tHvSplineModel::Initialise",
    "29.7 tZQModelEmitter::Initialise",
    "29.8 tWIISpriteEmitter::Initialise",
    "29.9 tWIIPointEmitter::Initialise",
    "29.10 tZQWorldNode_List::Initialise",
    "29.11 tZQWorldAPI_BBXPortal::Initialise",
    "29.12 tZQWorldAPI_BoundingBox::Initialise",
    "29.13 tZQWorldAPI_BoundingSphere::Initialise",
    "29.14 tZQForce::Initialise",
    "29.15 tZQPlane::Initialise",
    "29.16 tZQPolygon::Initialise",
    "30 MSPostProcess_Initialise",
    "31 tWIIAvatar::Initialise",
    "32 zqmain",
    "game: zqmain",
};

// Starts the program as its main would, with data and console settings of the test's own, and further options.
[[noreturn]] void StartUp(const tTempDataRoot& root, bool (*check)(), std::vector<std::string> options = {})
{
    const std::string settings = root.Path() + "/console.txt";
    std::FILE* file = std::fopen(settings.c_str(), "w");
    std::fputs("language = german\nsoundmode = mono\n", file);
    std::fclose(file);
    std::vector<std::string> args = {"karaoke", "--data", root.Path(), "--settings", settings};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    g_CheckAfterStartUp = check;
    g_RootToRemove = root.Path();
    ZQSys_SetStartUpObserver(Observe);
    ZQSys_Main(static_cast<int>(args.size()), argv.data());
    std::fprintf(stderr, "zqmain returned\n");
    std::_Exit(2);
}

bool CheckOrderAndState()
{
    const size_t expected = sizeof kExpectedOrder / sizeof kExpectedOrder[0];
    Expect(g_Log.size() == expected, "steps taken: " + std::to_string(g_Log.size()));
    for (size_t i = 0; i < expected && i < g_Log.size(); ++i)
        Expect(g_Log[i] == kExpectedOrder[i], "step " + std::to_string(i) + ": " + g_Log[i]);

    Expect(ZQSys_GetLocality() == ZQSYS_DEFAULTLOCALITY, "locality");
    Expect(ZQSys_GetLanguage() == ZQSYS_GERMAN, "language from the console settings");
    Expect(__ZQSys.NumRegs == 3 && __ZQSys.pRegistry != nullptr, "registry table in the system record");
    Expect(std::strcmp(ZQSys_GetRegString("debuglog", "x"), "none") == 0, "registry read");
    const tZQIni::tVariable* width = tZQIni::GetDefaultVar("config", "VirtualWidth");
    Expect(width && width->GetInteger() == 704, "default ini");
    Expect(tZQDebug::GetAssertStream() != nullptr, "assertion system up");
    // The input manager's back end set up the remote library when the manager was made.
    Expect(WPADHost_HasAllocator() && WPADHost_GetAutoSleepTime() == 4, "input manager");
    Expect(gZQTrig.pSinTable != nullptr && ZQTrig_TableSin(1024) == 1.0f, "trigonometry tables");
    Expect(g_bInitialised, "environment model");
    for (uint32_t type : {tZQAssetEx::TypeID(), tZQAssetMatrix::TypeID(), tZQAssetVector::TypeID()})
        Expect(tZQAssetPool::GetAssetTypes() != nullptr && tZQAssetPool::GetAssetTypes()->Find(type) != nullptr,
               "variable asset types registered");
    // The light type is registered and its group made, without the group becoming the current one.
    Expect(tZQAssetPool::GetAssetTypes()->Find(tZQLight::TypeID()) != nullptr, "light type registered");
    Expect(tZQAssetPool::GetGroup("//Corvane/Lights") != nullptr &&
               tZQAssetPool::GetCurrentGroup() != tZQAssetPool::GetGroup("//Corvane/Lights"),
           "light group made, current group kept");
    // The texture step loaded the default texture into its group, and left the current group as it was.
    tZQBitmap* pDefault = tZQBitmap::Find("//Corvane/Default");
    Expect(pDefault != nullptr && static_cast<tWIIBitmap*>(pDefault)->GetImageData() != nullptr,
           "default texture loaded");
    if (pDefault != nullptr)
        pDefault->DecRef();
    Expect(tZQAssetPool::GetCurrentGroup() != tZQAssetPool::GetGroup("//Corvane"), "current group kept");
    Expect(!MSSys_IsResetting(), "no request after start-up");
    // The sound manager is up over the sound platform, in the console's sound mode (mono in this test's settings).
    Expect(tZQSnd::Created() && dynamic_cast<tZQSndI*>(tZQSnd::Get()) != nullptr, "sound manager");
    Expect(tZQSnd_Platform::m_pPlatform != nullptr && AXIsInit(), "sound platform");
    Expect(MIXGetSoundMode() == MIX_SOUND_MODE_MONO, "sound mode from the console settings");
    Expect(tZQSnd::Get()->GetSoundMode() == ZQSYS_MONO, "the manager's sound mode");
    std::raise(SIGTERM); // the power callback is installed
    Expect(MSSys_IsResetting(), "power callback");
    return g_Problems.empty();
}

void zqmainpreinitLog()
{
    g_Log.push_back("game: zqmainpreinit");
}
} // namespace

void zqmainpreinit()
{
    zqmainpreinitLog();
}

void zqmain()
{
    g_Log.push_back("game: zqmain");
    const bool ok = g_CheckAfterStartUp();
    for (const std::string& problem : g_Problems)
        std::fprintf(stderr, "problem: %s\n", problem.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(g_RootToRemove, ignored);
    std::_Exit(ok ? 0 : 1);
}

namespace
{
class StartUpTest : public ::testing::Test
{
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartUpTest, StepsRunInTheirOrderAndHandOverToTheGame)
{
    tTempDataRoot root;
    root.Write("ZQ.reg", "\"warninglevel\"=\"normal\"\r\n\"debuglog\"=\"none\"\r\n\"User\"=\"\"\r\n");
    root.Write("Config.ini", "[config]\r\nVirtualWidth = 704\r\n");
    std::ifstream texture(std::string(ZQ_DATA_DIR) + "/Corvane/Def_txtr.ast", std::ios::binary);
    root.Write("Corvane/Def_txtr.ast",
               std::string(std::istreambuf_iterator<char>(texture), std::istreambuf_iterator<char>()));
    EXPECT_EXIT(StartUp(root, CheckOrderAndState), ::testing::ExitedWithCode(0), "");
}

// A pattern with no zero in it, so the first sample of it in the output is easy to find.
constexpr uint32_t kPatternLength = 300;
int16_t PatternSample(uint32_t i)
{
    return static_cast<int16_t>(1000 + (i * 97) % 20000);
}

bool PlayAPattern()
{
    // As a module does: the samples in engine memory, a voice reading them by their physical address.
    int16_t* data = static_cast<int16_t*>(ZQCLAIM(kPatternLength * 2, tZODov::NORMAL | 0x500));
    for (uint32_t i = 0; i < kPatternLength; ++i)
        data[i] = PatternSample(i);
    const bool enabled = OSDisableInterrupts();
    AXVPB* voice = AXAcquireVoice(15, nullptr, nullptr);
    Expect(voice != nullptr, "a voice");
    if (!voice)
        return false;
    MIXInitChannel(voice, 0, 0, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 0, 127, 0);
    const uint32_t start = SampleAddress(data);
    const AXPBADDR addr = MakeAddr(AX_PB_FORMAT_PCM16, true, start, start + kPatternLength - 1, start);
    AXSetVoiceAddr(voice, &addr);
    AXSetVoiceState(voice, AX_PB_STATE_RUN);
    OSRestoreInterrupts(enabled);
    // A headless run's sound follows its frames: the frames shown make it, 1/60 s each (100 mixer frames in 18).
    const uint64_t until = AXHost_GetFrameCount() + 100;
    for (int frame = 0; frame < 60 && AXHost_GetFrameCount() < until; ++frame)
        ZQScreen_Ready();
    Expect(AXHost_GetFrameCount() >= until, "the mixer ran");
    return g_Problems.empty();
}

TEST_F(StartUpTest, WithAudioOutTheSoundPlayedIsWrittenToTheFile)
{
    tTempDataRoot root;
    // The death test runs the test again in a new process: the file's name must not depend on the temporary root.
    const std::string wavPath = ::testing::TempDir() + "zq-startup-sound-" + std::to_string(ZQ_DEVTOOLS) + ".wav";
    EXPECT_EXIT(StartUp(root, PlayAPattern, {"--audio-out", wavPath}), ::testing::ExitedWithCode(0), "");
    const tWavFile wav = tWavFile::Read(wavPath);
    std::remove(wavPath.c_str());
    ASSERT_TRUE(wav.valid) << "a complete file, though the program ended at once";
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 32000u);
    size_t first = 0;
    while (first < wav.samples.size() && wav.samples[first] == 0)
        ++first;
    ASSERT_LT(first + 2 * 3000, wav.samples.size()) << "100 frames of the pattern";
    EXPECT_EQ(first % 2, 0u) << "both channels at once";
    for (uint32_t i = 0; i < 3000; ++i)
    {
        // Mono, as the console's settings say: both channels carry the voice at full level, pan or not.
        ASSERT_EQ(wav.samples[first + 2 * i], PatternSample(i % kPatternLength)) << i;
        ASSERT_EQ(wav.samples[first + 2 * i + 1], PatternSample(i % kPatternLength)) << i;
    }
}

#if ZQ_DEVTOOLS
int g_ScreensBeforeDebug = 0;
bool g_SawEarlyReport = false;

long CountScreen(const char*, tAssertLevel, bool)
{
    // The assertion screen may open only once the debug system is up (step 15); later steps may report (the sound
    // manager finds no definition file in this empty data root).
    const bool debugUp =
        std::any_of(g_Log.begin(), g_Log.end(), [](const std::string& line) { return line.rfind("15 ", 0) == 0; });
    if (!debugUp)
        ++g_ScreensBeforeDebug;
    return 0;
}

void WatchReports(const tZQDebugReport& report)
{
    if (std::strstr(report.pMessage, "Asserts were triggered before the assert system had initialised") &&
        std::strstr(report.pMessage, "Couldn't read ZQ.reg") && report.Level == ASSERT_DEFAULT)
        g_SawEarlyReport = true;
}

bool CheckMissingRegistry()
{
    Expect(__ZQSys.NumRegs == 0 && __ZQSys.pRegistry == nullptr, "no registry");
    Expect(std::strcmp(ZQSys_GetRegString("warninglevel", "normal"), "normal") == 0, "defaults");
    Expect(ZQSys_GetRegInt("soaktest", 0xFFFFFFFFu) == 0xFFFFFFFFu, "integer defaults");
    Expect(g_SawEarlyReport, "the missing file reported once the debug system is up");
    Expect(g_ScreensBeforeDebug == 0, "no assertion screen before the debug system");
    Expect(tZQIni::GetDefaultVar("config", "VirtualWidth") == nullptr, "missing Config.ini gives an empty ini");
    return g_Problems.empty();
}

TEST_F(StartUpTest, WithoutTheRegistryStartUpCompletesAndReportsItOnceTheDebugSystemIsUp)
{
    tTempDataRoot root;
    ZQDebug_SetReportObserver(WatchReports);
    ZQDebug_SetScreenFn(CountScreen);
    EXPECT_EXIT(StartUp(root, CheckMissingRegistry), ::testing::ExitedWithCode(0), "");
    ZQDebug_SetReportObserver(nullptr);
    ZQDebug_SetScreenFn(nullptr);
}
#endif
} // namespace
