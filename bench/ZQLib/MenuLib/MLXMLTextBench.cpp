// The layout reader's tokeniser over a large layout: 1000 controls in rows of ten, each with a style, a size, a
// text with entities, a data binding and a define reference, as screens write them.
//
// BM_TokeniseLayout: one iteration reads the whole layout from the include cache (its pristine copy restored) and
// takes every token, reading each tag's attributes into the table; the counter "ns_per_KB" is the time per
// kilobyte of layout text.
#include "MenuLib/MLXMLText.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "tests/support/NamedMemoryFiles.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
std::string MakeLayout()
{
    std::string text = "<MenuLib Version=\"2\">\r\n  <define Id=\"W\" Value=\"120\"/>\r\n";
    text += "  <basectrl Id=\"root\" Style=\"screen\" Width=\"-1\" Height=\"-1\">\r\n";
    for (int row = 0; row < 100; ++row)
    {
        text += "    <basectrl Id=\"row" + std::to_string(row) + "\" Style=\"row\" Break=\"true\">\r\n";
        for (int col = 0; col < 9; ++col)
        {
            const std::string id = "item" + std::to_string(row) + "_" + std::to_string(col);
            text += "      <!-- " + id + " -->\r\n      <basectrl Id=\"" + id +
                    "\" Style=\"button\" Width=\"|W|\" Height=\"24\" Text=\"Song &quot;" + id +
                    "&quot; &amp; more\" DataStore=\"songs\" Variable=\"Titl\" DataType=\"string\" "
                    "SelectFn=\"//MenuLib/GoTo\" SelectParam=\"" +
                    std::to_string(col) + "\"/>\r\n";
        }
        text += "    </basectrl>\r\n";
    }
    text += "  </basectrl>\r\n</MenuLib>\r\n";
    return text;
}

void BM_TokeniseLayout(benchmark::State& state)
{
    static const std::string s_Layout = MakeLayout();
    static const bool s_Ready = []
    {
        ZQFile_Initialise();
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
        tNamedMemoryFiles::Register("bench_layout.xml", s_Layout.data(), static_cast<long>(s_Layout.size()));
        return true;
    }();
    (void)s_Ready;
    ZQNEW(tZODov::NORMAL) tMLXML::tDefine("W", "120");
    long tags = 0;
    for (auto _ : state)
    {
        tMLXML reader;
        reader.BeginInclude("bench_layout.xml");
        for (;;)
        {
            char* contents = nullptr;
            char* tag = reader.Parse(&contents, "all");
            if (tag && tag != tMLXML::CloseTag())
            {
                reader.ReadAttributes(&contents);
                ++tags;
            }
            else if (!tag && !contents)
                break;
        }
        benchmark::DoNotOptimize(tags);
    }
    tMLXML::ReleaseCache();
    tMLXML::tDefine::ReleaseAll();
    const double kilobytes = static_cast<double>(s_Layout.size()) / 1024.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s_Layout.size()));
    state.counters["KB"] = kilobytes;
    state.counters["tags"] = static_cast<double>(tags) / static_cast<double>(state.iterations());
    state.counters["ns_per_KB"] = benchmark::Counter(kilobytes * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
}
BENCHMARK(BM_TokeniseLayout)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
