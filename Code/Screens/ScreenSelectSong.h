// The song selection "Main/selectsong": a carousel of song covers turned left and right, the middle song's title,
// artist, length and backing part, two high-score rows (lead and backing) for the current difficulty, and buttons
// for the difficulty, the sung part and the long or short version. While the carousel rests, the middle song's
// preview plays as menu music. Confirming records the song in the game state and goes on: to the caller's callback,
// to the group profile choice, or to the player setup. The shuffle entry (a catalogue song of type random) picks a
// random song on confirm and plays random previews while it rests. In the fitness-mix mode a click ticks songs in or
// out of the fitness profile's mix instead. The carousel's arithmetic is SelectSongCarousel.h.
#pragma once

#include "MenuLib/MLDS.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
class tSong;
enum tAction : int32_t;

class tScreenSelectSong
{
  public:
    enum tMode : int32_t
    {
        MODE_NORMAL = 0,
        MODE_FITNESSMIX = 1,
        MODE_SHAPEUP = 2,
        MODE_JUKEBOX = 3,
    };
    using tSelectedFn = void (*)(tSong* pSong);

    static constexpr long MAX_LIST = 50;
    static constexpr long MAX_COVERS = 15;
    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/selectsong";

    class tScreenSelectSongDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_NAME = MLDS_ID("Name"), VAR_ARTIST = MLDS_ID("Arti"), VAR_GENRE = MLDS_ID("Genr"),
                                 VAR_LENGTH = MLDS_ID("Leng"), VAR_COVER = MLDS_ID("NaID"),
                                 VAR_SCROLLING = MLDS_ID("Scro"), VAR_CHECKED = MLDS_ID("Chec"),
                                 VAR_BACKING = MLDS_ID("Back"), VAR_LEADDIFFICULTY = MLDS_ID("LDif"),
                                 VAR_BACKDIFFICULTY = MLDS_ID("BDif"), VAR_LEADHINAME = MLDS_ID("LHiN"),
                                 VAR_BACKHINAME = MLDS_ID("BHiN"), VAR_LEADHISCORE = MLDS_ID("LHiS"),
                                 VAR_BACKHISCORE = MLDS_ID("BHiS"), VAR_DISPLAYOPTIONS = MLDS_ID("DSOp"),
                                 VAR_LEADPOSITION = MLDS_ID("LPsS"), VAR_BACKPOSITION = MLDS_ID("BPsS"),
                                 VAR_LEADPERCENT = MLDS_ID("LPer"), VAR_BACKPERCENT = MLDS_ID("BPer"),
                                 VAR_MODE = MLDS_ID("Mode"), VAR_SONGTYPE = MLDS_ID("STyp"),
                                 VAR_CARDIO = MLDS_ID("Card"), VAR_MESSAGETITLE = MLDS_ID("MesT"),
                                 VAR_MESSAGEBODY = MLDS_ID("MesB"), VAR_LONGSHORT = MLDS_ID("LSBu"),
                                 VAR_DIFFICULTYBUTTON = MLDS_ID("DfBu"), VAR_LEADBACKINGBUTTON = MLDS_ID("LBBu"),
                                 VAR_TICK = MLDS_ID("DTic"), VAR_CROSS = MLDS_ID("DCro"),
                                 VAR_DISPLAYCOVER = MLDS_ID("DCov"), VAR_HIDEBACKING = MLDS_ID("HdBk"),
                                 VAR_DISPLAYLEADBACKING = MLDS_ID("DLBO"), VAR_DISPLAYLEADSCORE = MLDS_ID("DLSc"),
                                 VAR_KARAOKEMODE = MLDS_ID("Kkem");

        explicit tScreenSelectSongDS(const char* pName);
        ~tScreenSelectSongDS() override;
        void SetIndex(long, tMLTableR*) override {}
        long GetNumIndices(long) override { return 0; }
    };

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    // Starts the screen; SongIndex >= 0 spins the carousel to that entry. Returns the screen change's result.
    static bool Open(tSelectedFn SelectedFn, tMode Mode, long SongIndex);
    // Forgets the callback an earlier mode left.
    static void Reset() { m_SelectedFn = nullptr; }
    static void SetCurrentSong(long Entry) { m_CurrentSong = Entry; }
    // The catalogue index of the shuffle entry, -1 without one.
    static long GetShuffleNumber();

    // Select functions.
    static void LeftRightFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void ContinueFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void ClickOnSongFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void ViewHighScoresFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void LongShortToggleFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void DifficultyFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void LeadBackingFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    // Draws the cover named by "NaID" of the control's array index into its box while "DCov" of it is set.
    static bool RenderCover(tMLBaseControl* pControl, unsigned long, float);

    // Events.
    static void* SelectSongScreenEnter(tMLScreen* pScreen, long Param, void*, void*);
    static void* SelectSongScreenUpdate(tMLScreen* pScreen, long Param, void*, void*);
    static void* SelectSongScreenLeave(tMLScreen* pScreen, long Param, void*, void*);

    // The screen's steps.
    static void FilterSongs();
    // Whether a random pick may take list entry i; a true answer remembers the last confirmed entry as the one
    // before it.
    static bool IsSongAvailable(long i);
    static long GetSongNumberForIcon(long Cover);
    static void UpdateSongDS();
    static void ResetCoverPositions(bool LeaveInEditorLocation, bool);
    static void StoreControlPositions();
    static tMLBaseControl* GetVideoCtrl(long Cover);
    static void StopSong(long Target);
    static void SetDifficultyText();
    static void SetLeadBackingText();
    static void SelectedProfile(long Index);
    // The high-score rows of the song at list entry m for the current difficulty.
    static void UpdateHighScores(long m);

    static tMLScreen* GetScreen() { return m_pScreen; }
    static tScreenSelectSongDS* GetDataStore() { return m_pScreenSelectSongDS; }
    static tMode GetMode() { return m_Mode; }
    static tSelectedFn GetSelectedFn() { return m_SelectedFn; }
    static long GetNumEntries() { return m_nAvailableSongs + 1; }
    static long GetEntry(long i) { return i >= 0 && i < MAX_LIST ? m_nSongIDs[i] : -1; }
    static long GetShuffleEntry() { return m_nShuffle; }
    static long GetCurrentSong() { return m_CurrentSong; }
    static long GetPreviousSong() { return m_PreviousSong; }
    static float GetScrollTarget() { return m_ScrollTarget; }
    static float GetScrollPosition() { return m_ScrollPosition; }
    static long GetNumVideoControls() { return m_NumVideoControls; }
    static long GetFilter(long Row) { return Row == 0 ? m_Filter1 : m_Filter2; }

  private:
    // The song at list entry i, or null.
    static tSong* SongAt(long i);
    static void PlayPreview(long Entry, bool Loop, float Fade);

    static tMode m_Mode;
    static tSelectedFn m_SelectedFn;
    static long m_nSongIDs[MAX_LIST];
    static long m_nAvailableSongs;
    static long m_nShuffle;
    static long m_CurrentSong;
    static long m_PreviousSong;
    static float m_ScrollTarget, m_ScrollPosition, m_ScrollVelocity;
    static float m_CoverLocation[MAX_COVERS][4];
    static long m_NumVideoControls;
    static long m_Filter1, m_Filter2;
    static long m_EditingSlot;
    static bool m_SaveRequired;
    static tMLScreen* m_pScreen;
    static tScreenSelectSongDS* m_pScreenSelectSongDS;
};
