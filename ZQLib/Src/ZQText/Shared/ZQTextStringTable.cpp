/*
 * Loads a compiled string table into one memory block and answers lookups by string number or
 * textual ID straight from it. Load has tChecker test the image, converts the little-endian fields
 * in place and only then lets the lookups use them. The lookups follow the stored offsets without
 * checking them again, so they depend on that order. Texts found in the table point into the block
 * and last until ReleaseMessages, another Load or the destructor.
 */
#include "ZQText/ZQText_StringTable.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQDebug/ZQDebugReport.h"
#include "ZQFile/ZQFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Offsets in the file count from the end of this header, which is why m_pData points 20 bytes into
// the block.
constexpr long kHeaderSize = 20;

uint16_t ReadLE16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t ReadLE32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The image is converted in place from the file's byte order to the host's; afterwards it is read natively.
void ConvertLE16(uint8_t* p)
{
    // On a big-endian host a second conversion would swap the bytes back, so a field must be
    // converted exactly once.
    const uint16_t value = ReadLE16(p);
    std::memcpy(p, &value, sizeof value);
}

void ConvertLE32(uint8_t* p)
{
    const uint32_t value = ReadLE32(p);
    std::memcpy(p, &value, sizeof value);
}

uint16_t Native16(const uint8_t* p)
{
    uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

uint32_t Native32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// Checks every count and offset of an image against its size before anything is converted.
class tChecker
{
  public:
    tChecker(const uint8_t* image, long size, const char* name) : m_pImage(image), m_Size(size), m_pName(name)
    {
        m_LastNul = -1;
        // Finding the last zero byte once lets HasText work with one comparison: a text starting
        // at or before that byte must end by it. In a 120-byte image that ends in zero, m_LastNul
        // is 99.
        for (long i = size - 1; i >= kHeaderSize; --i)
            if (image[i] == 0)
            {
                m_LastNul = i - kHeaderSize;
                break;
            }
    }

    bool Check()
    {
        if (m_Size < kHeaderSize)
            return Refuse("shorter than its 20-byte header");
        const uint8_t fileVersion = m_pImage[0], subVersion = m_pImage[1];
        const uint16_t idCount = ReadLE16(m_pImage + 2);
        const int32_t stringCount = static_cast<int32_t>(ReadLE32(m_pImage + 8));
        const uint32_t idTableOffset = ReadLE32(m_pImage + 12);
        const long dataSize = m_Size - kHeaderSize;
        const uint8_t* data = m_pImage + kHeaderSize;

        if (fileVersion > 1 || subVersion != 0)
        {
            ZQASSERT(false, "Invalid string table header");
            return Refuse("unknown version %d.%d", fileVersion, subVersion);
        }
        ZQASSERT(idTableOffset == 0 || idCount != 0, "FE textual-lookup table present but contains no strings");
        // Dividing the size, rather than multiplying the count, avoids overflow with a huge count;
        // 100 data bytes allow at most 25 strings.
        if (stringCount < 0 || stringCount > dataSize / 4)
            return Refuse("its %d strings do not fit the file", stringCount);

        const long indexEnd = 4L * stringCount;
        for (int32_t i = 0; i < stringCount; ++i)
        {
            // An index word holds the number of phrases in its top 8 bits and, in the low 24, an
            // offset counted from the end of the index. With 100 strings, 0x03000010 means three
            // phrases at data offset 416.
            const uint32_t word = ReadLE32(data + 4L * i);
            const long phrases = word >> 24;
            const long start = indexEnd + (word & 0xFFFFFF);
            if (phrases == 0)
            {
                ZQASSERT(false, "Every string should have at least one phrase - Data broken");
                return Refuse("string %d has no phrase", i);
            }
            if (phrases == 1)
            {
                if (!HasText(start))
                    return Refuse("string %d lies outside the file", i);
                continue;
            }
            if ((kHeaderSize + start) & 1)
            {
                ZQASSERT(false, "Pointer to phrase mini-offset table is not 16-bit aligned");
                return Refuse("string %d is not 16-bit aligned", i);
            }
            // Several phrases begin with a table of 16-bit offsets, one for each phrase after the
            // first, counted from the start of that table. Three phrases at 416 have offsets at
            // 416 and 418, and phrase 0 at 420. The table must be known to fit before the loop
            // below reads it.
            if (start + 2 * (phrases - 1) > dataSize || !HasText(start + 2 * (phrases - 1)))
                return Refuse("string %d lies outside the file", i);
            for (long k = 1; k < phrases; ++k)
                if (!HasText(start + ReadLE16(data + start + 2 * (k - 1))))
                    return Refuse("phrase %ld of string %d lies outside the file", k, i);
        }

        if (idTableOffset != 0 && idCount != 0)
        {
            if (idTableOffset & 1)
            {
                ZQASSERT(false, "FE table pointer not 16-bit aligned");
                return Refuse("the textual-ID table is not 16-bit aligned");
            }
            // A version 1 entry holds a text offset as two 16-bit halves, low half first, then a
            // 16-bit string number; a version 0 entry has a single 16-bit offset before the
            // number. Text offsets count from the end of the last entry.
            const long entrySize = fileVersion == 1 ? 6 : 4;
            const long textBase = static_cast<long>(idTableOffset) + entrySize * idCount;
            if (static_cast<long>(idTableOffset) > dataSize || textBase > dataSize)
                return Refuse("the textual-ID table does not fit the file");
            for (long e = 0; e < idCount; ++e)
            {
                const uint8_t* entry = data + idTableOffset + entrySize * e;
                const uint32_t offset = fileVersion == 1
                                            ? ReadLE16(entry) | (static_cast<uint32_t>(ReadLE16(entry + 2)) << 16)
                                            : ReadLE16(entry);
                if (!HasText(textBase + static_cast<long>(offset)))
                    return Refuse("ID text %ld lies outside the file", e);
            }
        }
        return true;
    }

  private:
    // A NUL-terminated text starts at this data offset and ends inside the file.
    bool HasText(long offset) const { return offset >= 0 && offset <= m_LastNul; }

    __attribute__((format(printf, 2, 3))) bool Refuse(const char* format, ...)
    {
        char reason[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(reason, sizeof reason, format, args);
        va_end(args);
        ZQREPORTF(("String table '%s' refused: %s", m_pName, reason));
        return false;
    }

    const uint8_t* m_pImage;
    long m_Size;
    const char* m_pName;
    long m_LastNul; // data offset of the last NUL byte, -1 when there is none
};
} // namespace

tZQText_StringTable::tZQText_StringTable()
    : m_Version(0), m_StringCount(0), m_pData(nullptr), m_DataSize(0), m_FETablesOffset(0), m_FETableStringCount(0),
      m_FileVersion(0), m_pDevStrings(nullptr)
{
}

tZQText_StringTable::~tZQText_StringTable()
{
    ReleaseMessages();
}

void tZQText_StringTable::ReleaseMessages()
{
    // The claimed block starts at the header, 20 bytes before m_pData. Clearing the members
    // afterwards lets a repeated call do nothing.
    if (m_pData)
        tZODov::Release(m_pData - kHeaderSize);
    m_Version = 0;
    m_StringCount = 0;
    m_pData = nullptr;
    m_DataSize = 0;
    m_FETablesOffset = 0;
    m_FETableStringCount = 0;
    m_FileVersion = 0;
}

bool tZQText_StringTable::ClaimMessages(long MaxSize)
{
    (void)MaxSize;
    // Nothing is reserved here, since Load gets its block from ZQFile_ReadAll; the call only drops
    // the current table.
    ReleaseMessages();
    return true;
}

bool tZQText_StringTable::Load(const char* pFilename)
{
    // The old table goes first, so a failed load leaves the object empty, not with its earlier
    // strings.
    ReleaseMessages();
    void* buffer = nullptr;
    const long size = ZQFile_ReadAll(pFilename, tZODov::NORMAL | 0x200, &buffer, 0);
    if (!buffer)
    {
        ZQASSERTF(false, ("Couldn't open file '%s' (or failed to allocate memory)", pFilename));
        return false;
    }
    uint8_t* image = static_cast<uint8_t*>(buffer);
    // The check must see the unconverted image, because tChecker reads little-endian fields, and
    // the conversion below follows the offsets it has tested.
    tChecker checker(image, size, pFilename);
    if (!checker.Check())
    {
        tZODov::Release(image);
        return false;
    }

    ConvertLE16(image + 2);
    for (long field = 4; field < kHeaderSize; field += 4)
        ConvertLE32(image + field);
    m_pData = image + kHeaderSize;
    m_DataSize = static_cast<int32_t>(size - kHeaderSize);
    m_FileVersion = image[0];
    m_FETableStringCount = Native16(image + 2);
    m_Version = Native32(image + 4);
    m_StringCount = static_cast<int32_t>(Native32(image + 8));
    m_FETablesOffset = Native32(image + 12);
    if (m_FileVersion == 0)
        ZQASSERTF(false, ("0JX;Warning - String file contains older 16bit offsets for textual string ID table - "
                          "support for this will be removed soon (file: %s)",
                          pFilename));

    // Convert the index, the phrase offset tables and the textual-ID entries.
    const long indexEnd = 4L * m_StringCount;
    for (int32_t i = 0; i < m_StringCount; ++i)
    {
        uint8_t* word = m_pData + 4L * i;
        // Converted first, because the count and offset in this word locate the phrase table.
        ConvertLE32(word);
        const uint32_t value = Native32(word);
        const long phrases = value >> 24;
        uint8_t* mini = m_pData + indexEnd + (value & 0xFFFFFF);
        for (long k = 1; k < phrases; ++k)
            ConvertLE16(mini + 2 * (k - 1));
    }
    if (m_FETablesOffset != 0)
    {
        // Entries are converted as 16-bit words, three or two each, so a version 1 text offset
        // stays in two halves that EntryText joins.
        const long words = (m_FileVersion == 1 ? 3L : 2L) * m_FETableStringCount;
        for (long w = 0; w < words; ++w)
            ConvertLE16(m_pData + m_FETablesOffset + 2 * w);
    }
    return true;
}

const char* tZQText_StringTable::MessageLookup(int32_t ID, int32_t PhraseIndex) const
{
    if (ID < 0)
    {
        ZQASSERT(false, "Negative string index");
        return "";
    }
    ZQASSERT(PhraseIndex >= 0, "Negative phrase index");
    if (ID < m_StringCount)
    {
        const uint32_t word = Native32(m_pData + 4L * ID);
        const uint32_t phrases = word >> 24;
        ZQASSERT(phrases != 0, "Every string should have at least one phrase - Data broken");
        // The cast turns a negative index into a huge one, so this single test refuses both ends.
        if (static_cast<uint32_t>(PhraseIndex) < phrases)
        {
            const uint8_t* start = m_pData + 4L * m_StringCount + (word & 0xFFFFFF);
            if (phrases == 1)
                return reinterpret_cast<const char*>(start);
            if (PhraseIndex == 0)
                return reinterpret_cast<const char*>(start + 2 * (phrases - 1));
            return reinterpret_cast<const char*>(start + Native16(start + 2 * (PhraseIndex - 1)));
        }
        ZQASSERTF(false, ("Invalid phrase index: %d (string %d has only %d phrases)", PhraseIndex, ID,
                          static_cast<int>(phrases)));
        return "";
    }
    // With 100 loaded strings, ID 101 is developer string 0, while ID 100 becomes -1 and is
    // refused. A null result falls through to the empty string.
    if (m_pDevStrings)
        if (const char* text = m_pDevStrings->MessageLookup(ID - m_StringCount - 1, PhraseIndex))
            return text;
    ZQASSERTF(false, ("Invalid string ID: %d", ID));
    return "";
}

const uint8_t* tZQText_StringTable::EntryAt(int32_t index) const
{
    // There is no range check here: callers keep index from 0 to m_FETableStringCount - 1.
    return m_pData + m_FETablesOffset + (m_FileVersion == 1 ? 6L : 4L) * index;
}

const char* tZQText_StringTable::EntryText(int32_t index) const
{
    const uint8_t* entry = EntryAt(index);
    const uint32_t offset =
        m_FileVersion == 1 ? Native16(entry) | (static_cast<uint32_t>(Native16(entry + 2)) << 16) : Native16(entry);
    const long textBase = m_FETablesOffset + (m_FileVersion == 1 ? 6L : 4L) * m_FETableStringCount;
    return reinterpret_cast<const char*>(m_pData + textBase + offset);
}

// Binary search with strcmp, so the entries must be sorted in that order and case matters. Returns
// the string number of the entry, or -1 when the text is not found.
int32_t tZQText_StringTable::GetStringID(const char* pIDText) const
{
    if (!m_pData || m_FETablesOffset == 0)
    {
        ZQASSERT(false, "No ID text available in the loaded string table");
        return -1;
    }
    // An empty table must leave here, as the search would otherwise end by reading entry 0.
    if (m_FETableStringCount == 0 || !pIDText)
        return -1;
    const long indexWord = m_FileVersion == 1 ? 4 : 2;
    int32_t lo = 0, hi = m_FETableStringCount - 1;
    // While three or more entries remain, mid lies strictly between lo and hi, so the two cannot
    // cross. From 0 to 3, mid is 1 and the range becomes 0 to 0 or 2 to 3; the one or two entries
    // left are compared below.
    while (hi - lo > 1)
    {
        const int32_t mid = (lo + hi) / 2;
        const int compare = std::strcmp(pIDText, EntryText(mid));
        if (compare == 0)
            return Native16(EntryAt(mid) + indexWord);
        if (compare > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    ZQASSERT(lo == hi || lo + 1 == hi, "Unexpected index during search");
    if (std::strcmp(pIDText, EntryText(lo)) == 0)
        return Native16(EntryAt(lo) + indexWord);
    if (hi != lo && std::strcmp(pIDText, EntryText(hi)) == 0)
        return Native16(EntryAt(hi) + indexWord);
    return -1;
}

// Index is a position in the ID table, not a string number. The string number comes back through
// pStringIndex, which may be null and is not written on failure.
const char* tZQText_StringTable::GetIDText(int32_t Index, int32_t* pStringIndex) const
{
    if (!m_pData || m_FETablesOffset == 0)
    {
        ZQASSERT(false, "No ID text available in the loaded string table");
        return nullptr;
    }
    if (Index < 0 || Index >= m_FETableStringCount)
    {
        ZQASSERT(false, "Invalid ID text index");
        return nullptr;
    }
    if (pStringIndex)
        *pStringIndex = Native16(EntryAt(Index) + (m_FileVersion == 1 ? 4 : 2));
    return EntryText(Index);
}
