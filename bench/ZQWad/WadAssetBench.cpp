// Loading one asset file of 1000 small records (a word of data and a 16-byte chunk each) from the game's kind of
// archive, stored plain and compressed, beside loading the same file from the disc folder, in the same binary.
// The counter is records per second; the ratios to the disc folder are printed at the end.
#include "AstWriter.h"
#include "Platform/DVD/DVD.h"
#include "WadWriter.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQWad/ZQWad.h"
#include "bench/support/RunsReporter.h"
#include "tests/support/SmallBenchAsset.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int NUM_RECORDS = 1000;
const char* const ASSET_FILE = "Assets/small.ast";

// A data root holding the asset file in its folder, and the same file in a plain and a compressed archive.
class tData
{
  public:
    tData()
    {
        ZQDebug_SetWarningLevel(ZQWARNING_OFF); // the reports would dominate the timings
        static tSmallAsset::tAssetType s_Type;
        tZQAssetPool::RegisterAssetType(s_Type);

        std::string text = "set\n";
        for (int i = 0; i < NUM_RECORDS; ++i)
            text += "asset SMAL item" + std::to_string(i) + "\ndata u32:" + std::to_string(i) +
                    "\nchunk SCHK id=1\ndata u32:1 u32:2 u32:3 u32:4\n";
        std::vector<uint8_t> ast;
        std::string error;
        m_bReady = AstCompile(text, ast, error);

        std::string pattern = (std::filesystem::temp_directory_path() / "zqwadassetbench-XXXXXX").string();
        m_Root = mkdtemp(pattern.data());
        Write(ASSET_FILE, ast);
        std::vector<uint8_t> archive;
        for (const bool compress : {false, true})
        {
            const tWadFolderSpec assets{"Assets", {}, {{"small.ast", ast, compress}}};
            m_bReady = m_bReady && WadWriter_Build({"", {assets}, {}}, {}, archive, error);
            Write(compress ? "packed.wad" : "plain.wad", archive);
        }
        DVDHost_SetDataRoot(m_Root.c_str());
        ZQFile_Initialise();
        tZQAssetPool::CreateGroup("//Bench", true);
    }
    ~tData()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }
    bool Ready() const { return m_bReady; }

  private:
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = std::filesystem::path(m_Root) / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string m_Root;
    bool m_bReady = false;
};

tData& Data()
{
    static tData s_Data;
    return s_Data;
}

void BM_Load1000SmallAssets(benchmark::State& state, const char* pArchive)
{
    if (!Data().Ready())
    {
        state.SkipWithError("the test data could not be built");
        return;
    }
    tWadFileSystem* pWad = pArchive ? tWadFileSystem::Mount(pArchive) : nullptr;
    if (pArchive && pWad == nullptr)
    {
        state.SkipWithError("the archive did not mount");
        return;
    }
    for (auto _ : state)
    {
        tZQAssetBlock block;
        if (!tZQAssetPool::Load(ASSET_FILE, &block, true) || block.GetNumIndicesInBlock() != NUM_RECORDS)
        {
            state.SkipWithError("the asset file did not load");
            break;
        }
        block.Release();
    }
    // Released assets go with the frame swaps.
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * NUM_RECORDS, benchmark::Counter::kIsRate);
    delete pWad;
}

BENCHMARK_CAPTURE(BM_Load1000SmallAssets, disc_folder, nullptr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load1000SmallAssets, wad_plain, "plain.wad")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load1000SmallAssets, wad_compressed, "packed.wad")->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tRunsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Records per second, null when the benchmark did not run or failed.
    const auto rated = [](const tRunsReporter::Run& r)
    {
        return r.run_type == tRunsReporter::Run::RT_Iteration && !r.error_occurred &&
               tRunsReporter::Counter(r, "records/s") != nullptr;
    };
    const auto rate = [&reporter, &rated](const char* pName)
    {
        const tRunsReporter::Run* run = reporter.Find(pName, rated);
        return run != nullptr ? tRunsReporter::Counter(*run, "records/s") : nullptr;
    };
    const double* disc = rate("BM_Load1000SmallAssets/disc_folder");
    if (disc != nullptr && *disc > 0)
    {
        std::printf("\nrecords per second beside the disc folder (%.0f/s):\n", *disc);
        for (const char* name : {"BM_Load1000SmallAssets/wad_plain", "BM_Load1000SmallAssets/wad_compressed"})
        {
            const double* archive = rate(name);
            if (archive != nullptr)
                std::printf("  %-36s %10.0f/s  %.2fx\n", name, *archive, *archive / *disc);
        }
    }
    return 0;
}
