// Mounting an archive of 64 files (its table of contents read through the disc) and reading every file whole,
// from the archive stored plain, from the archive with every entry compressed, and from the disc folder holding
// the same files. Read rates are in bytes per second of file data; the ratios to the disc folder are printed at
// the end.
#include "ZQWad/ZQWad.h"

#include "Platform/DVD/DVD.h"
#include "WadWriter.h"
#include "ZQFile/ZQFile.h"
#include "bench/support/RunsReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Shared by the data builder, the read loop and both rate calculations, so changing it keeps them
// in step.
constexpr int FILES = 64;
constexpr size_t FILE_BYTES = 64 * 1024;

// Text like the game's tables: repeated words and numbers, about 4:1 under the packer.
std::vector<uint8_t> FileText(int index)
{
    static const char* const words[] = {"sing", "along", "chorus", "verse", "bridge", "la", "oh", "yeah", "night"};
    // Seeding with the index makes each file's text differ yet come out the same on every run, so
    // timings stay comparable.
    std::mt19937 rng(static_cast<uint32_t>(index));
    std::string text;
    while (text.size() < FILE_BYTES)
    {
        // The 9 is the number of entries in words; change both together.
        text += words[rng() % 9];
        text += (rng() % 7 == 0) ? ",\r\n" : " ";
        // No separator follows the number, so it runs into the next word, as in "la 417night".
        if (rng() % 5 == 0)
            text += std::to_string(rng() % 1000);
    }
    // The last round can overshoot by up to 11 bytes; the cut gives the exact size ReadAllFiles
    // insists on.
    text.resize(FILE_BYTES);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The path under the data root. The constructor's "Songs" folder and leaf names must spell the
// same path inside the archives.
std::string Name(int index)
{
    return "Songs/Text" + std::to_string(index) + ".txt";
}

class tData
{
  public:
    tData()
    {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "zqwadbench-XXXXXX").string();
        m_Root = mkdtemp(pattern.data());
        // The two specs get the same files and differ only in the compress flag of each entry.
        tWadFolderSpec songs{"Songs", {}, {}}, packedSongs{"Songs", {}, {}};
        for (int i = 0; i < FILES; ++i)
        {
            const std::vector<uint8_t> text = FileText(i);
            Write(Name(i), text);
            const std::string leaf = "Text" + std::to_string(i) + ".txt";
            songs.m_Files.push_back({leaf, text, false});
            packedSongs.m_Files.push_back({leaf, text, true});
        }
        std::vector<uint8_t> archive;
        std::string error;
        WadWriter_Build({"", {songs}, {}}, {}, archive, error);
        Write("plain.wad", archive);
        WadWriter_Build({"", {packedSongs}, {}}, {}, archive, error);
        Write("packed.wad", archive);
        DVDHost_SetDataRoot(m_Root.c_str());
        ZQFile_Initialise();
    }
    // Runs at normal program exit; the error_code overload keeps a failed removal from throwing
    // out of the destructor.
    ~tData()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Root, ignored);
    }

  private:
    std::string m_Root;
    void Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const std::filesystem::path path = std::filesystem::path(m_Root) / name;
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before anything opens the file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

tData& Data()
{
    // Built on the first call, so a run that only lists benchmarks writes no files.
    static tData s_Data;
    return s_Data;
}

// Opens the same names in all three cases; only the archive the caller has mounted, if any,
// differs.
void ReadAllFiles(benchmark::State& state)
{
    static std::vector<char> s_Buffer(FILE_BYTES);
    for (auto _ : state)
    {
        for (int i = 0; i < FILES; ++i)
        {
            const unsigned long handle = ZQFile_Open(Name(i).c_str());
            // A short read counts as a failure too, so a rate never rests on partly read files.
            if (handle == 0 || ZQFile_ReadBytes(handle, s_Buffer.data(), FILE_BYTES) != static_cast<long>(FILE_BYTES))
            {
                state.SkipWithError("a file could not be read");
                return;
            }
            ZQFile_Close(handle);
        }
        benchmark::DoNotOptimize(s_Buffer.data());
    }
    // One iteration counts 64 * 65536 = 4194304 bytes, unpacked size even for the compressed
    // archive. This sets the bytes_per_second counter that main looks up.
    state.SetBytesProcessed(state.iterations() * FILES * static_cast<int64_t>(FILE_BYTES));
}

void BM_Mount(benchmark::State& state, const char* pArchive)
{
    // Called for its side effect, ahead of the loop so that building the data is not timed.
    Data();
    for (auto _ : state)
    {
        tWadFileSystem* pWad = tWadFileSystem::Mount(pArchive);
        if (pWad == nullptr)
        {
            state.SkipWithError("the archive did not mount");
            return;
        }
        // Inside the loop, so the time covers unmounting as well as mounting.
        delete pWad;
    }
    state.SetItemsProcessed(state.iterations() * FILES);
}

void BM_Read(benchmark::State& state, const char* pArchive)
{
    Data();
    // A null pArchive means the disc folder: nothing is mounted.
    tWadFileSystem* pWad = pArchive ? tWadFileSystem::Mount(pArchive) : nullptr;
    if (pArchive && pWad == nullptr)
    {
        state.SkipWithError("the archive did not mount");
        return;
    }
    ReadAllFiles(state);
    // Reached after a failed read too, so the archive does not stay mounted into the next
    // benchmark.
    delete pWad;
}

BENCHMARK_CAPTURE(BM_Mount, plain, "plain.wad");
BENCHMARK_CAPTURE(BM_Mount, compressed, "packed.wad");
// main finds the read results by these names, as "BM_Read/disc_folder"; rename them in both
// places.
BENCHMARK_CAPTURE(BM_Read, disc_folder, nullptr);
BENCHMARK_CAPTURE(BM_Read, wad_plain, "plain.wad");
BENCHMARK_CAPTURE(BM_Read, wad_compressed, "packed.wad");
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tRunsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Bytes per second, null when the benchmark did not run or failed.
    const auto rated = [](const tRunsReporter::Run& r) {
        // Leaves out aggregate rows such as means over repetitions. A failed read returns before
        // the counter is set, so it is left out as well.
        return r.run_type == tRunsReporter::Run::RT_Iteration &&
               tRunsReporter::Counter(r, "bytes_per_second") != nullptr;
    };
    const auto rate = [&reporter, &rated](const char* pName)
    {
        const tRunsReporter::Run* run = reporter.Find(pName, rated);
        return run != nullptr ? tRunsReporter::Counter(*run, "bytes_per_second") : nullptr;
    };
    const double* disc = rate("BM_Read/disc_folder");
    // A filter may have left the disc benchmark out; without its rate there is nothing to divide
    // by.
    if (disc != nullptr && *disc > 0)
    {
        std::printf("\nread rate beside the disc folder (%.1f MB/s):\n", *disc / 1e6);
        for (const char* name : {"BM_Read/wad_plain", "BM_Read/wad_compressed"})
        {
            const double* archive = rate(name);
            // MB here is 1e6 bytes; 300 MB/s against a disc rate of 200 prints 1.50x, above 1
            // meaning the archive is faster.
            if (archive != nullptr)
                std::printf("  %-24s %8.1f MB/s  %.2fx\n", name, *archive / 1e6, *archive / *disc);
        }
    }
    return 0;
}
