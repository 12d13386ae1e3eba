// The drawn assertion screen: its input step (the edge cases of which button does what, and when a press counts)
// and its frames (golden PNGs of tests/fixtures/zqdebug that have been looked at) in the program's font: the report
// in its level's colours with the controller pictures in the help line, the help line's text form when the pictures
// are missing, and the stack view named from a linker map.
#include "ZQDebug/Screen/ZQDebugScreen.h"

#include "ZQInput/ZQInput.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/DebugLook.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>

namespace
{
struct tState
{
    long released = 0, result = 0, traced = 0, stackView = 0;
};

struct tStep
{
    uint32_t held;
    long answered;
    long released, result, traced, stackView;
};

struct tCase
{
    const char* name;
    std::vector<tStep> steps;
};

TEST(AssertScreenInput, ButtonsCountOnlyAfterAllWereReleased)
{
    using A = tZQInput::tAction;
    const tCase cases[] = {
        {"a button held while the screen opens is ignored until released",
         {{A::ACTION_BUTTON1, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {A::ACTION_BUTTON1, 1, 1, 0, 0, 0}}},
        {"the skip buttons skip from now on", {{0, 0, 1, 0, 0, 0}, {A::ACTION_BUTTON2, 1, 1, 1, 0, 0}}},
        {"BACK skips", {{0, 0, 1, 0, 0, 0}, {A::ACTION_BACK, 1, 1, 1, 0, 0}}},
        {"LEFT skips", {{0, 0, 1, 0, 0, 0}, {A::ACTION_LEFT, 1, 1, 1, 0, 0}}},
        {"START continues", {{0, 0, 1, 0, 0, 0}, {A::ACTION_START, 1, 1, 0, 0, 0}}},
        {"RIGHT continues", {{0, 0, 1, 0, 0, 0}, {A::ACTION_RIGHT, 1, 1, 0, 0, 0}}},
        {"button 3 twice shows and hides the stack, traced once",
         {{0, 0, 1, 0, 0, 0},
          {A::ACTION_BUTTON3, 0, 0, 0, 1, 1},
          {A::ACTION_BUTTON3, 0, 0, 0, 1, 1}, // still held: not a new press
          {0, 0, 1, 0, 1, 1},
          {A::ACTION_BUTTON3, 0, 0, 0, 1, 0}}},
        {"UP and DOWN neither answer nor count as a release",
         {{A::ACTION_UP, 0, 0, 0, 0, 0}, {A::ACTION_DOWN, 0, 0, 0, 0, 0}}},
        {"UP held after a release changes nothing", {{0, 0, 1, 0, 0, 0}, {A::ACTION_UP, 0, 1, 0, 0, 0}}},
        {"the wing buttons are not read",
         {{0, 0, 1, 0, 0, 0}, {A::ACTION_WINGLEFT | A::ACTION_WINGRIGHT, 0, 1, 0, 0, 0}}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        tState s;
        int n = 0;
        for (const tStep& step : c.steps)
        {
            SCOPED_TRACE(n++);
            EXPECT_EQ(ZQDebug_AssertInputStep(step.held, s.released, s.result, s.traced, s.stackView), step.answered);
            EXPECT_EQ(s.released, step.released);
            EXPECT_EQ(s.result, step.result);
            EXPECT_EQ(s.traced, step.traced);
            EXPECT_EQ(s.stackView, step.stackView);
        }
    }
}

TEST(AssertScreenInput, EachLevelHasItsColours)
{
    EXPECT_EQ(ZQDebugScreen_BGCol(ASSERT_DEFAULT), 0x602557FFu);
    EXPECT_EQ(ZQDebugScreen_FGCol(ASSERT_DEFAULT), 0xFFFFFFFFu);
    EXPECT_EQ(ZQDebugScreen_BGCol(ASSERT_ERROR), 0xFFFF00FFu);
    EXPECT_EQ(ZQDebugScreen_FGCol(ASSERT_ERROR), 0x000000FFu);
    EXPECT_EQ(ZQDebugScreen_BGCol(ASSERT_FATAL), 0u);
}

class AssertScreenGolden : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(zq2dtest::StartScreen()); }
    void TearDown() override { zq2dtest::StopScreen(); }
};

TEST_F(AssertScreenGolden, AControlsPictureIsReferencedOnlyWhenItAndAFontAreThere)
{
    char buffer[80];
    {
        const tDebugLook look(true);
        const struct
        {
            const char* name;
            const char* expected;
        } cases[] = {
            {"BUTTONB", "{//Corvane/DebugAsset/controller/BUTTONB}"},
            {"BUTTONONE", "{//Corvane/DebugAsset/controller/BUTTONONE}"},
            {"BUTTONQ", "BUTTONQ"}, // no such picture
            {"ERR", "ERR"},
            {"BUTT}NB", "BUTT}NB"}, // would end the reference early
            {"", ""},
        };
        for (const auto& c : cases)
            EXPECT_STREQ(ZQDebugScreen_ButtonPicture(c.name, buffer, sizeof buffer), c.expected) << c.name;
        // A buffer too small for the reference gets as much as fits, terminated.
        char small[8];
        EXPECT_STREQ(ZQDebugScreen_ButtonPicture("BUTTONB", small, sizeof small), "{//Corv");

        // Without a font the text is drawn by the fallback font, which shows no pictures.
        msfont* pFont = gMSFont.pDefaultFont;
        gMSFont.pDefaultFont = nullptr;
        EXPECT_STREQ(ZQDebugScreen_ButtonPicture("BUTTONB", buffer, sizeof buffer), "BUTTONB");
        gMSFont.pDefaultFont = pFont;

        // While another thread holds the asset tree (it may be waiting for this very screen to answer its
        // report), the picture is not looked for.
        std::promise<void> held, done;
        std::thread holder(
            [&]
            {
                tZQAssetPool::Lock();
                held.set_value();
                done.get_future().wait();
                tZQAssetPool::Unlock();
            });
        held.get_future().wait();
        EXPECT_STREQ(ZQDebugScreen_ButtonPicture("BUTTONB", buffer, sizeof buffer), "BUTTONB");
        done.set_value();
        holder.join();
        EXPECT_STREQ(ZQDebugScreen_ButtonPicture("BUTTONB", buffer, sizeof buffer),
                     "{//Corvane/DebugAsset/controller/BUTTONB}");
    }
    // Without the pictures file.
    const tDebugLook bare(false);
    EXPECT_STREQ(ZQDebugScreen_ButtonPicture("BUTTONB", buffer, sizeof buffer), "BUTTONB");
}

TEST_F(AssertScreenGolden, TheReportInItsLevelsColours)
{
    const tDebugLook look(true);
    ZQDebugScreen_DrawFrame("Assertion failed: Duplicate variable ID found named lights\nZQVars.cpp(120)",
                            ASSERT_DEFAULT, false);
    gxgolden::Compare("zqdebug/assert_report", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}

TEST_F(AssertScreenGolden, TheHelpLineNamesTheButtonsWhenTheirPicturesAreMissing)
{
    const tDebugLook look(false);
    ZQDebugScreen_DrawFrame("Assertion failed", ASSERT_ERROR, false);
    gxgolden::Compare("zqdebug/assert_help_text", zq2dtest::Capture(0, 360, 640, 120), 640, 120);
}

TEST_F(AssertScreenGolden, TheStackViewNamesTheFunctionsFromTheMap)
{
    std::ifstream in(std::string(ZQ_TEST_FIXTURES) + "/ZQDebug/Game.map", std::ios::binary);
    std::stringstream map;
    map << in.rdbuf();
    tTempDataRoot root;
    root.Write("Solmar.map", map.str());
    ASSERT_TRUE(ZQDebug_LoadSymbols("Solmar"));
    ZQDebug_ClearStack();
    MSDebug_FindFunction(0x80005010);
    MSDebug_FindFunction(0x80005048);
    MSDebug_FindFunction(0x80009990);
    const tDebugLook look(true);
    ZQDebugScreen_DrawFrame("unused while the stack shows", ASSERT_ERROR, true);
    gxgolden::Compare("zqdebug/assert_stack", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
    ZQDebug_ClearStack();
}
} // namespace
