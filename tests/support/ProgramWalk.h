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
#include "Platform/Host/WavReader.h"
#include "tests/support/IntroFrames.h"
#include "tests/support/RunCommand.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ToneWav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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
// up leaves out its panel (kSavingPanel) and the pixel round it that the menus' edge smoothing reaches.
const tRect kSavingPanel{400, 400, 200, 48};
const tRect kSavingNotice{399, 399, 202, 51};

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

// The party's road to the loading page, with short waits (each screen has faded in before its press): the title's
// prompt, the warning's "OK", the party of one round; then the song (the catalogue's first, or the mix), slots 1 and 3
// of the player setup each take a singer, and "Continue" opens the loading page.
inline std::string PartyRoad(bool Mix = false)
{
    std::string script = "0 0 connect\n"
                         "30 0 hold A\n31 0 hold\n"    // the title's prompt
                         "60 0 hold A\n61 0 hold\n"    // the warning's "OK"
                         "90 0 hold DOWN\n91 0 hold\n" // Group -> Party
                         "96 0 hold A\n97 0 hold\n"    // the rounds
                         "126 0 hold A\n127 0 hold\n"; // 1 round: the party
    if (Mix)
        script += "156 0 hold DOWN\n157 0 hold\n162 0 hold DOWN\n163 0 hold\n168 0 hold DOWN\n169 0 hold\n"
                  "174 0 hold DOWN\n175 0 hold\n" // down to the mix
                  "180 0 hold A\n181 0 hold\n";   // the mix: the player setup
    else
        script += "156 0 hold A\n157 0 hold\n"  // classic: the songs
                  "186 0 hold A\n187 0 hold\n"; // "Sing this song"
    return script + "210 0 hold A\n211 0 hold\n"      // slot 1 takes a singer
                    "216 0 hold DOWN\n217 0 hold\n"   //
                    "222 0 hold DOWN\n223 0 hold\n"   //
                    "228 0 hold A\n229 0 hold\n"      // slot 3 takes a singer
                    "234 0 hold DOWN\n235 0 hold\n"   //
                    "240 0 hold DOWN\n241 0 hold\n"   //
                    "246 0 hold RIGHT\n247 0 hold\n"  // to "Continue"
                    "252 0 hold A\n253 0 hold\n";     // the loading page
}

// A singer's take as a --mic file of a --fast run: preceded by as many samples of silence as the player setup hears
// before its "Continue" (it opens the microphones, and the song starts where it left them), so that the take's first
// sample meets the song's start. Written into the scratch folder as NAME.wav.
inline std::string TakeAfterSilence(const tScratch& scratch, const std::string& take, size_t silence,
                                    const std::string& name)
{
    HostAudio::WavAudio audio;
    std::string error;
    EXPECT_TRUE(HostAudio::ReadWavFile(take, audio, error)) << error;
    std::vector<int16_t> samples(silence, 0);
    samples.insert(samples.end(), audio.samples.begin(), audio.samples.end());
    const std::string path = scratch.Path() + "/" + name + ".wav";
    EXPECT_TRUE(HostAudio::WriteWavFile(path, samples, HostAudio::kWavOutputRate));
    return path;
}

// A data root in the scratch folder: the demo data with, in its "Songs" folder, the song of a folder of the build
// tree's songs (songs/walk, songs/golden) and the catalogue there, which puts it before the demo songs. Files are
// hard links where the file system allows and copies elsewhere; the demo catalogue is left out, not linked over, so
// nothing reaches the demo data.
inline std::string SongDataRoot(const tScratch& scratch, const std::string& songs)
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
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(songs)))
        if (entry.is_regular_file())
            place(entry.path(), root / "Songs" / entry.path().filename());
    return root.string();
}

// The demo data with the walk's short song first.
inline std::string WalkDataRoot(const tScratch& scratch)
{
    return SongDataRoot(scratch, WALK_SONGS);
}

inline uint32_t SaveWord(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}

// The ten player profiles' records of a save file as it lies on the storage: the 64-byte description, the buffer's
// 16-byte header (check word, data size, versions, pre-cookie), then the chunks, each a 12-byte header (ID, size,
// version) and its bytes; the player profiles' chunk (ID 20) holds ten records of 14141 bytes. Empty, with the
// problem, when the file holds no such chunk.
inline std::vector<std::vector<uint8_t>> SavedPlayerProfiles(const std::string& file, std::string* problem)
{
    constexpr size_t DESCRIPTION = 64, HEADER = 16, CHUNK_HEADER = 12, RECORD = 14141, PROFILES = 10;
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < DESCRIPTION + HEADER)
    {
        *problem = file + ": " + std::to_string(bytes.size()) + " bytes";
        return {};
    }
    const size_t data = DESCRIPTION + HEADER, dataEnd = data + SaveWord(bytes, DESCRIPTION + 4);
    if (dataEnd > bytes.size())
    {
        *problem = file + ": the data section runs past the file";
        return {};
    }
    for (size_t at = data; at + CHUNK_HEADER <= dataEnd;)
    {
        const uint32_t id = SaveWord(bytes, at), size = SaveWord(bytes, at + 4);
        if (at + CHUNK_HEADER + size > dataEnd)
            break;
        if (id == 20 && size == PROFILES * RECORD)
        {
            std::vector<std::vector<uint8_t>> records;
            for (size_t profile = 0; profile < PROFILES; ++profile)
            {
                const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(at + CHUNK_HEADER + profile * RECORD);
                records.emplace_back(first, first + static_cast<std::ptrdiff_t>(RECORD));
            }
            return records;
        }
        at += CHUNK_HEADER + size;
    }
    *problem = file + ": no player profiles' chunk of ten records";
    return {};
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
