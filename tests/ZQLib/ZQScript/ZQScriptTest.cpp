/*
 * Checks the script loader and its tokenizer against small files written under a temporary data
 * root. Loading makes one text current, and the parse calls that follow hand out its tokens one at
 * a time until they return null. That current text is shared by the whole program, so the fixture
 * unloads it after each test.
 */
#include "ZQScript/ZQScript.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
// Uses up the current script: a second call without another load would give an empty list.
std::vector<std::string> AllTokens()
{
    std::vector<std::string> tokens;
    while (const char* token = ZQScript_Parse())
        tokens.push_back(token);
    return tokens;
}

struct tCase
{
    const char* name;
    std::string text;
    std::vector<std::string> tokens;
};

class ScriptTest : public ::testing::Test
{
  protected:
    void TearDown() override { ZQScript_Load(nullptr); }
    tTempDataRoot m_Root;
};

TEST_F(ScriptTest, TokensAreSplitAtWhiteSpaceAndCommentsRunToTheLineEnd)
{
    // Byte 0x01 separates tokens and 0x7F does not. The literals are split there because \x01b in
    // one piece would read as the single escape 0x1B.
    const tCase cases[] = {
        {"comment after a token", "a b;c\nd", {"a", "b", "d"}},
        {"comment with a space before", "a b ;c\nd", {"a", "b", "d"}},
        {"only blanks and comments", " \t\r\n; nothing here\n   ;more\n", {}},
        {"empty file", "", {}},
        {"last token without a break", "ambientr 0.5\nlight1r 1", {"ambientr", "0.5", "light1r", "1"}},
        {"one byte", "x", {"x"}},
        {"comment at the very end", "k v;tail", {"k", "v"}},
        {"control bytes separate",
         "a\x01"
         "b\x7f"
         "c",
         {"a", "b\x7f"
               "c"}},
        {"high bytes belong to tokens", "\xC3\xA9t\xC3\xA9 x", {"\xC3\xA9t\xC3\xA9", "x"}},
        {"CR LF lines", "lightmult 2\r\nambientg 3\r\n", {"lightmult", "2", "ambientg", "3"}},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Root.Write("lights.txt", c.text);
        // The load returns the file's size in bytes, comments included: 7 for the first case.
        EXPECT_EQ(ZQScript_Load("lights"), static_cast<long>(c.text.size()));
        EXPECT_EQ(AllTokens(), c.tokens);
        EXPECT_EQ(ZQScript_Parse(), nullptr); // stays at the end
    }
}

TEST_F(ScriptTest, ANameWithADotIsTakenAsItIs)
{
    m_Root.Write("model.cfg", "one two");
    EXPECT_EQ(ZQScript_Load("model.cfg"), 7);
    EXPECT_EQ(AllTokens(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(ScriptTest, AMissingFileLeavesAnEmptyScript)
{
    m_Root.Write("lights.txt", "a b c");
    ASSERT_EQ(ZQScript_Load("lights"), 5);
    EXPECT_EQ(ZQScript_Load("absent"), 0);
    const long failsBefore = g_TotalAssertFails;
    EXPECT_EQ(ZQScript_Parse(), nullptr);
    EXPECT_EQ(g_TotalAssertFails, failsBefore); // an empty script, not "no script"
}

TEST_F(ScriptTest, LoadingAnotherScriptReleasesTheFirstText)
{
    const std::string big(4000, 'q');
    m_Root.Write("first.txt", big);
    m_Root.Write("second.txt", "s");
    // Measured after both files are written, so the growth is down to the loads.
    const int32_t usedBefore = tZODov::UsedMem(tZODov::NORMAL, true);
    ASSERT_EQ(ZQScript_Load("first"), 4000);
    EXPECT_GE(tZODov::UsedMem(tZODov::NORMAL, true) - usedBefore, 4000);
    ASSERT_EQ(ZQScript_Load("second"), 1);
    // The second text is 1 byte, so growth under 4000 means the first block has gone.
    EXPECT_LT(tZODov::UsedMem(tZODov::NORMAL, true) - usedBefore, 4000);
    EXPECT_EQ(AllTokens(), (std::vector<std::string>{"s"}));
}
} // namespace
