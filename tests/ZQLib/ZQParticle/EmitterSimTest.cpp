// The simulation replayed from the shared generator's first state: ages and births, trajectories under forces and
// drag (against their closed forms), bounces and deaths on planes, bubble motion, spawn generations, dormancy, the
// frame's processing (one draw request per emitter, culling), the load-time bounds, and no allocation per step.
#include "ParticleTestSupport.h"
#include "ZQModel/ZQBinSort.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

// Every plain allocation of the program is counted (the engine routes plain new through this hook), so that a
// step can be shown to make none.
namespace
{
std::atomic<long> g_Allocations{0};
}
void* ZODov_PlainNew(std::size_t size, bool, std::size_t alignment, bool mayFail)
{
    ++g_Allocations;
    void* data = nullptr;
    if (size == 0)
        size = 1;
    if (alignment <= alignof(std::max_align_t))
        data = std::malloc(size);
    else if (posix_memalign(&data, alignment, size) != 0)
        data = nullptr;
    if (data == nullptr && !mayFail)
        std::abort();
    return data;
}

namespace EmitterSimTests
{
// An emitter built in code, with a force and a plane of its own that it does not release.
struct tRig
{
    tWIIPointEmitter e{"rig"};
    tZQForce force{"force"};
    tZQPlane plane{"plane"};
    ~tRig()
    {
        e.m_NumForces = 0;
        e.m_NumPlanes = 0;
    }
    void Start(long n, float life, float rate, float speed, const zqvector& pos, const zqvector& dir)
    {
        tZQEmitter::CreateAxisMatrix(&e.m_Matrix, &pos, &dir);
        ZQMatrix_Invert(&e.m_LoadedOffsetMatrix, &e.m_Matrix);
        e.m_EmitSpeed = speed;
        e.m_EmitVariation = 0.0f;
        e.m_Lifespan = life;
        e.m_EmitRate = rate;
        e.m_Dormant = false;
        e.UpdateEmitSpeed();
        e.ClaimParticles(n, false);
        e.InitialiseParticles();
    }
    void Gravity(float strength)
    {
        force.m_Direction = force.m_CurrentDirection = zqvector(0, 0, -1, 0);
        force.m_Strength = strength;
        e.AttachForce(&force);
    }
    void Floor(float elasticity, float friction)
    {
        plane.m_Normal = zqvector(0, 0, 1, 0);
        plane.m_Distance = 0.0f;
        plane.m_Elasticity = elasticity;
        plane.m_Friction = friction;
        e.AttachPlane(&plane);
    }
};

class EmitterSimTest : public ParticleTest
{
  protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        ZQCamera_Initialise(&m_Camera);
        m_Camera.Location = zqvector(0, -800, 0);
        m_Camera.Target = zqvector(0, 0, 0);
        m_Camera.Up = zqvector(0, 0, 1);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
    }
    zqcamera m_Camera;
};

void ExpectNear(const zqvector& v, float x, float y, float z, const char* what, int step)
{
    EXPECT_NEAR(v.X, x, 1e-3f) << what << " step " << step;
    EXPECT_NEAR(v.Y, y, 1e-3f) << what << " step " << step;
    EXPECT_NEAR(v.Z, z, 1e-3f) << what << " step " << step;
}

TEST_F(EmitterSimTest, TheSharedGeneratorStartsFromZero)
{
    tZQEmitter::SetRandState(0);
    EXPECT_EQ(tZQEmitter::Rand(0), 0u);
    EXPECT_EQ(tZQEmitter::GetRandState(), 0u) << "a draw modulo 0 does not advance";
    EXPECT_FLOAT_EQ(tZQEmitter::RandF(1.0f), 27707.0f / 131071.0f);
    // The next state by the generator's own rule.
    const uint32_t next = 1079528463u * 1103515245u + 1079528463u;
    EXPECT_EQ(tZQEmitter::Rand(1000), (next % 131071u) % 1000u);
}

TEST_F(EmitterSimTest, AgesStaggerBirthsAtTheEmitRate)
{
    tRig r;
    r.Start(20, 2.0f, 10.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    for (long i = 0; i < 20; ++i)
        ASSERT_FLOAT_EQ(r.e.m_pAge[i], -(static_cast<float>(i) / 10.0f) - 0.0001f) << i;
    // Particle 5 is born after 0.5001 s: not after 30 steps of 1/60 s, but at the 31st.
    for (int s = 0; s < 30; ++s)
        r.e.PreRender();
    EXPECT_LT(r.e.m_pAge[5], 0.0f);
    EXPECT_EQ(r.e.GetNumActive(), 5);
    r.e.PreRender();
    EXPECT_GE(r.e.m_pAge[5], 0.0f);
    EXPECT_EQ(r.e.GetNumActive(), 6);
}

// One particle launched up at 1 unit per step under a planar force pulling down by a quarter unit per step per
// step: after s steps its height is s - s(s+1)/8 (the force acts before each move).
TEST_F(EmitterSimTest, TrajectoryUnderAUniformForce)
{
    tRig r;
    r.Gravity(900.0f);
    r.Start(1, 5.0f, 0.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    for (int s = 1; s <= 200; ++s)
    {
        r.e.PreRender();
        ExpectNear(r.e.m_pPosition[0], 0, 0, static_cast<float>(s) - s * (s + 1) / 8.0f, "uniform", s);
    }
}

// Drag 0.5 at 60 steps keeps 0.75 of the velocity each step.
TEST_F(EmitterSimTest, TrajectoryWithDrag)
{
    tRig r;
    r.Gravity(900.0f);
    r.e.SetDrag(0.5f);
    EXPECT_FLOAT_EQ(r.e.m_DragFC, 0.75f);
    r.Start(1, 5.0f, 0.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    const float heights[3] = {0.75f, 1.0625f, 1.046875f};
    for (int s = 1; s <= 3; ++s)
    {
        r.e.PreRender();
        ExpectNear(r.e.m_pPosition[0], 0, 0, heights[s - 1], "drag", s);
    }
}

TEST_F(EmitterSimTest, DeathRespawnAndTheCarriedOverAge)
{
    tRig r;
    r.Start(1, 1.0f, 0.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    float lastZ = 0.0f;
    int reborn = 0;
    for (int s = 1; s <= 70; ++s)
    {
        r.e.PreRender();
        const float z = r.e.m_pPosition[0].Z;
        if (z < lastZ)
        {
            reborn = s;
            EXPECT_NEAR(z, 1.0f, 1e-4f) << "re-emitted from the origin and moved once";
            EXPECT_GE(r.e.m_pAge[0], 0.0f);
            EXPECT_LT(r.e.m_pAge[0], 1.0f / 60.0f) << "only the part of the step past its death";
        }
        lastZ = z;
    }
    EXPECT_NEAR(reborn, 61, 1) << "a one-second particle lives 60 steps";

    // Without respawn the dead particle stays dead, its age growing.
    tRig once;
    once.e.m_Respawn = false;
    once.Start(1, 1.0f, 0.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    for (int s = 0; s < 80; ++s)
        once.e.PreRender();
    EXPECT_EQ(once.e.GetNumActive(), 0);
    EXPECT_GT(once.e.m_pAge[0], 1.2f);
}

// Velocity (3, 0, -4) per step from (0, 0, 10): the third step crosses the floor.
TEST_F(EmitterSimTest, BouncesAndDeathsOnPlanes)
{
    tRig bounce;
    bounce.Floor(0.5f, 0.0f);
    bounce.Start(1, 5.0f, 0.0f, 300.0f, zqvector(0, 0, 10), zqvector(0.6f, 0, -0.8f));
    const float path[4][3] = {{3, 0, 6}, {6, 0, 2}, {9, 0, 1}, {12, 0, 3}};
    for (int s = 1; s <= 4; ++s)
    {
        bounce.e.PreRender();
        ExpectNear(bounce.e.m_pPosition[0], path[s - 1][0], path[s - 1][1], path[s - 1][2], "bounce", s);
    }
    // Normal speed halved and reversed, tangential speed kept.
    ExpectNear(bounce.e.m_pVelocity[0], 3, 0, 2, "bounce velocity", 4);

    // An edge whose inside is y <= -1 lets the particle through.
    tRig edged;
    edged.Floor(0.5f, 0.0f);
    const zqvector point(0, -1, 0), along(1, 0, 0);
    edged.plane.AddEdge(&point, &along);
    edged.Start(1, 5.0f, 0.0f, 300.0f, zqvector(0, 0, 10), zqvector(0.6f, 0, -0.8f));
    for (int s = 0; s < 3; ++s)
        edged.e.PreRender();
    ExpectNear(edged.e.m_pPosition[0], 9, 0, -2, "outside the edge", 3);

    // Dying on collision: re-emitted when it respawns, dead otherwise.
    tRig die;
    die.Floor(0.5f, 0.0f);
    die.e.m_DieOnCollision = true;
    die.Start(1, 5.0f, 0.0f, 300.0f, zqvector(0, 0, 10), zqvector(0.6f, 0, -0.8f));
    for (int s = 0; s < 3; ++s)
        die.e.PreRender();
    ExpectNear(die.e.m_pPosition[0], 0, 0, 10, "re-emitted", 3);
    tRig gone;
    gone.Floor(0.5f, 0.0f);
    gone.e.m_DieOnCollision = true;
    gone.e.m_Respawn = false;
    gone.Start(1, 5.0f, 0.0f, 300.0f, zqvector(0, 0, 10), zqvector(0.6f, 0, -0.8f));
    for (int s = 0; s < 3; ++s)
        gone.e.PreRender();
    EXPECT_EQ(gone.e.GetNumActive(), 0);
}

// A spherical force pushes a resting particle at (10, 0, 0) outward; decay weakens it with distance.
TEST_F(EmitterSimTest, SphericalForcesWithAndWithoutDecay)
{
    for (float decay : {0.0f, 0.1f})
    {
        tRig r;
        r.force.m_ForceType = tZQForce::FORCE_SPHERICAL;
        r.force.m_Location = zqvector(0, 0, 0, 0);
        r.force.m_Strength = 30.0f;
        r.force.m_Decay = decay;
        r.e.AttachForce(&r.force);
        r.Start(1, 5.0f, 0.0f, 0.0f, zqvector(10, 0, 0), zqvector(0, 0, 1));
        // Acceleration (strength / 30) / (1 + r decay)^2 per 30 Hz step, a quarter of it per 60 Hz step.
        double x = 10.0, v = 0.0;
        for (int s = 1; s <= 20; ++s)
        {
            const double q = 1.0 + x * decay;
            v += 0.25 / (q * q);
            x += v;
            r.e.PreRender();
            ASSERT_NEAR(r.e.m_pPosition[0].X, x, 1e-3 * x) << "decay " << decay << " step " << s;
        }
    }
}

TEST_F(EmitterSimTest, TurbulenceWandersWithinItsBounds)
{
    tRig r;
    r.Gravity(900.0f);
    r.force.m_Turbulence = 0.05f;
    r.force.m_TurbulenceSpeed = 1.0f;
    r.Start(4, 1.0f, 0.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    const float t = 0.05f / 1.0f; // turbulence over |strength / 900|
    bool moved = false;
    for (int s = 0; s < 200; ++s)
    {
        r.e.PreRender();
        const zqvector& c = r.force.m_CurrentDirection;
        ASSERT_GE(c.Dot(r.force.m_Direction), 1.0f - 3.0f * t - 1e-5f) << s;
        ASSERT_LE(c.Length(), 1.0f + 0.4f * t + 1e-5f) << s;
        moved |= std::fabs(c.X) > 1e-4f;
    }
    EXPECT_TRUE(moved);
}

TEST_F(EmitterSimTest, BubbleMotionSwaysAcrossTheEmissionAxis)
{
    tRig plain, sway;
    sway.e.m_BubbleAmplitude = 2.0f;
    sway.e.m_BubblePeriod = 0.5f;
    plain.Start(1, 5.0f, 0.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    sway.Start(1, 5.0f, 0.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    ASSERT_NE(sway.e.m_pBubbleMotion, nullptr);
    float largest = 0.0f;
    for (int s = 1; s <= 60; ++s)
    {
        plain.e.PreRender();
        sway.e.PreRender();
        const zqvector& a = plain.e.m_pPosition[0];
        const zqvector& b = sway.e.m_pPosition[0];
        ASSERT_NEAR(b.Z, a.Z, 1e-4f) << "the sway is across the emission axis";
        const float off = std::sqrt((b.X - a.X) * (b.X - a.X) + (b.Y - a.Y) * (b.Y - a.Y));
        ASSERT_LE(off, 2.0f + 1e-4f);
        largest = std::max(largest, off);
    }
    EXPECT_GT(largest, 1.9f);
}

// A replay from the generator's first state is exact: the same emitter run twice gives the same trajectories.
TEST_F(EmitterSimTest, AReplayFromStateZeroRepeatsExactly)
{
    std::vector<float> runs[2];
    for (auto& run : runs)
    {
        tZQEmitter::SetRandState(0);
        tRig r;
        r.Gravity(300.0f);
        r.force.m_Turbulence = 0.02f;
        r.e.m_OffAxisVariation = 300;
        r.e.m_OffPlaneVariation = 2048;
        r.e.m_BubbleAmplitude = 1.0f;
        r.e.m_BubblePeriod = 1.0f;
        r.Floor(0.7f, 0.1f);
        r.Start(16, 1.5f, 0.0f, 90.0f, zqvector(0, 0, 20), zqvector(0, 0, 1));
        r.e.m_EmitVariation = 0.5f;
        for (int s = 0; s < 150; ++s)
        {
            r.e.PreRender();
            for (long i = 0; i < 16; ++i)
                run.insert(run.end(), {r.e.m_pPosition[i].X, r.e.m_pPosition[i].Y, r.e.m_pPosition[i].Z});
        }
        for (long i = 0; i < 16; ++i)
            ASSERT_GE(r.e.m_pPosition[i].Z, 0.0f) << "nothing falls through the floor";
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(EmitterSimTest, DormantEmittersLetTheirParticlesDieAndAreCulled)
{
    tRig r;
    r.Start(10, 0.5f, 0.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    for (int s = 0; s < 20; ++s)
        r.e.PreRender();
    const long live = r.e.GetNumActive();
    ASSERT_GT(live, 0);
    ASSERT_LT(live, 10) << "some are still unborn";
    EXPECT_NE(r.e.IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
    r.e.SetDormant(true);
    for (int s = 0; s < 40; ++s)
    {
        r.e.PreRender();
        ASSERT_LE(r.e.GetNumActive(), live) << "no particle is born while dormant";
    }
    EXPECT_FALSE(r.e.IsActive());
    EXPECT_EQ(r.e.IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED) << "dormant and empty";
    EXPECT_NE(r.e.m_CullResult, ZQCULL_CULLED) << "the stored result is the sphere's";
    r.e.Restart();
    EXPECT_FALSE(r.e.GetDormant());
    EXPECT_FLOAT_EQ(r.e.m_pAge[3], -(3.0f / 20.0f) - 0.0001f) << "20 a second: 10 over 0.5 s";
    EXPECT_NE(r.e.IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
    r.e.m_Active = false;
    EXPECT_EQ(r.e.IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
}

TEST_F(EmitterSimTest, BoundsStepsAndPadding)
{
    tRig hundred;
    hundred.Start(100, 2.0f, 0.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    EXPECT_EQ(hundred.e.GetBoundsSteps(), 120) << "10000 / 100 = 100 < 2 s x 60";
    tRig five;
    five.Start(5, 1.0f, 0.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    EXPECT_EQ(five.e.GetBoundsSteps(), 1000) << "10000 / 5 = 2000, capped";
    tRig still;
    still.Start(1, 1.0f, 0.0f, 0.0f, zqvector(5, 6, 7), zqvector(0, 0, 1));
    ExpectNear(still.e.m_CullBox.m_Min, -95, -94, -93, "box", 0);
    ExpectNear(still.e.m_CullBox.m_Max, 105, 106, 107, "box", 0);
    ExpectNear(still.e.m_CullSphere.m_Centre, 5, 6, 7, "sphere", 0);
    EXPECT_NEAR(still.e.m_CullSphere.m_Radius, 100.0f * std::sqrt(3.0f), 1e-3f);
    // A moving particle widens the box by its path.
    EXPECT_GT(hundred.e.m_CullBox.m_Max.Z, 100.0f + 60.0f);
}

// Steps the emitter and its spawn child as its frames would, for Steps steps, and checks that every particle each
// shows (born and not yet dead) lies inside the box that level was given at load.
void ExpectShownParticlesInTheirBoxes(tZQEmitter& rTop, long Steps)
{
    tZQEmitter* chain[2] = {&rTop, rTop.GetSpawn()};
    const tZQCullBox boxes[2] = {*rTop.GetCullBox(), chain[1] != nullptr ? *chain[1]->GetCullBox() : tZQCullBox{}};
    long shown = 0;
    for (long s = 1; s <= Steps; ++s)
        for (int k = 0; k < 2 && chain[k] != nullptr; ++k)
        {
            tZQEmitter& e = *chain[k];
            e.PreRender();
            for (long i = 0; i < e.GetNumParticles(); ++i)
            {
                if (!(e.m_pAge[i] >= 0.0f && e.m_pAge[i] < e.GetLifespan()))
                    continue;
                ++shown;
                const zqvector& p = e.m_pPosition[i];
                const tZQCullBox& b = boxes[k];
                ASSERT_TRUE(p.X >= b.m_Min.X && p.X <= b.m_Max.X && p.Y >= b.m_Min.Y && p.Y <= b.m_Max.Y &&
                            p.Z >= b.m_Min.Z && p.Z <= b.m_Max.Z)
                    << e.GetName() << " particle " << i << " at (" << p.X << ", " << p.Y << ", " << p.Z << ") outside ("
                    << b.m_Min.X << ", " << b.m_Min.Y << ", " << b.m_Min.Z << ") - (" << b.m_Max.X << ", " << b.m_Max.Y
                    << ", " << b.m_Max.Z << ") at step " << s;
            }
        }
    EXPECT_GT(shown, 0);
}

// Emitters whose particles live long, or that are too large to simulate for a whole lifespan at load: the box
// holds every particle they show over two lifespans. A small one is simulated for its whole lifespan, however
// long; the others are bound from their records.
TEST_F(EmitterSimTest, TheBoxHoldsEveryParticleOverWholeLifespans)
{
    // Five slow particles flying straight up for 700 s (42000 steps at 60 a second).
    tEmitterRecord drifting;
    drifting.Count = 5;
    drifting.Lifespan = 700.0f;
    drifting.EmitSpeed = 30.0f;

    // A thousand particles for a minute, thrown up under gravity, bouncing on a floor with an edge, swaying.
    tEmitterRecord fountain;
    fountain.Count = 1000;
    fountain.Lifespan = 60.0f;
    fountain.EmitSpeed = 240.0f;
    fountain.EmitVariation = 0.4f;
    fountain.OffAxis[1] = 0.5f;
    fountain.OffAxis[3] = 3.1f;
    fountain.Forces = {"Gravity"};
    fountain.Planes = {"Floor"};
    fountain.Bubble[0] = 6.0f;
    fountain.Bubble[1] = 0.5f;
    fountain.Bubble[2] = 0.7f;
    fountain.Matrix[14] = 40.0f;

    // A hail of sprites that burst on the floor and leave trails into a child of their own kind, blown by a
    // turbulent wind: the child's spawns go on from one another, so its box is all of space.
    tEmitterRecord hail;
    hail.Count = 1000;
    hail.Lifespan = 4.0f;
    hail.EmitSpeed = 200.0f;
    hail.EmitVariation = 0.3f;
    hail.OffAxis[1] = 0.2f;
    hail.OffAxis[3] = 3.1f;
    hail.Matrix[14] = 20.0f;
    hail.Forces = {"Wind"};
    hail.Planes = {"Floor"};
    hail.Spawn = "Hail";
    hail.SpawnFlags[0] = 1;
    hail.SpawnFlags[1] = 1;
    hail.SpawnFlags[3] = 1;
    hail.SpawnGenerations = 3;
    hail.SpawnMultiplier = 2;
    hail.SpawnRest[1] = 0.5f;
    hail.SpawnRest[2] = 1.0f;
    hail.SpawnRest[6] = 0.5f;
    const std::string floor = "asset PLNE Floor\ndata f32:0 f32:0 f32:0 f32:0 f32:0 f32:1 f32:0.6 f32:0.2 i32:1 "
                              "f32:-400 f32:0 f32:0 f32:0 f32:1 f32:0\n";
    const struct
    {
        const char* pName;
        std::string Text;
        long Steps; // simulated at load (none: bound from the records)
        long Run;
    } cases[] = {
        {"Drifting", "asset PRPT Drifting version=3\n" + drifting.Text() + PointTail(), 42000, 84000},
        {"Fountain",
         ForceText("Gravity", 600.0f) + floor + "asset PRPT Fountain version=3\n" + fountain.Text() + PointTail(), 0,
         7200},
        {"Hail",
         ForceText("Wind", 150.0f, 0, 0.0f, 0.2f) + floor + "asset PRSP Hail version=3\n" + hail.Text() +
             tSpriteRecord{}.Text(),
         0, 480},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pName);
        tZQEmitter::SetRandState(0);
        ASSERT_TRUE(Load(c.Text, c.pName));
        tZQAsset* pAsset = tZQEmitter::Find(c.pName);
        ASSERT_NE(pAsset, nullptr);
        pAsset->DecRef();
        auto& e = static_cast<tZQEmitter&>(*pAsset);
        EXPECT_EQ(e.GetBoundsSteps(), c.Steps);
        ExpectShownParticlesInTheirBoxes(e, c.Run);
        m_Block.Release();
        tZQAsset::FlushFinaliseList();
        ReleaseEverythingLeftInThePool();
    }
}

TEST_F(EmitterSimTest, ProcessStepsOnceAndQueuesOneDrawCall)
{
    tZQBinSort bins;
    tZQBinSort::SetSortBin(&bins);
    tZQBinSort::InitSort(5, 256, 64);
    tRig r;
    r.Start(10, 1.0f, 0.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    const float age = r.e.m_pAge[9];
    EXPECT_EQ(r.e.Process(&m_Camera, ZQCULL_ONSCREEN), 1);
    EXPECT_NEAR(r.e.m_pAge[9], age + 1.0f / 60.0f, 1e-6f) << "one step of 1 / rate";
    EXPECT_EQ(bins.GetNumMeshEntries(), 1);
    ASSERT_NE(bins.GetBin(4), nullptr);
    EXPECT_TRUE(bins.GetBin(4)->m_Used);
    r.e.Process(&m_Camera, ZQCULL_ONSCREEN);
    EXPECT_EQ(bins.GetNumMeshEntries(), 2);
    int16_t order = 7;
    r.e.GetHighOrderSort(nullptr, order);
    EXPECT_EQ(order, 7);
    tZQBinSort::Release();
    tZQBinSort::SetSortBin(nullptr);
}

TEST_F(EmitterSimTest, SpawnGenerationsCountDownThroughABurst)
{
    tEmitterRecord sparks;
    sparks.Count = 8;
    tEmitterRecord rocket;
    rocket.Count = 2;
    rocket.Spawn = "Sparks";
    rocket.SpawnGenerations = 3;
    rocket.SpawnMultiplier = 3;
    ASSERT_TRUE(Load("asset PRPT Sparks version=3\n" + sparks.Text() + PointTail() + "asset PRPT Rocket version=3\n" +
                     rocket.Text() + PointTail()));
    auto* r = Get<tWIIPointEmitter>("Rocket");
    ASSERT_NE(r, nullptr);
    tZQEmitter* child = r->GetSpawn();
    ASSERT_NE(child, nullptr);
    r->m_CurrentSpawnMultiplier = 3;
    const long first = child->GetSpawnOffset();
    r->Spawn(0);
    for (long k = 0; k < 3; ++k)
    {
        const long slot = (first + k) % child->GetNumParticles();
        EXPECT_EQ(child->m_pSpawnGens[slot], 2 - k);
        EXPECT_GE(child->m_pAge[slot], 0.0f);
        EXPECT_LT(child->m_pAge[slot], child->GetLifespan()) << "a spawned child is alive";
        ExpectNear(child->m_pPosition[slot], r->m_pPosition[0].X, r->m_pPosition[0].Y, r->m_pPosition[0].Z,
                   "at the parent", static_cast<int>(k));
    }
    // The child with no generations left spawns nothing and takes the child emitter's own count again.
    const long last = (first + 2) % child->GetNumParticles();
    const long offset = child->GetSpawnOffset();
    child->m_CurrentSpawnMultiplier = 1;
    child->Spawn(last);
    EXPECT_EQ(child->GetSpawnOffset(), offset);
    EXPECT_EQ(child->m_pSpawnGens[last], child->m_SpawnGenerations);

    // Processing the rocket steps and queues the child too.
    tZQBinSort bins;
    tZQBinSort::SetSortBin(&bins);
    tZQBinSort::InitSort(5, 256, 64);
    r->Process(&m_Camera, ZQCULL_ONSCREEN);
    EXPECT_EQ(bins.GetNumMeshEntries(), 2);
    EXPECT_EQ(child->m_CullSphere.m_Radius, r->m_CullSphere.m_Radius) << "the child is culled by its parent's bounds";
    tZQBinSort::Release();
    tZQBinSort::SetSortBin(nullptr);
}

TEST_F(EmitterSimTest, AStepAllocatesNothing)
{
    tRig r;
    r.Gravity(900.0f);
    r.force.m_Turbulence = 0.1f;
    r.Floor(0.5f, 0.2f);
    r.e.m_BubbleAmplitude = 1.0f;
    r.e.m_BubblePeriod = 1.0f;
    r.Start(500, 1.0f, 0.0f, 120.0f, zqvector(0, 0, 10), zqvector(0, 0, 1));
    const long before = g_Allocations.load();
    for (int s = 0; s < 200; ++s)
        r.e.PreRender();
    EXPECT_EQ(g_Allocations.load(), before);
    EXPECT_GT(r.e.GetNumActive(), 0);
}

TEST_F(EmitterSimTest, ParametersGuardTheirValues)
{
    tRig r;
    r.Start(20, 2.0f, 10.0f, 60.0f, zqvector(0, 0, 0), zqvector(0, 0, 1));
    r.e.SetFrameRate(2.0f);
    EXPECT_FLOAT_EQ(r.e.m_FrameRate, 5.0f);
    EXPECT_FLOAT_EQ(r.e.m_EmitSpeedFC, 12.0f);
    EXPECT_FLOAT_EQ(r.e.SetEmitRate(0.0f), 10.0f) << "a rate of 0 would make the ages infinite";
    EXPECT_FLOAT_EQ(r.e.SetEmitRate(-4.0f), 10.0f);
    EXPECT_FLOAT_EQ(r.e.m_EmitRate, 10.0f);
    r.e.SetLifespan(0.0f);
    EXPECT_FLOAT_EQ(r.e.GetLifespan(), 2.0f);
    r.e.SetLifespan(4.0f);
    EXPECT_FLOAT_EQ(r.e.GetLifespan(), 4.0f);
}

// With trails a particle spawns once per spawn time, when its phase in the period passes 0.
TEST_F(EmitterSimTest, TrailsSpawnOncePerSpawnTime)
{
    tEmitterRecord sparks;
    sparks.Count = 64;
    tEmitterRecord rocket;
    rocket.Count = 1;
    rocket.Lifespan = 5.0f;
    rocket.Spawn = "Sparks";
    rocket.SpawnGenerations = 1;
    rocket.SpawnFlags[3] = 1;
    rocket.SpawnRest[6] = 0.5f; // spawn time
    tEmitterRecord plain = rocket;
    plain.SpawnFlags[3] = 0;
    sparks.Lifespan = 5.0f;
    ASSERT_TRUE(Load("asset PRPT Sparks version=3\n" + sparks.Text() + PointTail() + "asset PRPT Sparks2 version=3\n" +
                     sparks.Text() + PointTail() + "asset PRPT Rocket version=3\n" + rocket.Text() + PointTail() +
                     "asset PRPT Plain version=3\n" + [&] { tEmitterRecord p = plain; p.Spawn = "Sparks2"; return p.Text(); }() +
                     PointTail()));
    auto* r = Get<tWIIPointEmitter>("Rocket");
    auto* p = Get<tWIIPointEmitter>("Plain");
    ASSERT_TRUE(r && p && r->GetSpawn() && p->GetSpawn());
    EXPECT_TRUE(r->m_SpawnTrails);
    EXPECT_FALSE(p->m_SpawnTrails);
    for (int s = 0; s < 121; ++s)
    {
        r->PreRender();
        p->PreRender();
    }
    // Two seconds of a live particle: phases 0, 0.5, 1.0, 1.5 (and 2.0 at the very end, within a step).
    EXPECT_GE(r->GetSpawn()->GetNumActive(), 4);
    EXPECT_LE(r->GetSpawn()->GetNumActive(), 5);
    EXPECT_EQ(p->GetSpawn()->GetNumActive(), 0) << "no trails, no death, no collision: nothing spawns";
}

} // namespace EmitterSimTests
