// The playback voice of the singers' processed voices on the stepped voice library: the 48000 Hz stereo blocks
// turned into 32000 Hz mono through the low-pass filter, the ring's writing and wrapping, the play position kept
// behind the newest block, the clearing behind it, and a voice lost or never had.
#include "Code/VoiceKit/VoicePlayback.h"

#include "tests/support/AssertCapture.h"
#include "tests/support/AudioTestSupport.h"

#include <cmath>
#include <memory>
#include <vector>

using Tivrel::tTivSoundPlayer;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRing = tTivSoundPlayer::BUFFER_SIZE;

// Interleaved stereo frames: the left channel holds the signal, the right its negation (which must not be heard).
std::vector<int16_t> Stereo(const std::vector<int16_t>& Left)
{
    std::vector<int16_t> Out;
    for (int16_t s : Left)
    {
        Out.push_back(s);
        Out.push_back(static_cast<int16_t>(-s));
    }
    return Out;
}

std::vector<int16_t> Constant(size_t Frames, int16_t Value)
{
    return Stereo(std::vector<int16_t>(Frames, Value));
}

std::vector<int16_t> Sine(size_t Frames, double Hz, double Amplitude, size_t& rPhase)
{
    std::vector<int16_t> Left;
    for (size_t i = 0; i < Frames; ++i, ++rPhase)
        Left.push_back(
            static_cast<int16_t>(std::lround(Amplitude * std::sin(2.0 * kPi * Hz * double(rPhase) / 48000.0))));
    return Stereo(Left);
}

class VoicePlaybackTest : public tSteppedAudio
{
  protected:
    void SetUp() override
    {
        tSteppedAudio::SetUp();
        m_pPlayer = std::make_unique<tTivSoundPlayer>(200);
        m_pPlayer->Start();
        ASSERT_TRUE(m_pPlayer->IsPlaying());
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        tSteppedAudio::TearDown();
    }
    void Write(const std::vector<int16_t>& Frames) { m_pPlayer->WriteStereoSamples(Frames.data(), Frames.size() / 2); }
    // The ring's samples from index From, Count of them, wrapping.
    std::vector<int16_t> Ring(uint32_t From, uint32_t Count) const
    {
        std::vector<int16_t> Out;
        for (uint32_t i = 0; i < Count; ++i)
            Out.push_back(m_pPlayer->GetBuffer()[(From + i) % kRing]);
        return Out;
    }
    std::unique_ptr<tTivSoundPlayer> m_pPlayer;
};

TEST_F(VoicePlaybackTest, EveryThreeStereoFramesMakeTwoMonoSamples)
{
    Write(Constant(3000, 100)); // past the filter's start
    const struct
    {
        std::vector<unsigned long> calls;
        uint32_t made;
    } cases[] = {
        {{3}, 2}, {{6}, 4}, {{1, 1, 1}, 2}, {{5, 1}, 4}, {{7, 2}, 6}, {{4800}, 3200},
    };
    for (const auto& c : cases)
    {
        const uint32_t Before = m_pPlayer->GetWriteOffset();
        uint32_t Total = 0;
        for (unsigned long Frames : c.calls)
        {
            Write(Constant(Frames, 100));
            Total += Frames;
        }
        EXPECT_EQ((m_pPlayer->GetWriteOffset() + kRing - Before) % kRing, c.made) << Total << " frames";
    }
    const uint32_t Before = m_pPlayer->GetWriteOffset();
    Write(Constant(1, 100));
    const uint32_t One = (m_pPlayer->GetWriteOffset() + kRing - Before) % kRing;
    EXPECT_LE(One, 1u) << "a single frame makes at most one sample";
}

// The largest block a call takes is converted whole and quietly; a larger one is reported and cut to it.
TEST_F(VoicePlaybackTest, TheLargestBlockIsTakenWithoutAReportAndALargerOneIsCut)
{
    constexpr unsigned long kMost = tTivSoundPlayer::MAX_STEREO_FRAMES;
    tAssertCapture Capture;
    uint32_t Before = m_pPlayer->GetWriteOffset();
    Write(Constant(kMost, 100));
    EXPECT_TRUE(Capture.Messages().empty()) << Capture.Messages().front();
    const uint32_t Made = (m_pPlayer->GetWriteOffset() + kRing - Before) % kRing;
    EXPECT_GT(Made, tTivSoundPlayer::MAX_CONVERTED - 16) << "the filter's reach is all that is held back";

    Before = m_pPlayer->GetWriteOffset();
    Write(Constant(kMost + 300, 100));
    EXPECT_TRUE(Capture.Saw("Too many samples to convert in one frame"));
    EXPECT_EQ((m_pPlayer->GetWriteOffset() + kRing - Before) % kRing, tTivSoundPlayer::MAX_CONVERTED)
        << "the frames past the largest block are dropped";
}

TEST_F(VoicePlaybackTest, OddBlocksNeverCarryAStaleSample)
{
    // A loud block leaves its samples in the conversion buffer; then blocks of five frames (an odd three samples'
    // worth) of a quiet constant. Once the filter has passed the step, every sample written is the constant.
    Write(Constant(9000, -20000));
    const uint32_t From = m_pPlayer->GetWriteOffset();
    for (int i = 0; i < 300; ++i)
        Write(Constant(5, 1000));
    const uint32_t Count = (m_pPlayer->GetWriteOffset() + kRing - From) % kRing;
    ASSERT_EQ(Count, 1000u);
    const std::vector<int16_t> Written = Ring(From, Count);
    for (uint32_t i = 40; i < Count; ++i)
        ASSERT_NEAR(Written[i], 1000, 1) << "sample " << i;
}

TEST_F(VoicePlaybackTest, TheFilterKeepsTheVoiceAndStopsWhatWouldFoldBack)
{
    const struct
    {
        double hz;
        double minGain, maxGain;
    } cases[] = {
        {440.0, 0.98, 1.02},
        {3000.0, 0.98, 1.02},
        {8000.0, 0.95, 1.02},
        // Above 16 kHz a pick of two samples in three would hear these at full level, mirrored to 14, 12 and 10 kHz.
        {18000.0, 0.0, 0.01},
        {20000.0, 0.0, 0.01},
        {22000.0, 0.0, 0.01},
    };
    for (const auto& c : cases)
    {
        size_t Phase = 0;
        const uint32_t From = m_pPlayer->GetWriteOffset();
        for (int Block = 0; Block < 12; ++Block)
            Write(Sine(800, c.hz, 10000.0, Phase));
        const uint32_t Count = (m_pPlayer->GetWriteOffset() + kRing - From) % kRing;
        const std::vector<int16_t> Out = Ring(From, Count);
        double Sum = 0.0;
        const uint32_t Skip = 100; // the filter's reach and the previous case's tail
        for (uint32_t i = Skip; i < Count; ++i)
            Sum += double(Out[i]) * double(Out[i]);
        const double Rms = std::sqrt(Sum / double(Count - Skip));
        const double Gain = Rms / (10000.0 / std::sqrt(2.0));
        EXPECT_GE(Gain, c.minGain) << c.hz << " Hz";
        EXPECT_LE(Gain, c.maxGain) << c.hz << " Hz";
    }
}

TEST_F(VoicePlaybackTest, ThePlayPositionIsPutBackWhenItStrays)
{
    Write(Constant(9900, 0)); // the writes start mid-ring, so the distances below need no wrap
    const struct
    {
        const char* what;
        long ahead; // the write's start less the play position before the write
        bool moved;
    } cases[] = {
        {"1500 ahead: left alone", 1500, false},
        {"2000 ahead: left alone", 2000, false},
        {"2001 ahead: moved", 2001, true},
        {"level with it: left alone", 0, false},
        {"one behind: moved", -1, true},
        {"1500 behind: moved", -1500, true},
        {"6400 ahead: a wrap, left alone", 6400, false},
        {"6399 ahead: moved", 6399, true},
    };
    for (const auto& c : cases)
    {
        const uint32_t Start = m_pPlayer->GetWriteOffset();
        const uint32_t Play = static_cast<uint32_t>((long(Start) - c.ahead + long(kRing)) % long(kRing));
        m_pPlayer->SetPlayOffset(Play);
        Write(Constant(300, 0));
        const uint32_t Expected = c.moved ? (Start + kRing - 1000) % kRing : Play;
        EXPECT_EQ(m_pPlayer->GetPlayOffset(), Expected) << c.what;
    }
}

TEST_F(VoicePlaybackTest, AWriteReachingTheRingsEndGoesOnAtItsStart)
{
    Write(Constant(12000, 0)); // 8000 samples
    Write(Constant(6000, 0));  // 4000 more: 12000, near the end
    const uint32_t Start = m_pPlayer->GetWriteOffset();
    ASSERT_GT(Start, kRing - 1000);
    Write(Constant(3000, 2000)); // 2000 samples: past the end
    const uint32_t After = m_pPlayer->GetWriteOffset();
    EXPECT_EQ(After, Start + 2000 - kRing);
    // The constant reaches the ring's first samples (the filter's rise lies before the end).
    const std::vector<int16_t> Head = Ring(0, After);
    for (uint32_t i = 0; i < After; ++i)
        ASSERT_NEAR(Head[i], 2000, 1) << i;
}

TEST_F(VoicePlaybackTest, PlayedSamplesAreClearedSoAStarvedVoiceIsSilent)
{
    Write(Constant(9000, 3000));
    const uint32_t Written = m_pPlayer->GetWriteOffset();
    const uint32_t Play = m_pPlayer->GetPlayOffset();
    // Ten frames of the mixer: 960 samples played, then cleared behind the voice.
    AXHost_StepFrames(10);
    m_pPlayer->Update();
    const uint32_t Now = m_pPlayer->GetPlayOffset();
    EXPECT_EQ((Now + kRing - Play) % kRing, 960u);
    EXPECT_EQ(m_pPlayer->GetFillOffset(), Now);
    for (uint32_t i = 0; i < 960; ++i)
        ASSERT_EQ(m_pPlayer->GetBuffer()[(Play + i) % kRing], 0) << i;
    EXPECT_NE(m_pPlayer->GetBuffer()[(Now + 100) % kRing], 0) << "what is still to play stays";

    // Left unfed, once round the ring and a half: after the first pass everything the voice plays is silence.
    m_Output.Clear();
    for (uint32_t f = 0; f < 3 * kRing / 2 / AX_FRAME_SAMPLES; ++f)
    {
        AXHost_StepFrames(1);
        m_pPlayer->Update();
    }
    const std::vector<int16_t> Left = m_Output.Channel(0);
    const uint32_t Pass = (Written + kRing - Now) % kRing + AX_FRAME_SAMPLES;
    ASSERT_GT(Left.size(), size_t{Pass});
    EXPECT_NE(Left[0], 0) << "the written samples are heard";
    for (size_t i = Pass; i < Left.size(); ++i)
        ASSERT_EQ(Left[i], 0) << "sample " << i << " repeats the ring";
}

TEST_F(VoicePlaybackTest, AVoiceTakenOrMissingLeavesTheSongWithoutPlayback)
{
    // Every voice taken by acquirers of higher priority: ours is among them and the player lets it go.
    std::vector<AXVPB*> Taken;
    for (uint32_t i = 0; i < AX_MAX_VOICES; ++i)
        Taken.push_back(AXAcquireVoice(20, nullptr, nullptr));
    EXPECT_FALSE(m_pPlayer->IsPlaying());
    Write(Constant(300, 1000)); // nothing to write into; no harm
    m_pPlayer->Update();

    tAssertCapture Capture;
    m_pPlayer->Start();
    EXPECT_FALSE(m_pPlayer->IsPlaying());
    EXPECT_TRUE(Capture.Saw("WARNING! Voice Acquisition failed!"));

    for (AXVPB* p : Taken)
        if (p != nullptr)
            AXFreeVoice(p);
    m_pPlayer->Start();
    EXPECT_TRUE(m_pPlayer->IsPlaying());
    m_pPlayer->Stop();
    EXPECT_FALSE(m_pPlayer->IsPlaying());
    m_pPlayer->Stop(); // twice is harmless
}

TEST_F(VoicePlaybackTest, AVoiceTheLibraryStoppedIsReleasedByTheUpdate)
{
    // A stopped voice (an address fault, a one-shot end) is let go at the next update.
    AXVPB* pVoice = nullptr;
    for (uint32_t i = 0; i < AX_MAX_VOICES && pVoice == nullptr; ++i)
        if (AXHost_GetVoice(i)->priority == tTivSoundPlayer::PRIORITY)
            pVoice = AXHost_GetVoice(i);
    ASSERT_NE(pVoice, nullptr);
    AXSetVoiceState(pVoice, AX_PB_STATE_STOP);
    m_pPlayer->Update();
    EXPECT_FALSE(m_pPlayer->IsPlaying());
    EXPECT_EQ(pVoice->priority, AX_PRIORITY_FREE);
}

TEST_F(VoicePlaybackTest, ThePlayerRunsTheFrameCallbackItFound)
{
    static int s_Calls;
    s_Calls = 0;
    m_pPlayer.reset();
    AXRegisterCallback([] { ++s_Calls; });
    m_pPlayer = std::make_unique<tTivSoundPlayer>(200);
    AXHost_StepFrames(3);
    EXPECT_EQ(s_Calls, 3);
    m_pPlayer.reset();
    AXHost_StepFrames(2);
    EXPECT_EQ(s_Calls, 5) << "the old callback is back when the player goes";
}
} // namespace
