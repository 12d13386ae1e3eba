// Shared set-up of the file tests: a small mixed-case tree as the data root, a fresh output root, and assertion
// reports recorded (from any thread) instead of shown. The file start-up has run before the tests
// (tests/support/FileStartUp.h).
#pragma once

#include "Platform/DVD/DVD.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

// The bytes of the tree's files.
inline const char kListCsv[] = "title,artist\nSong One,Singer\n";
inline const char kTenBytes[] = "0123456789";

// Reports reach the fixture through a static pointer, so one fixture is live at a time, and SetUp
// and TearDown have to keep the pointer valid for as long as the observer is installed.
class tFileTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Set before the observer, because OnReport follows this pointer without checking it.
        s_pCurrent = this;
        tZQDebug::SetAssertStream(&m_Sink);
        tZQDebug::SetFileStream(nullptr);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 0; });
        ZQDebug_SetReportObserver(OnReport);

        m_Root.Write("Songs/List.csv", kListCsv);
        m_Root.Write("Songs/Pop/Hit.TXT", "hit");
        m_Root.Write("Ten.bin", kTenBytes);
        m_Root.Write("Config.ini", "[config]\nVirtualWidth = 704\n");
        // The output root lies beside the data root, its name with "-out" added, so files a test
        // writes do not turn up among the data it reads.
        m_Out = std::filesystem::path(m_Root.Path()).parent_path() /
                (std::filesystem::path(m_Root.Path()).filename().string() + "-out");
        DVDHost_SetOutputRoot(m_Out.c_str());
    }

    void TearDown() override
    {
        // The observer goes first and s_pCurrent last, so that no report arrives with the pointer
        // already null.
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
        DVDHost_SetOutputRoot(nullptr);
        std::error_code ignored;
        // The error code keeps a failed removal from throwing out of the clean-up.
        std::filesystem::remove_all(m_Out, ignored);
        s_pCurrent = nullptr;
    }

    // Reports whose message contains the text.
    long Reports(const std::string& text)
    {
        // Other threads may be adding reports, so the list is counted under its lock.
        std::lock_guard<std::mutex> lock(m_ReportMutex);
        return static_cast<long>(std::count_if(m_Reports.begin(), m_Reports.end(),
                                               [&](const std::string& report)
                                               { return report.find(text) != std::string::npos; }));
    }

    // Waits until a report containing the text has been made, on whatever thread.
    void WaitForReport(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(m_ReportMutex);
        // The condition is tested before sleeping, so a report made before the call is enough.
        // There is no time limit: wait only for a report that is sure to come.
        m_ReportMade.wait(lock,
                          [&]
                          {
                              return std::any_of(m_Reports.begin(), m_Reports.end(),
                                                 [&](const std::string& report)
                                                 { return report.find(text) != std::string::npos; });
                          });
    }

    std::string ReadHostFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A whole file through the interface, or "<none>".
    static std::string ReadThroughChain(const char* pName)
    {
        const unsigned long file = ZQFile_Open(pName);
        if (!file)
            return "<none>";
        std::string bytes(static_cast<size_t>(ZQFile_GetSize(file)), '\0');
        const long read = ZQFile_ReadBytes(file, bytes.data(), static_cast<long>(bytes.size()));
        ZQFile_Close(file);
        // Cuts the string to what was really read; a negative result counts as nothing.
        bytes.resize(static_cast<size_t>(read < 0 ? 0 : read));
        return bytes;
    }

    tTempDataRoot m_Root;
    std::filesystem::path m_Out;

  private:
    static void OnReport(const tZQDebugReport& report)
    {
        std::lock_guard<std::mutex> lock(s_pCurrent->m_ReportMutex);
        // Stored as "level:message", so a searched text can match the level prefix too.
        s_pCurrent->m_Reports.push_back(std::to_string(report.Level) + ":" + report.pMessage);
        s_pCurrent->m_ReportMade.notify_all();
    }

    tDebugAssertStream m_Sink;
    // Guards m_Reports; m_ReportMade is signalled whenever an entry is added.
    std::mutex m_ReportMutex;
    std::condition_variable m_ReportMade;
    std::vector<std::string> m_Reports;
    // The observer is a plain function without a context argument, so it finds the fixture here.
    static inline tFileTest* s_pCurrent = nullptr;
};
