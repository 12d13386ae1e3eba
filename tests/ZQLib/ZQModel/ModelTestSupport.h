// Shared by the model tests: the model, skeleton and material types registered, model files written by the model
// tool's compiler (or, for damaged files, by the ast tool's) and loaded through the asset reader, and every asset
// released after each test.
#pragma once

#include "../ZQAsset/AssetTestSupport.h"
#include "ModelWriter.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQModel/ZQModel.h"
#include "ZQModel/ZQSkeleton.h"
#include "tests/support/FileStartUp.h"

#include <memory>
#include <string>
#include <vector>

inline std::vector<uint8_t> CompileModel(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(ModelCompile(text, bytes, error)) << error;
    return bytes;
}

class ModelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ZQDebug_SetHaltFn([](tAssertLevel) {});
        tZQModel::Initialise();
        tWIIMaterial::Initialise();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }
    void TearDown() override
    {
        m_Block.Release();
        tZQAsset::FlushFinaliseList();
        // The block held the models, which go first and drop the skeletons and materials they hold.
        ReleaseEverythingLeftInThePool();
        m_Files.clear();
    }

    // Loads a file written from a model description; false when the reader refused the file.
    bool LoadModels(const std::string& description, const char* pName = "Models")
    {
        return LoadBytes(CompileModel(description), pName);
    }
    // Loads a file written from an ast description (for data the model tool never writes).
    bool LoadAst(const std::string& description, const char* pName = "Raw")
    {
        return LoadBytes(Compile(description), pName);
    }
    bool LoadBytes(std::vector<uint8_t> bytes, const char* pName)
    {
        m_Files.push_back(std::make_unique<tAssetFileImage>(std::string(pName) + ".ast", std::move(bytes)));
        return tZQAssetPool::Load(pName, &m_Block, true);
    }
    // A loaded model that finished its load (valid), or null.
    static tZQModel* Model(const char* pName)
    {
        tZQModel* p = tZQModel::Find(pName);
        return p != nullptr && p->IsValid() ? p : nullptr;
    }

    tReports m_Reports;
    tZQAssetBlock m_Block;
    std::vector<std::unique_ptr<tAssetFileImage>> m_Files;
};
