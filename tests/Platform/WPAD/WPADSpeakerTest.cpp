// The remotes' speakers: switched on and told to play only while the remote is there, fed only while playing, and
// the connect callback that tells the sound platform a remote came or went.
#include "Platform/WPAD/KPAD.h"
#include "Platform/WPAD/WPAD.h"
#include "Platform/WPAD/WPADHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs the KPAD and WPAD calls on channel 2 against a device whose presence is a plain flag and a
// speaker that writes down what reaches it. The tests set the flag and then call Poll, because it
// is the read that reports a remote coming or going. Results are checked from three sides: the
// return values, the callbacks' records and the speaker's log. The callbacks are free functions
// without a user pointer, so they record into vectors shared by the tests, which SetUp empties.
class tPresenceDevice : public tWPADHostDevice
{
  public:
    bool Connected[WPAD_CHANNELS] = {};
    // Returns no samples whether or not the flag is set, so presence shows only in what GetInfo
    // returns.
    int32_t Read(int32_t, KPADStatus*, int32_t) override { return 0; }
    bool GetInfo(int32_t chan, WPADInfo* info) override
    {
        *info = {};
        return Connected[chan];
    }
};

class tLogSpeaker : public tWPADHostSpeaker
{
  public:
    std::vector<std::string> Log;
    void Start() override { Log.push_back("start"); }
    void Receive(const uint8_t* data, uint16_t length) override
    {
        // Reads the first byte without checking the length, so a packet must hold at least one.
        // The byte is printed as a decimal number: 0xAB becomes "171".
        Log.push_back("packet " + std::to_string(length) + " " + std::to_string(data[0]));
    }
    void Stop() override { Log.push_back("stop"); }
};

std::vector<std::pair<int32_t, int32_t>> s_Connections;
std::vector<std::pair<int32_t, int32_t>> s_Results;

void OnConnect(int32_t chan, int32_t reason)
{
    s_Connections.push_back({chan, reason});
}

void OnResult(int32_t chan, int32_t result)
{
    s_Results.push_back({chan, result});
}

class WPADSpeakerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s_Connections.clear();
        s_Results.clear();
        WPADHost_SetDevice(&m_Device);
        WPADHost_SetSpeaker(2, &m_Speaker);
        for (int32_t chan = 0; chan < WPAD_CHANNELS; ++chan)
            KPADSetConnectCallback(chan, OnConnect);
    }
    // The device and speaker are members of the fixture, so both are unhooked here, before they
    // are destroyed.
    void TearDown() override
    {
        for (int32_t chan = 0; chan < WPAD_CHANNELS; ++chan)
            KPADSetConnectCallback(chan, nullptr);
        WPADHost_SetSpeaker(2, nullptr);
        WPADHost_SetDevice(nullptr);
    }
    void Poll(int32_t chan)
    {
        KPADStatus samples[KPAD_MAX_SAMPLES];
        KPADRead(chan, samples, KPAD_MAX_SAMPLES);
    }
    tPresenceDevice m_Device;
    tLogSpeaker m_Speaker;
};

TEST_F(WPADSpeakerTest, ConnectionsAreReportedOnceEachFromTheRead)
{
    Poll(2);
    EXPECT_TRUE(s_Connections.empty());
    m_Device.Connected[2] = true;
    Poll(2);
    // Nothing changed since the previous read, so this one must add no second entry.
    Poll(2);
    m_Device.Connected[2] = false;
    Poll(2);
    const std::vector<std::pair<int32_t, int32_t>> expected = {{2, WPAD_RESULT_OK}, {2, WPAD_RESULT_NO_REMOTE}};
    EXPECT_EQ(s_Connections, expected);
    EXPECT_EQ(KPADSetConnectCallback(2, nullptr), OnConnect) << "returns the callback it replaces";
    EXPECT_EQ(KPADSetConnectCallback(9, OnConnect), nullptr);
}

TEST_F(WPADSpeakerTest, TheSpeakerPlaysOnlyOnceOnAndPlayingAndStopsWithItsRemote)
{
    const uint8_t packet[20] = {0xAB};
    EXPECT_EQ(WPADControlSpeaker(2, WPAD_SPEAKER_ON, OnResult), WPAD_RESULT_NO_REMOTE) << "no remote yet";
    m_Device.Connected[2] = true;
    Poll(2);
    EXPECT_EQ(WPADControlSpeaker(2, WPAD_SPEAKER_PLAY, OnResult), WPAD_RESULT_REFUSED) << "not switched on";
    EXPECT_EQ(WPADControlSpeaker(2, WPAD_SPEAKER_ON, OnResult), WPAD_RESULT_OK);
    EXPECT_TRUE(WPADHost_IsSpeakerOn(2));
    EXPECT_FALSE(WPADCanSendStreamData(2));
    // The remote is connected here, yet sending gives the same result as with no remote, because
    // the speaker is on but not playing.
    EXPECT_EQ(WPADSendStreamData(2, packet, 20), WPAD_RESULT_NO_REMOTE);
    // Passing no callback is allowed, which is why five commands on channel 2 leave only four
    // entries in the results below.
    EXPECT_EQ(WPADControlSpeaker(2, WPAD_SPEAKER_PLAY, nullptr), WPAD_RESULT_OK);
    EXPECT_TRUE(WPADCanSendStreamData(2));
    EXPECT_EQ(WPADSendStreamData(2, packet, 20), WPAD_RESULT_OK);
    EXPECT_EQ(WPADControlSpeaker(2, 3, OnResult), WPAD_RESULT_REFUSED) << "an unknown command";

    m_Device.Connected[2] = false;
    // No off command is sent: the read that finds the remote gone ends playback and accounts for
    // the "stop" in the log.
    Poll(2);
    EXPECT_FALSE(WPADCanSendStreamData(2));
    EXPECT_FALSE(WPADHost_IsSpeakerOn(2));
    EXPECT_EQ(WPADSendStreamData(2, packet, 20), WPAD_RESULT_NO_REMOTE);

    // Three sends but one packet: those made before playing and after the loss never reach the
    // speaker.
    const std::vector<std::string> log = {"start", "packet 20 171", "stop"};
    EXPECT_EQ(m_Speaker.Log, log);
    const std::vector<std::pair<int32_t, int32_t>> results = {
        {2, WPAD_RESULT_NO_REMOTE}, {2, WPAD_RESULT_REFUSED}, {2, WPAD_RESULT_OK}, {2, WPAD_RESULT_REFUSED}};
    EXPECT_EQ(s_Results, results) << "each callback with its result, before the call returns";
    EXPECT_EQ(WPADControlSpeaker(4, WPAD_SPEAKER_ON, OnResult), WPAD_RESULT_BAD_CHANNEL);
    EXPECT_EQ(s_Results.size(), results.size()) << "no callback for a bad channel";
}

TEST_F(WPADSpeakerTest, SwitchingOffStopsTheStream)
{
    m_Device.Connected[2] = true;
    Poll(2);
    WPADControlSpeaker(2, WPAD_SPEAKER_ON, nullptr);
    WPADControlSpeaker(2, WPAD_SPEAKER_PLAY, nullptr);
    // Sent while still playing, so this one command must both end the stream and log a single
    // "stop".
    WPADControlSpeaker(2, WPAD_SPEAKER_OFF, OnResult);
    EXPECT_FALSE(WPADCanSendStreamData(2));
    const std::vector<std::string> log = {"start", "stop"};
    EXPECT_EQ(m_Speaker.Log, log);
}
} // namespace
