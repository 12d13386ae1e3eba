// The main cursor's menu camera: the first screen placed at once and later entries gliding, the tolerances that
// keep a repeated entry still, the highlight reasons that never move it, the screens' bounds, the 4:3 field of
// view and the centring solution's guards.
#include "Code/Main/Cursor.h"
#include "Code/Main/Units.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MenuLib.h"
#include "ZQCamera/ZQCamera.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"

#include <cmath>

namespace
{
class CursorCameraTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        // 64 frames a second: a step that adds up exactly in floats.
        g_fInvFrameTime = 1.0f / 64.0f;
        m_pCursor = new tCursor();
        m_pCursor->SetMenuLibUser(0);
        tMenuLib::Get().SetCursor(0, m_pCursor);
        // The menu camera's field of view as start-up sets it: the still camera reads it back each frame, so a
        // screen entry asking for the same view compares with it.
        m_pCursor->SetFOV(tMenuLib::Get().GetCamera(), tCursor::DEFAULT_FOV);
    }
    void TearDown() override
    {
        tMenuLib::Get().SetCursor(0, nullptr);
        delete m_pCursor;
        tMenuLibTest::TearDown();
    }
    // A screen with a root of w x h at (x, y) and, when dist is non-zero, its own camera settings.
    tMLScreen* Screen(const char* pName, short x, short y, short w, short h, float dist = 0.0f, float angle = 0.0f,
                      float cx = 0.0f, float cy = 0.0f)
    {
        tMLScreen* s = MakeScreen(pName);
        tMLBaseControl::SetAnimValues(tMLAnim2DVec::ANIM_POSITION, s->GetRoot(), x, y);
        tMLBaseControl::SetAnimValues(tMLAnim2DVec::ANIM_SIZE, s->GetRoot(), w, h);
        tMLBaseControl::SetAnimValues(tMLAnim2DVec::ANIM_INITIALSIZE, s->GetRoot(), w, h);
        if (dist != 0.0f)
        {
            s->SetMinCameraDist(dist / 2.0f);
            s->SetMaxCameraDist(dist * 2.0f);
            s->SetDefCameraDist(dist);
            s->SetDefCameraAngle(angle);
            s->SetDefCameraX(cx);
            s->SetDefCameraY(cy);
        }
        return s;
    }
    void Enter(tMLScreen* s)
    {
        tMLHistory::GoTo(s, 0, nullptr, true);
        m_pCursor->ScreenEnter(s);
        m_pCursor->SetCameraBoundsFromScreen(s);
    }
    int FramesToStill()
    {
        int frames = 0;
        do
        {
            m_pCursor->Poll();
            ++frames;
        } while (m_pCursor->IsCameraMoving() && frames < 1000);
        return frames;
    }
    static pvector CamPos() { return pvector(tMenuLib::Get().GetCamera()->Location); }

    tCursor* m_pCursor = nullptr;
};

TEST_F(CursorCameraTest, FirstScreenIsPlacedAtOnceAndLaterEntriesGlideForOneOverOnePointFourSeconds)
{
    tMLScreen* first = Screen("first", -2000, -2000, 4000, 4000, 1500.0f, 30.0f, 100.0f, 50.0f);
    tMLScreen* second = Screen("second", -2000, -2000, 4000, 4000, 2500.0f, 10.0f, -300.0f, 200.0f);

    Enter(first);
    EXPECT_FALSE(m_pCursor->GetPendingCameraMove());
    m_pCursor->Poll();
    EXPECT_FALSE(m_pCursor->IsCameraMoving());
    EXPECT_FLOAT_EQ(m_pCursor->GetPlanePos().X, 100.0f);
    // Placed at once: the camera stands the default distance back from (100, 50); the direction it stands along
    // is the one a completed move left, the default one until the first glide ends.
    const pvector expected1 = pvector(100.0f, 50.0f, 0.0f) - tCursor::s_vDefaultCamDir * 1500.0f;
    EXPECT_NEAR(CamPos().X, expected1.X, 0.01f);
    EXPECT_NEAR(CamPos().Y, expected1.Y, 0.01f);
    EXPECT_NEAR(CamPos().Z, expected1.Z, 0.01f);

    Enter(second);
    EXPECT_TRUE(m_pCursor->GetPendingCameraMove());
    m_pCursor->Poll();
    ASSERT_TRUE(m_pCursor->IsCameraMoving());
    EXPECT_FLOAT_EQ(m_pCursor->GetCamInterp().m_fInvDuration, 1.4f);
    // 1 / 1.4 s at 64 frames a second is 45.7 frames: the move's 46th step reaches the end.
    EXPECT_EQ(1 + FramesToStill(), 46);
    m_pCursor->Poll();
    const pvector dir2(0.0f, -std::sin(10.0f * 3.14159265f / 180.0f), std::cos(10.0f * 3.14159265f / 180.0f));
    const pvector expected2 = pvector(-300.0f, 200.0f, 0.0f) - dir2 * 2500.0f;
    EXPECT_NEAR(CamPos().X, expected2.X, 0.05f);
    EXPECT_NEAR(CamPos().Y, expected2.Y, 0.05f);
    EXPECT_NEAR(CamPos().Z, expected2.Z, 0.05f);
    // The completed move leaves the still camera where the glide ended.
    EXPECT_NEAR(m_pCursor->GetPlanePos().X, -300.0f, 0.05f);
    EXPECT_NEAR(m_pCursor->GetPlanePos().Y, 200.0f, 0.05f);
    EXPECT_NEAR(m_pCursor->GetCamHeight(), 2500.0f, 0.05f);
}

TEST_F(CursorCameraTest, MoveCameraToTakesTheGivenSecondsOrTheDefaultForZero)
{
    struct
    {
        float seconds;
        int frames;
    } cases[] = {{0.0f, 46}, {1.0f, 64}, {0.5f, 32}};
    for (const auto& c : cases)
    {
        m_pCursor->MoveCameraTo(pvector(0.0f, 0.0f, -1000.0f), pvector_zero, tCursor::DEFAULT_FOV, c.seconds, false);
        int frames = 0;
        while (!m_pCursor->InterpCameraPos() && frames < 1000)
            ++frames;
        EXPECT_EQ(frames + 1, c.frames) << c.seconds;
    }
}

TEST_F(CursorCameraTest, ReEnteringWithinTheTolerancesStartsNoMove)
{
    tMLScreen* a = Screen("a", -2000, -2000, 4000, 4000, 1500.0f, 20.0f, 10.0f, 10.0f);
    tMLScreen* b = Screen("b", -2000, -2000, 4000, 4000, 1500.2f, 20.0f, 10.05f, 10.05f);
    Enter(a);
    m_pCursor->Poll();
    Enter(b);
    EXPECT_FALSE(m_pCursor->GetPendingCameraMove());
    tMLScreen* c = Screen("c", -2000, -2000, 4000, 4000, 1501.0f, 20.0f, 10.0f, 10.0f);
    Enter(c);
    EXPECT_TRUE(m_pCursor->GetPendingCameraMove());
}

TEST_F(CursorCameraTest, NoEntryMovesTheCameraWhileTheStackScreenIsPuzzleBattle)
{
    tMLScreen* a = Screen("a", -2000, -2000, 4000, 4000, 1500.0f, 20.0f, 10.0f, 10.0f);
    Enter(a);
    tMLScreen* battle = Screen("puzzle_battle", 0, 0, 640, 480);
    tMenuLib::Get().InsertScreen(battle, 0, false);
    tMLHistory::GoTo(battle, 0, nullptr, true);
    const pvector2d before = m_pCursor->GetPlanePos();
    m_pCursor->DoScreenEnter(pvector2d(500.0f, 500.0f), tCursor::s_vDefaultCamDir, 3000.0f, 0.5f, true);
    EXPECT_EQ(m_pCursor->GetPlanePos().X, before.X);
    EXPECT_FALSE(m_pCursor->GetPendingCameraMove());
}

TEST_F(CursorCameraTest, HighlightChangesForTheseReasonsNeverMoveTheCamera)
{
    tMLScreen* a = Screen("a", -2000, -2000, 4000, 4000);
    Enter(a);
    m_pCursor->Poll();
    tMLBaseControl* ctrl = MakeControl("ctrl", a->GetRoot());
    for (long reason : {tCursor::HIGHLIGHTCHANGE_OLDHIGHLIGHTINVALID, tCursor::HIGHLIGHTCHANGE_SCREENCHANGE,
                        tCursor::HIGHLIGHTCHANGE_MOUSE, 7L})
    {
        tCursor::ControlHighlightChangeFn(a, reason, ctrl, nullptr);
        EXPECT_FALSE(m_pCursor->IsGlidingOnPlane()) << reason;
    }
}

TEST_F(CursorCameraTest, AGlideOnThePlaneLastsHalfASecond)
{
    tMLScreen* a = Screen("a", -2000, -2000, 4000, 4000);
    Enter(a);
    m_pCursor->Poll();
    m_pCursor->BeginCameraMoveOnPlane(pvector2d(300.0f, -100.0f));
    int frames = 0;
    while (m_pCursor->IsGlidingOnPlane() && frames < 1000)
    {
        m_pCursor->InterpCameraPosOnPlane();
        ++frames;
    }
    EXPECT_EQ(frames, 32);
    EXPECT_FLOAT_EQ(m_pCursor->GetPlanePos().X, 300.0f);
    EXPECT_FLOAT_EQ(m_pCursor->GetPlanePos().Y, -100.0f);
}

TEST_F(CursorCameraTest, BoundsComeFromTheRootControlAndTheScreensCameraDistances)
{
    struct
    {
        const char* name;
        short x, y, w, h;
        float dist;
        float minX, minY, minZ, maxX, maxY, maxZ;
    } cases[] = {
        {"plain", 10, 20, 300, 200, 0.0f, 10, 20, 800, 310, 220, 4000},
        {"distances", -100, -50, 200, 100, 1000.0f, -100, -50, 500, 100, 50, 2000},
        {"AutoSave_Warning", 0, 0, 640, 480, 0.0f, 0, 0, 800, 8000, 6000, 4000},
        {"profile", 0, 0, 640, 480, 0.0f, 0, 0, 800, 8000, 6000, 4000},
        {"profile_confirmation", 0, 0, 640, 480, 0.0f, 0, 0, 800, 8000, 6000, 4000},
    };
    for (const auto& c : cases)
    {
        m_pCursor->SetCameraBounds(pvector(-1000.0f, -600.0f, 800.0f), pvector(1000.0f, 1000.0f, 4000.0f));
        m_pCursor->SetCameraBoundsFromScreen(Screen(c.name, c.x, c.y, c.w, c.h, c.dist));
        const pvector& mn = tCursor::GetBoundMin();
        const pvector& mx = tCursor::GetBoundMax();
        EXPECT_FLOAT_EQ(mn.X, c.minX) << c.name;
        EXPECT_FLOAT_EQ(mn.Y, c.minY) << c.name;
        EXPECT_FLOAT_EQ(mn.Z, c.minZ) << c.name;
        EXPECT_FLOAT_EQ(mx.X, c.maxX) << c.name;
        EXPECT_FLOAT_EQ(mx.Y, c.maxY) << c.name;
        EXPECT_FLOAT_EQ(mx.Z, c.maxZ) << c.name;
    }
    // The plane point and height are held inside them.
    m_pCursor->SetPlanePosition(9000.0f, -9000.0f);
    EXPECT_FLOAT_EQ(m_pCursor->GetPlanePos().X, 8000.0f);
    EXPECT_FLOAT_EQ(m_pCursor->GetPlanePos().Y, 0.0f);
    m_pCursor->SetCameraBoundsFromScreen(nullptr);
    EXPECT_TRUE(m_Asserts.Saw("Failed to get cursor bounding info"));
    EXPECT_FLOAT_EQ(tCursor::GetBoundMax().X, 8000.0f);
}

TEST_F(CursorCameraTest, TheFourByThreeCameraGetsTheWiderFieldOfViewAndGivesTheLogicalOneBack)
{
    zqcamera cam;
    ZQCamera_Initialise(&cam);
    for (float f : {tCursor::DEFAULT_FOV, 0.3f, 1.0f, 1.5f})
    {
        m_pCursor->SetFOV(&cam, f);
        EXPECT_NEAR(ZQCamera_GetFovf(&cam), 2.0f * std::atan(4.0f / 3.0f * std::tan(f / 2.0f)), 1e-5f) << f;
        EXPECT_NEAR(m_pCursor->GetFOV(&cam), f, 1e-5f) << f;
    }
}

TEST_F(CursorCameraTest, CentringInViewIsFiniteForAStraightOnCameraAndAViewWithNoRealSolution)
{
    // Looking straight at the plane the quadratic is a line: its root puts the control's centre in view.
    tMLScreen* straight = Screen("straight", 0, 0, 640, 480, 1000.0f, 0.0f);
    const float r0 = tCursor::GetPlaneYPosToCentreInView(straight, 100.0f, 40.0f, 1000.0f);
    EXPECT_TRUE(std::isfinite(r0));
    EXPECT_NEAR(r0, 120.0f, 0.01f);
    // Nothing to solve for (no distance, no height): the centre, not NaN.
    EXPECT_FLOAT_EQ(tCursor::GetPlaneYPosToCentreInView(straight, 100.0f, 0.0f, 0.0f), 100.0f);
    EXPECT_FLOAT_EQ(tCursor::GetPlaneYPosToCentreInView(straight, 100.0f, 40.0f, std::nanf("")), 120.0f);
    // A tilted view with a real root: y + h - r with r the smaller root of 2c r^2 - 2(d + ch) r + dh.
    tMLScreen* s = Screen("tilted", 0, 0, 640, 480, 1000.0f, 30.0f);
    const float c = std::cos(60.0f * 3.14159265f / 180.0f);
    const float a = 2.0f * c, b = -2.0f * (1000.0f + c * 40.0f);
    const float r = (-b - std::sqrt(b * b - 4.0f * a * 1000.0f * 40.0f)) / (2.0f * a);
    EXPECT_NEAR(tCursor::GetPlaneYPosToCentreInView(s, 100.0f, 40.0f, 1000.0f), 100.0f + 40.0f - r, 0.05f);
}
// The development build's debug camera: both analogue wings pressed together switch it on (held on, nothing more) and
// off. While it is on the screens no longer place the camera: the first stick flies it sideways and forwards at 4800
// units a second, the analogue wings up and down, and the second stick turns it at a sixth of a turn a second; a
// stick's axis counts beyond 0.15. Switched off, the camera is placed from the screen again.
TEST_F(CursorCameraTest, BothWingsTogetherSwitchTheFreeFlyingDebugCamera)
{
    tMenuLib::Get().SetCurrentUser(0, 0);
    tMLScreen* screen = Screen("flown", -2000, -2000, 4000, 4000, 1500.0f, 30.0f, 100.0f, 50.0f);
    Enter(screen);
    m_pCursor->Poll();
    const pvector placed = CamPos();
    tFakeUser& remote = m_pInput->User(0);
    auto wings = [&](float left, float right)
    {
        remote.Analogue(tZQInput::INDEX_WINGLEFT, left);
        remote.Analogue(tZQInput::INDEX_WINGRIGHT, right);
    };
    wings(1.0f, 0.05f);
    m_pCursor->Poll();
    EXPECT_FALSE(tCursor::IsDebugCamera()) << "one wing alone";
    wings(1.0f, 1.0f);
    m_pCursor->Poll();
    ASSERT_TRUE(tCursor::IsDebugCamera());
    m_pCursor->Poll();
    EXPECT_TRUE(tCursor::IsDebugCamera()) << "held: no second switch";
    wings(0.0f, 0.0f);

    const float step = 4800.0f / 64.0f;
    const struct
    {
        const char* what;
        float x, y, up;
    } flights[] = {{"forwards", 0.0f, 1.0f, 0.0f},
                   {"sideways", 1.0f, 0.0f, 0.0f},
                   {"up", 0.0f, 0.0f, 1.0f},
                   {"a stick inside its dead zone", 0.14f, -0.15f, 0.0f}};
    for (const auto& f : flights)
    {
        const zqcamera* cam = tMenuLib::Get().GetCamera();
        const pvector from = CamPos();
        pvector forward = pvector(cam->Target) - from;
        forward.Normalise();
        pvector side = forward ^ pvector_z;
        side.Normalise();
        pvector up = forward ^ side;
        up.Normalise();
        remote.Sticks(f.x, f.y, 0.0f, 0.0f);
        remote.Analogue(tZQInput::INDEX_WINGLLEFT, f.up);
        m_pCursor->Poll();
        const float x = std::fabs(f.x) > 0.15f ? f.x : 0.0f, y = std::fabs(f.y) > 0.15f ? f.y : 0.0f;
        const pvector expected = from - side * (step * x) + forward * (step * y) + up * (step * f.up);
        EXPECT_NEAR(CamPos().X, expected.X, 0.01f) << f.what;
        EXPECT_NEAR(CamPos().Y, expected.Y, 0.01f) << f.what;
        EXPECT_NEAR(CamPos().Z, expected.Z, 0.01f) << f.what;
        pvector looking = pvector(cam->Target) - CamPos();
        looking.Normalise();
        EXPECT_NEAR(looking * forward, 1.0f, 1e-5f) << f.what << ": flying does not turn it";
    }
    remote.Analogue(tZQInput::INDEX_WINGLLEFT, 0.0f);

    // The second stick turns the view about the camera's up axis.
    {
        const zqcamera* cam = tMenuLib::Get().GetCamera();
        const pvector from = CamPos();
        pvector forward = pvector(cam->Target) - from;
        forward.Normalise();
        remote.Sticks(0.0f, 0.0f, 1.0f, 0.0f);
        m_pCursor->Poll();
        pvector looking = pvector(cam->Target) - CamPos();
        looking.Normalise();
        EXPECT_NEAR(std::acos(std::fmin(1.0f, looking * forward)), 3.14159265f / 3.0f / 64.0f, 1e-4f);
        EXPECT_NEAR((CamPos() - from).Magnitude(), 0.0f, 0.01f) << "turning does not fly it";
    }
    remote.Sticks(0.0f, 0.0f, 0.0f, 0.0f);

    wings(1.0f, 1.0f);
    m_pCursor->Poll();
    EXPECT_FALSE(tCursor::IsDebugCamera());
    wings(0.0f, 0.0f);
    m_pCursor->Poll();
    EXPECT_NEAR(CamPos().X, placed.X, 0.01f) << "the screen places the camera again";
    EXPECT_NEAR(CamPos().Y, placed.Y, 0.01f);
    EXPECT_NEAR(CamPos().Z, placed.Z, 0.01f);
}
} // namespace
