// Tables: rows of cells whose columns line up. A row bound to a data store (without a variable) is a template: at
// each text update the table makes one copy of it per item of the store, flagged not saved and named after the
// template with "[level:item]"; the store fills each copy's controls for its item. Rows flagged sortable are
// reordered by exchanging their data (not the controls) by the key their sort column's cells take from their
// values. Header cells show the sort direction by switching to the style whose name ends in 'U', 'D' or '-'.
//
// The fixed arrays are 32 columns and four data-store rows: layouts asking for more are capped and reported.
#pragma once

#include "MenuLib/MLBaseControl.h"

#include <cstdint>

class tMLTableR;

class tMLTable : public tMLBaseControl
{
  public:
    static constexpr long MAX_COLUMNS = 32;
    static constexpr long MAX_DATASTORE_ROWS = 4;

    enum tSortType : int32_t
    {
        SORT_NOTSETYET = 0,
        SORT_NONE = 1,
        SORT_INTEGER = 2,
        SORT_FLOAT = 3,
        SORT_STRING = 4,
    };

    enum : uint32_t
    {
        TFLAG_ROWSADDEDATTOP = 0x1,
        TFLAG_ESTIMATENUMROWS = 0x2,
        TFLAG_MUSTSORT = 0x4,
        TFLAG_ALTERSTATESETONSORT = 0x8,
        TFLAG_NOTABLEDATACTRLS = 0x10,
    };

    struct tPosition
    {
        int16_t m_X, m_Y;
    };

    tMLTable(const char* pName, tMLStyle* pStyle, tCtrlType Type = CTRLTYPE_TABLE);
    ~tMLTable() override;
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }

    void Init(tMLStyle* pStyle, bool bRecurse);
    void ResetContents();
    // Rows per line (at least 1) and the item index of the data-store row itself.
    void SetRepeat(long Columns, long Offset);
    long GetRepeatColumns() const { return m_RepeatColumns; }
    long GetRepeatOffset() const { return m_RepeatOffset; }
    // Replaces the positions block (none for 0 or less).
    void SetNumManualPositions(long Count);
    void SetManualPos(long Index, long X, long Y);
    long GetNumManualPositions() const { return m_NumPositions; }
    const tPosition* GetManualPos(long Index) const;
    // Capped at 32 with a report.
    void SetMinColumnsRequired(long Count);
    long GetMinColumnsRequired() const { return m_NumMinColumnsRequired; }

    void SetRowsAddedAtTop(bool b) { SetTableFlag(TFLAG_ROWSADDEDATTOP, b); }
    void SetEstimateNumRows(bool b) { SetTableFlag(TFLAG_ESTIMATENUMROWS, b); }
    void SetMustSort(bool b) { SetTableFlag(TFLAG_MUSTSORT, b); }
    void SetAlterStateSetOnSort(bool b) { SetTableFlag(TFLAG_ALTERSTATESETONSORT, b); }
    void SetNoTableDataCtrls(bool b) { SetTableFlag(TFLAG_NOTABLEDATACTRLS, b); }
    bool GetRowsAddedAtTop() const { return (m_TableFlags & TFLAG_ROWSADDEDATTOP) != 0; }
    bool GetEstimateNumRows() const { return (m_TableFlags & TFLAG_ESTIMATENUMROWS) != 0; }
    bool GetMustSort() const { return (m_TableFlags & TFLAG_MUSTSORT) != 0; }
    bool GetAlterStateSetOnSort() const { return (m_TableFlags & TFLAG_ALTERSTATESETONSORT) != 0; }
    bool GetNoTableDataCtrls() const { return (m_TableFlags & TFLAG_NOTABLEDATACTRLS) != 0; }

    // Direction 0 is a click on a header: the same column cycles 1, -1, 0 (1, -1 with MustSort), another column
    // starts at 1. Restyles the header cells and returns the new direction.
    long SetSortColumn(long Column, long Direction);
    long GetSortColumn() const { return m_SortColumn; }
    long GetSortDirection() const { return m_SortDirection; }
    tSortType GetSortType() const { return m_SortType; }
    long GetCurrentRows(long DataStoreRow) const;
    tMLTableR* GetLastRow() const { return m_pLastRow; }

    // ---- column measurement (the layout's part) ----
    // A measured cell of a column: the column's width rises to Width and its percent falls to Requested. A column
    // past the fixed array is reported and left out.
    void NoteCell(long Column, short Width, short Requested);
    long GetNumColumns() const { return m_NumColumns; }
    long GetNumColumnsVisible() const { return m_NumColumnsVisible; }
    short GetColumnWidth(long Column) const;
    // Shares a row width among the columns that fit: percentage columns (percent below -1, -n weighing n) take
    // their share of the space, never less than their widest cell. Sets the visible column count.
    void ShareColumnWidths(short RowWidth);

    // ---- layout: the rows' cells measure the columns, the table shares its width among them ----
    void CalcMinHorizontalSize() override;
    bool SetHorizontalSize() override;

    // ---- text update ----
    void SetTextFromData(bool bForce) override;
    void ReleaseResources() override;
    tMLBaseControl* CreateCopy(const char* pName) override;
    void CopyFrom(tMLBaseControl* pSrc) override;

    // Orders the run of sortable rows by the table's sort kind, rows of equal keys in their order (a stable sort of
    // the keys, then the rows' data exchanged into place).
    void SortRows();
    // c of the sort: below 0 when a comes first in ascending order. Text keys are in the engine's text encoding
    // (a missing text comes first); a group in braces or square brackets at a position is skipped.
    static long CompareStrings(const char* pA, const char* pB);
    // The collation weight of a character code (codes above 511 weigh their code).
    static uint32_t SortWeight(uint32_t Code);

    // The table whose text update or layout runs (null outside).
    static tMLTable* GetTableBeingParsed() { return s_pTableBeingParsed; }
    static long GetStackLevel() { return s_StackLevel; }

  private:
    friend class tMLTableR;
    friend class tMLTableD;

    void SetTableFlag(uint32_t Bit, bool b) { m_TableFlags = b ? m_TableFlags | Bit : m_TableFlags & ~Bit; }
    // The row's break from the running column count (when the table has cells); the count moves on.
    void ApplyColumnBreak(tMLBaseControl* pRow, long& Column);
    // The first data-store row among pParent's children, rows met getting their breaks from the count.
    tMLBaseControl* FindDataStoreRowAndSetBreaks(tMLBaseControl* pParent, long& Column);
    static tMLBaseControl* FindDataStoreRow(tMLBaseControl* pParent);
    // The data-store row after pRow's, searched from pRow's parent outwards up to the table.
    tMLBaseControl* FindNextDataStoreRow(tMLBaseControl* pRow, long& Column);
    // Builds the item copies of one data-store row; true when its rows changed. pHighlightRow: the data-store row
    // copy holding a user's highlight (RowsAddedAtTop), whose highlight follows its item down.
    bool ReplicateRow(tMLBaseControl* pRow, long Index, long& Column, tMLBaseControl* pHighlightRow);
    // The data-store row copy holding a highlight (the last active user with one decides); null for none.
    tMLBaseControl* FindHighlightedRow();
    // Moves the highlights lying in pFrom to the control at the same place among pTo's children.
    void MoveHighlightsToRow(tMLBaseControl* pFrom, tMLBaseControl* pTo);
    void UnbindRow(tMLBaseControl* pRow);
    void ReleaseSurplusRows(tMLBaseControl* pAfter);
    void RestyleHeaders();

    tPosition* m_pManualPositions;
    long m_NumPositions;
    int16_t m_RowTotalSpaceOnLeft;
    int16_t m_RowTotalSpaceOnRight;
    int16_t m_ColumnWidths[MAX_COLUMNS];
    int16_t m_ColumnPercents[MAX_COLUMNS];
    int32_t m_NumMinColumnsRequired;
    int32_t m_NumColumns;
    int32_t m_NumColumnsVisible;
    uint32_t m_TableFlags;
    tMLTableR* m_pFirstSortedRow;
    tMLTableR* m_pLastSortedRow;
    int32_t m_CurrentRows[MAX_DATASTORE_ROWS];
    int32_t m_RepeatColumns;
    int32_t m_RepeatOffset;
    int32_t m_SortColumn;
    tSortType m_SortType;
    int32_t m_SortDirection;
    tMLTableR* m_pLastRow;

    static tMLTable* s_pTableBeingParsed;
    static tMLTableR* s_pRowBeingParsed;
    static long s_StackLevel;
    // The cell counter while a row is measured; -1 outside a row.
    static long s_ParseColumnNo;
    // The last container of a row (inside the table) whose frames were added to the row spaces.
    static tMLBaseControl* s_pLastParsedParent;
};

class tMLTableR : public tMLBaseControl
{
  public:
    tMLTableR(const char* pName, tMLStyle* pStyle, tCtrlType Type = CTRLTYPE_TABLER);
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    void Init(tMLStyle* pStyle, bool bRecurse);

    void SetDataStoreRow(tMLBaseControl* pRow) { m_pDataStoreRow = pRow; }
    tMLBaseControl* GetDataStoreRow() const { return m_pDataStoreRow; }
    static void SetCurrentDataStoreRow(tMLBaseControl* pRow) { s_pCurrentDataStoreRow = pRow; }
    static tMLBaseControl* GetCurrentDataStoreRow() { return s_pCurrentDataStoreRow; }

    // The sort key: a number in the value, or a text.
    int32_t GetSortValue() const { return m_SortValue; }
    const char* GetSortText() const { return m_pSortText; }
    void SetSortKey(int32_t Value, const char* pText)
    {
        m_SortValue = Value;
        m_pSortText = pText;
    }

    void CalcMinHorizontalSize() override;
    // One line: the cells take their columns' widths (the last visible one what is left of the row), the cells of
    // columns that do not fit are hidden.
    bool SetHorizontalSize() override;
    void SetTextFromData(bool bForce) override;
    tMLBaseControl* CreateCopy(const char* pName) override;
    // A row goes only where a table is met before any row or cell, going up.
    bool AddControlAfter(tMLBaseControl* pAfter) override;
    bool AddControlBefore(tMLBaseControl* pBefore) override;
    bool AddControlInside(tMLBaseControl* pParent) override;
    static bool CheckParents(tMLBaseControl* pFrom);

  private:
    friend class tMLTable;
    // Raises the table's row spaces to what this row keeps left and right of its cells, with the frames of the
    // containers between it and the table.
    void NoteRowSpaces(tMLTable* pTable);
    // A row of the part-filled last line of a repeating table: its place on the line (from 0) and the line's first
    // row; -1 for any other row.
    long PlaceOnPartFilledLine(const tMLTable* pTable, tMLBaseControl** ppLineStart);

    tMLBaseControl* m_pDataStoreRow;
    int32_t m_SortValue;
    const char* m_pSortText;

    static tMLBaseControl* s_pCurrentDataStoreRow;
};

class tMLTableD : public tMLBaseControl
{
  public:
    tMLTableD(const char* pName, tMLStyle* pStyle);
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    void Init(tMLStyle* pStyle, bool bRecurse);

    long GetColumnNumber() const { return m_ColumnNumber; }
    // The nearest table's SetSortColumn; -1 without a table.
    long SetSortColumn(long Column, long Direction);
    // The style of the same name ending in 'D' (-1), '-' (0) or 'U' (1), when its group has one.
    void SetSortStyle(long Direction);

    // Measures the cell and notes its width and requested width for its column.
    void CalcMinHorizontalSize() override;
    void SetTextFromData(bool bForce) override;
    tMLBaseControl* CreateCopy(const char* pName) override;
    void CopyFrom(tMLBaseControl* pSrc) override;
    // A cell goes only where a row is met before a table, going up; it then numbers its column.
    bool AddControlAfter(tMLBaseControl* pAfter) override;
    bool AddControlBefore(tMLBaseControl* pBefore) override;
    bool AddControlInside(tMLBaseControl* pParent) override;
    static bool CheckParents(tMLBaseControl* pFrom);

  private:
    void NumberColumn();
    int8_t m_ColumnNumber;
};

// The nearest ancestor table of a control (the control itself excluded); null when none.
tMLTable* MLFindParentTable(tMLBaseControl* pControl);
