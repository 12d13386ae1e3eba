/*
 * Runs the file-backed streams, and the CSV reader on top of whole files, against real files in a
 * temporary data root. Each test creates the root and writes its files before opening them by a
 * path relative to that root. A tAssertWatch, made just before the calls meant to fail, counts the
 * reports they raise. The two stream tests share the bytes of kNumbers, so their offsets can be
 * compared: numbers at 0 and 4, the string at 8 and the digits from 12.
 */
#include "ZQStream/ZQCSVFile.h"
#include "ZQStream/ZQHvStream.h"

#include "tests/support/AssertWatch.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Big-endian 0x01020304, the same little-endian, "abc" and its zero byte, then ten bytes.
const std::string kNumbers = std::string("\x01\x02\x03\x04\x04\x03\x02\x01"
                                         "abc\0"
                                         "0123456789",
                                         22);
} // namespace

TEST(HvFileStream, ReadsTypedValuesFromAFileAndMovesOnlyForwards)
{
    tTempDataRoot root;
    // kNumbers is built with its length, 4 + 4 + 4 + 10 = 22, because the zero byte after "abc"
    // would otherwise end it at 11.
    root.Write("Data/Numbers.bin", kNumbers);
    // Other letter case and a backslash must still find the file written as Data/Numbers.bin.
    tHvFileStream stream("data\\numbers.BIN");
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_TRUE(stream.IsSeekableForwards());
    EXPECT_FALSE(stream.IsSeekableBackwards());
    EXPECT_EQ(stream.GetSize(), 22);
    EXPECT_EQ(stream.ReadUint32(), 0x01020304u);
    // Unswapped reads are big-endian. With swapping on, the bytes 04 03 02 01 give the same
    // 0x01020304.
    stream.SwapEndian(true);
    EXPECT_EQ(stream.ReadUint32(), 0x01020304u);
    char text[8];
    // The result leaves out the zero byte but the position moves past it: 8 + 4 = 12.
    EXPECT_EQ(stream.ReadString(text, sizeof text), 3);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(stream.GetPosition(), 12);

    tAssertWatch watch;
    EXPECT_EQ(stream.Seek(12), 12);
    EXPECT_EQ(stream.Seek(15), 15);
    EXPECT_EQ(stream.ReadChar(), '3');
    // A refused seek returns 0 yet does not go there: the position stays at 16, one past the '3'
    // just read.
    EXPECT_EQ(stream.Seek(2), 0);
    EXPECT_EQ(watch.Count("Cannot seek backwards"), 1);
    EXPECT_EQ(stream.GetPosition(), 16);
    EXPECT_FALSE(stream.Eof());
    char rest[16];
    // Only 22 - 16 = 6 bytes are left, so the request for 16 is cut short.
    EXPECT_EQ(stream.Read(rest, sizeof rest), 6);
    EXPECT_TRUE(stream.Eof());

    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    // On a closed stream each of these calls gives 0 and raises its own report.
    EXPECT_EQ(stream.Read(rest, 1), 0);
    EXPECT_EQ(stream.Seek(1), 0);
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(watch.Count("Cannot read stream, stream not open"), 1);
    EXPECT_EQ(watch.Count("Cannot seek, stream not open"), 1);
    EXPECT_EQ(watch.Count("Cannot get offset, stream not open"), 1);

    EXPECT_FALSE(stream.Open("Data/Missing.bin"));
    // Opening again starts at the beginning; the byte order stays the stream's.
    EXPECT_TRUE(stream.Open("Data/Numbers.bin"));
    // Swapping was turned on before the stream was closed and still holds, so 01 02 03 04 now
    // reads as 0x04030201.
    EXPECT_EQ(stream.ReadUint32(), 0x04030201u);
}

TEST(HvCachedStream, HoldsTheWholeFileAndClampsSeeks)
{
    tTempDataRoot root;
    root.Write("Numbers.bin", kNumbers);
    tHvCachedStream stream("Numbers.bin");
    ASSERT_TRUE(stream.IsOpen());
    EXPECT_TRUE(stream.IsSeekableBackwards());
    EXPECT_EQ(stream.GetSize(), 22);
    stream.SwapEndian(true);
    EXPECT_EQ(stream.ReadUint32(), 0x04030201u);

    tAssertWatch watch;
    EXPECT_EQ(stream.Seek(-5), 0);
    EXPECT_EQ(watch.Count("Trying to seek before the start"), 1);
    // The limit is the last byte, 21, not the size, 22, so one character can still be read before
    // the data runs out.
    EXPECT_EQ(stream.Seek(40), 21);
    EXPECT_EQ(watch.Count("Trying to seek past the end"), 1);
    EXPECT_EQ(stream.ReadChar(), '9');
    char more[4];
    EXPECT_EQ(stream.Read(more, 4), 0);
    EXPECT_EQ(stream.Seek(8), 8);
    // Without a buffer argument the string comes in a new array that the caller must free with
    // delete[].
    char* abc = stream.ReadString();
    EXPECT_STREQ(abc, "abc");
    delete[] abc;

    stream.Close();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(stream.Open("Missing.bin"));
}

TEST(CSVFile, WholeFilesAreReadThroughTheChain)
{
    tTempDataRoot root;
    root.Write("Songs/Eight.csv", "#title,year\r\n\"Caf\xe9, Live\",1979\r\n");
    // The length is given because the text is full of zero bytes: a two-byte mark and ten
    // characters make 22. The literal is broken before the 5, since \0 and 5 together would be one
    // octal escape.
    root.Write("Songs/Wide.csv", std::string("\xfe\xff\0#\0t\0\n\0\"\0x\0,\0y\0\"\0,\0"
                                             "5",
                                             22));
    const struct
    {
        const char* name;
        std::string first;
        int32_t number;
    } cases[] = {
        {"Songs/Eight.csv", "Caf\xe9\x41, Live", 1979},
        {"songs\\wide.CSV", "x,y", 5},
    };
    for (const auto& t : cases)
    {
        tCSVFile csv(tCSVFile::STRIP_QUOTES | tCSVFile::SKIP_COMMENTS);
        ASSERT_TRUE(csv.ReadWholeFile(t.name)) << t.name;
        ASSERT_TRUE(csv.ReadLine()) << t.name;
        char field[32];
        ASSERT_TRUE(csv.GetField(0, field, sizeof field));
        EXPECT_EQ(std::string(field), t.first) << t.name;
        int32_t number = 0;
        EXPECT_TRUE(csv.GetInt(1, &number));
        EXPECT_EQ(number, t.number) << t.name;
        // The # line was skipped and the line break at the end of the first file adds no line, so
        // one record is all there is.
        EXPECT_FALSE(csv.ReadLine()) << t.name;
    }

    tAssertWatch watch;
    tCSVFile csv(0);
    EXPECT_FALSE(csv.ReadWholeFile("Songs/Nothing.csv"));
    EXPECT_EQ(watch.Count("tCSVFile failed to read file: Songs/Nothing.csv"), 1);
    root.Write("Songs/Empty.csv", "");
    // An empty file counts as a failure here, whereas SetAndConvertData accepts zero bytes.
    EXPECT_FALSE(csv.ReadWholeFile("Songs/Empty.csv"));
    EXPECT_FALSE(csv.ReadLine());
}
