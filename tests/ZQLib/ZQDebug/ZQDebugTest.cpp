/*
 * Checks that a failed assert raises the shared failure count by exactly one, while a passing one
 * leaves it unchanged.
 */
#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

TEST(ZQDebugAssert, FailedConditionIsCountedAndPassingOneIsNot)
{
    const long before = g_TotalAssertFails;
    ZQASSERTL(1 + 1 == 2, ASSERT_WARNING, "never fires");
    EXPECT_EQ(g_TotalAssertFails, before);
    ZQASSERTL(1 + 1 == 3, ASSERT_WARNING, "fires");
    EXPECT_EQ(g_TotalAssertFails, before + 1);
}
