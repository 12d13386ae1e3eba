// What a song's annotation costs: reading a ".trla" of a few thousand notes, and the per-frame layer look-ups
// and note searches of four singers over a minute of song.
#include "voicekit/annotation/AnnotationFile.h"
#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/foundation/CRC32.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace Tivrel::AnnotationLibrary;
using Tivrel::Foundation::TivDate;
using Tivrel::Foundation::TivString;

namespace
{

const char* const kSingerLayers[4] = {"notes", "P2_notes", "P3_notes", "P4_notes"};

std::string Seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", s);
    return text;
}

// Notes every quarter second, each 0.2 s long, with a syllable per note and a page every two seconds; one note
// layer per singer.
std::string MakeSong(int notes, int singers)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                       "<!-- This is a Tivrel annotation file automatically generated -->\n"
                       "<!-- by the Tivrel Annotation Library ZAL -->\n"
                       "<AnnotationFile version=\"2.0\">\n";
    for (int singer = 0; singer < singers; ++singer) {
        text += std::string("\t<IntervalLayer datatype=\"UINT8\" name=\"") + kSingerLayers[singer] +
                "\" units=\"\" description=\"\">\n";
        for (int i = 0; i < notes; ++i)
            text += "\t\t<Interval t1=\"" + Seconds(i * 0.25) + "\" t2=\"" + Seconds(i * 0.25 + 0.2) + "\" value=\"" +
                    std::to_string(48 + (i + singer) % 24) + "\" />\n";
        text += "\t</IntervalLayer>\n";
    }
    text += "\t<IntervalLayer datatype=\"STRING\" name=\"lyrics\" units=\"\" description=\"\">\n";
    for (int i = 0; i < notes; ++i)
        text += "\t\t<Interval t1=\"" + Seconds(i * 0.25) + "\" t2=\"" + Seconds(i * 0.25 + 0.2) + "\" value=\"la" +
                std::to_string(i % 100) + " \" />\n";
    text += "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"STRING\" name=\"pages\" units=\"\" description=\"\">\n";
    for (int i = 0; i < notes / 8; ++i)
        text += "\t\t<Interval t1=\"" + Seconds(i * 2.0) + "\" t2=\"" + Seconds(i * 2.0 + 2.0) + "\" value=\"\" />\n";
    text += "\t</IntervalLayer>\n</AnnotationFile>\n";
    return text;
}

void ReadTrla(benchmark::State& state)
{
    Tivrel::Foundation::CRC32::GenerateTab();
    const int notes = static_cast<int>(state.range(0));
    const std::string text = MakeSong(notes, 1);
    for (auto _ : state) {
        AnnotationFile file(TivString("trla file"));
        const uint32_t result =
            file.Read(AnnotationFile::E_TRLA, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["notes"] = notes;
    state.counters["per_note"] =
        benchmark::Counter(double(notes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ReadTrla)->Arg(3000)->Unit(benchmark::kMillisecond);

// Each frame at 60 frames a second, each singer finds its note layer and the page layer by name and the note
// at the current time, as the scoring engine's players do.
void LookUpAndIterateFourSingers(benchmark::State& state)
{
    Tivrel::Foundation::CRC32::GenerateTab();
    const std::string text = MakeSong(240, 4); // one minute
    AnnotationFile file(TivString("trla file"));
    file.Read(AnnotationFile::E_TRLA, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    TivString names[4];
    for (int singer = 0; singer < 4; ++singer)
        names[singer] = kSingerLayers[singer];
    const TivString pagesName("pages");
    const uint32_t frames = 60 * 60;

    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            const TivDate now = TivDate::Frame2Date(frame, 60);
            for (const TivString& name : names) {
                const auto* notes = static_cast<const IntervalLayer<uint8_t>*>(file.GetLayer(name));
                const auto* pages = static_cast<const IntervalLayer<TivString>*>(file.GetLayer(pagesName));
                const auto note = notes->GetNextInterval(now, 0);
                if (note != notes->End() && (*note)->GetDate() <= now)
                    sum += (*note)->GetValue();
                sum += pages->GetNextInterval(now, 0) != pages->End() ? 1u : 0u;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    // One item is one second of song for one singer.
    state.SetItemsProcessed(int64_t(state.iterations()) * 60 * 4);
}
BENCHMARK(LookUpAndIterateFourSingers)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
