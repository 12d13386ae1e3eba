// The monitor mix: the microphone synchroniser and the output mixer at the game's rates (32000 Hz in, 48000 Hz
// out), and the interleaved stereo block taken from them.
#include "tests/voicekit/signal/MicTestSupport.h"

#include "voicekit/scoring/MicSynchronizer.h"
#include "voicekit/scoring/Mixer.h"

namespace
{

using namespace MicTest;
using namespace Tivrel::VoiceMelodyScoring;

// A player's microphone sink at 16000 Hz, fed by hand.
struct PlayerSink
{
    PlayerSink() : pusher(16000), sink(pusher, 8000, Tivrel::Foundation::TivString("MicBufferSink")) {}
    ManualPusher pusher;
    BufferSink sink;
};

class MonitorMixTest : public MicFixture
{
  protected:
    void SetUp() override
    {
        MicFixture::SetUp();
        KaraokeEngineStatics::SetSampleRates(32000, 48000);
        KaraokeEngineStatics::s_eKaraokeEngineState = E_STARTED;
    }

    // The engine's start: empty the monitor sinks, start the mixer, then the synchroniser.
    static void Start(MicSynchronizer& sync, Mixer& mixer)
    {
        sync.ClearBuffers();
        mixer.ClearBuffers();
        EXPECT_EQ(mixer.Start(), 0u);
        EXPECT_EQ(sync.Start(), 0u);
    }

    // One frame: each player's block of 160 at 16000 Hz, then the two frame steps as the engine runs them.
    static void Frame(MicSynchronizer& sync, Mixer& mixer, std::initializer_list<PlayerSink*> players, float value)
    {
        for (PlayerSink* p : players)
            p->pusher.Feed(160, value);
        EXPECT_EQ(sync.FrameProcess(), 0u);
        EXPECT_EQ(mixer.FrameProcess(), 0u);
    }

    static std::vector<float> Take(BufferSink* sink)
    {
        const uint32_t n = sink->GetAvailableDataLength();
        const auto* data = sink->GetAvailableData();
        return data != nullptr ? std::vector<float>(data->GetData(), data->GetData() + n) : std::vector<float>{};
    }
};

TEST_F(MonitorMixTest, GraphIsSizedForHalfASecondAtTheGameRates)
{
    MicSynchronizer sync;
    Mixer mixer(&sync, 48000);
    EXPECT_EQ(sync.GetUpsampler()->SampleRate(), 32000u);
    EXPECT_EQ(sync.GetUpsampler()->OutputBlockLength(), 320u);
    EXPECT_EQ(sync.GetLeftDataBuffer()->GetCapacity(), 16000u);
    EXPECT_STREQ(sync.GetRightDataBuffer()->GetName().GetString(), "MicSynchronizerOutputRightBufferSink");
    EXPECT_STREQ(sync.GetEffectHolderName().GetString(), "Microphone Master");
    EXPECT_EQ(mixer.GetChannelSynchronizer(0)->OutputBlockLength(), 320u);
    EXPECT_EQ(mixer.GetChannelUpsampler(1)->OutputBlockLength(), 480u);
    EXPECT_EQ(mixer.GetLeftDataBuffer()->GetCapacity(), 24000u);
    EXPECT_STREQ(mixer.GetLeftDataBuffer()->GetName().GetString(), "MixerLeftChannelOutputBufferSink");
    EXPECT_STREQ(mixer.GetEffectHolderName().GetString(), "Master Out");
    EXPECT_EQ(mixer.GetVisibility(), 0u);
    // The mixer's channels read the synchroniser's two sinks.
    EXPECT_EQ(*mixer.GetChannelSynchronizer(0)->GetSources().At(0), sync.GetLeftDataBuffer());
    EXPECT_EQ(*mixer.GetChannelSynchronizer(1)->GetSources().At(0), sync.GetRightDataBuffer());
}

TEST_F(MonitorMixTest, A16000HzBlockBecomes320Then480WithTheFadeIn)
{
    MicSynchronizer sync;
    Mixer mixer(&sync, 48000);
    PlayerSink player;
    ASSERT_EQ(sync.AddSource(player.sink), 0u);
    Start(sync, mixer);

    // Frame 1 aligns: the players' sinks are emptied and nothing is mixed yet.
    Frame(sync, mixer, {&player}, 0.5f);
    EXPECT_FALSE(sync.IsFirstFrame());
    EXPECT_EQ(sync.GetLeftDataBuffer()->GetAvailableDataLength(), 0u);
    EXPECT_EQ(mixer.GetLeftDataBuffer()->GetAvailableDataLength(), 0u);

    std::vector<std::vector<float>> left, right;
    for (int frame = 2; frame <= 10; ++frame) {
        Frame(sync, mixer, {&player}, 0.5f);
        // Each block of 160 is 320 in the synchroniser's sinks (taken by the mixer at once) and 480 out.
        EXPECT_EQ(mixer.GetChannelSynchronizer(0)->GetTotalCapturedSamples(), 320u * (frame - 1));
        left.push_back(Take(mixer.GetLeftDataBuffer()));
        right.push_back(Take(mixer.GetRightDataBuffer()));
        ASSERT_EQ(left.back().size(), 480u) << frame;
    }
    // Both synchronisers drop five visits of their one source: frames 2 to 6 are silent, frame 7 rises, and
    // from frame 9 on (once the upsampler has left the ramp behind) the voice passes at its level.
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(left[f], std::vector<float>(480, 0.0f)) << "frame " << f + 2;
    EXPECT_EQ(left[5][0], 0.0f);
    EXPECT_GT(left[5][479], 0.4f);
    EXPECT_LT(left[5][479], 0.5f);
    for (size_t i = 1; i < left[5].size(); ++i)
        ASSERT_GE(left[5][i], left[5][i - 1]) << i;
    EXPECT_EQ(left[7], std::vector<float>(480, 0.5f));
    EXPECT_EQ(left[8], std::vector<float>(480, 0.5f));
    EXPECT_EQ(left, right); // the monitor is mono
}

TEST_F(MonitorMixTest, MasterVolumeScalesTheVoice)
{
    for (float volume : {0.0f, 0.5f}) {
        MicSynchronizer sync;
        Mixer mixer(&sync, 48000);
        PlayerSink player;
        sync.AddSource(player.sink);
        mixer.SetMicrophoneMasterVolume(volume);
        EXPECT_EQ(sync.GetMasterGain()->GetGain(), volume);
        Start(sync, mixer);
        for (int frame = 1; frame <= 10; ++frame)
            Frame(sync, mixer, {&player}, 0.8f);
        std::vector<float> out = Take(mixer.GetLeftDataBuffer());
        ASSERT_GE(out.size(), 480u);
        EXPECT_EQ(out.back(), 0.8f * volume);
        EXPECT_EQ(Take(mixer.GetRightDataBuffer()).back(), 0.8f * volume);
    }
}

TEST_F(MonitorMixTest, MixingStartsOnlyWhenEveryPlayerDelivers)
{
    MicSynchronizer sync;
    Mixer mixer(&sync, 48000);
    PlayerSink one, two;
    sync.AddSource(one.sink);
    sync.AddSource(two.sink);
    Start(sync, mixer);
    Frame(sync, mixer, {&one}, 0.25f);
    EXPECT_TRUE(sync.IsFirstFrame());
    EXPECT_EQ(one.sink.GetAvailableDataLength(), 160u); // nothing emptied, nothing mixed
    EXPECT_EQ(sync.GetLeftDataBuffer()->GetAvailableDataLength(), 0u);
    Frame(sync, mixer, {&two}, 0.25f);
    EXPECT_FALSE(sync.IsFirstFrame());
    EXPECT_EQ(one.sink.GetAvailableDataLength(), 0u);
    EXPECT_EQ(two.sink.GetAvailableDataLength(), 0u);
    for (int frame = 0; frame < 8; ++frame)
        Frame(sync, mixer, {&one, &two}, 0.25f);
    EXPECT_EQ(Take(mixer.GetLeftDataBuffer()).back(), 0.5f); // the players add up

    PlayerSink stranger;
    EXPECT_EQ(sync.RemoveSource(&stranger.sink), VMS_ERR_FUNC_INVALID_PARAMETER);
    BufferSink* const removed = &two.sink;
    EXPECT_EQ(sync.RemoveSource(removed), 0u);
    EXPECT_EQ(sync.GetSynchronizer()->GetSources().GetSize(), 1u);
}

TEST_F(MonitorMixTest, NothingMovesUnlessTheEngineIsStarted)
{
    MicSynchronizer sync;
    Mixer mixer(&sync, 48000);
    PlayerSink player;
    sync.AddSource(player.sink);
    Start(sync, mixer);
    KaraokeEngineStatics::s_eKaraokeEngineState = E_PAUSED;
    player.pusher.Feed(160, 0.5f);
    EXPECT_EQ(sync.FrameProcess(), VMS_ERR_KARAOKE_ENGINE_NOT_STARTED);
    EXPECT_EQ(mixer.FrameProcess(), VMS_ERR_KARAOKE_ENGINE_NOT_STARTED);
    EXPECT_TRUE(sync.IsFirstFrame());
    EXPECT_EQ(player.sink.GetAvailableDataLength(), 160u);
    // Pause, resume and stop reach both synchronisers of the mixer and the microphone synchroniser.
    EXPECT_EQ(mixer.Pause(), 0u);
    EXPECT_FALSE(mixer.GetChannelSynchronizer(1)->IsSampling());
    EXPECT_EQ(mixer.Resume(), 0u);
    EXPECT_TRUE(mixer.GetChannelSynchronizer(1)->IsSampling());
    EXPECT_EQ(sync.Pause(), 0u);
    EXPECT_EQ(sync.Resume(), 0u);
    EXPECT_EQ(sync.Stop(), 0u);
    EXPECT_EQ(mixer.Stop(), 0u);
    EXPECT_FALSE(sync.GetSynchronizer()->IsSampling());
    EXPECT_FALSE(mixer.GetChannelSynchronizer(0)->IsSampling());
}

TEST_F(MonitorMixTest, ChannelEffectsAreTheirOwnAndCanBeRemoved)
{
    MicSynchronizer sync;
    Mixer mixer(&sync, 48000);
    PlayerSink player;
    sync.AddSource(player.sink);
    mixer.SetEffect("Delay");
    ASSERT_NE(mixer.GetChannelEffect(0), nullptr);
    ASSERT_NE(mixer.GetChannelEffect(1), nullptr);
    EXPECT_NE(mixer.GetChannelEffect(0), mixer.GetChannelEffect(1));
    EXPECT_EQ(mixer.GetEffect(), mixer.GetChannelEffect(0));
    EXPECT_STREQ(mixer.GetEffectName().GetString(), "Delay");
    mixer.SetEffect("No such effect");
    EXPECT_EQ(mixer.GetChannelEffect(0), nullptr);
    mixer.SetEffect("Reverb");
    mixer.SetEffect(nullptr);
    EXPECT_EQ(mixer.GetChannelEffect(0), nullptr);
    EXPECT_EQ(mixer.GetChannelEffect(1), nullptr);
    EXPECT_STREQ(mixer.GetEffectName().GetString(), "");
    Start(sync, mixer);
    for (int frame = 1; frame <= 10; ++frame)
        Frame(sync, mixer, {&player}, 0.3f);
    EXPECT_EQ(Take(mixer.GetLeftDataBuffer()).back(), 0.3f); // unchanged by what was once set
    // The master effect of the synchroniser sits in its own slot.
    sync.SetEffect("Chorus");
    EXPECT_NE(sync.GetEffect(), nullptr);
}

TEST_F(MonitorMixTest, MinimumInputLengthFeedsTheMixWithoutMicrophones)
{
    MicSynchronizer sync;
    Mixer mixer(&sync, 48000);
    Start(sync, mixer);
    mixer.SetMicInputDataLength(320);
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(mixer.FrameProcess(), 0u);
    EXPECT_EQ(mixer.GetLeftDataBuffer()->GetAvailableDataLength(), 3u * 480u);
    mixer.SetMicInputDataLength(0);
    mixer.FrameProcess();
    EXPECT_EQ(mixer.GetLeftDataBuffer()->GetAvailableDataLength(), 3u * 480u);
}

TEST_F(MonitorMixTest, ProcessedDataInterleavesLeftAndRight)
{
    MicSynchronizer sync;
    Mixer mixer(&sync, 48000);
    PlayerSink player;
    sync.AddSource(player.sink);
    Start(sync, mixer);
    for (int frame = 1; frame <= 10; ++frame)
        Frame(sync, mixer, {&player}, 0.5f);
    mixer.GetLeftDataBuffer()->GetAvailableData(mixer.GetLeftDataBuffer()->GetAvailableDataLength() - 480);
    mixer.GetRightDataBuffer()->GetAvailableData(mixer.GetRightDataBuffer()->GetAvailableDataLength() - 480);
    std::vector<int16_t> stereo(48000, 7);
    ASSERT_EQ(GetProcessedDataLength(mixer), 960u);
    EXPECT_EQ(TakeProcessedData(mixer, stereo.data(), uint32_t(stereo.size())), stereo.data());
    for (uint32_t j = 0; j < 960; ++j)
        ASSERT_EQ(stereo[j], 16384) << j;
    EXPECT_EQ(stereo[960], 7);
    EXPECT_EQ(GetProcessedDataLength(mixer), 0u);
    EXPECT_EQ(TakeProcessedData(mixer, stereo.data(), uint32_t(stereo.size())), stereo.data());
    EXPECT_EQ(stereo[0], 16384); // nothing waiting: unchanged

    // An empty right channel gives left samples between zeros.
    Frame(sync, mixer, {&player}, 0.25f);
    mixer.GetRightDataBuffer()->ClearBuffer();
    ASSERT_EQ(GetProcessedDataLength(mixer), 960u);
    TakeProcessedData(mixer, stereo.data(), uint32_t(stereo.size()));
    EXPECT_EQ(stereo[958], 8192);
    EXPECT_EQ(stereo[959], 0);
    EXPECT_EQ(stereo[1], 0);
    // A short stereo buffer is never written past.
    Frame(sync, mixer, {&player}, 0.25f);
    std::vector<int16_t> small(101, 5);
    TakeProcessedData(mixer, small.data(), 100);
    EXPECT_EQ(small[99], 8192);
    EXPECT_EQ(small[100], 5);
}

} // namespace
