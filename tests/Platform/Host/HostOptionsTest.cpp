// The program's --mic option: a WAV file in a microphone slot is a device. In a paced run it delivers its samples by
// the wall clock, as a real microphone does, with no frame asking for them; with --fast, wherever that stands among
// the options, exactly a frame's worth at each frame and nothing between frames. A headless run, paced or not, takes
// its clock and its sound from its frames. Each case runs the options in a child process of its own: they set the
// whole program's pacing, which no later case may inherit.
#include "Platform/AX/AXHost.h"
#include "Platform/Host/HostMicrophones.h"
#include "Platform/Host/HostOptions.h"
#include "Platform/NMIC/NMIC.h"
#include "Platform/VI/VI.h"
#include "tests/support/ToneWav.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A 440 Hz tone, seconds long, as a WAV file of this process's own.
std::string WriteTone(double seconds)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("host-options-" + std::to_string(getpid()) + ".wav")).string();
    WriteToneWav(path, 440.0, seconds);
    return path;
}

// Applies the options in a child process, opens and starts slot 1's microphone with a ring of a second, and hands the
// open handle to check, whose result is the child's exit code (0 when it holds). The child's failure is the test's.
// When the child began, before its options made the microphone: the device's clock runs from its making, so the most
// it can have delivered is bounded by the time since then.
std::chrono::steady_clock::time_point g_ChildBegan;

template <typename tCheck> void InChild(std::vector<std::string> options, tCheck check, bool microphone = true)
{
    const std::string wav = WriteTone(10.0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        g_ChildBegan = std::chrono::steady_clock::now();
        alarm(60);
        std::vector<std::string> arguments = {"karaoke"};
        for (const std::string& option : options)
            arguments.push_back(option == "WAV" ? wav : option);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (HostOptions_Apply(static_cast<int>(arguments.size()), argv.data()).has_value())
            _exit(10);
        static unsigned char work[0x10000];
        NMICHandle handle = nullptr;
        const NMICOpenParam param{1000, NMIC_SAMPLE_RATE, 16, 1};
        if (microphone && (NMICInit(4, work) != NMIC_RESULT_SUCCESS ||
                           NMICOpen(&handle, 0, &param) != NMIC_RESULT_SUCCESS ||
                           NMICStart(handle, 0, 0) != NMIC_RESULT_SUCCESS))
            _exit(11);
        const int result = check(handle);
        HostMicrophones::Shutdown();
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::filesystem::remove(wav);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "exit codes: 10 options refused, 11 no microphone, 1 the check failed";
}

int32_t Waiting(NMICHandle handle)
{
    return NMICGetAvailableBytes(handle) / 2;
}

TEST(HostOptions, APacedRunsFileMicrophoneDeliversByTheWallClock)
{
    InChild({"--mic", "1", "WAV"},
            [](NMICHandle handle)
            {
                // The samples come with no frame: waited for by their count (the deadline only keeps a broken
                // capture from hanging the case), and never more than the clock has let pass since the device was
                // made (a busy machine may take a while between that and this check).
                const auto start = g_ChildBegan;
                const auto deadline = start + std::chrono::seconds(20);
                while (Waiting(handle) < 9600 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const int32_t waiting = Waiting(handle);
                const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (waiting < 9600 || waiting > 48000.0 * elapsed + 480)
                {
                    std::fprintf(stderr, "%d samples after %.3f s\n", static_cast<int>(waiting), elapsed);
                    return 1;
                }
                return 0;
            });
}

TEST(HostOptions, AFastRunsFileMicrophoneDeliversAFramesWorthEachFrame)
{
    for (const std::vector<std::string>& options : {std::vector<std::string>{"--fast", "--mic", "1", "WAV"},
                                                    std::vector<std::string>{"--mic", "1", "WAV", "--fast"}})
    {
        SCOPED_TRACE(options.front());
        InChild(options,
                [](NMICHandle handle)
                {
                    // Time alone brings nothing.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    if (Waiting(handle) != 0)
                        return 1;
                    for (int frame = 1; frame <= 3; ++frame)
                    {
                        HostMicrophones::AdvanceFrame();
                        if (Waiting(handle) != frame * 800)
                            return 1;
                    }
                    return 0;
                });
    }
}
// Headless, paced or not, the frames are the clock, and the sound follows them: nothing is mixed between frames, and
// each retrace returns with exactly its 1/60 s of sound made (32000 samples a second in frames of 96), however late
// the mixer thread comes to it.
TEST(HostOptions, AHeadlessRunsSoundFollowsItsFrames)
{
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, std::vector<std::string>{"--fast"}})
    {
        SCOPED_TRACE(options.empty() ? "paced" : "--fast");
        InChild(
            options,
            [](NMICHandle)
            {
                if (!VIHost_GetFrameClock())
                    return 1;
                AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (AXHost_GetFrameCount() != 0)
                    return 2;
                for (uint64_t retrace = 1; retrace <= 120; ++retrace)
                {
                    VIWaitForRetrace();
                    if (AXHost_GetFrameCount() != retrace * AX_SAMPLE_RATE / (60 * AX_FRAME_SAMPLES))
                    {
                        std::fprintf(stderr, "retrace %d: %d frames\n", static_cast<int>(retrace),
                                     static_cast<int>(AXHost_GetFrameCount()));
                        return 3;
                    }
                }
                AXHost_Quit();
                return 0;
            },
            false);
    }
}
} // namespace
