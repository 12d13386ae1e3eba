// The front end's one question dialog, "//MenuLib/Main/profile_confirmation": a title, a body text and up to three
// buttons over the current screen, the screens below blurred. Callers fill the texts, then open it with a callback
// (a select function) that gets the button chosen; a one-button dialog without a callback just closes. Back never
// closes it, and once left it is never gone back to.
#pragma once

#include "MenuLib/MLDS.h"
#include "MenuLib/MLFunc.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
enum tAction : int32_t;

class tScreenYesNoDialog
{
  public:
    static constexpr long BUTTON_TEXT_SIZE = 64;
    static constexpr long GENERAL_TEXT_SIZE = 256;
    static constexpr long TITLE_TEXT_SIZE = 128;

    class tScreenYesNoDialogDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_BUTTON1 = MLDS_ID("Btn1");
        static constexpr int32_t VAR_BUTTON2 = MLDS_ID("Btn2");
        static constexpr int32_t VAR_BUTTON3 = MLDS_ID("Btn3");
        static constexpr int32_t VAR_TITLE = MLDS_ID("Titl");
        static constexpr int32_t VAR_GENERALTEXT = MLDS_ID("Gtxt");
        static constexpr int32_t VAR_GENERALTEXTTOGGLE = MLDS_ID("Gtgl");

        // Also makes the buttons' function "//func/yesnoclickbtn", with the store as its data.
        explicit tScreenYesNoDialogDS(const char* pName);
        ~tScreenYesNoDialogDS() override;

        // The dialog's buttons: with a callback, the callback decides; without one, a dialog whose second and third
        // buttons have no text closes.
        static void YesNoClickBtn(tMLBaseControl* pControl, tMLBaseControl* pControl2, tAction Action, long User,
                                  void*);

        tMLSelectFn* m_pYesNoClickBtn;
    };

    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/profile_confirmation";

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    // Clears the buttons' texts and sets the title and the body (null: empty).
    static void Reset(const char* pTitle, const char* pText);
    static void SetButtonOneText(const char* pText);
    static void SetButtonTwoText(const char* pText);
    static void SetButtonThreeText(const char* pText);
    // Opens the dialog over the current screen with the callback (null: none); when it is already up, only the
    // callback changes and every user's highlight starts again.
    static void Open(tMLSelectFn* pCallback);

    static void* DialogYesNoEnter(tMLScreen* pScreen, long Param, void*, void*);
    // Returns -1: the history forgets the dialog.
    static void* DialogYesNoLeave(tMLScreen* pScreen, long Param, void*, void*);
    static void* DialogYesNoUpdatePostReadInput(tMLScreen* pScreen, long Param, void*, void*);

    static tMLScreen* GetScreen() { return m_pScreen; }
    static tScreenYesNoDialogDS* GetDataStore() { return m_pScreenYesNoDialogDS; }
    static tMLSelectFn* GetCallback() { return m_pBtnCallback; }
    static const char* GetButtonText(long Index) { return m_acButtonText[Index]; }
    static const char* GetTitleText() { return m_acTitleText; }
    static const char* GetGeneralText() { return m_acGeneralText; }

  private:
    static char m_acButtonText[3][BUTTON_TEXT_SIZE];
    static char m_acGeneralText[GENERAL_TEXT_SIZE];
    static char m_acTitleText[TITLE_TEXT_SIZE];
    static tMLScreen* m_pScreen;
    static tScreenYesNoDialogDS* m_pScreenYesNoDialogDS;
    static tMLSelectFn* m_pBtnCallback;
    // The callback of the screen change in flight: the change's parameter is a 32-bit word, too small for it.
    static tMLSelectFn* m_pPendingCallback;
};
