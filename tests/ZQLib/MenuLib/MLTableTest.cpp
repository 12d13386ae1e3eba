// Tables: data-store row replication, repeat columns, sorting and its collation, header styles, column widths and
// the caps of the fixed arrays.
#include "MenuLib/MLTable.h"
#include "MLControlTestSupport.h"
#include "MenuLib/MLAttributes.h"
#include "MenuLib/MLDataType.h"

#include <cstring>
#include <vector>

namespace
{
// A store of Count items whose "Int" takes Keys[item] when a row asks for its item.
class tItemStore : public tMLDS
{
  public:
    explicit tItemStore(const char* pName) : tMLDS(pName, true)
    {
        static const tZQVars::tVarCreationItemVariableSize s_Vars[] = {
            {tZQVars::tVar::TYPE_INTEGER, "Int", 0x496E7420, 0, 0},
            {tZQVars::tVar::TYPE_STRING, "Str", 0x53747220, 0, 0},
            {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
        };
        CreateVarsFromList(s_Vars);
    }
    long GetNumIndices(long) override { return m_Count; }
    void SetIndex(long Index, tMLTableR*) override
    {
        if (Index >= 0 && Index < static_cast<long>(m_Keys.size()))
            SetInteger(0x496E7420, m_Keys[static_cast<size_t>(Index)]);
        if (Index >= 0 && Index < static_cast<long>(m_Texts.size()))
            FindVar("Str")->SetString(GetValues(), m_Texts[static_cast<size_t>(Index)]);
    }
    long m_Count = 0;
    std::vector<int32_t> m_Keys;
    std::vector<const char*> m_Texts;
};

class MLTableTest : public tControlTest
{
  protected:
    void SetUp() override
    {
        tControlTest::SetUp();
        tMenuLib::Get().Initialise(nullptr, false);
        tZQAssetPool::SetGroup(m_pGroup);
        m_pItems = new tItemStore("Items");
        m_Owned.push_back(m_pItems);
        m_pTable = Own(new tMLTable("Table", nullptr));
        m_Asserts.Clear();
    }
    // The item copies go with the table's resources, before the store they are bound to.
    void TearDown() override
    {
        m_pTable->ReleaseResources();
        tControlTest::TearDown();
    }
    template <class T> T* Own(T* p)
    {
        m_Owned.push_back(p);
        return p;
    }
    // A row bound to the item store (a template), with one cell.
    tMLTableR* DataRow(const char* pName, tMLBaseControl* pParent)
    {
        tMLTableR* pRow = Own(new tMLTableR(pName, nullptr));
        EXPECT_TRUE(pRow->AddControlInside(pParent));
        m_pItems->IncRef();
        pRow->SetVariable(nullptr, m_pItems);
        tMLTableD* pCell = Own(new tMLTableD((std::string(pName) + "_cell").c_str(), nullptr));
        EXPECT_TRUE(pCell->AddControlInside(pRow));
        return pRow;
    }
    // The rows of a parent in order.
    static std::vector<tMLBaseControl*> Rows(tMLBaseControl* pParent)
    {
        std::vector<tMLBaseControl*> rows;
        for (tMLBaseControl* p = pParent->GetChild(); p != nullptr; p = p->GetNext())
            rows.push_back(p);
        return rows;
    }
    static std::vector<std::string> Names(tMLBaseControl* pParent)
    {
        std::vector<std::string> names;
        for (tMLBaseControl* p : Rows(pParent))
            names.push_back(p->GetName());
        return names;
    }
    // Rows sorted by the cells' integer values: sortable template and cell bound to "Items/Int".
    tMLTableR* SortableIntRows(std::vector<int32_t> Keys)
    {
        tMLTableR* pRow = DataRow("Row", m_pTable);
        pRow->SetSort(true);
        tMLBaseControl* pCell = pRow->GetChild();
        pCell->SetSort(true);
        tMLDS* pStore = nullptr;
        tZQVars::tVar* pVar = nullptr;
        EXPECT_NE(tMLBaseControl::FindVar("Items/Int", &pStore, &pVar), nullptr);
        pCell->SetVariable(pVar, pStore);
        pCell->SetDataType(tMLDataType::Find("integer"));
        m_pItems->m_Count = static_cast<long>(Keys.size());
        m_pItems->m_Keys = Keys;
        m_pTable->SetTextFromData(true);
        return pRow;
    }

    tItemStore* m_pItems = nullptr;
    tMLTable* m_pTable = nullptr;
};

TEST_F(MLTableTest, ADataStoreRowIsCopiedOncePerItemAndTheCopiesGoWhenTheCountFalls)
{
    tMLTableR* pRow = DataRow("Row", m_pTable);
    m_pItems->m_Count = 3;
    m_pTable->SetTextFromData(true);
    EXPECT_EQ(Names(m_pTable), (std::vector<std::string>{"row", "row[1:1]", "row[1:2]"}));
    std::vector<tMLBaseControl*> rows = Rows(m_pTable);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i]->GetSelectFnParam(), static_cast<int32_t>(i));
        EXPECT_EQ(static_cast<tMLTableR*>(rows[i])->GetDataStoreRow(), pRow);
        EXPECT_EQ(rows[i]->GetNoSave(), i != 0);
        ASSERT_NE(rows[i]->GetChild(), nullptr) << "the cells are copied with the row";
        EXPECT_EQ(std::string(rows[i]->GetChild()->GetName()), std::string(rows[i]->GetName()).insert(3, "_cell"));
    }
    EXPECT_EQ(m_pTable->GetCurrentRows(0), 3);

    m_pItems->m_Count = 1;
    m_pTable->SetTextFromData(true);
    EXPECT_EQ(Names(m_pTable), (std::vector<std::string>{"row"}));

    m_pItems->m_Count = 0;
    m_pTable->SetTextFromData(true);
    EXPECT_TRUE(pRow->GetColumnHidden());
    EXPECT_EQ(pRow->GetSelectFnParam(), -1);
    EXPECT_EQ(pRow->GetDataStoreRow(), nullptr);

    m_pItems->m_Count = 2;
    m_pTable->SetTextFromData(true);
    EXPECT_FALSE(pRow->GetColumnHidden()) << "the template comes back with its items";
    EXPECT_EQ(Names(m_pTable), (std::vector<std::string>{"row", "row[1:1]"}));
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

TEST_F(MLTableTest, RepeatColumnsBreakEveryThirdRowAndKeepThePartFilledLastLine)
{
    m_pTable->SetRepeat(3, 0);
    DataRow("Row", m_pTable);
    m_pItems->m_Count = 7;
    m_pTable->SetTextFromData(true);
    std::vector<tMLBaseControl*> rows = Rows(m_pTable);
    ASSERT_EQ(rows.size(), 7u);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->GetBreak(), i % 3 == 0 ? FORCEBREAK : NOBREAK) << i;
    EXPECT_EQ(m_pTable->GetLastRow(), rows[6]);

    m_pItems->m_Count = 6;
    m_pTable->SetTextFromData(true);
    EXPECT_EQ(m_pTable->GetLastRow(), nullptr) << "a full last line";
}

TEST_F(MLTableTest, IntegerKeysSortTheRowsDataBothWays)
{
    SortableIntRows({3, 1, 2});
    std::vector<tMLBaseControl*> rows = Rows(m_pTable);
    ASSERT_EQ(rows.size(), 3u);
    const char* texts[] = {"three", "one", "two"};
    for (size_t i = 0; i < 3; ++i)
    {
        rows[i]->EnsureDataLargeEnough(16, 0, false, false);
        std::strcpy(rows[i]->GetText(), texts[i]);
    }
    struct
    {
        long m_Direction;
        std::vector<int32_t> m_Keys;
        std::vector<std::string> m_Texts;
        std::vector<int32_t> m_Items;
    } const cases[] = {
        {1, {1, 2, 3}, {"one", "two", "three"}, {1, 2, 0}},
        {-1, {3, 2, 1}, {"three", "two", "one"}, {0, 2, 1}},
    };
    for (const auto& c : cases)
    {
        m_pTable->SetSortColumn(0, c.m_Direction);
        m_pTable->SetTextFromData(true);
        EXPECT_EQ(m_pTable->GetSortType(), tMLTable::SORT_INTEGER);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(static_cast<tMLTableR*>(rows[i])->GetSortValue(), c.m_Keys[i]) << c.m_Direction;
            EXPECT_STREQ(rows[i]->GetText(), c.m_Texts[i].c_str()) << c.m_Direction;
            EXPECT_EQ(rows[i]->GetSelectFnParam(), c.m_Items[i]) << c.m_Direction;
        }
    }
    EXPECT_EQ(Rows(m_pTable), rows) << "the data moves, not the controls";
}

TEST_F(MLTableTest, EqualKeysKeepTheirOrderAndOnlyRowsOutOfOrderLoseTheirLook)
{
    // States are of the rows before the sort, in store order; a row whose item is out of order with any other
    // item is shown normal afterwards (its data moved), disabled rows stay disabled, the others keep their look.
    struct
    {
        std::vector<int32_t> m_Keys;
        long m_Direction;
        std::vector<tMLState> m_Before;
        std::vector<int32_t> m_Items;
        std::vector<tMLState> m_After;
    } const cases[] = {
        {{2, 1, 2, 1, 2}, 1, {}, {1, 3, 0, 2, 4}, {}},
        {{2, 1, 2, 1, 2}, -1, {}, {0, 2, 4, 1, 3}, {}},
        {{5, 5, 5, 5}, 1, {}, {0, 1, 2, 3}, {}},
        // The middle item ends where it began, but both others passed it.
        {{3, 2, 1},
         1,
         {MLSTATE_NORMAL, MLSTATE_OVER, MLSTATE_NORMAL},
         {2, 1, 0},
         {MLSTATE_NORMAL, MLSTATE_NORMAL, MLSTATE_NORMAL}},
        {{1, 3, 2, 4},
         1,
         {MLSTATE_OVER, MLSTATE_DISABLED, MLSTATE_NORMAL, MLSTATE_CLICKED},
         {0, 2, 1, 3},
         {MLSTATE_OVER, MLSTATE_NORMAL, MLSTATE_DISABLED, MLSTATE_CLICKED}},
        {{4, 1, 3, 1},
         -1,
         {MLSTATE_CLICKED, MLSTATE_OVER, MLSTATE_NORMAL, MLSTATE_OVER},
         {0, 2, 1, 3},
         {MLSTATE_CLICKED, MLSTATE_NORMAL, MLSTATE_NORMAL, MLSTATE_OVER}},
    };
    SortableIntRows({});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(c.m_Keys) + " direction " + std::to_string(c.m_Direction));
        // Unsorted first, so the rows hold the items in store order.
        while (m_pTable->GetSortDirection() != 0)
            m_pTable->SetSortColumn(0, 0);
        m_pItems->m_Count = static_cast<long>(c.m_Keys.size());
        m_pItems->m_Keys = c.m_Keys;
        m_pTable->SetTextFromData(true);
        std::vector<tMLBaseControl*> rows = Rows(m_pTable);
        ASSERT_EQ(rows.size(), c.m_Keys.size());
        for (size_t i = 0; i < c.m_Before.size(); ++i)
            rows[i]->SetState(c.m_Before[i]);
        m_pTable->SetSortColumn(0, c.m_Direction);
        m_pTable->SetTextFromData(true);
        std::vector<int32_t> items;
        std::vector<tMLState> states;
        for (tMLBaseControl* p : Rows(m_pTable))
        {
            items.push_back(p->GetSelectFnParam());
            states.push_back(p->GetState());
        }
        EXPECT_EQ(items, c.m_Items);
        if (!c.m_After.empty())
        {
            EXPECT_EQ(states, c.m_After);
        }
    }
}

TEST_F(MLTableTest, AnUnchangedCountKeepsTheRowsUntilTheTableIsUnsorted)
{
    SortableIntRows({3, 1, 2});
    m_pTable->SetSortColumn(0, 1);
    m_pTable->SetTextFromData(true);
    std::vector<tMLBaseControl*> rows = Rows(m_pTable);
    EXPECT_EQ(rows[0]->GetSelectFnParam(), 1);
    m_pTable->SetTextFromData(true);
    EXPECT_EQ(rows[0]->GetSelectFnParam(), 1) << "a sorted table keeps its rows";

    m_pTable->SetSortColumn(0, 0); // ascending -> descending
    m_pTable->SetSortColumn(0, 0); // descending -> unsorted
    EXPECT_EQ(m_pTable->GetSortDirection(), 0);
    m_pTable->SetTextFromData(true);
    EXPECT_EQ(m_pTable->GetSortColumn(), -1);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->GetSelectFnParam(), static_cast<int32_t>(i)) << "store order again";
    EXPECT_EQ(Rows(m_pTable), rows) << "the copies are reused";
}

TEST_F(MLTableTest, StringKeysSortByTheCollationOfTheCellsTexts)
{
    tMLTableR* pRow = DataRow("Row", m_pTable);
    pRow->SetSort(true);
    tMLBaseControl* pCell = pRow->GetChild();
    pCell->SetSort(true);
    tMLDS* pStore = nullptr;
    tZQVars::tVar* pVar = nullptr;
    ASSERT_NE(tMLBaseControl::FindVar("Items/Str", &pStore, &pVar), nullptr);
    pCell->SetVariable(pVar, pStore);
    pCell->SetDataType(tMLDataType::Find("string"));
    m_pItems->m_Count = 4;
    m_pItems->m_Texts = {"abc", "Abd", "{x}zz", "ab"};
    m_pTable->SetTextFromData(true);
    m_pTable->SetSortColumn(0, 1);
    m_pTable->SetTextFromData(true);
    EXPECT_EQ(m_pTable->GetSortType(), tMLTable::SORT_STRING);
    std::vector<std::string> texts;
    std::vector<int32_t> items;
    for (tMLBaseControl* p : Rows(m_pTable))
    {
        texts.push_back(p->GetChild()->GetText() != nullptr ? p->GetChild()->GetText() : "");
        items.push_back(p->GetSelectFnParam());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Abd", "ab", "abc", "{x}zz"}));
    EXPECT_EQ(items, (std::vector<int32_t>{1, 3, 0, 2}));
}

TEST(MLTableCollation, CompareStringsOrdersByTheCollationTable)
{
    struct
    {
        const char* a;
        const char* b;
        int sign;
    } const cases[] = {
        {"Abd", "abc", -1}, // upper case before lower case at the first difference
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"abc", "abc", 0},
        {"{grp}abc", "abc", 0}, // a leading brace group is skipped
        {"abc", "{x}abc", 0},
        {"[tag]zeta", "alpha", 1}, // a bracket group is skipped: zeta after alpha
        {"{{x}abc", "{x}abc", -1}, // a doubled brace opens no group
        {"9", "!", -1},            // digits before punctuation
        {"!", "a", -1},            // punctuation before letters
        {" a", "z", 1},            // a leading space after every letter
        {"'", "!", -1},            // the apostrophe before the other punctuation
        {"+", "~", 1},             // the plus sign after it
        {"{unclosed", "a", -1},    // a group running to the end of its text leaves nothing to compare
        {nullptr, "a", -1},
        {"a", nullptr, 1},
        {nullptr, nullptr, 0},
        {"\xC3\x81", "\xC3\x80", -1}, // encoded 0xC1 (A acute) before 0xC0 (A grave)
    };
    for (const auto& c : cases)
    {
        const long r = tMLTable::CompareStrings(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    }
}

TEST(MLTableCollation, EveryWeightIsUsedOnceInItsPlace)
{
    struct
    {
        uint32_t code;
        uint32_t weight;
    } const places[] = {
        {0, 0},     {'0', 2},    {'9', 11},   {'\'', 12},   {'-', 13},    {'!', 14},    {'~', 39},  {'+', 40},
        {'>', 43},  {0xD7, 44},  {0xF7, 45},  {'A', 46},    {'a', 47},    {0xC1, 48},   {0xE1, 49}, {0x1FD, 73},
        {'B', 74},  {'b', 75},   {'Z', 308},  {'z', 309},   {0x179, 310}, {0x17E, 315}, {1, 316},   {31, 346},
        {' ', 347}, {0x7F, 348}, {0xBF, 412}, {0x180, 413}, {1000, 1000},
    };
    for (const auto& p : places)
        EXPECT_EQ(tMLTable::SortWeight(p.code), p.weight) << std::hex << p.code;
    std::vector<int> uses(513, 0);
    for (uint32_t c = 0; c < 512; ++c)
    {
        const uint32_t w = tMLTable::SortWeight(c);
        ASSERT_LT(w, 513u) << std::hex << c;
        ++uses[w];
    }
    EXPECT_EQ(uses[1], 0);
    for (uint32_t w = 2; w < 513; ++w)
        EXPECT_EQ(uses[w], 1) << w;
    EXPECT_EQ(uses[0], 1);
    // The extended forms follow their letter: the S forms, then 0xDF and 0x17F; the thorn after the T forms.
    EXPECT_LT(tMLTable::SortWeight(0x161), tMLTable::SortWeight(0xDF));
    EXPECT_EQ(tMLTable::SortWeight(0x17F), tMLTable::SortWeight(0xDF) + 1);
    EXPECT_EQ(tMLTable::SortWeight(0xDE) + 1, tMLTable::SortWeight(0xFE));
    EXPECT_EQ(tMLTable::SortWeight(0xFE) + 1, tMLTable::SortWeight('U'));
}

TEST_F(MLTableTest, ClickingHeadersCyclesTheDirectionAndRestylesTheCells)
{
    tMLStyle* pUp = Own(new tMLStyle("HdrU", "", true, 1, 60));
    tMLStyle* pDown = Own(new tMLStyle("HdrD", "", true, 1, 60));
    tMLStyle* pNone = Own(new tMLStyle("Hdr-", "", true, 1, 60));
    tMLTableR* pHeader = Own(new tMLTableR("Header", nullptr));
    ASSERT_TRUE(pHeader->AddControlInside(m_pTable));
    tMLTableD* pCells[2];
    for (int i = 0; i < 2; ++i)
    {
        pCells[i] = Own(new tMLTableD(i == 0 ? "H0" : "H1", pUp));
        ASSERT_TRUE(pCells[i]->AddControlInside(pHeader));
        EXPECT_EQ(pCells[i]->GetColumnNumber(), i);
        ASSERT_TRUE(MLAttributes_Apply(pCells[i], "SelectFn", "//MenuLib/FSortColumn"));
    }
    struct
    {
        int cell;
        bool mustSort;
        long direction;
        tMLStyle* styles[2];
    } const clicks[] = {
        {0, false, 1, {pUp, pNone}}, {0, false, -1, {pDown, pNone}}, {0, false, 0, {pNone, pNone}},
        {0, false, 1, {pUp, pNone}}, {1, false, 1, {pNone, pUp}},    {1, true, -1, {pNone, pDown}},
        {1, true, 1, {pNone, pUp}},  {1, true, -1, {pNone, pDown}},  {0, true, 1, {pUp, pNone}},
    };
    for (const auto& c : clicks)
    {
        m_pTable->SetMustSort(c.mustSort);
        pCells[c.cell]->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
        EXPECT_EQ(m_pTable->GetSortColumn(), c.cell);
        EXPECT_EQ(m_pTable->GetSortDirection(), c.direction);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(pCells[i]->GetStyle(), c.styles[i]) << "click on " << c.cell << " cell " << i;
    }
    // Without a style of the new name the cell keeps its style.
    tMLStyle* pLone = Own(new tMLStyle("LoneU", "", true, 1, 60));
    pCells[1]->SetStyle(pLone, false);
    pCells[1]->SetSortStyle(-1);
    EXPECT_EQ(pCells[1]->GetStyle(), pLone);
}

TEST_F(MLTableTest, PercentageColumnsShareTheRowAboveTheirWidestCells)
{
    struct
    {
        std::vector<short> widths;
        std::vector<short> requested;
        short row;
        std::vector<short> expected;
        long visible;
    } const cases[] = {
        {{10, 10, 10}, {-2, -2, -4}, 400, {100, 100, 200}, 3},
        {{150, 10, 10}, {-2, -2, -4}, 400, {150, 83, 167}, 3},  // the first keeps its widest cell
        {{50, 60, 70}, {-1, -1, -1}, 400, {50, 60, 70}, 3},     // -1 is no weight
        {{200, 90, 100}, {-1, -1, -1}, 300, {200, 90, 100}, 2}, // the third does not fit
    };
    for (const auto& c : cases)
    {
        m_pTable->ResetContents();
        for (size_t i = 0; i < c.widths.size(); ++i)
            m_pTable->NoteCell(static_cast<long>(i), c.widths[i], c.requested[i]);
        m_pTable->ShareColumnWidths(c.row);
        EXPECT_EQ(m_pTable->GetNumColumnsVisible(), c.visible) << c.row;
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(m_pTable->GetColumnWidth(static_cast<long>(i)), c.expected[i]) << c.row << " column " << i;
    }
}

TEST_F(MLTableTest, TheLayoutMeasuresTheColumnsAndSharesTheTablesWidth)
{
    m_pTable->SetStyle(m_Styles[0], false);
    m_pTable->SetWidth(400);
    tMLTableR* pRow = Own(new tMLTableR("Row", m_Styles[0]));
    ASSERT_TRUE(pRow->AddControlInside(m_pTable));
    const short requested[] = {-2, -2, -4};
    for (int i = 0; i < 3; ++i)
    {
        tMLTableD* pCell = Own(new tMLTableD(("C" + std::to_string(i)).c_str(), m_Styles[0]));
        ASSERT_TRUE(pCell->AddControlInside(pRow));
        pCell->SetWidth(requested[i]);
    }
    m_pTable->CalcMinHorizontalSize();
    EXPECT_EQ(m_pTable->GetNumColumns(), 3);
    EXPECT_EQ(m_pTable->GetWidth(), 400) << "the larger requested width wins";
    m_pTable->SetHorizontalSize();
    EXPECT_EQ(m_pTable->GetNumColumnsVisible(), 3);
    EXPECT_EQ(m_pTable->GetColumnWidth(0), 100);
    EXPECT_EQ(m_pTable->GetColumnWidth(1), 100);
    EXPECT_EQ(m_pTable->GetColumnWidth(2), 200);

    // A cell measured outside a row is reported.
    tMLTableD* pLoose = Own(new tMLTableD("Loose", m_Styles[0]));
    pLoose->CalcMinHorizontalSize();
    EXPECT_TRUE(m_Asserts.Saw("Table data found not inside a table row."));
}

// A screen's own layout pass places each row's cells at the shared column widths, one line high, and hides the
// cells of the columns that do not fit.
TEST_F(MLTableTest, RowsPlaceTheirCellsAtTheColumnWidthsInTheScreensLayout)
{
    struct
    {
        const char* name;
        std::vector<short> requested; // each cell's requested width: below -1 a percentage weight
        long minColumns;
        short tableWidth;
        bool keepWidth;              // the table keeps the width it was given (requested -100) instead of its content's
        std::vector<short> x, width; // of the shown cells
        size_t shown;
    } const cases[] = {
        {"shares", {-2, -2, -4}, 32, 400, false, {0, 100, 200}, {100, 100, 200}, 3},
        // Only the first two columns count towards the width: the third has no width of its own and the last
        // column takes what is left of the row.
        {"mincolumns", {150, 150, 150}, 2, 350, false, {0, 150, 300}, {150, 150, 50}, 3},
        // Narrower than its columns: the third does not fit and is hidden, the second takes the rest of the row.
        {"twofit", {150, 150, 150}, 32, 350, true, {0, 150}, {150, 200}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        tMLScreen* pScreen = MakeScreen(c.name, false);
        tMLTable* pTable = Own(new tMLTable((std::string(c.name) + "_table").c_str(), m_Styles[0]));
        pScreen->SetRoot(pTable);
        pTable->SetWidth(c.keepWidth ? -100 : c.tableWidth);
        pTable->SetCurrentWidth(c.tableWidth);
        pTable->SetMinColumnsRequired(c.minColumns);
        std::vector<std::vector<tMLTableD*>> cells(2);
        std::vector<tMLTableR*> rows;
        for (size_t r = 0; r < cells.size(); ++r)
        {
            const std::string rowName = std::string(c.name) + "_row" + std::to_string(r);
            rows.push_back(Own(new tMLTableR(rowName.c_str(), m_Styles[0])));
            ASSERT_TRUE(rows.back()->AddControlInside(pTable));
            for (size_t i = 0; i < c.requested.size(); ++i)
            {
                tMLTableD* pCell = Own(new tMLTableD((rowName + "_c" + std::to_string(i)).c_str(), m_Styles[0]));
                ASSERT_TRUE(pCell->AddControlInside(rows.back()));
                pCell->SetWidth(c.requested[i]);
                cells[r].push_back(pCell);
            }
        }
        pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME | tMLScreen::UPDATE_POSITIONONEFRAME);
        pScreen->UpdateTextAndPosition();

        EXPECT_EQ(pTable->GetNumColumnsVisible(), static_cast<long>(c.shown));
        for (size_t r = 0; r < cells.size(); ++r)
        {
            for (size_t i = 0; i < cells[r].size(); ++i)
            {
                tMLTableD* pCell = cells[r][i];
                ASSERT_EQ(pCell->GetVisible(), i < c.shown) << "row " << r << " cell " << i;
                if (i >= c.shown)
                    continue;
                EXPECT_EQ(pCell->GetRelativeX(), c.x[i]) << "row " << r << " cell " << i;
                EXPECT_EQ(pCell->GetWidth(), c.width[i]) << "row " << r << " cell " << i;
                EXPECT_EQ(pCell->GetRelativeY(), cells[r][0]->GetRelativeY()) << "a row is one line";
            }
            EXPECT_GT(rows[r]->GetHeight(), 0);
            EXPECT_EQ(rows[r]->GetHeight(), cells[r][0]->GetHeight()) << "row " << r;
        }
        EXPECT_EQ(rows[1]->GetRelativeY(), rows[0]->GetRelativeY() + rows[0]->GetHeight()) << "a row a line";
        // What the cells measured is no content to repeat: a table or row drawn wider than it is would draw its
        // rows or cells a second time beside them.
        EXPECT_EQ(pTable->GetTotalWidth(), pTable->GetWidth());
        for (tMLTableR* pRow : rows)
            EXPECT_EQ(pRow->GetTotalWidth(), pRow->GetWidth());
    }
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

// A screen with a data-store table of two highlightable cells a row; user 0 highlights the second cell of a row.
class MLTableHighlightTest : public MLTableTest
{
  protected:
    void SetUp() override
    {
        MLTableTest::SetUp();
        m_pCellStyle = new tMLStyle("cellstyle", "", false, 1, 60);
        m_pCellStyle->IncRef();
        m_pCellStyle->SetAcceptHighlight(true);
        m_pScreen = MakeScreen("rows", false);
        // A screen's controls live in its own group.
        tZQAssetPool::SetGroup(tZQAssetPool::CreateGroup("//MLTest/rows", true));
        m_pScreen->SetRoot(MakeControl("rows_root"));
        m_pScreen->GetRoot()->SetStyle(m_Styles[0], false);
        tMenuLib::Get().SetCurrentUser(0, 0);
        tMenuLib::Get().GoTo(m_pScreen, 0, false);
        tMenuLib::Get().DoGoTo();
        m_pTable = Own(new tMLTable("Table", m_Styles[0]));
        ASSERT_TRUE(m_pTable->AddControlInside(m_pScreen->GetRoot()));
        m_pRow = DataRow("Row", m_pTable);
        m_pRow->SetStyle(m_Styles[0], false);
        m_pRow->GetChild()->SetStyle(m_pCellStyle, false);
        tMLTableD* pSecond = Own(new tMLTableD("Second", m_pCellStyle));
        ASSERT_TRUE(pSecond->AddControlAfter(m_pRow->GetChild()));
    }
    void TearDown() override
    {
        MLTableTest::TearDown();
        m_pCellStyle->Release();
    }
    // One frame of the screen with its text and layout brought up to date.
    void Frame()
    {
        m_pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME | tMLScreen::UPDATE_POSITIONONEFRAME);
        m_pScreen->Process();
    }
    tMLBaseControl* SecondCellOfRow(size_t Index)
    {
        std::vector<tMLBaseControl*> rows = Rows(m_pTable);
        return Index < rows.size() ? rows[Index]->GetChild()->GetNext() : nullptr;
    }

    tMLStyle* m_pCellStyle = nullptr;
    tMLScreen* m_pScreen = nullptr;
    tMLTableR* m_pRow = nullptr;
};

TEST_F(MLTableHighlightTest, RowsAddedAtTopKeepTheHighlightOnItsItem)
{
    struct
    {
        bool addedAtTop;
        long before, after;
        size_t highlighted, expected; // the row whose second cell holds the highlight, before and after
    } const cases[] = {
        {true, 3, 5, 1, 3},  // two rows came in above: the item moved two rows down
        {true, 3, 4, 0, 1},  // from the template row itself
        {true, 3, 3, 2, 2},  // no new rows
        {true, 4, 2, 1, 1},  // rows went: the highlight stays where it is
        {false, 3, 5, 1, 1}, // rows added at the end: the highlight stays on its row
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.addedAtTop << " " << c.before << "->" << c.after << " row "
                                        << c.highlighted);
        m_pTable->SetRowsAddedAtTop(c.addedAtTop);
        m_pItems->m_Count = c.before;
        Frame();
        ASSERT_EQ(Rows(m_pTable).size(), static_cast<size_t>(c.before));
        m_pScreen->SetHighlighted(0, SecondCellOfRow(c.highlighted));
        m_pItems->m_Count = c.after;
        Frame();
        ASSERT_EQ(Rows(m_pTable).size(), static_cast<size_t>(c.after));
        EXPECT_EQ(m_pScreen->GetHighlighted(0), SecondCellOfRow(c.expected));
        // The next case starts from no rows at all.
        m_pScreen->SetHighlighted(0, nullptr);
        m_pTable->ReleaseResources();
    }
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

TEST_F(MLTableTest, CountsPastTheFixedArraysAreCappedAndReported)
{
    m_pTable->NoteCell(31, 40, -1);
    EXPECT_EQ(m_pTable->GetNumColumns(), 32);
    m_pTable->NoteCell(32, 40, -1);
    EXPECT_EQ(m_pTable->GetNumColumns(), 32);
    EXPECT_TRUE(m_Asserts.Saw("column 32"));

    m_pTable->SetMinColumnsRequired(40);
    EXPECT_EQ(m_pTable->GetMinColumnsRequired(), 32);

    m_pTable->SetRepeat(0, 0);
    EXPECT_EQ(m_pTable->GetRepeatColumns(), 1) << "no line holds fewer than one row";

    // Five data-store rows, each in its own container: four are built, the fifth is reported and left alone.
    m_Asserts.Clear();
    m_pItems->m_Count = 2;
    std::vector<tMLTableR*> rows;
    for (int i = 0; i < 5; ++i)
    {
        const std::string box = "Box" + std::to_string(i);
        rows.push_back(DataRow(("R" + std::to_string(i)).c_str(), MakeControl(box.c_str(), m_pTable)));
    }
    m_pTable->SetTextFromData(true);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_pTable->GetCurrentRows(i), 2);
        EXPECT_EQ(Rows(rows[i]->GetParent()).size(), 2u) << i;
    }
    EXPECT_EQ(Rows(rows[4]->GetParent()).size(), 1u);
    EXPECT_TRUE(m_Asserts.Saw("more than 4 data-store rows"));

    m_pTable->SetNumManualPositions(2);
    m_pTable->SetManualPos(2, 5, 5);
    EXPECT_TRUE(m_Asserts.Saw("manual position 2"));
}

TEST_F(MLTableTest, RowsAndCellsGoOnlyWhereTheyBelong)
{
    tMLTableR* pRow = Own(new tMLTableR("Row", nullptr));
    ASSERT_TRUE(pRow->AddControlInside(m_pTable));
    tMLTableD* pCells[3];
    for (int i = 0; i < 3; ++i)
    {
        pCells[i] = Own(new tMLTableD(("C" + std::to_string(i)).c_str(), nullptr));
        ASSERT_TRUE(pCells[i]->AddControlInside(pRow));
        EXPECT_EQ(pCells[i]->GetColumnNumber(), i);
    }
    tMLTableR* pInner = Own(new tMLTableR("Inner", nullptr));
    EXPECT_FALSE(pInner->AddControlInside(pCells[0])) << "a row directly inside a cell";
    tMLTableD* pLoose = Own(new tMLTableD("Loose", nullptr));
    EXPECT_FALSE(pLoose->AddControlInside(m_pTable)) << "a cell directly inside a table";
    EXPECT_TRUE(pInner->AddControlAfter(pRow));
    EXPECT_TRUE(pLoose->AddControlBefore(pCells[1]));
    EXPECT_EQ(pLoose->GetColumnNumber(), 1);
    EXPECT_EQ(pRow->FindParentDataStoreRow(), nullptr);
}

TEST_F(MLTableTest, ACopiedTableHasItsOwnManualPositions)
{
    m_pTable->SetRepeat(2, 1);
    m_pTable->SetMustSort(true);
    m_pTable->SetNumManualPositions(2);
    m_pTable->SetManualPos(1, 30, 40);
    tMLTable* pCopy = static_cast<tMLTable*>(m_pTable->Copy("", "_copy", false, nullptr));
    m_Owned.push_back(pCopy);
    m_pTable->SetNumManualPositions(0);
    EXPECT_EQ(pCopy->GetRepeatColumns(), 2);
    EXPECT_EQ(pCopy->GetRepeatOffset(), 1);
    EXPECT_TRUE(pCopy->GetMustSort());
    ASSERT_NE(pCopy->GetManualPos(1), nullptr);
    EXPECT_EQ(pCopy->GetManualPos(1)->m_X, 30);
    EXPECT_EQ(pCopy->GetManualPos(1)->m_Y, 40);
}
} // namespace
