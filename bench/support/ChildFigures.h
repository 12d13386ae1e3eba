// Figures measured in a child process: the child (forked from the bench, so that it can run the game in-process
// from its own start-up) writes doubles to a pipe, and the bench reads them all once the child has ended.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct tChildFigures
{
    std::vector<double> Values;
    int Status = -1; // the child's exit status; -1 when it did not exit (or could not be started)
    int Signal = 0;  // the signal that ended the child, if one did
};

// How the child ended, for a bench's error: "exit N", "signal N (NAME)" or "not started".
inline std::string ChildEnd(const tChildFigures& figures)
{
    if (figures.Signal != 0)
        return "signal " + std::to_string(figures.Signal) + " (" + strsignal(figures.Signal) + ")";
    return figures.Status >= 0 ? "exit " + std::to_string(figures.Status) : std::string("not started");
}

// Forks a child that runs run(pipe) (which must not return) and reads what it writes, whatever size each read comes
// in and however often a signal breaks in.
template <typename tRun>
tChildFigures RunChildForFigures(tRun run)
{
    tChildFigures figures;
    int fds[2];
    if (pipe(fds) != 0)
        return figures;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        run(fds[1]);
        std::_Exit(127);
    }
    close(fds[1]);
    std::string bytes;
    char buffer[4096];
    for (;;)
    {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(fds[0]);
    figures.Values.resize(bytes.size() / sizeof(double));
    std::memcpy(figures.Values.data(), bytes.data(), figures.Values.size() * sizeof(double));
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
    {
        if (WIFEXITED(status))
            figures.Status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            figures.Signal = WTERMSIG(status);
    }
    return figures;
}

// The child's side: one figure down the pipe; a pipe that takes it no longer ends the child.
inline void SendFigure(int pipe, double value)
{
    if (write(pipe, &value, sizeof value) != static_cast<ssize_t>(sizeof value))
        std::_Exit(3);
}

// The p-th percentile of sorted values (nearest rank).
inline double Percentile(const std::vector<double>& sorted, double p)
{
    const size_t at = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size() - 1, at > 0 ? at - 1 : 0)];
}
