// End to end through the karaoke engine: four paced virtual microphones at 60 frames a second sing a song's own
// notes (tones, and a General MIDI "Voice Oohs" rendering), an octave off, two semitones sharp, rap bursts and
// silence; the running score, the output length per frame, hot-plug callbacks and the result codes of misuse.
#include "tests/support/PitchSignals.h"
#include "tools/score_song/ScoreSong.h"

#include "Platform/Host/HostMicrophones.h"
#include "Platform/Host/WavReader.h"
#include "voicekit/scoring/KaraokeEngine.h"
#include "voicekit/scoring/KaraokeSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using namespace Tivrel::VoiceMelodyScoring;
using PitchSignals::Note;

const std::vector<Note> kMelody = {{0.5, 0.9, 57}, {1.7, 0.9, 60}, {2.9, 1.2, 64}, {4.4, 0.9, 62}, {5.6, 0.9, 67}};

// The process's scratch folder, removed when the process ends.
struct ScratchFolder
{
    ~ScratchFolder()
    {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
};

std::string Folder()
{
    static ScratchFolder s_oFolder;
    if (!s_oFolder.path.empty())
        return s_oFolder.path;
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("karaoke_e2e_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    s_oFolder.path = dir;
    return dir;
}

std::string Write(const std::string& name, const std::string& text)
{
    const std::string path = Folder() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string SungSong()
{
    std::string t = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n"
                    "\t<IntervalLayer datatype=\"UINT8\" name=\"notes\">\n";
    char line[160];
    for (const Note& n : kMelody)
    {
        std::snprintf(line, sizeof(line), "\t\t<Interval t1=\"%.3f\" t2=\"%.3f\" value=\"%d\" />\n", n.start,
                      n.start + n.duration, n.midi);
        t += line;
    }
    t += "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"STRING\" name=\"pages\">\n"
         "\t\t<Interval t1=\"0\" t2=\"2.8\" value=\"\" />\n\t\t<Interval t1=\"2.8\" t2=\"7\" value=\"\" />\n"
         "\t</IntervalLayer>\n</AnnotationFile>\n";
    return Write("sung.trla", t);
}

// Tones at the song's notes, shifted by the given semitones, written at the microphones' 48000 Hz; each note
// sung for at most the given seconds.
std::string ToneWav(const std::string& name, double semitones, double level = 1.0, double longest = 1e9)
{
    std::vector<int16_t> samples(static_cast<size_t>(7.5 * 48000), 0);
    for (const Note& n : kMelody)
    {
        PitchSignals::ToneSpec spec;
        spec.f0 = PitchSignals::MidiToHz(n.midi + semitones);
        spec.seconds = std::min(n.duration, longest);
        const PitchSignals::Signal s = PitchSignals::MakeHarmonicTone(spec, 48000);
        const size_t at = static_cast<size_t>(n.start * 48000);
        for (size_t i = 0; i < s.samples.size() && at + i < samples.size(); ++i)
            samples[at + i] = static_cast<int16_t>(std::lround(s.samples[i] * level * 32767.0));
    }
    const std::string path = Folder() + "/" + name;
    EXPECT_TRUE(HostAudio::WriteWavFile(path, samples, 48000));
    return path;
}

ScoreSong::Result Score(const std::string& song, const std::vector<std::string>& wavs, float difficulty = 1.0f)
{
    ScoreSong::Options options;
    options.songPath = song;
    options.wavPaths = wavs;
    options.difficulty = difficulty;
    ScoreSong::Result result = ScoreSong::Run(options);
    EXPECT_EQ(result.code, 0u) << result.error;
    return result;
}

// Each sung note gets its full score (the analysis needs a frame or two to find a new note's pitch, so a
// few percent may go), and the running score is the sum of the maxima of the notes settled so far within 1%.
void ExpectSungInFull(const ScoreSong::Result& result, size_t singers)
{
    ASSERT_EQ(result.singers.size(), singers);
    for (const ScoreSong::SingerResult& singer : result.singers)
    {
        ASSERT_EQ(singer.notes.size(), kMelody.size());
        uint32_t maxima = 0;
        for (const ScoreSong::NoteResult& n : singer.notes)
        {
            EXPECT_GE(n.points, n.maxScore * 0.97) << "note at " << n.start;
            EXPECT_GT(n.maxScore, 0u);
            maxima += n.maxScore;
        }
        EXPECT_NEAR(singer.finalPitchScore, maxima, maxima * 0.02);
        ASSERT_FALSE(singer.runningByFrame.empty());
        for (size_t f = 0; f < singer.runningByFrame.size(); ++f)
            EXPECT_NEAR(singer.runningByFrame[f], singer.settledMaximaByFrame[f],
                        singer.settledMaximaByFrame[f] * 0.01 + 1.0)
                << "frame " << f;
        // The last note joins the running score only in the recomputed final score.
        EXPECT_EQ(singer.runningPitchScore, singer.finalPitchScore - singer.notes.back().points);
    }
}

TEST(KaraokeEndToEnd, FourSingersOfTheExactNotesScoreEveryNoteInFull)
{
    const std::string wav = ToneWav("exact.wav", 0.0);
    ExpectSungInFull(Score(SungSong(), {wav, wav, wav, wav}), 4);
}

// The scorer fills gaps of up to 350 ms inside a note and tails of up to 300 ms at its end, timed in frames of
// song time: a singer who only starts each note cannot have the rest filled in, however fast the tool runs.
TEST(KaraokeEndToEnd, SingingOnlyTheFirst100MsOfEachNoteScoresFarBelowTheFullNotes)
{
    const ScoreSong::Result full = Score(SungSong(), {ToneWav("full.wav", 0.0)});
    const ScoreSong::Result starts = Score(SungSong(), {ToneWav("starts.wav", 0.0, 1.0, 0.1)});
    ASSERT_EQ(full.singers.size(), 1u);
    ASSERT_EQ(starts.singers.size(), 1u);
    ASSERT_EQ(starts.singers[0].notes.size(), kMelody.size());
    for (const ScoreSong::NoteResult& n : starts.singers[0].notes)
    {
        // About 6 frames of a 54- to 72-frame note are sung; the analysis's latency may add a few.
        EXPECT_LE(n.pitchScore, 25) << "note at " << n.start << "\n" << ScoreSong::Format(starts);
        EXPECT_GT(n.emptyFrames, 40u) << "note at " << n.start;
    }
    EXPECT_LT(starts.singers[0].finalPitchScore, full.singers[0].finalPitchScore / 4)
        << ScoreSong::Format(starts) << ScoreSong::Format(full);

    // Song time, not the machine's: the same recording scores the same, frame by frame.
    const ScoreSong::Result again = Score(SungSong(), {ToneWav("starts.wav", 0.0, 1.0, 0.1)});
    EXPECT_EQ(again.singers[0].runningByFrame, starts.singers[0].runningByFrame);
    EXPECT_EQ(again.singers[0].finalScore, starts.singers[0].finalScore);
}

TEST(KaraokeEndToEnd, AnOctaveOffScoresLikeTheExactNotes)
{
    ExpectSungInFull(Score(SungSong(), {ToneWav("octave_up.wav", 12.0), ToneWav("octave_down.wav", -12.0)}), 2);
}

TEST(KaraokeEndToEnd, VoiceOohsRenderingOfTheNotesScoresInFull)
{
    std::string error;
    PitchSignals::Signal s =
        PitchSignals::RenderNotes(Folder(), "oohs", kMelody, PitchSignals::kVoiceOohs, 48000, error);
    if (s.samples.empty())
        GTEST_SKIP() << error;
    std::vector<int16_t> samples(s.samples.size());
    float peak = 0.0f;
    for (float x : s.samples)
        peak = std::max(peak, std::fabs(x));
    // Sung loud: the patch fades within a note, and at half scale the last half second of the longest note falls
    // below the level the pitch analysis hears (which the scorer's end filling rightly does not bridge).
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(s.samples[i] / peak * 0.9f * 32767.0f));
    const std::string path = Folder() + "/oohs48.wav";
    ASSERT_TRUE(HostAudio::WriteWavFile(path, samples, 48000));
    const ScoreSong::Result result = Score(SungSong(), {path, path, path, path});
    ASSERT_EQ(result.singers.size(), 4u);
    for (const ScoreSong::SingerResult& singer : result.singers)
        for (const ScoreSong::NoteResult& n : singer.notes)
            EXPECT_GE(n.points, n.maxScore * 0.9) << "note at " << n.start << "\n" << ScoreSong::Format(result);
}

TEST(KaraokeEndToEnd, TwoSemitonesSharpOnTheHardestDifficultyScoresNearZeroAsTooHigh)
{
    const ScoreSong::Result result = Score(SungSong(), {ToneWav("sharp.wav", 2.0)}, 1.0f);
    ASSERT_EQ(result.singers.size(), 1u);
    for (const ScoreSong::NoteResult& n : result.singers[0].notes)
    {
        EXPECT_LE(n.points, n.maxScore * 0.05) << "note at " << n.start;
        EXPECT_GT(n.highFrames, 40u) << "note at " << n.start;
        EXPECT_LE(n.okFrames + n.lowFrames, 3u) << "note at " << n.start;
    }
    EXPECT_LE(result.singers[0].finalPitchScore, 5000u);
}

TEST(KaraokeEndToEnd, SilenceScoresZero)
{
    std::vector<int16_t> silence(7 * 48000, 0);
    const std::string path = Folder() + "/silence.wav";
    ASSERT_TRUE(HostAudio::WriteWavFile(path, silence, 48000));
    const ScoreSong::Result result = Score(SungSong(), {path, path});
    EXPECT_EQ(result.warnings.size(), 2u); // both singers are too quiet to be heard
    for (const ScoreSong::SingerResult& singer : result.singers)
    {
        EXPECT_EQ(singer.finalScore, 0u);
        EXPECT_EQ(singer.runningScore, 0u);
        for (const ScoreSong::NoteResult& n : singer.notes)
            EXPECT_EQ(n.okFrames + n.lowFrames + n.highFrames, 0u);
    }
}

// A rap part: one rap note of 1.2 s whose print alternates louder syllables (2) and silence (0).
std::string RapSong()
{
    std::string t = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n"
                    "\t<IntervalLayer datatype=\"UINT8\" name=\"notes\">\n"
                    "\t\t<Interval t1=\"0.5\" t2=\"1.4\" value=\"60\" />\n"
                    "\t\t<Interval t1=\"2\" t2=\"3.2\" value=\"0\" />\n"
                    "\t\t<Interval t1=\"4\" t2=\"4.9\" value=\"62\" />\n"
                    "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"UINT8\" name=\"notes_rap\">\n";
    const char* print[] = {"2", "0", "2", "0", "2", "0"};
    for (int i = 0; i < 6; ++i)
    {
        char line[128];
        std::snprintf(line, sizeof(line), "\t\t<Interval t1=\"%.2f\" t2=\"%.2f\" value=\"%s\" />\n", 2.0 + 0.2 * i,
                      2.2 + 0.2 * i, print[i]);
        t += line;
    }
    t += "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"STRING\" name=\"pages\">\n"
         "\t\t<Interval t1=\"0\" t2=\"6\" value=\"\" />\n\t</IntervalLayer>\n</AnnotationFile>\n";
    return Write("rap.trla", t);
}

TEST(KaraokeEndToEnd, RapBurstsMatchingThePrintValidateTheRapNote)
{
    std::vector<int16_t> samples(static_cast<size_t>(5.5 * 48000), 0);
    for (int i = 0; i < 6; i += 2)
    {
        PitchSignals::ToneSpec spec;
        spec.f0 = 180.0;
        spec.seconds = 0.2;
        const PitchSignals::Signal s = PitchSignals::MakeHarmonicTone(spec, 48000);
        const size_t at = static_cast<size_t>((2.0 + 0.2 * i) * 48000);
        for (size_t k = 0; k < s.samples.size(); ++k)
            samples[at + k] = static_cast<int16_t>(std::lround(s.samples[k] * 32767.0));
    }
    const std::string bursts = Folder() + "/bursts.wav";
    ASSERT_TRUE(HostAudio::WriteWavFile(bursts, samples, 48000));
    std::vector<int16_t> silence(samples.size(), 0);
    const std::string quiet = Folder() + "/rap_silence.wav";
    ASSERT_TRUE(HostAudio::WriteWavFile(quiet, silence, 48000));

    const ScoreSong::Result result = Score(RapSong(), {bursts, quiet});
    ASSERT_EQ(result.singers.size(), 2u);
    const auto rapNote = [](const ScoreSong::SingerResult& s)
    {
        for (const ScoreSong::NoteResult& n : s.notes)
            if (n.rap)
                return n;
        return ScoreSong::NoteResult{};
    };
    const ScoreSong::NoteResult matched = rapNote(result.singers[0]);
    EXPECT_TRUE(matched.rap);
    EXPECT_TRUE(matched.rapValidated) << ScoreSong::Format(result);
    EXPECT_GT(matched.points, 0u);
    EXPECT_EQ(result.singers[0].finalRapScore, matched.maxScore);
    EXPECT_EQ(result.singers[0].runningRapScore, matched.maxScore);
    const ScoreSong::NoteResult silent = rapNote(result.singers[1]);
    EXPECT_FALSE(silent.rapValidated);
    EXPECT_EQ(result.singers[1].finalRapScore, 0u);
}

TEST(KaraokeEndToEnd, ProcessedDataComesInWholeOutputBlocksAtTheOutputRate)
{
    const std::string wav = ToneWav("output.wav", 0.0);
    const ScoreSong::Result result = Score(SungSong(), {wav});
    ASSERT_GT(result.processedValuesByFrame.size(), 120u);
    // Each 160-sample block at 16000 Hz becomes 480 stereo frames at 48000 Hz: 960 values.
    uint64_t total = 0;
    for (size_t f = 60; f < result.processedValuesByFrame.size(); ++f)
    {
        EXPECT_EQ(result.processedValuesByFrame[f] % 960u, 0u) << "frame " << f;
        total += result.processedValuesByFrame[f];
    }
    // 800 stereo frames a game frame at 60 frames a second, within a block.
    const double perFrame = static_cast<double>(total) / (result.processedValuesByFrame.size() - 60);
    EXPECT_NEAR(perFrame, 1600.0, 960.0 / (result.processedValuesByFrame.size() - 60) + 1.0);
}

// A recording below the level the pitch analysis needs scores 0; the run says so instead of staying silent.
TEST(KaraokeEndToEnd, ARecordingTooQuietForTheAnalysisIsWarnedAbout)
{
    const std::string quiet = ToneWav("quiet.wav", 0.0, 0.02);
    const std::string loud = ToneWav("loud.wav", 0.0);
    const ScoreSong::Result result = Score(SungSong(), {loud, quiet});
    ASSERT_EQ(result.singers.size(), 2u);
    EXPECT_EQ(result.singers[1].finalScore, 0u);
    EXPECT_GT(result.singers[0].finalScore, 0u);
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_NE(result.warnings[0].find("singer 2"), std::string::npos) << result.warnings[0];
    EXPECT_NE(result.warnings[0].find(quiet), std::string::npos) << result.warnings[0];
    EXPECT_NE(result.warnings[0].find("too quiet"), std::string::npos) << result.warnings[0];
}

TEST(ScoreSongArguments, TheCommandLineTakesOnlyWhatItCanScore)
{
    struct Case
    {
        std::vector<const char*> args;
        ScoreSong::Command command;
        const char* message; // part of the message of a refusal
        float difficulty;
    };
    const Case cases[] = {
        {{"song.trla", "a.wav"}, ScoreSong::Command::Run, "", 1.0f},
        {{"song.trla", "a.wav", "--difficulty", "3"}, ScoreSong::Command::Run, "", 3.0f},
        {{"--difficulty", "2", "song.trla", "a.wav", "b.wav"}, ScoreSong::Command::Run, "", 2.0f},
        {{"song.trla", "a.wav", "--difficulty", "0"}, ScoreSong::Command::Refused, "1 (the hardest)", 0},
        {{"song.trla", "a.wav", "--difficulty", "4"}, ScoreSong::Command::Refused, "1 (the hardest)", 0},
        {{"song.trla", "a.wav", "--difficulty", "hard"}, ScoreSong::Command::Refused, "not 'hard'", 0},
        {{"song.trla", "a.wav", "--difficulty", "1.5"}, ScoreSong::Command::Refused, "not '1.5'", 0},
        {{"song.trla", "a.wav", "--difficulty"}, ScoreSong::Command::Refused, "--difficulty needs 1 (the hardest)", 0},
        {{"song.trla", "--difficulty", "a.wav"}, ScoreSong::Command::Refused, "not 'a.wav'", 0},
        {{"song.trla", "a.wav", "--fps", "30"}, ScoreSong::Command::Refused, "unknown option '--fps'", 0},
        {{"song.trla"}, ScoreSong::Command::Refused, "no recording", 0},
        {{}, ScoreSong::Command::Refused, "no song", 0},
        {{"s", "1", "2", "3", "4", "5"}, ScoreSong::Command::Refused, "at most 4", 0},
        {{"song.trla", "--help"}, ScoreSong::Command::Help, "", 0},
        {{"-h"}, ScoreSong::Command::Help, "", 0},
    };
    for (const Case& c : cases)
    {
        std::vector<const char*> argv = {"score_song"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ScoreSong::Options options;
        std::string message;
        const ScoreSong::Command command = ScoreSong::ParseArguments(int(argv.size()), argv.data(), options, message);
        std::string line;
        for (const char* a : c.args)
            line += std::string(a) + " ";
        EXPECT_EQ(command, c.command) << line;
        EXPECT_NE(message.find(c.message), std::string::npos) << line << ": " << message;
        if (command == ScoreSong::Command::Run)
        {
            EXPECT_EQ(options.difficulty, c.difficulty) << line;
        }
    }
    const std::string usage = ScoreSong::Usage();
    EXPECT_NE(usage.find("1 is the hardest"), std::string::npos) << usage;
    EXPECT_NE(usage.find("--help"), std::string::npos) << usage;
    EXPECT_EQ(usage.find("--fps"), std::string::npos) << usage;
}

// A layer of the given kind: "Interval" or "Instant".
std::string LayerText(const char* kind, const char* type, const char* name, const std::string& elements)
{
    return std::string("\t<") + kind + "Layer datatype=\"" + type + "\" name=\"" + name + "\">\n" + elements + "\t</" +
           kind + "Layer>\n";
}

std::string Annotation(const std::string& layers, const char* version = "2.0")
{
    return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"") + version +
           "\">\n" + layers + "</AnnotationFile>\n";
}

const char kNotes[] = "\t\t<Interval t1=\"0.5\" t2=\"1.4\" value=\"60\" />\n";
const char kPages[] = "\t\t<Interval t1=\"0\" t2=\"2\" value=\"\" />\n";

// Each thing that keeps a song or a recording from being scored is named, with the file it is in.
TEST(ScoreSongRefusals, EachProblemIsNamedWithItsFile)
{
    const std::string wav = ToneWav("refusals.wav", 0.0);
    const std::string pages = LayerText("Interval", "STRING", "pages", kPages);
    std::vector<int16_t> samples(4800, 100);
    const std::string truncated = Folder() + "/truncated.wav";
    ASSERT_TRUE(HostAudio::WriteWavFile(truncated, samples, 48000));
    std::filesystem::resize_file(truncated, 44 + 5000);
    const std::string folder = Folder() + "/a_folder.trla";
    std::filesystem::create_directories(folder);

    struct Case
    {
        const char* what;
        std::string song; // a path, or the text of a song file
        bool isPath;
        std::string wav;
        const char* message;
        const char* track;
    };
    const std::vector<Case> cases = {
        {"a folder", folder, true, wav, "is a folder", "notes"},
        {"no such file", Folder() + "/none.trla", true, wav, "cannot be opened", "notes"},
        {"not an annotation file", "just some text\n", false, wav, "not an annotation file", "notes"},
        {"an older version", Annotation(LayerText("Interval", "UINT8", "notes", kNotes) + pages, "1.0"), false, wav,
         "version \"1.0\"", "notes"},
        {"no note layer", Annotation(LayerText("Interval", "UINT8", "lead notes", kNotes) + pages), false, wav,
         "unknown track \"notes\"", "notes"},
        {"an unknown track", Annotation(LayerText("Interval", "UINT8", "notes", kNotes) + pages), false, wav,
         "unknown track \"duet\"", "duet"},
        {"notes of strings", Annotation(LayerText("Interval", "STRING", "notes", kNotes) + pages), false, wav,
         "is an interval layer of STRING", "notes"},
        {"instant notes",
         Annotation(LayerText("Instant", "UINT8", "notes", "\t\t<Instant t=\"1\" value=\"60\" />\n") + pages), false,
         wav, "is an instant layer", "notes"},
        {"no notes", Annotation(LayerText("Interval", "UINT8", "notes", "") + pages), false, wav, "holds no notes",
         "notes"},
        {"rap notes without prints",
         Annotation(LayerText("Interval", "UINT8", "notes", "\t\t<Interval t1=\"0.5\" t2=\"1.4\" value=\"0\" />\n") +
                    pages),
         false, wav, "no layer \"notes_rap\"", "notes"},
        {"golden weights of strings",
         Annotation(LayerText("Interval", "UINT8", "notes", kNotes) +
                    LayerText("Interval", "STRING", "notes_golden", kNotes) + pages),
         false, wav, "golden layer \"notes_golden\"", "notes"},
        {"no page layer", Annotation(LayerText("Interval", "UINT8", "notes", kNotes)), false, wav,
         "no page layer \"pages\"", "notes"},
        {"instant pages",
         Annotation(LayerText("Interval", "UINT8", "notes", kNotes) +
                    LayerText("Instant", "STRING", "pages", "\t\t<Instant t=\"0\" value=\"\" />\n")),
         false, wav, "page layer \"pages\" is an instant layer", "notes"},
        {"longer than an hour",
         Annotation(
             LayerText("Interval", "UINT8", "notes", "\t\t<Interval t1=\"3600.5\" t2=\"3601\" value=\"60\" />\n") +
             pages),
         false, wav, "longer than an hour", "notes"},
        {"a truncated recording", Annotation(LayerText("Interval", "UINT8", "notes", kNotes) + pages), false, truncated,
         "truncated", "notes"},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        const std::string song = c.isPath ? c.song : Write("refused" + std::to_string(index++) + ".trla", c.song);
        ScoreSong::Options options;
        options.songPath = song;
        options.wavPaths = {c.wav};
        options.noteTrack = c.track;
        ScoreSong::Result result;
        ASSERT_NO_THROW(result = ScoreSong::Run(options)) << c.what;
        EXPECT_NE(result.code, 0u) << c.what;
        EXPECT_NE(result.error.find(c.message), std::string::npos) << c.what << ": " << result.error;
        const std::string& named = c.wav == truncated ? truncated : song;
        EXPECT_NE(result.error.find(named), std::string::npos) << c.what << ": " << result.error;
        EXPECT_TRUE(result.singers.empty()) << c.what;
    }
    // Nothing of a refused run is left behind: a good song scores afterwards.
    EXPECT_GT(Score(SungSong(), {wav}).singers.at(0).finalScore, 0u);
}

// A take as the game heard it during a song: the development build's reports say where the kit's clock was set, where
// the kit emptied each microphone and what the ring lost between reads. The file here holds the sung melody after two
// seconds of the player setup, with a quarter second that the ring lost three seconds into the song; the kit is later
// moved back a second and hears the song from 4 s again. Scored as heard, the file scores as the melody does; scored
// from its start, it does not.
TEST(ScoreSongHeard, ATakeIsScoredAsTheKitHeardIt)
{
    HostAudio::WavAudio melody;
    std::string error;
    ASSERT_TRUE(HostAudio::ReadWavFile(ToneWav("heard_melody.wav", 0.0), melody, error)) << error;
    const std::vector<int16_t>& sung = melody.samples;
    std::vector<int16_t> file(2 * 48000, 0);
    file.insert(file.end(), sung.begin(), sung.begin() + 3 * 48000);
    for (int i = 0; i < 12000; ++i)
        file.push_back(static_cast<int16_t>(i % 2 == 0 ? 9000 : -9000)); // what the ring lost
    file.insert(file.end(), sung.begin() + 3 * 48000, sung.end());
    const std::string take = Folder() + "/heard_take.wav";
    ASSERT_TRUE(HostAudio::WriteWavFile(take, file, 48000));
    const std::string log = Write("heard.log", "microphones: slot 1 emptied 0.500 s into its file\n" // the setup's
                                               "sing: frame 130, the kit starts at 0.000 s of the song\n"
                                               "microphones: slot 2 emptied 2.000 s into its file\n"
                                               "microphones: slot 1 emptied 2.000 s into its file\n"
                                               "microphones: slot 1 lost 12000 samples after 144000 heard since it "
                                               "was emptied\n"
                                               "sing: frame 430, the kit moved from 5.000 s to 4.000 s of the song\n"
                                               "microphones: slot 1 emptied 6.250 s into its file\n"
                                               "microphones: slot 1 stopped 9.750 s into its file, 12000 samples lost "
                                               "between reads\n");
    std::string text;
    {
        std::ifstream in(log);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::vector<ScoreSong::HeardStretch> stretches = ScoreSong::ReadHeardStretches(text, 1);
    ASSERT_EQ(stretches.size(), 2u);
    EXPECT_EQ(stretches[0].songTo, 5.0);
    EXPECT_EQ(stretches[0].losses, (std::vector<std::pair<uint64_t, uint64_t>>{{144000, 12000}}));
    EXPECT_EQ(stretches[1].songAt, 4.0);
    EXPECT_EQ(stretches[1].songTo, -1.0);
    EXPECT_EQ(stretches[1].fileAt, 6.25);
    EXPECT_EQ(ScoreSong::ReadHeardStretches(text, 2).back().fileAt, -1.0); // not emptied there

    const ScoreSong::Result expected = Score(SungSong(), {ToneWav("heard_melody.wav", 0.0)});
    ScoreSong::Options options;
    options.songPath = SungSong();
    options.wavPaths = {take};
    options.heardLog = log;
    const ScoreSong::Result result = ScoreSong::Run(options);
    ASSERT_EQ(result.code, 0u) << result.error;
    ASSERT_EQ(result.singers.size(), 1u);
    EXPECT_NEAR(result.singers[0].finalScore, expected.singers.at(0).finalScore,
                0.01 * expected.singers.at(0).finalScore);
    EXPECT_EQ(result.singers[0].heardStretches, 2u);
    EXPECT_EQ(result.singers[0].heardLost, 12000u);
    EXPECT_EQ(result.singers[0].heardSeconds, result.singers[0].songSeconds);
    EXPECT_LT(Score(SungSong(), {take}).singers.at(0).finalScore, expected.singers.at(0).finalScore / 2);
    EXPECT_NE(ScoreSong::Format(result).find("2 stretches, 12000 samples lost"), std::string::npos);

    // A log that never shows the microphone heard during a song is refused, naming the log.
    options.wavPaths = {take, take, take};
    const ScoreSong::Result refused = ScoreSong::Run(options);
    EXPECT_NE(refused.code, 0u);
    EXPECT_NE(refused.error.find("never heard microphone 3"), std::string::npos) << refused.error;
    EXPECT_NE(refused.error.find(log), std::string::npos) << refused.error;
    EXPECT_TRUE(refused.singers.empty());
}

// The game's record of its kit's frames for a take heard from its start: the kit's volume, its emptying, the given
// frames (microseconds:samples each, the first reading nothing as the kit empties its microphones there), its stop.
// With pausedAfter, the kit paused after that frame (the song waiting for its movie) and went on with its microphone
// emptied wentOnAt seconds into the file.
std::string TimedLog(uint32_t frames, uint32_t microseconds, uint32_t samples, uint32_t volume,
                     uint32_t pausedAfter = 0, double wentOnAt = 0.0)
{
    std::string log = "sing: frame 90, the kit starts at 0.000 s of the song\n"
                      "microphones: slot 1 volume " + std::to_string(volume) + " of 0 to 1000 from 0 heard since it "
                      "was emptied\n"
                      "microphones: slot 1 emptied 0.000 s into its file\n";
    for (uint32_t first = 1; first <= frames;)
    {
        uint32_t last = std::min(frames, first + 59);
        if (first <= pausedAfter && pausedAfter < last)
            last = pausedAfter;
        log += "sing: the kit's frames " + std::to_string(first) + " to " + std::to_string(last) +
               " (microseconds:samples read of microphones 1):";
        for (uint32_t f = first; f <= last; ++f)
            log += " " + std::to_string(microseconds) + ":" + std::to_string(f == 1 ? 0 : samples);
        log += "\n";
        if (last == pausedAfter)
        {
            char text[300];
            const double at = double(pausedAfter - 1) * samples / 48000.0;
            std::snprintf(text, sizeof text,
                          "sing: the kit paused after its frame %u at %.3f s of the song\n"
                          "microphones: slot 1 stopped %.3f s into its file, 0 samples lost between reads\n"
                          "sing: the kit went on at %.3f s of the song\n"
                          "microphones: slot 1 emptied %.6f s into its file\n",
                          unsigned(pausedAfter), at, at, at, wentOnAt);
            log += text;
        }
        first = last + 1;
    }
    return log + "sing: the kit stopped at 7.000 s of the song\n"
                 "microphones: slot 1 emptied 9.000 s into its file\n"; // after the song: none of it
}

// With the kit's frames in the log, the engine runs those frames as long as the kit measured them, hearing what the
// kit read in each at the volume the kit heard it: the kit's frames of a take paced as this tool paces one give this
// tool's score exactly, and frames too long for the scorer to fill the gaps at the notes' ends score less.
TEST(ScoreSongHeard, TheKitsFramesAreReplayedAsTheKitRanThem)
{
    const std::string take = ToneWav("heard_gaps.wav", 0.0, 1.0, 0.75); // each note let go of early
    const ScoreSong::Result paced = Score(SungSong(), {take});
    ASSERT_EQ(paced.code, 0u) << paced.error;
    ASSERT_GT(paced.singers.at(0).finalScore, 0u);

    const std::string evenLog = TimedLog(paced.frames, 16666, 800, 660);
    const std::string even = Write("heard_even.log", evenLog);
    const std::vector<ScoreSong::HeardStretch> stretches = ScoreSong::ReadHeardStretches(evenLog, 1);
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_EQ(stretches[0].fileAt, 0.0); // the emptying after the kit stopped is not the song's
    EXPECT_EQ(stretches[0].frameMicroseconds.size(), size_t(paced.frames));
    EXPECT_EQ(stretches[0].frameSamples.at(1), 800u);
    EXPECT_FLOAT_EQ(stretches[0].gain, 0.66f);

    ScoreSong::Options options;
    options.songPath = SungSong();
    options.wavPaths = {take};
    options.heardLog = even;
    const ScoreSong::Result replayed = ScoreSong::Run(options);
    ASSERT_EQ(replayed.code, 0u) << replayed.error;
    EXPECT_EQ(replayed.frames, paced.frames);
    EXPECT_EQ(replayed.singers.at(0).finalScore, paced.singers.at(0).finalScore);
    EXPECT_EQ(replayed.singers.at(0).runningScore, paced.singers.at(0).runningScore);

    options.heardLog = Write("heard_slow.log", TimedLog(paced.frames, 100000, 800, 660));
    const ScoreSong::Result slow = ScoreSong::Run(options);
    ASSERT_EQ(slow.code, 0u) << slow.error;
    EXPECT_LT(slow.singers.at(0).finalScore, paced.singers.at(0).finalScore);

    // A record that skips frames, or that cannot be read, is refused, naming the log.
    for (const std::string& broken : {std::string("sing: the kit's frames 2 to 2 (microseconds:samples read of "
                                                  "microphones 1): 16666:800\n"),
                                      std::string("sing: the kit's frames 1 to 2 (microseconds:samples read of "
                                                  "microphones 1): 16666:800 16666\n")})
    {
        options.heardLog = Write("heard_broken.log", "sing: frame 90, the kit starts at 0.000 s of the song\n"
                                                     "microphones: slot 1 emptied 0.000 s into its file\n" +
                                                         broken);
        const ScoreSong::Result refused = ScoreSong::Run(options);
        EXPECT_NE(refused.code, 0u);
        EXPECT_NE(refused.error.find("the record of the kit's frames is broken"), std::string::npos) << refused.error;
        EXPECT_NE(refused.error.find(options.heardLog), std::string::npos) << refused.error;
    }
}

// A song that waits for its movie pauses the kit where it stands while the singer goes on: the kit goes on with its
// microphone emptied further on in the take. Replayed from the game's record of the pause, the take is heard from
// there after the same frame, so a take with a second inserted where the kit waited scores as the take without it;
// replayed as if the kit had gone on hearing the file, it would be a second late from there on.
TEST(ScoreSongHeard, AKitPausedWithinAStretchIsFollowedFromWhereItWentOn)
{
    const std::string take = ToneWav("heard_whole.wav", 0.0);
    const ScoreSong::Result paced = Score(SungSong(), {take});
    ASSERT_EQ(paced.code, 0u) << paced.error;
    ASSERT_GT(paced.singers.at(0).finalScore, 0u);

    // The take with a second of silence where the kit waited, 2.5 s in (after its frame 151).
    HostAudio::WavAudio audio;
    std::string error;
    ASSERT_TRUE(HostAudio::ReadWavFile(take, audio, error)) << error;
    std::vector<int16_t> waited(audio.samples.begin(), audio.samples.begin() + 120000);
    waited.resize(waited.size() + 48000, 0);
    waited.insert(waited.end(), audio.samples.begin() + 120000, audio.samples.end());
    const std::string waitedTake = Folder() + "/heard_waited.wav";
    ASSERT_TRUE(HostAudio::WriteWavFile(waitedTake, waited, 48000));

    const std::string log = TimedLog(paced.frames, 16666, 800, 660, 151, 3.5);
    const std::vector<ScoreSong::HeardStretch> stretches = ScoreSong::ReadHeardStretches(log, 1);
    ASSERT_EQ(stretches.size(), 2u);
    EXPECT_FALSE(stretches[0].goesOn);
    EXPECT_EQ(stretches[0].frameMicroseconds.size(), 151u);
    EXPECT_TRUE(stretches[1].goesOn);
    EXPECT_EQ(stretches[1].framesBefore, 151u);
    EXPECT_EQ(stretches[1].fileAt, 3.5);
    EXPECT_EQ(stretches[1].frameMicroseconds.size(), size_t(paced.frames - 151));
    EXPECT_EQ(stretches[1].pauses, 0u);

    ScoreSong::Options options;
    options.songPath = SungSong();
    options.wavPaths = {waitedTake};
    options.heardLog = Write("heard_paused.log", log);
    const ScoreSong::Result replayed = ScoreSong::Run(options);
    ASSERT_EQ(replayed.code, 0u) << replayed.error;
    EXPECT_TRUE(replayed.warnings.empty());
    EXPECT_EQ(replayed.frames, paced.frames);
    // The engine empties its analysis as it goes on, as the kit's did: a frame or two of a note may go.
    EXPECT_NEAR(double(replayed.singers.at(0).finalScore), double(paced.singers.at(0).finalScore),
                0.02 * paced.singers.at(0).finalScore);

    // Without the record of the pause the emptying as the kit went on is taken for a pause the replay cannot follow.
    std::string unreported = log;
    for (const std::string line : {"sing: the kit paused after", "sing: the kit went on"})
    {
        const size_t at = unreported.find(line);
        ASSERT_NE(at, std::string::npos);
        unreported.erase(at, unreported.find('\n', at) + 1 - at);
    }
    options.heardLog = Write("heard_unreported.log", unreported);
    const ScoreSong::Result late = ScoreSong::Run(options);
    ASSERT_EQ(late.code, 0u) << late.error;
    ASSERT_EQ(late.warnings.size(), 1u);
    EXPECT_NE(late.warnings[0].find("the replay cannot follow it"), std::string::npos) << late.warnings[0];
    EXPECT_LT(late.singers.at(0).finalScore, replayed.singers.at(0).finalScore * 0.9);

    // A pause after a frame the record has not reached is refused.
    options.heardLog = Write("heard_pause_broken.log",
                             TimedLog(paced.frames, 16666, 800, 660, 151, 3.5)
                                 .replace(log.find("paused after its frame 151"), 26, "paused after its frame 150"));
    const ScoreSong::Result refused = ScoreSong::Run(options);
    EXPECT_NE(refused.code, 0u);
    EXPECT_NE(refused.error.find("the kit paused after its frame 150"), std::string::npos) << refused.error;
}

std::vector<int> g_Connected, g_Disconnected, g_AdditionalConnected;

TEST(KaraokeEndToEnd, HotPlugReachesTheCallbacksAndStopsTheSongClock)
{
    ASSERT_TRUE(KaraokeEngine::Init(nullptr, nullptr, false, 32000, 48000) == 0 ||
                KaraokeEngine::GetEngineState() != E_NOT_INITIALISED);
    KaraokeEngine* engine = KaraokeEngine::GetInstance();
    std::ifstream in(SungSong(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KaraokeSong song(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), 0.0f);

    HostMicrophones::VirtualMicrophoneSpec spec;
    spec.source = HostMicrophones::SourceKind::Tone;
    spec.toneHz = 220.0;
    ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, spec, nullptr));
    ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(1, spec, nullptr));
    ASSERT_EQ(engine->SetKaraokeSong(&song), 0u);
    ASSERT_EQ(engine->SetNumberOfPlayers(2), 0u);
    engine->CheckMicrophonesStatus(); // settle what the engine saw before the callbacks are ours
    engine->SetMicrophoneConnectedCallback([](uint8_t p) { g_Connected.push_back(p); });
    engine->SetMicrophoneDisconnectedCallback([](uint8_t p) { g_Disconnected.push_back(p); });
    engine->SetAdditionalMicrophoneConnectedCallback([](uint8_t s) { g_AdditionalConnected.push_back(s); });
    // The engine is the program's and keeps these callbacks after the case: what an earlier case (or an earlier run
    // of this one) recorded, and the settling above, are not this case's.
    g_Connected.clear();
    g_Disconnected.clear();
    g_AdditionalConnected.clear();
    for (uint8_t p = 1; p <= 2; ++p)
    {
        ASSERT_EQ(engine->InitPlayer(p, "notes", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0), 0u);
        if (!engine->IsMicrophoneOpen(p))
        {
            ASSERT_EQ(engine->OpenMicrophone(p), 0u);
        }
    }
    ASSERT_EQ(engine->Start(), 0u);
    for (int f = 0; f < 30; ++f)
    {
        ASSERT_EQ(engine->FrameProcess(), 0u);
        HostMicrophones::AdvanceFrame();
    }
    const TivDate before = engine->GetCurrentKaraokeTime();
    EXPECT_GT(before, TivDate::FromSeconds(0.3));

    // A third microphone beyond the two players, then the first player's pulled out.
    ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(2, spec, nullptr));
    engine->FrameProcess();
    HostMicrophones::SetPlugged(0, false);
    for (int f = 0; f < 10; ++f)
    {
        EXPECT_EQ(engine->FrameProcess(), static_cast<uint32_t>(VMS_ERR_MIC_NO_DEVICE));
        HostMicrophones::AdvanceFrame();
    }
    EXPECT_EQ(g_AdditionalConnected, std::vector<int>{2});
    EXPECT_EQ(g_Disconnected, std::vector<int>{1});
    EXPECT_TRUE(g_Connected.empty());
    // The song clock follows the first player's microphone: it stands still while that input is closed.
    const TivDate during = engine->GetCurrentKaraokeTime();
    EXPECT_LE(during, before + TivDate::FromSeconds(0.05));
    engine->FrameProcess();
    EXPECT_EQ(engine->GetCurrentKaraokeTime(), during);

    HostMicrophones::SetPlugged(0, true);
    engine->CheckMicrophonesStatus();
    EXPECT_EQ(g_Connected, std::vector<int>{1});
    // Stop accepts a closed input (6) and still stops.
    const uint32_t stopped = engine->Stop();
    EXPECT_TRUE(stopped == 0u || stopped == static_cast<uint32_t>(VMS_ERR_MIC_NO_DEVICE)) << stopped;
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_STOPPED);
    for (int s = 0; s < 3; ++s)
        HostMicrophones::DetachMicrophone(s);
    engine->CheckMicrophonesStatus();
}

TEST(KaraokeEndToEnd, MisuseGivesTheStatedResultCodes)
{
    KaraokeEngine::Init(nullptr, nullptr, false, 32000, 48000);
    EXPECT_EQ(KaraokeEngine::Init(nullptr, nullptr, false, 32000, 48000),
              static_cast<uint32_t>(VMS_ERR_KARAOKE_ENGINE_ALREADY_INITIALIZED));
    EXPECT_EQ(KaraokeEngine::GetMicUpsampledOutputBlockLength(), 320u);
    KaraokeEngine* engine = KaraokeEngine::GetInstance();
    EXPECT_EQ(engine->GetStereoDataLength(), 48000u);
    std::ifstream in(SungSong(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    KaraokeSong song(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()), 0.0f);
    HostMicrophones::VirtualMicrophoneSpec spec;
    ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, spec, nullptr));

    EXPECT_EQ(engine->SetKaraokeSong(nullptr), static_cast<uint32_t>(VMS_ERR_NO_KARAOKE_SONG));
    ASSERT_EQ(engine->SetKaraokeSong(&song), 0u);
    EXPECT_EQ(engine->SetNumberOfPlayers(0), static_cast<uint32_t>(VMS_ERR_FUNC_INVALID_PARAMETER));
    EXPECT_EQ(engine->SetNumberOfPlayers(5), static_cast<uint32_t>(VMS_ERR_FUNC_INVALID_PARAMETER));
    ASSERT_EQ(engine->SetNumberOfPlayers(1), 0u);
    EXPECT_EQ(engine->InitPlayer(0, "notes", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0),
              static_cast<uint32_t>(VMS_ERR_FUNC_BAD_PLAYER_NUMBER));
    EXPECT_EQ(engine->InitPlayer(2, "notes", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0),
              static_cast<uint32_t>(VMS_ERR_FUNC_BAD_PLAYER_NUMBER));
    EXPECT_EQ(engine->InitPlayer(1, "notes", "no pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0),
              static_cast<uint32_t>(VMS_ERR_FAIL));
    EXPECT_EQ(engine->InitPlayer(1, "pages", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0),
              static_cast<uint32_t>(VMS_ERR_FILE_BAD_TRLA));
    EXPECT_NE(engine->InitPlayer(1, "missing", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0), 0u);
    EXPECT_EQ(engine->SetCurrentKaraokeTime(song.GetSongEnd() + TivDate(0, 1)),
              static_cast<uint32_t>(VMS_ERR_FUNC_INVALID_PARAMETER));
    EXPECT_EQ(engine->SetCurrentKaraokeTime(song.GetSongEnd()), 0u);
    EXPECT_EQ(engine->Pause(), static_cast<uint32_t>(VMS_ERR_KARAOKE_ENGINE_NOT_STARTED));
    EXPECT_EQ(engine->Stop(), static_cast<uint32_t>(VMS_ERR_KARAOKE_ENGINE_NOT_STARTED));
    EXPECT_EQ(engine->FrameProcess(), static_cast<uint32_t>(VMS_ERR_KARAOKE_ENGINE_NOT_STARTED));
    EXPECT_EQ(engine->Resume(), static_cast<uint32_t>(VMS_ERR_FAIL));
    EXPECT_EQ(engine->SetMicrophoneSensitivity(1, 1.5f), static_cast<uint32_t>(VMS_ERR_FUNC_INVALID_PARAMETER));

    ASSERT_EQ(engine->InitPlayer(1, "notes", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0), 0u);
    ASSERT_EQ(engine->Start(), 0u);
    EXPECT_EQ(engine->Start(), static_cast<uint32_t>(VMS_ERR_KARAOKE_ENGINE_NOT_STOPPED));
    EXPECT_EQ(engine->SetNumberOfPlayers(2), static_cast<uint32_t>(VMS_ERR_KARAOKE_ENGINE_NOT_STOPPED));
    EXPECT_EQ(engine->InitPlayer(1, "notes", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0),
              static_cast<uint32_t>(VMS_ERR_KARAOKE_ENGINE_NOT_STOPPED));
    EXPECT_EQ(engine->Resume(), static_cast<uint32_t>(VMS_ERR_FAIL));
    EXPECT_EQ(engine->FrameProcess(), 0u);
    EXPECT_EQ(engine->Pause(), 0u);
    EXPECT_EQ(engine->Pause(), static_cast<uint32_t>(VMS_ERR_KARAOKE_ENGINE_NOT_STARTED));
    const TivDate paused = engine->GetCurrentKaraokeTime();
    EXPECT_EQ(engine->FrameProcess(), 0u);
    EXPECT_EQ(engine->GetCurrentKaraokeTime(), paused);
    EXPECT_EQ(engine->Resume(), 0u);
    EXPECT_EQ(engine->Stop(), 0u);
    EXPECT_EQ(engine->GetCurrentKaraokeTime(), TivDate());

    engine->SetPlayingMode(E_REPLAY_MODE);
    EXPECT_EQ(engine->SetKaraokeSong(&song), static_cast<uint32_t>(VMS_ERR_FAIL));
    EXPECT_EQ(engine->SetNumberOfPlayers(1), static_cast<uint32_t>(VMS_ERR_FAIL));
    EXPECT_EQ(engine->InitPlayer(1, "notes", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0),
              static_cast<uint32_t>(VMS_ERR_FAIL));
    engine->SetPlayingMode(E_NORMAL_MODE);
    HostMicrophones::DetachMicrophone(0);
}

} // namespace
