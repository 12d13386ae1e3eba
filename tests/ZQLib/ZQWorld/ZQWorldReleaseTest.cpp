// The release build has no assertions: a container whose object is not there is still reported, on the console,
// and renders nothing.
#include "../ZQAsset/AssetTestSupport.h"
#include "WorldRecordText.h"
#include "ZQWorld/ZQWorldNode.h"

#include <gtest/gtest.h>

TEST(ZQWorldRelease, AMissingObjectIsReportedAndGivesANullNode)
{
    tZQWorldNode_List::Initialise();
    tZQAssetPool::CreateGroup("//World", true);
    tAssetFileImage file("Odd.ast", "set\n" + Container("Holder", 0, Translated(0, 0, 0), "", "", "ZZZZ", "Ghost"));
    tZQAssetBlock block;
    testing::internal::CaptureStdout();
    const bool loaded = tZQAssetPool::Load("Odd", &block, true);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded);
    EXPECT_NE(out.find("Cannot get a Process API from Ghost, as that asset has not been loaded yet!"),
              std::string::npos)
        << out;
    auto* holder = static_cast<tZQWorldNode_List*>(tZQAssetPool::Find("Holder", tZQWorldNode_List::TypeID(), false));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetZQWorldProcessAPI(), &CNullNodeAPI);
    holder->DecRef();
    block.Release();
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    DropAssetGroup("//World");
}
