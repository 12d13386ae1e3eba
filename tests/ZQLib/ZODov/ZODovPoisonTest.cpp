// Under AddressSanitizer an access to bytes of the heap that no claim owns is reported like one outside a malloc
// block: past the end of a claim, into its header, into a released block. This file is built with the sanitizer's
// checks (the heap's own tests are not: they read headers) and sees the heap only as engine code does.
#include "ZODov/ZODov.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQ_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZQ_TEST_ASAN 1
#endif

#if ZQ_TEST_ASAN
#include <sanitizer/asan_interface.h>

// Every death test here ends in a sanitizer report; symbolizing its stack costs most of the test's time, and the
// report's first line is what the tests look for. The rest are the tree's defaults (cmake/AsanDefaults.cpp), which
// this definition replaces.
extern "C" const char* __asan_default_options()
{
    return "symbolize=0:intercept_tls_get_addr=0";
}
#endif

namespace
{
// The access is made through a volatile pointer so that it happens as written. Only the sanitized build's cases use it.
[[maybe_unused]] void Touch(uint8_t* p, bool write)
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
    {"the byte after an odd claim's size", 37, tZODov::NORMAL, 37, false, false},
    {"the last byte of an odd claim's word", 38, tZODov::NORMAL, 39, false, true},
    {"the bytes after a 5-byte pool claim", 5, tZODov::NORMAL, 7, false, true},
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

TEST(ZODovPoison, AResizedClaimIsUsableToItsNewSizeAndNoFurther)
{
    struct tResize
    {
        int32_t m_From, m_To;
        uint32_t m_Flags; // 0: resized in place
    } resizes[] = {{37, 50, tZODov::NORMAL}, {50, 13, tZODov::NORMAL}, {37, 99, 0}, {99, 21, 0}, {5, 30, tZODov::NORMAL}};
    for (const tResize& r : resizes)
    {
        SCOPED_TRACE(testing::Message() << r.m_From << " to " << r.m_To << (r.m_Flags != 0 ? "" : " in place"));
        uint8_t* data = static_cast<uint8_t*>(tZODov::Claim(r.m_From, tZODov::NORMAL, __LINE__, __FILE__));
        ASSERT_NE(data, nullptr);
        std::memset(data, 0x33, static_cast<size_t>(r.m_From));
        uint8_t* resized = static_cast<uint8_t*>(tZODov::Realloc(data, r.m_To, r.m_Flags, __LINE__, __FILE__));
        int32_t size = r.m_To;
        if (resized == nullptr)
        {
            ASSERT_EQ(r.m_Flags, 0u) << "only a resize in place may fail, and the claim then stays as it was";
            resized = data;
            size = r.m_From;
        }
        const int32_t kept = r.m_From < size ? r.m_From : size;
        for (int32_t i = 0; i < kept; ++i)
            ASSERT_EQ(resized[i], 0x33) << i;
        std::memset(resized, 0x44, static_cast<size_t>(size));
#if ZQ_TEST_ASAN
        EXPECT_EQ(tZODov::GetSize(resized), size) << "a block holds what its claim asked for";
        EXPECT_TRUE(__asan_address_is_poisoned(resized + size)) << "the byte after it is closed";
#endif
        tZODov::Release(resized);
    }
}

// The sanitizer closes memory 8 bytes at a time: two 4-byte pool blocks share 8 bytes, and the first, released
// before the second, must close when the second goes.
TEST(ZODovPoison, APairOfFourBytePoolBlocksClosesWhenBothAreReleased)
{
#if !ZQ_TEST_ASAN
    GTEST_SKIP() << "built without AddressSanitizer";
#else
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    std::vector<void*> held;
    for (int i = 0; i < 64 && second == nullptr; ++i)
    {
        uint8_t* p = static_cast<uint8_t*>(tZODov::Claim(4, tZODov::NORMAL, __LINE__, __FILE__));
        if (first != nullptr && p == first + 4)
            second = p;
        else
        {
            if (first != nullptr)
                held.push_back(first);
            first = (reinterpret_cast<uintptr_t>(p) & 7) == 0 ? p : nullptr;
            if (first == nullptr)
                held.push_back(p);
        }
    }
    ASSERT_NE(second, nullptr) << "two 4-byte blocks side by side in one 8-byte granule";
    tZODov::Release(first);
    tZODov::Release(second);
    EXPECT_TRUE(__asan_address_is_poisoned(first)) << "the first block, released while the second was in use";
    EXPECT_TRUE(__asan_address_is_poisoned(second));
    for (void* p : held)
        tZODov::Release(p);
#endif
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
