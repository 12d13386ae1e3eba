// font: builds a game font (".fnt" and the asset file of its distance-field glyph pages) from a TrueType font.
#include "FontWriter.h"
#include "Platform/Host/CommandLine/CommandLine.h"

#include <cstdio>
#include <string>

namespace
{
const char kOperands[] = "FONT.ttf PIXEL_SIZE OUTPUT_STEM [BORDER]";
const CommandLine::tProgram kProgram{
    "font",
    kOperands,
    "Writes OUTPUT_STEM.fnt and OUTPUT_STEM.ast (the glyph pages) from a TrueType font: PIXEL_SIZE 4 to 128, BORDER\n"
    "pixels of distance field around every glyph, 0 to 16 (4 by default).",
    {}};

// An operand that must be a whole number; refused as the command line is when it is not one from min to max.
std::optional<int> Number(const std::string& text, const char* pName, long min, long max, long& rValue)
{
    if (CommandLine::WholeNumber(text, min, max, rValue))
        return std::nullopt;
    return CommandLine::Refuse(kProgram, std::string(pName) + " needs a whole number from " + std::to_string(min) +
                                             " to " + std::to_string(max) + ", not '" + text + "'");
}
} // namespace

int main(int argc, char** argv)
{
    CommandLine::tArguments arguments;
    if (const std::optional<int> end = CommandLine::Parse(kProgram, argc, argv, arguments))
        return *end;
    const std::vector<std::string>& operands = arguments.Operands;
    if (const std::optional<int> wrong = CommandLine::CheckOperands(kProgram, operands, kOperands))
        return *wrong;
    long size = 0, border = 4;
    if (const std::optional<int> wrong = Number(operands[1], "PIXEL_SIZE", 4, 128, size))
        return *wrong;
    if (operands.size() == 4)
        if (const std::optional<int> wrong = Number(operands[3], "BORDER", 0, 16, border))
            return *wrong;
    fontwriter::tFontFile font;
    std::vector<fontwriter::tPage> pages;
    std::string error;
    if (!fontwriter::BuildFromTrueType(operands[0], static_cast<int>(size), static_cast<int>(border), font, pages,
                                       error) ||
        !fontwriter::WriteFont(operands[2], font, pages, error))
    {
        std::fprintf(stderr, "font: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
