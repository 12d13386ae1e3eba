// The host's Wii Remote library over a device that hands out prepared samples.
#include "Platform/WPAD/KPAD.h"
#include "Platform/WPAD/WPAD.h"
#include "Platform/WPAD/WPADHost.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace KPADTests
{
// Plays back queued reads and records motor and disconnect calls in the order they arrive. An
// empty entry in Reads and an empty queue both make a read return 0 samples. The channel is used
// as an index without a check, so the library has to turn bad channels away before it calls the
// device.
class tQueueDevice : public tWPADHostDevice
{
  public:
    std::deque<std::vector<KPADStatus>> Reads[WPAD_CHANNELS]; // one entry per read
    bool Connected[WPAD_CHANNELS] = {};
    WPADInfo Info = {1, 1};
    std::vector<std::pair<int32_t, bool>> Motor;
    std::vector<int32_t> Disconnects;

    int32_t Read(int32_t chan, KPADStatus* samples, int32_t max) override
    {
        if (Reads[chan].empty())
            return 0;
        std::vector<KPADStatus> next = Reads[chan].front();
        // The whole entry leaves the queue even if `max` is smaller, so samples that do not fit
        // are lost rather than kept for the next read.
        Reads[chan].pop_front();
        int32_t n = 0;
        for (; n < static_cast<int32_t>(next.size()) && n < max; ++n)
            samples[n] = next[n];
        return n;
    }
    bool GetInfo(int32_t chan, WPADInfo* info) override
    {
        // A channel that is not connected leaves `info` as it was, which the test for a missing
        // remote relies on.
        if (!Connected[chan])
            return false;
        *info = Info;
        return true;
    }
    void SetMotor(int32_t chan, bool on) override { Motor.push_back({chan, on}); }
    void Disconnect(int32_t chan) override { Disconnects.push_back(chan); }
};

// The pressed, released, length and change fields stay 0 here; the library has to work them out
// from the held buttons and the acceleration.
KPADStatus Sample(uint32_t hold, float ax, float ay, float az)
{
    KPADStatus s = {};
    s.hold = hold;
    s.acc = {ax, ay, az};
    s.data_format = KPAD_FORMAT_CORE;
    return s;
}

class KPADTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        WPADHost_SetDevice(&m_Device);
        KPADInit();
    }
    // The library holds a pointer to m_Device, so it must be taken back before the fixture is
    // destroyed.
    void TearDown() override { WPADHost_SetDevice(nullptr); }

    tQueueDevice m_Device;
    KPADStatus m_Buffer[KPAD_MAX_SAMPLES] = {};
};

// The callback gets no pointer of the caller's own, so it leaves its arguments in these variables.
// The starting values tell a call that has not happened from one that has.
int32_t s_InfoChannel = -1;
int32_t s_InfoResult = 99;
void OnInfo(int32_t chan, int32_t result)
{
    s_InfoChannel = chan;
    s_InfoResult = result;
}

TEST_F(KPADTest, PressAndReleaseFollowTheSampleBeforeAcrossReads)
{
    // Held buttons go from A to A and B, then in a second read to B alone. A press is a button
    // held now but not in the sample before, and a release is the reverse. The last sample can
    // report the release of A only if the state is carried from one read to the next.
    m_Device.Reads[1].push_back({Sample(KPAD_BUTTON_A, 0, -1, 0), Sample(KPAD_BUTTON_A | KPAD_BUTTON_B, 0, -1, 0)});
    m_Device.Reads[1].push_back({Sample(KPAD_BUTTON_B, 0, -1, 0)});

    ASSERT_EQ(KPADRead(1, m_Buffer, KPAD_MAX_SAMPLES), 2);
    EXPECT_EQ(m_Buffer[0].trig, KPAD_BUTTON_A); // nothing was held before the first sample
    EXPECT_EQ(m_Buffer[0].release, 0u);
    EXPECT_EQ(m_Buffer[1].trig, KPAD_BUTTON_B);
    EXPECT_EQ(m_Buffer[1].release, 0u);

    ASSERT_EQ(KPADRead(1, m_Buffer, KPAD_MAX_SAMPLES), 1);
    EXPECT_EQ(m_Buffer[0].trig, 0u);
    EXPECT_EQ(m_Buffer[0].release, KPAD_BUTTON_A);
}

TEST_F(KPADTest, AccelerationLengthAndChangeAreWorkedOut)
{
    KPADStatus nunchuk = Sample(0, 0, 0, 0);
    nunchuk.data_format = KPAD_FORMAT_NUNCHUK;
    nunchuk.ex_status.fs.acc = {0, 2, 0};
    // The lengths are 5 for (3, 4, 0) and 13 for (3, 4, 12). The change is the length of the
    // difference between neighbouring samples: 12 between those two, then 13 as the third sample
    // falls back to zero.
    m_Device.Reads[0].push_back({Sample(0, 3, 4, 0), Sample(0, 3, 4, 12), nunchuk});

    ASSERT_EQ(KPADRead(0, m_Buffer, KPAD_MAX_SAMPLES), 3);
    EXPECT_FLOAT_EQ(m_Buffer[0].acc_value, 5.0f);
    EXPECT_FLOAT_EQ(m_Buffer[0].acc_speed, 0.0f); // no sample before
    EXPECT_FLOAT_EQ(m_Buffer[1].acc_value, 13.0f);
    EXPECT_FLOAT_EQ(m_Buffer[1].acc_speed, 12.0f);
    EXPECT_FLOAT_EQ(m_Buffer[2].acc_speed, 13.0f);
    EXPECT_FLOAT_EQ(m_Buffer[2].ex_status.fs.acc_value, 2.0f);
    EXPECT_FLOAT_EQ(m_Buffer[2].ex_status.fs.acc_speed, 0.0f); // the Nunchuk has just appeared
}

TEST_F(KPADTest, ReadIsBoundedByTheBufferAndAGapStartsAfresh)
{
    std::vector<KPADStatus> many(20, Sample(KPAD_BUTTON_A, 0, -1, 0));
    m_Device.Reads[2].push_back(many);
    // The empty read is the gap. A is held before and after it, yet counts as newly pressed
    // afterwards, because a read without samples forgets the previous one.
    m_Device.Reads[2].push_back({});
    m_Device.Reads[2].push_back({Sample(KPAD_BUTTON_A, 0, -1, 0)});

    EXPECT_EQ(KPADRead(2, m_Buffer, 3), 3);
    EXPECT_EQ(KPADRead(2, m_Buffer, KPAD_MAX_SAMPLES), 0);
    ASSERT_EQ(KPADRead(2, m_Buffer, KPAD_MAX_SAMPLES), 1);
    EXPECT_EQ(m_Buffer[0].trig, KPAD_BUTTON_A);

    EXPECT_EQ(KPADRead(4, m_Buffer, KPAD_MAX_SAMPLES), 0);
    EXPECT_EQ(KPADRead(-1, m_Buffer, KPAD_MAX_SAMPLES), 0);
    WPADHost_SetDevice(nullptr);
    // A sample is waiting, so the 0 that follows comes from the missing device and not from an
    // empty queue.
    m_Device.Reads[2].push_back({Sample(KPAD_BUTTON_A, 0, -1, 0)});
    EXPECT_EQ(KPADRead(2, m_Buffer, KPAD_MAX_SAMPLES), 0);
}

TEST_F(KPADTest, InformationArrivesAtTheNextReadOfTheChannel)
{
    WPADInfo info = {};
    m_Device.Connected[3] = true;
    s_InfoChannel = -1;
    ASSERT_EQ(WPADGetInfoAsync(3, &info, OnInfo), WPAD_RESULT_OK);
    // The request is only noted at first. A read of channel 2 does not deliver it, and a read of
    // channel 3 does, even though no samples are queued there.
    EXPECT_EQ(s_InfoChannel, -1);
    KPADRead(2, m_Buffer, KPAD_MAX_SAMPLES);
    EXPECT_EQ(s_InfoChannel, -1);
    KPADRead(3, m_Buffer, KPAD_MAX_SAMPLES);
    EXPECT_EQ(s_InfoChannel, 3);
    EXPECT_EQ(s_InfoResult, WPAD_RESULT_OK);
    EXPECT_EQ(info.lowBat, 1);

    WPADInfo untouched = {7, 7};
    // Channel 0 has no remote, but the request is still accepted and the failure arrives through
    // the callback. A channel out of range is refused at once by the return value.
    ASSERT_EQ(WPADGetInfoAsync(0, &untouched, OnInfo), WPAD_RESULT_OK);
    KPADRead(0, m_Buffer, KPAD_MAX_SAMPLES);
    EXPECT_EQ(s_InfoChannel, 0);
    EXPECT_EQ(s_InfoResult, WPAD_RESULT_NO_REMOTE);
    EXPECT_EQ(untouched.lowBat, 7);

    EXPECT_EQ(WPADGetInfoAsync(4, &info, OnInfo), WPAD_RESULT_BAD_CHANNEL);
}

TEST_F(KPADTest, MotorAndDisconnectionReachTheDevice)
{
    WPADControlMotor(1, WPAD_MOTOR_ON);
    EXPECT_TRUE(WPADHost_IsMotorOn(1));
    EXPECT_FALSE(WPADHost_IsMotorOn(0));
    WPADDisconnect(1); // a disconnected remote's motor stops
    EXPECT_FALSE(WPADHost_IsMotorOn(1));
    // The second motor call comes from the disconnection, which switches the motor off on the
    // device as well as in the library's own record.
    ASSERT_EQ(m_Device.Motor.size(), 2u);
    EXPECT_EQ(m_Device.Motor[0], std::make_pair(1, true));
    EXPECT_EQ(m_Device.Motor[1], std::make_pair(1, false));
    EXPECT_EQ(m_Device.Disconnects, std::vector<int32_t>{1});
}

TEST_F(KPADTest, SettingsAreRecorded)
{
    // Each setter stores a pair of values. The numbers checked below differ from one another, so a
    // swapped setting or index would show.
    KPADSetDistParam(2, 0.02f, 0.98f);
    KPADSetAccParam(2, 0.05f, 0.95f);
    KPADSetPosParam(2, 0.05f, 0.9f);
    const KPADHostParams params = KPADHost_GetParams(2);
    EXPECT_FLOAT_EQ(params.dist[1], 0.98f);
    EXPECT_FLOAT_EQ(params.acc[0], 0.05f);
    EXPECT_FLOAT_EQ(params.pos[1], 0.9f);
    WPADSetAutoSleepTime(4);
    EXPECT_EQ(WPADHost_GetAutoSleepTime(), 4u);
}

TEST_F(KPADTest, TheAutoSleepCountGrowsWithIdleReadsAndIsResetByInputOrTheProgram)
{
    m_Device.Connected[0] = m_Device.Connected[1] = true;
    const struct
    {
        uint32_t hold; // the remote's buttons in this read; ~0u: no remote answers the read
        bool reset;    // the program resets the count after the read
        uint32_t count;
    } Reads[] = {
        {0, false, 1}, {0, false, 2}, {0, false, 3},
        {KPAD_BUTTON_A, false, 0}, // a held button is input
        {0, false, 1}, {0, true, 0}, {0, false, 1}, {0, false, 2},
        {~0u, false, 2}, // a read that delivers nothing does not count
    };
    for (const auto& r : Reads)
    {
        // For ~0u nothing is queued, so the read returns no samples and the count stays at 2. In
        // the idle reads the acceleration is constant and no button is held, which raises the
        // count by one each time.
        if (r.hold != ~0u)
            m_Device.Reads[0].push_back({Sample(r.hold, 0, 0, 1)});
        KPADRead(0, m_Buffer, KPAD_MAX_SAMPLES);
        // The reset comes after the read has counted, so the row that asks for it expects 0 and
        // the next idle read gives 1.
        if (r.reset)
            WPADResetAutoSleepTimeCount(0);
        EXPECT_EQ(WPADHost_GetAutoSleepCount(0), r.count);
    }
    EXPECT_EQ(WPADHost_GetAutoSleepCount(1), 0u) << "each remote counts on its own";
    WPADResetAutoSleepTimeCount(7); // a bad channel is ignored
    EXPECT_EQ(WPADHost_GetAutoSleepCount(7), 0u);
}

} // namespace KPADTests
