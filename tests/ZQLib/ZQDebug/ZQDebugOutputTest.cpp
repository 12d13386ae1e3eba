/*
 * Checks what debug prints, logs, streams and scopes produce, byte for byte. Most log tests follow
 * one path: make a temporary output root, open a log under it, note the length of its banner,
 * write, then read the file back and compare what follows the banner. Console output is captured
 * from stdout, while reports are read from the fixture's recorder. The root has to exist before a
 * log is opened and has to outlive the stream that writes there.
 */
#include "ZQDebugTestSupport.h"

#include "Platform/DVD/DVD.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
// The debug log is written under the output root: a fresh one for each test that writes a log.
class tOutputRoot
{
  public:
    tOutputRoot()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string and not a literal.
        std::string pattern = (std::filesystem::temp_directory_path() / "zqdebugout-XXXXXX").string();
        m_Path = mkdtemp(pattern.data());
        DVDHost_SetOutputRoot(m_Path.c_str());
    }
    // The root is reset before its folder goes, so no later log is directed to a deleted path. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    ~tOutputRoot()
    {
        DVDHost_SetOutputRoot(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    // A copy would remove the folder and reset the root while the other object still relies on
    // both.
    tOutputRoot(const tOutputRoot&) = delete;
    tOutputRoot& operator=(const tOutputRoot&) = delete;
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

  private:
    std::string m_Path;
};

// Binary mode keeps carriage returns as they are in the file. A file that cannot be opened gives
// an empty string.
std::string ReadFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

bool FileExists(const std::string& name)
{
    std::ifstream in(name);
    return in.good();
}

// The test for i == 0 comes first so that text[i - 1] is never read before the start: "\n" fails,
// "\r\n" passes, and so does an empty text.
bool EveryLineFeedFollowsACarriageReturn(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    return true;
}

// Runs ZQDebug_Printf with the console captured.
template <class... Args> std::string PrintCaptured(const char* format, Args... args)
{
    ::testing::internal::CaptureStdout();
    ZQDebug_Printf(format, args...);
    return ::testing::internal::GetCapturedStdout();
}
} // namespace

TEST_F(tDebugTest, DebugLogStartsWithItsBannerAndUsesCRLF)
{
    const tOutputRoot out;
    m_Registry.Set("debuglog", "zqdebug_log_test");
    // The log name must be in the registry before ZQDebug_Initialise, because the file stream is
    // expected to be active, under that name, right after it.
    m_Registry.Install();
    ZQDebug_Initialise();
    tZQDebug::SetAssertStream(&m_Sink);
    ASSERT_TRUE(tZQDebug::GetFileStream()->Active());

    const std::string banner = ReadFile(out / "zqdebug_log_test.txt");
    const std::string rule = std::string(42, '-') + "\r\n\r\n\r\n";
    const std::string head = rule + "DEBUG LOG for version 'Debug Wii version'\r\n\r\n\r\nCreated : ";
    // This stops the test on a short banner, where the unsigned subtractions below would wrap
    // round and substr would throw.
    ASSERT_GT(banner.size(), head.size() + rule.size());
    EXPECT_EQ(banner.substr(0, head.size()), head);
    EXPECT_EQ(banner.substr(banner.size() - rule.size()), rule);
    const std::string created = banner.substr(head.size(), banner.size() - head.size() - rule.size());
    // The %n in the format stores how many characters were read and does not count as a
    // conversion, so six is a full match and consumed marks where the time ends.
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    ASSERT_EQ(
        std::sscanf(created.c_str(), "%d/%d/%d %d:%d:%d%n", &day, &month, &year, &hour, &minute, &second, &consumed), 6)
        << created;
    EXPECT_EQ(created.substr(static_cast<size_t>(consumed)), "\r\n\r\n\r\n");
    EXPECT_TRUE(day >= 1 && day <= 31 && month >= 1 && month <= 12 && year >= 2024 && hour <= 23 && minute <= 59 &&
                second <= 60)
        << created;

    const std::string console = PrintCaptured("Hello\nWorld\n");
    EXPECT_EQ(console, "Hello\nWorld\n");
    Fire("Logged report", ASSERT_ERROR);
    const std::string log = ReadFile(out / "zqdebug_log_test.txt");
    // The 34 characters are 26 for the print (8 of prefix, two words of 5, four CRLF pairs) and 8
    // for the start of the report that follows it.
    EXPECT_EQ(log.substr(banner.size(), 34), "PRINTF: Hello\r\nWorld\r\n\r\n\r\nThread: ");
    EXPECT_NE(log.find("\r\n\"Logged report\"\r\n\r\n\r\n"), std::string::npos);
    EXPECT_TRUE(EveryLineFeedFollowsACarriageReturn(log));
}

TEST_F(tDebugTest, DebugLogNames)
{
    const tOutputRoot logs;
    struct
    {
        // The 128 bytes include the terminator: 123 + 4 for ".txt" + 1 just fits, 124 does not.
        // Names with ".." are refused even when, like "a/..", they do not climb above the root.
        std::string name;
        const char* file; // null: refused
    } const cases[] = {
        {"mylog", "mylog.txt"},
        {"my.log", "my.log"},
        {"missing_folder/log", "missing_folder/log.txt"},
        {"folder.old/log", "folder.old/log"}, // a '.' anywhere keeps the name as it is
        {"/tmp/absolute", nullptr},
        {"../outside", nullptr},
        {"a/../../outside", nullptr},
        {"a/..", nullptr},
        {std::string(124, 'n'), nullptr}, // no room for ".txt" in 128 bytes
        {std::string(123, 'n'), "x"},
    };
    for (const auto& c : cases)
    {
        tDebugFileStream stream;
        ::testing::internal::CaptureStdout();
        stream.Open(c.name.c_str());
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (!c.file)
        {
            EXPECT_FALSE(stream.Active()) << c.name;
            EXPECT_NE(out.find("refused"), std::string::npos) << c.name;
            continue;
        }
        EXPECT_TRUE(stream.Active()) << c.name;
        // An "x" marks a row where only acceptance matters, so the resulting name is not compared.
        if (std::string(c.file) != "x")
        {
            EXPECT_EQ(std::string(stream.GetFilename()), c.file);
            EXPECT_TRUE(FileExists(logs / c.file)) << c.name;
        }
    }
}

TEST_F(tDebugTest, UnwritableLogWritesNothingAndRaisesNothing)
{
    const tOutputRoot out;
    std::filesystem::create_directory(out / "blocked.txt"); // a folder where the log would go
    // The counter is global and may already hold failures from earlier tests, so only its change
    // is checked.
    const long fails = g_TotalAssertFails;
    tDebugFileStream stream;
    ::testing::internal::CaptureStdout();
    stream.Open("blocked");
    // The stream still counts as active here; the failure shows up as a line on the console
    // instead of an assertion.
    ASSERT_TRUE(stream.Active());
    stream.Output("text");
    const std::string report = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(report.find("Output file 'blocked.txt' refused"), std::string::npos) << report;
    EXPECT_TRUE(std::filesystem::is_directory(out / "blocked.txt"));
    EXPECT_EQ(g_TotalAssertFails, fails);
    EXPECT_TRUE(m_Recorder.Reports.empty());
}

TEST_F(tDebugTest, LogOutputIsCutAt1016Bytes)
{
    const tOutputRoot out;
    const char* name = "zqdebug_cut_test.txt";
    const std::string path = out / name;
    tDebugFileStream stream;
    stream.Open(name);
    // The banner carries the creation time, so its length is measured and its text left out of the
    // comparisons.
    const size_t bannerSize = ReadFile(path).size();
    stream.Output(std::string(2000, 'x').c_str());
    EXPECT_EQ(ReadFile(path).substr(bannerSize), std::string(1016, 'x') + "\r\n\r\n");
    const size_t before = ReadFile(path).size();
    stream.Output((std::string(1015, 'y') + "\nmore").c_str()); // the last line feed straddles the limit
    // The line feed is the 1016th character and is still written as a whole CRLF pair. With the
    // closing two pairs that makes 1015 + 6 = 1021 bytes, and "more" is lost.
    EXPECT_EQ(ReadFile(path).substr(before), std::string(1015, 'y') + "\r\n\r\n\r\n");
    stream.Close();
    stream.Output("closed");
    EXPECT_EQ(ReadFile(path).size(), before + 1021);
}

TEST_F(tDebugTest, ConsolePrintsAreCopiedToTheLogWithAPrefix)
{
    const tOutputRoot out;
    const char* name = "zqdebug_printf_test.txt";
    // Declared after the root, so it is destroyed before the folder is removed.
    tDebugFileStream stream;
    stream.Open(name);
    tZQDebug::SetFileStream(&stream);
    const size_t bannerSize = ReadFile(out / name).size();
    PrintCaptured("Value %d\n", 42);
    EXPECT_EQ(ReadFile(out / name).substr(bannerSize), "PRINTF: Value 42\r\n\r\n\r\n");
    // The stream is a local, so the global pointer to it must be cleared before the test returns.
    tZQDebug::SetFileStream(nullptr);
}

TEST_F(tDebugTest, PrintsNeedWarningLevelNormal)
{
    struct
    {
        tWarningLevel level;
        bool printed;
    } const cases[] = {
        {ZQWARNING_OFF, false}, {ZQWARNING_MINIMUM, false}, {ZQWARNING_NORMAL, true}, {ZQWARNING_MAXIMUM, true}};
    for (const auto& c : cases)
    {
        ZQDebug_SetWarningLevel(c.level);
        // At the maximum level the print also raises a warning report, yet stdout must hold the
        // print alone.
        EXPECT_EQ(PrintCaptured("visible?\n"), c.printed ? "visible?\n" : "") << c.level;
    }
}

TEST_F(tDebugTest, AtWarningLevelMaximumEveryPrintIsAlsoAWarningReport)
{
    ZQDebug_SetWarningLevel(ZQWARNING_MAXIMUM);
    PrintCaptured("Loaded %s\n", "Title");
    ZQDebug_StartScope("Menu", "QJ");
    PrintCaptured("In scope");
    ZQDebug_EndScope();
    ASSERT_EQ(m_Recorder.Screens.size(), 2u);
    EXPECT_EQ(m_Recorder.Screens[0].Text, "WARNING : Loaded Title\n");
    EXPECT_EQ(m_Recorder.Screens[0].Level, ASSERT_WARNING);
    EXPECT_FALSE(m_Recorder.Screens[0].bBreak);
    // The scope goes on a line of its own, even though the print had no line feed. The first
    // report, made outside any opened scope, has no such line.
    EXPECT_EQ(m_Recorder.Screens[1].Text, "WARNING : In scope\n(Menu Scope)");
}

TEST_F(tDebugTest, LongPrintsAreCutAndMarked)
{
    const std::string out = PrintCaptured("%s", std::string(3000, 'p').c_str());
    // The marker takes 7 characters, line feed included, which leaves 1016 for the print itself.
    EXPECT_EQ(out.size(), 1023u);
    EXPECT_EQ(out.substr(out.size() - 7), " [...]\n");
}

// A doubled "<" stands for one literal "<" and an unclosed tag swallows the rest. So "<<<i>>"
// reads as "<<", the tag "<i>" and a plain ">", giving "<>".
TEST(ZQDebugHTML, TagsAreStripped)
{
    struct
    {
        const char* in;
        const char* out;
    } const cases[] = {
        {"<b>Bold</b> text", "Bold text"},
        {"a << b", "a < b"},
        {"<h1> Heap 0x10 to 0x20</h1>\n", " Heap 0x10 to 0x20\n"},
        {"x <unclosed", "x "},
        {"<<<i>>", "<>"},
        {"no tags", "no tags"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        char buffer[64];
        // Stripping works in place, so each literal is first copied to a writable buffer.
        std::snprintf(buffer, sizeof buffer, "%s", c.in);
        MSDebug_StripHTML(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST_F(tDebugTest, ConsoleOutputIsStrippedOfTags)
{
    EXPECT_EQ(PrintCaptured("<h1>Heap</h1> a << b\n"), "Heap a < b\n");
}

TEST_F(tDebugTest, ConsoleStreamCanBeClosed)
{
    tZQDebugStream* console = tZQDebug::GetTTyStream();
    EXPECT_EQ(console, tZQDebug::GetTTyStream()) << "made once";
    console->Close();
    EXPECT_EQ(PrintCaptured("hidden\n"), "");
    // The console stream is shared by the whole program, so it has to be open again before other
    // tests print.
    console->Open(nullptr);
    EXPECT_EQ(PrintCaptured("shown\n"), "shown\n");
}

TEST_F(tDebugTest, AssertionSinkRaisesItsTextWhileActive)
{
    m_Sink.Output("Sink text");
    ASSERT_EQ(m_Recorder.Reports.size(), 1u);
    EXPECT_EQ(m_Recorder.Reports[0].Message, "Sink text");
    EXPECT_EQ(m_Recorder.Reports[0].Level, ASSERT_DEFAULT);
    tDebugAssertStream closed;
    closed.Close();
    closed.Output("Nothing");
    EXPECT_EQ(m_Recorder.Reports.size(), 1u);
}

TEST_F(tDebugTest, ScopesNestUpTo64AndReportMisuse)
{
    // The global scope takes the first of the 64 entries, so 63 starts fill the stack.
    for (int i = 1; i < 64; ++i)
        ZQDebug_StartScope("Nested", "QJ");
    EXPECT_TRUE(m_Recorder.Reports.empty());
    ZQDebug_StartScope("Top", "ZX"); // the 65th: reported, the top entry is reused
    ASSERT_EQ(m_Recorder.Reports.size(), 1u);
    EXPECT_EQ(m_Recorder.Reports[0].Message, "Maximum debug scope level exceeded");
    Fire("Inside the top scope", ASSERT_ERROR);
    EXPECT_NE(m_Recorder.Reports[1].ConsoleText.find("(Top (ZX) Scope)\n"), std::string::npos);
    // The start that found no room took no entry, so 63 ends lead back to the global scope without
    // a report.
    for (int i = 1; i < 64; ++i)
        ZQDebug_EndScope();
    EXPECT_EQ(m_Recorder.Reports.size(), 2u);
    ZQDebug_EndScope(); // one too many
    ASSERT_EQ(m_Recorder.Reports.size(), 3u);
    EXPECT_EQ(m_Recorder.Reports[2].Message, "Unbalanced debug scope closure");
    EXPECT_EQ(m_Recorder.Reports[2].ConsoleText.find("(GLOBAL"), std::string::npos) << "still the global scope";
}

TEST_F(tDebugTest, NewScopesStartAtTheLastLevelSet)
{
    ZQDebug_StartScope("Quiet", "");
    ZQDebug_SetWarningLevel(ZQWARNING_MINIMUM);
    Fire("Not shown", ASSERT_ERROR);
    ZQDebug_EndScope();
    Fire("Shown", ASSERT_ERROR); // the global scope kept its own level
    // This scope starts at the minimum level set inside "Quiet", not at the level of the global
    // scope around it. The recorder also keeps reports that were not shown, hence three entries.
    ZQDebug_StartScope("Inherits", "");
    Fire("Not shown either", ASSERT_ERROR);
    ZQDebug_EndScope();
    ASSERT_EQ(m_Recorder.Reports.size(), 3u);
    EXPECT_FALSE(m_Recorder.Reports[0].bShown);
    EXPECT_TRUE(m_Recorder.Reports[1].bShown);
    EXPECT_FALSE(m_Recorder.Reports[2].bShown);
}
