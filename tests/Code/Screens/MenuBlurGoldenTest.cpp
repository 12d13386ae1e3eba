// The full-screen blur as drawn: the pause menu sharp over the main menu blurred and darkened by the default
// blur-out, on the headless device, compared with a golden that has been looked at.
#include "Code/Main/Blur.h"
#include "Code/Main/Main.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "MenuLib/MLStyle.h"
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
} // namespace
