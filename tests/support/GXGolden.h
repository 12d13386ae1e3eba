// Golden frames for drawing tests on the headless device: the frame is copied out of the embedded frame buffer,
// cropped, and compared with a PNG of tests/fixtures that someone has looked at. A frame that differs (or a
// golden that is missing) fails the test and is written next to the test as <name>_actual.png for looking at.
#pragma once

#include "Platform/GX/GX.h"
#include "Platform/GX/GXHostDevice.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/Host/Gfx/HostPng.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace gxgolden
{
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The headless device, made once per test program and installed; GXInit then starts from the default state.
inline bool Begin()
{
    static std::unique_ptr<tGXHostDevice> s_Device;
    static std::vector<uint8_t> s_Fifo(256 * 1024);
    if (!s_Device)
    {
        std::string error;
        s_Device = HostGfx_CreateHeadless(&error);
        if (!s_Device)
        {
            ADD_FAILURE() << "the headless graphics device is needed: " << error;
            return false;
        }
    }
    GXHost_SetDevice(s_Device.get());
    GXInit(s_Fifo.data(), static_cast<uint32_t>(s_Fifo.size()));
    return GXRenderer::IsReady();
}

inline std::vector<uint8_t>& Xfb()
{
    static std::vector<uint8_t> s_Xfb(kWidth * kHeight * 2);
    return s_Xfb;
}

// Clears colour and depth through a display copy with clearing (which leaves the copy settings for 640 x 480).
inline void Clear(GXColor colour)
{
    GXSetCopyClear(colour, 0xFFFFFF);
    GXSetDispCopySrc(0, 0, kWidth, kHeight);
    GXSetDispCopyDst(kWidth, kHeight);
    GXSetDispCopyYScale(1.0f);
    GXSetDispCopyGamma(GX_GM_1_0);
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    GXSetColorUpdate(GX_TRUE);
    GXSetAlphaUpdate(GX_TRUE);
    GXCopyDisp(Xfb().data(), GX_TRUE);
}

// The rectangle (x, y, w, h) of the frame drawn so far, as RGBA rows from the top.
inline std::vector<uint8_t> Capture(int x, int y, int w, int h)
{
    GXCopyDisp(Xfb().data(), GX_FALSE);
    int fw = 0, fh = 0;
    std::vector<uint8_t> frame, out;
    const unsigned texture = GXRenderer::XfbTexture(Xfb().data(), &fw, &fh);
    if (!texture || !GXRenderer::ReadTexture(texture, fw, fh, &frame))
    {
        ADD_FAILURE() << "the frame cannot be read back";
        return out;
    }
    for (int row = y; row < y + h; ++row)
        out.insert(out.end(), frame.begin() + (static_cast<size_t>(row) * fw + x) * 4,
                   frame.begin() + (static_cast<size_t>(row) * fw + x + w) * 4);
    return out;
}

// Compares with tests/fixtures/<path>.png: every channel within tolerance.
inline void Compare(const std::string& path, const std::vector<uint8_t>& actual, int w, int h, int tolerance = 3)
{
    const std::string golden = std::string(ZQ_TEST_FIXTURES) + "/" + path + ".png";
    std::vector<uint8_t> expected;
    int gw = 0, gh = 0;
    std::string error;
    const bool have = HostPng_Read(golden, &expected, &gw, &gh, &error);
    int worst = 0;
    size_t differing = 0;
    if (have && gw == w && gh == h && expected.size() == actual.size())
        for (size_t i = 0; i < actual.size(); ++i)
        {
            const int d = std::abs(static_cast<int>(actual[i]) - static_cast<int>(expected[i]));
            worst = std::max(worst, d);
            differing += d > tolerance ? 1 : 0;
        }
    if (!have || gw != w || gh != h || differing > 0)
    {
        std::string name = path.substr(path.find_last_of('/') + 1) + "_actual.png";
        HostPng_Write(name, actual.data(), w, h, nullptr);
        ADD_FAILURE() << (have ? "the frame differs from " + golden : error) << ": " << differing
                      << " channel values off by more than " << tolerance << " (worst " << worst
                      << "); the frame drawn is " << name << " in the test's folder";
    }
}
} // namespace gxgolden
