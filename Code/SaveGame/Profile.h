// A player's or a group's stored record: the name, best scores and percentages for every song, part and
// difficulty, co-op scores, the counters that feed achievements, the group-mode progress, the audio lag and a
// 365-day fitness calendar with the current fitness programme. The save system keeps ten of each kind and stores
// them as fixed records of RECORD_SIZE bytes (big-endian).
//
// A record read from a file is checked before anything of it is taken (IsValidRecord): a name that does not end
// within its field, a percentage outside 0-100, a calendar day or date outside the calendar, or a session song
// that is not a song ID makes the whole file unusable, since every later use indexes by these values.
#pragma once

#include <cstdint>

// One day of the fitness calendar.
struct tShapeUpDay
{
    int32_t m_Energy;           // energy burnt that day
    int32_t m_Target;           // the programme's cumulative target up to that day
    int32_t m_TargetPerSession; // non-zero on programme days
    int32_t m_ProgramEnergy;    // energy burnt in the programme up to that day
    int8_t m_ProgramLevel;
    int8_t m_ProgramWeek;
    int8_t m_DayColour; // 0 or 1
    int8_t m_Frequency;
    int8_t m_SessionPosition;
    int8_t m_FitnessTracks;
    int8_t m_OtherTracks;
    int8_t m_SessionTrackIDs[8]; // -1 none
};

// The fitness calendar and programme. Days are counted from day zero, the date of the last reset; the day records
// are a ring indexed by days since zero modulo 365.
struct tSaveRaw
{
    int32_t m_LastValidDaySinceZero; // the last day whose record is prepared
    int32_t m_WDayZero;              // weekday of day zero, 0 Sunday
    int32_t m_DayZero;               // day of the year of day zero, 0-based
    int32_t m_YearZero;
    int32_t m_TodayInDaysSinceZero; // the calendar's current day
    int32_t m_TargetStartDayInDaysSinceZero;
    tShapeUpDay m_Day[365];
    int32_t m_TargetEnergy;
    int32_t m_TargetDays;
    int32_t m_FitnessProgramLevel; // -1 none
    int32_t m_FitnessProgramWeek;
    int32_t m_FitnessFrequency;
    int32_t m_FitnessNumGymSongs;
    int32_t m_FitnessNumOtherSongs;
    int8_t m_FitnessMix[50];        // per song: whether it takes part in the fitness mix
    int32_t m_SuggestChangeProgram; // the programme level last suggested, -1 none
};

class tProfile
{
  public:
    static constexpr long RECORD_SIZE = 14141;
    static constexpr long MAX_SONGS = 50;
    static constexpr long NUM_PARTS = 2;        // 0 backing, 1 lead
    static constexpr long NUM_DIFFICULTIES = 3; // easy, medium, hard
    static constexpr long NAME_SIZE = 49;
    static constexpr long NUM_DAYS = 365;
    static constexpr long MAX_GOLDEN_NOTES = 200;
    // Days of the calendar that count as prepared after a reset: the first four weeks.
    static constexpr long PREPARED_DAYS = 28;
    // The years a calendar may start in; a stored calendar outside them is refused.
    static constexpr long MIN_YEAR = 1970;
    static constexpr long MAX_YEAR = 9999;

    tProfile();
    virtual void Clear();
    // Writes the record and returns RECORD_SIZE; a null pData writes nothing.
    virtual long Save(unsigned char* pData) const;
    // Reads a record (checked by IsValidRecord first) and brings the calendar up to today; returns RECORD_SIZE.
    virtual long Load(const unsigned char* pData);
    // Whether a stored record holds only values the profile can take.
    static bool IsValidRecord(const unsigned char* pData);

    // ---- Names and state ---------------------------------------------------------------------------------------
    // At most 48 bytes of the name are kept, never cutting a character in two.
    void SetName(const char* pName);
    // Null when the profile is not active.
    const char* GetName() const;
    void SetActive(bool bActive) { m_Active = bActive; }
    bool IsActive() const { return m_Active; }
    long GetProgress() const { return m_Progress; }
    void SetProgress(long Progress) { m_Progress = static_cast<int32_t>(Progress); }
    float GetLagValue() const { return m_LagValue; }
    void SetLagValue(float Lag) { m_LagValue = Lag; }

    // ---- Scores: song IDs 0-49, Backing true for the backing part, difficulties 0-2 -----------------------------
    void SetScoreAndPercent(long SongID, bool Backing, long eDifficulty, long Score, long Percent);
    long GetScore(long SongID, bool Backing, long eDifficulty) const;
    long GetPercent(long SongID, bool Backing, long eDifficulty) const;
    void SetCoopScoreAndPercent(long SongID, long eDifficulty, long Score, long Percent);
    long GetCoopScore(long SongID, long eDifficulty) const;
    long GetCoopPercent(long SongID, long eDifficulty) const;
    // Marks the song as sung with lead and backing together; 1 such song unlocks "teamwork", 15 "perfect harmony".
    void SetBackingAndLeadCompleted(long SongID);
    bool GetBackingAndLeadCompleted(long SongID) const;
    // Counts a golden note, up to 200, which unlocks "golden disc".
    void IncGoldenNotes();

    // ---- Fitness calendar (months and days of months 0-based) ---------------------------------------------------
    void ResetCalendar();
    void ResetDay(long i);
    static long DaysInYear(long Year);
    static long GetNumDaysInMonth(long Month, long Year);
    void GetDate(long DaysSinceZero, long& Year, long& Month, long& Day) const;
    long GetDateInDaysSinceZero(long Year, long Month, long Day) const;
    // Today by the clock; a clock that went back resets the calendar (outside the fitness debug mode).
    long GetTodayInDaysSinceZero();
    tShapeUpDay* GetToday();
    // The record of a day within the last 365 prepared ones, else null.
    tShapeUpDay* GetDay(long DaysSinceZero);
    long GetMaxDay() const;
    long GetMinDay() const;
    // Prepares the days up to that many days from today and returns that day's record.
    tShapeUpDay* GetFutureDay(long DaysIntoFuture);
    long GetEnergy(long DaysSinceZero);
    void NextDay();
    void UpdateEnergy(long AmountBurnt);
    void UpdateEnergy(long AmountBurnt, long Today);
    long SuggestProgram(long& Dir);
    void SetProgram(long ProgramLevel, long ProgramWeek, long TargetEnergy, long TargetDays, long Frequency,
                    long NumGymSongs, long NumOtherSongs);
    // The calendar and programme fields (the fitness screens read and change the fitness mix flags there).
    const tSaveRaw& GetSaveRaw() const { return m_SaveRaw; }
    tSaveRaw& GetSaveRaw() { return m_SaveRaw; }

  private:
    static long ScoreIndex(long SongID, bool Backing, long eDifficulty);
    static bool ValidSong(long SongID);
    static bool ValidDifficulty(long eDifficulty);

    bool m_Active;
    char m_PlayerName[NAME_SIZE];
    int32_t m_Scores[MAX_SONGS][NUM_PARTS][NUM_DIFFICULTIES];
    int8_t m_Percents[MAX_SONGS][NUM_PARTS][NUM_DIFFICULTIES];
    int32_t m_GroupCoopScores[MAX_SONGS][NUM_DIFFICULTIES];
    int8_t m_GroupCoopPercents[MAX_SONGS][NUM_DIFFICULTIES];
    bool m_BackingAndLead[MAX_SONGS];
    int32_t m_nGoldenNotes;
    int32_t m_Progress;
    float m_LagValue;
    tSaveRaw m_SaveRaw;
};

// What concerns all profiles together. It is not stored: every run starts with nobody remembered.
class tProfileShared
{
  public:
    tProfileShared();
    void RegisterSaveChunks() {}
    void UnregisterSaveChunks() {}
    signed char GetLastUsedGroup() const { return m_LastUsedGroup; }

  private:
    signed char m_LastUsedPlayerPerController[16];
    signed char m_LastUsedGroup;
};
