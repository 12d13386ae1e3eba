// The rehearse screen with its two faces: before a song in the rehearse mode it lists the song's verses for the
// player to choose a first and a last verse to practise; during any song it is the pause menu, where the same list
// shows each player's percentage per verse so far. It owns the range a performance sings: the confirmed verses, which
// the singing layer's range (tSingServices::RehearseStart and RehearseEnd) is set from.
//
// Row 0 of the list is the whole song, row v + 1 verse v. Selections are verse indices, -1 for none.
//
// What the screen reaches outside itself for (the current song's verse table, the modes, the player setup, the sing
// controller's times and the HUD's verse records) goes through tScreenRehearse::tHost; the game's is in
// ScreenRehearseHost.cpp, tests script one.
#pragma once

#include "Code/Main/GameModes.h"

#include <cstdint>

class tVerses;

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
        // The HUD's record of a slot's Index-th sung verse: false when the slot has no records at all.
        virtual bool GetVersePercentage(long Slot, long Index, long& rRating, long& rMaxRating) = 0;
        // The range the next load sings.
        virtual void SetSungRange(unsigned long Start, unsigned long End) = 0;
    };

    static void SetHost(tHost* pHost); // null: the game's

    // ---- opening ----
    // The screen's opening work: a fresh choice in the rehearse mode (not paused), the pause menu's columns, the
    // percentages and the first row shown.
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
    static long GetStartTime();
    static long GetEndTime();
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
    static void SetTitle();
    static void StoreStats(long Slot, long Verse, long Max, long Got);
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
};

tScreenRehearse::tHost& ScreenRehearse_GameHost();
// Where the game's host reads the HUD's verse records from (the HUD sets it): a slot's Index-th sung verse's rating
// and maximum, false when the slot has no records.
using ScreenRehearse_VerseRecordFn = bool (*)(long Slot, long Index, long& rRating, long& rMaxRating);
void ScreenRehearse_SetVerseRecords(ScreenRehearse_VerseRecordFn pFn);
