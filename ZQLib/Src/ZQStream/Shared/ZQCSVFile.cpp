/*
 * Turns a block of text into lines and fields held in two fixed-size buffers. SetAndConvertData
 * brings the text into machine-order UTF-16 behind a mark; ReadLine then copies one line at a time
 * into m_pLineBuf and records its fields as offset and length pairs, through which GetField and
 * GetInt read. Fields therefore last until the next ReadLine or CloseFile. A bit in m_Flags
 * records who owns the current text, and ReleaseText acts on it.
 */
#include "ZQStream/ZQCSVFile.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQText/ZQFontEncode.h"

#include <climits>
#include <cstring>

namespace
{
constexpr uint16_t MARK = 0xFEFF;
constexpr uint16_t MARK_SWAPPED = 0xFFFE;
} // namespace

// The ownership bit is masked out of the caller's flags because it describes the text held, and
// there is none yet.
tCSVFile::tCSVFile(unsigned long Flags)
    : m_Flags(Flags & ~static_cast<unsigned long>(DONT_RELEASE_FILEDATA)), m_pFileData(nullptr), m_FileBytes(0),
      m_FileOffset(0), m_LineNum(0), m_NumFields(0), m_NumPopulatedFields(0), m_pLineBuf(nullptr), m_pFields(nullptr),
      m_LineBufSize(LINE_BUFFER), m_MaxNumFields(MAX_FIELDS)
{
}

tCSVFile::~tCSVFile()
{
    CloseFile();
}

uint16_t tCSVFile::Unit(long ByteOffset) const
{
    uint16_t u;
    std::memcpy(&u, m_pFileData + ByteOffset, sizeof u);
    return u;
}

// Clearing the bit along with the pointer makes the next block stored here the reader's own,
// unless SetAndConvertData sets the bit again.
void tCSVFile::ReleaseText()
{
    if (m_pFileData != nullptr && !(m_Flags & DONT_RELEASE_FILEDATA))
        tZODov::Release(m_pFileData);
    m_pFileData = nullptr;
    m_Flags &= ~static_cast<unsigned long>(DONT_RELEASE_FILEDATA);
}

void tCSVFile::CloseFile()
{
    delete[] m_pLineBuf;
    m_pLineBuf = nullptr;
    delete[] m_pFields;
    m_pFields = nullptr;
    ReleaseText();
    m_FileBytes = 0;
    m_FileOffset = 0;
    m_LineNum = 0;
    m_NumFields = 0;
    m_NumPopulatedFields = 0;
}

// A null pData means the text is already in m_pFileData, as ReadWholeFile leaves it, and Bytes is
// then ignored. On failure the reader ends up closed, but a block from the caller is still the
// caller's to free.
bool tCSVFile::SetAndConvertData(unsigned char* pData, long Bytes)
{
    const bool bCallerData = pData != nullptr;
    if (bCallerData)
    {
        // Must come before the new pointer and bit are stored, since it releases the former text
        // and clears both.
        CloseFile();
        m_pFileData = pData;
        m_FileBytes = Bytes;
        m_Flags |= DONT_RELEASE_FILEDATA;
    }
    else if (m_pFileData == nullptr)
    {
        return false;
    }
    if (m_FileBytes < 0)
    {
        CloseFile();
        return false;
    }

    delete[] m_pLineBuf;
    delete[] m_pFields;
    m_pLineBuf = ZQNEW(tZODov::NORMAL) uint16_t[LINE_BUFFER];
    m_pFields = ZQNEW(tZODov::NORMAL) tField[MAX_FIELDS]();
    if (m_pLineBuf == nullptr || m_pFields == nullptr || !Convert(bCallerData))
    {
        CloseFile();
        return false;
    }
    // Skips the mark, which is in place after either path through Convert.
    m_FileOffset = 2;
    m_LineNum = 0;
    m_NumFields = 0;
    m_NumPopulatedFields = 0;
    return true;
}

// UTF-16 text keeps its place (an odd last byte is no part of any character); 8-bit text is widened behind the
// mark into a new block.
bool tCSVFile::Convert(bool bCallerData)
{
    if (m_FileBytes >= 2)
    {
        const uint16_t first = Unit(0);
        if (first == MARK)
            return true;
        if (first == MARK_SWAPPED)
        {
            // Starts at 0 so that the mark is swapped too and the block then reads as machine
            // order.
            for (long at = 0; at + 1 < m_FileBytes; at += 2)
            {
                const unsigned char t = m_pFileData[at];
                m_pFileData[at] = m_pFileData[at + 1];
                m_pFileData[at + 1] = t;
            }
            return true;
        }
    }

    // Keeps the widened size within the int32_t that the claim takes: the largest size let
    // through, 1073741822, gives 2147483646.
    if (m_FileBytes > (INT32_MAX - 2) / 2)
    {
        ZQASSERT(false, "tCSVFile file conversion failed");
        return false;
    }
    if (bCallerData && !(m_Flags & DONT_RELEASE_FILEDATA))
        ZQASSERT(false, "DONT_RELEASE_FILEDATA should be set");
    // Two bytes for the mark and two for each byte of text: "a,b" takes 8, and empty text becomes
    // the mark alone.
    const long wideBytes = m_FileBytes * 2 + 2;
    unsigned char* pWide = static_cast<unsigned char*>(ZQCLAIM(static_cast<int32_t>(wideBytes), tZODov::NORMAL));
    if (pWide == nullptr)
    {
        ZQASSERT(false, "tCSVFile file conversion failed");
        return false;
    }
    std::memcpy(pWide, &MARK, 2);
    for (long i = 0; i < m_FileBytes; ++i)
    {
        const uint16_t c = m_pFileData[i];
        std::memcpy(pWide + 2 + 2 * i, &c, 2);
    }
    // Has to follow the copy, which reads from the old block. It also clears the ownership bit, so
    // the reader will release the new block.
    ReleaseText();
    m_pFileData = pWide;
    m_FileBytes = wideBytes;
    return true;
}

// A blank line still counts and returns true, with no fields. The counts are reset first, so after
// the end of the text GetField fails for every index.
bool tCSVFile::ReadSingleLine()
{
    m_NumFields = 0;
    m_NumPopulatedFields = 0;
    const long end = m_FileBytes & ~1L; // an odd last byte holds no character
    if (m_pFileData == nullptr || m_pLineBuf == nullptr || m_FileOffset >= end)
        return false;

    long length = 0;
    [[maybe_unused]] bool bTruncated = false;
    while (m_FileOffset < end)
    {
        const uint16_t c = Unit(m_FileOffset);
        m_FileOffset += 2;
        if (c == '\n')
            break;
        if (c == '\r' && m_FileOffset < end)
        {
            if (Unit(m_FileOffset) == '\n')
                m_FileOffset += 2;
            break;
        }
        // The last place is kept for the terminating zero. Characters that do not fit are still
        // consumed, so the next call starts on the next line.
        if (length < m_LineBufSize - 1)
            m_pLineBuf[length++] = c;
        else
            bTruncated = true;
    }
    m_pLineBuf[length] = 0;
    ++m_LineNum;
    ZQASSERT(!bTruncated, "tCSVFile::ReadLine - Truncating line due to size of line buffer");

    long pos = 0;
    while (pos < length && m_NumFields < m_MaxNumFields)
    {
        while (pos < length && (m_pLineBuf[pos] == ' ' || m_pLineBuf[pos] == '\t'))
            ++pos;
        const long start = pos;
        long stop = pos;
        if (stop < length && m_pLineBuf[stop] == '"')
        {
            // Up to a comma directly after a double quote.
            ++stop;
            while (stop < length && !(m_pLineBuf[stop] == ',' && m_pLineBuf[stop - 1] == '"'))
                ++stop;
        }
        else
        {
            while (stop < length && m_pLineBuf[stop] != ',')
                ++stop;
        }

        long fieldStart = start;
        long fieldLength = stop - start;
        // Counted before quotes are stripped, so "" is a populated field although its stored
        // length becomes 0.
        if (fieldLength > 0)
            ++m_NumPopulatedFields;
        if ((m_Flags & STRIP_QUOTES) && fieldLength >= 2 && m_pLineBuf[fieldStart] == '"' &&
            m_pLineBuf[fieldStart + fieldLength - 1] == '"')
        {
            ++fieldStart;
            fieldLength -= 2;
        }
        // With STRIP_QUOTES, the line "a,b",c is stored as {1, 3} and {6, 1}.
        m_pFields[m_NumFields++] = {static_cast<int16_t>(fieldStart), static_cast<int16_t>(fieldLength)};

        if (stop >= length)
            break;
        pos = stop + 1; // past the comma
        if (pos == length && m_NumFields < m_MaxNumFields)
            m_pFields[m_NumFields++] = {static_cast<int16_t>(pos), 0};
    }
    return true;
}

bool tCSVFile::ReadLine()
{
    while (ReadSingleLine())
    {
        if (m_NumPopulatedFields == 0)
            continue;
        // Some field is populated here, but the first may be empty, as in ",x", so its length is
        // checked before its first character.
        if ((m_Flags & SKIP_COMMENTS) && m_pFields[0].m_Length > 0 && m_pLineBuf[m_pFields[0].m_Offset] == '#')
            continue;
        return true;
    }
    return false;
}

bool tCSVFile::GetField(long Index, char* pString, long BufSize)
{
    if (Index < 0 || Index >= m_NumFields || pString == nullptr || BufSize < 1)
        return false;
    const tField& field = m_pFields[Index];
    if (field.m_Length == 0)
    {
        pString[0] = 0;
        return true;
    }
    // Fields in the line buffer are not zero-terminated, so the field is copied out and terminated
    // here; at most LINE_BUFFER - 1 characters leave room for the zero.
    uint16_t text[LINE_BUFFER];
    std::memcpy(text, m_pLineBuf + field.m_Offset, static_cast<size_t>(field.m_Length) * 2);
    text[field.m_Length] = 0;
    ZQFont_EncodeString(reinterpret_cast<unsigned char*>(pString), text, BufSize);
    return true;
}

// "12abc" gives 12 and an empty field gives false; *pValue is written only on success.
bool tCSVFile::GetInt(long Index, int32_t* pValue)
{
    char text[64];
    if (pValue == nullptr || !GetField(Index, text, sizeof text))
        return false;
    // As "%d" reads: blanks, a sign, then digits; a number that does not fit 32 bits is none.
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-')
        bNegative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        // Stops a long run of digits before int64_t can overflow. The limit is one above INT32_MAX
        // so that -2147483648 gets through; +2147483648 is turned down by the final check.
        if (value > static_cast<int64_t>(INT32_MAX) + 1)
            return false;
    }
    if (bNegative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    *pValue = static_cast<int32_t>(value);
    return true;
}
