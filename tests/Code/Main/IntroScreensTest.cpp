// The intro sequencer in-process: its list read from a data root (the rules of a line, the refused lists), the order
// of repeat groups, the skip rule on a picture drawn on the headless device, and the movie's end. The menu tests'
// clock is the time; each frame swap advances it by 50 ms and plays the scripted buttons of the first controller.
#include "Code/Main/IntroScreens.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"
#include "tests/ZQLib/ZQFMV/MovieTestSupport.h"
#include "Platform/VI/VI.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQScreen/ZQScreen.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <string>
#include <vector>

extern uint32_t g_MenuTestTime;

namespace
{
// Each refused list is reported and gives no entries; each taken one its entries.
TEST(IntroScreens, ListsAreReadLineByLineAndBadOnesRefused)
{
    struct tCase
    {
        const char* what;
        std::string text;
        long entries;
        const char* error; // the start of the report, or "" when taken
    };
    const std::string longPath(128, 'p');
    const tCase cases[] = {
        {"two entries, blank lines and a byte above 127 skipped", "2\r\n\r\n  Startup/a,100,1\n\xA0Startup/b,0,255\n", 2,
         ""},
        {"all the fields", "1\nStartup/a,100,1,FF0000FF,00FF00FF,3\n", 1, ""},
        {"a count that is no number", "two\nStartup/a,100,1\n", 0, "line 1: File format"},
        {"no count at all", "", 0, ""},
        {"a count too large for any list", "99999999999\nStartup/a,100,1\n", 0, "line 1: File format"},
        {"more lines than the count", "1\nStartup/a,100,1\nStartup/b,100,1\n", 0, "More screens"},
        {"fewer lines than the count", "3\nStartup/a,100,1\n", 0, "Number of screens"},
        {"one field only", "1\nStartup/a,100\n", 0, "line 2: Format"},
        {"no comma", "1\nStartup/a\n", 0, "line 2: Format"},
        {"a path of 128 characters", "1\n" + longPath + ",100,1\n", 0, "line 2: Path of file too long."},
        {"a path of 127 characters", "1\n" + longPath.substr(1) + ",100,1\n", 1, ""},
        {"a negative display time", "1\nStartup/a,-5,1\n", 0, "line 2: Format"},
    };
    for (const tCase& c : cases)
    {
        tTempDataRoot root;
        root.Write("Startup/list.txt", c.text);
        tStartUp startUp("Startup/list.txt");
        EXPECT_EQ(startUp.GetNumScreens(), c.entries) << c.what;
        EXPECT_EQ(std::string(startUp.GetError()).rfind(c.error, 0), 0u) << c.what << ": " << startUp.GetError();
        // A refused list finishes at once.
        if (c.entries == 0)
        {
            EXPECT_TRUE(startUp.DoPoll(-1)) << c.what;
        }
    }

    // The fields and their defaults.
    tTempDataRoot root;
    root.Write("Startup/list.txt", "3\nStartup/a,100,255\nStartup/b,0,6,FF0000FF,00FF00FF,3\nSTARTUP/Strap_Reminder_xx,"
                                   "2000,1\n");
    tStartUp startUp("Startup/list.txt");
    ASSERT_EQ(startUp.GetNumScreens(), 3);
    const tStartUp::tScreen* a = startUp.GetScreen(0);
    EXPECT_STREQ(a->m_pName, "Startup/a");
    EXPECT_EQ(a->m_Length, 100u);
    EXPECT_EQ(a->m_Buttons, 0xFFFFFEFFu) << "255: every button but the one on bit 8";
    EXPECT_EQ(a->m_Start, 0xFFFFFFFFu);
    EXPECT_EQ(a->m_End, 0xFFFFFFFFu);
    EXPECT_EQ(a->m_Repeat, 0);
    const tStartUp::tScreen* b = startUp.GetScreen(1);
    EXPECT_EQ(b->m_Length, 0u);
    EXPECT_EQ(b->m_Buttons, 6u);
    EXPECT_EQ(b->m_Start, 0xFF0000FFu);
    EXPECT_EQ(b->m_End, 0x00FF00FFu);
    EXPECT_EQ(b->m_Repeat, 3);
    // The strap reminder is in the intro language (none chosen here: English).
    EXPECT_STREQ(startUp.GetScreen(2)->m_pName, "STARTUP/Strap_Reminder_enGB");
}

// The sequence as start-up runs it: the movie player started (once a process, as start-up starts it) and the screen
// up, since an entry the sequence takes for a movie swaps frames while it is opened. Whether an earlier case started
// the player or not, each case runs on the same state.
class IntroSequence : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        MovieTest::StartOnce();
        ASSERT_TRUE(zq2dtest::StartScreen());
        m_bScreen = true;
    }
    void TearDown() override
    {
        if (m_bScreen)
            zq2dtest::StopScreen();
    }
    bool m_bScreen = false;
};

// Two entries with repeat 2 and a third with none show as A, B, A, B, A, B, C. The pictures are missing, so each
// entry is passed over as soon as it is reached (the second time round as a movie that cannot be opened, its display
// time being 0 then).
TEST_F(IntroSequence, ARepeatGroupIsShownAgainAsOftenAsItsCountSays)
{
    tTempDataRoot root;
    root.Write("Startup/list.txt", "3\nStartup/a,100,1,FFFFFFFF,FFFFFFFF,2\nStartup/b,100,1,FFFFFFFF,FFFFFFFF,2\n"
                                   "Startup/c,100,1\n");
    tStartUp startUp("Startup/list.txt");
    ASSERT_EQ(startUp.GetNumScreens(), 3);
    // Each entry reached is reported in the development build's output.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool finished = false;
    for (int step = 0; step < 20 && !finished; ++step)
        finished = startUp.DoPoll(-1);
    const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_TRUE(finished);
    std::vector<std::string> shown;
    const std::string report = "intro screens: entry ";
    for (size_t at = output.find(report); at != std::string::npos; at = output.find(report, at + 1))
        shown.push_back(output.substr(at + report.size(), output.find('\n', at) - at - report.size()));
    EXPECT_EQ(shown, (std::vector<std::string>{"0 'Startup/a'", "1 'Startup/b'", "0 'Startup/a'", "1 'Startup/b'",
                                               "0 'Startup/a'", "1 'Startup/b'", "2 'Startup/c'"}))
        << output;
}

// A movie entry whose file is missing is passed over at once: no frame is shown for it and the sequence ends.
int g_Swaps = 0;
long CountSwap(void*, void*)
{
    ++g_Swaps;
    return 0;
}

TEST_F(IntroSequence, AMovieThatCannotBeOpenedIsPassedOverWithoutAFrame)
{
    tTempDataRoot root;
    root.Write("Startup/list.txt", "1\nStartup/missing.usm,0,255\n");
    tStartUp startUp("Startup/list.txt");
    ASSERT_EQ(startUp.GetNumScreens(), 1);
    g_Swaps = 0;
    g_ZQCB_FrameSwap.AddFn(CountSwap, nullptr);
    const bool finished = startUp.DoPoll(-1);
    g_ZQCB_FrameSwap.RemoveFn(CountSwap, nullptr);
    EXPECT_TRUE(finished);
    EXPECT_EQ(g_Swaps, 0);
}

// The frame swaps' clock and the first controller's scripted buttons.
struct tScript
{
    uint32_t pressAt = 0, releaseAt = 0, buttons = 0;
};
tScript g_Script;
tFakeInput* g_pInput = nullptr;

long AdvanceFrame(void*, void*)
{
    g_MenuTestTime += 50;
    const bool held = g_MenuTestTime >= g_Script.pressAt && g_MenuTestTime < g_Script.releaseAt;
    g_pInput->User(0).Hold(held ? g_Script.buttons : 0);
    return 0;
}

// A movie is deleted, not merely stopped, before the sequence moves on, whether it played to its end or was skipped
// part way: start-up reads its files as soon as the sequence has ended, and no file may be read while a movie stream
// is left. The movie follows the frame clock here: it plays its second in 60 frames however fast they come.
TEST(IntroScreens, AMovieIsGoneWhenTheSequenceMovesOnWhetherPlayedOrSkipped)
{
    MovieTest::StartOnce();
    ASSERT_TRUE(zq2dtest::StartScreen());
    tTempDataRoot root;
    root.Write("Startup/intro.usm", MovieTest::ReadFile(std::string(KARAOKE_DATA) + "/Startup/intro.usm"));
    root.Write("Startup/list.txt", "1\nStartup/intro.usm,0,255\n");
    tFakeInput input;
    g_pInput = &input;
    g_ZQCB_FrameSwap.AddFn(AdvanceFrame, nullptr);
    g_ZQCB_FrameSwap.AddFn(CountSwap, nullptr);
    VIHost_SetPaced(false);
    struct tCase
    {
        const char* what;
        uint32_t pressAt, releaseAt; // ms after the start, on the test's clock of 50 ms a frame
        bool skipped;
    } const cases[] = {{"played to its end", 0, 0, false}, {"skipped", 500, 750, true}};
    for (const tCase& c : cases)
    {
        tStartUp startUp("Startup/list.txt");
        ASSERT_EQ(startUp.GetNumScreens(), 1);
        g_MenuTestTime = 300000;
        g_Script = {g_MenuTestTime + c.pressAt, g_MenuTestTime + c.releaseAt, tZQInput::ACTION_BUTTON1};
        g_Swaps = 0;
        EXPECT_TRUE(startUp.DoPoll(-1)) << c.what;
        EXPECT_EQ(g_Swaps < 60, c.skipped) << c.what << ": " << g_Swaps << " frames";
        EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 0) << c.what << ": the movie is gone";
    }
    VIHost_SetPaced(true);
    g_ZQCB_FrameSwap.RemoveFn(CountSwap, nullptr);
    g_ZQCB_FrameSwap.RemoveFn(AdvanceFrame, nullptr);
    g_pInput = nullptr;
    zq2dtest::StopScreen();
}

// A skip button let go after 800 ms of the picture fully visible does not skip it; after 1200 ms it does. A button
// the entry does not name never skips it.
TEST(IntroScreens, APictureIsSkippedOnlyAfterASecondFullyVisible)
{
    ASSERT_TRUE(zq2dtest::StartScreen());
    zq2dtest::tBitmaps bitmaps;
    tZQBitmap* pPicture = bitmaps.Make("intro", 64, 48,
                                           [](uint32_t x, uint32_t y) { return zq2dtest::Quadrants(x, y, 64, 48); });
    ASSERT_NE(pPicture, nullptr);
    tFakeInput input;
    g_pInput = &input;
    g_ZQCB_FrameSwap.AddFn(AdvanceFrame, nullptr);
    struct tCase
    {
        const char* what;
        uint32_t releaseAfter; // ms of the picture fully visible
        uint32_t buttons;
        bool skipped;
    };
    const tCase cases[] = {
        {"let go after 800 ms", 800, tZQInput::ACTION_BUTTON1, false},
        {"let go after 1200 ms", 1200, tZQInput::ACTION_BUTTON1, true},
        {"another button", 1200, tZQInput::ACTION_BUTTON2, false},
    };
    tTempDataRoot root;
    root.Write("Startup/list.txt", "2\nStartup/first,4000,16\nStartup/missing,100,16\n");
    for (const tCase& c : cases)
    {
        tStartUp startUp("Startup/list.txt");
        ASSERT_EQ(startUp.GetNumScreens(), 2);
        g_MenuTestTime = 100000;
        // The picture start-up has already faded in, fully visible from now.
        startUp.BeginLoadingImages(pPicture, g_MenuTestTime);
        startUp.SetPreviousTime(g_MenuTestTime);
        g_Script = {g_MenuTestTime + 300, g_MenuTestTime + c.releaseAfter, c.buttons};
        const uint32_t begin = g_MenuTestTime;
        long current = -1;
        while (g_MenuTestTime - begin < 2000 && !startUp.DoPoll(-1))
        {
            current = startUp.GetCurScreen();
            if (current != 0)
                break;
        }
        EXPECT_EQ(current != 0, c.skipped) << c.what << " (at " << g_MenuTestTime - begin << " ms)";
    }
    g_ZQCB_FrameSwap.RemoveFn(AdvanceFrame, nullptr);
    g_pInput = nullptr;
    zq2dtest::StopScreen();
}

// The frame being drawn when the n-th frame swap after the start begins, kept for comparing.
int g_SwapsToCapture = -1;
std::vector<uint8_t> g_Captured;
void CaptureObserver(const char* pStep)
{
    if (std::string(pStep) != "debug hooks" || g_SwapsToCapture < 0)
        return;
    if (g_SwapsToCapture-- == 0)
        g_Captured = zq2dtest::Capture(0, 0, 640, 480);
}

// The game's intro picture halfway through its fade out to black (250 ms of 500), drawn by the sequencer on the
// headless device: the picture covers the 4:3 screen with its proportions kept (its left and right edges cut off),
// dimmed evenly over the whole screen.
TEST(IntroScreens, GoldenFrameOfThePictureFadingOut)
{
    ASSERT_TRUE(zq2dtest::StartScreen());
    tTempDataRoot root;
    std::ifstream in(std::string(KARAOKE_DATA) + "/Startup/intro_logo.ast", std::ios::binary);
    ASSERT_TRUE(in) << "the build makes data/Startup/intro_logo.ast";
    std::stringstream bytes;
    bytes << in.rdbuf();
    root.Write("Startup/intro_logo.ast", bytes.str());
    tWIIBitmap::Initialise();
    tZQAssetBlock block;
    ASSERT_TRUE(tZQAssetPool::Load("Startup/intro_logo", &block, false));
    ASSERT_GT(block.GetNumIndicesInBlock(), 0);
    tZQBitmap* pPicture = static_cast<tZQBitmap*>(block.GetAsset(0));
    ASSERT_EQ(pPicture->GetTypeID(), tZQBitmap::TypeID());

    tFakeInput input;
    g_pInput = &input;
    g_Script = {};
    g_ZQCB_FrameSwap.AddFn(AdvanceFrame, nullptr);
    ZQScreenHost_SetReadyObserver(CaptureObserver);
    root.Write("Startup/list.txt", "1\nStartup/intro_logo,1000,16\n");
    tStartUp startUp("Startup/list.txt");
    g_MenuTestTime = 200000;
    // The frames are 50 ms apart: the sixth is drawn at 250 ms.
    g_SwapsToCapture = 5;
    startUp.FadeScreen(pPicture, 0x000000FF, 500, false);
    ZQScreenHost_SetReadyObserver(nullptr);
    g_ZQCB_FrameSwap.RemoveFn(AdvanceFrame, nullptr);
    g_pInput = nullptr;
    ASSERT_EQ(g_Captured.size(), 640u * 480u * 4u);
    gxgolden::Compare("intro/picture_fading_out", g_Captured, 640, 480);
    zq2dtest::StopScreen();
}
} // namespace
