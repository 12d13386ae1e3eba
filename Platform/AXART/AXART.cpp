/*
 * Keeps a table of caller-owned sounds and, on each service pass, folds a sound's chain of
 * articulators into one level, pan and span, which become the gains of its voice. A sound is first
 * initialised with its voice, then given articulators and added to the table. A pass reads the
 * articulators afresh, so later changes to them need no further call. The table and the scales are
 * shared, so they are touched with interrupts off.
 */
#include "Platform/AXART/AXART.h"

#include "Platform/AX/AXHost.h"
#include "Platform/MIX/MIX.h"
#include "Platform/OS/OSThread.h"

#include <cmath>

namespace
{
AXART_SOUND* s_pSounds[AXART_MAX_SOUNDS];
uint32_t s_SoundCount = 0;
float s_DistanceScale = 1.0f;
float s_DopplerScale = 1.0f;

// Each guard hands back the state it received, so guards can nest and an early return still
// restores it.
class tInterruptsOff
{
  public:
    tInterruptsOff() : m_bEnabled(OSDisableInterrupts()) {}
    ~tInterruptsOff() { OSRestoreInterrupts(m_bEnabled); }
    tInterruptsOff(const tInterruptsOff&) = delete;
    tInterruptsOff& operator=(const tInterruptsOff&) = delete;

  private:
    bool m_bEnabled;
};

int32_t ToPosition(double unit) // -1 .. 1 to 0 .. 127, 0 at 64
{
    // An input of 1 gives 128, one past the range, and is clamped to 127; -1 gives exactly 0.
    const long position = std::lround(64.0 + 64.0 * unit);
    return static_cast<int32_t>(position < 0 ? 0 : (position > 127 ? 127 : position));
}

void Service(AXART_SOUND& sound)
{
    int32_t level = 0, pan = 64, span = 127;
    int32_t steps = 0;
    // The step limit ends the walk even when the caller's list loops back on itself.
    for (AXART_ART* art = sound.articulators; art && steps < 64; art = art->next, ++steps)
    {
        if (art->type == AXART_TYPE_3D)
        {
            AXART_3D& place = *reinterpret_cast<AXART_3D*>(art);
            // An angle of 1.5 pi leaves pi / 2: the sine 1 gives pan 127 and the cosine 0 gives
            // span 64. A non-finite angle counts as straight ahead.
            const double azimuth = std::isfinite(place.hAngle) ? place.hAngle - std::acos(-1.0) : 0.0;
            pan = ToPosition(std::sin(azimuth));
            span = ToPosition(std::cos(azimuth));
            // With scale 2, a distance of 20 counts as 10 and takes off 200 tenths of a decibel.
            // An infinite or NaN distance silences the sound.
            const double dist = static_cast<double>(place.dist) / s_DistanceScale;
            if (std::isfinite(place.dist) && dist > 1.0)
                level += static_cast<int32_t>(std::lround(-200.0 * std::log10(dist)));
            else if (!std::isfinite(place.dist))
                level = MIX_LEVEL_OFF;
            place.update = 0;
        }
        else if (art->type == AXART_TYPE_VOLUME)
            level += reinterpret_cast<AXART_VOLUME*>(art)->attenuation >> 16;
        // Clamping after each articulator makes their order matter: a positive attenuation that
        // follows a silencing one raises the level again.
        if (level < MIX_LEVEL_OFF)
            level = MIX_LEVEL_OFF;
    }
    AXHostVoiceGains gains = {};
    MIXHost_MainGains(level, pan, span, gains.main);
    AXHost_SetVoiceGains(sound.axvpb, gains);
}
} // namespace

void AXARTInitSound(AXART_SOUND* sound, AXVPB* voice, uint32_t sampleRate)
{
    if (!sound)
        return;
    tInterruptsOff off;
    sound->axvpb = voice;
    sound->sampleRate = sampleRate;
    sound->articulators = nullptr;
    sound->voiceGeneration = AXHost_GetVoiceGeneration(voice);
}

void AXARTInitArt3D(AXART_3D* articulator)
{
    if (!articulator)
        return;
    *articulator = AXART_3D{};
    // The assignment above also clears the link, so initialising an articulator that is already in
    // a list cuts off those behind it.
    articulator->art.type = AXART_TYPE_3D;
    articulator->hAngle = static_cast<float>(std::acos(-1.0));
}

void AXARTInitArtVolume(AXART_VOLUME* articulator)
{
    if (!articulator)
        return;
    *articulator = AXART_VOLUME{};
    articulator->art.type = AXART_TYPE_VOLUME;
}

void AXARTAddArticulator(AXART_SOUND* sound, AXART_ART* articulator)
{
    if (!sound || !articulator)
        return;
    tInterruptsOff off;
    AXART_ART** link = &sound->articulators;
    // Ends at the null link to fill, which is the list head for an empty list. The link lives in
    // the articulator, so one articulator can be in only one sound's list at a time.
    for (; *link; link = &(*link)->next)
        if (*link == articulator)
            return;
    articulator->next = nullptr;
    *link = articulator;
}

bool AXARTAddSound(AXART_SOUND* sound)
{
    if (!sound)
        return false;
    tInterruptsOff off;
    for (uint32_t i = 0; i < s_SoundCount; ++i)
        if (s_pSounds[i] == sound)
            return true;
    if (s_SoundCount == AXART_MAX_SOUNDS)
        return false;
    s_pSounds[s_SoundCount++] = sound;
    return true;
}

void AXARTRemoveSound(AXART_SOUND* sound)
{
    tInterruptsOff off;
    for (uint32_t i = 0; i < s_SoundCount; ++i)
        if (s_pSounds[i] == sound)
        {
            // The last sound fills the gap: removing A from A, B, C leaves C, B.
            s_pSounds[i] = s_pSounds[--s_SoundCount];
            return;
        }
}

void AXARTServiceSounds()
{
    tInterruptsOff off;
    for (uint32_t i = 0; i < s_SoundCount; ++i)
    {
        AXART_SOUND& sound = *s_pSounds[i];
        if (sound.axvpb && AXHost_IsVoice(sound.axvpb) &&
            AXHost_GetVoiceGeneration(sound.axvpb) == sound.voiceGeneration)
            Service(sound);
    }
}

void AXARTSet3DDistanceScale(float scale)
{
    // The negated comparison also rejects NaN. Service divides by this scale, so zero must not get
    // in.
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return;
    tInterruptsOff off;
    s_DistanceScale = scale;
}

void AXARTSet3DDopplerScale(float scale)
{
    if (!(scale > 0.0f) || !std::isfinite(scale))
        return;
    tInterruptsOff off;
    s_DopplerScale = scale;
}

void AXARTHost_Quit()
{
    tInterruptsOff off;
    s_SoundCount = 0;
    s_DistanceScale = 1.0f;
    s_DopplerScale = 1.0f;
}

float AXARTHost_Get3DDistanceScale()
{
    tInterruptsOff off;
    return s_DistanceScale;
}

float AXARTHost_Get3DDopplerScale()
{
    tInterruptsOff off;
    return s_DopplerScale;
}
