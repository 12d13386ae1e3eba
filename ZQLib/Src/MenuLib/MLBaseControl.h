// The base of a screen's control tree: a named asset ("CTRL") linked to its parent, first child and siblings, with
// a render state and a select function. This is the part of the control that the screens and the manager already
// call; data binding, layout, drawing, navigation and hit testing grow on it with the control library, through the
// virtual operations below, whose base forms here do nothing.
#pragma once

#include "MenuLib/MLFunc.h"
#include "ZQAsset/ZQAsset.h"

#include <cstdint>

// The reason handed to a select function.
enum tAction : int32_t
{
    ACTION_MAINACTION = 0,
    ACTION_SECONDACTION,
    ACTION_AUTOCLICK,
    ACTION_TOOLTIP,
    ACTION_PREGAINFOCUS,
    ACTION_GAINEDFOCUS,
    ACTION_LOSTFOCUS,
    ACTION_EDITDELETEDEFAULT,
    ACTION_GETMENU,
    ACTION_PREMOVEMENT,
    ACTION_PRESCREEN,
    ACTION_OPENSUBMENU,
    ACTION_PREAUTOMENU,
    ACTION_CHECKED,
    ACTION_ANIMCOMPLETE,
    ACTION_ANIMEVENTTRIGGER,
    ACTION_POSTREADINPUT,
    ACTION_DRAG,
    ACTION_DRAGEND,
};

enum tMLState : int32_t
{
    MLSTATE_NORMAL = 0,
    MLSTATE_OVER = 1,
    MLSTATE_CLICKED = 2,
    MLSTATE_DISABLED = 3,
};

class tMLBaseControl : public tZQAsset
{
  public:
    enum tCtrlType : int32_t
    {
        CTRLTYPE_BASE = 0,
        CTRLTYPE_CONTROL3 = 1,
        CTRLTYPE_TABLE = 5,
        CTRLTYPE_TABLER = 6,
        CTRLTYPE_TABLED = 7,
        CTRLTYPE_TAB = 8,
        CTRLTYPE_TABCONTAINER = 9,
        CTRLTYPE_MENU = 10,
        CTRLTYPE_MENUITEM = 11,
        CTRLTYPE_MENUSEPERATOR = 12,
        CTRLTYPE_HOOKS = 13,
        CTRLTYPE_SLIDER = 14,
        CTRLTYPE_VIDEO = 15,
    };

    static uint32_t TypeID() { return ZQAsset_FourCC("CTRL"); }
    static tZQAsset::tType& GetAssetType();
    // Registers the "CTRL" type with the pool.
    static void Initialise();

    // With Register the control joins the current asset group.
    tMLBaseControl(const char* pName, tCtrlType Type, bool Register);
    ~tMLBaseControl() override;
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }

    tMLBaseControl* GetParent() const { return m_pParent; }
    tMLBaseControl* GetChild() const { return m_pChild; }
    tMLBaseControl* GetNext() const { return m_pNext; }
    tMLBaseControl* GetRoot();
    // Unlinks the control from where it stands and appends it as the last child of pParent.
    virtual void AddControlInside(tMLBaseControl* pParent);
    virtual void Unlink();

    tCtrlType GetCtrlType() const { return m_CtrlType; }
    bool GetVisible() const { return m_bVisible; }
    void SetVisible(bool b) { m_bVisible = b; }
    bool GetDisabled() const { return m_State == MLSTATE_DISABLED; }
    tMLState GetState() const { return m_State; }
    void SetState(tMLState State) { m_State = State; }

    // Holds one reference on the function asset.
    void SetSelectFn(tMLSelectFn* pFn);
    tMLSelectFn* GetSelectFn() const { return m_pSelectFn; }
    long GetSelectFnParam() const { return m_SelectFnParam; }
    void SetSelectFnParam(long Param) { m_SelectFnParam = Param; }

    // Called by the manager when the control's screen enters and leaves the stack, and by the screen's layout pass.
    virtual void ClaimResources() {}
    virtual void ReleaseResources() {}
    virtual void ResetNonVisibleTransitions(bool) {}
    virtual void SetTextFromData(bool) {}
    virtual void CalcPositions() {}
    virtual void SetPosition(long X, long Y);
    virtual void SetWidth(short Width) { m_Width = Width; }
    virtual void SetHeight(short Height) { m_Height = Height; }
    short GetRelativeX() const { return m_X; }
    short GetRelativeY() const { return m_Y; }
    short GetWidth() const { return m_Width; }
    short GetHeight() const { return m_Height; }

  private:
    tMLBaseControl* m_pParent;
    tMLBaseControl* m_pChild;
    tMLBaseControl* m_pNext;
    tMLBaseControl* m_pPrev;
    tCtrlType m_CtrlType;
    tMLState m_State;
    bool m_bVisible;
    tMLSelectFn* m_pSelectFn;
    long m_SelectFnParam;
    short m_X, m_Y, m_Width, m_Height;
};
