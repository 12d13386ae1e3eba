// A profile's stored record, its names and scores, and its fitness calendar on a calendar the test sets.
#include "Code/SaveGame/Profile.h"

#include "SaveTestSupport.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Reads four bytes as a word stored high byte first. The tests look at records only through this,
// so the expected byte order is fixed here and not by the machine's own.
int32_t ProfileWord(const unsigned char* p)
{
    // The bytes are widened to unsigned before the shift, because a byte of 0x80 or more moved up
    // by 24 as an int would run into the sign bit.
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

class ProfileTest : public ::testing::Test
{
  protected:
    // Saves a profile into a buffer one byte longer than a record. The extra 0xAB is a guard: a
    // Save that writes past its size changes it. The guard is then dropped, so that two results
    // compare as plain records. The checks are EXPECTs because an ASSERT cannot be used in a
    // function that returns a value.
    std::vector<unsigned char> Record(const tProfile& rProfile)
    {
        std::vector<unsigned char> record(tProfile::RECORD_SIZE + 1, 0xAB);
        EXPECT_EQ(rProfile.Save(record.data()), tProfile::RECORD_SIZE);
        EXPECT_EQ(record.back(), 0xAB) << "the record ends where it says";
        record.pop_back();
        return record;
    }

    tSaveClock m_Clock;
    std::unique_ptr<tProfile> m_pProfile = std::make_unique<tProfile>();
};

TEST_F(ProfileTest, TheRecordHoldsEachValueAtItsPlace)
{
    // Without a buffer Save still reports the size of a record, which the ten-record chunks of the
    // game's save depend on.
    EXPECT_EQ(m_pProfile->Save(nullptr), 14141);
    tProfile& p = *m_pProfile;
    p.SetActive(true);
    p.SetName("Ada");
    // The song, part and difficulty are the last of their tables and the next call's are the
    // first, so a table that is too short or starts at the wrong place shows at one of its ends.
    p.SetScoreAndPercent(49, false, 2, 0x01020304, 99);
    p.SetScoreAndPercent(0, true, 0, 77, 7);
    p.SetCoopScoreAndPercent(49, 2, 555, 55);
    p.SetBackingAndLeadCompleted(3);
    p.IncGoldenNotes();
    p.IncGoldenNotes();
    p.SetProgress(9);
    p.SetLagValue(20.0f);
    const std::vector<unsigned char> record = Record(p);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data()), "Ada");
    // Scores follow the 49 bytes of the name, indexed by (song * 2 + part) * 3 + difficulty with
    // backing as part 0 and lead as part 1. Here that is 299, the last of 300 words: it starts at
    // 49 + 1196 = 1245 and ends where the percentages begin, at 1249.
    EXPECT_EQ(ProfileWord(&record[49 + 4 * ((49 * 2 + 1) * 3 + 2)]), 0x01020304) << "song 49, lead part, hard";
    EXPECT_EQ(record[1249 + (49 * 2 + 1) * 3 + 2], 99);
    EXPECT_EQ(ProfileWord(&record[49]), 77) << "song 0, backing part, easy";
    EXPECT_EQ(record[1249], 7);
    EXPECT_EQ(record[1549 + 3], 1);
    // Co-op scores have no part, so the index is song * 3 + difficulty: 149 here, the last word
    // before the co-op percentages at 2199.
    EXPECT_EQ(ProfileWord(&record[1599 + 4 * (49 * 3 + 2)]), 555);
    EXPECT_EQ(record[2199 + 49 * 3 + 2], 55);
    EXPECT_EQ(record[2349], 1);
    EXPECT_EQ(record[2350], 2);
    EXPECT_EQ(record[2351], 9);
    EXPECT_EQ(record[2352], 2) << "20 in steps of 8";
    EXPECT_EQ(ProfileWord(&record[2353 + 12]), 2024) << "the calendar starts today";
    // The last prepared day: a new calendar has days 0 to 27 ready, four weeks with today as the
    // first.
    EXPECT_EQ(ProfileWord(&record[2353]), 27);
    // The days start 24 bytes into the calendar and the first session song is byte 23 of a day;
    // 0xFF is -1 as a signed byte.
    EXPECT_EQ(record[2353 + 24 + 23], 0xFF) << "no session songs";
    EXPECT_EQ(record[2353 + 11732], 1) << "every song in the fitness mix";
    EXPECT_EQ(ProfileWord(&record[2353 + 11784]), -1);
    EXPECT_TRUE(tProfile::IsValidRecord(record.data()));
}

TEST_F(ProfileTest, ARecordLoadsBackAsItWasSavedButForTheLagsSteps)
{
    m_pProfile->SetActive(true);
    m_pProfile->SetName("Grace");
    m_pProfile->SetScoreAndPercent(12, true, 1, 4321, 65);
    m_pProfile->SetLagValue(20.0f);
    // GetFutureDay counts from today. The calendar is new and today is day 0, so this is the same
    // day that GetDay(3) returns from the loaded profile below.
    m_pProfile->GetFutureDay(3)->m_Target = 250;
    const std::vector<unsigned char> record = Record(*m_pProfile);
    tProfile loaded;
    EXPECT_EQ(loaded.Load(record.data()), 14141);
    // 20 is stored as 2 steps of 8, and the remainder of 4 is lost on the way back.
    EXPECT_EQ(loaded.GetLagValue(), 16.0f);
    loaded.SetLagValue(20.0f);
    EXPECT_EQ(Record(loaded), record);
    EXPECT_STREQ(loaded.GetName(), "Grace");
    EXPECT_EQ(loaded.GetScore(12, true, 1), 4321);
    EXPECT_EQ(loaded.GetDay(3)->m_Target, 250);
    // A profile nobody has set up must survive the round trip too, its inactive state included.
    tProfile cleared;
    tProfile copy;
    copy.Load(Record(cleared).data());
    EXPECT_EQ(Record(copy), Record(cleared));
    EXPECT_EQ(copy.GetName(), nullptr) << "an inactive profile has no name";
}

TEST_F(ProfileTest, NamesKeepAtMostFortyEightBytesAndWholeCharacters)
{
    const std::string long_name(60, 'n');
    m_pProfile->SetActive(true);
    m_pProfile->SetName(long_name.c_str());
    // The name's field is 49 bytes and the last is kept for the terminator, so 60 letters are cut
    // to 48.
    EXPECT_EQ(std::string(m_pProfile->GetName()), std::string(48, 'n'));
    // 47 plain bytes and a two-byte character: the character does not fit and is dropped whole.
    const std::string encoded = std::string(47, 'a') + "\xA9\x41" + "b";
    m_pProfile->SetName(encoded.c_str());
    // The two-byte character would need bytes 48 and 49. Copying ends there: the "b" after it
    // would fit by itself, but is not pulled forward into the gap.
    EXPECT_EQ(std::string(m_pProfile->GetName()), std::string(47, 'a'));
    // A null name empties the name of an active profile, which is different from the null that
    // GetName returns for an inactive one.
    m_pProfile->SetName(nullptr);
    EXPECT_STREQ(m_pProfile->GetName(), "");
}

TEST_F(ProfileTest, ScoresOutsideTheTablesAreReportedAndIgnored)
{
    // Collects the assertion messages of the calls below, so that the test can go on and look at
    // them.
    tAssertCapture asserts;
    const std::vector<unsigned char> before = Record(*m_pProfile);
    m_pProfile->SetScoreAndPercent(50, false, 0, 1, 1);
    m_pProfile->SetScoreAndPercent(-1, false, 0, 1, 1);
    m_pProfile->SetScoreAndPercent(0, false, 3, 1, 1);
    m_pProfile->SetCoopScoreAndPercent(50, 0, 1, 1);
    m_pProfile->SetBackingAndLeadCompleted(50);
    // The whole record is compared because a wrong index need not leave it: difficulty 3 of song
    // 0's lead part would be entry 6, which is song 1's easy backing score.
    EXPECT_EQ(Record(*m_pProfile), before);
    EXPECT_TRUE(asserts.Saw("SongID >= 0 && SongID < tSongs::MAX_SONGID"));
    EXPECT_EQ(m_pProfile->GetScore(50, false, 0), 0);
    // Forgets the earlier messages, so that those seen from here on come from the calls below.
    asserts.Clear();
    m_pProfile->SetScoreAndPercent(1, false, 0, 10, 101);
    EXPECT_TRUE(asserts.Saw("Percent >= 0 && Percent <= 100"));
    m_pProfile->SetScoreAndPercent(1, false, 0, -10, 10);
    EXPECT_TRUE(asserts.Saw("Score >= 0"));
}

TEST(ProfileDates, YearsAndMonths)
{
    // Every fourth year is a leap year, except for centuries that 400 does not divide: 1900 and
    // 2100 have 365 days, 2000 and 2400 have 366.
    const struct
    {
        long year, days;
    } years[] = {{2000, 366}, {1900, 365}, {2012, 366}, {2011, 365}, {2100, 365}, {2400, 366}};
    for (const auto& y : years)
        EXPECT_EQ(tProfile::DaysInYear(y.year), y.days) << y.year;
    // Months count from 0: month 1 is February, 8 is September and 11 is December.
    EXPECT_EQ(tProfile::GetNumDaysInMonth(1, 2012), 29);
    EXPECT_EQ(tProfile::GetNumDaysInMonth(1, 1900), 28);
    EXPECT_EQ(tProfile::GetNumDaysInMonth(11, 2011), 31);
    EXPECT_EQ(tProfile::GetNumDaysInMonth(8, 2011), 30);
}

TEST_F(ProfileTest, DaysSinceZeroAndDatesAreInverses)
{
    tSaveClock::SetDate(2023, 11, 20); // day zero: 20 November 2023
    m_pProfile->ResetCalendar();
    // The clock is set with months and days from 1, while the profile counts both from 0, so 20
    // November is month 10, day 19.
    EXPECT_EQ(m_pProfile->GetDateInDaysSinceZero(2023, 10, 19), 0);
    EXPECT_EQ(m_pProfile->GetDateInDaysSinceZero(2023, 10, 18), -1);
    // Any date before day zero gives -1, not a distance: 1 January 2022 is 688 days earlier and
    // gives the same as the day before.
    EXPECT_EQ(m_pProfile->GetDateInDaysSinceZero(2022, 0, 0), -1);
    EXPECT_EQ(m_pProfile->GetDateInDaysSinceZero(2024, 2, 0), 102) << "11 + 31 + 31 + 29 days to 1 March 2024";
    // Weekly steps up to day 1995 run into May 2029, across the leap days of 2024 and 2028 and
    // several ends of years.
    for (long d = 0; d < 2000; d += 7)
    {
        long year = 0, month = 0, day = 0;
        m_pProfile->GetDate(d, year, month, day);
        ASSERT_EQ(m_pProfile->GetDateInDaysSinceZero(year, month, day), d) << d;
    }
    long year = 0, month = 0, day = 0;
    m_pProfile->GetDate(102, year, month, day);
    EXPECT_EQ(year, 2024);
    EXPECT_EQ(month, 2);
    EXPECT_EQ(day, 0);
}

TEST_F(ProfileTest, TodayFollowsTheClockAndAClockGoneBackResetsTheCalendar)
{
    tSaveClock::SetDate(2024, 3, 1);
    m_pProfile->ResetCalendar();
    tSaveClock::AddDays(5);
    EXPECT_EQ(m_pProfile->GetTodayInDaysSinceZero(), 5);
    m_pProfile->UpdateEnergy(40);
    EXPECT_EQ(m_pProfile->GetEnergy(5), 40);
    // 3 March is still after day zero, but before day 5, which the calendar has already reached;
    // that alone makes it start again.
    tSaveClock::SetDate(2024, 3, 3);
    tSaveClock::SetFitnessDebug(true);
    EXPECT_EQ(m_pProfile->GetTodayInDaysSinceZero(), 5) << "the debug switch keeps the calendar's day";
    tSaveClock::SetFitnessDebug(false);
    EXPECT_EQ(m_pProfile->GetTodayInDaysSinceZero(), 0);
    EXPECT_EQ(m_pProfile->GetEnergy(5), 0) << "the calendar started again on the earlier day";
    // m_DayZero is the day of the year counted from 0: 31 + 29 + 2 = 62 for 3 March 2024.
    EXPECT_EQ(m_pProfile->GetSaveRaw().m_DayZero, 62);
}

TEST_F(ProfileTest, NewDaysAreResetAndPreparedDaysKeepTheirTargets)
{
    tSaveClock::SetDate(2024, 1, 1);
    m_pProfile->ResetCalendar();
    // Use the calendar up to its last prepared day, with energy on every day.
    for (int d = 0; d < 28; ++d)
    {
        m_pProfile->UpdateEnergy(10);
        tSaveClock::AddDays(1);
    }
    // The clock now stands on day 28, but the profile has not been asked since day 27, so no
    // further day has been prepared.
    ASSERT_EQ(m_pProfile->GetMaxDay(), 27);
    // Ten days later each new day is fresh.
    tSaveClock::AddDays(9); // today is day 37
    // An update with no energy is enough to bring the calendar up to the clock. The days skipped
    // since the last update, 28 to 36, have to be reset along with today.
    m_pProfile->UpdateEnergy(0);
    EXPECT_EQ(m_pProfile->GetMaxDay(), 37);
    for (long d = 28; d <= 37; ++d)
    {
        const tShapeUpDay* pDay = m_pProfile->GetDay(d);
        ASSERT_NE(pDay, nullptr) << d;
        EXPECT_EQ(pDay->m_Energy, 0) << d;
        EXPECT_EQ(pDay->m_ProgramLevel, -1) << d;
        EXPECT_EQ(pDay->m_SessionTrackIDs[7], -1) << d;
    }
    // Two weeks prepared ahead keep their targets when reached, with their energy cleared.
    m_pProfile->GetFutureDay(14);
    // 14 days from today, day 37, is day 51.
    EXPECT_EQ(m_pProfile->GetMaxDay(), 51);
    for (long d = 38; d <= 51; ++d)
    {
        tShapeUpDay* pDay = m_pProfile->GetDay(d);
        pDay->m_Target = static_cast<int32_t>(d * 10);
        pDay->m_Energy = 99;
    }
    tSaveClock::AddDays(14);
    m_pProfile->UpdateEnergy(0);
    for (long d = 38; d <= 51; ++d)
    {
        EXPECT_EQ(m_pProfile->GetDay(d)->m_Target, d * 10) << d;
        EXPECT_EQ(m_pProfile->GetDay(d)->m_Energy, 0) << d;
    }
    // Day -314 is 365 days before day 51, the length of the stored table, and before day zero: it
    // has to give null, not the entry of some other day.
    EXPECT_EQ(m_pProfile->GetDay(51 - 365), nullptr);
    EXPECT_EQ(m_pProfile->GetMinDay(), 0);
}

// Over its target a programme suggests the next level up to the highest, 4; below three quarters of it, the level
// below.
TEST_F(ProfileTest, AProgrammeDayBelowThreeQuartersOfItsTargetSuggestsALevelDown)
{
    tSaveClock::SetDate(2024, 5, 1);
    m_pProfile->ResetCalendar();
    // Today is day 3, so the suggestion is made from day 2.
    tSaveClock::AddDays(3);
    // The limits are exact: 75 of 100 keeps the level and 70 lowers it, 100 keeps it and 101
    // raises it. Levels 4 and 5 are not raised, and level 0 is not lowered. dir gives the
    // direction of the change, 0 where there is none.
    const struct
    {
        int32_t energy, target, level;
        long suggested, dir;
    } cases[] = {{70, 100, 3, 2, -1}, {100, 100, 3, 3, 0}, {101, 100, 3, 4, 1}, {101, 100, 4, 4, 0},
                 {101, 100, 5, 5, 0}, {10, 100, 0, 0, 0},  {75, 100, 2, 2, 0}};
    for (const auto& c : cases)
    {
        tShapeUpDay* pDay = m_pProfile->GetDay(2); // yesterday
        pDay->m_TargetPerSession = 50;
        pDay->m_ProgramEnergy = c.energy;
        pDay->m_Target = c.target;
        pDay->m_ProgramLevel = static_cast<int8_t>(c.level);
        long dir = 0;
        EXPECT_EQ(m_pProfile->SuggestProgram(dir), c.suggested) << c.energy << " of " << c.target;
        EXPECT_EQ(dir, c.dir) << c.energy << " of " << c.target;
    }
    // A day without a target per session was not part of a programme, whatever its other fields
    // still hold.
    m_pProfile->GetDay(2)->m_TargetPerSession = 0;
    long dir = 0;
    EXPECT_EQ(m_pProfile->SuggestProgram(dir), -1) << "no programme day";
}

TEST_F(ProfileTest, AProgrammeCountsFromToday)
{
    tSaveClock::SetDate(2024, 5, 1);
    m_pProfile->ResetCalendar();
    tSaveClock::AddDays(2);
    m_pProfile->UpdateEnergy(30);
    m_pProfile->SetProgram(2, 0, 700, 7, 3, 4, 1);
    // This is a reference into the profile, so the check after NextDay sees the new day through
    // it.
    const tSaveRaw& raw = m_pProfile->GetSaveRaw();
    EXPECT_EQ(raw.m_TargetStartDayInDaysSinceZero, 2);
    EXPECT_EQ(raw.m_FitnessProgramLevel, 2);
    EXPECT_EQ(raw.m_TargetEnergy, 700);
    EXPECT_EQ(raw.m_FitnessNumOtherSongs, 1);
    // Energy gained earlier on the day the programme is set counts towards it.
    EXPECT_EQ(m_pProfile->GetToday()->m_ProgramEnergy, 30);
    // The day moves on from 2 to 3 here although the clock stays where it is.
    m_pProfile->NextDay();
    EXPECT_EQ(raw.m_TodayInDaysSinceZero, 3);
}
} // namespace
