#include "Code/Screens/ScreenServices.h"
#include "Code/HUD/DanceMix.h"

#include "MenuLib/MenuLib.h"
#include "Platform/OS/OS.h"

namespace
{
// The flag belongs to the cursor of menu user 0; until the cursors exist it is kept here.
bool s_bPendingCameraMove = false;

void Nothing() {}
void NothingBool(bool) {}
void NothingLong(long) {}
void NothingScreen(tMLScreen*) {}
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
bool True()
{
    return true;
}
void NothingSong(tSong*) {}

// Until the HUD is in the game the song ends on the loading page; the development build says so once a load for
// whoever watches its output.
bool s_bHUDReported = false;
void LoadSongStandIn()
{
    s_bHUDReported = false;
}
void HUDStandIn()
{
    if (ZQ_DEVTOOLS && !s_bHUDReported)
        OSReport("menus: the song is loaded and the HUD takes over\n");
    s_bHUDReported = true;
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
    /* ReleaseDanceMix */ DanceMix_Release,
    /* CreateMix */ DanceMix_Create,
    /* DancePausedByInputUser */ NoUser,
    /* ProfileSetSelectedProfile */ NothingLong,
    /* ProfileOpenGroupChooser */ [](void (*)(long)) {},
    /* GroupStart */ NothingLong,
    /* GameOptionsEnablePause */ NothingBool,
    /* GameOptionsClearPausedState */ Nothing,
    /* ProfileOpen */ [](long, long, const long*, void (*)(long), bool, bool) {},
    /* RehearseSelectedSong */ NothingSong,
    /* JukeboxSelectedSong */ NothingSong,
    /* JukeboxIsRepeating */ False,
    /* JukeboxIsVideoLoaded */ False,
    /* JukeboxOpen */ Nothing,
    /* RehearseIsPaused */ False,
    /* GroupIsTalentShowIndex */ Zero,
    /* ShapeUpGetProfile */ []() -> tProfile* { return nullptr; },
    /* ShapeUpCountValidFitnessSongs */ []() -> const char* { return nullptr; },
    /* OptionsGetScrollingOn */ False,
    /* CheatDisplayDebugActive */ False,
    /* LoadSong */ LoadSongStandIn,
    /* IsSongLoaded */ True,
    /* BlurGetValue */ [] { return 0.0f; },
    /* HUDOpen */ HUDStandIn,
};

tScreenServices s_Services = kStandIns;
} // namespace

tScreenServices& ScreenServices_Get()
{
    return s_Services;
}

void ScreenServices_Reset()
{
    s_Services = kStandIns;
    s_bPendingCameraMove = false;
    s_bHUDReported = false;
}
