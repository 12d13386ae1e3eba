// The whole layout reader over a large layout: 1000 controls (a root, 100 rows of nine items) built into a tree
// with their styles, sizes, tool-tip texts with entities, select functions, define references and a template,
// as screens write them.
//
// BM_ReadLayout: one iteration reads the layout from the include cache and builds every control; the controls are
// released outside the timing. BM_TokeniseSameLayout: the text level alone over the same bytes, for the share the
// tree costs. The counter "ns_per_KB" is the time per kilobyte of layout text; "controls" the controls built.
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLLayout.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "tests/ZQLib/MenuLib/MLStylePoolCleanUp.h"
#include "tests/support/NamedMemoryFiles.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
std::string MakeLayout()
{
    std::string text = "<MenuLib Version=\"1\">\r\n  <define Id=\"W\" Value=\"120\"/>\r\n";
    text += "  <style Id=\"screen\" Width=\"640\" Height=\"480\"><state BGColour=\"0,0,0,255\"/></style>\r\n";
    text += "  <style Id=\"row\" Height=\"30\" Break=\"force\"><state BGColour=\"20,20,60,255\"/></style>\r\n";
    text += "  <style Id=\"button\" Width=\"100\" Height=\"24\" TextHAlign=\"centre\">\r\n";
    text += "    <state State=\"normal\" BGColour=\"40,40,90,255\"/><state State=\"over\" BGColour=\"255,170,0,255\"/>"
            "\r\n  </style>\r\n";
    text += "  <basectrl Id=\"croot\" Style=\"screen\">\r\n";
    for (int row = 0; row < 100; ++row)
    {
        text += "    <basectrl Id=\"row" + std::to_string(row) + "\" Style=\"row\" Break=\"force\">\r\n";
        for (int col = 0; col < 9; ++col)
        {
            const std::string id = "item" + std::to_string(row) + "_" + std::to_string(col);
            text += "      <!-- " + id + " -->\r\n      <basectrl Id=\"" + id +
                    "\" Style=\"button\" Width=\"|W|\" Height=\"24\" SubText=\"Song &quot;" + id +
                    "&quot; &amp; more\" SelectFn=\"FPickSong\" SelectParam=\"" + std::to_string(col) +
                    "\" Move=\"right\" Checkable=\"true\"/>\r\n";
        }
        text += "    </basectrl>\r\n";
    }
    text += "  </basectrl>\r\n</MenuLib>\r\n";
    return text;
}

const std::string& Layout()
{
    static const std::string s_Layout = MakeLayout();
    static const bool s_Ready = []
    {
        ZQFile_Initialise();
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
        tMLBaseControl::Initialise();
        tZQAssetPool::RegisterAssetType(tMLScreen::GetAssetType());
        tMLStyle::Initialise();
        tNamedMemoryFiles::Register("bench_layout.xml", s_Layout.data(), static_cast<long>(s_Layout.size()));
        return true;
    }();
    (void)s_Ready;
    return s_Layout;
}

void PerKilobyte(benchmark::State& state, const std::string& layout)
{
    const double kilobytes = static_cast<double>(layout.size()) / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(layout.size()));
    state.counters["KB"] = kilobytes;
    state.counters["ns_per_KB"] = benchmark::Counter(kilobytes * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
}

void BM_ReadLayout(benchmark::State& state)
{
    const std::string& layout = Layout();
    long controls = 0;
    for (auto _ : state)
    {
        tZQAssetPool::CreateGroup("//Bench", true);
        {
            tMLLayout reader;
            reader.Load("bench_layout.xml", false, nullptr, nullptr);
        }
        state.PauseTiming();
        tZQAssetIteratorBase it(tZQAssetPool::GetCurrentGroup(), true);
        for (tZQAsset* p = it.GetNext(); p != nullptr; p = it.GetNext())
            controls += p->GetTypeID() == tMLBaseControl::TypeID();
        UnlinkControls();
        ReleaseAllOfType(tMLBaseControl::TypeID());
        ReleaseStylesAndEverythingElse();
        tMLXML::ReleaseCache();
        tMLXML::tDefine::ReleaseAll();
        state.ResumeTiming();
    }
    PerKilobyte(state, layout);
    state.counters["controls"] = static_cast<double>(controls) / static_cast<double>(state.iterations());
}

void BM_TokeniseSameLayout(benchmark::State& state)
{
    const std::string& layout = Layout();
    for (auto _ : state)
    {
        tMLXML reader;
        reader.BeginInclude("bench_layout.xml");
        for (;;)
        {
            char* contents = nullptr;
            char* tag = reader.Parse(&contents, "all");
            if (tag && tag != tMLXML::CloseTag())
                reader.ReadAttributes(&contents);
            else if (!tag && !contents)
                break;
        }
    }
    tMLXML::ReleaseCache();
    PerKilobyte(state, layout);
}
} // namespace

BENCHMARK(BM_ReadLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TokeniseSameLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
