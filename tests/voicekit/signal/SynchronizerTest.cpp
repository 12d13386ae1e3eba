// The synchroniser that mixes sinks with its fade-in, and the upsampler.
#include "MicTestSupport.h"

#include "voicekit/signal/BufferSink.h"
#include "voicekit/signal/Synchronizer.h"
#include "voicekit/signal/UpsamplerStream.h"


namespace
{

using namespace MicTest;
using namespace Tivrel::SignalProcessing;

// A sink fed by hand.
struct FedSink
{
    // Members are built in declaration order, so pusher must stay declared before sink, whose
    // constructor is handed it.
    FedSink() : pusher(16000), sink(pusher, 8000, Tivrel::Foundation::TivString("fed")) {}
    ManualPusher pusher;
    BufferSink sink;
};

// What a pusher notifies, appended.
class Collector : public SignalBlockReceiverIF
{
  public:
    explicit Collector(SignalBlockPusherIF& pusher) : SignalBlockReceiverIF(pusher) {}
    void Process() override
    {
        const uint32_t n = m_rPusher.OutputBlockLength();
        const TivArray<float>& block = m_rPusher.AcqBlock();
        // Bounded by the array as well as by the stated length, so a pusher that states more than
        // it holds gives a short result, which the size checks in the tests show.
        for (uint32_t i = 0; i < n && i < block.GetSize(); ++i)
            samples.push_back(block[i]);
        ++blocks;
    }
    std::vector<float> samples;
    uint32_t blocks = 0;
};

using SynchronizerTest = MicFixture;

TEST_F(SynchronizerTest, WithoutSinksOnlyTheMinimumLengthMakesSilence)
{
    TivList<BufferSink*> none;
    Synchronizer sync(none, 160, 8000, 16000, E_SAMPLE_SYNC_MODE);
    Collector out(sync);
    sync.DoOnFrame();
    EXPECT_EQ(out.blocks, 0u);
    sync.SetMinInputDataLength(160);
    sync.DoOnFrame();
    ASSERT_EQ(out.blocks, 1u);
    EXPECT_EQ(out.samples, std::vector<float>(160, 0.0f));
}

TEST_F(SynchronizerTest, MinimumLengthCapsAndSkipsEmptySinks)
{
    FedSink a, b;
    TivList<BufferSink*> sinks;
    sinks.PushBack(&a.sink);
    Synchronizer sync(sinks, 160, 8000, 16000, E_SAMPLE_SYNC_MODE);
    sync.AddSource(b.sink);
    sync.SetMinInputDataLength(160);
    a.pusher.Feed(300, 0.25f);
    // 300 samples wait in a and none in b. The minimum of 160 decides instead of the emptiest
    // sink, so b neither holds the frame back nor adds to the mix.
    EXPECT_EQ(sync.GetAvailableInputDataLength(), 160u);
    Collector out(sync);
    sync.DoOnFrame();
    EXPECT_EQ(out.samples, std::vector<float>(160, 0.25f));
    EXPECT_EQ(a.sink.GetAvailableDataLength(), 140u);
    // Without a minimum the emptiest sink decides.
    sync.SetMinInputDataLength(0);
    EXPECT_EQ(sync.GetAvailableInputDataLength(), 0u);
    b.pusher.Feed(100, -0.5f);
    // a still holds 140 and b now 100, so the smaller count wins.
    EXPECT_EQ(sync.GetAvailableInputDataLength(), 100u);
    EXPECT_EQ(sync.RemoveSource(&b.sink), 0u);
    // b has already left the list, so the second call reports 34 instead of 0.
    EXPECT_EQ(sync.RemoveSource(&b.sink), 34u);
    EXPECT_EQ(sync.GetSources().GetSize(), 1u);
}

TEST_F(SynchronizerTest, FadeInCountsSinkVisitsAfterAStart)
{
    FedSink a, b;
    TivList<BufferSink*> sinks;
    sinks.PushBack(&a.sink);
    sinks.PushBack(&b.sink);
    Synchronizer sync(sinks, 160, 8000, 16000, E_SAMPLE_SYNC_MODE);
    Collector out(sync);
    ASSERT_EQ(sync.StartAutoSampling(), 0u);
    EXPECT_TRUE(sync.IsSampling());
    std::vector<uint32_t> counters;
    for (int frame = 0; frame < 4; ++frame) {
        a.pusher.Feed(160, 0.5f);
        b.pusher.Feed(160, 0.25f);
        out.samples.clear();
        sync.DoOnFrame();
        counters.push_back(sync.GetFadeCounter());
        if (frame < 2) {
            EXPECT_EQ(out.samples, std::vector<float>(160, 0.0f)) << frame; // taken and dropped
        } else if (frame == 2) {
            // The first sink's samples are dropped, the second's faded in: pair j at gain 2j/160.
            ASSERT_EQ(out.samples.size(), 160u);
            EXPECT_EQ(out.samples[0], 0.0f);
            EXPECT_EQ(out.samples[1], 0.0f);
            // Sample 80 belongs to pair 40, whose gain is 80/160 = 0.5, which makes 0.125 out of
            // 0.25.
            EXPECT_NEAR(out.samples[80], 0.25f * 0.5f, 1e-6f);
            EXPECT_EQ(out.samples[80], out.samples[81]);
            EXPECT_LT(out.samples[159], 0.25f);
            EXPECT_FALSE(sync.IsFadeInPending());
        } else {
            EXPECT_EQ(out.samples, std::vector<float>(160, 0.75f));
        }
        // The silent frames must drain the sink too, or old samples would wait in it and play late
        // once the fade is over.
        EXPECT_EQ(a.sink.GetAvailableDataLength(), 0u);
    }
    // The counter drops by one per sink visit, so two sinks take two off a frame: 3 after the
    // first and 1 after the second. In the third frame the first sink brings it to 0 and the
    // second is already faded in.
    EXPECT_EQ(counters, (std::vector<uint32_t>{3, 1, 0, 0}));
}

TEST_F(SynchronizerTest, OneSinkIsSilentForFiveFramesThenFadesIn)
{
    FedSink a;
    TivList<BufferSink*> sinks;
    sinks.PushBack(&a.sink);
    Synchronizer sync(sinks, 160, 8000, 16000, E_SAMPLE_SYNC_MODE);
    Collector out(sync);
    sync.StartAutoSampling();
    std::vector<float> firstOfBlock, lastOfBlock;
    for (int frame = 0; frame < 7; ++frame) {
        a.pusher.Feed(160, 1.0f);
        out.samples.clear();
        sync.DoOnFrame();
        ASSERT_EQ(out.samples.size(), 160u);
        // Sample 2 opens pair 1. Samples 0 and 1 have gain 0 even in the fading block and could
        // not show that the fade had begun.
        firstOfBlock.push_back(out.samples[2]);
        lastOfBlock.push_back(out.samples[159]);
    }
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(lastOfBlock[frame], 0.0f);
    // Gains counted up by 1/160 twice a pair, in single precision.
    float gain = 0.0f;
    for (int i = 0; i < 2; ++i)
        gain += static_cast<float>(1.0 / 160);
    EXPECT_EQ(firstOfBlock[5], gain);
    // The last pair is number 79 with gain 158/160 = 0.9875; a tolerance is needed as many rounded
    // additions lead up to it.
    EXPECT_NEAR(lastOfBlock[5], 158.0f / 160.0f, 1e-5f);
    EXPECT_EQ(lastOfBlock[6], 1.0f);
    // Stop, pause and resume move the state only.
    EXPECT_EQ(sync.PauseAutoSampling(), 0u);
    EXPECT_FALSE(sync.IsSampling());
    EXPECT_EQ(sync.ResumeAutoSampling(), 0u);
    EXPECT_TRUE(sync.IsSampling());
    EXPECT_EQ(sync.StopAutoSampling(), 0u);
    EXPECT_EQ(sync.GetSamplingState(), SignalSource::kStopped);
}

TEST_F(SynchronizerTest, OddCountsStayWithinTheBlock)
{
    FedSink a;
    TivList<BufferSink*> sinks;
    sinks.PushBack(&a.sink);
    Synchronizer sync(sinks, 5, 8000, 16000, E_SAMPLE_SYNC_MODE);
    Collector out(sync);
    sync.StartAutoSampling();
    // One sink means one visit a frame, so five frames use up the silent part and the sixth fades.
    for (int frame = 0; frame < 5; ++frame) {
        a.pusher.Feed(5, 1.0f);
        sync.DoOnFrame();
    }
    out.samples.clear();
    a.pusher.Feed(5, 1.0f);
    sync.DoOnFrame(); // faded: pairs (0,1) (2,3) and the last sample alone at the gain of its pair
    // With a step of 0.2, g1 is about 0.4 and g2 about 0.8. The sums run in this order because the
    // result is compared exactly.
    float step = static_cast<float>(1.0 / 5), g1 = 0.0f + step + step, g2 = g1 + step + step;
    EXPECT_EQ(out.samples, (std::vector<float>{0.0f, 0.0f, g1, g1, g2}));
}

TEST_F(SynchronizerTest, UpsamplerDoublesWithMidpointsAndKeepsItsPhase)
{
    ManualPusher in160(16000);
    // This block goes in before the upsampler exists and so takes no part in the interpolation:
    // the output below begins with x[0] itself.
    in160.Feed(160, 0.0f);
    UpsamplerStream up2(in160, 32000, 320);
    EXPECT_EQ(up2.GetInterpolationBufferLength(), 960u);
    Collector out(up2);
    std::vector<float> x(160);
    // Multiples of 1/256 and their midpoints are exact in a float, so the checks need no
    // tolerance.
    for (uint32_t i = 0; i < 160; ++i)
        x[i] = static_cast<float>(i) / 256.0f;
    in160.Feed(x);
    // 160 inputs have 159 gaps between them: 160 + 159 = 319.
    EXPECT_EQ(up2.GetLastWritten(), 319u);
    ASSERT_EQ(out.samples.size(), 320u);
    for (uint32_t j = 0; j < 159; ++j) {
        EXPECT_EQ(out.samples[2 * j], x[j]) << j;
        EXPECT_EQ(out.samples[2 * j + 1], (x[j] + x[j + 1]) / 2.0f) << j;
    }
    EXPECT_EQ(out.samples[318], x[159]);
    std::vector<float> y(160);
    for (uint32_t i = 0; i < 160; ++i)
        y[i] = 1.0f - static_cast<float>(i) / 256.0f;
    in160.Feed(y);
    // The gap between x[159] and y[0] counts now, which gives 160 midpoints and 160 inputs.
    EXPECT_EQ(up2.GetLastWritten(), 320u);
    EXPECT_EQ(out.samples[320], (x[159] + y[0]) / 2.0f); // the phase runs on across blocks
    EXPECT_EQ(out.samples[321], y[0]);
}

TEST_F(SynchronizerTest, UpsamplerStaysInItsBufferWhenBlocksGrow)
{
    ManualPusher in(16000);
    in.Feed(160, 0.0f);
    UpsamplerStream up(in, 32000, 320);
    ASSERT_EQ(up.GetInterpolationBufferLength(), 960u);
    Collector out(up);
    in.Feed(1000, 0.25f); // 2000 interpolated samples for a buffer of 960
    // 1000 inputs and 999 midpoints. The count covers what was interpolated, not what the buffer
    // kept.
    EXPECT_EQ(up.GetLastWritten(), 1999u);
    ASSERT_EQ(out.samples.size(), 320u);
    EXPECT_EQ(out.samples[319], 0.25f);
    in.Feed(160, 0.5f); // the phase ran on through the samples that were not kept
    EXPECT_EQ(up.GetLastWritten(), 320u);
    EXPECT_EQ(up.GetOutputCounter(), 1999u + 320u);
}

TEST_F(SynchronizerTest, UpsamplerRefusesToLowerAndPassesThrough)
{
    ManualPusher in(16000);
    in.Feed(160, 0.0f);
    UpsamplerStream down(in, 8000, 80);
    EXPECT_EQ(down.Initialize(8000, 80), 34u);
    EXPECT_EQ(down.SampleRate(), 16000u);
    EXPECT_EQ(down.Initialize(32000, 322), 34u); // at least ratio x block + 2
    EXPECT_EQ(down.SampleRate(), 16000u);
    Collector out(down);
    std::vector<float> x(160, 0.125f);
    // Marks the last input sample that fits an output block of 80, so a copy shifted or cut by one
    // is noticed.
    x[79] = -1.0f;
    in.Feed(x);
    // A pass-through whose output block is shorter than the input's copies only what fits.
    ASSERT_EQ(out.samples.size(), 80u);
    EXPECT_EQ(out.samples[79], -1.0f);
    EXPECT_EQ(out.samples[0], 0.125f);
}

TEST_F(SynchronizerTest, UpsamplerToOneAndAHalf)
{
    ManualPusher in(32000);
    in.Feed(320, 0.0f);
    UpsamplerStream up(in, 48000, 480);
    Collector out(up);
    uint32_t produced = 0;
    for (int block = 0; block < 30; ++block) {
        in.Feed(320, 0.5f);
        produced += up.GetLastWritten();
    }
    // Whole blocks of 480 go on each time; the count of interpolated samples stays within one of 1.5 per input.
    EXPECT_EQ(out.blocks, 30u);
    // 320 inputs make 480 samples at a ratio of 1.5, so 30 blocks make 14400. The very first input
    // has no gap before it, which the tolerance allows for.
    EXPECT_NEAR(double(produced), 30.0 * 480.0, 1.0);
    EXPECT_EQ(out.samples[479 + 480 * 20], 0.5f);
}

} // namespace
