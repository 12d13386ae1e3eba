// Shader scripts: the constant names, which file a shader name reads, documents that are not what they should be,
// every element's effect on the pass (read back from what applying the pass sends), the context rules, the limits
// of a pass, texture entries bound by a material, the scripts a material selects by name, the names from data that
// must stay inside "MShader/", and the scripts of data/MShader.
#include "MaterialTestSupport.h"
#include "ShaderScriptCases.h"

#include <tinyxml2.h>

#include <filesystem>
#include <set>

namespace
{
// Fixture for script tests. It adds in-memory script files and the installed script parser to the
// material tests' set-up. A test registers a script, lets a shader or a material read it, then
// compares the passes that result and the reports collected in m_Reports.
class ShaderScriptTest : public MaterialTest
{
  protected:
    // The base set-up runs first and the parser is installed after it, before the test body makes
    // its first scripted shader.
    void SetUp() override
    {
        MaterialTest::SetUp();
        tWIIShaderParser::Install();
    }
    // The base class tears down first, then what it leaves in the pool is released. In the
    // predicate the type test stands before the cast, so IsScripted is asked of shaders and not of
    // other assets.
    void TearDown() override
    {
        MaterialTest::TearDown();
        // Scripted shaders that materials made stay in "//Corvane"; the next test's script of the same name must
        // be read afresh.
        ForceReleaseAssets(
            [](const tZQAsset& a)
            { return a.GetTypeID() == tZQShader::TypeID() && static_cast<const tWIIShader&>(a).IsScripted(); });
        // MakeScriptedShader puts its shaders in this group and leaves dropping it to the caller,
        // which for this fixture is here.
        DropAssetGroup("//Shd");
        // The current group is static state shared by the tests, so it goes back to the root
        // whatever group the test ended in.
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }

    // The script as "MShader/MS<name>.tev", read into a new scripted shader.
    tWIIShader* Read(const std::string& name, const std::string& script)
    {
        // The file must be registered before the shader is made, because the script is read during
        // the making: callers look at the passes as soon as this returns. Give each script in a
        // test a name of its own.
        m_Files.Add("MShader/MS" + name + ".tev", script);
        return MakeScriptedShader(name);
    }
    // Sends the pass to the graphics processor as drawing does, from nothing held.
    static const GXHostState& Sent(const tWIIShader& rShader, long Pass)
    {
        // Apply works on a copy, so anything it changes in the object stays out of the shader
        // being tested.
        tTEV copy = rShader.GetPass(Pass)->TEV;
        // SetDirty is static and must come before Apply, so that nothing sent by an earlier pass
        // or test counts as already held. The returned reference is to the host's live state: read
        // it before sending another pass, or the later values show through.
        tTEV::SetDirty();
        copy.Apply();
        return GXHost_GetState();
    }

    // Add registers a pointer into the strings this object holds, so it must outlive the shaders'
    // use of them. As a fixture member it is destroyed after TearDown has run, which is late
    // enough.
    tScriptFiles m_Files;
};

TEST_F(ShaderScriptTest, ConstantNamesAreTheTablesExactly)
{
    // The sizes are taken before any lookup because looking up an unknown name adds an entry.
    // Being exact, they also catch a name added to the parser or dropped from it that no row below
    // mentions.
    tWIIShaderParser parser;
    EXPECT_EQ(parser.GetNumElementNames(), 31u);
    EXPECT_EQ(parser.GetNumConstantNames(), 325u);
    // A constant carries no type, just a number: TEVREG2, KCOLOR3, ITM_2 and CH_ALPHA all read as
    // 3. The parser therefore can't tell from the value that a name belongs to another group. The
    // field is unsigned and 32 bits wide because CULL_ALL has all bits set.
    struct Row
    {
        const char* Name;
        uint32_t Value;
    } rows[] = {
        // One or two of each group, the ends of the ranges, and the names that share a value.
        {"MODULATE", 0},
        {"PASSCLR", 4},
        {"CC_CPREV", 0},
        {"CC_TEXC", 8},
        {"CC_KONST", 14},
        {"CC_ZERO", 15},
        {"CA_TEXA", 4},
        {"CA_ZERO", 7},
        {"TEV_SUB", 1},
        {"TEV_COMP_R8_GT", 8},
        {"TEV_COMP_RGB8_GT", 14},
        {"TEV_COMP_A8_GT", 14},
        {"TEV_COMP_A8_EQ", 15},
        {"TB_SUBHALF", 2},
        {"CS_DIVIDE_2", 3},
        {"FALSE", 0},
        {"TRUE", 1},
        {"ENABLE", 1},
        {"DISABLE", 0},
        {"TEVREG2", 3},
        {"ALWAYS", 7},
        {"NEQUAL", 5},
        {"AOP_XNOR", 3},
        {"TEV_KCSEL_6_8", 2},
        {"TEV_KCSEL_3_4", 2},
        {"TEV_KCSEL_1_8", 7},
        {"TEV_KCSEL_K0", 12},
        {"TEV_KCSEL_K3", 15},
        {"TEV_KCSEL_K0_R", 16},
        {"TEV_KCSEL_K3_A", 31},
        {"TEV_KCSEL_K2_B", 26},
        {"TEV_KASEL_3_4", 2},
        {"TEV_KASEL_K1_G", 21},
        {"TEV_KASEL_K3_A", 31},
        {"KCOLOR3", 3},
        {"ITS_1", 0},
        {"ITS_256", 8},
        {"ITF_3", 3},
        {"ITB_STU", 7},
        {"ITW_256", 1},
        {"ITW_64", 3},
        {"ITW_0", 6},
        {"ITBA_U", 3},
        {"TG_MTX3x4", 0},
        {"TG_BUMP0", 2},
        {"TG_BUMP7", 9},
        {"TG_SRTG", 10},
        {"TG_TANGENT", 3},
        {"TG_TEX0", 4},
        {"TG_TEX7", 11},
        {"TG_TEXCOORD0", 12},
        {"TG_TEXCOORD6", 18},
        {"TG_COLOR1", 20},
        {"TEXMTX0", 30},
        {"TEXMTX1", 33},
        {"TEXMTX9", 57},
        {"IDENTITY", 60},
        {"ITM_OFF", 0},
        {"ITM_2", 3},
        {"ITM_S0", 5},
        {"ITM_T2", 11},
        {"TEVSTAGE15", 15},
        {"INDTEXSTAGE3", 3},
        {"TEXCOORD7", 7},
        {"TEXCOORD_NULL", 255},
        {"TEXMAP_NULL", 255},
        {"COLOR0A0", 4},
        {"COLOR1A1", 5},
        {"COLOR_ZERO", 6},
        {"ALPHA_BUMPN", 8},
        {"COLOR_NULL", 255},
        {"BM_SUBTRACT", 3},
        {"BL_INVDSTALPHA", 7},
        {"LO_COPY", 3},
        {"LO_SET", 15},
        {"PTTEXMTX0", 64},
        {"PTTEXMTX19", 121},
        {"PTIDENTITY", 125},
        {"MTX2x4", 1},
        {"CH_ALPHA", 3},
        {"TEV_SWAP3", 3},
        {"CULL_NONE", 0},
        {"CULL_FRONT", 1},
        {"CULL_BACK", 2},
        {"CULL_ALL", 0xFFFFFFFFu},
        {"Texture0", 0},
        {"Texture7", 7},
        {"Specular", 8},
        // Letter case counts, and graphics names the table does not hold read as 0.
        {"texmtx1", 0},
        {"cc_texc", 0},
        {"Cull_Back", 0},
        {"SPECULAR", 0},
        {"CC_TEXRRR", 0},
        {"TEV_KCSEL_1_2", 0},
        {"TEV_KASEL_1", 0},
        {"ITW_128", 0},
        {"COLOR0", 0},
        {"ALPHA1", 0},
        {"ALPHA_BUMP", 0},
        {"BL_SRCCLR", 0},
        {"BL_INVSRCCLR", 0},
        {"GX_TEXMTX1", 0},
        {"", 0},
    };
    // The last fifteen rows, from "texmtx1" to the empty name, are unknown, which is where the 15
    // below comes from. Another unknown name in the table raises that number; another known one
    // leaves it alone.
    for (const Row& r : rows)
        EXPECT_EQ(parser.LookUpConstant(r.Name), r.Value) << r.Name;
    // Each unknown name looked up is remembered with 0; the table is this parser's alone.
    EXPECT_EQ(parser.GetNumConstantNames(), 325u + 15u);
    EXPECT_EQ(tWIIShaderParser().GetNumConstantNames(), 325u);
}

TEST_F(ShaderScriptTest, AttributeTextReadsAsNumbersAndColours)
{
    tWIIShaderParser parser;
    tinyxml2::XMLDocument document;
    document.Parse("<E/>");
    // The document owns this element, so it must live as long as the pointer is used. One element
    // serves all rows: SetAttribute overwrites "v", and the three readers then see the same text.
    tinyxml2::XMLElement* pElement = document.FirstChildElement();
    ASSERT_NE(pElement, nullptr);
    struct Row
    {
        const char* Text;
        // Reading stops at the first character that can't continue a whole number, so "12abc"
        // gives 12 and "+3.75" gives 3. Text with no leading number gives 0, and a value beyond 32
        // bits is held at the nearest limit instead of wrapping.
        int32_t Integer;
        float Number;
        // Red, green and blue take two characters each, and alpha is FF. "12abc" splits into 12,
        // ab and c, giving 12 AB 0C. "-7" is a single field of minus seven, whose low 8 bits are
        // F9. "+3.75" gives 3 from "+3", then 0 from ".7", which is no hexadecimal number.
        uint32_t Colour;
    } rows[] = {
        {"FF8000", 0, 0.0f, 0xFF8000FFu},
        {"FF80", 0, 0.0f, 0xFF8000FFu},
        {"12abc", 12, 12.0f, 0x12AB0CFFu},
        {"-7", -7, -7.0f, 0xF90000FFu}, // a hexadecimal field may carry a sign
        {"+3.75", 3, 3.75f, 0x030000FFu},
        {"", 0, 0.0f, 0x000000FFu},
        {"words", 0, 0.0f, 0x000000FFu},
        {"99999999999", INT32_MAX, 99999999999.0f, 0x999999FFu},
        {"-99999999999", INT32_MIN, -99999999999.0f, 0xF79999FFu},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(std::string("'") + r.Text + "'");
        pElement->SetAttribute("v", r.Text);
        EXPECT_EQ(parser.ReadInteger(pElement, "v"), r.Integer);
        EXPECT_EQ(parser.ReadFloat(pElement, "v"), r.Number);
        EXPECT_EQ(parser.ReadColour(pElement, "v"), r.Colour);
    }
    // A missing attribute is reported and reads as 0 (a colour as opaque black).
    m_Reports.Clear();
    // The element holds "v" and no "w", so these three reads all miss. The count below is exactly
    // one report for each of them and rises if another read of "w" is added here.
    EXPECT_EQ(parser.ReadInteger(pElement, "w"), 0);
    EXPECT_EQ(parser.ReadColour(pElement, "w"), 0x000000FFu);
    EXPECT_EQ(parser.ReadConstant(pElement, "w"), 0u);
    EXPECT_EQ(m_Reports.Count("w variable not set: corrupt script file?"), 3);
}

TEST_F(ShaderScriptTest, TheMSNameComesBeforeThePlainName)
{
    // One pass under the prefixed name, two under the plain one.
    const std::string prefixed = "<WiiShader><Pass/></WiiShader>";
    // The different pass counts tell which file was read: the row that has both files expects 1,
    // so the prefixed one must have won.
    const std::string plain = "<WiiShader><Pass/><Pass/></WiiShader>";
    struct Row
    {
        const char* Name;
        bool Prefixed, Plain;
        long Passes;
        // Null means the read must be silent, which includes the row where just the plain file
        // exists: missing the prefixed file is no error by itself. When both are missing, the path
        // reported is the plain one.
        const char* Report;
    } rows[] = {
        {"both", true, true, 1, nullptr},
        {"prefixedonly", true, false, 1, nullptr},
        {"plainonly", false, true, 2, nullptr},
        {"nowhere", false, false, 0, "Error loading file 'MShader/nowhere.tev'"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.Name);
        m_Reports.Clear();
        if (r.Prefixed)
            m_Files.Add(std::string("MShader/MS") + r.Name + ".tev", prefixed);
        if (r.Plain)
            m_Files.Add(std::string("MShader/") + r.Name + ".tev", plain);
        tWIIShader* pShader = MakeScriptedShader(r.Name);
        // A missing file still gives a shader, marked as scripted and with no passes, so callers
        // can't take a non-null result as proof that the script was found.
        ASSERT_NE(pShader, nullptr);
        EXPECT_TRUE(pShader->IsScripted());
        EXPECT_EQ(pShader->GetNumPasses(), r.Passes);
        if (r.Report != nullptr)
        {
            EXPECT_EQ(m_Reports.Count(r.Report), 1);
            EXPECT_EQ(m_Reports.Count(std::string("Unsupported shader type '") + r.Name + "'"), 1);
            // The reserved pass stays claimed.
            EXPECT_EQ(pShader->GetNumAllocatedPasses(), 1);
        }
        else
        {
            // The text after << is evaluated only when the check fails, and then the list has at
            // least one entry, so front() is not called on an empty list. The same form is used
            // throughout these tests.
            EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
        }
    }
}

TEST_F(ShaderScriptTest, DocumentsThatAreNotScriptsGiveWhatTheyHold)
{
    struct Row
    {
        const char* Name;
        const char* Script;
        // Unknown elements are walked through, not cut off: in "unknownwrapper" one Pass is found
        // inside Foo and one beside it, giving 2. Names match by letter case, so "lowercase"
        // counts Pass and not pass. "badattribute" gives 0 although its first Pass is well formed,
        // because the whole document is refused before any element is acted on.
        long Passes;
    } rows[] = {
        {"empty", "", 0},
        {"text", "just words, no elements", 0},
        {"declaration", "<?xml version=\"1.0\"?><!-- nothing --><WiiShader/>", 0},
        {"rootpass", "<Pass><TevStage/></Pass>", 1},
        {"unknownwrapper", "<Shader><Foo><Pass/></Foo><Bar/><Pass/></Shader>", 2},
        {"lowercase", "<wiishader><pass/><Pass/></wiishader>", 1},
        {"textaround", "<WiiShader>a<Pass>b<!-- c --></Pass>d</WiiShader>", 1},
        // A document the reader refuses part-way gives no elements.
        {"unclosed", "<WiiShader><Pass><TevStage/>", 0},
        {"badattribute", "<WiiShader><Pass/><Pass mode=unquoted/></WiiShader>", 0},
        // Top-level siblings are walked like any others.
        {"twotops", "<Pass/><Pass/>", 2},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.Name);
        m_Reports.Clear();
        tWIIShader* pShader = Read(r.Name, r.Script);
        ASSERT_NE(pShader, nullptr);
        EXPECT_EQ(pShader->GetNumPasses(), r.Passes);
        // A script that can be read is never an unsupported shader.
        EXPECT_EQ(m_Reports.Count("Unsupported shader type"), 0);
    }
}

TEST_F(ShaderScriptTest, EveryElementSetsItsState)
{
    // The order of stages matters. An empty TevStage comes first, so the detailed one is index 1
    // and an element landing in the wrong stage shows up. The last TevStage follows an IndTexStage
    // and must make a TEV stage active again, or its TevOp would be skipped. Elements are nested
    // in their stages here, while the context cases also put them after a closed one.
    const std::string script = R"(<WiiShader>
  <CullMode mode="CULL_FRONT"/>
  <Pass>
    <AlphaCompare comp0="GREATER" ref0="300" op="AOP_OR" comp1="LESS" ref1="-1"/>
    <AlphaUpdate update_enable="ENABLE"/>
    <ColorUpdate update_enable="DISABLE"/>
    <BlendMode type="BM_LOGIC" src_factor="BL_DSTALPHA" dst_factor="BL_INVSRCALPHA" op="LO_XOR"/>
    <DstAlpha enable="TRUE" alpha="129"/>
    <ZMode compare_enable="TRUE" func="GEQUAL" update_enable="FALSE"/>
    <KColor colour="FF8000"/>
    <KColor colour="FF80"/>
    <TexCoord func="TG_MTX3x4" src_param="TG_NRM" mtx="TEXMTX2" normalize="TRUE" postmtx="PTTEXMTX1"/>
    <TexCoord func="TG_BUMP1" src_param="TG_TEXCOORD0" mtx="IDENTITY" normalize="FALSE" postmtx="PTIDENTITY"/>
    <SwapTable red="CH_ALPHA" green="CH_BLUE" blue="CH_GREEN" alpha="CH_RED"/>
    <IndTexMtx m0_0="0.25" m0_1="-1.5" m0_2="2" m1_0="3" m1_1="4.5" m1_2="-0.125" scale="-3"/>
    <SpecularMtx mtxID="TEXMTX4"/>
    <ReflectionMtx mtxID="TEXMTX5"/>
    <TevStage/>
    <TevStage>
      <TevOrder coord="TEXCOORD1" map="TEXMAP2" color="COLOR1A1"/>
      <TevColorIn a="CC_C0" b="CC_TEXA" c="CC_KONST" d="CC_APREV"/>
      <TevAlphaIn a="CA_A1" b="CA_TEXA" c="CA_KONST" d="CA_APREV"/>
      <TevColorOp op="TEV_SUB" bias="TB_ADDHALF" scale="CS_SCALE_4" clamp="FALSE" out="TEVREG1"/>
      <TevAlphaOp op="TEV_COMP_A8_GT" bias="TB_SUBHALF" scale="CS_DIVIDE_2" clamp="TRUE" out="TEVREG2"/>
      <TevKColorSel sel="TEV_KCSEL_K1_B"/>
      <TevKAlphaSel sel="TEV_KASEL_K0_A"/>
      <SwapMode ras_sel="TEV_SWAP1" tex_sel="TEV_SWAP0"/>
    </TevStage>
    <IndTexStage>
      <IndTexOrder tex_coord="TEXCOORD1" tex_map="TEXMAP3"/>
      <IndTexCoordScale scale_s="ITS_4" scale_t="ITS_32"/>
      <TevIndirect tev_stage="TEVSTAGE1" format="ITF_5" bias_sel="ITB_ST" mtx="ITM_0" wrap_s="ITW_64" wrap_t="ITW_0"
                   add_prev="TRUE" utc_lod="FALSE" alpha_sel="ITBA_T"/>
    </IndTexStage>
    <TevStage>
      <TevOp mode="REPLACE"/>
    </TevStage>
  </Pass>
</WiiShader>)";
    tWIIShader* pShader = Read("every", script);
    ASSERT_NE(pShader, nullptr);
    EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
    // The script names the face to drop and the material stores a winding: CULL_FRONT becomes
    // CULL_CW here, as CULL_BACK becomes CULL_CCW in the context cases.
    EXPECT_EQ(pShader->GetCullMode(), tZQMaterial::CULL_CW);
    ASSERT_EQ(pShader->GetNumPasses(), 1);
    tTEV& rTEV = pShader->GetPass(0)->TEV;

    ASSERT_EQ(rTEV.GetNumKonstants(), 2);
    // Blue unread is 0; alpha is always opaque.
    for (int k = 0; k < 2; ++k)
    {
        const GXColor c = rTEV.GetKonstant(k);
        EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a}), (std::vector<int>{255, 128, 0, 255})) << k;
    }
    ASSERT_EQ(rTEV.GetNumTexGens(), 2);
    const tTEV::tTexGen* pGen = rTEV.GetTexGen(0);
    // Fields are gathered into vectors and compared in one go, so a failure prints the whole
    // record on both sides and byte-sized fields appear as numbers, not characters.
    EXPECT_EQ(
        (std::vector<uint32_t>{pGen->m_Func, pGen->m_SrcParam, pGen->m_MtxID, pGen->m_Normalise, pGen->m_PTMtxID}),
        (std::vector<uint32_t>{GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX2, 1, GX_PTTEXMTX1}));
    EXPECT_EQ(rTEV.GetTexGen(1)->m_Func, GX_TG_BUMP1);
    // A script's first SwapTable lands at index 1 because the identity table already holds index
    // 0. That is why the SwapMode above uses TEV_SWAP1 for the script's table and TEV_SWAP0 for
    // the unchanged channels.
    ASSERT_EQ(rTEV.GetNumSwapTables(), 2) << "the identity table, then the script's";
    const tTEV::tSwapTable* pSwap = rTEV.GetSwapTable(1);
    EXPECT_EQ((std::vector<int>{pSwap->m_Red, pSwap->m_Green, pSwap->m_Blue, pSwap->m_Alpha}),
              (std::vector<int>{GX_CH_ALPHA, GX_CH_BLUE, GX_CH_GREEN, GX_CH_RED}));
    ASSERT_EQ(rTEV.GetNumIndirectMatrices(), 1);
    const tTEV::tIndirectMatrix* pMatrix = rTEV.GetIndirectMatrix(0);
    // The script's numbers are all exact in binary, so comparing floats for equality holds. A
    // value such as 0.1 would make the check depend on how the text is rounded.
    EXPECT_EQ((std::vector<float>{pMatrix->m_OffsetMtx[0][0], pMatrix->m_OffsetMtx[0][1], pMatrix->m_OffsetMtx[0][2],
                                  pMatrix->m_OffsetMtx[1][0], pMatrix->m_OffsetMtx[1][1], pMatrix->m_OffsetMtx[1][2]}),
              (std::vector<float>{0.25f, -1.5f, 2.0f, 3.0f, 4.5f, -0.125f}));
    EXPECT_EQ(pMatrix->m_ScaleExp, -3);
    EXPECT_EQ(rTEV.GetSpecularMtxID(), static_cast<uint32_t>(GX_TEXMTX4));
    EXPECT_EQ(rTEV.GetReflectionMtxID(), static_cast<uint32_t>(GX_TEXMTX5));

    ASSERT_EQ(rTEV.GetNumStages(), 3);
    const tTEV::tStage* pStage = rTEV.GetStage(1);
    EXPECT_EQ((std::vector<int>{pStage->m_TexCoord, pStage->m_TexMap, pStage->m_ColourChannel}),
              (std::vector<int>{GX_TEXCOORD1, GX_TEXMAP2, GX_COLOR1A1}));
    EXPECT_EQ((std::vector<int>{pStage->m_ColorIn.a, pStage->m_ColorIn.b, pStage->m_ColorIn.c, pStage->m_ColorIn.d}),
              (std::vector<int>{GX_CC_C0, GX_CC_TEXA, GX_CC_KONST, GX_CC_APREV}));
    EXPECT_EQ((std::vector<int>{pStage->m_AlphaIn.a, pStage->m_AlphaIn.b, pStage->m_AlphaIn.c, pStage->m_AlphaIn.d}),
              (std::vector<int>{GX_CA_A1, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV}));
    const tTEV::tOperation& c = pStage->m_ColorOp;
    EXPECT_EQ((std::vector<int>{c.op, c.bias, c.scale, c.clamp, c.out_reg}),
              (std::vector<int>{GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_4, 0, GX_TEVREG1}));
    const tTEV::tOperation& a = pStage->m_AlphaOp;
    // TEV_COMP_A8_GT and TEV_COMP_RGB8_GT share the value 14, so this check can't tell which of
    // the two names the script used.
    EXPECT_EQ((std::vector<int>{a.op, a.bias, a.scale, a.clamp, a.out_reg}),
              (std::vector<int>{GX_TEV_COMP_A8_GT, GX_TB_SUBHALF, GX_CS_DIVIDE_2, 1, GX_TEVREG2}));
    EXPECT_EQ(pStage->m_TevKColorSel, GX_TEV_KCSEL_K1_B);
    EXPECT_EQ(pStage->m_TevKAlphaSel, GX_TEV_KASEL_K0_A);
    EXPECT_EQ(pStage->m_Swap_Ras, GX_TEV_SWAP1);
    EXPECT_EQ(pStage->m_Swap_Tex, GX_TEV_SWAP0);
    // REPLACE: the texture alone.
    EXPECT_EQ(rTEV.GetStage(2)->m_ColorIn.a, GX_CC_TEXC);

    ASSERT_EQ(rTEV.GetNumIndirectStages(), 1);
    const tTEV::tIndirectStage* pInd = rTEV.GetIndirectStage(0);
    // The values of IndTexOrder, IndTexCoordScale and TevIndirect all gather in the one indirect
    // stage. TevIndirect names its TEV stage by number, through tev_stage, so it needs no active
    // TEV stage and belongs inside IndTexStage.
    EXPECT_EQ((std::vector<int>{pInd->m_TexCoord, pInd->m_TexMap, pInd->m_ScaleS, pInd->m_ScaleT, pInd->m_TevStage,
                                pInd->m_Format, pInd->m_Bias, pInd->m_IndTexMtx, pInd->m_WrapS, pInd->m_WrapT,
                                pInd->m_AddPrev, pInd->m_UTC_LOD, pInd->m_AlphaSel}),
              (std::vector<int>{GX_TEXCOORD1, GX_TEXMAP3, GX_ITS_4, GX_ITS_32, GX_TEVSTAGE1, GX_ITF_5, GX_ITB_ST,
                                GX_ITM_0, GX_ITW_64, GX_ITW_0, 1, 0, GX_ITBA_T}));

    // The pixel state, as drawing the pass sends it; integers keep their low 8 bits.
    const GXHostState& st = Sent(*pShader, 0);
    // The references are stored in a byte: 300 becomes 300 - 256 = 44, and -1 becomes 255. They
    // are neither clamped nor refused, and no report is made.
    EXPECT_EQ((std::vector<int>{st.alphaComp0, st.alphaRef0, st.alphaOp, st.alphaComp1, st.alphaRef1}),
              (std::vector<int>{GX_GREATER, 300 & 0xFF, GX_AOP_OR, GX_LESS, 255}));
    EXPECT_EQ((std::vector<int>{st.alphaUpdate, st.colorUpdate, st.dstAlphaEnable, st.dstAlpha}),
              (std::vector<int>{1, 0, 1, 129}));
    EXPECT_EQ((std::vector<int>{st.blendMode, st.blendSrc, st.blendDst, st.logicOp}),
              (std::vector<int>{GX_BM_LOGIC, GX_BL_DSTALPHA, GX_BL_INVSRCALPHA, GX_LO_XOR}));
    EXPECT_EQ((std::vector<int>{st.zEnable, st.zFunc, st.zUpdate}), (std::vector<int>{1, GX_GEQUAL, 0}));
}

TEST_F(ShaderScriptTest, TexMtxLoadsTheProcessorAtOnceAndRecordsNothing)
{
    tWIIShader* pShader = Read("texmtx", R"(<WiiShader><Pass>
      <TexMtx m0_0="1" m0_1="2" m0_2="3" m0_3="4" m1_0="5" m1_1="6" m1_2="7" m1_3="8" m2_0="9" m2_1="10" m2_2="11"
              m2_3="12" mtxID="TEXMTX3" type="MTX3x4"/></Pass></WiiShader>)");
    ASSERT_NE(pShader, nullptr);
    // The state is read directly and not through Sent, which would apply the pass and hide whether
    // reading the script alone had loaded the matrix.
    const GXHostState& st = GXHost_GetState();
    std::vector<float> loaded;
    // Slot 3 belongs to TEXMTX3. The matrix names step by three from 30, so TEXMTX3 is 39 and (39
    // - 30) / 3 = 3. The twelve values are collected row by row, in the order of the attributes
    // m0_0 to m2_3.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            loaded.push_back(st.texMtx[3][r][c]);
    EXPECT_EQ(loaded, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_EQ(pShader->GetNumPasses(), 1);
    // A default-made TEV supplies the expected matrix number, so the test doesn't repeat what that
    // default is.
    const tTEV fresh;
    const tTEV& pass = pShader->GetPass(0)->TEV;
    EXPECT_EQ(pass.GetNumStages() + pass.GetNumTexGens() + pass.GetNumKonstants(), 0);
    EXPECT_EQ(pass.GetSpecularMtxID(), fresh.GetSpecularMtxID());
}

TEST_F(ShaderScriptTest, ElementsOutOfTheirContextAreSkipped)
{
    for (const tContextCase& c : ContextCases())
    {
        SCOPED_TRACE(c.Name);
        m_Reports.Clear();
        // The counter gives every case its own file and shader name. Being static, it keeps
        // counting if the test runs again in the same process.
        static int s_Count = 0;
        tWIIShader* pShader = Read("context" + std::to_string(++s_Count), c.Script);
        ASSERT_NE(pShader, nullptr);
        // The shader's state is checked by the same function that the release test uses; the
        // reports below are the part checked only here.
        c.Check(*pShader);
        // At least one, not exactly one, because a script can break the same rule several times:
        // one case places four elements outside any pass. Reports beyond those listed don't fail a
        // case, but a case that lists none must be silent.
        for (const char* pReport : c.Reports)
            EXPECT_GE(m_Reports.Count(pReport), 1) << pReport;
        if (c.Reports.empty())
        {
            EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
        }
    }
}

TEST_F(ShaderScriptTest, PassesGrowOneAtATimeAndKeepTheirState)
{
    tWIIShader* pShader = Read("three", "<WiiShader><Pass><KColor colour='010203'/></Pass>"
                                        "<Pass><KColor colour='040506'/></Pass><Pass><TevStage/></Pass></WiiShader>");
    ASSERT_NE(pShader, nullptr);
    ASSERT_EQ(pShader->GetNumPasses(), 3);
    EXPECT_EQ(pShader->GetNumAllocatedPasses(), 3) << "the reserve of 1, then one more per Pass";
    // The pass list has grown twice since the first KColor was read. Blue 3 from 010203 and blue 6
    // from 040506 show that the earlier passes kept their contents and that neither colour went to
    // a neighbour.
    EXPECT_EQ(pShader->GetPass(0)->TEV.GetKonstant(0).b, 3);
    EXPECT_EQ(pShader->GetPass(1)->TEV.GetKonstant(0).b, 6);
    EXPECT_EQ(pShader->GetPass(2)->TEV.GetNumStages(), 1);
}

TEST_F(ShaderScriptTest, APassKeepsToItsLimits)
{
    std::string kcolors, textures;
    for (const char* colour : {"110000", "220000", "330000", "440000", "550000"})
        kcolors += std::string("<KColor colour='") + colour + "'/>";
    // Nine entries are two more than the limit of 7. The names end at Texture7, so the ninth wraps
    // round to Texture0 by the modulo and stays a known name; it can then be refused for the count
    // alone.
    for (int i = 0; i < 9; ++i)
        textures += "<Texture src='Texture" + std::to_string(i % 8) + "'/>";
    tWIIShader* pShader = Read("limits", "<WiiShader><Pass>" + kcolors + textures + "</Pass></WiiShader>");
    ASSERT_NE(pShader, nullptr);
    const tWIIShader::tTEVPass* pPass = pShader->GetPass(0);
    ASSERT_NE(pPass, nullptr);
    // The fifth konstant colour has no register left and goes without a word.
    ASSERT_EQ(pPass->TEV.GetNumKonstants(), 4);
    // The colours were written as 11, 22, 33 and 44 in red, so register k holds 0x11 * (k + 1).
    // This shows that the fifth colour, 55, replaced none of them.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(pPass->TEV.GetKonstant(k).r, 0x11 * (k + 1));
    EXPECT_EQ(m_Reports.Count("KColor"), 0);
    // Texture entries stop at what a TEV set-up binds: the eighth and ninth are refused, the table never overrun.
    EXPECT_EQ(pPass->nTextures, tTEV::MAX_TEXTURES);
    EXPECT_EQ(pPass->TextureIndex[6], 6);
    EXPECT_EQ(pPass->TextureIndex[7], tWIIShader::tTEVPass::TEXTURE_NONE);
    EXPECT_EQ(m_Reports.Count("More than 7 Texture elements in a pass"), 2);
}

TEST_F(ShaderScriptTest, TextureEntriesBindTheMaterialsMapsAndNeverPastItsSlots)
{
    // Texture2, Specular, Texture0, then values that name no map slot: a texture matrix's number (57), CULL_ALL
    // (all bits set) and an unknown name (0, the first map).
    m_Files.Add("MShader/MSmaps.tev", "<WiiShader><Pass><Texture src='Texture2'/><Texture src='Specular'/>"
                                      "<Texture src='Texture0'/><Texture src='TEXMTX9'/><Texture src='CULL_ALL'/>"
                                      "<Texture src='texture1'/></Pass></WiiShader>");
    // The part of the material's name after the dollar sign picks the script "maps". A, B and C
    // fill map slots 0, 1 and 2, so Texture2 binds C and Texture0 binds A.
    tWIIMaterial* pMaterial = Make("Tiles$maps", {{"TEXTURED", {A, B, C}}});
    ASSERT_NE(pMaterial, nullptr);
    ASSERT_EQ(pMaterial->GetNumPasses(), 1);
    tTEV* pPass = pMaterial->GetPass(0);
    ASSERT_EQ(pPass->GetNumTextures(), 6);
    EXPECT_EQ((std::vector<const tWIIBitmap*>{pPass->GetTexture(0), pPass->GetTexture(1), pPass->GetTexture(2),
                                              pPass->GetTexture(3), pPass->GetTexture(4), pPass->GetTexture(5)}),
              (std::vector<const tWIIBitmap*>{Bitmap(C), Specular(), Bitmap(A), Bitmap("//Corvane/Default"),
                                              Bitmap("//Corvane/Default"), Bitmap(A)}));
    // Two of the six entries, 57 and CULL_ALL, fall outside the map slots and get the default
    // bitmap. The misspelt "texture1" is not reported this way, since its 0 is a valid slot.
    EXPECT_EQ(m_Reports.Count("Non sequential texture definitions"), 2);
}

TEST_F(ShaderScriptTest, MaterialsSelectTheirScriptsByName)
{
    m_Files.Add("MShader/MSwater.tev", "<WiiShader><CullMode mode='CULL_BACK'/><Pass><Texture src='Texture1'/>"
                                       "</Pass><Pass/></WiiShader>");
    m_Files.Add("MShader/msfoo.tev", "<WiiShader><Pass><Texture src='Texture0'/><TevStage/></Pass></WiiShader>");
    struct Row
    {
        const char* Material;
        const char* Shader;
        const char* Script; // the merged effect's shader
        long Passes;
        // A function and not a bitmap pointer, so the bitmap is looked up in the row's own turn,
        // after its material has been made, and not while the table is built.
        const tWIIBitmap* (*FirstTexture)();
    } rows[] = {
        {"x$water", "TEXTURED", "water", 2, [] { return static_cast<const tWIIBitmap*>(Bitmap(B)); }},
        {"plain", "msfoo", "foo", 1, [] { return static_cast<const tWIIBitmap*>(Bitmap(A)); }},
        {"caps", "MSFOO", "foo", 1, [] { return static_cast<const tWIIBitmap*>(Bitmap(A)); }},
    };
    // The first row takes its script from the name after the dollar sign, the others from an
    // effect shader whose name starts with "ms" in either letter case. The water script's Texture1
    // is slot 1, so its first texture is B; the foo script's Texture0 gives A.
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.Material);
        m_Reports.Clear();
        tWIIMaterial* pMaterial = Make(r.Material, {{r.Shader, {A, B}}});
        ASSERT_NE(pMaterial, nullptr);
        ASSERT_EQ(pMaterial->GetNumEffects(), 1);
        EXPECT_STREQ(pMaterial->GetEffect(0)->GetShader()->GetName(), r.Script);
        ASSERT_EQ(pMaterial->GetNumPasses(), r.Passes);
        ASSERT_GE(pMaterial->GetPass(0)->GetNumTextures(), 1);
        EXPECT_EQ(pMaterial->GetPass(0)->GetTexture(0), r.FirstTexture());
        EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
    }
    // The cull mode set in the script must reach the material itself, not just the shader that
    // read it.
    EXPECT_EQ(Get("x$water")->GetCullMode(), tZQMaterial::CULL_CCW);
}

TEST_F(ShaderScriptTest, ScriptNamesFromDataStayInsideTheFolder)
{
    struct Row
    {
        const char* Name;
        bool Safe;
    } rows[] = {
        {"water", true},
        {"2dTexturedAlpha", true},
        {"v1.2_glow-b", true},
        {"abcdefghijklmnopqrstuvwxyz01234", true}, // 31 characters
        {"abcdefghijklmnopqrstuvwxyz012345", false},
        {"", false},
        {nullptr, false},
        {"..", false},
        {"../Corvane/Assert", false},
        {"a..b", false},
        {"/etc/passwd", false},
        {"\\Windows", false},
        {"sub/water", false},
        {"C:water", false},
        {"*1234,16", false},
        {"!multires", false},
        {"water\n", false},
        {"w%sater", false},
    };
    // The limit is 31 characters: the 26 letters plus "01234" pass, and one digit more is refused.
    // A single dot is allowed, but two in a row are refused even in the middle of a name. A null
    // name must be answered with false, and the message replaces it before printing.
    for (const Row& r : rows)
        EXPECT_EQ(ZQMaterial_IsScriptName(r.Name), r.Safe) << (r.Name != nullptr ? r.Name : "(null)");

    // A file placed where an escaping name would lead is never read: not by a shader, not by a material.
    m_Files.Add("Escape.tev", "<WiiShader><Pass/><Pass/><Pass/></WiiShader>");
    // The two files differ in their pass counts, 3 outside the folder and 1 inside, so the number
    // of passes would show which one a name had reached.
    m_Files.Add("MShader/Escape.tev", "<WiiShader><Pass/></WiiShader>");
    tWIIShaderParser parser;
    // No file exists for "refused", so making this shader already reports a loading error. The
    // reports must be cleared after it, or the count of 0 for "Error loading file" below would
    // fail.
    tWIIShader* pShader = MakeScriptedShader("refused");
    ASSERT_NE(pShader, nullptr);
    m_Reports.Clear();
    EXPECT_FALSE(parser.Parse("../Escape", pShader, 1));
    EXPECT_EQ(pShader->GetNumPasses(), 0);
    EXPECT_EQ(m_Reports.Count("Shader script name '../Escape' refused"), 1);
    EXPECT_EQ(m_Reports.Count("Error loading file"), 0) << "no file was looked for";
    // The same shader takes a valid name after the refusal, so a refused Parse leaves it usable.
    // The script is found under its plain name, as no prefixed file exists.
    EXPECT_TRUE(parser.Parse("Escape", pShader, 1));
    EXPECT_EQ(pShader->GetNumPasses(), 1);

    m_Reports.Clear();
    // The script name taken from this material is "..", which is refused. The material is still
    // made, with one pass from its TEXTURED effect.
    tWIIMaterial* pMaterial = Make("y$..", {{"TEXTURED", {A}}});
    ASSERT_NE(pMaterial, nullptr);
    EXPECT_EQ(m_Reports.Count("Shader script name '..' refused"), 1);
    // Built from its own effects instead.
    EXPECT_STREQ(pMaterial->GetEffect(0)->GetShader()->GetName(), "textured");
    EXPECT_EQ(pMaterial->GetNumPasses(), 1);
}

// The scripts the game ships read without a single report, and bind what their materials give them.
TEST_F(ShaderScriptTest, TheDataScriptsReadCleanly)
{
    const std::filesystem::path folder = std::filesystem::path(ZQ_DATA_DIR) / "MShader";
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    // An empty folder would otherwise leave nothing over for the last check, which compares the
    // folder with the table.
    ASSERT_FALSE(names.empty());
    struct Row
    {
        const char* File;
        long Passes;
        std::vector<long> Textures; // per pass
    } rows[] = {
        {"MS2dTexturedAlpha.tev", 1, {2}},
        {"MSCubeMapPreview.tev", 1, {1}},
        {"MSTexturePreview.tev", 1, {1}},
        {"MSwater.tev", 2, {1, 2}},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.File);
        // Each row strikes its file off the set, so what remains at the end is a script that
        // nobody listed. The opposite case, a row whose file is gone, stops the test at the empty
        // text below.
        names.erase(r.File);
        std::ifstream in(folder / r.File, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(text.empty());
        m_Files.Add(std::string("MShader/") + r.File, text);
        std::string script = r.File;
        // Cuts the two letters "MS" from the front and the four characters ".tev" from the end,
        // six in all: "MSwater.tev" has 11 characters, so 5 are taken from position 2, giving
        // "water".
        script = script.substr(2, script.size() - 6);
        m_Reports.Clear();
        tWIIMaterial* pMaterial = Make(("data$" + script).c_str(), {{"TEXTURED", {A, B}}});
        ASSERT_NE(pMaterial, nullptr);
        EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
        // This must hold before the loop, which asks for r.Passes passes and reads as many entries
        // of r.Textures. Keep the two columns of a row in step.
        ASSERT_EQ(pMaterial->GetNumPasses(), r.Passes);
        for (long p = 0; p < r.Passes; ++p)
            EXPECT_EQ(pMaterial->GetPass(p)->GetNumTextures(), r.Textures[static_cast<size_t>(p)]) << p;
    }
    EXPECT_TRUE(names.empty()) << "a script without a row: " << *names.begin();
}
} // namespace
