#include "Platform/OS/OSProtect.h"

#include "Platform/OS/OSThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr uintptr_t kBelowSlack = 64 * 1024;
constexpr size_t kSignalStackSize = 64 * 1024;

struct tRange
{
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> end{0};
};

tRange s_Ranges[4];
std::atomic<OSProtectionErrorHandler> s_Handler{nullptr};
struct sigaction s_Previous;
std::once_flag s_Installed;

void Fault(int signal, siginfo_t* info, void* context)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    const OSProtectionErrorHandler handler = s_Handler.load();
    for (uint32_t channel = 0; channel < 4 && handler; ++channel)
    {
        const uintptr_t start = s_Ranges[channel].start.load(), end = s_Ranges[channel].end.load();
        if (end != 0 && address < end && address + kBelowSlack >= start)
        {
            handler(1u << channel, address);
            break; // a handler that returns leaves the fault to the previous handler
        }
    }
    // Not ours (or the handler came back): hand the fault to whoever had it before.
    if (s_Previous.sa_flags & SA_SIGINFO)
    {
        if (s_Previous.sa_sigaction)
        {
            s_Previous.sa_sigaction(signal, info, context);
            return;
        }
    }
    else if (s_Previous.sa_handler != SIG_DFL && s_Previous.sa_handler != SIG_IGN && s_Previous.sa_handler)
    {
        s_Previous.sa_handler(signal);
        return;
    }
    // The default action: returning re-runs the faulting access, which now ends the process.
    std::signal(signal, SIG_DFL);
}

void Install()
{
    struct sigaction action = {};
    action.sa_sigaction = Fault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGSEGV, &action, &s_Previous);
}
// Never destroyed: a detached thread may still be ending, and forgetting its stack, after main has returned and the
// statics have gone.
struct tStackRecords
{
    std::mutex mutex;
    std::condition_variable recorded;
    std::map<OSThread*, std::pair<void*, size_t>> stacks;
};
tStackRecords& Records()
{
    static auto* s_Records = new tStackRecords;
    return *s_Records;
}

bool CurrentStack(void** low, size_t* size)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return false;
    void* address = nullptr;
    size_t bytes = 0;
    const bool ok = pthread_attr_getstack(&attr, &address, &bytes) == 0;
    pthread_attr_destroy(&attr);
    if (ok)
    {
        *low = address;
        *size = bytes;
    }
    return ok;
}

void PrepareSignalStack()
{
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    // Mapped, not claimed: the kernel holds the only reference, for the life of the thread.
    void* memory = mmap(nullptr, kSignalStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack = {};
    stack.ss_sp = memory;
    stack.ss_size = kSignalStackSize;
    if (sigaltstack(&stack, nullptr) != 0)
        munmap(memory, kSignalStackSize);
}

} // namespace

bool OSHostGetThreadStack(OSThread* thread, void** low, size_t* size)
{
    if (!thread || thread == OSGetCurrentThread())
        return CurrentStack(low, size);
    // A thread just created records its stack before anything else, but maybe not yet: its creator may ask at
    // once. Wait for a live thread's record rather than miss it; on a loaded machine a new thread can wait more
    // than a second for its first time slice, so the bound is generous.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::unique_lock<std::mutex> lock(Records().mutex);
    for (;;)
    {
        const auto found = Records().stacks.find(thread);
        if (found != Records().stacks.end())
        {
            *low = found->second.first;
            *size = found->second.second;
            return true;
        }
        lock.unlock();
        const bool live = !OSIsThreadTerminated(thread);
        lock.lock();
        if (!live || std::chrono::steady_clock::now() >= deadline)
            return false;
        Records().recorded.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void OSHostRecordThreadStack(OSThread* thread)
{
    PrepareSignalStack();
    void* low = nullptr;
    size_t size = 0;
    if (!thread || !CurrentStack(&low, &size))
        return;
    std::lock_guard<std::mutex> lock(Records().mutex);
    Records().stacks[thread] = {low, size};
    Records().recorded.notify_all();
}

void OSHostForgetThreadStack(OSThread* thread)
{
    std::lock_guard<std::mutex> lock(Records().mutex);
    const auto found = Records().stacks.find(thread);
    if (found == Records().stacks.end())
        return;
    // The host may hand the stack to a later thread: give back any guarded pages inside it.
    const uintptr_t low = reinterpret_cast<uintptr_t>(found->second.first);
    const uintptr_t high = low + found->second.second;
    for (tRange& range : s_Ranges)
    {
        const uintptr_t start = range.start.load(), end = range.end.load();
        if (end != 0 && start >= low && end <= high)
        {
            range.end.store(0);
            mprotect(reinterpret_cast<void*>(start), end - start, PROT_READ | PROT_WRITE);
        }
    }
    Records().stacks.erase(found);
}

bool OSProtectRange(uint32_t channel, void* address, uint32_t size, uint32_t control)
{
    (void)control; // the engine only asks for no access
    if (channel > OS_PROTECT_CHAN3)
        return false;
    std::call_once(s_Installed, Install);
    PrepareSignalStack();
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = start & ~(page - 1);
    const uintptr_t last = (start + size + page - 1) & ~(page - 1);
    // Fails harmlessly for pages the host has not mapped yet: those are watched only. Pages it protects are
    // watched whole, since a stack running down into them faults at their top first.
    const bool pagesProtected = mprotect(reinterpret_cast<void*>(first), last - first, PROT_NONE) == 0;
    s_Ranges[channel].end.store(0);
    s_Ranges[channel].start.store(pagesProtected ? first : start);
    s_Ranges[channel].end.store(pagesProtected ? last : start + size);
    return true;
}

OSProtectionErrorHandler OSSetProtectionErrorHandler(OSProtectionErrorHandler handler)
{
    return s_Handler.exchange(handler);
}
