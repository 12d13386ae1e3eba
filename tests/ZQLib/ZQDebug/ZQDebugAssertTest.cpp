/*
 * Fires debug reports and checks what becomes of them: the level and owner read from the message
 * prefix, whether the current user sees the report, the exact texts, and whether the program
 * halts. Fire raises a report and returns the site's ignore flag, while m_Recorder collects what
 * reached the observer, the screen, the close callback and the halt. Many cases are rows of a
 * table, so the loops clear the recorder between rows. Cases that need a module not yet
 * initialised, a site not yet skipped or a real halt run in a child process. Others switch the
 * module back to its early state by setting a null assert stream.
 */
#include "ZQDebugTestSupport.h"

#include "ZQThread/ZQThread.h"
#include "tests/support/FreshProcessChecks.h"

#include <cstring>

// The recorder header is used by more than one test source, so the static pointer gets its single
// definition here.
tRecorder* tRecorder::s_pCurrent = nullptr;

namespace
{
// One report to fire, given by message and siteLevel, followed by what the observer must receive
// for it.
struct tPrefixCase
{
    const char* message;
    tAssertLevel siteLevel;
    tAssertLevel level;
    // The text after the ';' when the prefix is taken off, otherwise the whole message.
    const char* shownMessage;
    const char* initials;
    const char* kind;
    const char* ownerText;
};

// A prefix is one digit, an optional '^', an optional '@', optional initials and a ';'. The digit
// replaces the level only where the site passes ASSERT_DEFAULT. In "8^QJ;..." the 8 gives
// ASSERT_LIFE, '^' blames the caller, and with no scope open the caller is unknown, so QJ appears
// as the owner in brackets.
const tPrefixCase kPrefixCases[] = {
    {"5QJ;Text", ASSERT_DEFAULT, ASSERT_SAFE, "Text", "QJ", "Owner", "Owner QJ"},
    // Another site level keeps its level and shows the prefix; the owners still apply.
    {"5QJ;Text", ASSERT_CONDITION, ASSERT_CONDITION, "5QJ;Text", "QJ", "Owner", "Owner QJ"},
    // No ';': no prefix at all.
    {"5QJ Text", ASSERT_DEFAULT, ASSERT_DEFAULT, "5QJ Text", "", "Owner", "Owner"},
    {"7;Memory file not formatted correctly", ASSERT_DEFAULT, ASSERT_IMPORTANT, "Memory file not formatted correctly",
     "", "Owner", "Owner"},
    {"8^QJ;Duplicate variable ID found named x", ASSERT_DEFAULT, ASSERT_LIFE, "Duplicate variable ID found named x",
     "QJ", "Caller", "Caller unknown (Owner QJ)"},
    {"3@ZX;Bad chunk", ASSERT_DEFAULT, ASSERT_CONDITION, "Bad chunk", "ZX", "Asset", "Asset ZX"},
    {"2@;Bad chunk", ASSERT_DEFAULT, ASSERT_QUESTION, "Bad chunk", "", "Asset", "Asset"},
    {"6^@QJ,ZX;Both flags", ASSERT_DEFAULT, ASSERT_ERROR, "Both flags", "QJ,ZX", "Asset", "Asset QJ,ZX"},
    {"0;", ASSERT_DEFAULT, ASSERT_REMINDER, "", "", "Owner", "Owner"},
    {"X;Not a digit", ASSERT_DEFAULT, ASSERT_DEFAULT, "X;Not a digit", "", "Owner", "Owner"},
    {"9", ASSERT_WARNING, ASSERT_WARNING, "9", "", "Owner", "Owner"},
    {"", ASSERT_ERROR, ASSERT_ERROR, "", "", "Owner", "Owner"},
    // '^' must come before '@': the other order is part of the initials.
    {"4@^QJ;Order", ASSERT_DEFAULT, ASSERT_DEFAULT, "Order", "^QJ", "Asset", "Asset ^QJ"},
};
} // namespace

TEST_F(tDebugTest, MessagePrefixSetsLevelOwnersAndFlags)
{
    for (const tPrefixCase& c : kPrefixCases)
    {
        // Only Reports is emptied, so index 0 below belongs to this row while Halts keeps adding
        // up over the table.
        m_Recorder.Reports.clear();
        Fire(c.message, c.siteLevel);
        ASSERT_EQ(m_Recorder.Reports.size(), 1u) << c.message;
        const tRecordedReport& r = m_Recorder.Reports[0];
        EXPECT_EQ(r.Level, c.level) << c.message;
        EXPECT_EQ(r.Message, c.shownMessage) << c.message;
        EXPECT_EQ(r.Initials, c.initials) << c.message;
        EXPECT_EQ(r.Kind, c.kind) << c.message;
        EXPECT_EQ(r.OwnerText, c.ownerText) << c.message;
        EXPECT_TRUE(r.bShown) << "no user is set: every report is shown";
        EXPECT_FALSE(r.bUsersOwn);
    }
    // One entry for the whole table, since no row clears Halts and no other row reaches level 8.
    EXPECT_EQ(m_Recorder.Halts, std::vector<tAssertLevel>{ASSERT_LIFE}) << "only the level 8 case halts";
}

TEST_F(tDebugTest, InitialsOfMoreThan127CharactersAreNoPrefix)
{
    // 128 initials are one too many, so the message keeps its full text and the site's level. The
    // second half of the case uses 127, the longest run still accepted.
    const std::string message = "4" + std::string(128, 'A') + ";Text";
    Fire(message.c_str());
    ASSERT_EQ(m_Recorder.Reports.size(), 1u);
    EXPECT_EQ(m_Recorder.Reports[0].Level, ASSERT_DEFAULT);
    EXPECT_EQ(m_Recorder.Reports[0].Message, message);
    EXPECT_EQ(m_Recorder.Reports[0].Initials, "");

    m_Recorder.Reports.clear();
    const std::string fits = "4" + std::string(127, 'A') + ";Text";
    Fire(fits.c_str());
    // "Owner " has 6 characters, then come 46 initials and 3 dots. That makes 55, and the
    // terminating zero fills the 56th byte.
    EXPECT_EQ(m_Recorder.Reports[0].Message, "Text");
    // The owner text is cut to its 56-byte buffer, visibly.
    EXPECT_EQ(m_Recorder.Reports[0].OwnerText, "Owner " + std::string(46, 'A') + "...");
}

namespace
{
// A user, an optional scope and a message, with the owner texts and the three decisions expected
// from them.
struct tUserCase
{
    const char* what;
    const char* user;
    const char* scopeOwner; // null: global scope
    const char* message;
    const char* kind;
    const char* ownerText;
    // brk is compared only in rows with shown set, because a report that is not shown leaves no
    // screen entry to look at.
    bool shown, own, brk;
};

// Another owner's report is hidden below level 6 and shown from there on, but asks for a break
// only at 7. With '^' the scope's owner is the one to blame: for user QJ, "4^ZX;t" inside a scope
// of QJ counts as the user's own, while inside a scope of AB it is hidden. Without initials in the
// message the scope's owner stands in, which gives "Owner QJ ()".
const tUserCase kUserCases[] = {
    {"own, by prefix of an entry", "QJ", nullptr, "4QJX;t", "You", "Owner QJX", true, true, true},
    {"own, case ignored, second entry", "qj", nullptr, "4AB,QJ;t", "You", "Owner AB,QJ", true, true, true},
    {"another's below Error", "QJ", nullptr, "4ZX;t", "Owner", "Owner ZX", false, false, false},
    {"another's at Error", "QJ", nullptr, "6ZX;t", "Owner", "Owner ZX", true, false, false},
    {"another's at Important", "QJ", nullptr, "7ZX;t", "Owner", "Owner ZX", true, false, true},
    {"data's fault is always shown", "QJ", nullptr, "4@ZX;t", "Asset", "Asset ZX", true, false, false},
    {"nobody's", "QJ", nullptr, "4;t", "Owner", "Owner", true, false, false},
    {"own below Question: no break", "QJ", nullptr, "1QJ;t", "You", "Owner QJ", true, true, false},
    {"the user's initials must be the start", "QJ", nullptr, "4XQJ;t", "Owner", "Owner XQJ", false, false, false},
    {"caller's fault, global scope", "QJ", nullptr, "4^ZX;t", "Caller", "Caller unknown (Owner ZX)", true, false,
     false},
    {"caller's fault, the user's scope", "QJ", "QJ", "4^ZX;t", "You", "Caller QJ (Owner ZX)", true, true, true},
    {"caller's fault, another's scope", "QJ", "AB", "4^ZX;t", "Caller", "Caller AB (Owner ZX)", false, false, false},
    {"caller's fault at Error, another's scope", "QJ", "AB", "6^ZX;t", "Caller", "Caller AB (Owner ZX)", true, false,
     false},
    {"no initials: the scope's owner", "QJ", "QJ", "No prefix", "You", "Owner QJ ()", true, true, true},
    {"no initials, another's scope", "QJ", "AB", "Plain", "Owner", "Owner AB ()", false, false, false},
    {"no user: all shown", "", "AB", "4ZX;t", "Owner", "Owner ZX", true, false, false},
};
} // namespace

TEST_F(tDebugTest, UserFilterDecidesShownOwnAndBreak)
{
    for (const tUserCase& c : kUserCases)
    {
        SetUser(c.user);
        m_Recorder.Reports.clear();
        m_Recorder.Screens.clear();
        if (c.scopeOwner)
            ZQDebug_StartScope("Test scope", c.scopeOwner);
        // The return value is the site's ignore flag after the report, compared at the end of the
        // row.
        const long ignore = Fire(c.message);
        // Closed before the ASSERT below, which would leave the test with the scope still open for
        // the cases that follow.
        if (c.scopeOwner)
            ZQDebug_EndScope();

        ASSERT_EQ(m_Recorder.Reports.size(), 1u) << c.what;
        const tRecordedReport& r = m_Recorder.Reports[0];
        EXPECT_EQ(r.Kind, c.kind) << c.what;
        EXPECT_EQ(r.OwnerText, c.ownerText) << c.what;
        EXPECT_EQ(r.bShown, c.shown) << c.what;
        EXPECT_EQ(r.bUsersOwn, c.own) << c.what;
        EXPECT_EQ(m_Recorder.Screens.size(), c.shown ? 1u : 0u) << c.what;
        if (c.shown)
        {
            EXPECT_EQ(m_Recorder.Screens[0].bBreak, c.brk) << c.what;
        }
        // A hidden report sets the flag to 1, so the same site would not report again.
        EXPECT_EQ(ignore, c.shown ? 0 : 1) << c.what << ": another's report is printed once, then silenced";
    }
}

TEST(ZQDebugOwners, OwnedByMeMatchesAPrefixOfAnyEntry)
{
    // Entries are split at commas, and the user's initials must be the start of one of them,
    // whatever the case of the letters. "Q" is shorter than "QJ" and fails. In "AB, QJ" the space
    // belongs to the second entry, so that fails too.
    struct
    {
        const char* owners;
        const char* user;
        bool owned;
    } const cases[] = {
        {"QJ", "QJ", true},    {"QJX", "QJ", true}, {"Q", "QJ", false},  {"AB,ZX", "ZX", true}, {"AB,zx", "Z", true},
        {"AB,ZX", "B", false}, {"", "QJ", false},   {"QJ,", "QJ", true}, {",QJ", "QJ", true},   {"AB, QJ", "QJ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MSDebug_OwnedByMe(c.owners, c.user), c.owned) << c.owners << " / " << c.user;
}

TEST_F(tDebugTest, ReportTextsAreExact)
{
    Fire("Text", ASSERT_ERROR, "Game.cpp", 12, "Update");
    ASSERT_EQ(m_Recorder.Reports.size(), 1u);
    // The console shows the kind in square brackets. The screen text below opens with two tags
    // instead, one holding the level number and one the kind, and puts the owner on a line of its
    // own.
    EXPECT_EQ(m_Recorder.Reports[0].ConsoleText, "Thread: Main\n[Owner] Error assertion fired at line 12 in function "
                                                 "Update in file\nGame.cpp(12) :\n\"Text\"\n");
    ASSERT_EQ(m_Recorder.Screens.size(), 1u);
    EXPECT_EQ(m_Recorder.Screens[0].Text,
              "{//Corvane/DebugAsset/6}{//Corvane/DebugAsset/Owner}\nOwner\nThread: Main\nError assertion fired at "
              "line 12 in function Update in file\nGame.cpp(12) :\n\"Text\"\n");
    EXPECT_EQ(m_Recorder.Screens[0].Level, ASSERT_ERROR);

    ZQDebug_StartScope("Load XML 'Title'", "QJ");
    // The prefix names no initials, so the owner of the open scope fills in and "Asset" becomes
    // "Asset QJ". The scope itself is added as the last line.
    Fire("3@;Bad", ASSERT_DEFAULT, "Layout.cpp", 7, "Parse");
    ZQDebug_EndScope();
    ASSERT_EQ(m_Recorder.Reports.size(), 2u);
    EXPECT_EQ(m_Recorder.Reports[1].ConsoleText,
              "Thread: Main\n[Asset QJ] Condition fired at line 7 in function Parse in file\nLayout.cpp(7) "
              ":\n\"Bad\"\n(Load XML 'Title' (QJ) Scope)\n");
    ASSERT_EQ(m_Recorder.Screens.size(), 2u);
    EXPECT_EQ(m_Recorder.Screens[1].Text,
              "{//Corvane/DebugAsset/3}{//Corvane/DebugAsset/Asset}\nAsset QJ\nThread: Main\nCondition fired at line "
              "7 in function Parse in file\nLayout.cpp(7) :\n\"Bad\"\n(Load XML 'Title' (QJ) Scope)\n");
}

// Once start-up has initialised the debug module (which it does once a process), another thread's report waits for
// the main thread's next frame swap; before that it is printed where it fired. The case runs in a fresh child
// process, where the module is not initialised yet whichever case ran before.
TEST_F(tDebugTest, ReportIsPrintedOnTheConsoleAndNamesTheThread)
{
    // The threadsafe style runs the test program anew for the child instead of only forking, which
    // gives the uninitialised module this case depends on.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunChecksAndExit(
                    [this]
                    {
                        // A static member function converts to the plain function pointer that
                        // Create takes.
                        struct tWorker
                        {
                            static void Run(void*)
                            {
                                long ignore = 0;
                                MSDebug_AssertFired("Loader.cpp", 3, "Load", "Worker text", &ignore, ASSERT_ERROR);
                            }
                        };
                        ::testing::internal::CaptureStdout();
                        tZQThread* thread = tZQThread::Create(tWorker::Run, nullptr, 0, "Background loading");
                        ASSERT_NE(thread, nullptr);
                        // The checks below rely on the worker having finished its report once this
                        // returns.
                        thread->Release();
                        const std::string out = ::testing::internal::GetCapturedStdout();
                        ASSERT_EQ(m_Recorder.Reports.size(), 1u);
                        // A search from the back limited to position 0 can match only at the
                        // start, so this tests the beginning of the text.
                        EXPECT_EQ(m_Recorder.Reports[0].ConsoleText.rfind("Thread: Background loading\n[Owner] Error", 0), 0u);
                        EXPECT_NE(out.find(m_Recorder.Reports[0].ConsoleText), std::string::npos);
                    }),
                ::testing::ExitedWithCode(0), "");
}

// A skipped site stays silent for the life of the process: the case runs in a fresh child process, where the site
// has not been skipped yet.
TEST_F(tDebugTest, SkipAnswerSilencesTheSite)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunChecksAndExit(
                    [this]
                    {
                        // 1 is the screen's answer for skipping the site from now on.
                        m_Recorder.ScreenAnswer = 1;
                        const long before = g_TotalAssertFails;
                        // The loop keeps all three failures at one site, which is what the skip
                        // answer applies to; three separate lines would each report once.
                        for (int i = 0; i < 3; ++i)
                            ZQASSERTL(i < 0, ASSERT_ERROR, "Skipped after the first");
                        EXPECT_EQ(g_TotalAssertFails, before + 3) << "every failure is counted";
                        EXPECT_EQ(m_Recorder.Reports.size(), 1u) << "only the first is reported";
                        EXPECT_EQ(m_Recorder.AssertCloses, 1);
                    }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(tDebugTest, LevelsEightAndNineHaltAfterClosingTheReport)
{
    // Level 7 is included to show that it is closed like the others but does not halt. The
    // recorded halt returns, so the loop can go on to the next level.
    for (tAssertLevel level : {ASSERT_IMPORTANT, ASSERT_LIFE, ASSERT_FATAL})
        Fire("Stop here", level);
    EXPECT_EQ(m_Recorder.Halts, (std::vector<tAssertLevel>{ASSERT_LIFE, ASSERT_FATAL}));
    EXPECT_EQ(m_Recorder.AssertCloses, 3);
    EXPECT_FALSE(ZQDebug_IsAssertActive()) << "the handler finishes when the halt seam returns";
}

TEST_F(tDebugTest, ReportsAreIgnoredWhileOneIsHandled)
{
    // Fires a second report from the close callback, while the first is still being handled. If
    // the inner one were handled too, its own close would call Fn again without end.
    struct tReenter
    {
        static long Fn(void*, void*)
        {
            EXPECT_TRUE(ZQDebug_IsAssertActive());
            long ignore = 0;
            MSDebug_AssertFired("Inner.cpp", 1, "Close", "Inner", &ignore, ASSERT_ERROR);
            // Dropped, but not silenced: the inner site can still report later.
            EXPECT_EQ(ignore, 0);
            return 0;
        }
    };
    g_ZQCB_AssertClose.AddFn(tReenter::Fn, nullptr);
    Fire("Outer", ASSERT_ERROR);
    // Removed before the ASSERT, which may leave the test early. A callback left behind would run
    // for the reports of later cases.
    g_ZQCB_AssertClose.RemoveFn(tReenter::Fn, nullptr);
    ASSERT_EQ(m_Recorder.Reports.size(), 1u);
    EXPECT_EQ(m_Recorder.Reports[0].Message, "Outer");
}

TEST_F(tDebugTest, FormattedMessagesAreBoundedAndMarked)
{
    const long breaks = ZQDebug_GetBreakCount();
    const std::string longText(3000, 'x');
    long ignore = 0;
    // The site goes in first, because the formatted call after it takes only the format and its
    // arguments.
    MSDebug_SetAssertInfo("Big.cpp", 99, "Format", &ignore);
    MSDebug_AssertfFired("5QJ;%s", longText.c_str());
    ASSERT_EQ(m_Recorder.Reports.size(), 1u);
    const tRecordedReport& r = m_Recorder.Reports[0];
    EXPECT_EQ(r.Level, ASSERT_SAFE) << "the prefix survives the cut";
    EXPECT_LT(r.ConsoleText.size(), 1024u);
    EXPECT_NE(r.ConsoleText.find(" [...]\n"), std::string::npos);
    // A text that had to be cut adds to the break count, so the counter tells that this happened.
    EXPECT_GE(ZQDebug_GetBreakCount(), breaks + 2) << "the message and the report each did not fit";
    ASSERT_EQ(m_Recorder.Screens.size(), 1u);
    EXPECT_LT(m_Recorder.Screens[0].Text.size(), 1024u);
}

namespace
{
// A warninglevel setting and how far a default-level report and a fatal one get under it.
struct tWarningCase
{
    const char* setting;
    bool reportsAtAll; // a level 4 report reaches the observer
    bool shown;        // and the screen
    bool halts;        // a level 9 report halts
};

// Only the start of the setting has to match, in any case: "Offline" works as "off" and "MINIMUMS"
// as "minimum". "min" is too short for "minimum" and behaves like "normal", as an unknown word
// does.
const tWarningCase kWarningCases[] = {
    {"off", false, false, false},   {"Offline", false, false, false}, {"OFF", false, false, false},
    {"minimum", true, false, true}, {"MINIMUMS", true, false, true},  {"min", true, true, true},
    {"normal", true, true, true},   {"maximum", true, true, true},    {"whatever", true, true, true},
};
} // namespace

TEST_F(tDebugTest, WarningLevelFromTheRegistry)
{
    for (const tWarningCase& c : kWarningCases)
    {
        tTestRegistry registry;
        registry.Set("warninglevel", c.setting);
        // Must come before ZQDebug_Initialise, which takes the warning level from the installed
        // registry.
        registry.Install();
        ZQDebug_Initialise();
        tZQDebug::SetAssertStream(&m_Sink); // keep the recorders' view simple: the test's own sink
        // Reset after initialising, so that nothing recorded on the way counts for this row.
        m_Recorder = tRecorder{};
        const long ignoreDefault = Fire("A report");
        const long ignoreFatal = Fire("A fatal report", ASSERT_FATAL);
        EXPECT_EQ(m_Recorder.Reports.size(), c.reportsAtAll ? 2u : 0u) << c.setting;
        EXPECT_EQ(m_Recorder.Screens.size(), c.shown ? 2u : 0u) << c.setting;
        EXPECT_EQ(m_Recorder.Halts.size(), c.halts ? 1u : 0u) << c.setting;
        // Neither silence at "off" nor a hidden screen at "minimum" sets the ignore flag, unlike a
        // report hidden by the user filter.
        EXPECT_EQ(ignoreDefault + ignoreFatal, 0) << c.setting;
    }
    // The row's registry ended with the loop body, so the fixture's own one is put back for
    // whatever runs next.
    m_Registry.Install();
}

TEST_F(tDebugTest, AtWarningLevelOffNothingHappensAtAll)
{
    ZQDebug_SetWarningLevel(ZQWARNING_OFF);
    ::testing::internal::CaptureStdout();
    // The 9 in the prefix would halt at other settings, so this shows that "off" is decided before
    // the level matters.
    const long ignore = Fire("9QJ;Would stop the program");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_TRUE(m_Recorder.Reports.empty());
    EXPECT_TRUE(m_Recorder.Halts.empty());
    EXPECT_EQ(m_Recorder.AssertCloses, 0);
    EXPECT_EQ(ignore, 0);
}

namespace
{
// Levels fired before initialisation and the level of the single report made from them, which is
// the highest one collected.
struct tPreInitCase
{
    std::vector<tAssertLevel> collected;
    tAssertLevel combinedLevel;
};
} // namespace

TEST_F(tDebugTest, EarlyReportsAreCollectedAndReportedTogether)
{
    const tPreInitCase cases[] = {
        {{ASSERT_QUESTION}, ASSERT_QUESTION},
        {{ASSERT_CONDITION, ASSERT_IMPORTANT, ASSERT_WARNING}, ASSERT_IMPORTANT},
        {{ASSERT_REMINDER}, ASSERT_REMINDER},
        {{ASSERT_WARNING, ASSERT_LIFE}, ASSERT_LIFE},
    };
    for (const tPreInitCase& c : cases)
    {
        // With no stream set, the module counts as not yet initialised and collects reports
        // instead of showing them.
        tZQDebug::SetAssertStream(nullptr); // before ZQDebug_Initialise
        // These globals add up over reports, so each row has to start them from nothing or the
        // counts and texts of the row before would remain.
        g_PreInitAsserts = 0;
        g_PreInitMaxLevel = 0;
        g_FirstAssertMessages[0] = '\0';
        m_Recorder = tRecorder{};
        for (size_t i = 0; i < c.collected.size(); ++i)
        {
            const std::string text = "Early " + std::to_string(i);
            EXPECT_EQ(Fire(text.c_str(), c.collected[i]), 0) << "collected, not silenced";
        }
        EXPECT_TRUE(m_Recorder.Reports.empty()) << "nothing is shown before initialisation";
        EXPECT_TRUE(m_Recorder.Halts.empty()) << "not even a level 8 halts yet";
        EXPECT_EQ(g_PreInitAsserts, static_cast<long>(c.collected.size()));
        EXPECT_EQ(g_PreInitMaxLevel, c.combinedLevel);

        // Turns the collected reports into one, which is the first thing the recorder sees in this
        // row.
        ZQDebug_Initialise();
        ASSERT_EQ(m_Recorder.Reports.size(), 1u);
        const tRecordedReport& r = m_Recorder.Reports[0];
        EXPECT_EQ(r.Level, c.combinedLevel);
        EXPECT_EQ(r.Kind, "Caller");
        EXPECT_EQ(r.Message.rfind("Asserts were triggered before the assert system had initialised, here are the "
                                  "first few:\n\nThread: Main\n[Owner] ",
                                  0),
                  0u);
        for (size_t i = 0; i < c.collected.size(); ++i)
            EXPECT_NE(r.Message.find("\"Early " + std::to_string(i) + "\"\n"), std::string::npos);
        // A halt held back during the early phase is made up for here, once for the combined
        // report.
        EXPECT_EQ(m_Recorder.Halts.size(), c.combinedLevel >= ASSERT_LIFE ? 1u : 0u);
    }
}

TEST_F(tDebugTest, EarlyReportsBeyondTheBufferAreCountedButNotKept)
{
    tZQDebug::SetAssertStream(nullptr);
    // 300 characters plus the heading lines come to about 400 per report, so a third would need
    // about 1200, more than the buffer takes.
    const std::string text(300, 'e');
    for (int i = 0; i < 6; ++i)
        Fire(text.c_str(), ASSERT_WARNING);
    EXPECT_EQ(g_PreInitAsserts, 6);
    EXPECT_LT(std::strlen(g_FirstAssertMessages), 1022u);
    size_t kept = 0;
    // Each kept report holds "Thread: " once. Stepping p one character on keeps strstr from
    // finding the same place again.
    for (const char* p = g_FirstAssertMessages; (p = std::strstr(p, "Thread: ")); ++p)
        ++kept;
    EXPECT_EQ(kept, 2u) << "two reports of about 400 characters fit, the third does not";
}

// Uses no fixture, so the halt is not recorded and really ends the child process. The site passes
// ASSERT_DEFAULT, which lets the 9 in the message set the level.
TEST(ZQDebugHalt, LevelNineEndsTheProcessWithTheHaltCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tDebugAssertStream sink;
            tZQDebug::SetAssertStream(&sink);
            long ignore = 0;
            MSDebug_AssertFired("Main.cpp", 1, "main", "9;Cannot go on", &ignore, ASSERT_DEFAULT);
        },
        ::testing::ExitedWithCode(ZQDEBUG_EXIT_HALT), "");
}

// Two calls raise the count by exactly two, and reaching the check at all shows that neither
// stopped the program.
TEST(ZQDebugBreak, IsCountedAndDoesNotStopTheProgram)
{
    const long before = ZQDebug_GetBreakCount();
    ZQDebug_Break();
    ZQDebug_Break();
    EXPECT_EQ(ZQDebug_GetBreakCount(), before + 2);
}
