// The sound interface: the one class through which the game reaches sound, and the handles it hands out.
//
// A caller names an effect of a loaded bank and claims or plays it; the handle it gets starts, pauses, stops and
// releases the sound, reads and writes the effect's variables ("VOL", a module's pitch or pan...), places the
// sound in 3D, chains handles and schedules timed changes (automation). tZQSnd::Get() makes the sound manager
// (ZQSndI.h) on first use, or the silent tZQSndNull when no sound platform can be made, so callers always get a
// working object; Claim and Play may still return null (no such effect, no free handle), and callers accept that.
//
// Everything here runs on the main thread except LoadSoundBlock (the loading thread) and deleting a bank.
#pragma once

#include "ZQMatrix/ZQMatrix.h"
#include "ZQAsset/Debug/ZQAssetDebug.h"
#include "ZQSys/ZQSys.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQSnd_Handle;
class tZQSnd_Block;
class tZQSnd_Effect;
class tZQSnd_EffectIterator;

// Loading progress of the bank being loaded.
struct tZQSnd_Progress
{
    int32_t m_FileIndex;     // effects loaded so far (in units of the modules' estimates)
    int32_t m_NumFiles;      // effects to load (the same units)
    int32_t m_PercentOfFile; // progress of the file being read
};

class tZQSnd
{
  public:
    // The state of a handle's voice.
    enum tState : int32_t
    {
        WAITING = 0,
        BUFFERING = 1,
        READY = 2,
        SPOOLING = 3,
        PLAYING = 4,
        FINISHED = 5,
        INTERRUPTED = 6,
    };

    // Every ramp is linear, whichever is asked for.
    enum tAutomationType : int32_t
    {
        AUTOMATION_EXP = 0,
        AUTOMATION_LIN = 1,
    };

    // The result of attribute and volume setters.
    enum tError : int32_t
    {
        ERR_OK = 0,
        ERR_VARREADONLY = 1,
        ERR_VARNOTFOUND = 2,
        ERR_UNSUPPORTEDMODE = 3,
        ERR_VALUEOUTOFRANGE = 4,
    };

    // Bits of the flags of Claim, Play and ReuseHandle; other bits have no effect.
    enum : uint32_t
    {
        FLAG_REPEAT = 1,    // the module repeats the sound
        FLAG_AUTOSTART = 2, // started as soon as the module voice is claimed
    };

    static constexpr int32_t NUM_GLOBAL_VOLUMES = 16;
    static constexpr int32_t NUM_LISTENERS = 4;

    virtual ~tZQSnd();
    // Re-reads the console's sound mode and applies it.
    virtual void UpdateSoundMode() = 0;
    virtual tZQSysSoundMode GetSoundMode() = 0;
    // Live volume of a channel 0 to 15 (0.0 for any other).
    virtual float GetGlobalVolume(int32_t channel) = 0;
    // Channel -1: all sixteen. Sets the live volume only, then flags the handles of the channel.
    virtual tError SetGlobalVolume_UpdateAuto(int32_t channel, float volume) = 0;
    // Sets the target only; Poll moves the live volume towards it by 0.01 a frame.
    virtual tError SetGlobalVolume_Automated(int32_t channel, float volume) = 0;
    // Sets the live volume and the target.
    virtual tError SetGlobalVolume(int32_t channel, float volume) = 0;
    // A new handle for the named effect (volume 0.0 to 1.0, clamped), or null.
    virtual tZQSnd_Handle* Claim(const char* name, float volume, uint32_t flags) = 0;
    // Like Claim, but the effect's own play handle is reused: an effect played this way sounds once at a time.
    virtual tZQSnd_Handle* Play(const char* name, float volume, uint32_t flags) = 0;
    // Stops the effect's play handle and returns it (null when it has none).
    virtual tZQSnd_Handle* Stop(const char* name, uint32_t fadeMs) = 0;
    // Pauses or resumes every handle, or those of one effect (a name that finds no effect: every handle).
    virtual void PauseAll(const char* name, bool pause) = 0;
    virtual void StopAll(const char* name, uint32_t fadeMs) = 0;
    // Reads the bank "name" (".EID" added when the name has no extension) and registers it; null when it cannot
    // be read or is refused. The caller owns the bank and deletes it to unload it.
    virtual tZQSnd_Block* LoadSoundBlock(const char* name) = 0;
    virtual tZQSnd_Block* GetFirstBlock() = 0;
    // Once a frame, from the main thread.
    virtual void Poll() = 0;
    // Index -1 (any negative): all four listeners; null makes a listener inactive.
    virtual void SetListener(int32_t index, const msmatrix* matrix) = 0;
    virtual void SetListenerVelocity(int32_t index, const zqvector* velocity) = 0;
    // Releases the handles made by Play.
    virtual void ReleaseTempHandles() = 0;
    virtual const char* GetEffectIDFromHandle(tZQSnd_Handle* handle) = 0;
    virtual void ReleaseExtendedData(void* data) = 0;
    // Restarts a handle on its effect, at the volume it has now.
    virtual tZQSnd_Handle* ReuseHandle(tZQSnd_Handle* handle, uint32_t flags) = 0;
    virtual void InitialisePreallocatedMemory(uint32_t count, uint32_t size) = 0;
    virtual void SetGlobalVariable(char* name, float value);
    // The development build's list of every effect; choosing one plays it.
    virtual tZQAssetDebugList::RetType Debug(void* data) = 0;
    // Number of effects in all loaded banks.
    virtual int32_t GetSoundBlockSize() = 0;
    // Effect by global index over all banks (the newest bank first), null past the end.
    virtual tZQSnd_Effect* GetEffect(uint32_t index) = 0;
    // Effect by name: exactly, or one of a family ("STEP%", "FOOT#") chosen at random by weight.
    virtual tZQSnd_Effect* FindEffect(const char* name) = 0;

    // The sound system, made on the first call.
    static tZQSnd* Get();
    // True once the sound system exists (never makes it).
    static bool Created();

    tZQSnd_Progress m_Progress = {};

    static tZQSnd* m_pZQSnd;
    // Set by the manager's constructor when no sound platform could be made.
    static bool m_InitialisationFailed;
};

// A sound of the sound system. A handle given back with Release must not be used again: the pool reuses it.
class tZQSnd_Handle
{
  public:
    virtual bool GetAttribute(const char* name, float* value) = 0;
    virtual tZQSnd::tError SetAttribute(const char* name, float value) = 0;
    virtual void Pause(bool pause) = 0;
    // 0: at once; otherwise "VOL" ramps to 0 over fadeMs and the sound stops then.
    virtual void Stop(uint32_t fadeMs) = 0;
    virtual void Start() = 0;
    virtual void Release() = 0;
    virtual tZQSnd::tState GetState() = 0;
    virtual void SetStatusCallBack(void (*callback)(tZQSnd_Handle*, tZQSnd::tState)) = 0;
    virtual void SetPosition(const zqvector* position) = 0;
    virtual void SetVelocity(const zqvector* velocity) = 0;
    // Makes this handle follow `other` in a queue; returns 0.
    virtual int32_t QueueSound(tZQSnd_Handle* other) = 0;
    virtual const char* GetStateString() = 0;
    virtual bool GetRepeat();
    virtual uint32_t GetStartTime();
    virtual bool IsValid() = 0;
    // A ramp of the variable to value over ms milliseconds, or a key word ("STOP", "START", "PAUSE", "UNPAUSE",
    // "RELEASE") carried out after ms milliseconds.
    virtual bool AddAutomationPoint(const char* name, float value, uint32_t ms, tZQSnd::tAutomationType type) = 0;
    virtual void ClearAutomation() = 0;
    virtual int32_t GetDataLengthMS() = 0;
    virtual tZQSnd_Handle* GetNext();
    virtual tZQSnd_Handle* GetPrev();
    virtual void SetNext(tZQSnd_Handle* next);
    virtual void SetPrev(tZQSnd_Handle* prev);
    virtual ~tZQSnd_Handle();
    virtual bool GetAutostart() = 0;

    // The engine time (ms) at which the handle was last started; 0 before.
    uint32_t m_uStartTime = 0;
};

// A 3D listener: its matrix (listener to world), the inverse, and its velocity.
class tZQSnd_Listener
{
  public:
    tZQSnd_Listener();
    // A matrix makes the listener active; null makes it inactive.
    void Set(const msmatrix* matrix);

    msmatrix m_Matrix;
    msmatrix m_WorldToListener;
    zqvector m_Velocity;
    int32_t m_Active;
};

// An effect bank, loaded by tZQSnd::LoadSoundBlock; deleting it unloads it.
class tZQSnd_Block
{
  public:
    virtual ~tZQSnd_Block();
    // A new iterator over the bank's effects; the caller deletes it.
    virtual tZQSnd_EffectIterator* GetEffectIterator() = 0;
    // The name of the effect at that index of the bank, null outside the bank.
    virtual const char* GetEffect(int32_t index) = 0;
    virtual int32_t GetNumEffects() = 0;
    // The next bank of the manager's list.
    virtual tZQSnd_Block* GetNext() = 0;
};

// Walks a bank's effects: take the name, then Next() until it returns false.
class tZQSnd_EffectIterator
{
  public:
    virtual const char* GetName() = 0;
    virtual bool Next() = 0;
    virtual ~tZQSnd_EffectIterator();
};
