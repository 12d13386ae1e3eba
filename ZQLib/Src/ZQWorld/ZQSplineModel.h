// Spline models ('SPLM', "SplineModel"): sets of curves kept as data, each curve a chunk ('SPCH', "SplineChunk")
// holding its knots (a position, an in-vector and an out-vector each). Nothing evaluates or draws the curves; as a
// scene-graph object a spline model always reports itself culled, so a container carrying one processes neither it
// nor its inheriting children.
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQWorld/ZQWorldProcessAPI.h"

#include <cstdint>
#include <memory>

class tHvSplineModel : public tZQAssetReferenceable, public tZQWorldProcessAPI
{
  public:
    // Also the file layout of a knot: ten 32-bit words.
    struct tKnot
    {
        float m_PosX, m_PosY, m_PosZ;
        float m_InVecX, m_InVecY, m_InVecZ;
        float m_OutVecX, m_OutVecY, m_OutVecZ;
        uint32_t m_Flags;
    };
    static_assert(sizeof(tKnot) == 40, "a knot is ten words");

    class tSpline : public tZQAsset::tChunk
    {
      public:
        class tType : public tZQAsset::tChunk::tType
        {
          public:
            tType() : tZQAsset::tChunk::tType(static_cast<int32_t>(ZQAsset_FourCC("SPCH")), "SplineChunk") {}
            tZQAsset::tChunk* DoCreate(int32_t LocalID, tZQAsset& rParent) override
            {
                return new tSpline(LocalID, rParent);
            }
        };
        // Gives a referencing asset a chunk of its own that shares this chunk's knots.
        static constexpr unsigned long STARTREF_REQREFCHUNK = 7;

        tSpline(int32_t LocalID, tZQAsset& rParent);
        ~tSpline() override;

        const tZQAsset::tChunk::tType* GetType() const override;
        // Versions 0 and 1: the bounds, the knot count and the knots, which must fit the chunk.
        bool Load(tZQAssetFile& File, long Size, long Version) override;
        unsigned long StartReference(tZQAsset&, tZQAsset&, unsigned long) override { return STARTREF_REQREFCHUNK; }
        bool EndReference(tZQAsset& rAsset, unsigned long Flags, tZQAsset::tChunk* pRefChunk) override;
        // Frees the knots unless they are another chunk's.
        void Reset() override;
        void Preview(float& X, float& Y) override;
        long DoGetSize() override;

        zqvector m_BoundsMin;
        zqvector m_BoundsMax;
        uint32_t m_NumKnots;
        tKnot* m_pKnots;

      private:
        // Owns the knots with the chunks that share them: a chunk reloaded while references share its knots leaves
        // them their old knots rather than a freed array.
        std::shared_ptr<tKnot[]> m_Knots;
        // The knots are another chunk's (set when this chunk became its reference).
        bool m_bSharedKnots;
    };

    class tType : public tZQAsset::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pName) override { return new tHvSplineModel(pName); }

      private:
        tSpline::tType m_Chunk;
    };

    static uint32_t TypeID() { return ZQAsset_FourCC("SPLM"); }
    static tType& GetAssetType();
    static tSpline::tType& GetChunkType();
    static void Initialise();

    explicit tHvSplineModel(const char* pName);

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    tZQWorldProcessAPI* GetProcessAPI() override { return this; }
    long DoGetSize() override { return static_cast<long>(sizeof(tHvSplineModel)); }
    // The record (every version alike): flags, position, rotation, bounds and the number of splines announced.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Preview(float& X, float& Y) override;

    long GetStackSize() override { return 1; }
    msmatrix* GetStack() override { return &m_Matrix; }
    tZQCullResult IsVisible(tZQCullResult, zqcamera*) override { return ZQCULL_CULLED; }
    long Process(zqcamera*, tZQCullResult) override { return 0; }

    zqvector m_WorldPos;
    zqvector m_WorldRot;
    zqvector m_BoundsMin;
    zqvector m_BoundsMax;
    uint32_t m_Flags;
    uint32_t m_NumSplines;
    msmatrix m_Matrix;
};
