// The rehearse and pause screen on its layout: the data store the rows and buttons read, the named functions the
// layout calls, the screen's events and the pause menu's actions with their questions.
#include "Code/Screens/ScreenRehearse.h"

#include "Code/HUD/DanceMix.h"
#include "Code/HUD/HUDParty.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenLoadingInGame.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "Code/Sing/SingEd.h"
#include "Code/Sing/Verses.h"
#include "Code/Sing/PartyRules.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQText/ZQText.h"
#include "voicekit/scoring/KaraokeEngine.h"

#include <cstdio>

// The screen stays null when InitialisePostLoad finds no such layout; ShowScreen then does
// nothing, and the code here that uses the pointer directly checks it first.
tMLScreen* tScreenRehearse::m_pScreen = nullptr;
tScreenRehearse::tScreenRehearseDS* tScreenRehearse::m_pRehearseDS = nullptr;
// The three answer functions are bound once in InitialisePreLoad and keep the reference they get,
// because AskQuestion hands the same objects out each time a question opens.
tMLSelectFn* tScreenRehearse::m_pQuitQuestionAnsweredCallBackFn = nullptr;
tMLSelectFn* tScreenRehearse::m_pQuitAndRehearseQuestionAnsweredCallBackFn = nullptr;
tMLSelectFn* tScreenRehearse::m_pRestartQuestionAnsweredCallBackFn = nullptr;

namespace
{
using tDS = tScreenRehearse::tScreenRehearseDS;
using tVar = tZQVars::tVar;

// Entries ending in 4 hold one value for each column of the table and are written with the column
// as index; the others hold a single value. The TYPE_INVALID entry ends the list and has to stay
// last.
const tZQVars::tVarCreationItemVariableSize kVars[] = {
    {tVar::TYPE_INTEGERARRAY, "Percents", tDS::VAR_PERCENTS, 0, 4},
    {tVar::TYPE_INTEGERARRAY, "SlotActive", tDS::VAR_SLOTACTIVE, 0, 4},
    {tVar::TYPE_INTEGERARRAY, "SlotColourID", tDS::VAR_SLOTCOLOURID, 0, 4},
    {tVar::TYPE_INTEGERARRAY, "SlotColour", tDS::VAR_SLOTCOLOUR, 0, 4},
    {tVar::TYPE_INTEGER, "PracticeThis", tDS::VAR_PRACTICETHIS, 0, 0},
    {tVar::TYPE_INTEGER, "ShowRehearse", tDS::VAR_SHOWREHEARSE, 0, 0},
    {tVar::TYPE_INTEGER, "ShowContinue", tDS::VAR_SHOWCONTINUE, 0, 0},
    {tVar::TYPE_INTEGER, "ShowQuit", tDS::VAR_SHOWQUIT, 0, 0},
    {tVar::TYPE_INTEGER, "ShowRestart", tDS::VAR_SHOWRESTART, 0, 0},
    {tVar::TYPE_INTEGER, "PauseMenu", tDS::VAR_PAUSEMENU, 0, 0},
    {tVar::TYPE_INTEGER, "DissableRows", tDS::VAR_DISSABLEROWS, 0, 0},
    {tVar::TYPE_CONSTPSTRING, "Title", tDS::VAR_TITLE, 0, 0},
    {tVar::TYPE_CONSTPSTRING, "VerseName", tDS::VAR_VERSENAME, 0, 0},
    {tVar::TYPE_INTEGER, "ShowDebug", tDS::VAR_SHOWDEBUG, 0, 0},
    // The percentages as the cells show them ("" where there is none).
    {tVar::TYPE_CONSTPSTRINGARRAY, "PercentText", tDS::VAR_PERCENTTEXT, 0, 4},
    // Per column, the name of the singer shown there ("" for none).
    {tVar::TYPE_CONSTPSTRINGARRAY, "ColumnName", tDS::VAR_COLUMNNAME, 0, 4},
    {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
};

// The texts of the percentages, one set per row: a row's cells may read their text after the next row's was set.
char s_PercentText[tScreenRehearse::RATING_ROWS][4][tScreenRehearse::PERCENT_TEXT_SIZE] = {};

// Nothing here uses the bound object again, so the reference that comes back is given up at once.
// A binding that fails returns null and is passed over.
void CreateSelectFn(const char* pPath, void (*fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*))
{
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn(pPath, fn))
        pFn->DecRef();
}

// The place among the rows shown of the row a control belongs to, -1 outside the list.
long RowOf(tMLBaseControl* pControl)
{
    // The number lives on the enclosing row, not on the control that was pressed, so the control
    // may sit at any depth inside it. A null control counts as outside the list.
    tMLBaseControl* pRow = pControl != nullptr ? pControl->FindParentDataStoreRow() : nullptr;
    return pRow != nullptr ? pRow->GetSelectFnParam() : -1;
}

// The title and text are message names, looked up here. The call returns without an answer: the
// answer arrives later in pAnswer, which reads it with AnsweredYes.
void AskQuestion(const char* pTitle, const char* pText, tMLSelectFn* pAnswer)
{
    // Reset goes first so that the button texts are set on a dialog already prepared for this
    // question, and Open goes last, when all the texts are in place.
    tScreenYesNoDialog::Reset(ScreenUtil_MainText(pTitle), ScreenUtil_MainText(pText));
    tScreenYesNoDialog::SetButtonOneText(ScreenUtil_MainText("answer_yes"));
    tScreenYesNoDialog::SetButtonTwoText(ScreenUtil_MainText("answer_no"));
    tScreenYesNoDialog::Open(pAnswer);
}

bool AnsweredYes(tMLBaseControl* pControl)
{
    // Parameter 1 is the yes button. Any other value, or no control at all, counts as no, so
    // nothing is given up unless yes was really chosen.
    return pControl != nullptr && pControl->GetSelectFnParam() == 1;
}

// A verse's shown name: its message when the main table has one, else the name as the song's header gives it.
const char* VerseName(const char* pName)
{
    const tZQText* pTable = tMain::Get().GetMainText();
    // A negative id means the table has no such message. The id is tested before the lookup so
    // that a name without a message is shown as written.
    return pTable != nullptr && pTable->GetStringID(pName) >= 0 ? ScreenUtil_MainText(pName) : pName;
}

bool InRehearseMode()
{
    return tMain::Get().GetRootGameMode() == tMain::ROOTGAMEMODE_REHEARSE;
}
} // namespace

// ---- the data store ----

tDS::tScreenRehearseDS(const char* pName) : tMLDS(pName, true), m_PercentText{}
{
    // The variables have to exist before the lines below can give them values.
    CreateVarsFromList(kVars);
    SetString(VAR_TITLE, "");
    SetString(VAR_VERSENAME, "");
    for (uint32_t c = 0; c < 4; ++c)
    {
        // -1 marks a cell without a percentage, as distinct from a real 0. The matching text
        // buffer starts out empty, so the cell shows nothing.
        SetInteger(VAR_PERCENTS, -1, c);
        SetString(VAR_PERCENTTEXT, m_PercentText[c], c);
        SetString(VAR_COLUMNNAME, "", c);
    }
}

long tDS::GetNumIndices(long)
{
    // Counts the rows from the first one shown to the end, capped at ROWS_SHOWN. With 12 rows and
    // m_TopVerse at 9, Left is 3, and the list gets 3 rows as long as ROWS_SHOWN is not smaller.
    const long Left = GetNumRows() - m_TopVerse;
    return Left < ROWS_SHOWN ? Left : ROWS_SHOWN;
}

// Fills the store with the values of one visible row. The same variables serve every row, so each
// of them is written on each call, with an empty name or -1 where the row has nothing.
void tDS::SetIndex(long Shown, tMLTableR*)
{
    // Shown counts from the top of the visible list, Row from the top of the whole list. With
    // m_TopVerse at 2, the second visible row (Shown 1) is Row 3, which is the verse with index 2.
    const long Row = m_TopVerse + Shown;
    const long Offset = GetColumnOffset();
    const tDanceMix* pMix = DanceMix_Get();
    // In a mix the rows are its songs, 0 to 3, and every row is marked as practised; elsewhere row
    // 0 is the whole song and the verses follow.
    if (pMix != nullptr && Host().InDanceMix())
    {
        const tSong* pSong = Row >= 0 && Row < 4 ? pMix->GetSong(Row) : nullptr;
        SetString(VAR_VERSENAME, pSong != nullptr ? pSong->GetTitle() : "");
        SetInteger(VAR_PRACTICETHIS, 1);
    }
    else
    {
        const char* pName = "";
        // The whole song takes row 0, so verse indices lie one below the row number. A row past
        // the last verse, or a song without verses, keeps the empty name.
        if (Row == 0)
            pName = ScreenUtil_MainText("Whole_song");
        else if (const tVerses* pVerses = Host().GetVerses(); pVerses != nullptr && Row - 1 < pVerses->GetNumVerses())
            pName = VerseName(pVerses->GetVerse(Row - 1).m_VerseName);
        SetString(VAR_VERSENAME, pName);
        SetInteger(VAR_PRACTICETHIS, PracticeThis(Row) ? 1 : 0);
    }
    // Columns before Offset belong to nobody and stay at -1. With an Offset of 1, column 0 is
    // empty and column 1 stands for slot 0. GetMixPercent and IsActive take the slot, while
    // GetPercent takes the column.
    for (long c = 0; c < 4; ++c)
    {
        long Percent = -1;
        // A mix's percentages are kept for every slot: only a slot that sings has a column.
        if (c >= Offset && pMix != nullptr && Host().InDanceMix())
            Percent = Host().IsActive(c - Offset) ? tScreenHUD::GetMixPercent(c - Offset, Row) : -1;
        else if (c >= Offset)
            Percent = GetPercent(Row, c);
        SetInteger(VAR_PERCENTS, Percent, static_cast<uint32_t>(c));
        // Rows within RATING_ROWS write to their own buffers; a row outside that range falls back
        // on the store's single set, so the array is never indexed past its end.
        char* pText = Row >= 0 && Row < RATING_ROWS ? s_PercentText[Row][c] : m_PercentText[c];
        // A percentage of 0 is a result and prints as "0%"; only a negative value leaves the cell
        // blank.
        if (Percent >= 0)
            std::snprintf(pText, PERCENT_TEXT_SIZE, "%ld%%", Percent);
        else
            pText[0] = 0;
        SetString(VAR_PERCENTTEXT, pText, static_cast<uint32_t>(c));
    }
}

// ---- start-up ----

long tScreenRehearse::InitialisePreLoad()
{
    if (m_pRehearseDS == nullptr)
        m_pRehearseDS = new tScreenRehearseDS("//Menulib/Main/Rehearse/RehearseDS");
    CreateSelectFn("//menulib/main/Rehearse/updown", UpDownFn);
    CreateSelectFn("//menulib/main/Rehearse/selectrow", SelectRowFn);
    CreateSelectFn("//menulib/main/Rehearse/selectquit", SelectQuitFn);
    CreateSelectFn("//menulib/main/Rehearse/selectquitandrehearse", SelectQuitAndRehearseFn);
    CreateSelectFn("//menulib/main/Rehearse/selectrehearse", SelectRehearseFn);
    CreateSelectFn("//menulib/main/Rehearse/selectrestart", SelectRestartFn);
    CreateSelectFn("//menulib/main/Rehearse/DebugEarlyExit", SelectDebugEarlyExitFn);
    CreateSelectFn("//menulib/main/Rehearse/BackToGame", SelectBackToGameFn);
    if (m_pQuitQuestionAnsweredCallBackFn == nullptr)
        m_pQuitQuestionAnsweredCallBackFn = ScreenUtil_BindSelectFn(
            "//menulib/main/Rehearse/QuitQuestionAnsweredCallBackFn", QuitQuestionAnsweredCallBackFn);
    if (m_pQuitAndRehearseQuestionAnsweredCallBackFn == nullptr)
        m_pQuitAndRehearseQuestionAnsweredCallBackFn = ScreenUtil_BindSelectFn(
            "//menulib/main/Rehearse/QuitAndRehearseQnFn", QuitAndRehearseQuestionAnsweredCallBackFn);
    if (m_pRestartQuestionAnsweredCallBackFn == nullptr)
        m_pRestartQuestionAnsweredCallBackFn =
            ScreenUtil_BindSelectFn("//menulib/main/Rehearse/RestartQnFn", RestartQuestionAnsweredCallBackFn);
    // The singing layer opens the pause menu through this pointer, so it needs no knowledge of the
    // screen itself.
    tSingServices::Get().pOpenPauseMenu = OpenPauseMenu;
    return 1;
}

long tScreenRehearse::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    // A missing layout is not treated as a failure: the start-up goes on without the events, and
    // the return value is the same.
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, RehearseOpen);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, PostReadInput);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, RehearseClose);
    return 1;
}

void tScreenRehearse::SelectedSongFn(tSong* pSong)
{
    // The song becomes the current one before Open runs, so whatever opening looks up belongs to
    // the new choice.
    tMain::Get().SetSong(pSong);
    Open(false);
}

void tScreenRehearse::ShowScreen()
{
    if (m_pScreen == nullptr)
        return;
    tMain::Get().SetDefaultBlurBackIn();
    tMenuLib::Get().GoTo(m_pScreen, 0, false);
}

// ---- events ----

void tScreenRehearse::Publish()
{
    if (m_pRehearseDS == nullptr)
        return;
    tScreenRehearseDS& ds = *m_pRehearseDS;
    ds.SetInteger(tDS::VAR_SHOWQUIT, m_Paused ? 1 : 0);
    ds.SetInteger(tDS::VAR_SHOWRESTART, m_Paused ? 1 : 0);
    ds.SetInteger(tDS::VAR_PAUSEMENU, m_Paused ? 1 : 0);
    // Songs of a mix cannot be picked one by one. SelectRowFn refuses them as well, so this value
    // only governs what the layout shows.
    ds.SetInteger(tDS::VAR_DISSABLEROWS, Host().InDanceMix() ? 1 : 0);
    ds.SetInteger(tDS::VAR_SHOWCONTINUE, m_ShowContinue ? 1 : 0);
    ds.SetInteger(tDS::VAR_SHOWREHEARSE, m_ShowRehearse ? 1 : 0);
    ds.SetString(tDS::VAR_TITLE, m_Title[0] != 0 ? ScreenUtil_MainText(m_Title) : "");
    for (long c = 0; c < 4; ++c)
    {
        // Turns the column into a slot. With m_ColumnOffset at 1, column 0 gives slot -1 and stays
        // hidden, and column 1 gives slot 0. The test for a negative slot stands before IsActive
        // so that no such slot is asked about, and outside the pause menu no column is shown.
        const long Slot = c - m_ColumnOffset;
        const bool Shown = m_Paused && Slot >= 0 && Host().IsActive(Slot);
        const auto Index = static_cast<uint32_t>(c);
        ds.SetInteger(tDS::VAR_SLOTACTIVE, Shown ? 1 : 0, Index);
        ds.SetInteger(tDS::VAR_SLOTCOLOURID, Shown ? tScreenControllerAssign::GetControllerColourID(Slot, 0) : 0,
                      Index);
        ds.SetInteger(tDS::VAR_SLOTCOLOUR,
                      Shown ? static_cast<long>(tScreenControllerAssign::GetControllerColour(Slot, 0)) : 0, Index);
        static const char* const kSingers[4] = {"rehearse_singer1", "rehearse_singer2", "rehearse_singer3",
                                                "rehearse_singer4"};
        ds.SetString(tDS::VAR_COLUMNNAME, Shown ? ScreenUtil_MainText(kSingers[Slot]) : "", Index);
    }
    // A layout that scrolls its list by a row's height moves it to the first row shown.
    tMLBaseControl* pScroll = tMLBaseControl::Find("//menulib/main/rehearse/scrollme", false);
    // Either control may be absent from a layout, and the list is then not scrolled. With
    // m_TopVerse at 3 and a row height of 40 the target is 120.
    tMLBaseControl* pRow = tMLBaseControl::Find("//menulib/main/rehearse/rowheight", false);
    if (pScroll != nullptr && pRow != nullptr)
        if (tMLAnim2DVec* pAnim = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, pScroll, true))
            pAnim->SetTarget(0.0f, float(m_TopVerse) * float(pRow->GetHeight()), 0.01f);
    // Both lookups hand over a reference, so whichever control was found is released, even when
    // the other was missing and nothing scrolled.
    for (tMLBaseControl* p : {pScroll, pRow})
        if (p != nullptr)
            p->DecRef();
    // The update is requested last, once all the values it will read are in the store.
    ScreenUtil_RequestUpdate(m_pScreen);
    ScreenUtil_Relayout();
}

void* tScreenRehearse::RehearseOpen(tMLScreen*, long, void*, void*)
{
    if (m_pRehearseDS != nullptr)
        m_pRehearseDS->SetInteger(tDS::VAR_SHOWDEBUG, 0);
    // The buttons' animation widens them for the table's columns: one a singer in the pause menu.
    if (tMLAnim* pEnlarge = tMLAnim::Find("//menulib/main/rehearse/btn_enlarge", false))
    {
        static constexpr float kWidths[5] = {1.63f, 1.31f, 1.58f, 1.84f, 2.11f};
        long Singers = 0;
        // Outside the pause menu the loop does not run and the first width, 1.63, is used. Two
        // active singers pick kWidths[2], 1.58. At most four slots are counted, so the index stays
        // inside the five widths.
        for (long Slot = 0; m_Paused && Slot < 4; ++Slot)
            Singers += Host().IsActive(Slot) ? 1 : 0;
        tMLAnimKey* pLast = pEnlarge->GetKeys();
        // Walks to the last key, since that is where the animation comes to rest; changing an
        // earlier key would leave the final width as it was. An animation without keys is left
        // alone.
        while (pLast != nullptr && pLast->GetNext() != nullptr)
            pLast = pLast->GetNext();
        if (pLast != nullptr)
            pLast->m_Transition.m_Coords[2] = kWidths[Singers];
        pEnlarge->DecRef();
    }
    Publish();
    // The pause menu opens on its resume button, so that A goes straight back to the song; the rehearse screen
    // keeps the list's first row ("Whole song") and what was highlighted there before.
    if (m_Paused && m_pScreen != nullptr && m_pScreen->GetRoot() != nullptr)
        if (tMLBaseControl* pResume = tMLBaseControl::Find(RESUME_NAME, false))
        {
            // The button is stored as the old highlight for every user, so it does not matter
            // whose controller opened the menu.
            for (long User = 0; User < tMenuLib::MAXUSERS; ++User)
                m_pScreen->StoreOldHighlight(User, m_pScreen->GetRoot(), pResume);
            pResume->DecRef();
        }
    return nullptr;
}

// Runs once the input has been read: it keeps the microphone check going while the song stands
// still, then drops the buttons of players who may not steer the pause menu. There may be no song
// at all, hence the null tests.
void* tScreenRehearse::PostReadInput(tMLScreen*, long, void*, void*)
{
    tSingEd* pSing = tScreenHUD::GetSing();
#if ZQ_LATER
    // The driver's own check: microphones pulled out or plugged in while paused are answered as while singing.
    if (pSing != nullptr && pSing->IsLoadDone() && pSing->GetTivrelMgr() != nullptr)
        pSing->GetTivrelMgr()->UpdateMicrophoneCheck();
#else
    if (pSing != nullptr && pSing->GetTivrelMgr() != nullptr)
        if (auto* pKit = pSing->GetTivrelMgr()->GetKaraokeEngine())
            pKit->CheckMicrophonesStatus();
#endif
    // Slots 1 to 3 lose their buttons unless they belong to the same user as slot 0. If slots 0
    // and 2 share a user, slot 2 keeps its buttons and a different user on slot 1 is silenced.
    if (m_Paused)
    {
        tMenuLib& Lib = tMenuLib::Get();
        const long First = Lib.GetCurrentUser(0);
        for (long Slot = 1; Slot < 4; ++Slot)
            if (Lib.GetCurrentUser(Slot) != First)
                Lib.SetButtons(Slot, 0);
    }
    return nullptr;
}

void* tScreenRehearse::RehearseClose(tMLScreen*, long, void*, void*)
{
    Close();
    return nullptr;
}

// ---- choosing ----

bool tScreenRehearse::FilterUsers(tAction Action, long User)
{
    const long PausedBy = ScreenServices_Get().DancePausedByInputUser();
    // A negative PausedBy means nobody in particular paused, and then nobody is shut out. If user
    // 2 paused, a press from user 0 is ignored.
    const bool Other = PausedBy >= 0 && tMenuLib::Get().GetCurrentUser(User) != PausedBy;
    if (Action == ACTION_PREGAINFOCUS)
    {
        if (Other)
            tMLBaseControl::SetIgnoreAcceptHighlight(true);
        return true;
    }
    return Action == ACTION_MAINACTION && Other;
}

void tScreenRehearse::UpDownFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*)
{
    if (FilterUsers(Action, User) || Action != ACTION_MAINACTION || pControl == nullptr)
        return;
    // The control's parameter is the step: with m_TopVerse at 4, a parameter of -1 asks for row 3.
    // Publish then moves the list to match.
    SetTopVerse(m_TopVerse + pControl->GetSelectFnParam());
    Publish();
}

void tScreenRehearse::SelectRowFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*)
{
    if (FilterUsers(Action, User) || Action != ACTION_MAINACTION || Host().InDanceMix())
        return;
    // The press gives a place in the visible list, so m_TopVerse is added: place 2 with m_TopVerse
    // at 5 is row 7. A control outside the list (-1) or a place beyond the last row is ignored.
    const long Shown = RowOf(pControl);
    const long Row = m_TopVerse + Shown;
    if (Shown < 0 || Row >= GetNumRows())
        return;
    SelectRow(Row);
    Publish();
}

// ---- the pause menu's actions ----

void tScreenRehearse::SelectBackToGameFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long User, void*)
{
    if (FilterUsers(Action, User) || Action != ACTION_MAINACTION)
        return;
    // The mute is requested before the step back so that it covers that very change of screen.
    tMLHistory::MuteChangeScreen();
    tMLHistory::Prev(true, 1, false);
}

void tScreenRehearse::SelectDebugEarlyExitFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long User, void*)
{
    if (FilterUsers(Action, User) || Action != ACTION_MAINACTION)
        return;
    // The rules are told before the screen is left, so the song is returned to with the early end
    // already requested.
    HUDParty_Rules().DebugEarlyExit();
    tMLHistory::Prev(true, 1, false);
}

void tScreenRehearse::SelectQuitFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long User, void*)
{
    if (FilterUsers(Action, User) || Action != ACTION_MAINACTION)
        return;
    AskQuestion("question_quit_title", "question_quit_unsavedprogress", m_pQuitQuestionAnsweredCallBackFn);
}

void tScreenRehearse::QuitQuestionAnsweredCallBackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction, long,
                                                     void*)
{
    tMLScreen* pMainMenu = ScreenUtil_FindScreen("//menulib/main/mainmenu");
    // The song is released only if there is a main menu to go to. On a no, or without that menu,
    // the history goes back one step, from the question to the pause menu, and the song is kept.
    if (AnsweredYes(pControl) && pMainMenu != nullptr)
    {
        tScreenHUD::ReleaseSong();
        tMLHistory::Prev(false, pMainMenu, false);
    }
    else
        tMLHistory::Prev(true, 1, false);
}

void tScreenRehearse::SelectQuitAndRehearseFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long User, void*)
{
    if (FilterUsers(Action, User) || Action != ACTION_MAINACTION)
        return;
    // In the rehearse mode the switch is made without a question; in other modes it waits for the
    // answer.
    if (InRehearseMode())
        QuitAndRehearse();
    else
        AskQuestion("question_quit_rehearse_title", "question_quit_rehearse_unsavedprogress",
                    m_pQuitAndRehearseQuestionAnsweredCallBackFn);
}

void tScreenRehearse::QuitAndRehearseQuestionAnsweredCallBackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction,
                                                                long, void*)
{
    // The question is left first, whatever the answer, so that the loading screen opens from the
    // pause menu and not on top of a dialog already answered.
    tMLHistory::Prev(true, 1, false);
    if (AnsweredYes(pControl))
        QuitAndRehearse();
}

void tScreenRehearse::QuitAndRehearse()
{
    tMain& Main = tMain::Get();
    Main.SetRootGameMode(tMain::ROOTGAMEMODE_REHEARSE);
    Main.SetSubGameMode(tMain::SUBGAMEMODE_CLASSIC);
    // The singing layer keeps the range only in the rehearse mode.
    tSingServices& Sing = tSingServices::Get();
    Sing.RootGameMode = tSingServices::ROOTGAMEMODE_REHEARSE;
    Sing.SubGameMode = tMain::SUBGAMEMODE_CLASSIC;
    // Confirm waits until the mode is set, because of the rule above. The loading screen comes
    // last, when both the mode and the choice are settled.
    Confirm();
    tScreenLoadingInGame::Open();
}

void tScreenRehearse::SelectRehearseFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long User, void*)
{
    if (FilterUsers(Action, User) || Action != ACTION_MAINACTION)
        return;
    Confirm();
    // From the pause menu the singers are already known, so the song loads at once; from the song
    // list the controllers are assigned first.
    if (m_Paused)
        tScreenLoadingInGame::Open();
    else
        tScreenControllerAssign::Open(true);
}

void tScreenRehearse::SelectRestartFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long User, void*)
{
    if (FilterUsers(Action, User) || Action != ACTION_MAINACTION)
        return;
    // Only the wording depends on the mode: both questions lead to the same answer function.
    if (InRehearseMode())
        AskQuestion("question_restart_rehearse_title", "question_restart_unsavedprogress",
                    m_pRestartQuestionAnsweredCallBackFn);
    else
        AskQuestion("restart_dance", "question_dance_unsavedprogress", m_pRestartQuestionAnsweredCallBackFn);
}

void tScreenRehearse::RestartQuestionAnsweredCallBackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction, long,
                                                        void*)
{
    tMLHistory::Prev(true, 1, false);
    if (!AnsweredYes(pControl))
        return;
    // A mix has to go back to its start, or the reload would carry on from the song it had
    // reached. Without a mix, reloading alone is the restart.
    if (tDanceMix* pMix = DanceMix_Get())
        pMix->ResetToStart();
    tScreenLoadingInGame::Open();
}
