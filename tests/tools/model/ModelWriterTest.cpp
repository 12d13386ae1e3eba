// The model tool's reading of its descriptions: what it refuses (naming the line), and quoted words and comments
// read as the asset tool reads them.
#include "ModelWriter.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Feeds short model descriptions to ModelToAst and checks either the refusal or the text produced.
// The refusal table pairs each faulty description with a part of the expected message, including
// the line it must name; the second test follows quoted words and comments into the output and
// then compiles the same description to bytes with ModelCompile.
TEST(ModelWriter, RefusesWhatItCannotWriteNamingTheLine)
{
    const struct
    {
        const char* pWhat;
        const char* pText;
        const char* pError;
    } cases[] = {
        {"quotes left open", "model \"M\nbox id=1\n", "line 1: unterminated quotes"},
        {"an unknown statement", "model M\n\ncone id=1\n", "line 3: unknown statement 'cone'"},
        {"a primitive outside a model", "# first\nbox id=1\n", "line 2: 'box' outside a model"},
        {"a number that is not one", "model M\nbox id=1x\n", "line 2: bad value in 'box'"},
        {"a number out of range", "model M\nbox id=99999999999999999999\n", "line 2: bad value in 'box'"},
        {"a list with a bad member", "model M\nlod id=1 meshes=1,,2\n", "line 2: bad value in 'lod'"},
        {"a vertex before its weights", "model M\nvertex 0:1\n", "line 2: vertex after weights"},
        {"too few segments", "model M\nsphere id=1 segments=2\n", "line 2: segments are 3 to 256"},
        {"an unknown byte order", "order middle\n", "line 1: order is big or little"},
        {"a model version", "model M version=8\n", "line 1: model versions are 0 to 7"},
        {"rings out of range", "model M\ncylinder id=1 rings=0\n", "line 2: rings are 1 to 256"},
        {"weights of a primitive not given", "model M\nweights id=1 data=4 bones=0@0\n",
         "line 2: weights data=ID names a primitive given before it"},
        {"weight places that fall", "model M\ncylinder id=1 rings=2\nweights id=1 data=1 bones=0@5,1@2\n",
         "line 3: bones=BONE@PLACE,... with places rising"},
        {"a weight place without its bone", "model M\nbox id=1\nweights id=1 data=1 bones=@2\n",
         "line 3: bones=BONE@PLACE,... with places rising"},
        {"weights along no axis", "model M\nbox id=1\nweights id=1 data=1 along=w bones=0@0\n",
         "line 3: along is x, y or z"},
    };
    for (const auto& c : cases)
    {
        std::string ast, error;
        EXPECT_FALSE(ModelToAst(c.pText, ast, error)) << c.pWhat;
        // Searches for a part of the message, so text around it may change without breaking the
        // case.
        EXPECT_NE(error.find(c.pError), std::string::npos) << c.pWhat << ": " << error;
    }
}

TEST(ModelWriter, QuotedWordsAndComments)
{
    // Quotes keep blanks and '#'; a '#' starting a word ends the line; \" and \\ stand for themselves.
    const char* pText = "# a model\n"
                        "model \"two words\" shadow=\"s # t\" # the model\n"
                        "lod id=1 distance=50 meshes=1\n"
                        "mesh id=1 material=\"a\\\"b\\\\c\" data=1\n"
                        "box id=1 size=2,2,2\n";
    std::string ast, error;
    ASSERT_TRUE(ModelToAst(pText, ast, error)) << error;
    // The description gives no version, so this also fixes the default at 7.
    EXPECT_NE(ast.find("asset MDL \"two words\" version=7\n"), std::string::npos) << ast;
    EXPECT_NE(ast.find("rstr:\"s # t\""), std::string::npos) << ast;
    // The quote and backslash are escaped again on output, so the text reads as it did in the
    // description.
    EXPECT_NE(ast.find("rstr:\"a\\\"b\\\\c\""), std::string::npos) << ast;
    // Only the trailing comment contains "the model", so finding it would mean that comment text
    // leaked into the output.
    EXPECT_EQ(ast.find("the model"), std::string::npos) << ast;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ModelCompile(pText, bytes, error)) << error;
}
} // namespace
