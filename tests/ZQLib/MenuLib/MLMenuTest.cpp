// Pop-up menus (stripes, sub-menu styles, entry texts) and tab strips (first, normal and last tab styles).
#include "MenuLib/MLMenu.h"
#include "MLControlTestSupport.h"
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
} // namespace
