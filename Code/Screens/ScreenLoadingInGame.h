// The in-game loading screen, between the player setup and the song: it stops the menu music, waits until the
// full-screen blur has gone and the music has ended, has the game state load the song once the voice kit is
// stopped, and hands over to the HUD when the song is loaded and at least 2000 ms (4000 ms in the group mode) have
// passed. The group mode shows the newspaper page or the next-round poster instead of the plain page; the jukebox
// waits for its video instead of the song.
#pragma once

#include "MenuLib/MLDS.h"

#include <cstdint>

class tMLScreen;

class tScreenLoadingInGame
{
  public:
    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/LoadingInGame";
    static constexpr const char* NEWSPAPER_NAME = "//MenuLib/Main/newspaperload";
    static constexpr const char* NEXT_ROUND_NAME = "//MenuLib/Main/next_round";
    static constexpr int32_t VAR_HINT = MLDS_ID("Hint");
    static constexpr unsigned long MIN_TIME_MS = 2000;
    static constexpr unsigned long GROUP_MIN_TIME_MS = 4000;

    static long InitialisePreLoad();
    static long InitialisePostLoad();
    // Stops the menu music and opens the loading page the mode shows.
    static void Open();

    static void* ScreenLoadingInGameUpdate(tMLScreen* pScreen, long Param, void*, void*);
    // Re-enables the cursor; -1 keeps the page out of the way back.
    static void* ScreenLoadingInGameLeave(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenLoadingInGameEnter(tMLScreen* pScreen, long Param, void*, void*);

    static bool IsLoadStarted() { return m_bLoadSong; }
    static unsigned long GetMinTime() { return m_LoadingMinTime; }
    static tMLDS* GetDataStore() { return m_pScreenLoadingInGameDS; }

  private:
    static bool m_bLoadSong;
    static unsigned long m_LoadingStartTime;
    static unsigned long m_LoadingMinTime;
    static bool m_ButtonThrough;
    static tMLDS* m_pScreenLoadingInGameDS;
};
