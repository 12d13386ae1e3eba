// Records the engine's assertion reports while it lives: the assertion sink is made active (as ZQDebug_Initialise
// leaves it), the screen answers "continue" and a fatal level is recorded instead of ending the process.
#pragma once

#include "ZQDebug/ZQDebug.h"

#include <string>
#include <vector>

class tAssertWatch
{
  public:
    struct tReport
    {
        tAssertLevel Level;
        std::string Message;
    };

    tAssertWatch()
    {
        s_pCurrent = this;
        ZQDebug_SetReportObserver(OnReport);
        ZQDebug_SetScreenFn(OnScreen);
        ZQDebug_SetHaltFn(OnHalt);
        tZQDebug::SetAssertStream(&m_Sink);
    }
    ~tAssertWatch()
    {
        tZQDebug::SetAssertStream(nullptr);
        ZQDebug_SetHaltFn(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        ZQDebug_SetReportObserver(nullptr);
        s_pCurrent = nullptr;
    }
    tAssertWatch(const tAssertWatch&) = delete;
    tAssertWatch& operator=(const tAssertWatch&) = delete;

    const std::vector<tReport>& Reports() const { return m_Reports; }
    // How many reports hold the text.
    long Count(const std::string& text) const
    {
        long n = 0;
        for (const tReport& r : m_Reports)
            if (r.Message.find(text) != std::string::npos)
                ++n;
        return n;
    }
    void Clear()
    {
        m_Reports.clear();
        m_Halts = 0;
    }
    long Halts() const { return m_Halts; }

  private:
    static inline tAssertWatch* s_pCurrent = nullptr;

    static void OnReport(const tZQDebugReport& r)
    {
        if (s_pCurrent)
            s_pCurrent->m_Reports.push_back({r.Level, r.pMessage ? r.pMessage : ""});
    }
    static long OnScreen(const char*, tAssertLevel, bool) { return 0; }
    static void OnHalt(tAssertLevel)
    {
        if (s_pCurrent)
            ++s_pCurrent->m_Halts;
    }

    tDebugAssertStream m_Sink;
    std::vector<tReport> m_Reports;
    long m_Halts = 0;
};
