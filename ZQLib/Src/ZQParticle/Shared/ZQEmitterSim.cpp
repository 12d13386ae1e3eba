// The emitters' motion: the shared generator, emission, the step (ageing, birth, death, forces, drag, bubble
// motion, collision planes), spawning into the child emitter, and the parameters that rescale it.
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQParticle/ZQEmitter.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQTrig/ZQTrig.h"

#include <cmath>

namespace
{
constexpr float PI = 3.1415927f;

// d = a x b over all four rows.
void Mul44(msmatrix* pD, const msmatrix* pA, const msmatrix* pB)
{
    // Built in a local so that pD may be the same matrix as pA or pB; CreateParticle multiplies R
    // into itself this way.
    msmatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m44[r][c] = pA->m44[r][0] * pB->m44[0][c] + pA->m44[r][1] * pB->m44[1][c] +
                            pA->m44[r][2] * pB->m44[2][c] + pA->m44[r][3] * pB->m44[3][c];
    *pD = out;
}

zqvector Column(const msmatrix* pM, int c)
{
    return zqvector(pM->m44[0][c], pM->m44[1][c], pM->m44[2][c], 0.0f);
}

zqvector TransformPoint(const msmatrix* pM, const zqvector& p)
{
    return zqvector(pM->m44[0][0] * p.X + pM->m44[0][1] * p.Y + pM->m44[0][2] * p.Z + pM->m44[0][3],
                    pM->m44[1][0] * p.X + pM->m44[1][1] * p.Y + pM->m44[1][2] * p.Z + pM->m44[1][3],
                    pM->m44[2][0] * p.X + pM->m44[2][1] * p.Y + pM->m44[2][2] * p.Z + pM->m44[2][3], 0.0f);
}

zqvector Cross(const zqvector& a, const zqvector& b)
{
    return zqvector(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X, 0.0f);
}

zqvector Normalise(const zqvector& v)
{
    const float l = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
    // A zero or NaN length fails the test and yields the zero vector, so a motionless parent in
    // Spawn gives a zero direction rather than NaN.
    return l > 0.0f ? zqvector(v.X / l, v.Y / l, v.Z / l, 0.0f) : zqvector(0.0f, 0.0f, 0.0f, 0.0f);
}

// Truncation of a value that data may push out of range.
long Trunc(float v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0f)
        return 2147483647L;
    if (v <= -2147483648.0f)
        return -2147483647L - 1;
    return static_cast<long>(v);
}
} // namespace

// ---- The generator ---------------------------------------------------------------------------------------------

uint32_t tZQEmitter::Rand(uint32_t n)
{
    // Guards the remainder below and leaves m_Rand as it was, so a zero bound uses up no number;
    // RandF advances the state even for an x of 0.
    if (n == 0)
        return 0;
    m_Rand = m_Rand * 1103515245u + 1079528463u;
    return (m_Rand % 131071u) % n;
}

float tZQEmitter::RandF(float x)
{
    m_Rand = m_Rand * 1103515245u + 1079528463u;
    return x * static_cast<float>(m_Rand % 131071u) / 131071.0f;
}

// ---- Matrices --------------------------------------------------------------------------------------------------

void tZQEmitter::CreateAxisMatrix(msmatrix* pM, const zqvector* pPos, const zqvector* pDir)
{
    // An up vector parallel to the direction would make the cross products zero, so steep
    // directions use X instead of Z. For (0, 0, -1) the axis columns come out as (0, -1, 0), (-1,
    // 0, 0) and (0, 0, -1). The 0.8 limit presumes a unit direction.
    const zqvector up = std::fabs(pDir->Z) > 0.8f ? zqvector(1.0f, 0.0f, 0.0f, 0.0f) : zqvector(0.0f, 0.0f, 1.0f, 0.0f);
    const zqvector target(pPos->X + pDir->X, pPos->Y + pDir->Y, pPos->Z + pDir->Z, 0.0f);
    CreateLookAt(pM, pPos, &target, &up);
}

void tZQEmitter::CreateLookAt(msmatrix* pM, const zqvector* pEye, const zqvector* pTarget, const zqvector* pUp)
{
    const zqvector z = Normalise(zqvector(pTarget->X - pEye->X, pTarget->Y - pEye->Y, pTarget->Z - pEye->Z, 0.0f));
    const zqvector x = Normalise(Cross(z, *pUp));
    const zqvector y = Cross(z, x);
    const zqvector* cols[4] = {&x, &y, &z, pEye};
    for (int c = 0; c < 4; ++c)
    {
        pM->m44[0][c] = cols[c]->X;
        pM->m44[1][c] = cols[c]->Y;
        pM->m44[2][c] = cols[c]->Z;
        pM->m44[3][c] = c == 3 ? 1.0f : 0.0f;
    }
}

// ---- Emission --------------------------------------------------------------------------------------------------

const msmatrix* tZQEmitter::GetEmitPoint(zqvector* pP)
{
    // The point is written in the polygon list's own space and the caller transforms it. When null
    // is returned pP is left untouched; otherwise the result points at the polygon's own axis
    // matrix, which the list owns.
    tZQPolygon::tPolygon* poly = m_pEmitPolygon != nullptr ? m_pEmitPolygon->GetRandomPolygon() : nullptr;
    if (poly == nullptr)
        return nullptr;
    const zqvector& P = poly->m_Position;
    const zqvector& E1 = poly->m_Edge1;
    const zqvector& E2 = poly->m_Edge2;
    const auto add = [](const zqvector& a, const zqvector& b, float t)
    { return zqvector(a.X + b.X * t, a.Y + b.Y * t, a.Z + b.Z * t, 0.0f); };
    switch (m_EmitType)
    {
    case EMIT_POINTS:
        *pP = P;
        break;
    case EMIT_PERIMETER:
    {
        // The side is picked first, so its length does not affect how often it is chosen. Side 2
        // of a triangle joins the tips of the two edges: with P at the origin, E1 (4, 0, 0), E2
        // (0, 2, 0) and t 0.5 it gives (2, 1, 0).
        const uint32_t e = Rand(static_cast<uint32_t>(poly->m_NumEdges));
        const float t = RandF(1.0f);
        if (e == 0)
            *pP = add(P, E1, t);
        else if (e == 1)
            *pP = add(P, E2, t);
        else if (e == 2)
            *pP = poly->m_NumEdges == 3 ? add(add(P, E2, 1.0f), zqvector(E1.X - E2.X, E1.Y - E2.Y, E1.Z - E2.Z), t)
                                        : add(add(P, E1, 1.0f), E2, t);
        else if (e == 3)
            *pP = add(add(P, E2, 1.0f), E1, t);
        else
        {
            ZQASSERT(false, "Crazy edge number");
            *pP = P;
        }
        break;
    }
    case EMIT_AREA:
    {
        float a = RandF(1.0f), b = RandF(1.0f);
        // a and b span the whole parallelogram. The half beyond a triangle's third side is folded
        // back, so (0.75, 0.5) becomes (0.25, 0.5) and no draw is thrown away.
        if (poly->m_NumEdges == 3 && a + b > 1.0f)
        {
            a = 1.0f - a;
            b = 1.0f - b;
        }
        *pP = add(add(P, E1, a), E2, b);
        break;
    }
    default:
        ZQASSERT(false, "Crazy emit type");
        *pP = P;
        break;
    }
    return &poly->m_Axis;
}

// Starts or restarts slot i: position, velocity, age and bubble state are set here, while size and
// generations are left to Spawn. pM is the emitter's frame, or the parent's for a spawned child,
// whose direction spreads by m_SpawnDirChaos instead of the off-axis and off-plane settings.
void tZQEmitter::CreateParticle(const msmatrix* pM, long i, bool Spawned)
{
    ++s_ParticlesMade;
    const msmatrix* M = pM;
    msmatrix W;
    const bool fromPolygon = m_EmitType != EMIT_POSITION && m_pSpawnGens == nullptr;
    if (!fromPolygon)
        m_pPosition[i] = zqvector(M->m44[0][3], M->m44[1][3], M->m44[2][3], 0.0f);
    else
    {
        Mul44(&W, pM, &m_LoadedOffsetMatrix);
        zqvector p;
        const msmatrix* A = GetEmitPoint(&p);
        if (A == nullptr)
        {
            // An emit-polygon list with no polygon or no area has nowhere to emit from: the particle stays dead.
            m_pPosition[i] = zqvector(pM->m44[0][3], pM->m44[1][3], pM->m44[2][3], 0.0f);
            m_pVelocity[i] = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
            m_pAge[i] = m_Lifespan;
            return;
        }
        m_pPosition[i] = TransformPoint(&W, p);
        M = A;
    }
    long tilt, turn;
    if (!Spawned)
    {
        // Runs from the setting minus its variation to just below the setting plus it: 512 with 64
        // gives 448 to 575. Rand(0) returns 0, so no variation gives exactly the setting.
        tilt = m_OffAxis - m_OffAxisVariation + static_cast<long>(Rand(static_cast<uint32_t>(2 * m_OffAxisVariation)));
        turn = m_OffPlane - m_OffPlaneVariation +
               static_cast<long>(Rand(static_cast<uint32_t>(2 * m_OffPlaneVariation)));
    }
    else
    {
        const long c = Trunc(0.5f * 4096.0f * m_SpawnDirChaos);
        tilt = -c + static_cast<long>(Rand(static_cast<uint32_t>(2 * c)));
        turn = -c + static_cast<long>(Rand(static_cast<uint32_t>(2 * c)));
    }
    msmatrix rot, R;
    ZQMatrix_CreateIR(&rot, static_cast<int32_t>(tilt), 0, static_cast<int32_t>(turn));
    Mul44(&R, M, &rot);
    if (fromPolygon)
        Mul44(&R, &R, &W);
    const zqvector dir = Column(&R, 2);
    // Variation only slows particles: 0.25 gives factors above 0.75 and up to 1.
    const float k = 1.0f - RandF(m_EmitVariation);
    const float speed = k * m_EmitSpeedFC;
    m_pVelocity[i] = zqvector(dir.X * speed, dir.Y * speed, dir.Z * speed, 0.0f);
    // A particle reborn after its lifespan keeps the overshoot, which preserves the spacing
    // between particles: an age of 2.03 with a lifespan of 2 restarts at 0.03. A negative
    // difference, as on an ordinary first birth, starts at 0.
    const float age = m_pAge[i] - m_Lifespan;
    m_pAge[i] = age > 0.0f ? age : 0.0f;
    if (m_pBubbleMotion != nullptr)
        InitialiseBubbleMotion(i, M);
}

void tZQEmitter::InitialiseBubbleMotion(long i, const msmatrix* pM)
{
    ZQASSERTF(i >= 0 && i < m_NumParticles, ("Invalid Particle (%d)", static_cast<int>(i)));
    if (i < 0 || i >= m_NumParticles)
        return;
    tBubbleMotion& b = m_pBubbleMotion[i];
    float amplitude =
        m_BubbleAmplitude + RandF(m_BubbleAmplitude * m_BubbleAmplitudeVariation) - 0.5f * m_BubbleAmplitudeVariation;
    float period = m_BubblePeriod + RandF(m_BubblePeriod * m_BubblePeriodVariation) - 0.5f * m_BubblePeriodVariation;
    long phase = Trunc(static_cast<float>(m_BubblePhase) +
                       RandF(static_cast<float>(m_BubblePhase) * m_BubblePhaseVariation) - 0.5f * m_BubblePhaseVariation);
    b.Amplitude = amplitude > 0.0f ? amplitude : 0.0f;
    b.Period = period > 0.0f ? period : 0.0f;
    b.Phase = phase < 0 ? 0 : phase > 4095 ? 4095 : phase;
    // Must be cleared for the new particle, or ApplyBubbleMotion would subtract the previous one's
    // offset from the new position.
    b.Motion = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    const int32_t a = static_cast<int32_t>(Rand(4096));
    const float c = ZQTrig_TableCos(a), s = ZQTrig_TableSin(a);
    b.Direction = zqvector(pM->m44[0][0] * c + pM->m44[0][1] * s, pM->m44[1][0] * c + pM->m44[1][1] * s,
                           pM->m44[2][0] * c + pM->m44[2][1] * s, 0.0f);
}

// Takes off the offset added last step before adding the new one, so the sway never builds up in
// the position. With Age 3, Period 2 and Phase 1024 the sum is 1.75, its fraction 0.75, and the
// sine at 3072 gives about minus the amplitude.
void tZQEmitter::ApplyBubbleMotion(zqvector* pPos, tBubbleMotion* pB, float Age)
{
    *pPos -= pB->Motion;
    // A period of 0 would make the phase infinite: such a particle holds its starting phase.
    float f = (pB->Period > 0.0f ? Age / pB->Period : 0.0f) + static_cast<float>(pB->Phase) / 4096.0f;
    f -= static_cast<float>(Trunc(f));
    const float s = ZQTrig_TableSin(static_cast<int32_t>(Trunc(4096.0f * f)) & 4095) * pB->Amplitude;
    pB->Motion = zqvector(pB->Direction.X * s, pB->Direction.Y * s, pB->Direction.Z * s, 0.0f);
    *pPos += pB->Motion;
}

// ---- Forces ----------------------------------------------------------------------------------------------------

void tZQEmitter::GetForce(zqvector* pF)
{
    *pF = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    // The list is rebuilt each step and needs room for m_NumForces entries. Forces that depend on
    // position go there for ApplyNonUniformForces; the rest are summed once for all particles.
    m_NonUniformForces = 0;
    for (long f = 0; f < m_NumForces; ++f)
    {
        tZQForce* force = m_pForce[f];
        if (force->m_Decay > 0.0f || force->m_ForceType == tZQForce::FORCE_SPHERICAL)
            m_pNUForce[m_NonUniformForces++] = force;
        else
        {
            // 900 is 30 squared, and ApplyForces scales the sum by the square of 30 over the frame
            // rate: a strength of 9 gives 0.01 here and 0.0025 per step at 60 frames a second.
            const float s = force->m_Strength / 900.0f;
            *pF += zqvector(force->m_CurrentDirection.X * s, force->m_CurrentDirection.Y * s,
                            force->m_CurrentDirection.Z * s, 0.0f);
        }
        const float T = force->m_Turbulence;
        if (T > 0.0f && force->m_Strength != 0.0f)
        {
            // The wander is kept in the force itself, so emitters sharing a force share it. A
            // uniform force has already been summed with the old direction and feels the change
            // next step; a listed one uses it later in this step. Zero strength is excluded above
            // because it would divide by zero here.
            const float t = T / std::fabs(force->m_Strength / 900.0f);
            const zqvector saved = force->m_CurrentDirection;
            zqvector& cur = force->m_CurrentDirection;
            const float k = 0.25f * t * force->m_TurbulenceSpeed;
            cur.X += RandF(2.0f * k) - k;
            cur.Y += RandF(2.0f * k) - k;
            cur.Z += RandF(2.0f * k) - k;
            const float reach = 0.4f * t;
            // A drift too far from m_Direction is undone; otherwise a length that strays from 1 is
            // set to 1 + reach. With t 0.2 the limit is a dot product of 0.4 and the length
            // becomes 1.08.
            if (cur.Dot(force->m_Direction) < 1.0f - 3.0f * t)
                cur = saved;
            else if (std::fabs(cur.LengthSquared() - 1.0f) > reach * reach)
            {
                const zqvector n = Normalise(cur);
                const float l = 1.0f + reach;
                cur = zqvector(n.X * l, n.Y * l, n.Z * l, cur.pad);
            }
        }
    }
}

void tZQEmitter::ApplyNonUniformForces(long i)
{
    const float r30 = 30.0f / m_FrameRate;
    const float s2 = r30 * r30;
    for (long f = 0; f < m_NonUniformForces; ++f)
    {
        const tZQForce* force = m_pNUForce[f];
        const zqvector d(m_pPosition[i].X - force->m_Location.X, m_pPosition[i].Y - force->m_Location.Y,
                         m_pPosition[i].Z - force->m_Location.Z, 0.0f);
        const float r = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
        // Strength falls with the square of q: at distance 2 with a decay of 0.5, q is 2 and a
        // quarter is left. Without decay, distance has no effect on the strength.
        const float q = 1.0f + r * force->m_Decay;
        const float a = (force->m_Strength / 30.0f) / (q * q);
        zqvector acc(0.0f, 0.0f, 0.0f, 0.0f);
        if (force->m_ForceType == tZQForce::FORCE_SPHERICAL)
        {
            // At the force's own location there is no direction to push along.
            if (r > 0.0f)
                acc = zqvector(d.X * (a / r), d.Y * (a / r), d.Z * (a / r), 0.0f);
        }
        else
            acc = zqvector(force->m_CurrentDirection.X * a, force->m_CurrentDirection.Y * a,
                           force->m_CurrentDirection.Z * a, 0.0f);
        m_pVelocity[i] += zqvector(acc.X * s2, acc.Y * s2, acc.Z * s2, 0.0f);
    }
}

// Advances the emitter by one step of 1 / m_FrameRate seconds. GetForce must run before the loop
// because it also fills the list read by ApplyNonUniformForces. Velocities are distances per step,
// not per second. Particles waiting to be born are moved too; birth then overwrites their position
// and velocity.
void tZQEmitter::ApplyForces()
{
    zqvector F;
    GetForce(&F);
    const float r30 = 30.0f / m_FrameRate;
    F *= r30 * r30;
    F.pad = 0.0f;
    msmatrix M;
    Mul44(&M, &m_Matrix, &m_Direction);
    const float dt = 1.0f / m_FrameRate;
    float phase = 0.0f;
    if (m_pSpawn != nullptr)
    {
        phase = m_SpawnTrails && m_NumParticles > 0 ? std::fmod(m_pAge[0], m_SpawnTime) : 0.0f;
        // One burst size is drawn per step for all spawns: a multiplier of 4 with variation 0.5
        // gives a base of 2 and a draw from 2 to below 5, truncated to 2, 3 or 4.
        const float base = static_cast<float>(m_SpawnMultiplier) * (1.0f - m_SpawnVariation);
        m_CurrentSpawnMultiplier = Trunc(base + RandF(static_cast<float>(m_SpawnMultiplier + 1) - base));
    }
    const float n = static_cast<float>(m_NumParticles);
    for (long i = 0; i < m_NumParticles; ++i)
    {
        float& age = m_pAge[i];
        const bool born = age >= 0.0f;
        // A dormant emitter holds unborn particles back but lets the others age. A pause of -1
        // means none; otherwise ageing stops at that fraction of the lifespan, so 0.5 of 4 seconds
        // holds particles at about 2.
        if (!(m_Dormant && !born) && (m_PauseParticleAgeing == -1.0f || age < m_Lifespan * m_PauseParticleAgeing))
            age += dt;
        if (!born && age >= 0.0f)
            CreateParticle(&M, i, false);
        if (age >= m_Lifespan)
        {
            // Spawn reads the dying particle's position and velocity, so it must come before
            // CreateParticle overwrites them.
            if (m_SpawnOnDeath)
                Spawn(i);
            if (m_Respawn && !m_Dormant)
                CreateParticle(&M, i, false);
            else
                continue;
        }
        if (m_SpawnTrails)
        {
            // Staggers the trails by slot: with m_SpawnTime 0.5, a spread of 1 and 10 particles,
            // slot 5 is offset by 0.25 and fires when the phase reaches 0.25, where t enters the
            // window starting at 0.5.
            const float t = phase + m_SpawnTime * (static_cast<float>(i) * m_SpawnTimeSpread) / n;
            if (t < dt || (m_SpawnTime <= t && t < m_SpawnTime + dt))
                Spawn(i);
        }
        zqvector& pos = m_pPosition[i];
        zqvector& vel = m_pVelocity[i];
        const zqvector oldPos = pos;
        vel += F;
        if (m_NonUniformForces > 0)
            ApplyNonUniformForces(i);
        pos += vel;
        // Taken before the bubble sway is added, so the plane tests see the step made by the
        // velocity and not the change of sway.
        const zqvector newPos = pos;
        vel *= m_DragFC;
        if (m_pBubbleMotion != nullptr)
            ApplyBubbleMotion(&pos, &m_pBubbleMotion[i], age);
        for (long p = 0; p < m_NumPlanes; ++p)
        {
            const tZQPlane* plane = m_pPlane[p];
            const float d0 = plane->GetDistance(oldPos), d1 = plane->GetDistance(newPos);
            if (!((d0 >= 0.0f && d1 <= 0.0f) || (d0 <= 0.0f && d1 >= 0.0f)))
                continue;
            // A plane without edges is unbounded: the loop never runs and the hit stands.
            bool inside = true;
            for (long e = 0; e < plane->m_NumEdges && inside; ++e)
                inside = plane->GetEdgeDistance(e, newPos) >= 0.0f;
            if (!inside)
                continue;
            const zqvector& nrm = plane->m_Normal;
            // For a unit normal this puts newPos one unit off the plane on the side it came from:
            // d0 5 and d1 -2 give 3, ending at 1; d0 -5 and d1 2 give -3, ending at -1.
            const float back = d0 >= 0.0f ? 1.0f - d1 : -1.0f - d1;
            pos += zqvector(nrm.X * back, nrm.Y * back, nrm.Z * back, 0.0f);
            if (m_SpawnOnCollision)
                Spawn(i);
            if (m_DieOnCollision)
            {
                if (m_Respawn && !m_Dormant)
                    CreateParticle(&M, i, false);
                else
                    age = m_Lifespan;
                // The slot is now dead or holds a new particle, so the remaining planes no longer
                // apply.
                break;
            }
            const float vn = vel.Dot(nrm);
            const zqvector normalPart(nrm.X * vn, nrm.Y * vn, nrm.Z * vn, 0.0f);
            const zqvector tangent(vel.X - normalPart.X, vel.Y - normalPart.Y, vel.Z - normalPart.Z, 0.0f);
            // Reverses the part along the normal and slows the rest: velocity (3, 0, -4) on normal
            // (0, 0, 1) with elasticity 0.5 and friction 0.2 leaves as (2.4, 0, 2).
            const float e = -plane->m_Elasticity, keep = 1.0f - plane->m_Friction;
            vel = zqvector(normalPart.X * e + tangent.X * keep, normalPart.Y * e + tangent.Y * keep,
                           normalPart.Z * e + tangent.Z * keep, 0.0f);
        }
    }
}

void tZQEmitter::PreRender()
{
    ApplyForces();
    if (m_pSpin != nullptr && m_pRotationAngle != nullptr)
        for (long i = 0; i < m_NumParticles; ++i)
        {
            // Spin is in radians per second. An angle past PI drops by one full turn: 3.1 plus 0.1
            // becomes about -3.08.
            float a = m_pRotationAngle[i] + m_pSpin[i] / m_FrameRate;
            if (a > PI)
                a -= 2.0f * PI;
            m_pRotationAngle[i] = a;
        }
}

// ---- Spawning --------------------------------------------------------------------------------------------------

void tZQEmitter::Spawn(long i)
{
    if (m_pSpawn == nullptr && m_pSpawnGens == nullptr)
        return;
    if (RandF(1.0f) > m_SpawnAmount)
        return;
    tZQEmitter* target = m_pSpawn != nullptr ? m_pSpawn : this;
    long g = m_SpawnGenerations;
    if (m_pSpawnGens != nullptr)
    {
        // A slot with no generations left spawns nothing and is recharged to the full count for
        // its next use.
        if (m_pSpawnGens[i] <= 0)
        {
            m_pSpawnGens[i] = static_cast<int16_t>(m_SpawnGenerations);
            return;
        }
        g = m_pSpawnGens[i];
    }
    // Everything needed from the parent is worked out before the loop, because when the target is
    // this emitter a child may take over slot i.
    const zqvector& v = m_pVelocity[i];
    const float speed = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
    const zqvector dir = Normalise(v);
    const float s = speed * target->m_FrameRate;
    const float speedRange = s * (m_SpawnSpeedMax - m_SpawnSpeedMin), speedBase = s * m_SpawnSpeedMin;
    // A parent without sizes scales the child's own size.
    const float size = m_pSize != nullptr ? m_pSize[i] : target->GetSize();
    const float sizeRange = size * (m_SpawnScaleMax - m_SpawnScaleMin), sizeBase = size * m_SpawnScaleMin;
    msmatrix A;
    CreateAxisMatrix(&A, &m_pPosition[i], &dir);
    // A burst larger than the child's pool only overwrites its own children.
    const long burst = m_CurrentSpawnMultiplier < target->m_NumParticles ? m_CurrentSpawnMultiplier
                                                                         : target->m_NumParticles;
    for (long k = 0; k < burst; ++k)
    {
        // The pool is used as a ring, so a burst moves on through the slots and wraps to 0. The
        // speed must be set before CreateParticle, which launches the child with it.
        const long slot = target->m_SpawnOffset;
        target->SetEmitSpeed(speedBase + RandF(speedRange));
        target->CreateParticle(&A, slot, true);
        --g;
        if (target->m_pSpawnGens != nullptr)
            target->m_pSpawnGens[slot] = static_cast<int16_t>(g);
        if (target->m_pSize != nullptr)
            target->m_pSize[slot] = sizeBase + RandF(sizeRange);
        target->UpdateSpawnPointers();
    }
}

void tZQEmitter::UpdateSpawnPointers()
{
    if (++m_SpawnOffset >= m_NumParticles)
        m_SpawnOffset = 0;
}

// ---- Ages and parameters ---------------------------------------------------------------------------------------

void tZQEmitter::SetAges()
{
    if (m_pVelocity != nullptr && m_pPosition != nullptr && m_pAge != nullptr)
    {
        msmatrix M;
        Mul44(&M, &m_Matrix, &m_Direction);
        for (long i = 0; i < m_NumParticles; ++i)
        {
            CreateParticle(&M, i, false);
            // Spreads the births over time: at 20 particles a second, slot 10 starts at -0.5001
            // and is born half a second later. The extra 0.0001 keeps slot 0 below 0; at exactly 0
            // ApplyForces would take it as already born and skip its birth.
            m_pAge[i] = -(static_cast<float>(i) / m_EmitRate) - 0.0001f;
        }
    }
    if (m_pSpawn != nullptr && m_pSpawn->m_pAge != nullptr)
        for (long i = 0; i < m_pSpawn->m_NumParticles; ++i)
            m_pSpawn->m_pAge[i] = m_pSpawn->m_Lifespan;
}

// Returns the rate after limiting, or the old one when refused. A real change restarts the whole
// emitter through SetAges.
float tZQEmitter::SetEmitRate(float Rate)
{
    if (ZQAlgebra_IsZero(Rate - m_EmitRate))
        return Rate;
    ZQASSERTF(Rate > 0.0f, ("Invalid emitter rate (%d)", static_cast<int>(Trunc(Rate))));
    // A rate of 0 or less would make every age infinite: it is refused and the rate in force stays.
    if (!(Rate > 0.0f))
        return m_EmitRate;
    const float n = static_cast<float>(m_NumParticles);
    if (Rate > n * m_FrameRate)
        Rate = n * m_FrameRate;
    else if (Rate < n / m_Lifespan)
        m_Lifespan = static_cast<float>(Trunc(n / Rate));
    m_EmitRate = Rate;
    SetAges();
    return Rate;
}

void tZQEmitter::SetLifespan(float Lifespan)
{
    if (ZQAlgebra_IsZero(Lifespan - m_Lifespan))
        return;
    ZQASSERTF(Lifespan > 0.0f, ("Lifespan (%.2f) must be > ZQFRAC_ZERO", static_cast<double>(Lifespan)));
    if (!(Lifespan > 0.0f))
        return;
    m_Lifespan = Lifespan;
    const float n = static_cast<float>(m_NumParticles);
    // Keeps the rate high enough to emit the whole pool within one lifespan: 100 particles living
    // 2 seconds need at least 50 a second.
    if (m_EmitRate < n / Lifespan)
        m_EmitRate = n / Lifespan;
    SetAges();
}

void tZQEmitter::SetDrag(float Drag)
{
    m_Drag = Drag;
    // Works out as 1 - Drag * 30 / m_FrameRate, applied once per step. Drag 0.1 gives 0.9 at 30
    // frames a second and 0.95 at 60, where two steps leave 0.9025.
    m_DragFC = (1.0f - Drag) + Drag * (1.0f - 30.0f / m_FrameRate);
}

void tZQEmitter::SetFrameRate(float Rate)
{
    if (ZQAlgebra_IsZero(Rate - m_FrameRate))
        return;
    if (Rate < 5.0f)
        Rate = 5.0f;
    const float old = m_FrameRate;
    m_FrameRate = Rate;
    SetDrag(m_Drag);
    // Velocities are per step, so going from 30 to 60 frames a second halves them and keeps the
    // real speed.
    if (m_pVelocity != nullptr)
        for (long i = 0; i < m_NumParticles; ++i)
            m_pVelocity[i] *= old / Rate;
    UpdateEmitSpeed();
}

void tZQEmitter::SetEmitSpeed(float Speed)
{
    if (Speed != m_EmitSpeed)
    {
        m_EmitSpeed = Speed;
        UpdateEmitSpeed();
    }
}

void tZQEmitter::SetEmitVariation(float v)
{
    m_EmitVariation = v;
}
void tZQEmitter::SetOffAxis(long v)
{
    m_OffAxis = v;
}
void tZQEmitter::SetOffAxisVariation(long v)
{
    m_OffAxisVariation = v;
}
void tZQEmitter::SetOffPlane(long v)
{
    m_OffPlane = v;
}
void tZQEmitter::SetOffPlaneVariation(long v)
{
    m_OffPlaneVariation = v;
}

long tZQEmitter::GetNumActive() const
{
    long n = 0;
    for (long i = 0; i < m_NumParticles; ++i)
        n += m_pAge[i] >= 0.0f && m_pAge[i] < m_Lifespan;
    return n;
}

// Stops at the first living particle. It is also false while all of them are still waiting to be
// born, as right after SetAges.
bool tZQEmitter::IsActive() const
{
    for (long i = 0; i < m_NumParticles; ++i)
        if (m_pAge[i] >= 0.0f && m_pAge[i] < m_Lifespan)
            return true;
    return false;
}
