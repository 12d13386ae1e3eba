/*
 * Builds, loads and tests the box and sphere culling volumes. Initialise registers a type with the
 * asset pool, a new volume starts with no extent at the origin, and StartLoad fills in its shape
 * from the record. The shape stays in local space: IsVisible passes it to the cull test together
 * with m_Matrix, which places it.
 */
#include "ZQWorld/ZQWorldVolumes.h"

#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"

namespace
{
void SetIdentity(msmatrix* pMatrix)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pMatrix->m44[r][c] = r == c ? 1.0f : 0.0f;
}
} // namespace

// ---- Boxes -----------------------------------------------------------------------------------------------------

tZQWorldAPI_BoundingBox::tType& tZQWorldAPI_BoundingBox::GetAssetType()
{
    // Constructed on the first call, so registration does not depend on the order in which source
    // files initialise their statics.
    static tType s_Type;
    return s_Type;
}

void tZQWorldAPI_BoundingBox::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

// m_Result stays ZQCULL_UNDEFINED until the first IsVisible call.
tZQWorldAPI_BoundingBox::tZQWorldAPI_BoundingBox(const char* pName) : tZQAsset(pName), m_Result(ZQCULL_UNDEFINED)
{
    SetIdentity(&m_Matrix);
    m_Box.m_Min = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    m_Box.m_Max = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
}

bool tZQWorldAPI_BoundingBox::StartLoad(tZQAssetFile& File, long, long)
{
    float v[6];
    if (!File.Get32s(v, 6))
    {
        ZQASSERTF(false, ("Bounding box '%s' ends before its record does", GetName()));
        tZQAssetErr::Set("bounding box record too short");
        return false;
    }
    // Words 1 2 3 4 5 6 give the corners (1, 2, 3) and (4, 5, 6).
    m_Box.m_Min = zqvector(v[0], v[1], v[2], 0.0f);
    m_Box.m_Max = zqvector(v[3], v[4], v[5], 0.0f);
    return true;
}

tZQCullResult tZQWorldAPI_BoundingBox::IsVisible(tZQCullResult, zqcamera*)
{
    m_Result = ZQCull_BoxInFrustum(&m_Matrix, &m_Box, 1);
    return m_Result;
}

// ---- Spheres ---------------------------------------------------------------------------------------------------

tZQWorldAPI_BoundingSphere::tType& tZQWorldAPI_BoundingSphere::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQWorldAPI_BoundingSphere::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQWorldAPI_BoundingSphere::tZQWorldAPI_BoundingSphere(const char* pName) : tZQAsset(pName)
{
    SetIdentity(&m_Matrix);
    m_Sphere.m_Centre = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    m_Sphere.m_Radius = 0.0f;
}

bool tZQWorldAPI_BoundingSphere::StartLoad(tZQAssetFile& File, long, long)
{
    float v[4];
    // Read into a local array first, so a failed read leaves the previous sphere intact.
    if (!File.Get32s(v, 4))
    {
        ZQASSERTF(false, ("Bounding sphere '%s' ends before its record does", GetName()));
        tZQAssetErr::Set("bounding sphere record too short");
        return false;
    }
    m_Sphere.m_Centre = zqvector(v[0], v[1], v[2], 0.0f);
    m_Sphere.m_Radius = v[3];
    return true;
}

tZQCullResult tZQWorldAPI_BoundingSphere::IsVisible(tZQCullResult, zqcamera*)
{
    // Unlike the box, the sphere keeps no copy of its result.
    return ZQCull_SphereInFrustum(&m_Matrix, &m_Sphere, 0);
}
