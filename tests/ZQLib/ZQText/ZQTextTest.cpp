/*
 * Checks message tables end to end: the table tests write a message file into a temporary data
 * root, load it through tZQText and compare what lookups and formatting return. Three forms of
 * file are fed in: compiled tables from tDatBuilder, text entries separated by NUL bytes, and an
 * older binary form assembled by hand. Problems that are reported rather than returned are seen
 * through g_TotalAssertFails, read before and after the calls. The data root must exist before a
 * file is written, and the file before it is loaded. Language and locality are global, so tests
 * change them through a scope that puts them back.
 */
#include "ZQText/ZQText.h"

#include "DatBuilder.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"
#include "ZQText/ZQFontEncode.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <cstdarg>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// The bytes of a literal, NUL bytes included (without the literal's own terminator).
template <size_t N> std::string Bytes(const char (&text)[N])
{
    // The length has to be passed: built from the bare pointer, the string would end at the first
    // NUL, so "A:1\0B:2" would give 3 bytes instead of 7.
    return std::string(text, N - 1);
}

// One front-end table per language, the same IDs in each, as the game ships them.
void WriteFrontEnd(const tTempDataRoot& root)
{
    // Column 0 is the file name; columns 1 to 3 become strings 0 to 2, an order the numbers in
    // dat.ids rely on.
    const char* const languages[][4] = {
        {"en", "Sing!", "Player %0 scored %1", "$0 wins"},
        {"de", "Singen!", "Spieler %0 hat %1 Punkte", "$0 gewinnt"},
        {"fr", "Chanter !", "Joueur %0 : %1 points", "$0 gagne"},
    };
    for (const auto& language : languages)
    {
        tDatBuilder dat;
        dat.strings = {{language[1]}, {language[2]}, {language[3]}};
        // The IDs are listed alphabetically while their numbers point into dat.strings, so the two
        // orders differ: ID_TITLE is second here but names string 0.
        dat.ids = {{"ID_SCORE", 1}, {"ID_TITLE", 0}, {"ID_WINNER", 2}};
        root.Write(std::string("text/frontend/") + language[0] + ".dat", dat.Build());
    }
}

// Switches the global language and locality for one block and restores both on leaving it, even
// when a failed ASSERT returns early. Nested scopes unwind correctly because locals are destroyed
// in reverse order.
class LanguageScope
{
  public:
    // The initializer list runs before the body, so the members hold the old settings by the time
    // the new ones are set.
    LanguageScope(tZQSysLanguage language, tZQSysLocality locality)
        : m_Language(ZQSys_GetLanguage()), m_Locality(ZQSys_GetLocality())
    {
        ZQSys_SetLanguage(language);
        ZQSys_SetLocality(locality);
    }
    ~LanguageScope()
    {
        ZQSys_SetLanguage(m_Language);
        ZQSys_SetLocality(m_Locality);
    }

  private:
    tZQSysLanguage m_Language;
    tZQSysLocality m_Locality;
};

TEST(Text, DatTablesPerLanguageAreLookedUpByIDAndNumberAndFormatted)
{
    tTempDataRoot root;
    WriteFrontEnd(root);
    struct tExpect
    {
        tZQSysLanguage language;
        const char* title;
        const char* score;
        const char* winner;
    };
    const tExpect expects[] = {
        {ZQSYS_ENGLISH, "Sing!", "Player 2 scored 9100", "Ann wins"},
        {ZQSYS_GERMAN, "Singen!", "Spieler 2 hat 9100 Punkte", "Ann gewinnt"},
        {ZQSYS_FRENCH, "Chanter !", "Joueur 2 : 9100 points", "Ann gagne"},
    };
    for (const tExpect& e : expects)
    {
        // Must come before the path is built: asked for ZQSYS_LANG_NOTSUPPORTED,
        // GetLanguageAbbreviation answers for the current language. With the default locality no
        // region is added, so German gives "text/frontend/de.dat".
        LanguageScope scope(e.language, ZQSYS_DEFAULTLOCALITY);
        char path[64];
        std::snprintf(path, sizeof path, "text/frontend/%s.dat",
                      tZQText::GetLanguageAbbreviation(ZQSYS_LANG_NOTSUPPORTED, nullptr));
        SCOPED_TRACE(path);
        tZQText text(path);
        EXPECT_STREQ(text.MessageLookUp("ID_TITLE"), e.title);
        // The number is the index of the string, not the position of the ID: position 0 among the
        // IDs is ID_SCORE, yet message 0 is the title.
        EXPECT_STREQ(text.MessageLookUp(0), e.title);
        EXPECT_EQ(text.GetStringID("ID_WINNER"), 2);
        // A lookup that finds nothing hands back the ID it was given, which the tests below also
        // use to show that an entry is absent.
        EXPECT_STREQ(text.MessageLookUp("ID_MISSING"), "ID_MISSING");
        EXPECT_STREQ(text.MessageToString("ID_SCORE", 2, 9100), e.score);
        EXPECT_STREQ(text.MessageToString("ID_WINNER", "Ann"), e.winner);
    }
}

TEST(Text, TxtEntriesCommentsAndEmptyTexts)
{
    tTempDataRoot root;
    // Only the first colon splits ID from text, so Long keeps "a:b". The entry starting with # and
    // the empty entries between the extra NULs are not counted, which leaves A, B, Long and Next.
    root.Write("msg.txt", Bytes("A:x\0B:\0#c\0Long:a:b\0\0\0Next\0its text\0"));
    tZQText text("msg.txt");
    EXPECT_EQ(text.GetMessageCount(), 4);
    EXPECT_STREQ(text.MessageLookUp("A"), "x");
    EXPECT_STREQ(text.MessageLookUp("Long"), "a:b");
    EXPECT_STREQ(text.MessageLookUp("Next"), "its text"); // an ID ended by NUL takes the next entry
    EXPECT_STREQ(text.MessageLookUp("#c"), "#c");
    // An ID that exists with an empty text is different from a missing one: it yields a single
    // space and adds exactly one report.
    const long failsBefore = g_TotalAssertFails;
    EXPECT_STREQ(text.MessageLookUp("B"), " ");
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);
}

TEST(Text, TheNameGetsItsExtensionAndAnIDEndingTheFileHasAnEmptyText)
{
    tTempDataRoot root;
    root.Write("plain.txt", Bytes("Z:zz\0Last"));
    // A null path gives a table with nothing loaded, to be filled by LoadTXT; the cast makes the
    // argument a path rather than a bare null.
    tZQText text(static_cast<const char*>(nullptr));
    EXPECT_TRUE(text.LoadTXT("plain"));
    EXPECT_STREQ(text.MessageLookUp("Z"), "zz");
    EXPECT_STREQ(text.MessageLookUp("Last"), " ");
}

// The last entry of a file may end at the end of the file instead of at a NUL: it is read to the end, and the
// file is still a table of entries (not 8-bit text to re-encode, which would stop at the first NUL).
TEST(Text, TheLastEntryEndsAtTheEndOfTheFile)
{
    struct tCase
    {
        std::string bytes;
        long maxSize; // 0: sized by the file
        int32_t count;
        std::vector<std::pair<const char*, const char*>> lookups;
    };
    // In the last row the limit is 8 bytes and the eighth byte of the file is the second 2 of
    // "B:22". The expected text is "2", so 7 bytes of content are kept and the final one is not. C
    // lies beyond the cut and comes back as its own ID.
    const tCase cases[] = {
        {Bytes("A:1\0B:2"), 0, 2, {{"A", "1"}, {"B", "2"}}},
        {Bytes("A:1\0B:2\0"), 0, 2, {{"A", "1"}, {"B", "2"}}},
        {Bytes("A:1\0#note\0C:three words"), 0, 2, {{"A", "1"}, {"C", "three words"}}},
        {Bytes("A:1\0B:\xe9t\xe9"), 0, 2, {{"A", "1"}, {"B", "\xe9t\xe9"}}}, // entries are not re-encoded
        {Bytes("A:1\0B:2\0C:333"), 0, 3, {{"A", "1"}, {"B", "2"}, {"C", "333"}}},
        // A fixed size that cuts the file inside the last text keeps what fits of it.
        {Bytes("A:1\0B:22\0C:3\0"), 8, 2, {{"A", "1"}, {"B", "2"}, {"C", "C"}}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        tTempDataRoot root;
        root.Write("open.txt", c.bytes);
        tZQText text(c.maxSize, 0);
        // Read after construction and before loading, so that only reports from the load and the
        // lookups are counted.
        const long failsBefore = g_TotalAssertFails;
        ASSERT_TRUE(text.LoadTXT("open.txt"));
        EXPECT_EQ(text.GetMessageCount(), c.count);
        for (const auto& [id, expect] : c.lookups)
            EXPECT_STREQ(text.MessageLookUp(id), expect) << id;
        // A table sized by its file must load without any report. With a fixed size the count is
        // left unchecked.
        if (c.maxSize == 0)
        {
            EXPECT_EQ(g_TotalAssertFails, failsBefore);
        }
    }
}

TEST(Text, TxtWithoutNulBytesIsReencodedFrom8BitCodes)
{
    tTempDataRoot root;
    // Written from a plain literal because the file must hold no NUL at all; that is what
    // separates this case from the entries above, whose 8-bit codes stay as they are.
    root.Write("latin.txt", "CAFE:caf\xe9 \xbf?");
    tZQText text("latin.txt");
    ASSERT_EQ(text.GetMessageCount(), 1);
    unsigned char expect[16];
    long at = 0;
    // The expected bytes come from the engine's own encoder, one code at a time. The loop variable
    // is unsigned so that 0xE9 reaches it as 233 and not as a negative number.
    for (unsigned char c : std::string("caf\xe9 \xbf?"))
        at += ZQFont_EncodeChar(c, expect + at);
    expect[at] = 0;
    EXPECT_STREQ(text.MessageLookUp("CAFE"), reinterpret_cast<const char*>(expect));
    // Seven characters, of which \xe9 and \xbf take two bytes each: 5 + 2 * 2 = 9.
    EXPECT_EQ(std::string(text.MessageLookUp("CAFE")).size(), 9u); // two characters took two bytes each
}

TEST(Text, FixedLimitsTruncateWithWarnings)
{
    tTempDataRoot root;
    root.Write("five.txt", Bytes("E:5\0D:4\0C:3\0B:2\0A:1\0"));
    // The first argument limits the bytes and the second the number of messages; 0 means no fixed
    // limit. The IDs run backwards in the file, so keeping E and D shows that the first two in
    // file order survive, not the first two by name.
    tZQText limited(0, 2);
    const long failsBefore = g_TotalAssertFails;
    EXPECT_TRUE(limited.LoadTXT("five.txt"));
    EXPECT_EQ(limited.GetMessageCount(), 2);
    EXPECT_GT(g_TotalAssertFails, failsBefore);
    EXPECT_STREQ(limited.MessageLookUp("E"), "5");
    EXPECT_STREQ(limited.MessageLookUp("D"), "4");
    EXPECT_STREQ(limited.MessageLookUp("A"), "A");

    // A fixed size cuts the file; reloading a longer file into it later stays inside the buffer.
    tZQText small(9, 0);
    EXPECT_TRUE(small.LoadTXT("five.txt"));
    EXPECT_STREQ(small.MessageLookUp("E"), "5");
    EXPECT_STREQ(small.MessageLookUp("D"), "4");
    EXPECT_STREQ(small.MessageLookUp("C"), "C");
    // Seven entries make 28 bytes, more than the 20 of the first file and far more than the 9
    // allowed. The size limit has to hold again on a reload.
    root.Write("many.txt", Bytes("A:1\0B:2\0C:3\0D:4\0E:5\0F:6\0G:7\0"));
    EXPECT_TRUE(small.LoadTXT("many.txt"));
    EXPECT_STREQ(small.MessageLookUp("B"), "2");
}

TEST(Text, MissingFilesFailWithAReport)
{
    tTempDataRoot root;
    tZQText text(static_cast<const char*>(nullptr));
    const long failsBefore = g_TotalAssertFails;
    // Each of the three names, with either extension or with none, must return false and add one
    // report, hence the + 3 below.
    EXPECT_FALSE(text.LoadMessages("nothing.txt"));
    EXPECT_FALSE(text.LoadMessages("nothing.dat"));
    EXPECT_FALSE(text.LoadMessages("nothing"));
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 3);
    EXPECT_EQ(text.GetMessageCount(), 0);
}

// The older compiled form: byte 0 = N, the big-endian count at (N + 3) * 4, then 16-byte records of an ID and
// the offset of a big-endian 16-bit text.
std::string OldFormat(const std::vector<std::pair<std::string, std::u16string>>& messages, uint8_t n = 1)
{
    // Reserves header, count and all records first, so the texts can be appended behind them. With
    // n = 1 the count is at byte 16 and the records start at 20; two messages give 52 bytes before
    // any text.
    std::string out((n + 3) * 4 + 4 + 16 * messages.size(), '\0');
    out[0] = static_cast<char>(n);
    const size_t countAt = (n + 3) * 4;
    // Only the lowest byte of the count is written, which limits this helper to 255 messages.
    out[countAt + 3] = static_cast<char>(messages.size());
    for (size_t r = 0; r < messages.size(); ++r)
    {
        const size_t record = countAt + 4 + 16 * r;
        // The ID has 12 bytes in front of the offset. It may be at most 11 characters long, so
        // that one of the zero bytes already there remains as its terminator.
        std::copy(messages[r].first.begin(), messages[r].first.end(), out.begin() + static_cast<long>(record));
        // The offset counts from its own field, not from the start of the file. For the first of
        // two records the field is at 32 and the text at 52, so 20 is stored.
        const uint32_t offset = static_cast<uint32_t>(out.size() - (record + 12));
        for (int i = 0; i < 4; ++i)
            out[record + 12 + i] = static_cast<char>(offset >> (24 - 8 * i));
        for (char16_t c : messages[r].second)
        {
            out += static_cast<char>(c >> 8);
            out += static_cast<char>(c & 0xFF);
        }
        // Two zero bytes, since the terminator is a 16-bit unit like the characters.
        out += std::string(2, '\0');
    }
    return out;
}

TEST(Text, OlderCompiledMessagesAreConvertedAndSorted)
{
    tTempDataRoot root;
    // The IDs are deliberately out of order, so looking them up by name depends on the loader
    // sorting the converted table.
    root.Write("legacy.msg", OldFormat({{"ZED", u"last"}, {"ALPHA", u"\u00e9t\u00e9"}, {"MID", u"\u4e2d"}}));
    tZQText text("legacy.msg");
    ASSERT_EQ(text.GetMessageCount(), 3);
    EXPECT_STREQ(text.MessageLookUp("ZED"), "last");
    unsigned char expect[8];
    long at = ZQFont_EncodeChar(0xE9, expect);
    at += ZQFont_EncodeChar('t', expect + at);
    at += ZQFont_EncodeChar(0xE9, expect + at);
    expect[at] = 0;
    EXPECT_STREQ(text.MessageLookUp("ALPHA"), reinterpret_cast<const char*>(expect));
    // U+4E2D is a single character that must come out as three bytes.
    EXPECT_EQ(std::string(text.MessageLookUp("MID")).size(), 3u);
}

TEST(Text, BrokenOlderFilesAreRefusedWithAnEmptyTable)
{
    tTempDataRoot root;
    // With n = 1 and two messages, the records start at 20 and 36, the texts at 52 and 56, and the
    // file is 60 bytes long. Each copy below breaks one thing, using these positions.
    std::string good = OldFormat({{"ONE", u"1"}, {"TWO", u"2"}});
    std::string countBeyond = good;
    // Puts the count at (200 + 3) * 4 = 812, well past the 60 bytes.
    countBeyond[0] = static_cast<char>(200);
    std::string tooMany = good;
    // Byte 19 is the low byte of the count; 90 records would need 1440 bytes.
    tooMany[16 + 3] = 90;
    std::string noTerminator = good;
    // Fills the whole 12-byte ID of the first record, leaving no NUL in it.
    std::fill(noTerminator.begin() + 20, noTerminator.begin() + 32, 'X');
    std::string textOutside = good;
    // Byte 32 is the high byte of the first offset, which becomes 0x7F000014.
    textOutside[20 + 12] = 0x7F;
    std::string unterminatedText = good;
    // Drops the terminator of the second text, the last two bytes of the file.
    unterminatedText.resize(unterminatedText.size() - 2);
    for (const std::string& bad : {countBeyond, tooMany, noTerminator, textOutside, unterminatedText})
    {
        root.Write("bad.msg", bad);
        tZQText text("bad.msg");
        EXPECT_EQ(text.GetMessageCount(), 0);
        EXPECT_STREQ(text.MessageLookUp(1), "");
    }
}

struct tFormatCase
{
    const char* message;
    std::vector<tZQTextArg> args;
    const char* expect;
};

TEST(Text, FormattingHandlesEscapesAndEveryArgumentReference)
{
    tTempDataRoot root;
    // A percent sign takes a number in decimal, an ampersand in hexadecimal and a dollar sign a
    // text; doubling one prints it. A backslash escape spans three characters in the file: two
    // backslashes and n give a newline, three backslashes give one. An unknown triple vanishes
    // whole, so a\nbc loses \nb and gives "ac". With fewer than three characters left, as in
    // end\n, the text stays as it is.
    const tFormatCase cases[] = {
        {"%0 of %1", {3, 7}, "3 of 7"},
        {"100%%", {}, "100%"},
        {"$0", {"abc"}, "abc"},
        {"&1", {0, 255}, "ff"},
        {"a\\\\nb", {}, "a\nb"},
        {"a\\nbc", {}, "ac"},
        {"t\\\\tx\\\\\\y", {}, "t\tx\\y"},
        {"%0", {-12}, "-12"},
        {"&0", {-1}, "ffffffff"},
        {"$$ && %%", {}, "$ & %"},
        {"%1 missing", {5}, "%1 missing"},   // a reference to an argument not passed stays as it is
        {"$0 not text", {5}, "$0 not text"}, // nor one of the other kind
        {"%0 not number", {"s"}, "%0 not number"},
        {"%a %", {1}, "%a %"},
        {"end\\", {}, "end\\"},
        {"end\\n", {}, "end\\n"},
    };
    std::string file;
    // The NUL is added as a counted string, because appending the literal "\0" would add nothing
    // and run the entries together.
    for (size_t i = 0; i < std::size(cases); ++i)
        file += "M" + std::to_string(100 + i) + ":" + cases[i].message + std::string(1, '\0');
    root.Write("fmt.txt", file);
    tZQText text("fmt.txt");
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].message);
        const std::string id = "M" + std::to_string(100 + i);
        EXPECT_STREQ(
            text.MessageToStringArgs(id.c_str(), cases[i].args.data(), static_cast<int32_t>(cases[i].args.size())),
            cases[i].expect);
    }
    // The ID is missing, so the lookup returns the ID itself, and that is then formatted like any
    // message.
    EXPECT_STREQ(text.MessageToString("NOT_THERE %0", 4), "NOT_THERE 4");
}

TEST(Text, FormattedTextIsCutAtTheBufferOnACharacterBoundary)
{
    tTempDataRoot root;
    const std::string wide = "\xE9\x41"; // one two-byte character of the engine's encoding
    std::string message;
    // Formatted text holds at most 2047 bytes, so after 2046 one byte is left, too few for the
    // two-byte character that follows.
    message.append(2046, 'x');
    message += wide + wide;
    root.Write("long.txt", "LONG:" + message + std::string(1, '\0') + "ARG:$0" + std::string(1, '\0'));
    tZQText text("long.txt");
    const std::string cut = text.MessageToString("LONG");
    EXPECT_EQ(cut.size(), 2046u); // the character that would not fit whole is dropped whole
    const std::string huge(5000, 'y');
    EXPECT_EQ(std::string(text.MessageToString("ARG", huge.c_str())).size(), 2047u);
}

// A variable-argument function of a caller, handing its list on.
char* FormatVA(const tZQText& text, const char* id, const char* kinds, ...)
{
    // va_start and va_end must pair up in this function, around the call. In kinds, d stands for
    // an int and s for a const char*; the letters must match what is passed, since a variable
    // argument carries no type of its own.
    va_list args;
    va_start(args, kinds);
    char* result = text.MessageToStringVA(id, kinds, args);
    va_end(args);
    return result;
}

TEST(Text, AVariableArgumentListFormatsLikeTheArgumentsThemselves)
{
    tTempDataRoot root;
    root.Write("va.txt", Bytes("NUM:%0 of %1\0HEX:&1\0STR:$0\0MIX:$1 scored %0 (&2)\0LATE:%2 and $3\0"
                               "MORE:%1 %5\0KIND:$0 %1\0ESC:100%% \\\\n\0"));
    tZQText text("va.txt");
    struct tCase
    {
        // For the row labels NULL and BIG this is only a trace name; both format the STR message.
        const char* id;
        // Both results are copied into strings as the row is built, so the later comparison does
        // not depend on the returned pointers outliving further formatting calls.
        std::string viaList;
        std::string viaArgs;
        const char* expect;
    };
    const std::string huge(5000, 'y');
    // In LATE the message uses arguments 2 and 3 only, so the list must step over a text and an
    // int first. The BIG row has no literal to compare with; its length is checked after the loop.
    const tCase cases[] = {
        {"NUM", FormatVA(text, "NUM", "dd", 3, 7), text.MessageToString("NUM", 3, 7), "3 of 7"},
        {"HEX", FormatVA(text, "HEX", "dd", 0, 255), text.MessageToString("HEX", 0, 255), "ff"},
        {"STR", FormatVA(text, "STR", "s", "abc"), text.MessageToString("STR", "abc"), "abc"},
        {"MIX", FormatVA(text, "MIX", "dsd", -9100, "Ann", 255), text.MessageToString("MIX", -9100, "Ann", 255),
         "Ann scored -9100 (ff)"},
        // Arguments the message skips are read past by their kind.
        {"LATE", FormatVA(text, "LATE", "sdds", "x", 1, 2, "four"), text.MessageToString("LATE", "x", 1, 2, "four"),
         "2 and four"},
        // What was not passed, or was passed as the other kind, is never read: the reference stays as it is.
        {"MORE", FormatVA(text, "MORE", "dd", 1, 2), text.MessageToString("MORE", 1, 2), "2 %5"},
        {"KIND", FormatVA(text, "KIND", "dd", 1, 2), text.MessageToString("KIND", 1, 2), "$0 2"},
        {"KIND", FormatVA(text, "KIND", nullptr), text.MessageToString("KIND"), "$0 %1"},
        {"NULL", FormatVA(text, "STR", "s", static_cast<const char*>(nullptr)),
         text.MessageToString("STR", static_cast<const char*>(nullptr)), ""},
        {"ESC", FormatVA(text, "ESC", ""), text.MessageToString("ESC"), "100% \n"},
        // The same bound as every formatted message.
        {"BIG", FormatVA(text, "STR", "s", huge.c_str()), text.MessageToString("STR", huge.c_str()), nullptr},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.viaList, c.viaArgs);
        if (c.expect)
        {
            EXPECT_EQ(c.viaList, c.expect);
        }
    }
    EXPECT_EQ(cases[std::size(cases) - 1].viaList, std::string(2047, 'y'));
}

// At most ten arguments are taken from a list, however many kinds are named.
TEST(Text, AVariableArgumentListIsReadForTenArgumentsAtMost)
{
    tTempDataRoot root;
    root.Write("ten.txt", Bytes("TEN:%0%1%2%3%4%5%6%7%8%9\0"));
    tZQText text("ten.txt");
    // Twelve kinds and values are passed, two more than the limit, and references 0 to 9 must
    // still print correctly.
    EXPECT_STREQ(FormatVA(text, "TEN", "dddddddddddd", 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), "0123456789");
}

TEST(Text, LanguageAbbreviations)
{
    struct tCase
    {
        tZQSysLanguage language;
        tZQSysLocality locality;
        const char* list;
        const char* expect;
    };
    // The region is added only if language and locality together occur in the list, with null
    // selecting the built-in one. In "deDE,\t 12itGB" the separators and digits before itGB are
    // passed over; "itIT, itCH" has Italian but not itGB, so the plain "it" remains.
    const tCase cases[] = {
        {ZQSYS_FRENCH, ZQSYS_CA, nullptr, "frCA"},
        {ZQSYS_GERMAN, ZQSYS_GB, nullptr, "de"},
        {ZQSYS_FRENCH, ZQSYS_DEFAULTLOCALITY, nullptr, "fr"},
        {ZQSYS_ENGLISH, ZQSYS_GB, nullptr, "enGB"},
        {ZQSYS_ENGLISH, ZQSYS_US, nullptr, "enUS"},
        {ZQSYS_ENGLISH, ZQSYS_CA, nullptr, "enCA"},
        {ZQSYS_SPANISH, ZQSYS_US, nullptr, "esUS"},
        {ZQSYS_SPANISH, ZQSYS_GB, nullptr, "es"},
        {ZQSYS_FRENCH, ZQSYS_GB, nullptr, "fr"},
        {ZQSYS_PORTUGUESE, ZQSYS_US, nullptr, "pt"},
        {ZQSYS_DUTCH, ZQSYS_CA, nullptr, "nl"},
        {ZQSYS_NORWEGIAN, ZQSYS_US, nullptr, "no"},
        {ZQSYS_ITALIAN, ZQSYS_GB, "deDE,\t 12itGB", "itGB"},
        {ZQSYS_ITALIAN, ZQSYS_GB, "itIT, itCH", "it"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.expect);
        // Only the locality matters here: the language is given explicitly in the call, and
        // English merely fills the scope's first argument.
        LanguageScope scope(ZQSYS_ENGLISH, c.locality);
        EXPECT_STREQ(tZQText::GetLanguageAbbreviation(c.language, c.list), c.expect);
    }
    LanguageScope japanese(ZQSYS_JAPANESE, ZQSYS_DEFAULTLOCALITY);
    EXPECT_STREQ(tZQText::GetLanguageAbbreviation(ZQSYS_LANG_NOTSUPPORTED, nullptr), "ja");
}

// Of every language and locality the engine has, the built-in culture list gives a region to exactly five.
TEST(Text, TheBuiltInCulturesGiveARegionToFivePairsOnly)
{
    const char* const regioned[] = {"enGB", "enUS", "enCA", "frCA", "esUS"};
    // Both arrays are indexed by the enum values, so they must keep the enum order and grow with
    // it when a language or locality is added.
    const char* const languages[] = {"en", "de", "fr", "es", "it", "ja", "da", "sv", "nl", "no", "pt"};
    const char* const localities[] = {"GB", "US", "CA"};
    for (int32_t language = 0; language < ZQSYS_NUMLANGUAGES; ++language)
        for (int32_t locality = 0; locality < ZQSYS_NUMLOCALITIES; ++locality)
        {
            const std::string pair = std::string(languages[language]) + localities[locality];
            bool expectRegion = false;
            for (const char* r : regioned)
                expectRegion = expectRegion || pair == r;
            LanguageScope scope(ZQSYS_ENGLISH, static_cast<tZQSysLocality>(locality));
            // The expected side is a std::string, which makes this a comparison of text and not of
            // pointers.
            EXPECT_EQ(tZQText::GetLanguageAbbreviation(static_cast<tZQSysLanguage>(language), nullptr),
                      expectRegion ? pair : std::string(languages[language]));
        }
}

TEST(Text, AnOutOfRangeLanguageNeverIndexesOutsideTheTable)
{
    // 42 is no valid language, and asking for the current language passes it on to the table
    // lookup, which must fall back to English.
    LanguageScope scope(static_cast<tZQSysLanguage>(42), ZQSYS_DEFAULTLOCALITY);
    // Level 9 halts the development build where the assertion system is up; the lookup itself stays safe.
    EXPECT_STREQ(tZQText::GetLanguageAbbreviation(ZQSYS_LANG_NOTSUPPORTED, nullptr), "en");
}
} // namespace
