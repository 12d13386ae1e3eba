// Runs the whole program in a process of its own (the engine's start-up, the game's zqmainpreinit and zqmain) on the
// demo data, with an observer of the game's steps, and checks, as the third frame begins, that start-up, the
// start-up requests' loads and the first two frames took their steps in their order, what start-up left
// behind, and that the save system it brought up is driven by the main loop.
#include "Code/Audio/SoundManager.h"
#include "Code/Keyboard/KeyboardManager.h"
#include "Code/Main/Background.h"
#include "Code/Main/Cursor.h"
#include "Code/Main/Lights.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Main/MainTrace.h"
#include "Code/Main/Units.h"
#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "Platform/NAND/NAND.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQSavedG/ZQSavedG.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQModel/ZQModel.h"
#include "ZQText/ZQText.h"
#include "ZQWorld/ZQWorldNode.h"
#include "tests/support/GameInProcess.h"

#include <algorithm>
#include <cstdio>
#include <strings.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace
{
std::mutex g_Mutex;
std::vector<std::string> g_Trace; // "phase number name"
std::vector<std::string> g_Problems;
int g_FramesBegun = 0;

void Expect(bool condition, const std::string& what)
{
    if (!condition)
        g_Problems.push_back(what);
}

const char* const kMain[] = {
    "main 1 start time",
    "main 2 save utility polled by the frame swaps",
    "main 3 LoadLocalIni",
    "main 4 SetUpLanguage",
    "main 5 StartUp",
    "main 6 initial loading complete",
    "main 7 save utility polled by the main loop",
};

const char* const kStartUp[] = {
    "start-up 1 services",
    "start-up 2 frame-swap callback",
    "start-up 3 TriggerFreespace",
    "start-up 4 InitPCConnection",
    "start-up 5 intro sequence",
    "start-up 6 ZQSavedG_Initialise",
    "start-up 7 cursors",
    "start-up 8 menu users",
    "start-up 9 clip zone",
    "start-up 10 loading manager",
    "start-up 11 GetFirstIntroScreen",
    "start-up 12 queue LMShadersFirst",
    "start-up 13 intro images",
    "start-up 14 SetUpPadMapping",
    "start-up 15 queue LMShaders, LMInitialisePreLoad, LMSongs",
    "start-up 16 RegisterSaveChunks",
    "start-up 17 sort bins",
    "start-up 18 FSetBackdrop",
    "start-up 19 asset groups",
    "start-up 20 tSoundManager::Create",
    "start-up 21 SetDigitalLockTimeOut",
    "start-up 22 menu camera",
    "start-up 23 menu settings",
    "start-up 24 multi-resolution",
    "start-up 25 screen size",
    "start-up 26 MenuLib group",
    "start-up 27 game flow",
    "start-up 28 queue main, _db_files, Keyboard Resources, credits, _sound_files",
    "start-up 29 intro timing",
    "start-up 30 difficulty and vocal mode",
    "start-up 31 LMWaitForAll",
    "start-up 32 finished loading",
    "start-up 33 InitialisePostLoad",
    "start-up 34 render buffer",
    "start-up 35 DisplayFirstScreen",
    "start-up 36 EnsureScreenVisible",
};

// The loaders, in the order the loading thread runs them.
const char* const kLoads[] = {
    "load 1 LMShadersFirst",
    "load 2 LMShaders",
    "load 3 LMInitialisePreLoad",
    "load 4 LMSongs",
    "load 5 main",
    "load 6 _db_files",
    "load 7 Keyboard Resources",
    "load 8 credits",
    "load 9 _sound_files",
};

const char* const kFrame[] = {
    "frame 1 tSoundManager::Poll",
    "frame 2 tCheat::Update",
    "frame 3 UpdateFrameTime",
    "frame 4 tLightsManager::Update",
    "frame 5 tTivrelBase::UpdateTivrel",
    "frame 6 GameUpdates",
    "frame 7 tMenuLib::Update",
    "frame 8 RenderShadows",
    "frame 9 tMenuLib::Render",
    "frame 10 GameRenders",
    "frame 11 RenderCursors",
    "frame 12 RenderDebugInfo",
    "frame 13 ZQScreen_Ready",
};

// The entries of the trace that begin with the phase, in order.
std::vector<std::string> Phase(const std::string& phase)
{
    std::vector<std::string> lines;
    for (const std::string& line : g_Trace)
        if (line.compare(0, phase.size() + 1, phase + " ") == 0)
            lines.push_back(line);
    return lines;
}

size_t IndexOf(const std::string& line)
{
    return static_cast<size_t>(std::find(g_Trace.begin(), g_Trace.end(), line) - g_Trace.begin());
}

template <size_t N>
void ExpectSequence(const std::vector<std::string>& actual, const char* const (&expected)[N], size_t repeat)
{
    Expect(actual.size() == N * repeat, "steps: " + std::to_string(actual.size()));
    for (size_t i = 0; i < actual.size() && i < N * repeat; ++i)
        Expect(actual[i] == expected[i % N], "step " + std::to_string(i) + ": " + actual[i]);
}

// Start-up named the save from the system-message table, brought the save layer up, asked the storage for its free
// space from the frame swaps (a new output folder holds no save yet) and laid out the save image; from then on the
// main loop's poll, not the frame swaps, drives a load and a save.
void CheckSave(tMain& main)
{
    tSaveSystem* pSave = GetSaveData();
    Expect(std::strcmp(pSave->GetDisplayName(), main.GetTRCText()->MessageLookUp("savegame_title")) == 0,
           "the save's display name from the system-message table");
    Expect(ZQSavedG_IsInitialised(), "the save layer");
    Expect(pSave->IsCommitted(), "the save image laid out");
    // Start-up's free-space query may still be running on a loaded machine: the main loop's poll finishes it.
    for (int i = 0; i < 100 && pSave->Busy(); ++i)
    {
        main.GameUpdates();
        NANDHost_WaitIdle();
    }
    // What it found stays; its result does not when it ended before the title's set-up, which takes the save layer
    // afresh (while the intro screens show, on any machine).
    Expect(!pSave->Busy() && pSave->GetExistingFileSet() && pSave->GetExistingFileSize() == 0,
           "the free-space query: no save yet");

    pSave->SetSavingEnabled(true, 0);
    pSave->TriggerAutoload();
    g_ZQCB_FrameSwap.CallFns(nullptr);
    Expect(pSave->GetProcessState() == tSaveUtil::STATE_Autoload, "the frame swaps no longer poll");
    for (int i = 0; i < 100 && pSave->Busy(); ++i)
    {
        main.GameUpdates();
        NANDHost_WaitIdle();
    }
    Expect(pSave->GetResult() == tSaveUtil::RES_FileNotFound, "the autoload finds no save");
    pSave->TriggerAutosave(true);
    for (int i = 0; i < 100 && (i == 0 || pSave->Busy()); ++i)
    {
        main.GameUpdates();
        NANDHost_WaitIdle();
    }
    Expect(pSave->GetResult() == tSaveUtil::RES_Success, "the autosave");
    Expect(std::filesystem::exists(std::filesystem::path(NANDHost_GetSaveRoot()) / "KTRV"), "the save file");
    pSave->SetSavingEnabled(false, -1);
}

// The models' settings, the render sort bins (the frame's set and the menus' set for the screens above an effect
// point) and the menu world, with the stacked screens' containers under its root.
void CheckModelsAndWorld()
{
    Expect(tZQModel::GetActiveRenderPasses() == 5, "the models' render passes");
    Expect(tZQModel::GetShadowQuality() == tZQModel::SHADOW_QUALITY_HIGHEST, "the models' shadow quality");
    for (const tZQBinSort* pSet : {tZQBinSort::GetSortBin(), &tMenuLib::GetSecondarySortBin()})
        Expect(pSet->IsInitialised() && pSet->GetNumBins() == tZQModel::tMesh::GetNumSortBins() &&
                   pSet->GetBinSize() == 256 && pSet->GetMaxMeshEntries() == 2048,
               "a sort-bin set for every mesh bin, 256 keys, 2048 entries");
    Expect(tZQBinSort::GetSortBin() != &tMenuLib::GetSecondarySortBin(), "the frame draws through its own set");

    tZQWorldNode_List* pRoot = tMenuLib::GetWorldRoot();
    tZQWorldNode_List* pNonScreen = tMenuLib::GetWorldNonScreen();
    Expect(pRoot != nullptr && strcasecmp(pRoot->GetName(), "World") == 0, "the menu world's root");
    Expect(pNonScreen != nullptr && pNonScreen->GetParent() == pRoot, "the non-screen container under the root");
    // The stack's changes rebuild the list after the cursor's node, which the menu lights hang under, joined the
    // world.
    Expect(tMenuLib::GetWorldLightList() != nullptr && tMenuLib::GetWorldLightList()->GetNumLights() == 2,
           "the light list, of the menu's fill and back lights");
    if (pRoot == nullptr)
        return;
    tMenuLib& lib = tMenuLib::Get();
    long children = 0;
    for (tZQWorldNode_Base* p = pRoot->GetFirst(); p != nullptr; p = pRoot->GetNext())
        ++children;
    Expect(lib.GetNumScreens() >= 2 && children == lib.GetNumScreens() + 1,
           "one container a stacked screen and the non-screen one: " + std::to_string(children));
    for (long i = 0; i < lib.GetNumScreens(); ++i)
    {
        tMLScreen* pScreen = lib.GetScreen(i);
        tZQWorldNode_List* pNode = pScreen->GetWorldNode();
        Expect(pNode != nullptr && pNode->GetParent() == pRoot &&
                   std::strcmp(pNode->GetName(), pScreen->GetName()) == 0,
               std::string("the container of the stacked screen ") + pScreen->GetName());
    }
}

// The node of the screen's container whose content is the model of that name, or null.
tZQWorldNode_Base* ModelNode(tZQWorldNode_List* pContainer, const char* pModel)
{
    if (pContainer == nullptr)
        return nullptr;
    for (tZQWorldNode_Base* p = pContainer->GetFirst(); p != nullptr; p = pContainer->GetNext())
        if (tZQWorldProcessAPI* pAPI = p->GetZQWorldProcessAPI())
            if (tZQAsset* pAsset = pAPI->GetAsset(); pAsset != nullptr && strcasecmp(pAsset->GetName(), pModel) == 0)
                return p;
    return nullptr;
}

// The first screen brought the front end's world: the four cursors as the menu users' (menu user 0's the main one,
// with the 3D cursor model and the lights under it), the background manager on the home series with the shared series screen at the bottom of the stack and the home
// background above it, each holding its model (the curtain, the backdrop), and the screens' service entries going
// to them.
void CheckFrontEnd()
{
    tMenuLib& lib = tMenuLib::Get();
    for (long n = 0; n < tMenuLib::MAXUSERS; ++n)
    {
        tCursor* pCursor = tCursor::GetUserCursor(static_cast<unsigned long>(n));
        Expect(pCursor != nullptr && pCursor->GetMenuLibUser() == n, "menu user " + std::to_string(n) + "'s cursor");
    }
    Expect(tCursor::GetMainCursor() != nullptr && tCursor::GetMainCursor() == tCursor::GetUserCursor(0),
           "menu user 0's cursor is the main one");
    tLightsManager* pLights = tLightsManager::GetLightsManager();
    Expect(pLights != nullptr && pLights->GetFillLight() != nullptr && pLights->GetBackLight() != nullptr &&
               pLights->GetShadowCastingLight() == pLights->GetFillLight(),
           "the menu lights, the fill light casting the shadows");
    Expect(ModelNode(tMenuLib::GetWorldNonScreen(), "cursor") != nullptr, "the 3D cursor in the menu world");

    tBackgroundManager* pBackground = tBackgroundManager::GetBackgroundManager();
    Expect(pBackground != nullptr && pBackground->GetBackgroundSeriesID() == tBackgroundManager::DEFAULT_SERIES,
           "the background manager on the home series");
    Expect(lib.GetNumScreens() >= 2 && std::strcmp(lib.GetScreen(0)->GetName(), "series_shared") == 0 &&
               std::strcmp(lib.GetScreen(1)->GetName(), "background_home") == 0 && pBackground != nullptr &&
               pBackground->GetBackground() == lib.GetScreen(1),
           "the shared series screen beneath the home background at the bottom of the stack");
    if (lib.GetNumScreens() >= 2)
    {
        Expect(ModelNode(lib.GetScreen(0)->GetWorldNode(), "curtain") != nullptr, "the curtain in the shared screen");
        Expect(ModelNode(lib.GetScreen(1)->GetWorldNode(), "background") != nullptr,
               "the backdrop in the home background");
    }
    Expect(ScreenServices_Get().GetBackgroundSeriesID() == tBackgroundManager::DEFAULT_SERIES,
           "the screens ask the background manager");
}

bool CheckTraceAndState()
{
    ExpectSequence(Phase("main"), kMain, 1);
    ExpectSequence(Phase("start-up"), kStartUp, 1);
    ExpectSequence(Phase("load"), kLoads, 1);
    ExpectSequence(Phase("frame"), kFrame, 2);
    // Start-up runs inside tMain::Main's "StartUp" step, the frames after its last step; the loads run on the
    // loading thread once queued, and have all ended before start-up says loading has finished.
    Expect(IndexOf("main 5 StartUp") < IndexOf("start-up 1 services"), "start-up inside tMain::Main");
    Expect(IndexOf("start-up 36 EnsureScreenVisible") < IndexOf("main 6 initial loading complete"),
           "start-up ends before the initial loading is complete");
    Expect(IndexOf("main 7 save utility polled by the main loop") < IndexOf(kFrame[0]),
           "the frames after tMain::Main's steps");
    Expect(IndexOf("start-up 12 queue LMShadersFirst") < IndexOf(kLoads[0]), "the first load after its queueing");
    Expect(IndexOf("start-up 28 queue main, _db_files, Keyboard Resources, credits, _sound_files") <
               IndexOf("load 5 main"),
           "the screens' load after its queueing");
    Expect(IndexOf(kLoads[8]) < IndexOf("start-up 32 finished loading"), "every load before loading is finished");

    // What start-up left behind.
    tMain& main = tMain::Get();
    Expect(main.GetLangPrefix() != nullptr && std::strcmp(main.GetLangPrefix(), "enGB") == 0, "English of Europe");
    Expect(main.GetMainText() != nullptr && std::strcmp(main.GetMainText()->MessageLookUp("Extras"), "Extras") == 0,
           "the front-end table");
    Expect(main.GetTRCText() != nullptr &&
               std::strcmp(main.GetTRCText()->MessageLookUp("savegame_heading"), "Saving") == 0,
           "the system-message table");
    Expect(main.GetCreditsText() != nullptr, "the credits table");
    Expect(tMLScreen::GetMainText() == main.GetMainText() && tMLScreen::GetTRCText() == main.GetTRCText(),
           "the screens read the game's tables");
    tMLDS* pStore = tMain::GetMainDS();
    Expect(pStore != nullptr, "the main data store");
    if (pStore != nullptr)
    {
        Expect(pStore->GetInteger(tMain::DS_SHOWCONTROLLERNUMBER) == 1, "ShowControllerNumber is 1");
        const char* pTitle = pStore->GetString(tMain::DS_SONGTITLE);
        Expect(pTitle != nullptr && pTitle[0] == 0, "SongTitle is empty");
    }
    Expect(main.GetMainScreens() != nullptr && std::strcmp(main.GetMainScreens()->GetName(), "main") == 0,
           "the main screen set");
    Expect(tMLHistory::GetCurrentScreen() != nullptr &&
               std::strcmp(tMLHistory::GetCurrentScreen()->GetName(), "startmenu") == 0,
           "the first screen, the title, is up");
    Expect(main.GetDifficulty() == tMain::DIFFICULTY_MEDIUM, "medium difficulty");
    Expect(main.GetVocalMode() == tMain::LEAD_AND_BACKING, "lead and backing");
    Expect(!tLoadingManager::Get()->AreFileLoadsPending(), "nothing left to load");
    Expect(g_LastFrameTimeMS >= 1 && g_LastFrameTimeMS <= 100, "a frame time");
    Expect(tSoundManager::Exists() && tSoundManager::Get()->IsInitialised(), "the sound manager with its interface bank");
    Expect(tKeyboardManager::Get().GetOnScreenKeyboard() != nullptr, "the keyboard built from its screen");
    Expect(main.GetSongs() != nullptr && main.GetSongs()->GetNumSongs() == 11, "the demo catalogue: ten songs and Shuffle");
    CheckModelsAndWorld();
    CheckFrontEnd();
    CheckSave(main);
    return g_Problems.empty();
}

void Observe(const tMainStep& step)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Trace.push_back(std::string(step.pPhase) + " " + std::to_string(step.Number) + " " + step.pName);
    if (std::strcmp(step.pPhase, "frame") != 0 || step.Number != 1 || ++g_FramesBegun < 3)
        return;
    g_Trace.pop_back(); // the third frame's first step: the two frames before it are whole
    const bool ok = CheckTraceAndState();
    for (const std::string& problem : g_Problems)
        std::fprintf(stderr, "problem: %s\n", problem.c_str());
    if (!ok)
        for (const std::string& line : g_Trace)
            std::fprintf(stderr, "trace: %s\n", line.c_str());
    EndGameOnScratch(ok);
}

[[noreturn]] void RunTheGame()
{
    RunGameOnScratch(KARAOKE_DATA, "karaoke-startup", Observe);
}
} // namespace

TEST(MainStartUp, StartUpLoadsAndTheFramesTakeTheirStepsInOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunTheGame(), ::testing::ExitedWithCode(0), "");
}
