// Variable assets and the asset remote's reply block.
#include "ZQAssetEx/ZQAssetEx.h"

#include "../ZQAsset/AssetTestSupport.h"
#include "ZODov/ZODov.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Checks assets that carry variables, and the block of bytes that describes a group to a remote
// tool. The fixture registers the asset types and makes //Vars the current group, so bare names in
// the tests land there. Variables are looked up by ID or by name, both on assets created empty and
// on assets loaded from a file image. The reply block is read first straight from Store, then
// through the registered command handler, whose answer has to match Store's bytes exactly.
class AssetExTest : public tAssetTest
{
  protected:
    void SetUp() override
    {
        tAssetTest::SetUp();
        tZQAssetEx::Initialise();
        tZQAssetMatrix::Initialise();
        tZQAssetVector::Initialise();
        tZQAssetPool::CreateGroup("//Vars", true);
    }
    // The order matters: the block gives up its loaded assets first, since a group that still
    // holds assets cannot be deleted, and the pool leaves //Vars before that group goes.
    void TearDown() override
    {
        m_Block.Release();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQAssetPool::DeleteGroup("//Vars", false);
        tAssetTest::TearDown();
    }
    tZQAssetBlock m_Block;
};

// Copying the bytes allows any alignment and reads the value in the host's own byte order.
int32_t Read32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
} // namespace

TEST_F(AssetExTest, KindsInheritTheirTypesDefaults)
{
    tZQAssetMatrix* pMatrix = tZQAssetPool::FindOrCreate<tZQAssetMatrix>("Pose");
    ASSERT_NE(pMatrix, nullptr);
    EXPECT_EQ(pMatrix->GetTypeID(), ZQAsset_FourCC("AMTX"));
    EXPECT_EQ(pMatrix->GetAssetEx(), pMatrix);
    // The asset stores nothing itself, so the variable found below comes from the defaults its
    // type holds.
    EXPECT_EQ(pMatrix->m_NumLocalVars, 0) << "no variables of its own";
    const tZQVars::tVar* pVar = pMatrix->FindVar(tZQAssetMatrix::VAR_MATRIX);
    ASSERT_NE(pVar, nullptr);
    EXPECT_STREQ(pVar->GetName(), "Matrix");
    EXPECT_EQ(pVar->GetVarType(), tZQVars::tVar::TYPE_MATRIX44);
    tZQAssetVector* pVector = tZQAssetPool::FindOrCreate<tZQAssetVector>("Spot");
    ASSERT_NE(pVector->FindVar("Position"), nullptr);
    EXPECT_EQ(pVector->FindVar("Position")->GetID(), tZQAssetVector::VAR_POSITION);
    EXPECT_EQ(pVector->FindVar("Matrix"), nullptr);
    tZQAssetEx* pPlain = tZQAssetPool::FindOrCreate<tZQAssetEx>("Plain");
    EXPECT_EQ(pPlain->GetNumVars(), 0);
    EXPECT_EQ(std::strcmp(tZQAssetMatrix::GetAssetType().GetName(), "AssetMatrix"), 0);
    // The list's type is spelled out because the three pointers have different types, from which a
    // plain braced list could not be deduced.
    for (tZQAsset* p : std::initializer_list<tZQAsset*>{pMatrix, pVector, pPlain})
        p->Release();
}

TEST_F(AssetExTest, RecordsLoadAsVariableStores)
{
    // A store with one own integer ('INT ' = 42, name "Count" in its string pool), in either byte order; a record
    // of version 1 is refused and skipped.
    const std::string record = "data i16:1 i16:1 i32:8 i32:-1 i32:0 id:\"INT \" i32:0x2000 i32:42 str:Count zero:2\n";
    // The order setting applies to the records after it, so the same text is written both ways: 42
    // is 00 00 00 2A in Big and 2A 00 00 00 in Little.
    tAssetFileImage file("Vars.ast", "set\nasset ASTX Big version=2\n" + record +
                                         "set order=little\nasset ASTX Little version=2\n" + record +
                                         "asset ASTX Old version=1\n" + record);
    // Loading succeeds although one record is refused. The block holds the loaded assets until
    // TearDown.
    ASSERT_TRUE(tZQAssetPool::Load("Vars", &m_Block, true));
    for (const char* pName : {"Big", "Little"})
    {
        tZQAssetEx* pAsset = tZQAssetPool::Find<tZQAssetEx>(pName);
        ASSERT_NE(pAsset, nullptr) << pName;
        ASSERT_EQ(pAsset->GetNumVars(), 1) << pName;
        EXPECT_EQ(pAsset->GetInteger(static_cast<int32_t>(ZQAsset_FourCC("INT "))), 42) << pName;
        EXPECT_NE(pAsset->FindVar("Count"), nullptr) << pName;
        EXPECT_GT(pAsset->GetSize(), static_cast<long>(sizeof(tZQAssetEx)));
        // This gives back only the lookup's reference; the block still holds its own.
        pAsset->DecRef();
    }
    EXPECT_EQ(tZQAssetPool::Find<tZQAssetEx>("Old"), nullptr);
    EXPECT_EQ(m_Reports.Count("while loading asset 'Old'"), 1);
}

TEST_F(AssetExTest, RemoteReplyDescribesAGroup)
{
    tZQAssetGroup* pGroup = tZQAssetPool::GetGroup("//Vars");
    void* pData = nullptr;
    // An empty group: the header and the path, both entry offsets 0.
    long size = tZQAssetRemote::tGroup::Store(pGroup, &pData);
    ASSERT_NE(pData, nullptr);
    const uint8_t* p = static_cast<const uint8_t*>(pData);
    EXPECT_EQ(size, 24 + 8); // "\\vars\" and its terminator, rounded up
    EXPECT_EQ(Read32(p), 1);
    EXPECT_EQ(Read32(p + 4), 0);
    EXPECT_EQ(Read32(p + 12), 0);
    EXPECT_EQ(Read32(p + 16), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 24), "\\\\vars\\");
    // Store allocates the block and the caller has to release it, once for each call.
    tZODov::Release(pData);

    tZQAsset* pAsset = tZQAssetPool::FindOrCreate<tZQAssetEx>("Entry");
    // Naming Sub in the path creates that group, which gives //Vars one asset and one child group
    // to describe.
    tZQAsset* pChild = tZQAssetPool::FindOrCreate<tZQAssetEx>("Sub/Inner");
    size = tZQAssetRemote::tGroup::Store(pGroup, &pData);
    p = static_cast<const uint8_t*>(pData);
    // Each entry takes 40 bytes: the asset's at 24, the group's at 24 + 40 = 64, and the path
    // after them at 104.
    EXPECT_EQ(size, 24 + 80 + 8);
    EXPECT_EQ(Read32(p + 4), 1);
    EXPECT_EQ(Read32(p + 8), 1);
    EXPECT_EQ(Read32(p + 12), 24);
    EXPECT_EQ(Read32(p + 16), 64);
    EXPECT_EQ(static_cast<uint32_t>(Read32(p + 24)), tZQAssetEx::TypeID());
    EXPECT_EQ(Read32(p + 28), pAsset->GetAName().GetHash());
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 32), "entry");
    // Inner is the one asset in Sub, which has no groups of its own, so 1 + 0 = 1.
    EXPECT_EQ(Read32(p + 64), 1) << "the child's assets plus its groups";
    EXPECT_STREQ(reinterpret_cast<const char*>(p + 72), "sub");
    tZODov::Release(pData);
    pChild->Release();
    pAsset->Release();
}

namespace
{
// The other end of a link: keeps a copy of every command sent back.
class tReturnConnection : public tZQComm::tConnection
{
  public:
    tReturnConnection() { m_State = Connected; }
    bool DoSend(tZQComm::tCommand& rCommand, bool, bool, tZQComm::tChannel) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(rCommand.GetData());
        // The bytes are copied because the command owns its data and frees it. A command without
        // data is kept as an empty reply, so it still counts as an answer.
        m_Replies.emplace_back(p, p + (p ? rCommand.GetDataSize() : 0));
        return true;
    }
    void Disconnect() override { m_State = Disconnected; }
    std::vector<std::vector<uint8_t>> m_Replies;
};

// A request as the link would deliver it: the path's bytes without a terminator, data the command owns.
void Request(tReturnConnection& rConnection, const std::string& rPath)
{
    tZQComm::tCommandHandler* pHandler = tZQComm::tCommandHandler::Find(tZQAssetName("!AssetGetGroup"));
    ASSERT_NE(pHandler, nullptr) << "registered at program start";
    void* pData = rPath.empty() ? nullptr : ZQCLAIM(static_cast<int32_t>(rPath.size()), tZODov::NORMAL);
    if (pData != nullptr)
        std::memcpy(pData, rPath.data(), rPath.size());
    tZQComm::tCommand command("!AssetGetGroup", pData, static_cast<long>(rPath.size()), true, true, false);
    command.m_Header.m_YourID = 7; // answering the tool's request 7
    command.m_pConnection = &rConnection;
    pHandler->m_pResponseFn(command, pHandler->m_pUser);
}
} // namespace

TEST_F(AssetExTest, TheGetGroupCommandIsAnsweredWithTheGroupsReplyBlock)
{
    tZQAsset* pAsset = tZQAssetPool::FindOrCreate<tZQAssetEx>("Entry");
    // The relative case "Vars" resolves only from the root, and SetUp left //Vars current.
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    void* pExpected = nullptr;
    const long expectedSize = tZQAssetRemote::tGroup::Store(tZQAssetPool::GetGroup("//Vars"), &pExpected);
    const std::vector<uint8_t> expected(static_cast<uint8_t*>(pExpected),
                                        static_cast<uint8_t*>(pExpected) + expectedSize);
    tZODov::Release(pExpected);

    // Taken before the connection exists and compared after the inner scope has destroyed it, so
    // that only memory left over from the requests could make a difference.
    const int32_t before = tZODov::UsedMem(tZODov::NORMAL, true);
    {
        tReturnConnection connection;
        struct tCase
        {
            const char* What;
            std::string Path;
            bool Found;
        };
        // Failures are answered too, with an empty reply. The long path is cut to 31 characters,
        // which still name no group.
        const tCase cases[] = {
            {"an absolute path", "//Vars", true},
            {"a path relative to the current group", "Vars", true},
            {"a path of the wrong case", "//VARS", true},
            {"a path naming no group", "//Nothing/Here", false},
            {"an asset's name is no group", "//Vars/Entry", false},
            {"no data", "", false},
            {"a path longer than any in the tree", "//" + std::string(5000, 'v'), false},
        };
        for (const tCase& c : cases)
        {
            // Cleared for each case, so that the count of 1 below shows exactly one answer to this
            // request.
            connection.m_Replies.clear();
            Request(connection, c.Path);
            ASSERT_EQ(connection.m_Replies.size(), 1u) << c.What << ": the command goes back to its sender";
            if (c.Found)
                EXPECT_EQ(connection.m_Replies[0], expected) << c.What;
            else
                EXPECT_TRUE(connection.m_Replies[0].empty()) << c.What;
        }
    }
    EXPECT_EQ(tZODov::UsedMem(tZODov::NORMAL, true), before) << "the command frees the reply and the request";
    pAsset->Release();
}
