// The picture the graphics tests compare with their golden PNG, drawn through the GX calls only: a clear, a
// textured quad per texture format (three with palettes), mip levels, wrap modes, the blend modes over a gradient
// and the alpha-compare modes. The window check (gx_golden_scene --window) shows the same picture.
#pragma once

#include <cstdint>

constexpr int kGoldenWidth = 640;
constexpr int kGoldenHeight = 480;
// Display buffer large enough for the scene's display copy.
constexpr uint32_t kGoldenXfbBytes = 640 * 480 * 2;

// Draws the scene into the embedded frame buffer (GXInit must have run) and copies it to the display buffer xfb.
void GXGoldenScene_Draw(void* xfb);
// A 2D set-up for 640 x 480: orthographic projection, viewport, scissor, identity position matrix.
void GXGoldenScene_Set2D();
// A rectangle of one colour (RGBA) in that set-up, the vertex colour alone.
void GXGoldenScene_Rect(float x, float y, float w, float h, uint32_t rgba);
