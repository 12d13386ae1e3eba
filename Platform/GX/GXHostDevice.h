// The device the graphics layer draws with: an OpenGL 3.3 core context, headless (EGL, no surface) or in a window
// (SDL2). Platform/Host/Gfx makes them; the program installs one before GXInit.
#pragma once

class tGXHostDevice
{
  public:
    virtual ~tGXHostDevice() = default;
    // Makes the context current on the calling thread; false when that fails.
    virtual bool MakeCurrent() = 0;
    // A frame reaches the video output: a GL texture of width x height (RGBA8, rows from the top), or 0 for a
    // black output; gamma is the video output's display gamma (1.0 leaves the picture as it is).
    virtual void Present(unsigned texture, int width, int height, float gamma) = 0;
    virtual const char* GetName() const = 0;
};

// Installs the device (null removes it); the graphics layer does not own it.
void GXHost_SetDevice(tGXHostDevice* device);
tGXHostDevice* GXHost_GetDevice();

// Makes the device at GXInit when none is installed (the program's options choose it, Platform/Host/Gfx), so a
// program that never draws never opens a context. The graphics layer does not own what it returns.
using tGXHostDeviceFactory = tGXHostDevice* (*)();
void GXHost_SetDeviceFactory(tGXHostDeviceFactory factory);
