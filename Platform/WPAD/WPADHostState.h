// State shared by the host's KPAD and WPAD calls. Main thread only, as on the console: the engine polls and drives
// the remotes from its frame loop.
#pragma once

#include "Platform/WPAD/WPADHost.h"

struct tWPADHostChannel
{
    KPADStatus Last; // the last sample delivered, for trig, release and the acceleration change
    bool HasLast;    // Last holds a sample
    bool MotorOn;
    WPADInfo* pInfoRequest; // the outstanding information request, completed at the next read
    WPADInfoCallback InfoCallback;
    KPADHostParams Params;
    bool Connected; // as KPADRead last saw it
    // Reads of the connected remote since a button was last held or the program reset the count: the console
    // switches a remote off once this reaches its auto-sleep time.
    uint32_t IdleReads;
    KPADConnectCallback ConnectCallback;
};

struct tWPADHostState
{
    tWPADHostDevice* pDevice = nullptr;
    tWPADHostChannel Channels[WPAD_CHANNELS] = {};
    WPADAlloc Alloc = nullptr;
    WPADFree Free = nullptr;
    uint32_t AutoSleepMinutes = 0;
};

tWPADHostState& WPADHost_State();

inline bool WPADHost_ValidChannel(int32_t chan)
{
    return chan >= 0 && chan < WPAD_CHANNELS;
}
