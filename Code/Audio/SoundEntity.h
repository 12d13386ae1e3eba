// A sound of the game: one engine sound handle in the sound manager's fixed pool (SoundManager.h). An entity is
// free, then claimed with a handle, possibly waiting for its data (SE_AUTOSTART_WHEN_READY, started by the
// manager's poll), started, stopped or finished, and finally reset back to free with its handle given back.
//
// Entities the pool recycles by itself (the default) must not be kept by their callers once they can have ended:
// the pool hands them out again. A caller that keeps one plays it with SE_NO_AUTO_RESET and gives it back with
// SafeAutomatedStopAndNull.
//
// Main thread only.
#pragma once

#include "ZQSnd/ZQSnd.h"

#include <cstdint>

class tSoundEntity
{
  public:
    enum SE_FLAGS : uint32_t
    {
        SE_AUTOSTART_WHEN_READY = 1, // the poll starts it once its data is ready
        SE_NO_AUTO_RESET = 2,        // kept by its caller: the poll never recycles it
    };

    tSoundEntity();
    tSoundEntity(const tSoundEntity&) = delete;
    tSoundEntity& operator=(const tSoundEntity&) = delete;

    // Takes the handle (which may be null) for a new sound: the entity is reset first and is then in use.
    void Use(tZQSnd_Handle* pHandle);
    // Back to free: the handle is given back, flags and state cleared.
    void Reset();
    void Start();
    // Stops once: with an automated stop set, the volume ramps to 0 over its time and the sound stops then;
    // otherwise at once.
    void Stop();
    void SetAutomateStop(bool bOn, unsigned long uTime, tZQSnd::tAutomationType iType);
    // For a kept sound: stops it over Time ms and hands it back to the pool, which recycles it once it has ended;
    // *ppSound becomes null. Nothing happens for a null pointer.
    static void SafeAutomatedStopAndNull(tSoundEntity** ppSound, unsigned long Time);
    void SetPosition(const zqvector* pPosition);
    // The handle's "PITCH" attribute.
    void SetPitchShiftSemiTone(float fSemiTones);
    // Its data is ready and it has not been stopped.
    bool GetIsReady();
    bool GetIsValid();
    // RunFinishedCheck, for callers that keep the entity (asserted for a started one the pool may recycle).
    bool GetFinished(bool bIgnoreStop);
    bool RunFinishedCheck(bool bIgnoreStop);
    void SetFlag(uint32_t Flag);
    void RemoveFlag(uint32_t Flag) { m_iSEFlags &= ~Flag; }
    bool GetFlagSet(uint32_t Flag) const { return (m_iSEFlags & Flag) != 0; }
    bool IsFree() const { return m_bFree; }
    bool Started() const { return m_bStarted; }
    bool Stopped() const { return m_bStopped; }
    tZQSnd_Handle* GetHandle() const { return m_pHandle; }
    void SetHandle(tZQSnd_Handle* pHandle) { m_pHandle = pHandle; }
    void SetChainedBy(tSoundEntity* pEntity) { m_pChainedBy = pEntity; }

  private:
    bool m_bFree;
    tZQSnd_Handle* m_pHandle;
    uint32_t m_iSEFlags;
    bool m_bStarted;
    bool m_bStopped;
    bool m_bAutomateStop;
    // Chaining: an entity that plays after another. Nothing in the game links entities yet; Reset and Start honour
    // a chain when there is one.
    bool m_bChained;
    tSoundEntity* m_pChainedTo;
    tSoundEntity* m_pChainedBy;
    uint32_t m_uAutomateStopTime;
    tZQSnd::tAutomationType m_iAutomateStopType;
};
