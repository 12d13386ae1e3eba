// Catches the engine's assertion reports for a test's lifetime: every report's shown message is kept, the
// assertion screen answers "continue", and a level 8 or 9 report does not end the process.
#pragma once

#include "ZQDebug/ZQDebug.h"

#include <string>
#include <vector>

// Routes the debug library's reports through plain function hooks, which carry no state of their
// own, to the live instance via a static pointer. The destructor resets the hooks to null instead
// of restoring earlier ones, so lifetimes of two instances must not overlap.
class tAssertCapture
{
  public:
    tAssertCapture()
    {
        // Set before the observer is installed, because the observer dereferences it unchecked.
        s_pCurrent = this;
        tZQDebug::SetAssertStream(&m_Sink);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 0; });
        ZQDebug_SetHaltFn([](tAssertLevel) {});
        ZQDebug_SetReportObserver(
            [](const tZQDebugReport& r)
            {
                // Message and level are pushed together, so index i in both vectors describes the
                // same report.
                s_pCurrent->m_Messages.push_back(r.pMessage);
                s_pCurrent->m_Levels.push_back(r.Level);
            });
    }
    ~tAssertCapture()
    {
        // The observer goes before the pointer it uses is cleared, and the stream is detached
        // before m_Sink is destroyed.
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        ZQDebug_SetHaltFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
        s_pCurrent = nullptr;
    }
    tAssertCapture(const tAssertCapture&) = delete;
    tAssertCapture& operator=(const tAssertCapture&) = delete;

    const std::vector<std::string>& Messages() const { return m_Messages; }
    const std::vector<tAssertLevel>& Levels() const { return m_Levels; }
    // Case-sensitive substring search; an empty text matches as soon as one report is held.
    bool Saw(const std::string& text) const
    {
        for (const std::string& m : m_Messages)
            if (m.find(text) != std::string::npos)
                return true;
        return false;
    }
    void Clear()
    {
        m_Messages.clear();
        m_Levels.clear();
    }

  private:
    static inline tAssertCapture* s_pCurrent = nullptr;
    tDebugAssertStream m_Sink;
    std::vector<std::string> m_Messages;
    std::vector<tAssertLevel> m_Levels;
};
