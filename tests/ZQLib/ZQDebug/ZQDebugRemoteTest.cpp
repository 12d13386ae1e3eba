// Debug record and playback through the engine clock, its one caller in the system services.
#include "ZQDebug/ZQDebugRemote.h"

#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
tRemoteValue U32(uint32_t value)
{
    tRemoteValue v;
    v.m_u32 = value;
    return v;
}

tRemotePacket Packet(tRemoteType type, uint32_t value)
{
    tRemotePacket packet;
    packet.Set(type, 0, U32(value));
    return packet;
}

class RemoteTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        MSSys_InitialiseTimers();
        ZQDebug_SetWarningLevel(ZQWARNING_OFF); // reports are counted, not shown
    }
    void TearDown() override
    {
        // Record and playback outlive each test and may still point at packet lists that were
        // locals of its body. Both are stopped and detached here so that the next test cannot
        // write through them.
        tZQDebugRemote::tCmdBase* commands[] = {&Remote().GetRecord(), &Remote().GetPlayback()};
        for (tZQDebugRemote::tCmdBase* pCmd : commands)
        {
            pCmd->SetActive(false);
            pCmd->SetPacketLists(nullptr, nullptr, 0);
        }
        ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
    }
    static tZQDebugRemote& Remote() { return tZQDebugRemote::Get(); }

    // The tool's reply with a recording, as the playback's request would receive it.
    void Reply(std::vector<tRemotePacket> packets)
    {
        // The length is in bytes, not packets. The vector is this method's own copy and stays
        // alive until the call below has returned.
        tZQComm::tCommand reply("!PClientPlaybackReceive", packets.data(),
                                static_cast<long>(packets.size() * sizeof(tRemotePacket)), false, true, true);
        // Calling the receiver directly, with the playback as its user data, stands in for a
        // connection.
        tZQDebugRemote::tPlayback::Received(reply, &Remote().GetPlayback());
    }

    tRemotePacket m_Lists[2][4] = {};
};

TEST_F(RemoteTest, WithoutAConnectionNothingIsActiveAndTheClockIsLive)
{
    EXPECT_EQ(Remote().GetConnection(), nullptr);
    EXPECT_FALSE(Remote().GetRecord().GetActive());
    EXPECT_FALSE(Remote().GetPlayback().GetActive());
    EXPECT_EQ(tZQDebugRemote::ZQDebugRemote_Poll(nullptr, reinterpret_cast<void*>(1)), 0);
    const uint32_t before = ZQSys_GetTime();
    ZQSys_Sleep(20);
    const uint32_t after = ZQSys_GetTime();
    EXPECT_GE(after - before, 20u);
    // The bound leaves room for a slow machine but still catches a wrong unit: a clock a thousand
    // times finer would show at least 20000.
    EXPECT_LT(after - before, 5000u);
}

TEST_F(RemoteTest, PacketsKeepTheConsolesByteOrder)
{
    tRemotePacket packet;
    tRemoteValue value;
    value.m_f32 = 1.0f; // 0x3F800000
    packet.Set(RT_INPUT_OFFSET, 200, value);
    // The type is byte 0, the second argument byte 1, then two zero bytes and the value with its
    // highest byte first. GetValue has to turn that back into the host's order.
    const unsigned char expected[8] = {RT_INPUT_OFFSET, 200, 0, 0, 0x3F, 0x80, 0, 0};
    EXPECT_EQ(std::memcmp(&packet, expected, 8), 0);
    EXPECT_EQ(packet.GetType(), RT_INPUT_OFFSET);
    EXPECT_EQ(packet.GetValue().m_f32, 1.0f);
}

// Recording sits behind playback: it stores whatever time the caller was given, replayed or live.
// The start packet only opens the reply and is never returned as a time, so the first read gives
// 123456.
TEST_F(RemoteTest, PlaybackReplacesTheClockAndRecordingRecordsIt)
{
    tZQDebugRemote::tPlayback& playback = Remote().GetPlayback();
    playback.SetPacketLists(m_Lists[0], m_Lists[1], 4);
    Reply({Packet(RT_START, 0), Packet(RT_SYSTIME, 123456), Packet(RT_SYSTIME, 123470)});
    ASSERT_TRUE(playback.GetActive());

    tRemotePacket recorded[2][4] = {};
    tZQDebugRemote::tRecord& record = Remote().GetRecord();
    record.SetPacketLists(recorded[0], recorded[1], 4);
    record.SetActive(true);

    EXPECT_EQ(ZQSys_GetTime(), 123456u);
    EXPECT_EQ(ZQSys_GetTime(), 123470u);
    const uint32_t live = ZQSys_GetTime(); // the recording is used up: the live clock again
    // Live times are expected below 100000 and the replayed ones lie above it, so the size of the
    // number tells which clock answered.
    EXPECT_LT(live, 100000u);
    ASSERT_EQ(record.m_NumPackets, 3u);
    EXPECT_EQ(recorded[0][0].GetType(), RT_SYSTIME);
    EXPECT_EQ(recorded[0][0].GetValue().m_u32, 123456u);
    EXPECT_EQ(recorded[0][1].GetValue().m_u32, 123470u);
    EXPECT_EQ(recorded[0][2].GetValue().m_u32, live);
}

TEST_F(RemoteTest, AnInputPacketWhereTheClockIsAskedForIsReportedAndTheLiveClockUsed)
{
    Remote().GetPlayback().SetPacketLists(m_Lists[0], m_Lists[1], 4);
    Reply({Packet(RT_START, 0), Packet(RT_INPUT_PRESSED, 0x40)});
    const long failsBefore = g_TotalAssertFails;
    EXPECT_LT(ZQSys_GetTime(), 100000u);
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);
    // The packet is not consumed: input may still take it.
    tRemoteType type = RT_INPUT_RETRIEVE;
    tRemoteValue value;
    // The type goes in as the kind of packet asked for and comes back as the kind found, here the
    // packet the clock left in place.
    ASSERT_TRUE(Remote().GetPlayback().Get(&type, &value));
    EXPECT_EQ(type, RT_INPUT_PRESSED);
    EXPECT_EQ(value.m_u32, 0x40u);
}

// Both halves start from seed 77 and handle the same three times. The next random number can only
// be relied on to match if sending a packet and playing it back use up equally many random
// numbers.
TEST_F(RemoteTest, PlaybackDrawsTheRandomNumbersTheRecordingDrew)
{
    tZQDebugRemote::tRecord& record = Remote().GetRecord();
    record.SetPacketLists(m_Lists[0], m_Lists[1], 4);
    record.SetActive(true);
    ZQAlgebra_SetRand(77);
    for (uint32_t t : {5u, 6u, 7u})
        ASSERT_TRUE(record.Send(RT_SYSTIME, U32(t)));
    const int32_t nextAfterRecording = ZQAlgebra_Rnd(1000000);
    // The record's list holds no start packet, so one is put in front, as a reply needs it.
    std::vector<tRemotePacket> recording = {Packet(RT_START, 0)};
    recording.insert(recording.end(), m_Lists[0], m_Lists[0] + 3);
    // Left active, the record would also store the times read during playback and disturb the
    // comparison.
    record.SetActive(false);

    tRemotePacket lists[2][4] = {};
    Remote().GetPlayback().SetPacketLists(lists[0], lists[1], 4);
    Reply(recording);
    // Seeding after the reply means that only the three clock reads can affect the next number.
    ZQAlgebra_SetRand(77);
    for (uint32_t t : {5u, 6u, 7u})
        EXPECT_EQ(ZQSys_GetTime(), t);
    EXPECT_EQ(ZQAlgebra_Rnd(1000000), nextAfterRecording);
}

TEST_F(RemoteTest, TheEndPacketStopsPlayback)
{
    g_ZQCB_FrameSwap.AddFn(tZQDebugRemote::ZQDebugRemote_Poll, reinterpret_cast<void*>(1));
    Remote().GetPlayback().SetPacketLists(m_Lists[0], m_Lists[1], 4);
    Reply({Packet(RT_START, 0), Packet(RT_END, 0)});
    ASSERT_TRUE(Remote().GetPlayback().GetActive());
    // The read that meets the end packet gets the live time and switches playback off.
    EXPECT_LT(ZQSys_GetTime(), 100000u);
    EXPECT_FALSE(Remote().GetPlayback().GetActive());
}

TEST_F(RemoteTest, AFullListWithNowhereToSendItDropsThePacketInsteadOfOverrunning)
{
    tRemotePacket lists[2][3] = {};
    // The lists have three slots but are announced as two, so the third shows any write past the
    // end.
    const tRemotePacket guard = Packet(RT_END, 0xDEADBEEF);
    lists[0][2] = guard;
    tZQDebugRemote::tRecord& record = Remote().GetRecord();
    record.SetPacketLists(lists[0], lists[1], 2);
    record.SetActive(true);
    const long failsBefore = g_TotalAssertFails;
    EXPECT_TRUE(record.Send(RT_SYSTIME, U32(1)));
    // False here means that the list is now full, not that the packet was lost. Only the next one
    // is dropped and reported.
    EXPECT_FALSE(record.Send(RT_SYSTIME, U32(2))); // stored, no room left
    EXPECT_EQ(g_TotalAssertFails, failsBefore);
    EXPECT_FALSE(record.Send(RT_SYSTIME, U32(3))); // "Too many packets!!"
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);
    EXPECT_EQ(std::memcmp(&lists[0][2], &guard, sizeof guard), 0);
    EXPECT_EQ(record.m_NumPackets, 2u);
}

TEST_F(RemoteTest, AReplyLongerThanTheListIsCutToIt)
{
    tRemotePacket lists[2][3] = {};
    const tRemotePacket guard = Packet(RT_END, 0xDEADBEEF);
    lists[0][2] = guard;
    Remote().GetPlayback().SetPacketLists(lists[0], lists[1], 2);
    Reply({Packet(RT_START, 0), Packet(RT_SYSTIME, 1), Packet(RT_SYSTIME, 2), Packet(RT_SYSTIME, 3)});
    // The start packet counts towards the limit, so of the four packets only it and the time 1 are
    // kept.
    EXPECT_EQ(Remote().GetPlayback().m_NumPackets, 2u);
    EXPECT_EQ(std::memcmp(&lists[0][2], &guard, sizeof guard), 0);
    EXPECT_EQ(ZQSys_GetTime(), 1u);
}
} // namespace
