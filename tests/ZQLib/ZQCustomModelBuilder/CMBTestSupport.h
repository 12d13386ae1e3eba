// Shared by the composite model builder and avatar tests: the headless screen (bakes draw), the default textures,
// the model, material, bitmap and avatar types, run-time textures laid out in the graphics processor's tiles, and a
// skinned parent model "Figure" in the group "//Avatars" whose material "skin" reads the texture "skintex". After
// each test the deferred releases run and everything the test made goes, the default textures staying.
#pragma once

#include "../ZQ2D/ZQ2DTestScreen.h"
#include "../ZQMaterial/MaterialTestSupport.h"
#include "../ZQModel/ModelTestSupport.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQAnim/ZQAnimList.h"
#include "ZQAvatar/WIIAvatar.h"
#include "ZQCustomModelBuilder/WIICustomModelBuilder.h"
#include "ZODov/ZODov.h"
#include "tests/support/AssetPoolCleanUp.h"
#include "tests/support/GXTestTiler.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace cmbtest
{
// 0xAARRGGBB of texel (x, y) of a texture in the RGBA8 tile layout.
inline uint32_t TexelAt(const uint8_t* pTiled, int width, int x, int y)
{
    const int tile = (y / 4) * (width / 4) + x / 4;
    const int k = (y % 4) * 4 + x % 4;
    const uint8_t* p = pTiled + tile * 64;
    return (uint32_t(p[2 * k]) << 24) | (uint32_t(p[2 * k + 1]) << 16) | (uint32_t(p[32 + 2 * k]) << 8) |
           uint32_t(p[33 + 2 * k]);
}

// Every asset in the pool, by path and type.
inline std::vector<std::string> PoolContents()
{
    std::vector<std::string> out;
    tZQAssetIteratorBase it(tZQAssetPool::GetRoot(), true);
    for (tZQAsset* p = it.GetNext(); p != nullptr; p = it.GetNext())
    {
        char path[256];
        p->GetPath(path, sizeof path, nullptr);
        out.push_back(path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The releases queued with SafeRelease, all run (three frame swaps).
inline void RunSafeReleases()
{
    for (int i = 0; i < 3; ++i)
        tZQAsset::DoQueuedSafeReleases(nullptr, nullptr);
}
} // namespace cmbtest

class CMBTest : public ModelTest
{
  protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ZQAnim_Initialise();
        tWIIAvatar::Initialise();
        ASSERT_TRUE(zq2dtest::StartScreen());
        m_pGroup = tZQAssetPool::CreateGroup("//Avatars", true);
        m_ShadowQuality = tZQModel::GetShadowQuality();
    }
    void TearDown() override
    {
        cmbtest::RunSafeReleases();
        zq2dtest::StopScreen();
        tZQModel::SetShadowQuality(m_ShadowQuality);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        m_Block.Release();
        tZQAsset::FlushFinaliseList();
        // The default textures and built-in shaders of "//Corvane" stay for the next test.
        const tZQAssetGroup* pDefaults = tZQAssetPool::GetGroup("//Corvane");
        const auto outsideDefaults = [pDefaults](const tZQAsset& a) { return a.GetGroup() != pDefaults; };
        // Users first, so that what they hold goes with them; an asset nobody holds any more is released as well.
        for (uint32_t type : {tZQAvatar::TypeID(), tZQModel::TypeID(), tZQMaterial::TypeID(), tZQBitmap::TypeID(), 0u})
        {
            for (;;)
            {
                tZQAsset* pNext = nullptr;
                tZQAssetIteratorBase it(tZQAssetPool::GetRoot(), true);
                for (tZQAsset* p = it.GetNext(); p != nullptr && pNext == nullptr; p = it.GetNext())
                    if ((type == 0 || p->GetTypeID() == type) && outsideDefaults(*p))
                        pNext = p;
                if (pNext == nullptr)
                    break;
                while (pNext->GetReferenceCount() > 1)
                    pNext->DecRef();
                if (pNext->GetReferenceCount() < 1)
                    pNext->IncRef();
                pNext->Release();
            }
        }
        DropAssetGroup("//Avatars");
        m_Files.clear();
    }

    // A run-time RGBA8 texture "//Avatars/NAME"; rawAt(x, y) gives 0xAARRGGBB.
    tWIIBitmap* Texture(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& rawAt)
    {
        m_Texels.push_back(gxtest::Tile(GX_TF_RGBA8, w, h, [&](uint32_t x, uint32_t y)
                                        { return rawAt(static_cast<int>(x), static_cast<int>(y)); }));
        return tWIIBitmap::CreateBitmap(("//Avatars/" + name).c_str(), w, h, GX_TF_RGBA8, false,
                                        m_Texels.back().data(), nullptr);
    }
    // A textured material "//Avatars/NAME" of one effect over the map given by its path.
    static tZQMaterial* TexturedMaterial(const std::string& name, const std::string& map)
    {
        tZQMaterial* p = tZQMaterial::Create(("//Avatars/" + name).c_str());
        const char* maps[1] = {map.c_str()};
        const long streams[4] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_NORMXYZ, tZQMaterial::DATA_UV,
                                 tZQMaterial::DATA_END};
        p->ClaimData(1);
        p->AddEffect("//Corvane/textured", 1, maps, streams, nullptr);
        p->Process();
        return p;
    }
    // The fixture's parent model with its texture (the quadrants of the 2D tests), material and animations, loaded
    // into "//Avatars"; the texture and the material keep their creation references.
    tZQModel* LoadFigure()
    {
        if (Texture("skintex", 64, 64, [](int x, int y) { return zq2dtest::Quadrants(x, y, 64, 64); }) == nullptr)
            return nullptr;
        tZQMaterial* pSkin = TexturedMaterial("skin", "//Avatars/skintex");
        std::ifstream in(std::string(ZQ_TEST_FIXTURES) + "/zqavatar/figure.txt");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(text.empty());
        tZQAssetPool::SetGroup(m_pGroup);
        const bool bLoaded = LoadModels(text, "Figure");
        EXPECT_NE(pSkin, nullptr);
        tZQModel* p = bLoaded ? Model("Figure") : nullptr;
        EXPECT_NE(p, nullptr);
        return p;
    }

    tZQAssetGroup* m_pGroup = nullptr;
    long m_ShadowQuality = 0;
    std::vector<std::vector<uint8_t>> m_Texels;
};
