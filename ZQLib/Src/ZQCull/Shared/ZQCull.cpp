/*
 * Builds the view frustum as outward-facing planes from the camera's eye and screen corners, then
 * sorts boxes and spheres into culled, partly visible or wholly visible against it.
 * ZQCull_BuildFrustumPlanes works out the corner directions and ZQCull_CreateFrustum turns them
 * into planes in the one frustum shared here. The tests read that frustum, so it must be rebuilt
 * after the camera changes and before anything is tested. The box tests share TestCorners, while
 * the sphere test measures its centre against a scaled radius.
 */
#include "ZQCull/ZQCull.h"

#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQScreen/ZQScreen.h"

#include <cmath>

namespace
{
zqcullfrustum s_Frustum;

// Refuses null and two fixed addresses. The verdict is returned as well as asserted, so that a
// caller can leave before using the pointer.
bool ValidPointer(const void* p, const char* pName)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const bool valid = p != nullptr && address != 0xFFFFFFFFu && address != 0xA110CCEDu;
    ZQASSERTF(valid, ("Invalid Pointer '%s' = 0x%08X", pName, static_cast<unsigned>(address)));
    return valid;
}

float Distance(const zqvector& n, const zqvector& p)
{
    return n.X * p.X + n.Y * p.Y + n.Z * p.Z + n.pad;
}

// Unit normal N through point P, offset -(N.P), and the corner furthest against it.
void SetPlane(zqcullplanes* pPlanes, int slot, const zqvector& normal, const zqvector& through)
{
    zqvector& n = pPlanes->Normal[slot];
    n.X = normal.X;
    n.Y = normal.Y;
    n.Z = normal.Z;
    n.pad = -ZQVector_Dot(&n, &through);
    // Starts at the corner of maximum X, Y and Z and drops to the minimum wherever the normal is
    // positive: a normal of (1, 0, -2) gives 7 & ~4 = 3, minimum X with maximum Y and Z.
    int32_t corner = 7;
    if (n.Z > 0.0f)
        corner &= ~1;
    if (n.Y > 0.0f)
        corner &= ~2;
    if (n.X > 0.0f)
        corner &= ~4;
    pPlanes->NVertex[slot] = corner;
}

// The outcome of eight points against the six frustum planes.
tZQCullResult TestCorners(const zqvector* pCorners)
{
    int contained = 0;
    for (int plane = 0; plane < 6; ++plane)
    {
        const zqvector& n = s_Frustum.Planes.Normal[plane];
        int inside = 0;
        for (int k = 0; k < 8; ++k)
            if (Distance(n, pCorners[k]) < 0.0f)
                ++inside;
        // One plane with all eight corners outside is enough to reject. A box that is off screen
        // but not wholly outside any single plane ends as ZQCULL_SCISSORED, so that answer does
        // not prove visibility.
        if (inside == 0)
            return ZQCULL_CULLED;
        if (inside == 8)
            ++contained;
    }
    return contained == 6 ? ZQCULL_ONSCREEN : ZQCULL_SCISSORED;
}

// A partly visible set of corners that lies wholly between the near and far planes and inside the four guard
// planes needs no clipping.
tZQCullResult GuardBandRefine(tZQCullResult Result, const zqvector* pCorners, int32_t GuardPlanes)
{
    if (Result != ZQCULL_SCISSORED || GuardPlanes == 0 || s_Frustum.GuardBand == 0)
        return Result;
    // The negated comparison also refuses a NaN distance, leaving the box to be clipped.
    for (int plane : {4, 5, 6, 7, 8, 9})
        for (int k = 0; k < 8; ++k)
            if (!(Distance(s_Frustum.Planes.Normal[plane], pCorners[k]) < 0.0f))
                return Result;
    return ZQCULL_UNSCISSORED;
}

void BoxCorners(const msmatrix* pMatrix, const tZQCullBox* pBox, zqvector* pCorners)
{
    const float(*m)[4] = pMatrix->m44;
    const float dx = pBox->m_Max.X - pBox->m_Min.X;
    const float dy = pBox->m_Max.Y - pBox->m_Min.Y;
    const float dz = pBox->m_Max.Z - pBox->m_Min.Z;
    // The matrix columns scaled by the edge lengths are the box's world-space edges, so one point
    // transform and some additions give all eight corners. Corner 5 is p + a + c: maximum X and Z,
    // minimum Y. NVertex numbers corners differently, with X in bit 2.
    const zqvector a(m[0][0] * dx, m[1][0] * dx, m[2][0] * dx);
    const zqvector b(m[0][1] * dy, m[1][1] * dy, m[2][1] * dy);
    const zqvector c(m[0][2] * dz, m[1][2] * dz, m[2][2] * dz);
    zqvector p(0.0f);
    ZQVector_TransformCoord(&p, &pBox->m_Min, pMatrix);
    for (int k = 0; k < 8; ++k)
    {
        zqvector v = p;
        if (k & 1)
            v += a;
        if (k & 2)
            v += b;
        if (k & 4)
            v += c;
        v.pad = 0.0f;
        pCorners[k] = v;
    }
}
} // namespace

float tZQCullBox::GetMaxBound() const
{
    const float x = m_Max.X - m_Min.X;
    const float y = m_Max.Y - m_Min.Y;
    const float z = m_Max.Z - m_Min.Z;
    float best = x;
    if (y > best)
        best = y;
    if (z > best)
        best = z;
    return best;
}

void tZQCullBox::GetRotatedCullBox(const msmatrix* pWorldMatrix, zqvector* pVertices) const
{
    if (!ValidPointer(pWorldMatrix, "pWorldMatrix") || !ValidPointer(pVertices, "pVertices"))
        return;
    BoxCorners(pWorldMatrix, this, pVertices);
}

void ZQCull_BuildFrustumPlanes(const zqcamera* pCamera)
{
    const float width = static_cast<float>(__ZQScreen.Width);
    const float height = static_cast<float>(__ZQScreen.Height);
    zqvector right(0.0f), down(0.0f);
    // RightVector and DownVector are steps of one pixel, so scaling by the screen size spans the
    // whole view: at a width of 640, TopRight is TopVector plus 640 right steps.
    ZQVector_Scale(&right, &pCamera->RightVector, width);
    ZQVector_Scale(&down, &pCamera->DownVector, height);

    frustuminfo info;
    info.TopLeft = pCamera->TopVector;
    ZQVector_Add(&info.TopRight, &info.TopLeft, &right);
    ZQVector_Add(&info.BotLeft, &info.TopLeft, &down);
    ZQVector_Add(&info.BotRight, &info.BotLeft, &right);
    info.NearScale = 0.0f;
    info.FarScale = 0.0f;
    info.pCullPlanes = &s_Frustum.Planes;
    info.pCamera = pCamera;
    info.pVert = nullptr;
    info.GuardPlanes = 0;
    ZQCull_CreateFrustum(&info);
    // Slots 6 to 9 were not written for this camera, so the guard-band refinement has to stay off.
    s_Frustum.GuardBand = 0;
}

void ZQCull_CreateFrustum(const frustuminfo* pInfo)
{
    const zqcamera& camera = *pInfo->pCamera;
    zqvector eye = camera.Location;
    zqvector dir = camera.Direction;
    zqvector topLeft = pInfo->TopLeft, topRight = pInfo->TopRight;
    zqvector botLeft = pInfo->BotLeft, botRight = pInfo->BotRight;
    // The eye is mirrored as a point, the direction and corner vectors as directions without
    // translation.
    if (camera.bReflect)
    {
        ZQVector_TransformCoord(&eye, &camera.Location, &camera.Reflection);
        ZQVector_TransformNorm(&dir, &camera.Direction, &camera.Reflection);
        ZQVector_TransformNorm(&topLeft, &pInfo->TopLeft, &camera.Reflection);
        ZQVector_TransformNorm(&topRight, &pInfo->TopRight, &camera.Reflection);
        ZQVector_TransformNorm(&botLeft, &pInfo->BotLeft, &camera.Reflection);
        ZQVector_TransformNorm(&botRight, &pInfo->BotRight, &camera.Reflection);
    }

    zqcullplanes* planes = pInfo->pCullPlanes;
    int first = 0;
    if (!pInfo->GuardPlanes)
    {
        // The near normal faces back towards the eye, and any corner vector added to the eye gives
        // a point on that plane.
        zqvector normal = dir, through(0.0f);
        ZQVector_Neg(&normal);
        ZQVector_Add(&through, &eye, &topRight);
        SetPlane(planes, 4, normal, through);
        zqvector far(0.0f);
        ZQVector_Scale(&far, &dir, camera.FarPlane);
        ZQVector_Add(&through, &eye, &far);
        // With the eye at the origin, direction (0, 0, 1) and FarPlane 100, the offset is -100: a
        // point at Z 40 measures -60, inside, and one at Z 120 measures 20, outside.
        SetPlane(planes, 5, dir, through);
    }
    else
        first = 6;

    // The pairs follow slot order: left, right, top, bottom. The order within a pair sets the sign
    // of the cross product, so swapping two corners would turn that plane inside out.
    const zqvector* pairs[4][2] = {
        {&topLeft, &botLeft}, {&botRight, &topRight}, {&topRight, &topLeft}, {&botLeft, &botRight}};
    for (int i = 0; i < 4; ++i)
    {
        zqvector normal(0.0f);
        ZQVector_Cross(&normal, pairs[i][0], pairs[i][1]);
        ZQVector_Normalise(&normal);
        // A reflection turns the corners' winding round.
        if (camera.bReflect)
            ZQVector_Neg(&normal);
        // All four side planes meet at the eye, which therefore serves as the point on each.
        SetPlane(planes, first + i, normal, eye);
    }
}

zqcullfrustum* ZQCull_GetScreenPlanes()
{
    // This is the live frustum, not a copy: changes made through the pointer affect the tests that
    // follow.
    return &s_Frustum;
}

tZQCullResult ZQCull_BoxInFrustum(const msmatrix* pMatrix, const tZQCullBox* pBox, int32_t GuardPlanes)
{
    zqvector corners[8];
    BoxCorners(pMatrix, pBox, corners);
    return GuardBandRefine(TestCorners(corners), corners, GuardPlanes);
}

tZQCullResult ZQCull_NAABoxInFrustum(const msmatrix* pMatrix, const tZQCullBoxNAA* pBox, int32_t)
{
    if (pMatrix == ZQMatrix_GetUnity())
        return TestCorners(pBox->m_Vertex);
    zqvector corners[8];
    for (int k = 0; k < 8; ++k)
    {
        ZQVector_TransformCoord(&corners[k], &pBox->m_Vertex[k], pMatrix);
        corners[k].pad = 0.0f;
    }
    return TestCorners(corners);
}

tZQCullResult ZQCull_SphereInFrustum(const msmatrix* pMatrix, const tZQCullSphere* pSphere, int32_t)
{
    const bool unity = pMatrix == ZQMatrix_GetUnity();
    zqvector centre = pSphere->m_Centre;
    if (!unity)
        ZQVector_TransformCoord(&centre, &pSphere->m_Centre, pMatrix);
    float radius = pSphere->m_Radius;
    if (!unity && pSphere->m_Radius < 10000.0f)
    {
        // The radius measured along a diagonal carries the matrix's scale.
        const float s = std::sqrt(pSphere->m_Radius * pSphere->m_Radius / 3.0f);
        // The offset (s, s, s) is as long as the radius. For a radius of 3, s is about 1.732, and
        // a matrix that scales evenly by 2 gives a moved offset of length 6. Subtracting the moved
        // centre removes the translation.
        zqvector edge = pSphere->m_Centre, moved(0.0f), offset(0.0f);
        edge += zqvector(s, s, s);
        ZQVector_TransformCoord(&moved, &edge, pMatrix);
        ZQVector_Sub(&offset, &moved, &centre);
        radius = offset.Length();
    }
    int contained = 0;
    for (int plane = 0; plane < 6; ++plane)
    {
        const zqvector& n = s_Frustum.Planes.Normal[plane];
        const float d = n.X * centre.X + n.Y * centre.Y + n.Z * centre.Z + n.pad;
        // With a radius of 6, a distance of 7 is wholly outside and culls at once, -7 is wholly
        // inside this plane, and 2 straddles it.
        if (d > radius)
            return ZQCULL_CULLED;
        if (d < -radius)
            ++contained;
    }
    return contained == 6 ? ZQCULL_ONSCREEN : ZQCULL_SCISSORED;
}
