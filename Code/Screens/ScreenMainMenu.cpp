/*
 * Turns a press on a main menu button into a recorded game mode and a first screen. Both select
 * functions pass what a button reports through IsChosen, which handles highlight changes itself
 * and lets only the main action on; StartRootMode then sets the state before any other screen
 * opens. Help texts reach the page through the variables of m_pMainMenuDS, with m_pScreen
 * supplying the texts for when nothing is highlighted. The group mode takes one step more: its
 * chooser answers later, through SelectedGroup.
 */
#include "Code/Screens/ScreenMainMenu.h"

#include "Code/Audio/MusicManager.h"
#include "Code/Audio/SoundManager.h"
#include "Code/Main/SolmarGame.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Screens/ScreenJukebox.h"
#include "Code/Screens/ScreenRehearse.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenUtil.h"
#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"

#include <cstdint>

// Null until InitialisePostLoad has found the page; SetMessage allows for that.
tMLScreen* tScreenMainMenu::m_pScreen = nullptr;
tScreenMainMenu::tMainMenuDS* tScreenMainMenu::m_pMainMenuDS = nullptr;

namespace
{
// The TYPE_INVALID entry closes the list, so new variables go above it.
const tZQVars::tVarCreationItem kVars[] = {
    {tZQVars::tVar::TYPE_INTEGER, "Debug", tScreenMainMenu::tMainMenuDS::VAR_DEBUG, 0},
    {tZQVars::tVar::TYPE_CONSTPSTRING, "Message", tScreenMainMenu::tMainMenuDS::VAR_MESSAGE, 0},
    {tZQVars::tVar::TYPE_CONSTPSTRING, "SubMessage", tScreenMainMenu::tMainMenuDS::VAR_SUBMESSAGE, 0},
    {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0},
};

// The group mode sings the catalogue's group high-score song, under whose record the group keeps its best career. A
// catalogue without a single song has none, and the current song stays.
void SetGroupHiScoreSong()
{
    tMain& main = tMain::Get();
    tSongs* pSongs = main.GetSongs();
    // Index 0 is a real song; only a negative index means there is none.
    if (pSongs == nullptr || pSongs->GetGroupHiScoreSongIndex() < 0)
        return;
    main.SetSong(pSongs->GetSong(pSongs->GetGroupHiScoreSongIndex()));
}
} // namespace

tScreenMainMenu::tMainMenuDS::tMainMenuDS(const char* pName) : tMLDS(pName, true)
{
    // The variables are made during construction, so values can be set as soon as the object
    // exists, as InitialisePreLoad does.
    CreateVarsFromList(kVars);
}

tScreenMainMenu::tMainMenuDS::~tMainMenuDS() = default;

long tScreenMainMenu::InitialisePreLoad()
{
    // A repeated call keeps the first store, so pointers handed out by GetDataStore stay good.
    if (m_pMainMenuDS == nullptr)
    {
        m_pMainMenuDS = new tMainMenuDS("//Menulib/Main/MainMenu/MainMenuDS");
        m_pMainMenuDS->SetInteger(tMainMenuDS::VAR_DEBUG, 1);
    }
    // The function is not needed here again once it is bound, so the reference that comes back is
    // given up at once.
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn("//menulib/main/mainmenu/selectmainmenu", SelectMainMenu))
        pFn->DecRef();
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn("//menulib/main/mainmenu/selectfitness", SelectFitness))
        pFn->DecRef();
    return 1;
}

long tScreenMainMenu::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    // A missing page still reports 1 like the normal path; the menu then simply has no handlers.
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, MainMenuEnter);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, MainMenuClose);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, MainMenuGainFocus);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_LOSEFOCUS, MainMenuLoseFocus);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, MainMenuUpdate);
    return 1;
}

// The help texts follow the highlight; true for the main action.
bool tScreenMainMenu::IsChosen(tMLBaseControl* pControl, tAction Action)
{
    // Focus changes are dealt with completely here, so the callers have nothing to do for them and
    // return on false.
    if (Action == ACTION_GAINEDFOCUS)
        SetMessage(pControl);
    else if (Action == ACTION_LOSTFOCUS)
        SetMessage(nullptr);
    // The null test belongs to the promise: after true, the callers read the control's parameter
    // without testing it again.
    return Action == ACTION_MAINACTION && pControl != nullptr;
}

void tScreenMainMenu::StartRootMode(tGameModes::tRootGameMode Mode)
{
    tMain& main = tMain::Get();
    main.SetRootGameMode(Mode);
    // The party and dance pages replace this with their own choice later; the modes that go
    // directly to the song selection arrive there with the classic sub mode.
    main.SetSubGameMode(tMain::SUBGAMEMODE_CLASSIC);
    tScreenSelectSong::Reset();
    ScreenServices_Get().ReleaseDanceMix();
}

void tScreenMainMenu::SelectMainMenu(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (!IsChosen(pControl, Action))
        return;
    const auto mode = static_cast<tMain::tRootGameMode>(pControl->GetSelectFnParam());
    tScreenServices& services = ScreenServices_Get();
    // Runs before the switch, so that clearing the song selection cannot undo what a case below
    // sets up when it opens that screen.
    StartRootMode(mode);
    switch (mode)
    {
    case tMain::ROOTGAMEMODE_GROUP:
        // Comes before the chooser opens, so the song is already in place when SelectedGroup
        // starts the chosen group.
        SetGroupHiScoreSong();
        services.ProfileOpenGroupChooser(SelectedGroup);
        break;
    case tMain::ROOTGAMEMODE_DANCE:
        // The root mode is not final yet: choosing the co-op on the dance page changes it from
        // dance to group.
        tMenuLib::Get().GoTo("//menulib/main/dance", 0, false);
        break;
    case tMain::ROOTGAMEMODE_PARTY:
        // The party takes two pages: the number of rounds is chosen first, and that page leads on
        // to the party games.
        tMenuLib::Get().GoTo("//menulib/main/rounds", 0, false);
        break;
    case tMain::ROOTGAMEMODE_SHAPE:
        tScreenSelectSong::Open(nullptr, tScreenSelectSong::MODE_NORMAL, -1);
        break;
    case tMain::ROOTGAMEMODE_REHEARSE:
        // Rehearse and the jukebox hand in a function of their own for the chosen song, where the
        // fitness mode passes null.
        tScreenSelectSong::Open(tScreenRehearse::SelectedSongFn, tScreenSelectSong::MODE_NORMAL, -1);
        break;
    case tMain::ROOTGAMEMODE_PLAY:
        tScreenSelectSong::Open(tScreenJukebox::SelectSongCallback, tScreenSelectSong::MODE_JUKEBOX, -1);
        break;
    case tMain::ROOTGAMEMODE_OPTIONS:
        tMenuLib::Get().GoTo("//menulib/main/options_main", 0, false);
        break;
    // The mode has been recorded by now, but no screen opens and the menu stays where it is.
    case tMain::ROOTGAMEMODE_RECORDDANCE:
    default:
        break;
    }
}

void tScreenMainMenu::SelectFitness(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (!IsChosen(pControl, Action))
        return;
    // Records the same root mode as the ROOTGAMEMODE_SHAPE case above, but goes to the planner
    // where that case goes directly to the song selection.
    StartRootMode(tMain::ROOTGAMEMODE_SHAPE);
    tMenuLib::Get().GoTo(FITNESS_PLANNER_NAME, 0, false);
}

void tScreenMainMenu::SetMessage(tMLBaseControl* pControl, bool)
{
    if (m_pMainMenuDS == nullptr)
        return;
    if (pControl != nullptr)
    {
        // Both variables are written on either path, with a fallback for null, so a button without
        // a sub text does not keep showing the previous button's.
        const char* pSub = pControl->GetSubText();
        const char* pText = pControl->GetText();
        m_pMainMenuDS->SetString(tMainMenuDS::VAR_SUBMESSAGE, pSub != nullptr ? pSub : "");
        m_pMainMenuDS->SetString(tMainMenuDS::VAR_MESSAGE, pText != nullptr ? pText : "");
    }
    else
    {
        const char* pTip = m_pScreen != nullptr ? m_pScreen->GetResetToolTip() : nullptr;
        const char* pParent = m_pScreen != nullptr ? m_pScreen->GetResetToolTipParentText() : nullptr;
        // The screen's reset texts go through ScreenUtil_MainText, while a button's texts are
        // stored as they come.
        m_pMainMenuDS->SetString(tMainMenuDS::VAR_SUBMESSAGE, pTip != nullptr ? ScreenUtil_MainText(pTip) : "");
        m_pMainMenuDS->SetString(tMainMenuDS::VAR_MESSAGE, pParent != nullptr ? ScreenUtil_MainText(pParent) : "");
    }
    // Done last, when both texts have their new values.
    ScreenUtil_Relayout();
}

void tScreenMainMenu::SelectedGroup(long Index)
{
    // Index 0 is a valid answer and starts a group; -1, for example, steps back one screen.
    if (Index < 0)
        tMLHistory::Prev(true, 1, false);
    else
        ScreenServices_Get().GroupStart(Index);
}

void* tScreenMainMenu::MainMenuEnter(tMLScreen*, long, void*, void*)
{
    // No button is passed on opening, so the menu starts with the screen's reset texts until a
    // highlight is reported.
    SetMessage(nullptr);
    tMain& main = tMain::Get();
    // Other screens switch the cursor off, as the loading pages do, so it is turned on again only
    // if it is off.
    if (!main.IsCursorEnabled())
        main.RenableCursor();
    main.EnableMultiUserInput(false, false);
    main.ControllerUse(main.GetControllerNumber(0), true);
    ScreenServices_Get().SetBackgroundForSeries(6);
    // The menu music goes on where it is, without looping, until the song ends.
    if (tSoundManager::Exists())
        if (tMusicManager* pMusic = tMusicManager::Get())
            if (!pMusic->IsEnded())
                pMusic->Continue(false, 0.85f, 0.001f, 0.001f, 0.05f, 0.95f);
    // The release build lets the last song's sing controller go here.
    if (ZQ_LATER)
        main.ReleaseSong();
    return nullptr;
}

void* tScreenMainMenu::MainMenuClose(tMLScreen*, long, void*, void*)
{
    // The added one keeps series 0 apart from a null result: 0 is returned as 1, and 6 as 7.
    // Whoever reads the value back has to subtract it.
    return reinterpret_cast<void*>(static_cast<intptr_t>(ScreenServices_Get().GetBackgroundSeriesID() + 1));
}

void* tScreenMainMenu::MainMenuGainFocus(tMLScreen*, long, void*, void*)
{
    tSolmarGame::Get()->CompletedGameSlotSelection();
    if (tLoadingManager* pManager = tLoadingManager::Get())
        pManager->FileCacheFlush();
    return nullptr;
}

void* tScreenMainMenu::MainMenuLoseFocus(tMLScreen*, long, void*, void*)
{
    return nullptr;
}

void* tScreenMainMenu::MainMenuUpdate(tMLScreen*, long, void*, void*)
{
    // Has to run on each update, since Back can be pressed at any time while the menu is open.
    ScreenUtil_SwallowHeldBack();
    return nullptr;
}
