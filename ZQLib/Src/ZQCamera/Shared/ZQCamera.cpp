/*
 * Derives a camera's axes and view matrix, keeps a copy of the camera last made current, and
 * projects points through that copy. ZQCamera_SetCurrent updates the caller's camera first and
 * copies it afterwards, so later changes to the caller's camera have no effect on projection until
 * it is made current again. The point functions read the copy and take no camera. Fog has its own
 * on/off state, shared by all cameras.
 */
#include "ZQCamera/ZQCamera.h"

#include "Platform/GX/GX.h"
#include "ZQCull/ZQCull.h"
#include "ZQDebug/ZQDebug.h"

namespace
{
// ZQCamera_GetCurrent returns the address of this copy, so the pointer stays the same while its
// contents change with a ZQCamera_SetCurrent.
zqcamera s_Current;
// Mirrors the last fog state sent to the hardware from this file.
bool s_bFogOn = false;

void SetIdentity(msmatrix* pM)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pM->m44[r][c] = r == c ? 1.0f : 0.0f;
}
} // namespace

void ZQCamera_Initialise(zqcamera* pCamera)
{
    ZQASSERTL(pCamera, ASSERT_CONDITION, "pCamera");
    if (!pCamera)
        return;
    pCamera->Location.Set(0.0f, 0.0f, 0.0f, 0.0f);
    pCamera->Target.Set(0.0f, 1.0f, 0.0f, 0.0f);
    pCamera->Up.Set(0.0f, 0.0f, 1.0f, 0.0f);
    // Decided once, here: a later change of display shape does not reach a camera already
    // initialised.
    pCamera->AspectRatio = MSScreen_IsWideScreen() ? 16.0f / 9.0f : 4.0f / 3.0f;
    pCamera->NearPlane = 32.0f;
    pCamera->FarPlane = 80000.0f;
    pCamera->ScreenCentre = {320.0f, 240.0f};
    pCamera->Fog = 0;
    pCamera->FogStart = 0.0f;
    pCamera->FogEnd = 10000.0f;
    pCamera->FogColour = 0x80808080u;
    // ViewMatrix and ProjMatrix are not filled here; this flag has ZQCamera_SetCurrent derive them
    // before they are used.
    pCamera->bUpdateMatrices = true;
    pCamera->bReflect = false;
    // Not among the defaults, but copied with the camera and read once bReflect is set: a known value.
    SetIdentity(&pCamera->Reflection);
    SetIdentity(&pCamera->MSCamera.CullViewMatrix);
    SetIdentity(&pCamera->MSCamera.CullProjMatrix);
    pCamera->m_FovRad = 0.7853982f;
}

void ZQCamera_SetFovf(zqcamera* pCamera, float Rad)
{
    pCamera->SetFovf(Rad);
}

float ZQCamera_GetFovf(const zqcamera* pCamera)
{
    return pCamera->GetFovf();
}

bool ZQCamera_SetCurrent(msmatrix* pViewMatrix, zqcamera* pCamera)
{
    ZQASSERTL(pCamera, ASSERT_CONDITION, "pCamera");
    // A null camera leaves the current one in place and still returns true.
    if (!pCamera)
        return true;
    if (pCamera->bUpdateMatrices)
        ZQCamera_UpdateMatrices(pCamera);
    else
        ZQVector_Sub(&pCamera->Direction, &pCamera->Target, &pCamera->Location);
    if (pViewMatrix)
        *pViewMatrix = pCamera->MSCamera.ViewMatrix;
    if (pCamera->bUpdateMatrices)
        ZQCull_BuildFrustumPlanes(pCamera);
    // Copied last, so the axes and matrices derived above go with it.
    s_Current = *pCamera;
    MSScreen_SetDirty();
    return true;
}

zqcamera* ZQCamera_GetCurrent()
{
    return &s_Current;
}

void ZQCamera_UpdateMatrices(zqcamera* pCamera)
{
    ZQASSERTL(pCamera, ASSERT_CONDITION, "pCamera");
    if (!pCamera)
        return;
    zqcamera& c = *pCamera;
    ZQVector_Sub(&c.Direction, &c.Target, &c.Location);
    ZQVector_Normalise(&c.Direction);
    c.Z = c.Direction;
    ZQVector_Neg(&c.Z);
    // Up need not be of unit length or square to the view, but it must not be parallel to it, or X
    // has no length to normalise. The default camera has Z (0, -1, 0) and Up (0, 0, 1), which
    // gives X (1, 0, 0) and then Y (0, 0, 1).
    ZQVector_Cross(&c.X, &c.Up, &c.Z);
    ZQVector_Normalise(&c.X);
    // Needs no normalising: Z and X are already unit vectors at right angles.
    ZQVector_Cross(&c.Y, &c.Z, &c.X);

    // Rows X, Y and Z, then the translation by -Location: a point p maps to (X.(p - L), Y.(p - L), Z.(p - L)).
    msmatrix& v = c.MSCamera.ViewMatrix;
    const zqvector* axes[3] = {&c.X, &c.Y, &c.Z};
    for (int r = 0; r < 3; ++r)
    {
        v.m44[r][0] = axes[r]->X;
        v.m44[r][1] = axes[r]->Y;
        v.m44[r][2] = axes[r]->Z;
        // For an eye at (0, -10, 0) looking along +Y, Z is (0, -1, 0) and this entry is -10 in the
        // Z row, so the world origin lands at z = -10, ten units in front.
        v.m44[r][3] = -ZQVector_Dot(axes[r], &c.Location);
    }
    v.m44[3][0] = v.m44[3][1] = v.m44[3][2] = 0.0f;
    v.m44[3][3] = 1.0f;
    // Only the matrix takes the reflection; the axes, and the screen vectors built from them
    // below, stay unreflected.
    if (c.bReflect)
        ZQMatrix_Multiply(&v, &v, &c.Reflection);

    MSCamera_BuildProjectionMatrix(pCamera);
    MSCamera_SetupScreenVectors(pCamera);
}

void ZQCamera_WorldToCamera(const zqvector* pW, zqvector* pC)
{
    ZQVector_TransformCoord(pC, pW, &s_Current.MSCamera.ViewMatrix);
}

void ZQCamera_CameraToScreen(const zqvector* pC, zqvector* pS, float* pInverseW)
{
    ZQASSERTL(pC, ASSERT_CONDITION, "pC");
    ZQASSERTL(pS, ASSERT_CONDITION, "pS");
    ZQASSERTL(pInverseW, ASSERT_CONDITION, "pInverseW");
    if (!pC || !pS || !pInverseW)
        return;
    tZQ2DBox rect;
    ZQ2D_GetScreenRect(&rect);
    float width = static_cast<float>(__ZQScreen.Width);
    const float height = static_cast<float>(__ZQScreen.Height);
    if (MSScreen_IsWideScreen() && MSScreen_GetWideScreenSquashEnabled())
    {
        // The 2D projection narrows the picture to three quarters: the view spans a third more virtual units.
        width *= 1.3333334f;
        rect.TopLeft.X = (640.0f - width) * 0.5f;
        rect.BotRight.X = 640.0f - rect.TopLeft.X;
    }
    const float(*p)[4] = s_Current.MSCamera.ProjMatrix.m44;
    const float x = pC->X, y = pC->Y, z = pC->Z;
    // The perspective matrix has -1 in p[3][2], so this is 1 / z: -0.01 for a point 100 in front.
    // A z of zero divides by zero, so points in the eye plane must be kept out.
    const float iw = -1.0f / (p[3][2] * z);
    const float sx = iw * (p[0][0] * x + p[0][2] * z);
    const float sy = iw * (p[1][1] * y + p[1][2] * z);
    const float sz = iw * (p[2][3] + p[2][2] * z);
    // As iw is negative in front of the eye, sx and sy have their signs flipped: 1 - sx grows to
    // the right and 1 + sy grows downwards, as screen coordinates do.
    pS->X = rect.TopLeft.X + 0.5f * width * (1.0f - sx);
    pS->Y = rect.TopLeft.Y + 0.5f * height * (1.0f + sy);
    // The depth runs from 1 on the near plane to 0 on the far plane.
    pS->Z = sz;
    *pInverseW = iw;
}

void ZQCamera_WorldToScreen(const zqvector* pW, zqvector* pS, float* pInverseW)
{
    zqvector c(0.0f);
    ZQCamera_WorldToCamera(pW, &c);
    ZQCamera_CameraToScreen(&c, pS, pInverseW);
}

// The camera's Fog field is not looked at; bFlag alone decides. Switching off needs a camera too,
// since null returns early.
void ZQCamera_ActivateFog(const zqcamera* pCamera, bool bFlag)
{
    ZQASSERTL(pCamera, ASSERT_CONDITION, "pCamera");
    if (!pCamera)
        return;
    const uint32_t c = pCamera->FogColour;
    const GXColor colour = {static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                            static_cast<uint8_t>(c)};
    if (bFlag && !s_bFogOn)
    {
        GXSetFog(GX_FOG_PERSP_LIN, pCamera->FogStart, pCamera->FogEnd, pCamera->NearPlane, pCamera->FarPlane, colour);
        s_bFogOn = true;
    }
    else if (!bFlag && s_bFogOn)
    {
        GXSetFog(GX_FOG_NONE, 0.0f, 0.0f, 0.0f, 0.0f, colour);
        s_bFogOn = false;
    }
}
