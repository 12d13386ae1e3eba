// The development program walked headless from the title through each mode choice and back: an input script plays
// the first remote, the program reports the screens it opens, and a frame of every screen is compared with a golden
// that someone has looked at. The frames follow one another unpaced (--fast), each counted as one 60 Hz frame, so the
// walk repeats exactly.
#include "tests/support/ProgramWalk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The walk: A on the title's prompt, A on the auto-save warning's button; on the main menu down to "Party" and A, A on
// "1 round", B back to the rounds and B back to the main menu, down to "Dance" and A, B back. The goldens leave out the
// top rows, where the development build prints its memory lines.
TEST(ScreenWalk, TheTitleLeadsToTheMainMenuAndEachModeChoiceComesBack)
{
    tScratch scratch;
    const std::string script = scratch.Write("walk.txt", "0 0 connect\n"
                                                         "100 0 hold A\n101 0 hold\n"    // the title's prompt
                                                         "140 0 hold A\n141 0 hold\n"    // the warning's "OK"
                                                         "180 0 hold DOWN\n181 0 hold\n" // Group -> Party
                                                         "190 0 hold A\n191 0 hold\n"    // the rounds
                                                         "230 0 hold A\n231 0 hold\n"    // 1 round: the party
                                                         "270 0 hold B\n271 0 hold\n"    // back to the rounds
                                                         "300 0 hold B\n301 0 hold\n"    // back to the main menu
                                                         "330 0 hold DOWN\n331 0 hold\n" // Party -> Dance
                                                         "340 0 hold A\n341 0 hold\n"    // the dance
                                                         "380 0 hold B\n381 0 hold\n"    // back to the main menu
                                                         "400 0 hold B\n401 0 hold\n");  // nothing: Back is swallowed
    const tRun run = RunProgram(Arguments(scratch, script, 440, true));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output),
              (std::vector<std::string>{"menus: screen 'title_logo' opened",
                                        "menus: screen 'startmenu' opened", "menus: screen 'autosave_warning' opened",
                                        "menus: screen 'mainmenu' opened", "menus: screen 'rounds' opened",
                                        "menus: screen 'party' opened", "menus: screen 'rounds' opened",
                                        "menus: screen 'mainmenu' opened", "menus: screen 'dance' opened",
                                        "menus: screen 'mainmenu' opened"}))
        << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    const tRect below{0, 96, 640, 384};
    CompareFrame(scratch, 95, "walk_title", below);
    CompareFrame(scratch, 135, "walk_autosave_warning", below);
    CompareFrame(scratch, 175, "walk_mainmenu", below);
    CompareFrame(scratch, 225, "walk_rounds", below);
    CompareFrame(scratch, 265, "walk_party", below);
    CompareFrame(scratch, 375, "walk_dance", below);
    CompareFrame(scratch, 435, "walk_mainmenu_after_dance", below);
}

namespace
{
// The sing road: the party's classic song opens the song selection, "Sing this song" the player setup with two
// microphones, where the first lead slot of each team takes a singer, and "Continue" the loading page, which hands the
// song the selection rests on (the short song of the walk's catalogue) to the HUD. Both microphones hold a steady
// tone. The frames are unpaced, so the song's clock follows them: the HUD shows the same at the same frame in every
// run, whatever the machine's speed, which the lyric line's wipe half-way through a word shows.
const char* const kSingScript = "0 0 connect\n"
                                "100 0 hold A\n101 0 hold\n"    // the title's prompt
                                "140 0 hold A\n141 0 hold\n"    // the warning's "OK"
                                "180 0 hold DOWN\n181 0 hold\n" // Group -> Party
                                "190 0 hold A\n191 0 hold\n"    // the rounds
                                "230 0 hold A\n231 0 hold\n"    // 1 round: the party
                                "270 0 hold A\n271 0 hold\n"    // classic: the songs
                                "300 0 hold UP\n301 0 hold\n"   // the cursor shows
                                "310 0 hold A\n311 0 hold\n"    // "Sing this song"
                                "340 0 hold A\n341 0 hold\n"    // slot 1 takes a singer
                                "346 0 hold DOWN\n347 0 hold\n"
                                "352 0 hold DOWN\n353 0 hold\n"
                                "358 0 hold A\n359 0 hold\n" // slot 3 takes a singer
                                "364 0 hold DOWN\n365 0 hold\n"
                                "370 0 hold DOWN\n371 0 hold\n"
                                "376 0 hold RIGHT\n377 0 hold\n" // to "Continue"
                                "390 0 hold A\n391 0 hold\n"     // the loading page
                                "1500 0 hold A\n1501 0 hold\n";  // the results' "Continue"
// A frame of the song's second line, its wipe half-way through "buns", and the rows of the lyric lines.
constexpr int kMidSongFrame = 640;
const tRect kLyrics{0, 392, 640, 88};

const std::vector<std::string> kRoadToTheHud{
    "menus: screen 'title_logo' opened",       "menus: screen 'startmenu' opened",
    "menus: screen 'autosave_warning' opened", "menus: screen 'mainmenu' opened",
    "menus: screen 'rounds' opened",           "menus: screen 'party' opened",
    "menus: screen 'selectsong' opened",       "menus: screen 'controllerassign' opened",
    "menus: screen 'loadingingame' opened",    "menus: the HUD sings 'HotCrossBuns'",
    "menus: screen 'hud_classic' opened"};

tRun RunSingRoad(const tScratch& scratch, int frames)
{
    WriteToneWav(scratch.Path() + "/tone.wav", 330.0, 30.0);
    const std::string script = scratch.Write("sing.txt", kSingScript);
    const std::string tone = scratch.Path() + "/tone.wav";
    return RunProgram(Arguments(scratch, script, frames, true, WalkDataRoot(scratch)) + " --mic 1 " + tone +
                      " --mic 2 " + tone);
}
} // namespace

// The whole song: at its end (near frame 925) the development build reports each singer's score and the results
// count the figures up; their "Continue" leads back to the party's screen. The goldens: the song selection and the player
// setup with both singers' microphone signals.
TEST(ScreenWalk, TheSingRoadSingsTheChosenSongOnTheHUDShowsTheResultsAndGoesBackToTheParty)
{
    constexpr int FRAMES = 1560;
    tScratch scratch;
    const tRun run = RunSingRoad(scratch, FRAMES);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    std::vector<std::string> reports = MenuReports(run.Output);
    // The scores are checked below, by value.
    long scores[2] = {-1, -1};
    for (auto it = reports.begin(); it != reports.end();)
    {
        long slot = 0, score = 0;
        if (std::sscanf(it->c_str(), "menus: slot %ld scored %ld", &slot, &score) == 2)
        {
            if (slot == 1 || slot == 3)
                scores[slot / 2] = score;
            it = reports.erase(it);
        }
        else
            ++it;
    }
    std::vector<std::string> expected = kRoadToTheHud;
    // the results, then "Continue" goes back through the player setup and the song selection to the party's screen
    expected.insert(expected.end(), {"menus: screen 'results' opened", "menus: screen 'controllerassign' opened",
                                     "menus: screen 'selectsong' opened", "menus: screen 'party' opened"});
    EXPECT_EQ(reports, expected) << run.Output;
    // Slot 1 sang a tone for the whole song and scored; slot 3 sang the same tone and was reported too.
    EXPECT_GT(scores[0], 0) << run.Output;
    EXPECT_GE(scores[1], 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    const tRect below{0, 96, 640, 384};
    CompareFrame(scratch, 305, "walk_selectsong", below);
    CompareFrame(scratch, 386, "walk_controllerassign_two_teams", below);
    CompareFrame(scratch, kMidSongFrame, "walk_hud_lyrics_midsong", kLyrics);
}

// The program ended by its frame limit while the HUD sings: the song, its kit, the singers' playback and the movie go
// at shut-down with no assertion report, and the HUD showed what the whole walk shows at the same frame.
TEST(ScreenWalk, EndingTheProgramWhileTheHudSingsReportsNoAssertion)
{
    tScratch scratch;
    const tRun run = RunSingRoad(scratch, kMidSongFrame + 20);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output), kRoadToTheHud) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    CompareFrame(scratch, kMidSongFrame, "walk_hud_lyrics_midsong", kLyrics);
}
