// The release program sings the party's road: the classic song chosen, two singers set up, the song loaded on the
// background thread while the HUD waits, sung from two tones, and the results shown. The frames are unpaced
// (--fast), and the HUD then waits for the background load within its first frame; the results' heading, long after
// the song, is compared with its golden (a PNG of tests/fixtures/screens that has been looked at). The HUD's own
// frames are compared on the main road (tests/Code/Screens/ScreenWalkTest.cpp, built as test_ScreenWalk_rel).
#include "tests/support/ProgramWalk.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The same presses as the development program's HUD walk (tests/Code/HUD/HUDProgramTest.cpp).
const char* const kScript = "0 0 connect\n"
                            "30 0 hold A\n31 0 hold\n"       // the title's prompt
                            "60 0 hold A\n61 0 hold\n"       // the warning's "OK"
                            "90 0 hold DOWN\n91 0 hold\n"    // Group -> Party
                            "96 0 hold A\n97 0 hold\n"       // the rounds
                            "126 0 hold A\n127 0 hold\n"     // 1 round: the party
                            "156 0 hold A\n157 0 hold\n"     // classic: the songs
                            "186 0 hold A\n187 0 hold\n"     // "Sing this song"
                            "210 0 hold A\n211 0 hold\n"     // slot 1 takes a singer
                            "216 0 hold DOWN\n217 0 hold\n"  //
                            "222 0 hold DOWN\n223 0 hold\n"  //
                            "228 0 hold A\n229 0 hold\n"     // slot 3 takes a singer
                            "234 0 hold DOWN\n235 0 hold\n"  //
                            "240 0 hold DOWN\n241 0 hold\n"  //
                            "246 0 hold RIGHT\n247 0 hold\n" // to "Continue"
                            "252 0 hold A\n253 0 hold\n";    // the loading page

// The results open about frame 970 and stand still once counted up, so their heading is compared well after that.
constexpr int kResultsFrame = 1700;
const tRect kHeading{0, 0, 640, 96};
} // namespace

TEST(SingProgramRelease, TheReleaseProgramSingsTheSongToItsResults)
{
    tScratch scratch;
    const std::string high = scratch.Path() + "/e4.wav", low = scratch.Path() + "/c4.wav";
    WriteToneWav(high, 329.63, 20.0, 24000.0);
    WriteToneWav(low, 261.63, 20.0, 24000.0);
    const std::string script = scratch.WriteScript("sing.txt", kScript);
    const tRun run = RunProgram(Arguments(scratch, script, kResultsFrame + 10, true, WalkDataRoot(scratch)) +
                                " --mic 1 " + high + " --mic 2 " + low);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("cannot be sung"), std::string::npos) << run.Output;
    // The development build's debug screen is not loaded: its layout names a store and a function that only the
    // development build has.
    EXPECT_EQ(run.Output.find("Menulib/Main/Debug"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("menulib/main/Debug"), std::string::npos) << run.Output;
    CompareFrame(scratch, kResultsFrame, "hud_program_rel_results_title", kHeading);
}
