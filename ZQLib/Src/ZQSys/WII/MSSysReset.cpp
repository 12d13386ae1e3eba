// Reset, power and the calls that leave the program in order: the requests, the reset check that fades the
// screen, asks and tells the shutdown callbacks, stops every engine thread and leaves; the locked-cache count and
// the reset buffer.
#include "ZQSys/ZQSys.h"

#include "Platform/OS/OS.h"
#include "Platform/OS/OSReset.h"
#include "ZODov/ZODov.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQSys/WII/MSSysInternal.h"
#include "ZQThread/ZQThread.h"

#include <cstring>

namespace MSSysState
{
std::atomic<bool> s_bRequireReset{false};
std::atomic<bool> s_bRequireReturnToMenu{false};
std::atomic<bool> s_bRequireShutdown{false};
std::atomic<bool> s_bRequireReturnToDataManager{false};
std::atomic<bool> s_bConsoleButtonsEnabled{true};
std::atomic<bool> s_bDiskErrorDetected{false};
long s_LCCount = 0;
} // namespace MSSysState

using namespace MSSysState;

static_assert(std::atomic<bool>::is_always_lock_free, "the power signal sets the requests");

namespace
{
constexpr uint32_t kResetBufferSize = 8192;
unsigned char s_ResetBuffer[kResetBufferSize];
// First and last record of the buffer (as offsets; nothing in the program reads the records).
uint32_t s_ResetFirst = 0;
uint32_t s_ResetLast = 0;
} // namespace

void MSSys_PowerCallBack()
{
    if (s_bConsoleButtonsEnabled.load())
        s_bRequireShutdown.store(true);
}

void MSSys_ForceReset()
{
    if (s_bConsoleButtonsEnabled.load())
        s_bRequireReset.store(true);
}

void MSSys_ForceReturnToMenu()
{
    if (s_bConsoleButtonsEnabled.load())
        s_bRequireReturnToMenu.store(true);
}

void MSSys_ReturnToDataManager()
{
    if (s_bConsoleButtonsEnabled.load())
        s_bRequireReturnToDataManager.store(true);
}

bool MSSys_IsResetting()
{
    return s_bRequireReset.load() || s_bRequireReturnToMenu.load() || s_bRequireShutdown.load() ||
           s_bRequireReturnToDataManager.load();
}

void MSSys_DoResetCheck(bool render)
{
    if (!MSSys_IsResetting() && s_bConsoleButtonsEnabled.load() && OSGetResetButtonState())
    {
        // The reset takes effect when the button is let go.
        while (OSGetResetButtonState())
            OSSleepTicks(OSMillisecondsToTicks(1));
        s_bRequireReset.store(true);
    }
    if (!render)
        return;
    ZQASSERTF(tZQThread::IsGraphicsThread(),
              ("Don't render the reset fade from a thread tht does not own the graphics!"));
    if (!MSSys_IsResetting())
        return;

    MSSys_StopAllVibration();
    const bool faded = MSScreen_ResetFade(false);
    const long refused = g_ZQCB_Shutdown.CallFns(reinterpret_cast<void*>(0));
    if (!faded || refused != 0)
        return; // asked again next frame

    MSScreen_ResetFade(true);
    ZQScreen_SetGamma(1.0f, true);
    tZQThread::SuspendAllThreads();
    tZODov::Lock(true, false); // no claim may follow the reset fade
    MSSys_ClearResetData();
    g_ZQCB_Shutdown.CallFns(reinterpret_cast<void*>(1));

    if (s_bRequireShutdown.load())
    {
        ZQDebug_Printf("OSShutdownSystem()\n");
        OSShutdownSystem();
    }
    if (s_bDiskErrorDetected.load())
    {
        ZQDebug_Printf("OSReturnToMenu()\n");
        OSReturnToMenu();
    }
    if (s_bRequireReturnToDataManager.load())
    {
        ZQDebug_Printf("OSReturnToDataManager()\n");
        OSReturnToDataManager();
    }
    if (s_bRequireReturnToMenu.load())
    {
        ZQDebug_Printf("OSReturnToMenu()\n");
        OSReturnToMenu();
    }
    ZQDebug_Printf("OSRestart()\n");
    OSRestart(0);
}

void MSSys_StopAllVibration()
{
    tZQInput* input = tZQInput::Get();
    for (uint32_t user = 0; user < tZQInput::NUM_USERS; ++user)
        input->GetUser(user)->Vibrate(0.0f, 0);
}

void MSSys_LCEnable()
{
    // The locked cache is a console cache mode; the host only keeps the count of its users.
    ++s_LCCount;
}

void MSSys_LCDisable()
{
    if (s_LCCount > 0)
        --s_LCCount;
}

void MSSys_InitResetData(const void* data, uint32_t size)
{
    MSSys_ClearResetData();
    if (data && size)
        std::memcpy(s_ResetBuffer, data, size < kResetBufferSize ? size : kResetBufferSize);
}

void MSSys_ClearResetData()
{
    std::memset(s_ResetBuffer, 0, sizeof s_ResetBuffer);
    s_ResetFirst = 0;
    s_ResetLast = 0;
}
