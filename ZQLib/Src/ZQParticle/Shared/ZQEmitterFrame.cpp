// The emitter in a frame: visibility, the step and the draw request, the spawn child's turn, and the culling
// bounds worked out by simulating the emitter and its spawn chain at load time.
#include "ZQDebug/ZQDebug.h"
#include "ZQParticle/ZQEmitter.h"

#include <cmath>

namespace
{
// The load-time simulation of a chain is bounded: a lifespan from the record would otherwise make it any length
// (ten minutes of steps at most, and no more particle steps in all than this budget: 16383 particles for one
// second at 60 steps).
constexpr long MAX_BOUNDS_STEPS = 36000;
constexpr long long MAX_BOUNDS_WORK = 1000000;

void Mul44(msmatrix* pD, const msmatrix* pA, const msmatrix* pB)
{
    msmatrix out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m44[r][c] = pA->m44[r][0] * pB->m44[0][c] + pA->m44[r][1] * pB->m44[1][c] +
                            pA->m44[r][2] * pB->m44[2][c] + pA->m44[r][3] * pB->m44[3][c];
    *pD = out;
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

void tZQEmitter::SetBoundingBox(const zqvector* pLo, const zqvector* pHi)
{
    m_CullBox.m_Min = *pLo;
    m_CullBox.m_Max = *pHi;
    const zqvector c((pLo->X + pHi->X) / 2.0f, (pLo->Y + pHi->Y) / 2.0f, (pLo->Z + pHi->Z) / 2.0f, 0.0f);
    m_CullSphere.m_Centre = c;
    const float dx = pHi->X - c.X, dy = pHi->Y - c.Y, dz = pHi->Z - c.Z;
    m_CullSphere.m_Radius = std::sqrt(dx * dx + dy * dy + dz * dz);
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

    long steps = 10000 / m_NumParticles;
    tZQEmitter* chain[MAX_SPAWN_RECURSION] = {};
    long levels = 0;
    float total = 0.0f;
    long long particles = 0;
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
        particles += e->m_NumParticles;
        if (e->m_pSpawn != nullptr && e->m_pSpawn->m_pAge != nullptr)
            for (long i = 0; i < e->m_pSpawn->m_NumParticles; ++i)
                e->m_pSpawn->m_pAge[i] = e->m_pSpawn->m_Lifespan;
        e->m_CullBox.m_Min = zqvector(-FRAC_MAX, -FRAC_MAX, -FRAC_MAX, 0.0f);
        e->m_CullBox.m_Max = zqvector(FRAC_MAX, FRAC_MAX, FRAC_MAX, 0.0f);
    }
    const long whole = total >= static_cast<float>(MAX_BOUNDS_STEPS) ? MAX_BOUNDS_STEPS : static_cast<long>(total);
    if (steps < whole)
        steps = whole;
    else if (steps > 1000)
        steps = 1000;
    if (particles > 0 && steps * particles > MAX_BOUNDS_WORK)
        steps = static_cast<long>(MAX_BOUNDS_WORK / particles) > 0 ? static_cast<long>(MAX_BOUNDS_WORK / particles) : 1;
    m_BoundsSteps = steps;

    zqvector lo[MAX_SPAWN_RECURSION], hi[MAX_SPAWN_RECURSION];
    [[maybe_unused]] bool widened[MAX_SPAWN_RECURSION] = {};
    for (long k = 0; k < MAX_SPAWN_RECURSION; ++k)
    {
        hi[k] = zqvector(-FRAC_MAX, -FRAC_MAX, -FRAC_MAX, 0.0f);
        lo[k] = zqvector(FRAC_MAX, FRAC_MAX, FRAC_MAX, 0.0f);
    }
    for (long s = 0; s < steps; ++s)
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
    for (long k = 0; k < levels; ++k)
    {
        ZQASSERTF(widened[k], ("Emitter '%s' did not initialise a bounding box", chain[k]->GetName()));
        lo[k] -= zqvector(100.0f, 100.0f, 100.0f, 0.0f);
        hi[k] += zqvector(100.0f, 100.0f, 100.0f, 0.0f);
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
