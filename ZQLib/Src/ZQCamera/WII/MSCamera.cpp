/*
 * Fills in the projection matrix and the world-space vectors that step across the near plane pixel
 * by pixel. Both work from the camera's field of view, aspect and near plane. The screen vectors
 * also use Direction, X and Y, so ZQCamera_UpdateMatrices derives those before calling here.
 */
#include "Platform/MTX/MTX.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"

#include <cmath>

void MSCamera_BuildProjectionMatrix(zqcamera* pCamera)
{
    ZQASSERTL(pCamera, ASSERT_CONDITION, "pCamera");
    if (!pCamera)
        return;
    float(*p)[4] = pCamera->MSCamera.ProjMatrix.m44;
    // Takes the vertical angle in degrees and writes the whole matrix, so the shear terms must be
    // set after it.
    C_MTXPerspective(p, pCamera->m_FovRad * 180.0f / 3.1415927f, pCamera->AspectRatio, pCamera->NearPlane,
                     pCamera->FarPlane);
    // An off-centre screen centre shears the view axis onto it.
    const float cx = pCamera->ScreenCentre.X;
    const float cy = pCamera->ScreenCentre.Y;
    // With cx = 400 the term is -1 * 80 / 320 = -0.25, and a point on the view axis then projects
    // to 320 * 1.25 = 400 on a 640-wide screen.
    p[0][2] = p[3][2] * (cx - 320.0f) / 320.0f;
    p[1][2] = p[3][2] * (-(cy - 240.0f) / 240.0f);
}

void MSCamera_SetupScreenVectors(zqcamera* pCamera)
{
    zqcamera& c = *pCamera;
    const float n = c.NearPlane;
    const float t = std::tan(0.5f * c.m_FovRad);
    const float halfW = n * t * c.AspectRatio;
    // Negative, so subtracting y below moves up the screen and adding it moves down. At 45 degrees
    // and near 32 the half height is about 13.25.
    const float halfH = -n * t;

    zqvector centre(0.0f), step(0.0f);
    ZQVector_Scale(&step, &c.Direction, n);
    ZQVector_Add(&centre, &c.Location, &step);

    zqvector x(0.0f), y(0.0f);
    ZQVector_Scale(&x, &c.X, halfW);
    ZQVector_Scale(&y, &c.Y, halfH);
    zqvector topRight(0.0f), botLeft(0.0f);
    ZQVector_Sub(&c.TopLeft, &centre, &x);
    ZQVector_Sub(&c.TopLeft, &c.TopLeft, &y);
    ZQVector_Add(&topRight, &centre, &x);
    ZQVector_Sub(&topRight, &topRight, &y);
    ZQVector_Sub(&botLeft, &centre, &x);
    ZQVector_Add(&botLeft, &botLeft, &y);

    const float width = static_cast<float>(__ZQScreen.Width);
    const float height = static_cast<float>(__ZQScreen.Height);
    // First the full width of the rectangle, then divided into pixels. The ray through pixel (i,
    // j) is TopVector + i * RightVector + j * DownVector.
    ZQVector_Sub(&c.RightVector, &topRight, &c.TopLeft);
    c.RightVector.X /= width;
    c.RightVector.Y /= width;
    c.RightVector.Z /= width;
    ZQVector_Sub(&c.DownVector, &botLeft, &c.TopLeft);
    c.DownVector.X /= height;
    c.DownVector.Y /= height;
    c.DownVector.Z /= height;
    ZQVector_Sub(&c.TopVector, &c.TopLeft, &c.Location);
}
