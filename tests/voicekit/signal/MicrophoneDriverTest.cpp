// The kit's USB microphone driver over the host microphone library.
#include "MicTestSupport.h"

#include "Platform/NMIC/NMICHost.h"

#include <cstring>

namespace
{

using namespace MicTest;
using namespace Tivrel::Driver;
using HostMicrophones::SourceKind;

// The defaults are a set the driver accepts: 16000 Hz, 16 bits, one channel, 100 ms. A test can
// therefore depart in a single value and know which one was refused.
zrMicrophoneOpenParams Params(uint32_t rate = 16000, uint32_t bits = 16, uint32_t channels = 1, uint32_t ms = 100)
{
    zrMicrophoneOpenParams p;
    p.SetSampleRate(rate);
    p.SetBitsPerSample(bits);
    p.SetChannels(channels);
    p.SetBufferLength(ms);
    return p;
}

// A device put straight into the host library, for tests that need a chosen kind or volume range.
// The range from -10 to 30 does not start at zero, so a volume mapping that ignored the minimum
// would show. The tests keep it on the stack and detach it before it goes out of scope.
class LimitsDevice : public NMICHost::Device
{
  public:
    explicit LimitsDevice(uint32_t kind) : m_iKind(kind) {}
    uint32_t Kind() const override { return m_iKind; }
    const char* Name() const override { return "limits"; }
    int16_t MinVolume() const override { return -10; }
    int16_t MaxVolume() const override { return 30; }

  private:
    uint32_t m_iKind;
};

using MicrophoneDriverTest = MicFixture;

TEST_F(MicrophoneDriverTest, InitOnceAndReusesItsWorkMemory)
{
    // SetUp has already run one Init through the counting hooks, so the next call counts as a
    // repeat, and any claim made from here on would raise this number.
    const uint64_t claims = KitTest::Hooks().claims;
    EXPECT_EQ(MicrophoneDriver::Init(&KitTest::CountingAlloc, &KitTest::CountingFree), ZR_ERR_MIC_ALREADY_INITIALIZED);
    MicrophoneDriver::ResetForTesting();
    EXPECT_EQ(MicrophoneDriver::Init(&KitTest::CountingAlloc, &KitTest::CountingFree), ZR_OK);
    EXPECT_EQ(KitTest::Hooks().claims, claims); // the work memory of the first Init serves for good
    EXPECT_EQ(MicrophoneDriver::GetMaxNumberOfDevices(), 4);
}

TEST_F(MicrophoneDriverTest, OpenChecksParametersButRecordsThemFirst)
{
    AttachPaced(0, SourceKind::Silence, 480);
    struct Case
    {
        zrMicrophoneOpenParams params;
        uint32_t result;
    };
    // Each refused row changes one value of the accepted set: rate, bits, channels, then length.
    // The valid row stands last so that slot 0 is left open for the checks after the loop.
    const Case cases[] = {{Params(32000), ZR_ERR_INVALID_PARAMETER}, {Params(16000, 8), ZR_ERR_INVALID_PARAMETER},
                          {Params(16000, 16, 2), ZR_ERR_INVALID_PARAMETER},
                          {Params(16000, 16, 1, 0), ZR_ERR_INVALID_PARAMETER}, {Params(16000), ZR_OK}};
    for (const Case& c : cases) {
        EXPECT_EQ(MicrophoneDriver::Open(0, c.params), c.result);
        zrMicrophoneOpenParams recorded;
        ASSERT_EQ(MicrophoneDriver::GetOpenParams(0, recorded), ZR_OK);
        // Comparing all the bytes covers every field at once, and for the refused rows it shows
        // that the record is written even when Open fails.
        EXPECT_EQ(std::memcmp(&recorded, &c.params, sizeof(recorded)), 0);
    }
    EXPECT_TRUE(MicrophoneDriver::IsOpen(0));
    EXPECT_EQ(MicrophoneDriver::GetStatus(0), ZR_CONNECTED | ZR_OPENED);
    EXPECT_FLOAT_EQ(MicrophoneDriver::GetVolume(0), 1.0f);
    // Slots run from 0 to 3, so 4 and -1 are the nearest indices outside on either side.
    EXPECT_EQ(MicrophoneDriver::Open(4, Params()), ZR_ERR_MIC_INVALID_INDEX);
    EXPECT_EQ(MicrophoneDriver::Open(-1, Params()), ZR_ERR_MIC_INVALID_INDEX);
    MicrophoneDriver::ResetForTesting();
    EXPECT_EQ(MicrophoneDriver::Open(0, Params()), ZR_ERR_MIC_NOT_YET_INITIALIZED);
}

TEST_F(MicrophoneDriverTest, SlotNeverOpened)
{
    EXPECT_EQ(MicrophoneDriver::Reset(1), ZR_ERR_MIC_NO_DEVICE);
    EXPECT_EQ(MicrophoneDriver::Close(1), ZR_OK);
    EXPECT_FALSE(MicrophoneDriver::IsOpen(1));
    // Starts from nonzero values, so the zeros read below must have been written by GetOpenParams.
    zrMicrophoneOpenParams params = Params();
    EXPECT_EQ(MicrophoneDriver::GetOpenParams(1, params), ZR_OK);
    EXPECT_EQ(params.GetBitsPerSample(), 0u);
    EXPECT_EQ(params.GetSampleRate(), 0u);
    EXPECT_STREQ(MicrophoneDriver::GetDescription(1), "n/a");
    EXPECT_EQ(MicrophoneDriver::GetStatus(1), ZR_NONE);
    // Operations that take any index stay within the four records.
    EXPECT_EQ(MicrophoneDriver::GetStatus(9), ZR_NONE);
    EXPECT_EQ(MicrophoneDriver::GetAvailableBytes(-3), 0u);
    EXPECT_EQ(MicrophoneDriver::GetVolume(100), 0.0f);
    // The index has to be refused before the null buffer is touched.
    EXPECT_EQ(MicrophoneDriver::Read(4, nullptr, 2), ZR_ERR_MIC_INVALID_INDEX);
}

TEST_F(MicrophoneDriverTest, ProbeNamesTheKindAndUnplugClearsTheFlags)
{
    const struct
    {
        // The kind the device reports, beside the one the driver should record: 7 is none of the
        // known kinds and is recorded as 0.
        uint32_t kind;
        int32_t recorded;
        const char* description;
    } kinds[] = {{1, 1, " Hudson Wired "}, {2, 2, " Hudson Wireless "}, {3, 3, " Logitech "}, {7, 0, " Unknown "}};
    for (const auto& k : kinds) {
        LimitsDevice device(k.kind);
        NMICHost::Attach(2, &device, true);
        EXPECT_TRUE(MicrophoneDriver::IsConnected(2));
        EXPECT_EQ(MicrophoneDriver::GetKind(2), k.recorded);
        EXPECT_STREQ(MicrophoneDriver::GetDescription(2), k.description);
        // Frees the slot for the next kind while this pass's device still exists.
        NMICHost::Detach(2);
    }

    AttachPaced(2, SourceKind::Silence, 480);
    ASSERT_EQ(MicrophoneDriver::Open(2, Params()), ZR_OK);
    HostMicrophones::SetPlugged(2, false);
    EXPECT_EQ(MicrophoneDriver::GetStatus(2), ZR_NONE);
    EXPECT_STREQ(MicrophoneDriver::GetDescription(2), "n/a");
    EXPECT_FALSE(MicrophoneDriver::IsOpen(2));
    EXPECT_EQ(MicrophoneDriver::GetAvailableBytes(2), 0u); // the library's error shows as nothing to read
    HostMicrophones::SetPlugged(2, true);
    EXPECT_FALSE(MicrophoneDriver::IsOpen(2)); // connected again, but not open until opened again
    ASSERT_EQ(MicrophoneDriver::Open(2, Params()), ZR_OK);
    EXPECT_TRUE(MicrophoneDriver::IsOpen(2));
}

TEST_F(MicrophoneDriverTest, VolumeMapsOntoTheDeviceLimits)
{
    LimitsDevice device(1);
    NMICHost::Attach(3, &device, true);
    ASSERT_EQ(MicrophoneDriver::Open(3, Params()), ZR_OK);
    // Open sets full volume, 1.0, which lands on the device's maximum.
    EXPECT_EQ(NMICHost::GetVolume(3), 30);
    EXPECT_EQ(MicrophoneDriver::SetVolume(3, 0.5f), ZR_OK);
    // Half of the 40 steps between the limits, counted from the minimum: -10 + 0.5 * 40 = 10.
    EXPECT_EQ(NMICHost::GetVolume(3), 10);
    EXPECT_FLOAT_EQ(MicrophoneDriver::GetVolume(3), 0.5f);
    EXPECT_EQ(MicrophoneDriver::SetVolume(3, 1.5f), ZR_ERR_INVALID_PARAMETER);
    EXPECT_EQ(MicrophoneDriver::SetVolume(3, -0.1f), ZR_ERR_INVALID_PARAMETER);
    EXPECT_FLOAT_EQ(MicrophoneDriver::GetVolume(3), 0.5f);
    EXPECT_EQ(MicrophoneDriver::SetVolume(4, 0.5f), ZR_ERR_MIC_INVALID_INDEX);
    NMICHost::Detach(3);
    EXPECT_EQ(MicrophoneDriver::SetVolume(3, 0.2f), ZR_ERR_MIC_NO_DEVICE);
    // Neither a refused value nor a missing device changes the recorded volume.
    EXPECT_FLOAT_EQ(MicrophoneDriver::GetVolume(3), 0.5f);
}

class DriverReadTest : public MicFixture
{
  protected:
    // A slot streaming a ramp, paced perFrame samples at 48000 Hz, with one frame delivered.
    void StartRamp(uint32_t perFrame, uint32_t bufferMs = 100)
    {
        std::vector<int16_t> ramp(200000);
        for (uint32_t i = 0; i < ramp.size(); ++i)
            ramp[i] = RampSample(i);
        AttachPaced(0, SourceKind::WavFile, perFrame, 0.0, WriteWav("driver_ramp.wav", ramp));
        ASSERT_EQ(MicrophoneDriver::Open(0, Params(16000, 16, 1, bufferMs)), ZR_OK);
        ASSERT_EQ(MicrophoneDriver::StartStreaming(0), ZR_OK);
        // Advancing after the stream has started leaves exactly one frame's samples waiting for
        // the first read.
        HostMicrophones::AdvanceFrame();
    }

    // The driver's 16000 Hz sample i of the ramp: the mean of three in single precision, back to 16 bits.
    static int16_t Reduced(uint32_t i)
    {
        const float third = static_cast<float>(1.0 / 3.0);
        // Neighbours on the ramp average to the middle one: for i = 0, -15000, -14999 and -14998
        // give -14999. The ramp wraps every 30000 samples, a multiple of three, so no group
        // straddles the jump.
        const float a = RampSample(3 * i) / 32768.0f, b = RampSample(3 * i + 1) / 32768.0f,
                    c = RampSample(3 * i + 2) / 32768.0f;
        return static_cast<int16_t>(((a + b) + c) * third * 32768.0f);
    }
};

TEST_F(DriverReadTest, ReadReducesThreeToOne)
{
    StartRamp(4800);
    EXPECT_EQ(MicrophoneDriver::GetAvailableBytes(0), 3200u); // 9600 bytes at 48000 Hz
    // Only 160 samples are wanted, but Read needs room for the 480 device samples they are made
    // from.
    int16_t buffer[480];
    ASSERT_EQ(MicrophoneDriver::Read(0, buffer, 320), ZR_OK);
    for (uint32_t i = 0; i < 160; ++i)
        ASSERT_EQ(buffer[i], Reduced(i)) << i;
    EXPECT_EQ(MicrophoneDriver::GetAvailableBytes(0), 3200u - 320u);
    // Reset discards the 2880 bytes still waiting.
    ASSERT_EQ(MicrophoneDriver::Reset(0), ZR_OK);
    EXPECT_EQ(MicrophoneDriver::GetAvailableBytes(0), 0u);
}

TEST_F(DriverReadTest, LongReadIsReducedInPiecesWithinTheBuffer)
{
    // 8000 bytes at 16000 Hz ask 24000 device bytes, more than the work area converts in one go.
    StartRamp(12000, 1000);
    // 12000 device samples are 24000 bytes, a third of which remains after reduction. They last
    // 250 ms, hence the buffer length of 1000 ms instead of the default 100.
    ASSERT_EQ(MicrophoneDriver::GetAvailableBytes(0), 8000u);
    std::vector<int16_t> buffer(3 * 8000 / 2 + 8, 0x5A5A); // the three times the contract asks, and a guard
    ASSERT_EQ(MicrophoneDriver::Read(0, buffer.data(), 8000), ZR_OK);
    for (uint32_t i = 0; i < 4000; ++i)
        ASSERT_EQ(buffer[i], Reduced(i)) << i;
    // Entries 4000 to 11999 are working room and may hold anything; only the 8 guard values behind
    // them must survive.
    for (size_t i = 3 * 8000 / 2; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0x5A5A) << "written past the buffer at " << i;
    EXPECT_EQ(MicrophoneDriver::GetAvailableBytes(0), 0u);
}

TEST_F(DriverReadTest, FailedReadConvertsNothing)
{
    StartRamp(4800);
    // Pulled out with a frame already delivered, so the failure comes from the missing device and
    // not from a lack of samples.
    HostMicrophones::SetPlugged(0, false);
    std::vector<int16_t> buffer(480, 1234);
    EXPECT_EQ(MicrophoneDriver::Read(0, buffer.data(), 320), ZR_ERR_MIC_NO_DEVICE);
    // Checks all 480 entries, including the working room beyond the 160 samples asked for.
    for (int16_t s : buffer)
        ASSERT_EQ(s, 1234);
}

TEST_F(DriverReadTest, ShortDeviceReadLeavesSilence)
{
    StartRamp(300); // 100 samples at 16000 Hz waiting
    // The nonzero fill proves that the silence after sample 100 is written by Read, which still
    // returns ZR_OK with only 200 of the 320 bytes available.
    std::vector<int16_t> buffer(480, 1234);
    ASSERT_EQ(MicrophoneDriver::Read(0, buffer.data(), 320), ZR_OK);
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(buffer[i], Reduced(i)) << i;
    for (uint32_t i = 100; i < 160; ++i)
        ASSERT_EQ(buffer[i], 0) << i;
}

} // namespace
