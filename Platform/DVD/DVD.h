// Host implementation of the console disc calls the engine makes: drive status and read-command status.
// The disc is the data root folder (DVDDataFile.h); it is always ready. Faults the drive can report are
// injected for tests through the DVDHost_ calls.
#pragma once

#include <cstdint>

// Drive and command states, as the console reports them.
enum : int32_t
{
    DVD_STATE_FATAL_ERROR = -1,
    DVD_STATE_END = 0,
    DVD_STATE_BUSY = 1,
    DVD_STATE_WAITING = 2,
    DVD_STATE_COVER_CLOSED = 3,
    DVD_STATE_NO_DISK = 4,
    DVD_STATE_COVER_OPEN = 5,
    DVD_STATE_WRONG_DISK = 6,
    DVD_STATE_MOTOR_STOPPED = 7,
    DVD_STATE_PAUSING = 8,
    DVD_STATE_IGNORED = 9,
    DVD_STATE_CANCELED = 10,
    DVD_STATE_RETRY = 11,
};

struct DVDCommandBlock
{
    volatile int32_t state; // DVD_STATE_ of the command; DVD_STATE_END once it has completed
};

// An open disc file. The file layer fills it; the system services only wait on its command block.
struct DVDFileInfo
{
    DVDCommandBlock cb;
    uint32_t length;
};

// The drive's state now: DVD_STATE_END while the drive is idle and ready.
int32_t DVDGetDriveStatus();
// The state of one read command.
int32_t DVDGetCommandBlockStatus(const DVDCommandBlock* block);

// Host fault injection. The drive reports the queued states first, one per DVDGetDriveStatus call, then the
// steady state (DVD_STATE_END unless set otherwise). Reset restores a ready drive with an empty queue.
void DVDHost_SetDriveStatus(int32_t steadyStatus);
void DVDHost_QueueDriveStatus(const int32_t* statuses, int32_t count);
void DVDHost_Reset();
