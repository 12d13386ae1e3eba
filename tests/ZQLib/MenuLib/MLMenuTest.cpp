// Pop-up menus (stripes, sub-menu styles, entry texts) and tab strips (first, normal and last tab styles).
#include "MenuLib/MLMenu.h"
#include "MLControlTestSupport.h"
#include "MenuLib/MLAttributes.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLDataType.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLTable.h"

#include <cstring>

namespace
{
// A control whose select function opens the given control as its menu.
class tOpener : public tMLBaseControl
{
  public:
    tOpener(const char* pName, tMLBaseControl* pMenu) : tMLBaseControl(pName, CTRLTYPE_BUTTON, true), m_pMenu(pMenu) {}
    tMLBaseControl* OpensAMenu() override { return m_pMenu; }

  private:
    tMLBaseControl* m_pMenu;
};

class MLMenuTest : public tControlTest
{
  protected:
    void SetUp() override
    {
        tControlTest::SetUp();
        for (size_t i = 0; i < std::size(m_Item); ++i)
        {
            m_Item[i] = new tMLStyle(("Item" + std::to_string(i)).c_str(), "", false, 1, 60);
            m_Item[i]->IncRef();
        }
    }
    void TearDown() override
    {
        tControlTest::TearDown();
        for (tMLStyle*& p : m_Item)
        {
            if (p != nullptr)
                p->Release();
            p = nullptr;
        }
    }
    // The styles a menu or strip takes over, each with a reference of its own.
    std::vector<tMLStyle*> Given(std::vector<tMLStyle*> Styles)
    {
        for (tMLStyle* p : Styles)
            p->IncRef();
        return Styles;
    }
    template <class T> T* Own(T* p)
    {
        m_Owned.push_back(p);
        return p;
    }
    static void SetText(tMLBaseControl* p, const char* pText)
    {
        p->EnsureDataLargeEnough(32, 0, false, false);
        std::strcpy(p->GetText(), pText);
    }
    // item, item with sub-menu, alternative, alternative with sub-menu, separator
    tMLStyle* m_Item[5] = {};
};

TEST_F(MLMenuTest, VisibleItemsAlternateTheirStylesAndSubMenusTakeTheSubVariants)
{
    struct
    {
        bool alternatives;
        std::vector<int> expected; // style index per item A, B, C, D
    } const cases[] = {
        {true, {0, 2, 2, 1}}, {false, {0, 0, 0, 1}}, // without the alternative styles the stripes look the same
    };
    for (const auto& c : cases)
    {
        std::vector<tMLStyle*> styles = Given({m_Item[0], m_Item[1], c.alternatives ? m_Item[2] : m_Item[0],
                                               c.alternatives ? m_Item[3] : m_Item[1], m_Item[4]});
        tMLMenu* pMenu = Own(new tMLMenu(c.alternatives ? "Menu1" : "Menu2", m_Styles[0], styles.data()));
        std::vector<tMLMenuItem*> items;
        for (const char* pName : {"A", "B", "Sep", "C", "D"})
        {
            const std::string name = std::string(pName) + (c.alternatives ? "1" : "2");
            tMLBaseControl* p = pName[0] == 'S' ? pMenu->AddSeperator(name.c_str()) : pMenu->AddItem(name.c_str());
            m_Owned.push_back(p);
            ASSERT_TRUE(p->AddControlInside(pMenu));
            if (pName[0] != 'S')
                items.push_back(static_cast<tMLMenuItem*>(p));
            else
                EXPECT_EQ(p->GetStyle(), m_Item[4]);
        }
        EXPECT_EQ(items[0]->GetStyle(), m_Item[1]) << "a new first item takes the style at index 1 until laid out";
        items[1]->SetVisible(false);
        tMLBaseControl* pSub = MakeControl(c.alternatives ? "SubMenu1" : "SubMenu2");
        pSub->IncRef();
        items[3]->SetSubMenu(pSub);
        pMenu->CalcMinHorizontalSize();
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i]->GetStyle(), m_Item[c.expected[i]])
                << "item " << i << " alternatives " << c.alternatives;
        EXPECT_EQ(tMLMenu::GetCurrentStyles(), nullptr) << "restored after the layout";
        for (tMLBaseControl* p : items)
            p->Unlink();
        pMenu->Unlink();
    }
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

TEST_F(MLMenuTest, AnItemLaidOutOutsideItsMenuKeepsItsStyle)
{
    tMLMenuItem* pItem = Own(new tMLMenuItem("Lone", m_Item[0], nullptr));
    pItem->ChooseStyle();
    EXPECT_EQ(pItem->GetStyle(), m_Item[0]);
    EXPECT_TRUE(m_Asserts.Saw("Invalid Pointer 'tMLMenu::m_ppCurrentStyles' = 0x00000000"));
}

TEST_F(MLMenuTest, MenuEnumGivesTheTextOfTheItemWhoseRowMatches)
{
    std::vector<tMLStyle*> styles = Given({m_Item[0], m_Item[1], m_Item[2], m_Item[3], m_Item[4]});
    tMLMenu* pMenu = Own(new tMLMenu("Menu", m_Styles[0], styles.data()));
    const char* texts[] = {"One", "Three", "Five"};
    const int32_t params[] = {1, 3, 5};
    std::vector<tMLBaseControl*> items;
    for (int i = 0; i < 3; ++i)
    {
        tMLBaseControl* p = Own(pMenu->AddItem(texts[i]));
        ASSERT_TRUE(p->AddControlInside(pMenu));
        SetText(p, texts[i]);
        p->SetSelectFnParam(params[i]);
        items.push_back(p);
    }
    struct
    {
        long value;
        const char* text;
    } const cases[] = {{3, "Three"}, {4, ""}, {1, "One"}, {5, "Five"}};
    for (const auto& c : cases)
        EXPECT_STREQ(pMenu->GetMenuEnum(c.value), c.text) << c.value;
    items[1]->SetVisible("false");
    EXPECT_STREQ(pMenu->GetMenuEnum(3), "") << "hidden items are not entries";

    EXPECT_STREQ(pMenu->GetMenuEnum(), "") << "nothing checked";
    items[2]->SetCheckedWithoutDS(true);
    EXPECT_STREQ(pMenu->GetMenuEnum(), "Five");
    EXPECT_EQ(pMenu->FindCheckedMenuItem(), items[2]);

    // A control that opens the menu shows the entry of its bound value, or the checked entry without a value.
    tOpener* pOpener = Own(new tOpener("Opener", pMenu));
    tMLDS* pStore = nullptr;
    tZQVars::tVar* pVar = nullptr;
    ASSERT_NE(tMLBaseControl::FindVar("Store/Int", &pStore, &pVar), nullptr);
    EXPECT_TRUE(pOpener->SetTextFromMenu());
    EXPECT_STREQ(pOpener->GetText(), "Five");
    pOpener->SetVariable(pVar, pStore);
    SetInt(1);
    EXPECT_TRUE(pOpener->SetTextFromMenu());
    EXPECT_STREQ(pOpener->GetText(), "One");
    tOpener* pNotAMenu = Own(new tOpener("NotAMenu", items[0]));
    SetText(pNotAMenu, "old");
    EXPECT_TRUE(pNotAMenu->SetTextFromMenu());
    EXPECT_STREQ(pNotAMenu->GetText(), "") << "a control that is not a menu has no entries";

    std::vector<tMLStyle*> none(5, nullptr);
    tMLMenu* pEmpty = Own(new tMLMenu("Empty", m_Styles[0], none.data()));
    EXPECT_STREQ(pEmpty->GetMenuEnum(1), "");
}

TEST_F(MLMenuTest, MenuEnumReadsTheItemOfATableRowByTheRowsItem)
{
    std::vector<tMLStyle*> styles = Given({m_Item[0], m_Item[1], m_Item[2], m_Item[3], m_Item[4]});
    tMLMenu* pMenu = Own(new tMLMenu("Menu", m_Styles[0], styles.data()));
    tMLTable* pTable = Own(new tMLTable("Table", nullptr));
    ASSERT_TRUE(pTable->AddControlInside(pMenu));
    const int32_t rowItems[] = {7, 9};
    for (int i = 0; i < 2; ++i)
    {
        tMLTableR* pRow = Own(new tMLTableR(("Row" + std::to_string(i)).c_str(), nullptr));
        ASSERT_TRUE(pRow->AddControlInside(pTable));
        m_pStore->IncRef();
        pRow->SetVariable(nullptr, m_pStore);
        pRow->SetSelectFnParam(rowItems[i]);
        tMLBaseControl* pItem = Own(pMenu->AddItem(("Item" + std::to_string(i)).c_str()));
        ASSERT_TRUE(pItem->AddControlInside(pRow));
        SetText(pItem, i == 0 ? "Seven" : "Nine");
        pItem->SetSelectFnParam(0);
    }
    EXPECT_STREQ(pMenu->GetMenuEnum(9), "Nine");
    EXPECT_STREQ(pMenu->GetMenuEnum(0), "") << "the row's item decides, not the item's own parameter";
}

TEST_F(MLMenuTest, TheFirstAndLastVisibleTabsTakeTheirStyles)
{
    std::vector<tMLStyle*> styles = Given({m_Item[0], m_Item[1], m_Item[2]});
    tMLTabContainer* pStrip = Own(new tMLTabContainer("Strip", m_Styles[0], styles.data()));
    EXPECT_EQ(pStrip->GetInitialWidth(), -100);
    std::vector<tMLTab*> tabs;
    for (const char* pName : {"T1", "T2", "T3", "T4"})
    {
        tabs.push_back(Own(new tMLTab(pName, m_Styles[1])));
        ASSERT_TRUE(tabs.back()->AddControlInside(pStrip));
        EXPECT_EQ(tabs.back()->GetInitialWidth(), -1);
    }
    // A layout finds the first and last visible tabs; the next draw restyles them.
    auto layOutAndDraw = [&]
    {
        pStrip->SetVerticalPosition();
        pStrip->Draw(nullptr, 255, 0xFFFFFFFF);
    };
    struct
    {
        std::vector<bool> visible;
        std::vector<tMLStyle*> styles;
    } const cases[] = {
        {{false, true, true, false}, {m_Item[1], m_Item[0], m_Item[2], m_Item[1]}},
        {{false, true, true, true}, {m_Item[1], m_Item[0], m_Item[1], m_Item[2]}},
        {{false, false, true, false}, {m_Item[1], m_Item[1], m_Item[0], m_Item[1]}}, // a single tab is first
    };
    for (const auto& c : cases)
    {
        for (size_t i = 0; i < tabs.size(); ++i)
            tabs[i]->SetVisible(static_cast<bool>(c.visible[i]));
        layOutAndDraw();
        for (size_t i = 0; i < tabs.size(); ++i)
        {
            EXPECT_EQ(tabs[i]->GetStyle(), c.styles[i]) << "tab " << i;
            EXPECT_EQ(tabs[i]->GetInitialWidth(), -100) << "the width of the last layout is kept";
        }
    }
    EXPECT_EQ(tMLTabContainer::GetParsing(), nullptr);

    // Outside a strip a tab keeps its style.
    tMLTab* pLone = Own(new tMLTab("Lone", m_Styles[2]));
    pLone->NoteLaidOut();
    pLone->ChooseStyle();
    EXPECT_EQ(pLone->GetStyle(), m_Styles[2]);
}

TEST_F(MLMenuTest, ACopiedStripHasTheSameStylesWithReferencesOfItsOwn)
{
    std::vector<tMLStyle*> styles = Given({m_Item[0], m_Item[1], m_Item[2]});
    tMLTabContainer* pStrip = Own(new tMLTabContainer("Strip", m_Styles[0], styles.data()));
    const int32_t before = m_Item[0]->GetReferenceCount();
    tMLBaseControl* pCopy = pStrip->Copy("", "_copy", false, nullptr);
    ASSERT_EQ(pCopy->GetCtrlType(), tMLBaseControl::CTRLTYPE_TABCONTAINER);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<tMLTabContainer*>(pCopy)->GetTabStyle(static_cast<tMLTabContainer::tStyleIndex>(i)),
                  m_Item[i]);
    pCopy->Release();
    EXPECT_EQ(m_Item[0]->GetReferenceCount(), before);
    EXPECT_EQ(pStrip->GetTabStyle(tMLTabContainer::STYLE_FIRST), m_Item[0]);

    std::vector<tMLStyle*> menuStyles = Given({m_Item[0], m_Item[1], m_Item[2], m_Item[3], m_Item[4]});
    tMLMenu* pMenu = Own(new tMLMenu("Menu", m_Styles[0], menuStyles.data()));
    const int32_t menuBefore = m_Item[4]->GetReferenceCount();
    tMLBaseControl* pMenuCopy = pMenu->Copy("", "_copy", false, nullptr);
    EXPECT_EQ(static_cast<tMLMenu*>(pMenuCopy)->GetItemStyle(tMLMenu::STYLE_SEPERATOR), m_Item[4]);
    pMenuCopy->Release();
    EXPECT_EQ(m_Item[4]->GetReferenceCount(), menuBefore);
}
void GameFn(tMLBaseControl*, tMLBaseControl*, tAction, long, void*) {}

// A control opens the menu its layout names with "FMenu" or "FOpen"; any other select function opens none, whatever
// its data.
TEST_F(MLMenuTest, AControlOpensTheMenuOfItsMenuFunction)
{
    MLBuiltIn_CreateFunctions();
    std::vector<tMLStyle*> styles = Given({m_Item[0], m_Item[1], m_Item[2], m_Item[3], m_Item[4]});
    tMLMenu* pMenu = Own(new tMLMenu("Drop", m_Styles[0], styles.data()));
    static int s_GameData = 0x7FFFFFFF; // no asset: never to be read as one
    tMLSelectFn* pGame = tMLSelectFn::Create("GameFn", GameFn);
    ASSERT_NE(pGame, nullptr);
    pGame->SetData(&s_GameData);
    m_Owned.push_back(pGame);
    struct
    {
        const char* fn; // null for none
        bool opens;
    } const cases[] = {
        {"FMenuDrop", true}, {"FOpenDrop", true}, {"//MenuLib/FSortColumn", false}, {"GameFn", false}, {nullptr, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fn != nullptr ? c.fn : "none");
        tMLBaseControl* pControl = MakeControl((std::string("Opener ") + (c.fn != nullptr ? c.fn : "none")).c_str());
        if (c.fn != nullptr)
            MLAttributes_Apply(pControl, "SelectFn", c.fn);
        EXPECT_EQ(pControl->OpensAMenu(), c.opens ? pMenu : nullptr);
    }
    // An item whose function opens a menu is styled as an item with a sub-menu.
    tMLMenuItem* pItem = static_cast<tMLMenuItem*>(Own(pMenu->AddItem("Sub")));
    ASSERT_TRUE(pItem->AddControlInside(pMenu));
    MLAttributes_Apply(pItem, "SelectFn", "FMenuDrop");
    EXPECT_EQ(pItem->GetSubMenu(), pMenu);
    pMenu->CalcMinHorizontalSize();
    EXPECT_EQ(pItem->GetStyle(), m_Item[1]);
}

// A menu item whose select function opens the given menu.
class tItemOpener : public tMLMenuItem
{
  public:
    tItemOpener(const char* pName, tMLBaseControl* pMenu) : tMLMenuItem(pName), m_pMenu(pMenu) {}
    tMLBaseControl* OpensAMenu() override { return m_pMenu; }

  private:
    tMLBaseControl* m_pMenu;
};

// A store of one item, for a row of a table to stand for.
class tOneItem : public tMLDS
{
  public:
    tOneItem() : tMLDS("OneItem", true) {}
    long GetNumIndices(long) override { return 1; }
};

// A screen with drop-downs. "Inner" has the entries 1, 3 and 5; "Chooser" on the screen opens it and shows the
// store's "Vis" through it. "Opener" on the screen shows "Int" through "Outer", whose entry is a table's row of item
// 7 holding "Pick", which opens "Inner" too and shows "Arr".
class MLDropDownTest : public MLMenuTest
{
  protected:
    void SetUp() override
    {
        MLMenuTest::SetUp();
        for (int i = 0; i < 4; ++i)
            m_Item[i]->SetAcceptHighlight(true);
        m_pScreen = MakeScreen("drops", false);
        // A screen's controls live in its own group.
        tZQAssetPool::SetGroup(tZQAssetPool::CreateGroup("//MLTest/drops", true));
        m_pScreen->SetRoot(MakeControl("drops_root"));
        m_pScreen->GetRoot()->SetStyle(m_Styles[0], false);
        tMenuLib::Get().SetCurrentUser(0, 0);
        tMenuLib::Get().GoTo(m_pScreen, 0, false);
        tMenuLib::Get().DoGoTo();

        m_pInner = MakeMenu("Inner");
        for (int32_t param : {1, 3, 5})
        {
            tMLBaseControl* pItem = Own(m_pInner->AddItem(("Inner" + std::to_string(param)).c_str()));
            ASSERT_TRUE(pItem->AddControlInside(m_pInner));
            SetText(pItem, param == 1 ? "One" : param == 3 ? "Three" : "Five");
            pItem->SetSelectFnParam(param);
        }
        m_pChooser = Own(new tOpener("Chooser", m_pInner));
        ASSERT_TRUE(m_pChooser->AddControlInside(m_pScreen->GetRoot()));
        Show(m_pChooser, "Vis");

        m_pOuter = MakeMenu("Outer");
        tMLTable* pTable = Own(new tMLTable("Rows", m_Styles[0]));
        ASSERT_TRUE(pTable->AddControlInside(m_pOuter));
        pTable->SetRepeat(1, 7);
        tMLTableR* pRow = Own(new tMLTableR("Row", m_Styles[0]));
        ASSERT_TRUE(pRow->AddControlInside(pTable));
        m_pOneItem = Own(new tOneItem);
        m_pOneItem->IncRef();
        pRow->SetVariable(nullptr, m_pOneItem);
        m_pPick = Own(new tItemOpener("Pick", m_pInner));
        ASSERT_TRUE(m_pPick->AddControlInside(pRow));
        Show(m_pPick, "Arr");
        m_pOpener = Own(new tOpener("Opener", m_pOuter));
        ASSERT_TRUE(m_pOpener->AddControlInside(m_pScreen->GetRoot()));
        Show(m_pOpener, "Int");
        m_Asserts.Clear();
    }
    void TearDown() override
    {
        tMLScreen::ResetClassState();
        if (m_pOuter != nullptr)
            m_pOuter->GetChild()->ReleaseResources();
        MLMenuTest::TearDown();
    }
    tMLMenu* MakeMenu(const char* pName)
    {
        std::vector<tMLStyle*> styles = Given({m_Item[0], m_Item[1], m_Item[2], m_Item[3], m_Item[4]});
        return Own(new tMLMenu(pName, m_Styles[0], styles.data()));
    }
    // The control shows the store's variable through the menu it opens.
    void Show(tMLBaseControl* pControl, const char* pVar)
    {
        pControl->SetStyle(m_Item[0], false);
        pControl->SetDataType(tMLDataType::Find("menu"));
        ASSERT_NE(Var(pVar), nullptr);
        m_pStore->IncRef();
        pControl->SetVariable(Var(pVar), m_pStore);
    }
    int32_t Vis() { return m_pStore->GetInteger(VAR_VIS); }
    int32_t Arr() { return Var("Arr")->GetInteger(Values(), 0); }

    tMLScreen* m_pScreen = nullptr;
    tMLMenu* m_pInner = nullptr;
    tMLMenu* m_pOuter = nullptr;
    tOneItem* m_pOneItem = nullptr;
    tOpener* m_pChooser = nullptr;
    tItemOpener* m_pPick = nullptr;
    tOpener* m_pOpener = nullptr;
};

// Choosing an entry of a drop-down closes the menu and gives the entry's value to the control that opened it: its
// variable takes the value and its text shows the entry.
TEST_F(MLDropDownTest, TheOpenerOfAClosedDropDownTakesTheValueAndShowsItsEntry)
{
    struct
    {
        const char* name;
        bool setValue;
        bool plainMenu;       // the menu is a plain control, not a drop-down menu
        bool highlightInside; // user 0's highlight is in the menu, and so returns to the opener
        int32_t value, expected;
        const char* text;
    } const cases[] = {
        {"chosen", true, false, true, 3, 3, "Three"},
        {"another", true, false, true, 1, 1, "One"},
        {"no value", false, false, true, 5, 0, ""},
        {"plain menu", true, true, true, 5, 0, ""},
        // The highlight is elsewhere, on a control that shows no menu value: nothing is written.
        {"highlight outside", true, false, false, 5, 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_pStore->SetInteger(VAR_VIS, 0);
        SetText(m_pChooser, "");
        tMLBaseControl* pMenu = m_pInner;
        if (c.plainMenu)
        {
            pMenu = MakeControl((std::string("Plain ") + c.name).c_str());
            pMenu->SetStyle(m_Styles[0], false);
            MakeControl((std::string("PlainItem ") + c.name).c_str(), pMenu)->SetStyle(m_Item[0], false);
        }
        m_pScreen->SetHighlighted(0, m_pChooser);
        m_pScreen->OpenMenu(0, pMenu, m_pChooser, -1, nullptr, 0);
        ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 1);
        ASSERT_EQ(m_pScreen->GetHighlighted(0)->GetRoot(), pMenu);
        if (!c.highlightInside)
            m_pScreen->SetHighlighted(0, m_pScreen->GetRoot());
        m_pScreen->RemoveUpdate(tMLScreen::UPDATE_TEXTANDPOSITIONONEFRAME);
        m_pScreen->CloseMenu(true, c.setValue, c.value, true);
        EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 0);
        EXPECT_EQ(Vis(), c.expected);
        EXPECT_STREQ(m_pChooser->GetText(), c.text);
        EXPECT_EQ(m_pScreen->GetUpdate(tMLScreen::UPDATE_TEXTONEFRAME), c.expected != 0) << "the new text is laid out";
    }
    EXPECT_EQ(Int(), 0) << "no other opener is touched";
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

// Choosing, with the pad, an entry of a drop-down that lies in a table's item row gives the opener the row's item,
// not the entry's own select parameter.
TEST_F(MLDropDownTest, ChoosingAnEntryInAnItemRowGivesTheOpenerTheRowsItem)
{
    tMLMenu* pRowed = MakeMenu("Rowed");
    tMLTable* pTable = Own(new tMLTable("RowedRows", m_Styles[0]));
    ASSERT_TRUE(pTable->AddControlInside(pRowed));
    pTable->SetRepeat(1, 9);
    tMLTableR* pRow = Own(new tMLTableR("RowedRow", m_Styles[0]));
    ASSERT_TRUE(pRow->AddControlInside(pTable));
    m_pOneItem->IncRef();
    pRow->SetVariable(nullptr, m_pOneItem);
    tMLBaseControl* pEntry = Own(new tMLMenuItem("RowedEntry"));
    ASSERT_TRUE(pEntry->AddControlInside(pRow));
    pEntry->SetStyle(m_Item[0], false);
    pEntry->SetSelectFnParam(2);
    tOpener* pOpener = Own(new tOpener("RowedOpener", pRowed));
    ASSERT_TRUE(pOpener->AddControlInside(m_pScreen->GetRoot()));
    Show(pOpener, "Vis");
    m_pStore->SetInteger(VAR_VIS, 0);

    m_pScreen->SetHighlighted(0, pOpener);
    m_pScreen->OpenMenu(0, pRowed, pOpener, -1, nullptr, 0);
    m_pScreen->SetHighlighted(0, pEntry);
    for (uint32_t buttons : {0x400000u, 0u})
    {
        m_pInput->User(0).Hold(buttons);
        g_MenuTestTime += 26;
        tMenuLib::Get().Update(26.0f);
    }
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 0);
    EXPECT_EQ(Vis(), 9) << "the row's item";
}

// A drop-down opened from the entry of another drop-down whose entry is a table's item row: closing both gives the
// inner opener the chosen value and the outer opener the item of the inner opener's row, whose entry now shows the
// inner choice. Closing the inner menu alone leaves the outer opener as it was.
TEST_F(MLDropDownTest, InsideADataStoreRowTheRowsItemGoesToTheOpenerOfTheMenuBelow)
{
    struct
    {
        bool all;
        int32_t value;
        int32_t arr, integer;
        const char* pick;
        const char* opener;
    } const cases[] = {
        {true, 5, 5, 7, "Five", "Five"},
        {true, 3, 3, 7, "Three", "Three"},
        {false, 1, 1, 0, "One", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.all << " " << c.value);
        SetInt(0);
        SetText(m_pOpener, "");
        m_pScreen->SetHighlighted(0, m_pOpener);
        m_pScreen->OpenMenu(0, m_pOuter, m_pOpener, -1, nullptr, 0);
        m_pScreen->SetHighlighted(0, m_pPick);
        m_pScreen->OpenMenu(0, m_pInner, m_pPick, -1, nullptr, 0);
        ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 2);
        m_pScreen->CloseMenu(c.all, true, c.value, true);
        EXPECT_EQ(tMLScreen::GetNumMenusOpen(), c.all ? 0 : 1);
        EXPECT_EQ(Arr(), c.arr);
        EXPECT_STREQ(m_pPick->GetText(), c.pick);
        EXPECT_EQ(Int(), c.integer) << "the row's item";
        EXPECT_STREQ(m_pOpener->GetText(), c.opener);
        EXPECT_EQ(m_pScreen->GetHighlighted(0), c.all ? static_cast<tMLBaseControl*>(m_pOpener) : m_pPick);
        m_pScreen->CloseMenu(true, false, 0, true);
    }
    EXPECT_TRUE(m_Asserts.Messages().empty());
}
} // namespace
