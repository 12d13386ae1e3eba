// The game singing a song with four microphones headless, in a child process of a bench: the party's road to the
// song (tests/support/FourSingerRoad.h, after the demo data's intros), each slot's microphone singing one of the
// song's takes, unpaced (--fast), unless the bench runs it otherwise (tFourSingerRun). The child's steps go to the
// bench's observer, which sends what it measures through a pipe (bench/support/ChildFigures.h) and ends the child.
// The child's output goes to a file in the scratch folder (FourSingerChildLog), for the bench to keep when the child
// fails.
#pragma once

#include "Code/Main/MainTrace.h"
#include "tests/support/FourSingerRoad.h"
#include "tests/support/GameInProcess.h"
#include "tests/support/IntroFrames.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace benchsupport
{
// Enough frames for the road and the longest demo song.
constexpr int kFourSingerFrameLimit = 20000;

// Where the child's output (its stdout and stderr) goes in `scratch`.
inline std::string FourSingerChildLog(const std::string& scratch)
{
    return scratch + "/child.log";
}

// The child's side: its output (stdout and stderr) into FourSingerChildLog(scratch) from now on.
inline void SendChildOutputToLog(const std::string& scratch)
{
    int log = open(FourSingerChildLog(scratch).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log < 0)
        log = open("/dev/null", O_WRONLY);
    dup2(log, 1);
    dup2(log, 2);
    // Unbuffered, so that a child killed by a signal leaves all it wrote.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
}

// How the child runs the game: the options put first, the input script it starts with and its frame limit.
struct tFourSingerRun
{
    std::vector<std::string> Options = {"--fast"};
    std::string Script = AfterIntros(kFourSingerScript);
    int FrameLimit = kFourSingerFrameLimit;
};

// The child's side: writes the road into `scratch`, sends the child's output to its log and runs the game on `data` with
// `song`'s takes ("SONG_<kind>.wav" in `takes`). Never returns: the observer ends the child, or the frame limit does
// with exit status 2.
[[noreturn]] inline void SingWithFourMicrophones(const std::string& scratch, const std::string& data,
                                                 const std::string& takes, const std::string& song,
                                                 tMainStepObserver observer, const tFourSingerRun& run = {})
{
    std::ofstream(scratch + "/road.txt") << run.Script;
    SendChildOutputToLog(scratch);
    std::vector<std::string> args = {"karaoke"};
    args.insert(args.end(), run.Options.begin(), run.Options.end());
    args.insert(args.end(), {"--frames", std::to_string(run.FrameLimit), "--data", data, "--out", scratch + "/out",
                             "--input", scratch + "/road.txt"});
    for (int i = 0; i < 4; ++i)
        args.insert(args.end(),
                    {"--mic", std::to_string(i + 1), takes + "/" + song + "_" + kFourSingerTakes[i] + ".wav"});
    RunGameInProcess(std::move(args), observer, 2);
}

// The bench's side, when the child failed: its log copied out of `scratch` (which the bench removes), beside it as
// "<scratch>-child.log". Says where the log is now, or why it could not be kept.
inline std::string KeepFourSingerChildLog(const std::string& scratch)
{
    const std::string kept = scratch + "-child.log";
    std::error_code error;
    std::filesystem::copy_file(FourSingerChildLog(scratch), kept, std::filesystem::copy_options::overwrite_existing,
                               error);
    return error ? "its output was not kept (" + error.message() + ")" : "its output is in " + kept;
}
} // namespace benchsupport
