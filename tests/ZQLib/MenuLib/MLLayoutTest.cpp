// The layout reader's control tree: control tags and their registry, repeat, copies, templates and defines around
// controls, the common attributes and bindings, styles and animations named before their definition, the
// resource tags (localised asset names, load percentages, screens loaded from a layout) and the demo layouts.
#include "MenuLib/MLLayout.h"
#include "MLControlTestSupport.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLControl3.h"
#include "MenuLib/MLHooks.h"
#include "MenuLib/MLKeyboard.h"
#include "MenuLib/MLLayoutTags.h"
#include "MenuLib/MLMenu.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLTable.h"
#include "MenuLib/MLVideo.h"
#include "ZQText/ZQText.h"
#include "tests/ZQLib/ZQText/DatBuilder.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldVolumes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Writes small layouts into a temporary data root, reads them with the layout reader and checks
// the control tree, the controls' fields and the collected reports. Most tests are tables: a row's
// body is wrapped by MenuLib or MenuLibS, Load reads it under the screen "s", Shape turns the tree
// into a string, and NewGroup throws the row's assets away so that names can be used again.
// Look-ups through Ctrl give borrowed pointers that last no longer than that group. The reader's
// poll function, percentage window, text budget, cache and defines are static, so tests that
// change them have to put them back.
class MLLayoutTest : public tControlTest
{
  protected:
    void SetUp() override
    {
        tControlTest::SetUp();
        // Comes after the base set-up; the poll function and the percentage window are then set to
        // known values because they are static and an earlier test may have changed them.
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        tMLXML::SetLoadPercentWindow(0, 100);
    }
    void TearDown() override
    {
        // The cache, the defines and the names still waiting for a definition belong to the
        // reader's static state and outlive a loader, so they are dropped before the controls and
        // groups are.
        tMLXML::ReleaseCache();
        tMLXML::tDefine::ReleaseAll();
        tMLXML::ReportPlaceHolders();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        ReleaseControls();
        tControlTest::TearDown();
    }

    // A fresh group for the next case of a table.
    void NewGroup()
    {
        // Works from the users to the used: controls first, then the assets the test holds, then
        // the group they lived in.
        ReleaseControls();
        for (tZQAsset* p : m_Owned)
            p->Release();
        // Emptied so that the same assets are not released a second time later.
        m_Owned.clear();
        // The current group is moved to the root first, so that the group about to be dropped is
        // not the current one.
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        DropAssetGroup("//MLTest");
        m_pGroup = tZQAssetPool::CreateGroup("//MLTest", true);
        // The store and the screen went with the old group. With m_pScreen null the next Load
        // makes a new screen; a row that binds to the store can't follow a NewGroup.
        m_pStore = nullptr;
        m_pScreen = nullptr;
    }

    // Reads a layout into the test's group, under a screen named "s" without a root.
    bool Load(const std::string& text, const char* pName = "Screens/s.xml")
    {
        m_Root.Write(pName, text);
        // The screen is kept until NewGroup, so a second Load within a test reads another layout
        // into the same screen and adds to what is there.
        if (m_pScreen == nullptr)
            m_pScreen = MakeScreen("s", false);
        tMLLayoutLoader loader;
        // Many tests of bad layouts ignore this result and look at the reports and the tree
        // instead.
        return loader.Load(pName, false, nullptr, m_pScreen);
    }

    static tMLBaseControl* Ctrl(const char* pName)
    {
        // Looks up without creating, so null means that the layout did not build the control.
        tMLBaseControl* p = tMLBaseControl::Find(pName, false);
        // The look-up's reference goes straight back and the caller gets a borrowed pointer. It is
        // DecRef and not Release, so that looking at a control does not let it go for good.
        if (p != nullptr)
            p->DecRef();
        return p;
    }

    // "name(child,child(grandchild))".
    static std::string Shape(const tMLBaseControl* p)
    {
        // A missing root shows as "-" in a failed comparison instead of crashing the test.
        if (p == nullptr)
            return "-";
        std::string s = p->GetName();
        if (p->GetChild() != nullptr)
        {
            s += "(";
            // Children are written in sibling order, with a comma before each but the first, so
            // that a tree with a holding b, and then d, reads "croot(a(b),d)". Both membership and
            // order are checked by one string comparison.
            for (const tMLBaseControl* c = p->GetChild(); c != nullptr; c = c->GetNext())
                s += (c == p->GetChild() ? "" : ",") + Shape(c);
            s += ")";
        }
        return s;
    }

    // The data directory that the reader's file names are resolved in during a test.
    tTempDataRoot m_Root;
    tMLScreen* m_pScreen = nullptr;
};

std::string MenuLib(const std::string& body)
{
    // The root element every layout here is wrapped in; the body begins on a line of its own.
    return "<MenuLib>\n" + body + "\n</MenuLib>\n";
}

// With the style most cases use.
std::string MenuLibS(const std::string& body)
{
    return MenuLib("<style Id='S'/>" + body);
}

TEST_F(MLLayoutTest, ControlTagsBuildTheTree)
{
    struct tCase
    {
        const char* name;
        std::string body;
        const char* root;
        // Names appear in lower case, as the pool keeps them. Times counts the row already there:
        // Times='3' leaves x and y as they are and adds the rows [1:1] and [1:2].
        std::string shape;
    } cases[] = {
        {"nesting in document order",
         "<basectrl Id='croot' Style='S'><basectrl Id='a' Style='S'><basectrl Id='b' Style='S'>"
         "<basectrl Id='c' Style='S'/></basectrl></basectrl><basectrl Id='d' Style='S'/></basectrl>",
         "croot", "croot(a(b(c)),d)"},
        {"repeat copies every child of the parent, rows named [depth:row]",
         "<basectrl Id='croot' Style='S'><basectrl Id='x' Style='S'/><basectrl Id='y' Style='S'/>"
         "<repeat Times='3' Prefix='p'/></basectrl>",
         "croot", "croot(x,y,px[1:1],py[1:1],px[1:2],py[1:2])"},
        {"repeat once or never copies nothing",
         "<basectrl Id='croot' Style='S'><basectrl Id='x' Style='S'/><repeat Times='1'/>"
         "<repeat Times='0'/></basectrl>",
         "croot", "croot(x)"},
        {"repeat copies children with their children",
         "<basectrl Id='croot' Style='S'><basectrl Id='x' Style='S'><basectrl Id='z' Style='S'/>"
         "</basectrl><repeat Times='2'/></basectrl>",
         "croot", "croot(x(z),x[1:1](z[1:1]))"},
        {"copyctrl with a prefix copies the children",
         "<basectrl Id='croot' Style='S'><basectrl Id='src' Style='S'><basectrl Id='k' Style='S'/>"
         "</basectrl><copyctrl Id='dst' From='src' Prefix='c_'/></basectrl>",
         "croot", "croot(src(k),c_dst(c_k))"},
        {"templates and parameters build controls where used",
         "<template Id='T' Parameters='1'><basectrl Id='|pn|' Style='S'/></template>"
         "<basectrl Id='croot' Style='S'><usetemplate Id='T'><param Id='pn' Value='one'/></usetemplate>"
         "<usetemplate Id='T'><param Id='pn' Value='two'/></usetemplate></basectrl>",
         "croot", "croot(one,two)"},
        {"defines apply inside their body only",
         "<basectrl Id='croot' Style='S'><basectrl Id='a' Style='S'><define Id='N' Value='in'/>"
         "<basectrl Id='|N|' Style='S'/></basectrl><basectrl Id='after|N|' Style='S'/></basectrl>",
         "croot", "croot(a(in),after|n|)"},
        {"comments inside a body skip everything to commentend",
         "<commentstart/><basectrl Id='croot' Style='S'><basectrl Id='gone' Style='S'/><commentend/>"
         "<basectrl Id='kept' Style='S'/></basectrl>",
         "croot", "croot(kept)"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Load(MenuLibS(c.body)));
        EXPECT_EQ(Shape(Ctrl(c.root)), c.shape);
        // The body's outermost control has become the screen's root without the layout saying so.
        EXPECT_EQ(m_pScreen->GetRoot(), Ctrl("croot"));
        // Every case builds its own group.
        NewGroup();
        // Defines are not part of the asset group, so NewGroup doesn't remove them; one left over
        // would be put into the next row's text.
        tMLXML::tDefine::ReleaseAll();
    }
}

TEST_F(MLLayoutTest, MalformedControlTagsAreReportedAndReadOn)
{
    struct tCase
    {
        std::string body;
        const char* message;
        std::string shape;
    } cases[] = {
        {"<basectrl Id='croot' Style='S'><basectrl Style='S'/><basectrl Id='b' Style='S'/></basectrl>",
         "must contain an id attribute", "croot(b)"},
        {"<basectrl Id='croot' Style='S'><basectrl Id='a'/></basectrl>", "must contain a style attribute", "croot"},
        {"<basectrl Id='croot' Style='S'><frob/><basectrl Id='b' Style='S'/></basectrl>",
         "frob tag not supported inside a control (croot)", "croot(b)"},
        {"<frob/><basectrl Id='croot' Style='S'/>", "Unknown Tag 'frob'", "croot"},
        {"<basectrl Id='croot' Style='S'><trigger Id='t'/></basectrl>", "trigger only supported within control3",
         "croot"},
        {"<basectrl Id='croot' Style='S'><repeat Prefix='p'/></basectrl>", "must contain a Times attribute", "croot"},
        {"<basectrl Id='croot' Style='S'><copyctrl Id='c' From='nothing'/></basectrl>",
         "From control 'nothing' not found", "croot"},
        {"<basectrl Id='croot' Style='S'><copyctrl Id='c' From='croot' Prefix='x'/></basectrl>", "which contains it",
         "croot"},
        {"<basectrl Id='croot' Style='S'>stray text<basectrl Id='b' Style='S'/></basectrl>", "NULL pTag", "croot(b)"},
        {"<basectrl Id='croot' Style='S'><basectrl Id='b' Style='S'>", "NULL pTag", "croot(b)"},
        {"<basectrl Id='croot' Style='S'><breakpoint/></basectrl>", "Breakpoint reached", "croot"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.body);
        // The reports pile up in the fixture, so without this a row could pass on the message of
        // the row before.
        m_Asserts.Clear();
        Load(MenuLibS(c.body));
        // Compares a part of the report, which leaves the line numbers and the rest of the wording
        // free.
        EXPECT_TRUE(m_Asserts.Saw(c.message));
        EXPECT_EQ(Shape(Ctrl("croot")), c.shape);
        NewGroup();
    }

    // The body of a tag that is not understood is passed over: nothing in it is built, here or elsewhere.
    Load(MenuLibS("<frob><basectrl Id='orphan' Style='S'/></frob><basectrl Id='croot' Style='S'><frob>"
                  "<basectrl Id='orphan2' Style='S'/></frob><define Id='D' Value='1'><frob><basectrl Id='orphan3' "
                  "Style='S'/></frob></define></basectrl>"));
    // The three orphans stand at the top of the file, inside a control and inside a define's body,
    // the three places where an unknown tag can meet a control tag here.
    EXPECT_EQ(Shape(Ctrl("croot")), "croot");
    for (const char* name : {"orphan", "orphan2", "orphan3"})
        EXPECT_EQ(Ctrl(name), nullptr) << name;
}

// A repeat that would multiply without bound is cut, not followed.
TEST_F(MLLayoutTest, RepeatIsBounded)
{
    // The layout still loads: the count is cut to the limit and reported, and the copies up to the
    // limit are made.
    ASSERT_TRUE(Load(MenuLibS("<basectrl Id='croot' Style='S'><basectrl Id='x' Style='S'/>"
                              "<basectrl Id='y' Style='S'/><repeat Times='2000000000'/></basectrl>")));
    EXPECT_TRUE(m_Asserts.Saw("<Repeat> Times 2000000000 is more than"));
    long children = 0;
    for (const tMLBaseControl* c = Ctrl("croot")->GetChild(); c != nullptr; c = c->GetNext())
        ++children;
    // The two original children plus two for every permitted copy, hence the + 1.
    EXPECT_EQ(children, 2 * (tMLXML::MAXREPEATCOPIES + 1));

    // Rows of rows: the bound counts whole subtrees, and every repeat of the load shares one budget.
    NewGroup();
    m_Asserts.Clear();
    // The inner repeat gives 'a' sixty children, so one copy of it is 61 controls. Times='70' asks
    // for 69 copies, 69 * 61 = 4209 controls, which is over the 4096 allowed to one repeat. The
    // four repeats after it then draw on what the load has left.
    ASSERT_TRUE(Load(MenuLibS("<basectrl Id='croot' Style='S'><basectrl Id='a' Style='S'><basectrl Id='b' Style='S'/>"
                              "<repeat Times='60'/></basectrl><repeat Times='70'/><repeat Times='1000'/>"
                              "<repeat Times='1000'/><repeat Times='1000'/><repeat Times='1000'/></basectrl>")));
    EXPECT_TRUE(m_Asserts.Saw("<Repeat> of 61 controls 69 times would make more than 4096 controls"));
    // A std::function because the lambda calls itself, which it can do only through a named
    // variable captured by reference.
    std::function<long(const tMLBaseControl*)> count = [&](const tMLBaseControl* p)
    {
        long n = 1;
        for (const tMLBaseControl* c = p->GetChild(); c != nullptr; c = c->GetNext())
            n += count(c);
        return n;
    };
    const long total = count(Ctrl("croot"));
    // More than a single repeat may make, which shows that the later ones were followed too and
    // that the total was stopped by the limit of the whole load.
    EXPECT_GT(total, tMLXML::MAXREPEATCONTROLS);
    // The 64 leaves room for the few controls that are written in the layout and are not copies.
    EXPECT_LE(total, tMLXML::MAXREPEATCONTROLSPERLOAD + 64);
}

TEST_F(MLLayoutTest, ExistingControlIsReinitialisedOnlyWhenOfItsKind)
{
    ASSERT_TRUE(Load(MenuLib("<style Id='A'/><style Id='B'/><basectrl Id='croot' Style='A'>"
                             "<basectrl Id='x' Style='A' Width='10'/></basectrl>")));
    tMLBaseControl* x = Ctrl("x");
    ASSERT_NE(x, nullptr);
    EXPECT_STREQ(x->GetStyle()->GetName(), "a");
    // The same name again: the same control, with the new style.
    Load(MenuLib("<basectrl Id='x' Style='B'/>"), "Screens/t.xml");
    // Compares the pointers: the second layout has to change the control that exists and not put a
    // new one in its place, or pointers held elsewhere would go stale.
    EXPECT_EQ(Ctrl("x"), x);
    EXPECT_STREQ(x->GetStyle()->GetName(), "b");

    // A control of another kind under that name is never re-initialised as a base control.
    tMLBaseControl* text = new tMLBaseControl("txt", m_Styles[0], tMLBaseControl::CTRLTYPE_TEXT, true);
    // Serves as a mark: a control set up afresh would lose the flag, so finding it still set below
    // shows that the control was not touched.
    text->SetCheckable(true);
    m_Asserts.Clear();
    // The tag asks for a base control while the name belongs to a text control, so the tag is
    // refused and kind, style and flags all stay.
    Load(MenuLib("<basectrl Id='txt' Style='B'/>"), "Screens/u.xml");
    EXPECT_TRUE(m_Asserts.Saw("Control 'txt' already exists but is of the wrong type"));
    EXPECT_EQ(Ctrl("txt"), text);
    EXPECT_EQ(text->GetCtrlType(), tMLBaseControl::CTRLTYPE_TEXT);
    EXPECT_EQ(text->GetStyle(), m_Styles[0]);
    EXPECT_TRUE(text->GetCheckable());
}

// A sub-menu named before it is defined is held only by its item; when the item is redefined with another sub-menu,
// the name ahead is left with no reference. A later tag of that name finds it: the look-up's reference must be
// dropped without releasing the control for good, or it is freed while the reader still checks its kind.
TEST_F(MLLayoutTest, ARedefinedItemsDroppedSubMenuNameIsCheckedNotFreed)
{
    // The first item makes "ahead" as an empty base control; the second definition of the same
    // item points to "other" and drops the one reference to it. The last tag then finds "ahead" by
    // name, and it is a base control where a menu item is wanted.
    ASSERT_TRUE(Load(MenuLibS("<menu Id='m' Style='S' StyleItem='S' StyleItemSub='S' StyleSeperator='S'>"
                              "<menuitem Id='a' SubMenu='ahead'/><menuitem Id='a' SubMenu='other'/>"
                              "<menuitem Id='ahead'/></menu>")));
    EXPECT_TRUE(m_Asserts.Saw("Control 'ahead' already exists but is of the wrong type"));
    tMLBaseControl* pAhead = Ctrl("ahead");
    ASSERT_NE(pAhead, nullptr);
    // Reading the kind here also shows that the control is still there after its name was refused.
    EXPECT_EQ(pAhead->GetCtrlType(), tMLBaseControl::CTRLTYPE_BASE);
}

// Registration is one call per kind; a registered tag builds through its reader and its body goes into the control.
TEST_F(MLLayoutTest, RegisteredKindsBuildTheirControls)
{
    // A reader in its usual order: take the id and the style, find or create the control, then
    // read the common attributes. It returns the control that the tag's body is to be built in.
    static auto s_Text = [](tMLXML* pXML, char*, tMLBaseControl* pParent) -> tMLBaseControl*
    {
        const char* id = pXML->FindAttribute("Id");
        tMLStyle* style = pXML->GetPlaceHolderStyle(pXML->FindAttribute("Style"));
        // Finds the named control or makes it with the function given last. Null means that the
        // name is taken by another kind, which has been reported already.
        tMLBaseControl* c =
            pXML->FindOrCreateControl("text", id, style, tMLBaseControl::CTRLTYPE_TEXT,
                                      [](const char* n, tMLStyle* s) -> tMLBaseControl*
                                      { return new tMLBaseControl(n, s, tMLBaseControl::CTRLTYPE_TEXT, true); });
        // With the parent returned, the controls in the skipped tag's body are built under the
        // parent.
        if (c == nullptr)
            return pParent;
        pXML->ParseDefaultAttributes(c, pParent);
        return c;
    };
    // Registered as "TextBox" and used below as "textbox": tag names are matched without regard to
    // case.
    ASSERT_TRUE(MLLayout_RegisterControlTag("TextBox", s_Text));
    // A missing name and one of 40 characters are refused and reported through the result.
    EXPECT_FALSE(MLLayout_RegisterControlTag(nullptr, s_Text));
    EXPECT_FALSE(MLLayout_RegisterControlTag(std::string(40, 'n').c_str(), s_Text));
    ASSERT_TRUE(Load(MenuLibS("<basectrl Id='croot' Style='S'><textbox Id='t' Style='S'>"
                              "<basectrl Id='in' Style='S'/></textbox><basectrl Id='t' Style='S'/>"
                              "</basectrl>")));
    // The base control tag of the same name is skipped, so t stays where it was, with its child.
    EXPECT_EQ(Shape(Ctrl("croot")), "croot(t(in))");
    EXPECT_EQ(Ctrl("t")->GetCtrlType(), tMLBaseControl::CTRLTYPE_TEXT);
    EXPECT_TRUE(m_Asserts.Saw("Control 't' already exists but is of the wrong type"));
    // The registry is shared by the tests. Resetting it takes out the added tag and keeps the
    // built-in ones, as the two look-ups show.
    MLLayout_ResetControlTags();
    EXPECT_EQ(MLLayout_FindControlTag("textbox"), nullptr);
    EXPECT_NE(MLLayout_FindControlTag("BaseCtrl"), nullptr);
}

// The slider's tag reads its parts and range; an id naming a control of another kind is reported and skipped.
TEST_F(MLLayoutTest, SliderTagBuildsASliderAndSkipsAnotherKindsName)
{
    ASSERT_TRUE(Load(MenuLibS("<basectrl Id='croot' Style='S'>"
                              "<Slider Id='vol' Style='S' NumParts='2' MinValue='10' MaxValue='20'/>"
                              "<basectrl Id='plain' Style='S'/><Slider Id='plain' Style='S'/></basectrl>")));
    tMLBaseControl* pVol = Ctrl("vol");
    ASSERT_NE(pVol, nullptr);
    EXPECT_EQ(pVol->GetCtrlType(), tMLBaseControl::CTRLTYPE_SLIDER);
    // The refused slider leaves no second child and doesn't disturb the control whose name it
    // used.
    EXPECT_EQ(Shape(Ctrl("croot")), "croot(vol,plain)");
    EXPECT_EQ(Ctrl("plain")->GetCtrlType(), tMLBaseControl::CTRLTYPE_BASE);
    EXPECT_TRUE(m_Asserts.Saw("Control 'plain' already exists but is of the wrong type"));
}

tMLStyle* StyleNamed(const char* pName)
{
    // Borrowed like the result of Ctrl: the look-up's reference is given back at once. Null means
    // that the style does not exist, so a comparison with a style that a control does hold would
    // fail.
    tMLStyle* p = tMLStyle::Find(pName, false);
    if (p != nullptr)
        p->DecRef();
    return p;
}

// Each case of a family: the layout, the root, the tree it builds, the report expected (none for null) and what
// the controls read from their attributes.
struct tKindCase
{
    const char* name;
    // A std::string and not a literal, because some bodies are put together from shared style
    // definitions.
    std::string body;
    const char* root;
    std::string shape;
    const char* message;
    // Runs after the shape check and before NewGroup, while the controls still exist. It needs no
    // capture since Ctrl is static. A failed ASSERT leaves this function and not the test, so the
    // group is still renewed for the next row.
    std::function<void()> check;
};

// The tables' tags: rows and cells under a table, the table's own attributes, counts past the fixed arrays capped
// with a report, and names of controls of another kind skipped.
TEST_F(MLLayoutTest, TableTagsBuildTablesRowsAndCells)
{
    const tKindCase cases[] = {
        {"a table with its attributes, rows and cells",
         "<table Id='croot' Style='S' MinColumnsReq='3' RepeatColumns='2,1' SortColumn='1' MustSort='TRUE' "
         "RowsAddedAtTop='true' NoTDs='no' ManualPos='2,10,20,30,40'>"
         "<tr Id='r' Style='S'><td Id='a' Style='S' Break='force'/><td Id='b' Style='S'/></tr></table>",
         "croot", "croot(r(a,b))", nullptr,
         []
         {
             // The cast is unchecked; the line after it confirms the kind.
             auto* t = static_cast<tMLTable*>(Ctrl("croot"));
             EXPECT_EQ(t->GetCtrlType(), tMLBaseControl::CTRLTYPE_TABLE);
             EXPECT_EQ(Ctrl("r")->GetCtrlType(), tMLBaseControl::CTRLTYPE_TABLER);
             EXPECT_EQ(Ctrl("a")->GetCtrlType(), tMLBaseControl::CTRLTYPE_TABLED);
             EXPECT_EQ(t->GetMinColumnsRequired(), 3);
             // RepeatColumns='2,1' is read as the repeat and then its offset; the rows below show
             // that the offset is 0 when left out.
             EXPECT_EQ(t->GetRepeatColumns(), 2);
             EXPECT_EQ(t->GetRepeatOffset(), 1);
             EXPECT_EQ(t->GetSortColumn(), 1);
             EXPECT_EQ(t->GetSortDirection(), 1) << "one number gives direction 1";
             EXPECT_TRUE(t->GetMustSort());
             EXPECT_TRUE(t->GetRowsAddedAtTop());
             // NoTDs='no' reads as false, while "TRUE" and "true" above both read as true.
             EXPECT_FALSE(t->GetNoTableDataCtrls());
             EXPECT_FALSE(t->GetEstimateNumRows());
             // The first number is the count and the rest are pairs: '2,10,20,30,40' is two
             // positions, (10,20) and (30,40).
             ASSERT_EQ(t->GetNumManualPositions(), 2);
             EXPECT_EQ(t->GetManualPos(0)->m_X, 10);
             EXPECT_EQ(t->GetManualPos(0)->m_Y, 20);
             EXPECT_EQ(t->GetManualPos(1)->m_X, 30);
             EXPECT_EQ(t->GetManualPos(1)->m_Y, 40);
             // The cell was given Break='force', which is dropped.
             EXPECT_EQ(Ctrl("a")->GetBreak(), NOBREAK) << "a cell never breaks its row";
             // Cells are numbered from 0 along their row, so the second one is column 1.
             EXPECT_EQ(static_cast<tMLTableD*>(Ctrl("b"))->GetColumnNumber(), 1);
         }},
        {"defaults: one row a line, no sort, every column",
         "<table Id='croot' Style='S' RepeatColumns='3' SortColumn='2,-1'/>", "croot", "croot", nullptr,
         []
         {
             auto* t = static_cast<tMLTable*>(Ctrl("croot"));
             EXPECT_EQ(t->GetRepeatColumns(), 3);
             EXPECT_EQ(t->GetRepeatOffset(), 0);
             EXPECT_EQ(t->GetSortDirection(), -1);
             // Without MinColumnsReq the table asks for as many columns as it can have, the same
             // number that a count of 40 is cut to in the next row.
             EXPECT_EQ(t->GetMinColumnsRequired(), tMLTable::MAX_COLUMNS);
         }},
        {"more columns than a table has are capped", "<table Id='croot' Style='S' MinColumnsReq='40'/>", "croot",
         "croot", "a table has at most",
         [] { EXPECT_EQ(static_cast<tMLTable*>(Ctrl("croot"))->GetMinColumnsRequired(), tMLTable::MAX_COLUMNS); }},
        {"fewer than one row a line is taken as one", "<table Id='croot' Style='S' RepeatColumns='0,2'/>", "croot",
         "croot", "repeat columns 0 taken as 1",
         [] { EXPECT_EQ(static_cast<tMLTable*>(Ctrl("croot"))->GetRepeatColumns(), 1); }},
        {"a manual position that is not a pair ends the list", "<table Id='croot' Style='S' ManualPos='3,1,2,x,5'/>",
         "croot", "croot", nullptr,
         []
         {
             auto* t = static_cast<tMLTable*>(Ctrl("croot"));
             // The count of 3 stands although the list breaks off at 'x': the first pair is read
             // and the two positions after it stay at 0.
             ASSERT_EQ(t->GetNumManualPositions(), 3);
             EXPECT_EQ(t->GetManualPos(0)->m_X, 1);
             EXPECT_EQ(t->GetManualPos(0)->m_Y, 2);
             EXPECT_EQ(t->GetManualPos(1)->m_X, 0);
             EXPECT_EQ(t->GetManualPos(2)->m_X, 0);
         }},
        {"a manual position count past what a layout may ask is refused",
         "<table Id='croot' Style='S' ManualPos='2000000000,1,2'/>", "croot", "croot", "manual positions",
         [] { EXPECT_EQ(static_cast<tMLTable*>(Ctrl("croot"))->GetNumManualPositions(), 0); }},
        {"a cell outside a row is not placed",
         "<basectrl Id='croot' Style='S'><td Id='d' Style='S'/><basectrl Id='b' Style='S'/></basectrl>", "croot",
         "croot(b)", "<TD> 'd' is not inside a <TR>", [] { EXPECT_EQ(Ctrl("d")->GetParent(), nullptr); }},
        {"a table tag naming another kind's control is skipped",
         "<basectrl Id='croot' Style='S'><basectrl Id='t' Style='S'/><table Id='t' Style='S'>"
         "<tr Id='t' Style='S'/></table></basectrl>",
         "croot", "croot(t)", "Control 't' already exists but is of the wrong type",
         [] { EXPECT_EQ(Ctrl("t")->GetCtrlType(), tMLBaseControl::CTRLTYPE_BASE); }},
        {"a table without a style builds nothing", "<basectrl Id='croot' Style='S'><table Id='t'/></basectrl>", "croot",
         "croot", "<Table> tag 't' must contain a style attribute", [] { EXPECT_EQ(Ctrl("t"), nullptr); }},
    };
    for (const tKindCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Cleared before the load, so that the message looked for belongs to this row.
        m_Asserts.Clear();
        ASSERT_TRUE(Load(MenuLibS(c.body)));
        EXPECT_EQ(Shape(Ctrl(c.root)), c.shape);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(m_Asserts.Saw(c.message));
        }
        c.check();
        NewGroup();
    }
}

// Pop-up menus take their five item styles, items and separators go to the nearest menu, tab strips take their
// three tab styles, which must be defined first.
TEST_F(MLLayoutTest, MenuAndTabTagsBuildMenusAndTabStrips)
{
    // Put in front of the bodies because a tab strip looks its styles up at once; menus draw on
    // the same list.
    const std::string styles = "<style Id='I'/><style Id='IS'/><style Id='IA'/><style Id='Sep'/>"
                               "<style Id='TF'/><style Id='TN'/><style Id='TL'/>";
    // The three styles a menu can't do without. StyleItemAlt is optional and is added by the first
    // row alone.
    const char* menuStyles = "StyleItem='I' StyleItemSub='IS' StyleSeperator='Sep'";
    const tKindCase cases[] = {
        {"a menu with items, a separator and a sub-menu",
         styles + "<menu Id='croot' Style='S' " + menuStyles +
             " StyleItemAlt='IA'><basectrl Id='box' Style='S'><menuitem Id='m1' SubMenu='sub'/></basectrl>"
             "<seperator Id='s1'/><menuitem Id='m2'/></menu>",
         "croot", "croot(box(m1),s1,m2)", nullptr,
         []
         {
             auto* m = static_cast<tMLMenu*>(Ctrl("croot"));
             EXPECT_EQ(m->GetCtrlType(), tMLBaseControl::CTRLTYPE_MENU);
             // Compares pointers, so the menu must hold the very style of that name and not
             // another with the same look.
             EXPECT_EQ(m->GetItemStyle(tMLMenu::STYLE_ITEM), StyleNamed("I"));
             EXPECT_EQ(m->GetItemStyle(tMLMenu::STYLE_ITEMSUB), StyleNamed("IS"));
             EXPECT_EQ(m->GetItemStyle(tMLMenu::STYLE_ITEMALT), StyleNamed("IA"));
             EXPECT_EQ(m->GetItemStyle(tMLMenu::STYLE_ITEMALTSUB), StyleNamed("IS")) << "defaults to StyleItemSub";
             EXPECT_EQ(m->GetItemStyle(tMLMenu::STYLE_SEPERATOR), StyleNamed("Sep"));
             EXPECT_EQ(Ctrl("m1")->GetCtrlType(), tMLBaseControl::CTRLTYPE_MENUITEM);
             EXPECT_EQ(Ctrl("m2")->GetCtrlType(), tMLBaseControl::CTRLTYPE_MENUITEM);
             EXPECT_EQ(Ctrl("s1")->GetCtrlType(), tMLBaseControl::CTRLTYPE_BASE);
             EXPECT_EQ(Ctrl("s1")->GetStyle(), StyleNamed("Sep"));
             ASSERT_NE(Ctrl("sub"), nullptr) << "a sub-menu named before its tag exists, empty";
             // The name given in SubMenu is enough to make the control, so a menu may be used
             // before the tag that defines it.
             EXPECT_EQ(static_cast<tMLMenuItem*>(Ctrl("m1"))->GetSubMenu(), Ctrl("sub"));
         }},
        {"a menu without its item styles builds nothing",
         styles + "<basectrl Id='croot' Style='S'><menu Id='m' Style='S' StyleItem='I' StyleItemSub='IS'>"
                  "<basectrl Id='in' Style='S'/></menu></basectrl>",
         "croot", "croot(in)", "must contain StyleItem, StyleItemSub and StyleSeperator",
         [] { EXPECT_EQ(Ctrl("m"), nullptr); }},
        {"an item can not open itself",
         styles + "<menu Id='croot' Style='S' " + menuStyles + "><menuitem Id='m' SubMenu='m'/></menu>", "croot",
         "croot(m)", "<MenuItem> 'm' can not be its own SubMenu",
         [] { EXPECT_EQ(static_cast<tMLMenuItem*>(Ctrl("m"))->GetSubMenu(), nullptr); }},
        {"items and separators outside a menu are refused",
         "<basectrl Id='croot' Style='S'><menuitem Id='m'/><seperator Id='s'/></basectrl>", "croot", "croot",
         "without a menu parent",
         []
         {
             // Nothing is created at all, unlike a table cell outside a row, which is made but not
             // placed.
             EXPECT_EQ(Ctrl("m"), nullptr);
             EXPECT_EQ(Ctrl("s"), nullptr);
         }},
        {"a tab strip with its tabs",
         styles + "<tabcontainer Id='croot' Style='S' StyleFirst='TF' StyleNormal='TN' StyleLast='TL'>"
                  "<tab Id='t1' Style='S'/><tab Id='t2' Style='S'/></tabcontainer>",
         "croot", "croot(t1,t2)", nullptr,
         []
         {
             auto* s = static_cast<tMLTabContainer*>(Ctrl("croot"));
             EXPECT_EQ(s->GetCtrlType(), tMLBaseControl::CTRLTYPE_TABCONTAINER);
             EXPECT_EQ(s->GetTabStyle(tMLTabContainer::STYLE_FIRST), StyleNamed("TF"));
             EXPECT_EQ(s->GetTabStyle(tMLTabContainer::STYLE_NORMAL), StyleNamed("TN"));
             EXPECT_EQ(s->GetTabStyle(tMLTabContainer::STYLE_LAST), StyleNamed("TL"));
             EXPECT_EQ(Ctrl("t1")->GetCtrlType(), tMLBaseControl::CTRLTYPE_TAB);
         }},
        {"a tab style not defined first is reported and left empty",
         styles + "<tabcontainer Id='croot' Style='S' StyleFirst='TF' StyleNormal='TN' StyleLast='Later'/>"
                  "<style Id='Later'/>",
         "croot", "croot", "Style 'Later' not found for <tabcontainer> 'croot'",
         []
         {
             auto* s = static_cast<tMLTabContainer*>(Ctrl("croot"));
             EXPECT_EQ(s->GetTabStyle(tMLTabContainer::STYLE_FIRST), StyleNamed("TF"));
             EXPECT_EQ(s->GetTabStyle(tMLTabContainer::STYLE_LAST), nullptr);
         }},
        {"a tab strip without its three tab styles builds nothing",
         styles + "<basectrl Id='croot' Style='S'><tabcontainer Id='tc' Style='S' StyleFirst='TF'/></basectrl>",
         "croot", "croot", "must contain StyleFirst, StyleNormal and StyleLast",
         [] { EXPECT_EQ(Ctrl("tc"), nullptr); }},
        {"menu, item and tab tags naming another kind's control are skipped",
         styles + "<basectrl Id='croot' Style='S'><basectrl Id='x' Style='S'/><menu Id='x' Style='S' " + menuStyles +
             "/><tab Id='x' Style='S'/><menu Id='m' Style='S' " + menuStyles +
             "><menuitem Id='x'/></menu><tabcontainer Id='x' Style='S' StyleFirst='TF' StyleNormal='TN' "
             "StyleLast='TL'/></basectrl>",
         "croot", "croot(x,m)", "Control 'x' already exists but is of the wrong type",
         [] { EXPECT_EQ(Ctrl("x")->GetCtrlType(), tMLBaseControl::CTRLTYPE_BASE); }},
    };
    for (const tKindCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Asserts.Clear();
        ASSERT_TRUE(Load(MenuLibS(c.body)));
        EXPECT_EQ(Shape(Ctrl(c.root)), c.shape);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(m_Asserts.Saw(c.message));
        }
        c.check();
        NewGroup();
    }
}

// At namespace scope because the function bound to "W" captures nothing; the check sets the value
// just before it has the hook called.
long s_HookWidth = 0;

// Hooks controls point to the game's named functions, made unbound (and reported) when the game has not bound
// them yet; videos read their aspect and their paths, and refuse a path too long for the control whole.
TEST_F(MLLayoutTest, HooksAndVideoTagsReadTheirFunctionsAndPaths)
{
    // Ten characters past the length that a video control can hold.
    const std::string longPath(tMLVideo::MAX_PATH + 10, 'p');
    const tKindCase cases[] = {
        {"hooks bound and not yet bound",
         "<basectrl Id='croot' Style='S'><hooks Id='h' Style='S' MinWidthFn='W' RenderFn='R'/></basectrl>", "croot",
         "croot(h)", "render function 'R' is not defined but called",
         []
         {
             auto* h = static_cast<tMLHooks*>(Ctrl("h"));
             EXPECT_EQ(h->GetCtrlType(), tMLBaseControl::CTRLTYPE_HOOKS);
             short width = 0;
             // 70000 - 65536 = 4464 is what remains in a 16-bit short, so a game function has to
             // keep its widths within that range.
             s_HookWidth = 70000;
             ASSERT_TRUE(h->HookMinWidth(&width));
             EXPECT_EQ(width, 4464) << "the bound function is called, its result cut to 16 bits";
             short height = 0;
             // False tells the caller that there is no function to ask.
             EXPECT_FALSE(h->HookMinHeight(10, &height)) << "no MinHeightFn";
             // Looked up without creating, so finding it shows that reading the hooks tag made it.
             tMLRenderFn* pRender = tMLRenderFn::Find("R", false);
             ASSERT_NE(pRender, nullptr) << "made unbound for the game to bind";
             // The look-up's reference goes back here; the function is read once more below
             // because the hooks control still holds it.
             pRender->Release();
             EXPECT_FALSE(pRender->HasFunction());
         }},
        {"a hooks tag naming another kind's control is skipped",
         "<basectrl Id='croot' Style='S'><basectrl Id='h' Style='S'/><hooks Id='h' Style='S'/></basectrl>", "croot",
         "croot(h)", "Control 'h' already exists but is of the wrong type",
         [] { EXPECT_EQ(Ctrl("h")->GetCtrlType(), tMLBaseControl::CTRLTYPE_BASE); }},
        {"a video with its aspect, paths and literals",
         "<video Id='croot' Style='S' Aspect='Squash' Path='Movies/intro' VideoAlpha='Movies/mask' "
         "VideoOverride='1.5' VideoSubSet='0,0.25,0.5,1' VideoCol='FF102030' Audio='TRUE'/>",
         "croot", "croot", nullptr,
         []
         {
             auto* v = static_cast<tMLVideo*>(Ctrl("croot"));
             EXPECT_EQ(v->GetCtrlType(), tMLBaseControl::CTRLTYPE_VIDEO);
             EXPECT_EQ(v->GetVideoAspect(), tMLVideo::ASPECT_SQUASH);
             EXPECT_STREQ(v->GetVideoPath(), "Movies/intro");
             EXPECT_STREQ(v->GetAlphaPath(), "Movies/mask");
             EXPECT_FLOAT_EQ(v->GetOverrideAspect(), 1.5f);
             // The attribute has the alpha byte first and the stored value has it last: FF102030
             // becomes 0x102030FF.
             EXPECT_EQ(v->GetVideoColour(), 0x102030FFu);
             EXPECT_TRUE(v->GetVideoAudio());
         }},
        {"an unknown aspect keeps letterbox; a path too long is refused whole",
         "<video Id='croot' Style='S' Aspect='stretch' Path='" + longPath + "' VideoAlpha='Movies/mask'/>", "croot",
         "croot", nullptr,
         []
         {
             auto* v = static_cast<tMLVideo*>(Ctrl("croot"));
             EXPECT_EQ(v->GetVideoAspect(), tMLVideo::ASPECT_LETTERBOX);
             EXPECT_FALSE(v->GetVideoAudio()) << "silent without the attribute";
             // The path is left empty and not cut short, since a shortened path would name another
             // file. The alpha path beside it is still taken.
             EXPECT_STREQ(v->GetVideoPath(), "");
             EXPECT_STREQ(v->GetAlphaPath(), "Movies/mask");
         }},
        {"a video tag naming another kind's control is skipped",
         "<basectrl Id='croot' Style='S'><basectrl Id='v' Style='S'/><video Id='v' Style='S' Path='a'/></basectrl>",
         "croot", "croot(v)", "Control 'v' already exists but is of the wrong type",
         [] { EXPECT_EQ(Ctrl("v")->GetCtrlType(), tMLBaseControl::CTRLTYPE_BASE); }},
        {"a video without an id builds nothing", "<basectrl Id='croot' Style='S'><video Style='S'/></basectrl>",
         "croot", "croot", "<Video> tag must contain an id attribute", [] {}},
    };
    for (const tKindCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Asserts.Clear();
        // Made anew in every turn, since NewGroup at the end of the loop drops the group that the
        // function lived in. It has to exist before the load, so that the tag finds it bound.
        tMLMinSizeFn* pWidth = tMLMinSizeFn::Find("W", true);
        ASSERT_NE(pWidth, nullptr);
        pWidth->SetFn([](tMLBaseControl*, long) -> long { return s_HookWidth; });
        // Hands the reference over to the fixture, which releases it in NewGroup.
        m_Owned.push_back(pWidth);
        ASSERT_TRUE(Load(MenuLibS(c.body)));
        EXPECT_EQ(Shape(Ctrl(c.root)), c.shape);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(m_Asserts.Saw(c.message));
        }
        c.check();
        NewGroup();
    }
}

// Conditions and bindings that cannot be made leave the control unbound, with a report naming the control.
TEST_F(MLLayoutTest, BindingsThatCannotBeMadeLeaveTheControlUnbound)
{
    struct tCase
    {
        const char* attributes;
        const char* message;
        // Tells whether the control ends up with a variable. The Visible, Checked and Disabled
        // rows expect false, as they name no Data.
        bool bound;
    } cases[] = {
        {"Data='Store/Int' DataType='integer'", nullptr, true},
        {"Data='Store/Int'", "Variable used without DataType in control 'c'", false},
        {"Data='Nowhere/Int' DataType='integer'", "Data store 'Nowhere' not found for control 'c'", false},
        {"Data='Store/Missing' DataType='integer'", "Variable 'Missing' not found in 'Store' for control 'c'", false},
        {"Data='NoSeparator' DataType='integer'", "must contain the dataset name and path", false},
        {"Data='Store/Int' DataType='nosuchtype'", "Unknown DataType 'nosuchtype'", false},
        {"Visible='Nowhere/Vis'", "Visible attribute 'Nowhere/Vis' for control 'c'", false},
        {"Checked='Store/Missing'", "Checked attribute 'Store/Missing' for control 'c'", false},
        {"Disabled='Nowhere/Vis'", "Disabled attribute 'Nowhere/Vis' for control 'c'", false},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        m_Asserts.Clear();
        // The rows share one group, because the fixture's store lives in it and NewGroup would
        // drop it.
        Load(MenuLibS(std::string("<basectrl Id='c' Style='S' ") + c.attributes + "/>"));
        tMLBaseControl* ctrl = Ctrl("c");
        ASSERT_NE(ctrl, nullptr);
        // The first message is read only when the check fails, so indexing the empty list doesn't
        // happen on success.
        if (c.message == nullptr)
            EXPECT_TRUE(m_Asserts.Messages().empty()) << m_Asserts.Messages()[0];
        else
            EXPECT_TRUE(m_Asserts.Saw(c.message));
        EXPECT_EQ(ctrl->GetVariable() != nullptr, c.bound);
        // A Disabled attribute that can't be bound leaves the control enabled.
        EXPECT_FALSE(ctrl->GetDisabled());
        // Every row uses the name 'c'. The control is taken out of the tree and released so that
        // the next row builds a new one and doesn't find this one with its old binding.
        ctrl->Unlink();
        ctrl->Release();
    }
}

TEST_F(MLLayoutTest, TextsAndCommonAttributes)
{
    ASSERT_TRUE(Load(MenuLibS("<basectrl Id='croot' Style='S'>"
                              "<basectrl Id='a' Style='S' Text='Hello' SubText='Tip' SelectParam='0x10'/>"
                              "<basectrl Id='NoAssertB' Style='S' Text='TRC:key' Pos='5,7' Break='force'/>"
                              "<basectrl Id='e' Style='S' Text='[Edit]8' RadioGroup='2'/>"
                              "<basectrl Id='d' Style='S' RadioGroup='2' Dragable='true' TextUpdate='true'>"
                              "<basectrl Id='inherits' Style='S'/></basectrl>"
                              "</basectrl>")));
    tMLBaseControl* a = Ctrl("a");
    EXPECT_STREQ(a->GetText(), "Hello");
    EXPECT_STREQ(a->GetSubText(), "Tip");
    // '0x10' is read as hexadecimal, which gives 16.
    EXPECT_EQ(a->GetSelectFnParam(), 16);
    // No table has the key, so the control keeps no message number and shows the text as written.
    EXPECT_EQ(a->GetMainTextID(), tMLBaseControl::NO_TEXT_ID);
    EXPECT_TRUE(m_Asserts.Saw("String 'Hello' does not have a translation"));
    tMLBaseControl* b = Ctrl("noassertb");
    // The "TRC:" in front is cut off and only selects the table; "key" is what remains to be
    // shown.
    EXPECT_STREQ(b->GetText(), "key");
    EXPECT_TRUE(b->GetUsesTRCText());
    EXPECT_FALSE(m_Asserts.Saw("String 'key'"));
    EXPECT_EQ(b->GetBreak(), FORCEBREAK);
    tMLBaseControl* e = Ctrl("e");
    // '[Edit]8' is an instruction and not a text: the field starts empty with room for eight
    // characters.
    EXPECT_STREQ(e->GetText(), "");
    EXPECT_GE(e->GetMainSize(), 9);
    EXPECT_TRUE(e->GetCheckable());
    EXPECT_FALSE(Ctrl("d")->GetCheckable());
    // TextUpdate was set on the parent 'd' alone; the child takes it over.
    EXPECT_TRUE(Ctrl("inherits")->GetUpdateTextPerFrame());
}

TEST_F(MLLayoutTest, StylesAndAnimsNamedBeforeTheirDefinition)
{
    // The control names a style and the style an animation before either is defined, and 'Never'
    // has no definition at all.
    ASSERT_TRUE(Load(MenuLib("<basectrl Id='c' Style='Later'/>"
                             "<style Id='Later' Anim='Show' Pad='8'><state State='normal' BGColour='1,2,3,4'/></style>"
                             "<anim Id='Show' Loop='7'><AnimKey Time='0'/><AnimKey Time='255' BoxX='1'/></anim>"
                             "<basectrl Id='d' Style='Never'/>")));
    tMLBaseControl* c = Ctrl("c");
    ASSERT_NE(c, nullptr);
    tMLStyle* later = tMLStyle::Find("Later", false);
    ASSERT_NE(later, nullptr);
    // The reference goes back at once; the pointer is still good for the comparison because the
    // control holds the style.
    later->Release();
    // The same object, not a copy: the definition filled in the style that the control had been
    // given under that name.
    EXPECT_EQ(c->GetStyle(), later);
    tMLAnim* show = tMLAnim::Find("Show", false);
    ASSERT_NE(show, nullptr);
    show->Release();
    // Loop='7' comes from the definition, so the animation first named by the style was filled in
    // as well.
    EXPECT_EQ(show->GetLoop(), 7);
    EXPECT_FALSE(m_Asserts.Saw("Style Later not found"));
    EXPECT_FALSE(m_Asserts.Saw("Anim Show not found"));
    // Reported once, at the end of the outermost load.
    EXPECT_TRUE(m_Asserts.Saw("Style Never not found on line"));
}

TEST_F(MLLayoutTest, LocalisedFileNamesAreNeverFormats)
{
    struct tCase
    {
        // Handled as a pattern with exactly one %s for the language and no other percent sign.
        // Even "%%" is refused, as are a second %s and a lone % at the end, because a conversion
        // without an argument has nothing to read.
        const char* format;
        bool ok;
        const char* name;
    } cases[] = {
        {"Front/menu_%s.ast", true, "Front/menu_de.ast"},
        {"%s", true, "de"},
        {"menu.ast", false, ""},
        {"menu_%d.ast", false, ""},
        {"menu_%s_%s.ast", false, ""},
        {"menu_%s_%n.ast", false, ""},
        {"100%%_%s", false, ""},
        {"menu_%", false, ""},
    };
    for (const tCase& c : cases)
    {
        char out[32] = "unchanged";
        EXPECT_EQ(tMLXML::LocalisedFileName(c.format, "de", out, sizeof out), c.ok) << c.format;
        if (c.ok)
        {
            EXPECT_STREQ(out, c.name);
        }
    }
    // "long_name_enGB" has 14 characters and needs 15 bytes with its terminator; in a buffer of 8
    // it is refused and not cut.
    char small[8];
    EXPECT_FALSE(tMLXML::LocalisedFileName("long_name_%s", "enGB", small, sizeof small));

    m_Asserts.Clear();
    // The same rule reached through the tag, where a bad name comes out as a report.
    Load(MenuLib("<loadasset File='x_%n%s' IsLocalisedAsset='1'/>"));
    EXPECT_TRUE(m_Asserts.Saw("must hold exactly one %s and no other %"));
}

std::vector<long> g_Polled;
bool RecordPoll(long Percent, void*)
{
    // Notes every percentage in the order it arrives, so the tests can compare the whole course of
    // a load and not just its end.
    g_Polled.push_back(Percent);
    return true;
}

TEST_F(MLLayoutTest, LoadScreenPercentagesAndPlatforms)
{
    struct tCase
    {
        const char* attributes;
        // The first entry is the outer layout being opened at 0, the second the percentage the tag
        // sets, the third the nested screen being opened there. With the window 20 to 60 and
        // Percent='50' that is 20 + 40 * 50 / 100 = 40, polled twice. A tag without Percent adds
        // no entry of its own, and a screen that is not loaded lacks the last one.
        std::vector<long> polled;
        bool loaded;
    } cases[] = {
        {"MinLoadPercent='20' MaxLoadPercent='60' Percent='50' Platforms='WII'", {0, 40, 40}, true},
        {"MinLoadPercent='0' MaxLoadPercent='100' Percent='0'", {0, 0, 0}, true},
        {"Percent='10' Platforms='PC'", {0, 10}, false},
        {"MinLoadPercent='x' Percent='-50' Platforms='WII/PC'", {0, -50, -50}, true},
        {"Platforms='Store/Int'", {0}, false},
        {"Platforms='Store/Vis'", {0, 0}, true},
    };
    // The last two rows use a store variable as their platform condition: the one at 0 keeps its
    // screen from loading, the one at 1 lets it load.
    m_pStore->SetInteger(VAR_INT, 0);
    m_pStore->SetInteger(0x56697320, 1);
    int n = 0;
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        // A new name for each row, because a screen that has been read is not read again.
        const std::string name = "sub" + std::to_string(n++);
        m_Root.Write("Screens/" + name + ".xml", MenuLibS("<basectrl Id='croot' Style='S'/>"));
        // The rows set the window through their Min and Max attributes and it is static, so it is
        // opened to the full range before each of them. A value that isn't a number, as in
        // MinLoadPercent='x', leaves it like that.
        tMLXML::SetLoadPercentWindow(0, 100);
        g_Polled.clear();
        tMLXML::SetLoadPollFn(RecordPoll, nullptr);
        Load(MenuLib("<loadscreen Screen='" + name + "' " + c.attributes + "/>"));
        // Removed straight after the load, so that nothing later is recorded.
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        // The layout's own file is opened at 0; a screen loaded from it is opened at the percentage reached.
        EXPECT_EQ(g_Polled, c.polled);
        tMLScreen* screen = tMLScreen::Find(name.c_str(), false);
        EXPECT_EQ(screen != nullptr, c.loaded);
        if (screen != nullptr)
        {
            // Built in the screen's own group.
            ASSERT_NE(screen->GetRoot(), nullptr);
            EXPECT_STREQ(screen->GetRoot()->GetName(), "croot");
            // Gives back the reference of the look-up above.
            screen->Release();
        }
    }
}

// A screen already read, or being read (a layout that loads itself, or a cycle of screens), is not read again.
TEST_F(MLLayoutTest, DuplicateScreenIsReportedAndIgnored)
{
    m_Root.Write("Screens/dup.xml", MenuLibS("<basectrl Id='croot' Style='S'><basectrl Id='first' Style='S'/>"
                                             "</basectrl>"));
    m_Root.Write("Screens/self.xml", MenuLibS("<basectrl Id='croot' Style='S'/><loadscreen Screen='self'/>"
                                              "<loadscreen Screen='other'/>"));
    m_Root.Write("Screens/other.xml", MenuLibS("<basectrl Id='croot' Style='S'/><loadscreen Screen='self'/>"));
    // The outer layout names 'self' just once, so the reports counted below come from the screens
    // it sets off.
    Load(MenuLibS("<loadscreen Screen='dup'/><loadscreen Screen='dup'/><loadscreen Screen='self'/>"));
    EXPECT_TRUE(m_Asserts.Saw("Screen 'dup' is loaded twice"));
    tMLScreen* screen = tMLScreen::Find("dup", false);
    ASSERT_NE(screen, nullptr);
    screen->Release();
    ASSERT_NE(screen->GetRoot(), nullptr);
    // The tree of the first reading is intact: croot still has its child.
    EXPECT_STREQ(screen->GetRoot()->GetChild()->GetName(), "first");
    long selfReports = 0;
    // The comparison adds 1 for every report that contains the text and 0 for the others.
    for (const std::string& m : m_Asserts.Messages())
        selfReports += m.find("Screen 'self' is loaded twice") != std::string::npos;
    // One report comes from 'self' naming itself and one from 'other', which 'self' loads, naming
    // it again.
    EXPECT_EQ(selfReports, 2);
}

// A layout without a root control that loads itself twice under a path (a new screen each time, in the group of the
// one loading it, and never counted as loaded) would double the screens read with every level; their text counts
// against the outermost load's budget and stops them.
TEST_F(MLLayoutTest, ScreensLoadingEachOtherStopAtTheTextBudget)
{
    // Two loads in each copy would give 1, 2, 4, 8 and so on screens per level, with no end of its
    // own.
    const std::string layout = MenuLib("<loadscreen Screen='/fan'/><loadscreen Screen='/fan'/>");
    m_Root.Write("Screens/fan.xml", layout);
    // Room for twenty copies of this layout's text, small enough for the test to reach the limit
    // quickly.
    tMLXML::SetMaxExpandedBytes(static_cast<long>(layout.size()) * 20);
    tMLScreen* pFan = tMLScreen::Find("fan", true);
    ASSERT_NE(pFan, nullptr);
    pFan->Load(false);
    // The budget is static; the full size is put back for the tests that follow.
    tMLXML::SetMaxExpandedBytes(tMLXML::MAXEXPANDEDBYTES);
    EXPECT_TRUE(m_Asserts.Saw("Too much text from templates and includes in one load"));
    long screens = 0;
    // Starts at the root and goes down into the groups, because every new screen lies in the group
    // of the screen that loaded it.
    tZQAssetIteratorBase it(tZQAssetPool::GetRoot(), true);
    for (tZQAsset* p = it.GetNext(); p != nullptr; p = it.GetNext())
        screens += p->GetTypeID() == tMLScreen::GetAssetType().GetID();
    // Twenty copies fit the budget; the few above that allow for the first screen and the ones
    // made as the limit is met.
    EXPECT_LE(screens, 24);
}

// An include first read by a screen loaded on the way is kept for the rest of the screen's load, but the reader that
// read it is gone by then: its reuse answers to the reader using it, here in the report of the spent text budget.
TEST_F(MLLayoutTest, AnIncludeReadByANestedScreenIsReusedByTheOuterReader)
{
    // The spaces bring the include to 1028 bytes, so it fits the budget of 1500 once but not
    // twice.
    m_Root.Write("inc.xml", "<basectrl Id='i' Style='S'/>" + std::string(1000, ' '));
    m_Root.Write("Screens/nested.xml", MenuLibS("<basectrl Id='croot' Style='S'/><include File='inc.xml'/>"));
    m_Root.Write("Screens/outer.xml", MenuLibS("<loadscreen Screen='nested'/><include File='inc.xml'/>"));
    // The nested screen's use of the include stays within this, and the outer screen's use of the
    // kept text goes over it.
    tMLXML::SetMaxExpandedBytes(1500);
    tMLScreen* pOuter = tMLScreen::Find("outer", true);
    ASSERT_NE(pOuter, nullptr);
    pOuter->Load(false);
    tMLXML::SetMaxExpandedBytes(tMLXML::MAXEXPANDEDBYTES);
    // The report has to name the outer layout, the one using the include now, and not the nested
    // one that read it first.
    EXPECT_TRUE(m_Asserts.Saw("of Screens/outer.xml; the rest is ignored"));
}

TEST_F(MLLayoutTest, LinkFnLinksScreenEvents)
{
    Load(MenuLib("<linkfn Event='openscreen' Function='FOpenIt'/><linkfn Event='OpenScreen' Function='FOpenIt'/>"
                 "<linkfn Event='Nonsense' Function='FOther'/><linkfn Function='F'/>"));
    // Event names are matched without regard to case: 'openscreen' and 'OpenScreen' are the same
    // event.
    tMLScreenEventFn* fn = m_pScreen->GetScreenEvent(tMenuLib::EVENT_OPENSCREEN);
    ASSERT_NE(fn, nullptr);
    EXPECT_STREQ(fn->GetName(), "fopenit");
    // Linking the same function a second time is no conflict and stays silent.
    EXPECT_FALSE(m_Asserts.Saw("fn already linked"));
    EXPECT_TRUE(m_Asserts.Saw("unknown event (Nonsense)"));
    EXPECT_TRUE(m_Asserts.Saw("must contain an Event attribute"));
    m_Asserts.Clear();
    Load(MenuLib("<linkfn Event='OpenScreen' Function='FNew'/>"), "Screens/t.xml");
    EXPECT_TRUE(m_Asserts.Saw("OpenScreen fn already linked to screen s"));
    // A different function is reported but takes the place of the old one, so the last link wins.
    EXPECT_STREQ(m_pScreen->GetScreenEvent(tMenuLib::EVENT_OPENSCREEN)->GetName(), "fnew");
}

TEST_F(MLLayoutTest, SettingsApplyToTheScreenBeingLoaded)
{
    Load(MenuLib("<settings Leave='prev' Insert='First' WrapHighlightVertically='TRUE' SetScreenSize='true'>"
                 "<frob/></settings>"));
    // The attributes count even though the tag's body holds a tag it may not; only that inner tag
    // is refused.
    EXPECT_EQ(m_pScreen->GetLeaveOption(), tMLScreen::LEAVE_PREV);
    EXPECT_TRUE(m_pScreen->GetWrapHighlightVertically());
    // Not named in the layout, so it stays off while the vertical setting is on.
    EXPECT_FALSE(m_pScreen->GetWrapHighlightHorizontally());
    EXPECT_TRUE(m_pScreen->GetSetScreenSize());
    EXPECT_TRUE(m_Asserts.Saw("<Settings> tag can not contain tags"));
}

// The camera, scale and screen-space settings are kept on the screen for the menu camera; a number that does not
// read as one leaves its setting, and "true" (any case) puts the screen in screen space at depth 1000.
TEST_F(MLLayoutTest, SettingsKeepTheCameraScaleAndScreenSpace)
{
    Load(MenuLib("<settings MinCamDist='100' MaxCamDist='900.5' DefCamDist='400' DefCamAngle='-12.5' DefCamX='3'"
                 " DefCamY='-4' Scale='2.5' LockCamera='true' ScreenSpace='TRUE'/>"));
    // Compared exactly, which works because all the numbers used here can be held by a float
    // without rounding.
    EXPECT_EQ(m_pScreen->GetMinCameraDist(), 100.0f);
    EXPECT_EQ(m_pScreen->GetMaxCameraDist(), 900.5f);
    EXPECT_EQ(m_pScreen->GetDefCameraDist(), 400.0f);
    EXPECT_EQ(m_pScreen->GetDefCameraAngle(), -12.5f);
    EXPECT_EQ(m_pScreen->GetDefCameraX(), 3.0f);
    EXPECT_EQ(m_pScreen->GetDefCameraY(), -4.0f);
    EXPECT_EQ(m_pScreen->GetScale(), 2.5f);
    EXPECT_EQ(m_pScreen->GetScreenSpace(), 1000.0f);
    EXPECT_TRUE(m_pScreen->GetLockCamera());

    // Read into the same screen, so a setting that this layout doesn't change keeps its value from
    // the first one.
    Load(MenuLib("<settings ScreenSpace='250' Scale='big' MinCamDist='near' LockCamera='no'/>"), "Screens/t.xml");
    EXPECT_EQ(m_pScreen->GetScreenSpace(), 250.0f);
    EXPECT_EQ(m_pScreen->GetScale(), 2.5f) << "not a number: left";
    EXPECT_EQ(m_pScreen->GetMinCameraDist(), 100.0f) << "not a number: left";
    EXPECT_TRUE(m_pScreen->GetLockCamera()) << "a screen in screen space locks the camera";
    Load(MenuLib("<settings ScreenSpace='0'/>"), "Screens/u.xml");
    // With the screen space back at 0 the 'no' from the layout before shows: it had been stored,
    // but the screen space of 250 held the camera locked.
    EXPECT_FALSE(m_pScreen->GetLockCamera());
}

// Text keys of a layout are looked up in the screens' main table ("TRC:" keys in the system-message table) and the
// control keeps the message's number; a new main table looks every control's text up again.
TEST_F(MLLayoutTest, TextKeysTranslateThroughTheScreensTextTables)
{
    // Compiled string tables: their keys have numbers, which controls keep.
    const auto table = [](std::vector<std::pair<std::string, std::string>> entries)
    {
        // Builds a table in memory and returns its file contents. A message's number is its place
        // in the list, so HELLO is 0 and TIP is 1 in both languages.
        tDatBuilder dat;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            dat.strings.push_back({entries[i].second});
            dat.ids.push_back({entries[i].first, static_cast<uint16_t>(i)});
        }
        return dat.Build();
    };
    m_Root.Write("main_en.dat", table({{"HELLO", "Hello there"}, {"TIP", "A tip"}}));
    m_Root.Write("main_fr.dat", table({{"HELLO", "Bonjour"}, {"TIP", "Un conseil"}}));
    m_Root.Write("trc.dat", table({{"ERR", "Disc error"}}));
    // Local objects, while the screens keep pointers to the tables set below, so the pointers must
    // be changed before the test ends.
    tZQText english("main_en.dat"), french("main_fr.dat"), trc("trc.dat");
    tMLScreen::SetMainText(&english);
    tMLScreen::SetTRCText(&trc);
    ASSERT_TRUE(Load(MenuLibS("<basectrl Id='croot' Style='S'><basectrl Id='a' Style='S' Text='HELLO' SubText='TIP'/>"
                              "<basectrl Id='b' Style='S' Text='TRC:ERR'/><basectrl Id='c' Style='S' Text='NOKEY'/>"
                              "</basectrl>")));
    tMLBaseControl* a = Ctrl("a");
    tMLBaseControl* b = Ctrl("b");
    EXPECT_STREQ(a->GetText(), "Hello there");
    EXPECT_STREQ(a->GetSubText(), "A tip");
    // It is this number, and not the key, that lets the text be found again in another table.
    EXPECT_EQ(a->GetMainTextID(), english.GetStringID("HELLO"));
    EXPECT_STREQ(b->GetText(), "Disc error");
    EXPECT_TRUE(b->GetUsesTRCText());
    EXPECT_STREQ(Ctrl("c")->GetText(), "NOKEY");
    EXPECT_TRUE(m_Asserts.Saw("String 'NOKEY' does not have a translation"));
    EXPECT_FALSE(m_Asserts.Saw("String 'HELLO'"));

    // Swapping the table is enough, with no new load: the kept numbers are looked up in the French
    // one. The two tables list their keys in the same order, so the numbers mean the same
    // messages.
    tMLScreen::SetMainText(&french);
    EXPECT_STREQ(a->GetText(), "Bonjour");
    EXPECT_STREQ(a->GetSubText(), "Un conseil");
    EXPECT_STREQ(b->GetText(), "Disc error") << "a system message stays in its own table";
    // Takes the screens off the local tables before these are destroyed.
    tMLScreen::SetMainText(nullptr);
    tMLScreen::SetTRCText(&gCorvaneMSText);
}

// The menu library's start-up gives the screens the engine's own table when the game has given them none.
TEST_F(MLLayoutTest, StartUpInstallsTheEnginesTextTable)
{
    // Start-up fills in a table only where there is none, so the place is emptied first.
    tMLScreen::SetMainText(nullptr);
    tMenuLib::Get().Initialise(nullptr, false);
    EXPECT_EQ(tMLScreen::GetMainText(), &gZQText);
    // Stands for a table that the game has set before start-up runs.
    tZQText own(10, 1);
    tMLScreen::SetMainText(&own);
    tMenuLib::Get().Initialise(nullptr, false);
    EXPECT_EQ(tMLScreen::GetMainText(), &own) << "a table already given stays";
    // The screens must not keep a pointer to the local table.
    tMLScreen::SetMainText(nullptr);
}

// An edited text has room for its characters and the menu keyboard's caret.
TEST_F(MLLayoutTest, EditRoomCountsTheCaret)
{
    ASSERT_TRUE(
        Load(MenuLibS("<basectrl Id='croot' Style='S'><basectrl Id='e' Style='S' Text='[Edit]8'/></basectrl>")));
    // 8 characters, 21 for the caret as it is at the start, and 1 for the terminator: 30 bytes.
    EXPECT_EQ(Ctrl("e")->GetMainSize(), 8 + tMLKeyboard::CaretNameLength() + 1);
}

// A basectrl whose style cannot be had at all keeps its place in the tree with the red "serror" style, reported.
TEST_F(MLLayoutTest, ABaseControlWithoutAStyleTakesTheErrorStyle)
{
    // A path through a group name the pool does not make ('.' begins only "." and "..").
    ASSERT_TRUE(Load(MenuLibS("<basectrl Id='croot' Style='S'><basectrl Id='bad' Style='.x/S'/>"
                              "<basectrl Id='worse' Style='.y/S'/></basectrl>")));
    EXPECT_TRUE(m_Asserts.Saw("Style '.x/S' not found for <BaseControl> 'bad'"));
    EXPECT_TRUE(m_Asserts.Saw("Will replace with serror style"));
    // Both controls are in the tree, so whatever depends on their place or their number still
    // works.
    EXPECT_EQ(Shape(Ctrl("croot")), "croot(bad,worse)");
    tMLStyle* pError = Ctrl("bad")->GetStyle();
    ASSERT_NE(pError, nullptr);
    EXPECT_STREQ(pError->GetName(), "serror");
    // The second failure finds the style that the first one made.
    EXPECT_EQ(Ctrl("worse")->GetStyle(), pError) << "made once";
    // Every state is set, so the control is red whether it is highlighted, disabled or at rest.
    // The value has red in the top byte and full alpha in the lowest.
    for (long state = 0; state < 8; ++state)
        EXPECT_EQ(pError->GetColour(state, 0), 0xFF0000FFu) << state;
}

// Bad data is reported with the file and line, not passed over: a second control of one Id (which takes the first
// from its place), numbers that no field holds, and a layout saved as UTF-16.
TEST_F(MLLayoutTest, BadLayoutDataIsReported)
{
    struct tCase
    {
        std::string body;
        const char* message;
        // In the first row the second 'a' moves the control to the end, which turns a,b into b,a.
        // In the rows with numbers out of range the control is built and just the value is
        // refused.
        std::string shape;
    } cases[] = {
        {"<basectrl Id='croot' Style='S'><basectrl Id='a' Style='S'/><basectrl Id='b' Style='S'/>"
         "<basectrl Id='a' Style='S'/></basectrl>",
         "Control 'a' is defined a second time at line 1 of Screens/s.xml (<basectrl>)", "croot(b,a)"},
        {"<basectrl Id='croot' Style='S'><basectrl Id='w' Style='S' Width='99999'/></basectrl>",
         "Width '99999' for control 'w' can not be applied on line 1", "croot(w)"},
        {"<basectrl Id='croot' Style='S'><basectrl Id='h' Style='S' Height='-1e9'/></basectrl>",
         "Height '-1e9' for control 'h' can not be applied", "croot(h)"},
        {"<basectrl Id='croot' Style='S'><basectrl Id='p' Style='S' Pos='10,99999999999999999999'/></basectrl>",
         "Pos '10,99999999999999999999' for control 'p' can not be applied", "croot(p)"},
        {"<basectrl Id='croot' Style='S'><basectrl Id='s' Style='S' ScrollHeight='-20'/></basectrl>",
         "ScrollHeight '-20' for control 's' can not be applied", "croot(s)"},
        {"<basectrl Id='croot' Style='S'><basectrl Id='r' Style='S' RadioGroup='300'/></basectrl>",
         "RadioGroup '300' for control 'r' can not be applied", "croot(r)"},
        {"<style Id='P' Pad='70000'/><basectrl Id='croot' Style='P'/>", "Number '70000' is outside -32768 to 32767",
         "croot"},
        {"<style Id='T' TransitionSpeed='-1'/><basectrl Id='croot' Style='T'/>", "Number '-1' is outside 0 to 255",
         "croot"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.body);
        m_Asserts.Clear();
        Load(MenuLibS(c.body));
        EXPECT_TRUE(m_Asserts.Saw(c.message));
        EXPECT_EQ(Shape(Ctrl("croot")), c.shape);
        NewGroup();
    }
    // Sizes that fit, negative ones among them (a share of the parent), are taken without a report.
    m_Asserts.Clear();
    ASSERT_TRUE(Load(MenuLibS("<basectrl Id='croot' Style='S'><basectrl Id='q' Style='S' Width='-50' Height='32767'"
                              " Pos='-3,7' LineHeight='-200' RadioGroup='-2'/></basectrl>")));
    // As the first message is read only when the check fails, an empty list is not indexed.
    EXPECT_TRUE(m_Asserts.Messages().empty()) << m_Asserts.Messages()[0];
    EXPECT_EQ(Ctrl("q")->GetInitialWidth(), -50);
    EXPECT_EQ(Ctrl("q")->GetRelativeX(), -3);

    // UTF-16 text, with or without its byte-order mark, is said to be what it is, and nothing is read from it.
    for (const std::string& bom : {std::string("\xFF\xFE", 2), std::string()})
    {
        NewGroup();
        m_Asserts.Clear();
        // Begins with the byte-order mark or with nothing; both must be recognised.
        std::string utf16 = bom;
        // Puts a zero byte after each character, which is how plain ASCII looks as little-endian
        // UTF-16 and agrees with the mark FF FE.
        for (char ch : std::string("<MenuLib><style Id='S'/><basectrl Id='croot' Style='S'/></MenuLib>"))
            utf16 += std::string{ch, '\0'};
        Load(utf16);
        EXPECT_TRUE(m_Asserts.Saw("'Screens/s.xml' is UTF-16 text: layouts are read as 8-bit text"));
        // Read as 8-bit text, the zero bytes would lead to misleading reports further on; the
        // encoding has to be what is named.
        EXPECT_FALSE(m_Asserts.Saw("Comment not closed"));
        EXPECT_EQ(Ctrl("croot"), nullptr);
    }
}
} // namespace

namespace
{
std::string ReadFile(const std::string& path)
{
    // Binary, so that line ends are compared as they are in the file. A file that can't be opened
    // gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The menu library's demo screens (tests/fixtures/menulib/demo/Screens) read into the trees and reports of the golden
// text (read and checked by hand: shapes, names, styles, texts, select functions, the repeat and copy names and every
// report).
TEST_F(MLLayoutTest, DemoLayoutsParseIntoTheirTrees)
{
    for (const char* file : {"common.xml", "main.xml", "options.xml", "songs.xml"})
    {
        const std::string text = ReadFile(std::string(ZQ_DATA_DIR) + "/Screens/" + file);
        // An empty text means that the fixture wasn't found, which is easier to understand here
        // than as a difference in the whole dump.
        ASSERT_FALSE(text.empty()) << file;
        // Copied into the temporary root because the loader looks for its files there.
        m_Root.Write(std::string("Screens/") + file, text);
    }
    // Made before the layouts are read, so that the functions they name can be found.
    MLBuiltIn_CreateFunctions();
    // A fixed size, so that the result doesn't depend on a screen that an earlier test has set.
    tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
    // Cleared after the preparations: the dump should hold the reports of the load alone.
    m_Asserts.Clear();
    tMLScreen* main = tMLScreen::Find("main", true);
    ASSERT_NE(main, nullptr);
    m_Owned.push_back(main);
    // Only the main screen is loaded by hand; options and songs are looked up afterwards under its
    // name, as screens that its layout brings in.
    main->Load(false);

    std::string dump;
    for (const char* name : {"main", "main/options", "main/songs"})
    {
        tMLScreen* screen = tMLScreen::Find(name, false);
        dump += std::string("screen ") + name + "\n";
        // The header line is already in the dump, so a missing screen shows as a difference and
        // not as a crash.
        if (screen == nullptr)
            continue;
        screen->Release();
        // Static to keep 16 KB off the stack; its contents are copied into the dump before the
        // next screen uses it.
        static char s_Tree[16384];
        MLLayout_DumpTree(screen->GetRoot(), s_Tree, sizeof s_Tree);
        dump += s_Tree;
        dump += "leave=" + std::to_string(screen->GetLeaveOption()) +
                " wrapV=" + std::to_string(screen->GetWrapHighlightVertically()) +
                " wrapH=" + std::to_string(screen->GetWrapHighlightHorizontally()) + "\n";
        // Lists the linked events alone, in the order of their numbers, which keeps the dump
        // stable from run to run.
        for (long e = 0; e < tMenuLib::EVENT_NUMEVENTS; ++e)
            if (tMLScreenEventFn* fn = screen->GetScreenEvent(static_cast<tMenuLib::tEvents>(e)))
                dump += std::string("event ") + tMenuLib::s_pEventNames[e] + "=" + fn->GetName() + "\n";
    }
    dump += "reports:\n";
    for (const std::string& m : m_Asserts.Messages())
        dump += m + "\n";

    const std::string golden = ReadFile(std::string(ZQ_TEST_FIXTURES) + "/menulib/demo_layouts.txt");
    if (dump != golden)
    {
        // Written in full to the working directory, so that it can be compared with the golden
        // text by a diff tool.
        std::ofstream("demo_layouts.actual.txt", std::ios::binary) << dump;
        ADD_FAILURE() << "differs from tests/fixtures/menulib/demo_layouts.txt; written to demo_layouts.actual.txt";
    }
}
} // namespace

TEST_F(MLLayoutTest, Control3AndTriggerTags)
{
    // The world's node and volume types are set up before the 3D control's own.
    tZQWorldNode_List::Initialise();
    tZQWorldAPI_BoundingBox::Initialise();
    tMLControl3::Initialise();
    // Drops whatever the set-up reported, so that the checks below see the reports of the layout.
    m_Asserts.Clear();
    ASSERT_TRUE(Load(MenuLibS(
        "<basectrl Id='croot' Style='S'>"
        "<control3 Id='c3' Style='S' Scale='100,0,0' Depth='7' Node='Anim' ScreenSpace='TRUE' Rotate='0,1024,0' Z='5'"
        " ResizeToFullScreen='yes' IncludeLights='no'>"
        "<trigger Id='t1' Anim='Moves:loop' States='Norm,Over,On' SelectParam='0x10' BlendDuration='250'"
        " BlendType='36' StartFrame='2' Models='TRUE'/>"
        "<trigger Id='t2' Anim='Moves:loop' SelectParam='16'/>"
        "<trigger Id='t3' Anim='Moves:loop' BlendDuration='-5' StartFrame='-1'/>"
        "</control3></basectrl>")));
    auto* c = static_cast<tMLControl3*>(Ctrl("c3"));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->GetCtrlType(), tMLBaseControl::CTRLTYPE_CONTROL3);
    EXPECT_EQ(c->GetParent(), Ctrl("croot"));
    EXPECT_EQ(c->GetControl3Node(), tMLControl3::NODE_ANIM);
    EXPECT_TRUE(c->GetScreenSpace());
    EXPECT_FALSE(c->GetResizeToFullScreen()) << "only \"true\" turns it on";
    EXPECT_TRUE(c->GetIncludeLights()) << "present with any value";
    EXPECT_EQ(c->GetInitialDepth(), 7.0f);
    ASSERT_NE(c->GetLocator(), nullptr);
    // Z='5' lands in the control's locator, apart from Depth, which is kept as the initial depth.
    EXPECT_EQ(c->GetLocator()->m_Position.Z, 5.0f);
    ASSERT_EQ(c->GetNumTriggers(), 3);
    tMLControl3::tTrigger* t1 = c->GetTrigger(0);
    // States is a list of names that are joined as bits: Norm is 1, Over is 2 and On is 64.
    EXPECT_EQ(t1->GetStates(), 1u | 2u | 64u);
    EXPECT_EQ(t1->GetSelectFnParam(c), 16);
    EXPECT_EQ(t1->GetBlendDuration(), 250);
    // BlendType is given in the layout as the plain number of the blend, here 36.
    EXPECT_EQ(t1->GetBlendType(), tMLAnimControlBase::BLEND_PAUSE_OLD_SMOOTH);
    EXPECT_EQ(t1->GetStartFrame(), 2.0f);
    EXPECT_TRUE(t1->GetAnimateModels());
    // The trigger is kept although its animation can't be found.
    EXPECT_EQ(t1->GetAnimGroup(), nullptr) << "no such tree here";
    EXPECT_EQ(c->GetTrigger(1)->GetSelectFnParam(c), 16);
    // Bad numbers are reported and leave the defaults.
    EXPECT_EQ(c->GetTrigger(2)->GetBlendDuration(), 500);
    EXPECT_EQ(c->GetTrigger(2)->GetStartFrame(), 0.0f);
    EXPECT_TRUE(m_Asserts.Saw("Negative BlendDuration '-5' ignored"));
    EXPECT_TRUE(m_Asserts.Saw("StartFrame '-1' ignored"));

    // Re-reading the control releases its triggers' animations and appends the new triggers.
    m_Asserts.Clear();
    ASSERT_TRUE(Load(MenuLibS("<control3 Id='c3' Style='S'><trigger Id='t4' Anim='Moves:loop'/></control3>"),
                     "Screens/again.xml"));
    // The three triggers of the first layout and the new one. The pointer c is still good because
    // the control was set up again and not replaced.
    EXPECT_EQ(c->GetNumTriggers(), 4);

    // Without an id nothing is made; a trigger outside a 3D control is refused.
    m_Asserts.Clear();
    Load(MenuLibS("<control3 Style='S'/><basectrl Id='plain' Style='S'><trigger Id='x' Anim='a:b'/></basectrl>"),
         "Screens/bad.xml");
    // Both faults are in one layout, so the second report also shows that reading went on after
    // the first.
    EXPECT_TRUE(m_Asserts.Saw("<Control3> tag must contain an id attribute"));
    EXPECT_TRUE(m_Asserts.Saw("trigger only supported within control3"));
}
