// The singer takes of every demo song, sung through score_song's scoring path into the karaoke engine, over the
// song's first lyric page (and on to its first rap note's page, so the chanted notes of OldMacDonald are among
// them), which keeps ten songs of five takes quick under the sanitizers; `score_song` scores the whole songs from
// the same files.
//
// The takes rank: on pitch far above a semitone sharp; an octave low as on pitch, since the kit compares sung and
// written notes within the octave (pitch classes), and both above the semitone sharp; the semitone sharp above
// noise; noise and silence both earn nothing, and what sets them apart is that the kit hears the noise (its level
// reaches the pitch analysis) and none of the silence.
#include "tools/score_song/ScoreSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
const char* const kSongs[] = {"TwinkleStar", "AreYouSleeping", "OldMacDonald", "AmazingGrace", "LondonBridge",
                              "YankeeDoodle", "JingleBells", "JoyfulJoyful", "GoodKingWenceslas", "SilentNight"};
enum tTake
{
    ON_PITCH,
    SHARP,
    OCTAVE_LOW,
    NOISE,
    SILENCE,
    NUM_TAKES
};
const char* const kTakes[NUM_TAKES] = {"onpitch", "sharp", "octavelow", "noise", "silence"};
constexpr int kPages = 1;

// The process's scratch folder, removed when the process ends.
struct tScratch
{
    tScratch() : path((std::filesystem::temp_directory_path() / ("demo_takes_" + std::to_string(getpid()))).string())
    {
        std::filesystem::create_directories(path);
    }
    ~tScratch() { std::filesystem::remove_all(path); }
    std::string path;
};

// The song's annotation up to the end of its first pages: every interval that starts later is left out, so the
// kit's song ends there. One element a line, as the kit's files are written; an empty path when the song has too
// few pages.
std::string Excerpt(const std::string& song, const std::string& folder, double& cut)
{
    std::ifstream in(std::string(KARAOKE_DATA) + "/Songs/" + song + "_lead_backing.trla", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The pages' ends, and the first rap note's start.
    std::vector<double> pageEnds;
    double firstRap = -1.0;
    std::string layer;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t name = line.find("name=\"");
        if (name != std::string::npos)
            layer = line.substr(name + 6, line.find('"', name + 6) - name - 6);
        const size_t t1 = line.find("t1=\"");
        const size_t t2 = line.find("t2=\"");
        if (t1 == std::string::npos || t2 == std::string::npos)
            continue;
        if (layer == "pages")
            pageEnds.push_back(std::atof(line.c_str() + t2 + 4));
        if (layer == "notes" && firstRap < 0.0 && line.find("value=\"0\"") != std::string::npos)
            firstRap = std::atof(line.c_str() + t1 + 4);
    }
    EXPECT_GE(pageEnds.size(), static_cast<size_t>(kPages)) << song;
    if (pageEnds.size() < static_cast<size_t>(kPages))
        return std::string();
    cut = pageEnds[kPages - 1];
    for (size_t p = 0; firstRap >= 0.0 && p < pageEnds.size() && cut <= firstRap; ++p)
        cut = std::max(cut, pageEnds[p]);
    // A layer left without intervals is left out whole: the kit takes an empty golden or rap layer for a fault.
    std::istringstream again(text);
    std::string out, block;
    bool kept = false;
    for (std::string line; std::getline(again, line);)
    {
        const size_t t1 = line.find("t1=\"");
        if (line.find("<IntervalLayer") != std::string::npos)
        {
            block = line + "\n";
            kept = false;
        }
        else if (line.find("</IntervalLayer>") != std::string::npos)
        {
            if (kept)
                out += block + line + "\n";
            block.clear();
        }
        else if (t1 != std::string::npos)
        {
            if (std::atof(line.c_str() + t1 + 4) < cut)
            {
                block += line + "\n";
                kept = true;
            }
        }
        else
            out += line + "\n";
    }
    const std::string path = folder + "/" + song + ".trla";
    std::ofstream(path, std::ios::binary) << out;
    return path;
}

uint32_t Le32(const std::string& b, size_t at)
{
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

void PutLe32(std::string& b, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The take's first seconds (its 16-bit mono samples at 48000 Hz), as a WAV file of the scratch folder: the
// microphones need not read the rest of the song.
std::string CutTake(const std::string& take, double seconds, const std::string& folder)
{
    std::ifstream in(std::string(ZQ_SONG_TAKES) + "/" + take + ".wav", std::ios::binary);
    std::string b(44, '\0');
    in.read(b.data(), 44);
    EXPECT_TRUE(in.good()) << take;
    if (!in || b.compare(0, 4, "RIFF") != 0 || b.compare(36, 4, "data") != 0)
        return std::string();
    EXPECT_EQ(Le32(b, 24), 48000u) << take;
    const size_t bytes = std::min<size_t>(Le32(b, 40), static_cast<size_t>(seconds * 48000.0) * 2);
    b.resize(44 + bytes);
    in.read(b.data() + 44, static_cast<std::streamsize>(bytes));
    EXPECT_EQ(static_cast<size_t>(in.gcount()), bytes) << take;
    PutLe32(b, 4, static_cast<uint32_t>(36 + bytes));
    PutLe32(b, 40, static_cast<uint32_t>(bytes));
    const std::string path = folder + "/" + take + ".wav";
    std::ofstream(path, std::ios::binary) << b;
    return path;
}

struct tScore
{
    uint32_t points = 0;
    bool heard = false; // the recording reached the pitch analysis
};
} // namespace

TEST(DemoSongTakes, ScoreSongRanksEverySongsTakes)
{
    tScratch scratch;
    for (const char* song : kSongs)
    {
        ScoreSong::Options options;
        double cut = 0.0;
        options.songPath = Excerpt(song, scratch.path, cut);
        ASSERT_FALSE(options.songPath.empty()) << song;
        // Four singers at once, the fifth take on its own.
        std::vector<tScore> scores;
        for (int first = 0; first < NUM_TAKES; first += 4)
        {
            options.wavPaths.clear();
            for (int t = first; t < NUM_TAKES && t < first + 4; ++t)
            {
                options.wavPaths.push_back(CutTake(std::string(song) + "_" + kTakes[t], cut + 1.0, scratch.path));
                ASSERT_FALSE(options.wavPaths.back().empty()) << song;
            }
            const ScoreSong::Result result = ScoreSong::Run(options);
            ASSERT_EQ(result.code, 0u) << song << ": " << result.error;
            ASSERT_EQ(result.singers.size(), options.wavPaths.size()) << song;
            for (size_t s = 0; s < result.singers.size(); ++s)
            {
                tScore score;
                score.points = result.singers[s].finalScore;
                score.heard = true;
                for (const std::string& warning : result.warnings)
                    score.heard = score.heard && warning.find(options.wavPaths[s]) == std::string::npos;
                scores.push_back(score);
            }
        }
        char table[256];
        std::snprintf(table, sizeof table, "%s: on pitch %u, sharp %u, octave low %u, noise %u%s, silence %u%s", song,
                      scores[ON_PITCH].points, scores[SHARP].points, scores[OCTAVE_LOW].points, scores[NOISE].points,
                      scores[NOISE].heard ? " (heard)" : "", scores[SILENCE].points,
                      scores[SILENCE].heard ? " (heard)" : "");
        std::printf("%s\n", table);
        // Sung on pitch, the excerpt earns most of its points; the kit scores a whole song out of about 100000.
        EXPECT_GT(scores[ON_PITCH].points, 2 * scores[SHARP].points) << table;
        EXPECT_GT(scores[OCTAVE_LOW].points, 2 * scores[SHARP].points) << table;
        EXPECT_NEAR(scores[OCTAVE_LOW].points, scores[ON_PITCH].points, scores[ON_PITCH].points * 0.05) << table;
        EXPECT_GT(scores[SHARP].points, scores[NOISE].points) << table;
        EXPECT_GE(scores[NOISE].points, scores[SILENCE].points) << table;
        EXPECT_TRUE(scores[NOISE].heard) << table;
        EXPECT_FALSE(scores[SILENCE].heard) << table;
        EXPECT_EQ(scores[SILENCE].points, 0u) << table;
    }
}
