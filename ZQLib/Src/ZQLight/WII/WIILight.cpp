/*
 * Draws what casts a shadow into a light buffer, as seen from the light, and builds the matrix
 * that finds a world position in that picture. Casters first widen the light's box through
 * SetShadowExtents. SetRenderingMode then picks a buffer and calls BeginShadowRendering, which
 * fits the camera to the box and redirects the meshes. The picture is copied into the buffer only
 * at the next change of mode, so drawing must be closed by another light or by EndShadowRendering.
 * Two file-wide variables carry the open buffer between these calls. The tZQLightShadow helpers
 * can narrow the fit to what the viewer sees.
 */
#include "ZQLight/WIILight.h"

#include "Platform/GX/GX.h"
#include "Platform/MTX/MTX.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQModel/WIIModelData.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

// When set, SetupShadowCamera also trims the map of a positional or spot light to the viewer's
// frustum; directional lights ignore it.
bool g_bFrustumClipShadows = false;

namespace
{
constexpr long NORMAL_RENDERING = tZQLight::NORMAL_RENDERING;

// The rendering mode last switched to, and the light buffer being drawn (null: none).
long s_LastRenderingMode = NORMAL_RENDERING;
// Non-null means the frame buffer holds a picture that SetRenderingMode still has to copy out.
tZQBitmap* s_pDrawingLightBuffer = nullptr;

constexpr float TWO_PI = 6.28318530718f;
// A spot light without a cut-off is fitted as if it had an eighth of a turn.
constexpr int32_t DEFAULT_SHADOW_CUTOFF = 512;
// Casters at or beyond this distance or radius are reported: their box would swamp the shadow map.
constexpr float LARGE_EXTENT = 999999.0f;

// The faces of a frustum as corner quadruples (corners: near top-left, top-right, bottom-right, bottom-left, then
// the far rectangle in the same order).
constexpr int FRUSTUM_FACES[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                                     {1, 5, 6, 2}, {4, 5, 1, 0}, {3, 2, 6, 7}};

// Treats p as a point, so the translation column is added; the bottom row is not read and need not
// be set.
zqvector Transform(const msmatrix& m, const zqvector& p)
{
    return zqvector(m.m44[0][0] * p.X + m.m44[0][1] * p.Y + m.m44[0][2] * p.Z + m.m44[0][3],
                    m.m44[1][0] * p.X + m.m44[1][1] * p.Y + m.m44[1][2] * p.Z + m.m44[1][3],
                    m.m44[2][0] * p.X + m.m44[2][1] * p.Y + m.m44[2][2] * p.Z + m.m44[2][3]);
}

// The 8 corners of a box: corner k takes the maximum on X for bit 0, on Y for bit 1, on Z for bit 2.
void BoxCorners(const zqvector& Min, const zqvector& Max, zqvector* pCorners)
{
    for (int k = 0; k < 8; ++k)
        pCorners[k] = zqvector((k & 1) ? Max.X : Min.X, (k & 2) ? Max.Y : Min.Y, (k & 4) ? Max.Z : Min.Z);
}

[[maybe_unused]] bool IsZero(const zqvector& v)
{
    return v.X == 0.0f && v.Y == 0.0f && v.Z == 0.0f;
}

// The C_MTX calls for 3x4 matrices leave the fourth row of an msmatrix unset, so it is filled in
// by hand.
void SetBottomRow(msmatrix& m)
{
    m.m44[3][0] = m.m44[3][1] = m.m44[3][2] = 0.0f;
    m.m44[3][3] = 1.0f;
}
} // namespace

// ---- The asset type ----------------------------------------------------------------------------------------------

tZQAsset* tWIILight::tType::DoCreate(const char* pName)
{
    return new tWIILight(pName);
}

tWIILight::tType& tWIILight::GetWiiAssetType()
{
    static tType s_Type;
    return s_Type;
}

tWIILight::tWIILight(const char* pName)
    : tZQLight(pName), m_pRenderTarget(nullptr), m_uTextureMatrixReg(0), m_ShadowUVMatrix(*ZQMatrix_GetUnity()),
      m_ResetExtents(1), m_ShadowExtents{zqvector(0.0f, 0.0f, 0.0f), zqvector(0.0f, 0.0f, 0.0f)}
{
}

tWIILight::~tWIILight() = default;

// ---- Casters -----------------------------------------------------------------------------------------------------

void tWIILight::SetShadowExtents(const zqvector* pCentre, float Radius)
{
    ZQASSERT(Radius < LARGE_EXTENT, "Large radius");
    ZQASSERT(std::fabs(pCentre->X) < LARGE_EXTENT, "Large centre x position");
    ZQASSERT(std::fabs(pCentre->Y) < LARGE_EXTENT, "Large centre y position");
    ZQASSERT(std::fabs(pCentre->Z) < LARGE_EXTENT, "Large centre z position");
    // The sphere is taken as a cube: radius 2 around (10, 0, 0) gives (8, -2, -2) to (12, 2, 2).
    const zqvector boxMin(pCentre->X - Radius, pCentre->Y - Radius, pCentre->Z - Radius);
    const zqvector boxMax(pCentre->X + Radius, pCentre->Y + Radius, pCentre->Z + Radius);
    // The first caster after a reset replaces the box instead of widening it; otherwise the old
    // box, or the zeros from the constructor, would stay part of the fit.
    if (m_ResetExtents != 0)
    {
        m_ShadowExtents.Min = boxMin;
        m_ShadowExtents.Max = boxMax;
        m_ResetExtents = 0;
        return;
    }
    // Later casters only widen the box: adding radius 1 around the origin to the cube above moves
    // its lowest X from 8 to -1 and leaves the rest alone.
    m_ShadowExtents.Min = m_ShadowExtents.Min.Min(boxMin);
    m_ShadowExtents.Max = m_ShadowExtents.Max.Max(boxMax);
}

// ---- The shadow camera -------------------------------------------------------------------------------------------

zqcamera* tWIILight::SetupShadowCamera(long, float Near, float Far)
{
    // Fits m_Cam and m_ShadowUVMatrix to the casters' box. The box must have been set before, by
    // casters or by a cull box. The camera returned belongs to the light and is overwritten by the
    // next call.
    const zqvector& boxMin = m_ShadowExtents.Min;
    const zqvector& boxMax = m_ShadowExtents.Max;
    ZQASSERT(!IsZero(boxMin) && !IsZero(boxMax), "7^;Invalid shadow bounds");
    const zqvector centre(boxMin.X + (boxMax.X - boxMin.X) * 0.5f, boxMin.Y + (boxMax.Y - boxMin.Y) * 0.5f,
                          boxMin.Z + (boxMax.Z - boxMin.Z) * 0.5f);
    const int32_t cutOff = m_SpotCutOff != 0 ? m_SpotCutOff : DEFAULT_SHADOW_CUTOFF;
    const zqvector direction = GetDirection();
    const tLightType type = GetLightShadowType();

    zqvector eye, target;
    switch (type)
    {
    case DIRECTION:
        // A directional light has no position, so its camera is placed on the line through the
        // middle of the box. This also centres the casters in the view, which the symmetric
        // scaling below relies on.
        eye = zqvector(centre.X + DIRECTIONAL_DISTANCE * direction.X, centre.Y + DIRECTIONAL_DISTANCE * direction.Y,
                       centre.Z + DIRECTIONAL_DISTANCE * direction.Z);
        target = centre;
        break;
    case POSITION:
    case SPOT:
        eye = GetPosition();
        target = zqvector(eye.X + direction.X, eye.Y + direction.Y, eye.Z + direction.Z);
        break;
    default:
        ZQASSERTF(false, ("Invalid light type for shadows (%d)", static_cast<int>(type)));
        // An unknown type leaves the camera and the shadow matrix as they were.
        return &m_Cam;
    }

    // This resets the camera, so every setting has to follow it.
    ZQCamera_Initialise(&m_Cam);
    m_Cam.NearPlane = Near;
    m_Cam.FarPlane = Far;
    // For a light that looks nearly along Z, Up is put on the Y axis: an up vector parallel to the
    // view would leave the camera without a sideways axis.
    if (direction.Z >= 0.9f)
        m_Cam.Up = zqvector(0.0f, 1.0f, 0.0f);
    else if (direction.Z <= -0.9f)
        m_Cam.Up = zqvector(0.0f, -1.0f, 0.0f);
    // The field of view is twice the cut-off, in radians: 512 gives 1024 * 2 pi / 4096, a quarter
    // turn. The lower limit of 1 keeps a negative cut-off from producing a negative angle.
    if (type != DIRECTION)
        ZQCamera_SetFovf(&m_Cam, static_cast<float>(std::max(2 * cutOff, 1)) * TWO_PI / 4096.0f);
    m_Cam.AspectRatio = 1.0f;
    m_Cam.Location = eye;
    m_Cam.Target = target;
    // The view matrix read below is valid only after this call.
    ZQCamera_UpdateMatrices(&m_Cam);

    const msmatrix& view = m_Cam.MSCamera.ViewMatrix;
    // A reference into the camera, so the projection written at the end of either branch is the
    // one BeginShadowRendering loads.
    Mtx44& projection = m_Cam.MSCamera.ProjMatrix.m44;
    zqvector corners[8];
    BoxCorners(boxMin, boxMax, corners);
    msmatrix shadow;

    if (type == DIRECTION)
    {
        // How far the casters reach across a 64-unit map, so that they can be scaled to fill 90% of it.
        msmatrix fit;
        // Maps -32 to 32 onto -1 to 1, so sx and sy become the share of the half-width and
        // half-height that the casters take up.
        C_MTXLightOrtho(fit.m34, 32.0f, -32.0f, -32.0f, 32.0f, 1.0f, -1.0f, 0.0f, 0.0f);
        fit.m44[2][0] = fit.m44[2][1] = fit.m44[2][2] = 0.0f;
        fit.m44[2][3] = 1.0f;
        SetBottomRow(fit);
        msmatrix fitView;
        C_MTXConcat(fit.m34, view.m34, fitView.m34);
        float sx = 0.0f, sy = 0.0f;
        for (const zqvector& corner : corners)
        {
            const zqvector p = Transform(fitView, corner);
            sx = std::max(sx, std::fabs(p.X));
            sy = std::max(sy, std::fabs(p.Y));
        }
        // Casters that reach 8 units sideways give sx = 0.25 and fx = 3.6, which puts their edge
        // at 0.25 * 3.6 = 0.9.
        const float fx = 0.9f / sx;
        const float fy = 0.9f / sy;
        msmatrix light;
        // Halving the scale and adding 0.5 turns -1 to 1 into texture coordinates from 0 to 1; T
        // is negated because it runs down the picture. The edge at 0.9 lands on 0.95.
        C_MTXLightOrtho(light.m34, 32.0f, -32.0f, -32.0f, 32.0f, 0.5f * fx, -0.5f * fy, 0.5f, 0.5f);
        C_MTXConcat(light.m34, view.m34, shadow.m34);
        Mtx44 ortho;
        C_MTXOrtho(ortho, 32.0f, -32.0f, -32.0f, 32.0f, Near, Far);
        // The drawing gets the same fx and fy as the lookup matrix; if they differed, shadows
        // would be read from the wrong place.
        C_MTX44ScaleApply(ortho, projection, fx, fy, 1.0f);
    }
    else
    {
        // The casters' spread as seen from the light (view-space z is negative in front), within the cut-off.
        float minXZ = FLT_MAX, maxXZ = -FLT_MAX, minYZ = FLT_MAX, maxYZ = -FLT_MAX;
        for (const zqvector& corner : corners)
        {
            const zqvector p = Transform(view, corner);
            minXZ = std::min(minXZ, p.X / p.Z);
            maxXZ = std::max(maxXZ, p.X / p.Z);
            minYZ = std::min(minYZ, p.Y / p.Z);
            maxYZ = std::max(maxYZ, p.Y / p.Z);
        }
        // The limit on the ratios, from the cut-off in degrees: 512 gives 45 / 32, about 1.41,
        // which holds each side to at most 45 below.
        const float t = static_cast<float>(cutOff) * 360.0f / 4096.0f / 32.0f;
        // Dividing by a negative z flips the signs, so the smallest ratio gives the top and the
        // right, and -32 turns them back. A corner at (4, 8, -16) has ratios -0.25 and -0.5 and
        // gives right = 8 and top = 16, its place at distance 32. C_MTXFrustum takes these bounds
        // as lying on the near plane, so the fit is exact for a Near of 32.
        float top = -32.0f * std::max(minYZ, -t);
        float bottom = -32.0f * std::min(maxYZ, t);
        float left = -32.0f * std::min(maxXZ, t);
        float right = -32.0f * std::max(minXZ, -t);

        if (g_bFrustumClipShadows)
        {
            // Only what the viewer can see needs shadows: the viewer's frustum edges in front of the light.
            tZQLightShadow helper;
            helper.SetScreenSize(static_cast<float>(g_ZQScreen->Width), static_cast<float>(g_ZQScreen->Height));
            zqvector points[tZQLightShadow::NUM_FRUSTUM_POINTS];
            tZQLightShadow::tEdge edges[tZQLightShadow::NUM_FRUSTUM_EDGES];
            helper.CreateViewFrustumPoints(points, ZQCamera_GetCurrent());
            tZQLightShadow::CreateViewFrustumEdges(edges, points);
            // A plane across the light's direction through the shadow camera's TopLeft. The normal
            // is reversed because ClipEdgesToPlanes keeps the side where the distance is zero or
            // less, here the side the light shines towards.
            const zqvector plane(-direction.X, -direction.Y, -direction.Z, direction.Dot(m_Cam.TopLeft));
            // The kept pointers lead into edges, which must stay alive while they are used; each
            // edge can give two.
            zqvector* kept[2 * tZQLightShadow::NUM_FRUSTUM_EDGES];
            const long numKept =
                tZQLightShadow::ClipEdgesToPlanes(kept, edges, tZQLightShadow::NUM_FRUSTUM_EDGES, &plane, 1);
            zqvector projected[2 * tZQLightShadow::NUM_FRUSTUM_EDGES];
            zqvector* pProjected[2 * tZQLightShadow::NUM_FRUSTUM_EDGES];
            for (long i = 0; i < numKept; ++i)
            {
                const zqvector v = Transform(view, *kept[i]);
                // View-space z is negative in front of the light, so its negation is the positive
                // divisor of the perspective projection.
                const float w = -v.Z;
                const float x =
                    projection[0][0] * v.X + projection[0][1] * v.Y + projection[0][2] * v.Z + projection[0][3];
                const float y =
                    projection[1][0] * v.X + projection[1][1] * v.Y + projection[1][2] * v.Z + projection[1][3];
                // Points beside the light's view are moved to its border, so that they cannot
                // stretch the box past it.
                projected[i] =
                    zqvector(std::clamp(x / w, -1.0f, 1.0f) * 32.0f, std::clamp(y / w, -1.0f, 1.0f) * 32.0f, 0.0f);
                pProjected[i] = &projected[i];
            }
            // With no points CreateAABB returns an inside-out box, which would ruin the bounds;
            // the casters' fit is then used as it is.
            if (numKept > 0)
            {
                zqvector seenMin, seenMax;
                tZQLightShadow::CreateAABB(&seenMin, &seenMax, pProjected, numKept);
                // Each side takes the tighter of the two limits, so the map covers the overlap of
                // the casters and the viewer's frustum.
                top = std::min(top, seenMax.Y);
                bottom = std::max(bottom, seenMin.Y);
                left = std::max(left, seenMin.X);
                right = std::min(right, seenMax.X);
            }
        }

        msmatrix light;
        // The lookup matrix and the projection below must share the same four bounds and Near, so
        // that a point is looked up where it was drawn.
        C_MTXLightFrustum(light.m34, top, bottom, left, right, Near, 0.5f, -0.5f, 0.5f, 0.5f);
        C_MTXConcat(light.m34, view.m34, shadow.m34);
        C_MTXFrustum(projection, top, bottom, left, right, Near, Far);
    }
    SetBottomRow(shadow);
    // Holds light times view, so it takes world positions straight to the light buffer.
    m_ShadowUVMatrix = shadow;
    return &m_Cam;
}

// ---- Switching into and out of the light buffers -----------------------------------------------------------------

zqcamera* tWIILight::BeginShadowRendering(long Index, tZQCullBox* pCullBox, float Near, float Far)
{
    // A box from the caller replaces the one the casters built up; with null, theirs is used.
    if (pCullBox != nullptr)
    {
        m_ShadowExtents.Min = pCullBox->m_Min;
        m_ShadowExtents.Max = pCullBox->m_Max;
    }

    char name[40];
    std::snprintf(name, sizeof name, "//Corvane/LightBuffer%ld", Index);
    m_pRenderTarget = tZQBitmap::Find(name);
    ZQASSERTF(m_pRenderTarget != nullptr, ("Failed to locate light-buffer for light #%ld", Index));
    // The screen owns its light buffers for the program's life; the light only points at one.
    if (m_pRenderTarget != nullptr)
        m_pRenderTarget->DecRef();

    ZQASSERTF(Index < NUM_LIGHT_BUFFERS, ("Setting texture matrix selector found index too high %ld", Index));
    // A texture matrix takes three registers, so buffers 0, 1 and 2 start at FIRST_TEXTURE_MATRIX
    // plus 0, 3 and 6.
    if (Index >= 0 && Index < NUM_LIGHT_BUFFERS)
        m_uTextureMatrixReg = FIRST_TEXTURE_MATRIX + 3u * static_cast<uint32_t>(Index);

    // The camera reads the box, so the reset has to come second; after it the next caster starts a
    // new box.
    SetupShadowCamera(Index, Near, Far);
    ResetShadowExtents();

    // From here on SetRenderingMode owes this buffer a copy of the frame buffer.
    s_pDrawingLightBuffer = m_pRenderTarget;
    ZQ2D_Clear(0, 15);
    // The meshes drawn now go into this light's buffer, seen from its camera.
    tWIIModel::tMesh::SetLightBufferLight(this);
    tWIIModel::tMesh::SetLightBufferCamera(&m_Cam);
    MSScreen_SetDirty();

    // The projection type must match the matrix built by SetupShadowCamera, since GX reads
    // different elements for each type.
    GXSetProjection(m_Cam.MSCamera.ProjMatrix.m44,
                    GetLightShadowType() == DIRECTION ? GX_ORTHOGRAPHIC : GX_PERSPECTIVE);
    const float width = static_cast<float>(g_ZQScreen->Width);
    const float height = static_cast<float>(g_ZQScreen->Height);
    // Viewport and scissor leave out a rim of two pixels on every side, so no caster is drawn
    // there: a 640 by 480 screen gives an area of 636 by 476.
    GXSetViewport(2.0f, 2.0f, width - 4.0f, height - 4.0f, 0.0f, 1.0f);
    GXSetScissor(2, 2, static_cast<uint32_t>(g_ZQScreen->Width - 4), static_cast<uint32_t>(g_ZQScreen->Height - 4));
    GXFlush();

    // This is the number of the buffer, not the light's index in the scene table.
    s_LastRenderingMode = Index;
    return &m_Cam;
}

void tWIILight::EndShadowRendering()
{
    // The return to normal rendering is also what copies the picture into the light's buffer.
    SetRenderingMode(NORMAL_RENDERING);
}

msmatrix* tWIILight::GetShadowUVMatrix(long)
{
    // The matrix of the last fit, or the identity before the first. It is the light's own member,
    // so the next fit changes it under the caller.
    return &m_ShadowUVMatrix;
}

void tZQLight::SetRenderingMode(long Index)
{
    // The copy has to come before the next light begins, because that clears the picture and
    // replaces the buffer pointer. Asking for the mode already stored copies nothing.
    if (s_LastRenderingMode != NORMAL_RENDERING && s_LastRenderingMode != Index && s_pDrawingLightBuffer != nullptr)
    {
        // What the last light drew goes into its buffer at half size, and the frame buffer is cleared.
        MSScreen_CaptureFrameBuffer(s_pDrawingLightBuffer, true, true, false);
        s_pDrawingLightBuffer = nullptr;
        s_LastRenderingMode = NORMAL_RENDERING;
    }
    if (Index != NORMAL_RENDERING)
    {
        const tLightInfo* pInfo = GetSceneLight(static_cast<int32_t>(Index));
        if (pInfo == nullptr || pInfo->m_pLight == nullptr)
            return;
        // Only the first three casting lights of the table get buffers.
        long buffer = 0;
        // Counts the casting lights ahead of this one: if lights 0 and 2 cast and 1 does not,
        // light 2 gets buffer 1. Whether the chosen light itself casts is not checked, so the
        // caller has to pick one that does.
        for (int32_t i = 0; i < Index; ++i)
        {
            const tLightInfo* pBefore = GetSceneLight(i);
            if (pBefore != nullptr && pBefore->m_pLight != nullptr && pBefore->m_pLight->CastShadows())
                ++buffer;
        }
        // A light beyond the last buffer starts nothing and so gets no shadow map.
        if (buffer < tWIILight::NUM_LIGHT_BUFFERS)
            pInfo->m_pLight->BeginShadowRendering(buffer, nullptr, tWIILight::SHADOW_NEAR, tWIILight::SHADOW_FAR);
        return;
    }
    // Undoes the redirection made by BeginShadowRendering; without it the meshes would go on using
    // the light's camera.
    ZQ2D_SetClipZone(nullptr);
    tWIIModel::tMesh::SetLightBufferLight(nullptr);
    tWIIModel::tMesh::SetLightBufferCamera(nullptr);
    MSScreen_RenderBufferChanged();
}

// ---- Viewer-frustum helpers --------------------------------------------------------------------------------------

void tZQLightShadow::CreateViewFrustumPoints(zqvector* pViewFrustum, const zqcamera* pCamera) const
{
    // TopVector serves as the offset from the eye to the near top-left corner, and the right and
    // down vectors as steps of one pixel, so the screen size must be set first. Points 0 to 3 are
    // the near corners, 4 to 7 the far ones.
    const zqvector& t = pCamera->TopVector;
    const zqvector r(pCamera->RightVector.X * m_ScreenWidth, pCamera->RightVector.Y * m_ScreenWidth,
                     pCamera->RightVector.Z * m_ScreenWidth);
    const zqvector w(pCamera->DownVector.X * m_ScreenHeight, pCamera->DownVector.Y * m_ScreenHeight,
                     pCamera->DownVector.Z * m_ScreenHeight);
    const zqvector offsets[4] = {
        t,
        zqvector(t.X + r.X, t.Y + r.Y, t.Z + r.Z),
        zqvector(t.X + r.X + w.X, t.Y + r.Y + w.Y, t.Z + r.Z + w.Z),
        zqvector(t.X + w.X, t.Y + w.Y, t.Z + w.Z),
    };
    // The far corners lie on the same rays from the eye: a near plane of 10 and a far plane of
    // 1000 scale the offsets by 100. NearPlane must not be 0.
    const float farScale = pCamera->FarPlane / pCamera->NearPlane;
    const zqvector& eye = pCamera->Location;
    for (int i = 0; i < 4; ++i)
    {
        const zqvector& o = offsets[i];
        pViewFrustum[i] = zqvector(eye.X + o.X, eye.Y + o.Y, eye.Z + o.Z);
        pViewFrustum[i + 4] = zqvector(eye.X + o.X * farScale, eye.Y + o.Y * farScale, eye.Z + o.Z * farScale);
    }
}

// Six faces with four sides each write 24 entries, so each of the frustum's 12 edges appears
// twice. That does no harm to a bounding box. The ends are copies, which lets the clipping move
// them without changing the points.
void tZQLightShadow::CreateViewFrustumEdges(tEdge* pViewFrustumEdges, const zqvector* pViewFrustum)
{
    int n = 0;
    for (const auto& face : FRUSTUM_FACES)
        for (int i = 0; i < 4; ++i)
        {
            pViewFrustumEdges[n].End[0] = pViewFrustum[face[i]];
            pViewFrustumEdges[n].End[1] = pViewFrustum[face[(i + 1) % 4]];
            ++n;
        }
}

// Shortens the edges in place to the part where the distance to every plane is zero or less, and
// returns the number of end points kept. ppOut needs room for two pointers per edge and points
// into pEdges.
long tZQLightShadow::ClipEdgesToPlanes(zqvector** ppOut, tEdge* pEdges, long NumEdges, const zqvector* pPlanes,
                                       long NumPlanes)
{
    long numOut = 0;
    for (long e = 0; e < NumEdges; ++e)
    {
        zqvector& end0 = pEdges[e].End[0];
        zqvector& end1 = pEdges[e].End[1];
        // Both ends are entered before clipping; since these are pointers, later cuts show through
        // them.
        ppOut[numOut++] = &end0;
        ppOut[numOut++] = &end1;
        for (long p = 0; p < NumPlanes; ++p)
        {
            const zqvector& plane = pPlanes[p];
            const float d0 = end0.Dot(plane) + plane.pad;
            const float d1 = end1.Dot(plane) + plane.pad;
            if (d0 <= 0.0f && d1 <= 0.0f)
                continue;
            if (d0 <= 0.0f)
            {
                // Moves the outer end onto the plane. With d0 = -1 and d1 = 3, f is 3 / 4, so end1
                // goes three quarters of the way to end0, where the distance is 3 - 0.75 * 4 = 0.
                const float f = d1 / (d1 - d0);
                end1 = zqvector(end1.X + (end0.X - end1.X) * f, end1.Y + (end0.Y - end1.Y) * f,
                                end1.Z + (end0.Z - end1.Z) * f);
            }
            else if (d1 <= 0.0f)
            {
                const float f = d0 / (d0 - d1);
                end0 = zqvector(end0.X + (end1.X - end0.X) * f, end0.Y + (end1.Y - end0.Y) * f,
                                end0.Z + (end1.Z - end0.Z) * f);
            }
            else
            {
                // Both ends are outside this plane, so the edge is withdrawn and its two places go
                // to the next one.
                numOut -= 2;
                break;
            }
        }
    }
    return numOut;
}

// Starts from an inside-out box so that the first point sets both corners; with no points that box
// is what the caller gets. Despite the names, the first result holds the smallest coordinates and
// the second the largest.
void tZQLightShadow::CreateAABB(zqvector* pTopLeft, zqvector* pBotRight, zqvector* const* pVerts, long NumVerts)
{
    *pTopLeft = zqvector(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f);
    *pBotRight = zqvector(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
    for (long i = 0; i < NumVerts; ++i)
    {
        const zqvector& v = *pVerts[i];
        *pTopLeft = zqvector(std::min(pTopLeft->X, v.X), std::min(pTopLeft->Y, v.Y), std::min(pTopLeft->Z, v.Z), 0.0f);
        *pBotRight =
            zqvector(std::max(pBotRight->X, v.X), std::max(pBotRight->Y, v.Y), std::max(pBotRight->Z, v.Z), 0.0f);
    }
}
