// The <Table>, <TR> and <TD> layout tags. Column and row counts from a layout go through the table's own setters,
// which cap them at the fixed arrays with a report.
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLLayoutTags.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLTable.h"
#include "MenuLib/MLXMLText.h"
#include "MenuLib/Shared/MLReport.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdlib>
#include <strings.h>

namespace
{
// A layout gives at most this many manual positions: one per row copy a repeat may make.
constexpr long MAXMANUALPOSITIONS = tMLXML::MAXREPEATCOPIES;

// Reads "a,b" into the two numbers; a missing number keeps its default.
void ReadPair(const char* pText, long* pA, long* pB)
{
    char* pEnd = nullptr;
    const long a = std::strtol(pText, &pEnd, 10);
    if (pEnd != pText)
        *pA = a;
    if (*pEnd != ',')
        return;
    const char* pSecond = pEnd + 1;
    const long b = std::strtol(pSecond, &pEnd, 10);
    if (pEnd != pSecond)
        *pB = b;
}

void ReadManualPositions(tMLXML* pXML, tMLTable* pTable, const char* pText)
{
    char* pEnd = nullptr;
    const long count = std::strtol(pText, &pEnd, 10);
    if (pEnd == pText || *pEnd != ',')
        return;
    if (count > MAXMANUALPOSITIONS)
    {
        MLREPORTF(false, ("7@QJ;<Table> '%s' asks for %ld manual positions, at most %ld, on line %ld of %s; "
                          "ManualPos is ignored",
                          pTable->GetName(), count, MAXMANUALPOSITIONS, pXML->GetLineNumber(), pXML->GetPath()));
        return;
    }
    pTable->SetNumManualPositions(count);
    const char* p = pEnd + 1;
    for (long i = 0; i < pTable->GetNumManualPositions() && *p != '\0'; ++i)
    {
        // A pair that is not two numbers sets this entry from what was read and ends the list.
        long x = 0;
        long y = 0;
        const long first = std::strtol(p, &pEnd, 10);
        bool complete = pEnd != p;
        if (complete)
            x = first;
        if (complete && *pEnd == ',')
        {
            const char* pSecond = pEnd + 1;
            const long second = std::strtol(pSecond, &pEnd, 10);
            complete = pEnd != pSecond;
            if (complete)
                y = second;
        }
        else
            complete = false;
        pTable->SetManualPos(i, x, y);
        if (!complete || *pEnd != ',')
            break;
        p = pEnd + 1;
    }
}

tMLBaseControl* NewTable(const char* pName, tMLStyle* pStyle)
{
    return new tMLTable(pName, pStyle);
}
tMLBaseControl* NewRow(const char* pName, tMLStyle* pStyle)
{
    return new tMLTableR(pName, pStyle);
}
tMLBaseControl* NewCell(const char* pName, tMLStyle* pStyle)
{
    return new tMLTableD(pName, pStyle);
}

// The control of that name and kind: an existing one starts again from its kind's defaults.
template <class T>
T* FindOrCreate(tMLXML* pXML, const char* pTag, const char* pId, tMLStyle* pStyle, tMLBaseControl::tCtrlType Type,
                tMLBaseControl* (*pCreate)(const char*, tMLStyle*))
{
    tMLBaseControl* pExisting = tMLBaseControl::Find(pId, false);
    if (pExisting != nullptr)
        pExisting->DecRef();
    tMLBaseControl* pCtrl = pXML->FindOrCreateControl(pTag, pId, pStyle, Type, pCreate);
    if (pCtrl == nullptr)
        return nullptr;
    T* pTyped = static_cast<T*>(pCtrl);
    if (pExisting != nullptr)
        pTyped->Init(pStyle, false);
    return pTyped;
}
} // namespace

tMLBaseControl* MLLayout_ParseTableTag(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    const char* pId = nullptr;
    tMLStyle* pStyle = nullptr;
    if (!pXML->ReadIdAndStyle("Table", &pId, &pStyle))
        return pParent;
    tMLTable* pTable = FindOrCreate<tMLTable>(pXML, "Table", pId, pStyle, tMLBaseControl::CTRLTYPE_TABLE, NewTable);
    if (pTable == nullptr)
        return pParent;
    pXML->ParseDefaultAttributes(pTable, pParent);
    if (const char* p = pXML->FindAttribute("MinColumnsReq"))
        pTable->SetMinColumnsRequired(std::strtol(p, nullptr, 10));
    if (const char* p = pXML->FindAttribute("RepeatColumns"))
    {
        long columns = 1;
        long offset = 0;
        ReadPair(p, &columns, &offset);
        pTable->SetRepeat(columns, offset);
    }
    if (const char* p = pXML->FindAttribute("SortColumn"))
    {
        long column = 0;
        long direction = 1;
        ReadPair(p, &column, &direction);
        pTable->SetSortColumn(column, direction);
    }
    if (const char* p = pXML->FindAttribute("AlterStateSetOnSort"))
        pTable->SetAlterStateSetOnSort(tMLAttrList::IsTrue(p));
    if (const char* p = pXML->FindAttribute("RowsAddedAtTop"))
        pTable->SetRowsAddedAtTop(tMLAttrList::IsTrue(p));
    if (const char* p = pXML->FindAttribute("EstimateNumRows"))
        pTable->SetEstimateNumRows(tMLAttrList::IsTrue(p));
    if (const char* p = pXML->FindAttribute("MustSort"))
        pTable->SetMustSort(tMLAttrList::IsTrue(p));
    if (const char* p = pXML->FindAttribute("NoTDs"))
        pTable->SetNoTableDataCtrls(tMLAttrList::IsTrue(p));
    if (const char* p = pXML->FindAttribute("ManualPos"))
        ReadManualPositions(pXML, pTable, p);
    return pTable;
}

tMLBaseControl* MLLayout_ParseTRTag(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    const char* pId = nullptr;
    tMLStyle* pStyle = nullptr;
    if (!pXML->ReadIdAndStyle("TR", &pId, &pStyle))
        return pParent;
    tMLTableR* pRow = FindOrCreate<tMLTableR>(pXML, "TR", pId, pStyle, tMLBaseControl::CTRLTYPE_TABLER, NewRow);
    if (pRow == nullptr)
        return pParent;
    // The row is refused its place there; without a word the layout's author would only see it missing.
    MLREPORTF(pParent == nullptr || tMLTableR::CheckParents(pParent),
              ("7@QJ;<TR> '%s' is not inside a <Table> on line %ld of %s; it is left out", pId, pXML->GetLineNumber(),
               pXML->GetPath()));
    pXML->ParseDefaultAttributes(pRow, pParent);
    return pRow;
}

tMLBaseControl* MLLayout_ParseTDTag(tMLXML* pXML, char*, tMLBaseControl* pParent)
{
    const char* pId = nullptr;
    tMLStyle* pStyle = nullptr;
    if (!pXML->ReadIdAndStyle("TD", &pId, &pStyle))
        return pParent;
    tMLTableD* pCell = FindOrCreate<tMLTableD>(pXML, "TD", pId, pStyle, tMLBaseControl::CTRLTYPE_TABLED, NewCell);
    if (pCell == nullptr)
        return pParent;
    MLREPORTF(pParent == nullptr || tMLTableD::CheckParents(pParent),
              ("7@QJ;<TD> '%s' is not inside a <TR> on line %ld of %s; it is left out", pId, pXML->GetLineNumber(),
               pXML->GetPath()));
    pXML->ParseDefaultAttributes(pCell, pParent);
    // Cells of a row always share its line, whatever the layout's Break says.
    pCell->SetBreak(NOBREAK);
    return pCell;
}
