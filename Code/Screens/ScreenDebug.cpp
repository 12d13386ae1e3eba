/*
 * Connects the debug menu's layout to the dance editor through a select function, screen events
 * and a small data store. InitialisePreLoad has to create the store before ScreenDebugUpdate can
 * show a title, and InitialisePostLoad hooks the events once the screen can be found. A button
 * press ends in SelectDebug, which opens the song selection or sets an editor mode; the song
 * callbacks load the dance and step back. ScreenDebugUpdate polls the editor's mode and copies a
 * change into the store.
 */
#include "Code/Screens/ScreenDebug.h"

#include "Code/Dance/DanceEd.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenUtil.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"

tMLScreen* tScreenDebug::m_pScreen = nullptr;
tScreenDebug::tScreenDebugDS* tScreenDebug::m_pScreenDebugDS = nullptr;

namespace
{
using tDS = tScreenDebug::tScreenDebugDS;

const tZQVars::tVarCreationItem kVars[] = {
    {tZQVars::tVar::TYPE_CONSTPSTRING, "Title", tDS::VAR_TITLE, 0},
    {tZQVars::tVar::TYPE_INTEGER, "Debug", tDS::VAR_DEBUG, 0},
    {tZQVars::tVar::TYPE_INTEGER, "Mode", tDS::VAR_MODE, 0},
    {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0},
};

// Indexed by the dance editor's mode number, so the order here must follow the editor's modes.
const char* const kTitles[] = {"Debug Menu", "Edit", "Record", "Create Moves", "Auto Create", "Play", "Save TGA"};

// A button's option is an entry of the dance editor's tools menu, chosen directly.
void ChooseTool(tDanceEd& rDance, long Option)
{
    rDance.SetMode(rDance.MainMenu(Option));
}
} // namespace

tDS::tScreenDebugDS(const char* pName) : tMLDS(pName, true)
{
    CreateVarsFromList(kVars);
}

tDS::~tScreenDebugDS() = default;

const char* tScreenDebug::TitleOf(long Mode)
{
    // Seven titles cover modes 0 to 6. Mode 7 or -1 gives null, and ScreenDebugUpdate then keeps
    // the title it has.
    return Mode >= 0 && Mode < static_cast<long>(sizeof kTitles / sizeof kTitles[0]) ? kTitles[Mode] : nullptr;
}

long tScreenDebug::InitialisePreLoad()
{
    if (m_pScreenDebugDS == nullptr)
        m_pScreenDebugDS = new tScreenDebugDS(DS_NAME);
    // Set outside the null check, so a second call puts the store back to its start values without
    // creating another one.
    m_pScreenDebugDS->SetInteger(tDS::VAR_DEBUG, 0);
    m_pScreenDebugDS->SetInteger(tDS::VAR_MODE, 0);
    m_pScreenDebugDS->SetString(tDS::VAR_TITLE, "Debug - Main Menu");
    // The function is not kept here, so the reference that came with it is given back at once.
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn("//menulib/main/Debug/selectdebug", SelectDebug))
        pFn->DecRef();
    return 1;
}

long tScreenDebug::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_PREFRAME, ScreenDebugPreFrame);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, ScreenDebugPostReadInput);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_PRERENDER2D, ScreenDebugUpdate);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, ScreenDebugLeave);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, ScreenDebugGainFocus);
    m_pScreen->AddUpdate(tMLScreen::UPDATE_TEXTALLWAYS);
    return 1;
}

void tScreenDebug::SelectDebug(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION || pControl == nullptr)
        return;
    // The number comes from the pressed control. 7 and 1 ask for a song first; other numbers go
    // straight to the editor's tools menu, and do nothing without an editor.
    const long option = pControl->GetSelectFnParam();
    if (option == OPTION_LOAD_SONG)
        tScreenSelectSong::Open(SelectSongedFn, tScreenSelectSong::MODE_NORMAL, -1);
    else if (option == OPTION_RECORD_SONG)
        tScreenSelectSong::Open(SelectSongForRecordFn, tScreenSelectSong::MODE_NORMAL, -1);
    else if (tDanceEd* pDance = tMain::Get().GetDance())
        ChooseTool(*pDance, option);
}

void tScreenDebug::SelectSongedFn(tSong* pSong)
{
    tDanceEd* pDance = tMain::Get().GetDance();
    if (pSong != nullptr && pDance != nullptr)
    {
        char path[tDanceEd::PATH_LENGTH];
        pSong->GetPath(path, sizeof path);
        pDance->Load(path, false, false, false);
    }
    // The step back is also taken without a song or an editor, or the song selection would stay
    // open.
    tMLHistory::Prev(true, 1, false);
}

void tScreenDebug::SelectSongForRecordFn(tSong* pSong)
{
    SelectSongedFn(pSong);
    if (tDanceEd* pDance = tMain::Get().GetDance())
        ChooseTool(*pDance, OPTION_RECORD_SONG);
}

void* tScreenDebug::ScreenDebugPreFrame(tMLScreen*, long, void*, void*)
{
    return nullptr;
}

void* tScreenDebug::ScreenDebugPostReadInput(tMLScreen*, long, void*, void*)
{
    const tDanceEd* pDance = tMain::Get().GetDance();
    if (pDance == nullptr || pDance->GetMode() == tDanceEd::MAINMENU)
        return nullptr;
    // The controllers drive the dance editor: the menus ignore them meanwhile.
    tMenuLib& lib = tMenuLib::Get();
    for (long user = 0; user < tMenuLib::MAXUSERS; ++user)
    {
        lib.SetButtons(user, 0);
        lib.SetReleasedButtons(user, 0);
    }
    return nullptr;
}

void* tScreenDebug::ScreenDebugUpdate(tMLScreen*, long, void*, void*)
{
    tDanceEd* pDance = tMain::Get().GetDance();
    if (pDance == nullptr || m_pScreenDebugDS == nullptr)
        return nullptr;
    if (pDance->GetMode() != tDanceEd::MAINMENU)
        pDance->Render();
    // Read again after drawing, so a mode that changed meanwhile reaches the title in this call.
    const long mode = pDance->GetMode();
    if (mode != m_pScreenDebugDS->GetInteger(tDS::VAR_MODE))
    {
        // Stored even for a mode without a title, so that the change is handled once and not again
        // on the next call.
        m_pScreenDebugDS->SetInteger(tDS::VAR_MODE, static_cast<int32_t>(mode));
        if (const char* pTitle = TitleOf(mode))
            m_pScreenDebugDS->SetString(tDS::VAR_TITLE, pTitle);
    }
    return nullptr;
}

void* tScreenDebug::ScreenDebugLeave(tMLScreen*, long, void*, void*)
{
    // Opening the song selection is not a step back, so the debug session lives on through it.
    if (tMLHistory::GetChangeScreenReason() == tMLHistory::CHANGESCREEN_PREV)
    {
        tMain::Get().EnableMultiUserInput(false, false);
        tMain::Get().EndDebug();
    }
    return nullptr;
}

void* tScreenDebug::ScreenDebugGainFocus(tMLScreen*, long, void*, void*)
{
    // Coming back from the song selection keeps the controller being debugged.
    if (tMLHistory::GetChangeScreenReason() != tMLHistory::CHANGESCREEN_PREV)
    {
        tMain::Get().EnableMultiUserInput(true, false);
        tMain::Get().StartDebug();
    }
    return nullptr;
}
