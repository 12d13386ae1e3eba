// The composite model builder: the names of its intermediate assets, the lookup ramp and the RGBA8 tiling, the
// checks on its components, and a whole build (scratch material, lookup, bake through the colour map, DXT1 copy,
// clone and replaced material) followed by the release of everything it made.
#include "CMBTestSupport.h"

#include <atomic>
#include <random>
#include <thread>

namespace
{
using tCMB = tZQCustomModelBuilder;

std::unique_ptr<tZQCustomModelBuilder> NewBuilder()
{
    return std::unique_ptr<tZQCustomModelBuilder>(tZQCustomModelBuilder::Create(tZODov::NORMAL, __LINE__, __FILE__));
}

std::string Name(tZQAsset* pAsset, unsigned long type, const char* pSuffix, bool bUnique, bool* pOK = nullptr)
{
    char out[32];
    const bool bOK = BuildAssetName(out, sizeof out, pAsset, type, pSuffix, bUnique);
    if (pOK != nullptr)
        *pOK = bOK;
    return out;
}
} // namespace

// ---- Names -------------------------------------------------------------------------------------------------------

TEST_F(CMBTest, AssetNamesTakeTheGroupPrefixTheSuffixAndTheScriptPart)
{
    struct tCase
    {
        const char* pMaterial;
        long quality;
        const char* pSuffix;
        const char* pExpected;
    };
    // The group "//Avatars" gives the prefix "avatar"; the limit is 23 characters below the highest shadow
    // quality, 31 at it.
    const tCase cases[] = {
        {"skin", 0, "scratch", "avatar_skin_scratch"},
        {"avatar_body", 0, "scratch", "avatar_body_scratch"},           // the prefix is there already
        {"skin$water", 3, "scratch", "avatar_skin_scratch$water"},       // the script part stays at the end
        {"skin$water", 3, "baked", "avatar_skin_baked"},                 // and goes from the baked material
        {"averyveryverylongname", 0, "scratch", "avatar_avery~00_scratch"}, // cut to fit 23, tagged
        {"averyveryverylongname", 3, "scratch", "avatar_averyveryvery~00_scratch"},
    };
    for (const tCase& c : cases)
    {
        tZQModel::SetShadowQuality(c.quality);
        tZQMaterial* p = tZQMaterial::Create((std::string("//Avatars/") + c.pMaterial).c_str());
        ASSERT_NE(p, nullptr);
        bool bOK = false;
        const std::string name = Name(p, tZQMaterial::TypeID(), c.pSuffix, false, &bOK);
        EXPECT_TRUE(bOK) << c.pMaterial;
        EXPECT_EQ(name, c.pExpected) << c.pMaterial << " " << c.pSuffix;
        EXPECT_LE(name.size(), c.quality == 3 ? 31u : 23u);
        p->Release();
    }
    // The indexed form, and a bitmap's '$' is part of its name.
    tZQModel::SetShadowQuality(0);
    tZQMaterial* p = tZQMaterial::Create("//Avatars/skin");
    char out[32];
    ASSERT_TRUE(BuildAssetName(out, sizeof out, p, tZQBitmap::TypeID(), "lut", 3, false));
    EXPECT_STREQ(out, "avatar_skin_lut_3");
    // In the root group there is no prefix.
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    EXPECT_EQ(Name(p, tZQMaterial::TypeID(), "scratch", false), "skin_scratch");
    p->Release();
}

TEST_F(CMBTest, AUniqueNameIsTaggedPastEveryClashAndGivesUpAfter256Tags)
{
    tZQModel::SetShadowQuality(0);
    std::vector<tZQMaterial*> made;
    const auto make = [&](const std::string& name) { made.push_back(tZQMaterial::Create(("//Avatars/" + name).c_str())); };
    make("skin");
    make("avatar_skin_scratch");
    EXPECT_EQ(Name(made[0], tZQMaterial::TypeID(), "scratch", true), "avatar_skin~00_scratch");
    char tag[8];
    for (int i = 0; i < 0xFF; ++i)
    {
        std::snprintf(tag, sizeof tag, "~%02x", i);
        make(std::string("avatar_skin") + tag + "_scratch");
    }
    EXPECT_EQ(Name(made[0], tZQMaterial::TypeID(), "scratch", true), "avatar_skin~ff_scratch");
    make("avatar_skin~ff_scratch");
    // Every tag of two digits is taken: a 257th would need a longer tag than the name has room for.
    tReports reports;
    bool bOK = true;
    EXPECT_EQ(Name(made[0], tZQMaterial::TypeID(), "scratch", true, &bOK), "");
    EXPECT_FALSE(bOK);
    EXPECT_EQ(reports.Count("too many clashing similar names"), 1);
    for (tZQMaterial* p : made)
        p->Release();
}

TEST_F(CMBTest, ANameWhoseFixedPartsLeaveNoRoomIsRefused)
{
    tZQModel::SetShadowQuality(0);
    // The script part alone takes 20 of the 23 characters.
    tZQMaterial* p = tZQMaterial::Create("//Avatars/s$abcdefghijklmnopqrs");
    ASSERT_NE(p, nullptr);
    tReports reports;
    bool bOK = true;
    EXPECT_EQ(Name(p, tZQMaterial::TypeID(), "scratch", false, &bOK), "");
    EXPECT_FALSE(bOK);
    EXPECT_EQ(reports.Count("no room for the name"), 1);
    // A buffer shorter than the limit bounds the name as well.
    char small[12];
    EXPECT_FALSE(BuildAssetName(small, sizeof small, p, tZQBitmap::TypeID(), "scratch", false));
    tZQMaterial* pShort = tZQMaterial::Create("//Avatars/skin");
    EXPECT_FALSE(BuildAssetName(small, sizeof small, pShort, tZQBitmap::TypeID(), "scratch", false));
    EXPECT_STREQ(small, "");
    pShort->Release();
    p->Release();
}

// ---- Lookup ramp and tiling ----------------------------------------------------------------------------------------

TEST(CMBLookup, TheRampSplitsTheTexelsEvenlyAmongTheColours)
{
    struct tCase
    {
        long u, n, expected;
    };
    const tCase cases[] = {{0, 2, 0},   {126, 2, 0}, {127, 2, 1}, {255, 2, 1}, {0, 8, 0}, {30, 8, 0},
                           {31, 8, 1},  {255, 8, 7}, {0, 1, 0},   {255, 1, 0}, {84, 3, 0}, {85, 3, 1}};
    for (const tCase& c : cases)
        EXPECT_EQ(tWIICustomModelBuilder::LookupColourIndex(c.u, c.n), c.expected) << c.u << " of " << c.n;
}

TEST(CMBLookup, TheSwizzleWritesTheRGBA8TilesByteForByte)
{
    // Texels in the order alpha, blue, green, red against the tiler of the graphics tests, written from the
    // layout rules alone.
    constexpr int w = 12, h = 8;
    std::mt19937 random(7);
    std::vector<uint32_t> raw(w * h);
    std::vector<char> source(w * h * 4);
    for (int i = 0; i < w * h; ++i)
    {
        raw[i] = random();
        source[4 * i + 0] = static_cast<char>(raw[i] >> 24);
        source[4 * i + 1] = static_cast<char>(raw[i]);
        source[4 * i + 2] = static_cast<char>(raw[i] >> 8);
        source[4 * i + 3] = static_cast<char>(raw[i] >> 16);
    }
    const std::vector<uint8_t> expected = gxtest::Tile(GX_TF_RGBA8, w, h, [&](uint32_t x, uint32_t y) { return raw[y * w + x]; });
    std::vector<char> out(source.size(), 0x55);
    tWIICustomModelBuilder::SwizzleRGBA8888(source.data(), out.data(), w, h);
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_EQ(0, std::memcmp(out.data(), expected.data(), out.size()));
}

TEST_F(CMBTest, ATwoColourLookupTakesColourZeroUpToTexel126)
{
    auto pBuilder = NewBuilder();
    uint32_t colours[2] = {0xFF0000FF, 0x0000FFFF};
    tZQCMBTextureComponent comp{};
    comp.iFlagOptions = tCMB::TEX_COLOUR_MAP;
    comp.parameters.colourMap = {2, colours};
    ASSERT_TRUE(pBuilder->CreateLookupTexture(&comp, "lut"));
    auto* pLookup = static_cast<tWIIBitmap*>(comp.pLookup);
    ASSERT_NE(pLookup, nullptr);
    EXPECT_EQ(pLookup->GetWidth(), 256);
    EXPECT_EQ(pLookup->GetHeight(), 4);
    EXPECT_EQ(pLookup->GetImageFormat(), GX_TF_RGBA8);
    const auto* pTexels = static_cast<const uint8_t*>(pLookup->GetImageData());
    for (int y = 0; y < 4; ++y)
        for (int u = 0; u < 256; ++u)
            ASSERT_EQ(cmbtest::TexelAt(pTexels, 256, u, y), u <= 126 ? 0xFFFF0000u : 0xFF0000FFu) << u << "," << y;
    // A second call keeps the lookup it has.
    EXPECT_TRUE(pBuilder->CreateLookupTexture(&comp, "lut2"));
    EXPECT_EQ(comp.pLookup, pLookup);
    // No colours: nothing to build.
    tZQCMBTextureComponent empty{};
    empty.iFlagOptions = tCMB::TEX_COLOUR_MAP;
    EXPECT_FALSE(pBuilder->CreateLookupTexture(&empty, "lut3"));
    pLookup->Release();
}

// ---- Components --------------------------------------------------------------------------------------------------

TEST_F(CMBTest, ModelComponentsAreCheckedAndCounted)
{
    // A model of 100 meshes: two fit in the 256 a composite takes, a third does not.
    std::string text = "model Many version=7\nlod id=1 distance=1000 meshes=";
    for (int i = 1; i <= 100; ++i)
        text += std::to_string(i) + (i < 100 ? "," : "\n");
    for (int i = 1; i <= 100; ++i)
        text += "mesh id=" + std::to_string(i) + " material=//Avatars/plain data=1\n";
    text += "box id=1 size=10,10,10\n";
    tZQMaterial::Create("//Avatars/plain")->Release();
    tZQMaterial* pPlain = tZQMaterial::Create("//Avatars/plain");
    ASSERT_TRUE(LoadModels(text, "Many"));
    pPlain->DecRef();
    tZQModel* pMany = Model("Many");
    ASSERT_NE(pMany, nullptr);
    const int32_t references = pMany->GetReferenceCount();

    auto pBuilder = NewBuilder();
    tReports reports;
    EXPECT_EQ(pBuilder->AddModelComponent(nullptr, 0, nullptr), -1);
    EXPECT_EQ(reports.Count("NULL model passed to AddMeshComponent"), 1);
    EXPECT_EQ(pBuilder->AddModelComponent(pMany, tCMB::MESH_OFFSET, nullptr), -1);
    EXPECT_EQ(pBuilder->AddModelComponent(pMany, tCMB::MESH_SCALE, nullptr), -1);
    EXPECT_EQ(reports.Count("NULL params supplied with MESH_OFFSET or MESH_SCALE"), 2);
    EXPECT_EQ(pBuilder->GetModelCount(), 0);

    EXPECT_EQ(pBuilder->AddModelComponent(nullptr, tCMB::MESH_ALLOW_NULL, nullptr), 0);
    tZQCMBModelParameters params{2, 2, 2, 1, 0, 0, 0};
    EXPECT_EQ(pBuilder->AddModelComponent(pMany, tCMB::MESH_SCALE, &params), 1);
    EXPECT_EQ(pBuilder->AddModelComponent(pMany, 0, nullptr), 2);
    EXPECT_EQ(pBuilder->GetTotalMeshCount(), 200);
    EXPECT_EQ(pBuilder->AddModelComponent(pMany, 0, nullptr), -1);
    EXPECT_EQ(reports.Count("too many submeshes"), 1);
    EXPECT_EQ(pBuilder->GetModelCount(), 3);
    EXPECT_EQ(pBuilder->GetTotalMeshCount(), 200);
    EXPECT_EQ(pBuilder->GetFirstModel()->pNext->parameters.fScaleX, 2.0f);
    EXPECT_EQ(pMany->GetReferenceCount(), references + 2);
    EXPECT_TRUE(pBuilder->IsDirty());
    pBuilder->ReleaseResources();
    EXPECT_EQ(pMany->GetReferenceCount(), references);
    EXPECT_EQ(pBuilder->GetFirstModel(), nullptr);
}

TEST_F(CMBTest, TextureComponentsAreCheckedInOrder)
{
    tWIIBitmap* pTexture = Texture("tex", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
    tZQMaterial* pSkin = TexturedMaterial("skin", "//Avatars/tex");
    ASSERT_NE(pSkin, nullptr);
    const int32_t materialRefs = pSkin->GetReferenceCount();
    auto pBuilder = NewBuilder();
    tReports reports;
    tZQCMBTextureParameters params{};
    struct tCase
    {
        const char* pMaterial;
        tZQBitmap* pTexture;
        long flags;
        bool bParams;
        const char* pReport;
    };
    const std::string tooLong(32, 'x');
    const tCase refused[] = {
        {"skin", nullptr, 0, true, "NULL bitmap passed"},
        {"skin", pTexture, tCMB::TEX_PREFER_BAKE | tCMB::TEX_PREFER_DYNAMIC, true, "mutually exclusive"},
        {"skin", pTexture, tCMB::TEX_COLOUR_MAP, false, "NULL textureParams"},
        {"skin", pTexture, tCMB::TEX_TINT, false, "NULL textureParams"},
        {"skin", pTexture, tCMB::TEX_NORMAL_MAP, true, "Normal map texture compositing not currently supported"},
        {nullptr, pTexture, 0, true, "NULL szReplaceMaterial"},
        {tooLong.c_str(), pTexture, tCMB::TEX_NO_REPLACEMENT, true, "Asset names should be < 32 characters long"},
        {"absent", pTexture, 0, true, "Replacement material absent not found"},
    };
    for (const tCase& c : refused)
    {
        reports.Clear();
        EXPECT_EQ(pBuilder->AddTextureComponent(c.pMaterial, c.pTexture, c.flags, c.bParams ? &params : nullptr), -1)
            << c.pReport;
        EXPECT_EQ(reports.Count(c.pReport), 1) << c.pReport;
    }
    EXPECT_EQ(pBuilder->GetTextureCount(), 0);
    EXPECT_EQ(pBuilder->GetNumMaterialTargets(), 0);
    EXPECT_EQ(pSkin->GetReferenceCount(), materialRefs);
    EXPECT_EQ(tZQMaterial::Find(tooLong.c_str(), false), nullptr);

    // A first diffuse layer must be layer 0.
    params.iDiffuseIndex = 1;
    EXPECT_EQ(pBuilder->AddTextureComponent("skin", pTexture, tCMB::TEX_DIFFUSE, &params), -1);
    EXPECT_EQ(pSkin->GetReferenceCount(), materialRefs);
    params.iDiffuseIndex = 0;
    EXPECT_EQ(pBuilder->AddTextureComponent("skin", pTexture, tCMB::TEX_DIFFUSE, &params), 0);
    // The second joins the same target as layer 1; another layer 0 is refused.
    EXPECT_EQ(pBuilder->AddTextureComponent("skin", pTexture, tCMB::TEX_DIFFUSE, &params), -1);
    EXPECT_EQ(reports.Count("duplicated or passed in wrong order"), 1);
    params.iDiffuseIndex = 1;
    EXPECT_EQ(pBuilder->AddTextureComponent("skin", pTexture, tCMB::TEX_DIFFUSE, &params), 1);
    EXPECT_EQ(pBuilder->GetNumMaterialTargets(), 1);
    EXPECT_EQ(pBuilder->GetFirstTarget()->iTextureEffects, 2);
    EXPECT_EQ(pBuilder->GetFirstTarget()->pReplaceMaterial, pSkin);
    EXPECT_EQ(pSkin->GetReferenceCount(), materialRefs + 1);

    // A material that is not loaded is made when asked for, with one effect whose map is named like it.
    tWIIBitmap* pFreshMap = Texture("fresh", 8, 8, [](int, int) { return 0xFF00FF00u; });
    params.iDiffuseIndex = 0;
    EXPECT_EQ(pBuilder->AddTextureComponent("fresh", pTexture, tCMB::TEX_NO_REPLACEMENT | tCMB::TEX_DIFFUSE, &params),
              2);
    tZQMaterial* pFresh = tZQMaterial::Find("//Avatars/fresh", false);
    ASSERT_NE(pFresh, nullptr);
    EXPECT_EQ(pFresh->GetNumEffects(), 1);
    EXPECT_EQ(pFresh->GetEffect(0)->GetNumMaps(), 1u);
    EXPECT_EQ(pFresh->GetEffect(0)->GetBitmap(0), pFreshMap);
    EXPECT_TRUE(pFresh->FlaggedForRelease());
    pFresh->DecRef();
    EXPECT_EQ(pBuilder->GetNumMaterialTargets(), 2);

    // The builder drops every reference it took; the material it made goes with its target.
    pBuilder->ReleaseResources();
    EXPECT_EQ(pSkin->GetReferenceCount(), materialRefs);
    EXPECT_EQ(tZQMaterial::Find("//Avatars/fresh", false), nullptr);
    pSkin->Release();
    pFreshMap->Release();
    pTexture->Release();
}

TEST_F(CMBTest, NoCompositeBeforeASuccessfulUpdateOrWithALongName)
{
    tZQModel* pFigure = LoadFigure();
    ASSERT_NE(pFigure, nullptr);
    auto pBuilder = NewBuilder();
    tReports reports;
    EXPECT_EQ(pBuilder->CreateCompositeModel("Parts", nullptr), nullptr);
    ASSERT_TRUE(pBuilder->Update());
    EXPECT_EQ(pBuilder->CreateCompositeModel("Parts", nullptr), nullptr);
    EXPECT_EQ(reports.Count("no model components have been added"), 1);

    ASSERT_EQ(pBuilder->AddModelComponent(pFigure, 0, nullptr), 0);
    EXPECT_EQ(pBuilder->CreateCompositeModel("Parts", nullptr), nullptr) << "dirty again";
    ASSERT_TRUE(pBuilder->Update());
    EXPECT_EQ(pBuilder->CreateCompositeModel("Parts", std::string(26, 'n').c_str()), nullptr);
    EXPECT_EQ(reports.Count("Must be < 26 characters"), 1);
    tZQModel* pComposite = pBuilder->CreateCompositeModel("Parts", std::string(25, 'n').c_str());
    // Without a clone, the composite is the model itself.
    EXPECT_EQ(pComposite, pFigure);
    ASSERT_NE(pComposite, nullptr);
    pComposite->DecRef();
    EXPECT_NE(tZQAssetPool::GetGroup("//Avatars/Parts"), nullptr);
    EXPECT_EQ(tZQAssetPool::GetCurrentGroup(), m_pGroup) << "the group is given back";
    pBuilder->ReleaseResources();
}

// A whole build: the figure's material recoloured through a red-and-blue ramp (alpha below 127 picks red), baked
// into the render target, compressed into the clone's replacement material; then everything the builder made for
// itself goes, and what it made for the composite goes with the composite.
TEST_F(CMBTest, ABakeRecoloursThroughTheLookupAndLeavesOnlyTheComposite)
{
    // The left half of the texture has alpha 0, the right half alpha 255; all of it white.
    ASSERT_NE(Texture("ramped", 32, 32, [](int x, int) { return x < 16 ? 0x00FFFFFFu : 0xFFFFFFFFu; }), nullptr);
    tZQModel* pFigure = LoadFigure();
    ASSERT_NE(pFigure, nullptr);
    tZQBitmap* pRamped = tZQBitmap::Find("//Avatars/ramped");
    ASSERT_NE(pRamped, nullptr);
    const std::vector<std::string> before = cmbtest::PoolContents();

    auto pBuilder = NewBuilder();
    uint32_t colours[2] = {0xFF0000FF, 0x0000FFFF};
    tZQCMBTextureParameters params{};
    params.colourMap = {2, colours};
    ASSERT_EQ(pBuilder->AddTextureComponent("skin", pRamped, tCMB::TEX_PREFER_BAKE | tCMB::TEX_COLOUR_MAP |
                                                                  tCMB::TEX_DIFFUSE,
                                            &params),
              0);
    colours[0] = 0; // the builder keeps its own copy
    ASSERT_EQ(pBuilder->AddModelComponent(pFigure, tCMB::MESH_CLONE | tCMB::MESH_BASE, nullptr), 0);
    ASSERT_TRUE(pBuilder->Update());
    EXPECT_FALSE(pBuilder->IsDirty());

    const tZQCMBMaterialTarget* pTarget = pBuilder->GetFirstTarget();
    ASSERT_NE(pTarget->pMaterial, nullptr);
    EXPECT_STREQ(pTarget->pMaterial->GetName(), "avatar_skin_scratch");
    ASSERT_NE(pTarget->pRenderTarget, nullptr);
    EXPECT_STREQ(pTarget->pRenderTarget->GetName(), "avatar_skin_diff_rt");
    auto* pRT = static_cast<tWIIBitmap*>(pTarget->pRenderTarget);
    ASSERT_EQ(pRT->GetWidth(), 32);
    ASSERT_EQ(pRT->GetImageFormat(), GX_TF_RGBA8);
    const auto* pTexels = static_cast<const uint8_t*>(pRT->GetImageData());
    EXPECT_EQ(cmbtest::TexelAt(pTexels, 32, 4, 10) & 0xFFFFFF, 0xFF0000u) << "alpha 0 picks the first colour";
    EXPECT_EQ(cmbtest::TexelAt(pTexels, 32, 27, 20) & 0xFFFFFF, 0x0000FFu) << "alpha 255 picks the second";
    ASSERT_NE(pBuilder->GetFirstTexture()->pLookup, nullptr);

    tZQModel* pComposite = pBuilder->CreateCompositeModel("avatars_CMB_t", nullptr);
    ASSERT_NE(pComposite, nullptr);
    EXPECT_NE(pComposite, pFigure);
    EXPECT_EQ(pComposite->ReferenceOf(), pFigure) << "a clone of the parent";
    EXPECT_STREQ(pComposite->GetGroup()->GetName(), "avatars_cmb_t");
    tZQMaterial* pReplacement = pComposite->GetMaterial(0, 0);
    ASSERT_NE(pReplacement, nullptr);
    // The scratch material's indexed baked name, cut to fit and tagged.
    EXPECT_STREQ(pReplacement->GetName(), "avatar_skin~00_baked_0");
    EXPECT_EQ(pReplacement->GetGroup(), pComposite->GetGroup());
    auto* pBaked = static_cast<tWIIBitmap*>(pReplacement->GetEffect(0)->GetBitmap(0));
    ASSERT_NE(pBaked, nullptr);
    EXPECT_EQ(pBaked->GetCompressionType(), tZQBitmap::COMPRESSION_S3TC);
    EXPECT_EQ(pBaked->GetImageFormat(), GX_TF_CMPR);
    EXPECT_EQ(pFigure->GetMaterial(0, 0)->GetName(), std::string("skin")) << "the parent keeps its material";

    pBuilder->ReleaseResources();
    EXPECT_EQ(pBuilder->GetFirstTarget(), nullptr);
    EXPECT_EQ(pBuilder->GetFirstTexture(), nullptr);
    pBuilder.reset();
    cmbtest::RunSafeReleases();
    // Only the composite's group is new: the clone, its material and the baked texture.
    std::vector<std::string> after = cmbtest::PoolContents();
    std::vector<std::string> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    EXPECT_EQ(added.size(), 3u);
    for (const std::string& path : added)
        EXPECT_EQ(path.rfind("\\\\avatars\\avatars_cmb_t\\", 0), 0u) << path;
    EXPECT_EQ(after.size(), before.size() + 3);

    // The composite's creation reference takes them all with it.
    tZQAssetGroup* pGroup = pComposite->GetGroup();
    pComposite->DecRef();
    pComposite->Release();
    EXPECT_TRUE(pGroup->IsEmpty());
    EXPECT_EQ(cmbtest::PoolContents(), before);
    pRamped->DecRef();
}

// One plain layer needs no bake: the texture takes the place of the map that the material names after itself.
TEST_F(CMBTest, OnePlainLayerIsSwappedInWithoutABake)
{
    // The material made for the builder names its map like itself; the parent model then draws with it.
    tWIIBitmap* pOwnMap = Texture("plain", 8, 8, [](int, int) { return 0xFF808080u; });
    tWIIBitmap* pNew = Texture("newtex", 8, 8, [](int, int) { return 0xFFFF8000u; });
    auto pBuilder = NewBuilder();
    tZQCMBTextureParameters params{};
    ASSERT_EQ(pBuilder->AddTextureComponent("plain", pNew,
                                            tCMB::TEX_NO_REPLACEMENT | tCMB::TEX_PREFER_BAKE | tCMB::TEX_DIFFUSE, &params),
              0);
    tZQMaterial* pPlain = tZQMaterial::Find("//Avatars/plain", false);
    ASSERT_NE(pPlain, nullptr);
    ASSERT_TRUE(LoadModels("model Block version=7\nlod id=1 distance=1000 meshes=1\nmesh id=1 material=plain data=1\n"
                           "box id=1 size=10,10,10\n",
                           "Block"));
    pPlain->DecRef();
    tZQModel* pBlock = Model("Block");
    ASSERT_NE(pBlock, nullptr);
    ASSERT_EQ(pBuilder->AddModelComponent(pBlock, tCMB::MESH_CLONE, nullptr), 0);
    ASSERT_TRUE(pBuilder->Update());
    const tZQCMBMaterialTarget* pTarget = pBuilder->GetFirstTarget();
    EXPECT_EQ(pTarget->pRenderTarget, nullptr) << "nothing baked";
    ASSERT_NE(pTarget->pMaterial, nullptr);
    EXPECT_EQ(pTarget->pMaterial->GetEffect(0)->GetBitmap(0), pNew);
    tZQModel* pComposite = pBuilder->CreateCompositeModel("Swapped", "Block");
    ASSERT_NE(pComposite, nullptr);
    EXPECT_EQ(pComposite->GetMaterial(0, 0)->GetEffect(0)->GetBitmap(0), pNew);
    EXPECT_EQ(pBlock->GetMaterial(0, 0)->GetEffect(0)->GetBitmap(0), pOwnMap) << "the parent keeps its map";
    pBuilder->ReleaseResources();
    pComposite->DecRef();
    pComposite->Release();
    pNew->Release();
    pOwnMap->Release();
}

// A "Scratch" group beside the current one takes the builder's own assets, and the builder deletes it.
TEST_F(CMBTest, TheScratchGroupHoldsTheIntermediateAssetsAndGoesWithTheBuilder)
{
    tZQModel* pFigure = LoadFigure();
    ASSERT_NE(pFigure, nullptr);
    tZQAssetGroup* pScratch = tZQAssetPool::CreateGroup("Scratch", false);
    ASSERT_NE(pScratch, nullptr);
    tZQBitmap* pSkin = tZQBitmap::Find("//Avatars/skintex");
    auto pBuilder = NewBuilder();
    uint32_t white[1] = {0xFFFFFFFF};
    tZQCMBTextureParameters params{};
    params.colourMap = {1, white};
    ASSERT_EQ(pBuilder->AddTextureComponent("skin", pSkin,
                                            tCMB::TEX_PREFER_BAKE | tCMB::TEX_COLOUR_MAP | tCMB::TEX_DIFFUSE, &params),
              0);
    ASSERT_TRUE(pBuilder->Update());
    EXPECT_EQ(pBuilder->GetFirstTarget()->pMaterial->GetGroup(), pScratch);
    EXPECT_EQ(pBuilder->GetFirstTarget()->pRenderTarget->GetGroup(), pScratch);
    EXPECT_EQ(tZQAssetPool::GetCurrentGroup(), m_pGroup) << "the group is given back";
    pBuilder->ReleaseResources();
    cmbtest::RunSafeReleases();
    tReports reports;
    pBuilder.reset();
    EXPECT_EQ(reports.Count("still contains"), 0);
    EXPECT_EQ(tZQAssetPool::GetGroup("//Avatars/Scratch"), nullptr);
    pSkin->DecRef();
}

// "CMBLock" is only tried: a builder whose lock another thread holds is told so and goes on, but makes no
// composite until the lock is free.
TEST_F(CMBTest, WhileAnotherThreadHoldsTheLockNoCompositeIsMade)
{
    tZQModel* pFigure = LoadFigure();
    ASSERT_NE(pFigure, nullptr);
    auto pBuilder = NewBuilder();
    std::atomic<bool> bHeld{false}, bLetGo{false};
    std::thread holder(
        [&]
        {
            tZQCustomModelBuilder::tLock lock(true);
            bHeld = lock.IsLocked();
            while (!bLetGo)
                std::this_thread::yield();
        });
    while (!bHeld)
        std::this_thread::yield();
    tReports reports;
    {
        tZQCustomModelBuilder::tLock tryLock(false);
        EXPECT_FALSE(tryLock.IsLocked());
    }
    EXPECT_EQ(pBuilder->AddModelComponent(pFigure, 0, nullptr), 0);
    EXPECT_TRUE(pBuilder->Update());
    EXPECT_EQ(reports.Count("Failure to lock mutex"), 2);
    EXPECT_EQ(pBuilder->CreateCompositeModel("Parts", nullptr), nullptr);
    bLetGo = true;
    holder.join();
    tZQModel* pComposite = pBuilder->CreateCompositeModel("Parts", nullptr);
    EXPECT_EQ(pComposite, pFigure);
    if (pComposite != nullptr)
        pComposite->DecRef();
    pBuilder->ReleaseResources();
}
