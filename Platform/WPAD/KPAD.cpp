/*
 * Reads remote samples from the host device and works out what depends on earlier ones: buttons
 * pressed and released, and the change in acceleration. KPADRead drives it all: it follows the
 * connection, answers a pending information request, then reads and completes the samples. Each
 * channel keeps its last sample between calls, so a button held across two reads is not reported
 * as pressed twice. The callbacks run inside KPADRead, before it fetches samples.
 */
#include "Platform/WPAD/KPAD.h"

#include "Platform/WPAD/WPADHostState.h"

#include <cmath>

namespace
{
float Length(const KPADVec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Distance(const KPADVec3& a, const KPADVec3& b)
{
    const KPADVec3 d = {a.x - b.x, a.y - b.y, a.z - b.z};
    return Length(d);
}

// A pending information request is answered at the channel's next read, as the console answers it later.
void CompleteInfoRequest(tWPADHostState& state, int32_t chan)
{
    tWPADHostChannel& channel = state.Channels[chan];
    if (!channel.pInfoRequest)
        return;
    WPADInfo* info = channel.pInfoRequest;
    const WPADInfoCallback callback = channel.InfoCallback;
    // The request is cleared before the callback runs, so a new one made from the callback is not
    // wiped out.
    channel.pInfoRequest = nullptr;
    channel.InfoCallback = nullptr;
    WPADInfo answer = {};
    // The requester's WPADInfo is written only on success; with WPAD_RESULT_NO_REMOTE it keeps its
    // old contents.
    const bool connected = state.pDevice && state.pDevice->GetInfo(chan, &answer);
    if (connected)
        *info = answer;
    if (callback)
        callback(chan, connected ? WPAD_RESULT_OK : WPAD_RESULT_NO_REMOTE);
}

// Notices a remote arriving or leaving and tells the speakers and the connect callback.
void FollowConnection(tWPADHostState& state, int32_t chan)
{
    tWPADHostChannel& channel = state.Channels[chan];
    WPADInfo info = {};
    const bool connected = state.pDevice && state.pDevice->GetInfo(chan, &info);
    if (connected == channel.Connected)
        return;
    // Updated before the callback, so a KPADRead made from there does not report the same change
    // again.
    channel.Connected = connected;
    WPADHost_SpeakerConnection(chan, connected);
    if (channel.ConnectCallback)
        channel.ConnectCallback(chan, connected ? WPAD_RESULT_OK : WPAD_RESULT_NO_REMOTE);
}
} // namespace

KPADConnectCallback KPADSetConnectCallback(int32_t chan, KPADConnectCallback callback)
{
    if (!WPADHost_ValidChannel(chan))
        return nullptr;
    tWPADHostChannel& channel = WPADHost_State().Channels[chan];
    const KPADConnectCallback previous = channel.ConnectCallback;
    channel.ConnectCallback = callback;
    return previous;
}

// Forgets only the previous samples; connection, callbacks and parameters stay.
void KPADInit()
{
    tWPADHostState& state = WPADHost_State();
    for (tWPADHostChannel& channel : state.Channels)
        channel.HasLast = false;
}

// The values are stored for KPADHost_GetParams; KPADRead does not apply them.
void KPADSetDistParam(int32_t chan, float playRadius, float sensitivity)
{
    if (WPADHost_ValidChannel(chan))
    {
        WPADHost_State().Channels[chan].Params.dist[0] = playRadius;
        WPADHost_State().Channels[chan].Params.dist[1] = sensitivity;
    }
}

void KPADSetAccParam(int32_t chan, float playRadius, float sensitivity)
{
    if (WPADHost_ValidChannel(chan))
    {
        WPADHost_State().Channels[chan].Params.acc[0] = playRadius;
        WPADHost_State().Channels[chan].Params.acc[1] = sensitivity;
    }
}

void KPADSetPosParam(int32_t chan, float playRadius, float sensitivity)
{
    if (WPADHost_ValidChannel(chan))
    {
        WPADHost_State().Channels[chan].Params.pos[0] = playRadius;
        WPADHost_State().Channels[chan].Params.pos[1] = sensitivity;
    }
}

KPADHostParams KPADHost_GetParams(int32_t chan)
{
    return WPADHost_ValidChannel(chan) ? WPADHost_State().Channels[chan].Params : KPADHostParams{};
}

int32_t KPADRead(int32_t chan, KPADStatus* samples, uint32_t length)
{
    if (!WPADHost_ValidChannel(chan))
        return 0;
    tWPADHostState& state = WPADHost_State();
    // Comes before the buffer check, so a call without a buffer still notices a remote arriving or
    // leaving.
    FollowConnection(state, chan);
    if (!samples || length == 0)
        return 0;
    CompleteInfoRequest(state, chan);
    if (!state.pDevice)
        return 0;

    // The length is compared unsigned before the cast, so a huge value cannot turn negative.
    const int32_t max =
        length < static_cast<uint32_t>(KPAD_MAX_SAMPLES) ? static_cast<int32_t>(length) : KPAD_MAX_SAMPLES;
    int32_t count = state.pDevice->Read(chan, samples, max);
    if (count < 0)
        count = 0;
    if (count > max)
        count = max;

    tWPADHostChannel& channel = state.Channels[chan];
    if (count == 0)
    {
        // A remote that comes back starts afresh: its first buttons count as pressed.
        channel.HasLast = false;
        return 0;
    }
    bool held = false;
    for (int32_t i = 0; i < count; ++i)
    {
        KPADStatus& s = samples[i];
        held = held || s.hold != 0;
        const KPADStatus* before = channel.HasLast ? &channel.Last : nullptr;
        // Inside the loop this held is the previous sample's button mask and hides the flag for
        // the whole read updated above. With 3 held before and 6 now, trig is 6 & ~3 = 4 and
        // release is 3 & ~6 = 1.
        const uint32_t held = before ? before->hold : 0;
        s.trig = s.hold & ~held;
        s.release = held & ~s.hold;
        s.acc_value = Length(s.acc);
        s.acc_speed = before ? Distance(s.acc, before->acc) : 0.0f;
        if (s.data_format == KPAD_FORMAT_NUNCHUK)
        {
            s.ex_status.fs.acc_value = Length(s.ex_status.fs.acc);
            // An earlier sample in another format has no nunchuk acceleration to compare with, so
            // the speed is 0 for the first sample after a nunchuk is attached.
            const bool nunchukBefore = before && before->data_format == KPAD_FORMAT_NUNCHUK;
            s.ex_status.fs.acc_speed = nunchukBefore ? Distance(s.ex_status.fs.acc, before->ex_status.fs.acc) : 0.0f;
        }
        channel.Last = s;
        channel.HasLast = true;
    }
    // Counts successive reads whose samples show no button held; an empty read has already
    // returned and leaves the count alone.
    channel.IdleReads = held ? 0 : channel.IdleReads + 1;
    return count;
}
