// The navigation history. For now it keeps only the current screen: a GoTo replaces it (the old one leaves the
// manager's stack unless the change opens a sub-screen) and the new one gains the focus. The entries, the back
// action and the remembered highlights of the full history grow here.
#pragma once

#include <cstdint>

class tMLScreen;

class tMLHistory
{
  public:
    enum tChangeScreenReason : int32_t
    {
        CHANGESCREEN_GOTO = 0,
        CHANGESCREEN_NEXT = 1,
        CHANGESCREEN_PREV = 2,
        CHANGESCREEN_USER = 3,
    };

    static tMLHistory& Get();

    tMLScreen* GetCurrentScreen() const { return m_pCurrent; }
    void SetOpenAsSubScreen(bool b) { m_bOpenAsSubScreen = b; }
    bool GetOpenAsSubScreen() const { return m_bOpenAsSubScreen; }
    static tChangeScreenReason GetChangeScreenReason() { return s_ChangeScreenReason; }
    static void SetChangeScreenReason(tChangeScreenReason Reason) { s_ChangeScreenReason = Reason; }

    // Makes the screen current: stacks it at its insert position (after the current one for a sub-screen),
    // takes the previous current screen off the stack unless the change opens a sub-screen, and fires the new
    // screen's gain-focus event.
    void GoTo(tMLScreen* pScreen, long Data1, void* pData, bool Silent);
    // The manager's removal of the current entry's screen: its close-screen event.
    void CallLeaveEvent();
    // Forgets the current screen (when it left the stack by other means).
    void Forget(const tMLScreen* pScreen);

  private:
    tMLScreen* m_pCurrent = nullptr;
    long m_Data1 = 0;
    void* m_pData = nullptr;
    bool m_bOpenAsSubScreen = false;
    static tChangeScreenReason s_ChangeScreenReason;
};
