// Shared by the animation tests: the animation types registered, animation lists and trees written by the model
// tool's animation writer and loaded through the asset reader, and every asset released after each test.
#pragma once

#include "../ZQAsset/AssetTestSupport.h"
#include "AnimWriter.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQAnim/ZQAnimList.h"
#include "ZQAnim/ZQAnimTree.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

class AnimTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ZQDebug_SetHaltFn([](tAssertLevel) {});
        ZQAnim_Initialise();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }
    void TearDown() override
    {
        for (auto& b : m_Blocks)
            b->Release();
        tZQAsset::FlushFinaliseList();
        // Trees hold their lists.
        ForceReleaseAssets([](const tZQAsset& a) { return a.GetTypeID() == tZQAnimTree::TypeID(); });
        ReleaseEverythingLeftInThePool();
        m_Files.clear();
    }

    bool LoadAst(const std::string& ast, const std::string& file)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(AnimCompile(ast, bytes, error)) << error;
        m_Files.push_back(std::make_unique<tAssetFileImage>(file + ".ast", std::move(bytes)));
        m_Blocks.push_back(std::make_unique<tZQAssetBlock>());
        return tZQAssetPool::Load(file.c_str(), m_Blocks.back().get(), true);
    }
    // Loads the list under its name (the file is named after it too); the loaded list or null.
    tZQAnimList* LoadList(const tAnimListDesc& desc, const std::string& name = "Moves", bool bLittle = false)
    {
        LoadAst(AnimListToAst(name, desc, bLittle), name + "_list");
        tZQAnimList* p = tZQAnimList::Find(name.c_str());
        return p != nullptr && p->IsValid() ? p : nullptr;
    }
    tZQAnimTree* LoadTree(const tAnimTreeDesc& desc, const std::string& name = "Moves")
    {
        LoadAst(AnimTreeToAst(name, desc), name + "_tree");
        tZQAnimTree* p = tZQAnimTree::Find(name.c_str());
        return p != nullptr && p->IsValid() ? p : nullptr;
    }

    tReports m_Reports;
    std::vector<std::unique_ptr<tZQAssetBlock>> m_Blocks;
    std::vector<std::unique_ptr<tAssetFileImage>> m_Files;
};

// A skeleton of Count nodes in one chain under a root.
inline tAnimSkelDesc ChainSkeleton(int Count, const char* pPrefix = "n")
{
    tAnimSkelDesc s;
    for (int i = 0; i < Count; ++i)
    {
        tAnimNodeDesc n;
        n.Name = std::string(pPrefix) + std::to_string(i);
        n.Parent = i - 1;
        n.Tran = {0.0f, 1.0f * static_cast<float>(i > 0), 0.0f};
        s.Nodes.push_back(n);
    }
    return s;
}

// A clip of Frames frames on skeleton 0 without keys.
inline tAnimClipDesc EmptyClip(int Nodes, uint32_t Frames, int32_t ID = 1)
{
    tAnimClipDesc c;
    c.ID = ID;
    c.Skeleton = 0;
    c.Frames = Frames;
    c.Nodes.resize(static_cast<size_t>(Nodes));
    return c;
}

inline tAnimChannelDesc Channel(int ch, std::vector<uint8_t> bytes)
{
    return tAnimChannelDesc{ch, std::move(bytes)};
}
