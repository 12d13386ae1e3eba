// Highlight memory: where each menu user's highlight was under a parent control (a screen's root, a pop-up menu,
// a table), so that coming back to it puts the highlight where the player left it. A list of nodes, one per parent,
// the first embedded in its owner (a screen or a history entry), the most recently stored parents first. The game
// may attach a block of its own to a node through the screens' old-highlight event.
//
// tMLProgress is the layout loader's progress hook.
#pragma once

#include "ZQAsset/ZQAsset.h"

#include <cstdint>

class tMLBaseControl;
class tMLScreen;

class tMLOldHighlight
{
  public:
    static constexpr int32_t MAXUSERS = 4;

    // The reason handed to the old-highlight event.
    enum tReason : int32_t
    {
        OLDHIGHLIGHT_STORE = 0,
        OLDHIGHLIGHT_USE = 1,
        OLDHIGHLIGHT_USE_SCREENCHANGE = 2,
        OLDHIGHLIGHT_RELEASE = 3,
    };

    // What the old-highlight handlers receive as their first pointer.
    struct tParams
    {
        void* m_pData;
        tMLBaseControl* m_pCtrl;
        tMLScreen* m_pScreen;
        tMLBaseControl* m_pParent;
    };

    tMLOldHighlight();
    // Remembers pHighlighted under pParent for all four users.
    tMLOldHighlight(tMLBaseControl* pParent, tMLBaseControl* pHighlighted);
    // Releases the node's data block and every node after it.
    ~tMLOldHighlight();
    tMLOldHighlight(const tMLOldHighlight&) = delete;
    tMLOldHighlight& operator=(const tMLOldHighlight&) = delete;

    // Records the user's highlight (or nothing, for null) under pParent; true while the node remembers anything.
    bool Set(long User, tMLBaseControl* pParent, tMLBaseControl* pHighlighted);
    // Records the user's highlight in the node of pParent (made when missing); an emptied node other than the
    // first goes, a stored one moves to the front (second place).
    void Store(long User, tMLBaseControl* pParent, tMLBaseControl* pHighlighted);
    // The remembered control of the user when it can still take the highlight, with its link restored; when the
    // name names no control any more, the parent's first highlightable control; else null. Reason is a highlight
    // change reason.
    tMLBaseControl* Use(long Reason, long User);
    // The node of pParent (the empty first node takes it); ppPrevious receives the node before it.
    tMLOldHighlight* Find(tMLBaseControl* pParent, tMLOldHighlight** ppPrevious = nullptr);
    // The remembered control under pCtrl, else pCtrl's first highlightable control.
    tMLBaseControl* FindHighlightableControl(long Reason, long User, tMLBaseControl* pCtrl, bool PrefferVisible);
    // Back to the highlight remembered for the area before the latest one, or no highlight.
    void PopQuickNav(long User, tMLScreen* pScreen);
    // Forgets the user's highlights (-1: every user's); nodes left empty are released.
    void ClearHighlightHistory(long User);
    // Parent, names, links and a byte copy of the data block; the next link is not copied.
    void CopyFrom(const tMLOldHighlight* pFrom);

    tMLBaseControl* GetParent() const { return m_pParent; }
    const char* GetHighlightedName(long User) const { return m_HighlightedName[User].GetName(); }
    long GetHighlightLinkNum(long User) const { return m_HighlightLinkNum[User]; }
    void* GetData() const { return m_pData; }
    tMLOldHighlight* GetNextNode() const { return m_pNext; }

  private:
    bool RemembersAnything() const;
    void ReleaseData();
    // The screen the parent control belongs to, null when none.
    tMLScreen* ParentScreen() const;

    tMLBaseControl* m_pParent;
    tZQAssetName m_HighlightedName[MAXUSERS];
    int32_t m_HighlightLinkNum[MAXUSERS];
    void* m_pData;
    tMLOldHighlight* m_pNext;
};

class tMLProgress
{
  public:
    static void Poll() {}
    static void TimedPoll();
    // The bar only moves forwards, except when set to 0 or below.
    static void SetTimerBarValue(long Value);
    static void SetTimerBarMin(long Value) { m_TimerBarMin = static_cast<int32_t>(Value); }
    static void SetTimerBarMax(long Value) { m_TimerBarMax = static_cast<int32_t>(Value); }
    static long GetTimerBarValue() { return m_TimerBarValue; }
    static long GetTimerBarMin() { return m_TimerBarMin; }
    static long GetTimerBarMax() { return m_TimerBarMax; }

  private:
    static int32_t m_TimerBarMax;
    static int32_t m_TimerBarMin;
    static int32_t m_TimerBarValue;
    static uint32_t m_LastPollTime;
};
