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

std::string Arguments(const tScratch& scratch, const std::string& script, int frames, bool fast,
                      const std::string& data = KARAOKE_DATA)
{
    return std::string(fast ? "--fast " : "") + "--frames " + std::to_string(frames) + " --data " + data +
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

// A mono 16-bit WAV file at 48000 Hz of a steady tone, for a virtual microphone.
void WriteToneWav(const std::string& path, double hz, double seconds)
{
    const uint32_t rate = 48000, count = static_cast<uint32_t>(rate * seconds), bytes = count * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (uint32_t i = 0; i < count; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * hz * i / rate))));
}

// A data root in the scratch folder: the demo data with, in its "Songs" folder, the short song of the build tree's
// songs/walk and the catalogue there, which puts it before the demo songs. Files are hard links where the file system
// allows and copies elsewhere; the demo catalogue is left out, not linked over, so nothing reaches the demo data.
std::string WalkDataRoot(const tScratch& scratch)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(scratch.Path()) / "data";
    auto place = [](const fs::path& from, const fs::path& to) {
        std::error_code error;
        fs::create_hard_link(from, to, error);
        if (error)
            fs::copy_file(from, to);
    };
    const fs::path demo(KARAOKE_DATA);
    fs::create_directories(root);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(demo))
    {
        const fs::path relative = entry.path().lexically_relative(demo);
        if (entry.is_directory())
            fs::create_directories(root / relative);
        else if (entry.is_regular_file() && relative != fs::path("Songs/List.csv") &&
                 relative != fs::path("Songs/Covers.ast"))
            place(entry.path(), root / relative);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(WALK_SONGS)))
        if (entry.is_regular_file())
            place(entry.path(), root / "Songs" / entry.path().filename());
    return root.string();
}

// The lines of the output that start with "menus: ", in order, but for the song pop-up's: start-up's last step puts
// it on screen at a frame that depends on how fast the loading thread is.
std::vector<std::string> MenuReports(const std::string& output)
{
    std::vector<std::string> lines;
    for (size_t at = output.find("menus: "); at != std::string::npos; at = output.find("menus: ", at + 1))
    {
        std::string line = output.substr(at, output.find('\n', at) - at);
        if (line != "menus: screen 'songpopup' opened")
            lines.push_back(std::move(line));
    }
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
              (std::vector<std::string>{"menus: screen 'title_logo' opened",
                                        "menus: screen 'startmenu' opened", "menus: screen 'autosave_warning' opened",
                                        "menus: screen 'mainmenu' opened", "menus: screen 'rounds' opened",
                                        "menus: screen 'party' opened", "menus: screen 'rounds' opened",
                                        "menus: screen 'mainmenu' opened", "menus: screen 'dance' opened",
                                        "menus: screen 'mainmenu' opened"}))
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

namespace
{
// The sing road: the party's classic song opens the song selection, "Sing this song" the player setup with two
// microphones, where the first lead slot of each team takes a singer, and "Continue" the loading page, which hands the
// song the selection rests on (the short song of the walk's catalogue) to the HUD. Both microphones hold a steady
// tone. The frames are unpaced, so the song's clock follows them: the HUD shows the same at the same frame in every
// run, whatever the machine's speed, which the lyric line's wipe half-way through a word shows.
const char* const kSingScript = "0 0 connect\n"
                                "100 0 hold A\n101 0 hold\n"    // the title's prompt
                                "140 0 hold A\n141 0 hold\n"    // the warning's "OK"
                                "180 0 hold DOWN\n181 0 hold\n" // Group -> Party
                                "190 0 hold A\n191 0 hold\n"    // the rounds
                                "230 0 hold A\n231 0 hold\n"    // 1 round: the party
                                "270 0 hold A\n271 0 hold\n"    // classic: the songs
                                "300 0 hold UP\n301 0 hold\n"   // the cursor shows
                                "310 0 hold A\n311 0 hold\n"    // "Sing this song"
                                "340 0 hold A\n341 0 hold\n"    // slot 1 takes a singer
                                "346 0 hold DOWN\n347 0 hold\n"
                                "352 0 hold DOWN\n353 0 hold\n"
                                "358 0 hold A\n359 0 hold\n" // slot 3 takes a singer
                                "364 0 hold DOWN\n365 0 hold\n"
                                "370 0 hold DOWN\n371 0 hold\n"
                                "376 0 hold RIGHT\n377 0 hold\n" // to "Continue"
                                "390 0 hold A\n391 0 hold\n"     // the loading page
                                "1500 0 hold A\n1501 0 hold\n";  // the results' "Continue"
// A frame of the song's second line, its wipe half-way through "buns", and the rows of the lyric lines.
constexpr int kMidSongFrame = 640;
const tRect kLyrics{0, 392, 640, 88};

const std::vector<std::string> kRoadToTheHud{
    "menus: screen 'title_logo' opened",       "menus: screen 'startmenu' opened",
    "menus: screen 'autosave_warning' opened", "menus: screen 'mainmenu' opened",
    "menus: screen 'rounds' opened",           "menus: screen 'party' opened",
    "menus: screen 'selectsong' opened",       "menus: screen 'controllerassign' opened",
    "menus: screen 'loadingingame' opened",    "menus: the HUD sings 'HotCrossBuns'",
    "menus: screen 'hud_classic' opened"};

tRun RunSingRoad(const tScratch& scratch, int frames)
{
    WriteToneWav(scratch.Path() + "/tone.wav", 330.0, 30.0);
    const std::string script = scratch.Write("sing.txt", kSingScript);
    const std::string tone = scratch.Path() + "/tone.wav";
    return RunProgram(Arguments(scratch, script, frames, true, WalkDataRoot(scratch)) + " --mic 1 " + tone +
                      " --mic 2 " + tone);
}
} // namespace

// The whole song: at its end (near frame 925) the development build reports each singer's score and the results
// count the figures up; their "Continue" leads back to the party's screen. The goldens: the song selection and the player
// setup with both singers' microphone signals.
TEST(ScreenWalk, TheSingRoadSingsTheChosenSongOnTheHUDShowsTheResultsAndGoesBackToTheParty)
{
    constexpr int FRAMES = 1560;
    tScratch scratch;
    const tRun run = RunSingRoad(scratch, FRAMES);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    std::vector<std::string> reports = MenuReports(run.Output);
    // The scores are checked below, by value.
    long scores[2] = {-1, -1};
    for (auto it = reports.begin(); it != reports.end();)
    {
        long slot = 0, score = 0;
        if (std::sscanf(it->c_str(), "menus: slot %ld scored %ld", &slot, &score) == 2)
        {
            if (slot == 1 || slot == 3)
                scores[slot / 2] = score;
            it = reports.erase(it);
        }
        else
            ++it;
    }
    std::vector<std::string> expected = kRoadToTheHud;
    // the results, then "Continue" goes back through the player setup and the song selection to the party's screen
    expected.insert(expected.end(), {"menus: screen 'results' opened", "menus: screen 'controllerassign' opened",
                                     "menus: screen 'selectsong' opened", "menus: screen 'party' opened"});
    EXPECT_EQ(reports, expected) << run.Output;
    // Slot 1 sang a tone for the whole song and scored; slot 3 sang the same tone and was reported too.
    EXPECT_GT(scores[0], 0) << run.Output;
    EXPECT_GE(scores[1], 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    const tRect below{0, 96, 640, 384};
    CompareFrame(scratch, 305, "walk_selectsong", below);
    CompareFrame(scratch, 386, "walk_controllerassign_two_teams", below);
    CompareFrame(scratch, kMidSongFrame, "walk_hud_lyrics_midsong", kLyrics);
}

// The program ended by its frame limit while the HUD sings: the song, its kit, the singers' playback and the movie go
// at shut-down with no assertion report, and the HUD showed what the whole walk shows at the same frame.
TEST(ScreenWalk, EndingTheProgramWhileTheHudSingsReportsNoAssertion)
{
    tScratch scratch;
    const tRun run = RunSingRoad(scratch, kMidSongFrame + 20);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output), kRoadToTheHud) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    CompareFrame(scratch, kMidSongFrame, "walk_hud_lyrics_midsong", kLyrics);
}
