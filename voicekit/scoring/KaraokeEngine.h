// The single facade through which the game drives the voice-scoring kit: the players, the monitor mix, the song
// and its karaoke clock, the page and song statistics, and the microphone hot-plug watch. The host calls
// FrameProcess once per game frame while a song is sung; everything runs on the caller's thread.
#pragma once

#include "voicekit/foundation/ClockTime.h"
#include "voicekit/foundation/TivList.h"
#include "voicekit/scoring/KaraokePlayer.h"
#include "voicekit/scoring/MicSynchronizer.h"
#include "voicekit/scoring/Mixer.h"
#include "voicekit/scoring/ScoringHost.h"
#include "voicekit/scoring/Statistics.h"
#include "voicekit/signal/AudioFile.h"
#include "voicekit/signal/KaraokeEngineStatics.h"
#include "voicekit/signal/MicrophoneDriver.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

using Driver::zrMicrophoneStatus;

// The fixed int32_t base keeps the stored size at four bytes on every compiler. The enum is
// unscoped, so the three names are visible throughout the namespace and a value converts to an
// integer without a cast, while going from an integer back needs one.
enum vmsPlayingMode : int32_t
{
    E_NORMAL_MODE = 0,
    E_JUKEBOX_MODE = 1,
    E_REPLAY_MODE = 2,
};

using vmsComputeMode = zrComputeMode;
using MicCallback = void (*)(uint8_t);

// Players are numbered from 1 in the interface, while the per-player tables are indexed from 0, so
// the inline getters subtract one: player 2 lives in element 1. The methods marked override answer
// through ScoringHost, so code holding that base can query song, time and scores without depending
// on this class.
class KaraokeEngine : public KaraokeEngineStatics, public ScoringHost
{
  public:
    using AllocationFunction = Foundation::MemoryManager::AllocationFunction;
    using FreeFunction = Foundation::MemoryManager::FreeFunction;

    // Static because the constructor is private: a host has no object to call until one has been
    // made inside the class.
    static uint32_t Init(AllocationFunction alloc, FreeFunction free, bool logging, uint16_t inputRate,
                         uint16_t outputRate);
    static KaraokeEngine* GetInstance();
    static uint8_t GetMaximumNumberOfPlayers();

    uint32_t SetPlayingMode(vmsPlayingMode mode);
    vmsPlayingMode GetPlayingMode() const { return m_ePlayingMode; }
    uint32_t SetKaraokeSong(KaraokeSong* song);
    // The owner of song is about to delete it: if it is the engine's song, the engine holds none until the next is
    // set, so that a later Start is refused instead of reading the deleted song.
    void ForgetKaraokeSong(const KaraokeSong* song);
    // Null until a song has been set, and null again once the current song is forgotten, so
    // callers must test the result.
    KaraokeSong* GetKaraokeSong() const override { return m_pCurrentKaraokeSong; }
    uint32_t SetNumberOfPlayers(uint8_t n);
    uint8_t GetNumberOfPlayers() const { return m_iNumberOfPlayers; }
    uint32_t InitPlayer(uint8_t p, const TivString& noteLayer, const TivString& pageLayer, float difficulty,
                        vmsComputeMode mode);
    uint32_t SetCurrentKaraokeTime(const TivDate& t);
    // Returns a copy, so the caller's value stays as it was when the clock moves on. The clock
    // object must already exist, since the pointer is dereferenced directly.
    TivDate GetCurrentKaraokeTime() const override { return *m_pCurrentTime; }
    uint32_t Start();
    uint32_t Stop();
    uint32_t Pause();
    uint32_t Resume();
    uint32_t FrameProcess();

    float GetCurrentSungNote(uint8_t p);
    float GetCurrentEnergy(uint8_t p);
    uint32_t GetCurrentNoteScore(uint8_t p, uint8_t& score);
    MelodyNote* GetCurrentNoteToSing(uint8_t p);
    uint32_t GetGlobalPitchScore(uint8_t p) override;
    uint32_t GetGlobalRapScore(uint8_t p) override;
    uint32_t GetGlobalScore(uint8_t p) override;
    TivString GetMelodyNoteLayerName(uint8_t p) const override;
    TivString GetPlayerMidiTrackName(uint8_t p) const override;
    TivString GetPlayerPagesTrackName(uint8_t p) const override;
    uint32_t GetPlayerLyricsDetectorState(uint8_t p) override;
    uint16_t GetCurrentPageNumber(uint8_t p) override;
    // Null means the table does not exist. Otherwise the result points into the engine's own
    // array, so it is good only as long as that array and must not be freed by the caller. p must
    // run from 1 to GetNumberOfPlayers.
    SongStats* GetSongStatistics(uint8_t p) const { return m_pSongStats == nullptr ? nullptr : &m_pSongStats[p - 1]; }
    PageStats* GetPageStatistics(uint8_t p) const { return m_pPageStats == nullptr ? nullptr : m_pPageStats[p - 1]; }
    // Reports 0 when there is no table, so a loop over the pages simply does not run.
    uint32_t GetPageCount(uint8_t p) const { return m_pPageCounts == nullptr ? 0 : m_pPageCounts[p - 1]; }
    // p must be a valid player number and the player array must exist: the element is read
    // directly, with p = 1 giving element 0.
    KaraokePlayer* GetPlayer(uint8_t p) const { return m_pKaraokePlayerArray[p - 1]; }

    uint8_t GetPlayerMicrophone(uint8_t p) const { return m_pPlayerInputAssociationArray[p - 1]; }
    bool IsMicrophoneOpen(uint8_t p);
    uint32_t OpenMicrophone(uint8_t p);
    int16_t* TakeMicrophoneData(uint8_t p);
    uint32_t GetMicrophoneDataLength(uint8_t p);
    uint32_t SetMicrophoneSensitivity(uint8_t p, float s);
    float GetMicrophoneSensitivity(uint8_t p);
    // Each setter replaces the previous callback and stores the pointer as given, null included. A
    // plain function pointer carries no context, so the uint8_t argument is all the handler
    // receives.
    void SetMicrophoneConnectedCallback(MicCallback cb) { m_oMicConnectedCallback = cb; }
    void SetMicrophoneDisconnectedCallback(MicCallback cb) { m_oMicDisconnectedCallback = cb; }
    void SetAdditionalMicrophoneConnectedCallback(MicCallback cb) { m_oAdditionalMicConnectedCallback = cb; }
    void CheckMicrophonesStatus();

    uint32_t GetProcessedDataLength();
    int16_t* TakeProcessedData();
    void SetMicMasterVolume(float volume);
    uint32_t GetStereoDataLength() const { return m_iStereoDataLength; }
    Mixer* GetMixer() const { return m_pMixer; }
    MicSynchronizer* GetMicSynchronizer() const { return m_pMicSynchronizer; }

    // These empty handlers match MicCallback, which lets them stand in where an event needs no
    // reaction. They must stay static, as a non-static member function does not convert to a plain
    // function pointer.
    static void MicConnectedDefaultCallback(uint8_t) {}
    static void MicDisconnectedDefaultCallback(uint8_t) {}
    static void AdditionalMicConnectedDefaultCallback(uint8_t) {}
    static void AdditionalMicDisconnectedDefaultCallback(uint8_t) {}

    static KaraokeEngine* s_pInstance;

  private:
    KaraokeEngine();
    // Guards the p - 1 indexing. With two players, 1 and 2 pass while 0 and 3 are rejected; with
    // no players set, every number is bad.
    bool BadPlayer(uint8_t p) const { return p == 0 || p > m_iNumberOfPlayers; }
    bool IsStartedOrPaused() const { return s_eKaraokeEngineState == E_STARTED || s_eKaraokeEngineState == E_PAUSED; }
    uint32_t StartAll();
    uint32_t StopAll();
    uint32_t PauseAll();
    uint32_t ResumeAll();
    void UpdateClock();
    uint32_t GetSampleCountSinceLastUpdate();
    void InitStatistics();
    void InitStatisticsPlayer(uint8_t p);
    void OnFrameUpdateStatistics();
    void DeleteStatistics();
    MelodyNote* NoteAtCurrentTime(uint8_t p);

    KaraokePlayer** m_pKaraokePlayerArray = nullptr;
    MicSynchronizer* m_pMicSynchronizer = nullptr;
    Mixer* m_pMixer = nullptr;
    TivDate* m_pCurrentTime = nullptr;
    TivDate* m_pOffSetTime = nullptr;
    KaraokeSong* m_pCurrentKaraokeSong = nullptr;
    int16_t* m_pStereoProcessedData = nullptr;
    uint32_t m_iStereoDataLength = 0;
    Foundation::TivList<AudioFile*> m_oLeftChannelAudioFilesList;
    Foundation::TivList<AudioFile*> m_oRightChannelAudioFilesList;
    float* m_pMicSensitivityArray = nullptr;
    MicCallback m_oMicConnectedCallback = nullptr;
    MicCallback m_oMicDisconnectedCallback = nullptr;
    MicCallback m_oAdditionalMicConnectedCallback = nullptr;
    MicCallback m_oAdditionalMicDisconnectedCallback = nullptr;
    zrMicrophoneStatus* m_pPreviousMicrophonesStates = nullptr;
    zrMicrophoneStatus* m_pCurrentMicrophonesStates = nullptr;
    uint8_t m_iNumberOfPlayers = 0;
    uint8_t m_iPlayerTurn = 0;
    // Two levels: the outer index is the player minus one, and the inner pointer is what
    // GetPageStatistics hands out.
    PageStats** m_pPageStats = nullptr;
    uint16_t* m_pPageCounts = nullptr;
    SongStats* m_pSongStats = nullptr;
    AnnotationIterator* m_pCurrentPage = nullptr;
    AnnotationIterator* m_pPreviousPage = nullptr;
    uint16_t* m_piCurrentPageNumber = nullptr;
    uint8_t m_iPageStatsAllocated = 0;
    uint8_t* m_pbLyricsDetectorEnabled = nullptr;
    vmsPlayingMode m_ePlayingMode = E_NORMAL_MODE;
    Foundation::ClockTime m_oClock;
    Foundation::ClockTime m_oPreviousClock;
    // A double can hold part of a sample, which the whole-number result of
    // GetSampleCountSinceLastUpdate cannot.
    double m_fSampleStored = 0.0;
    double m_fElapsedTime = 0.0;
    double m_fTotalTime = 0.0;
    double m_fOffsetTime = 0.0;
    bool m_bFirstFrame = true;
    // Maps player to microphone: element p - 1 holds the number GetPlayerMicrophone returns for
    // player p, so the two numberings need not agree.
    uint8_t* m_pPlayerInputAssociationArray = nullptr;
};

} // namespace Tivrel::VoiceMelodyScoring
