/*
 * Keeps what the program asks of the remotes in one shared state object, one entry per channel,
 * and passes motor changes and disconnections on to the installed device. Without a device the
 * calls still record their state. Calls that take a channel check its range before they index the
 * array.
 */
#include "Platform/WPAD/WPAD.h"

#include "Platform/WPAD/WPADHostState.h"

// The local static is built on the first call, so a caller that runs during static initialisation
// finds it ready too.
tWPADHostState& WPADHost_State()
{
    static tWPADHostState s_State;
    return s_State;
}

void WPADHost_SetDevice(tWPADHostDevice* device)
{
    tWPADHostState& state = WPADHost_State();
    state.pDevice = device;
    for (tWPADHostChannel& channel : state.Channels)
    {
        // Parameters and callback come from the program, not from the device, so they outlive the
        // reset of the channel.
        const KPADHostParams params = channel.Params;
        const KPADConnectCallback callback = channel.ConnectCallback;
        channel = tWPADHostChannel{};
        channel.Params = params;
        channel.ConnectCallback = callback;
    }
    // The speakers keep their state elsewhere under their own lock, so the reset above does not
    // reach them.
    for (int32_t chan = 0; chan < WPAD_CHANNELS; ++chan)
        WPADHost_SpeakerConnection(chan, false);
}

tWPADHostDevice* WPADHost_GetDevice()
{
    return WPADHost_State().pDevice;
}

void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free)
{
    WPADHost_State().Alloc = alloc;
    WPADHost_State().Free = free;
}

void WPADSetAutoSleepTime(uint8_t minutes)
{
    WPADHost_State().AutoSleepMinutes = minutes;
}

void WPADResetAutoSleepTimeCount(int32_t chan)
{
    if (WPADHost_ValidChannel(chan))
        WPADHost_State().Channels[chan].IdleReads = 0;
}

int32_t WPADGetInfoAsync(int32_t chan, WPADInfo* info, WPADInfoCallback callback)
{
    if (!WPADHost_ValidChannel(chan) || !info)
        return WPAD_RESULT_BAD_CHANNEL;
    tWPADHostChannel& channel = WPADHost_State().Channels[chan];
    // A channel holds one request: a second one before the next read replaces the first. info must
    // stay valid until then.
    channel.pInfoRequest = info;
    channel.InfoCallback = callback;
    return WPAD_RESULT_OK;
}

void WPADControlMotor(int32_t chan, uint32_t command)
{
    if (!WPADHost_ValidChannel(chan))
        return;
    tWPADHostState& state = WPADHost_State();
    // Every command other than WPAD_MOTOR_ON stops the motor.
    const bool on = command == WPAD_MOTOR_ON;
    state.Channels[chan].MotorOn = on;
    if (state.pDevice)
        state.pDevice->SetMotor(chan, on);
}

void WPADDisconnect(int32_t chan)
{
    if (!WPADHost_ValidChannel(chan))
        return;
    tWPADHostState& state = WPADHost_State();
    tWPADHostChannel& channel = state.Channels[chan];
    channel.HasLast = false;
    // The motor is stopped while the device still has the remote, hence before Disconnect.
    if (channel.MotorOn)
    {
        channel.MotorOn = false;
        if (state.pDevice)
            state.pDevice->SetMotor(chan, false);
    }
    if (state.pDevice)
        state.pDevice->Disconnect(chan);
}

bool WPADHost_IsMotorOn(int32_t chan)
{
    return WPADHost_ValidChannel(chan) && WPADHost_State().Channels[chan].MotorOn;
}

uint32_t WPADHost_GetAutoSleepTime()
{
    return WPADHost_State().AutoSleepMinutes;
}

uint32_t WPADHost_GetAutoSleepCount(int32_t chan)
{
    return WPADHost_ValidChannel(chan) ? WPADHost_State().Channels[chan].IdleReads : 0;
}

bool WPADHost_HasAllocator()
{
    return WPADHost_State().Alloc != nullptr && WPADHost_State().Free != nullptr;
}
