/*
 * Pins the conversions between hertz, MIDI notes and whole cents, where 1 Hz is cent 0 and an
 * octave is 1200.
 */
#include "voicekit/foundation/PitchUnits.h"

#include <gtest/gtest.h>

using namespace Tivrel::Foundation;

TEST(KitPitch, CentsAtTheReferencePoints)
{
    struct FreqCase
    {
        float hz;
        int32_t cents;
    };
    const FreqCase toCents[] = {{440.0f, 10538}, {1.0f, 0}, {0.5f, -1199}, {2.0f, 1200}, {8.1757989f, 3638}};
    // 440 Hz is about 10537.63 cents and rounds to 10538.
    for (const FreqCase& c : toCents)
        EXPECT_EQ(Freq2Cent(c.hz), c.cents) << c.hz;

    struct MidiCase
    {
        float midi;
        int32_t cents;
    };
    const MidiCase midiToCents[] = {{69.0f, 10537}, {69.5f, 10587}, {0.0f, 3637}, {-36.37f, 0}, {60.004f, 9637}};
    // A note is 100 cents above an offset of 3637, so 69 gives 6900 + 3637 = 10537, one less than
    // the direct route from 440 Hz.
    for (const MidiCase& c : midiToCents)
        EXPECT_EQ(Midi2Cent(c.midi), c.cents) << c.midi;

    EXPECT_FLOAT_EQ(Cent2Midi(10538), 69.01f);
    EXPECT_FLOAT_EQ(Cent2Midi(0), -36.37f);
    EXPECT_FLOAT_EQ(Cent2Midi(3637), 0.0f);
    EXPECT_FLOAT_EQ(Cent2Freq(0), 1.0f);
    EXPECT_NEAR(Cent2Freq(1200), 2.0f, 1e-5f);
}

TEST(KitPitch, MidiAndHertzThroughWholeCents)
{
    // Goes through the whole cent: (10538 - 3637) / 100 is 69.01, not 69.
    EXPECT_FLOAT_EQ(Freq2Midi(440.0f), 69.01f);
    EXPECT_NEAR(Midi2Freq(69.0f), 439.84f, 0.01f);
    EXPECT_LT(Midi2Freq(69.0f), 440.0f); // MIDI 0 sits at 3637 cents, about 0.63 cent low
    EXPECT_NEAR(Midi2Freq(0.0f), 8.173f, 0.001f);
    // Quantised to whole cents: a hundredth of a semitone either side of a note reads back exactly.
    EXPECT_FLOAT_EQ(Freq2Midi(Midi2Freq(60.0f)), 60.0f);
    EXPECT_FLOAT_EQ(Freq2Midi(Midi2Freq(72.37f)), 72.37f);
}
