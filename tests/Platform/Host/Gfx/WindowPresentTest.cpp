// The window's present, through the device the game's options choose (HostGfx_Configure with a window, made at
// GXInit) and the video output's retraces: a frame showing the picture already on screen leaves the window as it is;
// a new picture, a new gamma, a black output and every repaint the window system asks for paint it again. What the
// window shows is read back from the X server after every retrace, so a frame left unpainted by mistake fails.
// Needs an X server (CTest runs the program under xvfb-run); without DISPLAY every case is skipped with a message.
#include "Platform/GX/GX.h"
#include "Platform/GX/GXHostDevice.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/VI/VI.h"
#include "tests/Platform/GX/GXGoldenScene.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would rename what the headers above declare.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
int s_Painted = 0; // presents that painted the window
int s_Left = 0;    // presents that left it showing what it showed

void Presented(bool bNewPicture)
{
    ++(bNewPicture ? s_Painted : s_Left);
}

std::vector<uint8_t> s_Fifo(256 * 1024);
std::vector<uint8_t> s_XfbA(kGoldenXfbBytes), s_XfbB(kGoldenXfbBytes);

class WindowPresent : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0')
            GTEST_SKIP() << "no display (DISPLAY is not set): the window's present needs an X server; CTest runs "
                            "this program under xvfb-run";
        // One window for the program, as the game has: SDL's X11 video started a second time in one process
        // falls back to drawing off screen.
        static const bool s_bConfigured = HostGfx_Configure("", true);
        ASSERT_TRUE(s_bConfigured);
        GXInit(s_Fifo.data(), static_cast<uint32_t>(s_Fifo.size()));
        ASSERT_TRUE(GXRenderer::IsReady()) << "no window device was made at GXInit";
        ASSERT_STREQ(GXHost_GetDevice()->GetName(), "SDL2 window");
        m_pWindow = SDL_GL_GetCurrentWindow();
        ASSERT_NE(m_pWindow, nullptr);
        VIInit();
        VIHost_SetPaced(false);
        VIConfigure(&GXNtsc480Prog);
        GXSetDispCopyGamma(GX_GM_1_0);
        HostGfx_SetPresentedHook(Presented);
    }
    void TearDown() override
    {
        HostGfx_SetPresentedHook(nullptr);
        VIHost_SetPaced(true);
    }

    // A frame of one colour over the whole picture into the display buffer, as a game's frame ends.
    static void DrawFrame(uint32_t rgba, void* xfb)
    {
        GXGoldenScene_Set2D();
        GXSetZMode(GX_FALSE, GX_ALWAYS, GX_TRUE);
        GXGoldenScene_Rect(0, 0, 640, 480, rgba);
        GXDrawDone();
        GXSetCopyClear(GXColor{0, 0, 0, 0xFF}, 0xFFFFFF);
        GXSetDispCopySrc(0, 0, 640, 480);
        GXSetDispCopyDst(640, 480);
        GXSetDispCopyYScale(1.0f);
        GXCopyDisp(xfb, GX_TRUE);
    }

    // One retrace showing xfb (or a black output).
    static void Retrace(void* xfb, bool black = false)
    {
        VISetNextFrameBuffer(xfb);
        VISetBlack(black);
        VIFlush();
        VIWaitForRetrace();
    }

    // The pixel in the middle of what the window shows on the X server, as RGB.
    std::array<int, 3> Shown()
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(m_pWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        {
            ADD_FAILURE() << "the window is not on an X server";
            return {-1, -1, -1};
        }
        Display* pDisplay = info.info.x11.display;
        XWindowAttributes attributes;
        XGetWindowAttributes(pDisplay, info.info.x11.window, &attributes);
        XImage* pImage = XGetImage(pDisplay, info.info.x11.window, attributes.width / 2, attributes.height / 2, 1, 1,
                                   AllPlanes, ZPixmap);
        if (pImage == nullptr)
        {
            ADD_FAILURE() << "the X server gave no picture of the window";
            return {-1, -1, -1};
        }
        const unsigned long pixel = XGetPixel(pImage, 0, 0);
        auto channel = [pixel](unsigned long mask)
        {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return static_cast<int>((pixel >> shift) & mask);
        };
        const std::array<int, 3> rgb = {channel(pImage->red_mask), channel(pImage->green_mask),
                                        channel(pImage->blue_mask)};
        XDestroyImage(pImage);
        return rgb;
    }

    // Retraces of the same frame until one paints the window, for at most a few seconds (the X server's events come
    // when they come); true when one did.
    bool PaintedWithin(void* xfb)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end)
        {
            const int before = s_Painted;
            Retrace(xfb);
            if (s_Painted > before)
                return true;
            SDL_Delay(5);
        }
        return false;
    }

    // Retraces of the same frame until three in a row leave the window as it is (the window's opening and any
    // repaint asked for are over); true when they did within a few seconds.
    bool Settled(void* xfb)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int left = 0;
        while (left < 3 && std::chrono::steady_clock::now() < end)
        {
            const int before = s_Left;
            Retrace(xfb);
            left = s_Left > before ? left + 1 : 0;
            SDL_Delay(5);
        }
        return left == 3;
    }

    SDL_Window* m_pWindow = nullptr;
};

constexpr std::array<int, 3> kRed = {0xC0, 0x20, 0x10};
constexpr std::array<int, 3> kBlue = {0x10, 0x30, 0xA0};
constexpr std::array<int, 3> kBlack = {0, 0, 0};

TEST_F(WindowPresent, AStillPictureIsLeftOnScreenAndEveryChangePaintsIt)
{
    // The window's opening (shown, exposed) is painted with whatever comes first.
    DrawFrame(0x000000FF, s_XfbA.data());
    ASSERT_TRUE(PaintedWithin(s_XfbA.data()));
    ASSERT_TRUE(Settled(s_XfbA.data())) << "the still frame kept being painted";

    struct tStep
    {
        const char* pWhat;
        std::function<void()> Do;
        bool bPainted;
        std::array<int, 3> Shown;
    };
    // Gamma 2.0 lifts each channel c (0-255) to 255 * (c / 255)^(1/2), as the window's picture program does.
    const std::array<int, 3> blueGamma2 = {64, 111, 202};
    const tStep steps[] = {
        {"a new picture", [] { DrawFrame(0xC02010FF, s_XfbA.data()), Retrace(s_XfbA.data()); }, true, kRed},
        {"the same frame again in the other display buffer",
         [] { DrawFrame(0xC02010FF, s_XfbB.data()), Retrace(s_XfbB.data()); }, false, kRed},
        {"and again in the first", [] { DrawFrame(0xC02010FF, s_XfbA.data()), Retrace(s_XfbA.data()); }, false, kRed},
        {"the same buffer shown again with nothing drawn", [] { Retrace(s_XfbA.data()); }, false, kRed},
        {"another colour", [] { DrawFrame(0x1030A0FF, s_XfbB.data()), Retrace(s_XfbB.data()); }, true, kBlue},
        {"the same picture under another gamma", [] { VISetGamma(20), Retrace(s_XfbB.data()); }, true, blueGamma2},
        {"still that gamma", [] { Retrace(s_XfbB.data()); }, false, blueGamma2},
        {"gamma back to 1.0", [] { VISetGamma(10), Retrace(s_XfbB.data()); }, true, kBlue},
        {"the output black", [] { Retrace(s_XfbB.data(), true); }, true, kBlack},
        {"still black", [] { Retrace(s_XfbB.data(), true); }, false, kBlack},
        {"the picture from before the black output", [] { Retrace(s_XfbB.data()); }, true, kBlue},
        {"the window system asks for a repaint (expose)",
         []
         {
             SDL_Event expose = {};
             expose.type = SDL_WINDOWEVENT;
             expose.window.event = SDL_WINDOWEVENT_EXPOSED;
             expose.window.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
             SDL_PushEvent(&expose);
             Retrace(s_XfbB.data());
         },
         true, kBlue},
        {"after the repaint", [] { Retrace(s_XfbB.data()); }, false, kBlue},
    };
    for (const tStep& step : steps)
    {
        const int painted = s_Painted, left = s_Left;
        const uint64_t reused = GXRenderer::GetStats().framesReused;
        step.Do();
        EXPECT_EQ(s_Painted - painted, step.bPainted ? 1 : 0) << step.pWhat;
        EXPECT_EQ(s_Left - left, step.bPainted ? 0 : 1) << step.pWhat;
        const std::array<int, 3> shown = Shown();
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(shown[c], step.Shown[c], 2) << step.pWhat << ", channel " << c;
        if (std::string(step.pWhat).find("same frame again") != std::string::npos)
        {
            ASSERT_GT(GXRenderer::GetStats().framesReused, reused)
                << "the renderer drew the same frame anew: the case shows nothing of the window";
        }
    }
}

TEST_F(WindowPresent, TheWindowShownAgainOrResizedIsPaintedAgain)
{
    DrawFrame(0xC02010FF, s_XfbA.data());
    ASSERT_TRUE(PaintedWithin(s_XfbA.data()));
    ASSERT_TRUE(Settled(s_XfbA.data())) << "the still frame kept being painted";

    SDL_HideWindow(m_pWindow);
    SDL_ShowWindow(m_pWindow);
    EXPECT_TRUE(PaintedWithin(s_XfbA.data())) << "the window shown again was not painted";
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(Shown()[c], kRed[c], 2) << "shown again, channel " << c;

    SDL_SetWindowSize(m_pWindow, 800, 600);
    EXPECT_TRUE(PaintedWithin(s_XfbA.data())) << "the resized window was not painted";
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(m_pWindow, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(Shown()[c], kRed[c], 2) << "resized, channel " << c;
}
} // namespace

// The program ends as the game does, without its objects' destructors: closing the window unloads the GL driver and
// leaves the desktop bus SDL opened, whose allocations for the process a leak checker then reports as leaks of
// unnamed modules.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    std::_Exit(result);
}
