/*
 * Runs a stack of menu screens, the queue of requested screen changes and the per-user input slots
 * behind one singleton. Initialise readies the controls, styles, world and camera, and Update is
 * then called for each frame. GoTo only queues a request; Update drains the queue through the
 * history, then fires the pre-frame event and processes the current screen. The stack is three
 * parallel arrays sharing one count, so inserting and removing move them together. A screen on the
 * stack holds one reference, taken on insertion and dropped on removal.
 */
#include "MenuLib/MenuLib.h"

#include "MenuLib/MLLayout.h"

#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLControl3.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLKeyboard.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLVideo.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQCursor/ZQCursor.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQIni/ZQIni.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQSys/ZQSys.h"
#include "ZQModel/ZQModel.h"
#include "ZQText/ZQText.h"

#include <cfloat>

tMLGlobalDS* tMenuLib::m_pGlobalDS = nullptr;
bool tMenuLib::m_UserShortCutsVisible = true;
bool tMenuLib::m_AllowNextPrevButtons = true;
bool tMenuLib::m_DisplayQuickNavShortcut = false;
bool tMenuLib::m_RestrictMovementByQuickNav = false;
bool tMenuLib::m_NextPrevMenuViaLeftRight = false;
uint32_t tMenuLib::m_GetSecondActionButtons = ACTION_BUTTON3;
int32_t tMenuLib::m_GridSize = 30;
bool tMenuLib::m_GridEnabled = true;
bool tMenuLib::m_bOverrideMorphs = true;
bool tMenuLib::m_DisableMouseButtons = false;
float tMenuLib::m_VirtualWidth = 1920.0f;
float tMenuLib::m_OverideAspectRatio = 0.0f;
tZQWorldNode_List* tMenuLib::m_pWorldRoot = nullptr;
tZQWorldNode_List* tMenuLib::m_pWorldNonScreenList = nullptr;
tZQWorldNode_LightList* tMenuLib::m_pWorldLightList = nullptr;
tZQBinSort tMenuLib::m_SecondarySortBin;
tZQMaterial* tMenuLib::m_pAlphaMaterial = nullptr;

// The array is sized by EVENT_NUMEVENTS and matched by position, so a new event needs its name at
// the same place in the list. The final entry is null, so code that prints a name has to allow for
// that.
const char* const tMenuLib::s_pEventNames[EVENT_NUMEVENTS] = {
    "PreFrame",    "PostReadInput",  "OpenScreen", "OpenScreenPostUpdate", "GainFocus",       "LoseFocus",
    "CloseScreen", "PostRender",     "PreRender",  "PreRender2D",          "HighlightChange", "OldHighlight",
    "Editor",      "MouseHighlight", nullptr,
};

namespace
{
// The pointer tilts the global store's matrix: degrees of the integer turn per unit of pointer travel.
constexpr float MatrixScaleX = 0.1f;
constexpr float MatrixScaleY = 0.1f;
constexpr float MatrixOffsetX = 0.0f;
constexpr float MatrixOffsetY = 0.0f;
// Upper limit on one frame's step, so that a long stall does not make animations jump by its full
// length.
constexpr float MaxTimeStepMS = 100.0f;

// Guards the per-user arrays, which hold MAXUSERS entries. UserIndex is a slot in these arrays,
// whereas the user stored in a slot is a separate number that may be -1 for none.
bool ValidSlot(long UserIndex)
{
    return UserIndex >= 0 && UserIndex < tMenuLib::MAXUSERS;
}
} // namespace

tMenuLib& tMenuLib::Get()
{
    // Built on the first call, so the asset types are registered and the state is reset before a
    // caller can use the object.
    static tMenuLib s_Singleton;
    return s_Singleton;
}

tMenuLib::tMenuLib()
{
    // The named-function signatures that layouts create by name: render, minimum size, screen event, select.
    tZQAssetPool::RegisterAssetType(tMLRenderFn::GetAssetType());
    tZQAssetPool::RegisterAssetType(tMLMinSizeFn::GetAssetType());
    tZQAssetPool::RegisterAssetType(tMLScreenEventFn::GetAssetType());
    tZQAssetPool::RegisterAssetType(tMLSelectFn::GetAssetType());
    Reset();
}

void tMenuLib::Reset()
{
    // Screens must leave before the arrays are cleared below, because RemoveScreen runs their
    // close events and gives back the references held by the stack. Taking the last one each time
    // means nothing has to be shifted. The upper bound skips the loop if the count is out of
    // range.
    while (m_NumScreens > 0 && m_NumScreens <= MAXSCREENS)
        RemoveScreen(m_NumScreens - 1, nullptr);
    m_EffectScreenNum = 0;
    m_fnFullScreenEffectCallback = nullptr;
    m_Lasting = {};
    m_TexelSize = 1.0f;
    m_TimeStepMS = 0.0f;
    m_NumActiveUsers = 0;
    m_IgnoreUsers = 0;
    m_InsertionUsers = 1;
    m_sNoPadStartPressed = false;
    m_IgnoreInput = false;
    m_IgnoreMouseMovement = false;
    m_IgnoreInputWaitForButtonRelease = 0;
    m_DissableRepeat = 0;
    m_DigitalInputTimeOut = 0;
    m_sLoading = false;
    m_pAnimateList = nullptr;
    for (int32_t i = 0; i < MAXUSERS; ++i)
    {
        m_AllowedUsers[i] = 0;
        m_sCurrentUser[i] = -1;
        m_sLastInputTime[i] = 0;
        m_pCursors[i] = nullptr;
        m_MouseMoved[i] = false;
        m_Buttons[i] = 0;
        m_ReleasedButtons[i] = 0;
        m_Debounce[i] = 0;
        m_NoDebounceButtons[i] = 0;
        m_LastDigitalInputTime[i] = 0;
        m_LastHighlightChange[i] = 0;
    }
    for (int32_t i = 0; i < MAXSCREENS; ++i)
    {
        m_pScreens[i] = nullptr;
        m_ScreenData1[i] = 0;
        m_pScreenData[i] = nullptr;
    }
    m_CurrentScreenIndex = 0;
    m_NumScreens = 0;
    for (tGoTo& rGoTo : m_GoToQueue)
        rGoTo = {nullptr, 0, false};
    m_NumGoTosInQueue = 0;
    // Makes the next Update take its starting time from the clock, so the first measured step does
    // not count from time 0.
    m_bFirstUpdate = true;
    m_LastFrameTime = 0;
    ResetInputState();
}

void tMenuLib::Initialise(tZQCursor* pCursor, bool bDefaultCursor)
{
    tMLControl3::Initialise();
    tMLKeyboard::Initialise();
    // A main text object set before this call is kept; the global one is only the fallback.
    if (tMLScreen::GetMainText() == nullptr)
        tMLScreen::SetMainText(&gZQText);
    tMLBaseControl::Initialise();
    tZQAssetPool::RegisterAssetType(tMLScreen::GetAssetType());
    // ---- layout reader ----
    MLLayout_Install();
    // With bDefaultCursor set and no cursor given, the present default cursor is detached by
    // giving it user -1. A given cursor becomes the default here, and is bound to slot 0 below
    // whether or not bDefaultCursor is set.
    if (bDefaultCursor)
    {
        if (pCursor == nullptr)
        {
            if (tZQCursor* pCurrent = tZQCursor::Get())
                pCurrent->SetUser(-1);
        }
        else
            tZQCursor::SetCursor(pCursor, true);
    }
    if (pCursor != nullptr)
        SetCursor(0, pCursor);
    MLBuiltIn_CreateFunctions();
    // After the select functions' type is in the pool, so that the styles can bind their font change.
    tMLStyle::Initialise();
    tMLStyle::SetControlHooks(tMLBaseControl::TextOf, tMLBaseControl::RefreshFromStyle);
    tMLAnim2DVec::SetControlAccess({tMLBaseControl::GetAnimValues, tMLBaseControl::SetAnimValues});
    if (m_pGlobalDS == nullptr)
        m_pGlobalDS = new tMLGlobalDS("//Corvane/MLGlobalDS", true);
    CreateWorld();
    ZQCamera_Initialise(&m_Camera);
    // The camera sits back along negative z and looks at the origin. Its up vector is negative y,
    // so y grows down the screen, as in 2D coordinates.
    m_Camera.Location = zqvector(0.0f, 0.0f, -1150.0f);
    m_Camera.Target = zqvector(0.0f, 0.0f, 0.0f);
    m_Camera.Up = zqvector(0.0f, -1.0f, 0.0f);
    tMLScreen::Initialise();
    CreateMaterials();
    // Once: every later call would only count another user of the same storage.
    if (!m_SecondarySortBin.IsInitialised())
        m_SecondarySortBin.DoInitSort(tZQModel::tMesh::GetNumSortBins(), 256, 2048);
    // Without this ini variable the width keeps its initial 1920. The value is read as an integer,
    // so a fraction cannot be configured.
    if (tZQIni::tVariable* pVar = tZQIni::GetDefaultVar("config", "VirtualWidth"))
        m_VirtualWidth = static_cast<float>(pVar->GetInteger());
    // Setting null first means the zone read back is the 2D layer's own and not one left by
    // earlier drawing; that zone becomes the default for screens.
    ZQ2D_SetClipZone(nullptr);
    tMLScreen::SetDefaultClipZone(*ZQ2D_GetClipZone());
}

// ---- users -----------------------------------------------------------------------------------------------------

void tMenuLib::SetCurrentUser(long UserIndex, long User)
{
    ZQASSERT(ValidSlot(UserIndex), "Invalid UserIndex.");
    if (!ValidSlot(UserIndex))
        return;
    m_sCurrentUser[UserIndex] = static_cast<int32_t>(User);
    // The active count is the highest used slot plus one, and it only grows here: filling slot 2
    // while the count is 1 makes it 3. SetAllowedUserMask is what lowers it.
    if (m_NumActiveUsers < UserIndex + 1)
        m_NumActiveUsers = static_cast<int32_t>(UserIndex + 1);
    m_MouseMoved[UserIndex] = false;
    if (m_pCursors[UserIndex] != nullptr && User != -1)
        m_pCursors[UserIndex]->SetUser(static_cast<int32_t>(User));
}

long tMenuLib::GetCurrentUser(long UserIndex) const
{
    return ValidSlot(UserIndex) ? m_sCurrentUser[UserIndex] : -1;
}

void tMenuLib::SetAllowedUserMask(long UserIndex, unsigned long AllowedUsers)
{
    if (!ValidSlot(UserIndex))
        return;
    const int32_t current = m_sCurrentUser[UserIndex];
    const uint32_t mask = static_cast<uint32_t>(AllowedUsers);
    // The range test comes before the shift because shifting by a negative amount or by 32 or more
    // is undefined. With mask 5, users 0 and 2 are allowed; a slot held by user 1 loses its
    // buttons and goes back to -1.
    const bool currentAllowed = current >= 0 && current < 32 && (mask & (1u << current)) != 0;
    if (!currentAllowed)
    {
        m_Buttons[UserIndex] = 0;
        m_ReleasedButtons[UserIndex] = 0;
    }
    m_AllowedUsers[UserIndex] = mask;
    if (!currentAllowed)
        m_sCurrentUser[UserIndex] = -1;
    // Finds the last slot with a non-empty mask. Masks in slots 0 and 2 alone give 3, so the empty
    // slot 1 still counts. The result can only reduce the active count.
    int32_t active = 0;
    for (int32_t i = 0; i < MAXUSERS; ++i)
        if (m_AllowedUsers[i] != 0)
            active = i + 1;
    if (active < m_NumActiveUsers)
        m_NumActiveUsers = active;
}

unsigned long tMenuLib::GetAllowedUserMask(long UserIndex) const
{
    return ValidSlot(UserIndex) ? m_AllowedUsers[UserIndex] : 0;
}

void tMenuLib::SetCursor(long UserIndex, tZQCursor* pCursor)
{
    if (!ValidSlot(UserIndex))
        return;
    m_pCursors[UserIndex] = pCursor;
    if (pCursor != nullptr)
        pCursor->SetUser(m_sCurrentUser[UserIndex]);
}

tZQCursor* tMenuLib::GetCursor(long UserIndex) const
{
    return ValidSlot(UserIndex) ? m_pCursors[UserIndex] : nullptr;
}

void tMenuLib::SetLastInputTimeToNow(long UserIndex)
{
    // Read once, so that with UserIndex -1 all slots get the same time.
    const uint32_t now = ZQSys_GetTime();
    if (UserIndex == -1)
        for (uint32_t& t : m_sLastInputTime)
            t = now;
    else if (ValidSlot(UserIndex))
        m_sLastInputTime[UserIndex] = now;
}

uint32_t tMenuLib::GetLastInputTime(long UserIndex) const
{
    return ValidSlot(UserIndex) ? m_sLastInputTime[UserIndex] : 0;
}

void tMenuLib::SetLastHighlightChangeTimeToNow(long User)
{
    // A bad slot is the caller's fault; it is reported and nothing is written.
    ZQASSERT(ValidSlot(User), "(User>=0) && (User<tMenuLib::MAXUSERS)");
    if (ValidSlot(User))
        m_LastHighlightChange[User] = ZQSys_GetTime();
}

uint32_t tMenuLib::GetLastHighlightChangeTime(long User) const
{
    return ValidSlot(User) ? m_LastHighlightChange[User] : 0;
}

void tMenuLib::SetDigitalInputTimeToNow(long User)
{
    if (ValidSlot(User))
        m_LastDigitalInputTime[User] = ZQSys_GetTime();
}

bool tMenuLib::GetDigitalLocked(long User) const
{
    // The lock lasts strictly less than the timeout: with a timeout of 200, input is locked at 150
    // elapsed and free at 200. The timeout of 0 set by Reset means no lock.
    return ValidSlot(User) && ZQSys_TimeDiff(m_LastDigitalInputTime[User], ZQSys_GetTime()) < m_DigitalInputTimeOut;
}

void tMenuLib::SetMouseMoved(long User, bool b)
{
    if (ValidSlot(User))
        m_MouseMoved[User] = b;
}

bool tMenuLib::GetMouseMoved(long User) const
{
    return ValidSlot(User) && m_MouseMoved[User];
}

// ---- screens ---------------------------------------------------------------------------------------------------

void tMenuLib::InsertScreen(tMLScreen* pScreen, long Position, bool Reinsert)
{
    DoInsertScreen(pScreen, Position, 0, nullptr, Reinsert, false);
}

void tMenuLib::DoInsertScreen(tMLScreen* pScreen, long Position, long Data1, void* pData, bool Reinsert, bool)
{
    ZQASSERT(pScreen != nullptr, "pScreen must be non zero in InsertScreen");
    if (pScreen == nullptr)
        return;
    // A screen appears on the stack at most once. Without Reinsert, a screen already there keeps
    // its place and data, and no open event runs.
    const long existing = GetScreenIndex(pScreen);
    if (existing >= 0)
    {
        if (!Reinsert)
            return;
        // This runs the close event and drops the stack's reference before a new one is taken
        // below, so the caller must hold its own reference across the call.
        RemoveScreen(existing, nullptr);
    }
    // A negative position means directly above the current screen, or on top if there is none. It
    // is worked out after the removal above, which may have shifted the indices.
    if (Position < 0)
    {
        tMLScreen* pCurrent = tMLHistory::Get().GetCurrentScreen();
        const long current = pCurrent != nullptr ? GetScreenIndex(pCurrent) : -1;
        Position = current >= 0 ? current + 1 : m_NumScreens;
    }
    // A larger position would leave a gap of null entries below the new screen.
    if (Position > m_NumScreens)
        Position = m_NumScreens;
    // Appending to a full stack would write past it: refused.
    ZQASSERT(Position < MAXSCREENS, "Tried to open too many screens simultaneously.");
    if (Position >= MAXSCREENS)
        return;
    // Reached only by an insertion below the top, since the check above has refused an append to a
    // full stack. The entry at the highest index gives way to make room for the shift.
    if (m_NumScreens >= MAXSCREENS)
    {
        ZQASSERT(false, "Too many screens, oldest one lost!");
        tMLScreen* pLost = m_pScreens[MAXSCREENS - 1];
        m_pScreens[MAXSCREENS - 1] = nullptr;
        --m_NumScreens;
        RemoveNode(pLost->GetWorldNode());
        pLost->DecRef();
    }
    // Runs from the top down so that no entry is overwritten before it is copied. With three
    // screens and Position 1, entry 2 goes to 3, then 1 to 2, leaving 1 free.
    for (long i = m_NumScreens; i > Position; --i)
    {
        m_pScreens[i] = m_pScreens[i - 1];
        m_ScreenData1[i] = m_ScreenData1[i - 1];
        m_pScreenData[i] = m_pScreenData[i - 1];
    }
    m_pScreens[Position] = pScreen;
    m_ScreenData1[Position] = static_cast<int32_t>(Data1);
    m_pScreenData[Position] = pData;
    AddNode(pScreen->GetWorldNode());
    pScreen->IncRef();
    ++m_NumScreens;

    if (tMLBaseControl* pRoot = pScreen->GetRoot())
        pRoot->ResetNonVisibleTransitions(false);
    // The open event runs before the layout pass, so text or controls changed by its handler are
    // included in it. The post-update event follows once positions are worked out and resources
    // claimed.
    pScreen->CallEvent(EVENT_OPENSCREEN, Data1, pData, nullptr);
    pScreen->AddUpdate(tMLScreen::UPDATE_TEXTANDPOSITIONONEFRAME);
    pScreen->UpdateTextAndPosition();
    if (tMLBaseControl* pRoot = pScreen->GetRoot())
        pRoot->ClaimResources();
    pScreen->CallEvent(EVENT_OPENSCREENPOSTUPDATE, 0, nullptr, nullptr);
    RefreshLightList();
}

void tMenuLib::RemoveScreen(tMLScreen* pScreen, tMLHistory* pHistory)
{
    const long index = GetScreenIndex(pScreen);
    if (index >= 0)
        RemoveScreen(index, pHistory);
}

void tMenuLib::RemoveScreen(long Index, tMLHistory* pHistory)
{
    // The reason is shared state, so it is saved here and restored on exit. Without a history the
    // removal counts as CHANGESCREEN_USER; with one, the reason already set stays in force.
    const tMLHistory::tChangeScreenReason saved = tMLHistory::GetChangeScreenReason();
    if (pHistory == nullptr)
        tMLHistory::SetChangeScreenReason(tMLHistory::CHANGESCREEN_USER);
    const bool valid = Index >= 0 && Index < m_NumScreens;
    ZQASSERT(valid, "Index out of range.");
    if (m_EffectScreenNum >= Index)
        --m_EffectScreenNum;
    if (valid)
    {
        // Copied out because the shift below overwrites these entries, while the close event still
        // needs them. Its handler receives the reason as the number, data1 cast to a pointer, and
        // pData; a non-null result is passed to ReleaseHistory.
        tMLScreen* pScreen = m_pScreens[Index];
        const long data1 = m_ScreenData1[Index];
        void* pData = m_pScreenData[Index];
        // Keeps the index on the same screen after the shift: with current 2, removing 0 gives 1.
        // Removing the current screen itself moves the index to the one below.
        if (Index <= m_CurrentScreenIndex)
            --m_CurrentScreenIndex;
        RemoveNode(pScreen->GetWorldNode());
        if (tMLBaseControl* pRoot = pScreen->GetRoot())
        {
            pRoot->ReleaseResources();
            pRoot->ResetNonVisibleTransitions(false);
        }
        for (long i = Index; i + 1 < m_NumScreens; ++i)
        {
            m_pScreens[i] = m_pScreens[i + 1];
            m_ScreenData1[i] = m_ScreenData1[i + 1];
            m_pScreenData[i] = m_pScreenData[i + 1];
        }
        // The stack is already consistent when the leave or close handler runs, so a handler that
        // looks up this screen gets -1.
        --m_NumScreens;
        m_pScreens[m_NumScreens] = nullptr;
        m_ScreenData1[m_NumScreens] = 0;
        m_pScreenData[m_NumScreens] = nullptr;
        // The stack's reference goes only after the screen's leave event has run.
        if (pHistory != nullptr)
            pHistory->CallLeaveEvent();
        else if (void* pResult = pScreen->CallEvent(EVENT_CLOSESCREEN, tMLHistory::GetChangeScreenReason(),
                                                    reinterpret_cast<void*>(data1), pData))
            pScreen->ReleaseHistory(data1, pResult);
        // Has to come before DecRef, which may release the last reference and leave pScreen
        // dangling.
        tMLHistory::Get().Forget(pScreen);
        pScreen->DecRef();
    }
    RefreshLightList();
    tMLHistory::SetChangeScreenReason(saved);
}

tMLScreen* tMenuLib::GetScreen(long Index) const
{
    return Index >= 0 && Index < m_NumScreens ? m_pScreens[Index] : nullptr;
}

long tMenuLib::GetScreenIndex(const tMLScreen* pScreen) const
{
    // Entries below the count are never null, so a null pScreen gives -1. GetCurrentScreenIndex
    // relies on this when there is no current screen.
    for (long i = 0; i < m_NumScreens; ++i)
        if (m_pScreens[i] == pScreen)
            return i;
    return -1;
}

long tMenuLib::GetCurrentScreenIndex()
{
    // Refreshes the stored index as well as returning it. If the current screen is not on the
    // stack, the last known index is returned.
    const long index = GetScreenIndex(tMLHistory::Get().GetCurrentScreen());
    if (index >= 0)
        m_CurrentScreenIndex = static_cast<int32_t>(index);
    return m_CurrentScreenIndex;
}

long tMenuLib::GetScreenData1(long Index) const
{
    return Index >= 0 && Index < m_NumScreens ? m_ScreenData1[Index] : 0;
}

void* tMenuLib::GetScreenData(long Index) const
{
    return Index >= 0 && Index < m_NumScreens ? m_pScreenData[Index] : nullptr;
}

// ---- the GoTo queue --------------------------------------------------------------------------------------------

void tMenuLib::GoTo(tMLScreen* pScreen, long Data1, bool KeepCurScreenOpen)
{
    // A request beyond the queue's room is dropped and reported; it never stops the program.
    if (m_NumGoTosInQueue >= MAXGOTOS)
    {
        ZQASSERT(false, "m_NumGoTosInQueue<MAXGOTOS");
#if !ZQ_DEVTOOLS
        ZQDebug_Printf("MenuLib: screen change queue full (%d), request dropped\n", MAXGOTOS);
#endif
        return;
    }
    // Only the newest request is compared. Asking for A twice in a row queues it once, with the
    // first call's data and flag, whereas A, B, A queues all three.
    if (m_NumGoTosInQueue > 0 && m_GoToQueue[m_NumGoTosInQueue - 1].m_pGoToScreen == pScreen)
        return;
    m_GoToQueue[m_NumGoTosInQueue++] = {pScreen, static_cast<int32_t>(Data1), KeepCurScreenOpen};
}

void tMenuLib::GoTo(const char* pName, long Data1, bool KeepCurScreenOpen)
{
    // An unknown name is ignored. The reference obtained from Find is given back once the request
    // is queued.
    tMLScreen* pScreen = tMLScreen::Find(pName, false);
    if (pScreen == nullptr)
        return;
    GoTo(pScreen, Data1, KeepCurScreenOpen);
    pScreen->DecRef();
}

void tMenuLib::DoGoTo()
{
    while (m_NumGoTosInQueue > 0)
    {
        // The request is copied and taken off the queue before it is carried out, because event
        // handlers run by the change may call GoTo themselves. Such requests join the end and are
        // handled by this same loop.
        const tGoTo request = m_GoToQueue[0];
        for (int32_t i = 1; i < m_NumGoTosInQueue; ++i)
            m_GoToQueue[i - 1] = m_GoToQueue[i];
        m_GoToQueue[m_NumGoTosInQueue - 1] = {nullptr, 0, false};
        --m_NumGoTosInQueue;
        // Set for each request, so that the keep-open choice of one does not carry over to the
        // next.
        tMLHistory::Get().SetOpenAsSubScreen(request.m_KeepCurScreenOpen);
        tMLHistory::Get().GoTo(request.m_pGoToScreen, request.m_Data1, nullptr, false);
    }
}

void* tMenuLib::FireEvent(tEvents Event)
{
    // Screens are called from the bottom of the stack up and their results are discarded; only the
    // global handler's result is returned. That handler runs last and gets a null screen.
    for (long i = 0; i < m_NumScreens; ++i)
        if (tMLScreenEventFn* pHandler = m_pScreens[i]->GetScreenEvent(Event))
            pHandler->Call(m_pScreens[i], 0, nullptr, nullptr);
    if (tMLScreenEventFn* pGlobal = tMLScreen::GetGlobalEvent(Event))
        return pGlobal->Call(nullptr, 0, nullptr, nullptr);
    return nullptr;
}

// ---- the frame -------------------------------------------------------------------------------------------------

void tMenuLib::Update(float Step)
{
    if (m_bFirstUpdate)
    {
        m_LastFrameTime = ZQSys_GetTime();
        m_bFirstUpdate = false;
    }
    const uint32_t now = ZQSys_GetTime();

    if (m_pGlobalDS != nullptr)
    {
        float x = 0.0f;
        float y = 0.0f;
        if (m_pCursors[0] != nullptr)
            m_pCursors[0]->GetPosition(x, y);
        msmatrix matrix;
        // The axes cross over: vertical travel gives the first angle and horizontal travel the
        // second. The casts drop fractions, so a pointer at x 125, y 47 gives 4 and 12. Without a
        // cursor in slot 0 both are 0.
        ZQMatrix_CreateIR(&matrix, static_cast<int32_t>(MatrixScaleY * (y - MatrixOffsetY)),
                          static_cast<int32_t>(MatrixScaleX * (x - MatrixOffsetX)), 0);
        m_pGlobalDS->SetMatrix(matrix);
    }

    // FLT_MAX asks for the step to be measured from the clock. A measured 16 ms stays 16 and 250
    // is cut to 100; a step given by the caller is limited in the same way.
    float step = Step == FLT_MAX ? static_cast<float>(ZQSys_TimeDiff(m_LastFrameTime, now)) : Step;
    if (step > MaxTimeStepMS)
        step = MaxTimeStepMS;
    m_TimeStepMS = step;
    if (m_pAnimateList != nullptr)
        m_pAnimateList->Advance(m_TimeStepMS);
    // Stored even when the caller supplies the step, so a later measured step covers one frame
    // only.
    m_LastFrameTime = now;
    tMLVideo::ProcessPlayingVideos();

    // Screen changes come first, so a newly opened screen gets its pre-frame event and processing
    // in this same frame. A GoTo made by a handler after this point waits for the next Update.
    DoGoTo();
    FireEvent(EVENT_PREFRAME);
    tMLScreen* pCurrent = tMLHistory::Get().GetCurrentScreen();
    if (pCurrent != nullptr)
        pCurrent->Process();
    // Screens other than the current one are not processed, but their text and positions are kept
    // up to date.
    for (long i = 0; i < m_NumScreens; ++i)
        if (m_pScreens[i] != pCurrent && m_pScreens[i]->GetRoot() != nullptr)
            m_pScreens[i]->UpdateTextAndPosition();
    // The cast drops the fraction, so a step of 16.7 is passed on as 16.
    tMLBaseControl::StartFrame(static_cast<long>(m_TimeStepMS));
    if (tLoadingManager* pManager = tLoadingManager::Get())
        pManager->Update();
}
