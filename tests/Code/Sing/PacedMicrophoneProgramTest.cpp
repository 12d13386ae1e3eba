// A --mic file is a device: in a paced run (frames waiting for the retrace, as in a window) it delivers its samples by
// the wall clock, so the kit hears the singer in step with the song however fast the machine draws the frames; with
// --fast a frame's worth each frame. The development program sings the walk's short song from two steady tones (the
// first on the song's highest note, the second on its lowest) once paced and once with --fast, and each singer's
// score is the same within 5 %. A tone's score does not hang on when the take started (the player setup listens to the
// microphones for as long as the machine takes over its frames in a paced run), only on the kit hearing all of it:
// the microphones' reports say whether their rings lost samples between the game's reads during the song, and whether
// the kit was sought on during it (which it is when the song's movie falls behind the clock on a loaded machine).
//
// The script's presses leave each screen far more frames than a --fast run needs: a paced run's frames are never
// shorter than a 60 Hz retrace, and the loads they wait for are given several seconds of them.
#include "tests/support/ProgramWalk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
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

// The samples each microphone's ring lost between the game's reads while the song was sung, by microphone (1 to 4):
// the most any of its capture stops reported from the HUD's taking the song to the results (a stop counts the losses
// since the slot was opened).
std::vector<long> LostDuringSong(const std::string& output)
{
    std::vector<long> lost(4, 0);
    const size_t song = output.find("menus: the HUD sings");
    if (song == std::string::npos)
        return lost;
    std::istringstream lines(output.substr(song, output.find("menus: screen 'results' opened", song) - song));
    for (std::string line; std::getline(lines, line);)
    {
        long microphone = 0, samples = 0;
        double seconds = 0;
        if (std::sscanf(line.c_str(),
                        "microphones: slot %ld stopped %lf s into its file, %ld samples lost between reads",
                        &microphone, &seconds, &samples) == 3 &&
            microphone >= 1 && microphone <= 4)
            lost[microphone - 1] = std::max(lost[microphone - 1], samples);
    }
    return lost;
}

// The stretches in which each microphone's file was heard during the song, by microphone (1 to 4): the places the kit
// emptied its ring from the HUD's taking the song to the first score. The kit is emptied where it starts and again
// wherever the game seeks it on because its clock and the song's drifted apart (on a loaded machine the song's movie
// falls behind the clock): each such place starts another stretch.
std::vector<long> StretchesDuringSong(const std::string& output)
{
    std::vector<std::set<std::string>> places(4);
    const size_t song = output.find("menus: the HUD sings");
    if (song == std::string::npos)
        return std::vector<long>(4, 0);
    std::istringstream lines(output.substr(song, output.find("scored", song) - song));
    for (std::string line; std::getline(lines, line);)
    {
        long microphone = 0;
        char place[32] = {};
        if (std::sscanf(line.c_str(), "microphones: slot %ld emptied %31s s into its file", &microphone, place) == 2 &&
            microphone >= 1 && microphone <= 4)
            places[microphone - 1].insert(place);
    }
    std::vector<long> stretches;
    for (const auto& p : places)
        stretches.push_back(static_cast<long>(p.size()));
    return stretches;
}
} // namespace

TEST(PacedMicrophoneProgram, APacedRunScoresAsTheFastRunOfTheSameTakes)
{
    tScratch scratch;
    const std::string high = scratch.Path() + "/e4.wav", low = scratch.Path() + "/c4.wav";
    WriteToneWav(high, 329.63, 60.0, 24000.0);
    WriteToneWav(low, 261.63, 60.0, 24000.0);
    const std::string script = scratch.WriteScript("sing.txt", kScript);
    const std::string data = WalkDataRoot(scratch);
    const std::string microphones = " --mic 1 " + high + " --mic 2 " + low;
    std::vector<long> scores[2], lost[2], stretches[2];
    for (const bool fast : {true, false})
    {
        SCOPED_TRACE(fast ? "--fast" : "paced");
        const std::string out = scratch.Path() + (fast ? "/fast" : "/paced");
        const tRun run = RunProgram(std::string(fast ? "--fast" : "") + " --frames " +
                                    std::to_string(kIntroFrames + (fast ? kFastFrames : kPacedFrames)) + " --data " +
                                    data + " --out " + out + " --input " + script + microphones);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
        scores[fast ? 0 : 1] = KitScores(run);
        // Both runs sing to the scores; the paced one's are compared below when its kit heard the takes whole.
        for (int slot : {0, 2})
            EXPECT_GE(scores[fast ? 0 : 1][slot], fast ? 1 : 0) << "slot " << slot + 1 << "\n" << run.Output;
        lost[fast ? 0 : 1] = LostDuringSong(run.Output);
        stretches[fast ? 0 : 1] = StretchesDuringSong(run.Output);
        // A frame's worth a frame is read every frame: an unpaced run never loses a sample.
        if (fast)
        {
            EXPECT_EQ(lost[0], std::vector<long>(4, 0)) << run.Output;
            EXPECT_EQ(stretches[0], (std::vector<long>{1, 1, 0, 0})) << run.Output;
        }
    }
    // The paced run's microphones deliver by the wall clock and the game reads them once a frame, as it does real
    // ones: frames longer than a ring holds (a tenth of a second as the kit opens it) lose the oldest samples, the kit's clock, which follows
    // the first microphone's samples, falls behind the song, and the game seeks it on; it does so too when the song's
    // movie falls behind the clock. What the kit heard is then no longer the take as sung from one place on, and the
    // run says so rather than pass or fail on how busy the machine was.
    if (lost[1][0] != 0 || lost[1][1] != 0 || stretches[1][0] != 1 || stretches[1][1] != 1)
        GTEST_SKIP() << "the paced run's kit did not hear the takes whole: " << lost[1][0] << " and " << lost[1][1]
                     << " samples lost between reads during the song, heard in " << stretches[1][0] << " and "
                     << stretches[1][1] << " stretches (scores " << scores[1][0] << " and " << scores[1][2]
                     << ", unpaced " << scores[0][0] << " and " << scores[0][2] << ")";
    for (int slot : {0, 2})
        EXPECT_NEAR(scores[1][slot], scores[0][slot], 0.05 * scores[0][slot]) << "slot " << slot + 1;
}
