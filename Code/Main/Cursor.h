// The game's pointer cursors, one per menu user slot, and the 3D menu camera that the main cursor (menu user 0)
// drives. A cursor reads its slot's remote once a frame, keeps a 2D position in the 640 by 480 virtual screen and
// its buttons, and draws a pointer sprite tinted with the controller's colour. The main cursor also keeps the point
// of the current screen's plane that the menu camera looks at, with a direction and a distance: it places the
// camera at once on the first screen and glides it on later screen entries, towards highlighted 3D controls and
// back to the views stored in the screen history, inside bounds taken from each screen.
//
// Input and drawing live in Cursor.cpp, the camera in CursorCamera.cpp. Main thread only.
#pragma once

#include "Code/Main/pvector.h"
#include "ZQCursor/ZQCursor.h"
#include "ZQInput/ZQInput.h"
#include "ZQMatrix/ZQMatrix.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
class tZQBitmap;
class tZQWorldNode_List;
class tZQLocator;
struct zqcamera;
struct tZQ2DBox;

class tCursor : public tZQCursor
{
  public:
    enum tCursorType : int32_t
    {
        tCursorType_GlowModel = 0,
        tCursorType_Pointer = 1,
        tCursorType_HandOpen = 2,
        tCursorType_Number = 3,
        tCursorType_Colour = 4,
        tCursorType_Max = 5,
    };

    // A camera pose: position, the rotation turning the X axis into the viewing direction, field of view.
    struct tCamPos
    {
        pvector m_vPos;
        pquat m_qRot = pquat(1.0f, 0.0f, 0.0f, 0.0f);
        float m_FOV = 0.0f;
    };
    // A camera move from m_Start to m_End over 1 / m_fInvDuration seconds.
    struct tCamInterp
    {
        float m_fTime = 0.0f;
        float m_fInvDuration = 1.4f;
        pvector m_vEndTarget;
        pvector m_vStartTarget;
        tCamPos m_Start;
        tCamPos m_End;
        pvector m_StartGlobeLookat;
        pvector m_EndGlobeLookat;
        bool m_bInterpGlobeLookAt = false;
        bool m_bIdleRotationLoop = false;
        bool m_bIdleRotationOn = false;
        bool m_bIdleRotationLapCompleted = false;
    };
    // A screen-entry view queued for the next Poll.
    struct tPendingCamMove
    {
        pvector2d m_vPlanePos;
        float m_fCamHeight = 0.0f;
        float m_FOV = 0.0f;
        pvector m_vCamDir;
    };
    // What the screen history keeps of the camera for one entry.
    struct tHistoryRecord
    {
        pvector2d m_vPlanePos;
        float m_fCamHeight;
        float m_FOV;
        pvector m_vCamDir;
        tCamInterp m_CamInterp;
        bool m_bNonScreenCameraMove;
        bool m_bNonScreenCameraMoveReturn;
        bool m_bNonScreenCameraMoveVideoFullScreen;
        void* m_pCameraAnim;
        float m_CameraAnimFrame;
    };

    // Highlight-change reasons of the menu library that never move the camera.
    static constexpr long HIGHLIGHTCHANGE_OLDHIGHLIGHTINVALID = 0;
    static constexpr long HIGHLIGHTCHANGE_SCREENCHANGE = 1;
    static constexpr long HIGHLIGHTCHANGE_MOUSE = 8;
    // The screen history's actions on a camera record.
    static constexpr long OLDHIGHLIGHT_STORE = 0;
    static constexpr long OLDHIGHLIGHT_USE = 1;
    static constexpr long OLDHIGHLIGHT_USE_SCREENCHANGE = 2;
    static constexpr long OLDHIGHLIGHT_RELEASE = 3;
    // The default screen view's logical field of view (radians).
    static constexpr float DEFAULT_FOV = 0.644271969795227f;

    tCursor();
    ~tCursor() override;

    // One new cursor.
    static tCursor* Claim();
    // The two global menu events through which the main cursor follows highlights and the screen history.
    static void InitMenuLibEvents();
    // The cursor of menu user slot n (the menu library's).
    static tCursor* GetUserCursor(unsigned long n);
    static tCursor* GetMainCursor() { return s_pMainCursor; }
    // Lets the number pictures go; for the tests.
    static void ForgetNumberPictures();

    // ---- tZQCursor ----
    void SetUser(int32_t user) override;
    void SetInputs(tZQInput::tIndex left, tZQInput::tIndex right, tZQInput::tIndex up, tZQInput::tIndex down) override;
    void SetBounds(float minX, float maxX, float minY, float maxY) override;
    void SetPosition(float x, float y) override;
    void SetSpeed(float x, float y) override;
    void GetPosition(float& x, float& y) override;
    void GetPosition3DLine(zqvector& start, zqvector& end, const zqcamera* camera) override;
    bool GetInside() override { return m_InternalMouseInside; }
    uint32_t GetButtons() override { return m_InternalMouseReadData.m_Pressed; }
    void ShowCursor(bool) override {}
    void Poll() override;
    void PostPoll() override {}
    bool HasMoved() override { return m_bCursorMoved && m_bCursorMovedEnable; }
    void SetMousePosition(float x, float y) override;
    void SetMouseOutside() override { m_InternalMouseInside = false; }
    void SetMouseButtons(bool b1, bool b2, bool b3, bool b4, bool b5) override;
    void SetMouseWheel(float movement) override { m_InternalMouseWheel += movement; }
    virtual void SetPlanePosition(float x, float y);

    // ---- set-up and drawing ----
    void SetMenuLibUser(long n);
    long GetMenuLibUser() const { return m_User; }
    bool IsMainCursor() const { return m_User == 0; }
    void InitCursorModel(long team);
    void ResetCursorScale();
    void SetTeam(long team);
    void SetCursorNumber();
    static bool SetUserCursorsToNoTeam();
    void SetCursorType(tCursorType type) { m_CursorType = type == tCursorType_GlowModel ? tCursorType_Pointer : type; }
    tCursorType GetCursorType() const { return m_CursorType; }
    void SetForceHideAtRendering(bool b) { m_bForceHideAtRendering = b; }
    static void ShowCursors(bool b) { m_ShowCursors = b; }
    static bool AreCursorsShown() { return m_ShowCursors; }
    static void SetMultiUserInput(bool b) { s_bEnableMultiUser = b; }
    static bool GetEnableMultiUser() { return s_bEnableMultiUser; }
    static bool IsMutiUserCamera() { return s_bEnableMultiUser && s_bRenderAllCursors; }
    void GetCursorPosition(pvector2d& out) const { out = m_vPos; }
    void Clamp();
    void ShowPCCursor(bool, bool) {}
    void DrawDebugCursor(float) {}
    bool ShouldThisCursorRender() const;
    void RenderCursor2D();
    bool IsControllerConnected() const { return m_bControllerConnected; }
    bool IsCursorActive() const { return m_bIsCursorActive; }
    bool IsOffScreen() const { return m_bCursorIsOffScreen; }
    float GetZoomInOut() const { return m_fZoomInOut; }
    uint32_t GetButtonsHeld() const { return m_Buttons; }
    uint32_t GetButtonsReleased() const { return m_ButtonsReleased; }

    // ---- the camera (CursorCamera.cpp) ----
    static void* ControlHighlightChangeFn(tMLScreen*, long reason, void* control, void*);
    static void* OldHighlightFn(tMLScreen*, long action, void* params, void* extra);
    void* OldHighlightFn(long action, void* record, tMLBaseControl* control, tMLScreen* screen, tMLBaseControl* root);

    void ScreenEnter(tMLScreen* screen);
    void ScreenLeave() {}
    void SetPendingCameraMove(bool b) { m_bPendingCamMove = b; }
    bool GetPendingCameraMove() const { return m_bPendingCamMove; }
    void SetCameraBoundsFromScreen(tMLScreen* screen);

    void SetCamPlaneFromCurrentScreen();
    void SetCamPlaneFromScreen(tMLScreen* screen);
    void UpdateCamera(bool lock);
    void UpdateCamera(const pvector& pos, const pvector& lookAt, float fov);
    // The logical field of view of the camera, and the camera's own value for a logical one: on a 4:3 display the
    // camera's is wider, so that the 16:9 picture's width stays in view.
    float GetFOV(const zqcamera* camera) const;
    void SetFOV(zqcamera* camera, float fov) const;
    void MoveCameraTo(const pvector& pos, const pvector& lookAt, float fov, float seconds, bool circular);
    void MoveCamera180DegAroundOrigin(const pvector& lookAt, float fov, float seconds, bool loop, float distance);
    bool InterpCameraPos();
    void MoveCameraComplete(const pvector& pos, const pvector& lookAt);
    void MoveCameraCompleteCommon();
    void EndNonScreenCameraMove();
    void StopAnimations();
    void MoveCameraToDefault(tMLScreen* screen);
    void DoScreenEnter(const pvector2d& planePos, const pvector& dir, float height, float fov, bool force);
    void BeginScreenEnterCameraMove();
    void GetScreenDefaultPos(tMLScreen* screen, pvector2d* planePos, pvector* dir, float* height) const;
    static void GetCamDirFromAngle(pvector* out, float degrees);
    void SetCameraBounds(const pvector& min, const pvector& max);
    bool ClampPlanePos();
    void ClampCameraHeight();
    void BeginCameraMoveOnPlane(const pvector2d& p);
    void InterpCameraPosOnPlane();
    void ControlHighlightChange(tMLBaseControl* control, long reason);
    float GetPlaneYPosToCentreInView(tMLScreen* screen, tMLBaseControl* control) const;
    static float GetPlaneYPosToCentreInView(tMLScreen* screen, float y, float height, float distance);
    void CalcMovementSpeed(pvector2d* out);
    bool GetPosOnCameraPlane(pvector2d* outPlane, pvector* outWorld, const pvector& pos, const pvector& dir) const;
    bool CalcScreenPosFromPlanePos(const tZQ2DBox* box);
    void Calc3DLineFromScreenPos();
    void Calc3DLineFromCameraPos(const pvector& dir, const pvector& pos);
    void Calc3DLineFromActualCameraPos();
    void Update3DCursorPos();
    // The development build's free-flying camera, while it is on (both analogue wings pressed together toggle it).
    void UpdateDebugCamera(const tZQInput::tReadData* sample);
    static bool IsDebugCamera() { return s_bDebugCam; }

    // The camera's state, for the tests and the development build's views.
    const pvector2d& GetPlanePos() const { return m_vPlanePos; }
    float GetCamHeight() const { return m_fCamHeight; }
    float GetLogicalFOV() const { return m_FOV; }
    const pvector& GetCamDir() const { return m_vCamDir; }
    bool IsCameraMoving() const { return m_bCamInterp; }
    bool IsGlidingOnPlane() const { return m_bMovingCamToCursor; }
    const tCamInterp& GetCamInterp() const { return m_CamInterp; }
    static const pvector& GetBoundMin() { return m_vBoundMin; }
    static const pvector& GetBoundMax() { return m_vBoundMax; }
    static const pvector s_vDefaultCamDir;

  private:
    void UpdateInput();
    void ControllerConnected();
    void ControllerDisconnected();
    // The per-frame camera step when no camera move runs; true when the camera moved. *pLock receives the current
    // screen's camera lock.
    bool StepCamera(bool* pLock);
    void ChooseRay(bool lock);

    long m_User = 0;
    tZQInput::tIndex m_Left = tZQInput::INDEX_LEFT;
    tZQInput::tIndex m_Right = tZQInput::INDEX_RIGHT;
    tZQInput::tIndex m_Up = tZQInput::INDEX_UP;
    tZQInput::tIndex m_Down = tZQInput::INDEX_DOWN;
    float m_BoundMinX, m_BoundMaxX, m_BoundMinY, m_BoundMaxY;
    pvector2d m_vPrevMouse;
    pvector2d m_vPos;
    pvector m_vGlobeLookat;
    pvector2d m_vPrevPos;
    pvector m_vLineStart, m_vLineEnd;
    uint32_t m_nCursorLastActive = 0;
    bool m_bIsCursorActive = false;
    bool m_bControllerConnected = false;
    bool m_bCursorIsOffScreen = true;
    bool m_bIsAHardwareCursor = false;
    bool m_bCursorMoved = false;
    bool m_bCursorMovedEnable = true;
    bool m_bCursorMovedAfterMoveCam = false;
    bool m_bCheckMouse = false;
    bool m_bDragging = false;
    bool m_bDragNotClick = false;
    float m_fScreenMetres = 0.0f;
    bool m_bForceHideAtRendering = false;

    pvector2d m_vPlanePos, m_vPlaneVel;
    msmatrix m_CamPlaneM, m_CamPlaneInvM;
    pvector m_vCamDir, m_vCamDirTilted, m_vCamCursorWorldPos;
    float m_FOV = 0.0f;
    float m_fCamHeight;
    bool m_bMovingCamToCursor = false;
    bool m_bEnableMotion = true;
    bool m_bEnableZoomInOut = true;
    pvector2d m_vPlanePosStart, m_vPlanePosEnd;
    float m_fPlaneInterpPos = 0.0f;
    bool m_bCamInterp = false;
    tCamInterp m_CamInterp;
    bool m_bCircularCamInterp = false;
    tMLScreen* m_pSetExplicitScreenEnterPos = nullptr;
    bool m_bScreenEnterProtectPos = false;
    bool m_bNonScreenCameraMove = false;
    bool m_bNonScreenCameraMoveReturn = false;
    bool m_bNonScreenCameraMoveVideoFullScreen = false;
    bool m_bPendingCamMove = false;
    bool m_bPendingCamMoveEnable = false;
    tPendingCamMove m_PendingCamMove;
    bool m_bCamHeightLimitSet = false;
    bool m_bCamHeightInterp = false;
    float m_fCamHeightInterpStart = 0.0f, m_fCamHeightInterpEnd = 0.0f, m_fCamHeightInterpTime = 0.0f;

    float m_SpeedX = 1.0f, m_SpeedY = 1.0f;
    bool m_InternalMouseInside = false;
    float m_InternalMouseX = 0.0f, m_InternalMouseY = 0.0f;
    uint32_t m_InternalMouseButtons = 0, m_InternalMouseClear = 0;
    float m_InternalMouseWheel = 0.0f;
    tZQInput::tReadData m_InternalMouseReadData = {};
    float m_fZoomInOut = 0.0f;
    uint32_t m_Buttons = 0, m_ButtonsPressed = 0, m_ButtonsReleased = 0;
    uint32_t m_PadButtons = 0, m_PadButtonsReleased = 0;
    tZQWorldNode_List* m_pCursorWorldNode = nullptr;
    pvector m_vWorldPos;
    tCursorType m_CursorType = tCursorType_GlowModel;
    bool m_bHideInactiveCursors = false;
    tZQBitmap* m_pCursorBitmap[tCursorType_Max] = {};
    void (*m_pCursorPosCallback)(tZQLocator*, const pvector&) = nullptr;
    void* m_pCameraAnim = nullptr;
    float m_CameraAnimFrame = 0.0f;
    bool m_bAnimationLooped = false;

    // The controllers' number pictures, found by the first SetTeam that sees them and held for the program's life.
    static constexpr long kNumberPictures = 4;
    static tZQBitmap* s_pNumberPictures[kNumberPictures];
    static tCursor* s_pMainCursor;
    static bool s_bEnableMultiUser;
    static bool s_bRenderAllCursors;
    static bool m_ShowCursors;
    static bool m_EnableMotion;
    static pvector m_vBoundMin, m_vBoundMax;
    static pvector2d m_vMultiUserPlanePos;
    static bool m_bMultiUserPlanePosSet;
    static pvector m_vMultiUserCamDirTilted;
    static const pvector m_vCamUp;
    // The debug camera is on; both analogue wings were held last frame.
    static bool s_bDebugCam;
    static bool s_bDebugCamButtons;
};
