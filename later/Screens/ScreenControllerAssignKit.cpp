// The player setup's kit in the release build. Entering the screen queues the load step "Load Controller Sing" on
// the loading manager: the paged kit driver is built, the engine started and the microphones counted and opened on
// the background thread while the screen shows "Loading". The main thread leaves the driver alone until the step has
// said it is done; the first frame after that shows the slots. The slots' microphone numbers stay in slot order and
// close up when a slot empties; every handled microphone change is checked once more a little later, so that a plug
// the kit reports in two steps is followed to its end. A visit to the profile screen keeps the driver.
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenControllerAssignKit.h"

#include "Code/Audio/MusicManager.h"
#include "Code/Main/Main.h"
#include "Code/Screens/ScreenMenuMusic.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/VoiceKit/VoicePlayback.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "Platform/OS/OS.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQSys/ZQSys.h"

#include <chrono>
#include <thread>
#include <utility>

using namespace Tivrel::VoiceMelodyScoring;
using namespace ControllerAssignKit;
using tDS = tScreenControllerAssign::tScreenControllerAssignDS;

std::atomic<bool> tScreenControllerAssign::m_bLoaded{false};
std::atomic<bool> tScreenControllerAssign::m_bLoadFailed{false};
bool tScreenControllerAssign::m_bLoadQueued = false;
bool tScreenControllerAssign::m_bProfileScreen = false;
bool tScreenControllerAssign::m_bRemPreProfiles = false;

namespace
{
constexpr const char* kLoadName = "Load Controller Sing";
constexpr uint32_t kRecheckMs = 100;

// The time of the last handled microphone change while a forced re-check is due, else 0.
uint32_t s_nCheckTimer = 0;

const tZQVars::tVarCreationItemVariableSize kLoadingVar[] = {
    {tZQVars::tVar::TYPE_INTEGER, "Loading", tDS::VAR_LOADING, 0, 0},
    {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
};

tMain& Main()
{
    return tMain::Get();
}

bool GroupRoot()
{
    return Main().GetRootGameMode() == tMain::ROOTGAMEMODE_GROUP;
}

bool GroupCoop()
{
    return Main().GetSubGameMode() == tMain::SUBGAMEMODE_GROUPCOOP;
}

// Back in the history to the named screen.
void GoBackTo(const char* pName)
{
    tMLScreen* pScreen = tMLScreen::Find(pName, false);
    if (pScreen == nullptr)
        return;
    // The screen lives for the whole run: the search's reference goes at once.
    pScreen->DecRef();
    tMLHistory::Prev(false, pScreen, false);
}

void SetLoading(long Value)
{
    if (tDS* pDS = tScreenControllerAssign::GetDataStore())
        pDS->SetInteger(tDS::VAR_LOADING, static_cast<int32_t>(Value));
}
} // namespace

// ---- the flavour's hooks into the shared screen ----

const tZQVars::tVarCreationItemVariableSize* tScreenControllerAssign::FlavourVars()
{
    return kLoadingVar;
}

void tScreenControllerAssign::FlavourSetUp(tScreenControllerAssignDS& rDS)
{
    rDS.SetInteger(tDS::VAR_LOADING, 0);
    if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn("//menulib/main/ControllerAssign/Back", BackFn))
        pFn->DecRef();
}

void tScreenControllerAssign::MicSlotsChanged(long RemovedSlot)
{
    if (s_pScreenControllerAssignDS != nullptr)
        s_pScreenControllerAssignDS->SortMicSlots(RemovedSlot);
}

void tScreenControllerAssign::ProfileScreenOpening()
{
    m_bProfileScreen = true;
}

bool tScreenControllerAssign::KitReady()
{
    // The flag first: the driver is the loading thread's until it is set.
    return IsLoaded() && m_pTivrelMgr != nullptr;
}

void tDS::SortMicSlots(long RemovedSlot)
{
    if (RemovedSlot >= 0 && RemovedSlot < MAX_SLOTS - 1)
        for (long s = MAX_SLOTS - 1; s > RemovedSlot; --s)
            if (m_TivrelPlayerNumber[s] != -1)
                --m_TivrelPlayerNumber[s];
    for (long i = 0; i < MAX_SLOTS; ++i)
    {
        if (m_TivrelPlayerNumber[i] == -1)
            continue;
        for (long j = i + 1; j < MAX_SLOTS; ++j)
            if (m_TivrelPlayerNumber[j] != -1 && m_TivrelPlayerNumber[j] < m_TivrelPlayerNumber[i])
                std::swap(m_TivrelPlayerNumber[i], m_TivrelPlayerNumber[j]);
    }
}

// ---- the load ----

void tScreenControllerAssign::WaitForLoad()
{
    while (m_bLoadQueued && !IsLoaded())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    m_bLoadQueued = false;
}

tLMFileResult tScreenControllerAssign::LMSing(tLMCustomLoadParams&)
{
    tTivrelBase* pDriver = new tTivrelPaged();
    if (s_iBufferSize > 0)
        pDriver->SetKaraokeSong(s_pFileBuffer, static_cast<unsigned long>(s_iBufferSize), false);
    KaraokeEngine* pEngine = Engine();
    uint32_t Result = pEngine != nullptr ? 0u : ~0u;
    if (pEngine != nullptr)
    {
        pEngine->SetKaraokeSong(pDriver->GetCurrentSong());
        pEngine->SetMicrophoneConnectedCallback(MicrophoneConnectedCallBack);
        pEngine->SetAdditionalMicrophoneConnectedCallback(MicrophoneConnectedCallBack);
        pEngine->SetMicrophoneDisconnectedCallback(MicrophoneDisconnectedCallBack);
        Result = pEngine->Start();
    }
    // Without a microphone the engine has no player to start; that is what this screen is there to show.
    if (Result != 0 && Result != VMS_ERR_MIC_NO_DEVICE)
    {
        OSReport("Player setup: the voice kit could not be started (%s): no microphone can be used\n",
                 pEngine != nullptr ? tTivrelBase::GetTivrelErrorString(static_cast<long>(Result))
                                    : "it is not initialised");
        if (pEngine != nullptr)
            pEngine->Stop();
        delete pDriver;
        s_numMicsAttached = 0;
        m_bLoadFailed.store(true, std::memory_order_release);
        m_bLoaded.store(true, std::memory_order_release);
        return LM_RESULT_LOADED;
    }
    m_pTivrelMgr = pDriver;
    s_numMicsAttached = 0;
    CheckMicrophonesAttached(true);
    m_bLoaded.store(true, std::memory_order_release);
    return LM_RESULT_LOADED;
}

// ---- the screen ----

void* tScreenControllerAssign::ScreenControllerAssignEnter(tMLScreen*, long, void*, void*)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    if (pDS == nullptr)
        return nullptr;
    // The singers' playback voice belongs to the song: this screen does not play it.
    if (Tivrel::tTivSoundPlayer* pPlayer = tTivrelBase::GetSoundPlayer())
        pPlayer->Stop();
    if (tMLHistory::GetChangeScreenReason() == tMLHistory::CHANGESCREEN_PREV && !m_bProfileScreen)
        return nullptr;
    s_maxTotalPlayers = 8;
    s_maxMembersPerSlot = MAX_MEMBERS;
    if (GroupRoot() || GroupCoop())
        s_maxTotalPlayers = 4;
    ScreenUtil_PlaySound("UI_GENERIC_TRANSITION_FORWARD#");
    if (!m_bProfileScreen)
    {
        // A driver still held (the screen entered again without being left) goes before the next is built.
        WaitForLoad();
        if (IsLoaded())
            ScreenControllerAssignLeave(nullptr, 0, nullptr, nullptr);
        m_bLoaded.store(false, std::memory_order_release);
        m_bLoadFailed.store(false, std::memory_order_release);
        s_nCheckTimer = 0;
        SetLoading(1);
        tLoadingManager* pManager = tLoadingManager::Get();
        tLMFile* pRequest = nullptr;
        if (pManager != nullptr)
        {
            // The last visit's finished request of the same name would be joined, and the step not run again.
            pManager->FileCacheFlush();
            pRequest = pManager->LoadFileCustom(kLoadName, nullptr, nullptr, LMSing, nullptr, nullptr, nullptr);
        }
        if (pRequest != nullptr)
        {
            m_bLoadQueued = true;
            const bool bJoined = !pRequest->IsPending() && !IsLoaded();
            pRequest->SetDoNotCache();
            pRequest->DecRef();
            if (bJoined)
            {
                tLMCustomLoadParams Params{};
                LMSing(Params);
            }
        }
        else
        {
            // No loading manager to run it: the step runs here.
            tLMCustomLoadParams Params{};
            LMSing(Params);
        }
    }
    m_bProfileScreen = false;
    return nullptr;
}

void tScreenControllerAssign::CheckMicrophonesAttached(bool bFirstTime)
{
    KaraokeEngine* pEngine = Engine();
    if (m_pTivrelMgr == nullptr || pEngine == nullptr)
        return;
    if (KaraokeEngine::GetEngineState() == E_STARTED && !bFirstTime)
    {
        if (s_numMicsAttached > 0)
            CheckErrorBesidesMissingMicrophone(pEngine->FrameProcess());
    }
    else
        pEngine->CheckMicrophonesStatus();
    const uint32_t Now = ZQSys_GetTime();
    const bool changed = s_MicCallbackIndex > 0 ||
                         (s_nCheckTimer != 0 && ZQSys_TimeDiff(s_nCheckTimer, Now) > kRecheckMs) ||
                         (!bFirstTime && tTivrelBase::GetNumberOfAvailableMicrophones() != s_numMicsAttached);
    if (bFirstTime)
    {
        // On the loading thread: only the kit is touched here; the main thread shows the slots once the step is done.
        const long n = tTivrelBase::GetNumberOfAvailableMicrophones();
        s_numMicsAttached = n;
        SetUpPlayers(m_pTivrelMgr, n);
        s_MicCallbackIndex = 0;
        for (long s = 0; s < MAX_SLOTS && s < n; ++s)
            m_pTivrelMgr->OpenMicrophone(s + 1);
        return;
    }
    tDS* pDS = s_pScreenControllerAssignDS;
    if (changed)
    {
        NumberOfMicsChanged(m_pTivrelMgr);
        // A change found with no re-check due asks for one; the next handled change, the re-check or a new one,
        // ends it.
        s_nCheckTimer = s_nCheckTimer == 0 ? (Now != 0 ? Now : 1) : 0;
        s_MicCallbackIndex = 0;
        if (pDS != nullptr)
        {
            pDS->UpdateAvailableSlots();
            pDS->UpdateAllowContinue();
        }
        Relayout();
        for (long p = 1; p <= s_numMicsAttached; ++p)
            if (!pEngine->IsMicrophoneOpen(static_cast<uint8_t>(p)))
                m_pTivrelMgr->OpenMicrophone(p);
    }
}

void* tScreenControllerAssign::ScreenControllerAssignUpdate(tMLScreen*, long, void*, void*)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    tMenuLib& Lib = tMenuLib::Get();
    if (pDS == nullptr)
        return nullptr;
    if (!IsLoaded())
    {
        // Nobody acts on the screen while the step builds what the screen's functions and its leaving use.
        for (long User = 0; User < 4; ++User)
            Lib.SetReleasedButtons(User, 0);
        return nullptr;
    }
    if (pDS->GetInteger(tDS::VAR_LOADING) != 0)
    {
        // The first frame after the step: the slots show what it found.
        for (bool& rAvailable : pDS->m_SlotAvailable)
            rAvailable = true;
        pDS->UpdateAvailableSlots();
        pDS->UpdateAllowContinue();
        SetLoading(0);
        Relayout();
    }
    if (m_pTivrelMgr != nullptr)
    {
        CheckMicrophonesAttached(false);
        SetPlayerNumbers();
    }
    if (tMusicManager* pMusic = ScreenMenuMusic_Get())
        if (pMusic->IsEnded())
            pMusic->Continue(true, 0.85f, 0.025f, 0.025f, 0.05f, 0.95f);
    const unsigned long Released = Lib.GetReleasedButtons(0);
    if ((Released & tZQInput::ACTION_BACK) != 0 && GroupRoot())
    {
        Lib.SetReleasedButtons(0, Released & ~static_cast<unsigned long>(tZQInput::ACTION_BACK));
        GoBackTo(GroupCoop() ? "//MenuLib/Main/selectsong" : "//menulib/main/mainmenu");
    }
    return nullptr;
}

void* tScreenControllerAssign::ScreenControllerAssignLeave(tMLScreen* pScreen, long, void*, void*)
{
    // Whatever way the screen is left, the load step finishes first: it builds what is taken down here.
    WaitForLoad();
    // The member buttons are cells of the slot table's rows, which the menus release with the screen: no highlight
    // may be left on them for the screen's next entry.
    if (pScreen != nullptr)
        pScreen->SetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, nullptr, -1, false);
    if (m_bProfileScreen || m_pTivrelMgr == nullptr)
        return nullptr;
    m_bLoaded.store(false, std::memory_order_release);
    if (KaraokeEngine* pEngine = Engine())
        CheckErrorBesidesMissingMicrophone(pEngine->Stop());
    delete m_pTivrelMgr;
    m_pTivrelMgr = nullptr;
    return nullptr;
}

void tScreenControllerAssign::BackFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION)
        return;
    if (GroupRoot() && !GroupCoop())
        GoBackTo("//menulib/main/mainmenu");
    else
        tMLHistory::Prev(true, 1, false);
}

unsigned long tScreenControllerAssign::GetMicCheckTimer()
{
    return s_nCheckTimer;
}
