// The song catalogue: the songs the game offers, read once at start-up from "<folder>/List.csv" (the folder
// "Songs"). Each playable row becomes a tSong with its song ID (0 to 49, under which its high scores and progress
// are saved) and its ID name, from which every file of the song is named: the header and verses "/songs/<ID
// name>.sgv", the movie and annotations beside it, and the cover picture asset "//songs/covers/<ID name>".
//
// The file is comma-separated, with a heading line "Title, Artist, Length, NameID, ID, VideoOffset, TivrelOffset,
// Group"; quoted fields lose their quotes, and blank lines and lines whose first field begins with '#' are skipped.
// A row is kept when its song header gives a verse table, or when its ID name is "Shuffle" (the random-song entry,
// which has no files). A row that cannot name a song safely is refused with a report naming the file and its line:
// an ID outside 0 to 49, a length not of the form mm:ss, an ID name holding '/', '\' or "..", or a row past the
// catalogue's 256 songs. A field is cut where the engine's encoder stops (253 bytes and the character begun
// there), with a report.
#pragma once

class tCSVFile;
class tVerses;
class tZQText;

class tSong
{
  public:
    enum tType
    {
        SONGTYPE_NONE = 1,
        SONGTYPE_SINGLE = 2,
        SONGTYPE_DUAL = 4, // a song with a backing part
        SONGTYPE_GYM = 8,
        SONGTYPE_RANDOM = 16,
    };
    // The games a song has a type for; this program only sings.
    static constexpr long NUM_GAMES = 2;
    static constexpr long GAME_SING = 1;

    static constexpr long FIELD_BUFFER = 256;
    static constexpr long MAX_SONGID = 50;

    // Builds the song from the reader's current line. pMainText gives the front-end words that stand for the title
    // "Shuffle" and the artist "Various" (null: they stay as written). pCatalogue names the file in reports. A row
    // that is refused gets the type SONGTYPE_NONE and no verse table, so the catalogue drops it.
    tSong(tCSVFile& Reader, const tZQText* pMainText, const char* pCatalogue);
    ~tSong();
    tSong(const tSong&) = delete;
    tSong& operator=(const tSong&) = delete;

    const char* GetTitle() const { return m_pTitle; }
    const char* GetArtist() const { return m_pArtist; }
    const char* GetIDName() const { return m_pIDName; }
    const char* GetCover() const { return m_pCover; }
    long GetID() const { return m_ID; }
    // Seconds.
    long GetLength() const { return m_Length; }
    long GetGroupNumber() const { return m_GroupNo; }
    // The movie time (ms) at which song time 0 lies.
    long GetSkipAmount() const { return m_Skip; }
    // Milliseconds added to the movie-derived song time for the scoring kit.
    long GetTivrelSkip() const { return m_TivrelSkip; }
    // The two skips as the song's movie and the kit are started with them: a negative one counts as none.
    unsigned long GetVideoOffset() const { return m_Skip > 0 ? static_cast<unsigned long>(m_Skip) : 0; }
    unsigned long GetTivrelOffset() const { return m_TivrelSkip > 0 ? static_cast<unsigned long>(m_TivrelSkip) : 0; }
    // The path its files are loaded by, "/songs/" and the ID name, into pPath of Size bytes; false, with pPath empty,
    // without an ID name or when the path does not fit.
    bool GetPath(char* pPath, unsigned long Size) const;
    const tVerses* GetVerses() const { return m_pVerses; }
    // The type for the game being played.
    tType GetType() const { return m_Type[CurrentGame()]; }
    bool HasBacking() const { return GetType() == SONGTYPE_DUAL; }
    // The song can only be played in the jukebox (the release build's catalogue reader: its verses did not load).
    bool IsJukeboxOnly() const { return m_bJukeboxOnly; }

  private:
    // The game being played; the game state's choice, which never leaves singing.
    static long CurrentGame() { return GAME_SING; }

    bool ReadRow(tCSVFile& Reader, const tZQText* pMainText, const char* pCatalogue);

    tType m_Type[NUM_GAMES];
    char* m_pTitle;
    char* m_pArtist;
    char* m_pIDName;
    char* m_pCover;
    char* m_pGenre;
    long m_Skip;
    long m_TivrelSkip;
    long m_GroupNo;
    long m_Length;
    long m_ID;
    tVerses* m_pVerses;
    long m_Difficulty[2][2];
    bool m_bJukeboxOnly = false;
};

class tSongs
{
  public:
    static constexpr long MAX_SONGS = 256;
    static constexpr long MAX_SONGID = tSong::MAX_SONGID;
    static constexpr long PATH_BUFFER = 256;

    // Reads "<pFolder>/List.csv". A missing file gives an empty catalogue (reported by the reader).
    tSongs(const char* pFolder, const tZQText* pMainText);
    ~tSongs();
    tSongs(const tSongs&) = delete;
    tSongs& operator=(const tSongs&) = delete;

    long GetNumSongs() const { return m_NumSongs; }
    // Null (with an assertion) for an index outside the catalogue.
    tSong* GetSong(long Index) const;

    // The group mode keeps its progress in the save record of the first single song, and its high score in that
    // of the second (the first again when there is only one); -1 when the catalogue has no single song.
    long GetGroupProgressIndex() const { return m_FirstSingleSongIndex; }
    long GetGroupProgressID() const { return IDAt(m_FirstSingleSongIndex); }
    long GetGroupHiScoreSongIndex() const { return m_SecondSingleSongIndex; }
    long GetGroupHiScoreSongID() const { return IDAt(m_SecondSingleSongIndex); }

  private:
    long IDAt(long Index) const { return Index >= 0 && Index < m_NumSongs ? m_ppSongs[Index]->GetID() : -1; }
    void Read(const char* pFolder, const tZQText* pMainText);

    long m_FirstSingleSongIndex;
    long m_SecondSingleSongIndex;
    long m_ShapeUpSongIndex;
    long m_NumSongs;
    tSong** m_ppSongs;
};
