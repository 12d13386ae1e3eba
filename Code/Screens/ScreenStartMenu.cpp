/*
 * Runs the title screen from the waiting text to the first accepted press. EnterStartScreen sets
 * the state up on each visit, then StartScreenPostReadInput does the work frame by frame. Loading
 * and pressing are tracked apart: FinishedLoading raises m_Loaded, GetButtonReleased supplies
 * m_StartPressedBy, and the update passes the player to tSolmarGame once both are there. SetLoaded
 * links the two, as it writes the text into the data store and opens the gate for presses.
 */
#include "Code/Screens/ScreenStartMenu.h"

#include "Code/Main/SolmarGame.h"
#include "Code/Main/Main.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenUtil.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQInput/ZQInput.h"
#include "ZQSys/ZQSys.h"

#include <strings.h>

bool tScreenStartMenu::m_Loaded = false;
// Raised by SetLoaded(true) and lowered only by ResetState, so SetLoaded(false) changes the text
// but does not shut presses out again.
bool tScreenStartMenu::m_AllowStart = false;
long tScreenStartMenu::m_StartPressedBy = -1;
bool tScreenStartMenu::m_bDoneOnce = false;
uint32_t tScreenStartMenu::m_uAttractModeTimer = 0;
tMLScreen* tScreenStartMenu::m_spStartMenuScreen = nullptr;
tScreenStartMenu::tScreenStartMenuDS* tScreenStartMenu::m_pScreenStartMenuDS = nullptr;

namespace
{
// The attract hook is due after more than 30 seconds on the prompt, as long as menu user 0 gave
// input within the last 3000000 / 60000 = 50 minutes.
constexpr uint32_t kAttractDelayMS = 30000;
constexpr uint32_t kAttractIdleLimitMS = 3000000;

// The update's memory: the last input of menu user 0 (from the first update on) and what the four input users held
// the frame before.
bool s_bLastInputSet = false;
uint32_t s_LastInputTime = 0;
// One mask of held buttons per input user, rewritten by each GetButtonReleased call; a release
// shows only by comparison with it.
uint32_t s_PrevHeld[tZQInput::NUM_USERS] = {};

const tZQVars::tVarCreationItem kVars[] = {
    {tZQVars::tVar::TYPE_INTEGER, "GameLoaded", tScreenStartMenu::tScreenStartMenuDS::VAR_GAMELOADED, 0},
    {tZQVars::tVar::TYPE_CONSTPSTRING, "Message", tScreenStartMenu::tScreenStartMenuDS::VAR_MESSAGE, 1},
    {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0},
};
} // namespace

tScreenStartMenu::tScreenStartMenuDS::tScreenStartMenuDS(const char* pName) : tMLDS(pName, true)
{
    CreateVarsFromList(kVars);
    if (tMLSelectFn* pFn =
            ScreenUtil_BindSelectFn("//func/X360SignInDlgConfirmCallBack", X360SignInDlgConfirmCallBackFunc))
    {
        // The store keeps no pointer to the function, so the reference the binding handed over is
        // given back once the data is set.
        pFn->SetData(this);
        pFn->DecRef();
    }
}

tScreenStartMenu::tScreenStartMenuDS::~tScreenStartMenuDS() = default;

void tScreenStartMenu::tScreenStartMenuDS::X360SignInDlgConfirmCallBackFunc(tMLBaseControl* pControl, tMLBaseControl*,
                                                                            tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION || pControl == nullptr)
        return;
    // The answer is the number attached to the control, not its position or text; a number other
    // than 1 or 2 does nothing.
    switch (pControl->GetSelectFnParam())
    {
    case 1:
        GetSaveData()->SetSavingEnabled(false, -1);
        tMenuLib::Get().GoTo("//MenuLib/Main/profile", 0, false);
        break;
    case 2:
        tMenuLib::Get().GoTo("//MenuLib/Main/startmenu", 0, false);
        break;
    default:
        break;
    }
}

long tScreenStartMenu::InitialisePreLoad()
{
    // A second start-up pass keeps the existing store, and with it the values already shown.
    if (m_pScreenStartMenuDS == nullptr)
        m_pScreenStartMenuDS = new tScreenStartMenuDS("//Menulib/Main/startmenu/ScreenStartMenuDS");
    return 1;
}

long tScreenStartMenu::InitialisePostLoad()
{
    m_spStartMenuScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    ScreenUtil_PlaySound("UI_GENERIC_START");
    return 1;
}

void tScreenStartMenu::RegisterEvents(tMLScreen* pScreen)
{
    if (pScreen == nullptr)
        return;
    m_spStartMenuScreen = pScreen;
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, StartScreenPostReadInput);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, StartScreenGainFocus);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_LOSEFOCUS, StartScreenLoseFocus);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, EnterStartScreen);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, LeaveStartScreen);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTRENDER, StartScreenPostRender);
}

void tScreenStartMenu::SetLoaded(bool Loaded)
{
    // Without a store there is no text to change, but the press gate below must still open.
    if (m_pScreenStartMenuDS != nullptr)
    {
        m_pScreenStartMenuDS->SetInteger(tScreenStartMenuDS::VAR_GAMELOADED, Loaded ? 1 : 0);
        m_pScreenStartMenuDS->SetString(tScreenStartMenuDS::VAR_MESSAGE,
                                        Loaded ? ScreenUtil_TRCText("Selection_PRESS_ TO_CONTINUE")
                                               : ScreenUtil_MainText("loading_wait"));
    }
    if (Loaded)
        m_AllowStart = true;
    ScreenUtil_Relayout();
}

void tScreenStartMenu::FinishedLoading()
{
    // Set before anything else, since the update passes a press on only when this is true.
    m_Loaded = true;
    // A press already taken keeps the text as it is: the next update passes that press on, so a
    // prompt asking for one would come too late.
    if (m_StartPressedBy < 0)
        SetLoaded(true);
    m_uAttractModeTimer = ZQSys_GetTime();
    ScreenUtil_Relayout();
}

// Works on releases, not presses: a button that is already down at the first call is only
// recorded, and counts when it is let go.
long tScreenStartMenu::GetButtonReleased()
{
    long winner = -1;
    for (uint32_t user = 0; user < tZQInput::NUM_USERS; ++user)
    {
        // A user who is missing, not connected or without a sample counts as holding nothing.
        uint32_t held = 0;
        if (tZQInput::tUser* pUser = tZQInput::Get()->GetUser(user))
            if (pUser->IsInputConnected())
                if (const tZQInput::tReadData* pSample = pUser->ReadInput())
                    held = pSample->m_Pressed;
        // Bits held last time and not now. With 3 (binary 11) before and 2 (binary 10) now, 3 & ~2
        // = 1: only the lowest button was released.
        const uint32_t released = s_PrevHeld[user] & ~held;
        s_PrevHeld[user] = held;
        // The lowest user number wins a tie, but the loop runs on so that the masks of the later
        // users are renewed as well.
        if (winner < 0 && (released & tZQInput::ACTION_BUTTON1) != 0)
            winner = static_cast<long>(user);
    }
    if (winner >= 0)
        ScreenUtil_PlaySound("UI_GENERIC_START_PRESSED#");
    return winner;
}

void* tScreenStartMenu::EnterStartScreen(tMLScreen* pScreen, long, void*, void*)
{
    tMain::Get().EnableMultiUserInput(false, false);
    // Lets the update pass on one press in this visit.
    m_bDoneOnce = false;
    // On a return after loading has ended this shows the prompt at once; during loading it shows
    // the waiting text.
    SetLoaded(m_Loaded);
    // The press of an earlier visit must go: with m_bDoneOnce cleared, the first update would
    // otherwise pass it on again.
    m_StartPressedBy = -1;

    tMenuLib& lib = tMenuLib::Get();
    // A negative index means the logo is not in the stack; one that is already there is not
    // inserted twice.
    if (tMLScreen* pLogo = ScreenUtil_FindScreen(LOGO_SCREEN_NAME))
        if (lib.GetScreenIndex(pLogo) < 0)
        {
            // The logo takes the title's own index, which puts it beneath the title; if the title
            // has no index, it goes in at 0.
            const long index = lib.GetScreenIndex(pScreen);
            lib.InsertScreen(pLogo, index >= 0 ? index : 0, false);
        }

    m_uAttractModeTimer = ZQSys_GetTime();
    ScreenServices_Get().ProfileSetSelectedProfile(1);
    tSolmarGame::Get()->OnStartScreen();
    tScreenGameOptions::EnablePause(false);
    return nullptr;
}

void* tScreenStartMenu::StartScreenPostReadInput(tMLScreen*, long, void*, void*)
{
    const uint32_t now = ZQSys_GetTime();
    // The first update counts as input. Otherwise the idle time would be measured from a clock
    // value of 0.
    if (!s_bLastInputSet)
    {
        s_bLastInputSet = true;
        s_LastInputTime = now;
    }

    // Once a user is remembered the buttons are no longer polled, so a later release by another
    // player cannot replace the first.
    if (m_StartPressedBy < 0 && m_AllowStart)
        m_StartPressedBy = GetButtonReleased();
    if (m_StartPressedBy >= 0)
    {
        // Runs on every update while a press is remembered, so the seed follows the moment at
        // which the players go on.
        ZQAlgebra_SetRand(now);
        // The press came before loading ended, so the prompt gives way to the waiting text until
        // FinishedLoading.
        if (!m_Loaded)
            SetLoaded(false);
    }

    tMenuLib& lib = tMenuLib::Get();
    // Any button held by menu user 0 renews the idle time, not just button 1.
    if (lib.GetButtons(0) != 0)
        s_LastInputTime = now;
    ScreenUtil_SwallowReleasedBack();

    if (m_Loaded)
    {
        const bool promptShown = m_pScreenStartMenuDS != nullptr &&
                                 m_pScreenStartMenuDS->GetInteger(tScreenStartMenuDS::VAR_GAMELOADED) != 0;
        // With the waiting text still up the timer is pushed along, so the delay counts only time
        // spent on the prompt.
        if (!promptShown)
            m_uAttractModeTimer = now;
        else if (ZQSys_TimeDiff(m_uAttractModeTimer, now) > kAttractDelayMS &&
                 ZQSys_TimeDiff(s_LastInputTime, now) < kAttractIdleLimitMS)
        {
            PlayRandomAttractFMV();
            m_uAttractModeTimer = now;
        }
        // m_StartPressedBy stays set after the press is passed on, so m_bDoneOnce keeps the next
        // frames from repeating it. If user 2 lets go in a frame after loading, that same frame
        // passes on 2 and later ones skip this block. EnterStartScreen arms it again.
        if (m_StartPressedBy >= 0 && !m_bDoneOnce)
        {
            ScreenUtil_PlaySound("UI_GENERIC_SELECT_1");
            tSolmarGame::Get()->SetStartButtonPressed(true, m_StartPressedBy);
            tMain::Get().EnableMultiUserInput(false, false);
            tScreenGameOptions::ClearPausedState();
            m_bDoneOnce = true;
        }
    }
    return nullptr;
}

void* tScreenStartMenu::StartScreenGainFocus(tMLScreen*, long, void*, void*)
{
    tMenuLib::Get().SetInsertionUserMask(0);
    // Time spent on a screen over the title does not count towards the attract delay.
    m_uAttractModeTimer = ZQSys_GetTime();
    return nullptr;
}

void* tScreenStartMenu::StartScreenLoseFocus(tMLScreen*, long, void*, void*)
{
    // The options and the calibration open over the title for whoever is there; anything else is user 0's.
    const tMLScreen* pTo = tMLHistory::GetChangeScreenTo();
    // The change may have no target screen, and strcasecmp must not be given a null pointer.
    const char* pName = pTo != nullptr ? pTo->GetName() : "";
    if (strcasecmp(pName, "options") != 0 && strcasecmp(pName, "calibration") != 0)
        tMenuLib::Get().SetInsertionUserMask(1);
    m_uAttractModeTimer = ZQSys_GetTime();
    return nullptr;
}

void* tScreenStartMenu::LeaveStartScreen(tMLScreen*, long, void*, void*)
{
    ScreenServices_Get().SetUserCursorsToNoTeam();
    // The logo goes with the title that put it beneath itself: left in the screen stack it would show through every
    // later screen that does not cover the whole screen, the HUD over its song's movie among them.
    tMenuLib& lib = tMenuLib::Get();
    if (tMLScreen* pLogo = ScreenUtil_FindScreen(LOGO_SCREEN_NAME))
    {
        // Looked up afresh because the stack may have changed since the title was entered; a
        // negative index means the logo is already out.
        const long index = lib.GetScreenIndex(pLogo);
        if (index >= 0)
            lib.RemoveScreen(index, nullptr);
    }
    return nullptr;
}

void* tScreenStartMenu::StartScreenPostRender(tMLScreen*, long, void*, void*)
{
    return nullptr;
}

// The screen and store pointers are kept, as they come from the start-up passes and not from a
// visit. The held masks are cleared so that a button down in one run is not taken for a release in
// the next.
void tScreenStartMenu::ResetState()
{
    m_Loaded = false;
    m_AllowStart = false;
    m_StartPressedBy = -1;
    m_bDoneOnce = false;
    m_uAttractModeTimer = 0;
    s_bLastInputSet = false;
    s_LastInputTime = 0;
    for (uint32_t& held : s_PrevHeld)
        held = 0;
}
