// Material records and effect chunks through the asset reader, from files the ast tool's compiler writes: the
// record of each version, sizes that do not match, versions and counts that are refused, the colours' byte order
// and the specular power, effect chunks with their maps, blends and streams, and chunk counts checked against the
// chunk's bytes; then run-time creation's image, constant data, sort keys and bitmap replacement.
#include "MaterialTestSupport.h"

#include <sstream>

namespace
{
// A material record: the words of its version's layout, in order.
struct tRecordSpec
{
    int Version = 4;
    uint32_t Ambient = 0x11223344, Diffuse = 0x55667788, Specular = 0; // file form
    float Shininess = 3.0f, Power = 2.0f, Refraction = 1.5f;
    uint32_t Cull = 2;
    int32_t Effects = 0;
    std::string Extra; // data items after the layout

    std::string Text(const std::string& name) const
    {
        std::ostringstream s;
        s << "asset MTRL " << name << " version=" << Version;
        s << "\ndata u32:" << Ambient << " u32:" << Diffuse << " u32:" << Specular << " f32:" << Shininess;
        if (Version >= 4)
            s << " f32:" << Power;
        else
            s << " f32:9 f32:9 f32:9 f32:9";
        if (Version >= 2)
            s << " u32:" << Cull;
        if (Version >= 5)
            s << " f32:" << Refraction;
        s << " i32:" << Effects << " " << Extra << "\n";
        return s.str();
    }
};

// An effect chunk: the shader, the map names (an empty one as four zero bytes), 8 blends, 16 streams, 8 reserved.
struct tChunkSpec
{
    std::string Shader = "UNTEXTURED";
    std::vector<std::string> Maps;
    uint32_t MapCount = 0xFFFFFFFF; // the count word when it should not be counted
    std::vector<std::pair<int, float>> Blends;
    std::vector<std::pair<int, int>> Streams = {{tZQMaterial::DATA_POSXYZ, 0}, {tZQMaterial::DATA_UV, 0}};
    int Version = 1;
    int Size = -1;
    bool Cut = false; // the reserved words left out

    std::string Text(int id) const
    {
        std::ostringstream s;
        s << "chunk EFCT id=" << id << " version=" << Version;
        if (Size >= 0)
            s << " size=" << Size;
        s << "\ndata rstr:" << Shader << " u32:" << (MapCount != 0xFFFFFFFF ? MapCount : Maps.size());
        for (const std::string& m : Maps)
            s << (m.empty() ? std::string(" hex:00000000") : " rstr:" + m);
        for (size_t i = 0; i < 8; ++i)
            s << " i32:" << (i < Blends.size() ? Blends[i].first : 0) << " f32:"
              << (i < Blends.size() ? Blends[i].second : 0.0f);
        for (size_t i = 0; i < 16; ++i)
            if (i < Streams.size())
                s << " i32:" << Streams[i].first << " i32:" << Streams[i].second;
            else
                s << " i32:" << (i == Streams.size() ? tZQMaterial::DATA_END : 0) << " i32:0";
        if (!Cut)
            s << " zero:32";
        s << "\n";
        return s.str();
    }
};

class MaterialAssetTest : public MaterialTest
{
};

TEST_F(MaterialAssetTest, RecordVersionsReadTheirLayouts)
{
    struct Row
    {
        int Version;
        float Power, Refraction;
        uint32_t Cull;
    } rows[] = {
        // Fields a version does not carry keep the construction values.
        {1, 1.0f, 1.0f, tZQMaterial::CULL_CW},
        {2, 1.0f, 1.0f, 2},
        {3, 1.0f, 1.0f, 2},
        {4, 2.0f, 1.0f, 2},
        {5, 2.0f, 1.5f, 2},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE("version " + std::to_string(r.Version));
        tRecordSpec spec;
        spec.Version = r.Version;
        const std::string name = "V" + std::to_string(r.Version);
        ASSERT_TRUE(Load(spec.Text(name)));
        const tWIIMaterial* p = Get(name.c_str());
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetSpecularPower(), r.Power);
        EXPECT_EQ(p->GetIndexOfRefraction(), r.Refraction);
        EXPECT_EQ(p->GetCullMode(), static_cast<tZQMaterial::tCullMode>(r.Cull));
        EXPECT_EQ(p->GetShininess(), 3.0f);
        // Reversed bytes, red first.
        EXPECT_EQ(p->GetAmbient(), 0x44332211u);
        EXPECT_EQ(p->GetDiffuse(), 0x88776655u);
        EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
    }
}

TEST_F(MaterialAssetTest, SpecularPowerScalesTheHighlightUpToWhite)
{
    struct Row
    {
        uint32_t File;
        float Power;
        uint32_t Engine;
    } rows[] = {
        {0xFF403020, 2.0f, 0x406080FFu},
        {0x11403020, 0.5f, 0x10182011u}, // truncated toward zero, alpha kept
        {0xFF9090FF, 2.0f, 0xFFFFFFFFu}, // past a byte: white
    };
    for (const Row& r : rows)
    {
        tRecordSpec spec;
        spec.Specular = r.File;
        spec.Power = r.Power;
        ASSERT_TRUE(Load(spec.Text("Shiny")));
        ASSERT_NE(Get("Shiny"), nullptr);
        EXPECT_EQ(Get("Shiny")->GetSpecular(), r.Engine) << std::hex << r.File << " x " << r.Power;
    }
    EXPECT_EQ(tZQMaterial::ConvertColourMSRGBAToAsset(tZQMaterial::ConvertColourAssetToMSRGBA(0x12345678)),
              0x12345678u);
}

TEST_F(MaterialAssetTest, BadRecordsAreRefusedOrReported)
{
    tRecordSpec longer;
    longer.Extra = "u32:0";
    tRecordSpec negative;
    negative.Effects = -1;
    tRecordSpec v0, v6, v7;
    v0.Version = 0;
    v6.Version = 6;
    v7.Version = 7;
    struct Row
    {
        const char* Name;
        std::string Text;
        bool Loads;
        const char* Report;
    } rows[] = {
        {"longer than its layout", longer.Text("Bad"), true,
         "Material asset size (32) does not match expected size (28)"},
        // Read whole, it would take the effect count from the chunks after it.
        {"shorter than its layout", "asset MTRL Bad version=4\ndata u32:0 u32:0 u32:0 f32:1 f32:1 u32:1\n", false,
         "Material asset size (24) does not match expected size (28)"},
        {"version 0", v0.Text("Bad"), false, "Unknown version 0 in material asset"},
        {"version 6", v6.Text("Bad"), false, "Unknown version 6 in material asset"},
        {"version 7", v7.Text("Bad"), false, "Unknown version 7 in material asset"},
        {"negative effect count", negative.Text("Bad"), false, "names -1 effects"},
    };
    for (Row& r : rows)
    {
        SCOPED_TRACE(r.Name);
        m_Reports.Clear();
        // A good record after the bad one still loads.
        Load(r.Text + tRecordSpec{}.Text("Good"));
        EXPECT_EQ(Get("Bad") != nullptr, r.Loads);
        EXPECT_NE(Get("Good"), nullptr);
        EXPECT_EQ(m_Reports.Count(r.Report), 1) << r.Report;
    }
}

TEST_F(MaterialAssetTest, EffectChunksReadMapsBlendsAndStreams)
{
    tChunkSpec chunk;
    chunk.Shader = "Textured";
    chunk.Maps = {A, "", "//Mat/Missing"};
    chunk.Blends = {{tMaterialBlend::BLEND_ADDITIVE, 0.25f},
                    {tMaterialBlend::BLEND_BLENDED, 0.0f},
                    {tMaterialBlend::BLEND_NONE, 0.0f}};
    chunk.Streams = {{tZQMaterial::DATA_POSXYZ, 0}, {tZQMaterial::DATA_UV, 1}};
    tRecordSpec record;
    record.Effects = 1;
    ASSERT_TRUE(Load(record.Text("M") + chunk.Text(1)));
    tWIIMaterial* p = Get("M");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetNumEffects(), 1);
    const tZQMaterial::tEffect* e = p->GetEffect(0);
    EXPECT_STREQ(e->GetShader()->GetName(), "textured");
    EXPECT_EQ(static_cast<const tWIIShader*>(e->GetShader())->GetShaderID(), tWIIShader::SHADER_TEXTURED);
    EXPECT_EQ(e->GetNumMaps(), 3u);
    EXPECT_EQ(e->GetBitmap(0), Bitmap(A));
    EXPECT_EQ(e->GetBitmap(1), nullptr);
    EXPECT_EQ(e->GetBitmap(2), Bitmap("//Corvane/Default")) << "a map no bitmap answers to";
    // A value of exactly 0 means 1 except for the blended type.
    EXPECT_EQ(e->GetBlend(0)->m_BlendValue, 0.25f);
    EXPECT_EQ(e->GetBlend(1)->m_BlendValue, 0.0f);
    EXPECT_EQ(e->GetBlend(2)->m_BlendValue, 1.0f);
    EXPECT_EQ(e->GetBlend(7)->m_BlendValue, 1.0f);
    EXPECT_EQ(e->GetStream(1)->m_StreamType, tZQMaterial::DATA_UV);
    EXPECT_EQ(e->GetStream(1)->m_StreamID, 1);
    EXPECT_EQ(e->GetStream(2)->m_StreamType, tZQMaterial::DATA_END);
    EXPECT_TRUE(p->IsTransparent()) << "blend 0 is additive";
    EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
}

TEST_F(MaterialAssetTest, MapCountsAreKeptToEightAndToTheChunksBytes)
{
    const std::vector<std::string> nine = {A, B, C, D, A, B, C, D, B};
    tChunkSpec eight;
    eight.Shader = "QUADPASS";
    eight.Maps.assign(nine.begin(), nine.begin() + 8);
    tChunkSpec nineMaps = eight;
    nineMaps.Maps = nine;
    nineMaps.Blends = {{tMaterialBlend::BLEND_SUBTRACTIVE, 0.5f}};
    tChunkSpec huge;
    huge.MapCount = 0x40000000;
    tChunkSpec cut;
    cut.Cut = true;
    struct Row
    {
        const char* Name;
        tChunkSpec Chunk;
        int Maps; // -1: the chunk is refused
        const char* Report;
    } rows[] = {
        {"eight maps", eight, 8, nullptr},
        {"nine maps", nineMaps, 8, "Number of maps in material (9) greater than MAX_PASSES (8)"},
        {"more maps than bytes", huge, -1, "names more maps than it holds"},
        {"reserved words missing", cut, -1, "Effect chunk"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.Name);
        m_Reports.Clear();
        tRecordSpec record;
        record.Effects = 1;
        Load(record.Text("M") + r.Chunk.Text(1));
        tWIIMaterial* p = Get("M");
        if (r.Maps < 0)
        {
            // The failed chunk goes, load end finds the material without the effect its record names, and the
            // material fails to load: nothing of it stays.
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(m_Reports.Count("Not enough shader chunks in material"), 1);
            EXPECT_EQ(m_Reports.Count("Failed to load asset file 'Mat.ast' while loading asset 'M'"), 1);
        }
        else
        {
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(p->GetNumEffects(), 1);
            const tZQMaterial::tEffect* e = p->GetEffect(0);
            EXPECT_EQ(e->GetNumMaps(), static_cast<uint32_t>(r.Maps));
            EXPECT_EQ(e->GetBitmap(7), Bitmap(D));
            // What follows the names is read from its place.
            EXPECT_EQ(e->GetBlend(0)->m_BlendType, r.Chunk.Blends.empty() ? 0 : r.Chunk.Blends[0].first);
            EXPECT_EQ(e->GetStream(1)->m_StreamType, tZQMaterial::DATA_UV);
        }
        if (r.Report != nullptr)
            EXPECT_GE(m_Reports.Count(r.Report), 1) << r.Report;
        else
            EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
    }
}

// An effect chunk of a version this program does not read is reported and left out; the material keeps its other
// effects. A material whose record names more effects than it has chunks fails to load. A reload keeps the block's
// other assets either way.
TEST_F(MaterialAssetTest, EffectsOfAnUnknownVersionAndMissingEffects)
{
    tChunkSpec textured;
    textured.Shader = "TEXTURED";
    textured.Maps = {A};
    tChunkSpec untextured;
    untextured.Blends = {{tMaterialBlend::BLEND_ADDITIVE, 0.5f}};
    tChunkSpec later = textured;
    later.Version = 2;
    later.Maps = {B};
    struct Row
    {
        const char* Name;
        int Named; // effects the record names
        std::vector<tChunkSpec> Chunks;
        int Effects; // kept; -1: the material fails to load
        const char* FirstShader;
        int Unknown; // reports of a chunk of an unknown version
    } rows[] = {
        {"an unknown version first", 2, {later, textured}, 1, "textured", 1},
        {"an unknown version last", 2, {untextured, later}, 1, "untextured", 1},
        {"only an unknown version", 1, {later}, 0, nullptr, 1},
        {"one chunk of two", 2, {textured}, -1, nullptr, 0},
        {"no chunk", 1, {}, -1, nullptr, 0},
        {"one chunk of two, and that of an unknown version", 2, {later}, -1, nullptr, 1},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.Name);
        m_Reports.Clear();
        tRecordSpec record;
        record.Effects = r.Named;
        std::string text = "asset MTRL Other version=4\ndata u32:0 u32:0 u32:0 f32:1 f32:1 u32:1 i32:1\n" +
                           tChunkSpec{}.Text(1) + record.Text("M");
        for (size_t i = 0; i < r.Chunks.size(); ++i)
            text += r.Chunks[i].Text(static_cast<int>(i) + 1);
        ASSERT_TRUE(Load(text));
        EXPECT_EQ(m_Reports.Count("Unknown Effect chunk version 2"), r.Unknown);
        ASSERT_NE(Get("Other"), nullptr) << "the file's other material loads";
        EXPECT_EQ(m_Block.GetAsset(0), Get("Other"));
        tWIIMaterial* p = Get("M");
        if (r.Effects < 0)
        {
            EXPECT_EQ(p, nullptr) << "nothing of a material that fails to load stays";
            EXPECT_EQ(m_Block.GetNumAssetsInBlock(tZQMaterial::TypeID()), 1);
            EXPECT_EQ(m_Reports.Count("Not enough shader chunks in material"), 1);
            EXPECT_EQ(m_Reports.Count("Failed to load asset file 'Mat.ast' while loading asset 'M'"), 1);
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->IsValid());
        ASSERT_EQ(m_Block.GetNumAssetsInBlock(tZQMaterial::TypeID()), 2);
        EXPECT_EQ(m_Block.GetAsset(1), p);
        EXPECT_EQ(m_Reports.Count("Not enough shader chunks in material"), 0);
        EXPECT_EQ(m_Reports.Count("Failed to load asset file"), 0);
        ASSERT_EQ(p->GetNumEffects(), r.Effects);
        long chunks = 0;
        tZQAssetChunkIterator<tZQMaterial::tEffect> it(p, tZQMaterial::tEffect::TypeID());
        while (it.GetNext() != nullptr)
            ++chunks;
        EXPECT_EQ(chunks, r.Effects) << "the unread chunk is not kept";
        if (r.Effects == 0)
        {
            EXPECT_EQ(p->GetNumPasses(), 0);
            continue;
        }
        EXPECT_STREQ(p->GetEffect(0)->GetShader()->GetName(), r.FirstShader);
        // The kept effect makes the pass: one stage, and the texture of its map when it has one.
        ASSERT_EQ(p->GetNumPasses(), 1);
        EXPECT_EQ(p->GetPass(0)->GetNumStages(), 1);
        EXPECT_EQ(p->GetPass(0)->GetNumTextures(), std::string(r.FirstShader) == "textured" ? 1 : 0);
        if (std::string(r.FirstShader) == "textured")
            EXPECT_EQ(p->GetPass(0)->GetTexture(0), Bitmap(A));
        else
            EXPECT_TRUE(p->IsTransparent()) << "its blend is the first effect's";
    }
}

TEST_F(MaterialAssetTest, SixteenEffectsAreKept)
{
    struct Row
    {
        int Effects, Kept;
        bool Report;
    } rows[] = {{16, 16, false}, {17, 16, true}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.Effects) + " effects");
        m_Reports.Clear();
        tRecordSpec record;
        record.Effects = r.Effects;
        std::string text = record.Text("Many");
        for (int i = 0; i < r.Effects; ++i)
            text += tChunkSpec{}.Text(i + 1);
        ASSERT_TRUE(Load(text));
        tWIIMaterial* p = Get("Many");
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetNumEffects(), r.Kept);
        // 15 untextured stages fill the first pass; the sixteenth takes a second.
        EXPECT_EQ(p->GetNumPasses(), 2);
        EXPECT_EQ(p->GetPass(0)->GetNumStages(), 15);
        EXPECT_EQ(p->GetPass(1)->GetNumStages(), 1);
        EXPECT_EQ(m_Reports.Count("More than 16 shaders in material"), r.Report ? 1 : 0);
    }
}

TEST_F(MaterialAssetTest, RunTimeImageIsTheToolsLayout)
{
    // Names are padded to a multiple of four with at least one zero byte.
    char buffer[16];
    struct Row
    {
        const char* Name;
        size_t Written;
    } rows[] = {{"", 4}, {"a", 4}, {"abc", 4}, {"abcd", 8}, {"abcdefg", 8}};
    for (const Row& r : rows)
    {
        std::memset(buffer, 0x5A, sizeof buffer);
        const char* pEnd = tZQMaterial::CopyName(buffer, r.Name);
        EXPECT_EQ(static_cast<size_t>(pEnd - buffer), r.Written) << '"' << r.Name << '"';
        for (size_t i = std::strlen(r.Name); i < r.Written; ++i)
            EXPECT_EQ(buffer[i], 0);
        EXPECT_EQ(buffer[r.Written], 0x5A);
    }

    // Stream IDs count per type; blend values are 1/256ths; an unended blend list stops at its pair (0, 0).
    tWIIMaterial* p = Make("Built", {{"DUALPASS",
                                      {A, B},
                                      {tMaterialBlend::BLEND_ADDITIVE, 128},
                                      {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_UV}}});
    ASSERT_NE(p, nullptr);
    const tZQMaterial::tEffect* e = p->GetEffect(0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetBlend(0)->m_BlendValue, 0.5f);
    EXPECT_EQ(e->GetBlend(1)->m_BlendType, tMaterialBlend::BLEND_NONE);
    EXPECT_EQ(e->GetBlend(1)->m_BlendValue, 1.0f) << "0 loads as 1";
    std::vector<std::pair<int, int>> streams;
    for (long i = 0; i < 4; ++i)
        streams.emplace_back(e->GetStream(i)->m_StreamType, e->GetStream(i)->m_StreamID);
    EXPECT_EQ(streams, (std::vector<std::pair<int, int>>{{tZQMaterial::DATA_POSXYZ, 0},
                                                         {tZQMaterial::DATA_UV, 0},
                                                         {tZQMaterial::DATA_UV, 1},
                                                         {tZQMaterial::DATA_END, 0}}));
    EXPECT_EQ(p->GetNumPasses(), 1);
    EXPECT_EQ(p->GetPass(0)->GetNumStages(), 2);
    EXPECT_EQ(p->GetFlags() & tZQMaterial::FLAG_NOT_RUNTIME, 0);

    // An out-of-range stream type ends the list.
    tWIIMaterial* pOdd = Make("OddStream", {{"TEXTURED", {A}, {}, {tZQMaterial::DATA_UV, 9, tZQMaterial::DATA_UV}}});
    ASSERT_NE(pOdd, nullptr);
    EXPECT_EQ(m_Reports.Count("Stream type (9) out of range"), 1);
    EXPECT_EQ(pOdd->GetEffect(0)->GetStream(1)->m_StreamType, tZQMaterial::DATA_END);

    // Fewer effects than announced: the load finds the chunks missing and the material draws nothing.
    tWIIMaterial* pShort = static_cast<tWIIMaterial*>(tZQMaterial::Create("//Mat/Short"));
    ASSERT_NE(pShort, nullptr);
    const char* maps[] = {A};
    pShort->ClaimData(2);
    pShort->AddEffect("TEXTURED", 1, maps, nullptr, nullptr);
    pShort->Process();
    EXPECT_EQ(m_Reports.Count("Not enough shader chunks in material"), 1);
    EXPECT_EQ(pShort->GetNumEffects(), 0);
    EXPECT_EQ(pShort->GetNumPasses(), 0);
}

TEST_F(MaterialAssetTest, ConstantSlotHoldsOneRegister)
{
    tWIIMaterial* p = Make("Konst", {{"TEXTURED", {A}}});
    ASSERT_NE(p, nullptr);
    uint32_t first[2] = {1, 2};
    uint32_t second[2] = {3, 4};
    // The shared slot, as the platform-neutral material keeps it.
    p->tZQMaterial::SetConstantData(1, 5, first, 2, 2, false, 0);
    const tZQMaterial::tConstantData& c = p->GetConstData();
    ASSERT_NE(c.m_pConstVal, nullptr);
    EXPECT_NE(c.m_pConstVal, static_cast<void*>(first)) << "a copy";
    const void* pOwned = c.m_pConstVal;
    p->tZQMaterial::SetConstantData(1, 5, second, 2, 2, false, 0);
    EXPECT_EQ(c.m_pConstVal, pOwned) << "same size and kind: copied in place";
    EXPECT_EQ(static_cast<const uint32_t*>(c.m_pConstVal)[1], 4u);
    p->tZQMaterial::SetConstantData(1, 6, second, 2, 2, false, 0);
    EXPECT_EQ(m_Reports.Count("Too much constant data has been set for this material"), 1);
    EXPECT_EQ(c.m_ID, 5);
    p->tZQMaterial::SetConstantData(1, 5, second, 2, 2, true, 0);
    EXPECT_EQ(c.m_pConstVal, static_cast<void*>(second)) << "static: the caller's";
    p->tZQMaterial::SetConstantData(1, 5, nullptr, 0, 0, true, 0);
    EXPECT_EQ(c.m_Type, 0) << "type 0 frees the slot";
    p->tZQMaterial::SetConstantData(0, 0, first, 3, 2, false, 0);
    EXPECT_EQ(m_Reports.Count("Size of Matrix must be 16"), 1);
}

TEST_F(MaterialAssetTest, SortKeysStayUntilReset)
{
    tWIIMaterial* pOne = Make("One", {{"TEXTURED", {A}}});
    tWIIMaterial* pTwo = Make("Two", {{"TEXTURED", {B}}});
    ASSERT_TRUE(pOne != nullptr && pTwo != nullptr);
    short next = 10, unused = 77, low = 0, high = 5;
    pOne->Sort(next, unused, low, high);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(high, 0);
    pTwo->Sort(next, unused, low, high);
    EXPECT_EQ(low, 11);
    pOne->Sort(next, unused, low, high);
    EXPECT_EQ(low, 10);
    EXPECT_EQ(next, 12);
    EXPECT_EQ(unused, 77);
    pOne->ResetSort();
    pOne->Sort(next, unused, low, high);
    EXPECT_EQ(low, 12);
}

TEST_F(MaterialAssetTest, ChangingABitmapMovesItsReferencesAndTheBoundTextures)
{
    tWIIMaterial* p = Make("Swap", {{"DUALPASS", {A, A}}, {"TEXTURED", {B}}});
    ASSERT_NE(p, nullptr);
    tWIIBitmap* pA = Bitmap(A);
    tWIIBitmap* pC = Bitmap(C);
    const long refsA = pA->GetReferenceCount();
    const long refsC = pC->GetReferenceCount();
    EXPECT_TRUE(p->ChangeBitmap(*pA, *pC));
    EXPECT_EQ(pA->GetReferenceCount(), refsA - 2);
    EXPECT_EQ(pC->GetReferenceCount(), refsC + 2);
    tTEV* pPass = p->GetPass(0);
    for (int t = 0; t < pPass->GetNumTextures(); ++t)
        EXPECT_NE(pPass->GetTexture(t), pA) << "texture " << t;
    EXPECT_FALSE(p->ChangeBitmap(*pA, *pC)) << "no map holds it any more";

    // By index: the old bitmap comes back; an empty slot gives nothing.
    EXPECT_EQ(p->ChangeBitmap(1, 0, *pA), Bitmap(B));
    EXPECT_EQ(p->GetEffect(1)->GetBitmap(0), pA);
    EXPECT_EQ(p->ChangeBitmap(1, 5, *pA), nullptr);
    EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
}

// A reference shares its source's record and effects: the copy holds the same shader and maps with references of
// its own and passes of its own; the alpha test is not shared.
TEST_F(MaterialAssetTest, ReferenceCopiesTheRecordTheEffectsAndThePasses)
{
    tChunkSpec chunk;
    chunk.Shader = "DUALPASS";
    chunk.Maps = {A, B};
    chunk.Blends = {{tMaterialBlend::BLEND_BLENDED, 0.5f}, {tMaterialBlend::BLEND_ADDITIVE, 1.0f}};
    tRecordSpec record;
    record.Effects = 1;
    record.Cull = tZQMaterial::CULL_NONE;
    const long refsA = Bitmap(A)->GetReferenceCount();
    ASSERT_TRUE(Load(record.Text("Source") + chunk.Text(1) + "ref MTRL Copy from=Source flags=0\n"));
    tWIIMaterial* pSource = Get("Source");
    tWIIMaterial* pCopy = Get("Copy");
    ASSERT_TRUE(pSource != nullptr && pCopy != nullptr);
    pSource->SetAlphaTest(0x40, GX_GREATER);
    EXPECT_EQ(pCopy->GetAlphaFunc(), 4u) << "the default, not the source's";
    EXPECT_EQ(pCopy->GetCullMode(), tZQMaterial::CULL_NONE);
    EXPECT_EQ(pCopy->GetDiffuse(), pSource->GetDiffuse());
    EXPECT_TRUE(pCopy->IsTransparent());
    EXPECT_TRUE(pCopy->GetOverrideAlpha());
    ASSERT_EQ(pCopy->GetNumEffects(), 1);
    const tZQMaterial::tEffect* e = pCopy->GetEffect(0);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e, pSource->GetEffect(0));
    EXPECT_EQ(e->GetShader(), pSource->GetEffect(0)->GetShader());
    EXPECT_EQ(e->GetNumMaps(), 2u);
    EXPECT_EQ(e->GetBitmap(1), Bitmap(B));
    EXPECT_EQ(e->GetBlend(0)->m_BlendValue, 0.5f);
    EXPECT_EQ(Bitmap(A)->GetReferenceCount(), refsA + 2) << "one for each material's map";
    ASSERT_EQ(pCopy->GetNumPasses(), 1);
    EXPECT_NE(pCopy->GetPass(0), pSource->GetPass(0));
    EXPECT_EQ(pCopy->GetPass(0)->GetNumStages(), 2);
    EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
}
} // namespace
