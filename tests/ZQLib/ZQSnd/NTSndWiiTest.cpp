// The Wii sound platform over the host's audio libraries on the stepped clock: the decibel table, the sound
// modes, the frame callback and the audio threads, the remote speakers fed from the alarm, and a dropped voice
// nobody claims.
#include "ZQSnd/WII/NTSnd_Wii.h"

#include "Platform/AI/AI.h"
#include "Platform/AI/AIHost.h"
#include "Platform/AX/AXHost.h"
#include "Platform/AXART/AXART.h"
#include "Platform/Host/Audio/SteppedAudioClock.h"
#include "Platform/Host/Audio/WavAudioDevice.h"
#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSArena.h"
#include "Platform/WPAD/KPAD.h"
#include "Platform/WPAD/WPAD.h"
#include "Platform/WPAD/WPADHost.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Read hands over no samples, so a KPADRead on this device does nothing but let the library notice
// Connected changing. Tests flip the flag and then read.
class tPresenceDevice : public tWPADHostDevice
{
  public:
    bool Connected[WPAD_CHANNELS] = {};
    int32_t Read(int32_t, KPADStatus*, int32_t) override { return 0; }
    bool GetInfo(int32_t chan, WPADInfo* info) override
    {
        *info = {};
        return Connected[chan];
    }
};

// Receive copies the bytes of each packet, so the log stays valid after the sender reuses its
// buffer.
class tPacketLog : public tWPADHostSpeaker
{
  public:
    std::vector<std::vector<uint8_t>> Packets;
    int Starts = 0;
    void Start() override { ++Starts; }
    void Receive(const uint8_t* data, uint16_t length) override { Packets.emplace_back(data, data + length); }
};

// The report observer is a lambda without captures and can't reach the fixture, so it goes through
// this pointer. It is meaningful only between SetUp and TearDown, which removes the observer.
std::vector<std::string>* s_pReports = nullptr;

class NTSndWiiTest : public ::testing::Test
{
  protected:
    // The debug hooks and the remote device go in before GetPlatform, so reports raised while the
    // platform starts already land in m_Reports. The fixture owns both the clock and the platform
    // and deletes them in TearDown.
    void SetUp() override
    {
        s_pReports = &m_Reports;
        tZQDebug::SetAssertStream(&m_Sink);
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 0; });
        ZQDebug_SetReportObserver([](const tZQDebugReport& r) { s_pReports->push_back(r.pMessage); });
        WPADHost_SetDevice(&m_Remotes);
        m_pClock = new HostAudio::tSteppedAudioClock;
        m_pWii = static_cast<tNTSnd_Wii*>(tZQSnd_Platform::GetPlatform(nullptr));
    }
    void TearDown() override
    {
        // Null when the test has already closed and deleted the platform itself; CloseDown must
        // not run a second time.
        if (m_pWii)
        {
            CloseDownWhileStepping();
            delete m_pWii;
        }
        // The platform's threads are gone by now, so the libraries can stop. The clock goes last
        // because closing the platform needs its frames.
        AXHost_Quit();
        MIXHost_Quit();
        AXARTHost_Quit();
        AIHost_Close();
        delete m_pClock;
        // The speaker controls are the class's, kept for the life of the program: a remote a case left active
        // would be fed from the first frame of the next case's platform.
        for (uint32_t remote = 0; remote < tNTSnd_Wii::tNTSnd_RemoteSpeakers_NUM; ++remote)
            tNTSnd_Wii::DectivateWiiRemoteSpeaker(static_cast<tNTSnd_Wii::tNTSnd_RemoteSpeakers>(remote));
        for (int32_t chan = 0; chan < WPAD_CHANNELS; ++chan)
            WPADHost_SetSpeaker(chan, nullptr);
        WPADHost_SetDevice(nullptr);
        ZQDebug_SetReportObserver(nullptr);
        ZQDebug_SetScreenFn(nullptr);
        tZQDebug::SetAssertStream(nullptr);
    }

    // CloseDown waits for each thread's next frame: the test's clock has to go on meanwhile.
    void CloseDownWhileStepping()
    {
        // Atomic because the closer thread sets it while this thread polls it.
        std::atomic<bool> done{false};
        std::thread closer(
            [&]
            {
                m_pWii->CloseDown();
                done = true;
            });
        // There is no time limit here: a CloseDown that never returns hangs the test instead of
        // failing it.
        while (!done)
        {
            m_pClock->AdvanceFrames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        closer.join();
    }

    // Setting the flag alone changes nothing. The KPADRead makes the library ask GetInfo, and that
    // is when the arrival is noticed and the speaker started, so a test that wants to see Start
    // must set its speaker first.
    void Connect(int32_t chan)
    {
        m_Remotes.Connected[chan] = true;
        KPADStatus samples[KPAD_MAX_SAMPLES];
        KPADRead(chan, samples, KPAD_MAX_SAMPLES);
    }

    tDebugAssertStream m_Sink;
    std::vector<std::string> m_Reports;
    tPacketLog m_Speaker; // outlives the test body: TearDown's frames still run the speaker alarm
    tPresenceDevice m_Remotes;
    HostAudio::tSteppedAudioClock* m_pClock = nullptr;
    tNTSnd_Wii* m_pWii = nullptr;
};

TEST_F(NTSndWiiTest, LevelsBecomeDecibelsThroughTheTable)
{
    ASSERT_EQ(tZQSnd_Platform::GetPlatform(nullptr), m_pWii) << "one platform";
    const std::pair<uint32_t, int32_t> entries[] = {{0, -906},  {1, -775}, {8, -442}, {63, -112},
                                                    {64, -109}, {126, -1}, {127, 0}};
    for (const auto& [index, decibels] : entries)
        EXPECT_EQ(m_pWii->GetDecibelsEntry(index), decibels) << index;
    // Starts at 1 because each entry is compared with the one before it. Equal neighbours are
    // allowed, a falling step is not.
    for (uint32_t i = 1; i < 128; ++i)
        EXPECT_GE(m_pWii->GetDecibelsEntry(i), m_pWii->GetDecibelsEntry(i - 1)) << i;

    // Levels outside 0 to 1 are held at the ends of the table, and NAN counts as silence. For 0.5,
    // half of 127 is 63.5 and the expected -112 is entry 63, not the -109 of entry 64: the
    // fraction is dropped.
    const std::pair<float, int32_t> levels[] = {{0.0f, -906},  {1.0f, 0}, {0.5f, -112},
                                                {-0.5f, -906}, {1.5f, 0}, {NAN, -906}};
    for (const auto& [level, decibels] : levels)
        EXPECT_EQ(tNTSnd_Wii::ConvertToDecibels(level), decibels) << level;
}

TEST_F(NTSndWiiTest, SoundModesMapOntoTheMixer)
{
    struct tCase
    {
        tZQSysSoundMode mode;
        uint32_t ax, mix;
    };
    // The order matters: the last two rows expect what the ZQSYS_DOLBYPROLOGICII row left behind.
    // Mono is made in MIX alone while AX stays in stereo.
    const tCase cases[] = {
        {ZQSYS_STEREO, AX_MODE_STEREO, MIX_SOUND_MODE_STEREO},
        {ZQSYS_MONO, AX_MODE_STEREO, MIX_SOUND_MODE_MONO},
        {ZQSYS_DOLBYSURROUND, AX_MODE_SURROUND, MIX_SOUND_MODE_SURROUND},
        {ZQSYS_DOLBYPROLOGICII, AX_MODE_DPL2, MIX_SOUND_MODE_SURROUND},
        {ZQSYS_3DSTEREO, AX_MODE_DPL2, MIX_SOUND_MODE_SURROUND}, // others change nothing
        {ZQSYS_DTS, AX_MODE_DPL2, MIX_SOUND_MODE_SURROUND},
    };
    for (const tCase& c : cases)
    {
        // The requested mode comes back even for the modes that leave the mixer as it was.
        EXPECT_EQ(m_pWii->SetSoundMode(c.mode), c.mode);
        EXPECT_EQ(AXGetMode(), c.ax) << c.mode;
        EXPECT_EQ(MIXGetSoundMode(), c.mix) << c.mode;
    }
}

TEST_F(NTSndWiiTest, StartUpBringsTheLibrariesUpAndItsThreadsAtTheirPriorities)
{
    EXPECT_TRUE(AICheckInit());
    EXPECT_TRUE(AXIsInit());
    int found = 0;
    for (tZQThread* thread = tZQThread::GetList(); thread; thread = thread->GetNext())
    {
        const int32_t priority = thread->GetOSThread()->priority;
        if (priority == tZQThread::s_Priorities[tZQThread::PRIORITY_HIGHEST] ||
            priority == tZQThread::s_Priorities[tZQThread::PRIORITY_HIGH])
            ++found;
    }
    EXPECT_EQ(found, 2) << "AudioFrame at the highest priority, AudioStream at high";

    // The frame callback applies the mixer's changes once a frame.
    AXVPB* voice = AXAcquireVoice(15, nullptr, nullptr);
    // Input at 0 dB and pan at 0 leave the first main channel at full gain, 32768.
    MIXInitChannel(voice, 0, 0, MIX_LEVEL_OFF, MIX_LEVEL_OFF, MIX_LEVEL_OFF, 0, 127, 0);
    // Levels are in tenths of a decibel, so -60 is -6 dB, about half the gain. The gain read next
    // is still the old one, since the change waits for the frame callback.
    MIXSetInput(voice, -60);
    EXPECT_EQ(AXHost_GetVoiceGains(voice).main[0], 32768);
    m_pClock->AdvanceFrames(1);
    EXPECT_LT(AXHost_GetVoiceGains(voice).main[0], 32768);
    AXFreeVoice(voice);
}

TEST_F(NTSndWiiTest, CloseDownReturnsOnlyAfterEachThreadHasSeenAnotherFrame)
{
    m_pClock->AdvanceFrames(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the threads take those frames and wait again
    std::atomic<bool> done{false};
    std::thread closer(
        [&]
        {
            m_pWii->CloseDown();
            done = true;
        });
    // Time for the closer to get into its wait. Without it, done could be false merely because
    // CloseDown had not started.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FALSE(done) << "no frame, no closing";
    // The wait is bounded so that a missed wake-up fails the expectation below instead of hanging
    // here.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    m_pClock->AdvanceFrames(1);
    while (!done && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(done) << "one frame signal wakes both threads for the last time";
    // After a failure a further frame may still free the closer, which the join needs.
    if (!done)
        m_pClock->AdvanceFrames(1);
    closer.join();
    int audioThreads = 0;
    // Counts the whole thread list, whatever the priority, so it expects nothing else to have a
    // tZQThread alive.
    for (tZQThread* thread = tZQThread::GetList(); thread; thread = thread->GetNext())
        ++audioThreads;
    EXPECT_EQ(audioThreads, 0) << "both threads released";
    // Clearing the pointer makes TearDown skip its own closing and delete.
    delete m_pWii;
    m_pWii = nullptr;
}

TEST_F(NTSndWiiTest, AConnectedRemotesSpeakerPlaysButIsFedOnlyOnceActivated)
{
    tPacketLog& speaker = m_Speaker;
    WPADHost_SetSpeaker(1, &speaker);
    Connect(1);
    EXPECT_TRUE(WPADHost_IsSpeakerPlaying(1)) << "switched on and put to play when the remote came";
    EXPECT_EQ(speaker.Starts, 1);
    EXPECT_TRUE(m_pWii->GetSpeakerControl(1).m_bFirstProcess);
    m_pClock->AdvanceFrames(30);
    EXPECT_TRUE(speaker.Packets.empty()) << "nothing plays on it yet";

    // The enumerators count from 1 and the channels from 0, so tNTSnd_RemoteSpeaker_2 is channel
    // 1.
    tNTSnd_Wii::ActivateWiiRemoteSpeaker(tNTSnd_Wii::tNTSnd_RemoteSpeaker_2);
    // At 6000 Hz, 40 samples last 6.67 ms. Whether 13 or 14 packets fit in 90 ms depends on where
    // the alarm stands when the frames begin.
    m_pClock->AdvanceFrames(30); // 90 ms: about 13.5 periods of 40 samples
    EXPECT_GE(speaker.Packets.size(), 13u);
    EXPECT_LE(speaker.Packets.size(), 14u);
    // 40 samples at 4 bits each make 20 bytes.
    for (const std::vector<uint8_t>& packet : speaker.Packets)
        EXPECT_EQ(packet.size(), 20u);
    EXPECT_FALSE(m_pWii->GetSpeakerControl(1).m_bFirstProcess);

    tNTSnd_Wii::DectivateWiiRemoteSpeaker(tNTSnd_Wii::tNTSnd_RemoteSpeaker_2);
    const size_t sent = speaker.Packets.size();
    // These 30 ms would have brought at least four more packets had the speaker still been fed.
    m_pClock->AdvanceFrames(10);
    EXPECT_EQ(speaker.Packets.size(), sent);

    // The remote leaves: its speaker goes off (the host has switched it off before the platform hears of it, so the
    // platform's own switch-off is refused and the control stays as it was).
    tNTSnd_Wii::ActivateWiiRemoteSpeaker(tNTSnd_Wii::tNTSnd_RemoteSpeaker_2);
    m_Remotes.Connected[1] = false;
    KPADStatus samples[KPAD_MAX_SAMPLES];
    KPADRead(1, samples, KPAD_MAX_SAMPLES);
    EXPECT_FALSE(WPADHost_IsSpeakerPlaying(1));
}

TEST_F(NTSndWiiTest, AnAlarmWithFewerThanFortySamplesSendsNothingAndMovesNothing)
{
    tPacketLog& speaker = m_Speaker;
    WPADHost_SetSpeaker(0, &speaker);
    Connect(0);
    tNTSnd_Wii::ActivateWiiRemoteSpeaker(tNTSnd_Wii::tNTSnd_RemoteSpeaker_1);
    m_pClock->AdvanceFrames(10);
    const size_t sent = speaker.Packets.size();
    // Shows that the alarm is feeding the speaker; otherwise the unchanged count below would prove
    // nothing.
    ASSERT_GT(sent, 0u);
    // Another reader takes what is ready; the alarm then finds fewer than 40 samples.
    int16_t buffer[40];
    const int32_t ready = AXRmtGetSamples(0, buffer, 40);
    AXRmtAdvancePtr(ready);
    // Mixes without going through the stepped clock, so the samples and the alarm can be moved
    // separately. A 3 ms frame gives 18 samples at 6000 Hz, so two leave the alarm 4 short.
    AXHost_StepFrames(2); // 36 samples
    // Two whole periods, so the alarm falls due whatever part of a period had already passed.
    OSHostAdvanceAlarmClock(OSNanosecondsToTicks(2 * tNTSnd_Wii::REMOTE_SPEAKER_PERIOD_NS));
    EXPECT_EQ(speaker.Packets.size(), sent);
    EXPECT_EQ(AXRmtGetSamples(0, buffer, 40), 36) << "the shared read position did not move";
}

TEST_F(NTSndWiiTest, AVoiceRoutedToARemoteReachesItsSpeakerFile)
{
    const std::string path = (std::filesystem::temp_directory_path() / "ntsnd-remote-test.wav").string();
    HostAudio::tRemoteSpeakerWav speaker(path);
    WPADHost_SetSpeaker(2, &speaker);
    Connect(2);
    tNTSnd_Wii::ActivateWiiRemoteSpeaker(tNTSnd_Wii::tNTSnd_RemoteSpeaker_3);

    // A 500 Hz tone (64 samples a cycle) on a voice that feeds only remote 3, as the Vorbis module routes one.
    int16_t* tone = static_cast<int16_t*>(ZQCLAIM(64 * 2, tZODov::NORMAL | 0x20 | 0x500));
    for (int i = 0; i < 64; ++i)
        tone[i] = static_cast<int16_t>(std::lround(12000 * std::sin(2 * std::acos(-1.0) * i / 64)));
    AXVPB* voice = AXAcquireVoice(15, tNTSnd_Wii::AXDropVoiceCallback, nullptr);
    // The fader and the aux sends at -960 silence the normal outputs; the remote levels are set
    // apart from them.
    MIXInitChannel(voice, 0, 0, -960, -960, -960, 64, 127, -960);
    // Of the four main remote levels only the third, channel 2, is at 0 dB. The four aux levels
    // after them are all off.
    MIXRmtSetVolumes(voice, 0, -960, -960, 0, -960, -960, -960, -960, -960);
    // PCM16 voice addresses count 16-bit samples, not bytes, hence the halving.
    const uint32_t start = OSCachedToPhysical(tone) / 2;
    AXPBADDR addr = {};
    addr.loopFlag = 1;
    addr.format = AX_PB_FORMAT_PCM16;
    addr.loopAddressHi = addr.currentAddressHi = static_cast<uint16_t>(start >> 16);
    addr.loopAddressLo = addr.currentAddressLo = static_cast<uint16_t>(start);
    // The end address is the last sample played, not one past it: 64 samples end at start + 63.
    addr.endAddressHi = static_cast<uint16_t>((start + 63) >> 16);
    addr.endAddressLo = static_cast<uint16_t>(start + 63);
    AXSetVoiceAddr(voice, &addr);
    AXSetVoiceRmtOn(voice, 1);
    AXSetVoiceState(voice, AX_PB_STATE_RUN);
    m_pClock->AdvanceFrames(334); // about a second
    // The voice loops over the tone, so it has to stop before that memory is released.
    AXFreeVoice(voice);
    tZODov::Release(tone);
    // The speaker is local to this test, while TearDown still steps frames; detached, it can't be
    // fed after it is gone.
    WPADHost_SetSpeaker(2, nullptr);

    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    // 44 bytes of WAV header, then 16-bit samples. More than 5000 of them also keeps the window
    // below, and its look at samples[i - 1], inside the data.
    ASSERT_GT(bytes.size(), 44u + 2 * 5000);
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
    // The last half second: 500 Hz at 6000 Hz is 1000 crossings a second.
    int crossings = 0, peak = 0;
    for (size_t i = samples.size() - 3000; i < samples.size(); ++i)
    {
        crossings += (samples[i - 1] < 0) != (samples[i] < 0);
        peak = std::max(peak, std::abs(int{samples[i]}));
    }
    // 3000 samples are half a second, so 500 crossings; the margin covers where the window cuts
    // the wave.
    EXPECT_NEAR(crossings, 500, 6);
    // The tone went in at 12000; the wide margin allows for the change of rate and the 4-bit
    // coding on the way.
    EXPECT_NEAR(peak, 12000, 1500);
    EXPECT_EQ(speaker.GetSamplesWritten() % 40, 0u) << "whole packets";
}

TEST_F(NTSndWiiTest, ADroppedVoiceNoModuleClaimsIsReported)
{
    // Takes up all the voices at priority 15, so the request at 31 can succeed only by dropping
    // one of them. That calls AXDropVoiceCallback for a voice no module owns.
    for (uint32_t i = 0; i < AX_MAX_VOICES; ++i)
        ASSERT_NE(AXAcquireVoice(15, tNTSnd_Wii::AXDropVoiceCallback, nullptr), nullptr);
    AXVPB* movie = AXAcquireVoice(31, nullptr, nullptr);
    ASSERT_NE(movie, nullptr);
    const auto warnings = std::count_if(
        m_Reports.begin(), m_Reports.end(),
        [](const std::string& report) {
            return report.find("SOUND WARNING: AX dropped a voice and was not handled by NTSnd!") != std::string::npos;
        });
    EXPECT_EQ(warnings, 1);
}
} // namespace
