// The game started in this process as its main starts it, with a command line and an observer of its steps (null for
// none). Made for a child process (a death test's, a bench's fork): the game does not return while it runs its
// frames, and the process ends with the status given when it does.
#pragma once

#include "Code/Main/MainTrace.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

[[noreturn]] inline void RunGameInProcess(std::vector<std::string> args, tMainStepObserver observer, int returnedStatus)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    MainTrace_SetObserver(observer);
    ZQSys_Main(static_cast<int>(args.size()), argv.data());
    std::_Exit(returnedStatus);
}

// The scratch folder of the game's output for a run of RunGameOnScratch.
inline std::string& GameInProcessOutRoot()
{
    static std::string s_Root;
    return s_Root;
}

// The game on the data at pData, headless and unpaced, writing its output into a new scratch folder (named after
// pScratch), each of its steps shown to observer, which ends the run with EndGameOnScratch. A game that returns ends
// the process with status 2.
[[noreturn]] inline void RunGameOnScratch(const char* pData, const char* pScratch, tMainStepObserver observer)
{
    std::string out = (std::filesystem::temp_directory_path() / (std::string(pScratch) + "-XXXXXX")).string();
    if (mkdtemp(out.data()) == nullptr)
        std::_Exit(3);
    GameInProcessOutRoot() = out;
    RunGameInProcess({"karaoke", "--data", pData, "--out", out, "--fast"}, observer, 2);
}

// Ends a run of RunGameOnScratch: its scratch folder goes, and the process exits 0 when bOk, else 1.
[[noreturn]] inline void EndGameOnScratch(bool bOk)
{
    std::error_code ignored;
    std::filesystem::remove_all(GameInProcessOutRoot(), ignored);
    std::fflush(nullptr);
    std::_Exit(bOk ? 0 : 1);
}
