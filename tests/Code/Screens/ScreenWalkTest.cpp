// The development program walked headless from the title through each mode choice and back: an input script plays
// the first remote, the program reports the screens it opens, and a frame of every screen is compared with a golden
// that someone has looked at. The frames follow one another unpaced (--fast), each counted as one 60 Hz frame, so the
// walk repeats exactly.
#include "Platform/Host/Gfx/HostPng.h"
#include "tests/support/RunCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
tRun RunProgram(const std::string& arguments)
{
    return RunCommand(std::string(KARAOKE_DBG) + " " + arguments);
}

// A folder of its own for the script, the frames and the program's output, removed afterwards.
class tScratch
{
  public:
    tScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "screenwalk-XXXXXX").string();
        m_Path = mkdtemp(pattern.data());
    }
    ~tScratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    tScratch(const tScratch&) = delete;
    tScratch& operator=(const tScratch&) = delete;
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = m_Path + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    const std::string& Path() const { return m_Path; }

  private:
    std::string m_Path;
};

std::string Arguments(const tScratch& scratch, const std::string& script, int frames, bool fast)
{
    return std::string(fast ? "--fast " : "") + "--frames " + std::to_string(frames) + " --data " + KARAOKE_DATA +
           " --out " + scratch.Path() + "/out --frames-out " + scratch.Path() + "/frames --input " + script;
}

struct tRect
{
    int X = 0, Y = 0, W = 640, H = 480;
};

// The part of frame_NNNNNN.png inside the rectangle compared with tests/fixtures/screens/<golden>.png: every channel
// within the tolerance the other golden tests use. A differing part is written as <golden>_actual.png in the test's
// folder for looking at.
void CompareFrame(const tScratch& scratch, int frame, const std::string& golden, tRect rect = {}, int tolerance = 3)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06d.png", frame);
    std::vector<uint8_t> frameRgba, expected;
    int w = 0, h = 0, gw = 0, gh = 0;
    std::string error;
    ASSERT_TRUE(HostPng_Read(scratch.Path() + "/frames" + name, &frameRgba, &w, &h, &error)) << error;
    ASSERT_TRUE(rect.X >= 0 && rect.Y >= 0 && rect.X + rect.W <= w && rect.Y + rect.H <= h) << w << "x" << h;
    std::vector<uint8_t> actual;
    for (int row = rect.Y; row < rect.Y + rect.H; ++row)
        actual.insert(actual.end(), frameRgba.begin() + (static_cast<size_t>(row) * w + rect.X) * 4,
                      frameRgba.begin() + (static_cast<size_t>(row) * w + rect.X + rect.W) * 4);
    const std::string path = std::string(ZQ_TEST_FIXTURES) + "/screens/" + golden + ".png";
    const bool have = HostPng_Read(path, &expected, &gw, &gh, &error);
    size_t differing = 0;
    int worst = 0;
    if (have && gw == rect.W && gh == rect.H && expected.size() == actual.size())
        for (size_t i = 0; i < actual.size(); ++i)
        {
            const int d = std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i]));
            worst = std::max(worst, d);
            differing += d > tolerance ? 1 : 0;
        }
    if (!have || gw != rect.W || gh != rect.H || differing > 0)
    {
        HostPng_Write(golden + "_actual.png", actual.data(), rect.W, rect.H, nullptr);
        ADD_FAILURE() << "frame " << frame << ": " << (have ? "differs from " + path : error) << ": " << differing
                      << " channel values off by more than " << tolerance << " (worst " << worst << "); written to "
                      << golden << "_actual.png";
    }
}

// The lines of the output that start with "menus: ", in order.
std::vector<std::string> MenuReports(const std::string& output)
{
    std::vector<std::string> lines;
    for (size_t at = output.find("menus: "); at != std::string::npos; at = output.find("menus: ", at + 1))
        lines.push_back(output.substr(at, output.find('\n', at) - at));
    return lines;
}
} // namespace

// The walk: A on the title's prompt, A on the auto-save warning's button; on the main menu down to "Party" and A, A on
// "1 round", B back to the rounds and B back to the main menu, down to "Dance" and A, B back. The goldens leave out the
// top rows, where the development build prints its memory lines.
TEST(ScreenWalk, TheTitleLeadsToTheMainMenuAndEachModeChoiceComesBack)
{
    tScratch scratch;
    const std::string script = scratch.Write("walk.txt", "0 0 connect\n"
                                                         "100 0 hold A\n101 0 hold\n"    // the title's prompt
                                                         "140 0 hold A\n141 0 hold\n"    // the warning's "OK"
                                                         "180 0 hold DOWN\n181 0 hold\n" // Group -> Party
                                                         "190 0 hold A\n191 0 hold\n"    // the rounds
                                                         "230 0 hold A\n231 0 hold\n"    // 1 round: the party
                                                         "270 0 hold B\n271 0 hold\n"    // back to the rounds
                                                         "300 0 hold B\n301 0 hold\n"    // back to the main menu
                                                         "330 0 hold DOWN\n331 0 hold\n" // Party -> Dance
                                                         "340 0 hold A\n341 0 hold\n"    // the dance
                                                         "380 0 hold B\n381 0 hold\n"    // back to the main menu
                                                         "400 0 hold B\n401 0 hold\n");  // nothing: Back is swallowed
    const tRun run = RunProgram(Arguments(scratch, script, 440, true));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output),
              (std::vector<std::string>{"menus: screen 'title_logo' opened", "menus: screen 'startmenu' opened",
                                        "menus: screen 'autosave_warning' opened", "menus: screen 'mainmenu' opened",
                                        "menus: screen 'rounds' opened", "menus: screen 'party' opened",
                                        "menus: screen 'rounds' opened", "menus: screen 'mainmenu' opened",
                                        "menus: screen 'dance' opened", "menus: screen 'mainmenu' opened"}))
        << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    const tRect below{0, 96, 640, 384};
    CompareFrame(scratch, 95, "walk_title", below);
    CompareFrame(scratch, 135, "walk_autosave_warning", below);
    CompareFrame(scratch, 175, "walk_mainmenu", below);
    CompareFrame(scratch, 225, "walk_rounds", below);
    CompareFrame(scratch, 265, "walk_party", below);
    CompareFrame(scratch, 375, "walk_dance", below);
    CompareFrame(scratch, 435, "walk_mainmenu_after_dance", below);
}
