// Host implementation of the console's articulation library: a sound is a voice with a list of articulators that
// set its level and placement each frame (AXARTServiceSounds, from the frame callback), instead of a mixer channel.
//
// The host's model: a 3D articulator places the voice by its horizontal angle (radians; pi straight ahead, then
// clockwise seen from above: 1.5 pi to the right, 2 pi behind, 2.5 pi to the left) as pan (the sine) and span
// (the cosine) under the mixer library's sound mode, and attenuates it by distance: 1 / distance beyond 1 unit
// (-200 * log10(distance) tenths of a decibel), nothing within it; the distance is first divided by the distance
// scale (1 until set). The vertical angle, the closing speed and the Doppler scale are kept but change nothing (no
// elevation filter, no Doppler shift). A volume articulator adds its attenuation (tenths of a
// decibel, shifted left by 16). A sound without articulators plays at full level, centred, in front.
//
// Articulators and sounds belong to the caller and must stay where they are while added. A sound whose voice has
// been freed or taken by another acquirer since AXARTInitSound is left alone, so it never sets the levels of a voice
// that now belongs to someone else.
#pragma once

#include "Platform/AX/AX.h"

#include <cstdint>

constexpr uint32_t AXART_TYPE_3D = 1;
constexpr uint32_t AXART_TYPE_VOLUME = 2;
// Sounds that can be added at once.
constexpr uint32_t AXART_MAX_SOUNDS = 2 * AX_MAX_VOICES;

struct AXART_ART
{
    AXART_ART* next;
    uint32_t type; // AXART_TYPE_*
};

struct AXART_3D
{
    AXART_ART art;
    float hAngle; // radians
    float vAngle; // radians; kept only
    float dist;
    float closingSpeed; // kept only
    uint32_t update;    // set by the caller after a change; cleared when serviced
};

struct AXART_VOLUME
{
    AXART_ART art;
    int32_t attenuation; // tenths of a decibel << 16
};

struct AXART_SOUND
{
    AXVPB* axvpb; // null: the sound plays nothing
    uint32_t sampleRate;
    AXART_ART* articulators;
    uint32_t voiceGeneration; // of the voice at AXARTInitSound
};

void AXARTInitSound(AXART_SOUND* sound, AXVPB* voice, uint32_t sampleRate);
// Full level, straight ahead, at distance 0.
void AXARTInitArt3D(AXART_3D* articulator);
// No attenuation.
void AXARTInitArtVolume(AXART_VOLUME* articulator);
// Appends the articulator to the sound's list (once: adding it again changes nothing).
void AXARTAddArticulator(AXART_SOUND* sound, AXART_ART* articulator);
// The sound is serviced from now on (once: adding it again changes nothing). False when AXART_MAX_SOUNDS are added.
bool AXARTAddSound(AXART_SOUND* sound);
void AXARTRemoveSound(AXART_SOUND* sound);
// Sets the level and placement of every added sound's voice.
void AXARTServiceSounds();
// Distances of 3D articulators count in units of this many (a scale that is not a positive number is ignored).
void AXARTSet3DDistanceScale(float scale);
// Kept only.
void AXARTSet3DDopplerScale(float scale);

// ---- Host only -------------------------------------------------------------------------------------------------
// Removes every sound; the scales go back to 1.
void AXARTHost_Quit();
float AXARTHost_Get3DDistanceScale();
float AXARTHost_Get3DDopplerScale();
