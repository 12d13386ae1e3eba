// The HUD in the whole development program: the party's classic song chosen, two singers set up, the loading page
// hands the walk's short song to the HUD, and each microphone holds a tone loud enough to count as singing, the
// first on the song's highest note and the second on its lowest. The frames are unpaced (--fast), so the song's clock
// follows them and a frame mid-song shows the same in every run. Its goldens (PNGs of tests/fixtures/screens that
// have been looked at) hold the song's movie behind the HUD (its title card, letter-boxed), the staves with the note
// bars, grey behind the current-time marker, the two singers' markers with their traces and the lyric lines
// mid-wipe; the top right without the remaining time, which a song outside the mix mode does not show, but for the
// corner where the development build prints its memory lines; and the slots' rows at the top left with their
// singers' names (their scores are left out).
#include "tests/support/ProgramWalk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A frame of the song's first note: its bar half behind the current-time marker (grey up to it), the first singer on
// it, the second below on the lowest note's height, the wipe inside "Hot". Mid-note, so the frame does
// not hang on how far the kit's clock trails the song's, which the loading threads sway.
constexpr int kMidSongFrame = 470;
const tRect kBelowTheMemoryLines{0, 96, 640, 384};
const tRect kTopRight{480, 0, 160, 96};
// The slots' rows at the top left: their singers' names (the rest of the rows, the scores, follow the kit).
const tRect kSingersNames{16, 16, 104, 96};
// The development build's memory lines, small in the top right corner.
const tRect kMemoryLines{464, 0, 176, 34};
// The first singer's sparks behind its marker: how many bursts came before this frame hangs on the same loading
// threads, and with it where each spark flies. The marker's right half and the second singer are still compared.
const tRect kSparks{284, 260, 84, 74};
} // namespace

TEST(HUDProgram, TheHUDDrawsTheStavesAndTheSingersMarkersWhileTheProgramSings)
{
    tScratch scratch;
    const std::string high = scratch.Path() + "/e4.wav", low = scratch.Path() + "/c4.wav";
    WriteToneWav(high, 329.63, 20.0, 24000.0);
    WriteToneWav(low, 261.63, 20.0, 24000.0);
    const std::string script = scratch.WriteScript("sing.txt", PartyRoad());
    const tRun run = RunProgram(Arguments(scratch, script, kMidSongFrame + 10, true, WalkDataRoot(scratch)) +
                                " --mic 1 " + high + " --mic 2 " + low);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output),
              (std::vector<std::string>{
                  "menus: screen 'background_home' opened", "menus: screen 'series_shared' opened",
                  "menus: screen 'title_logo' opened", "menus: screen 'startmenu' opened",
                  "menus: screen 'autosave_warning' opened", "menus: screen 'mainmenu' opened",
                  "menus: screen 'rounds' opened", "menus: screen 'party' opened", "menus: screen 'selectsong' opened",
                  "menus: screen 'controllerassign' opened", "menus: screen 'loadingingame' opened",
                  "menus: the HUD sings 'HotCrossBuns'", "menus: screen 'hud_classic' opened"}))
        << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    CompareFrame(scratch, kMidSongFrame, "hud_program_staves", kBelowTheMemoryLines, 3, {kSparks});
    CompareFrame(scratch, kMidSongFrame, "hud_program_no_time", kTopRight, 3, {kMemoryLines});
    CompareFrame(scratch, kMidSongFrame, "hud_program_singers", kSingersNames);
}

// The development build's 100 percent cheat pressed on the first remote mid-song (UP, UP, DOWN, DOWN, DOWN, A, each
// held a frame): the song ends there, long before its own end, and the results get the cheat's figures, 10000 points
// in each singing slot, whatever the tones sang.
TEST(HUDProgram, TheFinishSongCheatEndsTheSongWithItsResult)
{
    tScratch scratch;
    const std::string high = scratch.Path() + "/e4.wav", low = scratch.Path() + "/c4.wav";
    WriteToneWav(high, 329.63, 20.0, 24000.0);
    WriteToneWav(low, 261.63, 20.0, 24000.0);
    const std::string script = scratch.WriteScript(
        "sing.txt", PartyRoad() + "480 0 hold UP\n481 0 hold\n484 0 hold UP\n485 0 hold\n488 0 hold DOWN\n"
                                           "489 0 hold\n492 0 hold DOWN\n493 0 hold\n496 0 hold DOWN\n497 0 hold\n"
                                           "500 0 hold A\n501 0 hold\n");
    const tRun run = RunProgram(Arguments(scratch, script, 640, true, WalkDataRoot(scratch)) + " --mic 1 " + high +
                                " --mic 2 " + low);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("cheat: finish song 100%"), std::string::npos) << run.Output;
    const std::vector<std::string> reports = MenuReports(run.Output);
    ASSERT_FALSE(reports.empty()) << run.Output;
    EXPECT_EQ(reports.back(), "menus: screen 'results' opened") << run.Output;
    for (const char* slot : {"menus: slot 1 scored 10000 ", "menus: slot 3 scored 10000 "})
        EXPECT_NE(run.Output.find(slot), std::string::npos) << slot << "\n" << run.Output;
}
