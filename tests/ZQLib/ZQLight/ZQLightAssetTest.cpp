// Light assets: records of every version read through the pool in either byte order, refused records that leave
// nothing behind, the stock lights loaded at start-up, and a loaded light in the scene-light table.
#include "ZQLight/ZQLight.h"

#include "../ZQAsset/AssetTestSupport.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/FreshProcessChecks.h"

#include <cfloat>
#include <string>

namespace
{
// The fixture gives each test its own "//Lit" group and one asset block, m_Block, which keeps
// loaded lights alive until it is released. Tests load text records through the pool into the
// block and look lights up by name. The scene-light table is static state shared by all lights, so
// it is cleared both before and after a test.
class LightAssetTest : public tAssetTest
{
  protected:
    void SetUp() override
    {
        tAssetTest::SetUp();
        ZQTrig_Initialise();
        tZQAssetPool::RegisterAssetType(tZQLight::GetAssetType());
        tZQAssetPool::CreateGroup("//Lit", true);
        tZQLight::ClearLights();
    }
    void TearDown() override
    {
        // The order matters. The scene table holds plain pointers to lights, so it is emptied
        // before the block gives up its references. The pool then goes back to the root group, so
        // that "//Lit" is not the current group when it is dropped.
        tZQLight::ClearLights();
        m_Block.Release();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        DropAssetGroup("//Lit");
        tAssetTest::TearDown();
    }

    // Find adds a reference, which is handed back at once here. The returned pointer is therefore
    // borrowed: it stays good while m_Block holds the light and must not be used after
    // m_Block.Release(). The caller must not DecRef it. A name that is not found gives null.
    tZQLight* Get(const char* pName)
    {
        tZQLight* pLight = tZQLight::Find(pName);
        if (pLight != nullptr)
            pLight->DecRef(); // the block holds it
        return pLight;
    }

    tZQAssetBlock m_Block;
};

// The words after the frame: ambient, diffuse, specular, attenuation (c, l, q), the cut-off in radians, the
// exponent and the type.
const std::string kColoursToType = "data f32:0.1 f32:0.2 f32:0.3 f32:0.4 f32:0.5 f32:0.6 f32:0.7 f32:0.8 f32:0.9 "
                                   "f32:1 f32:0.5 f32:0.25 f32:1 f32:2 i32:2\n";
// Position (1, 2, 3) and then direction (0, -1, 0). Versions 1 to 3 start with these six words,
// where version 4 has a whole frame of sixteen.
const std::string kPositionDirection = "data f32:1 f32:2 f32:3 f32:0 f32:-1 f32:0\n";

TEST_F(LightAssetTest, RecordsOfEveryVersion)
{
    // Version 4: the frame column by column (columns 0..3 hold 1.., 5.., 9.., 13..); columns 1 and 2 turn over.
    const std::string frame = "data f32:1 f32:2 f32:3 f32:4 f32:5 f32:6 f32:7 f32:8 f32:9 f32:10 f32:11 f32:12 "
                              "f32:13 f32:14 f32:15 f32:16\n";
    // The versions differ at both ends of the record. After the shared words, versions 3 and 4
    // carry the user groups and a shadow flag, version 2 carries the groups alone, and version 1
    // ends at the type. A record with a word too many or too few for its version would shift or
    // cut short what the loader reads.
    const std::string text = "set\n"
                             "asset LGHT V4 version=4\n" +
                             frame + kColoursToType + "data u32:0x5 u32:0\n" + "asset LGHT V3 version=3\n" +
                             kPositionDirection + kColoursToType + "data u32:0x30 u32:1\n" +
                             "asset LGHT V2 version=2\n" + kPositionDirection + kColoursToType + "data u32:0x6\n" +
                             "asset LGHT V1 version=1\n" + kPositionDirection + kColoursToType +
                             "set order=little\n"
                             "asset LGHT Little version=3\n" +
                             kPositionDirection + kColoursToType + "data u32:0x30 u32:0\n";
    tAssetFileImage file("Lights.ast", text);
    ASSERT_TRUE(tZQAssetPool::Load("Lights", &m_Block, true));
    EXPECT_EQ(m_Block.GetNumAssetsInBlock(tZQLight::TypeID()), 5);

    tZQLight* v4 = Get("V4");
    ASSERT_NE(v4, nullptr);
    // Word n of the frame lands at row (n - 1) % 4, column (n - 1) / 4, so word 5 belongs at row
    // 0, column 1. Turning a column over negates its first three rows, giving -5, -6, -7, while
    // row 3 keeps 8 and 12.
    const float expected[4][4] = {{1, -5, -9, 13}, {2, -6, -10, 14}, {3, -7, -11, 15}, {4, 8, 12, 16}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(v4->GetMatrix()->m44[r][c], expected[r][c]) << "row " << r << " column " << c;
    EXPECT_EQ(v4->GetUserGroups(), 0x5u);
    EXPECT_FALSE(v4->CastShadows());

    struct Case
    {
        const char* name;
        uint32_t groups;
        bool shadows;
    } cases[] = {
        {"V3", 0x30u, true},
        {"V2", 0x6u, true},        // no flags: the default
        {"V1", 0xFFFFFFFFu, true}, // neither: the defaults
        {"Little", 0x30u, false},  // the same record, words byte-reversed
    };
    for (const Case& k : cases)
    {
        tZQLight* light = Get(k.name);
        ASSERT_NE(light, nullptr) << k.name;
        EXPECT_EQ(light->GetUserGroups(), k.groups) << k.name;
        EXPECT_EQ(light->CastShadows(), k.shadows) << k.name;
        const zqvector p = light->GetPosition(), d = light->GetDirection();
        // Exact comparison is fine here because all six values are small whole numbers, which a
        // float holds without rounding.
        EXPECT_EQ((std::vector<float>{p.X, p.Y, p.Z, d.X, d.Y, d.Z}), (std::vector<float>{1, 2, 3, 0, -1, 0}))
            << k.name;
    }

    // What every version shares.
    for (const char* name : {"V4", "V3", "V2", "V1", "Little"})
    {
        tZQLight* light = Get(name);
        ASSERT_NE(light, nullptr);
        EXPECT_FLOAT_EQ(light->GetAmbient().m_G, 0.2f) << name;
        EXPECT_FLOAT_EQ(light->GetDiffuse().m_B, 0.6f) << name;
        EXPECT_FLOAT_EQ(light->GetSpecular().m_R, 0.7f) << name;
        EXPECT_FLOAT_EQ(light->GetConstantAttenuation(), 1.0f) << name;
        EXPECT_FLOAT_EQ(light->GetLinearAttenuation(), 0.5f) << name;
        EXPECT_FLOAT_EQ(light->GetQuadraticAttenuation(), 0.25f) << name;
        // One radian is 651.8986 4096ths of a turn, kept whole.
        EXPECT_EQ(light->GetSpotCutOff(), 651) << name;
        // The scale stretches the cut-off to a quarter turn, 1024, and is worked out from the
        // truncated 651 rather than from 651.8986. That gives about 1.573.
        EXPECT_FLOAT_EQ(light->GetAngleScale(), 1024.0f / 651.0f) << name;
        EXPECT_FLOAT_EQ(light->GetSpotExponent(), 2.0f) << name;
        EXPECT_EQ(light->GetLightType(), tZQLight::SPOT) << name;
        EXPECT_EQ(light->GetLightShadowType(), tZQLight::SPOT) << name;
        EXPECT_EQ(light->GetTypeID(), ZQAsset_FourCC("LGHT"));
        EXPECT_STREQ(light->GetType()->GetName(), "Light");
    }
    EXPECT_EQ(m_Reports.All().size(), 0u);
}

TEST_F(LightAssetTest, RefusedRecordsLeaveNothingBehind)
{
    // Each record breaks in a different way. Version 3 needs two words after the type, and the
    // chunk in the third case holds exactly two, so a reader running on into the chunk would
    // wrongly find its groups and shadow flag there. 0x7FC00000 is the bit pattern of a float NaN.
    // 1e30 is a finite float, but far too large for an angle counted in 4096ths of a turn.
    struct Case
    {
        const char* what;
        std::string record;
        const char* report;
    } cases[] = {
        {"a later version", "asset LGHT Bad version=5\n" + kPositionDirection + kColoursToType + "data u32:1 u32:1\n",
         "Light asset version number 5 unrecognised"},
        {"a record that stops short", "asset LGHT Bad version=3\n" + kPositionDirection + kColoursToType,
         "Light asset 'bad' ends before its record does"},
        {"a short record followed by a chunk",
         "asset LGHT Bad version=3\n" + kPositionDirection + kColoursToType + "chunk CBYT id=1\ndata u32:7 u32:8\n",
         "Light asset 'bad' ends before its record does"},
        {"a position that is not a number",
         "asset LGHT Bad version=1\ndata u32:0x7FC00000 f32:0 f32:0 f32:0 f32:0 f32:1\n" + kColoursToType,
         "not a finite number"},
        {"a cut-off no angle holds",
         "asset LGHT Bad version=1\n" + kPositionDirection +
             "data f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 f32:1e30 f32:0 i32:2\n",
         "not a finite number"},
    };
    for (const Case& k : cases)
    {
        // Reports are cleared for each case so that the counts of exactly one below belong to this
        // load alone.
        m_Reports.Clear();
        tAssetFileImage file("Bad.ast",
                             "set\n" + k.record + "asset LGHT Good version=1\n" + kPositionDirection + kColoursToType);
        tZQAssetPool::Load("Bad", &m_Block, true);
        // Find is called directly because no light is expected, so there is no reference to give
        // back.
        EXPECT_EQ(tZQLight::Find("Bad"), nullptr) << k.what;
        EXPECT_NE(Get("Good"), nullptr) << k.what << ": the next record still loads";
        EXPECT_EQ(m_Reports.Count(k.report), 1) << k.what;
        EXPECT_EQ(m_Reports.Count("while loading asset 'Bad'"), 1) << k.what;
        // Releasing here lets go of this case's Good light, so that the next case has to load its
        // own.
        m_Block.Release();
    }
}

TEST_F(LightAssetTest, AFailedReloadKeepsTheLight)
{
    {
        // The inner scope ends the first file image before a second one is made under the same
        // name, so the reload below reads the cut record.
        tAssetFileImage file("Lamp.ast", "set\nasset LGHT Lamp version=3\n" + kPositionDirection + kColoursToType +
                                             "data u32:0x30 u32:1\n");
        ASSERT_TRUE(tZQAssetPool::Load("Lamp", &m_Block, true));
    }
    // This reference is kept across the reload, unlike one from Get, so the pointer can be
    // compared and read afterwards. It is given back at the end of the test.
    tZQLight* lamp = tZQLight::Find("Lamp");
    ASSERT_NE(lamp, nullptr);
    // The same light again, its record cut after the colours: the light is kept as it was, not half-written.
    tAssetFileImage file("Lamp.ast", "set\nasset LGHT Lamp version=3\n"
                                     "data f32:9 f32:9 f32:9 f32:0 f32:0 f32:1 "
                                     "f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0\n");
    tZQAssetBlock again;
    tZQAssetPool::Load("Lamp", &again, true);
    // The cut record carries position 9, 9, 9 and black colours. Had any of it been written before
    // the shortage was noticed, the checks below would see X as 9 instead of 1 and diffuse red as
    // 0 instead of 0.4.
    EXPECT_EQ(m_Reports.Count("Light asset 'lamp' ends before its record does"), 1);
    EXPECT_EQ(tZQLight::Find("Lamp"), lamp) << "still the same light";
    // Gives back the reference taken by the Find in the check above; the one from the first Find
    // is still held for the reads that follow.
    lamp->DecRef();
    EXPECT_FLOAT_EQ(lamp->GetPosition().X, 1.0f);
    EXPECT_FLOAT_EQ(lamp->GetDiffuse().m_R, 0.4f);
    EXPECT_EQ(lamp->GetUserGroups(), 0x30u);
    lamp->DecRef();
    again.Release();
}

// The stock lights are loaded once, at start-up, and stay loaded for the program's life: the case runs in a fresh
// child process, where they are not loaded yet.
TEST_F(LightAssetTest, StockLightsLoadIntoTheirGroup)
{
    // In the "threadsafe" style googletest starts the test program again for the child and runs
    // this test from its beginning, so lights loaded by earlier tests in the parent are not there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunChecksAndExit(
                    [this]
                    {
                        tAssetFileImage file("Corvane/Lights.ast", "set\nasset LGHT Sun version=3\n" + kPositionDirection + kColoursToType +
                                                                       "data u32:1 u32:1\n");
                        tZQAssetGroup* pBefore = tZQAssetPool::GetCurrentGroup();
                        tZQLight::Initialise();
                        EXPECT_EQ(tZQAssetPool::GetCurrentGroup(), pBefore) << "back in the group that was current";
                        EXPECT_EQ(tZQLight::Find("Sun"), nullptr) << "not in the current group";
                        // Find looks in the current group, so the stock group has to be made
                        // current before the light can be reached by name.
                        ASSERT_TRUE(tZQAssetPool::SetGroup("//Corvane/Lights"));
                        tZQLight* sun = tZQLight::Find("Sun");
                        ASSERT_NE(sun, nullptr);
                        EXPECT_EQ(sun->GetUserGroups(), 1u);
                        EXPECT_EQ(sun->GetReferenceCount(), 2) << "the stock block's and this test's";
                        sun->DecRef();
                        EXPECT_EQ(m_Reports.All().size(), 0u);
                        // The stock lights stay loaded for the program's life.
                    }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(LightAssetTest, ALoadedLightEntersTheFrame)
{
    tAssetFileImage file("Scene.ast", "set\nasset LGHT Lamp version=1\n" + kPositionDirection +
                                          "data f32:0 f32:0 f32:0 f32:1 f32:1 f32:1 f32:0 f32:0 f32:0 "
                                          "f32:1 f32:0 f32:0.01 f32:0 f32:0 i32:1\n");
    ASSERT_TRUE(tZQAssetPool::Load("Scene", &m_Block, true));
    tZQLight* lamp = Get("Lamp");
    ASSERT_NE(lamp, nullptr);
    // The scene graph reaches the light through its asset.
    tZQAsset* asset = lamp;
    tZQWorldProcessAPI* api = asset->GetProcessAPI();
    // The cast matters because the process interface is a base of the light, and a base pointer
    // may differ in address from the asset pointer. Both sides have to be the same type for the
    // comparison to mean anything.
    ASSERT_EQ(api, static_cast<tZQWorldProcessAPI*>(lamp));
    EXPECT_EQ(api->GetAsset(), asset);
    EXPECT_EQ(api->GetStackSize(), 1);
    EXPECT_EQ(api->GetStack(), lamp->GetMatrix());
    EXPECT_EQ(api->Process(nullptr, ZQCULL_UNSCISSORED), 1);
    ASSERT_EQ(tZQLight::GetNumSceneLights(), 1);
    EXPECT_EQ(tZQLight::GetSceneLight(0)->m_pLight, lamp);
    // The range is where intensity has fallen to 0.01: 1 / (1 + 0.01 * d * d) = 0.01 gives d * d =
    // 9900, so d is about 99.499, within the tolerance of 99.5.
    EXPECT_NEAR(tZQLight::GetSceneLight(0)->m_Range, 99.5f, 0.01f);
    // An object 10 away from the light's near surface is lit at 1 / (1 + 0.01 * 100).
    tZQCullSphere sphere;
    // The light stands at (1, 2, 3), so the centre is 12 away along Y. Taking off the radius of 2
    // leaves the distance of 10 that the intensity is worked out from.
    sphere.m_Centre = zqvector(1, 2 + 12, 3);
    sphere.m_Radius = 2;
    tZQLight::tLightInfo* chosen[2];
    ASSERT_EQ(tZQLight::GetLights(&sphere, 2, chosen, 0xFFFFFFFFu), 1);
    EXPECT_FLOAT_EQ(chosen[0]->m_Intensity, 0.5f);
}
} // namespace
