// The stack's drawing order, the full-screen effect split and the current screen's menus, over controls that
// note their drawing (the pixels are the control drawing's).
#include "MenuLibTestSupport.h"
#include "ZQ2D/ZQ2D.h"

#include <string>
#include <vector>

namespace
{
// Shared by the controls, the effects and the sound callback, so that one list shows their order
// relative to each other. The tests clear it just before each Render they check.
std::vector<std::string> g_DrawLog;

class tDrawnControl : public tMLBaseControl
{
  public:
    explicit tDrawnControl(const char* pName) : tMLBaseControl(pName, CTRLTYPE_BASE, true) {}
    uint8_t Draw(tMLBaseControl*, unsigned char, unsigned long) override
    {
        // The number of menus above is read during the drawing, because the stack changes it as it
        // works its way up through the open menus.
        g_DrawLog.push_back(std::string(GetName()) + " drawn, " +
                            std::to_string(tMLScreen::GetNumberOfMenusOpenAbove()) + " above");
        return 1;
    }
};

void Effect()
{
    g_DrawLog.push_back("effect");
}
void OtherEffect()
{
    g_DrawLog.push_back("other effect");
}
// Stands in for the real sound player: it notes the name and returns null, so nothing is played.
void* PlaySound(const char* pName, bool)
{
    g_DrawLog.push_back(std::string("sound ") + pName);
    return nullptr;
}

class MenuLibDrawTest : public tMenuLibTest
{
  protected:
    // The base set-up runs first, and TearDown undoes these settings before the base one runs.
    // They are static, so they would otherwise carry over into other tests.
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tZQAssetPool::SetGroup(m_pGroup);
        tMenuLib::SetEdgeSmoothing(false);
        tMLScreen::SetPlaySoundCallback(PlaySound);
        g_DrawLog.clear();
    }
    void TearDown() override
    {
        tMLScreen::SetPlaySoundCallback(nullptr);
        tMenuLib::SetEdgeSmoothing(true);
        // The effect belongs to the single tMenuLib and not to a screen, so without this it would
        // still split the next test's stack.
        tMenuLib::Get().DisableFullScreenEffectAfterScreen();
        tMenuLibTest::TearDown();
    }
    // The screen and its root share one name, so a log entry names the screen that was drawn.
    tMLScreen* DrawnScreen(const std::string& Name)
    {
        tMLScreen* pScreen = MakeScreen(Name.c_str(), false);
        tDrawnControl* pRoot = new tDrawnControl(Name.c_str());
        m_Owned.push_back(pRoot);
        pScreen->SetRoot(pRoot);
        return pScreen;
    }
    tDrawnControl* DrawnControl(const std::string& Name)
    {
        tDrawnControl* p = new tDrawnControl(Name.c_str());
        m_Owned.push_back(p);
        return p;
    }
};

TEST_F(MenuLibDrawTest, TheEffectSplitsTheStack)
{
    for (int i = 0; i < 5; ++i)
        tMenuLib::Get().DoInsertScreen(DrawnScreen("s" + std::to_string(i)), tMLScreen::INSERT_LAST, 0, nullptr, false,
                                       false);
    // The index counts from 0 and the effect runs after that screen. The stored number is one
    // higher, 3 for index 2, which leaves 0 free to mean that no effect is set.
    tMenuLib::Get().EnableFullScreenEffectAfterScreen(2, Effect);
    EXPECT_EQ(tMenuLib::Get().GetEffectScreenNum(), 3);
    g_DrawLog.clear();
    tMenuLib::Get().Render(false);
    EXPECT_EQ(g_DrawLog, (std::vector<std::string>{"s0 drawn, 0 above", "s1 drawn, 0 above", "s2 drawn, 0 above",
                                                   "effect", "s3 drawn, 0 above", "s4 drawn, 0 above"}));

    // Without the effect one pass draws them all.
    tMenuLib::Get().DisableFullScreenEffectAfterScreen();
    g_DrawLog.clear();
    tMenuLib::Get().Render(false);
    EXPECT_EQ(g_DrawLog.size(), 5u);

    // With five screens the valid indices are 0 to 4. For 5 and -1 the call is refused and the
    // number stays 0, but a null function with a valid index is reported and still stored, as 1 +
    // 1 = 2.
    struct tCase
    {
        long Index;
        void (*fn)();
        const char* pAssert;
        long EffectNum;
    } const cases[] = {{5, Effect, "The Screen index you supplied is out of range! Aborting Effect!", 0},
                       {-1, Effect, "The Screen index you supplied is out of range! Aborting Effect!", 0},
                       {1, nullptr, "The passed function was NULL!", 2}};
    for (const tCase& c : cases)
    {
        // Each case starts without an effect, so the expected 0 cannot be hidden by the number
        // from the case before.
        tMenuLib::Get().DisableFullScreenEffectAfterScreen();
        m_Asserts.Clear();
        tMenuLib::Get().EnableFullScreenEffectAfterScreen(c.Index, c.fn);
        EXPECT_TRUE(m_Asserts.Saw(c.pAssert)) << c.Index;
        EXPECT_EQ(tMenuLib::Get().GetEffectScreenNum(), c.EffectNum) << c.Index;
    }
    // A null effect still splits the stack: every screen is drawn, no effect runs.
    g_DrawLog.clear();
    // Uses the state left by the last case of the table, the null effect after screen 1.
    tMenuLib::Get().Render(false);
    EXPECT_EQ(g_DrawLog.size(), 5u);

    tMenuLib::Get().DisableFullScreenEffectAfterScreen();
    tMenuLib::Get().EnableFullScreenEffectAfterScreen(0, Effect);
    m_Asserts.Clear();
    tMenuLib::Get().EnableFullScreenEffectAfterScreen(3, OtherEffect);
    EXPECT_TRUE(m_Asserts.Saw("The fullscreen effect call back is already set! This will be overwritten!"));
    g_DrawLog.clear();
    tMenuLib::Get().Render(false);
    // Entries 0 to 3 are s0 to s3, so entry 4 shows that both the function and the position were
    // replaced; the old position would have put the effect at entry 1.
    EXPECT_EQ(g_DrawLog[4], "other effect") << "the new one replaces it";
}

TEST_F(MenuLibDrawTest, TheCurrentScreenDrawsItsMenusAboveIt)
{
    tMLScreen* pScreen = DrawnScreen("cur");
    tMenuLib::Get().GoTo(pScreen, 0, false);
    tMenuLib::Get().DoGoTo();
    tMLBaseControl* pOpener = MakeControl("opener", pScreen->GetRoot());
    tDrawnControl* pLower = DrawnControl("lower");
    tDrawnControl* pUpper = DrawnControl("upper");
    pScreen->OpenMenu(0, pLower, pOpener, 5, nullptr, 0);
    // The second menu is opened from a control inside the first, so both stay open together.
    tMLBaseControl* pItem = MakeControl("item", pLower);
    pScreen->OpenMenu(0, pUpper, pItem, 5, nullptr, 0);
    ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 2);
    g_DrawLog.clear();
    tMenuLib::Get().Render(false);
    // Direction 5 opens without a fade: both menus are drawn at once, each seeing the menus above it.
    EXPECT_EQ(g_DrawLog, (std::vector<std::string>{"cur drawn, 2 above", "lower drawn, 1 above", "upper drawn, 0 above",
                                                   "sound GoTo"}));
    g_DrawLog.clear();
    tMenuLib::Get().Render(false);
    EXPECT_EQ(g_DrawLog.size(), 3u) << "the pending sound played once";
    // The count of open menus is static, so the menus are closed here rather than left for the
    // next test.
    pScreen->CloseMenu(true, false, 0, true);
}

TEST_F(MenuLibDrawTest, ANewMenuFadesInOver250Milliseconds)
{
    tMLScreen* pScreen = DrawnScreen("cur");
    tMenuLib::Get().GoTo(pScreen, 0, false);
    tMenuLib::Get().DoGoTo();
    tMLBaseControl* pOpener = MakeControl("opener", pScreen->GetRoot());
    tDrawnControl* pMenu = DrawnControl("menu");
    pScreen->OpenMenu(0, pMenu, pOpener, 0, nullptr, 0);
    // Plays the sound that GoTo left pending, as it would otherwise add an entry to the first
    // Render and upset the count of two below.
    tMLHistory::PlaySound();
    struct tCase
    {
        uint32_t After;
        bool Drawn;
        long FadeType;
    } const cases[] = {{0, false, 0}, {100, true, 0}, {251, true, -1}, {300, true, -1}};
    // The test drives the clock itself, and the offsets in the table count from the time at which
    // the menu was opened.
    const uint32_t opened = g_MenuTestTime;
    for (const tCase& c : cases)
    {
        g_MenuTestTime = opened + c.After;
        g_DrawLog.clear();
        tMenuLib::Get().Render(false);
        // Two entries mean the screen and its menu; at 0 ms only the screen is drawn.
        EXPECT_EQ(g_DrawLog.size() == 2, c.Drawn) << c.After << " ms: not drawn at the very start of its fade";
        EXPECT_EQ(tMLScreen::GetMenuFadeType(), c.FadeType) << c.After << " ms: the fade ends after 250 ms";
    }
    pScreen->CloseMenu(true, false, 0, true);
}

// A control that notes the 2D origin it is drawn with.
class tOriginControl : public tMLBaseControl
{
  public:
    explicit tOriginControl(const char* pName) : tMLBaseControl(pName, CTRLTYPE_BASE, true) {}
    uint8_t Draw(tMLBaseControl*, unsigned char, unsigned long) override
    {
        const tZQ2DCoord* pOrigin = ZQ2D_GetOrigin();
        // Converted to int because to_string would write a float with six decimals.
        g_DrawLog.push_back(std::string(GetName()) + " at " + std::to_string(static_cast<int>(pOrigin->X)) + "," +
                            std::to_string(static_cast<int>(pOrigin->Y)));
        return 1;
    }
};

// Screens are drawn with the 2D origin that was in force when the last screen was made, whatever the origin is
// when the menus draw; the origin is given back afterwards.
TEST_F(MenuLibDrawTest, ScreensAreDrawnWithTheOriginOfTheirMaking)
{
    ZQ2D_SetOrigin(320.0f, 240.0f);
    tMLScreen* pScreen = MakeScreen("centred", false);
    tOriginControl* pRoot = new tOriginControl("centred");
    m_Owned.push_back(pRoot);
    pScreen->SetRoot(pRoot);
    // The origin is changed after the screen was made, so 320,240 in the log can only come from
    // the stored one. The checks after Render show that 5,7 is put back.
    ZQ2D_SetOrigin(5.0f, 7.0f);
    EXPECT_EQ(tMLScreen::GetDefaultOrigin().X, 320.0f);
    tMenuLib::Get().DoInsertScreen(pScreen, tMLScreen::INSERT_LAST, 0, nullptr, false, false);
    g_DrawLog.clear();
    tMenuLib::Get().Render(false);
    EXPECT_EQ(g_DrawLog, (std::vector<std::string>{"centred at 320,240"}));
    EXPECT_EQ(ZQ2D_GetOrigin()->X, 5.0f);
    EXPECT_EQ(ZQ2D_GetOrigin()->Y, 7.0f);
    // The origin is global, so it is reset for the tests that follow.
    ZQ2D_SetOrigin(0.0f, 0.0f);
}

// The menu library's start-up makes the whole 2D screen the screens' clip zone.
TEST_F(MenuLibDrawTest, StartUpClipsTheScreensToThe2DScreen)
{
    // A zone that is clearly not the whole screen is set first, so the checks cannot pass on a
    // value left from earlier.
    tMLScreen::SetDefaultClipZone({{10.0f, 10.0f}, {20.0f, 20.0f}});
    tMenuLib::Get().Initialise(nullptr, false);
    tZQ2DBox screen;
    // The expected box is asked for rather than written out, so the test does not depend on the
    // screen size.
    ZQ2D_GetScreenRect(&screen);
    const tZQ2DBox& clip = tMLScreen::GetDefaultClipZone();
    EXPECT_EQ(clip.TopLeft.X, screen.TopLeft.X);
    EXPECT_EQ(clip.TopLeft.Y, screen.TopLeft.Y);
    EXPECT_EQ(clip.BotRight.X, screen.BotRight.X);
    EXPECT_EQ(clip.BotRight.Y, screen.BotRight.Y);
}
} // namespace
