// Compiled ".dat" string tables and the developer strings that can follow a table's last string.
//
// File layout (little-endian): a 20-byte header {version 0 or 1, sub-version 0, textual-ID entry count (16 bits),
// contents version, string count, textual-ID table offset, data size}; then the data area: the string index (one
// 32-bit word per string: phrase count in bits 24-31, data offset from the end of the index in bits 0-23), the
// strings' data (for several phrases a table of 16-bit phrase offsets first), and the optional textual-ID table
// (entries of {32-bit text offset stored low half first, 16-bit string index} in version 1, {16-bit offset,
// string index} in version 0, sorted by text, followed by the ID texts). Phrase text is already in the engine's
// multi-byte encoding.
//
// Every count and offset is checked against the file before anything is converted; a table that does not fit its
// file is refused whole.
#pragma once

#include <cstdint>

class tZQText_DevStrings
{
  public:
    static constexpr int32_t MAX_PHRASES = 16;

    struct tStringPhrases
    {
        int32_t m_NumPhrases;
        char* m_pPhrases[MAX_PHRASES];
    };

    // The source is a list of phrase pointers: each string is a run of phrases ended by a null pointer; an empty
    // run (two nulls in a row) ends the list. A null list gives no strings.
    explicit tZQText_DevStrings(const char* const* pSrcText);
    ~tZQText_DevStrings();
    tZQText_DevStrings(const tZQText_DevStrings&) = delete;
    tZQText_DevStrings& operator=(const tZQText_DevStrings&) = delete;

    void Init(const char* const* pSrcText);
    // The phrase, or null for a string or phrase that does not exist.
    const char* MessageLookup(int32_t ID, int32_t PhraseIndex) const;
    int32_t GetNumStrings() const { return m_NumStrings; }

    // Phrase tags "#<digit><any><spaces><type name>#" become "#<digit>T<type value>F0#"; unknown types are dropped.
    static void Encode(char* pDest, const char* pSrc, long destSize);
    // Encode, then turn the line-break sequences (backslash + line feed, "//n", "/n", any case) into line feeds.
    static void ConvertString(char* pDest, const char* pSrc, long destSize);

  private:
    tStringPhrases* m_pStrings;
    int32_t m_NumStrings;
};

class tZQText_StringTable
{
  public:
    tZQText_StringTable();
    ~tZQText_StringTable();
    tZQText_StringTable(const tZQText_StringTable&) = delete;
    tZQText_StringTable& operator=(const tZQText_StringTable&) = delete;

    // Releases any loaded table, then reads and checks the file. False (with a report naming the file) leaves the
    // table empty.
    bool Load(const char* pFilename);
    void ReleaseMessages();
    bool ClaimMessages(long MaxSize);
    bool IsLoaded() const { return m_StringCount != 0; }

    // Phrase PhraseIndex of string ID; "" after a report for a string or phrase that does not exist.
    const char* MessageLookup(int32_t ID, int32_t PhraseIndex) const;
    // The string index of a textual ID, -1 when it is not in the table.
    int32_t GetStringID(const char* pIDText) const;
    // The ID text of textual-ID entry Index and its string index; null for an index outside the table.
    const char* GetIDText(int32_t Index, int32_t* pStringIndex) const;

    void SetDevStrings(tZQText_DevStrings* pDevStrings) { m_pDevStrings = pDevStrings; }
    uint32_t GetVersion() const { return m_Version; }
    uint16_t GetFileVersion() const { return m_FileVersion; }
    int32_t GetStringCount() const { return m_StringCount; }

  private:
    const uint8_t* EntryAt(int32_t index) const;
    const char* EntryText(int32_t index) const;

    uint32_t m_Version;
    int32_t m_StringCount;
    uint8_t* m_pData; // the file image 20 bytes in
    int32_t m_DataSize;
    uint32_t m_FETablesOffset;
    uint16_t m_FETableStringCount;
    uint16_t m_FileVersion;
    tZQText_DevStrings* m_pDevStrings;
};

extern tZQText_DevStrings gCorvaneMSTextDevStrings;
