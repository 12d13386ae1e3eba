// Laying out and drawing a screen of 500 controls, as the menu manager does each frame, on the headless device with
// the demo font (DejaVu Sans at 18 pixels, built by the font tool's writer).
//
// BM_LayoutAndDraw500: a flowing root of 500 labels ("Item N", each with its coloured background, optional breaks
// every fifth) inside a clipped, vertically scrolling panel; one iteration is one frame: CalcPositions of the root,
// StartFrame(17), Draw from the root, EndFrame, and a wait for the drawing to finish. Arg 0: every label drawn
// (the panel is as tall as its content); arg 1: the panel is one screen high, so the labels below it are culled.
// BM_Layout500: the layout pass alone, per frame.
#include "AstWriter.h"
#include "FontWriter.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXHostDevice.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQFile/ZQFile.h"
#include "ZQFont/ZQFont.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/NamedMemoryFiles.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kControls = 500;

bool StartUp()
{
    static const bool s_bReady = []()
    {
        static std::unique_ptr<tGXHostDevice> s_Device;
        std::string error;
        s_Device = HostGfx_CreateHeadless(&error);
        if (!s_Device)
            return false;
        GXHost_SetDevice(s_Device.get());
        VIHost_SetPaced(false);
        ZQFile_Initialise();
        ZQScreen_Initialise(false);
        ZQTrig_Initialise();
        tWIIBitmap::Initialise();
        ZQ2D_Initialise();
        ZQFont_Initialise(2048);
        static fontwriter::tFontFile s_File;
        static std::vector<fontwriter::tPage> s_Pages;
        static std::vector<uint8_t> s_Fnt, s_Ast;
        if (!fontwriter::BuildFromTrueType(ZQ_DEMO_TTF, 18, 4, s_File, s_Pages, error) ||
            !AstCompile(fontwriter::PagesDescription(s_Pages), s_Ast, error))
            return false;
        s_Fnt = fontwriter::FontFileBytes(s_File);
        tNamedMemoryFiles::Register("bench/menufont.fnt", s_Fnt.data(), static_cast<long>(s_Fnt.size()));
        tNamedMemoryFiles::Register("bench/menufont.ast", s_Ast.data(), static_cast<long>(s_Ast.size()));
        tMLStyle::Initialise();
        tMLBaseControl::Initialise();
        tMenuLib::Get().SetTexelSize(1.0f);
        tMLStyle::SetNumFonts(1, 1);
        if (!tMLStyle::LoadFont(0, 0, "bench/menufont", 1.0f, 1.0f, 0.0f))
            return false;
        tZQAsset::FlushFinaliseList();
        return true;
    }();
    return s_bReady;
}

// The screen: a panel of 500 labels in four colours; the styles are made once and kept.
struct tScreen
{
    tMLBaseControl* m_pRoot = nullptr;
    std::vector<tMLBaseControl*> m_Controls;

    explicit tScreen(bool bOneScreenHigh)
    {
        static tMLStyle* s_pPanel = nullptr;
        static tMLStyle* s_pLabels[4] = {};
        if (s_pPanel == nullptr)
        {
            s_pPanel = new tMLStyle("//BenchPanel", "", true, 1, 60);
            s_pPanel->IncRef();
            s_pPanel->SetMinWidth(0);
            s_pPanel->SetMinHeight(0);
            s_pPanel->SetColour(0x404048FF, 8, -1);
            s_pPanel->SetPadding(4);
            s_pPanel->SetLineSpacing(2, 6);
            const uint32_t colours[] = {0xA03030FF, 0x30A030FF, 0x3030A0FF, 0x909030FF};
            for (int i = 0; i < 4; ++i)
            {
                s_pLabels[i] = new tMLStyle(("//BenchLabel" + std::to_string(i)).c_str(), "", true, 1, 60);
                s_pLabels[i]->IncRef();
                s_pLabels[i]->SetMinWidth(0);
                s_pLabels[i]->SetMinHeight(0);
                s_pLabels[i]->SetColour(colours[i], 8, -1);
                s_pLabels[i]->SetFontColour(0xFFFFFFFF, 8, -1);
                s_pLabels[i]->SetPadding(2);
            }
        }
        m_pRoot = new tMLBaseControl("//BenchRoot", s_pPanel, tMLBaseControl::CTRLTYPE_BASE, false);
        m_pRoot->IncRef();
        m_pRoot->SetWidth(600);
        m_pRoot->SetHeight(bOneScreenHigh ? 440 : -1);
        m_pRoot->SetScrollV(false, bOneScreenHigh);
        m_pRoot->SetMinWidthIsWidth(true); // clips its children
        m_pRoot->SetAutoPositionChildren(true);
        m_pRoot->SetVisible(true);
        m_pRoot->SetTransition(255);
        for (int i = 0; i < kControls; ++i)
        {
            tMLBaseControl* p = new tMLBaseControl(("//BenchItem" + std::to_string(i)).c_str(), s_pLabels[i % 4],
                                                   tMLBaseControl::CTRLTYPE_BASE, false);
            p->IncRef();
            p->AddControlInside(m_pRoot);
            const std::string text = "Item " + std::to_string(i);
            p->EnsureDataLargeEnough(static_cast<long>(text.size()) + 1, -1, false, true);
            std::strcpy(p->GetText(), text.c_str());
            p->SetBreak(i % 5 == 0 ? OPTIONALBREAK : NOBREAK);
            p->SetVisible(true);
            p->SetTransition(255);
            m_Controls.push_back(p);
        }
    }
    ~tScreen()
    {
        for (auto it = m_Controls.rbegin(); it != m_Controls.rend(); ++it)
            (*it)->Release();
        m_pRoot->Release();
    }
};

void BM_LayoutAndDraw500(benchmark::State& state)
{
    if (!StartUp())
    {
        state.SkipWithError("no headless device or font");
        return;
    }
    tScreen screen(state.range(0) != 0);
    for (auto _ : state)
    {
        screen.m_pRoot->CalcPositions();
        tMLBaseControl::StartFrame(17);
        benchmark::DoNotOptimize(screen.m_pRoot->Draw(nullptr, 255, 0xFFFFFFFF));
        tMLBaseControl::EndFrame();
        GXDrawDone();
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["height"] = screen.m_pRoot->GetTotalHeight();
}
BENCHMARK(BM_LayoutAndDraw500)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Layout500(benchmark::State& state)
{
    if (!StartUp())
    {
        state.SkipWithError("no headless device or font");
        return;
    }
    tScreen screen(false);
    for (auto _ : state)
    {
        screen.m_pRoot->CalcPositions();
        benchmark::DoNotOptimize(screen.m_pRoot->GetHeight());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Layout500)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
