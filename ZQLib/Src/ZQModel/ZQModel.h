// The model asset ('MDL\0', "Model"): a header (instancing, flags, shadow model, permissions, a pre-built matrix
// stack) and typed chunks: bounds, LODs, meshes, vertex data, weights, info and an R-tree. At the end of the load
// the model numbers its LODs, claims its matrix stacks and finds its bounds; each frame it picks a LOD by distance
// and queues its meshes into the render sort bins (ZQBinSort.h). A reference of a model shares or copies each
// chunk by the reference flags.
//
// Model files are read in the console's big-endian order; files written in the other order are swapped on load.
// Every count read from a file is checked against the bytes present: a model whose header or LOD chunks do not
// add up is refused (it stays invalid, nothing half-built is drawn).
//
// tZQModel holds the shared half; tWIIModel (below) is the console's concrete model.
#pragma once

#include "ZQAsset/Debug/ZQAssetDebug.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQAsset/ZQAssetTypeIDs.h"
#include "ZQCull/ZQCull.h"
#include "ZQLight/ZQLight.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQVector/ZQVector.h"
#include "ZQWorld/ZQWorldProcessAPI.h"

#include <cstdint>

class tZQMaterial;
class tZQSkeleton;
class tWIILight;
struct zqcamera;

class tZQModel : public tZQAssetReferenceable, public tZQWorldProcessAPI, public tZQSortBinAPI
{
  public:
    class tLOD;
    class tMesh;
    class tData;

    // ---- Flags -----------------------------------------------------------------------------------------------
    enum : uint32_t
    {
        MODELFLAG_NOTSHADOWED = 0x1,
        MODELFLAG_NOTRENDERABLE = 0x2,
        MODELFLAG_CANUSESELFASSHADOW = 0x4,
        MODELFLAG_XRAYALPHA = 0x8,
        MODELFLAG_MULTIPLEINSTANCE = 0x40,
        MODELFLAG_BILLBOARD = 0x80,
        MODELFLAG_COLLISION = 0x100,
        MODELFLAG_STENCILED = 0x200,
        MODELFLAG_STENCILED_NODRAW = 0x400,
        MODELFLAG_CONSIDER_SOFTCLIP = 0x800,
        MODELFLAG_RECEIVES_SHADOW = 0x1000,
        MODELFLAG_CASTS_SHADOW = 0x2000,
        MODELFLAG_COLORMODIFIER = 0x4000,
        MODELFLAG_INSTANCE_COLOUR = MODELFLAG_COLORMODIFIER, // the model has an instance colour
        MODELFLAG_COLLISION_EDGES = 0x20000,
    };
    // Reference flags.
    enum : unsigned long
    {
        REF_OWN_MORPH = 0x04,
        REF_MODIFY_VERTS = 0x02,
        REF_OWN_INSTANCES = 0x10,
        REF_SHARE_STACKS = 0x80,
        REF_SHADOW = 0x81,
    };
    enum tShadowQuality
    {
        SHADOW_QUALITY_LOW = 0,
        SHADOW_QUALITY_MEDIUM = 1,
        SHADOW_QUALITY_HIGH = 2,
        SHADOW_QUALITY_HIGHEST = 3,
    };
    // Instance streams.
    enum : int8_t
    {
        POSITION = 0,
        MATRIX = 1,
        UVOFFSET = 2,
        UVSCALE = 3,
        COLOURMOD = 4,
        PICKING = 5,
        CUSTOM = 6,
        INSTANCED_MAX = 7,
        INSTANCED_END = -128,
    };
    static constexpr int MAX_VERSION = 7;
    static constexpr int MAX_INSTANCE_STREAMS = 64;
    static const int32_t s_InstancedStreamSizes[INSTANCED_MAX];

    // ---- Bounds chunk ('BND\0', unique ID 1) --------------------------------------------------------------------
    class tBounds : public tZQAsset::tChunk
    {
      public:
        static int32_t TypeID() { return static_cast<int32_t>(ZQAsset_FourCC("BND ") & 0xFFFFFF00u); }
        tBounds(int32_t UniqueID, tZQAsset& rParent);
        const tType* GetType() const override;
        bool Load(tZQAssetFile& File, long Size, long Version) override;
        unsigned long StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags) override;
        bool EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk) override;
        long DoGetSize() override { return 160; }
        // The asset browser's text of the box and sphere, and the box turning about its centre.
        void Preview(float& X, float& Y) override;

        const tZQCullBox& GetCullBox() const { return m_Box; }
        tZQCullSphere GetCullSphere() const { return {m_Centre, m_Radius}; }
        const tZQCullBox& GetGroupCullBox() const { return m_GroupBox; }
        tZQCullSphere GetGroupCullSphere() const { return {m_GroupCentre, m_GroupRadius}; }
        const zqvector& GetCentre() const { return m_Centre; }
        float GetMaxRadius() const { return m_MaxRadius; }
        float GetVolumePadding() const { return m_VolumePadding; }
        uint8_t GetFlags() const { return m_Flags; }

        tZQCullBox m_Box;      // m_Min, m_Max
        tZQCullBox m_GroupBox; // group minimum and maximum
        zqvector m_Centre;
        float m_Radius;
        zqvector m_GroupCentre;
        float m_GroupRadius;
        float m_MaxRadius;
        float m_VolumePadding;
        uint8_t m_Flags;
    };

    // ---- LOD chunk ('LOD\0') -------------------------------------------------------------------------------------
    class tLOD : public tZQAsset::tChunk
    {
      public:
        struct tGroupInfo
        {
            tData* m_pData;
            int32_t* m_IndexRange; // m_MaxGroups ranges
        };
        static int32_t TypeID() { return static_cast<int32_t>(ZQAsset_FourCC("LOD ") & 0xFFFFFF00u); }
        // More meshes or group words than this in one LOD are refused.
        static constexpr int32_t MAX_MESHES = 4096;

        tLOD(int32_t UniqueID, tZQAsset& rParent);
        ~tLOD() override;
        const tType* GetType() const override;
        void Reset() override;
        bool Load(tZQAssetFile& File, long Size, long Version) override;
        unsigned long StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags) override;
        bool EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk) override;
        long DoGetSize() override;
        void Preview(float& X, float& Y) override;

        long GetLODNum() const { return m_LODNum; }
        void SetLODNum(long n) { m_LODNum = static_cast<int32_t>(n); }
        float GetDistance() const { return m_Distance; }
        tZQSkeleton* GetSkel() const { return m_pSkeleton; }
        long GetNumMeshes() const { return m_NumMeshes; }
        tMesh* GetMesh(long i) const;
        // The index ranges of that chunk's group record, or null.
        const int32_t* GetGroupRanges(const tData* pData) const;
        long GetMaxGroups() const { return m_MaxGroups; }
        long GetNumDataChunks() const { return m_NumDataChunks; }
        void SetMeshes(long Count, tMesh* const* ppMeshes);
        // Rebuilds the group records from a list of data chunks: each takes the record of that chunk in LOD
        // LODNumber of the chunk's own model, widened to the largest group count found (the added ranges empty); a
        // chunk without a record gets empty ranges.
        void UpdateDataChunkInfo(tData* const* ppData, long Count, long LODNumber);
        // Group records of its own that name another model's vertex data name rModel's own chunk of the same ID
        // instead, where rModel has one.
        void UseOwnData(tZQAsset& rModel);

      private:
        void FreeGroups();
        int32_t m_LODNum;
        float m_Distance;
        tZQSkeleton* m_pSkeleton;
        int32_t m_NumMeshes;
        tMesh** m_ppMeshes;
        int32_t m_MaxGroups;
        int32_t m_NumDataChunks;
        tGroupInfo* m_pGroupInfo;
        int32_t* m_pGroupRanges; // every record's ranges in one block
        bool m_bSharedGroups;
    };

    // ---- Collision data of one mesh --------------------------------------------------------------------------
    class tCollision
    {
      public:
        static constexpr int32_t MAX_POLYS = 16384;
        static constexpr int32_t MAX_EDGES = 16384;
        static constexpr int32_t MAX_REMAP = 16384;

        struct tPoly
        {
            zqvector m_Normal;
            float m_D;
            zqvector m_pVert[3];
            void Init(const zqvector& a, const zqvector& b, const zqvector& c);
            const zqvector& GetNormal() const { return m_Normal; }
            const zqvector& GetVertex(long i) const { return m_pVert[i]; }
        };
        struct tEdge
        {
            const zqvector* m_pVert[2];
            void Init(const zqvector* p, const zqvector* q)
            {
                m_pVert[0] = p;
                m_pVert[1] = q;
            }
        };

        tCollision(bool bEdges);
        ~tCollision();
        tCollision(const tCollision&) = delete;
        tCollision& operator=(const tCollision&) = delete;

        long GetNumPolys() const { return m_NumPolys; }
        const tPoly* GetPoly(long i) const { return i >= 0 && i < m_NumPolys ? &m_pPolyData[i] : nullptr; }
        long GetNumEdges() const { return m_NumEdges; }
        const tEdge* GetEdge(long i) const { return i >= 0 && i < m_NumEdges ? &m_pEdgeData[i] : nullptr; }
        bool HasEdges() const { return m_pEdgeData != nullptr; }
        const int32_t* GetRemap() const { return m_RTreeRemap; }
        long GetRemapCount() const { return static_cast<long>(m_RTreeRemapCount); }

        int32_t m_NumPolys;
        tPoly* m_pPolyData;
        int32_t m_NumEdges;
        int32_t m_MaxEdges;
        tEdge* m_pEdgeData;
        int32_t* m_RTreeRemap;
        uint32_t m_RTreeRemapCount;
        uint32_t m_RTreeRemapPoly;
        bool m_bReportedPolys;
        bool m_bReportedEdges;
        bool m_bReportedRemap;
    };

    // ---- Mesh chunk ('MESH'), the shared half --------------------------------------------------------------------
    class tMesh : public tZQAsset::tChunk
    {
      public:
        enum tSortType
        {
            SORT_NONE = 0,
            SORT_MATERIAL = 1,
            SORT_DISTANCE = 2,
            SORT_DISTMAT = 3,
            SORT_LIGHT = 4,
        };
        static constexpr int MAX_SORT_BINS = 8;
        static constexpr int MAX_DATA_IDS = 16;
        static int32_t TypeID() { return static_cast<int32_t>(ZQAsset_FourCC("MESH")); }

        struct tDataID
        {
            tData* m_pData;
            int16_t m_Offset;
            uint8_t m_IndexSize; // bytes of explicit index per vertex, 0 = implied
            uint16_t m_Platform; // bit n: platform n
        };

        tMesh(int32_t UniqueID, tZQAsset& rParent);
        ~tMesh() override;
        const tType* GetType() const override;
        void Reset() override;
        bool Load(tZQAssetFile& File, long Size, long Version) override;
        // Shared; the console mesh decides its own copies.
        unsigned long StartReference(tZQAsset&, tZQAsset&, unsigned long) override { return 1; }
        bool EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk) override;
        // The asset browser's picture of the mesh alone, with its statistics; nothing for a model that is not
        // drawn.
        void Preview(float& X, float& Y) override;
        // The browser's row "Display Mesh", which opens the model viewer on this mesh.
        void DebugSelectChunk(tZQAssetDebugList& rList) override;

        virtual void SetSortBin(long Bin) { m_SortBin = static_cast<int32_t>(Bin); }
        virtual void ChangeMaterial(tZQMaterial& rMaterial);
        virtual bool IsShadow() const { return false; }
        virtual void Plot(tZQModel*) {}

        tZQMaterial* GetMaterial() const { return m_pMaterial; }
        void SetMaterial(tZQMaterial* pMaterial) { m_pMaterial = pMaterial; }
        long GetSortBin() const { return m_SortBin; }
        tSortType GetSortType() const;
        void ResetSort();
        float GetBiasSort() const { return m_BiasSort; }
        long GetBiasZ() const { return m_BiasZ; }
        bool GetVisibility() const { return m_Visible; }
        void SetVisibility(bool b) { m_Visible = b; }
        tData* GetDataChunk(long i) const { return i >= 0 && i < MAX_DATA_IDS ? m_DataIDs[i].m_pData : nullptr; }
        const tDataID& GetDataID(long i) const { return m_DataIDs[i]; }
        long GetNumPoints() const { return m_TotalNumPoints; }
        long GetNumPrims() const { return m_NumPrims; }
        const tZQCullBox& GetBounds() const { return m_Bounds; }
        long GetNumNormIndices() const { return m_NumNormIndices; }
        long GetNumImpliedIndices() const { return m_NumImpliedIndices; }
        long GetNormIndexStride() const { return m_NormIndexStride; }
        long GetImpliedIndexStride() const { return m_ImpliedIndexStride; }

        // The mesh sort table (class-wide).
        static void SetNumSortBins(long n);
        static long GetNumSortBins() { return m_NumSortBins; }
        static void SetSortType(long Bin, tSortType Type);
        static tSortType GetBinSortType(long Bin);

        // Collision building: the console mesh calls these while it reads its primitives.
        void CollisionInit(uint32_t ModelFlags);
        void CollisionPrimInit(long Prim, long Type);
        void CollisionAddPoint(const zqvector* pPoint, bool bFlip);
        void CollisionEnd();
        void CollisionDestroy();
        void CollisionDestroyRemapTable();
        tCollision* GetCollisionData() const { return m_pCollision; }

        tZQMaterial* m_pMaterial;
        tZQCullBox m_Bounds;
        int32_t m_TotalNumPoints;
        int32_t m_NumPrims;
        int32_t m_BiasZ;
        float m_BiasSort;
        int32_t m_MeshPolys;
        int32_t m_NumDegens;
        int32_t m_TotalPolys;
        tDataID m_DataIDs[MAX_DATA_IDS];
        tCollision* m_pCollision;
        bool m_bSharedCollision;
        int8_t m_NumNormIndices;
        int8_t m_NumImpliedIndices;
        int8_t m_NormIndexStride;
        int8_t m_ImpliedIndexStride;
        bool m_Visible;
        int32_t m_SortBin;

      private:
        static int32_t m_NumSortBins;
        static tSortType m_SortType[MAX_SORT_BINS];
        // The collision build state, shared by all meshes (one model loads at a time).
        static zqvector s_LastTwo[2];
        static int32_t s_Index;
        static int32_t s_CollisionPrimType;
    };

    // ---- Vertex data chunk ('DATA'), the shared header -----------------------------------------------------------
    class tData : public tZQAsset::tChunk
    {
      public:
        enum tStreamType : int8_t
        {
            DATA_NONE = 0,
            DATA_POSXYZ = 1,
            DATA_NORMXYZ = 2,
            DATA_RGBA = 3,
            DATA_UV = 4,
            DATA_BUMPMATRIX = 5,
            DATA_TANXYZFLIP = 6,
            DATA_MAX = 7,
            DATA_END = -128,
        };
        enum : int32_t
        {
            FLAG_EDITABLE = 0x1,
            FLAG_KEYFRAMED = 0x2,
            FLAG_DELTAMORPHED = 0x4,
        };
        static constexpr int MAX_STREAMS = 16;
        static int32_t TypeID() { return static_cast<int32_t>(ZQAsset_FourCC("DATA")); }
        // 32-bit words of each stream type in a file record.
        static const int32_t s_StreamWords[DATA_MAX];

        tData(int32_t UniqueID, tZQAsset& rParent);
        const tType* GetType() const override;
        void Reset() override;
        // The header; the records that follow are the console half's, and are skipped here.
        bool Load(tZQAssetFile& File, long Size, long Version) override;
        // A copy for references that edit vertices (0x02) or morph on their own (0x04), else shared; the console
        // half decides its own.
        unsigned long StartReference(tZQAsset&, tZQAsset&, unsigned long Flags) override
        {
            return (Flags & (REF_MODIFY_VERTS | REF_OWN_MORPH)) != 0 ? 7 : 1;
        }
        bool EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk) override;
        // The asset browser's text: the point and stream counts and each stream's type.
        void Preview(float& X, float& Y) override;

        // The swap description of one record for tZQAssetFile::GetMix, in a class-wide buffer the next call
        // overwrites; null when a stream type is out of range.
        const signed char* GetMix() const;

        bool IsEditable() const { return (m_ChunkFlags & FLAG_EDITABLE) != 0; }
        bool IsKeyFramed() const { return (m_ChunkFlags & FLAG_KEYFRAMED) != 0; }
        bool IsDeltaMorphed() const { return (m_ChunkFlags & FLAG_DELTAMORPHED) != 0; }
        long GetStreamType(long i) const
        {
            return i >= 0 && i < MAX_STREAMS ? m_Streams[i] : static_cast<long>(DATA_END);
        }
        long GetNumStreams() const { return m_NumStreams; }
        long GetNumPoints() const { return m_NumPoints; }
        long GetStride() const { return m_Stride; }
        long GetWeightID() const { return m_WeightID; }

        int32_t m_ChunkFlags;
        int32_t m_WeightID;
        int32_t m_Stride;
        int32_t m_NumPoints;
        int32_t m_NumStreams;
        int8_t m_Streams[MAX_STREAMS];
    };

    // ---- Weights chunk ('WGHT') ----------------------------------------------------------------------------------
    struct tZQVertexWeight
    {
        int32_t m_NumBones;
        int32_t* m_BoneIndex;
        float* m_Weight;
    };
    class tWeight : public tZQAsset::tChunk
    {
      public:
        static constexpr int32_t MAX_BONES_PER_VERT = 32;
        static int32_t TypeID() { return static_cast<int32_t>(ZQAsset_FourCC("WGHT")); }
        tWeight(int32_t UniqueID, tZQAsset& rParent);
        ~tWeight() override;
        const tType* GetType() const override;
        void Reset() override;
        // Refuses (nothing kept) a vertex with more than 32 bones, a negative bone index after the root offset, or
        // counts the payload cannot hold.
        bool Load(tZQAssetFile& File, long Size, long Version) override;
        unsigned long StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags) override;
        bool EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk) override;
        long DoGetSize() override;
        void Preview(float& X, float& Y) override;

        const tZQVertexWeight* GetVertWeight(long i) const;
        long GetNumVerts() const { return m_NumVerts; }
        long GetMaxWeights() const { return m_MaxWeightsPerBone; }

      private:
        int32_t m_MaxWeightsPerBone;
        int32_t m_NumVerts;
        tZQVertexWeight* m_Verts;
        uint8_t* m_pData;
        bool m_bShared;
    };

    // ---- Info chunk ('INFO') -------------------------------------------------------------------------------------
    class tInfo : public tZQAsset::tChunk
    {
      public:
        static int32_t TypeID() { return static_cast<int32_t>(ZQAsset_FourCC("INFO")); }
        tInfo(int32_t UniqueID, tZQAsset& rParent);
        ~tInfo() override;
        const tType* GetType() const override;
        void Reset() override;
        bool Load(tZQAssetFile& File, long Size, long Version) override;
        unsigned long StartReference(tZQAsset&, tZQAsset&, unsigned long) override { return 1; }
        void Preview(float& X, float& Y) override;

        const char* GetDate() const { return m_pDate; }
        const char* GetTime() const { return m_pTime; }
        const char* GetUserName() const { return m_pUserName; }
        const char* GetExporter() const { return m_pExporter; }
        const char* GetVersion() const { return m_pVersion; }
        const char* GetComment() const { return m_pComment; }

      private:
        char* m_pData;
        const char* m_pDate;
        const char* m_pTime;
        const char* m_pUserName;
        const char* m_pExporter;
        const char* m_pVersion;
        const char* m_pComment;
    };

    // ---- R-tree chunk ('RTRE') -----------------------------------------------------------------------------------
    struct tRTreeRecord
    {
        float m_MinX, m_MinY, m_MinZ;
        uint32_t m_Index; // bits 24..31 mesh of LOD 0, bits 0..15 triangle; 0xFFFFFFFF once dropped
        float m_MaxX, m_MaxY, m_MaxZ;
        uint16_t m_SiblingIndex;
        uint16_t m_FirstChildIndex;
    };
    class tRTree : public tZQAsset::tChunk
    {
      public:
        static int32_t TypeID() { return static_cast<int32_t>(ZQAsset_FourCC("RTRE")); }
        tRTree(int32_t UniqueID, tZQAsset& rParent);
        ~tRTree() override;
        const tType* GetType() const override;
        void Reset() override;
        bool Load(tZQAssetFile& File, long Size, long Version) override;
        unsigned long StartReference(tZQAsset&, tZQAsset&, unsigned long) override { return 7; }
        bool EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk) override;
        long DoGetSize() override;
        void Preview(float& X, float& Y) override;

        // Renumbers the records of one mesh after degenerate triangles were dropped: Table[t] is triangle t's new
        // number, -1 when it was dropped.
        void Remap(long Mesh, const int32_t* pTable, long Count);

        uint32_t GetFlags() const { return m_Flags; }
        uint32_t GetRootIndex() const { return m_RootIndex; }
        long GetRecordCount() const { return static_cast<long>(m_RecordCount); }
        const tRTreeRecord* GetRecord(long i) const;

      private:
        uint32_t m_Flags;
        uint32_t m_RootIndex;
        uint32_t m_RecordCount;
        tRTreeRecord* m_pRecords;
        bool m_bShared;
    };

    // ---- The asset type ------------------------------------------------------------------------------------------
    class tType : public tZQAsset::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pName) override;

      private:
        template <class T> class tChunkTypeT : public tZQAsset::tChunk::tType
        {
          public:
            tChunkTypeT(const char* pName) : tZQAsset::tChunk::tType(T::TypeID(), pName) {}
            tZQAsset::tChunk* DoCreate(int32_t LocalID, tZQAsset& rParent) override { return new T(LocalID, rParent); }
        };
        tChunkTypeT<tBounds> m_Bounds{"Bounding Box"};
        tChunkTypeT<tLOD> m_LOD{"LOD"};
        tChunkTypeT<tWeight> m_Weights{"Weights"};
        tChunkTypeT<tInfo> m_Info{"Info"};
        tChunkTypeT<tRTree> m_RTree{"RTree"};
        // The vertex-data and mesh chunks are the console's forms (WIIModelData.h), made in their own files.
        class tWIIChunkType : public tZQAsset::tChunk::tType
        {
          public:
            typedef tZQAsset::tChunk* (*tCreate)(int32_t LocalID, tZQAsset& rParent);
            tWIIChunkType(int32_t ID, const char* pName, tCreate pCreate)
                : tZQAsset::tChunk::tType(ID, pName), m_pCreate(pCreate)
            {
            }
            tZQAsset::tChunk* DoCreate(int32_t LocalID, tZQAsset& rParent) override
            {
                return m_pCreate(LocalID, rParent);
            }

          private:
            tCreate m_pCreate;
        };
        tWIIChunkType m_Data{tData::TypeID(), "Vertex Data", &CreateWIIData};
        tWIIChunkType m_Mesh{tMesh::TypeID(), "Mesh", &CreateWIIMesh};
    };

    static uint32_t TypeID() { return ZQAssetTypeID::Model; }
    static tZQAsset::tType& GetAssetType();
    static tZQAsset::tChunk* CreateWIIData(int32_t LocalID, tZQAsset& rParent);
    static tZQAsset::tChunk* CreateWIIMesh(int32_t LocalID, tZQAsset& rParent);
    // The chunk of that ID and type that a chunk's payload names, created when it is not loaded yet. A chunk left
    // from an earlier load of the asset, which this load has not reached, is emptied and kept: the loader deletes
    // the chunks a reload does not reach, and the one named here must outlive the load.
    static tZQAsset::tChunk* ResolveChunk(tZQAsset& rModel, int32_t ID, int32_t ChunkType);
    // Registers the model and skeleton types with the pool (once).
    static void Initialise();
    // A loaded model of that name in the current group, no creation; no reference is kept for the caller.
    static tZQModel* Find(const char* pName);

    explicit tZQModel(const char* pName = "");
    ~tZQModel() override;

    // ---- Asset slots ----
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    tZQWorldProcessAPI* GetProcessAPI() override { return this; }
    void Reset() override;
    long DoGetSize() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool EndLoad(bool ErrorOccured) override;
    // Valid only when the load built the LOD table and stacks.
    void Finalise() override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    bool EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured) override;
    bool LoadReferenceData(tZQAssetFile& File, long SetWord) override;

    // ---- Process and sort-bin slots ----
    long GetStackSize() override { return m_StackSize; }
    msmatrix* GetStack() override { return m_pMatrixStack; }
    msmatrix* GetPreBuiltStack() override { return m_bPreBuiltStack ? m_pMatrixStack : nullptr; }
    tZQCullResult IsVisible(tZQCullResult Result, zqcamera* pCamera) override;
    long Process(zqcamera* pCamera, tZQCullResult Result) override;
    tZQAsset* GetAsset() override { return this; }
    long GetHighOrderSort(void* pParam, int16_t& rHighOrder) override;
    void ProcessSortBin(void*, long) override {}

    // ---- The model's own slots ----
    virtual long GetNumMorphTargets() { return 0; }
    // Switches the morphing of one stream type of the morph data on or off.
    virtual void EnableMorphingStream(long Stream, bool bEnable);
    virtual void UpdateMeshInfo() {}
    virtual void SetShadow(tZQModel*) {}
    // Drawing modes: lit by the nearest lights, drawn over everything (no depth test), drawn without writing depth.
    virtual void EnableLighting(bool) {}
    virtual void PlotAlways() {}
    virtual void NoZWrite() {}
    virtual long GetNearestLightID() { return 0; }
    virtual bool IsShadow() const { return false; }
    virtual void ApplyMorph(long) {}
    virtual void ApplyKeyFrameMorph(long) {}
    virtual long GetNumMeshes(long Lod) const;
    virtual tZQMaterial* GetMaterial(long Lod, long Mesh) const;
    virtual void SetMaterial(long Lod, long Mesh, tZQMaterial& rMaterial);
    virtual void ChangeMaterial(long Lod, long Mesh, tZQMaterial& rMaterial);
    virtual void SetAlpha(long Alpha) { m_Alpha = static_cast<uint8_t>(Alpha < 0 ? 0 : (Alpha > 255 ? 255 : Alpha)); }

    // ---- Accessors ----
    uint32_t GetModelFlags() const { return m_ModelFlags; }
    void SetModelFlags(uint32_t Flags) { m_ModelFlags = Flags; }
    uint32_t GetShadowFlags() const { return m_ShadowFlags; }
    uint32_t GetUserGroups() const { return m_UserGroups; }
    long GetPermissions() const { return m_PermitFlags; }
    long GetMorphType() const { return m_MorphType; }
    long GetNumLODs() const { return m_NumLODs; }
    tLOD* GetLOD(long i) const;
    const tBounds* GetBound() const { return m_pBounds; }
    tBounds* GetBound() { return m_pBounds; }
    const zqvector& GetCentre() const { return m_Centre; }
    tZQModel* GetShadowModel() const { return m_pShadow; }
    tZQModel* GetShadowObject() const { return m_pShadowObject; }
    bool WillCastShadow() const { return m_pShadowObject != nullptr; }
    // Matrix 0 is the model's world matrix. A model that has no stacks yet has one identity matrix of its own.
    msmatrix* GetMatrixStack() { return m_pMatrixStack; }
    const msmatrix* GetMatrixStack() const { return m_pMatrixStack; }
    msmatrix* GetPlotStack() { return m_pPlotStack; }
    const msmatrix* GetLoadedStack() const { return m_pLoadedStack; }
    long GetLoadedStackSize() const { return m_LoadedStackSize; }
    msmatrix* GetStackInline() { return &m_InlineMatrix; }
    long GetAlpha() const { return m_Alpha; }
    bool GetVisible() const { return m_Visible; }
    void SetVisible(bool b) { m_Visible = b; }
    uint32_t GetPickingCol() const { return m_PickingCol; }
    void SetPickingCol(uint32_t c) { m_PickingCol = c; }
    tMesh* GetFixedMesh() const { return m_pFixedMesh; }
    void FixMesh(tMesh* pMesh) { m_pFixedMesh = pMesh; }
    void FixLOD(bool b) { m_FixedLOD = b; }
    void SetLODNumber(long n) { m_LODNumber = static_cast<int16_t>(n); }
    long GetLODNumber() const { return m_LODNumber; }
    void* GetInstancedData() const { return m_pInstancedData; }
    const int8_t* GetInstancedStreams() const { return m_pInstancedStreams; }
    long GetInstancedStride() const { return m_InstancedStride; }
    long GetMaxInstances() const { return m_MaxInstances; }
    void SetUpdatedInstanceData(bool b) { m_bUpdatedInstanceData = b; }
    bool GetUpdatedInstanceData() const { return m_bUpdatedInstanceData; }
    tZQModel* GetFromModel() const { return m_pFromModel; }
    long GetMaxStreamOffset() const { return m_MaxStreamOffset; }
    // Entry [Type][k]: the k-th editable-model vertex-data chunk carrying that stream type, and its slot there.
    tData* GetDataChunkForStream(long Type, long k) const;
    long GetDataStreamSlot(long Type, long k) const;

    // ---- Class settings ----
    static void SetShadowQuality(long Quality) { m_ShadowQuality = Quality; }
    static long GetShadowQuality() { return m_ShadowQuality; }
    static void SetActiveRenderPasses(long Mask) { m_ActiveRenderPass = Mask; }
    static long GetActiveRenderPasses() { return m_ActiveRenderPass; }
    static void EnableReskinning(bool b) { m_EnableReskinning = b; }
    static bool GetEnableReskinning() { return m_EnableReskinning; }
    static bool RenderShadows() { return m_bRenderShadows; }
    static bool Picking() { return false; }
    static float* GetShadowOpacity() { return &m_ShadowOpacity; }
    static float GetGameLODScale() { return m_GameLODScale; }
    // The colour-modifier filter ("Name:model,Group:group"); at most 255 characters are kept.
    static void SetColourModifierFilter(const char* pText);
    static void StartScene();
    static void EndScene();

    // ---- The developer's viewer and the asset browser (ZQModelViewer.h) ----
    // The browser's row "Display Model", which opens the viewer; highlighted, it shows the model's preview.
    void DebugSelectAsset(tZQAssetDebugList& rList) override;
    // The model turning slowly under the viewer's lights, with its statistics from (X, Y) down.
    void Preview(float& X, float& Y) override;
    // The viewer on a model, and on one mesh chunk of its model; both return the browser's "stay" (2).
    static tZQAssetDebugList::RetType DisplayModel(void* pUserData);
    static tZQAssetDebugList::RetType DisplayMesh(void* pUserData);
    // Overlays, as 2D lines through the current camera.
    static void DrawBoundingBox(const tZQCullBox* pBox, const msmatrix* pObjMatrix, unsigned long Col);
    static void DrawBoundingSphere(const tZQCullSphere* pSphere, const msmatrix* pObjMatrix);
    static void DrawPivot(const tBounds* pBounds, const msmatrix* pObjMatrix);
    // The names of the set model flags (15) and shadow flags (2), joined with ", ", or "NONE".
    const char* GetModelFlagDescription() const;
    const char* GetShadowFlagDescription() const;

    // ---- Operations ----
    long GetRequiredLOD(float Distance);
    long GetRequiredLOD(const zqcamera* pCamera, float* pDistance);
    void PlotModel(const msmatrix* pMatrices, long Lod, tMesh* pMesh);
    // False (reported) for a list without a terminator within 64 bytes, an unknown stream or a record too big.
    bool InitialiseInstancing(long Count, const int8_t* pStreams);
    // Reads the instancing block at the start of the payload (DataSize bytes); false (reported) on a block the
    // payload cannot hold or an unknown stream type. The caller resets the model.
    bool LoadInstancing(tZQAssetFile& File, long DataSize);
    void CreateShadowReference(tZQModel* pSource);
    // The shadow instance's name: the model's name followed by "_shadow_", made unique in the current group when
    // the name must be cut to fit.
    void ShadowName(char (&rName)[tZQAssetName::MAX_CHARS + 1]) const;
    void CollisionInit();
    static float GetProjectionDistance(const zqvector& Point, const zqvector& Direction, const zqvector& Plane,
                                       float Offset);
    // The keys a mesh is queued with (by its bin's sort type) at view-space depth Distance.
    void GetSortKeys(tMesh* pMesh, float Distance, long& rLow, long& rHigh);

  protected:
    // Numbers the LOD chunks; false (reported) without LOD chunks or when they do not number 1..n.
    bool SetUpLODs();
    void StoreChunkPointers();
    void AllocateStacks(bool bFill);
    void FreeStacks();
    void ReadLoadedStack(const float* pFloats, long Count);

    tZQModel* m_pShadowObject;
    tZQModel* m_pShadow;
    zqvector m_Centre;
    int32_t m_PermitFlags;
    tLOD** m_ppLODs;
    bool m_bSharedLODs;
    tData** m_ppDataChunk;
    int8_t* m_pDataStream;
    tBounds* m_pBounds;
    int32_t m_StackSize;
    int32_t m_LoadedStackSize;
    msmatrix* m_pLoadedStack;
    bool m_bSharedLoadedStack;
    msmatrix* m_pMatrixStack;
    msmatrix* m_pPlotStack;
    bool m_bSharedStacks;
    bool m_PlotStackOverriden;
    int32_t m_MorphType;
    uint32_t m_ModelFlags;
    uint32_t m_ShadowFlags;
    uint32_t m_UserGroups;
    int16_t m_NumLODs;
    int16_t m_MaxStreamOffset;
    int16_t m_LODNumber;
    int16_t m_MaxInstances;
    int16_t m_InstancedStride;
    int8_t* m_pInstancedStreams;
    void* m_pInstancedData;
    bool m_bOwnStreams;
    bool m_bOwnInstanceData;
    bool m_bUpdatedInstanceData;
    bool m_Visible;
    bool m_FixedLOD;
    tMesh* m_pFixedMesh;
    uint8_t m_Alpha;
    bool m_bPreBuiltStack;
    bool m_bLoaded; // the load or reference built the LOD table and stacks
    int32_t m_DefaultZBias;
    tZQModel* m_pFromModel;
    uint32_t m_PickingCol;
    msmatrix m_InlineMatrix;

    static float m_GameLODScale;
    static long m_ShadowQuality;
    static long m_ActiveRenderPass;
    static bool m_EnableReskinning;
    static bool m_bRenderShadows;
    static float m_ShadowOpacity;
    static zqvector m_ShadowPlane;
    static char m_ModelsUseColorModifier[256];
};

// The console's model. Its drawing (vertex formats, display lists, shadows, morphing) is built on top of this; until
// then it holds what the rendering core reads of a model: the depth-state flags and the lights that shadow it.
class tWIIModel : public tZQModel
{
  public:
    enum : uint32_t
    {
        FLAG_SKIN = 0x01, // the model has skinned meshes
        FLAG_LIT = 0x02,  // lights are gathered and applied
        FLAG_NO_DEPTH_TEST = 4,
        FLAG_NO_DEPTH_WRITE = 8,
        FLAG_SHADOW = 0x10, // a shadow instance
    };

    // The console's chunks (WIIModelData.h).
    class tData;
    class tMesh;

    // Once at start-up: the model type (with the skeleton's) registered, and the five mesh sort bins: lit, plain,
    // by distance and material, far to near, plain.
    static void Initialise();

    explicit tWIIModel(const char* pName = "") : tZQModel(pName) {}
    ~tWIIModel() override;
    void Reset() override;
    // Binds the meshes of its own to their data once every chunk is referenced.
    bool EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured) override;

    // ---- Morph control: the data chunks with morph data, the targets' weights or the key pair ----
    static constexpr long MAX_MORPH_CHUNKS = 32;
    struct tMorph
    {
        int32_t m_NumTargets;
        int32_t m_NumDataChunks;
        tData* m_pDataChunks[MAX_MORPH_CHUNKS];
        float* m_pTargetValue; // last applied, per LOD: the weights, or (target A, target B, interpolation)
        float* m_pTargets;     // requested weights (delta morph)
        int16_t m_TargetA;
        int16_t m_TargetB;
        float m_Interp;
    };
    // Delta morph: the requested weights (GetNumMorphTargets of them) and their application per LOD, only when
    // they changed since that LOD's last application.
    long GetNumMorphTargets() override { return m_pMorph != nullptr ? m_pMorph->m_NumTargets : 0; }
    void Morph(const float* pWeights);
    float* GetMorph();
    // Key-frame morph: the pair of targets and the blend between them.
    void KeyFrameMorph(long TargetA, long TargetB, float Interp);
    void ApplyMorph(long Lod) override;
    void ApplyKeyFrameMorph(long Lod) override;
    // Switches the morphing of that stream type on or off in every morph chunk a skinned mesh's record names.
    void EnableMorphingStream(long Stream, bool bEnable) override;
    // The applied values start at -1 so that the first application of every LOD runs.
    void SetUpMorphData();
    // After the meshes changed: the chunk list, the morph type and each LOD's group records made again from the
    // data the meshes now use.
    void UpdateMeshInfo() override;
    bool EndLoad(bool ErrorOccured) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    // Drawing: the model's culling result and nearest lights of the frame, and the queued meshes. A skinned model
    // is culled by a box around its posed bones, and its bone matrices (posed x inverse bind) are reordered for
    // the skinning each frame.
    tZQCullResult IsVisible(tZQCullResult Result, zqcamera* pCamera) override;
    long Process(zqcamera* pCamera, tZQCullResult Cull) override;
    void ProcessSortBin(void* pParam, long HighOrder) override;
    tZQCullResult GetCullResult() const { return m_CullResult; }
    // A model that is not opaque is drawn far to near (bin 3); meshes whose material blends stay there.
    void SetAlpha(long Alpha) override;
    // Makes the model's nearest lights the lights drawing uses.
    void SetNearestLights();
    float GetShadowOpacityValue() const { return m_fShadowOpacity; }

    // ---- Shadows: a shadow instance follows its caster's pose and is queued once per casting light into the light
    // bin, where its meshes are drawn into that light's shadow buffer (shadow qualities below HIGHEST only) ----
    // Turns this model into a shadow instance: unlit, flagged, its meshes in the light bin.
    void SetShadow(tZQModel* pSource) override;
    bool IsShadow() const override { return FlagIsSet(FLAG_SHADOW); }
    using tZQModel::GetShadowOpacity;
    float GetShadowOpacity(zqcamera* pCamera) const;
    // Works out which of the two nearest lights cast a shadow that can be seen, hands them to the shadow instance
    // and raises Result to the shadow's culling result: a model whose shadow is on screen is processed even when
    // the model is not.
    void IsShadowVisible(tZQCullResult& rResult, zqcamera* pCamera);
    // The bounds sphere (under pMatrix) stretched along the light direction until it reaches the nearest frustum
    // plane or the ground plane behind it. pLength is written only when some plane is met. The box is one static
    // object, rewritten by each call.
    const tZQCullBoxNAA* CreateShadowCullBox(const msmatrix* pMatrix, const zqvector* pLightDir, float* pLength) const;
    // Widens each of the shadow instance's lights' buffer area by the corners of this model's bounds box.
    void UpdateShadowExtents(tWIIModel* pShadow);
    tWIIModel* GetCastor() const { return m_pCastor; }
    tZQCullResult GetShadowCullResult() const { return m_ShadowCullResult; }
    // On a shadow instance: the lights whose shadow buffers it is drawn into this frame.
    long GetNumShadowLights() const { return m_NumShadowLights; }
    tZQLight* GetShadowLight(long i) const { return i >= 0 && i < m_NumShadowLights ? m_pShadowLights[i] : nullptr; }
    // False when the chunk is listed already, or the list is full (reported; the chunk is not morphed).
    bool AddMorphChunk(tData* pData);
    bool RemoveMorphChunk(tData* pData);
    const tMorph* GetMorphState() const { return m_pMorph; }
    // Builds every mesh's skin at the end of the load, with one position shift for the whole model.
    void BuildSkinData();
    // Per bone of the drawn LOD's skeleton: rows 0 to 2 the basis columns of posed x inverse bind, row 3 its
    // translation; null before the first Process of a skinned model.
    const float (*GetROPlotStack() const)[4][3] { return m_pROPlotStack; }
    long GetROPlotBones() const { return m_ROPlotBones; }

    // True when any of the given bits is set.
    bool FlagIsSet(uint32_t Flag) const { return (m_Flags & Flag) != 0; }
    void SetFlags(uint32_t Flags) { m_Flags = Flags; }
    uint32_t GetFlags() const { return m_Flags; }
    // Clears then sets bits; returns the word before.
    uint32_t ModifyFlags(uint32_t Clear, uint32_t Set)
    {
        const uint32_t old = m_Flags;
        m_Flags = (m_Flags & ~Clear) | Set;
        return old;
    }

    // The model's nearest lights (up to 2), gathered once a frame by its processing (or its shadow test): the lights
    // it is drawn with, whose shadow buffers it receives.
    using tLightInfo = tZQLight::tLightInfo;
    static constexpr long MAX_LIGHTS = 2;
    long GetNumLights() const { return m_NumLights; }
    // The console's light of entry i; null past the count or for a light of another class.
    tWIILight* GetLight(long i) const;
    // Up to MAX_LIGHTS of them are kept.
    void SetLights(const tLightInfo* pLights, long Count)
    {
        m_NumLights = Count < 0 ? 0 : (Count > MAX_LIGHTS ? MAX_LIGHTS : Count);
        for (long i = 0; i < m_NumLights; ++i)
            m_pLights[i] = pLights[i];
    }
    // Drawing modes: bit 0x02 set or cleared, bit 0x04 (no depth test) and bit 0x08 (no depth write) set.
    void EnableLighting(bool bEnable) override
    {
        const uint32_t lit = FLAG_LIT;
        ModifyFlags(bEnable ? 0u : lit, bEnable ? lit : 0u);
    }
    void PlotAlways() override { ModifyFlags(0, FLAG_NO_DEPTH_TEST); }
    void NoZWrite() override { ModifyFlags(0, FLAG_NO_DEPTH_WRITE); }
    // The ID of the first nearest light (0xFFFFFFFF without one), the light bin's key; reported as obsolete.
    long GetNearestLightID() override;

  private:
    void FreeMorph();
    // Fn(chunk, entry) for each listed morph chunk that a mesh of the LOD records in its skin, each mesh then told
    // its skin's input changed.
    template <class F> void ForEachSkinMorph(long Lod, F&& Fn);
    void BuildROPlotStack();
    tZQCullResult ModelCullResult(tZQCullResult Parent, zqcamera* pCamera);
    // Makes a shadow instance of this model (below HIGHEST quality) and names this model its caster.
    void MakeShadowInstance(tZQModel* pSource);
    // Hands the caster's pose to the shadow instance and queues its meshes once per casting light.
    void QueueShadow();
    // The bounds sphere with its centre placed by matrix 0 (both must exist).
    tZQCullSphere WorldSphere() const;
    // The two nearest lights of that sphere, for this frame.
    void GatherLights();

    float (*m_pROPlotStack)[4][3] = nullptr;
    long m_ROPlotBones = 0;

    tMorph* m_pMorph = nullptr;
    bool m_bSharedMorph = false; // the morph state is the referenced model's
    long m_MorphLODs = 0;        // LODs the applied values cover
    tZQCullResult m_CullResult = ZQCULL_CULLED;
    tZQCullResult m_ShadowCullResult = ZQCULL_CULLED;
    float m_fShadowOpacity = 1.0f;
    tWIIModel* m_pCastor = nullptr;
    bool m_bBorrowedROPlot = false; // a shadow instance draws with its caster's bone matrices
    bool m_bLightsCreated = false;  // the nearest lights are gathered for this frame
    long m_NumShadowLights = 0;
    tZQLight* m_pShadowLights[2] = {};
    uint32_t m_Flags = 0;
    long m_NumLights = 0;
    tLightInfo m_pLights[MAX_LIGHTS] = {};
};
