/*
 * Reads the remotes through KPAD and condenses the samples of each frame into one status per
 * channel, which the ports see through pointers. Each poll handles every channel first, including
 * its connection state, gestures, information requests and vibration. It then turns the port
 * changes it collected into user changes, asks whether new remotes are welcome and notifies the
 * manager's callbacks. A single instance, created on first use, owns the ports and all the
 * buffers.
 */
#include "ZQInput/MSInput.h"

#include "Platform/WPAD/PAD.h"
#include "ZODov/ZODov.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInputI.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQSys/ZQSys.h"

#include <cstdint>

tMSInput* tMSInput::s_pMSInput = nullptr;

namespace
{
bool sDisableExtensionControllers = false;

constexpr int32_t kPadErrAtStart = -1204;
constexpr int32_t kMaxEmptyPolls = 60;    // a remote goes on the 62nd empty poll in a row
constexpr uint32_t kInfoInterval = 30000; // ms between device information requests
constexpr uint8_t kNunChukPolls = 5;      // polls a Nunchuk is taken as present after its last sample
// Button bits that survive while extension controllers are disabled; the others are removed from
// held, pressed and released alike.
constexpr uint32_t kButtonsWithoutNunchuk = 0x9F1F;

void AddTo(KPADVec2& sum, const KPADVec2& v)
{
    sum.x += v.x;
    sum.y += v.y;
}

void AddTo(KPADVec3& sum, const KPADVec3& v)
{
    sum.x += v.x;
    sum.y += v.y;
    sum.z += v.z;
}

// n must not be 0; PollChannel averages only when it has at least one valid sample.
KPADVec2 Divided(const KPADVec2& v, float n)
{
    return {v.x / n, v.y / n};
}

KPADVec3 Divided(const KPADVec3& v, float n)
{
    return {v.x / n, v.y / n, v.z / n};
}
} // namespace

// Takes effect from the next samples read; extension data and the related buttons are then blanked
// before gestures or the status see them.
void MSInput_DissableExtensionControllers(bool disable)
{
    sDisableExtensionControllers = disable;
}

// Gives the remote library its memory from the program's own heap; MSInput_Free32 is the matching
// release.
void* MSInput_Alloc32(uint32_t size)
{
    return ZQCLAIM(static_cast<int32_t>(size), tZODov::NORMAL);
}

int32_t MSInput_Free32(void* block)
{
    tZODov::Release(block);
    return 1;
}

void WPADGetInfoFinished(int32_t channel, int32_t result)
{
    // The answer arrives asynchronously and may come after CloseDown, when there is no instance to
    // copy into.
    if (tMSInput::s_pMSInput)
        tMSInput::s_pMSInput->CopyWPADInfo(channel);
}

// Creates the instance on the first call. A call after CloseDown creates a new one.
tMSInput* tMSInput::Get()
{
    if (!s_pMSInput)
    {
        s_pMSInput = ZQNEW(tZODov::NORMAL) tMSInput;
        ZQASSERTL(s_pMSInput, ASSERT_CONDITION, "s_pMSInput");
    }
    return s_pMSInput;
}

void tMSInput::CloseDown()
{
    tMSInput* input = s_pMSInput;
    // Cleared before the delete, so a WPADGetInfoFinished that arrives meanwhile finds null
    // instead of a half-destroyed object.
    s_pMSInput = nullptr;
    delete input;
}

tMSInput::tMSInput()
{
    for (uint32_t& count : m_NumStoredAccelerations)
        count = 0;
    // The allocator is registered before KPADInit, so that the library has it by the time it
    // starts up.
    WPADRegisterAllocator(MSInput_Alloc32, MSInput_Free32);
    PADInit();
    KPADInit();
    for (int32_t c = 0; c < NUM_CHANNELS; ++c)
    {
        KPADSetDistParam(c, 0.02f, 0.98f);
        KPADSetAccParam(c, 0.05f, 0.95f);
        KPADSetPosParam(c, 0.05f, 0.95f);
    }
    m_pPorts = ZQNEW(tZODov::NORMAL) tPortI[NUM_PORTS];
    ZQASSERTL(m_pPorts, ASSERT_CONDITION, "m_pPorts");
    m_EventData = {};
    for (int32_t c = 0; c < NUM_CHANNELS; ++c)
    {
        m_KPadStatus[c] = {};
        m_WPADInfo[c] = {};
        m_WPADInfoPending[c] = {};
        if (m_pPorts)
        {
            // The ports hold pointers into these arrays, so PollChannel updates the entries in
            // place and they must live as long as the ports.
            m_pPorts[c].m_pKPadStatus = &m_KPadStatus[c];
            m_pPorts[c].m_pWPADInfo = &m_WPADInfo[c];
        }
        // Holds this start value until a remote is first seen; from then on 0 means connected and
        // -1 removed.
        m_PadErr[c] = kPadErrAtStart;
        m_NumBadReads[c] = 0;
        m_WPADInfoLastTime[c] = 0;
    }
    WPADSetAutoSleepTime(4);
}

tMSInput::~tMSInput()
{
    delete[] m_pPorts;
}

// Null when the number is out of range or the ports could not be allocated.
tPortI* tMSInput::GetPort(uint32_t port)
{
    return m_pPorts && port < static_cast<uint32_t>(NUM_PORTS) ? &m_pPorts[port] : nullptr;
}

KPADStatus* tMSInput::GetKPadStatus(uint32_t channel)
{
    return channel < static_cast<uint32_t>(NUM_CHANNELS) ? &m_KPadStatus[channel] : nullptr;
}

tMSInputGestureRecorder* tMSInput::GetGestureRecorder(int32_t user)
{
    if (user < 0 || user >= NUM_CHANNELS)
    {
        ZQASSERTL(false, ASSERT_DEFAULT, "Invalid User");
        return nullptr;
    }
    return &m_GestureRecorder[user];
}

// Tells how many entries of GetStoredAccelerations belong to the latest poll; entries beyond that
// are left over from earlier ones.
uint32_t tMSInput::GetNumStoredAccelerations(uint32_t channel) const
{
    return channel < static_cast<uint32_t>(NUM_CHANNELS) ? m_NumStoredAccelerations[channel] : 0;
}

const zqvector* tMSInput::GetStoredAccelerations(uint32_t channel) const
{
    return channel < static_cast<uint32_t>(NUM_CHANNELS) ? m_StoredAccelerations[channel] : nullptr;
}

// Requests write to the pending copy, so readers of m_WPADInfo see the previous complete
// information until the new one has arrived.
void tMSInput::CopyWPADInfo(int32_t channel)
{
    if (channel >= 0 && channel < NUM_CHANNELS)
        m_WPADInfo[channel] = m_WPADInfoPending[channel];
}

void tMSInput::Poll()
{
    // Port changes last for one poll. They are collected over all channels first, so that one
    // notification covers everything that changed.
    m_EventData.m_PortInsertion = 0;
    m_EventData.m_PortRemoval = 0;
    for (int32_t c = 0; c < NUM_CHANNELS; ++c)
        PollChannel(c);
    ProcessDeviceChanges();
}

// Reads the samples gathered since the last call and merges them into the channel's status. It
// also decides when a remote counts as connected or gone.
void tMSInput::PollChannel(int32_t c)
{
    tPortI& port = m_pPorts[c];
    KPADStatus& status = m_KPadStatus[c];
    KPADStatus samples[KPAD_MAX_SAMPLES];
    const int32_t n = KPADRead(c, samples, KPAD_MAX_SAMPLES);
    const uint32_t bit = 1u << c;

    if (n == 0)
    {
        const int32_t before = m_NumBadReads[c];
        // Stops at the maximum, since an unused channel counts up on every poll and a signed
        // overflow would be undefined.
        if (before < INT32_MAX)
            ++m_NumBadReads[c];
        // Compares the count from before this poll: on the 62nd empty poll it is 61, the first
        // value above 60. Until then the status stays as the last samples left it, so a short gap
        // does not look like a disconnection.
        if (before > kMaxEmptyPolls && port.m_DeviceType != tPortI::DEVICE_NONE)
        {
            port.m_DeviceType = tPortI::DEVICE_NONE;
            m_EventData.m_PortRemoval |= bit;
            m_PadErr[c] = -1;
            status = {};
            m_WPADInfo[c] = {};
            m_WPADInfoLastTime[c] = 0;
            port.m_NunChukConnect = 0;
        }
    }
    else
    {
        if (port.m_DeviceType == tPortI::DEVICE_NONE)
        {
            port.m_DeviceType = tPortI::DEVICE_WIIREMOTE;
            m_EventData.m_PortInsertion |= bit;
            m_PadErr[c] = 0;
            m_WPADInfo[c] = {};
            m_WPADInfoLastTime[c] = 0;
        }
        m_NumBadReads[c] = 0;
        // Cleared before merging, so if none of the samples is usable the status is empty rather
        // than stale.
        status = {};
    }

    // The samples of the frame become one status: buttons held, pressed or let go in any sample count; pointer,
    // distance, horizon and accelerations are averaged; the changes of acceleration add up.
    int32_t valid = 0;
    bool nunchuk = false;
    uint32_t hold = 0, trig = 0, release = 0;
    float dist = 0.0f, accSpeed = 0.0f, nunchukSpeed = 0.0f;
    KPADVec2 pos = {0.0f, 0.0f}, horizon = {0.0f, 0.0f};
    KPADVec3 acc = {0.0f, 0.0f, 0.0f}, nunchukAcc = {0.0f, 0.0f, 0.0f};
    m_NumStoredAccelerations[c] = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        KPADStatus s = samples[i];
        if (s.wpad_err != 0)
            continue;
        if (sDisableExtensionControllers)
        {
            // With extensions off, the format test is passed over as well, so a remote with any
            // extension is still read as a plain one.
            s.ex_status = {};
            s.hold &= kButtonsWithoutNunchuk;
            s.trig &= kButtonsWithoutNunchuk;
            s.release &= kButtonsWithoutNunchuk;
        }
        else if (s.data_format == KPAD_FORMAT_NUNCHUK)
            nunchuk = true;
        else if (s.data_format == KPAD_FORMAT_CLASSIC)
            s.ex_status = {};
        else if (s.data_format != KPAD_FORMAT_CORE)
            continue;

        // The samples of a frame share the display's frame time: 50 Hz video modes give each one a longer period.
        const float framesPerSecond = static_cast<float>(MSScreen_GetRenderModeFPS());
        // Three samples in a 60 Hz frame stand for about 5.6 ms each, and at 50 Hz for about 6.7
        // ms. The division uses all samples read, including those skipped as invalid.
        m_GestureRecorder[c].Poll(s, 1000.0f / framesPerSecond / static_cast<float>(n));

        hold |= s.hold;
        trig |= s.trig;
        release |= s.release;
        // Fields that are not merged come from the last valid sample. The copy also overwrites the
        // buttons, so the collected bits are put back right after it. A button pressed in the
        // first sample and let go in the third thus shows as both pressed and released.
        status = s;
        status.hold = hold;
        status.trig = trig;
        status.release = release;

        dist += s.dist;
        AddTo(pos, s.pos);
        AddTo(horizon, s.horizon);
        AddTo(acc, s.acc);
        accSpeed += s.acc_speed;
        if (nunchuk)
        {
            AddTo(nunchukAcc, s.ex_status.fs.acc);
            nunchukSpeed += s.ex_status.fs.acc_speed;
        }
        // Samples beyond the array's size still count in the averages but are not stored.
        if (m_NumStoredAccelerations[c] < MAX_STORED_ACCELERATIONS)
            m_StoredAccelerations[c][m_NumStoredAccelerations[c]++] = zqvector(s.acc.x, s.acc.y, s.acc.z);
        ++valid;
    }
    if (valid > 0)
    {
        const float count = static_cast<float>(valid);
        status.dist = dist / count;
        status.pos = Divided(pos, count);
        status.horizon = Divided(horizon, count);
        status.acc = Divided(acc, count);
        status.ex_status.fs.acc = Divided(nunchukAcc, count);
        // The speeds are changes between samples, so they are added, not averaged: 0.1 and 0.3
        // give 0.4, while accelerations of 0.2 and 0.4 give 0.3.
        status.acc_speed = accSpeed;
        status.ex_status.fs.acc_speed = nunchukSpeed;
    }

    // Bridges short gaps: after the last Nunchuk sample the counter starts at 5 and reaches 0 on
    // the fifth poll without one.
    if (nunchuk)
        port.m_NunChukConnect = kNunChukPolls;
    else if (port.m_NunChukConnect != 0)
        --port.m_NunChukConnect;

    const uint32_t now = ZQSys_GetTime();
    // Connecting or removing a remote sets the last time to 0, so once the clock itself is past
    // the interval, new information is requested in that same poll.
    if (ZQSys_TimeDiff(m_WPADInfoLastTime[c], now) > kInfoInterval)
    {
        m_WPADInfoLastTime[c] = now;
        WPADGetInfoAsync(c, &m_WPADInfoPending[c], WPADGetInfoFinished);
    }

    port.PollVibrate();
}

// Translates port bits into user bits through each user's port list. A port mapped by two users is
// reported for both, and the connection callbacks are then asked once for each.
void tMSInput::ProcessDeviceChanges()
{
    if (m_EventData.m_PortInsertion == 0 && m_EventData.m_PortRemoval == 0)
        return;
    m_EventData.m_UserInsertion = 0;
    m_EventData.m_UserRemoval = 0;

    tZQInput* input = tZQInput::Get();
    for (uint32_t u = 0; u < tZQInput::NUM_USERS; ++u)
    {
        tUserI* user = static_cast<tUserI*>(input->GetUser(u));
        for (int32_t i = 0; i < user->GetNumPorts(); ++i)
        {
            const int32_t p = user->GetPortIndices()[i];
            if (p < 0 || p >= static_cast<int32_t>(tZQInput::NUM_PORTS))
                continue;
            const uint32_t bit = 1u << p;
            if (m_EventData.m_PortRemoval & bit)
                m_EventData.m_UserRemoval |= 1u << u;
            if (m_EventData.m_PortInsertion & bit)
            {
                // Anyone may veto a new remote; it is then disconnected and taken as new when it comes back.
                ZQDebug_Printf("New connection detected... ");
                // The port number itself travels in the pointer argument; it is not an address.
                // Any result other than 0 rejects the remote.
                const long veto =
                    g_ZQCB_InputDeviceConnected.CallFns(reinterpret_cast<void*>(static_cast<intptr_t>(p)));
                if (veto != 0)
                {
                    WPADDisconnect(p);
                    // Without a device type, the next samples from this channel are treated as a
                    // new connection and the question is asked again.
                    m_pPorts[p].m_DeviceType = tPortI::DEVICE_NONE;
                    ZQDebug_Printf("REJECTED!\n");
                }
                else
                {
                    m_EventData.m_UserInsertion |= 1u << u;
                    ZQDebug_Printf("ACCEPTED!\n");
                }
            }
        }
    }
    // Also runs when all new remotes were rejected; the port bit is then set without a user bit.
    // The event data is reused by the next poll, so receivers should copy what they want to keep.
    input->GetCallBackList()->CallFns(&m_EventData);
}
