// Tables: rows, cells, data-store row replication, sorting and the columns' share of a row's width.
#include "MenuLib/MLTable.h"

#include "MenuLib/MLDS.h"
#include "MenuLib/MLDataType.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQText/ZQFontEncode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

// Lays out tables of rows and cells, fills rows from data stores and sorts them. In the measuring
// pass cells report their widths to the table in progress; the sizing pass then shares the table's
// real width among the columns, and rows place their cells by it. The text pass makes one row per
// store item, binds rows to item indices, gathers sort keys from the cells and finally exchanges
// row data into order. Static pointers carry the current table, row and column down these passes,
// and nested tables save and restore them. Measuring must precede sizing, and key gathering must
// precede sorting.
tMLTable* tMLTable::s_pTableBeingParsed = nullptr;
// The row whose text is being refreshed; a cell in the sort column hands its key to this row.
tMLTableR* tMLTable::s_pRowBeingParsed = nullptr;
// Depth of nested table text passes. It goes into the names of replicated rows, so copies made at
// different depths get different suffixes.
long tMLTable::s_StackLevel = 0;
// The column the next measured cell will take. -1 means no row is being measured, which a cell
// treats as being outside a row.
long tMLTable::s_ParseColumnNo = -1;
// The container whose frames were measured last, so that its later rows do not walk up to the
// table again.
tMLBaseControl* tMLTable::s_pLastParsedParent = nullptr;
// The template row whose store mode is in force. A row of another template sets the mode of its
// own store before reading from it.
tMLBaseControl* tMLTableR::s_pCurrentDataStoreRow = nullptr;

namespace
{
// The count of items a store may report before it is taken for a fault.
constexpr long MIN_STORE_COUNT = -10;
constexpr long MAX_STORE_COUNT = 2000;

bool IsRowOrCell(const tMLBaseControl* p)
{
    return p->GetCtrlType() == tMLBaseControl::CTRLTYPE_TABLER || p->GetCtrlType() == tMLBaseControl::CTRLTYPE_TABLED;
}
} // namespace

// The search starts at the parent, so a table passed in yields the table around it, not itself.
// Null gives null.
tMLTable* MLFindParentTable(tMLBaseControl* pControl)
{
    for (tMLBaseControl* p = pControl != nullptr ? pControl->GetParent() : nullptr; p != nullptr; p = p->GetParent())
        if (p->GetCtrlType() == tMLBaseControl::CTRLTYPE_TABLE)
            return static_cast<tMLTable*>(p);
    return nullptr;
}

// The search starts at the control itself, so a data-store row returns itself. Rows without a
// store are passed over on the way up.
tMLBaseControl* tMLBaseControl::FindParentDataStoreRow()
{
    for (tMLBaseControl* p = this; p != nullptr; p = p->m_pParent)
        if (p->GetCtrlType() == CTRLTYPE_TABLER && p->GetDataStore() != nullptr)
            return p;
    return nullptr;
}

// ---- the table ---------------------------------------------------------------------------------------------------

tMLTable::tMLTable(const char* pName, tMLStyle* pStyle, tCtrlType Type)
    : tMLBaseControl(pName, pStyle, Type, true), m_pManualPositions(nullptr), m_NumPositions(0)
{
    // Init releases the manual positions, so the pointer has to be null from the initialiser list
    // before this call.
    Init(pStyle, false);
}

tMLTable::~tMLTable()
{
    tZODov::Release(m_pManualPositions);
}

// The constructor calls this with bRecurse false, since the base constructor has already been
// given the style; other callers pass true to reset the base part as well.
void tMLTable::Init(tMLStyle* pStyle, bool bRecurse)
{
    m_SortColumn = -1;
    m_SortDirection = 0;
    if (bRecurse)
        tMLBaseControl::Init(pStyle);
    ResetContents();
    // The largest column count serves as "no limit" until SetMinColumnsRequired lowers it.
    m_NumMinColumnsRequired = MAX_COLUMNS;
    for (int32_t& n : m_CurrentRows)
        n = 0;
    SetRepeat(1, 0);
    SetNumManualPositions(0);
    m_TableFlags = 0;
    m_pFirstSortedRow = nullptr;
    m_pLastSortedRow = nullptr;
    m_SortType = SORT_NOTSETYET;
    m_pLastRow = nullptr;
}

// Clears what the last measuring pass gathered. NoteCell and NoteRowSpaces only ever raise widths
// and spaces, so without this reset a table could not become narrower again.
void tMLTable::ResetContents()
{
    for (long i = 0; i < MAX_COLUMNS; ++i)
    {
        m_ColumnWidths[i] = 0;
        m_ColumnPercents[i] = 0;
    }
    m_NumColumns = 0;
    m_NumColumnsVisible = 0;
    m_RowTotalSpaceOnLeft = 0;
    m_RowTotalSpaceOnRight = 0;
}

void tMLTable::SetRepeat(long Columns, long Offset)
{
    // The row width is divided by the count and the breaks run modulo it: fewer than one row a line has no meaning.
    ZQASSERTF(Columns >= 1, ("7QJ;Table '%s' repeat columns %ld taken as 1", GetName(), Columns));
    m_RepeatColumns = static_cast<int32_t>(Columns < 1 ? 1 : Columns);
    m_RepeatOffset = static_cast<int32_t>(Offset);
}

// Drops the old positions and claims a zeroed array of Count entries. The count is set last: when
// the claim fails it stays 0, so the index checks elsewhere keep the null pointer from being used.
void tMLTable::SetNumManualPositions(long Count)
{
    tZODov::Release(m_pManualPositions);
    m_pManualPositions = nullptr;
    m_NumPositions = 0;
    if (Count <= 0)
        return;
    m_pManualPositions = static_cast<tPosition*>(
        tZODov::Claim(static_cast<int32_t>(Count * sizeof(tPosition)), tZODov::NORMAL, __LINE__, GetName()));
    if (m_pManualPositions == nullptr)
        return;
    std::memset(m_pManualPositions, 0, static_cast<size_t>(Count) * sizeof(tPosition));
    m_NumPositions = Count;
}

void tMLTable::SetManualPos(long Index, long X, long Y)
{
    if (Index < 0 || Index >= m_NumPositions)
    {
        ZQASSERTF(false, ("7QJ;Table '%s' manual position %ld outside 0 to %ld", GetName(), Index, m_NumPositions));
        return;
    }
    m_pManualPositions[Index].m_X = static_cast<int16_t>(X);
    m_pManualPositions[Index].m_Y = static_cast<int16_t>(Y);
}

// Gives null outside the claimed range, which includes a table without manual positions.
const tMLTable::tPosition* tMLTable::GetManualPos(long Index) const
{
    return Index >= 0 && Index < m_NumPositions ? &m_pManualPositions[Index] : nullptr;
}

// Caps how many columns are measured: cells at or beyond this index get width 0 and report nothing
// to the table. Values are clamped to the range 0 to MAX_COLUMNS.
void tMLTable::SetMinColumnsRequired(long Count)
{
    ZQASSERTF(Count <= MAX_COLUMNS,
              ("7QJ;Table '%s' asks for %ld columns; a table has at most %ld", GetName(), Count, MAX_COLUMNS));
    m_NumMinColumnsRequired = static_cast<int32_t>(Count > MAX_COLUMNS ? MAX_COLUMNS : Count < 0 ? 0 : Count);
}

long tMLTable::GetCurrentRows(long DataStoreRow) const
{
    return DataStoreRow >= 0 && DataStoreRow < MAX_DATASTORE_ROWS ? m_CurrentRows[DataStoreRow] : 0;
}

short tMLTable::GetColumnWidth(long Column) const
{
    return Column >= 0 && Column < MAX_COLUMNS ? m_ColumnWidths[Column] : 0;
}

// ---- columns -----------------------------------------------------------------------------------------------------

void tMLTable::NoteCell(long Column, short Width, short Requested)
{
    if (Column < 0 || Column >= MAX_COLUMNS)
    {
        ZQASSERTF(false, ("7QJ;Table '%s' has a cell in column %ld; a table has at most %ld columns", GetName(), Column,
                          MAX_COLUMNS));
        return;
    }
    if (Width > m_ColumnWidths[Column])
        m_ColumnWidths[Column] = Width;
    if (Requested < m_ColumnPercents[Column])
        m_ColumnPercents[Column] = Requested;
    // The count reaches one past the highest column seen, so a column whose cells are hidden still
    // counts when a later one is noted.
    if (Column + 1 > m_NumColumns)
        m_NumColumns = static_cast<int32_t>(Column + 1);
}

// Turns the measured minimums into final widths for a row of RowWidth. Columns with a request
// below -1 share the free space with the request as weight; the others keep their minimum. With a
// row of 200, minimums 40 and 30 and requests -30 and -70, the space is 70 + 130 = 200 and the
// widths become 60 and 140. The measured widths and some requests are overwritten, so the table
// must be measured again before a fresh sharing.
void tMLTable::ShareColumnWidths(short RowWidth)
{
    long w = RowWidth;
    const long numColumns = m_NumColumns < MAX_COLUMNS ? m_NumColumns : MAX_COLUMNS;
    long fitting = 0;
    long used = 0;
    // Counts the leading columns whose minimums fit together. The first that does not fit ends the
    // count, even if a narrower one follows it, so columns drop out from the right.
    while (fitting < numColumns && used + m_ColumnWidths[fitting] <= w)
        used += m_ColumnWidths[fitting++];
    long totalWeight = 0;
    long minimums = 0;
    for (long i = 0; i < fitting; ++i)
    {
        if (m_ColumnPercents[i] < -1)
        {
            // The request is negative, so subtracting it adds its weight.
            totalWeight -= m_ColumnPercents[i];
            minimums += m_ColumnWidths[i];
        }
    }
    // The sharing columns put their own minimums into the pot together with the unused width,
    // since their final width replaces the minimum instead of adding to it.
    long space = minimums + (w - used);
    // A column whose share is below its widest cell keeps that width and leaves the sharing; the others share anew.
    for (long i = 0; i < fitting && totalWeight > 0;)
    {
        const long weight = -m_ColumnPercents[i];
        if (m_ColumnPercents[i] < -1 && weight * space / totalWeight < m_ColumnWidths[i])
        {
            space -= m_ColumnWidths[i];
            totalWeight -= weight;
            // Zero takes the column out of the weighted group, so both loops now treat it as
            // fixed. The scan restarts because the smaller pot can push a column that passed
            // earlier below its minimum. In a row of 200 with minimums 100 and 30 and requests -25
            // and -75, the first share is 50, so that column keeps 100 and the second gets the
            // other 100.
            m_ColumnPercents[i] = 0;
            i = 0;
            continue;
        }
        ++i;
    }
    long visible = 0;
    // A column counts as visible only while at least one unit of width remains before it, so a
    // column that starts where the row is already full is left out.
    for (long i = 0; i < fitting && w >= 1; ++i)
    {
        if (m_ColumnPercents[i] < -1 && totalWeight > 0)
        {
            const long weight = -m_ColumnPercents[i];
            // Space and weight shrink as columns are served, so the last sharer takes the whole
            // rest and no rounding is lost: a space of 100 shared by three weights of 33 gives 33,
            // 33 and 34.
            const long width = weight == totalWeight ? space : weight * space / totalWeight;
            m_ColumnWidths[i] = static_cast<int16_t>(width);
            space -= width;
            totalWeight -= weight;
        }
        w -= m_ColumnWidths[i];
        ++visible;
    }
    m_NumColumnsVisible = static_cast<int32_t>(visible);
}

// ---- layout ------------------------------------------------------------------------------------------------------

void tMLTable::CalcMinHorizontalSize()
{
    if (!GetVisibleIgnoringColumn())
    {
        SetCurrentWidth(0);
        return;
    }
    // Has to come before the base pass, which gathers the new column widths.
    ResetContents();
    tMLTable* pPreviousTable = s_pTableBeingParsed;
    tMLBaseControl* pPreviousParent = s_pLastParsedParent;
    const long previousColumn = s_ParseColumnNo;
    s_pTableBeingParsed = this;
    s_pLastParsedParent = this;
    s_ParseColumnNo = -1;
    tMLBaseControl::CalcMinHorizontalSize();
    const tMLStyle* pStyle = GetStyle();
    if (!GetNoTableDataCtrls())
    {
        // Columns beyond the required number add nothing to the width, even if rows have more
        // cells.
        const long columns = m_NumColumns < m_NumMinColumnsRequired ? m_NumColumns : m_NumMinColumnsRequired;
        long width = 0;
        for (long i = 0; i < columns && i < MAX_COLUMNS; ++i)
            width += m_ColumnWidths[i];
        if (GetScrollV() && !GetHideScrollBar())
            width += GetVScrollBarWidth();
        width += m_RowTotalSpaceOnLeft + m_RowTotalSpaceOnRight;
        if (pStyle != nullptr)
            width += pStyle->GetMarginWidth() + pStyle->GetPadWidth();
        if (GetInitialWidth() > width)
            width = GetInitialWidth();
        // One repeat unit is a full set of columns with its spaces, so the sum is taken once per
        // row on a line: a unit of 110 with two repeats asks for 220.
        width *= m_RepeatColumns;
        // Widths are held as short, so the sum is capped at 32767 instead of wrapping to a
        // negative width.
        SetCurrentWidth(static_cast<short>(width > 32767 ? 32767 : width));
    }
    if (pStyle != nullptr && GetCurrentWidth() < pStyle->GetDefaultWidth())
        SetCurrentWidth(pStyle->GetDefaultWidth());
    s_ParseColumnNo = previousColumn;
    s_pLastParsedParent = pPreviousParent;
    s_pTableBeingParsed = pPreviousTable;
}

// Shares the columns before the base pass runs, because the rows sized in that pass read the
// column widths and the visible count. Relies on the minimums from CalcMinHorizontalSize.
bool tMLTable::SetHorizontalSize()
{
    tMLTable* pPrevious = s_pTableBeingParsed;
    s_pTableBeingParsed = this;
    // The columns are shared out of the table's width: wider measured rows are no content to scroll or repeat.
    if (GetScrollH() == SCROLLH_OFF)
        SetTotalWidth(GetCurrentWidth());
    long width = GetInternalWidth(GetCurrentWidth());
    if (GetScrollV() && !GetHideScrollBar())
        width -= GetVScrollBarWidth();
    // What remains after frames and scroll bar is divided among the rows on a line; SetRepeat
    // keeps the divisor at 1 or more.
    width = (width - m_RowTotalSpaceOnLeft - m_RowTotalSpaceOnRight) / m_RepeatColumns;
    ShareColumnWidths(static_cast<short>(width));
    const bool bResult = tMLBaseControl::SetHorizontalSize();
    s_pTableBeingParsed = pPrevious;
    return bResult;
}

// Starts the column counter for this row's cells and, once they are measured, folds the row into
// the table. The old counter is restored because this row may belong to a table inside a cell of
// another row.
void tMLTableR::CalcMinHorizontalSize()
{
    if (!GetVisibleIgnoringColumn())
    {
        SetCurrentWidth(0);
        return;
    }
    const long previousColumn = tMLTable::s_ParseColumnNo;
    tMLTable::s_ParseColumnNo = 0;
    tMLBaseControl::CalcMinHorizontalSize();
    if (tMLTable* pTable = tMLTable::s_pTableBeingParsed)
    {
        // Hidden cells advance the counter without calling NoteCell, so the column count is also
        // raised here; otherwise trailing hidden cells would be missing from it.
        if (tMLTable::s_ParseColumnNo > pTable->m_NumColumns)
            pTable->m_NumColumns = static_cast<int32_t>(
                tMLTable::s_ParseColumnNo < tMLTable::MAX_COLUMNS ? tMLTable::s_ParseColumnNo : tMLTable::MAX_COLUMNS);
        NoteRowSpaces(pTable);
    }
    tMLTable::s_ParseColumnNo = previousColumn;
}

// Records the largest space that frames take on the left and right between the table and its rows'
// cells, so that the table can subtract it before sharing columns. The right side is the whole
// frame width less the left part.
void tMLTableR::NoteRowSpaces(tMLTable* pTable)
{
    tMLBaseControl* pParent = GetParent();
    if (pParent == nullptr)
        return;
    long left = GetInternalLeft();
    long right = GetExternalWidth(0) - left;
    if (pParent != pTable)
    {
        // The rows of one container share its frames: the first of them measures them.
        if (pParent == tMLTable::s_pLastParsedParent)
            return;
        tMLTable::s_pLastParsedParent = pParent;
        // Adds up the frames of the containers between the row and the table. The table's own
        // frame is left out, since its sizing uses its internal width.
        for (tMLBaseControl* p = pParent; p != nullptr && p != pTable; p = p->GetParent())
        {
            const long inside = p->GetInternalLeft();
            left += inside;
            right += p->GetExternalWidth(0) - inside;
            // A container's shown scroll bar takes its width out of the rows' line.
            if (p->GetScrollV() && !p->GetHideScrollBar())
                right += GetVScrollBarWidth();
        }
    }
    if (left > pTable->m_RowTotalSpaceOnLeft)
        pTable->m_RowTotalSpaceOnLeft = static_cast<int16_t>(left > 32767 ? 32767 : left);
    if (right > pTable->m_RowTotalSpaceOnRight)
        pTable->m_RowTotalSpaceOnRight = static_cast<int16_t>(right > 32767 ? 32767 : right);
}

// Gives the row's place, counted from 0, on the part-filled last line and the row that starts that
// line, or -1 when the row is not on that line. With three rows a line and eight items, the last
// two rows get places 0 and 1 and the rows before them get -1.
long tMLTableR::PlaceOnPartFilledLine(const tMLTable* pTable, tMLBaseControl** ppLineStart)
{
    const tMLBaseControl* pLast = pTable->m_pLastRow;
    // m_pLastRow is set when replication stopped in the middle of a line; when it is null the last
    // line is full and the normal flow is right.
    if (pLast == nullptr || pTable->m_RepeatColumns <= 1 || pLast->GetParent() != GetParent())
        return -1;
    // On to the last row without meeting the start of another line.
    for (const tMLBaseControl* p = this; p != pLast;)
    {
        p = p->GetNext();
        if (p == nullptr || (p->GetVisible() && p->GetBreak() != NOBREAK))
            return -1;
    }
    // Back to the row that starts this line.
    long place = -1;
    // Hidden rows take no place on the line. If no break is found, the first visible row of the
    // parent counts as the line's start.
    for (tMLBaseControl* p = this; p != nullptr; p = p->GetPrev())
    {
        if (!p->GetVisible())
            continue;
        ++place;
        *ppLineStart = p;
        if (p->GetBreak() != NOBREAK)
            break;
    }
    return place;
}

// Sizes the row in one go: its own width on a part-filled line, then its cells by the table's
// columns, then its height from the tallest cell. Without a table or visible columns it falls back
// to the plain control layout.
bool tMLTableR::SetHorizontalSize()
{
    tMLTable* pTable =
        tMLTable::s_pTableBeingParsed != nullptr ? tMLTable::s_pTableBeingParsed : MLFindParentTable(this);
    if (pTable == nullptr || pTable->m_NumColumnsVisible <= 0)
        return tMLBaseControl::SetHorizontalSize();
    // The flow shares a part-filled last line among its own rows: each takes the share of a row of a full line, at
    // its place on the line. A row of a width of its own keeps it, as on the full lines.
    tMLBaseControl* pLineStart = nullptr;
    // A width below -1 marks a row that shares the line, as the -100 set in Init does.
    const long place = GetInitialWidth() < -1 ? PlaceOnPartFilledLine(pTable, &pLineStart) : -1;
    if (place >= 0 && pLineStart != nullptr)
    {
        const tMLBaseControl* pParent = GetParent();
        long line = pParent->GetInternalWidth(pParent->GetCurrentWidth());
        if (pParent->GetScrollV() && !pParent->GetHideScrollBar())
            line -= GetVScrollBarWidth();
        const long share = line / pTable->m_RepeatColumns;
        // The position counts from the first row of the line: with a line of 300 and three rows a
        // line, place 1 lies 100 to the right of it.
        SetRelativeX(static_cast<short>(pLineStart->GetRelativeX() + place * share));
        SetCurrentWidth(static_cast<short>(share < 0 ? 0 : share));
    }
    // The cells fill the row at the columns' widths: what they measured is no content to scroll or repeat.
    if (GetScrollH() == SCROLLH_OFF)
        SetTotalWidth(GetCurrentWidth());
    long inner = GetInternalWidth(GetCurrentWidth());
    if (GetScrollV() && !GetHideScrollBar())
        inner -= GetVScrollBarWidth();
    const long visibleColumns = pTable->m_NumColumnsVisible;

    tMLBaseControl* pFirst = nullptr;
    long x = 0;
    long column = 0;
    for (tMLBaseControl* p = GetChild(); p != nullptr; p = p->GetNext(), ++column)
    {
        if (column >= visibleColumns)
        {
            // Cells past the last visible column are hidden, not just given no width. The flag is
            // cleared again for the visible ones, so columns return when the table grows.
            p->SetColumnHidden(true);
            continue;
        }
        p->SetColumnHidden(false);
        // The last visible column takes what is left of the row, so the row ends flush whatever the rounding.
        const long width = column == visibleColumns - 1 ? inner - x : pTable->GetColumnWidth(column);
        // Cells are one line: the flow's line index 0 until the vertical pass places them.
        p->SetRelativeX(static_cast<short>(x));
        p->SetRelativeY(0);
        // Advanced before the visibility test, so a hidden cell leaves its column empty and the
        // cells after it stay aligned with the other rows.
        x += width;
        if (!p->GetVisible())
        {
            p->SetCurrentWidth(static_cast<short>(width));
            continue;
        }
        p->SetCurrentWidth(static_cast<short>(width < 0 ? 0 : width));
        p->SetHorizontalSize();
        if (pFirst == nullptr)
        {
            // The first visible cell carries the values for the whole line: the laid-out height
            // grows to the largest cell or line height, and the percent result falls to the
            // smallest line height.
            pFirst = p;
            pFirst->SetLaidOutLineHeight(0);
            pFirst->SetLineHeightPercentResult(p->GetLineHeight());
        }
        if (p->GetCurrentHeight() > pFirst->GetLineHeightLaidOut())
            pFirst->SetLaidOutLineHeight(p->GetCurrentHeight());
        if (p->GetLineHeight() > pFirst->GetLineHeightLaidOut())
            pFirst->SetLaidOutLineHeight(p->GetLineHeight());
        if (p->GetLineHeight() < pFirst->GetLineHeightPercentResult())
            pFirst->SetLineHeightPercentResult(p->GetLineHeight());
        if (p->GetStyle() != nullptr && p->GetStyle()->GetAlternateLines())
            p->SetStateSetBits(1, false);
    }

    long height = GetExternalHeight(0) + (pFirst != nullptr ? pFirst->GetLineHeightLaidOut() : 0);
    const tMLStyle* pStyle = GetStyle();
    const long minHeight = GetMinHeight(GetCurrentWidth());
    // A negative initial height lets the content decide: the larger of line, minimum and style
    // default, capped by the scroll limit where that applies. A height of zero or more is taken as
    // given. In both cases the minimum height still wins afterwards.
    if (GetInitialHeight() < 0)
    {
        long content = GetExternalHeight(static_cast<short>(minHeight));
        if (pStyle != nullptr && pStyle->GetDefaultHeight() > content)
            content = pStyle->GetDefaultHeight();
        if (content > height)
            height = content;
        if ((GetScrollV() || !GetScrollVManual()) && height > GetExternalHeight(GetScrollMaxRequiredHeight()))
            height = GetExternalHeight(GetScrollMaxRequiredHeight());
    }
    else
        height = GetInitialHeight();
    if (minHeight > height)
        height = minHeight;
    SetCurrentHeight(static_cast<short>(height > 32767 ? 32767 : height));
    return true;
}

// Takes the next column number in the row and reports the cell's measured width to the table. It
// needs the row's CalcMinHorizontalSize around it, which starts the counter at 0.
void tMLTableD::CalcMinHorizontalSize()
{
    tMLTable* pTable = tMLTable::s_pTableBeingParsed;
    if (tMLTable::s_ParseColumnNo < 0 || pTable == nullptr)
    {
        ZQASSERTL(false, ASSERT_DEFAULT, "Table data found not inside a table row.");
        tMLBaseControl::CalcMinHorizontalSize();
        return;
    }
    // Taken before the visibility test, so a hidden cell still uses up its column and the cells
    // after it do not shift left.
    const long column = tMLTable::s_ParseColumnNo++;
    if (!GetVisibleIgnoringColumn())
    {
        SetCurrentWidth(0);
        return;
    }
    tMLBaseControl::CalcMinHorizontalSize();
    // Columns beyond the required number get no width and stay out of the table's totals.
    if (column >= pTable->m_NumMinColumnsRequired)
    {
        SetCurrentWidth(0);
        return;
    }
    pTable->NoteCell(column, GetCurrentWidth(), GetInitialWidth());
}

// ---- data-store rows ---------------------------------------------------------------------------------------------

void tMLTable::ApplyColumnBreak(tMLBaseControl* pRow, long& Column)
{
    if (!GetNoTableDataCtrls())
        pRow->SetBreak(Column == 0 ? FORCEBREAK : NOBREAK);
    if (++Column >= m_RepeatColumns)
        Column = 0;
}

// Depth-first search below pParent for the first row with a store. It does not enter rows or
// nested tables, because rows in a nested table belong to that table's own pass.
tMLBaseControl* tMLTable::FindDataStoreRow(tMLBaseControl* pParent)
{
    for (tMLBaseControl* p = pParent->GetChild(); p != nullptr; p = p->GetNext())
    {
        if (p->GetCtrlType() == CTRLTYPE_TABLER)
        {
            if (p->GetDataStore() != nullptr)
                return p;
            continue;
        }
        if (p->GetCtrlType() == CTRLTYPE_TABLE)
            continue;
        if (tMLBaseControl* pFound = FindDataStoreRow(p))
            return pFound;
    }
    return nullptr;
}

// Searches like FindDataStoreRow but also sets line breaks on the rows without a store that it
// passes directly under pParent. Rows inside deeper containers keep their breaks.
tMLBaseControl* tMLTable::FindDataStoreRowAndSetBreaks(tMLBaseControl* pParent, long& Column)
{
    for (tMLBaseControl* p = pParent->GetChild(); p != nullptr; p = p->GetNext())
    {
        if (p->GetCtrlType() == CTRLTYPE_TABLER)
        {
            if (p->GetDataStore() != nullptr)
                return p;
            ApplyColumnBreak(p, Column);
            continue;
        }
        if (p->GetCtrlType() == CTRLTYPE_TABLE)
            continue;
        if (tMLBaseControl* pFound = FindDataStoreRow(p))
            return pFound;
    }
    return nullptr;
}

// Goes on from pRow by searching inside the siblings that follow each of its containers, up to
// this table. Rows that follow pRow in its own parent are not looked at, so for a row placed
// straight in the table the search ends at once.
tMLBaseControl* tMLTable::FindNextDataStoreRow(tMLBaseControl* pRow, long& Column)
{
    for (tMLBaseControl* pAncestor = pRow->GetParent(); pAncestor != nullptr && pAncestor != this;
         pAncestor = pAncestor->GetParent())
    {
        for (tMLBaseControl* p = pAncestor->GetNext(); p != nullptr; p = p->GetNext())
            if (tMLBaseControl* pFound = FindDataStoreRowAndSetBreaks(p, Column))
                return pFound;
    }
    return nullptr;
}

// Puts a template row to sleep when its store is empty or released: it is hidden and loses its
// data-store row. The parameter -1 makes the row's SetTextFromData skip SetIndex.
void tMLTable::UnbindRow(tMLBaseControl* pRow)
{
    pRow->SetColumnHidden(true);
    // Runs after the row is hidden, so the screen can check highlights against its new state.
    if (tMLScreen* pScreen = pRow->GetScreen())
        pScreen->CheckHighlight(-1, pRow, nullptr);
    pRow->SetSelectFnParam(-1);
    static_cast<tMLTableR*>(pRow)->SetDataStoreRow(nullptr);
}

// Removes the leftover copies behind the last row in use. The run ends at the first control that
// is not marked NoSave or is neither row nor menu item, so controls that belong to the layout
// stay.
void tMLTable::ReleaseSurplusRows(tMLBaseControl* pAfter)
{
    for (tMLBaseControl* p = pAfter->GetNext(); p != nullptr;)
    {
        const tCtrlType type = p->GetCtrlType();
        if (!p->GetNoSave() || (type != CTRLTYPE_TABLER && type != CTRLTYPE_MENUITEM))
            break;
        // The next control is read first, since p is released below.
        tMLBaseControl* pNext = p->GetNext();
        p->Unlink();
        p->ReleaseWithChildren();
        p = pNext;
    }
}

// Every active user is checked and a later user's row replaces an earlier one, so the result
// belongs to the last user who has a highlight. It is null if that highlight lies outside a
// data-store row.
tMLBaseControl* tMLTable::FindHighlightedRow()
{
    tMLScreen* pScreen = GetScreen();
    if (pScreen == nullptr)
        return nullptr;
    tMLBaseControl* pNoted = nullptr;
    const long users = tMenuLib::Get().GetNumActiveUsers();
    for (long u = 0; u < users; ++u)
    {
        tMLBaseControl* pHighlighted = pScreen->GetHighlighted(u);
        if (pHighlighted == nullptr)
            continue;
        pNoted = pHighlighted->FindParentDataStoreRow();
        ZQASSERTF(pNoted == nullptr || pHighlighted->GetParent() == pNoted,
                  ("Table '%s': the highlighted control '%s' is not directly inside its data-store row", GetName(),
                   pHighlighted->GetName()));
    }
    return pNoted;
}

// Moves each user's highlight from pFrom to the control at the same place in pTo, so a highlight
// within the third child goes to the third child. If pTo has fewer children, that highlight stays
// where it is.
void tMLTable::MoveHighlightsToRow(tMLBaseControl* pFrom, tMLBaseControl* pTo)
{
    tMLScreen* pScreen = GetScreen();
    if (pScreen == nullptr)
        return;
    const long users = tMenuLib::Get().GetNumActiveUsers();
    for (long u = 0; u < users; ++u)
    {
        tMLBaseControl* pHighlighted = pScreen->GetHighlighted(u);
        if (pHighlighted == nullptr || pHighlighted->FindParentDataStoreRow() != pFrom)
            continue;
        // The child of the row on the way to the highlight, and its place among the row's children.
        tMLBaseControl* pChild = pHighlighted;
        while (pChild->GetParent() != pFrom)
            pChild = pChild->GetParent();
        long place = 0;
        for (tMLBaseControl* p = pFrom->GetChild(); p != nullptr && p != pChild; p = p->GetNext())
            ++place;
        tMLBaseControl* pTarget = pTo->GetChild();
        for (long i = 0; pTarget != nullptr && i < place; ++i)
            pTarget = pTarget->GetNext();
        if (pTarget != nullptr)
            tMLScreen::DelayedSetHighlight(u, pTarget, pHighlighted->GetHighlightedLink());
    }
}

// Brings the rows behind one template row to the store's current item count, reusing copies,
// adding missing ones and releasing the surplus. Returns false when nothing had to change; true
// makes the caller force a text refresh. Index selects the slot in m_CurrentRows, and Column
// carries the line position on to the next template.
bool tMLTable::ReplicateRow(tMLBaseControl* pRow, long Index, long& Column, tMLBaseControl* pHighlightRow)
{
    tMLDS* pStore = pRow->GetDataStore();
    // The parent's parameter tells the store which list is meant, so the same store can serve
    // containers with different parameters.
    const long parentParam = pRow->GetParent() != nullptr ? pRow->GetParent()->GetSelectFnParam() : 0;
    long n = pStore->GetNumIndices(parentParam);
    ZQASSERTF(n >= MIN_STORE_COUNT && n < MAX_STORE_COUNT, ("GetNumIndices Returned bad count: %ld", n));
    // Marks this template as current. Its rows then find their own template here and skip SetMode.
    tMLTableR::s_pCurrentDataStoreRow = pRow;
    if (n <= 0)
    {
        UnbindRow(pRow);
        n = 0;
    }
    // With the same count the rows stay as they are. The exception is a sort that was just
    // switched off, seen as direction 0 with a column still set: the rows are then bound afresh so
    // that they return to store order.
    if (n == m_CurrentRows[Index] && (m_SortDirection != 0 || m_SortColumn < 0))
        return false;

    if (tMLScreen* pScreen = GetScreen())
        pScreen->AddUpdate(tMLScreen::UPDATE_POSITIONONEFRAME);
    tMLTableR* pTemplate = static_cast<tMLTableR*>(pRow);
    if (n > 0)
    {
        ApplyColumnBreak(pRow, Column);
        // The template shows the item at the repeat offset, while the copies below take their loop
        // index.
        pRow->SetSelectFnParam(m_RepeatOffset);
        pTemplate->SetDataStoreRow(pRow);
        pRow->SetColumnHidden(false);
    }
    // Has to be taken before the stored count is overwritten; a positive value is the number of
    // items added.
    const long shift = n - m_CurrentRows[Index];
    m_CurrentRows[Index] = static_cast<int32_t>(n);

    // Rows coming in at the top push the items down: the highlight follows its item, shift rows further on.
    long countdown = -1;
    auto followHighlight = [&](tMLBaseControl* pThis)
    {
        // With the highlight in row 3 and two items added, the countdown is set to 2 at row 3, is
        // 1 at row 4 and reaches 0 at row 5, where the highlight is moved.
        if (pHighlightRow != nullptr && pThis == pHighlightRow && shift > 0)
            countdown = shift;
        if (countdown == 0)
            MoveHighlightsToRow(pHighlightRow, pThis);
        if (countdown >= 0)
            --countdown;
    };
    if (n > 0)
        followHighlight(pRow);

    tMLBaseControl* pCurrent = pRow;
    for (long i = 1; i < n; ++i)
    {
        tMLBaseControl* pNext = pCurrent->GetNext();
        tMLTableR* pCopy;
        // A NoSave row right behind is a copy from an earlier pass and is used again. Making a new
        // one costs a full copy of the row and its children.
        if (pNext != nullptr && pNext->GetCtrlType() == CTRLTYPE_TABLER && pNext->GetNoSave())
            pCopy = static_cast<tMLTableR*>(pNext);
        else
        {
            char suffix[32];
            // Nesting depth and item index go into the name, as in "[1:4]", to tell the copies of
            // one template apart.
            std::snprintf(suffix, sizeof suffix, "[%ld:%ld]", s_StackLevel, i);
            pCopy = static_cast<tMLTableR*>(pRow->Copy("", suffix, true, nullptr));
            pCopy->AddControlAfter(pCurrent);
        }
        pCopy->SetDataStoreRow(pRow);
        ApplyColumnBreak(pCopy, Column);
        pCopy->SetSelectFnParam(static_cast<int32_t>(i));
        // Positions apply to the copies, from index 1 on; the check against the count also covers
        // a table without a position array.
        if (i < m_NumPositions && !GetAutoPositionChildren())
            pCopy->SetPosition(m_pManualPositions[i].m_X, m_pManualPositions[i].m_Y);
        followHighlight(pCopy);
        pCurrent = pCopy;
    }
    // A column other than 0 means the last line is not full: seven items at three a line end at
    // column 1. PlaceOnPartFilledLine uses this row to recognise that line.
    m_pLastRow = Column != 0 ? static_cast<tMLTableR*>(pCurrent) : nullptr;
    ReleaseSurplusRows(pCurrent);
    return true;
}

// Refreshes rows and texts in a fixed order: replicate the store rows, run the base pass in which
// cells fill in text and sort keys, then sort. The sort run is cleared first because rows register
// themselves again during the base pass.
void tMLTable::SetTextFromData(bool bForce)
{
    tMLTable* pPrevious = s_pTableBeingParsed;
    s_pTableBeingParsed = this;
    m_SortType = SORT_NOTSETYET;
    m_pFirstSortedRow = nullptr;
    ++s_StackLevel;
    if (TakeTextOutOfDate())
        bForce = true;
    const bool bUpdate = bForce || GetUpdateTextPerFrame();
    if (bUpdate)
    {
        // Looked up before any row changes, while the highlight still marks the row it was set on.
        tMLBaseControl* pHighlightRow = GetRowsAddedAtTop() ? FindHighlightedRow() : nullptr;
        long column = 0;
        tMLBaseControl* pRow = FindDataStoreRowAndSetBreaks(this, column);
        // Rows without a store may have left the counter in the middle of a line; store rows start
        // on a new one.
        column = 0;
        for (long k = 0; pRow != nullptr && pRow->GetDataStore() != nullptr; ++k)
        {
            // m_CurrentRows has one slot per data-store row, so the walk must stop here to stay
            // inside the array.
            if (k >= MAX_DATASTORE_ROWS)
            {
                ZQASSERTF(false, ("7QJ;Table '%s' has more than %ld data-store rows; '%s' and after are left out",
                                  GetName(), MAX_DATASTORE_ROWS, pRow->GetName()));
                break;
            }
            if (ReplicateRow(pRow, k, column, pHighlightRow))
                bForce = true;
            pRow = FindNextDataStoreRow(pRow, column);
        }
        if (m_SortDirection == 0 && m_SortColumn >= 0)
            m_SortColumn = -1;
    }
    tMLBaseControl::SetTextFromData(bForce);
    // Sorting comes last because the keys and the first and last sorted rows are known only after
    // the base pass; a single row needs no sort.
    if (bUpdate && m_SortColumn >= 0 && m_pFirstSortedRow != nullptr && m_pFirstSortedRow != m_pLastSortedRow)
        SortRows();
    --s_StackLevel;
    s_pTableBeingParsed = pPrevious;
}

// Removes the replicated rows and puts each template to sleep. Copies are recognised by sharing
// the template's store and having no variable; the first control that differs ends the run.
void tMLTable::ReleaseResources()
{
    tMLTable* pPrevious = s_pTableBeingParsed;
    s_pTableBeingParsed = this;
    long column = 0;
    tMLBaseControl* pRow = FindDataStoreRowAndSetBreaks(this, column);
    for (long k = 0; pRow != nullptr && pRow->GetDataStore() != nullptr && k < MAX_DATASTORE_ROWS; ++k)
    {
        tMLDS* pStore = pRow->GetDataStore();
        UnbindRow(pRow);
        for (tMLBaseControl* p = pRow->GetNext(); p != nullptr;)
        {
            const tCtrlType type = p->GetCtrlType();
            if ((type != CTRLTYPE_TABLER && type != CTRLTYPE_MENUITEM) || p->GetValues() != pStore ||
                p->GetVariable() != nullptr)
                break;
            tMLBaseControl* pNext = p->GetNext();
            p->Unlink();
            p->ReleaseWithChildren();
            p = pNext;
        }
        // With the count at 0, the next refresh with items sees a change and builds the rows again
        // instead of returning early.
        m_CurrentRows[k] = 0;
        pRow = FindNextDataStoreRow(pRow, column);
    }
    // The row it points to may have been released above.
    m_pLastRow = nullptr;
    s_pTableBeingParsed = pPrevious;
    tMLBaseControl::ReleaseResources();
}

tMLBaseControl* tMLTable::CreateCopy(const char* pName)
{
    return new tMLTable(pName, nullptr, CTRLTYPE_TABLE);
}

// Takes over the table's settings with its own array of manual positions. The base copy runs for
// any source; the table's part is skipped for null, itself or another control type.
void tMLTable::CopyFrom(tMLBaseControl* pSrc)
{
    tMLBaseControl::CopyFrom(pSrc);
    if (pSrc == nullptr || pSrc == this || pSrc->GetCtrlType() != CTRLTYPE_TABLE)
        return;
    const tMLTable* pTable = static_cast<const tMLTable*>(pSrc);
    SetRepeat(pTable->m_RepeatColumns, pTable->m_RepeatOffset);
    m_SortColumn = pTable->m_SortColumn;
    m_SortDirection = pTable->m_SortDirection;
    m_TableFlags = pTable->m_TableFlags;
    SetNumManualPositions(pTable->m_NumPositions);
    // If the claim failed, the pointer is null and the count 0, so there is nothing to copy.
    if (m_pManualPositions != nullptr)
        std::memcpy(m_pManualPositions, pTable->m_pManualPositions,
                    static_cast<size_t>(m_NumPositions) * sizeof(tPosition));
    m_NumMinColumnsRequired = pTable->m_NumMinColumnsRequired;
    // The copy has replicated nothing yet, so its counts start at 0 and its first refresh builds
    // rows of its own.
    for (int32_t& n : m_CurrentRows)
        n = 0;
}

// ---- sorting -----------------------------------------------------------------------------------------------------

namespace
{
// The collation weights of the character codes 0 to 511, built once.
struct tSortOrder
{
    uint16_t m_Weights[512];

    tSortOrder()
    {
        for (uint16_t& w : m_Weights)
            w = 0;
        uint16_t next = 2;
        auto put = [&](uint32_t code) { m_Weights[code] = next++; };
        for (uint32_t c = '0'; c <= '9'; ++c)
            put(c);
        put('\'');
        put('-');
        auto isLateSymbol = [](uint32_t c) { return c == '+' || c == '<' || c == '=' || c == '>'; };
        for (uint32_t c = 0x21; c <= 0x7E; ++c)
        {
            const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            if (!alnum && c != '\'' && c != '-' && !isLateSymbol(c))
                put(c);
        }
        for (uint32_t c : {0x2Bu, 0x3Cu, 0x3Du, 0x3Eu, 0xD7u, 0xF7u})
            put(c);
        PutLetters(put);
        for (uint32_t c = 1; c <= 0x20; ++c)
            put(c);
        for (uint32_t c = 0x7F; c <= 0xBF; ++c)
            put(c);
        for (uint32_t c = 0x180; c <= 0x1F9; ++c)
            if (m_Weights[c] == 0)
                put(c);
    }

    // Places each capital, its small letter and then its extended forms before the next base
    // letter. Case therefore counts at once: "Ac" comes before "ab", because 'A' weighs less than
    // 'a', while both come before "B".
    template <class tPut> static void PutLetters(tPut& put)
    {
        // The accented and extended forms of each base letter, as pairs of upper then lower case (a lone code is
        // a letter without a second case). 'A' has its own order; the others follow the code order.
        static const uint16_t s_A[] = {0xC1,  0xE1,  0xC0,  0xE0,  0xC2,  0xE2, 0xC4,  0xE4, 0x1CD,
                                       0x1CE, 0x102, 0x103, 0x100, 0x101, 0xC3, 0xE3,  0xC5, 0xE5,
                                       0x104, 0x105, 0x1FA, 0x1FB, 0xC6,  0xE6, 0x1FC, 0x1FD};
        struct tForms
        {
            char m_Base;
            uint16_t m_Codes[40];
        };
        static const tForms s_Forms[] = {
            {'C', {0xC7, 0xE7, 0x106, 0x107, 0x108, 0x109, 0x10A, 0x10B, 0x10C, 0x10D}},
            {'D', {0xD0, 0xF0, 0x10E, 0x10F, 0x110, 0x111}},
            {'E',
             {0xC8, 0xE8, 0xC9, 0xE9, 0xCA, 0xEA, 0xCB, 0xEB, 0x112, 0x113, 0x114, 0x115, 0x116, 0x117, 0x118, 0x119,
              0x11A, 0x11B}},
            {'G', {0x11C, 0x11D, 0x11E, 0x11F, 0x120, 0x121, 0x122, 0x123, 0x1E6, 0x1E7, 0x1F4, 0x1F5}},
            {'H', {0x124, 0x125, 0x126, 0x127}},
            {'I', {0xCC,  0xEC,  0xCD,  0xED,  0xCE,  0xEE,  0xCF,  0xEF,  0x128, 0x129, 0x12A,
                   0x12B, 0x12C, 0x12D, 0x12E, 0x12F, 0x130, 0x131, 0x132, 0x133, 0x1CF, 0x1D0}},
            {'J', {0x134, 0x135}},
            {'K', {0x136, 0x137, 0x138, 0x1E8, 0x1E9}},
            {'L', {0x139, 0x13A, 0x13B, 0x13C, 0x13D, 0x13E, 0x13F, 0x140, 0x141, 0x142}},
            {'N', {0xD1, 0xF1, 0x143, 0x144, 0x145, 0x146, 0x147, 0x148, 0x149, 0x14A, 0x14B}},
            {'O', {0xD2,  0xF2,  0xD3,  0xF3,  0xD4,  0xF4,  0xD5,  0xF5,  0xD6,  0xF6,  0xD8,  0xF8,
                   0x14C, 0x14D, 0x14E, 0x14F, 0x150, 0x151, 0x152, 0x153, 0x1D1, 0x1D2, 0x1FE, 0x1FF}},
            {'R', {0x154, 0x155, 0x156, 0x157, 0x158, 0x159}},
            {'S', {0x15A, 0x15B, 0x15C, 0x15D, 0x15E, 0x15F, 0x160, 0x161, 0xDF, 0x17F}},
            {'T', {0x162, 0x163, 0x164, 0x165, 0x166, 0x167, 0xDE, 0xFE}},
            {'U',
             {0xD9,  0xF9,  0xDA,  0xFA,  0xDB,  0xFB,  0xDC,  0xFC,  0x168, 0x169, 0x16A, 0x16B, 0x16C, 0x16D, 0x16E,
              0x16F, 0x170, 0x171, 0x172, 0x173, 0x1D3, 0x1D4, 0x1D5, 0x1D6, 0x1D7, 0x1D8, 0x1D9, 0x1DA, 0x1DB, 0x1DC}},
            {'W', {0x174, 0x175}},
            {'Y', {0xDD, 0xFD, 0x178, 0xFF, 0x176, 0x177}},
            {'Z', {0x179, 0x17A, 0x17B, 0x17C, 0x17D, 0x17E}},
        };
        for (char base = 'A'; base <= 'Z'; ++base)
        {
            put(static_cast<uint32_t>(base));
            put(static_cast<uint32_t>(base - 'A' + 'a'));
            if (base == 'A')
            {
                for (uint16_t c : s_A)
                    put(c);
                continue;
            }
            for (const tForms& f : s_Forms)
                if (f.m_Base == base)
                    for (uint16_t c : f.m_Codes)
                        if (c != 0)
                            put(c);
        }
    }
};

const tSortOrder& SortOrder()
{
    // Built on the first call and kept for the rest of the run.
    static const tSortOrder s_Order;
    return s_Order;
}

// Skips a group opening at *pp with Open and closing with Close; an opening character doubled opens none.
void SkipGroup(const unsigned char** pp, unsigned char Open, unsigned char Close)
{
    const unsigned char* p = *pp;
    // Leaves the pointer untouched unless a group really opens here.
    if (p[0] != Open || p[1] == Open)
        return;
    ++p;
    // An unclosed group runs to the end of the text; the terminator is checked so the scan cannot
    // pass it.
    while (*p != 0 && *p != Close)
        ++p;
    if (*p == Close)
        ++p;
    *pp = p;
}
} // namespace

// Codes from 512 up have no table entry and weigh their own code.
uint32_t tMLTable::SortWeight(uint32_t Code)
{
    return Code < 512 ? SortOrder().m_Weights[Code] : Code;
}

// Compares two texts character by character by sort weight, passing over {...} and [...] groups.
// The result is negative, zero or positive; null comes before any text, and two nulls are equal.
long tMLTable::CompareStrings(const char* pA, const char* pB)
{
    if (pA == nullptr)
        return pB == nullptr ? 0 : -1;
    if (pB == nullptr)
        return 1;
    const unsigned char* a = reinterpret_cast<const unsigned char*>(pA);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(pB);
    long c = 0;
    do
    {
        SkipGroup(&a, '{', '}');
        SkipGroup(&b, '{', '}');
        SkipGroup(&a, '[', ']');
        SkipGroup(&b, '[', ']');
        const uint32_t ca = ZQFont_DecodeChar(&a);
        const uint32_t cb = ZQFont_DecodeChar(&b);
        // The weights are unsigned, so they are converted before the subtraction; otherwise a
        // smaller first weight would wrap to a large positive value.
        c = static_cast<long>(SortWeight(ca)) - static_cast<long>(SortWeight(cb));
    } while (c == 0 && *a != 0);
    // The first text ended while the second goes on, so "ab" comes before "abc".
    if (c == 0 && *b != 0)
        c = -1;
    return c;
}

// Sorts the run of sortable rows by the keys gathered in the text pass. The rows keep their places
// in the control list and the data in them is exchanged. String keys point at control text, so
// this has to run right after the pass that set them.
void tMLTable::SortRows()
{
    if (m_pFirstSortedRow == nullptr || m_SortDirection == 0)
        return;
    const long direction = m_SortDirection;
    // True when a belongs after b in the table's order.
    auto after = [&](const tMLTableR* a, const tMLTableR* b) -> bool
    {
        switch (m_SortType)
        {
        case SORT_INTEGER:
            // Widened to 64 bits because two 32-bit keys of opposite sign can differ by more than
            // 32 bits hold, such as 2000000000 and -2000000000.
            return (static_cast<int64_t>(a->m_SortValue) - b->m_SortValue) * direction > 0;
        case SORT_FLOAT:
            // The float types give their value as a whole number.
            return static_cast<float>(direction) *
                       (static_cast<float>(a->m_SortValue) - static_cast<float>(b->m_SortValue)) >
                   0.0f;
        case SORT_STRING:
            return CompareStrings(a->m_pSortText, b->m_pSortText) * direction > 0;
        default:
            // Without a known key type no row belongs after another, so the order stays as it is.
            return false;
        }
    };
    auto sortable = [](tMLBaseControl* p)
    { return p != nullptr && p->GetSort() && p->GetCtrlType() == CTRLTYPE_TABLER; };

    std::vector<tMLTableR*> slots;
    // Collects the following siblings for as long as they are sortable rows; the first other
    // control ends the run.
    for (tMLBaseControl* p = m_pFirstSortedRow;; p = p->GetNext())
    {
        slots.push_back(static_cast<tMLTableR*>(p));
        if (!sortable(p->GetNext()))
            break;
    }
    const size_t n = slots.size();
    if (n < 2)
        return;

    // The order is found on the keys alone; rows of equal keys keep their order.
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return after(slots[b], slots[a]); });

    // A row whose data is out of order with any other row's has its pressed or highlighted look cleared by the
    // move, even when its data ends where it started (rows on both sides of it moved past each other).
    std::vector<uint8_t> outOfOrder(n, 0);
    // Forward pass: a row is out of order if the greatest key before it belongs after it. The
    // backward pass below does the same with the smallest key behind it.
    for (size_t i = 1, largest = 0; i < n; ++i)
    {
        if (after(slots[largest], slots[i]))
            outOfOrder[i] = 1;
        else
            largest = i;
    }
    for (size_t i = n - 1, smallest = n - 1; i-- > 0;)
    {
        if (after(slots[i], slots[smallest]))
            outOfOrder[i] = 1;
        else
            smallest = i;
    }

    // The data moves, the controls stay: each exchange puts one item's data in its final row.
    std::vector<uint32_t> itemAt(n), slotOf(n);
    for (size_t i = 0; i < n; ++i)
        itemAt[i] = slotOf[i] = static_cast<uint32_t>(i);
    auto exchange = [&](size_t a, size_t b)
    {
        tMLTableR* pA = slots[a];
        tMLTableR* pB = slots[b];
        // The keys move together with the data, so each row's key still describes what it shows.
        std::swap(pA->m_SortValue, pB->m_SortValue);
        std::swap(pA->m_pSortText, pB->m_pSortText);
        pA->RecursiveSwapData(pB);
        std::swap(itemAt[a], itemAt[b]);
        slotOf[itemAt[a]] = static_cast<uint32_t>(a);
        slotOf[itemAt[b]] = static_cast<uint32_t>(b);
    };
    size_t moved = n;
    for (size_t k = 0; k < n; ++k)
        if (itemAt[k] != order[k])
        {
            moved = k;
            // Slot k receives its final item and is not touched again in this loop, so n rows need
            // at most n - 1 exchanges.
            exchange(k, slotOf[order[k]]);
        }
    // Out-of-order data that is back in its own row is exchanged there and back with a row that moved.
    for (size_t k = 0; k < n && moved < n; ++k)
        if (outOfOrder[k] && order[k] == k)
        {
            exchange(k, moved);
            exchange(k, moved);
        }
}

// Direction 0 means "step on": a new column starts at 1, and the same column goes from 1 to -1,
// then to 0, or back to 1 if the table must stay sorted. Any other direction is taken as given.
// The headers change at once, while the rows are sorted in the next text refresh. Returns the
// direction chosen.
long tMLTable::SetSortColumn(long Column, long Direction)
{
    if (Direction == 0)
    {
        if (Column == m_SortColumn)
        {
            if (m_SortDirection == 1)
                Direction = -1;
            else if (m_SortDirection == -1)
                Direction = GetMustSort() ? 1 : 0;
            else
                Direction = 1;
        }
        else
            Direction = 1;
    }
    m_SortColumn = static_cast<int32_t>(Column);
    m_SortDirection = static_cast<int32_t>(Direction);
    RestyleHeaders();
    return Direction;
}

namespace
{
// Walks a row's cells counting down the column; header cells (those with the sort function) show the direction
// in the sort column and none elsewhere.
void FindColumnAndSetSortStyle(tMLBaseControl* pRow, long& Column, long Direction, const tMLSelectFn* pFn)
{
    for (tMLBaseControl* p = pRow->GetChild(); p != nullptr; p = p->GetNext())
    {
        if (p->GetCtrlType() == tMLBaseControl::CTRLTYPE_TABLED)
        {
            if (p->GetSelectFn() == pFn)
                static_cast<tMLTableD*>(p)->SetSortStyle(Column == 0 ? Direction : 0);
            --Column;
        }
        else if (p->GetCtrlType() == tMLBaseControl::CTRLTYPE_TABLE)
            FindColumnAndSetSortStyle(p, Column, Direction, pFn);
    }
}
} // namespace

// Finds a header cell by its sort function and restyles the cells of its row. With several rows a
// line, the siblings after that row are restyled too.
void tMLTable::RestyleHeaders()
{
    tMLSelectFn* pFn = tZQAssetPool::Find<tMLSelectFn>("//MenuLib/FSortColumn");
    if (pFn == nullptr)
        return;
    tMLBaseControl* pHeader = SearchForSelectFn(pFn, false, false);
    if (pHeader != nullptr)
    {
        while (pHeader->GetPrev() != nullptr && pHeader->GetPrev()->GetCtrlType() == CTRLTYPE_TABLED)
            pHeader = pHeader->GetPrev();
        tMLBaseControl* pRow = pHeader->GetParent();
        for (tMLBaseControl* p = pRow; p != nullptr; p = m_RepeatColumns > 1 ? p->GetNext() : nullptr)
        {
            // A fresh copy for each row, since the walk counts it down.
            long column = m_SortColumn;
            FindColumnAndSetSortStyle(p, column, m_SortDirection, pFn);
        }
    }
    // Gives back the reference obtained from Find; the early return above has none to give back.
    pFn->DecRef();
}

// ---- rows --------------------------------------------------------------------------------------------------------

tMLTableR::tMLTableR(const char* pName, tMLStyle* pStyle, tCtrlType Type)
    : tMLBaseControl(pName, pStyle, Type, true), m_pDataStoreRow(nullptr), m_SortValue(0), m_pSortText(nullptr)
{
    Init(pStyle, false);
}

// A new row starts its own line and has a width below -1, so it shares the line's width. In a
// table with several rows a line, replication replaces the break.
void tMLTableR::Init(tMLStyle* pStyle, bool bRecurse)
{
    if (bRecurse)
        tMLBaseControl::Init(pStyle);
    SetBreak(FORCEBREAK);
    SetWidth(-100);
    m_pDataStoreRow = nullptr;
}

tMLBaseControl* tMLTableR::CreateCopy(const char* pName)
{
    return new tMLTableR(pName, nullptr, CTRLTYPE_TABLER);
}

// The nearest table, row or cell above must be a table. Plain containers may lie in between, but a
// row directly inside another row or cell is refused; a nested table in a cell is met first and so
// is accepted.
bool tMLTableR::CheckParents(tMLBaseControl* pFrom)
{
    for (tMLBaseControl* p = pFrom; p != nullptr; p = p->GetParent())
    {
        if (p->GetCtrlType() == CTRLTYPE_TABLE)
            return true;
        if (IsRowOrCell(p))
            return false;
    }
    return false;
}

// A null pAfter skips the parent check and goes straight to the base.
bool tMLTableR::AddControlAfter(tMLBaseControl* pAfter)
{
    if (pAfter != nullptr && !CheckParents(pAfter->GetParent()))
        return false;
    return tMLBaseControl::AddControlAfter(pAfter);
}

bool tMLTableR::AddControlBefore(tMLBaseControl* pBefore)
{
    if (pBefore == nullptr || !CheckParents(pBefore->GetParent()))
        return false;
    return tMLBaseControl::AddControlBefore(pBefore);
}

bool tMLTableR::AddControlInside(tMLBaseControl* pParent)
{
    if (!CheckParents(pParent))
        return false;
    return tMLBaseControl::AddControlInside(pParent);
}

// Registers the row for sorting, points the data store at this row's item and then lets the base
// pass fill the children. The current row and the current data-store row are saved first, because
// tables inside the row change them.
void tMLTableR::SetTextFromData(bool bForce)
{
    tMLTable* pTable = tMLTable::s_pTableBeingParsed;
    if (GetSort() && pTable != nullptr)
    {
        if (pTable->m_pFirstSortedRow == nullptr)
        {
            pTable->m_pFirstSortedRow = this;
            pTable->m_pLastSortedRow = this;
        }
        else if (pTable->m_pLastSortedRow->GetNext() == this)
            pTable->m_pLastSortedRow = this;
        else
            ZQASSERTF(false, ("THIS WILL FAIL IN RELEASE BUILD IF NOT FIXED IN THE XML.\nSortable rows must be "
                              "consecutive '%s' is not straight afer '%s'",
                              GetName(), pTable->m_pFirstSortedRow->GetName()));
    }
    tMLTableR* pPreviousRow = tMLTable::s_pRowBeingParsed;
    tMLTable::s_pRowBeingParsed = this;
    if (TakeTextOutOfDate())
        bForce = true;
    tMLBaseControl* pPreviousCurrent = s_pCurrentDataStoreRow;
    if (bForce || GetUpdateTextPerFrame())
    {
        // Coming from another template, the store has to be switched to the list of this row's
        // parent before an index is set.
        if (m_pDataStoreRow != nullptr && m_pDataStoreRow != s_pCurrentDataStoreRow)
        {
            tMLBaseControl* pParent = m_pDataStoreRow->GetParent();
            if (tMLDS* pStore = m_pDataStoreRow->GetDataStore())
                pStore->SetMode(pParent != nullptr ? pParent->GetSelectFnParam() : 0);
            s_pCurrentDataStoreRow = m_pDataStoreRow;
        }
        // -1 marks a row without an item, so its store is not asked for one.
        if (tMLDS* pStore = GetDataStore(); pStore != nullptr && GetSelectFnParam() != -1)
        {
            const tMLBreak rowBreak = GetBreak();
            pStore->SetIndex(GetSelectFnParam(), this);
            // SetIndex is handed the row and can change its break; tables that leave breaks to
            // their rows get the earlier one back.
            if (pTable != nullptr && pTable->GetNoTableDataCtrls())
                SetBreak(rowBreak);
        }
    }
    tMLBaseControl::SetTextFromData(bForce);
    if (s_pCurrentDataStoreRow != pPreviousCurrent)
    {
        tMLBaseControl* pNow = s_pCurrentDataStoreRow;
        const bool bSameStore =
            pPreviousCurrent != nullptr && pNow != nullptr &&
            pPreviousCurrent->GetDataStore() == pNow->GetDataStore() && pPreviousCurrent->GetParent() != nullptr &&
            pNow->GetParent() != nullptr &&
            pPreviousCurrent->GetParent()->GetSelectFnParam() != pNow->GetParent()->GetSelectFnParam();
        // If the inner rows used the same store under another parent parameter, the store is still
        // in their mode. Null makes the next row see a different template and call SetMode again;
        // otherwise the earlier template is simply restored.
        s_pCurrentDataStoreRow = bSameStore ? nullptr : pPreviousCurrent;
    }
    tMLTable::s_pRowBeingParsed = pPreviousRow;
}

// ---- cells -------------------------------------------------------------------------------------------------------

tMLTableD::tMLTableD(const char* pName, tMLStyle* pStyle)
    : tMLBaseControl(pName, pStyle, CTRLTYPE_TABLED, true), m_ColumnNumber(0)
{
    Init(pStyle, false);
}

void tMLTableD::Init(tMLStyle* pStyle, bool bRecurse)
{
    if (bRecurse)
        tMLBaseControl::Init(pStyle);
    // -1 is not below -1, so by default a cell has no weight in the sharing and its column keeps
    // its measured width.
    SetWidth(-1);
    m_ColumnNumber = 0;
}

tMLBaseControl* tMLTableD::CreateCopy(const char* pName)
{
    return new tMLTableD(pName, nullptr);
}

void tMLTableD::CopyFrom(tMLBaseControl* pSrc)
{
    tMLBaseControl::CopyFrom(pSrc);
    if (pSrc != nullptr && pSrc != this && pSrc->GetCtrlType() == CTRLTYPE_TABLED)
        m_ColumnNumber = static_cast<tMLTableD*>(pSrc)->m_ColumnNumber;
}

// A row must be met before any table on the way up, so a cell can sit in a container within a row
// but not directly in a table.
bool tMLTableD::CheckParents(tMLBaseControl* pFrom)
{
    for (tMLBaseControl* p = pFrom; p != nullptr; p = p->GetParent())
    {
        if (p->GetCtrlType() == CTRLTYPE_TABLER)
            return true;
        if (p->GetCtrlType() == CTRLTYPE_TABLE)
            return false;
    }
    return false;
}

// Numbers the cell one after the nearest cell before it, passing over other controls. The cell
// must already be linked in, which is why the Add methods call this after the base.
void tMLTableD::NumberColumn()
{
    long column = 0;
    for (tMLBaseControl* p = GetPrev(); p != nullptr; p = p->GetPrev())
    {
        if (p->GetCtrlType() == CTRLTYPE_TABLED)
        {
            column = static_cast<tMLTableD*>(p)->m_ColumnNumber + 1;
            break;
        }
    }
    ZQASSERTF(column < tMLTable::MAX_COLUMNS, ("7QJ;Cell '%s' is in column %ld; a table has at most %ld columns",
                                               GetName(), column, tMLTable::MAX_COLUMNS));
    // The number is held in 8 bits, so it is limited to MAX_COLUMNS before the cast.
    m_ColumnNumber = static_cast<int8_t>(column < tMLTable::MAX_COLUMNS ? column : tMLTable::MAX_COLUMNS);
}

bool tMLTableD::AddControlAfter(tMLBaseControl* pAfter)
{
    // With no control to follow there is no row to check or count in, so the cell keeps its
    // number.
    if (pAfter == nullptr)
        return tMLBaseControl::AddControlAfter(nullptr);
    if (!CheckParents(pAfter->GetParent()) || !tMLBaseControl::AddControlAfter(pAfter))
        return false;
    NumberColumn();
    return true;
}

bool tMLTableD::AddControlBefore(tMLBaseControl* pBefore)
{
    if (pBefore == nullptr || !CheckParents(pBefore->GetParent()) || !tMLBaseControl::AddControlBefore(pBefore))
        return false;
    NumberColumn();
    return true;
}

bool tMLTableD::AddControlInside(tMLBaseControl* pParent)
{
    if (!CheckParents(pParent) || !tMLBaseControl::AddControlInside(pParent))
        return false;
    NumberColumn();
    return true;
}

// Passes the request to the table around this cell; -1 is returned when there is none, which is
// also the value for a descending sort.
long tMLTableD::SetSortColumn(long Column, long Direction)
{
    tMLTable* pTable = MLFindParentTable(this);
    return pTable != nullptr ? pTable->SetSortColumn(Column, Direction) : -1;
}

// Header styles come in sets whose names differ in the last character: 'U' for ascending, 'D' for
// descending and '-' for unsorted. A cell styled "HeadU" goes to "HeadD" when the direction turns
// negative. If no such style exists, the old one stays.
void tMLTableD::SetSortStyle(long Direction)
{
    tMLStyle* pOld = GetStyle();
    if (pOld == nullptr || pOld->GetName() == nullptr || pOld->GetName()[0] == 0)
        return;
    const char last = Direction < 0 ? 'D' : Direction == 0 ? '-' : 'U';
    char name[256];
    std::snprintf(name, sizeof name, "%s", pOld->GetName());
    const size_t length = std::strlen(name);
    // The style already shows this direction, so no lookup or screen update is needed.
    if (name[length - 1] == last)
        return;
    name[length - 1] = last;
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    if (pOld->GetGroup() != nullptr)
        tZQAssetPool::SetGroup(pOld->GetGroup());
    // Searched in the old style's own group, since its counterparts belong there; the previous
    // group is restored right after so later lookups are not affected.
    tMLStyle* pNew = tMLStyle::Find(name, false);
    tZQAssetPool::SetGroup(pPrevious);
    if (pNew != nullptr)
    {
        SetStyle(pNew, false);
        pNew->DecRef();
    }
    tMLScreen::Update(false);
}

// Fills in the cell's text and, in the sort column, hands a sort key to the row being parsed. The
// base call comes first so the key is read from the refreshed control.
void tMLTableD::SetTextFromData(bool bForce)
{
    tMLBaseControl::SetTextFromData(bForce);
    tMLTable* pTable = tMLTable::s_pTableBeingParsed;
    if (pTable == nullptr)
        return;
    uint8_t bits = 0;
    if (pTable->GetAlterStateSetOnSort())
        bits = GetStyle() != nullptr && GetStyle()->GetAlternateLines() ? 2 : 1;
    if (m_ColumnNumber == pTable->m_SortColumn && GetSort())
    {
        if (tMLBaseControl* pSortable = FindSortableControl())
        {
            tMLDataType::tSortType kind = tMLDataType::SORT_NONE;
            // A sortable control without a variable gives key 1 and no sort type, so such rows
            // compare as equal and keep their order.
            long key = 1;
            if (pSortable->GetVariable() != nullptr)
                key = tMLDataType::GetSort(pSortable, &kind);
            // A text key is the address of the control's text; a number is kept as it is.
            const char* pText = kind == tMLDataType::SORT_STRING ? reinterpret_cast<const char*>(key) : nullptr;
            const int32_t value = kind == tMLDataType::SORT_STRING ? 0 : static_cast<int32_t>(key);
            ZQASSERTL(pTable->m_SortType == tMLTable::SORT_NOTSETYET ||
                          static_cast<int32_t>(pTable->m_SortType) == static_cast<int32_t>(kind),
                      ASSERT_DEFAULT, "Differing sort Value types in column. Sort will fail");
            // The table has one type for the whole column, and the last cell's type stands, so
            // mixed types would compare some keys wrongly.
            pTable->m_SortType = static_cast<tMLTable::tSortType>(kind);
            if (tMLTableR* pRow = tMLTable::s_pRowBeingParsed)
                pRow->SetSortKey(value, pText);
        }
        SetStateSetBits(bits, true);
    }
    else
        SetStateSetBits(bits, false);
}
