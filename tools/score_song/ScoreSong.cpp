#include "tools/score_song/ScoreSong.h"

#include "Platform/Host/HostMicrophones.h"
#include "voicekit/scoring/KaraokeEngine.h"
#include "voicekit/scoring/KaraokeSong.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

namespace ScoreSong
{

using namespace Tivrel::VoiceMelodyScoring;
using Tivrel::Foundation::TivDate;
using Tivrel::Foundation::TivString;

namespace
{

constexpr uint32_t kMicrophoneRate = 48000;

uint32_t NotePoints(const MelodyNote& note, float multiplier)
{
    return static_cast<uint32_t>(multiplier * (static_cast<float>(note.GetPitchScore()) * note.GetWeight() *
                                               static_cast<float>(note.GetGoldenWeight())) +
                                 0.5f);
}

Result Fail(Result result, uint32_t code, const std::string& what)
{
    result.code = code;
    result.error = what + " (code " + std::to_string(code) + ")";
    return result;
}

// The sum of the maxima of the sung notes before the note that the singer is in the middle of, or -1 when the
// time is not well inside a sung note (around the boundaries the running score is between two settlings).
int64_t SettledMaxima(KaraokeSong& song, const TivString& layer, const TivString& track, TivDate now)
{
    AnnotationIterator it = song.GetAnnotationAtTime(layer, TivDate());
    int64_t sum = 0;
    while (!it.IsNull())
    {
        const MelodyNote* note = it.GetValueAs<MelodyNote>();
        if (note != nullptr && note->GetNoteType() == E_NOTE)
        {
            if (it.GetStartTime() + TivDate::FromSeconds(0.2) <= now &&
                now + TivDate::FromSeconds(0.1) <= it.GetEndTime())
                return sum;
            if (it.GetEndTime() <= now)
                sum += note->GetMaxScore(song, track);
        }
        if (!it.HasNext())
            break;
        it.Next();
    }
    return -1;
}

} // namespace

Result Run(const Options& options)
{
    Result result;
    if (options.wavPaths.empty() || options.wavPaths.size() > 4)
        return Fail(result, VMS_ERR_FUNC_INVALID_PARAMETER, "give one to four WAV files");
    if (options.framesPerSecond == 0 || kMicrophoneRate % options.framesPerSecond != 0)
        return Fail(result, VMS_ERR_FUNC_INVALID_PARAMETER, "frames per second must divide 48000");

    std::ifstream in(options.songPath, std::ios::binary);
    if (!in)
        return Fail(result, VMS_ERR_FILE_BAD_PATH, "cannot read " + options.songPath);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    const uint32_t init = KaraokeEngine::Init(nullptr, nullptr, false, 32000, 48000);
    if (init != VMS_OK && init != VMS_ERR_KARAOKE_ENGINE_ALREADY_INITIALIZED)
        return Fail(result, init, "the karaoke engine did not initialise");

    const uint8_t singers = static_cast<uint8_t>(options.wavPaths.size());
    for (uint8_t i = 0; i < singers; ++i)
    {
        HostMicrophones::VirtualMicrophoneSpec spec;
        spec.source = HostMicrophones::SourceKind::WavFile;
        spec.wavPath = options.wavPaths[i];
        spec.pacing = HostMicrophones::Pacing::PerFrame;
        spec.samplesPerFrame = kMicrophoneRate / options.framesPerSecond;
        std::string error;
        if (!HostMicrophones::AttachVirtualMicrophone(i, spec, &error))
            return Fail(result, VMS_ERR_MIC_NO_DEVICE, error);
    }

    KaraokeEngine* engine = KaraokeEngine::GetInstance();
    auto song = std::make_unique<KaraokeSong>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                              static_cast<uint32_t>(bytes.size()), 0.0f);
    const TivString track(options.noteTrack.c_str());
    const TivString pages(options.pagesTrack.c_str());
    uint32_t r = engine->SetPlayingMode(E_NORMAL_MODE);
    if (r == 0)
        r = engine->SetKaraokeSong(song.get());
    if (r == 0)
        r = engine->SetNumberOfPlayers(singers);
    for (uint8_t p = 1; r == 0 && p <= singers; ++p)
    {
        r = engine->InitPlayer(p, track, pages, options.difficulty, ZR_COMPUTE_PITCH_MODE_0);
        if (r == 0 && !engine->IsMicrophoneOpen(p))
            r = engine->OpenMicrophone(p);
        if (r == 0 && !options.effect.empty())
            engine->GetPlayer(p)->SetEffect(options.effect.c_str());
    }
    if (r != 0)
    {
        for (uint8_t i = 0; i < singers; ++i)
            HostMicrophones::DetachMicrophone(i);
        return Fail(result, r, "the song or a singer could not be set up");
    }
    engine->SetMicMasterVolume(0.5f);
    engine->SetCurrentKaraokeTime(song->GetSongStart());
    r = engine->Start();
    if (r != 0)
        return Fail(result, r, "the engine did not start");

    result.singers.resize(singers);
    const TivDate end = song->GetSongEnd();
    const uint32_t lastFrame = static_cast<uint32_t>((end.GetSecondsAsFloat() + 1.0f) * options.framesPerSecond);
    // The song clock follows the first singer's microphone; a frame limit ends a run whose clock stands still.
    while (engine->GetCurrentKaraokeTime() <= end && result.frames < lastFrame)
    {
        r = engine->FrameProcess();
        if (r != 0)
        {
            result.code = r;
            result.error = "a frame failed (code " + std::to_string(r) + ")";
            break;
        }
        ++result.frames;
        const uint32_t values = engine->GetProcessedDataLength();
        result.processedValuesByFrame.push_back(values);
        if (options.takeOutput)
            engine->TakeProcessedData();
        for (uint8_t p = 1; p <= singers; ++p)
        {
            const int64_t settled =
                SettledMaxima(*song, engine->GetMelodyNoteLayerName(p), track, engine->GetCurrentKaraokeTime());
            if (settled >= 0)
            {
                result.singers[p - 1].runningByFrame.push_back(engine->GetGlobalPitchScore(p));
                result.singers[p - 1].settledMaximaByFrame.push_back(static_cast<uint32_t>(settled));
            }
        }
        HostMicrophones::AdvanceFrame();
    }

    for (uint8_t p = 1; p <= singers; ++p)
    {
        SingerResult& singer = result.singers[p - 1];
        KaraokePlayer* player = engine->GetPlayer(p);
        singer.runningPitchScore = engine->GetGlobalPitchScore(p);
        singer.runningRapScore = engine->GetGlobalRapScore(p);
        singer.runningScore = engine->GetGlobalScore(p);
        player->ComputeGlobalPitchScore(singer.finalPitchScore, end);
        player->ComputeGlobalRapScore(singer.finalRapScore, end);
        player->ComputeGlobalScore(singer.finalScore, end);

        const float m = song->GetScoreMultiplierPitch(track);
        AnnotationIterator it = song->GetAnnotationAtTime(engine->GetMelodyNoteLayerName(p), TivDate());
        while (!it.IsNull())
        {
            const MelodyNote* note = it.GetValueAs<MelodyNote>();
            if (note != nullptr && (note->GetNoteType() == E_NOTE || note->GetNoteType() == E_RAP))
            {
                NoteResult n;
                n.start = it.GetStartTime().GetSecondsAsFloat();
                n.end = it.GetEndTime().GetSecondsAsFloat();
                n.rap = note->GetNoteType() == E_RAP;
                n.midiPitch = note->GetMidiPitch();
                n.pitchScore = note->GetPitchScore();
                n.maxScore = note->GetMaxScore(*song, track);
                n.rapValidated = note->GetRapNoteValidated() != 0;
                n.golden = note->GetGoldenWeight();
                for (vmsGraphicalState g : note->GetGraphicalStatesList())
                {
                    n.okFrames += g == E_GRAPHICAL_STATE_OK ? 1 : 0;
                    n.lowFrames += g == E_GRAPHICAL_STATE_LOW ? 1 : 0;
                    n.highFrames += g == E_GRAPHICAL_STATE_HIGH ? 1 : 0;
                    n.emptyFrames += g == E_GRAPHICAL_STATE_EMPTY ? 1 : 0;
                }
                if (n.rap)
                {
                    const float w = note->IsNoteGolden() ? static_cast<float>(note->GetGoldenWeight()) : 1.0f;
                    n.maxScore = static_cast<uint32_t>(song->GetScoreMultiplierRap(track) *
                                                           (100.0f * note->GetNoteDuration().GetSecondsAsFloat() * w) +
                                                       0.5f);
                    n.points = n.rapValidated ? n.maxScore : 0;
                }
                else
                    n.points = NotePoints(*note, m);
                singer.notes.push_back(n);
            }
            if (!it.HasNext())
                break;
            it.Next();
        }
        const PageStats* records = engine->GetPageStatistics(p);
        for (uint32_t i = 0; records != nullptr && i < engine->GetPageCount(p); ++i)
        {
            PageResult page;
            page.number = i + 1;
            page.pitchPoints = records[i].iGlobalPitchScore;
            page.rapPoints = records[i].iGlobalRapScore;
            page.points = records[i].iGlobalScore;
            page.perfectNotes = records[i].iNumberOfPerfectNotes;
            page.zeroNotes = records[i].iNumberOfZeroNotes;
            page.perfect = records[i].bIsPagePerfect != 0;
            page.zero = records[i].bIsPageZero != 0;
            singer.pages.push_back(page);
        }
    }

    engine->Stop();
    for (uint8_t i = 0; i < singers; ++i)
        HostMicrophones::DetachMicrophone(i);
    // The engine keeps no song it does not own past the run: a fresh empty song would need a buffer, so the
    // next run's SetKaraokeSong replaces this one before anything reads it.
    return result;
}

std::string Format(const Result& result)
{
    std::string out;
    char line[256];
    if (result.code != 0)
        out += "error: " + result.error + "\n";
    for (size_t s = 0; s < result.singers.size(); ++s)
    {
        const SingerResult& singer = result.singers[s];
        std::snprintf(line, sizeof(line), "Singer %zu\n  notes:\n", s + 1);
        out += line;
        for (const NoteResult& n : singer.notes)
        {
            if (n.rap)
                std::snprintf(line, sizeof(line), "    %8.3f - %8.3f  rap       %s  %5u / %5u\n", n.start, n.end,
                              n.rapValidated ? "validated    " : "not validated", n.points, n.maxScore);
            else
                std::snprintf(line, sizeof(line), "    %8.3f - %8.3f  MIDI %3d  on pitch %3d%%%s  %5u / %5u\n", n.start,
                              n.end, n.midiPitch, n.pitchScore, n.golden > 1 ? " golden" : "", n.points, n.maxScore);
            out += line;
        }
        out += "  pages:\n";
        for (const PageResult& p : singer.pages)
        {
            std::snprintf(line, sizeof(line), "    page %3u  points %5u (pitch %5u, rap %5u)  perfect notes %u  %s\n",
                          p.number, p.points, p.pitchPoints, p.rapPoints, p.perfectNotes,
                          p.perfect ? "perfect page" : (p.zero ? "zero page" : ""));
            out += line;
        }
        std::snprintf(line, sizeof(line),
                      "  running score %u (pitch %u, rap %u)\n  final score %u (pitch %u, rap %u)\n",
                      singer.runningScore, singer.runningPitchScore, singer.runningRapScore, singer.finalScore,
                      singer.finalPitchScore, singer.finalRapScore);
        out += line;
    }
    return out;
}

} // namespace ScoreSong
