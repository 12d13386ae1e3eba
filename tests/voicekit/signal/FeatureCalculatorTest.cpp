// Each singer's feature-calculator graph on paced virtual microphones.
#include "MicTestSupport.h"

#include "voicekit/signal/BufferSource.h"
#include "voicekit/signal/FeatureCalculator.h"

#include <cstring>

namespace
{

using namespace MicTest;
using namespace Tivrel::VoiceMelodyScoring;
using HostMicrophones::SourceKind;
using Tivrel::SignalProcessing::TivDate;

// Takes the scorer's place as listener and counts the calls, so a test can tell on which frames
// the calculator reports.
class CountingListener : public FrameUpdateListener
{
  public:
    void OnFrameUpdate() override { ++frames; }
    int frames = 0;
};

// A voice-like test signal at 48000 Hz: a few harmonics of a gliding fundamental with vibrato, under a slow
// envelope, with a little pseudo-random breath, computed the same on every run.
std::vector<int16_t> VoiceLike(uint32_t samples, double baseHz)
{
    std::vector<int16_t> out(samples);
    // The frequency changes from sample to sample, so the phase is summed step by step.
    // Multiplying the current frequency by the time would make the phase jump ahead as the pitch
    // glides.
    double phase = 0.0;
    uint32_t noise = 12345;
    for (uint32_t i = 0; i < samples; ++i) {
        const double t = double(i) / 48000.0;
        // The glide adds a quarter of baseHz per second, so 180 Hz reaches 315 Hz after 3 seconds,
        // with a vibrato of 1 percent either way at 5.5 Hz.
        const double f = baseHz * (1.0 + 0.25 * t) * (1.0 + 0.01 * std::sin(2.0 * M_PI * 5.5 * t));
        phase += 2.0 * M_PI * f / 48000.0;
        const double envelope = 0.5 + 0.4 * std::sin(2.0 * M_PI * 0.7 * t);
        double v = std::sin(phase) + 0.5 * std::sin(2.0 * phase) + 0.25 * std::sin(3.0 * phase);
        noise = noise * 1664525u + 1013904223u;
        // The harmonics sum to at most 1.75 and the envelope to 0.9, so the peak stays below 1.75
        // * 0.9 * 0.45 + 0.01, about 0.72, and the conversion to int16_t cannot overflow.
        v = envelope * v * 0.45 + (double(noise >> 16) / 65536.0 - 0.5) * 0.02;
        out[i] = static_cast<int16_t>(std::lround(v * 32767.0));
    }
    return out;
}

using FeatureCalculatorTest = MicFixture;

TEST_F(FeatureCalculatorTest, PlayersTakeTheConnectedMicrophonesInOrder)
{
    // Slots 0 and 2 stay empty, so a player's number and its microphone's number differ: the first
    // player gets 1 and the second gets 3.
    AttachPaced(1, SourceKind::Silence, 480);
    AttachPaced(3, SourceKind::Silence, 480);
    // The microphones are attached before the calculators are built, because each calculator picks
    // its own at construction.
    FeatureCalculatorSpl first(0, 32000), second(1, 32000), third(2, 32000);
    EXPECT_EQ(first.GetMicrophone(), 1);
    EXPECT_EQ(second.GetMicrophone(), 3);
    EXPECT_EQ(third.GetMicrophone(), 2); // fewer connected: the value stays, with no microphone behind it
    EXPECT_TRUE(first.IsOpen());
    EXPECT_TRUE(second.IsOpen());
    EXPECT_FALSE(third.IsOpen());
    EXPECT_STREQ(first.GetEffectHolderName().GetString(), "Player1");
    EXPECT_STREQ(third.GetEffectHolderName().GetString(), "Player3");
    EXPECT_EQ(third.GetVisibility(), 3u);
    // The graph runs at 16000 Hz in blocks of 160 whatever rate was given, with half a second in each sink.
    EXPECT_EQ(first.SampleRate(), 16000u);
    EXPECT_EQ(first.BlockLength(), 160u);
    EXPECT_EQ(first.GetBufferSink()->GetCapacity(), 8000u);
    EXPECT_EQ(first.GetOutputBufferSink()->GetCapacity(), 8000u);
    EXPECT_STREQ(first.GetBufferSink()->GetName().GetString(), "MicBufferSink");
    EXPECT_STREQ(first.GetOutputBufferSink()->GetName().GetString(), "OutputMicBufferSink");
}

TEST_F(FeatureCalculatorTest, PitchEvery512SamplesFromA560Window)
{
    std::vector<int16_t> tone(48000 * 2);
    for (uint32_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lround(12000.0 * std::sin(2.0 * M_PI * 200.0 * i / 48000.0)));
    // 480 samples at 48000 Hz are 10 ms, which become 160 samples at 16000 Hz: exactly one graph
    // block per frame.
    AttachPaced(0, SourceKind::WavFile, 480, 0.0, WriteWav("pitch_tone.wav", tone));
    FeatureCalculatorSpl calc(0, 32000);
    CountingListener listener;
    calc.SetMelodyScorer(&listener);
    calc.FrameProcess();
    EXPECT_EQ(listener.frames, 0); // not reading: the scorer hears nothing
    ASSERT_EQ(calc.StartReading(), 0u);
    std::vector<uint32_t> windowEnds; // in samples
    TivDate last = TivDate::ZeroTime;
    for (int frame = 0; frame < 100; ++frame) {
        calc.FrameProcess(); // the first frame after StartReading starts sampling
        HostMicrophones::AdvanceFrame();
        // The pitch calculator's date moves only when a window is complete, so recording each
        // change collects the window ends.
        const TivDate date = calc.GetCurrentPitchCalculator()->AcqDate();
        if (date != last)
            windowEnds.push_back(static_cast<uint32_t>(std::lround(date.GetSecondsAsFloat() * 16000.0)));
        last = date;
    }
    EXPECT_EQ(listener.frames, 100);
    // 99 frames of 160 samples: windows end at 560, 1072, ... up to 15840.
    ASSERT_EQ(windowEnds.size(), 30u);
    for (size_t k = 0; k < windowEnds.size(); ++k)
        EXPECT_EQ(windowEnds[k], 560u + 512u * k) << k;
    EXPECT_NEAR(calc.Pitch(), 200.0f, 0.5f);
    EXPECT_GT(calc.PitchQuality(), 0.9f);
    EXPECT_LE(calc.PitchQuality(), 1.0f);
    EXPECT_GT(calc.PitchEnergy(), 0.1f);
    EXPECT_EQ(calc.Gain(), calc.PitchEnergy());
    EXPECT_GT(calc.Energy(), 0.0f);
    // The tone's peak of 12000 is about 0.37 of full scale, which leaves some margin above the
    // limit.
    EXPECT_GT(calc.MaxValue(), 0.3f);
    EXPECT_EQ(calc.GetDate(), TivDate::Frame2Date(99 * 160, 16000));
    // The raw sink holds every sample delivered (half a second at most); the voice sink the processed voice.
    EXPECT_EQ(calc.GetAvailableOutputDataLength(), 8000u);
    EXPECT_EQ(calc.GetAvailableDataLength(), 8000u);
    // Fetching the raw samples uses them up, as the count of 0 below shows. The voice sink keeps
    // its own count until ClearAudioBuffers.
    const int16_t* raw = calc.GetAvailableOutputData();
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(calc.GetAvailableOutputDataLength(), 0u);
    calc.ClearAudioBuffers();
    EXPECT_EQ(calc.GetAvailableDataLength(), 0u);
}

TEST_F(FeatureCalculatorTest, ComputeModesSwitchThePitchCalculators)
{
    AttachPaced(0, SourceKind::Tone, 480, 300.0);
    FeatureCalculatorSpl calc(0, 32000);
    calc.StartReading();
    // Processing comes before the microphones move on, so the very first frame only starts the
    // sampling and delivers nothing.
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i) {
            calc.FrameProcess();
            HostMicrophones::AdvanceFrame();
        }
    };
    calc.SetComputeMode(ZR_COMPUTE_NO_PITCH);
    run(20);
    // Without a pitch mode there is no current calculator, so callers must check for null, while
    // Pitch() itself answers 0.
    EXPECT_EQ(calc.GetCurrentPitchCalculator(), nullptr);
    EXPECT_EQ(calc.Pitch(), 0.0f);
    EXPECT_EQ(calc.GetPitchCalculator(1)->Pitch(), 0.0f); // switched off: never ran
    EXPECT_GT(calc.Energy(), 0.0f);                        // energy runs in every mode
    calc.SetComputeMode(ZR_COMPUTE_PITCH_MODE_1);
    run(20);
    EXPECT_EQ(calc.GetCurrentPitchCalculator(), calc.GetPitchCalculator(1));
    EXPECT_NEAR(calc.Pitch(), 300.0f, 1.0f);
    // A calculator runs only while its own mode is selected, so number 0 has still computed
    // nothing after 40 frames.
    EXPECT_EQ(calc.GetPitchCalculator(0)->Pitch(), 0.0f);
    EXPECT_EQ(calc.GetComputeMode(), ZR_COMPUTE_PITCH_MODE_1);
}

TEST_F(FeatureCalculatorTest, ReadingStartsAndStopsSampling)
{
    AttachPaced(0, SourceKind::Tone, 480, 300.0);
    FeatureCalculatorSpl calc(0, 32000);
    EXPECT_EQ(calc.StopReading(), 0u); // stopped already: fine, and not reading
    EXPECT_FALSE(calc.IsReading());
    calc.StartReading();
    EXPECT_TRUE(calc.IsReading());
    // StartReading only marks the calculator as reading; the source begins to sample at the next
    // FrameProcess.
    calc.FrameProcess();
    EXPECT_TRUE(calc.GetSignalSource()->IsSampling());
    EXPECT_EQ(calc.StopReading(), 0u);
    EXPECT_FALSE(calc.GetSignalSource()->IsSampling());
    EXPECT_FALSE(calc.IsEvaluating());
    // Stopping ends the sampling but keeps the microphone open, so reading can start again without
    // ReOpen.
    EXPECT_EQ(calc.GetState(), uint32_t(FeatureCalculator::kStateOpen));
}

TEST_F(FeatureCalculatorTest, UnpluggedMicrophoneIsNoticedAndReopened)
{
    AttachPaced(0, SourceKind::Tone, 480, 300.0);
    FeatureCalculatorSpl calc(0, 32000);
    calc.StartReading();
    calc.FrameProcess();
    HostMicrophones::SetPlugged(0, false);
    // The loss shows at once, with no frame processed in between.
    EXPECT_FALSE(calc.IsOpen());
    EXPECT_EQ(calc.ReOpen(), VMS_ERR_MIC_NO_DEVICE);
    HostMicrophones::SetPlugged(0, true);
    // Plugging the microphone in again is not enough: the calculator stays closed until ReOpen
    // succeeds.
    EXPECT_FALSE(calc.IsOpen());
    EXPECT_EQ(calc.ReOpen(), 0u);
    EXPECT_TRUE(calc.IsOpen());
    // StartReading is not repeated after the reopening. One frame is delivered and processed, so
    // the date stands at a single block of 160 samples.
    HostMicrophones::AdvanceFrame();
    calc.FrameProcess();
    EXPECT_EQ(calc.GetDate(), TivDate::Frame2Date(160, 16000)); // its date starts again at the reopening
}

TEST_F(FeatureCalculatorTest, BufferFormRunsTheSameGraphOverMemory)
{
    std::vector<int16_t> block(160, 8192);
    const int16_t* buffers[] = {block.data()};
    FeatureCalculatorBufferSource calc(1, buffers, 160, 16000);
    EXPECT_STREQ(calc.GetEffectHolderName().GetString(), "Player2");
    EXPECT_TRUE(calc.IsOpen());
    EXPECT_EQ(calc.ReOpen(), 0u);
    calc.StartReading();
    // No microphone is involved, so there is no AdvanceFrame: each FrameProcess takes 160 samples
    // from memory, and four of them give 640.
    for (int i = 0; i < 4; ++i)
        calc.FrameProcess();
    EXPECT_EQ(calc.GetAvailableOutputDataLength(), 640u);
    // 8192 / 32768 is 0.25, and the energy of a constant signal is its square, 0.0625.
    EXPECT_FLOAT_EQ(calc.Energy(), 0.0625f);
    EXPECT_EQ(calc.GetOutputBufferSink()->GetAvailableIntData()[0], 8192);
}

// Everything a player's graph yields in one frame, as bytes.
struct FrameFeatures
{
    // All eight members are four bytes wide, so the struct has no padding and its raw bytes can be
    // compared with memcmp.
    float pitch, quality, pitchEnergy, energy, maxValue;
    uint32_t maxIndex, seconds, nanoseconds;
};

std::vector<uint8_t> RunSingers(MicFixture& fixture, const std::string& wavA, const std::string& wavB)
{
    std::vector<uint8_t> bytes;
    // Microphones and driver are torn down and set up again, so that the second run starts from
    // the same state as the first and nothing is carried over.
    HostMicrophones::Shutdown();
    MicrophoneDriver::ResetForTesting();
    EXPECT_EQ(MicrophoneDriver::Init(&KitTest::CountingAlloc, &KitTest::CountingFree), 0u);
    HostMicrophones::VirtualMicrophoneSpec spec;
    spec.source = HostMicrophones::SourceKind::WavFile;
    // 800 samples at 48000 Hz are about 266.7 at 16000 Hz, which is not a whole number of
    // 160-sample blocks, so part of a block is left for the next frame.
    spec.samplesPerFrame = 800;
    spec.wavPath = wavA;
    EXPECT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, spec, nullptr));
    spec.wavPath = wavB;
    spec.samplesPerFrame = 801; // a slightly fast clock: the leftovers vary from frame to frame
    EXPECT_TRUE(HostMicrophones::AttachVirtualMicrophone(2, spec, nullptr));
    FeatureCalculatorSpl one(0, 32000), two(1, 32000);
    // The second singer uses the other pitch calculator and a chorus, so the comparison covers
    // both pitch modes and a voice path with an effect.
    two.SetComputeMode(ZR_COMPUTE_PITCH_MODE_1);
    two.SetEffect("Chorus");
    one.StartReading();
    two.StartReading();
    // 150 frames use at most 150 * 801 = 120150 samples, less than the 144000 in each 3-second
    // file, so both voices sound to the end.
    for (int frame = 0; frame < 150; ++frame) {
        HostMicrophones::AdvanceFrame();
        for (FeatureCalculatorSpl* calc : {&one, &two}) {
            calc->FrameProcess();
            const TivDate date = calc->GetDate();
            const FrameFeatures f{calc->Pitch(),  calc->PitchQuality(), calc->PitchEnergy(),  calc->Energy(),
                                  calc->MaxValue(), calc->MaxIndex(),   date.GetSeconds(), date.GetNanoSeconds()};
            const auto* p = reinterpret_cast<const uint8_t*>(&f);
            bytes.insert(bytes.end(), p, p + sizeof(f));
            const uint32_t voice = calc->GetAvailableDataLength();
            const auto* data = calc->GetAvailableData();
            if (data != nullptr) {
                const auto* v = reinterpret_cast<const uint8_t*>(data->GetData());
                bytes.insert(bytes.end(), v, v + voice * sizeof(float));
            }
            // The count has to be read before the data, because fetching the raw samples sets it
            // to zero.
            const uint32_t rawCount = calc->GetAvailableOutputDataLength();
            const int16_t* raw = calc->GetAvailableOutputData();
            const auto* r = reinterpret_cast<const uint8_t*>(raw);
            bytes.insert(bytes.end(), r, r + rawCount * sizeof(int16_t));
        }
    }
    // Two silent runs would also be identical, so a real pitch is required before equal bytes mean
    // anything.
    EXPECT_GT(one.Pitch(), 100.0f); // the runs did sing
    EXPECT_GT(two.Pitch(), 100.0f);
    (void)fixture;
    return bytes;
}

TEST_F(FeatureCalculatorTest, PacedRunsGiveBitIdenticalFeatures)
{
    const std::string a = WriteWav("voice_a.wav", VoiceLike(48000 * 3, 180.0));
    const std::string b = WriteWav("voice_b.wav", VoiceLike(48000 * 3, 260.0));
    const std::vector<uint8_t> first = RunSingers(*this, a, b);
    const std::vector<uint8_t> second = RunSingers(*this, a, b);
    // The features alone take 150 * 2 records; a larger size shows that audio samples are being
    // compared too.
    ASSERT_GT(first.size(), 150u * 2u * sizeof(FrameFeatures));
    // Equal sizes come first, since memcmp below reads first.size() bytes from both buffers.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size()), 0);
}

} // namespace
