// The main demo screen read through the layout reader and driven headless: pad moves walk the highlight down its
// buttons (wrapping at the end, as the layout asks), the pointer picks a button and select runs its function; the
// screen's state is checked and the frames are PNGs of tests/fixtures/menulib that have been looked at.
#include "MLControlTestSupport.h"
#include "MLTestCursor.h"

#include "../ZQ2D/ZQ2DTestScreen.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLLayout.h"
#include "MenuLib/MLMenu.h"
#include "MenuLib/MLScreen.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/FreshProcessChecks.h"
#include "tests/support/TempDataRoot.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using tCtrl = tMLBaseControl;
constexpr uint32_t UP = 0x4, DOWN = 0x8, SELECT = 0x400000;

std::vector<std::string> g_Quits;
void Quit(tMLBaseControl* pCtrl, tMLBaseControl*, tAction Action, long User, void*)
{
    if (Action == ACTION_MAINACTION)
        g_Quits.push_back(std::string(pCtrl->GetName()) + " user " + std::to_string(User));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class MLDemoScreenTest : public tControlTest
{
  protected:
    void SetUp() override
    {
        tControlTest::SetUp();
        g_Quits.clear();
        ASSERT_TRUE(zq2dtest::StartScreen());
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        tMLXML::SetLoadPercentWindow(0, 100);
        for (const char* file : {"common.xml", "main.xml", "options.xml", "songs.xml"})
        {
            const std::string text = ReadFile(std::string(ZQ_DATA_DIR) + "/Screens/" + file);
            ASSERT_FALSE(text.empty()) << file;
            m_Root.Write(std::string("Screens/") + file, text);
        }
        MLBuiltIn_CreateFunctions();
        tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
        m_pMain = tMLScreen::Find("main", true);
        ASSERT_NE(m_pMain, nullptr);
        m_Owned.push_back(m_pMain);
        m_pMain->Load(false);
        ASSERT_NE(m_pMain->GetRoot(), nullptr);
        // The game binds "Quit" to the function the layout names, as it does when it loads the screen.
        tCtrl* pQuit = Named(m_pMain->GetRoot(), "btnquit");
        ASSERT_TRUE(pQuit != nullptr && pQuit->GetSelectFn() != nullptr);
        pQuit->GetSelectFn()->SetFn(Quit);
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        AimMenuCameraAsTheGame();
        tMenuLib::Get().SetCursor(0, &m_Cursor);
        tMenuLib::Get().GoTo(m_pMain, 0, false);
        // The screen's fade-in runs to its end.
        for (int i = 0; i < 20; ++i)
            Frame(0);
    }
    void TearDown() override
    {
        tMenuLib::Get().SetCursor(0, nullptr);
        RestoreMenuVirtualWidth();
        // The history and the highlight memory let go of the screens and controls before the controls go.
        tMenuLib::Get().Reset();
        if (m_pMain != nullptr)
            m_pMain->ClearHighlightHistory(-1);
        tMLXML::ReleaseCache();
        tMLXML::tDefine::ReleaseAll();
        tMLXML::ReportPlaceHolders();
        ReleaseControls();
        tMLBaseControl::SetClipZone(nullptr);
        zq2dtest::StopScreen();
        tControlTest::TearDown();
    }
    // One menu frame with user 0's pad holding Buttons, then the screen drawn.
    void Frame(uint32_t Buttons, uint32_t ms = 26)
    {
        m_pInput->User(0).Hold(Buttons);
        g_MenuTestTime += ms;
        tMenuLib::Get().Update(static_cast<float>(ms));
        m_pMain->RenderPart1();
        m_pMain->RenderPart2();
        tCtrl::EndFrame();
    }
    void Tap(uint32_t Buttons)
    {
        Frame(Buttons);
        Frame(0);
    }
    // A control of the main screen by its layout name.
    static tCtrl* Named(tCtrl* p, const std::string& name)
    {
        for (; p != nullptr; p = p->GetNext())
        {
            if (name == p->GetName())
                return p;
            if (tCtrl* q = Named(p->GetChild(), name))
                return q;
        }
        return nullptr;
    }
    // Frames without input until the highlight's fades and pulse have run on.
    void Settle()
    {
        for (int i = 0; i < 80; ++i)
            Frame(0);
    }
    std::string Highlight() const
    {
        tCtrl* p = m_pMain->GetHighlighted(0);
        return p != nullptr ? p->GetName() : "none";
    }

    tTempDataRoot m_Root;
    tMLScreen* m_pMain = nullptr;
    tTestCursor m_Cursor;
};

TEST_F(MLDemoScreenTest, PadMovesAndAPointerSelectionOnTheMainScreen)
{
    ASSERT_EQ(tMLHistory::Get().GetCurrentScreen(), m_pMain);
    EXPECT_EQ(Highlight(), "btnsing") << "the panel's first button";
    const struct
    {
        uint32_t Pad;
        const char* Expected;
    } script[] = {
        {DOWN, "btnoptions"}, {DOWN, "btnextras"}, {DOWN, "btnquit"},  {DOWN, "btnsing"} /* wraps */,
        {UP, "btnquit"},      {UP, "btnextras"},   {UP, "btnoptions"},
    };
    for (const auto& s : script)
    {
        Tap(s.Pad);
        EXPECT_EQ(Highlight(), s.Expected) << "pad " << s.Pad;
    }
    Settle();
    gxgolden::Compare("menulib/demo_main_pad", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
    EXPECT_TRUE(g_Quits.empty());

    // The pointer on "Quit", then select: its function runs for user 0 and the screen stays.
    tCtrl* pQuit = Named(m_pMain->GetRoot(), "btnquit");
    ASSERT_NE(pQuit, nullptr);
    const float x = static_cast<float>(pQuit->GetCentreX()), y = static_cast<float>(pQuit->GetCentreY());
    m_Cursor.MoveTo(x, y);
    Frame(0);
    EXPECT_EQ(Highlight(), "btnquit");
    Tap(SELECT);
    EXPECT_EQ(g_Quits, std::vector<std::string>{"btnquit user 0"});
    EXPECT_EQ(tMLHistory::Get().GetCurrentScreen(), m_pMain);
    Settle();
    gxgolden::Compare("menulib/demo_main_pointer", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}

// The development build's layout adjustment: a button of the position set (or of the size set) held by menu user 0
// with a direction moves the layout rectangle (or changes its size) by a unit a frame, and the frame's moves are
// taken by it: the highlight stays.
TEST_F(MLDemoScreenTest, HeldAdjustmentButtonsMoveAndSizeTheLayoutRectangle)
{
    constexpr uint32_t RIGHT = 0x2, POSITION = tZQInput::ACTION_BUTTON6, SIZE = tZQInput::ACTION_BUTTON5;
    const std::string before = Highlight();
    const int16_t x = tMLScreen::m_sScreenX, y = tMLScreen::m_sScreenY, w = tMLScreen::m_sScreenW,
                  h = tMLScreen::m_sScreenH;
    Frame(POSITION | RIGHT);
    Frame(POSITION | RIGHT);
    Frame(SIZE | DOWN);
    Frame(0);
    EXPECT_EQ(tMLScreen::m_sScreenX, x + 2);
    EXPECT_EQ(tMLScreen::m_sScreenY, y);
    EXPECT_EQ(tMLScreen::m_sScreenW, w);
    EXPECT_EQ(tMLScreen::m_sScreenH, h + 1);
    EXPECT_EQ(Highlight(), before) << "the adjustment took the frames' moves";
    tMLScreen::m_sScreenX = x;
    tMLScreen::m_sScreenH = h;
}

// In the development build, STOP held with LEFT asks for a snapshot: it is written when the frame ends. The snapshot
// number to try next is kept for the life of the process, so the case runs in a fresh child process, where the
// first snapshot is number 0.
TEST_F(MLDemoScreenTest, StopWithLeftTakesASnapshot)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunChecksAndExit(
                    [this]
                    {
                        namespace fs = std::filesystem;
                        const fs::path root = fs::path(testing::TempDir()) / ("menulib_snapshots_" + std::to_string(::getpid()));
                        fs::remove_all(root);
                        fs::create_directories(root);
                        DVDHost_SetOutputRoot(root.c_str());
                        Frame(tZQInput::ACTION_STOP);
                        ZQScreen_Ready();
                        EXPECT_FALSE(fs::exists(root / "SHOT0000.yuv")) << "STOP alone";
                        Frame(tZQInput::ACTION_STOP | tZQInput::ACTION_LEFT);
                        ZQScreen_Ready();
                        DVDHost_SetOutputRoot(nullptr);
                        EXPECT_TRUE(fs::exists(root / "SHOT0000.yuv"));
                        EXPECT_FALSE(fs::exists(root / "SHOT0001.yuv")) << "one frame held, one snapshot";
                        fs::remove_all(root);
                    }),
                ::testing::ExitedWithCode(0), "");
}
} // namespace
