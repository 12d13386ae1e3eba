// The host's sound devices: the WAV sink holds exactly what was mixed and is a valid file at every moment, the
// remote speakers' WAV files hold their decoded streams, the options choose the devices, and the SDL2 device plays
// (through SDL's disk driver, which writes what the device was given to a file).
#include "Platform/Host/Audio/HostAudio.h"
#include "Platform/Host/Audio/SDLAudioDevice.h"
#include "Platform/Host/Audio/WavAudioDevice.h"
#include "Platform/Host/Audio/WavWriter.h"
#include "Platform/WENC/WENC.h"
#include "Platform/WPAD/KPAD.h"
#include "Platform/WPAD/WPAD.h"
#include "Platform/WPAD/WPADHost.h"
#include "tests/support/AudioTestSupport.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace
{
// One step of the mixer, counted in stereo frames: at 32000 Hz, 200 steps are 0.6 s, so each is 96
// frames or 3 ms.
constexpr uint32_t kFrame = AX_FRAME_SAMPLES;

// Owns one folder for the length of a test. Each test declares it first, so it is destroyed last,
// after the writers and devices that have files in it.
class tTempFolder
{
  public:
    tTempFolder()
    {
        // mkdtemp replaces the six X's in place with a unique ending, so the pattern has to be a
        // writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "zqaudio-XXXXXX").string();
        m_Path = mkdtemp(pattern.data());
    }
    ~tTempFolder()
    {
        // Taking the error code keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    std::string File(const std::string& name) const { return m_Path + "/" + name; }

  private:
    std::string m_Path;
};

// Rounds amplitude * sin(2 * pi * hz * i / rate) to the nearest integer, with pi from acos(-1).
// The amplitude has to stay within 32767 or the cast would not keep the value. At 1000 Hz and a
// rate of 32000 one cycle is 32 samples.
std::vector<int16_t> Sine(double hz, double amplitude, size_t count, double rate)
{
    std::vector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::acos(-1.0) * hz * i / rate)));
    return out;
}

// A looped 16-bit PCM voice on the left only, running.
AXVPB* PlayLeft(const std::vector<int16_t>& samples)
{
    // The voice goes on reading after this function returns, so it plays a copy in the arena; the
    // caller may pass a temporary vector.
    int16_t* data = static_cast<int16_t*>(AudioArenaBlock(samples.size() * 2));
    std::memcpy(data, samples.data(), samples.size() * 2);
    AXVPB* voice = AXAcquireVoice(15, nullptr, nullptr);
    // These settings put the samples unscaled on the left and nothing on the right. The sink test
    // depends on it, comparing the left with the tone sample for sample and the right with 0.
    MIXInitChannel(voice, 0, 0, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 0, 127, 0);
    const uint32_t start = SampleAddress(data);
    // Addresses count samples, not bytes, and the end is the last sample itself: 160 samples run
    // from start to start + 159, then loop back to start.
    const AXPBADDR addr = MakeAddr(AX_PB_FORMAT_PCM16, true, start, start + samples.size() - 1, start);
    AXSetVoiceAddr(voice, &addr);
    AXSetVoiceState(voice, AX_PB_STATE_RUN);
    return voice;
}

// Undoes what a test set up, from the mixer down to the device. The devices are locals of the
// tests, so this has to run before they go out of scope, while the host still points at them.
void StopAudio()
{
    AXHost_Quit();
    MIXHost_Quit();
    AIHost_Close();
    AIHost_SetDevice(nullptr);
    AXHost_SetStepped(false);
}

TEST(WavWriter, TheFileIsCompleteAfterEveryWriteAndRefusesWhatItCannotWrite)
{
    tTempFolder folder;
    HostAudio::tWavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.Open(folder.File("out.wav"), 32000, 2, &error)) << error;
    tWavFile wav = tWavFile::Read(folder.File("out.wav"));
    EXPECT_TRUE(wav.valid) << "the header alone is a valid, empty file";
    // Three stereo frames, with both ends of the 16-bit range among them. Write counts frames, so
    // it is given 3 for six samples.
    const int16_t frames[6] = {1, -1, 300, -300, 32767, -32768};
    writer.Write(frames, 3);
    wav = tWavFile::Read(folder.File("out.wav")); // not closed: as a process that ended at once leaves it
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 32000u);
    EXPECT_EQ(wav.samples, std::vector<int16_t>(frames, frames + 6));
    // The RIFF size leaves out its own 8-byte head but counts "WAVE" (4), the format chunk (24)
    // and the data chunk's head (8), 36 in all. Here 12 bytes of data give 48.
    EXPECT_EQ(wav.riffBytes, wav.dataBytes + 36);
    writer.Close();

    EXPECT_FALSE(writer.Open(folder.File("no/such/folder/out.wav"), 32000, 2, &error));
    EXPECT_NE(error.find("no/such/folder/out.wav"), std::string::npos) << error;
}

TEST(WavAudioDevice, TheSinkWritesExactlyTheFramesThatWereMixed)
{
    tTempFolder folder;
    HostAudio::tWavAudioDevice device(folder.File("mix.wav"));
    // With stepping on, the test itself decides how many frames are mixed, so the file's length
    // can be checked exactly.
    AXHost_SetStepped(true);
    AIHost_SetDevice(&device);
    AIInit(nullptr);
    AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
    MIXInitSpecifyMem(nullptr);
    // 160 samples are five whole cycles, so the loop has no jump at its seam.
    const std::vector<int16_t> tone = Sine(1000, 12000, 160, 32000);
    PlayLeft(tone);
    AXHost_StepFrames(10);
    // Read while the device is still open, so the file has to be complete without a close.
    const tWavFile wav = tWavFile::Read(folder.File("mix.wav"));
    // Comes before the assertions because a failing ASSERT returns at once and would leave the
    // host pointing at a destroyed device.
    StopAudio();
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.rate, AX_SAMPLE_RATE);
    ASSERT_EQ(wav.samples.size(), 2u * 10 * kFrame);
    // Ten steps are 960 frames, so the 160-sample tone is compared over six passes and the loop's
    // seam is covered too.
    for (size_t i = 0; i < 10 * kFrame; ++i)
    {
        ASSERT_EQ(wav.samples[2 * i], tone[i % tone.size()]) << i;
        ASSERT_EQ(wav.samples[2 * i + 1], 0) << i;
    }
}

TEST(RemoteSpeakerWav, TheDecodedStreamIsWrittenAtSixKilohertzFromItsFirstPacket)
{
    tTempFolder folder;
    HostAudio::tRemoteSpeakerWav speaker(folder.File("remote.wav"));
    speaker.Start();
    EXPECT_FALSE(std::filesystem::exists(folder.File("remote.wav"))) << "no file before the first packet";
    const std::vector<int16_t> tone = Sine(500, 15000, 1200, HostAudio::kRemoteSpeakerRate);
    WENCInfo info = {};
    // Each packet holds 40 samples at 4 bits, 20 bytes, so the 1200 samples make 30 packets. The
    // encoder's state in info carries over from one packet to the next; only the first is flagged
    // as a beginning.
    for (size_t at = 0; at < tone.size(); at += 40)
    {
        uint8_t packet[20];
        WENCGetEncodeData(&info, at == 0 ? WENC_FLAG_FIRST : WENC_FLAG_CONT, &tone[at], 40, packet);
        speaker.Receive(packet, 20);
    }
    const tWavFile wav = tWavFile::Read(folder.File("remote.wav"));
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 6000u);
    ASSERT_EQ(wav.samples.size(), tone.size());
    // After the encoder's first packets, while its step size settles.
    double error = 0, signal = 0;
    // Sums the energy of the tone and of its difference from the decoded samples, leaving out the
    // first two packets (80 samples).
    for (size_t i = 80; i < tone.size(); ++i)
    {
        signal += static_cast<double>(tone[i]) * tone[i];
        error += (static_cast<double>(tone[i]) - wav.samples[i]) * (static_cast<double>(tone[i]) - wav.samples[i]);
    }
    // The ratio is in decibels: above 20 dB the error has less than a hundredth of the tone's
    // energy.
    EXPECT_GT(10 * std::log10(signal / error), 20.0) << "the tone survives the 4-bit stream";
}

TEST(HostAudioOptions, TheOptionsChooseTheDevices)
{
    tTempFolder folder;
    const std::string out = folder.File("a.wav"), prefix = folder.File("remote");

    HostAudio_Configure(nullptr, nullptr, false);
    EXPECT_EQ(AIHost_GetDevice(), nullptr) << "the null sink";

    HostAudio_Configure(out.c_str(), nullptr, true);
    auto* wav = dynamic_cast<HostAudio::tWavAudioDevice*>(AIHost_GetDevice());
    ASSERT_NE(wav, nullptr) << "--audio-out wins over --window";
    EXPECT_EQ(wav->GetPath(), out);

    HostAudio_Configure(nullptr, nullptr, true);
    EXPECT_NE(dynamic_cast<HostAudio::tSDLAudioDevice*>(AIHost_GetDevice()), nullptr);

    HostAudio_Configure(nullptr, prefix.c_str(), false);
    EXPECT_EQ(AIHost_GetDevice(), nullptr);
    // Remote 3's speaker plays one packet: its file is the prefix and the remote's number.
    class tPresent : public tWPADHostDevice
    {
      public:
        int32_t Read(int32_t, KPADStatus*, int32_t) override { return 0; }
        bool GetInfo(int32_t, WPADInfo* info) override
        {
            *info = {};
            return true;
        }
    } present;
    WPADHost_SetDevice(&present);
    KPADStatus samples[KPAD_MAX_SAMPLES];
    // Channels count from 0, so channel 2 is the third remote and its file ends in 3.
    KPADRead(2, samples, KPAD_MAX_SAMPLES);
    WPADControlSpeaker(2, WPAD_SPEAKER_ON, nullptr);
    WPADControlSpeaker(2, WPAD_SPEAKER_PLAY, nullptr);
    const uint8_t packet[20] = {};
    EXPECT_EQ(WPADSendStreamData(2, packet, 20), WPAD_RESULT_OK);
    const tWavFile wavFile = tWavFile::Read(prefix + "3.wav");
    EXPECT_TRUE(wavFile.valid);
    // Two samples to a byte: the 20-byte packet decodes to 40.
    EXPECT_EQ(wavFile.samples.size(), 40u);
    EXPECT_FALSE(std::filesystem::exists(prefix + "1.wav"));
    HostAudio_Shutdown();
    // The present device is local to this test, so it is taken out before it goes out of scope.
    WPADHost_SetDevice(nullptr);
    EXPECT_EQ(AIHost_GetDevice(), nullptr);
}

// SDL's disk driver plays the device into a file at the device's own pace; the mixer's output reaches it converted
// from 32000 Hz to the device's rate.
TEST(SDLAudioDevice, PlaysTheMixAtTheDevicesRate)
{
    tTempFolder folder;
    const std::string raw = folder.File("sdl.raw");
    // SDL reads these variables when its audio starts, so they are set before AIInit opens the
    // device.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    HostAudio::tSDLAudioDevice device;
    AIHost_SetDevice(&device);
    AIInit(nullptr);
    ASSERT_TRUE(AIHost_DevicePacesItself()) << "the device opened";
    const uint32_t rate = device.GetDeviceRate();
    AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
    MIXInitSpecifyMem(nullptr);
    PlayLeft(Sine(1000, 16000, 32, 32000)); // exactly 1000 Hz: 32 samples a cycle
    const auto start = std::chrono::steady_clock::now();
    // Nothing is stepped here: the device asks for the frames and the test only waits. The 20 s
    // limit keeps a stalled device from hanging the test, and the frame count below then fails.
    while (AXHost_GetFrameCount() < 200 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint64_t frames = AXHost_GetFrameCount();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    StopAudio();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_GE(frames, 200u);
    EXPECT_EQ(rate, 48000u) << "the disk driver tells no preferred rate: the device runs at 48000 Hz";
    EXPECT_GT(seconds, 0.3) << "200 frames are 0.6 s of sound: the device set the pace";

    std::ifstream in(raw, std::ios::binary);
    std::vector<int16_t> samples;
    for (int16_t s; in.read(reinterpret_cast<char*>(&s), 2);)
        samples.push_back(s);
    // The tone's part of the file, from its first loud sample. A machine too busy to run the mixer in time leaves
    // stretches of silence in it (the device ran dry); they are left out, the frequency is measured on the rest.
    size_t first = 0;
    // 4000 is a quarter of the tone's peak. If nothing is that loud, the vector stays empty and
    // the length check below fails.
    while (first < samples.size() / 2 && std::abs(samples[2 * first]) < 4000)
        ++first;
    std::vector<int16_t> left;
    int rightPeak = 0;
    for (size_t i = first; i < samples.size() / 2; ++i)
    {
        size_t zeros = 0;
        while (i + zeros < samples.size() / 2 && samples[2 * (i + zeros)] == 0)
            ++zeros;
        // Near zero the tone moves by about 2000 a sample at 48000 Hz, so it cannot give four
        // zeros in a row itself; shorter runs are kept as sound.
        if (zeros >= 4)
        {
            // The loop's own ++i takes the last step: a run of 6 zeros at 100 sets i to 105, and
            // the loop goes on at 106.
            i += zeros - 1;
            continue;
        }
        left.push_back(samples[2 * i]);
        rightPeak = std::max(rightPeak, std::abs(int{samples[2 * i + 1]}));
    }
    ASSERT_GT(left.size(), rate / 4) << "the device got at least a quarter second of the mixed sound";
    int crossings = 0, peak = 0;
    for (size_t i = 1; i < left.size(); ++i)
    {
        if ((left[i - 1] < 0) != (left[i] < 0))
            ++crossings;
        peak = std::max(peak, std::abs(int{left[i]}));
    }
    // A cycle crosses zero twice: 2000 crossings in 48000 samples at 48000 Hz are 1000 Hz. Where
    // silence was cut out the phase may jump and add or lose a crossing, which the tolerance of 20
    // Hz allows for.
    const double hz = crossings / 2.0 / (static_cast<double>(left.size()) / rate);
    EXPECT_NEAR(hz, 1000.0, 20.0) << "1000 Hz, counted at the device's rate";
    EXPECT_NEAR(peak, 16000, 800);
    EXPECT_EQ(rightPeak, 0);
}
} // namespace
