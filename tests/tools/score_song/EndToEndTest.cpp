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

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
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

// Tones at the song's notes, shifted by the given semitones, written at the microphones' 48000 Hz.
std::string ToneWav(const std::string& name, double semitones, double level = 1.0)
{
    std::vector<int16_t> samples(static_cast<size_t>(7.5 * 48000), 0);
    for (const Note& n : kMelody)
    {
        PitchSignals::ToneSpec spec;
        spec.f0 = PitchSignals::MidiToHz(n.midi + semitones);
        spec.seconds = n.duration;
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
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(s.samples[i] / peak * 0.5f * 32767.0f));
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
    for (uint8_t p = 1; p <= 2; ++p)
    {
        ASSERT_EQ(engine->InitPlayer(p, "notes", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0), 0u);
        if (!engine->IsMicrophoneOpen(p))
            ASSERT_EQ(engine->OpenMicrophone(p), 0u);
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
