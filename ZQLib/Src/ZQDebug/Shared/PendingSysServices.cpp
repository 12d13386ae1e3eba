// PROVISIONAL: stand-ins for two system services the debug log's banner needs, until the system services module
// defines them. They are weak, so the real definitions replace them without a link error; delete this file then.
#include "Platform/OS/OS.h"
#include "ZQSys/ZQSys.h"

__attribute__((weak)) const char* ZQSys_GetProgramVersionName()
{
    return "Debug Wii version";
}

__attribute__((weak)) tZQRTC* ZQSys_GetDate()
{
    static tZQRTC s_Date;
    OSCalendarTime calendar = {};
    OSTicksToCalendarTime(OSGetTime(), &calendar);
    s_Date.m_Year = static_cast<int16_t>(calendar.year);
    s_Date.m_Month = static_cast<int8_t>(calendar.mon + 1);
    s_Date.m_Day = static_cast<int8_t>(calendar.mday);
    s_Date.m_Hour = static_cast<int8_t>(calendar.hour);
    s_Date.m_Minute = static_cast<int8_t>(calendar.min);
    s_Date.m_Second = static_cast<int8_t>(calendar.sec);
    s_Date.m_DayOfWeek = static_cast<int8_t>(calendar.wday);
    s_Date.m_DayOfYear = static_cast<int16_t>(calendar.yday);
    return &s_Date;
}
