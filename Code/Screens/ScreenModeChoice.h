// The three small screens between the main menu and the song selection: how many rounds a party game has
// ("Main/Rounds"), which party game to play, with the round counter in its title ("Main/Party"), and which dance
// game, or the group co-op ("Main/Dance"). Each records the choice in the game state and opens the song selection,
// or for the mix the player setup.
#pragma once

#include "MenuLib/MLDS.h"
#include "MenuLib/MLFunc.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
enum tAction : int32_t;

class tScreenRounds
{
  public:
    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/Rounds";

    static long InitialisePreLoad();
    static long InitialisePostLoad();
    // A button's parameter is its number of rounds.
    static void SelectRounds(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void* RoundsOpen(tMLScreen*, long, void*, void*) { return nullptr; }
    static tMLScreen* GetScreen() { return m_pScreen; }

  private:
    static tMLScreen* m_pScreen;
};

class tScreenParty
{
  public:
    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/Party";
    static constexpr int32_t VAR_TITLE = MLDS_ID("Titl");
    static constexpr int32_t VAR_BACKTEXT = MLDS_ID("Back");
    static constexpr long TITLE_SIZE = 64;

    static long InitialisePreLoad();
    static long InitialisePostLoad();
    // A button's parameter is its tMain::tSubGameMode.
    static void SelectPartyModeFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    // Straight back before the first round; after it, asks first.
    static void BackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    // The quit question's answer: button 1 (yes) returns to the main menu, any other closes the question.
    static void QuitQuestionAnsweredCallBackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User,
                                               void*);
    static void* PartyOpen(tMLScreen* pScreen, long Param, void*, void*);
    // Back released by menu user 0 goes through BackFn.
    static void* PostReadInput(tMLScreen* pScreen, long Param, void*, void*);

    static tMLScreen* GetScreen() { return m_pScreen; }
    static tMLDS* GetDataStore() { return m_pPartyDS; }
    static const char* GetTitle() { return m_pTitle; }

  private:
    static tMLScreen* m_pScreen;
    static tMLDS* m_pPartyDS;
    static char m_pTitle[TITLE_SIZE];
    // The function handed to the yes/no dialog as its callback.
    static tMLSelectFn* m_pQuitQuestionAnsweredCallBackFn;
};

class tScreenDance
{
  public:
    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/Dance";

    static long InitialisePreLoad();
    static long InitialisePostLoad();
    // A button's parameter is its tMain::tSubGameMode; the group co-op makes the root mode the group's.
    static void SelectDanceModeFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void* DanceOpen(tMLScreen*, long, void*, void*) { return nullptr; }
    static tMLScreen* GetScreen() { return m_pScreen; }

  private:
    static tMLScreen* m_pScreen;
};
