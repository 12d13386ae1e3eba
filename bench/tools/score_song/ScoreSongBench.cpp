// The scoring tool over songs of 250 to 4000 short notes (0.25 s each, one every 0.3 s) sung by one silent
// recording: the "per_frame" counter is the cost of one game frame of the whole run. The pitch analysis costs
// the same per frame whatever the song; what the tool adds per frame must not grow with the song's notes.
#include "Platform/Host/WavReader.h"
#include "tools/score_song/ScoreSong.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

std::string Scratch(const std::string& name)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("score_song_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

std::string WriteSong(int notes)
{
    std::string t = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n"
                    "\t<IntervalLayer datatype=\"UINT8\" name=\"notes\">\n";
    char line[128];
    for (int i = 0; i < notes; ++i)
    {
        std::snprintf(line, sizeof(line), "\t\t<Interval t1=\"%.2f\" t2=\"%.2f\" value=\"%d\" />\n", 0.5 + i * 0.3,
                      0.75 + i * 0.3, 57 + i % 7);
        t += line;
    }
    std::snprintf(line, sizeof(line), "\t\t<Interval t1=\"0\" t2=\"%.2f\" value=\"\" />\n", 1.0 + notes * 0.3);
    t += "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"STRING\" name=\"pages\">\n" + std::string(line) +
         "\t</IntervalLayer>\n</AnnotationFile>\n";
    const std::string path = Scratch("song" + std::to_string(notes) + ".trla");
    std::ofstream(path, std::ios::binary) << t;
    return path;
}

void BM_ScoreSongNotes(benchmark::State& state)
{
    const int notes = static_cast<int>(state.range(0));
    const std::string song = WriteSong(notes);
    const std::string wav = Scratch("silence.wav");
    HostAudio::WriteWavFile(wav, std::vector<int16_t>(48000, 0), 48000);
    ScoreSong::Options options;
    options.songPath = song;
    options.wavPaths = {wav};
    uint64_t frames = 0;
    for (auto _ : state)
    {
        const ScoreSong::Result result = ScoreSong::Run(options);
        if (result.code != 0)
        {
            state.SkipWithError(result.error.c_str());
            break;
        }
        frames += result.frames;
    }
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
    // Seconds per game frame (shown with its SI prefix, "u" for microseconds).
    state.counters["per_frame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::filesystem::remove_all(std::filesystem::path(song).parent_path());
}
BENCHMARK(BM_ScoreSongNotes)->Arg(250)->Arg(1000)->Arg(4000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
