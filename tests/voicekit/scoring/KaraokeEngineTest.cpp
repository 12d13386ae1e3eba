// The karaoke engine as the game drives it, with paced virtual microphones and the kit's clock under the test's
// control: scores of tracks with nothing to weigh, the stereo output's values, the sample carry of the jukebox
// and replay modes, the current note and its score, the microphones' raw data and sensitivity, and the player's
// track names and re-initialisation.
#include "tests/voicekit/scoring/ScoringTestSupport.h"

#include "Platform/Host/HostMicrophones.h"
#include "voicekit/foundation/TickSource.h"
#include "voicekit/scoring/KaraokeEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace ScoringTest;
using Tivrel::SignalProcessing::BufferSink;

uint32_t g_Ticks = 0;

uint32_t ReadTicks()
{
    return g_Ticks;
}

// The console's tick counter runs at 60.75 MHz.
uint32_t TicksIn(double milliseconds)
{
    return static_cast<uint32_t>(std::llround(milliseconds * 60750.0));
}

constexpr double kGameFrameMs = 1000.0 / 60.0;

uint32_t Code(uint32_t code)
{
    return code;
}

class KaraokeEngineTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Tivrel::Foundation::SetTickSource(&ReadTicks);
        const uint32_t init = KaraokeEngine::Init(nullptr, nullptr, false, 32000, 48000);
        ASSERT_TRUE(init == VMS_OK || init == VMS_ERR_KARAOKE_ENGINE_ALREADY_INITIALIZED) << init;
        engine = KaraokeEngine::GetInstance();
        engine->SetPlayingMode(E_NORMAL_MODE);
    }

    void TearDown() override
    {
        if (KaraokeEngine::GetEngineState() == E_STARTED || KaraokeEngine::GetEngineState() == E_PAUSED)
            engine->Stop();
        engine->SetPlayingMode(E_NORMAL_MODE);
        for (int32_t slot = 0; slot < 4; ++slot)
            HostMicrophones::DetachMicrophone(slot);
        Tivrel::Foundation::SetTickSource(nullptr);
    }

    // A tone microphone in the slot, delivering one game frame of samples per frame.
    static void Microphone(int32_t slot, double hz, double amplitude = 0.5)
    {
        HostMicrophones::VirtualMicrophoneSpec spec;
        spec.source = HostMicrophones::SourceKind::Tone;
        spec.toneHz = hz;
        spec.toneAmplitude = amplitude;
        std::string error;
        ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(slot, spec, &error)) << error;
    }

    // The song (kept for the whole test program: the engine holds on to the last one set) with the given number
    // of players; the first `initialised` of them initialised on its "notes" and "pages".
    KaraokeSong& Prepare(const std::string& text, uint8_t players, uint8_t initialised, float difficulty = 1.0f)
    {
        static std::vector<std::unique_ptr<KaraokeSong>> s_oSongs;
        s_oSongs.push_back(MakeSong(text));
        KaraokeSong& song = *s_oSongs.back();
        EXPECT_EQ(engine->SetKaraokeSong(&song), 0u);
        EXPECT_EQ(engine->SetNumberOfPlayers(players), 0u);
        for (uint8_t p = 1; p <= initialised; ++p)
            EXPECT_EQ(engine->InitPlayer(p, "notes", "pages", difficulty, ZR_COMPUTE_PITCH_MODE_0), 0u) << int(p);
        for (uint8_t p = 1; p <= players; ++p)
            if (!engine->IsMicrophoneOpen(p)) {
                EXPECT_EQ(engine->OpenMicrophone(p), 0u) << int(p);
            }
        return song;
    }

    // One game frame of ms milliseconds: the clock moves on, the engine runs, the microphones deliver.
    uint32_t Frame(double ms = kGameFrameMs)
    {
        g_Ticks += TicksIn(ms);
        const uint32_t r = engine->FrameProcess();
        HostMicrophones::AdvanceFrame();
        return r;
    }

    // Frames until the karaoke time reaches the given seconds.
    void PlayTo(double seconds)
    {
        for (int guard = 0; engine->GetCurrentKaraokeTime() < Sec(seconds) && guard < 100000; ++guard)
            ASSERT_EQ(Frame(), 0u);
    }

    static MelodyNote* NoteAt(const KaraokeSong& song, const char* layer, double seconds)
    {
        return song.GetAnnotationAtTime(layer, Sec(seconds)).GetValueAs<MelodyNote>();
    }

    KaraokeEngine* engine = nullptr;
};

std::string TwoNotes(const std::vector<std::string>& extra = {})
{
    std::vector<std::string> layers = {Layer("notes", "UINT8", {{"0.5", "1.4", "57"}, {"1.7", "2.6", "64"}}),
                                       Layer("pages", "STRING", {{"0", "3", ""}})};
    layers.insert(layers.end(), extra.begin(), extra.end());
    return Trla(layers);
}

// Tracks with nothing to weigh have infinite (or no) multipliers. Their scores are 0, in the running scores of
// normal mode, through the statistics every frame, and in replay mode's recomputation.
TEST_F(KaraokeEngineTest, ScoresOfATrackWithNothingToWeighAreZero)
{
    struct Case
    {
        const char* what;
        std::string song;
        uint8_t initialised; // of two players
    };
    const Case cases[] = {
        {"a player never initialised", TwoNotes(), 1},
        {"a track without sung notes",
         Trla({Layer("notes", "UINT8", {{"0.5", "1.4", "0"}, {"1.7", "2.6", "0"}}),
               Layer("notes_rap", "UINT8", {{"0.5", "1.4", "2"}, {"1.7", "2.6", "1"}}),
               Layer("pages", "STRING", {{"0", "3", ""}})}),
         2},
        {"sung notes of golden weight 0",
         TwoNotes({Layer("notes_golden", "UINT8", {{"0.5", "1.4", "0"}, {"1.7", "2.6", "0"}})}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Microphone(0, 220.0);
        Microphone(1, 220.0);
        Prepare(c.song, 2, c.initialised);
        ASSERT_EQ(engine->Start(), 0u);
        PlayTo(2.9); // every note sung over and settled
        for (uint8_t p = c.initialised + 1; p <= 2; ++p) {
            EXPECT_EQ(engine->GetGlobalScore(p), 0u);
            EXPECT_EQ(engine->GetSongStatistics(p)->iGlobalScore, 0u);
        }
        if (c.initialised == 1) {
            EXPECT_GT(engine->GetGlobalScore(1), 0u) << "the initialised player scores";
        }
        for (uint8_t p = 1; c.initialised == 2 && p <= 2; ++p) {
            EXPECT_EQ(engine->GetGlobalPitchScore(p), 0u) << int(p);
            // The pitch score weighs nothing: the score is the rap score alone.
            EXPECT_EQ(engine->GetGlobalScore(p), engine->GetGlobalRapScore(p)) << int(p);
            EXPECT_EQ(engine->GetSongStatistics(p)->iGlobalPitchScore, 0u) << int(p);
        }
        ASSERT_EQ(engine->Stop(), 0u);

        // Replay recomputes the scores from the notes up to the karaoke time.
        engine->SetPlayingMode(E_REPLAY_MODE);
        ASSERT_EQ(engine->Start(), 0u);
        ASSERT_EQ(Frame(), 0u);
        ASSERT_EQ(Frame(2900.0), 0u);
        ASSERT_GE(engine->GetCurrentKaraokeTime(), Sec(2.9));
        for (uint8_t p = c.initialised + 1; p <= 2; ++p)
            EXPECT_EQ(engine->GetGlobalScore(p), 0u) << int(p);
        for (uint8_t p = 1; p <= c.initialised; ++p) {
            if (c.initialised == 1) {
                EXPECT_GT(engine->GetGlobalPitchScore(p), 0u) << int(p);
                continue;
            }
            EXPECT_EQ(engine->GetGlobalPitchScore(p), 0u) << int(p);
            // Recomputed, the mean is truncated twice: the rap score alone, give or take a point.
            EXPECT_NEAR(engine->GetGlobalScore(p), engine->GetGlobalRapScore(p), 1.0) << int(p);
        }
        ASSERT_EQ(engine->Stop(), 0u);
        engine->SetPlayingMode(E_NORMAL_MODE);
    }
}

// The stereo block the host plays is the mixer's two output channels, interleaved, sample for sample. Taps on the
// channels' last stage see the same samples the output sinks collect.
TEST_F(KaraokeEngineTest, ProcessedDataInterleavesTheMixersChannelsValueForValue)
{
    Microphone(0, 330.0, 0.8);
    Prepare(TwoNotes(), 1, 1);
    engine->SetMicMasterVolume(1.0f);
    Mixer* mixer = engine->GetMixer();
    BufferSink tapLeft(*mixer->GetChannelUpsampler(0), 24000, TivString("tap left"));
    BufferSink tapRight(*mixer->GetChannelUpsampler(1), 24000, TivString("tap right"));
    ASSERT_EQ(engine->Start(), 0u);

    struct Case
    {
        const char* what;
        uint32_t leftTakenFirst; // samples taken out of a channel before the host takes the block
        uint32_t rightTakenFirst;
    };
    const Case cases[] = {{"both channels", 0, 0},
                          {"a right channel 200 short", 0, 200},
                          {"an empty right channel", 0, ~0u},
                          {"a left channel 200 short", 200, 0}};
    bool heard = false;
    for (int frame = 0; frame < 40; ++frame) {
        const Case& c = cases[frame % 4];
        ASSERT_EQ(Frame(), 0u);
        const uint32_t all = mixer->GetLeftDataBuffer()->GetAvailableDataLength();
        const uint32_t available = mixer->GetRightDataBuffer()->GetAvailableDataLength();
        ASSERT_EQ(tapLeft.GetAvailableDataLength(), all);
        ASSERT_EQ(tapRight.GetAvailableDataLength(), available);
        std::vector<int16_t> l, r;
        if (all != 0) {
            const int16_t* data = tapLeft.GetAvailableIntData(all);
            l.assign(data, data + all);
        }
        if (available != 0) {
            const int16_t* data = tapRight.GetAvailableIntData(available);
            r.assign(data, data + available);
        }
        const uint32_t leftSkip = std::min(c.leftTakenFirst, all);
        if (leftSkip != 0)
            mixer->GetLeftDataBuffer()->GetAvailableData(leftSkip);
        const uint32_t left = all - leftSkip;
        const uint32_t skip = std::min(c.rightTakenFirst, available);
        if (skip != 0)
            mixer->GetRightDataBuffer()->GetAvailableData(skip);
        ASSERT_EQ(engine->GetProcessedDataLength(), 2 * left) << c.what;
        const int16_t* stereo = engine->TakeProcessedData();
        for (uint32_t i = 0; i < left; ++i) {
            ASSERT_EQ(stereo[2 * i], l[leftSkip + i]) << c.what << ", frame " << frame << ", left " << i;
            const int16_t right = skip + i < available ? r[skip + i] : 0;
            ASSERT_EQ(stereo[2 * i + 1], right) << c.what << ", frame " << frame << ", right " << i;
            heard = heard || std::abs(l[leftSkip + i]) > 1000;
        }
        // Both channels are taken whole: nothing is left to shift the next block.
        EXPECT_EQ(engine->GetProcessedDataLength(), 0u);
        EXPECT_EQ(mixer->GetRightDataBuffer()->GetAvailableDataLength(), 0u) << c.what;
    }
    EXPECT_TRUE(heard) << "the voice never reached the output";
}

// Jukebox and replay modes feed the mix by the clock: each frame's milliseconds become input-rate samples (32 a
// millisecond), handed on in whole blocks of 320 (480 at the output rate); the rest is carried to the next frame.
TEST_F(KaraokeEngineTest, JukeboxAndReplayHandOnWholeBlocksAndCarryTheRest)
{
    Microphone(0, 220.0);
    Prepare(TwoNotes(), 1, 1);
    struct Case
    {
        vmsPlayingMode mode;
        double frameMs;
        std::vector<uint32_t> handed; // input-rate samples handed on by frames 2, 3, ...
    };
    const Case cases[] = {
        // 531.2 samples: 320 handed on and 212 carried; then 743 (640 and 104), 635 (320 and 316), 847 (640).
        {E_JUKEBOX_MODE, 16.6, {320, 640, 320, 640}},
        {E_REPLAY_MODE, 16.6, {320, 640, 320, 640}},
        // 160 samples: none handed on, all 160 carried; then 320, with a sample's worth kept over.
        {E_JUKEBOX_MODE, 5.0, {0, 320, 0, 320}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", frames of " << c.frameMs << " ms");
        engine->SetPlayingMode(c.mode);
        ASSERT_EQ(engine->Start(), 0u);
        ASSERT_EQ(Frame(c.frameMs), 0u); // the first frame starts the clock
        EXPECT_EQ(engine->GetProcessedDataLength(), 0u);
        for (size_t f = 0; f < c.handed.size(); ++f) {
            ASSERT_EQ(Frame(c.frameMs), 0u);
            EXPECT_EQ(engine->GetProcessedDataLength(), 2 * c.handed[f] / 320 * 480) << "frame " << f + 2;
            engine->TakeProcessedData();
            // The karaoke time is the song's start plus the whole milliseconds since the start.
            EXPECT_EQ(engine->GetCurrentKaraokeTime(),
                      TivDate::FromMilliseconds(static_cast<uint32_t>(c.frameMs * double(f + 1) + 1e-9)))
                << "frame " << f + 2;
        }
        // No player is run: the notes gather nothing.
        EXPECT_TRUE(NoteAt(*engine->GetKaraokeSong(), "P1_notes", 1.0)->GetStatesList().empty());
        ASSERT_EQ(engine->Stop(), 0u);
        engine->SetPlayingMode(E_NORMAL_MODE);
    }
}

// The note to sing and its score at the karaoke time, live and in replay: the first note is sung on pitch, the
// second (seven semitones away) not.
TEST_F(KaraokeEngineTest, CurrentNoteToSingAndItsScore)
{
    Microphone(0, 220.0); // MIDI 57
    KaraokeSong& song = Prepare(TwoNotes(), 1, 1);
    uint8_t score = 0;
    EXPECT_EQ(engine->GetCurrentNoteScore(0, score), Code(VMS_ERR_FUNC_BAD_PLAYER_NUMBER));
    EXPECT_EQ(engine->GetCurrentNoteScore(2, score), Code(VMS_ERR_FUNC_BAD_PLAYER_NUMBER));
    EXPECT_EQ(engine->GetCurrentNoteToSing(0), nullptr);
    EXPECT_EQ(engine->GetCurrentNoteToSing(2), nullptr);
    ASSERT_EQ(engine->Start(), 0u);

    PlayTo(1.2);
    MelodyNote* note = engine->GetCurrentNoteToSing(1);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note, NoteAt(song, "P1_notes", 1.2));
    EXPECT_EQ(note->GetMidiPitch(), 57);
    EXPECT_EQ(note->GetNoteType(), E_NOTE);
    ASSERT_EQ(engine->GetCurrentNoteScore(1, score), 0u);
    EXPECT_EQ(score, note->GetMelodicScore());
    EXPECT_GE(score, 50); // on pitch so far, with the frames still to come counted against it
    EXPECT_NEAR(engine->GetCurrentSungNote(1), 57.0f, 0.3f);

    PlayTo(1.55); // between the notes: a silence
    ASSERT_NE(engine->GetCurrentNoteToSing(1), nullptr);
    EXPECT_EQ(engine->GetCurrentNoteToSing(1)->GetNoteType(), E_SILENCE);

    PlayTo(2.9);
    const uint32_t running = engine->GetGlobalPitchScore(1); // the first note, settled by the second
    ASSERT_EQ(engine->Stop(), 0u);
    const uint8_t first = NoteAt(song, "P1_notes", 1.0)->GetMelodicScore();
    const uint8_t second = NoteAt(song, "P1_notes", 2.0)->GetMelodicScore();
    EXPECT_GE(first, 90);
    EXPECT_EQ(second, 0);

    // Replay: the same notes at the clock's time.
    engine->SetPlayingMode(E_REPLAY_MODE);
    ASSERT_EQ(engine->Start(), 0u);
    struct Step
    {
        double ms; // the frame's length
        double at; // the karaoke time it reaches
        int pitch; // of the note to sing; -1 for none
        int score; // its score; -1 when none is given
        bool sung; // a sung pitch near 57 at that time
    };
    const Step steps[] = {
        {0, 0.0, 57, 0, false},        // the lead-in filler carries the first note's pitch
        {1000, 1.0, 57, first, true},  //
        {1000, 2.0, 64, second, true}, // sung at 57 over a 64
        {1000, 3.0, -1, -1, false},    // the song's end: no note lies there
    };
    for (const Step& s : steps) {
        ASSERT_EQ(Frame(s.ms), 0u);
        ASSERT_EQ(engine->GetCurrentKaraokeTime(), Sec(s.at));
        MelodyNote* current = engine->GetCurrentNoteToSing(1);
        const uint32_t r = engine->GetCurrentNoteScore(1, score);
        if (s.pitch < 0) {
            EXPECT_EQ(current, nullptr) << s.at;
            EXPECT_EQ(r, Code(VMS_ERR_FAIL)) << s.at;
            continue;
        }
        ASSERT_NE(current, nullptr) << s.at;
        EXPECT_EQ(current->GetMidiPitch(), s.pitch) << s.at;
        ASSERT_EQ(r, 0u) << s.at;
        EXPECT_EQ(score, s.score) << s.at;
        if (s.sung) {
            EXPECT_NEAR(engine->GetCurrentSungNote(1), 57.0f, 0.3f) << s.at;
        } else {
            EXPECT_NE(std::lround(engine->GetCurrentSungNote(1)), 57) << s.at;
        }
    }
    // Replay recomputes the score of every note ended by now, the last one (unsung) included; the rounding
    // differs from the running score's (once over the sum, not per note).
    EXPECT_GT(running, 0u);
    EXPECT_NEAR(engine->GetGlobalPitchScore(1), running, running * 0.01);
}

// The raw microphone samples of each frame, at their sensitivity; the sensitivity set is what the device gets,
// also once it was opened again (the engine applies it anew at the start).
TEST_F(KaraokeEngineTest, MicrophoneDataAndSensitivity)
{
    Microphone(0, 440.0, 0.5);
    Prepare(TwoNotes(), 1, 1);
    EXPECT_EQ(engine->SetMicrophoneSensitivity(1, 1.5f), Code(VMS_ERR_FUNC_INVALID_PARAMETER));
    EXPECT_EQ(engine->SetMicrophoneSensitivity(1, -0.1f), Code(VMS_ERR_FUNC_INVALID_PARAMETER));
    EXPECT_EQ(engine->SetMicrophoneSensitivity(2, 0.5f), Code(VMS_ERR_FUNC_BAD_PLAYER_NUMBER));
    EXPECT_EQ(engine->GetMicrophoneSensitivity(2), 0.0f);
    EXPECT_EQ(engine->TakeMicrophoneData(2), nullptr);
    EXPECT_EQ(engine->GetMicrophoneDataLength(0), 0u);

    for (float sensitivity : {1.0f, 0.5f, 0.25f, 0.4f}) {
        SCOPED_TRACE(sensitivity);
        ASSERT_EQ(engine->SetMicrophoneSensitivity(1, sensitivity), 0u);
        EXPECT_EQ(engine->GetMicrophoneSensitivity(1), sensitivity);
        if (sensitivity == 0.4f) {
            // Pulled out and plugged in again, the microphone is opened anew as the game does, at the device's
            // full volume; the engine's start gives it the sensitivity set before.
            HostMicrophones::SetPlugged(0, false);
            EXPECT_FALSE(engine->IsMicrophoneOpen(1));
            HostMicrophones::SetPlugged(0, true);
            ASSERT_EQ(engine->OpenMicrophone(1), 0u);
            EXPECT_TRUE(engine->IsMicrophoneOpen(1));
        }
        ASSERT_EQ(engine->Start(), 0u);
        EXPECT_EQ(engine->GetMicrophoneSensitivity(1), sensitivity);
        uint32_t total = 0;
        int peak = 0;
        for (int frame = 0; frame < 30; ++frame) {
            ASSERT_EQ(Frame(), 0u);
            const uint32_t n = engine->GetMicrophoneDataLength(1);
            const int16_t* data = engine->TakeMicrophoneData(1);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(n % 160, 0u) << "whole blocks of 160";
            for (uint32_t i = 0; i < n; ++i)
                peak = std::max(peak, std::abs(int(data[i])));
            total += n;
        }
        // 30 frames of 800 samples at 48000 Hz are 8000 at 16000 Hz, less what waits for a whole block.
        EXPECT_LE(total, 8000u);
        EXPECT_GE(total, 8000u - 480u);
        EXPECT_NEAR(peak, 16384 * sensitivity, 16384 * sensitivity * 0.02);
        ASSERT_EQ(engine->Stop(), 0u);
    }

    // A closed input has no data.
    ASSERT_EQ(engine->Start(), 0u);
    ASSERT_EQ(Frame(), 0u);
    HostMicrophones::SetPlugged(0, false);
    EXPECT_EQ(engine->TakeMicrophoneData(1), nullptr);
    HostMicrophones::SetPlugged(0, true);
}

// A player takes track names of up to 60 characters; initialised again, it builds its scoring layer anew.
TEST_F(KaraokeEngineTest, TrackNamesUpTo60CharactersAndReinitialisation)
{
    const std::string name60 = std::string(55, 'x') + "notes";
    const std::string name61 = std::string(56, 'x') + "notes";
    ASSERT_EQ(name60.size(), 60u);
    Microphone(0, 220.0);
    Microphone(1, 220.0);
    KaraokeSong& song = Prepare(TwoNotes({Layer(name60.c_str(), "UINT8", {{"0.5", "1.4", "57"}}),
                                          Layer(name61.c_str(), "UINT8", {{"0.5", "1.4", "57"}})}),
                                2, 0);
    const auto count = [&](const std::string& name) {
        int n = 0;
        for (auto it = song.GetAnnotationFile()->Begin(); it != song.GetAnnotationFile()->End(); ++it)
            n += std::string((*it)->GetName().GetString()) == name ? 1 : 0;
        return n;
    };
    EXPECT_EQ(engine->InitPlayer(1, name60.c_str(), "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0), 0u);
    EXPECT_STREQ(engine->GetMelodyNoteLayerName(1).GetString(), ("P1_" + name60).c_str());
    EXPECT_EQ(count("P1_" + name60), 1);
    EXPECT_EQ(engine->InitPlayer(1, name61.c_str(), "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0),
              Code(VMS_ERR_STRING_TOO_LONG));
    EXPECT_STREQ(engine->GetPlayer(1)->GetMidiTrackName().GetString(), name60.c_str());

    // Both players on "notes"; player 1 sings, then is initialised again.
    ASSERT_EQ(engine->InitPlayer(1, "notes", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0), 0u);
    ASSERT_EQ(engine->InitPlayer(2, "notes", "pages", 1.0f, ZR_COMPUTE_PITCH_MODE_0), 0u);
    ASSERT_EQ(engine->Start(), 0u);
    PlayTo(1.2);
    ASSERT_EQ(engine->Stop(), 0u);
    const MelodyNote* sung = NoteAt(song, "P1_notes", 1.0);
    ASSERT_FALSE(sung->GetStatesList().empty());
    const size_t player2States = NoteAt(song, "P2_notes", 1.0)->GetStatesList().size();
    ASSERT_GT(player2States, 0u);
    const float multiplier = song.GetScoreMultiplierPitch("notes");

    ASSERT_EQ(engine->InitPlayer(1, "notes", "pages", 2.0f, ZR_COMPUTE_PITCH_MODE_0), 0u);
    EXPECT_EQ(count("P1_notes"), 1);
    EXPECT_TRUE(NoteAt(song, "P1_notes", 1.0)->GetStatesList().empty()) << "the scoring layer is built anew";
    EXPECT_EQ(NoteAt(song, "P2_notes", 1.0)->GetStatesList().size(), player2States) << "the other player's stays";
    EXPECT_EQ(song.GetScoreMultiplierPitch("notes"), multiplier);
    EXPECT_EQ(engine->GetPlayer(1)->GetMelodyScorer()->GetMelodicTolerance(), 2.0f);
}

} // namespace
