// The overlays that take over the frame loop, in the two programs run headless with input scripts: the HOME button
// menu, which the release build opens on a HOME press and whose choice it carries out (back to the game, the
// console's menu, reset) and the development build never opens; and the development build's asset browser, opened
// with START and UP. Frames are paced by the video retrace, so the menu's first 1500 ms, in which HOME is ignored, are
// over by poll 100. The browser's gesture recorder, recording a swing played by the script, saves it under the
// output root or, left with B, saves nothing.
#include "tests/ZQLib/ZQInput/GestureFileReader.h"
#include "tests/support/RunCommand.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A run that outlives timeoutSeconds (0: no limit) is killed and fails, rather than holding the test.
tRun RunLimited(const char* program, const tTempDataRoot& root, int frames, int timeoutSeconds)
{
    root.WriteFirstScreen(); // without it the program ends at start-up
    const std::string limit = timeoutSeconds > 0 ? "timeout -s KILL " + std::to_string(timeoutSeconds) + " " : "";
    return RunCommand(limit + std::string(program) + " --frames " + std::to_string(frames) + " --data " + root.Path() +
                      " --out " + root.Path() + "/out --input " + root.Path() + "/input.txt");
}

tRun RunProgram(const char* program, const tTempDataRoot& root, int frames)
{
    return RunLimited(program, root, frames, 0);
}

bool Has(const tRun& run, const char* text)
{
    return run.Output.find(text) != std::string::npos;
}

// HOME pressed at poll 100 and let go; then the script's own lines choose.
std::string Script(const std::string& choice)
{
    return "0 0 connect\n100 0 hold HOME\n104 0 hold\n" + choice;
}

struct tChoice
{
    const char* name;
    std::string lines;
    int exitCode;
    const char* selected;
};

TEST(HomeMenuRun, TheReleaseBuildOpensTheMenuAndCarriesOutTheChoice)
{
    const tChoice choices[] = {
        // The pointer on "Console Menu", then A.
        {"console menu by pointer", "110 0 pointer -0.31 0.08\n114 0 hold A\n", 66, "Select Button: 1"},
        // The pointer on "Reset", then A.
        {"reset by pointer", "110 0 pointer 0.31 0.08\n114 0 hold A\n", 65, "Select Button: 2"},
        // The focus moved by the control pad to "Console Menu", then A.
        {"console menu by the control pad", "108 0 hold RIGHT\n110 0 hold\n114 0 hold A\n", 66, "Select Button: 1"},
        // HOME again closes it and the program runs to its last frame.
        {"back to the game by HOME", "114 0 hold HOME\n116 0 hold\n", 0, "Select Button: 0"},
        // A on "Close" does the same.
        {"back to the game by pointer", "110 0 pointer 0 -0.45\n114 0 hold A\n", 0, "Select Button: 0"},
    };
    // The runs wait for the video retrace most of the time: they run side by side.
    std::vector<std::unique_ptr<tTempDataRoot>> roots;
    std::vector<std::future<tRun>> runs;
    for (const tChoice& c : choices)
    {
        roots.push_back(std::make_unique<tTempDataRoot>());
        roots.back()->Write("input.txt", Script(c.lines));
        runs.push_back(std::async(std::launch::async, RunProgram, KARAOKE_REL, std::cref(*roots.back()), 140));
    }
    for (size_t i = 0; i < runs.size(); ++i)
    {
        const tChoice& c = choices[i];
        SCOPED_TRACE(c.name);
        const tRun run = runs[i].get();
        EXPECT_EQ(run.ExitCode, c.exitCode) << run.Output;
        EXPECT_TRUE(Has(run, "Opening HOME Menu")) << run.Output;
        EXPECT_TRUE(Has(run, c.selected)) << run.Output;
    }
}

TEST(HomeMenuRun, HomeHeldFromTheStartOrPressedEarlyDoesNotOpenIt)
{
    tTempDataRoot root;
    // Held from the first poll until poll 100: the first 1500 ms pass while it is held, and it must be let go of
    // before it counts. A press inside the first 1500 ms is ignored as well.
    root.Write("input.txt", "0 0 connect\n0 0 hold HOME\n100 0 hold\n");
    tTempDataRoot earlyRoot;
    // Pressed at the second frame, the first of the game's start-up loading frames: inside the 1500 ms however slowly
    // a loaded machine draws them while the loading thread works.
    earlyRoot.Write("input.txt", "0 0 connect\n1 0 hold HOME\n5 0 hold\n");
    auto heldRun = std::async(std::launch::async, RunProgram, KARAOKE_REL, std::cref(root), 110);
    auto earlyRun = std::async(std::launch::async, RunProgram, KARAOKE_REL, std::cref(earlyRoot), 40);
    const tRun held = heldRun.get();
    EXPECT_EQ(held.ExitCode, 0) << held.Output;
    EXPECT_FALSE(Has(held, "Opening HOME Menu")) << held.Output;
    const tRun early = earlyRun.get();
    EXPECT_EQ(early.ExitCode, 0) << early.Output;
    EXPECT_FALSE(Has(early, "Opening HOME Menu")) << early.Output;
}

TEST(HomeMenuRun, TheDevelopmentBuildNeverOpensIt)
{
    tTempDataRoot root;
    root.Write("input.txt", Script("110 0 pointer -0.31 0.08\n114 0 hold A\n"));
    const tRun run = RunProgram(KARAOKE_DBG, root, 140);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_FALSE(Has(run, "Opening HOME Menu")) << run.Output;
    EXPECT_FALSE(Has(run, "Select Button")) << run.Output;
    // The press reached the game instead: user 0 held HOME's actions.
    EXPECT_TRUE(Has(run, "frame 101: user 0 holds 0x000")) << run.Output;
}

// While the browser is open it presents its own frames, which read the remote's polls: the game's frames after it
// see the script's later polls earlier. HOME is the remote's START.
TEST(AssetBrowserRun, StartAndUpOpenTheBrowserInTheDevelopmentBuildUntilStart)
{
    tTempDataRoot root, browseRoot;
    root.Write("input.txt", "0 0 connect\n60 0 hold A\n70 0 hold\n");
    browseRoot.Write("input.txt", "0 0 connect\n30 0 hold HOME UP\n34 0 hold\n40 0 hold HOME\n42 0 hold\n"
                                  "60 0 hold A\n70 0 hold\n");
    auto plainRun = std::async(std::launch::async, RunProgram, KARAOKE_DBG, std::cref(root), 90);
    auto browsedRun = std::async(std::launch::async, RunProgram, KARAOKE_DBG, std::cref(browseRoot), 90);
    const tRun plain = plainRun.get();
    EXPECT_EQ(plain.ExitCode, 0) << plain.Output;
    EXPECT_TRUE(Has(plain, "frame 61: user 0 holds 0x00400010")) << plain.Output;
    const tRun browsed = browsedRun.get();
    EXPECT_EQ(browsed.ExitCode, 0) << browsed.Output;
    // The browser took the polls from the one after START and UP up to START's release.
    EXPECT_FALSE(Has(browsed, "frame 61: user 0 holds 0x00400010")) << browsed.Output;
    EXPECT_TRUE(Has(browsed, "user 0 holds 0x00400010")) << browsed.Output;
}

// The swing the remote plays, one sample a poll from poll 100: seven moving samples, the last of them back at the
// resting value (held level, so that no tilt holds an action), then rest. The recorder ends the gesture on its
// third resting sample, so it holds exactly these ten samples; none clips and the peak, sample 1, is 2 g long.
const float kSwing[10][3] = {{1.0f, 0.0f, 0.0f},   {2.0f, 0.0f, 0.0f},   {1.5f, 0.5f, 0.0f},  {0.5f, 1.0f, -0.5f},
                             {-0.5f, 1.5f, -1.0f}, {-1.0f, 1.0f, -0.5f}, {0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f},
                             {0.0f, -1.0f, 0.0f},  {0.0f, -1.0f, 0.0f}};

// Opens the browser (HOME and UP), moves to "Gesture Recorder" (the last of the main list's nine rows), opens it,
// selects "Begin Recording", switches recording on with A and plays the swing; then the given ending.
std::string GestureScript(const std::string& ending)
{
    std::string script = "0 0 connect\n30 0 hold HOME UP\n34 0 hold\n";
    for (int i = 0; i < 8; ++i)
        script += std::to_string(40 + 4 * i) + " 0 hold DOWN\n" + std::to_string(42 + 4 * i) + " 0 hold\n";
    script += "76 0 hold A\n78 0 hold\n84 0 hold A\n86 0 hold\n92 0 hold A\n94 0 hold\n";
    char line[64];
    for (int i = 0; i < 7; ++i)
    {
        std::snprintf(line, sizeof line, "%d 0 acc %g %g %g\n", 100 + i, kSwing[i][0], kSwing[i][1], kSwing[i][2]);
        script += line;
    }
    return script + ending;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(GestureRecorderRun, ARecordedGestureIsSavedAndReadsBackAsRecorded)
{
    tTempDataRoot saveRoot, cancelRoot;
    // MINUS accepts the finished gesture, PLUS saves it; HOME then leaves the browser.
    saveRoot.Write("input.txt", GestureScript("116 0 hold MINUS\n118 0 hold\n122 0 hold PLUS\n124 0 hold\n"
                                              "130 0 hold HOME\n134 0 hold\n"));
    // The same, but B leaves the recording screen in place of the save.
    cancelRoot.Write("input.txt", GestureScript("116 0 hold MINUS\n118 0 hold\n122 0 hold B\n124 0 hold\n"
                                                "130 0 hold HOME\n134 0 hold\n"));
    // A screen left open would wait for input for ever: the runs are limited.
    auto saveRun = std::async(std::launch::async, RunLimited, KARAOKE_DBG, std::cref(saveRoot), 180, 400);
    auto cancelRun = std::async(std::launch::async, RunLimited, KARAOKE_DBG, std::cref(cancelRoot), 180, 400);

    const tRun saved = saveRun.get();
    EXPECT_EQ(saved.ExitCode, 0) << saved.Output;
    gesturefile::tGesture file;
    ASSERT_TRUE(gesturefile::Read(ReadFile(saveRoot.Path() + "/out/gestures/temp/gesture_000.ges"), file))
        << saved.Output;
    EXPECT_EQ(file.Count, 10u);
    EXPECT_TRUE(file.Axes[0] && file.Axes[1] && file.Axes[2]) << "the options' axes: all on at the page's start";
    for (int i = 0; i < 10; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(file.Samples[i][a], kSwing[i][a] / 2.0f) << "sample " << i << " axis " << a;
    EXPECT_FALSE(std::filesystem::exists(saveRoot.Path() + "/out/gestures/temp/gesture_001.ges"));

    const tRun cancelled = cancelRun.get();
    EXPECT_EQ(cancelled.ExitCode, 0) << cancelled.Output;
    EXPECT_FALSE(std::filesystem::exists(cancelRoot.Path() + "/out/gestures")) << cancelled.Output;
}
} // namespace
