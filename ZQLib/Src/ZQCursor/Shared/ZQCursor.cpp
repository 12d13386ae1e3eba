/*
 * Keeps one current cursor, made on first request, and turns input into a clamped position on the
 * virtual screen. Poll saves the old position, then either reads an input user's sample or builds
 * one from the mouse state fed in since the last poll. Both ways fill the same read data, so
 * GetButtons and GetMouseWheel need not know the source. Mouse coordinates count from the corner
 * of the frame buffer and differ from virtual ones by the margins.
 */
#include "ZQCursor/ZQCursor.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

tZQCursor* tZQCursor::m_pCursor = nullptr;

namespace
{
// Indexed in the argument order of SetMouseButtons. The first and fourth entries carry two bits,
// so one press reports the button and its menu action together.
constexpr uint32_t kMouseButtonActions[5] = {
    tZQInput::ACTION_BUTTON1 | tZQInput::ACTION_SELECT, tZQInput::ACTION_BUTTON2, tZQInput::ACTION_BUTTON3,
    tZQInput::ACTION_BUTTON4 | tZQInput::ACTION_BACK,   tZQInput::ACTION_BUTTON5,
};
constexpr float kMinMouseValue = 0.003921569f; // 1/255

// Where the 640 by 480 virtual screen starts in the frame buffer, in whole pixels.
float MarginX()
{
    // The halving is done in integers: a width of 608 gives 16, and 607 gives 16 too. A buffer
    // wider than 640 gives a negative margin.
    return static_cast<float>((640 - __ZQScreen.Width) / 2);
}

float MarginY()
{
    return static_cast<float>((480 - __ZQScreen.Height) / 2);
}
} // namespace

// ---- The current cursor ----------------------------------------------------------------------------------------

tZQCursor* tZQCursor::Get()
{
    if (!m_pCursor)
        m_pCursor = New();
    return m_pCursor;
}

void tZQCursor::SetCursor(tZQCursor* cursor, bool deleteOld)
{
    if (deleteOld && m_pCursor && m_pCursor != cursor)
    {
        // The pointer is cleared before the delete, so nothing run by the destructor can reach the
        // dying cursor through it.
        tZQCursor* old = m_pCursor;
        m_pCursor = nullptr;
        delete old;
    }
    m_pCursor = cursor;
}

tZQCursor* tZQCursor::New()
{
    // 16-byte alignment.
    return ZQNEW(tZODov::NORMAL | 0x400) tZQCursorI;
}

tZQCursor::~tZQCursor()
{
    // Destroying a cursor that is not current leaves the current one alone. Otherwise the next Get
    // makes a new one.
    if (m_pCursor == this)
        m_pCursor = nullptr;
}

float tZQCursor::GetMousePositionX()
{
    ZQASSERTL(false, ASSERT_DEFAULT, "Asking the placeholder cursor's position");
    return 0.0f;
}

// ---- The engine's cursor ---------------------------------------------------------------------------------------

tZQCursorI::tZQCursorI()
{
    // The bounds match the visible part of the virtual screen: a width of 608 allows x from 16 to
    // 624.
    const int32_t halfWidth = __ZQScreen.Width / 2;
    const int32_t halfHeight = __ZQScreen.Height / 2;
    m_BoundMinX = static_cast<float>(320 - halfWidth);
    m_BoundMaxX = static_cast<float>(320 + halfWidth);
    m_BoundMinY = static_cast<float>(240 - halfHeight);
    m_BoundMaxY = static_cast<float>(240 + halfHeight);
}

void tZQCursorI::SetInputs(tZQInput::tIndex left, tZQInput::tIndex right, tZQInput::tIndex up, tZQInput::tIndex down)
{
    m_Left = left;
    m_Right = right;
    m_Up = up;
    m_Down = down;
}

void tZQCursorI::SetBounds(float minX, float maxX, float minY, float maxY)
{
    // The position is not clamped here; new bounds take hold at the next SetPosition or Poll.
    m_BoundMinX = minX;
    m_BoundMaxX = maxX;
    m_BoundMinY = minY;
    m_BoundMaxY = maxY;
}

void tZQCursorI::SetPosition(float x, float y)
{
    m_PosX = x;
    m_PosY = y;
    Clamp();
}

void tZQCursorI::SetSpeed(float x, float y)
{
    m_SpeedX = x;
    m_SpeedY = y;
}

void tZQCursorI::GetPosition(float& x, float& y)
{
    x = m_PosX;
    y = m_PosY;
}

void tZQCursorI::Clamp()
{
    if (m_PosX < m_BoundMinX)
        m_PosX = m_BoundMinX;
    else if (m_PosX > m_BoundMaxX)
        m_PosX = m_BoundMaxX;
    if (m_PosY < m_BoundMinY)
        m_PosY = m_BoundMinY;
    else if (m_PosY > m_BoundMaxY)
        m_PosY = m_BoundMaxY;
}

void tZQCursorI::SetMousePosition(float x, float y)
{
    m_MouseInside = true;
    m_MouseX = x;
    m_MouseY = y;
}

void tZQCursorI::CopyMouseData(tZQCursor* other)
{
    // The inside flag, the wheel movement and the old position used for deltas stay this cursor's
    // own.
    m_MouseX = other->GetMousePositionX();
    m_MouseY = other->GetMousePositionY();
    m_MouseButtons = other->GetMouseButtons();
    m_MouseClear = other->GetMouseClearButtons();
}

void tZQCursorI::SetMouseButtons(bool first, bool second, bool third, bool fourth, bool fifth)
{
    const bool down[5] = {first, second, third, fourth, fifth};
    // Releases are noted, not applied: PollMouse drops these bits after it has reported them.
    // Starting from zero lets a new press cancel a release still waiting.
    m_MouseClear = 0;
    for (int32_t i = 0; i < 5; ++i)
    {
        if (down[i])
            m_MouseButtons |= kMouseButtonActions[i];
        else
            m_MouseClear |= kMouseButtonActions[i];
    }
}

int32_t tZQCursorI::GetMouseWheel()
{
    const float* values = m_MouseReadData.m_AnalogueValues;
    // The sign is the reverse of SetMouseWheel's: a movement of -2 presses button 7 with value 2
    // and reads back as 2. Fractions are cut off.
    return static_cast<int32_t>(values[tZQInput::INDEX_BUTTON7] - values[tZQInput::INDEX_BUTTON8]);
}

void tZQCursorI::Poll()
{
    // Saved before the position changes, because HasMoved compares the two.
    m_PrevPosX = m_PosX;
    m_PrevPosY = m_PosY;
    if (m_ZQInputUser >= 0)
        PollUser();
    else
        PollMouse();
}

void tZQCursorI::PollUser()
{
    tZQInput::tUser* user = tZQInput::Get()->GetUser(static_cast<uint32_t>(m_ZQInputUser));
    // Without a user the position and the last sample stay as they were.
    if (!user)
        return;
    m_MouseReadData = *user->ReadInput();
    if (m_MouseReadData.m_ValidCursorRead)
    {
        m_PosX = m_MouseReadData.m_XCursor;
        m_PosY = m_MouseReadData.m_YCursor;
        // Keeps the mouse coordinates in step with the pointer: x 320 with a margin of 16 is
        // stored as 304.
        m_MouseX = m_PosX - MarginX();
        m_MouseY = m_PosY - MarginY();
    }
    else if (m_bPadCursorEmulation)
    {
        // Stick up moves the cursor up the screen.
        m_PosX += m_MouseReadData.m_XOffset * m_SpeedX;
        m_PosY -= m_MouseReadData.m_YOffset * m_SpeedY;
    }
    Clamp();
}

void tZQCursorI::MouseAxis(float delta, float speed, tZQInput::tIndex negative, tZQInput::tIndex positive)
{
    float* values = m_MouseReadData.m_AnalogueValues;
    if (delta == 0.0f)
    {
        values[negative] = 0.0f;
        values[positive] = 0.0f;
        return;
    }
    const tZQInput::tIndex pressed = delta < 0.0f ? negative : positive;
    const tZQInput::tIndex other = delta < 0.0f ? positive : negative;
    // Both branches give a positive value when the speed is positive: with speed 20, a delta of -5
    // presses the negative index with 0.25, and a delta of 30 is cut to 1.
    float v = delta < 0.0f ? delta / -speed : delta / speed;
    if (v < kMinMouseValue)
        v = kMinMouseValue;
    else if (v > 1.0f)
        v = 1.0f;
    values[pressed] = v;
    values[other] = 0.0f;
    m_MouseReadData.m_Pressed |= 1u << pressed;
}

void tZQCursorI::PollMouse()
{
    // A plain assignment, so direction and wheel bits of the previous poll are wiped before new
    // ones are added.
    m_MouseReadData.m_Pressed = m_MouseButtons;
    m_PosX = m_MouseX + MarginX();
    m_PosY = m_MouseY + MarginY();

    const float dx = m_PosX - m_MouseOldX;
    // Stored before Clamp, so pushing the mouse on past a bound still counts as movement.
    m_MouseOldX = m_PosX;
    MouseAxis(dx, m_SpeedX, m_Left, m_Right);
    const float dy = m_PosY - m_MouseOldY;
    m_MouseOldY = m_PosY;
    MouseAxis(dy, m_SpeedY, m_Up, m_Down);
    Clamp();

    float* values = m_MouseReadData.m_AnalogueValues;
    values[tZQInput::INDEX_BUTTON7] = 0.0f;
    values[tZQInput::INDEX_BUTTON8] = 0.0f;
    if (m_MouseWheel < 0.0f)
    {
        m_MouseReadData.m_Pressed |= tZQInput::ACTION_BUTTON7;
        values[tZQInput::INDEX_BUTTON7] = -m_MouseWheel;
    }
    else if (m_MouseWheel > 0.0f)
    {
        m_MouseReadData.m_Pressed |= tZQInput::ACTION_BUTTON8;
        values[tZQInput::INDEX_BUTTON8] = m_MouseWheel;
    }
    // SetMouseWheel adds up movement between polls, so it must restart from zero once reported.
    m_MouseWheel = 0.0f;

    // A button pressed and let go between two polls is held for exactly one poll.
    m_MouseButtons &= ~m_MouseClear;
    m_MouseClear = 0;
}

void tZQCursorI::GetPosition3DLine(zqvector& start, zqvector& end, const zqcamera* camera)
{
    if (!camera)
    {
        start = zqvector(m_PosX, m_PosY, -1000.0f);
        end = zqvector(m_PosX, m_PosY, 1000.0f);
        return;
    }
    const float fx = m_PosX - 0.5f * static_cast<float>(640 - __ZQScreen.Width);
    const float fy = m_PosY - 0.5f * static_cast<float>(480 - __ZQScreen.Height);
    zqvector right(0.0f), down(0.0f), point(0.0f), direction(0.0f);
    ZQVector_Scale(&right, &camera->RightVector, fx);
    ZQVector_Scale(&down, &camera->DownVector, fy);
    ZQVector_Add(&point, &camera->TopLeft, &right);
    ZQVector_Add(&point, &point, &down);
    // The line runs from the camera through the pointer's spot on the view plane, found by
    // stepping right and down from TopLeft.
    ZQVector_Sub(&direction, &point, &camera->Location);
    ZQVector_Normalise(&direction);
    ZQVector_Scale(&direction, &direction, 100000.0f);
    start = camera->Location;
    ZQVector_Add(&end, &camera->Location, &direction);
}
