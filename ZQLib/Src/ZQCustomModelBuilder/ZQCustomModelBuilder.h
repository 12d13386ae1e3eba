// The composite model builder: one model assembled at run time from several source models, the materials of their
// meshes replaced by materials whose textures were changed. A texture is swapped in directly, recoloured through a
// colour-map lookup texture, or several layers are rendered ("baked") into a render target that then becomes an
// ordinary compressed texture.
//
// Use: Create, AddModelComponent and AddTextureComponent, Update (builds the scratch, lookup, bake and render-target
// assets), CreateCompositeModel, ReleaseResources, delete. The platform half (WIICustomModelBuilder.h) supplies the
// effects, the texture-environment set-up, the render to texture and the lookup textures.
//
// One static mutex "CMBLock" guards every builder. Each public operation only tries it: a thread that finds it
// taken is told so and goes on without it, except CreateCompositeModel, which then returns null. Run-time material
// creation builds one material at a time in the whole program, so builder work must not overlap it.
//
// Names built from asset names stay within what an asset name holds (31 characters): a name part that would not
// fit is cut and tagged "~NN" to keep it unique, and a name that cannot fit at all is refused.
#pragma once

#include "ZQAsset/ZQAsset.h"

#include <cstdint>

class tZQModel;
class tZQBitmap;
class tZQMaterial;
class tZQMutex;

struct tZQCMBModelParameters
{
    float fScaleX;
    float fScaleY;
    float fScaleZ;
    float fOffsetX;
    float fOffsetY;
    float fOffsetZ;
    int32_t iTexShareModelId;
};

struct tZQCMBColourMap
{
    uint8_t nColours;
    uint32_t* rgbaColour; // 0xRRGGBBAA; a texture component keeps its own copy
};

struct tZQCMBTextureParameters
{
    float fScaleU;
    float fScaleV;
    float fOffsetU;
    float fOffsetV;
    tZQCMBColourMap colourMap;
    float fAlphaBlend;
    uint32_t rgbaTintColour; // 0xRRGGBBAA
    int32_t iDiffuseIndex;   // position among the components of its material, 0 for the first
    bool bUseSingleTexture;
};

struct tZQCMBMorphComponent;
struct tZQCMBMaterialTarget;

struct tZQCMBModelComponent
{
    int32_t iModelIndex;
    int32_t iFlagOptions;
    tZQModel* pModel;        // one reference held
    tZQModel* pScratchModel; // the model actually combined
    tZQCMBModelParameters parameters;
    int32_t iMorphEffects;
    tZQCMBMorphComponent** pMorphBin; // iMorphEffects entries, owned
    tZQCMBModelComponent* pNext;
};

struct tZQCMBMorphComponent
{
    int32_t iMorphIndex;
    int32_t iFlagOptions;
    tZQCMBModelComponent* pModel;
    int32_t iMorphOffset;
    float iMorphValue;
    tZQCMBMorphComponent* pNext;
};

struct tZQCMBTextureComponent
{
    int32_t iTextureIndex;
    int32_t iFlagOptions;
    char szReplaceMaterial[32];
    tZQBitmap* pTexture; // one reference held
    tZQCMBMaterialTarget* pTarget;
    tZQBitmap* pLookup; // the colour-map lookup, built on demand
    tZQCMBTextureParameters parameters;
    tZQCMBTextureComponent* pNext;
};

struct tZQCMBMaterialTarget
{
    int32_t iMatIndex;
    tZQCMBTextureComponent* pBaseDiffuse;
    tZQCMBTextureComponent* pBaseNormal;
    int32_t iTextureEffects;
    tZQCMBTextureComponent** pTexBin; // iTextureEffects entries in adding order, owned
    tZQAssetBlock assetBlock;
    tZQBitmap* pRenderTarget;
    tZQMaterial* pMaterial;        // the scratch material
    tZQMaterial* pReplaceMaterial; // one reference held
    tZQCMBMaterialTarget* pNext;
};

class tZQCustomModelBuilder
{
  public:
    // Model component flags.
    enum : int32_t
    {
        MESH_OFFSET = 0x01,
        MESH_SCALE = 0x02,
        MESH_CLONE = 0x04,
        MESH_ALLOW_NULL = 0x08,
        MESH_RELEASE_SOURCE = 0x10,
        MESH_BASE = 0x20,
    };
    // Texture component flags.
    enum : int32_t
    {
        TEX_PREFER_DYNAMIC = 0x01,
        TEX_PREFER_BAKE = 0x02,
        TEX_PARAM_4 = 0x04,
        TEX_PARAM_8 = 0x08,
        TEX_COLOUR_MAP = 0x10,
        TEX_PARAM_40 = 0x40,
        TEX_TINT = 0x80,
        TEX_DIFFUSE = 0x100,
        TEX_NORMAL_MAP = 0x200,
        TEX_NO_REPLACEMENT = 0x400,
    };
    static constexpr int32_t MAX_MESHES = 256;
    static constexpr int32_t MAX_MORPH_TARGETS = 256;
    // A composite model's name must be shorter than this.
    static constexpr int32_t MAX_COMPOSITE_NAME = 26;

    // The scope lock on "CMBLock".
    class tLock
    {
      public:
        // Infinite waits; otherwise only tries, and IsLocked tells whether the lock was taken.
        explicit tLock(bool infinite);
        ~tLock();
        tLock(const tLock&) = delete;
        tLock& operator=(const tLock&) = delete;
        bool IsLocked() const { return m_bLocked; }

        static tZQMutex* m_pMutex;

      private:
        bool m_bLocked;
    };

    // A platform builder, claimed with the caller's flags, line and file.
    static tZQCustomModelBuilder* Create(unsigned long Flags, long Line, const char* File);

    tZQCustomModelBuilder();
    // Deletes the scratch group (reporting what it still holds).
    virtual ~tZQCustomModelBuilder();
    tZQCustomModelBuilder(const tZQCustomModelBuilder&) = delete;
    tZQCustomModelBuilder& operator=(const tZQCustomModelBuilder&) = delete;

    // The component index, or -1.
    long AddModelComponent(tZQModel* pModel, long flagOptions, tZQCMBModelParameters* pParams);
    long AddTextureComponent(const char* szReplaceMaterial, tZQBitmap* pTexture, long flagOptions,
                             tZQCMBTextureParameters* pTextureParams);
    // Builds the intermediate assets; true when nothing changed.
    bool Update();
    // The composite with one reference for the caller, or null (before a successful Update, without model
    // components, without the lock, or for a name of 26 characters or more).
    tZQModel* CreateCompositeModel(const char* szGroupName, const char* szAssetName);
    // Releases every component and intermediate asset; what was built for the composite stays.
    void ReleaseResources();

    // ---- Building blocks ----
    bool FindMaterialTarget(const char* szName);
    bool UpdateBins();
    bool ApplyDynamicEffects(tZQCMBMaterialTarget* pMat, long iTexEffects);
    bool ApplyBakedEffects(tZQCMBMaterialTarget* pMat, long iTexEffects);
    bool SetMaterialEffects(tZQCMBMaterialTarget* pMat, long iEffectType, long iTexEffects,
                            tZQMaterial* pDestMaterial);
    void CopyMaterialEffects(tZQMaterial* pDest, tZQMaterial* pSrc, tZQMaterial* pSrcBitmaps, long numEffects,
                             long effectOffset);
    // The baked replacement of a material with one reference for the caller, or null.
    tZQMaterial* GetReplacementMaterial(const char* szName);
    tZQModel* CombineModels(const char* szModelAssetName);

    // ---- The platform's operations ----
    virtual bool AddEffect(tZQCMBTextureComponent* pTex, const char** pszAssetName, tZQMaterial* pMaterial) = 0;
    virtual bool SetEffectConstants(tZQCMBTextureComponent* pTex, tZQMaterial* pMaterial) = 0;
    virtual bool RenderToTexture(tZQMaterial* pSrcMaterial, tZQBitmap* pRenderTarget) = 0;
    virtual tZQBitmap* CreateFromRenderBuffer(const char* szAssetName, tZQBitmap* pRenderBuffer) = 0;
    virtual bool CreateLookupTexture(tZQCMBTextureComponent* pTex, const char* szAssetName) = 0;

    // ---- State ----
    bool IsDirty() const { return m_bDirty; }
    const char* GetScratchGroup() const { return m_szScratchGroup; }
    long GetModelCount() const { return m_iModelCount; }
    long GetTextureCount() const { return m_iTexCount; }
    long GetNumMaterialTargets() const { return m_iNumMaterialTargets; }
    long GetTotalMeshCount() const { return m_iTotalMeshCount; }
    long GetTotalMorphTargetCount() const { return m_iTotalMorphTargetCount; }
    tZQCMBModelComponent* GetFirstModel() const { return m_pFirstModel; }
    tZQCMBTextureComponent* GetFirstTexture() const { return m_pFirstTex; }
    tZQCMBMaterialTarget* GetFirstTarget() const { return m_pFirstTarget; }
    tZQCMBMaterialTarget* GetEditTarget() const { return m_pEditTarget; }

  protected:
    char m_szScratchGroup[256];
    bool m_bDirty;
    tZQCMBModelComponent* m_pFirstModel;
    tZQCMBModelComponent* m_pLastModel;
    tZQCMBModelComponent* m_pEditModel;
    int32_t m_iModelCount;
    tZQCMBTextureComponent* m_pFirstTex;
    tZQCMBTextureComponent* m_pLastTex;
    tZQCMBTextureComponent* m_pEditTex;
    int32_t m_iTexCount;
    tZQCMBMorphComponent* m_pFirstMorph;
    tZQCMBMorphComponent* m_pLastMorph;
    tZQCMBMorphComponent* m_pEditMorph;
    int32_t m_iMorphCount;
    tZQCMBMaterialTarget* m_pFirstTarget;
    tZQCMBMaterialTarget* m_pEditTarget;
    tZQCMBMaterialTarget* m_pLastTarget;
    int32_t m_iNumMaterialTargets;
    int32_t m_iTotalMeshCount;
    int32_t m_iTotalMorphTargetCount;
    tZQBitmap* m_pLookupRT;
};

// The name of an intermediate asset built from pAsset's name into szOut (OutSize bytes, at least 32): the current
// group's prefix, the name (cut and tagged "~NN" when it must be), "_" and the suffix; a material's '$' part is
// kept at the end unless the suffix is "baked". With bGuaranteeUnique, no asset of that type in the current group
// has the name. False (szOut empty) when the fixed parts leave no room for the name, or after 256 clashing tags.
bool BuildAssetName(char* szOut, long OutSize, tZQAsset* pAsset, unsigned long TypeID, const char* szSuffix,
                    bool bGuaranteeUnique);
// The same with the suffix "<szSuffix>_<index>".
bool BuildAssetName(char* szOut, long OutSize, tZQAsset* pAsset, unsigned long TypeID, const char* szSuffix,
                    long index, bool bGuaranteeUnique);
