/*
 * Holds one profile in memory, turns it into a fixed byte record and back, and runs its fitness
 * calendar. A stored record should pass IsValidRecord before Load, which copies the fields and
 * then moves the calendar on to the clock's date; Save writes to the same offsets. Calendar calls
 * turn the clock's date into a count of days since day zero, and that count modulo 365 picks a
 * slot in the ring of day records. Asking for today can itself reset the calendar when the clock
 * has gone back, so day numbers worked out earlier may no longer hold afterwards.
 */
#include "Code/SaveGame/Profile.h"

#include "Code/Achievements/Trophies.h"
#include "Code/SaveGame/SaveBytes.h"
#include "Code/SaveGame/SaveGameHooks.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"
#include "ZQText/ZQFontEncode.h"

#include <cstring>

namespace
{
// The stored record's layout.
constexpr long OFFSET_NAME = 0;
// Each offset is the one before plus the size of that block: the name takes 49 bytes, then 50 x 2
// x 3 scores of 4 bytes lead to 1249. The words are therefore unaligned and go through PutWord and
// Word, not through a pointer cast.
constexpr long OFFSET_SCORES = 49;
constexpr long OFFSET_PERCENTS = 1249;
constexpr long OFFSET_BACKING_AND_LEAD = 1549;
constexpr long OFFSET_COOP_SCORES = 1599;
constexpr long OFFSET_COOP_PERCENTS = 2199;
constexpr long OFFSET_ACTIVE = 2349;
constexpr long OFFSET_GOLDEN_NOTES = 2350;
constexpr long OFFSET_PROGRESS = 2351;
constexpr long OFFSET_LAG = 2352;
constexpr long OFFSET_RAW = 2353;
// Within the calendar.
constexpr long RAW_DAYS = 24;
// Four words, seven single bytes and eight track IDs use 31 bytes; the 32nd is padding.
constexpr long RAW_DAY_SIZE = 32;
constexpr long RAW_PROGRAM = 11704;
constexpr long RAW_MIX = 11732;
// The 50 mix bytes end at 11782, so two padding bytes come before this word.
constexpr long RAW_SUGGEST = 11784;
constexpr long RAW_SIZE = 11788;
// Only the end is checked, 2353 + 11788 = 14141; a wrong offset in the middle would still compile.
static_assert(OFFSET_RAW + RAW_SIZE == tProfile::RECORD_SIZE, "the record's layout adds up");

constexpr long NUM_SCORES = tProfile::MAX_SONGS * tProfile::NUM_PARTS * tProfile::NUM_DIFFICULTIES;
constexpr long NUM_COOP = tProfile::MAX_SONGS * tProfile::NUM_DIFFICULTIES;
const int32_t s_DaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Every word of a record is signed.
void PutWord(unsigned char* p, int32_t v)
{
    SaveGame_PutWord(p, static_cast<uint32_t>(v));
}

// The cast back to signed restores negative values such as the -1 that stands for no programme.
int32_t Word(const unsigned char* p)
{
    return static_cast<int32_t>(SaveGame_GetWord(p));
}

// Slot of a day in the ring: day 400 lands in slot 35. The remainder of a negative number is
// negative in C++, so it is shifted up, and -1 gives 364.
long Ring(long DaysSinceZero)
{
    const long i = DaysSinceZero % tProfile::NUM_DAYS;
    return i < 0 ? i + tProfile::NUM_DAYS : i;
}

// The lag is kept in steps of 8 in one byte.
unsigned char LagByte(float Lag)
{
    // The fraction is cut off, so a lag of 100 gives 12.5, is stored as 12 and loads as 96. The
    // range test comes first because converting a float that does not fit an int32_t is undefined;
    // a NaN fails it too and is stored as 0.
    const float steps = Lag * 0.125f;
    return steps > -2147483648.0f && steps < 2147483648.0f ? static_cast<unsigned char>(static_cast<int32_t>(steps))
                                                           : 0;
}
} // namespace

tProfile::tProfile()
    : m_Active(false), m_PlayerName(), m_Scores(), m_Percents(), m_GroupCoopScores(), m_GroupCoopPercents(),
      m_BackingAndLead(), m_nGoldenNotes(0), m_Progress(0), m_LagValue(0.0f), m_SaveRaw()
{
    // The initialiser list must already have zeroed the day records, because the first ResetDay
    // reads slot 364 for its colour before that slot has been reset.
    Clear();
}

void tProfile::Clear()
{
    m_Active = false;
    std::memset(m_PlayerName, 0, sizeof m_PlayerName);
    std::memset(m_Scores, 0, sizeof m_Scores);
    std::memset(m_Percents, 0, sizeof m_Percents);
    std::memset(m_GroupCoopScores, 0, sizeof m_GroupCoopScores);
    std::memset(m_GroupCoopPercents, 0, sizeof m_GroupCoopPercents);
    std::memset(m_BackingAndLead, 0, sizeof m_BackingAndLead);
    m_nGoldenNotes = 0;
    m_Progress = 0;
    m_LagValue = 0.0f;
    // Every song starts in the mix. This is set here and not in ResetCalendar, so a calendar reset
    // caused by the clock leaves the player's choice of songs alone.
    std::memset(m_SaveRaw.m_FitnessMix, 1, sizeof m_SaveRaw.m_FitnessMix);
    ResetCalendar();
}

// ---- The stored record -----------------------------------------------------------------------------------------

long tProfile::Save(unsigned char* pData) const
{
    if (!pData)
        return RECORD_SIZE;
    // Gives the padding bytes a fixed value, so equal profiles produce equal records.
    std::memset(pData, 0, RECORD_SIZE);
    std::memcpy(pData + OFFSET_NAME, m_PlayerName, NAME_SIZE);
    // The tables are walked as flat arrays in the order song, part, difficulty, the same order
    // ScoreIndex computes. Changing the order of the dimensions would change the stored format.
    const int32_t* pScores = &m_Scores[0][0][0];
    const int8_t* pPercents = &m_Percents[0][0][0];
    for (long i = 0; i < NUM_SCORES; ++i)
    {
        PutWord(pData + OFFSET_SCORES + 4 * i, pScores[i]);
        pData[OFFSET_PERCENTS + i] = static_cast<unsigned char>(pPercents[i]);
    }
    for (long i = 0; i < MAX_SONGS; ++i)
        pData[OFFSET_BACKING_AND_LEAD + i] = m_BackingAndLead[i] ? 1 : 0;
    const int32_t* pCoop = &m_GroupCoopScores[0][0];
    const int8_t* pCoopPercents = &m_GroupCoopPercents[0][0];
    for (long i = 0; i < NUM_COOP; ++i)
    {
        PutWord(pData + OFFSET_COOP_SCORES + 4 * i, pCoop[i]);
        pData[OFFSET_COOP_PERCENTS + i] = static_cast<unsigned char>(pCoopPercents[i]);
    }
    pData[OFFSET_ACTIVE] = m_Active ? 1 : 0;
    // One byte is enough, as IncGoldenNotes stops counting at 200.
    pData[OFFSET_GOLDEN_NOTES] = static_cast<unsigned char>(m_nGoldenNotes);
    pData[OFFSET_PROGRESS] = static_cast<unsigned char>(m_Progress);
    pData[OFFSET_LAG] = LagByte(m_LagValue);

    unsigned char* pRaw = pData + OFFSET_RAW;
    const tSaveRaw& raw = m_SaveRaw;
    // The order of these six words is part of the format; IsValidRecord and Load read them by
    // position.
    const int32_t head[6] = {
        raw.m_LastValidDaySinceZero,        raw.m_WDayZero, raw.m_DayZero, raw.m_YearZero, raw.m_TodayInDaysSinceZero,
        raw.m_TargetStartDayInDaysSinceZero};
    for (int i = 0; i < 6; ++i)
        PutWord(pRaw + 4 * i, head[i]);
    for (long d = 0; d < NUM_DAYS; ++d)
    {
        const tShapeUpDay& day = raw.m_Day[d];
        unsigned char* p = pRaw + RAW_DAYS + RAW_DAY_SIZE * d;
        PutWord(p, day.m_Energy);
        PutWord(p + 4, day.m_Target);
        PutWord(p + 8, day.m_TargetPerSession);
        PutWord(p + 12, day.m_ProgramEnergy);
        // These land at bytes 16 to 22 of the day and the track IDs at 23 to 30; Load picks them
        // up by the same numbers.
        const int8_t bytes[7] = {day.m_ProgramLevel,    day.m_ProgramWeek,   day.m_DayColour,  day.m_Frequency,
                                 day.m_SessionPosition, day.m_FitnessTracks, day.m_OtherTracks};
        for (int i = 0; i < 7; ++i)
            p[16 + i] = static_cast<unsigned char>(bytes[i]);
        for (int i = 0; i < 8; ++i)
            p[23 + i] = static_cast<unsigned char>(day.m_SessionTrackIDs[i]);
    }
    const int32_t program[7] = {raw.m_TargetEnergy,        raw.m_TargetDays,       raw.m_FitnessProgramLevel,
                                raw.m_FitnessProgramWeek,  raw.m_FitnessFrequency, raw.m_FitnessNumGymSongs,
                                raw.m_FitnessNumOtherSongs};
    for (int i = 0; i < 7; ++i)
        PutWord(pRaw + RAW_PROGRAM + 4 * i, program[i]);
    for (long i = 0; i < MAX_SONGS; ++i)
        pRaw[RAW_MIX + i] = static_cast<unsigned char>(raw.m_FitnessMix[i]);
    PutWord(pRaw + RAW_SUGGEST, raw.m_SuggestChangeProgram);
    return RECORD_SIZE;
}

bool tProfile::IsValidRecord(const unsigned char* pData)
{
    // The name must contain its terminating zero within the 49 bytes. A null record is refused as
    // well.
    if (!pData || !std::memchr(pData + OFFSET_NAME, 0, NAME_SIZE))
        return false;
    const auto percentOK = [](unsigned char byte)
    {
        // The byte is read as signed, as Load will store it: 200 becomes -56 and fails the lower
        // bound.
        const int8_t percent = static_cast<int8_t>(byte);
        return percent >= 0 && percent <= 100;
    };
    for (long i = 0; i < NUM_SCORES; ++i)
        if (!percentOK(pData[OFFSET_PERCENTS + i]))
            return false;
    for (long i = 0; i < NUM_COOP; ++i)
        if (!percentOK(pData[OFFSET_COOP_PERCENTS + i]))
            return false;

    // The calendar: every day number the calendar indexes by lies within it, and day zero is a real date.
    const unsigned char* pRaw = pData + OFFSET_RAW;
    // Same order as the head words in Save. The last prepared day needs no lower bound of its own,
    // since today must be at least 0 and no later than it.
    const long last = Word(pRaw), weekday = Word(pRaw + 4), dayZero = Word(pRaw + 8), year = Word(pRaw + 12);
    const long today = Word(pRaw + 16), start = Word(pRaw + 20);
    // The year is tested first, so DaysInYear only sees years in range. Day zero is a 0-based day
    // of the year: 365 passes in 2024, a leap year, but not in 2023.
    if (year < MIN_YEAR || year > MAX_YEAR || dayZero < 0 || dayZero >= DaysInYear(year) || weekday < 0 ||
        weekday > 6 || today < 0 || today > last || start < 0)
        return false;
    for (long d = 0; d < NUM_DAYS; ++d)
        for (int i = 0; i < 8; ++i)
        {
            // Byte 23 is where the track IDs start within a day; -1 marks an empty place and is
            // allowed.
            const int8_t song = static_cast<int8_t>(pRaw[RAW_DAYS + RAW_DAY_SIZE * d + 23 + i]);
            if (song < -1 || song >= MAX_SONGS)
                return false;
        }
    return true;
}

long tProfile::Load(const unsigned char* pData)
{
    if (!pData)
        return RECORD_SIZE;
    std::memcpy(m_PlayerName, pData + OFFSET_NAME, NAME_SIZE);
    // Ends the name even if the caller skipped IsValidRecord, as GetName hands the buffer out as a
    // C string.
    m_PlayerName[NAME_SIZE - 1] = '\0';
    int32_t* pScores = &m_Scores[0][0][0];
    int8_t* pPercents = &m_Percents[0][0][0];
    for (long i = 0; i < NUM_SCORES; ++i)
    {
        pScores[i] = Word(pData + OFFSET_SCORES + 4 * i);
        pPercents[i] = static_cast<int8_t>(pData[OFFSET_PERCENTS + i]);
    }
    for (long i = 0; i < MAX_SONGS; ++i)
        m_BackingAndLead[i] = pData[OFFSET_BACKING_AND_LEAD + i] != 0;
    int32_t* pCoop = &m_GroupCoopScores[0][0];
    int8_t* pCoopPercents = &m_GroupCoopPercents[0][0];
    for (long i = 0; i < NUM_COOP; ++i)
    {
        pCoop[i] = Word(pData + OFFSET_COOP_SCORES + 4 * i);
        pCoopPercents[i] = static_cast<int8_t>(pData[OFFSET_COOP_PERCENTS + i]);
    }
    m_Active = pData[OFFSET_ACTIVE] != 0;
    m_nGoldenNotes = pData[OFFSET_GOLDEN_NOTES];
    m_Progress = pData[OFFSET_PROGRESS];
    // Reverses LagByte, giving multiples of 8 from 0 to 2040.
    m_LagValue = static_cast<float>(pData[OFFSET_LAG]) * 8.0f;

    const unsigned char* pRaw = pData + OFFSET_RAW;
    tSaveRaw& raw = m_SaveRaw;
    raw.m_LastValidDaySinceZero = Word(pRaw);
    raw.m_WDayZero = Word(pRaw + 4);
    raw.m_DayZero = Word(pRaw + 8);
    raw.m_YearZero = Word(pRaw + 12);
    raw.m_TodayInDaysSinceZero = Word(pRaw + 16);
    raw.m_TargetStartDayInDaysSinceZero = Word(pRaw + 20);
    for (long d = 0; d < NUM_DAYS; ++d)
    {
        tShapeUpDay& day = raw.m_Day[d];
        const unsigned char* p = pRaw + RAW_DAYS + RAW_DAY_SIZE * d;
        day.m_Energy = Word(p);
        day.m_Target = Word(p + 4);
        day.m_TargetPerSession = Word(p + 8);
        day.m_ProgramEnergy = Word(p + 12);
        day.m_ProgramLevel = static_cast<int8_t>(p[16]);
        day.m_ProgramWeek = static_cast<int8_t>(p[17]);
        day.m_DayColour = static_cast<int8_t>(p[18]);
        day.m_Frequency = static_cast<int8_t>(p[19]);
        day.m_SessionPosition = static_cast<int8_t>(p[20]);
        day.m_FitnessTracks = static_cast<int8_t>(p[21]);
        day.m_OtherTracks = static_cast<int8_t>(p[22]);
        for (int i = 0; i < 8; ++i)
            day.m_SessionTrackIDs[i] = static_cast<int8_t>(p[23 + i]);
    }
    raw.m_TargetEnergy = Word(pRaw + RAW_PROGRAM);
    raw.m_TargetDays = Word(pRaw + RAW_PROGRAM + 4);
    raw.m_FitnessProgramLevel = Word(pRaw + RAW_PROGRAM + 8);
    raw.m_FitnessProgramWeek = Word(pRaw + RAW_PROGRAM + 12);
    raw.m_FitnessFrequency = Word(pRaw + RAW_PROGRAM + 16);
    raw.m_FitnessNumGymSongs = Word(pRaw + RAW_PROGRAM + 20);
    raw.m_FitnessNumOtherSongs = Word(pRaw + RAW_PROGRAM + 24);
    for (long i = 0; i < MAX_SONGS; ++i)
        raw.m_FitnessMix[i] = static_cast<int8_t>(pRaw[RAW_MIX + i]);
    raw.m_SuggestChangeProgram = Word(pRaw + RAW_SUGGEST);
    // Has to come last, since it works on the calendar just read. It adds no energy but steps
    // through the days that passed since the record was saved, and if the clock is now behind the
    // stored day it resets the calendar.
    UpdateEnergy(0);
    return RECORD_SIZE;
}

// ---- Names and scores ------------------------------------------------------------------------------------------

void tProfile::SetName(const char* pName)
{
    // The copy stops at the name's end or after 49 bytes; a name that does not end within them is cut to 48 at a
    // character boundary.
    std::memset(m_PlayerName, 0, sizeof m_PlayerName);
    // A null name leaves the name empty, as the buffer has just been cleared.
    if (pName)
        ZQFont_EncodeStringNCopy(reinterpret_cast<unsigned char*>(m_PlayerName),
                                 reinterpret_cast<const unsigned char*>(pName), NAME_SIZE);
}

const char* tProfile::GetName() const
{
    return m_Active ? m_PlayerName : nullptr;
}

// The assertion only reports; the returned flag is what keeps callers from indexing outside the
// tables.
bool tProfile::ValidSong(long SongID)
{
    const bool bValid = SongID >= 0 && SongID < MAX_SONGS;
    ZQASSERTL(bValid, ASSERT_CONDITION, "SongID >= 0 && SongID < tSongs::MAX_SONGID");
    return bValid;
}

bool tProfile::ValidDifficulty(long eDifficulty)
{
    const bool bValid = eDifficulty >= 0 && eDifficulty < NUM_DIFFICULTIES;
    ZQASSERTL(bValid, ASSERT_CONDITION, "eDifficulty >= 0 && eDifficulty < 3");
    return bValid;
}

// Flat position in the score and percentage tables, with backing as part 0 and lead as part 1.
// Song 2, lead, difficulty 2 gives (2 * 2 + 1) * 3 + 2 = 17. The arguments must have been checked
// by the caller.
long tProfile::ScoreIndex(long SongID, bool Backing, long eDifficulty)
{
    return (SongID * NUM_PARTS + (Backing ? 0 : 1)) * NUM_DIFFICULTIES + eDifficulty;
}

// Out-of-range indices are reported and then ignored: the tables hold exactly 50 songs and 3 difficulties.
void tProfile::SetScoreAndPercent(long SongID, bool Backing, long eDifficulty, long Score, long Percent)
{
    // Callers must keep the percentage within 0 to 100, because IsValidRecord refuses a whole
    // record over one value outside it.
    ZQASSERTL(Percent >= 0 && Percent <= 100, ASSERT_CONDITION, "Percent >= 0 && Percent <= 100");
    ZQASSERTL(Score >= 0, ASSERT_CONDITION, "Score >= 0");
    if (!ValidSong(SongID) || !ValidDifficulty(eDifficulty))
        return;
    // The old entry is replaced without a comparison, so keeping only the best result is up to the
    // caller.
    const long i = ScoreIndex(SongID, Backing, eDifficulty);
    (&m_Scores[0][0][0])[i] = static_cast<int32_t>(Score);
    (&m_Percents[0][0][0])[i] = static_cast<int8_t>(Percent);
}

long tProfile::GetScore(long SongID, bool Backing, long eDifficulty) const
{
    // A bad index gives 0, the same answer as a song with no score yet.
    if (!ValidSong(SongID) || !ValidDifficulty(eDifficulty))
        return 0;
    return (&m_Scores[0][0][0])[ScoreIndex(SongID, Backing, eDifficulty)];
}

long tProfile::GetPercent(long SongID, bool Backing, long eDifficulty) const
{
    if (!ValidSong(SongID) || !ValidDifficulty(eDifficulty))
        return 0;
    return (&m_Percents[0][0][0])[ScoreIndex(SongID, Backing, eDifficulty)];
}

void tProfile::SetCoopScoreAndPercent(long SongID, long eDifficulty, long Score, long Percent)
{
    ZQASSERTL(Percent >= 0 && Percent <= 100, ASSERT_CONDITION, "Percent >= 0 && Percent <= 100");
    ZQASSERTL(Score >= 0, ASSERT_CONDITION, "Score >= 0");
    if (!ValidSong(SongID) || !ValidDifficulty(eDifficulty))
        return;
    // Co-op results have no part dimension, so they are indexed directly without ScoreIndex.
    m_GroupCoopScores[SongID][eDifficulty] = static_cast<int32_t>(Score);
    m_GroupCoopPercents[SongID][eDifficulty] = static_cast<int8_t>(Percent);
}

long tProfile::GetCoopScore(long SongID, long eDifficulty) const
{
    return ValidSong(SongID) && ValidDifficulty(eDifficulty) ? m_GroupCoopScores[SongID][eDifficulty] : 0;
}

long tProfile::GetCoopPercent(long SongID, long eDifficulty) const
{
    return ValidSong(SongID) && ValidDifficulty(eDifficulty) ? m_GroupCoopPercents[SongID][eDifficulty] : 0;
}

void tProfile::SetBackingAndLeadCompleted(long SongID)
{
    if (!ValidSong(SongID))
        return;
    m_BackingAndLead[SongID] = true;
    // Counting the flags afresh, instead of keeping a counter, means that singing the same song
    // again does not count twice.
    long count = 0;
    for (bool bSung : m_BackingAndLead)
        count += bSung ? 1 : 0;
    // Unlock is called again on every later completion, not just when the count first reaches the
    // limit.
    if (count >= 1)
        tTrophies::Get().Unlock(tTrophies::ACH_TEAMWORK);
    if (count >= 15)
        tTrophies::Get().Unlock(tTrophies::ACH_PERFECT_HARMONY);
}

bool tProfile::GetBackingAndLeadCompleted(long SongID) const
{
    return ValidSong(SongID) && m_BackingAndLead[SongID];
}

void tProfile::IncGoldenNotes()
{
    if (m_nGoldenNotes < MAX_GOLDEN_NOTES)
        ++m_nGoldenNotes;
    // The 200th note unlocks the trophy; further notes leave the count at 200 and call Unlock
    // again.
    if (m_nGoldenNotes == MAX_GOLDEN_NOTES)
        tTrophies::Get().Unlock(tTrophies::ACH_GOLDEN_DISC);
}

// ---- Dates -----------------------------------------------------------------------------------------------------

long tProfile::DaysInYear(long Year)
{
    // Gregorian leap years: 2000 and 2024 have 366 days, 1900 and 2023 have 365.
    if (Year % 400 == 0)
        return 366;
    if (Year % 100 == 0 || Year % 4 != 0)
        return 365;
    return 366;
}

long tProfile::GetNumDaysInMonth(long Month, long Year)
{
    // Month 1 is February, the one month whose length does not come from the table. A month
    // outside 0 to 11 has 0 days.
    if (Month == 1)
        return DaysInYear(Year) == 366 ? 29 : 28;
    return Month >= 0 && Month < 12 ? s_DaysInMonth[Month] : 0;
}

long tProfile::GetDateInDaysSinceZero(long Year, long Month, long Day) const
{
    // Becomes the 0-based day of the year by adding the lengths of the months before.
    long d = Day;
    for (long m = 0; m < Month && m < 12; ++m)
        d += GetNumDaysInMonth(m, Year);
    const long yearZero = m_SaveRaw.m_YearZero;
    // Within year zero a date before day zero gives a negative count; any earlier year gives plain
    // -1.
    if (Year == yearZero)
        return d - m_SaveRaw.m_DayZero;
    if (Year < yearZero)
        return -1;
    // Days left in year zero, then whole years, then the day of the year. With day zero on 30
    // December 2023 (day 363), 2 January 2024 gives 365 - 363 = 2, plus 1, so 3.
    long days = DaysInYear(yearZero) - m_SaveRaw.m_DayZero;
    for (long y = yearZero + 1; y < Year; ++y)
        days += DaysInYear(y);
    return days + d;
}

// The inverse of GetDateInDaysSinceZero, with month and day 0-based. For day zero on 30 December
// 2023, count 3 exceeds the 2 days left in that year, leaves 1 and yields year 2024, month 0, day
// 1.
void tProfile::GetDate(long DaysSinceZero, long& Year, long& Month, long& Day) const
{
    long year = m_SaveRaw.m_YearZero;
    long n = DaysSinceZero;
    const long restOfYearZero = DaysInYear(year) - m_SaveRaw.m_DayZero;
    if (n >= restOfYearZero)
    {
        n -= restOfYearZero;
        ++year;
        while (n >= DaysInYear(year))
        {
            n -= DaysInYear(year);
            ++year;
        }
    }
    else
        n += m_SaveRaw.m_DayZero;
    long month = 0;
    // Stopping at month 11 keeps the month valid whatever the count.
    while (month < 11 && n >= GetNumDaysInMonth(month, year))
    {
        n -= GetNumDaysInMonth(month, year);
        ++month;
    }
    Year = year;
    Month = month;
    Day = n;
}

long tProfile::GetTodayInDaysSinceZero()
{
    const tZQRTC* pDate = SaveGame_GetDate();
    // The clock's month and day start at 1, the calendar's at 0.
    const long today = GetDateInDaysSinceZero(pDate->m_Year, pDate->m_Month - 1, pDate->m_Day - 1);
    // The stored current day is not moved here; only UpdateEnergy steps it forward, so that no day
    // in between is skipped.
    if (today >= m_SaveRaw.m_TodayInDaysSinceZero)
        return today;
    // The clock has gone back.
    if (SaveGame_IsFitnessDebug())
        return m_SaveRaw.m_TodayInDaysSinceZero;
    // All day records are wiped and today becomes day zero, hence the 0. Callers should ask for
    // today before they write calendar fields or work out day numbers.
    ResetCalendar();
    return 0;
}

// ---- The calendar ----------------------------------------------------------------------------------------------

void tProfile::ResetCalendar()
{
    tSaveRaw& raw = m_SaveRaw;
    raw.m_FitnessProgramLevel = -1;
    raw.m_FitnessProgramWeek = 0;
    raw.m_TargetEnergy = raw.m_TargetDays = raw.m_FitnessFrequency = 0;
    raw.m_FitnessNumGymSongs = raw.m_FitnessNumOtherSongs = 0;
    const tZQRTC* pDate = SaveGame_GetDate();
    raw.m_WDayZero = pDate->m_DayOfWeek;
    raw.m_DayZero = pDate->m_DayOfYear;
    raw.m_YearZero = pDate->m_Year;
    // Days 0 to 27 count as prepared, although all 365 slots are cleared below.
    raw.m_LastValidDaySinceZero = PREPARED_DAYS - 1;
    raw.m_TodayInDaysSinceZero = 0;
    raw.m_TargetStartDayInDaysSinceZero = 0;
    // Ascending order matters, because ResetDay takes the colour from the slot before. Slot 0
    // looks at the old slot 364, and the others then inherit its colour, as no cleared day has a
    // session target.
    for (long i = 0; i < NUM_DAYS; ++i)
        ResetDay(i);
    raw.m_SuggestChangeProgram = -1;
}

// Takes a ring slot, not a day number; callers with a day number pass it through Ring first.
void tProfile::ResetDay(long i)
{
    if (i < 0 || i >= NUM_DAYS)
        return;
    tShapeUpDay& day = m_SaveRaw.m_Day[i];
    // Slot 0 follows slot 364, so the colours run on when the ring wraps.
    const tShapeUpDay& before = m_SaveRaw.m_Day[i == 0 ? NUM_DAYS - 1 : i - 1];
    day.m_Energy = day.m_Target = day.m_TargetPerSession = day.m_ProgramEnergy = 0;
    day.m_ProgramLevel = day.m_ProgramWeek = -1;
    day.m_Frequency = day.m_SessionPosition = day.m_FitnessTracks = day.m_OtherTracks = 0;
    std::memset(day.m_SessionTrackIDs, -1, sizeof day.m_SessionTrackIDs);
    // The colour flips after each day with a session target, so the days up to and including a
    // session share one colour. If the day before has a target and colour 1, this day gets 0.
    day.m_DayColour = before.m_TargetPerSession >= 1 ? static_cast<int8_t>(!before.m_DayColour) : before.m_DayColour;
}

long tProfile::GetMaxDay() const
{
    return m_SaveRaw.m_LastValidDaySinceZero;
}

// The ring holds 365 days ending at the last prepared one: with day 400 last, the oldest is 36.
// During the first year the result is held at 0.
long tProfile::GetMinDay() const
{
    const long first = m_SaveRaw.m_LastValidDaySinceZero - (NUM_DAYS - 1);
    return first > 0 ? first : 0;
}

tShapeUpDay* tProfile::GetDay(long DaysSinceZero)
{
    // Outside this window the slot belongs to another day, so null is returned instead of the
    // wrong record.
    if (DaysSinceZero < GetMinDay() || DaysSinceZero > GetMaxDay())
        return nullptr;
    return &m_SaveRaw.m_Day[Ring(DaysSinceZero)];
}

tShapeUpDay* tProfile::GetToday()
{
    return GetDay(GetTodayInDaysSinceZero());
}

long tProfile::GetEnergy(long DaysSinceZero)
{
    const tShapeUpDay* pDay = GetDay(DaysSinceZero);
    return pDay ? pDay->m_Energy : 0;
}

tShapeUpDay* tProfile::GetFutureDay(long DaysIntoFuture)
{
    const long target = GetTodayInDaysSinceZero() + DaysIntoFuture;
    // Days are prepared one by one in order, since each takes its colour from the day before.
    // Every new day overwrites the record from 365 days earlier.
    while (target > m_SaveRaw.m_LastValidDaySinceZero)
    {
        ++m_SaveRaw.m_LastValidDaySinceZero;
        ResetDay(Ring(m_SaveRaw.m_LastValidDaySinceZero));
    }
    return GetDay(target);
}

void tProfile::NextDay()
{
    // Puts the calendar one day ahead of the clock. In the fitness debug mode
    // GetTodayInDaysSinceZero then keeps to the stored day, so repeated calls go on day by day;
    // outside it, the next request for today would reset the calendar.
    UpdateEnergy(0, GetTodayInDaysSinceZero() + 1);
}

void tProfile::UpdateEnergy(long AmountBurnt)
{
    UpdateEnergy(AmountBurnt, GetTodayInDaysSinceZero());
}

void tProfile::UpdateEnergy(long AmountBurnt, long Today)
{
    tSaveRaw& raw = m_SaveRaw;
    const tShapeUpDay* pCurrent = GetDay(raw.m_TodayInDaysSinceZero);
    // Read before the loop, because the programme's running total has to be copied into the
    // prepared days that follow.
    const int32_t carry = pCurrent ? pCurrent->m_ProgramEnergy : 0;
    while (raw.m_TodayInDaysSinceZero < Today)
    {
        const tShapeUpDay* pLeaving = GetDay(raw.m_TodayInDaysSinceZero);
        // Leaving a session day is the moment to judge the programme. SuggestProgram looks up the
        // day to judge by itself, starting from the clock's yesterday, and its direction is not
        // needed here.
        if (pLeaving && pLeaving->m_TargetPerSession > 0)
        {
            long dir = 0;
            raw.m_SuggestChangeProgram = static_cast<int32_t>(SuggestProgram(dir));
        }
        ++raw.m_TodayInDaysSinceZero;
        if (raw.m_TodayInDaysSinceZero > raw.m_LastValidDaySinceZero)
        {
            // A day beyond the prepared ones starts blank, without the carried total.
            ResetDay(Ring(raw.m_TodayInDaysSinceZero));
            raw.m_LastValidDaySinceZero = raw.m_TodayInDaysSinceZero;
        }
        else if (tShapeUpDay* pPrepared = GetDay(raw.m_TodayInDaysSinceZero))
        {
            // A prepared day keeps its targets and level; only the energies are set. Moving from
            // day 5 with a programme total of 300 to day 7 with 50 burnt leaves day 7 with an
            // energy of 50 and a total of 350.
            pPrepared->m_Energy = 0;
            pPrepared->m_ProgramEnergy = carry;
        }
    }
    if (tShapeUpDay* pToday = GetDay(Today))
    {
        pToday->m_Energy += static_cast<int32_t>(AmountBurnt);
        pToday->m_ProgramEnergy += static_cast<int32_t>(AmountBurnt);
    }
    if (Today > raw.m_LastValidDaySinceZero)
        raw.m_LastValidDaySinceZero = static_cast<int32_t>(Today);
}

// Judges the latest session day before today by its running totals. With a target of 1000, a total
// of 1001 suggests one level up, 750 to 1000 the same level and 749 one level down, within levels
// 0 to 4. Dir is written only when the level changes, so the caller must set it beforehand; -1
// means no session day was found.
long tProfile::SuggestProgram(long& Dir)
{
    const long yesterday = GetTodayInDaysSinceZero() - 1;
    const tShapeUpDay* pDay = nullptr;
    for (long d = yesterday; d >= GetMinDay() && !pDay; --d)
    {
        const tShapeUpDay* pCandidate = GetDay(d);
        if (pCandidate && pCandidate->m_TargetPerSession != 0)
            pDay = pCandidate;
    }
    if (!pDay)
        return -1;
    long level = pDay->m_ProgramLevel;
    if (pDay->m_ProgramEnergy > pDay->m_Target)
    {
        // Level 4 is the highest programme there is.
        if (level < 4)
        {
            ++level;
            Dir = 1;
        }
    }
    else if (level > 0 && pDay->m_ProgramEnergy < 0.75 * pDay->m_Target)
    {
        --level;
        Dir = -1;
    }
    return level;
}

void tProfile::SetProgram(long ProgramLevel, long ProgramWeek, long TargetEnergy, long TargetDays, long Frequency,
                          long NumGymSongs, long NumOtherSongs)
{
    tSaveRaw& raw = m_SaveRaw;
    // Must stay the first step: asking for today may reset the calendar, which would wipe
    // programme fields written before it.
    raw.m_TargetStartDayInDaysSinceZero = static_cast<int32_t>(GetTodayInDaysSinceZero());
    raw.m_FitnessProgramLevel = static_cast<int32_t>(ProgramLevel);
    raw.m_FitnessProgramWeek = static_cast<int32_t>(ProgramWeek);
    raw.m_TargetEnergy = static_cast<int32_t>(TargetEnergy);
    raw.m_TargetDays = static_cast<int32_t>(TargetDays);
    raw.m_FitnessFrequency = static_cast<int32_t>(Frequency);
    raw.m_FitnessNumGymSongs = static_cast<int32_t>(NumGymSongs);
    raw.m_FitnessNumOtherSongs = static_cast<int32_t>(NumOtherSongs);
    // The new programme's total starts from what was burnt today and drops the total of the
    // programme before.
    if (tShapeUpDay* pToday = GetToday())
        pToday->m_ProgramEnergy = pToday->m_Energy;
}

// ---- Shared ----------------------------------------------------------------------------------------------------

tProfileShared::tProfileShared() : m_LastUsedGroup(-1)
{
    // Filling with -1 works because each entry is a single byte; -1 stands for nobody.
    std::memset(m_LastUsedPlayerPerController, -1, sizeof m_LastUsedPlayerPerController);
}
