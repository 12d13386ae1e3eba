// The disc-drive check: while the drive reports an error the frame cycle shows the drive error screen (sound and
// movies paused, the game told), and goes on when the drive is ready again.
#include "ZQSys/ZQSys.h"

#include "Platform/DVD/DVD.h"
#include "Platform/OS/OS.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQIntroScreens/ZQIntroScreens.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSnd/ZQSnd.h"
#include "ZQSys/WII/MSSysInternal.h"
#include "ZQThread/ZQThread.h"

using namespace MSSysState;

namespace
{
void (*s_pDiskErrorCallback)(bool) = nullptr;

// The module state of movie playback never says playing or paused: a movie is paused through CRI_DiskError, and
// the deprecated reset below is never reached.
bool MoviePlayingOrPaused()
{
    const tZQFMV::tState state = tZQFMV::GetState();
    return state == tZQFMV::PLAYING || state == tZQFMV::PAUSED;
}
} // namespace

void MSSys_SetDiskErrorCallback(void (*fn)(bool))
{
    s_pDiskErrorCallback = fn;
}

void MSSys_CheckDriveStatus()
{
    const uint32_t firstScreen = tZQIntroScreens::GetTimeFirstScreenDisplayed();
    if (firstScreen != 0 && ZQSys_TimeDiff(firstScreen, ZQSys_GetTime()) < 1000)
        return;
    for (;;)
    {
        const int32_t status = DVDGetDriveStatus();
        switch (status)
        {
        case DVD_STATE_END:
        case DVD_STATE_MOTOR_STOPPED:
        case DVD_STATE_PAUSING:
            if (s_bDiskErrorDetected.load())
            {
                s_bDiskErrorDetected.store(false);
                if (tZQSnd::Created())
                    tZQSnd::Get()->PauseAll(nullptr, false);
                CRI_DiskError(false);
                if (s_pDiskErrorCallback)
                    s_pDiskErrorCallback(false);
            }
            return;
        case DVD_STATE_BUSY:
            if (!s_bDiskErrorDetected.load())
                return;
            continue;
        case DVD_STATE_FATAL_ERROR:
        case DVD_STATE_NO_DISK:
        case DVD_STATE_COVER_OPEN:
        case DVD_STATE_WRONG_DISK:
        case DVD_STATE_RETRY:
            if (!tZQThread::IsGraphicsThread())
            {
                ZQDebug_Printf("Disk error on thread detected: %d\n", static_cast<int>(status));
                return;
            }
            if (status != DVD_STATE_FATAL_ERROR && MSScreenHomeMenu_IsActive())
                return;
            if (MoviePlayingOrPaused())
            {
                tZQFMV::Reset();
                return;
            }
            if (!s_bDiskErrorDetected.load())
            {
                s_bDiskErrorDetected.store(true);
                if (tZQSnd::Created())
                    tZQSnd::Get()->PauseAll(nullptr, true);
                if (s_pDiskErrorCallback)
                    s_pDiskErrorCallback(true);
                CRI_DiskError(true);
            }
            MSSys_StopAllVibration();
            // The error screen's frame runs the reset check, so the player can still reset or leave.
            MSScreen_DisplayDriveStatusErrorMessage(status);
            MSScreen_Ready();
            continue;
        default: // waiting, cover closed, ignored, cancelled and unknown states: read again
            continue;
        }
    }
}

void MSSys_DVDReadAsyncWait(DVDFileInfo* file)
{
    for (;;)
    {
        MSSys_DoResetCheck(false);
        switch (DVDGetCommandBlockStatus(&file->cb))
        {
        case DVD_STATE_END:
        case DVD_STATE_MOTOR_STOPPED:
        case DVD_STATE_IGNORED:
        case DVD_STATE_CANCELED:
            return;
        case DVD_STATE_FATAL_ERROR:
        case DVD_STATE_WAITING:
        case DVD_STATE_NO_DISK:
        case DVD_STATE_COVER_OPEN:
        case DVD_STATE_WRONG_DISK:
        case DVD_STATE_RETRY:
            if (MoviePlayingOrPaused())
            {
                tZQFMV::Reset();
                return;
            }
            MSSys_CheckDriveStatus();
            break;
        default:
            break;
        }
        OSSleepTicks(OSMillisecondsToTicks(2));
    }
}
