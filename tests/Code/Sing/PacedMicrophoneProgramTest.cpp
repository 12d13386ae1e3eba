// A --mic file is a device: in a paced run (frames waiting for the retrace, as in a window) it delivers its samples by
// the wall clock, so the kit hears the singer in step with the song wherever the song keeps the wall's time (a
// window's always; a headless run's song follows its frames, in step while the machine keeps up with them); with
// --fast a frame's worth each frame. The development program sings the walk's short song from two steady tones (the
// first on the song's highest note, the second on its lowest) once paced and once with --fast, and each singer's
// score is what score_song's replay of what the kit heard gives (within 0.5 %): the game reports where it set the
// kit's clock, its frames (each one's length and what it read of each microphone), and the microphones their volume,
// where the kit emptied them and what their rings lost between the game's reads; on a loaded machine (frames longer
// than a ring holds, the song's movie falling behind the clock) the kit hears the takes unevenly and in stretches. When
// the paced run's kit heard the takes whole, its scores are the --fast run's within 5 % too: a
// tone's score does not hang on when the take started (the player setup listens to the microphones for as long as the
// machine takes over its frames in a paced run).
//
// The script's presses leave each screen far more frames than a --fast run needs: a paced run's frames are never
// shorter than a 60 Hz retrace, and the loads they wait for are given several seconds of them.
#include "tests/support/ProgramWalk.h"
#include "tools/score_song/ScoreSong.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace
{
const char* const kScript = "0 0 connect\n"
                            "600 0 hold A\n601 0 hold\n"       // the title's prompt
                            "700 0 hold A\n701 0 hold\n"       // the warning's "OK"
                            "800 0 hold DOWN\n801 0 hold\n"    // Group -> Party
                            "812 0 hold A\n813 0 hold\n"       // the rounds
                            "872 0 hold A\n873 0 hold\n"       // 1 round: the party
                            "932 0 hold A\n933 0 hold\n"       // classic: the songs
                            "1004 0 hold A\n1005 0 hold\n"     // "Sing this song"
                            "1064 0 hold A\n1065 0 hold\n"     // slot 1 takes a singer
                            "1076 0 hold DOWN\n1077 0 hold\n"  //
                            "1088 0 hold DOWN\n1089 0 hold\n"  //
                            "1100 0 hold A\n1101 0 hold\n"     // slot 3 takes a singer
                            "1112 0 hold DOWN\n1113 0 hold\n"  //
                            "1124 0 hold DOWN\n1125 0 hold\n"  //
                            "1136 0 hold RIGHT\n1137 0 hold\n" // to "Continue"
                            "1148 0 hold A\n1149 0 hold\n";    // the loading page
// The song's end, when the HUD hands each slot's figures over, comes by frame 1700 in a --fast run; a paced run is
// given as many frames again for loads that take longer than their frames.
constexpr int kFastFrames = 1750;
constexpr int kPacedFrames = 2400;

// Each slot's score as the kit gave it, by slot (1 to 4); -1 for a slot not reported.
std::vector<long> KitScores(const tRun& run)
{
    std::vector<long> scores(4, -1);
    for (const std::string& report : MenuReports(run.Output))
    {
        long slot = 0, shown = 0, kit = 0;
        if (std::sscanf(report.c_str(), "menus: slot %ld scored %ld (the kit's score %ld)", &slot, &shown, &kit) == 3 &&
            slot >= 1 && slot <= 4)
            scores[slot - 1] = kit;
    }
    return scores;
}

// What the kit heard of each microphone's file, scored by score_song from the run's reports (the stretches the kit heard
// and where in the file each began), one singer per microphone.
ScoreSong::Result ScoreHeard(const tScratch& scratch, const tRun& run, const std::string& name,
                             const std::vector<std::string>& takes)
{
    const std::string log = scratch.Write(name + ".log", run.Output);
    ScoreSong::Options options;
    options.songPath = WALK_SONGS "/HotCrossBuns_lead_backing.trla";
    options.wavPaths = takes;
    options.difficulty = 2.0f;
    options.heardLog = log;
    return ScoreSong::Run(options);
}
} // namespace

TEST(PacedMicrophoneProgram, EachRunScoresWhatItsKitHeardOfTheTakes)
{
    tScratch scratch;
    const std::string high = scratch.Path() + "/e4.wav", low = scratch.Path() + "/c4.wav";
    WriteToneWav(high, 329.63, 60.0, 24000.0);
    WriteToneWav(low, 261.63, 60.0, 24000.0);
    const std::string script = scratch.WriteScript("sing.txt", kScript);
    const std::string data = WalkDataRoot(scratch);
    const std::string microphones = " --mic 1 " + high + " --mic 2 " + low;
    std::vector<long> scores[2];
    bool whole = false; // the paced run's kit heard both takes whole
    for (const bool fast : {true, false})
    {
        SCOPED_TRACE(fast ? "--fast" : "paced");
        const std::string out = scratch.Path() + (fast ? "/fast" : "/paced");
        const tRun run = RunProgram(std::string(fast ? "--fast" : "") + " --frames " +
                                    std::to_string(kIntroFrames + (fast ? kFastFrames : kPacedFrames)) + " --data " +
                                    data + " --out " + out + " --input " + script + microphones);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
        std::vector<long>& kit = scores[fast ? 0 : 1];
        kit = KitScores(run);
        const ScoreSong::Result heard = ScoreHeard(scratch, run, fast ? "fast" : "paced", {high, low});
        ASSERT_EQ(heard.code, 0u) << heard.error << "\n" << run.Output;
        ASSERT_EQ(heard.singers.size(), 2u);
        // Microphone 1 is slot 1's, microphone 2 slot 3's.
        for (const auto& [microphone, slot] : {std::pair{0, 0}, std::pair{1, 2}})
        {
            const ScoreSong::SingerResult& singer = heard.singers[size_t(microphone)];
            SCOPED_TRACE("slot " + std::to_string(slot + 1) + ": heard " + std::to_string(singer.heardSeconds) +
                         " s of " + std::to_string(singer.songSeconds) + " s in " +
                         std::to_string(singer.heardStretches) + " stretches, " + std::to_string(singer.heardLost) +
                         " samples lost between reads");
            // The game reports each pause of its kit within a stretch (the song waiting for its movie) with the frame
            // after which it paused: score_song finds none it cannot follow.
            ASSERT_EQ(singer.heardPauses, 0u) << run.Output;
            EXPECT_GE(kit[size_t(slot)], 1) << run.Output;
            EXPECT_NEAR(kit[size_t(slot)], singer.finalScore, 0.005 * singer.finalScore) << run.Output;
        }
        const bool heardWhole = heard.singers[0].heardLost == 0 && heard.singers[1].heardLost == 0 &&
                                heard.singers[0].heardStretches == 1 && heard.singers[1].heardStretches == 1;
        // A frame's worth a frame is read every frame: an unpaced run never loses a sample nor moves the kit.
        if (fast)
        {
            EXPECT_TRUE(heardWhole) << run.Output;
        }
        else
            whole = heardWhole;
    }
    // Heard whole from one place on, a paced take scores as the unpaced one.
    if (whole)
    {
        for (int slot : {0, 2})
            EXPECT_NEAR(scores[1][slot], scores[0][slot], 0.05 * scores[0][slot]) << "slot " << slot + 1;
    }
}
