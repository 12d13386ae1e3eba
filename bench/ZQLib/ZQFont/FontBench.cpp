// Text layout and drawing with the demo font (DejaVu Sans at 18 pixels, built by the font tool's writer).
//
// BM_Layout2048: ZQFont_Plot laying out 2048 characters of prose (no drawing) into lines of 600 pixels, left
// aligned (arg 0) and justified by the spaces (arg 1); one iteration is one layout of 2048 characters.
// BM_Plot100: ZQFont_DoPlot drawing a laid-out block of 100 characters on the headless device, the text pass only
// (arg 0) and shadow, outline and text (arg 1), waiting for the drawing to finish; one iteration is one block.
#include "AstWriter.h"
#include "FontWriter.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXHostDevice.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQScreen/ZQScreen.h"
#include "tests/support/NamedMemoryFiles.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
msfont* Font()
{
    static msfont* s_pFont = []() -> msfont*
    {
        static std::unique_ptr<tGXHostDevice> s_Device;
        std::string error;
        s_Device = HostGfx_CreateHeadless(&error);
        if (!s_Device)
            return nullptr;
        GXHost_SetDevice(s_Device.get());
        VIHost_SetPaced(false);
        ZQFile_Initialise();
        ZQScreen_Initialise(false);
        tWIIBitmap::Initialise();
        ZQ2D_Initialise();
        ZQFont_Initialise(2048);
        static fontwriter::tFontFile s_File;
        static std::vector<fontwriter::tPage> s_Pages;
        static std::vector<uint8_t> s_Fnt, s_Ast;
        if (!fontwriter::BuildFromTrueType(ZQ_DEMO_TTF, 18, 4, s_File, s_Pages, error) ||
            !AstCompile(fontwriter::PagesDescription(s_Pages), s_Ast, error))
            return nullptr;
        s_Fnt = fontwriter::FontFileBytes(s_File);
        tNamedMemoryFiles::Register("bench/font.fnt", s_Fnt.data(), static_cast<long>(s_Fnt.size()));
        tNamedMemoryFiles::Register("bench/font.ast", s_Ast.data(), static_cast<long>(s_Ast.size()));
        msfont* p = ZQFont_LoadFont("bench/font");
        tZQAsset::FlushFinaliseList();
        return p;
    }();
    return s_pFont;
}

std::string Prose(size_t Length)
{
    const std::string words = "The singers step up to the microphones and the first verse scrolls across the screen, "
                              "every syllable lighting up as the melody reaches it. ";
    std::string text;
    while (text.size() < Length)
        text += words;
    text.resize(Length);
    return text;
}

void BM_Layout2048(benchmark::State& state)
{
    msfont* pFont = Font();
    if (pFont == nullptr)
    {
        state.SkipWithError("no headless device or font");
        return;
    }
    const std::string text = Prose(2048);
    zqfontstyle style;
    style.pFont = pFont;
    style.Format = state.range(0) != 0 ? static_cast<uint32_t>(ZQFONT_FULLSPACE) : 0u;
    for (auto _ : state)
    {
        const tZQ2DBox* pBox = ZQFont_Plot(&style, 600, 20, 20, text.c_str(), false, nullptr);
        benchmark::DoNotOptimize(pBox->BotRight.Y);
    }
    state.counters["chars/s"] = benchmark::Counter(2048.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Layout2048)->Arg(0)->Arg(1);

void BM_Plot100(benchmark::State& state)
{
    msfont* pFont = Font();
    if (pFont == nullptr)
    {
        state.SkipWithError("no headless device or font");
        return;
    }
    const std::string text = Prose(100);
    zqfontstyle style;
    style.pFont = pFont;
    style.FGColour = 0xFFFFFFFF;
    if (state.range(0) != 0)
    {
        style.ShadowColour = 0x00000080;
        style.m_ShadowXOffset = style.m_ShadowYOffset = 2;
        style.m_OutlineColour = 0x000000FF;
        style.m_OutlineWidth = 20;
    }
    ZQFont_Plot(&style, 600, 20, 20, text.c_str(), false, nullptr);
    for (auto _ : state)
    {
        ZQFont_DoPlot(-1, 0);
        GXDrawDone();
    }
    state.counters["blocks/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Plot100)->Arg(0)->Arg(1);
} // namespace

BENCHMARK_MAIN();
