// Camera projections and interpolations of the front end's 3-D cursor and camera.
#pragma once

#include "Code/Main/pvector.h"

struct zqcamera;

class tUtil
{
  public:
    template <typename T> static T LinearInterp(T a, T b, float t) { return a + t * (b - a); }
    // 3t^2 - 2t^3: 0 at 0, 1 at 1, with no speed at either end.
    static float EaseInOut(float t) { return 3.0f * t * t - 2.0f * t * t * t; }
    // Turns from's X-Y direction towards to's by the fraction t of the angle between them, with the length and Z
    // interpolated linearly.
    static void RotationalInterp(pvector& out, pvector& from, pvector& to, float t);
    // The height in pixels of an object of that size at that distance from the current camera.
    static float ConvertSizeToPixels(float size, float distance);
    // The screen position of a world point through the current camera (cam is null or that camera): true when it
    // lies on the visible screen, edges included. A point behind the camera is projected from the camera plane
    // and gives false.
    static bool ConvertTo2D(pvector& out, const pvector& world, zqcamera* cam);
    // The point depth along the ray from the camera through (x, y) of the 640 x 480 virtual screen; pDir, when
    // given, receives the ray's direction. cam null: the current camera.
    static void ConvertTo3D(float x, float y, float depth, pvector& out, zqcamera* cam, pvector* pDir);
};
