// What a movie frame costs at 640 x 480: decoding the next frame and converting it, to the tiled ARGB of an 8888
// bitmap or to planar YUV 4:2:0, beside the 16.7 ms a 60 Hz frame lasts. The movie (MPEG-4 part 2, as the build
// makes it) is read from memory, so the figure is the kit's work alone.
#include "Platform/Movie/CriMv.h"
#include "tests/support/MovieMemoryIO.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace
{
using namespace MovieMemoryIO;

std::vector<uint8_t> LoadMovie()
{
    std::ifstream in(ZQ_BENCH_MOVIE, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void DecodeAndConvert(benchmark::State& state, bool yuv)
{
    static const std::vector<uint8_t> movie = LoadMovie();
    if (movie.empty())
    {
        state.SkipWithError("the benchmark movie is missing");
        return;
    }
    CriMv::Initialize();
    tMemoryReader reader(movie.data(), movie.size());
    tManualTimer timer;
    CriError err;
    CriMvEasyPlayer* player = CriMvEasyPlayer::Create(&s_Heap, &reader, &timer, nullptr, err);
    player->SetAudioTrack(CriMvEasyPlayer::AUDIO_TRACK_OFF, err);
    player->SetLoopFlag(1, err);
    player->SetFile("bench.usm", err);
    player->Prepare(err);
    for (int i = 0; i < 100 && player->GetStatus(err) != CriMvEasyPlayer::MVEMP_STATUS_READY; ++i)
        player->ExecuteDecode(err);
    CriMvStreamingParameters info{};
    if (!player->GetMovieInfo(info, err) || player->GetStatus(err) != CriMvEasyPlayer::MVEMP_STATUS_READY)
    {
        state.SkipWithError("the movie does not play");
        player->Destroy(err);
        return;
    }
    player->Start(err);
    // The container keeps milliseconds: a millisecond ahead, every frame is due on its own tick.
    timer.m_Count = 1000;
    const uint32_t w = info.video_prm[0].max_width, h = info.video_prm[0].max_height;
    const uint64_t frameUs = 1000000000ull / info.video_prm[0].framerate;
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    CriMvYuvBuffers b{};
    b.y_imagebuf = out.data();
    b.y_bufsize = w * h;
    b.y_pitch = w;
    b.u_imagebuf = out.data() + w * h;
    b.u_bufsize = w * h / 4;
    b.u_pitch = w / 2;
    b.v_imagebuf = b.u_imagebuf + w * h / 4;
    b.v_bufsize = w * h / 4;
    b.v_pitch = w / 2;
    int64_t frames = 0;
    for (auto _ : state)
    {
        // One frame's time passes; the player decodes until it has that frame and hands it over converted.
        timer.m_Count += frameUs;
        player->SyncMasterTimer(err);
        CriMvFrameInfo frame{};
        bool got = false;
        for (int i = 0; i < 50 && !got; ++i)
        {
            // Frame times are the container's (whole milliseconds), and a loop's length is its last frame's time
            // plus one frame: the clock nudges forward until the frame is due.
            if (i % 5 == 4)
            {
                timer.m_Count += 1000;
                player->SyncMasterTimer(err);
            }
            player->ExecuteDecode(err);
            got = yuv ? player->GetFrameOnTimeAsYUVBuffers(b, frame, err)
                      : player->GetFrameOnTimeAs32bitARGB(out.data(), w * 4, static_cast<uint32_t>(out.size()), frame,
                                                          err);
        }
        frames += got;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["width"] = w;
    state.counters["height"] = h;
    // The share of a 60 Hz frame (16.7 ms) one movie frame takes (printed as if seconds: it is a ratio). Read it
    // beside the CPU time: on a busy machine the real time includes waiting for a core.
    state.counters["of_60Hz_frame"] =
        benchmark::Counter(1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    player->Stop(err);
    player->ExecuteDecode(err);
    player->Destroy(err);
}

void BM_Movie640x480_DecodeToARGB(benchmark::State& state)
{
    DecodeAndConvert(state, false);
}
void BM_Movie640x480_DecodeToYUV(benchmark::State& state)
{
    DecodeAndConvert(state, true);
}
BENCHMARK(BM_Movie640x480_DecodeToARGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Movie640x480_DecodeToYUV)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
