// The 3D control's texture replacement: a comma-separated string whose N-th token answers the slot tag "!N" in the
// names of its models' materials and bitmaps. The control makes material references of its own carrying the new
// bitmaps, so the models and materials others share are never touched; an optional UV window selects part of each
// texture.
#include "MenuLib/MLControl3.h"
#include "MenuLib/Shared/MLGroupScope.h"

#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/ZQMaterial.h"
#include "ZQModel/ZQModel.h"
#include "ZQWorld/ZQWorldNode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace
{
// Callers of ReplaceMaterialName and GetModelPrefixAssetPath must pass buffers of at least this
// size, because both print up to this many bytes through a bare pointer. Longer names are cut at
// 255 characters.
constexpr size_t NAME_SIZE = 256;

bool IsSlash(char c)
{
    return c == '/' || c == '\\';
}

// The bitmap of that name in the current group, without keeping the reference the look-up adds.
tZQBitmap* FindBitmap(const char* pName)
{
    tZQBitmap* p = tZQBitmap::Find(pName);
    // The count returns to what it was before the look-up, so the pointer is borrowed: it stays
    // good only while another owner holds the bitmap, and callers must not release it.
    if (p != nullptr)
        p->DecRef();
    return p;
}

// A material reference of pBase named uniquely after pName in the current group, or null.
tZQMaterial* MakeMaterial(tZQMaterial* pBase, const char* pName)
{
    tZQAssetName name(pName);
    const char* pUnique = tZQAsset::GetUniqueName(name, tZQMaterial::TypeID());
    if (pUnique == nullptr)
        return nullptr;
    char unique[NAME_SIZE];
    // The unique name is copied into a local buffer so that the Reference call does not depend on
    // the storage GetUniqueName returned.
    std::snprintf(unique, sizeof(unique), "%s", pUnique);
    return static_cast<tZQMaterial*>(tZQAssetPool::Reference(unique, tZQMaterial::TypeID(), *pBase, 1));
}

void ApplyUVs(tZQMaterial* pMaterial, const tZQ2DBox& UV, float ScaleU, float ScaleV)
{
    // SetTransformUVParam gets an offset and a size, not two corners. A window from (0.25, 0.5) to
    // (0.75, 1) with both scales at 0.5 gives offset (0.125, 0.25) and size (0.25, 0.25).
    pMaterial->SetTransformUVParam(0, UV.TopLeft.X * ScaleU, UV.TopLeft.Y * ScaleV,
                                   (UV.BotRight.X - UV.TopLeft.X) * ScaleU, (UV.BotRight.Y - UV.TopLeft.Y) * ScaleV,
                                   nullptr);
}

// The models the control shows: the objects of its anim node's children that are models.
std::vector<tZQModel*> ShownModels(tZQWorldNode_List* pAnimNode)
{
    // GetNext takes no position, so the node itself holds the place in the walk; gathering the
    // models first ends that walk before callers change anything. A model shown by two children is
    // listed twice.
    std::vector<tZQModel*> models;
    if (pAnimNode == nullptr)
        return models;
    for (tZQWorldNode_Base* c = pAnimNode->GetFirst(); c != nullptr; c = pAnimNode->GetNext())
    {
        tZQWorldProcessAPI* pAPI = c->GetZQWorldProcessAPI();
        tZQAsset* pAsset = pAPI != nullptr ? pAPI->GetAsset() : nullptr;
        if (pAsset != nullptr && pAsset->GetTypeID() == tZQModel::TypeID())
            models.push_back(static_cast<tZQModel*>(pAsset));
    }
    return models;
}
} // namespace

// Copies pName to pOut, finds "!N" and puts the N-th token of pReplace in its place. "wood_!2"
// with "oak,pine" gives "wood_pine"; whatever followed the tag is dropped. On false pOut still
// holds the plain name, which ReplaceTextureString goes on to use, and *pIsBitmap is left as it
// was.
bool tMLControl3::ReplaceMaterialName(char* pOut, const char* pName, const char* pReplace, bool* pIsBitmap)
{
    std::snprintf(pOut, NAME_SIZE, "%s", pName != nullptr ? pName : "");
    char* pBang = std::strchr(pOut, '!');
    if (pBang == nullptr || pReplace == nullptr)
        return false;
    const long N = std::atol(pBang + 1);
    // Slots count from 1. atol gives 0 when no digits follow the "!", so a bare exclamation mark
    // in a name is not taken for a tag.
    if (N <= 0)
        return false;
    const char* p = pReplace;
    for (long i = 1; i < N; ++i)
    {
        p = std::strchr(p, ',');
        if (p == nullptr)
            return false;
        ++p;
    }
    const char* pEnd = std::strchr(p, ',');
    size_t len = pEnd != nullptr ? static_cast<size_t>(pEnd - p) : std::strlen(p);
    // An empty token means "leave this slot alone": with "oak,,pine", slot 2 is not replaced.
    if (len == 0)
        return false;
    // A token holds at most 63 characters.
    len = len < 63 ? len : 63;
    char token[64];
    std::memcpy(token, p, len);
    token[len] = '\0';
    const char* t = token;
    const bool star = *t == '*';
    if (star)
        ++t;
    // Eight bytes shorter than pOut, so the star added below fits without cutting the name.
    char result[NAME_SIZE - 8];
    // A token starting with two slashes is a full path and replaces the whole name, prefix
    // included. The flag tells the caller that the result names a bitmap and not a material.
    if (IsSlash(t[0]) && IsSlash(t[1]))
    {
        std::snprintf(result, sizeof(result), "%s", t);
        if (pIsBitmap != nullptr)
            *pIsBitmap = true;
    }
    else
    {
        *pBang = '\0';
        std::snprintf(result, sizeof(result), "%s%s", pOut, t);
        if (pIsBitmap != nullptr)
            *pIsBitmap = false;
    }
    // The token's star moves to the front of the whole name: "wood_!1" with "*oak" gives
    // "*wood_oak". The test avoids a second star when the name already starts with one.
    if (star && result[0] != '*')
        std::snprintf(pOut, NAME_SIZE, "*%s", result);
    else
        std::snprintf(pOut, NAME_SIZE, "%s", result);
    return true;
}

void tMLControl3::GetModelPrefixAssetPath(char* pOut) const
{
    std::snprintf(pOut, NAME_SIZE, "%s", m_pModelPrefix != nullptr ? m_pModelPrefix : "");
    char* pLast = nullptr;
    for (char* p = pOut; *p != '\0'; ++p)
        if (IsSlash(*p))
            pLast = p;
    // The cut comes just after the last slash, so "//menus/a/box_" gives "//menus/a/". A prefix
    // with no slash is kept whole, and a null prefix gives an empty path.
    if (pLast != nullptr)
        pLast[1] = '\0';
}

void tMLControl3::SetReplaceTextureString(const char* pString, const tZQ2DBox* pUVs)
{
    const char* pNew = pString != nullptr ? pString : "";
    const char* pHeld = m_pReplaceTextureString != nullptr ? m_pReplaceTextureString : "";
    const bool transform = pUVs != nullptr;
    // The comparison ignores case and looks only at whether a UV window is given, not at its
    // numbers.
    if (strcasecmp(pNew, pHeld) == 0 && transform == m_TransformUVs)
        return;
    m_TransformUVs = transform;
    // The pointers are equal when the caller passes the held string itself and only the window
    // flag changes, so there is nothing to copy. Otherwise the copy is made before the delete,
    // which keeps pString readable even if it points into the old buffer.
    if (pString != m_pReplaceTextureString)
    {
        const size_t n = std::strlen(pNew);
        char* pCopy = new char[n + 1];
        std::memcpy(pCopy, pNew, n + 1);
        delete[] m_pReplaceTextureString;
        m_pReplaceTextureString = pCopy;
    }
    if (m_pModelPrefix != nullptr)
    {
        // SetModelPrefix gets a copy, so its argument stays readable if it replaces m_pModelPrefix
        // while it runs.
        char prefix[NAME_SIZE];
        std::snprintf(prefix, sizeof(prefix), "%s", m_pModelPrefix);
        SetModelPrefix(prefix, true);
    }
}

// Walks the meshes of the shown models and gives a mesh a material reference of its own in two
// cases: up front when the material's name has a slot or a UV window is set, or later when one of
// its bitmaps has a slot. Meshes with neither keep the material they had.
void tMLControl3::ReplaceTextureString(const char* pString, const tZQ2DBox* pUVs)
{
    char path[NAME_SIZE];
    GetModelPrefixAssetPath(path);
    m_Materials.SetAssetBlock(0, GetGroup(), "", 8);
    for (tZQModel* pModel : ShownModels(m_pAnimNode))
        for (long lod = 0; lod < pModel->GetNumLODs(); ++lod)
            for (long m = 0; m < pModel->GetNumMeshes(lod); ++m)
            {
                tZQMaterial* pMeshMaterial = pModel->GetMaterial(lod, m);
                if (pMeshMaterial == nullptr)
                    continue;
                // A mesh that already carries a reference is traced back to its base, so the slot
                // tags are read from the original names and a second replacement does not build on
                // the first.
                tZQMaterial* pBase = pMeshMaterial->ReferenceOf() != nullptr
                                         ? static_cast<tZQMaterial*>(pMeshMaterial->ReferenceOf())
                                         : pMeshMaterial;
                char replaced[NAME_SIZE];
                bool isBitmap = false;
                const bool bReplaced = ReplaceMaterialName(replaced, pBase->GetName(), pString, &isBitmap);
                tZQMaterial* pNew = nullptr;
                bool useTransform = false;
                tZQBitmap* pFirstBitmap = nullptr;
                if (bReplaced || m_TransformUVs)
                {
                    const char* pName = replaced[0] == '*' ? replaced + 1 : replaced;
                    tMLGroupScope scope;
                    tZQAssetPool::SetGroup(GetGroup());
                    if (bReplaced && isBitmap)
                    {
                        // This bitmap serves the size test and the UV scale below; it is not put
                        // into the material here.
                        pFirstBitmap = FindBitmap(pName);
                        if (pFirstBitmap == nullptr)
                            ZQASSERTF(false, ("6WQ;Replace bitmap not found - %s/%s", path, pName));
                    }
                    // A leading star turns the UV transform off for this material, unless the size
                    // test below turns it back on. pUVs only says whether there is a window; the
                    // numbers applied come from m_UVTransform.
                    useTransform = pUVs != nullptr && replaced[0] != '*';
                    // When the sprite fills only part of its texture, a transform is needed even
                    // without a window, or the unused part would show.
                    if (pFirstBitmap != nullptr && (pFirstBitmap->GetSpriteWidth() != pFirstBitmap->GetWidth() ||
                                                    pFirstBitmap->GetSpriteHeight() != pFirstBitmap->GetHeight()))
                        useTransform = true;
                    char newName[NAME_SIZE];
                    const char* pBaseName = bReplaced && isBitmap ? pBase->GetName() : pName;
                    // The "_tfrm" suffix has five characters, so the base name is cut by five to
                    // keep the whole within MAX_CHARS.
                    if (useTransform)
                        std::snprintf(newName, sizeof(newName), "%.*s_tfrm", tZQAssetName::MAX_CHARS - 5, pBaseName);
                    else
                        std::snprintf(newName, sizeof(newName), "%.*s", tZQAssetName::MAX_CHARS, pBaseName);
                    pNew = MakeMaterial(pBase, newName);
                    if (pNew != nullptr)
                        m_Materials.AddAsset(pNew);
                }
                bool madeHere = pNew != nullptr;
                ZQASSERTF((pNew != nullptr ? pNew : pBase)->GetNumEffects() == pBase->GetNumEffects(),
                          ("6JX;Material effect counts don't match"));
                for (long e = 0; e < pBase->GetNumEffects(); ++e)
                {
                    tZQMaterial::tEffect* pEffect = pBase->GetEffect(e);
                    if (pEffect == nullptr)
                        continue;
                    ZQASSERTF(pNew == nullptr || pNew->GetEffect(e) == nullptr ||
                                  pNew->GetEffect(e)->GetNumMaps() == pEffect->GetNumMaps(),
                              ("6JX;Material effect's bitmap counts don't match"));
                    for (long b = 0; b < static_cast<long>(pEffect->GetNumMaps()); ++b)
                    {
                        tZQBitmap* pBitmap = pEffect->GetBitmap(b);
                        if (pBitmap == nullptr)
                            continue;
                        // With no bitmap from the material's name, the base's first bitmap
                        // supplies the sizes for the UV scale.
                        if (pFirstBitmap == nullptr)
                            pFirstBitmap = pBitmap;
                        char bitmapName[NAME_SIZE];
                        bool bitmapIsPath = false;
                        if (!ReplaceMaterialName(bitmapName, pBitmap->GetName(), pString, &bitmapIsPath))
                            continue;
                        // The reference is made at the first bitmap that has a slot, and madeHere
                        // stops later bitmaps from making another.
                        if (!madeHere)
                        {
                            tMLGroupScope scope;
                            tZQAssetPool::SetGroup(GetGroup());
                            pNew = MakeMaterial(pBase, pBase->GetName());
                            if (pNew == nullptr)
                                break;
                            m_Materials.AddAsset(pNew);
                            madeHere = true;
                        }
                        tMLGroupScope scope;
                        const char* pLook = bitmapName[0] == '*' ? bitmapName + 1 : bitmapName;
                        tZQBitmap* pFound = nullptr;
                        // Replacement bitmaps are looked up in the folder of the model prefix, not
                        // in the control's own group. One that is missing is reported, and the
                        // material keeps the bitmap it had.
                        if (tZQAssetPool::SetGroup(path))
                            pFound = FindBitmap(pLook);
                        if (pFound == nullptr)
                        {
                            ZQASSERTF(false, ("Failed to find texture replace bitmap %s", pLook));
                            continue;
                        }
                        // A null result is accepted when the wanted bitmap is already in place;
                        // the assertion fails only if it is not.
                        if (pNew->ChangeBitmap(e, b, *pFound) == nullptr)
                            ZQASSERTF(pNew->GetEffect(e) != nullptr && pNew->GetEffect(e)->GetBitmap(b) == pFound,
                                      ("6WQ;Failed to change bitmap"));
                    }
                }
                if (pNew != nullptr && useTransform && pFirstBitmap != nullptr && pFirstBitmap->GetWidth() > 0 &&
                    pFirstBitmap->GetHeight() > 0)
                {
                    // A sprite 200 wide in a texture 256 wide gives 0.78125, so a full window ends
                    // at the sprite's edge. The scales are members because UpdateUVs applies them
                    // again later.
                    m_ScaleU = static_cast<float>(pFirstBitmap->GetSpriteWidth()) / pFirstBitmap->GetWidth();
                    m_ScaleV = static_cast<float>(pFirstBitmap->GetSpriteHeight()) / pFirstBitmap->GetHeight();
                    pNew->SetTransformUV(true, nullptr, 1, false);
                    ApplyUVs(pNew, m_UVTransform, m_ScaleU, m_ScaleV);
                }
                if (pNew != nullptr)
                    pModel->ChangeMaterial(lod, m, *pNew);
            }
}

// Moves the window without making new materials. It relies on the scales the last
// ReplaceTextureString stored, and skips materials that have no UV transform.
void tMLControl3::UpdateUVs()
{
    for (tZQModel* pModel : ShownModels(m_pAnimNode))
        for (long lod = 0; lod < pModel->GetNumLODs(); ++lod)
            for (long m = 0; m < pModel->GetNumMeshes(lod); ++m)
            {
                tZQMaterial* pMaterial = pModel->GetMaterial(lod, m);
                if (pMaterial != nullptr && pMaterial->GetTransformUV() != nullptr)
                    ApplyUVs(pMaterial, m_UVTransform, m_ScaleU, m_ScaleV);
            }
}
