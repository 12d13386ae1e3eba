// What the singing layer reads of the game around it: the player setup (which slots sing, which of them sing the
// backing part, the members of a group), the sung range of the rehearse screen, the game modes, the first player
// profile's lag, the screen's blur and shape, and where the ratings of sung pages and the count-down go. The
// player-setup, rehearse and HUD screens, the profiles and the shell publish into it as the game starts up; before
// that it holds the values of a plain song sung whole by the first slot, and its entries are null (nothing to ask).
#pragma once

#include "Code/Main/GameModes.h"

#include <cstdint>

class tTivrelBase;

struct tSingServices
{
    using enum tGameModes::tRootGameMode;
    using enum tGameModes::tSubGameMode;
    // The rehearse range of a whole song: its end lies beyond any song.
    static constexpr unsigned long WHOLE_SONG_END = 0x7FFFFFFFul;

    using tScoreFn = void (*)(long Slot, long Rating, unsigned long Got, unsigned long Max, unsigned long Time,
                              unsigned char GoldNotes);
    using tCountDownFn = void (*)(unsigned long Time, unsigned long PauseTime);
    using tMicFn = void (*)(unsigned char Microphone);
    using tPageFn = void (*)(long Slot, unsigned long PageStart);

    // ---- player setup ----
    bool Active[4] = {true, false, false, false};
    bool Backing[4] = {};
    long Members[4] = {1, 1, 1, 1};
    long GetNumActivePlayers() const;
    bool IsActive(long Slot) const { return Slot >= 0 && Slot < 4 && Active[Slot]; }
    bool IsBacking(long Slot) const { return Slot >= 0 && Slot < 4 && Backing[Slot]; }
    long GetNumMembers(long Slot) const { return Slot >= 0 && Slot < 4 ? Members[Slot] : 0; }

    // ---- modes, range and profile ----
    long RootGameMode = ROOTGAMEMODE_PLAY;
    long SubGameMode = 0;
    // The group career's round being sung (0 before the first); its audience grows with the rounds.
    long GroupRound = 0;
    bool IsGroupMode() const { return RootGameMode == ROOTGAMEMODE_GROUP || SubGameMode == SUBGAMEMODE_GROUPCOOP; }
    unsigned long RehearseStart = 0;
    unsigned long RehearseEnd = WHOLE_SONG_END;
    // The rehearse selection back to the whole song.
    void ResetRehearse()
    {
        RehearseStart = 0;
        RehearseEnd = WHOLE_SONG_END;
    }
    // The range a song's load sings, read as the load starts: a mix stage's section, the rehearse screen's choice
    // in the rehearse mode, the whole song otherwise.
    void ChooseSungRange();
    // The first player profile's audio lag (ms; 0 without a profile): the kit runs that far behind the song.
    float (*pProfileLag)() = nullptr;
    float GetProfileLag() const { return pProfileLag != nullptr ? pProfileLag() : 0.0f; }
    bool NewMicConnected = false;

    // ---- what the singing layer reports ----
    tScoreFn pScore = nullptr;         // a rated page (the HUD's scoring)
    tCountDownFn pCountDown = nullptr; // the count-down display
    void (*pTimer)(unsigned long Time) = nullptr; // the remaining-time display, every frame until the song's end
    tPageFn pRatablePage = nullptr;    // a page of the sung range that can be rated, in order, as the song loads
    tMicFn pMicConnected = nullptr;    // the microphone callbacks of the options screen
    tMicFn pMicDisconnected = nullptr;
    // The pause has faded in: the pause menu opens over the song.
    void (*pOpenPauseMenu)() = nullptr;
    // Every frame of the song: the party rules' timers at game time Time (LastTime the previous frame's); true
    // ends the song now. Running is false once the song has reached its end.
    bool (*pPartyFrame)(unsigned long Time, long LastTime, bool Running) = nullptr;

    // ---- what the controller asks of the screens around the song ----
    // Another screen is over the song's (the song waits, paused, until its own is back). Null: never.
    bool (*pOtherScreenOnTop)() = nullptr;
    // The lyric lines shown are those of the driver (null: none, before a driver goes); the release build's driver
    // replaced after a microphone failed to open.
    void (*pShowLyrics)(const tTivrelBase* pDriver) = nullptr;
    // The song is 10 seconds from its end and has an audience (the release build's controller asks).
    void (*pEndCrowd)() = nullptr;
    // A microphone cannot be opened at all: the fatal microphone error shows.
    void (*pFatalMicrophoneError)() = nullptr;
    // The full-screen blur over the song's screen towards 1.0 at the speed (a song's end, the pause menu), and how
    // far it has gone (0.0 to 1.0).
    void (*pBlurOut)(float Speed) = nullptr;
    float (*pBlurValue)() = nullptr;
    // The picture is 16:9 (the movie fills the screen; else it is letter-boxed).
    bool (*pWideScreen)() = nullptr;
    // The movie's fade (alpha 0 to 255), which the HUD's staves follow.
    void (*pSetFade)(unsigned char Alpha) = nullptr;

    // ---- the mix mode ----
    // The mix mode: the stage being sung (0 to 3; -1 outside the mix mode); the next stage's song shown coming;
    // the next stage made current, with its song's path, movie offset and kit offset (false: there is none); the
    // stage's song going (nothing of its driver and graph may be shown any more; the remaining time goes on from
    // it); and the next song loaded and ready to start.
    long (*pMixStage)() = nullptr;
    void (*pShowNextMixSong)() = nullptr;
    bool (*pNextMixSong)(char* pPath, unsigned long PathSize, unsigned long& rVideoOffset,
                         unsigned long& rTivrelOffset) = nullptr;
    void (*pMixSongGoing)() = nullptr;
    void (*pMixSongLoaded)() = nullptr;
    // The mix mode: the start and end (ms) of the current stage's section of its song; false outside the mix mode
    // or when the stage has no section to sing.
    bool (*pMixSection)(unsigned long& rStart, unsigned long& rEnd) = nullptr;

    static tSingServices& Get();
    // Back to the defaults (tests).
    static void Reset();
};
