#include "Platform/Host/Audio/HostAudio.h"

#include "Platform/Host/Audio/SDLAudioDevice.h"
#include "Platform/Host/Audio/WavAudioDevice.h"
#include "Platform/WPAD/WPAD.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
std::unique_ptr<tAIHostDevice> s_pOutput;
std::unique_ptr<HostAudio::tRemoteSpeakerWav> s_pSpeakers[WPAD_CHANNELS];
} // namespace

bool HostAudio_Configure(int argc, char** argv)
{
    HostAudio_Shutdown();
    bool ok = true;
    const char* audioOut = nullptr;
    const char* remoteOut = nullptr;
    bool window = false;
    for (int i = 1; i < argc; ++i)
    {
        const bool file = std::strcmp(argv[i], "--audio-out") == 0;
        const bool remote = std::strcmp(argv[i], "--remote-audio-out") == 0;
        if (file || remote)
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "%s needs a value\n", argv[i]);
                ok = false;
                continue;
            }
            (file ? audioOut : remoteOut) = argv[++i];
        }
        else if (std::strcmp(argv[i], "--window") == 0)
            window = true;
    }
    if (audioOut)
        s_pOutput = std::make_unique<HostAudio::tWavAudioDevice>(audioOut);
    else if (window)
        s_pOutput = std::make_unique<HostAudio::tSDLAudioDevice>();
    AIHost_SetDevice(s_pOutput.get());
    if (remoteOut)
        for (int32_t chan = 0; chan < WPAD_CHANNELS; ++chan)
        {
            s_pSpeakers[chan] = std::make_unique<HostAudio::tRemoteSpeakerWav>(std::string(remoteOut) +
                                                                               std::to_string(chan + 1) + ".wav");
            WPADHost_SetSpeaker(chan, s_pSpeakers[chan].get());
        }
    return ok;
}

void HostAudio_Shutdown()
{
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
