/*
 * Checks the ini reader: parsing into sections and variables, lookups that ignore case, the
 * setters, and the default ini shared by the whole program. Most tests write a text to a temporary
 * data root, load it through the fixture and walk from section to variable to value. Where a
 * section or variable name occurs twice, the later one is found. The default ini is program-wide
 * state, so its test runs in a child process and depends on the order of its calls.
 */
#include "ZQIni/ZQIni.h"

#include "ZQDebug/ZQDebug.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/FreshProcessChecks.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
class IniTest : public ::testing::Test
{
  protected:
    // Call it once per test: m_pIni holds a single ini, and TearDown deletes only the one held
    // last.
    tZQIni* Read(const std::string& text)
    {
        m_Root.Write("test.ini", text);
        m_pIni = new tZQIni("test.ini");
        return m_pIni;
    }
    // Runs before m_Root is destroyed, so the ini goes while its data root still exists. Without a
    // call to Read the pointer is null and the delete does nothing.
    void TearDown() override { delete m_pIni; }
    tTempDataRoot m_Root;
    tZQIni* m_pIni = nullptr;
};

// Mixes CRLF and LF line ends, a variable before any header, names repeated in another case ("a"
// and "A", "Config" and "config"), and values with comments or trailing blanks. Both table tests
// rely on these repeats, so a new line may change what they find.
const char kText[] = "top = 5\r\n"
                     "[Config]\r\n"
                     "VirtualWidth = 704 ; wide menus\r\n"
                     "a=1\r\n"
                     "A = 2\r\n"
                     "x = yes ; on\r\n"
                     "t = TRUE\r\n"
                     "f = No\r\n"
                     "mixed = 12abc\r\n"
                     "word = abc\r\n"
                     "neg = -40\r\n"
                     "empty =\r\n"
                     "path = /a b/c  \t\r\n"
                     "[other]\n"
                     "a = 9\n"
                     "[config]\n"
                     "late = 1\n";

struct tCase
{
    // Used only by the first table test; the second looks in one fixed section and leaves this
    // empty.
    const char* section;
    const char* name;
    const char* value; // null: no such variable
    int32_t integer;
};

TEST_F(IniTest, VariablesAreFoundBySectionAndNameIgnoringCase)
{
    tZQIni* ini = Read(kText);
    const tCase cases[] = {
        {"", "top", "5", 5},
        {"other", "a", "9", 9},
        {"config", "late", "1", 1},
        {"config", "virtualwidth", nullptr, 0}, // in the first "Config": the later section of that name is found
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.section) + "/" + c.name);
        tZQIni::tSection* section = ini->GetSection(c.section);
        ASSERT_NE(section, nullptr);
        tZQIni::tVariable* variable = section->GetVariable(c.name);
        if (!c.value)
        {
            EXPECT_EQ(variable, nullptr);
            continue;
        }
        ASSERT_NE(variable, nullptr);
        EXPECT_STREQ(variable->GetString(), c.value);
        EXPECT_EQ(variable->GetInteger(), c.integer);
    }
    EXPECT_EQ(ini->GetSection("missing"), nullptr);
}

TEST_F(IniTest, ValuesCommentsAndIntegersOfOneSection)
{
    // Cuts the text before "[other]", which also drops the later "[config]". Otherwise "CONFIG"
    // would find that section, which holds only "late".
    Read(std::string(kText).substr(0, std::string(kText).find("[other]")));
    tZQIni::tSection* section = m_pIni->GetSection("CONFIG");
    ASSERT_NE(section, nullptr);
    // Integers come from leading digits ("12abc" gives 12) or from yes and true as 1, while other
    // words give 0. "a" is 2 because "A = 2" follows "a=1". The blanks and the tab after "/a b/c"
    // are dropped, but the space inside it stays.
    const tCase cases[] = {
        {"", "VirtualWidth", "704", 704}, {"", "a", "2", 2},     {"", "x", "yes", 1},     {"", "t", "TRUE", 1},
        {"", "f", "No", 0},                {"", "mixed", "12abc", 12}, {"", "word", "abc", 0}, {"", "neg", "-40", -40},
        {"", "empty", "", 0},              {"", "path", "/a b/c", 0},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        tZQIni::tVariable* variable = section->GetVariable(c.name);
        ASSERT_NE(variable, nullptr);
        EXPECT_STREQ(variable->GetString(), c.value);
        EXPECT_EQ(variable->GetInteger(), c.integer);
    }
    EXPECT_STREQ(section->GetVariable("x")->GetComment(), "on");
    EXPECT_STREQ(section->GetVariable("VirtualWidth")->GetComment(), "wide menus");
    // A variable without a comment gives null, not an empty string.
    EXPECT_EQ(section->GetVariable("a")->GetComment(), nullptr);
}

TEST_F(IniTest, TheLastCharacterIsKeptWithoutAFinalLineBreak)
{
    Read("[s]\nk=123");
    // Losing the last character would give 12 here.
    EXPECT_EQ(m_pIni->GetSection("s")->GetVariable("k")->GetInteger(), 123);
}

TEST_F(IniTest, LinesWithoutEqualsAreStoredWithAnEmptyName)
{
    Read("[s]\n; only a comment\nplain text ; note\n");
    tZQIni::tSection* section = m_pIni->GetSection("s");
    // Variables are listed newest first, so the last line of the section comes first and GetNext
    // goes back towards the top of the file.
    tZQIni::tVariable* newest = section->GetFirstVariable();
    ASSERT_NE(newest, nullptr);
    EXPECT_STREQ(newest->GetName(), "");
    EXPECT_STREQ(newest->GetString(), "plain text");
    EXPECT_STREQ(newest->GetComment(), "note");
    tZQIni::tVariable* older = newest->GetNext();
    ASSERT_NE(older, nullptr);
    // A comment line is stored too, under the empty name, where no lookup reaches it.
    EXPECT_STREQ(older->GetName(), "");
    EXPECT_STREQ(older->GetString(), "");
    EXPECT_STREQ(older->GetComment(), "only a comment");
    EXPECT_EQ(section->GetVariable("plain text"), nullptr);
}

// The report names the file and the line, so that the file's author can mend it.
TEST_F(IniTest, AHeaderWithoutItsBracketIsReportedAndEndsAtTheLine)
{
    // Must exist before Read, because the report is raised while the file is being parsed.
    tAssertCapture reports;
    Read("k = 0\n[open\nk = 1\n");
    EXPECT_EQ(reports.Messages(), std::vector<std::string>{"Missing closing ] on line 2 of test.ini"});
    ASSERT_NE(m_pIni->GetSection("open"), nullptr);
    // The value is 1, not 0: "k = 0" stands before the header and so belongs to the unnamed
    // section.
    EXPECT_EQ(m_pIni->GetSection("open")->GetVariable("k")->GetInteger(), 1);
}

TEST_F(IniTest, SettersReplaceWithCopies)
{
    Read("[s]\nk = 1 ; c\n");
    tZQIni::tVariable* variable = m_pIni->GetSection("s")->GetVariable("k");
    std::string value = "42";
    variable->SetString(value.c_str());
    // Overwrites the caller's string after the call; a variable that had kept the pointer would no
    // longer read 42 below.
    value = "changed";
    variable->SetName("renamed");
    variable->SetComment(nullptr);
    EXPECT_EQ(m_pIni->GetSection("s")->GetVariable("k"), nullptr);
    // Renaming works in place: the same object is found under the new name, and pointers to it
    // stay valid.
    ASSERT_EQ(m_pIni->GetSection("s")->GetVariable("RENAMED"), variable);
    EXPECT_EQ(variable->GetInteger(), 42);
    EXPECT_EQ(variable->GetComment(), nullptr);
}

TEST(Ini, AMissingFileGivesAnEmptyIni)
{
    tTempDataRoot root;
    tZQIni ini("absent.ini");
    EXPECT_EQ(ini.GetFirstSection(), nullptr);
    // Even the unnamed section is absent when nothing was read, so callers must check for null
    // here too.
    EXPECT_EQ(ini.GetSection(""), nullptr);
}

// The default ini is loaded at start-up and lives to the end of the program: the checks run in a fresh child
// process, which has none until they load one.
TEST(Ini, TheDefaultIniIsReplacedAndAskedBeforeLoadingReports)
{
    // This style runs the test program anew for the child instead of only forking it, so a default
    // ini loaded earlier in the parent is not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The parent sees only how the child ended, so the checks inside must show in its exit code.
    // The empty pattern accepts whatever the child prints.
    EXPECT_EXIT(RunChecksAndExit(
                    []
                    {
                        tTempDataRoot root;
                        const long failsBefore = g_TotalAssertFails;
                        EXPECT_EQ(tZQIni::GetDefaultVar("config", "VirtualWidth"), nullptr);
                        EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);

                        root.Write("Config.ini", "[config]\nVirtualWidth=704\n");
                        root.Write("Other.ini", "[config]\nVirtualWidth=640\n");
                        tZQIni::SetDefault("Config.ini");
                        ASSERT_NE(tZQIni::GetDefaultVar("config", "virtualwidth"), nullptr);
                        EXPECT_EQ(tZQIni::GetDefaultVar("config", "virtualwidth")->GetInteger(), 704);
                        tZQIni::SetDefault("Other.ini");
                        // 640 instead of 704 shows that the second call replaced the first ini.
                        EXPECT_EQ(tZQIni::GetDefaultVar("CONFIG", "VirtualWidth")->GetInteger(), 640);
                        EXPECT_EQ(tZQIni::GetDefaultVar("config", "missing"), nullptr);
                        EXPECT_EQ(tZQIni::GetDefaultVar("missing", "VirtualWidth"), nullptr);
                        // The count is still one above the start: once an ini is loaded, a missing
                        // section or variable gives null without a report.
                        EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);
                        // A missing file still replaces the default, leaving an empty ini rather
                        // than keeping the 640 from before.
                        tZQIni::SetDefault("absent.ini");
                        EXPECT_EQ(tZQIni::GetDefaultVar("config", "VirtualWidth"), nullptr);
                    }),
                ::testing::ExitedWithCode(0), "");
}
} // namespace
