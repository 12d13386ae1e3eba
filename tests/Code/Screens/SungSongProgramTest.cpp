// Songs sung in the whole development program as a player sings them, headless, from the title through the party to
// the HUD: a golden note sung shows in the singers' profiles of the save file the results write; a decided party
// closes on its "Well done!" page with the trophy; a mix paused on its first stage shows the mix's four stages in
// the pause menu; and, the frames paced, the song's music plays from its movie through the song, where the song
// selection's preview once buzzed on in a loop of 45 ms.
#include "tests/support/ProgramWalk.h"
#include "tests/support/WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// A profile record's count of golden notes.
constexpr size_t kGoldenNotes = 2350;
} // namespace

// The golden note in the middle of the fixture song's only line, sung by both singers on a steady middle C that goes
// on through its end into the next note: each singer's player profile (the player setup gives slot 1 the first
// profile and slot 3 the second) counts one, and the results' save keeps it; the other profiles count none.
TEST(SungSongProgram, AGoldenNoteSungIsCountedInTheSingersSavedProfiles)
{
    tScratch scratch;
    const std::string tone = scratch.Path() + "/c4.wav";
    WriteToneWav(tone, 261.63, 30.0, 24000.0);
    const std::string script = scratch.WriteScript("sing.txt", PartyRoad());
    const tRun run = RunProgram(Arguments(scratch, script, 1600, true, SongDataRoot(scratch, GOLDEN_SONGS)) +
                                " --mic 1 " + tone + " --mic 2 " + tone);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    const std::vector<std::string> reports = MenuReports(run.Output);
    ASSERT_FALSE(reports.empty()) << run.Output;
    EXPECT_NE(run.Output.find("menus: the HUD sings 'GoldenNote'"), std::string::npos) << run.Output;
    // The results write the save under the saving notice once their count-up is over.
    EXPECT_NE(std::find(reports.begin(), reports.end(), "menus: screen 'results' opened"), reports.end()) << run.Output;
    std::string problem;
    const std::vector<std::vector<uint8_t>> profiles = SavedPlayerProfiles(scratch.Path() + "/out/save/KTRV", &problem);
    ASSERT_EQ(profiles.size(), 10u) << problem;
    for (size_t p = 0; p < profiles.size(); ++p)
        EXPECT_EQ(profiles[p][kGoldenNotes], p < 2 ? 1 : 0) << "profile " << p + 1;
}

// A party of one round decided (the red team's singer sings the song, the blue team's microphone is silent): the
// results' "Continue" closes the party on the "Well done!" page, whose heading, winner and turning trophy show (the
// game's only 3D control). The golden (looked at) is the page's panel with the trophy; the development build's
// memory lines and the saving notice lie outside it. The second golden, the trophy's box magnified in the looking,
// shows its shadow: the menus' fill light, up and to the left in front of the page, casts the cup and stem onto
// the stand's backboard below and to their right.
TEST(SungSongProgram, ADecidedPartyClosesOnTheWellDonePageWithItsTrophy)
{
    tScratch scratch;
    const std::string tone = scratch.Path() + "/c4.wav", silence = scratch.Path() + "/silence.wav";
    WriteToneWav(tone, 261.63, 30.0, 24000.0);
    WriteToneWav(silence, 261.63, 30.0, 0.0);
    // The results' "Continue", where the highlight rests once the count-up is over.
    const std::string script = scratch.WriteScript("party.txt", PartyRoad() + "1760 0 hold A\n1761 0 hold\n");
    const tRun run = RunProgram(Arguments(scratch, script, 1840 + kIntroFrames, true,
                                          SongDataRoot(scratch, GOLDEN_SONGS)) +
                                " --mic 1 " + tone + " --mic 2 " + silence);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    const std::vector<std::string> reports = MenuReports(run.Output);
    ASSERT_FALSE(reports.empty()) << run.Output;
    EXPECT_EQ(reports.back(), "menus: screen 'well_done' opened") << run.Output;
    CompareFrame(scratch, 1835, "party_well_done_trophy", {80, 36, 480, 324});
    CompareFrame(scratch, 1835, "party_well_done_trophy_shadow", {260, 230, 120, 120});
}

// The mix's first stage paused: the pause menu lists the mix's four stages, each by its song, with the singers'
// percentages of the stage being sung, in place of the song's verses.
TEST(SungSongProgram, APausedMixShowsItsFourStages)
{
    tScratch scratch;
    const std::string tone = scratch.Path() + "/c4.wav";
    WriteToneWav(tone, 261.63, 30.0, 24000.0);
    const std::string script = scratch.WriteScript("mix.txt", PartyRoad(true) + "560 0 hold PLUS\n561 0 hold\n");
    const tRun run = RunProgram(Arguments(scratch, script, 710, true, WalkDataRoot(scratch)) + " --mic 1 " + tone +
                                " --mic 2 " + tone);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    const std::vector<std::string> reports = MenuReports(run.Output);
    ASSERT_GE(reports.size(), 3u) << run.Output;
    EXPECT_EQ(reports[reports.size() - 2], "menus: screen 'hud_classic' opened") << run.Output;
    EXPECT_EQ(reports.back(), "menus: screen 'rehearse' opened") << run.Output;
    // The list's four rows with their songs, the first stage's percentages, and the buttons below.
    CompareFrame(scratch, 700, "mix_pause_four_stages", {40, 100, 600, 360});
}

// Paced as a player hears it, the sound written out: no second of it is one short loop played over and over (the buzz
// of a movie stream left frozen), and the song's movie plays its music through the song, after the menus' own: the
// last stretch of at least 8 s whose every second is above the silence floor is the song's (9.3 s of music), and
// before it come a silent second (the loading page) and, earlier, the menus' music.
TEST(SungSongProgram, TheSongsMusicPlaysThroughTheSongWithoutABuzz)
{
    tScratch scratch;
    const std::string silence = scratch.Path() + "/silence.wav";
    WriteToneWav(silence, 261.63, 40.0, 0.0);
    const std::string script = scratch.WriteScript("sing.txt", PartyRoad());
    const std::string sound = scratch.Path() + "/sound.wav";
    // The run ends once the song's music has played, however fast the frames come. No frame is written: the
    // sound is what is looked at.
    const tRun run = RunProgram("--frames " + std::to_string(860 + kIntroFrames) + " --data " +
                                WalkDataRoot(scratch) + " --out " + scratch.Path() + "/out --input " + script +
                                " --mic 1 " + silence + " --mic 2 " + silence + " --audio-out " + sound);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("menus: the HUD sings 'HotCrossBuns'"), std::string::npos) << run.Output;
    const tWavFile wav = tWavFile::Read(sound);
    ASSERT_TRUE(wav.valid);
    ASSERT_EQ(wav.channels, 2);
    // Quarter seconds of the left channel: whether the sound repeats the same samples at a period of 10 to 100 ms, as
    // a short loop played over and over does. Only samples that are sound are compared: silence repeats at any period.
    const size_t window = wav.rate / 4;
    constexpr double kFloor = 200.0;
    auto Rms = [&](size_t start, size_t count) {
        double sum = 0.0;
        for (size_t i = start; i < start + count; ++i)
            sum += double(wav.samples[2 * i]) * wav.samples[2 * i];
        return std::sqrt(sum / double(count));
    };
    size_t looping = 0;
    for (size_t start = 0; (start + window) * 2 <= wav.samples.size(); start += window)
    {
        bool loops = false;
        const bool loud = Rms(start, window) > kFloor;
        for (size_t period = wav.rate / 100; loud && !loops && period <= wav.rate / 10; ++period)
        {
            size_t same = 0, looked = 0;
            for (size_t i = start; i + period < start + window && looked < 200; i += 7)
                if (std::abs(wav.samples[2 * i]) > 64)
                {
                    ++looked;
                    same += wav.samples[2 * i] == wav.samples[2 * (i + period)] ? 1 : 0;
                }
            loops = looked >= 50 && same >= looked * 9 / 10;
        }
        // A movie's sound starved for a moment on a busy machine may repeat a loop once or twice; a second of it is
        // a buzz.
        looping = loops ? looping + 1 : 0;
        EXPECT_LT(looping, 4u) << "from " << double(start + window) / wav.rate - 1.0 << " s the sound buzzes in a loop";
    }
    // Each second's level. The menus' music has quiet moments of its own, and on a busy machine the menus' frames
    // come late enough to starve it; the song's music comes from the movie, which keeps its own time.
    std::vector<double> seconds;
    for (size_t start = 0; (start + wav.rate) * 2 <= wav.samples.size(); start += wav.rate)
        seconds.push_back(Rms(start, wav.rate));
    std::string levels;
    for (double rms : seconds)
        levels += std::to_string(static_cast<int>(rms)) + " ";
    // The last run of at least 8 loud seconds, and what comes before it.
    constexpr size_t kSongSeconds = 8;
    size_t songStart = seconds.size(), length = 0;
    for (size_t s = 0; s <= seconds.size(); ++s)
    {
        if (s < seconds.size() && seconds[s] > kFloor)
            ++length;
        else
        {
            if (length >= kSongSeconds)
                songStart = s - length;
            length = 0;
        }
    }
    ASSERT_LT(songStart, seconds.size()) << "no 8 s of music; the levels of the seconds: " << levels;
    EXPECT_TRUE(songStart >= 2 && seconds[songStart - 1] <= kFloor &&
                std::any_of(seconds.begin(), seconds.begin() + songStart - 1, [&](double v) { return v > kFloor; }))
        << "the song's music comes after the menus' and the loading page's silence; the levels of the seconds: "
        << levels;
}
