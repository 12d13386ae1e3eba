/*
 * Carries a choice made on one of three menu pages into the game state and then opens the next
 * screen. The rounds page stores the count and starts the rounds before it opens the party page,
 * whose title is built from that same state. Party and dance choices both end in StartSubMode, the
 * one place that decides between the player setup and the song selection. Each class binds its
 * select functions by path first, then looks up its page and registers its events in a second
 * step.
 */
#include "Code/Screens/ScreenModeChoice.h"

#include "Code/Main/Main.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQText/ZQText.h"

#include <cstdio>

tMLScreen* tScreenRounds::m_pScreen = nullptr;
tMLScreen* tScreenDance::m_pScreen = nullptr;
tMLScreen* tScreenParty::m_pScreen = nullptr;
tMLDS* tScreenParty::m_pPartyDS = nullptr;
char tScreenParty::m_pTitle[TITLE_SIZE] = {};
// Unlike the other select functions, this one is kept, because BackFn hands it to the dialog each
// time it asks.
tMLSelectFn* tScreenParty::m_pQuitQuestionAnsweredCallBackFn = nullptr;

namespace
{
// For functions that are not needed here by pointer after binding: the returned reference is
// dropped at once.
void CreateSelectFn(const char* pPath, void (*fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*))
{
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn(pPath, fn))
        pFn->DecRef();
}

// The sub mode chosen on the party or the dance screen: the mix goes straight to the player setup with a new mix,
// every other mode to the song selection.
void StartSubMode(tMain::tSubGameMode Mode)
{
    tMain::Get().SetSubGameMode(Mode);
    tScreenServices& services = ScreenServices_Get();
    if (Mode == tMain::SUBGAMEMODE_MIX)
    {
        // The mix is made before the player setup opens, so that screen finds it in place.
        services.CreateMix();
        tScreenControllerAssign::Open(true);
    }
    else
    {
        // A mix may be left over when the player chose it, came back and now picks another mode;
        // it must not follow into the song selection.
        services.ReleaseDanceMix();
        tScreenSelectSong::Open(nullptr, tScreenSelectSong::MODE_NORMAL, -1);
    }
}
} // namespace

// ---- rounds ----

long tScreenRounds::InitialisePreLoad()
{
    CreateSelectFn("//menulib/main/Rounds/selectRounds", SelectRounds);
    return 1;
}

long tScreenRounds::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    if (m_pScreen != nullptr)
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, RoundsOpen);
    return 1;
}

void tScreenRounds::SelectRounds(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    // Highlight changes are ignored here, while the party and dance pages use them for their help
    // text.
    if (Action != ACTION_MAINACTION || pControl == nullptr)
        return;
    tMain& main = tMain::Get();
    // The count and the start of the rounds come before the page change, because PartyOpen reads
    // the round and the count for its title.
    main.SetNumRounds(pControl->GetSelectFnParam());
    main.StartRounds();
    tMenuLib::Get().GoTo("//menulib/main/party", 0, false);
}

// ---- party ----

long tScreenParty::InitialisePreLoad()
{
    if (m_pPartyDS == nullptr)
    {
        m_pPartyDS = new tMLDS("//Menulib/Main/Party/PartyDS", true);
        static const tZQVars::tVarCreationItem kVars[] = {
            {tZQVars::tVar::TYPE_CONSTPSTRING, "Title", VAR_TITLE, 0},
            {tZQVars::tVar::TYPE_CONSTPSTRING, "BackText", VAR_BACKTEXT, 0},
            {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0},
        };
        m_pPartyDS->CreateVarsFromList(kVars);
        // The variable is given this buffer once; later openings change only the buffer's
        // contents, in PartyOpen.
        m_pPartyDS->SetString(VAR_TITLE, m_pTitle);
    }
    CreateSelectFn("//menulib/main/Party/selectpartymode", SelectPartyModeFn);
    CreateSelectFn("//menulib/main/Party/back", BackFn);
    // Bound only once, since the reference is kept: a second binding would overwrite the pointer
    // without releasing the first.
    if (m_pQuitQuestionAnsweredCallBackFn == nullptr)
        m_pQuitQuestionAnsweredCallBackFn = ScreenUtil_BindSelectFn(
            "//menulib/main/Party/QuitQuestionAnsweredCallBackFn", QuitQuestionAnsweredCallBackFn);
    return 1;
}

long tScreenParty::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, PartyOpen);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, PostReadInput);
    return 1;
}

void* tScreenParty::PartyOpen(tMLScreen*, long, void*, void*)
{
    tMain& main = tMain::Get();
    // Counts from zero, so 0 means that no round has been played yet, and the title adds one.
    const long round = main.GetRound();
    if (m_pPartyDS != nullptr)
        m_pPartyDS->SetString(VAR_BACKTEXT, ScreenUtil_MainText(round > 0 ? "quit_dance" : "previous_screen"));
    // Without a text table, the message name itself becomes the title.
    const char* pTitle = "party_gamemode_title%0of%1";
    if (tZQText* pTable = main.GetMainText())
        pTitle = pTable->MessageToString("party_gamemode_title%0of%1", round + 1, main.GetNumRounds());
    // The text must go in through "%s": the fallback title contains percent signs, which would be
    // read as conversions if it were the format itself. A title longer than 63 characters is cut,
    // leaving room for the final zero.
    std::snprintf(m_pTitle, sizeof m_pTitle, "%s", pTitle);
    // Follows both text changes, so the page is laid out with the new label and title.
    ScreenUtil_Relayout();
    return nullptr;
}

void* tScreenParty::PostReadInput(tMLScreen*, long, void*, void*)
{
    tMenuLib& lib = tMenuLib::Get();
    const unsigned long released = lib.GetReleasedButtons(0);
    if ((released & tMLScreen::BUTTON_BACK) != 0)
    {
        // Only the Back bit is cleared, so other buttons released at the same moment still count.
        // It is cleared before BackFn runs, so that this release is not handled a second time.
        lib.SetReleasedButtons(0, released & ~static_cast<unsigned long>(tMLScreen::BUTTON_BACK));
        // The null control is allowed because BackFn looks only at the action.
        BackFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
    }
    return nullptr;
}

// Serves both the page's own back button and the Back release caught in PostReadInput, so the
// question cannot be skipped by either route.
void tScreenParty::BackFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION)
        return;
    if (tMain::Get().GetRound() > 0)
    {
        tScreenYesNoDialog::Reset(ScreenUtil_MainText("question_quit_title"),
                                  ScreenUtil_MainText("question_quit_unsavedprogress"));
        tScreenYesNoDialog::SetButtonOneText(ScreenUtil_MainText("answer_yes"));
        tScreenYesNoDialog::SetButtonTwoText(ScreenUtil_MainText("answer_no"));
        tScreenYesNoDialog::Open(m_pQuitQuestionAnsweredCallBackFn);
    }
    else
        tMLHistory::Prev(true, 1, false);
}

void tScreenParty::QuitQuestionAnsweredCallBackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction, long, void*)
{
    tMLScreen* pMainMenu = ScreenUtil_FindScreen("//menulib/main/mainmenu");
    // Going to the main menu needs the page as a target, so a yes without it falls through to the
    // single step back, as does a null control.
    if (pControl != nullptr && pControl->GetSelectFnParam() == 1 && pMainMenu != nullptr)
        tMLHistory::Prev(false, pMainMenu, false);
    else
        tMLHistory::Prev(true, 1, false);
}

void tScreenParty::SelectPartyModeFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    // Comes before the action test, so that highlight changes reach the help text too.
    tMain::Get().SetMessage(Action, pControl, false);
    if (Action != ACTION_MAINACTION || pControl == nullptr)
        return;
    // The root mode is left alone, since the main menu recorded it before the rounds page opened.
    StartSubMode(static_cast<tMain::tSubGameMode>(pControl->GetSelectFnParam()));
}

// ---- dance ----

long tScreenDance::InitialisePreLoad()
{
    CreateSelectFn("//menulib/main/Dance/selectdancemode", SelectDanceModeFn);
    return 1;
}

long tScreenDance::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    if (m_pScreen != nullptr)
        m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, DanceOpen);
    return 1;
}

void tScreenDance::SelectDanceModeFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    tMain::Get().SetMessage(Action, pControl, false);
    if (Action != ACTION_MAINACTION || pControl == nullptr)
        return;
    const auto mode = static_cast<tMain::tSubGameMode>(pControl->GetSelectFnParam());
    // Set in both directions: a player who chose the co-op, came back to this page and now picks a
    // dance game would otherwise still be in the group mode.
    tMain::Get().SetRootGameMode(mode == tMain::SUBGAMEMODE_GROUPCOOP ? tMain::ROOTGAMEMODE_GROUP
                                                                      : tMain::ROOTGAMEMODE_DANCE);
    // Comes last because it opens the next screen, which should already see the new root mode.
    StartSubMode(mode);
}
