// Scoring of rated units, the shown values eased towards them, ratings, team values, mix percentages, the reset at
// the start of a song (or of the next song of a mix) and the per-verse rating record.
#include "Code/Achievements/Trophies.h"
#include "Code/HUD/DanceMix.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Sing/SingEd.h"
#include "Code/Sing/Verses.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBaseControl.h"

#include <cmath>
#include <cstdio>

tGestureSet::tRating tScreenHUD::m_PerfectGoodOk[NUM_SLOTS] = {tGestureSet::RATING_NONE, tGestureSet::RATING_NONE,
                                                               tGestureSet::RATING_NONE, tGestureSet::RATING_NONE};
long tScreenHUD::m_Rating[NUM_SLOTS] = {};
// The exact score. m_DisplayScore follows it in steps made by EaseDisplayValues, and the team
// score is built from the shown value.
float tScreenHUD::m_fScore[NUM_SLOTS] = {};
float tScreenHUD::m_DisplayScore[NUM_SLOTS] = {};
float tScreenHUD::m_DisplayRating[NUM_SLOTS] = {};
// The rating sum of a song sung perfectly, the divisor of each percentage; 0 means not known yet,
// and the percentages are then 0.
long tScreenHUD::m_MaxRating[NUM_SLOTS] = {};
long tScreenHUD::m_TotalMaxRating[NUM_SLOTS] = {};
// Counted before the last man standing check, while the two consecutive counters below are counted
// after it, so a slot without lives can move this one alone. It carries on from one song of a mix
// to the next.
long tScreenHUD::m_PerfectsInARow[NUM_SLOTS] = {};
long tScreenHUD::m_RunLength[NUM_SLOTS] = {};
long tScreenHUD::m_BestRun[NUM_SLOTS] = {};
long tScreenHUD::m_NumOK[NUM_SLOTS] = {};
long tScreenHUD::m_NumGood[NUM_SLOTS] = {};
long tScreenHUD::m_NumPerfect[NUM_SLOTS] = {};
long tScreenHUD::m_NumGolds[NUM_SLOTS] = {};
long tScreenHUD::m_NumConsecutivePerfect[NUM_SLOTS] = {};
long tScreenHUD::m_NumConsecutiveNoBads[NUM_SLOTS] = {};
long tScreenHUD::m_MovesDone[NUM_SLOTS] = {};
long tScreenHUD::m_BestScore[NUM_SLOTS] = {};
// Whole percentages of the mix songs already finished; m_MixRatingSongIndex tells how many are
// filled in.
float tScreenHUD::m_MixRatings[NUM_SLOTS][NUM_MIX_SONGS] = {};
long tScreenHUD::m_MixRatingSongIndex = 0;
long tScreenHUD::m_LastTime = 0;
float tScreenHUD::m_ShapeUpForceTotal[NUM_SLOTS] = {};
// Times of the last streak start and streak end, -1 for none yet. Two slots rated at the same time
// then share one sound.
long tScreenHUD::s_MultiTime = -1;
long tScreenHUD::s_MultiEndTime = -1;
// The verse being sung, shared by the slots, or -1 when the song has no verses. m_VersePos is the
// verse each slot's ratings are booked in.
long tScreenHUD::m_VerseIndex = -1;
long tScreenHUD::m_NumVerses = 0;
tScreenHUD::tVersePercentage* tScreenHUD::m_pVerseArray[NUM_SLOTS] = {};
long tScreenHUD::m_VersePos[NUM_SLOTS] = {};

namespace
{
bool StreakSoundsAllowed()
{
    const tSingServices& s = tSingServices::Get();
    return s.RootGameMode != tMain::ROOTGAMEMODE_GROUP && s.RootGameMode != tMain::ROOTGAMEMODE_SHAPE &&
           s.SubGameMode != tMain::SUBGAMEMODE_PASSTHEBOMB;
}

// Both slots of the team active: 1; a lone singer's values count double.
long TeamFactor(long Team)
{
    const tSingServices& s = tSingServices::Get();
    return s.IsActive(2 * Team) && s.IsActive(2 * Team + 1) ? 1 : 2;
}

// Null without a current song, and possibly null with one, so each user checks it.
const tVerses* CurrentVerses()
{
    const tSong* pSong = tMain::Get().GetSong();
    return pSong != nullptr ? pSong->GetVerses() : nullptr;
}
} // namespace

bool tScreenHUD::SlotActive(long Slot)
{
    return tSingServices::Get().IsActive(Slot);
}

tTivrelBase* tScreenHUD::Driver()
{
    // What a load still running builds is not looked at.
    return m_pSing != nullptr && m_pSing->IsLoadDone() ? m_pSing->GetTivrelMgr() : nullptr;
}

// Takes one rated unit through the party rules, the streak, the lives, the totals and the verse
// record, in that order. The early returns decide how far it gets: a slot out of range still
// counts as a rated line, and an unrated line still reaches the party rules but neither breaks a
// streak nor scores.
void tScreenHUD::Score(long Slot, tGestureSet::tRating Rating, long Points, long CurrentTime, unsigned char nGoldNotes)
{
    LineRated();
    if (Slot < 0 || Slot >= NUM_SLOTS)
        return;
    Services().PartyRating(Slot, Rating, CurrentTime);
    m_LastTime = CurrentTime;
    // Once the contest is decided no more score is added, though the party rules and m_LastTime
    // have already had this line.
    if (GetDS(HUDVar::TWon) == 1)
        return;
    if (Rating == tGestureSet::RATING_NONE)
        return;

    if (Rating == tGestureSet::RATING_PERFECT)
    {
        // The test is for exactly 3, so a longer streak does not start the sound again. The time
        // is noted even in modes where the sound is not allowed.
        if (++m_PerfectsInARow[Slot] == 3 && s_MultiTime != CurrentTime)
        {
            s_MultiTime = CurrentTime;
            if (StreakSoundsAllowed())
                Services().PlaySound("multi", false);
        }
    }
    else
    {
        // Has to look at the streak before it is zeroed below; only one that had reached 3 has an
        // end to announce.
        if (m_PerfectsInARow[Slot] >= 3 && s_MultiEndTime != CurrentTime)
        {
            s_MultiEndTime = CurrentTime;
            if (StreakSoundsAllowed())
                Services().PlaySound("multiend", false);
        }
        m_PerfectsInARow[Slot] = 0;
    }

    // Asked after the streak is updated, as the rules are given the new count. A refused line
    // keeps its effect on the streak but adds no score, counts or verse rating.
    if (tSingServices::Get().SubGameMode == tMain::SUBGAMEMODE_LASTMANSTANDING &&
        !Services().PartyLives(Slot, Rating, m_PerfectsInARow[Slot]))
        return;

    KillAnim(Slot);
    m_PerfectGoodOk[Slot] = Rating;
    m_Rating[Slot] += Rating;

    // The streak already includes this line, so the third perfect itself counts double: three
    // perfects of 100 points give 100 + 100 + 200 = 400.
    const long k = m_PerfectsInARow[Slot] >= 3 ? 2 : 1;
    // The score needs the driver's normalizer and stays as it is without one; the counters below
    // go on regardless.
    if (tTivrelBase* pDriver = Driver())
        m_fScore[Slot] += float(Points * k) * pDriver->GetPlayerNormalizer(static_cast<unsigned char>(Slot));

    if (Rating == tGestureSet::RATING_PERFECT)
    {
        // Each further perfect after the tenth asks for the unlock again.
        if (++m_NumConsecutivePerfect[Slot] >= 10)
            Services().Unlock(tTrophies::ACH_FLAWLESS_VOICE);
    }
    else
        m_NumConsecutivePerfect[Slot] = 0;
    // Any rating but a miss keeps this count going, since unrated lines have already returned.
    if (Rating != tGestureSet::RATING_MISS)
    {
        if (++m_NumConsecutiveNoBads[Slot] >= 20)
            Services().Unlock(tTrophies::ACH_MR_CONSISTENT);
    }
    else
        m_NumConsecutiveNoBads[Slot] = 0;

    m_NumGolds[Slot] += nGoldNotes;
    for (unsigned char g = 0; g < nGoldNotes; ++g)
        Services().GoldenNote(Slot);

    switch (Rating)
    {
    case tGestureSet::RATING_OK:
        ++m_NumOK[Slot];
        m_RunLength[Slot] = 0;
        break;
    case tGestureSet::RATING_GOOD:
        ++m_NumGood[Slot];
        m_RunLength[Slot] = 0;
        break;
    case tGestureSet::RATING_PERFECT:
        ++m_NumPerfect[Slot];
        if (++m_RunLength[Slot] > m_BestRun[Slot])
            m_BestRun[Slot] = m_RunLength[Slot];
        break;
    default:
        m_RunLength[Slot] = 0;
        break;
    }
    ++m_MovesDone[Slot];
    // Sums the points with the streak factor but without the normalizer, so it is not comparable
    // with m_fScore.
    m_BestScore[Slot] += Points * k;

    // The verse pointer never leaves the song's verses: past the last verse's end it stays on the last.
    if (m_VerseIndex >= 0 && m_VerseIndex < m_NumVerses)
    {
        // Booked before the verse can move on below, so the line that shows the verse is over
        // still counts in it.
        if (m_pVerseArray[Slot] != nullptr && m_VersePos[Slot] < m_NumVerses)
            m_pVerseArray[Slot][m_VersePos[Slot]].nRating += Rating;
        const tVerses* pVerses = CurrentVerses();
        if (pVerses != nullptr && m_pSing != nullptr && m_VerseIndex + 1 < m_NumVerses &&
            m_VerseIndex < pVerses->GetNumVerses())
        {
            const tVerses::tVerse& Verse = pVerses->GetVerse(m_VerseIndex);
            // A verse that starts at 10000 and lasts 5000 is left at 15001, not at 15000. At most
            // one verse is passed per rated line, and the slots' positions move on together.
            if (long(m_pSing->GetGameTime()) > Verse.m_StartTime + Verse.m_Length)
            {
                ++m_VerseIndex;
                for (long s = 0; s < NUM_SLOTS; ++s)
                    if (m_VersePos[s] + 1 < m_NumVerses)
                        ++m_VersePos[s];
            }
        }
    }
    ProcessScreen();
}

// Moves a shown value one step up towards its target, by Speed times the natural logarithm of the
// distance: at speed 10 and distance 100 the step is about 46, and the next, from 54 away, about
// 40. The step is per call, not per second.
float tScreenHUD::UpdateValue(long Destination, float Current, float Speed)
{
    const float Target = float(Destination);
    // A value above its target drops to it at once; only rises are eased.
    if (Target < Current)
        Current = Target;
    const float d = Target - Current;
    if (d <= 0.0f)
        return Current;
    float Step = Speed * std::log(d);
    // At a distance of 1 or less the logarithm is zero or negative, so without this floor the
    // value would never arrive.
    if (Step <= 0.2f)
        Step = 0.2f;
    // Stops at the target, as a step can be longer than the distance left.
    return Current + Step > Target ? Target : Current + Step;
}

bool tScreenHUD::EaseDisplayValues()
{
    bool Changed = false;
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
    {
        const float k = m_PerfectsInARow[Slot] >= 3 ? 2.0f : 1.0f;
        // The target is the score cut to a whole number, so the shown value comes to rest there
        // and Changed can become false. A streak of 3 or more doubles the speed.
        const float Score = UpdateValue(long(m_fScore[Slot]), m_DisplayScore[Slot], 10.0f * k);
        const float Rating = UpdateValue(m_Rating[Slot], m_DisplayRating[Slot], 0.25f);
        Changed = Changed || Score != m_DisplayScore[Slot] || Rating != m_DisplayRating[Slot];
        m_DisplayScore[Slot] = Score;
        m_DisplayRating[Slot] = Rating;
    }
    return Changed;
}

// Percentage of the shown rating, rounded down: 30 of 48 gives 62. In a mix each song weighs a
// fifth, so 62 now with 80 and 70 before gives 12.4 + 16 + 14, shown as 42; songs still to come
// count as 0.
long tScreenHUD::GetRating(long Slot)
{
    if (Slot < 0 || Slot >= NUM_SLOTS || m_MaxRating[Slot] == 0)
        return 0;
    long p = long(100.0f * m_DisplayRating[Slot] / float(m_MaxRating[Slot]));
    if (DanceMix_Get() != nullptr)
    {
        float Sum = 0.2f * float(p);
        for (long i = 0; i < m_MixRatingSongIndex && i < NUM_MIX_SONGS; ++i)
            Sum += 0.2f * m_MixRatings[Slot][i];
        p = long(Sum);
    }
    return p;
}

long tScreenHUD::GetTeamScore(long Team)
{
    if (Team < 0 || Team > 1)
        return 0;
    // A pair with 3000 and 2500 has 5500, while a lone singer with 3000 has 6000.
    return long(float(TeamFactor(Team)) * (m_DisplayScore[2 * Team] + m_DisplayScore[2 * Team + 1]));
}

long tScreenHUD::GetTeamRating(long Team)
{
    if (Team < 0 || Team > 1)
        return 0;
    // A sum, not an average: 60 and 80 give 140, and a lone 60 gives 120.
    return TeamFactor(Team) * (GetRating(2 * Team) + GetRating(2 * Team + 1));
}

// Returns -1 when there is no mix, the slot is out of range or the song has not been reached, so
// that a real 0 can be told apart.
long tScreenHUD::GetMixPercent(long Slot, long Song)
{
    const tDanceMix* pMix = DanceMix_Get();
    if (pMix == nullptr || Slot < 0 || Slot >= NUM_SLOTS || Song < 0 || Song > pMix->GetCurrentSongIndex())
        return -1;
    // A song not yet filed by ResetScores is still running, so its percentage is worked out from
    // the live rating.
    if (Song >= m_MixRatingSongIndex)
        return m_MaxRating[Slot] != 0 ? long(100.0f * m_DisplayRating[Slot] / float(m_MaxRating[Slot])) : 0;
    return long(m_MixRatings[Slot][Song]);
}

long tScreenHUD::GetShapeUpScore(long Slot)
{
    return Slot >= 0 && Slot < NUM_SLOTS ? static_cast<long>(m_ShapeUpForceTotal[Slot] + 0.5f) : 0;
}

// Four rating points for each perfect the driver says is possible: 12 give 48. Without a loaded
// driver the old maximum stays.
void tScreenHUD::CalculateMaxRating()
{
    tTivrelBase* pDriver = Driver();
    if (pDriver == nullptr)
        return;
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
        m_MaxRating[Slot] = 4 * long(pDriver->GetSongMaxPerfects(static_cast<unsigned char>(Slot)));
}

// Has two paths. For a later song of a mix it files the finished song's percentage and restarts
// only the rating, so score, streak and counters carry on; otherwise everything goes back to the
// start.
void tScreenHUD::ResetScores()
{
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
        SetDS(HUDVar::Con[Slot], SlotActive(Slot) ? Services().ControllerNumber(Slot) : 0);
    const long Sub = tSingServices::Get().SubGameMode;
    SetDS(HUDVar::SCHu,
          Sub == tMain::SUBGAMEMODE_CLASSIC || Sub == tMain::SUBGAMEMODE_MIX || Sub == tMain::SUBGAMEMODE_KNOWYOURSONG
              ? 1
              : 0);
    const tDanceMix* pMix = DanceMix_Get();
    if (pMix != nullptr && pMix->GetCurrentSongIndex() != 0)
    {
        for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
        {
            // Still the finished song's maximum: CalculateMaxRating replaces it only at the end of
            // this method.
            m_TotalMaxRating[Slot] += m_MaxRating[Slot];
            // Must be read before the shown rating is zeroed below. The cast drops the fraction,
            // so 62.5 is kept as 62.
            if (m_MixRatingSongIndex < NUM_MIX_SONGS)
                m_MixRatings[Slot][m_MixRatingSongIndex] =
                    m_MaxRating[Slot] != 0 ? float(long(100.0f * m_DisplayRating[Slot] / float(m_MaxRating[Slot])))
                                           : 0.0f;
            m_DisplayRating[Slot] = 0.0f;
            m_Rating[Slot] = 0;
        }
        // Moved on after the loop, so that the slots all file under the same song.
        if (m_MixRatingSongIndex < NUM_MIX_SONGS)
            ++m_MixRatingSongIndex;
    }
    else
    {
        for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
        {
            KillAnim(Slot);
            m_Rating[Slot] = 0;
            m_fScore[Slot] = m_DisplayScore[Slot] = m_DisplayRating[Slot] = 0.0f;
            m_PerfectsInARow[Slot] = 0;
            m_RunLength[Slot] = m_BestRun[Slot] = m_NumGolds[Slot] = 0;
            m_NumOK[Slot] = m_NumGood[Slot] = m_NumPerfect[Slot] = 0;
            m_NumConsecutivePerfect[Slot] = m_NumConsecutiveNoBads[Slot] = 0;
            m_MovesDone[Slot] = m_BestScore[Slot] = 0;
            m_ActiveMember[Slot] = 0;
            m_MemberChangeTimer[Slot] = MEMBER_SHOW_S;
            m_TotalMaxRating[Slot] = 0;
            m_ShapeUpForceTotal[Slot] = 0.0f;
            for (float& r : m_MixRatings[Slot])
                r = 0.0f;
        }
        m_LastTime = 0;
        m_MixRatingSongIndex = 0;
        s_MultiTime = s_MultiEndTime = -1;
        Services().PartyReset();
        UpdatePositionMarkers(false);
        // Clearing TWon matters most here, because Score turns lines away for as long as it is 1.
        for (int32_t Id : {HUDVar::ASco, HUDVar::BSco, HUDVar::ARat, HUDVar::ARaM, HUDVar::BRat, HUDVar::BRaM,
                           HUDVar::TWon, HUDVar::AWin, HUDVar::BWin, HUDVar::NCro})
            SetDS(Id, 0);
        SetDS(HUDVar::ARaP, 4);
        SetDS(HUDVar::BRaP, 4);
    }
    // A new song's gold notes each start the gold animation, whichever note started it last in the song before (the
    // same song sung again ends its notes at the same times).
    for (float& rTrigger : s_GoldTrigger)
        rTrigger = 0.0f;
    ClearTraces();
    CalculateMaxRating();
}

// Builds an empty record per slot for the current song's verses. AddRatablePage then fills in the
// maxima, and StartVerseRecords sets the positions before singing starts.
void tScreenHUD::CreateVerseCache()
{
    ReleaseVerseCache();
    const tVerses* pVerses = CurrentVerses();
    m_NumVerses = pVerses != nullptr ? pVerses->GetNumVerses() : 0;
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
    {
        // The empty parentheses zero the ratings and maxima of the new records.
        m_pVerseArray[Slot] = m_NumVerses > 0 ? new tVersePercentage[m_NumVerses]() : nullptr;
        m_VersePos[Slot] = 0;
    }
    m_VerseIndex = m_NumVerses > 0 ? 0 : -1;
}

// Can be called again without records, since the pointers are null by then. The count of 0 and the
// index of -1 keep Score out of the verse records.
void tScreenHUD::ReleaseVerseCache()
{
    for (long Slot = 0; Slot < NUM_SLOTS; ++Slot)
    {
        delete[] m_pVerseArray[Slot];
        m_pVerseArray[Slot] = nullptr;
        m_VersePos[Slot] = 0;
    }
    m_NumVerses = 0;
    m_VerseIndex = -1;
}

long tScreenHUD::GetVerseRating(long Slot, long Verse)
{
    if (Slot < 0 || Slot >= NUM_SLOTS || m_pVerseArray[Slot] == nullptr || Verse < 0 || Verse >= m_NumVerses)
        return 0;
    return m_pVerseArray[Slot][Verse].nRating;
}

long tScreenHUD::GetVerseMaxRating(long Slot, long Verse)
{
    if (Slot < 0 || Slot >= NUM_SLOTS || m_pVerseArray[Slot] == nullptr || Verse < 0 || Verse >= m_NumVerses)
        return 0;
    return m_pVerseArray[Slot][Verse].nMaxRating;
}

// The result tells whether the slot has a record at all; a verse out of range still returns true,
// with both values 0.
bool tScreenHUD::GetVerseRecord(long Slot, long Verse, long& rRating, long& rMaxRating)
{
    rRating = rMaxRating = 0;
    if (Slot < 0 || Slot >= NUM_SLOTS || m_pVerseArray[Slot] == nullptr)
        return false;
    if (Verse >= 0 && Verse < m_NumVerses)
    {
        rRating = m_pVerseArray[Slot][Verse].nRating;
        rMaxRating = m_pVerseArray[Slot][Verse].nMaxRating;
    }
    return true;
}

// Adds one perfect to the maximum of the verse a page belongs to. The search uses the slot's
// m_VersePos and only moves forward, so a slot's pages must be added in order of their start
// times.
void tScreenHUD::AddRatablePage(long Slot, unsigned long PageStart)
{
    const tVerses* pVerses = CurrentVerses();
    if (Slot < 0 || Slot >= NUM_SLOTS || m_pVerseArray[Slot] == nullptr || pVerses == nullptr)
        return;
    // A page counts in the verse it starts in.
    long& rVerse = m_VersePos[Slot];
    // The end is not part of a verse: with a verse from 0 to 10000, a page at 10000 counts in the
    // next one. Pages after the last verse stay with the last.
    while (rVerse + 1 < m_NumVerses && rVerse < pVerses->GetNumVerses() &&
           long(PageStart) >= pVerses->GetVerse(rVerse).m_StartTime + pVerses->GetVerse(rVerse).m_Length)
        ++rVerse;
    m_pVerseArray[Slot][rVerse].nMaxRating += tGestureSet::RATING_PERFECT;
}

// Sets the shared index and the slots' positions to the last verse that has started by SongTime:
// with starts at 0, 20000 and 40000, a time of 25000 gives verse 1. It also undoes the moves
// AddRatablePage made while counting, so it has to come after the pages are added.
void tScreenHUD::StartVerseRecords(unsigned long SongTime)
{
    const tVerses* pVerses = CurrentVerses();
    long First = 0;
    if (pVerses != nullptr)
        while (First + 1 < m_NumVerses && First + 1 < pVerses->GetNumVerses() &&
               pVerses->GetVerse(First + 1).m_StartTime <= long(SongTime))
            ++First;
    m_VerseIndex = m_NumVerses > 0 ? First : -1;
    for (long& rPos : m_VersePos)
        rPos = m_NumVerses > 0 ? First : 0;
}

// Replaces the maximum, where AddRatablePage adds to it; a slot or verse without a record is
// ignored.
void tScreenHUD::SetVerseMaxRating(long Slot, long Verse, long Max)
{
    if (Slot >= 0 && Slot < NUM_SLOTS && m_pVerseArray[Slot] != nullptr && Verse >= 0 && Verse < m_NumVerses)
        m_pVerseArray[Slot][Verse].nMaxRating = Max;
}
