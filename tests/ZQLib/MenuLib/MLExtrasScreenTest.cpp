// The extras demo screen (tests/fixtures/menulib/demo/Screens/extras.xml) read by the layout reader and drawn on the
// headless device with the test font: a table of the game's scores, a drop-down whose pop-up menu has striped items, a
// slider and the demo data's movie. The golden frames are PNGs of tests/fixtures/menulib that have been looked at: as loaded, with the
// pop-up open, after a part was chosen with the pad and a click on a header re-sorted the table.
#include "MLControlTestSupport.h"
#include "MLTestStyleFont.h"

#include "../ZQ2D/ZQ2DTestScreen.h"
#include "../ZQFMV/MovieTestSupport.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLLayout.h"
#include "MenuLib/MLMenu.h"
#include "MenuLib/MLTable.h"
#include "MenuLib/MLVideo.h"
#include "MenuLib/MLXMLText.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQFont/ZQFont.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace
{
// The game's store of scores: the rows ask for their item, the cells read its singer and score.
class tScores : public tMLDS
{
  public:
    tScores() : tMLDS("//ExtrasData", true)
    {
        static const tZQVars::tVarCreationItemVariableSize s_Vars[] = {
            {tZQVars::tVar::TYPE_STRING, "Singer", 0x53696E67, 0, 0},
            {tZQVars::tVar::TYPE_INTEGER, "Score", 0x53636F72, 0, 0},
            {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
        };
        CreateVarsFromList(s_Vars);
    }
    long GetNumIndices(long) override { return static_cast<long>(std::size(s_Items)); }
    void SetIndex(long Index, tMLTableR*) override
    {
        if (Index < 0 || Index >= GetNumIndices(0))
            return;
        FindVar("Singer")->SetString(GetValues(), s_Items[Index].pSinger);
        SetInteger(0x53636F72, s_Items[Index].Score);
    }
    struct tItem
    {
        const char* pSinger;
        int32_t Score;
    };
    static constexpr tItem s_Items[] = {{"Mia", 7200}, {"ben", 9100}, {"Ava", 8800}, {"Zoe", 6500}, {"Carl", 9900}};
};

class MLExtrasScreenTest : public tControlTest
{
  protected:
    void SetUp() override
    {
        tControlTest::SetUp();
        // As the game starts the library, once the screen is up: its global store among the rest, and the whole
        // screen as the screens' clip zone.
        ASSERT_TRUE(zq2dtest::StartScreen());
        tMenuLib::Get().Initialise(nullptr, false);
        MovieTest::StartOnce();
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        tMLXML::SetLoadPercentWindow(0, 100);
        tMLBaseControl::ResetFrameClock();
        tZQAssetPool::SetGroup(m_pGroup);
        m_pFont = LoadTestStyleFont("Fonts/Extras");
        ASSERT_NE(m_pFont, nullptr);
        tZQAssetPool::SetGroup(m_pGroup);

        m_pData = std::make_unique<tTempDataRoot>();
        for (const char* file : {"Screens/extras.xml", "Screens/common.xml"})
            m_pData->Write(file, MovieTest::ReadFile(std::string(ZQ_DEMO_SCREENS) + "/" + file));
        m_pData->Write("Movies/extras.usm", MovieTest::ReadFile(std::string(ZQ_DEMO_DATA) + "/Movies/extras.usm"));
        m_pScores = new tScores;
        m_Owned.push_back(m_pScores);
        MLBuiltIn_CreateFunctions();
        tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
        // The drop-down keeps the chosen part in the library's store: the first part to begin with.
        ASSERT_NE(tMenuLib::GetGlobalDS(), nullptr);
        tMenuLib::GetGlobalDS()->SetInteger(tMLGlobalDS::VAR_HIGHLIGHTED, 0);
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        m_Asserts.Clear();
        m_pScreen = tMLScreen::Find("extras", true);
        ASSERT_NE(m_pScreen, nullptr);
        m_Owned.push_back(m_pScreen);
        m_pScreen->Load(false);
        ASSERT_NE(m_pScreen->GetRoot(), nullptr);
        tMenuLib::Get().GoTo(m_pScreen, 0, false);
        tMenuLib::Get().DoGoTo();
        // Menus open within the frame the test draws, whose origin is its top left (a screen made since has set
        // the screen's rectangle from the layout's, centred on the origin).
        m_SavedScreen = {tMLScreen::m_sScreenX, tMLScreen::m_sScreenY, tMLScreen::m_sScreenW, tMLScreen::m_sScreenH};
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;
    }
    void TearDown() override
    {
        tMLVideo::PauseAll(false);
        tMLScreen::m_sScreenX = m_SavedScreen[0];
        tMLScreen::m_sScreenY = m_SavedScreen[1];
        tMLScreen::m_sScreenW = m_SavedScreen[2];
        tMLScreen::m_sScreenH = m_SavedScreen[3];
        tMLScreen::ResetClassState();
        if (m_pScreen != nullptr && m_pScreen->GetRoot() != nullptr)
            m_pScreen->GetRoot()->ReleaseResources();
        EXPECT_TRUE(MovieUpdates([] { return tZQFMV::tStream::GetStreamCount() == 0; })) << "the movie ended";
        tMLXML::ReleaseCache();
        tMLXML::tDefine::ReleaseAll();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        // The screen stack and history let go of the screen before its controls go.
        tMenuLib::Get().Reset();
        tMLHistory::Get().Forget(tMLHistory::Get().GetCurrentScreen());
        tMLHistory::Clear();
        if (m_pScreen != nullptr)
            m_pScreen->SetRoot(nullptr);
        ReleaseControls();
        tControlTest::TearDown();
        tMLBaseControl::ReleaseScrollBars();
        tMLBaseControl::SetClipZone(nullptr);
        m_pData.reset();
        zq2dtest::StopScreen();
        tMLStyle::SetNumFonts(0, 0);
        m_pFont.reset();
    }

    // Menu updates in real time (the movie decodes on its own threads), a millisecond apart; false after 5 s.
    template <class tDone> static bool MovieUpdates(tDone done)
    {
        for (int i = 0; i < 5000; ++i)
        {
            g_ZQCB_FrameSwap.CallFns(nullptr);
            g_MenuTestTime += 16;
            tMenuLib::Get().Update(16.0f);
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // A frame of the menus: the update, then the current screen and its open menus drawn over a cleared frame.
    void Frame()
    {
        g_MenuTestTime += 16;
        tMenuLib::Get().Update(16.0f);
        tZQ2DBox all;
        ZQ2D_GetScreenRect(&all);
        ZQ2D_ClearRegion(&all, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        tMLBaseControl::StartFrame(16);
        m_pScreen->RenderPart1();
        m_pScreen->RenderPart2();
        tMLBaseControl::EndFrame();
    }
    // A press and release of user 0's pad, a frame each.
    void Tap(uint32_t Buttons)
    {
        m_pInput->User(0).Hold(Buttons);
        Frame();
        m_pInput->User(0).Hold(0);
        Frame();
    }
    // The control of that name in the screen's tree or its open menus (the layout's names are kept in lower case).
    template <class T = tMLBaseControl> T* Control(const char* pName)
    {
        std::function<tMLBaseControl*(tMLBaseControl*)> find = [&](tMLBaseControl* p) -> tMLBaseControl*
        {
            for (; p != nullptr; p = p->GetNext())
            {
                if (strcasecmp(p->GetName(), pName) == 0)
                    return p;
                if (tMLBaseControl* pFound = find(p->GetChild()))
                    return pFound;
            }
            return nullptr;
        };
        tMLBaseControl* pFound = find(m_pScreen->GetRoot());
        for (long i = 0; pFound == nullptr && i < tMLScreen::GetNumMenusOpen(); ++i)
            pFound = find(tMLScreen::GetOpenMenu(i));
        return static_cast<T*>(pFound);
    }
    // The singers of the table's data rows in order.
    std::vector<std::string> Singers()
    {
        std::vector<std::string> singers;
        for (tMLBaseControl* p = Control("ScoreLine"); p != nullptr; p = p->GetNext())
            singers.push_back(p->GetChild()->GetText());
        return singers;
    }

    std::unique_ptr<fonttest::tFontFiles> m_pFont;
    std::unique_ptr<tTempDataRoot> m_pData;
    tMLDS* m_pScores = nullptr;
    tMLScreen* m_pScreen = nullptr;
    std::array<int16_t, 4> m_SavedScreen{};
};

TEST_F(MLExtrasScreenTest, DrawsAsLoadedWithThePopUpOpenAndAfterAChoiceAndASort)
{
    for (const std::string& m : m_Asserts.Messages())
        EXPECT_NE(m.find("does not have a translation"), std::string::npos) << "the layout reads cleanly: " << m;

    // The movie's first picture, then every video holds it (the movie is a still picture).
    tMLVideo* pVideo = Control<tMLVideo>("ExtrasMovie");
    ASSERT_NE(pVideo, nullptr);
    ASSERT_EQ(pVideo->GetCtrlType(), tMLBaseControl::CTRLTYPE_VIDEO);
    Frame(); // the first draw starts the movie
    ASSERT_TRUE(MovieUpdates([&] { return pVideo->GetBitmap() != nullptr; })) << "the movie shows";
    tMLVideo::PauseAll(true);
    EXPECT_EQ(pVideo->GetBitmap()->GetSpriteWidth(), 128);

    // Sorted by score, highest first, as the layout asks.
    Frame();
    EXPECT_EQ(Singers(), (std::vector<std::string>{"Carl", "ben", "Ava", "Mia", "Zoe"}));
    EXPECT_STREQ(Control("HeadScore")->GetStyle()->GetName(), "headd");
    EXPECT_STREQ(Control("PartPick")->GetText(), "Verse") << "the drop-down shows the part kept";
    gxgolden::Compare("menulib/extras_loaded", zq2dtest::Capture(0, 0, 640, 320), 640, 320);

    // The part button opens the pop-up menu below it; its items alternate their styles.
    Control("PartPick")->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 1);
    EXPECT_EQ(Control("PartMenu")->GetRelativeX(), 360) << "below the button";
    EXPECT_EQ(Control("PartMenu")->GetRelativeY(), 96);
    EXPECT_EQ(tMLScreen::GetOpenMenu(0), Control("PartMenu"));
    EXPECT_NE(Control("PartVerse")->GetStyle(), Control("PartChorus")->GetStyle()) << "striped";
    EXPECT_EQ(Control("PartVerse")->GetStyle(), Control("PartBridge")->GetStyle());
    // The menu fades in.
    g_MenuTestTime += 1000;
    Frame();
    gxgolden::Compare("menulib/extras_popup", zq2dtest::Capture(0, 0, 640, 320), 640, 320);

    // Down twice and select choose the third part: the menu closes and the drop-down keeps and shows it.
    ASSERT_EQ(m_pScreen->GetHighlighted(0), Control("PartVerse"));
    constexpr uint32_t DOWN = 0x8, SELECT = 0x400000;
    Tap(DOWN);
    Tap(DOWN);
    ASSERT_EQ(m_pScreen->GetHighlighted(0), Control("PartBridge"));
    Tap(SELECT);
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 0);
    EXPECT_EQ(tMenuLib::GetGlobalDS()->GetInteger(tMLGlobalDS::VAR_HIGHLIGHTED), 2);
    EXPECT_STREQ(Control("PartPick")->GetText(), "Bridge");
    EXPECT_EQ(m_pScreen->GetHighlighted(0), Control("PartPick")) << "back on the drop-down";

    // A click on the singer header sorts by singer, upper case first at the first difference; the header styles
    // follow.
    Control("HeadSinger")->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    Frame();
    EXPECT_EQ(Singers(), (std::vector<std::string>{"Ava", "ben", "Carl", "Mia", "Zoe"}));
    EXPECT_STREQ(Control("HeadSinger")->GetStyle()->GetName(), "headu");
    EXPECT_STREQ(Control("HeadScore")->GetStyle()->GetName(), "head-");
    gxgolden::Compare("menulib/extras_sorted", zq2dtest::Capture(0, 0, 640, 320), 640, 320);
}
} // namespace
