/*
 * Turns SDL2 keyboard, mouse and game controller events into Wii Remote samples. Pump drains the
 * queued input events into state that lasts between reads: what is held, what was pressed since
 * the last read, the axes and the mouse position. Read pumps, then merges that state into one
 * sample for its channel. Controllers take the channels from 0 up, and channel 0 also carries the
 * keyboard and mouse while the pad is open. A disconnected channel stays silent until a button
 * press or a newly added controller brings it back.
 */
#include "Platform/Host/Pad/SDLPad.h"

#include "Platform/TextInput/HostKeyboard.h"

#include <cmath>

namespace
{
// Keys that move the Nunchuk stick or the remote rather than press a button.
enum eKeyMotion : uint32_t
{
    // One bit for each motion, so that keys held together combine in one mask.
    KEY_STICK_LEFT = 1 << 0,
    KEY_STICK_RIGHT = 1 << 1,
    KEY_STICK_UP = 1 << 2,
    KEY_STICK_DOWN = 1 << 3,
    KEY_ROLL_LEFT = 1 << 4,
    KEY_ROLL_RIGHT = 1 << 5,
    KEY_PITCH_UP = 1 << 6,
    KEY_PITCH_DOWN = 1 << 7,
    KEY_SHAKE = 1 << 8,
};

// The button a key stands for, or 0, which changes nothing when it is merged into a mask.
uint32_t KeyButton(SDL_Scancode key)
{
    switch (key)
    {
    case SDL_SCANCODE_LEFT:
        return KPAD_BUTTON_LEFT;
    case SDL_SCANCODE_RIGHT:
        return KPAD_BUTTON_RIGHT;
    case SDL_SCANCODE_UP:
        return KPAD_BUTTON_UP;
    case SDL_SCANCODE_DOWN:
        return KPAD_BUTTON_DOWN;
    case SDL_SCANCODE_SPACE:
    case SDL_SCANCODE_RETURN:
        return KPAD_BUTTON_A;
    case SDL_SCANCODE_BACKSPACE:
        return KPAD_BUTTON_B;
    case SDL_SCANCODE_1:
        return KPAD_BUTTON_1;
    case SDL_SCANCODE_2:
        return KPAD_BUTTON_2;
    case SDL_SCANCODE_EQUALS:
    case SDL_SCANCODE_KP_PLUS:
        return KPAD_BUTTON_PLUS;
    case SDL_SCANCODE_MINUS:
    case SDL_SCANCODE_KP_MINUS:
        return KPAD_BUTTON_MINUS;
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_HOME:
        return KPAD_BUTTON_HOME;
    case SDL_SCANCODE_C:
        return KPAD_BUTTON_C;
    case SDL_SCANCODE_Z:
        return KPAD_BUTTON_Z;
    default:
        return 0;
    }
}

bool IsArrow(SDL_Scancode key)
{
    return key == SDL_SCANCODE_LEFT || key == SDL_SCANCODE_RIGHT || key == SDL_SCANCODE_UP || key == SDL_SCANCODE_DOWN;
}

// The keys that edit typed text rather than type (0 for the others).
uint16_t EditKey(SDL_Scancode key)
{
    switch (key)
    {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return HOSTKEY_ENTER;
    case SDL_SCANCODE_BACKSPACE:
        return HOSTKEY_BACKSPACE;
    case SDL_SCANCODE_ESCAPE:
        return HOSTKEY_ESCAPE;
    default:
        return 0;
    }
}

// The motion bit of a key, or 0. No key is both here and in KeyButton, so a key either presses or
// moves.
uint32_t KeyMotion(SDL_Scancode key)
{
    switch (key)
    {
    case SDL_SCANCODE_A:
        return KEY_STICK_LEFT;
    case SDL_SCANCODE_D:
        return KEY_STICK_RIGHT;
    case SDL_SCANCODE_W:
        return KEY_STICK_UP;
    case SDL_SCANCODE_S:
        return KEY_STICK_DOWN;
    case SDL_SCANCODE_Q:
        return KEY_ROLL_LEFT;
    case SDL_SCANCODE_E:
        return KEY_ROLL_RIGHT;
    case SDL_SCANCODE_R:
        return KEY_PITCH_UP;
    case SDL_SCANCODE_F:
        return KEY_PITCH_DOWN;
    case SDL_SCANCODE_TAB:
        return KEY_SHAKE;
    default:
        return 0;
    }
}

// Controller buttons without a counterpart, such as the stick clicks, give 0: they hold nothing
// and do not wake a suspended remote.
uint32_t ControllerButton(uint8_t button)
{
    switch (button)
    {
    case SDL_CONTROLLER_BUTTON_A:
        return KPAD_BUTTON_A;
    case SDL_CONTROLLER_BUTTON_B:
        return KPAD_BUTTON_B;
    case SDL_CONTROLLER_BUTTON_X:
        return KPAD_BUTTON_1;
    case SDL_CONTROLLER_BUTTON_Y:
        return KPAD_BUTTON_2;
    case SDL_CONTROLLER_BUTTON_BACK:
        return KPAD_BUTTON_MINUS;
    case SDL_CONTROLLER_BUTTON_START:
        return KPAD_BUTTON_PLUS;
    case SDL_CONTROLLER_BUTTON_GUIDE:
        return KPAD_BUTTON_HOME;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return KPAD_BUTTON_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return KPAD_BUTTON_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return KPAD_BUTTON_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return KPAD_BUTTON_RIGHT;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return KPAD_BUTTON_C;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return KPAD_BUTTON_Z;
    default:
        return 0;
    }
}

float AxisValue(int16_t raw)
{
    // The raw range is lopsided: 32767 gives 1.0, but -32768 would give about -1.00003, so the low
    // end is clamped.
    const float v = static_cast<float>(raw) / 32767.0f;
    return v < -1.0f ? -1.0f : v;
}

// The acceleration of a remote held still at the given pitch and roll (radians, below a quarter turn): the tilt
// that the engine reads back from it is the same pitch and roll.
KPADVec3 TiltAcc(float pitch, float roll)
{
    // With y at -1, x and z are the tangents of the two angles; dividing by the length brings the
    // whole to 1 g. Level gives (0, -1, 0); a roll of an eighth of a turn gives (1, -1, 0) /
    // 1.414, about (0.707, -0.707, 0). The tangent grows without bound towards a quarter turn,
    // hence the limit on the angles.
    const float x = std::tan(roll), y = -1.0f, z = std::tan(pitch);
    const float length = std::sqrt(x * x + y * y + z * z);
    return {x / length, y / length, z / length};
}

constexpr float kKeyTilt = 0.7853982f;   // a tilt key leans the remote by an eighth of a turn
constexpr float kStickTilt = 1.0471976f; // a stick at full travel by a sixth
constexpr float kShake = 2.5f;           // g, alternating in sign from poll to poll
constexpr float kGravity = 9.80665f;     // m/s^2 per g
} // namespace

tSDLPad::tSDLPad() = default;

tSDLPad::~tSDLPad()
{
    // The event watch holds this object's address, so it has to be removed before the object goes.
    Close();
}

bool tSDLPad::Open(std::string* error)
{
    // A second pass would register the watch and take SDL's subsystems again, while Close gives
    // them back once.
    if (m_Open)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
    {
        if (error)
            *error = SDL_GetError();
        return false;
    }
    // Set before the loop below, because AddController does nothing while the pad is closed.
    m_Open = true;
    m_MouseInside = false;
    m_MouseSeen = m_MouseMoved = false;
    SDL_AddEventWatch(WatchWindow, this);
    // Controllers already plugged in take their channels at once. SDL may announce them in its
    // queue too; AddController ignores one that already has a channel.
    for (int32_t i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            AddController(i);
    return true;
}

void tSDLPad::Close()
{
    if (!m_Open)
        return;
    SDL_DelEventWatch(WatchWindow, this);
    // The controllers are closed while their SDL subsystem still runs, and each channel goes back
    // to its empty state.
    for (tController& controller : m_Controllers)
    {
        if (controller.pController)
            SDL_GameControllerClose(controller.pController);
        controller = tController{};
    }
    // Pairs with SDL_InitSubSystem in Open. SDL counts the users of a subsystem, so others that
    // started events themselves keep them.
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    m_Open = false;
}

// The size that Read measures the mouse position against. A width or height of zero or less is
// ignored and the last size kept, since Read divides by both.
void tSDLPad::SetViewSize(int32_t width, int32_t height)
{
    if (width > 0 && height > 0)
    {
        m_ViewWidth = width;
        m_ViewHeight = height;
    }
}

// Each valid Read comes through here, so the first channel read in a round takes in the events of
// them all, and the others find their state already up to date.
void tSDLPad::Pump()
{
    if (!m_Open)
        return;
    SDL_PumpEvents();
    // SDL turns key presses into text only while text input is on: on while the game's keyboard listens.
    if (HostKeyboard_IsListening() != m_TextInput)
    {
        m_TextInput = HostKeyboard_IsListening();
        if (m_TextInput)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
    // Only these types are taken out of the queue; window, quit and audio device events stay there
    // for the rest of the program. The ranges are drained one after the other, so order holds
    // within a range but not between keys, mouse and controllers.
    const Uint32 ranges[][2] = {{SDL_KEYDOWN, SDL_TEXTINPUT},
                                {SDL_MOUSEMOTION, SDL_MOUSEWHEEL},
                                {SDL_CONTROLLERAXISMOTION, SDL_CONTROLLERSENSORUPDATE}};
    SDL_Event events[64];
    for (const auto& range : ranges)
    {
        int n = 0;
        // Up to 64 events at a time until none is left: 100 queued key events come as 64, then 36,
        // then 0. An error is negative and ends the loop too.
        while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, range[0], range[1])) > 0)
            for (int i = 0; i < n; ++i)
                HandleEvent(events[i]);
    }
}

// SDL calls this as an event is added to the queue, so window events are seen here without being
// taken from whoever reads them. SDL ignores what a watch returns.
int SDLCALL tSDLPad::WatchWindow(void* pUser, SDL_Event* pEvent)
{
    if (pEvent->type == SDL_WINDOWEVENT)
        static_cast<tSDLPad*>(pUser)->HandleEvent(*pEvent);
    return 1;
}

// Window events come only from WatchWindow and the other types only from Pump, so no event is
// handled twice.
void tSDLPad::HandleEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_WINDOWEVENT:
        // SDL sends the mouse's last position (kept inside the window) just before it leaves, so the position
        // alone cannot tell that the mouse is outside.
        if (event.window.event == SDL_WINDOWEVENT_ENTER)
            m_MouseInside = true;
        else if (event.window.event == SDL_WINDOWEVENT_LEAVE)
            m_MouseInside = false;
        break;
    case SDL_TEXTINPUT:
        HostKeyboard_PushUTF8(event.text.text);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    {
        const bool down = event.type == SDL_KEYDOWN;
        // While the game's keyboard listens the keys type (SDL_TEXTINPUT): only the arrows still move the
        // highlight, and Return, Backspace and Escape edit. A release still lets go of what the key held.
        if (down && HostKeyboard_IsListening() && !IsArrow(event.key.keysym.scancode))
        {
            if (const uint16_t edit = EditKey(event.key.keysym.scancode))
                HostKeyboard_Push(edit);
            break;
        }
        const uint32_t button = KeyButton(event.key.keysym.scancode);
        const uint32_t motion = KeyMotion(event.key.keysym.scancode);
        m_KeyHold = down ? (m_KeyHold | button) : (m_KeyHold & ~button);
        m_KeyMotion = down ? (m_KeyMotion | motion) : (m_KeyMotion & ~motion);
        if (down)
        {
            // Kept until the next Read even if the key is released first, so a tap shorter than
            // the time between two reads still shows in one sample.
            m_KeyPressed |= button;
            m_KeyMotionPressed |= motion;
        }
        // A key still down when the remote was disconnected goes on repeating; only a fresh press
        // brings the remote back.
        if (down && button && !event.key.repeat)
            Pressed(0);
        break;
    }
    case SDL_MOUSEMOTION:
        // A window that opens under the mouse is told where the mouse is without it moving: the pointer shows
        // from the first position that differs from the first one given.
        if (m_MouseSeen && (event.motion.x != m_MouseX || event.motion.y != m_MouseY))
            m_MouseMoved = true;
        m_MouseSeen = true;
        m_MouseX = event.motion.x;
        m_MouseY = event.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        uint32_t button = 0;
        // Other mouse buttons leave 0: they still place the pointer, but press nothing.
        if (event.button.button == SDL_BUTTON_LEFT)
            button = KPAD_BUTTON_A;
        else if (event.button.button == SDL_BUTTON_RIGHT)
            button = KPAD_BUTTON_B;
        m_MouseSeen = true;
        m_MouseX = event.button.x;
        m_MouseY = event.button.y;
        if (event.type == SDL_MOUSEBUTTONDOWN)
        {
            // A click is aimed where the mouse is, whether or not it moved before.
            m_MouseMoved = true;
            m_MouseHold |= button;
            m_MousePressed |= button;
            if (button)
                Pressed(0);
        }
        else
            m_MouseHold &= ~button;
        break;
    }
    // SDL gives a device index in "which" when a controller is added, but an instance ID when it
    // is removed; the two are not interchangeable.
    case SDL_CONTROLLERDEVICEADDED:
        AddController(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        RemoveController(event.cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    {
        const int32_t chan = ChannelOf(event.cbutton.which);
        // The controller has no channel, for instance because all were taken when it was added.
        if (chan < 0)
            break;
        const uint32_t button = ControllerButton(event.cbutton.button);
        tController& controller = m_Controllers[chan];
        if (event.type == SDL_CONTROLLERBUTTONDOWN)
        {
            controller.Hold |= button;
            controller.Pressed |= button;
            if (button)
                Pressed(chan);
        }
        else
            controller.Hold &= ~button;
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
    {
        const int32_t chan = ChannelOf(event.caxis.which);
        // Only the latest position counts, unlike buttons, whose presses are remembered. The bound
        // keeps the index within SDL's known axes.
        if (chan >= 0 && event.caxis.axis < SDL_CONTROLLER_AXIS_MAX)
            m_Controllers[chan].Axes[event.caxis.axis] = AxisValue(event.caxis.value);
        break;
    }
    case SDL_CONTROLLERSENSORUPDATE:
    {
        const int32_t chan = ChannelOf(event.csensor.which);
        if (chan < 0 || event.csensor.sensor != SDL_SENSOR_ACCEL)
            break;
        // The controller's accelerometer reads +1 g upwards when it lies flat; the remote held level reads -1 g
        // on its y axis.
        tController& controller = m_Controllers[chan];
        // From the first reading on, Read takes the tilt from the sensor instead of the right
        // stick and the tilt keys.
        controller.HasSensor = true;
        controller.SensorAcc = {-event.csensor.data[0] / kGravity, -event.csensor.data[1] / kGravity,
                                -event.csensor.data[2] / kGravity};
        break;
    }
    default:
        break;
    }
}

// Gives a controller the lowest channel without one; when all are taken it is left unopened.
void tSDLPad::AddController(int32_t deviceIndex)
{
    if (!m_Open)
        return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    // Either the index no longer names a device, or this controller already has a channel.
    if (id < 0 || ChannelOf(id) >= 0)
        return;
    for (int32_t chan = 0; chan < WPAD_CHANNELS; ++chan)
    {
        tController& controller = m_Controllers[chan];
        if (controller.pController)
            continue;
        SDL_GameController* opened = SDL_GameControllerOpen(deviceIndex);
        if (!opened)
            return;
        // Starts from nothing held and centred axes.
        controller = tController{};
        controller.pController = opened;
        controller.ID = id;
        // SDL sends no sensor events until the sensor is switched on.
        if (SDL_GameControllerHasSensor(opened, SDL_SENSOR_ACCEL))
            SDL_GameControllerSetSensorEnabled(opened, SDL_SENSOR_ACCEL, SDL_TRUE);
        // Plugging in a controller also brings back a remote that was disconnected.
        m_Suspended[chan] = false;
        return;
    }
}

// Clearing the whole entry lets go of all the controller held. The other controllers keep their
// channels, and channel 0 plays on from the keyboard and mouse.
void tSDLPad::RemoveController(SDL_JoystickID id)
{
    const int32_t chan = ChannelOf(id);
    if (chan < 0)
        return;
    SDL_GameControllerClose(m_Controllers[chan].pController);
    m_Controllers[chan] = tController{};
}

int32_t tSDLPad::ChannelOf(SDL_JoystickID id) const
{
    // The ID counts only beside an open controller; in an empty entry it names nothing.
    for (int32_t chan = 0; chan < WPAD_CHANNELS; ++chan)
        if (m_Controllers[chan].pController && m_Controllers[chan].ID == id)
            return chan;
    return -1;
}

// Called for presses that map to a button; keys and mouse wake channel 0, a controller its own
// channel.
void tSDLPad::Pressed(int32_t chan)
{
    m_Suspended[chan] = false;
}

SDL_JoystickID tSDLPad::GetControllerID(int32_t chan) const
{
    return chan >= 0 && chan < WPAD_CHANNELS && m_Controllers[chan].pController ? m_Controllers[chan].ID : -1;
}

// Writes at most one sample, however large max is, and returns how many: 0 means that no remote
// answers on this channel.
int32_t tSDLPad::Read(int32_t chan, KPADStatus* samples, int32_t max)
{
    if (chan < 0 || chan >= WPAD_CHANNELS || max < 1)
        return 0;
    Pump();
    tController& controller = m_Controllers[chan];
    const bool keyboard = chan == 0 && m_Open;
    // Presses since the last read count once, held or not, also while the remote is away (the press that brings
    // it back is seen).
    const uint32_t controllerPressed = controller.Pressed;
    controller.Pressed = 0;
    uint32_t keyPressed = 0, mousePressed = 0, keyMotionPressed = 0;
    if (keyboard)
    {
        keyPressed = m_KeyPressed;
        mousePressed = m_MousePressed;
        keyMotionPressed = m_KeyMotionPressed;
        m_KeyPressed = m_MousePressed = m_KeyMotionPressed = 0;
    }
    // Tested only after the presses were taken, so those made on an absent remote are not replayed
    // later.
    if (m_Suspended[chan] || (!keyboard && !controller.pController))
        return 0;

    KPADStatus s = {};
    // The Nunchuk format is reported whether or not a controller is there, as the stick below
    // travels in its part of the sample.
    s.data_format = KPAD_FORMAT_NUNCHUK;
    s.horizon = {1.0f, 0.0f};
    s.hold = controller.Hold | controllerPressed;
    float stickX = controller.Axes[SDL_CONTROLLER_AXIS_LEFTX];
    // SDL's vertical axes grow downwards, the remote's upwards. A left stick pushed fully up reads
    // -1 and becomes 1; a right stick pushed fully up pitches by +kStickTilt.
    float stickY = -controller.Axes[SDL_CONTROLLER_AXIS_LEFTY];
    float pitch = -controller.Axes[SDL_CONTROLLER_AXIS_RIGHTY] * kStickTilt;
    float roll = controller.Axes[SDL_CONTROLLER_AXIS_RIGHTX] * kStickTilt;
    bool shake = controller.Axes[SDL_CONTROLLER_AXIS_TRIGGERLEFT] > 0.5f;

    if (keyboard)
    {
        s.hold |= m_KeyHold | keyPressed | m_MouseHold | mousePressed;
        const uint32_t keyMotion = m_KeyMotion | keyMotionPressed;
        // A motion key overrides the controller's stick or tilt. Of two opposite keys the one
        // tested last wins: right over left, down over up.
        if (keyMotion & KEY_STICK_LEFT)
            stickX = -1.0f;
        if (keyMotion & KEY_STICK_RIGHT)
            stickX = 1.0f;
        if (keyMotion & KEY_STICK_UP)
            stickY = 1.0f;
        if (keyMotion & KEY_STICK_DOWN)
            stickY = -1.0f;
        if (keyMotion & KEY_ROLL_LEFT)
            roll = -kKeyTilt;
        if (keyMotion & KEY_ROLL_RIGHT)
            roll = kKeyTilt;
        if (keyMotion & KEY_PITCH_UP)
            pitch = kKeyTilt;
        if (keyMotion & KEY_PITCH_DOWN)
            pitch = -kKeyTilt;
        shake = shake || (keyMotion & KEY_SHAKE) != 0;

        // The position is checked as well as the window's enter and leave events, since the view
        // size is set separately and may not match the window.
        const bool inside = m_MouseInside && m_MouseMoved && m_MouseX >= 0 && m_MouseY >= 0 && m_MouseX < m_ViewWidth &&
                            m_MouseY < m_ViewHeight;
        if (inside)
        {
            s.dpd_valid_fg = 2;
            // Maps pixel centres to -1 to 1 across the view: at a width of 640, x = 0 gives 1/640
            // - 1, about -0.998, and x = 639 gives 1279/640 - 1, about 0.998, so the two edges
            // mirror each other.
            s.pos = {(2.0f * m_MouseX + 1.0f) / m_ViewWidth - 1.0f, (2.0f * m_MouseY + 1.0f) / m_ViewHeight - 1.0f};
            s.dist = 1.0f;
        }
    }

    s.ex_status.fs.stick = {stickX, stickY};
    // The Nunchuk itself is always held level and still; tilt and shake act on the remote only.
    s.ex_status.fs.acc = {0.0f, -1.0f, 0.0f};
    s.acc = controller.HasSensor ? controller.SensorAcc : TiltAcc(pitch, roll);
    if (shake)
    {
        // Added on top of the tilt. With one level remote shaking, x reads 2.5 at an odd phase and
        // -2.5 at the next.
        ++m_ShakePhase;
        s.acc.x += (m_ShakePhase & 1) ? kShake : -kShake;
    }
    samples[0] = s;
    return 1;
}

// False when no remote answers on the channel, by the same test as Read; info is then left
// untouched.
bool tSDLPad::GetInfo(int32_t chan, WPADInfo* info)
{
    if (chan < 0 || chan >= WPAD_CHANNELS || m_Suspended[chan])
        return false;
    const tController& controller = m_Controllers[chan];
    if (!controller.pController && !(chan == 0 && m_Open))
        return false;
    // Stands for the keyboard and mouse, which have no battery; wired, full and unknown
    // controllers get the same level below.
    int level = 4;
    if (controller.pController)
    {
        switch (SDL_JoystickCurrentPowerLevel(SDL_GameControllerGetJoystick(controller.pController)))
        {
        case SDL_JOYSTICK_POWER_EMPTY:
            level = 0;
            break;
        case SDL_JOYSTICK_POWER_LOW:
            level = 1;
            break;
        case SDL_JOYSTICK_POWER_MEDIUM:
            level = 2;
            break;
        default:
            level = 4;
            break;
        }
    }
    info->battery = static_cast<uint8_t>(level);
    // Levels 0 and 1, SDL's empty and low, raise the warning.
    info->lowBat = level <= 1 ? 1 : 0;
    return true;
}

void tSDLPad::SetMotor(int32_t chan, bool on)
{
    // A channel played by the keyboard alone has no motor.
    if (chan < 0 || chan >= WPAD_CHANNELS || !m_Controllers[chan].pController)
        return;
    // The motor runs until it is stopped; a long duration stands for "until stopped".
    SDL_GameControllerRumble(m_Controllers[chan].pController, on ? 0xFFFF : 0, on ? 0xFFFF : 0, on ? 60000 : 0);
}

void tSDLPad::Disconnect(int32_t chan)
{
    if (chan < 0 || chan >= WPAD_CHANNELS)
        return;
    // The controller stays open and its events are still followed, which is how a later press can
    // end the suspension.
    m_Suspended[chan] = true;
    // A motor left running would go on until its duration ran out.
    if (m_Controllers[chan].pController)
        SDL_GameControllerRumble(m_Controllers[chan].pController, 0, 0, 0);
}
