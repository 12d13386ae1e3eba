// Font files from any bytes, beside a fixed page file of one glyph page: the reader checks every count, index and
// value against the file; a font that loads is then measured and laid out with strings that reach every glyph
// through ASCII, the character map, kerning, tags and the replacement, so that an index that escaped the checks
// shows up under the sanitizers.
#include "AstWriter.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQText/ZQFontEncode.h"
#include "tests/support/AssetPoolCleanUp.h"
#include "tests/support/NamedMemoryFiles.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
volatile float s_Sink;
std::vector<uint8_t> s_Pages;

void Setup()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    tWIIBitmap::Initialise();
    ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
    ZQDebug_SetWarningLevel(ZQWARNING_NORMAL);
    // One 8 x 8 page in the console's intensity format.
    const std::string pages = "set order=big\nasset BMAP page0 version=4\n"
                              "data i16:8 i16:8 i16:8 i16:8 i16:0 i16:0\n"
                              "data u8:3 u8:3 u8:1 u8:0 u8:32 u8:1 u8:1 u8:1 u8:11 u8:0 u8:0 u8:0 u8:128\n"
                              "data u8:1 u8:0 u8:0 u8:0\nchunk IMAG id=1\ndata id:Rev zero:64\n";
    std::string error;
    AstCompile(pages, s_Pages, error);
    tNamedMemoryFiles::Register("fuzz.ast", s_Pages.data(), static_cast<long>(s_Pages.size()));
    ZQFont_Initialise(256);
}

void Exercise(msfont* pFont)
{
    zqfontstyle style;
    style.pFont = pFont;
    // Every 16-bit character whose high byte the map names, every ASCII code and both tag kinds.
    std::string text;
    for (int c = 32; c < 127; ++c)
        text += static_cast<char>(c);
    unsigned char bytes[4];
    for (int high = 0; high < 256; high += 7)
        for (int low = 0; low < 256; low += 13)
        {
            const long n = ZQFont_EncodeChar(static_cast<uint16_t>(high << 8 | low), bytes);
            text.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(n));
        }
    text += " {link/}a-b{} {#x} [y]\tz\n";
    float top = 0, bottom = 0, minWidth = 0;
    const char* p = text.c_str();
    s_Sink = ZQFont_GetWidthAndAdvance(&style, &p, -1, top, bottom, &minWidth);
    style.Format = ZQFONT_FULLSPACE | ZQFONT_CENTRE;
    tZQFontLink links[8];
    const tZQ2DBox* pBox = ZQFont_Plot(&style, 200, 10, 10, text.c_str(), false, links);
    s_Sink = pBox->BotRight.X;
    for (long code = 0; code < 300; code += 3)
        s_Sink = static_cast<float>(ZQFont_GetKernedWidth(pFont, code, 300 - code));
    ZQFont_SetUnmappedCharReplacement(pFont, '?');
    ZQFont_SetUnmappedCharReplacement(pFont, 0x20AC);
    s_Sink = ZQFont_GetWidth(&style, text.c_str(), nullptr);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    Setup();
    tNamedMemoryFiles::Register("fuzz.fnt", data, static_cast<long>(size));
    msfont* pFont = ZQFont_LoadFont("fuzz");
    if (pFont != nullptr)
    {
        Exercise(pFont);
        ZQFont_ReleaseFont(pFont);
    }
    tZQAsset::FlushFinaliseList();
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    tNamedMemoryFiles::Forget("fuzz.fnt");
    ReleaseEverythingLeftInThePool();
    return 0;
}
