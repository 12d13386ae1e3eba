// The shared half of the bitmap asset: the record reader, the slices and guidelines, the name tables and the
// bitmap-only asset files.
#include "ZQBitmap/ZQBitmap.h"

#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>
#include <string>
#include <vector>

// Reads bitmap records from asset files and keeps what they describe: sizes, formats, slices,
// guidelines and a screen grid. StartLoad parses into locals, and once the record proves sound it
// fills the fields and rebuilds two owned blocks, which ReleaseExtraInfo and ReleaseScreenData
// free on a reload and in the destructor. A slice is another tZQBitmap found by name in
// tZQAssetPool and held until ReleaseExtraInfo. The table defined here is static, so bitmaps share
// it and a later load can overwrite it. The remaining functions turn codes into display names, or
// load and free blocks of bitmaps through ZQBitmap_LoadMaps and ZQBitmap_ReleaseMaps.
std::atomic<uint8_t> tZQBitmap::m_LoadingMemorySettings[16];

namespace
{
// The most slices or guidelines one record may list (the counts are kept as 16-bit values).
constexpr int32_t MAX_EXTRA_ENTRIES = 0x7FFF;
// A slice name is a rounded string of at least one word.
constexpr long MIN_NAME_BYTES = 4;

bool ValidSize(int16_t Size)
{
    return Size >= 0 && Size <= tZQBitmap::MAX_SIZE;
}
} // namespace

tZQBitmap::tType::~tType() = default;

// ClearFields leaves m_ExtraInfo and the two owned pointers alone, so the constructor sets them
// itself; the release methods test those pointers and must not meet them uninitialised.
tZQBitmap::tZQBitmap(const char* pName) : tZQAssetReferenceable(pName), m_NumCallbacks(0), m_PSPFormat(0)
{
    for (int i = 0; i < MAX_CALLBACKS; ++i)
    {
        m_pUsageContext[i] = nullptr;
        m_pUsageCallback[i] = nullptr;
    }
    ClearFields();
    m_ExtraInfo = 0;
    m_pExtraInfo = nullptr;
    m_Columns = 0;
    m_Rows = 0;
    m_pScreenData = nullptr;
}

tZQBitmap::~tZQBitmap()
{
    ReleaseExtraInfo();
    ReleaseScreenData();
}

// Sets the plain description fields to those of an empty bitmap. It must not touch m_pExtraInfo or
// m_pScreenData, which own memory: Reset calls it on a live bitmap, and clearing a pointer here
// would lose the block.
void tZQBitmap::ClearFields()
{
    m_Width = m_Height = m_SpriteWidth = m_SpriteHeight = m_OriginX = m_OriginY = 0;
    m_WidthPower = m_HeightPower = 0;
    m_FilterMode = 0;
    m_CompressionType = COMPRESSION_NONE;
    m_ColourDepth = 0;
    m_Alpha = 0;
    m_ClampX = m_ClampY = 1;
    m_BitmapType = BITMAP_NORMAL;
    m_MipMapMode = 0;
    m_NumMipMaps = 0;
    m_TempVar = 0;
    m_MipMapWidth = 0;
    // StartLoad falls back on the current count for records of versions 2 and 3, which carry no
    // channel byte, so after a clear such a bitmap gets four channels.
    m_NumChannels = 4;
    m_Dynamic = 0;
}

// Lets go of the slices and then frees the block that lists them. With nothing held it does
// nothing, so StartLoad and the destructor need no test of their own.
void tZQBitmap::ReleaseExtraInfo()
{
    tExtraInfo* pInfo = m_pExtraInfo;
    // The member is cleared before the slices go, so code reached through DecRef or Release finds
    // no list instead of a half-released one.
    m_pExtraInfo = nullptr;
    if (pInfo == nullptr)
        return;
    for (int i = 0; i < pInfo->m_NumSlices; ++i)
    {
        tZQBitmap* pSlice = pInfo->m_Data[i].pSlice;
        // An entry is null when the bitmap named itself as a slice or the pool lookup gave
        // nothing.
        if (pSlice == nullptr)
            continue;
        if (pSlice->IsValid())
            pSlice->DecRef();
        else
            pSlice->Release();
    }
    // The entries lie in the same claim, directly after the header, so this one release frees
    // both.
    tZODov::Release(pInfo);
}

void tZQBitmap::ReleaseScreenData()
{
    if (m_pScreenData != nullptr)
        tZODov::Release(m_pScreenData);
    m_pScreenData = nullptr;
    m_Columns = 0;
    m_Rows = 0;
}

// Gives null for an index out of range and also for an entry whose slice was left out, so a caller
// has to test the result even inside the range.
tZQBitmap* tZQBitmap::tExtraInfo::GetSlice(long Index) const
{
    return Index >= 0 && Index < m_NumSlices ? m_Data[Index].pSlice : nullptr;
}

bool tZQBitmap::tExtraInfo::GetGuideline(long Index, int16_t* pPosition, int16_t* pOrientation) const
{
    if (Index < 0 || Index >= m_NumGuidelines)
        return false;
    // Guidelines follow the slices in one array, so the index is shifted: with 3 slices, guideline
    // 1 is entry 4.
    const tEntry& e = m_Data[m_NumSlices + Index];
    *pPosition = e.Guideline.Position;
    *pOrientation = e.Guideline.Orientation;
    return true;
}

uint8_t tZQBitmap::GetLoadingMemorySetting(int Index)
{
    return Index >= 0 && Index < 16 ? m_LoadingMemorySettings[Index].load() : 0;
}

void tZQBitmap::Reset()
{
    ClearFields();
    ReleaseScreenData();
    tZQAssetReferenceable::Reset();
}

// Reads one record, with DataSize counting its bytes from the file position at entry. It parses
// and checks into locals, then copies to the fields, then claims the blocks and looks up the
// slices. A failure in the first stage leaves the bitmap as it was; after that the old fields are
// already replaced.
bool tZQBitmap::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    if (Version < 2 || Version > 4)
    {
        ZQASSERTF(false, ("Incompatible bitmap version (%d)", static_cast<int>(Version)));
        return false;
    }
    const long start = File.GetCurrentPtr();
    [[maybe_unused]] const char* pPath = File.GetPathName() != nullptr ? File.GetPathName() : "";

    // The fixed part is read into a copy and taken only when the whole record is sound.
    int16_t sizes[6];
    uint8_t bytes[13];
    // Version 4 fills all four bytes. Versions 2 and 3 store three, read one place further on, so
    // tail[0] keeps the channel count the bitmap already has.
    uint8_t tail[4] = {m_NumChannels, 0, 0, 0};
    if (!File.Get16s(sizes, 6) || !File.Get8s(bytes, 13) ||
        !File.Get8s(Version == 4 ? tail : tail + 1, Version == 4 ? 4 : 3))
    {
        ZQASSERTF(false, ("Bitmap '%s' in file '%s': the record is cut short", GetName(), pPath));
        return false;
    }
    // The origins in sizes[4] and sizes[5] are left out of this check, as they are offsets and
    // Plot can use a negative one.
    for (int i = 0; i < 4; ++i)
        if (!ValidSize(sizes[i]))
        {
            ZQASSERTF(false,
                      ("Bitmap '%s' in file '%s': size %d outside 0 to %d", GetName(), pPath, sizes[i], MAX_SIZE));
            return false;
        }

    const uint8_t settingsCount = bytes[11];
    uint8_t settings[12] = {};
    const bool bReadSettings = settingsCount >= 1 && settingsCount <= 12;
    // Settings are padded to whole words: a count of 5 reads (5 + 3) & ~3 = 8 bytes, and the
    // largest accepted count, 12, exactly fills the array.
    if (bReadSettings && !File.Get8s(settings, (settingsCount + 3) & ~3))
    {
        ZQASSERTF(false, ("Bitmap '%s' in file '%s': the loading settings are cut short", GetName(), pPath));
        return false;
    }

    const uint8_t extra = tail[2];
    // Bytes of the record not yet read, worked out afresh at each call because the file position
    // moves between the checks.
    auto remaining = [&]() { return DataSize - (File.GetCurrentPtr() - start); };
    int32_t slices = 0;
    int32_t guidelines = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    std::vector<uint16_t> grid;
    bool bOk = true;
    if (extra & EXTRA_SLICES)
    {
        bOk = File.Get32(&slices) && slices >= 0 && slices <= MAX_EXTRA_ENTRIES;
        if (bOk && (extra & (EXTRA_SCREEN_GRID | EXTRA_GRID_SIZE)))
        {
            bOk = File.Get32(&columns) && File.Get32(&rows) && columns >= 0 && rows >= 0;
            if (bOk && (extra & EXTRA_SCREEN_GRID))
            {
                // The grid's claim is checked against what the record still holds before anything is claimed.
                const long long cells = static_cast<long long>(columns) * rows;
                // The product is taken in 64 bits. Two counts of 0x7FFFFFFF still give a doubled
                // product just under 2^63, whereas 32 bits would wrap and could let a huge grid
                // pass.
                bOk = cells * 2 <= remaining();
                if (bOk)
                {
                    grid.resize(static_cast<size_t>(cells));
                    bOk = cells == 0 || File.Get16s(grid.data(), static_cast<int32_t>(cells));
                }
            }
        }
    }
    if (bOk && (extra & EXTRA_GUIDELINES))
        bOk = File.Get32(&guidelines) && guidelines >= 0 && guidelines <= MAX_EXTRA_ENTRIES;
    // A name takes at least 4 bytes and a guideline exactly 4, so 10 slices and 6 guidelines need
    // at least 64. A count the record cannot hold is refused before the vectors grow to match it.
    if (bOk)
        bOk = static_cast<long long>(slices) * MIN_NAME_BYTES + static_cast<long long>(guidelines) * 4 <= remaining();
    std::vector<std::string> names;
    for (int32_t i = 0; bOk && i < slices; ++i)
    {
        char name[256];
        bOk = File.GetStringRounded(name, sizeof name);
        names.emplace_back(name);
    }
    std::vector<int16_t> guides;
    if (bOk && guidelines > 0)
    {
        guides.resize(static_cast<size_t>(guidelines) * 2);
        bOk = File.Get16s(guides.data(), guidelines * 2);
    }
    if (!bOk)
    {
        ZQASSERTF(false, ("Bitmap '%s' in file '%s': the slices, guidelines or screen grid do not fit the record",
                          GetName(), pPath));
        return false;
    }

    // The record is sound: take it.
    m_Width = sizes[0];
    m_Height = sizes[1];
    m_SpriteWidth = sizes[2];
    m_SpriteHeight = sizes[3];
    m_OriginX = sizes[4];
    m_OriginY = sizes[5];
    m_WidthPower = static_cast<int8_t>(bytes[0]);
    m_HeightPower = static_cast<int8_t>(bytes[1]);
    m_FilterMode = static_cast<int8_t>(bytes[2]);
    m_CompressionType = static_cast<int8_t>(bytes[3]);
    m_ColourDepth = static_cast<int8_t>(bytes[4]);
    m_Alpha = static_cast<int8_t>(bytes[5]);
    m_ClampX = static_cast<int8_t>(bytes[6]);
    m_ClampY = static_cast<int8_t>(bytes[7]);
    m_BitmapType = static_cast<int8_t>(bytes[8]);
    m_MipMapMode = static_cast<int8_t>(bytes[9]);
    m_NumMipMaps = static_cast<int8_t>(bytes[10]);
    m_TempVar = settingsCount;
    m_MipMapWidth = bytes[12];
    m_NumChannels = tail[0];
    m_Dynamic = static_cast<int8_t>(tail[1]);
    m_ExtraInfo = extra;
    m_PSPFormat = tail[3];

    // A short list is extended with its last value: settings 2, 5, 7 fill entries 0 to 2 and put 7
    // in entries 3 to 15. The entries are atomic one by one, not as a table, so a reader during a
    // load may see old and new values mixed.
    if (bReadSettings)
    {
        for (int i = 0; i < settingsCount; ++i)
            m_LoadingMemorySettings[i].store(settings[i]);
        for (int i = settingsCount; i < 16; ++i)
            m_LoadingMemorySettings[i].store(settings[settingsCount - 1]);
    }
    else
    {
        for (int i = settingsCount; i < 16; ++i)
            m_LoadingMemorySettings[i].store(0);
    }

    // A version 2 record can mark a dynamic bitmap by its type. That becomes a normal bitmap with
    // m_Dynamic set, overriding the flag byte taken above, so this has to come after the fields
    // are filled.
    if (Version == 2 && m_BitmapType == BITMAP_DYNAMICNOTUSED)
    {
        m_BitmapType = BITMAP_NORMAL;
        m_Dynamic = 1;
    }

    // A reload's extra information replaces the previous one, whose slices are let go.
    ReleaseExtraInfo();
    ReleaseScreenData();
    if (extra == 0)
        return true;
    if ((extra & EXTRA_SLICES) && (extra & (EXTRA_SCREEN_GRID | EXTRA_GRID_SIZE)))
    {
        m_Columns = columns;
        m_Rows = rows;
        if ((extra & EXTRA_SCREEN_GRID) && !grid.empty())
        {
            m_pScreenData = static_cast<uint16_t*>(ZQCLAIM(static_cast<int32_t>(grid.size() * 2), tZODov::NORMAL));
            if (m_pScreenData == nullptr)
                return false;
            std::memcpy(m_pScreenData, grid.data(), grid.size() * 2);
        }
    }
    // One claim holds the header and the entries, slices first. Both counts are at most 0x7FFF, so
    // the casts to 16 bits below lose nothing. Extra flags with no entries still get a block, with
    // both counts zero.
    const size_t entries = static_cast<size_t>(slices) + static_cast<size_t>(guidelines);
    void* pBlock = ZQCLAIM(static_cast<int32_t>(sizeof(tExtraInfo) + entries * sizeof(tExtraInfo::tEntry)),
                           tZODov::NORMAL | tZODov::ZERO);
    if (pBlock == nullptr)
        return false;
    tExtraInfo* pInfo = static_cast<tExtraInfo*>(pBlock);
    pInfo->m_NumSlices = static_cast<int16_t>(slices);
    pInfo->m_NumGuidelines = static_cast<int16_t>(guidelines);
    pInfo->m_Data = reinterpret_cast<tExtraInfo::tEntry*>(pInfo + 1);
    for (int32_t i = 0; i < slices; ++i)
    {
        // Slices are looked up after the record has passed its checks, so a bad record leaves no
        // held slices to give back.
        tZQBitmap* pSlice =
            static_cast<tZQBitmap*>(tZQAssetPool::Find(names[static_cast<size_t>(i)].c_str(), TypeID(), true));
        if (pSlice == this)
        {
            // Holding itself, the bitmap could never be freed, and freeing it would free it again.
            ZQASSERTF(false,
                      ("Bitmap '%s' in file '%s' names itself as a slice: the slice is left out", GetName(), pPath));
            pSlice->DecRef();
            pSlice = nullptr;
        }
        pInfo->m_Data[i].pSlice = pSlice;
    }
    for (int32_t i = 0; i < guidelines; ++i)
    {
        pInfo->m_Data[slices + i].Guideline.Position = guides[static_cast<size_t>(i) * 2];
        pInfo->m_Data[slices + i].Guideline.Orientation = guides[static_cast<size_t>(i) * 2 + 1];
    }
    // The list is attached last, once its entries are filled, so ReleaseExtraInfo cannot walk a
    // half-built one.
    m_pExtraInfo = pInfo;
    return true;
}

// Copies the source's description by value. The slice list and screen grid stay with the source:
// each block has one owner, and a shared pointer would be released twice.
bool tZQBitmap::StartReference(tZQAsset& rFromAsset, unsigned long)
{
    // The cast below is unchecked, so an asset of another type has to be refused first.
    if (rFromAsset.GetTypeID() != TypeID())
        return false;
    const tZQBitmap& from = static_cast<const tZQBitmap&>(rFromAsset);
    m_Width = from.m_Width;
    m_Height = from.m_Height;
    m_SpriteWidth = from.m_SpriteWidth;
    m_SpriteHeight = from.m_SpriteHeight;
    m_OriginX = from.m_OriginX;
    m_OriginY = from.m_OriginY;
    m_WidthPower = from.m_WidthPower;
    m_HeightPower = from.m_HeightPower;
    m_FilterMode = from.m_FilterMode;
    m_CompressionType = from.m_CompressionType;
    m_ColourDepth = from.m_ColourDepth;
    m_Alpha = from.m_Alpha;
    m_ClampX = from.m_ClampX;
    m_ClampY = from.m_ClampY;
    m_BitmapType = from.m_BitmapType;
    m_MipMapMode = from.m_MipMapMode;
    m_NumMipMaps = from.m_NumMipMaps;
    m_TempVar = from.m_TempVar;
    m_MipMapWidth = from.m_MipMapWidth;
    m_NumChannels = from.m_NumChannels;
    m_Dynamic = from.m_Dynamic;
    return true;
}

uint32_t tZQBitmap::GetPixel(long, long)
{
    return 0xFFFFFFFFu;
}

void tZQBitmap::SetMipMapWidth(unsigned char Width)
{
    m_MipMapWidth = Width;
}

void tZQBitmap::GenerateMipmaps() {}

tZQBitmap* tZQBitmap::CreateFromRenderBuffer(const char*, long, bool)
{
    ZQASSERT(false, "CreateFromRenderBuffer not implemented");
    return nullptr;
}

bool tZQBitmap::LockMipLevel(long, void**, unsigned long*)
{
    ZQASSERT(false, "8;Not implimented");
    return false;
}

void tZQBitmap::UnlockMipLevel(void*)
{
    ZQASSERT(false, "8;Not implimented");
}

void tZQBitmap::ConvertToDynamicMap() {}
void tZQBitmap::GrabScreen(long, long) {}
void tZQBitmap::SetNumMipMaps(long) {}

// Bytes, from a depth in bits per pixel: 64 by 32 at depth 16 gives 64 * 32 * 16 / 8 = 4096.
// Dividing last keeps a depth below 8 from becoming zero. Mipmaps are not counted.
long tZQBitmap::GetDataSize() const
{
    return static_cast<long>(m_Width) * m_Height * m_ColourDepth / 8;
}

tZQBitmap* tZQBitmap::Find(const char* pName)
{
    return static_cast<tZQBitmap*>(tZQAssetPool::Find(pName, TypeID(), false));
}

const char* tZQBitmap::GetPlatformTypeName(unsigned long AssetID)
{
    switch (AssetID)
    {
    case ZQAsset_FourCC("PS3\0"):
        return "PS3";
    case ZQAsset_FourCC("DS\0\0"):
        return "DS";
    case ZQAsset_FourCC("GC\0\0"):
        return "GameCube";
    case ZQAsset_FourCC("GLES"):
        return "GLES";
    case ZQAsset_FourCC("IPho"):
        return "iPhone";
    case ZQAsset_FourCC("PC\0\0"):
        return "PC";
    case ZQAsset_FourCC("PS2\0"):
        return "Playstation2";
    case ZQAsset_FourCC("PSP\0"):
        return "PSP";
    case ZQAsset_FourCC("PSP2"):
        return "PSP2";
    case ZQAsset_FourCC("Rev\0"):
        return "Wii";
    case ZQAsset_FourCC("WCE\0"):
        return "WinCE";
    case ZQAsset_FourCC("XB36"):
        return "Xbox 360";
    case ZQAsset_FourCC("XBOX"):
        return "XBox";
    default:
        return "Unknown";
    }
}

const char* tZQBitmap::GetCompressionName(tZQCompressionType Type)
{
    // Names are found by position, so a new type needs its name at the matching place. A type
    // added at the end without one would compile and leave a null pointer here.
    static const char* const s_Names[COMPRESSION_NUMTYPES] = {
        "NONE", "DXT1", "DXT2", "DXT3", "DXT4", "DXT5",  "GT",        "S3TC",      "Fast",
        "Slow", "4x4",  "4x4L", "PVR4", "PVR2", "PHOTO", "ETC1(low)", "ETC1(med)", "ETC1(high)"};
    if (Type >= 0 && Type < COMPRESSION_NUMTYPES)
        return s_Names[Type];
#if ZQ_DEVTOOLS
    return "Unknown Compression";
#else
    return "invalid";
#endif
}

const char* tZQBitmap::GetTypeName(long Type)
{
    // The order follows the numeric type values, so type 4 is "Background". The bound is taken
    // from the array, so a value past the last name gives "invalid".
    static const char* const s_Names[] = {"Normal",
                                          "Sprite",
                                          "Bump Map",
                                          "Cube Map",
                                          "Background",
                                          "Editable",
                                          "Dynamic",
                                          "Raw Indexed8",
                                          "Render Buffer",
                                          "Light Map",
                                          "2nd Screen Sprite",
                                          "Signed Distance",
                                          "Cube Map Render Buffer",
                                          "Movie"};
    return Type >= 0 && Type < static_cast<long>(sizeof s_Names / sizeof s_Names[0]) ? s_Names[Type] : "invalid";
}

const char* tZQBitmap::GetFormatName(long Format)
{
    static const char* const s_Names[] = {"BTYPE_565",  "BTYPE_1555", "BTYPE_8888", "BTYPE_16161616",
                                          "BTYPE_4",    "BTYPE_8",    "BTYPE_88",   "BTYPE_FP32",
                                          "BTYPE_DXT1", "BTYPE_DXT5", "BTYPE_AL8",  "BTYPE_NONE"};
    return Format >= 0 && Format < static_cast<long>(sizeof s_Names / sizeof s_Names[0]) ? s_Names[Format] : "invalid";
}

const char* tZQBitmap::GetFilterModeName(long Mode)
{
    switch (Mode)
    {
    case FILTER_NONE:
        return "None";
    case FILTER_BILINEAR:
        return "Bilinear";
    case FILTER_TRILINEAR:
        return "Trilinear";
    case FILTER_CONVOLUTION:
        return "Convolution";
    case FILTER_ANISOTROPIC1:
        return "Anisotropic1";
    case FILTER_ANISOTROPIC2:
        return "Anisotropic2";
    case FILTER_ANISOTROPIC3:
        return "Anisotropic3";
    case FILTER_ANISOTROPIC4:
        return "Anisotropic4";
    default:
        // Among values that no case names, a multiple of 4 from 4 to 28 is reported as unused and
        // the others as invalid.
        return Mode > 0 && Mode < 32 && Mode % 4 == 0 ? "Unused" : "invalid";
    }
}

// Loads a bitmap asset file into a group under the root, named after the file. The caller gets the
// block and hands it to ZQBitmap_ReleaseMaps when done, or gets null on failure. Name must not be
// null, as its first character is read at once.
tZQAssetBlock* ZQBitmap_LoadMaps(const char* Name)
{
    // A leading |, # or ! is dropped from the group's name but kept in the name given to Load:
    // "|maps" is loaded as written, into group "maps".
    const char* pGroupName = (Name[0] == '|' || Name[0] == '#' || Name[0] == '!') ? Name + 1 : Name;
    tZQAssetGroup* pPrevious = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    tZQAssetPool::CreateGroup(pGroupName, true);
    tZQAssetBlock* pBlock = ZQNEW(tZODov::NORMAL) tZQAssetBlock();
    const bool bLoaded = pBlock != nullptr && tZQAssetPool::Load(Name, pBlock, true);
    // The pool's current group is shared state, so it is put back before the result is looked at,
    // on success and failure alike.
    tZQAssetPool::SetGroup(pPrevious);
    if (!bLoaded)
    {
        ZQASSERTF(false, ("Failed to load asset block %s", Name));
        // What the file did load goes with it.
        if (pBlock != nullptr)
            ZQBitmap_ReleaseMaps(pBlock);
        return nullptr;
    }
    ZQASSERTF(pBlock->GetNumAssetsInBlock(tZQBitmap::TypeID()) == pBlock->GetNumAssetsInBlock(0),
              ("Bitmap asset block '%s' contains other asset types.", Name));
    if (pBlock->GetNumIndicesInBlock() < 1)
    {
        ZQASSERTF(false, ("Incorrect asset data in file %s", Name));
        delete pBlock;
        return nullptr;
    }
    return pBlock;
}

void ZQBitmap_ReleaseMaps(tZQAssetBlock* pBlock)
{
    if (pBlock == nullptr)
        return;
    // The group is fetched before Release, while the block still has its contents, and tested for
    // emptiness afterwards, so a group that still holds something else is kept.
    tZQAssetGroup* pGroup = pBlock->GetGroup();
    pBlock->Release();
    if (pGroup != nullptr && pGroup->IsEmpty())
        pGroup->Delete(false);
    delete pBlock;
}
