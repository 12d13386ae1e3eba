// The game singing a song with four microphones headless, in a child process of a bench: the party's road to the
// song (tests/support/FourSingerRoad.h, after the demo data's intros), each slot's microphone singing one of the
// song's takes, unpaced (--fast). The child's steps go to the bench's observer, which sends what it measures through
// a pipe (bench/support/ChildFigures.h) and ends the child.
#pragma once

#include "Code/Main/MainTrace.h"
#include "tests/support/FourSingerRoad.h"
#include "tests/support/GameInProcess.h"
#include "tests/support/IntroFrames.h"

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace benchsupport
{
// Enough frames for the road and the longest demo song.
constexpr int kFourSingerFrameLimit = 20000;

// The child's side: writes the road into `scratch`, silences the child's output and runs the game on `data` with
// `song`'s takes ("SONG_<kind>.wav" in `takes`). Never returns: the observer ends the child, or the frame limit does
// with exit status 2.
[[noreturn]] inline void SingWithFourMicrophones(const std::string& scratch, const std::string& data,
                                                 const std::string& takes, const std::string& song,
                                                 tMainStepObserver observer)
{
    std::ofstream(scratch + "/road.txt") << AfterIntros(kFourSingerScript);
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    std::vector<std::string> args = {"karaoke",  "--fast",
                                     "--frames", std::to_string(kFourSingerFrameLimit),
                                     "--data",   data,
                                     "--out",    scratch + "/out",
                                     "--input",  scratch + "/road.txt"};
    for (int i = 0; i < 4; ++i)
        args.insert(args.end(),
                    {"--mic", std::to_string(i + 1), takes + "/" + song + "_" + kFourSingerTakes[i] + ".wav"});
    RunGameInProcess(std::move(args), observer, 2);
}
} // namespace benchsupport
