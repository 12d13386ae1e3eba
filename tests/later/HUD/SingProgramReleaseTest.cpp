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
    const std::string script = scratch.WriteScript("sing.txt", PartyRoad());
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
