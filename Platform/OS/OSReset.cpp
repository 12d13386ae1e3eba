#include "Platform/OS/OSReset.h"

#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
// How long the program has, after a termination signal, to start leaving before the signal ends it as it would a
// program that does not handle it: a main thread that never reaches its next frame (a hang) cannot see the power
// button.
constexpr int kLeaveWithinSeconds = 30;

std::atomic<OSPowerCallback> s_PowerCallback{nullptr};
std::atomic<bool> s_ResetButtonDown{false};
std::mutex s_ScriptMutex;
std::deque<bool> s_ResetScript;
std::once_flag s_SignalsInstalled;

std::atomic<bool> s_bLeaving{false};
// The signal the watchdog acts on (0: none yet), and the semaphore the handler wakes it with.
std::atomic<int> s_PendingSignal{0};
sem_t s_WatchdogWake;

// Waits for the first termination signal handled by the power callback; ends the process by that signal when the
// program has not begun to leave in time.
void Watchdog()
{
    while (sem_wait(&s_WatchdogWake) != 0)
    {
    }
    for (int tenth = 0; tenth < kLeaveWithinSeconds * 10 && !s_bLeaving.load(); ++tenth)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (s_bLeaving.load())
        return;
    // The stuck thread may hold a stream's lock: what the streams hold is flushed only where their locks are free.
    for (FILE* stream : {stdout, stderr})
        if (ftrylockfile(stream) == 0)
        {
            fflush_unlocked(stream);
            funlockfile(stream);
        }
    const int signal = s_PendingSignal.load();
    char text[96];
    const int length = std::snprintf(text, sizeof text, "the program did not end within %d s of signal %d: ending it\n",
                                     kLeaveWithinSeconds, signal);
    if (length > 0 && write(STDERR_FILENO, text, static_cast<size_t>(length)) < 0)
    {
        // nowhere left to say it
    }
    std::signal(signal, SIG_DFL);
    kill(getpid(), signal);
}

void PowerSignal(int signal)
{
    const OSPowerCallback callback = s_PowerCallback.load();
    if (callback)
    {
        int none = 0;
        if (s_PendingSignal.compare_exchange_strong(none, signal))
            sem_post(&s_WatchdogWake);
        callback();
        return;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallSignals()
{
    sem_init(&s_WatchdogWake, 0, 0);
    std::thread(Watchdog).detach();
    struct sigaction action = {};
    action.sa_handler = PowerSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::mutex s_AtLeaveMutex;
void (*s_AtLeave[8])() = {};
int s_NumAtLeave = 0;

[[noreturn]] void Leave(int code)
{
    s_bLeaving.store(true);
    {
        std::lock_guard<std::mutex> lock(s_AtLeaveMutex);
        for (int i = 0; i < s_NumAtLeave; ++i)
            s_AtLeave[i]();
    }
    std::fflush(nullptr);
    std::_Exit(code);
}
} // namespace

static_assert(std::atomic<OSPowerCallback>::is_always_lock_free, "the signal handler reads the callback");

OSPowerCallback OSSetPowerCallback(OSPowerCallback callback)
{
    std::call_once(s_SignalsInstalled, InstallSignals);
    return s_PowerCallback.exchange(callback);
}

void OSHostPressPowerButton()
{
    const OSPowerCallback callback = s_PowerCallback.load();
    if (!callback)
        OSShutdownSystem();
    callback();
}

void OSHostAtLeave(void (*fn)())
{
    std::lock_guard<std::mutex> lock(s_AtLeaveMutex);
    for (int i = 0; i < s_NumAtLeave; ++i)
        if (s_AtLeave[i] == fn)
            return;
    if (s_NumAtLeave < 8)
        s_AtLeave[s_NumAtLeave++] = fn;
}

uint32_t OSGetResetButtonState()
{
    {
        std::lock_guard<std::mutex> lock(s_ScriptMutex);
        if (!s_ResetScript.empty())
        {
            const bool down = s_ResetScript.front();
            s_ResetScript.pop_front();
            return down ? 1u : 0u;
        }
    }
    return s_ResetButtonDown.load() ? 1u : 0u;
}

void OSHostScriptResetButton(const bool* states, int32_t count)
{
    std::lock_guard<std::mutex> lock(s_ScriptMutex);
    for (int32_t i = 0; i < count; ++i)
        s_ResetScript.push_back(states[i]);
}

void OSHostSetResetButton(bool down)
{
    s_ResetButtonDown.store(down);
}

void OSShutdownSystem()
{
    Leave(OS_EXIT_SHUTDOWN);
}

void OSReturnToMenu()
{
    Leave(OS_EXIT_RETURN_TO_MENU);
}

void OSReturnToDataManager()
{
    Leave(OS_EXIT_RETURN_TO_DATA_MANAGER);
}

void OSRestart(uint32_t resetCode)
{
    (void)resetCode;
    Leave(OS_EXIT_RESTART);
}
