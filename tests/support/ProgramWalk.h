#pragma once
// The development program run headless on an input script with its frames written out, as the tests of whole programs
// do: a scratch folder, the program's arguments, a frame compared with a golden PNG that has been looked at, a steady
// tone for a virtual microphone, a data root with the walk's short song and the "menus: " reports in order.
// The including test defines KARAOKE_DBG, KARAOKE_DATA and WALK_SONGS.
//
// The walks' frame numbers (the scripts' and the compared frames') count as if start-up showed no intro screens: the
// demo data's intros come first, and WriteScript and CompareFrame move every number on by their frames
// (IntroFrames.h), so that a change of the intro list changes one constant, not every walk.
#include "Platform/Host/Gfx/HostPng.h"
#include "tests/support/IntroFrames.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline tRun RunProgram(const std::string& arguments)
{
    return RunCommand(std::string(KARAOKE_DBG) + " " + arguments);
}

// A folder of its own for the script, the frames and the program's output, removed afterwards.
class tScratch : public tScratchFolder
{
  public:
    tScratch() : tScratchFolder("screenwalk") {}
    // An input script, its frames moved on past the intro screens.
    std::string WriteScript(const std::string& name, const std::string& script) const
    {
        return Write(name, AfterIntros(script));
    }
};

inline std::string Arguments(const tScratch& scratch, const std::string& script, int frames, bool fast,
                             const std::string& data = KARAOKE_DATA)
{
    return std::string(fast ? "--fast " : "") + "--frames " + std::to_string(frames) + " --data " + data + " --out " +
           scratch.Path() + "/out --frames-out " + scratch.Path() + "/frames --input " + script;
}

struct tRect
{
    int X = 0, Y = 0, W = 640, H = 480;
};

// The saving notice's panel, at the bottom right of the frame. The notice goes up when the save file's writing starts,
// a number of frames after it is asked for that depends on the machine, so a golden of a screen over which it may be
// up leaves its panel out.
const tRect kSavingNotice{400, 400, 200, 48};

// The part of the frame (counted as in the scripts, after the intro screens) inside the rectangle compared with
// tests/fixtures/screens/<golden>.png: every channel within the tolerance the other golden tests use. A differing part
// is written as <golden>_actual.png in the test's folder for looking at. Parts of the frame given in mask (frame
// coordinates) are not compared.
inline void CompareFrame(const tScratch& scratch, int frame, const std::string& golden, tRect rect = {},
                         int tolerance = 3, const std::vector<tRect>& mask = {})
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06d.png", frame + kIntroFrames);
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
            const int x = rect.X + static_cast<int>(i / 4 % rect.W), y = rect.Y + static_cast<int>(i / 4 / rect.W);
            if (std::any_of(mask.begin(), mask.end(),
                            [&](const tRect& m) { return x >= m.X && x < m.X + m.W && y >= m.Y && y < m.Y + m.H; }))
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

// A mono 16-bit WAV file at 48000 Hz of a steady tone, for a virtual microphone. The kit hears a singer from a mean
// square of a tenth of full scale on: the default amplitude lies below that, so the tone scores but is never shown as
// singing.
inline void WriteToneWav(const std::string& path, double hz, double seconds, double amplitude = 8000.0)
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
        u16(static_cast<uint16_t>(static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * hz * i / rate))));
}

// A data root in the scratch folder: the demo data with, in its "Songs" folder, the short song of the build tree's
// songs/walk and the catalogue there, which puts it before the demo songs. Files are hard links where the file system
// allows and copies elsewhere; the demo catalogue is left out, not linked over, so nothing reaches the demo data.
inline std::string WalkDataRoot(const tScratch& scratch)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(scratch.Path()) / "data";
    auto place = [](const fs::path& from, const fs::path& to)
    {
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
inline std::vector<std::string> MenuReports(const std::string& output)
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
