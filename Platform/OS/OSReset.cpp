#include "Platform/OS/OSReset.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace
{
std::atomic<OSPowerCallback> s_PowerCallback{nullptr};
std::atomic<bool> s_ResetButtonDown{false};
std::mutex s_ScriptMutex;
std::deque<bool> s_ResetScript;
std::once_flag s_SignalsInstalled;

void PowerSignal(int signal)
{
    const OSPowerCallback callback = s_PowerCallback.load();
    if (callback)
    {
        callback();
        return;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void InstallSignals()
{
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
