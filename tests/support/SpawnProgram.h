#pragma once
// Runs a program with its standard output on a pipe, as the tests and benchmarks of the whole programs do: each time
// more output arrives, the watcher sees the program and everything it has printed so far (to signal it, or to time
// it, at a line it prints); then the output is read to the end and the program waited for.

#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

struct tProgramRun
{
    bool bStarted = false;
    int ExitCode = -1;  // the exit code, or 128 + the signal that ended the program
    std::string Output; // its standard output
};

inline tProgramRun SpawnProgram(const std::string& program, std::vector<std::string> args,
                                const std::function<void(pid_t, const std::string&)>& watcher = {})
{
    tProgramRun run;
    int fds[2];
    if (pipe(fds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0)
    {
        close(fds[0]);
        return run;
    }
    run.bStarted = true;
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
    {
        run.Output.append(buffer, static_cast<size_t>(got));
        if (watcher)
            watcher(pid, run.Output);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}
