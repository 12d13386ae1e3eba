// The emitter in a frame: visibility, the step and the draw request, and the spawn child's turn; and the culling box
// and sphere of its spawn chain. At load the chain is simulated for the longer of its particles' whole lifespans and
// a short look at its start. When that simulation would cost more than a load can spend, the box is instead bound
// from what the records allow a particle to do in its life (its start, its speed, the forces, drag and planes acting
// on it, its bubble motion), so that it holds every particle a long-lived or very large emitter shows, at the price of
// a looser box.
#include "ZQDebug/ZQDebug.h"
#include "ZQParticle/ZQEmitter.h"
#include "ZQParticle/ZQParticleAssets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
void Mul44(msmatrix* pD, const msmatrix* pA, const msmatrix* pB)
{
    msmatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m44[r][c] = pA->m44[r][0] * pB->m44[0][c] + pA->m44[r][1] * pB->m44[1][c] +
                            pA->m44[r][2] * pB->m44[2][c] + pA->m44[r][3] * pB->m44[3][c];
    *pD = out;
}

// The load-time simulation's budget in particle updates: one for each particle a step moves, one more for each of
// its emitter's forces and planes, and CREATE_COST for each particle made (born, reborn or spawned). The load bench
// shows what it costs in time.
constexpr double SIMULATION_BUDGET = 2.0e6;
constexpr double CREATE_COST = 10.0;
constexpr double UNBOUNDED = std::numeric_limits<double>::infinity();

double Length(const zqvector& v)
{
    return std::sqrt(static_cast<double>(v.X) * v.X + static_cast<double>(v.Y) * v.Y + static_cast<double>(v.Z) * v.Z);
}

double ColumnLength(const msmatrix& m, int c)
{
    return std::sqrt(static_cast<double>(m.m44[0][c]) * m.m44[0][c] + static_cast<double>(m.m44[1][c]) * m.m44[1][c] +
                     static_cast<double>(m.m44[2][c]) * m.m44[2][c]);
}

// How much the upper 3 x 3 part of a matrix can lengthen a vector: the square root of the largest row sum of
// |M^T M|, which no eigenvalue of M^T M exceeds. Exact for rotations and uniform scales.
double Stretch(const msmatrix& m)
{
    double worst = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        double row = 0.0;
        for (int j = 0; j < 3; ++j)
        {
            double s = 0.0;
            for (int k = 0; k < 3; ++k)
                s += static_cast<double>(m.m44[k][i]) * m.m44[k][j];
            row += std::fabs(s);
        }
        worst = std::max(worst, row);
    }
    // The rotations made from the sine table are unit only to the table's accuracy.
    return std::sqrt(worst) * (1.0 + 1e-5);
}

// A box in doubles, empty until it takes a point.
struct tBox
{
    double Lo[3] = {UNBOUNDED, UNBOUNDED, UNBOUNDED};
    double Hi[3] = {-UNBOUNDED, -UNBOUNDED, -UNBOUNDED};
    void Take(double x, double y, double z)
    {
        const double p[3] = {x, y, z};
        for (int a = 0; a < 3; ++a)
        {
            Lo[a] = std::min(Lo[a], p[a]);
            Hi[a] = std::max(Hi[a], p[a]);
        }
    }
    void Take(const tBox& b)
    {
        for (int a = 0; a < 3; ++a)
        {
            Lo[a] = std::min(Lo[a], b.Lo[a]);
            Hi[a] = std::max(Hi[a], b.Hi[a]);
        }
    }
    void Grow(double r)
    {
        for (int a = 0; a < 3; ++a)
        {
            Lo[a] -= r;
            Hi[a] += r;
        }
    }
    bool Finite() const
    {
        for (int a = 0; a < 3; ++a)
            if (!std::isfinite(Lo[a]) || !std::isfinite(Hi[a]))
                return false;
        return true;
    }
};

void TakeTransformed(tBox& rBox, const msmatrix& m, const zqvector& p)
{
    double out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = static_cast<double>(m.m44[r][0]) * p.X + static_cast<double>(m.m44[r][1]) * p.Y +
                 static_cast<double>(m.m44[r][2]) * p.Z + m.m44[r][3];
    rBox.Take(out[0], out[1], out[2]);
}

// The most steps a particle lives: its age grows by one step's time until it reaches the lifespan. A lifespan so
// long that a step no longer changes the age in single precision, or ageing paused, lets it live for ever.
double LifeSteps(const tZQEmitter& e)
{
    const float life = e.m_Lifespan, rate = e.m_FrameRate;
    if (e.m_PauseParticleAgeing != -1.0f || !(life > 0.0f) || !std::isfinite(life) || !(rate > 0.0f) ||
        !std::isfinite(rate))
        return UNBOUNDED;
    const float dt = 1.0f / rate;
    // The rounding of age + step, at worst half a unit in the last place of an age short of twice the lifespan.
    const float ulp = std::nextafter(2.0f * life, std::numeric_limits<float>::infinity()) - 2.0f * life;
    const double steps = static_cast<double>(life) * static_cast<double>(rate);
    if (ulp <= dt / 1024.0f)
        return std::ceil(steps * (1.0 + 1.0 / 1024.0)) + 2.0;
    if (ulp <= dt)
        return std::ceil(2.0 * steps) + 3.0;
    return UNBOUNDED;
}

// The largest change of velocity the forces make in one step; infinite when a force's pull has no bound (a
// spherical force whose decay is negative grows without limit near a distance).
double StepAcceleration(const tZQEmitter& e)
{
    const double r30 = 30.0 / static_cast<double>(e.m_FrameRate);
    double a = 0.0;
    for (long f = 0; f < e.m_NumForces; ++f)
    {
        const tZQForce* force = e.m_pForce[f];
        if (force == nullptr)
            continue;
        const double strength = std::fabs(static_cast<double>(force->m_Strength));
        // Turbulence moves the direction about, renormalising it to 1 + its reach when it strays.
        double direction = Length(force->m_CurrentDirection);
        if (force->m_Turbulence > 0.0f && force->m_Strength != 0.0f)
        {
            const double t = static_cast<double>(force->m_Turbulence) / std::fabs(force->m_Strength / 900.0f);
            direction = std::max(direction, 1.0 + 0.4 * t);
        }
        direction *= 1.0 + 1e-5;
        double pull;
        if (force->m_ForceType == tZQForce::FORCE_SPHERICAL)
        {
            if (!(force->m_Decay >= 0.0f))
                return UNBOUNDED;
            pull = strength / 30.0;
        }
        else if (force->m_Decay > 0.0f)
            pull = strength / 30.0 * direction;
        else
            pull = strength / 900.0 * direction;
        a += pull * r30 * r30;
    }
    return std::isfinite(a) ? a : UNBOUNDED;
}

// What one life of a particle can do, from the speed it starts with.
struct tFlight
{
    double Reach;    // the farthest from where it was made
    double MaxSpeed; // the fastest it moves (per step)
};

// Each step: the velocity gains at most a, moves the particle, is scaled by the drag and then by each plane it
// bounces off. With w the speed a step starts with and u = w + a the speed it moves by, w' = G u, where G is the drag
// times every plane's largest gain. A bounce also pushes the particle back by up to |n| (1 + |n| u) for a plane of
// normal n (the normal is used as read, not normalised). The bubble motion sways it by at most Sway about that path.
tFlight Flight(const tZQEmitter& e, double v0, double Sway)
{
    const double L = LifeSteps(e);
    const double a = StepAcceleration(e);
    double G = std::fabs(static_cast<double>(e.m_DragFC));
    double pushSquares = 0.0, pushLengths = 0.0;
    for (long p = 0; p < e.m_NumPlanes; ++p)
    {
        const tZQPlane* plane = e.m_pPlane[p];
        if (plane == nullptr)
            continue;
        const double n = Length(plane->m_Normal), m = n * n;
        const double keep = 1.0 - static_cast<double>(plane->m_Friction);
        const double gain = std::max(std::fabs(keep), std::fabs(keep * (1.0 - m) - plane->m_Elasticity * m));
        G *= std::max(1.0, gain);
        pushSquares += m;
        pushLengths += n;
    }
    tFlight out{UNBOUNDED, UNBOUNDED};
    if (!std::isfinite(v0) || !std::isfinite(a) || !std::isfinite(G) || !std::isfinite(pushSquares) ||
        !std::isfinite(Sway))
        return out;
    // The sum of u over the life, and the largest u (or the speed left at its end, which a spawn on death reads).
    double sum, fastest;
    if (!std::isfinite(L))
    {
        if (G < 1.0 && a == 0.0 && pushLengths == 0.0)
        {
            sum = v0 / (1.0 - G);
            fastest = v0;
        }
        else if (G <= 1.0 && a == 0.0 && v0 == 0.0 && pushLengths == 0.0)
            sum = fastest = 0.0;
        else
            return out;
    }
    else
    {
        // u_1 = v0 + a and u_(n+1) = G u_n + a.
        const double u1 = v0 + a;
        if (G <= 1.0)
        {
            // Never more than with no drag at all.
            sum = L * v0 + a * L * (L + 1.0) / 2.0;
            fastest = v0 + L * a;
            if (G < 1.0)
            {
                // u_n lies between u_1 and the speed the drag holds it to.
                const double held = a / (1.0 - G);
                fastest = std::min(fastest, std::max(u1, held));
                // Summed in closed form where that is no small difference of large terms.
                if (L * (1.0 - G) > 1e-3)
                {
                    const double gone = -std::expm1(L * std::log(G)); // 1 - G^L
                    sum = std::min(sum, (L * held + (u1 - held) * gone / (1.0 - G)) * (1.0 + 1e-9));
                }
            }
        }
        else
        {
            // Growing: u_n <= G^(n-1) (u_1 + a (n - 1)).
            fastest = std::pow(G, L) * (u1 + a * L);
            sum = L * fastest;
        }
    }
    const double reach = (1.0 + pushSquares) * sum + (std::isfinite(L) ? L * pushLengths : 0.0) + Sway;
    if (std::isfinite(reach) && std::isfinite(fastest))
        out = {reach * (1.0 + 1e-6), fastest * (1.0 + 1e-6)};
    return out;
}

// The most a particle's bubble motion takes it off its path: its amplitude times the length of its sway direction,
// a sum of the first two axes of the matrix it was made with (the emitter's, or a unit axis of a polygon or spawn).
double Sway(const tZQEmitter& e, const msmatrix& M)
{
    if (e.m_pBubbleMotion == nullptr)
        return 0.0;
    const double A = e.m_BubbleAmplitude, V = e.m_BubbleAmplitudeVariation;
    const double amplitude = std::fabs(A) + std::fabs(A * V) + 0.5 * std::fabs(V);
    return amplitude * std::max(ColumnLength(M, 0) + ColumnLength(M, 1), 2.0) * (1.0 + 1e-5);
}

// The fastest a particle made by the emitter's own emission starts, for a direction stretched by Stretched.
double EmitSpeed(const tZQEmitter& e, double Stretched)
{
    // 1 - a variation drawn between 0 and the variation.
    const double k = std::max(1.0, std::fabs(1.0 - static_cast<double>(e.m_EmitVariation)));
    return k * std::fabs(static_cast<double>(e.m_EmitSpeedFC)) * Stretched;
}

// Whether an emitter's particles can spawn into its own pool: a spawn child with generations keeps spawning from
// its own particles, each line of spawns starting where the last one is, without a limit to how far they go.
bool SpawnsIntoItself(const tZQEmitter& e)
{
    return e.m_pSpawn == nullptr && e.m_pSpawnGens != nullptr &&
           (e.m_SpawnOnDeath || e.m_SpawnTrails || (e.m_SpawnOnCollision && e.m_NumPlanes > 0));
}

// The bound of the chain's particles, level by level; false for a level (and those below it) that has none.
void BoundChain(tZQEmitter* const* pChain, long Levels, tBox* pBoxes, bool* pBounded)
{
    double parentSpeed = 0.0;
    for (long k = 0; k < Levels; ++k)
    {
        tZQEmitter& e = *pChain[k];
        pBounded[k] = false;
        // A parent's particles move before they are born (where nothing bounds them while the parent is dormant),
        // and spawn from there on trails and collisions; a pool that spawns into itself goes on from one spawn to the
        // next. Either leaves the level unbounded.
        if (k > 0 && (!pBounded[k - 1] || pChain[k - 1]->m_SpawnTrails || pChain[k - 1]->m_SpawnOnCollision))
            continue;
        if (SpawnsIntoItself(e))
            continue;
        msmatrix M;
        Mul44(&M, &e.m_Matrix, &e.m_Direction);
        tBox start;
        // Made at the emitter's matrix (and where an emit-polygon list cannot emit, left there dead).
        start.Take(M.m44[0][3], M.m44[1][3], M.m44[2][3]);
        double v0 = EmitSpeed(e, Stretch(M));
        double sway = Sway(e, M);
        const bool fromPolygon = e.m_EmitType != tZQEmitter::EMIT_POSITION && e.m_pSpawnGens == nullptr;
        if (fromPolygon && e.m_pEmitPolygon != nullptr)
        {
            // Anywhere on a polygon (a segment's area reaches across both its edges), carried by the emitter's
            // displacement since it loaded, and sent along the polygon's axis through that displacement.
            msmatrix W;
            Mul44(&W, &M, &e.m_LoadedOffsetMatrix);
            tZQPolygon& list = *e.m_pEmitPolygon;
            double axis = 0.0, offset = 0.0;
            for (long n = 0; n < list.GetNumPolygons(); ++n)
            {
                const tZQPolygon::tPolygon& p = *list.GetPolygon(n);
                const zqvector& P = p.m_Position;
                const zqvector& E1 = p.m_Edge1;
                const zqvector& E2 = p.m_Edge2;
                TakeTransformed(start, W, P);
                TakeTransformed(start, W, zqvector(P.X + E1.X, P.Y + E1.Y, P.Z + E1.Z));
                TakeTransformed(start, W, zqvector(P.X + E2.X, P.Y + E2.Y, P.Z + E2.Z));
                TakeTransformed(start, W, zqvector(P.X + E1.X + E2.X, P.Y + E1.Y + E2.Y, P.Z + E1.Z + E2.Z));
                axis = std::max(axis, Stretch(p.m_Axis));
                offset = std::max(offset, ColumnLength(p.m_Axis, 3));
                sway = std::max(sway, Sway(e, p.m_Axis));
            }
            // The direction is the polygon's axis, turned, times the displacement's third column (all four rows).
            const double w2 = ColumnLength(W, 2), w32 = std::fabs(static_cast<double>(W.m44[3][2]));
            v0 = std::max(v0, EmitSpeed(e, axis * w2 + offset * w32));
        }
        if (k > 0)
        {
            // A spawned particle starts where its parent is, sent along a unit axis at the parent's speed scaled
            // by the parent's spawn speeds.
            const tZQEmitter& parent = *pChain[k - 1];
            start.Take(pBoxes[k - 1]);
            const double scale = std::max(std::fabs(static_cast<double>(parent.m_SpawnSpeedMin)),
                                          std::fabs(static_cast<double>(parent.m_SpawnSpeedMax)));
            const double k1 = std::max(1.0, std::fabs(1.0 - static_cast<double>(e.m_EmitVariation)));
            v0 = std::max(v0, k1 * parentSpeed * scale * (1.0 + 1e-5));
        }
        const tFlight flight = Flight(e, v0, sway);
        if (!std::isfinite(flight.Reach) || !start.Finite())
            continue;
        start.Grow(flight.Reach);
        if (!start.Finite())
            continue;
        pBoxes[k] = start;
        pBounded[k] = true;
        parentSpeed = flight.MaxSpeed;
    }
}

float ToFloat(double v)
{
    const double limit = tZQEmitter::FRAC_MAX;
    return static_cast<float>(v < -limit ? -limit : v > limit ? limit : v);
}
} // namespace

tZQCullResult tZQEmitter::IsVisible(tZQCullResult, zqcamera*)
{
    if (!m_Active)
        m_CullResult = ZQCULL_CULLED;
    else
    {
        msmatrix M;
        Mul44(&M, &m_Matrix, &m_LoadedOffsetMatrix);
        m_CullResult = ZQCull_SphereInFrustum(&M, &m_CullSphere, 1);
    }
    if (m_CullResult != ZQCULL_CULLED && m_Dormant && !IsActive())
        return ZQCULL_CULLED;
    return m_CullResult;
}

long tZQEmitter::Process(zqcamera* pCamera, tZQCullResult Result)
{
    PreRender();
    tZQBinSort::AddAPISortCall(4, this, nullptr, 100, 100);
    if (m_pSpawn != nullptr)
    {
        m_pSpawn->m_CullSphere = m_CullSphere;
        m_pSpawn->m_CullBox = m_CullBox;
        m_pSpawn->m_CullResult = m_CullResult;
        *m_pSpawn->GetStack() = *GetStack();
        m_pSpawn->Process(pCamera, Result);
    }
    return 1;
}

void tZQEmitter::ProcessSortBin(void*, long)
{
    Render();
}

// ---- Bounds ----------------------------------------------------------------------------------------------------

uint64_t tZQEmitter::s_ParticlesMade = 0;

void tZQEmitter::SetBoundingBox(const zqvector* pLo, const zqvector* pHi)
{
    m_CullBox.m_Min = *pLo;
    m_CullBox.m_Max = *pHi;
    const zqvector c(pLo->X / 2.0f + pHi->X / 2.0f, pLo->Y / 2.0f + pHi->Y / 2.0f, pLo->Z / 2.0f + pHi->Z / 2.0f, 0.0f);
    m_CullSphere.m_Centre = c;
    const float dx = pHi->X - c.X, dy = pHi->Y - c.Y, dz = pHi->Z - c.Z;
    const float radius = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A box over all of space has a sphere that no test culls.
    m_CullSphere.m_Radius = std::isfinite(radius) ? radius : FRAC_MAX;
}

void tZQEmitter::SetBounds()
{
    if (m_NumParticles <= 0 || m_pAge == nullptr || m_pVelocity == nullptr)
        return;
    msmatrix M;
    Mul44(&M, &m_Matrix, &m_Direction);
    for (long i = 0; i < m_NumParticles; ++i)
        CreateParticle(&M, i, false);
    SetAges();

    tZQEmitter* chain[MAX_SPAWN_RECURSION] = {};
    long levels = 0;
    // In steps, summed in single precision as the records give it (120 + 0.7 x 60 is 162).
    float total = 0.0f;
    for (tZQEmitter* e = this; e != nullptr; e = e->m_pSpawn)
    {
        if (levels > 0 && e == this)
        {
            ZQASSERTF(false, ("Emitter '%s' seems to be spawning itself. This is not a good idea", GetName()));
            break;
        }
        if (levels == MAX_SPAWN_RECURSION)
        {
            ZQASSERTF(false, ("Max emitter spawn recursion (%d) exceeded", static_cast<int>(MAX_SPAWN_RECURSION)));
            break;
        }
        chain[levels++] = e;
        total += e->m_Lifespan * e->m_FrameRate;
        if (e->m_pSpawn != nullptr && e->m_pSpawn->m_pAge != nullptr)
            for (long i = 0; i < e->m_pSpawn->m_NumParticles; ++i)
                e->m_pSpawn->m_pAge[i] = e->m_pSpawn->m_Lifespan;
        e->m_CullBox.m_Min = zqvector(-FRAC_MAX, -FRAC_MAX, -FRAC_MAX, 0.0f);
        e->m_CullBox.m_Max = zqvector(FRAC_MAX, FRAC_MAX, FRAC_MAX, 0.0f);
    }
    // At least the whole lifespan of the chain, whatever its length.
    double steps = static_cast<double>(10000 / m_NumParticles);
    const double whole = std::floor(static_cast<double>(total));
    if (steps < whole || !(whole == whole))
        steps = whole;
    else if (steps > 1000.0)
        steps = 1000.0;

    // Each step moves every particle of the chain once, and once more for each force and plane of its emitter.
    double perStep = 0.0;
    for (long k = 0; k < levels; ++k)
        perStep += static_cast<double>(chain[k]->m_NumParticles) *
                   static_cast<double>(1 + chain[k]->m_NumForces + chain[k]->m_NumPlanes);

    zqvector lo[MAX_SPAWN_RECURSION], hi[MAX_SPAWN_RECURSION];
    [[maybe_unused]] bool widened[MAX_SPAWN_RECURSION] = {};
    for (long k = 0; k < MAX_SPAWN_RECURSION; ++k)
    {
        hi[k] = zqvector(-FRAC_MAX, -FRAC_MAX, -FRAC_MAX, 0.0f);
        lo[k] = zqvector(FRAC_MAX, FRAC_MAX, FRAC_MAX, 0.0f);
    }
    m_BoundsSteps = 0;
    bool simulated = steps * perStep <= SIMULATION_BUDGET;
    if (simulated)
    {
        const uint64_t made = s_ParticlesMade;
        const long count = static_cast<long>(steps);
        for (long s = 0; s < count && simulated; ++s)
        {
            for (long k = 0; k < levels; ++k)
            {
                tZQEmitter* e = chain[k];
                e->ApplyForces();
                for (long i = 0; i < e->m_NumParticles; ++i)
                {
                    if (!(e->m_pAge[i] < e->m_Lifespan))
                        continue;
                    const zqvector& p = e->m_pPosition[i];
                    lo[k] = zqvector(p.X < lo[k].X ? p.X : lo[k].X, p.Y < lo[k].Y ? p.Y : lo[k].Y,
                                     p.Z < lo[k].Z ? p.Z : lo[k].Z, 0.0f);
                    hi[k] = zqvector(p.X > hi[k].X ? p.X : hi[k].X, p.Y > hi[k].Y ? p.Y : hi[k].Y,
                                     p.Z > hi[k].Z ? p.Z : hi[k].Z, 0.0f);
                    widened[k] = true;
                }
            }
            m_BoundsSteps = s + 1;
            // Births and spawns are paid for as they happen: a chain that spawns more than its budget is bound
            // without the simulation.
            simulated =
                static_cast<double>(s + 1) * perStep + static_cast<double>(s_ParticlesMade - made) * CREATE_COST <=
                SIMULATION_BUDGET;
        }
    }
    if (simulated)
    {
        for (long k = 0; k < levels; ++k)
        {
            ZQASSERTF(widened[k], ("Emitter '%s' did not initialise a bounding box", chain[k]->GetName()));
            lo[k] -= zqvector(100.0f, 100.0f, 100.0f, 0.0f);
            hi[k] += zqvector(100.0f, 100.0f, 100.0f, 0.0f);
            chain[k]->SetBoundingBox(&lo[k], &hi[k]);
        }
        return;
    }

    tBox boxes[MAX_SPAWN_RECURSION];
    bool bounded[MAX_SPAWN_RECURSION] = {};
    BoundChain(chain, levels, boxes, bounded);
    for (long k = 0; k < levels; ++k)
    {
        if (bounded[k])
        {
            boxes[k].Grow(100.0);
            lo[k] = zqvector(ToFloat(boxes[k].Lo[0]), ToFloat(boxes[k].Lo[1]), ToFloat(boxes[k].Lo[2]), 0.0f);
            hi[k] = zqvector(ToFloat(boxes[k].Hi[0]), ToFloat(boxes[k].Hi[1]), ToFloat(boxes[k].Hi[2]), 0.0f);
        }
        else
        {
            lo[k] = zqvector(-FRAC_MAX, -FRAC_MAX, -FRAC_MAX, 0.0f);
            hi[k] = zqvector(FRAC_MAX, FRAC_MAX, FRAC_MAX, 0.0f);
        }
        chain[k]->SetBoundingBox(&lo[k], &hi[k]);
    }
}

void tZQEmitter::UpdateBounds()
{
    long levels = 0;
    for (tZQEmitter* e = this; e != nullptr && levels < MAX_SPAWN_RECURSION; e = e->m_pSpawn, ++levels)
    {
        if (levels > 0 && e == this)
            break;
        if (e->m_NumParticles <= 0)
            continue;
        zqvector lo = e->m_pPosition[0], hi = e->m_pPosition[0];
        for (long i = 1; i < e->m_NumParticles; ++i)
        {
            if (!(e->m_pAge[i] < e->m_Lifespan))
                continue;
            const zqvector& p = e->m_pPosition[i];
            if (p.X > hi.X)
                hi.X = p.X;
            else if (p.X < lo.X)
                lo.X = p.X;
            if (p.Y > hi.Y)
                hi.Y = p.Y;
            else if (p.Y < lo.Y)
                lo.Y = p.Y;
            if (p.Z > hi.Z)
                hi.Z = p.Z;
            else if (p.Z < lo.Z)
                lo.Z = p.Z;
        }
        lo -= zqvector(100.0f, 100.0f, 100.0f, 0.0f);
        hi += zqvector(100.0f, 100.0f, 100.0f, 0.0f);
        e->SetBoundingBox(&lo, &hi);
    }
}
