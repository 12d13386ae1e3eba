// The small assets that particle emitters name in their records and share: forces ('FRCE', "Force"), collision
// planes with up to four edges ('PLNE', "Plane") and emit-polygon lists ('POLY', "Polylist") with their table that
// picks a polygon in proportion to its area. An emitter finds or creates them by name, so they may load after it.
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQForce : public tZQAsset
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "Force") {}
        tZQAsset* DoCreate(const char* pName) override { return new tZQForce(pName); }
    };
    enum : long
    {
        FORCE_PLANAR = 0,
        FORCE_SPHERICAL = 1,
    };

    static uint32_t TypeID() { return ZQAsset_FourCC("FRCE"); }
    static tType& GetAssetType();
    static void Initialise();
    // Finds the named force or creates it (not loaded yet); the result carries a reference.
    static tZQForce* Create(const char* pName);

    explicit tZQForce(const char* pName);
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(tZQForce)); }
    // 44 bytes: location, direction, strength, type, turbulence, turbulence speed, decay.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    void Reset() override {}
    void Preview(float& X, float& Y) override;

    // The particle tools' access.
    long GetForceType() const { return m_ForceType; }
    float GetStrength() const { return m_Strength; }
    float GetTurbulence() const { return m_Turbulence; }
    float GetTurbulenceSpeed() const { return m_TurbulenceSpeed; }
    float GetDecay() const { return m_Decay; }
    void SetForceType(long Type) { m_ForceType = Type; }
    void SetDecay(float Decay) { m_Decay = Decay; }
    void SetTurbulenceSpeed(float Speed) { m_TurbulenceSpeed = Speed; }
    // Without turbulence the force stops wandering and points along its own direction again.
    void SetStrength(float Strength)
    {
        m_Strength = Strength;
        if (m_Turbulence == 0.0f)
            m_CurrentDirection = m_Direction;
    }
    void SetTurbulence(float Turbulence)
    {
        m_Turbulence = Turbulence;
        if (m_Turbulence == 0.0f)
            m_CurrentDirection = m_Direction;
    }

    zqvector m_Location;
    zqvector m_Direction;
    zqvector m_CurrentDirection; // wanders about m_Direction with turbulence; shared by every emitter using it
    long m_ForceType;
    float m_Strength;
    float m_Turbulence;
    float m_TurbulenceSpeed;
    float m_Decay;
};

class tZQPlane : public tZQAsset
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "Plane") {}
        tZQAsset* DoCreate(const char* pName) override { return new tZQPlane(pName); }
    };
    static constexpr long MAX_EDGES = 4;

    static uint32_t TypeID() { return ZQAsset_FourCC("PLNE"); }
    static tType& GetAssetType();
    static void Initialise();
    static tZQPlane* Create(const char* pName);

    explicit tZQPlane(const char* pName);
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(tZQPlane)); }
    // Location, normal (used as read), elasticity, friction, the edge count and each edge's point and direction.
    // The first four edges are kept and more are reported; a negative count, or more edges than the record holds,
    // refuses it.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    // The edges go; a reload adds them again.
    void Reset() override { m_NumEdges = 0; }
    void Preview(float& X, float& Y) override;

    // Bounds the plane by the line through Point along Direction: points on the side of Direction x normal are in.
    void AddEdge(const zqvector* pPoint, const zqvector* pDirection);
    float GetDistance(const zqvector& P) const { return m_Normal.Dot(P) - m_Distance; }
    float GetEdgeDistance(long e, const zqvector& P) const { return m_EdgeNormal[e].Dot(P) - m_EdgeDist[e]; }
    float GetEdgeDistance(long e) const { return m_EdgeDist[e]; }
    const zqvector* GetEdgeNormal(long e) const { return &m_EdgeNormal[e]; }
    long GetNumEdges() const { return m_NumEdges; }
    float GetElasticity() const { return m_Elasticity; }
    float GetFriction() const { return m_Friction; }
    void SetElasticity(float v) { m_Elasticity = v; }
    void SetFriction(float v) { m_Friction = v; }

    zqvector m_Location;
    zqvector m_Normal;
    float m_Distance;
    float m_Elasticity;
    float m_Friction;
    long m_NumEdges;
    float m_EdgeDist[MAX_EDGES];
    zqvector m_EdgeNormal[MAX_EDGES];
};

class tZQPolygon : public tZQAsset
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "Polylist") {}
        tZQAsset* DoCreate(const char* pName) override { return new tZQPolygon(pName); }
    };
    struct tPolygon
    {
        long m_NumEdges; // 2 a segment, 3 a triangle, 4 a parallelogram
        float m_Area;
        zqvector m_Position;
        zqvector m_Edge1;
        zqvector m_Edge2;
        zqvector m_Normal;
        msmatrix m_Axis; // origin at the position, Z along the normal

        void SetNumEdges(long n) { m_NumEdges = n; }
        void SetPosition(const zqvector* p) { m_Position = *p; }
        void SetEdge1(const zqvector* p) { m_Edge1 = *p; }
        void SetEdge2(const zqvector* p) { m_Edge2 = *p; }
        void SetNormal(const zqvector* p) { m_Normal = *p; }
        const zqvector* GetNormal() const { return &m_Normal; }
        float GetArea() const { return m_Area; }
        // Lengths only: exact for right angles.
        float CalculateArea();
    };

    static uint32_t TypeID() { return ZQAsset_FourCC("POLY"); }
    static tType& GetAssetType();
    static void Initialise();
    static tZQPolygon* Create(const char* pName);

    explicit tZQPolygon(const char* pName);
    ~tZQPolygon() override;
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override;
    // The polygon count, then each polygon's edge count and three vectors. A count that the record cannot hold
    // or an edge count outside 2 to 4 refuses the record.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    void Reset() override;
    void Preview(float& X, float& Y) override;

    void ClaimPolygons(long Count);
    // False (reported) when the table is full, the edge count is not 2 to 4 or a vector is missing.
    bool AddPolygon(long Edges, const zqvector* pPosition, const zqvector* pEdge1, const zqvector* pEdge2);
    void CalculatePolygonDistribution();
    // A polygon drawn in proportion to its area with the engine's generator; null when the list cannot emit (no
    // polygons, or no area at all).
    tPolygon* GetRandomPolygon();
    bool CanEmit() const { return m_DistributionSize > 0 && m_pDistribution != nullptr; }
    tPolygon* GetPolygon(long n) { return n >= 0 && n < m_NumPolygons ? &m_pPolygon[n] : nullptr; }
    long GetNumPolygons() const { return m_NumPolygons; }
    long GetDistributionSize() const { return m_DistributionSize; }
    const uint16_t* GetDistribution() const { return m_pDistribution; }
    float GetTotalArea() const { return m_TotalArea; }

  private:
    long m_DistributionSize;
    uint16_t* m_pDistribution;
    long m_NumPolygons;
    long m_MaxPolygons;
    tPolygon* m_pPolygon;
    float m_TotalArea;
};
