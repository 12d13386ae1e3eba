/*
 * Turns what the ports deliver into one input sample per user and frame. The manager creates the
 * device layer and the users, gives each user a mapping, and has a frame-swap hook that it removes
 * before it frees them. A user's mapping decides which ports it reads and which digital inputs are
 * tied to stick directions. ReadInput builds the sample on the first call after a poll and returns
 * the same one until PostPoll clears the read flags. Linking, angles, pressed bits and the debug
 * recording follow in that order, since each works on the result of the step before.
 */
#include "ZQInput/ZQInputI.h"

#include "ZODov/ZODov.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQDebug/ZQDebugRemote.h"
#include "ZQInput/DebugAutoInput.h"
#include "ZQInput/MSInput.h"
#include "ZQSys/ZQSys.h"
#include "ZQTrig/ZQTrig.h"

#include <cstring>

namespace
{
// A setting as the sample's byte: truncated to a whole number, which is then narrowed.
uint8_t ToSampleByte(float value)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0;
    // converting such values to int32_t would be undefined.
    if (!(value > -2147483648.0f && value < 2147483648.0f))
        return 0;
    // Narrowing keeps the low eight bits: 48.9 becomes 48, but 300.0 becomes 300 and then 44.
    return static_cast<uint8_t>(static_cast<int32_t>(value));
}

// The direction of a stick in 4096ths of a turn, 0 pointing down, 1024 right, 2048 up, 3072 left.
int32_t StickAngle(float x, float y)
{
    // Adding a quarter turn moves zero from right to down, and the mask wraps the sum into 0 to
    // 4095. For x = 1, y = 0 the arctangent is 0 and the result 1024; for x = 0, y = -1 it is
    // minus a quarter turn, which gives 0.
    return (ZQTrig_ATan2(y, x) + 1024) & 4095;
}

// Length of the stick's deflection, capped at 1 because the two axes are independent: (1, 1) would
// otherwise give about 1.41.
float StickOffset(float x, float y)
{
    const float offset = ZQAlgebra_SqrRootF(x * x + y * y);
    return offset > 1.0f ? 1.0f : offset;
}

// ---- Debug record and playback of the samples ----
// The fields a recording carries, by packet type: the dead zones, the button range, the flags, the held actions,
// the sticks' angles, deflections and offsets and the 26 analogue values. Z offsets, half-axes, the pointer and
// the accelerations are not recorded.

bool IsRecordedField(int32_t type)
{
    // Relies on the packet types from the first dead zone to the last analogue value being
    // consecutive, as RecordOrPlayBack steps through them by adding one.
    return type >= RT_INPUT_DEADZONE1 && type <= RT_INPUT_ANALOGUEVALUE25;
}

// Reads one field into the 32-bit packet value. Types without a case of their own index the
// analogue values unchecked, so callers must pass a type that IsRecordedField accepts.
tRemoteValue FieldValue(const tZQInput::tReadData& d, int32_t type)
{
    tRemoteValue v;
    v.m_u32 = 0;
    switch (type)
    {
    case RT_INPUT_DEADZONE1:
        v.m_u32 = d.m_DeadZone1;
        break;
    case RT_INPUT_DEADZONE2:
        v.m_u32 = d.m_DeadZone2;
        break;
    case RT_INPUT_ANALOGUEBUTTONRANGE:
        v.m_u32 = d.m_AnalogueButtonRange;
        break;
    case RT_INPUT_PADDING:
        v.m_u32 = d.m_Flags;
        break;
    case RT_INPUT_PRESSED:
        v.m_u32 = d.m_Pressed;
        break;
    case RT_INPUT_ANGLE:
        v.m_s32 = d.m_Angle;
        break;
    case RT_INPUT_OFFSET:
        v.m_f32 = d.m_Offset;
        break;
    case RT_INPUT_ANGLE2:
        v.m_s32 = d.m_Angle2;
        break;
    case RT_INPUT_OFFSET2:
        v.m_f32 = d.m_Offset2;
        break;
    case RT_INPUT_XOFFSET:
        v.m_f32 = d.m_XOffset;
        break;
    case RT_INPUT_YOFFSET:
        v.m_f32 = d.m_YOffset;
        break;
    case RT_INPUT_XOFFSET2:
        v.m_f32 = d.m_XOffset2;
        break;
    case RT_INPUT_YOFFSET2:
        v.m_f32 = d.m_YOffset2;
        break;
    default:
        v.m_f32 = d.m_AnalogueValues[type - RT_INPUT_ANALOGUEVALUE0];
        break;
    }
    return v;
}

// Counterpart of FieldValue for playback; a field added to one needs its case in the other.
void SetField(tZQInput::tReadData& d, int32_t type, tRemoteValue v)
{
    switch (type)
    {
    case RT_INPUT_DEADZONE1:
        d.m_DeadZone1 = static_cast<uint8_t>(v.m_u32);
        break;
    case RT_INPUT_DEADZONE2:
        d.m_DeadZone2 = static_cast<uint8_t>(v.m_u32);
        break;
    case RT_INPUT_ANALOGUEBUTTONRANGE:
        d.m_AnalogueButtonRange = static_cast<uint8_t>(v.m_u32);
        break;
    case RT_INPUT_PADDING:
        d.m_Flags = static_cast<uint8_t>(v.m_u32);
        break;
    case RT_INPUT_PRESSED:
        d.m_Pressed = v.m_u32;
        break;
    case RT_INPUT_ANGLE:
        d.m_Angle = v.m_s32;
        break;
    case RT_INPUT_OFFSET:
        d.m_Offset = v.m_f32;
        break;
    case RT_INPUT_ANGLE2:
        d.m_Angle2 = v.m_s32;
        break;
    case RT_INPUT_OFFSET2:
        d.m_Offset2 = v.m_f32;
        break;
    case RT_INPUT_XOFFSET:
        d.m_XOffset = v.m_f32;
        break;
    case RT_INPUT_YOFFSET:
        d.m_YOffset = v.m_f32;
        break;
    case RT_INPUT_XOFFSET2:
        d.m_XOffset2 = v.m_f32;
        break;
    case RT_INPUT_YOFFSET2:
        d.m_YOffset2 = v.m_f32;
        break;
    default:
        // The type comes from the playback stream here, so one outside the analogue range is
        // ignored instead of indexing past the array.
        if (type >= RT_INPUT_ANALOGUEVALUE0 && type <= RT_INPUT_ANALOGUEVALUE25)
            d.m_AnalogueValues[type - RT_INPUT_ANALOGUEVALUE0] = v.m_f32;
        break;
    }
}

// Each user's last recorded and last played-back sample.
struct tRemoteCopies
{
    tZQInput::tReadData Recorded;
    bool bRecorded;
    tZQInput::tReadData Played;
    bool bPlayed;
};
// Static storage starts zeroed, so both flags are false until a user's first recorded or played
// sample.
tRemoteCopies s_RemoteCopies[tZQInput::NUM_USERS];

// Sends or applies only what changed between samples. Recording emits a start packet per sample,
// followed by the fields that differ from the previous one; playback applies such packets on top
// of the last played sample. Recording takes precedence when both are active.
void RecordOrPlayBack(uint32_t user, tZQInput::tReadData& d)
{
    tZQDebugRemote& remote = tZQDebugRemote::Get();
    if (user >= tZQInput::NUM_USERS)
        return;
    tRemoteCopies& copies = s_RemoteCopies[user];
    if (remote.GetRecord().GetActive())
    {
        if (!copies.bRecorded)
        {
            // The first sample seeds the copy that later ones are compared with.
            copies.Recorded = d;
            copies.bRecorded = true;
        }
        tRemoteValue start;
        start.m_f32 = 0.0f;
        remote.GetRecord().Send(RT_INPUT_START, start);
        for (int32_t type = RT_INPUT_DEADZONE1; IsRecordedField(type); ++type)
        {
            const tRemoteValue value = FieldValue(d, type);
            // Compares raw bits rather than floats, so a NaN equals an identical NaN and is not
            // sent again for as long as it stays the same.
            if (value.m_u32 != FieldValue(copies.Recorded, type).m_u32)
                remote.GetRecord().Send(static_cast<tRemoteType>(type), value);
        }
        copies.Recorded = d;
    }
    else if (remote.GetPlayback().GetActive())
    {
        if (!copies.bPlayed)
        {
            copies.Played = d;
            copies.bPlayed = true;
        }
        // The type goes in as the packet wanted and may come back changed. If no start packet is
        // available, the live sample is left as it is.
        tRemoteType type = RT_INPUT_START;
        tRemoteValue value;
        if (!remote.GetPlayback().Get(&type, &value))
            return;
        // Starting from the last played sample lets fields without a packet keep their value,
        // which is what a stream of changes needs.
        tZQInput::tReadData result = copies.Played;
        // The type is set back to the retrieve request before each call, because Get overwrites it
        // with the type of the packet it found.
        for (type = RT_INPUT_RETRIEVE; remote.GetPlayback().Get(&type, &value); type = RT_INPUT_RETRIEVE)
            SetField(result, type, value);
        copies.Played = result;
        d = result;
    }
}
} // namespace

// ---- Manager ---------------------------------------------------------------------------------------------------

tZQInputI::tZQInputI() : m_CBL(nullptr)
{
    // The device layer has to exist first: the port numbering here and every user's SetMapping go
    // through it.
    m_pMSInput = tMSInput::Get();
    ResumeKeyboardControls();
    for (uint32_t n = 0; n < NUM_PORTS; ++n)
        if (tPortI* port = m_pMSInput->GetPort(n))
            PortSetID(port, static_cast<int32_t>(n));
    for (int32_t k = 0; k < NUM_INDICES; ++k)
        g_DefaultMapping.m_Map[k].m_ID = static_cast<tID>(ID_LEFT + k);

    m_pUsers = ZQNEW(tZODov::NORMAL) tUserI[NUM_USERS];
    // The default mapping is given invalid ports while the users are set up. A user without a port
    // of its own copies it, and SetMapping then skips all entries, so that user reads nothing
    // instead of sharing port 0. The loop after the users sets the ports to 0.
    for (tMapping& entry : g_DefaultMapping.m_Map)
        entry.m_Port = -1;
    for (uint32_t n = 0; n < NUM_USERS; ++n)
    {
        tUserI& user = m_pUsers[n];
        // Must come before SetMapping, which looks up its ports through this pointer.
        user.SetZQInputIPointer(this);
        tPortI* port = m_pMSInput->GetPort(n);
        user.SetMapping(port ? *port->GetDefaultMapping() : g_DefaultMapping);
        UserSetID(&user, static_cast<int32_t>(n));
    }
    for (tMapping& entry : g_DefaultMapping.m_Map)
        entry.m_Port = 0;
    for (bool& flag : m_ReadFlag)
        flag = false;
    m_FrameCounter = 0;
    g_ZQCB_FrameSwap.AddFn(ZQInputI_Poll, nullptr);
}

tZQInputI::~tZQInputI()
{
    // The hook goes before the users and the device layer are freed, so that a frame swap cannot
    // poll deleted objects.
    g_ZQCB_FrameSwap.RemoveFn(ZQInputI_Poll, nullptr);
    delete[] m_pUsers;
    tMSInput::CloseDown();
}

// Returns null for a number out of range, after asserting.
tZQInput::tUser* tZQInputI::GetUser(uint32_t user)
{
    ZQASSERTL(user < NUM_USERS, ASSERT_DEFAULT, "User out of range");
    return user < NUM_USERS ? &m_pUsers[user] : nullptr;
}

tZQInput::tPort* tZQInputI::GetPort(uint32_t port)
{
    ZQASSERTL(port < NUM_PORTS, ASSERT_DEFAULT, "Port out of range");
    return port < NUM_PORTS ? m_pMSInput->GetPort(port) : nullptr;
}

// Refuses a scan in the frame right after the previous call. The refused call is remembered too,
// so calling on frames 10, 11 and 12 scans just once, and a call on frame 14 scans again. Two
// calls within one frame are both carried out.
void tZQInputI::ScanPorts()
{
    const bool successive = m_Scanned && m_FrameCounter == m_LastScanFrame + 1;
    ZQASSERTL(!successive, ASSERT_DEFAULT, "USAGE ERROR - tZQInputI::ScanPorts() being called on two succesive frames");
    if (!successive)
        m_pMSInput->ScanPorts();
    m_LastScanFrame = m_FrameCounter;
    m_Scanned = true;
}

// Maps a raw value to the output range, with the dead zone cut out and the rest stretched so that
// output starts from 0 at its edge. With a dead zone of 40, max 100 and outMax 1, a value of 70
// gives 30 / 60 = 0.5, and anything above 100 gives 1. Negative values mirror this with min and
// outMin. The differences are divisors, so max must lie above deadZone and min below -deadZone.
float tZQInputI::ScaleAnalogue(float value, float min, float max, float outMin, float outMax, float deadZone)
{
    if (value < 0.0f)
    {
        if (value > -deadZone)
            return 0.0f;
        if (value < min)
            return outMin;
        return outMin * (value + deadZone) / (min + deadZone);
    }
    if (value < deadZone)
        return 0.0f;
    if (value > max)
        return outMax;
    return outMax * (value - deadZone) / (max - deadZone);
}

// Devices are polled before the read flags are cleared, so the next ReadInput works from fresh
// port data.
void tZQInputI::Poll()
{
    m_pMSInput->Poll();
    for (uint32_t n = 0; n < NUM_USERS; ++n)
        m_pUsers[n].PollVibrate();
    PostPoll();
}

// Ends the life of the current samples: with the flags cleared, each user's next ReadInput builds
// a new one. The counter is what ScanPorts measures frames by.
void tZQInputI::PostPoll()
{
    for (bool& flag : m_ReadFlag)
        flag = false;
    ++m_FrameCounter;
}

// ---- Users -----------------------------------------------------------------------------------------------------

tUserI::tUserI()
{
    std::memset(&m_Mapping, 0, sizeof(m_Mapping));
    std::memset(&m_ReadData, 0, sizeof(m_ReadData));
    for (int32_t& raw : m_RawMap)
        raw = -1;
    for (int32_t& link : m_Linked)
        link = -1;
    // With no ports counted, ForEachPort does nothing until SetMapping has run, so the manager
    // pointer is not needed before then.
    m_NumPorts = 0;
    for (int32_t& port : m_PortIndices)
        port = -1;
    m_bUseVibrate = true;
    SetCursorRange(1.0f, 1.0f);
    m_AllowLink = true;
    SetDeadZone1(48.0f);
    SetDeadZone2(48.0f);
    SetButtonRange(64);
}

// Calls fn for the user's ports in ascending port order, leaving out empty slots and ports the
// manager cannot supply.
template <typename tFn> void tUserI::ForEachPort(tFn fn)
{
    for (int32_t i = 0; i < m_NumPorts; ++i)
    {
        const int32_t index = m_PortIndices[i];
        if (index == -1)
            continue;
        if (tZQInput::tPort* port = m_pZQInputI->GetPort(static_cast<uint32_t>(index)))
            fn(port);
    }
}

// Replaces the mapping and derives three things from it: the packed list of ports, the raw bits,
// and the links between half-axes and inputs. All are reset first, so nothing of the old mapping
// survives.
void tUserI::SetMapping(const tZQInput::tMappingArray& mapping)
{
    m_Mapping = mapping;
    for (int32_t& port : m_PortIndices)
        port = -1;
    for (int32_t& raw : m_RawMap)
        raw = -1;
    m_NumPorts = 0;

    for (const tZQInput::tMapping& entry : mapping.m_Map)
    {
        if (entry.m_Port < 0 || entry.m_Port >= static_cast<int32_t>(tZQInput::NUM_PORTS))
        {
            ZQASSERTF(false, ("Invalid port (%d) specified in mapping", entry.m_Port));
            continue;
        }
        // In this pass the array is a set indexed by port number, so several entries on one port
        // mark it once. Unassigned entries do not make a port count as used.
        if (entry.m_ID != tZQInput::ID_NONE)
            m_PortIndices[entry.m_Port] = entry.m_Port;
    }

    // Pack the ports the manager knows at the front, filling in their raw bits on the way.
    for (int32_t p = 0; p < static_cast<int32_t>(tZQInput::NUM_PORTS); ++p)
    {
        if (m_PortIndices[p] == -1)
            continue;
        // Packing in place works because m_NumPorts never passes p, so no slot is overwritten
        // before it was looked at. With ports 0 and 2 in use, the first three slots go from 0, -1,
        // 2 to 0, 2, -1.
        m_PortIndices[p] = -1;
        if (tZQInput::tPort* port = m_pZQInputI->GetPort(static_cast<uint32_t>(p)))
        {
            port->SetRawMapping(mapping, m_RawMap, p);
            m_PortIndices[m_NumPorts++] = p;
        }
    }

    for (int32_t& link : m_Linked)
        link = -1;
    // By default the eight stick directions are tied to the two groups of four direction inputs.
    for (int32_t k = 0; k < 4; ++k)
    {
        m_Linked[k] = tZQInput::INDEX_LEFT + k;
        m_Linked[4 + k] = tZQInput::INDEX_LEFT2 + k;
    }
    // Where an analogue entry is mapped to the same input and port as a digital one, its half-axis
    // is linked to that digital index instead of the default. If several match, the last one wins.
    for (int32_t d = 0; d < tZQInput::NUM_DIGITAL; ++d)
        for (int32_t a = tZQInput::NUM_DIGITAL; a < tZQInput::NUM_INDICES; ++a)
            if (mapping.m_Map[d].m_ID == mapping.m_Map[a].m_ID && mapping.m_Map[d].m_Port == mapping.m_Map[a].m_Port)
                m_Linked[a - tZQInput::NUM_DIGITAL] = d;
    // Assigned entries still without a link use their own analogue index. The first eight were
    // given one above, so this affects the half-axes after them.
    for (int32_t a = tZQInput::NUM_DIGITAL; a < tZQInput::NUM_INDICES; ++a)
        if (mapping.m_Map[a].m_ID != tZQInput::ID_NONE && m_Linked[a - tZQInput::NUM_DIGITAL] == -1)
            m_Linked[a - tZQInput::NUM_DIGITAL] = a;
}

// Builds the user's sample, or returns the one already built since the last poll. The result
// points into the user and is overwritten by a later frame's read, so callers that need it longer
// must copy it.
tZQInput::tReadData* tUserI::ReadInput()
{
    DebugAutoInput.SetUpOnce();
    const uint32_t user = static_cast<uint32_t>(m_UserID);
    if (m_pZQInputI->GetReadFlag(user))
        return &m_ReadData;

    tZQInput::tReadData& d = m_ReadData;
    std::memset(&d, 0, sizeof(d));
    // The settings are written after the clearing and before the port reads, which are handed this
    // same sample.
    d.m_DeadZone1 = ToSampleByte(m_DeadZone1);
    d.m_DeadZone2 = ToSampleByte(m_DeadZone2);
    d.m_AnalogueButtonRange = m_AnalogueButtonRange;
    d.m_XCursorRange = m_CursorRange.X;
    d.m_YCursorRange = m_CursorRange.Y;

    ForEachPort(
        [&](tZQInput::tPort* port)
        {
            // A disconnected port contributes nothing, so with no device the cleared values
            // remain.
            if (port->IsDeviceConnected())
                PortRead(port, m_Mapping, d);
        });

    // The sticks as half-axes, in the order of the analogue indices.
    float h[tZQInput::NUM_HALFAXES] = {};
    // Each signed axis becomes two non-negative halves, ordered left, right, up, down for both
    // sticks, then positive and negative Z for each. An X of -0.6 and Y of 0.3 give h[0] = 0.6 and
    // h[2] = 0.3. Links can then treat a stick direction like a button.
    const float axes[6] = {d.m_XOffset, d.m_YOffset, d.m_XOffset2, d.m_YOffset2, d.m_ZOffset, d.m_ZOffset2};
    for (int32_t stick = 0; stick < 2; ++stick)
    {
        const float x = axes[2 * stick], y = axes[2 * stick + 1];
        float* half = h + 4 * stick;
        if (x < 0.0f)
            half[0] = -x;
        if (x > 0.0f)
            half[1] = x;
        if (y > 0.0f)
            half[2] = y;
        if (y < 0.0f)
            half[3] = -y;
    }
    for (int32_t stick = 0; stick < 2; ++stick)
    {
        const float z = axes[4 + stick];
        if (z > 0.0f)
            h[8 + 2 * stick] = z;
        if (z < 0.0f)
            h[9 + 2 * stick] = -z;
    }

    // Runs after the half-axes were taken: an offset changed here would be replaced below, while a
    // changed analogue value can still reach the sticks through the links.
    if (m_UserID == 0)
        DebugAutoInput.Process(d);

    // Links work both ways and the larger value wins. If h[1] is 0.2 and its linked input reads
    // 1.0, the half-axis becomes 1.0, so a button moves the stick. If h[1] is 0.7 and the input
    // reads 0, the input becomes 0.7 and later counts as pressed.
    if (m_AllowLink)
    {
        for (int32_t k = 0; k < tZQInput::NUM_HALFAXES; ++k)
        {
            const int32_t i = m_Linked[k];
            if (i == -1)
                continue;
            const float v = d.m_AnalogueValues[i];
            if (v > h[k])
            {
                h[k] = v;
                continue;
            }
            const int32_t portNumber = m_Mapping.m_Map[i].m_Port;
            tZQInput::tPort* port = portNumber >= 0 && portNumber < static_cast<int32_t>(tZQInput::NUM_PORTS)
                                        ? m_pZQInputI->GetPort(static_cast<uint32_t>(portNumber))
                                        : nullptr;
            const tZQInput::tDeviceType type = port ? port->GetType() : tZQInput::NONE;
            // Inputs mapped to a mouse or keyboard keep their own value, so moving a stick does
            // not register as one of their keys.
            if (type != tZQInput::MOUSE && type != tZQInput::KEYBOARD)
                d.m_AnalogueValues[i] = h[k];
        }
    }

    // Joins the halves again, now including linked inputs; opposite directions held fully together
    // cancel to 0.
    d.m_XOffset = h[1] - h[0];
    d.m_YOffset = h[2] - h[3];
    d.m_XOffset2 = h[5] - h[4];
    d.m_YOffset2 = h[6] - h[7];
    d.m_ZOffset = h[8] - h[9];
    d.m_ZOffset2 = h[10] - h[11];

    // Angles and lengths have to be taken from the rebuilt offsets, or linked buttons would be
    // missing from them.
    d.m_Angle = StickAngle(d.m_XOffset, d.m_YOffset);
    d.m_Offset = StickOffset(d.m_XOffset, d.m_YOffset);
    d.m_Angle2 = StickAngle(d.m_XOffset2, d.m_YOffset2);
    d.m_Offset2 = StickOffset(d.m_XOffset2, d.m_YOffset2);

    // Bits are added to those already in the sample, so presses reported by a port are kept. It
    // follows the linking so that a stick pushed beyond 0.1 also sets the bit of its linked
    // digital input.
    for (int32_t i = 0; i < tZQInput::NUM_DIGITAL; ++i)
        if (d.m_AnalogueValues[i] > 0.1f)
            d.m_Pressed |= 1u << i;

    // Comes last so that a recording holds the finished values and playback is not altered by
    // linking.
    RecordOrPlayBack(user, d);

    m_pZQInputI->SetReadFlag(user, true);
    return &m_ReadData;
}

// The history belongs to port 0, whichever user asks.
void tUserI::EnablePressedHistory(bool enable, uint32_t length)
{
    if (tZQInput::tPort* port = m_pZQInputI->GetPort(0))
        PortEnablePressedHistory(port, enable, length);
}

// Without a port 0 neither count nor history is written, so the caller should initialise them.
void tUserI::GetKeyPressedHistory(int32_t* count, tZQInput::tKeyHistory* history)
{
    if (tZQInput::tPort* port = m_pZQInputI->GetPort(0))
        PortGetKeyPressedHistory(port, count, history);
}

// Starts the motors and notes when to stop them; PollVibrate does the stopping. A length of 0
// means no time limit, so the vibration lasts until another call ends it.
void tUserI::Vibrate(float intensity, uint32_t length)
{
    m_VibrateLength = length;
    m_VibrateStartTime = ZQSys_GetTime();
    if (m_bUseVibrate)
        ForEachPort([&](tZQInput::tPort* port) { PortVibrate(port, intensity); });
}

void tUserI::UseVibrate(bool use)
{
    m_bUseVibrate = use;
    // Turning vibration off also stops what is running, rather than waiting for its time to run
    // out.
    if (!use)
        ForEachPort([&](tZQInput::tPort* port) { PortVibrate(port, 0.0f); });
}

void tUserI::PollVibrate()
{
    // The time must be exceeded, not just reached: a length of 500 stops at a difference of 501 or
    // more.
    if (m_VibrateLength == 0 || ZQSys_TimeDiff(m_VibrateStartTime, ZQSys_GetTime()) <= m_VibrateLength)
        return;
    ForEachPort([&](tZQInput::tPort* port) { PortVibrate(port, 0.0f); });
    // Marks the timer as finished, so the ports are not told to stop again on each poll.
    m_VibrateLength = 0;
}

// True when none of the user's ports lacks its device, which includes a user without ports. During
// playback a recorded answer replaces the live one, and recording sends the answer that is
// returned.
bool tUserI::IsInputConnected()
{
    bool connected = true;
    ForEachPort(
        [&](tZQInput::tPort* port)
        {
            if (!port->IsDeviceConnected())
                connected = false;
        });
    tZQDebugRemote& remote = tZQDebugRemote::Get();
    tRemoteValue value;
    if (remote.GetPlayback().GetActive())
    {
        tRemoteType type = RT_INPUT_CONNECTED;
        // With no packet waiting, the live answer stands.
        if (remote.GetPlayback().Get(&type, &value))
            connected = value.m_u32 == 1;
    }
    if (remote.GetRecord().GetActive())
    {
        value.m_u32 = connected ? 1 : 0;
        remote.GetRecord().Send(RT_INPUT_CONNECTED, value);
    }
    return connected;
}

// One port with low power is enough.
bool tUserI::IsPowerLow()
{
    bool low = false;
    ForEachPort(
        [&](tZQInput::tPort* port)
        {
            if (port->IsPowerLow())
                low = true;
        });
    return low;
}

// Returns the previous setting so that the caller can restore it afterwards.
bool tUserI::AllowLink(bool allow)
{
    const bool before = m_AllowLink;
    m_AllowLink = allow;
    return before;
}

const char* tUserI::ActionToSpriteName(tZQInput::tAction action)
{
    // The position of the action's highest set bit is its index in the mapping: 0x10 shifts to 8,
    // 4, 2, 1 and gives 4. Both 0 and 1 give index 0.
    int32_t n = 0;
    for (uint32_t bits = static_cast<uint32_t>(action) >> 1; bits; bits >>= 1)
        ++n;
    const tZQInput::tMapping& entry = m_Mapping.m_Map[n];
    tZQInput::tPort* port = entry.m_Port >= 0 ? m_pZQInputI->GetPort(static_cast<uint32_t>(entry.m_Port)) : nullptr;
    return port ? port->IDToSpriteName(entry.m_ID) : "ERR";
}
