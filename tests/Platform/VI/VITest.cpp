// The video output over the headless device: which display buffer each retrace shows, black output, the picture
// read back in the display buffer's format, gamma, and frames written as PNG files.
#include "Platform/VI/VI.h"

#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/Host/Gfx/HostPng.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::unique_ptr<tGXHostDevice> s_Headless;

// Passes everything to the headless device and remembers what each retrace presented.
class tRecordingDevice : public tGXHostDevice
{
  public:
    bool MakeCurrent() override { return s_Headless->MakeCurrent(); }
    void Present(unsigned texture, int width, int height, float gamma) override
    {
        presented.push_back({texture, width, height, gamma});
        s_Headless->Present(texture, width, height, gamma);
    }
    const char* GetName() const override { return "recording"; }
    struct Frame
    {
        unsigned texture;
        int width, height;
        float gamma;
    };
    std::vector<Frame> presented;
};

class VI : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!s_Headless)
        {
            std::string error;
            s_Headless = HostGfx_CreateHeadless(&error);
            ASSERT_TRUE(s_Headless) << "the headless graphics device is needed: " << error;
        }
        GXHost_SetDevice(&m_Device);
        GXInit(m_Fifo.data(), static_cast<uint32_t>(m_Fifo.size()));
        ASSERT_TRUE(GXRenderer::IsReady());
        VIInit();
        VIHost_SetPaced(false);
        VIConfigure(&GXNtsc480Prog);
    }
    void TearDown() override
    {
        GXHost_SetDevice(nullptr);
        VIHost_SetPaced(true);
    }

    // Clears the embedded buffer to a colour and copies it into xfb.
    void CopyColour(std::vector<uint8_t>& xfb, GXColor colour)
    {
        GXSetCopyClear(colour, 0xFFFFFF);
        GXSetDispCopySrc(0, 0, 640, 480);
        GXSetDispCopyDst(640, 480);
        GXSetDispCopyYScale(1.0f);
        GXCopyDisp(xfb.data(), GX_TRUE); // clears after copying: the next copy carries the colour
        GXCopyDisp(xfb.data(), GX_FALSE);
    }

    std::vector<uint8_t> m_Fifo = std::vector<uint8_t>(64 * 1024);
    tRecordingDevice m_Device;
};

TEST_F(VI, EachRetraceShowsTheBufferFlushedBeforeIt)
{
    std::vector<uint8_t> xfb1(640 * 480 * 2), xfb2(640 * 480 * 2);
    CopyColour(xfb1, {255, 0, 0, 255});
    CopyColour(xfb2, {0, 0, 255, 255});
    int w = 0, h = 0;
    const unsigned red = GXRenderer::XfbTexture(xfb1.data(), &w, &h);
    const unsigned blue = GXRenderer::XfbTexture(xfb2.data(), &w, &h);

    VISetNextFrameBuffer(xfb1.data());
    VIFlush();
    VIWaitForRetrace(); // still black: the output starts black
    VISetBlack(false);
    VIWaitForRetrace(); // not flushed yet: still black
    VIFlush();
    VIWaitForRetrace();
    VISetNextFrameBuffer(xfb2.data());
    VIWaitForRetrace(); // not flushed: still xfb1
    VIFlush();
    VIWaitForRetrace();
    ASSERT_EQ(m_Device.presented.size(), 5u);
    const unsigned expected[5] = {0, 0, red, red, blue};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(m_Device.presented[i].texture, expected[i]) << "retrace " << i;
    EXPECT_EQ(VIGetRetraceCount(), 5u);
    EXPECT_EQ(VIGetCurrentFrameBuffer(), xfb2.data());
}

TEST_F(VI, TheShownBufferReadsBackAsYuv)
{
    std::vector<uint8_t> xfb(640 * 480 * 2, 0xAA);
    CopyColour(xfb, {255, 255, 255, 255});
    VISetNextFrameBuffer(xfb.data());
    VISetBlack(false);
    VIFlush();
    VIWaitForRetrace();
    auto* shown = static_cast<uint8_t*>(VIGetCurrentFrameBuffer());
    ASSERT_EQ(shown, xfb.data());
    // White: Y 235, U and V 128, for every pixel pair (Y0 U Y1 V).
    EXPECT_EQ(shown[0], 235);
    EXPECT_EQ(shown[1], 128);
    EXPECT_EQ(shown[2], 235);
    EXPECT_EQ(shown[3], 128);
    EXPECT_EQ(shown[640 * 480 * 2 - 2], 235);
    CopyColour(xfb, {0, 0, 0, 255});
    VIGetCurrentFrameBuffer();
    EXPECT_EQ(shown[0], 16);
}

TEST_F(VI, GammaAndTelevisionSettings)
{
    struct Case
    {
        int32_t set, got;
    } cases[] = {{10, 10}, {0, 1}, {-5, 1}, {31, 30}, {22, 22}};
    for (const Case& c : cases)
    {
        VISetGamma(c.set);
        EXPECT_EQ(VIGetGamma(), c.got);
    }
    VISetGamma(20);
    VISetBlack(false);
    VIWaitForRetrace();
    ASSERT_FALSE(m_Device.presented.empty());
    EXPECT_FLOAT_EQ(m_Device.presented.back().gamma, 2.0f);

    VIHost_SetTvFormat(VI_PAL, 1);
    EXPECT_EQ(VIGetTvFormat(), VI_PAL);
    EXPECT_EQ(VIGetDTVStatus(), 1u);
    VIHost_SetTvFormat(VI_EURGB60, 0);
}

TEST_F(VI, FramesOutWritesEachShownFrameAsPng)
{
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("gxframes-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    HostGfx_SetFramesOut(s_Headless.get(), folder);
    std::vector<uint8_t> xfb(640 * 480 * 2);
    CopyColour(xfb, {0x40, 0x80, 0xC0, 255});
    VISetNextFrameBuffer(xfb.data());
    VISetBlack(false);
    VIFlush();
    VIWaitForRetrace();
    VISetBlack(true);
    VIFlush();
    VIWaitForRetrace();
    HostGfx_SetFramesOut(s_Headless.get(), "");

    std::vector<uint8_t> rgba;
    int w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(HostPng_Read(folder + "/frame_000000.png", &rgba, &w, &h, &error)) << error;
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(rgba[0], 0x40);
    EXPECT_EQ(rgba[1], 0x80);
    EXPECT_EQ(rgba[2], 0xC0);
    EXPECT_EQ(rgba[3], 0xFF);
    ASSERT_TRUE(HostPng_Read(folder + "/frame_000001.png", &rgba, &w, &h, &error)) << error;
    EXPECT_EQ(rgba[0], 0) << "a black output writes a black frame";
    std::filesystem::remove_all(folder);
}
// The paced retraces on made-up moments (no clock is read): a frame ready before its retrace is shown at it, one
// ready after it at once with the grid keeping its phase, and one more than four periods behind at once as well, the
// grid starting again from it.
TEST(VIRetraceGrid, ALateFrameIsShownAtOnceAndOnlyALongStallMovesTheGrid)
{
    using namespace std::chrono;
    const nanoseconds period = nanoseconds(16683333);
    const steady_clock::time_point t0{seconds(100)};
    tVIHostRetraceGrid grid;
    struct Step
    {
        const char* what;
        nanoseconds ready; // after t0
        nanoseconds shown; // after t0
    };
    const Step steps[] = {
        {"the first frame waits a period", nanoseconds(0), period},
        {"a frame ready early waits for its retrace", period + milliseconds(5), 2 * period},
        {"a frame ready late is shown at once", 3 * period + milliseconds(10), 3 * period + milliseconds(10)},
        {"the next keeps the grid's phase", 3 * period + milliseconds(12), 4 * period},
        {"four periods behind is still the grid", 9 * period, 9 * period},
        {"a long stall is shown at once", 20 * period + milliseconds(3), 20 * period + milliseconds(3)},
        {"the grid starts again from it", 20 * period + milliseconds(5), 21 * period + milliseconds(3)},
    };
    for (const Step& step : steps)
        EXPECT_EQ((grid.Show(t0 + step.ready, period) - t0).count(), step.shown.count()) << step.what;
}
} // namespace
