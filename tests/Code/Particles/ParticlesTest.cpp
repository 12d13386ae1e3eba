// The 2D particle effects: the effect files read into emitters (values, emitters left out for a missing child or a
// release amount of 0, files refused), the blocks a trigger fills and frees, the straight-line movement, the quads
// drawn on the headless device, and a golden frame of the demo burst mid-effect (a PNG of tests/fixtures/particles
// that has been looked at).
#include "Code/Particles/ParticleSystem.h"

#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace ParticleSystem;

namespace
{
// The 16 children of an emitter, by position, as a good file has them.
std::vector<std::string> Children(const std::string& Name = "Sparks", const std::string& Max = "10",
                                  const std::string& Release = "4")
{
    return {"<Name>" + Name + "</Name>",
            "<MaxParticles>" + Max + "</MaxParticles>",
            "<LifeTime>0.5</LifeTime>",
            "<ReleaseAmount>" + Release + "</ReleaseAmount>",
            "<Enabled>true</Enabled>",
            "<Velocity><Min>10</Min><Range>20</Range></Velocity>",
            "<Colour><Release>1 0.5 0</Release><Variation>0 0.25 1</Variation></Colour>",
            "<Alpha><Min>0.5</Min><Range>0.25</Range></Alpha>",
            "<Scale><Min>4</Min><Range>2</Range></Scale>",
            "<Rotation><Min>1</Min><Range>0.5</Range></Rotation>",
            "<Momentum>3 -7</Momentum>",
            "<Bitmap>nothing_here</Bitmap>",
            "<Spare/>",
            "<Blend>Add</Blend>",
            "<Offset>2 5</Offset>",
            "<TriggerPeriod>0.1</TriggerPeriod>"};
}

std::string Emitter(const std::vector<std::string>& children, const std::string& tag = "Item")
{
    std::string out = "<" + tag + ">";
    for (const std::string& c : children)
        out += c;
    return out + "</" + tag + ">";
}

std::string File(const std::vector<std::string>& emitters)
{
    std::string out = "<Effect><Emitters>";
    for (const std::string& e : emitters)
        out += e;
    return out + "</Emitters></Effect>";
}

std::string ReadSource(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class Particles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ZQTrig_Initialise();
        SeedRandom(7);
    }
    void TearDown() override
    {
        for (tParticleEffect* p : m_Effects)
            tParticleManager::GetInstance().Release(p);
    }
    tParticleEffect* Load(const std::string& text, const char* pName = "test.xml")
    {
        tParticleEffect* p =
            tParticleManager::GetInstance().LoadParticleEffect(text.data(), static_cast<long>(text.size()), pName);
        if (p != nullptr)
            m_Effects.push_back(p);
        return p;
    }
    // One emitter of a good file with a particle count and a release amount.
    tEmitter* Single(const std::string& Max, const std::string& Release, const std::string& Period = "0")
    {
        std::vector<std::string> c = Children("E", Max, Release);
        c[15] = "<TriggerPeriod>" + Period + "</TriggerPeriod>";
        tParticleEffect* p = Load(File({Emitter(c)}));
        return p != nullptr ? p->GetEmitter(0) : nullptr;
    }
    static std::vector<bool> Alive(const tEmitter* e)
    {
        std::vector<bool> out;
        for (unsigned long i = 0; i < e->GetMaxParticles(); ++i)
            out.push_back(e->GetParticle(i)->nLifeTime != 0);
        return out;
    }

    tAssertCapture m_Asserts;
    std::vector<tParticleEffect*> m_Effects;
};

TEST_F(Particles, AnEmitterTakesItsSixteenChildrenByPosition)
{
    tParticleEffect* p = Load(File({Emitter(Children(), "First"), Emitter(Children("Second", "8", "20"))}));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetNumEmitters(), 2);
    const tEmitter* e = p->GetEmitter(0);
    EXPECT_STREQ(e->GetName(), "Sparks");
    EXPECT_EQ(e->m_nMaxParticles, 10u);
    EXPECT_EQ(e->m_nDeathTime, 500u);
    EXPECT_EQ(e->m_nMaxReleaseAmount, 4u);
    EXPECT_TRUE(e->m_bEnabled);
    EXPECT_FLOAT_EQ(e->m_fMinVelocity, 10.0f);
    EXPECT_FLOAT_EQ(e->m_fMaxVelocity, 30.0f);
    EXPECT_EQ(e->m_nInitColour, 0xFF7F00FFu);      // 255, 127.5 and 0 truncated
    EXPECT_EQ(e->m_nVariationColour, 0xFFBF00FFu); // 255 - 0, 255 - 63.75, 255 - 255
    EXPECT_EQ(e->m_nMinAlpha, 127);
    EXPECT_EQ(e->m_nMaxAlpha, 127 + 63);
    EXPECT_FLOAT_EQ(e->m_fMinScale, 4.0f);
    EXPECT_FLOAT_EQ(e->m_fMaxScale, 6.0f);
    EXPECT_NEAR(e->m_fMinRotation, 651.8986f, 0.01f);
    EXPECT_NEAR(e->m_fMaxRotation, 651.8986f * 1.5f, 0.01f);
    EXPECT_EQ(e->m_vecMomentum.X, 3.0f);
    EXPECT_EQ(e->m_vecMomentum.Y, -7.0f);
    EXPECT_EQ(e->m_vecOffset.X, 2.0f);
    EXPECT_EQ(e->m_vecOffset.Y, 5.0f);
    EXPECT_EQ(e->m_nMinTriggerPeriod, 100u);
    EXPECT_EQ(e->m_ePlotType, ZQ2D_PLOTADDMODULATEALPHA);
    EXPECT_EQ(e->m_pParticleBitmap, nullptr) << "a name that names no bitmap";
    // The second: a release amount larger than the particles is lowered to them.
    EXPECT_STREQ(p->GetEmitter(1)->GetName(), "Second");
    EXPECT_EQ(p->GetEmitter(1)->m_nMaxReleaseAmount, 8u);
    EXPECT_EQ(p->GetEmitter(2), nullptr);
    // "Blend" (anything but "Add") and "false".
    std::vector<std::string> c = Children();
    c[4] = "<Enabled>false</Enabled>";
    c[13] = "<Blend>Blend</Blend>";
    tParticleEffect* q = Load(File({Emitter(c)}));
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->GetEmitter(0)->IsEnabled());
    EXPECT_EQ(q->GetEmitter(0)->m_ePlotType, ZQ2D_PLOTMODULATEALPHA);
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

// An emitter that lacks a child, or whose release amount or particle count is 0, is left out with a report naming the
// file; the others of the file stay.
TEST_F(Particles, AnEmitterThatCannotBeReadIsLeftOut)
{
    std::vector<std::pair<std::string, std::vector<std::string>>> cases;
    for (size_t i = 0; i < 16; ++i)
    {
        std::vector<std::string> c = Children("Bad");
        c.erase(c.begin() + static_cast<long>(i));
        cases.push_back({"child " + std::to_string(i + 1) + " missing", c});
    }
    auto with = [](size_t index, const std::string& child)
    {
        std::vector<std::string> c = Children("Bad");
        c[index] = child;
        return c;
    };
    cases.push_back({"an empty name", with(0, "<Name></Name>")});
    cases.push_back({"a speed with one value", with(5, "<Velocity><Min>10</Min></Velocity>")});
    cases.push_back({"one colour", with(6, "<Colour><Release>1 1 1</Release></Colour>")});
    cases.push_back({"a colour of two numbers", with(6, "<Colour><Release>1 1</Release><Variation>1 1 1</Variation></Colour>")});
    cases.push_back({"a momentum without its space", with(10, "<Momentum>3</Momentum>")});
    cases.push_back({"a release amount of 0", with(3, "<ReleaseAmount>0</ReleaseAmount>")});
    cases.push_back({"no particles", with(1, "<MaxParticles>0</MaxParticles>")});
    cases.push_back({"a negative count", with(1, "<MaxParticles>-5</MaxParticles>")});
    cases.push_back({"too many particles", with(1, "<MaxParticles>99999999</MaxParticles>")});
    cases.push_back({"a negative lifetime", with(2, "<LifeTime>-1</LifeTime>")});
    for (const auto& [what, children] : cases)
    {
        m_Asserts.Clear();
        tParticleEffect* p = Load(File({Emitter(Children("Good1")), Emitter(children), Emitter(Children("Good2"))}),
                                  "bad.xml");
        ASSERT_NE(p, nullptr) << what;
        ASSERT_EQ(p->GetNumEmitters(), 2) << what;
        EXPECT_STREQ(p->GetEmitter(0)->GetName(), "Good1") << what;
        EXPECT_STREQ(p->GetEmitter(1)->GetName(), "Good2") << what;
        EXPECT_TRUE(m_Asserts.Saw("bad.xml: emitter 2 left out")) << what;
    }
}

TEST_F(Particles, FilesWithoutEmittersAreRefused)
{
    const struct
    {
        const char* pWhat;
        std::string Text;
        const char* pReport;
    } cases[] = {
        {"not XML", "<Effect><Emitters>", "Failed to open xml particle file"},
        {"empty", "", "Failed to open xml particle file"},
        {"no container", "<Effect/>", "there are no emitter in the file"},
        {"an empty container", "<Effect><Emitters/></Effect>", "there are no emitter in the file"},
        {"only emitters left out", File({Emitter(Children("E", "4", "0"))}), "there are no emitter in the file"},
    };
    const long before = tParticleManager::GetInstance().GetNumEffects();
    for (const auto& c : cases)
    {
        m_Asserts.Clear();
        EXPECT_EQ(Load(c.Text), nullptr) << c.pWhat;
        EXPECT_TRUE(m_Asserts.Saw(c.pReport)) << c.pWhat;
    }
    EXPECT_EQ(tParticleManager::GetInstance().GetNumEffects(), before);
    m_Asserts.Clear();
    EXPECT_EQ(tParticleManager::GetInstance().LoadParticleEffect("no_such_effect.xml"), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("Failed to open xml particle file no_such_effect.xml"));
    // The run of emitters ends at the first sibling with another name.
    tParticleEffect* p = Load(File({Emitter(Children("A")), Emitter(Children("B")), "<Other/>", Emitter(Children("C"))}));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetNumEmitters(), 2);
}

TEST_F(Particles, TriggersFillWholeBlocksThatLiveAndDieTogether)
{
    // 10 particles in blocks of 4: blocks at 0 and 4; 8 and 9 are never used.
    tEmitter* e = Single("10", "4");
    ASSERT_NE(e, nullptr);
    const zqvector at(100.0f, 50.0f, 0.0f);
    e->Trigger(at);
    EXPECT_EQ(Alive(e), (std::vector<bool>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(e->GetParticleAmount(), 4u);
    e->Trigger(at);
    EXPECT_EQ(Alive(e), (std::vector<bool>{1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
    e->Trigger(at);
    EXPECT_EQ(Alive(e), (std::vector<bool>{1, 1, 1, 1, 1, 1, 1, 1, 0, 0})) << "no block free";
    EXPECT_EQ(e->GetParticleAmount(), 8u);
    // The lifetime of 500 ms: both blocks die at the same update.
    e->Process(499);
    EXPECT_EQ(e->GetParticleAmount(), 8u);
    e->Process(1);
    EXPECT_EQ(Alive(e), std::vector<bool>(10, false));
    EXPECT_EQ(e->GetParticleAmount(), 0u);

    // A release amount equal to the count: the whole array, and again only after the burst has died.
    tEmitter* whole = Single("6", "6");
    ASSERT_NE(whole, nullptr);
    whole->Trigger(at);
    EXPECT_EQ(Alive(whole), std::vector<bool>(6, true));
    whole->Process(100);
    whole->Trigger(at);
    EXPECT_EQ(whole->GetParticleAmount(), 6u);
    whole->Process(400);
    whole->Trigger(at);
    EXPECT_EQ(Alive(whole), std::vector<bool>(6, true)) << "released again";

    // Within the trigger period of 100 ms a second trigger does nothing.
    tEmitter* timed = Single("12", "4", "0.1");
    ASSERT_NE(timed, nullptr);
    timed->Trigger(at);
    timed->Process(60);
    timed->Trigger(at);
    EXPECT_EQ(timed->GetParticleAmount(), 4u);
    EXPECT_EQ(timed->GetTriggerPeriod(), 40u);
    timed->Process(40);
    timed->Trigger(at);
    EXPECT_EQ(timed->GetParticleAmount(), 8u);
}

TEST_F(Particles, ParticlesTakeTheEmittersValuesAndMoveInStraightLines)
{
    std::vector<std::string> c = Children("E", "8", "8");
    c[5] = "<Velocity><Min>50</Min><Range>0</Range></Velocity>";
    c[6] = "<Colour><Release>1 0.5 0</Release><Variation>0 0.5 1</Variation></Colour>"; // the same colour twice
    c[7] = "<Alpha><Min>0.5</Min><Range>0</Range></Alpha>";
    tParticleEffect* p = Load(File({Emitter(c)}));
    ASSERT_NE(p, nullptr);
    tEmitter* e = p->GetEmitter(0);
    e->Trigger(zqvector(100.0f, 50.0f, 0.0f));
    for (unsigned long i = 0; i < 8; ++i)
    {
        const tParticle* q = e->GetParticle(i);
        EXPECT_EQ(q->colour, 0xFF7F007Fu) << i;
        EXPECT_EQ(q->nLifeTime, 500u);
        EXPECT_EQ(q->vec3Position.X, 102.0f) << "the trigger position plus the offset";
        EXPECT_EQ(q->vec3Position.Y, 55.0f);
        EXPECT_GE(q->fScale, 4.0f);
        EXPECT_LE(q->fScale, 6.0f);
        EXPECT_NEAR(std::hypot(q->vec3Velocity.X, q->vec3Velocity.Y), 50.0f, 0.01f) << "the speed, any direction";
    }
    // Each update moves by (momentum + start velocity) x dt / 1000.
    std::vector<zqvector> start;
    for (unsigned long i = 0; i < 8; ++i)
        start.push_back(e->GetParticle(i)->vec3Velocity);
    for (int step = 1; step <= 3; ++step)
    {
        e->Process(100);
        for (unsigned long i = 0; i < 8; ++i)
        {
            const tParticle* q = e->GetParticle(i);
            EXPECT_NEAR(q->vec3Position.X, 102.0f + (3.0f + start[i].X) * 0.1f * step, 1e-3f) << i;
            EXPECT_NEAR(q->vec3Position.Y, 55.0f + (-7.0f + start[i].Y) * 0.1f * step, 1e-3f) << i;
        }
    }
}

class ParticlesDrawn : public Particles
{
  protected:
    void SetUp() override
    {
        Particles::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        tWIIBitmap::Initialise();
    }
    void TearDown() override
    {
        zq2dtest::StopScreen();
        Particles::TearDown();
    }
    static void Clear()
    {
        tZQ2DBox all;
        ZQ2D_GetScreenRect(&all);
        ZQ2D_ClearRegion(&all, 0x000000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    }
    static bool Lit(int x, int y) { return zq2dtest::Pixel(x, y) != 0; }
};

// A particle is a quad of its bitmap: at angle 0 an upright square of side fScale centred on its position, the
// texture's u running down its left edge (the picture transposed); an eighth of a turn makes it a diamond.
TEST_F(ParticlesDrawn, AQuadIsTheParticlesSquareTurnedByItsAngle)
{
    zq2dtest::tBitmaps bitmaps;
    tEmitter e;
    e.m_ePlotType = ZQ2D_PLOTMODULATEALPHA;
    e.m_pParticleBitmap = bitmaps.Make("quadrants", 8, 8, [](uint32_t x, uint32_t y)
                                       { return zq2dtest::Quadrants(x, y, 8, 8); });
    ASSERT_NE(e.m_pParticleBitmap, nullptr);
    e.m_pParticleBitmap->IncRef(); // the emitter lets its reference go
    tParticle p;
    p.colour = 0xFFFFFFFF;
    p.fScale = 40.0f;
    p.vec3Position.Set(200.0f, 200.0f, 0.0f, 0.0f);
    const struct
    {
        float Angle;
        bool Corner; // (184, 184) lies inside the square but outside the diamond
        bool Tip;    // (200, 175) lies inside the diamond (its tip at 171.7) but outside the square
    } cases[] = {{0.0f, true, false}, {1024.0f, true, false}, {512.0f, false, true}, {4096.0f + 512.0f, false, true}};
    for (const auto& c : cases)
    {
        Clear();
        p.fRotation = c.Angle;
        e.Render(&p);
        EXPECT_TRUE(Lit(200, 200)) << c.Angle;
        EXPECT_EQ(Lit(184, 184), c.Corner) << c.Angle;
        EXPECT_EQ(Lit(200, 175), c.Tip) << c.Angle;
        EXPECT_FALSE(Lit(200, 150)) << c.Angle;
    }
    // Upright: the edges at 180 and 220, the texture's top-right (green) at the bottom left, its bottom-left (white)
    // at the top right.
    Clear();
    p.fRotation = 0.0f;
    e.Render(&p);
    EXPECT_EQ(zq2dtest::Pixel(190, 190), 0xFF0000u);
    EXPECT_EQ(zq2dtest::Pixel(190, 210), 0x00FF00u);
    EXPECT_EQ(zq2dtest::Pixel(210, 190), 0xFFFFFFu);
    EXPECT_EQ(zq2dtest::Pixel(210, 210), 0x0000FFu);
    EXPECT_FALSE(Lit(178, 200));
    EXPECT_FALSE(Lit(222, 200));
    EXPECT_FALSE(Lit(200, 178));
    EXPECT_FALSE(Lit(200, 222));
}

// The demo's normal burst and multiplier burst 250 ms after their triggers, with the demo pictures, over black.
TEST_F(ParticlesDrawn, GoldenMidEffect)
{
    tTempDataRoot root;
    root.Write("GUI/particles.ast", ReadSource(std::string(KARAOKE_DATA) + "/GUI/particles.ast"));
    root.Write("ParticleTest.xml", ReadSource(std::string(KARAOKE_DATA) + "/ParticleTest.xml"));
    root.Write("ParticleChain.xml", ReadSource(std::string(KARAOKE_DATA) + "/ParticleChain.xml"));
    tParticleManager::LoadPictures();
    tZQBitmap* pSpark = tZQBitmap::Find("//GUI/ingame/spark");
    ASSERT_NE(pSpark, nullptr);
    pSpark->DecRef();
    tParticleManager& manager = tParticleManager::GetInstance();
    tParticleEffect* pNormal = manager.LoadParticleEffect("ParticleTest.xml");
    tParticleEffect* pChain = manager.LoadParticleEffect("ParticleChain.xml");
    ASSERT_NE(pNormal, nullptr);
    ASSERT_NE(pChain, nullptr);
    m_Effects = {pNormal, pChain};
    ASSERT_NE(pNormal->GetEmitter(0)->m_pParticleBitmap, nullptr);
    // A singer's colours, as the HUD gives them to the first emitter.
    pNormal->GetEmitter(0)->SetReleaseColour(0x40C0FFFF);
    pNormal->GetEmitter(0)->SetReleaseVariationColour(0x2060FFFF);
    pNormal->Trigger(zqvector(180.0f, 260.0f, 0.0f));
    pChain->Trigger(zqvector(450.0f, 220.0f, 0.0f));
    for (int frame = 0; frame < 15; ++frame)
    {
        Clear();
        manager.Process(17);
    }
    EXPECT_TRUE(m_Asserts.Messages().empty());
    gxgolden::Compare("particles/mid_effect", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}

} // namespace
