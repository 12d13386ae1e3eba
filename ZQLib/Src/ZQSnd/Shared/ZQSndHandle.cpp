#include "ZQSnd/ZQSndHandle.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSnd/ZQSndData.h"
#include "ZQSnd/ZQSndI.h"
#include "ZQSnd/ZQSndModule.h"
#include "ZQSys/ZQSys.h"
#include "ZQTrig/ZQTrig.h"

#include <cmath>
#include <cstring>
#include <strings.h>

namespace
{
uint32_t (*s_pClock)() = nullptr;

const char* const kKeyWords[] = {"STOP", "START", "PAUSE", "UNPAUSE", "RELEASE"};

bool IsKeyWord(const char* name)
{
    for (const char* key : kKeyWords)
        if (strcasecmp(name, key) == 0)
            return true;
    return false;
}

void FreePoints(tZQSnd_AutoPoint*& head)
{
    for (tZQSnd_AutoPoint* point = head; point;)
    {
        tZQSnd_AutoPoint* next = point->pNext;
        tZODov::Release(point);
        point = next;
    }
    head = nullptr;
}

void Append(tZQSnd_AutoPoint*& head, tZQSnd_AutoPoint* point)
{
    point->pNext = nullptr;
    point->pPrev = nullptr;
    if (!head)
    {
        head = point;
        return;
    }
    tZQSnd_AutoPoint* tail = head;
    while (tail->pNext)
        tail = tail->pNext;
    tail->pNext = point;
    point->pPrev = tail;
}

void Unlink(tZQSnd_AutoPoint*& head, tZQSnd_AutoPoint* point)
{
    if (point->pPrev)
        point->pPrev->pNext = point->pNext;
    else
        head = point->pNext;
    if (point->pNext)
        point->pNext->pPrev = point->pPrev;
}

// The channel of a VOLCHAN value (truncated), -1 when it names none; values far outside never reach the
// conversion.
int32_t ChannelOf(float volChan)
{
    if (!(volChan > -1.0f && volChan < static_cast<float>(tZQSnd::NUM_GLOBAL_VOLUMES)))
        return -1;
    return static_cast<int32_t>(volChan);
}
} // namespace

uint32_t ZQSnd_GetTime()
{
    return s_pClock ? s_pClock() : ZQSys_GetTime();
}

void ZQSndHost_SetClock(uint32_t (*clock)())
{
    s_pClock = clock;
}

// ---- Base classes -----------------------------------------------------------------------------------------------

tZQSnd_Handle::~tZQSnd_Handle() = default;

bool tZQSnd_Handle::GetRepeat()
{
    return false;
}

uint32_t tZQSnd_Handle::GetStartTime()
{
    return m_uStartTime;
}

tZQSnd_Handle* tZQSnd_Handle::GetNext()
{
    return nullptr;
}

tZQSnd_Handle* tZQSnd_Handle::GetPrev()
{
    return nullptr;
}

void tZQSnd_Handle::SetNext(tZQSnd_Handle*) {}

void tZQSnd_Handle::SetPrev(tZQSnd_Handle*) {}

tZQSnd_Block::~tZQSnd_Block() = default;

tZQSnd_EffectIterator::~tZQSnd_EffectIterator() = default;

tZQSnd_Module::~tZQSnd_Module() = default;

void tZQSnd_Module::Preallocate(uint32_t, uint32_t) {}

int32_t tZQSnd_Module::EstimateLoad(tZQSnd_Effect*)
{
    return 1;
}

void tZQSnd_Module::EndEstimateLoad() {}

void tZQSnd_Module::CollectGarbage() {}

bool tZQSnd_ModEffect::IsFileAvailable()
{
    return true;
}

tZQSnd_ModEffect::~tZQSnd_ModEffect() = default;

void tZQSnd_ModHandle::SetStereoPan(float) {}

void tZQSnd_ModHandle::Update3D(zqvector&, zqvector&) {}

void tZQSnd_ModHandle::ClaimResources() {}

void tZQSnd_ModHandle::Finish() {}

tZQSnd_ModHandle::~tZQSnd_ModHandle() = default;

// ---- Listener ---------------------------------------------------------------------------------------------------

tZQSnd_Listener::tZQSnd_Listener() : m_Matrix{}, m_WorldToListener{}, m_Velocity(0.0f, 0.0f, 0.0f, 0.0f), m_Active(0) {}

void tZQSnd_Listener::Set(const msmatrix* matrix)
{
    if (!matrix)
    {
        m_Active = 0;
        return;
    }
    m_Active = 1;
    ZQMatrix_Copy(&m_Matrix, matrix);
    ZQMatrix_Invert(&m_WorldToListener, &m_Matrix);
}

// ---- Handle -----------------------------------------------------------------------------------------------------

float tZQSnd_IHandle::m_GlobalVolumes[tZQSnd::NUM_GLOBAL_VOLUMES] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                                                     1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};

tZQSnd_IHandle::tZQSnd_IHandle() = default;

tZQSnd_IHandle::~tZQSnd_IHandle()
{
    ClearAutomation();
}

float tZQSnd_IHandle::GetGlobalVolume(int32_t channel)
{
    if (channel < 0 || channel >= tZQSnd::NUM_GLOBAL_VOLUMES)
        return 0.0f;
    return m_GlobalVolumes[channel];
}

tZQSnd::tError tZQSnd_IHandle::SetGlobalVolume(int32_t channel, float volume)
{
    if (channel < 0 || channel >= tZQSnd::NUM_GLOBAL_VOLUMES)
        return tZQSnd::ERR_VALUEOUTOFRANGE;
    m_GlobalVolumes[channel] = volume;
    return tZQSnd::ERR_OK;
}

tZQSnd_ModHandle* tZQSnd_IHandle::GetLiveVoice() const
{
    tZQSnd_ModHandle* voice = m_pModHandle.load();
    return voice && !voice->IsReleased() ? voice : nullptr;
}

void tZQSnd_IHandle::SignalFinalRelease(tZQSnd_ModHandle* voice)
{
    // A voice given back late, after the handle was initialised again on a new voice, must not free the handle
    // under that new voice.
    tZQSnd_ModHandle* expected = voice;
    m_pModHandle.compare_exchange_strong(expected, nullptr);
}

void tZQSnd_IHandle::Initialise(tZQSnd_Effect* effect, float volume, uint32_t flags)
{
    m_pEffect = effect;
    for (int32_t slot = 0; slot < MAX_SLOTS; ++slot)
    {
        m_NewValues[slot] = 0.0f;
        m_CurValues[slot] = 0.0f;
    }
    const int32_t typeVars = effect ? effect->GetNumTypeVars() : 0;
    if (effect && effect->m_pType)
    {
        const tZQSnd_Variables* vars = effect->m_pType->m_pVars;
        for (int32_t i = 0; i < vars->m_NumVars && i < MAX_SLOTS; ++i)
            m_NewValues[i] = vars->m_Vars[i].GetSlotValue();
    }
    if (effect && effect->m_pVars)
    {
        // Banks are refused when an effect needs more than MAX_SLOTS slots; the bound only keeps this loop safe.
        int32_t next = typeVars;
        const tZQSnd_Variables* vars = effect->m_pVars;
        for (int32_t i = 0; i < vars->m_NumVars; ++i)
        {
            const tZQSnd_Variable& var = vars->m_Vars[i];
            const int32_t slot = var.IsOverride() ? var.GetOverrideSlot() : next++;
            if (slot < 0 || slot >= MAX_SLOTS)
                continue;
            const float value = var.GetSlotValue();
            m_NewValues[slot] = value;
            // Differs from the requested value, so the first pass sends it.
            m_CurValues[slot] = var.IsString() ? 0.0f : 1.0f + value;
        }
    }
    m_NewValues[0] *= volume;

    m_UseGeneric3D = true;
    m_3DPosition = false;
    m_VarsChanged = true;
    m_3DVarsChanged = true;
    m_Autostart = (flags & tZQSnd::FLAG_AUTOSTART) != 0;
    m_Repeat = (flags & tZQSnd::FLAG_REPEAT) != 0;

    tZQSnd_ModHandle* voice = nullptr;
    if (effect && effect->m_pModEffect)
    {
        voice = effect->m_pModEffect->ClaimSound(this);
        ZQASSERT(voice, "Failed to claim sound ModHandle");
    }
    m_pModHandle.store(voice);

    m_Vol = -1.0f;
    m_3DVol = 1.0f;
    PassVarsToModule();

    m_3DPan = 128;
    m_uStartTime = 0;
    ClearAutomation();
    SetNext(nullptr);
    SetPrev(nullptr);

    if (voice && m_Autostart)
        Start();
}

void tZQSnd_IHandle::Start()
{
    m_QueueTriggered = false;
    tZQSnd_ModHandle* voice = GetLiveVoice();
    if (!voice)
        return;
    voice->ClaimResources();
    if (m_3DPosition && m_3DVarsChanged)
        Update3D(tZQSndI::FindListener(&m_Position));
    if (m_VarsChanged)
        PassVarsToModule();
    voice->Start();
    m_uStartTime = ZQSnd_GetTime();
}

void tZQSnd_IHandle::Stop(uint32_t fadeMs)
{
    tZQSnd_ModHandle* voice = GetLiveVoice();
    if (!voice)
        return;
    if (fadeMs == 0)
    {
        voice->Stop();
        return;
    }
    AddAutomationPoint("VOL", 0.0f, fadeMs, tZQSnd::AUTOMATION_LIN);
    AddAutomationPoint("STOP", 0.0f, fadeMs, tZQSnd::AUTOMATION_LIN);
}

void tZQSnd_IHandle::Pause(bool pause)
{
    if (tZQSnd_ModHandle* voice = GetLiveVoice())
        voice->Pause(pause);
}

void tZQSnd_IHandle::Release()
{
    if (m_pEffect && m_pEffect->m_pCurHandle == this)
        m_pEffect->m_pCurHandle = nullptr;
    if (tZQSnd_ModHandle* voice = GetLiveVoice())
        voice->Release();
    ClearAutomation();
    ReleaseQueue();
}

void tZQSnd_IHandle::ReleaseQueue()
{
    // The queue is released as a whole. The link is cut before following it, so that a queue that was made to
    // loop back on itself ends instead of releasing round for ever.
    tZQSnd_Handle* next = GetNext();
    if (!next)
        return;
    SetNext(nullptr);
    next->Release();
}

tZQSnd::tState tZQSnd_IHandle::GetState()
{
    tZQSnd_ModHandle* voice = GetLiveVoice();
    return voice ? voice->GetState() : tZQSnd::READY;
}

const char* tZQSnd_IHandle::GetStateString()
{
    static const char* const kNames[] = {"WAITING", "BUFFERING", "READY",      "SPOOLING",
                                         "PLAYING", "FINISHED",  "INTERRUPTED"};
    const int32_t state = static_cast<int32_t>(GetState());
    return state >= 0 && state < 7 ? kNames[state] : "ERROR";
}

bool tZQSnd_IHandle::IsValid()
{
    return m_pModHandle.load() != nullptr;
}

int32_t tZQSnd_IHandle::GetDataLengthMS()
{
    if (tZQSnd_ModHandle* voice = GetLiveVoice())
        return voice->GetDataLengthMS();
    ZQASSERT(false, "SOUND WARNING: Looking for data length on a handle that has no effect or mod effect! Is the "
                    "handle initialised? Does the data exist?");
    return -1;
}

void tZQSnd_IHandle::SetPosition(const zqvector* position)
{
    m_3DPosition = true;
    if (position)
        ZQVector_Copy(&m_Position, position);
    m_3DVarsChanged = true;
}

void tZQSnd_IHandle::SetVelocity(const zqvector* velocity)
{
    if (velocity)
        ZQVector_Copy(&m_Velocity, velocity);
    m_3DVarsChanged = true;
}

int32_t tZQSnd_IHandle::QueueSound(tZQSnd_Handle* other)
{
    if (!other)
        return 0;
    if (tZQSnd_Handle* prev = GetPrev())
        prev->SetNext(nullptr);
    if (tZQSnd_Handle* next = other->GetNext())
    {
        next->SetPrev(nullptr);
        other->SetNext(nullptr);
    }
    SetPrev(other);
    other->SetNext(this);
    return 0;
}

void tZQSnd_IHandle::SetStatusCallBack(void (*callback)(tZQSnd_Handle*, tZQSnd::tState))
{
    m_pStatusCallBack = callback;
}

bool tZQSnd_IHandle::GetRepeat()
{
    return m_Repeat;
}

bool tZQSnd_IHandle::GetAutostart()
{
    return m_Autostart;
}

tZQSnd_Handle* tZQSnd_IHandle::GetNext()
{
    return m_pNext;
}

tZQSnd_Handle* tZQSnd_IHandle::GetPrev()
{
    return m_pPrev;
}

void tZQSnd_IHandle::SetNext(tZQSnd_Handle* next)
{
    m_pNext = next;
}

void tZQSnd_IHandle::SetPrev(tZQSnd_Handle* prev)
{
    m_pPrev = prev;
}

int32_t tZQSnd_IHandle::FindAttributeIndex(const char* name) const
{
    if (!m_pEffect || !name)
        return -1;
    tZQSnd_Variable* var = nullptr;
    const int32_t slot = m_pEffect->FindVar(name, var);
    if (slot < 0)
        return -1;
    return var->IsOverride() ? var->GetOverrideSlot() : slot;
}

bool tZQSnd_IHandle::GetAttribute(const char* name, float* value)
{
    if (!name)
        return false;
    if (std::strcmp(name, "ISPAUSED") == 0)
    {
        tZQSnd_ModHandle* voice = GetLiveVoice();
        if (!voice)
            return false;
        if (value)
            *value = voice->GetPaused() ? 1.0f : 0.0f;
        return true;
    }
    const int32_t slot = FindAttributeIndex(name);
    if (slot < 0 || slot >= MAX_SLOTS)
        return false;
    if (value)
        *value = m_NewValues[slot];
    return true;
}

bool tZQSnd_IHandle::GetAttribute(int32_t slot, float* value)
{
    if (slot < 0 || slot >= MAX_SLOTS)
        return false;
    if (value)
        *value = m_NewValues[slot];
    return true;
}

tZQSnd::tError tZQSnd_IHandle::SetAttribute(const char* name, float value)
{
    if (!name)
        return tZQSnd::ERR_VARNOTFOUND;
    if (strcasecmp(name, "VOL") == 0)
        ZQASSERT(value >= 0.0f && value <= 1.0f, "Volume set out of range (0.0f to 1.0f)");
    else if (strcasecmp(name, "OFFSET") == 0)
        ZQDebug_Printf("Set Offset %f\n", static_cast<double>(value));
    else if (strcasecmp(name, "PAN") == 0)
        ZQASSERT(value >= -1.0f && value <= 1.0f, "Pan set out of range (-1.0f to +1.0f)");

    if (!m_pEffect)
        return tZQSnd::ERR_VARNOTFOUND;
    tZQSnd_Variable* var = nullptr;
    int32_t slot = m_pEffect->FindVar(name, var);
    if (slot < 0)
        return tZQSnd::ERR_VARNOTFOUND;
    if (var->m_Flags & tZQSnd_Variable::FLAG_READONLY)
        return tZQSnd::ERR_VARREADONLY;
    if (var->IsOverride())
        slot = var->GetOverrideSlot();
    if (slot >= MAX_SLOTS)
        return tZQSnd::ERR_VARNOTFOUND;
    if (value == m_NewValues[slot])
        return tZQSnd::ERR_OK;
    m_VarsChanged = true;
    m_NewValues[slot] = value;
    return tZQSnd::ERR_OK;
}

// ---- Automation -------------------------------------------------------------------------------------------------

bool tZQSnd_IHandle::AddAutomationPoint(const char* name, float value, uint32_t ms, tZQSnd::tAutomationType type)
{
    (void)type;
    if (!name)
        return false;
    if (IsKeyWord(name))
    {
        tZQSnd_AutoPoint* key =
            static_cast<tZQSnd_AutoPoint*>(ZQCLAIM(static_cast<int32_t>(sizeof(tZQSnd_AutoPoint)), tZODov::NORMAL));
        if (!key)
            return false;
        std::memset(key, 0, sizeof *key);
        std::strcpy(key->cVariable, name); // key words are short
        key->fPointValue = value;
        key->uTimeStamp = ZQSnd_GetTime();
        key->uLifeSpan = ms;
        Append(m_pAutomationKeys, key);
        return true;
    }

    float current = 0.0f;
    if (!GetAttribute(name, &current))
    {
        ZQASSERTF(false, ("SOUND WARNING: Automation Point Cannot be Created - the variable %s does not exist for this "
                          "effect and is not a keyword: %s",
                          name, m_pEffect ? m_pEffect->GetName() : "(none)"));
        return false;
    }

    // Ramps of one variable chain: a new one starts where the last one queued for it ends.
    float start = current;
    for (const tZQSnd_AutoPoint* point = m_pAutomationPoints; point; point = point->pNext)
        if (std::strcmp(point->cVariable, name) == 0)
            start = point->fPointValue;

    const size_t length = std::strlen(name);
    if (length + 1 > sizeof(tZQSnd_AutoPoint::cVariable))
    {
        ZQASSERTF(false, ("SOUND ERROR: Automation Variable name is too long at %d", static_cast<int>(length + 1)));
        return false;
    }
    tZQSnd_AutoPoint* point =
        static_cast<tZQSnd_AutoPoint*>(ZQCLAIM(static_cast<int32_t>(sizeof(tZQSnd_AutoPoint)), tZODov::NORMAL));
    if (!point)
        return false;
    std::memset(point, 0, sizeof *point);
    std::memcpy(point->cVariable, name, length + 1);
    point->fPointValue = value;
    point->fPointStartValue = start;
    point->uLifeSpan = ms;
    Append(m_pAutomationPoints, point);
    return true;
}

void tZQSnd_IHandle::ClearAutomation()
{
    FreePoints(m_pAutomationPoints);
    FreePoints(m_pAutomationKeys);
}

void tZQSnd_IHandle::UpdateAutomation()
{
    const uint32_t now = ZQSnd_GetTime();

    for (tZQSnd_AutoPoint* key = m_pAutomationKeys; key;)
    {
        tZQSnd_AutoPoint* next = key->pNext;
        if (now - key->uTimeStamp < key->uLifeSpan)
        {
            key = next;
            continue;
        }
        const char* word = key->cVariable;
        if (strcasecmp(word, "RELEASE") == 0)
        {
            // The release clears both lists, this key with them.
            Release();
            return;
        }
        if (strcasecmp(word, "PAUSE") == 0)
            Pause(true);
        else if (strcasecmp(word, "UNPAUSE") == 0)
            Pause(false);
        else if (strcasecmp(word, "START") == 0)
            Start();
        else if (strcasecmp(word, "STOP") == 0)
            Stop(0);
        Unlink(m_pAutomationKeys, key);
        tZODov::Release(key);
        key = next;
    }

    for (tZQSnd_AutoPoint* point = m_pAutomationPoints; point; point = point->pNext)
    {
        bool current = true;
        for (const tZQSnd_AutoPoint* before = m_pAutomationPoints; before != point; before = before->pNext)
            if (std::strcmp(before->cVariable, point->cVariable) == 0)
            {
                current = false;
                break;
            }
        if (!current)
            continue;
        if (!point->bActive)
        {
            point->uTimeStamp = now;
            point->bActive = true;
            SetAttribute(point->cVariable, point->fPointStartValue);
            continue;
        }
        const uint32_t elapsed = now - point->uTimeStamp;
        float value;
        if (elapsed >= point->uLifeSpan)
        {
            value = point->fPointValue;
            point->bMarkedForDeletion = true;
        }
        else
        {
            value = point->fPointStartValue +
                    static_cast<float>(elapsed) *
                        ((point->fPointValue - point->fPointStartValue) / static_cast<float>(point->uLifeSpan));
        }
        SetAttribute(point->cVariable, value);
    }

    for (tZQSnd_AutoPoint* point = m_pAutomationPoints; point;)
    {
        tZQSnd_AutoPoint* next = point->pNext;
        if (point->bMarkedForDeletion)
        {
            Unlink(m_pAutomationPoints, point);
            tZODov::Release(point);
        }
        point = next;
    }
}

// ---- Variables, volume and 3D -----------------------------------------------------------------------------------

float tZQSnd_IHandle::TotalVolume(const float* values) const
{
    const float g = GetGlobalVolume(ChannelOf(values[1]));
    return m_3DVol * values[2] * (values[0] * g);
}

void tZQSnd_IHandle::SendTotalVolume(float total)
{
    tZQSnd_ModHandle* voice = GetLiveVoice();
    if (!voice || total == m_Vol)
        return;
    m_Vol = total;
    if (m_pEffect && m_pEffect->m_pType)
        voice->SetAttribute(m_pEffect->m_pType->m_pVars->m_Vars[0].m_ID, total);
}

void tZQSnd_IHandle::PassVarsToModule()
{
    tZQSnd_ModHandle* voice = GetLiveVoice();
    if (!voice)
        return;
    for (int32_t slot = 0; slot < 3; ++slot)
        m_CurValues[slot] = m_NewValues[slot];
    SendTotalVolume(TotalVolume(m_NewValues));

    voice->BatchAttributes();
    if (m_pEffect)
    {
        const int32_t typeVars = m_pEffect->GetNumTypeVars();
        if (const tZQSnd_Variables* own = m_pEffect->m_pVars)
        {
            int32_t slot = typeVars;
            for (int32_t i = 0; i < own->m_NumVars; ++i)
            {
                const tZQSnd_Variable& var = own->m_Vars[i];
                if (var.IsOverride())
                    continue;
                const int32_t s = slot++;
                if (s >= MAX_SLOTS)
                    break;
                if ((var.m_Flags & tZQSnd_Variable::FLAG_SENDTOMODULE) && m_NewValues[s] != m_CurValues[s])
                {
                    voice->SetAttribute(var.m_ID, m_NewValues[s]);
                    m_CurValues[s] = m_NewValues[s];
                }
            }
        }
        if (m_pEffect->m_pType)
        {
            const tZQSnd_Variables* typeBlock = m_pEffect->m_pType->m_pVars;
            for (int32_t s = 3; s < typeVars && s < MAX_SLOTS; ++s)
            {
                const tZQSnd_Variable& var = typeBlock->m_Vars[s];
                if ((var.m_Flags & tZQSnd_Variable::FLAG_SENDTOMODULE) && m_NewValues[s] != m_CurValues[s])
                {
                    voice->SetAttribute(var.m_ID, m_NewValues[s]);
                    m_CurValues[s] = m_NewValues[s];
                }
            }
        }
    }
    voice->CloseBatchAttributes();
    m_VarsChanged = false;
}

void tZQSnd_IHandle::Update3D(tZQSnd_Listener* listener)
{
    if (!listener)
        return;
    zqvector relPosition(0.0f, 0.0f, 0.0f, 0.0f);
    zqvector relVelocity(0.0f, 0.0f, 0.0f, 0.0f);
    ZQVector_TransformCoord(&relPosition, &m_Position, &listener->m_WorldToListener);
    ZQVector_TransformNorm(&relVelocity, &m_Velocity, &listener->m_WorldToListener);
    relVelocity.X += listener->m_Velocity.X;
    relVelocity.Y += listener->m_Velocity.Y;
    relVelocity.Z += listener->m_Velocity.Z;
    if (m_UseGeneric3D)
        UpdateGeneric3D(relPosition, relVelocity);
    else if (tZQSnd_ModHandle* voice = GetLiveVoice())
        voice->Update3D(relPosition, relVelocity);
    m_3DVarsChanged = false;
}

void tZQSnd_IHandle::UpdateGeneric3D(zqvector& rel, zqvector& relVelocity)
{
    (void)relVelocity;
    float vol3d = 0.0f;
    const float maxDistSigned = m_NewValues[4];
    const float maxDist = std::fabs(maxDistSigned);
    const float minDist = m_NewValues[3];
    float dist = std::sqrt(rel.X * rel.X + rel.Y * rel.Y + rel.Z * rel.Z);
    if (dist < maxDist || maxDistSigned > 0.0f)
    {
        if (dist < minDist)
            dist = minDist;
        if (dist > maxDist)
            dist = maxDist;
        vol3d = 1.0f - (dist - minDist) / maxDist;

        const int32_t angle = ZQTrig_ATan2(rel.Z, rel.X);
        const int32_t pan = angle < 2048 ? static_cast<int32_t>(127.0f * static_cast<float>(angle) / 2048.0f)
                                         : static_cast<int32_t>(127.0f * static_cast<float>(4096 - angle) / 2048.0f);
        if (pan != m_3DPan)
        {
            m_3DPan = pan;
            if (tZQSnd_ModHandle* voice = GetLiveVoice())
                voice->SetStereoPan((64.0f - static_cast<float>(pan)) * 0.015625f);
        }
    }
    if (vol3d != m_3DVol)
    {
        m_3DVol = vol3d;
        if (!m_VarsChanged)
            SendTotalVolume(TotalVolume(m_CurValues));
    }
}
