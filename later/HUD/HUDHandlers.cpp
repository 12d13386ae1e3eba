// The release build's HUD handlers: nine more variables in the store (the lead part's display, the tug-of-war
// control, know-your-song's parts and a next-singer indicator of four places), the next singers shown after a wait
// of a sixth of the next page once a line has been rated, the current and next singers shown in the group modes
// only, the rating animations under their later names, the crowd's cheer the sing controller asks for near the
// song's end, and a HUD that waits for the song's background load and lays the lyrics out again while the layout
// has no usable width.
#include "Code/HUD/HUDParty.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Audio/SoundEntity.h"
#include "Code/Main/Lights.h"
#include "Code/Main/Main.h"
#include "Code/Sing/PartyRules.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MenuLib.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>

long tScreenHUD::g_nInitialiseSing = -1;
unsigned short tScreenHUD::m_nPreviousNextValue = 0xFFFF;
unsigned long tScreenHUD::m_nTimeToNextPlayerDisplay = 0;
unsigned long tScreenHUD::m_nLastNextPlayerDisplayTime = 0;

namespace
{
using tVar = tZQVars::tVar;
constexpr tVar::tType I = tVar::TYPE_INTEGER;

const tZQVars::tVarCreationItemVariableSize kLaterVars[] = {
    {I, "DisplayLeadLyrics", HUDVar::DLLy, 0, 0},
    {I, "DisplayLead", HUDVar::DiLe, 0, 0},
    {I, "DisplayTOWCtrl", HUDVar::DTOW, 0, 0},
    {I, "ShowNextSlott1", HUDVar::SNS[0], 0, 0},
    {I, "ShowNextSlott2", HUDVar::SNS[1], 0, 0},
    {I, "ShowNextSlott3", HUDVar::SNS[2], 0, 0},
    {I, "ShowNextSlott4", HUDVar::SNS[3], 0, 0},
    {I, "KnowYourSongLead", HUDVar::KYSL, 0, 0},
    {I, "KnowYourSongBacking", HUDVar::KYSB, 0, 0},
    {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
};

bool GroupModes()
{
    const tSingServices& s = tSingServices::Get();
    return s.RootGameMode == tMain::ROOTGAMEMODE_GROUP || s.SubGameMode == tMain::SUBGAMEMODE_GROUPCOOP;
}

bool TugOfWar()
{
    return tSingServices::Get().SubGameMode == tMain::SUBGAMEMODE_TUGOFWAR;
}
} // namespace

const tZQVars::tVarCreationItemVariableSize* tScreenHUD::FlavourVars()
{
    return kLaterVars;
}

void tScreenHUD::LineRated()
{
    if (m_pSing == nullptr)
        return;
    // The next singers are shown only a while after the line: the sixth of the next page.
    tTivrelBase* pDriver = Driver();
    m_nTimeToNextPlayerDisplay = pDriver != nullptr ? pDriver->GetNextPageTime(0) / 6 : 0;
    m_nLastNextPlayerDisplayTime = ZQSys_GetTime();
}

void tScreenHUD::Open()
{
    tMenuLib::Get().GoTo(SCREEN_NAME, 0, false);
    ResetScores();
    SetDS(HUDVar::Coun, 0);
    const tSingServices& s = tSingServices::Get();
    if (GroupModes())
    {
        SetDS(HUDVar::DiBa, 0);
        SetDS(HUDVar::DBLy, 0);
        SetDS(HUDVar::DiLe, 1);
        SetDS(HUDVar::DLLy, 1);
        SetDS(HUDVar::KYSL, 0);
        SetDS(HUDVar::KYSB, 0);
    }
    else
    {
        bool HasBacking = false, HasLead = false;
        for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
            if (s.IsActive(Slot))
                (s.IsBacking(Slot) ? HasBacking : HasLead) = true;
        const bool KnowYourSong = s.SubGameMode == tMain::SUBGAMEMODE_KNOWYOURSONG;
        SetDS(HUDVar::KYSL, KnowYourSong && HasLead ? 1 : 0);
        SetDS(HUDVar::KYSB, KnowYourSong && HasBacking ? 1 : 0);
        // Know-your-song shows the parts' displays without their lyric lines.
        SetDS(HUDVar::DiBa, HasBacking ? 1 : 0);
        SetDS(HUDVar::DBLy, HasBacking && !KnowYourSong ? 1 : 0);
        SetDS(HUDVar::DiLe, HasLead ? 1 : 0);
        SetDS(HUDVar::DLLy, HasLead && !KnowYourSong ? 1 : 0);
    }
    for (int32_t Id : HUDVar::NxP)
        SetDS(Id, 0);
    for (int32_t Id : HUDVar::SNS)
        SetDS(Id, 0);
    for (int32_t Id : {MLDS_ID("Bm1V"), MLDS_ID("Bm2V"), MLDS_ID("Ex1V"), MLDS_ID("Ex2V"), MLDS_ID("P1L1"),
                       MLDS_ID("P1L2"), MLDS_ID("P1L3"), MLDS_ID("P2L1"), MLDS_ID("P2L2"), MLDS_ID("P2L3")})
        SetDS(Id, 0);
    if (s.SubGameMode == tMain::SUBGAMEMODE_PASSTHEBOMB)
    {
        SetDS(HUDVar::DiBa, 0);
        SetDS(HUDVar::DBLy, 0);
        SetDS(HUDVar::DiLe, 1);
        SetDS(HUDVar::DLLy, 1);
    }
    HUDParty_Open();
    ShowMix(nullptr);
    OpenVolumeControl();
    m_nPreviousValue = -1;
    m_nPreviousNextValue = 0xFFFF;
    ProcessScreen();
}

void* tScreenHUD::ScreenHUDEnter(tMLScreen*, long, void*, void*)
{
    // The song is not drawn in the menus' light: the backdrop behind the HUD keeps the engine's.
    if (tLightsManager* pLights = tLightsManager::GetLightsManager())
        pLights->SetMenusLit(false);
    if (TugOfWar())
        SetDS(HUDVar::DTOW, 1);
    // A group's new round starts without the last round's win message.
    if (tSingServices::Get().RootGameMode == tMain::ROOTGAMEMODE_GROUP)
        Services().ClearWinMessage();
    g_nInitialiseSing = -1;
    InitialiseSing();
    ScreenSetup();
    m_nTimeToNextPlayerDisplay = 0;
    m_nLastNextPlayerDisplayTime = ZQSys_GetTime();
    Services().PauseIfPadDisconnected();
    return nullptr;
}

void* tScreenHUD::ScreenGainFocus(tMLScreen*, long, void*, void*)
{
    tMenuLib::Get().SetAllowNextPrevButtons(true);
    // No pointer is drawn over the song.
    tMain::Get().DissableCursor();
    // The bomb's fuse burns only while the song is on screen.
    HUDParty_GainFocus();
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
        KillAnim(Slot);
    if (TugOfWar())
        SetDS(HUDVar::DTOW, 1);
    return nullptr;
}

void* tScreenHUD::ScreenLoseFocus(tMLScreen*, long, void*, void*)
{
    tMenuLib::Get().SetAllowNextPrevButtons(true);
    tSoundEntity::SafeAutomatedStopAndNull(&m_pCountDownSound, 100);
    tMain::Get().RenableCursor();
    if (TugOfWar())
        SetDS(HUDVar::DTOW, 0);
    return nullptr;
}

namespace
{
// The places of the indicator count across the slots in order: a singing slot's members each take the next place
// with their value, an active slot that does not sing takes places showing 0, an inactive one takes none. Only the
// first four places have variables.
template <typename tSings, typename tValue>
void WalkPositions(const int32_t (&Vars)[4], tSings Sings, tValue Value, void (*Set)(int32_t, long))
{
    const tSingServices& s = tSingServices::Get();
    long Position = 0;
    for (long Slot = 0; Slot < tScreenHUD::NUM_SLOTS; ++Slot)
    {
        const bool Singing = Sings(Slot);
        if (!Singing && !s.IsActive(Slot))
            continue;
        for (long Member = 0; Member < s.GetNumMembers(Slot); ++Member, ++Position)
            if (Position < 4)
                Set(Vars[Position], Singing ? Value(Slot, Member) : 0);
    }
}
} // namespace

void* tScreenHUD::ScreenHUDPreFrame(tMLScreen*, long, void*, void*)
{
    m_bParticlesDue = true;
    if (m_pSing != nullptr)
    {
        // Nothing the song's load builds is looked at before it is done.
        if (!m_pSing->IsLoadDone())
            return nullptr;
        if (g_nInitialiseSing != -1)
            InitialiseSing();
        tTivrelBase* pDriver = Driver();
        if (m_pSing != nullptr && g_bInitialiseSing)
        {
            m_pSing->Update();
            if (pDriver != nullptr && m_pScreenHUDDS != nullptr)
                for (unsigned char Part = 0; Part < 2; ++Part)
                    if (pDriver->GetLyrics(Part).bSwap)
                    {
                        m_pScreenHUDDS->SetString(Part == 0 ? HUDVar::LLCu : HUDVar::LBCu,
                                                  pDriver->GetLyricsCurrent(Part));
                        m_pScreenHUDDS->SetString(Part == 0 ? HUDVar::LLNn : HUDVar::LBNn,
                                                  pDriver->GetLyricsNext(Part));
                    }
        }
    }
    if (m_pScreenHUDDS != nullptr)
        for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
            m_pScreenHUDDS->SetIndex(Slot, nullptr);
    tTivrelBase* pDriver = Driver();
    if (pDriver != nullptr && GroupModes())
    {
        auto Set = [](int32_t Id, long Value) { SetDS(Id, Value); };
        const short Current = pDriver->GetMemberSingingValue();
        if (Current != m_nPreviousValue)
        {
            m_nPreviousValue = Current;
            WalkPositions(
                HUDVar::NxP, [pDriver](long Slot) { return pDriver->IsSlotSinging(static_cast<signed char>(Slot)); },
                [pDriver](long Slot, long Member) -> long
                {
                    return pDriver->IsMemberSinging(static_cast<signed char>(Slot), static_cast<signed char>(Member))
                               ? Services().ProfileIndex(Slot, Member) + 1
                               : 0;
                },
                Set);
        }
        const short Next = pDriver->GetNextMemberSingingValue();
        if (Next != static_cast<short>(m_nPreviousNextValue))
        {
            if (NextSingersDue(ZQSys_GetTime()))
            {
                m_nPreviousNextValue = static_cast<unsigned short>(Next);
                WalkPositions(
                    HUDVar::SNS,
                    [pDriver](long Slot) { return pDriver->IsNextSlotSinging(static_cast<signed char>(Slot)); },
                    [pDriver](long Slot, long Member) -> long
                    {
                        return pDriver->IsNextMemberSinging(static_cast<signed char>(Slot),
                                                            static_cast<signed char>(Member))
                                   ? 1
                                   : 0;
                    },
                    Set);
            }
        }
    }
    ProcessScreen();
    return nullptr;
}

bool tScreenHUD::NextSingersDue(unsigned long Now)
{
    if (m_nTimeToNextPlayerDisplay != 0)
    {
        const unsigned long Spent = ZQSys_TimeDiff(m_nLastNextPlayerDisplayTime, Now);
        m_nTimeToNextPlayerDisplay = m_nTimeToNextPlayerDisplay > Spent ? m_nTimeToNextPlayerDisplay - Spent : 0;
        m_nLastNextPlayerDisplayTime = Now;
        return false;
    }
    m_nLastNextPlayerDisplayTime = Now;
    return true;
}

void* tScreenHUD::ScreenHUDUpdate(tMLScreen*, long, void*, void*)
{
    bool SongIsOver = false;
    if (m_pSing != nullptr)
    {
        // Asked every frame: it also turns the song's opened movie into its picture once the load is done.
        const bool Loaded = m_pSing->IsLoaded();
        tTivrelBase* pDriver = Driver();
        // A driver being rebuilt after a microphone failed to open is not waited for.
        const bool NotReady =
            Loaded && pDriver != nullptr && !pDriver->NeedsRestart() && !pDriver->IsKaraokeSongLoaded();
        // The song is over once the controller has faded it out, not as it stops: meanwhile the shown score eases up
        // to the points of the last page, rated as the song stops, which the results then count up to. The movie's
        // picture is not waited for: a song whose movie has none (it failed, or no picture could be made) still ends.
        if (m_pSing->IsLoadDone() && g_bInitialiseSing)
            SongIsOver = (pDriver != nullptr && !pDriver->IsKaraokeSongLoaded()) || !m_pSing->IsPlaying();
        if (!NotReady && !SongIsOver && m_pSing->IsPlaying())
            m_pSing->RenderVideo();
    }
    FrameUpdate(SongIsOver);
    return nullptr;
}

void tScreenHUD::RatingAnimPath(long Slot, long Anim, char* pPath, unsigned long Size)
{
    static const char* const kLastMan[NUM_SLOTS][5] = {
        {"miss2", "ok2", "great2", "perfect2", "lms_anims_container_2"},
        {"miss3", "ok3", "great3", "perfect3", "lms_anims_container_3"},
        {"miss4", "ok4", "great4", "perfect4", "lms_anims_container_4"},
        {"miss5", "ok5", "great5", "perfect5", "lms_anims_container_5"},
    };
    static const char* const kGroup[5] = {"g_Miss", "g_Ok", "g_Great", "g_Perfect", "lms_anims_container"};
    static const char* const kPlain[5] = {"Miss", "Ok", "Great", "Perfect", "lms_anims_container"};
    static const char* const kIndex[NUM_SLOTS] = {"", "[1:1]", "[1:2]", "[1:3]"};
    Slot &= 3;
    Anim = Anim < 0 ? 0 : Anim > 4 ? 4 : Anim;
    const tSingServices& s = tSingServices::Get();
    if (s.SubGameMode == tMain::SUBGAMEMODE_LASTMANSTANDING)
        std::snprintf(pPath, Size, "%s/%s", SCREEN_NAME, kLastMan[Slot][Anim]);
    else
        std::snprintf(pPath, Size, "%s/%s%s", SCREEN_NAME,
                      (s.RootGameMode == tMain::ROOTGAMEMODE_GROUP ? kGroup : kPlain)[Anim], kIndex[Slot]);
}

void tScreenHUD::KillAnim(long Slot)
{
    if (Slot < 0 || Slot >= NUM_SLOTS)
        return;
    // The slot's rating animations start again from their beginning with the next rating shown.
    for (long Anim = 0; Anim < 5; ++Anim)
    {
        char Path[96];
        RatingAnimPath(Slot, Anim, Path, sizeof Path);
        if (tMLBaseControl* pControl = tMLBaseControl::Find(Path, false))
        {
            pControl->SetCheckedTransition(0, true);
            pControl->DecRef();
        }
    }
    m_PerfectGoodOk[Slot] = tGestureSet::RATING_NONE;
}

void tScreenHUD::PlayEndCrowdSound()
{
    if (m_pSing == nullptr)
        return;
    const tSingServices& s = tSingServices::Get();
    if (s.SubGameMode != tMain::SUBGAMEMODE_GROUPCOOP)
        Services().EndCrowd(1);
    if (s.SubGameMode != tMain::SUBGAMEMODE_JUDGED)
        return;
    // Judged: three crosses or more lose the round (the late rounds' crowd takes it worse); otherwise the crowd
    // cheers by how far the judges were won over.
    if (GetDS(HUDVar::NCro) >= 3)
        Services().EndCrowd(s.GroupRound < 5 ? 1 : 2);
    else
        Services().EndCrowd(HUDParty_Rules().GetJudgePosition() / tPartyRules::JUDGE_MAX_POSITION > 0.8f ? 4 : 3);
}
