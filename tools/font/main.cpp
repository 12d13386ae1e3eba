// font: builds a game font (".fnt" and the asset file of its distance-field glyph pages) from a TrueType font.
#include "FontWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        std::fprintf(stderr, "usage: font FONT.ttf PIXEL_SIZE OUTPUT_STEM [BORDER]\n"
                             "  writes OUTPUT_STEM.fnt and OUTPUT_STEM.ast (glyph pages; BORDER pixels of distance\n"
                             "  field around every glyph, 4 by default)\n");
        return 2;
    }
    const int size = std::atoi(argv[2]);
    const int border = argc == 5 ? std::atoi(argv[4]) : 4;
    if (size < 4 || size > 128 || border < 0 || border > 16)
    {
        std::fprintf(stderr, "font: the pixel size must be 4 to 128 and the border 0 to 16\n");
        return 2;
    }
    fontwriter::tFontFile font;
    std::vector<fontwriter::tPage> pages;
    std::string error;
    if (!fontwriter::BuildFromTrueType(argv[1], size, border, font, pages, error) ||
        !fontwriter::WriteFont(argv[3], font, pages, error))
    {
        std::fprintf(stderr, "font: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
