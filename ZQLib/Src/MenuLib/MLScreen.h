// A screen: one page of the menu library, an asset of type "MLSC" owning the control tree read from its layout,
// each menu user's highlight and a table of event handlers. The manager stacks screens, the history moves
// between them; the current screen processes input once a frame and opens pop-up menus above itself.
#pragma once

#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLOldHighlight.h"
#include "MenuLib/MenuLib.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQScreen/ZQScreen.h"

#include <cstdint>
#include <vector>

class tMLBaseControl;
class tMLLayoutReader;
class tMLStyle;
class tZQText;
class tZQWorldNode_List;
class tZQWorldNode_Base;
class tZQWorldAPI_BoundingBox;
// ---- highlight, movement, pointer and selection ----
enum tAction : int32_t;

class tMLScreen : public tZQAsset
{
  public:
    using tEventFn = void* (*)(tMLScreen*, long, void*, void*);

    enum tUpdate : uint32_t
    {
        UPDATE_NONE = 0,
        UPDATE_TEXTALLWAYS = 1,
        UPDATE_TEXTONEFRAME = 2,
        UPDATE_POSITIONALLWAYS = 4,
        UPDATE_POSITIONONEFRAME = 8,
        UPDATE_SNAPMLANIMS = 16,
        UPDATE_PAUSEUPDATES = 32,
        UPDATE_TEXTANDPOSITIONALLWAYS = 5,
        UPDATE_TEXTANDPOSITIONONEFRAME = 10,
    };
    enum tInsertScreen : int32_t
    {
        INSERT_FIRST = 0,
        INSERT_LAST = 32,
        INSERT_CURRENT = -1,
    };
    enum tLeaveScreen : int32_t
    {
        LEAVE_KEEP = 0,
        LEAVE_REMOVE = 1,
        LEAVE_GOTO = 2,
        LEAVE_PREV = 3,
        LEAVE_MAX = 4,
    };

    static constexpr int32_t MAXMODALLEVELS = 5;
    static constexpr int32_t MAXMENUS = 10;

    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "MLScreen") {}
        tZQAsset* DoCreate(const char* pName) override;
    };

    static uint32_t TypeID() { return ZQAsset_FourCC("MLSC"); }
    static tType& GetAssetType();

    // Loads the layout when asked, then registers the screen under its name when asked.
    tMLScreen(const char* pName, bool Load, bool Register);
    ~tMLScreen() override;
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    // The asset browser's view: the root control's path and name (Shared/MLDebugViews.cpp).
    void Preview(float& X, float& Y) override;

    // Reports a second screen of the same name; registers this one all the same.
    void RegisterAsset(const char* pName);
    static tMLScreen* Find(const char* pName, bool Create);
    // The loading manager's custom loader of a screen.
    static tLMFileResult LMLoadFn(tLMCustomLoadParams& rParams);
    // Once at menu start-up.
    static void Initialise();

    // ---- loading ----
    void Load(bool Flag);
    bool IsLoaded() const;
    // Every non-screen asset of the group and its sub-groups is released; screens only lose their roots.
    static void Release(tZQAssetGroup* pGroup);
    using tZQAsset::Release;
    static void SetLayoutReader(tMLLayoutReader* pReader) { s_pLayoutReader = pReader; }
    static tMLLayoutReader* GetLayoutReader() { return s_pLayoutReader; }
    static const char* GetRootFolder() { return m_pRootFolder; }

    // ---- settings ----
    tMLBaseControl* GetRoot() const { return m_pRoot; }
    // The screen's container in the menu world (named as the screen, in the group it was built in), through which
    // its 3D content is drawn; null when the scene graph's types are not registered.
    tZQWorldNode_List* GetWorldNode() const { return m_pWorldNode; }
    // The screen's shadow casters (the anim nodes of its top-level 3D controls); the list holds a reference on
    // each. Removing a node that is not listed does nothing.
    void AddShadow(tZQWorldNode_Base* pNode);
    void RemoveShadow(tZQWorldNode_Base* pNode);
    tZQWorldNode_Base* GetShadows() const { return m_Shadows.empty() ? nullptr : m_Shadows.front(); }
    long GetNumShadows() const { return static_cast<long>(m_Shadows.size()); }
    // The list's node at Index (0 is GetShadows'), null past the end.
    tZQWorldNode_Base* GetShadow(long Index) const
    {
        return Index >= 0 && Index < GetNumShadows() ? m_Shadows[static_cast<size_t>(Index)] : nullptr;
    }
    void SetRoot(tMLBaseControl* pRoot) { m_pRoot = pRoot; }
    tMLBaseControl* GetHighlighted(long User) const;
    void SetHighlighted(long User, tMLBaseControl* pControl);
    tInsertScreen GetInsertPosition() const { return m_InsertPosition; }
    void SetInsertPosition(tInsertScreen Position) { m_InsertPosition = Position; }
    tLeaveScreen GetLeaveOption() const { return m_LeaveOption; }
    void SetLeaveOption(tLeaveScreen Option) { m_LeaveOption = Option; }
    bool GetDontClearHighlightHistoryOnGoto() const { return (m_ScreenFlags & 0x1) != 0; }
    bool GetWrapHighlightVertically() const { return (m_ScreenFlags & 0x2) != 0; }
    bool GetWrapHighlightHorizontally() const { return (m_ScreenFlags & 0x4) != 0; }
    void SetScreenFlags(uint32_t Flags) { m_ScreenFlags = Flags; }
    bool GetSetScreenSize() const { return m_SetScreenSize; }
    void SetSetScreenSize(bool b) { m_SetScreenSize = b; }
    // The menu camera's limits and default view for this screen, and how the screen sits in the 3D world: read by
    // the game's menu camera.
    float GetMinCameraDist() const { return m_MinCameraDist; }
    float GetMaxCameraDist() const { return m_MaxCameraDist; }
    float GetDefCameraDist() const { return m_DefCameraDist; }
    float GetDefCameraAngle() const { return m_DefCameraAngle; }
    float GetDefCameraX() const { return m_DefCameraX; }
    float GetDefCameraY() const { return m_DefCameraY; }
    void SetMinCameraDist(float v) { m_MinCameraDist = v; }
    void SetMaxCameraDist(float v) { m_MaxCameraDist = v; }
    void SetDefCameraDist(float v) { m_DefCameraDist = v; }
    void SetDefCameraAngle(float v) { m_DefCameraAngle = v; }
    void SetDefCameraX(float v) { m_DefCameraX = v; }
    void SetDefCameraY(float v) { m_DefCameraY = v; }
    // The uniform scale of the screen in the 3D world.
    float GetScale() const { return m_Scale; }
    void SetScale(float s) { m_Scale = s; }
    // 0.0: placed in the 3D world; otherwise the depth at which the screen is drawn facing the camera.
    float GetScreenSpace() const { return m_ScreenSpace; }
    void SetScreenSpace(float Depth) { m_ScreenSpace = Depth; }
    // The matrix that places the screen's layout plane in the menu world, through which the pointer's ray is
    // taken into layout units. A screen at a depth has its container placed facing the camera at that depth; a
    // screen drawn in the world's 3D (a default camera distance) has its container where it hangs. A screen drawn
    // flat by the 2D projection lies, for the pointer, on the plane facing the camera that the 2D drawing shows,
    // and its container stays where it hangs. The pointed matrix is valid until the next call.
    const msmatrix* GetMatrix();
    // The plane facing the menu camera at a depth on which the layout's units fall where the 2D layer draws them.
    static void GetFacingMatrix(msmatrix* pOut, float Depth);
    void SetLockCamera(bool b) { m_LockCamera = b; }
    // A screen drawn facing the camera locks it as well.
    bool GetLockCamera() const { return m_LockCamera || m_ScreenSpace != 0.0f; }
    // Kept as the screen's own copies; an empty text clears.
    void SetResetToolTip(const char* pText);
    void SetResetToolTipParentText(const char* pText);
    const char* GetResetToolTip() const { return m_pResetToolTip; }
    const char* GetResetToolTipParentText() const { return m_pResetToolTipParentText; }
    // Called by the history with what a close-screen handler returned; nothing here.
    virtual void ReleaseHistory(long Data1, void* pData);
    virtual void PostRender();

    // ---- layout rectangle and scaling ----
    static void SetSafeZone(bool On);
    static void SetScreenSize(long Width, long Height, float ScaleX, float ScaleY);
    static float ScaleX(float v);
    static float ScaleY(float v);
    static const tZQ2DBox& GetLayoutRect() { return m_sTRCScreen; }
    static int16_t m_sScreenX, m_sScreenY, m_sScreenW, m_sScreenH;

    // ---- re-layout ----
    void AddUpdate(uint32_t Bits) { m_UpdateFlags |= Bits; }
    void RemoveUpdate(uint32_t Bits) { m_UpdateFlags &= ~Bits; }
    bool GetUpdate(uint32_t Bits) const { return (m_UpdateFlags & Bits) != 0; }
    static void Update(bool Modals);
    void UpdateTextAndPosition();
    static tMLScreen* GetUpdateTextAndPositionScreen() { return m_spUpdateTextAndPositionScreen; }
    static tMLScreen* GetUpdatingTextAndPositionForScreen() { return m_pUpdatingTextAndPositionForScreen; }
    static signed char GetNumberOfMenusOpenAbove() { return s_NumberOfMenusOpenAbove; }

    // ---- events (MLScreenEvents.cpp) ----
    tMLScreenEventFn* CreateAndRegisterEvent(tMenuLib::tEvents Event, tEventFn fn);
    void SetScreenEvent(tMenuLib::tEvents Event, tMLScreenEventFn* pHandler);
    tMLScreenEventFn* GetScreenEvent(tMenuLib::tEvents Event) const;
    static void SetGlobalEvent(tMenuLib::tEvents Event, tMLScreenEventFn* pHandler);
    static tMLScreenEventFn* GetGlobalEvent(tMenuLib::tEvents Event);
    // The screen's handler (walking down the modal levels) and the global one both run; the screen's non-null
    // result wins.
    void* CallEvent(tMenuLib::tEvents Event, long Param, void* p1, void* p2);
    // The handler asset's name of an event: "Event" and the layout name of the event.
    static const char* EventAssetName(tMenuLib::tEvents Event, char* pBuffer, long Size);

    // ---- processing and pop-up menus (MLScreenProcess.cpp) ----
    void Process();
    void OpenMenu(long User, tMLBaseControl* pMenu, tMLBaseControl* pParent, long Direction, tMLBaseControl* pAnchor,
                  long MinWidth);
    void CloseMenu(bool All, bool SetValue, long Value, bool Quiet);
    static void SetAutoCloseMenu(bool b);
    static bool MenusOpen() { return m_sNumOpenMenus > 0; }
    static long GetNumMenusOpen() { return m_sNumOpenMenus; }
    static tMLBaseControl* GetOpenMenu(long Index);
    static long IsMenuOpen(const tMLBaseControl* pMenu);
    static void SetMenuCloseFn(void (*fn)(long, tMLBaseControl*), bool Top);
    tMLBaseControl* CheckCtrlInOpenMenuOrScreen(tMLBaseControl* pControl) const;
    static long ClosePreviewMenus(long From, long Keep);
    static void MoveMenu(long To, long From);
    static void SetMenuParent(long Index, tMLBaseControl* pControl);
    static tMLBaseControl* GetMenuParent(long Index);
    static void DelayedSetHighlight(long User, tMLBaseControl* pControl, long Link);
    static void EnsureHighlightVisible(long User) { m_sEnsureHighlightVisible |= 1u << User; }
    static tMLBaseControl* GetDragging(long User) { return m_spSelectDown[User]; }
    static uint32_t GetMenuFadeTime() { return m_sMenuFadeTime; }
    static bool GetCloseMenuSoundDue() { return m_sPlayCloseMenu; }
    // The style whose release sound the next Process plays (null when none is due).
    static const tMLStyle* GetDueReleaseSound() { return m_sReleaseSoundStyle; }
    // Forgets a due release sound and the styles' pending press (so the next release plays nothing).
    static void MuteReleaseSound();
    // The recursion guard's count: screens processed inside the one being processed are refused.
    static long GetProcessDepth() { return s_ProcessDepth; }
    // Clears the class-wide state of menus and queued highlights.
    static void ResetClassState();

    // ---- menu sounds ----
    // The player gets a sound's name and whether the sound is claimed (kept until the stopper is called with the
    // handle it returns, as the styles' looping drag sound is) or played once; the stopper gets that handle and a
    // fade in milliseconds. The game installs its own; until it does, DefaultPlaySound and DefaultStopSound play
    // through the engine's sound system. Null installs nothing: no sound plays.
    using tPlaySoundFn = void* (*)(const char* pName, bool Claim);
    using tStopSoundFn = void (*)(void* pHandle, unsigned long Param);
    static void SetPlaySoundCallback(tPlaySoundFn fn) { s_pPlaySoundCallback = fn; }
    static tPlaySoundFn GetPlaySoundCallback() { return s_pPlaySoundCallback; }
    static void SetStopSoundCallback(tStopSoundFn fn) { s_pStopSoundCallback = fn; }
    static tStopSoundFn GetStopSoundCallback() { return s_pStopSoundCallback; }
    // Claimed: a new handle of the effect, started, for the stopper; otherwise the effect's own play handle. Null
    // when the sound system has not been started (the menus never start it themselves) or has no such effect.
    static void* DefaultPlaySound(const char* pName, bool Claim);
    // Stops the handle (fading over Param milliseconds) and gives it back.
    static void DefaultStopSound(void* pHandle, unsigned long Param);
    // The menu-sound switch: the styles' sounds, "NoMove" and "BackAMenu" play only while it is on.
    static bool m_sSound;
    // Through the player, not claimed, when the switch is on.
    static void PlaySwitchedSound(const char* pName);

    // ---- text tables ----
    // The table that control text IDs and layout text keys are looked up in. Setting it looks every control's
    // texts up again in the new table.
    static void SetMainText(tZQText* pText);
    static tZQText* GetMainText() { return m_spMainTxt; }
    // The table of the system messages ("TRC:" keys); the engine's own message table until set.
    static void SetTRCText(tZQText* pText) { m_spTRCTxt = pText; }
    static tZQText* GetTRCText() { return m_spTRCTxt; }

    // ---- history, highlight memory (mlscreens) ----
    tMLOldHighlight* GetOldHighlight() { return &m_OldHighlight; }
    void StoreOldHighlight(long User, tMLBaseControl* pParent, tMLBaseControl* pControl)
    {
        m_OldHighlight.Store(User, pParent, pControl);
    }
    void CopyOldHighlightFrom(const tMLOldHighlight* pFrom) { m_OldHighlight.CopyFrom(pFrom); }
    void ClearHighlightHistory(long User) { m_OldHighlight.ClearHighlightHistory(User); }

    // ---- pop-up placement (mlscreens) ----
    // Prepares a menu about to open at the next level (sounds, level flags) and places it (MLMenuPlace.cpp).
    void PositionMenu(tMLBaseControl* pMenu, tMLBaseControl* pParent, long Direction, tMLBaseControl* pAnchor,
                      long MinWidth);
    // Lays the menu out next to the anchor (the parent when none) and places it inside the layout rectangle.
    static void CalcMenuPosition(tMLBaseControl* pMenu, tMLBaseControl* pParent, long Direction,
                                 tMLBaseControl* pAnchor, long MinWidth);
    static long GetMenuFadeType() { return m_sMenuFadeType; }
    static void SetMuteOpenMenu(bool b) { m_sMuteOpenMenu = b; }

    // ---- shortcuts (mlscreens, MLShortcuts.cpp) ----
    static constexpr int32_t NUMSHORTCUTS = 55;
    // The candidates of one shortcut (or the items of a menu).
    struct tFindResult
    {
        tMLBaseControl* m_pFirst;
        tMLBaseControl* m_pLast;
        tMLBaseControl* m_pChecked;
        tMLBaseControl* m_pBeforeChecked;
        tMLBaseControl* m_pAfterChecked;
        int8_t m_RadioGroup;
        int8_t m_InValid;
        int8_t m_MenuNo;

        void Clear();
        // The candidate a step of Dir from the checked one (wrapping); with Update and a step, the result becomes
        // the checked one.
        tMLBaseControl* GetResult(long Dir, bool Update);
    };
    struct tShortCut
    {
        bool m_IgnoreShortcut;
        bool m_ShortCutPressed;
        uint32_t m_PrevButtons[tMenuLib::MAXUSERS];
        tFindResult m_FindResult[NUMSHORTCUTS];
        long m_Exists[NUMSHORTCUTS];
        uint32_t m_ButtonsUsed[MAXMENUS + 1];
        int8_t m_Dir;
        int8_t m_Index;

        // Records which shortcuts the controls from pControl on bind at menu level Level; null forgets the level.
        void Scan(tMLBaseControl* pControl, long Level);
        void Reset();
        // Collects the candidates under pControl at menu distance Distance.
        void Find(tMLBaseControl* pControl, long Distance);
    };
    // The buttons a shortcut code uses (none for codes outside the table).
    static uint32_t ButtonsUsedByShortcut(long ShortCut);
    static tShortCut& GetShortCuts() { return m_sShortCuts; }
    static void ScanMenuShortCuts(tMLBaseControl* pControl, tFindResult& rResult);
    static void UpdateMenuShortCuts(tMLBaseControl* pControl, tMLBaseControl* pChecked, tFindResult& rResult);
    void ShortCutsPreMove(long User, bool Post);
    void ShortCutsPostMove(long User, bool Post);
    // The shortcut buttons taken out of the user's held buttons since the last call.
    static uint32_t GetAndZeroShortCutButtons(long User);
    static long GetShortCutOpenMenuNo() { return m_sShortCutOpenMenuNo; }
    static tMLBaseControl* GetCurrentShortCutOpenArea() { return m_spCurrentShortCutOpenArea; }
    // Forgets the shortcut state (between the programs' tests).
    static void ResetShortCuts();
    // Collects the shortcuts of every open menu at its level again (after a menu opened, closed or moved).
    static void RescanMenuShortCuts();

    // ---- tool tips, automatic menu values, go-to functions (mlscreens, MLToolTip.cpp) ----
    // Opens the control's sub text as a tool tip under it (and gives it to the global store's tool-tip texts).
    void OpenToolTip(tMLBaseControl* pControl);
    void CloseToolTip();
    static void ToolTipClosing(long Param, tMLBaseControl* pMenu);
    static bool GetToolTipOpen() { return m_sToolTipOpen; }
    static tMLBaseControl* GetLastToolTip() { return m_spLastToolTip; }
    static uint32_t GetToolTipOpenedTime() { return m_sToolTipOpenedTime; }
    static long GetToolTipVisible() { return m_sToolTipVisible; }
    // Steps the value of the drop-down the control opens by one item (Dir -1 or +1) without opening it; true when
    // the value changed.
    bool AutoMenu(long User, tMLBaseControl* pControl, long Dir, bool NeedMenuType, const char* pSound);
    // The select function that goes to this screen (opens it as a sub-screen with Open), made when missing.
    tMLSelectFn* GetGoToFunc(bool Open);
    static void ResetToolTips();

    // ---- screen drawing (mlscreens, MLScreenDraw.cpp) ----
    // The current screen's background pass: clip zone, origin and background.
    void RenderPart1();
    // The screen's own background picture, centred on the screen under everything else, when it has one.
    void PlotBG();
    // Held by a reference of the screen's; null: none.
    void SetBackground(tZQBitmap* pBitmap);
    tZQBitmap* GetBackground() const { return m_pBackground; }
    // Scrolls the highlights asked for during processing into view.
    void EnsureHilightsVisible();
    // The current screen's controls, then its open menus bottom to top, the newest fading in over 250 ms.
    void RenderPart2();
    static void SetDefaultClipZone(const tZQ2DBox& rBox) { m_DefaultClipZone = rBox; }
    static const tZQ2DBox& GetDefaultClipZone() { return m_DefaultClipZone; }
    // The 2D origin in force when the last screen was made: every screen is drawn with it.
    static const tZQ2DCoord& GetDefaultOrigin() { return m_sDefaultOrigin; }
    static constexpr uint32_t MenuFadeMS = 250;
    // ---- highlight, movement, pointer and selection ----
    enum tHighlightChangeReason : int32_t
    {
        HIGHLIGHTCHANGE_OLDHIGHLIGHTINVALID = 0,
        HIGHLIGHTCHANGE_SCREENCHANGE = 1,
        HIGHLIGHTCHANGE_CLOSEMENU = 2,
        HIGHLIGHTCHANGE_SHORTCUT = 3,
        HIGHLIGHTCHANGE_LOADING = 4,
        HIGHLIGHTCHANGE_OPENMENU = 5,
        HIGHLIGHTCHANGE_POPQUICKNAV = 6,
        HIGHLIGHTCHANGE_CURSOR = 7,
        HIGHLIGHTCHANGE_MOUSE = 8,
        HIGHLIGHTCHANGE_QUICKNAV = 9,
        HIGHLIGHTCHANGE_RESETHIGHLIGHT = 10,
    };
    // Menu action bits of the users' buttons read by movement and selection.
    enum : uint32_t
    {
        BUTTON_LEFT = 0x1,
        BUTTON_RIGHT = 0x2,
        BUTTON_UP = 0x4,
        BUTTON_DOWN = 0x8,
        BUTTON_4 = 0x80,
        BUTTON_SELECT = 0x400000,
        BUTTON_BACK = 0x800000,
    };
    // Control is the user's new highlight (null for none); -1 for every user. Link -1 clears the control's
    // highlighted link, 0 keeps it, others set it.
    void SetHighlight(long User, tHighlightChangeReason Reason, tMLBaseControl* pControl, long Link, bool SetCursor);
    void ResetHighlight(long User, tHighlightChangeReason Reason);
    // Moves every highlight of the user (-1: all active users) on the control or inside it to a usable neighbour.
    void CheckHighlight(long User, tMLBaseControl* pControl, tMLBaseControl* pParent);
    void SetCursor(long User, bool SetX, bool SetY);
    bool Movement(long User);
    tMLBaseControl* MoveToNextQuickNavArea(long User, long ShortCut, long Param);
    tMLBaseControl* FindNextQuickNav(long User, tMLBaseControl* pFrom, long ShortCut, long Param);
    void PushOldHighlight(long User, tMLBaseControl* pFrom, tMLBaseControl* pTo);
    // The pointer's step of Movement.
    void PointerMovement(long User);
    bool MouseOver(long User, tMLBaseControl* pControl);
    void ReceivedDigitalInput(long User);
    tMLBaseControl* GetHighlightedBeforeMouseOver(long User) const;
    tMLBaseControl* GetScrollingBar(long User) const;
    void NormalSelection(long User);
    void MenuSelection(long User, bool Moved);
    bool ToolTipDue(long User, tMLBaseControl* pHighlight, bool bStrictlyLonger) const;
    // A screen arrived at again may click its controls automatically again.
    void ResetAutoClick() { m_pLastAutoClick = nullptr; }
    void PressHighlight(long User, bool PlaySound);
    void CheckMoveAfterDrag() {}
    // ---- pointer cursor (mlnav2) ----
    // Draws the pointer bitmap at user 0's cursor, at the end of each menu frame; without a bitmap (the front end
    // draws its own pointers) nothing.
    static void PlotMouseCursor();
    static void SetMouseCursor(const tZQBitmap* pBitmap) { m_pMouseCursor = pBitmap; }
    static void SetIgnoreSelectButton(bool b) { m_sIgnoreSelectButton = b; }
    static void SetToolTipDelay(long Seconds) { m_sToolTipDelay = static_cast<int8_t>(Seconds); }
    static tMLBaseControl* GetMoveBack() { return m_spMoveBack; }
    static bool GetMoveBackFlag() { return m_sMoveBack; }
    // Each user's own: where that user's movement starts from, and where that user's pointer last met the screen.
    short GetVCursorX(long User) const { return m_VCursorX[UserSlot(User)]; }
    short GetVCursorY(long User) const { return m_VCursorY[UserSlot(User)]; }
    short GetRCursorX(long User) const { return m_RCursorX[UserSlot(User)]; }
    short GetRCursorY(long User) const { return m_RCursorY[UserSlot(User)]; }
    // Development build: while menu user 0 holds a button of PosButtons (or SizeButtons) with a direction, the
    // direction moves the layout rectangle (or changes its size) by one unit, and true tells Process that the
    // frame's input was taken.
    static constexpr unsigned long DEBUGRESIZE_POSITION = 0x4200;
    static constexpr unsigned long DEBUGRESIZE_SIZE = 0x8100;
    bool DebugResize(unsigned long PosButtons, unsigned long SizeButtons);
    // The per-user work of Process: the highlight check, then movement and selection.
    void CheckUserHighlight(long User);
    void ProcessUserInput(long User);
    // The control a menu highlights when it opens.
    static tMLBaseControl* FindDefaultMenuCtrl(tMLBaseControl* pMenu);
    // Clears the class-wide state of movement and selection (part of ResetClassState).
    static void ResetMovementState();

    // ---- menu placement's own control (mlkbd) ----
    // Releases the parent the placement lays menus out in (made again on the next placement), for a pool about to
    // be emptied.
    static void ReleaseMenuPlacementParent();

  private:
    uint32_t m_UpdateFlags;
    uint32_t m_ScreenFlags;
    tMLScreenEventFn* m_pEvents[MAXMODALLEVELS][tMenuLib::EVENT_NUMEVENTS];
    float m_MinCameraDist = 0.0f, m_MaxCameraDist = 0.0f, m_DefCameraDist = 0.0f;
    float m_DefCameraAngle = 0.0f, m_DefCameraX = 0.0f, m_DefCameraY = 0.0f;
    float m_Scale;
    float m_ScreenSpace;
    bool m_LockCamera;
    char* m_pResetToolTip;
    char* m_pResetToolTipParentText;
    tInsertScreen m_InsertPosition;
    tLeaveScreen m_LeaveOption;
    tMLBaseControl* m_pRoot;
    tZQWorldNode_List* m_pWorldNode;
    tZQWorldAPI_BoundingBox* m_pWorldBox; // the container's object; the screen holds its reference
    std::vector<tZQWorldNode_Base*> m_Shadows;
    tMLBaseControl* m_pHighlighted[tMenuLib::MAXUSERS];
    tMLBaseControl* m_pHighlightBeforeMouseOver[tMenuLib::MAXUSERS];
    tMLBaseControl* m_pScrollingBar[MAXMENUS + 1][tMenuLib::MAXUSERS];
    bool m_SetScreenSize;
    tZQBitmap* m_pBackground = nullptr;

    static const char* m_pRootFolder;
    static float m_ScaleXf, m_ScaleYf, m_InvScaleX, m_InvScaleY;
    static tZQ2DBox m_sTRCScreen;
    static tZQ2DBox m_sMaxScreen;
    static bool m_sPlotInsideSafeZoneOnly;
    static tMLScreen* m_spRootScreen;
    static tMLScreen* m_pUpdatingTextAndPositionForScreen;
    static tMLScreen* m_spUpdateTextAndPositionScreen;
    static bool m_sUpdateModals;
    static signed char s_NumberOfMenusOpenAbove;
    static long s_LoadDepth;
    static tMLLayoutReader* s_pLayoutReader;

    static tMLScreenEventFn* m_spGlobalEvents[tMenuLib::EVENT_NUMEVENTS];
    static bool m_sGlobalEventsInitialised;
    static long m_sModal;

    static long m_sNumOpenMenus;
    static tMLBaseControl* m_spOpenMenus[MAXMENUS];
    static bool m_sUseLRAsSelBack[MAXMENUS];
    static void (*m_spMenuCloseFn[MAXMENUS])(long, tMLBaseControl*);
    static void (*m_spNextMenuCloseFn)(long, tMLBaseControl*);
    static tZQAssetName m_sMenuParentNames[MAXMENUS];
    static tZQAssetGroup* m_spMenuParentGroups[MAXMENUS];
    static uint32_t m_spMenuParentTypes[MAXMENUS];
    static uint32_t m_sAutoCloseMenu;
    static uint32_t m_sMenuFadeTime;
    static long m_sMenuFadeType;
    static bool m_sMuteOpenMenu;
    static bool m_sPlayCloseMenu;
    // A release sound chosen during selection plays at the start of the next Process, unless a menu's close sound
    // is due then (choosing an entry closes its menu: the close sound stands for both). The style is held by a
    // reference meanwhile, as a select function may reload the layout it came from.
    static tMLStyle* m_sReleaseSoundStyle;
    static bool m_sReleaseDragged;
    static void SetDueReleaseSound(tMLStyle* pStyle, bool Dragged);
    static void ForgetReleaseSound() { SetDueReleaseSound(nullptr, false); }
    static tMLBaseControl* m_spSelectDown[tMenuLib::MAXUSERS];
    static tMLBaseControl* m_spNewHighlight[tMenuLib::MAXUSERS];
    static long m_sNewLinkNo[tMenuLib::MAXUSERS];
    static uint32_t m_sDelayedHighlights;
    static uint32_t m_sEnsureHighlightVisible;
    static bool m_sResetCursor;
    static long s_ProcessDepth;

    static void RemoveMenuEntry(long Index);

    // ---- history, highlight memory, menu sounds (mlscreens) ----
    tMLOldHighlight m_OldHighlight;
    static tPlaySoundFn s_pPlaySoundCallback;
    static tStopSoundFn s_pStopSoundCallback;
    static tZQText* m_spMainTxt;
    static tZQText* m_spTRCTxt;
    static tMLBaseControl* m_spTempMenuParent;
    static tShortCut m_sShortCuts;
    static int8_t m_sShortCutOpenMenuNo;
    static tMLBaseControl* m_spCurrentShortCutOpenArea;
    static bool m_sToolTipOpen;
    static bool m_sToolTipOpening;
    static tMLBaseControl* m_spLastToolTip;
    static uint32_t m_sToolTipOpenedTime;
    static int8_t m_sToolTipVisible;
    static void (*m_sToolTipCloseFn)(long, tMLBaseControl*);
    static tZQ2DBox m_DefaultClipZone;
    static tZQ2DCoord m_sDefaultOrigin;
    // ---- highlight, movement, pointer and selection ----
    int16_t m_VCursorX[tMenuLib::MAXUSERS] = {}, m_VCursorY[tMenuLib::MAXUSERS] = {};
    int16_t m_RCursorX[tMenuLib::MAXUSERS] = {}, m_RCursorY[tMenuLib::MAXUSERS] = {};
    // Users outside 0 to 3 read slot 0 rather than past the arrays.
    static long UserSlot(long User) { return User >= 0 && User < tMenuLib::MAXUSERS ? User : 0; }
    tMLBaseControl* m_pLastAutoClick = nullptr;
    static bool m_sPlayedNoMove;
    static bool m_sQuickNaved;
    static bool m_sIgnoreSelectButton;
    static bool m_sMoveBack;
    static tMLBaseControl* m_spMoveBack;
    static int8_t m_sToolTipDelay;
    static int16_t m_PressCursorX[tMenuLib::MAXUSERS];
    static int16_t m_PressCursorY[tMenuLib::MAXUSERS];
    static int16_t m_AnalogueScroll[tMenuLib::MAXUSERS];
    static uint32_t m_sPendingMove[tMenuLib::MAXUSERS];
    tMLBaseControl*& ScrollingBarEntry(long User);
    void ReleaseSelect(long User);
    void RunSelect(long User, tMLBaseControl* pControl, tMLBaseControl* pPressed, tAction Action);
    // ---- selection: second actions, sub-menus, fades (mlnav2) ----
    // A second-action button released over a highlight runs its second action; true when it did.
    bool SecondAction(long User, unsigned long Released);
    void OpenSubMenu(long User, tMLBaseControl* pItem, tMLBaseControl* pPressed, tMLBaseControl* pSub);
    // Left or right that found no neighbour inside a menu chain: right on a focused item opens the sub-menu it
    // previews, left from a sub-menu returns to its focused opener (the move's result). Both add select to the
    // released buttons so that this frame's selection acts; true when one of them applied.
    bool SideStepMenu(long User, bool Left, tMLBaseControl*& rResult);
    // A fade kind that the next user pass starts on the root.
    static long m_sInitFade;
    // ---- pointer cursor (mlnav2) ----
    static const tZQBitmap* m_pMouseCursor;
};
