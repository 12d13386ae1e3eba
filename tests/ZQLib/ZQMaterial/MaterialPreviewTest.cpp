// The asset browser's text for a material and for one effect chunk: the lines in order, the cull mode's words, the
// maps of the slots that hold one, a blend line pair per map, and the streams up to the end of the list.
#include "MaterialTestSupport.h"

namespace
{
// PreviewLines hands over one line per call together with the caller's pointer. The lambda
// captures nothing, so it reaches the vector through that pointer, and push_back copies the text
// into a std::string, so the result doesn't depend on how long the caller's text lives.
std::vector<std::string> Lines(const tZQMaterial& rMaterial)
{
    std::vector<std::string> lines;
    rMaterial.PreviewLines(
        [](void* p, const char* pText) { static_cast<std::vector<std::string>*>(p)->push_back(pText); }, &lines);
    return lines;
}

// The same collection for one effect, whose lines carry other labels than the material's: "Shader
// name:" here, an indented "Shader '...'" there.
std::vector<std::string> Lines(const tZQMaterial::tEffect& rEffect)
{
    std::vector<std::string> lines;
    rEffect.PreviewLines(
        [](void* p, const char* pText) { static_cast<std::vector<std::string>*>(p)->push_back(pText); }, &lines);
    return lines;
}

using MaterialPreviewTest = MaterialTest;

TEST_F(MaterialPreviewTest, TheMaterialsSettingsThenEachEffect)
{
    // The specular argument of 0 gives the 0x00000000 line below. The second effect has no maps,
    // so its block ends after the shader line.
    tWIIMaterial* pMaterial = Make("Shown", {{"TEXTURED", {A, B}}, {"UNTEXTURED", {}}}, /*specular*/ 0);
    ASSERT_NE(pMaterial, nullptr);
    pMaterial->SetAmbient(0x10203040);
    pMaterial->SetDiffuse(0xFFFFFFFF);
    // Floats in this list have one decimal. 0.25 is exact in binary, a tie that comes out as 0.2,
    // not 0.3; 1.33 becomes 1.3.
    pMaterial->SetShininess(0.25f);
    pMaterial->SetSpecularPower(1.5f);
    pMaterial->SetIndexOfRefraction(1.33f);
    pMaterial->SetSortIndex(7);
    pMaterial->SetCullMode(tZQMaterial::CULL_CW);
    // Comparing the whole vector also catches a missing, extra or swapped line. Shader and map
    // names are expected in lower case, and the maps without their "//Mat/" path.
    EXPECT_EQ(Lines(*pMaterial), (std::vector<std::string>{
                                     "Num Effects:\t\t\t2",
                                     "Ambient col:\t\t\t0x10203040",
                                     "Diffuse col:\t\t\t0xffffffff",
                                     "Specular col:\t\t\t0x00000000",
                                     "Shininess:\t\t\t\t0.2",
                                     "Specular Power:\t\t1.5",
                                     "Index of Refraction:\t1.3",
                                     "Sort Index:\t\t\t7",
                                     "Cull mode:\t\tClockwise",
                                     "Effect 0:",
                                     "\t\tShader 'textured'",
                                     "\t\tMap 0 'a'",
                                     "\t\tMap 1 'b'",
                                     "Effect 1:",
                                     "\t\tShader 'untextured'",
                                 }));

    // Only CULL_NONE and CULL_CW have words of their own; CULL_INVALID and an arbitrary 42 read as
    // counter-clockwise.
    struct Row
    {
        long Mode;
        const char* Line;
    } rows[] = {
        {tZQMaterial::CULL_NONE, "Cull mode:\t\tNone"},
        {tZQMaterial::CULL_CW, "Cull mode:\t\tClockwise"},
        {tZQMaterial::CULL_CCW, "Cull mode:\t\tCounter-clockwise"},
        {tZQMaterial::CULL_INVALID, "Cull mode:\t\tCounter-clockwise"},
        {42, "Cull mode:\t\tCounter-clockwise"},
    };
    for (const Row& r : rows)
    {
        pMaterial->SetCullMode(r.Mode);
        // Index 8 is the cull line: eight settings come before it, from the effect count to the
        // sort index.
        EXPECT_EQ(Lines(*pMaterial)[8], r.Line) << r.Mode;
    }

    // Drawn, the lines move Y down.
    float x = 20.0f, y = 30.0f;
    pMaterial->Preview(x, y);
    EXPECT_GT(y, 30.0f);
    EXPECT_EQ(x, 20.0f);
    tZQMaterial::ReleasePreview();
}

TEST_F(MaterialPreviewTest, AnEffectsShaderMapsBlendsAndStreams)
{
    // Blends are {type, value in 1/256} pairs, so 128 shows as 0.50 and 64 as 0.25. Make adds the
    // closing {0, 0} and DATA_END; DATA_NONE is an ordinary entry and still gets a line.
    tWIIMaterial* pMaterial =
        Make("Layers", {{"TRIPASS",
                         {A, B, C},
                         {tMaterialBlend::BLEND_ADDITIVE, 128, tMaterialBlend::BLEND_MODULATE, 64,
                          tMaterialBlend::BLEND_AVERAGED, 256},
                         {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_UV, tZQMaterial::DATA_RGBA,
                          tZQMaterial::DATA_NORMXYZ, tZQMaterial::DATA_BUMPMATRIX, tZQMaterial::DATA_TANXYZFLIP,
                          tZQMaterial::DATA_NONE}}});
    ASSERT_NE(pMaterial, nullptr);
    tWIIMaterial::tEffect* pEffect = pMaterial->GetEffect(0);
    ASSERT_NE(pEffect, nullptr);
    // Maps in slots 0 and 2: two map lines, and the blends of entries 0 and 1.
    pEffect->SetBitmap(1, nullptr);
    // Blend entries go by the number of maps left, not by slot: map 2 stands beside entry 1, and
    // the averaged third entry isn't shown. Stream IDs count per kind, hence UV 0 and 1.
    EXPECT_EQ(Lines(*pEffect), (std::vector<std::string>{
                                   "Shader name:\ttripass",
                                   "Map 0 name:\ta",
                                   "Map 2 name:\tc",
                                   "Blend 0 type:\tAdditive",
                                   "Blend 0 value:\t0.50",
                                   "Blend 1 type:\tI have no idea",
                                   "Blend 1 value:\t0.25",
                                   "Stream 0:\tDATA_POSXYZ",
                                   "Stream 1:\tDATA_UV (ID:0)",
                                   "Stream 2:\tDATA_UV (ID:1)",
                                   "Stream 3:\tDATA_RGBA (ID:0)",
                                   "Stream 4:\tDATA_NORMXYZ (ID:0)",
                                   "Stream 5:\tDATA_BUMPMAT (ID:0)",
                                   "Stream 6:\tDATA_TANXYZFLIP (ID:0)",
                                   "Stream 7:\tDATA_NONE",
                               }));

    // Every blend type's words; without a shader the name is "None".
    const char* const names[] = {"None",     "Additive",     "Subtractive",    "Averaged",      "Blended",
                                 "Lightmap", "Modulate add", "I have no idea", "I have no idea"};
    for (int type = 0; type <= 8; ++type)
    {
        pEffect->SetBlend(0, static_cast<tZQMaterial::tBlend>(type), 1.0f);
        // Index 3 follows the shader name and two map lines, so it holds only while slot 1 stays
        // empty.
        EXPECT_EQ(Lines(*pEffect)[3], std::string("Blend 0 type:\t") + names[type]) << type;
    }
    pEffect->SetShader(nullptr);
    EXPECT_EQ(Lines(*pEffect)[0], "Shader name:\tNone");
    // Index 10 comes after nine settings lines and "Effect 0:". The change made through pEffect
    // shows here because it points at the material's own effect.
    EXPECT_EQ(Lines(*pMaterial)[10], "\t\tShader 'None'");
}
} // namespace
