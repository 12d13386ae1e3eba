#pragma once
// Checks of what a process does once (a table built at first use, settings read at the first call, a page opened
// for the first time, a layout read once by start-up) run in a fresh child, so they hold whichever case ran before
// in this process:
//
//     GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child starts the program anew rather than forking it
//     EXPECT_EXIT(RunChecksAndExit([] { ...EXPECT_...; }), ::testing::ExitedWithCode(0), "");
//
// The child's failed checks are printed on its standard error, which the death test shows, and make it exit with 1.
// RunChecksAndExit leaves through the program's exit handlers (the leak check among them); RunCaseAndExit leaves
// without them, for a case that started what is not wound down at exit (the kit's threads, the sound), so that the
// exit code is the checks' alone.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// Runs the checks, prints the failed ones on standard error and says whether any failed.
template <class tChecks> bool RunChecksInThisChild(tChecks&& checks)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        checks();
    }
    bool failed = false;
    for (int i = 0; i < results.size(); ++i)
    {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (!result.failed())
            continue;
        failed = true;
        std::fprintf(stderr, "%s:%d: Failure\n%s\n", result.file_name() != nullptr ? result.file_name() : "?",
                     result.line_number(), result.message());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return failed;
}

template <class tChecks> [[noreturn]] void RunChecksAndExit(tChecks&& checks)
{
    std::exit(RunChecksInThisChild(checks) ? 1 : 0);
}

template <class tChecks> [[noreturn]] void RunCaseAndExit(tChecks&& checks)
{
    std::_Exit(RunChecksInThisChild(checks) ? 1 : 0);
}
