// Shared set-up of the debug tests: an in-memory registry, and the host seams turned into recorders.
#pragma once

#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Registry entries the debug module reads, installed in the system record.
class tTestRegistry
{
  public:
    void Set(const std::string& name, const std::string& value)
    {
        for (size_t i = 0; i < m_Names.size(); ++i)
            if (m_Names[i] == name)
            {
                m_Values[i] = value;
                return;
            }
        m_Names.push_back(name);
        m_Values.push_back(value);
    }
    void Install()
    {
        m_Entries.clear();
        for (size_t i = 0; i < m_Names.size(); ++i)
            m_Entries.push_back({m_Names[i].data(), m_Values[i].data(), 0});
        __ZQSys.NumRegs = static_cast<int32_t>(m_Entries.size());
        __ZQSys.pRegistry = m_Entries.empty() ? nullptr : m_Entries.data();
    }
    static void Uninstall()
    {
        __ZQSys.NumRegs = 0;
        __ZQSys.pRegistry = nullptr;
    }

  private:
    std::vector<std::string> m_Names, m_Values;
    std::vector<tZQSys_Registry> m_Entries;
};

struct tRecordedReport
{
    tAssertLevel Level;
    std::string Message, Initials, Kind, OwnerText, ConsoleText;
    bool bShown, bUsersOwn, bBreak;
};

struct tRecordedScreen
{
    std::string Text;
    tAssertLevel Level;
    bool bBreak;
};

// Everything the handler did, seen through the seams.
struct tRecorder
{
    std::vector<tRecordedReport> Reports;
    std::vector<tRecordedScreen> Screens;
    std::vector<tAssertLevel> Halts;
    long AssertCloses = 0;
    long ScreenAnswer = 0;

    static tRecorder* s_pCurrent;

    static void OnReport(const tZQDebugReport& r)
    {
        s_pCurrent->Reports.push_back(
            {r.Level, r.pMessage, r.pInitials, r.pKind, r.pOwnerText, r.pConsoleText, r.bShown, r.bUsersOwn, r.bBreak});
    }
    static long OnScreen(const char* text, tAssertLevel level, bool bBreak)
    {
        s_pCurrent->Screens.push_back({text, level, bBreak});
        return s_pCurrent->ScreenAnswer;
    }
    static void OnHalt(tAssertLevel level) { s_pCurrent->Halts.push_back(level); }
    static long OnAssertClose(void* data, void*)
    {
        EXPECT_EQ(data, nullptr);
        ++s_pCurrent->AssertCloses;
        return 0;
    }
};

// Puts the debug module in the state ZQDebug_Initialise leaves it in (warning level normal, sink active, no log),
// with recorders on every seam; undoes it all afterwards.
class tDebugTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tRecorder::s_pCurrent = &m_Recorder;
        ZQDebug_SetReportObserver(tRecorder::OnReport);
        ZQDebug_SetScreenFn(tRecorder::OnScreen);
        ZQDebug_SetHaltFn(tRecorder::OnHalt);
        g_ZQCB_AssertClose.AddFn(tRecorder::OnAssertClose, nullptr);
        tZQDebug::SetAssertStream(&m_Sink);
        tZQDebug::SetFileStream(nullptr);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        g_Asserting = 0;
        g_PreInitAsserts = 0;
        g_PreInitMaxLevel = 0;
        g_FirstAssertMessages[0] = '\0';
        m_Registry.Install();
    }

    void TearDown() override
    {
        g_ZQCB_AssertClose.RemoveFn(tRecorder::OnAssertClose, nullptr);
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        ZQDebug_SetHaltFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
        tZQDebug::SetFileStream(nullptr);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        tTestRegistry::Uninstall();
    }

    void SetUser(const std::string& user)
    {
        m_Registry.Set("User", user);
        m_Registry.Install();
    }

    // Fires one report at a site of its own and returns the site's ignore flag afterwards.
    long Fire(const char* message, tAssertLevel level = ASSERT_DEFAULT, const char* file = "Game.cpp", long line = 12,
              const char* function = "Update")
    {
        long ignore = 0;
        MSDebug_AssertFired(file, line, function, message, &ignore, level);
        return ignore;
    }

    tRecorder m_Recorder;
    tTestRegistry m_Registry;
    tDebugAssertStream m_Sink;
};
