// Captures the assertion reports and debug prints of the code under test (the test binary is linked with
// --wrap for MSDebug_AssertFired, MSDebug_SetAssertInfo, MSDebug_AssertfFired and ZQDebug_Printf), so that reports of
// every level can be checked without the assertion handler halting the test.
#pragma once

#include <string>
#include <vector>

struct tReport
{
    int m_Level;           // the effective level: a prefix digit replaces the default level
    std::string m_Message; // the message as the site passed it, prefix included
};

class tCapture
{
  public:
    tCapture();
    ~tCapture();
    const std::vector<tReport>& Reports() const;
    // Reports whose message contains the text.
    int Count(const std::string& text) const;
    // The level of the first report containing the text, or -1.
    int LevelOf(const std::string& text) const;
    std::string Printed() const;
    void Clear();
};
