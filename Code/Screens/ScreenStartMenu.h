// The title screen "//Menulib/Main/startmenu": a waiting text while start-up loads, then the press prompt; the first
// input user to release button 1 is remembered and handed to the start-of-game flow, which decides where the game
// goes next. Its events are registered by the game's start-up when it puts the first screen up, not by its own
// post-load pass. The attract-mode timer keeps running, but its hook starts no movie.
#pragma once

#include "MenuLib/MLDS.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
enum tAction : int32_t;

class tScreenStartMenu
{
  public:
    class tScreenStartMenuDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_GAMELOADED = MLDS_ID("GLoa");
        static constexpr int32_t VAR_MESSAGE = MLDS_ID("Mess");

        explicit tScreenStartMenuDS(const char* pName);
        ~tScreenStartMenuDS() override;
        void SetIndex(long, tMLTableR*) override {}
        long GetNumIndices(long) override { return 1; }

        // The confirm callback of a sign-in dialog a layout may bind: button 1 plays without saving and goes to
        // the profiles, button 2 returns to the title.
        static void X360SignInDlgConfirmCallBackFunc(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long,
                                                     void*);
    };

    static constexpr const char* SCREEN_NAME = "//Menulib/Main/startmenu";
    // The same screen by its layout's name under the screens' folder, as start-up asks for it first.
    static constexpr const char* LAYOUT_NAME = "Main/startmenu";
    static constexpr const char* LOGO_SCREEN_NAME = "//menulib/main/startmenu/title_logo";

    static long InitialisePreLoad();
    // Finds the screen and plays the title's sound; the events come from RegisterEvents.
    static long InitialisePostLoad();
    // The handlers on the title screen; once, by the game's start-up.
    static void RegisterEvents(tMLScreen* pScreen);

    // True: the press prompt (and presses are taken from now on); false: the waiting text.
    static void SetLoaded(bool Loaded);
    // The start-up loading has ended.
    static void FinishedLoading();
    static void ResetStartButtonPressedBy() { m_StartPressedBy = -1; }
    // The first input user (0 to 3) whose button 1 was let go since the last call, or -1.
    static long GetButtonReleased();
    // The attract mode's hook: no attract movie is played.
    static void PlayRandomAttractFMV() {}
    static void StopAttractFMV() {}

    static void* StartScreenPostReadInput(tMLScreen* pScreen, long Param, void*, void*);
    static void* StartScreenGainFocus(tMLScreen* pScreen, long Param, void*, void*);
    static void* StartScreenLoseFocus(tMLScreen* pScreen, long Param, void*, void*);
    static void* EnterStartScreen(tMLScreen* pScreen, long Param, void*, void*);
    static void* LeaveStartScreen(tMLScreen* pScreen, long Param, void*, void*);
    static void* StartScreenPostRender(tMLScreen* pScreen, long Param, void*, void*);

    static tMLScreen* GetScreen() { return m_spStartMenuScreen; }
    static tScreenStartMenuDS* GetDataStore() { return m_pScreenStartMenuDS; }
    static long GetStartPressedBy() { return m_StartPressedBy; }
    static bool IsLoaded() { return m_Loaded; }
    static void SetAttractModeTimer(uint32_t Ms) { m_uAttractModeTimer = Ms; }
    // Back to the state before the first visit (the tests run the screen many times in one program).
    static void ResetState();

  private:
    static bool m_Loaded;
    static bool m_AllowStart;
    static long m_StartPressedBy;
    static bool m_bDoneOnce;
    static uint32_t m_uAttractModeTimer;
    static tMLScreen* m_spStartMenuScreen;
    static tScreenStartMenuDS* m_pScreenStartMenuDS;
};
