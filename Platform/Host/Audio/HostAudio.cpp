/*
 * Owns the sound output and the speaker files, and lends raw pointers to them to the AI and WPAD
 * layers. Configuring starts with a shutdown, so a second call replaces the first set, and the
 * shutdown takes each pointer back before its object is destroyed.
 */
#include "Platform/Host/Audio/HostAudio.h"

#include "Platform/Host/Audio/SDLAudioDevice.h"
#include "Platform/Host/Audio/WavAudioDevice.h"
#include "Platform/WPAD/WPAD.h"

#include <memory>
#include <string>

namespace
{
std::unique_ptr<tAIHostDevice> s_pOutput;
std::unique_ptr<HostAudio::tRemoteSpeakerWav> s_pSpeakers[WPAD_CHANNELS];
} // namespace

void HostAudio_Configure(const char* pAudioOut, const char* pRemotePrefix, bool bWindow)
{
    HostAudio_Shutdown();
    if (pAudioOut)
        s_pOutput = std::make_unique<HostAudio::tWavAudioDevice>(pAudioOut);
    else if (bWindow)
        s_pOutput = std::make_unique<HostAudio::tSDLAudioDevice>();
    // With neither a file nor a window s_pOutput is still empty, so this passes null.
    AIHost_SetDevice(s_pOutput.get());
    if (pRemotePrefix)
        for (int32_t chan = 0; chan < WPAD_CHANNELS; ++chan)
        {
            s_pSpeakers[chan] = std::make_unique<HostAudio::tRemoteSpeakerWav>(std::string(pRemotePrefix) +
                                                                               std::to_string(chan + 1) + ".wav");
            WPADHost_SetSpeaker(chan, s_pSpeakers[chan].get());
        }
}

void HostAudio_Shutdown()
{
    // A device that someone else has set since stays in place.
    if (s_pOutput && AIHost_GetDevice() == s_pOutput.get())
        AIHost_SetDevice(nullptr);
    s_pOutput.reset();
    for (int32_t chan = 0; chan < WPAD_CHANNELS; ++chan)
        if (s_pSpeakers[chan])
        {
            WPADHost_SetSpeaker(chan, nullptr);
            s_pSpeakers[chan].reset();
        }
}
