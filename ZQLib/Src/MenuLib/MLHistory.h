// The navigation history: every screen change goes through here. Each entry remembers a screen, what it was opened
// with and each user's highlight when it lost focus, so that the back action returns to the screen before with the
// highlight the player left there. Top-level entries form one list (previous = older); each may carry a chain of
// sub-screen entries, opened on top of it, through m_pChild. The current entry is a top-level entry or the last of
// a chain.
#pragma once

#include "MenuLib/MLOldHighlight.h"
#include "ZQDLList/ZQDLList.h"

#include <cstdint>

class tMLScreen;

class tMLHistory : public tZQTypedPrevNext<tMLHistory>
{
  public:
    enum tChangeScreenReason : int32_t
    {
        CHANGESCREEN_GOTO = 0,
        CHANGESCREEN_NEXT = 1,
        CHANGESCREEN_PREV = 2,
        CHANGESCREEN_USER = 3,
    };

    // A new top-level entry after the top-level entry of the current chain; it becomes current and everything
    // after it goes.
    tMLHistory();
    // A new sub-screen entry of pParent, replacing any child it had; not linked into the list.
    explicit tMLHistory(tMLHistory* pParent);
    // Deletes the child chain, leaves the parent, releases the screen's history data and unlinks.
    ~tMLHistory() override;
    tMLHistory(const tMLHistory&) = delete;
    tMLHistory& operator=(const tMLHistory&) = delete;

    // The class-wide side of the history, for callers that reach it through an object.
    static tMLHistory& Get();

    // Drops the current entry's sub-screen chain and every top-level entry after its chain's root.
    void RemoveAfter();
    // The top-level entry of the current chain; null when there is no current entry.
    static tMLHistory* GetRootHistory();

    // Makes the screen current as a new entry (a sub-screen of the current entry when SetOpenAsSubScreen was set).
    static void GoTo(tMLScreen* pScreen, long Data1, void* pData, bool Silent);
    // Goes back NumScreens steps (or to the latest entry of pScreen); returns the steps taken. AllowNext keeps
    // the entries after the target; bKeepCurrOpen leaves the screens gone back from on the stack.
    static long Prev(bool AllowNext, long NumScreens, bool bKeepCurrOpen);
    static long Prev(bool AllowNext, tMLScreen* pScreen, bool bKeepCurrOpen);
    static void ChangeScreen(tChangeScreenReason Reason, tMLScreen* pScreen, long Data1, void* pData,
                             const tMLOldHighlight* pOldHighlight);
    static void LoseFocus(tChangeScreenReason Reason, tMLScreen* pChangeToScreen);
    // The manager's removal of this entry's screen: its close-screen event.
    void CallLeaveEvent();
    static void Next();
    // The screen that Prev would go back to, null when none.
    static tMLScreen* GetPrevScreen();
    // Plays the pending sound (once per drawing pass).
    static void PlaySound();
    // No change-screen sound within the next 100 ms.
    static void MuteChangeScreen();
    // Tells the global data store whether a next and a previous top-level entry exist.
    static void SetDataStore();

    static tMLScreen* GetCurrentScreen() { return m_spCurrentScreen; }
    static tMLHistory* GetCurrentEntry() { return m_spCurrentEntry; }
    static tMLHistory* GetFirstEntry() { return m_spFirstEntry; }
    static void SetOpenAsSubScreen(bool b) { m_sOpenAsSubScreen = b; }
    static bool GetOpenAsSubScreen() { return m_sOpenAsSubScreen; }
    static tChangeScreenReason GetChangeScreenReason() { return m_sChangeScreenReason; }
    static void SetChangeScreenReason(tChangeScreenReason Reason) { m_sChangeScreenReason = Reason; }
    static tMLScreen* GetChangeScreenTo() { return m_spChangeScreenTo; }
    static const char* GetPendingSound() { return m_spPlaySound; }

    // A screen that left the stack by other means stops being current.
    static void Forget(const tMLScreen* pScreen);
    // A screen being destroyed: no entry may keep it.
    static void ScreenDestroyed(const tMLScreen* pScreen);
    // Deletes every entry and clears the class-wide state (shut-down, and the programs' tests).
    static void Clear();

    tMLScreen* GetScreen() const { return m_pScreen; }
    long GetData1() const { return m_Data1; }
    void* GetEntryData() const { return m_pData; }
    tMLHistory* GetChild() const { return m_pChild; }
    tMLHistory* GetParent() const { return m_pParent; }
    const tMLOldHighlight& GetOldHighlight() const { return m_OldHighlight; }

  private:
    struct tClassWide
    {
    };
    explicit tMLHistory(tClassWide);
    // The deepest entry of this entry's sub-screen chain (the entry itself without one).
    tMLHistory* Deepest();
    static void PlayMenuSound(const char* pName);
    static long PrevStep(bool AllowNext, bool bKeepCurrOpen);
    // The entry a back step from pEntry reaches, null when none.
    static tMLHistory* Back(tMLHistory* pEntry);

    tMLScreen* m_pScreen;
    void* m_pData;
    int32_t m_Data1;
    tMLOldHighlight m_OldHighlight;
    tMLHistory* m_pChild;
    tMLHistory* m_pParent;

    static tMLHistory* m_spFirstEntry;
    static tMLHistory* m_spCurrentEntry;
    static tMLScreen* m_spCurrentScreen;
    static tChangeScreenReason m_sChangeScreenReason;
    static tMLScreen* m_spChangeScreenTo;
    static bool m_sOpenAsSubScreen;
    static const char* m_spPlaySound;
    static uint32_t LastChangeTime;
};
