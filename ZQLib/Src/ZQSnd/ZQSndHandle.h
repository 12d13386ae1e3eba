// The handle implementation: the manager's pool holds 256 of them. A handle is free while it holds no module
// voice. It keeps the requested value of every variable slot of its effect (what GetAttribute answers) and the
// value last passed to the voice, so that once a frame the manager passes only what changed; the total volume
// the voice gets is the 3D attenuation x VOLSCALE x (VOL x the live volume of the VOLCHAN channel).
//
// Automation: value points ramp a variable linearly to a target (points of one variable run one after the other,
// each starting from the previous one's target); key points carry out a key word after a delay. Both are claimed
// from the engine heap one by one and belong to the handle.
//
// Main thread only, except SignalFinalRelease, which a module may call from its audio thread.
#pragma once

#include "ZQSnd/ZQSnd.h"

#include <atomic>
#include <cstdint>

class tZQSnd_Effect;
class tZQSnd_ModHandle;

struct tZQSnd_AutoPoint
{
    char cVariable[32]; // variable name or key word
    float fPointValue;  // target
    float fPointStartValue;
    bool bMarkedForDeletion;
    bool bActive;        // the ramp has begun at uTimeStamp
    uint32_t uTimeStamp; // value point: start of the ramp; key point: when it was added
    uint32_t uLifeSpan;  // ramp duration or key delay, ms
    tZQSnd_AutoPoint* pNext;
    tZQSnd_AutoPoint* pPrev;
    tZQSnd::tAutomationType iType; // not kept: every ramp is linear
};

class tZQSnd_IHandle : public tZQSnd_Handle
{
  public:
    static constexpr int32_t MAX_SLOTS = 31;

    tZQSnd_IHandle();
    ~tZQSnd_IHandle() override;
    tZQSnd_IHandle(const tZQSnd_IHandle&) = delete;
    tZQSnd_IHandle& operator=(const tZQSnd_IHandle&) = delete;

    bool GetAttribute(const char* name, float* value) override;
    tZQSnd::tError SetAttribute(const char* name, float value) override;
    void Pause(bool pause) override;
    void Stop(uint32_t fadeMs) override;
    void Start() override;
    void Release() override;
    tZQSnd::tState GetState() override;
    void SetStatusCallBack(void (*callback)(tZQSnd_Handle*, tZQSnd::tState)) override;
    void SetPosition(const zqvector* position) override;
    void SetVelocity(const zqvector* velocity) override;
    int32_t QueueSound(tZQSnd_Handle* other) override;
    const char* GetStateString() override;
    bool GetRepeat() override;
    bool IsValid() override;
    bool AddAutomationPoint(const char* name, float value, uint32_t ms, tZQSnd::tAutomationType type) override;
    void ClearAutomation() override;
    int32_t GetDataLengthMS() override;
    tZQSnd_Handle* GetNext() override;
    tZQSnd_Handle* GetPrev() override;
    void SetNext(tZQSnd_Handle* next) override;
    void SetPrev(tZQSnd_Handle* prev) override;
    bool GetAutostart() override;

    // Takes a free handle for the effect: slot values from the type and the effect, VOL scaled by volume, a voice
    // claimed from the effect's module effect, started at once with FLAG_AUTOSTART.
    void Initialise(tZQSnd_Effect* effect, float volume, uint32_t flags);
    void UpdateAutomation();
    void PassVarsToModule();
    void Update3D(tZQSnd_Listener* listener);
    void UpdateGeneric3D(zqvector& relPosition, zqvector& relVelocity);
    bool GetAttribute(int32_t slot, float* value);
    int32_t FindAttributeIndex(const char* name) const;
    tZQSnd_Effect* GetEffect() const { return m_pEffect; }
    // Forgets the effect (its bank is going away); only for a handle whose voice has been released.
    void DetachEffect() { m_pEffect = nullptr; }
    // True while the handle holds a module voice.
    bool IsUsed() const { return m_pModHandle.load() != nullptr; }
    // The voice, when it is live (held and not released).
    tZQSnd_ModHandle* GetLiveVoice() const;
    tZQSnd_ModHandle* GetModHandle() const { return m_pModHandle.load(); }
    // From the module when `voice` is finally free: the handle becomes free, unless it already holds another
    // voice (it was initialised again meanwhile), in which case the late signal changes nothing.
    void SignalFinalRelease(tZQSnd_ModHandle* voice);
    bool Get3DFlag() const { return m_3DPosition; }
    bool GetVarsChanged() const { return m_VarsChanged; }
    void SetVarsChanged() { m_VarsChanged = true; }
    float GetSentVolume() const { return m_Vol; }
    float Get3DVolume() const { return m_3DVol; }
    int32_t Get3DPan() const { return m_3DPan; }
    float GetCurValue(int32_t slot) const { return slot >= 0 && slot < MAX_SLOTS ? m_CurValues[slot] : 0.0f; }
    const tZQSnd_AutoPoint* GetFirstValuePoint() const { return m_pAutomationPoints; }
    const tZQSnd_AutoPoint* GetFirstKeyPoint() const { return m_pAutomationKeys; }

    // The live volumes of the 16 global channels, shared by all handles: 0.0 outside 0 to 15.
    static float GetGlobalVolume(int32_t channel);
    // ERR_VALUEOUTOFRANGE (nothing stored) outside 0 to 15.
    static tZQSnd::tError SetGlobalVolume(int32_t channel, float volume);

    // A module may write this bit from its ClaimResources to articulate a positioned sound itself.
    bool m_UseGeneric3D = true;

  private:
    float TotalVolume(const float* values) const;
    void SendTotalVolume(float total);
    void ReleaseQueue();

    tZQSnd_AutoPoint* m_pAutomationPoints = nullptr;
    tZQSnd_AutoPoint* m_pAutomationKeys = nullptr;
    void (*m_pStatusCallBack)(tZQSnd_Handle*, tZQSnd::tState) = nullptr;
    float m_Vol = -1.0f;
    float m_3DVol = 1.0f;
    zqvector m_Position{0.0f, 0.0f, 0.0f, 0.0f};
    zqvector m_Velocity{0.0f, 0.0f, 0.0f, 0.0f};
    std::atomic<tZQSnd_ModHandle*> m_pModHandle{nullptr};
    tZQSnd_Effect* m_pEffect = nullptr;
    int32_t m_3DPan = 128;
    tZQSnd_Handle* m_pNext = nullptr;
    tZQSnd_Handle* m_pPrev = nullptr;
    float m_CurValues[MAX_SLOTS] = {};
    float m_NewValues[MAX_SLOTS] = {};
    bool m_VarsChanged = false;
    bool m_3DVarsChanged = false;
    bool m_Repeat = false;
    bool m_Autostart = false;
    bool m_3DPosition = false;
    bool m_QueueTriggered = false;

    static float m_GlobalVolumes[tZQSnd::NUM_GLOBAL_VOLUMES];
};

// The engine time in ms (ZQSys_GetTime) that automation and start times use; a host clock replaces it in tests.
uint32_t ZQSnd_GetTime();
// Null restores ZQSys_GetTime.
void ZQSndHost_SetClock(uint32_t (*clock)());
