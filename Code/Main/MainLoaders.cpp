// The start-up requests and their loaders, the one place where each is named. The loaders run one at a time, in
// queue order, on the loading manager's thread; they never fail.
#include "Code/Main/MainLoaders.h"

#include "Code/Keyboard/KeyboardManager.h"
#include "Code/Screens/ScreenCredits.h"
#include "Code/Screens/Screens.h"
#include "Code/Main/Songs.h"
#include "Code/Main/Main.h"
#include "Code/Main/MainTrace.h"
#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLScreen.h"
#include "Platform/OS/OS.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSnd/ZQSnd.h"

#include <atomic>
#include <cstring>
#include <strings.h>

namespace
{
struct tRequest
{
    const char* pName;
    const char* pGroup; // the asset group the request loads into; null for none
    tLMCustomLoadFn pLoader;
    bool bKeep; // the caller keeps the request until loading ends
};

// In the order start-up queues them.
const tRequest kRequests[] = {
    {"LMShadersFirst", nullptr, tMain::LMShadersFirst, false},
    {"LMShaders", nullptr, tMain::LMShaders, false},
    {"LMInitialisePreLoad", nullptr, tMain::LMInitialisePreLoad, false},
    {"LMSongs", nullptr, tMain::LMSongs, false},
    {"main", "//MenuLib", tMLScreen::LMLoadFn, true},
    {"_db_files", nullptr, tMain::LMDatabaseLoadFn, false},
    {"Keyboard Resources", nullptr, tMain::LMHeyboardResourcesFn, false},
    {"credits", nullptr, tMain::LMCreditsLoadFn, false},
    {"_sound_files", nullptr, tMain::LMSoundLoadFn, false},
};

std::atomic<int32_t> s_Loaded{0};

// Every loader reports itself to the step observer as it runs, numbered in the order the loads happen.
void Trace(const char* pName)
{
    MainTrace_Step("load", ++s_Loaded, pName);
}


// The screens' loader with its place in the trace.
tLMFileResult LoadScreens(tLMCustomLoadParams& rParams)
{
    Trace(rParams.m_pFilename);
    return tMLScreen::LMLoadFn(rParams);
}

// The built-in list of shaders to preload, ended by an empty name.
const char* const kPreloadShaders[] = {""};
} // namespace

tLMFile* MainLoaders_Queue(const char* pName)
{
    for (const tRequest& request : kRequests)
    {
        if (std::strcmp(request.pName, pName) != 0)
            continue;
        tZQAssetGroup* pGroup = request.pGroup != nullptr ? tZQAssetPool::GetGroup(request.pGroup) : nullptr;
        const tLMCustomLoadFn loader = request.pLoader == tMLScreen::LMLoadFn ? LoadScreens : request.pLoader;
        tLMFile* pFile =
            tLoadingManager::Get()->LoadFileCustom(request.pName, pGroup, nullptr, loader, nullptr, nullptr, nullptr);
        if (pFile != nullptr && !request.bKeep)
        {
            pFile->DecRef();
            pFile = nullptr;
        }
        return pFile;
    }
    return nullptr;
}

tLMFileResult tMain::LMShadersFirst(tLMCustomLoadParams&)
{
    Trace("LMShadersFirst");
    return LM_RESULT_LOADED;
}

tLMFileResult tMain::LMShaders(tLMCustomLoadParams&)
{
    Trace("LMShaders");
    // Each would be found as "//Corvane/MS<name>" of type 'SHDR', with loading allowed; the list is empty.
    for (const char* pName : kPreloadShaders)
    {
        if (pName[0] == 0)
            break;
        OSReport("Preload shader %s\n", pName);
    }
    return LM_RESULT_LOADED;
}

// Runs on the loading thread: the main data store and the screens' pre-load initialisers, before any screen loads.
tLMFileResult tMain::LMInitialisePreLoad(tLMCustomLoadParams&)
{
    Trace("LMInitialisePreLoad");
    if (m_pMainDS == nullptr)
    {
        m_pMainDS = new tMLDS("//Menulib/Main/MainDS", true);
        static const tZQVars::tVarCreationItem kVars[] = {
            {tZQVars::tVar::TYPE_INTEGER, "Debug", DS_DEBUG, 0},
            {tZQVars::tVar::TYPE_INTEGER, "RootGameMode", DS_ROOTGAMEMODE, 0},
            {tZQVars::tVar::TYPE_INTEGER, "SubGameMode", DS_SUBGAMEMODE, 0},
            {tZQVars::tVar::TYPE_INTEGER, "ShowControllerNumber", DS_SHOWCONTROLLERNUMBER, 0},
            {tZQVars::tVar::TYPE_INTEGER, "UniqueGameMode", DS_UNIQUEGAMEMODE, 0},
            {tZQVars::tVar::TYPE_CONSTPSTRING, "SubGameModeName", DS_SUBGAMEMODENAME, 0},
            {tZQVars::tVar::TYPE_CONSTPSTRING, "RootGameModeName", DS_ROOTGAMEMODENAME, 0},
            {tZQVars::tVar::TYPE_CONSTPSTRING, "UniqueGameModeName", DS_UNIQUEGAMEMODENAME, 0},
            {tZQVars::tVar::TYPE_CONSTPSTRING, "Message", DS_MESSAGE, 0},
            {tZQVars::tVar::TYPE_CONSTPSTRING, "SongTitle", DS_SONGTITLE, 0},
            {tZQVars::tVar::TYPE_CONSTPSTRING, "SubMessage", DS_SUBMESSAGE, 0},
            {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0},
        };
        m_pMainDS->CreateVarsFromList(kVars);
    }
    // Layouts of development-only screens name this switch in their loadscreen tag: the release build loads none.
    m_pMainDS->SetInteger(DS_DEBUG, ZQ_DEVTOOLS ? 1 : 0);
    m_pMainDS->SetInteger(DS_SHOWCONTROLLERNUMBER, 0);
    m_pMainDS->SetString(DS_SONGTITLE, "");
    m_pMainDS->SetInteger(DS_SHOWCONTROLLERNUMBER, 1);
    Screens_InitialisePreLoad();
    return LM_RESULT_LOADED;
}

tLMFileResult tMain::LMSongs(tLMCustomLoadParams&)
{
    Trace("LMSongs");
    tMain& main = Get();
    if (main.m_pSongs == nullptr)
        main.m_pSongs = new tSongs("Songs", main.GetMainText());
    return LM_RESULT_LOADED;
}

tLMFileResult tMain::LMDatabaseLoadFn(tLMCustomLoadParams&)
{
    Trace("_db_files");
    Get().LoadDatabaseFiles();
    return LM_RESULT_LOADED;
}

// Queues the keyboard's screen; the keyboard is built on the main thread once it has loaded, before loading ends.
tLMFileResult tMain::LMHeyboardResourcesFn(tLMCustomLoadParams&)
{
    Trace("Keyboard Resources");
    tKeyboardManager::Get().LoadResourceFiles();
    return LM_RESULT_LOADED;
}

tLMFileResult tMain::LMCreditsLoadFn(tLMCustomLoadParams&)
{
    Trace("credits");
    tScreenCredits::Load("credits.txt");
    return LM_RESULT_LOADED;
}

// The in-game bank stays registered with the sound interface for the program's life.
tLMFileResult tMain::LMSoundLoadFn(tLMCustomLoadParams&)
{
    Trace("_sound_files");
    if (tZQSnd::Get()->LoadSoundBlock("/Sound/InGame/InGame") == nullptr)
        ZQASSERT(false, "3@;The in-game sound bank Sound/InGame/InGame could not be loaded: the songs' effects are silent");
    return LM_RESULT_LOADED;
}
