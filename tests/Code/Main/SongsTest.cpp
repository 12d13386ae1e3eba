// The song catalogue read from "Songs/List.csv": the heading, the rows that become songs and those that are
// skipped or dropped, the random-song entry, the group mode's songs, and the rows refused with a report.
#include "Code/Main/Songs.h"

#include "Code/Sing/Verses.h"
#include "ZQText/ZQText.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Song catalogues are written as CSV text into a temporary data root, read back by constructing
// tSongs, and checked for the songs kept, their fields and the reports made. The reading happens
// in the tSongs constructor, so the data files and the tAssertCapture have to be in place before
// it runs. A row can end in three ways here: kept as a song, refused with an assertion report, or
// dropped with only a printed line because its verses did not load. The helpers below supply valid
// header files and turn a catalogue into plain rows for comparison.
const char kHeading[] = "Title,Artist,Length,NameID,ID,VideoOffset,TivrelOffset,Group\n";

// A data root with a header file for each of the ID names.
struct tCatalogueRoot
{
    // A name left out of idNames has no header file, which is how a test gets a row whose verses
    // cannot load. The two verses written here are the ones the first test counts and names.
    explicit tCatalogueRoot(const std::vector<std::string>& idNames)
    {
        for (const std::string& name : idNames)
            root.Write("songs/" + name + ".sgv",
                       tSgvBuilder::File({{"Verse 1", 0, 600}, {"Chorus", 600, 600}}, tSgvBuilder::FourMixPairs()));
    }
    // Calling it again replaces the catalogue while the header files stay, so one root can serve a
    // whole table of cases; a tSongs constructed afterwards reads the new text.
    void Catalogue(const std::string& text) const { root.Write("songs/List.csv", text); }
    tTempDataRoot root;
};

// One song's fields held by value, with the texts as std::string so that they compare by content
// and not by pointer. The member order is the one that Rows() and the expected table fill by
// position, so a new member has to be added in all three places.
struct tRow
{
    std::string title, artist, idName;
    long id, length, skip, tivrelSkip, group;
    tSong::tType type;
};

// Walks the catalogue by index, so the result also shows the order of the songs and a test can
// check order and fields together.
std::vector<tRow> Rows(const tSongs& songs)
{
    std::vector<tRow> rows;
    for (long i = 0; i < songs.GetNumSongs(); ++i)
    {
        const tSong* s = songs.GetSong(i);
        rows.push_back({s->GetTitle(), s->GetArtist(), s->GetIDName(), s->GetID(), s->GetLength(), s->GetSkipAmount(),
                        s->GetTivrelSkip(), s->GetGroupNumber(), s->GetType()});
    }
    return rows;
}
} // namespace

TEST(SongCatalogue, RowsBecomeSongsWithTheirFieldsAndFiles)
{
    // Only Alpha and Beta get header files. Shuffle gets none, and its row must be kept all the
    // same.
    tCatalogueRoot data({"Alpha", "Beta"});
    tAssertCapture asserts;
    // Of the six lines after the heading's comment, only three become songs: the blank line and
    // the one starting with # are skipped without a report. Quotes keep the comma inside "Someone,
    // Else", and the spaces before a quoted field are not part of it. ID 49 is the highest
    // accepted.
    data.Catalogue(std::string("# the demo catalogue\n") + kHeading +
                   "Alpha Song,\"Someone, Else\",03:45,Alpha,7,-500,120,3\n"
                   "\n"
                   "#Beta Song,Nobody,01:00,Beta,8,0,0,1\n"
                   "  \"Beta Song\",Nobody,10:05,\"Beta\",49,0,0,10\n"
                   "Shuffle,Various,00:00,Shuffle,0,0,0,0\n");
    tSongs songs("Songs", nullptr);
    EXPECT_TRUE(asserts.Messages().empty());
    const std::vector<tRow> rows = Rows(songs);
    ASSERT_EQ(rows.size(), 3u);
    // Lengths are in seconds: 03:45 is 3 * 60 + 45 = 225 and 10:05 is 605. The skip stays -500
    // here, as written in the row; only GetVideoOffset() below turns it into 0.
    const tRow expected[] = {
        {"Alpha Song", "Someone, Else", "Alpha", 7, 225, -500, 120, 3, tSong::SONGTYPE_SINGLE},
        {"Beta Song", "Nobody", "Beta", 49, 605, 0, 0, 10, tSong::SONGTYPE_SINGLE},
        {"Shuffle", "Various", "Shuffle", 0, 0, 0, 0, 0, tSong::SONGTYPE_RANDOM},
    };
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ(rows[i].title, expected[i].title) << i;
        EXPECT_EQ(rows[i].artist, expected[i].artist) << i;
        EXPECT_EQ(rows[i].idName, expected[i].idName) << i;
        EXPECT_EQ(rows[i].id, expected[i].id) << i;
        EXPECT_EQ(rows[i].length, expected[i].length) << i;
        EXPECT_EQ(rows[i].skip, expected[i].skip) << i;
        EXPECT_EQ(rows[i].tivrelSkip, expected[i].tivrelSkip) << i;
        EXPECT_EQ(rows[i].group, expected[i].group) << i;
        EXPECT_EQ(rows[i].type, expected[i].type) << i;
    }
    EXPECT_STREQ(songs.GetSong(0)->GetCover(), "//songs/covers/Alpha");
    EXPECT_FALSE(songs.GetSong(0)->HasBacking());
    // The path its files are loaded by, never cut, and the skips its movie and kit start with (a negative one is
    // none).
    char path[tSongs::PATH_BUFFER];
    ASSERT_TRUE(songs.GetSong(0)->GetPath(path, sizeof path));
    EXPECT_STREQ(path, "/songs/Alpha");
    // The text has 12 characters and needs one more byte for its terminator. A buffer one byte
    // short must give false and an empty string, not a shortened path that could name another
    // file.
    char tooShort[12]; // "/songs/Alpha" takes 13
    EXPECT_FALSE(songs.GetSong(0)->GetPath(tooShort, sizeof tooShort));
    EXPECT_STREQ(tooShort, "");
    EXPECT_EQ(songs.GetSong(0)->GetVideoOffset(), 0u);
    EXPECT_EQ(songs.GetSong(0)->GetTivrelOffset(), 120u);
    ASSERT_NE(songs.GetSong(0)->GetVerses(), nullptr);
    EXPECT_EQ(songs.GetSong(0)->GetVerses()->GetNumVerses(), 2);
    // The verse was written as "Chorus" and is expected back in lower case.
    EXPECT_STREQ(songs.GetSong(0)->GetVerses()->GetVerse(1).m_VerseName, "chorus");
    EXPECT_EQ(songs.GetSong(2)->GetVerses(), nullptr) << "the random entry has no files";
    // The index is a place in the catalogue, the ID is the number from the row: song 0 has ID 7
    // and song 1 has ID 49.
    EXPECT_EQ(songs.GetGroupProgressIndex(), 0);
    EXPECT_EQ(songs.GetGroupProgressID(), 7);
    EXPECT_EQ(songs.GetGroupHiScoreSongIndex(), 1);
    EXPECT_EQ(songs.GetGroupHiScoreSongID(), 49);
}

TEST(SongCatalogue, SongsWithoutAVerseTableAreDroppedAndTheOthersKeepTheirOrder)
{
    tCatalogueRoot data({"Alpha", "Gamma"});
    // Old.sgv exists but is built from a header alone, without verses, whereas Nowhere has no file
    // at all. Both rows must be dropped in the same way.
    data.root.Write("songs/Old.sgv", tSgvBuilder().Header(8).Bytes());
    tAssertCapture asserts;
    data.Catalogue(std::string(kHeading) + "A,X,01:00,Alpha,1,0,0,1\n"
                                           "Missing,X,01:00,Nowhere,2,0,0,2\n"
                                           "Old,X,01:00,Old,3,0,0,3\n"
                                           "G,X,01:00,Gamma,4,0,0,4\n");
    // The dropped rows are announced on standard output and not as assertions, so the capture has
    // to surround the constructor. The empty assertion list at the end checks the other half of
    // this.
    testing::internal::CaptureStdout();
    tSongs songs("Songs", nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::vector<tRow> rows = Rows(songs);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].idName, "Alpha");
    EXPECT_EQ(rows[1].idName, "Gamma");
    EXPECT_NE(printed.find("/songs/Nowhere Failed to load verses"), std::string::npos) << printed;
    EXPECT_NE(printed.find("/songs/Old Failed to load verses"), std::string::npos) << printed;
    EXPECT_TRUE(asserts.Messages().empty());
}

TEST(SongCatalogue, TheRandomEntryAndTheGroupModesSongs)
{
    // The indices count the random entry too. In the second case Shuffle sits at 0, so the first
    // two single songs are at 1 and 2, with IDs 1 and 2, and Gamma has no part. With one single
    // song both roles fall on it, and with none the indices and IDs are -1.
    const struct
    {
        const char* what;
        std::string rows;
        long numSongs;
        long progress, hiScore;     // catalogue indices
        long progressID, hiScoreID; // song IDs
    } cases[] = {
        {"only the ID name Shuffle in exactly that case is the random entry; a title in any case is replaced",
         "shuffle,various,01:00,Alpha,5,0,0,1\nShuffle,Various,00:00,Shuffle,6,0,0,0\nX,Y,00:00,shuffle,7,0,0,0\n", 2,
         0, 0, 5, 5},
        {"two single songs: progress in the first, the high score in the second",
         "Shuffle,Various,00:00,Shuffle,6,0,0,0\nA,X,01:00,Alpha,1,0,0,1\nB,X,01:00,Beta,2,0,0,2\n"
         "G,X,01:00,Gamma,3,0,0,3\n",
         4, 1, 2, 1, 2},
        {"no single song", "Shuffle,Various,00:00,Shuffle,6,0,0,0\n", 1, -1, -1, -1, -1},
        {"an empty catalogue", "", 0, -1, -1, -1, -1},
    };
    tCatalogueRoot data({"Alpha", "Beta", "Gamma"});
    // The front-end words for the random entry's title and artist.
    static const char kWords[] = "Shuffle:Surprise me\0Various:Many singers";
    // The entries are separated by a zero byte, so the length must be passed: without it the
    // string would end after the first entry. sizeof also takes in the terminator that closes the
    // second one.
    data.root.Write("text/frontend/en.txt", std::string(kWords, sizeof kWords));
    tZQText text("text/frontend/en.txt");
    for (const auto& c : cases)
    {
        tAssertCapture asserts;
        data.Catalogue(kHeading + c.rows);
        // Captured only to keep the message about the dropped "shuffle" row out of the test's
        // output; the text is discarded.
        testing::internal::CaptureStdout();
        tSongs songs("Songs", &text);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(songs.GetNumSongs(), c.numSongs) << c.what;
        EXPECT_EQ(songs.GetGroupProgressIndex(), c.progress) << c.what;
        EXPECT_EQ(songs.GetGroupHiScoreSongIndex(), c.hiScore) << c.what;
        EXPECT_EQ(songs.GetGroupProgressID(), c.progressID) << c.what;
        EXPECT_EQ(songs.GetGroupHiScoreSongID(), c.hiScoreID) << c.what;
        long random = 0;
        for (long i = 0; i < songs.GetNumSongs(); ++i)
        {
            const tSong* s = songs.GetSong(i);
            if (s->GetType() == tSong::SONGTYPE_RANDOM)
            {
                ++random;
                EXPECT_STREQ(s->GetTitle(), "Surprise me") << c.what;
                EXPECT_STREQ(s->GetArtist(), "Many singers") << c.what;
            }
        }
        EXPECT_LE(random, 1) << c.what;
        EXPECT_TRUE(asserts.Messages().empty()) << c.what;
    }
    // The lower-case title of a real song is replaced as well, its ID name kept.
    data.Catalogue(kHeading + std::string("shuffle,various,01:00,Alpha,5,0,0,1\n"));
    tSongs songs("Songs", &text);
    ASSERT_EQ(songs.GetNumSongs(), 1);
    EXPECT_STREQ(songs.GetSong(0)->GetTitle(), "Surprise me");
    EXPECT_STREQ(songs.GetSong(0)->GetArtist(), "Many singers");
    EXPECT_EQ(songs.GetSong(0)->GetType(), tSong::SONGTYPE_SINGLE);
}

TEST(SongCatalogue, WrongHeadingsAreReportedAndTheRowsStillRead)
{
    tCatalogueRoot data({"Alpha"});
    tAssertCapture asserts;
    // "TITLE" passes because case is ignored, and the headings missing after NameID are not
    // reported either, so "Len" gives the single report. Columns count from 0, which makes Length
    // column 2. The row is read by position, whatever the headings say.
    data.Catalogue("TITLE,Artist,Len,NameID\nA,X,01:00,Alpha,1,0,0,1\n");
    tSongs songs("Songs", nullptr);
    EXPECT_EQ(songs.GetNumSongs(), 1);
    ASSERT_EQ(asserts.Messages().size(), 1u);
    EXPECT_TRUE(asserts.Saw("Column 2 has heading Len instead of Length"));
}

TEST(SongCatalogue, AMissingCatalogueGivesAnEmptyOne)
{
    tTempDataRoot root;
    tAssertCapture asserts;
    tSongs songs("Songs", nullptr);
    EXPECT_EQ(songs.GetNumSongs(), 0);
    EXPECT_EQ(songs.GetGroupProgressIndex(), -1);
    EXPECT_EQ(songs.GetGroupHiScoreSongIndex(), -1);
    EXPECT_TRUE(asserts.Saw("tCSVFile failed to read file: Songs/List.csv"));
    // Asking for a song outside the catalogue reports the failed range check and returns null, so
    // the report is looked for after this call.
    EXPECT_EQ(songs.GetSong(0), nullptr);
    EXPECT_TRUE(asserts.Saw("(Index>=0)&&(Index<m_NumSongs)"));
}

TEST(SongCatalogue, RowsThatCannotNameASongSafelyAreRefusedNamingFileAndLine)
{
    tCatalogueRoot data({"Alpha"});
    // Each bad row sits on line 3, after a good one, and another good one follows.
    const struct
    {
        const char* what;
        const char* row;
        const char* report;
    } cases[] = {
        {"an ID of 50", "B,X,01:00,Alpha,50,0,0,1", "line 3 refused: ID '50' Must be between 0 and 49"},
        {"a negative ID", "B,X,01:00,Alpha,-1,0,0,1", "line 3 refused: ID '-1' Must be between 0 and 49"},
        {"an ID that is no number", "B,X,01:00,Alpha,seven,0,0,1", "ID 'seven' Must be between 0 and 49"},
        {"no ID at all", "B,X,01:00,Alpha", "line 3 refused: ID '' Must be"},
        {"a one-digit minute", "B,X,3:45,Alpha,2,0,0,1", "line 3 refused: Length column must be of the format mm:ss not '3:45'"},
        {"letters for the length", "B,X,ab:cd,Alpha,2,0,0,1", "not 'ab:cd'"},
        {"no colon", "B,X,03.45,Alpha,2,0,0,1", "not '03.45'"},
        {"an ID name that climbs out of the folder", "B,X,01:00,../Alpha,2,0,0,1",
         "line 3 refused: the NameID '../Alpha' holds"},
        {"an ID name with a slash", "B,X,01:00,covers/Alpha,2,0,0,1", "the NameID 'covers/Alpha' holds"},
        {"an ID name with a backslash", "B,X,01:00,covers\\Alpha,2,0,0,1", "the NameID 'covers\\Alpha' holds"},
        {"an ID name with two dots inside", "B,X,01:00,Al..pha,2,0,0,1", "the NameID 'Al..pha' holds"},
    };
    for (const auto& c : cases)
    {
        tAssertCapture asserts;
        data.Catalogue(std::string(kHeading) + "A,X,01:00,Alpha,1,0,0,1\n" + c.row + "\nC,X,01:00,Alpha,3,0,0,1\n");
        tSongs songs("Songs", nullptr);
        const std::vector<tRow> rows = Rows(songs);
        ASSERT_EQ(rows.size(), 2u) << c.what;
        EXPECT_EQ(rows[0].id, 1) << c.what;
        EXPECT_EQ(rows[1].id, 3) << c.what;
        // Exactly one report for each bad row: a refusal must not set off further reports, and the
        // good row after it must read without any.
        ASSERT_EQ(asserts.Messages().size(), 1u) << c.what;
        EXPECT_TRUE(asserts.Saw("Song catalogue 'Songs/List.csv' line 3 refused")) << c.what;
        EXPECT_TRUE(asserts.Saw(c.report)) << c.what << "\n" << asserts.Messages()[0];
    }
}

// A field is read as the engine's encoder writes it into the 256-byte field: no character is begun once 253 bytes
// are written, and the cut is reported by the encoder and by the catalogue, naming the file and the line. The row
// is kept.
TEST(SongCatalogue, OverLongFieldsAreCutWhereTheEncoderStopsWithAReportAndTheRowKept)
{
    struct tCase
    {
        const char* what;
        std::string title;
        size_t kept;
    };
    // The limit applies to the encoded bytes. The character \xe9 is one byte in the file and two
    // once encoded: after 252 bytes one more may begin and ends at 254, the next may not. In the
    // last case 200 + 26 * 2 = 252, so the 27th is the last one kept.
    const tCase cases[] = {
        {"253 one-byte characters fill the field", std::string(253, 'T'), 253},
        {"a 254th is not begun", std::string(254, 'T'), 253},
        {"300 of them", std::string(300, 'T'), 253},
        {"a two-byte character begun at byte 252 ends the field at 254", std::string(252, 'T') + "\xe9\xe9", 254},
        {"the last of 27 two-byte characters after 200 one-byte ones begins at 252",
         std::string(200, 'T') + std::string(100, '\xe9'), 254},
    };
    for (const tCase& c : cases)
    {
        tCatalogueRoot data({"Alpha"});
        tAssertCapture asserts;
        data.Catalogue(std::string(kHeading) + c.title + ",X,01:00,Alpha,1,0,0,1\n");
        tSongs songs("Songs", nullptr);
        ASSERT_EQ(songs.GetNumSongs(), 1) << c.what;
        const std::string kept = songs.GetSong(0)->GetTitle();
        EXPECT_EQ(kept.size(), c.kept) << c.what;
        EXPECT_EQ(kept.substr(0, 200), std::string(200, 'T')) << c.what;
        // This compares the length in the file, not the encoded one, and fits these cases because
        // every title that is cut has at least 254 bytes there. A title of 200 one-byte and 28
        // two-byte characters would be cut with only 228, so such a case would need its own flag.
        const bool cut = c.title.size() > 253;
        EXPECT_EQ(asserts.Saw("ZQFont_EncodeString has truncated your string"), cut) << c.what;
        EXPECT_EQ(asserts.Saw("Song catalogue 'Songs/List.csv' line 2: the Title field is longer than 253 bytes"), cut)
            << c.what;
        // A cut gives two reports, one from the encoder and one from the catalogue, which adds the
        // line and the field.
        EXPECT_EQ(asserts.Messages().size(), cut ? 2u : 0u) << c.what;
    }
}

TEST(SongCatalogue, RowsPastTheCataloguesCapacityAreRefused)
{
    tTempDataRoot root;
    std::string text = kHeading;
    // Random entries need no header files, so a plain data root is enough. The remainder keeps the
    // IDs in range, leaving capacity as the only ground for refusal; IDs repeat over so many rows,
    // and that is accepted.
    for (int i = 0; i < tSongs::MAX_SONGS + 2; ++i)
        text += "Shuffle,Various,00:00,Shuffle," + std::to_string(i % tSongs::MAX_SONGID) + ",0,0,0\n";
    root.Write("songs/List.csv", text);
    tAssertCapture asserts;
    tSongs songs("Songs", nullptr);
    EXPECT_EQ(songs.GetNumSongs(), tSongs::MAX_SONGS);
    ASSERT_EQ(asserts.Messages().size(), 2u);
    EXPECT_TRUE(asserts.Saw("Song catalogue 'Songs/List.csv' line 258 refused: the catalogue holds at most 256 songs"));
    EXPECT_TRUE(asserts.Saw("line 259 refused"));
}
