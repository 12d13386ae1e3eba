// Tables read by the layout reader and laid out by their screen's own layout pass: repeat columns placing the item
// rows side by side (full and part-filled last lines), and rows inside other containers of the table.
#include "MLControlTestSupport.h"
#include "MenuLib/MLLayout.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLTable.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A store of Count items; the rows only ask how many there are.
class tGridStore : public tMLDS
{
  public:
    tGridStore() : tMLDS("//GridData", true) {}
    long GetNumIndices(long) override { return m_Count; }
    long m_Count = 0;
};

class MLTableLayoutTest : public tControlTest
{
  protected:
    void SetUp() override
    {
        tControlTest::SetUp();
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        tMLXML::SetLoadPercentWindow(0, 100);
        tZQAssetPool::SetGroup(m_pGroup);
        m_pItems = new tGridStore;
        m_Owned.push_back(m_pItems);
        m_Asserts.Clear();
    }
    void TearDown() override
    {
        if (m_pScreen != nullptr && m_pScreen->GetRoot() != nullptr)
            m_pScreen->GetRoot()->ReleaseResources();
        tMLXML::ReleaseCache();
        tMLXML::tDefine::ReleaseAll();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        if (m_pScreen != nullptr)
            m_pScreen->SetRoot(nullptr);
        ReleaseControls();
        tControlTest::TearDown();
    }

    // Reads the layout into a screen "grid" and sets its root.
    void Load(const std::string& Body)
    {
        m_Root.Write("Screens/grid.xml", "<MenuLib>\n" + Body + "\n</MenuLib>\n");
        if (m_pScreen == nullptr)
            m_pScreen = MakeScreen("grid", false);
        tMLLayoutLoader loader;
        ASSERT_TRUE(loader.Load("Screens/grid.xml", false, nullptr, m_pScreen));
        m_pScreen->SetRoot(Ctrl("croot"));
        ASSERT_NE(m_pScreen->GetRoot(), nullptr);
    }
    // The screen's text update and layout pass, as a frame runs them.
    void Layout()
    {
        m_pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME | tMLScreen::UPDATE_POSITIONONEFRAME);
        m_pScreen->UpdateTextAndPosition();
    }
    static tMLBaseControl* Ctrl(const char* pName)
    {
        tMLBaseControl* p = tMLBaseControl::Find(pName, false);
        if (p != nullptr)
            p->DecRef();
        return p;
    }
    static std::vector<tMLBaseControl*> Children(tMLBaseControl* pParent)
    {
        std::vector<tMLBaseControl*> children;
        for (tMLBaseControl* p = pParent->GetChild(); p != nullptr; p = p->GetNext())
            children.push_back(p);
        return children;
    }

    tTempDataRoot m_Root;
    tGridStore* m_pItems = nullptr;
    tMLScreen* m_pScreen = nullptr;
};

// Seven or eight items in three columns end on a part-filled line: its rows take the places and widths of the
// rows of a full line, whether the rows share the line (their requested width, -100) or have a width of their own.
TEST_F(MLTableLayoutTest, RepeatColumnsGiveEveryRowItsPlaceOnTheLine)
{
    struct
    {
        const char* name;
        const char* table;    // the table's tag, without its rows
        const char* rowWidth; // the data row's Width attribute, empty for none
        std::vector<short> x; // of the rows at each place on a line
        std::vector<short> w; // their widths
        short firstColumn;    // the first cell's width: the second takes the rest of the row
    } const layouts[] = {
        // A requested width is one row's: three of them make the line of 600.
        {"shared",
         "<table Id='grid' Style='S' Pos='20,10' Width='200' RepeatColumns='3'>",
         "",
         {0, 200, 400},
         {200, 200, 200},
         50},
        // The line fills the screen's 640: the last row of a line takes what the division leaves.
        {"filled",
         "<table Id='grid' Style='S' Width='-100' RepeatColumns='3'>",
         "",
         {0, 213, 426},
         {213, 213, 214},
         53},
        {"own width",
         "<table Id='grid' Style='S' Pos='20,10' Width='200' RepeatColumns='3'>",
         "Width='150'",
         {0, 150, 300},
         {150, 150, 150},
         50},
    };
    for (const auto& l : layouts)
    {
        for (long count : {6L, 7L, 8L})
        {
            SCOPED_TRACE(testing::Message() << l.name << ", " << count << " items");
            Load(std::string("<style Id='S'/><basectrl Id='croot' Style='S' Width='640'>") + l.table +
                 "<tr Id='cellrow' Style='S' Data='//GridData/[rows]' " + l.rowWidth +
                 "><td Id='a' Style='S' Width='-2'/><td Id='b' Style='S' Width='-6'/></tr></table></basectrl>");
            m_pItems->m_Count = count;
            Layout();
            std::vector<tMLBaseControl*> rows = Children(Ctrl("grid"));
            ASSERT_EQ(rows.size(), static_cast<size_t>(count));
            const short lineHeight = rows[0]->GetHeight();
            ASSERT_GT(lineHeight, 0);
            for (size_t i = 0; i < rows.size(); ++i)
            {
                const size_t place = i % 3;
                EXPECT_EQ(rows[i]->GetRelativeX(), l.x[place]) << "row " << i;
                EXPECT_EQ(rows[i]->GetRelativeY(), static_cast<short>(i / 3) * lineHeight) << "row " << i;
                EXPECT_EQ(rows[i]->GetWidth(), l.w[place]) << "row " << i;
                std::vector<tMLBaseControl*> cells = Children(rows[i]);
                ASSERT_EQ(cells.size(), 2u);
                EXPECT_EQ(cells[0]->GetRelativeX(), 0) << "row " << i;
                EXPECT_EQ(cells[0]->GetWidth(), l.firstColumn) << "row " << i;
                EXPECT_EQ(cells[1]->GetRelativeX(), l.firstColumn) << "row " << i;
                EXPECT_EQ(cells[1]->GetWidth(), rows[i]->GetWidth() - l.firstColumn) << "row " << i;
            }
            m_pScreen->GetRoot()->ReleaseResources();
            m_pScreen->SetRoot(nullptr);
            ReleaseControls();
        }
    }
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

// A table measures the space its rows keep beside their cells, and the frames of the containers the rows sit in:
// the columns keep their widths inside the containers and the containers fit inside the table.
TEST_F(MLTableLayoutTest, RowsInsideContainersWidenTheTableByTheFrames)
{
    struct
    {
        const char* name;
        const char* open; // what the data rows are inside, in the table
        const char* close;
        short table; // the table's width
        short left;  // where the rows' cells start inside the table
    } const cases[] = {
        {"direct", "", "", 100, 0},
        {"box", "<basectrl Id='box' Style='Box6' Width='-100'>", "</basectrl>", 112, 6},
        {"nested", "<basectrl Id='outer' Style='Box4' Width='-100'><basectrl Id='box' Style='Box6' Width='-100'>",
         "</basectrl></basectrl>", 120, 10},
        // The shown scroll bar (20 wide) takes its width out of the container's line.
        {"scrolling", "<basectrl Id='box' Style='Box6' Width='-100' VScroll='on'>", "</basectrl>", 132, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Load(std::string("<style Id='S'/><style Id='Box6' Pad='6'/><style Id='Box4' Pad='4'/>"
                         "<basectrl Id='croot' Style='S' Width='640' AutoPosChildren='false'>"
                         "<table Id='grid' Style='S' Pos='20,10'>"
                         "<tr Id='head' Style='S'><td Id='h0' Style='S' Width='30'/><td Id='h1' Style='S' "
                         "Width='50'/></tr>") +
             c.open +
             "<tr Id='cellrow' Style='S' Data='//GridData/[rows]'><td Id='a' Style='S' Width='40'/>"
             "<td Id='b' Style='S' Width='60'/></tr>" +
             c.close + "</table></basectrl>");
        m_pItems->m_Count = 2;
        Layout();
        tMLBaseControl* pTable = Ctrl("grid");
        EXPECT_EQ(pTable->GetWidth(), c.table);
        for (tMLBaseControl* pRow = Ctrl("cellrow"); pRow != nullptr; pRow = pRow->GetNext())
        {
            std::vector<tMLBaseControl*> cells = Children(pRow);
            ASSERT_EQ(cells.size(), 2u);
            EXPECT_EQ(cells[0]->GetWidth(), 40) << pRow->GetName();
            EXPECT_EQ(cells[1]->GetRelativeX(), 40) << pRow->GetName();
            EXPECT_EQ(cells[1]->GetWidth(), 60) << pRow->GetName();
            // The row's left edge inside the table, through its containers.
            short x = 0;
            for (tMLBaseControl* p = pRow; p != pTable; p = p->GetParent())
                x = static_cast<short>(x + p->GetRelativeX() + (p == pRow ? 0 : p->GetInternalLeft()));
            EXPECT_EQ(x, c.left) << pRow->GetName();
        }
        if (tMLBaseControl* pBox = Ctrl("box"); pBox != nullptr)
        {
            EXPECT_LE(pBox->GetRelativeX() + pBox->GetWidth(), pTable->GetWidth()) << "the container fits";
        }
        // The header row directly in the table has the same columns.
        EXPECT_EQ(Children(Ctrl("head"))[1]->GetRelativeX(), 40);
        m_pScreen->GetRoot()->ReleaseResources();
        m_pScreen->SetRoot(nullptr);
        ReleaseControls();
    }
    EXPECT_TRUE(m_Asserts.Messages().empty());
}
} // namespace
