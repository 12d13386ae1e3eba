/*
 * Feeds one Wii controller port into the input manager and drives its rumble motor. SetRawMapping
 * turns the mapping entries of a port into KPAD button bits, and Read tests those bits against the
 * latest KPAD status, so the raw map has to be filled before Read uses it. Read also adds the
 * pointer, the accelerations and the sticks to the caller's sample. Vibrate just stores an
 * intensity, which PollVibrate turns into motor switching.
 */
#include "ZQInput/MSInput.h"

#include "Platform/WPAD/SI.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInputI.h"
#include "ZQScreen/ZQScreen.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The remote's button bits by identifier - ID_NONE, up to ID_STICK2.
const uint32_t s_RawKPad[] = {
    0,                 // ID_NONE
    KPAD_BUTTON_LEFT,  // ID_LEFT
    KPAD_BUTTON_RIGHT, // ID_RIGHT
    KPAD_BUTTON_UP,    // ID_UP
    KPAD_BUTTON_DOWN,  // ID_DOWN
    KPAD_BUTTON_A,     // ID_BUTTON1
    KPAD_BUTTON_B,     // ID_BUTTON2
    KPAD_BUTTON_1,     // ID_BUTTON3
    KPAD_BUTTON_2,     // ID_BUTTON4
    KPAD_BUTTON_HOME,  // ID_BUTTON5
    KPAD_BUTTON_C,     // ID_BUTTON6
    KPAD_BUTTON_Z,     // ID_BUTTON7
    0,                 // ID_BUTTON8
    KPAD_BUTTON_MINUS, // ID_WINGLEFT
    KPAD_BUTTON_PLUS,  // ID_WINGRIGHT
    0,                 // ID_WINGLLEFT
    0,                 // ID_WINGLRIGHT
    0,                 // ID_START
    0,                 // ID_STOP
    0,                 // ID_LEFT2
    0,                 // ID_RIGHT2
    0,                 // ID_UP2
    0,                 // ID_DOWN2
    KPAD_BUTTON_A,     // ID_SELECT
    KPAD_BUTTON_B,     // ID_BACK
    0,                 // ID_STICK
    0,                 // ID_STICK2
};

// Controller pictures of the remote's controls by identifier - ID_NONE, up to ID_STICK.
const char* const s_KPadSprites[] = {
    "ERR",        "LEFT",        "RIGHT",   "UP",      "DOWN",    "BUTTONA",     "BUTTONB",
    "BUTTONONE",  "BUTTONTWO",   "HOME",    "BUTTONC", "BUTTONZ", "ERR",         "BUTTONMINUS",
    "BUTTONPLUS", "ERR",         "ERR",     "ERR",     "ERR",     "ANALOG_LEFT", "ANALOG_RIGHT",
    "ANALOG_UP",  "ANALOG_DOWN", "BUTTONA", "BUTTONB", "DPAD",
};

constexpr float kPi = 3.1415927f;
constexpr float kStickScale = 0.0078125f;  // a dead zone of 1/128ths on a stick of -1 to 1
constexpr float kTiltScale = 0.024543693f; // a dead zone of 1/128ths of half a turn
constexpr float kWideScreenSquash = 1.3333334f;
constexpr float kOffScreen = 2048.0f;

void CopyName(char* buffer, int32_t length, const char* name)
{
    // The check comes before the cast, since a negative length would become a huge size_t; the
    // buffer is then left untouched.
    if (!buffer || length <= 0)
        return;
    std::snprintf(buffer, static_cast<size_t>(length), "%s", name);
}
} // namespace

uint32_t tPortI::RawBits(tZQInput::tID id)
{
    const int32_t k = id - tZQInput::ID_NONE;
    // ID_BUTTON1 is 37, so k is 5 and the result KPAD_BUTTON_A. Identifiers outside 32 to 58, such
    // as the keyboard's, give 0, which matches no held button in Read.
    return k >= 0 && k < static_cast<int32_t>(sizeof(s_RawKPad) / sizeof(s_RawKPad[0])) ? s_RawKPad[k] : 0;
}

const char* tPortI::IDToSpriteName(tZQInput::tID id)
{
    const int32_t k = id - tZQInput::ID_NONE;
    // This table is one entry shorter than s_RawKPad, so ID_STICK2 gives ERR.
    return k >= 0 && k < static_cast<int32_t>(sizeof(s_KPadSprites) / sizeof(s_KPadSprites[0])) ? s_KPadSprites[k]
                                                                                                : "ERR";
}

void tPortI::SetRawMapping(const tZQInput::tMappingArray& mapping, int32_t* rawMap, int32_t port)
{
    // Skipping other ports' entries lets a user with several ports build one map with a call for
    // each port.
    for (int32_t i = 0; i < tZQInput::NUM_INDICES; ++i)
        if (mapping.m_Map[i].m_Port == port)
            rawMap[i] = static_cast<int32_t>(RawBits(mapping.m_Map[i].m_ID));
}

tZQInput::tMappingArray* tPortI::GetDefaultMapping()
{
    // The array is one global shared by the ports, so the result holds this port's number just
    // until another port is asked; copy it before then.
    for (tZQInput::tMapping& entry : g_DefaultMapping.m_Map)
        entry.m_Port = m_PortID;
    return &g_DefaultMapping;
}

void tPortI::GetDeviceName(char* buffer, int32_t length)
{
    CopyName(buffer, length, m_DeviceType == DEVICE_WIIREMOTE ? "Wii Remote" : SIGetTypeString(m_DeviceType));
}

void tPortI::GetPortName(char* buffer, int32_t length, int32_t unused)
{
    static char s_Name[64];
    std::snprintf(s_Name, sizeof(s_Name), "ZQPORT%d", m_PortID + 1);
    CopyName(buffer, length, s_Name);
}

bool tPortI::IsPowerLow()
{
    // A disconnected port, or one without WPAD info, reports false.
    return IsDeviceConnected() && m_pWPADInfo && m_pWPADInfo->lowBat != 0;
}

void tPortI::GetKeyPressedHistory(int32_t* count, tZQInput::tKeyHistory* history)
{
    if (count)
        *count = 0;
}

void tPortI::Vibrate(float intensity)
{
    ZQASSERTF(intensity >= 0.0f && intensity <= 1.0f,
              ("5^XJ;Invalid m_fVibrateIntensity (%.02f)", static_cast<double>(intensity)));
    // The motor does not change here; the next PollVibrate acts on the value.
    m_fVibrateIntensity = intensity;
}

void tPortI::PollVibrate()
{
    if (m_DeviceType == DEVICE_NONE)
        return;
    // Kept so that WPADControlMotor is called just when the motor state changes, not on each poll.
    const uint32_t before = m_iVibrateMotor;
    const float intensity = m_fVibrateIntensity;
    // Both tests also look at the motor state. An intensity above 0.9 with the motor already on
    // therefore reaches the last branch, where the sum passes 0.9 at once and keeps it running.
    if (intensity > 0.9f && m_iVibrateMotor == 0)
        m_iVibrateMotor = 1;
    else if (intensity < 0.1f && m_iVibrateMotor != 0)
        m_iVibrateMotor = 0;
    else
    {
        // A weaker intensity switches the motor on for one poll each time the accumulated intensity passes 0.9.
        m_fVibrateLevel += intensity;
        if (m_fVibrateLevel > 0.9f)
        {
            // The excess is dropped, not carried over: 0.5 accumulates to 0.5, then 1.0, and 0.6
            // to 0.6, then 1.2, so both run the motor on every second poll.
            m_fVibrateLevel = 0.0f;
            m_iVibrateMotor = 1;
        }
        else
            m_iVibrateMotor = 0;
    }
    if (m_iVibrateMotor != before)
        WPADControlMotor(m_PortID, m_iVibrateMotor);
}

void tPortI::Read(const tZQInput::tMappingArray& mapping, const int32_t* rawMap, tZQInput::tReadData& sample)
{
    if (m_DeviceType == DEVICE_NONE || !m_pKPadStatus || MSScreenHomeMenu_IsActive())
        return;
    const KPADStatus& s = *m_pKPadStatus;

    // Values are set to 1 and not cleared here, so several ports can add to one sample. The port
    // test matters: an entry whose port the user lacks holds -1 in rawMap, which would match any
    // held button.
    for (int32_t i = 0; i < tZQInput::NUM_DIGITAL; ++i)
        if (mapping.m_Map[i].m_Port == m_PortID && (s.hold & static_cast<uint32_t>(rawMap[i])) != 0)
            sample.m_AnalogueValues[i] = 1.0f;
    // HOME raises START whatever the mapping says.
    if (s.hold & KPAD_BUTTON_HOME)
        sample.m_AnalogueValues[tZQInput::INDEX_START] = 1.0f;
    sample.SetIsHardwarePointer(true);

    // The port of the first-stick entry also decides which remote supplies the pointer and the
    // accelerations, so remotes sharing a sample do not overwrite each other's.
    if (mapping.m_Map[tZQInput::INDEX_STICK].m_Port == m_PortID)
    {
        sample.m_ValidCursorRead = s.dpd_valid_fg > 0;
        if (sample.m_ValidCursorRead)
        {
            const float x = ZQAlgebra_MinMax(s.pos.x, -1.0f, 1.0f);
            const float y = ZQAlgebra_MinMax(s.pos.y, -1.0f, 1.0f);
            float width = static_cast<float>(__ZQScreen.Width);
            if (MSScreen_IsWideScreen() && MSScreen_GetWideScreenSquashEnabled())
                width *= kWideScreenSquash;
            const float height = static_cast<float>(__ZQScreen.Height);
            // The cursor range scales about the screen centre. With a width of 640 and a range of
            // 1, x = -1 gives -319.5 - 0.5 + 320 = 0 and x = 1 gives 639. The squash widens 640 to
            // about 853, so x = 1 then lands near 746, past the virtual screen's edge.
            sample.m_XCursor = (x * (width - 1.0f) * 0.5f - 0.5f) * sample.m_XCursorRange + 320.0f;
            sample.m_YCursor = (y * (height - 1.0f) * 0.5f - 0.5f) * sample.m_YCursorRange + 240.0f;
        }
        else
        {
            sample.m_XCursor = kOffScreen * sample.m_XCursorRange;
            sample.m_YCursor = kOffScreen * sample.m_YCursorRange;
        }
        sample.m_ZDistance = s.dist;
        sample.m_CursorTilt = std::atan2(s.horizon.y, s.horizon.x);
        sample.m_XAcceleration = s.acc.x;
        sample.m_YAcceleration = s.acc.y;
        sample.m_ZAcceleration = s.acc.z;
        sample.m_AccelerationDelta = s.acc_speed;
        sample.m_XAcceleration2 = s.ex_status.fs.acc.x;
        sample.m_YAcceleration2 = s.ex_status.fs.acc.y;
        sample.m_ZAcceleration2 = s.ex_status.fs.acc.z;
        sample.m_AccelerationDelta2 = s.ex_status.fs.acc_speed;
    }

    // The first stick is the Nunchuk's or the Classic Controller's left one; the second the remote's tilt or the
    // Classic Controller's right stick.
    const bool firstHere = mapping.m_Map[tZQInput::INDEX_STICK].m_Port == m_PortID;
    const bool secondHere = mapping.m_Map[tZQInput::INDEX_STICK2].m_Port == m_PortID;
    // A pointer left null means the format has no such stick, and the sample's offsets stay as
    // they came in.
    const KPADVec2* first = nullptr;
    const KPADVec2* second = nullptr;
    bool tilt = false;
    if (s.data_format == KPAD_FORMAT_NUNCHUK)
    {
        first = &s.ex_status.fs.stick;
        tilt = true;
    }
    else if (s.data_format == KPAD_FORMAT_CORE)
        tilt = true;
    else if (s.data_format == KPAD_FORMAT_CLASSIC)
    {
        first = &s.ex_status.cl.lstick;
        second = &s.ex_status.cl.rstick;
    }

    if (first && firstHere)
    {
        // A dead zone of 16 becomes 0.125 of the stick's travel.
        const float d = sample.m_DeadZone1 * kStickScale;
        sample.m_XOffset = tZQInputI::ScaleAnalogue(first->x, -1.0f, 1.0f, -1.0f, 1.0f, d);
        sample.m_YOffset = tZQInputI::ScaleAnalogue(first->y, -1.0f, 1.0f, -1.0f, 1.0f, d);
    }
    if (secondHere && tilt)
    {
        zqvector n(s.acc.x, s.acc.y, s.acc.z);
        ZQVector_Normalise(&n);
        // Both angles are measured from the -Y axis, so an acceleration of (0, -1, 0) gives 0 for
        // each.
        const float pitch = std::atan2(n.Z, -n.Y);
        const float roll = std::atan2(n.X, -n.Y);
        // The extra half makes a dead zone of 16 about 0.196 radians, or 11.25 degrees.
        const float d = sample.m_DeadZone2 * kTiltScale * 0.5f;
        // The range is half a turn either way, so with no dead zone a quarter turn reads 0.5.
        sample.m_XOffset2 = tZQInputI::ScaleAnalogue(pitch, -kPi, kPi, -1.0f, 1.0f, d);
        sample.m_YOffset2 = tZQInputI::ScaleAnalogue(roll, -kPi, kPi, -1.0f, 1.0f, d);
        sample.m_ZOffset2 = 0.0f;
    }
    else if (secondHere && second)
    {
        const float d = sample.m_DeadZone2 * kStickScale;
        sample.m_XOffset2 = tZQInputI::ScaleAnalogue(second->x, -1.0f, 1.0f, -1.0f, 1.0f, d);
        sample.m_YOffset2 = tZQInputI::ScaleAnalogue(second->y, -1.0f, 1.0f, -1.0f, 1.0f, d);
    }
}
