// The in-game heads-up display "//MenuLib/Main/HUD_classic": one HUD exists, so the class holds static members only.
// It builds its data store before the layouts load, starts the sing controller when the song begins, drives it every
// frame, keeps each slot's score, rating sum, streaks and statistics from the rated lyric pages (HUDScore.cpp), runs
// the count-in and remaining-time display (HUDFrame.cpp), the microphone levels (HUDVolume.cpp), the lyric wipe
// (HUDLyrics.cpp) and the pitch staves with the singers' markers and traces (HUDStaves.cpp).
//
// Slots are 0 to 3: slots 0 and 1 are team A, 2 and 3 team B. Part 0 is the lead part, part 1 the backing part.
// Scores, ratings and statistics outlive the screen: the results screen reads them; the next ResetScores clears them.
#pragma once

#include "Code/VoiceKit/SongGraph.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "MenuLib/MLDS.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
struct zqfontstyle;
class tSingEd;
class tSong;
class tSoundEntity;
class tZQBitmap;

// What the HUD reaches outside itself for, as a table of functions (tScreenHUD::Services()): the engine's sounds and
// achievements, the party rules (the HUD's own, HUDParty.h) and the sing controller's crowd by default; the rest
// starts as stand-ins that answer nothing, which the screens replace with the player setup's answers, the profiles,
// the pause menu, the results and the way back to the song selection as they start up
// (Code/Screens/HUDHandOver.h). Tests set entries to watch the calls.
struct tScreenHUDServices
{
    // ---- the engine ----
    tSoundEntity* (*PlaySound)(const char* pName, bool NoAutoReset);
    void (*Unlock)(long Achievement);
    // One golden note hit by the slot's first member (their profile counts it).
    void (*GoldenNote)(long Slot);
    // The shown name of a slot's member and its profile index (-1: none); the player setup answers.
    const char* (*ProfileName)(long Slot, long Member);
    long (*ProfileIndex)(long Slot, long Member);
    unsigned long (*SlotColour)(long Slot);
    // The controller number (1 to 4; 0 for none) and the controller colour (0xRRGGBBAA) of a slot's first member,
    // and the group career's group name; the player setup answers.
    long (*ControllerNumber)(long Slot);
    unsigned long (*ControllerColour)(long Slot);
    const char* (*GroupName)();

    // ---- the party rules (HUDParty.h) ----
    // Before the streaks: passing the bomb, the tug-of-war and judge momentum.
    void (*PartyRating)(long Slot, long Rating, long CurrentTime);
    // Last man standing: false when the slot is out of lives and scores nothing more.
    bool (*PartyLives)(long Slot, long Rating, long PerfectsInARow);
    // A new song (not the next song of a mix).
    void (*PartyReset)();

    // ---- where the HUD hands over ----
    // The song is over: the performance goes to the results screen, which opens.
    void (*OpenResults)();
    // The group round is over: the round's end screen with the judges' crosses.
    void (*EndGroupRound)(long Crosses);
    // The group career's round (0 before the first), which sets the judges up.
    long (*GroupRound)();
    // The song cannot start (a broken layout): back to the song selection.
    void (*BackToSongSelection)();

    // The player setup's colour id of a slot (the layouts' colour sets: 1 to 4 the controllers, 5 and 6 the teams).
    long (*SlotColourID)(long Slot);
    // The crowd's cheer at the song's end (the sing controller's crowd; 1 to 4 the kinds of ending).
    void (*EndCrowd)(long Ending);

    // ---- the screens around the song ----
    // The HUD opens: the pause menu shows its controller-missing message when a controller went missing meanwhile.
    void (*PauseIfPadDisconnected)();
    // The results' win message of the last round is forgotten (the release build's group career).
    void (*ClearWinMessage)();
};

class tScreenHUD
{
  public:
    static constexpr int NUM_SLOTS = 4;
    static constexpr int NUM_MIX_SONGS = 4;
    static constexpr int TRACE_POINTS = 32;
    // A stave or next-lyrics control at least this wide cannot be right.
    static constexpr float MAX_STAVE_WIDTH = 1980.0f;
    static constexpr unsigned long VOLUME_SHOW_MS = 10000;
    static constexpr float MEMBER_SHOW_S = 2.0f;
    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/HUD_classic";

    class tScreenHUDDS : public tMLDS
    {
      public:
        explicit tScreenHUDDS(const char* pName);
        ~tScreenHUDDS() override;
        void SetIndex(long Slot, tMLTableR* pTable) override;
        long GetNumIndices(long) override { return NUM_SLOTS; }
    };

    // The sung-data trace of one player index: points (x, y, colour 0xRRGGBBAA).
    struct tTracePoint
    {
        float x, y;
        unsigned long Colour;
    };

    // ---- start-up, screen and song (ScreenHUD.cpp) ----
    static long InitialisePreLoad();
    static long InitialisePostLoad();
    static void Open();
    // The game state's new controller (tMain owns it) loads the song at pSongPath ("/songs/NAME") for the active
    // slots (bit n: slot n); NumParts 2 gives slots with bit n of BackingSlots the backing part. The HUD drives it
    // from here on. False, with a report, when the load fails at once (the controller then goes). The loading page
    // loads the chosen song through tMain::LoadSong, which calls it.
    static bool LoadSong(tSingEd* pSing, const char* pSongPath, long NumParts, unsigned long ActiveSlots,
                         unsigned long BackingSlots, unsigned long VideoOffset, unsigned long TivrelOffset);
    // The loaded song is sung: the HUD opens over it.
    static void OpenSong();
    // Both in one, for a song given by its path: a new controller of the game state for the difficulty loads it and
    // the HUD opens over it at once (a release build's load goes on in the background, waited for by the HUD).
    static bool StartSong(const char* pSongPath, long NumParts, unsigned long ActiveSlots, unsigned long BackingSlots,
                          tTivrelBase::tDifficulty Difficulty);
    static tMLScreen* GetScreen() { return m_pScreen; }
    static tScreenHUDDS* GetDataStore() { return m_pScreenHUDDS; }
    static long InitialiseSing();
    // The song is left for good: its controller (with the kit, the singers' playback and the movie, the game
    // state's) and verse records go; the HUD then drives none.
    static void ReleaseSong();
    // The song's driver and graph go while the controller stays (a mix's next stage): the lyric lines and bars shown
    // of them are let go of.
    static void ForgetSong();
    static bool IsSingInitialised() { return g_bInitialiseSing; }
#if ZQ_LATER
    // -1 once the lyric layout is done; any other value has the pre-frame handler lay it out again: 0 for a stave
    // without width, else the too large width seen (NOT_STARTED: the song's load was not done yet).
    static constexpr long NOT_STARTED = -2;
    static long GetInitialiseSing() { return g_nInitialiseSing; }
    // A stave or next-lyrics control wider than this on the first layout is laid out again.
    static constexpr float FIRST_STAVE_WIDTH = 1920.0f;
    // The song's end is near (the sing controller calls it once): the crowd's end by the mode's outcome.
    static void PlayEndCrowdSound();
    // Milliseconds the next-singer indicator still holds still after a rated line.
    static unsigned long GetNextPlayerWait() { return m_nTimeToNextPlayerDisplay; }
    // A frame whose next-page singers differ from those shown: the wait after the last rated line is counted down
    // to Now; true when the new singers may be shown (the wait was already over).
    static bool NextSingersDue(unsigned long Now);
    // What the layout's widths ask of the lyric layout: -1 done, 0 again for a stave without width, else again for
    // the too large stave width. The first layout allows 1920, a retry 1980.
    static long LayoutVerdict(long StaveWidth, long NextWidth, bool FirstRun);
    // The path of one of a slot's rating animations (Anim 0 to 4: miss, ok, great, perfect, their container) in the
    // game mode.
    static void RatingAnimPath(long Slot, long Anim, char* pPath, unsigned long Size);
#endif
    // The controller the HUD drives (owned by whoever started the song).
    static void SetSing(tSingEd* pSing) { m_pSing = pSing; }
    static tSingEd* GetSing() { return m_pSing; }
    static tScreenHUDServices& Services();
    // The table as it starts, before the screens' start-up puts their answers in; and back to it (tests).
    static const tScreenHUDServices& DefaultServices();
    static void ResetServices();

    static void* ScreenHUDPreFrame(tMLScreen*, long, void*, void*);
    static void* ScreenHUDPostReadInput(tMLScreen*, long, void*, void*);
    static void* ScreenHUDUpdate(tMLScreen*, long, void*, void*);
    static void* ScreenHUDPostRender(tMLScreen*, long, void*, void*) { return nullptr; }
    static void* ScreenHUDEnter(tMLScreen*, long, void*, void*);
    static void* ScreenHUDLeave(tMLScreen*, long, void*, void*);
    static void* ScreenGainFocus(tMLScreen*, long, void*, void*);
    static void* ScreenLoseFocus(tMLScreen*, long, void*, void*);
    // The part of the update handler after its start (which each build has its own of).
    static void FrameUpdate(bool SongIsOver);

    // ---- scoring and ratings (HUDScore.cpp) ----
    static void Score(long Slot, tGestureSet::tRating Rating, long Score, long CurrentTime, unsigned char nGoldNotes);
    static void ResetScores();
    static void CalculateMaxRating();
    static void KillAnim(long Slot);
    static float UpdateValue(long Destination, float Current, float Speed);
    // One frame of the shown score and rating sum of every slot; true when any shown value changed.
    static bool EaseDisplayValues();
    static long GetRating(long Slot);
    static long GetTeamScore(long Team);
    static long GetTeamRating(long Team);
    static long GetMixPercent(long Slot, long Song);
    // The slot's fitness points: its fitness force rounded. Nothing in this game adds to the forces (they are
    // cleared with the scores), so the dial stands at its start.
    static long GetShapeUpScore(long Slot);
    static void CreateVerseCache();
    static void ReleaseVerseCache();
    static long GetVersePos(long Slot) { return m_VersePos[Slot & 3]; }
    // The slot's record of a verse: false when the slot has no records (no song, or a song without verses).
    static bool GetVerseRecord(long Slot, long Verse, long& rRating, long& rMaxRating);
    // A page of the slot that can be rated, as the song loads: its verse's highest possible sum grows by a perfect.
    static void AddRatablePage(long Slot, unsigned long PageStart);
    // The verse records follow the song from the verse the sung range starts in.
    static void StartVerseRecords(unsigned long SongTime);
    static long GetVerseRating(long Slot, long Verse);
    static long GetVerseMaxRating(long Slot, long Verse);
    static void SetVerseMaxRating(long Slot, long Verse, long Max);

    // ---- the frame (HUDFrame.cpp) ----
    static void UpdateCountDown(long Now, long Zero);
    static void ScreenSetup();
    static void UpdateTimerBar(long Time);
    static void TimerUpdateForNewMixSong();
    static void ShowMix(const tSong* pNext);
    // The shown members of slots with several: each shows for 2 s in turn.
    static void UpdateMembers(float FrameSeconds);
    static long GetActiveMember(long Slot) { return m_ActiveMember[Slot & 3]; }
    static long GetFirstMoveStarts() { return m_FirstMoveStarts; }
    // The end of the song, once the song is over.
    static void SongOver();

    // ---- microphone levels (HUDVolume.cpp) ----
    static void InitVolumeCtrl();
    static void UpdateVolumeControl();
    static void IncreaseVolumeControl();
    static void DecreaseVolumeControl();
    static void SetPrevMicForVolumeControl();
    static void SetNextMicForVolumeControl();
    static void UpdateVolMicCtrl();
    static long GetBackingValue(long Slot);
    static long CovertVolToInt(float Sensitivity);
    static void OpenVolumeControl();
    static bool IsVolumeControlShown() { return m_bVolControlActive; }
    static long GetVolumeControlSlot() { return m_nCurrentVolControlMic; }
    // The stored level of a slot: 0 to 3, or -1 for none chosen yet.
    static long GetSlotLevel(long Slot) { return m_SlotLevel[Slot & 3]; }
    static void SetSlotLevel(long Slot, long Level) { m_SlotLevel[Slot & 3] = Level; }

    // ---- lyric wipe (HUDLyrics.cpp) ----
    struct LyricData
    {
        short nPrevSyllableWidth;
        unsigned long nPrevLyricTime;
        unsigned long nPrevPageTime;
        float fPrevLyricWidth;
        short nTotalWidth;
#if ZQ_LATER
        short nPrevLength;
#endif
    };
#if ZQ_LATER
    // One step of a part's highlight: the front control's width after the song time Now within the syllable [Start,
    // End] of width SyllableWidth, on the page starting PageStart whose first lyric starts at FirstLyric. Current is
    // the width shown before, kept when nothing changes.
    static long HighlightStep(LyricData& rData, unsigned long Now, unsigned long Start, unsigned long End,
                              unsigned long PageStart, unsigned long FirstLyric, bool CountDown, float SyllableWidth,
                              long Current);
#else
    // One step of a part's wipe: the highlighted width (front control width) after the song time Now within the
    // syllable [Start, End) of width SyllableWidth on the page starting PageStart. Current is the width shown
    // before; the answer is it unchanged before the syllable has begun.
    static long WipeStep(LyricData& rData, unsigned long Now, unsigned long Start, unsigned long End,
                         unsigned long PageStart, float SyllableWidth, bool CountDown, long Current);
#endif
    static void ClearLyricData();
    static const LyricData& GetLyricData(long Part) { return m_lyricHighlightData[Part & 1]; }
    static void RenderLyrics(unsigned char Part, unsigned long ModulateColour);
    // What a highlight step reads of the current syllable: the song time, the syllable's start and end, the start of
    // its page and of the page's first lyric (ms), whether the song counts in, and the syllable's width.
    struct SyllableTiming
    {
        unsigned long Now, Start, End, PageStart, FirstLyric;
        bool CountDown;
        float Width;
    };
    // Each build's highlight step (the front control's width after it; Current is the width shown before), and how
    // it draws the line's sung part over the line.
    using tHighlightStepFn = long (*)(LyricData& rData, const SyllableTiming& Timing, long Current);
    using tPlotSungFn = void (*)(const zqfontstyle* pStyle, const tMLBaseControl* pFront,
                                 const tMLBaseControl* pBehind, const char* pLine);
    // The part's current line (HUDLyricLine.cpp): the front control set to the width Step gives, then Plot draws the
    // sung part.
    static void RenderLyricLine(unsigned char Part, unsigned long ModulateColour, tHighlightStepFn Step,
                                tPlotSungFn Plot);
    // The end of InitialiseSing in both builds: the lyric lines' texts from the driver, and no highlight.
    static void ShowLyricLines();
    // The steps' shared bookkeeping. A new page starts the line's record again; a syllable that has begun is
    // recorded once, and its highlighted width grows with the time since its start (at least 1).
    static void RestartLine(LyricData& rData);
    static float SyllableGrowth(LyricData& rData, unsigned long Now, unsigned long Start, unsigned long End,
                                float SyllableWidth);

    // ---- pitch staves and markers (HUDStaves.cpp) ----
    static void RenderVocals(unsigned char Part, unsigned long ModulateColour, unsigned long PlayerColour);
    static void RenderPlayerVocals(unsigned char Part, unsigned long ModulateColour);
    // The gold animations of the staves: a finished one is made ready again once the player's note changes, and a
    // gold note being sung starts its stave's (once per note).
    static void RenderGoldMultiplier(unsigned char Part, long Player, const tTivrelBase::tSungData& rSung);
    // The alpha of a marker whose singer stopped Ms milliseconds ago (255 while singing).
    static long MarkerAlpha(bool Singing, unsigned long Ms);
    // Adds the marker's point at (x, y) to the player's trace; a point left of the previous one starts a new page.
    static void AddTracePoint(long Player, float x, float y, unsigned long Colour, bool Visible);
    static const tTracePoint* GetTrace(long Player) { return s_vocalGraph[Player & 3]; }
    static long GetTraceIndex(long Player) { return s_vocalGraphIndex[Player & 3]; }
    static void ClearTraces();
    // A singer on a note sparks at (x, y) in Colour: the multiplier's burst once the slot has sung three perfect
    // lines in a row, else the normal one (whichever the sing controller has).
    static void TriggerSparks(const tTivrelBase::tSungData& rSung, float x, float y, unsigned long Colour);
    static void SetFade(unsigned char Fade) { m_nFade = Fade; }
    static void UpdatePositionMarkers(bool Show);

    // ---- per-slot values the results screen reads ----
    static tGestureSet::tRating m_PerfectGoodOk[NUM_SLOTS];
    static long m_Rating[NUM_SLOTS];
    static float m_fScore[NUM_SLOTS];
    static float m_DisplayScore[NUM_SLOTS];
    static float m_DisplayRating[NUM_SLOTS];
    static long m_MaxRating[NUM_SLOTS];
    static long m_TotalMaxRating[NUM_SLOTS];
    static long m_PerfectsInARow[NUM_SLOTS];
    static long m_RunLength[NUM_SLOTS], m_BestRun[NUM_SLOTS];
    static long m_NumOK[NUM_SLOTS], m_NumGood[NUM_SLOTS], m_NumPerfect[NUM_SLOTS];
    static long m_NumGolds[NUM_SLOTS];
    static long m_NumConsecutivePerfect[NUM_SLOTS], m_NumConsecutiveNoBads[NUM_SLOTS];
    static long m_MovesDone[NUM_SLOTS];
    static long m_BestScore[NUM_SLOTS];
    static float m_MixRatings[NUM_SLOTS][NUM_MIX_SONGS];
    static long m_MixRatingSongIndex;
    static long m_LastTime;
    static float m_ShapeUpForceTotal[NUM_SLOTS];

  private:
    // Set by each frame's pre-frame handler; the first stave drawn in the frame advances the particles.
    static bool m_bParticlesDue;
    // The data store's integer ID (0 when the store is not built).
    static void SetDS(int32_t Id, long Value);
    static void SetDS(int32_t Id, long Value, uint32_t Index);
    static long GetDS(int32_t Id);
    static void ProcessScreen();
    // The store's lyric lines point into the song's driver: they are emptied before it goes.
    static void ForgetLyricTexts();
    static bool SlotActive(long Slot);
    static tTivrelBase* Driver();
    static void FindControlsAndBitmaps();
    // What each build adds to the store (a list ended by an invalid item, or null), and does first with every rated
    // line.
    static const tZQVars::tVarCreationItemVariableSize* FlavourVars();
    static void LineRated();
    // The volume control's slot moved to the next active slot with members in the direction of Step (-1, 1), and
    // the chosen slot's level changed by Step within 0 to 3; either only shows a hidden control.
    static void MoveVolumeControl(long Step);
    static void StepVolumeControl(long Step);

    static tScreenHUDDS* m_pScreenHUDDS;
    static tMLScreen* m_pScreen;
    static tSingEd* m_pSing;
    static bool g_bInitialiseSing;
#if ZQ_LATER
    static long g_nInitialiseSing;
    static unsigned short m_nPreviousNextValue;
    static unsigned long m_nTimeToNextPlayerDisplay;
    static unsigned long m_nLastNextPlayerDisplayTime;
#endif
    static float m_fStartPos;
    static short m_nPreviousValue;

    // Bitmap handles (asset names, looked up when drawn), never raw pointers kept in the data store's words.
    static tZQBitmap* m_pPitchFillBitmap;
    static tZQBitmap* m_pPitchEdgeBitmap;
    static tZQBitmap* m_pGoldNoteBitmap;
    static tZQBitmap* m_pPageMarkersBitmap;
    static tZQBitmap* m_pPlayerVocalOuter;
    static tZQBitmap* m_pPlayerVocalInner;
    static tMLBaseControl* m_pCtrlLyrics;
    static tMLBaseControl* m_pCtrlNextLyrics;
    static tMLBaseControl* m_pLyricsBehind[2];
    static tMLBaseControl* m_pCtrlDeadArea[2];
    static tMLBaseControl* m_pLyricScroll[2];
    // The staves: the pitch-bar model's bars lie about their centre.
    static tMLBaseControl* m_pStave[2];
    static tSongGraphBase::tGraphData (*m_pSingGraphData)[tSongGraphBase::NUM_BARS];

    // Verses: the current verse index (-1 for none) and per slot the rating record of each verse.
    struct tVersePercentage
    {
        long nRating;
        long nMaxRating;
    };
    static long m_VerseIndex;
    static long m_NumVerses;
    static tVersePercentage* m_pVerseArray[NUM_SLOTS];
    static long m_VersePos[NUM_SLOTS];

    // Frame.
    static long m_ActiveMember[NUM_SLOTS];
    static float m_MemberChangeTimer[NUM_SLOTS];
    static unsigned long m_nVerseEnd;
    static long m_TimerOffset;
    static float m_fTimeRatio;
    static float m_fTimerPosOffset;
    static char m_TimeMin[3], m_TimeSec[3];
    static tSoundEntity* m_pCountDownSound;
    static bool m_bCountDownPlayed;
    static long m_FirstMoveStarts;

    // Microphone levels.
    static bool m_bVolControlActive;
    static long m_nCurrentVolControlMic;
    static unsigned long m_nVolControlActiveTime;
    static unsigned long m_nLastMicVolumeUpdate;
    static bool m_bInitVolumeCtrl;
    static long m_SlotLevel[NUM_SLOTS];

    // Lyric wipe and staves.
    static LyricData m_lyricHighlightData[2];
    static tTracePoint s_vocalGraph[NUM_SLOTS][TRACE_POINTS];
    static long s_vocalGraphIndex[NUM_SLOTS];
    static unsigned char m_nFade;
    // Per player, the end of the note whose gold started the gold animation: each gold note of a song starts it once.
    static float s_GoldTrigger[NUM_SLOTS];

    // Streak sounds play once per time value, so two slots rated at once give one sound.
    static long s_MultiTime, s_MultiEndTime;
};

// Variable IDs of the HUD's data store.
namespace HUDVar
{
constexpr int32_t Debu = MLDS_ID("Debu"), DebP = MLDS_ID("DebP"), DebR = MLDS_ID("DebR");
constexpr int32_t SAct = MLDS_ID("SAct"), SCol = MLDS_ID("SCol"), SCoT = MLDS_ID("SCoT"), SBac = MLDS_ID("SBac"),
                  SVH1 = MLDS_ID("SVH1"), CCol = MLDS_ID("CCol"), Cont = MLDS_ID("Cont");
constexpr int32_t SLP[4] = {MLDS_ID("SLP1"), MLDS_ID("SLP2"), MLDS_ID("SLP3"), MLDS_ID("SLP4")};
constexpr int32_t SVP[4] = {MLDS_ID("SVP1"), MLDS_ID("SVP2"), MLDS_ID("SVP3"), MLDS_ID("SVP4")};
constexpr int32_t Con[4] = {MLDS_ID("Con1"), MLDS_ID("Con2"), MLDS_ID("Con3"), MLDS_ID("Con4")};
constexpr int32_t Posi = MLDS_ID("Posi"), PosV = MLDS_ID("PosV");
constexpr int32_t Star = MLDS_ID("Star"), Rate = MLDS_ID("Rate"), RatM = MLDS_ID("RatM"), RatP = MLDS_ID("RatP");
constexpr int32_t Perf[5] = {MLDS_ID("Perf"), MLDS_ID("Per2"), MLDS_ID("Per3"), MLDS_ID("Per4"), MLDS_ID("Per5")};
constexpr int32_t Good[5] = {MLDS_ID("Good"), MLDS_ID("Goo2"), MLDS_ID("Goo3"), MLDS_ID("Goo4"), MLDS_ID("Goo5")};
constexpr int32_t Ok[5] = {MLDS_ID("Ok  "), MLDS_ID("Ok 2"), MLDS_ID("Ok 3"), MLDS_ID("Ok 4"), MLDS_ID("Ok 5")};
constexpr int32_t Miss[5] = {MLDS_ID("Miss"), MLDS_ID("Mis2"), MLDS_ID("Mis3"), MLDS_ID("Mis4"), MLDS_ID("Mis5")};
constexpr int32_t Run = MLDS_ID("Run "), Scor = MLDS_ID("Scor");
constexpr int32_t Live[4] = {MLDS_ID("Live"), MLDS_ID("Liv2"), MLDS_ID("Liv3"), MLDS_ID("Liv4")};
constexpr int32_t Invi[4] = {MLDS_ID("Invi"), MLDS_ID("Inv2"), MLDS_ID("Inv3"), MLDS_ID("Inv4")};
constexpr int32_t SUPo = MLDS_ID("SUPo"), SUMa = MLDS_ID("SUMa");
constexpr int32_t TWon = MLDS_ID("TWon"), AWin = MLDS_ID("AWin"), BWin = MLDS_ID("BWin");
constexpr int32_t ASco = MLDS_ID("ASco"), ARat = MLDS_ID("ARat"), ARaM = MLDS_ID("ARaM"), ARaP = MLDS_ID("ARaP");
constexpr int32_t BSco = MLDS_ID("BSco"), BRat = MLDS_ID("BRat"), BRaM = MLDS_ID("BRaM"), BRaP = MLDS_ID("BRaP");
constexpr int32_t LIcA = MLDS_ID("LIcA"), LIcB = MLDS_ID("LIcB"), NCro = MLDS_ID("NCro");
constexpr int32_t SCHu = MLDS_ID("SCHu"), SMix = MLDS_ID("SMix"), SThu = MLDS_ID("SThu");
constexpr int32_t Coun = MLDS_ID("Coun"), MixC = MLDS_ID("MixC"), Mins = MLDS_ID("Mins"), Secs = MLDS_ID("Secs");
constexpr int32_t LLCu = MLDS_ID("LLCu"), LLNn = MLDS_ID("LLNn"), LBCu = MLDS_ID("LBCu"), LBNn = MLDS_ID("LBNn");
constexpr int32_t DVNa = MLDS_ID("DVNa"), Name = MLDS_ID("Name"), GldL = MLDS_ID("GldL"), GldB = MLDS_ID("GldB");
constexpr int32_t DBLy = MLDS_ID("DBLy"), DiBa = MLDS_ID("DiBa");
#if ZQ_LATER
constexpr int32_t DLLy = MLDS_ID("DLLy"), DiLe = MLDS_ID("DiLe"), DTOW = MLDS_ID("DTOW");
constexpr int32_t SNS[4] = {MLDS_ID("SNS1"), MLDS_ID("SNS2"), MLDS_ID("SNS3"), MLDS_ID("SNS4")};
constexpr int32_t KYSL = MLDS_ID("KYSL"), KYSB = MLDS_ID("KYSB");
#endif
constexpr int32_t NxP[4] = {MLDS_ID("NxP1"), MLDS_ID("NxP2"), MLDS_ID("NxP3"), MLDS_ID("NxP4")};
constexpr int32_t PlAc = MLDS_ID("PlAc"), PlSi = MLDS_ID("PlSi"), Timr = MLDS_ID("Timr");
} // namespace HUDVar
