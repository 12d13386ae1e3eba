// Shadow instances of the console's models: made at the end of a caster's load or reference (below the highest
// shadow quality), tested each frame against the view through a box stretched from the caster along each casting
// light, and queued per casting light into the light bin, where their meshes are drawn into the light's buffer.
#include "ZQCamera/ZQCamera.h"
#include "ZQCull/ZQCull.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/WIILight.h"
#include "ZQLight/ZQLight.h"
#include "ZQModel/WIIModelData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The largest finite float, standing for "no distance found". CreateShadowCullBox starts its
// search from the negative of it, and IsShadowVisible presets its length with it. The value is
// passed on without arithmetic other than a sign change, so testing it with == is exact.
constexpr float kFar = 3.4028235e38f;

// The fourth component of the result is zero, so scaling a plane gives its scaled normal alone.
zqvector Scaled(const zqvector& v, float s)
{
    return zqvector(v.X * s, v.Y * s, v.Z * s, 0.0f);
}
zqvector Sum(const zqvector& a, const zqvector& b)
{
    return zqvector(a.X + b.X, a.Y + b.Y, a.Z + b.Z, 0.0f);
}
zqvector Difference(const zqvector& a, const zqvector& b)
{
    return zqvector(a.X - b.X, a.Y - b.Y, a.Z - b.Z, 0.0f);
}
zqvector Cross(const zqvector& a, const zqvector& b)
{
    return zqvector(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X, 0.0f);
}
// A zero vector comes back unchanged instead of being divided by zero.
zqvector Normalised(const zqvector& v)
{
    const float l = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
    return l > 0.0f ? Scaled(v, 1.0f / l) : v;
}
} // namespace

void tWIIModel::SetShadow(tZQModel*)
{
    ModifyFlags(FLAG_LIT, FLAG_SHADOW);
    tZQAssetChunkIterator<tMesh> it(this, tMesh::TypeID());
    for (tMesh* p = it.GetNext(); p != nullptr; p = it.GetNext())
        p->SetShadow();
}

// Makes the instance and links it back to its caster. The flag set at the end is what
// IsShadowVisible tests first, so a model whose reference could not be made is not given it here.
void tWIIModel::MakeShadowInstance(tZQModel* pSource)
{
    if (GetShadowQuality() == SHADOW_QUALITY_HIGHEST)
        return;
    CreateShadowReference(pSource);
    if (m_pShadow == nullptr)
        return;
    static_cast<tWIIModel*>(m_pShadow)->m_pCastor = this;
    m_ModelFlags |= MODELFLAG_CASTS_SHADOW;
}

// The camera is ignored, so the opacity is the same for every view. The base class returns a
// pointer, which must not be null.
float tWIIModel::GetShadowOpacity(zqcamera*) const
{
    return *tZQModel::GetShadowOpacity();
}

// Builds a box around the bounding sphere, stretched along the light to the nearest plane found.
// It lives in static storage and the next call overwrites it, so use it before calling again. If
// an input is missing or no plane is met, *pLength is untouched and the box holds nothing
// meaningful; the caller must preset the length and test it.
const tZQCullBoxNAA* tWIIModel::CreateShadowCullBox(const msmatrix* pMatrix, const zqvector* pLightDir,
                                                    float* pLength) const
{
    static tZQCullBoxNAA s_Box;
    if (m_pBounds == nullptr || pMatrix == nullptr || pLightDir == nullptr)
        return &s_Box;
    const tZQCullSphere sphere = m_pBounds->GetCullSphere();
    const float r = sphere.m_Radius;
    zqvector c(0.0f);
    ZQVector_TransformCoord(&c, &sphere.m_Centre, pMatrix);
    const zqvector dir(pLightDir->X, pLightDir->Y, pLightDir->Z, 0.0f);

    // The nearest plane the sphere's far side meets when pushed along the light: every frustum plane (its normal
    // turned inward) and the ground.
    float best = -kFar;
    // Distances ahead along the light come out negative here, so the largest negative one is the
    // nearest: from -12, -5 and 3 it keeps -5, giving a length of 5.
    const auto consider = [&](const zqvector& plane)
    {
        const zqvector p = Sum(c, Scaled(plane, r));
        const float t = GetProjectionDistance(p, dir, plane, 0.0f);
        if (t < 0.0f && t > best)
            best = t;
    };
    const zqcullfrustum* pFrustum = ZQCull_GetScreenPlanes();
    for (int k = 0; pFrustum != nullptr && k < 6; ++k)
    {
        const zqvector& n = pFrustum->Planes.Normal[k];
        consider(zqvector(-n.X, -n.Y, -n.Z, n.pad));
    }
    consider(m_ShadowPlane);
    const float length = -best;
    if (length == kFar)
        return &s_Box;
    *pLength = length;
    // The box starts r behind the centre, so length + r puts its far face at length beyond the
    // centre. With r = 2 and length = 10 it runs from -2 to 10.
    const zqvector e = Scaled(dir, length + r);
    // The helper axis must not be parallel to the light, or the cross product would vanish. Z
    // serves until the light is within about 45 degrees of it, then X takes over: a light along
    // (0, 0, -1) uses X and gives the side (0, -1, 0).
    const zqvector u =
        dir.Z > -0.707f && dir.Z < 0.707f ? zqvector(0.0f, 0.0f, 1.0f, 0.0f) : zqvector(1.0f, 0.0f, 0.0f, 0.0f);
    const zqvector side = Normalised(Cross(dir, u));
    zqvector s = Scaled(side, r);
    zqvector w = Scaled(Normalised(Cross(dir, side)), r);
    const zqvector b = Scaled(dir, r);
    s_Box.m_Vertex[0] = Difference(Difference(Difference(c, s), w), b);
    // Vertex 0 was offset by half widths of r; the edges from it span the full 2r. In the vertex
    // index, bit 0 steps along s, bit 1 along w and bit 2 along the light, so vertex 5 is vertex 0
    // + s + e.
    s = Scaled(s, 2.0f);
    w = Scaled(w, 2.0f);
    s_Box.m_Vertex[1] = Sum(s_Box.m_Vertex[0], s);
    s_Box.m_Vertex[2] = Sum(s_Box.m_Vertex[0], w);
    s_Box.m_Vertex[3] = Sum(s_Box.m_Vertex[2], s);
    for (int k = 0; k < 4; ++k)
        s_Box.m_Vertex[4 + k] = Sum(s_Box.m_Vertex[k], e);
    return &s_Box;
}

// Tests the stretched box of each casting light against the view, and lists the lights whose box
// is not culled on the shadow instance for QueueShadow. rResult is only ever raised, so a caster
// outside the view can still be reported visible for its shadow's sake.
void tWIIModel::IsShadowVisible(tZQCullResult& rResult, zqcamera* pCamera)
{
    m_fShadowOpacity = 0.0f;
    if ((m_ModelFlags & MODELFLAG_CASTS_SHADOW) == 0)
        return;
    m_fShadowOpacity = GetShadowOpacity(pCamera);
    if (m_pBounds == nullptr || m_pMatrixStack == nullptr)
        return;
    const tZQCullSphere sphere = WorldSphere();
    if (!m_bLightsCreated)
        GatherLights();
    auto* pShadow = static_cast<tWIIModel*>(m_pShadow);
    // The list is refilled on each test; without this reset, lights from the previous one would be
    // queued again.
    if (pShadow != nullptr)
        pShadow->m_NumShadowLights = 0;
    m_ShadowCullResult = ZQCULL_CULLED;
    for (long i = 0; i < m_NumLights; ++i)
    {
        tZQLight* pLight = m_pLights[i].m_pLight;
        if (pLight == nullptr || !pLight->CastShadows())
            continue;
        zqvector dir(0.0f);
        // A directional light has one direction for all casters; other types shine from their
        // position to the sphere's centre. A light at (0, 10, 0) over a caster at the origin gives
        // (0, -1, 0).
        if (pLight->GetLightShadowType() == tZQLight::DIRECTION)
            dir = pLight->GetDirection();
        else
            dir = Normalised(Difference(sphere.m_Centre, pLight->GetPosition()));
        ZQASSERTF(dir.X * dir.X + dir.Y * dir.Y + dir.Z * dir.Z > 0.001f,
                  ("Light has no direction! (%s) (omni lights can only be used as shadow casters if their direction "
                   "has been set)",
                   pLight->GetName()));
        float length = kFar;
        const tZQCullBoxNAA* pBox = CreateShadowCullBox(m_pMatrixStack, &dir, &length);
        if (length == kFar)
            continue;
        const tZQCullResult r = ZQCull_NAABoxInFrustum(ZQMatrix_GetUnity(), pBox, 1);
        m_ShadowCullResult = std::max(m_ShadowCullResult, r);
        if (r == ZQCULL_CULLED)
            continue;
        // The light counts this occluder even if the instance's list is already full or there is
        // no instance.
        pLight->IncOccluderCount();
        if (pShadow != nullptr && pShadow->m_NumShadowLights < MAX_LIGHTS)
            pShadow->m_pShadowLights[pShadow->m_NumShadowLights++] = pLight;
    }
    if (m_ShadowCullResult > rResult)
        rResult = m_ShadowCullResult;
}

void tWIIModel::QueueShadow()
{
    auto* pShadow = static_cast<tWIIModel*>(m_pShadow);
    if (pShadow == nullptr || !pShadow->IsShadow())
        return;
    // The instance draws in the caster's pose (its stacks are the caster's own unless the sizes differ).
    const size_t bones = static_cast<size_t>(std::min(m_StackSize, pShadow->m_StackSize));
    if (pShadow->m_pMatrixStack != m_pMatrixStack && pShadow->m_pMatrixStack != nullptr && m_pMatrixStack != nullptr)
        std::memcpy(pShadow->m_pMatrixStack, m_pMatrixStack, sizeof(msmatrix) * bones);
    if (pShadow->m_pPlotStack != m_pPlotStack && pShadow->m_pPlotStack != nullptr && m_pPlotStack != nullptr)
        std::memcpy(pShadow->m_pPlotStack, m_pPlotStack, sizeof(msmatrix) * bones);
    // The instance's own stack is freed once, before the caster's pointer replaces it. From then
    // on the borrowed flag stops this method, Reset and the destructor from deleting the caster's
    // memory. The pointer is taken again on each call, so it follows a stack the caster has
    // replaced.
    if (!pShadow->m_bBorrowedROPlot)
        delete[] pShadow->m_pROPlotStack;
    pShadow->m_pROPlotStack = m_pROPlotStack;
    pShadow->m_ROPlotBones = m_ROPlotBones;
    pShadow->m_bBorrowedROPlot = true;
    pShadow->m_fShadowOpacity = m_fShadowOpacity;
    // Opacity goes from 0..1 to 0..255, truncated: 0.5 becomes 127.
    const long opacity = static_cast<long>(255.0f * m_fShadowOpacity);
    if (pShadow->m_NumShadowLights <= 0 || pShadow->m_ppLODs == nullptr || pShadow->m_NumLODs <= 0)
        return;
    // The instance may have fewer LODs than its caster: LOD 3 with two shadow LODs becomes LOD 1.
    const long lod = std::min<long>(m_LODNumber, pShadow->m_NumLODs - 1);
    pShadow->m_LODNumber = static_cast<int16_t>(lod);
    const tLOD* pLOD = pShadow->m_ppLODs[lod];
    for (long m = 0; pLOD != nullptr && m < pLOD->GetNumMeshes(); ++m)
    {
        tZQModel::tMesh* pMesh = pLOD->GetMesh(m);
        if (pMesh == nullptr)
            continue;
        ZQASSERTF(pMesh->GetSortBin() == 0, ("Shadow model is in the wrong sort bin! (%s)", pShadow->GetName()));
        // One call per mesh and light, so 3 meshes under 2 lights make 6. The light's ID goes
        // along because bin 0 sorts by light.
        for (long l = 0; l < pShadow->m_NumShadowLights; ++l)
            tZQBinSort::AddAPISortCall(pMesh->GetSortBin(), pShadow, pMesh, opacity,
                                       pShadow->m_pShadowLights[l]->GetID());
    }
    UpdateShadowExtents(pShadow);
}

// Passes the eight corners of the caster's box to every listed light that is a tWIILight; other
// light types are skipped.
void tWIIModel::UpdateShadowExtents(tWIIModel* pShadow)
{
    if (pShadow == nullptr || m_pBounds == nullptr || m_pMatrixStack == nullptr)
        return;
    // A skinned caster's box is in world space already (rebuilt around its bones each frame).
    zqvector corners[8];
    m_pBounds->GetCullBox().GetRotatedCullBox(FlagIsSet(FLAG_SKIN) ? ZQMatrix_GetUnity() : m_pMatrixStack, corners);
    for (long l = 0; l < pShadow->m_NumShadowLights; ++l)
        if (auto* pLight = dynamic_cast<tWIILight*>(pShadow->m_pShadowLights[l]))
            for (const zqvector& corner : corners)
                pLight->SetShadowExtents(&corner, 0.0f);
}

tZQCullResult tWIIModel::IsVisible(tZQCullResult Parent, zqcamera* pCamera)
{
    // These resets come before the early return, so a hidden model does not keep last frame's
    // results. Clearing m_bLightsCreated lets the lights be gathered afresh.
    m_CullResult = ZQCULL_CULLED;
    m_ShadowCullResult = ZQCULL_CULLED;
    m_bLightsCreated = false;
    // A hidden or wholly transparent model draws nothing, and casts nothing either.
    if (!GetVisible() || GetAlpha() == 0)
        return ZQCULL_CULLED;
    tZQCullResult result = ModelCullResult(Parent, pCamera);
    // Stored before the shadow test can raise result, so m_CullResult speaks for the model alone
    // while the return value covers its shadow too.
    m_CullResult = result;
    if (RenderShadows() && GetShadowQuality() != SHADOW_QUALITY_HIGHEST)
        IsShadowVisible(result, pCamera);
    return result;
}
