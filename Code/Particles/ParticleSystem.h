// The singing screen's 2D particle effects: bursts of textured quads in the 640x480 virtual screen. An effect is the
// emitters of one XML file; an emitter releases a block of particles at each trigger, which fly in straight lines
// and die together. The manager loads the files and moves and draws every effect once a frame.
//
// The file: a root element holding a container element whose first child element is the first emitter and whose
// following siblings named "Item" are the others. An emitter has 16 child elements read by position: name, maximum
// particles, lifetime (s), release amount, "true" when enabled, speed (min, range), colours (release R G B and
// variation R G B, 0 to 1), alpha (min, range, 0 to 1), size (min, range), angle (min, range, radians), momentum
// "x y", the bitmap's name under "//GUI/ingame/", one not read, "Add" for additive blending, offset "x y" and the
// shortest time between releases (s). An emitter that lacks one of them, or whose release amount or particle count is
// 0 or beyond MAX_PARTICLES, is left out with a report naming the file.
#pragma once

#include "ZQ2D/ZQ2D.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>
#include <list>
#include <vector>

class tZQBitmap;

namespace ParticleSystem
{
// Starts the bursts' random numbers again from a seed (1 when the program starts).
void SeedRandom(unsigned long Seed);

struct tParticle
{
    unsigned long nLifeTime = 0; // ms left; 0: dead
    unsigned long colour = 0;    // 0xRRGGBBAA
    float fScale = 0.0f;         // side of the quad
    float fRotation = 0.0f;      // 4096ths of a turn
    zqvector vec3Position{0.0f, 0.0f, 0.0f};
    zqvector vec3Velocity{0.0f, 0.0f, 0.0f}; // folded into the momentum at the first update
    zqvector vec3Momentum{0.0f, 0.0f, 0.0f}; // units a second
};

class tModifier
{
  public:
    virtual ~tModifier() = default;
    virtual void Modify(unsigned long nElapsedMS, tParticle* pParticle) = 0;
};

class tEmitter
{
  public:
    static constexpr unsigned long MAX_PARTICLES = 16384;
    static constexpr float RADIANS_TO_ANGLE = 651.8986f; // 4096 / 2 pi

    tEmitter();
    virtual ~tEmitter();
    tEmitter(const tEmitter&) = delete;
    tEmitter& operator=(const tEmitter&) = delete;

    // Releases one block of particles at the position plus the emitter's offset, when the trigger period has run
    // out, fewer than all particles live and a block is free.
    void Trigger(const zqvector& vec3TriggerPos);
    // Counts the trigger period down, then moves and draws every live block (a block dying now is still drawn).
    void Process(unsigned long nDeltaTime);
    void Update(unsigned long nDeltaTime, tParticle* pParticle);
    void Render(const tParticle* pParticle) const;
    virtual void GeneratePositionAndVelocity(zqvector& vecPos, zqvector& vecVelocity);

    bool IsEnabled() const { return m_bEnabled; }
    void SetReleaseColour(unsigned long Colour) { m_nInitColour = Colour; }
    void SetReleaseVariationColour(unsigned long Colour) { m_nVariationColour = Colour; }

    // Made ready by the loader: the particle array is claimed (all dead). False when it cannot be.
    bool CreateParticles();

    const char* GetName() const { return cName; }
    unsigned long GetMaxParticles() const { return m_nMaxParticles; }
    unsigned long GetReleaseAmount() const { return m_nMaxReleaseAmount; }
    unsigned long GetParticleAmount() const { return m_nParticleAmount; }
    unsigned long GetTriggerPeriod() const { return m_nTriggerPeriod; }
    const tParticle* GetParticle(unsigned long i) const
    {
        return i < m_nMaxParticles && m_pParticleArray != nullptr ? &m_pParticleArray[i] : nullptr;
    }

    // What the file sets; the loader writes them.
    bool m_bEnabled;
    char cName[16];
    unsigned char m_nMinAlpha, m_nMaxAlpha;
    tZQ2DPlotType m_ePlotType;
    unsigned long m_nInitColour;
    unsigned long m_nVariationColour;
    unsigned long m_nMaxParticles;
    unsigned long m_nDeathTime;
    unsigned long m_nMaxReleaseAmount;
    unsigned long m_nMinTriggerPeriod;
    float m_fMaxVelocity, m_fMinVelocity;
    float m_fMinScale, m_fMaxScale;
    float m_fMinRotation, m_fMaxRotation;
    zqvector m_vecOffset;
    zqvector m_vecMomentum;
    tZQBitmap* m_pParticleBitmap; // a reference is held
    std::vector<tModifier*> vectorModifiers;

  protected:
    float GetRandomVelocity() const;
    static void GetRandomDirection(zqvector& vecDirection);

  private:
    unsigned long m_nTriggerPeriod;
    unsigned long m_nParticleAmount;
    tParticle* m_pParticleArray;
};

class tParticleEffect
{
  public:
    tParticleEffect() = default;
    ~tParticleEffect();
    tParticleEffect(const tParticleEffect&) = delete;
    tParticleEffect& operator=(const tParticleEffect&) = delete;

    // Each enabled emitter in file order.
    void Trigger(const zqvector& pos);
    void Process(unsigned long dt);
    // The i-th emitter in file order; null beyond the last.
    tEmitter* GetEmitter(int i) const;
    int GetNumEmitters() const { return static_cast<int>(vectorEmitters.size()); }
    void AddEmitter(tEmitter* pEmitter) { vectorEmitters.push_back(pEmitter); }

  private:
    std::vector<tEmitter*> vectorEmitters; // owned
};

class tParticleManager
{
  public:
    // The one manager, made on first use and never destroyed.
    static tParticleManager& GetInstance();

    // Reads an effect file through the file layer; the effect joins the manager's list (null, with a report,
    // when the file cannot be read or has no usable emitter). The bitmaps are looked up in the asset pool: load
    // them before (LoadPictures).
    tParticleEffect* LoadParticleEffect(const char* pcXMLFile);
    // The same over a file's bytes; pName names the file in reports.
    tParticleEffect* LoadParticleEffect(const char* pData, long Size, const char* pName);
    // Takes the effect out of the list and deletes it (null: nothing).
    void Release(tParticleEffect* pEffect);
    // Every effect in load order, with the frame time in whole ms (at most 100).
    void Process();
    void Process(unsigned long dt);
    long GetNumEffects() const { return static_cast<long>(listParticleEffects.size()); }

    // The particles' pictures, "GUI/particles.ast" into the group "//GUI", unless they are there already or the
    // data folder has none.
    static void LoadPictures();
    static constexpr const char* PICTURE_FILE = "GUI/particles.ast";
    static constexpr const char* PICTURE_PROBE = "//GUI/ingame/spark";

  private:
    tParticleManager() = default;
    std::list<tParticleEffect*> listParticleEffects;
};
} // namespace ParticleSystem
