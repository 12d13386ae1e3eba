// Reads a comma-separated text file one line at a time and hands out its fields as strings of the engine's text
// encoding, or as integers. The text may be UTF-16 with either byte-order mark, or 8-bit (each byte a character).
//
// Fields: spaces and tabs before a field are skipped; a field that starts with a double quote runs to a comma that
// directly follows a double quote (so it may hold commas), any other to the next comma; a comma ending the line
// adds an empty field. At most MAX_FIELDS fields per line; a line keeps at most LINE_BUFFER - 1 characters.
#pragma once

#include <cstdint>

class tCSVFile
{
  public:
    enum : unsigned long
    {
        STRIP_QUOTES = 1,                    // a field of at least two characters in double quotes loses them
        SKIP_COMMENTS = 4,                   // ReadLine passes over lines whose first field starts with '#'
        DONT_RELEASE_FILEDATA = 0x80000000u, // the text belongs to the caller
    };

    static constexpr long LINE_BUFFER = 2048;
    static constexpr long MAX_FIELDS = 64;

    explicit tCSVFile(unsigned long Flags);
    tCSVFile(const tCSVFile&) = delete;
    tCSVFile& operator=(const tCSVFile&) = delete;
    ~tCSVFile();

    // Reads the whole file through the file-system chain; false (with a report naming it) when it cannot be read.
    bool ReadWholeFile(const char* pFilename);
    // Takes the caller's text, which must stay valid until CloseFile; UTF-16 text with the mark of the other byte
    // order is swapped in place, 8-bit text is widened into a block of the reader's own.
    bool SetAndConvertData(unsigned char* pData, long Bytes);
    // The next line with at least one non-empty field (and, with SKIP_COMMENTS, no '#' starting its first field);
    // false at the end of the text.
    bool ReadLine();
    // The field in the engine's text encoding, cut to the buffer; false for an index outside the current line.
    bool GetField(long Index, char* pString, long BufSize);
    // The number at the start of the field; false when there is none or it does not fit 32 bits.
    bool GetInt(long Index, int32_t* pValue);
    void CloseFile();

    long GetNumFields() const { return m_NumFields; }
    long GetNumPopulatedFields() const { return m_NumPopulatedFields; }
    long GetLineNum() const { return m_LineNum; }

  private:
    struct tField
    {
        int16_t m_Offset;
        int16_t m_Length;
    };

    bool ReadSingleLine();
    bool Convert(bool bCallerData);
    uint16_t Unit(long ByteOffset) const;
    void ReleaseText();

    unsigned long m_Flags;
    // 16-bit characters in machine order after the mark 0xFEFF; read through Unit, as caller data need not be
    // aligned.
    unsigned char* m_pFileData;
    long m_FileBytes;
    long m_FileOffset;
    long m_LineNum;
    long m_NumFields;
    long m_NumPopulatedFields;
    uint16_t* m_pLineBuf;
    tField* m_pFields;
    long m_LineBufSize;
    long m_MaxNumFields;
};
