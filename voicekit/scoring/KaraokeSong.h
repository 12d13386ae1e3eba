// One song as the scoring kit sees it: the song's annotation file read from a ".trla" text held in memory, its
// start and end, an offset applied once to every layer, and the score multipliers the pre-processor computes
// per note layer. The caller owns the song and deletes it once the engine no longer uses it.
#pragma once

#include "voicekit/annotation/AnnotationFile.h"
#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/foundation/TivDate.h"
#include "voicekit/foundation/TivString.h"
#include "voicekit/scoring/AnnotationIterator.h"

#include <cstdint>
#include <vector>

namespace Tivrel::VoiceMelodyScoring
{

using AnnotationLibrary::AnnotationFile;
using Foundation::TivDate;
using Foundation::TivString;

class KaraokeSong
{
  public:
    // The two multipliers of one note layer: points per golden weight x second of its sung and its rap notes.
    struct ScoreMultiplier
    {
        TivString sLayerName;
        float fScoreMultiplierPitch = 0.0f;
        float fScoreMultiplierRap = 0.0f;
    };

    // Reads the text as the kit's annotation format, checks its note layers, then shifts every layer by offset
    // seconds (later when positive). A text that cannot be read gives a song without layers; a song that fails
    // the check stays as read (the players refuse its note layers). The buffer is not kept.
    KaraokeSong(const uint8_t* buffer, uint32_t length, float offset);
    KaraokeSong(const KaraokeSong&) = delete;
    KaraokeSong& operator=(const KaraokeSong&) = delete;
    ~KaraokeSong();

    // Null only when the file could not be claimed.
    AnnotationFile* GetAnnotationFile() const { return m_pAnnotationFile; }

    // An iterator on the named layer at the date; the null iterator when the song has no such layer.
    AnnotationIterator GetAnnotationAtTime(const TivString& layerName, const TivDate& date) const;
    TivDate GetSongStart() const { return m_oSongStart; }
    TivDate GetSongEnd() const { return m_oSongEnd; }
    float GetOffset() const { return m_fOffset; }
    bool LayerExists(const TivString& name) const;

    // The note layers' conventions: each layer whose name holds "notes" (its "_golden" and "_rap" companions
    // aside) is an interval layer of "UINT8"; one holding a 0 (a rap note) has a "_rap" companion of that kind;
    // a "_golden" companion, when present, is of that kind too. A null file passes.
    static bool CheckAnnotationFile(const AnnotationFile* file);

    // Shifts every layer; a page layer's first page then starts at zero (see the source).
    void Offset(float seconds);

    // Sets the named layer's pair, appending one when the song has none of that name.
    void AddScoreMultipliers(const TivString& layerName, float pitch, float rap);
    // The named layer's multiplier; 0.0 when the song has none.
    float GetScoreMultiplierPitch(const TivString& layerName) const;
    float GetScoreMultiplierRap(const TivString& layerName) const;

  private:
    const ScoreMultiplier* FindScoreMultiplier(const TivString& layerName) const;

    AnnotationFile* m_pAnnotationFile = nullptr;
    TivDate m_oSongEnd;
    TivDate m_oSongStart;
    float m_fOffset = 0.0f;
    std::vector<ScoreMultiplier, Foundation::STLAllocator<ScoreMultiplier>> oScoreMultiplierList;
};

} // namespace Tivrel::VoiceMelodyScoring
