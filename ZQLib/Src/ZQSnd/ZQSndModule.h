// The three interfaces every sound module implements: the module that plays the effects of one type
// ("MCS" samples, "OGG" Vorbis), its loaded effect, and its voice. The platform creates the modules and registers
// them with the manager; the manager polls them once a frame on the main thread and asks them to load a bank's
// effects; a handle claims a voice from its effect's module effect and drives it.
//
// A voice is bound to one handle and gives it back by calling the handle's SignalFinalRelease(this) once it is
// finally free, from whichever thread frees it; until then the pool does not reuse the handle.
#pragma once

#include "ZQSnd/ZQSnd.h"

#include <cstdint>

class tZQSnd_Effect;
class tZQSnd_IHandle;
class tZQSnd_ModEffect;

class tZQSnd_Module
{
  public:
    explicit tZQSnd_Module(int32_t id = 0) : m_ID(id), m_pNext(nullptr) {}
    virtual ~tZQSnd_Module();
    // Reserves memory ahead of use (called by the platform).
    virtual void Preallocate(uint32_t count, uint32_t size);
    // Once a frame from the manager's Poll, on the main thread.
    virtual void Poll() = 0;
    // Loads the effect of a bank (index within the bank); null on failure, which abandons the bank.
    virtual tZQSnd_ModEffect* Load(tZQSnd_Effect* effect, const char* bankPath, int32_t index) = 0;
    // Units of loading work the effect counts for in the progress.
    virtual int32_t EstimateLoad(tZQSnd_Effect* effect);
    // Once per typed effect after the estimating pass.
    virtual void EndEstimateLoad();
    // Frees what unused loaded data it can.
    virtual void CollectGarbage();

    // The four-character code of the effect type the module plays ("MCS" and a zero byte).
    int32_t m_ID;
    tZQSnd_Module* m_pNext; // the manager's registry
};

// A module's loaded effect, owned through the bank's effect.
class tZQSnd_ModEffect
{
  public:
    // A voice bound to the handle, null when none is free.
    virtual class tZQSnd_ModHandle* ClaimSound(tZQSnd_IHandle* handle) = 0;
    virtual bool IsFileAvailable();
    // Frees the module effect.
    virtual void Release() = 0;
    virtual ~tZQSnd_ModEffect();
};

// A module's voice.
class tZQSnd_ModHandle
{
  public:
    tZQSnd_ModHandle() = default;
    virtual void Start() = 0;
    // Gives the voice back; the module calls the handle's SignalFinalRelease(this) when it is finally free.
    virtual void Release() = 0;
    virtual void Stop() = 0;
    virtual void Pause(bool pause) = 0;
    virtual tZQSnd::tState GetState() = 0;
    // An effect variable sent by the handle: id is the variable's attribute ID; "VOL" and a zero byte carries the
    // total volume.
    virtual tZQSnd::tError SetAttribute(int32_t id, float value) = 0;
    virtual tZQSnd::tError BatchAttributes() = 0;
    virtual tZQSnd::tError CloseBatchAttributes() = 0;
    // The generic 3D model's pan, -1.0 to +1.0.
    virtual void SetStereoPan(float pan);
    // 3D in listener space, for a handle that does not use the generic model.
    virtual void Update3D(zqvector& relPosition, zqvector& relVelocity);
    // Called by the handle's Start before anything else; a module may choose between its own 3D and the generic
    // model here.
    virtual void ClaimResources();
    virtual void Finish();
    // Length of the sound in ms, -1 when not known.
    virtual int32_t GetDataLengthMS() = 0;
    virtual ~tZQSnd_ModHandle();

    bool IsReleased() const { return m_bReleased; }
    bool GetPaused() const { return m_bPaused; }
    void SetPaused(bool paused) { m_bPaused = paused; }
    tZQSnd_IHandle* GetZQIHandle() const { return m_pHandle; }
    void SetZQIHandle(tZQSnd_IHandle* handle) { m_pHandle = handle; }

    bool m_bPaused = false;
    bool m_bReleased = false; // released, waiting to be given back
    tZQSnd_IHandle* m_pHandle = nullptr;
};

// A four-character code as the files and modules keep it: the first character in the top byte ("VOL" and a zero
// byte is 0x564F4C00).
constexpr int32_t ZQSnd_FourCC(const char (&code)[4])
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8));
}
constexpr int32_t ZQSnd_FourCC(const char (&code)[5])
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                static_cast<uint32_t>(static_cast<unsigned char>(code[3])));
}
