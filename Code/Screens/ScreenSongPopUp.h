// The menus' background songs and their pop-up "Main/songpopup": whenever the menu music has ended on a screen where
// background songs are allowed, a random catalogue song starts, and once nobody has touched a controller for 5
// seconds a small pop-up shows its title, artist and cover for 5 seconds, or until the players act. The pop-up screen
// stays on top of the screen stack, so its pre-frame handler runs in every menu.
#pragma once

#include "MenuLib/MLDS.h"

#include <cstdint>

class tMLScreen;

class tScreenSongPopUp
{
  public:
    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/songpopup";
    static constexpr long TEXT_SIZE = 64;
    static constexpr long NUM_AVOID = 11;
    static constexpr uint32_t SHOW_AFTER_MS = 5000;
    static constexpr float SHOW_SECONDS = 5.0f;
    static constexpr int32_t VAR_TRACK = MLDS_ID("Trck"), VAR_ARTIST = MLDS_ID("Arts"), VAR_ALBUM = MLDS_ID("Albm"),
                             VAR_VISIBLE = MLDS_ID("Vsbl");

    static long InitialisePreLoad();
    static long InitialisePostLoad();
    // Puts the pop-up screen on top of the stack when it is not there.
    static void EnsureScreenVisible();
    static void PopUp();
    static void PopUp(const char* pcTrack, const char* pcArtist, const char* pcAlbum);
    static void PopOff();
    static void* PopUpUpdate(tMLScreen* pScreen, long Param, void*, void*);

    static bool IsPoppedUp() { return m_bPopOn; }
    static const char* GetTrack() { return m_pTrack; }
    static tMLScreen* GetScreen() { return m_pScreen; }
    static tMLDS* GetDataStore() { return m_pPopUp; }
    // The catalogue index of the background song now, -1 for none.
    static long GetBackgroundSong();
    // Forgets the background song and the pop-up (tests).
    static void ResetState();

  private:
    static tMLScreen* m_pScreen;
    static tMLDS* m_pPopUp;
    static bool m_bPopOn;
    static char m_pTrack[TEXT_SIZE], m_pArtist[TEXT_SIZE], m_pAlbum[TEXT_SIZE];
    static uint32_t nPopUpTime;
    static const char m_cAvoidScreens[NUM_AVOID][64];
};
