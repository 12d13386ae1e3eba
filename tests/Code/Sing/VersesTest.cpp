// Song header files: the header forms and versions, the verse table with its names and frame times, the book's
// short end and mix pairs, and the files that are refused.
#include "Code/Sing/SingEd.h"
#include "Code/Sing/Verses.h"

#include "ZQAsset/ZQAssetFile.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using tVerse = tSgvBuilder::tVerse;
using tBook = tSgvBuilder::tBook;

// Loads "/songs/test.sgv" written with the bytes.
std::unique_ptr<tVerses> LoadFile(const tTempDataRoot& root, const std::string& bytes)
{
    // The path goes to the root without a leading slash, and Load gets it without the extension,
    // which the reports then show added as "/songs/test.sgv". Tests that load several files reuse
    // this one name, so the next load sees only the newest bytes.
    root.Write("songs/test.sgv", bytes);
    // Load hands over a raw pointer that the caller must delete. A refused file gives null, which
    // becomes an empty unique_ptr that the tests compare with nullptr.
    return std::unique_ptr<tVerses>(tVerses::Load("/songs/test"));
}
} // namespace

// LoadHeader must leave the file open and placed on the first byte after the header, since the
// chunks are read from there. Each case puts the id "Next" right behind the header and checks both
// the position and the word found at it.
TEST(SongHeader, EveryHeaderFormReadsUpToItsFirstChunk)
{
    tTempDataRoot root;
    const struct
    {
        const char* what;
        int32_t version;
        bool skipWord;
        // Length of the header in bytes, summed part by part. The first 8 are the magic and the
        // version. Version 10 after a SKIP word comes to 4 + 8 + 4 + 6 + 8 = 30, and without it to
        // 26.
        long headerBytes;
    } cases[] = {
        {"version 6: magic and version only", 6, false, 8},
        {"version 7: one word and two strings more", 7, false, 8 + 4 + 3 + 3},
        {"version 8: and two words more", 8, false, 8 + 4 + 6 + 8},
        {"version 10 after a SKIP word", 10, true, 4 + 8 + 4 + 6 + 8},
        {"version 10 without one", 10, false, 8 + 4 + 6 + 8},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so that a report from one form cannot be counted against
        // the next.
        tAssertCapture asserts;
        root.Write("songs/h.sgv", tSgvBuilder().Header(c.version, c.skipWord).Id("Next").Bytes());
        long version = 0;
        tZQAssetFile* pFile = tSingEd::LoadHeader("/songs/h", version);
        // ASSERT rather than EXPECT, because the lines below use the pointer. A failure here
        // leaves the whole test, not just this case.
        ASSERT_NE(pFile, nullptr) << c.what;
        EXPECT_EQ(version, c.version) << c.what;
        EXPECT_EQ(pFile->GetCurrentPtr(), c.headerBytes) << c.what;
        uint32_t next = 0;
        EXPECT_TRUE(pFile->Get32(&next));
        EXPECT_EQ(next, tSgvBuilder::Code("Next")) << c.what;
        // The opened file belongs to the caller, who has to close it and delete it.
        pFile->Close();
        delete pFile;
        EXPECT_TRUE(asserts.Messages().empty()) << c.what;
    }
}

// Version 11 is one past the newest header form tried above. The report is only a notice: the
// header is read in the form of version 10, and the verses and the book behind it still load.
TEST(SongHeader, ANewerVersionIsReportedAndReadAsKnown)
{
    tTempDataRoot root;
    tAssertCapture asserts;
    const std::string bytes = tSgvBuilder()
                                  .Header(11)
                                  .SizedChunk("Vers", 1, tSgvBuilder::VersPayload({{"Intro", 0, 10}}))
                                  .SizedChunk("Book", 1, tSgvBuilder::BookPayload(tSgvBuilder::FourMixPairs()))
                                  .Bytes();
    const auto verses = LoadFile(root, bytes);
    ASSERT_NE(verses, nullptr);
    EXPECT_EQ(verses->GetNumVerses(), 1);
    EXPECT_TRUE(asserts.Saw("Game needs to be updated to load this song."));
}

TEST(SongHeader, HeadersThatCannotBeReadGiveNoFile)
{
    tTempDataRoot root;
    const struct
    {
        const char* what;
        // The whole file. With two SKIP words the second stands where the magic is due, so just
        // one is stepped over. The version-8 entry stops after the first of the two words that
        // this version adds at its end.
        std::string bytes;
        const char* report; // null: none
    } cases[] = {
        {"a wrong magic", tSgvBuilder().Id("Sng ").Word(10).Bytes(), "Invalid Sgv file format (/songs/h.sgv)"},
        {"SKIP and then no magic", tSgvBuilder().Id("SKIP").Id("SKIP").Word(10).Bytes(), "Invalid Sgv file format"},
        {"an empty file", "", "Invalid Sgv file format"},
        {"a file that ends before its version", tSgvBuilder().Id("Sgv ").Bytes(), "ends inside its header"},
        {"a version-8 file that ends before its last words", tSgvBuilder().Id("Sgv ").Word(8).Word(0).String("e")
                                                                   .String("").Word(1).Bytes(),
         "'/songs/h.sgv' ends inside its header"},
    };
    for (const auto& c : cases)
    {
        tAssertCapture asserts;
        root.Write("songs/h.sgv", c.bytes);
        long version = 0;
        EXPECT_EQ(tSingEd::LoadHeader("/songs/h", version), nullptr) << c.what;
        // Returning null is not enough. The report must contain this text, so a part of the
        // message will do.
        EXPECT_TRUE(asserts.Saw(c.report)) << c.what;
    }
    // A missing file gives null like an empty one, but without a report, from LoadHeader and from
    // Load alike.
    tAssertCapture asserts;
    long version = 0;
    EXPECT_EQ(tSingEd::LoadHeader("/songs/missing", version), nullptr);
    EXPECT_EQ(tVerses::Load("/songs/missing"), nullptr);
    EXPECT_TRUE(asserts.Messages().empty()) << "a missing header is the catalogue's to report";
}

// The same two chunks are written behind every version, so the version alone decides. Below 9 Load
// gives null without a report, although LoadHeader accepts the headers of versions 6 to 8.
TEST(SongHeader, VerseTablesComeFromVersion9On)
{
    tTempDataRoot root;
    for (int32_t version : {6, 7, 8, 9, 10})
    {
        tAssertCapture asserts;
        const std::string bytes = tSgvBuilder()
                                      .Header(version)
                                      .SizedChunk("Vers", 1, tSgvBuilder::VersPayload({{"Intro", 0, 10}}))
                                      .SizedChunk("Book", 1, tSgvBuilder::BookPayload(tSgvBuilder::FourMixPairs()))
                                      .Bytes();
        const auto verses = LoadFile(root, bytes);
        EXPECT_EQ(verses != nullptr, version >= 9) << "version " << version;
        EXPECT_TRUE(asserts.Messages().empty()) << "version " << version;
    }
}

// The name is cut to 30 characters before its spaces are taken out. "A name much longer than
// thirty" is exactly 30 with its five spaces, which leaves 25 letters. Removing the spaces first
// would have kept part of "characters" as well.
TEST(SongHeader, VersesKeepNormalisedNamesAndFrameTimesInMilliseconds)
{
    tTempDataRoot root;
    tAssertCapture asserts;
    // Unsized chunks of other kinds cannot lie before the verses, sized ones can.
    const std::string bytes =
        tSgvBuilder()
            .Header(10, true)
            .SizedChunk("Cue ", 0, std::string(12, '\x7f'))
            .SizedChunk("Vers", 1,
                        tSgvBuilder::VersPayload({{"Verse One", 0, 999},
                                                  {"CHORUS", 1, 999},
                                                  {"  Verse  Two ", 5994, 999},
                                                  {"A name much longer than thirty characters", 11988, 1200}}))
            .SizedChunk("Icon", 0, "icon")
            .SizedChunk("Book", 1, tSgvBuilder::BookPayload(tSgvBuilder::FourMixPairs()))
            .Bytes();
    const auto verses = LoadFile(root, bytes);
    ASSERT_NE(verses, nullptr);
    ASSERT_EQ(verses->GetNumVerses(), 4);
    const struct
    {
        const char* name;
        long start;
        // Milliseconds up to the next verse's start, not the length in the file. The first verse
        // is written with 999 frames, about 16.7 s, yet lasts 17 ms because the chorus starts at
        // frame 1. Only the last verse uses its own: 1200 frames / 59.94 = 20.020 s.
        long length;
    } expected[] = {
        {"verseone", 0, 17},          // 0 frames are 0 ms; the length runs to the next start
        {"chorus", 17, 100000 - 17},  // 1 frame: trunc(0.5 + 16.68) = 17 ms
        {"versetwo", 100000, 100000}, // 5994 frames are 100 s
        {"anamemuchlongerthanthirty", 200000, 20020}, // 30 characters kept; the last keeps its own length
    };
    for (long i = 0; i < 4; ++i)
    {
        const tVerses::tVerse& v = verses->GetVerse(i);
        EXPECT_STREQ(v.m_VerseName, expected[i].name) << i;
        EXPECT_EQ(v.m_StartTime, expected[i].start) << i;
        EXPECT_EQ(v.m_Length, expected[i].length) << i;
    }
    EXPECT_EQ(verses->GetCardioPoints(), 0);
    EXPECT_TRUE(asserts.Messages().empty());

    // Names that differ only in capitals and spaces become equal.
    EXPECT_STREQ(verses->GetVerse(0).m_VerseName, "verseone");
    // This writes over the file that verses came from. The earlier object is still compared
    // afterwards, so its names must not depend on the file.
    const auto other = LoadFile(root, tSgvBuilder::File({{"VERSE one", 0, 1}}, tSgvBuilder::FourMixPairs()));
    ASSERT_NE(other, nullptr);
    EXPECT_STREQ(other->GetVerse(0).m_VerseName, verses->GetVerse(0).m_VerseName);
}

// Frames run at 59.94 a second. Half a millisecond is added and the sum is cut towards zero, which
// treats negative times differently: -1 frame is -16.68 + 0.5 = -16.18 and gives -16, where
// rounding to the nearest would give -17.
TEST(SongHeader, FrameTimesWithAnOffsetRoundAsTheFileFormatSays)
{
    const struct
    {
        float frames;
        long offset;
        long ms;
    } cases[] = {
        {0, 0, 0}, {1, 0, 17}, {0, 250, 250}, {1, 250, 267}, {59.94f, 0, 1000}, {-1, 0, -16}, {-60, 0, -1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tVerses::FramesToMilliseconds(c.frames, c.offset), c.ms) << c.frames << " frames + " << c.offset;
}

TEST(SongHeader, TheBookGivesTheShortEndAndFourMixPairs)
{
    tTempDataRoot root;
    const struct
    {
        const char* what;
        // Entries of a frame and a type: 1 is a short end, 2 a mix start, 3 a mix end. Starts and
        // ends are counted separately, and the nth start is paired with the nth end.
        std::vector<tBook> book;
        long shortEnd;
        // Start and end of each pair in milliseconds. Pairs the book does not fill copy the last
        // one found, so in the final case the third start keeps the end 0 and the fourth pair
        // repeats both values.
        long pairs[4][2];
        std::vector<const char*> reports;
    } cases[] = {
        {"four pairs and two short ends (the last counts), other types ignored",
         {{599, 1}, {60, 2}, {600, 3}, {700, 2}, {1200, 3}, {1300, 2}, {1800, 3}, {1900, 2}, {2400, 3}, {1199, 1},
          {5, 7}},
         20003,
         {{1001, 10010}, {11678, 20020}, {21688, 30030}, {31698, 40040}},
         {}},
        {"no mix entries: four pairs of 0 to 60 s and no short end",
         {},
         tVerses::NO_SHORT_END,
         {{0, 60000}, {0, 60000}, {0, 60000}, {0, 60000}},
         {"Only found 0 mix start / end pairs in '/songs/test.sgv'!"}},
        {"two pairs: the last two copy the second",
         {{60, 2}, {600, 3}, {700, 2}, {1200, 3}},
         tVerses::NO_SHORT_END,
         {{1001, 10010}, {11678, 20020}, {11678, 20020}, {11678, 20020}},
         {"Only found 2 mix start / end pairs"}},
        {"a negative start", {{-60, 2}, {600, 3}}, tVerses::NO_SHORT_END,
         {{-1000, 10010}, {-1000, 10010}, {-1000, 10010}, {-1000, 10010}}, {"Only found 1"}},
        {"five starts and ends: the fifth of each is refused",
         {{60, 2}, {600, 3}, {700, 2}, {1200, 3}, {1300, 2}, {1800, 3}, {1900, 2}, {2400, 3}, {3000, 2}, {3600, 3}},
         tVerses::NO_SHORT_END,
         {{1001, 10010}, {11678, 20020}, {21688, 30030}, {31698, 40040}},
         {"Song '/songs/test.sgv' has too many MixStart tags.", "Song '/songs/test.sgv' has too many MixEnd tags."}},
        {"three starts and two ends",
         {{60, 2}, {600, 3}, {700, 2}, {1200, 3}, {1300, 2}},
         tVerses::NO_SHORT_END,
         {{1001, 10010}, {11678, 20020}, {21688, 0}, {21688, 0}},
         {"has missmatched mix start / end tags!", "Only found 3 mix start / end pairs"}},
    };
    for (const auto& c : cases)
    {
        tAssertCapture asserts;
        const auto verses = LoadFile(root, tSgvBuilder::File({{"Intro", 0, 10}}, c.book));
        ASSERT_NE(verses, nullptr) << c.what;
        EXPECT_EQ(verses->GetShortEndTime(), c.shortEnd) << c.what;
        // The table has four rows, so MAX_MIX_PAIRS must not grow past four without more rows in
        // every case.
        for (long pair = 0; pair < tVerses::MAX_MIX_PAIRS; ++pair)
        {
            EXPECT_EQ(verses->GetMixStart(pair), c.pairs[pair][0]) << c.what << ", pair " << pair;
            EXPECT_EQ(verses->GetMixEnd(pair), c.pairs[pair][1]) << c.what << ", pair " << pair;
        }
        // The exact number is checked as well as the texts, so a report nobody expected fails the
        // case too.
        EXPECT_EQ(asserts.Messages().size(), c.reports.size()) << c.what;
        for (const char* report : c.reports)
            EXPECT_TRUE(asserts.Saw(report)) << c.what << ": " << report;
    }
}

TEST(SongHeader, DamagedOrIncompleteFilesAreRefusedNamingTheFile)
{
    tTempDataRoot root;
    // Two verses, so that the cut file below can hold the first one whole (4 bytes of count, then
    // 26) and break off 20 bytes into the second.
    const std::string vers = tSgvBuilder::VersPayload({{"Intro", 0, 10}, {"Verse", 600, 10}});
    const std::string book = tSgvBuilder::BookPayload(tSgvBuilder::FourMixPairs());
    const std::string header = tSgvBuilder().Header(10).Bytes();
    const struct
    {
        const char* what;
        // The cut files write their chunk headers by hand as SKIP, id, version and size. Their
        // sizes, 25 and 24, are smaller than the bytes that follow, so the report comes from the
        // record that breaks off and not from the size, as it does in the last case.
        std::string bytes;
        const char* report;
    } cases[] = {
        {"no Vers chunk", header + tSgvBuilder().SizedChunk("Book", 1, book).Bytes(), "has no readable Vers chunk"},
        {"no chunks at all", header, "has no readable Vers chunk"},
        {"an unknown unsized chunk before the verses",
         header + tSgvBuilder().PlainChunk("Blob", 0, "").SizedChunk("Vers", 1, vers).Bytes(),
         "has no readable Vers chunk"},
        {"no Book chunk", header + tSgvBuilder().SizedChunk("Vers", 1, vers).Bytes(),
         "has no readable Book chunk after its Vers chunk"},
        {"the Book chunk before the Vers chunk",
         header + tSgvBuilder().SizedChunk("Book", 1, book).SizedChunk("Vers", 1, vers).Bytes(),
         "has no readable Book chunk"},
        {"more verses counted than the file can hold",
         header + tSgvBuilder().SizedChunk("Vers", 1, tSgvBuilder().Word(1000000).Bytes()).Bytes(),
         "counts 1000000 records in its Vers chunk"},
        {"a negative verse count", header + tSgvBuilder().SizedChunk("Vers", 1, tSgvBuilder().Word(0xFFFFFFFF).Bytes())
                                                .SizedChunk("Book", 1, book)
                                                .Bytes(),
         "counts -1 records in its Vers chunk"},
        {"more book entries counted than the file can hold",
         header + tSgvBuilder().SizedChunk("Vers", 1, vers).SizedChunk("Book", 1, tSgvBuilder().Word(100).Bytes())
                      .Bytes(),
         "counts 100 records in its Book chunk"},
        {"a file cut inside a verse", header + tSgvBuilder().Id("SKIP").Id("Vers").Word(1).Word(4 + 21).Bytes() +
                                          vers.substr(0, 4 + 26 + 20),
         "ends inside verse 2 of 2"},
        {"a file cut inside a book entry",
         header + tSgvBuilder().SizedChunk("Vers", 1, vers).Id("SKIP").Id("Book").Word(1).Word(4 + 20).Bytes() +
             book.substr(0, 4 + 110),
         "ends inside book entry 7 of 8"},
        {"a chunk size past the end of the file",
         header + tSgvBuilder().Id("SKIP").Id("Cue ").Word(0).Word(1000).Bytes() +
             tSgvBuilder().SizedChunk("Vers", 1, vers).SizedChunk("Book", 1, book).Bytes(),
         "has the size 1000, but only"},
    };
    for (const auto& c : cases)
    {
        tAssertCapture asserts;
        EXPECT_EQ(LoadFile(root, c.bytes), nullptr) << c.what;
        EXPECT_TRUE(asserts.Saw(c.report)) << c.what;
        // Checked apart from the report, since the texts in the table leave out the file's name.
        EXPECT_TRUE(asserts.Saw("/songs/test.sgv")) << c.what;
    }
}

// Versions 2 and 5 stand where the other tests write 1. As with a newer header, the report does
// not stop the load, and a too new Vers chunk does not keep the Book chunk from being read and
// reported in turn.
TEST(SongHeader, NewerChunkVersionsAreReportedAndReadAsKnown)
{
    tTempDataRoot root;
    tAssertCapture asserts;
    const std::string bytes = tSgvBuilder()
                                  .Header(10)
                                  .SizedChunk("Vers", 2, tSgvBuilder::VersPayload({{"Intro", 0, 10}}))
                                  .SizedChunk("Book", 5, tSgvBuilder::BookPayload(tSgvBuilder::FourMixPairs()))
                                  .Bytes();
    const auto verses = LoadFile(root, bytes);
    ASSERT_NE(verses, nullptr);
    EXPECT_EQ(verses->GetNumVerses(), 1);
    EXPECT_TRUE(asserts.Saw("Vers chunk too new"));
    EXPECT_TRUE(asserts.Saw("Book chunk too new"));
}
