/*
 * Turns pictures drawn as character grids into the bytes of an asset file. Parse reads the text
 * into sprites that keep 8 bits a channel, Description rewrites these as text for AstCompile, and
 * Compile chains the steps and stops at the first refusal. Parse enforces the names and side
 * limits; Description relies on them and does not report a bad size. Colours shrink to 16 bits in
 * ToRGB5A3, called while the tiles are written out.
 */
#include "SpriteWriter.h"

#include "AstWriter.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace spritewriter
{
namespace
{
// A side of whole 4 x 4 tiles from 4 to 256 texels; rPower is the smallest power of two that holds it, which the
// bitmap record keeps beside the side itself.
bool WholeTiles(int v, int& rPower)
{
    if (v < 4 || v > 256 || v % 4 != 0)
        return false;
    // Starts at 2 because the smallest side, 4, is 2 to the power 2. A side of 12 gives 4, since
    // 16 is the first power that holds it, and 256 gives 8. A refused side leaves rPower as it
    // was.
    for (rPower = 2; (1 << rPower) < v; ++rPower)
    {
    }
    return true;
}

std::string Trimmed(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    const size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// Counts the bytes since the last slash, so "a//b" fails at its second slash with a count of zero.
// A slash at the end needs the test up front, because no later character would reveal the empty
// segment after it.
bool ValidName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.back() == '/')
        return false;
    size_t segment = 0;
    for (char c : name)
    {
        if (c == '/')
        {
            if (segment == 0)
                return false;
            segment = 0;
            continue;
        }
        // The engine's asset names: up to 31 characters a segment, nothing that would end a tag or a line.
        if (static_cast<unsigned char>(c) <= 32 || c == '"' || c == '{' || c == '}' || c == '[' || c == ']' ||
            ++segment > 31)
            return false;
    }
    return true;
}
} // namespace

uint16_t ToRGB5A3(uint32_t Colour)
{
    const uint32_t r = Colour >> 24, g = (Colour >> 16) & 0xFF, b = (Colour >> 8) & 0xFF, a = Colour & 0xFF;
    // The top bit marks the opaque form, which has no alpha field: 0xFF0000FF becomes 0xFC00. Any
    // alpha below 0xFF, even 0xFE, takes the other form and loses a bit of each colour.
    if (a == 0xFF)
        return static_cast<uint16_t>(0x8000 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    // Alpha shifted right by 5 is at most 7, so it stays in bits 12 to 14 and the top bit remains
    // clear. 0xFF000080 becomes 0x4F00.
    return static_cast<uint16_t>((a >> 5) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
}

// Works line by line in two states: with pOpen null a line is a statement, otherwise it is a row
// of the open picture or its "end". On failure rSprites keeps what was read so far, so callers
// must go by the result.
bool Parse(const std::string& Text, std::vector<tSprite>& rSprites, std::string& rError)
{
    rSprites.clear();
    std::map<char, uint32_t> colours = {{'.', 0x00000000u}};
    std::istringstream in(Text);
    std::string raw;
    int lineNumber = 0;
    tSprite* pOpen = nullptr;
    int openLine = 0;
    // Captures lineNumber by reference, so a message carries the line being read at the moment of
    // the call.
    auto fail = [&](const std::string& message)
    {
        rError = "line " + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (std::getline(in, raw))
    {
        ++lineNumber;
        // getline strips just the '\n'; a '\r' left in place would count as a texel and make a row
        // of 16 look 17 wide.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // Rows are taken before blank lines and comments are skipped: inside a picture a line
        // starting with '#' is a row, and spaces count towards its width.
        if (pOpen != nullptr)
        {
            if (Trimmed(raw) == "end")
            {
                int power = 0;
                if (pOpen->Height == 0 || !WholeTiles(pOpen->Width, power) || !WholeTiles(pOpen->Height, power))
                    return fail("the picture '" + pOpen->Name + "' is " + std::to_string(pOpen->Width) + " x " +
                                std::to_string(pOpen->Height) + "; each side must be a multiple of 4 from 4 to 256");
                pOpen = nullptr;
                continue;
            }
            // The first row fixes the width. An empty first row is let through here with width 0
            // and is refused at "end".
            if (pOpen->Height == 0)
                pOpen->Width = static_cast<int>(raw.size());
            else if (static_cast<int>(raw.size()) != pOpen->Width)
                return fail("a row of " + std::to_string(raw.size()) + " characters in a picture " +
                            std::to_string(pOpen->Width) + " wide");
            for (char c : raw)
            {
                // Colours are resolved as the row is read, so a later 'colour' line for the same
                // character changes the rows after it and leaves earlier ones alone.
                const auto found = colours.find(c);
                if (found == colours.end())
                    return fail(std::string("the character '") + c + "' names no colour");
                pOpen->Texels.push_back(found->second);
            }
            // Stops at row 257 instead of waiting for "end", so a forgotten "end" does not swallow
            // the rest of a long file.
            if (++pOpen->Height > 256)
                return fail("the picture '" + pOpen->Name + "' is taller than 256 rows");
            continue;
        }
        const std::string line = Trimmed(raw);
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        if (keyword == "colour")
        {
            std::string key, value, extra;
            words >> key >> value >> extra;
            // Exactly eight hexadecimal digits get past this test, so stoul below can neither
            // throw nor exceed 32 bits.
            if (key.size() != 1 || key[0] == '.' || value.size() != 8 || !extra.empty() ||
                value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                return fail("expected 'colour C RRGGBBAA' with one character other than '.'");
            colours[key[0]] = static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        }
        else if (keyword == "sprite")
        {
            std::string name, extra;
            words >> name >> extra;
            if (!ValidName(name) || !extra.empty())
                return fail("expected 'sprite NAME' with a name of segments of 1 to 31 characters");
            for (const tSprite& s : rSprites)
                if (s.Name == name)
                    return fail("a second picture named '" + name + "'");
            rSprites.push_back(tSprite{name, 0, 0, {}});
            // A pointer into the vector stays valid here because nothing is added to rSprites
            // until "end" has set pOpen back to null.
            pOpen = &rSprites.back();
            openLine = lineNumber;
        }
        else
            return fail("unknown statement '" + keyword + "'");
    }
    if (pOpen != nullptr)
    {
        // Points the message at the 'sprite' line that was left open rather than at the end of the
        // text.
        lineNumber = openLine;
        return fail("the picture '" + pOpen->Name + "' has no 'end'");
    }
    return true;
}

std::string Description(const std::vector<tSprite>& Sprites)
{
    std::ostringstream s;
    s << "set order=big\n";
    // Four hexadecimal digits and the terminating zero.
    char hex[5];
    for (const tSprite& sprite : Sprites)
    {
        int wp = 0, hp = 0;
        // The results are ignored because Parse has already accepted both sides; sprites built
        // another way must meet the same limits.
        WholeTiles(sprite.Width, wp);
        WholeTiles(sprite.Height, hp);
        s << "asset BMAP \"" << sprite.Name << "\" version=4\n";
        // width, height, sprite width, sprite height, origin x, origin y
        s << "data i16:" << sprite.Width << " i16:" << sprite.Height << " i16:" << sprite.Width
          << " i16:" << sprite.Height << " i16:0 i16:0\n";
        // powers, bilinear, no compression, 16 bits with alpha (RGB5A3), clamped, plain type, no mip-maps
        s << "data u8:" << wp << " u8:" << hp << " u8:1 u8:0 u8:16 u8:1 u8:1 u8:1 u8:0 u8:0 u8:0 u8:0 u8:128\n";
        // channels, dynamic, extra information, PSP format
        s << "data u8:4 u8:0 u8:0 u8:0\n";
        // Texels go out tile by tile, left to right and then down, with the 16 of a tile row by
        // row. In a picture 8 wide, the second tile (tx 4) at y 1, x 2 reads texel 1 * 8 + 4 + 2 =
        // 14.
        s << "chunk IMAG id=1\ndata id:Rev hex:";
        for (int ty = 0; ty < sprite.Height; ty += 4)
            for (int tx = 0; tx < sprite.Width; tx += 4)
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 4; ++x)
                    {
                        const uint32_t colour = sprite.Texels[static_cast<size_t>(ty + y) * sprite.Width + tx + x];
                        std::snprintf(hex, sizeof hex, "%04X", ToRGB5A3(colour));
                        s << hex;
                    }
        s << "\n";
    }
    return s.str();
}

bool Compile(const std::string& Text, std::vector<uint8_t>& rOut, std::string& rError)
{
    std::vector<tSprite> sprites;
    if (!Parse(Text, sprites, rError))
        return false;
    // Text holding just comments or colours parses well, so the empty list has to be refused here.
    if (sprites.empty())
    {
        rError = "no picture";
        return false;
    }
    return AstCompile(Description(sprites), rOut, rError);
}
} // namespace spritewriter
