// The development program walked headless from the title through each mode choice and back: an input script plays
// the first remote, the program reports the screens it opens, and a frame of every screen is compared with a golden
// that someone has looked at. The frames follow one another unpaced (--fast), each counted as one 60 Hz frame, so the
// walk repeats exactly.
#include "Platform/Host/WavReader.h"
#include "tests/support/ProgramWalk.h"
#include "tests/support/StoredBests.h"
#include "tools/score_song/ScoreSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Built as test_ScreenWalk_rel (WALK_RELEASE), the release program walks the main road. It prints no menu reports,
// so its checks are its exit, the save file and the frames: the HUD's, and those showing its scores (the later line
// ratings score differently), against goldens of the release program. Its song loads in the background; with unpaced
// frames the HUD waits for that load within its first frame, so the frames follow the song as the development
// program's do.
#ifdef WALK_RELEASE
#define REL_GOLDEN(name) name "_rel"
#else
#define REL_GOLDEN(name) name
#endif

#ifndef WALK_RELEASE
// The walk: A on the title's prompt, A on the auto-save warning's button; on the main menu down to "Party" and A, A on
// "1 round", B back to the rounds and B back to the main menu, down to "Dance" and A, B back. The goldens leave out the
// top rows, where the development build prints its memory lines.
TEST(ScreenWalk, TheTitleLeadsToTheMainMenuAndEachModeChoiceComesBack)
{
    tScratch scratch;
    const std::string script =
        scratch.WriteScript("walk.txt", "0 0 connect\n"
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
    EXPECT_EQ(
        MenuReports(run.Output),
        (std::vector<std::string>{"menus: screen 'background_home' opened", "menus: screen 'series_shared' opened",
                                  "menus: screen 'title_logo' opened", "menus: screen 'startmenu' opened",
                                  "menus: screen 'autosave_warning' opened", "menus: screen 'mainmenu' opened",
                                  "menus: screen 'rounds' opened", "menus: screen 'party' opened",
                                  "menus: screen 'rounds' opened", "menus: screen 'mainmenu' opened",
                                  "menus: screen 'dance' opened", "menus: screen 'mainmenu' opened"}))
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

// The main menu with the remote's pointer resting on the empty side of the help panel: the arrow, in the
// controller's colour, its tip where the remote points and the controller's number beside it. The pointer on no
// button takes the highlight away.
TEST(ScreenWalk, TheMainMenuShowsThePointer)
{
    tScratch scratch;
    const std::string script = scratch.WriteScript("walk.txt", "0 0 connect\n"
                                                               "100 0 hold A\n101 0 hold\n" // the title's prompt
                                                               "140 0 hold A\n141 0 hold\n" // the warning's "OK"
                                                               "180 0 pointer 0.5 0.3\n");
    const tRun run = RunProgram(Arguments(scratch, script, 200, true));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    CompareFrame(scratch, 195, "walk_mainmenu_pointer", tRect{0, 96, 640, 384});
}

// The remote's pointer on the main menu's "Dance" button (drawn at 190, 228 of the 640 x 480 frame), then A: the
// button under the drawn pointer is the one the press chooses.
TEST(ScreenWalk, ThePointerChoosesTheButtonDrawnUnderIt)
{
    tScratch scratch;
    const std::string script = scratch.WriteScript("walk.txt", "0 0 connect\n"
                                                               "100 0 hold A\n101 0 hold\n" // the title's prompt
                                                               "140 0 hold A\n141 0 hold\n" // the warning's "OK"
                                                               "180 0 pointer -0.40625 -0.05\n"
                                                               "200 0 hold A\n201 0 hold\n");
    const tRun run = RunProgram(Arguments(scratch, script, 240, true));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    const std::vector<std::string> reports = MenuReports(run.Output);
    ASSERT_GE(reports.size(), 2u) << run.Output;
    EXPECT_EQ(reports[reports.size() - 2], "menus: screen 'mainmenu' opened");
    EXPECT_EQ(reports.back(), "menus: screen 'dance' opened");
}

// The fitness road of a fresh start, on the walk's data (the short song and the demo songs: eleven to sing). On the
// auto-save warning the display-debug cheat is pressed (LEFT, LEFT, RIGHT, RIGHT, DOWN, A: its A is the warning's
// "OK"). The main menu's "Fitness" leads to the planner, where the first player profile is chosen to train, and its
// "Fitness mix" to the song selection in the fitness mix: no "Sing this song", the player profiles' best scores and
// the song options, every cover ticked. A on the middle song ticks it out, Back saves the mix: the saving notice
// shows over the planner while the save is written. The planner's "Sing" then sings in the fitness mode: "Sing this
// song" opens the player setup, over which the cheat shows its debug text. No assertion fires on the way. The
// goldens leave out the top rows, where the development build prints its memory lines.
TEST(ScreenWalk, TheFitnessMixTicksSongsOutAndTheSaveShowsItsNotice)
{
    tScratch scratch;
    const std::string script =
        scratch.WriteScript("fitness.txt", "0 0 connect\n"
                                           "100 0 hold A\n101 0 hold\n" // the title's prompt
                                           "130 0 hold LEFT\n131 0 hold\n134 0 hold LEFT\n135 0 hold\n"
                                           "138 0 hold RIGHT\n139 0 hold\n142 0 hold RIGHT\n143 0 hold\n"
                                           "146 0 hold DOWN\n147 0 hold\n"
                                           "150 0 hold A\n151 0 hold\n" // the cheat's last step: the warning's "OK"
                                           "190 0 hold DOWN\n191 0 hold\n200 0 hold DOWN\n201 0 hold\n"
                                           "210 0 hold DOWN\n211 0 hold\n220 0 hold DOWN\n221 0 hold\n"
                                           "230 0 hold A\n231 0 hold\n" // "Fitness": the planner
                                           "270 0 hold A\n271 0 hold\n" // "Choose who trains": the profiles
                                           "310 0 hold A\n311 0 hold\n" // "Player1"
                                           "350 0 hold DOWN\n351 0 hold\n360 0 hold DOWN\n361 0 hold\n"
                                           "370 0 hold DOWN\n371 0 hold\n"
                                           "380 0 hold A\n381 0 hold\n" // "Fitness mix"
                                           "430 0 hold A\n431 0 hold\n" // the middle song out of the mix
                                           "450 0 hold B\n451 0 hold\n" // back: the mix is saved
                                           "470 0 hold DOWN\n471 0 hold\n"
                                           "480 0 hold A\n481 0 hold\n"   // "Sing"
                                           "520 0 hold A\n521 0 hold\n"); // "Sing this song"
    const tRun run = RunProgram(Arguments(scratch, script, 570, true, WalkDataRoot(scratch)));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(
        MenuReports(run.Output),
        (std::vector<std::string>{"menus: screen 'background_home' opened", "menus: screen 'series_shared' opened",
                                  "menus: screen 'title_logo' opened", "menus: screen 'startmenu' opened",
                                  "menus: screen 'autosave_warning' opened", "menus: screen 'mainmenu' opened",
                                  "menus: screen 'shape_up_main' opened", "menus: screen 'profile' opened",
                                  "menus: screen 'shape_up_main' opened", "menus: screen 'selectsong' opened",
                                  "menus: screen 'shape_up_main' opened", "menus: screen 'autosave' opened",
                                  "menus: screen 'selectsong' opened", "menus: screen 'controllerassign' opened"}))
        << run.Output;
    EXPECT_NE(run.Output.find("cheat: display debug"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    CompareFrame(scratch, 420, "walk_fitness_mix", {0, 96, 640, 384});
    // The middle cover, its tick become a cross.
    CompareFrame(scratch, 440, "walk_fitness_mix_ticked_out", {256, 68, 128, 130});
    CompareFrame(scratch, 465, "walk_saving_notice", kSavingPanel);
    // The debug text of the four slots: no microphone, no singer.
    CompareFrame(scratch, 560, "walk_controllerassign_debug", {0, 236, 640, 148});
}

// A run on the demo data as it ships: its intro picture (the whole frame, halfway through its fade in from black,
// frame 17 of the run) and its movie come before the title, which is the walk's title.
TEST(ScreenWalk, TheDemoDataShowsItsIntroScreensBeforeTheTitle)
{
    tScratch scratch;
    const std::string script = scratch.WriteScript("walk.txt", "0 0 connect\n");
    const tRun run = RunProgram(Arguments(scratch, script, 100, true));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    const size_t picture = run.Output.find("intro screens: entry 0 'Startup/intro_logo'");
    const size_t movie = run.Output.find("intro screens: entry 1 'Startup/intro.usm'");
    const size_t title = run.Output.find("menus: screen 'title_logo' opened");
    ASSERT_NE(picture, std::string::npos) << run.Output;
    ASSERT_NE(movie, std::string::npos) << run.Output;
    ASSERT_NE(title, std::string::npos) << run.Output;
    EXPECT_LT(picture, movie);
    EXPECT_LT(movie, title);
    EXPECT_EQ(run.Output.find("could not be played"), std::string::npos) << run.Output;
    constexpr int kPictureHalfFadedIn = 17;
    CompareFrame(scratch, kPictureHalfFadedIn - kIntroFrames, "walk_intro_picture_fading_in");
    CompareFrame(scratch, 95, "walk_title", tRect{0, 96, 640, 384});
}

#endif

// The main menu over its background, the home series' curtain, lit by the menu lights (the main menu's screen is
// see-through). The frame compared is the one at which the program reached that state, not one counted from the
// presses: the run goes on well past the main menu's opening, the main menu must be the last screen opened
// (development build), and the frame taken is the first from which the picture stands still to the end of the run,
// for more than a second (longer than the screens' transitions and the curtain's 500 ms fade). The development
// build's memory lines at the top are left out.
TEST(ScreenWalk, TheMainMenuStandsOnItsLitCurtain)
{
    constexpr int kPressed = 181, kEnd = 325;
    tScratch scratch;
    const std::string script = scratch.WriteScript("walk.txt", "0 0 connect\n"
                                                               "100 0 hold A\n101 0 hold\n"   // the title's prompt
                                                               "180 0 hold A\n181 0 hold\n"); // the warning's "OK"
    const tRun run = RunProgram(Arguments(scratch, script, kEnd + 5, true));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
#ifndef WALK_RELEASE
    const std::vector<std::string> reports = MenuReports(run.Output);
    ASSERT_FALSE(reports.empty()) << run.Output;
    ASSERT_EQ(reports.back(), "menus: screen 'mainmenu' opened") << run.Output;
    constexpr int kTop = 96;
    const std::vector<tRect> memoryLines{{0, 0, 640, kTop}};
#else
    constexpr int kTop = 0;
    const std::vector<tRect> memoryLines;
#endif
    // The frame's rows below the top ones (frames counted as in the script).
    auto picture = [&](int frame)
    {
        char name[32];
        std::snprintf(name, sizeof name, "/frames/frame_%06d.png", frame + kIntroFrames);
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        std::string error;
        EXPECT_TRUE(HostPng_Read(scratch.Path() + name, &rgba, &w, &h, &error)) << error;
        const size_t from = static_cast<size_t>(kTop) * static_cast<size_t>(w) * 4;
        return from < rgba.size() ? std::vector<uint8_t>(rgba.begin() + static_cast<long>(from), rgba.end())
                                  : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> last = picture(kEnd);
    ASSERT_FALSE(last.empty());
    int settled = kEnd;
    while (settled > kPressed && picture(settled - 1) == last)
        --settled;
    ASSERT_GE(kEnd - settled, 60) << "the picture changed at frame " << settled << ": not settled";
    // The curtain in the bottom left corner, below the panels: its cloth's colour (46, 54, 120) lit fully by the
    // fill and back lights over the ambient colour; the ambient alone gives (16, 19, 56).
    const size_t corner = ((470 - static_cast<size_t>(kTop)) * 640 + 8) * 4;
    ASSERT_GT(last.size(), corner + 2);
    EXPECT_GT(last[corner + 2], 100) << "the curtain is lit by the ambient colour alone";
    CompareFrame(scratch, settled, "mainmenu_on_curtain", {}, 3, memoryLines);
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
    "menus: screen 'background_home' opened",  "menus: screen 'series_shared' opened",
    "menus: screen 'title_logo' opened",       "menus: screen 'startmenu' opened",
    "menus: screen 'autosave_warning' opened", "menus: screen 'mainmenu' opened",
    "menus: screen 'rounds' opened",           "menus: screen 'party' opened",
    "menus: screen 'selectsong' opened",       "menus: screen 'controllerassign' opened",
    "menus: screen 'loadingingame' opened",    "menus: the HUD sings 'HotCrossBuns'",
    "menus: screen 'hud_classic' opened"};

[[maybe_unused]] tRun RunSingRoad(const tScratch& scratch, int frames, const std::string& more = "")
{
    WriteToneWav(scratch.Path() + "/tone.wav", 330.0, 30.0);
    const std::string script = scratch.WriteScript("sing.txt", kSingScript);
    const std::string tone = scratch.Path() + "/tone.wav";
    return RunProgram(Arguments(scratch, script, frames, true, WalkDataRoot(scratch)) + " --mic 1 " + tone +
                      " --mic 2 " + tone + more);
}
} // namespace

namespace
{
// The main road with two singers: the party's three rounds, the classic song, the player setup's two singers (slot
// 1 on the first microphone, slot 3 on the second), the song sung to its end, the results counted up, the bests
// stored and saved, and "Continue" back to the party, whose classic entry shows the song selection again with the
// new bests.
const char* const kRoadScript = "0 0 connect\n"
                                "100 0 hold A\n101 0 hold\n"    // the title's prompt
                                "140 0 hold A\n141 0 hold\n"    // the warning's OK
                                "180 0 hold DOWN\n181 0 hold\n" // Group -> Party
                                "190 0 hold A\n191 0 hold\n"    // the rounds
                                "226 0 hold DOWN\n227 0 hold\n" // 1 round -> 3 rounds
                                "232 0 hold A\n233 0 hold\n"    // the party
                                "270 0 hold A\n271 0 hold\n"    // classic: the songs
                                "310 0 hold A\n311 0 hold\n"    // "Sing this song"
                                "340 0 hold A\n341 0 hold\n"    // slot 1 takes a singer
                                "346 0 hold DOWN\n347 0 hold\n"
                                "352 0 hold DOWN\n353 0 hold\n"
                                "358 0 hold A\n359 0 hold\n" // slot 3 takes a singer
                                "364 0 hold DOWN\n365 0 hold\n"
                                "370 0 hold DOWN\n371 0 hold\n"
                                "376 0 hold RIGHT\n377 0 hold\n" // to "Continue"
                                "390 0 hold A\n391 0 hold\n"     // the loading page
                                "1650 0 hold A\n1651 0 hold\n"   // the results' "Continue": the party
                                "1690 0 hold A\n1691 0 hold\n";  // classic: the songs again
constexpr int kRoadFrames = 1750;
// The kit's scores vary a little from run to run (the save file's check covers them), so the goldens leave out the
// results' score column and the song selection's best lead, whose holder is whichever singer scored higher.
const tRect kResultsScores{450, 116, 66, 140};
const tRect kBestLeadScore{215, 341, 310, 30};
// The player setup listens to the microphones from its opening (frame 311) to "Continue" (frame 390), and the song
// starts as the loading page hands over, so a take sung into the game is preceded by that many frames of silence
// (800 samples a frame at 60 Hz) for its first sample to meet the song's start, as it does in score_song.
constexpr size_t kPlayerSetupSamples = 80 * 800;
// The fixture song's identity and the difficulty it is sung at.
constexpr long kWalkSongID = 11;
constexpr long kMediumDifficulty = 1;

std::string TakePath(const std::string& kind)
{
    return std::string(WALK_TAKES) + "/HotCrossBuns_" + kind + ".wav";
}

// The take preceded by the player setup's silence, written into the scratch folder.
std::string SungTake(const tScratch& scratch, const std::string& kind)
{
    return TakeAfterSilence(scratch, TakePath(kind), kPlayerSetupSamples, kind);
}

// The development build's report of each singer's shown score and the kit's own score, by slot (1 to 4).
struct tSlotScore
{
    long Shown = -1, Kit = -1;
    int Reports = 0; // how many times the song's end handed the slot's figures over
};

// One run of the main road, shared by the checks below: it takes about a minute and a half under the sanitizers.
class MainRoad : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        s_pScratch = new tScratch;
        const tScratch& scratch = *s_pScratch;
        const std::string script = scratch.WriteScript("road.txt", kRoadScript);
        s_Run = RunProgram(Arguments(scratch, script, kRoadFrames, true, WalkDataRoot(scratch)) + " --mic 1 " +
                           SungTake(scratch, "onpitch") + " --mic 2 " + SungTake(scratch, "octavelow"));
        s_Reports = MenuReports(s_Run.Output);
        for (auto it = s_Reports.begin(); it != s_Reports.end();)
        {
            long slot = 0, shown = 0, kit = 0;
            if (std::sscanf(it->c_str(), "menus: slot %ld scored %ld (the kit's score %ld)", &slot, &shown, &kit) == 3)
            {
                if (slot >= 1 && slot <= 4)
                {
                    s_Scores[slot - 1] = {shown, kit};
                    ++s_Scores[slot - 1].Reports;
                }
                it = s_Reports.erase(it);
            }
            else
                ++it;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_pScratch;
        s_pScratch = nullptr;
    }

    static tScratch* s_pScratch;
    static tRun s_Run;
    static std::vector<std::string> s_Reports;
    static tSlotScore s_Scores[4];
};
tScratch* MainRoad::s_pScratch = nullptr;
tRun MainRoad::s_Run;
std::vector<std::string> MainRoad::s_Reports;
tSlotScore MainRoad::s_Scores[4];
} // namespace

// The screens follow one another from the title to the HUD, the results and back to the song selection, with no
// assertion report.
TEST_F(MainRoad, TheScreensFollowOneAnotherFromTheTitleToTheResultsAndBack)
{
    EXPECT_EQ(s_Run.ExitCode, 0) << s_Run.Output;
    EXPECT_EQ(s_Run.Output.find("ssertion"), std::string::npos) << s_Run.Output;
#ifndef WALK_RELEASE
    std::vector<std::string> expected = kRoadToTheHud;
    // the results, over which the saving notice opens, then "Continue" goes back through the player setup and the
    // song selection to the party's next round, whose classic entry opens the song selection again
    expected.insert(expected.end(), {"menus: screen 'results' opened", "menus: screen 'autosave' opened",
                                     "menus: screen 'controllerassign' opened", "menus: screen 'selectsong' opened",
                                     "menus: screen 'party' opened", "menus: screen 'selectsong' opened"});
    EXPECT_EQ(s_Reports, expected) << s_Run.Output;
#endif
}

// Each singer's score, as the game's kit scored the take, is within 2 % of score_song's on the same take at the
// same difficulty (medium: a tolerance of 2 semitones). The shown score is a tenth of the lines' points, the points
// of a third perfect line in a row and later doubled, so it lies between a tenth and a fifth of the kit's. The kit
// folds its pitch distance into one octave, so the singer an octave low scores as the one on pitch does: the two
// differ by less than the kit's spread between runs of the program, and neither is sure to be ahead.
#ifndef WALK_RELEASE
TEST_F(MainRoad, EachSingersScoreMatchesTheOfflineScorerOnTheSameTake)
{
    ScoreSong::Options options;
    options.songPath = std::string(WALK_SONGS) + "/HotCrossBuns_lead_backing.trla";
    options.wavPaths = {TakePath("onpitch"), TakePath("octavelow")};
    options.difficulty = 2.0f;
    const ScoreSong::Result offline = ScoreSong::Run(options);
    ASSERT_EQ(offline.code, 0u) << offline.error;
    ASSERT_EQ(offline.singers.size(), 2u);
    const tSlotScore game[2] = {s_Scores[0], s_Scores[2]};
    for (int singer = 0; singer < 2; ++singer)
    {
        SCOPED_TRACE("singer " + std::to_string(singer + 1));
        const double expected = offline.singers[singer].finalScore;
        ASSERT_GT(expected, 0.0);
        EXPECT_NEAR(game[singer].Kit, expected, 0.02 * expected) << s_Run.Output;
        EXPECT_GE(game[singer].Shown, game[singer].Kit / 10) << s_Run.Output;
        EXPECT_LE(game[singer].Shown, game[singer].Kit / 5) << s_Run.Output;
    }
    EXPECT_NEAR(offline.singers[1].finalScore, offline.singers[0].finalScore, 0.02 * offline.singers[0].finalScore)
        << "an octave costs nothing";
    EXPECT_EQ(s_Scores[1].Shown, -1) << "slot 2 took no singer and is not reported";
    // The song's end hands the figures over to the results once.
    EXPECT_EQ(s_Scores[0].Reports, 1) << s_Run.Output;
    EXPECT_EQ(s_Scores[2].Reports, 1) << s_Run.Output;
}

#endif

// The results stored each singer's best for the song's lead part at medium difficulty in their profile and saved at
// once: the save file holds exactly two bests for the song.
TEST_F(MainRoad, TheBestsAreStoredInTheSaveFile)
{
    std::string problem;
    const std::vector<long> bests =
        StoredLeadBests(s_pScratch->Path() + "/out/save/KTRV", kWalkSongID, kMediumDifficulty, &problem);
    ASSERT_EQ(bests.size(), 10u) << problem;
    std::vector<long> stored;
    for (long best : bests)
        if (best != 0)
            stored.push_back(best);
    ASSERT_EQ(stored.size(), 2u) << ::testing::PrintToString(bests);
}

// A frame of each screen on the road, the top rows (the development build's memory lines) left out: the title to
// the rounds as the first walk shows them, the party, the song selection, the player setup with both singers (each
// slot's signal still silent), the loading page, the song's lyrics (the singers' markers above them left out), the
// results counted up, and the song selection afterwards showing the new best.
TEST_F(MainRoad, EachScreenOnTheRoadLooksAsLookedAt)
{
    const tScratch& scratch = *s_pScratch;
    const tRect below{0, 96, 640, 384};
    CompareFrame(scratch, 95, "walk_title", below);
    CompareFrame(scratch, 135, "walk_autosave_warning", below);
    CompareFrame(scratch, 175, "walk_mainmenu", below);
    CompareFrame(scratch, 225, "walk_rounds", below);
    CompareFrame(scratch, 265, "walk_party", below);
    CompareFrame(scratch, 305, "walk_selectsong", below);
    CompareFrame(scratch, 386, "road_controllerassign", below);
    CompareFrame(scratch, 420, "road_loading", below);
    // the lyric lines only (the singers' traces above them are the HUD's)
    CompareFrame(scratch, kMidSongFrame, REL_GOLDEN("road_hud_lyrics_midsong"), {0, 400, 640, 80}, 3,
                 {{0, 400, 640, 8}});
    CompareFrame(scratch, 1640, REL_GOLDEN("road_results"), below, 3, {kResultsScores, kSavingNotice});
    CompareFrame(scratch, 1745, REL_GOLDEN("road_selectsong_bests"), below, 3, {kBestLeadScore});
}

// A second run on the first run's save: the start press loads it (its check word holds and the player profiles'
// chunk is restored), and the party's song selection shows the stored bests.
TEST_F(MainRoad, ASecondRunLoadsTheSaveAndShowsTheStoredBests)
{
    const tScratch& first = *s_pScratch;
    tScratch scratch;
    // The load of a save file takes longer than finding none: the warning comes later than on the first run.
    const std::string script = scratch.WriteScript("again.txt", "0 0 connect\n"
                                                                "100 0 hold A\n101 0 hold\n"    // the title's prompt
                                                                "200 0 hold A\n201 0 hold\n"    // the warning's OK
                                                                "240 0 hold DOWN\n241 0 hold\n" // Group -> Party
                                                                "250 0 hold A\n251 0 hold\n"    // the rounds
                                                                "290 0 hold A\n291 0 hold\n"    // 1 round: the party
                                                                "330 0 hold A\n331 0 hold\n");  // classic: the songs
    const tRun run = RunProgram(Arguments(scratch, script, 390, true, WalkDataRoot(scratch)) + " --save " +
                                first.Path() + "/out/save");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
#ifndef WALK_RELEASE
    EXPECT_EQ(MenuReports(run.Output),
              (std::vector<std::string>{"menus: screen 'background_home' opened",
                                        "menus: screen 'series_shared' opened", "menus: screen 'title_logo' opened",
                                        "menus: screen 'startmenu' opened", "menus: screen 'autosave_warning' opened",
                                        "menus: screen 'mainmenu' opened", "menus: screen 'rounds' opened",
                                        "menus: screen 'party' opened", "menus: screen 'selectsong' opened"}))
        << run.Output;
    EXPECT_NE(run.Output.find("Restoring 141410 Bytes for PProfiles"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("[STATE_AutoloadSuccess]"), std::string::npos) << run.Output;
#endif
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    CompareFrame(scratch, 385, REL_GOLDEN("road_selectsong_stored_bests"), {0, 96, 640, 384}, 3, {kBestLeadScore});
}

// The program ended by its frame limit while the HUD sings: the song, its kit, the singers' playback and the movie go
// at shut-down with no assertion report, and the HUD showed what the whole walk shows at the same frame.
#ifndef WALK_RELEASE
TEST(ScreenWalk, EndingTheProgramWhileTheHudSingsReportsNoAssertion)
{
    tScratch scratch;
    const tRun run = RunSingRoad(scratch, kMidSongFrame + 20);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output), kRoadToTheHud) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    CompareFrame(scratch, kMidSongFrame, "walk_hud_lyrics_midsong", kLyrics);
}

// A third microphone nobody sings into: the song starts and plays on. Opening the two singers' microphones as it
// starts changes their states, which the kit reports as connections; with more microphones than singers that once
// read as a new microphone plugged in, and the pause screen opened over the song's start.
TEST(ScreenWalk, AMicrophoneBeyondTheSingersDoesNotPauseTheSongAsItStarts)
{
    tScratch scratch;
    const tRun run = RunSingRoad(scratch, kMidSongFrame + 20, " --mic 3 " + scratch.Path() + "/tone.wav");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output), kRoadToTheHud) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
}

// A singer who stops half-way: the first singer's take on pitch falls silent from its middle, the second sings the
// take an octave low to its end. The game's kit scores the first singer within 2 % of score_song's score of that same
// recording, as it does whole takes. The kit fills a short gap in a voice, and the end of a note the singer left a
// little early, by how long its frames last: the frames are unpaced here, so that must be the frames' time, not how
// long the machine takes to draw them.
TEST(ScreenWalk, ASingerWhoStopsHalfWayScoresAsTheOfflineScorerGivesTheSameTake)
{
    tScratch scratch;
    HostAudio::WavAudio take;
    std::string error;
    ASSERT_TRUE(HostAudio::ReadWavFile(TakePath("onpitch"), take, error)) << error;
    std::vector<int16_t> half = take.samples;
    std::fill(half.begin() + static_cast<std::ptrdiff_t>(half.size() / 2), half.end(), int16_t(0));
    const std::string offlineTake = scratch.Path() + "/half.wav";
    ASSERT_TRUE(HostAudio::WriteWavFile(offlineTake, half, HostAudio::kWavOutputRate));
    half.insert(half.begin(), kPlayerSetupSamples, int16_t(0));
    const std::string sungTake = scratch.Path() + "/half_sung.wav";
    ASSERT_TRUE(HostAudio::WriteWavFile(sungTake, half, HostAudio::kWavOutputRate));

    ScoreSong::Options options;
    options.songPath = std::string(WALK_SONGS) + "/HotCrossBuns_lead_backing.trla";
    options.wavPaths = {offlineTake, TakePath("onpitch")};
    options.difficulty = 2.0f;
    const ScoreSong::Result offline = ScoreSong::Run(options);
    ASSERT_EQ(offline.code, 0u) << offline.error;
    ASSERT_EQ(offline.singers.size(), 2u);
    const double expected = offline.singers[0].finalScore;
    ASSERT_GT(expected, 0.0);
    ASSERT_LT(expected, 0.6 * offline.singers[1].finalScore) << "the silence costs the singer";

    const std::string script = scratch.WriteScript("sing.txt", kSingScript);
    const tRun run = RunProgram(Arguments(scratch, script, 1200, true, WalkDataRoot(scratch)) + " --mic 1 " + sungTake +
                                " --mic 2 " + SungTake(scratch, "octavelow"));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    long kit = -1;
    for (const std::string& report : MenuReports(run.Output))
    {
        long slot = 0, shown = 0, score = 0;
        if (std::sscanf(report.c_str(), "menus: slot %ld scored %ld (the kit's score %ld)", &slot, &shown, &score) ==
                3 &&
            slot == 1)
            kit = score;
    }
    ASSERT_GE(kit, 0) << "the song ended and slot 1 was reported\n" << run.Output;
    EXPECT_NEAR(kit, expected, 0.02 * expected) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
}

// The jukebox: down the main menu to "Jukebox", the song selection in its jukebox mode, the song under the carousel
// chosen, the loading page, then the song's movie playing letter-boxed in the 4:3 frame with the quit hint below it.
// The golden is a frame of the demo movie some seconds after its fade-in; the development build's memory lines at the
// top are left out.
TEST(ScreenWalk, TheJukeboxPlaysTheChosenSongsMovie)
{
    tScratch scratch;
    const std::string script = scratch.WriteScript("jukebox.txt", "0 0 connect\n"
                                                                  "100 0 hold A\n101 0 hold\n" // the title's prompt
                                                                  "140 0 hold A\n141 0 hold\n" // the warning's OK
                                                                  "180 0 hold DOWN\n181 0 hold\n"
                                                                  "186 0 hold DOWN\n187 0 hold\n"
                                                                  "192 0 hold DOWN\n193 0 hold\n"
                                                                  "198 0 hold DOWN\n199 0 hold\n"
                                                                  "204 0 hold DOWN\n205 0 hold\n" // ... to "Jukebox"
                                                                  "210 0 hold A\n211 0 hold\n"    // the songs
                                                                  "260 0 hold A\n261 0 hold\n");  // "Play this song"
    const tRun run = RunProgram(Arguments(scratch, script, 600, true));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    const std::vector<std::string> reports = MenuReports(run.Output);
    ASSERT_GE(reports.size(), 3u) << run.Output;
    EXPECT_EQ(std::vector<std::string>(reports.end() - 3, reports.end()),
              (std::vector<std::string>{"menus: screen 'selectsong' opened", "menus: screen 'loadingingame' opened",
                                        "menus: screen 'hud_video' opened"}))
        << run.Output;
    // The movie's picture is decoded on its own thread and may be shown a frame or two apart from run to run (in a
    // loaded suite up to 19 levels off on its moving gradient): the lyrics' wipe is left out, and the rest is
    // compared within 24 levels, far under what a missing or misplaced picture would give.
    CompareFrame(scratch, 590, "walk_jukebox_movie", tRect{0, 96, 640, 384}, 24, {tRect{30, 310, 580, 84}});
}

// The song selection chosen by the keys alone, as a player with the pad does: from "Sing this song", where the
// highlight starts, LEFT walks the bottom row back through the song's length to the part ("Lead + backing" becomes
// "Lead") and the difficulty ("Medium" becomes "Hard"), and on up to the carousel's right arrow (the next song, "Are
// You Sleeping"); RIGHT walks back down to "Sing this song", which opens the player setup. The golden (looked at)
// shows the choice with the highlight back on "Sing this song"; the development build's memory lines are left out.
TEST(ScreenWalk, TheSongItsDifficultyAndItsPartAreChosenByTheKeysAlone)
{
    tScratch scratch;
    const std::string script = scratch.WriteScript("keys.txt", "0 0 connect\n"
                                                               "30 0 hold A\n31 0 hold\n"     // the title's prompt
                                                               "60 0 hold A\n61 0 hold\n"     // the warning's OK
                                                               "90 0 hold DOWN\n91 0 hold\n"  // Group -> Party
                                                               "96 0 hold A\n97 0 hold\n"     // the rounds
                                                               "126 0 hold A\n127 0 hold\n"   // 1 round: the party
                                                               "156 0 hold A\n157 0 hold\n"   // classic: the songs
                                                               "180 0 hold LEFT\n181 0 hold\n" // the length
                                                               "186 0 hold LEFT\n187 0 hold\n" // the part
                                                               "192 0 hold A\n193 0 hold\n"   // "Lead"
                                                               "198 0 hold LEFT\n199 0 hold\n" // the difficulty
                                                               "204 0 hold A\n205 0 hold\n"   // "Hard"
                                                               "210 0 hold LEFT\n211 0 hold\n" // the right arrow
                                                               "216 0 hold A\n217 0 hold\n"   // the next song
                                                               "260 0 hold RIGHT\n261 0 hold\n"
                                                               "266 0 hold RIGHT\n267 0 hold\n"
                                                               "272 0 hold RIGHT\n273 0 hold\n"
                                                               "278 0 hold RIGHT\n279 0 hold\n" // "Sing this song"
                                                               "300 0 hold A\n301 0 hold\n");
    const tRun run = RunProgram(Arguments(scratch, script, 330, true));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    const std::vector<std::string> reports = MenuReports(run.Output);
    ASSERT_GE(reports.size(), 2u) << run.Output;
    EXPECT_EQ(std::vector<std::string>(reports.end() - 2, reports.end()),
              (std::vector<std::string>{"menus: screen 'selectsong' opened",
                                        "menus: screen 'controllerassign' opened"}))
        << run.Output;
    CompareFrame(scratch, 290, "walk_selectsong_by_keys", tRect{0, 96, 640, 384});
}
#endif
