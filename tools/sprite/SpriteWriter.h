// Writes bitmap assets (".ast") of small pictures drawn as character grids, one statement per line ('#' starts a
// comment when it is the first character on the line):
//
//   colour C RRGGBBAA
//       The character C stands for that colour in the grids that follow. '.' is always fully transparent.
//   sprite NAME
//       Starts a picture named NAME (a path such as "controller/BUTTONA" places it in a group below the group the
//       file is loaded into); its grid follows, one line per row, all rows of one length, up to the line "end".
//       Width and height are multiples of 4 (whole 4 x 4 tiles) from 4 to 256.
//
// Each picture becomes a big-endian bitmap record of the console's RGB5A3 format (opaque texels as 5:5:5, the
// others as 3-bit alpha over 4:4:4), bilinear, clamped at its edges, in 4 x 4 texel tiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace spritewriter
{
struct tSprite
{
    std::string Name;
    int Width = 0;
    int Height = 0;
    std::vector<uint32_t> Texels; // 0xRRGGBBAA, row by row
};

// Reads the description; false with a message naming the line when it is not understood.
bool Parse(const std::string& Text, std::vector<tSprite>& rSprites, std::string& rError);
// One texel in RGB5A3.
uint16_t ToRGB5A3(uint32_t Colour);
// The ast tool's description of the pictures' bitmap records.
std::string Description(const std::vector<tSprite>& Sprites);
// The whole way from the description to the asset file's bytes.
bool Compile(const std::string& Text, std::vector<uint8_t>& rOut, std::string& rError);
} // namespace spritewriter
