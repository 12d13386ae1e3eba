// The game behind the results: the modes, rounds and tally of tMain, the player setup the singing layer reads, the
// player profiles of the save system, the achievements, the save and the sound manager.
#include "Code/Screens/ScreenResults.h"

#include "Code/Achievements/Trophies.h"
#include "Code/Audio/SoundEntity.h"
#include "Code/Audio/SoundManager.h"
#include "Code/HUD/DanceMix.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/SaveGame/Profile.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenGroup.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/VoiceKit/SingServices.h"
#include "ZQSys/ZQSys.h"
#include "ZQText/ZQText.h"

namespace
{
// The player profile each slot sings with (its first member); the player setup sets them. -1: none.
long s_SlotProfile[4] = {-1, -1, -1, -1};

// Most calls forward straight to the game's singletons. The profile calls go through Profile(),
// which turns a slot into a player profile or null, so a slot without a profile gets a neutral
// answer instead of a crash. The one thing the object keeps itself is the handle of the running
// count-up sound.
class tResultsGameHost : public tScreenResults::tHost
{
  public:
    uint32_t Now() override { return ZQSys_GetTime(); }
    long RootGameMode() override { return tMain::Get().GetRootGameMode(); }
    long SubGameMode() override { return tMain::Get().GetSubGameMode(); }
    // The mix the HUD sings its four stages from.
    bool InDanceMix() override { return DanceMix_Get() != nullptr; }
    long GetRound() override { return tMain::Get().GetRound(); }
    long GetNumRounds() override { return tMain::Get().GetNumRounds(); }
    // Masking with 1 keeps the team index at 0 or 1: team 3 reads team 1's tally. SetTeamWins
    // folds its index the same way, so a read and a write with the same number meet the same team.
    long GetTeamWins(long Team) override { return tMain::Get().GetTeamWins(Team & 1); }
    void SetTeamWins(long Team, long Wins) override { tMain::Get().SetTeamWins(Team & 1, Wins); }
    long GetDifficulty() override { return tMain::Get().GetDifficulty(); }
    long GetSongID() override
    {
        const tSong* pSong = tMain::Get().GetSong();
        return pSong != nullptr ? pSong->GetID() : -1;
    }
    bool IsActive(long Slot) override { return tSingServices::Get().IsActive(Slot); }
    bool IsBacking(long Slot) override { return tSingServices::Get().IsBacking(Slot); }
    bool HasActiveProfile(long Slot) override
    {
        const tProfile* p = Profile(Slot);
        // A profile can be found and still not be in use. The score calls below test only for
        // null, so a caller that cares about use has to ask here first.
        return p != nullptr && p->IsActive();
    }
    long GetProfileScore(long Slot, long SongID, bool Backing, long Difficulty) override
    {
        const tProfile* p = Profile(Slot);
        // Without a profile the best score reads as 0, which looks the same as a stored 0;
        // HasActiveProfile tells the two apart.
        return p != nullptr ? p->GetScore(SongID, Backing, Difficulty) : 0;
    }
    void SetProfileScoreAndPercent(long Slot, long SongID, bool Backing, long Difficulty, long Score,
                                   long Percent) override
    {
        // For a slot without a profile the result is dropped silently, and the caller gets no sign
        // of it.
        if (tProfile* p = Profile(Slot))
            p->SetScoreAndPercent(SongID, Backing, Difficulty, Score, Percent);
    }
    void SetBackingAndLeadCompleted(long Slot, long SongID) override
    {
        if (tProfile* p = Profile(Slot))
            p->SetBackingAndLeadCompleted(SongID);
    }
    long GetShapeUpPercent(long Slot) override
    {
        tProfile* p = Profile(Slot);
        const tShapeUpDay* pDay = p != nullptr ? p->GetDay(p->GetTodayInDaysSinceZero()) : nullptr;
        // A target of zero or less counts as no programme day, which also keeps the division below
        // from dividing by zero.
        if (pDay == nullptr || pDay->m_TargetPerSession <= 0)
            return -1;
        // Multiplying first keeps the precision: an energy of 150 against a target of 400 gives
        // 15000 / 400, returned as 37. Nothing caps the figure, so 500 against 400 gives 125.
        return pDay->m_Energy * 100 / pDay->m_TargetPerSession;
    }
    bool RehearsingWholeSong() override
    {
        // The rehearse screen's choice; the singing layer holds the range it chose.
        const tSingServices& s = tSingServices::Get();
        // Both ends must match: a range that starts at 0 but stops early is not the whole song.
        return s.RehearseStart == 0 && s.RehearseEnd == tSingServices::WHOLE_SONG_END;
    }
    void Unlock(long Achievement) override
    {
        // The id is cast without a range check, so the ACH_ constants in the header must keep the
        // values of tTrophies' enumerators.
        tTrophies::Get().Unlock(static_cast<tTrophies::tAchievements>(Achievement));
    }
    void SaveProgress() override
    {
        if (tSaveSystem* pSave = GetSaveData())
            pSave->SaveProgress(true);
    }
    void PlaySound(const char* pName) override { ScreenUtil_PlaySound(pName); }
    void StartCountUpSound() override
    {
        // A sound still running is stopped first; otherwise the new handle would overwrite the old
        // one and nothing could stop that sound any more.
        StopCountUpSound();
        m_pCountUp = tSoundManager::PlaySound("countup", false, true, tSoundManager::MENU_SOUND_VOLUME);
    }
    void StopCountUpSound() override
    {
        // The test lets a stop come without a start. The handle's address is passed so that it can
        // be nulled along with the stop.
        if (m_pCountUp != nullptr)
            tSoundEntity::SafeAutomatedStopAndNull(&m_pCountUp, 100);
    }
    // A caller that waits for the blur goes on at once.
    bool BlurAtTarget() override { return true; }
    const char* ProfileName(long Slot) override { return tScreenControllerAssign::GetProfileName(Slot, 0); }
    long ControllerNumber(long Slot) override { return tScreenControllerAssign::GetControllerNumber(Slot, 0); }
    unsigned long ControllerColour(long Slot) override { return tScreenControllerAssign::GetControllerColour(Slot, 0); }
    long ControllerColourID(long Slot) override
    {
        // Goes by way of the controller: the slot's first member gives the controller number, and
        // that number gives the colour id.
        return tMain::Get().GetControllerColourID(tScreenControllerAssign::GetControllerNumber(Slot, 0));
    }
    long SlotColourID(long Slot) override { return tScreenControllerAssign::GetSlotColourID(Slot); }
    unsigned long ColourFromID(long ColourID) override { return tMain::GetColourFromStyle(ColourID); }
    const char* Message(const char* pKey, const char* pArg) override
    {
        const tZQText* pTable = tMain::Get().GetMainText();
        // Before the main text is there, the key itself is returned, so the caller still has
        // something to show.
        if (pTable == nullptr)
            return pKey;
        return pArg != nullptr ? pTable->MessageToString(pKey, pArg) : pTable->MessageLookUp(pKey);
    }
    void SetRoleVar(long Slot) override { tScreenControllerAssign::SetRoleVar(Slot); }
    void NextRound() override { tMain::Get().NextRound(); }
    void HideGroupQuitButton() override { tScreenGroup::HideQuitButton(); }

  private:
    static tProfile* Profile(long Slot)
    {
        // The order matters: the slot's range is tested before it indexes the array, and the save
        // data is looked at only for a slot that has a profile.
        if (Slot < 0 || Slot > 3 || s_SlotProfile[Slot] < 0 || GetSaveData() == nullptr)
            return nullptr;
        return GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, s_SlotProfile[Slot]);
    }
    tSoundEntity* m_pCountUp = nullptr;
};
} // namespace

tScreenResults::tHost& ScreenResults_GameHost()
{
    // Built on the first call and kept until the program ends, so the sound handle survives from
    // one call to the next. Callers borrow the reference and must not delete it.
    static tResultsGameHost s_Host;
    return s_Host;
}

void ScreenResults_SetSlotProfile(long Slot, long ProfileIndex)
{
    // Slots outside 0 to 3 are ignored. Profile() reads the array afresh on each call, so a change
    // applies from the next query on, and a negative index takes the profile away again.
    if (Slot >= 0 && Slot < 4)
        s_SlotProfile[Slot] = ProfileIndex;
}
