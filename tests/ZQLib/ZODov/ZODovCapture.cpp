/*
 * Stores assertion reports and debug prints in one list and one string that the whole process
 * shares, so the code under test can run on past a failed assertion. The wrappers fill that store
 * and take the mutex, as reports may come from other threads. tCapture holds no data of its own:
 * its constructor empties the store and its methods search it, so a new tCapture also discards
 * what an earlier one would show.
 */
#include "ZODovCapture.h"

#include "ZQDebug/ZQDebug.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace
{
std::mutex s_Mutex;
std::vector<tReport> s_Reports;
std::string s_Printed;

// Works out the level from a prefix only when the site gave the default level and a semicolon
// follows the leading digit somewhere: "3;text" gives 3, while "3 blocks" stays at the default.
int EffectiveLevel(const char* message, int level)
{
    if (level != ASSERT_DEFAULT || !std::isdigit(static_cast<unsigned char>(message[0])))
        return level;
    for (const char* c = message + 1; *c != '\0'; ++c)
        if (*c == ';')
            return message[0] - '0';
    return level;
}

void Record(const char* message, int level)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Reports.push_back(tReport{EffectiveLevel(message, level), message});
}
} // namespace

// The wrapped functions are C++ functions: their wrappers carry the mangled names.
extern "C" void __wrap__Z19MSDebug_AssertFiredPKclS0_S0_Pl12tAssertLevel(const char*, long, const char*,
                                                                         const char* message, long*, tAssertLevel level)
{
    Record(message, level);
}

extern "C" void __wrap__Z21MSDebug_SetAssertInfoPKclS0_Pl(const char*, long, const char*, long*) {}

extern "C" void __wrap__Z20MSDebug_AssertfFiredPKcz(const char* format, ...)
{
    // Text beyond 4095 characters is cut off, since vsnprintf keeps the last byte for the
    // terminator.
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Record(buffer, ASSERT_DEFAULT);
}

extern "C" void __wrap__Z14ZQDebug_PrintfPKcz(const char* format, ...)
{
    char buffer[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Printed += buffer;
}

tCapture::tCapture()
{
    Clear();
}

tCapture::~tCapture() = default;

const std::vector<tReport>& tCapture::Reports() const
{
    return s_Reports;
}

int tCapture::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    int count = 0;
    for (const tReport& report : s_Reports)
        if (report.m_Message.find(text) != std::string::npos)
            ++count;
    return count;
}

// The search runs in order of arrival, so call Clear() before looking for a repeat of the same
// text.
int tCapture::LevelOf(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    for (const tReport& report : s_Reports)
        if (report.m_Message.find(text) != std::string::npos)
            return report.m_Level;
    return -1;
}

std::string tCapture::Printed() const
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Printed;
}

void tCapture::Clear()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Reports.clear();
    s_Printed.clear();
}
