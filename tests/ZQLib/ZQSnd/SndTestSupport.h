// What the sound manager's tests share: modules that record what the manager and the handles ask of them, a
// platform that registers them as the console's does, a test clock, and a fixture that brings the manager up over
// a definition file written by the snd tool into a throw-away data root.
#pragma once

#include "SndWriter.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSnd/ZQSndI.h"
#include "ZQSnd/ZQSndPlatform.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace SndTest
{
inline uint32_t g_Now = 1000;
inline uint32_t Now()
{
    return g_Now;
}

// A module voice: records every call; gives itself back at once on Release (as the sample module does), or only
// when the test says so (as the Vorbis module does, from its audio thread).
class tFakeVoice : public tZQSnd_ModHandle
{
  public:
    tZQSnd::tState State = tZQSnd::READY;
    std::vector<std::pair<int32_t, float>> Attributes;
    std::vector<float> Pans;
    std::vector<bool> Pauses;
    std::vector<zqvector> RelPositions, RelVelocities;
    int Starts = 0, Stops = 0, Releases = 0, Batches = 0, ClosedBatches = 0, ClaimedResources = 0;
    bool bDeferRelease = false;
    bool bUseOwn3D = false;

    void Start() override
    {
        ++Starts;
        State = tZQSnd::PLAYING;
    }
    void Release() override
    {
        ++Releases;
        m_bReleased = true;
        if (!bDeferRelease)
            GiveBack();
    }
    void Stop() override
    {
        ++Stops;
        State = tZQSnd::INTERRUPTED;
    }
    void Pause(bool pause) override
    {
        Pauses.push_back(pause);
        m_bPaused = pause;
    }
    tZQSnd::tState GetState() override { return State; }
    tZQSnd::tError SetAttribute(int32_t id, float value) override
    {
        Attributes.emplace_back(id, value);
        return tZQSnd::ERR_OK;
    }
    tZQSnd::tError BatchAttributes() override
    {
        ++Batches;
        return tZQSnd::ERR_OK;
    }
    tZQSnd::tError CloseBatchAttributes() override
    {
        ++ClosedBatches;
        return tZQSnd::ERR_OK;
    }
    void SetStereoPan(float pan) override { Pans.push_back(pan); }
    void Update3D(zqvector& relPosition, zqvector& relVelocity) override
    {
        RelPositions.push_back(relPosition);
        RelVelocities.push_back(relVelocity);
    }
    void ClaimResources() override
    {
        ++ClaimedResources;
        if (bUseOwn3D && m_pHandle)
            m_pHandle->m_UseGeneric3D = false;
    }
    int32_t GetDataLengthMS() override { return 1234; }

    // The voice is finally free: the handle is told.
    void GiveBack()
    {
        if (m_pHandle)
            m_pHandle->SignalFinalRelease(this);
    }
    // The last value sent under that ID, or NAN.
    float Last(int32_t id) const
    {
        for (auto it = Attributes.rbegin(); it != Attributes.rend(); ++it)
            if (it->first == id)
                return it->second;
        return NAN;
    }
    int Count(int32_t id) const
    {
        int n = 0;
        for (const auto& a : Attributes)
            n += a.first == id;
        return n;
    }
};

class tFakeModule;

class tFakeModEffect : public tZQSnd_ModEffect
{
  public:
    tFakeModEffect(tFakeModule* module, tZQSnd_Effect* effect) : m_pModule(module), m_pEffect(effect) {}
    tZQSnd_ModHandle* ClaimSound(tZQSnd_IHandle* handle) override;
    void Release() override;

    tFakeModule* m_pModule;
    tZQSnd_Effect* m_pEffect;
};

class tFakeModule : public tZQSnd_Module
{
  public:
    explicit tFakeModule(int32_t id) : tZQSnd_Module(id) {}
    void Poll() override
    {
        ++Polls;
        if (PollLog)
            PollLog->push_back(m_ID);
    }
    tZQSnd_ModEffect* Load(tZQSnd_Effect* effect, const char* bankPath, int32_t index) override
    {
        Loads.push_back(std::string(effect->GetName()) + "@" + bankPath + "#" + std::to_string(index));
        if (OnLoad)
            OnLoad(effect);
        if (FailLoadOf.count(effect->GetName()))
            return nullptr;
        ++LiveEffects;
        return new tFakeModEffect(this, effect);
    }
    int32_t EstimateLoad(tZQSnd_Effect*) override
    {
        ++Estimates;
        return Estimate;
    }
    void EndEstimateLoad() override { ++EndEstimates; }
    void CollectGarbage() override { ++Collections; }

    int Polls = 0, Estimates = 0, EndEstimates = 0, Collections = 0, LiveEffects = 0;
    int32_t Estimate = 1;
    size_t VoiceLimit = 1000; // voices that ClaimSound hands out before it has none
    tZQSnd::tState InitialState = tZQSnd::READY; // of the voices handed out (BUFFERING: their data is on its way)
    bool bDeferRelease = false;
    bool bUseOwn3D = false;
    std::set<std::string> FailLoadOf;
    std::vector<std::string> Loads;
    std::vector<std::string> ReleasedEffects;
    std::deque<tFakeVoice> Voices;           // every voice ever handed out, in order
    std::vector<int32_t>* PollLog = nullptr; // module IDs in the order they were polled
    std::function<void(tZQSnd_Effect*)> OnLoad;
};

inline tZQSnd_ModHandle* tFakeModEffect::ClaimSound(tZQSnd_IHandle* handle)
{
    if (m_pModule->Voices.size() >= m_pModule->VoiceLimit)
        return nullptr;
    tFakeVoice& voice = m_pModule->Voices.emplace_back();
    voice.State = m_pModule->InitialState;
    voice.bDeferRelease = m_pModule->bDeferRelease;
    voice.bUseOwn3D = m_pModule->bUseOwn3D;
    voice.SetZQIHandle(handle);
    return &voice;
}

inline void tFakeModEffect::Release()
{
    m_pModule->ReleasedEffects.push_back(m_pEffect->GetName());
    --m_pModule->LiveEffects;
    delete this;
}

// A platform that registers an "MCS" and an "OGG" module with the manager, as the console's does.
class tFakePlatform : public tZQSnd_Platform
{
  public:
    explicit tFakePlatform(tZQSndI* manager)
    {
        if (manager)
        {
            manager->RegisterModule(&MCS);
            manager->RegisterModule(&OGG);
        }
    }
    void CloseDown() override { ++CloseDowns; }
    tZQSysSoundMode SetSoundMode(tZQSysSoundMode mode) override
    {
        Modes.push_back(mode);
        return mode;
    }
    void InitialisePreallocatedMemory(uint32_t count, uint32_t size) override
    {
        Preallocations.emplace_back(count, size);
    }
    void SetGlobalVariable(char* name, float value) override { Variables.emplace_back(name, value); }
    void ReleaseExtendedData(void* data) override { Released.push_back(data); }

    tFakeModule MCS{ZQSnd_FourCC("MCS")};
    tFakeModule OGG{ZQSnd_FourCC("OGG")};
    int CloseDowns = 0;
    std::vector<tZQSysSoundMode> Modes;
    std::vector<std::pair<uint32_t, uint32_t>> Preallocations;
    std::vector<std::pair<std::string, float>> Variables;
    std::vector<void*> Released;
};

inline tZQSnd_Platform* MakeFakePlatform(tZQSndI* manager)
{
    return new tFakePlatform(manager);
}

inline tZQSnd_Platform* MakeNoPlatform(tZQSndI*)
{
    return nullptr;
}

// The definition file most tests use: the five leading variables, then a module variable (sent on change), a
// read-only one, a string and one the module is not sent.
inline const char* const kDefinition = R"(
zqf
type MCS
var VOL float=1
var VOLCHAN float=0
var VOLSCALE float=1
var MINDIST id=MIND send float=2
var MAXDIST id=MAXD send float=50
var PITCH send float=0
var LOCKED readonly float=7
var MCSFILE string=default
var QUIET float=3
type OGG
var VOL float=0.5
var VOLCHAN float=1
var VOLSCALE float=1
var MINDIST id=MIND float=1
var MAXDIST id=MAXD float=-100
var OGGFILE string=
)";

inline std::vector<uint8_t> Compile(const std::string& description)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(SndCompile(description, bytes, error)) << error;
    return bytes;
}

inline std::string AsString(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The manager over a fake platform, with the definition file above (or the test's own) in a fresh data root.
class tSoundTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s_pReports = &m_Reports;
        tZQDebug::SetAssertStream(&m_Sink);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 0; });
        ZQDebug_SetReportObserver([](const tZQDebugReport& r) { s_pReports->push_back(r.pMessage); });
        ZQTrig_Initialise();
        g_Now = 1000;
        ZQSndHost_SetClock(Now);
        tZQSnd_Platform::SetHostFactory(MakeFakePlatform);
        for (int32_t c = 0; c < tZQSnd::NUM_GLOBAL_VOLUMES; ++c)
            tZQSnd_IHandle::SetGlobalVolume(c, 1.0f);
        for (tZQSnd_Listener& listener : tZQSndI::m_Listeners)
            listener = tZQSnd_Listener();
    }
    void TearDown() override
    {
        ShutDown();
        tZQSnd_Platform::SetHostFactory(nullptr);
        ZQSndHost_SetClock(nullptr);
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
    }

    // Brings the manager up over the definition file (none when empty).
    tZQSndI* StartUp(const std::string& definition = kDefinition)
    {
        if (!definition.empty())
            m_Root.Write("Corvane/WII.ZQF", AsString(Compile(definition)));
        tZQSnd* snd = tZQSnd::Get();
        m_pSnd = dynamic_cast<tZQSndI*>(snd);
        m_pPlatform = static_cast<tFakePlatform*>(tZQSnd_Platform::m_pPlatform);
        return m_pSnd;
    }
    void ShutDown()
    {
        for (tZQSnd_Block* bank : m_Banks)
            delete bank;
        m_Banks.clear();
        delete tZQSnd::m_pZQSnd;
        tZQSnd::m_pZQSnd = nullptr;
        tZQSnd::m_InitialisationFailed = false;
        delete tZQSnd_Platform::m_pPlatform;
        tZQSnd_Platform::m_pPlatform = nullptr;
        m_pSnd = nullptr;
        m_pPlatform = nullptr;
    }

    // Writes the bank from its description and loads it; kept for the teardown unless the test deletes it.
    tZQSnd_Block* LoadBank(const std::string& name, const std::string& description)
    {
        m_Root.Write(name + ".EID", AsString(Compile(description)));
        tZQSnd_Block* bank = m_pSnd->LoadSoundBlock(name.c_str());
        if (bank)
            m_Banks.push_back(bank);
        return bank;
    }
    void Unload(tZQSnd_Block* bank)
    {
        for (size_t i = 0; i < m_Banks.size(); ++i)
            if (m_Banks[i] == bank)
                m_Banks.erase(m_Banks.begin() + static_cast<long>(i));
        delete bank;
    }

    bool Reported(const std::string& part) const
    {
        for (const std::string& r : m_Reports)
            if (r.find(part) != std::string::npos)
                return true;
        return false;
    }
    void Advance(uint32_t ms) { g_Now += ms; }
    // One frame: the clock moves on, then the manager polls.
    void Frame(uint32_t ms = 16)
    {
        Advance(ms);
        m_pSnd->Poll();
    }
    tFakeVoice& VoiceOf(tZQSnd_Handle* handle)
    {
        return *static_cast<tFakeVoice*>(static_cast<tZQSnd_IHandle*>(handle)->GetModHandle());
    }

    static inline std::vector<std::string>* s_pReports = nullptr;
    tDebugAssertStream m_Sink;
    std::vector<std::string> m_Reports;
    tTempDataRoot m_Root;
    tZQSndI* m_pSnd = nullptr;
    tFakePlatform* m_pPlatform = nullptr;
    std::vector<tZQSnd_Block*> m_Banks;
};
} // namespace SndTest
