// The graphics devices under GX and VI, chosen from the program's options before start-up:
//   (default)        headless: an OpenGL 3.3 core context on EGL without a surface (Mesa's software renderer)
//   --window         an SDL2 window showing each frame the video output presents
//   --frames-out DIR every presented frame also written as DIR/frame_NNNNNN.png (the folder is made if missing)
#pragma once

#include "Platform/GX/GXHostDevice.h"

#include <memory>
#include <string>

// Has the chosen device made at GXInit (GXHost_SetDeviceFactory): the window with bWindow, else the headless one;
// presented frames also written into the folder framesOut unless it is empty. False, with the reason on stderr, when
// that folder cannot be made; the options are then ignored.
bool HostGfx_Configure(const std::string& framesOut, bool bWindow);
// True when the options chose the window: somebody sees the pictures and can answer what they show.
bool HostGfx_IsWindowed();
// Removes and destroys the installed device.
void HostGfx_Shutdown();

// The devices themselves, for tests and tools. Null with the reason in error when the device cannot be made.
std::unique_ptr<tGXHostDevice> HostGfx_CreateHeadless(std::string* error);
std::unique_ptr<tGXHostDevice> HostGfx_CreateWindow(int width, int height, std::string* error);
// Presented frames are also written as PNG files into the folder (empty: none). The device must come from above.
void HostGfx_SetFramesOut(tGXHostDevice* device, const std::string& folder);

// Called on the main thread at each frame presented in the window, the moment the frame is on screen (null: nothing
// is called): as the buffer swap returns when the window was painted (bNewPicture), at once when the window showed
// that very picture already and was left as it is. For tools that time the frames a player sees; the headless
// device shows nothing and never calls it.
using tHostGfxPresentedHook = void (*)(bool bNewPicture);
void HostGfx_SetPresentedHook(tHostGfxPresentedHook hook);
