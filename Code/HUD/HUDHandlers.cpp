// The HUD's screen handlers and the operations the release build changes (its version is in later/HUD): opening for
// a song, entering, focus, the frame's start (the song driven, the lyric lines and the current singers shown) and
// the rating animations started again. The rest of each frame is HUDFrame.cpp's, shared by both builds.
#include "Code/HUD/HUDParty.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Audio/SoundEntity.h"
#include "Code/Main/Lights.h"
#include "Code/Main/Main.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MenuLib.h"

#include <cstdio>

const tZQVars::tVarCreationItemVariableSize* tScreenHUD::FlavourVars()
{
    return nullptr;
}

void tScreenHUD::LineRated() {}

void tScreenHUD::Open()
{
    tMenuLib::Get().GoTo(SCREEN_NAME, 0, false);
    ResetScores();
    SetDS(HUDVar::Coun, 0);
    const tSingServices& s = tSingServices::Get();
    const bool Group = s.RootGameMode == tMain::ROOTGAMEMODE_GROUP;
    const bool Coop = s.SubGameMode == tMain::SUBGAMEMODE_GROUPCOOP;
    SetDS(HUDVar::DiBa, Group || Coop ? 0 : 1);
    SetDS(HUDVar::DBLy, Group || Coop || s.SubGameMode == tMain::SUBGAMEMODE_KNOWYOURSONG ? 0 : 1);
    for (int32_t Id : HUDVar::NxP)
        SetDS(Id, 0);
    for (int32_t Id : {MLDS_ID("Bm1V"), MLDS_ID("Bm2V"), MLDS_ID("Ex1V"), MLDS_ID("Ex2V"), MLDS_ID("P1L1"),
                       MLDS_ID("P1L2"), MLDS_ID("P1L3"), MLDS_ID("P2L1"), MLDS_ID("P2L2"), MLDS_ID("P2L3")})
        SetDS(Id, 0);
    HUDParty_Open();
    ShowMix(nullptr);
    OpenVolumeControl();
    ProcessScreen();
}

void* tScreenHUD::ScreenHUDEnter(tMLScreen*, long, void*, void*)
{
    // The song is not drawn in the menus' light: the backdrop behind the HUD keeps the engine's.
    if (tLightsManager* pLights = tLightsManager::GetLightsManager())
        pLights->SetMenusLit(false);
    InitialiseSing();
    ScreenSetup();
    Services().PauseIfPadDisconnected();
    return nullptr;
}

void* tScreenHUD::ScreenGainFocus(tMLScreen*, long, void*, void*)
{
    tMenuLib::Get().SetAllowNextPrevButtons(false);
    // No pointer is drawn over the song.
    tMain::Get().DissableCursor();
    // The bomb's fuse burns only while the song is on screen.
    HUDParty_GainFocus();
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
        KillAnim(Slot);
    return nullptr;
}

void* tScreenHUD::ScreenLoseFocus(tMLScreen*, long, void*, void*)
{
    tMenuLib::Get().SetAllowNextPrevButtons(true);
    tSoundEntity::SafeAutomatedStopAndNull(&m_pCountDownSound, 100);
    tMain::Get().RenableCursor();
    return nullptr;
}

void* tScreenHUD::ScreenHUDPreFrame(tMLScreen*, long, void*, void*)
{
    m_bParticlesDue = true;
    if (!g_bInitialiseSing)
        InitialiseSing();
    else if (m_pSing != nullptr)
    {
        tTivrelBase* pDriver = Driver();
        if (pDriver != nullptr && !pDriver->IsKaraokeSongLoaded())
            return nullptr;
        m_pSing->Update();
        if (pDriver != nullptr && m_pScreenHUDDS != nullptr)
            for (unsigned char Part = 0; Part < 2; ++Part)
                if (pDriver->GetLyrics(Part).bSwap)
                {
                    m_pScreenHUDDS->SetString(Part == 0 ? HUDVar::LLCu : HUDVar::LBCu, pDriver->GetLyricsCurrent(Part));
                    m_pScreenHUDDS->SetString(Part == 0 ? HUDVar::LLNn : HUDVar::LBNn, pDriver->GetLyricsNext(Part));
                }
    }
    if (m_pScreenHUDDS != nullptr)
        for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
            m_pScreenHUDDS->SetIndex(Slot, nullptr);
    if (tTivrelBase* pDriver = Driver())
    {
        const short Value = pDriver->GetMemberSingingValue();
        if (Value != m_nPreviousValue)
        {
            m_nPreviousValue = Value;
            long n = 0;
            for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
            {
                if (!pDriver->IsSlotSinging(static_cast<signed char>(Slot)))
                    continue;
                for (long m = 0; m < tSingServices::Get().GetNumMembers(Slot); ++m)
                    if (pDriver->IsMemberSinging(static_cast<signed char>(Slot), static_cast<signed char>(m)) &&
                        ++n <= 4)
                        SetDS(HUDVar::NxP[n - 1], Services().ProfileIndex(Slot, m) + 1);
            }
            for (long i = n; i < 4; ++i)
                SetDS(HUDVar::NxP[i], 0);
        }
    }
    ProcessScreen();
    return nullptr;
}

void* tScreenHUD::ScreenHUDUpdate(tMLScreen*, long, void*, void*)
{
    bool SongIsOver = false;
    if (m_pSing != nullptr && g_bInitialiseSing)
    {
        tTivrelBase* pDriver = Driver();
        // The song is over once the controller has faded it out, not as it stops: meanwhile the shown score eases
        // up to the points of the last page, rated as the song stops, which the results then count up to.
        SongIsOver = (pDriver != nullptr && !pDriver->IsKaraokeSongLoaded()) || !m_pSing->IsPlaying();
        if (!SongIsOver)
            m_pSing->RenderVideo();
    }
    FrameUpdate(SongIsOver);
    return nullptr;
}

void tScreenHUD::KillAnim(long Slot)
{
    if (Slot < 0 || Slot >= NUM_SLOTS)
        return;
    // The slot's rating animations start again from their beginning with the next rating shown. Each slot's copy of
    // the layout's controls carries its index; in last man standing every slot has a set of its own names.
    static const char* const kAnims[] = {"Miss", "Ok", "Great", "Perfect", "lms_anims_container"};
    static const char* const kIndex[NUM_SLOTS] = {"", "[1:1]", "[1:2]", "[1:3]"};
    const bool OwnSet = tSingServices::Get().SubGameMode == tMain::SUBGAMEMODE_LASTMANSTANDING;
    for (const char* pAnim : kAnims)
    {
        char Name[96];
        if (OwnSet)
            std::snprintf(Name, sizeof Name, "%s/%s_%ld", SCREEN_NAME, pAnim, Slot + 2);
        else
            std::snprintf(Name, sizeof Name, "%s/%s%s", SCREEN_NAME, pAnim, kIndex[Slot]);
        if (tMLBaseControl* pControl = tMLBaseControl::Find(Name, false))
        {
            pControl->SetCheckedTransition(0, true);
            pControl->DecRef();
        }
    }
    m_PerfectGoodOk[Slot] = tGestureSet::RATING_NONE;
}
