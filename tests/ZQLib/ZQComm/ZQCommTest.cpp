/*
 * These tests run the command layer without a network. A fake connection takes the place of the
 * transport, keeps a copy of each header it is asked to send and can be told to fail, so the tests
 * see what a send stamps on a command and how a failure is handled. Commands, their data and the
 * lookup of handlers by name come first, then sending, replies, timeouts and reference counts.
 * Handlers, connections, queued responses and the response counter are shared by the whole
 * process, so tests can affect one another through them.
 */
#include "ZQComm/ZQComm.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A transport that records what it is asked to send and fails when told to.
class tFakeConnection : public tZQComm::tConnection
{
  public:
    struct tSent
    {
        tZQComm::tCommandHeader Header;
        bool bReliable, bSequential;
        tZQComm::tChannel Channel;
    };
    // The header is stored by value, so sending the same command again with new IDs does not alter
    // earlier records. A send that is told to fail is recorded too.
    bool DoSend(tZQComm::tCommand& rCommand, bool reliable, bool sequential, tZQComm::tChannel channel) override
    {
        m_Sent.push_back({rCommand.m_Header, reliable, sequential, channel});
        return m_bSendWorks;
    }
    // Changing the state matters as much as the count: it is what makes the connection report that
    // it is no longer connected.
    void Disconnect() override
    {
        ++m_Disconnects;
        m_State = Disconnected;
    }
    std::vector<tSent> m_Sent;
    bool m_bSendWorks = true;
    int m_Disconnects = 0;
};

// This serves both as handler and as reply function where a test only needs something to register.
void NoReply(tZQComm::tCommand&, void*) {}

// The tests compare this figure before and after, never on its own, because other blocks may
// already be in use.
int32_t UsedMemory()
{
    return tZODov::UsedMem(tZODov::NORMAL, true);
}

TEST(Command, TheHeaderCarriesMagicSizeFlagsAndTheLowerCasedName)
{
    // The last three arguments say whether the command owns its data, whether it is reliable and
    // whether it is sequential. The size is kept as given, even with null data.
    tZQComm::tCommand command("!AssetGetGroup", nullptr, 12, false, true, false);
    EXPECT_EQ(command.m_Header.m_CommandHeader, 0xAEDBDBAEu);
    EXPECT_EQ(command.GetDataSize(), 12);
    EXPECT_EQ(command.m_Header.m_OurID, 0u);
    EXPECT_EQ(command.m_Header.m_YourID, 0u);
    EXPECT_EQ(command.m_Header.m_Reliable, 1u);
    EXPECT_EQ(command.m_Header.m_Sequential, 0u);
    EXPECT_STREQ(command.m_Header.m_CommandName.GetName(), "!assetgetgroup");
    EXPECT_EQ(command.m_Header.m_CommandName.Compare(tZQAssetName("!ASSETGETGROUP")), 0);
    EXPECT_NE(command.m_Header.m_CommandName.Compare(tZQAssetName("!AssetGetGroups")), 0);
    EXPECT_EQ(command.m_pConnection, nullptr);
}

// A command's name is an asset name, hashed and cut as the asset layer does it: a tool that names its commands
// as it names assets finds them.
TEST(Command, NamesAreAssetNames)
{
    // Names are kept to 31 characters. The test uses a short name, one of exactly that length and
    // one of 38 that has to be cut.
    const std::string thirtyOne = "!AssetGetGroupOfTheWholeTreeNow";
    ASSERT_EQ(thirtyOne.size(), 31u);
    for (const std::string& name : {std::string("!AssetGetGroup"), thirtyOne, thirtyOne + "AndMore"})
    {
        SCOPED_TRACE(name);
        tZQComm::tCommand command(name.c_str(), nullptr, 0, false, false, false);
        const tZQAssetName asset(name.c_str());
        EXPECT_EQ(command.m_Header.m_CommandName.GetHash(), asset.GetHash());
        EXPECT_STREQ(command.m_Header.m_CommandName.GetName(), asset.GetName());
        EXPECT_NE(command.m_Header.m_CommandName.GetHash(), 0) << "a long name is cut, not emptied";
    }
    tZQComm::tCommandHandler handler((thirtyOne + "AndMore").c_str(), NoReply, nullptr);
    // The handler was registered under the 38-character name and is found by its first 31, so the
    // name is cut before it is hashed. Otherwise the two hashes would differ.
    EXPECT_EQ(tZQComm::tCommandHandler::Find(tZQAssetName(thirtyOne.c_str())), &handler);
    EXPECT_EQ(tZQComm::tCommandHandler::Find(tZQAssetName("")), nullptr);
}

TEST(Command, OwnedDataIsReleasedWithTheCommandOrWhenReplaced)
{
    const int32_t before = UsedMemory();
    {
        tZQComm::tCommand owning("x", ZQCLAIM(4000, tZODov::NORMAL), 4000, true, false, false);
        // The check is for at least 4000 because the allocator may count more than the bytes asked
        // for.
        EXPECT_GE(UsedMemory() - before, 4000);
        owning.SetData(ZQCLAIM(100, tZODov::NORMAL), 100, true); // the first block goes
        // The new block is claimed before the old one goes, but afterwards only the 100 bytes
        // remain. If the first block had been kept, the difference would still be 4000 or more.
        EXPECT_LT(UsedMemory() - before, 4000);
        EXPECT_EQ(owning.GetDataSize(), 100);
    }
    EXPECT_EQ(UsedMemory(), before);

    char borrowed[16] = "caller's";
    {
        tZQComm::tCommand lending("y", borrowed, sizeof borrowed, false, false, false);
        void* pOther = ZQCLAIM(64, tZODov::NORMAL);
        lending.SetData(pOther, 64, false); // the borrowed block is not released
        EXPECT_EQ(lending.GetData(), pOther);
        // The command was told not to own this block, so the test releases it. The command's
        // pointer is then cleared, so that it does not go on pointing at released memory.
        tZODov::Release(pOther);
        lending.SetData(nullptr, 0, false);
    }
    EXPECT_STREQ(borrowed, "caller's");
    EXPECT_EQ(UsedMemory(), before);
}

TEST(Handler, ASecondHandlerOfOneNameIsReportedAndFoundFirst)
{
    long ignoreBefore = g_TotalAssertFails;
    tZQComm::tCommandHandler first("!AssetGetGroup", NoReply, nullptr);
    EXPECT_EQ(g_TotalAssertFails, ignoreBefore);
    int tag = 0;
    {
        tZQComm::tCommandHandler second("!assetgetgroup", NoReply, &tag);
        // The names differ only in case and count as the same. The duplicate raises the assert
        // count by one but is registered all the same, and the newer handler hides the older one
        // until it is destroyed at the end of this block.
        EXPECT_EQ(g_TotalAssertFails, ignoreBefore + 1);
        EXPECT_EQ(tZQComm::tCommandHandler::Find(tZQAssetName("!AssetGetGroup")), &second);
    }
    // Destroyed: the first is found again, and an unknown name finds nothing.
    EXPECT_EQ(tZQComm::tCommandHandler::Find(tZQAssetName("!AssetGetGroup")), &first);
    EXPECT_EQ(tZQComm::tCommandHandler::Find(tZQAssetName("!Other")), nullptr);
}

TEST(Connection, SendsFailWithoutCallingTheTransportWhenThereIsNoLiveConnection)
{
    tZQComm::tCommand command("!Ping", nullptr, 0, false, true, true);
    // The IDs start out non-zero, so the zeros checked below can only come from a send that
    // cleared them.
    command.m_Header.m_OurID = 7;
    command.m_Header.m_YourID = 9;
    EXPECT_FALSE(tZQComm::tConnection::Send(nullptr, command, true, true, tZQComm::GameData));
    EXPECT_FALSE(tZQComm::tConnection::Send(nullptr, command, NoReply, nullptr, true, true, tZQComm::GameData));

    for (tZQComm::tConnection::tState state :
         {tZQComm::tConnection::Disconnected, tZQComm::tConnection::ConnectionFailed})
    {
        tFakeConnection connection;
        connection.m_State = state;
        EXPECT_FALSE(tZQComm::tConnection::Send(&connection, command, true, true, tZQComm::GameData));
        EXPECT_TRUE(connection.m_Sent.empty());
        EXPECT_EQ(command.m_Header.m_OurID, 0u); // the IDs are cleared all the same
        EXPECT_EQ(command.m_Header.m_YourID, 0u);
    }
    tFakeConnection connection;
    // This connection keeps the state it was constructed with. The form that expects a reply
    // refuses it as well, before the transport is reached.
    EXPECT_FALSE(tZQComm::tConnection::Send(&connection, command, NoReply, nullptr, true, true, tZQComm::GameData));
    EXPECT_TRUE(connection.m_Sent.empty());
}

TEST(Connection, ASendOnAConnectedConnectionReachesTheTransportAndAFailureDisconnects)
{
    tFakeConnection connection;
    connection.m_State = tZQComm::tConnection::Connected;
    tZQComm::tCommand command("!Ping", nullptr, 0, false, false, false);
    EXPECT_TRUE(tZQComm::tConnection::Send(&connection, command, true, false, tZQComm::ChatData));
    ASSERT_EQ(connection.m_Sent.size(), 1u);
    // The recorded flags are the arguments of the send. The command itself was built as neither
    // reliable nor sequential.
    EXPECT_TRUE(connection.m_Sent[0].bReliable);
    EXPECT_FALSE(connection.m_Sent[0].bSequential);
    EXPECT_EQ(connection.m_Sent[0].Channel, tZQComm::ChatData);
    EXPECT_EQ(connection.m_Disconnects, 0);

    connection.m_bSendWorks = false;
    EXPECT_FALSE(tZQComm::tConnection::Send(&connection, command, false, false, tZQComm::GameData));
    // The send itself disconnects when the transport reports failure; the caller does not have to.
    EXPECT_EQ(connection.m_Disconnects, 1);
    EXPECT_FALSE(connection.IsConnected());
}

TEST(Connection, ResponseIDsStartAtOneInAFreshProcess)
{
    // The "threadsafe" style runs the statement in a new run of this program that runs only this case, so no
    // earlier case has made a response there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The new process exits with 0 only if the counter still stands at 1, so the expected exit
    // code carries the result.
    EXPECT_EXIT(std::exit(tZQComm::tResponse::m_Unique == 1 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST(Connection, ResponseIDsCountUpAcrossConnections)
{
    // Earlier tests may already have used up IDs, so the expected ones are counted from the
    // present value and not from 1.
    const uint32_t first = static_cast<uint32_t>(tZQComm::tResponse::m_Unique);
    tFakeConnection a, b;
    a.m_State = b.m_State = tZQComm::tConnection::Connected;
    tZQComm::tCommand command("!Ask", nullptr, 0, false, true, true);
    ASSERT_TRUE(tZQComm::tConnection::Send(&a, command, NoReply, nullptr, true, true, tZQComm::GameData));
    ASSERT_TRUE(tZQComm::tConnection::Send(&b, command, NoReply, nullptr, true, true, tZQComm::GameData));
    ASSERT_TRUE(tZQComm::tConnection::Send(&a, command, NoReply, nullptr, true, true, tZQComm::GameData));
    ASSERT_EQ(a.m_Sent.size(), 2u);
    ASSERT_EQ(b.m_Sent.size(), 1u);
    // One counter serves all connections. With the sends going to a, b and a again, a gets first
    // and first + 2, and b gets the one between.
    EXPECT_EQ(a.m_Sent[0].Header.m_OurID, first);
    EXPECT_EQ(b.m_Sent[0].Header.m_OurID, first + 1);
    EXPECT_EQ(a.m_Sent[1].Header.m_OurID, first + 2);
    // The newest waits first in the queue.
    ASSERT_NE(tZQComm::tResponse::GetQueued(), nullptr);
    EXPECT_EQ(tZQComm::tResponse::GetQueued()->GetID(), static_cast<long>(first + 2));
    EXPECT_EQ(tZQComm::tResponse::GetQueued()->m_pSentTo, &a);
}

TEST(Connection, OnlyAReceivedCommandWithAnIDToAnswerIsReturned)
{
    tFakeConnection connection;
    connection.m_State = tZQComm::tConnection::Connected;
    tZQComm::tCommand fresh("!Reply", nullptr, 0, false, true, false);
    EXPECT_FALSE(fresh.Return()); // no connection
    fresh.m_pConnection = &connection;
    // With a connection set, the zero ID is the only thing left to refuse. Once it becomes 4, the
    // same command goes out.
    EXPECT_FALSE(fresh.Return()); // nothing to answer
    fresh.m_Header.m_YourID = 4;
    EXPECT_TRUE(fresh.Return());
    ASSERT_EQ(connection.m_Sent.size(), 1u);
    EXPECT_TRUE(connection.m_Sent[0].bReliable);
    EXPECT_FALSE(connection.m_Sent[0].bSequential);
    EXPECT_EQ(connection.m_Sent[0].Channel, tZQComm::GameData);
}

TEST(Connection, PollDisconnectsConnectionsThatHaveTimedOut)
{
    tFakeConnection quiet, patient, idle;
    quiet.m_State = patient.m_State = tZQComm::tConnection::Connected;
    quiet.m_DisconnectTimeout = 1;
    // The last packet is 5 units old against a limit of 1, so this connection is overdue. The idle
    // one below has the same numbers and is spared only because it is not connected.
    quiet.m_PacketLastReceived = ZQSys_GetTime() - 5;
    patient.m_DisconnectTimeout = 0; // never
    patient.m_PacketLastReceived = ZQSys_GetTime() - 100000;
    idle.m_DisconnectTimeout = 1; // not connected: left alone
    idle.m_PacketLastReceived = ZQSys_GetTime() - 5;
    EXPECT_TRUE(quiet.HasTimedOut());
    EXPECT_FALSE(patient.HasTimedOut());
    // The connections are not passed in. Constructing them put them on the shared chain that
    // polling goes through.
    tZQComm::Poll();
    EXPECT_EQ(quiet.m_Disconnects, 1);
    EXPECT_EQ(patient.m_Disconnects, 0);
    EXPECT_EQ(idle.m_Disconnects, 0);
}

TEST(Connection, TheLastReferenceDisconnectsAndDestroys)
{
    // A new connection starts with one reference. Adding one makes two, the first release leaves
    // it alive and on the chain, and the second destroys it, so it has to come from the heap.
    tFakeConnection* pConnection = new tFakeConnection;
    pConnection->AddRef();
    pConnection->DecRef();
    EXPECT_EQ(tZQComm::tConnection::GetConnections(), pConnection);
    pConnection->DecRef();
    // This also needs the connections of earlier tests to have left the chain.
    EXPECT_EQ(tZQComm::tConnection::GetConnections(), nullptr);
}

TEST(Comm, PacketsTravelBigEndian)
{
    const uint32_t wire = tZQComm::Htonl(0xAEDBDBAE);
    unsigned char bytes[4];
    // Copying the value out byte by byte shows the order in memory, so the check holds whatever
    // the byte order of the host.
    std::memcpy(bytes, &wire, 4);
    EXPECT_EQ(bytes[0], 0xAE);
    EXPECT_EQ(bytes[1], 0xDB);
    EXPECT_EQ(bytes[2], 0xDB);
    EXPECT_EQ(bytes[3], 0xAE);
    EXPECT_EQ(tZQComm::Get().m_LocalLanIp, 0u);
}
} // namespace
