#include "Code/Screens/ScreenServices.h"
#include "Code/HUD/DanceMix.h"
#include "Code/Screens/HUDHandOver.h"
#include "Code/Screens/ScreenGroup.h"
#include "Code/Screens/ScreenProfile.h"

#include "MenuLib/MenuLib.h"

namespace
{
// The flag belongs to the cursor of menu user 0; until the cursors exist it is kept here.
bool s_bPendingCameraMove = false;

void Nothing() {}
void NothingLong(long) {}
void NothingScreen(tMLScreen*) {}
void OpenProfile(long Type, long Existing, const long* pAvoid, void (*pSelected)(long), bool Backing,
                 bool HighScoreFilter)
{
    tScreenProfile::Open(static_cast<tSaveSystem::tProfileType>(Type), Existing, pAvoid, pSelected, Backing,
                         HighScoreFilter);
}
void OpenGroupChooser(void (*pSelected)(long))
{
    const long avoid[tScreenProfile::NUM_AVOID] = {-1, -1, -1, -1, -1, -1, -1, -1};
    tScreenProfile::Open(tSaveSystem::PROFILE_GROUP, GetSaveData()->GetProfileShared()->GetLastUsedGroup(), avoid,
                         pSelected, false, false);
}
long Zero()
{
    return 0;
}
long NoUser()
{
    return -1;
}
bool False()
{
    return false;
}

const tScreenServices kStandIns = {
    /* CursorScreenLeave */ Nothing,
    /* CursorScreenEnter */ NothingScreen,
    /* CursorSetCameraBoundsFromScreen */ NothingScreen,
    /* CursorGetPendingCameraMove */ [] { return s_bPendingCameraMove; },
    /* CursorSetPendingCameraMove */ [](bool b) { s_bPendingCameraMove = b; },
    /* SetUserCursorsToNoTeam */ Nothing,
    /* SetBackgroundForSeries */ NothingLong,
    /* GetBackgroundSeriesID */ Zero,
    /* GetMenuBackground */ []() -> tMLScreen* { return nullptr; },
    /* ReleaseDanceMix */ DanceMix_Release,
    /* CreateMix */ DanceMix_Create,
    /* DancePausedByInputUser */ NoUser,
    /* ProfileSetSelectedProfile */ tScreenProfile::SetSelectedProfile,
    /* ProfileOpenGroupChooser */ OpenGroupChooser,
    /* GroupStart */ tScreenGroup::Start,
    /* ProfileOpen */ OpenProfile,
    /* GroupIsTalentShowIndex */ tScreenGroup::IsTalentShowIndex,
    // Without the game state no song is loaded.
    /* LoadSong */ Nothing,
    /* IsSongLoaded */ False,
    /* BlurGetValue */ [] { return 0.0f; },
    /* HUDOpen */ HUDHandOver_OpenHUD,
};

tScreenServices s_Services = kStandIns;
} // namespace

tScreenServices& ScreenServices_Get()
{
    return s_Services;
}

const tScreenServices& ScreenServices_StandIns()
{
    return kStandIns;
}

void ScreenServices_Reset()
{
    s_Services = kStandIns;
    s_bPendingCameraMove = false;
}
