// Conversions between the kit's pitch units: hertz, MIDI note number (a float) and whole cents above 1 Hz.
// MIDI note 0 sits at exactly 3637 cents, so MIDI-to-hertz comes out about 0.63 cent low (MIDI 69 is 439.84 Hz).
#pragma once

#include <cstdint>

namespace Tivrel::Foundation
{

int32_t Freq2Cent(float frequency);
float Cent2Freq(int32_t cents);
int32_t Midi2Cent(float midi);
float Cent2Midi(int32_t cents);
float Freq2Midi(float frequency);
float Midi2Freq(float midi);

} // namespace Tivrel::Foundation
