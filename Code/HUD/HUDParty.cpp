/*
 * Connects the contest rules to the running game in both directions. A host object answers what
 * the rules ask from the HUD, the sing controller, the player setup and the menu controls, and the
 * HUDParty_ functions step the rules and then copy their state into the HUD's data store through
 * Publish. The host, the rules and the icon cache are single objects that live across songs, so
 * HUDParty_Reset has to put the rules and the winning slots back before a new contest. Without a
 * data store the rules still advance and only the copying is left out.
 */
#include "Code/HUD/HUDParty.h"

#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Sing/PartyRules.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLRectRender.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr const char* kRopeMoving = "//MenuLib/Main/HUD_classic/tow_moveme";
constexpr const char* kRopeMarker = "//MenuLib/Main/HUD_classic/tow_marker";
constexpr const char* kRopeRange = "//MenuLib/Main/HUD_classic/tow_inplayrange";
constexpr const char* kMeterMarker = "//MenuLib/Main/HUD_classic/clap_marker";
constexpr const char* kMeterBar = "//MenuLib/Main/HUD_classic/clap_bar";
// This one is a format, not a finished name: team 0 looks up bomb_1 and team 1 looks up bomb_2.
constexpr const char* kBombControl = "//MenuLib/Main/HUD_classic/bomb_%i";
constexpr const char* kRopeMen[2] = {"//MenuLib/Main/HUD_classic/tow_red_man_icon",
                                     "//MenuLib/Main/HUD_classic/tow_blue_man_icon"};
// The bomb's arc rises by a fifth of the 640 by 480 screen the layout is drawn in.
constexpr float kScreenHeight = 480.0f;

constexpr int32_t kBombVisible[2] = {MLDS_ID("Bm1V"), MLDS_ID("Bm2V")};
constexpr int32_t kExplosionVisible[2] = {MLDS_ID("Ex1V"), MLDS_ID("Ex2V")};
constexpr int32_t kBombImage[2] = {MLDS_ID("Bm1I"), MLDS_ID("Bm2I")};
constexpr int32_t kExplosionImage[2] = {MLDS_ID("Ex1I"), MLDS_ID("Ex2I")};
// The first index is the team and the second the icon, both counted from 0, while the rules count
// a team's icons from 1.
constexpr int32_t kLifeIcons[2][3] = {{MLDS_ID("P1L1"), MLDS_ID("P1L2"), MLDS_ID("P1L3")},
                                      {MLDS_ID("P2L1"), MLDS_ID("P2L2"), MLDS_ID("P2L3")}};
constexpr int32_t kNextPlayer = MLDS_ID("NxPS");
constexpr int32_t kNextPlayerColour = MLDS_ID("NPCo");
constexpr int32_t kTeamIcon[2] = {HUDVar::LIcA, HUDVar::LIcB};

// The screen keeps its controls; the extra reference of the look-up goes at once.
tMLBaseControl* FindControl(const char* pName)
{
    tMLBaseControl* pControl = tMLBaseControl::Find(pName, false);
    if (pControl != nullptr)
        pControl->DecRef();
    // The pointer is borrowed, so a caller must not release it, and it is null when the layout has
    // no such control.
    return pControl;
}

// Null while there is no sing controller or its song is still loading, so callers have to check
// the result each time.
tTivrelBase* Driver()
{
    tSingEd* pSing = tScreenHUD::GetSing();
    return pSing != nullptr && pSing->IsLoadDone() ? pSing->GetTivrelMgr() : nullptr;
}

class tHUDPartyHost : public tPartyRules::tHost
{
  public:
    // A bit mask of slots: 15 is binary 1111, one bit for each of the four slots.
    int m_WinningSlots = 15;
    // The bombs rest where the layout puts them; they fly between these places.
    bool m_bBombsFound = false;
    tMLBaseControl* m_pBomb[2] = {};
    // Rest places as read from the layout, relative to the parent. PlaceBomb moves the controls
    // but leaves these values alone.
    float m_BombX[2] = {}, m_BombY[2] = {};

    // Must run before the first bomb is moved, or a place in mid-flight would be taken for the
    // rest place. That is why PlaceBomb and GetBombPosition both call it first.
    void FindBombs()
    {
        if (m_bBombsFound || tScreenHUD::GetScreen() == nullptr)
            return;
        // Set before the look-up, so a layout without a bomb control asserts on this one pass and
        // is not searched again on later calls.
        m_bBombsFound = true;
        for (int Team = 0; Team < 2; ++Team)
        {
            char Name[64];
            std::snprintf(Name, sizeof Name, kBombControl, Team + 1);
            m_pBomb[Team] = FindControl(Name);
            ZQASSERT(m_pBomb[Team] != nullptr, "Failed to find bomb control");
            if (m_pBomb[Team] != nullptr)
            {
                m_BombX[Team] = m_pBomb[Team]->GetRelativeX();
                m_BombY[Team] = m_pBomb[Team]->GetRelativeY();
            }
        }
    }

    uint32_t Now() override { return ZQSys_GetTime(); }
    // A range of zero or less gives 0 without asking the generator; cast to unsigned, a negative
    // range would become a huge one.
    long Random(long Range) override { return Range > 0 ? ZQAlgebra_Rnd(static_cast<uint32_t>(Range)) : 0; }
    void PlaySound(const char* pName) override { tScreenHUD::Services().PlaySound(pName, false); }
    long RootGameMode() override { return tSingServices::Get().RootGameMode; }
    long SubGameMode() override { return tSingServices::Get().SubGameMode; }
    bool IsActive(long Slot) override { return tSingServices::Get().IsActive(Slot); }
    long GetNumMembers(long Slot) override { return tSingServices::Get().GetNumMembers(Slot); }
    long SlotColourID(long Slot) override { return tScreenHUD::Services().SlotColourID(Slot); }
    // Gives the eased score that the player sees, cut to a whole number, not the exact score it is
    // moving towards. A slot out of range has 0.
    long GetShownScore(long Slot) override
    {
        return Slot >= 0 && Slot < tScreenHUD::NUM_SLOTS ? static_cast<long>(tScreenHUD::m_DisplayScore[Slot]) : 0;
    }
    long GetGroupRound() override { return tScreenHUD::Services().GroupRound(); }
    bool HasSingController() override { return tScreenHUD::GetSing() != nullptr; }
    bool IsPaused() override { return tScreenHUD::GetSing() != nullptr && tScreenHUD::GetSing()->IsPaused(); }
    // Judged by the text last put in the store for the lead part, not by asking the driver. No
    // store, no text and an empty text all count as not shown.
    bool LeadLineShown() override
    {
        const tScreenHUD::tScreenHUDDS* pDS = tScreenHUD::GetDataStore();
        const char* pLine = pDS != nullptr ? pDS->GetString(HUDVar::LLCu) : nullptr;
        return pLine != nullptr && pLine[0] != 0;
    }
    // Adds the current and the next page time of the part this slot sings, backing being part 1
    // and lead part 0: 4000 and 3000 give 7000. Without a loaded driver the answer is -1, which
    // the rules must tell apart from a real span.
    long InvincibleSpan(long Slot) override
    {
        const tTivrelBase* pDriver = Driver();
        if (pDriver == nullptr)
            return -1;
        const long Part = tSingServices::Get().IsBacking(Slot) ? 1 : 0;
        return static_cast<long>(pDriver->GetCurrentPageTime(Part) + pDriver->GetNextPageTime(Part));
    }
    unsigned long FirstMoveStarts() override { return static_cast<unsigned long>(tScreenHUD::GetFirstMoveStarts()); }
    void SetWinningSlots(int Mask) override { m_WinningSlots = Mask; }
    void OpenResults() override { tScreenHUD::Services().OpenResults(); }
    // Without a loaded driver the request is dropped, not kept for later.
    void SetSingingSlot(long Slot) override
    {
        if (tTivrelBase* pDriver = Driver())
            pDriver->SetSingingSlot(static_cast<signed char>(Slot), true);
    }
    void RestScoring() override
    {
        if (tSingEd* pSing = tScreenHUD::GetSing())
            pSing->Paused(false, false);
    }
    // The audience is the sing controller's (a group round's only).
    void EndCrowd(long Level) override
    {
        if (tSingEd* pSing = tScreenHUD::GetSing())
            pSing->EndCrowd(Level);
    }
    void UpdateCrowd(float Fraction, long Direction) override
    {
        if (tSingEd* pSing = tScreenHUD::GetSing())
            pSing->UpdateCrowd(Fraction, Direction);
    }
    bool BitmapExists(const char* pName) override { return tZQBitmap::Find(pName) != nullptr; }
    // The rate is set on the first image of each team's style, 12 when allowed and 0 when not. A
    // style or image that is not found is passed over, so one icon can change without the other.
    void AllowTOWAnim(bool Allow) override
    {
        for (const char* pName : kRopeMen)
            if (tMLStyle* pStyle = tMLStyle::Find(pName, false))
                if (tMLRectRender* pImage = pStyle->GetImage(0, 0))
                    pImage->SetFPS(Allow ? 12 : 0);
    }
    // The update call names no screen, so it is made only while the HUD is the current one;
    // otherwise a screen opened over the HUD would be updated from here.
    void ProcessScreen() override
    {
        tMLScreen* pScreen = tScreenHUD::GetScreen();
        if (pScreen != nullptr && tMLHistory::GetCurrentScreen() == pScreen)
            tMLScreen::Update(false);
    }
    // The HUD keeps no fitness forces to boost.
    void DebugEarlyExitForces() override {}
    // The rules place the rope about the middle of its in-play range, in units of a layout 1920 wide; the game's
    // layouts place controls from their parent's corner in the 640-wide screen. So the rope is measured and moved
    // relative to the range's centre, three rule units to a screen unit.
    static constexpr long kRuleUnits = 3;
    // Fills the bar only when all three controls exist; on false the caller's bar is unchanged.
    // With a range at 220 and 200 wide the centre is 320, so a marker at 310 and 20 wide is
    // reported as MarkerX -30 and MarkerWidth 60, with a RangeWidth of 600.
    bool GetRope(tPartyRules::tBar& rBar) override
    {
        tMLBaseControl* pMoving = FindControl(kRopeMoving);
        tMLBaseControl* pMarker = FindControl(kRopeMarker);
        tMLBaseControl* pRange = FindControl(kRopeRange);
        if (pMoving == nullptr || pMarker == nullptr || pRange == nullptr)
            return false;
        // Half of an odd width is rounded down. SetRopeX adds the same expression back, and the
        // two must stay alike or the rope would shift each time it is read and written.
        const long Centre = pRange->GetRelativeX() + pRange->GetWidth() / 2;
        rBar.MarkerX = kRuleUnits * (pMarker->GetRelativeX() - Centre);
        rBar.MarkerWidth = kRuleUnits * pMarker->GetWidth();
        rBar.BarX = kRuleUnits * (pMoving->GetRelativeX() - Centre);
        rBar.BarWidth = kRuleUnits * pMoving->GetWidth();
        rBar.RangeWidth = kRuleUnits * pRange->GetWidth();
        return true;
    }
    // The inverse of the BarX that GetRope reports: with the range at 220 and 200 wide, x of -30
    // becomes -10 + 220 + 100 = 310. The division cuts towards zero, so x from -2 to 2 all land on
    // the centre.
    void SetRopeX(long x) override
    {
        tMLBaseControl* pMoving = FindControl(kRopeMoving);
        tMLBaseControl* pRange = FindControl(kRopeRange);
        if (pMoving != nullptr && pRange != nullptr)
            pMoving->SetRelativeX(static_cast<short>(x / kRuleUnits + pRange->GetRelativeX() + pRange->GetWidth() / 2));
    }
    // Unlike the rope, the meter is passed in the layout's own units and from the parent's corner,
    // so SetMeterX takes its x without conversion. RangeWidth is not filled in here.
    bool GetMeter(tPartyRules::tBar& rBar) override
    {
        tMLBaseControl* pMarker = FindControl(kMeterMarker);
        tMLBaseControl* pBar = FindControl(kMeterBar);
        if (pMarker == nullptr || pBar == nullptr)
            return false;
        rBar.MarkerX = pMarker->GetRelativeX();
        rBar.MarkerWidth = pMarker->GetWidth();
        rBar.BarX = pBar->GetRelativeX();
        rBar.BarWidth = pBar->GetWidth();
        return true;
    }
    void SetMeterX(long x) override
    {
        if (tMLBaseControl* pMarker = FindControl(kMeterMarker))
            pMarker->SetRelativeX(static_cast<short>(x));
    }
    void PlaceBomb(long Team, long x, long y) override
    {
        FindBombs();
        if (tMLBaseControl* pBomb = m_pBomb[Team & 1])
        {
            pBomb->SetRelativeX(static_cast<short>(x));
            pBomb->SetRelativeY(static_cast<short>(y));
        }
    }
    // Reports the rest place, not where the bomb is now; a bomb that was not found gives 0, 0.
    void GetBombPosition(long Team, float& rx, float& ry) override
    {
        FindBombs();
        rx = m_BombX[Team & 1];
        ry = m_BombY[Team & 1];
    }
    float ScreenHeight() override { return kScreenHeight; }
};

tHUDPartyHost& Host()
{
    static tHUDPartyHost s_Host;
    return s_Host;
}

bool IsSub(long Sub)
{
    return tSingServices::Get().SubGameMode == Sub;
}

// What the rules show goes to the HUD's store, where the layout reads it: a rated line changes only the lives or
// the bomb, a frame anything.
void PublishLives(tScreenHUD::tScreenHUDDS& rDS, const tPartyRules& r)
{
    for (long Slot = 0; Slot < tScreenHUD::NUM_SLOTS; ++Slot)
    {
        rDS.SetInteger(HUDVar::Live[Slot], static_cast<int32_t>(r.GetLives(Slot)));
        rDS.SetInteger(HUDVar::Invi[Slot], static_cast<int32_t>(r.GetDisplayInvincible(Slot)));
    }
}

// In other modes the bomb's entries are left as they stand rather than cleared.
void PublishBomb(tScreenHUD::tScreenHUDDS& rDS, const tPartyRules& r)
{
    if (!IsSub(tMain::SUBGAMEMODE_PASSTHEBOMB))
        return;
    for (long Team = 0; Team < 2; ++Team)
    {
        rDS.SetInteger(kBombVisible[Team], static_cast<int32_t>(r.GetBombVisible(Team)));
        rDS.SetInteger(kExplosionVisible[Team], static_cast<int32_t>(r.GetExplosionVisible(Team)));
        // The rules keep the names for as long as they live, so the store may point at them.
        rDS.SetString(kBombImage[Team], r.GetBombTexture(Team));
        rDS.SetString(kExplosionImage[Team], r.GetExplosionTexture());
        // The rules number the icons 1 to 3 and the table 0 to 2, hence i + 1.
        for (long i = 0; i < 3; ++i)
            rDS.SetInteger(kLifeIcons[Team][i], static_cast<int32_t>(r.GetLifeIcon(Team, i + 1)));
    }
    rDS.SetString(kNextPlayer, r.GetNextPlayerString());
    rDS.SetInteger(kNextPlayerColour, static_cast<int32_t>(r.GetNextPlayerColour()));
}

// The rope's team icons reach the layout's pictures as handles of the menus' bitmap table, each holding its bitmap
// until the icon changes or the next song starts.
struct tTeamIcons
{
    // The name last handled for each team, compared by PublishTeamIcons to notice a change. An
    // empty name goes with a handle of 0.
    char Name[2][tPartyRules::TEXTURE_SIZE] = {};
    int32_t Handle[2] = {};

    // Clearing the name along with the handle matters: with the old name kept, the next publish
    // would see no change and leave the team without a picture.
    void Forget(long Team)
    {
        tMLBitmapTable::Unregister(Handle[Team]);
        Handle[Team] = 0;
        Name[Team][0] = 0;
    }
};
tTeamIcons& TeamIcons()
{
    static tTeamIcons s_Icons;
    return s_Icons;
}

void PublishTeamIcons(tScreenHUD::tScreenHUDDS& rDS, const tPartyRules& r)
{
    tTeamIcons& rIcons = TeamIcons();
    for (long Team = 0; Team < 2; ++Team)
    {
        const char* pName = r.GetTeamIcon(Team);
        // Publishing happens every frame, so an unchanged name must cost no look-up. A name whose
        // bitmap was not found is remembered too, with handle 0, and is not searched for again
        // until it changes.
        if (std::strcmp(pName, rIcons.Name[Team]) == 0)
            continue;
        rIcons.Forget(Team);
        std::snprintf(rIcons.Name[Team], sizeof rIcons.Name[Team], "%s", pName);
        if (tZQBitmap* pBitmap = pName[0] != 0 ? tZQBitmap::Find(pName) : nullptr)
        {
            rIcons.Handle[Team] = tMLBitmapTable::Register(pBitmap);
            // Gives back the reference from the look-up, since the table entry now holds the
            // bitmap.
            pBitmap->DecRef();
        }
        // Written even when no bitmap was found, so the store does not keep the handle that Forget
        // has just released.
        rDS.SetInteger(kTeamIcon[Team], rIcons.Handle[Team]);
    }
}

// Bits that can be combined, so that a step copies only what it may have changed.
enum tPublish
{
    PUBLISH_LIVES = 1,
    PUBLISH_BOMB = 2,
    PUBLISH_DECISION = 4,
    PUBLISH_ALL = PUBLISH_LIVES | PUBLISH_BOMB | PUBLISH_DECISION,
};

void Publish(int What = PUBLISH_ALL)
{
    tScreenHUD::tScreenHUDDS* pDS = tScreenHUD::GetDataStore();
    if (pDS == nullptr)
        return;
    const tPartyRules& r = HUDParty_Rules();
    if (What & PUBLISH_LIVES)
        PublishLives(*pDS, r);
    if (What & PUBLISH_BOMB)
        PublishBomb(*pDS, r);
    // The decision part covers the winners and the crosses, and the team icons as well.
    if ((What & PUBLISH_DECISION) == 0)
        return;
    pDS->SetInteger(HUDVar::TWon, r.IsDecided() ? 1 : 0);
    pDS->SetInteger(HUDVar::AWin, static_cast<int32_t>(r.GetAWin()));
    pDS->SetInteger(HUDVar::BWin, static_cast<int32_t>(r.GetBWin()));
    pDS->SetInteger(HUDVar::NCro, static_cast<int32_t>(r.GetCrosses()));
    PublishTeamIcons(*pDS, r);
}
} // namespace

tPartyRules& HUDParty_Rules()
{
    // The host is built first, as the argument of the constructor, and is therefore destroyed
    // after the rules that refer to it.
    static tPartyRules s_Rules(Host());
    return s_Rules;
}

void HUDParty_SetCheatRating(long Stars)
{
    HUDParty_Rules().SetCheatRating(Stars);
    Publish(PUBLISH_DECISION);
}

void HUDParty_Reset()
{
    tPartyRules& r = HUDParty_Rules();
    // The host keeps the last song's winners until this line, as the rules change them only
    // through SetWinningSlots.
    Host().m_WinningSlots = 15;
    r.ResetScores();
    const long Round = tScreenHUD::Services().GroupRound();
    if (IsSub(tMain::SUBGAMEMODE_JUDGED) || IsSub(tMain::SUBGAMEMODE_GROUPCOOP))
        r.InitJudges(Round);
    // Works out the invincibility display for time 0 before the Publish below copies it for each
    // slot.
    r.CalcInvincibleDisplay(0);
    // Set from the fifth group round on: round 4 gives 0 and round 5 gives 1.
    if (tScreenHUD::tScreenHUDDS* pDS = tScreenHUD::GetDataStore())
        pDS->SetInteger(HUDVar::SThu, Round > 4 ? 1 : 0);
    Publish();
}

void HUDParty_Open()
{
    // Done in every mode, and ahead of InitPassTheBomb, so the rest places are known before the
    // rules can ask for them or move a bomb.
    Host().FindBombs();
    if (IsSub(tMain::SUBGAMEMODE_PASSTHEBOMB))
    {
        if (tScreenHUD::tScreenHUDDS* pDS = tScreenHUD::GetDataStore())
        {
            pDS->SetInteger(HUDVar::DiBa, 0);
            pDS->SetInteger(HUDVar::DBLy, 0);
        }
        HUDParty_Rules().InitPassTheBomb();
    }
    Publish();
}

void HUDParty_Rating(long Slot, long Rating, long CurrentTime)
{
    // Last man standing counts lives after the streaks (HUDParty_Lives).
    if (IsSub(tMain::SUBGAMEMODE_LASTMANSTANDING))
        return;
    const tSingEd* pSing = tScreenHUD::GetSing();
    // The bomb is passed only on a line the sing controller rated outside its count-in.
    if (IsSub(tMain::SUBGAMEMODE_PASSTHEBOMB) && pSing == nullptr)
        return;
    const bool CountIn = pSing != nullptr && pSing->IsCountDown();
    // The streak as it stood before this line, because tScreenHUD::Score passes the rating on
    // before it counts the streak. A slot out of range has a run of 0.
    const long Run = Slot >= 0 && Slot < tScreenHUD::NUM_SLOTS ? tScreenHUD::m_PerfectsInARow[Slot] : 0;
    HUDParty_Rules().Score(Slot, Rating, CurrentTime, Run, CountIn);
    // Only the bomb is copied here; lives and decision follow with the full Publish in
    // HUDParty_SingFrame.
    Publish(PUBLISH_BOMB);
}

bool HUDParty_Lives(long Slot, long Rating, long PerfectsInARow)
{
    // In every other mode the answer is true, so the caller goes on scoring as usual.
    if (!IsSub(tMain::SUBGAMEMODE_LASTMANSTANDING))
        return true;
    // The time comes from m_LastTime, which tScreenHUD::Score sets to the current line's time
    // before it asks about lives.
    const bool Scored = HUDParty_Rules().Score(Slot, Rating, tScreenHUD::m_LastTime, PerfectsInARow, false);
    Publish(PUBLISH_LIVES);
    return Scored;
}

bool HUDParty_SingFrame(unsigned long Time, long LastTime, bool Running)
{
    tPartyRules& r = HUDParty_Rules();
    // The timers move first, so the exit test sees this frame's time, and Publish comes last so
    // that a decision reaches the store in the same frame that asks the song to stop.
    r.UpdateTime(static_cast<long>(Time), LastTime);
    const bool Stop = r.GameModeEarlyExit(Running);
    Publish();
    return Stop;
}

void HUDParty_GainFocus()
{
    HUDParty_Rules().RestartBombClock();
}

void HUDParty_PostReadInput(float FrameSeconds)
{
    // Nothing is published here, so anything in the store that the flight changes waits for the
    // next step that publishes.
    HUDParty_Rules().AnimateTheBomb(FrameSeconds);
}

void HUDParty_Update(bool SongOver)
{
    if (!IsSub(tMain::SUBGAMEMODE_PASSTHEBOMB))
        return;
    // A song sung to its end goes to the team with more lives left.
    if (SongOver)
        HUDParty_Rules().SetWinningTeamForPassTheBomb();
    else
        HUDParty_Rules().UpdatePassTheBomb();
    Publish();
}

void HUDParty_ReleasePictures()
{
    for (long Team = 0; Team < 2; ++Team)
    {
        // Only a handle held is written back: a song without pictures leaves the store as it was.
        const bool Held = TeamIcons().Handle[Team] != 0;
        // Forget zeroes the handle, which is why Held is read before it. It also empties the name,
        // so the next song looks its icons up afresh.
        TeamIcons().Forget(Team);
        tScreenHUD::tScreenHUDDS* pDS = tScreenHUD::GetDataStore();
        if (Held && pDS != nullptr)
            pDS->SetInteger(kTeamIcon[Team], 0);
    }
}

int HUDParty_GetWinningSlots()
{
    return Host().m_WinningSlots;
}

float HUDParty_JudgeFraction()
{
    return HUDParty_Rules().GetJudgePosition() / tPartyRules::JUDGE_MAX_POSITION;
}
