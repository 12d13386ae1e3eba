// Under AddressSanitizer an access to bytes of the heap that no claim owns is reported like one outside a malloc
// block: past the end of a claim, into its header, into a released block. This file is built with the sanitizer's
// checks (the heap's own tests are not: they read headers) and sees the heap only as engine code does.
#include "ZODov/ZODov.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQ_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZQ_TEST_ASAN 1
#endif

#if ZQ_TEST_ASAN
// Every death test here ends in a sanitizer report; symbolizing its stack costs most of the test's time, and the
// report's first line is what the tests look for.
extern "C" const char* __asan_default_options()
{
    return "symbolize=0";
}
#endif

namespace
{
// The access is made through a volatile pointer so that it happens as written.
void Touch(uint8_t* p, bool write)
{
    volatile uint8_t* byte = p;
    if (write)
        *byte = 0x5A;
    else
        static_cast<void>(*byte);
}

struct tCase
{
    const char* m_Name;
    int32_t m_Size;   // claimed bytes
    uint32_t m_Flags; // claim flags
    int32_t m_Offset; // from the data
    bool m_Release;   // the block is released before the access
    bool m_Write;
};

const tCase s_Cases[] = {
    {"one byte past a claim", 40, tZODov::NORMAL, 40, false, true},
    {"one byte past an odd claim", 37, tZODov::NORMAL, 40, false, false},
    {"far past a claim, into the next block's header", 64, tZODov::NORMAL, 80, false, false},
    {"the byte before a claim", 100, tZODov::NORMAL, -1, false, false},
    {"the header of an aligned claim", 100, tZODov::NORMAL | 0x600, -16, false, true},
    {"the top of a claim from the top", 300, tZODov::NORMAL | tZODov::TOP, 300, false, true},
    {"a released claim", 200, tZODov::NORMAL, 0, true, false},
    {"a released 8-byte pool block", 8, tZODov::NORMAL, 0, true, true},
};
} // namespace

TEST(ZODovPoison, EveryByteOfAClaimIsUsable)
{
    for (const tCase& c : s_Cases)
    {
        uint8_t* data = static_cast<uint8_t*>(tZODov::Claim(c.m_Size, c.m_Flags, __LINE__, __FILE__));
        ASSERT_NE(data, nullptr) << c.m_Name;
        std::memset(data, 0x11, static_cast<size_t>(c.m_Size));
        for (int32_t i = 0; i < c.m_Size; ++i)
            ASSERT_EQ(data[i], 0x11) << c.m_Name;
        tZODov::Release(data);
    }
    // A block claimed again after a release is usable throughout, also where its predecessor's header was.
    uint8_t* first = static_cast<uint8_t*>(tZODov::Claim(64, tZODov::NORMAL, __LINE__, __FILE__));
    uint8_t* second = static_cast<uint8_t*>(tZODov::Claim(64, tZODov::NORMAL, __LINE__, __FILE__));
    tZODov::Release(first);
    tZODov::Release(second);
    uint8_t* both = static_cast<uint8_t*>(tZODov::Claim(160, tZODov::NORMAL, __LINE__, __FILE__));
    std::memset(both, 0x22, 160);
    EXPECT_TRUE(tZODov::CheckIntegrity(true, 0)) << "the heap's own checks read the closed bytes";
    tZODov::Release(both);
}

TEST(ZODovPoison, AnAccessOutsideAClaimIsReported)
{
#if !ZQ_TEST_ASAN
    GTEST_SKIP() << "built without AddressSanitizer";
#else
    for (const tCase& c : s_Cases)
    {
        SCOPED_TRACE(c.m_Name);
        EXPECT_DEATH(
            {
                uint8_t* data = static_cast<uint8_t*>(tZODov::Claim(c.m_Size, c.m_Flags, __LINE__, __FILE__));
                if (c.m_Release)
                    tZODov::Release(data);
                Touch(data + c.m_Offset, c.m_Write);
            },
            "AddressSanitizer: use-after-poison");
    }
#endif
}
