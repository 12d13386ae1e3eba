// Portal boxes ('WPTL', "Portal"): a culling volume for a room-like part of a scene, an axis-aligned box in the
// container's local space with flat polygons (doors, windows) through which its inside can be seen. It is visible
// while the camera is inside the box (bounds included), or when the box is in view and a portal that faces the
// camera shows on screen: one of its vertices inside the frustum, or failing that, something left of its polygon
// clipped against the four side planes and the far plane (the near plane is ignored).
//
// The tests share static work areas sized at load for the largest portal loaded so far, so a test claims no memory;
// they run one at a time on the main thread.
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQCull/ZQCull.h"
#include "ZQWorld/ZQWorldProcessAPI.h"

#include <cstdint>

class tZQWorldAPI_BBXPortal : public tZQAsset, public tZQWorldProcessAPI
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "Portal") {}
        tZQAsset* DoCreate(const char* pName) override { return new tZQWorldAPI_BBXPortal(pName); }
    };

    // A point p lies on the plane when Normal.p + D = 0.
    struct tPlane
    {
        zqvector Normal;
        float D;
    };

    struct tPortal
    {
        uint32_t m_Visible; // faced the camera at the last test
        tPlane m_Plane;
        long m_NumVertices;
        zqvector* m_pVertices; // local space
    };

    // Records asking for more are refused as damaged.
    static constexpr long MAX_PORTALS = 4096;
    static constexpr long MAX_PORTAL_VERTICES = 4096;

    static uint32_t TypeID() { return ZQAsset_FourCC("WPTL"); }
    static tType& GetAssetType();
    static void Initialise();

    explicit tZQWorldAPI_BBXPortal(const char* pName);
    // Frees the portal table and the vertex arrays.
    ~tZQWorldAPI_BBXPortal() override;

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    tZQWorldProcessAPI* GetProcessAPI() override { return this; }
    long DoGetSize() override;
    // The box, the portal count and the portals, each with its vertex count and vertices. A count below 0, a
    // portal with fewer than 3 vertices, counts the record cannot hold or a record that stops short are refused
    // and leave the asset as it was.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;

    long GetStackSize() override { return 1; }
    msmatrix* GetStack() override { return &m_Matrix; }
    tZQCullResult IsVisible(tZQCullResult Cull, zqcamera* pCamera) override;
    long Process(zqcamera*, tZQCullResult) override { return 1; }

    // The camera position in local space; 1 when it lies in the box (bounds included), else 0.
    unsigned long CameraInBox(const zqvector* pPos, zqvector& CamPosLocal) const;
    // pa - Ratio (pb - pa).
    static zqvector& ClipLine(zqvector& NewVert, const zqvector& pa, const zqvector& pb, float Ratio);
    // Clips the polygon in SrcVert (NumClippedPoints vertices) against the frustum's side and far planes, with
    // DstVert as the second buffer (both hold MaxPortalSize + 6 vertices). 1 with the result back in SrcVert and
    // its count in NumClippedPoints when at least three vertices are left, else 0.
    long ClipNGon(zqvector* SrcVert, zqvector* DstVert, long& NumClippedPoints) const;

    const tZQCullBox& GetBox() const { return m_Box; }
    long GetNumPortals() const { return m_NumPortals; }
    const tPortal& GetPortal(long Index) const { return m_pPortals[Index]; }
    static long GetMaxNumPortals() { return m_MaxNumPortals; }
    static long GetMaxPortalSize() { return m_MaxPortalSize; }
    static const zqvector* GetClipWorkArea() { return m_ClipNGonWorkArea; }

    msmatrix m_Matrix;

  private:
    void FreePortals();
    static void GrowWorkAreas();

    tZQCullBox m_Box;
    long m_NumPortals;
    tPortal* m_pPortals;

    static long m_MaxNumPortals;
    static long m_MaxPortalSize;
    static zqvector** m_WorldSpaceVerts;
    static zqvector* m_ClipNGonWorkArea;
};
