/*
 * Runs the pause screen and decides when it opens and closes: for the menu, a missing controller
 * or microphone, or the sign-in dialog. Callbacks from the input and singing layers turn an event
 * into bits of m_PauseMenuState and hand the new value to SetPauseState, which moves between the
 * game and the pause screen. What the layout shows goes through the data store, mostly by SetDS.
 * InitialisePreLoad creates the store and registers the callbacks; InitialisePostLoad needs the
 * layouts loaded and attaches the screen events. The enter and leave events also write the pause
 * state, so the order inside SetPauseState matters.
 */
#include "Code/Screens/ScreenGameOptions.h"

#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Sing/SingEd.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "Platform/OS/OS.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQText/ZQText.h"

#include <cstdio>
#include <strings.h>

// 0 means not paused. Otherwise it is a set of PAUSE_ bits, with the mask of missing controllers
// shifted up by CONTROLLER_SHIFT. Several reasons can hold at once, and SetPauseState leaves the
// screen when the last bit goes.
long tScreenGameOptions::m_PauseMenuState = 0;
// One bit per user, bit 0 for user 0. This mask feeds the message while the controller bits of
// m_PauseMenuState drive the screen, so the callbacks change both together.
long tScreenGameOptions::m_PadsDisconnected = 0;
// One bit per singer, at PlayerNumber - 1. The pause state has a single PAUSE_MICROPHONE bit for
// all singers, so this mask tells when the last missing microphone is back.
long tScreenGameOptions::m_MicsDisconnected = 0;
long tScreenGameOptions::m_nControllersConnectedOnEnter = 0;
bool tScreenGameOptions::m_bEnablePause = false;
tMLScreen* tScreenGameOptions::m_pScreen = nullptr;
tScreenGameOptions::tScreenGameOptionsDS* tScreenGameOptions::m_pScreenGameOptionsDS = nullptr;
// Bound once in InitialisePreLoad and kept, because OpenQuitQuestion hands it to the dialog each
// time it asks.
tMLSelectFn* tScreenGameOptions::m_pQuitQuestionAnsweredCallBackFn = nullptr;
char tScreenGameOptions::m_szDisconnectText[DISCONNECT_TEXT_SIZE] = "";
char tScreenGameOptions::m_szEyeNotVisibleMessage[EYE_MESSAGE_SIZE] = "";

namespace
{
using tDS = tScreenGameOptions::tScreenGameOptionsDS;
using tVar = tZQVars::tVar;

// The menu background behind the game stands still while the game is paused.
void PauseMenuBackground(bool Paused)
{
    tMLScreen* pBackground = ScreenServices_Get().GetMenuBackground();
    if (pBackground == nullptr)
        return;
    if (Paused)
        pBackground->AddUpdate(tMLScreen::UPDATE_PAUSEUPDATES);
    else
        pBackground->RemoveUpdate(tMLScreen::UPDATE_PAUSEUPDATES);
}

// The store's variables in their order; the option variables are for the layout.
const tZQVars::tVarCreationItem kVars[] = {
    {tVar::TYPE_CONSTPSTRING, "EyeNotVisibleMessage", tDS::VAR_EYENOTVISIBLE, 0},
    {tVar::TYPE_INTEGER, "OptionGroupCentered", MLDS_ID("GCen"), 0},
    {tVar::TYPE_INTEGER, "OptionGroupHighlight", MLDS_ID("GHlt"), 0},
    {tVar::TYPE_INTEGER, "brightnessvisible", MLDS_ID("BRIG"), 0},
    {tVar::TYPE_INTEGER, "Music", MLDS_ID("Opt0"), 0},
    {tVar::TYPE_INTEGER, "SoundEffects", MLDS_ID("Opt1"), 0},
    {tVar::TYPE_INTEGER, "Narration", MLDS_ID("Opt2"), 0},
    {tVar::TYPE_INTEGER, "Brightness", MLDS_ID("Opt3"), 0},
    {tVar::TYPE_INTEGER, "Measurement", MLDS_ID("Opt4"), 0},
    {tVar::TYPE_INTEGER, "Speed", MLDS_ID("Opt5"), 0},
    {tVar::TYPE_INTEGER, "Temperature", MLDS_ID("Opt6"), 0},
    {tVar::TYPE_INTEGER, "Shadows", MLDS_ID("Opt:"), 0},
    {tVar::TYPE_INTEGER, "Resolution", MLDS_ID("Opt;"), 0},
    {tVar::TYPE_INTEGER, "Rumble", MLDS_ID("Opt7"), 0},
    {tVar::TYPE_INTEGER, "Tilt", MLDS_ID("Opt8"), 0},
    {tVar::TYPE_INTEGER, "YesNo", MLDS_ID("Opt9"), 0},
    {tVar::TYPE_INTEGER, "SSMusic", MLDS_ID("SSe0"), 0},
    {tVar::TYPE_INTEGER, "SSSoundEffects", MLDS_ID("SSe1"), 0},
    {tVar::TYPE_INTEGER, "SSNarration", MLDS_ID("SSe2"), 0},
    {tVar::TYPE_INTEGER, "SSBrightness", MLDS_ID("SSe3"), 0},
    {tVar::TYPE_INTEGER, "SSMeasurement", MLDS_ID("SSe4"), 0},
    {tVar::TYPE_INTEGER, "SSShadows", MLDS_ID("SSe:"), 0},
    {tVar::TYPE_INTEGER, "SSResolution", MLDS_ID("SSe;"), 0},
    {tVar::TYPE_INTEGER, "SSSpeed", MLDS_ID("SSe5"), 0},
    {tVar::TYPE_INTEGER, "SSTemperature", MLDS_ID("SSe6"), 0},
    {tVar::TYPE_INTEGER, "SSRumble", MLDS_ID("SSe7"), 0},
    {tVar::TYPE_INTEGER, "SSTilt", MLDS_ID("SSe8"), 0},
    {tVar::TYPE_INTEGER, "SSYesNo", MLDS_ID("SSe9"), 0},
    {tVar::TYPE_INTEGER, "EnableExit", MLDS_ID("Exit"), 0},
    {tVar::TYPE_INTEGER, "EnableRestart", MLDS_ID("Rstt"), 0},
    {tVar::TYPE_INTEGER, "EnableTilt", MLDS_ID("Tilt"), 0},
    {tVar::TYPE_INTEGER, "EnableRumble", MLDS_ID("Rmbl"), 0},
    {tVar::TYPE_INTEGER, "EnableGalleryTag", MLDS_ID("Gall"), 0},
    {tVar::TYPE_INTEGER, "EnableControlOptions", MLDS_ID("Ctrl"), 0},
    {tVar::TYPE_INTEGER, "EnableMetrics", tDS::VAR_ENABLEMETRICS, 0},
    {tVar::TYPE_INTEGER, "EnableShadows", MLDS_ID("Shad"), 0},
    {tVar::TYPE_INTEGER, "EnableResolution", MLDS_ID("Reso"), 0},
    {tVar::TYPE_INTEGER, "ShowMenu", tDS::VAR_SHOWMENU, 0},
    {tVar::TYPE_INTEGER, "DisconnectDialog", tDS::VAR_DISCONNECTDIALOG, 0},
    {tVar::TYPE_INTEGER, "DisconnectNaviBar", tDS::VAR_DISCONNECTNAVIBAR, 0},
    {tVar::TYPE_INTEGER, "Disconnected1", tDS::VAR_DISCONNECTED1 + 0, 0},
    {tVar::TYPE_INTEGER, "Disconnected2", tDS::VAR_DISCONNECTED1 + 1, 0},
    {tVar::TYPE_INTEGER, "Disconnected3", tDS::VAR_DISCONNECTED1 + 2, 0},
    {tVar::TYPE_INTEGER, "Disconnected4", tDS::VAR_DISCONNECTED1 + 3, 0},
    {tVar::TYPE_INTEGER, "Disconnected5", tDS::VAR_DISCONNECTED1 + 4, 0},
    {tVar::TYPE_INTEGER, "Disconnected6", tDS::VAR_DISCONNECTED1 + 5, 0},
    {tVar::TYPE_INTEGER, "Disconnected7", tDS::VAR_DISCONNECTED1 + 6, 0},
    {tVar::TYPE_INTEGER, "Disconnected8", tDS::VAR_DISCONNECTED1 + 7, 0},
    {tVar::TYPE_CONSTPSTRING, "RestartQuestion", tDS::VAR_RESTARTQUESTION, 0},
    {tVar::TYPE_CONSTPSTRING, "quittitle", tDS::VAR_QUITTITLE, 0},
    {tVar::TYPE_CONSTPSTRING, "DisconnectText", tDS::VAR_DISCONNECTTEXT, 0},
    {tVar::TYPE_INTEGER, "DisplayQuit", tDS::VAR_DISPLAYQUIT, 0},
    {tVar::TYPE_INVALID, nullptr, 0, 0},
};

// The singing controller of the song being sung, null between songs.
tSingEd* Sing()
{
    return tScreenHUD::GetSing();
}
} // namespace

tDS::tScreenGameOptionsDS(const char* pName) : tMLDS(pName, true)
{
    CreateVarsFromList(kVars);
}

tDS::~tScreenGameOptionsDS() = default;

long tScreenGameOptions::InitialisePreLoad()
{
    // The null check also guards the callbacks below: a second call must not add them to the lists
    // again.
    if (m_pScreenGameOptionsDS == nullptr)
    {
        m_pScreenGameOptionsDS = new tScreenGameOptionsDS(DS_NAME);
        m_pScreenGameOptionsDS->SetString(tDS::VAR_RESTARTQUESTION, ScreenUtil_MainText("restart_game_question"));
        m_pScreenGameOptionsDS->SetInteger(tDS::VAR_ENABLEMETRICS, 1);
        m_pScreenGameOptionsDS->SetInteger(tDS::VAR_SHOWMENU, 1);
        m_pScreenGameOptionsDS->SetString(tDS::VAR_EYENOTVISIBLE, m_szEyeNotVisibleMessage);
        // The store is given the static buffer while it is still empty; SetDisconnectText and
        // ShowFatalMicrophoneError fill it later and set the variable again.
        m_pScreenGameOptionsDS->SetString(tDS::VAR_DISCONNECTTEXT, m_szDisconnectText);
        // Added at the head of each list: the pause screen hears of a controller before anyone else.
        g_ZQCB_SignInUIDisplayed.AddFn(SignInDialogDisplayedCallback, nullptr);
        g_ZQCB_UsersPadRemoved.AddFn(ControllerDisconnectedCallback, nullptr);
        g_ZQCB_UsersPadInserted.AddFn(ControllerConnectedCallback, nullptr);
        g_ZQCB_SystemMenuOpen.AddFn(PlatformMenuDisplayedCallback, nullptr);
        g_ZQCB_SystemMenuClose.AddFn(PlatformMenuClosedCallback, nullptr);
    }
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn("//menulib/main/GameOptions/quitfn", SelectQuitFn))
        pFn->DecRef();
    if (m_pQuitQuestionAnsweredCallBackFn == nullptr)
        m_pQuitQuestionAnsweredCallBackFn = ScreenUtil_BindSelectFn(
            "//menulib/main/GameOptions/QuitQuestionAnsweredCallBackFn", QuitQuestionAnsweredCallBackFn);
    // The singing layer installs these on the voice kit for every song.
    tSingServices& services = tSingServices::Get();
    services.pMicConnected = MicrophoneConnectedCallBack;
    services.pMicDisconnected = MicrophoneDisconnectedCallBack;
    services.pFatalMicrophoneError = ShowFatalMicrophoneError;
    return 1;
}

long tScreenGameOptions::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    // Reported, not fatal: a run without the layouts (a bare data root) goes on without the pause menu.
    ZQASSERT(m_pScreen != nullptr, "Unable to fine options screen!");
    if (m_pScreen == nullptr)
        return 1;
    tMLScreenEventFn* pFn = tMLScreenEventFn::Find(PAUSE_FN_NAME, true);
    ZQASSERT(pFn != nullptr, "Unable to allocate Menulib Function");
    if (pFn == nullptr)
        return 1;
    // The function lives for the whole run: the find's reference is the global event's.
    pFn->SetFn(CapturePauseButton);
    // A global event and not one of m_pScreen's own, so CapturePauseButton is not tied to the
    // pause screen being the current one.
    tMLScreen::SetGlobalEvent(tMenuLib::EVENT_POSTREADINPUT, pFn);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, OptionScreenEnter);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, OptionScreenLeave);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, OptionScreenUpdate);
    return 1;
}

void tScreenGameOptions::ResetState()
{
    // Written directly and not through SetPauseState, so a reset changes no screen and leaves the
    // menu background as it is.
    m_PauseMenuState = 0;
    m_PadsDisconnected = 0;
    m_MicsDisconnected = 0;
    m_nControllersConnectedOnEnter = 0;
    m_szDisconnectText[0] = 0;
    NewMicConnected(false);
    if (m_pScreenGameOptionsDS != nullptr)
    {
        // The variables have consecutive IDs from VAR_DISCONNECTED1 on, which this loop and the
        // ones in SetDisconnectText and OptionScreenLeave depend on.
        for (long i = 0; i < NUM_DISCONNECT_VARS; ++i)
            SetDS(tDS::VAR_DISCONNECTED1 + static_cast<int32_t>(i), 0);
        SetDS(tDS::VAR_DISCONNECTDIALOG, 0);
        SetDS(tDS::VAR_DISCONNECTNAVIBAR, 0);
        SetDS(tDS::VAR_DISPLAYQUIT, 0);
        SetDS(tDS::VAR_SHOWMENU, 1);
    }
}

void tScreenGameOptions::SetDS(int32_t ID, long Value)
{
    // The null check lets callers set variables before the store exists; the value is then
    // dropped.
    if (m_pScreenGameOptionsDS != nullptr)
        m_pScreenGameOptionsDS->SetInteger(ID, static_cast<int32_t>(Value));
}

void tScreenGameOptions::NewMicConnected(bool b)
{
    // The flag lives in the singing services and not in this class, so the singing layer sees the
    // same value.
    tSingServices::Get().NewMicConnected = b;
}

bool tScreenGameOptions::NewMicConnected()
{
    return tSingServices::Get().NewMicConnected;
}

void tScreenGameOptions::SetPauseState(long NewState)
{
    if (ZQ_DEVTOOLS)
        OSReport("Set Pause State %ld (old %ld)\n", NewState, m_PauseMenuState);
    // Without a current screen there is nothing to pause over, and the new state is not
    // remembered. An unchanged state also ends here, so callers that need the dialog shown or the
    // layout refreshed do that themselves afterwards.
    if (tMLHistory::GetCurrentScreen() == nullptr || NewState == m_PauseMenuState)
        return;
    const long old = m_PauseMenuState;
    SetDS(tDS::VAR_DISCONNECTDIALOG, (NewState & PAUSE_DISCONNECTS) != 0 ? 1 : 0);
    // Stores the bit itself and not 0 or 1: nonzero shows the menu. A pause for a controller alone
    // has the bit clear and hides it.
    SetDS(tDS::VAR_SHOWMENU, NewState & PAUSE_MENU);
    // A question over the pause screen goes when the microphone it was about is back, or a controller goes. The
    // release build leaves one asked from the start menu open: that question is not the pause screen's.
    const tMLScreen* pUnder = ZQ_LATER ? tMLHistory::GetPrevScreen() : nullptr;
    const bool bFromStartMenu = pUnder != nullptr && strcasecmp(pUnder->GetName(), "startmenu") == 0;
    // This step back removes just the question. When the last microphone returns with the question
    // open, old is PAUSE_MICROPHONE and NewState is 0: the question goes here, and the second step
    // back below takes the pause screen away too.
    if (tScreenYesNoDialog::GetScreen() != nullptr &&
        tMLHistory::GetCurrentScreen() == tScreenYesNoDialog::GetScreen() && !bFromStartMenu &&
        ((old == PAUSE_MICROPHONE && NewState == 0) || (NewState & PAUSE_CONTROLLERS) != 0))
        tMLHistory::Prev(true, 1, false);
    // Entering and leaving happen only on the way from 0 and back to 0. A change between two
    // nonzero states, such as a second controller going missing, stays on the pause screen and
    // just refreshes it.
    if (old == 0 && m_pScreen != nullptr)
    {
        if (ZQ_DEVTOOLS)
            OSReport("Goto %s\n", SCREEN_NAME);
        tMenuLib::Get().GoTo(m_pScreen, 0, true);
    }
    else if (NewState == 0)
    {
        if (ZQ_DEVTOOLS)
            OSReport("Prev 1\n");
        tMLHistory::Prev(true, 1, false);
    }
    SetDS(tDS::VAR_DISCONNECTNAVIBAR, 0);
    UpdateScreens();
    if (old == 0)
        PauseMenuBackground(true);
    else if (NewState == 0)
        PauseMenuBackground(false);
    // Stored after the screen change because OptionScreenEnter and OptionScreenLeave write the
    // state too, and the value asked for has to win. Enter puts PAUSE_MENU in when it finds 0,
    // which would otherwise replace a controller or microphone reason.
    m_PauseMenuState = NewState;
    // Quitting is offered for a missing microphone, but not while a controller is missing as well.
    if ((NewState & PAUSE_MICROPHONE) != 0 && (NewState & PAUSE_CONTROLLERS) == 0)
        SetDS(tDS::VAR_DISPLAYQUIT, 1);
}

void tScreenGameOptions::ClearPausedState()
{
    // Changes no screen, since the caller is already leaving the pause screen; calling
    // SetPauseState(0) there would step back once more.
    m_PauseMenuState = 0;
    // The background must not stay frozen behind the game.
    PauseMenuBackground(false);
}

void tScreenGameOptions::UpdateScreens()
{
    ScreenUtil_RequestUpdate(m_pScreen);
}

long tScreenGameOptions::CountControllerConnected()
{
    long count = 0;
    tZQInput* pInput = tZQInput::Get();
    // Counts users 0 to 3, so the result is 0 to 4, and 0 when there is no input layer.
    for (uint32_t n = 0; pInput != nullptr && n < 4; ++n)
        if (tZQInput::tUser* pUser = pInput->GetUser(n))
            count += pUser->IsInputConnected() ? 1 : 0;
    return count;
}

// Chooses the message for what is missing and fills the per-controller variables. A missing
// controller takes precedence: the microphone text is used only when ControllerMask is 0.
void tScreenGameOptions::SetDisconnectText(long ControllerMask, long MicMask)
{
    const char* pText = ScreenUtil_TRCText("CONT_10");
    char number[16] = "";
    if (ControllerMask == 0 && MicMask != 0)
    {
        const long players = tSingServices::Get().GetNumActivePlayers();
        // One singer gets a text without a number; otherwise the count of singers is put into the
        // message, and a missing text table shows the key itself.
        if (players == 1)
            pText = ScreenUtil_TRCText("NMIC_2_1_1a");
        else
        {
            std::snprintf(number, sizeof number, "%ld", players);
            tZQText* pTable = tMain::Get().GetTRCText();
            pText = pTable != nullptr ? pTable->MessageToString("NMIC_2_1_1b", static_cast<const char*>(number))
                                      : "NMIC_2_1_1b";
        }
    }
    // Each variable gets its bit of the mask, not 1: mask 5 gives 1 for the first, 4 for the third
    // and 0 for the rest. The layout has to test for nonzero.
    for (long n = 0; n < NUM_DISCONNECT_VARS; ++n)
        SetDS(tDS::VAR_DISCONNECTED1 + static_cast<int32_t>(n), ControllerMask & (1L << n));
    // Copied into the fixed buffer, so a longer text is cut to fit, and a null text becomes an
    // empty one.
    std::snprintf(m_szDisconnectText, sizeof m_szDisconnectText, "%s", pText != nullptr ? pText : "");
    if (m_pScreenGameOptionsDS != nullptr)
        m_pScreenGameOptionsDS->SetString(tDS::VAR_DISCONNECTTEXT, m_szDisconnectText);
}

long tScreenGameOptions::ControllerDisconnectedCallback(void* pData, void*)
{
    // The data is a mask of users and may be null, which counts as no controller and changes
    // nothing.
    const long mask = pData != nullptr ? static_cast<long>(*static_cast<const uint32_t*>(pData)) : 0;
    if (mask != 0)
    {
        if (ZQ_DEVTOOLS)
            OSReport("ControllerDisconnectedCallback\n");
        // Cleared before the state changes, because a quit offer for a missing microphone must not
        // stay up once a controller is gone too.
        SetDS(tDS::VAR_DISPLAYQUIT, 0);
        m_PadsDisconnected |= mask;
        SetDisconnectText(m_PadsDisconnected, m_MicsDisconnected);
        SetPauseState(m_PauseMenuState | (mask << CONTROLLER_SHIFT));
        // Repeated after SetPauseState, which returns early when these controllers were already
        // marked missing and would then leave the dialog variable untouched.
        SetDS(tDS::VAR_DISCONNECTDIALOG, 1);
        UpdateScreens();
    }
    return 1;
}

long tScreenGameOptions::ControllerConnectedCallback(void* pData, void*)
{
    const long mask = pData != nullptr ? static_cast<long>(*static_cast<const uint32_t*>(pData)) : 0;
    m_PadsDisconnected &= ~mask;
    SetDisconnectText(m_PadsDisconnected, m_MicsDisconnected);
    // Only the returned controllers' bits go. With PAUSE_MENU also set the state stays nonzero and
    // the menu remains open; with nothing else set it becomes 0 and the game goes on.
    SetPauseState(m_PauseMenuState & ~(mask << CONTROLLER_SHIFT));
    return 1;
}

long tScreenGameOptions::SignInDialogDisplayedCallback(void* pData, void*)
{
    const bool shown = pData != nullptr && *static_cast<const bool*>(pData);
    if (ZQ_DEVTOOLS)
        OSReport("SignInDialogDisplayedCallback %d\n", shown ? 1 : 0);
    // Only the sign-in bit changes, so closing the dialog does not end a pause that has another
    // reason. Null data counts as closed.
    SetPauseState(shown ? (m_PauseMenuState | PAUSE_SIGNIN) : (m_PauseMenuState & ~PAUSE_SIGNIN));
    return 0;
}

long tScreenGameOptions::PlatformMenuDisplayedCallback(void*, void*)
{
    return 0;
}

long tScreenGameOptions::PlatformMenuClosedCallback(void*, void*)
{
    return 0;
}

void tScreenGameOptions::PauseIfPadDisconnected()
{
    const long missing = static_cast<long>(tMenuLib::GetNoPadConnected());
    // The controller bits shifted back down, so that they line up with the mask of missing
    // controllers.
    const long shown = (m_PauseMenuState & PAUSE_CONTROLLERS) >> CONTROLLER_SHIFT;
    const tSingEd* pSing = Sing();
    // Goes on only for a controller not yet shown as missing: missing 3 with shown 1 leaves 2 and
    // pauses, missing 1 with shown 3 leaves 0 and returns. While a song plays this check does not
    // pause.
    if ((missing & ~shown) == 0 || (pSing != nullptr && pSing->IsPlaying()))
        return;
    m_PadsDisconnected |= missing;
    SetDisconnectText(m_PadsDisconnected, m_MicsDisconnected);
    SetPauseState(m_PauseMenuState | (missing << CONTROLLER_SHIFT));
    SetDS(tDS::VAR_DISCONNECTDIALOG, 1);
    UpdateScreens();
}

void tScreenGameOptions::MicrophoneDisconnectedCallBack(unsigned char PlayerNumber)
{
    // Players count from 1. A 0 would give a negative shift below, and between songs there is no
    // singer to wait for.
    if (Sing() == nullptr || PlayerNumber == 0)
        return;
    // Player 3 sets bit 2, the value 4.
    m_MicsDisconnected |= 1L << (PlayerNumber - 1);
    SetDisconnectText(m_PadsDisconnected, m_MicsDisconnected);
    SetPauseState(m_PauseMenuState | PAUSE_MICROPHONE);
    SetDS(tDS::VAR_DISCONNECTDIALOG, 1);
    UpdateScreens();
}

void tScreenGameOptions::MicrophoneConnectedCallBack(unsigned char PlayerNumber)
{
    tSingEd* pSing = Sing();
    if (pSing == nullptr || PlayerNumber == 0)
        return;
    const long available = tTivrelBase::GetNumberOfAvailableMicrophones();
    const tTivrelBase* pDriver = pSing->GetTivrelMgr();
    // The release build keeps no count of the microphones connected before: more microphones than singers is a new
    // one.
    const long lastConnected = pDriver != nullptr && !ZQ_LATER ? pDriver->GetLastNumMicrophonesConnected() : 0;
    // With nobody's microphone missing, one more than the singers need is an extra one: a third
    // microphone for two singers sets the flag and pauses nothing.
    if (available > tSingServices::Get().GetNumActivePlayers() && available > lastConnected &&
        m_MicsDisconnected == 0)
    {
        NewMicConnected(true);
        return;
    }
    if (m_MicsDisconnected == 0)
        return;
    // With singers 1 and 2 missing the mask is 3. When singer 1 is back it is 2, so the state
    // below stays the same and the pause holds; when singer 2 follows it is 0 and the microphone
    // bit goes.
    m_MicsDisconnected &= ~(1L << (PlayerNumber - 1));
    SetDisconnectText(m_PadsDisconnected, m_MicsDisconnected);
    SetPauseState(m_MicsDisconnected == 0 ? (m_PauseMenuState & ~PAUSE_MICROPHONE) : m_PauseMenuState);
}

void tScreenGameOptions::ShowFatalMicrophoneError()
{
    SetDS(tDS::VAR_DISPLAYQUIT, 0);
    // The text is set directly, because SetDisconnectText would choose one of the messages for
    // missing devices.
    std::snprintf(m_szDisconnectText, sizeof m_szDisconnectText, "%s", ScreenUtil_TRCText("NMIC_2_10_1"));
    if (m_pScreenGameOptionsDS != nullptr)
        m_pScreenGameOptionsDS->SetString(tDS::VAR_DISCONNECTTEXT, m_szDisconnectText);
    // Replaces the whole state instead of adding a bit, so earlier reasons for the pause are
    // forgotten.
    SetPauseState(PAUSE_FATAL_MICROPHONE);
    SetDS(tDS::VAR_DISCONNECTDIALOG, 1);
    UpdateScreens();
}

void tScreenGameOptions::OpenQuitQuestion()
{
    // Shared by the quit button and the back button in OptionScreenUpdate. The dialog is reset
    // before its texts are set, and opened last.
    tScreenYesNoDialog::Reset(ScreenUtil_MainText("question_quit_title"),
                              ScreenUtil_MainText("question_quit_unsavedprogress"));
    tScreenYesNoDialog::SetButtonOneText(ScreenUtil_MainText("answer_yes"));
    tScreenYesNoDialog::SetButtonTwoText(ScreenUtil_MainText("answer_no"));
    tScreenYesNoDialog::Open(m_pQuitQuestionAnsweredCallBackFn);
}

void tScreenGameOptions::SelectQuitFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action == ACTION_MAINACTION)
        OpenQuitQuestion();
}

void tScreenGameOptions::QuitQuestionAnsweredCallBackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction, long,
                                                        void*)
{
    // Parameter 1 goes back through the history to the main menu. Another answer, a null control
    // or a missing main menu takes one step back, which closes the question and returns to the
    // pause screen.
    tMLScreen* pMainMenu = ScreenUtil_FindScreen("//menulib/main/mainmenu");
    // Leaving for the main menu closes the HUD, which lets go of the song's singing controller.
    if (pControl != nullptr && pControl->GetSelectFnParam() == 1 && pMainMenu != nullptr)
        tMLHistory::Prev(false, pMainMenu, false);
    else
        tMLHistory::Prev(true, 1, false);
}

void* tScreenGameOptions::OptionScreenEnter(tMLScreen*, long, void*, void*)
{
    // The state can still be 0 here, as SetPauseState stores its value after the screen change;
    // PAUSE_MENU then stands in. A state that is already set keeps its reasons.
    if (m_PauseMenuState == 0)
        m_PauseMenuState = PAUSE_MENU;
    ScreenUtil_PlaySound("UI_GENERIC_PAUSE_ENTER#");
    // Between songs MicrophoneConnectedCallBack returns at once, so old bits would never be
    // cleared and would keep offering to quit.
    if (Sing() == nullptr)
        m_MicsDisconnected = 0;
    SetDS(tDS::VAR_DISPLAYQUIT, m_MicsDisconnected != 0 ? 1 : 0);
    return nullptr;
}

void* tScreenGameOptions::OptionScreenLeave(tMLScreen*, long, void*, void*)
{
    tMenuLib& lib = tMenuLib::Get();
    // The button release that closed the pause screen must not act on the screen underneath as
    // well.
    for (long user = 0; user < 4; ++user)
        lib.SetReleasedButtons(user, 0);
    for (long i = 0; i < NUM_DISCONNECT_VARS; ++i)
        SetDS(tDS::VAR_DISCONNECTED1 + static_cast<int32_t>(i), 0);
    SetDS(tDS::VAR_DISCONNECTDIALOG, 0);
    // A step back out of the pause screen ends the pause without the state change.
    if (tMLHistory::GetChangeScreenReason() == tMLHistory::CHANGESCREEN_PREV)
        ClearPausedState();
    ScreenUtil_PlaySound("UI_GENERIC_PAUSE_EXIT#");
    return nullptr;
}

void* tScreenGameOptions::OptionScreenUpdate(tMLScreen*, long, void*, void*)
{
    // Back from user 0 asks about quitting while a microphone is missing, so the player is not
    // stuck waiting for it.
    if (m_MicsDisconnected != 0 && (tMenuLib::Get().GetButtons(0) & tZQInput::ACTION_BACK) != 0)
        OpenQuitQuestion();
    ScreenUtil_SwallowHeldBack();
#if ZQ_LATER
    // The song waits under the menu: its driver's microphone check goes on here, so that a microphone plugged back
    // in closes its message.
    if (tSingEd* pSing = Sing(); pSing != nullptr && pSing->IsLoadDone() && pSing->GetTivrelMgr() != nullptr)
        pSing->GetTivrelMgr()->UpdateMicrophoneCheck();
#endif
    return nullptr;
}

void* tScreenGameOptions::CapturePauseButton(tMLScreen*, long, void*, void*)
{
    // Runs after input whatever the current screen, so it gives up early unless a controller is
    // missing and the navigation bar variable is set.
    if ((m_PauseMenuState & PAUSE_CONTROLLERS) == 0 || m_pScreenGameOptionsDS == nullptr ||
        m_pScreenGameOptionsDS->GetInteger(tDS::VAR_DISCONNECTNAVIBAR) == 0)
        return nullptr;
    tMenuLib& lib = tMenuLib::Get();
    constexpr unsigned long kLeave = tZQInput::ACTION_BACK | tZQInput::ACTION_BUTTON2;
    for (long user = 0; user < 4; ++user)
    {
        const unsigned long released = lib.GetReleasedButtons(user);
        // Acts on the release and not the press. The first user who let go of one of the two
        // buttons decides, and the loop ends with that user.
        if ((released & kLeave) == 0)
            continue;
        tMLHistory::Prev(true, 1, false);
        // Takes away just the two leave buttons, so the same release is not handled again; the
        // user's other released buttons stay.
        lib.SetReleasedButtons(user, released & ~kLeave);
        tMLHistory::Prev(true, 1, false);
        const long user0 = lib.GetCurrentUser(0);
        // A negative user must not be used as a shift count and counts as not missing. With mask 2
        // and user 1 the result is 1, and the history goes back to the start menu, as the first
        // user has no controller.
        const long missing0 = user0 >= 0 ? (m_PadsDisconnected >> user0) & 1 : 0;
        if (missing0 != 0)
            if (tMLScreen* pStart = ScreenUtil_FindScreen("//Menulib/Main/startmenu"))
                tMLHistory::Prev(false, pStart, false);
        // Cleared after the test above has read it.
        m_PadsDisconnected = 0;
        break;
    }
    return nullptr;
}
