/*
 * Passes mixed frames to the one installed output device and tracks whether that device is open.
 * AIInit and AIHost_SetDevice may come in either order: whichever is second opens the device
 * through OpenLocked. Both flags and the device pointer are touched only under s_Mutex.
 */
#include "Platform/AI/AI.h"

#include "Platform/AI/AIHost.h"

#include <cstdio>
#include <mutex>

namespace
{
// Guards the device and the opened flag; Play runs on the mixer's thread while start-up or a test changes them.
std::mutex s_Mutex;
tAIHostDevice* s_pDevice = nullptr;
bool s_bInitialised = false;
bool s_bOpen = false; // s_pDevice has been opened

void OpenLocked()
{
    s_bOpen = false;
    if (!s_pDevice)
        return;
    std::string error;
    if (s_pDevice->Open(AI_SAMPLE_RATE, &error))
        s_bOpen = true;
    else
    {
        std::fprintf(stderr, "audio output unavailable, playing without sound: %s\n", error.c_str());
        // A device that fails to open is forgotten, so AIHost_GetDevice returns null afterwards
        // and a later AIInit does not retry it.
        s_pDevice = nullptr;
    }
}
} // namespace

void AIInit(void*)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_bInitialised)
        return;
    s_bInitialised = true;
    OpenLocked();
}

bool AICheckInit()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_bInitialised;
}

void AIHost_SetDevice(tAIHostDevice* device)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_pDevice && s_bOpen && s_pDevice != device)
        s_pDevice->Close();
    s_pDevice = device;
    s_bOpen = false;
    if (s_bInitialised)
        OpenLocked();
}

tAIHostDevice* AIHost_GetDevice()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_pDevice;
}

void AIHost_Play(const int16_t* stereo, uint32_t frames)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    // The lock is held while the device plays, so AIHost_SetDevice and AIHost_Close wait for a
    // device that blocks to pace the mixer.
    if (s_pDevice && s_bOpen)
        s_pDevice->Play(stereo, frames);
}

bool AIHost_DevicePacesItself()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_pDevice && s_bOpen && s_pDevice->PacesItself();
}

void AIHost_Close()
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (s_pDevice && s_bOpen)
        s_pDevice->Close();
    s_bOpen = false;
    s_bInitialised = false;
}
