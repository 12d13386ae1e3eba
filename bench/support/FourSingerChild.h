// The game singing a song with four microphones headless, in a child process of a bench: the party's road to the
// song (tests/support/FourSingerRoad.h, after the demo data's intros), each slot's microphone singing one of the
// song's takes, unpaced (--fast). The child's steps go to the bench's observer, which sends what it measures through
// a pipe and ends the child.
#pragma once

#include "Code/Main/MainTrace.h"
#include "ZQSys/ZQSys.h"
#include "tests/support/FourSingerRoad.h"
#include "tests/support/IntroFrames.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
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
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    MainTrace_SetObserver(observer);
    ZQSys_Main(static_cast<int>(args.size()), argv.data());
    std::_Exit(2);
}

// Forks a child that runs `child(writeEnd)` and ends; gives the pipe's read end and the child's id, or
// false when there is no pipe.
template <class tChild> bool StartChild(tChild child, int& readEnd, pid_t& pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        child(fds[1]);
        std::_Exit(2);
    }
    close(fds[1]);
    readEnd = fds[0];
    return true;
}

// Closes the read end, waits for the child and gives its exit status (-1 when it did not exit).
inline int EndChild(int readEnd, pid_t pid)
{
    close(readEnd);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
} // namespace benchsupport
