// The development program walks the demo menus headless: an input script moves through them with the pad and with
// the pointer, the program reports the screens it opens and the functions the buttons run, and chosen frames are
// compared with goldens that someone has looked at.
#include "Platform/Host/Gfx/HostPng.h"
#include "tests/support/RunCommand.h"
#include "tests/support/WavFile.h"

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
        std::string pattern = (std::filesystem::temp_directory_path() / "menuwalk-XXXXXX").string();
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

// The development build's memory lines at the top left of every frame: their figures differ from run to run, so
// that part of a frame is not compared.
constexpr tRect kMemoryLines = {0, 0, 460, 90};

bool InMemoryLines(int x, int y)
{
    return x >= kMemoryLines.X && x < kMemoryLines.X + kMemoryLines.W && y >= kMemoryLines.Y &&
           y < kMemoryLines.Y + kMemoryLines.H;
}

// The part of frame_NNNNNN.png inside the rectangle compared with tests/fixtures/game/<golden>.png, but for the
// memory lines: every channel within the tolerance the other golden tests use. A differing part is written as
// <golden>_actual.png in the test's folder for looking at.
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
    const std::string path = std::string(ZQ_TEST_FIXTURES) + "/game/" + golden + ".png";
    const bool have = HostPng_Read(path, &expected, &gw, &gh, &error);
    size_t differing = 0;
    int worst = 0;
    if (have && gw == rect.W && gh == rect.H && expected.size() == actual.size())
        for (size_t i = 0; i < actual.size(); ++i)
        {
            const int pixel = static_cast<int>(i / 4);
            if (InMemoryLines(rect.X + pixel % rect.W, rect.Y + pixel / rect.W))
                continue;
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

int CountFrames(const tScratch& scratch)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.Path() + "/frames"))
        ++count;
    return count;
}

// The lines of the output that start with "menus: ", in order.
std::vector<std::string> MenuReports(const std::string& output)
{
    std::vector<std::string> lines;
    for (size_t at = output.find("menus: "); at != std::string::npos; at = output.find("menus: ", at + 1))
        lines.push_back(output.substr(at, output.find('\n', at) - at));
    return lines;
}
// How strongly a tone of the frequency sounds in the loudest 20 ms of the left channel (0 to about 16384 for a tone
// at full scale), by the Goertzel filter.
double ToneStrength(const tWavFile& wav, double frequency)
{
    const size_t window = wav.rate / 50;
    const double k = 2.0 * std::cos(2.0 * M_PI * frequency / wav.rate);
    double best = 0.0;
    for (size_t start = 0; start + window <= wav.samples.size() / wav.channels; start += window / 2)
    {
        double s1 = 0.0, s2 = 0.0;
        for (size_t i = start; i < start + window; ++i)
        {
            const double s0 = wav.samples[i * wav.channels] + k * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        best = std::max(best, std::sqrt(std::max(s1 * s1 + s2 * s2 - k * s1 * s2, 0.0)) / static_cast<double>(window));
    }
    return best;
}

} // namespace

// Direction buttons and A walk from the main menu into the options, where the highlight starts on the checked switch
// of the radio group, choose the hard switch, and B leaves again with the highlight where it was; down and A on
// "Quit" end the program before its frame limit. The frames follow one another unpaced, each counted as one 60 Hz
// frame, so every frame of the walk repeats exactly. The moves, the choices and going back are heard in the sound
// written with --audio-out, each sound of the interface bank by its own tone.
TEST(MenuWalk, ThePadWalksIntoTheOptionsChangesASwitchAndComesBack)
{
    tScratch scratch;
    const std::string script = scratch.Write("pad.txt", "0 0 connect\n"
                                                        "30 0 hold DOWN\n31 0 hold\n"   // Sing -> Options
                                                        "40 0 hold A\n41 0 hold\n"      // opens the options
                                                        "70 0 hold DOWN\n71 0 hold\n"   // Normal -> Hard
                                                        "80 0 hold A\n81 0 hold\n"      // Hard is chosen
                                                        "110 0 hold B\n111 0 hold\n"    // back to the main menu
                                                        "140 0 hold DOWN\n141 0 hold\n" // Options -> Extras
                                                        "145 0 hold DOWN\n146 0 hold\n" // Extras -> Quit
                                                        "150 0 hold A\n151 0 hold\n");
    const int limit = 240;
    const std::string sound = scratch.Path() + "/menus.wav";
    const tRun run = RunProgram(Arguments(scratch, script, limit, true) + " --audio-out " + sound);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output),
              (std::vector<std::string>{"menus: screen 'main' opened", "menus: screen 'options' opened",
                                        "menus: quit chosen"}))
        << run.Output;
    EXPECT_LT(CountFrames(scratch), limit) << "\"Quit\" ends the program";
    // The interface bank's sounds (data/Sound/Sounds.txt): the buttons' highlight (a 1320 Hz ping), their press (660
    // and 990 Hz), going back (one of a family of two falling sweeps, at random, starting at 700 or 600 Hz); each well
    // above what a frequency that no sound has shows (the screen change's noise stays below 3000 Hz).
    const tWavFile wav = tWavFile::Read(sound);
    ASSERT_TRUE(wav.valid);
    const double floor = std::max(ToneStrength(wav, 5000.0), 50.0);
    EXPECT_GT(ToneStrength(wav, 1320.0), 4.0 * floor) << "the highlight moving";
    EXPECT_GT(ToneStrength(wav, 990.0), 4.0 * floor) << "a button pressed";
    EXPECT_GT(std::max(ToneStrength(wav, 700.0), ToneStrength(wav, 600.0)), 4.0 * floor) << "going back";
    // The switches and the volume row as the options open: "Normal" highlighted, the volume step not.
    CompareFrame(scratch, 68, "menuwalk_options_opened", {0, 60, 240, 290});
    CompareFrame(scratch, 78, "menuwalk_options_hard_highlighted");
    CompareFrame(scratch, 108, "menuwalk_options_hard_chosen", {0, 60, 240, 150});
    CompareFrame(scratch, 138, "menuwalk_main_after_back");
}

// The options' own "Back" button, reached with the pad, returns to the main menu (a sub-screen's layout names the
// main screen relative to its own group, so it goes back through the history rather than by the main screen's name);
// down and A there choose "Quit".
TEST(MenuWalk, TheOptionsBackButtonReturnsToTheMainMenu)
{
    tScratch scratch;
    const std::string script = scratch.Write("back.txt", "0 0 connect\n"
                                                         "30 0 hold DOWN\n31 0 hold\n"   // Sing -> Options
                                                         "40 0 hold A\n41 0 hold\n"      // opens the options
                                                         "70 0 hold DOWN\n71 0 hold\n"   // Normal -> Hard
                                                         "75 0 hold DOWN\n76 0 hold\n"   // Hard -> volume step
                                                         "80 0 hold DOWN\n81 0 hold\n"   // volume step -> Back
                                                         "90 0 hold A\n91 0 hold\n"      // back to Options
                                                         "120 0 hold DOWN\n121 0 hold\n" // Options -> Extras
                                                         "125 0 hold DOWN\n126 0 hold\n" // Extras -> Quit
                                                         "130 0 hold A\n131 0 hold\n");
    const int limit = 200;
    const tRun run = RunProgram(Arguments(scratch, script, limit, true));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output),
              (std::vector<std::string>{"menus: screen 'main' opened", "menus: screen 'options' opened",
                                        "menus: quit chosen"}))
        << run.Output;
    EXPECT_LT(CountFrames(scratch), limit) << "\"Quit\" ends the program";
}

// The pointer chooses "Sing", the second song of the list and "Back", then "Quit". The pointer is only followed
// 2.5 s after the last direction input, counted from the start of the program too: paced frames (at most 60 a
// second) make sure that much time has passed before the first pointing.
TEST(MenuWalk, ThePointerPicksASongGoesBackAndQuits)
{
    tScratch scratch;
    const std::string script = scratch.Write("pointer.txt", "0 0 connect\n"
                                                            "160 0 pointer -0.4375 -0.5833\n" // Sing
                                                            "190 0 hold A\n191 0 hold\n"
                                                            "220 0 pointer -0.0625 -0.4083\n" // Neon Skyline
                                                            "250 0 hold A\n251 0 hold\n"
                                                            "260 0 pointer 0.46875 -0.025\n" // Back
                                                            "270 0 hold A\n271 0 hold\n"
                                                            "280 0 pointer -0.4375 0.0167\n" // Quit
                                                            "310 0 hold A\n311 0 hold\n");
    const int limit = 400;
    const tRun run = RunProgram(Arguments(scratch, script, limit, false));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output),
              (std::vector<std::string>{"menus: screen 'main' opened", "menus: screen 'main' closed",
                                        "menus: screen 'songs' opened", "menus: song 2 chosen (row2)",
                                        "menus: screen 'main' opened", "menus: quit chosen"}))
        << run.Output;
    EXPECT_LT(CountFrames(scratch), limit) << "\"Quit\" ends the program";
    CompareFrame(scratch, 248, "menuwalk_songs_pointed");
}

// The pad opens "Extras"; the pointer opens the pop-up of song parts under its button (inside the game's 640 x 480
// screen, not pushed back towards the middle), chooses "Chorus", which closes it, and a click on the "Singer" header
// sorts the table by singer; B goes back to the main menu. The pointer is followed from 2.5 s after the last pad
// move, 150 unpaced frames. The movie's frames are one still picture, so its part of the goldens is the same whichever
// frame the player has reached.
TEST(MenuWalk, ExtrasOpensItsPopUpSortsItsTableAndComesBack)
{
    tScratch scratch;
    const std::string script = scratch.Write("extras.txt", "0 0 connect\n"
                                                           "30 0 hold DOWN\n31 0 hold\n"    // Sing -> Options
                                                           "40 0 hold DOWN\n41 0 hold\n"    // Options -> Extras
                                                           "50 0 hold A\n51 0 hold\n"       // opens the extras
                                                           "200 0 pointer 0.4375 -0.6667\n" // "Song part"
                                                           "210 0 hold A\n211 0 hold\n"
                                                           "230 0 pointer 0.25 -0.4417\n" // "Chorus"
                                                           "240 0 hold A\n241 0 hold\n"
                                                           "260 0 pointer -0.6875 -0.6667\n" // the "Singer" header
                                                           "270 0 hold A\n271 0 hold\n"
                                                           "290 0 hold B\n291 0 hold\n"); // back to the main menu
    const tRun run = RunProgram(Arguments(scratch, script, 330, true));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output),
              (std::vector<std::string>{"menus: screen 'main' opened", "menus: screen 'main' closed",
                                        "menus: screen 'main' opened"}))
        << run.Output;
    EXPECT_EQ(run.Output.find("Could not"), std::string::npos) << "every screen loads: " << run.Output;
    // The pop-up is open and faded in; the table is sorted by score, highest first.
    CompareFrame(scratch, 230, "menuwalk_extras_popup");
    // "Chorus" closed the pop-up; the table is sorted by singer, its header marked.
    CompareFrame(scratch, 280, "menuwalk_extras_sorted");
}

// Without the screen set the program says so and ends with a failure, instead of running on a black screen.
TEST(MenuWalk, AMissingFirstScreenIsReportedAndTheProgramFails)
{
    tScratch scratch;
    std::filesystem::create_directories(scratch.Path() + "/data");
    const tRun run =
        RunProgram("--fast --frames 5 --data " + scratch.Path() + "/data --out " + scratch.Path() + "/out");
    EXPECT_EQ(run.ExitCode, 1) << run.Output;
    EXPECT_NE(run.Output.find("menus: the first screen \"main\" (Screens/main.xml) could not be loaded; the game "
                              "cannot start"),
              std::string::npos)
        << run.Output;
}
