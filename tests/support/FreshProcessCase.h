#pragma once
// A case that shows what the program does the first time (a page opened for the first time, a layout read once by
// start-up) runs its checks in a fresh child process, so it holds whichever case ran before it in this process:
//
//     GTEST_FLAG_SET(death_test_style, "threadsafe"); // the child starts the program anew rather than forking it
//     EXPECT_EXIT(RunCaseAndExit([&] { ...ASSERT_/EXPECT_...; }), ::testing::ExitedWithCode(0), "");
//
// The child runs the fixture's set-up anew before the checks. Its failed checks are printed on its standard error,
// which the death test shows, and make it exit with 1. It leaves without the program's exit handlers: what the case
// started (the kit's threads, the sound) is not wound down, and the exit code is the checks' alone.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

template <class tChecks> [[noreturn]] void RunCaseAndExit(tChecks&& checks)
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
    std::_Exit(failed ? 1 : 0);
}
