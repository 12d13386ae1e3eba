// The kit's pitch calculator against aubio's "yin" and "yinfast" on the same 16000 Hz signals: harmonic tones of
// 80 to 1000 Hz (clean, with vibrato, with noise) and sung-like notes rendered by fluidsynth with the General MIDI
// "Voice Oohs" and "Choir Aahs" patches. Each estimator reads 560-sample windows every 512 samples (the players'
// graph: 160-sample blocks through the window adapter). Printed: the CPU time per second of audio, its ratio to
// the kit's calculator, and each estimator's gross error rate (more than 50 cents off, or no pitch, on the windows
// whose analysed span is wholly sung).
#include "voicekit/signal/PitchCalculator.h"
#include "voicekit/signal/PushBufferAdapter.h"

#include "bench/support/RunsReporter.h"
#include "tests/support/PitchSignals.h"
#include "tests/voicekit/signal/SignalTestGraph.h"

#include <aubio/aubio.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace Tivrel::SignalProcessing;
using PitchSignals::ErrorCount;
using PitchSignals::Signal;

namespace
{

constexpr uint32_t kRate = 16000;
constexpr uint32_t kBlock = 160;
// 560 samples are 35 ms and the hop of 512 is 32 ms, so neighbouring windows share 48 samples.
constexpr uint32_t kWindow = 560;
constexpr uint32_t kHop = 512;

// A group of signals timed and scored together. The seconds stay zero until main() adds up the
// lengths of the signals, which must happen before the counters and the table divide by them.
struct SignalSet
{
    std::string name;
    std::vector<Signal> signals;
    double seconds = 0.0;
};

enum class Estimator
{
    KitMode0,
    KitMode1,
    AubioYin,
    AubioYinFast,
};

// The names must differ from one another: BenchName builds on them, and the table finds each
// estimator's run by that name.
const char* EstimatorName(Estimator e)
{
    switch (e) {
    case Estimator::KitMode0:
        return "kit PitchCalculator mode 0";
    case Estimator::KitMode1:
        return "kit PitchCalculator mode 1";
    case Estimator::AubioYin:
        return "aubio yin";
    case Estimator::AubioYinFast:
        return "aubio yinfast";
    }
    return "?";
}

// One estimate per window: the pitch in Hz and the first sample and length of the span it analysed.
struct Estimate
{
    float hz;
    size_t first;
    size_t length;
};

// Runs the kit's graph over a signal; with out null only the cost counts.
void RunKit(const Signal& s, zrPitchMode mode, std::vector<Estimate>* out)
{
    SignalTest::VectorSource source(kBlock, kRate);
    PushBufferAdapter adapter(source, kWindow, kHop);
    PitchCalculator pitch(adapter, mode);
    // Listens to the same adapter as the calculator and is created after it. Its callback reads
    // pitch.Pitch(), so it relies on the calculator having dealt with the window first.
    SignalTest::BlockRecorder after(adapter);
    size_t window = 0;
    after.onUpdate = [&] {
        // Empties the recorder at each window, as only the pitch is wanted and the blocks would
        // otherwise pile up over the signal.
        after.blocks.clear();
        if (out != nullptr)
            out->push_back({pitch.Pitch(), window * kHop, pitch.GetInputSize()});
        // Counted even when nothing is recorded. Window 3 starts at sample 3 * 512 = 1536.
        ++window;
    };
    source.SetSignal(s.samples);
    source.StartAutoSampling();
    while (!source.Finished())
        source.DoOnFrame();
    benchmark::DoNotOptimize(pitch.Pitch());
}

// Makes a new tracker for each signal, so that no history passes from one to the next. As with the
// graph in RunKit, setting it up is part of the time measured.
void RunAubio(const Signal& s, const char* method, std::vector<Estimate>* out)
{
    aubio_pitch_t* pitch = new_aubio_pitch(method, kWindow, kHop, kRate);
    aubio_pitch_set_unit(pitch, "Hz");
    aubio_pitch_set_silence(pitch, -90.0f); // score every window, as the kit does
    fvec_t* in = new_fvec(kHop);
    fvec_t* result = new_fvec(1);
    // Feeds whole hops only; a tail shorter than 512 samples is dropped.
    for (size_t at = 0; at + kHop <= s.samples.size(); at += kHop) {
        for (uint32_t i = 0; i < kHop; ++i)
            in->data[i] = s.samples[at + i];
        aubio_pitch_do(pitch, in, result);
        // aubio's buffer holds the last 560 samples up to the end of this hop.
        const size_t end = at + kHop;
        // The first hop ends at sample 512, before a full window exists, and gives no estimate.
        // The second ends at 1024 and is recorded as the span from 464 to 1024.
        if (out != nullptr && end >= kWindow)
            out->push_back({result->data[0], end - kWindow, kWindow});
    }
    benchmark::DoNotOptimize(result->data[0]);
    del_fvec(result);
    del_fvec(in);
    del_aubio_pitch(pitch);
}

// The one entry for both uses: the timed loops pass null for out, and Score passes a vector to
// collect the estimates.
void Run(Estimator e, const Signal& s, std::vector<Estimate>* out)
{
    switch (e) {
    case Estimator::KitMode0:
        RunKit(s, ZR_PITCH_MODE_TWO_LAGS, out);
        break;
    case Estimator::KitMode1:
        RunKit(s, ZR_PITCH_MODE_WHOLE_BLOCK, out);
        break;
    case Estimator::AubioYin:
        RunAubio(s, "yin", out);
        break;
    case Estimator::AubioYinFast:
        RunAubio(s, "yinfast", out);
        break;
    }
}

// Runs the estimator once more over the set, outside the timed loops, and compares each estimate
// with the reference pitch of the very span it analysed. Estimators may thus report different
// spans and still be judged alike.
ErrorCount Score(Estimator e, const SignalSet& set)
{
    ErrorCount total;
    for (const Signal& s : set.signals) {
        std::vector<Estimate> estimates;
        Run(e, s, &estimates);
        for (const Estimate& est : estimates) {
            const double reference = PitchSignals::SpanReference(s, est.first, est.length);
            // A span without a reference pitch counts neither as voiced nor as an error.
            if (reference <= 0.0)
                continue;
            ++total.voiced;
            if (PitchSignals::IsGrossError(est.hz, reference))
                ++total.gross;
        }
    }
    return total;
}

SignalSet MakeTones()
{
    SignalSet set{"tones", {}, 0.0};
    uint64_t seed = 1;
    // Steps of a sixth of an octave, two semitones: 80, 89.8, 100.8 and so on up to about 905 Hz.
    // That makes 22 pitches with four signals each, 88 in all, each with its own seed.
    for (double hz = 80.0; hz <= 1001.0; hz *= std::pow(2.0, 1.0 / 6.0)) {
        set.signals.push_back(PitchSignals::MakeHarmonicTone({hz, 1.0, 0.0, 5.5, INFINITY, seed++}));
        set.signals.push_back(PitchSignals::MakeHarmonicTone({hz < 84.0 ? 84.0 : hz, 1.0, 40.0, 5.5, INFINITY, seed++}));
        set.signals.push_back(PitchSignals::MakeHarmonicTone({hz, 1.0, 20.0, 5.5, 20.0, seed++}));
        set.signals.push_back(PitchSignals::MakeHarmonicTone({hz, 1.0, 20.0, 5.5, 10.0, seed++}));
    }
    return set;
}

// Renders both patches or reports failure. The second is tried only if the first left error empty;
// on false the set may hold an unusable signal and must be dropped, as main() does.
bool MakeVoices(const std::string& folder, SignalSet& set)
{
    set.name = "voices";
    std::string error;
    set.signals.push_back(PitchSignals::RenderNotes(folder, "voice-oohs", PitchSignals::SungMelody(45, 76, 32),
                                                    PitchSignals::kVoiceOohs, kRate, error));
    if (error.empty())
        set.signals.push_back(PitchSignals::RenderNotes(folder, "choir-aahs", PitchSignals::SungMelody(43, 72, 32),
                                                        PitchSignals::kChoirAahs, kRate, error));
    if (!error.empty()) {
        std::fprintf(stderr, "voices not rendered: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Used both to register a benchmark and to look up its run afterwards, so the two cannot drift
// apart. An example is "aubio yin / tones".
std::string BenchName(Estimator e, const SignalSet& set)
{
    return std::string(EstimatorName(e)) + " / " + set.name;
}

} // namespace

int main(int argc, char** argv)
{
    // mkdtemp writes the final name over the X's in place, so it needs the string's own writable
    // buffer.
    std::string folder = (std::filesystem::temp_directory_path() / "voicekit-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr)
        return 1;
    std::vector<SignalSet> sets;
    sets.push_back(MakeTones());
    SignalSet voices;
    const bool rendered = MakeVoices(folder, voices);
    std::error_code ignored;
    // The folder goes before the result is checked, so that a failed rendering cleans up too. With
    // the error code, a failed removal does not throw.
    std::filesystem::remove_all(folder, ignored);
    if (!rendered)
        return 1;
    sets.push_back(std::move(voices));
    for (SignalSet& set : sets) {
        for (const Signal& s : set.signals)
            set.seconds += static_cast<double>(s.samples.size()) / kRate;
    }

    const Estimator estimators[] = {Estimator::KitMode0, Estimator::KitMode1, Estimator::AubioYin,
                                    Estimator::AubioYinFast};
    for (const SignalSet& set : sets) {
        for (Estimator e : estimators) {
            // Points at the element inside sets, which the benchmark reads only when it runs
            // later. Adding to or moving sets after this loop would leave the pointer dangling.
            const SignalSet* pSet = &set;
            benchmark::RegisterBenchmark(BenchName(e, set).c_str(),
                                         [e, pSet](benchmark::State& state) {
                                             // One iteration is a pass over the whole set, which
                                             // is why the counter uses the set's total seconds.
                                             for (auto _ : state) {
                                                 for (const Signal& s : pSet->signals)
                                                     Run(e, s, nullptr);
                                             }
                                             // CPU seconds per second of audio.
                                             state.counters["cpu_s_per_audio_s"] = benchmark::Counter(
                                                 pSet->seconds, benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
                                         })
                ->Unit(benchmark::kMillisecond);
        }
    }

    // The command line can filter benchmarks out, so the table below has to cope with an estimator
    // that has no run.
    benchmark::Initialize(&argc, argv);
    tRunsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // CPU seconds per iteration, none when the estimator did not run on the set.
    const auto ran = [](const tRunsReporter::Run& r) {
        // Leaves out aggregates such as the mean, and runs with no iterations, which would make
        // the division in cpuSeconds meaningless.
        return r.iterations > 0 && r.run_type == tRunsReporter::Run::RT_Iteration;
    };
    const auto cpuSeconds = [&reporter, &ran](Estimator e, const SignalSet& set) -> std::optional<double> {
        const tRunsReporter::Run* run = reporter.Find(BenchName(e, set), ran);
        if (run == nullptr)
            return std::nullopt;
        // The accumulated time covers all iterations, so this is the CPU time of one pass over the
        // set.
        return run->cpu_accumulated_time / static_cast<double>(run->iterations);
    };
    std::printf("\n%-28s %-7s %8s %14s %16s %20s\n", "estimator", "signals", "audio s", "us CPU/audio s",
                "cost vs kit m1", "gross errors");
    for (const SignalSet& set : sets) {
        // Mode 1 is the yardstick within each set. If it was filtered out, the ratio of the others
        // prints as 0.00.
        const std::optional<double> reference = cpuSeconds(Estimator::KitMode1, set);
        for (Estimator e : estimators) {
            const std::optional<double> cpu = cpuSeconds(e, set);
            const ErrorCount errors = Score(e, set);
            if (!cpu) {
                std::printf("%-28s %-7s (not run)\n", EstimatorName(e), set.name.c_str());
                continue;
            }
            // Half a CPU second for a set of 100 s of audio would give 0.005, printed as 5000.0
            // us.
            const double perAudioSecond = *cpu / set.seconds;
            const double ratio = reference ? *cpu / *reference : 0.0;
            std::printf("%-28s %-7s %8.1f %14.1f %15.2fx %7.2f%% (%u/%u)\n", EstimatorName(e), set.name.c_str(),
                        set.seconds, 1e6 * perAudioSecond, ratio, 100.0 * errors.Rate(), errors.gross,
                        errors.voiced);
        }
    }
    return 0;
}
