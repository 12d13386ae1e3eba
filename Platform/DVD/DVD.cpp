/*
 * Answers drive status polls from a queue of injected states, using up one per poll, and falls
 * back to a steady state once the queue is empty. One mutex guards both.
 */
#include "Platform/DVD/DVD.h"

#include <deque>
#include <mutex>

namespace
{
std::mutex s_Mutex;
int32_t s_SteadyStatus = DVD_STATE_END;
std::deque<int32_t> s_Queued;
} // namespace

int32_t DVDGetDriveStatus()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (!s_Queued.empty())
    {
        // With 1 and 11 queued and a steady state of 0, four polls give 1, 11, 0, 0.
        const int32_t status = s_Queued.front();
        s_Queued.pop_front();
        return status;
    }
    return s_SteadyStatus;
}

int32_t DVDGetCommandBlockStatus(const DVDCommandBlock* block)
{
    return block ? block->state : DVD_STATE_FATAL_ERROR;
}

void DVDHost_SetDriveStatus(int32_t steadyStatus)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_SteadyStatus = steadyStatus;
}

void DVDHost_QueueDriveStatus(const int32_t* statuses, int32_t count)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    for (int32_t i = 0; i < count; ++i)
        s_Queued.push_back(statuses[i]);
}

void DVDHost_Reset()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_SteadyStatus = DVD_STATE_END;
    s_Queued.clear();
}
