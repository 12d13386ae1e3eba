// The driver of the voice-scoring kit for one sung song: it initialises the kit once at start-up, reads the song's
// annotation file into the kit, snaps a sung range to lyric pages, sets up one kit player per active slot with its
// microphone and the difficulty, and every frame runs the kit, fills one sung-data record per player for the HUD,
// rates each finished lyric page and keeps the lyric lines of the current, next and following pages.
//
// Parts: 0 the lead, 1 the backing. A player index (0..3) counts the active slots in slot order; kit players are
// numbered from 1 (player index + 1) and sing into the microphone of the same number less one. Times are
// milliseconds of song time unless they are TivDate values.
//
// Abstract: the paged and scrolling drivers (TivrelDrivers.h) feed the pitch-bar model from a part's position.
#pragma once

#include "Code/Dance/Gesture.h" // a sung lyric line is rated as a danced move is (tGestureSet::tRating)
#include "Code/VoiceKit/VoicePlayback.h"
#include "voicekit/scoring/AnnotationIterator.h"
#include "voicekit/scoring/KaraokeEngine.h"
#include "voicekit/scoring/KaraokeSong.h"

#include <atomic>
#include <cstdint>

class tSongGraphBase;

class tTivrelBase
{
  public:
    using KaraokeEngine = Tivrel::VoiceMelodyScoring::KaraokeEngine;
    using KaraokeSong = Tivrel::VoiceMelodyScoring::KaraokeSong;
    using AnnotationIterator = Tivrel::VoiceMelodyScoring::AnnotationIterator;
    using TivDate = Tivrel::Foundation::TivDate;

    static constexpr int LINE_SIZE = 512;
    static constexpr int NAME_SIZE = 64;
    static constexpr int PATH_SIZE = 255;

    // The difficulties of the game (tMain::tDifficulty).
    enum tDifficulty : int32_t
    {
        DIFFICULTY_EASY = 0,
        DIFFICULTY_MEDIUM = 1,
        DIFFICULTY_HARD = 2,
        DIFFICULTY_MAX = 3,
    };

    // One player's sung state for the HUD, filled every frame.
    struct tSungData
    {
        bool bIsSinging = false;   // energy at least the minimum this frame
        bool bOnNote = false;      // singing a pitched note with a non-zero note score
        bool bOnGoldNote = false;  // on a golden note
        unsigned char nGoldNotes = 0; // golden notes hit on the current page
        long nSlot = -1;
        unsigned long nMaxPageScore = 0; // the maxima of the notes met on the current page
        unsigned long nGlobalScore = 0;
        unsigned long nPrevScore = 0; // the global score at the end of the previous page
        unsigned long nSingingTimestamp = 0;
        float fNewPosY = 0.0f, fOldPosY = 0.0f;
        float fDistance = 0.0f;
        float fEndTime = 0.0f; // seconds: end of the last note whose maximum was counted
        float fGoldCountedEnd = -1.0f; // seconds: end of the last golden note counted (each counts once)
    };

    struct Lyrics
    {
        AnnotationIterator lyricIter, pageIter, currentPageIter, currentSyllable;
        char cStrCurrent[LINE_SIZE] = {};
        char cStrNext[LINE_SIZE] = {};
        char cStrNextHidden[LINE_SIZE] = {};
        bool bSwap = false;
    };

    struct PlayerData
    {
        unsigned long nNumberOfPerfects = 0; // by slot: the ratable pages of the range
        long nSlotNumber = -1;
        bool IsBacking = false;
        bool IsUsed = false;
        float totalSongScore = 0.0f;
        float normalizer = 0.1f;
    };

    struct LatestMelody
    {
        AnnotationIterator noteIter, lyricIter, goldNoteIter, PageIter;
        char cNoteLayerName[NAME_SIZE] = {};
        char cGoldNoteLayerName[NAME_SIZE] = {};
        char cLyricsLayerName[NAME_SIZE] = {};
        char cPageLayerName[NAME_SIZE] = {};
    };

    tTivrelBase();
    virtual ~tTivrelBase();
    tTivrelBase(const tTivrelBase&) = delete;
    tTivrelBase& operator=(const tTivrelBase&) = delete;

    virtual bool SeekPlayerData(unsigned long Time, unsigned char Part) = 0;
    virtual void ProcessNextNotes(unsigned long Time, unsigned char Part) = 0;

    // ---- start-up and frame hooks ----
    static void InitialiseTivrel();
    // The kit's tick counter as the game runs it (InitialiseTivrel gives it to the kit): the time base's ticks, or
    // while frames are unpaced (--fast) a frame's worth of ticks for each frame shown, as the engine's clock and the
    // microphones' samples follow the frames then.
    static uint32_t KitTicks();
    static void* TivrelAllocation(uint32_t Size, uint32_t Alignment);
    static void TivrelFree(void* p);
    // The engine claim flags' alignment field for an alignment in bytes (4 bytes at least).
    static uint32_t CalcZODovAlign(uint32_t Alignment);
    static void UpdateTivrel();
    // The playback voice of the singers' processed voices; made by the first driver, null before.
    static Tivrel::tTivSoundPlayer* GetSoundPlayer() { return s_pTivSoundPlayer; }
    static long GetNumberOfAvailableMicrophones();
    static const char* GetTivrelErrorString(long Code);

    // ---- the life of a song ----
    // Reads "<path>_lead_backing.trla" (or the group files) into the kit and sets its players up. False when the
    // song cannot be sung (a missing or unreadable file, a kit refusal), reported; nothing stays loaded then.
    bool LoadKaraoke(tSongGraphBase* pGraph, const char* pPath, tDifficulty Difficulty);
    bool LoadKaraokeSong(const char* pFile, bool Split);
    bool SetKaraokeSong(const unsigned char* pBuffer, unsigned long Length, bool Split);
    unsigned long GetClosestPageTime(unsigned long Start, unsigned long& rEnd, bool VideoOffset);
    bool StartKaraoke(unsigned long Start, unsigned long);
    void InitialisePlayerData(unsigned char Player, unsigned long Time);
    void SetLatestMelody(unsigned long Time, unsigned char Part, const char* pNote, const char* pGold,
                         const char* pLyric, const char* pPage);
    void EndKaraoke();

    // ---- the frame, ratings and seeking (TivrelFrame.cpp) ----
    void Update(unsigned long Time, tSungData* pSung);
    // The frame's work on each part's singers, the same in both builds: the next syllable, the page's rating when
    // its line ends (only when EndLines: the builds differ on the kit states in which lines end), the notes met and
    // the marks sung.
    void UpdateParts(unsigned long Time, tSungData* pSung, bool EndLines);
    // Rates the pages still open when the song stops, which it does before its last page ends, with every note up to
    // the kit's current time counted (a last note that no other follows is counted only here).
    void RateOpenPages(unsigned long Time, tSungData* pSung);
    static tGestureSet::tRating GetRating(float Got, float Max);
    void Seek(unsigned long Time, tSungData* pSung);
    void GetCurrentAndNextLyrics(unsigned char Part);
    void GetNextSyllable(unsigned char Part, unsigned long Time);
    void SwapLyrics(unsigned char Part, unsigned long Time);
    bool FindClosestLatestMelody(unsigned char Part, unsigned long Time);

    // ---- names, lyrics and pages ----
    void GetAnnoationNames(unsigned char Player, char* pNote, char* pPage, char* pGold, char* pLyric, bool Split);
    const char* GetLyricsCurrent(unsigned char Part) const { return m_Lyrics[Part].cStrCurrent; }
    const char* GetLyricsNext(unsigned char Part) const { return m_Lyrics[Part].cStrNext; }
    Lyrics GetLyrics(unsigned char Part) const { return m_Lyrics[Part]; }
    unsigned long GetCurrentPageTime(long Part) const;
    unsigned long GetNextPageTime(long Part) const;

    // ---- microphones and players ----
    uint32_t OpenMicrophone(long Player);
    void ReopenMicrophones();
    uint32_t SetNumberOfPlayers(long n);
    uint32_t SetMicrophoneSensitivity(long Player, float s);
    float GetMicrophoneSensitivity(long Player);
    void SetNumMicrophonesConnected(long n) { m_numMicrophonesConnected = n; }
    void SetLastNumMicrophonesConnected(long n) { m_lastNumMicrophonesConnected = n; }
    long GetLastNumMicrophonesConnected() const { return m_lastNumMicrophonesConnected; }
    bool IsPlayerSinging(unsigned char Player);
    long GetPlayerNumer(long Slot) const;
    unsigned long GetSongMaxPerfects(unsigned char Slot) const { return Slot < 4 ? m_PlayerData[Slot].nNumberOfPerfects : 0; }
    float GetPlayerNormalizer(unsigned char i) const { return i < 4 ? m_PlayerData[i].normalizer : 0.0f; }
    bool AddPlayer(long) { return true; }
    void SetSingingSlot(signed char Slot, bool Exclusive);
    bool IsSlotSinging(signed char Slot) const { return Slot >= 0 && Slot < 8 && (m_nSingingSlot >> Slot) & 1; }
    bool IsMemberSinging(signed char Slot, signed char Member) const;
#if ZQ_LATER
    // Once a frame while a song runs (and from the pause and rehearse screens): runs the kit, re-opens the players'
    // microphones and answers the connected count going up; connection changes reach the game only through here.
    void UpdateMicrophoneCheck();
    // The start (ms) of the first lyric of the part's current page.
    unsigned long GetFirstLyricTime(long Part) const;
    // Whether a slot, or a member counted across the slots in slot order, sings on the next page (8-bit masks:
    // anything beyond them reads false).
    bool IsNextSlotSinging(signed char Slot) const { return Slot >= 0 && Slot < 8 && (m_nNextSingingSlot >> Slot) & 1; }
    bool IsNextMemberSinging(signed char Slot, signed char Member) const;
    // A player's microphone failed to open as the song started: the controller replaces the driver.
    bool NeedsRestart() const { return m_bRestart; }
    // The next page's singers, one bit per member counted across the slots in slot order.
    unsigned char GetNextMemberSingingValue() const { return m_nNextSingingPlayer; }
    unsigned long GetIgnoreNumOfMics() const { return m_nIgnoreNumOfMics; }
    unsigned long GetNumberOfActivePlayers() const { return m_nNumberOfActivePlayers; }
#endif
    unsigned char GetMemberSingingValue() const { return m_nSingingPlayer; }
    unsigned long GetTime() const;
    const TivDate& GetSeekTime() const { return m_SeekTime; }
    void SetIgnoreScoring(bool b) { m_bIgnoreScoring = b; }
    bool IsIgnoringScore() const { return m_bIgnoreScoring; }
    KaraokeEngine* GetKaraokeEngine() const { return m_pKaraokeEngine; }
    KaraokeSong* GetCurrentSong() const { return m_pCurrentSong; }
    // Set at the end of LoadKaraoke, which may run on the loading thread, and read on the main thread.
    bool IsKaraokeSongLoaded() const { return m_bLoaded.load(std::memory_order_acquire); }
    bool IsStarted() const { return m_bStart; }
    float GetDifficultyFactor() const { return m_fDifficulty; }
    const PlayerData& GetPlayerData(int i) const { return m_PlayerData[i]; }
    const LatestMelody& GetLatestMelody(int Part) const { return m_LatestMelody[Part]; }

  protected:
    static Tivrel::tTivSoundPlayer* s_pTivSoundPlayer;

    // The page of the page layer at a time, and the song that names are looked up in.
    AnnotationIterator At(const char* pLayer, const TivDate& Time, bool Split = false) const;
    long NumActivePlayers() const;
    // Rates the pending page of a record and closes it (the end of a page).
    void RatePage(tSungData& rSung, unsigned long Time);
    // How long before a golden note's end a singer still on it has sung it through: the fade of a voice letting go.
    static constexpr float GOLD_RELEASE_S = 0.2f;
    // Counts the golden note that ends at NoteEnd on the record's page, once.
    static void CountGoldNote(tSungData& rSung, float NoteEnd);
    // LoadKaraoke's first step once the difficulty is chosen: what the build records of the players.
    void NoteActivePlayers();
    // Sets the loaded flag so that a thread that sees it also sees the song it loaded.
    void SetLoaded(bool b) { m_bLoaded.store(b, std::memory_order_release); }

    const float m_fMINIMUM_ENERGY;
    const char* const m_pcNOTELAYER;
    const char* const m_pcGOLDNOTELAYER;
    const char* const m_pcLYRICSLAYER;
    const char* const m_pcPAGESLAYER;
    std::atomic<bool> m_bLoaded;
    bool m_bStart, m_bIgnoreScoring;
#if ZQ_LATER
    bool m_bRestart;
#endif
    unsigned char m_nSingingSlot, m_nSingingPlayer, m_nNextSingingSlot, m_nNextSingingPlayer;
    long m_numMicrophonesConnected, m_lastNumMicrophonesConnected;
#if ZQ_LATER
    // The connected count already answered (0: none taken yet), and the active slots when the song was loaded.
    unsigned long m_nIgnoreNumOfMics, m_nNumberOfActivePlayers;
#endif
    float m_fDifficulty;
    TivDate m_SeekTime;
    KaraokeEngine* m_pKaraokeEngine;
    KaraokeSong* m_pCurrentSong;
    KaraokeSong* m_pSplitSong;
    tSongGraphBase* m_pSongGraph;
    Lyrics m_Lyrics[2];
    PlayerData m_PlayerData[4];
    LatestMelody m_LatestMelody[2];
};

// Milliseconds of a kit date, truncated.
inline unsigned long Tivrel_Ms(const Tivrel::Foundation::TivDate& Date)
{
    return static_cast<unsigned long>(Date.GetMilliSecondsAsFloat());
}
