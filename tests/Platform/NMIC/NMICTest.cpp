// The host microphone library through its console calls, fed by virtual microphones.
#include "Platform/Host/HostMicrophones.h"
#include "Platform/NMIC/NMIC.h"
#include "Platform/NMIC/NMICHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using namespace HostMicrophones;

NMICOpenParam Param(uint32_t bufferMs = 100)
{
    return NMICOpenParam{bufferMs, NMIC_SAMPLE_RATE, 16, 1};
}

class NMICTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Shutdown();
        ASSERT_EQ(NMICInit(4, m_aWork), NMIC_RESULT_SUCCESS);
    }
    void TearDown() override { Shutdown(); }

    // A tone microphone paced per frame; its samples are those of the tone from its first capture on.
    void AttachTone(int32_t slot, uint32_t perFrame, std::vector<PlugEvent> script = {})
    {
        VirtualMicrophoneSpec spec;
        spec.source = SourceKind::Tone;
        spec.toneHz = 1000.0;
        spec.toneAmplitude = 0.5;
        spec.samplesPerFrame = perFrame;
        spec.script = std::move(script);
        std::string error;
        ASSERT_TRUE(AttachVirtualMicrophone(slot, spec, &error)) << error;
    }

    static int16_t Tone(uint64_t i)
    {
        return static_cast<int16_t>(std::lround(32767.0 * 0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0)));
    }

    std::vector<int16_t> ReadAll(NMICHandle handle)
    {
        const int32_t bytes = NMICGetAvailableBytes(handle);
        std::vector<int16_t> samples(bytes > 0 ? bytes / 2 : 0);
        uint32_t size = static_cast<uint32_t>(samples.size() * 2);
        EXPECT_EQ(NMICRead(handle, samples.data(), &size), NMIC_RESULT_SUCCESS);
        samples.resize(size / 2);
        return samples;
    }

    unsigned char m_aWork[64] = {};
};

TEST_F(NMICTest, RefusesCallsBeforeInitialisationAndBadArguments)
{
    Shutdown();
    NMICDeviceInfo info;
    NMICHandle handle = nullptr;
    const NMICOpenParam param = Param();
    EXPECT_EQ(NMICProbe(0, &info), NMIC_RESULT_NOT_INITIALISED);
    EXPECT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_NOT_INITIALISED);
    EXPECT_EQ(NMICInit(0, m_aWork), NMIC_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(NMICInit(4, nullptr), NMIC_RESULT_INVALID_ARGUMENT);
    ASSERT_EQ(NMICInit(4, m_aWork), NMIC_RESULT_SUCCESS);
    EXPECT_EQ(NMICInit(4, m_aWork), NMIC_RESULT_SUCCESS); // again: still fine
    EXPECT_GT(NMICGetWorkSize(4, &param), 0);

    EXPECT_EQ(NMICProbe(4, &info), NMIC_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(NMICProbe(-1, &info), NMIC_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(NMICProbe(0, &info), NMIC_RESULT_NO_DEVICE);
    EXPECT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_NO_DEVICE);

    AttachTone(0, 800);
    ASSERT_EQ(NMICProbe(0, &info), NMIC_RESULT_SUCCESS);
    EXPECT_EQ(info.kind, NMIC_DEVICE_WIRED);
    EXPECT_LT(info.minVolume, info.maxVolume);
    const NMICOpenParam bad[] = {{100, 16000, 16, 1}, {100, 48000, 8, 1}, {100, 48000, 16, 2}, {0, 48000, 16, 1},
                                 {NMIC_MAX_BUFFER_MS + 1, 48000, 16, 1}};
    for (const NMICOpenParam& p : bad)
        EXPECT_EQ(NMICOpen(&handle, 0, &p), NMIC_RESULT_INVALID_ARGUMENT) << p.sampleRate << " " << p.bufferMs;
    // A handle that is not one of the library's, or a closed one.
    EXPECT_EQ(NMICGetAvailableBytes(nullptr), NMIC_RESULT_INVALID_ARGUMENT);
    ASSERT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_SUCCESS);
    EXPECT_EQ(NMICClose(handle), NMIC_RESULT_SUCCESS);
    EXPECT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_INVALID_ARGUMENT);
}

TEST_F(NMICTest, PacedMicrophoneDeliversExactlyItsSamplesWhileStreaming)
{
    AttachTone(1, 800);
    NMICHandle handle = nullptr;
    const NMICOpenParam param = Param();
    ASSERT_EQ(NMICOpen(&handle, 1, &param), NMIC_RESULT_SUCCESS);
    AdvanceFrame(); // not streaming: nothing captured, the tone does not move on
    EXPECT_EQ(NMICGetAvailableBytes(handle), 0);

    ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
    AdvanceFrame();
    AdvanceFrame();
    EXPECT_EQ(NMICGetAvailableBytes(handle), 2 * 1600);
    // A read gives whole samples only and lowers the size to what it copied.
    int16_t first[3] = {};
    uint32_t size = 5;
    ASSERT_EQ(NMICRead(handle, first, &size), NMIC_RESULT_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(first[0], Tone(0));
    EXPECT_EQ(first[1], Tone(1));
    const std::vector<int16_t> rest = ReadAll(handle);
    ASSERT_EQ(rest.size(), 1598u);
    for (size_t i = 0; i < rest.size(); ++i)
        ASSERT_EQ(rest[i], Tone(i + 2)) << i;

    ASSERT_EQ(NMICStop(handle), NMIC_RESULT_SUCCESS);
    AdvanceFrame();
    EXPECT_EQ(NMICGetAvailableBytes(handle), 0);
    ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
    AdvanceFrame();
    const std::vector<int16_t> again = ReadAll(handle);
    ASSERT_EQ(again.size(), 800u);
    EXPECT_EQ(again[0], Tone(1600)); // the tone goes on where capture stopped
}

// A full ring drops its oldest samples: what is read is always the newest ring's worth, in order.
TEST_F(NMICTest, FullRingKeepsTheNewestSamplesAndCountsTheDroppedOnes)
{
    struct Case
    {
        uint32_t bufferMs;
        uint32_t perFrame;
        uint32_t frames;
        uint32_t readAfterFirst; // samples read after the first frame
    };
    const Case cases[] = {
        {600, 15000, 2, 0},    // 30000 into 28800: the first 1200 go
        {600, 15000, 2, 1000}, // 1000 read, then 29000 meet 28800: 200 more go
        {100, 3000, 2, 0},     // 6000 into 4800: the first 1200 go
        {1, 3000, 1, 0},       // a push of 1024 (the pump's chunk) into a ring of 48
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bufferMs << " ms, " << c.perFrame << " a frame, " << c.frames
                                        << " frames, " << c.readAfterFirst << " read");
        AttachTone(0, c.perFrame);
        NMICHandle handle = nullptr;
        const NMICOpenParam param = Param(c.bufferMs);
        const uint32_t capacity = c.bufferMs * 48;
        ASSERT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_SUCCESS);
        ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
        AdvanceFrame();
        std::vector<int16_t> first(c.readAfterFirst);
        if (c.readAfterFirst != 0) {
            uint32_t size = c.readAfterFirst * 2;
            ASSERT_EQ(NMICRead(handle, first.data(), &size), NMIC_RESULT_SUCCESS);
            ASSERT_EQ(size, c.readAfterFirst * 2);
        }
        for (uint32_t f = 1; f < c.frames; ++f)
            AdvanceFrame();

        const uint64_t produced = uint64_t(c.perFrame) * c.frames;
        const uint64_t waiting = std::min<uint64_t>(capacity, produced - c.readAfterFirst);
        EXPECT_EQ(NMICGetAvailableBytes(handle), int32_t(2 * waiting));
        EXPECT_EQ(NMICHost::GetDroppedSamples(0), produced - c.readAfterFirst - waiting);
        const std::vector<int16_t> kept = ReadAll(handle);
        ASSERT_EQ(kept.size(), waiting);
        for (uint64_t i = 0; i < waiting; ++i)
            ASSERT_EQ(kept[i], Tone(produced - waiting + i)) << i;
        for (uint32_t i = 0; i < c.readAfterFirst; ++i)
            ASSERT_EQ(first[i], Tone(i)) << i; // read before the ring filled: the oldest
        ASSERT_EQ(NMICClose(handle), NMIC_RESULT_SUCCESS);
    }

    // A single push longer than the whole ring keeps its last ring's worth.
    AttachTone(0, 800);
    NMICHandle handle = nullptr;
    const NMICOpenParam param = Param(500);
    ASSERT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_SUCCESS);
    ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
    std::vector<int16_t> pushed(30000);
    for (size_t i = 0; i < pushed.size(); ++i)
        pushed[i] = static_cast<int16_t>(i % 20000);
    EXPECT_EQ(NMICHost::Push(0, pushed.data(), static_cast<uint32_t>(pushed.size())), 24000u);
    EXPECT_EQ(NMICHost::GetDroppedSamples(0), 6000u);
    const std::vector<int16_t> kept = ReadAll(handle);
    ASSERT_EQ(kept.size(), 24000u);
    EXPECT_EQ(kept.front(), pushed[6000]);
    EXPECT_EQ(kept.back(), pushed.back());
}

// A game that reads the ring loses what falls out of it between two reads (or its emptying and the next read); what a
// ring nobody reads loses before it is emptied, or after the last read, is only dropped.
TEST_F(NMICTest, DropsBetweenReadsAreCountedApartFromThoseOfARingNobodyReads)
{
    AttachTone(0, 15000);
    NMICHandle handle = nullptr;
    const NMICOpenParam param = Param(500); // 24000 samples
    ASSERT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_SUCCESS);
    ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
    const auto frames = [](int n) {
        for (int i = 0; i < n; ++i)
            AdvanceFrame();
    };
    struct Step
    {
        const char* what;
        int frames;
        bool flush, read;
        uint64_t dropped, droppedBetweenReads;
    };
    const Step steps[] = {
        {"two frames unread, then emptied", 2, true, false, 6000, 0},
        {"a frame, read", 1, false, true, 6000, 0},
        {"two frames, read", 2, false, true, 12000, 6000},
        {"two frames, never read again", 2, false, false, 18000, 6000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        frames(step.frames);
        if (step.flush) {
            ASSERT_EQ(NMICFlushBuffer(handle), NMIC_RESULT_SUCCESS);
        }
        if (step.read)
            ReadAll(handle);
        EXPECT_EQ(NMICHost::GetDroppedSamples(0), step.dropped);
        EXPECT_EQ(NMICHost::GetDroppedBetweenReads(0), step.droppedBetweenReads);
    }
    // Opening the slot again starts both counts again.
    ASSERT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_SUCCESS);
    EXPECT_EQ(NMICHost::GetDroppedSamples(0), 0u);
    EXPECT_EQ(NMICHost::GetDroppedBetweenReads(0), 0u);
}

// Where a drop falls in what the game heard says which samples of the device it never got: a read that finds the ring
// lost samples tells the device how many it had read since the slot was opened or emptied before them, and the
// next sample read is the one the count of heard and lost ones leads to.
TEST_F(NMICTest, AReadTellsTheDeviceWhereInWhatWasHeardTheRingLostSamples)
{
    struct Counting final : NMICHost::Device
    {
        const char* Name() const override { return "counting"; }
        void Lost(uint64_t heard, uint64_t count) override { losses.emplace_back(heard, count); }
        void Flushed(uint64_t sourceEnd) override { flushedAt = sourceEnd; }
        void VolumeSet(int16_t volume, uint64_t from) override { volumes.emplace_back(volume, from); }
        // Delivers the next n samples, each its own number.
        void Deliver(uint32_t n)
        {
            std::vector<int16_t> samples(n);
            for (int16_t& sample : samples)
                sample = static_cast<int16_t>(next++);
            NMICHost::Push(0, samples.data(), n, uint64_t(next));
        }
        int next = 0;
        std::vector<std::pair<uint64_t, uint64_t>> losses;
        uint64_t flushedAt = 0;
        std::vector<std::pair<int16_t, uint64_t>> volumes;
    } device;
    NMICHost::Attach(0, &device, true);
    NMICHandle handle = nullptr;
    const NMICOpenParam param = Param(100); // 4800 samples
    ASSERT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_SUCCESS);
    ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
    using Losses = std::vector<std::pair<uint64_t, uint64_t>>;
    const auto read = [&](uint32_t most) {
        std::vector<int16_t> samples(most);
        uint32_t size = most * 2;
        EXPECT_EQ(NMICRead(handle, samples.data(), &size), NMIC_RESULT_SUCCESS);
        samples.resize(size / 2);
        return samples;
    };

    device.Deliver(1000);
    EXPECT_EQ(read(600).front(), 0);
    EXPECT_TRUE(device.losses.empty());
    device.Deliver(5000); // 5400 waiting: the 600 oldest go
    EXPECT_EQ(read(100).front(), 1200);
    EXPECT_EQ(device.losses, (Losses{{600, 600}}));
    device.Deliver(3000); // two pushes between reads lose one run of the oldest
    device.Deliver(3000);
    EXPECT_EQ(read(4800).front(), 1300 + 6000 - 100);
    EXPECT_EQ(device.losses, (Losses{{600, 600}, {700, 6000 - 100}}));

    // Emptied, the count starts again; a push longer than the ring loses the waiting samples and its first ones.
    // The device is told where in its source the emptying left it: the next sample read.
    ASSERT_EQ(NMICFlushBuffer(handle), NMIC_RESULT_SUCCESS);
    EXPECT_EQ(device.flushedAt, 12000u);
    device.Deliver(100);
    EXPECT_EQ(read(40).front(), 12000);
    device.Deliver(6000);
    EXPECT_EQ(read(10).front(), 12100 + 1200);
    EXPECT_EQ(device.losses.back(), (std::pair<uint64_t, uint64_t>{40, 60 + 1200}));

    // A volume scales what is stored after it is set, not what waits: the device is told from which sample heard on.
    ASSERT_EQ(NMICSetVolume(handle, 500), NMIC_RESULT_SUCCESS);
    EXPECT_EQ(device.volumes.back(), (std::pair<int16_t, uint64_t>{500, 50 + 4790}));
    device.Deliver(10);
    const std::vector<int16_t> heard = read(4800);
    ASSERT_EQ(heard.size(), 4800u);
    EXPECT_EQ(heard[4789], 18099);
    EXPECT_EQ(heard[4790], 18100 / 2);
    NMICHost::Detach(0);
}

TEST_F(NMICTest, FlushEmptiesTheRing)
{
    AttachTone(0, 3000);
    NMICHandle handle = nullptr;
    const NMICOpenParam param = Param(100);
    ASSERT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_SUCCESS);
    ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
    AdvanceFrame();
    AdvanceFrame();
    ASSERT_EQ(NMICFlushBuffer(handle), NMIC_RESULT_SUCCESS);
    EXPECT_EQ(NMICGetAvailableBytes(handle), 0);
    AdvanceFrame();
    const std::vector<int16_t> next = ReadAll(handle);
    ASSERT_EQ(next.size(), 3000u);
    EXPECT_EQ(next[0], Tone(6000));
}

TEST_F(NMICTest, VolumeScalesAndMuteSilences)
{
    AttachTone(0, 480);
    NMICHandle handle = nullptr;
    const NMICOpenParam param = Param();
    ASSERT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_SUCCESS);
    NMICDeviceInfo info;
    ASSERT_EQ(NMICProbe(0, &info), NMIC_RESULT_SUCCESS);
    EXPECT_EQ(NMICHost::GetVolume(0), info.maxVolume); // opened at full volume
    EXPECT_EQ(NMICSetVolume(handle, static_cast<int16_t>(info.maxVolume + 1)), NMIC_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(NMICSetVolume(handle, static_cast<int16_t>(info.minVolume - 1)), NMIC_RESULT_INVALID_ARGUMENT);
    ASSERT_EQ(NMICSetVolume(handle, static_cast<int16_t>((info.minVolume + info.maxVolume) / 2)), NMIC_RESULT_SUCCESS);
    ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
    AdvanceFrame();
    std::vector<int16_t> half = ReadAll(handle);
    ASSERT_EQ(half.size(), 480u);
    EXPECT_EQ(half[12], static_cast<int16_t>(float(Tone(12)) * 0.5f));
    ASSERT_EQ(NMICSetMute(handle, true), NMIC_RESULT_SUCCESS);
    AdvanceFrame();
    std::vector<int16_t> muted = ReadAll(handle);
    ASSERT_EQ(muted.size(), 480u); // a muted device keeps its timing
    for (int16_t s : muted)
        ASSERT_EQ(s, 0);
}

TEST_F(NMICTest, UnplugInvalidatesTheHandleUntilReopened)
{
    AttachTone(2, 800);
    NMICHandle handle = nullptr;
    const NMICOpenParam param = Param();
    ASSERT_EQ(NMICOpen(&handle, 2, &param), NMIC_RESULT_SUCCESS);
    ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
    AdvanceFrame();
    SetPlugged(2, false);
    NMICDeviceInfo info;
    EXPECT_EQ(NMICProbe(2, &info), NMIC_RESULT_NO_DEVICE);
    EXPECT_EQ(NMICGetAvailableBytes(handle), NMIC_RESULT_NO_DEVICE);
    uint32_t size = 64;
    int16_t buffer[32];
    EXPECT_EQ(NMICRead(handle, buffer, &size), NMIC_RESULT_NO_DEVICE);

    SetPlugged(2, true);
    EXPECT_EQ(NMICProbe(2, &info), NMIC_RESULT_SUCCESS);
    AdvanceFrame();
    EXPECT_EQ(NMICGetAvailableBytes(handle), NMIC_RESULT_NO_DEVICE); // the old handle stays dead
    ASSERT_EQ(NMICOpen(&handle, 2, &param), NMIC_RESULT_SUCCESS);
    ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
    AdvanceFrame();
    EXPECT_EQ(NMICGetAvailableBytes(handle), 2 * 800);
}

TEST_F(NMICTest, ScriptPlugsAndUnplugsAtItsTimes)
{
    // 800 samples a frame are 16.67 ms: pulled out at 50 ms (once three frames have passed), back in at 100 ms.
    AttachTone(3, 800, {{50, false}, {100, true}});
    std::vector<bool> plugged;
    for (int frame = 0; frame < 8; ++frame) {
        plugged.push_back(NMICHost::IsPlugged(3));
        AdvanceFrame();
    }
    const std::vector<bool> expected = {true, true, true, false, false, false, true, true};
    EXPECT_EQ(plugged, expected);
}

TEST_F(NMICTest, ScriptCanStartUnplugged)
{
    VirtualMicrophoneSpec spec;
    spec.pluggedAtStart = false;
    spec.samplesPerFrame = 480;
    spec.script = {{10, true}};
    ASSERT_TRUE(AttachVirtualMicrophone(0, spec, nullptr));
    NMICDeviceInfo info;
    EXPECT_EQ(NMICProbe(0, &info), NMIC_RESULT_NO_DEVICE);
    AdvanceFrame();
    EXPECT_EQ(NMICProbe(0, &info), NMIC_RESULT_SUCCESS);
}

TEST_F(NMICTest, RealTimeMicrophoneFillsItsRingFromTheCaptureThread)
{
    VirtualMicrophoneSpec spec;
    spec.source = SourceKind::Tone;
    spec.toneHz = 1000.0;
    spec.toneAmplitude = 0.5;
    spec.pacing = Pacing::RealTime;
    ASSERT_TRUE(AttachVirtualMicrophone(0, spec, nullptr));
    NMICHandle handle = nullptr;
    const NMICOpenParam param = Param(1000);
    ASSERT_EQ(NMICOpen(&handle, 0, &param), NMIC_RESULT_SUCCESS);
    ASSERT_EQ(NMICStart(handle, 0, 0), NMIC_RESULT_SUCCESS);
    // Waits for content, not for a time: the deadline only keeps a broken thread from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (NMICGetAvailableBytes(handle) < 2 * 2400 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(NMICStop(handle), NMIC_RESULT_SUCCESS);
    const std::vector<int16_t> samples = ReadAll(handle);
    ASSERT_GE(samples.size(), 2400u);
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], Tone(i)) << i;
}

TEST_F(NMICTest, AttachRefusesBadSpecs)
{
    std::string error;
    VirtualMicrophoneSpec spec;
    EXPECT_FALSE(AttachVirtualMicrophone(4, spec, &error));
    EXPECT_NE(error.find("slot"), std::string::npos);
    spec.samplesPerFrame = 0;
    EXPECT_FALSE(AttachVirtualMicrophone(0, spec, &error));
    spec = VirtualMicrophoneSpec{};
    spec.source = SourceKind::WavFile;
    spec.wavPath = "/nonexistent/take.wav";
    EXPECT_FALSE(AttachVirtualMicrophone(0, spec, &error));
    EXPECT_NE(error.find("/nonexistent/take.wav"), std::string::npos) << error;
    NMICDeviceInfo info;
    EXPECT_EQ(NMICProbe(0, &info), NMIC_RESULT_NO_DEVICE); // nothing half-attached
}

} // namespace
