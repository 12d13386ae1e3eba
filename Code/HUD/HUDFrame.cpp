// The HUD's work of every frame: the three frame handlers, the per-slot variables of the data store, the names of
// slots with several members shown in turn, the count-in digits, the remaining-time display and the song's end.
#include "Code/Achievements/Trophies.h"
#include "Code/HUD/DanceMix.h"
#include "Code/HUD/HUDParty.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Main/Units.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQSys/ZQSys.h"

#include <algorithm>
#include <cstdio>

long tScreenHUD::m_ActiveMember[NUM_SLOTS] = {};
float tScreenHUD::m_MemberChangeTimer[NUM_SLOTS] = {MEMBER_SHOW_S, MEMBER_SHOW_S, MEMBER_SHOW_S, MEMBER_SHOW_S};
// Length of the timed range in whole seconds. In a mix it spans all stages at first, and
// TimerUpdateForNewMixSong cuts it down to what is left.
unsigned long tScreenHUD::m_nVerseEnd = 0;
// Holds whole seconds elapsed in the range once UpdateTimerBar has run.
long tScreenHUD::m_TimerOffset = 0;
float tScreenHUD::m_fTimeRatio = 0.0f;
float tScreenHUD::m_fTimerPosOffset = 0.0f;
char tScreenHUD::m_TimeMin[3] = {};
char tScreenHUD::m_TimeSec[3] = {};
tSoundEntity* tScreenHUD::m_pCountDownSound = nullptr;
bool tScreenHUD::m_bCountDownPlayed = false;
long tScreenHUD::m_FirstMoveStarts = 0;

namespace
{
constexpr long COUNT_IN_OFFSET_MS = 400;

// The sung range: the rehearse screen's, or the whole song up to the controller's end.
unsigned long RangeStart()
{
    return tSingServices::Get().RehearseStart;
}
// Without a controller a whole-song range comes out empty, because its end falls back to its
// start.
unsigned long RangeEnd()
{
    const unsigned long End = tSingServices::Get().RehearseEnd;
    if (End != tSingServices::WHOLE_SONG_END)
        return End;
    const tSingEd* pSing = tScreenHUD::GetSing();
    return pSing != nullptr ? pSing->GetSongEnd() : RangeStart();
}
} // namespace

// Counts in to Zero, or to m_FirstMoveStarts when that is later. The sound starts once, between
// 3000 and 1750 ms before that time; being more than 3000 ms away arms it again, so a jump back in
// the song replays it. A count-in entered later than 1750 ms stays silent.
void tScreenHUD::UpdateCountDown(long Now, long Zero)
{
    Zero = std::max(Zero, m_FirstMoveStarts);
    const long TimeToZero = Zero - Now;
    if (TimeToZero > 3000)
        m_bCountDownPlayed = false;
    else if (!m_bCountDownPlayed && TimeToZero > 1750)
    {
        m_pCountDownSound = Services().PlaySound("rehearseintro", true);
        m_bCountDownPlayed = true;
    }
    // The digits run 400 ms early. With 2400 ms to go r is 2000 and the digit is 3; at 2399 it
    // drops to 2, and below 400 it is 0. From 3400 ms up the result would be 4 or more, which is
    // shown as 0.
    const long r = TimeToZero - COUNT_IN_OFFSET_MS;
    long Digit = (r + 1000) / 1000;
    if (Digit > 3 || Digit < 0)
        Digit = 0;
    // A digit higher than the one on screen appears only if at least 600 ms of its second remain.
    // Entering at 1900 ms gives r = 1500 and digit 2 with 500 ms left, so nothing shows until the
    // 1 is due at 1399. Counting down from 3 to 2 is not affected.
    if (GetDS(HUDVar::Coun) < Digit && r - (Digit - 1) * 1000 < 600)
        Digit = 0;
    SetDS(HUDVar::Coun, Digit);
}

void tScreenHUD::ScreenSetup()
{
    const unsigned long Start = RangeStart();
    const unsigned long End = RangeEnd();
    // Compared before subtracting because both are unsigned: an end before the start would wrap to
    // a huge length.
    m_nVerseEnd = End > Start ? static_cast<unsigned long>(0.001 * double(End - Start)) : 0;
    const tDanceMix* pMix = DanceMix_Get();
    if (pMix != nullptr)
    {
        SetDS(HUDVar::Timr, 0);
        m_TimerOffset = pMix->GetCurrentStageStart();
        // The share of the whole mix already behind this stage: a start of 30000 in a total of
        // 120000 gives 0.25.
        m_fTimerPosOffset =
            pMix->GetTotalLength() > 0 ? float(pMix->GetCurrentStageStart()) / float(pMix->GetTotalLength()) : 0.0f;
        m_nVerseEnd = pMix->GetTotalLength() > 0 ? static_cast<unsigned long>(0.001 * pMix->GetTotalLength()) : 0;
    }
    else
    {
        SetDS(HUDVar::Timr, 1);
        m_fTimerPosOffset = 0.0f;
        m_TimerOffset = 0;
    }
    // A range shorter than a second has no time to show; its ratio stays 0 rather than dividing by it.
    m_fTimeRatio = m_nVerseEnd != 0 ? 1.0f / float(m_nVerseEnd) : 0.0f;
    UpdateTimerBar(long(Start));
}

// Shows the time left in whole seconds. Times before the range count as its start; past the end
// the method returns early, so the texts and m_TimerOffset keep their last values. With a length
// of 200 and 75.4 s elapsed, 125 s are left, shown as "2" and "05". Minutes stop at 99 because the
// buffer holds two digits and the terminator.
void tScreenHUD::UpdateTimerBar(long Time)
{
    SetDS(HUDVar::DVNa, 0);
    const double Elapsed = std::max(0.0, 0.001 * double(Time - long(RangeStart())));
    const unsigned long e = static_cast<unsigned long>(Elapsed);
    if (e > m_nVerseEnd)
        return;
    m_TimerOffset = long(e);
    const unsigned long Left = m_nVerseEnd - e;
    std::snprintf(m_TimeSec, sizeof m_TimeSec, "%.2d", int(Left % 60));
    std::snprintf(m_TimeMin, sizeof m_TimeMin, "%.1d", int(std::min<unsigned long>(Left / 60, 99)));
    if (m_pScreenHUDDS != nullptr)
    {
        m_pScreenHUDDS->SetString(HUDVar::Mins, m_TimeMin);
        m_pScreenHUDDS->SetString(HUDVar::Secs, m_TimeSec);
    }
}

// Takes the seconds elapsed in the finished stage off the mix's length: 120 with 30 elapsed leaves
// 90, shown as 1:30. The subtraction must come before UpdateTimerBar, which resets m_TimerOffset
// to 0 here.
void tScreenHUD::TimerUpdateForNewMixSong()
{
    m_nVerseEnd = m_nVerseEnd > static_cast<unsigned long>(m_TimerOffset) ? m_nVerseEnd - m_TimerOffset : 0;
    UpdateTimerBar(long(RangeStart()));
}

// Null switches the display off and leaves the last cover's name in the data store.
void tScreenHUD::ShowMix(const tSong* pNext)
{
    SetDS(HUDVar::SMix, pNext != nullptr ? 1 : 0);
    if (m_pScreenHUDDS != nullptr && pNext != nullptr)
        m_pScreenHUDDS->SetString(HUDVar::MixC, pNext->GetCover());
    ProcessScreen();
}

void tScreenHUD::UpdateMembers(float FrameSeconds)
{
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
    {
        if (!SlotActive(Slot))
            continue;
        m_MemberChangeTimer[Slot] -= FrameSeconds;
        if (m_MemberChangeTimer[Slot] <= 0.0f)
        {
            // At least 1, since the count is the divisor of the modulo below. The modulo also
            // brings the index back into range if the slot now has fewer members.
            const long Members = std::max(1L, tSingServices::Get().GetNumMembers(Slot));
            m_ActiveMember[Slot] = (m_ActiveMember[Slot] + 1) % Members;
            m_MemberChangeTimer[Slot] = MEMBER_SHOW_S;
        }
    }
}

void tScreenHUD::tScreenHUDDS::SetIndex(long Slot, tMLTableR*)
{
    if (Slot < 0 || Slot >= NUM_SLOTS)
        return;
    bool Run = m_PerfectsInARow[Slot] >= 3;
    long Percent = 0;
    long Shown = tGestureSet::RATING_NONE;
    if (GetInteger(HUDVar::Debu) != 0)
    {
        // The layout's preview before the screens are bound: slot n as controller n + 1 would show it.
        SetInteger(HUDVar::SAct, 1);
        SetInteger(HUDVar::Cont, Slot + 1);
        const long Colour = long(tMain::Get().GetControllerColour(Slot + 1));
        SetInteger(HUDVar::SCol, Colour);
        SetInteger(HUDVar::SCoT, Colour);
        Shown = GetInteger(HUDVar::DebP);
        Run = GetInteger(HUDVar::DebR) != 0;
        Percent = 20 * Slot + 10;
    }
    else if (!SlotActive(Slot))
    {
        SetInteger(HUDVar::SAct, 0);
        SetInteger(HUDVar::PlAc, 0);
        SetInteger(HUDVar::PlSi, 0);
        SetInteger(HUDVar::SCol, 255);
        SetInteger(HUDVar::SCoT, 0);
        SetInteger(HUDVar::CCol, -1);
        SetInteger(HUDVar::Cont, 0);
        SetString(HUDVar::Name, "");
    }
    else
    {
        SetInteger(HUDVar::SAct, 1);
        SetInteger(HUDVar::PlAc, 1);
        if (tTivrelBase* pDriver = Driver())
            SetInteger(HUDVar::PlSi, pDriver->IsSlotSinging(static_cast<signed char>(Slot)) ? 1 : 0);
        const long Colour = long(Services().SlotColour(Slot));
        SetInteger(HUDVar::SCol, Colour);
        SetInteger(HUDVar::SCoT, Colour);
        SetInteger(HUDVar::CCol, long(Services().ControllerColour(Slot)));
        SetInteger(HUDVar::Cont, Services().ControllerNumber(Slot));
        // A group sings under the group's name; a slot of several singers shows their names in turn.
        if (tSingServices::Get().RootGameMode == tMain::ROOTGAMEMODE_GROUP)
            SetString(HUDVar::Name, Services().GroupName());
        else
            SetString(HUDVar::Name, Services().ProfileName(Slot, m_ActiveMember[Slot]));
        Percent = GetRating(Slot);
        Shown = m_PerfectGoodOk[Slot];
    }
    SetInteger(HUDVar::Rate, Percent);
    SetInteger(HUDVar::RatM, Percent - 2);
    SetInteger(HUDVar::RatP, Percent + 2);
    // In last man standing each slot has its own set of rating flags at 1 to 4; in other modes the
    // slots share entry 0, which each call overwrites.
    const long Flags = tSingServices::Get().SubGameMode == tMain::SUBGAMEMODE_LASTMANSTANDING ? Slot + 1 : 0;
    SetInteger(HUDVar::Perf[Flags], Shown == tGestureSet::RATING_PERFECT);
    SetInteger(HUDVar::Good[Flags], Shown == tGestureSet::RATING_GOOD);
    SetInteger(HUDVar::Ok[Flags], Shown == tGestureSet::RATING_OK);
    SetInteger(HUDVar::Miss[Flags], Shown == tGestureSet::RATING_MISS);

    static long s_LastShown[NUM_SLOTS] = {-1, -1, -1, -1};
    static unsigned long s_LastChange[NUM_SLOTS] = {};
    if (Shown != s_LastShown[Slot])
    {
        const unsigned long Now = ZQSys_GetTime();
        s_LastShown[Slot] = Shown;
        ZQDebug_Printf("Change anim player %d to %d at time %d\n", int(Slot), int(Shown),
                       int(Now - s_LastChange[Slot]));
        s_LastChange[Slot] = Now;
    }
    SetInteger(HUDVar::Run, Run ? 1 : 0);
    // One star for each full 20 percent: 59 gives 2, 100 gives 5.
    SetInteger(HUDVar::Star, Percent / 20);
    SetInteger(HUDVar::Scor, long(m_DisplayScore[Slot]));
    SetInteger(HUDVar::SBac, GetBackingValue(Slot));
    SetInteger(HUDVar::SVH1, m_bVolControlActive && m_nCurrentVolControlMic == Slot ? 1 : 0);
    // The plain variables are overwritten by the next slot's call, so these are copied to index
    // Slot + 1, where each slot's values last.
    for (int32_t Id : {HUDVar::SAct, HUDVar::SCol, HUDVar::SCoT, HUDVar::CCol, HUDVar::Cont, HUDVar::SBac, HUDVar::PlAc,
                       HUDVar::PlSi, HUDVar::SVH1})
        SetInteger(Id, GetInteger(Id, 0), static_cast<uint32_t>(Slot + 1));
    SetString(HUDVar::Name, GetString(HUDVar::Name, 0), static_cast<uint32_t>(Slot + 1));

    // The fitness dial: 10 degrees at rest, up to 170 as the slot's force grows (4096 units a turn).
    const float Force = std::min(160.0f, 0.02f * m_ShapeUpForceTotal[Slot]);
    msmatrix Dial;
    // 1024 units are 90 degrees: a force total of 0 gives 113 units, and from 8000 up the cap of
    // 160 holds it at 1934.
    ZQMatrix_CreateIR(&Dial, 0, 0, static_cast<int32_t>(1024.0f * (10.0f + Force) / 90.0f));
    SetMSMatrix(HUDVar::SUMa, &Dial);
    SetInteger(HUDVar::SUPo, GetShapeUpScore(Slot));
}

void* tScreenHUD::ScreenHUDPostReadInput(tMLScreen*, long, void*, void*)
{
    HUDParty_PostReadInput(FrameDelta());
    uint32_t Released = 0;
    // The four users' buttons are merged, so any of them can work the volume control. Acting on
    // release gives one step a press.
    for (long User = 0; User < 4; ++User)
        Released |= tMenuLib::Get().GetReleasedButtons(User);
    if (Released & tZQInput::ACTION_LEFT)
        SetPrevMicForVolumeControl();
    if (Released & tZQInput::ACTION_RIGHT)
        SetNextMicForVolumeControl();
    if (Released & tZQInput::ACTION_UP)
        IncreaseVolumeControl();
    if (Released & tZQInput::ACTION_DOWN)
        DecreaseVolumeControl();
    return nullptr;
}

// SongOver comes last because it may leave the screen, after the final scores and ratings have
// been stored.
void tScreenHUD::FrameUpdate(bool SongIsOver)
{
    UpdateMembers(FrameDelta());
    if (EaseDisplayValues())
        ProcessScreen();
    SetDS(HUDVar::ASco, GetTeamScore(0));
    SetDS(HUDVar::BSco, GetTeamScore(1));
    const long A = GetTeamRating(0), B = GetTeamRating(1);
    SetDS(HUDVar::ARat, A);
    SetDS(HUDVar::ARaM, A - 2);
    SetDS(HUDVar::ARaP, A + 2);
    SetDS(HUDVar::BRat, B);
    SetDS(HUDVar::BRaM, B - 2);
    SetDS(HUDVar::BRaP, B + 2);
    HUDParty_Update(SongIsOver);
    UpdateVolumeControl();
    if (SongIsOver)
        SongOver();
}

// Called in every frame while the song is over, so the early returns must stay ahead of the rest.
// NextSong in particular moves the mix on by a stage each time it succeeds; only when it fails, on
// the last stage, or without a mix does the round end below.
void tScreenHUD::SongOver()
{
    if (GetDS(HUDVar::Debu) != 0)
        return;
    if (m_pScreen != nullptr && tMLHistory::GetCurrentScreen() != m_pScreen)
        return;
    // The screen the song's end went to takes over with the menus' next update: until then the song is over once.
    if (tMenuLib::Get().GetNumGoTosInQueue() != 0)
        return;
    // The sing controller turns to the mix's next stage itself.
    if (tDanceMix* pMix = DanceMix_Get(); pMix != nullptr && pMix->NextSong())
        return;
    const tSingServices& s = tSingServices::Get();
    if (s.RootGameMode == tMain::ROOTGAMEMODE_GROUP)
        Services().EndGroupRound(GetDS(HUDVar::NCro));
    else if (s.RootGameMode == tMain::ROOTGAMEMODE_SHAPE)
    {
        // One active slot that is not a backing one is enough, hence the break after the first.
        for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
            if (s.IsActive(Slot) && !s.IsBacking(Slot))
            {
                Services().Unlock(tTrophies::ACH_KARAOKE_KID);
                break;
            }
        // The song's blur fades again over the main menu.
        tMain::Get().SetDefaultBlurBackIn();
        tMLScreen* pMainMenu = tMLScreen::Find("//MenuLib/Main/mainmenu", false);
        // The menu may be null here. Its reference is given back only after Prev has used the
        // pointer.
        tMLHistory::Prev(false, pMainMenu, false);
        if (pMainMenu != nullptr)
            pMainMenu->DecRef();
    }
    else
        Services().OpenResults();
}
