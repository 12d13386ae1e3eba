#include "voicekit/scoring/PreProcessor.h"

#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/scoring/AnnotationIterator.h"
#include "voicekit/scoring/KaraokeSong.h"
#include "voicekit/scoring/ResultCodes.h"

#include <limits>

namespace Tivrel::VoiceMelodyScoring
{

using AnnotationLibrary::AnnotationFile;
using AnnotationLibrary::AnnotationLayer;
using AnnotationLibrary::IntervalLayer;

const TivDate O_ZNE_DURATION = TivDate::FromSeconds(0.03);

namespace
{

// A source layer the walk can read 8-bit values from; anything else under that name is a bad file.
bool HoldsUint8Intervals(const AnnotationLayer* layer)
{
    return layer == nullptr || dynamic_cast<const IntervalLayer<uint8_t>*>(layer) != nullptr;
}

// Adds one element; every element added here starts where the one before ended, so the layer only refuses
// one when its claim failed.
class LayerBuilder
{
  public:
    explicit LayerBuilder(MelodyNoteLayer& layer) : m_oLayer(layer) {}

    void Add(TivDate start, TivDate end, const MelodyNote& note)
    {
        if (end <= start)
            return; // no length: dropped
        const uint32_t before = m_oLayer.GetSize();
        m_oLayer.AddIfPlace(start, end - start, note);
        if (m_oLayer.GetSize() == before)
            m_bFailed = true;
    }
    bool Failed() const { return m_bFailed; }

  private:
    MelodyNoteLayer& m_oLayer;
    bool m_bFailed = false;
};

float Multiplier(float weightedSeconds)
{
    return weightedSeconds != 0.0f ? 1000.0f / weightedSeconds : std::numeric_limits<float>::infinity();
}

} // namespace

uint32_t PreProcessor::PreProcess(KaraokeSong& song, const TivString& track, const TivString& layerName)
{
    const TivDate songStart = song.GetSongStart();
    const TivDate songEnd = song.GetSongEnd();
    AnnotationFile* file = song.GetAnnotationFile();
    if (file == nullptr)
        return VMS_ERR_FILE_BAD_TRLA;

    const TivString goldenName = track + "_golden";
    if (!HoldsUint8Intervals(file->GetLayer(track)) || !HoldsUint8Intervals(file->GetLayer(goldenName)))
        return VMS_ERR_FILE_BAD_TRLA;

    AnnotationIterator noteIt = song.GetAnnotationAtTime(track, songStart);
    AnnotationIterator goldenIt;
    if (song.LayerExists(goldenName)) {
        goldenIt = song.GetAnnotationAtTime(goldenName, songStart);
        if (goldenIt.IsNull())
            return VMS_ERR_FILE_UNKNOWN_LAYER;
    }
    if (noteIt.IsNull())
        return VMS_ERR_FILE_UNKNOWN_LAYER;

    MelodyNoteLayer* layer = ZR_NEW(MelodyNoteLayer, layerName, TivString(""), TivString(""));
    if (layer == nullptr)
        return VMS_ERR_NO_MEM;
    LayerBuilder builder(*layer);

    TivDate prevEnd = songStart;
    bool first = true;
    uint8_t pitch = 0;
    // A note that ends after the song ends the walk: it and all later notes are left to the tail filler.
    while (!noteIt.IsNull() && noteIt.GetEndTime() <= songEnd) {
        const TivDate s = noteIt.GetStartTime();
        const TivDate e = noteIt.GetEndTime();
        pitch = *noteIt.GetValueAs<uint8_t>();

        // The first gap (normally the lead-in) is always a filler, whatever its length; later ones are silences
        // unless too short to score. A filler carries the pitch of the note after it.
        if (s != prevEnd) {
            if (first || s - prevEnd <= O_ZNE_DURATION) {
                builder.Add(prevEnd, s, MelodyNote(pitch, E_NOT_EVALUATED, prevEnd, s));
                first = false;
            } else {
                builder.Add(prevEnd, s, MelodyNote(0, E_SILENCE, prevEnd, s));
            }
        }

        // The golden layer is matched in order: its current interval serves only a note starting exactly where
        // it starts, and moves on only when used, so one that matches no note start ends all golden weights.
        if (e - s <= O_ZNE_DURATION) {
            builder.Add(s, e, MelodyNote(pitch, E_NOT_EVALUATED, s, e));
        } else if (!goldenIt.IsNull() && goldenIt.GetStartTime() == s && goldenIt.GetEndTime() <= songEnd) {
            builder.Add(s, e, MelodyNote(pitch, E_NOTE, s, e, *goldenIt.GetValueAs<uint8_t>()));
            if (goldenIt.HasNext())
                goldenIt.Next();
        } else if (pitch != 0) {
            builder.Add(s, e, MelodyNote(pitch, E_NOTE, s, e));
        } else {
            builder.Add(s, e, MelodyNote(0, E_RAP, s, e));
        }

        prevEnd = e;
        noteIt.Next();
    }
    if (prevEnd != songEnd)
        builder.Add(prevEnd, songEnd, MelodyNote(pitch, E_NOT_EVALUATED, prevEnd, songEnd));

    if (builder.Failed()) {
        Foundation::ZR_DELETE(layer);
        return VMS_ERR_NO_MEM;
    }

    ComputeScoreMultipliers(song, track, *layer);
    // Replaced only now: the walk above may have read the very layers of that name.
    while (file->GetLayer(layerName) != nullptr)
        file->EraseLayer(layerName);
    file->AddLayer(layer);
    return VMS_OK;
}

void PreProcessor::ComputeScoreMultipliers(KaraokeSong& song, const TivString& track, MelodyNoteLayer& layer)
{
    const TivDate songStart = song.GetSongStart();
    const TivDate songEnd = song.GetSongEnd();
    float pitchSum = 0.0f;
    float rapSum = 0.0f;
    bool inSong = false;
    for (auto it = layer.Begin(); it != layer.End(); ++it) {
        const MelodyNote& note = (*it)->GetValue();
        if (note.GetStartTime() < songStart || note.GetEndTime() > songEnd)
            continue;
        inSong = true;
        const float weighted = static_cast<float>(note.GetGoldenWeight()) * note.GetNoteDuration().GetSecondsAsFloat();
        if (note.GetNoteType() == E_NOTE)
            pitchSum += weighted;
        else if (note.GetNoteType() == E_RAP)
            rapSum += weighted;
    }
    if (inSong)
        song.AddScoreMultipliers(track, Multiplier(pitchSum), Multiplier(rapSum));
}

} // namespace Tivrel::VoiceMelodyScoring
