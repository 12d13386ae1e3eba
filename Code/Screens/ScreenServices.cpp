#include "Code/Screens/ScreenServices.h"

#include "MenuLib/MenuLib.h"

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

const tScreenServices kStandIns = {
    /* CursorScreenLeave */ Nothing,
    /* CursorScreenEnter */ NothingScreen,
    /* CursorSetCameraBoundsFromScreen */ NothingScreen,
    /* CursorGetPendingCameraMove */ [] { return s_bPendingCameraMove; },
    /* CursorSetPendingCameraMove */ [](bool b) { s_bPendingCameraMove = b; },
    /* SetUserCursorsToNoTeam */ Nothing,
    /* SetBackgroundForSeries */ NothingLong,
    /* GetBackgroundSeriesID */ Zero,
    /* ReleaseDanceMix */ Nothing,
    /* CreateMix */ Nothing,
    /* DancePausedByInputUser */ NoUser,
    /* ProfileSetSelectedProfile */ NothingLong,
    /* ProfileOpenGroupChooser */ [](void (*)(long)) {},
    /* GroupStart */ NothingLong,
    /* SelectSongReset */ Nothing,
    /* SelectSongOpen */ [](tScreenSongChoice) {},
    /* ControllerAssignOpen */ NothingBool,
    /* GameOptionsEnablePause */ NothingBool,
    /* GameOptionsClearPausedState */ Nothing,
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
}
