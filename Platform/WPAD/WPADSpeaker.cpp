// The remotes' speakers. Unlike the rest of the library they are driven from any thread (the sound platform's
// alarm sends packets), so their state has a lock of its own.
#include "Platform/WPAD/WPAD.h"
#include "Platform/WPAD/WPADHost.h"

#include <mutex>

namespace
{
// Playing implies On, and On implies Connected: each step is accepted only after the one before,
// and switching off or losing the remote clears the later ones.
struct tSpeaker
{
    bool Connected;
    bool On;
    bool Playing;
    tWPADHostSpeaker* pDevice;
};

std::mutex s_Mutex;
// Static storage starts zeroed: not connected, off and without a device.
tSpeaker s_Speakers[WPAD_CHANNELS];

bool ValidChannel(int32_t chan)
{
    return chan >= 0 && chan < WPAD_CHANNELS;
}

// The caller holds s_Mutex. Stop goes only to a speaker that was playing; one that is merely on is
// switched off without it.
void SwitchOffLocked(tSpeaker& speaker)
{
    if (speaker.Playing && speaker.pDevice)
        speaker.pDevice->Stop();
    speaker.On = false;
    speaker.Playing = false;
}
} // namespace

int32_t WPADControlSpeaker(int32_t chan, uint32_t command, WPADCallback callback)
{
    if (!ValidChannel(chan))
        return WPAD_RESULT_BAD_CHANNEL;
    int32_t result = WPAD_RESULT_OK;
    {
        // The lock ends with this block, before the callback runs. A callback may therefore call
        // the speaker functions again, which would otherwise lock a std::mutex its own thread
        // already holds.
        std::lock_guard<std::mutex> lock(s_Mutex);
        tSpeaker& speaker = s_Speakers[chan];
        if (!speaker.Connected)
            result = WPAD_RESULT_NO_REMOTE;
        else if (command == WPAD_SPEAKER_OFF)
            SwitchOffLocked(speaker);
        else if (command == WPAD_SPEAKER_ON)
        {
            // Switching on during play ends the stream but leaves the power on, so a new play
            // command is enough to go on.
            if (speaker.Playing && speaker.pDevice)
                speaker.pDevice->Stop();
            speaker.On = true;
            speaker.Playing = false;
        }
        else if (command == WPAD_SPEAKER_PLAY && speaker.On)
        {
            // Play during play calls Start again, without a Stop between.
            speaker.Playing = true;
            if (speaker.pDevice)
                speaker.pDevice->Start();
        }
        else
            result = WPAD_RESULT_REFUSED;
    }
    if (callback)
        callback(chan, result);
    return result;
}

bool WPADCanSendStreamData(int32_t chan)
{
    if (!ValidChannel(chan))
        return false;
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Speakers[chan].Playing;
}

int32_t WPADSendStreamData(int32_t chan, const void* data, uint16_t length)
{
    if (!ValidChannel(chan))
        return WPAD_RESULT_BAD_CHANNEL;
    std::lock_guard<std::mutex> lock(s_Mutex);
    tSpeaker& speaker = s_Speakers[chan];
    if (!speaker.Playing)
        return WPAD_RESULT_NO_REMOTE;
    // Null data, a zero length or a missing device sends nothing, yet the result is still
    // WPAD_RESULT_OK.
    if (speaker.pDevice && data && length > 0)
        speaker.pDevice->Receive(static_cast<const uint8_t*>(data), length);
    return WPAD_RESULT_OK;
}

void WPADHost_SetSpeaker(int32_t chan, tWPADHostSpeaker* device)
{
    if (!ValidChannel(chan))
        return;
    std::lock_guard<std::mutex> lock(s_Mutex);
    tSpeaker& speaker = s_Speakers[chan];
    // A swap during play stops the old device and starts the new one; the speaker itself stays in
    // play.
    if (speaker.Playing && speaker.pDevice && speaker.pDevice != device)
        speaker.pDevice->Stop();
    speaker.pDevice = device;
    if (speaker.Playing && device)
        device->Start();
}

bool WPADHost_IsSpeakerOn(int32_t chan)
{
    if (!ValidChannel(chan))
        return false;
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Speakers[chan].On;
}

bool WPADHost_IsSpeakerPlaying(int32_t chan)
{
    return WPADCanSendStreamData(chan);
}

void WPADHost_SpeakerConnection(int32_t chan, bool connected)
{
    if (!ValidChannel(chan))
        return;
    std::lock_guard<std::mutex> lock(s_Mutex);
    tSpeaker& speaker = s_Speakers[chan];
    // Connecting does not restore anything: a remote that comes back needs the on command and then
    // play again.
    if (!connected)
        SwitchOffLocked(speaker);
    speaker.Connected = connected;
}
