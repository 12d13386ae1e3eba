// Button-sequence cheats on the first controller, for testing the game's later screens without playing through a
// song: five end the current song with a chosen result, two switch on development displays. They exist in the
// development build only: the release build's Update reads nothing and no switch is ever on there.
//
// The finish-song cheats write the singing screen's result statistics, slot by slot, through tCheatScores, the view
// of them that the singing screen hands over with tCheat::SetScoresHook as the game starts (it answers for the song
// it sings, when there is one), and stop that screen's song; without a hook they only stop the game state's
// controller (the debug screen's), when there is one.
#pragma once

#include <cstdint>

// The singing screen's result statistics that the finish-song cheats set.
struct tCheatScores
{
    long m_MaxRating;      // rating weight of the song's lines so far
    long m_TotalMaxRating; // ... and of the lines still to come
    long m_BestRun;
    long m_NumOK;
    long m_NumGood;
    long m_NumPerfect;
    long m_BestScore;
    float m_fScore;
    float m_DisplayScore;
    long m_Rating;
    float m_DisplayRating;
};

class tSingEd;

struct tCheatScoresHook
{
    // A slot's statistics into rScores; false for a slot that is not singing.
    bool (*pGetScores)(long Slot, tCheatScores& rScores);
    // The written statistics back to the slot.
    void (*pSetScores)(long Slot, const tCheatScores& Scores);
    // Forces the star rating shown on the results.
    void (*pSetCheatRating)(long Stars);
    // The controller of the song being sung.
    tSingEd* (*pGetSing)();
};

class tCheat
{
  public:
    enum Cheats
    {
        CHEAT_FINISH_SONG_5_PERCENT = 0,
        CHEAT_FINISH_SONG_50_PERCENT,
        CHEAT_FINISH_SONG_80_PERCENT,
        CHEAT_FINISH_SONG_100_PERCENT,
        CHEAT_FINISH_SONG_AS_IS,
        CHEAT_CHANGE_STARS,
        CHEAT_DISPLAY_DEBUG,
        CHEAT_MAX,
    };
    static constexpr long STEPS = 6;
    // The singing screen's slots.
    static constexpr long SLOTS = 4;
    static constexpr uint32_t END = 0xFFFFFFFFu;

    // Made on first use, every field clear.
    static tCheat* Get();

    // Once a frame: follows input user 0's newly pressed buttons through every sequence.
    void Update();
    void ActivateCheat(Cheats Cheat, bool On);
    // Percent below 0 and Stars below 0 leave the statistics and the rating as they stand.
    void FinishSong(float Percent, long Stars);
    bool ChangeStarsActive() const { return m_bChangeStarsActive; }
    bool DisplayDebugActive() const { return m_bDisplayDebugActive; }

    // The sequence of a cheat: STEPS masks of input action bits, then END.
    static const uint32_t* GetSequence(Cheats Cheat);
    // The singing screen hands its statistics over while it sings a song, and takes them back ({}) as it leaves it.
    static void SetScoresHook(const tCheatScoresHook& Hook);
    static const tCheatScoresHook& GetScoresHook();
    // Every field clear again (tests).
    void Initialise();

  private:
    tCheat() { Initialise(); }

    long m_counters[CHEAT_MAX];
    unsigned long m_buttonsHeld;
    unsigned long m_buttonsClicked;
    unsigned long m_buttonsDebounce;
    bool m_bChangeStarsActive;
    bool m_bDisplayDebugActive;
};
