/*
 * Loads tables of messages keyed by text IDs, looks texts up and fills arguments into them.
 * LoadMessages picks a loader by file name: the .dat path hands the file to m_StringTableBin,
 * while the other two fill one text block, m_pText, and an array of pointers into it,
 * m_ppMessageIDs. In that block a text follows its ID's NUL, so one pointer finds both. Lookup
 * asks the binary table first and otherwise does a binary search, so the array must be sorted
 * after a load. Formatted messages are built in the static m_String, which the next formatting
 * call overwrites.
 */
#include "ZQText/ZQText.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQDebug/ZQDebugReport.h"
#include "ZQFile/ZQFile.h"
#include "ZQText/ZQFontEncode.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

char tZQText::m_String[tZQText::STRING_SIZE];

// The program's tables, built in this order at static initialisation.
const char* const* g_pCorvaneMSTextDevStrings = nullptr;
// Sizes of zero claim no text or ID memory here and set no limits, so a later load sizes its
// buffers to the file.
tZQText gZQText(0, 0);
tZQText gCorvaneMSText(0, 0);
tZQText_DevStrings gCorvaneMSTextDevStrings(g_pCorvaneMSTextDevStrings);

namespace
{
// Room for one old-format message, ID and encoded text together; ZQFont_EncodeString cuts a text
// that is longer.
constexpr long kStagingSize = 2048;

bool EndsWith(const char* name, const char* tail)
{
    // The length test comes first, so the pointer handed to strcmp cannot fall before the start of
    // name.
    const size_t length = std::strlen(name), tailLength = std::strlen(tail);
    return length >= tailLength && std::strcmp(name + length - tailLength, tail) == 0;
}

void* Claim(long size)
{
    // The heap takes a 32-bit size; a larger one is a failed claim, never a truncated one.
    if (size > INT32_MAX)
        return nullptr;
    return ZQCLAIM(static_cast<int32_t>(size), tZODov::NORMAL);
}

// Built byte by byte, so neither the host's byte order nor the alignment of p matters; 00 00 01 02
// gives 258.
uint32_t ReadBE32(const uint8_t* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Writes into the shared message buffer, never past its end; remembers whether anything was cut.
class tBoundedOut
{
  public:
    tBoundedOut(char* dest, long size) : m_pDest(dest), m_Size(size) {}
    void Put(char c)
    {
        // One byte is held back for the terminator: a size of 4 takes three characters and the
        // fourth sets m_bCut.
        if (m_Used + 1 < m_Size)
            m_pDest[m_Used++] = c;
        else
            m_bCut = true;
    }
    void Put(const char* text)
    {
        while (*text)
            Put(*text++);
    }
    // Terminates the text; a cut text ends at the last whole character of the multi-byte encoding.
    void Finish()
    {
        long end = m_Used;
        if (m_bCut)
        {
            // The walk starts at the front because a byte's role depends on the bytes before it.
            // With 'a' 'b' E9 stored and 41 cut off, the walk stops at E9, whose second byte is
            // missing, and end stays 2.
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(m_pDest);
            long i = 0;
            end = 0;
            while (i < m_Used)
            {
                long length = 1;
                if (bytes[i] >= 0x80)
                {
                    if (i + 1 >= m_Used)
                        break;
                    // As in ZQFont_DecodeChar, the second byte decides: top bits 01 mean two
                    // bytes, a set top bit counts as three here.
                    length = (bytes[i + 1] & 0xC0) == 0x40 ? 2 : (bytes[i + 1] & 0x80) ? 3 : 1;
                }
                if (i + length > m_Used)
                    break;
                i += length;
                end = i;
            }
        }
        m_pDest[end] = '\0';
    }

  private:
    char* m_pDest;
    long m_Size;
    long m_Used = 0;
    bool m_bCut = false;
};

// Reads the first count bytes of a file through the file systems; false unless all of them were read.
bool ReadFileStart(const char* pName, void* pDest, long count)
{
    const unsigned long file = ZQFile_Open(pName);
    if (!file)
        return false;
    const bool bRead = ZQFile_ReadBytes(file, pDest, count) == count;
    ZQFile_Close(file);
    return bRead;
}
} // namespace

tZQText::tZQText(const char* pName)
    : m_NoOfMessages(0), m_MaxMessages(0), m_MaxSize(0), m_pText(nullptr), m_ppMessageIDs(nullptr)
{
    if (pName)
        LoadMessages(pName);
}

tZQText::tZQText(long MaxSize, long MaxMessages)
    : m_NoOfMessages(0), m_MaxMessages(0), m_MaxSize(0), m_pText(nullptr), m_ppMessageIDs(nullptr)
{
    ClaimMessages(MaxSize, MaxMessages, false);
}

tZQText::~tZQText()
{
    ReleaseMessages();
}

// Sizes above zero become fixed limits that later loads keep to; zero or less means no limit. For
// the text tables the old blocks are released first, so messages already loaded are gone even if
// the claim fails. With UsingBinFile only the binary table is touched.
bool tZQText::ClaimMessages(long MaxSize, long MaxMessages, bool UsingBinFile)
{
    if (UsingBinFile)
    {
        ZQASSERT(!m_pText, ".txt string table data has been allocated before calling ClaimMessages with "
                           "UsingBinFile set to true");
        return m_StringTableBin.ClaimMessages(MaxSize);
    }
    tZODov::Release(m_pText);
    tZODov::Release(m_ppMessageIDs);
    m_pText = nullptr;
    m_ppMessageIDs = nullptr;
    m_MaxSize = MaxSize > 0 ? static_cast<int32_t>(MaxSize) : 0;
    m_MaxMessages = MaxMessages > 0 ? static_cast<int32_t>(MaxMessages) : 0;
    m_NoOfMessages = 0;
    // One byte beyond the size for the second terminator (see LoadTXT).
    if (m_MaxSize > 0)
        m_pText = static_cast<char*>(Claim(m_MaxSize + 1L));
    // The extra slot holds the null that closes the list after the last ID.
    if (m_MaxMessages > 0)
        m_ppMessageIDs = static_cast<char**>(Claim((m_MaxMessages + 1L) * static_cast<long>(sizeof(char*))));
    // Both blocks or neither: a half-made table is released before reporting failure, though the
    // limits stay set for a later load to try again.
    if ((m_MaxSize > 0 && !m_pText) || (m_MaxMessages > 0 && !m_ppMessageIDs))
    {
        tZODov::Release(m_pText);
        tZODov::Release(m_ppMessageIDs);
        m_pText = nullptr;
        m_ppMessageIDs = nullptr;
        return false;
    }
    return true;
}

// m_MaxSize and m_MaxMessages are left as they are, so a fixed-size table stays fixed-size for its
// next load.
void tZQText::ReleaseMessages()
{
    m_StringTableBin.ReleaseMessages();
    tZODov::Release(m_pText);
    tZODov::Release(m_ppMessageIDs);
    m_pText = nullptr;
    m_ppMessageIDs = nullptr;
    m_NoOfMessages = 0;
}

void tZQText::FailLoad()
{
    ReleaseMessages();
}

// The ending decides first. A name without .dat or .txt is tried as an old-format file under
// exactly that name; if that has no bytes or no size, LoadTXT looks for the name with .txt added.
bool tZQText::LoadMessages(const char* pName)
{
    if (!pName)
        return false;
    if (std::strlen(pName) > 4)
    {
        if (EndsWith(pName, ".dat"))
            return LoadDAT(pName);
        if (EndsWith(pName, ".txt"))
            return LoadTXT(pName);
    }
    const long size = ZQFile_GetSize(pName);
    if (size > 0)
        return LoadOldFormat(pName, size);
    return LoadTXT(pName);
}

bool tZQText::LoadDAT(const char* Path)
{
    ZQASSERT(!m_pText, ".txt string table data has been allocated before loading a .dat string table file");
    return m_StringTableBin.Load(Path);
}

// The ID table holds one pointer per message and a null; a table of fixed size is kept, any other is claimed for
// this load.
bool tZQText::ClaimIDTable(int32_t messages)
{
    // A fixed table may have been released by an earlier failed load, so it is claimed again when
    // missing. It is sized by the limit, not by messages, which the loaders have already cut to
    // that limit.
    if (m_MaxMessages > 0)
    {
        if (!m_ppMessageIDs)
            m_ppMessageIDs = static_cast<char**>(Claim((m_MaxMessages + 1L) * static_cast<long>(sizeof(char*))));
    }
    else
    {
        tZODov::Release(m_ppMessageIDs);
        m_ppMessageIDs = static_cast<char**>(Claim((messages + 1L) * static_cast<long>(sizeof(char*))));
    }
    if (!m_ppMessageIDs)
    {
        ZQASSERT(false, "No room to create look up table.");
        return false;
    }
    return true;
}

bool tZQText::LoadTXT(const char* pName)
{
    std::string name = pName ? pName : "";
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".txt") != 0)
        name += ".txt";

    const long fileSize = ZQFile_GetSize(name.c_str());
    // A 10-byte file gives size 11, in a block of at least 12 bytes with NULs at 10 and 11.
    long size = fileSize + 1; // room for a terminating NUL
    if (fileSize < 0)
    {
        ZQASSERTF(false, ("Message file '%s' does not exist or zero length", name.c_str()));
        return false;
    }
    // Every text buffer has one byte more than its size: the text of an ID that ends the file is the empty string
    // behind it, not whatever follows the buffer.
    if (m_MaxSize > 0)
    {
        if (size > m_MaxSize)
        {
            ZQASSERTF(false, ("1;Warning - Message file truncated from %d to %d bytes.", static_cast<int>(size),
                              static_cast<int>(m_MaxSize)));
            size = m_MaxSize;
        }
        // The binary table has to go, because MessageLookUp prefers it whenever it is loaded and
        // would hide the new text.
        m_StringTableBin.ReleaseMessages();
        tZODov::Release(m_pText);
        m_pText = static_cast<char*>(Claim(m_MaxSize + 1L));
        m_NoOfMessages = 0;
    }
    else
    {
        ReleaseMessages();
        m_pText = static_cast<char*>(Claim(size + 1));
    }
    if (!m_pText)
    {
        ZQASSERT(false, "No room to load messages");
        return false;
    }
    // Reads size - 1 bytes, the whole file or what the limit allows, which keeps the last counted
    // byte for the NUL.
    if (!ReadFileStart(name.c_str(), m_pText, size - 1))
    {
        ZQASSERTF(false, ("Failed to load data from text file '%s'", name.c_str()));
        FailLoad();
        return false;
    }
    m_pText[size - 1] = '\0';
    m_pText[size] = '\0';

    // First pass: an upper bound of the message count. A file without a NUL byte of its own is 8-bit text to
    // re-encode; any NUL in it makes it a table of entries, whose last entry may end at the end of the file.
    enum
    {
        OUTSIDE,
        INSIDE
    } state = OUTSIDE;
    const bool convert = std::memchr(m_pText, 0, static_cast<size_t>(size - 1)) == nullptr;
    // For the file bytes A:x NUL B NUL y NUL the count goes up at the colon, at the NUL after B
    // and at the added final NUL: 3, although the second pass finds two IDs. The surplus only
    // costs table slots.
    long messages = 0;
    for (long i = 0; i < size; ++i)
    {
        const char c = m_pText[i];
        if (state == OUTSIDE)
        {
            if (c == '#')
                state = INSIDE;
            else if (c == ':' || c == '\0')
            {
                state = INSIDE;
                ++messages;
            }
        }
        else if (c == '\0')
            state = OUTSIDE;
    }
    if (convert)
    {
        // A character takes two bytes at most, so the encoder's early stop is not reached. For a
        // 10-byte file size is 11 and the buffer 22: the encoder stops at 19 bytes used, and
        // before the tenth character at most 18 are.
        char* encoded = static_cast<char*>(Claim(2 * size + 1));
        if (!encoded)
        {
            ZQASSERT(false, "No room to load messages");
            FailLoad();
            return false;
        }
        // The result counts the terminator, so size keeps its meaning: a NUL at size - 1 and,
        // after the next line, another at size.
        size = ZQFont_EncodeStringHIGHASCII(reinterpret_cast<unsigned char*>(encoded),
                                            reinterpret_cast<const unsigned char*>(m_pText), 2 * size);
        encoded[size] = '\0';
        tZODov::Release(m_pText);
        m_pText = encoded;
    }

    if (m_MaxMessages > 0 && messages > m_MaxMessages)
    {
        ZQASSERTF(false, ("1;Warning - Message file truncated from %d to %d messages.", static_cast<int>(messages),
                          static_cast<int>(m_MaxMessages)));
        messages = m_MaxMessages;
    }
    if (!ClaimIDTable(static_cast<int32_t>(messages)))
    {
        FailLoad();
        return false;
    }

    // Second pass: record each ID and terminate it; its text follows its NUL.
    int32_t found = 0;
    int state2 = 0; // 0 between entries, 1 in an ID, 2 in a text or comment
    // With A:x NUL B NUL y NUL, the colon is overwritten by a NUL, which gives ID "A" with text
    // "x"; B already ends in one and gets text "y". The test against messages keeps found inside
    // the table and leaves the slot for the closing null.
    for (long i = 0; i < size && found < messages; ++i)
    {
        char& c = m_pText[i];
        if (state2 == 0)
        {
            if (c == '#')
                state2 = 2;
            else if (c != '\0')
            {
                m_ppMessageIDs[found] = &c;
                state2 = 1;
            }
        }
        else if (state2 == 1)
        {
            if (c == ':' || c == '\0')
            {
                c = '\0';
                ++found;
                state2 = 2;
            }
        }
        else if (c == '\0')
            state2 = 0;
    }
    m_NoOfMessages = found;
    m_ppMessageIDs[found] = nullptr;
    SortIDs();
    return true;
}

// Byte 0 of the file fixes where the big-endian message count stands, and 16-byte records follow
// it: a 12-byte field with a NUL-terminated ID, then a 4-byte offset to big-endian 16-bit text. A
// first byte of 2 puts the count at 20 and the records at 24. Positions are checked against the
// file size before they are read.
bool tZQText::LoadOldFormat(const char* pName, long fileSize)
{
    if (fileSize <= 0)
    {
        ZQASSERTF(false, ("Message file '%s' not exist or of zero length", pName));
        return false;
    }
    // The file is read into a block of its own and the messages are built in the text buffer, so the records are
    // never overwritten while they are read.
    std::vector<uint8_t> file(static_cast<size_t>(fileSize));
    if (!ReadFileStart(pName, file.data(), fileSize))
    {
        ZQASSERTF(false, ("Failed to load data from text file '%s'", pName));
        FailLoad();
        return false;
    }
    long bufferSize = fileSize;
    if (m_MaxSize > 0)
    {
        if (fileSize > m_MaxSize)
            ZQASSERTF(false, ("1;Warning - Message file truncated from %d to %d bytes.", static_cast<int>(fileSize),
                              static_cast<int>(m_MaxSize)));
        bufferSize = m_MaxSize;
        m_StringTableBin.ReleaseMessages();
        tZODov::Release(m_pText);
        m_pText = nullptr;
        m_NoOfMessages = 0;
    }
    else
        ReleaseMessages();

    const long countAt = (static_cast<long>(file[0]) + 3) * 4;
    const long recordsAt = countAt + 4;
    if (recordsAt > fileSize)
    {
        ZQREPORTF(("Message file '%s' refused: its message count lies outside the file", pName));
        FailLoad();
        return false;
    }
    const uint32_t count = ReadBE32(&file[static_cast<size_t>(countAt)]);
    // Dividing the space left, rather than multiplying the count, cannot overflow on a huge count.
    // With 100 bytes and records at 24, (100 - 24) / 16 allows 4 messages.
    if (count > static_cast<uint32_t>((fileSize - recordsAt) / 16))
    {
        ZQREPORTF(("Message file '%s' refused: its %u messages do not fit the file", pName, count));
        FailLoad();
        return false;
    }
    long messages = static_cast<long>(count);
    if (m_MaxMessages > 0 && messages > m_MaxMessages)
    {
        ZQASSERTF(false, ("1;Warning - Message file truncated from %d to %d messages.", static_cast<int>(messages),
                          static_cast<int>(m_MaxMessages)));
        messages = m_MaxMessages;
    }

    m_pText = static_cast<char*>(Claim(bufferSize + 1));
    if (!m_pText)
    {
        ZQASSERT(false, "No room to load messages");
        FailLoad();
        return false;
    }
    if (!ClaimIDTable(static_cast<int32_t>(messages)))
    {
        FailLoad();
        return false;
    }

    char staging[kStagingSize];
    std::vector<uint16_t> characters;
    long used = 0;
    int32_t read = 0;
    for (long r = 0; r < messages; ++r)
    {
        const long record = recordsAt + 16 * r;
        const uint8_t* id = &file[static_cast<size_t>(record)];
        const void* idEnd = std::memchr(id, 0, 12);
        const long offsetAt = record + 12;
        // The offset is signed and counts from its own position, not from the start of the file.
        // Record 1 of a table at 24 lies at 40 and its offset at 52, so a value of 12 puts the
        // text at 64.
        const long textAt = offsetAt + static_cast<int32_t>(ReadBE32(&file[static_cast<size_t>(offsetAt)]));
        characters.clear();
        bool terminated = false;
        // Both bytes of a character must lie inside the file; a negative start or a text that runs
        // off the end leaves terminated false.
        for (long at = textAt; at >= 0 && at + 1 < fileSize; at += 2)
        {
            const uint16_t c =
                static_cast<uint16_t>((file[static_cast<size_t>(at)] << 8) | file[static_cast<size_t>(at + 1)]);
            characters.push_back(c);
            if (c == 0)
            {
                terminated = true;
                break;
            }
        }
        // One bad record refuses the whole file and releases what was built, so no partial table
        // remains.
        if (!idEnd || !terminated)
        {
            ZQREPORTF(("Message file '%s' refused: message %ld %s", pName, r,
                       idEnd ? "has its text outside the file" : "has an ID without terminator"));
            FailLoad();
            return false;
        }
        const long idLength = static_cast<const uint8_t*>(idEnd) - id;
        std::memcpy(staging, id, static_cast<size_t>(idLength) + 1);
        // The ID is at most 11 characters plus its NUL, which leaves 2036 bytes or more for the
        // text. The returned length includes the text's NUL, so staged covers both strings.
        const long textBytes = ZQFont_EncodeString(reinterpret_cast<unsigned char*>(staging + idLength + 1),
                                                   characters.data(), kStagingSize - idLength - 1);
        const long staged = idLength + 1 + textBytes;
        // A message that does not fit ends the load, which still succeeds with the messages placed
        // so far. Nothing of this one has reached m_pText yet, thanks to the staging buffer.
        if (staged > bufferSize - used)
            break;
        std::memcpy(m_pText + used, staging, static_cast<size_t>(staged));
        m_ppMessageIDs[read++] = m_pText + used;
        used += staged;
    }
    // In bounds even when used equals bufferSize, since the block was claimed one byte larger.
    m_pText[used] = '\0';
    m_NoOfMessages = read;
    m_ppMessageIDs[read] = nullptr;
    SortIDs();
    return true;
}

// Swaps neighbours until a pass changes nothing, in the strcmp order that MessageLookUp searches
// by. The comparison must stay strict: swapping equal IDs would keep the loop running forever on
// duplicates.
void tZQText::SortIDs()
{
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (int32_t i = 0; i + 1 < m_NoOfMessages; ++i)
            if (std::strcmp(m_ppMessageIDs[i], m_ppMessageIDs[i + 1]) > 0)
            {
                char* swap = m_ppMessageIDs[i];
                m_ppMessageIDs[i] = m_ppMessageIDs[i + 1];
                m_ppMessageIDs[i + 1] = swap;
                swapped = true;
            }
    }
}

// An unknown ID, or a table without messages, gives back the caller's own pointer, so the ID
// itself shows as the text. A text found in m_pText belongs to the table and is valid only until
// that block is released or replaced. An empty text there comes back as a single space.
const char* tZQText::MessageLookUp(const char* MessageID) const
{
    if (!MessageID)
    {
        ZQASSERT(false, "tZQText::MessageLookUp Called with NULL MessageID\nDont just ignore this message either !");
        return "NULL POINTER in tZQText::MessageLookUp";
    }
    if (m_StringTableBin.IsLoaded())
    {
        const int32_t id = m_StringTableBin.GetStringID(MessageID);
        return id < 0 ? MessageID : MessageLookUp(id);
    }
    if (m_NoOfMessages == 0)
    {
        ZQASSERTF(false, ("m_NoOfMessages = 0, while looking up translation\n\"%s\"\nAre you trying to translate a "
                          "message before loading translations ?",
                          MessageID));
        return MessageID;
    }
    char* const* base = m_ppMessageIDs;
    int32_t n = m_NoOfMessages;
    while (n >= 1)
    {
        // Searching D among A B C D E: n is 5 and mid 2 hits C, so base moves to D with n = 2; mid
        // 1 hits E, so n becomes 1; mid 0 hits D. The mid entry is left out on both sides, so n
        // shrinks with each step.
        const int32_t mid = n / 2;
        const int compare = std::strcmp(base[mid], MessageID);
        if (compare == 0)
        {
            const char* text = base[mid] + std::strlen(base[mid]) + 1;
            if (*text == '\0')
            {
                ZQASSERT(false, "Empty string hack for Beta, TO BE REMOVED!!");
                return " ";
            }
            return text;
        }
        if (compare < 0)
        {
            base += mid + 1;
            n -= mid + 1;
        }
        else
            n = mid;
    }
    return MessageID;
}

// Numeric IDs exist only in the binary table; m_pText is not searched.
const char* tZQText::MessageLookUp(int32_t MessageID) const
{
    ZQASSERT(!m_pText, "Using numeric message ID, but .txt string table is loaded");
    return m_StringTableBin.MessageLookup(MessageID, 0);
}

int32_t tZQText::GetStringID(const char* pIDText) const
{
    ZQASSERT(!m_pText, ".txt string table data has been allocated - is this numeric ID lookup as intended?");
    return m_StringTableBin.GetStringID(pIDText);
}

// %0 to %9 insert a signed decimal, &0 to &9 a hexadecimal number and $0 to $9 a text; a doubled
// sign gives the sign itself. "Level %0 of $1" with 7 and "Foo" becomes "Level 7 of Foo". The
// result is the shared buffer, so a caller that needs it longer must copy it before the next call.
char* tZQText::MessageToStringArgs(const char* MessageID, const tZQTextArg* args, int32_t count) const
{
    const char* message = MessageLookUp(MessageID);
    if (!message)
        message = MessageID ? MessageID : "";
    tBoundedOut out(m_String, STRING_SIZE);
    for (long i = 0; message[i] != '\0';)
    {
        const char c = message[i];
        const char n = message[i + 1];
        if (c == '%' || c == '$' || c == '&')
        {
            if (n == c)
            {
                out.Put(c);
                i += 2;
                continue;
            }
            const int index = n - '0';
            // The order matters: args[index] is read only after the digit and the count have been
            // checked. A kind that does not match its sign, such as $0 for a number, is treated
            // like a missing argument.
            if (n >= '0' && n <= '9' && index < count && args[index].IsText() == (c == '$'))
            {
                // Large enough for the longest number, -2147483648, which takes 12 bytes with its
                // NUL.
                char number[16];
                if (c == '$')
                    out.Put(args[index].GetText() ? args[index].GetText() : "");
                else
                {
                    if (c == '%')
                        std::snprintf(number, sizeof number, "%d", static_cast<int32_t>(args[index].GetWord()));
                    else
                        std::snprintf(number, sizeof number, "%x", args[index].GetWord());
                    out.Put(number);
                }
                i += 2;
                continue;
            }
            out.Put(c); // a reference to nothing stays as it stands
            ++i;
            continue;
        }
        if (c == '\\')
        {
            // A backslash, a skipped byte and the byte that decides; at the very end they stay as they stand.
            if (n == '\0' || message[i + 2] == '\0')
            {
                out.Put(c);
                if (n != '\0')
                    out.Put(n);
                break;
            }
            // The middle byte plays no part, and a deciding byte other than n, t or backslash
            // drops all three without output.
            const char decide = message[i + 2];
            if (decide == 'n')
                out.Put('\n');
            else if (decide == 't')
                out.Put('\t');
            else if (decide == '\\')
                out.Put('\\');
            i += 3;
            continue;
        }
        out.Put(c);
        ++i;
    }
    out.Finish();
    return m_String;
}

// pArgKinds has one letter per argument: 's' reads a const char*, another letter an int. It must
// match what the caller passed, since va_arg with the wrong type is undefined. A null pArgKinds
// means no arguments, so references in the message stay as written.
char* tZQText::MessageToStringVA(const char* MessageID, const char* pArgKinds, va_list args) const
{
    // tZQTextArg has no empty state: every slot starts as the number 0.
    tZQTextArg list[MAX_ARGS] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    int32_t count = 0;
    // Stops at MAX_ARGS so list is never overrun; kinds beyond it are ignored.
    for (; pArgKinds && count < MAX_ARGS && pArgKinds[count] != '\0'; ++count)
    {
        if (pArgKinds[count] == 's')
            list[count] = tZQTextArg(va_arg(args, const char*));
        else
            list[count] = tZQTextArg(va_arg(args, int));
    }
    return MessageToStringArgs(MessageID, list, count);
}
