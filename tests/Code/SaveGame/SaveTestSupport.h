// Shared by the save system's tests: a storage folder with the save layer on it, a virtual clock and calendar
// for the save code, and the polling that runs the save utility's operations to their end.
#pragma once

#include "Code/SaveGame/SaveGameHooks.h"
#include "Code/SaveGame/SaveUtil.h"
#include "Platform/NAND/NAND.h"
#include "ZQSys/ZQSys.h"
#include "tests/support/SaveFolder.h"

#include <gtest/gtest.h>

#include <cstdint>

// The clocks the save code reads while a test runs: milliseconds and a calendar date, both set by the test.
class tSaveClock
{
  public:
    tSaveClock()
    {
        s_Now = 0;
        SetDate(2024, 3, 1);
        tSaveGameHooks hooks;
        hooks.pGetTime = [] { return s_Now; };
        hooks.pGetDate = [] { return &s_Date; };
        hooks.pIsFitnessDebug = [] { return s_bFitnessDebug; };
        hooks.pIsGroupCoop = [] { return s_bGroupCoop; };
        SaveGame_SetHooks(hooks);
    }
    ~tSaveClock()
    {
        SaveGame_SetHooks(tSaveGameHooks());
        s_bFitnessDebug = false;
        s_bGroupCoop = false;
    }
    tSaveClock(const tSaveClock&) = delete;
    tSaveClock& operator=(const tSaveClock&) = delete;

    static void SetTime(uint32_t Ms) { s_Now = Ms; }
    // Month and day 1-based, as the engine's calendar gives them.
    static void SetDate(int Year, int Month, int Day)
    {
        static const int s_Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool bLeap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
        int dayOfYear = Day - 1;
        for (int m = 1; m < Month; ++m)
            dayOfYear += s_Lengths[m - 1] + (m == 2 && bLeap ? 1 : 0);
        // Days since 1970-01-01 give the weekday (it was a Thursday).
        long days = 0;
        for (int y = 1970; y < Year; ++y)
            days += ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 366 : 365;
        days += dayOfYear;
        s_Date = {};
        s_Date.m_Year = static_cast<int16_t>(Year);
        s_Date.m_Month = static_cast<int8_t>(Month);
        s_Date.m_Day = static_cast<int8_t>(Day);
        s_Date.m_DayOfWeek = static_cast<int8_t>((days + 4) % 7);
        s_Date.m_DayOfYear = static_cast<int16_t>(dayOfYear);
    }
    // Moves the calendar on by whole days.
    static void AddDays(int Days)
    {
        int year = s_Date.m_Year, month = s_Date.m_Month, day = s_Date.m_Day;
        static const int s_Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        for (int i = 0; i < Days; ++i)
        {
            const bool bLeap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
            const int length = s_Lengths[month - 1] + (month == 2 && bLeap ? 1 : 0);
            if (++day > length)
            {
                day = 1;
                if (++month > 12)
                {
                    month = 1;
                    ++year;
                }
            }
        }
        SetDate(year, month, day);
    }
    static void SetFitnessDebug(bool bOn) { s_bFitnessDebug = bOn; }
    static void SetGroupCoop(bool bOn) { s_bGroupCoop = bOn; }

  private:
    static inline uint32_t s_Now = 0;
    static inline tZQRTC s_Date = {};
    static inline bool s_bFitnessDebug = false;
    static inline bool s_bGroupCoop = false;
};

// Polls the utility until it is idle again, letting each storage request complete before the next poll, so that
// every run takes the same steps; the number of polls.
inline int RunUntilIdle(tSaveUtil& rUtil)
{
    int polls = 0;
    do
    {
        rUtil.Poll();
        NANDHost_WaitIdle();
        ++polls;
    } while (rUtil.Busy() && polls < 10000);
    EXPECT_FALSE(rUtil.Busy()) << "the utility never came back to idle";
    return polls;
}

// A forced save, run to its end; its result.
inline tSaveUtil::tResult SaveNow(tSaveUtil& rUtil)
{
    rUtil.TriggerAutosave(true);
    RunUntilIdle(rUtil);
    return rUtil.GetResult();
}

inline tSaveUtil::tResult LoadNow(tSaveUtil& rUtil)
{
    rUtil.TriggerAutoload();
    RunUntilIdle(rUtil);
    return rUtil.GetResult();
}
