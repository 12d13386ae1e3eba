// The particle renderers on the headless device: colour by age, the point's depth cut, the sprite's quads (one
// batch per emitter), the model emitter's instance records, and golden frames of a sprite and a model emitter.
// The goldens are PNGs of tests/fixtures/zqparticle that have been looked at.
#include "../ZQ2D/ZQ2DTestScreen.h"
#include "../ZQModel/ModelTestSupport.h"
#include "ParticleTestSupport.h"
#include "Platform/GX/GXHostArrays.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/ZQBinSort.h"
#include "tests/support/GXCallLog.h"
#include "tests/support/NamedMemoryFiles.h"

#include <cstring>
#include <fstream>
#include <limits>

namespace
{
// Global environment that loads the shared default textures and brings the libraries up once,
// ahead of the first test. A fatal failure in here makes gtest run no tests at all, so a missing
// data file shows up as one error and not as a failure in each test.
class tDefaultTextures : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        // Binary mode matters because the file is handed on byte for byte; text mode may translate
        // line ends on some platforms.
        std::ifstream in(std::string(ZQ_DATA_DIR) + "/Corvane/Def_txtr.ast", std::ios::binary);
        m_Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(m_Bytes.empty()) << "data/Corvane/Def_txtr.ast";
        // Registered under the relative name before the initialisers run. The pointer goes into
        // m_Bytes, so the vector must not be resized or freed until TearDown forgets the name.
        tNamedMemoryFiles::Register("Corvane/Def_txtr.ast", m_Bytes.data(), static_cast<long>(m_Bytes.size()));
        ZQTrig_Initialise();
        tWIIBitmap::Initialise();
        tTEV::Initialise();
        tWIIMaterial::Initialise();
        tWIIShader::Initialise();
        tZQModel::Initialise();
        ZQParticle_Initialise();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }
    void TearDown() override { tNamedMemoryFiles::Forget("Corvane/Def_txtr.ast"); }

  private:
    std::vector<uint8_t> m_Bytes;
};
// The initialiser runs before main, which is what registers the environment in time. gtest owns
// the object and deletes it, so nothing here may.
const auto* const s_pDefaultTextures = ::testing::AddGlobalTestEnvironment(new tDefaultTextures);

// Fixture that gives each test a fresh screen, camera, sort bins and one light, and empties the
// asset pool of what the test loaded. gtest calls TearDown even when an assertion in SetUp fails,
// so the release steps also have to cope with a half-built fixture.
class ParticleRender : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The halt callback does nothing, so it does not itself stop the test run.
        ZQDebug_SetHaltFn([](tAssertLevel) {});
        // Both random sources restart from 0, so the golden frames do not depend on which tests
        // ran earlier in the process.
        tZQEmitter::SetRandState(0);
        ZQAlgebra_SetRand(0);
        ASSERT_TRUE(zq2dtest::StartScreen());
        GXHost_ForgetDisplayLists();
        tZQModel::Initialise();
        ZQCamera_Initialise(&m_Camera);
        // The eye stands 700 units back on negative Y and looks along positive Y, slightly down
        // from height 160 to 120, with Z up.
        m_Camera.Location = zqvector(0, -700, 160);
        m_Camera.Target = zqvector(0, 0, 120);
        m_Camera.Up = zqvector(0, 0, 1);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
        tZQBinSort::SetSortBin(&m_Bins);
        // The 5 here, in the loop below and in InitSort is the same number of bins; change all
        // three together.
        tZQModel::tMesh::SetNumSortBins(5);
        for (long b = 0; b < 5; ++b)
            tZQModel::tMesh::SetSortType(b, tZQModel::tMesh::SORT_NONE);
        tZQBinSort::InitSort(5, 256, 64);
        m_Light = std::make_unique<tZQLight>("light");
        m_Light->SetType(tZQLight::DIRECTION);
        m_Light->SetDirection(zqvector(0.4f, 0.8f, -0.6f).Normalised());
        m_Light->SetDiffuse(1.0f, 0.95f, 0.9f);
        m_Light->SetConstantAttenuation(1);
        // Cleared before Plot so that lights left by an earlier test do not add to this one in the
        // golden frames.
        tZQLight::ClearLights();
        m_Light->Plot();
        tZQLight::SetGlobalAmbient(0x404040FF);
        tZQLight::SetGlobalMultiplier(1.0f);
        tZQAssetPool::CreateGroup("//Mat", true);
        // The current group is set back to the root after //Mat is made: Material() spells out its
        // //Mat/ path, while Load() and Get() use bare names.
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }
    void TearDown() override
    {
        // The order follows who refers to whom: the light list is emptied before the light is
        // destroyed, and the sort bins are detached before the fixture that holds them goes away.
        tZQLight::ClearLights();
        tZQBinSort::Release();
        tZQBinSort::SetSortBin(nullptr);
        zq2dtest::StopScreen();
        m_Block.Release();
        m_ModelBlock.Release();
        tZQAsset::FlushFinaliseList();
        // Emitters go first because their records name forces, planes, materials and models, which
        // the second loop then releases.
        for (uint32_t type : {tWIISpriteEmitter::TypeID(), tWIIPointEmitter::TypeID(), tZQModelEmitter::TypeID()})
            ForceReleaseAssets([type](const tZQAsset& a) { return a.GetTypeID() == type; });
        for (uint32_t type : {tZQForce::TypeID(), tZQPlane::TypeID(), tZQPolygon::TypeID(), tZQModel::TypeID(),
                              tZQMaterial::TypeID()})
            ForceReleaseAssets([type](const tZQAsset& a) { return a.GetTypeID() == type; });
        // The file images are dropped only after the assets loaded from them have been released.
        m_Files.clear();
        DropAssetGroup("//Mat");
        m_Light.reset();
        tWIILightManager::Get().Reset();
    }
    // Makes //Mat/<name> with a single textured effect on the default bitmap. Call it before
    // loading a record that names the material, since the tests expect the reference to be
    // resolved as soon as Load() returns.
    static tWIIMaterial* Material(const char* pName, bool bTransparent)
    {
        const std::string path = std::string("//Mat/") + pName;
        auto* p = static_cast<tWIIMaterial*>(tZQMaterial::Create(path.c_str()));
        p->ClaimData(1);
        const char* maps[1] = {tWIIBitmap::DEFAULT_BITMAP};
        // Position and UV only, closed by DATA_END; the list carries no length, so the end marker
        // must stay last.
        const long streams[3] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
        p->AddEffect("TEXTURED", 1, maps, streams, nullptr);
        p->SetDiffuse(0xFFFFFFFF);
        p->SetTransparent(bTransparent);
        // Processed last, once the effect, the colour and the transparency have been set.
        p->Process();
        return p;
    }
    // Wraps the text as an in-memory file called <name>.ast and loads it by that name. This is the
    // file's name, which may differ from the names of the assets inside; Get() looks up the
    // latter.
    bool Load(const std::string& text, const char* pName)
    {
        m_Files.push_back(std::make_unique<tAssetFileImage>(std::string(pName) + ".ast", text));
        return tZQAssetPool::Load(pName, &m_Block, true);
    }
    // As Load(), but the text is a model description that is compiled first. It has its own block,
    // so a test can load a model and then an emitter.
    bool LoadModels(const std::string& text, const char* pName)
    {
        m_Files.push_back(std::make_unique<tAssetFileImage>(std::string(pName) + ".ast", CompileModel(text)));
        return tZQAssetPool::Load(pName, &m_ModelBlock, true);
    }
    template <class T> static T* Get(const char* pName)
    {
        tZQAsset* p = tZQAssetPool::Find(pName, T::TypeID(), false);
        // The reference is given back at once, so callers get a borrowed pointer that they must
        // not release. A missing asset comes back as null, which the tests check.
        if (p != nullptr)
            p->DecRef();
        return static_cast<T*>(p);
    }
    // Steps the emitter, then processes it once more and draws the bins.
    void RunAndDraw(tZQEmitter* e, int steps)
    {
        for (int s = 0; s < steps; ++s)
            e->PreRender();
        // A fatal failure here leaves only this helper: the calling test carries on with its own
        // checks, though nothing was drawn.
        ASSERT_NE(e->IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
        e->Process(&m_Camera, ZQCULL_ONSCREEN);
        tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    }

    zqcamera m_Camera;
    // Handed to tZQBinSort by address in SetUp, so it has to live until TearDown sets the sort bin
    // to null.
    tZQBinSort m_Bins;
    std::unique_ptr<tZQLight> m_Light;
    tZQAssetBlock m_Block;
    tZQAssetBlock m_ModelBlock;
    // Held through pointers so that each image keeps its address when the vector grows on a second
    // load.
    std::vector<std::unique_ptr<tAssetFileImage>> m_Files;
};

// A fountain: sprites thrown up and out, falling under a force onto a floor they bounce off.
tEmitterRecord Fountain(int count)
{
    // Version stays at the default 3, so Text() writes Matrix and leaves Position and Direction
    // out; the emitter is placed through the matrix alone.
    tEmitterRecord r;
    r.Matrix[12] = 0;
    // Elements 12 to 14 are the translation column, so this lifts the emitter 20 units above the
    // origin.
    r.Matrix[14] = 20;
    r.OffAxis[0] = 0.35f;
    r.OffAxis[1] = 0.2f;
    r.OffAxis[3] = 3.1415f;
    r.EmitSpeed = 260.0f;
    r.EmitVariation = 0.3f;
    r.Lifespan = 2.0f;
    r.Count = count;
    // These names must match the assets in kScene, which both golden tests put in front of the
    // emitter.
    r.Forces = {"Fall"};
    r.Planes = {"Ground"};
    return r;
}
// An instanced model's description: matrix and colour streams, every instance at the origin and white.
std::string Instanced(const std::string& name, int count, const std::string& material, int size)
{
    // The count appears in the header and again as the number of rows in each stream: 16 floats of
    // an identity matrix per instance, then one colour per instance, 4294967295 being 0xFFFFFFFF.
    std::string t = "model " + name + " version=7 flags=0x4000\ninstances count=" + std::to_string(count) +
                    " streams=MATRIX,COLOURMOD\ninstancedata MATRIX";
    for (int i = 0; i < count; ++i)
        t += " 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    t += "\ninstancedata COLOURMOD";
    for (int i = 0; i < count; ++i)
        t += " 4294967295";
    const std::string s = std::to_string(size);
    // The bounds reach 600 units each way, far past the box itself, because the instances are
    // drawn away from the model's origin.
    return t + "\nlod id=1 distance=5000 meshes=1\nmesh id=1 material=" + material + " data=1\nbox id=1 size=" + s +
           "," + s + "," + s + "\nbounds min=-600,-600,-600 max=600,600,600\n";
}
// The force has the field order of ForceText(): strength 500 after the six leading values, then
// type, turbulence, 0.1 and decay.
const char* const kScene = "asset FRCE Fall\ndata f32:0 f32:0 f32:0 f32:0 f32:0 f32:-1 f32:500 i32:0 f32:0 "
                           "f32:0.1 f32:0\nasset PLNE Ground\ndata f32:0 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0.5 "
                           "f32:0.2 i32:0\n";
} // namespace

TEST(ParticleColour, ColourByAgeIsExact)
{
    // The channel values differ within each colour, so swapped channels or a mixed-up start, mid
    // and end give a different result.
    const tZQEmitter::tParticleColour s{200, 0, 100, 255}, m{100, 50, 0, 128}, e{0, 250, 50, 0};
    const struct
    {
        long mode;
        float mid, t;
        // Packed with red in the top byte and alpha in the lowest. For mode 3 at mid 0.5 and t
        // 0.25 the fraction of the first part is 0.5: red 150, green 25, blue 50, alpha 255 -
        // trunc(63.5) = 192, giving 0x961932C0.
        uint32_t want;
    } cases[] = {
        {1, 0.5f, 0.7f, 0xC80064FF}, // the base default: the start colour all life
        {0, 0.5f, 0.9f, 0xC80064FF},
        {4, 0.5f, 0.9f, 0xC80064FF},
        {2, 0.0f, 0.0f, 0xC80064FF},
        // start + trunc((end - start) t): 200 - 100, 0 + 125, 100 - 25, 255 - trunc(127.5)
        {2, 0.5f, 0.5f, 0x647D4B80},
        // start to mid over the first part, mid to end over the rest
        {3, 0.5f, 0.25f, 0x961932C0},
        {3, 0.5f, 0.75f, 0x32961940},
        {3, 0.0f, 0.5f, 0x32961940}, // mid point 0: mid to end over the whole life
        {3, 1.0f, 0.5f, 0x961932C0}, // mid point 1: start to mid
    };
    for (const auto& c : cases)
        EXPECT_EQ(tZQEmitter::ColourByAge(s, m, e, c.mid, c.mode, c.t), c.want)
            << "mode " << c.mode << " mid " << c.mid << " t " << c.t;
}

// Rotation angles index the 4096-step sine table modulo a turn, whatever the data holds.
TEST(ParticleAngles, AnglesWrapThroughTheTableIndex)
{
    EXPECT_EQ(tZQEmitter::AngleIndex(0.0f), 0);
    // A quarter turn is 4096 / 4 = 1024 steps; the negative quarter below wraps to 4096 - 1024 =
    // 3072.
    EXPECT_EQ(tZQEmitter::AngleIndex(3.1415927f / 2.0f), 1024);
    EXPECT_EQ(tZQEmitter::AngleIndex(-3.1415927f / 2.0f), 3072);
    // 2.75 pi is 1.375 turns, or 5632 steps, and 5632 - 4096 = 1536.
    EXPECT_EQ(tZQEmitter::AngleIndex(3.1415927f * 2.75f), 1536) << "beyond a full turn";
    // At these sizes neighbouring floats lie more than a turn apart, so no exact index is
    // meaningful and only the range is checked. The scaled values also overflow 32 bits, where a
    // direct conversion to int would be undefined.
    for (float huge : {2.6e34f, -1.0e30f, 3.0e9f})
    {
        const int32_t k = tZQEmitter::AngleIndex(huge);
        EXPECT_GE(k, 0) << huge;
        EXPECT_LT(k, 4096) << huge;
    }
    // NaN and infinity have no remainder within a turn, so index 0 is the agreed answer.
    EXPECT_EQ(tZQEmitter::AngleIndex(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(tZQEmitter::AngleIndex(std::numeric_limits<float>::infinity()), 0);
}

TEST_F(ParticleRender, PointsNearerThan16UnitsAreNotDrawn)
{
    // With the eye at the origin looking along Y, a point's Y is its depth. The camera is made
    // current again after the change.
    m_Camera.Location = zqvector(0, 0, 0);
    m_Camera.Target = zqvector(0, 1, 0);
    m_Camera.Up = zqvector(0, 0, 1);
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    tWIIPointEmitter p("dots");
    p.m_StartCol = {255, 255, 0, 255};
    // Mode 1 keeps the start colour for the whole life, so a drawn point is pure yellow and can be
    // matched exactly.
    p.m_ColourInterpolate = 1;
    // Depth 15 lies inside the cut and 16 exactly on it, so the test also fixes that the limit
    // itself is drawn. The X offsets keep the two points apart on screen.
    const zqvector nearPoint(-0.2f, 15.0f, 0.0f), farPoint(0.2f, 16.0f, 0.0f);
    zqvector sNear, sFar;
    float w = 0;
    ZQCamera_WorldToScreen(&nearPoint, &sNear, &w);
    ZQCamera_WorldToScreen(&farPoint, &sFar, &w);
    ASSERT_NE(static_cast<int>(sNear.X), static_cast<int>(sFar.X)) << "the two points land on different pixels";
    p.PlotPoint(&nearPoint, 0.0f, 1.0f);
    p.PlotPoint(&farPoint, 0.0f, 1.0f);
    const auto lit = [](const zqvector& at)
    {
        // Searches the 3 by 3 pixels around the projected position, which allows for rounding by
        // one pixel.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (zq2dtest::Pixel(static_cast<int>(at.X) + dx, static_cast<int>(at.Y) + dy) == 0xFFFF00u)
                    return true;
        return false;
    };
    EXPECT_TRUE(lit(sFar)) << "16 units away";
    EXPECT_FALSE(lit(sNear)) << "15 units away";
}

TEST_F(ParticleRender, SpritesAreQuadsOfLiveParticlesInOneBatch)
{
    Material("Spark", true);
    tEmitterRecord r;
    r.Count = 6;
    r.Lifespan = 1.0f;
    r.EmitSpeed = 0.0f;
    tSpriteRecord s;
    s.Material = "//Mat/Spark";
    s.Values[0] = 10.0f;
    s.Mode = 2;
    // Start is opaque red and end is blue with alpha 0. Mode 2 goes straight from one to the
    // other, so the zero mid colour must not show.
    const uint8_t colours[12] = {255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0};
    std::memcpy(s.Colours, colours, sizeof colours);
    ASSERT_TRUE(Load("set\nasset PRSP Dots version=3\n" + r.Text() + s.Text(), "Dots"));
    auto* e = Get<tWIISpriteEmitter>("Dots");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->GetEmitAsset(), nullptr);
    // Ages by hand: two live, one exactly at the lifespan, one unborn, two live at 0 and 0.5.
    const float ages[6] = {0.0f, 0.5f, 1.0f, -0.1f, 0.25f, 2.0f};
    // With a lifespan of 1, indices 0, 1 and 4 are drawn; index 2 is exactly at the end, 3 is
    // negative and 5 is past it.
    for (long i = 0; i < 6; ++i)
    {
        e->m_pAge[i] = ages[i];
        e->m_pPosition[i] = zqvector(static_cast<float>(i) * 30.0f - 75.0f, 0, 120);
        e->m_pRotationAngle[i] = 0.0f;
    }
    // Created after loading, so that the calls it holds come from Render() and not from the asset
    // set-up.
    tGXCallLog log;
    e->Render();
    EXPECT_EQ(e->GetNumVertices(), 12) << "ages 0, 0.5 and 0.25 are drawn; 1.0 (the lifespan) is not";
    const tZQParticleCoordColUVZ* v = e->GetVertices();
    // Mode 2 from red to blue: at age 0.5, red 255 - 127, blue 127, alpha 255 - 127.
    EXPECT_EQ(v[0].Colour, 0xFF0000FFu);
    // Each quad takes four vertices, so 4 starts the second drawn particle and 8 the third, which
    // is index 4 in the pool: skipped particles leave no gap.
    EXPECT_EQ(v[4].Colour, 0x80007F80u);
    // Age 0.25 gives trunc(63.75) = 63, so red and alpha are 255 - 63 = 192 and blue is 63.
    EXPECT_EQ(v[8].Colour, (192u << 24) | (63u << 8) | 192u);
    // At angle 0 the quad is a diamond: corners on the axes, a quarter turn apart, texture (1,0) (0,0) (0,1) (1,1).
    EXPECT_FLOAT_EQ(v[0].Y, v[2].Y);
    EXPECT_FLOAT_EQ(v[1].X, v[3].X);
    EXPECT_GT(v[0].X, v[2].X);
    EXPECT_LT(v[1].Y, v[3].Y);
    EXPECT_EQ(v[0].U, 1.0f);
    EXPECT_EQ(v[2].V, 1.0f);
    EXPECT_GT(log.Calls().size(), 0u) << "the material's first pass was set up";

    // Nothing live: no batch and no graphics state.
    for (long i = 0; i < 6; ++i)
        e->m_pAge[i] = -1.0f;
    // Emptied so that the zero below counts the second Render() alone.
    log.Clear();
    e->Render();
    EXPECT_EQ(e->GetNumVertices(), 0);
    EXPECT_EQ(log.Calls().size(), 0u);
}

TEST_F(ParticleRender, ModelRecordsPastTheLiveParticlesAreZeroScaled)
{
    Material("Rock", false);
    // Eight instances for six particles: records beyond the particle count have to be blanked as
    // well as those freed by dead particles.
    ASSERT_TRUE(LoadModels(Instanced("Pebble", 8, "//Mat/Rock", 10), "Pebbles"));
    tZQModel* model = tZQModel::Find("Pebble");
    ASSERT_NE(model, nullptr);
    ASSERT_GE(model->GetMaxInstances(), 8);
    tEmitterRecord r;
    r.Version = 4;
    r.Count = 6;
    // After the model name come eight floats, an int and four floats, then the colour mode, twelve
    // colour bytes and the mid point. The int is 0 here and m_RandomAxis is expected to be false.
    std::string tail = "data" + tEmitterRecord::Str("Pebble") +
                       " f32:1 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 i32:0 f32:0 f32:0 f32:1 f32:0"
                       " i32:2 u8:255 u8:0 u8:0 u8:255 u8:0 u8:0 u8:0 u8:255 u8:0 u8:0 u8:255 u8:255 f32:0.5\n";
    ASSERT_TRUE(Load("set\nasset PRMD Stones version=4\n" + r.Text() + tail, "Stones"));
    auto* e = Get<tZQModelEmitter>("Stones");
    ASSERT_NE(e, nullptr);
    // The emitter must point at the loaded model itself, because the test reads the records back
    // through that model.
    ASSERT_EQ(e->GetEmitAsset(), model);
    EXPECT_FALSE(e->m_RandomAxis);
    // Every record filled with rubbish from "earlier frames".
    std::memset(model->GetInstancedData(), 0x3F, static_cast<size_t>(model->GetMaxInstances() * model->GetInstancedStride()));
    // Indices 0, 2 and 4 are live. The fill above makes each float about 0.747, so a record that
    // Render() leaves untouched fails the zero check.
    const float ages[6] = {0.5f, -1.0f, 0.0f, 3.0f, 0.25f, -0.5f};
    for (long i = 0; i < 6; ++i)
    {
        e->m_pAge[i] = ages[i];
        e->m_pPosition[i] = zqvector(static_cast<float>(i), 2, 3);
        // Size and angle are set by hand because no PreRender() step runs in this test; 1 and 0
        // leave only the translation in the matrix.
        e->m_pSize[i] = 1.0f;
        e->m_pRotationAngle[i] = 0.0f;
    }
    e->Render();
    const auto* records = static_cast<const uint8_t*>(model->GetInstancedData());
    const long stride = model->GetInstancedStride();
    const float xs[3] = {0.0f, 2.0f, 4.0f};
    for (long k = 0; k < model->GetMaxInstances(); ++k)
    {
        msmatrix m;
        // Copied out because the records are raw bytes at a run-time stride. The translation sits
        // in the last column, so m44[0][3] is the particle's X.
        std::memcpy(&m, records + k * stride, sizeof m);
        if (k < 3)
        {
            EXPECT_FLOAT_EQ(m.m44[0][3], xs[k]) << "records are packed in pool order";
            EXPECT_FLOAT_EQ(m.m44[0][0], 1.0f) << "size 1, angle 0: a pure translation";
            uint32_t colour;
            // The colour follows the matrix's 16 floats, 64 bytes into the record.
            std::memcpy(&colour, records + k * stride + 64, 4);
            // Records 0, 1 and 2 hold pool entries 0, 2 and 4, with ages 0.5, 0 and 0.25, so the
            // red values are 128, 255 and 192.
            EXPECT_EQ(colour >> 24, 255u - static_cast<uint32_t>(255.0f * ages[k == 0 ? 0 : k == 1 ? 2 : 4]))
                << "colour by age in the colour stream";
        }
        else
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    ASSERT_EQ(m.m44[row][col], 0.0f) << "record " << k << " past the live particles shows nothing";
    }
}

TEST_F(ParticleRender, GoldenSpriteFountain)
{
    Material("Flare", true);
    tSpriteRecord s;
    s.Material = "//Mat/Flare";
    float values[8] = {9.0f, 0.3f, 0.2f, 0.6f, 2.0f, 0.5f, 0.5f, 1.0f};
    std::memcpy(s.Values, values, sizeof values);
    s.Mode = 3;
    // All three colours are opaque and the mode is 3, so the frame shows pale yellow turning
    // orange up to 0.4 of the life, then dark red.
    const uint8_t colours[12] = {255, 255, 160, 255, 255, 140, 40, 255, 200, 30, 30, 255};
    std::memcpy(s.Colours, colours, sizeof colours);
    s.MidPoint = 0.4f;
    ASSERT_TRUE(Load(std::string("set\n") + kScene + "asset PRSP Fountain version=3\n" + Fountain(300).Text() +
                         s.Text(),
                     "Fountain"));
    auto* e = Get<tWIISpriteEmitter>("Fountain");
    ASSERT_NE(e, nullptr);
    RunAndDraw(e, 150);
    // More than 100 of the 300 sprites must be drawn, so an almost empty frame fails here whatever
    // the golden image holds.
    EXPECT_GT(e->GetNumVertices(), 4 * 100);
    gxgolden::Compare("zqparticle/sprite_fountain", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}

TEST_F(ParticleRender, GoldenModelFountain)
{
    Material("Pebble", false);
    // 200 instances leave room for all 120 particles of the fountain.
    ASSERT_TRUE(LoadModels(Instanced("Chip", 200, "//Mat/Pebble", 14), "Chips"));
    tEmitterRecord r = Fountain(120);
    r.Version = 4;
    // The same layout as in the record test above, but with size variation, spin and a 1 in the
    // int after the eight floats.
    std::string tail = "data" + tEmitterRecord::Str("Chip") +
                       " f32:1 f32:0.4 f32:0.3 f32:0.5 f32:3 f32:0.5 f32:0 f32:1 i32:1 f32:0 f32:0 f32:1 f32:0"
                       " i32:3 u8:120 u8:220 u8:255 u8:255 u8:255 u8:230 u8:120 u8:255 u8:255 u8:80 u8:60 u8:255"
                       " f32:0.5\n";
    // The file is called Stones because Chips.ast already holds the model; the emitter inside is
    // still named Chips, which is what Get() asks for.
    ASSERT_TRUE(Load(std::string("set\n") + kScene + "asset PRMD Chips version=4\n" + r.Text() + tail, "Stones"));
    auto* e = Get<tZQModelEmitter>("Chips");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->GetEmitAsset(), nullptr);
    RunAndDraw(e, 150);
    gxgolden::Compare("zqparticle/model_fountain", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}
