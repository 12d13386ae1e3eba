// Shared by the 2D drawing tests: the screen set up on the headless device as start-up sets it (video, then 2D),
// run-time bitmaps of texels made by a function, pixels and frame regions read back. The device must be there: the
// tests fail, never skip, without it.
#pragma once

#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQLight/WIILightManager.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"
#include "tests/support/GXGolden.h"
#include "tests/support/GXTestTiler.h"

#include <list>
#include <string>
#include <vector>

namespace zq2dtest
{
// Video (EURGB60, 640 x 480, 4:3) and 2D set up; the frame cleared to a dark grey.
inline bool StartScreen()
{
    if (!gxgolden::Begin())
        return false;
    SCHost_Reset();
    VIHost_SetPaced(false);
    VIHost_SetTvFormat(VI_EURGB60, 0);
    MSScreenHost_SetWideScreen(false, true);
    ZQScreen_Initialise(false);
    // The graphics processor starts afresh: the state caches must not skip what it no longer holds.
    tWIILightManager::Get().Reset();
    tTEV::SetDirty();
    ZQ2D_Initialise();
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    return true;
}

// Puts back what a test may have changed, and the video as the other tests expect it.
inline void StopScreen()
{
    ZQ2D_SetSoftwareClipZone(nullptr);
    ZQ2D_SetOrigin(0.0f, 0.0f);
    ZQ2D_Set3D(nullptr);
    ZQ2D_SetDepthTest(false);
    MSScreenHost_Shutdown();
    SCHost_Reset();
    VIHost_SetTvFormat(VI_EURGB60, 0);
    VIHost_SetPaced(true);
}

// A box of one colour from (x1, y1) to (x2, y2), plotted as the given kind.
inline void Fill(float x1, float y1, float x2, float y2, uint32_t colour, tZQ2DPlotType type = ZQ2D_PLOTSOLID)
{
    tZQ2DCoordCol quad[4];
    quad[0].Set(x1, y1, colour);
    quad[1].Set(x2, y1, colour);
    quad[2].Set(x1, y2, colour);
    quad[3].Set(x2, y2, colour);
    ZQ2D_PlotQuad(quad, type);
}

// 0xRRGGBB of an embedded frame-buffer pixel.
inline uint32_t Pixel(int x, int y)
{
    uint32_t argb = 0;
    GXPeekARGB(static_cast<uint16_t>(x), static_cast<uint16_t>(y), &argb);
    return argb & 0xFFFFFF;
}

// A region of the frame as RGBA rows, copied out without the display's filtering.
inline std::vector<uint8_t> Capture(int x, int y, int w, int h)
{
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
    GXSetDispCopyGamma(GX_GM_1_0);
    GXSetDispCopySrc(0, 0, gxgolden::kWidth, gxgolden::kHeight);
    GXSetDispCopyDst(gxgolden::kWidth, gxgolden::kHeight);
    GXSetDispCopyYScale(1.0f);
    return gxgolden::Capture(x, y, w, h);
}

// The picture the last frame cycle (ZQScreen_Ready) gave the display, as RGBA rows; empty when none.
inline std::vector<uint8_t> Shown()
{
    void* pShown = g_WIIScreen.pCurrentXFB == g_WIIScreen.pXFB1 ? g_WIIScreen.pXFB2 : g_WIIScreen.pXFB1;
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const unsigned texture = GXRenderer::XfbTexture(pShown, &w, &h);
    if (texture == 0 || !GXRenderer::ReadTexture(texture, w, h, &rgba))
        rgba.clear();
    return rgba;
}

// Run-time RGBA8 bitmaps sampled nearest, so that every texel shows as a block; released with the set.
class tBitmaps
{
  public:
    ~tBitmaps()
    {
        for (tWIIBitmap* p : m_Bitmaps)
            p->Release();
    }
    // rawAt(x, y) gives 0xAARRGGBB.
    template <typename RawAt> tWIIBitmap* Make(const std::string& name, int w, int h, RawAt rawAt)
    {
        tWIIBitmap::Initialise();
        tZQAssetPool::CreateGroup("//ZQ2DTest", false);
        m_Texels.push_back(gxtest::Tile(GX_TF_RGBA8, w, h, rawAt));
        tWIIBitmap* p = tWIIBitmap::CreateBitmap(("//ZQ2DTest/" + name).c_str(), w, h, GX_TF_RGBA8, false,
                                                 m_Texels.back().data(), nullptr);
        if (p == nullptr)
            return nullptr;
        p->SetFilterMode(FILTER_NONE);
        p->TransferIMAG();
        m_Bitmaps.push_back(p);
        return p;
    }

  private:
    std::list<std::vector<uint8_t>> m_Texels;
    std::vector<tWIIBitmap*> m_Bitmaps;
};

// Four quadrants of distinct colours (red, green, blue, white from the top-left, clockwise) with a one-texel
// yellow frame, so that a turned or mirrored image shows at once.
inline uint32_t Quadrants(uint32_t x, uint32_t y, uint32_t w, uint32_t h)
{
    if (x == 0 || y == 0 || x == w - 1 || y == h - 1)
        return 0xFFFFFF00;
    const bool right = x >= w / 2, bottom = y >= h / 2;
    if (!bottom)
        return right ? 0xFF00FF00 : 0xFFFF0000;
    return right ? 0xFF0000FF : 0xFFFFFFFF;
}
} // namespace zq2dtest
