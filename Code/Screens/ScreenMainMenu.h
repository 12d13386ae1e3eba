// The main menu "Main/MainMenu": a button for each root game mode. Choosing one records the mode, forgets what an
// earlier mode left in the sub mode and the song selection, and starts the mode's first screen. The highlighted
// button's help texts show below the buttons; Back does nothing here.
#pragma once

#include "Code/Main/GameModes.h"
#include "MenuLib/MLDS.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
enum tAction : int32_t;

class tScreenMainMenu
{
  public:
    class tMainMenuDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_DEBUG = MLDS_ID("Debu");
        static constexpr int32_t VAR_MESSAGE = MLDS_ID("Mess");
        static constexpr int32_t VAR_SUBMESSAGE = MLDS_ID("SMes");

        explicit tMainMenuDS(const char* pName);
        ~tMainMenuDS() override;
        void SetIndex(long, tMLTableR*) override {}
        long GetNumIndices(long) override { return 1; }
    };

    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/MainMenu";
    static constexpr const char* FITNESS_PLANNER_NAME = "//MenuLib/Main/shape_up_main";

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    // The buttons' select function; each button's parameter is its tMain::tRootGameMode.
    static void SelectMainMenu(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    // The fitness button's: the fitness mode is recorded as the buttons record theirs, and its planner opens, whose
    // own buttons lead on to its songs.
    static void SelectFitness(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    // The highlighted button's texts, or the screen's reset texts without one.
    static void SetMessage(tMLBaseControl* pControl, bool = false);
    // The group profile chooser's answer: a negative index is back.
    static void SelectedGroup(long Index);

    static void* MainMenuEnter(tMLScreen* pScreen, long Param, void*, void*);
    // Returns the background series plus one, which the history keeps for the way back.
    static void* MainMenuClose(tMLScreen* pScreen, long Param, void*, void*);
    static void* MainMenuGainFocus(tMLScreen* pScreen, long Param, void*, void*);
    static void* MainMenuLoseFocus(tMLScreen* pScreen, long Param, void*, void*);
    static void* MainMenuUpdate(tMLScreen* pScreen, long Param, void*, void*);

    static tMLScreen* GetScreen() { return m_pScreen; }
    static tMainMenuDS* GetDataStore() { return m_pMainMenuDS; }

  private:
    static bool IsChosen(tMLBaseControl* pControl, tAction Action);
    // Records the root mode and forgets what an earlier mode left in the sub mode, the song selection and the mix.
    static void StartRootMode(tGameModes::tRootGameMode Mode);

    static tMLScreen* m_pScreen;
    static tMainMenuDS* m_pMainMenuDS;
};
