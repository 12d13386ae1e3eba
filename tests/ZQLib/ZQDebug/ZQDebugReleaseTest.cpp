// The release build: assertion sites and debug output are compiled out, the rest stays callable.
#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace
{
int s_Evaluated = 0;
// Returns false so that an assertion that did run would fail as well as count. The attribute is
// needed because the macros drop their arguments, which leaves the function without a caller.
[[maybe_unused]] bool Evaluate()
{
    ++s_Evaluated;
    return false;
}
} // namespace

TEST(ZQDebugRelease, AssertionSitesAreCompiledOut)
{
    const long fails = g_TotalAssertFails;
    ZQASSERT(Evaluate(), "never evaluated");
    ZQASSERTL(Evaluate(), ASSERT_FATAL, "never evaluated");
    ZQASSERTF(Evaluate(), ("never %s", "evaluated"));
    EXPECT_EQ(s_Evaluated, 0);
    EXPECT_EQ(g_TotalAssertFails, fails);
}

TEST(ZQDebugRelease, DebugOutputAndBreaksDoNothing)
{
    ::testing::internal::CaptureStdout();
    ZQDebug_Printf("not printed %d\n", 1);
    ZQDebug_Print("not printed\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    // The count is compared with its earlier value, so the test does not rely on it starting at
    // zero.
    const long breaks = ZQDebug_GetBreakCount();
    ZQDebug_Break();
    EXPECT_EQ(ZQDebug_GetBreakCount(), breaks);

    // A file left by an earlier run would make the check below fail.
    std::remove("zqdebug_release_log.txt");
    tDebugFileStream log;
    log.Open("zqdebug_release_log");
    log.Output("text");
    EXPECT_FALSE(std::ifstream("zqdebug_release_log.txt").good()) << "the log file output does nothing";
}
