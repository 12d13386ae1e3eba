// The SDL2 device under SDL's dummy video driver: keyboard and mouse events are pushed onto SDL's queue, and a game
// controller is one of SDL's virtual joysticks.
#include "Platform/Host/Pad/SDLPad.h"
#include "Platform/TextInput/HostKeyboard.h"
#include "Platform/WPAD/KPAD.h"
#include "Platform/WPAD/WPAD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace SDLPadTests
{
// Rumble strengths (low, high) in the order SDL passes them to OnRumble. SDL takes a plain
// function pointer, so the record is a global shared by the cases, and a case must clear it before
// counting.
std::vector<std::pair<Uint16, Uint16>> s_Rumbles;

// SDL's callback for a virtual joystick's rumble; returning 0 reports success to SDL.
int SDLCALL OnRumble(void*, Uint16 low, Uint16 high)
{
    s_Rumbles.push_back({low, high});
    return 0;
}

// Each case puts input in at SDL's end, as pushed events or virtual joystick state, and looks at
// what comes out of KPADRead. SetUp makes m_Pad the device behind WPAD, so every Read goes through
// the same path as a game's poll, and the result is examined in m_Samples[0]. SDL itself is
// started once for the whole suite, while the pad is opened and closed for each case.
class SDLPadTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // Must come before SDL_Init, which picks the video driver from this variable; the last
        // argument replaces a value already set, so the cases need no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(m_Pad.Open(&error)) << error;
        // Events left over from an earlier case or raised by opening the pad would otherwise be
        // taken by this case's first Read.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        WPADHost_SetDevice(&m_Pad);
    }
    void TearDown() override
    {
        // The device is unhooked before it is closed: m_Pad dies with the fixture, and WPAD must
        // not keep a pointer to it.
        WPADHost_SetDevice(nullptr);
        m_Pad.Close();
        if (m_Virtual >= 0)
            SDL_JoystickDetachVirtual(m_Virtual);
    }

    // Only the scancode is filled in and the keycode stays 0, so keys have to be recognised by
    // their position. SDL_PushEvent does not change SDL_GetKeyboardState either: the event is the
    // only sign of the key.
    static void Key(SDL_Scancode key, bool down)
    {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = key;
        SDL_PushEvent(&e);
    }
    static void Mouse(int32_t x, int32_t y)
    {
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        SDL_PushEvent(&e);
    }
    static void WindowEvent(SDL_WindowEventID what)
    {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        SDL_PushEvent(&e);
    }
    // Goes straight onto the queue, unlike a virtual joystick's button, whose state SDL samples
    // when it updates: a press and release between two updates would leave no event there. The id
    // is the joystick's instance ID, not its device index.
    static void ControllerButton(SDL_JoystickID id, uint8_t button, bool down)
    {
        SDL_Event e = {};
        e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.which = id;
        e.cbutton.button = button;
        e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&e);
    }
    // A click carries its own position, so it can place the pointer without a motion event.
    static void MouseButton(uint8_t button, bool down, int32_t x, int32_t y)
    {
        SDL_Event e = {};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        SDL_PushEvent(&e);
    }
    // Attaches a virtual game controller with every button and axis; returns its joystick once the device has it.
    SDL_Joystick* AttachController(int32_t chan)
    {
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        // One bit for each button and axis SDL names: (1 << n) - 1 sets the n lowest bits, so n =
        // 6 gives 0x3F. SDL builds the controller's mapping from these masks.
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.name = "Test Pad";
        desc.Rumble = OnRumble;
        // The result is a device index, which detaching needs; the controller events carry an
        // instance ID instead. A second attach overwrites m_Virtual, so a case with two
        // controllers must save the first index itself.
        m_Virtual = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(m_Virtual, 0) << SDL_GetError();
        Read(0); // takes the arrival off the queue
        // Null when the channel got no controller, so callers check the pointer before using it.
        return SDL_JoystickFromInstanceID(m_Pad.GetControllerID(chan));
    }
    // One call is one poll: it takes in what was pushed since the last one and returns the number
    // of samples, which the cases expect to be 1 for a channel with a remote and 0 for one
    // without.
    int32_t Read(int32_t chan) { return KPADRead(chan, m_Samples, KPAD_MAX_SAMPLES); }

    tSDLPad m_Pad;
    // Device index of the controller TearDown has to detach, or -1 when there is none or the case
    // has detached it already.
    int m_Virtual = -1;
    KPADStatus m_Samples[KPAD_MAX_SAMPLES] = {};
};

// Tilt of a sample as the engine reads it back (pitch, roll in radians).
void Tilt(const KPADStatus& s, float* pitch, float* roll)
{
    *pitch = std::atan2(s.acc.z, -s.acc.y);
    *roll = std::atan2(s.acc.x, -s.acc.y);
}

TEST_F(SDLPadTest, KeysAreRemoteAndNunchukButtons)
{
    struct tCase
    {
        SDL_Scancode Key;
        uint32_t Button;
    };
    // Space and Return both give A. The last row is a key with no assignment, which must leave
    // hold at 0 and still yield a sample.
    const tCase cases[] = {
        {SDL_SCANCODE_LEFT, KPAD_BUTTON_LEFT},
        {SDL_SCANCODE_RIGHT, KPAD_BUTTON_RIGHT},
        {SDL_SCANCODE_UP, KPAD_BUTTON_UP},
        {SDL_SCANCODE_DOWN, KPAD_BUTTON_DOWN},
        {SDL_SCANCODE_SPACE, KPAD_BUTTON_A},
        {SDL_SCANCODE_RETURN, KPAD_BUTTON_A},
        {SDL_SCANCODE_BACKSPACE, KPAD_BUTTON_B},
        {SDL_SCANCODE_1, KPAD_BUTTON_1},
        {SDL_SCANCODE_2, KPAD_BUTTON_2},
        {SDL_SCANCODE_EQUALS, KPAD_BUTTON_PLUS},
        {SDL_SCANCODE_MINUS, KPAD_BUTTON_MINUS},
        {SDL_SCANCODE_ESCAPE, KPAD_BUTTON_HOME},
        {SDL_SCANCODE_C, KPAD_BUTTON_C},
        {SDL_SCANCODE_Z, KPAD_BUTTON_Z},
        {SDL_SCANCODE_P, 0},
    };
    for (const tCase& c : cases)
    {
        Key(c.Key, true);
        ASSERT_EQ(Read(0), 1);
        EXPECT_EQ(m_Samples[0].hold, c.Button) << SDL_GetScancodeName(c.Key);
        EXPECT_EQ(m_Samples[0].data_format, KPAD_FORMAT_NUNCHUK);
        // Let go before the next row: hold is compared as a whole, so a key still down would add
        // its bit to the next expectation.
        Key(c.Key, false);
        ASSERT_EQ(Read(0), 1);
        EXPECT_EQ(m_Samples[0].hold, 0u) << SDL_GetScancodeName(c.Key);
    }
    Key(SDL_SCANCODE_LEFT, true);
    Key(SDL_SCANCODE_SPACE, true);
    Read(0);
    EXPECT_EQ(m_Samples[0].hold, KPAD_BUTTON_LEFT | KPAD_BUTTON_A);
    EXPECT_EQ(Read(1), 0); // no controller: the other channels have no remote
}

TEST_F(SDLPadTest, WhileTheGamesKeyboardListensTheKeysTypeAndOnlyTheArrowsMove)
{
    auto Text = [](const char* pText)
    {
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        // The event is zeroed and at most size - 1 bytes are copied, so the text stays terminated
        // even when it is cut.
        std::strncpy(e.text.text, pText, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    };
    auto Typed = []
    {
        std::vector<uint16_t> chars;
        // A read of 0 means the queue is empty, so this returns everything typed since the last
        // call and leaves nothing for the next.
        for (uint16_t c = HostKeyboard_Read(); c != 0; c = HostKeyboard_Read())
            chars.push_back(c);
        return chars;
    };
    HostKeyboard_Listen(true);
    // As SDL reports typing: the key, then the text it typed.
    Key(SDL_SCANCODE_Z, true);
    Text("Zo\xC3\xAB!"); // "Zoë!"
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_RETURN, true);
    Key(SDL_SCANCODE_BACKSPACE, true);
    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_LEFT, true);
    ASSERT_EQ(Read(0), 1);
    EXPECT_EQ(m_Samples[0].hold, KPAD_BUTTON_LEFT) << "no Nunchuk Z, no A, B or HOME: only the arrow";
    EXPECT_EQ(m_Samples[0].ex_status.fs.stick.x, 0.0f) << "typing an A moves no stick";
    // Characters come from the text event and only the editing keys come from key events: the A
    // key, pushed with no text after it, adds nothing. The two bytes C3 AB become the one
    // character (3 << 6) | 0x2B = 0xEB.
    EXPECT_EQ(Typed(), (std::vector<uint16_t>{'Z', 'o', 0xEB, '!', HOSTKEY_ENTER, HOSTKEY_BACKSPACE, HOSTKEY_ESCAPE}));
    for (SDL_Scancode key : {SDL_SCANCODE_Z, SDL_SCANCODE_A, SDL_SCANCODE_RETURN, SDL_SCANCODE_BACKSPACE,
                             SDL_SCANCODE_ESCAPE, SDL_SCANCODE_LEFT})
        Key(key, false);
    Read(0);
    EXPECT_EQ(m_Samples[0].hold, 0u);

    // Not listening: text goes nowhere and the keys are buttons again.
    HostKeyboard_Listen(false);
    Text("x");
    Key(SDL_SCANCODE_RETURN, true);
    Read(0);
    EXPECT_EQ(m_Samples[0].hold, KPAD_BUTTON_A);
    EXPECT_TRUE(Typed().empty());
    Key(SDL_SCANCODE_RETURN, false);
    Read(0);
}

// Calls the keyboard queue directly, with no pad or SDL events. Its listening state belongs to the
// whole program, so the case leaves it switched off for those after it.
TEST(HostKeyboard, UTF8TextBecomesCharactersOfTheBasicPlaneAndTheQueueIsBounded)
{
    HostKeyboard_Listen(true);
    // Two-, three- and four-byte characters, an overlong form, a surrogate, a stray continuation byte.
    HostKeyboard_PushUTF8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xA4\xC0\xAF\xED\xA0\x80\x80" "b");
    std::vector<uint16_t> chars;
    for (uint16_t c = HostKeyboard_Read(); c != 0; c = HostKeyboard_Read())
        chars.push_back(c);
    // The four-byte character is U+1F3A4, too large for 16 bits, and is dropped rather than split
    // into surrogates. The malformed sequences are dropped as well, and the final b shows that
    // decoding goes on after them.
    EXPECT_EQ(chars, (std::vector<uint16_t>{'a', 0xE9, 0x20AC, 'b'}));
    // 100 characters go into a queue that keeps 64. None of them is 0, which the reading loop
    // would take for the end.
    for (int i = 0; i < 100; ++i)
        HostKeyboard_Push(static_cast<uint16_t>('A' + i % 26));
    int read = 0;
    while (HostKeyboard_Read() != 0)
        ++read;
    EXPECT_EQ(read, 64) << "the first 64 are kept";
    HostKeyboard_Push('q');
    HostKeyboard_Listen(false);
    EXPECT_EQ(HostKeyboard_Read(), 0) << "stopping forgets what was not read";
    HostKeyboard_Push('r');
    EXPECT_EQ(HostKeyboard_Read(), 0) << "nothing is taken while not listening";
}

TEST_F(SDLPadTest, KeysMoveTheNunchukStickAndTiltAndShakeTheRemote)
{
    ASSERT_EQ(Read(0), 1);
    // Started at 1 so that the zeros checked below must come from Tilt. At rest gravity is acc.y =
    // -1, and both angles are atan2(0, 1) = 0.
    float pitch = 1, roll = 1;
    Tilt(m_Samples[0], &pitch, &roll);
    EXPECT_NEAR(pitch, 0.0f, 1e-6f);
    EXPECT_NEAR(roll, 0.0f, 1e-6f);
    EXPECT_NEAR(m_Samples[0].acc_value, 1.0f, 1e-6f);

    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_W, true);
    Key(SDL_SCANCODE_E, true);
    Key(SDL_SCANCODE_R, true);
    ASSERT_EQ(Read(0), 1);
    EXPECT_FLOAT_EQ(m_Samples[0].ex_status.fs.stick.x, -1.0f);
    EXPECT_FLOAT_EQ(m_Samples[0].ex_status.fs.stick.y, 1.0f);
    Tilt(m_Samples[0], &pitch, &roll);
    // Pi / 4, or 45 degrees, for both angles while E and R are held together: acc.x and acc.z each
    // equal -acc.y.
    EXPECT_NEAR(pitch, 0.7853982f, 1e-5f);
    EXPECT_NEAR(roll, 0.7853982f, 1e-5f);
    EXPECT_EQ(m_Samples[0].hold, 0u);

    Key(SDL_SCANCODE_TAB, true);
    Read(0);
    const float first = m_Samples[0].acc.x;
    Read(0);
    // The shake moves acc.x by 5 from one poll to the next. The tilt keys are still down, but
    // their share is the same in both samples and cancels; fabs makes it irrelevant which way the
    // first poll went.
    EXPECT_NEAR(std::fabs(first - m_Samples[0].acc.x), 5.0f, 1e-5f);
    EXPECT_GT(m_Samples[0].acc_speed, 4.9f);
}

TEST_F(SDLPadTest, TheMouseIsThePointerAndItsButtonsAreAAndB)
{
    ASSERT_EQ(Read(0), 1);
    EXPECT_EQ(m_Samples[0].dpd_valid_fg, 0); // no mouse seen yet

    // Positions are scaled by this size, so it is set before the mouse moves.
    m_Pad.SetViewSize(800, 600);
    WindowEvent(SDL_WINDOWEVENT_ENTER);
    Mouse(400, 300);
    // The first motion only tells where the mouse is; this second one counts as a move and makes
    // the pointer valid.
    Mouse(0, 599);
    Read(0);
    EXPECT_GT(m_Samples[0].dpd_valid_fg, 0);
    // A pixel's centre is mapped to -1..1 by (2 * p + 1) / size - 1: x = 0 of 800 gives 1/800 - 1,
    // and y = 599 of 600 gives 1199/600 - 1 = 1 - 1/600.
    EXPECT_FLOAT_EQ(m_Samples[0].pos.x, 1.0f / 800.0f - 1.0f);
    EXPECT_FLOAT_EQ(m_Samples[0].pos.y, 1.0f - 1.0f / 600.0f);

    MouseButton(SDL_BUTTON_LEFT, true, 400, 300);
    MouseButton(SDL_BUTTON_RIGHT, true, 400, 300);
    Read(0);
    EXPECT_EQ(m_Samples[0].hold, KPAD_BUTTON_A | KPAD_BUTTON_B);
    // Not exactly 0, because pixel 400 of 800 has its centre at 801/800 - 1 = 0.00125.
    EXPECT_NEAR(m_Samples[0].pos.x, 0.0f, 0.01f);
    MouseButton(SDL_BUTTON_LEFT, false, 400, 300);
    Read(0);
    EXPECT_EQ(m_Samples[0].hold, KPAD_BUTTON_B);

    Mouse(800, 300); // off the right edge
    Read(0);
    EXPECT_EQ(m_Samples[0].dpd_valid_fg, 0);
}

// The pointer is off the screen while the mouse is outside the window or has not moved since the window opened: a
// window that opens under a still mouse is told where it is (at the window's centre when both are centred), and
// SDL keeps the last position inside the window when the mouse leaves.
TEST_F(SDLPadTest, ThePointerIsOffWhileTheMouseIsOutsideOrHasNotMoved)
{
    struct tStep
    {
        const char* What;
        SDL_WindowEventID Window; // 0: none
        int32_t X, Y;             // -1: no motion
        bool Valid;
    };
    const tStep steps[] = {
        {"the window opens under a still mouse", SDL_WINDOWEVENT_ENTER, 320, 240, false},
        {"still there a poll later", SDL_WINDOWEVENT_NONE, -1, -1, false},
        {"the mouse moves inside", SDL_WINDOWEVENT_NONE, 330, 250, true},
        {"it leaves: SDL's last position is at the edge", SDL_WINDOWEVENT_LEAVE, 639, 479, false},
        {"outside, a poll later", SDL_WINDOWEVENT_NONE, -1, -1, false},
        {"it comes back", SDL_WINDOWEVENT_ENTER, 5, 6, true},
    };
    for (const tStep& step : steps)
    {
        // The motion is pushed ahead of the window event, so in the leaving step the position 639,
        // 479 is already known, and inside the view, when the leave arrives. The leave alone has
        // to turn the pointer off.
        if (step.X >= 0)
            Mouse(step.X, step.Y);
        if (step.Window != SDL_WINDOWEVENT_NONE)
            WindowEvent(step.Window);
        // The window takes its events off the queue before the device reads (as a frame's presentation does).
        SDL_PumpEvents();
        // With the window events gone from the queue, Read passes only if the device noticed the
        // enter or leave as it was pushed; a device that looked for them while polling would miss
        // them.
        SDL_FlushEvent(SDL_WINDOWEVENT);
        ASSERT_EQ(Read(0), 1) << step.What;
        EXPECT_EQ(m_Samples[0].dpd_valid_fg > 0, step.Valid) << step.What;
        if (step.Valid)
        {
            // The view is 640 x 480 here, with no SetViewSize call: x = 330 gives 661/640 - 1 =
            // 0.0328.
            EXPECT_FLOAT_EQ(m_Samples[0].pos.x, (2.0f * step.X + 1.0f) / 640.0f - 1.0f) << step.What;
            EXPECT_FLOAT_EQ(m_Samples[0].pos.y, (2.0f * step.Y + 1.0f) / 480.0f - 1.0f) << step.What;
        }
    }
}

TEST_F(SDLPadTest, AClickPointsWhereTheMouseIsWithoutAMove)
{
    WindowEvent(SDL_WINDOWEVENT_ENTER);
    Mouse(320, 240);
    Read(0);
    // Entering with one motion is the window opening under a still mouse, so the pointer is still
    // off; the click below at the same spot turns it on.
    EXPECT_EQ(m_Samples[0].dpd_valid_fg, 0);
    MouseButton(SDL_BUTTON_LEFT, true, 320, 240);
    Read(0);
    EXPECT_GT(m_Samples[0].dpd_valid_fg, 0);
    EXPECT_EQ(m_Samples[0].hold, KPAD_BUTTON_A);
}

// A key, mouse button or controller button pressed and let go between two polls is held at the first poll and let
// go at the next: no tap is lost however short.
TEST_F(SDLPadTest, APressAndReleaseWithinOnePollIsHeldForOnePoll)
{
    ASSERT_NE(AttachController(0), nullptr) << SDL_GetError();
    const SDL_JoystickID controller = m_Pad.GetControllerID(0);
    struct tCase
    {
        const char* What;
        // A plain function pointer is enough, since the lambdas capture nothing and the fixture's
        // event helpers are static.
        void (*Tap)(SDL_JoystickID controller);
        uint32_t Button;
    };
    const tCase cases[] = {
        {"Return", [](SDL_JoystickID) { Key(SDL_SCANCODE_RETURN, true), Key(SDL_SCANCODE_RETURN, false); },
         KPAD_BUTTON_A},
        {"Down", [](SDL_JoystickID) { Key(SDL_SCANCODE_DOWN, true), Key(SDL_SCANCODE_DOWN, false); }, KPAD_BUTTON_DOWN},
        {"left mouse button",
         [](SDL_JoystickID)
         { MouseButton(SDL_BUTTON_LEFT, true, 10, 10), MouseButton(SDL_BUTTON_LEFT, false, 10, 10); },
         KPAD_BUTTON_A},
        {"controller B",
         [](SDL_JoystickID id)
         { ControllerButton(id, SDL_CONTROLLER_BUTTON_B, true), ControllerButton(id, SDL_CONTROLLER_BUTTON_B, false); },
         KPAD_BUTTON_B},
    };
    for (const tCase& c : cases)
    {
        // Both events are queued before the Read, so a device that kept only the latest state
        // would see nothing but the release.
        c.Tap(controller);
        ASSERT_EQ(Read(0), 1) << c.What;
        EXPECT_EQ(m_Samples[0].hold, c.Button) << c.What;
        EXPECT_EQ(m_Samples[0].trig, c.Button) << c.What;
        // No new input is pushed before this poll: the release held over from the tap is delivered
        // here, together with its release bit.
        ASSERT_EQ(Read(0), 1) << c.What;
        EXPECT_EQ(m_Samples[0].hold, 0u) << c.What;
        EXPECT_EQ(m_Samples[0].release, c.Button) << c.What;
    }

    // Eight quick taps of one key, one per poll: eight presses seen.
    int presses = 0;
    for (int i = 0; i < 8; ++i)
    {
        Key(SDL_SCANCODE_SPACE, true);
        Key(SDL_SCANCODE_SPACE, false);
        Read(0);
        presses += (m_Samples[0].trig & KPAD_BUTTON_A) != 0;
        // Delivers the held-over release, so that the next tap is a fresh press with its own trig.
        Read(0);
    }
    EXPECT_EQ(presses, 8);

    // A key held across polls stays held; let go, it is released at the next poll.
    Key(SDL_SCANCODE_1, true);
    Read(0);
    // The second poll tells a held key from a tap, which would be let go here.
    Read(0);
    EXPECT_EQ(m_Samples[0].hold, KPAD_BUTTON_1);
    Key(SDL_SCANCODE_1, false);
    Read(0);
    EXPECT_EQ(m_Samples[0].hold, 0u);

    // A stick key tapped within a poll moves the stick for that poll.
    Key(SDL_SCANCODE_D, true);
    Key(SDL_SCANCODE_D, false);
    Read(0);
    EXPECT_FLOAT_EQ(m_Samples[0].ex_status.fs.stick.x, 1.0f);
    Read(0);
    EXPECT_FLOAT_EQ(m_Samples[0].ex_status.fs.stick.x, 0.0f);
}

TEST_F(SDLPadTest, ADisconnectedKeyboardRemoteReturnsWithTheNextPress)
{
    ASSERT_EQ(Read(0), 1);
    WPADDisconnect(0);
    EXPECT_EQ(Read(0), 0);
    // Q is never released, so it is still down when the 1 key brings the remote back, and hold
    // must show the 1 button alone.
    Key(SDL_SCANCODE_Q, true); // a motion key is no button press
    EXPECT_EQ(Read(0), 0);
    Key(SDL_SCANCODE_1, true);
    ASSERT_EQ(Read(0), 1);
    EXPECT_EQ(m_Samples[0].hold, KPAD_BUTTON_1);
    // The press that reconnects the remote is not used up by doing so: the same poll reports it as
    // newly pressed.
    EXPECT_EQ(m_Samples[0].trig, KPAD_BUTTON_1);
}

TEST_F(SDLPadTest, AGameControllerIsARemoteWithItsButtonsSticksAndRumble)
{
    SDL_Joystick* joystick = AttachController(0);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();

    struct tCase
    {
        int Button;
        uint32_t Expected;
    };
    const tCase cases[] = {
        {SDL_CONTROLLER_BUTTON_A, KPAD_BUTTON_A},
        {SDL_CONTROLLER_BUTTON_B, KPAD_BUTTON_B},
        {SDL_CONTROLLER_BUTTON_X, KPAD_BUTTON_1},
        {SDL_CONTROLLER_BUTTON_Y, KPAD_BUTTON_2},
        {SDL_CONTROLLER_BUTTON_BACK, KPAD_BUTTON_MINUS},
        {SDL_CONTROLLER_BUTTON_START, KPAD_BUTTON_PLUS},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, KPAD_BUTTON_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, KPAD_BUTTON_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, KPAD_BUTTON_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, KPAD_BUTTON_RIGHT},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, KPAD_BUTTON_C},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, KPAD_BUTTON_Z},
        {SDL_CONTROLLER_BUTTON_GUIDE, KPAD_BUTTON_HOME}, // last: SDL holds back a quick release of this one
    };
    for (const tCase& c : cases)
    {
        // This only stores the state; it becomes an event when SDL next updates its joysticks,
        // which happens inside the Read that follows.
        SDL_JoystickSetVirtualButton(joystick, c.Button, 1);
        ASSERT_EQ(Read(0), 1);
        EXPECT_EQ(m_Samples[0].hold, c.Expected) << c.Button;
        SDL_JoystickSetVirtualButton(joystick, c.Button, 0);
        Read(0);
        if (c.Button != SDL_CONTROLLER_BUTTON_GUIDE)
        {
            EXPECT_EQ(m_Samples[0].hold, 0u) << c.Button;
        }
    }
    // Stands in for the HOME button's release, which SDL delays, so the case need not wait. It
    // must name the controller's instance ID to count for channel 0.
    SDL_Event release = {};
    release.type = SDL_CONTROLLERBUTTONUP;
    release.cbutton.which = m_Pad.GetControllerID(0);
    release.cbutton.button = SDL_CONTROLLER_BUTTON_GUIDE;
    SDL_PushEvent(&release);
    Read(0);
    EXPECT_EQ(m_Samples[0].hold, 0u);

    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    // SDL's vertical axis grows downward and the Nunchuk stick's upward, so the sign turns over.
    // Both ends of the range, 32767 and -32768, must give a full 1.0.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768); // pushed up
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    Read(0);
    EXPECT_FLOAT_EQ(m_Samples[0].ex_status.fs.stick.x, 1.0f);
    EXPECT_FLOAT_EQ(m_Samples[0].ex_status.fs.stick.y, 1.0f);
    float pitch = 0, roll = 0;
    Tilt(m_Samples[0], &pitch, &roll);
    // Minus pi / 3: the right stick fully to the left rolls the remote by 60 degrees, further than
    // the 45 degrees of the tilt keys, and leaves pitch alone.
    EXPECT_NEAR(roll, -1.0471976f, 1e-5f);
    EXPECT_NEAR(pitch, 0.0f, 1e-6f);

    s_Rumbles.clear();
    WPADControlMotor(0, WPAD_MOTOR_ON);
    WPADControlMotor(0, WPAD_MOTOR_OFF);
    // An ASSERT, because the elements are indexed next. Both motor calls must reach the controller
    // at once, with no Read between them.
    ASSERT_EQ(s_Rumbles.size(), 2u);
    EXPECT_EQ(s_Rumbles[0], std::make_pair(Uint16(0xFFFF), Uint16(0xFFFF)));
    EXPECT_EQ(s_Rumbles[1], std::make_pair(Uint16(0), Uint16(0)));

    // An accelerometer, where the controller reports one, replaces the synthetic tilt.
    SDL_Event e = {};
    e.type = SDL_CONTROLLERSENSORUPDATE;
    e.csensor.which = m_Pad.GetControllerID(0);
    e.csensor.sensor = SDL_SENSOR_ACCEL;
    e.csensor.data[0] = 0.0f;
    // SDL reports metres per second squared, and 9.80665 is 1 g. The samples are in g with y and z
    // reversed, giving -1 and 1; the synthetic tilt at this point has no pitch, so its z would be
    // about 0.
    e.csensor.data[1] = 9.80665f;
    e.csensor.data[2] = -9.80665f;
    SDL_PushEvent(&e);
    Read(0);
    EXPECT_FLOAT_EQ(m_Samples[0].acc.y, -1.0f);
    EXPECT_FLOAT_EQ(m_Samples[0].acc.z, 1.0f);

    SDL_JoystickDetachVirtual(m_Virtual);
    // Already detached, so TearDown must not do it again.
    m_Virtual = -1;
    // The removal is an event too: the channel is given up only once a poll has taken it.
    Read(0);
    EXPECT_EQ(m_Pad.GetControllerID(0), -1);
}

TEST_F(SDLPadTest, ControllersFillTheChannelsInOrderOfArrival)
{
    SDL_Joystick* first = AttachController(0);
    // Saved because the second attach overwrites m_Virtual.
    const int firstIndex = m_Virtual;
    m_Virtual = -1;
    SDL_Joystick* second = AttachController(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Only the second controller's button goes down, so finding B on channel 1 shows which
    // joystick that channel reads.
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_B, 1);
    ASSERT_EQ(Read(1), 1);
    EXPECT_EQ(m_Samples[0].hold, KPAD_BUTTON_B);
    EXPECT_EQ(Read(2), 0);

    WPADInfo info = {};
    EXPECT_TRUE(m_Pad.GetInfo(1, &info));
    EXPECT_FALSE(m_Pad.GetInfo(2, &info));
    SDL_JoystickDetachVirtual(firstIndex);
}

} // namespace SDLPadTests
