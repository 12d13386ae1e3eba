/*
 * Converts between hertz, MIDI notes and cents, with whole cents as the middle unit, so a trip
 * between hertz and MIDI is rounded to a cent on the way.
 */
#include "voicekit/foundation/PitchUnits.h"

#include "voicekit/foundation/KitNumbers.h"

#include <cmath>

namespace Tivrel::Foundation
{

namespace
{
constexpr float kCentsPerLn = 1731.234f;    // 1200 / ln 2
constexpr float kLnPerCent = 0.00057762268f; // ln 2 / 1200
constexpr int32_t kMidiZeroCents = 3637;
} // namespace

int32_t Freq2Cent(float frequency)
{
    const float ln = std::log(frequency);
    // The added half makes truncation round to the nearest cent for frequencies above 1 Hz. For
    // 440 Hz, 10537.63 + 0.5 truncates to 10538, which Cent2Midi turns into 69.01.
    return TruncateToInt32(std::fmaf(kCentsPerLn, ln, 0.5f));
}

float Cent2Freq(int32_t cents)
{
    return std::exp(static_cast<float>(cents) * kLnPerCent);
}

int32_t Midi2Cent(float midi)
{
    const float cents = std::fmaf(100.0f, midi, static_cast<float>(kMidiZeroCents));
    return TruncateToInt32(cents + 0.5f);
}

float Cent2Midi(int32_t cents)
{
    // 32-bit wrapping subtraction, as the console did; no cents value in use comes near the ends.
    const int32_t fromMidiZero = static_cast<int32_t>(static_cast<uint32_t>(cents) - static_cast<uint32_t>(kMidiZeroCents));
    return static_cast<float>(fromMidiZero) / 100.0f;
}

float Freq2Midi(float frequency)
{
    return Cent2Midi(Freq2Cent(frequency));
}

float Midi2Freq(float midi)
{
    return Cent2Freq(Midi2Cent(midi));
}

} // namespace Tivrel::Foundation
