// The emitter as an asset: construction, the record, references, the particle arrays, reset and release.
#include "ZQParticle/ZQEmitter.h"

#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQModel/ZQModel.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQScreen/WII/WIIScreen.h"

#include <cmath>
#include <cstdio>
#include <cstring>


// Turns a stored record into a running emitter. StartLoad reads the record through ReadRecord,
// refuses values that cannot run and notes the emitter to spawn from; EndLoad then swaps that for
// a child of its own and settles the emit rate, bounds and ages. A reference takes another path:
// StartReference copies the source's settings by value but shares its force, plane and polygon
// pointers. Reset therefore releases those three only when ReferenceOf() is null, and every failed
// load after the version check goes through it. Particle data sits in separate arrays, some
// claimed only when a setting calls for them, so a null array is a normal state.
uint32_t tZQEmitter::m_Rand = 0;

namespace
{
// One radian becomes 651 once TruncLong has dropped the fraction.
constexpr float RADIANS_TO_ANGLE = 651.8986f; // 4096 / 2pi
// Size of every name buffer handed to GetStringRounded here, including the one ReadRecord's caller
// supplies for the spawn name.
constexpr int NAME_CHARS = 256;

// Truncation toward zero of a value that file data may make anything: out of range gives the nearest end.
long TruncLong(float v)
{
    // NaN fails every comparison, so it would pass both range tests below and reach a cast with no
    // defined result.
    if (!(v == v))
        return 0;
    // As a float this constant rounds up to 2^31, the first value that does not fit; the next
    // float below it, 2147483520, still casts correctly.
    if (v >= 2147483647.0f)
        return 2147483647L;
    if (v <= -2147483648.0f)
        return -2147483647L - 1;
    return static_cast<long>(v);
}

void Identity(msmatrix* pM)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pM->m44[r][c] = r == c ? 1.0f : 0.0f;
}

// Always returns false, so a loader can leave with "return Refuse(...)" after putting the reason
// in the assert and in tZQAssetErr.
bool Refuse(const char* pName, const char* pWhy)
{
    ZQASSERTF(false, ("Emitter '%s': %s", pName, pWhy));
    tZQAssetErr::Set(pWhy);
    return false;
}
} // namespace

// These defaults also stand in for what a record leaves out: version 1 has no bubble values, and a
// record with an empty spawn name has no spawn settings. An emit rate of 0 asks
// InitialiseParticles to work one out. The emitter stays dormant until StartLoad or StartReference
// succeeds.
tZQEmitter::tZQEmitter(const char* pName)
    : tZQAssetReferenceable(pName), m_NonUniformForces(0), m_SpawnOffset(0), m_pEmitAsset(nullptr), m_OffAxis(0),
      m_OffAxisVariation(0), m_OffPlane(0), m_OffPlaneVariation(0), m_EmitSpeed(200.0f), m_Lifespan(1.0f),
      m_EmitRate(0.0f), m_Drag(0.0f), m_EmitSpeedFC(200.0f), m_DragFC(1.0f), m_FrameRate(static_cast<float>(MSScreen_GetRenderModeFPS())), m_EmitVariation(0.2f),
      m_NumParticles(0), m_Active(true), m_SystemType(SYSTEM_ITERATIVE), m_MaxIterations(0), m_pPosition(nullptr),
      m_pVelocity(nullptr), m_pAge(nullptr), m_pSize(nullptr), m_pRotationAngle(nullptr), m_pSpin(nullptr),
      m_pBubbleMotion(nullptr), m_pSpawnGens(nullptr), m_Age(0.0f), m_NumForces(0), m_NumPlanes(0), m_pForce{},
      m_pPlane{}, m_pNUForce{}, m_CullSphere{}, m_CullBox{}, m_CullResult(ZQCULL_UNDEFINED), m_EmitType(EMIT_POSITION),
      m_pEmitPolygon(nullptr), m_BubbleAmplitude(0.0f), m_BubbleAmplitudeVariation(0.0f), m_BubblePeriod(0.0f),
      m_BubblePeriodVariation(0.0f), m_BubblePhase(0), m_BubblePhaseVariation(0.0f), m_PauseParticleAgeing(-1.0f),
      m_pSpawn(nullptr), m_Respawn(true), m_Dormant(true), m_DieOnCollision(false), m_SpawnOnCollision(false),
      m_SpawnOnDeath(false), m_SpawnTrails(false), m_LiveOffView(false), m_SpawnGenerations(0), m_SpawnAmount(1.0f),
      m_SpawnMultiplier(1), m_CurrentSpawnMultiplier(1), m_SpawnVariation(0.0f), m_SpawnSpeedMin(1.0f),
      m_SpawnSpeedMax(1.0f), m_SpawnScaleMin(1.0f), m_SpawnScaleMax(1.0f), m_SpawnDirChaos(0.0f), m_SpawnTime(1.0f),
      m_SpawnTimeSpread(0.0f), m_StartCol{255, 255, 255, 255}, m_MidCol{255, 255, 255, 255},
      m_EndCol{255, 255, 255, 255}, m_MidPoint(0.5f), m_ColourInterpolate(1), m_PlotType(5), m_BoundsSteps(0)
{
    Identity(&m_Matrix);
    Identity(&m_Direction);
    Identity(&m_LoadedOffsetMatrix);
}

// The qualified call picks this class's Reset, since the derived part is already gone. After an
// earlier Reset the asset pointers are null and the counts zero, so no asset is released twice.
tZQEmitter::~tZQEmitter()
{
    // The kinds' destructors have reset already; this frees what a half-built emitter may still hold.
    tZQEmitter::Reset();
}

// The first type holding the name wins if several do. StartLoad casts the result straight to
// tZQEmitter, so only emitter types may be listed here.
tZQAsset* tZQEmitter::Find(const char* pName)
{
    for (const uint32_t id : {ZQAsset_FourCC("PRSP"), ZQAsset_FourCC("PRPT"), ZQAsset_FourCC("PRMD")})
        if (tZQAsset* p = tZQAssetPool::Find(pName, id, false))
            return p;
    return nullptr;
}

// Checks the same three type ids that Find searches; a new kind of emitter has to be added to
// both.
bool tZQEmitter::IsAssetType(tZQAsset* pAsset)
{
    if (pAsset == nullptr)
        return false;
    const uint32_t id = pAsset->GetTypeID();
    return id == ZQAsset_FourCC("PRSP") || id == ZQAsset_FourCC("PRPT") || id == ZQAsset_FourCC("PRMD");
}

// ---- The record ------------------------------------------------------------------------------------------------

bool tZQEmitter::ReadRecord(tZQAssetFile& File, long Version, char* pSpawnName)
{
    // Versions 1 and 2 store a position and a direction, from which the matrix is built; later
    // versions store the whole matrix.
    if (Version <= 2)
    {
        float v[6];
        if (!File.Get32s(v, 6))
            return false;
        const zqvector pos(v[0], v[1], v[2], 0.0f), dir(v[3], v[4], v[5], 0.0f);
        CreateAxisMatrix(&m_Matrix, &pos, &dir);
    }
    else
    {
        // The floats come column by column: v[1] lands in m44[1][0], and v[4] starts the second
        // column.
        float v[16];
        if (!File.Get32s(v, 16))
            return false;
        msmatrix m, quarter;
        for (int k = 0; k < 4; ++k)
            for (int r = 0; r < 4; ++r)
                m.m44[r][k] = v[4 * k + r];
        // 1024 of the 4096 steps in a turn is a quarter turn. It is the right-hand factor of the
        // product below, and swapping the factors would give a different matrix.
        ZQMatrix_CreateIR(&quarter, 0, 0, 1024);
        // All four rows: the file gives the fourth too.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
            {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += m.m44[r][k] * quarter.m44[k][c];
                m_Matrix.m44[r][c] = sum;
            }
    }
    Identity(&m_Direction);
    // Must follow both branches above, as it keeps the inverse of the matrix as loaded.
    ZQMatrix_Invert(&m_LoadedOffsetMatrix, &m_Matrix);

    float w[8];
    bool respawn = false;
    int32_t count = 0, forces = 0, planes = 0;
    // The order of these reads is the layout of the record, and the chain stops at the first one
    // that fails. Members may then be half filled, which StartLoad clears up with Reset.
    if (!File.Get32s(w, 4) || !File.Get32(&m_EmitSpeed) || !File.Get32(&m_EmitVariation) ||
        !File.GetBool(&respawn) || !File.Get32(&m_Lifespan) || !File.Get32(&m_EmitRate) || !File.Get32(&count) ||
        !File.Get32(&forces) || !File.Get32(&planes))
        return false;
    m_OffAxis = TruncLong(w[0] * RADIANS_TO_ANGLE);
    m_OffAxisVariation = TruncLong(w[1] * RADIANS_TO_ANGLE);
    m_OffPlane = TruncLong(w[2] * RADIANS_TO_ANGLE);
    m_OffPlaneVariation = TruncLong(w[3] * RADIANS_TO_ANGLE);
    m_Respawn = respawn;
    m_NumParticles = count;
    // Only negative counts need a test here: a count larger than the data holds ends when a name
    // read fails in the loops below.
    if (forces < 0 || planes < 0)
        return false;

    char name[NAME_CHARS];
    for (int32_t f = 0; f < forces; ++f)
    {
        if (!File.GetStringRounded(name, NAME_CHARS))
            return false;
        // An attached force belongs to this emitter until Reset releases it. One that AttachForce
        // turns away, because the table is full, has to be released here or nobody would hold it.
        // A force that cannot be created is skipped and the load goes on.
        tZQForce* p = tZQForce::Create(name);
        if (p != nullptr && !AttachForce(p))
            p->Release();
    }
    for (int32_t p = 0; p < planes; ++p)
    {
        if (!File.GetStringRounded(name, NAME_CHARS))
            return false;
        // Ownership works as for forces. The null test comes first because AttachPlane asserts on
        // null.
        tZQPlane* pPlane = tZQPlane::Create(name);
        if (pPlane != nullptr && !AttachPlane(pPlane))
            pPlane->Release();
    }
    int32_t emitType = 0;
    if (!File.Get32(&emitType))
        return false;
    m_EmitType = emitType;
    // The polygon name is in the record only for the other emit types, so reading it for
    // EMIT_POSITION would shift everything that follows.
    if (m_EmitType != EMIT_POSITION)
    {
        if (!File.GetStringRounded(name, NAME_CHARS))
            return false;
        m_pEmitPolygon = tZQPolygon::Create(name);
    }
    // Version 2 is the mixed case: it has the short position and direction form above and also
    // these bubble values.
    if (Version >= 2)
    {
        float b[6];
        if (!File.Get32s(b, 6))
            return false;
        m_BubbleAmplitude = b[0];
        m_BubbleAmplitudeVariation = b[1];
        m_BubblePeriod = b[2];
        m_BubblePeriodVariation = b[3];
        // The phase is converted to 4096ths of a turn, while its variation stays a float as
        // stored.
        m_BubblePhase = TruncLong(b[4] * RADIANS_TO_ANGLE);
        m_BubblePhaseVariation = b[5];
    }
    if (!File.GetStringRounded(pSpawnName, NAME_CHARS))
        return false;
    // An empty name ends the record here, with the spawn members left as they were.
    if (pSpawnName[0] != 0)
    {
        // The flags, counts and the last eight floats go through locals, so those members change
        // only when the whole block has been read.
        bool flags[4];
        int32_t generations = 0, multiplier = 0;
        float s[8];
        if (!File.GetBool(&flags[0]) || !File.GetBool(&flags[1]) || !File.GetBool(&flags[2]) ||
            !File.GetBool(&flags[3]) || !File.Get32(&generations) || !File.Get32(&m_SpawnAmount) ||
            !File.Get32(&multiplier) || !File.Get32s(s, 8))
            return false;
        m_DieOnCollision = flags[0];
        m_SpawnOnCollision = flags[1];
        m_SpawnOnDeath = flags[2];
        m_SpawnTrails = flags[3];
        m_SpawnGenerations = generations;
        m_SpawnMultiplier = multiplier;
        m_SpawnVariation = s[0];
        m_SpawnSpeedMin = s[1];
        m_SpawnSpeedMax = s[2];
        m_SpawnScaleMin = s[3];
        m_SpawnScaleMax = s[4];
        m_SpawnDirChaos = s[5];
        m_SpawnTime = s[6];
        m_SpawnTimeSpread = s[7];
    }
    return true;
}

bool tZQEmitter::StartLoad(tZQAssetFile& File, long, long Version)
{
    // Refused before anything is read, so unlike the later failures this one has nothing to reset.
    if (Version < 1 || Version > 4)
        return Refuse(GetName(), "emitter record of an unknown version");
    char spawnName[NAME_CHARS] = {};
    // A negative force or plane count also ends up here. Reset then releases the forces, planes
    // and polygon gathered before the failure.
    if (!ReadRecord(File, Version, spawnName))
    {
        Reset();
        return Refuse(GetName(), "emitter record too short");
    }
    // Counts, times and rates that cannot run are refused here rather than met later as divisions by zero, pools
    // of no or impossible size, or a spawn pool whose size (count x 2^generations) wraps.
    const char* pWhy = nullptr;
    // The first failing test supplies the reason. The float tests are written as !(x > 0) so that
    // NaN fails them, and isfinite stops infinity. The generation range is tested before the shift
    // that uses it, and the shift is done in 64 bits: 100 particles with 3 generations count as
    // 800 against MAX_PARTICLES.
    if (m_NumParticles <= 0 || m_NumParticles > MAX_PARTICLES)
        pWhy = "particle count of 0 or less, or too large";
    else if (!(m_Lifespan > 0.0f) || !std::isfinite(m_Lifespan))
        pWhy = "lifespan of 0 or less";
    else if (!(m_EmitRate >= 0.0f) || !std::isfinite(m_EmitRate))
        pWhy = "negative emit rate";
    else if (m_SpawnGenerations < 0 || m_SpawnGenerations > 16 ||
             (static_cast<long long>(m_NumParticles) << m_SpawnGenerations) > MAX_PARTICLES)
        pWhy = "spawn generations that would make the spawn pool too large";
    else if (m_SpawnMultiplier < 0 || m_SpawnMultiplier > MAX_SPAWN_MULTIPLIER)
        pWhy = "spawn multiplier outside 0 to 256";
    if (pWhy != nullptr)
    {
        Reset();
        return Refuse(GetName(), pWhy);
    }
    // The kind draws at most MaxParticles in one batch: a larger pool is cut to it.
    if (m_NumParticles > MaxParticles())
    {
        ZQASSERTF(false, ("Emitter '%s' asks for %d particles; %d are kept", GetName(),
                          static_cast<int>(m_NumParticles), static_cast<int>(MaxParticles())));
        m_NumParticles = MaxParticles();
    }

    // The spawn emitter must already be in the pool. If it is not, the load still succeeds and the
    // emitter simply does not spawn.
    if (spawnName[0] != 0)
    {
        tZQAsset* pSpawn = Find(spawnName);
        ZQASSERTF(pSpawn != nullptr, ("Failed to find particle system for spawning (%s)", spawnName));
        if (pSpawn != nullptr)
        {
            // The count is given back before the pointer is passed on, so what EndLoad later finds
            // in m_pSpawn is not a reference to release. m_bSpawnHeld marks the one that is.
            pSpawn->DecRef();
            SetSpawn(static_cast<tZQEmitter*>(pSpawn));
        }
    }
    m_Dormant = false;
    UpdateEmitSpeed();
    return true;
}

// Ignores the error flag. Up to here m_pSpawn is the shared spawn emitter named by the record;
// afterwards it is either a child made for this emitter alone or null.
bool tZQEmitter::EndLoad(bool)
{
    if (m_pSpawn != nullptr)
    {
        char name[NAME_CHARS];
        // For a spawn emitter "smoke" the child is "smoke_spawn". The name does not include this
        // emitter's, so a second emitter spawning from "smoke" finds it taken while the first
        // child is in the pool.
        std::snprintf(name, sizeof name, "%s_spawn", m_pSpawn->GetName());
        // A name already in use belongs to another emitter (or another emitter's child): referencing it would
        // rewrite that emitter and could make the spawn chain a loop, so this emitter loads without spawning.
        tZQAsset* pTaken = tZQAssetPool::Find(name, m_pSpawn->GetTypeID(), false);
        tZQEmitter* pChild = nullptr;
        if (pTaken != nullptr)
        {
            pTaken->DecRef();
            ZQASSERTF(false, ("Emitter '%s': the spawn child's name '%s' is taken; no spawning", GetName(), name));
        }
        else
            pChild = dynamic_cast<tZQEmitter*>(m_pSpawn->SelfReference(name, 0));
        m_pSpawn = pChild;
        // Tells Reset that this pointer is a reference of our own, to be released.
        m_bSpawnHeld = pChild != nullptr;
        if (pChild != nullptr)
        {
            // Each particle of the child starts with one generation fewer than this emitter has: 3
            // here gives 2 there, and 0 gives -1. The load limit of 16 generations keeps the value
            // well inside int16_t.
            pChild->ClaimArray(pChild->m_pSpawnGens, pChild->m_NumParticles);
            pChild->m_Respawn = false;
            for (long i = 0; i < pChild->m_NumParticles; ++i)
                pChild->m_pSpawnGens[i] = static_cast<int16_t>(m_SpawnGenerations - 1);
            Identity(&pChild->m_Direction);
        }
    }
    InitialiseParticles();
    return true;
}

// Fails if the source is not an emitter. Forces, planes and the polygon are taken over as bare
// pointers with no reference added, so they are good only while the source keeps them.
bool tZQEmitter::StartReference(tZQAsset& rFromAsset, unsigned long)
{
    auto* pFrom = dynamic_cast<tZQEmitter*>(&rFromAsset);
    if (pFrom == nullptr)
        return false;
    m_Matrix = pFrom->m_Matrix;
    m_Direction = pFrom->m_Direction;
    m_LoadedOffsetMatrix = pFrom->m_LoadedOffsetMatrix;
    m_OffAxis = pFrom->m_OffAxis;
    m_OffAxisVariation = pFrom->m_OffAxisVariation;
    m_OffPlane = pFrom->m_OffPlane;
    m_OffPlaneVariation = pFrom->m_OffPlaneVariation;
    m_EmitSpeed = pFrom->m_EmitSpeed;
    m_EmitVariation = pFrom->m_EmitVariation;
    m_Respawn = pFrom->m_Respawn;
    m_Lifespan = pFrom->m_Lifespan;
    m_EmitRate = pFrom->m_EmitRate;
    // The master's pool for each generation its particles may spawn; the load checks keep the shift in range,
    // and the kind's batch limit still holds.
    const long long count = static_cast<long long>(pFrom->m_NumParticles)
                            << (pFrom->m_SpawnGenerations > 0 && pFrom->m_SpawnGenerations <= 16
                                    ? pFrom->m_SpawnGenerations
                                    : 0);
    // A source with 50 particles and 2 generations asks for 50 << 2 = 200; if the kind's limit
    // were 128, the reference would get 128.
    m_NumParticles = static_cast<long>(count < MaxParticles() ? count : MaxParticles());
    m_ColourInterpolate = pFrom->m_ColourInterpolate;
    m_StartCol = pFrom->m_StartCol;
    m_MidCol = pFrom->m_MidCol;
    m_EndCol = pFrom->m_EndCol;
    m_MidPoint = pFrom->m_MidPoint;
    // The source's tables are within the same limits, so attaching to an empty table cannot
    // overflow. Reset relies on these pointers not being owned by a reference.
    for (long f = 0; f < pFrom->m_NumForces; ++f)
        AttachForce(pFrom->m_pForce[f]);
    for (long p = 0; p < pFrom->m_NumPlanes; ++p)
        AttachPlane(pFrom->m_pPlane[p]);
    m_EmitType = pFrom->m_EmitType;
    if (m_EmitType != EMIT_POSITION)
        m_pEmitPolygon = pFrom->m_pEmitPolygon;
    m_BubbleAmplitude = pFrom->m_BubbleAmplitude;
    m_BubbleAmplitudeVariation = pFrom->m_BubbleAmplitudeVariation;
    m_BubblePeriod = pFrom->m_BubblePeriod;
    m_BubblePeriodVariation = pFrom->m_BubblePeriodVariation;
    m_BubblePhase = pFrom->m_BubblePhase;
    m_BubblePhaseVariation = pFrom->m_BubblePhaseVariation;
    m_PauseParticleAgeing = pFrom->m_PauseParticleAgeing;
    m_DieOnCollision = pFrom->m_DieOnCollision;
    m_SpawnOnCollision = pFrom->m_SpawnOnCollision;
    m_SpawnOnDeath = pFrom->m_SpawnOnDeath;
    m_SpawnGenerations = pFrom->m_SpawnGenerations;
    m_SpawnAmount = pFrom->m_SpawnAmount;
    m_SpawnMultiplier = pFrom->m_SpawnMultiplier;
    m_SpawnVariation = pFrom->m_SpawnVariation;
    m_SpawnSpeedMin = pFrom->m_SpawnSpeedMin;
    m_SpawnSpeedMax = pFrom->m_SpawnSpeedMax;
    m_SpawnScaleMin = pFrom->m_SpawnScaleMin;
    m_SpawnScaleMax = pFrom->m_SpawnScaleMax;
    m_SpawnDirChaos = pFrom->m_SpawnDirChaos;
    m_SpawnTime = pFrom->m_SpawnTime;
    m_SpawnTimeSpread = pFrom->m_SpawnTimeSpread;
    m_Dormant = false;
    UpdateEmitSpeed();
    return true;
}

// ---- Particles -------------------------------------------------------------------------------------------------

void tZQEmitter::ClaimParticles(long Count, bool)
{
    // The count has to be stored before ClaimParticleMemory runs, because that sizes the position
    // and age arrays from it.
    m_NumParticles = Count;
    m_Age = 0.0f;
    ClaimArray(m_pVelocity, Count);
    // Spin and bubble arrays are claimed only when the setting is above zero, so code using them
    // must allow for null.
    if (GetSpin() > 0.0f)
        ClaimArray(m_pSpin, Count);
    if (m_BubbleAmplitude > 0.0f)
        ClaimArray(m_pBubbleMotion, Count);
}

void tZQEmitter::ClaimParticleMemory()
{
    ClaimArray(m_pPosition, m_NumParticles);
    ClaimArray(m_pAge, m_NumParticles);
}

// Counts an array only once it has been claimed. With 100 particles, ages add 400 bytes and spawn
// generations, at 2 bytes each, add 200.
long tZQEmitter::DoGetSize()
{
    const long n = m_NumParticles;
    long size = 0;
    size += m_pPosition ? n * static_cast<long>(sizeof(zqvector)) : 0;
    size += m_pVelocity ? n * static_cast<long>(sizeof(zqvector)) : 0;
    size += m_pAge ? n * 4 : 0;
    size += m_pSpin ? n * 4 : 0;
    size += m_pRotationAngle ? n * 4 : 0;
    size += m_pBubbleMotion ? n * static_cast<long>(sizeof(tBubbleMotion)) : 0;
    size += m_pSpawnGens ? n * 2 : 0;
    return size;
}

// Makes rate, lifespan and pool size agree. With 100 particles and a 2 second lifespan, a rate of
// 0 becomes 50 a second, and at 60 frames a second the rate is capped at 6000, the whole pool in
// one frame. With 1 generation each generation's share is 50, so a rate of 10 is below 50 / 2 = 25
// and the lifespan grows to 50 / 10 = 5 seconds. The divisions rely on StartLoad having refused a
// zero lifespan.
void tZQEmitter::InitialiseParticles()
{
    const float n = static_cast<float>(m_NumParticles);
    const float perGeneration = n / static_cast<float>(m_SpawnGenerations + 1);
    if (m_EmitRate == 0.0f)
        m_EmitRate = n / m_Lifespan;
    else if (m_EmitRate > n * m_FrameRate)
        m_EmitRate = n * m_FrameRate;
    else if (m_EmitRate < perGeneration / m_Lifespan)
        m_Lifespan = perGeneration / m_EmitRate;
    // Bounds and ages come last so that they see the final rate and lifespan.
    SetBounds();
    SetAges();
}

void tZQEmitter::Reset()
{
    tZQAssetReferenceable::Reset();
    FreeArray(m_pPosition);
    FreeArray(m_pVelocity);
    FreeArray(m_pAge);
    FreeArray(m_pSize);
    FreeArray(m_pSpin);
    FreeArray(m_pRotationAngle);
    FreeArray(m_pBubbleMotion);
    FreeArray(m_pSpawnGens);
    // Each pointer is cleared before its asset is released: releasing a spawn child may release this emitter's
    // master and come back here.
    if (tZQAsset* p = m_pEmitAsset)
    {
        m_pEmitAsset = nullptr;
        p->Release();
    }
    if (tZQEmitter* p = m_pSpawn)
    {
        m_pSpawn = nullptr;
        // A spawn pointer that was only looked up, as after a load that stopped before EndLoad, is
        // dropped without a release.
        if (m_bSpawnHeld)
            p->Release();
    }
    m_bSpawnHeld = false;
    const bool owner = ReferenceOf() == nullptr;
    // The counts are copied and zeroed before the loops, so a release that comes back into Reset
    // finds empty tables and does not walk the same entries again.
    const long forces = m_NumForces, planes = m_NumPlanes;
    m_NumForces = 0;
    m_NumPlanes = 0;
    for (long f = 0; f < forces; ++f)
    {
        tZQForce* p = m_pForce[f];
        m_pForce[f] = nullptr;
        if (owner && p != nullptr)
            p->Release();
    }
    for (long n = 0; n < planes; ++n)
    {
        tZQPlane* p = m_pPlane[n];
        m_pPlane[n] = nullptr;
        if (owner && p != nullptr)
            p->Release();
    }
    // Released by the owner only, like the forces and planes, because StartReference copies this
    // pointer without adding a reference.
    if (tZQPolygon* p = m_pEmitPolygon)
    {
        m_pEmitPolygon = nullptr;
        if (owner)
            p->Release();
    }
    m_NumPlanes = 0;
    m_NumForces = 0;
}

bool tZQEmitter::DoRelease(tChunk* pReleasedChunk)
{
    // The spawn child is a self reference of the spawn emitter, released with it.
    if (m_pSpawn != nullptr && (m_pSpawn->GetFlags() & 0x10) != 0)
        m_pSpawn = nullptr;
    return tZQAssetReferenceable::DoRelease(pReleasedChunk);
}

// Adds no reference. True means the emitter now holds the pointer; false leaves it with the
// caller, which is why ReadRecord releases a force that was refused.
bool tZQEmitter::AttachForce(tZQForce* pForce)
{
    ZQASSERTF(m_NumForces < MAX_FORCES, ("Max forces (%d) exceeded", static_cast<int>(MAX_FORCES)));
    if (m_NumForces >= MAX_FORCES || pForce == nullptr)
        return false;
    m_pForce[m_NumForces++] = pForce;
    return true;
}

// Same contract as AttachForce: on false the plane is still the caller's to release.
bool tZQEmitter::AttachPlane(tZQPlane* pPlane)
{
    ZQASSERT(pPlane != nullptr, "6;Attaching NULL plane");
    ZQASSERTF(m_NumPlanes < MAX_PLANES, ("Max planes (%d) exceeded", static_cast<int>(MAX_PLANES)));
    if (pPlane == nullptr || m_NumPlanes >= MAX_PLANES)
        return false;
    m_pPlane[m_NumPlanes++] = pPlane;
    return true;
}

// Adds no reference, yet Reset releases this pointer even in a reference emitter, so the caller
// hands over one of its own.
void tZQEmitter::SetEmitAsset(tZQAsset* pAsset)
{
    ZQASSERTF(pAsset != nullptr, ("Invalid Pointer '%s' = 0x%08X", "pAsset", 0u));
    // A model needs at least as many instances as there are particles. This is only asserted; the
    // pointer is stored either way.
    if (pAsset != nullptr && pAsset->GetTypeID() == tZQModel::TypeID())
    {
        [[maybe_unused]] auto* pModel = static_cast<tZQModel*>(pAsset);
        ZQASSERTF(pModel->GetMaxInstances() >= m_NumParticles,
                  ("Emit asset has not been sufficiently instanced (%s, %d < %d)", pModel->GetName(),
                   static_cast<int>(pModel->GetMaxInstances()), static_cast<int>(m_NumParticles)));
    }
    m_pEmitAsset = pAsset;
}

// Wakes the emitter and sets the ages anew, keeping the arrays and settings it already has.
void tZQEmitter::Restart()
{
    SetDormant(false);
    SetAges();
}

// An index out of range asserts and gives null, so callers must be ready for null.
tZQPlane* tZQEmitter::GetPlane(long i) const
{
    ZQASSERT(i >= 0 && i < m_NumPlanes, "Invalid plane");
    return i >= 0 && i < m_NumPlanes ? m_pPlane[i] : nullptr;
}

tZQForce* tZQEmitter::GetForce(long i) const
{
    ZQASSERT(i >= 0 && i < m_NumForces, "Invalid force");
    return i >= 0 && i < m_NumForces ? m_pForce[i] : nullptr;
}

// Maps radians to an index from 0 to 4095, 4096 to the turn: pi / 2 gives 1024, and -pi / 2 gives
// -1024, which the mask turns into 3072.
int32_t tZQEmitter::AngleIndex(float Radians)
{
    float v = Radians * 2048.0f / 3.1415927f;
    if (!std::isfinite(v))
        return 0;
    // From 2^30 upwards the value is first reduced by whole turns, which keeps the angle and
    // leaves the cast below within int32_t.
    if (std::fabs(v) >= 1073741824.0f)
        v = std::fmod(v, 4096.0f);
    return static_cast<int32_t>(v) & 4095;
}

// Packs the colour with R in the top byte and A in the lowest. Mode 2 blends from start to end,
// mode 3 goes by way of the middle colour, and any other mode keeps the start colour. In mode 2 a
// channel going from 0 to 200 is 50 at t = 0.25.
uint32_t tZQEmitter::ColourByAge(const tParticleColour& Start, const tParticleColour& Mid, const tParticleColour& End,
                                 float MidPoint, long Mode, float t)
{
    const uint8_t s[4] = {Start.R, Start.G, Start.B, Start.A};
    const uint8_t m[4] = {Mid.R, Mid.G, Mid.B, Mid.A};
    const uint8_t e[4] = {End.R, End.G, End.B, End.A};
    // A step between two channels lies within one channel's range; a mid point from the data may push the
    // fraction anywhere, and the channel is kept to 8 bits either way.
    const auto step = [](int from, int to, float f)
    {
        // The product is NaN for a fraction of 0 / 0, as with a mid point and t both 1; the step
        // is then 0 and the channel stays at the middle colour. The limits of 1024 keep the cast
        // to int defined for huge fractions.
        const float d = static_cast<float>(to - from) * f;
        return d == d ? static_cast<int>(d < -1024.0f ? -1024.0f : d > 1024.0f ? 1024.0f : d) : 0;
    };
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c)
    {
        int v = s[c];
        if (Mode == 2)
            v = s[c] + step(s[c], e[c], t);
        else if (Mode == 3)
        {
            // Each half runs over its own 0 to 1: with a mid point of 0.5, t = 0.75 is halfway
            // from middle to end. A mid point of 0 sends any t from 0 up to the second branch, so
            // the first never divides by it.
            if (t < MidPoint)
                v = s[c] + step(s[c], m[c], t / MidPoint);
            else
                v = m[c] + step(m[c], e[c], (t - MidPoint) / (1.0f - MidPoint));
        }
        // The mask keeps a channel from spilling into its neighbours. It takes the low 8 bits and
        // does not clamp, so 300 would come out as 44.
        out = (out << 8) | (static_cast<uint32_t>(v) & 0xFF);
    }
    return out;
}
