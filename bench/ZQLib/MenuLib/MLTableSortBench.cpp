// Sorting a table of 2000 data-driven rows: the rows are copies of one template bound to a store of 2000 items,
// each row's sortable cell showing the item's key through its display data type.
//
// BM_SortTable: one iteration turns the sort direction round and runs the table's text update: every row reads its
// item again and the rows' data is sorted into the new order (the order is reversed each time). BM_SortRows: the
// sort alone (SortRows after turning the direction round), beside BM_StableSortKeys, the reference: std::stable_sort
// of the same 2000 keys with the table's comparison, in a vector. Arg 0 sorts integer keys, arg 1 text keys compared
// with the collation table. The ratios of the sort to the reference are printed at the end.
#include "MenuLib/MLDS.h"
#include "MenuLib/MLDataType.h"
#include "MenuLib/MLTable.h"
#include "ZQDebug/ZQDebug.h"
#include "bench/support/RunsReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr long ROWS = 2000;

class tBenchStore : public tMLDS
{
  public:
    tBenchStore() : tMLDS("BenchItems", true)
    {
        static const tZQVars::tVarCreationItemVariableSize s_Vars[] = {
            {tZQVars::tVar::TYPE_INTEGER, "Int", 0x496E7420, 0, 0},
            {tZQVars::tVar::TYPE_CONSTPSTRING, "Str", 0x53747220, 0, 0},
            {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
        };
        CreateVarsFromList(s_Vars);
        std::mt19937 random(12345);
        for (long i = 0; i < ROWS; ++i)
        {
            m_Keys.push_back(static_cast<int32_t>(random() % 100000));
            char text[32];
            std::snprintf(text, sizeof text, "%c%c Song %05u", 'A' + static_cast<char>(random() % 26),
                          'a' + static_cast<char>(random() % 26), static_cast<unsigned>(random() % 100000));
            m_Texts.emplace_back(text);
        }
    }
    long GetNumIndices(long) override { return ROWS; }
    void SetIndex(long Index, tMLTableR*) override
    {
        SetInteger(0x496E7420, m_Keys[static_cast<size_t>(Index)]);
        FindVar("Str")->SetString(GetValues(), m_Texts[static_cast<size_t>(Index)].c_str());
    }

  private:
    std::vector<int32_t> m_Keys;
    std::vector<std::string> m_Texts;
};

tMLTable* MakeTable(bool bText)
{
    static bool s_Ready = []
    {
        ZQDebug_SetScreenFn([](const char*, tAssertLevel, bool) -> long { return 1; });
        tMLBaseControl::Initialise();
        tZQAssetPool::SetGroup(tZQAssetPool::CreateGroup("//MLTableBench", true));
        new tBenchStore;
        return true;
    }();
    (void)s_Ready;
    const std::string name = bText ? "TextTable" : "IntTable";
    tMLTable* pTable = new tMLTable(name.c_str(), nullptr);
    tMLTableR* pRow = new tMLTableR((name + "Row").c_str(), nullptr);
    pRow->AddControlInside(pTable);
    pRow->SetSort(true);
    tMLDS* pStore = nullptr;
    tZQVars::tVar* pVar = nullptr;
    tMLBaseControl::FindVar("BenchItems/Str", &pStore, &pVar);
    pRow->SetVariable(nullptr, pStore);
    tMLTableD* pCell = new tMLTableD((name + "Cell").c_str(), nullptr);
    pCell->AddControlInside(pRow);
    pCell->SetSort(true);
    tMLBaseControl::FindVar(bText ? "BenchItems/Str" : "BenchItems/Int", &pStore, &pVar);
    pCell->SetVariable(pVar, pStore);
    pCell->SetDataType(tMLDataType::Find(bText ? "string" : "integer"));
    pTable->SetTextFromData(true);
    return pTable;
}

void BM_SortTable(benchmark::State& state)
{
    const bool bText = state.range(0) != 0;
    static tMLTable* s_pTables[2] = {};
    tMLTable*& pTable = s_pTables[bText ? 1 : 0];
    if (pTable == nullptr)
        pTable = MakeTable(bText);
    long direction = 1;
    for (auto _ : state)
    {
        pTable->SetSortColumn(0, direction);
        pTable->SetTextFromData(true);
        direction = -direction;
    }
    state.SetLabel(bText ? "text keys" : "integer keys");
    state.counters["rows"] = static_cast<double>(ROWS);
}
BENCHMARK(BM_SortTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

tMLTable* SortedTable(bool bText)
{
    static tMLTable* s_pTables[2] = {};
    tMLTable*& pTable = s_pTables[bText ? 1 : 0];
    if (pTable == nullptr)
    {
        pTable = MakeTable(bText);
        pTable->SetSortColumn(0, 1);
        pTable->SetTextFromData(true); // the rows hold their keys and the table its sort kind
    }
    return pTable;
}

void BM_SortRows(benchmark::State& state)
{
    const bool bText = state.range(0) != 0;
    tMLTable* pTable = SortedTable(bText);
    long direction = -1;
    for (auto _ : state)
    {
        pTable->SetSortColumn(0, direction);
        pTable->SortRows();
        direction = -direction;
    }
    state.SetLabel(bText ? "text keys" : "integer keys");
}
BENCHMARK(BM_SortRows)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The reference: the keys the rows hold, stable-sorted in a vector with the table's comparison.
void BM_StableSortKeys(benchmark::State& state)
{
    const bool bText = state.range(0) != 0;
    tMLTable* pTable = SortedTable(bText);
    struct tKey
    {
        int32_t m_Value;
        const char* m_pText;
    };
    std::vector<tKey> keys;
    for (tMLBaseControl* p = pTable->GetChild(); p != nullptr; p = p->GetNext())
        if (p->GetCtrlType() == tMLBaseControl::CTRLTYPE_TABLER)
            keys.push_back({static_cast<tMLTableR*>(p)->GetSortValue(), static_cast<tMLTableR*>(p)->GetSortText()});
    if (keys.size() != static_cast<size_t>(ROWS))
    {
        state.SkipWithError("the table does not hold its rows' keys");
        return;
    }
    long direction = -1;
    for (auto _ : state)
    {
        if (bText)
            std::stable_sort(keys.begin(), keys.end(), [direction](const tKey& a, const tKey& b)
                             { return tMLTable::CompareStrings(b.m_pText, a.m_pText) * direction > 0; });
        else
            std::stable_sort(keys.begin(), keys.end(), [direction](const tKey& a, const tKey& b)
                             { return (static_cast<int64_t>(b.m_Value) - a.m_Value) * direction > 0; });
        benchmark::DoNotOptimize(keys.data());
        direction = -direction;
    }
    state.SetLabel(bText ? "text keys" : "integer keys");
}
BENCHMARK(BM_StableSortKeys)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The table's sort beside the reference, once both have run.
void PrintRatios(const tRunsReporter& reporter)
{
    for (const char* arg : {"0", "1"})
    {
        const tRunsReporter::Run* sort = reporter.Find(std::string("BM_SortRows/") + arg);
        const tRunsReporter::Run* reference = reporter.Find(std::string("BM_StableSortKeys/") + arg);
        if (sort == nullptr || reference == nullptr)
            continue;
        const double sortSeconds = tRunsReporter::RealSeconds(*sort);
        const double referenceSeconds = tRunsReporter::RealSeconds(*reference);
        if (referenceSeconds > 0.0)
            std::printf("%s keys: the table's sort of %ld rows %.3f ms, a stable sort of the keys %.3f ms: %.2fx\n",
                        arg[0] == '0' ? "integer" : "text", ROWS, 1e3 * sortSeconds, 1e3 * referenceSeconds,
                        sortSeconds / referenceSeconds);
    }
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tRunsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
