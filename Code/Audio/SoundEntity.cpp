/*
 * Wraps one engine handle with the state needed to start it once, stop it once and reuse the
 * object. Use and Reset bound each life: Reset releases the handle and clears the state, and Use
 * begins with a Reset. Start and Stop guard themselves with the started and stopped flags, and the
 * finished check combines those with the handle's own state.
 */
#include "Code/Audio/SoundEntity.h"

#include "ZQDebug/ZQDebug.h"

tSoundEntity::tSoundEntity()
    : m_bFree(true), m_pHandle(nullptr), m_iSEFlags(0), m_bStarted(false), m_bStopped(false), m_bAutomateStop(false),
      m_bChained(false), m_pChainedTo(nullptr), m_pChainedBy(nullptr), m_uAutomateStopTime(0),
      m_iAutomateStopType(tZQSnd::AUTOMATION_LIN)
{
    // Reset reads the chain pointer and the handle, so both must already be initialised above.
    Reset();
}

void tSoundEntity::Use(tZQSnd_Handle* pHandle)
{
    Reset();
    ZQASSERT(m_pHandle == nullptr, "SOUND ERROR: Handle should be NULL when using an SE - reset never called?");
    m_bFree = false;
    m_pHandle = pHandle;
}

void tSoundEntity::Reset()
{
    // The entity that was to follow this one plays now, on its own.
    if (m_pChainedTo != nullptr)
    {
        tSoundEntity* pNext = m_pChainedTo;
        // The back link is cut first; with it, Start on the next entity would be passed back to
        // this one.
        pNext->SetChainedBy(nullptr);
        // If its data is not ready, the next entity is left for the poll to start; a free one is
        // left alone.
        if (pNext->GetIsReady())
            pNext->Start();
        else if (!pNext->IsFree())
            pNext->SetFlag(SE_AUTOSTART_WHEN_READY);
    }
    m_bChained = false;
    m_pChainedTo = nullptr;
    m_pChainedBy = nullptr;
    m_bAutomateStop = false;
    m_uAutomateStopTime = 0;
    m_iAutomateStopType = tZQSnd::AUTOMATION_LIN;
    m_bFree = true;
    if (m_pHandle != nullptr)
        m_pHandle->Release();
    m_pHandle = nullptr;
    m_iSEFlags = 0;
    m_bStarted = false;
    m_bStopped = false;
}

void tSoundEntity::Start()
{
    if (m_pHandle == nullptr || m_bStarted || m_bStopped)
        return;
    // The last entity of a chain passes the start to the one before it.
    if (m_bChained && m_pChainedTo == nullptr && m_pChainedBy != nullptr)
    {
        m_pChainedBy->Start();
        return;
    }
    m_bStarted = true;
    m_pHandle->Start();
}

void tSoundEntity::Stop()
{
    if (m_bStopped)
        return;
    // Set even without a handle, so a later Start is refused until the entity is reset.
    m_bStopped = true;
    if (m_pHandle == nullptr)
        return;
    if (m_bAutomateStop)
    {
        // Earlier points are dropped so that they cannot disturb the ramp; the volume reaches 0 at
        // the same time as the stop takes effect.
        m_pHandle->ClearAutomation();
        m_pHandle->AddAutomationPoint("VOL", 0.0f, m_uAutomateStopTime, m_iAutomateStopType);
        m_pHandle->AddAutomationPoint("STOP", 0.0f, m_uAutomateStopTime, tZQSnd::AUTOMATION_LIN);
    }
    else
        m_pHandle->Stop(0);
}

void tSoundEntity::SetAutomateStop(bool bOn, unsigned long uTime, tZQSnd::tAutomationType iType)
{
    m_bAutomateStop = bOn;
    m_uAutomateStopTime = static_cast<uint32_t>(uTime);
    m_iAutomateStopType = iType;
}

void tSoundEntity::SafeAutomatedStopAndNull(tSoundEntity** ppSound, unsigned long Time)
{
    if (ppSound == nullptr || *ppSound == nullptr)
        return;
    tSoundEntity* pSound = *ppSound;
    // Must come before Stop, which reads these settings and acts only once.
    pSound->SetAutomateStop(true, Time, tZQSnd::AUTOMATION_LIN);
    pSound->Stop();
    pSound->RemoveFlag(SE_NO_AUTO_RESET);
    *ppSound = nullptr;
}

void tSoundEntity::SetPosition(const zqvector* pPosition)
{
    if (m_pHandle != nullptr)
        m_pHandle->SetPosition(pPosition);
}

void tSoundEntity::SetPitchShiftSemiTone(float fSemiTones)
{
    if (m_pHandle != nullptr)
        m_pHandle->SetAttribute("PITCH", fSemiTones);
}

bool tSoundEntity::GetIsReady()
{
    return m_pHandle != nullptr && m_pHandle->GetState() == tZQSnd::READY && !m_bStopped;
}

bool tSoundEntity::GetIsValid()
{
    return m_pHandle != nullptr && m_pHandle->IsValid();
}

bool tSoundEntity::GetFinished(bool bIgnoreStop)
{
    ZQASSERT(!m_bStarted || GetFlagSet(SE_NO_AUTO_RESET),
             "SOUND ERROR: Calling GetFinished() on a SE without the flag SE_NO_AUTO_RESET set is dangerous.");
    return RunFinishedCheck(bIgnoreStop);
}

bool tSoundEntity::RunFinishedCheck(bool bIgnoreStop)
{
    // A stopped sound may still be ramping down. Passing false counts it as finished at once;
    // passing true asks the handle whether it really is.
    if (m_bStopped && !bIgnoreStop)
        return true;
    if (m_pHandle == nullptr)
        return true;
    const tZQSnd::tState state = m_pHandle->GetState();
    // Stopped before it ever played, it would not reach FINISHED by playing, so it counts as
    // finished here.
    if (state == tZQSnd::READY && m_bStopped)
        return true;
    return state == tZQSnd::FINISHED || state == tZQSnd::INTERRUPTED;
}

void tSoundEntity::SetFlag(uint32_t Flag)
{
    ZQASSERT(!(m_bFree && m_pHandle == nullptr), "SOUND WARNING: Setting flags on dead entities is a bad thing to do!");
    m_iSEFlags |= Flag;
}
