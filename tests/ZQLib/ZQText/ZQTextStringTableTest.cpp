/*
 * Loads ".dat" files made by tDatBuilder, sound and deliberately damaged, and checks what
 * tZQText_StringTable answers; then does the same for the developer strings a program supplies as
 * a list of pointers. Files are written into a temporary data root and loaded by their name within
 * it. Failures are observed through g_TotalAssertFails, a running total, so each test notes its
 * value first and compares the difference. The last tests cover tZQText_DevStrings alone and
 * attached to a loaded table.
 */
#include "ZQText/ZQText_StringTable.h"

#include "DatBuilder.h"
#include "ZQDebug/ZQDebug.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Ten single-phrase strings "s0".."s9", string 4 with three phrases, and the IDs A, B, C for strings 7, 3, 9.
tDatBuilder Sample(int fileVersion = 1)
{
    tDatBuilder dat;
    dat.fileVersion = fileVersion;
    for (int i = 0; i < 10; ++i)
        dat.strings.push_back({"s" + std::to_string(i)});
    dat.strings[4] = {"first", "second", "third"};
    // The IDs ascend by text while their string indices do not, so a lookup that returned the
    // entry's position instead of its stored index would be caught.
    dat.ids = {{"A", 7}, {"B", 3}, {"C", 9}};
    return dat;
}

// The first phrase starts after the offsets of the later ones: three phrases need two 16-bit
// offsets, hence the 4 bytes between the string's start and "first". A bad string or phrase number
// gives an empty string, not null, and one report each.
TEST(StringTable, PhrasesAreFoundThroughTheirOffsetTable)
{
    tTempDataRoot root;
    tDatBuilder dat = Sample();
    root.Write("t.dat", dat.Build());
    tZQText_StringTable table;
    ASSERT_TRUE(table.Load("t.dat"));
    EXPECT_TRUE(table.IsLoaded());
    EXPECT_EQ(table.GetStringCount(), 10);
    EXPECT_EQ(table.GetVersion(), 0x01020304u);
    EXPECT_STREQ(table.MessageLookup(0, 0), "s0");
    EXPECT_STREQ(table.MessageLookup(9, 0), "s9");
    const char* first = table.MessageLookup(4, 0);
    const char* stringStart = table.MessageLookup(3, 0) + 3; // string 4's data follows "s3\0"
    // Single-phrase strings have no offset table and are not aligned, so padding depends on the
    // lengths before. Here four strings of 3 bytes put string 4 at 12, which is already even.
    if ((stringStart - table.MessageLookup(0, 0)) & 1)
        ++stringStart; // aligned for its offset table
    EXPECT_EQ(first, stringStart + 4);
    EXPECT_STREQ(first, "first");
    EXPECT_STREQ(table.MessageLookup(4, 1), "second");
    EXPECT_STREQ(table.MessageLookup(4, 2), "third");

    const long failsBefore = g_TotalAssertFails;
    EXPECT_STREQ(table.MessageLookup(4, 3), "");
    EXPECT_STREQ(table.MessageLookup(10, 0), ""); // the string count itself, without developer strings
    EXPECT_STREQ(table.MessageLookup(-1, 0), "");
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 3);
}

TEST(StringTable, TextualIDsAreFoundByBinarySearchInBothFileVersions)
{
    for (int version : {1, 0})
    {
        SCOPED_TRACE(version);
        tTempDataRoot root;
        tDatBuilder dat = Sample(version);
        root.Write("t.dat", dat.Build());
        tZQText_StringTable table;
        const long failsBefore = g_TotalAssertFails;
        ASSERT_TRUE(table.Load("t.dat"));
        // The older 16-bit offsets are reported with a reminder, and still load.
        EXPECT_EQ(g_TotalAssertFails, failsBefore + (version == 0 ? 1 : 0));
        EXPECT_EQ(table.GetFileVersion(), version);
        EXPECT_EQ(table.GetStringID("A"), 7);
        EXPECT_EQ(table.GetStringID("B"), 3);
        EXPECT_EQ(table.GetStringID("C"), 9);
        // "D" sorts after the last ID and "" before the first, so the search has to run out at
        // both ends.
        EXPECT_EQ(table.GetStringID("D"), -1);
        EXPECT_EQ(table.GetStringID(""), -1);
        int32_t index = -1;
        EXPECT_STREQ(table.GetIDText(1, &index), "B");
        EXPECT_EQ(index, 3);
        EXPECT_EQ(table.GetIDText(3, &index), nullptr);
    }
}

// Small counts and both odd and even ones exercise the search's end conditions. The file has a
// single string while the indices go up to 99: loading accepts this, and GetStringID returns the
// stored index as it is.
TEST(StringTable, SearchFindsEveryIDOfLargerTables)
{
    for (int count : {1, 2, 3, 4, 5, 8, 17, 100})
    {
        SCOPED_TRACE(count);
        tTempDataRoot root;
        tDatBuilder dat;
        dat.strings.push_back({"only"});
        for (int i = 0; i < count; ++i)
        {
            char id[16];
            // The zero padding keeps the texts in ascending order, which the binary search needs;
            // without it "K10" would sort before "K2".
            std::snprintf(id, sizeof id, "K%03d", i);
            dat.ids.push_back({id, static_cast<uint16_t>(i)});
        }
        root.Write("t.dat", dat.Build());
        tZQText_StringTable table;
        ASSERT_TRUE(table.Load("t.dat"));
        for (int i = 0; i < count; ++i)
        {
            char id[16];
            std::snprintf(id, sizeof id, "K%03d", i);
            EXPECT_EQ(table.GetStringID(id), i) << id;
        }
        EXPECT_EQ(table.GetStringID("K"), -1);
        EXPECT_EQ(table.GetStringID("Z"), -1);
    }
}

// One way to damage a valid file. The builder is passed along for the offsets it recorded, so it
// must have built the file already.
struct tBreak
{
    const char* what;
    std::function<void(std::string&, const tDatBuilder&)> apply;
};

// Each case changes one thing in a file that otherwise loads, so a refusal can only come from that
// change. The constants follow from the sample: ten index entries of 4 bytes after the 20-byte
// header, so string data starts at 60 and string 4's entry is at 20 + 16.
TEST(StringTable, BrokenTablesAreRefusedAndLeaveTheTableEmpty)
{
    const tBreak breaks[] = {
        {"short header", [](std::string& f, const tDatBuilder&) { f.resize(12); }},
        {"unknown version", [](std::string& f, const tDatBuilder&) { f[0] = 2; }},
        {"sub-version", [](std::string& f, const tDatBuilder&) { f[1] = 1; }},
        {"string count beyond the file",
         [](std::string& f, const tDatBuilder&) { tDatBuilder::Put32(f, 8, 0x10000000); }},
        {"negative string count", [](std::string& f, const tDatBuilder&) { tDatBuilder::Put32(f, 8, 0xFFFFFFF0); }},
        {"string data beyond the file",
         [](std::string& f, const tDatBuilder&) { tDatBuilder::Put32(f, 20, (1u << 24) | 0xFFFFFF); }},
        {"string without phrases",
         [](std::string& f, const tDatBuilder&) { tDatBuilder::Put32(f, 24, 0x00000004); }},
        {"phrase offset beyond the file",
         [](std::string& f, const tDatBuilder& d) { tDatBuilder::Put16(f, d.stringAt[4] + 2, 0xFFF0); }},
        {"phrase count beyond the file",
         [](std::string& f, const tDatBuilder& d) {
             // 200 phrases would need 199 offsets, 398 bytes, while the whole file has 134.
             tDatBuilder::Put32(f, 20 + 16, (200u << 24) | uint32_t(d.stringAt[4] - 60));
         }},
        {"odd phrase table", [](std::string& f, const tDatBuilder& d) {
             // String 4 moves from offset 12 to 13, which puts its 16-bit offsets at an odd
             // position.
             tDatBuilder::Put32(f, 20 + 16, (3u << 24) | uint32_t(d.stringAt[4] - 60 + 1));
         }},
        {"ID table beyond the file", [](std::string& f, const tDatBuilder&) { tDatBuilder::Put32(f, 12, 0x7FFFFFF0); }},
        {"odd ID table", [](std::string& f, const tDatBuilder& d) { tDatBuilder::Put32(f, 12, uint32_t(d.idTableAt - 20 + 1)); }},
        {"ID text beyond the file", [](std::string& f, const tDatBuilder& d) { tDatBuilder::Put16(f, d.idTableAt + 2, 0x7FFF); }},
        {"ID entries beyond the file", [](std::string& f, const tDatBuilder&) { tDatBuilder::Put16(f, 2, 60000); }},
        {"last text unterminated", [](std::string& f, const tDatBuilder&) { f.back() = 'x'; }},
    };
    for (const tBreak& b : breaks)
    {
        SCOPED_TRACE(b.what);
        tTempDataRoot root;
        tDatBuilder dat = Sample();
        std::string file = dat.Build();
        b.apply(file, dat);
        root.Write("bad.dat", file);
        tZQText_StringTable table;
        const long failsBefore = g_TotalAssertFails;
        EXPECT_FALSE(table.Load("bad.dat"));
        EXPECT_FALSE(table.IsLoaded());
        // The number of reports per refusal is left open; only silence is a failure.
        EXPECT_GT(g_TotalAssertFails, failsBefore);
    }
}

// Tries each length from 0 to one byte short of the whole file. The lookups have no expected
// values: a read outside the data would show only as a crash or under a memory checker.
TEST(StringTable, EveryTruncationIsRefusedOrReadWithinTheFile)
{
    tDatBuilder dat = Sample();
    const std::string file = dat.Build();
    tTempDataRoot root;
    for (size_t length = 0; length < file.size(); ++length)
    {
        root.Write("cut.dat", file.substr(0, length));
        // A new table each time, so IsLoaded cannot reflect an earlier cut.
        tZQText_StringTable table;
        if (table.Load("cut.dat"))
        {
            // A cut that keeps every string and ID whole must still answer every lookup.
            for (int32_t i = 0; i < table.GetStringCount(); ++i)
                (void)table.MessageLookup(i, 0);
            (void)table.GetStringID("B");
        }
        else
            EXPECT_FALSE(table.IsLoaded());
    }
}

TEST(StringTable, AMissingFileIsReportedAndAReloadReplacesTheTable)
{
    tTempDataRoot root;
    tZQText_StringTable table;
    const long failsBefore = g_TotalAssertFails;
    EXPECT_FALSE(table.Load("absent.dat"));
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);

    tDatBuilder first = Sample();
    root.Write("a.dat", first.Build());
    tDatBuilder second;
    second.strings = {{"other"}};
    root.Write("b.dat", second.Build());
    ASSERT_TRUE(table.Load("a.dat"));
    // Loaded over a table that is still in use: neither the strings nor the IDs of a.dat may
    // remain.
    ASSERT_TRUE(table.Load("b.dat"));
    EXPECT_EQ(table.GetStringCount(), 1);
    EXPECT_STREQ(table.MessageLookup(0, 0), "other");
    EXPECT_EQ(table.GetStringID("A"), -1); // b.dat has no ID table: reported, not found
}

// A null ends each string's phrases and a second null in a row ends the list. Conversion turns
// "/n" and "//n" into a newline, drops a backslash before a newline, and rewrites a tag such as
// "#1:Player#" to "#1T4F0#", with a colon or a space after the number.
TEST(DevStrings, PhrasesAreConvertedAndFollowTheTablesStrings)
{
    const char* const list[] = {"Hello/nWorld", "Line//nbreak", nullptr,       // string 0: two phrases
                                "Back\\\nslash", nullptr,                    // string 1
                                "#1:Player# scored #2 Number#", "#3xBogus#!", nullptr, // string 2
                                nullptr};
    tZQText_DevStrings dev(list);
    ASSERT_EQ(dev.GetNumStrings(), 3);
    EXPECT_STREQ(dev.MessageLookup(0, 0), "Hello\nWorld");
    EXPECT_STREQ(dev.MessageLookup(0, 1), "Line\nbreak");
    EXPECT_STREQ(dev.MessageLookup(1, 0), "Back\nslash");
    EXPECT_STREQ(dev.MessageLookup(2, 0), "#1T4F0# scored #2T2F0#");
    EXPECT_STREQ(dev.MessageLookup(2, 1), "!"); // a tag of an unknown type is dropped
    const long failsBefore = g_TotalAssertFails;
    // Asked directly, the developer strings answer null for a bad number; through a table the same
    // mistake gives an empty string, as the last lookup of this test shows.
    EXPECT_EQ(dev.MessageLookup(3, 0), nullptr);
    EXPECT_EQ(dev.MessageLookup(1, 1), nullptr);
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 2);

    tTempDataRoot root;
    tDatBuilder dat = Sample();
    root.Write("t.dat", dat.Build());
    tZQText_StringTable table;
    ASSERT_TRUE(table.Load("t.dat"));
    table.SetDevStrings(&dev);
    // With ten strings in the file, 11 is developer string 0 and 13 is string 2; 10 belongs to
    // neither.
    EXPECT_STREQ(table.MessageLookup(11, 0), "Hello\nWorld"); // developer string d has ID count + 1 + d
    EXPECT_STREQ(table.MessageLookup(13, 1), "!");
    EXPECT_STREQ(table.MessageLookup(14, 0), "");
}

// A string keeps 16 phrases, 0 to 15. The other four are skipped with a single report, and reading
// goes on after their null, so "next" is still string 1.
TEST(DevStrings, TooManyPhrasesAreCutAtTheLimitAndAnEmptyListHasNoStrings)
{
    std::vector<std::string> texts;
    std::vector<const char*> list;
    for (int i = 0; i < 20; ++i)
        texts.push_back("p" + std::to_string(i));
    // The pointers are taken only once texts is complete: growing the vector moves its strings,
    // and pointers to short ones would no longer be valid.
    for (const std::string& t : texts)
        list.push_back(t.c_str());
    list.push_back(nullptr);
    list.push_back("next");
    list.push_back(nullptr);
    list.push_back(nullptr);
    const long failsBefore = g_TotalAssertFails;
    tZQText_DevStrings dev(list.data());
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);
    ASSERT_EQ(dev.GetNumStrings(), 2);
    EXPECT_STREQ(dev.MessageLookup(0, 15), "p15");
    EXPECT_EQ(dev.MessageLookup(0, 16), nullptr);
    EXPECT_STREQ(dev.MessageLookup(1, 0), "next");

    EXPECT_EQ(gCorvaneMSTextDevStrings.GetNumStrings(), 0);
    const char* const empty[] = {nullptr};
    EXPECT_EQ(tZQText_DevStrings(empty).GetNumStrings(), 0);
}

// The size includes the terminator. The converted tag has 7 characters and fills the 8 bytes
// exactly, so the rest of the text is dropped; plain text is likewise cut after 7.
TEST(DevStrings, EncodeBoundsItsOutput)
{
    char small[8];
    tZQText_DevStrings::ConvertString(small, "#1:Player# and more text", sizeof small);
    EXPECT_STREQ(small, "#1T4F0#");
    tZQText_DevStrings::ConvertString(small, "abcdefghijkl", sizeof small);
    EXPECT_STREQ(small, "abcdefg");
}
} // namespace
