// The three emitter kinds and the renderers the asset system creates: point emitters ('PRPT', drawn by
// tWIIPointEmitter as one-pixel dots in their own colours), sprite emitters ('PRSP', drawn by tWIISpriteEmitter as
// camera-facing quads of a material, all of an emitter's quads in one batch) and model emitters ('PRMD', one
// instance of an instanced model per live particle, the model drawn once).
#pragma once

#include "ZQParticle/ZQEmitter.h"

// One corner of a sprite's quad, as tWIISpriteEmitter keeps it in its vertex buffer. The position
// is already on the screen, so the camera has been applied before a record is written, and the
// records hold good only for the view they were plotted with.
struct tZQParticleCoordColUVZ
{
    float X, Y, Z; // X and Y in the 640 by 480 virtual screen
    uint32_t Colour; // 0xRRGGBBAA
    float U, V;
};

// Abstract, since ClaimParticles stays pure: a platform class such as tWIIPointEmitter has to
// supply it, while loading, previewing and plotting are shared here.
class tZQPointEmitter : public tZQEmitter
{
  public:
    static uint32_t TypeID() { return ZQAsset_FourCC("PRPT"); }
    explicit tZQPointEmitter(const char* pName) : tZQEmitter(pName), m_StartCol{}, m_MidCol{}, m_EndCol{}, m_MidPoint(0.5f), m_ColourInterpolate(1) {}
    // The call is qualified because a virtual call in a destructor cannot reach a derived class
    // anyway. Reset is public too, so it may already have run by now and must stand being run
    // twice.
    ~tZQPointEmitter() override { tZQPointEmitter::Reset(); }
    void Reset() override { tZQEmitter::Reset(); }
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Preview(float& X, float& Y) override;
    void ClaimParticles(long Count, bool Reference) override = 0;
    void Render() override;
    // One dot unless nearer than 16 units or off the visible rectangle.
    void PlotPoint(const zqvector* pPosition, float Age, float Lifespan);

    // The point's own colour set, which it draws with in place of the base emitter's.
    tParticleColour m_StartCol, m_MidCol, m_EndCol;
    float m_MidPoint;
    long m_ColourInterpolate;
};

// Carries the sprite parameters and the set-up of new particles; the vertex buffer and the
// plotting belong to tWIISpriteEmitter, which overrides ClaimParticles once more.
class tZQSpriteEmitter : public tZQEmitter
{
  public:
    // One batch of quads carries at most 65535 vertices: 16383 sprites.
    static constexpr long MAX_SPRITES = 16383;
    static uint32_t TypeID() { return ZQAsset_FourCC("PRSP"); }
    // Looks the name up under the 'PRSP' type only. The result comes back as the base asset, so a
    // caller that wants the sprite parameters has to cast it.
    static tZQAsset* Find(const char* pName) { return tZQAssetPool::Find(pName, TypeID(), false); }
    static const float s_SizeMultiplier;

    explicit tZQSpriteEmitter(const char* pName);
    ~tZQSpriteEmitter() override { tZQSpriteEmitter::Reset(); }
    void Reset() override { tZQEmitter::Reset(); }
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Preview(float& X, float& Y) override;
    void ClaimParticles(long Count, bool Reference) override;
    void CreateParticle(const msmatrix* pM, long i, bool Spawned) override;

    // These override virtuals of tZQEmitter, so code holding only a base pointer, as the particle
    // editor does, can edit any kind. Point emitters do not override them and give the base's
    // answer instead. Values are stored as given, with no clamping, so a range has to be kept by
    // the caller.
    void SetSpin(float v) override { m_Spin = v; }
    void SetSpinVariation(float v) override { m_SpinVariation = v; }
    void SetPhase(float v) override { m_Phase = v; }
    void SetPhaseVariation(float v) override { m_PhaseVariation = v; }
    void SetSize(float v) override { m_Size = v; }
    void SetSizeVariation(float v) override { m_SizeVariation = v; }
    void SetGrowTime(float v) override { m_GrowTime = v; }
    void SetFadeTime(float v) override { m_FadeTime = v; }
    float GetSpin() const override { return m_Spin; }
    float GetSpinVariation() const override { return m_SpinVariation; }
    float GetPhase() const override { return m_Phase; }
    float GetPhaseVariation() const override { return m_PhaseVariation; }
    float GetSize() const override { return m_Size; }
    float GetSizeVariation() const override { return m_SizeVariation; }
    float GetGrowTime() const override { return m_GrowTime; }
    float GetFadeTime() const override { return m_FadeTime; }

    float m_Size, m_SizeVariation, m_GrowTime, m_FadeTime;
    float m_Spin, m_SpinVariation, m_Phase, m_PhaseVariation;
    float m_XScale, m_YScale;

  protected:
    // Four vertices a sprite: 16383 sprites make 65532 vertices, and one more would make 65536,
    // past the 65535 that a batch can carry. Raising the limit would mean splitting the batch.
    long MaxParticles() const override { return MAX_SPRITES; }
};

// Unlike the point and sprite kinds this one has no platform subclass: it holds its own asset type
// and creates itself. Its drawing goes through the instances of a model, so it keeps no vertex
// buffer.
class tZQModelEmitter : public tZQEmitter
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "ModelEmitter") {}
        // Allocates with new and hands the emitter to the caller, which then owns it.
        tZQAsset* DoCreate(const char* pName) override { return new tZQModelEmitter(pName); }
    };
    static uint32_t TypeID() { return ZQAsset_FourCC("PRMD"); }
    // GetType returns the address of this same object for each model emitter, so it has to outlive
    // them all.
    static tType& GetAssetType();
    static void Initialise();

    explicit tZQModelEmitter(const char* pName);
    ~tZQModelEmitter() override { tZQModelEmitter::Reset(); }
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    void Reset() override;
    long DoGetSize() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Preview(float& X, float& Y) override;
    void ClaimParticles(long Count, bool Reference) override;
    void CreateParticle(const msmatrix* pM, long i, bool Spawned) override;
    // One instance record per live particle; the records past them up to the model's instances are zero-scaled.
    void Render() override;

    // The same virtuals as the sprite kind's, plus the random axis and the orientation, which only
    // model emitters override here.
    void SetSpin(float v) override { m_Spin = v; }
    void SetSpinVariation(float v) override { m_SpinVariation = v; }
    void SetPhase(float v) override { m_Phase = v; }
    void SetPhaseVariation(float v) override { m_PhaseVariation = v; }
    void SetRandomAxis(bool b) override { m_RandomAxis = b; }
    // Copies the vector, so the caller's may go away afterwards; the pointer is dereferenced
    // unchecked and must not be null.
    void SetOrientation(const zqvector* p) override { m_Orientation = *p; }
    void SetOrientationVariation(float v) override { m_OrientationVariation = v; }
    void SetSize(float v) override { m_Size = v; }
    void SetSizeVariation(float v) override { m_SizeVariation = v; }
    void SetGrowTime(float v) override { m_GrowTime = v; }
    void SetFadeTime(float v) override { m_FadeTime = v; }
    float GetSpin() const override { return m_Spin; }
    float GetSpinVariation() const override { return m_SpinVariation; }
    float GetPhase() const override { return m_Phase; }
    float GetPhaseVariation() const override { return m_PhaseVariation; }
    bool GetRandomAxis() const override { return m_RandomAxis; }
    // Points into the emitter itself: the pointer dies with the emitter, and it shows later
    // SetOrientation calls.
    const zqvector* GetOrientation() const override { return &m_Orientation; }
    float GetOrientationVariation() const override { return m_OrientationVariation; }
    float GetSize() const override { return m_Size; }
    float GetSizeVariation() const override { return m_SizeVariation; }
    float GetGrowTime() const override { return m_GrowTime; }
    float GetFadeTime() const override { return m_FadeTime; }

    // Distinct from m_Orientation below: the orientation setter and getter work on that member and
    // never touch this pointer.
    zqvector* m_pOrientation;
    float m_Spin, m_SpinVariation, m_Phase, m_PhaseVariation;
    bool m_RandomAxis;
    zqvector m_Orientation;
    float m_OrientationVariation;
    float m_Size, m_SizeVariation, m_GrowTime, m_FadeTime;
};

class tWIIPointEmitter : public tZQPointEmitter
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "PointEmitter") {}
        tZQAsset* DoCreate(const char* pName) override { return new tWIIPointEmitter(pName); }
    };
    static tType& GetAssetType();
    static void Initialise();

    explicit tWIIPointEmitter(const char* pName) : tZQPointEmitter(pName) {}
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    // The sizeof already covers the members inherited from tZQEmitter, so the sum is right only
    // while the base's DoGetSize counts memory outside the object and not the object itself.
    long DoGetSize() override { return static_cast<long>(sizeof(tWIIPointEmitter)) + tZQEmitter::DoGetSize(); }
    void ClaimParticles(long Count, bool Reference) override;
    void Render() override { tZQPointEmitter::Render(); }
};

// Plotting is a sequence: PrepareForParticlePlot empties the batch, PlotThisParticle is called for
// a particle at a time, and PlotAllParticles comes last to deal with the whole batch.
class tWIISpriteEmitter : public tZQSpriteEmitter
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "SpriteEmitter") {}
        tZQAsset* DoCreate(const char* pName) override { return new tWIISpriteEmitter(pName); }
    };
    static tType& GetAssetType();
    static void Initialise();

    // A new emitter has no vertex buffer, so GetVertices returns null until one has been
    // allocated.
    explicit tWIISpriteEmitter(const char* pName) : tZQSpriteEmitter(pName), m_pVertexBuffer(nullptr), m_NumVertices(0) {}
    ~tWIISpriteEmitter() override;
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override;
    void ClaimParticles(long Count, bool Reference) override;
    void Render() override;

    // Only the count goes back to 0; the buffer stays allocated and its old records are
    // overwritten. Without this step a new batch would begin behind the vertices of the previous
    // one.
    void PrepareForParticlePlot() { m_NumVertices = 0; }
    void PlotThisParticle(const zqvector* pPosition, float Age, long i);
    void PlotAllParticles();
    long GetNumVertices() const { return m_NumVertices; }
    // Only the first GetNumVertices() records belong to the current batch; what lies behind them
    // is stale or unset.
    const tZQParticleCoordColUVZ* GetVertices() const { return m_pVertexBuffer; }

  private:
    tZQParticleCoordColUVZ* m_pVertexBuffer;
    long m_NumVertices;
};

// Registers the particle asset types (forces, planes, polygon lists and the three emitter kinds).
void ZQParticle_Initialise();
