#pragma once
// Runs the game's main in this process as the program's own main does, with the arguments given (the program's name
// first). The tests that do so end the run from inside, from an observer of the start-up or of the frames, with the
// process's exit code; a main that returns instead ends the process with code 2.

#include "ZQSys/ZQSys.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

[[noreturn]] inline void RunMainHere(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ZQSys_Main(static_cast<int>(args.size()), argv.data());
    std::fprintf(stderr, "zqmain returned\n");
    std::fflush(nullptr);
    std::_Exit(2);
}
