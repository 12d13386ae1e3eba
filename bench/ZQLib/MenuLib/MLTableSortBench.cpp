// Sorting a table of 2000 data-driven rows: the rows are copies of one template bound to a store of 2000 items,
// each row's sortable cell showing the item's key through its display data type.
//
// One iteration turns the sort direction round and runs the table's text update: every row reads its item again
// and the rows' data is bubble-sorted into the new order (the worst case: the order is reversed each time).
// BM_SortTable/0 sorts integer keys, BM_SortTable/1 text keys compared with the collation table.
#include "MenuLib/MLDS.h"
#include "MenuLib/MLDataType.h"
#include "MenuLib/MLTable.h"
#include "ZQDebug/ZQDebug.h"

#include <benchmark/benchmark.h>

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
} // namespace

BENCHMARK_MAIN();
