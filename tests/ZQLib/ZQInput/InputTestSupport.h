// Shared set-up of the input tests: the remotes come from an input script, the system clock is the test's own
// (ZQSys_GetTime is redirected to g_TestTime at link time), the registry is an in-memory table, and assertion
// reports are recorded instead of shown.
#pragma once

#include "Platform/Host/Pad/ScriptPad.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/DebugAutoInput.h"
#include "ZQInput/MSInput.h"
#include "ZQInput/ZQInputI.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"
#include "ZQTrig/ZQTrig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What ZQSys_GetTime answers in these tests.
extern uint32_t g_TestTime;

class tInputTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ZQTrig_Initialise();
        s_pCurrent = this;
        tZQDebug::SetAssertStream(&m_Sink);
        tZQDebug::SetFileStream(nullptr);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 0; });
        ZQDebug_SetReportObserver([](const tZQDebugReport& r) { s_pCurrent->m_Reports.push_back(r.pMessage); });
        g_TestTime = 1000;
        __ZQScreen = tMSScreen{};
        __ZQScreen.Width = 640;
        __ZQScreen.Height = 480;
        MSScreenHost_SetHomeMenuActive(false);
        MSScreenHost_SetWideScreen(false, false);
        MSInput_DissableExtensionControllers(false);
        DebugAutoInput.Reset();
        InstallRegistry();
        WPADHost_SetDevice(&m_Pad);
        tZQInput::Get(); // as at start-up: the manager exists before the first frame ends
    }

    void TearDown() override
    {
        delete tZQInput::Get();
        WPADHost_SetDevice(nullptr);
        DebugAutoInput.Reset();
        __ZQSys.NumRegs = 0;
        __ZQSys.pRegistry = nullptr;
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
        s_pCurrent = nullptr;
    }

    void Script(const std::string& text)
    {
        std::string error;
        ASSERT_TRUE(m_Pad.Load(text.data(), text.size(), &error)) << error;
    }

    // A numeric registry entry; takes effect at once.
    void SetReg(const std::string& name, uint32_t value)
    {
        m_RegNames.push_back(name);
        m_RegValues.push_back(value);
        InstallRegistry();
    }

    // The end of a frame: the frame-swap callbacks run, the input poll among them.
    static void Frame() { g_ZQCB_FrameSwap.CallFns(nullptr); }
    static tZQInputI* Input() { return static_cast<tZQInputI*>(tZQInput::Get()); }
    static tZQInput::tUser* User(uint32_t n) { return tZQInput::Get()->GetUser(n); }
    static const tZQInput::tReadData& Read(uint32_t n) { return *User(n)->ReadInput(); }
    static tMSInput* Back() { return tMSInput::Get(); }

    bool Reported(const std::string& text) const
    {
        for (const std::string& r : m_Reports)
            if (r.find(text) != std::string::npos)
                return true;
        return false;
    }

    tScriptPad m_Pad;
    std::vector<std::string> m_Reports;

  private:
    void InstallRegistry()
    {
        m_Entries.clear();
        for (size_t i = 0; i < m_RegNames.size(); ++i)
            m_Entries.push_back({m_RegNames[i].data(), nullptr, m_RegValues[i]});
        __ZQSys.NumRegs = static_cast<int32_t>(m_Entries.size());
        __ZQSys.pRegistry = m_Entries.empty() ? nullptr : m_Entries.data();
    }

    tDebugAssertStream m_Sink;
    std::vector<std::string> m_RegNames;
    std::vector<uint32_t> m_RegValues;
    std::vector<tZQSys_Registry> m_Entries;

    static inline tInputTest* s_pCurrent = nullptr;
};
