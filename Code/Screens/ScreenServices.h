// The services of the rest of the game that the screens call and that are not in the game yet: the
// pointer cursors with the menu camera, the menu backgrounds, the dance mix and the screens still to come
// (profiles, song selection, player setup, group career, pause menu). Each is one entry of a table of functions,
// reached through ScreenServices_Get(); the table starts with stand-ins that do what the game can do without the
// service (mostly nothing). When a service lands, its calls go to it directly and its entries go, as the save
// system's, the song catalogue's, the sound manager's and the start-of-game flow's have. Tests set entries to watch the calls and to play the
// services' answers.
#pragma once

class tMLScreen;

// Which song selection a mode of the main menu or a mode choice opens.
enum tScreenSongChoice : int
{
    SCREENSONGCHOICE_NORMAL = 0,   // no callback, normal mode
    SCREENSONGCHOICE_REHEARSE = 1, // the rehearse screen's callback, normal mode
    SCREENSONGCHOICE_JUKEBOX = 2,  // the jukebox's callback, jukebox mode
};

struct tScreenServices
{
    // ---- the pointer cursor of menu user 0 and the menu camera ----
    void (*CursorScreenLeave)();
    void (*CursorScreenEnter)(tMLScreen* pScreen);
    void (*CursorSetCameraBoundsFromScreen)(tMLScreen* pScreen);
    bool (*CursorGetPendingCameraMove)();
    void (*CursorSetPendingCameraMove)(bool Pending);
    // Every user's cursor belongs to no team.
    void (*SetUserCursorsToNoTeam)();

    // ---- menu backgrounds ----
    void (*SetBackgroundForSeries)(long Series);
    long (*GetBackgroundSeriesID)();

    // ---- the dance mix ----
    void (*ReleaseDanceMix)();
    void (*CreateMix)();
    // The input user who paused the dance session, or -1 (also without a dance session).
    long (*DancePausedByInputUser)();

    // ---- screens of other issues ----
    void (*ProfileSetSelectedProfile)(long Profile);
    // The group profile chooser, starting on the last group used and avoiding none; pSelected gets the chosen
    // group's index, or a negative one for back.
    void (*ProfileOpenGroupChooser)(void (*pSelected)(long Index));
    // The group career starts with that group profile.
    void (*GroupStart)(long Index);
    // Forgets the callback and mode that an earlier mode left in the song selection.
    void (*SelectSongReset)();
    void (*SelectSongOpen)(tScreenSongChoice Choice);
    void (*ControllerAssignOpen)(bool KeepAssignments);
    void (*GameOptionsEnablePause)(bool Enable);
    void (*GameOptionsClearPausedState)();
};

tScreenServices& ScreenServices_Get();
// Every entry back to its stand-in.
void ScreenServices_Reset();
