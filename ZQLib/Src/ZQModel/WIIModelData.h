// The console's halves of the vertex-data and mesh chunks (tWIIModel::tData, tWIIModel::tMesh) and the model's
// morph state.
//
// Vertex data: the float records of the file are converted at load into one interleaved buffer the graphics
// processor reads: positions and texture coordinates as 16-bit fixed point with as many fraction bits as their range
// allows (floats when it allows none), normals and tangent frames with 14 fraction bits, colours as RGBA8. Each
// stream is addressed by its own pointer and the common stride. After the base vertices come one record per delta
// point of the morph groups; the morph writes its results there and the meshes index them like any other vertex
// (a skinned mesh's positions and normals go instead into the copies of each morphed point among its skin's input
// vertices, which its morph record lists).
//
// Data the conversion cannot hold is refused (the asset is not loaded): more than five streams, a record that does
// not hold its streams, a tangent without a normal before it, a group of more than 32 targets or with target numbers
// out of order, a bump matrix or an empty stream in morph data, and counts the chunk or memory cannot hold.
#pragma once

#include "ZQModel/WIISkin.h"
#include "ZQModel/ZQModel.h"

#include <cstdint>

class tZQLight;
class tWIIMaterial;
struct zqcamera;

// The console's half of the mesh chunk: the primitives of the file become one display list of 16-bit indices into
// the vertex-data chunks' converted streams, each attribute indexed on its own. A mesh that would be misread is
// refused (the asset is not loaded): implied indices, an index size other than 1, 2 or 4, a primitive type other
// than strips and lists, a primitive of 65536 points or more, more points than the mesh declares, or an index past
// its data's vertices.
class tWIIModel::tMesh : public tZQModel::tMesh
{
  public:
    // Attribute slots: bit a of the vertex flags, index into the attribute tables.
    enum
    {
        ATTR_NONE = 0,
        ATTR_POSITION = 1,
        ATTR_NORMAL = 2,
        ATTR_NBT = 3,
        ATTR_COLOUR0 = 4,
        ATTR_COLOUR1 = 5,
        ATTR_TEX0 = 6,
        NUM_ATTRIBS = 14,
    };
    static constexpr int32_t MAX_PRIM_POINTS = 65535;

    // Where the morphed points of a skinned mesh go: each morph chunk the mesh draws lists, per delta point, the
    // skin input vertices that are copies of it (one per list the point's bones put it in).
    struct tMorphLOD
    {
        struct tChunkInfo
        {
            tWIIModel::tData* pDataChunk;
            int32_t Precision;   // fraction bits of the skin's input positions
            uint16_t NumIndices; // one more than the delta points covered
            uint16_t NumPointers;
            // Delta point i's copies are ppPoints[pIndices[i]] up to ppPoints[pIndices[i + 1] - 1].
            uint16_t* pIndices;
            WIISkin::tSKIVertex** ppPoints;
        };
        static constexpr int MAX_CHUNKS = 16;
        int16_t NumChunks;
        tChunkInfo Chunks[MAX_CHUNKS];
    };

    tMesh(int32_t UniqueID, tZQAsset& rParent);
    ~tMesh() override;
    const tType* GetType() const override;
    void Reset() override;
    bool Load(tZQAssetFile& File, long Size, long Version) override;
    unsigned long StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags) override;
    bool EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk) override;
    long DoGetSize() override;
    void ChangeMaterial(tZQMaterial& rMaterial) override;

    // Draws the mesh for its model: once, or once per instance; into the current light's shadow buffer while one
    // is drawn.
    void Plot(tZQModel* pModel) override;
    void PlotInstances(tWIIModel* pModel);
    void PlotSetup(tWIIModel* pModel);
    void CalculateViewMatrix(msmatrix* pViewMtx, tWIIModel* pModel) const;
    // The upper 3 x 3 block replaced so that the model faces the camera, keeping its scale.
    static void CalculateBillBoardMatrix(msmatrix* pViewMtx);
    void CalculateNormalMatrix(tWIIModel* pModel, const msmatrix* pViewMtx);
    bool CalculateLighting(tWIIModel* pModel, const msmatrix* pWorldMtx);
    static void CalculateShadowAmbient(tWIIModel* pModel);
    static void ApplyShadowTEV(tWIIMaterial* pMaterial);
    bool CanCheckFrustum(tWIIModel* pModel) const;
    bool InFrustum(const msmatrix* pMatrix) const;

    // Binds the attribute slots to the data chunks' streams; false (the asset error set) for a binding the
    // processor cannot take.
    bool SetupAttribArrays();
    // The vertex-format list: descriptors, formats and arrays of the present attributes.
    void BuildFormatDL();
    void EndLoadProcess();
    void SetShadow() { SetSortBin(0); }

    bool HasAttrib(int a) const { return a > 0 && a < NUM_ATTRIBS && (m_VertexFlags & (1u << a)) != 0; }
    uint32_t GetVertexFlags() const { return m_VertexFlags; }
    const uint8_t* GetDisplayList() const { return m_DisplayList.start; }
    uint32_t GetDisplayListLength() const { return m_DisplayList.length; }
    const uint8_t* GetFormatList() const { return m_FormatDL.start; }
    uint32_t GetFormatListLength() const { return m_FormatDL.length; }
    const uint8_t* GetAttribArray(int a) const { return a >= 0 && a < NUM_ATTRIBS ? m_pAttrib[a] : nullptr; }
    long GetAttribStride(int a) const { return a >= 0 && a < NUM_ATTRIBS ? m_AttribStride[a] : 0; }
    long GetAttribFormat(int a) const { return a >= 0 && a < NUM_ATTRIBS ? m_AttribFormat[a] : 0; }
    long GetAttribPrecision(int a) const { return a >= 0 && a < NUM_ATTRIBS ? m_Precisions[a] : 0; }
    tWIIModel::tData* GetAttribData(int a) const { return a >= 0 && a < NUM_ATTRIBS ? m_pAttribData[a] : nullptr; }
    float GetMaxCoordValue() const { return m_MaxCoordValue; }
    const uint16_t* GetSkinIndices() const { return m_pSkinIndices; }
    tZQModel::tWeight* GetWeightChunk() const { return m_pWeightChunk; }

    // ---- Skinning ----
    // The mesh's skin: the vertex lists of its used points on the skeleton with Shift fraction bits of position,
    // its display list renumbered to the skinned output vertices and its position and normal arrays retargeted at
    // them. False (reported) for a mesh without skin indices, weights or positions, or data it cannot skin.
    bool BuildSkin(long Shift, long NumBones, long MeshIndex);
    // Frees the skin index table once the skin is built.
    void DropSkinIndices();
    // A skinned mesh of a morphing model gets an empty morph record before its skin is built, which fills it.
    void CreateMorphLOD();
    const tMorphLOD* GetMorphLOD() const { return m_pMorphLOD; }
    tMorphLOD* GetMorphLOD() { return m_pMorphLOD; }
    // After the skin's input vertices changed: a mesh on a single bone is skinned into its bone's space again.
    void SkinInputChanged();
    // The mesh's skin, or that of the mesh it references when it has none.
    WIISkin::tSKNHeader* GetSkinData() const;
    WIISkin::tSKOVertex* GetSkinVB() const { return m_pSkinVB; }
    bool OwnsSkinVB() const { return m_bOwnSkinVB; }
    // The mesh whose skinned buffer this one draws: itself, or the nearest up its references that owns one.
    tMesh* SkinOwner();
    void ClearSkinned() { m_Skinned = false; }
    bool IsSkinnedThisFrame() const { return m_Skinned; }
    bool WasEverSkinned() const { return m_EverSkinned; }
    // True at most once a frame for the owner of the skinned buffer; never for a mesh on a single bone.
    bool NeedToSkin();
    // Skins the mesh with the model's bone matrices when it needs it; a single-bone mesh once into bone space.
    void UpdateSkinnedVertices(tWIIModel* pModel);

    // The light and camera of the shadow buffer being drawn into (set by the shadow-buffer renderer).
    static void SetLightBufferLight(tZQLight* pLight) { s_pLightBufferLight = pLight; }
    static void SetLightBufferCamera(zqcamera* pCamera) { s_pLightBufferCamera = pCamera; }
    static tZQLight* GetLightBufferLight() { return s_pLightBufferLight; }
    static bool GetLightBufferCamera() { return s_pLightBufferCamera != nullptr; }
    static zqcamera* GetLightBufferCameraPtr() { return s_pLightBufferCamera; }

  private:
    struct tDL
    {
        uint8_t* start;
        uint32_t length;
    };
    bool Refuse(const char* pWhy);
    void FreeLists(bool bFormatOnly);
    void FindWeightChunk(tZQAsset& rModel, const tZQModel* pFallback);
    bool ReadPrimitives(tZQAssetFile& File);
    bool CheckMaterial(tWIIModel* pModel, tWIIMaterial* pMaterial) const;
    void FreeSkin();
    void FreeMorphLOD();
    // Points the position and normal arrays at the skinned buffer.
    void TargetSkinVB();
    // Fills the morph record's entry for the position data from the skin's copies of each used point.
    bool RecordMorphCopies(tWIIModel::tData* pPos, const long* pPointOf, const WIISkin::tSkinCopies* pCopies,
                           long Count, long Shift);
    // The reference's own copy of its source's morph record, pointing into its own skin.
    void CopyMorphLOD(const tMesh& rFrom);

    tZQModel::tWeight* m_pWeightChunk;
    uint16_t* m_pSkinIndices;
    WIISkin::tSKNHeader* m_pSkinData;
    WIISkin::tSKOVertex* m_pSkinVB;
    tMorphLOD* m_pMorphLOD;
    bool m_bOwnMorphLOD;
    bool m_bOwnSkinData;
    bool m_bOwnSkinVB;
    bool m_Skinned;     // skinned this frame
    bool m_EverSkinned; // skinned at least once
    float m_MaxCoordValue;
    uint32_t m_VertexFlags; // bit a: attribute slot a present
    tDL m_FormatDL;
    tDL m_DisplayList;
    bool m_bOwnDisplayList;
    bool m_bOwnSkinIndices;
    uint8_t m_DLAttribSize[NUM_ATTRIBS];
    uint8_t m_Precisions[NUM_ATTRIBS];
    tWIIModel::tData* m_pAttribData[NUM_ATTRIBS];
    uint8_t m_AttribStream[NUM_ATTRIBS];
    uint8_t* m_pAttrib[NUM_ATTRIBS];
    uint8_t m_AttribStride[NUM_ATTRIBS];
    uint8_t m_AttribFormat[NUM_ATTRIBS];
    uint16_t m_nVertices[NUM_ATTRIBS];

    static tZQLight* s_pLightBufferLight;
    static zqcamera* s_pLightBufferCamera;
};

class tWIIModel::tData : public tZQModel::tData
{
  public:
    // Converted component types (the graphics processor's codes).
    enum : int8_t
    {
        FORMAT_S16 = 3,
        FORMAT_F32 = 4,
        FORMAT_RGBA8 = 5,
    };
    static constexpr int MAX_NUMBERED_STREAMS = 5;
    static constexpr int MAX_TARGETS = 32;
    static constexpr int SLOT_BYTES = 16;
    // Float bytes of a file record and bytes of the 16-bit form, per stream type.
    static const int32_t s_Sizes[DATA_MAX];
    static const int32_t s_QSizes[DATA_MAX];

    struct tDeltaGroup
    {
        int32_t m_NumTargets;  // blocks: 0 the base values, 1.. the targets
        uint32_t m_TargetMask; // bit k: global target k has a block here (in block order)
        int32_t m_NumDeltas;
        int32_t m_TargetStride; // bytes per block
        float* m_pData;
        bool m_bMorphing[MAX_STREAMS];
    };
    struct tMorph
    {
        int32_t m_DataAlignment;
        int32_t m_NumPoints;
        int32_t m_NumStreams;
        int32_t m_NumTargets;
        int32_t m_DeltaStride;
        int32_t m_MaxTarget;
    };

    // One morph job: a group's delta points for one stream (the base block and the weighted target blocks at the
    // stream's slot). An entry past NumTargets (weight 0, the last block) lets kernels that take entries in pairs
    // read one more.
    struct tMorphInfo
    {
        int32_t LOD;
        int32_t StreamIndex;
        int32_t NumDeltas;
        int32_t NumTargets;
        int32_t StartPoint; // first delta record of the job among the chunk's delta records
        const float* pBase;
        const float* pTargets[MAX_TARGETS];
        float Sliders[MAX_TARGETS];
    };
    // The blend kernels: how many entries they take, and how they group the weighted terms into partial sums.
    enum tKernel
    {
        KERNEL_1,
        KERNEL_2,
        KERNEL_4,
        KERNEL_6,
        KERNEL_8,
        KERNEL_N,
    };
    // The smallest kernel for that many weighted entries (an odd count takes the next even kernel).
    static tKernel KernelFor(long Count);

    tData(int32_t UniqueID, tZQAsset& rParent);
    ~tData() override;
    const tType* GetType() const override;
    void Reset() override;
    bool Load(tZQAssetFile& File, long Size, long Version) override;
    unsigned long StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags) override;
    bool EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk) override;
    long DoGetSize() override;
    // The shared text, then the record bytes of the file and of the converted buffer.
    void Preview(float& X, float& Y) override;

    // The address of a stream's data for a point: a base vertex in the converted buffer, or (Index past the base
    // vertices) the point's base slot in its delta group. Null (reported) for an index or stream out of range.
    uint8_t* GetData(long Stream, long Offset, long Index) const;
    long GetStride(long) const { return m_Stride; }
    uint8_t* GetStreamData(long s) const { return s >= 0 && s < MAX_STREAMS ? m_pStreamData[s] : nullptr; }
    long GetStreamFormat(long s) const { return s >= 0 && s < MAX_STREAMS ? m_Format[s] : 0; }
    long GetStreamPrecision(long s) const { return s >= 0 && s < MAX_STREAMS ? m_Precision[s] : 0; }
    long GetOldStride() const { return m_OldStride; }
    // Base vertices only; SetVertex writes floats, so it is meant for editable chunks.
    uint8_t* GetVertex(long Index, long Stream);
    void SetVertex(long Index, long Stream, const float* pData);

    // Delta morph: base + the weighted targets, for the groups with a target in ChangedMask (pSliders holds one
    // weight per global target). The level of detail's group ranges say how many delta points of each group it
    // uses; without ranges for this chunk nothing is done.
    // For a skinned mesh (pSkinMorph, its record's entry for this chunk) positions and normals go into the copies of
    // each delta point among the skin's input vertices instead.
    void Morph(const float* pSliders, uint32_t ChangedMask, uint32_t NonZeroMask, const tZQModel::tLOD* pLOD,
               const tWIIModel::tMesh::tMorphLOD::tChunkInfo* pSkinMorph = nullptr);
    // Key-frame morph of group 0: (1 - Interp) x key A + Interp x key B, key 0 being the base shape.
    void KeyFrameMorph(long TargetA, long TargetB, float Interp, const tZQModel::tLOD* pLOD,
                       const tWIIModel::tMesh::tMorphLOD::tChunkInfo* pSkinMorph = nullptr);
    // The kernels, writing the job's results into the delta records of the stream; a job whose records fall
    // outside the buffer writes nothing. Elements: 3 for positions and normals, 2 for texture coordinates.
    void MorphDirect(tKernel Kernel, const tMorphInfo& rInfo, long Elements);
    void MorphColour(const tMorphInfo& rInfo);
    void MorphKey(const tMorphInfo& rInfo, long Elements);
    // The indexed forms: positions (bPos, with the skin's precision) or normals (14 fraction bits) of the job's
    // delta points written into every skin input vertex that copies them; the key form when bKey.
    void MorphIndexed(tKernel Kernel, const tMorphInfo& rInfo, const tWIIModel::tMesh::tMorphLOD::tChunkInfo& rSkin,
                      bool bPos, bool bKey);

    bool IsMorphable() const { return m_pDeltaGroup != nullptr; }
    long GetMaxTarget() const { return m_pMorph != nullptr ? m_pMorph->m_MaxTarget : 0; }
    long GetNumMorphPoints() const { return m_pMorph != nullptr ? m_pMorph->m_NumPoints : 0; }
    long GetNumDeltaGroups() const { return m_NumDeltaGroups; }
    const tDeltaGroup* GetDeltaGroup(long g) const
    {
        return g >= 0 && g < m_NumDeltaGroups ? &m_pDeltaGroup[g] : nullptr;
    }
    tDeltaGroup* GetDeltaGroup(long g) { return g >= 0 && g < m_NumDeltaGroups ? &m_pDeltaGroup[g] : nullptr; }
    const tMorph* GetMorphTotals() const { return m_pMorph; }
    long GetStreamLocal(long s) const { return s >= 0 && s < MAX_STREAMS ? m_StreamLocal[s] : 0; }
    // The bytes of the converted buffer: (base + delta points) x stride.
    long GetDataSize() const { return (m_NumPoints + GetNumMorphPoints()) * m_Stride; }
    uint8_t* GetBuffer() const { return m_pData; }

  private:
    friend class tWIIModel;
    // Refuses the chunk: the asset error names the model and the reason, and nothing claimed is kept.
    bool Refuse(const char* pWhy);
    bool LoadMorphData(tZQAssetFile& File, long Left);
    // The output record of delta point d of a job, or null when it lies outside the buffer.
    uint8_t* MorphOutput(const tMorphInfo& rInfo, long d) const;
    bool ConvertDataFormat(const float* pTempData);
    bool OwnsMorph() const;
    // Releases what the chunk owns; bTellModel: take it off its model's morph list (not while the model is gone).
    void Free(bool bTellModel);
    // The streams in the list, up to its end (at most five once loaded).
    int NumListed() const
    {
        int n = 0;
        while (n < MAX_NUMBERED_STREAMS && m_Streams[n] != DATA_END)
            ++n;
        return n;
    }

    int32_t m_NumDeltaGroups;
    tDeltaGroup* m_pDeltaGroup;
    tMorph* m_pMorph;
    uint8_t* m_pData;
    uint32_t m_OldStride;
    int8_t m_StreamLocal[MAX_STREAMS];
    int16_t m_Offset[MAX_STREAMS];
    uint8_t* m_pStreamData[MAX_STREAMS];
    int8_t m_Format[MAX_STREAMS];
    int8_t m_Precision[MAX_STREAMS];
    bool m_bOwnGroups; // the group array and its data are this chunk's (not a reference's)
    bool m_bOwnData;
    bool m_bOwnMorph;
};
