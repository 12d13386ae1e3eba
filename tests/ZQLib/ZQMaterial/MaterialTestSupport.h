// Shared by the material tests: the engine's textures of the data root ("//Corvane/Default" and the specular
// lookup), the material and shader types with the built-in kinds, four run-time bitmaps in "//Mat" to use as maps,
// materials made through run-time creation (the loader and load end every material goes through) and asset files
// written with the ast tool's compiler.
#pragma once

#include "../ZQAsset/AssetTestSupport.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXState.h"
#include "ZQ3D/TEV.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/ZQModel.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/FileStartUp.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Loaded once per test program: the default textures are looked up once and kept.
class tMaterialEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        std::ifstream in(std::string(ZQ_DATA_DIR) + "/Corvane/Def_txtr.ast", std::ios::binary);
        m_Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(m_Bytes.empty()) << "data/Corvane/Def_txtr.ast";
        tNamedMemoryFiles::Register("Corvane/Def_txtr.ast", m_Bytes.data(), static_cast<long>(m_Bytes.size()));
        ZQTrig_Initialise();
        tWIIBitmap::Initialise();
        tTEV::Initialise();
        tWIIMaterial::Initialise();
        tWIIShader::Initialise();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }
    void TearDown() override { tNamedMemoryFiles::Forget("Corvane/Def_txtr.ast"); }

  private:
    std::vector<char> m_Bytes;
};

inline ::testing::Environment* const g_pMaterialEnvironment =
    ::testing::AddGlobalTestEnvironment(new tMaterialEnvironment);

// One effect as run-time creation takes it: blends as {type, value in 1/256} pairs.
struct tEffectSpec
{
    const char* Shader;
    std::vector<const char*> Maps;
    std::vector<long> Blends = {};                                                   // ended by {0, 0} when given
    std::vector<long> Streams = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV}; // DATA_END added
};

class MaterialTest : public ::testing::Test
{
  public:
    static constexpr const char* A = "//Mat/A"; // RGBA8, with alpha
    static constexpr const char* B = "//Mat/B"; // RGB565, opaque
    static constexpr const char* C = "//Mat/C";
    static constexpr const char* D = "//Mat/D";

    // A material made at run time in "//Mat"; the specular colour is given in the engine's form (0: no highlight).
    static tWIIMaterial* Make(const char* pName, const std::vector<tEffectSpec>& effects, uint32_t specular = 0)
    {
        const std::string path = std::string("//Mat/") + pName;
        tWIIMaterial* pMaterial = static_cast<tWIIMaterial*>(tZQMaterial::Create(path.c_str()));
        if (pMaterial == nullptr)
            return nullptr;
        pMaterial->ClaimData(static_cast<long>(effects.size()));
        for (const tEffectSpec& e : effects)
        {
            std::vector<long> streams = e.Streams;
            streams.push_back(tZQMaterial::DATA_END);
            std::vector<long> blends = e.Blends;
            if (!blends.empty())
                blends.insert(blends.end(), {0, 0});
            std::vector<const char*> maps = e.Maps;
            pMaterial->AddEffect(e.Shader, static_cast<long>(maps.size()), maps.data(), streams.data(),
                                 blends.empty() ? nullptr : blends.data());
        }
        pMaterial->SetSpecular(specular);
        pMaterial->Process();
        return pMaterial;
    }

  protected:

    void SetUp() override
    {
        // Reports of level 8 (bad calls) are looked at, not stopped at.
        ZQDebug_SetHaltFn([](tAssertLevel) {});
        __ZQScreen = tMSScreen{};
        __ZQScreen.Width = 640;
        __ZQScreen.Height = 480;
        ZQCamera_Initialise(&m_Camera);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
        tZQAssetPool::CreateGroup("//Mat", true);
        m_Texels.assign(16 * 16 * 4, 0xFF);
        for (const char* name : {A, B, C, D})
        {
            const long format = name == A ? GX_TF_RGBA8 : GX_TF_RGB565;
            m_Bitmaps.push_back(tWIIBitmap::CreateBitmap(name, 16, 16, format, false, m_Texels.data(), nullptr));
            ASSERT_NE(m_Bitmaps.back(), nullptr) << name;
        }
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tTEV::SetDirty();
    }
    void TearDown() override
    {
        m_pFile.reset();
        m_Block.Release();
        tZQAsset::FlushFinaliseList();
        // The materials first: they hold references on the bitmaps the group drops.
        ForceReleaseAssets([](const tZQAsset& a) { return a.GetTypeID() == tZQMaterial::TypeID(); });
        DropAssetGroup("//Mat");
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tWIIMaterial::m_bReverseCullMode = false;
        tTEV::SetDirty();
        ZQDebug_SetHaltFn(nullptr);
    }

    static tWIIBitmap* Bitmap(const char* pName)
    {
        tZQBitmap* p = tZQBitmap::Find(pName);
        if (p != nullptr)
            p->DecRef();
        return static_cast<tWIIBitmap*>(p);
    }
    static tWIIBitmap* Specular() { return Bitmap("//Corvane/specular"); }

    // Loads an asset file written from its description (big-endian) into "//Mat"; the reader's answer.
    bool Load(const std::string& records)
    {
        m_Block.Release();
        tZQAsset::FlushFinaliseList();
        tZQAssetPool::SetGroup("//Mat");
        m_pFile.reset();
        m_pFile = std::make_unique<tAssetFileImage>("Mat.ast", "set order=big\n" + records);
        const bool ok = tZQAssetPool::Load("Mat", &m_Block, true);
        tZQAsset::FlushFinaliseList();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        return ok;
    }
    // A loaded material of "//Mat" (no reference kept), or null.
    static tWIIMaterial* Get(const char* pName)
    {
        const std::string path = std::string("//Mat/") + pName;
        tZQMaterial* p = tZQMaterial::Find(path.c_str(), false);
        if (p != nullptr)
            p->DecRef();
        return static_cast<tWIIMaterial*>(p);
    }

    tReports m_Reports;
    zqcamera m_Camera;
    std::vector<uint8_t> m_Texels;
    std::vector<tWIIBitmap*> m_Bitmaps;
    tZQAssetBlock m_Block;
    std::unique_ptr<tAssetFileImage> m_pFile;
};
