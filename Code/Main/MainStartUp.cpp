// tMain's start-up: the game's services, the start-up requests queued on the loading manager, the wait for them
// with the first picture or the loading frames on screen, and the first screen. The steps run in the order of
// kStartUpSteps; each is reported to the step observer (MainTrace.h) before it runs.
#include "Code/Main/Main.h"
#include "Code/Dance/DanceEd.h"
#include "Code/Main/SolmarGame.h"

#include "Code/Audio/SoundManager.h"
#include "Code/Main/Background.h"
#include "Code/Main/Blur.h"
#include "Code/Main/Cursor.h"
#include "Code/Main/Lights.h"
#include "Code/Screens/ScreenStartMenu.h"
#include "Code/Main/GameMenus.h"
#include "Code/Main/IntroScreens.h"
#include "Code/Screens/ScreenOptionsMain.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenShapeUp.h"
#include "Code/Screens/ScreenSongPopUp.h"
#include "Code/Screens/Screens.h"
#include "Code/Main/MainLoaders.h"
#include "Code/Main/MainTrace.h"
#include "Code/Main/SetUpBox.h"
#include "Code/Main/Units.h"
#include "Code/SaveGame/SaveGameHooks.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLAnimControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/MenuLib.h"
#include "Platform/OS/OS.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQFile/ZQFile.h"
#include "ZQFont/ZQFont.h"
#include "ZQInput/ZQInput.h"
#include "ZQIntroScreens/ZQIntroScreens.h"
#include "ZQSavedG/ZQSavedG.h"
#include "ZQLight/WIILight.h"
#include "ZQMaterial/MShaderOverload.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQModel/ZQModel.h"
#include "ZQScreen/WII/MSScreenHomeMenu.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQText/ZQText.h"
#include "ZQThread/ZQThread.h"
#include "ZQWorld/ZQWorldNode.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
constexpr int kExitNoFirstScreen = 1;

void HoldMenuWorldFiles();

tZQBitmap* spInitialScreen = nullptr; // the strap reminder; null when it could not be loaded
uint32_t sStartTime = 0;              // when it finished fading in
tZQAssetBlock s_InitialScreenBlock;   // the asset file it came from
tLMFile* s_pMainRequest = nullptr;    // the "main" request, kept until loading ends
tStartUp* s_pStartUp = nullptr;       // the intro sequencer; null when intro screens are skipped

bool s_bFirstScreenDisplayed = false;
bool s_bStartScreenEventsRegistered = false;
bool s_bHomeScreenSoundSet = false;

// The languages of the intro content (the strap reminder and the intro list).
const char* const kIntroLanguages[] = {"de", "enGB", "enUS", "es", "esUS", "fr", "frCA", "it", "ja", "nl"};

bool IsIntroLanguage(const char* pAbbreviation)
{
    for (const char* pLanguage : kIntroLanguages)
        if (strcasecmp(pLanguage, pAbbreviation) == 0)
            return true;
    return false;
}

// SetBackDrop, the select function "//Menulib/Main/FSetBackdrop" layouts may name: it has no effect.
void SetBackDrop(tMLBaseControl*, tMLBaseControl*, tAction, long, void*) {}

void QueueRequests(const char* const* ppNames)
{
    for (; *ppNames != nullptr; ++ppNames)
        MainLoaders_Queue(*ppNames);
}

} // namespace

// The steps of start-up, in their order; a friend of tMain's.
struct tMainStartUpSteps
{
    static tMain& M() { return tMain::Get(); }

    static void Step1_Services()
    {
        FrontEnd::tBlur::Initialise();
        // The screens reach the game's services through their table (the screens' module cannot link the
        // shell's): the blur's, the cursors' and the backgrounds' entries go to those services.
        tScreenServices& services = ScreenServices_Get();
        services.BlurGetValue = FrontEnd::tBlur::GetBlurValue;
        // The camera entries act on the main cursor (menu user 0's), once there is one.
        services.CursorScreenLeave = []
        {
            if (tCursor* pMain = tCursor::GetUserCursor(0))
                pMain->ScreenLeave();
        };
        services.CursorScreenEnter = [](tMLScreen* pScreen)
        {
            if (tCursor* pMain = tCursor::GetUserCursor(0))
                pMain->ScreenEnter(pScreen);
        };
        services.CursorSetCameraBoundsFromScreen = [](tMLScreen* pScreen)
        {
            if (tCursor* pMain = tCursor::GetUserCursor(0))
                pMain->SetCameraBoundsFromScreen(pScreen);
        };
        services.CursorGetPendingCameraMove = []
        {
            tCursor* pMain = tCursor::GetUserCursor(0);
            return pMain != nullptr && pMain->GetPendingCameraMove();
        };
        services.CursorSetPendingCameraMove = [](bool bPending)
        {
            if (tCursor* pMain = tCursor::GetUserCursor(0))
                pMain->SetPendingCameraMove(bPending);
        };
        services.SetUserCursorsToNoTeam = [] { tCursor::SetUserCursorsToNoTeam(); };
        // The background manager comes with the first screen; before it there is no series to change.
        services.SetBackgroundForSeries = [](long series)
        {
            if (tBackgroundManager* pBackground = tBackgroundManager::GetBackgroundManager())
                pBackground->SetBackgroundForSeries(series);
        };
        services.GetBackgroundSeriesID = []
        {
            tBackgroundManager* pBackground = tBackgroundManager::GetBackgroundManager();
            return pBackground != nullptr ? pBackground->GetBackgroundSeriesID() : tBackgroundManager::DEFAULT_SERIES;
        };
        services.GetMenuBackground = []() -> tMLScreen*
        {
            tBackgroundManager* pBackground = tBackgroundManager::GetBackgroundManager();
            return pBackground != nullptr ? pBackground->GetBackground() : nullptr;
        };
        tMain::JoinSongServices();
        // The song's screen blurs under the full-screen blur, and its movie fills a 16:9 picture.
        tSingServices& sing = tSingServices::Get();
        sing.pBlurOut = [](float Speed)
        {
            const long Index = tMenuLib::Get().GetScreenIndex(tMLHistory::GetCurrentScreen());
            M().SetBlurOut(Index, Speed, 0.0f, 0.5f, 1.0f);
        };
        sing.pBlurValue = FrontEnd::tBlur::GetBlurValue;
        sing.pWideScreen = [] { return M().RunningInWideScreen(); };
        tTivrelBase::InitialiseTivrel();
        tMLAnimControl::SetHeapToUse(0);
        g_bFrustumClipShadows = true;
        GetSaveData()->InitDisplayName();
        // The players' motion recorders; the save keeps the first one's recording.
        tDanceEd::InitRaw();
        tSaveGameHooks saveHooks = SaveGame_GetHooks();
        saveHooks.pSaveMotionRecording = tDanceEd::SaveRawToMemory;
        saveHooks.pIsFitnessDebug = tScreenShapeUp::DebugEnabled;
        saveHooks.pGetTime = ZQSys_GetTime;
        saveHooks.pGetDate = ZQSys_GetDate;
        SaveGame_SetHooks(saveHooks);
        ZQFont_SetUnmappedCharReplacement('?', nullptr);
    }

    static void Step2_FrameSwapCallback() { g_ZQCB_FrameSwap.AddFn(tMain::ScreenReadyCallback, &M()); }

    static void Step3_Freespace() { GetSaveData()->TriggerFreespace(); }

    static void Step4_PCConnection() { M().InitPCConnection(); }

    // With intro screens the sequencer reads "Startup/<language>.txt" and becomes the layout loader's progress
    // function; without, the controllers are read once.
    static void Step5_IntroSequence()
    {
        if (M().m_SkipLogos)
        {
            tStartUp::CheckPads();
            return;
        }
        char path[64];
        std::snprintf(path, sizeof path, "Startup/%s.txt", M().m_pLangPrefix != nullptr ? M().m_pLangPrefix : "");
        s_pStartUp = new tStartUp(path);
        tMLXML::SetLoadPollFn(tStartUp::Poll, s_pStartUp);
    }

    static void Step6_SaveLayer() { ZQSavedG_Initialise(SaveGame_TRCText("savegame_heading")); }

    static void Step7_Cursors()
    {
        for (long n = 0; n < 4; ++n)
            M().m_pCursors[n] = tCursor::Claim();
        tCursor::InitMenuLibEvents();
    }

    static void Step8_MenuUsers()
    {
        tMenuLib& lib = tMenuLib::Get();
        lib.Initialise(nullptr, true);
        for (long user = 0; user < tMenuLib::MAXUSERS; ++user)
        {
            lib.SetCurrentUser(user, -1);
            lib.SetCursor(user, M().m_pCursors[user]);
            static_cast<tCursor*>(M().m_pCursors[user])->SetMenuLibUser(user);
        }
        lib.SetCurrentUser(0, 0);
    }

    // In 4:3 the screens are clipped to the middle three quarters of the screen's height, where a 16:9 picture sits.
    static void Step9_ClipZone()
    {
        if (M().m_WideScreen)
            return;
        const float width = static_cast<float>(__ZQScreen.Width);
        const float height = 0.75f * static_cast<float>(__ZQScreen.Height);
        const float left = 320.0f - width / 2.0f;
        const float top = 240.0f - height / 2.0f;
        tMLScreen::SetDefaultClipZone(tZQ2DBox{{left, top}, {left + width, top + height}});
    }

    static void Step10_LoadingManager()
    {
        tLoadingManager::Init();
        tLoadingManager::Get()->Initialise(true);
    }

    static void Step11_FirstIntroScreen() { M().GetFirstIntroScreen(); }

    static void Step12_QueueShadersFirst() { MainLoaders_Queue("LMShadersFirst"); }

    static void Step13_BeginIntroImages()
    {
        if (s_pStartUp == nullptr)
            return;
        s_pStartUp->BeginLoadingImages(spInitialScreen, sStartTime);
        M().SetLinkAnalogueAndDPad(false);
    }

    static void Step14_PadMapping() { M().SetUpPadMapping(); }

    static void Step15_QueueEarlyRequests()
    {
        static const char* const kNames[] = {"LMShaders", "LMInitialisePreLoad", "LMSongs", nullptr};
        QueueRequests(kNames);
    }

    static void Step16_SaveChunks() { M().RegisterSaveChunks(); }

    static void Step17_SortBins()
    {
        tZQBinSort::InitSort(tZQModel::tMesh::GetNumSortBins(), 256, 2048);
        tZQWorldNode_List::Initialise();
    }

    static void Step18_BackdropFunction()
    {
        tMLBaseControl::CreateFunction("//Menulib/Main/FSetBackdrop", SetBackDrop);
    }

    static void Step19_AssetGroups()
    {
        tZQAssetPool::CreateGroup("//localised_art/messages", false);
        tZQAssetPool::CreateGroup("MenuLib", false);
        tZQAssetPool::GetGroup("//localised_art/messages");
        tZQAssetPool::GetGroup("MenuLib");
    }

    static void Step20_SoundManager() { tSoundManager::Create(); }

    static void Step21_DigitalLock() { tMenuLib::Get().SetDigitalLockTimeOut(2500); }

    // The menu camera sees, on a 4:3 screen, as much across as the widescreen field of view shows on a 16:9 one.
    static void Step22_MenuCamera()
    {
        zqcamera* pCamera = tMenuLib::Get().GetCamera();
        pCamera->NearPlane = 5.0f;
        pCamera->FarPlane = 4000000.0f;
        ZQCamera_SetCurrent(nullptr, pCamera);
        float fov = tCursor::DEFAULT_FOV;
        if (!M().m_WideScreen)
            fov = 2.0f * std::atan2(12.0f * std::tan(fov / 2.0f), 9.0f);
        ZQCamera_SetFovf(pCamera, fov);
    }

    static void Step23_MenuSettings()
    {
        tMLAnimControl::Init();
        tZQModel::SetActiveRenderPasses(5);
        tMShaderOverload::Init();
        tZQModel::SetShadowQuality(tZQModel::SHADOW_QUALITY_HIGHEST);
        tMLScreen::SetToolTipDelay(0);
        tMLScreen::SetSafeZone(false);
    }

    // The screens' art comes in the 480-line variant; the layouts are measured for 1080 lines.
    static void Step24_MultiRes()
    {
        const float scale = 480.0f / 1080.0f;
        tMenuLib::Get().SetTexelSize(1.0f / scale);
        ZQFile_MultiResAddPath("_480", static_cast<long>(1280.0f * scale), static_cast<long>(720.0f * scale), -1, true,
                               true);
    }

    // 1485 (not 1440) lines of layout in 4:3.
    static void Step25_ScreenSize()
    {
        tMLScreen::SetScreenSize(1920, M().m_WideScreen ? 1080 : 1485, 1.0f, 1.0f);
        GameMenus_SetUpLayout();
    }

    static void Step26_MenuLibGroup() { tZQAssetPool::SetGroup("MenuLib"); }

    static void Step27_GameFlow() { tSolmarGame::Get()->Initialise(); }

    static void Step28_QueueScreensAndResources()
    {
        s_pMainRequest = MainLoaders_Queue("main");
        HoldMenuWorldFiles();
        static const char* const kNames[] = {"_db_files", "Keyboard Resources", "credits", "_sound_files", nullptr};
        QueueRequests(kNames);
    }

    static void Step29_IntroTiming()
    {
        if (s_pStartUp == nullptr)
            return;
        const uint32_t now = ZQSys_GetTime();
        s_pStartUp->SetPreviousTime(now);
        s_pStartUp->SetFullyVisibleTime(ZQSys_TimeDiff(sStartTime, now));
    }

    static void Step30_Defaults()
    {
        M().SetDifficulty(tMain::DIFFICULTY_MEDIUM);
        M().SetVocalMode(tMain::LEAD_AND_BACKING);
    }

    static void Step31_WaitForAll() { M().LMWaitForAll(s_pStartUp); }

    static void Step32_FinishedLoading()
    {
        OSReport("-- Finished Loading --\n");
        if (s_pMainRequest != nullptr)
        {
            if (s_pMainRequest->GetLoadResult() == LM_RESULT_LOADED)
                M().m_pMainScreens = reinterpret_cast<tMLScreen*>(s_pMainRequest->GetFileData());
            s_pMainRequest->DecRef();
            s_pMainRequest = nullptr;
        }
    }

    static void Step33_PostLoad() { M().InitialisePostLoad(); }

    static void Step34_RenderBuffer()
    {
        M().m_PostProcessRenderBuffer = tZQBitmap::CreateBitmap(
            "//WiiRenderBuffer", static_cast<unsigned long>(__ZQScreen.Width),
            static_cast<unsigned long>(__ZQScreen.Height), BITMAP_RENDERBUFFER, 0, nullptr, nullptr, 0, 0);
    }

    // Loading has ended: a first screen that is not up now never will be. With nothing to show or drive, the program
    // says so and ends with a failure rather than show loading frames for ever.
    static void Step35_FirstScreen()
    {
        while (!M().DisplayFirstScreen())
        {
            if (!tLoadingManager::Get()->AreFileLoadsPending())
            {
                // The screen's layout file is named by the last part of its name ("Main/startmenu": startmenu.xml).
                const char* pName = tScreenStartMenu::LAYOUT_NAME;
                const char* pLeaf = std::strrchr(pName, '/');
                OSReport("menus: the first screen \"%s\" (%s%s.xml) could not be loaded; the game cannot start\n", pName,
                         tMLScreen::GetRootFolder(), pLeaf != nullptr ? pLeaf + 1 : pName);
                std::fflush(nullptr);
                std::_Exit(kExitNoFirstScreen);
            }
            ZQScreen_Ready();
        }
    }

    static void Step36_SongPopUp()
    {
        tScreenSongPopUp::EnsureScreenVisible();
        M().LoadingRender();
    }
};

namespace
{
struct tStep
{
    const char* pName;
    void (*pFn)();
};

const tStep kStartUpSteps[] = {
    {"services", tMainStartUpSteps::Step1_Services},
    {"frame-swap callback", tMainStartUpSteps::Step2_FrameSwapCallback},
    {"TriggerFreespace", tMainStartUpSteps::Step3_Freespace},
    {"InitPCConnection", tMainStartUpSteps::Step4_PCConnection},
    {"intro sequence", tMainStartUpSteps::Step5_IntroSequence},
    {"ZQSavedG_Initialise", tMainStartUpSteps::Step6_SaveLayer},
    {"cursors", tMainStartUpSteps::Step7_Cursors},
    {"menu users", tMainStartUpSteps::Step8_MenuUsers},
    {"clip zone", tMainStartUpSteps::Step9_ClipZone},
    {"loading manager", tMainStartUpSteps::Step10_LoadingManager},
    {"GetFirstIntroScreen", tMainStartUpSteps::Step11_FirstIntroScreen},
    {"queue LMShadersFirst", tMainStartUpSteps::Step12_QueueShadersFirst},
    {"intro images", tMainStartUpSteps::Step13_BeginIntroImages},
    {"SetUpPadMapping", tMainStartUpSteps::Step14_PadMapping},
    {"queue LMShaders, LMInitialisePreLoad, LMSongs", tMainStartUpSteps::Step15_QueueEarlyRequests},
    {"RegisterSaveChunks", tMainStartUpSteps::Step16_SaveChunks},
    {"sort bins", tMainStartUpSteps::Step17_SortBins},
    {"FSetBackdrop", tMainStartUpSteps::Step18_BackdropFunction},
    {"asset groups", tMainStartUpSteps::Step19_AssetGroups},
    {"tSoundManager::Create", tMainStartUpSteps::Step20_SoundManager},
    {"SetDigitalLockTimeOut", tMainStartUpSteps::Step21_DigitalLock},
    {"menu camera", tMainStartUpSteps::Step22_MenuCamera},
    {"menu settings", tMainStartUpSteps::Step23_MenuSettings},
    {"multi-resolution", tMainStartUpSteps::Step24_MultiRes},
    {"screen size", tMainStartUpSteps::Step25_ScreenSize},
    {"MenuLib group", tMainStartUpSteps::Step26_MenuLibGroup},
    {"game flow", tMainStartUpSteps::Step27_GameFlow},
    {"queue main, _db_files, Keyboard Resources, credits, _sound_files",
     tMainStartUpSteps::Step28_QueueScreensAndResources},
    {"intro timing", tMainStartUpSteps::Step29_IntroTiming},
    {"difficulty and vocal mode", tMainStartUpSteps::Step30_Defaults},
    {"LMWaitForAll", tMainStartUpSteps::Step31_WaitForAll},
    {"finished loading", tMainStartUpSteps::Step32_FinishedLoading},
    {"InitialisePostLoad", tMainStartUpSteps::Step33_PostLoad},
    {"render buffer", tMainStartUpSteps::Step34_RenderBuffer},
    {"DisplayFirstScreen", tMainStartUpSteps::Step35_FirstScreen},
    {"EnsureScreenVisible", tMainStartUpSteps::Step36_SongPopUp},
};
static_assert(sizeof kStartUpSteps / sizeof kStartUpSteps[0] == 36, "start-up has 36 steps");
} // namespace

void tMain::JoinSongServices()
{
    tScreenServices& services = ScreenServices_Get();
    // The game state loads the chosen song on the loading page.
    services.LoadSong = [] { Get().LoadSong(); };
    services.IsSongLoaded = [] { return Get().IsSongLoaded(); };
    // Only a developer's dance session has a dance controller, whose pausing player steers the pause menu.
    services.DancePausedByInputUser = []() -> long
    {
        const tDanceEd* pDance = Get().GetDance();
        return pDance != nullptr ? pDance->GetPausedByZQInputUser() : -1;
    };
}

void tMain::StartUp()
{
    int32_t number = 0;
    for (const tStep& step : kStartUpSteps)
    {
        MainTrace_Step("start-up", ++number, step.pName);
        step.pFn();
    }
}

bool tMain::GetFirstIntroScreen()
{
    ZQSys_SetLocality(
        ZQSys_GetTerritory() == ZQSYS_AMERICA ? (ZQSys_GetLanguage() == ZQSYS_FRENCH ? ZQSYS_CA : ZQSYS_US) : ZQSYS_GB);
    MSScreen_EnableWideScreenSquash(false);
    if (ZQSys_RestoreScreenAspect(ZQSYS_SCREENASPECT_NOTSUPPORTED) == ZQSYS_SCREENASPECT_WIDESCREEN)
        m_WideScreen = true;

    m_pLangAbbrev = tZQText::GetLanguageAbbreviation(ZQSYS_LANG_NOTSUPPORTED, nullptr);
    if (!IsIntroLanguage(m_pLangAbbrev))
    {
        ZQSys_SetLanguage(ZQSYS_ENGLISH);
        m_pLangAbbrev = tZQText::GetLanguageAbbreviation(ZQSYS_LANG_NOTSUPPORTED, nullptr);
        if (!IsIntroLanguage(m_pLangAbbrev))
            m_pLangAbbrev = "enGB";
    }
    // The abbreviation lives in one buffer that the next look-up overwrites.
    static char s_Abbreviation[8];
    std::snprintf(s_Abbreviation, sizeof s_Abbreviation, "%s", m_pLangAbbrev);
    m_pLangAbbrev = s_Abbreviation;

    char path[64];
    std::snprintf(path, sizeof path, "Startup/strap_reminder_%s", m_pLangAbbrev);
    spInitialScreen = nullptr;
    if (tZQAssetPool::Load(path, &s_InitialScreenBlock, false) && s_InitialScreenBlock.GetNumIndicesInBlock() > 0)
    {
        tZQAsset* pFirst = s_InitialScreenBlock.GetAsset(0);
        if (pFirst != nullptr && pFirst->GetTypeID() == tZQBitmap::TypeID())
            spInitialScreen = static_cast<tZQBitmap*>(pFirst);
    }
    if (spInitialScreen != nullptr)
    {
        sStartTime = ZQSys_GetTime();
        tZQIntroScreens::SetTimeFirstScreenDisplayed(sStartTime);
        for (uint32_t level = 0; level < 255;)
        {
            const uint32_t elapsed = ZQSys_TimeDiff(sStartTime, ZQSys_GetTime());
            level = elapsed * 255 / 500;
            if (level > 255)
                level = 255;
            tZQ2DBox box;
            SetUpBox(box, spInitialScreen, static_cast<float>(spInitialScreen->GetWidth()),
                     static_cast<float>(spInitialScreen->GetHeight()));
            spInitialScreen->PlotScaled(&box, tZQBitmap::PLOTMODULATE,
                                        (level << 24) | (level << 16) | (level << 8) | 255, 1.0f);
            ZQScreen_Ready();
        }
        sStartTime = ZQSys_GetTime();
        tZQIntroScreens::SetTimeFirstScreenDisplayed(sStartTime);
    }
    m_StartTime = ZQSys_GetTime();
    return spInitialScreen != nullptr;
}

void tMain::LMWaitForAll(tStartUp* pStartUp)
{
    if (pStartUp == nullptr)
    {
        while (tLoadingManager::Get()->AreFileLoadsPending())
            LoadingRender();
        return;
    }
    bool finished = false;
    while (tLoadingManager::Get()->AreFileLoadsPending() || !finished)
    {
        if (finished)
        {
            LoadingRender();
            continue;
        }
        tZQThread::Sleep(10);
        const bool pending = tLoadingManager::Get()->AreFileLoadsPending();
        finished = pStartUp->DoPoll(pending ? -1 : 100);
        if (finished && pending)
            DisplayFirstScreen();
    }
    // The layout loader no longer reports to the sequencer.
    tMLXML::SetLoadPollFn(nullptr, nullptr);
    if (pStartUp == s_pStartUp)
        s_pStartUp = nullptr;
    delete pStartUp;
    SetLinkAnalogueAndDPad(true);
}

void tMain::LoadingRender()
{
    if (DisplayFirstScreen())
    {
        if (tLightsManager* pLights = tLightsManager::GetLightsManager())
            pLights->Update();
        tMenuLib::Get().Update(GameMenus_MenuStep());
        tMenuLib::Get().Render(false);
        if (tBackgroundManager* pBackground = tBackgroundManager::GetBackgroundManager())
            pBackground->Poll(g_LastFrameTimeMS);
    }
    tZQThread::Sleep(10);
    RenderDebugInfo();
    ZQScreen_Ready();
}

namespace
{
// The shared series screen lies beneath every menu screen, so the first screen waits for it. A data folder without
// it (once nothing is loading any more) still starts: the menus go on without their background, and the folder's
// author is told once.
bool SharedScreenReady()
{
    static bool s_bReported = false;
    const tLoadingManager* pLoading = tLoadingManager::Get();
    const bool loading = pLoading != nullptr && pLoading->AreFileLoadsPending();
    if (tMLScreen* pShared = tMLScreen::Find(tBackgroundManager::SHARED_SCREEN, false))
    {
        const bool isLoaded = pShared->IsLoaded();
        pShared->DecRef();
        if (isLoaded || loading)
            return isLoaded;
    }
    else if (loading)
        return false;
    if (!s_bReported)
    {
        OSReport("menus: the shared screen \"%s\" could not be loaded; the menus are shown without their background\n",
                 tBackgroundManager::SHARED_SCREEN);
        s_bReported = true;
    }
    return true;
}

// The menu world's files, which the shared series screen and the round-passed page load: the pointers draw their
// pictures and the trophy its display lists from the files' memory, so the files must not leave the loading
// manager's cache, which lets go of the files nobody holds when memory runs short. Requested with the screens, so
// that the layouts' loads join these requests, and held for the program's life; a missing file is passed over.
void HoldMenuWorldFiles()
{
    static const struct
    {
        const char* pFile;
        const char* pGroup;
    } kFiles[] = {
        {"GUI/cursor.ast", "//gui"},
        {"Models/cursor_materials.ast", "//Cursor"},
        {"Models/cursor.ast", "//Cursor"},
        {"Models/lights.ast", "//Cursor"},
        {"Models/trophy_materials.ast", "//Trophy"},
        {"Models/trophy.ast", "//Trophy"},
        {"Models/curtain_materials.ast", "//Backgrounds/series_shared"},
        {"Models/curtain.ast", "//Backgrounds/series_shared"},
        {"Models/background_materials.ast", "//Backgrounds"},
        {"Models/background.ast", "//Backgrounds"},
    };
    tLoadingManager* pLoading = tLoadingManager::Get();
    if (pLoading == nullptr)
        return;
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    for (const auto& f : kFiles)
        if (ZQFile_Exists(f.pFile))
            if (tZQAssetGroup* pGroup = tZQAssetPool::CreateGroup(f.pGroup, false))
                pLoading->LoadFile(f.pFile, pGroup, nullptr, nullptr, nullptr);
    tZQAssetPool::SetGroup(pPrevious);
}
} // namespace

bool tMain::DisplayFirstScreen()
{
    tMLScreen* pStart = tMLScreen::Find(tScreenStartMenu::LAYOUT_NAME, false);
    if (s_bFirstScreenDisplayed || pStart == nullptr)
        return s_bFirstScreenDisplayed;
    pStart->DecRef();

    if (!s_bStartScreenEventsRegistered)
    {
        Screens_RegisterStartScreenEvents(pStart);
        s_bStartScreenEventsRegistered = true;
    }

    if (!pStart->IsLoaded() || !SharedScreenReady())
        return false;

    Screens_InitialiseGlobalEventHandlers();
    s_bFirstScreenDisplayed = true;
    ZQScreen_Clear(255, 15, 15);
    ZQ2D_Clear(255, 15);
    tMenuLib::Get().GoTo(pStart, 0, false);
    for (long n = 0; n < 4; ++n)
        static_cast<tCursor*>(m_pCursors[n])->InitCursorModel(n);
    tBackgroundManager::CreateBackgroundManager();
    tBackgroundManager::GetBackgroundManager()->SetBackground("background_home");
    if (tMLScreen* pShared = tMLScreen::Find(tBackgroundManager::SHARED_SCREEN, false))
    {
        tMenuLib::Get().InsertScreen(pShared, 0, false);
        pShared->DecRef();
    }
    if (!s_bHomeScreenSoundSet)
    {
        tSoundManager::Get()->SetIsInHomeScreen(false);
        s_bHomeScreenSoundSet = true;
    }
    tSoundManager::Get()->Poll();
    MSScreenHomeMenu_SetActivateCallback(WiiHomeMenuOpenedCallback, nullptr);
    MSScreenHomeMenu_SetFinishedCallback(WiiHomeMenuClosedCallback, nullptr);
    return true;
}

void tMain::InitialisePostLoad()
{
    Screens_InitialisePostLoad();
}

// START is read from the remote's button that the engine maps to BUTTON4, which then no longer stands for itself.
void tMain::SetUpPadMapping()
{
    for (uint32_t n = 0; n < tZQInput::NUM_USERS; ++n)
    {
        tZQInput::tUser* pUser = tZQInput::Get()->GetUser(n);
        if (pUser == nullptr)
            continue;
        tZQInput::tMappingArray mapping = pUser->GetMapping();
        mapping.m_Map[tZQInput::INDEX_BUTTON4].m_ID = tZQInput::ID_NONE;
        mapping.m_Map[tZQInput::INDEX_START].m_ID = tZQInput::ID_BUTTON4;
        pUser->SetMapping(mapping);
    }
}

void tMain::SetLinkAnalogueAndDPad(bool Allow)
{
    for (uint32_t n = 0; n < tZQInput::NUM_USERS; ++n)
        if (tZQInput::tUser* pUser = tZQInput::Get()->GetUser(n))
            pUser->AllowLink(Allow);
    m_Linked = Allow;
}

void tMain::RegisterSaveChunks()
{
    tScreenOptionsMain::RegisterSaveChunk();
    tScreenShapeUp::RegisterSaveChunk();
    GetSaveData()->Commit();
}

long tMain::ScreenReadyCallback(void*, void*)
{
    if (tLoadingManager* pManager = tLoadingManager::Get())
        pManager->Update();
    return 0;
}

bool tMain::WiiHomeMenuOpenedCallback(void*)
{
    CRI_HomeMenuOpenClose(true);
    tSoundManager::Get()->SetIsInHomeScreen(true);
    return true;
}

void tMain::WiiHomeMenuClosedCallback(void*)
{
    if (MSSys_IsResetting())
        return;
    CRI_HomeMenuOpenClose(false);
    tSoundManager::Get()->SetIsInHomeScreen(false);
}
