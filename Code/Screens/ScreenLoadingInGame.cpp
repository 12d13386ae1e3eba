/*
 * Carries the game from the menus into a song. Open silences the menu, picks a page and clears
 * m_bLoadSong; the update that runs while the page is shown then works in two phases split by that
 * flag. While it is false, the update waits for the blur and the music and then asks for the load;
 * once it is true, the update polls until the result is ready and opens what comes next. The pages
 * share one set of handlers, so the static fields describe whichever page is open.
 */
#include "Code/Screens/ScreenLoadingInGame.h"

#include "Code/Audio/MusicManager.h"
#include "Code/Audio/SoundManager.h"
#include "Code/Main/Main.h"
#include "Code/Screens/ScreenJukebox.h"
#include "Code/Screens/ScreenMenuMusic.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenUtil.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQSys/ZQSys.h"
#include "voicekit/scoring/KaraokeEngine.h"

#include <cstdint>

// Stays set after the load has finished. It goes back to false in the next Open, or in the update
// when the engine was found still running.
bool tScreenLoadingInGame::m_bLoadSong = false;
unsigned long tScreenLoadingInGame::m_LoadingStartTime = 0;
// The 1000 lasts only until the first Open, which sets 2000 or 4000.
unsigned long tScreenLoadingInGame::m_LoadingMinTime = 1000;
bool tScreenLoadingInGame::m_ButtonThrough = false;
tMLDS* tScreenLoadingInGame::m_pScreenLoadingInGameDS = nullptr;

namespace
{
using namespace Tivrel::VoiceMelodyScoring;

// A page that Open can choose has to be listed here: the update that starts the load is registered
// through this list, so an unlisted page would wait without loading.
const char* const kPages[] = {tScreenLoadingInGame::SCREEN_NAME, tScreenLoadingInGame::NEWSPAPER_NAME,
                              tScreenLoadingInGame::NEXT_ROUND_NAME, ""};

// The co-op also runs under the group root mode, so the root mode alone does not tell them apart.
// The co-op gets the plain page and the shorter wait.
bool IsGroupCareer()
{
    const tMain& main = tMain::Get();
    return main.GetRootGameMode() == tMain::ROOTGAMEMODE_GROUP && main.GetSubGameMode() != tMain::SUBGAMEMODE_GROUPCOOP;
}

// The music has stopped: without a sound manager there is none to wait for.
bool MusicHasStopped()
{
    if (ScreenMenuMusic_Get() == nullptr)
        return true;
    // A manager set for tests is asked here only when there is no sound manager; otherwise the
    // sound manager names its own.
    tMusicManager* pMusic = tSoundManager::Exists() ? tSoundManager::GetMusicManager() : ScreenMenuMusic_Get();
    return pMusic == nullptr || pMusic->HasStopped();
}
} // namespace

long tScreenLoadingInGame::InitialisePreLoad()
{
    if (m_pScreenLoadingInGameDS == nullptr)
    {
        m_pScreenLoadingInGameDS = new tMLDS("//Menulib/Main/LoadingInGame/LoadingInGameDS", true);
        static const tZQVars::tVarCreationItemVariableSize kVars[] = {
            {tZQVars::tVar::TYPE_CONSTPSTRING, "Hint", VAR_HINT, 0, 0},
            {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
        };
        m_pScreenLoadingInGameDS->CreateVarsFromList(kVars);
        m_pScreenLoadingInGameDS->SetString(VAR_HINT, "Hint");
    }
    return 1;
}

long tScreenLoadingInGame::InitialisePostLoad()
{
    for (const char* pName : kPages)
    {
        if (pName[0] == 0)
            break;
        tMLScreen* pScreen = ScreenUtil_FindScreen(pName);
        // A page that is not found is passed over, and the others still get their handlers.
        if (pScreen == nullptr)
            continue;
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, ScreenLoadingInGameUpdate);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, ScreenLoadingInGameLeave);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, ScreenLoadingInGameEnter);
    }
    return 1;
}

void tScreenLoadingInGame::Open()
{
    m_bLoadSong = false;
    if (tMusicManager* pMusic = ScreenMenuMusic_Get())
    {
        pMusic->Stop();
        pMusic->SwitchMusic(tMusicManager::tMusic_NONE);
        pMusic->Stop(0.025f);
    }
    tMain::Get().SetDefaultBlurBackIn();
    // Set afresh on each call because the group branch raises it; otherwise its 4000 ms would
    // carry over to the next song in another mode.
    m_LoadingMinTime = MIN_TIME_MS;
    const char* pPage = SCREEN_NAME;
    if (IsGroupCareer())
    {
        m_LoadingMinTime = GROUP_MIN_TIME_MS;
        if (ScreenServices_Get().GroupIsTalentShowIndex() < 0)
        {
            ScreenUtil_PlaySound("newspaper");
            pPage = NEWSPAPER_NAME;
        }
        else
        {
            ScreenUtil_PlaySound("poster");
            pPage = NEXT_ROUND_NAME;
        }
    }
    tMenuLib::Get().GoTo(pPage, 0, false);
    // Read after GoTo, so time spent inside that call does not count towards the minimum.
    m_LoadingStartTime = ZQSys_GetTime();
    m_ButtonThrough = false;
}

void* tScreenLoadingInGame::ScreenLoadingInGameUpdate(tMLScreen* pScreen, long, void*, void*)
{
    if (pScreen != nullptr && pScreen->GetRoot() != nullptr)
        pScreen->GetRoot()->ResetScrollPositions();
    ScreenUtil_SwallowHeldBack();
    tScreenServices& services = ScreenServices_Get();
    tMusicManager* pMusic = ScreenMenuMusic_Get();
    // The song's files are read only once the menu music's movie has closed: no file may be opened while a movie
    // streams, and a preview's stream winds down on the movie thread after the music has ended.
    const bool musicEnded = (pMusic == nullptr || pMusic->IsEnded()) && tZQFMV::tStream::GetStreamCount() == 0;
    const bool play = tMain::Get().GetRootGameMode() == tMain::ROOTGAMEMODE_PLAY;
    // The test of m_bLoadSong makes this a single request per Open, not one per update.
    if (services.BlurGetValue() == 0.0f && !m_bLoadSong && musicEnded)
    {
        m_bLoadSong = true;
        // The release build's jukebox sings nothing: its loading page opens the movie alone.
        if (play && ZQ_LATER)
            tScreenJukebox::Load();
        else if (!play && KaraokeEngine::GetEngineState() != E_NOT_INITIALISED &&
                 KaraokeEngine::GetEngineState() != E_STOPPED)
        {
            // The player setup's engine still runs: it is stopped first and the load is tried next frame.
            m_bLoadSong = false;
            KaraokeEngine::GetInstance()->Stop();
        }
        else
            services.LoadSong();
    }
    if (!m_bLoadSong)
        return nullptr;
    if (play)
    {
        // The jukebox leaves as soon as its video is ready: the minimum time below does not apply
        // to it.
        if (tScreenJukebox::IsVideoLoaded())
            tScreenJukebox::Open();
        return nullptr;
    }
    // The elapsed time must exceed the minimum: with a start at 10000 and a minimum of 2000, the
    // page still waits at 12000 and may leave at 12001.
    if (services.IsSongLoaded() && MusicHasStopped() && ZQSys_GetTime() - m_LoadingStartTime > m_LoadingMinTime)
    {
        tMLHistory::MuteChangeScreen();
        services.HUDOpen();
    }
    return nullptr;
}

void* tScreenLoadingInGame::ScreenLoadingInGameLeave(tMLScreen*, long, void*, void*)
{
    tMain::Get().RenableCursor();
    return reinterpret_cast<void*>(static_cast<intptr_t>(-1));
}

void* tScreenLoadingInGame::ScreenLoadingInGameEnter(tMLScreen*, long, void*, void*)
{
    // Paired with the leave handler, which gives the cursor back; a page needs both or neither.
    tMain::Get().DissableCursor();
    return nullptr;
}
