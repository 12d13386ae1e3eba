#include "Platform/Host/HostOptions.h"

#include "Platform/AX/AXHost.h"
#include "Platform/DVD/DVD.h"
#include "Platform/Host/Audio/HostAudio.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/Host/HostMicrophones.h"
#include "Platform/Host/Pad/HostPad.h"
#include "Platform/NAND/NAND.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
int32_t s_FrameLimit = 0;
bool s_bPaced = true;

const struct
{
    const char* name;
    uint32_t format;
} kTvFormats[] = {{"ntsc", VI_NTSC}, {"pal", VI_PAL}, {"mpal", VI_MPAL}, {"eurgb60", VI_EURGB60}};

bool IsFrameCount(const std::vector<std::string>& values)
{
    long frames = 0;
    return CommandLine::WholeNumber(values[0], 1, INT32_MAX, frames);
}

const uint32_t* FindTvFormat(const std::string& name)
{
    for (const auto& f : kTvFormats)
        if (strcasecmp(name.c_str(), f.name) == 0)
            return &f.format;
    return nullptr;
}

bool IsTvFormat(const std::vector<std::string>& values)
{
    return FindTvFormat(values[0]) != nullptr;
}

bool IsMicrophoneSlot(const std::vector<std::string>& values)
{
    return values[0].size() == 1 && values[0][0] >= '1' && values[0][0] <= '4';
}

const CommandLine::tOption kOptions[] = {
    {"--data", "DIR", "the game's data folder (default: $ZQ_DATA_ROOT, else data/)"},
    {"--out", "DIR", "the one folder the game writes into (default: $ZQ_OUTPUT_ROOT, else out/)"},
    {"--save", "DIR", "the console's internal storage, where the save file is kept (default: save/ under --out)"},
    {"--settings", "FILE", "the console's settings: language, sound, country... (default: $ZQ_SC_SETTINGS)"},
    {"--frames", "N", "ends the program after N frames (default: runs until SIGINT or SIGTERM)",
     "a whole number of frames from 1 up", IsFrameCount},
    {"--fast", "", "frames follow one another as fast as they are drawn, each counted as 1/60 s"},
    {"--tv", "FORMAT", "the television format: ntsc, pal, mpal or eurgb60 (default)", "ntsc, pal, mpal or eurgb60",
     IsTvFormat},
    {"--input", "FILE", "plays the Wii Remotes from an input script"},
    {"--window", "", "plays in an SDL2 window: sound device, keyboard, mouse, controllers, microphones"},
    {"--audio-out", "FILE", "writes the game's sound to a WAV file (wins over --window's sound device)"},
    {"--remote-audio-out", "PREFIX", "writes each Wii Remote speaker's sound to PREFIX1.wav ... PREFIX4.wav"},
    {"--frames-out", "DIR", "writes every frame shown as DIR/frame_NNNNNN.png"},
    {"--mic", "SLOT FILE",
     "sings the WAV file into microphone slot 1 to 4 (once for each slot), by the wall clock; with --fast a frame's "
     "worth a frame",
     "a slot from 1 to 4 and a WAV file", IsMicrophoneSlot},
};

std::string ProgramName(int argc, char** argv)
{
    if (argc < 1 || argv[0] == nullptr)
        return "karaoke";
    const char* slash = std::strrchr(argv[0], '/');
    return slash ? slash + 1 : argv[0];
}

// "--mic N FILE.wav": the WAV file sung into slot N (1 to 4). A file microphone is a device: in a paced run it
// delivers its samples by the wall clock, as a real microphone does; with --fast, whose frames follow one another as
// fast as they are drawn, a frame's worth each frame.
void ApplyMicrophone(const std::string& slot, const std::string& file)
{
    HostMicrophones::VirtualMicrophoneSpec spec;
    spec.source = HostMicrophones::SourceKind::WavFile;
    spec.wavPath = file;
    spec.pacing = s_bPaced ? HostMicrophones::Pacing::RealTime : HostMicrophones::Pacing::PerFrame;
    spec.samplesPerFrame = HostOptions_MicrophoneSamplesPerFrame();
    std::string error;
    if (!HostMicrophones::AttachVirtualMicrophone(slot[0] - '1', spec, &error))
        std::fprintf(stderr, "--mic %s %s: %s\n", slot.c_str(), file.c_str(), error.c_str());
}
} // namespace

std::span<const CommandLine::tOption> HostOptions_Table()
{
    return kOptions;
}

uint32_t HostOptions_MicrophoneSamplesPerFrame()
{
    // The microphones run at 48000 Hz; a frame is a retrace of the video mode.
    return VIGetTvFormat() == VI_PAL ? 48000 / 50 : 48000 / 60;
}

std::optional<int> HostOptions_Apply(int argc, char** argv)
{
    const std::string name = ProgramName(argc, argv);
    const CommandLine::tProgram program{
        name.c_str(), "[options]",
        "Runs the game headless (no window, sound device or controllers) unless --window is given.", kOptions};
    CommandLine::tArguments arguments;
    if (const std::optional<int> end = CommandLine::Parse(program, argc, argv, arguments))
        return end;
    if (!arguments.Operands.empty())
        return CommandLine::Refuse(program, "unexpected argument '" + arguments.Operands.front() + "'");

    // In the order given: a microphone's samples a frame follow the television format given before it, and its
    // pacing --fast wherever that stands.
    s_bPaced = !arguments.Has("--fast");
    for (const CommandLine::tGiven& given : arguments.Options)
    {
        const char* option = given.pOption->pName;
        const std::vector<std::string>& values = given.Values;
        if (std::strcmp(option, "--fast") == 0)
        {
            VIHost_SetPaced(false);
            s_bPaced = false;
        }
        else if (std::strcmp(option, "--data") == 0)
            DVDHost_SetDataRoot(values[0].c_str());
        else if (std::strcmp(option, "--out") == 0)
            DVDHost_SetOutputRoot(values[0].c_str());
        else if (std::strcmp(option, "--settings") == 0)
            SCHost_SetSettingsFile(values[0].c_str());
        else if (std::strcmp(option, "--save") == 0)
            NANDHost_SetSaveRoot(values[0].c_str());
        else if (std::strcmp(option, "--tv") == 0)
            VIHost_SetTvFormat(*FindTvFormat(values[0]), VIGetDTVStatus());
        else if (std::strcmp(option, "--frames") == 0)
        {
            long frames = 0;
            CommandLine::WholeNumber(values[0], 1, INT32_MAX, frames);
            s_FrameLimit = static_cast<int32_t>(frames);
        }
        else if (std::strcmp(option, "--mic") == 0)
            ApplyMicrophone(values[0], values[1]);
    }
    const bool window = arguments.Has("--window");
    // Only a player at a window sees the frames in real time: every other run's frames wait for the work they need,
    // and its clock, movies and sound follow its frames. A paced one still waits for the retraces' clock when it can
    // keep up with it; a starved one goes slower, not differently.
    VIHost_SetWaitForWorkers(!window || !s_bPaced);
    VIHost_SetFrameClock(!window || !s_bPaced);
    AXHost_SetFollowRetraces(!window);
    VIHost_SetRetraceHook(window ? nullptr : AXHost_Retrace);
    HostPad_Configure(arguments.Value("--input"), window);
    HostAudio_Configure(arguments.Value("--audio-out"), arguments.Value("--remote-audio-out"), window);
    HostGfx_Configure(arguments.Value("--frames-out", ""), window);
    if (window)
    {
        std::string error;
        if (!HostMicrophones::EnableSdlCapture(&error))
            std::fprintf(stderr, "microphones: %s\n", error.c_str());
    }
    return std::nullopt;
}

int32_t HostOptions_GetFrameLimit()
{
    return s_FrameLimit;
}
