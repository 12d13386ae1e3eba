// The text tool: sources it refuses (naming the line), and tables it writes read back through the engine's own
// string-table reader, characters beyond ASCII included; the game's own sources compile and hold the same IDs in
// every language.
#include "TextTableWriter.h"

#include "ZQText/ZQFontEncode.h"
#include "ZQText/ZQText.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
TEST(TextWriter, RefusesWhatItCannotWriteNamingTheLine)
{
    const struct
    {
        const char* name;
        std::string text;
        // A fragment looked up with find, so the full message may carry more around it.
        const char* error;
    } cases[] = {
        {"no '='", "A = one\nB two\n", "line 2: expected 'ID = text'"},
        {"empty ID", "# c\n = text\n", "line 2: the ID is empty"},
        {"ID not ASCII", "Caf\xC3\xA9 = x\n", "line 1: the ID 'Caf\xC3\xA9' is not printable ASCII"},
        {"ID twice", "A = one\n\nA = two\n", "line 3: a second message for the ID 'A'"},
        {"a stray continuation byte", "A = \x80\n", "line 1: the text of 'A' is not UTF-8"},
        {"a cut-short character", "A = x\xC3\n", "line 1: the text of 'A' is not UTF-8"},
        {"an overlong form", "A = \xC0\xAF\n", "line 1: the text of 'A' is not UTF-8"},
        {"beyond U+FFFF", "A = \xF0\x9F\x8E\xA4\n", "line 1: the text of 'A' is not UTF-8"},
        {"a surrogate", "A = \xED\xA0\x80\n", "line 1: the text of 'A' is not UTF-8"},
        {"nothing", "# only a comment\n\n", "no message"},
    };
    for (const auto& c : cases)
    {
        // Fresh for each case, so a message left by one source cannot satisfy the check of the
        // next.
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(textwriter::Compile(c.text, out, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

// Compiles the source and stores the table under the temporary root, returning the relative name
// that tZQText is opened with. EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function
// that returns a value. The file name is fixed, so use one root per table.
std::string Write(const tTempDataRoot& root, const std::string& source)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(textwriter::Compile(source, bytes, error)) << error;
    root.Write("t.dat", std::string(bytes.begin(), bytes.end()));
    return "t.dat";
}

// Turns the engine's encoding back into UTF-8, so that expected messages can be written as plain
// UTF-8 literals. ZQFont_DecodeChar moves p past each character it returns, and a zero ends the
// loop.
std::string Decoded(const char* pEngineText)
{
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pEngineText);
    while (uint32_t c = ZQFont_DecodeChar(&p))
    {
        // U+00C9 takes the two-byte form: 0xC0 | 3 and 0x80 | 9 give C3 89. U+20AC takes three
        // bytes, E2 82 AC. No four-byte form is needed, as Compile refuses characters beyond
        // U+FFFF.
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
            out += std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            out += std::string{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (c & 0x3F))};
    }
    return out;
}

TEST(TextWriter, TablesReadBackThroughTheEnginesReader)
{
    // Declared before the reader, so it is destroyed after it.
    tTempDataRoot root;
    // IDs out of order, with spaces inside, a message with spaces kept inside and trimmed around, characters of
    // two and three bytes in the engine's encoding, and an empty message.
    const std::string source = "# a comment\n"
                               "Zebra = last\r\n"
                               "Choose a song = Choisissez une chanson\n"
                               "  Screen=   \xC3\x89"
                               "cran  \n"
                               "Euro = 5 \xE2\x82\xAC\n"
                               "Empty =\n"
                               "- = -\n";
    tZQText text(Write(root, source).c_str());
    const struct
    {
        const char* id;
        const char* message;
    } expected[] = {
        {"Zebra", "last"},
        {"Choose a song", "Choisissez une chanson"},
        {"Screen", "\xC3\x89"
                   "cran"},
        {"Euro", "5 \xE2\x82\xAC"},
        {"Empty", ""},
        {"-", "-"},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.id);
        const int32_t id = text.GetStringID(e.id);
        // An unknown ID gives -1, so the test stops here rather than look up a message by a
        // negative number.
        ASSERT_GE(id, 0);
        EXPECT_EQ(Decoded(text.MessageLookUp(id)), e.message);
    }
    // Spaces around an ID are trimmed when the source is compiled, but the key handed to the
    // reader is compared as it is.
    EXPECT_EQ(text.GetStringID("Screen "), -1);
    EXPECT_EQ(text.GetStringID("zebra"), -1) << "IDs match as written";
    EXPECT_STREQ(text.MessageLookUp("Not there"), "Not there");
}

// The multiplier scatters the keys, so the source lists them in no sorted order: i = 0, 1, 2 give
// Key0_0, Key919_1, Key838_2. The number at the end keeps each key distinct.
TEST(TextWriter, EveryIdOfALargeTableIsFound)
{
    tTempDataRoot root;
    std::string source;
    for (int i = 0; i < 300; ++i)
        source += "Key" + std::to_string((i * 7919) % 1000) + "_" + std::to_string(i) + " = value " +
                  std::to_string(i) + "\n";
    tZQText text(Write(root, source).c_str());
    for (int i = 0; i < 300; ++i)
    {
        const std::string id = "Key" + std::to_string((i * 7919) % 1000) + "_" + std::to_string(i);
        // Looking up an unknown ID returns the ID itself, so a key that is not found shows up here
        // as "Key..." in place of "value ...".
        EXPECT_STREQ(text.MessageLookUp(id.c_str()), ("value " + std::to_string(i)).c_str());
    }
}

// Reads in binary mode, so line ends reach the parser unchanged. A file that cannot be opened
// gives an empty string and no failure here.
std::string ReadSource(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each of the game's tables compiles in every language, and the languages know the same IDs.
TEST(TextWriter, TheGamesSourcesCompileWithTheSameIdsInEachLanguage)
{
    for (const char* table : {"frontend", "trc", "credits"})
    {
        SCOPED_TRACE(table);
        // One set per language, indexed by n: 0 for "en" and 1 for "fr". Sets ignore order, so the
        // two sources may list their IDs differently.
        std::set<std::string> ids[2];
        int n = 0;
        for (const char* language : {"en", "fr"})
        {
            textwriter::tEntries entries;
            std::string error;
            const std::string source =
                ReadSource(std::string(ZQ_PROJECT_DATA) + "/text/" + table + "/" + language + ".txt");
            // Parse and Write are called separately here, since the test needs the entries
            // themselves to collect their IDs.
            ASSERT_TRUE(textwriter::Parse(source, entries, error)) << language << ": " << error;
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(textwriter::Write(entries, 1, bytes, error)) << language << ": " << error;
            for (const auto& entry : entries)
                ids[n].insert(entry.first);
            ++n;
        }
        EXPECT_EQ(ids[0], ids[1]);
    }
}
} // namespace
