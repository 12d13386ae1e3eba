/*
 * Reads the song catalogue row by row and keeps the songs the game can play. For a row,
 * tSongs::Read builds a tSong, whose constructor checks the reader's current line and loads the
 * verses; Read then keeps or deletes it by its type, verses and jukebox flag. tSongs owns the kept
 * songs and afterwards picks the first two single ones for the group mode. A song has to take what
 * it needs from the reader before the next ReadLine.
 */
#include "Code/Main/Songs.h"

#include "Code/Sing/SongDataReport.h"
#include "Code/Sing/Verses.h"
#include "Platform/OS/OS.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQStream/ZQCSVFile.h"
#include "ZQText/ZQText.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// The values are the file's column positions and also index kHeadings, so the enum, the heading
// table and the file have to change together.
enum tColumn
{
    COLUMN_TITLE,
    COLUMN_ARTIST,
    COLUMN_LENGTH,
    COLUMN_NAMEID,
    COLUMN_ID,
    COLUMN_VIDEOOFFSET,
    COLUMN_TIVRELOFFSET,
    COLUMN_GROUP,
    NUM_COLUMNS,
};
const char* const kHeadings[NUM_COLUMNS] = {"Title", "Artist",      "Length",       "NameID",
                                            "ID",    "VideoOffset", "TivrelOffset", "Group"};

constexpr char kCoverPrefix[] = "//songs/covers/";
constexpr long kCoverPrefixLength = sizeof kCoverPrefix - 1;
// The random-song entry's ID name, in exactly this case.
constexpr char kShuffleIDName[] = "Shuffle";

// A whole field in the engine's encoding: every character of the longest line, at up to 3 bytes each.
constexpr long kWholeField = tCSVFile::LINE_BUFFER * 3 + 1;

// The field (empty when the line has no such column) as the reader encodes it into FIELD_BUFFER: the encoder takes
// no character once FIELD_BUFFER - 3 bytes are written, and reports the cut. The catalogue reports it too, naming
// the file and the line.
void ReadField(tCSVFile& Reader, long Column, char (&rField)[tSong::FIELD_BUFFER], const char* pCatalogue)
{
    char whole[kWholeField];
    if (!Reader.GetField(Column, whole, sizeof whole))
    {
        rField[0] = 0;
        return;
    }
    Reader.GetField(Column, rField, sizeof rField);
    // A difference between the full and the short read shows the cut: a field of 300 ASCII letters
    // is stored as its first 253.
    if (std::strcmp(rField, whole) != 0)
        SongData_Report("Song catalogue '%s' line %ld: the %s field is longer than %ld bytes and was cut to '%s'",
                        pCatalogue, Reader.GetLineNum(), kHeadings[Column], tSong::FIELD_BUFFER - 3, rField);
}

// "mm:ss": exactly five characters, two digits on each side of the colon.
bool ScanLength(const char* pText, long& rSeconds)
{
    // The length test comes first and keeps the fixed indexes inside the text. "03:25" gives 3 *
    // 60 + 25 = 205, while "3:25" is refused.
    if (std::strlen(pText) != 5 || pText[2] != ':')
        return false;
    for (int i : {0, 1, 3, 4})
        if (pText[i] < '0' || pText[i] > '9')
            return false;
    rSeconds = ((pText[0] - '0') * 10 + (pText[1] - '0')) * 60 + (pText[3] - '0') * 10 + (pText[4] - '0');
    return true;
}

// An ID name becomes part of file paths: it must not climb out of the songs' folder or into another one.
bool IsSafeIDName(const char* pName)
{
    return std::strchr(pName, '/') == nullptr && std::strchr(pName, '\\') == nullptr &&
           std::strstr(pName, "..") == nullptr;
}

// A missing or unreadable number counts as 0 and does not refuse the row.
long IntegerField(tCSVFile& Reader, long Column)
{
    int32_t value = 0;
    return Reader.GetInt(Column, &value) ? value : 0;
}
} // namespace

tSong::tSong(tCSVFile& Reader, const tZQText* pMainText, const char* pCatalogue)
    : m_pTitle(nullptr), m_pArtist(nullptr), m_pIDName(nullptr), m_pCover(nullptr), m_pGenre(nullptr), m_Skip(0),
      m_TivrelSkip(0), m_GroupNo(0), m_Length(0), m_ID(-1), m_pVerses(nullptr), m_Difficulty{}
{
    // Set before the row is read, so a refused row leaves SONGTYPE_NONE and a null verse table
    // behind, by which tSongs::Read drops it.
    for (tType& type : m_Type)
        type = SONGTYPE_NONE;
    if (!ReadRow(Reader, pMainText, pCatalogue))
        return;
    // The ID name decides, not the title, which may have been replaced by a word from the text
    // table. The random entry has no files, so it returns before verses are loaded.
    m_Type[GAME_SING] = std::strcmp(m_pIDName, kShuffleIDName) == 0 ? SONGTYPE_RANDOM : SONGTYPE_SINGLE;
    if (m_Type[GAME_SING] == SONGTYPE_RANDOM)
        return;

    char path[tSongs::PATH_BUFFER];
    if (GetPath(path, sizeof path))
        m_pVerses = tVerses::Load(path);
    if (m_pVerses == nullptr)
    {
        OSReport("%s Failed to load verses\n", path);
        // Without its verses the song cannot be sung; the release build still plays its movie in the jukebox.
        m_bJukeboxOnly = ZQ_LATER != 0;
    }
}

bool tSong::GetPath(char* pPath, unsigned long Size) const
{
    if (Size == 0)
        return false;
    // snprintf returns the length the whole path needs, so a value of Size or more means it was
    // cut. With 256 bytes and the 7 of "/songs/", an ID name of 248 bytes fits and one of 249 does
    // not.
    const int length = m_pIDName != nullptr ? std::snprintf(pPath, Size, "/songs/%s", m_pIDName) : -1;
    if (length >= 0 && static_cast<unsigned long>(length) < Size)
        return true;
    pPath[0] = 0;
    return false;
}

// m_pTitle is the start of the one block that also holds the artist, the cover path and the ID
// name, so those pointers must not be released themselves.
tSong::~tSong()
{
    delete m_pVerses;
    tZODov::Release(m_pTitle);
}

// The checks of the row come before the block is claimed, so a row refused by them has no memory
// to give back.
bool tSong::ReadRow(tCSVFile& Reader, const tZQText* pMainText, const char* pCatalogue)
{
    char title[FIELD_BUFFER];
    char artist[FIELD_BUFFER];
    char idName[FIELD_BUFFER];
    char field[FIELD_BUFFER];
    ReadField(Reader, COLUMN_TITLE, title, pCatalogue);
    ReadField(Reader, COLUMN_ARTIST, artist, pCatalogue);
    ReadField(Reader, COLUMN_NAMEID, idName, pCatalogue);
    const long line = Reader.GetLineNum();

    ReadField(Reader, COLUMN_LENGTH, field, pCatalogue);
    if (!ScanLength(field, m_Length))
    {
        m_Length = 0;
        SongData_Report("Song catalogue '%s' line %ld refused: Length column must be of the format mm:ss not '%s'",
                        pCatalogue, line, field);
        return false;
    }
    // The ID indexes the profiles' per-song records.
    ReadField(Reader, COLUMN_ID, field, pCatalogue);
    int32_t id = -1;
    if (!Reader.GetInt(COLUMN_ID, &id) || id < 0 || id >= MAX_SONGID)
    {
        SongData_Report("Song catalogue '%s' line %ld refused: ID '%s' Must be between 0 and %ld", pCatalogue, line,
                        field, MAX_SONGID - 1);
        return false;
    }
    if (!IsSafeIDName(idName))
    {
        SongData_Report("Song catalogue '%s' line %ld refused: the NameID '%s' holds '/', '\\' or \"..\"", pCatalogue,
                        line, idName);
        return false;
    }
    m_ID = id;

    const char* pTitle = title;
    const char* pArtist = artist;
    if (pMainText != nullptr && strcasecmp(artist, "Various") == 0)
        pArtist = pMainText->MessageLookUp("Various");
    if (pMainText != nullptr && strcasecmp(title, "Shuffle") == 0)
        pTitle = pMainText->MessageLookUp("Shuffle");

    // One block: title, artist, then the cover path, whose tail is the ID name.
    const size_t titleBytes = std::strlen(pTitle) + 1;
    const size_t artistBytes = std::strlen(pArtist) + 1;
    // For the title "Song", the artist "Band" and the ID name "Tune" the parts take 5, 5 and 15 +
    // 4 + 1 = 20 bytes, 30 together.
    const size_t coverBytes = kCoverPrefixLength + std::strlen(idName) + 1;
    char* pBlock = static_cast<char*>(
        ZQCLAIM(static_cast<int32_t>(titleBytes + artistBytes + coverBytes), tZODov::NORMAL));
    if (pBlock == nullptr)
        return false;
    m_pTitle = pBlock;
    std::memcpy(m_pTitle, pTitle, titleBytes);
    m_pArtist = m_pTitle + titleBytes;
    std::memcpy(m_pArtist, pArtist, artistBytes);
    m_pCover = m_pArtist + artistBytes;
    std::memcpy(m_pCover, kCoverPrefix, kCoverPrefixLength);
    // Copies the ID name with its terminating zero, so m_pIDName can point into the cover path.
    std::memcpy(m_pCover + kCoverPrefixLength, idName, coverBytes - kCoverPrefixLength);
    m_pIDName = m_pCover + kCoverPrefixLength;

    m_Skip = IntegerField(Reader, COLUMN_VIDEOOFFSET);
    m_TivrelSkip = IntegerField(Reader, COLUMN_TIVRELOFFSET);
    m_GroupNo = IntegerField(Reader, COLUMN_GROUP);
    return true;
}

tSongs::tSongs(const char* pFolder, const tZQText* pMainText)
    : m_FirstSingleSongIndex(-1), m_SecondSingleSongIndex(-1), m_ShapeUpSongIndex(0), m_NumSongs(0),
      m_ppSongs(static_cast<tSong**>(ZQCLAIM(static_cast<int32_t>(MAX_SONGS * sizeof(tSong*)), tZODov::NORMAL)))
{
    // Without the array nothing is read and m_NumSongs stays 0, so the loops and GetSong do not
    // touch the null pointer.
    if (m_ppSongs != nullptr)
        Read(pFolder, pMainText);

    // Stops at the second single song. With the types random, single, single the indexes become 1
    // and 2; with one single song both name it, and with none both stay -1.
    for (long i = 0; i < m_NumSongs; ++i)
    {
        if (m_ppSongs[i]->GetType() != tSong::SONGTYPE_SINGLE)
            continue;
        if (m_FirstSingleSongIndex < 0)
            m_FirstSingleSongIndex = i;
        else
        {
            m_SecondSingleSongIndex = i;
            break;
        }
    }
    if (m_SecondSingleSongIndex < 0)
        m_SecondSingleSongIndex = m_FirstSingleSongIndex;
    m_ShapeUpSongIndex = m_NumSongs;
}

void tSongs::Read(const char* pFolder, const tZQText* pMainText)
{
    // "/List.csv" and the terminator take 10 bytes, so the folder's name may have up to 245.
    if (pFolder == nullptr || std::strlen(pFolder) >= PATH_BUFFER - 10)
    {
        ZQASSERT(false, "strlen(pPath) < BufferLength - 10");
        return;
    }
    char path[PATH_BUFFER];
    std::snprintf(path, sizeof path, "%s/List.csv", pFolder);
    tCSVFile reader(tCSVFile::STRIP_QUOTES | tCSVFile::SKIP_COMMENTS);
    if (!reader.ReadWholeFile(path) || !reader.ReadLine())
        return;

    // Fields are taken by position, so this check is what notices a file whose columns have moved.
    for (long column = 0; column < NUM_COLUMNS && column < reader.GetNumFields(); ++column)
    {
        char heading[tSong::FIELD_BUFFER];
        ReadField(reader, column, heading, path);
        ZQASSERTF(strcasecmp(heading, kHeadings[column]) == 0,
                  ("Column %ld has heading %s instead of %s", column, heading, kHeadings[column]));
    }

    while (reader.ReadLine())
    {
        // Goes on reading rather than stopping, so that each row past the limit gets its own
        // report.
        if (m_NumSongs >= MAX_SONGS)
        {
            SongData_Report("Song catalogue '%s' line %ld refused: the catalogue holds at most %ld songs", path,
                            reader.GetLineNum(), MAX_SONGS);
            continue;
        }
        tSong* pSong = ZQNEW(tZODov::NORMAL) tSong(reader, pMainText, path);
        // A song without verses stays only where it can still be played: the release build's jukebox.
        if (pSong->GetType() == tSong::SONGTYPE_RANDOM || pSong->GetVerses() != nullptr || pSong->IsJukeboxOnly())
            m_ppSongs[m_NumSongs++] = pSong;
        else
            delete pSong;
    }
}

// Only the first m_NumSongs slots were filled, and the songs have to go before the array that
// points to them.
tSongs::~tSongs()
{
    for (long i = 0; i < m_NumSongs; ++i)
        delete m_ppSongs[i];
    tZODov::Release(m_ppSongs);
}

// The index is a position in the catalogue, not a song ID. The range is tested again after the
// assertion, so a bad index gives null where execution goes on.
tSong* tSongs::GetSong(long Index) const
{
    ZQASSERT(Index >= 0 && Index < m_NumSongs, "(Index>=0)&&(Index<m_NumSongs)");
    return Index >= 0 && Index < m_NumSongs ? m_ppSongs[Index] : nullptr;
}
