/*
 * Gives the asset pool three kinds of asset whose content is a variable store, draws their values
 * as text, and answers a remote request for a group's contents. Each kind's Initialise hands its
 * type record to the pool; the record's DoCreate makes an asset, and StartLoad passes the loaded
 * data on to LoadVars. The matrix and vector type records are variable stores too, filled once in
 * their constructors and returned by GetInheritedVars as shared defaults. The remote handler
 * resolves a path to a group, has Store pack that group into one block, and sends the block back
 * in the command.
 */
#include "ZQAssetEx/ZQAssetEx.h"

#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQFont/ZQFontPlot.h"

#include <cstdio>
#include <cstring>

namespace
{
using tVar = tZQVars::tVar;

// One line of the preview; the next starts below it. The text holds names from data: it is never a format.
void DrawLine(float X, float& Y, const char* pText)
{
    Y = ZQFont_DrawString(X, Y, "%s", pText);
}

char IdChar(int32_t ID, int shift)
{
    // The mask drops the sign bits that shifting a negative ID brings in. For 'MT44', shift 24
    // gives 'M' and shift 0 the last '4'. Bytes below 32 become spaces because a zero byte, as in
    // the model type's ID, would end the formatted line early.
    const int c = (ID >> shift) & 0xFF;
    return c < 32 ? ' ' : static_cast<char>(c);
}

// A variable gives a line with its ID and name, then one or more lines for its value. Y is carried
// by reference, so the caller can go on drawing below the last line.
void PreviewVars(const tZQVars& rVars, float X, float& Y)
{
    char line[256];
    std::snprintf(line, sizeof line, "Num variables:\t%d", static_cast<int>(rVars.GetNumVars()));
    DrawLine(X, Y, line);
    tVar::tValue* pValues = rVars.GetValues();
    for (int32_t i = 0; i < rVars.GetNumVars(); ++i)
    {
        // An empty slot is skipped, though the count drawn above still includes it.
        const tVar* pVar = rVars.GetVar(i);
        if (pVar == nullptr)
            continue;
        const int32_t id = pVar->GetID();
        const char* pName = pVar->GetName() != nullptr ? pVar->GetName() : "";
        std::snprintf(line, sizeof line, "%c%c%c%c\t%s", IdChar(id, 24), IdChar(id, 16), IdChar(id, 8), IdChar(id, 0),
                      pName);
        DrawLine(X, Y, line);
        if (pValues == nullptr)
            continue; // inherited defaults without a block of their own
        // m_DataIndex counts tValue cells from the start of the block, so the parts of a vector or
        // matrix are v[0], v[1] and so on. GetString takes the whole block instead.
        const tVar::tValue* v = pValues + pVar->m_DataIndex;
        switch (pVar->GetVarType())
        {
        case tVar::TYPE_CONSTPSTRING:
        case tVar::TYPE_STRING:
        {
            const char* pText = pVar->GetString(pValues);
            std::snprintf(line, sizeof line, "%s\tString:\t%s", pName, pText != nullptr ? pText : "");
            break;
        }
        case tVar::TYPE_INTEGER:
            std::snprintf(line, sizeof line, "%s\tInteger:\t%d", pName, static_cast<int>(v[0].m_Integer));
            break;
        case tVar::TYPE_FLOAT:
            std::snprintf(line, sizeof line, "%s\tzqfrac:\t\t%.3f", pName, static_cast<double>(v[0].m_Float));
            break;
        case tVar::TYPE_VECTOR2:
            std::snprintf(line, sizeof line, "\tVector2:\t(%.2f, %.2f)", static_cast<double>(v[0].m_Float),
                          static_cast<double>(v[1].m_Float));
            break;
        case tVar::TYPE_VECTOR3:
            std::snprintf(line, sizeof line, "\tVector3:\t(%.2f, %.2f, %.2f)", static_cast<double>(v[0].m_Float),
                          static_cast<double>(v[1].m_Float), static_cast<double>(v[2].m_Float));
            break;
        case tVar::TYPE_VECTOR4:
            std::snprintf(line, sizeof line, "\tVector4:\t(%.2f, %.2f, %.2f, %.2f)", static_cast<double>(v[0].m_Float),
                          static_cast<double>(v[1].m_Float), static_cast<double>(v[2].m_Float),
                          static_cast<double>(v[3].m_Float));
            break;
        case tVar::TYPE_MATRIX22:
        case tVar::TYPE_MATRIX33:
        case tVar::TYPE_MATRIX43:
        {
            // Rows lie one after another without padding. A 43 matrix has 4 rows of 3, so row 3,
            // column 1 is cell 3 * 3 + 1 = 10.
            const int rows = pVar->GetVarType() == tVar::TYPE_MATRIX22   ? 2
                             : pVar->GetVarType() == tVar::TYPE_MATRIX33 ? 3
                                                                         : 4;
            const int columns = pVar->GetVarType() == tVar::TYPE_MATRIX22 ? 2 : 3;
            std::snprintf(line, sizeof line, "%s\tMatrix%d%d:", pName, rows, columns);
            DrawLine(X, Y, line);
            for (int r = 0; r < rows; ++r)
            {
                // The offset into the line grows by what each snprintf reports. The largest float
                // takes 44 characters here with its tab, sign and decimals, so three columns need
                // at most 132 of the 256 bytes.
                int used = 0;
                line[0] = 0;
                for (int c = 0; c < columns; ++c)
                    used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "\t%.2f",
                                          static_cast<double>(v[r * columns + c].m_Float));
                DrawLine(X, Y, line);
            }
            // The rows are already drawn; going on to the shared DrawLine below would draw the
            // last one twice.
            continue;
        }
        case tVar::TYPE_MATRIX44:
        {
            for (int r = 0; r < 4; ++r)
            {
                std::snprintf(line, sizeof line, "%s%.2f, %.2f, %.2f, %.2f", r == 0 ? "\tMatrix44:\t[  " : "\t\t   ",
                              static_cast<double>(v[r * 4].m_Float), static_cast<double>(v[r * 4 + 1].m_Float),
                              static_cast<double>(v[r * 4 + 2].m_Float), static_cast<double>(v[r * 4 + 3].m_Float));
                DrawLine(X, Y, line);
            }
            continue;
        }
        default:
            std::snprintf(line, sizeof line, "%s\tData:", pName);
            break;
        }
        DrawLine(X, Y, line);
    }
}

long StoreBytes(const tZQVars& rVars)
{
    // GetSpaceRequired is taken as a number of tValue cells, hence the multiplication to get
    // bytes.
    return static_cast<long>(rVars.GetSpaceRequired()) * static_cast<long>(sizeof(tVar::tValue));
}
} // namespace

// ---- 'ASTX' ----------------------------------------------------------------------------------------------------

tZQAsset* tZQAssetEx::tType::DoCreate(const char* pAssetName)
{
    return new tZQAssetEx(pAssetName);
}

tZQAssetEx::tType& tZQAssetEx::GetAssetType()
{
    // Built on the first call and then shared, so the pool and GetType see the same record
    // whichever asks first.
    static tType s_Type(TypeID(), "AssetEx");
    return s_Type;
}

void tZQAssetEx::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQAssetEx::tZQAssetEx(const char* pName) : tZQAsset(pName), tZQVars() {}

tZQAssetEx::~tZQAssetEx() = default;

const tZQAsset::tType* tZQAssetEx::GetType() const
{
    return &GetAssetType();
}

bool tZQAssetEx::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    return LoadVars(File, static_cast<int32_t>(DataSize), static_cast<int32_t>(Version));
}

long tZQAssetEx::DoGetSize()
{
    // Each derived class repeats this with its own sizeof; inheriting this version would count
    // only the base object.
    return static_cast<long>(sizeof(tZQAssetEx)) + StoreBytes(*this);
}

void tZQAssetEx::Preview(float& X, float& Y)
{
    PreviewVars(*this, X, Y);
}

// ---- 'AMTX' ----------------------------------------------------------------------------------------------------

tZQAssetMatrix::tType::tType() : tZQAssetEx::tType(TypeID(), "AssetMatrix")
{
    // The list is passed without a count, so the TYPE_INVALID row has to stay last.
    const tVarCreationItem items[] = {
        {tVar::TYPE_MATRIX44, "Matrix", VAR_MATRIX, 0},
        {tVar::TYPE_INVALID, nullptr, 0, 0},
    };
    CreateVarsFromList(items);
}

tZQAsset* tZQAssetMatrix::tType::DoCreate(const char* pAssetName)
{
    return new tZQAssetMatrix(pAssetName);
}

tZQAssetMatrix::tType& tZQAssetMatrix::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQAssetMatrix::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQAssetMatrix::tZQAssetMatrix(const char* pName) : tZQAssetEx(pName) {}

tZQAssetMatrix::~tZQAssetMatrix() = default;

const tZQAsset::tType* tZQAssetMatrix::GetType() const
{
    return &GetAssetType();
}

bool tZQAssetMatrix::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    return tZQAssetEx::StartLoad(File, DataSize, Version);
}

long tZQAssetMatrix::DoGetSize()
{
    return static_cast<long>(sizeof(tZQAssetMatrix)) + StoreBytes(*this);
}

tZQVars* tZQAssetMatrix::GetInheritedVars() const
{
    // This is the one record shared by the whole kind, handed out as non-const: a value written
    // through it changes the default of each matrix asset that still inherits.
    return &GetAssetType();
}

// ---- 'AVEC' ----------------------------------------------------------------------------------------------------

tZQAssetVector::tType::tType() : tZQAssetEx::tType(TypeID(), "AssetVector")
{
    const tVarCreationItem items[] = {
        {tVar::TYPE_VECTOR4, "Position", VAR_POSITION, 0},
        {tVar::TYPE_INVALID, nullptr, 0, 0},
    };
    CreateVarsFromList(items);
}

tZQAsset* tZQAssetVector::tType::DoCreate(const char* pAssetName)
{
    return new tZQAssetVector(pAssetName);
}

tZQAssetVector::tType& tZQAssetVector::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQAssetVector::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQAssetVector::tZQAssetVector(const char* pName) : tZQAssetEx(pName) {}

tZQAssetVector::~tZQAssetVector() = default;

const tZQAsset::tType* tZQAssetVector::GetType() const
{
    return &GetAssetType();
}

bool tZQAssetVector::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    return tZQAssetEx::StartLoad(File, DataSize, Version);
}

long tZQAssetVector::DoGetSize()
{
    return static_cast<long>(sizeof(tZQAssetVector)) + StoreBytes(*this);
}

tZQVars* tZQAssetVector::GetInheritedVars() const
{
    return &GetAssetType();
}

// ---- The remote request ----------------------------------------------------------------------------------------

void tZQAssetRemote::Initialise() {}

namespace
{
tZQComm::tCommandHandler s_GetGroupHandler("!AssetGetGroup", tZQAssetRemote::tGroup::GetGroup, nullptr);
}

void tZQAssetRemote::tGroup::GetGroup(tZQComm::tCommand& rCommand, void*)
{
    // The path comes from the other end of a link: it is read within the data's size, whatever its last byte, and
    // a size no path of the tree can have names no group.
    constexpr long kLongestPath = 4096;
    tZQAssetGroup* pGroup = nullptr;
    const long size = rCommand.GetDataSize();
    if (rCommand.GetData() != nullptr && size > 0 && size <= kLongestPath)
    {
        // One extra byte holds the terminator, since the sender's data need not end in one. A
        // failed claim leaves pGroup null and is answered like an unknown path.
        char* pPath = static_cast<char*>(ZQCLAIM(static_cast<int32_t>(size + 1), tZODov::NORMAL));
        if (pPath != nullptr)
        {
            std::memcpy(pPath, rCommand.GetData(), static_cast<size_t>(size));
            pPath[size] = '\0';
            pGroup = tZQAssetPool::GetGroup(pPath);
            tZODov::Release(pPath);
        }
    }
    void* pReply = nullptr;
    const long replySize = pGroup != nullptr ? Store(pGroup, &pReply) : 0;
    // Passing true hands the block over to the command, so it must not be released here.
    if (replySize > 0)
        rCommand.SetData(pReply, replySize, true);
    else
        rCommand.SetData(nullptr, 0, false);
    // Reached on every path, so the sender also gets the command back when there is no group or no
    // memory.
    rCommand.Return();
}

// The block is a 24-byte header, then 40-byte asset entries, 40-byte child group entries and the
// padded path. With 2 assets, 1 child and a path of 9 characters, the groups start at 24 + 80 =
// 104, the path at 144, and the size is 156.
long tZQAssetRemote::tGroup::Store(tZQAssetGroup* pGroup, void** ppData)
{
    *ppData = nullptr;
    if (pGroup == nullptr)
        return 0;
    // Held until return, so that the counting walk and the writing walk see the same contents; an
    // asset added between them would push the entries past the claimed size.
    tZQAssetPoolLock lock;
    int32_t numAssets = 0;
    {
        tZQAssetIteratorBase it(pGroup, false);
        while (it.GetNext() != nullptr)
            ++numAssets;
    }
    const int32_t numGroups = pGroup->GetNumGroups();
    const long pathLength = pGroup->GetPath(nullptr, 0, nullptr) - 1;
    // Adds the terminator and rounds up to a multiple of 4: a length of 9 gives 12, and 12 gives
    // 16.
    const long pathField = (pathLength + 1 + 3) & ~3L;
    const long size = 24 + 40L * (numAssets + numGroups) + pathField;
    // Zeroed memory keeps old heap contents out of the padding after the path.
    uint8_t* pBlock = static_cast<uint8_t*>(ZQCLAIM(static_cast<int32_t>(size), tZODov::NORMAL | tZODov::ZERO));
    if (pBlock == nullptr)
        return 0;
    auto put32 = [](uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); };
    put32(pBlock + 0, 1);
    put32(pBlock + 4, numAssets);
    put32(pBlock + 8, numGroups);
    // Header words 12 and 16 are byte offsets from the start of the block, or 0 when that table is
    // empty.
    put32(pBlock + 12, numAssets != 0 ? 24 : 0);
    put32(pBlock + 16, numGroups != 0 ? 24 + 40 * numAssets : 0);
    put32(pBlock + 20, 0);
    uint8_t* p = pBlock + 24;
    // Must be made with the same arguments as the counting iterator, or the entries would not
    // match numAssets.
    tZQAssetIteratorBase it(pGroup, false);
    for (tZQAsset* pAsset = it.GetNext(); pAsset != nullptr; pAsset = it.GetNext(), p += 40)
    {
        put32(p, static_cast<int32_t>(pAsset->GetTypeID()));
        put32(p + 4, pAsset->GetAName().GetHash());
        std::memcpy(p + 8, pAsset->GetAName().GetName(), 32);
    }
    for (tZQAssetGroup* pChild = pGroup->GetChild(); pChild != nullptr; pChild = pChild->GetNext(), p += 40)
    {
        // A group entry has the asset entry's shape, but its first word is the number of assets
        // and groups it holds instead of a type ID.
        put32(p, pChild->GetNumAssets() + pChild->GetNumGroups());
        put32(p + 4, pChild->GetAName().GetHash());
        std::memcpy(p + 8, pChild->GetAName().GetName(), 32);
    }
    // After both loops p stands just past the last entry, which is where the path field begins.
    pGroup->GetPath(reinterpret_cast<char*>(p), pathField, nullptr);
    *ppData = pBlock;
    return size;
}
