/*
 * Turns directions smoothly and converts between world points, screen points and pixel sizes. The
 * projections read the current camera and the screen size at each call and keep no state, so a
 * result holds only for the camera set at that moment. ConvertTo3D alone can take another camera.
 */
#include "Code/Main/Util.h"

#include "ZQ2D/ZQ2D.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQScreen/ZQScreen.h"

#include <cmath>

void tUtil::RotationalInterp(pvector& out, pvector& from, pvector& to, float t)
{
    const pvector2d a(from.X, from.Y);
    const pvector2d b(to.X, to.Y);
    // The signed angle takes the shorter way round: from (1, 0) to (0, 2) at t 0.5 turns 45
    // degrees, with length 1.5.
    const float angle = LinearInterp(0.0f, pvector2d::SRadianDiff(a, b), t);
    const float length = LinearInterp(std::sqrt(a.MagnitudeSQR()), std::sqrt(b.MagnitudeSQR()), t);
    pvector turned(from.X, from.Y, 0.0f);
    turned.RotateByRad(angle);
    turned.Normalise();
    turned *= length;
    out = pvector(turned.X, turned.Y, LinearInterp(from.Z, to.Z, t));
}

float tUtil::ConvertSizeToPixels(float size, float distance)
{
    const float h = 0.5f * ZQCamera_GetFovf(ZQCamera_GetCurrent());
    // distance x tan(h) is half the height in view there: with h 45 degrees, 480 lines, distance
    // 10 and size 2, 240 x 2 / 10 = 48 pixels.
    return 0.5f * static_cast<float>(__ZQScreen.Height) * size / (distance / std::cos(h) * std::sin(h));
}

bool tUtil::ConvertTo2D(pvector& out, const pvector& world, zqcamera*)
{
    zqvector screen;
    float reciprocal = 0.0f;
    ZQCamera_WorldToScreen(&world, &screen, &reciprocal);
    if (-1.0f / reciprocal < 1.0f)
    {
        zqvector camera;
        ZQCamera_WorldToCamera(&world, &camera);
        camera.Z = -1.0f;
        ZQCamera_CameraToScreen(&camera, &screen, &reciprocal);
        out = screen;
        return false;
    }
    out = screen;
    tZQ2DBox box;
    ZQ2D_GetScreenRect(&box);
    return out.X >= box.TopLeft.X && out.X <= box.BotRight.X && out.Y >= box.TopLeft.Y && out.Y <= box.BotRight.Y;
}

void tUtil::ConvertTo3D(float x, float y, float depth, pvector& out, zqcamera* cam, pvector* pDir)
{
    const zqcamera* pCamera = cam != nullptr ? cam : ZQCamera_GetCurrent();
    // Moves the origin from the centred 640 x 480 frame to the screen's corner: at width 608, x 16
    // becomes 0.
    const float frameX = x - 0.5f * (640.0f - static_cast<float>(__ZQScreen.Width));
    const float frameY = y - 0.5f * (480.0f - static_cast<float>(__ZQScreen.Height));
    const pvector plane =
        pvector(pCamera->TopLeft) + pvector(pCamera->RightVector) * frameX + pvector(pCamera->DownVector) * frameY;
    pvector direction = plane - pCamera->Location;
    direction.Normalise();
    out = pvector(pCamera->Location) + direction * depth;
    if (pDir != nullptr)
        *pDir = direction;
}
