// The particle tools' 3D overlay lines: lines and arrows projected through the current camera, an emitter's emit
// polygons, forces and collision planes, and the bounds colours of a spawn chain. Development build only.
#include "ZQParticle/ZQParticleDebug.h"

#if ZQ_DEVTOOLS

#include "ZQ2D/ZQ2D.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQParticle/ZQParticleAssets.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"

#include <cmath>

namespace
{
// Colours are packed with red in the top byte and alpha in the lowest, so 0xFF2020FF is an opaque
// red.
constexpr uint32_t EMIT_COLOUR = 0xFFC040FFu;
constexpr uint32_t FORCE_START = 0xFFFFFFFFu;
constexpr uint32_t FORCE_END = 0x8080FFFFu;
constexpr uint32_t FORCE_END_NEGATIVE = 0xFF8080FFu;
constexpr uint32_t PLANE_EDGE = 0x20FF20FFu;
constexpr uint32_t PLANE_NORMAL = 0xFF2020FFu;

// The order of the operands sets the sign: X cross Y gives +Z, Y cross X gives -Z. Parallel inputs
// give a zero vector.
zqvector Cross(const zqvector& a, const zqvector& b)
{
    return zqvector(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X, 0.0f);
}
// Gives a + b * s, so an s of -1 subtracts and a fraction goes part of the way along b. The fourth
// component comes out as zero whatever the inputs hold.
zqvector Add(const zqvector& a, const zqvector& b, float s = 1.0f)
{
    return zqvector(a.X + b.X * s, a.Y + b.Y * s, a.Z + b.Z * s, 0.0f);
}
zqvector Scaled(const zqvector& a, float s)
{
    return zqvector(a.X * s, a.Y * s, a.Z * s, 0.0f);
}
// A zero vector stays zero: a force of no direction draws collapsed rather than not at all.
zqvector Normalised(const zqvector& v)
{
    // The normalising call works in place, so it is given a copy and the caller's vector keeps its
    // length.
    zqvector n(v.X, v.Y, v.Z, 0.0f);
    ZQVector_NormaliseLength(&n);
    return n;
}
// The axis a direction's two normals are built against: any that is not nearly parallel to it.
zqvector ReferenceAxis(const zqvector& Dir)
{
    // Dir must be of unit length or zero. With the limit at 0.8, a unit direction crossed with the
    // chosen axis has a length of at least 0.6, so the normals built from it cannot collapse.
    return Dir.Z > 0.8f || Dir.Z < -0.8f ? zqvector(1.0f, 0.0f, 0.0f, 0.0f) : zqvector(0.0f, 0.0f, 1.0f, 0.0f);
}
// The matrix is indexed row first, so a column is gathered from three rows.
zqvector Column(const msmatrix& m, int c)
{
    return zqvector(m.m44[0][c], m.m44[1][c], m.m44[2][c], 0.0f);
}
} // namespace

// Returns 1 when the projected point can be drawn and 0 when it must be dropped. The projection is
// done before the tests, so a caller must go by the result and not by what is in pScreen.
long ZQParticleDebug_Transform(const zqvector* pWorld, zqvector* pScreen)
{
    float inverseW = 0.0f;
    ZQCamera_WorldToScreen(pWorld, pScreen, &inverseW);
    // Written as a negated range so that a NaN, which fails every comparison, is rejected too.
    if (!(inverseW >= -1.0f && inverseW <= 0.0f))
        return 0;
    // A line may reach one screen beyond each edge and no further: the far end of a line through the eye's plane
    // would otherwise be thrown anywhere.
    const float W = static_cast<float>(g_ZQScreen->Width), H = static_cast<float>(g_ZQScreen->Height);
    // On a screen 640 wide, X may run from -640 to 1280.
    if (!(pScreen->X >= -W && pScreen->X <= 2.0f * W) || !(pScreen->Y >= -H && pScreen->Y <= 2.0f * H))
        return 0;
    return 1;
}

// Nothing is clipped here: if either end fails the projection test, the whole line is left out.
void ZQParticleDebug_DrawLine(const zqvector* p1, const zqvector* p2, unsigned long Col1, unsigned long Col2)
{
    zqvector s1, s2;
    if (!ZQParticleDebug_Transform(p1, &s1) || !ZQParticleDebug_Transform(p2, &s2))
        return;
    // Screen points are absolute; 2D drawing adds the origin that the asset browser may have moved.
    const tZQ2DCoord* pOrigin = ZQ2D_GetOrigin();
    const tZQ2DCoordColZ a{s1.X - pOrigin->X, s1.Y - pOrigin->Y, s1.Z, static_cast<uint32_t>(Col1)};
    const tZQ2DCoordColZ b{s2.X - pOrigin->X, s2.Y - pOrigin->Y, s2.Z, static_cast<uint32_t>(Col2)};
    ZQ2D_PlotLine(&a, &b, ZQ2D_PLOTSOLID);
}

// The head's barbs start Scale of the shaft's length back from the tip and stand off by Scale
// squared of it, because S is scaled twice. A shaft of 10 with a unit normal across it and a Scale
// of 0.3 has its barbs 3 back and 0.9 to either side. pNormal is perpendicular to the flat head;
// one parallel to the shaft folds the barbs onto it.
void ZQParticleDebug_DrawArrow(const zqvector* p1, const zqvector* p2, unsigned long Col1, unsigned long Col2,
                               const zqvector* pNormal, float Scale)
{
    ZQParticleDebug_DrawLine(p1, p2, Col1, Col2);
    const zqvector D = Scaled(Add(*p2, *p1, -1.0f), Scale);
    const zqvector S = Scaled(Cross(D, *pNormal), Scale);
    const zqvector back = Add(*p2, D, -1.0f);
    const zqvector b1 = Add(back, S), b2 = Add(back, S, -1.0f);
    ZQParticleDebug_DrawLine(&b1, p2, Col1, Col2);
    ZQParticleDebug_DrawLine(&b2, p2, Col1, Col2);
}

// A polygon is a corner and two edge vectors: three edges make a triangle, four a parallelogram,
// and a shape of fewer is just the line along the first edge. Each also gets an arrow along its
// normal.
void ZQParticleDebug_DrawEmit(tZQPolygon* pPolys)
{
    if (pPolys == nullptr)
        return;
    for (long n = 0; n < pPolys->GetNumPolygons(); ++n)
    {
        const tZQPolygon::tPolygon* pPoly = pPolys->GetPolygon(n);
        const zqvector& P = pPoly->m_Position;
        const zqvector& E1 = pPoly->m_Edge1;
        const zqvector& E2 = pPoly->m_Edge2;
        const zqvector p1 = Add(P, E1), p2 = Add(P, E2);
        ZQParticleDebug_DrawLine(&P, &p1, EMIT_COLOUR, EMIT_COLOUR);
        if (pPoly->m_NumEdges >= 3)
            ZQParticleDebug_DrawLine(&P, &p2, EMIT_COLOUR, EMIT_COLOUR);
        zqvector centre;
        if (pPoly->m_NumEdges == 3)
        {
            ZQParticleDebug_DrawLine(&p1, &p2, EMIT_COLOUR, EMIT_COLOUR);
            // The mean of the three corners P, P + E1 and P + E2, which comes to a third of each
            // edge from P.
            centre = Add(Add(P, E1, 1.0f / 3.0f), E2, 1.0f / 3.0f);
        }
        else if (pPoly->m_NumEdges == 4)
        {
            // The corner opposite P; the two sides that meet there close the parallelogram.
            const zqvector far = Add(p1, E2);
            ZQParticleDebug_DrawLine(&far, &p2, EMIT_COLOUR, EMIT_COLOUR);
            ZQParticleDebug_DrawLine(&far, &p1, EMIT_COLOUR, EMIT_COLOUR);
            centre = Add(Add(P, E1, 0.5f), E2, 0.5f);
        }
        else
            centre = Add(P, E1, 0.5f);
        const float l1 = E1.Length(), l2 = E2.Length();
        const float L = l1 > l2 ? l1 : l2;
        // The arrow grows with the polygon: a longest edge of 10 and a unit normal give an arrow
        // of 2.
        const zqvector tip = Add(centre, *pPoly->GetNormal(), L / 5.0f);
        const zqvector n1 = Column(pPoly->m_Axis, 0), n2 = Column(pPoly->m_Axis, 1);
        // Two flat heads in different planes on one shaft, so that the arrow can still be read
        // when one of them is seen edge on.
        ZQParticleDebug_DrawArrow(&centre, &tip, EMIT_COLOUR, EMIT_COLOUR, &n1, 0.3f);
        ZQParticleDebug_DrawArrow(&centre, &tip, EMIT_COLOUR, EMIT_COLOUR, &n2, 0.3f);
    }
}

// Draws an arrow for the force as it acts now, then a glyph across its own direction: a circle for
// a spherical force, a square for the others. Both scale with strength, so a force of zero
// strength shrinks to a point.
void ZQParticleDebug_DrawForce(tZQForce* pForce)
{
    if (pForce == nullptr)
        return;
    const float strength = pForce->GetStrength();
    const zqvector& loc = pForce->m_Location;
    const zqvector dir = Normalised(pForce->m_CurrentDirection);
    // The stored direction is used at its own length here; the normalised one serves only to build
    // the head normals. A negative strength turns the arrow round, and its end colour changes with
    // it.
    const zqvector end = Add(loc, pForce->m_CurrentDirection, strength);
    const zqvector ref = ReferenceAxis(dir);
    // n1 is across the direction and n2 across both, so the two heads stand at right angles.
    const zqvector n1 = Cross(ref, dir), n2 = Cross(n1, dir);
    const uint32_t col2 = strength < 0.0f ? FORCE_END_NEGATIVE : FORCE_END;
    ZQParticleDebug_DrawArrow(&loc, &end, FORCE_START, col2, &n1, 0.3f);
    ZQParticleDebug_DrawArrow(&loc, &end, FORCE_START, col2, &n2, 0.3f);

    // The glyph follows the force's own direction, not where turbulence has it pointing now.
    const zqvector dir2 = Normalised(pForce->m_Direction);
    const zqvector up0 = Cross(ReferenceAxis(dir2), dir2);
    // Both vectors are equally long, so the circle is round and the square is square. A negative
    // strength flips both and leaves the outline the same.
    const zqvector right = Scaled(Cross(up0, dir2), strength * 0.25f), up = Scaled(up0, strength * 0.25f);
    if (pForce->GetForceType() == tZQForce::FORCE_SPHERICAL)
    {
        // A turn is 4096 units, so steps of 128 make 32 segments of 11.25 degrees. The last one
        // runs from 3968 to 4096 and closes the circle.
        for (int32_t a = 0; a < 4096; a += 128)
        {
            const zqvector p = Add(Add(loc, up, ZQTrig_TableCos(a)), right, ZQTrig_TableSin(a));
            const zqvector q = Add(Add(loc, up, ZQTrig_TableCos(a + 128)), right, ZQTrig_TableSin(a + 128));
            ZQParticleDebug_DrawLine(&p, &q, FORCE_END, FORCE_END);
        }
        return;
    }
    // The corners are joined in the order TL, TR, BR, BL, which goes round the outline and not
    // across it.
    const zqvector TL = Add(Add(loc, right), up), TR = Add(Add(loc, right, -1.0f), up);
    const zqvector BL = Add(Add(loc, right), up, -1.0f), BR = Add(Add(loc, right, -1.0f), up, -1.0f);
    ZQParticleDebug_DrawLine(&TL, &TR, FORCE_END, FORCE_END);
    ZQParticleDebug_DrawLine(&TR, &BR, FORCE_END, FORCE_END);
    ZQParticleDebug_DrawLine(&BR, &BL, FORCE_END, FORCE_END);
    ZQParticleDebug_DrawLine(&BL, &TL, FORCE_END, FORCE_END);
}

// Each edge starts as a long segment on the plane and is cut where it crosses the others, keeping
// the part on the positive side of their edge normals. MaxScale is how far an uncut edge reaches
// either way from its starting point, given unit normals at right angles.
void ZQParticleDebug_DrawPlane(tZQPlane* pPlane, float MaxScale)
{
    if (pPlane == nullptr)
        return;
    const long edges = pPlane->GetNumEdges() < tZQPlane::MAX_EDGES ? pPlane->GetNumEdges() : tZQPlane::MAX_EDGES;
    const zqvector& normal = pPlane->m_Normal;
    zqvector A[tZQPlane::MAX_EDGES], B[tZQPlane::MAX_EDGES];
    bool clippedA[tZQPlane::MAX_EDGES] = {}, clippedB[tZQPlane::MAX_EDGES] = {};
    for (long e = 0; e < edges; ++e)
    {
        const zqvector& en = *pPlane->GetEdgeNormal(e);
        // With those normals, this point lies both on the plane and on the edge's boundary line.
        const zqvector point = Add(Scaled(en, pPlane->GetEdgeDistance(e)), normal, pPlane->m_Distance);
        const zqvector parallel = Cross(en, normal);
        A[e] = Add(point, parallel, MaxScale);
        B[e] = Add(point, parallel, -MaxScale);
        // Looking back only at earlier edges meets each pair once, and both edges of the pair are
        // cut at their crossing.
        for (long k = 0; k < e; ++k)
        {
            const bool aIn = pPlane->GetEdgeDistance(k, A[e]) > 0.0f;
            const bool bIn = pPlane->GetEdgeDistance(k, B[e]) > 0.0f;
            // With both ends on the same side of edge k, there is no crossing to cut at.
            if (aIn == bIn)
                continue;
            // Solves A[e] + s * a = B[k] + t * b for s by crossing both sides with b. For e from
            // (0,0,0) to (4,0,0) and k from (1,2,0) to (1,-2,0), ab is (0,0,16), d is 256 and s is
            // 64 / 256 = 0.25, so they cross at (1,0,0).
            const zqvector a = Add(B[e], A[e], -1.0f), b = Add(A[k], B[k], -1.0f), c = Add(B[k], A[e], -1.0f);
            const zqvector ab = Cross(a, b);
            const float d = ab.Dot(ab);
            // Parallel edges never cross.
            if (!(d > 0.0f))
                continue;
            const float s = Cross(c, b).Dot(ab) / d;
            if (!(s > 0.0f && s < 1.0f))
                continue;
            const zqvector X = Add(A[e], a, s);
            // The end on the positive side of k stays and the other moves to the crossing.
            if (aIn)
                B[e] = X, clippedB[e] = true;
            else
                A[e] = X, clippedA[e] = true;
            if (pPlane->GetEdgeDistance(e, A[k]) > 0.0f)
                B[k] = X, clippedB[k] = true;
            else
                A[k] = X, clippedA[k] = true;
        }
    }
    for (long e = 0; e < edges; ++e)
    {
        if (clippedA[e] && clippedB[e])
            ZQParticleDebug_DrawLine(&A[e], &B[e], PLANE_EDGE, PLANE_EDGE);
        else
        {
            // An arrowhead says the boundary runs on beyond the drawn part.
            if (!clippedA[e])
                ZQParticleDebug_DrawArrow(&B[e], &A[e], PLANE_EDGE, PLANE_EDGE, &normal, 0.1f);
            if (!clippedB[e])
                ZQParticleDebug_DrawArrow(&A[e], &B[e], PLANE_EDGE, PLANE_EDGE, &normal, 0.1f);
        }
        // A short arrow from the middle of the drawn part, a tenth of its length for a unit
        // normal, shows which way the edge faces.
        const zqvector mid = Scaled(Add(A[e], B[e]), 0.5f);
        const zqvector tip = Add(mid, *pPlane->GetEdgeNormal(e), 0.1f * Add(B[e], A[e], -1.0f).Length());
        ZQParticleDebug_DrawArrow(&mid, &tip, PLANE_NORMAL, PLANE_NORMAL, &normal, 0.3f);
    }
}

// Red and green fall with depth while blue stays at 0xC0: 0 gives 0xA0A0C0FF, 1 gives 0x6060C0FF,
// 2 gives 0x2020C0FF and 3 or more 0x0000C0FF. A negative n counts as 0.
uint32_t ZQParticleDebug_BoundsColour(long n)
{
    // From the fourth emitter down a chain the rule runs out of blue-greys: they stay the darkest.
    const long v = n >= 0 && n < 3 ? 160 - 64 * n : n < 0 ? 160 : 0;
    // Made unsigned before the shifts, since 160 << 24 does not fit a signed 32-bit value.
    const auto c = static_cast<uint32_t>(v);
    return c << 24 | c << 16 | 0xC0u << 8 | 0xFFu;
}

#endif
