// Fuzz target for songs: reads the input as a ".trla" song (shifted by an offset the input's length picks),
// checks it, builds a scoring layer for up to two note tracks as players 1 and 2 would, and plays the page and
// song statistics over it with scripted note states. Checks what the pre-processor promises (the layer covers
// the song without a gap; the sung notes' maximum scores add up to about 100,000) and that every claim is
// given back.
#include "voicekit/annotation/AnnotationFile.h"
#include "voicekit/foundation/CRC32.h"
#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/scoring/AnnotationIterator.h"
#include "voicekit/scoring/KaraokeSong.h"
#include "voicekit/scoring/MelodyNote.h"
#include "voicekit/scoring/PreProcessor.h"
#include "voicekit/scoring/ScoreMath.h"
#include "voicekit/scoring/ScoringHost.h"
#include "voicekit/scoring/Statistics.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace Tivrel::VoiceMelodyScoring;
using Tivrel::AnnotationLibrary::AnnotationLayer;
using Tivrel::Foundation::MemoryManager;

int64_t g_iLive = 0;

void* Claim(uint32_t size, uint32_t alignment)
{
    void* p = MemoryManager::DefaultAllocationFunction(size, alignment);
    if (p != nullptr)
        ++g_iLive;
    return p;
}

void Release(void* p)
{
    if (p != nullptr)
        --g_iLive;
    MemoryManager::DefaultFreeFunction(p);
}

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class FuzzHost : public ScoringHost
{
  public:
    KaraokeSong* song = nullptr;
    TivDate now;
    std::string tracks[2];
    uint16_t pageNumber = 1;

    KaraokeSong* GetKaraokeSong() const override { return song; }
    TivDate GetCurrentKaraokeTime() const override { return now; }
    TivString GetMelodyNoteLayerName(uint8_t p) const override
    {
        return TivString(200, "P%d_%s", p, tracks[Index(p)].c_str());
    }
    TivString GetPlayerMidiTrackName(uint8_t p) const override { return TivString(tracks[Index(p)].c_str()); }
    TivString GetPlayerPagesTrackName(uint8_t) const override { return TivString("pages"); }
    uint32_t GetGlobalPitchScore(uint8_t p) override { return 1000u * p; }
    uint32_t GetGlobalRapScore(uint8_t) override { return 0; }
    uint32_t GetGlobalScore(uint8_t p) override { return 1000u * p; }
    uint16_t GetCurrentPageNumber(uint8_t) override { return pageNumber; }
    uint32_t GetPlayerLyricsDetectorState(uint8_t p) override { return p; }

  private:
    static int Index(uint8_t p) { return p == 2 ? 1 : 0; }
};

// The note tracks a player could sing: layers whose names hold "notes", companions and scoring layers aside.
std::vector<std::string> NoteTracks(const KaraokeSong& song)
{
    std::vector<std::string> tracks;
    const auto* file = song.GetAnnotationFile();
    if (file == nullptr)
        return tracks;
    for (auto it = file->Begin(); it != file->End() && tracks.size() < 2; ++it) {
        const TivString name = (*it)->GetName();
        if (name.Find("notes") >= 0 && !name.EndsWith(TivString("_golden")) && !name.EndsWith(TivString("_rap")) &&
            name.GetLength() <= 60)
            tracks.emplace_back(name.GetString());
    }
    return tracks;
}

// The scoring layer covers the song from its start to its end, each element starting where the one before
// ended; it walks back to its first element; its sung notes are worth about 100,000 points in all.
void CheckScoringLayer(KaraokeSong& song, const TivString& track, const TivString& layerName)
{
    AnnotationIterator it = song.GetAnnotationAtTime(layerName, song.GetSongStart());
    Check(!it.IsNull() || song.GetSongEnd() == song.GetSongStart());
    TivDate expected = song.GetSongStart();
    uint32_t count = 0;
    uint32_t sung = 0;
    uint64_t points = 0;
    AnnotationIterator last;
    for (; !it.IsNull(); it.Next()) {
        const MelodyNote* note = it.GetValueAs<MelodyNote>();
        Check(note != nullptr);
        Check(it.GetStartTime() == expected);
        Check(it.GetEndTime() > it.GetStartTime());
        Check(note->GetStatesList().capacity() <= MelodyNote::kMaxFrames);
        expected = it.GetEndTime();
        points += note->GetMaxScore(song, track);
        sung += note->IsPitchNote() && note->GetGoldenWeight() != 0 ? 1 : 0;
        ++count;
        last = it;
    }
    Check(expected == song.GetSongEnd());
    Check(count == (last.IsNull() ? 0 : last.GetLayer()->GetSize()));
    if (sung != 0)
        Check(std::llabs(static_cast<long long>(points) - 100000) <= static_cast<long long>(count) + 100);
    for (uint32_t steps = 0; !last.IsNull() && steps < count; ++steps)
        last.Previous();
    Check(last.IsNull());

    const float pitch = song.GetScoreMultiplierPitch(track);
    const float rap = song.GetScoreMultiplierRap(track);
    (void)MixGlobalScore(pitch, rap, 90000, 50000);
    (void)MixGlobalScoreTruncated(pitch, rap, 90000, 50000);
}

// Scripts every sung note with a run of states and pitches that the input's bytes choose.
void ScriptNotes(KaraokeSong& song, const TivString& layerName, const uint8_t* data, size_t size)
{
    size_t i = 0;
    for (AnnotationIterator it = song.GetAnnotationAtTime(layerName, song.GetSongStart()); !it.IsNull(); it.Next()) {
        MelodyNote* note = it.GetValueAs<MelodyNote>();
        const uint8_t b = size != 0 ? data[i++ % size] : 0;
        for (int frame = 0; frame < 1 + b % 24; ++frame) {
            note->PushState(static_cast<vmsScoringState>((b + frame) % 5));
            note->PushSungNote(static_cast<float>(note->GetMidiPitch()) + static_cast<float>(b % 13) / 4.0f - 1.5f);
            note->PushGraphicalState(static_cast<vmsGraphicalState>((b + frame) % 4));
        }
    }
}

// Plays the statistics of one player over the song, following its pages as the engine does.
void PlayStatistics(FuzzHost& host, KaraokeSong& song, uint8_t player)
{
    std::vector<PageStats> pages(1);
    AnnotationIterator page = song.GetAnnotationAtTime(TivString("pages"), song.GetSongStart());
    for (AnnotationIterator it = page; !it.IsNull() && pages.size() < 1024; it.Next())
        pages.emplace_back();
    SongStats stats;
    host.pageNumber = 1;
    const double end = song.GetSongEnd().GetSecondsAsFloat() + 1.0;
    const int frames = 240;
    for (int frame = 0; frame <= frames; ++frame) {
        host.now = TivDate::FromSeconds(end * frame / frames);
        if (!page.IsNull() && page.GetEndTime() < host.now && page.HasNext() && host.pageNumber < pages.size()) {
            page.Next();
            ++host.pageNumber;
        }
        const TivString* label = page.GetValueAs<TivString>();
        ComputeStatistics(pages[host.pageNumber - 1], stats, static_cast<uint8_t>(player - 1), host,
                          label != nullptr && *label == "L" ? 1 : 0);
        Check(stats.iNumberOfPerfectNotes + stats.iNumberOfZeroNotes <=
              stats.iNumberOfSingingNotesElapsed + stats.iNumberOfRapNotesElapsed);
        Check(!std::isnan(stats.fAverageDistanceFromPerfectPitch));
    }
}

// Walks every layer of the file a few steps both ways from a few dates.
void WalkLayers(const KaraokeSong& song)
{
    const auto* file = song.GetAnnotationFile();
    if (file == nullptr)
        return;
    const TivDate dates[] = {TivDate::ZeroTime, TivDate(1, 0), song.GetSongEnd()};
    for (auto layer = file->Begin(); layer != file->End(); ++layer) {
        for (const TivDate& date : dates) {
            AnnotationIterator it(*layer, date);
            AnnotationIterator back = it;
            for (int step = 0; step < 8 && !it.IsNull(); ++step) {
                Check(it.GetValue() != nullptr);
                Check(!(it.GetEndTime() < it.GetStartTime()));
                it.Next();
            }
            for (int step = 0; step < 8 && !back.IsNull(); ++step)
                back.Previous();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_bReady =
        (Tivrel::Foundation::CRC32::GenerateTab(), MemoryManager::Init(&Claim, &Release), true);
    (void)s_bReady;
    if (size > UINT32_MAX)
        return 0;
    static const float kOffsets[] = {0.0f, 1.5f, -0.75f};
    {
        KaraokeSong song(data, static_cast<uint32_t>(size), kOffsets[size % 3]);
        (void)KaraokeSong::CheckAnnotationFile(song.GetAnnotationFile());
        FuzzHost host;
        host.song = &song;
        ScoringHost::SetCurrent(&host);

        const std::vector<std::string> tracks = NoteTracks(song);
        for (size_t i = 0; i < tracks.size(); ++i) {
            const uint8_t player = static_cast<uint8_t>(i + 1);
            host.tracks[i] = tracks[i];
            const TivString track(tracks[i].c_str());
            const TivString layerName = host.GetMelodyNoteLayerName(player);
            const uint32_t result = PreProcessor::PreProcess(song, track, layerName);
            Check(result == 0 || result == 18 || result == 19);
            Check((result == 0) == song.LayerExists(layerName));
            if (result != 0)
                continue;
            CheckScoringLayer(song, track, layerName);
            ScriptNotes(song, layerName, data, size);
            for (AnnotationIterator it = song.GetAnnotationAtTime(layerName, TivDate::ZeroTime); !it.IsNull();
                 it.Next())
                (void)it.GetValueAs<MelodyNote>()->GetMaxScore(player);
            PlayStatistics(host, song, player);
        }
        WalkLayers(song);
        song.Offset(-0.5f); // the scoring layers move with the rest
        WalkLayers(song);
        ScoringHost::SetCurrent(nullptr);
    }
    Check(g_iLive == 0);
    return 0;
}
