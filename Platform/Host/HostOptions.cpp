#include "Platform/Host/HostOptions.h"

#include "Platform/DVD/DVD.h"
#include "Platform/Host/Audio/HostAudio.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/Host/HostMicrophones.h"
#include "Platform/Host/Pad/HostPad.h"
#include "Platform/NAND/NAND.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
int32_t s_FrameLimit = 0;
bool s_bPaced = true;
bool s_bWindow = false;

// "--mic N FILE.wav": the WAV file sung into slot N (1 to 4). i is at the option and moves past what it takes; the
// slot and file are kept until every option is read, since --fast decides how the file is paced.
struct tMicrophoneOption
{
    const char* pSlot;
    const char* pFile;
};

bool ReadMicrophone(int argc, char** argv, int& i, std::vector<tMicrophoneOption>& microphones)
{
    if (i + 2 >= argc)
    {
        std::fprintf(stderr, "--mic needs a slot from 1 to 4 and a WAV file\n");
        i = argc;
        return false;
    }
    const char* slot = argv[++i];
    const char* file = argv[++i];
    if (std::strlen(slot) != 1 || slot[0] < '1' || slot[0] > '4')
    {
        std::fprintf(stderr, "--mic needs a slot from 1 to 4, not '%s'\n", slot);
        return false;
    }
    microphones.push_back({slot, file});
    return true;
}

// A file microphone is a device: in a paced run it delivers its samples by the wall clock, as a real microphone does;
// with --fast, whose frames follow one another as fast as they are drawn, a frame's worth each frame.
bool AttachMicrophone(const tMicrophoneOption& microphone)
{
    HostMicrophones::VirtualMicrophoneSpec spec;
    spec.source = HostMicrophones::SourceKind::WavFile;
    spec.wavPath = microphone.pFile;
    spec.pacing = s_bPaced ? HostMicrophones::Pacing::RealTime : HostMicrophones::Pacing::PerFrame;
    spec.samplesPerFrame = HostOptions_MicrophoneSamplesPerFrame();
    std::string error;
    if (!HostMicrophones::AttachVirtualMicrophone(microphone.pSlot[0] - '1', spec, &error))
    {
        std::fprintf(stderr, "--mic %s %s: %s\n", microphone.pSlot, microphone.pFile, error.c_str());
        return false;
    }
    return true;
}
} // namespace

uint32_t HostOptions_MicrophoneSamplesPerFrame()
{
    // The microphones run at 48000 Hz; a frame is a retrace of the video mode.
    return VIGetTvFormat() == VI_PAL ? 48000 / 50 : 48000 / 60;
}

bool HostOptions_Apply(int argc, char** argv)
{
    bool ok = true;
    std::vector<tMicrophoneOption> microphones;
    for (int i = 1; i < argc; ++i)
    {
        const char* option = argv[i];
        if (std::strcmp(option, "--fast") == 0)
        {
            VIHost_SetPaced(false);
            s_bPaced = false;
            continue;
        }
        const bool known = std::strcmp(option, "--data") == 0 || std::strcmp(option, "--out") == 0 ||
                           std::strcmp(option, "--settings") == 0 || std::strcmp(option, "--frames") == 0 ||
                           std::strcmp(option, "--tv") == 0 || std::strcmp(option, "--save") == 0;
        if (std::strcmp(option, "--mic") == 0)
        {
            if (!ReadMicrophone(argc, argv, i, microphones))
                ok = false;
            continue;
        }
        if (std::strcmp(option, "--window") == 0)
            s_bWindow = true;
        if (!known)
            continue;
        if (i + 1 >= argc)
        {
            std::fprintf(stderr, "%s needs a value\n", option);
            ok = false;
            continue;
        }
        const char* value = argv[++i];
        if (std::strcmp(option, "--data") == 0)
            DVDHost_SetDataRoot(value);
        else if (std::strcmp(option, "--out") == 0)
            DVDHost_SetOutputRoot(value);
        else if (std::strcmp(option, "--settings") == 0)
            SCHost_SetSettingsFile(value);
        else if (std::strcmp(option, "--save") == 0)
            NANDHost_SetSaveRoot(value);
        else if (std::strcmp(option, "--tv") == 0)
        {
            const struct
            {
                const char* name;
                uint32_t format;
            } formats[] = {{"ntsc", VI_NTSC}, {"pal", VI_PAL}, {"mpal", VI_MPAL}, {"eurgb60", VI_EURGB60}};
            bool found = false;
            for (const auto& f : formats)
                if (strcasecmp(value, f.name) == 0)
                {
                    VIHost_SetTvFormat(f.format, VIGetDTVStatus());
                    found = true;
                }
            if (!found)
            {
                std::fprintf(stderr, "--tv needs ntsc, pal, mpal or eurgb60, not '%s'\n", value);
                ok = false;
            }
        }
        else
        {
            char* end = nullptr;
            errno = 0;
            const long frames = std::strtol(value, &end, 10);
            if (errno != 0 || end == value || *end != '\0' || frames < 1 || frames > INT32_MAX)
            {
                std::fprintf(stderr, "--frames needs a whole number of frames from 1 up, not '%s'\n", value);
                ok = false;
                continue;
            }
            s_FrameLimit = static_cast<int32_t>(frames);
        }
    }
    for (const tMicrophoneOption& microphone : microphones)
        if (!AttachMicrophone(microphone))
            ok = false;
    if (!HostPad_Configure(argc, argv))
        ok = false;
    if (!HostAudio_Configure(argc, argv))
        ok = false;
    if (!HostGfx_Configure(argc, argv))
        ok = false;
    if (s_bWindow)
    {
        std::string error;
        if (!HostMicrophones::EnableSdlCapture(&error))
            std::fprintf(stderr, "microphones: %s\n", error.c_str());
    }
    return ok;
}

int32_t HostOptions_GetFrameLimit()
{
    return s_FrameLimit;
}

bool HostOptions_GetPaced()
{
    return s_bPaced;
}
