// The 3D menu camera of the main cursor: the camera plane of the current screen, screen entries with their glides,
// bounds, highlight following, the screen history's stored views and the cursor's 3D ray.
#include "Code/Main/Cursor.h"

#include "Code/Main/Main.h"
#include "Code/Main/Units.h"
#include "Code/Main/Util.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLControl3.h"
#include "MenuLib/MLCursorInfo.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLOldHighlight.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZODov/ZODov.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQTrig/ZQTrig.h"
#include "ZQWorld/ZQWorldNode.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Also the depth handed to ConvertTo3D, so a 3D line built from the pointer and one built from a
// direction use the same reach.
constexpr float kRayLength = 5000.0f;
// How fast the 3D cursor model takes up its target (layout units per ms squared).
constexpr float kCursorEaseAccel = 0.03f;
constexpr float kPi = 3.14159265358979f;

// Plane, bounds and default view are left alone while this is true, so the view under the pause
// menu is still there when it closes.
bool PauseOpen()
{
    return tScreenGameOptions::IsPauseMenuOpen();
}

// The fourth component of 1 lets the matrix's translation act on the point; directions go through
// TransformDir, whose 0 leaves the translation out.
pvector Transform(const msmatrix& m, const pvector& p)
{
    zqvector in(p.X, p.Y, p.Z, 1.0f), out;
    ZQVector_TransformCoord(&out, &in, &m);
    return pvector(out);
}

pvector TransformDir(const msmatrix& m, const pvector& d)
{
    zqvector in(d.X, d.Y, d.Z, 0.0f), out;
    ZQVector_TransformNorm(&out, &in, &m);
    return pvector(out);
}

pvector Normalised(pvector v)
{
    v.Normalise();
    return v;
}

zqcamera* MenuCamera()
{
    return tMenuLib::Get().GetCamera();
}

// Ignores case, and is false for a null screen or a screen without a name.
bool NameIs(const tMLScreen* pScreen, const char* pName)
{
    return pScreen != nullptr && pScreen->GetName() != nullptr && strcasecmp(pScreen->GetName(), pName) == 0;
}
} // namespace

// Unit length, the direction GetCamDirFromAngle gives for about 19.2 degrees. It points towards
// positive Z and slightly towards negative Y, which is up here.
const pvector tCursor::s_vDefaultCamDir(0.0f, -0.3285799f, 0.9444762f);
const pvector tCursor::m_vCamUp(0.0f, -1.0f, 0.0f);
// X and Y limit the looked-at point on the camera plane, Z the camera's distance from it. These
// values hold until the first SetCameraBounds, and every cursor shares them.
pvector tCursor::m_vBoundMin(-1000.0f, -600.0f, 800.0f);
pvector tCursor::m_vBoundMax(1000.0f, 1000.0f, 4000.0f);
pvector2d tCursor::m_vMultiUserPlanePos;
bool tCursor::m_bMultiUserPlanePosSet = false;
pvector tCursor::m_vMultiUserCamDirTilted;
bool tCursor::s_bDebugCam = false;
bool tCursor::s_bDebugCamButtons = false;

// ---- the camera plane and placing the camera ----

void tCursor::SetCamPlaneFromScreen(tMLScreen* screen)
{
    if (PauseOpen())
        return;
    tZQWorldNode_List* pNode = screen != nullptr ? screen->GetWorldNode() : nullptr;
    // Without a usable node the camera plane is the world's own Z = 0 plane, so plane coordinates
    // and world coordinates are then the same.
    if (screen == nullptr || screen->GetScreenSpace() != 0.0f || pNode == nullptr)
    {
        ZQMatrix_Copy(&m_CamPlaneM, ZQMatrix_GetUnity());
        ZQMatrix_Copy(&m_CamPlaneInvM, ZQMatrix_GetUnity());
        return;
    }
    ZQMatrix_Copy(&m_CamPlaneM, pNode->GetWorldMatrix());
    // Kept in step with m_CamPlaneM: GetPosOnCameraPlane goes into plane space with the inverse
    // and comes back with the matrix, so changing one alone would give wrong points.
    ZQMatrix_Invert(&m_CamPlaneInvM, &m_CamPlaneM);
}

void tCursor::SetCamPlaneFromCurrentScreen()
{
    SetCamPlaneFromScreen(tMLHistory::GetCurrentScreen());
}

void tCursor::UpdateCamera(bool lock)
{
    if (s_bDebugCam || PauseOpen())
        return;
    // The plane position is a point with Z = 0 in the plane's own space; the matrix takes it to
    // the world.
    const pvector w = Transform(m_CamPlaneM, pvector(m_vPlanePos.X, m_vPlanePos.Y, 0.0f));
    pvector lookAt = w;
    // The camera stands back from the looked-at point against the viewing direction, which is a
    // world direction and is not turned by the plane matrix. With the default direction, a height
    // of 1000 and the point at the origin, it stands at (0, 328.6, -944.5).
    pvector pos = w - m_vCamDirTilted * m_fCamHeight;
    m_vCamCursorWorldPos = w - m_vCamDir * m_fCamHeight;
    // Placed after the line above so that other cursors, and a locked screen, still get a fresh
    // m_vCamCursorWorldPos while the shared menu camera stays untouched.
    if (!IsMainCursor() || lock)
        return;
    // The shared multi-user point is dropped as soon as that mode is off, or the camera would keep
    // looking at an old one.
    if (!IsMutiUserCamera())
        m_bMultiUserPlanePosSet = false;
    if (m_bMultiUserPlanePosSet)
    {
        lookAt = Transform(m_CamPlaneM, pvector(m_vMultiUserPlanePos.X, m_vMultiUserPlanePos.Y, 0.0f));
        pos = lookAt - m_vMultiUserCamDirTilted * m_fCamHeight;
    }
    UpdateCamera(pos, lookAt, 0.0f);
}

void tCursor::UpdateCamera(const pvector& pos, const pvector& lookAt, float fov)
{
    ZQASSERT(IsMainCursor(), "6JX;Unexpected call to UpdateCamera");
    zqcamera* pCam = MenuCamera();
    pCam->Location = zqvector(pos.X, pos.Y, pos.Z, 1.0f);
    pCam->Target = zqvector(lookAt.X, lookAt.Y, lookAt.Z, 1.0f);
    pCam->Up = zqvector(m_vCamUp.X, m_vCamUp.Y, m_vCamUp.Z, 0.0f);
    // A zero field of view means "keep the camera's own" and reads it back into m_FOV. A non-zero
    // one goes to the camera and leaves m_FOV alone, so during a screen glide m_FOV can already
    // hold the destination's value set by DoScreenEnter.
    if (fov != 0.0f)
        SetFOV(pCam, fov);
    else
        m_FOV = GetFOV(pCam);
    ZQCamera_SetCurrent(nullptr, pCam);
}

float tCursor::GetFOV(const zqcamera* camera) const
{
    const float c = ZQCamera_GetFovf(camera);
    if (tMain::Get().RunningInWideScreen())
        return c;
    // The exact inverse of SetFOV: the tangent of the half angle is scaled by 9/12 here and by
    // 12/9 there. Change both together, or each read and write of the camera would shift the
    // angle.
    return 2.0f * std::atan2(9.0f * std::tan(c / 2.0f), 12.0f);
}

void tCursor::SetFOV(zqcamera* camera, float fov) const
{
    if (tMain::Get().RunningInWideScreen())
        ZQCamera_SetFovf(camera, fov);
    else
        ZQCamera_SetFovf(camera, 2.0f * std::atan2(12.0f * std::tan(fov / 2.0f), 9.0f));
}

// ---- camera moves ----

void tCursor::MoveCameraTo(const pvector& pos, const pvector& lookAt, float fov, float seconds, bool circular)
{
    ZQASSERT(IsMainCursor(), "6JX;Unexpected call to MoveCameraTo");
    const zqcamera* pCam = MenuCamera();
    // The start is read from the live camera, so a move begun while another is running carries on
    // from where the picture is now.
    const pvector camPos(pCam->Location);
    const pvector camTarget(pCam->Target);
    m_CamInterp.m_Start.m_vPos = camPos;
    m_CamInterp.m_Start.m_qRot = pvector::GetRotation(pvector_x, camTarget - camPos);
    m_CamInterp.m_Start.m_FOV = GetFOV(pCam);
    const pvector n = Normalised(camPos - camTarget);
    // Slides the present target along the line of sight to the depth of lookAt, so a circular move
    // starts without a jump in direction. With the camera at (0, 0, -1000), the target at the
    // origin and lookAt at (100, 0, 500), the start target is (0, 0, 500).
    m_CamInterp.m_vStartTarget = camTarget - n * ((camTarget - lookAt) * n);
    m_CamInterp.m_End.m_vPos = pos;
    m_CamInterp.m_End.m_qRot = pvector::GetRotation(pvector_x, lookAt - pos);
    m_CamInterp.m_End.m_FOV = fov;
    m_CamInterp.m_vEndTarget = lookAt;
    m_bCamInterp = true;
    m_bAnimationLooped = false;
    m_CamInterp.m_fTime = 0.0f;
    // Dragging, plane speed and the moved flag are cleared so that input from before the move does
    // not act on the view it leads to.
    m_bDragging = false;
    m_bDragNotClick = false;
    m_vPlaneVel = pvector2d(0.0f, 0.0f);
    m_bCursorMoved = false;
    m_vGlobeLookat = pvector_zero;
    m_bCircularCamInterp = circular;
    // m_fTime runs from 0 to 1, so this is a rate per second. Zero seconds selects 1.4, a move of
    // about 0.71 seconds, and also avoids the division by zero.
    m_CamInterp.m_fInvDuration = seconds != 0.0f ? 1.0f / seconds : 1.4f;
}

void tCursor::MoveCamera180DegAroundOrigin(const pvector& lookAt, float fov, float seconds, bool loop, float distance)
{
    const zqcamera* pCam = MenuCamera();
    // Negating X and Y is a half turn about the world's Z axis: (300, -400, 200) becomes (-300,
    // 400, 200). A non-zero distance then rescales the point's distance from the origin.
    pvector pos(-pCam->Location.X, -pCam->Location.Y, pCam->Location.Z);
    if (distance != 0.0f)
        pos = Normalised(pos) * distance;
    MoveCameraTo(pos, lookAt, fov, seconds, false);
    m_CamInterp.m_bIdleRotationLoop = loop;
    m_CamInterp.m_bIdleRotationOn = true;
    m_CamInterp.m_bIdleRotationLapCompleted = false;
    m_CamInterp.m_bInterpGlobeLookAt = false;
    // Set after MoveCameraTo, which has just stored false from its last argument.
    m_bCircularCamInterp = true;
    m_bCamInterp = true;
}

bool tCursor::InterpCameraPos()
{
    // True means that no step was made on an unfinished move, not that the camera rests: an idle
    // rotation that ends a half turn starts the next one and also returns true, with m_bCamInterp
    // still set.
    if (!m_bCamInterp)
        return true;
    tCamInterp& ci = m_CamInterp;
    // g_fInvFrameTime serves as the frame's length in seconds. At the default rate of 1.4 and 60
    // frames a second each call adds about 0.023, so the move ends on the 43rd call.
    ci.m_fTime += ci.m_fInvDuration * g_fInvFrameTime;
    if (ci.m_fTime >= 1.0f || (ci.m_bIdleRotationOn && ci.m_bIdleRotationLapCompleted))
    {
        if (ci.m_bIdleRotationOn && !ci.m_bIdleRotationLapCompleted)
        {
            const zqcamera* pCam = MenuCamera();
            const pvector target(pCam->Target);
            // A looping rotation starts its next ten-second half turn from the camera's present
            // place, so two legs make about one full circle. The call rewrites m_CamInterp, which
            // ci refers to, hence the return straight after it.
            if (ci.m_bIdleRotationLoop)
                MoveCamera180DegAroundOrigin(target, GetFOV(pCam), 10.0f, true, 0.0f);
            else
            {
                const float fov = m_FOV;
                MoveCamera180DegAroundOrigin(target, fov, 10.0f, false, 0.0f);
                m_CamInterp.m_bIdleRotationLapCompleted = true;
            }
            return true;
        }
        if (ci.m_bIdleRotationLapCompleted)
        {
            ci.m_bIdleRotationOn = false;
            ci.m_bIdleRotationLapCompleted = false;
            m_bCircularCamInterp = false;
        }
        // A move that belongs to the screen ends by turning its final pose into plane position,
        // direction and height. A non-screen move must not do that: its plane state still
        // describes the view to come back to.
        if (!m_bNonScreenCameraMove || m_bCircularCamInterp)
        {
            MoveCameraComplete(ci.m_End.m_vPos, ci.m_vEndTarget);
            if (ci.m_bInterpGlobeLookAt)
                m_vGlobeLookat = ci.m_EndGlobeLookat;
        }
        else if (m_bNonScreenCameraMoveReturn)
            EndNonScreenCameraMove();
        else
        {
            // The non-screen move holds its end pose. m_bCamInterp stays set, so later calls come
            // here again and apply the same pose until something else ends the move.
            pvector dir = pvector_x;
            dir.Rotate(ci.m_End.m_qRot);
            UpdateCamera(ci.m_End.m_vPos, ci.m_End.m_vPos + dir * 1000.0f, 0.0f);
            if (ci.m_bInterpGlobeLookAt)
                m_vGlobeLookat = ci.m_EndGlobeLookat;
        }
        return true;
    }

    // One eased fraction drives position, direction and field of view together, so they arrive at
    // the same moment.
    float e = tUtil::EaseInOut(ci.m_fTime);
    pvector pos;
    pvector lookAt;
    if (!m_bCircularCamInterp)
    {
        pos = ci.m_Start.m_vPos;
        pos.InterpTo(ci.m_End.m_vPos, e);
        pquat q;
        // Direction is interpolated as a rotation rather than through a moving target. The 1000
        // units below only place a target somewhere along it.
        ZQQuat_Interpolate(&ci.m_Start.m_qRot, &ci.m_End.m_qRot, e, &q);
        pvector dir = pvector_x;
        dir.Rotate(q);
        lookAt = pos + dir * 1000.0f;
    }
    else
    {
        // Idle rotation runs on plain time: easing would slow the camera to a stop at the end of
        // each half turn.
        if (ci.m_bIdleRotationOn)
            e = ci.m_fTime;
        tUtil::RotationalInterp(pos, ci.m_Start.m_vPos, ci.m_End.m_vPos, e);
        // On a circular move the position goes round while the looked-at point slides in a
        // straight line between the two targets.
        lookAt = ci.m_vStartTarget;
        lookAt.InterpTo(ci.m_vEndTarget, e);
    }
    // Without a globe target of its own the move lets m_vGlobeLookat follow the camera's position.
    if (ci.m_bInterpGlobeLookAt)
    {
        m_vGlobeLookat = ci.m_StartGlobeLookat;
        m_vGlobeLookat.InterpTo(ci.m_EndGlobeLookat, e);
    }
    else
        m_vGlobeLookat = pos;
    // Both ends are logical fields of view, as GetFOV returns them; SetFOV does the 4:3 widening
    // once, inside UpdateCamera.
    const float fov = ci.m_Start.m_FOV + e * (ci.m_End.m_FOV - ci.m_Start.m_FOV);
    UpdateCamera(pos, lookAt, fov);
    return false;
}

void tCursor::MoveCameraComplete(const pvector& pos, const pvector& lookAt)
{
    // First, because the intersection below uses the plane's inverse matrix, and the current
    // screen may have changed since the plane was last set.
    SetCamPlaneFromCurrentScreen();
    const pvector dir = lookAt - pos;
    pvector w = pvector_zero;
    // Rewrites the final pose as plane point, direction and distance, so that the next
    // UpdateCamera(false) shows the same picture. A pose at (0, 328.6, -944.5) looking at the
    // origin of an unmoved plane gives the point (0, 0) and a height of 1000.
    GetPosOnCameraPlane(&m_vPlanePos, &w, pos, dir);
    m_vCamDir = Normalised(dir);
    m_vCamDirTilted = m_vCamDir;
    m_fCamHeight = (w - pos).Magnitude();
    MoveCameraCompleteCommon();
}

void tCursor::MoveCameraCompleteCommon()
{
    // The shared end of screen and non-screen moves. It also stops a glide on the plane and drops
    // a screen entry that is still queued.
    m_bCamInterp = false;
    m_bCircularCamInterp = false;
    m_bNonScreenCameraMove = false;
    m_bNonScreenCameraMoveReturn = false;
    m_bNonScreenCameraMoveVideoFullScreen = false;
    m_bCamHeightLimitSet = false;
    m_bCamHeightInterp = false;
    m_bMovingCamToCursor = false;
    m_bPendingCamMove = false;
    m_bCursorMovedAfterMoveCam = true;
}

void tCursor::EndNonScreenCameraMove()
{
    StopAnimations();
    // The plane position, height and m_vCamDir were not changed by the non-screen move, so with
    // the tilt removed UpdateCamera(bool) picks the screen's view up again.
    m_vCamDirTilted = m_vCamDir;
    MoveCameraCompleteCommon();
}

void tCursor::StopAnimations()
{
    tMenuLib::Get().SetIgnoreInput(false, 0xFFC3FFFFu);
    m_pCameraAnim = nullptr;
    m_bAnimationLooped = false;
}

// ---- screen entry ----

void tCursor::ScreenEnter(tMLScreen* screen)
{
    // While the position is protected, entering a screen leaves the camera's view as it is.
    if (m_bScreenEnterProtectPos)
        return;
    const long reason = tMLHistory::GetChangeScreenReason();
    // Forward entries take the screen's default view. On other changes the view comes from the
    // screen history through OldHighlightFn, and a default move here would compete with it.
    if (reason == tMLHistory::CHANGESCREEN_GOTO)
        MoveCameraToDefault(screen);
    else
        ZQDebug_Printf("IGNORE tCursor::ScreenEnter screen '%s' reason %d\n",
                 screen != nullptr && screen->GetName() != nullptr ? screen->GetName() : "", static_cast<int>(reason));
}

void tCursor::MoveCameraToDefault(tMLScreen* screen)
{
    if (PauseOpen())
        return;
    pvector2d p;
    pvector dir;
    float h = 0.0f;
    GetScreenDefaultPos(screen, &p, &dir, &h);
    // Not forced, so entering a screen whose view is already the present one starts no glide.
    DoScreenEnter(p, dir, h, DEFAULT_FOV, false);
}

void tCursor::GetScreenDefaultPos(tMLScreen* screen, pvector2d* planePos, pvector* dir, float* height) const
{
    *dir = s_vDefaultCamDir;
    *height = m_vBoundMax.Z;
    *planePos = pvector2d(0.0f, 0.0f);
    // A minimum distance of zero marks a screen without camera settings. It keeps the default
    // direction, the plane's origin and the far limit in force at the moment of the call.
    if (screen != nullptr && screen->GetMinCameraDist() != 0.0f)
    {
        GetCamDirFromAngle(dir, screen->GetDefCameraAngle());
        *height = screen->GetDefCameraDist();
        *planePos = pvector2d(screen->GetDefCameraX(), screen->GetDefCameraY());
    }
}

void tCursor::GetCamDirFromAngle(pvector* out, float degrees)
{
    // Angle 0 looks straight along Z at the plane, and larger angles tilt the view towards
    // negative Y: 30 degrees gives (0, -0.5, 0.866).
    const float a = degrees * kPi / 180.0f;
    *out = pvector(0.0f, -std::sin(a), std::cos(a));
}

void tCursor::DoScreenEnter(const pvector2d& planePos, const pvector& dir, float height, float fov, bool force)
{
    tMenuLib& lib = tMenuLib::Get();
    // This is the menu library's current screen, not the history's: with puzzle_battle there the
    // camera is left alone.
    tMLScreen* pStackScreen = lib.GetScreen(lib.GetCurrentScreenIndex());
    if ((pStackScreen != nullptr && pStackScreen->GetName() != nullptr &&
         std::strcmp(pStackScreen->GetName(), "puzzle_battle") == 0) ||
        PauseOpen())
        return;
    // Skips an entry that would change nothing visible; the direction limit is about 1.8 degrees.
    // The position is compared with the last queued entry, not with m_vPlanePos, because following
    // highlights moves m_vPlanePos away from the view the screen was entered with.
    if (!force && std::fabs(fov - m_FOV) < 0.01f && std::fabs(height - m_fCamHeight) < 0.5f &&
        (dir - m_vCamDir).MagnitudeSQR() < 0.001f && (planePos - m_PendingCamMove.m_vPlanePos).MagnitudeSQR() < 0.01f)
        return;
    // A non-screen move on its way back is left to finish; EndNonScreenCameraMove then restores
    // the view from the plane state.
    if (m_bNonScreenCameraMoveReturn)
        return;
    // The plane state takes the destination's values at once, while the camera itself gets there
    // through the queued copy below.
    m_vPlanePos = planePos;
    m_vCamDir = dir;
    m_fCamHeight = height;
    m_FOV = fov;
    m_PendingCamMove.m_vPlanePos = planePos;
    m_PendingCamMove.m_fCamHeight = height;
    m_PendingCamMove.m_FOV = fov;
    m_PendingCamMove.m_vCamDir = dir;
    // The first entry after start-up places the camera where it belongs without a glide.
    if (m_bPendingCamMoveEnable)
        m_bPendingCamMove = true;
    else
        m_bPendingCamMoveEnable = true;
}

void tCursor::BeginScreenEnterCameraMove()
{
    ZQASSERT(m_bPendingCamMove, "5JX;m_PendingCamMove not set");
    // Uses m_CamPlaneM as it stands, so the plane must already be that of the screen being
    // entered. This method does not clear m_bPendingCamMove itself.
    const pvector lookAt =
        Transform(m_CamPlaneM, pvector(m_PendingCamMove.m_vPlanePos.X, m_PendingCamMove.m_vPlanePos.Y, 0.0f));
    const pvector pos = lookAt - m_PendingCamMove.m_vCamDir * m_PendingCamMove.m_fCamHeight;
    MoveCameraTo(pos, lookAt, m_PendingCamMove.m_FOV, 0.0f, false);
    // After MoveCameraTo, whose end pose is already fixed: the new bounds clamp the plane position
    // and height but not the glide's destination.
    SetCameraBoundsFromScreen(tMLHistory::GetCurrentScreen());
    // An explicitly set entry position serves for one entry.
    m_pSetExplicitScreenEnterPos = nullptr;
}

// ---- bounds ----

void tCursor::SetCameraBoundsFromScreen(tMLScreen* screen)
{
    if (PauseOpen())
        return;
    tMLBaseControl* pRoot = screen != nullptr ? screen->GetRoot() : nullptr;
    ZQASSERT(pRoot != nullptr, "6JX;Failed to get cursor bounding info");
    if (pRoot == nullptr)
        return;
    // The root control's rectangle bounds the looked-at point: a root at (-400, -300) sized 800 by
    // 600 allows X from -400 to 400 and Y from -300 to 300. The distance limits start as the ones
    // in force.
    pvector min(static_cast<float>(pRoot->GetRelativeX()), static_cast<float>(pRoot->GetRelativeY()), m_vBoundMin.Z);
    pvector max(static_cast<float>(pRoot->GetRelativeX() + pRoot->GetWidth()),
                static_cast<float>(pRoot->GetRelativeY() + pRoot->GetHeight()), m_vBoundMax.Z);
    if (screen->GetMinCameraDist() != 0.0f)
    {
        min.Z = screen->GetMinCameraDist();
        max.Z = screen->GetMaxCameraDist();
    }
    // These three screens get wider right and lower limits than their root; the left and upper
    // limits still come from the root.
    if (NameIs(screen, "autosave_warning") || NameIs(screen, "profile") || NameIs(screen, "profile_confirmation"))
    {
        max.X = 8000.0f;
        max.Y = 6000.0f;
    }
    SetCameraBounds(min, max);
}

void tCursor::SetCameraBounds(const pvector& min, const pvector& max)
{
    m_vBoundMin = min;
    m_vBoundMax = max;
    // The present view is clamped at once, so it does not lie outside the new limits until the
    // next movement.
    ClampPlanePos();
    ClampCameraHeight();
}

bool tCursor::ClampPlanePos()
{
    const pvector2d old = m_vPlanePos;
    // The upper limit is applied last, so it wins if the two ever cross. With limits of -1000 and
    // 1000, an X of 1200 becomes 1000 and the method returns true.
    m_vPlanePos.X = std::fmin(std::fmax(m_vPlanePos.X, m_vBoundMin.X), m_vBoundMax.X);
    m_vPlanePos.Y = std::fmin(std::fmax(m_vPlanePos.Y, m_vBoundMin.Y), m_vBoundMax.Y);
    return old.X != m_vPlanePos.X || old.Y != m_vPlanePos.Y;
}

void tCursor::ClampCameraHeight()
{
    m_fCamHeight = std::fmin(std::fmax(m_fCamHeight, m_vBoundMin.Z), m_vBoundMax.Z);
}

void tCursor::SetPlanePosition(float x, float y)
{
    m_vPlanePos = pvector2d(x, y);
    ClampPlanePos();
}

// ---- following the highlight ----

void tCursor::BeginCameraMoveOnPlane(const pvector2d& p)
{
    // Starts from the present point, so a highlight that changes during a glide bends the path
    // instead of jumping back.
    m_vPlanePosStart = m_vPlanePos;
    m_vPlanePosEnd = p;
    m_fPlaneInterpPos = 0.0f;
    m_bMovingCamToCursor = true;
    m_vPlaneVel = pvector2d(0.0f, 0.0f);
}

void tCursor::InterpCameraPosOnPlane()
{
    // Two per second makes the glide half a second long, about 30 frames at 60 a second.
    m_fPlaneInterpPos += 2.0f * g_fInvFrameTime;
    if (m_fPlaneInterpPos >= 1.0f)
    {
        // The end point is copied rather than computed, so the glide lands on it exactly.
        m_vPlanePos = m_vPlanePosEnd;
        m_bMovingCamToCursor = false;
        return;
    }
    const float e = tUtil::EaseInOut(m_fPlaneInterpPos);
    m_vPlanePos = pvector2d(m_vPlanePosStart.X + e * (m_vPlanePosEnd.X - m_vPlanePosStart.X),
                            m_vPlanePosStart.Y + e * (m_vPlanePosEnd.Y - m_vPlanePosStart.Y));
}

void tCursor::ControlHighlightChange(tMLBaseControl* control, long reason)
{
    tMLScreen* pScreen = tMLHistory::GetCurrentScreen();
    // Highlights made by the mouse are left out: moving the camera then would slide the scene away
    // under the pointer. A locked camera and a running non-screen move also keep their view.
    if (pScreen == nullptr || !m_bEnableMotion || m_bNonScreenCameraMove || pScreen->GetLockCamera() ||
        control == nullptr || reason == HIGHLIGHTCHANGE_OLDHIGHLIGHTINVALID || reason == HIGHLIGHTCHANGE_SCREENCHANGE ||
        reason == HIGHLIGHTCHANGE_MOUSE || control->GetCtrlType() != tMLBaseControl::CTRLTYPE_CONTROL3)
        return;
    msmatrix node;
    if (!tMLControl3::GetNodeMatrix(control, &node))
        return;
    // The node's translation stands in the last column of the matrix, which gives the control's
    // place in the world.
    pvector pos(node.m44[0][3], node.m44[1][3], node.m44[2][3]);
    tMLGlobalDS* pDS = tMenuLib::GetGlobalDS();
    if (pDS != nullptr && pDS->GetPlatform() == 16 && (NameIs(pScreen, "episode") || NameIs(pScreen, "mainmenu")))
    {
        // Climbs to the nearest hooks ancestor, so the view centres on that whole group; without
        // one the control itself is used. X stays at the screen's default, so on these screens the
        // glide aims up and down.
        for (tMLBaseControl* a = control->GetParent(); a != nullptr; a = a->GetParent())
            if (a->GetCtrlType() == tMLBaseControl::CTRLTYPE_HOOKS)
            {
                control = a;
                break;
            }
        pos.Y = GetPlaneYPosToCentreInView(pScreen, control);
        pos.X = pScreen->GetDefCameraX();
    }
    pvector2d p;
    // Projects the control along the viewing direction, so that it ends up in the middle of the
    // view even if it stands in front of or behind the plane. No glide starts when the view runs
    // parallel to the plane.
    if (GetPosOnCameraPlane(&p, nullptr, pos, m_vCamDir))
    {
        BeginCameraMoveOnPlane(p);
        m_bCheckMouse = false;
    }
}

float tCursor::GetPlaneYPosToCentreInView(tMLScreen* screen, tMLBaseControl* control) const
{
    return GetPlaneYPosToCentreInView(screen, static_cast<float>(control->GetScreenY()),
                                      static_cast<float>(control->GetHeight()), screen->GetDefCameraDist());
}

float tCursor::GetPlaneYPosToCentreInView(tMLScreen* screen, float y, float height, float distance)
{
    // The cosine of 90 degrees minus the angle is the sine of the camera's tilt.
    const float c = ZQTrig_PreciseCos((90.0f - screen->GetDefCameraAngle()) * kPi / 180.0f);
    const float a = 2.0f * c;
    // With r the distance from the wanted point to the control's lower edge, both edges appear
    // equally far from the view's centre when 2c r² - 2(distance + c height) r + distance height =
    // 0. The lower edge is nearer to a tilted camera and looks larger, so r is less than half the
    // height.
    const float b = -2.0f * (distance + c * height);
    const float disc = b * b - 4.0f * a * distance * height;
    // The smaller root in the form that needs no division by a: a camera looking straight at the plane (angle 0)
    // makes a zero and the quadratic a line, whose root this still gives. A negative discriminant or a zero divisor
    // (only with values that are not finite, or a zero distance and height) would give NaN: the control's centre.
    const float q = -b + std::sqrt(disc > 0.0f ? disc : 0.0f);
    // Written as negated comparisons because NaN fails every comparison and so lands here too.
    if (!(disc >= 0.0f) || !(std::fabs(q) > 1e-6f))
        return y + height / 2.0f;
    // At 30 degrees, distance 1000 and height 200, q is about 4210 and r about 95, so the result
    // is y + 105, just below the middle. At angle 0 r is exactly half the height.
    const float r = 2.0f * distance * height / q;
    return y + (height - r);
}

// ---- the cursor's 3D ray and the camera plane ----

bool tCursor::GetPosOnCameraPlane(pvector2d* outPlane, pvector* outWorld, const pvector& pos, const pvector& dir) const
{
    // In the plane's own space the plane is Z = 0, so the intersection needs only the Z
    // components.
    const pvector p = Transform(m_CamPlaneInvM, pos);
    const pvector d = TransformDir(m_CamPlaneInvM, dir);
    // A line this close to parallel would meet the plane very far away or not at all. The outputs
    // are then left untouched, and MoveCameraComplete relies on its w keeping its initial value.
    if (std::fabs(d.Z) <= 0.001f)
        return false;
    // A negative t is accepted, so a point already beyond the plane is projected back onto it.
    // From (50, 0, -100) along the default direction on an unmoved plane, t is about 105.9 and the
    // plane point is (50, -34.8).
    const float t = -p.Z / d.Z;
    *outPlane = pvector2d(p.X + t * d.X, p.Y + t * d.Y);
    if (outWorld != nullptr)
        *outWorld = Transform(m_CamPlaneM, pvector(outPlane->X, outPlane->Y, 0.0f));
    return true;
}

bool tCursor::CalcScreenPosFromPlanePos(const tZQ2DBox* box)
{
    tMLScreen* pScreen = tMLHistory::GetCurrentScreen();
    tZQWorldNode_List* pNode = pScreen != nullptr ? pScreen->GetWorldNode() : nullptr;
    pvector w(m_vPlanePos.X, m_vPlanePos.Y, 0.0f);
    if (pNode != nullptr)
        w = Transform(*pNode->GetWorldMatrix(), w);
    pvector s;
    const bool onScreen = tUtil::ConvertTo2D(s, w, MenuCamera());
    // The pointer position is written even when the point is off the screen. With a box the result
    // is the box test alone, edges included; without one it is what ConvertTo2D reports.
    m_vPos = pvector2d(s.X, s.Y);
    if (box == nullptr)
        return onScreen;
    return box->TopLeft.X <= s.X && s.X <= box->BotRight.X && box->TopLeft.Y <= s.Y && s.Y <= box->BotRight.Y;
}

void tCursor::Calc3DLineFromScreenPos()
{
    zqcamera* pCam = MenuCamera();
    m_vLineStart = pvector(pCam->Location);
    tUtil::ConvertTo3D(m_vPos.X, m_vPos.Y, kRayLength, m_vLineEnd, pCam, nullptr);
}

void tCursor::Calc3DLineFromCameraPos(const pvector& dir, const pvector& pos)
{
    m_vLineStart = pos;
    // The direction must have unit length for the line to be kRayLength long.
    m_vLineEnd = pos + dir * kRayLength;
}

void tCursor::Calc3DLineFromActualCameraPos()
{
    const zqcamera* pCam = MenuCamera();
    m_vLineStart = pvector(pCam->Location);
    // Aims from where the camera really is, so the line still passes through the plane position
    // while a move is under way.
    const pvector w = Transform(m_CamPlaneM, pvector(m_vPlanePos.X, m_vPlanePos.Y, 0.0f));
    m_vLineEnd = m_vLineStart + Normalised(w - m_vLineStart) * kRayLength;
}

void tCursor::GetPosition3DLine(zqvector& start, zqvector& end, const zqcamera*)
{
    // Returns the line left by the last of the Calc3DLine methods; the camera argument plays no
    // part.
    start = zqvector(m_vLineStart.X, m_vLineStart.Y, m_vLineStart.Z, 1.0f);
    end = zqvector(m_vLineEnd.X, m_vLineEnd.Y, m_vLineEnd.Z, 1.0f);
}

void tCursor::Update3DCursorPos()
{
    if (!IsMainCursor() || m_pCursorWorldNode == nullptr)
        return;
    // The model follows the pointer on the current screen's layout plane, in its units: a screen drawn flat by the
    // 2D projection lies on the plane facing the camera that its drawing shows, where the camera's plane would put
    // the model away from what the pointer points at. Layout units are the model's units on that plane.
    tMLScreen* pScreen = tMLHistory::GetCurrentScreen();
    msmatrix plane;
    ZQMatrix_Copy(&plane, pScreen != nullptr ? pScreen->GetMatrix() : &m_CamPlaneM);
    tMLCursorInfo info;
    if (m_bCursorIsOffScreen)
    {
        // The camera's own point of the plane: the ray from the camera through its point on the camera plane.
        const zqcamera* pCam = MenuCamera();
        const pvector w = Transform(m_CamPlaneM, pvector(m_vPlanePos.X, m_vPlanePos.Y, 0.0f));
        info.InitRay(pCam->Location, zqvector(w.X, w.Y, w.Z, 1.0f));
    }
    else
        info.InitCursor(this);
    // If the ray misses the plane the model's last position stays the target.
    pvector target = m_vWorldPos;
    if (info.TransformCursor(&plane))
        target = pvector(info.GetX(), info.GetY(), 0.0f);
    if (pScreen != nullptr)
        if (tMLBaseControl* h = pScreen->GetHighlighted(0))
        {
            bool screenSpace3D = false;
            // The highlighted control and all its ancestors are checked, since a screen-space 3D
            // control anywhere in the chain means that the layout centre is not where the control
            // is seen. The pointer's own target is kept then.
            for (tMLBaseControl* a = h; a != nullptr; a = a->GetParent())
                if (a->GetCtrlType() == tMLBaseControl::CTRLTYPE_CONTROL3 &&
                    static_cast<tMLControl3*>(a)->GetScreenSpace())
                    screenSpace3D = true;
            if (!screenSpace3D)
                target = pvector(static_cast<float>(h->GetCentreX()), static_cast<float>(h->GetCentreY()), 0.0f);
        }
    // Shared by every call, as the model is one.
    static float s_Pos[2] = {0.0f, 0.0f};
    static float s_Vel[2] = {0.0f, 0.0f};
    // The easing takes the frame time in milliseconds, to match kCursorEaseAccel.
    tMLAnim2DVec::EaseTo(g_fFrameTime, kCursorEaseAccel, target.X, s_Pos[0], s_Vel[0]);
    tMLAnim2DVec::EaseTo(g_fFrameTime, kCursorEaseAccel, target.Y, s_Pos[1], s_Vel[1]);
    m_vWorldPos = pvector(s_Pos[0], s_Pos[1], 0.0f);
    tZQLocator& locator = m_pCursorWorldNode->GetLocator();
    // A callback takes over placing the model; it gets the eased position in layout units, before
    // the plane is applied.
    if (m_pCursorPosCallback != nullptr)
    {
        m_pCursorPosCallback(&locator, m_vWorldPos);
        return;
    }
    // The plane, then the point on it, then the model's own turn-over (1, -1, -1).
    msmatrix at, placed, turned, local;
    ZQMatrix_CreateIT(&at, m_vWorldPos.X, m_vWorldPos.Y, 0.0f);
    ZQMatrix_CreateIS(&turned, 1.0f, -1.0f, -1.0f);
    // The rightmost matrix acts first: the model is turned over, then moved to its point, then
    // carried onto the plane. Another order would flip or shift the position as well.
    ZQMatrix_Multiply(&placed, &plane, &at);
    ZQMatrix_Multiply(&local, &placed, &turned);
    // The model hangs in the menu world's non-screen container: its parent's matrix is taken out.
    if (tZQWorldNode_Base* pParent = m_pCursorWorldNode->GetParent())
    {
        msmatrix inverse;
        // The node's world matrix is its parent's times its local one, so multiplying by the
        // parent's inverse leaves the model at the wanted world place.
        ZQMatrix_Invert(&inverse, pParent->GetWorldMatrix());
        ZQMatrix_Multiply(&placed, &inverse, &local);
        local = placed;
    }
    locator.SetMatrix(&local, 0);
}

void tCursor::CalcMovementSpeed(pvector2d* out)
{
    // Every cursor uses the main cursor's height, since they all move over the picture of the one
    // menu camera.
    const tCursor* pMain = s_pMainCursor != nullptr ? s_pMainCursor : this;
    const float p = tUtil::ConvertSizeToPixels(100.0f, pMain->m_fCamHeight);
    m_fScreenMetres = p > 0.0f ? static_cast<float>(__ZQScreen.Width) / p : 0.0f;
    // Half the screen's width in layout units sets the speed, with 40 percent of its difference
    // from 500. If 100 units cover 96 of 1920 pixels, m_fScreenMetres is 20, half the width is
    // 1000 and the speed is 700.
    const float s = 500.0f + 0.4f * (0.5f * 100.0f * m_fScreenMetres - 500.0f);
    *out = pvector2d(s, s);
}

// ---- the menu library's events ----

void* tCursor::OldHighlightFn(tMLScreen*, long action, void* params, void* extra)
{
    if (extra != nullptr)
        return nullptr;
    tCursor* pMain = GetUserCursor(0);
    ZQASSERT(pMain != nullptr && pMain->IsMainCursor(), "6JX;OldHighlight (screen history) event for non-main cursor");
    if (pMain == nullptr || params == nullptr)
        return nullptr;
    auto* p = static_cast<tMLOldHighlight::tParams*>(params);
    return pMain->OldHighlightFn(action, p->m_pData, p->m_pCtrl, p->m_pScreen, p->m_pParent);
}

void* tCursor::OldHighlightFn(long action, void* record, tMLBaseControl*, tMLScreen* screen, tMLBaseControl* root)
{
    auto* rec = static_cast<tHistoryRecord*>(record);
    // Handled before the screen test below, because a record may be released when its screen is no
    // longer the current one.
    if (action == OLDHIGHLIGHT_RELEASE)
    {
        if (rec != nullptr)
            tZODov::Release(rec);
        return nullptr;
    }
    // The view is kept once per screen, with the control that has no parent; events for other
    // controls are ignored.
    if (screen != tMLHistory::GetCurrentScreen() || root == nullptr || root->GetParent() != nullptr)
        return nullptr;
    if (action == OLDHIGHLIGHT_STORE)
    {
        // A record that already exists is overwritten in place. A failed claim stores nothing, and
        // a later return then falls back to the default view.
        if (rec == nullptr)
            rec = static_cast<tHistoryRecord*>(ZQCLAIM(static_cast<int32_t>(sizeof(tHistoryRecord)), tZODov::NORMAL));
        if (rec == nullptr)
            return nullptr;
        new (rec) tHistoryRecord();
        rec->m_vPlanePos = m_vPlanePos;
        rec->m_fCamHeight = m_fCamHeight;
        rec->m_FOV = m_FOV;
        rec->m_vCamDir = m_vCamDir;
        rec->m_CamInterp = m_CamInterp;
        // A non-screen move is worth resuming when the game options screen has come up over it
        // while it runs. Otherwise its flags are stored as false and coming back glides to the
        // stored plane view.
        const bool keepMove = m_bCamInterp && tScreenGameOptions::GetScreen() != nullptr &&
                              tMenuLib::Get().GetScreen(tMenuLib::Get().GetCurrentScreenIndex()) ==
                                  tScreenGameOptions::GetScreen();
        rec->m_bNonScreenCameraMove = keepMove && m_bNonScreenCameraMove;
        rec->m_bNonScreenCameraMoveReturn = keepMove && m_bNonScreenCameraMoveReturn;
        rec->m_bNonScreenCameraMoveVideoFullScreen = keepMove && m_bNonScreenCameraMoveVideoFullScreen;
        rec->m_pCameraAnim = keepMove ? m_pCameraAnim : nullptr;
        rec->m_CameraAnimFrame = keepMove ? m_CameraAnimFrame : 0.0f;
        // The record is handed back through the event and is freed later by the release action.
        return rec;
    }
    if (action != OLDHIGHLIGHT_USE_SCREENCHANGE)
        return nullptr;
    // An entry position was set explicitly for this screen, so the stored view is passed over and
    // the bounds alone are taken.
    if (screen == m_pSetExplicitScreenEnterPos)
    {
        SetCameraBoundsFromScreen(screen);
        return nullptr;
    }
    // Going back to a screen left in the middle of a non-screen move resumes that move. The stored
    // m_CamInterp includes its m_fTime, so it continues from the moment it was interrupted.
    if (rec != nullptr && rec->m_bNonScreenCameraMove &&
        tMLHistory::GetChangeScreenReason() == tMLHistory::CHANGESCREEN_PREV)
    {
        ZQDebug_Printf("Restore cam interp on screen '%s' ctrl '%s'\n", screen->GetName() != nullptr ? screen->GetName() : "",
                 root->GetName() != nullptr ? root->GetName() : "");
        m_bCamInterp = true;
        m_bAnimationLooped = false;
        m_bCircularCamInterp = false;
        m_CamInterp = rec->m_CamInterp;
        m_bNonScreenCameraMove = rec->m_bNonScreenCameraMove;
        m_bNonScreenCameraMoveReturn = rec->m_bNonScreenCameraMoveReturn;
        m_bNonScreenCameraMoveVideoFullScreen = rec->m_bNonScreenCameraMoveVideoFullScreen;
        m_pCameraAnim = rec->m_pCameraAnim;
        m_CameraAnimFrame = rec->m_CameraAnimFrame;
        m_vPlanePos = rec->m_vPlanePos;
        m_fCamHeight = rec->m_fCamHeight;
        m_FOV = rec->m_FOV;
        m_vCamDir = rec->m_vCamDir;
        // A queued screen entry would replace the move that has just been restored.
        m_bPendingCamMove = false;
        SetCameraBoundsFromScreen(screen);
        return nullptr;
    }
    if (rec != nullptr)
    {
        if (m_bNonScreenCameraMove)
        {
            ZQASSERT(false, "5JX;m_bNonScreenCameraMove being reset when restoring screen history");
            EndNonScreenCameraMove();
        }
        tMLScreen* pCurrent = tMLHistory::GetCurrentScreen();
        // A screen with a locked camera returns to its default view whatever the record holds.
        if (pCurrent != nullptr && pCurrent->GetLockCamera())
            MoveCameraToDefault(pCurrent);
        else
            DoScreenEnter(rec->m_vPlanePos, rec->m_vCamDir, rec->m_fCamHeight, rec->m_FOV, false);
    }
    else
        MoveCameraToDefault(tMLHistory::GetCurrentScreen());
    SetCameraBoundsFromScreen(screen);
    return nullptr;
}

void* tCursor::ControlHighlightChangeFn(tMLScreen*, long reason, void* control, void*)
{
    tCursor* pMain = GetUserCursor(0);
    ZQASSERT(pMain != nullptr && pMain->IsMainCursor(), "6JX;Highlight change event for non-main cursor");
    // The control may be null here; ControlHighlightChange checks for that.
    if (pMain != nullptr)
        pMain->ControlHighlightChange(static_cast<tMLBaseControl*>(control), reason);
    return nullptr;
}

// ---- the development build's debug camera ----

// Flies the menu camera free of the screens: the first stick moves it sideways and forwards, the analogue wings up
// and down, the second stick turns it; a stick's axis counts beyond 0.15.
void tCursor::UpdateDebugCamera(const tZQInput::tReadData* sample)
{
    if (sample == nullptr || !IsMainCursor())
        return;
    // Beyond the threshold the value passes unscaled, so a stick moves the camera from 15 percent
    // speed upwards rather than from zero.
    auto axis = [](float v) { return std::fabs(v) > 0.15f ? v : 0.0f; };
    // The two wings are subtracted before the threshold, so pressing both equally cancels out.
    const pvector s1(axis(sample->m_XOffset), axis(sample->m_YOffset),
                     axis(sample->m_AnalogueValues[tZQInput::INDEX_WINGLLEFT] -
                          sample->m_AnalogueValues[tZQInput::INDEX_WINGLRIGHT]));
    const float s2x = axis(sample->m_XOffset2), s2y = axis(sample->m_YOffset2);
    const zqcamera* pCam = MenuCamera();
    pvector position(pCam->Location);
    pvector f = Normalised(pvector(pCam->Target) - position);
    const pvector side = Normalised(f ^ pvector_z);
    const pvector up = Normalised(f ^ side);
    const float dt = g_fInvFrameTime;
    // 4800 units a second, or 80 in a frame at 60 a second; the turn below is 60 degrees a second,
    // or one degree in such a frame.
    const float move = 4800.0f * dt;
    const float turn = 3.14159265f / 3.0f * dt;
    position -= side * (move * s1.X);
    position += f * (move * s1.Y);
    position += up * (move * s1.Z);
    // Turned after the position has been moved, so this frame's movement follows the direction
    // that was on show. Both turns use the axes taken from the old direction.
    f.Rotate(up, -turn * s2x);
    f.Rotate(side, -turn * s2y);
    UpdateCamera(position, position + f * 1000.0f, 0.0f);
}
