// Pitch accuracy on signals with a known fundamental, through the players' pitch graph: 160-sample blocks at
// 16000 Hz regrouped into 560-sample windows every 512 samples, read by a calculator of each pitch mode. A window
// is scored when its whole analysed span is sung; a gross error is an estimate more than 50 cents off.
#include "voicekit/signal/PitchCalculator.h"
#include "voicekit/signal/PushBufferAdapter.h"

#include "tests/support/PitchSignals.h"
#include "tests/voicekit/foundation/KitTestHooks.h"
#include "tests/voicekit/signal/SignalTestGraph.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace Tivrel::SignalProcessing;
using PitchSignals::ErrorCount;
using PitchSignals::Signal;
using SignalTest::BlockRecorder;
using SignalTest::VectorSource;

namespace PitchAccuracyTests
{

struct ModeErrors
{
    ErrorCount mode[2];
    double worstFineCents[2] = {0.0, 0.0}; // the largest error of the windows within 50 cents
};

// Plays the signal through the graph and scores every window of both calculators.
ModeErrors Score(const Signal& signal)
{
    VectorSource source(160, signal.rate);
    PushBufferAdapter adapter(source, 560, 512);
    PitchCalculator twoLags(adapter, ZR_PITCH_MODE_TWO_LAGS);
    PitchCalculator whole(adapter, ZR_PITCH_MODE_WHOLE_BLOCK);
    BlockRecorder windows(adapter);
    ModeErrors errors;
    size_t window = 0;
    windows.onUpdate = [&] {
        const size_t first = window * 512;
        const PitchCalculator* calculators[2] = {&twoLags, &whole};
        for (int m = 0; m < 2; ++m) {
            const double reference = PitchSignals::SpanReference(signal, first, calculators[m]->GetInputSize());
            if (reference <= 0.0)
                continue;
            ++errors.mode[m].voiced;
            if (PitchSignals::IsGrossError(calculators[m]->Pitch(), reference)) {
                ++errors.mode[m].gross;
                continue;
            }
            const double cents = std::fabs(1200.0 * std::log2(calculators[m]->Pitch() / reference));
            errors.worstFineCents[m] = std::max(errors.worstFineCents[m], cents);
        }
        windows.blocks.clear(); // only the count matters here
        ++window;
    };
    source.SetSignal(signal.samples);
    source.StartAutoSampling();
    while (!source.Finished())
        source.DoOnFrame();
    return errors;
}

void Report(const char* what, const ModeErrors& e)
{
    std::printf("[ accuracy ] %-34s mode 0: %4u of %5u gross (%.2f%%)   mode 1: %4u of %5u gross (%.2f%%)\n", what,
                e.mode[0].gross, e.mode[0].voiced, 100.0 * e.mode[0].Rate(), e.mode[1].gross, e.mode[1].voiced,
                100.0 * e.mode[1].Rate());
}

class PitchAccuracy : public KitTest::KitFixture
{
};

// 80 Hz to 1000 Hz in steps of a quarter octave, plus both ends.
std::vector<double> ToneGrid()
{
    std::vector<double> f;
    for (double hz = 80.0; hz < 1000.0; hz *= std::pow(2.0, 0.25))
        f.push_back(hz);
    f.push_back(1000.0);
    return f;
}

TEST_F(PitchAccuracy, HarmonicTonesFrom80To1000Hz)
{
    ModeErrors total;
    uint64_t seed = 1;
    for (double hz : ToneGrid()) {
        const ModeErrors e = Score(PitchSignals::MakeHarmonicTone({hz, 0.5, 0.0, 5.5, INFINITY, seed++}));
        EXPECT_EQ(e.mode[0].gross, 0u) << hz << " Hz";
        EXPECT_EQ(e.mode[1].gross, 0u) << hz << " Hz";
        total.mode[0].Add(e.mode[0]);
        total.mode[1].Add(e.mode[1]);
        // The parabolic refinement keeps a steady tone within a few cents even where its period falls between
        // whole lags (at 905 Hz it is 17.7 samples).
        EXPECT_LT(e.worstFineCents[0], 10.0) << hz << " Hz";
        EXPECT_LT(e.worstFineCents[1], 10.0) << hz << " Hz";
    }
    Report("clean harmonic tones", total);
    EXPECT_GT(total.mode[0].voiced, 200u);
}

TEST_F(PitchAccuracy, HarmonicTonesWithVibrato)
{
    // A singer's vibrato: +-40 cents at 5.5 Hz. The lowest centre stays far enough above 80 Hz for the dips.
    ModeErrors total;
    uint64_t seed = 100;
    for (double hz : ToneGrid()) {
        const double centre = hz < 84.0 ? 84.0 : hz;
        const ModeErrors e = Score(PitchSignals::MakeHarmonicTone({centre, 0.5, 40.0, 5.5, INFINITY, seed++}));
        total.mode[0].Add(e.mode[0]);
        total.mode[1].Add(e.mode[1]);
    }
    Report("tones with vibrato", total);
    EXPECT_EQ(total.mode[0].gross, 0u);
    EXPECT_EQ(total.mode[1].gross, 0u);
}

TEST_F(PitchAccuracy, HarmonicTonesWithNoise)
{
    struct Level
    {
        double snrDb;
        double bound; // largest gross error rate allowed on the voiced windows
    };
    uint64_t seed = 200;
    for (const Level& level : {Level{30.0, 0.0}, Level{20.0, 0.01}, Level{10.0, 0.05}}) {
        ModeErrors total;
        for (double hz : ToneGrid()) {
            const ModeErrors e = Score(PitchSignals::MakeHarmonicTone({hz, 0.5, 20.0, 5.5, level.snrDb, seed++}));
            total.mode[0].Add(e.mode[0]);
            total.mode[1].Add(e.mode[1]);
        }
        char what[64];
        std::snprintf(what, sizeof what, "tones, noise at %.0f dB SNR", level.snrDb);
        Report(what, total);
        EXPECT_LE(total.mode[0].Rate(), level.bound) << what;
        EXPECT_LE(total.mode[1].Rate(), level.bound) << what;
    }
}

// Sung-like notes from General MIDI voice patches, rendered by fluidsynth into a folder of the test's own.
class SungNotes : public KitTest::KitFixture
{
  protected:
    void SetUp() override
    {
        KitFixture::SetUp();
        std::string pattern = (std::filesystem::temp_directory_path() / "voicekit-pitch-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
        KitFixture::TearDown();
    }

    void Check(const char* name, int lowest, int highest, int program, const char* what, double bound)
    {
        std::string error;
        const Signal signal = PitchSignals::RenderNotes(m_Folder, name, PitchSignals::SungMelody(lowest, highest, 16),
                                                        program, 16000, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_FALSE(signal.samples.empty());
        const ModeErrors e = Score(signal);
        Report(what, e);
        EXPECT_GT(e.mode[1].voiced, 250u) << "too few windows were sung to judge";
        EXPECT_LE(e.mode[0].Rate(), bound) << what << ", mode 0";
        EXPECT_LE(e.mode[1].Rate(), bound) << what << ", mode 1";
    }

    std::string m_Folder;
};

TEST_F(SungNotes, VoiceOohs)
{
    Check("voice-oohs", 45, 76, PitchSignals::kVoiceOohs, "Voice Oohs, MIDI 45-76", 0.02);
}

TEST_F(SungNotes, ChoirAahs)
{
    // A choir is several detuned voices: its lowest notes are far from periodic (aperiodicity up to 0.5) and a
    // few of their windows come out an octave or more too high.
    Check("choir-aahs", 43, 72, PitchSignals::kChoirAahs, "Choir Aahs, MIDI 43-72", 0.07);
}

} // namespace PitchAccuracyTests
