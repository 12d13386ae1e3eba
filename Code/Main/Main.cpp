// The game's two hooks into the engine's start-up. Until the game shell exists, zqmainpreinit registers nothing
// and zqmain runs a headless frame loop: each frame ends as the engine's frame cycle ends one (reset check, drive
// check, frame-swap callbacks), paced at 60 frames a second. The program ends through the engine's shutdown path
// with exit code 0 after the frames given with --frames, or when SIGINT or SIGTERM (the power button) arrives.
#include "Platform/Host/HostOptions.h"
#include "Platform/OS/OS.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQSys/ZQSys.h"

namespace
{
// PENDING: stands for ZQScreen_Ready until the rendering core exists: the reset check, the drive check and the
// frame-swap callbacks, then the wait for the next vertical retrace.
void FrameReady()
{
    MSSys_DoResetCheck(true);
    MSSys_CheckDriveStatus();
    g_ZQCB_FrameSwap.CallFns(nullptr);
    OSSleepTicks(OS_TIMER_CLOCK / 60);
}
} // namespace

void zqmainpreinit()
{
}

void zqmain()
{
    const int32_t frameLimit = HostOptions_GetFrameLimit();
    if (frameLimit > 0)
        OSReport("karaoke: running headless for %d frames\n", static_cast<int>(frameLimit));
    else
        OSReport("karaoke: running headless until SIGINT or SIGTERM\n");
    for (int32_t frame = 0;; ++frame)
    {
        if (frameLimit > 0 && frame == frameLimit)
            MSSys_PowerCallBack(); // as if the power button were pressed: the next reset check ends the program
        FrameReady();
    }
}
