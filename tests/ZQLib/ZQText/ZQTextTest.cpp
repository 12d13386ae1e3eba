#include "ZQText/ZQText.h"

#include "DatBuilder.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"
#include "ZQText/ZQFontEncode.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// The bytes of a literal, NUL bytes included (without the literal's own terminator).
template <size_t N>
std::string Bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

// One front-end table per language, the same IDs in each, as the game ships them.
void WriteFrontEnd(const tTempDataRoot& root)
{
    const char* const languages[][4] = {
        {"en", "Sing!", "Player %0 scored %1", "$0 wins"},
        {"de", "Singen!", "Spieler %0 hat %1 Punkte", "$0 gewinnt"},
        {"fr", "Chanter !", "Joueur %0 : %1 points", "$0 gagne"},
    };
    for (const auto& language : languages)
    {
        tDatBuilder dat;
        dat.strings = {{language[1]}, {language[2]}, {language[3]}};
        dat.ids = {{"ID_SCORE", 1}, {"ID_TITLE", 0}, {"ID_WINNER", 2}};
        root.Write(std::string("text/frontend/") + language[0] + ".dat", dat.Build());
    }
}

class LanguageScope
{
  public:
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
        LanguageScope scope(e.language, ZQSYS_DEFAULTLOCALITY);
        char path[64];
        std::snprintf(path, sizeof path, "text/frontend/%s.dat",
                      tZQText::GetLanguageAbbreviation(ZQSYS_LANG_NOTSUPPORTED, nullptr));
        SCOPED_TRACE(path);
        tZQText text(path);
        EXPECT_STREQ(text.MessageLookUp("ID_TITLE"), e.title);
        EXPECT_STREQ(text.MessageLookUp(0), e.title);
        EXPECT_EQ(text.GetStringID("ID_WINNER"), 2);
        EXPECT_STREQ(text.MessageLookUp("ID_MISSING"), "ID_MISSING");
        EXPECT_STREQ(text.MessageToString("ID_SCORE", 2, 9100), e.score);
        EXPECT_STREQ(text.MessageToString("ID_WINNER", "Ann"), e.winner);
    }
}

TEST(Text, TxtEntriesCommentsAndEmptyTexts)
{
    tTempDataRoot root;
    root.Write("msg.txt", Bytes("A:x\0B:\0#c\0Long:a:b\0\0\0Next\0its text\0"));
    tZQText text("msg.txt");
    EXPECT_EQ(text.GetMessageCount(), 4);
    EXPECT_STREQ(text.MessageLookUp("A"), "x");
    EXPECT_STREQ(text.MessageLookUp("Long"), "a:b");
    EXPECT_STREQ(text.MessageLookUp("Next"), "its text"); // an ID ended by NUL takes the next entry
    EXPECT_STREQ(text.MessageLookUp("#c"), "#c");
    const long failsBefore = g_TotalAssertFails;
    EXPECT_STREQ(text.MessageLookUp("B"), " ");
    EXPECT_EQ(g_TotalAssertFails, failsBefore + 1);
}

TEST(Text, TheNameGetsItsExtensionAndAnIDEndingTheFileHasAnEmptyText)
{
    tTempDataRoot root;
    root.Write("plain.txt", Bytes("Z:zz\0Last"));
    tZQText text(static_cast<const char*>(nullptr));
    EXPECT_TRUE(text.LoadTXT("plain"));
    EXPECT_STREQ(text.MessageLookUp("Z"), "zz");
    EXPECT_STREQ(text.MessageLookUp("Last"), " ");
}

TEST(Text, TxtWithoutNulBytesIsReencodedFrom8BitCodes)
{
    tTempDataRoot root;
    root.Write("latin.txt", "CAFE:caf\xe9 \xbf?");
    tZQText text("latin.txt");
    ASSERT_EQ(text.GetMessageCount(), 1);
    unsigned char expect[16];
    long at = 0;
    for (unsigned char c : std::string("caf\xe9 \xbf?"))
        at += ZQFont_EncodeChar(c, expect + at);
    expect[at] = 0;
    EXPECT_STREQ(text.MessageLookUp("CAFE"), reinterpret_cast<const char*>(expect));
    EXPECT_EQ(std::string(text.MessageLookUp("CAFE")).size(), 9u); // two characters took two bytes each
}

TEST(Text, FixedLimitsTruncateWithWarnings)
{
    tTempDataRoot root;
    root.Write("five.txt", Bytes("E:5\0D:4\0C:3\0B:2\0A:1\0"));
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
    root.Write("many.txt", Bytes("A:1\0B:2\0C:3\0D:4\0E:5\0F:6\0G:7\0"));
    EXPECT_TRUE(small.LoadTXT("many.txt"));
    EXPECT_STREQ(small.MessageLookUp("B"), "2");
}

TEST(Text, MissingFilesFailWithAReport)
{
    tTempDataRoot root;
    tZQText text(static_cast<const char*>(nullptr));
    const long failsBefore = g_TotalAssertFails;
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
    std::string out((n + 3) * 4 + 4 + 16 * messages.size(), '\0');
    out[0] = static_cast<char>(n);
    const size_t countAt = (n + 3) * 4;
    out[countAt + 3] = static_cast<char>(messages.size());
    for (size_t r = 0; r < messages.size(); ++r)
    {
        const size_t record = countAt + 4 + 16 * r;
        std::copy(messages[r].first.begin(), messages[r].first.end(), out.begin() + static_cast<long>(record));
        const uint32_t offset = static_cast<uint32_t>(out.size() - (record + 12));
        for (int i = 0; i < 4; ++i)
            out[record + 12 + i] = static_cast<char>(offset >> (24 - 8 * i));
        for (char16_t c : messages[r].second)
        {
            out += static_cast<char>(c >> 8);
            out += static_cast<char>(c & 0xFF);
        }
        out += std::string(2, '\0');
    }
    return out;
}

TEST(Text, OlderCompiledMessagesAreConvertedAndSorted)
{
    tTempDataRoot root;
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
    EXPECT_EQ(std::string(text.MessageLookUp("MID")).size(), 3u);
}

TEST(Text, BrokenOlderFilesAreRefusedWithAnEmptyTable)
{
    tTempDataRoot root;
    std::string good = OldFormat({{"ONE", u"1"}, {"TWO", u"2"}});
    std::string countBeyond = good;
    countBeyond[0] = static_cast<char>(200);
    std::string tooMany = good;
    tooMany[16 + 3] = 90;
    std::string noTerminator = good;
    std::fill(noTerminator.begin() + 20, noTerminator.begin() + 32, 'X');
    std::string textOutside = good;
    textOutside[20 + 12] = 0x7F;
    std::string unterminatedText = good;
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
        {"%1 missing", {5}, "%1 missing"},       // a reference to an argument not passed stays as it is
        {"$0 not text", {5}, "$0 not text"},     // nor one of the other kind
        {"%0 not number", {"s"}, "%0 not number"},
        {"%a %", {1}, "%a %"},
        {"end\\", {}, "end\\"},
        {"end\\n", {}, "end\\n"},
    };
    std::string file;
    for (size_t i = 0; i < std::size(cases); ++i)
        file += "M" + std::to_string(100 + i) + ":" + cases[i].message + std::string(1, '\0');
    root.Write("fmt.txt", file);
    tZQText text("fmt.txt");
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].message);
        const std::string id = "M" + std::to_string(100 + i);
        EXPECT_STREQ(text.MessageToStringArgs(id.c_str(), cases[i].args.data(),
                                              static_cast<int32_t>(cases[i].args.size())),
                     cases[i].expect);
    }
    EXPECT_STREQ(text.MessageToString("NOT_THERE %0", 4), "NOT_THERE 4");
}

TEST(Text, FormattedTextIsCutAtTheBufferOnACharacterBoundary)
{
    tTempDataRoot root;
    const std::string wide = "\xE9\x41"; // one two-byte character of the engine's encoding
    std::string message;
    message.append(2046, 'x');
    message += wide + wide;
    root.Write("long.txt", "LONG:" + message + std::string(1, '\0') + "ARG:$0" + std::string(1, '\0'));
    tZQText text("long.txt");
    const std::string cut = text.MessageToString("LONG");
    EXPECT_EQ(cut.size(), 2046u); // the character that would not fit whole is dropped whole
    const std::string huge(5000, 'y');
    EXPECT_EQ(std::string(text.MessageToString("ARG", huge.c_str())).size(), 2047u);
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
    const tCase cases[] = {
        {ZQSYS_FRENCH, ZQSYS_CA, nullptr, "frCA"},       {ZQSYS_GERMAN, ZQSYS_GB, nullptr, "de"},
        {ZQSYS_FRENCH, ZQSYS_DEFAULTLOCALITY, nullptr, "fr"}, {ZQSYS_ENGLISH, ZQSYS_GB, nullptr, "enGB"},
        {ZQSYS_ENGLISH, ZQSYS_US, nullptr, "enUS"},      {ZQSYS_ENGLISH, ZQSYS_CA, nullptr, "enCA"},
        {ZQSYS_SPANISH, ZQSYS_US, nullptr, "esUS"},      {ZQSYS_SPANISH, ZQSYS_GB, nullptr, "es"},
        {ZQSYS_FRENCH, ZQSYS_GB, nullptr, "fr"},         {ZQSYS_PORTUGUESE, ZQSYS_US, nullptr, "pt"},
        {ZQSYS_DUTCH, ZQSYS_CA, nullptr, "nl"},          {ZQSYS_NORWEGIAN, ZQSYS_US, nullptr, "no"},
        {ZQSYS_ITALIAN, ZQSYS_GB, "deDE,\t 12itGB", "itGB"}, {ZQSYS_ITALIAN, ZQSYS_GB, "itIT, itCH", "it"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.expect);
        LanguageScope scope(ZQSYS_ENGLISH, c.locality);
        EXPECT_STREQ(tZQText::GetLanguageAbbreviation(c.language, c.list), c.expect);
    }
    LanguageScope japanese(ZQSYS_JAPANESE, ZQSYS_DEFAULTLOCALITY);
    EXPECT_STREQ(tZQText::GetLanguageAbbreviation(ZQSYS_LANG_NOTSUPPORTED, nullptr), "ja");
}

TEST(Text, AnOutOfRangeLanguageNeverIndexesOutsideTheTable)
{
    LanguageScope scope(static_cast<tZQSysLanguage>(42), ZQSYS_DEFAULTLOCALITY);
    // Level 9 halts the development build where the assertion system is up; the lookup itself stays safe.
    EXPECT_STREQ(tZQText::GetLanguageAbbreviation(ZQSYS_LANG_NOTSUPPORTED, nullptr), "en");
}
} // namespace
