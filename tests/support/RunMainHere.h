#pragma once
// Runs the game's main in this process as the program's own main does, with the arguments given (the program's name
// first). The tests that do so end the run from inside, from an observer of the start-up or of the frames, with the
// process's exit code; a main that returns instead ends the process with code 2.

#include "Code/Main/MainTrace.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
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

// The scratch folder of the game's output for a run on the demo data.
inline std::string& MainHereOutRoot()
{
    static std::string s_Root;
    return s_Root;
}

// The game on the data at pData, headless and unpaced, writing its output into a new scratch folder (named after
// pScratch), each of its steps shown to Observer, which ends the run with EndMainHere.
[[noreturn]] inline void RunMainHereOn(const char* pData, const char* pScratch, tMainStepObserver Observer)
{
    std::string out = (std::filesystem::temp_directory_path() / (std::string(pScratch) + "-XXXXXX")).string();
    if (mkdtemp(out.data()) == nullptr)
        std::_Exit(3);
    MainHereOutRoot() = out;
    MainTrace_SetObserver(Observer);
    RunMainHere({"karaoke", "--data", pData, "--out", out, "--fast"});
}

// Ends a run of RunMainHereOn: its scratch folder goes, and the process exits 0 when bOk, else 1.
[[noreturn]] inline void EndMainHere(bool bOk)
{
    std::error_code ignored;
    std::filesystem::remove_all(MainHereOutRoot(), ignored);
    std::fflush(nullptr);
    std::_Exit(bOk ? 0 : 1);
}
