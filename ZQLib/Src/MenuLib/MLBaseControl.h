// The node of a screen's control tree and the base of every menu control: a named, reference-counted asset of type
// "CTRL" linked to its parent, first child and siblings, with a style, a select function, a text block and up to
// five bindings to data-store variables (the value it shows and the Visible, Checked, Disabled and state-set
// conditions). Layout, drawing, navigation, text measuring and hit testing grow on it through the virtual
// operations whose base forms here do nothing.
//
// Ownership: a control holds one reference on its style, on each store it is bound to, on the control its
// visibility follows and on the target of a standard select function; it owns its text block and link array. The
// tree's links are plain pointers: the asset group holds the controls.
#pragma once

#include "MenuLib/MLDataType.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLLogic.h"
#include "MenuLib/MenuLib.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQVars/ZQVars.h"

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

// The stored state is 0 to 3; 4 to 7 are the same states with the checked bit, as drawing asks for them.
enum tMLState : int32_t
{
    MLSTATE_NORMAL = 0,
    MLSTATE_OVER = 1,
    MLSTATE_CLICKED = 2,
    MLSTATE_DISABLED = 3,
    MLSTATE_NORMALC = 4,
    MLSTATE_OVERC = 5,
    MLSTATE_CLICKEDC = 6,
    MLSTATE_DISABLEDC = 7,
    MLSTATE_MAXSTATES = 8,
};

enum tMLBreak : int32_t
{
    NOBREAK = 0,
    OPTIONALBREAK = 1,
    FORCEBREAK = 2,
    PARAGRAPHBREAK = 3,
};

class tMLDS;
class tMLScreen;
class tMLStyle;
class tMLAnimInstance;
struct tZQFontLink;
// ---- highlight navigation, hit testing and text links ----
class tMLCursorInfo;
struct tZQ2DBox;
class tMLAnimTransition;
union msmatrix;

class tMLBaseControl : public tZQAsset, public tMLDataTypeControl
{
  public:
    enum tCtrlType : int32_t
    {
        CTRLTYPE_BASE = 0,
        CTRLTYPE_CONTROL3 = 1,
        CTRLTYPE_BOX = 2,
        CTRLTYPE_BUTTON = 3,
        CTRLTYPE_TEXT = 4,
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
        CTRLTYPE_NONE = 16,
    };
    enum tScrollH : int32_t
    {
        SCROLLH_OFF = 0,
        SCROLLH_ALLWAYS = 1,
        SCROLLH_AUTO = 2,
        SCROLLH_CLIP = 3,
        SCROLLH_AUTOALLWAYS = 4,
    };
    enum tDir : int32_t
    {
        DIR_NONE = 0,
        DIR_UP = 1,
        DIR_DOWN = 2,
        DIR_LEFT = 3,
        DIR_RIGHT = 4,
        DIR_START = 5,
    };
    enum tArrayIndex : int32_t
    {
        ARRAYINDEX_NONE = 0,
        ARRAYINDEX_SELECTPARAM = 1,
        ARRAYINDEX_ROW = 2,
    };
    enum tZBufferSetting : int32_t
    {
        ZBUFFER_INHERIT = 0,
        ZBUFFER_TEST = 1,
        ZBUFFER_IGNORE = 2,
    };

    // m_Flags.
    enum : uint32_t
    {
        FLAG_LINEPERCENT = 0x1,
        FLAG_TEXTCHANGING = 0x2,
        FLAG_VISIBLEIFCURRENT = 0x4,
        FLAG_AUTOPOSCHILDREN = 0x8,
        FLAG_COLUMNHIDDEN = 0x10,
        FLAG_NOSAVE = 0x20,
        FLAG_AUTOCLICK = 0x40,
        FLAG_EDITING = 0x80,
        FLAG_VISFROMCONTROL = 0x100,
        FLAG_ZTEST = 0x200,
        FLAG_SCROLLATBOTTOM = 0x400,
        FLAG_CHECKABLE = 0x800,
        FLAG_TEXTUPDATE = 0x1000,
        FLAG_SCROLLHIGHLIGHTMASK = 0x6000,
        FLAG_ALLOWDRAG = 0x8000,
        FLAG_SCROLLHMASK = 0x70000,
        FLAG_TRANSITIONHIDDEN = 0x80000,
        FLAG_BREAKMASK = 0x300000,
        FLAG_DELAYRENDER = 0x400000,
        FLAG_NOSCROLLJUMPTOPBOT = 0x800000,
        FLAG_GAINFOCUS = 0x1000000,
        FLAG_DELETED = 0x2000000,
        FLAG_ZIGNORE = 0x4000000,
        FLAG_TEXTOUTOFDATE = 0x8000000,
        FLAG_VISIBLE = 0x10000000,
        FLAG_DEPENDANTS = 0x20000000,
        FLAG_SORT = 0x40000000,
        FLAG_COPYSTATEFROMVISIBLE = 0x80000000,
    };
    // m_Flags2.
    enum : uint32_t
    {
        FLAG2_INHERITRENDERSTATE = 0x1,
        FLAG2_MOVEMASK = 0xE,
        FLAG2_HIDESCROLLBAR = 0x10,
        FLAG2_MINWIDTHISWIDTH = 0x20,
        FLAG2_DEFCURSORMASK = 0x1C0,
        FLAG2_VISSELECTED = 0x100000,
        FLAG2_USESTRCTEXT = 0x200000,
        FLAG2_SCROLLCHECKPARENT = 0x400000,
        FLAG2_SCROLLV = 0x800000,
        FLAG2_SCROLLVAUTO = 0x1000000,
        FLAG2_ARRAYINDEXMASK = 0x6000000,
        FLAG2_CTRLTYPEMASK = 0xF8000000,
    };
    // m_FromStyle: the defaults that still follow the style.
    enum : uint8_t
    {
        FROMSTYLE_WIDTH = 0x1,
        FROMSTYLE_HEIGHT = 0x2,
        FROMSTYLE_LINEHEIGHT = 0x4,
        FROMSTYLE_BREAK = 0x8,
        FROMSTYLE_CHECKABLE = 0x10,
        FROMSTYLE_DEFAULTCURSOR = 0x40,
        FROMSTYLE_DELAYRENDER = 0x80,
    };

    static constexpr uint16_t NO_TEXT_ID = 0xFFFF;
    static constexpr uint8_t NO_DATA_TYPE = 255;

    // The display data types (their formatters live with the data-type code).
    class tDataType;

    static uint32_t TypeID() { return ZQAsset_FourCC("CTRL"); }
    static tZQAsset::tType& GetAssetType();
    // Registers the "CTRL" type with the pool.
    static void Initialise();
    // The control of that name in the current group's search, with a reference for the caller.
    static tMLBaseControl* Find(const char* pName, bool Create);
    // What the styles and the 2D animations reach through the hooks the manager installs: a control's text, the
    // re-application of its style's defaults after the style was redefined (only when it is the control's own),
    // and the two values an animation mode drives (scroll offsets, position, laid-out size, requested size).
    static const char* TextOf(tMLBaseControl* pCtrl);
    static void RefreshFromStyle(tMLBaseControl* pCtrl, tMLStyle* pStyle);
    static void GetAnimValues(int Mode, tMLBaseControl* pCtrl, float* pX, float* pY);
    static void SetAnimValues(int Mode, tMLBaseControl* pCtrl, int16_t X, int16_t Y);

    // With Register the control joins the current asset group (a path in the name picks the group).
    tMLBaseControl(const char* pName, tMLStyle* pStyle, tCtrlType Type, bool Register);
    tMLBaseControl(const char* pName, tCtrlType Type, bool Register) : tMLBaseControl(pName, nullptr, Type, Register) {}
    ~tMLBaseControl() override;
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }

    // ---- the asset browser's views (Shared/MLDebugViews.cpp) ----
    // The control drawn where it sits, with its boundary, and its properties line by line from (X, Y), moving Y
    // down.
    void Preview(float& X, float& Y) override;
    // Offers "Display Control": the walk through the tree from this control (tMLControlWalk) until BACK.
    void DebugSelectAsset(tZQAssetDebugList& rList) override;
    // The control's rectangle on its screen (GetScreenX, GetScreenY: its parents' frames and scrolling counted).
    void GetBoundary(tZQ2DBox* pBox) const;
    // That rectangle outlined one pixel wide.
    void DrawBoundary(unsigned long Colour);

    // Back to a fresh control's settings (bindings dropped, text released); the type and tree links stay.
    void Init(tMLStyle* pStyle);
    // Inserts into the current group; a name already taken by a control is reported and registered all the same.
    void RegisterAsset(const char* pName);

    // ---- tree ----
    tMLBaseControl* GetParent() const { return m_pParent; }
    tMLBaseControl* GetChild() const { return m_pChild; }
    tMLBaseControl* GetNext() const { return m_pNext; }
    tMLBaseControl* GetPrev() const { return m_pPrev; }
    tMLBaseControl* GetRoot();
    // The screen whose tree this control is in, found through the control's asset group; null when none.
    tMLScreen* GetScreen();
    // Takes the control out of its parent and sibling chain; its own sibling links are left for the caller.
    virtual void Unlink();
    // Null stands the control alone (no parent, no siblings).
    virtual bool AddControlAfter(tMLBaseControl* pAfter);
    virtual bool AddControlBefore(tMLBaseControl* pBefore);
    // Appends the control as the last child of pParent.
    virtual bool AddControlInside(tMLBaseControl* pParent);
    virtual void LinkToScreen(tMLScreen* pScreen);
    virtual void UpdatePosition();
    tMLBaseControl* SearchForSelectFn(const tMLSelectFn* pFn, bool bVisibleOnly, bool bSkipDisabled);
    tMLBaseControl* FindSortableControl();

    // ---- cloning ----
    // A copy named prefix + name (own name when null) + suffix, made unique, flagged not saved; a prefix with a
    // "/" names the group of the copy before its last "/".
    virtual tMLBaseControl* Copy(const char* pPrefix, const char* pSuffix, bool bChildren, const char* pName);
    virtual tMLBaseControl* CreateCopy(const char* pName);
    virtual void CopyFrom(tMLBaseControl* pSrc);
    // Exchanges the row-specific data of two replicas of one template, and of their children pairwise.
    void RecursiveSwapData(tMLBaseControl* pOther);

    // ---- resources and life ----
    virtual void ClaimResources();
    virtual void ReleaseResources();
    // Releases the subtree, the children first.
    void ReleaseWithChildren();

    // ---- style ----
    // Applies the style's defaults still marked in m_FromStyle when Apply is true or the control had no style.
    void SetStyle(tMLStyle* pStyle, bool bApply);
    tMLStyle* GetStyle() const { return m_pStyle; }
    uint8_t GetFromStyle() const { return m_FromStyle; }
    // The layout reader clears a bit for each default its attributes give.
    void ClearFromStyle(uint8_t Bits) { m_FromStyle = static_cast<uint8_t>(m_FromStyle & ~Bits); }

    // ---- type and flags ----
    tCtrlType GetCtrlType() const { return static_cast<tCtrlType>(m_Flags2 >> 27); }
    void SetCtrlType(tCtrlType Type)
    {
        m_Flags2 = (m_Flags2 & ~FLAG2_CTRLTYPEMASK) | (static_cast<uint32_t>(Type) << 27 & FLAG2_CTRLTYPEMASK);
    }
    uint32_t GetFlags() const { return m_Flags; }
    uint32_t GetFlags2() const { return m_Flags2; }
    bool GetTextChanging() const override { return Flag(FLAG_TEXTCHANGING); }
    void SetTextChanging(bool b) override { SetFlag(FLAG_TEXTCHANGING, b); }
    bool GetVisibleIfCurrentScreen() const { return Flag(FLAG_VISIBLEIFCURRENT); }
    void SetVisibleIfCurrentScreen(bool b) { SetFlag(FLAG_VISIBLEIFCURRENT, b); }
    bool GetAutoPositionChildren() const { return Flag(FLAG_AUTOPOSCHILDREN); }
    void SetAutoPositionChildren(bool b) { SetFlag(FLAG_AUTOPOSCHILDREN, b); }
    bool GetColumnHidden() const { return Flag(FLAG_COLUMNHIDDEN); }
    void SetColumnHidden(bool b) { SetFlag(FLAG_COLUMNHIDDEN, b); }
    bool GetNoSave() const { return Flag(FLAG_NOSAVE); }
    void SetNoSave(bool b) { SetFlag(FLAG_NOSAVE, b); }
    bool GetAutoClick() const { return Flag(FLAG_AUTOCLICK); }
    void SetAutoClick(bool b) { SetFlag(FLAG_AUTOCLICK, b); }
    bool GetEditing() const { return Flag(FLAG_EDITING); }
    tZBufferSetting GetZBuffer() const;
    void SetZBuffer(tZBufferSetting Setting);
    bool GetCheckable() const { return Flag(FLAG_CHECKABLE); }
    void SetCheckable(bool b) { SetFlag(FLAG_CHECKABLE, b); }
    bool GetUpdateTextPerFrame() const { return Flag(FLAG_TEXTUPDATE); }
    void SetUpdateTextPerFrame(bool b) { SetFlag(FLAG_TEXTUPDATE, b); }
    // A control marked out of date reads its text from its data once, as if forced: takes the mark and says whether
    // it was set.
    bool TakeTextOutOfDate()
    {
        const bool b = Flag(FLAG_TEXTOUTOFDATE);
        SetFlag(FLAG_TEXTOUTOFDATE, false);
        return b;
    }
    uint32_t GetScrollHighlight() const { return m_Flags & FLAG_SCROLLHIGHLIGHTMASK; }
    void SetScrollHighlight(uint32_t Bits)
    {
        m_Flags = (m_Flags & ~FLAG_SCROLLHIGHLIGHTMASK) | (Bits & FLAG_SCROLLHIGHLIGHTMASK);
    }
    bool GetAllowDrag() const { return Flag(FLAG_ALLOWDRAG); }
    void SetAllowDrag(bool b) { SetFlag(FLAG_ALLOWDRAG, b); }
    tScrollH GetScrollH() const { return static_cast<tScrollH>((m_Flags & FLAG_SCROLLHMASK) >> 16); }
    void SetScrollH(tScrollH Mode) { m_Flags = (m_Flags & ~FLAG_SCROLLHMASK) | (Mode << 16 & FLAG_SCROLLHMASK); }
    bool GetTransitionHidden() const override { return Flag(FLAG_TRANSITIONHIDDEN); }
    void SetTransitionHidden(bool b) { SetFlag(FLAG_TRANSITIONHIDDEN, b); }
    tMLBreak GetBreak() const { return static_cast<tMLBreak>((m_Flags & FLAG_BREAKMASK) >> 20); }
    void SetBreak(tMLBreak Break) { m_Flags = (m_Flags & ~FLAG_BREAKMASK) | (Break << 20 & FLAG_BREAKMASK); }
    bool GetDelayRender() const { return Flag(FLAG_DELAYRENDER); }
    void SetDelayRender(bool b) { SetFlag(FLAG_DELAYRENDER, b); }
    bool GetNoScrollJumpTopBot() const { return Flag(FLAG_NOSCROLLJUMPTOPBOT); }
    void SetNoScrollJumpTopBot(bool b) { SetFlag(FLAG_NOSCROLLJUMPTOPBOT, b); }
    bool GetGainFocus() const { return Flag(FLAG_GAINFOCUS); }
    void SetGainFocus(bool b) { SetFlag(FLAG_GAINFOCUS, b); }
    bool GetDeleted() const { return Flag(FLAG_DELETED); }
    virtual void SetDeleted(bool b) { SetFlag(FLAG_DELETED, b); }
    bool GetDependants() const { return Flag(FLAG_DEPENDANTS); }
    void SetDependants(bool b) { SetFlag(FLAG_DEPENDANTS, b); }
    bool GetSort() const { return Flag(FLAG_SORT); }
    void SetSort(bool b) { SetFlag(FLAG_SORT, b); }
    bool GetCopyStateFromVisible() const { return Flag(FLAG_COPYSTATEFROMVISIBLE); }
    void SetCopyStateFromVisible(bool b) { SetFlag(FLAG_COPYSTATEFROMVISIBLE, b); }

    bool GetInheritRenderState() const { return Flag2(FLAG2_INHERITRENDERSTATE); }
    void SetInheritRenderState(bool b) { SetFlag2(FLAG2_INHERITRENDERSTATE, b); }
    tDir GetMove() const { return static_cast<tDir>((m_Flags2 & FLAG2_MOVEMASK) >> 1); }
    void SetMove(tDir Dir) { m_Flags2 = (m_Flags2 & ~FLAG2_MOVEMASK) | (Dir << 1 & FLAG2_MOVEMASK); }
    bool GetHideScrollBar() const { return Flag2(FLAG2_HIDESCROLLBAR); }
    void SetHideScrollBar(bool b) { SetFlag2(FLAG2_HIDESCROLLBAR, b); }
    bool GetMinWidthIsWidth() const { return Flag2(FLAG2_MINWIDTHISWIDTH); }
    void SetMinWidthIsWidth(bool b) { SetFlag2(FLAG2_MINWIDTHISWIDTH, b); }
    tMenuLib::tDefaultCursor GetDefaultCursor() const
    {
        return static_cast<tMenuLib::tDefaultCursor>((m_Flags2 & FLAG2_DEFCURSORMASK) >> 6);
    }
    void SetDefaultCursor(tMenuLib::tDefaultCursor c)
    {
        m_Flags2 = (m_Flags2 & ~FLAG2_DEFCURSORMASK) | (c << 6 & FLAG2_DEFCURSORMASK);
    }
    bool GetVisSelected() const { return Flag2(FLAG2_VISSELECTED); }
    void SetVisSelected(bool b) { SetFlag2(FLAG2_VISSELECTED, b); }
    bool GetUsesTRCText() const { return Flag2(FLAG2_USESTRCTEXT); }
    void SetUsesTRCText(bool b) { SetFlag2(FLAG2_USESTRCTEXT, b); }
    bool GetScrollCheckParent() const { return Flag2(FLAG2_SCROLLCHECKPARENT); }
    void SetScrollCheckParent(bool b) { SetFlag2(FLAG2_SCROLLCHECKPARENT, b); }
    // Automatic: the layout turns scrolling on and off; otherwise on or off, back at the top.
    void SetScrollV(bool bAuto, bool bOn);
    bool GetScrollV() const { return Flag2(FLAG2_SCROLLV); }
    bool GetScrollVManual() const { return !Flag2(FLAG2_SCROLLVAUTO); }
    tArrayIndex GetArrayIndexSource() const
    {
        return static_cast<tArrayIndex>((m_Flags2 & FLAG2_ARRAYINDEXMASK) >> 25);
    }
    void SetArrayIndexSource(tArrayIndex Source)
    {
        m_Flags2 = (m_Flags2 & ~FLAG2_ARRAYINDEXMASK) | (Source << 25 & FLAG2_ARRAYINDEXMASK);
    }

    // ---- select function ----
    // Holds one reference on the function asset.
    void SetSelectFn(tMLSelectFn* pFn);
    tMLSelectFn* GetSelectFn() const { return m_pSelectFn; }
    int32_t GetSelectFnParam() const { return m_SelectFnValue; }
    void SetSelectFnParam(int32_t Param) { m_SelectFnValue = Param; }
    // Runs the select function (when bound) with this control, the other control, the reason and value.
    void CallSelectFn(tMLBaseControl* pOther, tAction Action, long Value);
    int32_t GetRadioGroup() const { return m_RadioGroup; }
    void SetRadioGroup(int8_t Group) { m_RadioGroup = static_cast<uint8_t>(Group); }
    int32_t GetEditLength() const { return m_EditLength; }
    void SetEditLength(int32_t Length)
    {
        m_EditLength = static_cast<uint8_t>(Length < 0 ? 0 : Length > 255 ? 255 : Length);
    }

    // ---- bindings (MLBaseControlData.cpp) ----
    // Splits the path at its last "/" or "\" into a store and a variable; both written only on success.
    static tZQVars::tVar* FindVar(const char* pPath, tMLDS** ppStore, tZQVars::tVar** ppVar);
    // The caller's reference on the store passes to the control.
    void SetVariable(tZQVars::tVar* pVar, tMLDS* pStore);
    tZQVars::tVar* GetVariable() const { return m_pVariable; }
    tMLDS* GetValues() const { return m_pValues; }
    // "true", "false", a store path, or a control name ("@name": visible while that control is highlighted or
    // pressed rather than checked), after an optional operator. False when nothing of the name exists.
    bool SetVisible(const char* pText);
    // The visible flag alone (the cached condition).
    void SetVisible(bool b) { SetVisibleFlag(b); }
    virtual bool SetChecked(const char* pText);
    bool SetDisabled(const char* pText);
    // A store path binds; a number picks the set directly (and returns false).
    bool SetStateSet(const char* pText);
    int32_t GetStateSet() const { return m_StateSet; }
    tLogic GetVisibleLogic() const { return static_cast<tLogic>(m_Logic & 0xF); }
    tLogic GetCheckedLogic() const { return static_cast<tLogic>(m_Logic >> 4 & 0xF); }
    tLogic GetDisabledLogic() const { return static_cast<tLogic>(m_Logic >> 8 & 0xF); }

    // The array element a control reads of an array variable.
    int32_t GetArrayIndex();
    // The select parameter of the nearest table row with a store among this control and its ancestors; false when
    // there is none.
    bool GetRowValue(int32_t* pRow);
    bool GetBoolVal(tZQVars::tVar* pVar, tMLDS* pStore, tLogic Logic)
    {
        return GetBoolVal(pVar, pStore, Logic, m_SelectFnValue);
    }
    bool GetBoolVal(tZQVars::tVar* pVar, tMLDS* pStore, tLogic Logic, long P);
    // Writes the variable so that the condition reads B; nothing when it already does.
    void SetBoolVal(tZQVars::tVar* pVar, tMLDS* pStore, tLogic Logic, bool B, long P);

    // ---- visibility ----
    bool GetVisibleIgnoringColumnAndTransition() const { return Flag(FLAG_VISIBLE); }
    bool GetVisibleIgnoringColumn() const { return Flag(FLAG_VISIBLE) || (GetTransitionHidden() && m_Transition > 0); }
    bool GetVisible() const { return GetVisibleIgnoringColumn() && !GetColumnHidden(); }
    bool GetVisibleIgnoringTransition() const { return GetVisibleIgnoringColumn() && !GetColumnHidden(); }
    // Evaluates the Visible condition and refreshes the cached flag.
    bool GetVisibleIgnoringColumnSetCache();
    bool GetVisibleSetCache() { return GetVisibleIgnoringColumnSetCache(); }
    void SetVisibleFlag(bool b) override;
    virtual void VisibilityChanged(bool bVisible, bool bInstant);
    uint8_t GetTransition() const { return m_Transition; }
    void SetTransition(uint8_t t) { m_Transition = t; }
    // Set by a 3D control once its show transition has driven its pose to the end.
    bool GetTransitionComplete() const { return m_bTransitionComplete; }
    void SetTransitionComplete(bool b) { m_bTransitionComplete = b; }
    static uint32_t GetFadeStartTime() { return m_FadeStartTime; }

    // ---- checked, radio groups, disabled ----
    bool GetChecked() const { return (m_State & 4) != 0; }
    virtual bool SetChecked(bool B);
    virtual void SetCheckedWithoutDS(bool B);
    void UpdateChecked();
    // A user's selection of a checkable control: a radio group's member is checked, others toggle.
    void Check();
    void UnCheckRecursive(long Group, tMLBaseControl* pChecking);
    bool GetDisabled() const { return GetState() == MLSTATE_DISABLED; }
    void SetDisabled(bool b);
    tMLState GetState() const { return static_cast<tMLState>(m_State & 3); }
    void SetState(tMLState State) { m_State = static_cast<uint8_t>((m_State & 4) | (State & 3)); }
    uint8_t GetStateByte() const { return m_State; }

    // ---- refresh ----
    virtual void SetTextFromData(bool bForce);
    // The pop-up menu the control opens: the menu its select function, the built-in "//Menulib/FMenu" or
    // "//Menulib/FOpen", carries; null for none.
    virtual tMLBaseControl* OpensAMenu();
    // The text of the menu entry the bound value picks; true when the text changed.
    bool SetTextFromMenu() override;

    // ---- text block ----
    // Sizes the block: main part mainSize bytes (negative: the wide variant), sub part subSize (-1 keeps it).
    void EnsureDataLargeEnough(long MainSize, long SubSize, bool bKeepMain, bool bKeepSub);
    char* GetText() const;
    char* GetSubText() const;
    // The header's sizes: the main size as stored (negative for the wide variant) and the sub size.
    int32_t GetMainSize() const;
    int32_t GetSubSize() const;
    // Copies from the first differing character; 1 when anything changed.
    static long CompareAndCopy(char* pDst, const char* pSrc);
    void SetDataType(long Type);
    long GetDataType() const { return m_DataType; }
    void SetMainTextID(uint16_t ID, bool bCopy);
    void SetSubTextID(uint16_t ID, bool bCopy);
    uint16_t GetMainTextID() const { return m_TextID; }
    uint16_t GetSubTextID() const { return m_SubTextID; }

    // ---- position and size ----
    virtual void SetPosition(long X, long Y);
    // The requested size (-1 follow the content, -100 keep the last size, below -1 a percentage weight); the
    // laid-out size is GetWidth / GetHeight.
    virtual void SetWidth(short Width) { m_InitialWidth = Width; }
    virtual void SetHeight(short Height) { m_InitialHeight = Height; }
    short GetRelativeX() const { return m_X; }
    short GetRelativeY() const { return m_Y; }
    short GetWidth() const { return m_Width; }
    short GetHeight() const { return m_Height; }
    short GetInitialWidth() const { return m_InitialWidth; }
    short GetInitialHeight() const { return m_InitialHeight; }
    void SetLineHeight(short h) { m_InitialLineHeight = h; }
    short GetLineHeight() const { return m_InitialLineHeight; }
    void SetScrollMaxRequiredHeight(short h) { m_ScrollRequiredHeight = h; }
    short GetScrollMaxRequiredHeight() const { return m_ScrollRequiredHeight; }
    long GetVertOffset() const;
    int32_t GetNumLinks() const { return m_NumLinks; }
    int32_t GetHighlightedLink() const { return m_HighlightedLink; }

    // ---- tables and menus ----
    // The store of a value binding without a variable (a table's data-store row), else null.
    tMLDS* GetDataStore() const { return m_pVariable == nullptr ? m_pValues : nullptr; }
    // The nearest table row with a store among the control and its ancestors: the row, and so the item (its select
    // parameter), of a control; null when none.
    tMLBaseControl* FindParentDataStoreRow();
    // The first visible checked menu item at or below the control; null when none.
    tMLBaseControl* FindCheckedMenuItem();
    // Sets or clears bits of the state set (a table's sorted column is drawn with another set).
    void SetStateSetBits(uint8_t Bits, bool bSet)
    {
        m_StateSet = static_cast<uint8_t>(bSet ? m_StateSet | Bits : m_StateSet & ~Bits);
    }

    // ---- display data types: the view a data type has of the control ----
    const char* GetDataTypeControlName() const override { return GetName(); }
    long GetDataTypeIndex() const override { return m_DataType; }
    const tZQVars::tVar* GetDataVar() const override;
    const tZQVars::tVar::tValue* GetDataValues() const override;
    long GetDataArrayIndex() const override;
    char* GetDataTypeMemory() override;
    const char* GetDataText() const override { return GetText(); }
    char* ReserveText(long Size, bool KeepText) override;
    long GetEditExtra() const override;
    bool GetHideWhenTextChanges() const override;
    long GetDataTransition() const override { return m_Transition; }
    void SetDataTransition(long Transition) override { m_Transition = static_cast<uint8_t>(Transition); }
    void RequestTextUpdateNextFrame() override;
    void SetRequestedWidth(short Width) override { SetWidth(Width); }
    void SetRequestedHeight(short Height) override { SetHeight(Height); }
    void SetRequestedLineHeight(short Height) override { SetLineHeight(Height); }
    long GetDataSelectFnParam() const override { return m_SelectFnValue; }

    // ---- layout (MLControlLayout.cpp) ----
    // Lays the control and its subtree out; a second pass runs when vertical scrolling was switched on or off.
    virtual void CalcPositions();
    // The same, keeping the control's own size: only its children are laid out.
    void CalcChildPositions();
    virtual void CalcMinHorizontalSize();
    virtual bool SetHorizontalSize();
    // True when the vertical scrolling of some control was switched on or off.
    virtual bool SetVerticalPosition();
    virtual void PostVertPos() {}
    // The style's frame around the content (no frame without a style).
    short GetInternalWidth(short w) const;
    short GetInternalHeight(short h) const;
    short GetExternalWidth(short w) const;
    short GetExternalHeight(short h) const;
    short GetInternalLeft() const;
    short GetInternalTop() const;
    short GetParentVertOffset() const;
    void GetRect(tZQ2DBox* pBox) const;
    long GetHorizOffset() const;
    short GetTotalWidth() const { return m_TotalWidth; }
    short GetVScrollOffset() const { return m_VertOffset; }
    void SetVScrollOffset(short Offset) { m_VertOffset = Offset; }
    void SetHScrollOffset(short Offset) { m_HorizOffset = Offset; }
    short GetLineHeightResult() const { return m_LineHeight; }
    void SetRelativeX(short X) { m_X = X; }
    void SetRelativeY(short Y) { m_Y = Y; }
    short GetCurrentWidth() const { return m_Width; }
    short GetCurrentHeight() const { return m_Height; }
    void SetCurrentWidth(short w) { m_Width = w; }
    void SetCurrentHeight(short h) { m_Height = h; }
    short GetScreenX() const;
    short GetScreenY() const;
    void SetScreenX(short X);
    long GetCentreX() const;
    long GetCentreY() const;
    bool GetScrollAtBottom() const { return Flag(FLAG_SCROLLATBOTTOM); }
    void SetScrollAtBottom(bool b) { SetFlag(FLAG_SCROLLATBOTTOM, b); }

    // ---- text, sizes and links (MLControlText.cpp) ----
    // The minimum outer width for the layout; counts the text's links (stored negated) and grows the link array.
    virtual long GetMinWidth();
    // The minimum inner height of the text.
    virtual long GetMinHeight(short Width);
    // Draws the text and its links.
    virtual void Render(uint32_t Modulate, float HighlightAmount);
    // Lays the text out (and draws it when Render is true and no link is highlighted); fills the link array.
    void CalculateFormatting(bool Render, uint32_t ExtraFormat, uint32_t Modulate, float HighlightAmount);
    long GetTextBufferSize() const;
    void GetHighlightRect(tZQ2DBox* pBox);
    // The function to run on selection: the highlighted link's, else the control's own; a link to a screen
    // ("FGoTo<screen>", "FSOpen<screen>") returns the screen through ppScreen instead.
    tMLSelectFn* GetSelectFn(tMLScreen** ppScreen);
    // Runs the selection (a screen link goes to its screen on ACTION_MAINACTION only); true when something ran.
    bool CallSelectFn(long UserValue, tMLBaseControl* pFrom, tAction Action);
    int32_t GetMaxNumLinks() const { return m_MaxNumLinks; }
    static long GetHyperLinkParam() { return m_HyperLinkParam; }
    static short GetRenderOffsetX() { return m_RenderOffsetX; }
    static short GetRenderOffsetY() { return m_RenderOffsetY; }
    static void SetRenderOffset(short X, short Y)
    {
        m_RenderOffsetX = X;
        m_RenderOffsetY = Y;
    }
    static uint32_t GetTextFormat() { return m_TextFormat; }
    static void SetTextFormat(uint32_t Format) { m_TextFormat = Format; }
    static const char* const HYPERLINK_STYLE;
    // Forgets the hyperlink style looked up on the first render (the layouts were reloaded).
    static void ResetHyperLinkStyle();

    // ---- drawing, fades and scroll bars (MLControlDraw.cpp) ----
    // Turns the frame's elapsed time into whole animation steps of 1/60 s, at most 50; carries the rest.
    static void StartFrame(long Milliseconds);
    static void EndFrame();
    static uint8_t GetAnimStep() { return m_AnimStep; }
    static void SetAnimStep(uint8_t Steps) { m_AnimStep = Steps; }
    static uint32_t GetTimeRemainder() { return s_TimeRemainder; }
    static void ResetFrameClock();
    static bool GetFadeEnded() { return m_FadeEnded != 0; }
    static void SetClipZone(const tZQ2DBox* pBox);
    static const tZQ2DBox& GetClipZone();
    static bool GetSoftwareClip() { return m_sbSoftwareClip != 0; }
    static bool GetCurrentZTest() { return m_CurrentZTest != 0; }
    // Draws the control and its children; returns the transition value a parent waits on.
    virtual uint8_t Draw(tMLBaseControl* pHighlighted, unsigned char Alpha, unsigned long Colour);
    virtual void Draw_Background(const tMLAnimTransition& rTransition, tMLState State, float Fraction);
    // Draws the control clipped and shifted by a fade of the given kind (0 centre, 1 top, 2 bottom, 3 left, 4 right).
    void Fade(tMLBaseControl* pHighlighted, float Fraction, long Kind);
    void StartFade(float Fraction, long Kind);
    void EndFade();
    long InitFade(long Kind);
    void InitFade();
    virtual void ResetNonVisibleTransitions(bool bHiddenOnly);
    void SetCheckedTransition(long Value, bool bSetChecked);
    uint8_t GetCheckedTransition() const { return m_CheckedTransition; }
    uint8_t GetHighlightTransition() const { return m_HighlightTransition; }
    uint8_t UpdateFade(unsigned char Alpha, bool bRecurse, bool bSelf);
    tMLState GetRenderState() const;
    static void InitialiseScrollBars();
    static void UpdateScrollBarStyles();
    static void ReleaseScrollBars();
    void UpdateScrollBarAtBotFlag();
    long GetScrollThumbCentre();
    static short GetVScrollBarWidth() { return m_VScrollBarWidth; }
    // The drawing tests set up states the navigation would reach.
    friend struct tMLBaseControlTestAccess;

    // ---- highlight navigation, hit testing and text links ----
    enum tQuickNav : int32_t
    {
        NORMALNAV = 0,
        QUICKNAV = 1,
        TOPBOTTOMNAV = 2,
        PAGEUPDOWN = 3,
        ENTERWITHOUTSCROLL = 4,
    };
    enum tInside : int32_t
    {
        INSIDE_False = 0,
        INSIDE_Padding = 1,
        INSIDE_Internals = 2,
    };
    // The share of a window kept between the highlight and the window's edge when scrolling, and the page factor.
    static float m_VScrollMargin;
    static float PageUpPercent;
    // A select function asked ACTION_PREGAINFOCUS sets it to refuse the highlight.
    static void SetIgnoreAcceptHighlight(bool b) { m_IgnoreAcceptHighlight = b; }
    static bool GetIgnoreAcceptHighlight() { return m_IgnoreAcceptHighlight; }

    // The neighbour to highlight moving up or down from this control (with its m_HighlightedLink set); the
    // scrolling area whose arrow to light is returned through ppScroll (cleared first).
    virtual tMLBaseControl* UpDown(bool Up, short RefX, long RadioGroup, tMLBaseControl** ppScroll, tQuickNav QuickNav,
                                   long User);
    // Left or right; *ppScroll, when it holds a scrolling area, is where the move starts.
    virtual tMLBaseControl* LeftRight(bool Left, short RefY, bool& rRowChanged, long RadioGroup,
                                      tMLBaseControl** ppScroll, bool QuickNav, long User);
    // Whether the control (or, recursing, a descendant) takes the highlight for the user (-1: no user test).
    virtual bool GetAcceptHighlight(bool Recurse, long Group, bool QuickNav, bool IncludeMouseOnly, long User);
    virtual bool GetAcceptHighlight(bool Recurse, long Group, bool QuickNav, long QuickNavAction, long User);
    virtual bool GetAcceptHighlight(bool Recurse, long Group, bool QuickNav, long ScrollDir, long QuickNavAction,
                                    long User);
    // Ranged: the range (in this control's parent's content) sets rInRange when the accepting part lies in it.
    virtual bool GetAcceptHighlight(long Group, bool& rInRange, long RangeTop, long RangeBottom, long User);
    virtual tMLBaseControl* FindHighlightableControl(long User, bool PreferVisible, tMenuLib::tDefaultCursor Class);
    virtual void EnsureVisible(tMLBaseControl* pOther, bool Recentre);
    // How far the control (or its highlighted link) sticks out of its scrolling area; 0 in view.
    long HowVisible(bool AllowPartly);
    // On a scrolling area: scrolls towards the window y; false when the step was cut to a page.
    bool Scroll(bool Up, long Y, tMLBaseControl** ppScroll, tMLBaseControl* pHighlight, bool AllowMoreThanPage);
    void ScrollVTo(short Offset);
    void SetScrollHighlight(bool Up, bool Down)
    {
        m_Flags = (m_Flags & ~FLAG_SCROLLHIGHLIGHTMASK) | (Up ? 0x2000u : 0u) | (Down ? 0x4000u : 0u);
    }
    tMLBaseControl* FindScrollParent();
    bool GetQuickNav() const;
    tMLBaseControl* FindNextPrevMenuOpen(bool Next, bool AllowParents, bool CheckSelf);
    tMLBaseControl* FindNextCtrlType(tCtrlType Type, bool CheckedOnly);
    tMLBaseControl* FindOverOrClicked(bool);
    tMLBaseControl* FindChecked(bool);
    void ResetScrollPositions();
    short GetTotalHeight() const { return m_TotalHeight; }
    short GetHorizOffsetOwn() const { return m_HorizOffset; }
    short GetLineHeightLaidOut() const { return m_LineHeight; }
    // Layout results, for code that places controls without the layout pass.
    void SetLaidOut(short X, short Y, short Width, short Height)
    {
        m_X = X;
        m_Y = Y;
        m_Width = Width;
        m_Height = Height;
    }
    void SetLaidOutLineHeight(short h) { m_LineHeight = h; }
    void SetScrollContent(short TotalHeight, short VertOffset)
    {
        m_TotalHeight = TotalHeight;
        m_VertOffset = VertOffset;
    }

    // The control under the cursor in this subtree (the cursor in the coordinates of m_X and m_Y); null for none.
    virtual tMLBaseControl* HitTest(const tMLCursorInfo& Cursor, bool RequireAllowHighlight, long User);
    virtual tInside IsPointInside(const tMLCursorInfo& Cursor);
    virtual void TransformCursor(tMLCursorInfo& Cursor);
    void SetHighlightedLink(long LinkNo);
    void CheckIfLinkNeedsToBeHighlighted();
    long GetLinkCentreX(long LinkNo);
    long GetLinkCentreY(long LinkNo);
    void GetLinkRect(long LinkNo, tZQ2DBox* pBox);
    // The link to go to from LinkNum in the direction; -1 for none. pPageScroll: the scrolling area, or null.
    long FindQuickNavLink(long LinkNum, bool SkipFirstLine, bool Up, tQuickNav QuickNav, tMLBaseControl* pPageScroll);
    // The matrix placing the control's plane in 3D; one shared result, valid until the next call; null for none.
    msmatrix* GetMatrix();
    tMLBaseControl* GetParentControl3();
    tMLBaseControl* FindParentArea();
    tMLBaseControl* FindCtrlInheritsRenderStateOfDataType(long Type);
    tMLBaseControl* FindCtrlInheritsRenderStateEditable();
    bool GetEditable() const { return m_EditLength != 0; }
    long GainFocus(long User, bool ClosePreviewMenus);
    static tMLFuncFourParams<void, tMLBaseControl*, tMLBaseControl*, tAction, long>*
    CreateFunction(const char* pPath, void (*Fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*));
    // The link array as the text layout leaves it (a negative count: out of date).
    void SetLinks(tZQFontLink* pLinks, long NumLinks)
    {
        m_pLinks = pLinks;
        m_NumLinks = static_cast<int8_t>(NumLinks);
    }
    tZQFontLink* GetLinks() const { return m_pLinks; }

    // ---- tables (mltable2): a table row lays its cells out as one line of its own ----
    void SetLineHeightPercentResult(short h) { m_LineHeightPerecent = h; }
    short GetLineHeightPercentResult() const { return m_LineHeightPerecent; }
    // The content width the drawing repeats or scrolls by (a table's columns decide its width, not its content).
    void SetTotalWidth(short w) { m_TotalWidth = w; }

  protected:
    bool Flag(uint32_t Bit) const { return (m_Flags & Bit) != 0; }
    void SetFlag(uint32_t Bit, bool b) { m_Flags = b ? m_Flags | Bit : m_Flags & ~Bit; }
    bool Flag2(uint32_t Bit) const { return (m_Flags2 & Bit) != 0; }
    void SetFlag2(uint32_t Bit, bool b) { m_Flags2 = b ? m_Flags2 | Bit : m_Flags2 & ~Bit; }

  private:
    void ApplyStyleDefaults();
    void DropVisibleBinding();
    void DropSelectTargetReference();
    void AddSelectTargetReference();
    // The value of an array element the control indexes, checked against the array's count.
    bool ArrayIndexInRange(const tZQVars::tVar* pVar, const tMLDS* pStore, uint32_t* pIndex);
    void MoveHighlightsOff();

    // ---- drawing, text and layout internals ----
    void Draw_SetUpTransition(tMLAnimTransition& rTransition, unsigned long Colour);
    void Draw_UpdateScrollBars(tMLAnimTransition& rTransition);
    void Draw_Animate(tMLAnimTransition& rTransition, unsigned char Alpha);
    bool Draw_ClipTransition(tMLAnimTransition& rTransition, bool* pDrawChildren, tZQ2DBox* pSavedClip);
    bool Draw_CheckQuickNavCornerSprite(tMLState& rState);
    void Draw_RenderScrollBars(tMLBaseControl* pHighlighted, tMLAnimTransition& rTransition);
    void Draw_Content(const tMLAnimTransition& rTransition, tMLBaseControl* pHighlighted, float Fraction,
                      uint8_t* pResult);
    void GrowLinks(long Count);
    void LayoutLinksIfOutOfDate();
    void SetHorizontalSizeFlow(short InnerWidth);
    void LayoutPasses(bool bKeepOwnSize);

    tMLStyle* m_pStyle;
    int32_t m_SelectFnValue;
    char* m_pData;
    tMLSelectFn* m_pSelectFn;
    tMLDS* m_pDisabledValues;
    tZQVars::tVar* m_pDisabledVariable;
    tMLDS* m_pCheckedValues;
    tZQVars::tVar* m_pCheckedVariable;
    tMLDS* m_pSSValues;
    tZQVars::tVar* m_pSSVariable;
    tMLDS* m_pValues;
    tZQVars::tVar* m_pVariable;
    tMLDS* m_pVisValues;
    void* m_pVisVariable; // a tZQVars::tVar, or with FLAG_VISFROMCONTROL the tMLBaseControl that decides
    uint32_t m_Flags;
    tMLBaseControl* m_pNext;
    tMLBaseControl* m_pPrev;
    tMLBaseControl* m_pChild;
    tMLBaseControl* m_pParent;
    tZQFontLink* m_pLinks;
    uint32_t m_Flags2;
    tMLAnimInstance* m_pAnimations;
    int16_t m_X, m_Y;
    int16_t m_TotalHeight;
    int16_t m_VertOffset;
    int16_t m_TotalWidth;
    int16_t m_HorizOffset;
    int16_t m_ScrollRequiredHeight;
    int16_t m_Width, m_Height;
    int16_t m_LineHeight;
    int16_t m_LineHeightPerecent;
    int16_t m_InitialLineHeight;
    int16_t m_InitialWidth, m_InitialHeight;
    uint16_t m_Logic;
    uint16_t m_TextID, m_SubTextID;
    uint8_t m_RadioGroup;
    uint8_t m_StateSet;
    int8_t m_NumLinks;
    uint8_t m_MaxNumLinks;
    int8_t m_HighlightedLink;
    uint8_t m_EditLength;
    uint8_t m_Transition;
    bool m_bTransitionComplete;
    uint8_t m_CheckedTransition;
    uint8_t m_DataType;
    uint8_t m_State;
    uint8_t m_HighlightTransition;
    uint8_t m_FromStyle;

    static uint32_t m_FadeStartTime;
    // ---- drawing, text and layout statics ----
    static uint8_t m_AnimStep;
    static uint8_t m_FadeEnded;
    static uint32_t s_TimeRemainder;
    static short m_RenderOffsetX, m_RenderOffsetY;
    static tZQ2DBox m_sClipBox;
    static uint8_t m_sbSoftwareClip;
    static uint8_t m_CurrentZTest;
    static uint32_t m_TextFormat;
    static int32_t m_HyperLinkParam;
    static tMLStyle* s_pHyperLinkStyle;
    static bool s_bHyperLinkStyleLooked;
    static tMLStyle* m_pScrollV_Less;
    static tMLStyle* m_pScrollV_Body;
    static tMLStyle* m_pScrollV_More;
    static tMLStyle* m_pScrollV_Thumb;
    static short m_VScrollBarWidth, m_VScrollBarHeight, m_VScrollBarLessHeight, m_VScrollBarMoreHeight;
    static bool s_bClassInitialised;

    // ---- highlight navigation, hit testing and text links ----
    bool AcceptUserTest(long User);
    bool NoScrollJumpAllows(long ScrollDir) const;
    bool OffersItself(bool IncludeMouseOnly, bool ScrollCounts) const;
    void EnsureLinksLaidOut();
    void FindHighlightableRecurse(long User, bool PreferVisible, long Class, long ShortCut, void* pSlots);
    static bool m_IgnoreAcceptHighlight;
};

// The asset browser's "Display Control": one control shown with its properties (Preview) and one of its children
// outlined in blue; DOWN and UP pick the next or previous child, RIGHT shows the picked child (its first child
// picked), LEFT goes back to the parent, BACK ends the view.
class tMLControlWalk
{
  public:
    explicit tMLControlWalk(tMLBaseControl* pControl);
    void Draw() const;
    // One frame's new presses (tZQInput action bits); false when the view ends.
    bool Step(uint32_t Pressed);
    tMLBaseControl* GetShown() const { return m_pShown; }
    tMLBaseControl* GetCurrent() const { return m_pCurrent; }

  private:
    tMLBaseControl* m_pShown;
    tMLBaseControl* m_pCurrent;
};
