// The rehearse screen with its two faces: before a song in the rehearse mode it lists the song's verses for the
// player to choose a first and a last verse to practise; during any song it is the pause menu, where the same list
// shows each player's percentage per verse so far. It owns the range a performance sings: the confirmed verses, which
// the singing layer's range (tSingServices::RehearseStart and RehearseEnd) is set from.
//
// Row 0 of the list is the whole song, row v + 1 verse v. Selections are verse indices, -1 for none.
//
// What the choice reaches outside itself for (the current song's verse table, the modes, the player setup, the sing
// controller's times and the HUD's verse records) goes through tScreenRehearse::tHost; the game's is in
// ScreenRehearseHost.cpp, tests script one. The screen itself, "//MenuLib/Main/rehearse" (data/Screens/Rehearse.xml),
// with its data store, named functions, events and the pause menu's actions, is ScreenRehearseScreen.cpp.
#pragma once

#include "Code/Main/GameModes.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLFunc.h"

#include <cstdint>

class tMLBaseControl;
class tMLScreen;
class tSong;
class tVerses;
enum tAction : int32_t;

class tScreenRehearse
{
  public:
    static constexpr long ROWS_SHOWN = 5;
    static constexpr long RATING_ROWS = 64; // row 0 the song so far, then at most 63 verses
    using enum tGameModes::tRootGameMode;

    class tHost
    {
      public:
        virtual ~tHost() = default;
        virtual const tVerses* GetVerses() = 0; // the current song's table; null without a song or a table
        virtual bool UseShortVersion() = 0;
        virtual bool InDanceMix() = 0;
        virtual long RootGameMode() = 0;
        virtual bool IsActive(long Slot) = 0;
        // The sing controller: whether there is one (with its movie), its game time and the start and end of the
        // range it sings.
        virtual bool HasSing() = 0;
        virtual bool HasSingStream() = 0;
        virtual unsigned long GetGameTime() = 0;
        virtual unsigned long GetSongStart() = 0;
        virtual unsigned long GetSongEnd() = 0;
        // The HUD's record of a slot's Index-th verse from the song's start: false when the slot has no records.
        virtual bool GetVersePercentage(long Slot, long Index, long& rRating, long& rMaxRating) = 0;
        // The range the next load sings.
        virtual void SetSungRange(unsigned long Start, unsigned long End) = 0;
    };

    static void SetHost(tHost* pHost); // null: the game's

    // ---- the screen (ScreenRehearseScreen.cpp) ----
    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/rehearse";
    static constexpr const char* RESUME_NAME = "//MenuLib/Main/rehearse/BtnBackToGame";
    static constexpr long PERCENT_TEXT_SIZE = 24; // room for any long, though a percentage needs 5

    // The rows shown: five of the list from the first row shown (row 0 is the whole song, then the verses). Per
    // column the player slot shown there, its colour and its percentage of the row (the text is empty where there
    // is none).
    class tScreenRehearseDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_PERCENTS = MLDS_ID("Perc"), VAR_SLOTACTIVE = MLDS_ID("SAct"),
                                 VAR_SLOTCOLOURID = MLDS_ID("SCID"), VAR_SLOTCOLOUR = MLDS_ID("SCol"),
                                 VAR_PRACTICETHIS = MLDS_ID("Prac"), VAR_SHOWREHEARSE = MLDS_ID("SReh"),
                                 VAR_SHOWCONTINUE = MLDS_ID("SCon"), VAR_SHOWQUIT = MLDS_ID("SQui"),
                                 VAR_SHOWRESTART = MLDS_ID("SRes"), VAR_PAUSEMENU = MLDS_ID("Paus"),
                                 VAR_DISSABLEROWS = MLDS_ID("DisR"), VAR_TITLE = MLDS_ID("Titl"),
                                 VAR_VERSENAME = MLDS_ID("VNam"), VAR_SHOWDEBUG = MLDS_ID("SDeb"),
                                 VAR_PERCENTTEXT = MLDS_ID("PTxt"), VAR_COLUMNNAME = MLDS_ID("CNam");

        explicit tScreenRehearseDS(const char* pName);
        long GetNumIndices(long) override;
        void SetIndex(long Shown, tMLTableR* pTable) override;

      private:
        char m_PercentText[4][PERCENT_TEXT_SIZE];
    };

    // Before the layouts load: the data store and the named functions. After: the screen and its handlers (none
    // when the layout is missing).
    static long InitialisePreLoad();
    static long InitialisePostLoad();
    static tMLScreen* GetScreen() { return m_pScreen; }
    static tScreenRehearseDS* GetDataStore() { return m_pRehearseDS; }
    // The song selection's choice in the rehearse mode: the song becomes current and its verses are offered.
    static void SelectedSongFn(tSong* pSong);
    // The pause: opens the screen as the pause menu over the song (the singing layer asks once its pause has faded
    // in).
    static void OpenPauseMenu() { Open(true); }

    static void* RehearseOpen(tMLScreen* pScreen, long Param, void*, void*);
    static void* PostReadInput(tMLScreen* pScreen, long Param, void*, void*);
    static void* RehearseClose(tMLScreen* pScreen, long Param, void*, void*);

    static void UpDownFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void SelectRowFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void SelectQuitFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void SelectQuitAndRehearseFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User,
                                        void*);
    static void SelectRehearseFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void SelectRestartFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void SelectBackToGameFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    // A developer's way out: the song ends now, as a party game's early end ends it, back from the pause menu.
    static void SelectDebugEarlyExitFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void QuitQuestionAnsweredCallBackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction, long, void*);
    static void QuitAndRehearseQuestionAnsweredCallBackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction, long,
                                                          void*);
    static void RestartQuestionAnsweredCallBackFn(tMLBaseControl* pControl, tMLBaseControl*, tAction, long, void*);
    // The rehearse mode takes over with the chosen range, and the song loads again.
    static void QuitAndRehearse();

    // ---- opening ----
    // The screen's opening work: a fresh choice in the rehearse mode (not paused), the pause menu's columns, the
    // percentages and the first row shown; then the screen comes up.
    static void Open(bool Paused);
    static void Close() { m_Paused = false; }
    // The whole song confirmed, the edited selection cleared.
    static void Reset();

    // ---- choosing ----
    static void SelectRow(long Row);
    // The edited selection becomes the one that plays (a missing last verse is the first), and the singing layer's
    // range follows it.
    static void Confirm();
    static void SetTopVerse(long Top);

    // ---- the range ----
#if ZQ_LATER
    // IgnoreCurrent: the rehearse selection itself, even while a song is sung.
    static long GetStartTime(bool IgnoreCurrent = false);
    static long GetEndTime(bool IgnoreCurrent = false);
#else
    static long GetStartTime();
    static long GetEndTime();
#endif
    static long GetStartVerse() { return m_ConfirmedMinSelection; }
    static long GetEndVerse() { return m_ConfirmedMaxSelection; }
    static bool RehearsingWholeSong();
    static bool IsPaused() { return m_Paused; }

    // ---- what the rows show ----
    static long GetNumRows();
    static long GetMinSelection() { return m_MinSelection; }
    static long GetMaxSelection() { return m_MaxSelection; }
    static long GetTopVerse() { return m_TopVerse; }
    static long GetColumnOffset() { return m_ColumnOffset; }
    // The row is inside the selection.
    static bool PracticeThis(long Row);
    // A column's percentage of a row (-1 none); columns left of the column offset are empty.
    static long GetPercent(long Row, long Column);
    // The title's text key ("Rehearse_SelectFirst", "Rehearse_SelectLast", "Rehearse_Ready" or empty), and which
    // buttons it offers.
    static const char* GetTitleKey() { return m_Title; }
    static bool ShowContinue() { return m_ShowContinue; }
    static bool ShowRehearse() { return m_ShowRehearse; }

    static void CalculateStats();

  private:
    static tHost& Host();
    // Only the player who paused steers the pause menu.
    static bool FilterUsers(tAction Action, long User);
    static void Publish();
    // The screen comes up (when its layout is loaded).
    static void ShowScreen();
    static void SetTitle();
    static void StoreStats(long Slot, long Verse, long Max, long Got);
    static long StartTime(bool IgnoreCurrent);
    static long EndTime(bool IgnoreCurrent);
    static long VerseStart(long Verse);
    static long VerseEnd(long Verse);

    static long m_TopVerse;
    static long m_MinSelection, m_MaxSelection;
    static long m_ConfirmedMinSelection, m_ConfirmedMaxSelection;
    static bool m_SelectionEdited;
    static bool m_Paused;
    static long m_ColumnOffset;
    static signed char m_Ratings[RATING_ROWS * 4];
    static char m_Title[32];
    static bool m_ShowContinue, m_ShowRehearse;

    static tMLScreen* m_pScreen;
    static tScreenRehearseDS* m_pRehearseDS;
    static tMLSelectFn* m_pQuitQuestionAnsweredCallBackFn;
    static tMLSelectFn* m_pQuitAndRehearseQuestionAnsweredCallBackFn;
    static tMLSelectFn* m_pRestartQuestionAnsweredCallBackFn;
};

tScreenRehearse::tHost& ScreenRehearse_GameHost();
