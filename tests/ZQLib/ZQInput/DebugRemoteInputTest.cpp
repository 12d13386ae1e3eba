// Debug record and playback of the users' samples and connection state.
#include "ZQDebug/ZQDebugRemote.h"

#include "InputTestSupport.h"
#include "tests/support/FreshProcessChecks.h"

#include <vector>

namespace
{
using I = tZQInput;

class RemoteInputTest : public tInputTest
{
  protected:
    void TearDown() override
    {
        tZQDebugRemote::tCmdBase* commands[] = {&Remote().GetRecord(), &Remote().GetPlayback()};
        for (tZQDebugRemote::tCmdBase* pCmd : commands)
        {
            pCmd->SetActive(false);
            pCmd->SetPacketLists(nullptr, nullptr, 0);
        }
        tInputTest::TearDown();
    }
    static tZQDebugRemote& Remote() { return tZQDebugRemote::Get(); }

    tRemotePacket m_Lists[2][64] = {};
};

tRemotePacket Packet(tRemoteType type, uint32_t value)
{
    tRemoteValue v;
    v.m_u32 = value;
    tRemotePacket packet;
    packet.Set(type, 0, v);
    return packet;
}

// The first recorded frame of the process starts the input's private copy of the previous sample, which then
// lasts the life of the process: the recording is checked in a fresh child process.
TEST_F(RemoteInputTest, RecordingSendsTheFieldsThatChangedEachFrame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunChecksAndExit(
                    [this]
                    {
                        tZQDebugRemote::tRecord& record = Remote().GetRecord();
                        record.SetPacketLists(m_Lists[0], m_Lists[1], 64);
                        record.SetActive(true);
                        Script("0 0 connect\n"
                               "2 0 hold A\n");
                        Frame();
                        (void)Read(0); // the first recorded frame: nothing differs from itself
                        ASSERT_EQ(record.m_NumPackets, 1u);
                        EXPECT_EQ(m_Lists[0][0].GetType(), RT_INPUT_START);
                        Frame();
                        (void)Read(0);
                        EXPECT_EQ(record.m_NumPackets, 2u); // nothing changed
                        Frame();
                        const uint32_t pressed = Read(0).m_Pressed;
                        ASSERT_NE(pressed, 0u);
                        std::vector<tRemoteType> types;
                        for (unsigned long i = 2; i < record.m_NumPackets; ++i)
                            types.push_back(m_Lists[0][i].GetType());
                        ASSERT_GE(types.size(), 2u);
                        EXPECT_EQ(types[0], RT_INPUT_START);
                        EXPECT_EQ(types[1], RT_INPUT_PRESSED);
                        EXPECT_EQ(m_Lists[0][3].GetValue().m_u32, pressed);
                        for (size_t i = 2; i < types.size(); ++i)
                            EXPECT_GE(types[i], RT_INPUT_ANALOGUEVALUE0); // the held button's analogue value
                    }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(RemoteInputTest, PlaybackReplacesTheSampleAndTheConnectionState)
{
    tZQDebugRemote::tPlayback& playback = Remote().GetPlayback();
    playback.SetPacketLists(m_Lists[0], m_Lists[1], 64);
    std::vector<tRemotePacket> recording = {Packet(RT_START, 0), Packet(RT_INPUT_START, 0),
                                            Packet(RT_INPUT_PRESSED, I::ACTION_BUTTON1), Packet(RT_INPUT_CONNECTED, 1)};
    tZQComm::tCommand reply("!PClientPlaybackReceive", recording.data(),
                            static_cast<long>(recording.size() * sizeof(tRemotePacket)), false, true, true);
    tZQDebugRemote::tPlayback::Received(reply, &playback);
    ASSERT_TRUE(playback.GetActive());

    Script("0 0 connect\n"); // nothing held, as the live remote has it
    Frame();
    EXPECT_EQ(Read(0).m_Pressed, static_cast<uint32_t>(I::ACTION_BUTTON1));
    EXPECT_TRUE(User(1)->IsInputConnected()); // channel 1 has no remote: the recording says connected
    // The recording is used up: the live state again.
    EXPECT_FALSE(User(1)->IsInputConnected());
    Frame();
    EXPECT_EQ(Read(0).m_Pressed, 0u);
}
} // namespace
