// Particle emitters: the base of the point, sprite and model kinds. An emitter owns a fixed pool of particles
// (a ring that never grows), emits them from its matrix or from the polygons of an emit-polygon list, steps them
// once per processed frame under forces, drag, a sideways "bubble" oscillation and collision planes, has them spawn
// into a child emitter ("%s_spawn", a self reference of the named spawn emitter), and queues one draw call per frame
// in sort bin 4. Its culling box and sphere are worked out at load time by simulating it, or bound from its records
// where the simulation would cost a load too much.
//
// All emitters share one random generator (m_Rand, zero at start and never seeded), so a run replays exactly.
// Main thread only.
#pragma once

#include "ZQAsset/Debug/ZQAssetDebug.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQCull/ZQCull.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQVector/ZQVector.h"
#include "ZQWorld/ZQWorldProcessAPI.h"

#include <cstdint>

class tZQForce;
class tZQPlane;
class tZQPolygon;
struct zqcamera;

class tZQEmitter : public tZQAssetReferenceable, public tZQWorldProcessAPI, public tZQSortBinAPI
{
  public:
    enum tSystemType
    {
        SYSTEM_ITERATIVE = 0,
        SYSTEM_PARAMETRIC = 1,
        SYSTEM_PARAMETRICVELOCITY = 2,
        SYSTEM_PARAMETRICEMITPOS = 3,
    };
    enum : long
    {
        EMIT_POSITION = 0,
        EMIT_POINTS = 1,
        EMIT_PERIMETER = 2,
        EMIT_AREA = 3,
    };
    static constexpr long MAX_FORCES = 4;
    static constexpr long MAX_PLANES = 16;
    static constexpr long MAX_SPAWN_RECURSION = 4;
    // The largest pool a record may ask for, the spawn child's (count x 2^generations) included: beyond it a
    // record is damage, not an effect (a frame draws at most 16383 sprites, and a model's instances count to 32767).
    static constexpr long MAX_PARTICLES = 65536;
    // The most children one spawn may make: a burst beyond it would only overwrite its own children many times
    // over, at a cost the frame cannot bear.
    static constexpr long MAX_SPAWN_MULTIPLIER = 256;
    static constexpr uint32_t CLAIM_FLAGS = 0x80000420;
    static constexpr float FRAC_MAX = 3.4028235e38f;

    struct tParticleColour
    {
        uint8_t R, G, B, A;
    };
    struct tBubbleMotion
    {
        zqvector Direction;
        zqvector Motion;
        float Amplitude;
        float Period;
        long Phase;
    };

    explicit tZQEmitter(const char* pName);
    ~tZQEmitter() override;

    // ---- The asset ----
    // The sprite, point and model emitters of that name, in that order (the result carries a reference).
    static tZQAsset* Find(const char* pName);
    static bool IsAssetType(tZQAsset* pAsset);
    static uint32_t GetZODovFlags() { return CLAIM_FLAGS; }
    tZQWorldProcessAPI* GetProcessAPI() override { return this; }
    void Reset() override;
    long DoGetSize() override;
    // The base record. Refused (false, nothing kept) when it ends early or holds a count, lifespan or rate that
    // cannot run: a pool of 0 or fewer or more than MAX_PARTICLES particles, a lifespan of 0 or less, a negative
    // rate, negative spawn generations, a spawn pool (count x 2^generations) beyond MAX_PARTICLES or a spawn
    // multiplier outside 0 to MAX_SPAWN_MULTIPLIER.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool EndLoad(bool ErrorOccured) override;
    bool DoRelease(tChunk* pReleasedChunk) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Preview(float& X, float& Y) override;

    // ---- The scene graph ----
    long GetStackSize() override { return 1; }
    msmatrix* GetStack() override { return &m_Matrix; }
    msmatrix* GetPreBuiltStack() override { return &m_Matrix; }
    tZQAsset* GetAsset() override { return this; }
    tZQCullResult IsVisible(tZQCullResult ParentCullState, zqcamera* pCamera) override;
    // One step, one draw request in bin 4, then the spawn child's processing with this emitter's bounds.
    long Process(zqcamera* pCamera, tZQCullResult Result) override;
    void ProcessSortBin(void* pParam, long HighOrder) override;
    long GetHighOrderSort(void*, int16_t&) override { return 0; }

    // ---- What the kinds add (the base does nothing or gives the default) ----
    virtual void SetEmitAsset(tZQAsset* pAsset);
    virtual void SetSpin(float) {}
    virtual void SetSpinVariation(float) {}
    virtual void SetPhase(float) {}
    virtual void SetPhaseVariation(float) {}
    virtual void SetRandomAxis(bool) {}
    virtual void SetOrientation(const zqvector*) {}
    virtual void SetOrientationVariation(float) {}
    virtual void SetSize(float) {}
    virtual void SetSizeVariation(float) {}
    virtual void SetGrowTime(float) {}
    virtual void SetFadeTime(float) {}
    virtual float GetSpin() const { return 0.0f; }
    virtual float GetSpinVariation() const { return 0.0f; }
    virtual float GetPhase() const { return 0.0f; }
    virtual float GetPhaseVariation() const { return 0.0f; }
    virtual bool GetRandomAxis() const { return true; }
    virtual const zqvector* GetOrientation() const { return nullptr; }
    virtual float GetOrientationVariation() const { return 0.0f; }
    virtual float GetSize() const { return 1.0f; }
    virtual float GetSizeVariation() const { return 0.0f; }
    virtual float GetGrowTime() const { return 0.0f; }
    virtual float GetFadeTime() const { return 0.0f; }
    virtual void ClaimParticles(long Count, bool Reference);
    virtual void Render() = 0;
    virtual void CreateParticle(const msmatrix* pM, long i, bool Spawned);

    void ClaimParticleMemory();
    void InitialiseParticles();
    void SetSpawn(tZQEmitter* pSpawn) { m_pSpawn = pSpawn; }
    void SetEmitPolygon(tZQPolygon* pPolygon) { m_pEmitPolygon = pPolygon; }
    bool AttachForce(tZQForce* pForce);
    bool AttachPlane(tZQPlane* pPlane);

    // ---- The particle tools' access (editor, viewer, debug drawing) ----
    // The asset browser's row "Display Particles" (development build): the particle viewer with its editor.
    void DebugSelectAsset(tZQAssetDebugList& rList) override;
    static tZQAssetDebugList::RetType DisplayParticles(void* pUserData);
    void SetActive(long Active) { m_Active = Active != 0; }
    tZQCullBox* GetCullBox() { return &m_CullBox; }
    tZQCullSphere* GetCullSphere() { return &m_CullSphere; }
    // Entry i of the planes or forces; an index past the count is reported and gives null.
    tZQPlane* GetPlane(long i) const;
    tZQForce* GetForce(long i) const;
    long GetNumForces() const { return m_NumForces; }
    long GetNumPlanes() const { return m_NumPlanes; }
    tZQPolygon* GetEmitPolygon() const { return m_pEmitPolygon; }
    tSystemType GetSystemType() const { return m_SystemType; }
    float GetEmitSpeed() const { return m_EmitSpeed; }
    float GetEmitRate() const { return m_EmitRate; }
    float GetFrameRate() const { return m_FrameRate; }
    float GetDrag() const { return m_Drag; }
    float GetEmitVariation() const { return m_EmitVariation; }
    bool GetRespawn() const { return m_Respawn; }
    void SetRespawn(bool b) { m_Respawn = b; }
    long GetOffAxis() const { return m_OffAxis; }
    long GetOffAxisVariation() const { return m_OffAxisVariation; }
    long GetOffPlane() const { return m_OffPlane; }
    long GetOffPlaneVariation() const { return m_OffPlaneVariation; }
    long GetMaxIterations() const { return m_MaxIterations; }
    void SetMaxIterations(long n) { m_MaxIterations = n; }
    long GetEmitType() const { return m_EmitType; }
    void SetEmitType(long Type) { m_EmitType = Type; }
    float GetBubbleAmplitude() const { return m_BubbleAmplitude; }
    float GetBubbleAmplitudeVariation() const { return m_BubbleAmplitudeVariation; }
    float GetBubblePeriod() const { return m_BubblePeriod; }
    float GetBubblePeriodVariation() const { return m_BubblePeriodVariation; }
    long GetBubblePhase() const { return m_BubblePhase; }
    float GetBubblePhaseVariation() const { return m_BubblePhaseVariation; }
    void SetBubbleAmplitude(float v) { m_BubbleAmplitude = v; }
    void SetBubbleAmplitudeVariation(float v) { m_BubbleAmplitudeVariation = v; }
    void SetBubblePeriod(float v) { m_BubblePeriod = v; }
    void SetBubblePeriodVariation(float v) { m_BubblePeriodVariation = v; }
    void SetBubblePhase(long v) { m_BubblePhase = v; }
    void SetBubblePhaseVariation(float v) { m_BubblePhaseVariation = v; }
    bool GetDieOnCollision() const { return m_DieOnCollision; }
    bool GetSpawnOnCollision() const { return m_SpawnOnCollision; }
    bool GetSpawnOnDeath() const { return m_SpawnOnDeath; }
    bool GetSpawnTrails() const { return m_SpawnTrails; }
    long GetSpawnGenerations() const { return m_SpawnGenerations; }
    float GetSpawnAmount() const { return m_SpawnAmount; }
    long GetSpawnMultiplier() const { return m_SpawnMultiplier; }
    float GetSpawnVariation() const { return m_SpawnVariation; }
    float GetSpawnSpeedMin() const { return m_SpawnSpeedMin; }
    float GetSpawnSpeedMax() const { return m_SpawnSpeedMax; }
    float GetSpawnTime() const { return m_SpawnTime; }
    float GetSpawnTimeSpread() const { return m_SpawnTimeSpread; }
    void SetDieOnCollision(bool b) { m_DieOnCollision = b; }
    void SetSpawnOnCollision(bool b) { m_SpawnOnCollision = b; }
    void SetSpawnOnDeath(bool b) { m_SpawnOnDeath = b; }
    void SetSpawnTrails(bool b) { m_SpawnTrails = b; }
    void SetSpawnGenerations(long n) { m_SpawnGenerations = n; }
    void SetSpawnAmount(float v) { m_SpawnAmount = v; }
    void SetSpawnMultiplier(long n) { m_SpawnMultiplier = n; }
    void SetSpawnVariation(float v) { m_SpawnVariation = v; }
    void SetSpawnSpeedMin(float v) { m_SpawnSpeedMin = v; }
    void SetSpawnSpeedMax(float v) { m_SpawnSpeedMax = v; }
    void SetSpawnTime(float v) { m_SpawnTime = v; }
    void SetSpawnTimeSpread(float v) { m_SpawnTimeSpread = v; }
    float GetMidpoint() const { return m_MidPoint; }
    void SetMidpoint(float v) { m_MidPoint = v; }
    unsigned long GetColourInterpolate() const { return static_cast<unsigned long>(m_ColourInterpolate); }
    void SetColourInterpolate(unsigned long Mode) { m_ColourInterpolate = static_cast<long>(Mode); }
    void GetStartCol(uint8_t* pR, uint8_t* pG, uint8_t* pB, uint8_t* pA) const { GetCol(m_StartCol, pR, pG, pB, pA); }
    void GetMidCol(uint8_t* pR, uint8_t* pG, uint8_t* pB, uint8_t* pA) const { GetCol(m_MidCol, pR, pG, pB, pA); }
    void GetEndCol(uint8_t* pR, uint8_t* pG, uint8_t* pB, uint8_t* pA) const { GetCol(m_EndCol, pR, pG, pB, pA); }
    // A channel given as -1 is left as it is.
    void SetStartCol(long R, long G, long B, long A) { SetCol(m_StartCol, R, G, B, A); }
    void SetMidCol(long R, long G, long B, long A) { SetCol(m_MidCol, R, G, B, A); }
    void SetEndCol(long R, long G, long B, long A) { SetCol(m_EndCol, R, G, B, A); }

    // ---- Lifecycle ----
    void SetDormant(bool b) { m_Dormant = b; }
    // Leaves the dormant state and emits the whole pool afresh, born one by one at the emit rate.
    void Restart();
    msmatrix* GetDirection() { return &m_Direction; }
    float GetLifespan() const { return m_Lifespan; }
    long GetNumParticles() const { return m_NumParticles; }
    float GetAge() const { return m_Age; }
    bool GetDormant() const { return m_Dormant; }
    bool GetLiveOffView() const { return m_LiveOffView; }
    tZQAsset* GetEmitAsset() const { return m_pEmitAsset; }
    tZQEmitter* GetSpawn() const { return m_pSpawn; }

    // ---- The generator shared by every emitter ----
    static uint32_t Rand(uint32_t n);
    static float RandF(float x);
    static uint32_t GetRandState() { return m_Rand; }
    static void SetRandState(uint32_t State) { m_Rand = State; }

    // ---- Simulation ----
    static void CreateAxisMatrix(msmatrix* pM, const zqvector* pPos, const zqvector* pDir);
    static void CreateLookAt(msmatrix* pM, const zqvector* pEye, const zqvector* pTarget, const zqvector* pUp);
    // The chosen polygon's axis, or null when the emit-polygon list cannot emit.
    const msmatrix* GetEmitPoint(zqvector* pP);
    void InitialiseBubbleMotion(long i, const msmatrix* pM);
    void ApplyBubbleMotion(zqvector* pPos, tBubbleMotion* pB, float Age);
    void GetForce(zqvector* pF);
    void ApplyNonUniformForces(long i);
    void ApplyForces();
    void PreRender();
    void Spawn(long i);
    void UpdateSpawnPointers();
    long GetSpawnOffset() const { return m_SpawnOffset; }
    void SetAges();
    float SetEmitRate(float Rate);
    void SetLifespan(float Lifespan);
    void SetDrag(float Drag);
    void SetFrameRate(float Rate);
    void SetEmitSpeed(float Speed);
    void UpdateEmitSpeed() { m_EmitSpeedFC = m_EmitSpeed / m_FrameRate; }
    void SetEmitVariation(float v);
    void SetOffAxis(long v);
    void SetOffAxisVariation(long v);
    void SetOffPlane(long v);
    void SetOffPlaneVariation(long v);
    long GetNumActive() const;
    bool IsActive() const;

    // ---- Bounds ----
    void SetBoundingBox(const zqvector* pLo, const zqvector* pHi);
    void SetBounds();
    void UpdateBounds();
    // The number of steps the last SetBounds simulated; fewer than its particles' whole lifespan (or none) when the
    // simulation would have cost more than a load may spend and the box was bound from the records instead.
    long GetBoundsSteps() const { return m_BoundsSteps; }

    // The 4096-step sine table's index of an angle in radians: trunc(angle x 2048 / pi) modulo 4096, for any angle
    // the data may hold (one beyond the integers is reduced first; not a number gives 0).
    static int32_t AngleIndex(float Radians);

    // ---- Colour by age, shared by the renderers: t = age / lifespan ----
    static uint32_t ColourByAge(const tParticleColour& Start, const tParticleColour& Mid, const tParticleColour& End,
                                float MidPoint, long Mode, float t);
    uint32_t ColourByAge(float t) const
    {
        return ColourByAge(m_StartCol, m_MidCol, m_EndCol, m_MidPoint, m_ColourInterpolate, t);
    }

    // The fields, public as the particle tools and tests read them.
    long m_NonUniformForces;
    long m_SpawnOffset;
    tZQAsset* m_pEmitAsset;
    msmatrix m_Matrix;
    msmatrix m_Direction;
    msmatrix m_LoadedOffsetMatrix;
    long m_OffAxis, m_OffAxisVariation;
    long m_OffPlane, m_OffPlaneVariation;
    float m_EmitSpeed;
    float m_Lifespan;
    float m_EmitRate;
    float m_Drag;
    float m_EmitSpeedFC;
    float m_DragFC;
    float m_FrameRate;
    float m_EmitVariation;
    long m_NumParticles;
    bool m_Active;
    tSystemType m_SystemType;
    long m_MaxIterations;
    zqvector* m_pPosition;
    zqvector* m_pVelocity;
    float* m_pAge;
    float* m_pSize;
    float* m_pRotationAngle;
    float* m_pSpin;
    tBubbleMotion* m_pBubbleMotion;
    int16_t* m_pSpawnGens;
    float m_Age;
    long m_NumForces, m_NumPlanes;
    tZQForce* m_pForce[MAX_FORCES];
    tZQPlane* m_pPlane[MAX_PLANES];
    tZQForce* m_pNUForce[MAX_FORCES];
    tZQCullSphere m_CullSphere;
    tZQCullBox m_CullBox;
    tZQCullResult m_CullResult;
    long m_EmitType;
    tZQPolygon* m_pEmitPolygon;
    float m_BubbleAmplitude, m_BubbleAmplitudeVariation;
    float m_BubblePeriod, m_BubblePeriodVariation;
    long m_BubblePhase;
    float m_BubblePhaseVariation;
    float m_PauseParticleAgeing;
    tZQEmitter* m_pSpawn;
    bool m_Respawn;
    bool m_Dormant;
    bool m_DieOnCollision, m_SpawnOnCollision, m_SpawnOnDeath, m_SpawnTrails;
    bool m_LiveOffView;
    long m_SpawnGenerations;
    float m_SpawnAmount;
    long m_SpawnMultiplier;
    long m_CurrentSpawnMultiplier;
    float m_SpawnVariation;
    float m_SpawnSpeedMin, m_SpawnSpeedMax;
    float m_SpawnScaleMin, m_SpawnScaleMax;
    float m_SpawnDirChaos;
    float m_SpawnTime, m_SpawnTimeSpread;
    tParticleColour m_StartCol, m_MidCol, m_EndCol;
    float m_MidPoint;
    long m_ColourInterpolate;
    long m_PlotType;

  protected:
    template <class T> void ClaimArray(T*& rp, long Count)
    {
        delete[] rp;
        rp = Count > 0 ? new T[static_cast<size_t>(Count)]() : nullptr;
    }
    template <class T> static void FreeArray(T*& rp)
    {
        delete[] rp;
        rp = nullptr;
    }
    // The largest pool the kind can draw (the sprites' 16-bit vertex count limits them).
    virtual long MaxParticles() const { return MAX_PARTICLES; }

  private:
    static void GetCol(const tParticleColour& c, uint8_t* pR, uint8_t* pG, uint8_t* pB, uint8_t* pA)
    {
        *pR = c.R;
        *pG = c.G;
        *pB = c.B;
        *pA = c.A;
    }
    static void SetCol(tParticleColour& c, long R, long G, long B, long A)
    {
        if (R != -1)
            c.R = static_cast<uint8_t>(R);
        if (G != -1)
            c.G = static_cast<uint8_t>(G);
        if (B != -1)
            c.B = static_cast<uint8_t>(B);
        if (A != -1)
            c.A = static_cast<uint8_t>(A);
    }

    // Rows 1 to 32 of the record after the kind's version check, into the fields; false when the record is short.
    bool ReadRecord(tZQAssetFile& File, long Version, char* pSpawnName);

    long m_BoundsSteps;
    // Particles made by CreateParticle, counted so that the load-time simulation pays for births and spawns.
    static uint64_t s_ParticlesMade;
    // m_pSpawn carries a reference: the spawn child made at the end of loading. Until then it is the spawn
    // emitter as found, which the record does not hold.
    bool m_bSpawnHeld = false;
    static uint32_t m_Rand;
};
