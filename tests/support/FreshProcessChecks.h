#pragma once
// Checks of what a process does once (a table built at first use, settings read at the first call) run in a fresh
// child, so they hold whichever case ran before in this process:
//
//     GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child starts the program anew rather than forking it
//     EXPECT_EXIT(RunChecksAndExit([] { ...EXPECT_...; }), ::testing::ExitedWithCode(0), "");
//
// The child's failed checks are printed on its standard error, which the death test shows, and make it exit with 1.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

template <class tChecks>
[[noreturn]] void RunChecksAndExit(tChecks&& checks)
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
    std::fflush(stderr);
    std::exit(failed ? 1 : 0);
}
