// Tool tips, automatic menu values and go-to functions over controls built in code.
#include "MenuLib/MLDS.h"
#include "MenuLib/MLStyle.h"
#include "MenuLibTestSupport.h"
#include "ZQText/ZQText.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Sound names in the order they were asked for, shared by all the tests here. RecordTipSound adds
// to it through the screens' sound callback, so a test must clear it just before the step whose
// sounds it compares.
std::vector<std::string> g_TipSounds;
void* RecordTipSound(const char* pName, bool)
{
    // The name is copied into a std::string, so the list doesn't depend on how long the caller
    // keeps its buffer.
    g_TipSounds.push_back(pName);
    return nullptr;
}

// A control that opens a given drop-down menu.
class tDropDown : public tMLBaseControl
{
  public:
    tDropDown(const char* pName, tMLBaseControl* pMenu) : tMLBaseControl(pName, CTRLTYPE_BUTTON, true), m_pMenu(pMenu)
    {
    }
    tMLBaseControl* OpensAMenu() override { return m_pMenu; }

  private:
    // Borrowed: this control never releases the menu, so whoever made the menu has to keep it
    // alive as long as the control may be asked for it.
    tMLBaseControl* m_pMenu;
};

// Fixture with one current, empty screen named "tips", two styles that differ in whether their
// controls accept the highlight, and the sound recorder in place. Tests add controls under the
// screen's root; the tool tip boxes are left to MakeBoxes, because one test needs them absent.
class MLToolTipTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tMenuLib::Get().Initialise(nullptr, false);
        tMLStyle::Initialise();
        m_pStyle = new tMLStyle("tipstyle", "", false, 1, 60);
        // The fixture's own reference, given back in TearDown, keeps the pointer usable while
        // controls that share the style come and go.
        m_pStyle->IncRef();
        // A button that holds the highlight takes it, as a layout's buttons do: the screen's highlight check moves
        // the highlight off any control that does not.
        m_pButtonStyle = new tMLStyle("tipbutton", "", false, 1, 60);
        m_pButtonStyle->IncRef();
        m_pButtonStyle->SetAcceptHighlight(true);
        tZQAssetPool::SetGroup(m_pGroup);
        tMLScreen::SetPlaySoundCallback(RecordTipSound);
        g_TipSounds.clear();
        m_pScreen = MakeScreen("tips");
        m_pScreen->GetRoot()->SetStyle(m_pStyle, false);
        tMenuLib::Get().GoTo(m_pScreen, 0, false);
        // The go-to is carried out here, so the test body starts with the screen already current.
        tMenuLib::Get().DoGoTo();
        // Cleared a second time so that a sound from entering the screen isn't taken for one made
        // by a tool tip.
        g_TipSounds.clear();
    }
    void TearDown() override
    {
        // The callback goes first, so nothing played during the teardown reaches the recorder.
        tMLScreen::SetPlaySoundCallback(nullptr);
        tMenuLibTest::TearDown();
        DropAssetGroup("//screens");
        // The styles are given up last, after the base's teardown and the drop of the screens'
        // group, so controls going away there still find them.
        m_pStyle->Release();
        m_pButtonStyle->Release();
    }
    tMLBaseControl* Styled(const char* pName, tMLBaseControl* pParent = nullptr)
    {
        tMLBaseControl* p = MakeControl(pName, pParent);
        p->SetStyle(m_pStyle, false);
        return p;
    }
    // The two boxes the game's main screen provides.
    void MakeBoxes()
    {
        tZQAssetPool::CreateGroup("//screens/main", false);
        m_pBox = Styled("//screens/main/CToolTipBox");
        m_pBoxML = Styled("//screens/main/CToolTipBoxML");
    }
    static void SetSubText(tMLBaseControl* p, const char* pText)
    {
        // Room for the terminating NUL is included: "tip" asks for 4 bytes. This has to come
        // before the strcpy, which checks no length.
        p->EnsureDataLargeEnough(8, static_cast<long>(std::strlen(pText)) + 1, false, false);
        std::strcpy(p->GetSubText(), pText);
    }
    static std::string GlobalTip()
    {
        const char* p = tMenuLib::GetGlobalDS()->GetToolTip();
        return p != nullptr ? p : "(none)";
    }

    tMLStyle* m_pStyle = nullptr;
    tMLStyle* m_pButtonStyle = nullptr;
    tMLScreen* m_pScreen = nullptr;
    tMLBaseControl* m_pBox = nullptr;
    tMLBaseControl* m_pBoxML = nullptr;
};

TEST_F(MLToolTipTest, TheBoxDependsOnTheTextsLength)
{
    // The box's width is kept inside the screen: give it one.
    const int16_t savedW = tMLScreen::m_sScreenW, savedH = tMLScreen::m_sScreenH;
    tMLScreen::m_sScreenW = 640;
    tMLScreen::m_sScreenH = 480;
    MakeBoxes();
    tMLBaseControl* pButton = Styled("button", m_pScreen->GetRoot());
    // Long texts ask for a third of their width in the default font, at most 300; with no font loaded the font
    // module counts 8 a character.
    struct tCase
    {
        size_t Length;
        bool MultiLine;
        // 40 and 41 are the two sides of the limit between the plain and the multi-line box. 41
        // characters measure 328, a third of which is 109 in whole numbers; 200 measure 1600,
        // whose third, 533, is cut to 300. The plain box keeps an initial width of 0.
        short MinWidth;
    } const cases[] = {{40, false, 0}, {41, true, 41 * 8 / 3}, {1, false, 0}, {200, true, 300}};
    for (const tCase& c : cases)
    {
        const std::string text(c.Length, 'x');
        SetSubText(pButton, text.c_str());
        m_pScreen->OpenToolTip(pButton);
        ASSERT_TRUE(tMLScreen::GetToolTipOpen()) << c.Length;
        // The tip counts as an open menu, and the newest one has the highest index: with only the
        // tip open the count is 1 and the index 0.
        EXPECT_EQ(tMLScreen::GetOpenMenu(tMLScreen::GetNumMenusOpen() - 1), c.MultiLine ? m_pBoxML : m_pBox)
            << c.Length;
        EXPECT_EQ((c.MultiLine ? m_pBoxML : m_pBox)->GetInitialWidth(), c.MinWidth) << c.Length;
        EXPECT_EQ(GlobalTip(), text) << c.Length;
        EXPECT_EQ(m_pScreen->GetHighlighted(0), nullptr) << "a tool tip takes no highlight";
        EXPECT_TRUE(g_TipSounds.empty()) << "opens silently";
        m_pScreen->CloseToolTip();
        EXPECT_FALSE(tMLScreen::GetToolTipOpen());
        EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 0);
    }
    tMLScreen::m_sScreenW = savedW;
    tMLScreen::m_sScreenH = savedH;
}

TEST_F(MLToolTipTest, ClosingPutsBackTheScreensResetTexts)
{
    MakeBoxes();
    tMLBaseControl* pButton = Styled("button", m_pScreen->GetRoot());
    // No main text table is set in this test, so the reset text is expected back exactly as given.
    m_pScreen->SetResetToolTip("choose a song");
    SetSubText(pButton, "sing it");
    m_pScreen->OpenToolTip(pButton);
    m_pScreen->CloseToolTip();
    EXPECT_EQ(GlobalTip(), "choose a song");

    // An empty sub text opens nothing and shows the reset text.
    SetSubText(pButton, "");
    m_pScreen->OpenToolTip(pButton);
    EXPECT_FALSE(tMLScreen::GetToolTipOpen());
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 0);
    EXPECT_EQ(GlobalTip(), "choose a song");
}

// The reset text is an ID of the screens' main text table: closing puts back its message.
TEST_F(MLToolTipTest, ClosingLooksTheResetTextsUpInTheMainTable)
{
    tTempDataRoot root;
    static const char s_Entries[] = "ID_CHOOSE:Choose a song\0ID_MENU:Main menu"; // NUL-separated "ID:text"
    // The explicit size keeps the NULs inside the string; building it from the pointer alone would
    // stop after "song". sizeof also counts the literal's final NUL, so the second entry is
    // terminated too: 42 bytes in all.
    root.Write("tips.txt", std::string(s_Entries, sizeof s_Entries));
    tZQText tips("tips.txt");
    tMLScreen::SetMainText(&tips);
    MakeBoxes();
    tMLBaseControl* pButton = Styled("button", m_pScreen->GetRoot());
    m_pScreen->SetResetToolTip("ID_CHOOSE");
    SetSubText(pButton, "sing it");
    m_pScreen->OpenToolTip(pButton);
    m_pScreen->CloseToolTip();
    // The table is a local object, so the screens must let go of it before it is destroyed. The
    // check below still finds the message, since closing the tip had already looked it up.
    tMLScreen::SetMainText(nullptr);
    EXPECT_EQ(GlobalTip(), "Choose a song");
}

TEST_F(MLToolTipTest, TheStoredTextOutlivesItsControl)
{
    // No box: the text still goes to the global store, which keeps it after the control has gone.
    tMLBaseControl* pButton = new tMLBaseControl("shortlived", tMLBaseControl::CTRLTYPE_BASE, true);
    pButton->SetStyle(m_pStyle, false);
    const std::string text(400, 'y');
    SetSubText(pButton, text.c_str());
    m_pScreen->OpenToolTip(pButton);
    EXPECT_FALSE(tMLScreen::GetToolTipOpen()) << "no box to open";
    pButton->Release();
    const std::string kept = GlobalTip();
    EXPECT_EQ(kept, text.substr(0, kept.size())) << "a copy, cut to its room";
    // The prefix check above would also pass for an empty string, so a lower bound is needed. The
    // exact capacity of the store is left open.
    EXPECT_GE(kept.size(), 200u);
}

TEST_F(MLToolTipTest, ATipClosesAfterTenSecondsOrWhenTheHighlightMovesOn)
{
    MakeBoxes();
    tMLBaseControl* pButton = Styled("button", m_pScreen->GetRoot());
    tMLBaseControl* pOther = Styled("other", m_pScreen->GetRoot());
    // Replaces the style that Styled gave: without a style accepting the highlight, the tip could
    // close because the highlight left the button, whatever the case meant to test.
    pButton->SetStyle(m_pButtonStyle, false);
    pOther->SetStyle(m_pButtonStyle, false);
    SetSubText(pButton, "tip");
    struct tCase
    {
        const char* pWhat;
        uint32_t After;
        bool MoveOn;
        bool Open;
    } const cases[] = {{"within its time", 9000, false, true},
                       {"after its time", 10001, false, false},
                       {"highlight moved on", 10, true, false}};
    tMenuLib::Get().Update(16.0f); // the controllers take their menu users (which closes any tip) first
    for (const tCase& c : cases)
    {
        m_pScreen->SetHighlighted(0, pButton);
        m_pScreen->OpenToolTip(pButton);
        ASSERT_TRUE(tMLScreen::GetToolTipOpen()) << c.pWhat;
        if (c.MoveOn)
            m_pScreen->SetHighlighted(0, pOther);
        // The test clock moves on after the tip has opened, so the following update sees a tip of
        // exactly this age.
        g_MenuTestTime += c.After;
        tMenuLib::Get().Update(16.0f);
        EXPECT_EQ(tMLScreen::GetToolTipOpen(), c.Open) << c.pWhat;
        // The first case leaves its tip open, and the next must start without one. In the other
        // two the tip has already closed, so this also calls CloseToolTip with nothing open.
        m_pScreen->CloseToolTip();
    }
}

int g_CloseCalls;
void CountClose(long, tMLBaseControl*)
{
    ++g_CloseCalls;
}

TEST_F(MLToolTipTest, TheMenuLevelsCloseFunctionRunsWhenTheTipCloses)
{
    MakeBoxes();
    tMLBaseControl* pButton = Styled("button", m_pScreen->GetRoot());
    SetSubText(pButton, "tip");
    // The counter is global and keeps its value between runs of the test, so it starts from zero
    // here.
    g_CloseCalls = 0;
    tMLScreen::SetMenuCloseFn(CountClose, false);
    m_pScreen->OpenToolTip(pButton);
    ASSERT_TRUE(tMLScreen::GetToolTipOpen());
    m_pScreen->CloseToolTip();
    EXPECT_EQ(g_CloseCalls, 1);
}

TEST_F(MLToolTipTest, AnAutomaticMenuStepsThroughItsItemsAndWraps)
{
    tMLBaseControl* pMenu = new tMLBaseControl("dropmenu", tMLBaseControl::CTRLTYPE_MENU, true);
    m_Owned.push_back(pMenu);
    std::vector<tMLBaseControl*> items;
    for (int i = 0; i < 3; ++i)
    {
        tMLBaseControl* pItem =
            new tMLBaseControl(("item" + std::to_string(i)).c_str(), tMLBaseControl::CTRLTYPE_MENUITEM, true);
        m_Owned.push_back(pItem);
        pItem->AddControlInside(pMenu);
        pItem->SetCheckable(true);
        pItem->SetRadioGroup(1);
        pItem->SetSelectFnParam(10 + i);
        items.push_back(pItem);
    }
    // The starting point for the cases below: the middle of the three items is checked.
    items[1]->SetCheckedWithoutDS(true);
    tDropDown* pDrop = new tDropDown("drop", pMenu);
    m_Owned.push_back(pDrop);

    struct tCase
    {
        long Dir;
        int Checked;
        const char* pSound;
    } const cases[] = {{1, 2, "TabsRight"}, {1, 0, "TabsRight"}, {-1, 2, "TabsLeft"}, {-1, 1, "TabsLeft"}};
    for (const tCase& c : cases)
    {
        g_TipSounds.clear();
        EXPECT_TRUE(m_pScreen->AutoMenu(0, pDrop, c.Dir, false, c.pSound));
        // All three items are checked, not just the new one, to show that the step also unchecks
        // the item it leaves.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(items[i]->GetChecked(), i == c.Checked) << c.Dir << " item " << i;
        EXPECT_EQ(g_TipSounds, std::vector<std::string>{c.pSound});
    }
    EXPECT_FALSE(m_pScreen->AutoMenu(0, pDrop, 1, true, nullptr)) << "no value control of the menu type";
    EXPECT_FALSE(m_pScreen->AutoMenu(0, m_pScreen->GetRoot(), 1, false, nullptr)) << "opens no menu";
    // Earlier asserts are dropped, so the one seen below can only come from the call with a
    // negative user, which must both assert and return false.
    m_Asserts.Clear();
    EXPECT_FALSE(m_pScreen->AutoMenu(-1, pDrop, 1, false, nullptr));
    EXPECT_TRUE(m_Asserts.Saw("User>=0"));
}

TEST_F(MLToolTipTest, AScreensGoToFunctionGoesThere)
{
    tMLScreen* pTarget = MakeScreen("target");
    for (bool open : {false, true})
    {
        tMLSelectFn* pFn = pTarget->GetGoToFunc(open);
        ASSERT_NE(pFn, nullptr);
        EXPECT_EQ(pTarget->GetGoToFunc(open), pFn) << "made once";
        // The screen's name is part of the function's name, with a different prefix for opening on
        // top and for going there. A substring search allows for further text around it.
        EXPECT_NE(std::strstr(pFn->GetName(), open ? "fsopentarget" : "fgototarget"), nullptr) << pFn->GetName();
        tMLBaseControl* pButton = MakeControl(open ? "opener" : "goer", m_pScreen->GetRoot());
        pButton->SetSelectFn(pFn);
        pButton->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
        // Calling the select function only asks for the change; the current screen is checked
        // after the pending go-to has been carried out.
        tMenuLib::Get().DoGoTo();
        EXPECT_EQ(tMLHistory::GetCurrentScreen(), pTarget);
        // A plain go-to drops the first screen, giving a negative index, while opening the target
        // as a sub-screen leaves it findable.
        EXPECT_EQ(tMenuLib::Get().GetScreenIndex(m_pScreen) >= 0, open) << "a sub-screen keeps the screen below";
        // Steps back from the target, so the second pass doesn't begin on the screen it is about
        // to open.
        tMLHistory::Prev(false, 1L, false);
        pButton->SetSelectFn(nullptr);
    }
}
} // namespace
