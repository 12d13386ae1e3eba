/*
 * Builds a song's verse table and its short-end and mix times from the Vers and Book chunks of the
 * header file. Load opens the file through tSingEd::LoadHeader and passes it to the constructor,
 * which reads the verses first and then the book, both from the same advancing file position.
 * Frame numbers become milliseconds on the way in. A failure in either chunk empties the verse
 * list and makes Load return null.
 */
#include "Code/Sing/Verses.h"

#include "Code/Dance/DanceEd.h"
#include "Code/Sing/SingEd.h"
#include "Code/Sing/SongDataReport.h"
#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdint>
#include <cstdio>

namespace
{
constexpr unsigned long CHUNK_VERS = 0x56657273; // "Vers"
constexpr unsigned long CHUNK_BOOK = 0x426F6F6B; // "Book"
constexpr long NEWEST_CHUNK_VERSION = 1;

// The fewest bytes a record can take (its strings empty), which bounds how many records the rest of a file holds.
constexpr long MIN_VERSE_BYTES = 4 + 1 + 4 + 4 + 2 * 4;
// A count is tested against this before anything is read: with 100 bytes left, at most 7 book
// entries of 13 bytes can be right.
constexpr long MIN_BOOK_BYTES = 1 + 3 * 4;

enum tBookType : int32_t
{
    BOOK_SHORT_END = 1,
    BOOK_MIX_START = 2,
    BOOK_MIX_END = 3,
};

const char* NameOf(const tZQAssetFile& File)
{
    return File.GetPathName() != nullptr ? File.GetPathName() : "(unnamed file)";
}

// Reads a record count and checks it against the bytes left; false (reported) when it cannot be right.
bool ReadCount(tZQAssetFile& File, const char* pChunk, long MinBytes, int32_t& rCount)
{
    if (!File.Get32(&rCount))
    {
        SongData_Report("Song header '%s' ends before the count of its %s chunk", NameOf(File), pChunk);
        return false;
    }
    const long room = File.GetSize() - File.GetCurrentPtr();
    // Dividing the room rather than multiplying the count keeps a huge count from overflowing the
    // test. A count of zero passes, and the callers then read no records.
    if (rCount < 0 || rCount > room / MinBytes)
    {
        SongData_Report("Song header '%s' counts %ld records in its %s chunk, but only %ld bytes follow",
                        NameOf(File), static_cast<long>(rCount), pChunk, room);
        return false;
    }
    return true;
}
} // namespace

// Frames run at 59.94 a second, and the added half rounds a positive result to the nearest
// millisecond: 600 frames give 10010.01, stored as 10010. The offset is already in milliseconds.
long tVerses::FramesToMilliseconds(float Frames, long Offset)
{
    return static_cast<long>(0.5f + 1000.0f * Frames / 59.94f + static_cast<float>(Offset));
}

bool tVerses::tVerse::Load(tZQAssetFile& File, long Offset)
{
    uint32_t unused = 0;
    if (!File.Get32(&unused) || !File.GetString(m_VerseName, VERSE_NAME_SIZE - 1))
        return false;
    // Names are compared without regard to capitals and spaces.
    long to = 0;
    // Compacts the name in place: the write index never passes the read index, so no unread
    // character is overwritten. "Verse 1 A" becomes "verse1a"; only the letters A to Z are
    // lowered.
    for (long from = 0; from < VERSE_NAME_SIZE && m_VerseName[from] != 0; ++from)
    {
        char c = m_VerseName[from];
        if (c == ' ')
            continue;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        m_VerseName[to++] = c;
    }
    m_VerseName[to] = 0;
    uint32_t start = 0;
    uint32_t length = 0;
    if (!File.Get32(&start) || !File.Get32(&length) || !File.Get32(&unused) || !File.Get32(&unused))
        return false;
    m_StartTime = FramesToMilliseconds(static_cast<float>(start), Offset);
    // A length is a duration, so the song's offset must not be added to it as it is to the start.
    m_Length = FramesToMilliseconds(static_cast<float>(length), 0);
    return true;
}

// The caller owns the table returned. Null also stands for a header older than OLDEST_VERSION,
// which is given up without a report of its own.
tVerses* tVerses::Load(const char* pSongPath)
{
    long version = 0;
    tZQAssetFile* pFile = tSingEd::LoadHeader(pSongPath, version);
    if (pFile == nullptr)
        return nullptr;
    // Every message about the table names the header file itself.
    char name[256];
    std::snprintf(name, sizeof name, "%s.sgv", pSongPath);
    pFile->SetPathName(name);
    tVerses* pVerses = nullptr;
    if (version >= OLDEST_VERSION)
    {
        pVerses = ZQNEW(tZODov::NORMAL) tVerses(*pFile, 0);
        if (!pVerses->IsValid())
        {
            delete pVerses;
            pVerses = nullptr;
        }
        else
            pVerses->m_CardioPoints = 0;
    }
    // The name is a buffer of this call, so it is taken off the file before the file is closed.
    pFile->SetPathName(nullptr);
    pFile->Close();
    delete pFile;
    return pVerses;
}

tVerses::tVerses(tZQAssetFile& File, long Offset)
{
    // The order matters: the book is looked for from where the verses ended, and is not tried at
    // all when they failed.
    m_bValid = ReadVerses(File, Offset) && ReadBook(File, Offset);
    if (!m_bValid)
    {
        // Nothing half-read is kept.
        delete[] m_pVerses;
        m_pVerses = nullptr;
        m_NumVerses = 0;
    }
}

tVerses::~tVerses()
{
    delete[] m_pVerses;
}

const tVerses::tVerse& tVerses::GetVerse(long Index) const
{
    ZQASSERTF(Index >= 0 && Index < m_NumVerses, ("(Index>=0)&&(Index<m_NumVerses) (%ld of %ld)", Index, m_NumVerses));
    return m_pVerses[Index];
}

bool tVerses::ReadVerses(tZQAssetFile& File, long Offset)
{
    const long version = tDanceEd::SkipChunksUntil(File, CHUNK_VERS, false);
    if (version < 0)
    {
        // Reading on from wherever the walk stopped would take other data for verses.
        SongData_Report("Song header '%s' has no readable Vers chunk", NameOf(File));
        return false;
    }
    ZQASSERTF(version <= NEWEST_CHUNK_VERSION, ("Vers chunk too new (%s)", NameOf(File)));
    int32_t count = 0;
    if (!ReadCount(File, "Vers", MIN_VERSE_BYTES, count))
        return false;
    // Set before the records are read; if one of them fails, the constructor puts it back to zero
    // along with the array.
    m_NumVerses = count;
    m_pVerses = count > 0 ? ZQNEW(tZODov::NORMAL) tVerse[count] : nullptr;
    for (long i = 0; i < count; ++i)
    {
        if (!m_pVerses[i].Load(File, Offset))
        {
            SongData_Report("Song header '%s' ends inside verse %ld of %ld", NameOf(File), i + 1,
                            static_cast<long>(count));
            return false;
        }
        // Each verse but the last is made to reach exactly to the next one's start, replacing the
        // length from the file: starts at 10000 and 25000 give the first a length of 15000. The
        // last verse keeps its own length.
        if (i > 0)
            m_pVerses[i - 1].m_Length = m_pVerses[i].m_StartTime - m_pVerses[i - 1].m_StartTime;
    }
    return true;
}

bool tVerses::ReadBook(tZQAssetFile& File, long Offset)
{
    const long version = tDanceEd::SkipChunksUntil(File, CHUNK_BOOK, false);
    if (version < 0)
    {
        SongData_Report("Song header '%s' has no readable Book chunk after its Vers chunk", NameOf(File));
        return false;
    }
    ZQASSERTF(version <= NEWEST_CHUNK_VERSION, ("Book chunk too new (%s)", NameOf(File)));
    int32_t count = 0;
    if (!ReadCount(File, "Book", MIN_BOOK_BYTES, count))
        return false;
    long starts = 0;
    long ends = 0;
    for (long i = 0; i < count; ++i)
    {
        char unusedName[1];
        int32_t frames = 0;
        int32_t type = 0;
        int32_t unused = 0;
        if (!File.GetString(unusedName, sizeof unusedName) || !File.Get32(&frames) || !File.Get32(&type) ||
            !File.Get32(&unused))
        {
            SongData_Report("Song header '%s' ends inside book entry %ld of %ld", NameOf(File), i + 1,
                            static_cast<long>(count));
            return false;
        }
        const long time = FramesToMilliseconds(static_cast<float>(frames), Offset);
        // If this tag occurs more than once, the last one wins. Types other than the three handled
        // here are read past without effect.
        if (type == BOOK_SHORT_END)
            m_ShortEndTime = time;
        else if (type == BOOK_MIX_START)
        {
            // Tags beyond MAX_MIX_PAIRS are reported and dropped, so the first ones in file order
            // are kept and the array is not overrun.
            if (starts < MAX_MIX_PAIRS)
                m_MixStart[starts++] = time;
            else
                SongData_Report("Song '%s' has too many MixStart tags.", NameOf(File));
        }
        else if (type == BOOK_MIX_END)
        {
            if (ends < MAX_MIX_PAIRS)
                m_MixEnd[ends++] = time;
            else
                SongData_Report("Song '%s' has too many MixEnd tags.", NameOf(File));
        }
    }
    CompleteMixPairs(NameOf(File), starts, ends);
    return true;
}

void tVerses::CompleteMixPairs(const char* pName, long Starts, long Ends)
{
    ZQASSERTF(Starts == Ends, ("Song '%s' has missmatched mix start / end tags!", pName));
    ZQASSERTF(Starts == MAX_MIX_PAIRS, ("Only found %ld mix start / end pairs in '%s'!", Starts, pName));
    // A song without start tags gets its first 60 seconds as the one pair, which the loop below
    // then copies onward.
    if (Starts == 0)
    {
        m_MixStart[0] = 0;
        m_MixEnd[0] = 60000;
        Starts = 1;
    }
    // Fills the free slots from the slot before, so the last pair found is repeated to the end.
    // This needs at least one pair in place, which the default above ensures; otherwise the first
    // step would read slot -1.
    for (long pair = Starts; pair < MAX_MIX_PAIRS; ++pair)
    {
        m_MixStart[pair] = m_MixStart[pair - 1];
        m_MixEnd[pair] = m_MixEnd[pair - 1];
    }
}
