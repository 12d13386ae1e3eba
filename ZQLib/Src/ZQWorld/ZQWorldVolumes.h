// Culling volumes: objects that a container carries when it draws nothing of its own, whose visibility test
// decides whether the container's sub-tree is processed. The box ('WBOX', "BoundingBoX") asks for the guard-band
// refinement and so may answer ZQCULL_UNSCISSORED; the sphere ('WSPH', "BoundingSphere") never does. Both test
// against the current view frustum whatever the state handed down; the container writes their matrix.
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQCull/ZQCull.h"
#include "ZQWorld/ZQWorldProcessAPI.h"

class tZQWorldAPI_BoundingBox : public tZQAsset, public tZQWorldProcessAPI
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "BoundingBoX") {}
        tZQAsset* DoCreate(const char* pName) override { return new tZQWorldAPI_BoundingBox(pName); }
    };

    static uint32_t TypeID() { return ZQAsset_FourCC("WBOX"); }
    static tType& GetAssetType();
    static void Initialise();

    // An identity matrix and an empty box at the origin until the record or the container writes them.
    explicit tZQWorldAPI_BoundingBox(const char* pName);

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    tZQWorldProcessAPI* GetProcessAPI() override { return this; }
    long DoGetSize() override { return static_cast<long>(sizeof(tZQWorldAPI_BoundingBox)); }
    // The minimum and the maximum corner (six floats); a shorter record is refused and changes nothing.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;

    long GetStackSize() override { return 1; }
    msmatrix* GetStack() override { return &m_Matrix; }
    // The box under its matrix against the frustum and its guard band; the result is kept.
    tZQCullResult IsVisible(tZQCullResult ParentCullState, zqcamera* pCamera) override;
    long Process(zqcamera*, tZQCullResult) override { return 1; }

    tZQCullBox& GetBoundBox() { return m_Box; }
    tZQCullResult GetResult() const { return m_Result; }

    msmatrix m_Matrix;
    tZQCullBox m_Box;
    tZQCullResult m_Result;
};

class tZQWorldAPI_BoundingSphere : public tZQAsset, public tZQWorldProcessAPI
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "BoundingSphere") {}
        tZQAsset* DoCreate(const char* pName) override { return new tZQWorldAPI_BoundingSphere(pName); }
    };

    static uint32_t TypeID() { return ZQAsset_FourCC("WSPH"); }
    static tType& GetAssetType();
    static void Initialise();

    explicit tZQWorldAPI_BoundingSphere(const char* pName);

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    tZQWorldProcessAPI* GetProcessAPI() override { return this; }
    long DoGetSize() override { return static_cast<long>(sizeof(tZQWorldAPI_BoundingSphere)); }
    // The centre (three floats) and the radius.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;

    long GetStackSize() override { return 1; }
    msmatrix* GetStack() override { return &m_Matrix; }
    tZQCullResult IsVisible(tZQCullResult ParentCullState, zqcamera* pCamera) override;
    long Process(zqcamera*, tZQCullResult) override { return 1; }

    msmatrix m_Matrix;
    tZQCullSphere m_Sphere;
};
