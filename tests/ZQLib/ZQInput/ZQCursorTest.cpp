// The engine's pointer cursor in user mode (over an input user) and mouse mode.
#include "InputTestSupport.h"

#include "ZQCursor/ZQCursor.h"

#include <cmath>

using I = tZQInput;

namespace
{
// Fixture for the cursor tests. Most tests install a tZQCursorI as the current cursor, feed it a
// scripted remote or mouse calls, and read the result after Poll. The current cursor outlives a
// test body, so TearDown has to drop it.
class ZQCursorTest : public tInputTest
{
  protected:
    void TearDown() override
    {
        // The second argument asks SetCursor to destroy the cursor being replaced. Passing null
        // this way keeps one test's cursor from being current in the next, and it happens before
        // the base fixture is torn down.
        tZQCursor::SetCursor(nullptr, true);
        tInputTest::TearDown();
    }
};

// A cursor that answers only what every cursor must: the base's defaults are the placeholder's.
class tPlaceholder : public tZQCursor
{
  public:
    void SetUser(int32_t) override {}
    void SetInputs(I::tIndex, I::tIndex, I::tIndex, I::tIndex) override {}
    void SetBounds(float, float, float, float) override {}
    void SetPosition(float, float) override {}
    void SetSpeed(float, float) override {}
    void GetPosition(float& x, float& y) override { x = y = 0.0f; }
    void GetPosition3DLine(zqvector&, zqvector&, const zqcamera*) override {}
    bool GetInside() override { return false; }
    uint32_t GetButtons() override { return 0; }
    void ShowCursor(bool) override {}
    void Poll() override {}
    bool HasMoved() override { return false; }
};

// The cast is unchecked, so call this only while the current cursor is a tZQCursorI.
// TheCurrentCursor installs a tPlaceholder and therefore goes through tZQCursor::Get() instead.
tZQCursorI& Cursor()
{
    return *static_cast<tZQCursorI*>(tZQCursor::Get());
}

void Position(float& x, float& y)
{
    Cursor().GetPosition(x, y);
}
} // namespace

// Reads the bounds indirectly: a position far outside on either side is clamped, and what
// GetPosition then returns is the bound itself.
TEST_F(ZQCursorTest, ANewCursorCoversTheScreenFromItsCentre)
{
    struct tCase
    {
        int32_t Width, Height;
        float MinX, MaxX, MinY, MaxY;
    };
    // A smaller screen is centred in a virtual one of 640 by 480. Width 608 leaves (640 - 608) / 2
    // = 16 on each side, so x runs from 16 to 624. Width 607 leaves 16.5, and both bounds round
    // inwards, to 17 and 623.
    const tCase cases[] = {{640, 480, 0, 640, 0, 480}, {608, 448, 16, 624, 16, 464}, {607, 479, 17, 623, 1, 479}};
    for (const tCase& c : cases)
    {
        __ZQScreen = tMSScreen{};
        __ZQScreen.Width = c.Width;
        __ZQScreen.Height = c.Height;
        // The screen size is set first, so the new cursor works with this case's size. The flag
        // destroys the cursor of the previous case.
        tZQCursor::SetCursor(tZQCursor::New(), true);
        float x = 0, y = 0;
        Position(x, y);
        EXPECT_EQ(x, 320.0f);
        EXPECT_EQ(y, 240.0f);
        Cursor().SetPosition(-100, -100);
        Position(x, y);
        EXPECT_EQ(x, c.MinX) << c.Width;
        EXPECT_EQ(y, c.MinY) << c.Height;
        Cursor().SetPosition(1000, 1000);
        Position(x, y);
        EXPECT_EQ(x, c.MaxX) << c.Width;
        EXPECT_EQ(y, c.MaxY) << c.Height;
    }
}

TEST_F(ZQCursorTest, TheRemotesPointerPlacesTheCursorWithinItsBounds)
{
    __ZQScreen = tMSScreen{};
    __ZQScreen.Width = 608;
    __ZQScreen.Height = 480;
    tZQCursor::SetCursor(tZQCursor::New(), true);
    // A script line holds the frame, the remote's channel and a command. The second pointer sample
    // therefore arrives only with the second Frame below.
    Script("0 0 connect\n"
           "0 0 pointer 0.5 -0.5\n"
           "0 0 hold A\n"
           "1 0 pointer 1 0\n");
    Frame();
    Cursor().Poll();
    float x = 0, y = 0;
    Position(x, y);
    // The pointer's -1 to 1 spans the screen size less one, around a centre half a pixel before
    // the middle: 0.5 * 607 / 2 = 151.75, and 151.75 - 0.5 + 320 = 471.25. Likewise y is -119.75 -
    // 0.5 + 240 = 119.75.
    EXPECT_FLOAT_EQ(x, (0.5f * 607 * 0.5f - 0.5f) + 320);
    EXPECT_FLOAT_EQ(y, 119.75f);
    // The mouse position is relative to the real screen, so the left margin of (640 - 608) / 2 =
    // 16 comes off. The height is the full 480, so y has no margin to lose.
    EXPECT_FLOAT_EQ(Cursor().GetMousePositionX(), x - 16);
    EXPECT_FLOAT_EQ(Cursor().GetMousePositionY(), y);
    EXPECT_EQ(Cursor().GetButtons(), I::ACTION_BUTTON1 | I::ACTION_SELECT);
    EXPECT_TRUE(Cursor().HasMoved());
    Cursor().Poll(); // same frame, same sample
    EXPECT_FALSE(Cursor().HasMoved());

    User(0)->SetCursorRange(1.2f, 1.0f); // the pointer reaches x = 702.6, beyond the bound of 624
    Frame();
    Cursor().Poll();
    Position(x, y);
    // The right bound is 640 - 16 = 624. The pointer's y of 0 gives 0 - 0.5 + 240 = 239.5, which
    // is inside the bounds and stays as it is.
    EXPECT_FLOAT_EQ(x, 624.0f);
    EXPECT_FLOAT_EQ(y, 239.5f);
}

TEST_F(ZQCursorTest, WithoutAPointerTheStickMovesTheCursor)
{
    __ZQScreen = tMSScreen{};
    __ZQScreen.Width = 640;
    __ZQScreen.Height = 480;
    tZQCursor::SetCursor(tZQCursor::New(), true);
    Script("0 0 connect\n"
           "0 0 hold RIGHT UP\n");
    // The speed is the distance covered in one poll at full deflection. From the centre, x becomes
    // 320 + 4 = 324 and y becomes 240 - 2 = 238.
    Cursor().SetSpeed(4, 2);
    Frame();
    Cursor().Poll();
    float x = 0, y = 0;
    Position(x, y);
    EXPECT_FLOAT_EQ(x, 324.0f);
    EXPECT_FLOAT_EQ(y, 238.0f); // stick up moves the cursor up the screen
    EXPECT_TRUE(Cursor().HasMoved());

    // The script never releases RIGHT and UP, so it is the switch alone that keeps the cursor
    // still here.
    Cursor().SetPadCursorEmulation(false);
    Frame();
    Cursor().Poll();
    Position(x, y);
    EXPECT_FLOAT_EQ(x, 324.0f);
    EXPECT_FLOAT_EQ(y, 238.0f);
    EXPECT_FALSE(Cursor().HasMoved());

    // Emulation is turned on again below, so the lack of movement comes from the missing remote
    // and not from the switch.
    Cursor().SetUser(7); // a user without a remote
    Cursor().SetPadCursorEmulation(true);
    Frame();
    Cursor().Poll();
    EXPECT_FALSE(Cursor().HasMoved());
}

TEST_F(ZQCursorTest, MouseMovementPressesDirections)
{
    __ZQScreen = tMSScreen{};
    __ZQScreen.Width = 640;
    __ZQScreen.Height = 480;
    tZQCursor::SetCursor(tZQCursor::New(), true);
    tZQCursorI& c = Cursor();
    // User -1 selects mouse mode, where Poll turns the change of mouse position since the last
    // poll into direction values.
    c.SetUser(-1);
    c.SetSpeed(4, 4);
    struct tCase
    {
        float Dx, Dy;
        float Left, Right, Up, Down;
        uint32_t Pressed;
    };
    // A value is the distance divided by the speed of 4 and capped at 1: 2 / 4 = 0.5, while 10
    // gives 1. The tiny step of 0.001 would give 0.00025 but is raised to 1/255, so the slightest
    // movement still presses its direction.
    const tCase cases[] = {
        {-2, 0, 0.5f, 0, 0, 0, I::ACTION_LEFT},
        {-0.001f, 0, 0.003921569f, 0, 0, 0, I::ACTION_LEFT},
        {10, 0, 0, 1, 0, 0, I::ACTION_RIGHT},
        {0, -1, 0, 0, 0.25f, 0, I::ACTION_UP},
        {3, 2, 0, 0.75f, 0, 0.5f, I::ACTION_RIGHT | I::ACTION_DOWN},
        {0, 0, 0, 0, 0, 0, 0},
    };
    // Starts at the centre, where a new cursor stands, so the first case measures only its own
    // step. The steps add up from case to case.
    float mx = 320, my = 240;
    for (const tCase& t : cases)
    {
        mx += t.Dx;
        my += t.Dy;
        c.SetMousePosition(mx, my);
        c.Poll();
        const I::tReadData& d = c.GetReadData();
        EXPECT_FLOAT_EQ(d.m_AnalogueValues[I::INDEX_LEFT], t.Left) << t.Dx;
        EXPECT_FLOAT_EQ(d.m_AnalogueValues[I::INDEX_RIGHT], t.Right) << t.Dx;
        EXPECT_FLOAT_EQ(d.m_AnalogueValues[I::INDEX_UP], t.Up) << t.Dy;
        EXPECT_FLOAT_EQ(d.m_AnalogueValues[I::INDEX_DOWN], t.Down) << t.Dy;
        EXPECT_EQ(c.GetButtons(), t.Pressed) << t.Dx << "," << t.Dy;
        float x = 0, y = 0;
        c.GetPosition(x, y);
        EXPECT_FLOAT_EQ(x, mx);
        EXPECT_FLOAT_EQ(y, my);
    }
    EXPECT_TRUE(c.GetInside());
    c.SetMouseOutside();
    EXPECT_FALSE(c.GetInside());

    // Other indices for the movement, and a screen narrower than the virtual one.
    __ZQScreen = tMSScreen{};
    // The same cursor stays in use, so the new margin of (640 - 600) / 2 = 20 is picked up without
    // making another one.
    __ZQScreen.Width = 600;
    __ZQScreen.Height = 480;
    // From here on movement is written to the second set of directions. The step of 8 at speed 4
    // is again capped at 1.
    c.SetInputs(I::INDEX_LEFT2, I::INDEX_RIGHT2, I::INDEX_UP2, I::INDEX_DOWN2);
    c.SetMousePosition(mx - 20 + 8, my); // 20 pixels of margin: 8 to the right in the virtual screen
    c.Poll();
    EXPECT_EQ(c.GetButtons(), I::ACTION_RIGHT2);
    EXPECT_FLOAT_EQ(c.GetReadData().m_AnalogueValues[I::INDEX_RIGHT2], 1.0f);
    float x = 0, y = 0;
    c.GetPosition(x, y);
    EXPECT_FLOAT_EQ(x, mx + 8);
}

TEST_F(ZQCursorTest, MouseButtonsAndWheel)
{
    tZQCursor::SetCursor(tZQCursor::New(), true);
    tZQCursorI& c = Cursor();
    c.SetUser(-1);
    struct tCase
    {
        bool Buttons[5];
        uint32_t Pressed;
    };
    const tCase cases[] = {
        {{true, false, false, false, false}, I::ACTION_BUTTON1 | I::ACTION_SELECT},
        {{false, true, false, false, false}, I::ACTION_BUTTON2},
        {{false, false, true, false, false}, I::ACTION_BUTTON3},
        {{false, false, false, true, false}, I::ACTION_BUTTON4 | I::ACTION_BACK},
        {{false, false, false, false, true}, I::ACTION_BUTTON5},
    };
    for (const tCase& t : cases)
    {
        const bool* b = t.Buttons;
        // Buttons stay down between polls until a call passes false for them. A release is only
        // noted at first: the next poll still reports the button and then clears it.
        c.SetMouseButtons(b[0], b[1], b[2], b[3], b[4]);
        c.Poll();
        EXPECT_EQ(c.GetButtons(), t.Pressed);
        c.Poll();
        EXPECT_EQ(c.GetButtons(), t.Pressed); // still down
        c.SetMouseButtons(false, false, false, false, false);
        c.Poll();
        EXPECT_EQ(c.GetButtons(), t.Pressed); // the poll that takes the release still reports it
        c.Poll();
        EXPECT_EQ(c.GetButtons(), 0u);
    }

    // Pressed and let go between two polls: held for exactly one poll.
    c.SetMouseButtons(true, false, false, false, false);
    c.SetMouseButtons(false, false, false, false, false);
    EXPECT_EQ(c.GetMouseButtons(), I::ACTION_BUTTON1 | I::ACTION_SELECT);
    c.Poll();
    EXPECT_EQ(c.GetButtons(), I::ACTION_BUTTON1 | I::ACTION_SELECT);
    c.Poll();
    EXPECT_EQ(c.GetButtons(), 0u);

    // Wheel steps add up until a poll takes them: 1.5 + 0.5 = 2. The analogue value is not capped
    // at 1 as it is for movement.
    c.SetMouseWheel(1.5f);
    c.SetMouseWheel(0.5f);
    c.Poll();
    EXPECT_EQ(c.GetButtons(), I::ACTION_BUTTON8);
    EXPECT_FLOAT_EQ(c.GetReadData().m_AnalogueValues[I::INDEX_BUTTON8], 2.0f);
    // GetMouseWheel turns the sign round, and reading it does not use it up, so a second call
    // gives the same answer.
    EXPECT_EQ(c.GetMouseWheel(), -2);
    EXPECT_EQ(c.GetMouseWheel(), -2);
    c.SetMouseWheel(-3.7f);
    c.Poll();
    EXPECT_EQ(c.GetButtons(), I::ACTION_BUTTON7);
    // The sign is turned and the fraction cut off: -3.7 becomes 3. The earlier 2 was used up by
    // its own poll, otherwise -1.7 would remain here.
    EXPECT_EQ(c.GetMouseWheel(), 3);
    c.Poll();
    EXPECT_EQ(c.GetMouseWheel(), 0);
}

// Uses two cursors that are never made current. No poll runs between the click and the copy, so
// both the press and its waiting release have to be carried over.
TEST_F(ZQCursorTest, CopyingAnotherCursorsMouse)
{
    tZQCursorI other;
    other.SetMousePosition(12, 34);
    other.SetMouseButtons(false, true, false, false, false);
    other.SetMouseButtons(false, false, false, false, false);
    tZQCursorI c;
    c.CopyMouseData(&other);
    EXPECT_FLOAT_EQ(c.GetMousePositionX(), 12);
    EXPECT_FLOAT_EQ(c.GetMousePositionY(), 34);
    EXPECT_EQ(c.GetMouseButtons(), I::ACTION_BUTTON2);
    // The last SetMouseButtons call passed false five times, so the waiting release covers each
    // button, pressed before or not. Buttons 1 and 4 bring SELECT and BACK with them.
    EXPECT_EQ(c.GetMouseClearButtons(),
              static_cast<uint32_t>(I::ACTION_BUTTON1 | I::ACTION_SELECT | I::ACTION_BUTTON2 | I::ACTION_BUTTON3 |
                                    I::ACTION_BUTTON4 | I::ACTION_BACK | I::ACTION_BUTTON5));
}

TEST_F(ZQCursorTest, ThePickLine)
{
    __ZQScreen = tMSScreen{};
    __ZQScreen.Width = 608;
    __ZQScreen.Height = 448;
    tZQCursor::SetCursor(tZQCursor::New(), true);
    Cursor().SetPosition(100, 50);
    zqvector start(0.0f), end(0.0f);
    // Without a camera the line runs parallel to the Z axis through the cursor's position in the
    // virtual screen, margins included.
    Cursor().GetPosition3DLine(start, end, nullptr);
    EXPECT_FLOAT_EQ(start.X, 100);
    EXPECT_FLOAT_EQ(start.Y, 50);
    EXPECT_FLOAT_EQ(start.Z, -1000);
    EXPECT_FLOAT_EQ(end.X, 100);
    EXPECT_FLOAT_EQ(end.Y, 50);
    EXPECT_FLOAT_EQ(end.Z, 1000);

    // A camera at (1, 2, 3) whose view's top-left pixel lies 100 ahead; the cursor's pixel is (84, 34), so the
    // point under it is 84 to the right and 34 down from there.
    zqcamera camera;
    camera.Location = zqvector(1, 2, 3);
    camera.TopLeft = zqvector(-303, 226, 103);
    camera.RightVector = zqvector(1, 0, 0);
    camera.DownVector = zqvector(0, -1, 0);
    Cursor().GetPosition3DLine(start, end, &camera);
    EXPECT_FLOAT_EQ(start.X, 1);
    EXPECT_FLOAT_EQ(start.Z, 3);
    // The point under the cursor is (-219, 192, 103). Taking away the camera's position leaves
    // (-220, 190, 100), which is scaled so that the line ends 100000 from the camera.
    const float dx = -303 + 84 - 1, dy = 226 - 34 - 2, dz = 100;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Floats near 70000 lie 1/128 apart, so rounding in the scaling calls for a tolerance rather
    // than a near-exact comparison.
    EXPECT_NEAR(end.X, 1 + dx / length * 100000, 0.5);
    EXPECT_NEAR(end.Y, 2 + dy / length * 100000, 0.5);
    EXPECT_NEAR(end.Z, 3 + dz / length * 100000, 0.5);
}

TEST_F(ZQCursorTest, TheCurrentCursor)
{
    // The test has set no cursor, yet Get must return one, and the same one on each call.
    tZQCursor* first = tZQCursor::Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tZQCursor::Get(), first);
    tZQCursor::SetCursor(first, true); // making the current one current again keeps it
    EXPECT_EQ(tZQCursor::Get(), first);
    // Marks this cursor, so that the check at the end can tell it was kept and not replaced by a
    // new one.
    first->SetPosition(10, 10);

    tPlaceholder* placeholder = new tPlaceholder;
    // False leaves the first cursor alive while it is not current. With true it would be
    // destroyed, and setting it again below would install a dangling pointer. The placeholder
    // comes from new because SetCursor destroys it later.
    tZQCursor::SetCursor(placeholder, false);
    EXPECT_EQ(tZQCursor::Get(), placeholder);
    EXPECT_EQ(placeholder->GetMousePositionX(), 0.0f);
    EXPECT_TRUE(Reported("Asking the placeholder cursor's position"));
    EXPECT_EQ(placeholder->GetMousePositionY(), 0.0f);
    EXPECT_EQ(placeholder->GetMouseWheel(), 0);

    tZQCursor::SetCursor(first, true); // the placeholder is destroyed
    float x = 0, y = 0;
    tZQCursor::Get()->GetPosition(x, y);
    EXPECT_EQ(x, 10.0f);
}
