// Microphone sources: how blocks are cut from the ring and dated, device sources on paced virtual microphones,
// silence filling, unplugging and reopening, and the buffer source.
#include "MicTestSupport.h"

#include "voicekit/signal/BufferSource.h"
#include "voicekit/signal/DrvMicrophone.h"

namespace
{

using namespace MicTest;
using namespace Tivrel::SignalProcessing;
using HostMicrophones::SourceKind;

// Records every block a pusher notifies, with its date.
class BlockRecorder : public SignalBlockReceiverIF
{
  public:
    explicit BlockRecorder(SignalBlockPusherIF& pusher) : SignalBlockReceiverIF(pusher) {}
    void Process() override
    {
        const TivArray<float>& block = m_rPusher.AcqBlock();
        blocks.emplace_back(block.GetData(), block.GetData() + block.GetSize());
        dates.push_back(m_rPusher.AcqDate());
    }
    std::vector<std::vector<float>> blocks;
    std::vector<TivDate> dates;
};

using MicrophoneSourceTest = MicFixture;

TEST_F(MicrophoneSourceTest, SampleModeCutsEveryWholeBlockDatedAtItsEnd)
{
    // 1200 samples a frame at 48000 Hz are 400 at 16000 Hz.
    std::vector<int16_t> ramp(48000);
    for (uint32_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<int16_t>(i / 3); // three equal samples reduce to exactly i / 3
    AttachPaced(0, SourceKind::WavFile, 1200, 0.0, WriteWav("source_ramp.wav", ramp));
    {
        DrvMicrophone source(0, 160, 8000, 16000, E_SAMPLE_SYNC_MODE, false);
        ASSERT_EQ(source.GetSamplingState(), SignalSource::kOpened);
        BlockRecorder recorder(source);
        source.DoOnFrame(); // the first frame starts sampling by itself; the device has delivered nothing yet
        EXPECT_TRUE(source.IsSampling());
        EXPECT_TRUE(recorder.blocks.empty());

        HostMicrophones::AdvanceFrame();
        source.DoOnFrame();
        ASSERT_EQ(recorder.blocks.size(), 2u);
        EXPECT_EQ(recorder.dates[0], TivDate::Frame2Date(160, 16000));
        EXPECT_EQ(recorder.dates[1], TivDate::Frame2Date(320, 16000));
        EXPECT_EQ(source.GetRing().Length(), 80u);
        EXPECT_EQ(source.GetTotalCapturedSamples(), 400u);
        EXPECT_FLOAT_EQ(recorder.blocks[1][5], 165.0f / 32768.0f);

        HostMicrophones::AdvanceFrame();
        source.DoOnFrame(); // 80 waiting + 400: three blocks, 0 left
        ASSERT_EQ(recorder.blocks.size(), 5u);
        EXPECT_EQ(recorder.dates[4], TivDate::Frame2Date(800, 16000));
        EXPECT_FLOAT_EQ(recorder.blocks[2][0], 320.0f / 32768.0f); // the waiting samples come first
        EXPECT_EQ(source.GetRing().Length(), 0u);
        EXPECT_EQ(source.GetBlockCounter(), 5u);
    }
    EXPECT_EQ(DrvMicrophone::s_iRefCount, 0);
}

TEST_F(MicrophoneSourceTest, FrameModeWaitsForMoreThanOneBlockThenGivesOneAFrame)
{
    std::vector<int16_t> data(400);
    for (uint32_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<int16_t>(i);
    BufferSource source(data.data(), 160, 1000, 16000, E_FRAME_SYNC_MODE); // blocks of 160
    BlockRecorder recorder(source);
    source.SetSourceBuffer(80, data.data());
    source.StartAutoSampling();
    source.DoOnFrame();
    source.DoOnFrame(); // 160 captured: nothing yet
    EXPECT_TRUE(recorder.blocks.empty());
    source.SetSourceBuffer(1, data.data());
    source.DoOnFrame(); // 161: one block, the oldest 160 of the ring, which keeps the newest 160
    ASSERT_EQ(recorder.blocks.size(), 1u);
    EXPECT_EQ(recorder.dates[0], TivDate::Frame2Date(161, 16000));
    EXPECT_FLOAT_EQ(recorder.blocks[0][1], 1.0f / 32768.0f);
    EXPECT_EQ(source.GetRing().Length(), 160u);
    source.DoOnFrame(); // one block a frame, whatever the ring holds
    ASSERT_EQ(recorder.blocks.size(), 2u);
    EXPECT_FLOAT_EQ(recorder.blocks[1][0], 1.0f / 32768.0f); // the oldest the ring held
}

TEST_F(MicrophoneSourceTest, FillSilenceKeepsTimeOnlyAfterTheFirstSamples)
{
    AttachPaced(1, SourceKind::Tone, 480, 500.0);
    DrvMicrophone source(1, 160, 8000, 16000, E_SAMPLE_SYNC_MODE, true);
    source.DoOnFrame(); // starts sampling
    FakeTicks() += SecondsToTicks(0.1);
    source.DoOnFrame(); // nothing delivered and nothing before: no silence
    EXPECT_EQ(source.GetTotalCapturedSamples(), 0u);

    HostMicrophones::AdvanceFrame();
    FakeTicks() += SecondsToTicks(0.01);
    source.DoOnFrame();
    EXPECT_EQ(source.GetTotalCapturedSamples(), 160u);
    FakeTicks() += SecondsToTicks(0.1);
    source.DoOnFrame(); // 0.1 s without data: 1600 silent samples
    EXPECT_EQ(source.GetTotalCapturedSamples(), 1760u);
    EXPECT_EQ(source.GetBlockCounter(), 11u);
    EXPECT_EQ(source.AcqBlock()[17], 0.0f);
}

TEST_F(MicrophoneSourceTest, ReadsOnlyWhatFitsTheRing)
{
    AttachPaced(0, SourceKind::Tone, 300, 500.0); // 100 samples at 16000 Hz a frame
    DrvMicrophone source(0, 1000, 110, 16000, E_SAMPLE_SYNC_MODE, false);
    source.DoOnFrame();
    HostMicrophones::AdvanceFrame();
    source.DoOnFrame();
    ASSERT_EQ(source.GetRing().Length(), 100u); // 10 free
    HostMicrophones::AdvanceFrame();
    source.DoOnFrame();
    EXPECT_EQ(source.GetRing().Length(), 109u); // 9 read, one place kept free
    EXPECT_EQ(source.GetTotalCapturedSamples(), 200u);
}

TEST_F(MicrophoneSourceTest, UnplugStopsSamplingAndReOpenRestoresCapture)
{
    AttachPaced(2, SourceKind::Tone, 480, 500.0, "", {{50, false}, {100, true}});
    DrvMicrophone source(2, 160, 8000, 16000, E_SAMPLE_SYNC_MODE, false);
    BlockRecorder recorder(source);
    for (int frame = 0; frame < 5; ++frame) { // 5 x 10 ms: pulled out at the end of the fifth
        source.DoOnFrame();
        HostMicrophones::AdvanceFrame();
    }
    source.DoOnFrame(); // the fifth frame's samples went with the device
    EXPECT_EQ(recorder.blocks.size(), 4u);
    EXPECT_FALSE(source.IsOpen());
    EXPECT_FALSE(source.IsSampling());
    EXPECT_EQ(source.ReOpen(), Tivrel::Driver::ZR_ERR_MIC_NO_DEVICE);
    for (int frame = 0; frame < 5; ++frame) {
        HostMicrophones::AdvanceFrame();
        source.DoOnFrame();
    }
    EXPECT_EQ(recorder.blocks.size(), 4u); // nothing while out
    ASSERT_EQ(source.ReOpen(), 0u);
    EXPECT_TRUE(source.IsOpen());
    EXPECT_TRUE(source.IsSampling());
    EXPECT_EQ(source.AcqDate(), TivDate::ZeroTime); // a new start dates from zero
    HostMicrophones::AdvanceFrame();
    source.DoOnFrame();
    EXPECT_EQ(recorder.blocks.size(), 5u);
    EXPECT_EQ(recorder.dates.back(), TivDate::Frame2Date(160, 16000));
}

TEST_F(MicrophoneSourceTest, StartAndReOpenResults)
{
    // No device in the slot: the source stays not opened and gives the open result back.
    DrvMicrophone absent(3, 160, 8000, 16000, E_SAMPLE_SYNC_MODE, false);
    EXPECT_EQ(absent.GetSamplingState(), SignalSource::kNotOpened);
    EXPECT_EQ(absent.StartAutoSampling(), Tivrel::Driver::ZR_ERR_MIC_NO_DEVICE);

    AttachPaced(0, SourceKind::Silence, 480);
    DrvMicrophone present(0, 160, 8000, 16000, E_SAMPLE_SYNC_MODE, false);
    EXPECT_EQ(present.StartAutoSampling(), 0u);
    EXPECT_EQ(present.StartAutoSampling(), Tivrel::Driver::ZR_ERR_MIC_ALREADY_IN_USE);
    EXPECT_EQ(present.PauseAutoSampling(), 0u);
    EXPECT_FALSE(present.IsSampling());
    present.DoOnFrame(); // still wanted: a paused device source restarts itself
    EXPECT_TRUE(present.IsSampling());
    EXPECT_EQ(present.StopAutoSampling(), 0u);
    present.DoOnFrame(); // not wanted any more
    EXPECT_FALSE(present.IsSampling());

    // A slot never opened: the driver has no parameters for it.
    MicrophoneDriver::ResetForTesting();
    DrvMicrophone uninitialised(1, 160, 8000, 16000, E_SAMPLE_SYNC_MODE, false);
    EXPECT_EQ(uninitialised.ReOpen(), Tivrel::Driver::ZR_ERR_MIC_NOT_YET_INITIALIZED);
}

TEST_F(MicrophoneSourceTest, BufferSourceTakesItsCountEachFrame)
{
    std::vector<int16_t> data(200, 16384);
    BufferSource source(data.data(), 200, 1000, 16000, E_SAMPLE_SYNC_MODE);
    EXPECT_EQ(source.GetSamplingState(), SignalSource::kOpened);
    EXPECT_TRUE(source.IsOpen());
    source.StartAutoSampling();
    source.SetSourceBuffer(100, data.data());
    source.DoProcess();
    EXPECT_EQ(source.GetRing().Length(), 100u);
    EXPECT_EQ(source.GetRing().Peek(99), 0.5f);
    source.SetSourceBuffer(0, nullptr);
    source.DoProcess();
    EXPECT_EQ(source.GetRing().Length(), 100u);

    // A ring without room drops its oldest samples first.
    BufferSource small(data.data(), 150, 200, 16000, E_SAMPLE_SYNC_MODE);
    small.DoProcess();
    small.DoProcess();
    EXPECT_EQ(small.GetRing().Length(), 150u);
    EXPECT_EQ(small.GetTotalCapturedSamples(), 300u);
}

} // namespace
