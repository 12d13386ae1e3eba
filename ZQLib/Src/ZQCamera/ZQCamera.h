// The camera: a viewpoint with its target and up reference, field of view, aspect, near and far planes, an
// off-centre screen centre, fog and an optional reflection. Making a camera current derives its axes, view and
// projection matrices and the screen vectors of picking rays, rebuilds the culling frustum (ZQCull.h) and keeps a
// copy that every renderer reads. The world is Z-up: the default camera stands at the origin looking along +Y.
//
// Camera space: X right, Y up, Z backwards, so a point in front of the eye has a negative Z. Main thread only.
#pragma once

#include "ZQMatrix/ZQMatrix.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

struct tMSCamera
{
    msmatrix ViewMatrix;
    msmatrix ProjMatrix;
    // Copied with the camera; nothing of the camera itself writes them.
    msmatrix CullViewMatrix;
    msmatrix CullProjMatrix;
};

struct zqcamera
{
    zqvector Location; // eye (world)
    zqvector Target;   // the point looked at
    zqvector Up;       // up reference
    zqvector X;        // right, derived
    zqvector Y;        // up, derived
    zqvector Z;        // backwards, derived
    float AspectRatio; // width / height
    float NearPlane;
    float FarPlane;
    tZQ2DCoord ScreenCentre; // where the view axis meets the 640 by 480 virtual screen
    zqvector Direction;      // normalised Target - Location, derived
    zqvector TopLeft;        // top-left corner of the near-plane rectangle (world)
    zqvector TopVector;      // TopLeft - Location
    zqvector RightVector;    // world step of one frame-buffer pixel to the right on the near plane
    zqvector DownVector;     // world step of one frame-buffer pixel down on the near plane
    int32_t Fog;             // fog on when non-zero
    float FogStart;
    float FogEnd;
    uint32_t FogColour; // 0xRRGGBBAA
    tMSCamera MSCamera;
    bool bUpdateMatrices; // derive the axes and matrices when made current
    bool bReflect;        // the view is post-multiplied by Reflection
    msmatrix Reflection;
    float m_FovRad; // vertical field of view

    // Constructs the members only: ZQCamera_Initialise gives the defaults.
    zqcamera() = default;
    zqcamera(const zqcamera&) = default;
    zqcamera& operator=(const zqcamera&) = default;

    void SetFovf(float Rad) { m_FovRad = Rad; }
    float GetFovf() const { return m_FovRad; }
    msmatrix* GetProjectionMatrix() { return &MSCamera.ProjMatrix; }
};

// The defaults: at the origin looking at (0, 1, 0) with up (0, 0, 1); aspect 16/9 on a wide-screen display, else
// 4/3; near 32, far 80000; screen centre (320, 240); fog off from 0 to 10000 in 0x80808080; 45 degrees.
void ZQCamera_Initialise(zqcamera* pCamera);
void ZQCamera_SetFovf(zqcamera* pCamera, float Rad);
float ZQCamera_GetFovf(const zqcamera* pCamera);

// Makes a copy of the camera current, after deriving its matrices and rebuilding the frustum when it asks for
// that (bUpdateMatrices); otherwise only its Direction is refreshed (Target - Location, not normalised) and the
// frustum of the previous camera stays. pViewMatrix, when given, receives the camera's view matrix. True.
bool ZQCamera_SetCurrent(msmatrix* pViewMatrix, zqcamera* pCamera);
zqcamera* ZQCamera_GetCurrent();
// Derives Direction, the axes, the view matrix (with the reflection when asked), the projection and the screen
// vectors.
void ZQCamera_UpdateMatrices(zqcamera* pCamera);

// World to camera space through the current camera's view matrix.
void ZQCamera_WorldToCamera(const zqvector* pW, zqvector* pC);
// Camera space to the virtual screen (X, Y in 640 by 480 units, Z the projected depth) through the current
// camera's projection; *pInverseW receives 1 / z of the camera-space point (negative in front of the eye).
void ZQCamera_CameraToScreen(const zqvector* pC, zqvector* pS, float* pInverseW);
void ZQCamera_WorldToScreen(const zqvector* pW, zqvector* pS, float* pInverseW);

// Switches the hardware fog on with the camera's range and colour, or off; a call that would not change whether
// fog is on sends nothing, so new fog parameters reach the hardware only after fog was off.
void ZQCamera_ActivateFog(const zqcamera* pCamera, bool bFlag);

// The platform half of ZQCamera_UpdateMatrices.
void MSCamera_BuildProjectionMatrix(zqcamera* pCamera);
void MSCamera_SetupScreenVectors(zqcamera* pCamera);
