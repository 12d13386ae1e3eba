// The full-screen blur as drawn: the pause menu sharp over the main menu blurred and darkened by the default
// blur-out, on the headless device, compared with a golden that has been looked at; and the same frames drawn anew
// and from what the graphics layer kept under the pause menu.
#include "Code/Main/Blur.h"
#include "Code/Main/Main.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "MenuLib/MLStyle.h"
#include "Platform/GX/GXRenderer.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQFont/ZQFont.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"

#include <array>

namespace
{
class MenuBlurGolden : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(zq2dtest::StartScreen());
        tWIIBitmap::Initialise();
        ZQFont_Initialise(2048);
        s_bWithFont = true;
        tMLStyle::Initialise();
        tFrontEndTest::SetUp();
        tZQAsset::FlushFinaliseList();
        m_Saved = {tMLScreen::m_sScreenX, tMLScreen::m_sScreenY, tMLScreen::m_sScreenW, tMLScreen::m_sScreenH};
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;
        tScreenGameOptions::ResetState();
        FrontEnd::tBlur::Initialise();
        FrontEnd::tBlur::Reset();
        GoTo(tScreenMainMenu::SCREEN_NAME);
    }
    void TearDown() override
    {
        tMenuLib::Get().DisableFullScreenEffectAfterScreen();
        FrontEnd::tBlur::Reset();
        tScreenGameOptions::ResetState();
        tMLScreen::m_sScreenX = m_Saved[0];
        tMLScreen::m_sScreenY = m_Saved[1];
        tMLScreen::m_sScreenW = m_Saved[2];
        tMLScreen::m_sScreenH = m_Saved[3];
        tFrontEndTest::TearDown();
        zq2dtest::StopScreen();
    }
    // Two seconds of menu frames, so that the screens' fade-in has ended, the blur ramped by its frame steps to
    // where it settles, and the last frames drawn as the main loop draws them (the blur's step around the menus'
    // drawing) over a cleared screen; the last one is captured.
    std::vector<uint8_t> Draw()
    {
        for (int i = 0; i < 96; ++i)
        {
            Frame();
            if (i >= 50)
                FrontEnd::tBlur::BeginFrame();
        }
        for (int i = 0; i < 4; ++i)
        {
            Frame();
            tZQ2DBox all;
            ZQ2D_GetScreenRect(&all);
            ZQ2D_ClearRegion(&all, 0x101830FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
            FrontEnd::tBlur::BeginFrame();
            tMenuLib::Get().Render(false);
            FrontEnd::tBlur::EndFrame();
        }
        return zq2dtest::Capture(0, 0, 640, 480);
    }

    // One frame as the main loop draws and shows it; the picture shown.
    std::vector<uint8_t> DrawFrame()
    {
        Frame();
        FrontEnd::tBlur::BeginFrame();
        tMenuLib::Get().Render(false);
        FrontEnd::tBlur::EndFrame();
        ZQScreen_Ready();
        std::vector<uint8_t> rgba = zq2dtest::Shown();
        EXPECT_FALSE(rgba.empty());
        return rgba;
    }

    std::array<short, 4> m_Saved{};
};

// The pause menu opened over the main menu with the default blur-out under it, after the screens'
// fade-in has ended and the blur (full after 34 frames) has settled. The menu is darkened to half and blurred, the
// pause menu drawn after the effect stays sharp.
TEST_F(MenuBlurGolden, ThePauseMenuOverTheBlurredMainMenu)
{
    tMenuLib::Get().GoTo(tScreenGameOptions::SCREEN_NAME, 0, true);
    Frame();
    ASSERT_EQ(Current(), "options");
    tMenuLib& lib = tMenuLib::Get();
    tMain::Get().SetDefaultBlurOut(lib.GetScreenIndex(tScreenGameOptions::GetScreen()) - 1);
    const std::vector<uint8_t> frame = Draw();
    EXPECT_TRUE(FrontEnd::tBlur::GetBlurAtTarget());
    EXPECT_FALSE(m_Asserts.Saw("no screen applied it"));
    gxgolden::Compare("screens/pause_menu_blurred", frame, 640, 480);
}
// The pause menu opened over the main menu, the default blur-out ramping under it to where it settles, its button
// hidden and shown again on the way, drawn with frames compared with the last and with every frame drawn anew: the
// same pictures, frame by frame, and the frames drawing the same under the pause menu start from what was kept.
TEST_F(MenuBlurGolden, TheBlurUnderAChangingPauseMenuIsThePictureDrawnAnew)
{
    tMenuLib::Get().GoTo(tScreenGameOptions::SCREEN_NAME, 0, true);
    Frame();
    ASSERT_EQ(Current(), "options");
    // The screens' fade-in over.
    for (int i = 0; i < 60; ++i)
        Frame();
    tMLScreen* pPause = tScreenGameOptions::GetScreen();
    tMLBaseControl* pResume = pPause->GetHighlighted(0);
    ASSERT_NE(pResume, nullptr);
    const int index = tMenuLib::Get().GetScreenIndex(pPause) - 1;
    // Frames 0-33 ramp (the main menu under still settling in the first ones); the button goes on frame 12 (the
    // levels still gaining weight), comes back on 20 (the tint still darkening) and goes again on 38 (settled).
    constexpr int kFrames = 42;
    std::vector<std::vector<uint8_t>> runs[2];
    uint64_t restored = 0;
    for (int reuse = 0; reuse < 2; ++reuse)
    {
        GXRenderer::SetReuseFrames(reuse != 0);
        FrontEnd::tBlur::Reset();
        pResume->SetVisible(true);
        tMain::Get().SetDefaultBlurOut(index);
        // A frame unlike the first, so that it is drawn.
        DrawFrame();
        GXRenderer::ResetStats();
        for (int i = 0; i < kFrames; ++i)
        {
            if (i == 12 || i == 20 || i == 38)
                pResume->SetVisible(i == 20);
            runs[reuse].push_back(DrawFrame());
        }
        restored = GXRenderer::GetStats().keptRestored;
        tMenuLib::Get().DisableFullScreenEffectAfterScreen();
    }
    GXRenderer::SetReuseFrames(true);
    pResume->SetVisible(true);
    for (int i = 0; i < kFrames; ++i)
        EXPECT_TRUE(runs[0][i] == runs[1][i]) << "frame " << i;
    // The settled frames change only with the button.
    EXPECT_TRUE(runs[1][34] == runs[1][37]);
    EXPECT_FALSE(runs[1][37] == runs[1][38]);
    // The ramping frames after the main menu settled, and the settled frame where the button went, started from
    // what was kept under the pause menu.
    EXPECT_GE(restored, 10u);
    EXPECT_FALSE(m_Asserts.Saw("no screen applied it"));
}
} // namespace
