// Culling: the view frustum of the current camera as planes in world space, and tests of bounding volumes against
// it (an axis-aligned box under a world matrix, a box given by its eight corners, a sphere).
//
// A plane is its unit normal (X, Y, Z) and offset (W), normals pointing out of the frustum: a point p lies outside
// when N.p + W > 0 and inside when N.p + W < 0 (a point on the plane counts as outside). Slots 0 to 3 are the
// left, right, top and bottom planes, 4 the near and 5 the far plane, 6 to 9 the guard-band planes. The camera
// builds the frustum without a guard band (GuardBand 0); a frustum given one lets the box test answer
// ZQCULL_UNSCISSORED. Main thread only.
#pragma once

#include "ZQMatrix/ZQMatrix.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

struct zqcamera;

// Bit values, so that callers can keep a parent's result as a mask.
enum tZQCullResult
{
    ZQCULL_UNDEFINED = 0,
    ZQCULL_CULLED = 1,
    ZQCULL_SCISSORED = 2,   // partly on screen: drawn with clipping
    ZQCULL_UNSCISSORED = 4, // within the guard band
    ZQCULL_ONSCREEN = 8,
};

// An axis-aligned box in object space.
class tZQCullBox
{
  public:
    zqvector m_Min;
    zqvector m_Max;

    tZQCullBox() = default;
    tZQCullBox(const tZQCullBox&) = default;
    tZQCullBox& operator=(const tZQCullBox&) = default;

    // The largest of the three edge lengths.
    float GetMaxBound() const;
    // The eight world-space corners under the matrix: corner k adds the X edge when bit 0 is set, the Y edge for
    // bit 1 and the Z edge for bit 2 to the transformed minimum.
    void GetRotatedCullBox(const msmatrix* pWorldMatrix, zqvector* pVertices) const;
};

// An arbitrarily oriented box given by its corners.
struct tZQCullBoxNAA
{
    zqvector m_Vertex[8];
};

struct tZQCullSphere
{
    zqvector m_Centre;
    float m_Radius;
};

struct zqcullplanes
{
    zqvector Normal[10];
    // The box corner lying furthest against the plane's normal (bit 2 maximum X, bit 1 maximum Y, bit 0 maximum
    // Z): a bit is set exactly where the normal's component is not positive.
    int32_t NVertex[10];
};

struct zqcullfrustum
{
    zqcullplanes Planes;
    zqvector Vert[8][2];
    int32_t GuardBand; // 0: none
};

// The frustum builder's parameters: the corner directions from the eye (through the near-plane corners), the
// planes to write, the camera, and whether to write the four side planes into the guard slots only.
struct frustuminfo
{
    zqvector TopLeft;
    zqvector TopRight;
    zqvector BotLeft;
    zqvector BotRight;
    float NearScale;
    float FarScale;
    zqcullplanes* pCullPlanes;
    const zqcamera* pCamera;
    zqvector* pVert;
    int32_t GuardPlanes;
};

// Rebuilds the current frustum from a camera whose matrices and screen vectors are up to date.
void ZQCull_BuildFrustumPlanes(const zqcamera* pCamera);
void ZQCull_CreateFrustum(const frustuminfo* pInfo);
zqcullfrustum* ZQCull_GetScreenPlanes();

// pMatrix is the object's world matrix; the engine's unity matrix (ZQMatrix_GetUnity, compared by address) skips
// the transforms of the corner and sphere tests. GuardPlanes asks the box test for the guard-band refinement: with
// a guard band, a box that would be ZQCULL_SCISSORED but lies wholly inside the near, far and four guard planes is
// ZQCULL_UNSCISSORED. The other tests do not refine.
tZQCullResult ZQCull_BoxInFrustum(const msmatrix* pMatrix, const tZQCullBox* pBox, int32_t GuardPlanes);
tZQCullResult ZQCull_NAABoxInFrustum(const msmatrix* pMatrix, const tZQCullBoxNAA* pBox, int32_t GuardPlanes);
// A radius of 10000 or more is taken as it is, unscaled by the matrix.
tZQCullResult ZQCull_SphereInFrustum(const msmatrix* pMatrix, const tZQCullSphere* pSphere, int32_t GuardPlanes);
