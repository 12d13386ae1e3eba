#pragma once
// Runs a shell command line, as the tests of whole programs do, and collects what it prints.

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct tRun
{
    int ExitCode = -1;  // -1 when the command could not start or did not exit normally
    std::string Output; // stdout and stderr
};

inline tRun RunCommand(const std::string& command)
{
    tRun run;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.Output.append(buffer, got);
    const int status = pclose(pipe);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
