/*
 * Runs an in-game browser for the asset pool, the memory claims, the sound test and the gesture
 * recorder. Each page is a tZQAssetDebugList whose Run loop draws it, reads the first user's input
 * and calls the highlighted row's select function. Many of these functions run another list, so
 * open pages are nested calls, and the value a page returns tells the page beneath it whether to
 * stay, reopen the row or quit. Sort mode, column widths, pan offsets and the asset of the
 * variable page are static and therefore shared by the pages. Initialise must run first for the
 * icons and the opening hook.
 */
#include "ZQAsset/Debug/ZQAssetDebug.h"

#include "ZODov/ZODov.h"
#include "ZODov/ZODovHeap.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAssetEx/ZQAssetEx.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQInput/MSInput.h"
#include "ZQInput/MSInputGestureRecorder.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSnd/ZQSnd.h"
#include "ZQSys/ZQSys.h"
#include "ZQText/ZQFontEncode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// One set of column widths serves every list; a page's first frame overwrites what the page before
// it left here.
float tZQAssetDebugList::tRow::m_Widths[NUM_COLUMNS] = {};
float tZQAssetDebugList::tRow::m_ReqWidths[NUM_COLUMNS] = {};
float tZQAssetDebugList::tRow::m_MaxX = 0.0f;
// 0 compares texts, 1 compares sizes, largest first. Being static, the choice made on one page
// also governs the Sort calls of pages opened later.
int32_t tZQAssetDebugList::s_SortMode = 0;
// When set, this replaces the system clock as the time source of the key repeat.
uint32_t (*tZQAssetDebugList::s_fnClock)() = nullptr;
// When set, Run hands the list to this function and returns its result, so pages run without
// drawing or reading input. Nested pages go the same way, as they also open through Run.
tZQAssetDebugList::tRunFn tZQAssetDebugList::s_fnRun = nullptr;

// Null until Initialise has created the group; FindIcon then returns null and rows are drawn
// without a picture.
tZQAssetGroup* tZQAssetDebug::m_pDebugAssetGroup = nullptr;
tZQAssetGroup* tZQAssetDebug::m_pCorvaneGroup = nullptr;
tZQBitmap* tZQAssetDebug::m_pGroupGfx = nullptr;
// True from the moment Display starts until its main page has closed and the saved state is
// restored. It keeps a second browser from opening inside the first.
bool tZQAssetDebug::m_Running = false;
int32_t tZQAssetDebug::m_CurrentHeap = 0;
// The pan of the rows, changed while button 3 is held. It belongs to the browser and not to a
// list, so it stays when pages change, until button 4 clears it.
float tZQAssetDebug::m_XOffset = 0.0f;
float tZQAssetDebug::m_YOffset = 0.0f;
// The asset whose variables are being browsed. Variable rows carry just their tVar, so this is how
// their actions and preview reach the values; BuildVariableList sets it.
tZQAssetEx* tZQAssetDebug::s_pAssetEx = nullptr;
bool tZQAssetDebug::s_GestureAveraging = false;
bool tZQAssetDebug::s_GestureAxes[3] = {true, true, true};

namespace
{
using RetType = tZQAssetDebugList::RetType;
constexpr const char* kTitle = "Asset Viewer v1.1.9.1";
constexpr uint32_t kLineColour = 0x80FFFF80;
constexpr uint32_t kHighlight = 0x6464FFA0;
constexpr uint32_t kRowBand = 0x00000080;
// Repeat multiplies its tick counts by this: 16 ticks are a first delay of 400 ms, 2 ticks a
// repeat every 50 ms.
constexpr uint32_t kTick = 25; // ms of one key-repeat tick
constexpr float kIconSize = 16.0f;
constexpr const char* kInvalidText = "<< string contained invalid characters >>";

// The blocks Initialise passes to Load have static storage, so they last for the whole run of the
// program.
tZQAssetBlock s_DebugAssetBlock;
tZQAssetBlock s_AssertBlock;

// Returns a copy including the terminator, claimed from tZODov. The caller owns it and must give
// it back with tZODov::Release, as tRow does.
char* CopyText(const char* pText)
{
    const size_t length = std::strlen(pText);
    char* pCopy = static_cast<char*>(ZQCLAIM(static_cast<int32_t>(length + 1), tZODov::NORMAL));
    std::memcpy(pCopy, pText, length + 1);
    return pCopy;
}

uint32_t Now()
{
    return tZQAssetDebugList::s_fnClock ? tZQAssetDebugList::s_fnClock() : ZQSys_GetTime();
}

void Fill(float X0, float Y0, float X1, float Y1, uint32_t Colour)
{
    // Top left, top right, bottom left, bottom right: in this zigzag order the strip's two
    // triangles cover the whole rectangle. Going round the corners instead would leave part of it
    // empty.
    tZQ2DCoordCol strip[4];
    strip[0].Set(X0, Y0, Colour);
    strip[1].Set(X1, Y0, Colour);
    strip[2].Set(X0, Y1, Colour);
    strip[3].Set(X1, Y1, Colour);
    ZQ2D_PlotStrip(strip, 4, ZQ2D_PLOTMODULATEALPHA);
}

float LineHeight()
{
    return ZQFont_GetHeight(nullptr, true);
}

// Text at (X, Y) in white; returns the next line's Y.
float Line(float X, float Y, const char* pText)
{
    zqfontstyle style;
    style.FGColour = 0xFFFFFFFF;
    style.Format = 0;
    const tZQ2DBox* pBox = ZQFont_Plot(&style, 600.0f, X, Y, pText, true, nullptr);
    // Takes the lower of the drawn box's bottom and one line height, so a wrapped text pushes the
    // next line further down and an empty text still uses up a line.
    return std::max(pBox->BotRight.Y, Y + LineHeight());
}

// What a row shows of a text: the text, or the invalid-characters line when the font cannot draw it.
const char* Shown(const char* pText)
{
    return ZQFont_CheckPlotable(reinterpret_cast<const unsigned char*>(pText)) ? pText : kInvalidText;
}

// Tabs are allowed because row texts use them for alignment, as the gesture options do. The sole
// call stands inside a ZQASSERT, so a build whose assertions expand to nothing would otherwise
// warn about an unused function.
[[maybe_unused]] bool HasControlCharacters(const char* pText)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(pText); *p != '\0'; ++p)
        if (*p < 32 && *p != '\t')
            return true;
    return false;
}

// The number written in a size column: "MB" counts 1024 x 1024 and "KB" 1024 times its number.
double SizeOf(const char* pText)
{
    // A missing column counts as 0, so such rows sort behind every row with a positive size.
    if (pText == nullptr)
        return 0.0;
    // Reads back what FormatSize wrote, stopping at the space before the unit: "3.50 KB" gives
    // 3584 and "3583 B" stays 3583. The units here and the divisors there must stay in step, or
    // sorting by size goes wrong.
    double value = std::strtod(pText, nullptr);
    if (std::strstr(pText, "MB") != nullptr)
        value *= 1024.0 * 1024.0;
    else if (std::strstr(pText, "KB") != nullptr)
        value *= 1024.0;
    return value;
}

// The icon of an asset type: the bitmap named by the type ID's four characters (or its hexadecimal value when one
// is not printable), else "AssetUnknown"; found while the debug group is current.
tZQBitmap* FindIcon(const char* pName)
{
    if (tZQAssetDebug::m_pDebugAssetGroup == nullptr)
        return nullptr;
    // The lookup changes the pool's current group, so the old one is put back afterwards;
    // otherwise later lookups and loads would work in the debug group.
    tZQAssetGroup* pCurrent = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::SetGroup(tZQAssetDebug::m_pDebugAssetGroup);
    tZQBitmap* pBitmap =
        static_cast<tZQBitmap*>(tZQAssetDebug::m_pDebugAssetGroup->FindAsset(tZQAssetName(pName), tZQBitmap::TypeID()));
    tZQAssetPool::SetGroup(pCurrent);
    if (pBitmap != nullptr)
        pBitmap->DecRef(); // the row only points at it; the debug group keeps it
    return pBitmap;
}

void TypeName(uint32_t ID, char* pDest, size_t Size)
{
    // The highest byte becomes the first character: 0x47525048 gives "GRPH". An ID with a byte
    // outside 32 to 126 is written in hexadecimal without leading zeros, so 0x12 gives "12". The
    // result doubles as the icon's asset name.
    char code[5] = {static_cast<char>(ID >> 24), static_cast<char>(ID >> 16), static_cast<char>(ID >> 8),
                    static_cast<char>(ID), '\0'};
    bool printable = true;
    for (int i = 0; i < 4; ++i)
        printable = printable && code[i] >= 32 && code[i] <= 126;
    if (printable)
        std::snprintf(pDest, Size, "%s", code);
    else
        std::snprintf(pDest, Size, "%x", static_cast<unsigned>(ID));
}

// May still return null when not even "AssetUnknown" is found; Draw then leaves the icon's space
// empty.
tZQBitmap* AssetIcon(const tZQAsset* pAsset)
{
    char name[16];
    TypeName(pAsset->GetTypeID(), name, sizeof name);
    tZQBitmap* pIcon = FindIcon(name);
    return pIcon ? pIcon : FindIcon("AssetUnknown");
}

void ShowWait(const char* pText)
{
    // Shows the text at mid-height and presents the frame at once, since the caller is about to
    // block in a long calculation and no page is drawing meanwhile.
    tZQ2DBox safe;
    ZQ2D_GetSafeZone(&safe);
    Line(safe.TopLeft.X, (safe.TopLeft.Y + safe.BotRight.Y) * 0.5f, pText);
    ZQScreen_Ready();
}

// ---- Previews ----------------------------------------------------------------------------------------------------

float GroupLines(const tZQAssetGroup* pGroup, float X, float Y)
{
    char path[256], size[32], text[320];
    pGroup->GetPath(path, sizeof path, nullptr);
    // The size calls are not const, hence the cast. They are made with false here, while
    // DisplayAssets makes the one call with true before the first group page opens.
    tZQAssetDebugList::FormatSize(size, const_cast<tZQAssetGroup*>(pGroup)->GetTotalSize(false));
    std::snprintf(text, sizeof text, "%s \tTotal:%s", path, size);
    Y = Line(X, Y, text);
    tZQAssetDebugList::FormatSize(size, const_cast<tZQAssetGroup*>(pGroup)->GetAssetsSize(false));
    std::snprintf(text, sizeof text, "%s \tAssets:%s", path, size);
    return Line(X, Y, text);
}

void PreviewGroup(void* pUserData)
{
    // Draw narrows the clip zone to the area right of the rows before it calls a preview, so the
    // zone's top left corner is where a preview has to begin.
    const tZQ2DBox clip = *ZQ2D_GetClipZone();
    GroupLines(static_cast<tZQAssetGroup*>(pUserData), clip.TopLeft.X + 4.0f, clip.TopLeft.Y + 4.0f);
}

// Y is advanced past the line for the caller. A null reference prints the label with nothing
// behind it, so the block keeps the same number of entries whatever links exist.
void RefLine(float X, float& Y, const char* pLabel, const tZQAssetReferenceable* pRef)
{
    char path[256] = "", text[320];
    const char* pName = "";
    if (pRef != nullptr)
    {
        pRef->GetGroup()->GetPath(path, sizeof path, nullptr);
        pName = pRef->GetName();
    }
    std::snprintf(text, sizeof text, "%s\t%s%s", pLabel, path, pName);
    Y = Line(X, Y, text);
}

void PreviewAsset(void* pUserData)
{
    tZQAsset* pAsset = static_cast<tZQAsset*>(pUserData);
    const tZQ2DBox clip = *ZQ2D_GetClipZone();
    float x = clip.TopLeft.X + 4.0f;
    float y = clip.TopLeft.Y + 4.0f;
    char text[320];
    std::snprintf(text, sizeof text, "Name:\t%s", pAsset->GetName());
    y = Line(x, y, text);
    std::snprintf(text, sizeof text, "Asset Type:\t%s", pAsset->GetType()->GetName());
    y = Line(x, y, text);
    std::snprintf(text, sizeof text, "Num Ref:\t%d", static_cast<int>(pAsset->GetReferenceCount()));
    y = Line(x, y, text);
    std::snprintf(text, sizeof text, "Flags:\t\t%x", static_cast<unsigned>(pAsset->GetFlags()));
    y = Line(x, y, text);
    // Assets without the referenceable part skip the whole reference block, and what follows moves
    // up.
    if (const tZQAssetReferenceable* pRef = pAsset->GetAssetReferenceable())
    {
        RefLine(x, y, "Ref Parent:", pRef->ReferenceOf());
        std::snprintf(text, sizeof text, "Ref Flags:\t%x", static_cast<unsigned>(pRef->GetRefFlags()));
        y = Line(x, y, text);
        RefLine(x, y, "Ref Sibling:", pRef->GetNextReference());
        RefLine(x, y, "Ref Child:", pRef->GetReference());
    }
    // The asset's own preview continues from the position below the common lines, so a line added
    // above pushes it down without further changes.
    pAsset->Preview(x, y);
}

// A chunk's reference link: the linked chunk's asset path, then its unique ID.
void ChunkRefLine(float X, float& Y, const char* pLabel, const tZQAsset::tChunk* pLinked)
{
    char group[256] = "", text[352];
    const char* pName = "";
    long id = 0;
    if (pLinked != nullptr)
    {
        pLinked->GetParent()->GetGroup()->GetPath(group, sizeof group, nullptr);
        pName = pLinked->GetParent()->GetName();
        id = pLinked->GetUniqueID();
    }
    // The ID is hexadecimal: chunk 26 of an asset ends in "\1a". Without a linked chunk the path
    // and backslash are empty and a plain 0 remains.
    std::snprintf(text, sizeof text, "%s\t%s%s%s%x", pLabel, group, pName, pLinked ? "\\" : "",
                  static_cast<unsigned>(id));
    Y = Line(X, Y, text);
}

void PreviewChunk(void* pUserData)
{
    tZQAsset::tChunk* pChunk = static_cast<tZQAsset::tChunk*>(pUserData);
    const tZQ2DBox clip = *ZQ2D_GetClipZone();
    float x = clip.TopLeft.X + 4.0f;
    float y = clip.TopLeft.Y + 4.0f;
    char text[320], path[256], size[32];
    std::snprintf(text, sizeof text, "Chunk Type\t%s", pChunk->GetType()->GetName());
    y = Line(x, y, text);
    std::snprintf(text, sizeof text, "Flags\t\t%x", static_cast<unsigned>(pChunk->GetFlags()));
    y = Line(x, y, text);
    ChunkRefLine(x, y, "Ref Parent", pChunk->ReferenceOf());
    // The owner need not be referenceable; its reference flags are then shown as 0.
    const tZQAssetReferenceable* pOwner = pChunk->GetParent()->GetAssetReferenceable();
    std::snprintf(text, sizeof text, "Asset Ref Flags \t%x",
                  pOwner ? static_cast<unsigned>(pOwner->GetRefFlags()) : 0u);
    y = Line(x, y, text);
    ChunkRefLine(x, y, "Ref Sibling", pChunk->GetNextReference());
    ChunkRefLine(x, y, "Ref Child", pChunk->GetReference());
    pChunk->GetParent()->GetPath(path, sizeof path, nullptr);
    tZQAssetDebugList::FormatSize(size, pChunk->DoGetSize());
    std::snprintf(text, sizeof text, "%s \tSize:%s", path, size);
    y = Line(x, y, text);
    pChunk->Preview(x, y);
}

// ---- Pages -------------------------------------------------------------------------------------------------------

RetType SelectGroup(void* pUserData);
RetType SelectAsset(void* pUserData);

// Lets the chunk fill the list with its own rows. A chunk that adds none opens no page, and the
// chunk list simply stays.
RetType SelectChunk(void* pUserData)
{
    tZQAsset::tChunk* pChunk = static_cast<tZQAsset::tChunk*>(pUserData);
    tZQAssetDebugList list;
    pChunk->DebugSelectChunk(list);
    if (list.GetRows() == nullptr)
        return tZQAssetDebugList::RETTYPE_NONE;
    return list.Run();
}

RetType BrowseChunks(void* pUserData)
{
    tZQAssetDebugList list;
    tZQAssetDebug::BuildChunkList(list, static_cast<tZQAsset*>(pUserData));
    return list.Run();
}

// ---- Variables of a variable asset ---------------------------------------------------------------------------------

using tVar = tZQVars::tVar;

const char* VarTypeName(tVar::tType Type)
{
    switch (Type)
    {
    case tVar::TYPE_INVALID:
        return "Invalid";
    case tVar::TYPE_CONSTPSTRING:
    case tVar::TYPE_STRING:
        return "String";
    case tVar::TYPE_INTEGER:
        return "Integer";
    case tVar::TYPE_FLOAT:
        return "Float";
    case tVar::TYPE_VECTOR2:
        return "Vector2";
    case tVar::TYPE_VECTOR3:
        return "Vector3";
    case tVar::TYPE_VECTOR4:
        return "Vector4";
    case tVar::TYPE_MATRIX22:
        return "Matrix22";
    case tVar::TYPE_MATRIX33:
        return "Matrix33";
    case tVar::TYPE_MATRIX43:
        return "Matrix43";
    case tVar::TYPE_MATRIX44:
        return "Matrix44";
    case tVar::TYPE_DATA:
        return "Data";
    default:
        return ""; // the array and box types
    }
}

bool IsString(const tVar* pVar)
{
    return pVar->GetVarType() == tVar::TYPE_CONSTPSTRING || pVar->GetVarType() == tVar::TYPE_STRING;
}

char IdChar(int32_t ID, int Shift)
{
    // The shift is done on the unsigned value so that a negative ID brings in no sign bits.
    // Control characters become spaces: 0x41420001 shows as "AB" and two spaces.
    const char c = static_cast<char>(static_cast<uint32_t>(ID) >> Shift);
    return static_cast<unsigned char>(c) < 32 ? ' ' : c;
}

// Null when no variable page has set an asset or the asset has no values. The setters below then
// write nothing, VarInteger reads 0 and the preview leaves out the value.
tVar::tValue* Values()
{
    return tZQAssetDebug::s_pAssetEx ? tZQAssetDebug::s_pAssetEx->GetValues() : nullptr;
}

RetType SetVarString(tVar* pVar, const char* pText)
{
    if (tVar::tValue* pValues = Values())
        pVar->SetString(pValues, pText);
    // UPDATEBACK closes the action page, and the variable page beneath calls SelectVariable again,
    // which builds a fresh action page for the same variable.
    return tZQAssetDebugList::RETTYPE_UPDATEBACK;
}

RetType SetVarInteger(tVar* pVar, int32_t Value)
{
    if (tVar::tValue* pValues = Values())
        pVar->SetInteger(pValues, Value);
    return tZQAssetDebugList::RETTYPE_UPDATEBACK;
}

int32_t VarInteger(const tVar* pVar)
{
    const tVar::tValue* pValues = Values();
    return pValues ? pVar->GetInteger(pValues) : 0;
}

RetType ToggleWriteBreak(void* pUserData)
{
    // Flips just this bit and leaves the other flags alone. The reopened action page then offers
    // the opposite caption.
    static_cast<tVar*>(pUserData)->m_Flags ^= tZQVars::VARFLAG_WRITEBREAK;
    return tZQAssetDebugList::RETTYPE_UPDATEBACK;
}

RetType IncrementVar(void* pUserData)
{
    tVar* pVar = static_cast<tVar*>(pUserData);
    // The sum is done unsigned so that it wraps without signed overflow: 0x7FFFFFFF goes to
    // 0x80000000, shown as -2147483648. DecrementVar wraps the other way in the same manner.
    return SetVarInteger(pVar, static_cast<int32_t>(static_cast<uint32_t>(VarInteger(pVar)) + 1u));
}

RetType DecrementVar(void* pUserData)
{
    tVar* pVar = static_cast<tVar*>(pUserData);
    return SetVarInteger(pVar, static_cast<int32_t>(static_cast<uint32_t>(VarInteger(pVar)) - 1u));
}

RetType ZeroVar(void* pUserData)
{
    return SetVarInteger(static_cast<tVar*>(pUserData), 0);
}

RetType AllOnesVar(void* pUserData)
{
    // -1 has all 32 bits set, the 0xffffffff named in the row's caption.
    return SetVarInteger(static_cast<tVar*>(pUserData), -1);
}

RetType NullStringVar(void* pUserData)
{
    return SetVarString(static_cast<tVar*>(pUserData), nullptr);
}

RetType TestStringVar(void* pUserData)
{
    return SetVarString(static_cast<tVar*>(pUserData), "Test String");
}

void PreviewVariable(void* pUserData)
{
    const tVar* pVar = static_cast<const tVar*>(pUserData);
    const tZQ2DBox clip = *ZQ2D_GetClipZone();
    const float x = clip.TopLeft.X + 4.0f;
    float y = clip.TopLeft.Y + 4.0f;
    char text[320];
    std::snprintf(text, sizeof text, "Variable Name\t%s", pVar->GetName() ? pVar->GetName() : "");
    y = Line(x, y, text);
    const int32_t id = pVar->GetID();
    std::snprintf(text, sizeof text, "Variable ID\t0x%x\t%c%c%c%c", static_cast<unsigned>(id), IdChar(id, 24),
                  IdChar(id, 16), IdChar(id, 8), IdChar(id, 0));
    y = Line(x, y, text);
    std::snprintf(text, sizeof text, "Type\t%s", VarTypeName(pVar->GetVarType()));
    y = Line(x, y, text);
    if (const tVar::tValue* pValues = Values())
    {
        // A variable's data starts at its index in the asset's value table, and vectors and
        // matrices take the entries that follow, one float each.
        const tVar::tValue* v = pValues + pVar->m_DataIndex;
        auto f = [&](int i) { return static_cast<double>(v[i].m_Float); };
        int rows = 0, columns = 0;
        // Types without a case below leave the text empty, and the test after the matrix loop then
        // draws no value line for them.
        text[0] = '\0';
        switch (pVar->GetVarType())
        {
        case tVar::TYPE_CONSTPSTRING:
        case tVar::TYPE_STRING:
        {
            const char* pText = pVar->GetString(pValues);
            std::snprintf(text, sizeof text, "Value\t%s", pText ? pText : "");
            break;
        }
        case tVar::TYPE_INTEGER:
            std::snprintf(text, sizeof text, "Value\t%d \t 0x%x", static_cast<int>(v[0].m_Integer),
                          static_cast<unsigned>(v[0].m_Integer));
            break;
        case tVar::TYPE_FLOAT:
            std::snprintf(text, sizeof text, "Value\t%.3f", f(0));
            break;
        case tVar::TYPE_VECTOR2:
            std::snprintf(text, sizeof text, "Value\t(%.2f, %.2f)", f(0), f(1));
            break;
        case tVar::TYPE_VECTOR3:
            std::snprintf(text, sizeof text, "Value\t(%.2f, %.2f, %.2f)", f(0), f(1), f(2));
            break;
        case tVar::TYPE_VECTOR4:
            std::snprintf(text, sizeof text, "Value\t(%.2f, %.2f, %.2f, %.2f)", f(0), f(1), f(2), f(3));
            break;
        case tVar::TYPE_MATRIX22:
            rows = columns = 2;
            break;
        case tVar::TYPE_MATRIX33:
            rows = columns = 3;
            break;
        case tVar::TYPE_MATRIX43:
            rows = 3, columns = 4;
            break;
        case tVar::TYPE_MATRIX44:
            rows = columns = 4;
            break;
        default:
            break;
        }
        // A matrix: one parenthesised row per line, the later rows indented by two tabs.
        for (int r = 0; r < rows; ++r)
        {
            // Each row is put together piece by piece, with used as the write position. The buffer
            // is large enough for the extreme case: a float prints in at most 43 characters here,
            // so four of them with label, commas and brackets stay below 190 of the 320 bytes.
            int used = std::snprintf(text, sizeof text, "%s(", r == 0 ? "Value\t" : "\t\t");
            // Elements are stored row after row: in a Matrix43, with 3 rows of 4, row 1 column 2
            // is element 1 * 4 + 2 = 6.
            for (int c = 0; c < columns; ++c)
                used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%s%.2f",
                                      c == 0 ? "" : ", ", f(r * columns + c));
            std::snprintf(text + used, sizeof text - static_cast<size_t>(used), ")");
            y = Line(x, y, text);
        }
        // Matrix lines were drawn inside the loop and the last one is still in text, so without
        // the rows test it would appear twice.
        if (rows == 0 && text[0] != '\0')
            y = Line(x, y, text);
    }
    if (pVar->GetFlags() & tZQVars::VARFLAG_WRITEBREAK)
        y = Line(x, y, "Breakpoint on write enabled");
    if (tZQAssetDebug::s_pAssetEx != nullptr && tZQAssetDebug::s_pAssetEx->GetGroup() != nullptr)
        GroupLines(tZQAssetDebug::s_pAssetEx->GetGroup(), x, y);
}

RetType SelectVariable(void* pUserData)
{
    tZQAssetDebugList list;
    tZQAssetDebug::BuildVariableActions(list, static_cast<tVar*>(pUserData));
    return list.Run();
}

RetType BrowseVariables(void* pUserData)
{
    tZQAssetDebugList list;
    tZQAssetDebug::BuildVariableList(list, static_cast<tZQAssetEx*>(pUserData));
    return list.Run();
}

RetType ReleaseAsset(void* pUserData)
{
    tZQAsset* pAsset = static_cast<tZQAsset*>(pUserData);
    // Flagged for release with its count unchanged: freed when nothing else holds it.
    const bool bFrees = pAsset->GetReferenceCount() <= 0;
    pAsset->IncRef();
    pAsset->Release();
    return bFrees ? tZQAssetDebugList::RETTYPE_UPDATEBACK2 : tZQAssetDebugList::RETTYPE_UPDATE;
}

RetType DecrementAsset(void* pUserData)
{
    return static_cast<tZQAsset*>(pUserData)->DecRef() ? tZQAssetDebugList::RETTYPE_UPDATEBACK2
                                                       : tZQAssetDebugList::RETTYPE_UPDATE;
}

RetType IncrementAsset(void* pUserData)
{
    static_cast<tZQAsset*>(pUserData)->IncRef();
    return tZQAssetDebugList::RETTYPE_UPDATE;
}

bool InCorvane(const tZQAsset* pAsset)
{
    // Uses the group Initialise remembered, or looks it up by path when that has not been set. If
    // neither exists, no asset counts as the engine's own.
    const tZQAssetGroup* pCorvane =
        tZQAssetDebug::m_pCorvaneGroup ? tZQAssetDebug::m_pCorvaneGroup : tZQAssetPool::GetGroup("//Corvane");
    if (pCorvane == nullptr)
        return false;
    // Climbs from the asset's group to the root, so an asset in a nested group such as
    // //Corvane/DebugAsset is found as well.
    for (const tZQAssetGroup* pGroup = pAsset->GetGroup(); pGroup != nullptr; pGroup = pGroup->GetParent())
        if (pGroup == pCorvane)
            return true;
    return false;
}

RetType SelectAsset(void* pUserData)
{
    tZQAssetDebugList list;
    tZQAssetDebug::BuildAssetList(list, static_cast<tZQAsset*>(pUserData));
    return list.Run();
}

RetType SelectGroup(void* pUserData)
{
    tZQAssetDebugList list;
    tZQAssetDebug::BuildGroupList(list, static_cast<tZQAssetGroup*>(pUserData));
    return list.Run();
}

RetType DisplayAssets(void*)
{
    ShowWait("Please wait, calculating sizes...");
    tZQAssetGroup* pRoot = tZQAssetPool::GetRoot();
    // Done once before the first page, behind the wait message, because the group pages and
    // previews ask for total sizes with false.
    pRoot->GetTotalSize(true);
    RetType result;
    // Any result other than QUIT builds the root page anew. Back on the root page therefore
    // reopens it, and a change that closed it shows up in the new rows.
    do
        result = SelectGroup(pRoot);
    while (result != tZQAssetDebugList::RETTYPE_QUIT);
    return result;
}

// Used as a row's highlight function, not its action: Draw calls it in each frame the row is
// highlighted, before input is processed. The heap is therefore already current when the row is
// selected. The browser's destructor restores the heap that was current before.
void SelectHeap0(void*)
{
    tZQAssetDebug::m_CurrentHeap = 0;
    tZODov::SetCurrentHeap(0);
}

void SelectHeap1(void*)
{
    tZQAssetDebug::m_CurrentHeap = 1;
    tZODov::SetCurrentHeap(1);
}

RetType MemoryDebugOptions(void*)
{
    tZODov::Debug();
    return tZQAssetDebugList::RETTYPE_NONE;
}

// Declared ahead because the two functions refer to each other: AddTreeRows stores this as the row
// action, and the action calls AddTreeRows for the level below.
RetType SelectTreeNode(void* pUserData);

// Adds one row for pNode and each of its following siblings; children appear when a row is
// selected. The rows keep pointers to the nodes, so the tree has to outlive the page.
void AddTreeRows(tZQAssetDebugList& rList, tTreeSize* pNode)
{
    char size[32], avg[32], max[32], count[96], line[32];
    for (; pNode != nullptr; pNode = pNode->m_pNext)
    {
        // A node without children has nothing to open, so its row gets no select function. In
        // exchange it shows the largest claim and a line number.
        const bool leaf = pNode->m_pChild == nullptr;
        tZQAssetDebugList::tRow* pRow =
            rList.AddRow(nullptr, leaf ? nullptr : SelectTreeNode, pNode, nullptr, pNode->GetName());
        tZQAssetDebugList::FormatSize(size, pNode->m_Size);
        pRow->SetString(1, size);
        // Integer division, with 0 for a node without claims: 4096 bytes in 3 claims give an
        // average of 1365 B.
        tZQAssetDebugList::FormatSize(avg, pNode->m_NumClaims > 0 ? pNode->m_Size / pNode->m_NumClaims : 0);
        if (leaf)
        {
            tZQAssetDebugList::FormatSize(max, pNode->m_MaxClaimSize);
            std::snprintf(count, sizeof count, "%d (Avg %s, Max %s)", static_cast<int>(pNode->m_NumClaims), avg, max);
            std::snprintf(line, sizeof line, "Line %d", pNode->m_pDesc ? static_cast<int>(pNode->m_pDesc->m_ID) : 0);
            pRow->SetString(3, line);
        }
        else
        {
            std::snprintf(count, sizeof count, "%d (Avg %s)", static_cast<int>(pNode->m_NumClaims), avg);
        }
        pRow->SetString(2, count);
    }
}

RetType SelectTreeNode(void* pUserData)
{
    tZQAssetDebugList list;
    AddTreeRows(list, static_cast<tTreeSize*>(pUserData)->m_pChild);
    return list.Run();
}

RetType MemoryBreakdown(void*)
{
    ShowWait("Please wait, calculating sizes...");
    tZODov::CheckIntegrity(true, tZODov::NORMAL);
    tTreeSize* pTree = tZODov::CalcTreeBreakdown(false);
    if (pTree == nullptr)
        return tZQAssetDebugList::RETTYPE_NONE;
    tZQAssetDebugList list;
    AddTreeRows(list, pTree);
    const RetType result = list.Run();
    // Released after Run has returned, because this page and every nested SelectTreeNode page read
    // the nodes.
    tTreeSize::Destroy(pTree);
    return result;
}

RetType DumpClaims(void* pUserData)
{
    ShowWait("Please wait, dumping claims to tty...");
    // The user data serves as a plain flag and is not dereferenced: null dumps the full list,
    // while the "Unmarked Only" row passes 1.
    tZODov::DumpClaimList(pUserData != nullptr);
    return tZQAssetDebugList::RETTYPE_NONE;
}

RetType MarkClaims(void*)
{
    tZODov::Mark(true);
    return tZQAssetDebugList::RETTYPE_NONE;
}

// The gesture options: averaging off, X, Y and Z on at each start of the recorder page.
void ResetGestureOptions()
{
    tZQAssetDebug::s_GestureAveraging = false;
    for (bool& axis : tZQAssetDebug::s_GestureAxes)
        axis = true;
}

RetType ToggleOption(void* pUserData)
{
    // The row's user data points at one of the static option flags, so the new setting outlives
    // the page and is what BeginRecording passes on.
    bool* pOption = static_cast<bool*>(pUserData);
    *pOption = !*pOption;
    return tZQAssetDebugList::RETTYPE_UPDATEBACK; // the options list is rebuilt with the new setting
}

// Records with the first controller's recorder and the page's options; the page stays open afterwards.
RetType BeginRecording(void*)
{
    if (tMSInputGestureRecorder* pRecorder = tMSInput::Get()->GetGestureRecorder(0))
        pRecorder->RecordGesture(tZQAssetDebug::s_GestureAveraging, tZQAssetDebug::s_GestureAxes);
    return tZQAssetDebugList::RETTYPE_NONE;
}

RetType GestureOptions(void*)
{
    tZQAssetDebugList list;
    tZQAssetDebug::BuildGestureOptionsList(list);
    return list.Run();
}

RetType GestureRecorder(void*)
{
    // Resetting here and not in BuildGestureList matters: changing an option reopens just the
    // options page, so the settings last until the recorder page is left.
    ResetGestureOptions();
    tZQAssetDebugList list;
    tZQAssetDebug::BuildGestureList(list);
    return list.Run();
}

RetType SoundTest(void*)
{
    if (!tZQSnd::Created())
        return tZQAssetDebugList::RETTYPE_NONE;
    // The sound system's result is used directly as a page result, so its values have to agree
    // with RetType.
    return static_cast<RetType>(tZQSnd::Get()->Debug(nullptr));
}
} // namespace

// ---- tZQAssetDebugList ---------------------------------------------------------------------------------------------

tZQAssetDebugList::tRow::~tRow()
{
    for (char*& p : m_pString)
    {
        if (p != nullptr)
            tZODov::Release(p);
        p = nullptr;
    }
}

// The row keeps its own copy, so callers can pass a local buffer and reuse it for the next column.
// Null clears the column and a column out of range is ignored. The old text is released before the
// copy is made, so pString must not point into it.
void tZQAssetDebugList::tRow::SetString(int32_t Column, const char* pString)
{
    if (Column < 0 || Column >= NUM_COLUMNS)
        return;
    if (m_pString[Column] != nullptr)
        tZODov::Release(m_pString[Column]);
    m_pString[Column] = pString ? CopyText(pString) : nullptr;
}

const char* tZQAssetDebugList::tRow::GetString(int32_t Column) const
{
    return Column >= 0 && Column < NUM_COLUMNS ? m_pString[Column] : nullptr;
}

tZQAssetDebugList::~tZQAssetDebugList()
{
    Clear();
}

void tZQAssetDebugList::Clear()
{
    for (tRow* pRow = m_pRows; pRow != nullptr;)
    {
        // Read before the delete, since the link is gone with the row.
        tRow* pNext = pRow->m_pNext;
        delete pRow;
        pRow = pNext;
    }
    m_pRows = m_pLastRow = m_pCurrentRow = nullptr;
}

int32_t tZQAssetDebugList::GetNumRows() const
{
    int32_t n = 0;
    for (const tRow* pRow = m_pRows; pRow != nullptr; pRow = pRow->m_pNext)
        ++n;
    return n;
}

// Appends a row and returns it so that the caller can fill further columns; the list owns it and
// Clear deletes it. The first row added becomes the highlighted one. pUserData and pBitmap are
// stored as given and must stay valid as long as the list. A null text counts as empty.
tZQAssetDebugList::tRow* tZQAssetDebugList::AddRow(tCurrentFn pCurrentFn, tSelectFn pSelectedFn, void* pUserData,
                                                   tZQBitmap* pBitmap, const char* pString)
{
    const char* pText = pString ? pString : "";
    ZQASSERT(!HasControlCharacters(pText), "6;Invalid string");
    tRow* pRow = ZQNEW(tZODov::NORMAL) tRow;
    pRow->m_pCurrentFn = pCurrentFn;
    pRow->m_pSelectFn = pSelectedFn;
    pRow->m_pUserData = pUserData;
    pRow->m_pBitmap = pBitmap;
    pRow->SetString(0, pText);
    pRow->m_pPrev = m_pLastRow;
    if (m_pLastRow != nullptr)
        m_pLastRow->m_pNext = pRow;
    else
        m_pRows = pRow;
    m_pLastRow = pRow;
    if (m_pCurrentRow == nullptr)
        m_pCurrentRow = pRow;
    return pRow;
}

int32_t tZQAssetDebugList::Compare(const tRow* pA, const tRow* pB, int32_t Column) const
{
    if (s_SortMode == 0)
    {
        // A negative column stands for the icon. Comparing the bitmap addresses has no meaning as
        // an order, but it brings rows with the same icon together.
        if (Column < 0)
        {
            const uintptr_t a = reinterpret_cast<uintptr_t>(pA->m_pBitmap);
            const uintptr_t b = reinterpret_cast<uintptr_t>(pB->m_pBitmap);
            return a < b ? -1 : (a > b ? 1 : 0);
        }
        const char* a = pA->GetString(Column);
        const char* b = pB->GetString(Column);
        return std::strcmp(a ? a : "", b ? b : "");
    }
    if (s_SortMode == 1)
    {
        // Icons have no size, so this is a tie and the second sort column decides.
        if (Column < 0)
            return 0;
        const double a = SizeOf(pA->GetString(Column));
        const double b = SizeOf(pB->GetString(Column));
        return a > b ? -1 : (a < b ? 1 : 0); // largest first
    }
    ZQASSERT(false, "6^;Unknown sorting algorithm");
    return 0;
}

// A bubble sort on the linked list that repeats until a pass makes no exchange. Only strictly
// misplaced neighbours change places, so equal rows keep their order and the loop ends. With sizes
// 10 B, 4.00 KB, 5.00 MB, the first pass moves 10 B to the end, the second puts 5.00 MB before
// 4.00 KB, and the third finds nothing to do. Rows are relinked, not copied, so the highlighted
// row stays the same one.
void tZQAssetDebugList::Sort(int32_t Column, int32_t Column2, bool ReverseSort)
{
    m_FirstSort = Column;
    m_SecondSort = Column2;
    m_ReverseSort = ReverseSort;
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (tRow* pRow = m_pRows; pRow != nullptr && pRow->m_pNext != nullptr; pRow = pRow->m_pNext)
        {
            tRow* pNext = pRow->m_pNext;
            int32_t order = Compare(pRow, pNext, Column);
            if (order == 0)
                order = Compare(pRow, pNext, Column2);
            if (ReverseSort)
                order = -order;
            if (order > 0)
            {
                // Exchange the two neighbours in the list.
                tRow* pBefore = pRow->m_pPrev;
                // The six links below must change together. When the pair touches an end of the
                // list there is no neighbour to correct, and m_pRows or m_pLastRow takes the new
                // end instead.
                tRow* pAfter = pNext->m_pNext;
                if (pBefore)
                    pBefore->m_pNext = pNext;
                else
                    m_pRows = pNext;
                if (pAfter)
                    pAfter->m_pPrev = pRow;
                else
                    m_pLastRow = pRow;
                pNext->m_pPrev = pBefore;
                pNext->m_pNext = pRow;
                pRow->m_pPrev = pNext;
                pRow->m_pNext = pAfter;
                swapped = true;
                // The loop's step goes from pNext to the row just moved back, which is then
                // compared with its new neighbour and can travel to the end in a single pass.
                pRow = pNext; // continue after the pair
            }
        }
    }
}

// The caller provides the room: a 64-bit value needs up to 27 bytes with sign, commas and
// terminator, and Draw passes 32.
void tZQAssetDebugList::FormatNumberWithCommas(char* pDest, long Value)
{
    char digits[32];
    std::snprintf(digits, sizeof digits, "%ld", Value < 0 ? -Value : Value);
    const size_t n = std::strlen(digits);
    char* p = pDest;
    if (Value < 0)
        *p++ = '-';
    for (size_t i = 0; i < n; ++i)
    {
        // A comma goes in wherever the digits still to come are a multiple of three, except before
        // the first. 1234567 has 7 digits, so commas fall at i = 1 and i = 4: 1,234,567.
        if (i > 0 && (n - i) % 3 == 0)
            *p++ = ',';
        *p++ = digits[i];
    }
    *p = '\0';
}

// Changes to KB at 3.5 KB and to MB at half a megabyte: 3583 gives "3583 B", 3584 gives "3.50 KB"
// and 524288 gives "0.50 MB". The callers here pass 32 bytes. SizeOf reads these texts back for
// sorting, so their form matters.
void tZQAssetDebugList::FormatSize(char* pDest, long Size)
{
    if (Size < 3584)
        std::sprintf(pDest, "%d B", static_cast<int>(Size));
    else if (Size < 524288)
        std::sprintf(pDest, "%.2f KB", static_cast<double>(Size) / 1024.0);
    else
        std::sprintf(pDest, "%.2f MB", static_cast<double>(Size) / (1024.0 * 1024.0));
}

// Draws one frame without presenting it, which Run does afterwards. The widths must be settled
// first, because the preview's area and the row bands both depend on m_MaxX.
void tZQAssetDebugList::Draw()
{
    tZQ2DBox safe;
    ZQ2D_GetSafeZone(&safe);
    const float h = LineHeight();
    const float left = safe.TopLeft.X + tZQAssetDebug::m_XOffset;
    float y = safe.TopLeft.Y;

    char number[32], text[64];
    FormatNumberWithCommas(number, tZODov::AmountFree(tZODov::NORMAL, false));
    std::snprintf(text, sizeof text, "Memory: %s", number);
    Line(safe.TopLeft.X, y, text);
    ZQFont_PlotI(nullptr, ZQFONT_RIGHT, 0xFFFFFFFF, kTitle, safe.BotRight.X, y, nullptr, 1.0f, 1.0f);
    y += h + 4.0f;
    ZQ2D_PlotLine(tZQ2DCoord{safe.TopLeft.X, y}, tZQ2DCoord{safe.BotRight.X, y}, kLineColour, 1.0f);
    const float top = y + 4.0f;
    ZQ2D_PlotLine(tZQ2DCoord{safe.TopLeft.X, safe.BotRight.Y - 2.0f},
                  tZQ2DCoord{safe.BotRight.X, safe.BotRight.Y - 2.0f}, kLineColour, 1.0f);
    const float bottom = safe.BotRight.Y - 6.0f;

    // The columns follow the widest text of each smoothly (at once on a list's first frame).
    for (float& w : tRow::m_ReqWidths)
        w = 0.0f;
    for (const tRow* pRow = m_pRows; pRow != nullptr; pRow = pRow->m_pNext)
        for (int32_t c = 0; c < NUM_COLUMNS; ++c)
            if (pRow->m_pString[c] != nullptr)
                tRow::m_ReqWidths[c] = std::max(tRow::m_ReqWidths[c],
                                                ZQFont_GetWidth(nullptr, Shown(pRow->m_pString[c]), nullptr) + 12.0f);
    for (int32_t c = 0; c < NUM_COLUMNS; ++c)
    {
        float& w = tRow::m_Widths[c];
        // Covers a quarter of the remaining distance per frame: from 100 towards 140 it goes to
        // 110, then 117.5. The test below ends the approach once less than half a unit is left,
        // which it would otherwise keep halving down without arriving.
        w = m_bFirstFrame ? tRow::m_ReqWidths[c] : w + (tRow::m_ReqWidths[c] - w) * 0.25f;
        if (std::fabs(tRow::m_ReqWidths[c] - w) < 0.5f)
            w = tRow::m_ReqWidths[c];
    }
    m_bFirstFrame = false;
    float rowWidth = kIconSize + 4.0f;
    for (float w : tRow::m_Widths)
        rowWidth += w;
    tRow::m_MaxX = left + rowWidth;

    // The highlighted row's preview, right of the rows.
    if (m_pCurrentRow != nullptr && m_pCurrentRow->m_pCurrentFn != nullptr)
    {
        // Copied by value, because the zone behind the returned pointer may change with the next
        // call. It has to be put back, or the rows drawn afterwards would be clipped to the
        // preview area.
        const tZQ2DBox saved = *ZQ2D_GetClipZone();
        tZQ2DBox area;
        // Rows wider than the screen would push the left edge past the right one; the minimum
        // leaves the preview a strip of 8 units.
        area.Set(std::min(tRow::m_MaxX + 8.0f, safe.BotRight.X - 8.0f), top, safe.BotRight.X, bottom);
        ZQ2D_SetClipZone(&area);
        m_pCurrentRow->m_pCurrentFn(m_pCurrentRow->m_pUserData);
        ZQ2D_SetClipZone(&saved);
    }

    const float rowHeight = std::max(h, kIconSize) + 2.0f;
    // The highlighted row stays near the middle and the list moves past it. Rounding down to a
    // multiple of the row height fixes the grid: with a row height of 18 and a centre at 250, this
    // gives 13 * 18 = 234.
    const float middle = std::floor((top + bottom) * 0.5f / rowHeight) * rowHeight;
    auto drawRow = [&](const tRow* pRow, float rowY)
    {
        Fill(left, rowY, tRow::m_MaxX, rowY + rowHeight - 1.0f, pRow == m_pCurrentRow ? kHighlight : kRowBand);
        if (pRow->m_pBitmap != nullptr)
        {
            tZQ2DBox icon;
            icon.Set(left + 1.0f, rowY + 1.0f, left + 1.0f + kIconSize, rowY + 1.0f + kIconSize);
            ZQ2D_SpriteScale(pRow->m_pBitmap, &icon, ZQ2D_PLOTMODULATEALPHA, 0xFFFFFFFF);
        }
        float x = left + kIconSize + 4.0f;
        for (int32_t c = 0; c < NUM_COLUMNS; ++c)
        {
            if (const char* pString = pRow->m_pString[c])
            {
                // Row texts come from asset names and stored values, which need not be drawable.
                const char* pShown = Shown(pString);
                // Shown returns the same pointer when the text can be drawn, so comparing
                // addresses is enough to tell that a text was replaced.
                ZQASSERT(pShown == pString, "ZQFont_CheckPlotable(pString)");
                ZQFont_PlotI(nullptr, 0, 0xFFFFFFFF, pShown, x, rowY, nullptr, 1.0f, 1.0f);
            }
            x += tRow::m_Widths[c];
        }
    };
    // Rows are drawn outwards from the highlighted one, first upwards and then downwards, each run
    // stopping at its edge of the page. Rows beyond the edges cost no drawing, however long the
    // list is.
    float rowY = middle + tZQAssetDebug::m_YOffset;
    for (const tRow* pRow = m_pCurrentRow; pRow != nullptr && rowY >= top; pRow = pRow->m_pPrev, rowY -= rowHeight)
        drawRow(pRow, rowY);
    rowY = middle + tZQAssetDebug::m_YOffset + rowHeight;
    for (const tRow* pRow = m_pCurrentRow ? m_pCurrentRow->m_pNext : nullptr;
         pRow != nullptr && rowY + rowHeight <= bottom; pRow = pRow->m_pNext, rowY += rowHeight)
        drawRow(pRow, rowY);
}

// Tells whether a key acts in this frame: at once when newly pressed, then after FirstTicks, then
// every NextTicks while held. Row and page scrolling share one timer, so the latest action of
// either sets the next time for both.
bool tZQAssetDebugList::Repeat(bool bHeld, bool bPressed, float FirstTicks, float NextTicks)
{
    const uint32_t now = Now();
    if (bPressed)
    {
        m_DebounceTimer = now + static_cast<uint32_t>(std::lround(FirstTicks * kTick));
        return true;
    }
    // The signed difference stays correct when the 32-bit clock wraps: with the timer at 0x10 and
    // now at 0xFFFFFFF0 it is -32, so the repeat still waits. Comparing the two values directly
    // would fire at once.
    if (bHeld && static_cast<int32_t>(now - m_DebounceTimer) >= 0)
    {
        m_DebounceTimer = now + static_cast<uint32_t>(std::lround(NextTicks * kTick));
        return true;
    }
    return false;
}

RetType tZQAssetDebugList::Process(const tZQInput::tReadData& rData)
{
    const uint32_t held = rData.m_Pressed;
    // Keys down now that were not down at the last reading. Sorting, selecting, going back and
    // quitting use this, so holding a key does not repeat them; panning and scrolling look at
    // held.
    const uint32_t pressed = held & ~m_PrevPressed;
    m_PrevPressed = held;
    using I = tZQInput;

    if (held & I::ACTION_BUTTON3)
    {
        tZQAssetDebug::m_XOffset += 2.0f * rData.m_XOffset;
        tZQAssetDebug::m_YOffset += 2.0f * rData.m_YOffset;
    }
    if (pressed & I::ACTION_BUTTON4)
        tZQAssetDebug::m_XOffset = tZQAssetDebug::m_YOffset = 0.0f;

    const bool up = held & I::ACTION_UP, down = held & I::ACTION_DOWN;
    // A stick pushed part of the way (a button is either 0 or 1) scrolls the faster the further it is pushed.
    const float deflection = rData.m_AnalogueValues[up ? I::INDEX_UP : I::INDEX_DOWN];
    const bool analogue = deflection > 0.0f && deflection < 1.0f;
    // A stick at 0.5 gives 2.5 ticks, 63 ms after rounding, for the first delay and the repeats
    // alike. A button reads 0 or 1 and gets the slower start of 400 ms, then 50 ms per row.
    const float first = analogue ? 5.0f * (1.0f - deflection) : 16.0f;
    const float next = analogue ? first : 2.0f;
    if ((up || down) && Repeat(true, (pressed & (I::ACTION_UP | I::ACTION_DOWN)) != 0, first, next))
    {
        // With both directions held, up has priority and down acts only when there is no row
        // above. At either end the highlight stays where it is.
        if (up && m_pCurrentRow && m_pCurrentRow->m_pPrev)
            m_pCurrentRow = m_pCurrentRow->m_pPrev;
        else if (down && m_pCurrentRow && m_pCurrentRow->m_pNext)
            m_pCurrentRow = m_pCurrentRow->m_pNext;
    }
    const bool wingUp = held & I::ACTION_WINGLEFT, wingDown = held & I::ACTION_WINGRIGHT;
    // Jumps up to 28 rows, repeating every 125 ms, and stops at the first or last row without
    // wrapping round.
    if ((wingUp || wingDown) && Repeat(true, (pressed & (I::ACTION_WINGLEFT | I::ACTION_WINGRIGHT)) != 0, 5, 5))
        for (int32_t i = 0; i < 28 && m_pCurrentRow; ++i)
        {
            tRow* pTo = wingUp ? m_pCurrentRow->m_pPrev : m_pCurrentRow->m_pNext;
            if (pTo == nullptr)
                break;
            m_pCurrentRow = pTo;
        }
    if (pressed & I::ACTION_RIGHT)
    {
        // Switches between text and size order and sorts the open page again. By text, rows go by
        // icon and then name; by size, the icon column is a tie and column 1, the size, decides.
        s_SortMode = s_SortMode == 0 ? 1 : 0;
        Sort(-1, s_SortMode == 0 ? 0 : 1, false);
    }
    if (pressed & (I::ACTION_START | I::ACTION_BUTTON5))
        return RETTYPE_QUIT;
    // For a row that opens a page, this call lasts until that page is closed, and its result
    // becomes the result of this one.
    if ((pressed & I::ACTION_SELECT) && m_pCurrentRow && m_pCurrentRow->m_pSelectFn)
        return m_pCurrentRow->m_pSelectFn(m_pCurrentRow->m_pUserData);
    if (pressed & I::ACTION_BACK)
        return RETTYPE_BACK;
    return RETTYPE_NONE;
}

// Runs the page until it is left. The result is meant for the page beneath, whose row called this,
// so each level translates it by one step: BACK becomes NONE and the page beneath stays,
// UPDATEBACK becomes UPDATE and it reopens the row, and QUIT passes through every level.
RetType tZQAssetDebugList::Run()
{
    if (s_fnRun != nullptr)
        return s_fnRun(*this);
    // What is held when the list opens (the press that opened it) is not a new press.
    m_PrevPressed = tZQInput::Get()->GetUser(0)->ReadInput()->m_Pressed;
    m_bFirstFrame = true;
    for (;;)
    {
        Draw();
        ZQScreen_Ready();
        RetType result = Process(*tZQInput::Get()->GetUser(0)->ReadInput());
        // A nested page that closed with UPDATE wants to be built again, so the same row's select
        // function is called once more, without drawing this page in between.
        while (result == RETTYPE_UPDATE && m_pCurrentRow != nullptr && m_pCurrentRow->m_pSelectFn != nullptr)
            result = m_pCurrentRow->m_pSelectFn(m_pCurrentRow->m_pUserData);
        // Nested pages have read input of their own in the meantime. Taking the present state as
        // the starting point keeps a key still held from closing them from counting as a new press
        // here.
        m_PrevPressed = tZQInput::Get()->GetUser(0)->ReadInput()->m_Pressed;
        switch (result)
        {
        case RETTYPE_NONE:
        case RETTYPE_UPDATE:
            break;
        case RETTYPE_QUIT:
            // START leaves once it is let go, so that the game does not see it.
            while (tZQInput::Get()->GetUser(0)->ReadInput()->m_Pressed & tZQInput::ACTION_START)
                ZQScreen_Ready();
            return RETTYPE_QUIT;
        case RETTYPE_BACK:
            return RETTYPE_NONE;
        case RETTYPE_UPDATEBACK:
            return RETTYPE_UPDATE;
        // Closes two levels. A row's UPDATEBACK2 ends its page with UPDATEBACK, which ends the
        // page beneath with UPDATE, and the one below that builds the middle page anew. This suits
        // an asset that is gone: its own page and the group page listing it are both out of date.
        case RETTYPE_UPDATEBACK2:
            return RETTYPE_UPDATEBACK;
        }
    }
}

// ---- tZQAssetDebug -------------------------------------------------------------------------------------------------

tZQAssetDebug::tZQAssetDebug() : m_SavedHeap(tZODov::GetCurrentHeap()) {}

void tZQAssetDebug::DisplayAsset(void* pUserData)
{
    PreviewAsset(pUserData);
}

namespace
{
// Children's subtrees first, then the group's own assets.
void EndAssetBrowser(tZQAssetGroup* pGroup)
{
    for (tZQAssetGroup* pChild = pGroup->GetChild(); pChild != nullptr; pChild = pChild->GetNext())
        EndAssetBrowser(pChild);
    for (int bucket = 0; bucket < tZQAssetGroup::NUM_BUCKETS; ++bucket)
        for (tZQAsset* pAsset = pGroup->GetBucket(bucket); pAsset != nullptr; pAsset = pAsset->GetNextInBucket())
            pAsset->EndAssetBrowser();
}
} // namespace

tZQAssetDebug::~tZQAssetDebug()
{
    // What the browser showed or changed may have left assets (scene nodes) with state to bring up to date.
    {
        // The inner scope ends the lock before the heap is restored.
        tZQAssetPoolLock lock;
        EndAssetBrowser(tZQAssetPool::GetRoot());
    }
    tZODov::SetCurrentHeap(m_SavedHeap);
}

// The order matters: the group must exist before the icons are loaded, and they must be loaded
// before FindIcon can supply the group icon. Afterwards the root is the current group.
void tZQAssetDebug::Initialise()
{
    tZQAssetGroup* pRoot = tZQAssetPool::GetRoot();
    m_pDebugAssetGroup = tZQAssetPool::CreateGroup("//Corvane/DebugAsset", true);
    // The tool's icons and the assertion screen's assets, when the data has them.
    tZQAssetPool::Load("Corvane/DebugAsset", &s_DebugAssetBlock, false);
    tZQAssetPool::Load("Corvane/Assert", &s_AssertBlock, false);
    m_pGroupGfx = FindIcon("Group");
    m_pCorvaneGroup = tZQAssetPool::GetGroup("//Corvane");
    tZQAssetPool::SetGroup(pRoot);
#if ZQ_DEVTOOLS
    ZQScreen_SetAssetBrowserFn(CheckOpen);
#endif
}

void tZQAssetDebug::CheckOpen()
{
    // The pages present frames while they run, so the hook can be called again from inside the
    // browser; this test makes such a call return at once.
    if (m_Running)
        return;
    const uint32_t held = tZQInput::Get()->GetUser(0)->ReadInput()->m_Pressed;
    const uint32_t both = tZQInput::ACTION_START | tZQInput::ACTION_UP;
    // Both keys have to be down together, in whichever order they were pressed; other keys held as
    // well do not matter.
    if ((held & both) == both)
    {
        // The object lives just for this session. Its constructor notes the heap, and its
        // destructor tells the assets that the browser has ended.
        tZQAssetDebug browser;
        browser.Display();
    }
}

void tZQAssetDebug::BuildMainList(tZQAssetDebugList& rList)
{
    rList.AddRow(nullptr, DisplayAssets, nullptr, nullptr, "Display Assets");
    // The heap rows set their heap as soon as they are highlighted, so the same action function
    // can serve both heaps.
    rList.AddRow(SelectHeap0, MemoryDebugOptions, nullptr, nullptr, "Memory Debug Options (Heap 0)");
    rList.AddRow(SelectHeap0, MemoryBreakdown, nullptr, nullptr, "Memory Breakdown (Heap 0)");
    rList.AddRow(SelectHeap1, MemoryBreakdown, nullptr, nullptr, "Memory Breakdown (Heap 1)");
    rList.AddRow(SelectHeap0, DumpClaims, nullptr, nullptr, "Dump Claim List");
    rList.AddRow(SelectHeap0, DumpClaims, reinterpret_cast<void*>(1), nullptr, "Dump Claim List (Unmarked Only)");
    rList.AddRow(SelectHeap0, MarkClaims, nullptr, nullptr, "Mark all current claims");
    rList.AddRow(nullptr, SoundTest, nullptr, nullptr, "Sound Test");
    rList.AddRow(nullptr, GestureRecorder, nullptr, nullptr, "Gesture Recorder");
}

void tZQAssetDebug::BuildChunkList(tZQAssetDebugList& rList, tZQAsset* pAsset)
{
    char text[32], size[32], typeName[16], iconName[40];
    TypeName(pAsset->GetTypeID(), typeName, sizeof typeName);
    for (tZQAsset::tChunk* pChunk = pAsset->GetFirstChunk(); pChunk != nullptr; pChunk = pChunk->Next())
    {
        char chunkName[16];
        TypeName(static_cast<uint32_t>(pChunk->GetType()->GetID()), chunkName, sizeof chunkName);
        // A chunk's icon is looked up under the asset type and chunk type joined by an underscore,
        // then under the general name "Chunk".
        std::snprintf(iconName, sizeof iconName, "%s_%s", typeName, chunkName);
        tZQBitmap* pIcon = FindIcon(iconName);
        // Padded to three digits so that the text order agrees with the numeric order up to 999:
        // "002" comes before "010", while "2" would come after "10".
        std::snprintf(text, sizeof text, "%03d", static_cast<int>(pChunk->GetUniqueID()));
        tZQAssetDebugList::tRow* pRow =
            rList.AddRow(PreviewChunk, SelectChunk, pChunk, pIcon ? pIcon : FindIcon("Chunk"), text);
        tZQAssetDebugList::FormatSize(size, pChunk->DoGetSize());
        pRow->SetString(1, size);
        pRow->SetString(2, pChunk->GetType()->GetName());
    }
    // By type name first, then by ID within a type.
    rList.Sort(2, 0, false);
}

void tZQAssetDebug::BuildVariableList(tZQAssetDebugList& rList, tZQAssetEx* pAsset)
{
    // Has to be set before a row is previewed or selected, because both read the values through
    // it.
    s_pAssetEx = pAsset;
    const tVar::tValue* pValues = pAsset->GetValues();
    char value[32];
    for (int32_t i = 0; i < pAsset->GetNumVars(); ++i)
    {
        tVar* pVar = pAsset->GetVar(i);
        if (pVar == nullptr)
            continue;
        tZQAssetDebugList::tRow* pRow =
            rList.AddRow(PreviewVariable, SelectVariable, pVar, nullptr, pVar->GetName() ? pVar->GetName() : "");
        value[0] = '\0';
        if (pValues != nullptr)
        {
            if (pVar->GetVarType() == tVar::TYPE_INTEGER)
                std::snprintf(value, sizeof value, "%d", static_cast<int>(pVar->GetInteger(pValues)));
            else if (pVar->GetVarType() == tVar::TYPE_FLOAT)
                std::snprintf(value, sizeof value, "%.3f", static_cast<double>(pVar->GetFloat(pValues)));
            else if (IsString(pVar))
            {
                const char* pText = pVar->GetString(pValues);
                pText = pText ? pText : "";
                // Up to 10 characters are shown whole, longer texts as their first 8 and three
                // dots: "Test String" has 11 and becomes "Test Str...".
                if (std::strlen(pText) <= 10)
                    std::snprintf(value, sizeof value, "%s", pText);
                else
                    std::snprintf(value, sizeof value, "%.8s...", pText);
            }
        }
        // A stored text may hold characters a row refuses; show it without them.
        for (char* p = value; *p != '\0'; ++p)
            if (static_cast<unsigned char>(*p) < 32)
                *p = ' ';
        pRow->SetString(1, value);
    }
    rList.Sort(0, 1, false);
}

void tZQAssetDebug::BuildVariableActions(tZQAssetDebugList& rList, tZQVars::tVar* pVar)
{
    const bool bBreak = (pVar->GetFlags() & tZQVars::VARFLAG_WRITEBREAK) != 0;
    rList.AddRow(PreviewVariable, ToggleWriteBreak, pVar, nullptr,
                 bBreak ? "Clear Breakpoint on Write" : "Set Breakpoint on Write");
    // A read-only variable offers the breakpoint row and nothing that writes. Types other than
    // integers and strings end up with that single row as well.
    if (pVar->GetFlags() & tZQVars::VARFLAG_READONLY)
        return;
    if (pVar->GetVarType() == tVar::TYPE_INTEGER)
    {
        rList.AddRow(PreviewVariable, IncrementVar, pVar, nullptr, "Increment value");
        rList.AddRow(PreviewVariable, DecrementVar, pVar, nullptr, "Decrement value");
        rList.AddRow(PreviewVariable, ZeroVar, pVar, nullptr, "Set to 0");
        rList.AddRow(PreviewVariable, AllOnesVar, pVar, nullptr, "Set to 0xffffffff");
    }
    else if (IsString(pVar))
    {
        rList.AddRow(PreviewVariable, NullStringVar, pVar, nullptr, "Set to null string");
        rList.AddRow(PreviewVariable, TestStringVar, pVar, nullptr, "Set to 'Test String'");
    }
}

void tZQAssetDebug::BuildGestureList(tZQAssetDebugList& rList)
{
    rList.AddRow(nullptr, BeginRecording, nullptr, nullptr, "Begin Recording");
    rList.AddRow(nullptr, GestureOptions, nullptr, nullptr, "Options");
}

void tZQAssetDebug::BuildGestureOptionsList(tZQAssetDebugList& rList)
{
    const struct
    {
        const char* pFormat;
        bool* pOption;
    } options[] = {{"Averaging Mode:\t%s", &s_GestureAveraging},
                   {"X Axis:\t\t\t%s", &s_GestureAxes[0]},
                   {"Y Axis:\t\t\t%s", &s_GestureAxes[1]},
                   {"Z Axis:\t\t\t%s", &s_GestureAxes[2]}};
    char text[64];
    for (const auto& option : options)
    {
        // The text is a snapshot of the flag, which is why ToggleOption has the page rebuilt.
        std::snprintf(text, sizeof text, option.pFormat, *option.pOption ? "ON" : "OFF");
        rList.AddRow(nullptr, ToggleOption, option.pOption, nullptr, text);
    }
}

void tZQAssetDebug::BuildGroupList(tZQAssetDebugList& rList, tZQAssetGroup* pGroup)
{
    char size[32];
    for (tZQAssetGroup* pChild = pGroup->GetChild(); pChild != nullptr; pChild = pChild->GetNext())
    {
        tZQAssetDebugList::tRow* pRow = rList.AddRow(PreviewGroup, SelectGroup, pChild, m_pGroupGfx, pChild->GetName());
        tZQAssetDebugList::FormatSize(size, pChild->GetTotalSize(false));
        pRow->SetString(1, size);
    }
    for (int bucket = 0; bucket < tZQAssetGroup::NUM_BUCKETS; ++bucket)
        for (tZQAsset* pAsset = pGroup->GetBucket(bucket); pAsset != nullptr; pAsset = pAsset->GetNextInBucket())
        {
            tZQAssetDebugList::tRow* pRow =
                rList.AddRow(PreviewAsset, SelectAsset, pAsset, AssetIcon(pAsset), pAsset->GetName());
            tZQAssetDebugList::FormatSize(size, pAsset->GetSize());
            pRow->SetString(1, size);
        }
    // Icon first, so assets of a type stand together, then name.
    rList.Sort(-1, 0, false);
}

void tZQAssetDebug::BuildAssetList(tZQAssetDebugList& rList, tZQAsset* pAsset)
{
    // The asset adds its rows first, so they stand above the general ones and the first of them is
    // highlighted when the page opens.
    pAsset->DebugSelectAsset(rList);
    if (pAsset->GetFirstChunk() != nullptr)
        rList.AddRow(PreviewAsset, BrowseChunks, pAsset, nullptr, "Browse Chunks");
    if (tZQAssetEx* pVars = pAsset->GetAssetEx())
        rList.AddRow(PreviewAsset, BrowseVariables, pVars, nullptr, "Browse Variables");
    // The engine's own assets are not offered for release.
    if (!InCorvane(pAsset))
        rList.AddRow(PreviewAsset, ReleaseAsset, pAsset, nullptr, "Release");
    rList.AddRow(PreviewAsset, DecrementAsset, pAsset, nullptr, "Decrement Reference Count");
    rList.AddRow(PreviewAsset, IncrementAsset, pAsset, nullptr, "Increment Reference Count");
}

// Holds what the browser changes for its own use and puts it back on destruction. The origin is
// copied, not kept as a pointer, because Display sets a new one straight afterwards.
tZQAssetDebug::tSavedState::tSavedState()
    : m_pGroup(tZQAssetPool::GetCurrentGroup()), m_Mapping(tZQInput::Get()->GetUser(0)->GetMapping()),
      m_Origin(*ZQ2D_GetOrigin()), m_Colour(ZQScreen_GetColour())
{
}

tZQAssetDebug::tSavedState::~tSavedState()
{
    tZQAssetPool::SetGroup(m_pGroup);
    tZQInput::Get()->GetUser(0)->SetMapping(m_Mapping);
    ZQ2D_SetOrigin(m_Origin.X, m_Origin.Y);
    ZQScreen_SetColour(m_Colour);
}

void tZQAssetDebug::Display()
{
    if (m_Running)
        return;
    m_Running = true;
    {
        // Must be made before the origin and colour are changed below. Declared ahead of the list,
        // it is destroyed after it, once every page has closed.
        const tSavedState saved;
        ZQ2D_SetOrigin(0.0f, 0.0f);
        ZQScreen_SetColour(0x00006000);
        tZQAssetDebugList list;
        BuildMainList(list);
        list.Run();
    }
    m_Running = false;
}
