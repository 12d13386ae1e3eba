// The pointer cursors: reading the slot's remote, waking and hiding, the frame's update with the camera step, the 3D
// cursor model and the 2D sprite.
#include "Code/Main/Cursor.h"

#include "Code/Main/Lights.h"
#include "Code/Main/Main.h"
#include "Code/Main/Units.h"
#include "Code/Main/Util.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenRehearse.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/ZQModel.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"
#include "ZQWorld/ZQWorldNode.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

// SetUser and SetMenuLibUser point this at the cursor that takes slot 0, and that cursor's
// destructor clears it again. It can therefore be null while other cursors still run, which is why
// they test it before reading its settings.
tCursor* tCursor::s_pMainCursor = nullptr;
bool tCursor::s_bEnableMultiUser = false;
bool tCursor::s_bRenderAllCursors = false;
bool tCursor::m_ShowCursors = true;
bool tCursor::m_EnableMotion = true;
// Shared by all cursors, with one reference held per filled entry. SetTeam fills the empty entries
// and ForgetNumberPictures releases them; a cursor's destructor leaves them alone. Entry 0 holds
// cursor_id1, so a controller number n is found at n - 1.
tZQBitmap* tCursor::s_pNumberPictures[tCursor::kNumberPictures] = {};

namespace
{
constexpr uint32_t kActionSelect = 0x400000u;
constexpr uint32_t kActionButton1 = 0x10u;
constexpr uint32_t kActionButton2 = 0x20u;
constexpr uint32_t kActionBack = 0x800000u;
constexpr uint32_t kActionWingLeft = 0x1000u;
constexpr uint32_t kActionWingRight = 0x2000u;
constexpr uint32_t kInactiveAfterMS = 60000u;

bool PauseOpen()
{
    return tScreenGameOptions::IsPauseMenuOpen();
}
} // namespace

tCursor::tCursor()
{
    // The bounds are centred on (320, 240), the middle of a 640 by 480 space, whatever the
    // screen's size. A width of 608 gives a half of 304 and so X from 16 to 624.
    const float hw = static_cast<float>(__ZQScreen.Width / 2);
    const float hh = static_cast<float>(__ZQScreen.Height / 2);
    m_BoundMinX = 320.0f - hw;
    m_BoundMaxX = 320.0f + hw;
    m_BoundMinY = 240.0f - hh;
    m_BoundMaxY = 240.0f + hh;
    m_vBoundMin = pvector(-1000.0f, -600.0f, 800.0f);
    m_vBoundMax = pvector(1000.0f, 1000.0f, 4000.0f);
    // The camera starts at the top of its range, 4000.
    m_fCamHeight = m_vBoundMax.Z;
    ZQMatrix_Copy(&m_CamPlaneM, ZQMatrix_GetUnity());
    ZQMatrix_Copy(&m_CamPlaneInvM, ZQMatrix_GetUnity());
    m_vCamDir = s_vDefaultCamDir;
    m_vCamDirTilted = s_vDefaultCamDir;
    m_vCamCursorWorldPos = pvector_zero;
}

tCursor::~tCursor()
{
    for (tZQBitmap*& b : m_pCursorBitmap)
        if (b != nullptr)
        {
            b->DecRef();
            b = nullptr;
        }
    if (s_pMainCursor == this)
        s_pMainCursor = nullptr;
}

void tCursor::ForgetNumberPictures()
{
    // Each entry is nulled as well as released, because SetTeam looks a picture up again only
    // where the entry is null.
    for (tZQBitmap*& p : s_pNumberPictures)
        if (p != nullptr)
        {
            p->DecRef();
            p = nullptr;
        }
}

tCursor* tCursor::Claim()
{
    return new tCursor();
}

tCursor* tCursor::GetUserCursor(unsigned long n)
{
    // The cast gives null for a slot whose cursor is not a tCursor as well as for an empty one, so
    // callers must test the result.
    return dynamic_cast<tCursor*>(tMenuLib::Get().GetCursor(static_cast<long>(n)));
}

void tCursor::InitMenuLibEvents()
{
    // The functions live for the whole run: the find's reference is the global event's.
    if (tMLScreenEventFn* pFn = tMLScreenEventFn::Find("//func/Cursor_HightlightChange", true))
    {
        pFn->SetFn(ControlHighlightChangeFn);
        tMLScreen::SetGlobalEvent(tMenuLib::EVENT_HIGHLIGHTCHANGE, pFn);
    }
    if (tMLScreenEventFn* pFn = tMLScreenEventFn::Find("//func/Cursor_OldHighlight", true))
    {
        pFn->SetFn(OldHighlightFn);
        tMLScreen::SetGlobalEvent(tMenuLib::EVENT_OLDHIGHLIGHT, pFn);
    }
}

// ---- tZQCursor ----

void tCursor::SetUser(int32_t user)
{
    // Turns an input user into the menu library's slot number; the first slot that user holds
    // wins. With no match m_User keeps its value, and the test for slot 0 below goes by that.
    for (long n = 0; n < tMenuLib::MAXUSERS; ++n)
        if (tMenuLib::Get().GetCurrentUser(n) == user)
        {
            m_User = n;
            break;
        }
    if (m_User == 0)
        s_pMainCursor = this;
}

void tCursor::SetInputs(tZQInput::tIndex left, tZQInput::tIndex right, tZQInput::tIndex up, tZQInput::tIndex down)
{
    m_Left = left;
    m_Right = right;
    m_Up = up;
    m_Down = down;
}

void tCursor::SetBounds(float minX, float maxX, float minY, float maxY)
{
    m_BoundMinX = minX;
    m_BoundMaxX = maxX;
    m_BoundMinY = minY;
    m_BoundMaxY = maxY;
}

void tCursor::SetPosition(float x, float y)
{
    // A position set here is held within the bounds, whereas UpdateInput stores the remote's
    // position without clamping it.
    m_vPos = pvector2d(x, y);
    Clamp();
}

void tCursor::SetSpeed(float x, float y)
{
    m_SpeedX = x;
    m_SpeedY = y;
}

void tCursor::GetPosition(float& x, float& y)
{
    x = m_vPos.X;
    y = m_vPos.Y;
}

void tCursor::SetMousePosition(float x, float y)
{
    m_InternalMouseInside = true;
    m_InternalMouseX = x;
    m_InternalMouseY = y;
}

void tCursor::SetMouseButtons(bool b1, bool b2, bool b3, bool b4, bool b5)
{
    // The clear mask is rebuilt on each call, while the pressed mask is only added to here. With
    // b1 down and the others up, the pressed mask gains 0x400010 and the clear mask becomes
    // 0x8001E0.
    m_InternalMouseClear = 0;
    const bool pressed[5] = {b1, b2, b3, b4, b5};
    const uint32_t bits[5] = {kActionSelect | kActionButton1, 0x20u, 0x40u, kActionBack | 0x80u, 0x100u};
    for (int i = 0; i < 5; ++i)
        (pressed[i] ? m_InternalMouseButtons : m_InternalMouseClear) |= bits[i];
}

void tCursor::Clamp()
{
    // The upper bound is applied last, so it wins if the bounds are ever crossed. A NaN coordinate
    // comes out as the lower bound, since fmax returns its other argument.
    m_vPos.X = std::fmin(std::fmax(m_vPos.X, m_BoundMinX), m_BoundMaxX);
    m_vPos.Y = std::fmin(std::fmax(m_vPos.Y, m_BoundMinY), m_BoundMaxY);
}

// ---- set-up ----

void tCursor::SetMenuLibUser(long n)
{
    m_User = n;
    if (n == 0)
        s_pMainCursor = this;
}

void tCursor::InitCursorModel(long team)
{
    // The slot must be set before this runs: it goes into the node's name when team is -1, and
    // SetTeam below finds the controller's number picture through it.
    if (IsMainCursor())
    {
        // The model's find hands over no reference (the model lives with its file): the node takes one of its own.
        tZQModel* pModel = tZQModel::Find("//Cursor/cursor");
        if (pModel != nullptr)
        {
            char name[128];
            std::snprintf(name, sizeof name, "%s_%d", pModel->GetName(), static_cast<int>(team == -1 ? m_User : team));
            auto* pNode = static_cast<tZQWorldNode_List*>(
                tZQAssetPool::Find(name, tZQWorldNode_List::TypeID(), true));
            if (pNode != nullptr)
            {
                pModel->IncRef();
                pNode->SetZQWorldProcessAPI(pModel, true);
                pNode->SetFlags(16);
                m_pCursorWorldNode = pNode;
                ResetCursorScale();
                tLightsManager::CreateLights(pNode);
                tMenuLib::AddNodeNonScreen(pNode);
            }
        }
    }
    // ShouldThisCursorRender refuses this type, so the 2D sprite stays hidden until another type
    // is set.
    SetCursorType(tCursorType_GlowModel);
    SetTeam(-1);
}

void tCursor::ResetCursorScale()
{
    // Negating both Y and Z amounts to a half turn about X: the model is turned over without being
    // mirrored, so its faces keep their winding.
    if (m_pCursorWorldNode != nullptr)
        m_pCursorWorldNode->GetLocator().SetScale(1.0f, -1.0f, -1.0f);
}

void tCursor::SetTeam(long)
{
    // The team is not used: each call releases pictures 1 to 4 and finds the same ones again.
    // Pictures 1 and 2 share a path but are found separately, so that each entry has its own
    // reference to release.
    for (int i = 1; i <= 4; ++i)
        if (m_pCursorBitmap[i] != nullptr)
        {
            m_pCursorBitmap[i]->DecRef();
            m_pCursorBitmap[i] = nullptr;
        }
    m_pCursorBitmap[1] = tZQBitmap::Find("//gui/cursor/cursor");
    m_pCursorBitmap[2] = tZQBitmap::Find("//gui/cursor/cursor");
    m_pCursorBitmap[4] = tZQBitmap::Find("//gui/cursor/cursor_colour");
    SetCursorNumber();
    // Only empty entries are looked up, so later calls cost nothing for pictures already held, and
    // one whose file was not loaded yet gets another chance.
    for (long k = 0; k < kNumberPictures; ++k)
        if (s_pNumberPictures[k] == nullptr)
        {
            char name[64];
            std::snprintf(name, sizeof name, "//gui/cursor/cursor_id%d", static_cast<int>(k + 1));
            s_pNumberPictures[k] = tZQBitmap::Find(name);
        }
}

void tCursor::SetCursorNumber()
{
    // The old picture goes first, so a controller number below 1 leaves the entry empty instead of
    // showing a stale number.
    if (m_pCursorBitmap[3] != nullptr)
    {
        m_pCursorBitmap[3]->DecRef();
        m_pCursorBitmap[3] = nullptr;
    }
    const long n = tMain::Get().GetControllerNumber(m_User);
    if (n >= 1)
    {
        char name[64];
        std::snprintf(name, sizeof name, "//gui/cursor/cursor_id%d", static_cast<int>(n));
        m_pCursorBitmap[3] = tZQBitmap::Find(name);
    }
}

bool tCursor::SetUserCursorsToNoTeam()
{
    for (long n = 0; n < tMenuLib::MAXUSERS; ++n)
        if (tCursor* c = GetUserCursor(static_cast<unsigned long>(n)))
            c->SetTeam(-1);
    return true;
}

// ---- reading the remote ----

void tCursor::UpdateInput()
{
    // Kept before anything below can move the cursor: Poll compares the two to decide whether it
    // moved this frame.
    m_vPrevPos = m_vPos;
    bool connected = true;
    const long u = tMenuLib::Get().GetCurrentUser(m_User);
    const tZQInput::tReadData* pSample = nullptr;
    if (u < 0)
    {
        connected = false;
        m_bCursorIsOffScreen = true;
        m_bIsAHardwareCursor = false;
    }
    else
    {
        tZQInput::tUser* pUser = tZQInput::Get()->GetUser(static_cast<uint32_t>(u));
        pSample = pUser != nullptr ? pUser->ReadInput() : nullptr;
        // Without a new sample the last one stays in place, and everything below works from that.
        if (pSample != nullptr)
            m_InternalMouseReadData = *pSample;
        m_bIsAHardwareCursor = m_InternalMouseReadData.IsHardwarePointer();
        m_bCursorIsOffScreen = false;
        if (pUser == nullptr || !pUser->IsInputConnected())
        {
            connected = false;
            m_bCursorIsOffScreen = true;
        }
        else if (m_bIsAHardwareCursor && !m_InternalMouseReadData.m_ValidCursorRead)
            m_bCursorIsOffScreen = true;
    }
    // Outside multi-user mode the other cursors count as disconnected even when their remotes are
    // present.
    if (!IsMainCursor() && !s_bEnableMultiUser)
        connected = false;
    // The handlers run only on a change, so the stored flag must be updated after these tests and
    // not before.
    if (connected && !m_bControllerConnected)
        ControllerConnected();
    else if (!connected && m_bControllerConnected)
        ControllerDisconnected();
    m_bControllerConnected = connected;
    if (!connected)
        return;

    const tZQInput::tReadData& s = m_InternalMouseReadData;
    const bool left = (s.m_Pressed & kActionWingLeft) != 0;
    const bool right = (s.m_Pressed & kActionWingRight) != 0;
    // Left raises the camera and right lowers it, as StepCamera adds this to the height; both
    // together cancel out.
    m_fZoomInOut = left == right ? 0.0f : (left ? 1.0f : -1.0f);
    // Zooming works on the jigsaw screen alone; any other current screen, or one without a name,
    // zeroes it.
    if (tMLScreen* pScreen = tMLHistory::GetCurrentScreen())
        if (pScreen->GetName() == nullptr || strcasecmp(pScreen->GetName(), "jigsaw") != 0)
            m_fZoomInOut = 0.0f;

    const uint32_t pressed = s.m_Pressed;
    // Both edges are taken against last frame's buttons, so they must be worked out before
    // m_Buttons is overwritten. With 0x10 held before and 0x30 now, pressed is 0x20 and released
    // is 0.
    m_ButtonsPressed = pressed & ~m_Buttons;
    m_ButtonsReleased = m_Buttons & ~pressed;
    m_Buttons = pressed;
    m_PadButtonsReleased = m_PadButtons & ~pressed;
    m_PadButtons = pressed;

    if (s.m_ValidCursorRead)
    {
        // An invalid read skips this block, leaving the cursor where it last was. X is kept at
        // 0.01 or more; Y is taken as it comes.
        const float x = s.m_XCursor <= 0.01f ? 0.01f : s.m_XCursor;
        m_InternalMouseX = m_vPos.X = x;
        m_InternalMouseY = m_vPos.Y = s.m_YCursor;
    }

#if ZQ_DEVTOOLS
    if (IsMainCursor())
    {
        const bool both =
            s.m_AnalogueValues[tZQInput::INDEX_WINGLEFT] > 0.1f && s.m_AnalogueValues[tZQInput::INDEX_WINGRIGHT] > 0.1f;
        // Toggles on the frame both wings first pass 0.1, so holding them does not flip the camera
        // back and forth; one must be let go before the next toggle.
        if (both && !s_bDebugCamButtons)
            s_bDebugCam = !s_bDebugCam;
        s_bDebugCamButtons = both;
        if (s_bDebugCam)
            UpdateDebugCamera(&s);
    }
#endif

    // Puts unused cursors other than the main one to sleep and wakes them, when the main cursor
    // asks for it and no pause menu is open. The slot's bit in the insertion mask follows
    // m_bIsCursorActive.
    if (!PauseOpen() && s_pMainCursor != nullptr && s_pMainCursor->m_bHideInactiveCursors && !IsMainCursor())
    {
        tMenuLib& lib = tMenuLib::Get();
        const unsigned long bit = 1ul << m_User;
        const uint32_t now = ZQSys_GetTime();
        if (m_bIsCursorActive)
        {
            // Releasing back sends the cursor to sleep. As waking is in the else branch, that same
            // release cannot wake it again in this frame.
            if ((m_ButtonsReleased & kActionBack) != 0 || ZQSys_TimeDiff(m_nCursorLastActive, now) > kInactiveAfterMS)
            {
                lib.SetInsertionUserMask(lib.GetInsertionUserMask() & ~bit);
                m_bIsCursorActive = false;
            }
        }
        else if (std::fabs(s.m_XOffset) > 0.1f || std::fabs(s.m_YOffset) > 0.1f || std::fabs(s.m_XOffset2) > 0.1f ||
                 std::fabs(s.m_YOffset2) > 0.1f || m_ButtonsReleased != 0)
        {
            SetCursorNumber();
            m_bIsCursorActive = true;
            m_nCursorLastActive = now;
            lib.SetInsertionUserMask(lib.GetInsertionUserMask() | bit);
            // Run for its placement: the woken cursor appears beside the main one, not where it
            // fell asleep.
            ControllerConnected();
        }
    }
}

void tCursor::ControllerConnected()
{
    if (!IsMainCursor() && s_pMainCursor != nullptr)
    {
        // Ten times the main cursor's m_fScreenMetres on each axis, so that the two cursors do not
        // cover each other. The screen position is then worked out from the plane position.
        const float d = 0.1f * (100.0f * s_pMainCursor->m_fScreenMetres);
        m_vPlanePos = pvector2d(s_pMainCursor->m_vPlanePos.X + d, s_pMainCursor->m_vPlanePos.Y + d);
        CalcScreenPosFromPlanePos(nullptr);
    }
    SetCursorType(tCursorType_GlowModel);
}

void tCursor::ControllerDisconnected()
{
    // UpdateInput returns early while disconnected, so these zeros last until the remote is back.
    // A button already held at that moment then counts as newly pressed.
    m_fZoomInOut = 0.0f;
    m_Buttons = m_ButtonsPressed = m_ButtonsReleased = 0;
    m_PadButtons = m_PadButtonsReleased = 0;
}

// ---- the frame ----

bool tCursor::StepCamera(bool* pLock)
{
    // Serves as the frame's time step: the rates below are multiplied by it.
    const float dt = g_fInvFrameTime;
    bool moved = false;
    float zoom = m_fZoomInOut;
    // With a shared camera the main cursor adds up the zoom of the others that are connected, on
    // screen and awake. The sum is clamped to one remote's range, so two zooming in the same
    // direction go no faster than one, and opposite ones cancel.
    if (IsMainCursor() && IsMutiUserCamera())
    {
        for (long n = 1; n < tMenuLib::MAXUSERS; ++n)
            if (tCursor* c = GetUserCursor(static_cast<unsigned long>(n)))
                if (!c->m_bCursorIsOffScreen && c->m_bControllerConnected &&
                    (!m_bHideInactiveCursors || c->m_bIsCursorActive))
                    zoom += c->m_fZoomInOut;
        zoom = std::fmin(std::fmax(zoom, -1.0f), 1.0f);
    }
    const bool motion = m_bEnableMotion && !m_bNonScreenCameraMove && m_EnableMotion;
    tMLScreen* pScreen = tMLHistory::GetCurrentScreen();
    const bool lock = pScreen != nullptr && pScreen->GetLockCamera();
    *pLock = lock;

    if (m_bEnableZoomInOut && !lock && !m_bNonScreenCameraMove)
    {
        // A camera found below the height limit is eased up to it from where it is; the zoom is
        // ignored until the ease ends.
        if (m_bCamHeightLimitSet && !m_bCamHeightInterp && m_fCamHeight < m_fCamHeightInterpEnd)
        {
            m_bCamHeightInterp = true;
            m_fCamHeightInterpStart = m_fCamHeight;
            m_fCamHeightInterpTime = 0.0f;
        }
        if (m_bCamHeightInterp)
        {
            // The ease runs from 0 to 1 at twice the time step: with steps of 1/60 it takes about
            // 30 frames. The last step sets the end height exactly.
            m_fCamHeightInterpTime += 2.0f * dt;
            if (m_fCamHeightInterpTime >= 1.0f)
            {
                m_fCamHeight = m_fCamHeightInterpEnd;
                m_bCamHeightInterp = false;
            }
            else
                m_fCamHeight = m_fCamHeightInterpStart + tUtil::EaseInOut(m_fCamHeightInterpTime) *
                                                             (m_fCamHeightInterpEnd - m_fCamHeightInterpStart);
        }
        else if (std::fabs(zoom) > 0.1f)
        {
            // The speed grows with the height, and the 8 keeps the camera able to leave height 0.
            // At height 992 with a step of 0.02 and full zoom it moves 0.02 * 1000 = 20.
            m_fCamHeight += dt * (8.0f + m_fCamHeight) * zoom;
            ClampCameraHeight();
            // Applied after the general clamp, so the limit has the last word. Landing exactly on
            // it also keeps the ease above from starting on the next frame.
            if (m_bCamHeightLimitSet && m_fCamHeight < m_fCamHeightInterpEnd)
                m_fCamHeight = m_fCamHeightInterpEnd;
            moved = true;
        }
    }

    // A screen that locks the camera stops the panning, except with a shared camera, where the
    // plane position still moves.
    if (motion && (!lock || IsMutiUserCamera()))
    {
        pvector2d s;
        CalcMovementSpeed(&s);
        const float speed = std::sqrt(s.MagnitudeSQR());
        // How much each axis loses this frame, in proportion to the speed: speed 100 with a step
        // of 0.02 gives 5. An axis smaller than that stops at zero instead of reversing. In mouse
        // mode the braking is stronger, and doubles again at low speed.
        float d = 2.5f * speed * dt;
        if (m_bCheckMouse)
            d = (speed < 30.0f * m_fScreenMetres ? 13.0f : 6.5f) * speed * dt;
        auto towardsZero = [d](float v) { return v > 0.0f ? std::fmax(v - d, 0.0f) : std::fmin(v + d, 0.0f); };
        m_vPlaneVel = pvector2d(towardsZero(m_vPlaneVel.X), towardsZero(m_vPlaneVel.Y));
        if (std::fabs(m_vPlaneVel.X) > 0.01f || std::fabs(m_vPlaneVel.Y) > 0.01f)
        {
            // Moving by hand cancels an automatic move towards the cursor, which ChooseRay would
            // otherwise carry on with this frame.
            m_bMovingCamToCursor = false;
            m_vPlanePos.X += m_vPlaneVel.X * dt;
            m_vPlanePos.Y -= m_vPlaneVel.Y * dt;
            ClampPlanePos();
            moved = true;
            m_bCursorMoved = true;
        }
    }
    // Comes after both the height and the plane position have changed, and before Poll calls
    // ChooseRay, so that the ray is worked out from this frame's camera.
    UpdateCamera(lock);
    return moved;
}

void tCursor::ChooseRay(bool lock)
{
    // Copies taken before InterpCameraPosOnPlane, so the ray starts from the direction and cursor
    // position as they were, whatever that step changes.
    const pvector a = m_vCamDir;
    const pvector b = m_vCamCursorWorldPos;
    // The order is the priority: an automatic move comes before a hardware pointer, and that
    // before a locked camera. A cursor without a hardware pointer that is dragging or in mouse
    // mode matches no branch and keeps its last ray.
    if (m_bMovingCamToCursor)
    {
        InterpCameraPosOnPlane();
        Calc3DLineFromCameraPos(a, b);
    }
    else if (m_bIsAHardwareCursor)
        Calc3DLineFromScreenPos();
    else if (lock)
        Calc3DLineFromActualCameraPos();
    else if (!m_bDragging && !m_bCheckMouse)
        Calc3DLineFromCameraPos(a, b);
}

void tCursor::Poll()
{
    if (m_User < 0)
        return;
    m_bCursorMoved = false;
    UpdateInput();
    // While the debug camera is on, the main cursor only reads its input; the rest of the frame's
    // update must not move the view.
    if (IsMainCursor() && s_bDebugCam)
        return;
    SetCamPlaneFromCurrentScreen();
    m_pSetExplicitScreenEnterPos = nullptr;
    m_bScreenEnterProtectPos = false;

    if (IsMainCursor())
    {
        if (m_bPendingCamMove)
        {
            BeginScreenEnterCameraMove();
            m_bPendingCamMove = false;
        }
        // During a camera move zoom and panning are skipped. An open pause menu holds the move
        // where it is, but the pointer goes on being placed in the world.
        if (m_bCamInterp)
        {
            if (!PauseOpen())
                InterpCameraPos();
            Calc3DLineFromScreenPos();
            Update3DCursorPos();
            m_bCursorMoved = m_vPos.X != m_vPrevPos.X || m_vPos.Y != m_vPrevPos.Y;
            m_bMultiUserPlanePosSet = false;
            return;
        }
    }

    bool lock = false;
    const bool moved = StepCamera(&lock);
    ChooseRay(lock);

    if (m_bIsAHardwareCursor)
    {
        // While editing, button 2 takes the place of button 1 here.
        const uint32_t select = tMain::Get().GetEditing() ? kActionButton2 : kActionButton1;
        if ((m_Buttons & select) != 0 || m_bDragging)
            m_bCheckMouse = true;
        // The pointer's own motion counts only when the camera stood still, which is what
        // StepCamera's result tells.
        if (!moved && (m_InternalMouseX != m_vPrevMouse.X || m_InternalMouseY != m_vPrevMouse.Y))
            m_bCheckMouse = true;
        if ((m_bCheckMouse && !m_bCursorIsOffScreen) || lock)
        {
            m_bDragging = false;
            if (m_vPos.X != m_vPrevPos.X || m_vPos.Y != m_vPrevPos.Y)
                m_bCursorMoved = true;
        }
        tMLScreen::SetIgnoreSelectButton(m_bDragNotClick);
        m_vPrevMouse = pvector2d(m_InternalMouseX, m_InternalMouseY);
    }
    else if (IsMainCursor() && !IsMutiUserCamera())
        m_vPos = pvector2d(320.0f, 240.0f);

    // During a drag the 3D position stays as it was.
    if (!m_bDragging)
        Update3DCursorPos();
    m_bCursorMovedAfterMoveCam = false;
    // StepCamera still moves the plane position of such a cursor under a locked camera, so its
    // place on the screen has to be worked out again from that.
    if (lock && IsMutiUserCamera() && !m_bIsAHardwareCursor)
        CalcScreenPosFromPlanePos(nullptr);
}

// ---- drawing ----

bool tCursor::ShouldThisCursorRender() const
{
    if (MSScreenHomeMenu_IsActive() || m_bForceHideAtRendering || m_CursorType == tCursorType_GlowModel ||
        !m_bControllerConnected)
        return false;
    if (!IsMainCursor())
    {
        if (s_pMainCursor != nullptr && s_pMainCursor->m_bNonScreenCameraMove && !PauseOpen())
            return false;
        if (!m_bIsAHardwareCursor && !s_bRenderAllCursors)
            return false;
        if (s_pMainCursor != nullptr && s_pMainCursor->m_bHideInactiveCursors && !m_bIsCursorActive)
            return false;
    }
    // An open pause menu overrides the global switch, so that the menu can still be pointed at.
    if (!m_ShowCursors && !PauseOpen())
        return false;
    tMLScreen* pCurrent = tMLHistory::GetCurrentScreen();
    if (pCurrent != nullptr &&
        (pCurrent == tScreenRehearse::GetScreen() || pCurrent == tScreenYesNoDialog::GetScreen()))
    {
        // On these two screens only the user who paused keeps a cursor; a negative value means
        // nobody did, and the cursor shows. The value is an input user, so the slot is converted
        // before comparing.
        const long pausedBy = ScreenServices_Get().DancePausedByInputUser();
        return pausedBy < 0 || pausedBy == tMenuLib::Get().GetCurrentUser(m_User);
    }
    return true;
}

void tCursor::RenderCursor2D()
{
    if (!ShouldThisCursorRender() || (m_bIsAHardwareCursor && m_bCursorIsOffScreen))
        return;
    const tZQBitmap* b = m_pCursorBitmap[m_CursorType];
    ZQASSERT(b != nullptr, "4;no mouse cursor texture");
    if (b == nullptr)
        return;
    // Halved as integers and doubled below, so an odd size loses a pixel: 65 is drawn 64 wide.
    const float hw = static_cast<float>(b->GetWidth() / 2);
    const float hh = static_cast<float>(b->GetHeight() / 2);
    // About 5.33, by which the box starts left of and above the position: at (320, 240) its corner
    // is near (314.67, 234.67).
    const float o = 8.0f * 480.0f / 720.0f;
    tZQ2DBox box;
    box.Set(m_vPos.X - o, m_vPos.Y - o, m_vPos.X - o + 2.0f * hw, m_vPos.Y - o + 2.0f * hh);
    ZQ2D_SpriteScale(b, &box, ZQ2D_PLOTMODULATEALPHA, 0xFFFFFFFFu);

    const long n = tMain::Get().GetControllerNumber(m_User);
    const long id = tMain::Get().GetControllerColourID(n);
    // An id of 0 or less gives white, which leaves the picture's own colours unchanged when
    // modulated.
    const uint32_t colour = id > 0 ? static_cast<uint32_t>(tMain::GetColourFromStyle(id)) : 0xFFFFFFFFu;
    // The plain cursor, the colour layer and the number share one box, so they line up and each is
    // drawn over the one before.
    if (m_pCursorBitmap[tCursorType_Colour] != nullptr)
        ZQ2D_SpriteScale(m_pCursorBitmap[tCursorType_Colour], &box, ZQ2D_PLOTMODULATEALPHA, colour);
    char name[64];
    std::snprintf(name, sizeof name, "//gui/cursor/cursor_id%d", static_cast<int>(n));
    if (tZQBitmap* pId = tZQBitmap::Find(name))
    {
        ZQ2D_SpriteScale(pId, &box, ZQ2D_PLOTMODULATEALPHA, 0xFFFFFFFFu);
        pId->DecRef();
    }
    else if (n >= 1 && n <= kNumberPictures && s_pNumberPictures[n - 1] != nullptr)
    {
        // The loading manager lets the pictures' file go from its cache once nothing holds them, and a find no
        // longer sees them: the cursors keep the number pictures they found when they were set up.
        ZQ2D_SpriteScale(s_pNumberPictures[n - 1], &box, ZQ2D_PLOTMODULATEALPHA, 0xFFFFFFFFu);
    }
}
