#pragma once
// The party's road to a song with four singers, as the whole-program tests and benches that sing with four
// microphones walk it: the input script, the takes each slot's microphone sings, and a data root whose catalogue puts
// the demo data's longest song first.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The first remote: the title's prompt, the auto-save warning, Party, 1 round, classic, "Sing this song";
// on the player setup each of the four slots takes a singer, then "Continue" (the bottom row's right-hand button)
// starts the loading page with the song the selection rests on, the catalogue's first. The player setup listens to
// the microphones from its opening (frame 311) to "Continue" (frame 400). Frames as if start-up showed no intros.
inline const char* const kFourSingerScript = "0 0 connect\n"
                                             "100 0 hold A\n101 0 hold\n"
                                             "140 0 hold A\n141 0 hold\n"
                                             "180 0 hold DOWN\n181 0 hold\n"
                                             "190 0 hold A\n191 0 hold\n"
                                             "230 0 hold A\n231 0 hold\n"
                                             "270 0 hold A\n271 0 hold\n"
                                             "310 0 hold A\n311 0 hold\n"
                                             "340 0 hold A\n341 0 hold\n"
                                             "346 0 hold DOWN\n347 0 hold\n"
                                             "352 0 hold A\n353 0 hold\n"
                                             "358 0 hold DOWN\n359 0 hold\n"
                                             "364 0 hold A\n365 0 hold\n"
                                             "370 0 hold DOWN\n371 0 hold\n"
                                             "376 0 hold A\n377 0 hold\n"
                                             "382 0 hold DOWN\n383 0 hold\n"
                                             "388 0 hold RIGHT\n389 0 hold\n"
                                             "400 0 hold A\n401 0 hold\n";
constexpr int kFourSingerSetupFrames = 90;
// The demo songs' takes the four slots sing, in slot order ("NAME_<kind>.wav").
inline const char* const kFourSingerTakes[4] = {"onpitch", "octavelow", "sharp", "noise"};

struct tCatalogueSong
{
    std::string NameID;
    long ID = -1;
    int Seconds = 0;
};

// The longest song of a catalogue's rows ("title","artist",mm:ss,NameID,ID,...); the random entry has no length.
inline tCatalogueSong LongestCatalogueSong(const std::vector<std::string>& lines)
{
    tCatalogueSong longest;
    for (const std::string& line : lines)
    {
        // The quoted title and artist may hold commas: the fields that count follow the artist's closing quote.
        const size_t artistEnd = line.find("\",", line.find("\",\"") + 3);
        if (line.empty() || line[0] != '"' || artistEnd == std::string::npos)
            continue;
        std::istringstream fields(line.substr(artistEnd + 2));
        std::string length, name, id;
        std::getline(fields, length, ',');
        std::getline(fields, name, ',');
        std::getline(fields, id, ',');
        int minutes = 0, seconds = 0;
        if (std::sscanf(length.c_str(), "%d:%d", &minutes, &seconds) == 2 && minutes * 60 + seconds > longest.Seconds)
            longest = {name, std::stol(id), minutes * 60 + seconds};
    }
    return longest;
}

// The demo data at `root` (hard links where the file system allows, copies elsewhere) with the catalogue's rows in
// their order but for its longest song, put first; the demo catalogue itself is left alone. Returns that song.
inline tCatalogueSong DemoDataWithLongestSongFirst(const std::string& demoData, const std::string& root)
{
    namespace fs = std::filesystem;
    const fs::path demo(demoData);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(demo))
    {
        const fs::path relative = entry.path().lexically_relative(demo);
        if (entry.is_directory())
            fs::create_directories(root / relative);
        else if (entry.is_regular_file() && relative != fs::path("Songs/List.csv"))
        {
            std::error_code error;
            fs::create_hard_link(entry.path(), root / relative, error);
            if (error)
                fs::copy_file(entry.path(), root / relative);
        }
    }
    std::ifstream in(demo / "Songs" / "List.csv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const tCatalogueSong song = LongestCatalogueSong(lines);
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == '"'; });
    const auto chosen =
        std::find_if(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find("," + song.NameID + ",") != std::string::npos; });
    if (first != lines.end() && chosen != lines.end())
        std::rotate(first, chosen, chosen + 1);
    std::ofstream out(fs::path(root) / "Songs" / "List.csv");
    for (const std::string& line : lines)
        out << line << '\n';
    return song;
}
