// What the scoring model costs: building a player's scoring layer for a song of a few thousand notes (per note,
// and the kit memory the layer holds), and one frame of four players' page and song statistics.
#include "voicekit/foundation/CRC32.h"
#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/scoring/KaraokeSong.h"
#include "voicekit/scoring/PreProcessor.h"
#include "voicekit/scoring/ScoringHost.h"
#include "voicekit/scoring/Statistics.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Tivrel::VoiceMelodyScoring;
using Tivrel::Foundation::MemoryManager;

namespace
{

// Kit memory held at a time: the claims' sizes, less what was given back.
int64_t g_iHeld = 0;
// Written in front of each block that Claim hands out, so that Release can learn its size. The two
// 8-byte fields make it 16 bytes long, which keeps the caller's pointer on the 16-byte boundary
// asked of the allocator.
struct Header
{
    uint64_t size;
    uint64_t pad;
};

// Asks for room for a Header as well and returns the address just past it. A claim of 100 bytes
// asks for 116 and adds 100 to g_iHeld; a failed one returns null and leaves the count alone.
void* Claim(uint32_t size, uint32_t alignment)
{
    auto* block = static_cast<Header*>(MemoryManager::DefaultAllocationFunction(size + sizeof(Header), 16));
    if (block == nullptr)
        return nullptr;
    block->size = size;
    g_iHeld += size;
    return block + 1;
}

// Takes only pointers that Claim returned: the size is read from the Header just before p. Null
// must leave early, since there is no Header to step back to.
void Release(void* p)
{
    if (p == nullptr)
        return;
    Header* block = static_cast<Header*>(p) - 1;
    g_iHeld -= int64_t(block->size);
    MemoryManager::DefaultFreeFunction(block);
}

std::string Seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", s);
    return text;
}

// Notes every quarter second, each 0.2 s long, every tenth a rap note, every seventh golden; a page every two
// seconds.
std::string MakeSongText(int notes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n";
    std::string golden, rap;
    text += "\t<IntervalLayer datatype=\"UINT8\" name=\"notes\" units=\"\" description=\"\">\n";
    for (int i = 0; i < notes; ++i) {
        // Shared by the note and its rap and golden entries, so that their times match to the
        // digit. Note 9 runs from 2.250 to 2.450.
        const std::string span = "t1=\"" + Seconds(i * 0.25) + "\" t2=\"" + Seconds(i * 0.25 + 0.2) + "\"";
        // A rap note stays in the "notes" layer with value 0 and gets an entry in "notes_rap" too.
        // One note can be both rap and golden: 59 is the first.
        const bool isRap = i % 10 == 9;
        text += "\t\t<Interval " + span + " value=\"" + std::to_string(isRap ? 0 : 48 + i % 24) + "\" />\n";
        if (isRap)
            rap += "\t\t<Interval " + span + " value=\"1\" />\n";
        if (i % 7 == 3)
            golden += "\t\t<Interval " + span + " value=\"3\" />\n";
    }
    text += "\t</IntervalLayer>\n";
    text += "\t<IntervalLayer datatype=\"UINT8\" name=\"notes_golden\" units=\"\" description=\"\">\n" + golden +
            "\t</IntervalLayer>\n";
    text += "\t<IntervalLayer datatype=\"UINT8\" name=\"notes_rap\" units=\"\" description=\"\">\n" + rap +
            "\t</IntervalLayer>\n";
    text += "\t<IntervalLayer datatype=\"STRING\" name=\"pages\" units=\"\" description=\"\">\n";
    // Eight notes of 0.25 s fill one page of 2 s, so 960 notes give 120 pages. Notes left over
    // from a division by 8 would get no page.
    for (int i = 0; i < notes / 8; ++i)
        text += "\t\t<Interval t1=\"" + Seconds(i * 2.0) + "\" t2=\"" + Seconds(i * 2.0 + 2.0) + "\" value=\"\" />\n";
    return text + "\t</IntervalLayer>\n</AnnotationFile>\n";
}

std::unique_ptr<KaraokeSong> LoadSong(int notes)
{
    Tivrel::Foundation::CRC32::GenerateTab();
    // The counting functions go in before the song is built, so that g_iHeld follows the kit's
    // claims from here on.
    MemoryManager::Init(&Claim, &Release);
    const std::string text = MakeSongText(notes);
    return std::make_unique<KaraokeSong>(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()), 0.0f);
}

void PreProcessSong(benchmark::State& state)
{
    const int notes = static_cast<int>(state.range(0));
    const auto song = LoadSong(notes);
    // Taken once the song is loaded, so that "layer_bytes" leaves out the song's own memory. The
    // difference is read after the last iteration, and each iteration names the same target layer.
    const int64_t before = g_iHeld;
    for (auto _ : state)
        benchmark::DoNotOptimize(PreProcessor::PreProcess(*song, "notes", "P1_notes"));
    state.counters["layer_bytes"] = double(g_iHeld - before);
    // Seconds per note: the time of one iteration divided by the notes. 3 ms for 3000 notes would
    // show as 1 us.
    state.counters["per_note"] =
        benchmark::Counter(double(notes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(PreProcessSong)->Arg(960)->Arg(3000)->Unit(benchmark::kMillisecond); // four minutes; 12.5 minutes

// Gives ComputeStatistics a fixed setting: constant scores and track names, and one clock and one
// page number shared by all players. The benchmark loop must set now and pageNumber before each
// frame.
class BenchHost : public ScoringHost
{
  public:
    KaraokeSong* song = nullptr;
    TivDate now;
    uint16_t pageNumber = 1;
    KaraokeSong* GetKaraokeSong() const override { return song; }
    TivDate GetCurrentKaraokeTime() const override { return now; }
    // Keep this pattern the same as the names StatisticsFrameFourPlayers passes to PreProcess.
    TivString GetMelodyNoteLayerName(uint8_t p) const override { return TivString(128, "P%d_notes", p); }
    TivString GetPlayerMidiTrackName(uint8_t) const override { return TivString("notes"); }
    TivString GetPlayerPagesTrackName(uint8_t) const override { return TivString("pages"); }
    uint32_t GetGlobalPitchScore(uint8_t) override { return 0; }
    uint32_t GetGlobalRapScore(uint8_t) override { return 0; }
    uint32_t GetGlobalScore(uint8_t) override { return 0; }
    uint16_t GetCurrentPageNumber(uint8_t) override { return pageNumber; }
    uint32_t GetPlayerLyricsDetectorState(uint8_t) override { return 1; }
};

// One frame at 60 frames a second of four players' statistics over a four-minute song, replayed from its start.
void StatisticsFrameFourPlayers(benchmark::State& state)
{
    const auto song = LoadSong(960);
    for (int p = 1; p <= 4; ++p)
        PreProcessor::PreProcess(*song, "notes", TivString(128, "P%d_notes", p));
    BenchHost host;
    host.song = song.get();
    const int frames = 240 * 60;
    // Each player has 121 slots in a row, indexed by page number less one. Frames 0 to 14399 give
    // pages 1 to 120, so the highest index used is 3 * 121 + 119 = 482 of 484.
    std::vector<PageStats> pages(4 * 121);
    SongStats stats[4];
    int frame = 0;
    for (auto _ : state) {
        if (frame == frames) {
            // The clock stops while the statistics are cleared, so that the replay's reset is not
            // charged to a frame. They must start afresh because the song time jumps back to zero.
            state.PauseTiming();
            frame = 0;
            for (auto& s : stats)
                s = SongStats();
            for (auto& p : pages)
                p = PageStats();
            state.ResumeTiming();
        }
        host.now = TivDate::FromSeconds(frame / 60.0);
        // A page lasts 120 frames, as its 2 s at 60 frames a second: frame 119 is on page 1 and
        // frame 120, at 2.0 s, on page 2.
        host.pageNumber = static_cast<uint16_t>(frame / 120 + 1);
        for (uint8_t player = 0; player < 4; ++player)
            ComputeStatistics(pages[player * 121 + host.pageNumber - 1], stats[player], player, host, 0);
        ++frame;
    }
    // One iteration is one frame for all four players together, hence the 1.0.
    state.counters["per_frame"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}
BENCHMARK(StatisticsFrameFourPlayers)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
