/*
 * Runs the scoring of one singer on top of a feature calculator, which a melody scorer and a rap
 * scorer share. Init has the chosen note layer pre-processed into a scoring layer of the player's
 * own and then stores the track names; Start and Resume refuse to run until those names are set.
 * After that FrameProcess advances both scorers once per frame, and the score methods mix their
 * results with the multipliers the song keeps for the note track. Calls that drive both scorers
 * give up at the first non-zero status and return it.
 */
#include "voicekit/scoring/KaraokePlayer.h"

#include "voicekit/annotation/AnnotationFile.h"
#include "voicekit/annotation/AnnotationLayer.h"
#include "voicekit/scoring/KaraokeEngine.h"
#include "voicekit/scoring/KaraokeSong.h"
#include "voicekit/scoring/PreProcessor.h"
#include "voicekit/scoring/ScoreMath.h"

namespace Tivrel::VoiceMelodyScoring
{

using Foundation::ZR_DELETE;
using Foundation::ZrNew;

// Player 2 on "notes" gets "P2_notes", so players who share a note track still have separate
// scoring layers. LoadMidiTrack and SetMidiTrack both build the name here, which keeps the layer
// that is written and the layer that is looked up the same.
TivString MidiTrack2MelodyTrack(uint8_t player, const TivString& track)
{
    TivString name;
    name.SetText("P%d_%s", static_cast<int>(player), track.GetString());
    return name;
}

KaraokePlayer::KaraokePlayer(KaraokeEngine& engine, uint8_t playerNumber, uint16_t sampleRate)
    : m_rEngine(engine), m_oRapScorer(this), m_iPlayerNumber(playerNumber)
{
    // Both pointers are filled here because most methods use them without a null test.
    SetFeatureCalculator(true, playerNumber, nullptr, 0, sampleRate);
}

KaraokePlayer::~KaraokePlayer()
{
    // The scorers are stopped while the calculator they were given still exists, and the melody
    // scorer is deleted before it for the same reason.
    Stop();
    ZR_DELETE(m_pMelodyScorer);
    ZR_DELETE(m_pFeatureCalculator);
}

void KaraokePlayer::SetEffect(const char* name)
{
    m_pMelodyScorer->SetEffect(name);
}

SignalProcessing::Effect* KaraokePlayer::GetEffect()
{
    return m_pMelodyScorer->GetEffect();
}

// The melody scorer receives its calculator at construction, so a new source means a new scorer,
// while the rap scorer lives on and is only pointed at the new calculator. Difficulty, effect and
// compute mode were handed to the deleted objects and are not applied again here, so the caller
// sets them afterwards.
void KaraokePlayer::SetFeatureCalculator(bool fromMicrophone, uint8_t player, const int16_t** buffers, uint32_t length,
                                         uint16_t sampleRate)
{
    ZR_DELETE(m_pMelodyScorer);
    ZR_DELETE(m_pFeatureCalculator);
    if (fromMicrophone)
        m_pFeatureCalculator =
            ZrNew<FeatureCalculatorSpl>(static_cast<int8_t>(m_rEngine.GetPlayerMicrophone(player)), sampleRate);
    else
        m_pFeatureCalculator = ZrNew<FeatureCalculatorBufferSource>(player, buffers, length, sampleRate);
    // The scorer gets the player's own number; the player argument only goes into choosing the
    // audio source.
    m_pMelodyScorer = ZrNew<MelodyScorer>(*this, m_rEngine, m_pFeatureCalculator, m_iPlayerNumber, sampleRate);
    m_oRapScorer.SetFeatureCalculator(m_pFeatureCalculator);
}

// The settings are applied before any check, so they stay in force even when Init then returns an
// error.
uint32_t KaraokePlayer::Init(const TivString& noteTrack, const TivString& pagesTrack, float difficulty,
                             zrComputeMode mode)
{
    SetDifficulty(difficulty);
    SetComputeMode(mode);
    KaraokeSong* song = m_rEngine.GetKaraokeSong();
    if (song == nullptr)
        return VMS_ERR_NO_KARAOKE_SONG;
    // Drops the scoring layer left by an earlier Init, so choosing the same track again builds it
    // afresh. On the first call the name is empty and nothing is erased.
    if (m_sMelodyNoteTrack.GetLength() != 0 && song->LayerExists(m_sMelodyNoteTrack))
        EraseMidiTrack(m_sMelodyNoteTrack);
    // A missing note layer is refused before its type is read.
    AnnotationLibrary::AnnotationLayer* layer = song->GetAnnotationFile()->GetLayer(noteTrack);
    if (layer == nullptr)
        return VMS_ERR_FILE_UNKNOWN_LAYER;
    TivString type(layer->GetDataTypeName());
    type.ToUpper();
    if (type != "UINT8")
        return VMS_ERR_FILE_BAD_TRLA;
    m_sPagesTrack = pagesTrack;
    if (!song->LayerExists(pagesTrack))
        return VMS_ERR_FAIL;
    // The layer has to be built before the switch, so that the names never move to a scoring layer
    // that failed to build.
    uint32_t r = LoadMidiTrack(noteTrack);
    if (r == 0)
        r = SetMidiTrack(noteTrack);
    return r;
}

void KaraokePlayer::SetDifficulty(float difficulty)
{
    m_pMelodyScorer->SetMelodicTolerance(difficulty);
}

void KaraokePlayer::SetComputeMode(zrComputeMode mode)
{
    m_pFeatureCalculator->SetComputeMode(mode);
}

// Selects a track without building its layer. For player 1, "notes" gives "notes_rap" and
// "P1_notes". A name that is too long leaves the earlier names as they were. SwitchMidiTrack takes
// no name, so all three are stored before it is called.
uint32_t KaraokePlayer::SetMidiTrack(const TivString& track)
{
    if (track.GetLength() > kMaxTrackNameLength)
        return VMS_ERR_STRING_TOO_LONG;
    m_sNoteTrack = track;
    m_sRapTrack = track + "_rap";
    m_sMelodyNoteTrack = MidiTrack2MelodyTrack(m_iPlayerNumber, track);
    return m_pMelodyScorer->SwitchMidiTrack();
}

// Changes only the song, not the player's names, so the current track stays selected until
// SetMidiTrack is called.
uint32_t KaraokePlayer::LoadMidiTrack(const TivString& track)
{
    KaraokeSong* song = m_rEngine.GetKaraokeSong();
    if (song == nullptr)
        return VMS_ERR_NO_KARAOKE_SONG;
    return PreProcessor::PreProcess(*song, track, MidiTrack2MelodyTrack(m_iPlayerNumber, track));
}

// Expects the full layer name: "P1_notes" removes a scoring layer, while "notes" would remove the
// song's own notes.
uint32_t KaraokePlayer::EraseMidiTrack(const TivString& layer)
{
    KaraokeSong* song = m_rEngine.GetKaraokeSong();
    if (song == nullptr || !song->LayerExists(layer))
        return VMS_ERR_FUNC_INVALID_PARAMETER;
    song->GetAnnotationFile()->EraseLayer(layer);
    return VMS_OK;
}

uint32_t KaraokePlayer::Start()
{
    // Only SetMidiTrack fills this name, so an empty one means that no track was ever selected.
    if (m_sMelodyNoteTrack.GetLength() == 0)
        return VMS_ERR_FAIL;
    uint32_t r = m_pMelodyScorer->Start();
    if (r != 0)
        return r;
    return m_oRapScorer.Start();
}

uint32_t KaraokePlayer::Resume()
{
    if (m_sMelodyNoteTrack.GetLength() == 0)
        return VMS_ERR_FAIL;
    uint32_t r = m_pMelodyScorer->Resume();
    if (r != 0)
        return r;
    return m_oRapScorer.Resume();
}

uint32_t KaraokePlayer::Stop()
{
    // The destructor comes through here as well, and the test lets it pass when there is no
    // scorer.
    if (m_pMelodyScorer == nullptr)
        return VMS_OK;
    uint32_t r = m_pMelodyScorer->Stop();
    if (r != 0)
        return r;
    return m_oRapScorer.Stop();
}

uint32_t KaraokePlayer::Pause()
{
    uint32_t r = m_pMelodyScorer->Pause();
    if (r != 0)
        return r;
    return m_oRapScorer.Pause();
}

uint32_t KaraokePlayer::FrameProcess()
{
    uint32_t r = m_oRapScorer.FrameProcess();
    if (r != 0)
        return r;
    r = m_pMelodyScorer->FrameProcess();
    if (r != 0)
        return r;
    // Reached only when both scorers succeeded; after a failure the size of the last good frame
    // remains.
    m_iMicrophoneDataSize = m_pFeatureCalculator->GetAvailableOutputDataLength();
    return VMS_OK;
}

bool KaraokePlayer::IsOpen()
{
    return m_pFeatureCalculator->IsOpen();
}

uint32_t KaraokePlayer::ReOpen()
{
    return m_pFeatureCalculator->ReOpen();
}

float KaraokePlayer::GetPitchInMidi() const
{
    return m_pMelodyScorer->GetPitchInMidi();
}

float KaraokePlayer::GetEnergy() const
{
    return m_pMelodyScorer->GetEnergy();
}

TivDate KaraokePlayer::GetDate() const
{
    return m_pFeatureCalculator->GetDate();
}

uint32_t KaraokePlayer::GetLyricsDetectorGlobalState() const
{
    return m_pMelodyScorer->GetGlobalState();
}

int16_t* KaraokePlayer::GetMicrophoneData()
{
    m_pLastMicrophoneData = m_pFeatureCalculator->GetAvailableOutputData();
    return m_pLastMicrophoneData;
}

void KaraokePlayer::ClearMicrophoneBuffers()
{
    m_pFeatureCalculator->ClearAudioBuffers();
}

uint32_t KaraokePlayer::GetGlobalPitchScore() const
{
    return m_pMelodyScorer->GetGlobalPitchScore();
}

uint32_t KaraokePlayer::GetGlobalRapScore() const
{
    return m_oRapScorer.GetGlobalScore();
}

uint32_t KaraokePlayer::GetGlobalScore() const
{
    KaraokeSong* song = m_rEngine.GetKaraokeSong();
    if (song == nullptr)
        return 0;
    // The multipliers are stored under the note track's name, not the "P%d_" layer's. An unknown
    // track yields 0.0 for both.
    return MixGlobalScore(song->GetScoreMultiplierPitch(m_sNoteTrack), song->GetScoreMultiplierRap(m_sNoteTrack),
                          GetGlobalPitchScore(), GetGlobalRapScore());
}

uint32_t KaraokePlayer::ComputeGlobalPitchScore(uint32_t& score, const TivDate& date) const
{
    return m_pMelodyScorer->ComputeGlobalScore(score, date);
}

uint32_t KaraokePlayer::ComputeGlobalRapScore(uint32_t& score, const TivDate& date) const
{
    return m_oRapScorer.ComputeGlobalScore(score, date);
}

// Gives the score as of the date. Both parts start at 0, so a scorer that writes nothing adds
// nothing, and their statuses are not passed on: the return value is 0 in all cases. The mix here
// is the truncating one, so the result can differ from GetGlobalScore.
uint32_t KaraokePlayer::ComputeGlobalScore(uint32_t& score, const TivDate& date) const
{
    uint32_t pitch = 0, rap = 0;
    ComputeGlobalPitchScore(pitch, date);
    ComputeGlobalRapScore(rap, date);
    score = 0;
    KaraokeSong* song = m_rEngine.GetKaraokeSong();
    if (song == nullptr)
        return 0;
    score = MixGlobalScoreTruncated(song->GetScoreMultiplierPitch(m_sNoteTrack),
                                    song->GetScoreMultiplierRap(m_sNoteTrack), pitch, rap);
    return 0;
}

} // namespace Tivrel::VoiceMelodyScoring
