/*
 * Checks the readers that tHvStream offers on top of a stream's own Read: numbers in both byte
 * orders, booleans and zero-ended strings. tBytesStream supplies the bytes from memory, so each
 * test knows exactly what lies at each position and where the data ends. Further tests follow the
 * count of living streams and read part of a parent through tHvSubStream.
 */
#include "ZQStream/ZQHvStream.h"

#include "tests/support/AssertWatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// A stream over bytes held by the test, so the readers of the base class can be driven exactly.
class tBytesStream : public tHvStream
{
  public:
    explicit tBytesStream(std::vector<unsigned char> bytes) : m_Bytes(std::move(bytes)) {}
    bool IsOpen() const override { return m_bOpen; }
    bool IsSeekableForwards() const override { return m_bOpen; }
    bool IsSeekableBackwards() const override { return m_bOpen; }
    long Read(void* pDest, long Bytes) override
    {
        // Cuts the request to what is left: with 5 bytes, position 4 and 4 wanted, n is 1.
        const long n = std::min<long>(Bytes, static_cast<long>(m_Bytes.size()) - m_Position);
        // Beyond the end n is negative, and the cast to size_t below would make it a huge length,
        // so it must be caught first.
        if (n <= 0)
            return 0;
        std::memcpy(pDest, m_Bytes.data() + m_Position, static_cast<size_t>(n));
        m_Position += n;
        return n;
    }
    // The position is stored without clamping; Read copes with one past the end.
    long Seek(long Position) override { return m_Position = Position; }
    long GetPosition() const override { return m_Position; }
    long GetSize() const override { return static_cast<long>(m_Bytes.size()); }
    // Only the flag changes. Read does not look at it and would still give bytes after a close.
    void Close() override { m_bOpen = false; }

  private:
    std::vector<unsigned char> m_Bytes;
    long m_Position = 0;
    bool m_bOpen = true;
};
} // namespace

TEST(HvStream, NumbersInEitherByteOrder)
{
    // Sixteen bytes for a 32-bit, another 32-bit and a 64-bit value. FF FF FF FE is -2 in
    // big-endian order and 0xFEFFFFFF once swapped.
    const std::vector<unsigned char> bytes = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFE,
                                              0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    tBytesStream big(bytes);
    EXPECT_EQ(big.ReadUint32(), 0x12345678u);
    EXPECT_EQ(big.ReadSint32(), -2);
    EXPECT_EQ(big.ReadSint64(), 0x0102030405060708);

    tBytesStream little(bytes);
    little.SwapEndian(true);
    EXPECT_EQ(little.ReadUint32(), 0x78563412u);
    EXPECT_EQ(little.ReadSint32(), static_cast<int32_t>(0xFEFFFFFF));
    EXPECT_EQ(little.ReadSint64(), 0x0807060504030201);
    EXPECT_TRUE(little.Eof());
    // Past the end nothing is read, and the value holds zero bytes.
    EXPECT_EQ(little.ReadUint32(), 0u);

    // A boolean takes four bytes and is true if any bit is set: the second value has its only bit
    // in the third byte, the last one in the top bit.
    tBytesStream bools({0, 0, 0, 0, 0, 0, 1, 0, 0x80, 0, 0, 0});
    EXPECT_FALSE(bools.ReadBool());
    EXPECT_TRUE(bools.ReadBool());
    EXPECT_TRUE(bools.ReadBool());

    uint32_t u = 0x11223344;
    tHvStream::Swap32(&u);
    EXPECT_EQ(u, 0x44332211u);
    // The low byte 0x80 moves to the top and sets the sign, so the signed overload is tried on a
    // result that turns negative.
    int32_t s = 0x11223380;
    tHvStream::Swap32(&s);
    EXPECT_EQ(s, static_cast<int32_t>(0x80332211));
    uint64_t u64 = 0x1122334455667788;
    tHvStream::Swap64(&u64);
    EXPECT_EQ(u64, 0x8877665544332211u);
    int64_t s64 = 0x0102030405060780;
    tHvStream::Swap64(&s64);
    EXPECT_EQ(s64, static_cast<int64_t>(0x8007060504030201));
}

TEST(HvStream, StringsUpToTheirZeroByte)
{
    tBytesStream abc({'a', 'b', 'c', 0, 'd'});
    char* s = abc.ReadString();
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "abc");
    delete[] s;
    EXPECT_EQ(abc.GetPosition(), 4);
    EXPECT_EQ(abc.ReadChar(), 'd');

    // Too long for the buffer: cut with a report, the rest skipped up to the zero byte.
    tAssertWatch watch;
    // Four bytes hold "123" and the closing zero. The unread "456" and its zero byte must be
    // skipped too, or the next ReadString would start in the middle of this string.
    tBytesStream longer({'1', '2', '3', '4', '5', '6', 0, 'n', 'e', 'x', 't', 0});
    char buffer[4];
    EXPECT_EQ(longer.ReadString(buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "123");
    EXPECT_EQ(watch.Count("Provided buffer was insufficient for string"), 1);
    char rest[8];
    EXPECT_EQ(longer.ReadString(rest, sizeof rest), 4);
    EXPECT_STREQ(rest, "next");

    // The copy keeps at most 1023 characters.
    std::vector<unsigned char> huge(3000, 'h');
    huge.push_back(0);
    huge.push_back('z');
    tBytesStream hugeStream(huge);
    s = hugeStream.ReadString();
    EXPECT_EQ(std::string(s), std::string(1023, 'h'));
    delete[] s;
    EXPECT_EQ(hugeStream.ReadChar(), 'z');

    // A string that runs into the end of the data ends there.
    tBytesStream cut({'x', 'y'});
    EXPECT_EQ(cut.ReadString(rest, sizeof rest), 2);
    EXPECT_STREQ(rest, "xy");
}

TEST(HvStream, EveryStreamIsRegisteredWhileItLives)
{
    // The count covers the whole process, so the test compares with its starting value and does
    // not assume zero.
    const long before = tHvStream::GetNumRegistered();
    {
        tBytesStream a({1});
        std::vector<tBytesStream*> more;
        for (int i = 0; i < 3; ++i)
            more.push_back(new tBytesStream({2}));
        EXPECT_EQ(tHvStream::GetNumRegistered(), before + 4);
        // Streams are deleted middle first, then first and last, so leaving the register must not
        // depend on the order of creation.
        delete more[1];
        EXPECT_EQ(tHvStream::GetNumRegistered(), before + 3);
        delete more[0];
        delete more[2];
    }
    EXPECT_EQ(tHvStream::GetNumRegistered(), before);

    tAssertWatch watch;
    std::vector<tBytesStream*> many;
    for (int i = 0; i < 100; ++i)
        many.push_back(new tBytesStream({}));
    // The hundred streams together raise the report once.
    EXPECT_EQ(watch.Count("Over 100 streams open?"), 1);
    for (tBytesStream* s : many)
        delete s;
    EXPECT_EQ(tHvStream::GetNumRegistered(), before);
}

TEST(HvStream, SubStreamReadsItsRangeOfTheParent)
{
    // The range starts at parent byte 2 and is 4 long, so it covers '2' to '5'. Positions in the
    // sub stream count from its own start: 1 is parent byte 3.
    tHvSubStream sub(new tBytesStream({'0', '1', '2', '3', '4', '5', '6', '7'}), 2, 4);
    EXPECT_TRUE(sub.IsOpen());
    EXPECT_EQ(sub.Seek(0), 0);
    // Filled with zeros so that the four bytes read end as a string for the comparison.
    char out[8] = {};
    EXPECT_EQ(sub.Read(out, 8), 4);
    EXPECT_STREQ(out, "2345");
    EXPECT_TRUE(sub.Eof());
    EXPECT_EQ(sub.Seek(1), 1);
    EXPECT_EQ(sub.ReadChar(), '3');
    EXPECT_EQ(sub.GetPosition(), 2);
    sub.Close();
    EXPECT_FALSE(sub.IsOpen());
    // Two bytes of the range were still unread, so the 0 comes from being closed, not from the end
    // of the data.
    EXPECT_EQ(sub.Read(out, 1), 0);
}
