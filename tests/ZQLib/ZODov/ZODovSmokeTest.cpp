/*
 * Claims 100 bytes, checks the reported size, releases them and verifies the heap's integrity.
 */
#include "ZODov/ZODov.h"
#include "ZODov/ZODovHeap.h"
#include <gtest/gtest.h>
TEST(Smoke, ClaimRelease)
{
    void* p = ZQCLAIM(100, 0x80000000);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(tZODov::GetSize(p), 100);
    tZODov::Release(p);
    EXPECT_TRUE(tZODov::CheckIntegrity(true, 0));
}
