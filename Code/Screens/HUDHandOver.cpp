/*
 * Links the HUD to the menu screens in both directions, keeping no state of its own. One function
 * fills the HUD's table of function pointers, so the HUD can ask the player setup, the profiles
 * and the group screen for answers while a song is sung. The others act at the two ends of a song:
 * at its start the HUD opens it or the player is sent back, and at its end the HUD's figures are
 * gathered for the results screen. The table is filled before the HUD's pre-load step runs.
 */
#include "Code/Screens/HUDHandOver.h"

#include "Code/HUD/HUDParty.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/SaveGame/Profile.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenGroup.h"
#include "Code/Screens/ScreenResults.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "Platform/OS/OS.h"
#include "voicekit/scoring/KaraokeEngine.h"

#include <cstdio>

namespace
{
const char* ProfileName(long Slot, long Member)
{
    return tScreenControllerAssign::GetProfileName(Slot, Member);
}
long ProfileIndex(long Slot, long Member)
{
    return tScreenControllerAssign::GetProfileIndex(Slot, Member);
}
unsigned long SlotColour(long Slot)
{
    return tScreenControllerAssign::GetSlotColour(Slot);
}

// Member 0 answers for the whole slot here and in the colour below, so the HUD needs to pass only
// a slot.
long ControllerNumber(long Slot)
{
    return tScreenControllerAssign::GetControllerNumber(Slot, 0);
}
unsigned long ControllerColour(long Slot)
{
    return tScreenControllerAssign::GetControllerColour(Slot, 0);
}

// The first member's stored player profile counts the note; a slot without one counts it nowhere.
void GoldenNote(long Slot)
{
    // The index is checked against both ends before it is used: a negative one or one from
    // NUM_PROFILES up ends the call without counting.
    const long Index = ProfileIndex(Slot, 0);
    if (Index < 0 || Index >= tSaveSystem::NUM_PROFILES)
        return;
    if (tProfile* pProfile = GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, Index))
        pProfile->IncGoldenNotes();
}

// The options' audio lag knob is kept in the first player profile.
float ProfileLag()
{
    // Profile 0 is read whichever slot is singing, so one lag value serves all singers; without
    // that profile the lag is 0.
    const tProfile* pProfile = GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, 0);
    return pProfile != nullptr ? pProfile->GetLagValue() : 0.0f;
}

// The judges' meter decides the stars beyond the crosses' three.
void EndGroupRound(long Crosses)
{
    // The judges' fraction is read at the moment the round ends, so the HUD hands over only its
    // crosses.
    tScreenGroup::ShowEndRoundScreen(Crosses, HUDParty_JudgeFraction());
}
long GroupRound()
{
    return tScreenGroup::GetRound();
}
} // namespace

void HUDHandOver_OpenHUD()
{
    const tMain& main = tMain::Get();
    const tSong* pSong = main.GetSong();
    tSingEd* pSing = main.GetSing();
    // Every slot wins until the song's end says otherwise.
    tScreenResults::SetWinningSlots(15);
    // The null tests come first because CannotBeSung is called through pSing. The song is also
    // refused when the HUD holds a different singing object from the one tMain has now.
    if (pSong == nullptr || pSing == nullptr || pSing != tScreenHUD::GetSing() || pSing->CannotBeSung())
    {
        OSReport("menus: the chosen song cannot be sung; back to the song selection\n");
        tScreenHUD::ReleaseSong();
        HUDHandOver_BackToSongSelection();
        return;
    }
    tScreenHUD::OpenSong();
    if (ZQ_DEVTOOLS)
        OSReport("menus: the HUD sings '%s'\n", pSong->GetIDName());
}

void HUDHandOver_BackToSongSelection()
{
    // The history is given the target screen itself, not a number of steps, so the pages lying
    // above it need not be counted.
    tMLScreen* pSelect = tMLScreen::Find(tScreenSelectSong::SCREEN_NAME, false);
    // The song selection stays in the history beneath the player setup and the loading page.
    if (pSelect != nullptr)
        tMLHistory::Prev(false, pSelect, false);
}

namespace
{
// The voice kit's own score of a slot's singer over the notes sung (what the offline scorer reports for the same
// recording), or -1 when the slot has no kit player; the development build reports it beside the shown score.
long KitScore(long Slot)
{
    // Each link from the HUD to the kit may be absent, so each is tested before the next is
    // followed. Player numbers below 1 count as no player: a slot whose number is 0 gives -1, as
    // does a missing driver.
    const tSingEd* pSing = tScreenHUD::GetSing();
    const tTivrelBase* pDriver = pSing != nullptr ? pSing->GetTivrelMgr() : nullptr;
    Tivrel::VoiceMelodyScoring::KaraokeEngine* pKit = pDriver != nullptr ? pDriver->GetKaraokeEngine() : nullptr;
    const long Player = pDriver != nullptr ? pDriver->GetPlayerNumer(Slot) : -1;
    if (pKit == nullptr || Player < 1)
        return -1;
    const auto* pPlayer = pKit->GetPlayer(static_cast<uint8_t>(Player));
    uint32_t Score = 0;
    // A non-zero return from ComputeGlobalScore means no score was worked out, so Score is not
    // used then.
    if (pPlayer == nullptr || pPlayer->ComputeGlobalScore(Score, pKit->GetCurrentKaraokeTime()) != 0)
        return -1;
    return static_cast<long>(Score);
}
} // namespace

void HUDHandOver_SongOver()
{
    // Gathers the figures slot by slot, then team by team, into one record that goes to the
    // results screen in a single call.
    tScreenResults::tPerformance performance;
    performance.HasSong = tMain::Get().GetSong() != nullptr;
    for (long Slot = 0; Slot < tScreenHUD::NUM_SLOTS; ++Slot)
    {
        tScreenResults::tSlotFigures& f = performance.Slot[Slot];
        f.NumOK = tScreenHUD::m_NumOK[Slot];
        f.NumGood = tScreenHUD::m_NumGood[Slot];
        f.NumPerfect = tScreenHUD::m_NumPerfect[Slot];
        f.NumGolds = tScreenHUD::m_NumGolds[Slot];
        f.BestRun = tScreenHUD::m_BestRun[Slot];
        f.BestScore = tScreenHUD::m_BestScore[Slot];
        f.DisplayScore = tScreenHUD::m_DisplayScore[Slot];
        f.MaxRating = tScreenHUD::m_MaxRating[Slot];
        f.TotalMaxRating = tScreenHUD::m_TotalMaxRating[Slot];
        // The profile travels apart from the record, and only the slot's first member is passed
        // on.
        ScreenResults_SetSlotProfile(Slot, tScreenControllerAssign::GetProfileIndex(Slot, 0));
        // Slots are counted from 0 but printed from 1, so slot 0 appears as slot 1. The shown
        // score loses its fraction in the cast, which can account for a difference of less than
        // one point from the kit's.
        if (ZQ_DEVTOOLS && tSingServices::Get().IsActive(Slot))
            OSReport("menus: slot %ld scored %ld (the kit's score %ld)\n", Slot + 1,
                     static_cast<long>(tScreenHUD::m_fScore[Slot]), KitScore(Slot));
    }
    for (long Team = 0; Team < 2; ++Team)
    {
        performance.TeamScore[Team] = tScreenHUD::GetTeamScore(Team);
        performance.TeamRating[Team] = tScreenHUD::GetTeamRating(Team);
    }
    // The record and the winners are set before Open, so the screen finds them in place; the
    // winners replace the value set when the song was opened.
    tScreenResults::SetPerformance(performance);
    tScreenResults::SetWinningSlots(HUDParty_GetWinningSlots());
    tScreenResults::Open();
}

void HUDHandOver_JoinServices()
{
    // Services returns a reference, so the assignments change the HUD's own table. Running this
    // again stores the same pointers and does no harm.
    tScreenHUDServices& services = tScreenHUD::Services();
    services.GoldenNote = GoldenNote;
    services.ProfileName = ProfileName;
    services.ProfileIndex = ProfileIndex;
    services.SlotColour = SlotColour;
    services.ControllerNumber = ControllerNumber;
    services.ControllerColour = ControllerColour;
    services.GroupName = tScreenControllerAssign::GetGroupName;
    services.OpenResults = HUDHandOver_SongOver;
    services.EndGroupRound = EndGroupRound;
    services.GroupRound = GroupRound;
    services.BackToSongSelection = HUDHandOver_BackToSongSelection;
    services.SlotColourID = tScreenControllerAssign::GetSlotColourID;
    services.PauseIfPadDisconnected = tScreenGameOptions::PauseIfPadDisconnected;
    services.ClearWinMessage = tScreenResults::EmptyWinMessage;
    // The lag getter goes to the singing layer's object, not to the HUD's table.
    tSingServices::Get().pProfileLag = ProfileLag;
}

// The result is the HUD's own pre-load result, passed on unchanged.
long HUDHandOver_InitialisePreLoad()
{
    HUDHandOver_JoinServices();
    return tScreenHUD::InitialisePreLoad();
}
