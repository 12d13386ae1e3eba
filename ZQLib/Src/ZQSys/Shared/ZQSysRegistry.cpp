// The registry file: a text in the style of an exported registry, read once at start-up into one block that
// holds the entry table followed by every name and value.
#include "ZQSys/Shared/ZQSysCompare.h"
#include "ZQSys/ZQSys.h"

#include "Platform/OS/OS.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQDebug/ZQDebugReport.h"
#include "ZQFile/ZQFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int32_t kMaxEntries = 256;
constexpr long kSpareBytes = 64;
constexpr char kEndSentinel[] = "\r\nendoffile\r\n";
const char* const kDefaultName = "ZQ.reg";

// An entry while the file is read; the data points into the text.
struct tWorkEntry
{
    char* pID;
    char* pData;
    long DataSize;
    uint32_t Int;
};

// Lines of the text, terminated in place. Any length is accepted.
class tLineReader
{
  public:
    tLineReader(char* text, char* end) : m_p(text), m_pEnd(end) {}

    // The next line: runs of carriage returns, line feeds and zero bytes are skipped; zero bytes inside a line
    // are dropped. Null at the end of the text.
    char* Next()
    {
        while (m_p < m_pEnd && (*m_p == '\r' || *m_p == '\n' || *m_p == '\0'))
            ++m_p;
        if (m_p >= m_pEnd)
            return nullptr;
        char* line = m_p;
        char* out = m_p;
        while (m_p < m_pEnd && *m_p != '\r' && *m_p != '\n')
        {
            if (*m_p != '\0')
                *out++ = *m_p;
            ++m_p;
        }
        // The text ends with the sentinel's line break, so the terminator always lands inside the text.
        *out = '\0';
        if (m_p < m_pEnd)
            ++m_p;
        return line;
    }

  private:
    char* m_p;
    char* m_pEnd;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "hex:" bytes: two-digit pairs, one every 3 characters; a '\' where the next pair would start continues the
// value on the next line after its leading spaces and tabs. The bytes are written over the text from out on
// (each byte consumes at least two characters, so the writing never overtakes the reading).
long ReadHexBytes(char* p, char* out, tLineReader& lines)
{
    long count = 0;
    for (;;)
    {
        if (*p == '\\')
        {
            p = lines.Next();
            if (!p)
                break;
            while (*p == ' ' || *p == '\t')
                ++p;
            continue;
        }
        const int hi = HexDigit(p[0]);
        const int lo = hi < 0 ? -1 : HexDigit(p[1]);
        if (lo < 0)
            break;
        out[count++] = static_cast<char>(hi * 16 + lo);
        p += 2;
        if (*p == '\0')
            break;
        ++p; // the separator
    }
    return count;
}

// A "dword:" or "dec:" value that holds no number is read as 0, as the console's reader did, but not silently: a
// setting the player wrote wrongly would otherwise just not take effect.
void CheckNumber(const tWorkEntry& entry, const char* pNumber, const char* pEnd, const char* pKind)
{
    if (pEnd == pNumber)
        ZQREPORTF(("4@;Registry entry '%s': \"%s\" is not a number after %s, so it is read as 0", entry.pID,
                   pNumber, pKind));
}

void ReadValue(char* rest, tWorkEntry& entry, tLineReader& lines)
{
    if (char* quote = std::strchr(rest, '"'))
    {
        char* start = quote + 1;
        if (char* close = std::strchr(start, '"'))
            *close = '\0';
        entry.pData = start;
        entry.DataSize = static_cast<long>(std::strlen(start)) + 1;
    }
    else if (char* dword = std::strstr(rest, "dword:"))
    {
        char* end = nullptr;
        entry.Int = static_cast<uint32_t>(std::strtoull(dword + 6, &end, 16));
        CheckNumber(entry, dword + 6, end, "dword:");
    }
    else if (char* dec = std::strstr(rest, "dec:"))
    {
        char* end = nullptr;
        entry.Int = static_cast<uint32_t>(static_cast<int32_t>(std::strtoll(dec + 4, &end, 10)));
        CheckNumber(entry, dec + 4, end, "dec:");
    }
    else if (char* hex = std::strstr(rest, "hex:"))
    {
        entry.pData = hex;
        const long bytes = ReadHexBytes(hex + 4, hex, lines);
        hex[bytes] = '\0';
        entry.DataSize = bytes + 1; // the bytes and a terminator
    }
}

void WarnTooManyEntries()
{
#if ZQ_DEVTOOLS
    ZQASSERTL(false, ASSERT_WARNING, "Too many registry entries");
#else
    OSReport("Too many registry entries\n");
#endif
}
} // namespace

tZQSys_Registry* ZQSys_ReadConfig(int32_t& count, const char* name)
{
    count = 0;
    const bool defaultName = name == nullptr;
    if (defaultName)
        name = kDefaultName;

    // Any name, a memory file's ("*" and the key the program registered it under) as well, is read through the
    // file systems into a block with room for the end sentinel.
    void* buffer = nullptr;
    const long size = ZQFile_ReadAll(name, tZODov::NORMAL | tZODov::TOP, &buffer, kSpareBytes);
    char* text = static_cast<char*>(buffer);
    if (!text)
    {
        if (name[0] == '*')
            ZQASSERT(false, "7;Memory file not formatted correctly");
        else if (defaultName)
            ZQASSERTF(false, ("Couldn't read %s", name));
        return nullptr;
    }
    std::memcpy(text + size, kEndSentinel, sizeof kEndSentinel);
    char* const end = text + size + sizeof kEndSentinel - 1;

    tWorkEntry* work = static_cast<tWorkEntry*>(ZQCLAIM(
        static_cast<int32_t>(kMaxEntries * static_cast<long>(sizeof(tWorkEntry))), tZODov::NORMAL | tZODov::TOP));
    int32_t used = 0;
    bool warned = false;
    tLineReader lines(text, end);
    while (char* line = lines.Next())
    {
        if (std::strncmp(line, "endoffile", 9) == 0)
            break;
        char* open = std::strchr(line, '"');
        if (!open)
            continue;
        if (used >= kMaxEntries)
        {
            if (!warned)
                WarnTooManyEntries();
            warned = true;
            continue;
        }
        tWorkEntry& entry = work[used++];
        entry = tWorkEntry{open + 1, nullptr, 0, 0};
        char* close = std::strchr(open + 1, '"');
        if (!close)
            continue; // the name runs to the end of the line and has no value
        *close = '\0';
        ReadValue(close + 1, entry, lines);
    }

    // Pack the table, the names and the data into one block.
    long total = used * static_cast<long>(sizeof(tZQSys_Registry));
    for (int32_t i = 0; i < used; ++i)
        total += static_cast<long>(std::strlen(work[i].pID)) + 1 + work[i].DataSize;
    tZQSys_Registry* table = static_cast<tZQSys_Registry*>(ZQCLAIM(static_cast<int32_t>(total), tZODov::NORMAL));
    char* store = reinterpret_cast<char*>(table + used);
    for (int32_t i = 0; i < used; ++i)
    {
        const size_t nameSize = std::strlen(work[i].pID) + 1;
        std::memcpy(store, work[i].pID, nameSize);
        table[i].pID = store;
        store += nameSize;
        table[i].pData = nullptr;
        table[i].Int = work[i].Int;
        if (work[i].pData)
        {
            std::memcpy(store, work[i].pData, static_cast<size_t>(work[i].DataSize));
            table[i].pData = store;
            table[i].Int = 0;
            store += work[i].DataSize;
        }
    }
    tZODov::Release(text);
    tZODov::Release(work);
    count = used;
    return table;
}

const char* ZQSys_GetRegString(const char* name, const char* defaultValue)
{
    for (int32_t i = 0; i < __ZQSys.NumRegs && __ZQSys.pRegistry; ++i)
        if (ZQSys_SameIgnoringCase(__ZQSys.pRegistry[i].pID, name))
            return __ZQSys.pRegistry[i].pData;
    return defaultValue;
}

uint32_t ZQSys_GetRegInt(const char* name, uint32_t defaultValue)
{
    for (int32_t i = 0; i < __ZQSys.NumRegs && __ZQSys.pRegistry; ++i)
        if (ZQSys_SameIgnoringCase(__ZQSys.pRegistry[i].pID, name))
            return __ZQSys.pRegistry[i].Int;
    return defaultValue;
}
