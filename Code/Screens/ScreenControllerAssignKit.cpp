// The player setup's kit in the development build: entering the screen builds the kit driver there and then (the
// scrolling or the paged one, as the options say), starts the singers' playback voice, counts the microphones and
// opens them; every frame the count is checked and a change rebuilds the engine's players; leaving stops the voice
// and takes the driver down. The other flavour hooks of the screen do nothing here.
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenControllerAssignKit.h"

#include "Code/Audio/MusicManager.h"
#include "Code/Main/Main.h"
#include "Code/Screens/ScreenMenuMusic.h"
#include "Code/Screens/ScreenOptionsMain.h"
#include "Code/Screens/ScreenUtil.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "ZQDebug/ZQDebug.h"

using namespace Tivrel::VoiceMelodyScoring;
using namespace ControllerAssignKit;
using tDS = tScreenControllerAssign::tScreenControllerAssignDS;

const tZQVars::tVarCreationItemVariableSize* tScreenControllerAssign::FlavourVars()
{
    return nullptr;
}

void tScreenControllerAssign::FlavourSetUp(tScreenControllerAssignDS&) {}

void tScreenControllerAssign::MicSlotsChanged(long) {}

void tScreenControllerAssign::ProfileScreenOpening() {}

bool tScreenControllerAssign::KitReady()
{
    return true;
}

void* tScreenControllerAssign::ScreenControllerAssignEnter(tMLScreen*, long, void*, void*)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    if (pDS == nullptr || m_pTivrelMgr != nullptr)
        return nullptr;
    // Entered by going back (from the profile screen) the slots stay as the players left them, but the kit runs
    // again at once, so that a microphone plugged or pulled meanwhile shows on the screen without entering it anew.
    if (tMLHistory::GetChangeScreenReason() != tMLHistory::CHANGESCREEN_PREV)
    {
        s_maxTotalPlayers = 8;
        s_maxMembersPerSlot = MAX_MEMBERS;
        if (tMain::Get().GetRootGameMode() == tMain::ROOTGAMEMODE_GROUP ||
            tMain::Get().GetSubGameMode() == tMain::SUBGAMEMODE_GROUPCOOP)
            s_maxTotalPlayers = 4;
        ScreenUtil_PlaySound("UI_GENERIC_TRANSITION_FORWARD#");
    }
    if (tScreenOptionsMain::GetScrollingOn())
        m_pTivrelMgr = new tTivrelScroll();
    else
        m_pTivrelMgr = new tTivrelPaged();
    if (s_iBufferSize > 0)
        m_pTivrelMgr->SetKaraokeSong(s_pFileBuffer, static_cast<unsigned long>(s_iBufferSize), false);
    if (KaraokeEngine* pEngine = Engine())
    {
        pEngine->SetKaraokeSong(m_pTivrelMgr->GetCurrentSong());
        pEngine->SetMicrophoneConnectedCallback(MicrophoneConnectedCallBack);
        pEngine->SetAdditionalMicrophoneConnectedCallback(MicrophoneConnectedCallBack);
        pEngine->SetMicrophoneDisconnectedCallback(MicrophoneDisconnectedCallBack);
        // The singers' playback voice runs while they try their microphones.
        if (Tivrel::tTivSoundPlayer* pPlayer = tTivrelBase::GetSoundPlayer())
            pPlayer->Start();
        pEngine->Start();
    }
    s_numMicsAttached = 0;
    CheckMicrophonesAttached(true);
    return nullptr;
}

void tScreenControllerAssign::CheckMicrophonesAttached(bool bFirstTime)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    KaraokeEngine* pEngine = Engine();
    if (pDS == nullptr || m_pTivrelMgr == nullptr || pEngine == nullptr)
        return;
    // Without a microphone the engine has no player it could run (it refuses every frame for want of one): it is
    // only asked about the microphones, and one plugged in shows in the count below.
    if (KaraokeEngine::GetEngineState() == E_STARTED && !bFirstTime && s_numMicsAttached > 0)
        CheckErrorBesidesMissingMicrophone(pEngine->FrameProcess());
    else
        pEngine->CheckMicrophonesStatus();
    const bool changed =
        s_MicCallbackIndex > 0 || (!bFirstTime && tTivrelBase::GetNumberOfAvailableMicrophones() != s_numMicsAttached);
    if (bFirstTime)
    {
        const long n = tTivrelBase::GetNumberOfAvailableMicrophones();
        s_numMicsAttached = n;
        m_pTivrelMgr->SetLastNumMicrophonesConnected(n);
        SetUpPlayers(m_pTivrelMgr, n);
        s_MicCallbackIndex = 0;
        for (long s = 0; s < MAX_SLOTS; ++s)
        {
            if (s < n)
            {
                [[maybe_unused]] const long mic = pEngine->GetPlayerMicrophone(static_cast<uint8_t>(s + 1));
                ZQASSERTF(mic == s, ("Unexpected microphone number (Player %i has mic %i)", static_cast<int>(s + 1),
                                     static_cast<int>(mic)));
                const uint32_t r = m_pTivrelMgr->OpenMicrophone(s + 1);
                ZQASSERTF(r == 0, ("Error opening microphone (Player %i : mic %i)", static_cast<int>(s + 1),
                                   static_cast<int>(mic)));
                CheckError(r);
            }
            pDS->m_SlotAvailable[s] = true;
        }
        pDS->UpdateAvailableSlots();
        pDS->UpdateAllowContinue();
        Relayout();
    }
    else if (changed)
    {
        NumberOfMicsChanged(m_pTivrelMgr);
        s_MicCallbackIndex = 0;
        pDS->UpdateAvailableSlots();
        pDS->UpdateAllowContinue();
        Relayout();
    }
    if (changed)
        for (long p = 1; p <= s_numMicsAttached; ++p)
            if (!pEngine->IsMicrophoneOpen(static_cast<uint8_t>(p)))
            {
                const uint32_t r = m_pTivrelMgr->OpenMicrophone(p);
                ZQASSERTF(r == 0, ("Error opening microphone (Player %i)", static_cast<int>(p)));
                CheckError(r);
            }
}

void* tScreenControllerAssign::ScreenControllerAssignUpdate(tMLScreen*, long, void*, void*)
{
    tDS* pDS = s_pScreenControllerAssignDS;
    if (pDS == nullptr || m_pTivrelMgr == nullptr)
        return nullptr;
    if (pDS->GetInteger(tDS::VAR_DEBUG) != 0)
        for (bool& available : pDS->m_SlotAvailable)
            available = true;
    CheckMicrophonesAttached(false);
    SetPlayerNumbers();
    if (tMusicManager* pMusic = ScreenMenuMusic_Get())
        if (pMusic->IsEnded())
            pMusic->Continue(true, 0.85f, 0.025f, 0.025f, 0.05f, 0.95f);
    return nullptr;
}

void* tScreenControllerAssign::ScreenControllerAssignLeave(tMLScreen* pScreen, long, void*, void*)
{
    // The member buttons are cells of the slot table's rows, which the menus release with the screen: no highlight
    // may be left on them for the screen's next entry.
    if (pScreen != nullptr)
        pScreen->SetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, nullptr, -1, false);
    if (m_pTivrelMgr == nullptr)
        return nullptr;
    if (KaraokeEngine* pEngine = Engine())
        CheckErrorBesidesMissingMicrophone(pEngine->Stop());
    if (Tivrel::tTivSoundPlayer* pPlayer = tTivrelBase::GetSoundPlayer())
        pPlayer->Stop();
    delete m_pTivrelMgr;
    m_pTivrelMgr = nullptr;
    return nullptr;
}
