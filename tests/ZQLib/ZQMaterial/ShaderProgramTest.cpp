// The TEV programs of the built-in shader kinds as a material's first pass sends them, read back from the GX state
// after ApplyPass: each stage's coordinate generator, texture, colour channel, inputs and output, the UV sets that
// effects in one pass share, the half konstant of BUMP, REFLECTIONMASK's second register, the specular lookup and
// its masks, and the material's own specular stage.
#include "MaterialTestSupport.h"

namespace
{
constexpr int kNone = -1;
// The maps a stage may read: the material's four bitmaps, then the specular lookup.
enum tMap
{
    MAP_A,
    MAP_B,
    MAP_C,
    MAP_D,
    MAP_SPECULAR,
};

// What one stage reads and does. Gen: none, or the generator's type, source, matrix and post matrix.
struct tStageWant
{
    int Type; // kNone: no coordinate
    int Src;
    uint32_t Mtx;
    uint32_t PostMtx;
    int Map; // kNone: no texture
    int Channel;
    GXHostTevInput Colour;
    GXHostTevInput Alpha;
    int ColourOp, ColourClamp, ColourReg;
    int KColour; // kNone: not looked at
};

constexpr GXHostTevInput C(int a, int b, int c, int d)
{
    return {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
}

// A UV set through the identity.
constexpr tStageWant UV(int set, int map, int channel, GXHostTevInput colour, GXHostTevInput alpha, int reg = GX_TEVPREV)
{
    return {GX_TG_MTX2x4, static_cast<int>(GX_TG_TEX0) + set, GX_IDENTITY, GX_PTIDENTITY, map, channel, colour, alpha, GX_TEV_ADD, 1, reg,
            kNone};
}

// The modulate preset on the first stage: previous colour and alpha are the rasterised ones.
constexpr GXHostTevInput kModC = C(GX_CC_ZERO, GX_CC_RASC, GX_CC_TEXC, GX_CC_ZERO);
constexpr GXHostTevInput kModA = C(GX_CA_ZERO, GX_CA_RASA, GX_CA_TEXA, GX_CA_ZERO);
// An additive blend stage after the first: texture colour plus the previous colour.
constexpr GXHostTevInput kAddC = C(GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
constexpr GXHostTevInput kAddA = C(GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO);
// The masks' stages: the previous colour plus a register weighted by the mask texture.
constexpr GXHostTevInput kMaskC1 = C(GX_CC_ZERO, GX_CC_C1, GX_CC_TEXC, GX_CC_CPREV);
constexpr GXHostTevInput kMaskC0 = C(GX_CC_ZERO, GX_CC_C0, GX_CC_TEXC, GX_CC_CPREV);
constexpr GXHostTevInput kKeepA = C(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
// The specular lookup: channel 1 times the lookup texture added to d, through the normal and the specular matrix.
constexpr tStageWant Lookup(int d, int reg, bool first)
{
    return {GX_TG_MTX2x4,
            GX_TG_NRM,
            GX_TEXMTX0,
            GX_PTIDENTITY,
            MAP_SPECULAR,
            GX_COLOR1A1,
            C(GX_CC_ZERO, GX_CC_RASC, GX_CC_TEXC, d),
            C(first ? GX_CA_RASA : GX_CA_APREV, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO),
            GX_TEV_ADD,
            1,
            reg,
            kNone};
}
constexpr long kAdd = tMaterialBlend::BLEND_ADDITIVE;

struct tProgramCase
{
    const char* Name;
    std::vector<tEffectSpec> Effects;
    std::vector<tStageWant> Stages;
    const char* Report = nullptr; // a report the build must give
    uint32_t Specular = 0;
};

std::string PrintCase(const ::testing::TestParamInfo<tProgramCase>& info)
{
    return info.param.Name;
}

const tProgramCase kPrograms[] = {
    {"Untextured",
     {{"UNTEXTURED", {}}},
     {{kNone, 0, 0, 0, kNone, GX_COLOR0A0, C(GX_CC_RASC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO),
       C(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA), GX_TEV_ADD, 1, GX_TEVPREV, kNone}}},
    {"Textured", {{"Textured", {MaterialTest::A}}}, {UV(0, MAP_A, GX_COLOR0A0, kModC, kModA)}},
    {"TexturedQ", {{"texturedq", {MaterialTest::A}}}, {UV(0, MAP_A, GX_COLOR0A0, kModC, kModA)}},
    {"Reflection",
     {{"REFLECTION", {MaterialTest::A}, {kAdd, 0}}},
     {{GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX1, GX_PTTEXMTX0, MAP_A, GX_COLOR0A0,
       C(GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC), C(GX_CA_ZERO, GX_CA_RASA, GX_CA_TEXA, GX_CA_ZERO),
       GX_TEV_ADD, 1, GX_TEVPREV, kNone}}},
    // The reflection stage writes the second register, which the mask stage adds weighted by its texture.
    {"ReflectionMask",
     {{"REFLECTION", {MaterialTest::A}, {kAdd, 0}}, {"REFLECTIONMASK", {MaterialTest::B}}},
     {{GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX1, GX_PTTEXMTX0, MAP_A, GX_COLOR0A0,
       C(GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC), C(GX_CA_ZERO, GX_CA_RASA, GX_CA_TEXA, GX_CA_ZERO),
       GX_TEV_ADD, 1, GX_TEVREG1, kNone},
      UV(0, MAP_B, GX_COLOR_NULL, kMaskC1, kKeepA)}},
    // Half the height plus, then half the height at the shifted coordinates minus, with the fixed half konstant.
    {"Bump",
     {{"BUMP", {MaterialTest::A}}},
     {{GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_PTIDENTITY, MAP_A, GX_COLOR0A0,
       C(GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_RASC), C(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO),
       GX_TEV_ADD, 0, GX_TEVPREV, GX_TEV_KCSEL_1_2},
      {GX_TG_BUMP0, GX_TG_TEXCOORD0, GX_IDENTITY, GX_PTIDENTITY, MAP_A, GX_COLOR_NULL,
       C(GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV), C(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO),
       GX_TEV_SUB, 1, GX_TEVPREV, GX_TEV_KCSEL_1_2}}},
    {"DualPass",
     {{"DUALPASS", {MaterialTest::A, MaterialTest::B}, {kAdd, 0, kAdd, 0}}},
     {UV(0, MAP_A, GX_COLOR0A0, kModC, kModA), UV(1, MAP_B, GX_COLOR0A0, kAddC, kAddA)}},
    {"TriPass",
     {{"TRIPASS", {MaterialTest::A, MaterialTest::B, MaterialTest::C}, {kAdd, 0, kAdd, 0, kAdd, 0}}},
     {UV(0, MAP_A, GX_COLOR0A0, kModC, kModA), UV(1, MAP_B, GX_COLOR0A0, kAddC, kAddA),
      UV(2, MAP_C, GX_COLOR0A0, kAddC, kAddA)}},
    {"QuadPass",
     {{"QUADPASS",
       {MaterialTest::A, MaterialTest::B, MaterialTest::C, MaterialTest::D},
       {kAdd, 0, kAdd, 0, kAdd, 0, kAdd, 0}}},
     {UV(0, MAP_A, GX_COLOR0A0, kModC, kModA), UV(1, MAP_B, GX_COLOR0A0, kAddC, kAddA),
      UV(2, MAP_C, GX_COLOR0A0, kAddC, kAddA), UV(3, MAP_D, GX_COLOR0A0, kAddC, kAddA)}},
    // Self-illumination reads the UV set of the effect before.
    {"SelfIlluminationAfterTextured",
     {{"TEXTURED", {MaterialTest::A}}, {"SELFILLUMINATION", {MaterialTest::B}, {kAdd, 0}}},
     {UV(0, MAP_A, GX_COLOR0A0, kModC, kModA), UV(0, MAP_B, GX_COLOR_NULL, kAddC, kAddA)}},
    // With no effect before, the first UV set.
    {"SelfIlluminationFirst",
     {{"SELFILLUMINATION", {MaterialTest::B}, {kAdd, 0}}},
     {UV(0, MAP_B, GX_COLOR_NULL, C(GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC),
         C(GX_CA_ZERO, GX_CA_RASA, GX_CA_TEXA, GX_CA_ZERO))}},
    {"DepthShader",
     {{"DEPTHSHADER", {}}},
     {{kNone, 0, 0, 0, kNone, GX_COLOR0A0, C(GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO),
       C(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA), GX_TEV_ADD, 1, GX_TEVPREV, GX_TEV_KCSEL_1_8}}},
    {"SpecularMask",
     {{"SPECULARMASK", {MaterialTest::A}}},
     {Lookup(GX_CC_ZERO, GX_TEVREG0, true), UV(0, MAP_A, GX_COLOR1A1, kMaskC0, kKeepA)}},
    // The duplicate reads the mask through the UV set of the effect before.
    {"SpecularMaskDupAfterTextured",
     {{"TEXTURED", {MaterialTest::A}}, {"SPECULARMASKDUP", {MaterialTest::B}}},
     {UV(0, MAP_A, GX_COLOR0A0, kModC, kModA), Lookup(GX_CC_ZERO, GX_TEVREG0, false),
      UV(0, MAP_B, GX_COLOR1A1, kMaskC0, kKeepA)}},
    // First, it has no set before: reported, it takes set 0 and moves the count on, so a textured effect after it
    // reads set 1.
    {"SpecularMaskDupFirst",
     {{"SPECULARMASKDUP", {MaterialTest::B}}, {"TEXTURED", {MaterialTest::A}}},
     {Lookup(GX_CC_ZERO, GX_TEVREG0, true), UV(0, MAP_B, GX_COLOR1A1, kMaskC0, kKeepA),
      UV(1, MAP_A, GX_COLOR0A0, C(GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO), kAddA)},
     "No Previous texture coordinates to use"},
    // Two textured effects read sets 0 and 1; a reflection between them reads normals and takes no set.
    {"TexturedReflectionTextured",
     {{"TEXTURED", {MaterialTest::A}}, {"REFLECTION", {MaterialTest::B}, {kAdd, 0}}, {"TEXTURED", {MaterialTest::C}}},
     {UV(0, MAP_A, GX_COLOR0A0, kModC, kModA),
      {GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX1, GX_PTTEXMTX0, MAP_B, GX_COLOR0A0, kAddC, kAddA, GX_TEV_ADD, 1,
       GX_TEVPREV, kNone},
      UV(1, MAP_C, GX_COLOR0A0, C(GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO), kAddA)}},
    // A bump whose UV stream stands before the sets used so far (here first of its list) moves the count on by one.
    {"BumpAfterTwoTextured",
     {{"TEXTURED", {MaterialTest::A}},
      {"TEXTURED", {MaterialTest::B}},
      {"BUMP", {MaterialTest::C}, {}, {tZQMaterial::DATA_UV}},
      {"TEXTURED", {MaterialTest::D}}},
     {UV(0, MAP_A, GX_COLOR0A0, kModC, kModA),
      UV(1, MAP_B, GX_COLOR0A0, C(GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO), kAddA),
      {GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_PTIDENTITY, MAP_C, GX_COLOR0A0,
       C(GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV), C(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO),
       GX_TEV_ADD, 0, GX_TEVPREV, GX_TEV_KCSEL_1_2},
      {GX_TG_BUMP0, GX_TG_TEXCOORD0, GX_IDENTITY, GX_PTIDENTITY, MAP_C, GX_COLOR_NULL,
       C(GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV), C(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO),
       GX_TEV_SUB, 1, GX_TEVPREV, GX_TEV_KCSEL_1_2},
      UV(3, MAP_D, GX_COLOR0A0, C(GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO), kAddA)}},
    // No specular effect and a highlight colour: the material's own lookup, added to the previous colour.
    {"OwnSpecularLookup",
     {{"TEXTURED", {MaterialTest::A}}},
     {UV(0, MAP_A, GX_COLOR0A0, kModC, kModA), Lookup(GX_CC_CPREV, GX_TEVPREV, false)},
     nullptr,
     0x01000000},
    // A highlight colour of only alpha adds none.
    {"NoLookupForAlphaOnlySpecular", {{"TEXTURED", {MaterialTest::A}}},
     {UV(0, MAP_A, GX_COLOR0A0, kModC, kModA)}, nullptr, 0x000000FF},
};

class ShaderProgramTest : public MaterialTest, public ::testing::WithParamInterface<tProgramCase>
{
};

TEST_P(ShaderProgramTest, FirstPassSendsTheKindsProgram)
{
    const tProgramCase& c = GetParam();
    tWIIMaterial* pMaterial = Make(c.Name, c.Effects, c.Specular);
    ASSERT_NE(pMaterial, nullptr);
    ASSERT_GE(pMaterial->GetNumPasses(), 1);
    if (c.Report != nullptr)
        EXPECT_EQ(m_Reports.Count(c.Report), 1) << c.Report;
    else
        EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();

    tWIIModel model;
    msmatrix modelView = *ZQMatrix_GetUnity();
    pMaterial->ApplyPass(0, 0, &model, &modelView, false);
    const GXHostState& st = GXHost_GetState();
    tTEV* pPass = pMaterial->GetPass(0);
    const tWIIBitmap* maps[] = {Bitmap(A), Bitmap(B), Bitmap(C), Bitmap(D), Specular()};
    ASSERT_EQ(st.numTevStages, c.Stages.size());
    for (size_t s = 0; s < c.Stages.size(); ++s)
    {
        SCOPED_TRACE("stage " + std::to_string(s));
        const tStageWant& w = c.Stages[s];
        const GXHostTevStage& t = st.tev[s];
        if (w.Type == kNone)
            EXPECT_EQ(t.texCoord, GX_TEXCOORD_NULL);
        else
        {
            ASSERT_LT(t.texCoord, st.numTexGens);
            const GXHostTexGen& g = st.texGen[t.texCoord];
            EXPECT_EQ(g.type, w.Type);
            EXPECT_EQ(g.src, w.Src);
            EXPECT_EQ(g.mtx, w.Mtx);
            EXPECT_EQ(g.postMtx, w.PostMtx);
            EXPECT_EQ(g.normalize, w.Type == GX_TG_MTX3x4 ? 1 : 0);
        }
        if (w.Map == kNone)
            EXPECT_EQ(t.texMap & 0xFF, GX_TEXMAP_NULL & 0xFF);
        else
        {
            ASSERT_LT(t.texMap, pPass->GetNumTextures());
            EXPECT_EQ(pPass->GetTexture(t.texMap), maps[w.Map]) << "map " << w.Map;
        }
        EXPECT_EQ(t.channel, w.Channel);
        EXPECT_EQ((std::vector<int>{t.colorIn.a, t.colorIn.b, t.colorIn.c, t.colorIn.d}),
                  (std::vector<int>{w.Colour.a, w.Colour.b, w.Colour.c, w.Colour.d}));
        EXPECT_EQ((std::vector<int>{t.alphaIn.a, t.alphaIn.b, t.alphaIn.c, t.alphaIn.d}),
                  (std::vector<int>{w.Alpha.a, w.Alpha.b, w.Alpha.c, w.Alpha.d}));
        EXPECT_EQ(t.colorOp.op, w.ColourOp);
        EXPECT_EQ(t.colorOp.clamp, w.ColourClamp);
        EXPECT_EQ(t.colorOp.reg, w.ColourReg);
        EXPECT_EQ(t.alphaOp.reg, w.ColourReg);
        if (w.KColour != kNone)
        {
            EXPECT_EQ(t.kcsel, w.KColour);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ShaderProgramTest, ::testing::ValuesIn(kPrograms), PrintCase);

} // namespace
