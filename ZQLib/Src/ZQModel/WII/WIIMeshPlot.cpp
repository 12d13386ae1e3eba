// Drawing one mesh of a model: the vertex-format list, the position and normal matrices (the billboard form
// included), the lights, then the primitive list once per pass of the material; instanced models once per
// instance; the light-buffer pass into a shadow buffer.
#include "Platform/GX/GX.h"
#include "Platform/MTX/MTX.h"
#include "ZQ3D/TEV.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQCull/ZQCull.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/WIILight.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQModel/WIIModelData.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQWorld/ZQWorldNode.h"

#include <cmath>
#include <cstring>

namespace
{
// The set-up meshes are drawn into a light's shadow buffer with: one stage, no blending, no depth test.
tTEV& LightBufferTEV()
{
    static tTEV s_TEV;
    static bool s_bSet = false;
    // The stage is set up on the first call only; later calls return the same object, so a
    // parameter copied into it stays until something overwrites it.
    if (!s_bSet)
    {
        s_bSet = true;
        s_TEV.Reset();
        s_TEV.AddStage();
        s_TEV.SetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
        s_TEV.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    }
    return s_TEV;
}

// Gives a x b, so b acts on a vertex first. C_MTXConcat fills only the upper three rows, which is
// why the bottom row is set by hand. The result is built in a local so that rOut may be the same
// matrix as a or b.
void Concat(const msmatrix& a, const msmatrix& b, msmatrix& rOut)
{
    msmatrix r;
    r.m44[3][0] = r.m44[3][1] = r.m44[3][2] = 0.0f;
    r.m44[3][3] = 1.0f;
    C_MTXConcat(a.m34, b.m34, r.m34);
    rOut = r;
}
} // namespace

// Builds the matrix from vertex space to view space. The light-buffer camera takes precedence over
// the current one, which lets the same plotting code draw into a shadow buffer; with no camera at
// all the view is identity.
void tWIIModel::tMesh::CalculateViewMatrix(msmatrix* pViewMtx, tWIIModel* pModel) const
{
    zqcamera* pCamera = s_pLightBufferCamera != nullptr ? s_pLightBufferCamera : ZQCamera_GetCurrent();
    const msmatrix& view = pCamera != nullptr ? pCamera->MSCamera.ViewMatrix : *ZQMatrix_GetUnity();
    // Skinned vertices are placed by the skinning already; a mesh on a single bone is in that bone's space.
    const WIISkin::tSKNHeader* pSkin = pModel->FlagIsSet(FLAG_SKIN) ? GetSkinData() : nullptr;
    // A bone index outside the matrix stack falls through to the plain view instead of reading
    // past the array: with a stack of 3, bone 2 is used and bone 3 is not.
    if (pSkin != nullptr && pSkin->GetSingleBone() >= 0 && pSkin->GetSingleBone() < pModel->GetStackSize())
        Concat(view, pModel->GetMatrixStack()[pSkin->GetSingleBone()], *pViewMtx);
    else if (pModel->FlagIsSet(FLAG_SKIN))
        *pViewMtx = view;
    else
        Concat(view, pModel->GetMatrixStack()[0], *pViewMtx);
}

// Replaces the rotation with a fixed one, in place, and keeps the scale and the translation
// column. With a scale of 2 on each axis, vertex (1, 2, 3) goes to (2, 6, 4) plus the translation:
// x stays, z becomes height and y becomes depth.
void tWIIModel::tMesh::CalculateBillBoardMatrix(msmatrix* pViewMtx)
{
    // The length of each column is the scale of that model axis. All three must be taken before
    // the block below overwrites the columns. Lengths are not negative, so a mirrored axis comes
    // out unmirrored.
    float s[3];
    for (int c = 0; c < 3; ++c)
        s[c] = std::sqrt(pViewMtx->m44[0][c] * pViewMtx->m44[0][c] + pViewMtx->m44[1][c] * pViewMtx->m44[1][c] +
                         pViewMtx->m44[2][c] * pViewMtx->m44[2][c]);
    // x along the view's x, y along its z and z along its y: the model faces the camera, its z axis drawn upward.
    const float block[3][3] = {{s[0], 0.0f, 0.0f}, {0.0f, 0.0f, s[2]}, {0.0f, s[1], 0.0f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pViewMtx->m44[r][c] = block[r][c];
}

// Loads the normal matrix that goes with the position matrix in the same slot, GX_PNMTX0. The
// caller must pass the final view matrix, after any billboard change, or the lighting would follow
// the old orientation. Unlit models and meshes without normals leave the slot as it was.
void tWIIModel::tMesh::CalculateNormalMatrix(tWIIModel* pModel, const msmatrix* pViewMtx)
{
    if (!pModel->FlagIsSet(FLAG_LIT))
        return;
    msmatrix n;
    if (HasAttrib(ATTR_NBT))
    {
        // The scale is on the right, so it shrinks the three axis columns to a hundredth and the
        // normal, binormal and tangent with them.
        Mtx scale;
        C_MTXScale(scale, 0.01f, 0.01f, 0.01f);
        C_MTXConcat(pViewMtx->m34, scale, n.m34);
    }
    else if (HasAttrib(ATTR_NORMAL))
        C_MTXInvXpose(pViewMtx->m34, n.m34);
    else
        return;
    GXLoadNrmMtxImm(n.m34, GX_PNMTX0);
}

// Sets up the colour channels for the model's lights and loads one texture matrix for each shadow
// buffer used. The result is true once at least one such matrix is loaded; the callers hand it to
// ApplyPass.
bool tWIIModel::tMesh::CalculateLighting(tWIIModel* pModel, const msmatrix* pWorldMtx)
{
    // A mesh with its own vertex colours uses them as the material colour; otherwise the channel
    // reads the register that GXSetChanMatColor fills.
    const GXColorSrc diffuse = HasAttrib(ATTR_COLOUR0) ? GX_SRC_VTX : GX_SRC_REG;
    const GXColorSrc specular = HasAttrib(ATTR_COLOUR1) ? GX_SRC_VTX : GX_SRC_REG;
    if (pModel->FlagIsSet(FLAG_LIT))
    {
        // The lights are applied for the model's centre in world space. PlotInstances passes a
        // separate matrix for each instance, so copies far apart are lit for their own places.
        zqvector centre(0.0f);
        ZQVector_TransformCoord(&centre, &pModel->GetCentre(), pWorldMtx);
        tWIILightManager::Get().Apply(diffuse, specular, &centre);
    }
    else
        tWIILightManager::Get().DisableLights(diffuse);
    // Shadows received: each nearest light whose buffer holds casters this frame (at the highest quality, every
    // light with a buffer) projects it through its own texture matrix, which the material's shadow stages read.
    if ((pModel->GetModelFlags() & (MODELFLAG_RECEIVES_SHADOW | MODELFLAG_NOTSHADOWED)) != 0 ||
        !tZQModel::RenderShadows())
        return false;
    bool bReceives = false;
    long loaded = 0;
    // The limit counts matrices loaded, not lights looked at, so a light that is skipped does not
    // use up a shadow slot.
    for (long i = 0; i < pModel->GetNumLights() && loaded < tWIILight::NUM_LIGHT_BUFFERS; ++i)
    {
        tWIILight* pLight = pModel->GetLight(i);
        if (pLight == nullptr || pLight->GetRenderTarget() == nullptr ||
            (pLight->GetOccluderCount() == 0 && tZQModel::GetShadowQuality() != SHADOW_QUALITY_HIGHEST))
            continue;
        // The register comes from the light, and only GX_TEXMTX7 to GX_TEXMTX9 are accepted. A
        // light with another value is left out, so its matrix cannot overwrite one used for
        // something else.
        const uint32_t reg = pLight->GetTextureMatrixReg();
        const bool bSet = reg >= GX_TEXMTX7 && reg <= GX_TEXMTX9;
        ZQASSERT(bSet, "Light texture matrix register not setup");
        if (!bSet)
            continue;
        // A skinned model's vertices are in world space already.
        msmatrix m;
        Concat(*pLight->GetShadowUVMatrix(0), pModel->FlagIsSet(FLAG_SKIN) ? *ZQMatrix_GetUnity() : *pWorldMtx, m);
        GXLoadTexMtxImm(m.m34, reg, GX_MTX3x4);
        ++loaded;
        bReceives = true;
    }
    return bReceives;
}

// Sets the flat colour a caster is drawn with in the shadow buffer. The darker the ambient light
// and the higher the model's shadow opacity, the larger the value, which is written to red alone.
void tWIIModel::tMesh::CalculateShadowAmbient(tWIIModel* pModel)
{
    // Lights off and the colour taken from the register, so that the value set at the end is what
    // gets drawn, even for a mesh with vertex colours.
    tWIILightManager::Get().DisableLights(GX_SRC_REG);
    const GXColor ambient = tWIILightManager::Get().GetAmbient();
    const int l = static_cast<int>(0.3f * ambient.r + 0.59f * ambient.g + 0.11f * ambient.b);
    // Ambient (10, 20, 30) gives a luminance of 18.1, cut to 18; with opacity 0.5 the value is 0.9
    // x 237 x 0.5 = 106.65, stored as 106. The clamp below keeps an opacity outside 0 to 1 from
    // wrapping in the byte.
    int v = static_cast<int>(0.9f * (static_cast<float>(255 - l) * pModel->GetShadowOpacityValue()));
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    GXSetChanMatColor(GX_COLOR0A0, {static_cast<uint8_t>(v), 0, 0, 255});
}

// Readies the shared light-buffer stage for one mesh, taking what it needs from the material's
// first pass only. Culling is turned off after Apply, so opaque casters draw both their faces
// whatever Apply has set.
void tWIIModel::tMesh::ApplyShadowTEV(tWIIMaterial* pMaterial)
{
    tTEV& rTEV = LightBufferTEV();
    if (pMaterial->GetNumPasses() > 0)
        rTEV.CopyLightBufferParams(pMaterial->GetPass(0));
    rTEV.Apply();
    if (!pMaterial->IsTransparent())
        GXSetCullMode(GX_CULL_NONE);
}

// Tells whether a box test for each mesh is worthwhile: the model's own cull result must be
// ZQCULL_SCISSORED and its current LOD must have several meshes. Skinned models are excluded
// because their vertices are moved by the bones, while the box is placed by one matrix. The LOD
// number is checked first since it can be negative.
bool tWIIModel::tMesh::CanCheckFrustum(tWIIModel* pModel) const
{
    const tZQModel::tLOD* pLOD = pModel->GetLODNumber() >= 0 && pModel->GetLODNumber() < pModel->GetNumLODs()
                                     ? pModel->GetLOD(pModel->GetLODNumber())
                                     : nullptr;
    return pLOD != nullptr && pLOD->GetNumMeshes() > 1 && pModel->GetCullResult() == ZQCULL_SCISSORED &&
           !pModel->FlagIsSet(FLAG_SKIN | FLAG_SHADOW);
}

// A box that is only partly inside counts as in. The matrix must take the mesh's bounds to world
// space; the cast is there because the cull call takes a non-const pointer.
bool tWIIModel::tMesh::InFrustum(const msmatrix* pMatrix) const
{
    return ZQCull_BoxInFrustum(const_cast<msmatrix*>(pMatrix), &m_Bounds, 0) != ZQCULL_CULLED;
}

// Work needed once per plot, however many passes or instances follow. It has to run before the
// primitive list is called, since that list is read using the vertex format set here.
void tWIIModel::tMesh::PlotSetup(tWIIModel* pModel)
{
    if (pModel->FlagIsSet(FLAG_SKIN))
        UpdateSkinnedVertices(pModel);
    if (pModel->FlagIsSet(FLAG_LIT))
        pModel->SetNearestLights();
    // The format list is built the first time the mesh is plotted and then reused. The pointer is
    // tested again afterwards, so a failed build means no call.
    if (m_FormatDL.start == nullptr)
        BuildFormatDL();
    if (m_FormatDL.start != nullptr)
        GXCallDisplayList(m_FormatDL.start, m_FormatDL.length);
}

// Only a null material or an empty primitive list stops the draw. Missing normals and the clash of
// alpha with vertex colours are reported, and the mesh is still plotted.
bool tWIIModel::tMesh::CheckMaterial(tWIIModel* pModel, tWIIMaterial* pMaterial) const
{
    if (pMaterial == nullptr)
    {
        ZQASSERTF(false, ("Invalid Pointer '%s' = 0x%08X", "pMaterial", 0u));
        return false;
    }
    // Specular and reflection take their texture coordinates from the normals: a mesh without them draws those
    // effects from whatever the generator reads.
    if (m_pAttribData[ATTR_NORMAL] == nullptr && !HasAttrib(ATTR_NBT))
    {
        // Looks through every pass until it finds a texture generator fed by normals; null passes
        // and generators are skipped.
        bool bNeedsNormals = false;
        for (long p = 0; p < pMaterial->GetNumPasses() && !bNeedsNormals; ++p)
        {
            tTEV* pPass = pMaterial->GetPass(p);
            for (int32_t g = 0; pPass != nullptr && g < pPass->GetNumTexGens() && !bNeedsNormals; ++g)
                bNeedsNormals = pPass->GetTexGen(g) != nullptr && pPass->GetTexGen(g)->GetSrcParam() == GX_TG_NRM;
        }
        ZQASSERTF(!bNeedsNormals,
                  ("Mesh is using a material that requires normals, but none have been exported.\nRemember, specular "
                   "and reflection effects require normals!\nModel: %s\nMaterial: %s\nCheck: Specular Colour/Power "
                   "is disabled, and there is no Specular Mask",
                   pModel->GetName(), pMaterial->GetName()));
    }
    // With vertex colours CalculateLighting takes the material colour from the vertices, so an
    // alpha placed in the register colour would not be read.
    ZQASSERTF(!HasAttrib(ATTR_COLOUR0) || pModel->GetAlpha() == 255,
              ("Wii does not support animated visibility and vertex colours being used on the same model (%s)",
               pModel->GetName()));
    return m_DisplayList.start != nullptr && m_DisplayList.length > 0;
}

// Draws the mesh either into the shadow buffer, with one call and the shared stage, or to the
// screen, with one call per material pass. The cull and material checks come before PlotSetup so
// that a rejected mesh costs no skinning or light work.
void tWIIModel::tMesh::Plot(tZQModel* pZQModel)
{
    tWIIModel* pModel = static_cast<tWIIModel*>(pZQModel);
    auto* pMaterial = static_cast<tWIIMaterial*>(m_pMaterial);
    if (pModel->GetModelFlags() & MODELFLAG_MULTIPLEINSTANCE)
    {
        PlotInstances(pModel);
        return;
    }
    if (CanCheckFrustum(pModel) && !InFrustum(&pModel->GetMatrixStack()[0]))
        return;
    if (!CheckMaterial(pModel, pMaterial))
        return;
    PlotSetup(pModel);
    msmatrix view;
    CalculateViewMatrix(&view, pModel);
    if (pModel->GetModelFlags() & MODELFLAG_BILLBOARD)
        CalculateBillBoardMatrix(&view);
    GXLoadPosMtxImm(view.m34, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    // During the light-buffer pass the material's own passes, the normals and the received shadows
    // are not needed, so the draw ends here.
    if (s_pLightBufferLight != nullptr)
    {
        CalculateShadowAmbient(pModel);
        ApplyShadowTEV(pMaterial);
        GXCallDisplayList(m_DisplayList.start, m_DisplayList.length);
        return;
    }
    ZQASSERTL(!pModel->FlagIsSet(FLAG_SHADOW), ASSERT_CONDITION, "pModel->FlagIsSet(SHADOW) == false");
    MSScreen_Set3D();
    CalculateNormalMatrix(pModel, &view);
    // Lighting and matrices are the same for all passes of a single model, so they are set once,
    // ahead of the loop.
    const bool bShadow = CalculateLighting(pModel, &pModel->GetMatrixStack()[0]);
    for (long p = 0; p < pMaterial->GetNumPasses(); ++p)
    {
        pMaterial->ApplyPass(p, m_BiasZ, pModel, &view, bShadow);
        GXCallDisplayList(m_DisplayList.start, m_DisplayList.length);
    }
}

// Draws the mesh once for each record of the instance data. The stream list gives the layout of a
// record; each record then supplies a transform and, optionally, a UV transform and a colour.
// Setup is shared, while matrices and lighting are redone for each instance.
void tWIIModel::tMesh::PlotInstances(tWIIModel* pModel)
{
    auto* pMaterial = static_cast<tWIIMaterial*>(m_pMaterial);
    const bool bCull = CanCheckFrustum(pModel);
    if (!CheckMaterial(pModel, pMaterial))
        return;
    PlotSetup(pModel);
    msmatrix view;
    CalculateViewMatrix(&view, pModel);
    // Each stream's place in a record, from the model's list.
    long at[INSTANCED_MAX];
    // A value of -1 marks a stream the records do not have. A null stream list leaves all of them
    // at -1, and the placement check below then returns.
    for (long& a : at)
        a = -1;
    const int8_t* pStreams = pModel->GetInstancedStreams();
    long offset = 0;
    for (int i = 0; pStreams != nullptr && i < MAX_INSTANCE_STREAMS && pStreams[i] != INSTANCED_END; ++i)
    {
        const int type = pStreams[i];
        // The size of an unknown type is not known, so no later offset could be worked out and the
        // scan stops.
        if (type < 0 || type >= INSTANCED_MAX)
            break;
        if (at[type] >= 0)
            ZQASSERTF(false, ("4XJ;Wii does not currently support multiple instancing streams of the same type (%s)",
                              pModel->GetName()));
        else
            at[type] = offset;
        // Added for a repeated stream too: its first offset is kept, but its bytes still have to
        // be stepped over. If POSITION takes 12 bytes, a stream listed after it starts at 12.
        offset += s_InstancedStreamSizes[type];
    }
    if (at[POSITION] < 0 && at[MATRIX] < 0)
    {
        ZQASSERTF(false, ("Expected either matrix or position instancing, otherwise all instances will be on top of "
                          "eachother? (%s)",
                          pModel->GetName()));
        return;
    }
    // UV streams move and scale the first texture of each instance; an untextured material has nothing to move.
    bool bUV = at[UVOFFSET] >= 0 || at[UVSCALE] >= 0;
    if (bUV)
    {
        tTEV* pFirst = pMaterial->GetNumPasses() > 0 ? pMaterial->GetPass(0) : nullptr;
        const tZQBitmap* pTexture = pFirst != nullptr && pFirst->GetNumTextures() > 0 ? pFirst->GetTexture(0) : nullptr;
        if (pTexture == nullptr)
        {
            static bool s_bBroken = false;
            ZQDebug_Printf("Untextured model has been plotted with UV instancing streams\n");
            // The message is printed on each such plot, but the debugger is entered only the first
            // time. Drawing continues without the UV streams.
            if (!s_bBroken)
            {
                s_bBroken = true;
                ZQDebug_Break();
            }
            bUV = false;
        }
        else
            pMaterial->SetTransformUV(true, &pTexture, 1, false);
    }
    const bool bLightBuffer = s_pLightBufferLight != nullptr;
    long passes = pMaterial->GetNumPasses();
    if (bLightBuffer)
    {
        CalculateShadowAmbient(pModel);
        ApplyShadowTEV(pMaterial);
        // The shared light-buffer stage stands in for the material, so repeating the draw for each
        // pass would gain nothing.
        passes = 1;
    }
    else
    {
        ZQASSERTL(!pModel->FlagIsSet(FLAG_SHADOW), ASSERT_CONDITION, "pModel->FlagIsSet(SHADOW) == false");
        MSScreen_Set3D();
    }
    const uint8_t* pRecords = static_cast<const uint8_t*>(pModel->GetInstancedData());
    const long stride = pModel->GetInstancedStride();
    // Passes are the outer loop: all instances are drawn with one pass before the next begins.
    // Matrices and lighting are therefore set again for each instance in each pass. Null records
    // draw nothing.
    for (long p = 0; p < passes; ++p)
        for (long i = 0; pRecords != nullptr && i < pModel->GetMaxInstances(); ++i)
        {
            const uint8_t* pRecord = pRecords + stride * i;
            msmatrix world = *ZQMatrix_GetUnity();
            // A position wins when a record has both forms; it fills the translation column of an
            // identity matrix. The values are copied out with memcpy, so a record needs no
            // particular alignment.
            if (at[POSITION] >= 0)
            {
                float pos[3];
                std::memcpy(pos, pRecord + at[POSITION], sizeof pos);
                world.m44[0][3] = pos[0];
                world.m44[1][3] = pos[1];
                world.m44[2][3] = pos[2];
            }
            else
                std::memcpy(&world, pRecord + at[MATRIX], sizeof world);
            msmatrix placed;
            // The instance transform acts first, inside the model's own space, and the model's
            // matrix after it. This world matrix serves the frustum test and the lighting.
            Concat(pModel->GetMatrixStack()[0], world, placed);
            if (bCull && !InFrustum(&placed))
                continue;
            msmatrix mv;
            // The view matrix from CalculateViewMatrix already holds the model's matrix, so only
            // the instance transform is added; using placed here would apply the model's matrix
            // twice.
            Concat(view, world, mv);
            // Done on each instance's own matrix, after its transform, so every copy faces the
            // camera at its own position.
            if (pModel->GetModelFlags() & MODELFLAG_BILLBOARD)
                CalculateBillBoardMatrix(&mv);
            GXLoadPosMtxImm(mv.m34, GX_PNMTX0);
            GXSetCurrentMtx(GX_PNMTX0);
            if (!bLightBuffer)
            {
                CalculateNormalMatrix(pModel, &mv);
                const bool bShadow = CalculateLighting(pModel, &placed);
                if (bUV)
                {
                    // The defaults change nothing, so a record may carry only an offset or only a
                    // scale. The values are set before ApplyPass so that the pass is applied with
                    // this instance's transform.
                    float offset[2] = {0.0f, 0.0f}, scale[2] = {1.0f, 1.0f};
                    if (at[UVOFFSET] >= 0)
                        std::memcpy(offset, pRecord + at[UVOFFSET], sizeof offset);
                    if (at[UVSCALE] >= 0)
                        std::memcpy(scale, pRecord + at[UVSCALE], sizeof scale);
                    pMaterial->SetTransformUVParam(0, offset[0], offset[1], scale[0], scale[1], nullptr);
                }
                pMaterial->ApplyPass(p, m_BiasZ, pModel, &mv, bShadow);
                if (at[COLOURMOD] >= 0)
                {
                    // The instance colour multiplies the material's diffuse colour, 255 leaving a
                    // channel as it is: diffuse 200 with 128 gives 25600 / 255 = 100. It must
                    // follow ApplyPass, which could otherwise replace the register colour.
                    GXColor diffuse{255, 255, 255, 255};
                    pMaterial->GetDiffuseColour(pMaterial->GetPass(p), pModel, diffuse, false);
                    // The record keeps the file's colour word as a value: red in its top byte.
                    uint32_t word;
                    std::memcpy(&word, pRecord + at[COLOURMOD], 4);
                    // Shifting the value gives the same channels in either byte order: 0x80FF40C0
                    // is red 128, green 255, blue 64 and alpha 192.
                    const uint8_t c[4] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                          static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
                    const GXColor mod{
                        static_cast<uint8_t>(diffuse.r * c[0] / 255), static_cast<uint8_t>(diffuse.g * c[1] / 255),
                        static_cast<uint8_t>(diffuse.b * c[2] / 255), static_cast<uint8_t>(diffuse.a * c[3] / 255)};
                    GXSetChanMatColor(GX_COLOR0A0, mod);
                }
            }
            GXCallDisplayList(m_DisplayList.start, m_DisplayList.length);
        }
}

// ---- The model's side ----------------------------------------------------------------------------------------------

void tWIIModel::SetNearestLights()
{
    // The pointers refer to m_pLights in place, so these entries must stay put while the light
    // system uses them.
    tZQLight::tLightInfo* pLights[MAX_LIGHTS];
    for (long i = 0; i < m_NumLights; ++i)
        pLights[i] = &m_pLights[i];
    tZQLight::SetLights(nullptr, m_NumLights, pLights);
}

// Moves the centre of the bounds by the first matrix of the stack. Both m_pBounds and
// m_pMatrixStack must be set; GatherLights checks them before calling.
tZQCullSphere tWIIModel::WorldSphere() const
{
    tZQCullSphere sphere = m_pBounds->GetCullSphere();
    zqvector centre(0.0f);
    ZQVector_TransformCoord(&centre, &sphere.m_Centre, m_pMatrixStack);
    sphere.m_Centre = centre;
    return sphere;
}

void tWIIModel::GatherLights()
{
    m_NumLights = 0;
    // Set before the early return, so a model without bounds or matrices is marked as done with no
    // lights and Process does not try it again while the flag holds.
    m_bLightsCreated = true;
    if (m_pBounds == nullptr || m_pMatrixStack == nullptr)
        return;
    const tZQCullSphere sphere = WorldSphere();
    // The scene-light table is rebuilt each frame: the model keeps its own copies of its entries.
    tZQLight::tLightInfo* pNearest[MAX_LIGHTS] = {};
    const long n = tZQLight::GetLights(&sphere, MAX_LIGHTS, pNearest, m_UserGroups);
    // Empty entries are skipped and the rest packed together, so the first m_NumLights lights are
    // all filled.
    for (long i = 0; i < n && i < MAX_LIGHTS; ++i)
        if (pNearest[i] != nullptr)
            m_pLights[m_NumLights++] = *pNearest[i];
}

// Gives null for an index out of range and for a light that is not a tWIILight, so callers have to
// test the result.
tWIILight* tWIIModel::GetLight(long i) const
{
    return i >= 0 && i < m_NumLights ? dynamic_cast<tWIILight*>(m_pLights[i].m_pLight) : nullptr;
}

long tWIIModel::GetNearestLightID()
{
    ZQASSERT(false, "Obsolete - this probably doesn't return what you want it to");
    return m_NumLights > 0 && m_pLights[0].m_pLight != nullptr ? m_pLights[0].m_pLight->GetID()
                                                               : static_cast<long>(0xFFFFFFFFu);
}

// Prepares the model for plotting: base processing, bone matrices, lights, then the shadow queue.
// Returns 1 when the model is to be drawn and 0 when it has nothing to draw in this pass.
long tWIIModel::Process(zqcamera* pCamera, tZQCullResult Cull)
{
    // The shadow pass draws casters only.
    if (tZQWorldNode_Base::IsShadowPass() && (m_ModelFlags & MODELFLAG_CASTS_SHADOW) == 0)
        return 0;
    ZQASSERTF((m_ModelFlags & MODELFLAG_NOTRENDERABLE) == 0,
              ("Don't process a model that isn't renderable (%s)", GetName()));
    // Kept for the plot, where CanCheckFrustum reads it to decide on testing single meshes.
    m_CullResult = Cull;
    if (Cull != ZQCULL_CULLED)
        tZQModel::Process(pCamera, Cull);
    else
        ZQASSERT(false, "Calling process on a culled model - has IsVisible been queried?");
    // Tested after the base call, so the LOD number is the one in force now. A negative number
    // means no LOD to draw, and no lights or shadow are prepared for it.
    if ((m_ModelFlags & MODELFLAG_NOTRENDERABLE) || m_LODNumber < 0)
        return 0;
    // The plot stack is the matrix stack for rigid models; a skinned model's bones are posed x inverse bind.
    if (FlagIsSet(FLAG_SKIN))
        BuildROPlotStack();
    else if (m_pPlotStack != m_pMatrixStack && m_pPlotStack != nullptr && m_pMatrixStack != nullptr)
        std::memcpy(m_pPlotStack, m_pMatrixStack, sizeof(msmatrix) * static_cast<size_t>(m_StackSize));
    // Lights: the two nearest of the model's bounds, once a frame (the shadow test may have gathered them).
    if (FlagIsSet(FLAG_LIT) && !m_bLightsCreated &&
        !(GetShadowQuality() == SHADOW_QUALITY_HIGHEST && tMesh::GetLightBufferCamera()))
        GatherLights();
    // Casting goes by the shadow's own cull result, separate from the one passed in for the model.
    if ((m_ModelFlags & MODELFLAG_CASTS_SHADOW) && m_ShadowCullResult != ZQCULL_CULLED)
        QueueShadow();
    return 1;
}

// Clamps the alpha to a byte, so 300 becomes 255 and -5 becomes 0, and moves the meshes to the
// sort bin that suits it. An unchanged alpha returns early and leaves the bins alone.
void tWIIModel::SetAlpha(long Alpha)
{
    const uint8_t alpha = static_cast<uint8_t>(Alpha < 0 ? 0 : (Alpha > 255 ? 255 : Alpha));
    if (alpha == m_Alpha)
        return;
    m_Alpha = alpha;
    // All LODs are updated, not just the current one, so a later change of LOD finds its meshes in
    // the right bin.
    for (long lod = 0; m_ppLODs != nullptr && lod < m_NumLODs; ++lod)
        for (long m = 0; m < m_ppLODs[lod]->GetNumMeshes(); ++m)
            if (tZQModel::tMesh* pMesh = m_ppLODs[lod]->GetMesh(m))
            {
                const auto* pMaterial = static_cast<const tWIIMaterial*>(pMesh->GetMaterial());
                const bool bBlends = pMaterial != nullptr && pMaterial->GetLoadedBlendType() != 0;
                // Bin 3 takes whatever blends: any alpha below 255, or a material loaded with a
                // blend type. A mesh at 255 without one goes back to bin 2.
                pMesh->SetSortBin(alpha != 255 || bBlends ? 3 : 2);
            }
}

// Plots one sorted mesh, first switching the light rendering mode if needed. For bin 0 the
// high-order key selects the mode; other bins use mode 255.
void tWIIModel::ProcessSortBin(void* pParam, long HighOrder)
{
    // Shared by all models, so the mode is set only when it changes. Bin 0 meshes with keys 2, 2
    // and 5 followed by a bin 2 mesh set modes 2, 5 and 255. A change of mode made elsewhere is
    // not noticed here.
    static long s_LastLight = -1;
    auto* pMesh = static_cast<tMesh*>(pParam);
    if (pMesh == nullptr)
        return;
    if (pMesh->GetSortBin() == 0)
    {
        if (HighOrder != s_LastLight)
        {
            tZQLight::SetRenderingMode(HighOrder);
            s_LastLight = HighOrder;
        }
    }
    else if (s_LastLight != -1)
    {
        tZQLight::SetRenderingMode(255);
        s_LastLight = -1;
    }
    pMesh->ResetSort();
    pMesh->Plot(this);
}
