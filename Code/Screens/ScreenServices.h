// The services of the rest of the game that the screens call: the shell's (the pointer cursors with the menu camera,
// the menu backgrounds and blur, the song's load, whose entries the shell's start-up sets, since the screens' module
// cannot link the shell's) and the screens' own that the screens reach through the table (the dance mix, profiles,
// group career, the HUD). Each is one entry of a table of functions, reached through ScreenServices_Get(); the table
// starts with stand-ins that do what the game can do without the service (mostly nothing). When a service lands, its
// calls go to it directly and its entries go, as the save system's, the song catalogue's, the sound manager's, the
// start-of-game flow's, the jukebox's, the pause menu's and the cheats' have. Tests set entries to watch the calls and
// to play the services' answers.
#pragma once

class tMLScreen;
class tProfile;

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
    // The background screen at the bottom of the menus' stack, or null before there is one.
    tMLScreen* (*GetMenuBackground)();

    // ---- the dance mix ----
    void (*ReleaseDanceMix)();
    void (*CreateMix)();
    // The input user who paused the dance session, or -1 (also without a dance session).
    long (*DancePausedByInputUser)();

    // ---- profiles and the group career ----
    void (*ProfileSetSelectedProfile)(long Profile);
    // The group profile chooser, starting on the last group used and avoiding none; pSelected gets the chosen
    // group's index, or a negative one for back.
    void (*ProfileOpenGroupChooser)(void (*pSelected)(long Index));
    // The group career starts with that group profile.
    void (*GroupStart)(long Index);
    // The profile chooser: profiles of Type (tSaveSystem::tProfileType), Existing shown first, the 8 indices of
    // pAvoid (-1 where none) not offered; pSelected gets the chosen index, or -1 for back.
    void (*ProfileOpen)(long Type, long Existing, const long* pAvoid, void (*pSelected)(long Index), bool Backing,
                        bool HighScoreFilter);
    // The group career's round while it is below 5, else -1.
    long (*GroupIsTalentShowIndex)();

    // ---- the song's load, the full-screen blur and the HUD ----
    // The game state loads the chosen song (tMain::LoadSong), and says when the load is over (tMain::IsSongLoaded).
    void (*LoadSong)();
    bool (*IsSongLoaded)();
    // The full-screen menu blur now (0: none).
    float (*BlurGetValue)();
    // The loading screen is done: the HUD takes over the chosen song (HUDHandOver_OpenHUD).
    void (*HUDOpen)();
};

tScreenServices& ScreenServices_Get();
// The table as it starts, before the shell's start-up puts its services in (tests compare with it).
const tScreenServices& ScreenServices_StandIns();
// Every entry back to its stand-in.
void ScreenServices_Reset();
