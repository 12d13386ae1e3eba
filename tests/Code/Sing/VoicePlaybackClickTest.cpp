// The singer heard through the loudspeakers: a WAV file with a click sung into the first microphone, the song run
// by the sing controller and the kit driver as the program runs them a frame at a time, the voice library stepped in
// time with the frames and its output written by the --audio-out sink. The click comes out 31 to 62 ms after it went
// into the microphone.
//
// Frames are 18 ms: 864 microphone samples at 48000 Hz and six mixer frames (576 samples at 32000 Hz) each.
#include "tests/Code/Sing/SingTestSupport.h"

#include "Platform/Host/Audio/HostAudio.h"
#include "Platform/Host/WavReader.h"
#include "Platform/NMIC/NMICHost.h"
#include "tests/support/AudioTestSupport.h"
#include "tests/support/FileStartUp.h"

#include <cmath>
#include <cstdlib>

using namespace singtest;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
constexpr uint32_t kFrameMs = 18;
constexpr uint32_t kMicPerFrame = 48 * kFrameMs;
constexpr uint32_t kMixerFramesPerFrame = kFrameMs * 32 / AX_FRAME_SAMPLES;
constexpr double kPi = 3.14159265358979323846;

// The first sample whose magnitude reaches a quarter of the loudest, from From on; -1 when none.
long Onset(const std::vector<int16_t>& Samples, size_t From, size_t Step)
{
    int Peak = 0;
    for (size_t i = From; i < Samples.size(); i += Step)
        Peak = std::max(Peak, std::abs(int(Samples[i])));
    if (Peak < 500)
        return -1;
    for (size_t i = From; i < Samples.size(); i += Step)
        if (std::abs(int(Samples[i])) * 4 >= Peak)
            return long(i / Step);
    return -1;
}

class VoicePlaybackClick : public tSingTest
{
  protected:
    void SetUp() override
    {
        m_Out = m_Root.Path() + "/out.wav";
        HostAudio_Configure(m_Out.c_str(), nullptr, false);
        AXHost_SetStepped(true);
        AIInit(nullptr);
        AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
        MIXInitSpecifyMem(nullptr);
        tSingTest::SetUp();
    }
    void TearDown() override
    {
        tSingTest::TearDown();
        AXHost_Quit();
        MIXHost_Quit();
        AIHost_Close();
        HostAudio_Shutdown();
        AXHost_SetStepped(false);
    }
    std::string m_Out;
};

TEST_F(VoicePlaybackClick, AClickInTheMicrophoneIsHeardThirtyOneToSixtyTwoMillisecondsLater)
{
    // Two seconds of silence, then a 5 ms burst of 2 kHz, then silence.
    std::vector<int16_t> Mic(48000 * 4, 0);
    const size_t Click = 48000 * 2;
    for (size_t i = 0; i < 240; ++i)
        Mic[Click + i] = static_cast<int16_t>(16000.0 * std::sin(2.0 * kPi * 2000.0 * double(i) / 48000.0));
    const std::string MicPath = m_Root.Path() + "/click.wav";
    ASSERT_TRUE(HostAudio::WriteWavFile(MicPath, Mic, 48000));
    HostMicrophones::VirtualMicrophoneSpec Spec;
    Spec.source = HostMicrophones::SourceKind::WavFile;
    Spec.wavPath = MicPath;
    Spec.pacing = HostMicrophones::Pacing::PerFrame;
    Spec.samplesPerFrame = kMicPerFrame;
    std::string Error;
    ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, Spec, &Error)) << Error;

    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    ASSERT_NE(tTivrelBase::GetSoundPlayer(), nullptr);
    EXPECT_TRUE(tTivrelBase::GetSoundPlayer()->IsPlaying()) << "the voice starts with the loaded song";
    StartSong(Sing);

    // The microphone's first sample was taken a frame before the first frame that delivers it: its time in
    // mixer samples.
    long MicStart = -1;
    const uint32_t Frames = 3000 / kFrameMs + 40;
    for (uint32_t f = 0; f < Frames; ++f)
    {
        tWorld::s_Now += kFrameMs;
        if (tWorld::Movie() != nullptr)
            tWorld::Movie()->m_Time = Sing.GetGameTime();
        if (MicStart < 0 && NMICHost::IsStreaming(0))
            MicStart = long(AXHost_GetFrameCount() * AX_FRAME_SAMPLES) - long(kFrameMs * 32);
        HostMicrophones::AdvanceFrame();
        Sing.Update();
        tTivrelBase::UpdateTivrel();
        AXHost_StepFrames(kMixerFramesPerFrame);
    }
    ASSERT_GE(MicStart, 0) << "the microphone never streamed";
    Sing.Release();
    EXPECT_FALSE(tTivrelBase::GetSoundPlayer()->IsPlaying()) << "released with the song";
    AIHost_Close();

    const tWavFile Wav = tWavFile::Read(m_Out);
    ASSERT_TRUE(Wav.valid);
    ASSERT_EQ(Wav.rate, 32000u);
    ASSERT_EQ(Wav.channels, 2u);
    const long Heard = Onset(Wav.samples, 0, 2);
    ASSERT_GE(Heard, 0) << "the click is not in the output";
    const long Sung = Onset(Mic, 0, 1);
    ASSERT_NEAR(Sung, long(Click), 2);
    const double LatencyMs = (double(Heard) - double(MicStart)) / 32.0 - double(Sung) / 48.0;
    EXPECT_GE(LatencyMs, 31.0);
    EXPECT_LE(LatencyMs, 62.0);
    std::printf("click heard %.2f ms after it was sung\n", LatencyMs);
}
} // namespace
