// The YIN and correlation routines and the pitch and energy calculators built on them.
#include "voicekit/signal/EnergyCalculator.h"
#include "voicekit/signal/PitchCalculator.h"
#include "voicekit/signal/PushBufferAdapter.h"
#include "voicekit/signal/rta_correlation.h"
#include "voicekit/signal/rta_yin.h"

#include "tests/support/PitchSignals.h"
#include "tests/voicekit/foundation/KitTestHooks.h"
#include "tests/voicekit/signal/SignalTestGraph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Tivrel::SignalProcessing;
using SignalTest::BlockRecorder;
using SignalTest::VectorSource;

namespace PitchEnergyTests
{

// Feeds sines, silence and noise to the YIN and correlation routines and to the two calculators,
// and compares the results with values worked out by hand. The graph tests give an in-memory
// source its signal, start it and step it with DoOnFrame; each step runs the attached calculator,
// whose getters are then read. The direct tests call the routines on plain arrays and claim their
// memory through the counting hooks, so that a refused claim can be staged.
class PitchEnergy : public KitTest::KitFixture
{
};

std::vector<float> Sine(double hz, size_t n, double amplitude = 0.5, double rate = 16000.0)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(amplitude * std::sin(2.0 * PitchSignals::kPi * hz * i / rate));
    return v;
}

// A window of the players' graph (560 samples) handed to a calculator of the given mode.
struct OneWindow
{
    explicit OneWindow(zrPitchMode mode) : source(560, 16000), calculator(source, mode) {}
    // One frame hands over the whole window; a signal shorter than 560 samples is padded with
    // zeros by the source.
    void Run(const std::vector<float>& samples)
    {
        source.SetSignal(samples);
        source.StartAutoSampling();
        source.DoOnFrame();
    }
    // Must stay declared before the calculator, which attaches to it on construction: members are
    // built in this order and destroyed in reverse.
    VectorSource source;
    PitchCalculator calculator;
};

// Comparing bit patterns is stricter than ==, which takes 0.0 and -0.0 for equal.
uint32_t Bits(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

TEST_F(PitchEnergy, SizesFollowTheRate)
{
    struct Case
    {
        uint32_t rate;
        uint16_t lags;
        uint32_t twoLagInput;
    };
    // The lag counts fit rate / 80 + 2, as in 16000 / 80 + 2 = 202, and the two-lag mode reads
    // twice that. At 48000 Hz it wants 1204 samples, more than the 560 of a block: the size is not
    // cut down to what the source delivers.
    for (const Case& c : {Case{16000, 202, 404}, Case{8000, 102, 204}, Case{48000, 602, 1204}}) {
        VectorSource source(560, c.rate);
        PitchCalculator zero(source, ZR_PITCH_MODE_TWO_LAGS);
        PitchCalculator one(source, ZR_PITCH_MODE_WHOLE_BLOCK);
        EXPECT_EQ(zero.GetAutoCorrelationSize(), c.lags) << c.rate;
        EXPECT_EQ(zero.GetInputSize(), c.twoLagInput) << c.rate;
        EXPECT_EQ(one.GetInputSize(), 560u) << c.rate;
    }
}

TEST_F(PitchEnergy, SilenceGivesTheDefaultPeriod)
{
    for (zrPitchMode mode : {ZR_PITCH_MODE_TWO_LAGS, ZR_PITCH_MODE_WHOLE_BLOCK}) {
        OneWindow w(mode);
        w.Run(std::vector<float>(560, 0.0f));
        // Silence still reports a plausible 79.8 Hz, so a reader has to look at the quality or
        // aperiodicity to tell it from a low note.
        EXPECT_EQ(w.calculator.Pitch(), 16000.0f / 200.5f) << "mode " << mode;
        EXPECT_NEAR(w.calculator.Pitch(), 79.8, 0.01);
        EXPECT_EQ(w.calculator.Aperiodicity(), 1.0f);
        EXPECT_EQ(w.calculator.Quality(), 0.0f);
        EXPECT_EQ(w.calculator.Energy(), 0.0f);
    }
}

TEST_F(PitchEnergy, ToneOf200HzIsFoundInBothModes)
{
    for (zrPitchMode mode : {ZR_PITCH_MODE_TWO_LAGS, ZR_PITCH_MODE_WHOLE_BLOCK}) {
        OneWindow w(mode);
        w.Run(Sine(200.0, 560));
        EXPECT_NEAR(w.calculator.Pitch(), 200.0, 0.5) << "mode " << mode;
        EXPECT_GT(w.calculator.Quality(), 0.95f) << "mode " << mode;
        // The energy divides the lag-0 sum by the window less the lags (358) in both modes: a 0.5 sine's root
        // mean square (0.354) over a sum of 358 or only 202 samples.
        const double expected = mode == ZR_PITCH_MODE_WHOLE_BLOCK ? 0.3536 : 0.3536 * std::sqrt(202.0 / 358.0);
        // In the two-lag mode this comes to 0.3536 * 0.751 = 0.266, so energies of the two modes
        // cannot be compared directly.
        EXPECT_NEAR(w.calculator.Energy(), expected, 0.01) << "mode " << mode;
    }
}

TEST_F(PitchEnergy, FirstMinimumWithinTheThresholdBeatsADeeperOneAtTheDoublePeriod)
{
    // 200 Hz with a faint 100 Hz under it: the difference is smallest at 160 lags, but the dip at 80 lags is within
    // 0.1 of it and comes first.
    std::vector<float> x = Sine(200.0, 560);
    const std::vector<float> sub = Sine(100.0, 560, 0.02);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += sub[i];
    rta_yin_setup* setup = nullptr;
    ASSERT_EQ(rta_yin_setup_new(&setup, 128, &KitTest::CountingAlloc, &KitTest::CountingFree), 1);
    float ac[202];
    float globalAperiodicity = 0.0f;
    float pickedAperiodicity = 0.0f;
    // The two calls differ only in the last argument, the margin allowed above the deepest dip: at
    // 0 only the deepest qualifies, at 0.1 the earlier one does too. Lag 80 means 16000 / 80 = 200
    // Hz, where lag 160 would report 100 Hz, an octave too low.
    const float global = rta_yin(&globalAperiodicity, ac, 202, x.data(), 560, setup, 0.0f);
    const float picked = rta_yin(&pickedAperiodicity, ac, 202, x.data(), 560, setup, 0.1f);
    rta_yin_setup_delete(setup, &KitTest::CountingFree);
    EXPECT_NEAR(global, 160.0f, 0.5f) << "the deepest minimum is at the double period";
    EXPECT_NEAR(picked, 80.0f, 0.5f);
    EXPECT_GT(pickedAperiodicity, globalAperiodicity);
    EXPECT_LT(pickedAperiodicity, globalAperiodicity + 0.1f);

    OneWindow w(ZR_PITCH_MODE_WHOLE_BLOCK);
    w.Run(x);
    EXPECT_NEAR(w.calculator.Pitch(), 200.0, 1.0);
    EXPECT_EQ(w.calculator.Aperiodicity(), pickedAperiodicity);
}

TEST_F(PitchEnergy, ToneBelowTheSearchedRangeStaysWithinTheLags)
{
    OneWindow w(ZR_PITCH_MODE_WHOLE_BLOCK);
    w.Run(Sine(60.0, 560));
    // The true period (266.7 lags) is out of reach: whatever comes back is a lag below 201.
    EXPECT_GE(w.calculator.Pitch(), 16000.0f / 201.0f);
}

TEST_F(PitchEnergy, WindowShorterThanTheModeReadsLeavesTheValues)
{
    VectorSource source(300, 16000);
    PitchCalculator calculator(source, ZR_PITCH_MODE_TWO_LAGS); // wants 404 samples
    source.SetSignal(Sine(200.0, 300));
    source.StartAutoSampling();
    source.DoOnFrame();
    // Nothing was computed before, so the values left alone are the initial zeros, not the 79.8 Hz
    // of a silent window that was read.
    EXPECT_EQ(calculator.Pitch(), 0.0f);
    EXPECT_EQ(calculator.Energy(), 0.0f);
}

TEST_F(PitchEnergy, UnrolledCorrelationIsBitForBitThePlainSum)
{
    PitchSignals::Noise noise(7);
    std::vector<float> x(700), y(700);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<float>(noise.Gaussian());
        y[i] = static_cast<float>(noise.Gaussian());
    }
    struct Case
    {
        unsigned L, W;
    };
    // The small sizes leave odd remainders for an unrolled loop, and a W of 0 must give zeros. The
    // last two are the sums of both modes over a 560-sample window, 358 being 560 - 202.
    for (const Case& c : {Case{1, 13}, Case{7, 0}, Case{8, 1}, Case{9, 17}, Case{202, 202}, Case{202, 358}}) {
        std::vector<float> ac(c.L, -1.0f);
        rta_correlation_fast(ac.data(), c.L, x.data(), y.data(), c.W);
        for (unsigned k = 0; k < c.L; ++k) {
            float plain = 0.0f;
            for (unsigned i = 0; i < c.W; ++i)
                plain += x[k + i] * y[i];
            // Float addition is not associative: equal bits need the products of a lag added in
            // the same order as in the loop above, and partial sums could round differently.
            ASSERT_EQ(Bits(ac[k]), Bits(plain)) << "L " << c.L << " W " << c.W << " k " << k;
        }
    }
}

TEST_F(PitchEnergy, UnbiasedCorrelationDividesByTheOverlap)
{
    const float x[] = {1.0f, 2.0f, 3.0f};
    float ac[5];
    std::fill(std::begin(ac), std::end(ac), -1.0f);
    rta_correlation_unbiased(ac, 5, x, x, 3);
    // Lag 0 sums 1 + 4 + 9 over three pairs, lag 1 sums 2 * 1 + 3 * 2 over two, lag 2 has the
    // single product 3 * 1.
    EXPECT_EQ(ac[0], 14.0f / 3.0f);
    EXPECT_EQ(ac[1], 8.0f / 2.0f);
    EXPECT_EQ(ac[2], 3.0f);
    EXPECT_EQ(ac[3], 0.0f) << "no pair of samples that far apart";
    EXPECT_EQ(ac[4], 0.0f);
}

TEST_F(PitchEnergy, YinSetUpGivesEverythingBackWhenAClaimFails)
{
    // A made-up non-null value, so that nullptr afterwards shows the routine cleared the pointer
    // itself.
    rta_yin_setup* setup = reinterpret_cast<rta_yin_setup*>(0x1);
    KitTest::Hooks().failNext = true;
    EXPECT_EQ(rta_yin_setup_new(&setup, 128, &KitTest::CountingAlloc, &KitTest::CountingFree), 0);
    EXPECT_EQ(setup, nullptr);

    // The set-up is claimed, the minima list is not: the set-up goes back.
    static int s_Calls;
    // The allocator is passed as a plain function pointer and cannot carry state, hence the static
    // counter.
    struct SecondFails
    {
        static void* Alloc(uint32_t size, uint32_t alignment)
        {
            return ++s_Calls == 2 ? nullptr : KitTest::CountingAlloc(size, alignment);
        }
    };
    s_Calls = 0;
    setup = reinterpret_cast<rta_yin_setup*>(0x1);
    EXPECT_EQ(rta_yin_setup_new(&setup, 128, &SecondFails::Alloc, &KitTest::CountingFree), 0);
    EXPECT_EQ(setup, nullptr);
    EXPECT_EQ(KitTest::Outstanding(), 0u);

    ASSERT_EQ(rta_yin_setup_new(&setup, 128, &KitTest::CountingAlloc, &KitTest::CountingFree), 1);
    EXPECT_EQ(setup->minima_capacity, 128u);
    EXPECT_EQ(KitTest::Hooks().lastAlignment, 8u) << "the minima list is claimed 8-aligned";
    EXPECT_EQ(KitTest::Hooks().lastSize, 128u * 8u);
    rta_yin_setup_delete(setup, &KitTest::CountingFree);
}

TEST_F(PitchEnergy, CalculatorFollowsTheAdapterWindows)
{
    VectorSource source(160, 16000);
    PushBufferAdapter adapter(source, 560, 512);
    PitchCalculator pitch(adapter, ZR_PITCH_MODE_WHOLE_BLOCK);
    BlockRecorder after(adapter); // told after the calculator
    std::vector<float> pitches;
    after.onUpdate = [&] { pitches.push_back(pitch.Pitch()); };

    std::vector<float> signal = Sine(200.0, 1600);
    const std::vector<float> second = Sine(400.0, 1600);
    signal.insert(signal.end(), second.begin(), second.end());
    source.SetSignal(signal);
    source.StartAutoSampling();
    for (int i = 0; i < 20; ++i)
        source.DoOnFrame();

    // 3200 samples hold six windows, the last starting at 5 * 512 = 2560 and ending at 3119.
    // Window 0 lies wholly in the 200 Hz half and window 5 in the 400 Hz half; window 3 straddles
    // the change at 1600.
    ASSERT_GE(pitches.size(), 6u);
    EXPECT_NEAR(pitches[0], 200.0, 0.5);
    EXPECT_NEAR(pitches[5], 400.0, 1.0);
    EXPECT_EQ(pitch.AcqDate(), adapter.AcqDate());

    const float last = pitch.Pitch();
    pitch.SetEnabled(false);
    source.SetSignal(Sine(300.0, 3200));
    for (int i = 0; i < 20; ++i)
        source.DoOnFrame();
    EXPECT_EQ(pitch.Pitch(), last) << "switched off, the calculator keeps its last values";
}

TEST_F(PitchEnergy, EnergyIsTheMeanSquareAndTheFirstPeakWins)
{
    VectorSource source(4, 16000);
    EnergyCalculator energy(source);
    source.SetSignal({0.5f, -0.5f, 0.25f, 0.0f, 0.1f, -0.3f, 0.3f, -0.2f});
    source.StartAutoSampling();

    source.DoOnFrame();
    // (0.25 + 0.25 + 0.0625) / 4, exact in binary. No root is taken here, unlike in the pitch
    // calculator's energy.
    EXPECT_EQ(energy.Energy(), 0.140625f);
    EXPECT_EQ(energy.MaxValue(), 0.5f);
    EXPECT_EQ(energy.MaxIndex(), 0u);

    source.DoOnFrame();
    EXPECT_NEAR(energy.Energy(), (0.01 + 0.09 + 0.09 + 0.04) / 4, 1e-7);
    // The peak is a magnitude: the sample at index 1 is -0.3, and the index counts from the start
    // of the block.
    EXPECT_EQ(energy.MaxValue(), 0.3f);
    EXPECT_EQ(energy.MaxIndex(), 1u);
    EXPECT_EQ(energy.AcqDate(), source.AcqDate());
}

} // namespace PitchEnergyTests
