// The sprite tool: descriptions it refuses (naming the line), the RGB5A3 texels, the 4 x 4 tiles in which they are
// written, and the description of the game's own pictures compiling.
#include "SpriteWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
TEST(SpriteWriter, RefusesWhatItCannotWriteNamingTheLine)
{
    const std::string four = "abcd\n";
    const struct
    {
        const char* name;
        // Most pictures here use only '.', which needs no colour statement; a case with an
        // undeclared letter is refused for that letter.
        std::string text;
        // A fragment of the message. A wrong size is reported at the line of "end", where the
        // height is first known, but a missing "end" at the line of its "sprite" statement.
        const char* error;
    } cases[] = {
        {"unknown statement", "colour a FF0000FF\npicture x\n", "line 2: unknown statement 'picture'"},
        {"colour of two characters", "colour ab FF0000FF\n", "line 1: expected 'colour"},
        {"colour of '.'", "colour . FF0000FF\n", "line 1: expected 'colour"},
        {"colour not hexadecimal", "colour a FF0000FG\n", "line 1: expected 'colour"},
        {"colour too short", "colour a FF0000\n", "line 1: expected 'colour"},
        {"character without colour", "sprite x\n....\n..z.\n....\n....\nend\n", "line 3: the character 'z'"},
        {"ragged rows", "sprite x\n....\n...\n", "line 3: a row of 3 characters in a picture 4 wide"},
        {"width not whole tiles", "sprite x\n.....\n.....\n.....\n.....\nend\n", "line 6: the picture 'x' is 5 x 4"},
        {"height not whole tiles", "sprite x\n....\n....\n....\nend\n", "line 5: the picture 'x' is 4 x 3"},
        {"too small", "sprite x\n..\n..\nend\n", "line 4: the picture 'x' is 2 x 2"},
        {"no rows", "sprite x\nend\n", "line 2: the picture 'x' is 0 x 0"},
        {"no end", "\nsprite x\n....\n", "line 2: the picture 'x' has no 'end'"},
        {"two of one name", "sprite x\n....\n....\n....\n....\nend\nsprite x\n", "line 7: a second picture named 'x'"},
        {"name segment too long", "sprite controller/" + std::string(32, 'a') + "\n", "line 1: expected 'sprite NAME'"},
        {"empty segment", "sprite controller//a\n", "line 1: expected 'sprite NAME'"},
        {"name ending a tag", "sprite a}b\n", "line 1: expected 'sprite NAME'"},
        {"nothing", "# only a comment\n", "no picture"},
    };
    for (const auto& c : cases)
    {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_FALSE(spritewriter::Compile(c.text, out, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST(SpriteWriter, TexelsAreRGB5A3)
{
    const struct
    {
        // Red, green, blue and alpha, from the highest byte to the lowest.
        uint32_t colour;
        // An opaque colour sets the top bit and keeps five bits a channel: F4 becomes 30, so
        // F4F4F4FF gives FBDE. Any other has the top bit clear, three bits of alpha and four a
        // channel: 10203040 has alpha 2 and channels 1, 2 and 3, giving 2123.
        uint16_t texel;
    } cases[] = {
        {0xFFFFFFFF, 0xFFFF}, {0x000000FF, 0x8000}, {0xFF0000FF, 0xFC00}, {0x00FF00FF, 0x83E0}, {0x0000FFFF, 0x801F},
        {0x00000000, 0x0000}, {0xFFFFFF80, 0x4FFF}, {0x10203040, 0x2123}, {0xF4F4F4FF, 0xFBDE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(spritewriter::ToRGB5A3(c.colour), c.texel) << std::hex << c.colour;
}

TEST(SpriteWriter, TexelsAreWrittenInFourByFourTiles)
{
    // 8 x 4: red on the left half, blue on the right; rows would alternate, tiles do not.
    std::vector<spritewriter::tSprite> sprites;
    std::string error;
    // Each row is four red and four blue texels, so row order and tile order give different data,
    // and each tile is of one colour.
    ASSERT_TRUE(spritewriter::Parse("colour r FF0000FF\ncolour b 0000FFFF\nsprite controller/X\nrrrrbbbb\n"
                                    "rrrrbbbb\nrrrrbbbb\nrrrrbbbb\nend\n",
                                    sprites, error))
        << error;
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].Name, "controller/X");
    EXPECT_EQ(sprites[0].Width, 8);
    EXPECT_EQ(sprites[0].Height, 4);
    const std::string text = spritewriter::Description(sprites);
    std::string red, blue;
    // A tile has 16 texels of four hexadecimal digits. The whole red tile must come before the
    // blue one, where plain rows would switch colour every four texels.
    for (int i = 0; i < 16; ++i)
    {
        red += "FC00";
        blue += "801F";
    }
    EXPECT_NE(text.find("asset BMAP \"controller/X\" version=4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("data i16:8 i16:4 i16:8 i16:4 i16:0 i16:0\n"), std::string::npos) << text;
    // The first two numbers are the powers of two for the sides: 3 for a width of 8 and 2 for a
    // height of 4.
    EXPECT_NE(text.find("data u8:3 u8:2 u8:1 u8:0 u8:16 u8:1 u8:1 u8:1"), std::string::npos) << text;
    EXPECT_NE(text.find("data id:Rev hex:" + red + blue + "\n"), std::string::npos) << text;
}

TEST(SpriteWriter, SidesOfWholeTilesNeedNotBePowersOfTwo)
{
    // 12 x 4, as the save banner's 48 x 48 icons and 192 x 64 picture: the record keeps the side and the smallest
    // power of two that holds it (16).
    std::vector<spritewriter::tSprite> sprites;
    std::string error;
    ASSERT_TRUE(spritewriter::Parse("sprite x\n............\n............\n............\n............\nend\n",
                                    sprites, error))
        << error;
    const std::string text = spritewriter::Description(sprites);
    EXPECT_NE(text.find("data i16:12 i16:4 i16:12 i16:4 i16:0 i16:0\n"), std::string::npos) << text;
    // 4 stands for 16, the power of two that holds the width of 12; the height of 4 is one already
    // and stays at 2.
    EXPECT_NE(text.find("data u8:4 u8:2 u8:1"), std::string::npos) << text;
    // Three tiles of 16 texels with four digits each make 192 zeros, as '.' is written as 0000.
    // The newline right after them shows that the data is not padded to the width of 16, which
    // would take a fourth tile.
    EXPECT_NE(text.find("hex:" + std::string(3 * 16 * 4, '0') + "\n"), std::string::npos) << text;
}

TEST(SpriteWriter, TheGamesButtonPicturesCompile)
{
    std::ifstream in(std::string(ZQ_PROJECT_DATA) + "/Corvane/Assert.txt", std::ios::binary);
    // Stops here when the file cannot be opened, so that a wrong path is not mistaken for a parse
    // error on empty text.
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<spritewriter::tSprite> sprites;
    std::string error;
    // Parsed first for the names, which the compiled bytes do not offer directly; the same text is
    // then compiled as a whole below.
    ASSERT_TRUE(spritewriter::Parse(text.str(), sprites, error)) << error;
    std::vector<std::string> names;
    for (const auto& s : sprites)
        names.push_back(s.Name);
    // The pictures of every control a Wii Remote user names in the debug screens' prompts.
    for (const char* name : {"BUTTONA", "BUTTONB", "BUTTONONE", "BUTTONTWO", "BUTTONMINUS", "BUTTONPLUS", "HOME"})
        EXPECT_NE(std::find(names.begin(), names.end(), std::string("controller/") + name), names.end()) << name;
    std::vector<uint8_t> out;
    EXPECT_TRUE(spritewriter::Compile(text.str(), out, error)) << error;
}
} // namespace
