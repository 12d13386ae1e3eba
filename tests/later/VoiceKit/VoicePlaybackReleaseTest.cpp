// The release build's playback voice on the stepped voice library: Start and Stop only post a request that the
// next audio frame carries out (the state table), samples are taken only while the voice plays, the play position
// is put back once it strays more than 2000 samples, and the frame callback clears what has been played.
#include "Code/VoiceKit/VoicePlayback.h"

#include "tests/support/AudioTestSupport.h"

#include <memory>
#include <vector>

using Tivrel::tTivSoundPlayer;

namespace
{
constexpr uint32_t kRing = tTivSoundPlayer::BUFFER_SIZE;

std::vector<int16_t> Constant(size_t Frames, int16_t Value)
{
    return std::vector<int16_t>(2 * Frames, Value);
}

class VoicePlaybackRelease : public tSteppedAudio
{
  protected:
    void SetUp() override
    {
        tSteppedAudio::SetUp();
        m_pPlayer = std::make_unique<tTivSoundPlayer>(200);
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        tSteppedAudio::TearDown();
    }
    void Write(const std::vector<int16_t>& Frames) { m_pPlayer->WriteStereoSamples(Frames.data(), Frames.size() / 2); }
    // The library's voice that the player holds (priority 16), or null.
    static AXVPB* HeldVoice()
    {
        for (uint32_t i = 0; i < AX_MAX_VOICES; ++i)
            if (AXHost_GetVoice(i)->priority == tTivSoundPlayer::PRIORITY)
                return AXHost_GetVoice(i);
        return nullptr;
    }
    void StartPlaying()
    {
        m_pPlayer->Start();
        AXHost_StepFrames(1);
        ASSERT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_PLAYING);
    }
    std::unique_ptr<tTivSoundPlayer> m_pPlayer;
};

TEST_F(VoicePlaybackRelease, StartAndStopAreCarriedOutByTheNextAudioFrame)
{
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_STOPPED);
    m_pPlayer->Start();
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_START);
    AXVPB* pVoice = HeldVoice();
    ASSERT_NE(pVoice, nullptr) << "the voice is acquired at once";
    EXPECT_NE(pVoice->pb.state, AX_PB_STATE_RUN) << "but set up only by the frame";
    m_pPlayer->Start(); // ignored while a voice is held
    EXPECT_EQ(HeldVoice(), pVoice);

    AXHost_StepFrames(1);
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_PLAYING);
    EXPECT_EQ(pVoice->pb.state, AX_PB_STATE_RUN);
    m_pPlayer->Start(); // ignored while playing
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_PLAYING);

    m_pPlayer->Stop();
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_STOP);
    EXPECT_EQ(pVoice->pb.state, AX_PB_STATE_RUN) << "the voice runs until the frame";
    AXHost_StepFrames(1);
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_STOPPED);
    EXPECT_EQ(pVoice->priority, AX_PRIORITY_FREE);
    EXPECT_FALSE(m_pPlayer->IsPlaying());
    m_pPlayer->Stop(); // ignored when stopped
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_STOPPED);
}

TEST_F(VoicePlaybackRelease, StartThenStopBeforeAFrameFreesTheVoiceUnplayed)
{
    m_pPlayer->Start();
    AXVPB* pVoice = HeldVoice();
    ASSERT_NE(pVoice, nullptr);
    const uint32_t Generation = AXHost_GetVoiceGeneration(pVoice);
    m_pPlayer->Stop();
    m_Output.Clear();
    AXHost_StepFrames(1);
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_STOPPED);
    EXPECT_EQ(pVoice->priority, AX_PRIORITY_FREE);
    EXPECT_NE(AXHost_GetVoiceGeneration(pVoice), Generation) << "freed";
    for (int16_t s : m_Output.Channel(0))
        ASSERT_EQ(s, 0) << "the voice never ran";
    // And it can be started again.
    StartPlaying();
}

TEST_F(VoicePlaybackRelease, WithoutAFreeVoiceTheRequestEndsAtTheNextFrame)
{
    std::vector<AXVPB*> Taken;
    for (uint32_t i = 0; i < AX_MAX_VOICES; ++i)
        Taken.push_back(AXAcquireVoice(20, nullptr, nullptr));
    m_pPlayer->Start();
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_START);
    EXPECT_FALSE(m_pPlayer->IsPlaying());
    AXHost_StepFrames(1);
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_STOPPED);
    for (AXVPB* p : Taken)
        if (p != nullptr)
            AXFreeVoice(p);
}

TEST_F(VoicePlaybackRelease, AVoiceTheLibraryStoppedIsFreedAndTheRequestEndsAFrameLater)
{
    StartPlaying();
    AXVPB* pVoice = HeldVoice();
    ASSERT_NE(pVoice, nullptr);
    AXSetVoiceState(pVoice, AX_PB_STATE_STOP);
    AXHost_StepFrames(1);
    EXPECT_EQ(pVoice->priority, AX_PRIORITY_FREE);
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_PLAYING) << "one frame playing without a voice";
    m_pPlayer->Start();
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_PLAYING) << "a start in that frame is ignored";
    AXHost_StepFrames(1);
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_STOPPED);

    // A voice another acquirer takes away is forgotten the same way.
    StartPlaying();
    std::vector<AXVPB*> Taken;
    for (uint32_t i = 0; i < AX_MAX_VOICES; ++i)
        Taken.push_back(AXAcquireVoice(20, nullptr, nullptr));
    EXPECT_FALSE(m_pPlayer->IsPlaying());
    AXHost_StepFrames(1);
    EXPECT_EQ(m_pPlayer->GetState(), tTivSoundPlayer::STATE_STOPPED);
    for (AXVPB* p : Taken)
        if (p != nullptr)
            AXFreeVoice(p);
}

TEST_F(VoicePlaybackRelease, SamplesAreTakenOnlyWhileTheVoicePlays)
{
    Write(Constant(3000, 100));
    EXPECT_EQ(m_pPlayer->GetWriteOffset(), 0u) << "stopped: dropped";
    m_pPlayer->Start();
    Write(Constant(3000, 100));
    EXPECT_EQ(m_pPlayer->GetWriteOffset(), 0u) << "requested but not yet set up: dropped";
    AXHost_StepFrames(1);
    Write(Constant(3000, 100));
    EXPECT_GT(m_pPlayer->GetWriteOffset(), 1980u) << "playing: 2000 samples less the filter's reach";
    m_pPlayer->Stop();
    const uint32_t Before = m_pPlayer->GetWriteOffset();
    Write(Constant(3000, 100));
    EXPECT_EQ(m_pPlayer->GetWriteOffset(), Before) << "stop requested: dropped";
}

TEST_F(VoicePlaybackRelease, ThePlayPositionIsPutBackOnlyWhenTheWriteIsMoreThanTwoThousandAhead)
{
    StartPlaying();
    Write(Constant(9900, 0)); // the writes start mid-ring, so the distances below need no wrap
    const struct
    {
        long ahead; // the write's start less the play position
        bool moved;
    } Cases[] = {{2000, false}, {2001, true}, {0, false}, {-1, true}, {6400, false}, {6399, true}};
    for (const auto& c : Cases)
    {
        const uint32_t Start = m_pPlayer->GetWriteOffset();
        const uint32_t Play = static_cast<uint32_t>((long(Start) - c.ahead + long(kRing)) % long(kRing));
        m_pPlayer->SetPlayOffset(Play);
        Write(Constant(300, 0));
        EXPECT_EQ(m_pPlayer->GetPlayOffset(), c.moved ? (Start + kRing - 1000) % kRing : Play) << c.ahead;
    }
}

TEST_F(VoicePlaybackRelease, TheFrameClearsWhatWasPlayedAlsoAcrossTheRingsEnd)
{
    StartPlaying();
    Write(Constant(tTivSoundPlayer::MAX_STEREO_FRAMES, 3000)); // 9600 samples
    Write(Constant(4800, 3000));                               // 3200 more: the whole ring
    ASSERT_GT(m_pPlayer->GetWriteOffset(), kRing - 16) << "all but the filter's reach";
    // The voice 500 samples before the ring's end: each frame plays 96 samples, then clears what has been played.
    m_pPlayer->SetPlayOffset(kRing - 500);
    AXHost_StepFrames(1);
    ASSERT_EQ(m_pPlayer->GetPlayOffset(), kRing - 500 + AX_FRAME_SAMPLES);
    ASSERT_EQ(m_pPlayer->GetFillOffset(), m_pPlayer->GetPlayOffset());
    EXPECT_EQ(m_pPlayer->GetBuffer()[kRing - 405], 0);
    EXPECT_NE(m_pPlayer->GetBuffer()[kRing - 404], 0);
    Write(Constant(1500, 3000)); // the ring's start again, far ahead of the voice
    ASSERT_NE(m_pPlayer->GetBuffer()[10], 0);

    // Five frames take the voice past the end: the last clears to the end, then from the start.
    AXHost_StepFrames(5);
    const uint32_t Play = m_pPlayer->GetPlayOffset();
    ASSERT_LT(Play, 500u) << "the voice has wrapped";
    const uint32_t Fill = m_pPlayer->GetFillOffset();
    EXPECT_EQ(Fill, Play);
    for (uint32_t i = kRing - 404; i < kRing; ++i)
        ASSERT_EQ(m_pPlayer->GetBuffer()[i], 0) << "the ring's end " << i;
    for (uint32_t i = 0; i < Fill; ++i)
        ASSERT_EQ(m_pPlayer->GetBuffer()[i], 0) << "the ring's start " << i;
    for (uint32_t i = Play; i < 900; ++i)
        ASSERT_NE(m_pPlayer->GetBuffer()[i], 0) << "ahead of the voice stays " << i;
    m_pPlayer->Update(); // nothing left for it in this build
    EXPECT_EQ(m_pPlayer->GetFillOffset(), Fill);
}
} // namespace
