// Ogg Vorbis decoding speed: the test files (mono and stereo, 32000 Hz) and music of a streamed bit rate (stereo,
// 160 kb/s, made at build time: cmake/ZQMusic.cmake) decoded from memory in the 2048-frame requests the sound module
// makes, from initialisation to the stream's end. The counter x_realtime is seconds of
// sound decoded per second of decoding, for one stream (divide by it to get the share of a core one stream takes).
#include "ZQVorbis/ZQVorbis.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// A test file by its name, or the music file made at build time by its path.
std::vector<uint8_t> ReadFixture(const char* name)
{
    const std::string path = name[0] == '/' ? std::string(name) : std::string(ZQ_BENCH_FIXTURES) + "/ZQVorbis/" + name;
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void BM_DecodeStream(benchmark::State& state, const char* name)
{
    const std::vector<uint8_t> file = ReadFixture(name);
    if (file.empty())
    {
        state.SkipWithError("test file missing");
        return;
    }
    tZQVorbis decoder;
    decoder.ClaimBufferSpace();
    std::vector<int16_t> out(2048 * 2);
    double seconds = 0;
    for (auto _ : state)
    {
        decoder.Reset();
        decoder.Initialise(const_cast<uint8_t*>(file.data()), file.size(), false, nullptr, nullptr, false, 0);
        if (!decoder.GetValid())
        {
            state.SkipWithError("stream did not initialise");
            return;
        }
        long frames = 0;
        for (;;)
        {
            long produced = 0;
            const tZQVorbis_RESULT r = decoder.DecodeData(out.data(), 2048, produced);
            frames += produced;
            benchmark::DoNotOptimize(out.data());
            if (r != tZQVorbis_SUCCESS)
                break;
        }
        seconds += static_cast<double>(frames) / decoder.GetFrequency();
    }
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_CAPTURE(BM_DecodeStream, mono32k, "mono32k.ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeStream, stereo32k, "stereo32k.ogg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeStream, music160k, ZQ_BENCH_MUSIC)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
