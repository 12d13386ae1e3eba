// The development build's particle tools on the headless device: the editor's working copies and menus, its held
// buttons, the debug lines' projection, the asset-browser preview, and a scripted session of the particle viewer
// opened from the browser's "Display Particles" row on the demo fountain (data/Particles/fountain.txt), whose frames
// are compared with golden PNGs of tests/fixtures/zqparticle that have been looked at.
#include "../ZQ2D/ZQ2DTestScreen.h"
#include "../ZQModel/ModelTestSupport.h"
#include "Platform/GX/GXHostArrays.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQLight/ZQLight.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQModel/ZQModelViewer.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQParticle/ZQParticleDebug.h"
#include "ZQParticle/ZQParticleEmitters.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/AssetPoolCleanUp.h"
#include "tests/support/NamedMemoryFiles.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace PE = ZQParticleEditor;
using tData = tZQInput::tReadData;
constexpr float TWO_PI = 6.2831855f;

tData Idle()
{
    tData d;
    std::memset(&d, 0, sizeof d);
    return d;
}
tData Press(uint32_t Actions)
{
    tData d = Idle();
    d.m_Pressed = Actions;
    for (long i = 0; i < tZQInput::NUM_INDICES && i < 32; ++i)
        if (Actions & (1u << i))
            d.m_AnalogueValues[i] = 1.0f;
    return d;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The default texture and the material, shader, model and particle types, once for the program: the default
// texture stays loaded, as at start-up.
class tToolsEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        m_Texture = ReadFile(std::string(ZQ_DATA_DIR) + "/Corvane/Def_txtr.ast");
        ASSERT_FALSE(m_Texture.empty()) << "data/Corvane/Def_txtr.ast";
        tNamedMemoryFiles::Register("Corvane/Def_txtr.ast", m_Texture.data(), static_cast<long>(m_Texture.size()));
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
    std::vector<uint8_t> m_Texture;
};
const auto* const s_pEnvironment = ::testing::AddGlobalTestEnvironment(new tToolsEnvironment);

class ParticleToolsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ZQDebug_SetHaltFn([](tAssertLevel) {});
        ASSERT_TRUE(zq2dtest::StartScreen());
        GXHost_ForgetDisplayLists();
        tZQLight::Initialise();
        tZQEmitter::SetRandState(0);
        // The emitters also draw from the engine's generator: each case starts it afresh, whatever ran before.
        ZQAlgebra_SetRand(0);
        tZQBinSort::SetSortBin(&m_Bins);
        tZQModel::tMesh::SetNumSortBins(5);
        for (long b = 0; b < 5; ++b)
            tZQModel::tMesh::SetSortType(b, tZQModel::tMesh::SORT_NONE);
        tZQAssetPool::CreateGroup("//Corvane/Lights", true);
        for (const char* p : {"Default01", "Default02"})
            if (tZQAsset* pLight = tZQAssetPool::Find(p, tZQLight::TypeID(), true))
                m_Lights.push_back(pLight);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQLight::SetGlobalAmbient(0x404040FF);
        tZQLight::SetGlobalMultiplier(1.0f);
        s_pTest = this;
        // The editor's state as a program starts with it.
        PE::s_Debounce = 0;
        PE::s_Debounce2 = 2;
        PE::s_pdebug_CameraMode = 0;
        PE::s_pdebug_MaxX = 0.0f;
        PE::s_DrawPlanes = PE::s_DrawForces = PE::s_DrawEmit = 1;
        PE::s_UpdateBound = 0;
        PE::s_UpdateSpin = 0;
    }
    void TearDown() override
    {
        tZQViewerHooks::s_fnInput = nullptr;
        tZQViewerHooks::s_fnEndFrame = nullptr;
        s_pTest = nullptr;
        tZQLight::ClearLights();
        tZQBinSort::SetSortBin(nullptr);
        zq2dtest::StopScreen();
        for (tZQAsset* p : m_Lights)
            p->Release();
        m_Lights.clear();
        m_Block.Release();
        tZQAsset::FlushFinaliseList();
        for (uint32_t type : {tWIISpriteEmitter::TypeID(), tWIIPointEmitter::TypeID(), tZQModelEmitter::TypeID()})
            ForceReleaseAssets([type](const tZQAsset& a) { return a.GetTypeID() == type; });
        for (uint32_t type : {tZQForce::TypeID(), tZQPlane::TypeID(), tZQPolygon::TypeID(), tZQMaterial::TypeID()})
            ForceReleaseAssets([type](const tZQAsset& a) { return a.GetTypeID() == type; });
        m_Files.clear();
    }
    bool LoadBytes(std::vector<uint8_t> bytes, const char* pName)
    {
        m_Files.push_back(std::make_unique<tAssetFileImage>(std::string(pName) + ".ast", std::move(bytes)));
        return tZQAssetPool::Load(pName, &m_Block, true);
    }
    bool LoadAst(const std::string& description, const char* pName)
    {
        return LoadBytes(Compile(description), pName);
    }

    // The demo fountain as the build writes it: its material, forces, floor, nozzle, sparks and fountain.
    tZQEmitter* LoadFountain(const char* pName = "Fountain")
    {
        std::vector<uint8_t> bytes = ReadFile(std::string(ZQ_DATA_DIR) + "/Particles/fountain.ast");
        EXPECT_FALSE(bytes.empty()) << "data/Particles/fountain.ast";
        EXPECT_TRUE(LoadBytes(std::move(bytes), "fountain"));
        tZQAsset* p = tZQEmitter::Find(pName);
        if (p != nullptr)
            p->DecRef();
        return static_cast<tZQEmitter*>(p);
    }
    // A camera at the origin looking along +Y, made current.
    void LookAlongY()
    {
        ZQCamera_Initialise(&m_Camera);
        m_Camera.Location = zqvector(0, 0, 0, 0);
        m_Camera.Target = zqvector(0, 1, 0, 0);
        m_Camera.Up = zqvector(0, 0, 1, 0);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
    }

    // Runs the asset browser's row of that text for the asset with the script; each golden is captured at the end
    // of its frame, and the current camera is recorded at the end of every frame.
    void RunRow(tZQAsset& rAsset, const char* pText, std::vector<tData> script,
                std::vector<std::pair<size_t, std::string>> goldens)
    {
        m_Script = std::move(script);
        m_Goldens = std::move(goldens);
        m_Frame = 0;
        m_Eyes.clear();
        tZQViewerHooks::s_fnInput = [] { return s_pTest->Next(); };
        tZQViewerHooks::s_fnEndFrame = [] { s_pTest->EndFrame(); };
        tZQAssetDebugList list;
        tZQAssetDebug::BuildAssetList(list, &rAsset);
        tZQAssetDebugList::tRow* pRow = nullptr;
        for (tZQAssetDebugList::tRow* p = list.GetRows(); p != nullptr; p = p->m_pNext)
            if (std::strcmp(p->GetString(0), pText) == 0)
                pRow = p;
        ASSERT_NE(pRow, nullptr) << pText;
        EXPECT_EQ(pRow->m_pSelectFn(pRow->m_pUserData), tZQAssetDebugList::RETTYPE_NONE);
    }
    const tData* Next()
    {
        if (m_Frame >= m_Script.size())
            return nullptr;
        return &m_Script[m_Frame++];
    }
    void EndFrame()
    {
        const zqcamera* c = ZQCamera_GetCurrent();
        m_Eyes.push_back({c->Location, c->Target});
        for (const auto& [frame, golden] : m_Goldens)
            if (frame + 1 == m_Frame)
                gxgolden::Compare("zqparticle/" + golden, zq2dtest::Capture(0, 0, 640, 480), 640, 480);
    }
    // Presses separated by frames with nothing pressed, as a hand would.
    static void Tap(std::vector<tData>& rScript, uint32_t Actions, int Times = 1)
    {
        for (int i = 0; i < Times; ++i)
        {
            rScript.push_back(Press(Actions));
            rScript.push_back(Idle());
        }
    }
    static void Hold(std::vector<tData>& rScript, long Index, int Frames)
    {
        tData d = Idle();
        d.m_AnalogueValues[Index] = 1.0f;
        rScript.insert(rScript.end(), static_cast<size_t>(Frames), d);
    }
    static std::vector<std::string> Titles(const PE::tMenuPrt& m)
    {
        std::vector<std::string> out;
        for (long i = 0; i < m.MaxOption; ++i)
            out.emplace_back(m.Option[i].Title);
        return out;
    }
    static long Row(const PE::tMenuPrt& m, const char* pTitle)
    {
        for (long i = 0; i < m.MaxOption; ++i)
            if (std::strcmp(m.Option[i].Title, pTitle) == 0)
                return i;
        return -1;
    }

    struct tEye
    {
        zqvector Location, Target;
    };
    tZQAssetBlock m_Block;
    std::vector<std::unique_ptr<tAssetFileImage>> m_Files;
    zqcamera m_Camera;
    tZQBinSort m_Bins;
    std::vector<tZQAsset*> m_Lights;
    std::vector<tData> m_Script;
    std::vector<std::pair<size_t, std::string>> m_Goldens;
    std::vector<tEye> m_Eyes;
    size_t m_Frame = 0;
    static inline ParticleToolsTest* s_pTest = nullptr;
};

// Off-axis and off-plane angles and spreads come back in whole degrees, straight ahead and no spread exactly; the
// orientation is always (1, 0, 0) afterwards, and a lifespan is at least a frame.
TEST_F(ParticleToolsTest, WorkingCopiesComeBackInWholeDegrees)
{
    const struct
    {
        long angle, spread;
        long degrees, spreadDegrees;
        long back, spreadBack;
    } cases[] = {
        {100, 100, 188, 8, 92, 92},        // 8.79 degrees each way: 8 whole degrees are 91 units, plus 1
        {-100, 4095, 171, 359, -101, 4085}, // truncated toward zero both ways
        {0, 0, 180, 0, 0, 0},              // straight ahead and no spread are kept exactly
        {2048, 2048, 360, 180, 2049, 2049},
    };
    for (const auto& c : cases)
    {
        tZQModelEmitter e("Probe");
        const zqvector sideways(0.0f, 1.0f, 0.0f, 0.0f);
        e.SetOrientation(&sideways);
        e.SetOffAxis(c.angle);
        e.SetOffPlane(c.angle);
        e.SetOffAxisVariation(c.spread);
        e.SetOffPlaneVariation(c.spread);
        e.m_Lifespan = 2.0f;
        ZQParticleDebug_GetVars(&e);
        EXPECT_EQ(PE::s_OffAxis, c.degrees) << c.angle;
        EXPECT_EQ(PE::s_OffPlane, c.degrees) << c.angle;
        EXPECT_EQ(PE::s_OffAxisVar, c.spreadDegrees) << c.spread;
        ZQParticleDebug_SetVars(&e);
        EXPECT_EQ(e.GetOffAxis(), c.back) << c.angle;
        EXPECT_EQ(e.GetOffPlane(), c.back) << c.angle;
        EXPECT_EQ(e.GetOffAxisVariation(), c.spreadBack) << c.spread;
        EXPECT_EQ(e.GetOffPlaneVariation(), c.spreadBack) << c.spread;
        const zqvector* o = e.GetOrientation();
        EXPECT_EQ(o->X, 1.0f);
        EXPECT_EQ(o->Y, 0.0f);
        EXPECT_EQ(o->Z, 0.0f);
        EXPECT_FLOAT_EQ(e.GetLifespan(), 2.0f);
    }

    // Spin and phase are edited in degrees; colours, spawning and the lifespan's floor of one frame.
    tZQModelEmitter e("Probe");
    e.m_Spin = 3.1415927f;
    e.SetStartCol(10, 20, 30, 40);
    e.SetSpawnTrails(true);
    ZQParticleDebug_GetVars(&e);
    EXPECT_FLOAT_EQ(PE::s_Spin, 180.0f);
    EXPECT_EQ(PE::s_StartB, 30);
    EXPECT_EQ(PE::s_SpawnTrails, 1);
    PE::s_StartB = 200;
    PE::s_Lifespan = 0.001f;
    PE::s_FrameRate = 50.0f;
    ZQParticleDebug_SetVars(&e);
    uint8_t r, g, b, a;
    e.GetStartCol(&r, &g, &b, &a);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(a, 40);
    EXPECT_FLOAT_EQ(e.GetLifespan(), 1.0f / 50.0f) << "one frame at least";
    EXPECT_FLOAT_EQ(e.GetSpin(), 3.1415927f);
    e.SetEndCol(-1, 7, -1, -1);
    e.GetEndCol(&r, &g, &b, &a);
    EXPECT_EQ(r, 255) << "a channel of -1 is left alone";
    EXPECT_EQ(g, 7);
}

// The fountain has everything, so its main menu needs 34 rows; the sparks leave out what they lack and the rows
// close up; 16 planes make a plane menu of 33 rows. None of it is written past a menu's table.
TEST_F(ParticleToolsTest, MenusHoldTheRowsTheEmitterHasAndFitTheirTables)
{
    tZQEmitter* pFountain = LoadFountain();
    ASSERT_NE(pFountain, nullptr);
    PE::Test_Particle_MenuInit(pFountain);
    const std::vector<std::string> all = {
        "Camera Mode:",        "Emit speed:",         "Emit variance:",    "Lifespan (sec):",
        "Emit rate scale:",    "Emit type:",          "Off axis:",         "Off axis spread:",
        "Off plane:",          "Off plane spread:",   "Drag:",             "Size:",
        "Size Variance:",      "Grow (sec):",         "Fade (sec):",       "Frame rate:",
        "Max iterations:",     "Update bounds:",      "Draw bounds:",      "Draw collision planes:",
        "Draw forces:",        "Draw emit volume:",   "Set colours:",      "Set rotation:",
        "Modify forces:",      "Modify planes:",      "Bubble Amplitude:", "Bubble Amplitude Var:",
        "Bubble Period:",      "Bubble Period Var:",  "Bubble Phase:",     "Bubble Phase Var:",
        "Set spawning:",       "Spawn control:"};
    EXPECT_EQ(Titles(PE::s_Menu), all);
    const PE::tMenuOptionPrt& chain = PE::s_Menu.Option[33];
    ASSERT_EQ(chain.NumSelections, 2);
    EXPECT_STREQ(chain.pItem[0], "fountain");
    EXPECT_STREQ(chain.pItem[1], "spark_spawn");
    EXPECT_EQ(Titles(PE::s_ForceMenu).size(), 11u) << "five rows for each of two forces, and Back";
    EXPECT_EQ(Titles(PE::s_ForceMenu)[0], "'fountain_fall' strength:");
    EXPECT_EQ(PE::s_ForceMenu.Option[0].Min, -2000.0f);
    EXPECT_EQ(PE::s_ForceMenu.Option[0].MaxFloat, 2000.0f);

    tZQEmitter* pSpark = pFountain->GetSpawn();
    ASSERT_NE(pSpark, nullptr);
    PE::Test_Particle_MenuInit(pSpark);
    std::vector<std::string> some;
    for (const std::string& t : all)
        if (t != "Emit type:" && t != "Draw collision planes:" && t != "Draw emit volume:" && t != "Modify planes:" &&
            t != "Set spawning:" && t != "Spawn control:")
            some.push_back(t);
    EXPECT_EQ(Titles(PE::s_Menu), some);

    tZQModelEmitter e("Crowded");
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(e.AttachPlane(tZQPlane::Create(("plane" + std::to_string(i)).c_str())));
    PE::Test_Particle_CreateMenu(&e);
    ASSERT_EQ(PE::s_PlaneMenu.MaxOption, 33);
    EXPECT_STREQ(PE::s_PlaneMenu.Option[31].Title, "'plane15' friction:");
    EXPECT_STREQ(PE::s_PlaneMenu.Option[32].Title, "Back");
    EXPECT_EQ(PE::s_PlaneMenu.Option[32].pVar, &PE::s_UpdatePlanes);
}

// A press acts once; then nothing for 19 frames; then a held slider moves every frame (5 steps for a full press)
// and a held direction every third frame. A second button pressed meanwhile does nothing until all are let go.
// Float rows stop at their ends; a row whose range was built from a zero value shows 0 and steps to 0.
TEST_F(ParticleToolsTest, HeldButtonsActOnceThenWaitThenRepeat)
{
    tZQEmitter* pFountain = LoadFountain();
    ASSERT_NE(pFountain, nullptr);
    PE::Test_Particle_MenuInit(pFountain);
    PE::s_pdebug_MenuMode = 2;
    PE::s_Menu.CurrentOption = Row(PE::s_Menu, "Emit variance:");
    PE::s_EmitVar = 0.0f;
    PE::s_Debounce = 20;
    std::vector<float> values;
    for (int i = 0; i < 23; ++i)
    {
        PE::Test_Particle_Menu(pFountain, Press(tZQInput::ACTION_RIGHT | (i == 5 ? uint32_t{tZQInput::ACTION_DOWN} : 0u)));
        values.push_back(PE::s_EmitVar);
    }
    EXPECT_FLOAT_EQ(values[0], 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(values[19], 1.0f / 256.0f) << "nothing while the hold waits, nor for the second button";
    EXPECT_FLOAT_EQ(values[20], 6.0f / 256.0f);
    EXPECT_FLOAT_EQ(values[22], 16.0f / 256.0f);
    EXPECT_EQ(PE::s_Menu.CurrentOption, Row(PE::s_Menu, "Emit variance:"));
    for (int i = 0; i < 60; ++i)
        PE::Test_Particle_Menu(pFountain, Press(tZQInput::ACTION_RIGHT));
    EXPECT_FLOAT_EQ(PE::s_EmitVar, 1.0f) << "a float row stops at its end";

    PE::Test_Particle_Menu(pFountain, Idle());
    std::vector<long> rows;
    for (int i = 0; i < 27; ++i)
    {
        PE::Test_Particle_Menu(pFountain, Press(tZQInput::ACTION_DOWN));
        rows.push_back(PE::s_Menu.CurrentOption);
    }
    const long start = Row(PE::s_Menu, "Emit variance:");
    EXPECT_EQ(rows[0], start + 1);
    EXPECT_EQ(rows[21], start + 1);
    EXPECT_EQ(rows[22], start + 2) << "the third frame of the repeat";
    EXPECT_EQ(rows[25], start + 3);
    EXPECT_EQ(rows[26], start + 3);

    // The sparks' emitter with no speed: its speed row shows 0 and a step right leaves 0.
    tZQEmitter* pSpark = pFountain->GetSpawn();
    const float speed = pSpark->GetEmitSpeed();
    pSpark->SetEmitSpeed(0.0f);
    PE::Test_Particle_MenuInit(pSpark);
    pSpark->SetEmitSpeed(speed);
    PE::s_pdebug_MenuMode = 2;
    PE::s_Menu.CurrentOption = Row(PE::s_Menu, "Emit speed:");
    PE::s_EmitSpeed = 0.0f;
    PE::Test_Particle_Menu(pSpark, Idle());
    PE::Test_Particle_Menu(pSpark, Press(tZQInput::ACTION_RIGHT));
    EXPECT_EQ(PE::s_EmitSpeed, 0.0f);
    char text[64];
    PE::Test_Particle_ValueText(PE::s_Menu.Option[PE::s_Menu.CurrentOption], text, sizeof text);
    EXPECT_STREQ(text, "0");
    // Off axis is shown about its middle; integer rows stop at their ends, choice rows wrap.
    PE::s_OffAxis = 200;
    PE::Test_Particle_ValueText(PE::s_Menu.Option[Row(PE::s_Menu, "Off axis:")], text, sizeof text);
    EXPECT_STREQ(text, "20");
    PE::s_Menu.CurrentOption = Row(PE::s_Menu, "Max iterations:");
    PE::s_MaxIter = 15;
    PE::Test_Particle_Menu(pSpark, Idle());
    PE::Test_Particle_Menu(pSpark, Press(tZQInput::ACTION_SELECT));
    EXPECT_EQ(PE::s_MaxIter, 15);
    PE::s_Menu.CurrentOption = Row(PE::s_Menu, "Draw bounds:");
    PE::s_DrawBound = 2;
    PE::Test_Particle_Menu(pSpark, Idle());
    PE::Test_Particle_Menu(pSpark, Press(tZQInput::ACTION_RIGHT));
    EXPECT_EQ(PE::s_DrawBound, 0);
    PE::s_pdebug_MenuMode = 1;
}

// The current camera at the origin looking along +Y (45 degrees high, 4:3): at 100 units ahead the screen spans
// about 55 units each side of the centre. A point is refused behind the eye, nearer than one unit, or more than one
// screen beyond an edge.
TEST_F(ParticleToolsTest, DebugLinesAreRefusedBeyondOneScreenOrBehindTheEye)
{
    LookAlongY();
    const struct
    {
        zqvector world;
        long drawn;
    } cases[] = {
        {zqvector(0, 100, 0, 0), 1},   {zqvector(100, 100, 0, 0), 1},  // right of the screen, within one screen
        {zqvector(200, 100, 0, 0), 0}, {zqvector(-150, 100, 0, 0), 1}, // more than one screen to the right
        {zqvector(-200, 100, 0, 0), 0}, {zqvector(0, 100, 80, 0), 1},
        {zqvector(0, 100, 160, 0), 0}, {zqvector(0, -100, 0, 0), 0}, // above by more than a screen; behind
        {zqvector(0, 0.5f, 0, 0), 0},                                  // nearer than one unit
    };
    for (const auto& c : cases)
    {
        zqvector s;
        EXPECT_EQ(ZQParticleDebug_Transform(&c.world, &s), c.drawn) << c.world.X << ", " << c.world.Y << ", " << c.world.Z;
    }
    // A line with one end refused draws nothing at all.
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    ZQ2D_ClearRegion(&screen, 0x000000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    const zqvector a(0, 100, 0, 0), b(200, 100, 0, 0), c(30, 100, 0, 0);
    const auto lit = []
    {
        const std::vector<uint8_t> band = zq2dtest::Capture(360, 236, 40, 9);
        int n = 0;
        for (size_t i = 0; i < band.size(); i += 4)
            n += band[i] > 128;
        return n;
    };
    ZQParticleDebug_DrawLine(&a, &b, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(lit(), 0);
    ZQParticleDebug_DrawLine(&a, &c, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_GE(lit(), 40) << "the line across the band";
    EXPECT_EQ(ZQParticleDebug_BoundsColour(0), 0xA0A0C0FFu);
    EXPECT_EQ(ZQParticleDebug_BoundsColour(2), 0x2020C0FFu);
    EXPECT_EQ(ZQParticleDebug_BoundsColour(3), 0x0000C0FFu) << "the darkest from the fourth on";
}

// The fountain's nozzle, its two forces and its floor from above and to the side: the nozzle square with its cross-
// headed normal (orange), the fall's arrow down with its square glyph and the stir's with its circle (white to light
// blue), and the floor's two edges cut at their corner, each with an arrowhead where it runs on and a red normal.
TEST_F(ParticleToolsTest, GoldenDebugLines)
{
    tZQEmitter* pFountain = LoadFountain();
    ASSERT_NE(pFountain, nullptr);
    ZQCamera_Initialise(&m_Camera);
    m_Camera.Location = zqvector(-1500, -2100, 1300, 0);
    m_Camera.Target = zqvector(-250, -150, 0, 0);
    m_Camera.Up = zqvector(0, 0, 1, 0);
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    ZQParticleDebug_DrawEmit(pFountain->GetEmitPolygon());
    for (long i = 0; i < pFountain->GetNumForces(); ++i)
        ZQParticleDebug_DrawForce(pFountain->GetForce(i));
    ZQParticleDebug_DrawPlane(pFountain->GetPlane(0), 900.0f);
    gxgolden::Compare("zqparticle/debug_lines", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}

// The browser's preview: 16 lines of text (with the emit asset and the polygon), the emitter left active, and a
// camera that moves round from one preview to the next.
TEST_F(ParticleToolsTest, ThePreviewDescribesTheEmitterAndCirclesIt)
{
    tZQEmitter* pFountain = LoadFountain();
    ASSERT_NE(pFountain, nullptr);
    pFountain->SetActive(0);
    float x = 20.0f, y = 40.0f;
    // The base's lines, which the kinds' previews begin with.
    pFountain->tZQEmitter::Preview(x, y);
    const zqvector first = ZQCamera_GetCurrent()->Location;
    const float line = ZQFont_DrawString(0.0f, 0.0f, "line");
    EXPECT_FLOAT_EQ(y, 40.0f + 16.0f * line);
    EXPECT_TRUE(pFountain->m_Active);
    y = 40.0f;
    pFountain->Preview(x, y);
    EXPECT_GT(y, 40.0f + 16.0f * line) << "the sprite adds its colours";
    const zqvector second = ZQCamera_GetCurrent()->Location;
    const tZQCullBox& box = *pFountain->GetCullBox();
    EXPECT_NE(first.X, second.X);
    EXPECT_FLOAT_EQ(second.Z, (box.m_Min.Z + box.m_Max.Z) * 0.5f + box.GetMaxBound() / 3.0f) << "a constant height";
}

// An emitter living one frame leaves the emit-rate scale nothing to scale (and half a frame would make it divide by
// zero at a scale of 0): the scale starts full and every rate stays the pool per frame.
TEST_F(ParticleToolsTest, TheEmitRateScaleOfAOneFrameLifespanIsGuarded)
{
    ASSERT_NE(LoadFountain(), nullptr) << "its material";
    const struct
    {
        const char* lifespan;
        const char* name;
    } cases[] = {{"0.0166666675", "OneFrame"}, {"0.005", "HalfFrame"}};
    for (const auto& c : cases)
    {
        const std::string text = "set\nasset PRSP " + std::string(c.name) +
                                 " version=3\ndata f32:1 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 f32:0 f32:0 f32:1 "
                                 "f32:0 f32:0 f32:0 f32:0 f32:1 f32:0 f32:0 f32:0 f32:0 f32:10 f32:0 i32:1 f32:" +
                                 c.lifespan +
                                 " f32:0 i32:8 i32:0 i32:0 i32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 rstr:\"\"\n"
                                 "data rstr:\"fountain_drop\" f32:4 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 f32:0 i32:1 "
                                 "u8:255 u8:255 u8:255 u8:255 u8:255 u8:255 u8:255 u8:255 u8:255 u8:255 u8:255 u8:255 "
                                 "f32:0.5\n";
        ASSERT_TRUE(LoadAst(text, c.name));
        tZQAsset* p = tZQEmitter::Find(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        p->DecRef();
        auto* e = static_cast<tZQEmitter*>(p);
        RunRow(*e, "Display Particles", {Idle(), Idle(), Press(tZQInput::ACTION_BACK), Idle()}, {});
        EXPECT_EQ(PE::s_EmitRateDisp, 1.0f) << c.name;
        EXPECT_FLOAT_EQ(PE::s_EmitRate, 8.0f * e->GetFrameRate()) << c.name;
        EXPECT_TRUE(std::isfinite(e->GetEmitRate())) << c.name;
        EXPECT_GT(e->GetEmitRate(), 0.0f) << c.name;
        EXPECT_EQ(PE::s_pdebug_MenuMode, 0) << c.name;
    }
}

// The fountain from the browser: the press that opened the viewer is let go and the effect runs; the orbit camera
// is turned to its highest and lowest elevation; the menu edits the off axis, which the emitter takes at once in
// whole degrees; the fly camera pitches to its limits both ways; two backs leave.
TEST_F(ParticleToolsTest, AScriptedSessionShowsTheFountainEditsItAndMovesTheCameraToItsLimits)
{
    tZQEmitter* pFountain = LoadFountain();
    ASSERT_NE(pFountain, nullptr);
    pFountain->SetDormant(true);
    std::vector<tData> script;
    script.push_back(Press(tZQInput::ACTION_SELECT)); // still held from the browser: nothing happens
    script.insert(script.end(), 20, Idle());
    const size_t start = script.size() - 1;
    // Up a little and nearer while the effect runs.
    tData closer = Idle();
    closer.m_AnalogueValues[tZQInput::INDEX_DOWN] = 1.0f;
    closer.m_AnalogueValues[tZQInput::INDEX_WINGRIGHT] = 1.0f;
    script.insert(script.end(), 9, closer);
    script.insert(script.end(), 16, Idle());
    const size_t midEffect = script.size() - 1;
    Hold(script, tZQInput::INDEX_DOWN, 40);
    const size_t highest = script.size() - 1;
    Hold(script, tZQInput::INDEX_UP, 70);
    const size_t lowest = script.size() - 1;
    Tap(script, tZQInput::ACTION_BUTTON5); // back to the start view
    Tap(script, tZQInput::ACTION_SELECT);  // the menu takes the pad
    Tap(script, tZQInput::ACTION_DOWN, 6); // "Off axis:"
    Tap(script, tZQInput::ACTION_RIGHT);   // one degree more
    const size_t menu = script.size() - 1;
    Tap(script, tZQInput::ACTION_UP, 6);   // "Camera Mode:"
    Tap(script, tZQInput::ACTION_RIGHT);   // "Alternate": the fly camera
    Tap(script, tZQInput::ACTION_BACK);    // the pad drives the camera again
    Hold(script, tZQInput::INDEX_UP, 60);
    const size_t flyDown = script.size() - 1;
    Hold(script, tZQInput::INDEX_DOWN, 110);
    const size_t flyUp = script.size() - 1;
    Tap(script, tZQInput::ACTION_BACK); // the menu is hidden and the viewer ends
    RunRow(*pFountain, "Display Particles", script,
           {{midEffect, "viewer_mid_effect"}, {menu, "editor_menu"}});
    EXPECT_EQ(m_Frame, script.size()) << "the viewer left where the script ends";
    ASSERT_EQ(m_Eyes.size(), script.size() - 1) << "every frame but the last, which found the menu hidden";
    EXPECT_EQ(PE::s_pdebug_MenuMode, 0);
    EXPECT_TRUE(pFountain->GetDormant()) << "dormant again, as it was";

    // The orbit camera's elevation, from its look-at point: stopped at +-1.5079645 radians (983 units).
    const float limit = std::sin(static_cast<float>(static_cast<int32_t>(651.8986f * 1.5079645f)) * TWO_PI / 4096.0f);
    const auto elevation = [&](size_t f)
    {
        const zqvector d(m_Eyes[f].Location.X - m_Eyes[f].Target.X, m_Eyes[f].Location.Y - m_Eyes[f].Target.Y,
                         m_Eyes[f].Location.Z - m_Eyes[f].Target.Z, 0.0f);
        return d.Z / d.Length();
    };
    EXPECT_NEAR(std::fabs(elevation(highest)), limit, 1e-4f);
    EXPECT_NEAR(elevation(highest), elevation(highest - 5), 1e-6f) << "held at the limit";
    EXPECT_NEAR(elevation(lowest), -elevation(highest), 1e-4f);
    EXPECT_NEAR(elevation(lowest), elevation(lowest - 5), 1e-6f);
    EXPECT_NEAR(elevation(start), 0.0f, 1e-6f) << "the start view is level, on the +X side";
    EXPECT_GT(m_Eyes[start].Location.X, m_Eyes[start].Target.X);
    const tZQCullBox& box = *pFountain->GetCullBox();
    const zqvector d(m_Eyes[start].Location.X - m_Eyes[start].Target.X, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(d.X, 2.0f * box.GetMaxBound()) << "twice the bounds' largest edge away";

    // The off axis of 228 units (0.35 radians) is 200 in the menu; one more degree writes 239.
    EXPECT_EQ(PE::s_OffAxis, 201);
    EXPECT_EQ(pFountain->GetOffAxis(), 239);

    // The fly camera's pitch, from its view: stopped at +-979 units.
    const float pitch = std::sin(979.0f * TWO_PI / 4096.0f);
    const auto fly = [&](size_t f)
    {
        const zqvector d(m_Eyes[f].Target.X - m_Eyes[f].Location.X, m_Eyes[f].Target.Y - m_Eyes[f].Location.Y,
                         m_Eyes[f].Target.Z - m_Eyes[f].Location.Z, 0.0f);
        return d.Z / d.Length();
    };
    EXPECT_NEAR(std::fabs(fly(flyDown)), pitch, 1e-4f);
    EXPECT_NEAR(fly(flyDown), fly(flyDown - 5), 1e-6f);
    EXPECT_NEAR(fly(flyUp), -fly(flyDown), 1e-4f);
    EXPECT_EQ(PE::s_pdebug_CameraMode, 1);
    PE::s_pdebug_CameraMode = 0;
}
} // namespace
