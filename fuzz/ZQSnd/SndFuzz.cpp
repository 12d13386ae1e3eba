// The sound definition file and effect bank readers over any bytes, as the sound manager reads them: an input
// that begins with the definition file's magic (either byte order) is the definition file, read with a fixed good
// bank; any other input is a bank, read against a fixed good definition file. Whatever loads is then used: every
// effect looked up exactly and as a family, claimed, played, automated and polled, and the bank unloaded.
#include "SndWriter.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSnd/ZQSndI.h"
#include "ZQSnd/ZQSndPlatform.h"
#include "ZQTrig/ZQTrig.h"

#include "Platform/DVD/DVD.h"
#include "ZQFile/ZQFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// The type names MCS and OGG match the ids of the two modules tPlatform registers, and the effects
// in kBank use the same two types, so the fixed pair reaches both modules.
const char* const kDefinition = R"(
zqf
type MCS
var VOL float=1
var VOLCHAN float=0
var VOLSCALE float=1
var MINDIST id=MIND send float=1
var MAXDIST id=MAXD send float=50
var MCSFILE string=
var WEIGHTING float=1
type OGG
var VOL float=1
var VOLCHAN float=1
var VOLSCALE float=1
var MINDIST id=MIND float=1
var MAXDIST id=MAXD float=-20
var OGGFILE string=
)";

const char* const kBank = R"(
eid
effect STEP1 type=MCS
var WEIGHTING float=3
effect STEP2 type=OGG
var WEIGHTING float=1
effect FOOTA type=MCS
var PITCH send float=2
)";

// The manager's clock, read through Now. It moves by 16 for each frame in Use and keeps counting
// across inputs, so timing does not depend on the real clock.
uint32_t s_Now = 0;
uint32_t Now()
{
    return s_Now;
}

class tVoice : public tZQSnd_ModHandle
{
  public:
    tZQSnd::tState State = tZQSnd::READY;
    void Start() override { State = tZQSnd::PLAYING; }
    // The owner is signalled while m_pHandle is still set; clearing it afterwards is what makes
    // the voice free for ClaimSound again.
    void Release() override
    {
        m_bReleased = true;
        if (m_pHandle)
            m_pHandle->SignalFinalRelease(this);
        m_bReleased = false;
        m_pHandle = nullptr;
    }
    void Stop() override { State = tZQSnd::INTERRUPTED; }
    void Pause(bool pause) override { m_bPaused = pause; }
    tZQSnd::tState GetState() override { return State; }
    tZQSnd::tError SetAttribute(int32_t, float) override { return tZQSnd::ERR_OK; }
    tZQSnd::tError BatchAttributes() override { return tZQSnd::ERR_OK; }
    tZQSnd::tError CloseBatchAttributes() override { return tZQSnd::ERR_OK; }
    int32_t GetDataLengthMS() override { return -1; }
};

class tModEffect : public tZQSnd_ModEffect
{
  public:
    tZQSnd_ModHandle* ClaimSound(tZQSnd_IHandle* handle) override
    {
        // A voice without an owner is free. Assigning a new tVoice puts State back to READY and
        // drops what the last owner left; with all four voices owned the claim gives null.
        for (tVoice& voice : m_Voices)
            if (!voice.GetZQIHandle())
            {
                voice = tVoice();
                voice.SetZQIHandle(handle);
                return &voice;
            }
        return nullptr;
    }
    // The effect frees itself, so it has to come from new, as tModule::Load makes it.
    void Release() override { delete this; }

  private:
    tVoice m_Voices[4];
};

class tModule : public tZQSnd_Module
{
  public:
    explicit tModule(int32_t id) : tZQSnd_Module(id) {}
    void Poll() override {}
    // The file name is ignored, so effects load without sample data on disk, whatever name the
    // bank gives.
    tZQSnd_ModEffect* Load(tZQSnd_Effect*, const char*, int32_t) override { return new tModEffect; }
};

class tPlatform : public tZQSnd_Platform
{
  public:
    // The manager gets pointers to modules that live inside this object, so the platform has to
    // outlive the manager; the entry point deletes them in that order.
    explicit tPlatform(tZQSndI* manager)
    {
        manager->RegisterModule(&m_MCS);
        manager->RegisterModule(&m_OGG);
    }
    void CloseDown() override {}
    void ReleaseExtendedData(void*) override {}

  private:
    tModule m_MCS{ZQSnd_FourCC("MCS")};
    tModule m_OGG{ZQSnd_FourCC("OGG")};
};

tZQSnd_Platform* MakePlatform(tZQSndI* manager)
{
    return new tPlatform(manager);
}

// mkdtemp writes the chosen name over the X's, so this must be a writable array; until Prepare has
// run it is not a usable path.
char s_Root[] = "/tmp/zqsndfuzz-XXXXXX";
std::string s_Definition, s_Bank;

void WriteFile(const char* name, const void* data, size_t size)
{
    const std::string path = std::string(s_Root) + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

std::string Compile(const char* text)
{
    std::vector<uint8_t> bytes;
    std::string error;
    SndCompile(text, bytes, error);
    return std::string(bytes.begin(), bytes.end());
}

bool Prepare()
{
    if (!mkdtemp(s_Root))
        return false;
    mkdir((std::string(s_Root) + "/Corvane").c_str(), 0700);
    DVDHost_SetDataRoot(s_Root);
    ZQFile_Initialise();
    // Files go first and s_Root last, because rmdir removes only empty directories.
    std::atexit(
        []
        {
            std::remove((std::string(s_Root) + "/Corvane/WII.ZQF").c_str());
            std::remove((std::string(s_Root) + "/fuzz.EID").c_str());
            rmdir((std::string(s_Root) + "/Corvane").c_str());
            rmdir(s_Root);
        });
    s_Definition = Compile(kDefinition);
    s_Bank = Compile(kBank);
    static tDebugAssertStream s_Quiet;
    tZQDebug::SetAssertStream(&s_Quiet);
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 0; });
    ZQTrig_Initialise();
    ZQSndHost_SetClock(Now);
    tZQSnd_Platform::SetHostFactory(MakePlatform);
    return true;
}

// Every effect of the bank, as the game would use it.
void Use(tZQSndI* snd, tZQSnd_Block* bank)
{
    tZQSnd_EffectIterator* it = bank->GetEffectIterator();
    for (int32_t i = 0; i < bank->GetNumEffects() && i < 64 && it->GetName(); ++i, it->Next())
    {
        const std::string name = it->GetName();
        snd->FindEffect(name.c_str());
        // Half the name plus a mark asks for a family: STEP1 has five characters, so the lookups
        // are ST# and ST%, and both STEP1 and STEP2 begin with ST.
        snd->FindEffect((name.substr(0, name.size() / 2) + "#").c_str());
        snd->FindEffect((name.substr(0, name.size() / 2) + "%").c_str());
        tZQSnd_Handle* handle = snd->Play(name.c_str(), 0.5f, tZQSnd::FLAG_AUTOSTART);
        if (!handle)
            continue;
        const zqvector where(3.0f, 0.0f, 4.0f);
        handle->SetPosition(&where);
        handle->SetAttribute("VOL", 0.25f);
        handle->AddAutomationPoint("MAXDIST", 10.0f, 20, tZQSnd::AUTOMATION_LIN);
        handle->AddAutomationPoint("STOP", 0.0f, 30, tZQSnd::AUTOMATION_LIN);
        if (tZQSnd_Handle* other = snd->Claim(name.c_str(), 1.0f, 0))
            other->QueueSound(handle);
    }
    delete it;
    for (int frame = 0; frame < 3; ++frame)
    {
        s_Now += 16;
        snd->Poll();
    }
    // No handle from Play or Claim is released in the loop above, so this call has to come while
    // the bank still exists; the caller deletes it next.
    snd->ReleaseTempHandles();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = Prepare();
    if (!s_Ready)
        return 0;
    // Four bytes are compared, the literal's closing zero included: Z Q F 0, or 0 F Q Z in the
    // other byte order. The size test comes first so that memcmp stays inside short inputs.
    const bool definition = size >= 4 && (std::memcmp(data, "ZQF", 4) == 0 || std::memcmp(data, "\0FQZ", 4) == 0);
    if (definition)
    {
        WriteFile("Corvane/WII.ZQF", data, size);
        WriteFile("fuzz.EID", s_Bank.data(), s_Bank.size());
    }
    else
    {
        WriteFile("Corvane/WII.ZQF", s_Definition.data(), s_Definition.size());
        WriteFile("fuzz.EID", data, size);
    }
    // The files on disk have changed, so the index is rebuilt before Get and LoadSoundBlock look
    // for them.
    DVDHost_RescanDataRoot();

    tZQSndI* snd = dynamic_cast<tZQSndI*>(tZQSnd::Get());
    if (snd)
    {
        if (tZQSnd_Block* bank = snd->LoadSoundBlock("fuzz"))
        {
            Use(snd, bank);
            delete bank;
        }
    }
    // The manager goes before the platform whose modules it points to. Clearing the pointers and
    // the failure flag lets the next input start afresh, so one refused definition does not block
    // those after it.
    delete tZQSnd::m_pZQSnd;
    tZQSnd::m_pZQSnd = nullptr;
    tZQSnd::m_InitialisationFailed = false;
    delete tZQSnd_Platform::m_pPlatform;
    tZQSnd_Platform::m_pPlatform = nullptr;
    return 0;
}
