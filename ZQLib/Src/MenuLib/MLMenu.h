// Pop-up menus and tab strips: containers that restyle their children by position. A menu's visible items take
// a normal and an alternative style in turn (striped rows), with the sub-menu variants for items that open one;
// a tab strip gives its first visible tab the first-tab style, its last the last-tab style and the others the
// normal one. Menus also turn a value into the text of the matching entry.
//
// The containers publish themselves in class-wide pointers while their children are laid out or drawn, saved
// and restored around nested ones; the alternation toggle is class-wide and is not saved.
#pragma once

#include "MenuLib/MLBaseControl.h"

class tMLMenu : public tMLBaseControl
{
  public:
    enum tStyleIndex : int32_t
    {
        STYLE_ITEM = 0,
        STYLE_ITEMSUB = 1,
        STYLE_ITEMALT = 2,
        STYLE_ITEMALTSUB = 3,
        STYLE_SEPERATOR = 4,
        NUM_STYLES = 5,
    };

    // Takes over the caller's references on the five styles.
    tMLMenu(const char* pName, tMLStyle* pStyle, tMLStyle** ppStyles);
    ~tMLMenu() override;
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    void Init(tMLStyle* pStyle, tMLStyle** ppStyles, bool bInit);

    // A new item with the style of the alternation (the caller places it); a new separator.
    tMLBaseControl* AddItem(const char* pName);
    tMLBaseControl* AddSeperator(const char* pName);
    tMLStyle* GetItemStyle(tStyleIndex Index) const { return m_pStyles[Index]; }

    // The entry text of the first visible item whose row (its data-store row, or itself) has the select parameter
    // Value; the empty text when none.
    const char* GetMenuEnum(long Value);
    // The text of the first visible checked item; the empty text when none.
    const char* GetMenuEnum();

    // The layout of the menu's items runs between these: the menu's styles are the ones items choose from and the
    // stripes restart.
    void BeginItemLayout();
    void EndItemLayout();
    static tMLStyle** GetCurrentStyles() { return s_ppCurrentStyles; }
    static long GetAlternate() { return s_Alternate; }

    void CalcMinHorizontalSize() override;
    tMLBaseControl* CreateCopy(const char* pName) override;
    void CopyFrom(tMLBaseControl* pSrc) override;

  private:
    friend class tMLMenuItem;
    tMLStyle* m_pStyles[NUM_STYLES];
    tMLStyle** m_ppSavedStyles;

    static tMLStyle** s_ppCurrentStyles;
    static long s_Alternate;
};

class tMLMenuItem : public tMLBaseControl
{
  public:
    tMLMenuItem(const char* pName, tMLStyle* pStyle, tMLMenu* pMenu);
    explicit tMLMenuItem(const char* pName);
    ~tMLMenuItem() override;
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    void Init(tMLStyle* pStyle, tMLMenu* pMenu, bool bInit);

    // Takes over the caller's reference.
    void SetSubMenu(tMLBaseControl* pMenu);
    // The sub-menu, else the menu the item opens by its select function.
    tMLBaseControl* GetSubMenu();
    // The item's stripe: its style from the menu being laid out, by the alternation and whether it opens a
    // sub-menu; a visible item moves the alternation on.
    void ChooseStyle();

    void CalcMinHorizontalSize() override;
    tMLBaseControl* CreateCopy(const char* pName) override;
    void CopyFrom(tMLBaseControl* pSrc) override;

  private:
    tMLBaseControl* m_pSubMenu;
};

class tMLTab;

class tMLTabContainer : public tMLBaseControl
{
  public:
    enum tStyleIndex : int32_t
    {
        STYLE_FIRST = 0,
        STYLE_NORMAL = 1,
        STYLE_LAST = 2,
        NUM_STYLES = 3,
    };

    // Takes over the caller's references on the three styles.
    tMLTabContainer(const char* pName, tMLStyle* pStyle, tMLStyle** ppStyles);
    ~tMLTabContainer() override;
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    void Init(tMLStyle* pStyle, tMLStyle** ppStyles, bool bInit);
    tMLStyle* GetTabStyle(tStyleIndex Index) const { return m_pStyles[Index]; }
    tMLTab* GetFirstTab() const { return m_pFirst; }
    tMLTab* GetLastTab() const { return m_pLast; }

    // The vertical layout and the drawing of the tabs run between Begin and End; a vertical layout also
    // forgets the first and last tab so that the tabs find them anew.
    void BeginParsing(bool bLayout);
    void EndParsing();
    static tMLTabContainer* GetParsing() { return s_pParsing; }

    bool SetVerticalPosition() override;
    uint8_t Draw(tMLBaseControl* pHighlighted, unsigned char Alpha, unsigned long Colour) override;
    tMLBaseControl* CreateCopy(const char* pName) override;
    void CopyFrom(tMLBaseControl* pSrc) override;

  private:
    friend class tMLTab;
    tMLStyle* m_pStyles[NUM_STYLES];
    tMLTab* m_pFirst;
    tMLTab* m_pLast;
    tMLTabContainer* m_pSavedParsing;

    static tMLTabContainer* s_pParsing;
};

class tMLTab : public tMLBaseControl
{
  public:
    tMLTab(const char* pName, tMLStyle* pStyle);
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    void Init(tMLStyle* pStyle, bool bInit);

    // After the tab's vertical position is set: a visible tab of the strip being laid out becomes its last tab,
    // and its first when it has none.
    void NoteLaidOut();
    // Before the tab draws: the first, last or normal style of the strip being drawn, and the width kept from
    // the last layout; a change asks the screen for a layout in the next frame.
    void ChooseStyle();

    void PostVertPos() override { NoteLaidOut(); }
    uint8_t Draw(tMLBaseControl* pHighlighted, unsigned char Alpha, unsigned long Colour) override;
    tMLBaseControl* CreateCopy(const char* pName) override;
};
