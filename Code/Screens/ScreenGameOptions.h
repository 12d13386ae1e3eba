// The pause menu "//menulib/main/options", opened over whatever screen is current, and the messages of controllers
// and microphones that went missing. One pause-state word says why the game is paused: the player opened the menu,
// a platform dialog shows, a controller of an input user was disconnected, a microphone was unplugged while
// singing, or a microphone failed for good. Every change of the word goes through SetPauseState, which opens the
// pause screen at the first reason and closes it when the last one goes.
#pragma once

#include "MenuLib/MLDS.h"
#include "MenuLib/MLFunc.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
enum tAction : int32_t;

class tScreenGameOptions
{
  public:
    enum : long
    {
        PAUSE_MENU = 0x1,
        PAUSE_SIGNIN = 0x2,
        PAUSE_CONTROLLERS = 0x1FF0, // 0x10 << input user
        PAUSE_MICROPHONE = 0x10000,
        PAUSE_FATAL_MICROPHONE = 0x20000,
        PAUSE_DISCONNECTS = PAUSE_CONTROLLERS | PAUSE_MICROPHONE,
    };
    static constexpr long CONTROLLER_SHIFT = 4;
    static constexpr long NUM_DISCONNECT_VARS = 8;
    static constexpr long DISCONNECT_TEXT_SIZE = 256;
    static constexpr long EYE_MESSAGE_SIZE = 512;

    class tScreenGameOptionsDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_ENABLEMETRICS = MLDS_ID("Mtrx");
        static constexpr int32_t VAR_SHOWMENU = MLDS_ID("Show");
        static constexpr int32_t VAR_DISCONNECTDIALOG = MLDS_ID("DCnx");
        static constexpr int32_t VAR_DISCONNECTNAVIBAR = MLDS_ID("DCnb");
        static constexpr int32_t VAR_DISCONNECTED1 = MLDS_ID("Dis1"); // to 'Dis8'
        static constexpr int32_t VAR_RESTARTQUESTION = MLDS_ID("RQue");
        static constexpr int32_t VAR_QUITTITLE = MLDS_ID("QUIT");
        static constexpr int32_t VAR_DISCONNECTTEXT = MLDS_ID("Diss");
        static constexpr int32_t VAR_DISPLAYQUIT = MLDS_ID("DisQ");
        static constexpr int32_t VAR_EYENOTVISIBLE = MLDS_ID("ENVi");

        explicit tScreenGameOptionsDS(const char* pName);
        ~tScreenGameOptionsDS() override;

        // Neither is set by this game.
        tMLSelectFn* m_pOnExitGame = nullptr;
        tMLSelectFn* m_pOnRestartGame = nullptr;
        long m_CurrentOption = 0;
    };

    static constexpr const char* SCREEN_NAME = "//menulib/main/options";
    static constexpr const char* DS_NAME = "//Menulib/Main/gameoptions/GameOptionsDS";
    static constexpr const char* PAUSE_FN_NAME = "//menulib/main/gameoptions/optionpause";

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    static void SetPauseState(long NewState);
    static bool IsPauseMenuOpen() { return m_PauseMenuState != 0; }
    static long GetPauseMenuState() { return m_PauseMenuState; }
    // The game is no longer paused, whatever the word said, without a change of screen: for a pause left behind by
    // a screen that has gone another way than back (the title clears it as a game starts). The menu background moves
    // again.
    static void ClearPausedState();
    // A microphone was plugged in beyond those singing: the singing layer pauses for it.
    static void NewMicConnected(bool b);
    static bool NewMicConnected();
    static void EnablePause(bool b) { m_bEnablePause = b; }
    static bool GetEnablePause() { return m_bEnablePause; }
    static long GetPadsDisconnected() { return m_PadsDisconnected; }
    static long GetMicsDisconnected() { return m_MicsDisconnected; }
    static const char* GetDisconnectText() { return m_szDisconnectText; }

    // When the HUD opens: controllers found missing while no song is sung show in the pause screen.
    static void PauseIfPadDisconnected();
    // A microphone that cannot be opened: the word becomes the fatal error alone.
    static void ShowFatalMicrophoneError();
    static void SetDisconnectText(long ControllerMask, long MicMask);
    static void UpdateScreens();
    static long CountControllerConnected();

    // The engine's callback lists; the data is the address of a mask of input users (or of a flag for the dialog).
    static long ControllerDisconnectedCallback(void* pData, void* pContext);
    static long ControllerConnectedCallback(void* pData, void* pContext);
    static long SignInDialogDisplayedCallback(void* pData, void* pContext);
    static long PlatformMenuDisplayedCallback(void* pData, void* pContext);
    static long PlatformMenuClosedCallback(void* pData, void* pContext);
    // The voice kit's microphone callbacks (player numbers from 1), installed through the singing layer's services.
    static void MicrophoneDisconnectedCallBack(unsigned char PlayerNumber);
    static void MicrophoneConnectedCallBack(unsigned char PlayerNumber);

    // The quit question: quitting loses what has not been saved.
    static void SelectQuitFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void QuitQuestionAnsweredCallBackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User,
                                               void*);

    static void* OptionScreenEnter(tMLScreen* pScreen, long Param, void*, void*);
    static void* OptionScreenLeave(tMLScreen* pScreen, long Param, void*, void*);
    static void* OptionScreenUpdate(tMLScreen* pScreen, long Param, void*, void*);
    // Every screen's post-read-input: back or button 2 leaves the controller message once it offers that.
    static void* CapturePauseButton(tMLScreen* pScreen, long Param, void*, void*);

    static tMLScreen* GetScreen() { return m_pScreen; }
    static tScreenGameOptionsDS* GetDataStore() { return m_pScreenGameOptionsDS; }
    // Back to the state of a program just started (tests).
    static void ResetState();

  private:
    static void OpenQuitQuestion();
    static void SetDS(int32_t ID, long Value);

    static long m_PauseMenuState;
    static long m_PadsDisconnected;
    static long m_MicsDisconnected;
    static long m_nControllersConnectedOnEnter;
    static bool m_bEnablePause;
    static tMLScreen* m_pScreen;
    static tScreenGameOptionsDS* m_pScreenGameOptionsDS;
    static tMLSelectFn* m_pQuitQuestionAnsweredCallBackFn;
    static char m_szDisconnectText[DISCONNECT_TEXT_SIZE];
    static char m_szEyeNotVisibleMessage[EYE_MESSAGE_SIZE];
};
