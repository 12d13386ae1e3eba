/*
 * Writes small registry texts into a temporary data root, has them parsed into a table of entries,
 * and checks what the string and integer queries return. Tests on the fixture go through Load,
 * which puts the table into the global system record, because the queries look there and take no
 * table argument. The plain tests call the reader directly, check the count and table it returns,
 * and release the table themselves. Malformed or excess entries are checked through the global
 * count of failed assertions, which rises only in the development build.
 */
#include "ZQSys/ZQSys.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace
{
// Reads a registry text into the system record for the time of one test.
class RegistryTest : public ::testing::Test
{
  protected:
    // Call this once per test: a second call would overwrite the pointer to the first table
    // without releasing it. The ASSERT leaves only this helper, so a failed load is recorded but
    // the calling test still runs on.
    void Load(const std::string& text, const char* name = "ZQ.reg")
    {
        m_Root.Write(name, text);
        __ZQSys.pRegistry = ZQSys_ReadConfig(__ZQSys.NumRegs, name);
        ASSERT_NE(__ZQSys.pRegistry, nullptr);
    }
    // The caller of ZQSys_ReadConfig owns the table. Pointer and count are cleared together so
    // that later tests find an empty registry and get their defaults.
    void TearDown() override
    {
        tZODov::Release(__ZQSys.pRegistry);
        __ZQSys.pRegistry = nullptr;
        __ZQSys.NumRegs = 0;
    }
    tTempDataRoot m_Root;
};

// Holds nine entries that count: Speed, Name, Count, Big, Blob, Long, Bare, Pos and pos. The
// header lines and the comment line give none, and "endoffile" ends the reading, so After is not
// among them.
const char kExported[] = "Windows Registry Editor Version 5.00\r\n"
                         "\r\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZQ]\r\n"
                         "\"Speed\"=dword:1f\r\n"
                         "\"Name\"=\"Value\"\r\n"
                         "\"Count\"=dec:-1\r\n"
                         "\"Big\"=dword:FFFFFFFF\r\n"
                         "\"Blob\"=hex:01,ff,\\\r\n"
                         "    10\r\n"
                         "\"Long\"=hex:0a,0b,\\\r\n"
                         "\t  0c,\\\r\n"
                         "  0d\r\n"
                         "\"Bare\"\r\n"
                         "; a comment line without quotes\r\n"
                         "\"Pos\"=dec:42\r\n"
                         "\"pos\"=dec:43\r\n"
                         "endoffile\r\n"
                         "\"After\"=\"never read\"\r\n";

// One query by name, checked both as a string and as an integer.
struct tCase
{
    const char* key;
    const char* expectString; // null: the string query gives null
    uint32_t expectInt;       // with the default 0x5EED
};

TEST_F(RegistryTest, ValuesOfEveryKindAreReadAsTheirQueriesExpect)
{
    Load(kExported);
    EXPECT_EQ(__ZQSys.NumRegs, 9);
    // Keys match without regard to case. The digits after dword: are hexadecimal, so 1f reads as
    // 31, while dec:-1 wraps to 0xFFFFFFFF. An entry that exists never falls back to the default:
    // Name gives 0 as an integer, and Bare, which has no value at all, gives null and 0.
    const tCase cases[] = {
        {"speed", nullptr, 31},        {"SPEED", nullptr, 31},       {"Name", "Value", 0},
        {"count", nullptr, 0xFFFFFFFF}, {"big", nullptr, 0xFFFFFFFF}, {"Bare", nullptr, 0},
        {"pos", nullptr, 42}, // the first of two entries of the same name
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.key);
        const char* s = ZQSys_GetRegString(c.key, "default");
        if (c.expectString)
            EXPECT_STREQ(s, c.expectString);
        else
            EXPECT_EQ(s, nullptr);
        EXPECT_EQ(ZQSys_GetRegInt(c.key, 0x5EED), c.expectInt);
    }
    // An entry behind the end marker behaves like one that was never written, so both queries
    // return the caller's default.
    EXPECT_STREQ(ZQSys_GetRegString("After", "default"), "default");
    EXPECT_EQ(ZQSys_GetRegInt("missing", 0x5EED), 0x5EEDu);
}

TEST_F(RegistryTest, HexValuesContinueOverLinesAfterLeadingBlanks)
{
    Load(kExported);
    // For a hex entry the string query hands back the raw bytes, so the test reads them by index
    // or with an explicit length instead of as text.
    const unsigned char* blob = reinterpret_cast<const unsigned char*>(ZQSys_GetRegString("blob", nullptr));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob[0], 0x01);
    EXPECT_EQ(blob[1], 0xFF);
    EXPECT_EQ(blob[2], 0x10);
    const unsigned char* more = reinterpret_cast<const unsigned char*>(ZQSys_GetRegString("long", nullptr));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(more), 4), "\x0a\x0b\x0c\x0d");
    // The entry exists but holds no number, so the result is 0 and not the default 7.
    EXPECT_EQ(ZQSys_GetRegInt("long", 7), 0u);
}

// The first line is 505 characters long: 200 for the name, 300 for the value and 5 for quotes and
// the equals sign. The short entry after it shows that reading resumes at the right place.
TEST_F(RegistryTest, LinesLongerThan127CharactersAreReadWhole)
{
    const std::string value(300, 'v');
    const std::string name(200, 'n');
    Load("\"" + name + "\"=\"" + value + "\"\n\"next\"=dword:2\n");
    EXPECT_EQ(__ZQSys.NumRegs, 2);
    EXPECT_EQ(ZQSys_GetRegString(name.c_str(), nullptr), value);
    EXPECT_EQ(ZQSys_GetRegInt("next", 0), 2u);
}

TEST_F(RegistryTest, ZeroBytesInsideLinesAreDroppedAndTheLastLineNeedsNoBreak)
{
    // The explicit size keeps the embedded zero bytes, where a plain conversion to std::string
    // would stop at the first one. The minus 1 drops only the literal's own terminator.
    const char text[] = "\"a\"=\"x\0y\"\n\0\0\"b\"=dec:5";
    Load(std::string(text, sizeof text - 1));
    EXPECT_STREQ(ZQSys_GetRegString("a", nullptr), "xy");
    EXPECT_EQ(ZQSys_GetRegInt("b", 0), 5u);
}

TEST_F(RegistryTest, EntriesBeyond256AreDroppedWithOneWarning)
{
    std::string text;
    // Entries k0 to k299, each with its own index as value: k0 to k255 fill the table and the last
    // 44 are dropped.
    for (int i = 0; i < 300; ++i)
        text += "\"k" + std::to_string(i) + "\"=dec:" + std::to_string(i) + "\n";
    const long failsBefore = g_TotalAssertFails;
    Load(text);
    EXPECT_EQ(__ZQSys.NumRegs, 256);
    EXPECT_EQ(ZQSys_GetRegInt("k255", 0), 255u);
    // The first dropped entry is simply missing, so the default comes back.
    EXPECT_EQ(ZQSys_GetRegInt("k256", 9999), 9999u);
#if ZQ_DEVTOOLS
    // One assertion for the whole file, not one for each of the 44 dropped entries.
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);
#else
    EXPECT_EQ(g_TotalAssertFails, failsBefore);
#endif
}

// A "dword:" or "dec:" value that holds no number reads as 0, with a report naming the entry: an assertion in the
// development build, a console line in the release build.
TEST_F(RegistryTest, ValuesThatAreNotNumbersReadAsZeroWithAReport)
{
    [[maybe_unused]] const long failsBefore = g_TotalAssertFails;
    // Capturing starts before the load because the release build prints its report while the file
    // is being read.
    testing::internal::CaptureStdout();
    // Two bad values and two good ones: "zz" and the empty text are reported, hexadecimal 10 is
    // 16, and a minus sign is accepted after dec:.
    Load("\"Speed\"=dword:zz\n\"Count\"=dec:\n\"Fine\"=dword:10\n\"Minus\"=dec:-5\n");
    [[maybe_unused]] const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ZQSys_GetRegInt("speed", 7), 0u);
    EXPECT_EQ(ZQSys_GetRegInt("count", 7), 0u);
    EXPECT_EQ(ZQSys_GetRegInt("fine", 7), 16u);
    EXPECT_EQ(ZQSys_GetRegInt("minus", 7), static_cast<uint32_t>(-5));
#if ZQ_DEVTOOLS
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 2);
#else
    EXPECT_NE(out.find("Registry entry 'Speed': \"zz\" is not a number after dword:, so it is read as 0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Registry entry 'Count': \"\" is not a number after dec:"), std::string::npos) << out;
    EXPECT_EQ(out.find("Fine"), std::string::npos) << out;
#endif
}

// An existing but empty file still gives a table that is not null, with a count of 0. A missing
// file gives null instead.
TEST_F(RegistryTest, AnEmptyFileGivesAnEmptyTable)
{
    Load("");
    EXPECT_EQ(__ZQSys.NumRegs, 0);
    EXPECT_STREQ(ZQSys_GetRegString("warninglevel", "normal"), "normal");
}

TEST(Registry, AMissingDefaultFileGivesDefaultsAndOneReport)
{
    tTempDataRoot root;
    [[maybe_unused]] const long failsBefore = g_TotalAssertFails;
    // Starts at a wrong value to show that the reader sets the count to 0 even when it returns
    // null.
    int32_t count = 99;
    EXPECT_EQ(ZQSys_ReadConfig(count, nullptr), nullptr);
    EXPECT_EQ(count, 0);
#if ZQ_DEVTOOLS
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);
#endif
    // The queries read the system record, which this test never fills, so they fall back to their
    // defaults.
    EXPECT_STREQ(ZQSys_GetRegString("debuglog", "none"), "none");
    EXPECT_EQ(ZQSys_GetRegInt("soaktest", static_cast<uint32_t>(-1)), static_cast<uint32_t>(-1));

    // A missing file named by the caller is the caller's business: no report.
    const long failsAfter = g_TotalAssertFails;
    EXPECT_EQ(ZQSys_ReadConfig(count, "Other.reg"), nullptr);
    EXPECT_EQ(g_TotalAssertFails, failsAfter);
}

TEST(Registry, AMemoryTextIsReadThroughTheMemoryFileItWasRegisteredAs)
{
    const char text[] = "\"Mem\"=dword:10\n\"Tail\"=\"cut here";
    char name[tMemoryFileSystem::MEMPATH_SIZE];
    // The length leaves out the terminator and the last four characters, "here". The text
    // therefore ends inside an open quote, and the value runs to that end: "cut ".
    ZQFile_CreateMemPath(text, static_cast<long>(sizeof text - 1 - 4), name);
    int32_t count = 0;
    tZQSys_Registry* table = ZQSys_ReadConfig(count, name);
    // Released before the table is looked at: the entries have to stay readable without the
    // registration.
    ZQFile_ReleaseMemPath(name);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(table[0].Int, 16u);
    EXPECT_STREQ(table[1].pData, "cut ");
    tZODov::Release(table);

    // The address and size of the text, as a name could once give them, reach nothing.
    char addressName[64];
    std::snprintf(addressName, sizeof addressName, "*%lx,%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(text)),
                  static_cast<unsigned long>(sizeof text - 1));
    // The last of the three is the name that worked above. It is refused now because its
    // registration has been released.
    for (const char* refused : {static_cast<const char*>(addressName), "*nonsense", static_cast<const char*>(name)})
    {
        SCOPED_TRACE(refused);
        [[maybe_unused]] const long failsBefore = g_TotalAssertFails;
        EXPECT_EQ(ZQSys_ReadConfig(count, refused), nullptr);
        EXPECT_EQ(count, 0);
#if ZQ_DEVTOOLS
        EXPECT_GE(g_TotalAssertFails, failsBefore + 1);
#endif
    }
}

TEST(Registry, NamesCannotLeaveTheDataRoot)
{
    tTempDataRoot root;
    root.Write("inside.reg", "\"a\"=dec:1\n");
    int32_t count = 0;
    // The file inside.reg does exist, so a null for the dotted paths comes from refusing the name
    // and not from a missing file. Backslashes count as separators too.
    for (const char* name : {"../inside.reg", "sub/../inside.reg", "a\\..\\inside.reg", "/", ""})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(ZQSys_ReadConfig(count, name), nullptr);
    }
    // A single leading slash is accepted and means the data root itself.
    tZQSys_Registry* table = ZQSys_ReadConfig(count, "/inside.reg");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(count, 1);
    tZODov::Release(table);
}
} // namespace
