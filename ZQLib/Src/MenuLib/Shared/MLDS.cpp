/*
 * Provides the base of the menu's data stores and the one global store that controls read their
 * shared values from. The base registers itself as an asset on request and has no rows. The global
 * store creates its variables from a table in its constructor and fills in the fixed ones; the
 * setters then change single variables by ID. A row count kept between calls links its index
 * methods: GetNumIndices or SetMode stores it and SetIndex computes with it. Strings and the
 * matrix are handed to the variables by pointer, so buffers behind them are members of the store.
 */
#include "MenuLib/MLDS.h"
#include "MenuLib/Shared/MLRegisterAsset.h"

#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>

// Without Register the store can be used but is not entered under its name; RegisterAsset can do
// that later.
tMLDS::tMLDS(const char* pName, bool Register) : tZQAssetEx(pName)
{
    if (Register)
        RegisterAsset(pName);
}

tMLDS::~tMLDS() = default;

void tMLDS::RegisterAsset(const char* pName)
{
    MLRegisterAsset(*this, pName, tZQAssetEx::TypeID(), "tMLDS::RegisterAsset name already exists");
}

// The base has no rows to select, which fits GetNumIndices returning 0; a store with rows
// overrides both.
void tMLDS::SetIndex(long, tMLTableR*) {}

void tMLDS::SetEmpty()
{
    ZeroVars();
}

long tMLDS::GetNumIndices(long)
{
    return 0;
}

void tMLDS::SetMode(long) {}

// ---- The global store ------------------------------------------------------------------------------------------

namespace
{
using tVar = tZQVars::tVar;

struct tGlobalVar
{
    tVar::tType Type;
    const char* pName;
    int32_t ID;
    // 0 for the entries that are not arrays.
    int32_t Size; // elements of an array
};

// The constructor passes each entry's position and its ID to CreateVar, and the setters address
// variables by ID. The table has NUM_VARS elements, so a new variable needs its entry here as
// well: one left out would become a zeroed element with a null name.
const tGlobalVar s_GlobalVars[tMLGlobalDS::NUM_VARS] = {
    {tVar::TYPE_INTEGER, "NextEnabled", tMLGlobalDS::VAR_NEXT, 0},
    {tVar::TYPE_INTEGER, "PrevEnabled", tMLGlobalDS::VAR_PREV, 0},
    {tVar::TYPE_CONSTPSTRING, "ToolTip", tMLGlobalDS::VAR_TOOLTIP, 0},
    {tVar::TYPE_INTEGER, "DispTitle", tMLGlobalDS::VAR_DISPTITLE, 0},
    {tVar::TYPE_CONSTPSTRING, "Title", tMLGlobalDS::VAR_TITLE, 0},
    {tVar::TYPE_CONSTPSTRING, "Message", tMLGlobalDS::VAR_MESSAGE, 0},
    {tVar::TYPE_INTEGER, "DispProgressBar", tMLGlobalDS::VAR_DISPPROGRESSBAR, 0},
    {tVar::TYPE_INTEGER, "Progress", tMLGlobalDS::VAR_PROGRESS, 0},
    {tVar::TYPE_INTEGER, "ShortCuts", tMLGlobalDS::VAR_SHORTCUTS, 0},
    {tVar::TYPE_INTEGER, "CapsLock", tMLGlobalDS::VAR_CAPSLOCK, 0},
    {tVar::TYPE_INTEGER, "AllowAccents", tMLGlobalDS::VAR_ALLOWACCENTS, 0},
    {tVar::TYPE_INTEGER, "Platform", tMLGlobalDS::VAR_PLATFORM, 0},
    {tVar::TYPE_INTEGER, "PlatformIsPSP", tMLGlobalDS::VAR_PLATFORMISPSP, 0},
    {tVar::TYPE_INTEGERARRAY, "TestArray", tMLGlobalDS::VAR_TESTARRAY, 3},
    {tVar::TYPE_CONSTPSTRINGARRAY, "TestStringArray", tMLGlobalDS::VAR_TESTSTRINGARRAY, 3},
    {tVar::TYPE_INTEGER, "Highlighted", tMLGlobalDS::VAR_HIGHLIGHTED, 0},
    {tVar::TYPE_INTEGER, "RowTest", tMLGlobalDS::VAR_ROWTEST, 0},
    {tVar::TYPE_MATRIX44, "Matrix", tMLGlobalDS::VAR_MATRIX, 0},
    {tVar::TYPE_CONSTPSTRING, "BuildDate", tMLGlobalDS::VAR_BUILDDATE, 0},
    {tVar::TYPE_INTEGER, "WideScreen", tMLGlobalDS::VAR_WIDESCREEN, 0},
    {tVar::TYPE_FLOAT, "TestFloat", tMLGlobalDS::VAR_TESTFLOAT, 0},
    {tVar::TYPE_INTEGER, "PlatformIsPC", tMLGlobalDS::VAR_PLATFORMISPC, 0},
    {tVar::TYPE_CONSTPSTRING, "ToolTipParent", tMLGlobalDS::VAR_TOOLTIPPARENT, 0},
};

const char* const s_TestDays[3] = {"Mo", "Tu", "Su"};
} // namespace

// The variables have to be created before anything is set, since the setters address them by ID.
// The row count starts at 2, so SetIndex gives usable values before a count has been asked for.
tMLGlobalDS::tMLGlobalDS(const char* pName, bool Register) : tMLDS(pName, Register), m_NumRows(2), m_BuildDate{}
{
    if (CreateVars(NUM_VARS, VALUE_BYTES))
        for (int32_t i = 0; i < NUM_VARS; ++i)
            CreateVar(i, s_GlobalVars[i].Type, s_GlobalVars[i].pName, s_GlobalVars[i].ID, 0, nullptr,
                      s_GlobalVars[i].Size);
    SetInteger(VAR_PLATFORM, 16);
    for (uint32_t i = 0; i < 3; ++i)
    {
        // Both arrays are filled by the same index, so number and name belong together: 0 with
        // "Mo", 1 with "Tu" and 6 with "Su".
        SetInteger(VAR_TESTARRAY, i == 0 ? 0 : (i == 1 ? 1 : 6), i);
        SetString(VAR_TESTSTRINGARRAY, s_TestDays[i], i);
    }
    // The translation sets rows 0 to 2; the last row is the identity's.
    m_Matrix = *ZQMatrix_GetUnity();
    ZQMatrix_CreateIT(&m_Matrix, 10.0f, 20.0f, 0.0f);
    SetMSMatrix(VAR_MATRIX, &m_Matrix);
    SetInteger(VAR_WIDESCREEN, ZQSys_RestoreScreenAspect(static_cast<tZQSysScreenAspect>(-1)) == 1 ? 1 : 0);
    SetString(VAR_TOOLTIPPARENT, "");
    SetBuildDate();
}

// Members are destroyed before the base class, which holds the variables, so clearing them in the
// base's destructor would come too late.
tMLGlobalDS::~tMLGlobalDS()
{
    // The texts are not the store's; let the variables drop them before the build date's buffer goes.
    ZeroVars();
}

void tMLGlobalDS::SetNextPrev(bool Next, bool Prev)
{
    SetInteger(VAR_NEXT, Next ? 1 : 0);
    SetInteger(VAR_PREV, Prev ? 1 : 0);
    // The shortcuts are shown as soon as one of the two directions is available.
    SetShortcuts(Next || Prev);
}

void tMLGlobalDS::SetShortcuts(bool On)
{
    // The user's own setting can keep the shortcuts visible, so passing false does not necessarily
    // hide them.
    SetInteger(VAR_SHORTCUTS, (On || tMenuLib::GetUserShortCutsVisible()) ? 1 : 0);
}

void tMLGlobalDS::SetToolTip(const char* pText)
{
    SetString(VAR_TOOLTIP, pText);
}

const char* tMLGlobalDS::GetToolTip() const
{
    return GetString(VAR_TOOLTIP);
}

void tMLGlobalDS::SetToolTipParentText(const char* pText)
{
    SetString(VAR_TOOLTIPPARENT, pText);
}

void tMLGlobalDS::SetCapsLock(long CapsLock)
{
    SetInteger(VAR_CAPSLOCK, static_cast<int32_t>(CapsLock));
}

long tMLGlobalDS::GetPlatform() const
{
    return GetInteger(VAR_PLATFORM);
}

void tMLGlobalDS::SetBuildDate()
{
    // Formatted into a member and not a local buffer, because the variable refers to the text
    // after this method has returned.
    std::snprintf(m_BuildDate, sizeof m_BuildDate, "%s %s", __DATE__, __TIME__);
    SetString(VAR_BUILDDATE, m_BuildDate);
}

void tMLGlobalDS::SetMatrix(const msmatrix& Matrix)
{
    // Copied into the member first, so the caller's matrix may be a temporary.
    m_Matrix = Matrix;
    SetMSMatrix(VAR_MATRIX, &m_Matrix);
}

// The parameter serves as the row count and is remembered as the factor for SetIndex. The store
// keeps one such value, so the latest caller determines it for all users.
long tMLGlobalDS::GetNumIndices(long SelectParam)
{
    m_NumRows = static_cast<int32_t>(SelectParam);
    return SelectParam;
}

void tMLGlobalDS::SetIndex(long Index, tMLTableR*)
{
    // Makes rows distinguishable by value: with a stored count of 3, rows 0, 1 and 2 give 0, 3 and
    // 6.
    SetInteger(VAR_ROWTEST, static_cast<int32_t>(m_NumRows * Index));
}

void tMLGlobalDS::SetMode(long SelectParam)
{
    m_NumRows = static_cast<int32_t>(SelectParam);
}

long tMLGlobalDS::DoGetSize()
{
    // The required space is counted in units of four bytes, hence the factor.
    return static_cast<long>(sizeof(*this)) + GetSpaceRequired() * 4;
}
