// The game started in this process as its main starts it, with a command line and an observer of its steps (null for
// none). Made for a child process (a death test's, a bench's fork): the game does not return while it runs its
// frames, and the process ends with the status given when it does.
#pragma once

#include "Code/Main/MainTrace.h"
#include "ZQSys/ZQSys.h"

#include <cstdlib>
#include <string>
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
