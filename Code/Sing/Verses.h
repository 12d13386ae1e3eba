// A song's verse table, read from its header file ("%s.sgv", tSingEd::LoadHeader) once by the song catalogue: the
// named verses with their start times and lengths, the end of the song's short version and four start and end
// pairs for dance mixes. Times are milliseconds of song time; the file counts frames of 1/59.94 s.
//
// The table is read from the chunk "Vers" (a count, then per verse: an unused word, the name, the start frame,
// the length in frames and two unused words) and then the chunk "Book" after it (a count, then per entry: a name,
// a signed frame time, a type and an unused word; type 1 ends the short version, 2 starts a mix, 3 ends one).
#pragma once

class tZQAssetFile;

class tVerses
{
  public:
    static constexpr long MAX_MIX_PAIRS = 4;
    static constexpr long VERSE_NAME_SIZE = 32;
    // The oldest header version that carries a verse table.
    static constexpr long OLDEST_VERSION = 9;
    // The short version's end when the file gives none: the short version is then the whole song.
    static constexpr long NO_SHORT_END = 0x7FFFFFFF;

    class tVerse
    {
      public:
        // Reads one verse record; false when the file ends inside it. The name is kept lower case without spaces,
        // so names that differ only in those compare equal.
        bool Load(tZQAssetFile& File, long Offset);

        long m_StartTime = 0;
        long m_Length = 0;
        char m_VerseName[VERSE_NAME_SIZE] = {};
    };

    // The table of the song at pSongPath ("/songs/<ID name>", no extension); null when its header is missing,
    // invalid or older than version 9, or the table cannot be read (reported naming the file).
    static tVerses* Load(const char* pSongPath);

    // Reads the table from a file positioned after its header, Offset ms added to every start. A file whose chunks
    // are missing, cut short or count more records than its bytes can hold leaves the table empty and not valid.
    tVerses(tZQAssetFile& File, long Offset);
    ~tVerses();
    tVerses(const tVerses&) = delete;
    tVerses& operator=(const tVerses&) = delete;

    bool IsValid() const { return m_bValid; }

    // A frame count as milliseconds: trunc(0.5 + 1000 x frames / 59.94 + offset) in single precision.
    static long FramesToMilliseconds(float Frames, long Offset);

    long GetCardioPoints() const { return m_CardioPoints; }
    void SetCardioPoints(long Points) { m_CardioPoints = Points; }
    long GetShortEndTime() const { return m_ShortEndTime; }
    long GetMixStart(long Pair) const { return m_MixStart[Pair]; }
    long GetMixEnd(long Pair) const { return m_MixEnd[Pair]; }
    long GetNumVerses() const { return m_NumVerses; }
    // Index 0 to GetNumVerses() - 1.
    const tVerse& GetVerse(long Index) const;

  private:
    bool ReadVerses(tZQAssetFile& File, long Offset);
    bool ReadBook(tZQAssetFile& File, long Offset);
    void CompleteMixPairs(const char* pName, long Starts, long Ends);

    long m_CardioPoints = 0;
    long m_ShortEndTime = NO_SHORT_END;
    long m_MixStart[MAX_MIX_PAIRS] = {};
    long m_MixEnd[MAX_MIX_PAIRS] = {};
    long m_NumVerses = 0;
    tVerse* m_pVerses = nullptr;
    bool m_bValid = false;
};
