// The sound manager: the implementation of tZQSnd on a working platform. It owns the pool of 256 handles, the
// registry of sound modules, the sound definition file, the list of loaded banks (newest first), the targets of
// the 16 global volume channels and four listeners. Once a frame Poll polls the modules, ramps each channel's live
// volume 0.01 towards its target and updates every handle's automation, 3D and variables.
//
// Threads: the game calls it on the main thread, except that banks are loaded on the loading thread (and may be
// deleted there) while the main thread polls. One re-entrant lock guards the bank list, the registry and the pool
// for each call; a bank's files are read and its effects loaded by the modules outside it, before the bank is
// registered. The lock comes before any module's own lock.
#pragma once

#include "ZQSnd/ZQSnd.h"
#include "ZQSnd/ZQSndData.h"
#include "ZQSnd/ZQSndHandle.h"
#include "ZQSnd/ZQSndModule.h"
#include "ZQThread/ZQThread.h"

#include <cstdint>

class tZQSnd_Platform;

class tZQSndI : public tZQSnd
{
  public:
    static constexpr int32_t NUM_HANDLES = 256;

    tZQSndI();
    ~tZQSndI() override;
    tZQSndI(const tZQSndI&) = delete;
    tZQSndI& operator=(const tZQSndI&) = delete;

    void UpdateSoundMode() override;
    tZQSysSoundMode GetSoundMode() override;
    float GetGlobalVolume(int32_t channel) override;
    tError SetGlobalVolume_UpdateAuto(int32_t channel, float volume) override;
    tError SetGlobalVolume_Automated(int32_t channel, float volume) override;
    tError SetGlobalVolume(int32_t channel, float volume) override;
    tZQSnd_Handle* Claim(const char* name, float volume, uint32_t flags) override;
    tZQSnd_Handle* Play(const char* name, float volume, uint32_t flags) override;
    tZQSnd_Handle* Stop(const char* name, uint32_t fadeMs) override;
    void PauseAll(const char* name, bool pause) override;
    void StopAll(const char* name, uint32_t fadeMs) override;
    tZQSnd_Block* LoadSoundBlock(const char* name) override;
    tZQSnd_Block* GetFirstBlock() override;
    void Poll() override;
    void SetListener(int32_t index, const msmatrix* matrix) override;
    void SetListenerVelocity(int32_t index, const zqvector* velocity) override;
    void ReleaseTempHandles() override;
    const char* GetEffectIDFromHandle(tZQSnd_Handle* handle) override;
    void ReleaseExtendedData(void* data) override;
    tZQSnd_Handle* ReuseHandle(tZQSnd_Handle* handle, uint32_t flags) override;
    void InitialisePreallocatedMemory(uint32_t count, uint32_t size) override;
    void SetGlobalVariable(char* name, float value) override;
    tZQAssetDebugList::RetType Debug(void* data) override;
    int32_t GetSoundBlockSize() override;
    tZQSnd_Effect* GetEffect(uint32_t index) override;
    tZQSnd_Effect* FindEffect(const char* name) override;

    // Reads and checks the definition file; null when it cannot be read or is refused (reported).
    tZQSnd_ZQFHeader* LoadZQF(const char* path);
    // The checks, relocation and module loading of LoadSoundBlock over a bank image already read (which becomes
    // the bank's, or is freed); path names the file in messages and is handed to the modules.
    tZQSnd_Block* LoadSoundBlockImage(void* image, int32_t size, const char* path);
    // Ignored when a module with the same ID is registered; otherwise at the head of the registry.
    void RegisterModule(tZQSnd_Module* module);
    tZQSnd_Module* FindModule(int32_t id);
    void RegisterEID(tZQSnd_EIDHeader* bank);
    void UnregisterEID(tZQSnd_EIDHeader* bank);
    // Releases every handle holding a voice of an effect from first to last, and detaches every handle from
    // those effects.
    void ReleaseAllHandlesUsingEffectRange(tZQSnd_Effect* first, tZQSnd_Effect* last);
    tZQSnd_IHandle* FindFreeHandle();
    void CollectGarbage();
    // Always listener 0.
    static tZQSnd_Listener* FindListener(zqvector* position);
    tZQAssetDebugList::RetType DebugListSounds(void* data);
    static tZQAssetDebugList::RetType PlaySound(void* name);

    tZQSnd_ZQFHeader* GetZQF() const { return m_pZQF; }
    tZQSnd_IHandle* GetHandle(int32_t index) { return index >= 0 && index < NUM_HANDLES ? &m_Handles[index] : nullptr; }
    int32_t GetHandleIndex(const tZQSnd_Handle* handle) const;
    float GetGlobalVolumeTarget(int32_t channel) const
    {
        return channel >= 0 && channel < NUM_GLOBAL_VOLUMES ? m_fGVLAutomation[channel] : 0.0f;
    }
    tZQSnd_Platform* GetPlatform() const { return m_pPlatform; }
    // Guards the bank list, the registry and the pool.
    tZQMutex& GetLock() { return m_Lock; }

    static tZQSnd_Listener m_Listeners[NUM_LISTENERS];

  private:
    class tLockGuard
    {
      public:
        explicit tLockGuard(tZQMutex& lock) : m_Lock(lock) { m_Lock.Lock(tZQMutex::WAIT_INFINITE); }
        ~tLockGuard() { m_Lock.Unlock(); }
        tLockGuard(const tLockGuard&) = delete;
        tLockGuard& operator=(const tLockGuard&) = delete;

      private:
        tZQMutex& m_Lock;
    };

    void FlagChannelHandles(int32_t channel);
    static long UpdateLoadingProgress(void* data, void* user);

    tZQSnd_ZQFHeader* m_pZQF = nullptr;
    tZQSnd_Module* m_pModules = nullptr;
    tZQSnd_EIDHeader* m_pEIDs = nullptr;
    tZQSnd_IHandle* m_pLastClaimedHandle = nullptr;
    tZQSnd_IHandle m_Handles[NUM_HANDLES];
    float m_fGVLAutomation[NUM_GLOBAL_VOLUMES] = {};
    tZQSnd_Platform* m_pPlatform = nullptr;
    tZQSysSoundMode m_CurrentSoundMode = ZQSYS_STEREO;
    tZQMutex m_Lock;
};

// The silent sound system, when no platform can be made: every call does nothing and answers 0, null or false.
class tZQSndNull : public tZQSnd
{
  public:
    void UpdateSoundMode() override;
    tZQSysSoundMode GetSoundMode() override;
    float GetGlobalVolume(int32_t channel) override;
    tError SetGlobalVolume_UpdateAuto(int32_t channel, float volume) override;
    tError SetGlobalVolume_Automated(int32_t channel, float volume) override;
    tError SetGlobalVolume(int32_t channel, float volume) override;
    tZQSnd_Handle* Claim(const char* name, float volume, uint32_t flags) override;
    tZQSnd_Handle* Play(const char* name, float volume, uint32_t flags) override;
    tZQSnd_Handle* Stop(const char* name, uint32_t fadeMs) override;
    void PauseAll(const char* name, bool pause) override;
    void StopAll(const char* name, uint32_t fadeMs) override;
    tZQSnd_Block* LoadSoundBlock(const char* name) override;
    tZQSnd_Block* GetFirstBlock() override;
    void Poll() override;
    void SetListener(int32_t index, const msmatrix* matrix) override;
    void SetListenerVelocity(int32_t index, const zqvector* velocity) override;
    void ReleaseTempHandles() override;
    const char* GetEffectIDFromHandle(tZQSnd_Handle* handle) override;
    void ReleaseExtendedData(void* data) override;
    tZQSnd_Handle* ReuseHandle(tZQSnd_Handle* handle, uint32_t flags) override;
    void InitialisePreallocatedMemory(uint32_t count, uint32_t size) override;
    void SetGlobalVariable(char* name, float value) override;
    tZQAssetDebugList::RetType Debug(void* data) override;
    int32_t GetSoundBlockSize() override;
    tZQSnd_Effect* GetEffect(uint32_t index) override;
    tZQSnd_Effect* FindEffect(const char* name) override;

  private:
    tZQSysSoundMode m_CurrentSoundMode = ZQSYS_STEREO; // nothing sets it
};
