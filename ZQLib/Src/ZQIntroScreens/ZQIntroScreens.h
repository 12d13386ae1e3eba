// The game's optional first picture during start-up, and the time it first showed a start-up screen.
#pragma once

#include <cstdint>

class tZQIntroScreens
{
  public:
    using tDisplayFn = bool (*)();

    // Calls the first-screen function when one is set; true when it showed something.
    static bool ShowInitialScreen();
    static void SetDisplayFirstScreenFn(tDisplayFn fn) { m_spDisplayFirstScreenFn = fn; }

    // The ZQSys_GetTime of the game's first start-up screen; 0 until recorded.
    static void SetTimeFirstScreenDisplayed(uint32_t ms) { m_TimeFirstScreenDisplayed = ms; }
    static uint32_t GetTimeFirstScreenDisplayed() { return m_TimeFirstScreenDisplayed; }

  private:
    static tDisplayFn m_spDisplayFirstScreenFn;
    static uint32_t m_TimeFirstScreenDisplayed;
};
