// The snd tool's writer: the exact bytes of a small file in both byte orders, and descriptions it refuses.
#include "SndWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, bool little)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(w >> (little ? 8 * i : 24 - 8 * i)));
    return out;
}
} // namespace

TEST(SndWriterTest, ASmallDefinitionFileIsLaidOutWordByWord)
{
    for (const bool little : {false, true})
    {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(
            SndCompile(std::string("zqf") + (little ? " order=little" : "") +
                           "\ntype MCS # the module\nvar VOL float=1 send\nvar \"A B\" id=ab string=\"x\\\"y\"\n",
                       bytes, error))
            << error;
        // Header, the type, its variable block (two variables), then the strings in order of appearance.
        std::vector<uint8_t> expected = Words(
            {
                0x5A514600, 1,          0,          1,          // "ZQF", version, padding, one type
                0x54595045, 0x4D435300, 0,          32,         // "TYPE", "MCS", module, variables at 32
                0x56415253, 2,          0,          0,          // "VARS", two variables, padding
                80,         0x10,       0x564F4C00, 0x3F800000, // "VOL" at 80, sent, "VOL", 1.0
                84,         0x20,       0x61620000, 88,         // "A B" at 84, a string, "ab", "x\"y" at 88
            },
            little);
        for (const char* text : {"VOL", "A B", "x\"y"})
            expected.insert(expected.end(), text, text + std::string(text).size() + 1);
        EXPECT_EQ(bytes, expected) << (little ? "little" : "big");
    }
}

TEST(SndWriterTest, ABankHoldsItsEffectsWithTheirTypeCodes)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(SndCompile("eid version=3\neffect HIT type=OGG\nvar S nostring readonly flags=0x100\n", bytes, error))
        << error;
    std::vector<uint8_t> expected = Words(
        {
            0x45494400, 3, 0, 0, 1,   // "EID", version 3, next, manager, one effect
            0, 72, 0x4F474700, 40, 0, // module effect, "HIT" at 72, "OGG", variables at 40
            0x56415253, 1, 0, 0,      // "VARS", one variable
            76, 0x124, 0x53000000, 0, // "S" at 76, flags as given plus 0x4 and 0x20, no string
        },
        false);
    for (const char* text : {"HIT", "S"})
        expected.insert(expected.end(), text, text + std::string(text).size() + 1);
    EXPECT_EQ(bytes, expected);
}

TEST(SndWriterTest, DescriptionsItCannotWriteAreRefusedWithTheirLine)
{
    struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "the description must begin with zqf or eid"},
        {"# nothing\n", "the description must begin with zqf or eid"},
        {"type MCS\n", "line 1: the description must begin with zqf or eid"},
        {"zqf\neffect A type=MCS\n", "line 2: a definition file holds types, not effects"},
        {"eid\ntype MCS\n", "line 2: a bank holds effects, not types"},
        {"zqf\nvar VOL\n", "line 2: var before the first type"},
        {"eid\n\nvar VOL\n", "line 3: var before the first effect"},
        {"zqf\ntype TOOLONG\n", "line 2: type needs one code of one to four characters"},
        {"eid\neffect A\n", "line 2: effect needs a name and type=CODE"},
        {"eid\neffect A type=\n", "line 2: effect needs a name and type=CODE"},
        {"zqf\ntype MCS\nvar VOL float=abc\n", "line 3: bad float 'abc'"},
        {"zqf\ntype MCS\nvar VOL flags=-1\n", "line 3: bad flags '-1'"},
        {"zqf\ntype MCS\nvar VOL id=ABCDE\n", "line 3: bad id 'ABCDE'"},
        {"zqf\ntype MCS\nvar VOL colour=red\n", "line 3: unknown option 'colour=red'"},
        {"zqf\ntype MCS\nvar\n", "line 3: var needs a name"},
        {"zqf order=middle\n", "line 1: unknown option 'order=middle'"},
        {"zqf\nzqf\n", "line 2: one file per description"},
        {"zqf\ntype MCS\nvar \"VOL\n", "line 3: unterminated quote"},
        {"zqf\nsound X\n", "line 2: unknown statement 'sound'"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(SndCompile(c.text, bytes, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}
