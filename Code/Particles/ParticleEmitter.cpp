// An emitter's release, movement and drawing, and the effect that holds emitters.
#include "Code/Particles/ParticleSystem.h"

#include "ZQBitmap/ZQBitmap.h"
#include "ZQTrig/ZQTrig.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ParticleSystem
{
namespace
{
// The bursts draw from a generator of their own (the C library's classic one, 0 to 32767): the shared C generator
// is reseeded from the clock elsewhere, and a run replayed from the same input should spark the same way.
uint32_t s_RandomState = 1;

// The state wraps at 32 bits and bits 16 to 30 form the result: from state 1 the next state is
// 1103527590, which gives 16838.
long Random()
{
    s_RandomState = s_RandomState * 1103515245u + 12345u;
    return static_cast<long>((s_RandomState >> 16) & 0x7FFFu);
}

// One of the 101 fractions 0.00 to 1.00, drawn anew for every use.
float RandomFraction()
{
    return static_cast<float>(Random() % 101) * 0.01f;
}

float Lerp(float First, float Second)
{
    return First + RandomFraction() * (Second - First);
}

unsigned long LerpChannel(unsigned long First, unsigned long Second)
{
    // The cast truncates: halfway between 10 and 15 is 12.5, which gives 12.
    return static_cast<unsigned long>(static_cast<long>(Lerp(static_cast<float>(First), static_cast<float>(Second))));
}

unsigned long Channel(unsigned long Colour, int Shift)
{
    return (Colour >> Shift) & 0xFF;
}

// The angle as an index of the 4096-step tables; an angle no integer can hold draws upright.
int32_t TableAngle(float Rotation)
{
    // Negated so that NaN, which fails the comparison, also returns 0 instead of reaching the
    // cast.
    if (!(std::fabs(Rotation) < 2147483520.0f))
        return 0;
    // The mask also wraps negative angles: -1 becomes step 4095.
    return static_cast<int32_t>(Rotation) & ZQTRIG_ANGLE_MASK;
}
} // namespace

void SeedRandom(unsigned long Seed)
{
    s_RandomState = static_cast<uint32_t>(Seed);
}

tEmitter::tEmitter()
    : m_bEnabled(true), cName{}, m_nMinAlpha(0), m_nMaxAlpha(0), m_ePlotType(ZQ2D_PLOTSOLID), m_nInitColour(0),
      m_nVariationColour(0), m_nMaxParticles(0), m_nDeathTime(0), m_nMaxReleaseAmount(0), m_nMinTriggerPeriod(0),
      m_fMaxVelocity(0.0f), m_fMinVelocity(0.0f), m_fMinScale(0.0f), m_fMaxScale(0.0f), m_fMinRotation(0.0f),
      m_fMaxRotation(0.0f), m_vecOffset(0.0f, 0.0f, 0.0f), m_vecMomentum(0.0f, 0.0f, 0.0f), m_pParticleBitmap(nullptr),
      m_nTriggerPeriod(0), m_nParticleAmount(0), m_pParticleArray(nullptr)
{
}

// The emitter owns its particle array and one reference to its bitmap, the one ReadEmitter got
// from Find.
tEmitter::~tEmitter()
{
    delete[] m_pParticleArray;
    if (m_pParticleBitmap != nullptr)
        m_pParticleBitmap->DecRef();
}

bool tEmitter::CreateParticles()
{
    delete[] m_pParticleArray;
    m_pParticleArray = nullptr;
    m_nParticleAmount = 0;
    if (m_nMaxParticles == 0 || m_nMaxParticles > MAX_PARTICLES)
        return false;
    m_pParticleArray = new tParticle[m_nMaxParticles];
    return m_pParticleArray != nullptr;
}

float tEmitter::GetRandomVelocity() const
{
    return m_fMinVelocity + RandomFraction() * (m_fMaxVelocity - m_fMinVelocity);
}

void tEmitter::GetRandomDirection(zqvector& vecDirection)
{
    // Each draw is -128 to 126; normalising then leaves only the direction, and GetRandomVelocity
    // supplies the speed.
    const float a = static_cast<float>(Random() % 255 - 128);
    const float b = static_cast<float>(Random() % 255 - 128);
    vecDirection.Set(b, a, 0.0f, 0.0f);
    // Both draws 0 (one time in 65025) give no direction: the particle keeps only the momentum.
    ZQVector_NormaliseLength(&vecDirection);
}

void tEmitter::GeneratePositionAndVelocity(zqvector& vecPos, zqvector& vecVelocity)
{
    vecPos.Set(0.0f, 0.0f, 0.0f, 0.0f);
    GetRandomDirection(vecVelocity);
    vecVelocity *= GetRandomVelocity();
}

// Releases a whole block of m_nMaxReleaseAmount particles or nothing. The array is split into such
// blocks: with 10 places and a release of 4 they start at 0 and 4, and places 8 and 9 stay unused.
// The period set at the end refuses further triggers until Process has counted it down to 0.
void tEmitter::Trigger(const zqvector& vec3TriggerPos)
{
    const unsigned long R = m_nMaxReleaseAmount;
    if (m_pParticleArray == nullptr || R == 0 || m_nParticleAmount >= m_nMaxParticles || m_nTriggerPeriod != 0)
        return;
    unsigned long start = 0;
    // The first particle stands for its block: a lifetime of 0 there marks the whole block as
    // free.
    while (start + R <= m_nMaxParticles && m_pParticleArray[start].nLifeTime != 0)
        start += R;
    if (start + R > m_nMaxParticles)
        return;
    for (unsigned long i = start; i < start + R; ++i)
    {
        tParticle& p = m_pParticleArray[i];
        zqvector unused;
        GeneratePositionAndVelocity(unused, p.vec3Velocity);
        p.vec3Position.Set(vec3TriggerPos.X + m_vecOffset.X, vec3TriggerPos.Y + m_vecOffset.Y,
                           vec3TriggerPos.Z + m_vecOffset.Z, 0.0f);
        // The order of the draws matters: each value takes the next random number, nine per
        // particle, so moving a line changes what a given seed shows.
        const unsigned long green = LerpChannel(Channel(m_nInitColour, 16), Channel(m_nVariationColour, 16));
        const unsigned long red = LerpChannel(Channel(m_nInitColour, 24), Channel(m_nVariationColour, 24));
        const unsigned long blue = LerpChannel(Channel(m_nInitColour, 8), Channel(m_nVariationColour, 8));
        const unsigned long alpha = LerpChannel(m_nMinAlpha, m_nMaxAlpha);
        p.colour = (red & 0xFF) << 24 | (green & 0xFF) << 16 | (blue & 0xFF) << 8 | (alpha & 0xFF);
        p.nLifeTime = m_nDeathTime;
        p.fScale = Lerp(m_fMinScale, m_fMaxScale);
        p.fRotation = Lerp(m_fMinRotation, m_fMaxRotation);
        p.vec3Momentum = m_vecMomentum;
    }
    m_nParticleAmount += R;
    m_nTriggerPeriod = m_nMinTriggerPeriod;
}

// Counts down the trigger period, then moves and draws each live block in the same pass, so it
// belongs in each drawn frame once.
void tEmitter::Process(unsigned long nDeltaTime)
{
    // The times are unsigned: 10 - 16 would wrap to a huge wait, so the countdown stops at 0.
    m_nTriggerPeriod = m_nTriggerPeriod > nDeltaTime ? m_nTriggerPeriod - nDeltaTime : 0;
    const unsigned long R = m_nMaxReleaseAmount;
    if (m_pParticleArray == nullptr || R == 0)
        return;
    for (unsigned long start = 0; start + R <= m_nMaxParticles; start += R)
    {
        if (m_pParticleArray[start].nLifeTime == 0)
            continue;
        for (unsigned long i = start; i < start + R; ++i)
        {
            Update(nDeltaTime, &m_pParticleArray[i]);
            Render(&m_pParticleArray[i]);
        }
        // The block was drawn once more in the call that ended it; now its places count as free
        // for Trigger.
        if (m_pParticleArray[start].nLifeTime == 0)
            m_nParticleAmount -= R;
    }
}

void tEmitter::Update(unsigned long nDeltaTime, tParticle* pParticle)
{
    // The velocity is an impulse, spent once: left uncleared, it would be added again each frame.
    // With momentum (0, 10), velocity (30, 0) and 16 ms the particle moves by (0.48, 0.16).
    pParticle->vec3Momentum += pParticle->vec3Velocity;
    pParticle->vec3Velocity.Set(0.0f, 0.0f, 0.0f, 0.0f);
    zqvector step = pParticle->vec3Momentum;
    step *= 0.001f * static_cast<float>(nDeltaTime);
    pParticle->vec3Position += step;
    pParticle->nLifeTime = pParticle->nLifeTime > nDeltaTime ? pParticle->nLifeTime - nDeltaTime : 0;
    for (tModifier* pModifier : vectorModifiers)
        pModifier->Modify(nDeltaTime, pParticle);
}

void tEmitter::Render(const tParticle* pParticle) const
{
    const int32_t angle = TableAngle(pParticle->fRotation);
    const float c = ZQTrig_TableCos(angle);
    const float s = ZQTrig_TableSin(angle);
    const float w = 0.5f * pParticle->fScale;
    const float h = w;
    const float mx = pParticle->vec3Position.X;
    const float my = pParticle->vec3Position.Y;
    // fScale is the full side, so 20 puts the corners at 10 either side of the centre before
    // turning. U runs along Y and V along X.
    const float corners[4][4] = {{-w, -h, 0.0f, 0.0f}, {-w, h, 1.0f, 0.0f}, {w, -h, 0.0f, 1.0f}, {w, h, 1.0f, 1.0f}};
    tZQ2DCoordColUV quad[4];
    for (int i = 0; i < 4; ++i)
    {
        const float dx = corners[i][0], dy = corners[i][1];
        quad[i].Set(mx + c * dx - s * dy, my + s * dx + c * dy, corners[i][2], corners[i][3],
                    static_cast<uint32_t>(pParticle->colour));
    }
    ZQ2D_PlotTexturedQuad(m_pParticleBitmap, quad, m_ePlotType);
}

tParticleEffect::~tParticleEffect()
{
    for (tEmitter* pEmitter : vectorEmitters)
        delete pEmitter;
}

void tParticleEffect::Trigger(const zqvector& pos)
{
    // The release build shows no 2D particle effects.
    if (ZQ_LATER)
        return;
    for (tEmitter* pEmitter : vectorEmitters)
        if (pEmitter->IsEnabled())
            pEmitter->Trigger(pos);
}

void tParticleEffect::Process(unsigned long dt)
{
    // A disabled emitter stands still: neither its particles nor its trigger period advance.
    for (tEmitter* pEmitter : vectorEmitters)
        if (pEmitter->IsEnabled())
            pEmitter->Process(dt);
}

tEmitter* tParticleEffect::GetEmitter(int i) const
{
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return i >= 0 && i < GetNumEmitters() ? vectorEmitters[static_cast<size_t>(i)] : nullptr;
}
} // namespace ParticleSystem
