#include "ZQSnd/ZQSndI.h"

#include "ZODov/ZODov.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQSnd/ZQSndPlatform.h"
#include "ZQSys/ZQSys.h"

#include <cstdint>
#include <cstring>

tZQSnd* tZQSnd::m_pZQSnd = nullptr;
// Set by the tZQSndI constructor, which has no return value to report failure with, and read by
// Get straight afterwards.
bool tZQSnd::m_InitialisationFailed = false;
tZQSnd_Listener tZQSndI::m_Listeners[tZQSnd::NUM_LISTENERS];

namespace
{
constexpr uint32_t kMaxPath = 256; // the longest bank name, with its extension
// The change in a global volume per Poll, so how long a ramp takes depends on how often Poll runs.
constexpr float kRampStep = 0.01f;
constexpr float kRampAllowance = 1e-5f;
} // namespace

// ---- The singleton ----------------------------------------------------------------------------------------------

tZQSnd::~tZQSnd()
{
    // Get deletes a manager that failed to initialise before m_pZQSnd is set, so an instance
    // clears the pointer only if it is the current one.
    if (m_pZQSnd == this)
        m_pZQSnd = nullptr;
}

void tZQSnd::SetGlobalVariable(char*, float) {}

// Creates the manager on first use. If the constructor flagged a failure, that object is deleted
// and a tZQSndNull takes its place, so callers can go on making calls without asking whether sound
// works.
tZQSnd* tZQSnd::Get()
{
    if (!m_pZQSnd)
    {
        tZQSndI* manager = ZQNEW(tZODov::NORMAL | 0x400) tZQSndI;
        if (manager && !m_InitialisationFailed)
            m_pZQSnd = manager;
        else
        {
            delete manager;
            m_pZQSnd = ZQNEW(tZODov::NORMAL | 0x400) tZQSndNull;
        }
    }
    return m_pZQSnd;
}

bool tZQSnd::Created()
{
    return m_pZQSnd != nullptr;
}

// ---- Construction -----------------------------------------------------------------------------------------------

tZQSndI::tZQSndI() : m_Lock("ZQSndI")
{
    // FindFreeHandle tests this handle first, so the first claim gets the last slot of the pool
    // and the next one wraps round to slot 0.
    m_pLastClaimedHandle = &m_Handles[NUM_HANDLES - 1];
    m_pPlatform = tZQSnd_Platform::GetPlatform(this);
    if (!m_pPlatform)
    {
        // Leaves m_pPlatform null, which is why the destructor and the forwarding methods test it
        // before use.
        m_InitialisationFailed = true;
        return;
    }
    // The modules are registered by now: each type looks its module up.
    m_pZQF = LoadZQF(tZQSnd_Platform::GetZQFPath());
    // Starting each target at the live volume keeps the first Poll from ramping towards a value
    // nobody asked for.
    for (int32_t channel = 0; channel < NUM_GLOBAL_VOLUMES; ++channel)
        m_fGVLAutomation[channel] = GetGlobalVolume(channel);
    UpdateSoundMode();
}

tZQSndI::~tZQSndI()
{
    // Each bank takes itself off the list as it goes.
    while (m_pEIDs)
        delete m_pEIDs;
    if (m_pPlatform)
        m_pPlatform->CloseDown();
    delete m_pZQF;
    m_pZQF = nullptr;
}

// Returns null if the file can't be read, and construction carries on; m_pZQF may therefore be
// null when banks are created.
tZQSnd_ZQFHeader* tZQSndI::LoadZQF(const char* path)
{
    void* image = nullptr;
    const long size = ZQFile_ReadAll(path, tZODov::NORMAL, &image, 0);
    if (!image)
    {
        ZQASSERTF(false, ("Failed to load a ZQF file: %s\n", path));
        return nullptr;
    }
    return tZQSnd_ZQFHeader::Create(image, static_cast<int32_t>(size), path, this);
}

// ---- Modules and banks ------------------------------------------------------------------------------------------

void tZQSndI::RegisterModule(tZQSnd_Module* module)
{
    if (!module)
        return;
    tLockGuard guard(m_Lock);
    // The first module registered under an ID wins; a second one is ignored and not linked.
    // FindModule takes the lock again here.
    if (FindModule(module->m_ID))
        return;
    module->m_pNext = m_pModules;
    m_pModules = module;
}

tZQSnd_Module* tZQSndI::FindModule(int32_t id)
{
    tLockGuard guard(m_Lock);
    for (tZQSnd_Module* module = m_pModules; module; module = module->m_pNext)
        if (module->m_ID == id)
            return module;
    return nullptr;
}

// Adds at the head, so a newly loaded bank is searched before the older ones and shifts the
// indices that GetEffect takes.
void tZQSndI::RegisterEID(tZQSnd_EIDHeader* bank)
{
    tLockGuard guard(m_Lock);
    bank->m_pNext = m_pEIDs;
    m_pEIDs = bank;
}

void tZQSndI::UnregisterEID(tZQSnd_EIDHeader* bank)
{
    tLockGuard guard(m_Lock);
    // Walks the links rather than the banks, so removing the head needs no special case. A bank
    // that isn't on the list changes nothing.
    for (tZQSnd_EIDHeader** link = &m_pEIDs; *link; link = &(*link)->m_pNext)
        if (*link == bank)
        {
            *link = bank->m_pNext;
            bank->m_pNext = nullptr;
            return;
        }
}

void tZQSndI::CollectGarbage()
{
    tLockGuard guard(m_Lock);
    for (tZQSnd_Module* module = m_pModules; module; module = module->m_pNext)
        module->CollectGarbage();
}

tZQSnd_Block* tZQSndI::GetFirstBlock()
{
    tLockGuard guard(m_Lock);
    return m_pEIDs;
}

// Counts effects across the loaded banks, not bytes; GetEffect accepts indices from 0 up to one
// less than this total.
int32_t tZQSndI::GetSoundBlockSize()
{
    tLockGuard guard(m_Lock);
    int32_t total = 0;
    for (tZQSnd_EIDHeader* bank = m_pEIDs; bank; bank = bank->m_pNext)
        total += bank->m_NumEffects;
    return total;
}

// Treats the banks as one long array, newest bank first. With banks of 10 and 5 effects, index 12
// passes the first bank, becomes 2, and picks the third effect of the second. An index past the
// end gives null.
tZQSnd_Effect* tZQSndI::GetEffect(uint32_t index)
{
    tLockGuard guard(m_Lock);
    for (tZQSnd_EIDHeader* bank = m_pEIDs; bank; bank = bank->m_pNext)
    {
        const uint32_t count = static_cast<uint32_t>(bank->m_NumEffects);
        if (index < count)
            return bank->GetEffectAt(static_cast<int32_t>(index));
        index -= count;
    }
    return nullptr;
}

// If two banks hold an effect of the same name, the one loaded later is returned.
tZQSnd_Effect* tZQSndI::FindEffect(const char* name)
{
    if (!name)
        return nullptr;
    tLockGuard guard(m_Lock);
    for (tZQSnd_EIDHeader* bank = m_pEIDs; bank; bank = bank->m_pNext)
        if (tZQSnd_Effect* effect = bank->FindEffect(name))
            return effect;
    return nullptr;
}

long tZQSndI::UpdateLoadingProgress(void* data, void* user)
{
    tZQSnd_Progress* progress = static_cast<tZQSnd_Progress*>(user);
    // The callback's data pointer is itself the percentage, cast to a pointer; it must not be
    // dereferenced.
    progress->m_PercentOfFile = static_cast<int32_t>(reinterpret_cast<intptr_t>(data));
    g_ZQCB_SoundLoadingProgress.CallFns(progress);
    return 0;
}

tZQSnd_Block* tZQSndI::LoadSoundBlock(const char* name)
{
    if (!name)
        return nullptr;
    // The 5 leaves room for the dot, the three letters of the extension and the terminating null:
    // a name of 251 characters just fits the buffer and one of 252 is refused.
    if (std::strlen(name) + 5 > kMaxPath)
    {
        ZQASSERTF(false, ("Sound bank name too long: %s", name));
        return nullptr;
    }
    char path[kMaxPath];
    ZQFile_AddExtension(name, "EID", path);
    void* image = nullptr;
    const long size = ZQFile_ReadAll(path, tZODov::NORMAL, &image, 0);
    if (!image)
        return nullptr;
    return LoadSoundBlockImage(image, static_cast<int32_t>(size), path);
}

tZQSnd_Block* tZQSndI::LoadSoundBlockImage(void* image, int32_t size, const char* path)
{
    // The bank is checked and its effects loaded outside the lock: nobody sees it until it is registered.
    tZQSnd_EIDHeader* bank = tZQSnd_EIDHeader::Create(image, size, path, m_pZQF);
    if (!bank)
        return nullptr;

    // Totals are gathered before anything loads, so that progress callbacks can report a file
    // index against a known number of files.
    m_Progress = {0, 0, 0};
    for (int32_t e = 0; e < bank->m_NumEffects; ++e)
    {
        tZQSnd_Effect& effect = bank->m_Effects[e];
        if (effect.m_pType)
            m_Progress.m_NumFiles += effect.m_pType->m_pModule->EstimateLoad(&effect);
    }
    // Runs after every estimate is in. It goes by effect, so a module that owns several effects of
    // the bank is told several times.
    for (int32_t e = 0; e < bank->m_NumEffects; ++e)
        if (bank->m_Effects[e].m_pType)
            bank->m_Effects[e].m_pType->m_pModule->EndEstimateLoad();

    // The callback holds a pointer to m_Progress and has to come off again on both ways out,
    // failure and success.
    g_ZQCB_FileReadProgress.AddFn(UpdateLoadingProgress, &m_Progress);
    for (int32_t e = 0; e < bank->m_NumEffects; ++e)
    {
        tZQSnd_Effect& effect = bank->m_Effects[e];
        if (effect.m_pType)
        {
            tZQSnd_Module* module = effect.m_pType->m_pModule;
            effect.m_pModEffect = module->Load(&effect, path, e);
            if (!effect.m_pModEffect)
            {
                // The bank is abandoned; the effects its modules had loaded are released with it.
                g_ZQCB_FileReadProgress.RemoveFn(UpdateLoadingProgress, &m_Progress);
                ZQASSERTF(false, ("SOUND ERROR: Effect %s of %s could not be loaded", effect.m_pName, path));
                delete bank;
                return nullptr;
            }
            // Advances after the load by the same measure that built m_NumFiles, so while an
            // effect is loading the index counts the files of the effects before it.
            m_Progress.m_FileIndex += module->EstimateLoad(&effect);
        }
        g_ZQCB_SoundLoadingProgress.CallFns(&m_Progress);
    }
    g_ZQCB_FileReadProgress.RemoveFn(UpdateLoadingProgress, &m_Progress);

    // From here other threads can find the bank, so its back pointer is set before it goes on the
    // list.
    tLockGuard guard(m_Lock);
    bank->m_pZQSndI = this;
    RegisterEID(bank);
    CollectGarbage();
    return bank;
}

// Both ends are included: for a bank of 10 effects the range runs from its first effect to its
// tenth.
void tZQSndI::ReleaseAllHandlesUsingEffectRange(tZQSnd_Effect* first, tZQSnd_Effect* last)
{
    tLockGuard guard(m_Lock);
    // Compared as integers because the language gives no dependable order to pointers into
    // different arrays, and a handle's effect may belong to another bank.
    const uintptr_t lo = reinterpret_cast<uintptr_t>(first);
    const uintptr_t hi = reinterpret_cast<uintptr_t>(last);
    for (tZQSnd_IHandle& handle : m_Handles)
    {
        const uintptr_t effect = reinterpret_cast<uintptr_t>(handle.GetEffect());
        if (!handle.GetEffect() || effect < lo || effect > hi)
            continue;
        if (handle.IsUsed())
            handle.Release();
        // Free handles keep their last effect; none may point into a bank that is going away.
        handle.DetachEffect();
    }
}

// ---- Handles ----------------------------------------------------------------------------------------------------

tZQSnd_IHandle* tZQSndI::FindFreeHandle()
{
    tLockGuard guard(m_Lock);
    tZQSnd_IHandle* const start = m_pLastClaimedHandle;
    tZQSnd_IHandle* handle = start;
    while (handle->IsUsed())
    {
        handle = (handle == &m_Handles[NUM_HANDLES - 1]) ? &m_Handles[0] : handle + 1;
        if (handle == start)
            return nullptr;
    }
    m_pLastClaimedHandle = handle;
    return handle;
}

int32_t tZQSndI::GetHandleIndex(const tZQSnd_Handle* handle) const
{
    // Compares addresses without reading through the pointer, so null or a pointer from elsewhere
    // gives -1.
    for (int32_t i = 0; i < NUM_HANDLES; ++i)
        if (handle == &m_Handles[i])
            return i;
    return -1;
}

// Takes a fresh handle on each call and doesn't record it in the effect's m_pCurHandle, so one
// effect can sound on several claimed handles at once.
tZQSnd_Handle* tZQSndI::Claim(const char* name, float volume, uint32_t flags)
{
    tLockGuard guard(m_Lock);
    tZQSnd_Effect* effect = FindEffect(name);
    // Written as a negated range test so that NaN fails it too. 1.5 becomes 1.0, while -0.2 and
    // NaN become 0.0.
    if (!(volume >= 0.0f && volume <= 1.0f))
    {
        ZQASSERTF(false,
                  ("Invalid volume level (%.03f) (should be between 0.0f and 1.0f)", static_cast<double>(volume)));
        volume = volume > 1.0f ? 1.0f : 0.0f;
    }
    if (!effect)
        return nullptr;
    tZQSnd_IHandle* handle = FindFreeHandle();
    if (!handle)
        return nullptr;
    handle->Initialise(effect, volume, flags);
    // Initialise reports failure by leaving the handle unused, in which case it stays available to
    // the next search.
    return handle->IsUsed() ? handle : nullptr;
}

// Keeps one current handle per effect: playing a name again releases that handle and restarts on
// it, cutting off the earlier sound. Stop and ReleaseTempHandles find the handle through
// m_pCurHandle.
tZQSnd_Handle* tZQSndI::Play(const char* name, float volume, uint32_t flags)
{
    tLockGuard guard(m_Lock);
    tZQSnd_Effect* effect = FindEffect(name);
    if (!effect)
        return nullptr;
    tZQSnd_IHandle* handle = effect->m_pCurHandle;
    if (handle)
        handle->Release();
    else
        handle = FindFreeHandle();
    if (!handle)
        return nullptr;
    handle->Initialise(effect, volume, flags);
    if (!handle->IsUsed())
        return nullptr;
    effect->m_pCurHandle = handle;
    return handle;
}

// Reaches just the handle recorded by Play; sounds started on claimed handles are stopped through
// the handle or StopAll.
tZQSnd_Handle* tZQSndI::Stop(const char* name, uint32_t fadeMs)
{
    tLockGuard guard(m_Lock);
    tZQSnd_Effect* effect = FindEffect(name);
    if (!effect || !effect->m_pCurHandle)
        return nullptr;
    tZQSnd_IHandle* handle = effect->m_pCurHandle;
    handle->Stop(fadeMs);
    return handle;
}

// A null name applies the pause state to every handle in use.
void tZQSndI::PauseAll(const char* name, bool pause)
{
    tLockGuard guard(m_Lock);
    tZQSnd_Effect* effect = name ? FindEffect(name) : nullptr;
    for (tZQSnd_IHandle& handle : m_Handles)
        if (handle.IsUsed() && (!effect || handle.GetEffect() == effect))
            handle.Pause(pause);
}

void tZQSndI::StopAll(const char* name, uint32_t fadeMs)
{
    tLockGuard guard(m_Lock);
    tZQSnd_Effect* effect = name ? FindEffect(name) : nullptr;
    for (tZQSnd_IHandle& handle : m_Handles)
        if (handle.IsUsed() && (!effect || handle.GetEffect() == effect))
            handle.Stop(fadeMs);
    // Stopping everything is also the moment to let the modules collect garbage; stopping one
    // effect skips that.
    if (!effect)
        CollectGarbage();
}

void tZQSndI::ReleaseTempHandles()
{
    tLockGuard guard(m_Lock);
    for (tZQSnd_IHandle& handle : m_Handles)
    {
        tZQSnd_Effect* effect = handle.GetEffect();
        // Picks out the handles that Play recorded, and unlinks each from its effect before
        // releasing it.
        if (effect && effect->m_pCurHandle == &handle)
        {
            effect->m_pCurHandle = nullptr;
            handle.Release();
        }
    }
}

tZQSnd_Handle* tZQSndI::ReuseHandle(tZQSnd_Handle* handle, uint32_t flags)
{
    tLockGuard guard(m_Lock);
    const int32_t index = GetHandleIndex(handle);
    if (index < 0)
        return nullptr;
    tZQSnd_IHandle& own = m_Handles[index];
    if (!own.GetEffect())
        return nullptr;
    // The volume is read before Release so that the restarted sound keeps it.
    float volume = 0.0f;
    own.GetAttribute(0, &volume);
    if (own.IsUsed())
        own.Release();
    // Looks the effect up again by name, so the restart uses whichever loaded bank now answers to
    // that name, and gives null if none does.
    tZQSnd_Effect* effect = own.GetEffect() ? FindEffect(own.GetEffect()->GetName()) : nullptr;
    if (!effect)
        return nullptr;
    own.Initialise(effect, volume, flags);
    return &own;
}

const char* tZQSndI::GetEffectIDFromHandle(tZQSnd_Handle* handle)
{
    tLockGuard guard(m_Lock);
    const int32_t index = GetHandleIndex(handle);
    if (index < 0 || !m_Handles[index].GetEffect())
        return nullptr;
    return m_Handles[index].GetEffect()->GetName();
}

// ---- Global volumes ---------------------------------------------------------------------------------------------

float tZQSndI::GetGlobalVolume(int32_t channel)
{
    return tZQSnd_IHandle::GetGlobalVolume(channel);
}

// Marks handles so that Poll passes their variables on to the modules. Attribute 1 holds the
// channel as a float, and -1 marks every handle in use. Takes no lock itself; its caller holds it.
void tZQSndI::FlagChannelHandles(int32_t channel)
{
    for (tZQSnd_IHandle& handle : m_Handles)
    {
        if (!handle.IsUsed())
            continue;
        float volChan = 0.0f;
        handle.GetAttribute(1, &volChan);
        if (channel == -1 || volChan == static_cast<float>(channel))
            handle.SetVarsChanged();
    }
}

// Moves the target alone; the live volume follows in Poll, one step a frame.
tZQSnd::tError tZQSndI::SetGlobalVolume_Automated(int32_t channel, float volume)
{
    tLockGuard guard(m_Lock);
    if (channel == -1)
    {
        for (float& target : m_fGVLAutomation)
            target = volume;
        return ERR_OK;
    }
    if (channel < 0 || channel >= NUM_GLOBAL_VOLUMES)
        return ERR_VALUEOUTOFRANGE;
    m_fGVLAutomation[channel] = volume;
    return ERR_OK;
}

// Changes the live volume but not the target. Called alone, its effect is temporary: with a target
// of 1.0, a live volume set to 0.5 climbs back by 0.01 each Poll.
tZQSnd::tError tZQSndI::SetGlobalVolume_UpdateAuto(int32_t channel, float volume)
{
    tLockGuard guard(m_Lock);
    if (channel == -1)
    {
        for (int32_t c = 0; c < NUM_GLOBAL_VOLUMES; ++c)
            tZQSnd_IHandle::SetGlobalVolume(c, volume);
    }
    else if (tZQSnd_IHandle::SetGlobalVolume(channel, volume) != ERR_OK)
        return ERR_VALUEOUTOFRANGE;
    FlagChannelHandles(channel);
    return ERR_OK;
}

tZQSnd::tError tZQSndI::SetGlobalVolume(int32_t channel, float volume)
{
    tLockGuard guard(m_Lock);
    if (channel != -1 && (channel < 0 || channel >= NUM_GLOBAL_VOLUMES))
        return ERR_VALUEOUTOFRANGE;
    // Setting target and live volume together makes the change immediate, as Poll then finds them
    // equal and has nothing to ramp.
    SetGlobalVolume_Automated(channel, volume);
    return SetGlobalVolume_UpdateAuto(channel, volume);
}

// ---- The frame --------------------------------------------------------------------------------------------------

void tZQSndI::Poll()
{
    tLockGuard guard(m_Lock);
    for (tZQSnd_Module* module = m_pModules; module; module = module->m_pNext)
        module->Poll();

    for (int32_t channel = 0; channel < NUM_GLOBAL_VOLUMES; ++channel)
    {
        float live = GetGlobalVolume(channel);
        const float target = m_fGVLAutomation[channel];
        // Besides saving work, this keeps handles on a settled channel from being flagged every
        // frame.
        if (live == target)
            continue;
        // Steps of 0.01 in single precision drift by a few millionths over a full ramp; without the allowance a
        // ramp from 1.0 to 0.0 would take a 101st frame to land on a target it is already a hair away from.
        if (live < target - kRampStep - kRampAllowance)
            live += kRampStep;
        else if (live > target + kRampStep + kRampAllowance)
            live -= kRampStep;
        else
            live = target;
        SetGlobalVolume_UpdateAuto(channel, live);
    }

    for (tZQSnd_IHandle& handle : m_Handles)
    {
        // Runs for free handles as well; the steps below need a live voice.
        handle.UpdateAutomation();
        tZQSnd_ModHandle* voice = handle.GetLiveVoice();
        if (!voice)
            continue;
        // Comes before the check for changed variables, so anything the 3D update flags goes out
        // in this frame. Voices that aren't playing keep their last position.
        if (handle.Get3DFlag() && voice->GetState() == PLAYING)
            handle.Update3D(&m_Listeners[0]);
        if (handle.GetVarsChanged())
            handle.PassVarsToModule();
    }
}

// ---- Listeners, sound mode and the platform ---------------------------------------------------------------------

void tZQSndI::SetListener(int32_t index, const msmatrix* matrix)
{
    // A negative index sets every listener at once; an index past the end is ignored.
    if (index < 0)
    {
        for (tZQSnd_Listener& listener : m_Listeners)
            listener.Set(matrix);
        return;
    }
    if (index < NUM_LISTENERS)
        m_Listeners[index].Set(matrix);
}

void tZQSndI::SetListenerVelocity(int32_t index, const zqvector* velocity)
{
    // Unlike SetListener, a negative index here is ignored rather than applied to all listeners.
    if (index < 0 || index >= NUM_LISTENERS || !velocity)
        return;
    ZQVector_Copy(&m_Listeners[index].m_Velocity, velocity);
}

tZQSnd_Listener* tZQSndI::FindListener(zqvector*)
{
    return &m_Listeners[0];
}

void tZQSndI::UpdateSoundMode()
{
    const tZQSysSoundMode mode = ZQSys_RestoreSoundMode(ZQSYS_SOUND_NOTSUPPORTED);
    // Stores the mode the platform returns, which may differ from the one requested; with no
    // platform the system's mode is kept as it is.
    m_CurrentSoundMode = m_pPlatform ? m_pPlatform->SetSoundMode(mode) : mode;
}

tZQSysSoundMode tZQSndI::GetSoundMode()
{
    return m_CurrentSoundMode;
}

void tZQSndI::InitialisePreallocatedMemory(uint32_t count, uint32_t size)
{
    if (m_pPlatform)
        m_pPlatform->InitialisePreallocatedMemory(count, size);
}

void tZQSndI::ReleaseExtendedData(void* data)
{
    if (m_pPlatform)
        m_pPlatform->ReleaseExtendedData(data);
}

void tZQSndI::SetGlobalVariable(char* name, float value)
{
    if (m_pPlatform)
        m_pPlatform->SetGlobalVariable(name, value);
}

// ---- The development build's list of sounds ---------------------------------------------------------------------

tZQAssetDebugList::RetType tZQSndI::Debug(void* data)
{
    return DebugListSounds(data);
}

tZQAssetDebugList::RetType tZQSndI::DebugListSounds(void*)
{
    tZQAssetDebugList list;
    {
        // The rows name the effects of the banks loaded now; the list runs without the lock, as choosing a row plays
        // its effect, and every frame the list shows polls the manager.
        tLockGuard guard(m_Lock);
        for (tZQSnd_EIDHeader* bank = m_pEIDs; bank; bank = bank->m_pNext)
            for (int32_t e = 0; e < bank->m_NumEffects; ++e)
            {
                const char* name = bank->m_Effects[e].GetName();
                // The row carries the bank's own name pointer, which PlaySound gets back when the
                // row is chosen, so the bank has to stay loaded while the list runs.
                list.AddRow(nullptr, PlaySound, const_cast<char*>(name), nullptr, name);
            }
    }
    list.Sort(0, -1, false);
    return list.Run();
}

// A plain callback with no manager passed in, hence the call through Get. Play looks the name up
// afresh, so choosing the same row twice restarts the sound.
tZQAssetDebugList::RetType tZQSndI::PlaySound(void* name)
{
    tZQSnd::Get()->Play(static_cast<const char*>(name), 1.0f, FLAG_AUTOSTART);
    return tZQAssetDebugList::RETTYPE_NONE;
}
