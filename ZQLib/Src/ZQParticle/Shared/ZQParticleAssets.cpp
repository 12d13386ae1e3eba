/*
 * Holds the three kinds of asset an emitter refers to: forces, collision planes and the polygons
 * it emits from. Each kind registers its type with the asset pool, is looked up there by name, and
 * is filled by StartLoad from a binary record. Force and plane records are read into locals and
 * stored only once the whole record has been read; the polygon list is built in place and emptied
 * again on failure. For polygons the order is ClaimPolygons, AddPolygon for each, then
 * CalculatePolygonDistribution, whose table GetRandomPolygon uses to choose by area.
 */
#include "ZQParticle/ZQParticleAssets.h"

#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQParticle/ZQEmitter.h"

#include <algorithm>
#include <cmath>

namespace
{
// The words a record has left to give; unbounded when the reader has no limit.
long BytesLeft(tZQAssetFile& File)
{
    const long limit = File.GetReadLimit();
    // Without a limit the largest 32-bit signed value is returned. Callers divide the result by an
    // entry size in bytes and compare counts, which avoids multiplying an unchecked count.
    return limit < 0 ? 0x7FFFFFFF : limit - File.GetCurrentPtr();
}

// Writes pV only when all three floats were read, and clears its fourth component.
bool ReadVector(tZQAssetFile& File, zqvector* pV)
{
    float v[3];
    if (!File.Get32s(v, 3))
        return false;
    *pV = zqvector(v[0], v[1], v[2], 0.0f);
    return true;
}

// Reports the failure by assert and through tZQAssetErr, and returns false so that a loader can
// return the call itself.
bool Refuse(const char* pKind, const char* pName, const char* pWhy)
{
    ZQASSERTF(false, ("%s '%s': %s", pKind, pName, pWhy));
    tZQAssetErr::Set(pWhy);
    return false;
}
} // namespace

// ---- Forces ----------------------------------------------------------------------------------------------------

tZQForce::tType& tZQForce::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQForce::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQForce* tZQForce::Create(const char* pName)
{
    return static_cast<tZQForce*>(tZQAssetPool::Find(pName, TypeID(), true));
}

tZQForce::tZQForce(const char* pName)
    : tZQAsset(pName), m_Location(0.0f, 0.0f, 0.0f, 0.0f), m_Direction(0.0f, 0.0f, -1.0f, 0.0f),
      m_CurrentDirection(0.0f, 0.0f, -1.0f, 0.0f), m_ForceType(FORCE_PLANAR), m_Strength(10.0f), m_Turbulence(0.0f),
      m_TurbulenceSpeed(0.1f), m_Decay(0.0f)
{
    SetSafeToReload(true);
}

bool tZQForce::StartLoad(tZQAssetFile& File, long, long)
{
    // Read into locals so that a short record leaves the force as it was.
    zqvector location, direction;
    float strength = 0, turbulence = 0, speed = 0, decay = 0;
    int32_t type = 0;
    if (!ReadVector(File, &location) || !ReadVector(File, &direction) || !File.Get32(&strength) ||
        !File.Get32(&type) || !File.Get32(&turbulence) || !File.Get32(&speed) || !File.Get32(&decay))
        return Refuse("Force", GetName(), "force record too short");
    m_Location = location;
    m_Direction = direction;
    // Turbulence wanders this copy, so a load starts it again at the loaded direction.
    m_CurrentDirection = direction;
    m_Strength = strength;
    // Any value is accepted: the simulation treats everything other than FORCE_SPHERICAL as
    // planar.
    m_ForceType = type;
    m_Turbulence = turbulence;
    m_TurbulenceSpeed = speed;
    m_Decay = decay;
    return true;
}

void tZQForce::Preview(float& X, float& Y)
{
    Y = ZQFont_DrawString(X, Y, "Location:\t(%.2f, %.2f, %.2f)", m_Location.X, m_Location.Y, m_Location.Z);
    Y = ZQFont_DrawString(X, Y, "Direction:\t(%.2f, %.2f, %.2f)", m_Direction.X, m_Direction.Y, m_Direction.Z);
    Y = ZQFont_DrawString(X, Y, "Strength:\t%.2f", m_Strength);
    Y = ZQFont_DrawString(X, Y, "Turbulence:\t%.2f", m_Turbulence);
    Y = ZQFont_DrawString(X, Y, "Turbulence speed:\t%.2f%%", m_TurbulenceSpeed * 100.0f);
    if (m_Decay > 0.0f)
        Y = ZQFont_DrawString(X, Y, "Decay:\t\t%.2f", m_Decay);
    else
        Y = ZQFont_DrawString(X, Y, "Decay:\t\tNone");
}

// ---- Planes ----------------------------------------------------------------------------------------------------

tZQPlane::tType& tZQPlane::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQPlane::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQPlane* tZQPlane::Create(const char* pName)
{
    return static_cast<tZQPlane*>(tZQAssetPool::Find(pName, TypeID(), true));
}

// With no edges a plane is unbounded: the collision test in ApplyForces accepts a crossing
// anywhere on it.
tZQPlane::tZQPlane(const char* pName)
    : tZQAsset(pName), m_Location(0.0f, 0.0f, 0.0f, 0.0f), m_Normal(0.0f, 0.0f, 1.0f, 0.0f), m_Distance(0.0f),
      m_Elasticity(0.8f), m_Friction(0.2f), m_NumEdges(0), m_EdgeDist{}, m_EdgeNormal{}
{
}

bool tZQPlane::StartLoad(tZQAssetFile& File, long, long)
{
    zqvector location, normal;
    float elasticity = 0, friction = 0;
    int32_t edges = 0;
    if (!ReadVector(File, &location) || !ReadVector(File, &normal) || !File.Get32(&elasticity) ||
        !File.Get32(&friction) || !File.Get32(&edges))
        return Refuse("Plane", GetName(), "plane record too short");
    constexpr long EDGE_BYTES = 24; // a point and a direction
    if (edges < 0)
        return Refuse("Plane", GetName(), "plane with a negative edge count");
    // Dividing the bytes left, rather than multiplying edges, keeps a huge count from overflowing
    // here and makes the product passed to Skip fit.
    if (edges > BytesLeft(File) / EDGE_BYTES)
        return Refuse("Plane", GetName(), "plane record too short for its edges");
    // The first four edges are kept; a fifth is offered too, so that the plane reports what it cannot hold.
    const int32_t offered = edges < MAX_EDGES + 1 ? edges : MAX_EDGES + 1;
    zqvector points[MAX_EDGES + 1], directions[MAX_EDGES + 1];
    for (int32_t e = 0; e < offered; ++e)
        if (!ReadVector(File, &points[e]) || !ReadVector(File, &directions[e]))
            return Refuse("Plane", GetName(), "plane record too short for its edges");
    // Consumes the entries that were not read, so that the reader ends after the last edge: of 7
    // edges 5 are read and 2, or 48 bytes, are skipped.
    if (edges > offered && !File.Skip(static_cast<long>(edges - offered) * EDGE_BYTES))
        return Refuse("Plane", GetName(), "plane record too short for its edges");
    m_Location = location;
    m_Normal = normal;
    m_Elasticity = elasticity;
    m_Friction = friction;
    m_Distance = m_Normal.Dot(m_Location);
    // AddEdge uses m_Normal and appends at m_NumEdges, so the normal must be stored and the count
    // cleared first; a reload would otherwise add to the old edges.
    m_NumEdges = 0;
    for (int32_t e = 0; e < offered; ++e)
        AddEdge(&points[e], &directions[e]);
    return true;
}

void tZQPlane::AddEdge(const zqvector* pPoint, const zqvector* pDirection)
{
    ZQASSERTF(m_NumEdges < MAX_EDGES, ("Max plane edges (%d) exceeded", static_cast<int>(MAX_EDGES)));
    if (m_NumEdges >= MAX_EDGES)
        return;
    zqvector d = *pDirection;
    ZQVector_Normalise(&d);
    zqvector n;
    // The edge becomes a boundary plane of its own: n is perpendicular to both the edge and
    // m_Normal, and its dot product with a point on the edge fixes where it lies. Reversing
    // pDirection reverses n.
    ZQVector_Cross(&n, &d, &m_Normal);
    n.pad = 0.0f;
    m_EdgeNormal[m_NumEdges] = n;
    m_EdgeDist[m_NumEdges] = n.Dot(*pPoint);
    ++m_NumEdges;
}

void tZQPlane::Preview(float& X, float& Y)
{
    Y = ZQFont_DrawString(X, Y, "Location:\t(%.2f, %.2f, %.2f)", m_Location.X, m_Location.Y, m_Location.Z);
    Y = ZQFont_DrawString(X, Y, "Normal:\t(%.2f, %.2f, %.2f)", m_Normal.X, m_Normal.Y, m_Normal.Z);
    Y = ZQFont_DrawString(X, Y, "Elasticity:\t%.2f", m_Elasticity);
    Y = ZQFont_DrawString(X, Y, "Friction:\t%.2f", m_Friction);
    Y = ZQFont_DrawString(X, Y, "Edges:\t\t%d", static_cast<int>(m_NumEdges));
}

// ---- Emit polygons ---------------------------------------------------------------------------------------------

tZQPolygon::tType& tZQPolygon::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQPolygon::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQPolygon* tZQPolygon::Create(const char* pName)
{
    return static_cast<tZQPolygon*>(tZQAssetPool::Find(pName, TypeID(), true));
}

tZQPolygon::tZQPolygon(const char* pName)
    : tZQAsset(pName), m_DistributionSize(0), m_pDistribution(nullptr), m_NumPolygons(0), m_MaxPolygons(0),
      m_pPolygon(nullptr), m_TotalArea(0.0f)
{
}

tZQPolygon::~tZQPolygon()
{
    delete[] m_pPolygon;
    delete[] m_pDistribution;
}

long tZQPolygon::DoGetSize()
{
    return static_cast<long>(sizeof(tZQPolygon) + m_MaxPolygons * sizeof(tPolygon) +
                             m_DistributionSize * sizeof(uint16_t));
}

// Goes back to the constructed state with both arrays freed; StartLoad calls it so that a failed
// load leaves no half-built list.
void tZQPolygon::Reset()
{
    delete[] m_pPolygon;
    m_pPolygon = nullptr;
    delete[] m_pDistribution;
    m_pDistribution = nullptr;
    m_DistributionSize = 0;
    m_NumPolygons = 0;
    m_MaxPolygons = 0;
    m_TotalArea = 0.0f;
}

bool tZQPolygon::StartLoad(tZQAssetFile& File, long, long)
{
    constexpr long POLYGON_BYTES = 40;    // the edge count and nine floats
    constexpr long MAX_POLYGONS = 65536;  // the distribution table holds 16-bit indices
    int32_t count = 0;
    if (!File.Get32(&count))
        return Refuse("Polygon list", GetName(), "polygon list record too short");
    // Checked before the allocation, so a count can claim no more entries than the record has
    // bytes for. 65536 polygons give indices up to 65535, the most a uint16_t holds.
    if (count < 0 || count > MAX_POLYGONS || count > BytesLeft(File) / POLYGON_BYTES)
        return Refuse("Polygon list", GetName(), "polygon count that the record cannot hold");
    ClaimPolygons(count);
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t edges = 0;
        zqvector position, edge1, edge2;
        if (!File.Get32(&edges) || !ReadVector(File, &position) || !ReadVector(File, &edge1) ||
            !ReadVector(File, &edge2))
        {
            Reset();
            return Refuse("Polygon list", GetName(), "polygon list record too short");
        }
        if (!AddPolygon(edges, &position, &edge1, &edge2))
        {
            Reset();
            return Refuse("Polygon list", GetName(), "polygon with an edge count outside 2 to 4");
        }
    }
    // Needs the finished m_TotalArea, so it runs after the last AddPolygon.
    CalculatePolygonDistribution();
    SetIgnoreReload(true);
    return true;
}

// Drops the polygons already held and makes room for Count new ones; AddPolygon fails until this
// has claimed some. A count of 0 or less leaves no array.
void tZQPolygon::ClaimPolygons(long Count)
{
    delete[] m_pPolygon;
    m_pPolygon = Count > 0 ? new tPolygon[static_cast<size_t>(Count)] : nullptr;
    m_MaxPolygons = Count > 0 ? Count : 0;
    m_NumPolygons = 0;
}

bool tZQPolygon::AddPolygon(long Edges, const zqvector* pPosition, const zqvector* pEdge1, const zqvector* pEdge2)
{
    ZQASSERT(m_pPolygon != nullptr, "No polys claimed");
    ZQASSERT(m_NumPolygons < m_MaxPolygons, "Poly out of range");
    ZQASSERT(Edges >= 2 && Edges <= 4, "Invalid number of edges");
    ZQASSERT(pEdge1 != nullptr && (Edges == 2 || pEdge2 != nullptr), "Invalid edge vector");
    ZQASSERT(pPosition != nullptr, "Invalid position vector");
    if (m_pPolygon == nullptr || m_NumPolygons >= m_MaxPolygons || Edges < 2 || Edges > 4 || pEdge1 == nullptr ||
        (Edges != 2 && pEdge2 == nullptr) || pPosition == nullptr)
        return false;
    tPolygon& p = m_pPolygon[m_NumPolygons];
    p.m_NumEdges = Edges;
    p.m_Position = *pPosition;
    p.m_Edge1 = *pEdge1;
    zqvector normal;
    // A polygon of 2 edges is a line: pEdge2 then carries its normal, straight up if null, and
    // m_Edge2 repeats the first edge so that perimeter emission runs along the same line whichever
    // edge is drawn.
    if (Edges == 2)
    {
        normal = pEdge2 != nullptr ? *pEdge2 : zqvector(0.0f, 0.0f, 1.0f, 0.0f);
        p.m_Edge2 = *pEdge1;
    }
    else
    {
        ZQVector_Cross(&normal, pEdge1, pEdge2);
        p.m_Edge2 = *pEdge2;
    }
    normal.pad = 0.0f;
    ZQVector_Normalise(&normal);
    p.m_Normal = normal;
    tZQEmitter::CreateAxisMatrix(&p.m_Axis, &p.m_Position, &p.m_Normal);
    m_TotalArea += p.CalculateArea();
    ++m_NumPolygons;
    return true;
}

float tZQPolygon::tPolygon::CalculateArea()
{
    const float l1 = m_Edge1.Length();
    const float l2 = m_Edge2.Length();
    // Edges of 3 and 4 give 6 for a triangle and 12 for a quad, taken as meeting at right angles;
    // a line counts its length. The result weighs the polygon in the distribution.
    m_Area = m_NumEdges == 2 ? l1 : m_NumEdges == 3 ? 0.5f * l1 * l2 : l1 * l2;
    return m_Area;
}

void tZQPolygon::CalculatePolygonDistribution()
{
    delete[] m_pDistribution;
    m_pDistribution = nullptr;
    m_DistributionSize = 0;
    // A list without polygons or without area has nothing to weigh: it gets no table, and emitters using it
    // never emit (the division below would otherwise make every count undefined).
    if (m_NumPolygons <= 0 || !(m_TotalArea > 0.0f) || !std::isfinite(m_TotalArea))
        return;
    m_DistributionSize = std::max<long>(2 * m_NumPolygons, 128);
    m_pDistribution = new uint16_t[static_cast<size_t>(m_DistributionSize)];
    const auto share = [&](long p)
    { return static_cast<long>(static_cast<float>(m_DistributionSize) * m_pPolygon[p].m_Area / m_TotalArea); };
    // Gives polygons runs of table entries in proportion to area. Areas 1 and 3 in 128 entries get
    // 32 and 96, so entries 0 to 31 hold 0 and the rest 1. Shares round down and the last polygon
    // takes what is left: three equal areas get 42, 42 and 44.
    long p = 0, c = 0, n = share(0);
    for (long i = 0; i < m_DistributionSize; ++i)
    {
        m_pDistribution[i] = static_cast<uint16_t>(p);
        // Counted before the test, so a polygon whose share rounds to 0 still gets one entry when
        // its turn comes.
        ++c;
        if (c >= n && p < m_NumPolygons - 1)
        {
            ++p;
            n = share(p);
            c = 0;
        }
    }
}

tZQPolygon::tPolygon* tZQPolygon::GetRandomPolygon()
{
    if (!CanEmit())
        return nullptr;
    // An even draw over the table becomes a draw weighted by area. The returned pointer refers
    // into m_pPolygon and is valid only until the list is reset, claimed again or destroyed.
    const long index = ZQAlgebra_Rnd(static_cast<uint32_t>(m_DistributionSize));
    return &m_pPolygon[m_pDistribution[index]];
}

void tZQPolygon::Preview(float& X, float& Y)
{
    Y = ZQFont_DrawString(X, Y, "Num polys:\t%d", static_cast<int>(m_NumPolygons));
}
