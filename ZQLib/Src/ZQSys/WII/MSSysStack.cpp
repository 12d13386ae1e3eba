// The stack guard of the development build: the last kilobyte a thread's stack would reach is made inaccessible,
// and an access there stops the program naming the thread.
#include "ZQSys/ZQSys.h"

#include "Platform/OS/OS.h"
#include "Platform/OS/OSProtect.h"
#include "ZQDebug/ZQDebug.h"

#if ZQ_DEVTOOLS
namespace
{
bool s_bProtectChannel[4] = {};
const char* s_pProtectThreads[4] = {};

void StackOverwrite(uint32_t channelBits, uintptr_t address)
{
    for (int channel = 0; channel < 4; ++channel)
        if (channelBits == (1u << channel))
        {
            // On the thread whose stack is gone: print directly, no locks.
            OSReport("STACK OVERWRITE: Detected on %s thread at 0x%08lX\n",
                     s_pProtectThreads[channel] ? s_pProtectThreads[channel] : "?",
                     static_cast<unsigned long>(address));
            OSPanic(__FILE__, __LINE__, "STOP");
        }
}
} // namespace
#endif

void MSSys_ProtectStack(OSThread* thread, int32_t channel, const char* name)
{
#if ZQ_DEVTOOLS
    if (channel < 0 || channel > 3)
    {
        ZQASSERTF(false, ("Invalid Chan (%d)", static_cast<int>(channel)));
        return;
    }
    if (s_bProtectChannel[channel])
    {
        ZQASSERTF(false, ("Channel is already protecting a stack (%d)", static_cast<int>(channel)));
        return;
    }
    s_bProtectChannel[channel] = true;
    s_pProtectThreads[channel] = name;
    void* low = nullptr;
    size_t size = 0;
    if (!OSHostGetThreadStack(thread, &low, &size))
    {
        ZQASSERTF(false, ("3;The stack of the %s thread is not known to the host", name ? name : "?"));
        return;
    }
    const uintptr_t guard = (reinterpret_cast<uintptr_t>(low) + 1023) & ~static_cast<uintptr_t>(1023);
    OSProtectRange(static_cast<uint32_t>(channel), reinterpret_cast<void*>(guard), 1024, OS_PROTECT_CONTROL_NONE);
    OSSetProtectionErrorHandler(StackOverwrite);
#else
    (void)thread;
    (void)channel;
    (void)name;
#endif
}
