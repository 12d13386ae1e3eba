// The sound platform: the one object through which the sound manager reaches the console's audio. It brings the
// audio libraries up, creates and registers the sound modules, runs their audio threads and maps the console's
// sound mode onto the mixer. The Wii's is tNTSnd_Wii (WII/NTSnd_Wii.h).
#pragma once

#include "ZQSys/ZQSys.h"

#include <cstdint>

class tZQSndI;

class tZQSnd_Platform
{
  public:
    virtual ~tZQSnd_Platform();
    // Stops the audio threads and deletes the modules.
    virtual void CloseDown() = 0;
    // Applies the mode; returns the mode in force.
    virtual tZQSysSoundMode SetSoundMode(tZQSysSoundMode mode);
    // Reserves module memory ahead of use: `count` blocks of `size` bytes.
    virtual void InitialisePreallocatedMemory(uint32_t count, uint32_t size);
    virtual void LockUpdate();
    virtual void UnlockUpdate();
    virtual void SetGlobalVariable(char* name, float value);
    virtual void ReleaseExtendedData(void* data) = 0;

    // The platform, created on the first call from the engine heap; the manager is the one its modules register
    // with.
    static tZQSnd_Platform* GetPlatform(tZQSndI* manager);
    // The sound definition file of this platform.
    static const char* GetZQFPath();

    // Host seam: GetPlatform makes its platform with `factory` instead of the console's (null restores it). A
    // factory that returns null stands for a platform that cannot be made.
    using tFactory = tZQSnd_Platform* (*)(tZQSndI* manager);
    static void SetHostFactory(tFactory factory);
    static tFactory m_pHostFactory;

    static tZQSnd_Platform* m_pPlatform;
};
