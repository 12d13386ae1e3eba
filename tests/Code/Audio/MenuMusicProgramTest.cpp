// The menu music as the program plays it: the engine's whole start-up with --audio-out, the sound manager made and
// polled each frame, and a catalogue song (a steady tone) played looping from its start to 30 % of it with fades.
// The mixer is stepped by the frame loop, 1/60 s of sound a frame, so the file holds the same frames on any machine.
// The WAV file the run leaves is read back and its level followed over time: silence, a fade-in, the song at its
// level, a fade-out to silence at the end position, then the same again from the loop.
#include "Code/Audio/MusicManager.h"
#include "Code/Audio/SoundManager.h"
#include "LoadingManager/LoadingManager.h"
#include "Platform/AX/AXHost.h"
#include "ZQFont/ZQFont.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"
#include "tests/support/TempDataRoot.h"
#include "tests/support/WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// One song: the tone, two seconds long.
class tOneSong : public tMusicSongList
{
  public:
    bool GetSong(unsigned long nSongNum, const char** ppIDName, long* pLengthSeconds) const override
    {
        if (nSongNum != 0)
            return false;
        *ppIDName = "tune";
        *pLengthSeconds = 2;
        return true;
    }
    long GetShuffleNumber() const override { return -1; }
};

std::string g_RootToRemove; // the run ends without destructors

// Starts the program as its main would, over the data root, with its sound written to the file.
[[noreturn]] void RunProgram(const std::string& root, const std::string& wav)
{
    std::vector<std::string> args = {"karaoke", "--data", root, "--audio-out", wav};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    g_RootToRemove = root;
    ZQSys_Main(static_cast<int>(args.size()), argv.data());
    std::_Exit(2);
}
} // namespace

// The mixer has no thread of its own: the frame loop below makes the sound, so the file follows the frames.
void zqmainpreinit()
{
    AXHost_SetStepped(true);
}

// The game's part: the loading manager and the sound manager, the song played from its start to 30 % of the way to
// its end with fades of five frames, then frames until it has started a second time and played a while (or 10 s of
// sound have been made).
//
// Each frame makes 1/60 s of sound after its poll (which sets the music's volume), so a frame is 1/60 s of the file
// however long it takes. With the mixer on its real-time thread a busy machine stretched and squeezed frames against
// the sound: while the loop stalled the song went on at its first fade step (or silent) towards its end position,
// and the frames that then ran back to back fit a fade of five frames into less than five frames of sound. The
// frames still wait for the retrace, so the sound is made no faster than it is heard and the movie's threads have
// their time to decode it.
void zqmain()
{
    // Start-up has loaded the default font from the data root, without a report of a missing file.
    if (gMSFont.pDefaultFont == nullptr)
        std::_Exit(4);
    tLoadingManager::Init();
    tLoadingManager::Get()->Initialise(false);
    tSoundManager::Create();
    static tOneSong s_Song;
    tMusicManager::SetSongList(&s_Song);
    tMusicManager::Get()->Play(0, true, 1.0f, 0.2f, 0.2f, 0.0f, 0.3f);
    int opens = 0, framesInSecond = 0;
    bool open = false;
    // Sound is counted in sixtieths of a sample, so a frame's share is whole.
    constexpr uint64_t kFrame = AX_SAMPLE_RATE;             // 1/60 s
    constexpr uint64_t kAudioFrame = AX_FRAME_SAMPLES * 60; // one of the mixer's frames (3 ms)
    constexpr int kGiveUp = 600;                            // frames: 10 s of sound
    uint64_t owed = 0;
    for (int frame = 0; frame < kGiveUp && framesInSecond < 12; ++frame)
    {
        tLoadingManager::Get()->Update();
        tSoundManager::Get()->Poll();
        owed += kFrame;
        AXHost_StepFrames(static_cast<uint32_t>(owed / kAudioFrame));
        owed %= kAudioFrame;
        ZQScreen_Ready();
        const bool nowOpen = tMusicManager::Get()->GetStream() != nullptr;
        opens += nowOpen && !open ? 1 : 0;
        open = nowOpen;
        if (opens == 2 && tMusicManager::GetCurrentVolume() == 1.0f)
            ++framesInSecond;
    }
    std::error_code ignored;
    std::filesystem::remove_all(g_RootToRemove, ignored);
    std::_Exit(opens == 2 ? 0 : 3);
}

namespace
{
TEST(MenuMusicProgram, TheMusicFadesInPlaysFadesOutAtItsEndAndLoopsAsHeardInTheAudioOut)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The data root: the sound definition file and the menus' bank with its sounds, the font, and the song's movie.
    std::string root = (std::filesystem::temp_directory_path() / "zqmusic-XXXXXX").string();
    ASSERT_NE(mkdtemp(root.data()), nullptr);
    const std::filesystem::path data = ZQ_DEMO_DATA;
    std::filesystem::create_directories(std::filesystem::path(root) / "Corvane");
    std::filesystem::create_directories(std::filesystem::path(root) / "songs");
    std::filesystem::copy_file(data / "ZQ.reg", std::filesystem::path(root) / "ZQ.reg");
    std::filesystem::copy_file(data / "Corvane/WII.ZQF", std::filesystem::path(root) / "Corvane/WII.ZQF");
    // The default font, which start-up loads.
    for (const char* font : {"Corvane/def_font.fnt", "Corvane/def_font.ast"})
        std::filesystem::copy_file(data / font, std::filesystem::path(root) / font);
    std::filesystem::copy(data / "Sound", std::filesystem::path(root) / "Sound",
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy_file(std::string(ZQ_TEST_MOVIES) + "/tune.usm", std::filesystem::path(root) / "songs/tune.usm");

    const std::string wavPath = ::testing::TempDir() + "zq-menu-music.wav";
    EXPECT_EXIT(RunProgram(root, wavPath), ::testing::ExitedWithCode(0), "");
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    const tWavFile wav = tWavFile::Read(wavPath);
    std::remove(wavPath.c_str());
    ASSERT_TRUE(wav.valid);
    ASSERT_EQ(wav.channels, 2);
    ASSERT_EQ(wav.rate, 32000u);

    // The level of the left channel in windows of 10 ms.
    constexpr size_t kWindow = 320;
    std::vector<double> levels;
    for (size_t start = 0; start + kWindow <= wav.samples.size() / 2; start += kWindow)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + kWindow; ++i)
            sum += static_cast<double>(wav.samples[2 * i]) * wav.samples[2 * i];
        levels.push_back(std::sqrt(sum / kWindow));
    }
    ASSERT_FALSE(levels.empty());
    const double full = *std::max_element(levels.begin(), levels.end());
    ASSERT_GT(full, 500.0) << "the song was heard";
    // Each window is silent, full or on the way between.
    enum tLevel
    {
        SILENT,
        BETWEEN,
        FULL
    };
    auto Of = [&](double level) { return level < 0.05 * full ? SILENT : (level > 0.8 * full ? FULL : BETWEEN); };

    // The runs of equal classes in order, with their lengths (in windows).
    std::vector<std::pair<tLevel, int>> runs;
    for (double level : levels)
    {
        const tLevel c = Of(level);
        if (runs.empty() || runs.back().first != c)
            runs.emplace_back(c, 0);
        ++runs.back().second;
    }
    // A dip of 30 ms or less inside a stretch (the movie's sound starved on a busy machine) is not a change of level:
    // the fades take about 80 ms.
    for (size_t i = 1; i + 1 < runs.size();)
        if (runs[i].second <= 3 && runs[i - 1].first == runs[i + 1].first)
        {
            runs[i - 1].second += runs[i].second + runs[i + 1].second;
            runs.erase(runs.begin() + static_cast<long>(i), runs.begin() + static_cast<long>(i) + 2);
        }
        else
            ++i;
    // Silence, then twice: a fade-in, the song at its level for most of its 600 ms, a fade-out to silence.
    std::string shape;
    for (const auto& run : runs)
        shape += "SBF"[run.first] + std::to_string(run.second) + " ";
    size_t at = 0;
    ASSERT_EQ(runs[at].first, SILENT) << shape;
    for (int cycle = 0; cycle < 2; ++cycle)
    {
        SCOPED_TRACE(cycle);
        ASSERT_LT(at + 2, runs.size()) << shape;
        EXPECT_EQ(runs[at + 1].first, BETWEEN) << shape;
        EXPECT_GE(runs[at + 1].second, 4) << "a fade of five frames, not a jump: " << shape;
        EXPECT_EQ(runs[at + 2].first, FULL) << shape;
        EXPECT_GE(runs[at + 2].second, cycle == 0 ? 40 : 10) << shape;
        if (cycle == 1)
            break;
        ASSERT_LT(at + 4, runs.size()) << shape;
        EXPECT_EQ(runs[at + 3].first, BETWEEN) << shape;
        EXPECT_GE(runs[at + 3].second, 4) << "faded out: " << shape;
        EXPECT_EQ(runs[at + 4].first, SILENT) << "silence between the loops: " << shape;
        at += 4;
    }
}
} // namespace
