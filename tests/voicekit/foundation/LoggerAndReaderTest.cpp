/*
 * Tests a reader that hands out a text held in memory line by line, and the logger's global
 * settings. ReadAll drives the reader through its whole life: open, read until the end is
 * reported, close. The logger's level, display and current logger are static, so the test that
 * changes them also puts them back.
 */
#include "voicekit/foundation/Logger.h"
#include "voicekit/foundation/TextFileReader.h"

#include "tests/voicekit/foundation/KitTestHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Tivrel::Driver::TextFileReader;
using Tivrel::Foundation::ConsoleLogger;
using Tivrel::Foundation::Logger;
using Tivrel::Foundation::TivString;

namespace LoggerAndReaderTests
{

class KitReader : public KitTest::KitFixture
{
  protected:
    // Copies the text into a buffer of its own and collects the pieces as C strings. An empty text
    // gives size 0 and perhaps a null pointer, and Open must still return a handle.
    std::vector<std::string> ReadAll(const std::string& text)
    {
        std::vector<unsigned char> bytes(text.begin(), text.end());
        void* reader = TextFileReader::Open(bytes.data(), static_cast<uint32_t>(bytes.size()));
        EXPECT_NE(reader, nullptr);
        std::vector<std::string> lines;
        while (!TextFileReader::EndOfFile(reader)) {
            const TivString line = TextFileReader::ReadLine(reader);
            lines.emplace_back(line.GetString());
        }
        // Reading past the end gives an empty string and leaves the reader at its end.
        EXPECT_EQ(TextFileReader::ReadLine(reader).GetLength(), 0u);
        EXPECT_TRUE(TextFileReader::EndOfFile(reader));
        TextFileReader::Close(reader);
        return lines;
    }
};

int s_iWrites = 0;
struct RecordingLogger : Logger
{
    void Write(const char*, va_list) override { ++s_iWrites; }
    ~RecordingLogger() override { ++destroyed; }
    int destroyed = 0;
};

TEST_F(KitReader, LinesKeepTheirEndings)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\nb", {"a\n", "b"}},
        {"one\r\ntwo\r\n", {"one\r\n", "two\r\n"}},
        {"", {}},
        {"\n\n", {"\n", "\n"}},
        {"x\ny\n", {"x\n", "y\n"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadAll(c.text), c.lines) << c.text;
}

TEST_F(KitReader, LongLinesComeInPiecesOf1024)
{
    const std::string run(2000, 'r');
    const std::vector<std::string> lines = ReadAll(run);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 1024u);
    EXPECT_EQ(lines[1].size(), 976u);

    // A line feed that is byte 1025 of its line ends the next piece.
    const std::vector<std::string> split = ReadAll(std::string(1024, 'p') + "\nq");
    // The full piece of 1024 bytes has no room for the line feed, so the feed comes alone and "q"
    // follows as the third piece.
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[1], "\n");
    EXPECT_EQ(split[2], "q");
}

TEST_F(KitReader, ZeroByteEndsTheStringButNotThePiece)
{
    // The length is given because the literal holds a zero byte. The first piece runs to the line
    // feed, but its C string stops at "ab"; "cd" does not come back as a piece of its own.
    const std::string text("ab\0cd\nef", 8);
    EXPECT_EQ(ReadAll(text), (std::vector<std::string>{"ab", "ef"}));
}

TEST_F(KitReader, OpenClaimsItsHandleAndBufferAndLeavesTheText)
{
    unsigned char text[] = "line\n";
    void* reader = TextFileReader::Open(text, 5);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(KitTest::Outstanding(), 2u);
    // The last claim is the line buffer: a piece of 1024 bytes and its terminator need at least
    // 1025.
    EXPECT_EQ(KitTest::Hooks().lastAlignment, 32u);
    EXPECT_GE(KitTest::Hooks().lastSize, 1025u);
    TextFileReader::Close(reader);
    EXPECT_EQ(KitTest::Outstanding(), 0u);
    EXPECT_EQ(text[0], 'l');

    // The first claim inside Open fails, so Open returns null, and TearDown checks that nothing
    // stays claimed.
    KitTest::Hooks().failNext = true;
    EXPECT_EQ(TextFileReader::Open(text, 5), nullptr);
}

TEST_F(KitReader, LoggerSettingsAndReplacement)
{
    EXPECT_EQ(Logger::s_iLogLevel, 0x23);
    EXPECT_EQ(Logger::s_iLoggerDisplay, 0x07);
    EXPECT_EQ(Logger::s_pLogger, nullptr);

    // Both loggers live on the stack, so SetLogger must not release the one it replaces.
    RecordingLogger first;
    RecordingLogger second;
    Logger::SetLogger(&first);
    Logger::SetLogger(&second);
    EXPECT_EQ(Logger::s_pLogger, &second);
    EXPECT_EQ(first.destroyed, 0); // the old one is not destroyed

    Logger::SetLogLevel(0x5E);
    Logger::SetLogDisplay(0x41);
    EXPECT_EQ(Logger::s_iLogLevel, 0x5E);
    EXPECT_EQ(Logger::s_iLoggerDisplay, 0x41);

    ConsoleLogger* console = ZR_NEW(ConsoleLogger);
    ASSERT_NE(console, nullptr);
    Logger::SetLogger(console);
    // The static pointer is cleared before the object goes, so it does not point at released
    // memory. The release must also come before TearDown counts the live blocks.
    Logger::SetLogger(nullptr);
    Tivrel::Foundation::ZR_DELETE(console);

    // Puts back the values the test expects at its start, for whatever runs next in this process.
    Logger::SetLogLevel(0x23);
    Logger::SetLogDisplay(0x07);
}

} // namespace LoggerAndReaderTests
