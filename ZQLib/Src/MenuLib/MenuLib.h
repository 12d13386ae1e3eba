// The data-driven menu library: screens read from layout files, made of trees of controls bound to data stores,
// driven by up to four menu users and moved between through a queue of screen changes and a navigation history.
//
// How the library is laid out (one class or close group per file; public headers here, their code in Shared/):
//   MenuLib.h        tMenuLib: users, the 32-screen stack, the GoTo queue, the frame update, input polling
//                    (Shared/MenuLibInput.cpp) and, later, drawing of the stack (MenuLibRender).
//   MLFunc.h         tMLFuncGeneric and the signature classes: named function assets bound by code.
//   MLDS.h           tMLDS data stores over tZQVars, and the global store tMLGlobalDS.
//   MLScreen.h       tMLScreen, the "MLSC" asset: loading (Shared/MLScreen.cpp), events (MLScreenEvents.cpp),
//                    processing and pop-up menus (MLScreenProcess.cpp); later highlight, pointer, selection,
//                    shortcuts, tool tips, menu placement and drawing, each in its own MLScreen*.cpp.
//   MLHistory.h      tMLHistory, the navigation history (for now only the current screen).
//   MLLayoutReader.h the interface through which a screen reads "Screens/<name>.xml"; tMLXML, the layout reader,
//                    implements it.
//   MLBaseControl.h  tMLBaseControl, the control tree's base: its life, tree, style defaults and copies
//                    (Shared/MLBaseControl.cpp); its data-store bindings, conditions, visibility, checked and
//                    disabled states, refresh and text block (Shared/MLBaseControlData.cpp).
//   MLLogic.h        tLogic, the operators of a control's conditions, and their reader (tMenuLib::ParseLogic).
//   MLAttributes.h   the attributes every control tag shares, each with its setter: one table for the layout
//                    reader and for trees built in code.
//   MLBuiltInFns.h   the select functions and render function bound under fixed names at start-up.
//                    Styles (MLStyle), skins (MLRectRender), animation (MLAnim), the control classes (MLMenu,
//                    MLTable, MLSlider, MLHooks, MLVideo), the menu keyboard (MLKeyboard) and highlight memory
//                    (MLOldHighlight) follow, one header each.
#pragma once

#include "MenuLib/MLFunc.h"
#include "MenuLib/MLLogic.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQModel/ZQBinSort.h"

#include <cstdint>

class tMLScreen;
class tMLGlobalDS;
class tMLHistory;
class tZQCursor;
class tMLAnimInstance;
class tZQWorldNode_List;
class tZQWorldNode_LightList;
class tZQMaterial;
union msmatrix;
class tZQBitmap;

class tMenuLib
{
  public:
    static constexpr int32_t MAXUSERS = 4;
    static constexpr int32_t MAXSCREENS = 32;
    static constexpr int32_t MAXGOTOS = 8;

    enum tEvents : int32_t
    {
        EVENT_PREFRAME = 0,
        EVENT_POSTREADINPUT,
        EVENT_OPENSCREEN,
        EVENT_OPENSCREENPOSTUPDATE,
        EVENT_GAINFOCUS,
        EVENT_LOSEFOCUS,
        EVENT_CLOSESCREEN,
        EVENT_POSTRENDER,
        EVENT_PRERENDER,
        EVENT_PRERENDER2D,
        EVENT_HIGHLIGHTCHANGE,
        EVENT_OLDHIGHLIGHT,
        EVENT_EDITOR,
        EVENT_MOUSEHIGHLIGHT,
        EVENT_POSTRENDERSCREEN,
        EVENT_NUMEVENTS,
    };

    enum tDefaultCursor : int32_t
    {
        DEFCURSOR_NONE = 0,
        DEFCURSOR_CLICKED = 1,
        DEFCURSOR_ANY = 2,
        DEFCURSOR_CHECKED = 3,
        DEFCURSOR_LOWPRIORITY = 4,
        DEFCURSOR_MASK = 7,
    };

    // Action bits of the engine's input that the menus read.
    enum : uint32_t
    {
        ACTION_DPAD_ALL = 0xF,
        ACTION_BUTTON1 = 0x10,
        ACTION_BUTTON3 = 0x40,
        ACTION_START = 0x10000,
        ACTION_STOP = 0x20000,
        ACTION_SELECT = 0x400000,
        ACTION_ACCEPT_ALL = ACTION_BUTTON1 | ACTION_BUTTON3 | ACTION_SELECT,
    };

    // Debounce counts in ticks of just over 25 ms.
    static constexpr int32_t DebounceDelay = 18;
    static constexpr int32_t DebounceRate = 18;
    static constexpr uint32_t TickMS = 25;
    // A slot idle for longer than this may be taken over by another controller.
    static constexpr uint32_t TakeOverMS = 100;

    struct tGoTo
    {
        tMLScreen* m_pGoToScreen;
        int32_t m_Data1;
        bool m_KeepCurScreenOpen;
    };

    static tMenuLib& Get();

    using tLogic = ::tLogic;
    // The operator at the front of a condition's text (MLLogic.h).
    static tLogic ParseLogic(const char** ppText) { return MLLogic_Parse(ppText); }

    // Once at start-up, after the engine is up. The cursor, when given, becomes slot 0's.
    void Initialise(tZQCursor* pCursor, bool bDefaultCursor);
    // Gives the manager back its state after construction (screens unstacked, queue empty, users cleared).
    // For the programs' tests, which drive one manager through many cases.
    void Reset();

    // ---- users ----
    void SetCurrentUser(long UserIndex, long User);
    long GetCurrentUser(long UserIndex) const;
    void SetAllowedUserMask(long UserIndex, unsigned long AllowedUsers);
    unsigned long GetAllowedUserMask(long UserIndex) const;
    long GetNumActiveUsers() const { return m_NumActiveUsers; }
    void SetIgnoreUserMask(unsigned long Mask) { m_IgnoreUsers = static_cast<uint32_t>(Mask); }
    unsigned long GetIgnoreUserMask() const { return m_IgnoreUsers; }
    void SetInsertionUserMask(unsigned long Mask) { m_InsertionUsers = static_cast<uint32_t>(Mask); }
    unsigned long GetInsertionUserMask() const { return m_InsertionUsers; }
    void SetCursor(long UserIndex, tZQCursor* pCursor);
    tZQCursor* GetCursor(long UserIndex) const;
    void SetLastInputTimeToNow(long UserIndex);
    uint32_t GetLastInputTime(long UserIndex) const;
    void SetLastHighlightChangeTimeToNow(long User);
    uint32_t GetLastHighlightChangeTime(long User) const;
    void SetDigitalInputTimeToNow(long User);
    void SetDigitalLockTimeOut(uint32_t MS) { m_DigitalInputTimeOut = MS; }
    bool GetDigitalLocked(long User) const;
    void SetMouseMoved(long User, bool b);
    bool GetMouseMoved(long User) const;

    // ---- input (MenuLibInput.cpp) ----
    void SetIgnoreInput(bool IgnoreInput, unsigned long WaitForButtonRelease);
    bool GetIgnoreInput() const { return m_IgnoreInput; }
    void SetIgnoreMouseMovement(bool b) { m_IgnoreMouseMovement = b; }
    bool GetIgnoreMouseMovement() const { return m_IgnoreMouseMovement; }
    // Whatever is held at the next poll stays blocked until released.
    void DebounceButtons();
    void PollInput();
    void Debounce();
    unsigned long GetButtons(long User) const;
    void SetButtons(long User, unsigned long Buttons);
    unsigned long GetReleasedButtons(long User) const;
    void SetReleasedButtons(long User, unsigned long Buttons);
    unsigned long GetNoDebounceButtons(long User) const;
    void SetDisableRepeat(unsigned long Buttons) { m_DissableRepeat = static_cast<uint32_t>(Buttons); }
    void SetLoading(bool b) { m_sLoading = b; }
    // Input users whose controller is missing (after all were present once).
    static uint32_t GetNoPadConnected();
    static void SetDisableMouseButtons(bool b) { m_DisableMouseButtons = b; }

    // ---- screens ----
    void InsertScreen(tMLScreen* pScreen, long Position, bool Reinsert);
    void DoInsertScreen(tMLScreen* pScreen, long Position, long Data1, void* pData, bool Reinsert, bool);
    void RemoveScreen(tMLScreen* pScreen, tMLHistory* pHistory);
    void RemoveScreen(long Index, tMLHistory* pHistory);
    tMLScreen* GetScreen(long Index) const;
    long GetNumScreens() const { return m_NumScreens; }
    long GetScreenIndex(const tMLScreen* pScreen) const;
    long GetCurrentScreenIndex();
    long GetScreenData1(long Index) const;
    void* GetScreenData(long Index) const;

    // Queues a change for the start of the next update; a repeat of the last queued screen is dropped, and so is
    // a request beyond the queue's eight (reported).
    void GoTo(tMLScreen* pScreen, long Data1, bool KeepCurScreenOpen);
    void GoTo(const char* pName, long Data1, bool KeepCurScreenOpen);
    void DoGoTo();
    long GetNumGoTosInQueue() const { return m_NumGoTosInQueue; }
    const tGoTo& GetGoTo(long Index) const { return m_GoToQueue[Index]; }

    // Every stacked screen's level-0 handler, bottom to top, then the global one (given a null screen), whose
    // result is returned.
    void* FireEvent(tEvents Event);

    // ---- frame ----
    // Time step: Step, or the measured time since the last update for FLT_MAX; at most 100 ms.
    void Update(float Step);
    float GetTimeStepMS() const { return m_TimeStepMS; }
    void SetTexelSize(float f) { m_TexelSize = f; }
    float GetTexelSize() const { return m_TexelSize; }
    zqcamera* GetCamera() { return &m_Camera; }
    tMLAnimInstance* GetAnimList() const { return m_pAnimateList; }
    void SetAnimList(tMLAnimInstance* p) { m_pAnimateList = p; }

    // ---- class-wide ----
    static tMLGlobalDS* GetGlobalDS() { return m_pGlobalDS; }
    static tMLHistory& GetHistory();
    static bool GetUserShortCutsVisible() { return m_UserShortCutsVisible; }
    static void SetUserShortCutsVisible(bool b) { m_UserShortCutsVisible = b; }
    static void SetAllowNextPrevButtons(bool b) { m_AllowNextPrevButtons = b; }
    static bool GetAllowNextPrevButtons() { return m_AllowNextPrevButtons; }
    static bool GetRestrictMovementByQuickNav() { return m_RestrictMovementByQuickNav; }
    static bool GetDisplayQuickNavShortCut() { return m_DisplayQuickNavShortcut; }
    static bool GetOverrideMorphs() { return m_bOverrideMorphs; }
    static void SetGridSize(long Size) { m_GridSize = Size < 1 ? 1 : static_cast<int32_t>(Size); }
    static long GetGridSize() { return m_GridSize; }
    static void SetGridOnOff(bool b) { m_GridEnabled = b; }
    static void SetVirtualWidth(float f) { m_VirtualWidth = f; }
    static float GetVirtualWidth() { return m_VirtualWidth; }
    static const char* const s_pEventNames[EVENT_NUMEVENTS];

    // ---- drawing (mlscreens, MenuLibDraw.cpp) ----
    // Draws the stack bottom to top once a frame after Update (twice, offset by half a pixel and blended, with
    // edge smoothing); a full-screen effect runs between the screens below its point and those above.
    void Render(bool);
    void DoRender(bool Ready, unsigned long SortFlags, bool AfterEffect);
    // A pass's 3D scene, left out of the rows [Top, Bottom) (virtual coordinates) that a cover across the whole width
    // hides.
    void DrawSceneAroundRows(unsigned long SortFlags, float Top, float Bottom);
    void ProcessWorld(long First);
    void EnableFullScreenEffectAfterScreen(long Index, void (*fn)());
    void DisableFullScreenEffectAfterScreen();
    long GetEffectScreenNum() const { return m_EffectScreenNum; }
    static void SetEdgeSmoothing(bool b) { s_AA = b; }
    static bool GetEdgeSmoothing() { return s_AA; }
    // A plain fill a control draws (MLRectRender): with edge smoothing, one that hides the whole frame in the first
    // pass spares the second pass what lies under it.
    void NoteFill(float X0, float Y0, float X1, float Y1, uint32_t Colour, long Plot);
    // A box a screen has just drawn opaquely, flat, into the frame itself, whatever lay below it (the caller knows
    // its picture and blend leave nothing below showing). One across the whole frame spares the second pass the
    // screens and the 3D scene under it, as a fill does; one across the whole width spares it the 3D scene in the
    // rows it covers.
    // A drawer that can say before the next frame is drawn whether it will draw the same cover again gives pfnHolds
    // (asked with pOwner): while it holds, the first pass leaves the 3D scene out of the rows it hid the frame
    // before too. The owner forgets it (ForgetCover) before it goes.
    using tCoverHolds = bool (*)(const void* pOwner);
    void NoteCover(float X0, float Y0, float X1, float Y1, tCoverHolds pfnHolds = nullptr,
                   const void* pOwner = nullptr);
    void ForgetCover(const void* pOwner);

    // ---- the menu world (MenuLibDraw.cpp) ----
    // The screens' containers hang under the world root "//Menulib/World" while they are stacked; content that
    // belongs to no screen hangs under "//MenuLib/WorldNonScreen", the root's last child. The light list holds the
    // lights found under the root when it was last refreshed. The nodes exist from Initialise on (null before, or
    // when the scene graph's types are not registered).
    static void AddNode(tZQWorldNode_List* pNode);
    static void RemoveNode(tZQWorldNode_List* pNode);
    static void AddNodeNonScreen(tZQWorldNode_List* pNode);
    static void RefreshLightList();
    static tZQWorldNode_List* GetWorldRoot() { return m_pWorldRoot; }
    static tZQWorldNode_List* GetWorldNonScreen() { return m_pWorldNonScreenList; }
    static tZQWorldNode_LightList* GetWorldLightList() { return m_pWorldLightList; }
    // The sort bins of the screens above a full-screen effect point, drawn after the effect.
    static tZQBinSort& GetSecondarySortBin() { return m_SecondarySortBin; }

    // ---- the menus' own 2D material (MenuLibDraw.cpp) ----
    // The matrix that maps the virtual layout plane into the current camera's view at depth ZDistance. One shared
    // result: the next call overwrites it.
    static const msmatrix* GetScreenSpaceMatrix(float ZDistance);
    // "//MenuLib/2DMaterials/2DTexturedAlpha": a picture's colour from texture layer 0 and its alpha from a separate
    // alpha bitmap on layer 1. Made once, at Initialise; GetAlphaMaterial adds a reference for the caller (null
    // when there is none).
    static void CreateMaterials();
    static tZQMaterial* GetAlphaMaterial();
    // Lets go of the material, before its pool is emptied.
    static void ReleaseMaterials();
    // Draws within its life with the alpha material and the given alpha bitmap on layer 1 in place of the current
    // textured 2D material, which it puts back. Without the material the assertion is reported and drawing goes on
    // without the alpha.
    class tAlphaDraw
    {
      public:
        explicit tAlphaDraw(tZQBitmap* pAlpha, long Level);
        ~tAlphaDraw();
        tAlphaDraw(const tAlphaDraw&) = delete;
        tAlphaDraw& operator=(const tAlphaDraw&) = delete;

      private:
        tZQMaterial* m_pMaterial = nullptr;
        tZQMaterial* m_pSaved = nullptr;
    };

    // ---- selection (mlnav2) ----
    // The menu action bits whose release runs the highlight's second action.
    static uint32_t GetSecondActionButtons() { return m_GetSecondActionButtons; }

    // ---- menu bar (mlnav4) ----
    // Left and right that find nothing inside a pop-up menu opened by a shortcut move on to the bar's neighbouring
    // menu.
    static void SetNextPrevMenuViaLeftRight(bool b) { m_NextPrevMenuViaLeftRight = b; }
    static bool GetNextPrevMenuViaLeftRight() { return m_NextPrevMenuViaLeftRight; }

  private:
    tMenuLib();
    // The input poll's class-wide state (missing controllers, debounce counters) back to its start.
    static void ResetInputState();

    zqcamera m_Camera;
    int32_t m_EffectScreenNum;
    // The edge smoothing's first pass watches the fills (m_bWatchFills) for the highest screen that covers the
    // whole frame with one (m_CoverScreen, -1 for none); the second pass leaves out what lies under it.
    bool m_bWatchFills = false;
    bool m_bFillCovers = false;
    long m_CoverScreen = -1;
    long m_LeaveOutBelow = -1;
    // Likewise the highest screen that covers rows of the whole width (m_BandScreen, -1 for none) and the rows it
    // covers (virtual coordinates); m_bLeaveOutBand while the second pass draws the 3D scene around them.
    bool m_bBandCovers = false;
    float m_BandTop = 0.0f, m_BandBottom = 0.0f;
    float m_NotedTop = 0.0f, m_NotedBottom = 0.0f;
    long m_BandScreen = -1;
    bool m_bLeaveOutBand = false;
    // The cover noted with a promise in the last first pass (Screen -1 for none): the screen that drew it, at its
    // place in a stack of NumScreens, the rows (virtual coordinates) and the promise. While m_bTrustCover the first
    // pass draws the scene around m_TrustedTop..m_TrustedBottom.
    struct tLastingCover
    {
        long Screen = -1;
        const tMLScreen* pScreen = nullptr;
        long NumScreens = 0;
        float Top = 0.0f, Bottom = 0.0f;
        tCoverHolds pfnHolds = nullptr;
        const void* pOwner = nullptr;
    };
    tLastingCover m_Lasting;
    long m_DrawingScreen = -1;
    bool m_bTrustCover = false;
    float m_TrustedTop = 0.0f, m_TrustedBottom = 0.0f;
    bool TrustLastingCover();
    bool CoverKept(const tLastingCover& Trusted) const;
    void (*m_fnFullScreenEffectCallback)();
    float m_TexelSize;
    float m_TimeStepMS;
    int32_t m_NumActiveUsers;
    uint32_t m_AllowedUsers[MAXUSERS];
    uint32_t m_IgnoreUsers;
    uint32_t m_InsertionUsers;
    int32_t m_sCurrentUser[MAXUSERS];
    uint32_t m_sLastInputTime[MAXUSERS];
    bool m_sNoPadStartPressed;
    tZQCursor* m_pCursors[MAXUSERS];
    bool m_MouseMoved[MAXUSERS];
    uint32_t m_Buttons[MAXUSERS];
    uint32_t m_ReleasedButtons[MAXUSERS];
    bool m_IgnoreInput;
    bool m_IgnoreMouseMovement;
    uint32_t m_IgnoreInputWaitForButtonRelease;
    uint32_t m_Debounce[MAXUSERS];
    uint32_t m_NoDebounceButtons[MAXUSERS];
    uint32_t m_LastDigitalInputTime[MAXUSERS];
    uint32_t m_DissableRepeat;
    uint32_t m_DigitalInputTimeOut;
    bool m_sLoading;
    tMLAnimInstance* m_pAnimateList;
    tMLScreen* m_pScreens[MAXSCREENS];
    int32_t m_ScreenData1[MAXSCREENS];
    void* m_pScreenData[MAXSCREENS];
    uint32_t m_LastHighlightChange[MAXUSERS];
    int32_t m_CurrentScreenIndex;
    int32_t m_NumScreens;

    tGoTo m_GoToQueue[MAXGOTOS];
    int32_t m_NumGoTosInQueue;
    bool m_bFirstUpdate;
    uint32_t m_LastFrameTime;

    static tMLGlobalDS* m_pGlobalDS;
    static bool m_UserShortCutsVisible;
    static bool m_AllowNextPrevButtons;
    static bool m_DisplayQuickNavShortcut;
    static bool m_RestrictMovementByQuickNav;
    static bool m_NextPrevMenuViaLeftRight;
    static uint32_t m_GetSecondActionButtons;
    static int32_t m_GridSize;
    static bool m_GridEnabled;
    static bool m_bOverrideMorphs;
    static bool m_DisableMouseButtons;
    static float m_VirtualWidth;
    static float m_OverideAspectRatio;
    static tZQWorldNode_List* m_pWorldRoot;
    static tZQWorldNode_List* m_pWorldNonScreenList;
    static tZQWorldNode_LightList* m_pWorldLightList;
    static tZQBinSort m_SecondarySortBin;
    static tZQMaterial* m_pAlphaMaterial;

    // Finds or creates the world's two containers and their boxes, once.
    static void CreateWorld();

    friend class tMenuLibInput;

    // ---- drawing (mlscreens) ----
    static bool s_AA;
};
