/*
 * Feeds tCSVFile blocks of bytes held in memory and compares the lines, fields and integers it
 * gives back with expected values. Encode turns a UTF-16 literal into the bytes of one text form,
 * Parse hands them to a new reader through SetAndConvertData, and ReadAll drains that reader with
 * ReadLine and GetField. Tests that need several calls on one reader, or a look at its failures,
 * make their own tCSVFile. The block given to a reader must stay alive while it reads, because the
 * reader may use the text where it lies.
 */
#include "ZQStream/ZQCSVFile.h"

#include "tests/support/AssertWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using tLines = std::vector<std::vector<std::string>>;

enum tForm
{
    EIGHT_BIT,
    UTF16_LE,
    UTF16_BE,
};

// The text in one of the forms a catalogue may be saved in; characters above 255 need a UTF-16 form.
std::vector<unsigned char> Encode(const std::u16string& text, tForm form)
{
    // The UTF-16 forms start with a byte order mark and 8-bit text with none, so the mark is what
    // tells the forms apart.
    std::vector<unsigned char> out;
    if (form == UTF16_LE)
        out = {0xFF, 0xFE};
    else if (form == UTF16_BE)
        out = {0xFE, 0xFF};
    for (char16_t c : text)
    {
        // The cast keeps the low byte alone: U+00E9 becomes 0xE9, but U+20AC would shrink to 0xAC.
        // In UTF-16 both bytes are kept, U+20AC giving AC 20 in little-endian order and 20 AC in
        // big-endian order.
        if (form == EIGHT_BIT)
            out.push_back(static_cast<unsigned char>(c));
        else if (form == UTF16_LE)
            out.insert(out.end(), {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)});
        else
            out.insert(out.end(), {static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c & 0xFF)});
    }
    return out;
}

// Every line ReadLine gives, each field as GetField encodes it.
tLines ReadAll(tCSVFile& csv)
{
    tLines lines;
    while (csv.ReadLine())
    {
        std::vector<std::string> fields;
        // The field count belongs to the line just read, so it is asked for again after each
        // ReadLine.
        for (long i = 0; i < csv.GetNumFields(); ++i)
        {
            char text[256];
            EXPECT_TRUE(csv.GetField(i, text, sizeof text));
            fields.push_back(text);
        }
        lines.push_back(fields);
    }
    return lines;
}

// The byte vector is a local that outlives the reader's work here. ReadAll copies each field into
// a std::string, so the result stays valid once both are gone.
tLines Parse(const std::u16string& text, unsigned long flags, tForm form = EIGHT_BIT)
{
    std::vector<unsigned char> data = Encode(text, form);
    tCSVFile csv(flags);
    EXPECT_TRUE(csv.SetAndConvertData(data.data(), static_cast<long>(data.size())));
    return ReadAll(csv);
}
} // namespace

TEST(CSVFile, LinesAndFieldsInEveryTextForm)
{
    // The flags are bits: 1 strips quotes, 4 skips comments, and 5 in the last case sets both.
    // Stripping needs a quote at the start of the field, which is why q" keeps its closing one.
    const struct
    {
        const char* what;
        std::u16string text;
        unsigned long flags;
        tLines expected;
    } cases[] = {
        {"CR LF between lines", u"a,b\r\nc", 0, {{"a", "b"}, {"c"}}},
        {"LF, and a CR alone", u"a\nb\rc\r\n\r\nd", 0, {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"a CR that ends the text stays in the line", u"a,b\r", 0, {{"a", "b\r"}}},
        {"blanks before a field are skipped, those before a comma kept", u" \ta , b", 0, {{"a ", "b"}}},
        {"quotes kept without option 1", u"\"x, y\",\"5\"", 0, {{"\"x, y\"", "\"5\""}}},
        {"quotes stripped with option 1", u"\"x, y\",\"5\",\"\",q\"", 1, {{"x, y", "5", "", "q\""}}},
        {"doubled quotes inside stay", u"\"say \"\"hi\"\"\",z", 1, {{"say \"\"hi\"\"", "z"}}},
        {"a quoted field without its closing quote runs to the end", u"\"a,b", 1, {{"\"a,b"}}},
        {"a comma ending the line adds an empty field", u"a,b,\nc,,d", 0, {{"a", "b", ""}, {"c", "", "d"}}},
        {"lines without a populated field are skipped",
         u"   \n,\n\t\nx",
         0,
         {
             {"x"},
         }},
        {"comments are lines with option 4", u"#comment,1\nreal,2", 4, {{"real", "2"}}},
        {"comments are returned without it", u"#comment,1\nreal,2", 0, {{"#comment", "1"}, {"real", "2"}}},
        {"only the first field makes a comment", u"a,#b", 4, {{"a", "#b"}}},
        {"the catalogue's options 1 and 4", u"#title,artist\n\"Song, The\",\"Band\"", 5, {{"Song, The", "Band"}}},
    };
    // The case texts are plain ASCII, so the 8-bit form loses nothing and one expected result
    // serves all three forms.
    for (const auto& t : cases)
        for (tForm form : {EIGHT_BIT, UTF16_LE, UTF16_BE})
            EXPECT_EQ(Parse(t.text, t.flags, form), t.expected) << t.what << " form " << form;
}

// The same character must give the same bytes whichever form it came from: 0xE9 is handed out as
// E9 41, and the euro sign as AC 81 81.
TEST(CSVFile, CharactersAreHandedOutInTheEngineEncoding)
{
    // 0xE9 as a byte of 8-bit text or as a UTF-16 character; the euro sign needs UTF-16.
    EXPECT_EQ(Parse(u"caf\u00e9,x", 0, EIGHT_BIT), (tLines{{"caf\xe9\x41", "x"}}));
    // The literal is broken before the 5 because a hex escape takes in every hex digit that
    // follows; unbroken, \x81 and 5 would be read as \x815.
    EXPECT_EQ(Parse(u"caf\u00e9,\u20ac5", 0, UTF16_LE), (tLines{{"caf\xe9\x41", "\xac\x81\x81"
                                                                                "5"}}));
    EXPECT_EQ(Parse(u"caf\u00e9,\u20ac5", 0, UTF16_BE), (tLines{{"caf\xe9\x41", "\xac\x81\x81"
                                                                                "5"}}));
}

// Leading digits are enough, so "12abc" gives 12, while an empty field, "x1" and a number outside
// 32 bits are refused. 2147483647 is read, 2147483648 is not.
TEST(CSVFile, IntegersAtTheStartOfAField)
{
    std::vector<unsigned char> data = Encode(u"12abc,,-7,+3, 4,x1,2147483647,2147483648,-2147483648", EIGHT_BIT);
    tCSVFile csv(0);
    ASSERT_TRUE(csv.SetAndConvertData(data.data(), static_cast<long>(data.size())));
    ASSERT_TRUE(csv.ReadLine());
    const struct
    {
        // Fields 0 to 8 exist in the line; 9 and -1 lie outside it and must fail as well.
        long index;
        bool read;
        int32_t value;
    } cases[] = {{0, true, 12},        {1, false, 0}, {2, true, -7},         {3, true, 3},
                 {4, true, 4},         {5, false, 0}, {6, true, 2147483647}, {7, false, 0},
                 {8, true, INT32_MIN}, {9, false, 0}, {-1, false, 0}};
    for (const auto& t : cases)
    {
        // 99 is not among the expected numbers, so finding it afterwards proves that a failed
        // GetInt left the caller's variable alone.
        int32_t value = 99;
        EXPECT_EQ(csv.GetInt(t.index, &value), t.read) << t.index;
        EXPECT_EQ(value, t.read ? t.value : 99) << t.index;
    }
}

TEST(CSVFile, LongLinesAndManyFieldsAreCutToTheBuffers)
{
    tAssertWatch watch;
    std::u16string longLine(2100, u'w');
    std::vector<unsigned char> data = Encode(longLine + u"\nnext", UTF16_LE);
    tCSVFile csv(0);
    ASSERT_TRUE(csv.SetAndConvertData(data.data(), static_cast<long>(data.size())));
    // Of the 2100 characters 2047 are kept. The other 53 are dropped, not returned as a line of
    // their own, so the next ReadLine gives "next".
    ASSERT_TRUE(csv.ReadLine());
    std::vector<char> text(4096);
    ASSERT_TRUE(csv.GetField(0, text.data(), static_cast<long>(text.size())));
    EXPECT_EQ(std::string(text.data()), std::string(2047, 'w'));
    EXPECT_EQ(watch.Count("Truncating line"), 1);
    ASSERT_TRUE(csv.ReadLine());
    ASSERT_TRUE(csv.GetField(0, text.data(), 16));
    EXPECT_STREQ(text.data(), "next");

    std::u16string many;
    // Letters repeat after Z, so a field's index can be checked from its text: field 63 is 63 - 2
    // * 26 = 11 places after A, an L.
    for (int i = 0; i < 70; ++i)
        many += (i ? u"," : u"") + std::u16string(1, static_cast<char16_t>(u'A' + i % 26));
    // Assigning to data replaces the block the reader was given, so the new one must be set before
    // the next ReadLine. Its 70 letters and the empty field after the last comma make 71 fields,
    // of which 64 are kept.
    data = Encode(many + u",", EIGHT_BIT);
    ASSERT_TRUE(csv.SetAndConvertData(data.data(), static_cast<long>(data.size())));
    ASSERT_TRUE(csv.ReadLine());
    EXPECT_EQ(csv.GetNumFields(), 64);
    EXPECT_TRUE(csv.GetField(63, text.data(), 16));
    EXPECT_STREQ(text.data(), "L");
    EXPECT_FALSE(csv.GetField(64, text.data(), 16));

    // A field longer than the caller's buffer is cut by the encoder, inside the buffer.
    char small[6];
    // The size passed in counts, not the array's 6: one byte has room for the closing zero only,
    // and the call still succeeds.
    EXPECT_TRUE(csv.GetField(0, small, 1));
    EXPECT_STREQ(small, "");
}

TEST(CSVFile, AnOddByteCountInUTF16TextLosesOnlyTheLastByte)
{
    for (tForm form : {UTF16_LE, UTF16_BE})
    {
        std::vector<unsigned char> data = Encode(u"ab,cd", form);
        // The mark and five characters take 12 bytes; this thirteenth has no partner to form a
        // character with.
        data.push_back('Z');
        // Exactly the bytes given, so a read past them shows.
        std::vector<unsigned char> exact(data);
        tCSVFile csv(0);
        ASSERT_TRUE(csv.SetAndConvertData(exact.data(), static_cast<long>(exact.size())));
        EXPECT_EQ(ReadAll(csv), (tLines{{"ab", "cd"}})) << form;
    }
    // A mark and one byte more.
    std::vector<unsigned char> markAndByte = {0xFF, 0xFE, 'q'};
    tCSVFile csv(0);
    ASSERT_TRUE(csv.SetAndConvertData(markAndByte.data(), 3));
    // The mark takes two bytes and the lone third makes no character, so the data is accepted but
    // holds no line.
    EXPECT_FALSE(csv.ReadLine());
}

// One reader is taken through its states in turn: never filled, filled with zero bytes, filled
// with one, then closed. A length of zero is accepted and gives no lines; a negative length is
// refused.
TEST(CSVFile, EmptyAndClosedReadersGiveNothing)
{
    tCSVFile csv(0);
    EXPECT_FALSE(csv.ReadLine());
    char text[8];
    EXPECT_FALSE(csv.GetField(0, text, sizeof text));
    unsigned char one = 'x';
    EXPECT_TRUE(csv.SetAndConvertData(&one, 0));
    EXPECT_FALSE(csv.ReadLine());
    EXPECT_TRUE(csv.SetAndConvertData(&one, 1));
    // A last line needs no line break, and new data makes a reader that had run out readable
    // again.
    EXPECT_TRUE(csv.ReadLine());
    EXPECT_TRUE(csv.GetField(0, text, sizeof text));
    EXPECT_STREQ(text, "x");
    csv.CloseFile();
    EXPECT_FALSE(csv.ReadLine());
    EXPECT_FALSE(csv.GetField(0, text, sizeof text));
    EXPECT_FALSE(csv.SetAndConvertData(&one, -1));
}

TEST(CSVFile, TheCallersTextIsUsedInPlaceAndNeverReleased)
{
    // Machine-order UTF-16 is read where it lies; the caller's block outlives the reader.
    std::vector<uint16_t> words = {0xFEFF, 'h', 'i', '\n', 'y', 'o'};
    {
        // The inner block ends the reader's life before the last check, so its destructor has run
        // when words is looked at again.
        tCSVFile csv(0);
        // The length is in bytes, so six words count as 12. Writing the mark as the word 0xFEFF
        // puts it in the machine's own order, whichever that is.
        ASSERT_TRUE(
            csv.SetAndConvertData(reinterpret_cast<unsigned char*>(words.data()), static_cast<long>(words.size() * 2)));
        // Word 0 is the mark and word 1 the h, so this turns "hi" into "ho" after the data was
        // handed over but before any line is read.
        words[2] = 'o'; // read in place: the change shows
        EXPECT_EQ(ReadAll(csv), (tLines{{"ho"}, {"yo"}}));
    }
    EXPECT_EQ(words[1], 'h');
}
