// The platform-neutral half of the composite model builder: the component lists, the material targets with their
// bins, the scratch, bake and replacement materials, and the combining of the models' meshes.
#include "ZQCustomModelBuilder/ZQCustomModelBuilder.h"

#include "ZODov/ZODov.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/ZQMaterial.h"
#include "ZQModel/ZQModel.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQThread/ZQThread.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
// One mutex serves all builders, because tLock's pointer to it is static. Two builders on
// different threads therefore exclude each other even though their component lists are separate.
tZQMutex s_CMBMutex("CMBLock");

// These go into generated asset names and use up part of their limited length, so a longer suffix
// leaves fewer characters of the source name. BuildAssetName also compares kBakedSuffix exactly to
// decide on the '$' part.
constexpr const char* kScratchSuffix = "scratch";
constexpr const char* kRenderTargetSuffix = "diff_rt";
constexpr const char* kLookupSuffix = "lut";
constexpr const char* kBakedSuffix = "baked";

// Room for a path of a group and an asset name.
constexpr long kPathSize = 256;

// Options that need a tZQCMBTextureParameters; AddTextureComponent refuses them when none is
// passed.
constexpr int32_t kParamFlags = tZQCustomModelBuilder::TEX_PARAM_4 | tZQCustomModelBuilder::TEX_PARAM_8 |
                                tZQCustomModelBuilder::TEX_COLOUR_MAP | tZQCustomModelBuilder::TEX_PARAM_40 |
                                tZQCustomModelBuilder::TEX_TINT | tZQCustomModelBuilder::TEX_DIFFUSE;
// The same set without TEX_DIFFUSE. A single layer with one of these options cannot be done by
// swapping a bitmap and has to be drawn into the render target.
constexpr int32_t kNoSwapFlags = tZQCustomModelBuilder::TEX_PARAM_4 | tZQCustomModelBuilder::TEX_PARAM_8 |
                                 tZQCustomModelBuilder::TEX_COLOUR_MAP | tZQCustomModelBuilder::TEX_PARAM_40 |
                                 tZQCustomModelBuilder::TEX_TINT;

bool SameName(const char* a, const char* b)
{
    // Case is ignored. A null name matches nothing, not even another null.
    return a != nullptr && b != nullptr && strcasecmp(a, b) == 0;
}

// The asset's full path ("//group/name").
void FullPath(const tZQAsset* pAsset, char* pOut, long Size)
{
    // Written first so that a null asset gives an empty string, which CopyMaterialEffects relies
    // on for map slots without a bitmap.
    pOut[0] = 0;
    if (pAsset != nullptr)
        pAsset->GetPath(pOut, Size, nullptr);
}

// The material a target's components name, with a reference. It is looked for where the target found it when the
// component was added (the caller's group), not in the scratch group that is current while the builder updates.
tZQMaterial* FindSourceMaterial(const tZQCMBMaterialTarget& rTarget)
{
    // The caller has to drop the reference on the material returned. Null comes back when there is
    // no group, no first component or no material of that name.
    const tZQAssetGroup* pGroup =
        rTarget.pReplaceMaterial != nullptr ? rTarget.pReplaceMaterial->GetGroup() : tZQAssetPool::GetCurrentGroup();
    if (pGroup == nullptr || rTarget.pBaseDiffuse == nullptr)
        return nullptr;
    return static_cast<tZQMaterial*>(
        pGroup->FindAsset(tZQAssetName(rTarget.pBaseDiffuse->szReplaceMaterial), tZQMaterial::TypeID()));
}

void SetReleased(tZQAsset& rAsset)
{
    // The other flags are kept. The cast is needed because the OR is done in int.
    rAsset.SetFlags(static_cast<uint8_t>(rAsset.GetFlags() | tZQAsset::FLAG_RELEASE));
}

// Keeps the current group for a scope.
class tGroupKeeper
{
  public:
    // The destructor puts the group back on every way out of the scope, early returns included.
    // Copying is deleted because a copy would restore the group a second time, at a moment of its
    // own.
    tGroupKeeper() : m_pGroup(tZQAssetPool::GetCurrentGroup()) {}
    ~tGroupKeeper() { tZQAssetPool::SetGroup(m_pGroup); }
    tGroupKeeper(const tGroupKeeper&) = delete;
    tGroupKeeper& operator=(const tGroupKeeper&) = delete;

  private:
    tZQAssetGroup* m_pGroup;
};
} // namespace

// ---- Names -------------------------------------------------------------------------------------------------------

bool BuildAssetName(char* szOut, long OutSize, tZQAsset* pAsset, unsigned long TypeID, const char* szSuffix,
                    bool bGuaranteeUnique)
{
    if (szOut == nullptr || OutSize < 1)
        return false;
    // From here on a failure leaves an empty string in the caller's buffer, so a half-built name
    // cannot be used by mistake.
    szOut[0] = 0;
    if (pAsset == nullptr || szSuffix == nullptr)
        return false;

    char name[tZQAssetName::MAX_CHARS + 1];
    std::snprintf(name, sizeof name, "%s", pAsset->GetName());
    // A material's '$' part names its shader script: it stays at the end, except on the baked material, whose
    // passes are the bake's own.
    char dollar[tZQAssetName::MAX_CHARS + 1] = "";
    // With the suffix "scratch", "body$lit" becomes "body_scratch$lit"; with "baked" it becomes
    // "body_baked". The comparison is exact, so the indexed suffix "baked_0" that
    // GetReplacementMaterial uses keeps the '$' part.
    if (TypeID == tZQMaterial::TypeID())
    {
        if (char* p = std::strchr(name, '$'))
        {
            if (std::strcmp(szSuffix, kBakedSuffix) != 0)
                std::snprintf(dollar, sizeof dollar, "%s", p);
            *p = 0;
        }
    }

    // Room for "_shadow_" when shadow models are made from these names.
    long limit = tZQModel::GetShadowQuality() == tZQModel::SHADOW_QUALITY_HIGHEST ? tZQAssetName::MAX_CHARS : 23;
    // One character is set aside for the terminator. A small buffer thus shortens the source name
    // in a controlled way instead of letting the formatted result lose its suffix.
    limit = std::min(limit, OutSize - 1);

    long prefixLength = 0;
    const char* pPrefix = "";
    // Names made in a child group are marked with up to six characters of the group's name. A
    // group without a parent adds no prefix.
    const tZQAssetGroup* pGroup = tZQAssetPool::GetCurrentGroup();
    if (pGroup != nullptr && pGroup->GetParent() != nullptr)
    {
        pPrefix = pGroup->GetName();
        prefixLength = std::min(static_cast<long>(std::strlen(pPrefix)), 6L);
        // A name that already starts with the prefix and '_' does not get it twice: in the group
        // "Scratch" the prefix is "Scratc", and "Scratc_body" is left as it is. Reading
        // name[prefixLength] stays inside the string, because it happens after the comparison has
        // matched that many characters.
        if (std::strncmp(name, pPrefix, static_cast<size_t>(prefixLength)) == 0 && name[prefixLength] == '_')
            prefixLength = 0;
    }

    const long nameLength = static_cast<long>(std::strlen(name));
    // Two separators and a tag of three characters.
    const long keep = limit - (static_cast<long>(std::strlen(dollar)) + static_cast<long>(std::strlen(szSuffix)) +
                               prefixLength + 5);
    // Suffix, prefix and '$' part are not shortened; when they fill the limit by themselves there
    // is nothing left to tell assets apart, so the call fails.
    if (keep < 1)
    {
        ZQASSERTF(false, ("QJX8; Cannot build asset name from %s with suffix %s - no room for the name",
                          pAsset->GetName(), szSuffix));
        return false;
    }

    // A name that must be cut gets a tag from the start. With a limit of 23, the suffix "scratch",
    // a prefix of 6 and no '$' part, keep is 23 - (7 + 6 + 5) = 5, so "warrior" in "Scratch"
    // becomes "Scratc_warri~00_scratch", exactly 23 characters.
    bool bTag = nameLength > keep;
    int counter = 0;
    for (;;)
    {
        char tag[8] = "";
        if (bTag)
        {
            // Two hex digits: the 256 tags 00 to ff keep the tag within its three characters.
            if (counter > 0xFF)
            {
                ZQASSERT(false, "QJX8; Cannot build asset name - too many clashing similar names");
                szOut[0] = 0;
                return false;
            }
            std::snprintf(tag, sizeof tag, "~%02x", counter++);
        }
        // The cut is the same with and without a tag, since keep has the three tag characters set
        // aside already. Adding a tag after a clash therefore cannot push the name over the limit.
        const int cut = static_cast<int>(std::min(nameLength, keep));
        if (prefixLength > 0)
            std::snprintf(szOut, static_cast<size_t>(OutSize), "%.*s_%.*s%s_%s%s", static_cast<int>(prefixLength),
                          pPrefix, cut, name, tag, szSuffix, dollar);
        else
            std::snprintf(szOut, static_cast<size_t>(OutSize), "%.*s%s_%s%s", cut, name, tag, szSuffix, dollar);
        // Without the guarantee the same input gives the same name on every call in the same
        // group, with "~00" if it was cut. GetReplacementMaterial depends on this to find a
        // material it made earlier.
        if (!bGuaranteeUnique || pGroup == nullptr)
            return true;
        tZQAsset* pClash = pGroup->FindAsset(tZQAssetName(szOut), static_cast<uint32_t>(TypeID));
        if (pClash == nullptr)
            return true;
        // The search handed out a reference, and only the fact that the name is taken matters
        // here. The next round adds a tag, or the next higher one.
        pClash->DecRef();
        bTag = true;
    }
}

bool BuildAssetName(char* szOut, long OutSize, tZQAsset* pAsset, unsigned long TypeID, const char* szSuffix,
                    long index, bool bGuaranteeUnique)
{
    char suffix[64];
    // The index becomes part of the suffix: "lut" with index 2 gives "lut_2". A null suffix is
    // taken as empty, so the name then ends in the index alone.
    std::snprintf(suffix, sizeof suffix, "%s_%ld", szSuffix != nullptr ? szSuffix : "", index);
    return BuildAssetName(szOut, OutSize, pAsset, TypeID, suffix, bGuaranteeUnique);
}

// ---- The lock ----------------------------------------------------------------------------------------------------

tZQMutex* tZQCustomModelBuilder::tLock::m_pMutex = &s_CMBMutex;

// With infinite false the attempt does not wait: if another thread holds the mutex, IsLocked gives
// false and the caller has to deal with it.
tZQCustomModelBuilder::tLock::tLock(bool infinite)
    : m_bLocked(m_pMutex->Lock(infinite ? tZQMutex::WAIT_INFINITE : tZQMutex::WAIT_NONE))
{
}

tZQCustomModelBuilder::tLock::~tLock()
{
    // Unlocks only what this object locked, so a failed attempt does not release the mutex under
    // its real holder.
    if (m_bLocked)
        m_pMutex->Unlock();
}

// ---- Life --------------------------------------------------------------------------------------------------------

tZQCustomModelBuilder::tZQCustomModelBuilder()
    : m_szScratchGroup{}, m_bDirty(true), m_pFirstModel(nullptr), m_pLastModel(nullptr), m_pEditModel(nullptr),
      m_iModelCount(0), m_pFirstTex(nullptr), m_pLastTex(nullptr), m_pEditTex(nullptr), m_iTexCount(0),
      m_pFirstMorph(nullptr), m_pLastMorph(nullptr), m_pEditMorph(nullptr), m_iMorphCount(0), m_pFirstTarget(nullptr),
      m_pEditTarget(nullptr), m_pLastTarget(nullptr), m_iNumMaterialTargets(0), m_iTotalMeshCount(0),
      m_iTotalMorphTargetCount(0), m_pLookupRT(nullptr)
{
    // A new builder starts dirty, so CreateCompositeModel returns null until Update has succeeded
    // once.
    std::snprintf(m_szScratchGroup, sizeof m_szScratchGroup, "%s", "Scratch");
}

tZQCustomModelBuilder::~tZQCustomModelBuilder()
{
    tZQAssetGroup* pGroup = tZQAssetPool::GetGroup(m_szScratchGroup);
    if (pGroup == nullptr)
        return;
    // The components and targets are not released here. Call ReleaseResources first, or their
    // scratch materials, render targets and lookups can still be in the group when it is deleted.
    ZQASSERT(pGroup->GetNumAssets() == 0, "Custom model asset group still contains assets!");
    ZQASSERT(pGroup->GetChild() == nullptr, "Custom model asset group still contains groups!");
    pGroup->Delete(false);
}

// ---- Components --------------------------------------------------------------------------------------------------

long tZQCustomModelBuilder::AddModelComponent(tZQModel* pModel, long flagOptions, tZQCMBModelParameters* pParams)
{
    tLock lock(false);
    ZQASSERT(lock.IsLocked(), "^QJX Failure to lock mutex");
    // With MESH_ALLOW_NULL an empty component is added. It takes an index like the others, counts
    // no meshes or morph targets, and is passed over when the models are combined.
    if (pModel == nullptr && (flagOptions & MESH_ALLOW_NULL) == 0)
    {
        ZQASSERT(false, "^NULL model passed to AddMeshComponent");
        return -1;
    }
    if ((flagOptions & (MESH_OFFSET | MESH_SCALE)) != 0 && pParams == nullptr)
    {
        ZQASSERT(false, "^NULL params supplied with MESH_OFFSET or MESH_SCALE flags in AddMeshComponent");
        return -1;
    }
    long meshes = 0;
    long morphs = 0;
    if (pModel != nullptr)
    {
        // The meshes of all levels of detail count towards the limit: a model with 3 meshes at
        // level 0 and 2 at level 1 uses 5.
        for (long lod = 0; lod < pModel->GetNumLODs(); ++lod)
            meshes += pModel->GetNumMeshes(lod);
        morphs = pModel->GetNumMorphTargets();
        if (m_iTotalMeshCount + meshes > MAX_MESHES)
        {
            ZQASSERT(false, "^Maximum model complexity exceeded in AddMeshComponent; too many submeshes");
            return -1;
        }
        if (m_iTotalMorphTargetCount + morphs > MAX_MORPH_TARGETS)
        {
            ZQASSERT(false, "^Maximum model complexity exceeded in AddMeshComponent; too many morph targets");
            return -1;
        }
    }
    // Checks against the limits come before this allocation, so a refused model leaves the lists,
    // counts and references untouched.
    tZQCMBModelComponent* pComp = ZQNEW(tZODov::NORMAL) tZQCMBModelComponent{};
    if (pComp == nullptr)
        return -1;
    pComp->iFlagOptions = static_cast<int32_t>(flagOptions);
    pComp->pModel = pModel;
    // Other components keep zeroed parameters, even if the caller passed some.
    if ((flagOptions & (MESH_OFFSET | MESH_SCALE)) != 0)
        pComp->parameters = *pParams;
    // Indices follow the order of adding and start at 0 on an empty list.
    pComp->iModelIndex = m_pLastModel != nullptr ? m_pLastModel->iModelIndex + 1 : 0;
    if (m_pLastModel != nullptr)
        m_pLastModel->pNext = pComp;
    else
        m_pFirstModel = pComp;
    m_pLastModel = pComp;
    m_pEditModel = pComp;
    ++m_iModelCount;
    m_iTotalMeshCount += static_cast<int32_t>(meshes);
    m_iTotalMorphTargetCount += static_cast<int32_t>(morphs);
    // The builder holds the model until ReleaseResources, or until CombineModels lets go of it for
    // MESH_RELEASE_SOURCE.
    if (pModel != nullptr)
        pModel->IncRef();
    m_bDirty = true;
    return pComp->iModelIndex;
}

long tZQCustomModelBuilder::AddTextureComponent(const char* szReplaceMaterial, tZQBitmap* pTexture, long flagOptions,
                                                tZQCMBTextureParameters* pTextureParams)
{
    tLock lock(false);
    ZQASSERT(lock.IsLocked(), "0QJX; Failure to lock mutex");
    if (pTexture == nullptr)
    {
        ZQASSERT(false, "0^;NULL bitmap passed to AddTextureComponent");
        return -1;
    }
    if ((flagOptions & TEX_PREFER_BAKE) != 0 && (flagOptions & TEX_PREFER_DYNAMIC) != 0)
    {
        ZQASSERT(false, "0^;TEX_PREFER_BAKE and TEX_PREFER_DYNAMIC flags are mutually exclusive in "
                        "AddTextureComponent");
        return -1;
    }
    // TEX_DIFFUSE is one of the flags tested, which is why the diffuse index can be read further
    // down without another null check when a target is new.
    if ((flagOptions & kParamFlags) != 0 && pTextureParams == nullptr)
    {
        ZQASSERT(false, "0^;NULL textureParams passed to AddTextureComponent");
        return -1;
    }
    if ((flagOptions & TEX_NORMAL_MAP) != 0)
    {
        ZQASSERT(false, "0QJX; Normal map texture compositing not currently supported.");
        return -1;
    }
    if (szReplaceMaterial == nullptr)
    {
        ZQASSERT(false, "0^; NULL szReplaceMaterial passed to AddTextureComponent: must provide a texture name to "
                        "replace");
        return -1;
    }
    // No asset is named by 32 characters or more: such a name would only make a material of another name.
    if (std::strlen(szReplaceMaterial) >= sizeof(tZQCMBTextureComponent::szReplaceMaterial))
    {
        ZQASSERT(false, "0^; Asset names should be < 32 characters long");
        return -1;
    }

    // The material comes with a reference. Each path below either hands it to a new target or
    // drops it.
    tZQMaterial* pMaterial = tZQMaterial::Find(szReplaceMaterial, false);
    if (pMaterial == nullptr)
    {
        if ((flagOptions & TEX_NO_REPLACEMENT) == 0)
        {
            ZQASSERTF(false, ("0^;Replacement material %s not found - if this is expected, use the "
                              "TEX_NO_REPLACEMENT flag",
                              szReplaceMaterial));
            return -1;
        }
        // With TEX_NO_REPLACEMENT a missing material is made on the spot, with one diffuse effect,
        // so that the rest of the builder can treat the target like one with a real material.
        pMaterial = tZQMaterial::Create(szReplaceMaterial);
        if (pMaterial == nullptr)
            return -1;
        tZQCMBTextureComponent temp{};
        temp.iTextureIndex = 0;
        temp.iFlagOptions = TEX_DIFFUSE;
        temp.pTexture = pTexture;
        // The effect's map goes by the replaced material's name, not by the texture's own path.
        const char* names[1] = {szReplaceMaterial};
        pMaterial->ClaimData(1);
        AddEffect(&temp, names, pMaterial);
        pMaterial->Process();
        // The target's reference is the only one: the material goes with it.
        SetReleased(*pMaterial);
    }

    tZQCMBMaterialTarget* pTarget = nullptr;
    // Found means this is a further layer on a material that already has a target.
    // FindMaterialTarget also selects that target in m_pEditTarget.
    if (FindMaterialTarget(szReplaceMaterial))
    {
        pTarget = m_pEditTarget;
        // The target holds the material already.
        pMaterial->DecRef();
        if (pTextureParams == nullptr)
        {
            ZQASSERT(false, "0^;NULL textureParams passed to AddTextureComponent");
            return -1;
        }
        // Layers have to arrive in order. A target with two layers has iTextureEffects 2 and
        // accepts only index 2 next; a repeated 1 or an early 3 is refused.
        if (pTextureParams->iDiffuseIndex != pTarget->iTextureEffects)
        {
            ZQASSERT(false, "0^;Diffuse texture indices duplicated or passed in wrong order to AddTextureComponent");
            return -1;
        }
        ++pTarget->iTextureEffects;
        // The bin is too small for the new layer. Dropping it makes UpdateBins allocate one of the
        // new size and fill it again.
        delete[] pTarget->pTexBin;
        pTarget->pTexBin = nullptr;
    }
    else
    {
        if ((flagOptions & TEX_DIFFUSE) != 0 && pTextureParams->iDiffuseIndex != 0)
        {
            ZQASSERT(false, "0^;Diffuse texture indices passed in wrong order to AddTextureComponent");
            pMaterial->DecRef();
            return -1;
        }
        pTarget = ZQNEW(tZODov::NORMAL) tZQCMBMaterialTarget{};
        if (pTarget == nullptr)
        {
            pMaterial->DecRef();
            return -1;
        }
        // The reference from Find or Create now belongs to the target, and ReleaseResources gives
        // it back.
        pTarget->pReplaceMaterial = pMaterial;
        pTarget->iTextureEffects = 1;
        pTarget->iMatIndex = m_pLastTarget != nullptr ? m_pLastTarget->iMatIndex + 1 : 0;
        if (m_pLastTarget != nullptr)
            m_pLastTarget->pNext = pTarget;
        else
            m_pFirstTarget = pTarget;
        m_pLastTarget = pTarget;
        m_pEditTarget = pTarget;
        ++m_iNumMaterialTargets;
    }

    tZQCMBTextureComponent* pComp = ZQNEW(tZODov::NORMAL) tZQCMBTextureComponent{};
    if (pComp == nullptr)
        return -1;
    // The first component of a target stays its base: its name identifies the target in searches,
    // and its texture sets the size of the render target.
    if (pTarget->pBaseDiffuse == nullptr)
        pTarget->pBaseDiffuse = pComp;
    pComp->iFlagOptions = static_cast<int32_t>(flagOptions);
    pComp->pTarget = pTarget;
    pComp->pTexture = pTexture;
    std::snprintf(pComp->szReplaceMaterial, sizeof pComp->szReplaceMaterial, "%s", szReplaceMaterial);
    if (pTextureParams != nullptr)
        pComp->parameters = *pTextureParams;
    // The parameters were copied whole, so this clears the caller's colour pointer. The component
    // must not keep it, because ReleaseResources deletes the array it finds there for a colour
    // map.
    pComp->parameters.colourMap.rgbaColour = nullptr;
    if ((flagOptions & TEX_COLOUR_MAP) != 0)
    {
        // A colour map without an array counts as having no colours, whatever count was passed.
        // The colours are copied, so the caller may free its own array after the call.
        const uint8_t n = pTextureParams->colourMap.rgbaColour != nullptr ? pTextureParams->colourMap.nColours : 0;
        pComp->parameters.colourMap.nColours = n;
        if (n > 0)
        {
            pComp->parameters.colourMap.rgbaColour = ZQNEW(tZODov::NORMAL) uint32_t[n];
            if (pComp->parameters.colourMap.rgbaColour != nullptr)
                std::memcpy(pComp->parameters.colourMap.rgbaColour, pTextureParams->colourMap.rgbaColour,
                            sizeof(uint32_t) * n);
            else
                pComp->parameters.colourMap.nColours = 0;
        }
    }
    else
    {
        pComp->parameters.colourMap.nColours = 0;
    }
    pComp->iTextureIndex = m_pLastTex != nullptr ? m_pLastTex->iTextureIndex + 1 : 0;
    if (m_pLastTex != nullptr)
        m_pLastTex->pNext = pComp;
    else
        m_pFirstTex = pComp;
    m_pLastTex = pComp;
    m_pEditTex = pComp;
    ++m_iTexCount;
    // Held until ReleaseResources, since later updates read the texture again.
    pTexture->IncRef();
    m_bDirty = true;
    return pComp->iTextureIndex;
}

bool tZQCustomModelBuilder::FindMaterialTarget(const char* szName)
{
    // Layers of one material tend to be added in a row, so the selected target is tried before the
    // list is walked.
    if (m_pEditTarget != nullptr && m_pEditTarget->pBaseDiffuse != nullptr &&
        SameName(m_pEditTarget->pBaseDiffuse->szReplaceMaterial, szName))
        return true;
    for (tZQCMBMaterialTarget* p = m_pFirstTarget; p != nullptr; p = p->pNext)
    {
        if (p->pBaseDiffuse != nullptr && SameName(p->pBaseDiffuse->szReplaceMaterial, szName))
        {
            m_pEditTarget = p;
            return true;
        }
    }
    // A failed search also changes the selection, to the first target or to null when there is
    // none. Do not count on m_pEditTarget surviving a call.
    m_pEditTarget = m_pFirstTarget;
    return false;
}

bool tZQCustomModelBuilder::UpdateBins()
{
    bool bMade = false;
    for (tZQCMBMaterialTarget* p = m_pFirstTarget; p != nullptr; p = p->pNext)
    {
        // A bin that is still there fits its target, because AddTextureComponent deletes it
        // whenever the layer count grows.
        if (p->pTexBin != nullptr)
            continue;
        p->pTexBin = ZQNEW(tZODov::NORMAL) tZQCMBTextureComponent* [static_cast<size_t>(p->iTextureEffects)] {};
        if (p->pTexBin == nullptr)
        {
            ZQASSERT(false, "^QJX Unable to allocate texture bin in UpdateBins()");
            return false;
        }
        bMade = true;
    }
    for (tZQCMBModelComponent* p = m_pFirstModel; p != nullptr; p = p->pNext)
    {
        if (p->pMorphBin != nullptr)
            continue;
        // One slot more than there are effects. The filling loop stops before it, so the last
        // entry stays null, and a model without morphs still gets a bin and is not visited again.
        p->pMorphBin = ZQNEW(tZODov::NORMAL) tZQCMBMorphComponent* [static_cast<size_t>(p->iMorphEffects) + 1] {};
        if (p->pMorphBin == nullptr)
        {
            ZQASSERT(false, "^QJX Unable to allocate morph bin in UpdateBins()");
            return false;
        }
        bMade = true;
    }
    // With no new bin there is nothing to fill.
    if (!bMade)
        return true;
    // Components go into the first free slot in list order, so a bin keeps the order of adding:
    // with A and C on one target and B on another, the first bin becomes A, C. In a bin that was
    // kept, a component meets itself first and is not entered twice.
    for (tZQCMBTextureComponent* p = m_pFirstTex; p != nullptr; p = p->pNext)
    {
        tZQCMBMaterialTarget* pTarget = p->pTarget;
        bool bPlaced = false;
        for (int32_t i = 0; i < pTarget->iTextureEffects && !bPlaced; ++i)
        {
            if (pTarget->pTexBin[i] == p)
                bPlaced = true;
            else if (pTarget->pTexBin[i] == nullptr)
            {
                pTarget->pTexBin[i] = p;
                bPlaced = true;
            }
        }
    }
    for (tZQCMBMorphComponent* p = m_pFirstMorph; p != nullptr; p = p->pNext)
    {
        // The same filling rule as for textures, but a morph component may have no model and is
        // then left out.
        tZQCMBModelComponent* pModel = p->pModel;
        for (int32_t i = 0; pModel != nullptr && i < pModel->iMorphEffects; ++i)
        {
            if (pModel->pMorphBin[i] == p)
                break;
            if (pModel->pMorphBin[i] == nullptr)
            {
                pModel->pMorphBin[i] = p;
                break;
            }
        }
    }
    return true;
}

// ---- Update ------------------------------------------------------------------------------------------------------

bool tZQCustomModelBuilder::Update()
{
    tLock lock(false);
    ZQASSERT(lock.IsLocked(), "^QJX Failure to lock mutex");
    // Nothing was added since the last successful update, so the scratch materials still match the
    // components.
    if (!m_bDirty)
        return true;
    if (!UpdateBins())
        return false;

    // The scratch group is current only within this call. If it does not exist, the new assets go
    // into the caller's group.
    tGroupKeeper keeper;
    if (tZQAssetGroup* pScratch = tZQAssetPool::GetGroup(m_szScratchGroup))
        tZQAssetPool::SetGroup(pScratch);

    bool bOK = true;
    for (tZQCMBMaterialTarget* pTarget = m_pFirstTarget; pTarget != nullptr && bOK; pTarget = pTarget->pNext)
    {
        long baked = 0;
        long dynamic = 0;
        bool bDynamicFound = false;
        // Only diffuse layers count, and from the first TEX_PREFER_DYNAMIC layer on they count as
        // dynamic: bake, bake, dynamic gives 2 baked and 1 dynamic.
        for (int32_t i = 0; i < pTarget->iTextureEffects; ++i)
        {
            const tZQCMBTextureComponent* p = pTarget->pTexBin[i];
            if (p == nullptr || (p->iFlagOptions & TEX_DIFFUSE) == 0)
                continue;
            bDynamicFound = bDynamicFound || (p->iFlagOptions & TEX_PREFER_DYNAMIC) != 0;
            if (bDynamicFound)
                ++dynamic;
            else
                ++baked;
        }
        // The order matters: the dynamic step puts a new scratch material in the target, and the
        // baked step works on the one it finds there.
        bOK = ApplyDynamicEffects(pTarget, dynamic);
        if (bOK)
            bOK = ApplyBakedEffects(pTarget, baked);
    }
    // After a failure the builder stays dirty, so the next Update goes through the targets again
    // and no composite can be made in between.
    m_bDirty = !bOK;
    return bOK;
}

bool tZQCustomModelBuilder::ApplyDynamicEffects(tZQCMBMaterialTarget* pMat, long iTexEffects)
{
    if (iTexEffects == 0)
        return true;
    tZQMaterial* pSource = FindSourceMaterial(*pMat);
    if (pSource == nullptr)
    {
        ZQASSERTF(false, ("Cannot find original material %s in asset pool", pMat->pBaseDiffuse->szReplaceMaterial));
        return false;
    }
    // The search only proves that the original still exists. The layers come from the target's bin
    // and the colours from pReplaceMaterial, so the reference can go at once.
    pSource->DecRef();
    char name[tZQAssetName::MAX_CHARS + 1];
    // The previous scratch material still exists at this point, so the name has to be unique and
    // may get a tag.
    if (!BuildAssetName(name, sizeof name, pMat->pReplaceMaterial, tZQMaterial::TypeID(), kScratchSuffix, true))
        return false;
    tZQMaterial* pScratch = tZQMaterial::Create(name);
    if (pScratch == nullptr)
        return false;
    if (pMat->pMaterial != nullptr)
        pMat->pMaterial->Release();
    // The target owns the new material before its effects are set. If that fails, the next attempt
    // or ReleaseResources releases it.
    pMat->pMaterial = pScratch;
    pScratch->ClaimData(iTexEffects);
    if (!SetMaterialEffects(pMat, TEX_PREFER_DYNAMIC, iTexEffects, pScratch))
        return false;
    const tZQMaterial* pFrom = pMat->pReplaceMaterial;
    pScratch->SetAmbient(pFrom->GetAmbient());
    pScratch->SetDiffuse(pFrom->GetDiffuse());
    pScratch->SetSpecular(pFrom->GetSpecular());
    pScratch->SetShininess(pFrom->GetShininess());
    return true;
}

bool tZQCustomModelBuilder::ApplyBakedEffects(tZQCMBMaterialTarget* pMat, long iTexEffects)
{
    // The size is read from the first component's texture; the render target is made in this size
    // whatever the other layers measure.
    const tZQBitmap* pBase = pMat->pBaseDiffuse->pTexture;
    const long width = pBase->GetWidth();
    const long height = pBase->GetHeight();
    if (iTexEffects == 0)
        return true;
    tZQMaterial* pSource = FindSourceMaterial(*pMat);
    if (pSource == nullptr)
    {
        // Counts as success so that the other targets are still processed. This target gets no
        // scratch material here.
        ZQASSERT(false, "Specified material does not exist! skipping texture component");
        return true;
    }

    char name[tZQAssetName::MAX_CHARS + 1];
    // True when no dynamic layer made one. The scratch material then starts as a copy of the
    // original's effects, which the texture is put into.
    if (pMat->pMaterial == nullptr)
    {
        if (!BuildAssetName(name, sizeof name, pMat->pReplaceMaterial, tZQMaterial::TypeID(), kScratchSuffix, true))
        {
            pSource->DecRef();
            return false;
        }
        tZQMaterial* pScratch = tZQMaterial::Create(name);
        if (pScratch == nullptr)
        {
            pSource->DecRef();
            return false;
        }
        pMat->pMaterial = pScratch;
        pScratch->ClaimData(pSource->GetNumEffects());
        CopyMaterialEffects(pScratch, pSource, pSource, pSource->GetNumEffects(), 0);
        pScratch->Process();
    }
    pSource->DecRef();
    tZQMaterial* pScratch = pMat->pMaterial;

    // One plain layer: the texture takes the place of the material's own wherever the material names it.
    if (pMat->iTextureEffects <= 1 && (pMat->pBaseDiffuse->iFlagOptions & kNoSwapFlags) == 0)
    {
        // Maps are matched by the replaced material's name: if "skin" uses the maps "skin" and
        // "gloss", only the first is changed. No render target is needed on this path.
        tZQBitmap& rNew = *pMat->pBaseDiffuse->pTexture;
        for (long e = 0; e < pScratch->GetNumEffects(); ++e)
        {
            tZQMaterial::tEffect* pEffect = pScratch->GetEffect(e);
            for (long m = 0; pEffect != nullptr && m < static_cast<long>(pEffect->GetNumMaps()); ++m)
            {
                const tZQBitmap* pMap = pEffect->GetBitmap(m);
                if (pMap != nullptr && SameName(pMap->GetName(), pMat->pReplaceMaterial->GetName()))
                    pScratch->ChangeBitmap(e, m, rNew);
            }
        }
        return true;
    }

    // Bake the layers into the render target.
    if (!BuildAssetName(name, sizeof name, pMat->pReplaceMaterial, tZQBitmap::TypeID(), kRenderTargetSuffix, false))
        return false;
    // A target of another size is of no use for the new base texture. One of the same size is
    // drawn into again, which spares an allocation on each update.
    if (pMat->pRenderTarget != nullptr &&
        (pMat->pRenderTarget->GetWidth() != width || pMat->pRenderTarget->GetHeight() != height))
    {
        pMat->pRenderTarget->Release();
        pMat->pRenderTarget = nullptr;
    }
    if (pMat->pRenderTarget == nullptr)
    {
        pMat->pRenderTarget =
            tZQBitmap::CreateBitmap(name, static_cast<unsigned long>(width), static_cast<unsigned long>(height),
                                    BITMAP_RENDERBUFFER, tZQBitmap::BTYPE_8888, nullptr, nullptr, 0, 0);
        if (pMat->pRenderTarget == nullptr)
            return false;
        pMat->pRenderTarget->SetFilterMode(FILTER_BILINEAR);
    }
    // The bake material lives for one draw: its effects are the baked layers, and drawing it into
    // the render target merges them into a single texture.
    if (!BuildAssetName(name, sizeof name, pScratch, tZQMaterial::TypeID(), kBakedSuffix, true))
        return false;
    tZQMaterial* pBake = tZQMaterial::Create(name);
    if (pBake == nullptr)
        return false;
    pBake->ClaimData(iTexEffects);
    if (!SetMaterialEffects(pMat, TEX_PREFER_BAKE, iTexEffects, pBake))
    {
        // Nothing was drawn with this material yet, so it can go at once, unlike after
        // RenderToTexture below.
        pBake->Release();
        return false;
    }
    const tZQMaterial* pFrom = pMat->pReplaceMaterial;
    pBake->SetAmbient(pFrom->GetAmbient());
    pBake->SetDiffuse(pFrom->GetDiffuse());
    pBake->SetSpecular(pFrom->GetSpecular());
    pBake->SetShininess(pFrom->GetShininess());
    const bool bRendered = RenderToTexture(pBake, pMat->pRenderTarget);
    // The graphics processor may still read the bake's textures in this frame.
    pBake->SafeRelease();
    return bRendered;
}

bool tZQCustomModelBuilder::SetMaterialEffects(tZQCMBMaterialTarget* pMat, long iEffectType, long iTexEffects,
                                               tZQMaterial* pDestMaterial)
{
    char texture[kPathSize];
    char lookup[kPathSize];
    for (int32_t i = 0; i < pMat->iTextureEffects; ++i)
    {
        tZQCMBTextureComponent* p = pMat->pTexBin[i];
        // The type selects which layers of the bin take part; the rest of the bin is passed over
        // and keeps its order.
        if (p == nullptr || (p->iFlagOptions & iEffectType) == 0)
            continue;
        // Textures are named by full path because they may belong to another group than the
        // current one, and a bare name does not tell which.
        FullPath(p->pTexture, texture, sizeof texture);
        const char* names[2] = {texture, nullptr};
        if ((p->iFlagOptions & TEX_COLOUR_MAP) != 0)
        {
            char name[tZQAssetName::MAX_CHARS + 1];
            // The slot number goes into the name, so two colour-mapped layers of one material get
            // separate lookup textures.
            if (!BuildAssetName(name, sizeof name, pDestMaterial, tZQBitmap::TypeID(), kLookupSuffix, i, true) ||
                !CreateLookupTexture(p, name))
            {
                ZQASSERT(false, "Failed to create lookup texture");
                return false;
            }
            FullPath(p->pLookup, lookup, sizeof lookup);
            names[1] = lookup;
        }
        if (!AddEffect(p, names, pDestMaterial))
        {
            ZQASSERT(false, "Failed to add material effect");
            return false;
        }
    }
    pDestMaterial->SetCullMode(tZQMaterial::CULL_NONE);
    pDestMaterial->Process();
    // The constants take a second pass because Process has to see the complete list of effects
    // first, and they are set on the processed material.
    for (int32_t i = 0; i < pMat->iTextureEffects; ++i)
    {
        tZQCMBTextureComponent* p = pMat->pTexBin[i];
        if (p == nullptr || (p->iFlagOptions & iEffectType) == 0)
            continue;
        if (!SetEffectConstants(p, pDestMaterial))
        {
            ZQASSERT(false, "Failed to set effect constants");
            return false;
        }
    }
    pDestMaterial->PrimeForRendering();
    return true;
}

void tZQCustomModelBuilder::CopyMaterialEffects(tZQMaterial* pDest, tZQMaterial* pSrc, tZQMaterial* pSrcBitmaps,
                                                long numEffects, long effectOffset)
{
    // The range ends at the last effect of the source: offset 2 and count 3 on a source of 4
    // effects copy numbers 2 and 3.
    const long end = std::min(pSrc->GetNumEffects(), effectOffset + numEffects);
    for (long e = effectOffset; e < end; ++e)
    {
        const tZQMaterial::tEffect* pEffect = pSrc->GetEffect(e);
        if (pEffect == nullptr)
            continue;
        // Shader, streams and blends come from pSrc, the bitmaps from the effect with the same
        // number in pSrcBitmaps. This is how a material keeps its look but shows other textures.
        const tZQMaterial::tEffect* pMaps = pSrcBitmaps->GetEffect(e);
        char shader[kPathSize];
        FullPath(pEffect->GetShader(), shader, sizeof shader);

        const long numMaps = std::min(static_cast<long>(pEffect->GetNumMaps()), static_cast<long>(tZQMaterial::MAX_MAPS));
        char mapNames[tZQMaterial::MAX_MAPS][kPathSize] = {};
        const char* maps[tZQMaterial::MAX_MAPS] = {};
        const long fromMaps = pMaps != nullptr ? std::min(numMaps, static_cast<long>(pMaps->GetNumMaps())) : 0;
        for (long m = 0; m < numMaps; ++m)
        {
            // Maps beyond those of the bitmap source keep an empty name, so the map count still
            // agrees with the shader's effect.
            if (m < fromMaps)
                FullPath(pMaps->GetBitmap(m), mapNames[m], kPathSize);
            maps[m] = mapNames[m];
        }

        // One entry longer than the stream table, so a list that fills all MAX_STREAMS places can
        // still be closed with DATA_END.
        long streams[tZQMaterial::MAX_STREAMS + 1];
        long n = 0;
        for (; n < tZQMaterial::MAX_STREAMS; ++n)
        {
            streams[n] = pEffect->GetStream(n)->m_StreamType;
            if (streams[n] == tZQMaterial::DATA_END)
                break;
        }
        if (n == tZQMaterial::MAX_STREAMS)
            streams[n] = tZQMaterial::DATA_END;

        // Pairs of blend type and value, with the value as a whole number of 256ths: 0.5 becomes
        // 128. Smaller fractions are cut off.
        long blends[2 * tZQMaterial::MAX_MAPS];
        for (long b = 0; b < tZQMaterial::MAX_MAPS; ++b)
        {
            const tMaterialBlend* pBlend = pEffect->GetBlend(b);
            blends[2 * b] = pBlend->m_BlendType;
            blends[2 * b + 1] = static_cast<long>(pBlend->m_BlendValue * 256.0f);
        }
        pDest->AddEffect(shader, numMaps, maps, streams, blends);
    }
    // These belong to the material as a whole, not to an effect. When two calls fill the same
    // destination, the source of the later call decides them.
    pDest->SetAmbient(pSrc->GetAmbient());
    pDest->SetDiffuse(pSrc->GetDiffuse());
    pDest->SetSpecular(pSrc->GetSpecular());
    pDest->SetShininess(pSrc->GetShininess());
    pDest->SetCullMode(pSrc->GetCullMode());
    pDest->SetWriteMask(pSrc->GetWriteMask());
    pDest->SetFlags(pSrc->GetFlags());
}

tZQMaterial* tZQCustomModelBuilder::GetReplacementMaterial(const char* szName)
{
    // The search selects the target, which is then read from m_pEditTarget. A name without a
    // target gives null, and the caller keeps the mesh's own material.
    if (!FindMaterialTarget(szName))
        return nullptr;
    tZQCMBMaterialTarget* pTarget = m_pEditTarget;
    tZQMaterial* pScratch = pTarget->pMaterial;
    tZQMaterial* pReplace = pTarget->pReplaceMaterial;
    if (pScratch == nullptr || pReplace == nullptr)
        return nullptr;
    char name[tZQAssetName::MAX_CHARS + 1];
    // The target's index keeps the names of two targets apart even when their source names are cut
    // to the same start.
    if (!BuildAssetName(name, sizeof name, pScratch, tZQMaterial::TypeID(), kBakedSuffix, pTarget->iMatIndex, false))
        return nullptr;
    long base = pTarget->iTextureEffects;
    for (int32_t i = 0; i < pTarget->iTextureEffects; ++i)
    {
        if (pTarget->pTexBin[i] != nullptr && pTarget->pTexBin[i]->iFlagOptions == TEX_PREFER_DYNAMIC)
        {
            base = i;
            break;
        }
    }
    const long dynamic = pTarget->iTextureEffects - base;

    // Several meshes can use one material, so the first call builds the replacement and later ones
    // share it. Either way the caller gets a reference to release.
    if (tZQMaterial* pExisting = tZQMaterial::Find(name, false))
        return pExisting;
    tZQMaterial* pNew = tZQMaterial::Create(name);
    if (pNew == nullptr)
        return nullptr;
    pNew->ClaimData(dynamic + pReplace->GetNumEffects());
    // The original's shaders and streams with the scratch material's bitmaps: the mesh is drawn as
    // before, but with the composed texture.
    CopyMaterialEffects(pNew, pReplace, pScratch, pReplace->GetNumEffects(), 0);
    if (dynamic > 0)
        CopyMaterialEffects(pNew, pScratch, pScratch, dynamic, base);
    pNew->Process();
    pNew->PrimeForRendering();
    return pNew;
}

// ---- Combining ---------------------------------------------------------------------------------------------------

tZQModel* tZQCustomModelBuilder::CreateCompositeModel(const char* szGroupName, const char* szAssetName)
{
    tLock lock(false);
    // A builder that is busy or has changes waiting gives null. Call Update first and check that
    // it succeeded.
    if (!lock.IsLocked() || m_bDirty)
        return nullptr;
    if (m_pFirstModel == nullptr)
    {
        ZQASSERT(false, "CreateCompositeModel called but no model components have been added");
        return nullptr;
    }
    tZQModel* pComposite = nullptr;
    // Puts the caller's group back on return, whatever group is current while the composite's
    // assets are made.
    tGroupKeeper keeper;
    tZQAssetGroup* pGroup = szGroupName != nullptr ? tZQAssetPool::CreateGroup(szGroupName, true) : nullptr;
    if (pGroup != nullptr)
        pComposite = CombineModels(szAssetName != nullptr ? szAssetName : "CustomModel");
    return pComposite;
}

tZQModel* tZQCustomModelBuilder::CombineModels(const char* szModelAssetName)
{
    // A name that is too long is refused, not cut.
    if (szModelAssetName == nullptr || std::strlen(szModelAssetName) >= static_cast<size_t>(MAX_COMPOSITE_NAME))
    {
        ZQASSERT(false, "Asset Name for composite model too large; Must be < 26 characters");
        return nullptr;
    }
    tZQCMBModelComponent* pKeptEdit = m_pEditModel;

    // The models combined.
    tZQCMBModelComponent* pBase = nullptr;
    tZQCMBModelComponent* pMostLODs = nullptr;
    for (tZQCMBModelComponent* p = m_pFirstModel; p != nullptr; p = p->pNext)
    {
        if (p->pModel == nullptr)
            continue;
        // Without MESH_CLONE the component's own model is used, so the changes to materials and
        // meshes below are made to the source model itself. With it they go to a referenced copy;
        // if that cannot be made, the source is used after all.
        p->pScratchModel = p->pModel;
        if ((p->iFlagOptions & MESH_CLONE) != 0)
        {
            char name[tZQAssetName::MAX_CHARS + 1];
            tZQAsset* pRef = nullptr;
            if (BuildAssetName(name, sizeof name, p->pModel, tZQModel::TypeID(), kScratchSuffix, true))
                pRef = tZQAssetPool::Reference(name, tZQModel::TypeID(), *p->pModel, 5);
            if (pRef != nullptr)
                p->pScratchModel = static_cast<tZQModel*>(pRef);
            else
                ZQASSERT(false, "Unable to reference model in AddModelComponent");
        }
        if (pBase == nullptr && (p->iFlagOptions & MESH_BASE) != 0)
            pBase = p;
        // The comparison is strict, so among models with equally many levels the first added wins.
        // It serves as the base when no component has MESH_BASE.
        if (pMostLODs == nullptr || p->pScratchModel->GetNumLODs() > pMostLODs->pScratchModel->GetNumLODs())
            pMostLODs = p;
    }
    if (pBase == nullptr)
        pBase = pMostLODs;
    if (pBase == nullptr)
        return nullptr;
    // The composite is the base's model, not a new one, and it sets the number of levels of detail
    // of the result. The added reference is the one the caller receives.
    tZQModel* pComposite = pBase->pScratchModel;
    pComposite->IncRef();

    // Bake results and fresh lookups go into the scratch materials.
    for (tZQCMBMaterialTarget* pTarget = m_pFirstTarget; pTarget != nullptr; pTarget = pTarget->pNext)
    {
        tZQMaterial* pScratch = pTarget->pMaterial;
        if (pScratch == nullptr)
            continue;
        char name[tZQAssetName::MAX_CHARS + 1];
        if (pTarget->pRenderTarget != nullptr &&
            BuildAssetName(name, sizeof name, pScratch, tZQBitmap::TypeID(), kBakedSuffix, true))
        {
            // The render target is drawn over by later updates. Copying it into an ordinary bitmap
            // lets the composite keep the picture it was built with.
            if (tZQBitmap* pBaked = CreateFromRenderBuffer(name, pTarget->pRenderTarget))
            {
                pScratch->ChangeBitmap(0, 0, *pBaked);
                pBaked->Release();
            }
        }
        for (int32_t i = 0; i < pTarget->iTextureEffects; ++i)
        {
            tZQCMBTextureComponent* p = pTarget->pTexBin[i];
            // Both flags have to be set: the lookup of a baked colour map has already been used up
            // in the bake.
            if (p == nullptr || (p->iFlagOptions & (TEX_PREFER_DYNAMIC | TEX_COLOUR_MAP)) !=
                                    (TEX_PREFER_DYNAMIC | TEX_COLOUR_MAP))
                continue;
            tZQBitmap* pOld = p->pLookup;
            // The old lookup is held aside so that the new one can take the field without losing
            // it. On failure it is put back, and ReleaseResources still finds it.
            p->pLookup = nullptr;
            if (!BuildAssetName(name, sizeof name, pScratch, tZQBitmap::TypeID(), kLookupSuffix, i, true) ||
                !CreateLookupTexture(p, name))
            {
                p->pLookup = pOld;
                ZQASSERT(false, "Failed to create lookup texture");
                // Gives back the reference taken for the caller, who gets null.
                pComposite->DecRef();
                m_pEditModel = pKeptEdit;
                return nullptr;
            }
            if (pOld != nullptr)
            {
                // The scratch material is switched to the new lookup before the old one is
                // released, so it does not point at a dead bitmap in between.
                pScratch->ChangeBitmap(*pOld, *p->pLookup);
                pOld->Release();
            }
        }
    }

    // The meshes of every model at each level of detail, with their replaced materials.
    std::vector<tZQModel::tMesh*> meshes;
    std::vector<tZQModel::tMesh*> shadows;
    for (long lod = 0; lod < pComposite->GetNumLODs(); ++lod)
    {
        meshes.clear();
        shadows.clear();
        for (tZQCMBModelComponent* p = m_pFirstModel; p != nullptr; p = p->pNext)
        {
            if (p->pScratchModel == nullptr || p->pScratchModel->GetNumLODs() < 1)
                continue;
            tZQModel* pCombined = p->pScratchModel;
            // A model with fewer levels gives its last one again: a hat with one level contributes
            // level 0 at composite levels 0, 1 and 2.
            const long sourceLod = std::min(lod, pCombined->GetNumLODs() - 1);
            const tZQModel::tLOD* pLOD = pCombined->GetLOD(sourceLod);
            for (long m = 0; pLOD != nullptr && m < pLOD->GetNumMeshes() &&
                             static_cast<long>(meshes.size()) < MAX_MESHES;
                 ++m)
            {
                tZQModel::tMesh* pMesh = pLOD->GetMesh(m);
                if (pMesh == nullptr)
                    continue;
                // The name is read from the source model, not from the scratch model whose meshes
                // are changed here, so a clone can still be matched by the original material
                // names.
                const tZQMaterial* pNamed = p->pModel->GetMaterial(sourceLod, m);
                if (pNamed != nullptr)
                {
                    if (tZQMaterial* pReplacement = GetReplacementMaterial(pNamed->GetName()))
                    {
                        pMesh->ChangeMaterial(*pReplacement);
                        // Ends this loop's hold on the replacement, which was taken for the call
                        // to ChangeMaterial.
                        pReplacement->Release();
                    }
                }
                meshes.push_back(pMesh);
            }
            // Shadow models may have fewer levels than the model they belong to, so their level is
            // limited separately. Their materials are not replaced.
            const tZQModel* pShadow = pCombined->GetShadowModel();
            const tZQModel::tLOD* pShadowLOD =
                pShadow != nullptr && pShadow->GetNumLODs() > 0
                    ? pShadow->GetLOD(std::min(sourceLod, pShadow->GetNumLODs() - 1))
                    : nullptr;
            for (long m = 0; pShadowLOD != nullptr && m < pShadowLOD->GetNumMeshes() &&
                             static_cast<long>(shadows.size()) < MAX_MESHES;
                 ++m)
                if (tZQModel::tMesh* pMesh = pShadowLOD->GetMesh(m))
                    shadows.push_back(pMesh);
        }
        // Done after the walk over all models, because the base is one of them and its own level
        // had to be read before its mesh list is replaced.
        if (tZQModel::tLOD* pLOD = pComposite->GetLOD(lod))
            pLOD->SetMeshes(static_cast<long>(meshes.size()), meshes.data());
        // The collected shadow meshes need a place to go: if the base has no shadow model, they
        // are left out.
        if (!shadows.empty() && pComposite->GetShadowModel() != nullptr)
            if (tZQModel::tLOD* pLOD = pComposite->GetShadowModel()->GetLOD(lod))
                pLOD->SetMeshes(static_cast<long>(shadows.size()), shadows.data());
    }

    for (tZQCMBModelComponent* p = m_pFirstModel; p != nullptr; p = p->pNext)
    {
        if ((p->iFlagOptions & MESH_RELEASE_SOURCE) == 0 || p->pModel == nullptr)
            continue;
        // If this model is also the composite, the reference taken above keeps it alive. With the
        // pointer cleared, the component is skipped by later combines and ReleaseResources does
        // not drop the model twice.
        p->pModel->DecRef();
        p->pModel = nullptr;
        p->pScratchModel = nullptr;
    }
    m_pEditModel = pKeptEdit;
    return pComposite;
}

// ---- Release -----------------------------------------------------------------------------------------------------

void tZQCustomModelBuilder::ReleaseResources()
{
    tLock lock(false);
    ZQASSERT(lock.IsLocked(), "^QJX Failure to lock mutex");
    for (tZQCMBMaterialTarget* p = m_pFirstTarget; p != nullptr;)
    {
        // The next pointer is read before the node is deleted; the other lists below do the same.
        tZQCMBMaterialTarget* pNext = p->pNext;
        if (p->pRenderTarget != nullptr)
            p->pRenderTarget->Release();
        if (p->pMaterial != nullptr)
            p->pMaterial->Release();
        ZQASSERT(p->pReplaceMaterial != nullptr, "pReplaceMaterial should never be NULL!");
        // A shared material is given back by dropping the one reference taken for the target,
        // while the render target and scratch material made by the builder are released.
        if (p->pReplaceMaterial != nullptr)
            p->pReplaceMaterial->DecRef();
        // Only the array is freed. The components it points to belong to the texture list and are
        // deleted with that.
        delete[] p->pTexBin;
        delete p;
        p = pNext;
    }
    m_pFirstTarget = m_pEditTarget = m_pLastTarget = nullptr;
    m_iNumMaterialTargets = 0;
    for (tZQCMBMorphComponent* p = m_pFirstMorph; p != nullptr;)
    {
        tZQCMBMorphComponent* pNext = p->pNext;
        delete p;
        p = pNext;
    }
    m_pFirstMorph = m_pLastMorph = m_pEditMorph = nullptr;
    m_iMorphCount = 0;
    for (tZQCMBTextureComponent* p = m_pFirstTex; p != nullptr;)
    {
        tZQCMBTextureComponent* pNext = p->pNext;
        // Lookups and colour arrays exist only for colour maps; other components had the colour
        // pointer cleared when they were added.
        if ((p->iFlagOptions & TEX_COLOUR_MAP) != 0)
        {
            if (p->pLookup != nullptr)
                p->pLookup->Release();
            delete[] p->parameters.colourMap.rgbaColour;
        }
        if (p->pTexture != nullptr)
            p->pTexture->DecRef();
        delete p;
        p = pNext;
    }
    m_pFirstTex = m_pLastTex = m_pEditTex = nullptr;
    m_iTexCount = 0;
    for (tZQCMBModelComponent* p = m_pFirstModel; p != nullptr;)
    {
        tZQCMBModelComponent* pNext = p->pNext;
        // Null for empty components and for those whose source was already let go in
        // CombineModels.
        if (p->pModel != nullptr)
            p->pModel->DecRef();
        delete[] p->pMorphBin;
        delete p;
        p = pNext;
    }
    // With the last pointers null, indices start at 0 again when components are added to this
    // builder anew.
    m_pFirstModel = m_pLastModel = m_pEditModel = nullptr;
    m_iModelCount = 0;
    m_iTotalMeshCount = 0;
    m_iTotalMorphTargetCount = 0;
}
