// The font tests' font as the styles' font 0, for the menu library's tests that draw or measure text.
#pragma once

#include "MLStyleTestSupport.h"
#include "../ZQFont/FontTestSupport.h"
#include "ZQFont/ZQFont.h"

#include <memory>

// The font tests' font (advances the glyph width plus 1: "a" 7, a space 5; lines 10 high) written under pPath and
// loaded as the styles' font 0. The files stay while the returned object lives; null when the font did not load.
inline std::unique_ptr<fonttest::tFontFiles> LoadTestStyleFont(const char* pPath)
{
    ZQFont_Initialise(2048);
    auto pFiles = std::make_unique<fonttest::tFontFiles>(pPath, fontwriter::FontFileBytes(fonttest::MakeFont(5, true)),
                                                         fonttest::SolidPages(fonttest::MakeFont(5, true)));
    tMLStyle::SetNumFonts(1, 1);
    if (!tMLStyle::LoadFont(0, 0, pPath, 1.0f, 1.0f, 0.0f))
        return nullptr;
    tZQAsset::FlushFinaliseList();
    return pFiles;
}
