// The DSP units under the voice effects: delay lines, the oscillator and the four effect units.
#include "voicekit/signal/stk/Chorus.h"
#include "voicekit/signal/stk/Delay.h"
#include "voicekit/signal/stk/DelayL.h"
#include "voicekit/signal/stk/Echo.h"
#include "voicekit/signal/stk/JCRev.h"
#include "voicekit/signal/stk/PitShift.h"
#include "voicekit/signal/stk/SineWave.h"

#include "tests/voicekit/foundation/KitTestHooks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace DspUnitsTests
{

// The units share one global rate; every test starts from the units' own default.
class DspUnits : public KitTest::KitFixture
{
  protected:
    void SetUp() override
    {
        KitFixture::SetUp();
        stk::Stk::setSampleRate(44100.0f);
    }
    // The rate is static and several tests leave it at 16000, so it is put back for whatever runs
    // next in the same process.
    void TearDown() override
    {
        stk::Stk::setSampleRate(44100.0f);
        KitFixture::TearDown();
    }
};

// Feeds a single 1 followed by n - 1 zeros, so the index of a non-zero output is the delay in
// samples. The unit is taken by reference and keeps its state, which lets a test read lastOut()
// afterwards.
template <class Unit> std::vector<float> Impulse(Unit& unit, int n)
{
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
        out.push_back(unit.tick(i == 0 ? 1.0f : 0.0f));
    return out;
}

TEST_F(DspUnits, SampleRateTakesOnlyPositiveChanges)
{
    // A rate of zero or below is dropped and the earlier value stays, which is why both rejected
    // calls still read back 44100.
    stk::Stk::setSampleRate(0.0f);
    EXPECT_EQ(stk::Stk::sampleRate(), 44100.0f);
    stk::Stk::setSampleRate(-1.0f);
    EXPECT_EQ(stk::Stk::sampleRate(), 44100.0f);
    stk::Stk::setSampleRate(16000.0f);
    EXPECT_EQ(stk::Stk::sampleRate(), 16000.0f);
}

TEST_F(DspUnits, IntegerDelayLine)
{
    stk::Delay zero(0, 4095);
    EXPECT_EQ(zero.tick(1.0f), 1.0f) << "a delay of 0 gives the sample just written";

    stk::Delay three(3, 15);
    EXPECT_EQ(Impulse(three, 5), (std::vector<float>{0, 0, 0, 1, 0}));
    EXPECT_EQ(three.lastOut(), 0.0f);

    stk::Delay clamped(0, 15);
    clamped.setDelay(40);
    EXPECT_EQ(clamped.getDelay(), 15u) << "clamped to the ring size - 1";
    // An impulse delayed by 15 comes out at index 15, so at least 16 ticks are needed to see it.
    EXPECT_EQ(Impulse(clamped, 17)[15], 1.0f);

    stk::Delay grown(10, 15);
    grown.setMaximumDelay(5); // below the ring: ignored
    grown.setDelay(15);
    EXPECT_EQ(grown.getDelay(), 15u);
    // Growing the ring lifts the limit: 60 would have been cut to 15 before this call, and is now
    // taken as it is.
    grown.setMaximumDelay(100);
    grown.clear();
    grown.setDelay(60);
    EXPECT_EQ(grown.getDelay(), 60u);
    EXPECT_EQ(Impulse(grown, 61)[60], 1.0f);
}

TEST_F(DspUnits, InterpolatingDelayLine)
{
    stk::DelayL line(0.0f, 4095);
    line.setDelay(2.5f);
    // A delay of 2.5 lies midway between samples 2 and 3, so the impulse is shared between them
    // with a weight of 0.5 each.
    EXPECT_EQ(Impulse(line, 5), (std::vector<float>{0.0f, 0.0f, 0.5f, 0.5f, 0.0f}));

    stk::DelayL negative(3.0f, 15);
    // A negative delay becomes 0, and at 0 a tick returns the sample it has just written.
    negative.setDelay(-2.0f);
    EXPECT_EQ(negative.getDelay(), 0.0f);
    EXPECT_EQ(negative.tick(0.75f), 0.75f);

    stk::DelayL tooLong(0.0f, 15);
    tooLong.setDelay(30.0f);
    EXPECT_EQ(tooLong.getDelay(), 15.0f);
    const std::vector<float> out = Impulse(tooLong, 17);
    EXPECT_EQ(out[15], 1.0f);
    EXPECT_EQ(out[16], 0.0f) << "the read position after the write index has no fractional part";
}

TEST_F(DspUnits, SineOscillatorFollowsTheRate)
{
    // The rate has to be in place before setFrequency turns Hz into a step: 1000 / 16000 is a
    // sixteenth of a cycle per tick, so 64 ticks cover four full periods.
    stk::Stk::setSampleRate(16000.0f);
    stk::SineWave sine;
    sine.setFrequency(1000.0f);
    for (int i = 0; i < 64; ++i)
        ASSERT_NEAR(sine.tick(), std::sin(2.0 * 3.14159265358979 * 1000.0 * i / 16000.0), 1e-5) << i;

    stk::SineWave slow;
    // The rate here is in table entries per tick. The first tick returns entry 0, the second reads
    // position 0.5, the mean of sin(0) and sin(2 pi / 2048).
    slow.setRate(0.5f);
    slow.tick();
    EXPECT_NEAR(slow.tick(), (std::sin(6.2831855f / 2048.0f) * 0.5f), 1e-7) << "halfway between two table entries";
}

TEST_F(DspUnits, EchoMixesTheDelayedInput)
{
    // Even a requested maximum of 0 leaves a usable line, with room for 10 and a starting delay of
    // 5.
    stk::Echo tiny(0);
    EXPECT_EQ(tiny.getMaximumDelay(), 10u);
    EXPECT_EQ(tiny.getDelay(), 5u);

    stk::Echo echo(16000);
    echo.setDelay(20000);
    EXPECT_EQ(echo.getDelay(), 16000u) << "clamped to the maximum";
    echo.setDelay(4);
    // With the mix left at its default, half of the impulse is heard at once and the other half
    // four samples later.
    EXPECT_EQ(Impulse(echo, 6), (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f}));
}

TEST_F(DspUnits, EffectMixIsClamped)
{
    stk::Echo echo(100);
    echo.setEffectMix(1.5f);
    EXPECT_EQ(echo.getEffectMix(), 1.0f);
    echo.setEffectMix(-0.5f);
    EXPECT_EQ(echo.getEffectMix(), 0.0f);
    echo.setEffectMix(0.25f);
    EXPECT_EQ(echo.getEffectMix(), 0.25f);
}

TEST_F(DspUnits, PrimeTest)
{
    for (uint32_t n : {2u, 3u, 5u, 17u, 647u, 2137u})
        EXPECT_TRUE(stk::Effect::isPrime(n)) << n;
    // The squares 9 and 25 need the divisor test to include the square root itself; 645 and 1777 *
    // 3 are odd composites.
    for (uint32_t n : {4u, 9u, 25u, 645u, 1777u * 3u})
        EXPECT_FALSE(stk::Effect::isPrime(n)) << n;
}

TEST_F(DspUnits, ReverbLinesArePrimesScaledToTheRate)
{
    struct Case
    {
        float rate;
        uint32_t lengths[9]; // combs, all-passes, outputs
    };
    const Case cases[] = {
        {44100.0f, {1777, 1847, 1993, 2137, 389, 127, 43, 211, 179}},
        {16000.0f, {647, 673, 727, 787, 149, 47, 17, 79, 67}},
    };
    for (const Case& c : cases) {
        stk::Stk::setSampleRate(c.rate);
        // The line lengths follow the rate in force at construction. At 16000 the first comb is
        // 1777 * 16000 / 44100, about 644.7, raised to the next prime, 647.
        stk::JCRev reverb(2.0f);
        for (uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(reverb.getCombLength(i), c.lengths[i]) << c.rate << " comb " << i;
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(reverb.getAllpassLength(i), c.lengths[4 + i]) << c.rate << " all-pass " << i;
        EXPECT_EQ(reverb.getOutputLength(0), c.lengths[7]);
        EXPECT_EQ(reverb.getOutputLength(1), c.lengths[8]);
        // Each comb loses 60 dB over T60 seconds.
        EXPECT_NEAR(reverb.getCombCoefficient(0), std::pow(10.0, -3.0 * c.lengths[0] / (2.0 * c.rate)), 1e-6);

        // The dry share comes through at once; the wet part first after an all-pass and output delay.
        EXPECT_NEAR(reverb.tick(1.0f, 0), 0.7f, 1e-6);
        // lastOut(1) reads the second channel of the same tick; another tick would move the lines
        // on.
        EXPECT_NEAR(reverb.lastOut(1), 0.7f, 1e-6);
    }
}

TEST_F(DspUnits, ChorusVoicesSitAtTheirBaseDelays)
{
    stk::Stk::setSampleRate(16000.0f);
    stk::Chorus chorus(200.0f);
    chorus.setModDepth(0.0f); // no swing: voice 0 at 141.4 samples, voice 1 at 100
    std::vector<float> left, right;
    for (int i = 0; i < 150; ++i) {
        left.push_back(chorus.tick(i == 0 ? 1.0f : 0.0f, 0));
        // One tick computes both channels, so the right one is read back with lastOut and the
        // input goes in only once per sample.
        right.push_back(chorus.lastOut(1));
    }
    EXPECT_EQ(left[0], 0.5f) << "half dry";
    EXPECT_EQ(right[100], 0.5f);
    EXPECT_NEAR(left[141] + left[142], 0.5f, 1e-4) << "the wet half split between two neighbours (the read position is a float near 4096)";
    // At 141.4 samples the read position is 0.4 past sample 141, so that sample gets 0.6 of the
    // wet half, about 0.3, and sample 142 the rest.
    EXPECT_NEAR(left[141], 0.5f * 0.6f, 1e-3);
}

TEST_F(DspUnits, PitchShifterSweepsItsDelays)
{
    stk::PitShift shifter;
    EXPECT_EQ(shifter.getDelay(0), 12.0f);
    // The two delays stay 356 apart, half of the 712 range, so they do not wrap at the same tick.
    EXPECT_EQ(shifter.getDelay(1), 368.0f);

    shifter.setShift(2.0f); // rate -1: one sample shorter per tick
    shifter.tick(0.0f);
    EXPECT_EQ(shifter.getDelay(0), 723.0f) << "11 wraps up by 712";
    // The second delay is derived from the first: 723 + 356 is past the range, so 712 is taken
    // off, leaving 367, one less than the 368 it started from.
    EXPECT_EQ(shifter.getDelay(1), 723.0f + 356.0f - 712.0f);
    shifter.tick(0.0f);
    EXPECT_EQ(shifter.getDelay(0), 722.0f);

    shifter.setShift(1.0f);
    shifter.tick(0.0f);
    EXPECT_EQ(shifter.getDelay(0), 368.0f) << "no shift: parked in the middle";
    shifter.tick(0.0f);
    EXPECT_EQ(shifter.getDelay(0), 368.0f);
}

TEST_F(DspUnits, UnitsGiveTheirBuffersBack)
{
    {
        // The units live in an inner scope so that their destructors have run before the
        // outstanding count is compared with zero.
        stk::Stk::setSampleRate(16000.0f);
        stk::JCRev reverb(1.0f);
        stk::Chorus chorus(200.0f);
        stk::PitShift shifter;
        stk::Echo echo(16000);
        EXPECT_GT(KitTest::Outstanding(), 20u) << "their buffers come from the kit's hooks";
    }
    EXPECT_EQ(KitTest::Outstanding(), 0u);
}

} // namespace DspUnitsTests
