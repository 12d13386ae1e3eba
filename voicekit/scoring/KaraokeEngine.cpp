/*
 * Runs a karaoke session: it owns the players, the microphone synchronizer, the mixer and the
 * per-player statistics, and moves the song time on. The calls go Init, GetInstance,
 * SetKaraokeSong, InitPlayer, Start, then FrameProcess once per frame until Stop. Start only
 * prepares; the first FrameProcess starts the devices. In normal mode the song time follows the
 * first player's microphone processing, in replay and jukebox mode it follows the system clock.
 * The static engine state decides which calls are accepted, and most refusals are error codes that
 * change nothing.
 */
#include "voicekit/scoring/KaraokeEngine.h"

#include "voicekit/foundation/CRC32.h"
#include "voicekit/foundation/Logger.h"
#include "voicekit/scoring/KaraokeSong.h"

#include <cmath>
#include <new>

namespace Tivrel::VoiceMelodyScoring
{

using Driver::MicrophoneDriver;
using Foundation::ClockTime;
using Foundation::ZR_DELETE;
using Foundation::ZR_DELETE_ARRAY;
using Foundation::ZrNew;
using Foundation::ZrNewArray;

// Created by the first GetInstance call.
KaraokeEngine* KaraokeEngine::s_pInstance = nullptr;

namespace
{
// A page counts as a lyrics page when its text is "L". A null page, or a page layer whose values
// are not strings, gives false.
bool IsLyricsPage(const AnnotationIterator& page)
{
    if (page.IsNull())
        return false;
    const TivString* label = page.GetValueAs<TivString>();
    return label != nullptr && *label == "L";
}

// Calls f on each file until one returns an error, and returns that error. The files after it are
// not touched, so a failure can leave the list half processed.
template <class F> uint32_t ForEachAudioFile(const Foundation::TivList<AudioFile*>& list, F f)
{
    for (auto it = list.Begin(); !it.IsNull(); it.Next()) {
        uint32_t r = f(**it.GetElement());
        if (r != 0)
            return r;
    }
    return 0;
}
} // namespace

// Must succeed before GetInstance, because the constructor reads the sample rates and creates its
// player only in the E_STOPPED state. When the driver fails, the state stays E_NOT_INITIALISED and
// Init may be called again.
uint32_t KaraokeEngine::Init(AllocationFunction alloc, FreeFunction free, bool logging, uint16_t inputRate,
                             uint16_t outputRate)
{
    Foundation::CRC32::GenerateTab();
    if (s_eKaraokeEngineState != E_NOT_INITIALISED)
        return VMS_ERR_KARAOKE_ENGINE_ALREADY_INITIALIZED;
    // The kit's allocator is replaced only when both functions are given, so that blocks are
    // claimed and freed by a matching pair.
    if (alloc != nullptr && free != nullptr)
        Foundation::MemoryManager::Init(alloc, free);
    const uint32_t r = vmsConvertError(
        MicrophoneDriver::Init(alloc != nullptr ? alloc : Foundation::MemoryManager::DefaultAllocationFunction,
                               free != nullptr ? free : Foundation::MemoryManager::DefaultFreeFunction));
    SetSampleRates(inputRate, outputRate);
    if (r == 0)
        s_eKaraokeEngineState = E_STOPPED;
    if (logging) {
        // A function-local static lives until the program ends, so the pointer handed to the
        // logger stays valid after Init returns.
        static Foundation::ConsoleLogger s_oLogger;
        Foundation::Logger::SetLogger(&s_oLogger);
        Foundation::Logger::SetLogLevel(94);
        Foundation::Logger::SetLogDisplay(65);
    }
    return r;
}

// The engine is built inside a block from the kit's memory manager, so an allocator passed to Init
// must be in place before the first call here.
KaraokeEngine* KaraokeEngine::GetInstance()
{
    if (s_pInstance == nullptr) {
        void* block =
            Foundation::MemoryManager::Alloc(sizeof(KaraokeEngine), Foundation::KitAlignment<KaraokeEngine>());
        s_pInstance = ::new (block) KaraokeEngine();
    }
    return s_pInstance;
}

uint8_t KaraokeEngine::GetMaximumNumberOfPlayers()
{
    return static_cast<uint8_t>(MicrophoneDriver::kMaxDevices);
}

// The order matters: the mixer takes the synchronizer, and SetNumberOfPlayers registers each
// player's sink with the synchronizer, so both helpers have to exist before the first player does.
KaraokeEngine::KaraokeEngine()
{
    m_oClock = ClockTime::GetCurentClockTime();
    m_oPreviousClock = m_oClock;
    Foundation::CRC32::GenerateTab();
    m_pCurrentTime = ZrNew<TivDate>();
    m_pOffSetTime = ZrNew<TivDate>();
    m_pMicSynchronizer = ZrNew<MicSynchronizer>();
    m_pMixer = ZrNew<Mixer>(m_pMicSynchronizer, s_iOutputSampleRate);
    const uint8_t maxPlayers = GetMaximumNumberOfPlayers();
    m_pPlayerInputAssociationArray = ZrNewArray<uint8_t>(maxPlayers);
    // Each player starts with the microphone of the same index: player 1 has input 0, player 2 has
    // input 1.
    for (uint8_t i = 0; i < maxPlayers; ++i)
        m_pPlayerInputAssociationArray[i] = i;
    SetNumberOfPlayers(1);
    // Room for the longest frame interval in two channels, with the samples per channel rounded to
    // the nearest whole number. A rate of 48000 and an interval of 0.1, for instance, would give
    // 4800 samples per channel and 9600 values in all.
    m_iStereoDataLength =
        2 * static_cast<uint32_t>(static_cast<float>(s_iOutputSampleRate) * s_fMaxFrameInterval + 0.5f);
    m_pStereoProcessedData = ZrNewArray<int16_t>(m_iStereoDataLength);
    m_oMicConnectedCallback = MicConnectedDefaultCallback;
    m_oMicDisconnectedCallback = MicDisconnectedDefaultCallback;
    m_oAdditionalMicConnectedCallback = AdditionalMicConnectedDefaultCallback;
    m_oAdditionalMicDisconnectedCallback = AdditionalMicDisconnectedDefaultCallback;
    m_pPreviousMicrophonesStates = ZrNewArray<zrMicrophoneStatus>(maxPlayers);
    m_pCurrentMicrophonesStates = ZrNewArray<zrMicrophoneStatus>(maxPlayers);
    // Both state arrays start from the driver's present state, so microphones already plugged in
    // do not count as newly connected at the first check.
    MicrophoneDriver::Enumerate(m_pPreviousMicrophonesStates);
    MicrophoneDriver::Enumerate(m_pCurrentMicrophonesStates);
    m_pMicSensitivityArray = ZrNewArray<float>(maxPlayers);
    // Only remembered here; Start passes the value on to the driver for each player.
    for (uint8_t i = 0; i < maxPlayers; ++i)
        m_pMicSensitivityArray[i] = 0.66f;
    if (s_eKaraokeEngineState != E_NOT_INITIALISED)
        s_eKaraokeEngineState = E_STOPPED;
    ScoringHost::SetCurrent(this);
}

// Accepted in every state.
uint32_t KaraokeEngine::SetPlayingMode(vmsPlayingMode mode)
{
    // In the other modes FrameProcess sets this length from the clock. Back in normal mode that
    // leftover length must not be used, so it is cleared.
    if (mode == E_NORMAL_MODE && m_ePlayingMode != E_NORMAL_MODE)
        m_pMixer->SetMicInputDataLength(0);
    m_ePlayingMode = mode;
    return VMS_OK;
}

// Keeps the pointer without taking ownership; ForgetKaraokeSong is the way to withdraw it. A song
// without an annotation file is refused, just as a null song is.
uint32_t KaraokeEngine::SetKaraokeSong(KaraokeSong* song)
{
    if (IsStartedOrPaused())
        return VMS_ERR_KARAOKE_ENGINE_NOT_STOPPED;
    if (m_ePlayingMode == E_REPLAY_MODE)
        return VMS_ERR_FAIL;
    if (song == nullptr || song->GetAnnotationFile() == nullptr)
        return VMS_ERR_NO_KARAOKE_SONG;
    // Has to be set before the time, since SetCurrentKaraokeTime checks the time against the
    // limits of the current song.
    m_pCurrentKaraokeSong = song;
    SetCurrentKaraokeTime(song->GetSongStart());
    return VMS_OK;
}

// Clears the pointer only if it is this song, so forgetting an older song does not disturb the one
// now selected.
void KaraokeEngine::ForgetKaraokeSong(const KaraokeSong* song)
{
    if (song != nullptr && m_pCurrentKaraokeSong == song)
        m_pCurrentKaraokeSong = nullptr;
}

// Rebuilds all players, even when n equals the present count, so InitPlayer has to be called again
// for each of them afterwards.
uint32_t KaraokeEngine::SetNumberOfPlayers(uint8_t n)
{
    if (n < 1 || n > GetMaximumNumberOfPlayers())
        return VMS_ERR_FUNC_INVALID_PARAMETER;
    if (m_ePlayingMode == E_REPLAY_MODE)
        return VMS_ERR_FAIL;
    if (s_eKaraokeEngineState != E_STOPPED)
        return VMS_ERR_KARAOKE_ENGINE_NOT_STOPPED;
    // The statistics describe the old players' layers; they go with them.
    DeleteStatistics();
    for (uint8_t i = 0; i < m_iNumberOfPlayers; ++i) {
        // The sink belongs to the player's feature calculator, so it must leave the synchronizer
        // before the player is deleted; otherwise the synchronizer would keep a pointer to freed
        // memory.
        BufferSink* sink = m_pKaraokePlayerArray[i]->GetFeatureCalculator()->GetBufferSink();
        m_pMicSynchronizer->RemoveSource(sink);
        ZR_DELETE(m_pKaraokePlayerArray[i]);
    }
    ZR_DELETE_ARRAY(m_pKaraokePlayerArray);
    m_pKaraokePlayerArray = ZrNewArray<KaraokePlayer*>(n);
    for (uint8_t i = 0; i < n; ++i) {
        // Players are numbered from 1 while the arrays count from 0, which is why the methods
        // taking a player number index with p - 1.
        m_pKaraokePlayerArray[i] = ZrNew<KaraokePlayer>(*this, static_cast<uint8_t>(i + 1), s_iInputSampleRate);
        m_pMicSynchronizer->AddSource(*m_pKaraokePlayerArray[i]->GetFeatureCalculator()->GetBufferSink());
    }
    m_iNumberOfPlayers = n;
    return VMS_OK;
}

// Binds one player to its note and page layers. It also puts the song time back to the start and
// drops the statistics of all players, not only this one; the next Start builds them again.
uint32_t KaraokeEngine::InitPlayer(uint8_t p, const TivString& noteLayer, const TivString& pageLayer, float difficulty,
                                   vmsComputeMode mode)
{
    if (BadPlayer(p))
        return VMS_ERR_FUNC_BAD_PLAYER_NUMBER;
    if (IsStartedOrPaused())
        return VMS_ERR_KARAOKE_ENGINE_NOT_STOPPED;
    if (m_ePlayingMode == E_REPLAY_MODE)
        return VMS_ERR_FAIL;
    if (m_pCurrentKaraokeSong == nullptr)
        return VMS_ERR_NO_KARAOKE_SONG;
    SetCurrentKaraokeTime(m_pCurrentKaraokeSong->GetSongStart());
    // The statistics point into the player's scoring layer, which Init rebuilds.
    DeleteStatistics();
    return m_pKaraokePlayerArray[p - 1]->Init(noteLayer, pageLayer, difficulty, mode);
}

// Both limits of the song are allowed. The time is stored twice: as the current time and as the
// offset to which FrameProcess adds the first player's date in normal mode.
uint32_t KaraokeEngine::SetCurrentKaraokeTime(const TivDate& t)
{
    if (s_eKaraokeEngineState != E_STOPPED)
        return VMS_ERR_KARAOKE_ENGINE_NOT_STOPPED;
    if (m_pCurrentKaraokeSong == nullptr)
        return VMS_ERR_NO_KARAOKE_SONG;
    if (t < m_pCurrentKaraokeSong->GetSongStart() || t > m_pCurrentKaraokeSong->GetSongEnd())
        return VMS_ERR_FUNC_INVALID_PARAMETER;
    *m_pOffSetTime = t;
    *m_pCurrentTime = t;
    return VMS_OK;
}

// Prepares the statistics, starts reading the audio files and sets the microphone sensitivities.
// The players, the synchronizer and the mixer are started later, by the first FrameProcess.
uint32_t KaraokeEngine::Start()
{
    if (s_eKaraokeEngineState == E_NOT_INITIALISED)
        return VMS_ERR_KARAOKE_ENGINE_NOT_INITIALISED;
    if (m_pCurrentKaraokeSong == nullptr)
        return VMS_ERR_NO_KARAOKE_SONG;
    if (s_eKaraokeEngineState != E_STOPPED)
        return VMS_ERR_KARAOKE_ENGINE_NOT_STOPPED;
    // Tells FrameProcess to call StartAll and to take a fresh clock reading, so the time between
    // Start and the first frame is not counted as song time.
    m_bFirstFrame = true;
    // A replay shows the results of the performance before it, so its records are kept. In the
    // other modes old records are dropped and new ones are allocated just below.
    if (m_pSongStats != nullptr && m_pPageStats != nullptr && m_ePlayingMode != E_REPLAY_MODE)
        DeleteStatistics();
    if (m_pSongStats == nullptr && m_pPageStats == nullptr)
        InitStatistics();
    for (uint8_t p = 1; p <= m_iNumberOfPlayers; ++p)
        InitStatisticsPlayer(p);
    // When the records are kept, InitStatistics is skipped and the page cursors still stand where
    // the last run ended, so they are moved back to the first page here.
    if (m_ePlayingMode == E_REPLAY_MODE) {
        for (uint8_t i = 0; i < m_iNumberOfPlayers; ++i) {
            m_piCurrentPageNumber[i] = 1;
            m_pCurrentPage[i] = m_pCurrentKaraokeSong->GetAnnotationAtTime(
                m_pKaraokePlayerArray[i]->GetPagesTrackName(), m_pCurrentKaraokeSong->GetSongStart());
            m_pPreviousPage[i] = m_pCurrentPage[i];
        }
    }
    // Set before the files are started: if one of them fails, the engine already counts as
    // started, so Stop is accepted and a second Start is refused.
    s_eKaraokeEngineState = E_STARTED;
    m_iPlayerTurn = 0;
    uint32_t r = ForEachAudioFile(m_oLeftChannelAudioFilesList, [](AudioFile& f) { return f.StartReading(); });
    if (r == 0)
        r = ForEachAudioFile(m_oRightChannelAudioFilesList, [](AudioFile& f) { return f.StartReading(); });
    if (r != 0)
        return r;
    for (uint8_t p = 1; p <= m_iNumberOfPlayers; ++p)
        SetMicrophoneSensitivity(p, m_pMicSensitivityArray[p - 1]);
    return VMS_OK;
}

// Starts what the playing mode needs. Jukebox mode uses only the mixer, replay adds the players,
// and normal mode uses the players, the synchronizer and the mixer. Buffers are cleared first, so
// samples left from an earlier run are not heard or scored.
uint32_t KaraokeEngine::StartAll()
{
    if (m_ePlayingMode == E_JUKEBOX_MODE) {
        m_pMixer->ClearBuffers();
        return m_pMixer->Start();
    }
    if (m_ePlayingMode == E_REPLAY_MODE) {
        m_pMixer->ClearBuffers();
        uint32_t r = m_pMixer->Start();
        for (uint8_t i = 0; i < m_iNumberOfPlayers; ++i)
            r = m_pKaraokePlayerArray[i]->Start();
        return r;
    }
    // In normal mode the first player that cannot start ends the method, before the synchronizer
    // and the mixer are started.
    for (uint8_t i = 0; i < m_iNumberOfPlayers; ++i) {
        m_pKaraokePlayerArray[i]->ClearMicrophoneBuffers();
        uint32_t r = m_pKaraokePlayerArray[i]->Start();
        if (r != 0)
            return r;
    }
    m_pMicSynchronizer->ClearBuffers();
    m_pMixer->ClearBuffers();
    m_pMixer->Start();
    uint32_t r = m_pMicSynchronizer->Start();
    for (uint8_t i = 0; i < m_iNumberOfPlayers; ++i)
        r = m_pKaraokePlayerArray[i]->Start();
    return r;
}

// Stops along the path of the sound: players first, then the synchronizer they feed, then the
// mixer that reads from it. An error ends the sequence and leaves the later stages running.
uint32_t KaraokeEngine::StopAll()
{
    if (m_ePlayingMode != E_NORMAL_MODE)
        return m_pMixer->Stop();
    for (uint8_t i = 0; i < m_iNumberOfPlayers; ++i) {
        uint32_t r = m_pKaraokePlayerArray[i]->Stop();
        if (r != 0)
            return r;
    }
    uint32_t r = m_pMicSynchronizer->Stop();
    if (r != 0)
        return r;
    return m_pMixer->Stop();
}

// Same order as StopAll; a player that fails to pause leaves the synchronizer and the mixer
// running.
uint32_t KaraokeEngine::PauseAll()
{
    if (m_ePlayingMode != E_NORMAL_MODE)
        return m_pMixer->Pause();
    for (uint8_t i = 0; i < m_iNumberOfPlayers; ++i) {
        uint32_t r = m_pKaraokePlayerArray[i]->Pause();
        if (r != 0)
            return r;
    }
    m_pMicSynchronizer->Pause();
    return m_pMixer->Pause();
}

// Clears each stage just before resuming it, so that sound captured before or during the pause
// does not enter the song afterwards.
uint32_t KaraokeEngine::ResumeAll()
{
    if (m_ePlayingMode != E_NORMAL_MODE) {
        m_pMixer->ClearBuffers();
        return m_pMixer->Resume();
    }
    for (uint8_t i = 0; i < m_iNumberOfPlayers; ++i) {
        m_pKaraokePlayerArray[i]->ClearMicrophoneBuffers();
        uint32_t r = m_pKaraokePlayerArray[i]->Resume();
        if (r != 0)
            return r;
    }
    m_pMicSynchronizer->ClearBuffers();
    uint32_t r = m_pMicSynchronizer->Resume();
    if (r != 0)
        return r;
    m_pMixer->ClearBuffers();
    return m_pMixer->Resume();
}

// Accepted while started or paused. If an audio file or a stage reports an error, the method
// returns early and the engine keeps its state, so Stop can be called again.
uint32_t KaraokeEngine::Stop()
{
    if (!IsStartedOrPaused())
        return VMS_ERR_KARAOKE_ENGINE_NOT_STARTED;
    uint32_t r = ForEachAudioFile(m_oLeftChannelAudioFilesList, [](AudioFile& f) { return f.StopReading(); });
    if (r == 0)
        r = ForEachAudioFile(m_oRightChannelAudioFilesList, [](AudioFile& f) { return f.StopReading(); });
    if (r != 0)
        return r;
    r = StopAll();
    // A missing microphone does not prevent stopping. The reset below still takes place, but the
    // code is returned, so VMS_ERR_MIC_NO_DEVICE from Stop means that the engine has stopped. The
    // times go back to a default date, not to the song's start; SetKaraokeSong, InitPlayer or
    // SetCurrentKaraokeTime set them again.
    if (r != 0 && r != VMS_ERR_MIC_NO_DEVICE)
        return r;
    *m_pCurrentTime = TivDate();
    *m_pOffSetTime = TivDate();
    m_fSampleStored = m_fElapsedTime = m_fTotalTime = m_fOffsetTime = 0.0;
    m_bFirstFrame = true;
    s_eKaraokeEngineState = E_STOPPED;
    return r;
}

// Notes the moment of the pause for Resume and makes the present song time the new offset, the
// base to which FrameProcess adds the player's date in normal mode.
uint32_t KaraokeEngine::Pause()
{
    if (s_eKaraokeEngineState != E_STARTED)
        return VMS_ERR_KARAOKE_ENGINE_NOT_STARTED;
    uint32_t r = PauseAll();
    m_oPreviousClock = ClockTime::GetCurentClockTime();
    *m_pOffSetTime = *m_pCurrentTime;
    // Set before the audio files are paused, so Resume is accepted even if one of them returns an
    // error.
    s_eKaraokeEngineState = E_PAUSED;
    for (auto* list : {&m_oLeftChannelAudioFilesList, &m_oRightChannelAudioFilesList})
        for (auto it = list->Begin(); !it.IsNull(); it.Next()) {
            r = (*it.GetElement())->Pause();
            if (r != 0)
                return r;
        }
    return r;
}

// Accepted only when paused. Each audio file is given the current song time, so that it continues
// from the same place as the engine.
uint32_t KaraokeEngine::Resume()
{
    if (s_eKaraokeEngineState != E_PAUSED)
        return VMS_ERR_FAIL;
    // The length of the pause is handed to UpdateClock, which subtracts it. With the last frame at
    // 1000 ms, a pause at 1010, a resume at 6010 and the next frame at 6020, the raw difference is
    // 5020 ms, the offset is 5000 and only 20 ms count as elapsed.
    m_fOffsetTime += ClockTime::GetTimeAsMillisecondsBetween(m_oPreviousClock, ClockTime::GetCurentClockTime());
    uint32_t r = ResumeAll();
    // When a stage fails to resume, the engine stays paused and FrameProcess keeps doing nothing.
    if (r == 0)
        s_eKaraokeEngineState = E_STARTED;
    const TivDate now = *m_pCurrentTime;
    for (auto* list : {&m_oLeftChannelAudioFilesList, &m_oRightChannelAudioFilesList})
        for (auto it = list->Begin(); !it.IsNull(); it.Next()) {
            uint32_t f = (*it.GetElement())->Resume(now);
            if (f != 0)
                return f;
        }
    return r;
}

// Measures the milliseconds since the previous frame without any pause in between. Their sum,
// m_fTotalTime, is the song position in replay and jukebox mode.
void KaraokeEngine::UpdateClock()
{
    const ClockTime now = ClockTime::GetCurentClockTime();
    const double ms = ClockTime::GetTimeAsMillisecondsBetween(m_oClock, now);
    m_fElapsedTime = ms - m_fOffsetTime;
    m_fTotalTime += m_fElapsedTime;
    m_oClock = now;
    // The pause has now been subtracted once and must not shorten the next frame too.
    m_fOffsetTime = 0.0;
}

// Turns the elapsed time into a sample count that is a whole number of blocks, and carries the
// rest over to the next frame. Used in the modes without microphones, where no captured data sets
// the pace of the mixer.
uint32_t KaraokeEngine::GetSampleCountSinceLastUpdate()
{
    const double whole = std::floor(m_fSampleStored);
    m_fSampleStored -= whole;
    // For example, with a rate of 16000, blocks of 128 and 20 ms elapsed, n is 320. That is 2.5
    // blocks, so 256 is returned and 64 + 1 = 65 is kept. The next 20 ms give 320 + 65 = 385, so
    // 384 is returned and 1 + 1 = 2 is kept.
    const uint32_t n = static_cast<uint32_t>(s_iInputSampleRate / 1000.0 * m_fElapsedTime + whole);
    const uint32_t b = s_iMicUpsampledOutputBlockLength;
    // Less than one block: nothing is delivered, and the samples wait for the next frame. At the
    // same rate, 5 ms give 80 samples, which are stored.
    if (n < b) {
        m_fSampleStored += n;
        return 0;
    }
    const double q = static_cast<double>(n) / b;
    const double k = std::floor(q);
    m_fSampleStored += b * (q - k) + 1.0;
    return static_cast<uint32_t>(k * b);
}

// One step of the session, to be called once per frame. The order is clock, players, synchronizer,
// mixer, statistics, song time; the first error ends the step, so the song time then stays as it
// was. While paused it does nothing and reports success.
uint32_t KaraokeEngine::FrameProcess()
{
    if (s_eKaraokeEngineState == E_PAUSED)
        return VMS_OK;
    if (s_eKaraokeEngineState != E_STARTED)
        return VMS_ERR_KARAOKE_ENGINE_NOT_STARTED;
    if (m_bFirstFrame) {
        m_oClock = ClockTime::GetCurentClockTime();
        StartAll();
    } else {
        UpdateClock();
    }
    // Start sets this to 0, so it is 1 in the first frame and then alternates.
    m_iPlayerTurn ^= 1;
    if (m_ePlayingMode == E_NORMAL_MODE) {
        for (uint8_t i = 0; i < m_iNumberOfPlayers; ++i) {
            // Runs once per player, but each check stores the states it saw, so a change is
            // reported by the first check that notices it and not repeated.
            CheckMicrophonesStatus();
            KaraokePlayer* player = m_pKaraokePlayerArray[i];
            // A closed microphone stops the frame for all players. If this happens in the first
            // frame, m_bFirstFrame stays set and the next call runs StartAll again.
            if (!player->IsOpen())
                return VMS_ERR_MIC_NO_DEVICE;
            if (m_bFirstFrame)
                player->ClearMicrophoneBuffers();
            uint32_t r = player->FrameProcess();
            if (r != 0)
                return r;
        }
    }
    // Cleared only after all players have been processed, because the loop above uses it to empty
    // each player's microphone buffers.
    m_bFirstFrame = false;
    if (m_ePlayingMode == E_NORMAL_MODE) {
        uint32_t r = m_pMicSynchronizer->FrameProcess();
        if (r != 0)
            return r;
    } else {
        // Without microphones nothing arrives from the synchronizer, so the clock tells the mixer
        // how much to produce.
        m_pMixer->SetMicInputDataLength(GetSampleCountSinceLastUpdate());
    }
    uint32_t r = m_pMixer->FrameProcess();
    if (r != 0)
        return r;
    // Runs before the song time is updated, so the page changes are judged by the time of the
    // previous frame.
    OnFrameUpdateStatistics();
    // In normal mode the first player's date serves as the time of all players. In the other modes
    // the time is the song's start plus the clock total, cut to whole milliseconds.
    if (m_ePlayingMode == E_NORMAL_MODE)
        *m_pCurrentTime = *m_pOffSetTime + m_pKaraokePlayerArray[0]->GetDate();
    else
        *m_pCurrentTime =
            m_pCurrentKaraokeSong->GetSongStart() + TivDate::FromMilliseconds(static_cast<uint32_t>(m_fTotalTime));
    return r;
}

// Callers must have checked p. The lookup can give a note that is not sounding at the moment, so
// the time is tested again: the start belongs to the note, the end does not. A note from 2 s to 3
// s is found at 2 s but no longer at 3 s.
MelodyNote* KaraokeEngine::NoteAtCurrentTime(uint8_t p)
{
    if (m_pCurrentKaraokeSong == nullptr)
        return nullptr;
    AnnotationIterator it = m_pCurrentKaraokeSong->GetAnnotationAtTime(
        m_pKaraokePlayerArray[p - 1]->GetMelodyNoteTrackName(), *m_pCurrentTime);
    if (it.IsNull() || *m_pCurrentTime < it.GetStartTime() || !(*m_pCurrentTime < it.GetEndTime()))
        return nullptr;
    return it.GetValueAs<MelodyNote>();
}

// Normal mode gives the live pitch of the player's microphone, replay gives what was recorded in
// the note at the current time. Jukebox mode, a bad player number and a gap between notes all give
// 0.
float KaraokeEngine::GetCurrentSungNote(uint8_t p)
{
    if (BadPlayer(p))
        return 0.0f;
    if (m_ePlayingMode == E_NORMAL_MODE)
        return m_pKaraokePlayerArray[p - 1]->GetPitchInMidi();
    if (m_ePlayingMode == E_REPLAY_MODE) {
        MelodyNote* note = NoteAtCurrentTime(p);
        return note == nullptr ? 0.0f : note->GetSungNoteAt(*m_pCurrentTime);
    }
    return 0.0f;
}

// Takes its source by mode in the same way as GetCurrentSungNote.
float KaraokeEngine::GetCurrentEnergy(uint8_t p)
{
    if (BadPlayer(p))
        return 0.0f;
    if (m_ePlayingMode == E_NORMAL_MODE)
        return m_pKaraokePlayerArray[p - 1]->GetEnergy();
    if (m_ePlayingMode == E_REPLAY_MODE) {
        MelodyNote* note = NoteAtCurrentTime(p);
        return note == nullptr ? 0.0f : note->GetEnergyAt(*m_pCurrentTime);
    }
    return 0.0f;
}

// On an error score is left untouched, so the caller has to look at the returned code first.
// Between two notes the result is VMS_ERR_FAIL.
uint32_t KaraokeEngine::GetCurrentNoteScore(uint8_t p, uint8_t& score)
{
    if (BadPlayer(p))
        return VMS_ERR_FUNC_BAD_PLAYER_NUMBER;
    if (m_pCurrentKaraokeSong == nullptr)
        return VMS_ERR_NO_KARAOKE_SONG;
    MelodyNote* note = NoteAtCurrentTime(p);
    if (note == nullptr)
        return VMS_ERR_FAIL;
    score = note->GetMelodicScore();
    return VMS_OK;
}

// Null between notes as well as for a bad player number or a missing song.
MelodyNote* KaraokeEngine::GetCurrentNoteToSing(uint8_t p)
{
    if (BadPlayer(p))
        return nullptr;
    return NoteAtCurrentTime(p);
}

// In normal mode the player already holds its running score. In replay it is computed for the
// current song time, so the score grows along with the replay. Jukebox mode leaves it 0.
uint32_t KaraokeEngine::GetGlobalPitchScore(uint8_t p)
{
    if (BadPlayer(p))
        return 0;
    uint32_t score = 0;
    if (m_ePlayingMode == E_NORMAL_MODE)
        score = m_pKaraokePlayerArray[p - 1]->GetGlobalPitchScore();
    else if (m_ePlayingMode == E_REPLAY_MODE)
        m_pKaraokePlayerArray[p - 1]->ComputeGlobalPitchScore(score, *m_pCurrentTime);
    return score;
}

// Same choice by mode as for the pitch score, taken from the player's rap score.
uint32_t KaraokeEngine::GetGlobalRapScore(uint8_t p)
{
    if (BadPlayer(p))
        return 0;
    uint32_t score = 0;
    if (m_ePlayingMode == E_NORMAL_MODE)
        score = m_pKaraokePlayerArray[p - 1]->GetGlobalRapScore();
    else if (m_ePlayingMode == E_REPLAY_MODE)
        m_pKaraokePlayerArray[p - 1]->ComputeGlobalRapScore(score, *m_pCurrentTime);
    return score;
}

uint32_t KaraokeEngine::GetGlobalScore(uint8_t p)
{
    if (BadPlayer(p))
        return 0;
    uint32_t score = 0;
    if (m_ePlayingMode == E_NORMAL_MODE)
        score = m_pKaraokePlayerArray[p - 1]->GetGlobalScore();
    else if (m_ePlayingMode == E_REPLAY_MODE)
        m_pKaraokePlayerArray[p - 1]->ComputeGlobalScore(score, *m_pCurrentTime);
    return score;
}

// Like the three getters after it, this does not test p: it must lie between 1 and the number of
// players.
TivString KaraokeEngine::GetMelodyNoteLayerName(uint8_t p) const
{
    return m_pKaraokePlayerArray[p - 1]->GetMelodyNoteTrackName();
}

TivString KaraokeEngine::GetPlayerMidiTrackName(uint8_t p) const
{
    return m_pKaraokePlayerArray[p - 1]->GetMidiTrackName();
}

TivString KaraokeEngine::GetPlayerPagesTrackName(uint8_t p) const
{
    return m_pKaraokePlayerArray[p - 1]->GetPagesTrackName();
}

uint32_t KaraokeEngine::GetPlayerLyricsDetectorState(uint8_t p)
{
    return m_pKaraokePlayerArray[p - 1]->GetLyricsDetectorGlobalState();
}

// Pages count from 1, so 0 means that there are no statistics yet, as before the first Start.
uint16_t KaraokeEngine::GetCurrentPageNumber(uint8_t p)
{
    return m_piCurrentPageNumber == nullptr ? 0 : m_piCurrentPageNumber[p - 1];
}

bool KaraokeEngine::IsMicrophoneOpen(uint8_t p)
{
    return !BadPlayer(p) && m_pKaraokePlayerArray[p - 1]->IsOpen();
}

// Reopens the player's input after FrameProcess has returned VMS_ERR_MIC_NO_DEVICE.
uint32_t KaraokeEngine::OpenMicrophone(uint8_t p)
{
    if (BadPlayer(p))
        return VMS_ERR_FUNC_BAD_PLAYER_NUMBER;
    return m_pKaraokePlayerArray[p - 1]->ReOpen();
}

// Null when the player number is bad or the microphone is closed, so the result must be tested
// before reading.
int16_t* KaraokeEngine::TakeMicrophoneData(uint8_t p)
{
    if (BadPlayer(p) || !m_pKaraokePlayerArray[p - 1]->IsOpen())
        return nullptr;
    return m_pKaraokePlayerArray[p - 1]->GetMicrophoneData();
}

uint32_t KaraokeEngine::GetMicrophoneDataLength(uint8_t p)
{
    return BadPlayer(p) ? 0 : m_pKaraokePlayerArray[p - 1]->GetMicrophoneDataSize();
}

// Takes values from 0 to 1, both included. The value is remembered before the driver is called, so
// even if the driver refuses it now, the next Start tries it again.
uint32_t KaraokeEngine::SetMicrophoneSensitivity(uint8_t p, float s)
{
    if (BadPlayer(p))
        return VMS_ERR_FUNC_BAD_PLAYER_NUMBER;
    if (s < 0.0f || s > 1.0f)
        return VMS_ERR_FUNC_INVALID_PARAMETER;
    m_pMicSensitivityArray[p - 1] = s;
    return ConvertZrError(MicrophoneDriver::SetVolume(static_cast<int8_t>(GetPlayerMicrophone(p)), s));
}

// Asks the driver and overwrites the remembered value with the answer, so this getter also changes
// what the next Start will apply.
float KaraokeEngine::GetMicrophoneSensitivity(uint8_t p)
{
    if (BadPlayer(p))
        return 0.0f;
    m_pMicSensitivityArray[p - 1] = MicrophoneDriver::GetVolume(static_cast<int8_t>(GetPlayerMicrophone(p)));
    return m_pMicSensitivityArray[p - 1];
}

// Compares the driver's present states with those of the last check and reports each slot that
// changed. With two players, a change in slot 1 calls a player callback with the player number 2,
// while a change in slot 2 calls an additional-microphone callback with the slot index 2.
void KaraokeEngine::CheckMicrophonesStatus()
{
    const uint8_t slots = GetMaximumNumberOfPlayers();
    MicrophoneDriver::Enumerate(m_pCurrentMicrophonesStates);
    for (uint8_t i = 0; i < slots; ++i) {
        if (m_pCurrentMicrophonesStates[i] == m_pPreviousMicrophonesStates[i])
            continue;
        // Any state other than ZR_NONE counts as connected, so a change from one such state to
        // another calls the connected callback again.
        const bool connected = m_pCurrentMicrophonesStates[i] != Driver::ZR_NONE;
        if (i < m_iNumberOfPlayers)
            (connected ? m_oMicConnectedCallback : m_oMicDisconnectedCallback)(static_cast<uint8_t>(i + 1));
        else
            (connected ? m_oAdditionalMicConnectedCallback : m_oAdditionalMicDisconnectedCallback)(i);
    }
    // Saved only after the comparison, so the next check reports nothing but newer changes.
    for (uint8_t i = 0; i < slots; ++i)
        m_pPreviousMicrophonesStates[i] = m_pCurrentMicrophonesStates[i];
}

uint32_t KaraokeEngine::GetProcessedDataLength()
{
    // The qualified name is needed because the member of the same name hides the free function.
    return VoiceMelodyScoring::GetProcessedDataLength(*m_pMixer);
}

int16_t* KaraokeEngine::TakeProcessedData()
{
    // The engine lends its own stereo buffer along with its length, which was fixed in the
    // constructor.
    return VoiceMelodyScoring::TakeProcessedData(*m_pMixer, m_pStereoProcessedData, m_iStereoDataLength);
}

void KaraokeEngine::SetMicMasterVolume(float volume)
{
    m_pMixer->SetMicrophoneMasterVolume(volume);
}

// Allocates one record per player and, for each player, one page record per page of that player's
// page layer. It has to run after InitPlayer, whose layer names it uses to find the pages.
void KaraokeEngine::InitStatistics()
{
    const uint8_t n = m_iNumberOfPlayers;
    m_piCurrentPageNumber = ZrNewArray<uint16_t>(n);
    m_pCurrentPage = ZrNewArray<AnnotationIterator>(n);
    m_pPreviousPage = ZrNewArray<AnnotationIterator>(n);
    m_pbLyricsDetectorEnabled = ZrNewArray<uint8_t>(n);
    m_pSongStats = ZrNewArray<SongStats>(n);
    m_pPageStats = ZrNewArray<PageStats*>(n);
    m_pPageCounts = ZrNewArray<uint16_t>(n);
    for (uint8_t i = 0; i < n; ++i) {
        m_piCurrentPageNumber[i] = 1;
        // Starts at 1 for the page the cursor already stands on: a layer of 12 pages is counted as
        // 1 plus 11 steps. A player without pages still gets one record, so page number 1 has a
        // place.
        uint32_t pages = 1;
        if (m_pCurrentKaraokeSong != nullptr) {
            m_pCurrentPage[i] = m_pCurrentKaraokeSong->GetAnnotationAtTime(
                m_pKaraokePlayerArray[i]->GetPagesTrackName(), m_pCurrentKaraokeSong->GetSongStart());
            m_pPreviousPage[i] = m_pCurrentPage[i];
            m_pbLyricsDetectorEnabled[i] = IsLyricsPage(m_pCurrentPage[i]) ? 1 : 0;
            if (!m_pCurrentPage[i].IsNull()) {
                // Counts on a copy, so the player's own cursor stays on the first page.
                AnnotationIterator it = m_pCurrentPage[i];
                while (it.HasNext()) {
                    it.Next();
                    ++pages;
                }
            }
        }
        // Page counts are kept in 16 bits, so long page layers are counted in full rather than wrapping.
        if (pages > 0xFFFF)
            pages = 0xFFFF;
        m_pPageCounts[i] = static_cast<uint16_t>(pages);
        m_pPageStats[i] = ZrNewArray<PageStats>(pages);
    }
    // Set last; DeleteStatistics uses it to know how many page arrays there are to free.
    m_iPageStatsAllocated = n;
}

// Fills in what is known before anyone sings: the note counts and durations of each page and of
// the whole song. The running values are added later, by OnFrameUpdateStatistics.
void KaraokeEngine::InitStatisticsPlayer(uint8_t p)
{
    if (m_pCurrentKaraokeSong == nullptr || m_pSongStats == nullptr || p > m_iPageStatsAllocated)
        return;
    KaraokePlayer* player = m_pKaraokePlayerArray[p - 1];
    const TivString notes = player->GetMelodyNoteTrackName();
    SongStats& song = m_pSongStats[p - 1];
    AnnotationIterator page =
        m_pCurrentKaraokeSong->GetAnnotationAtTime(player->GetPagesTrackName(), m_pCurrentKaraokeSong->GetSongStart());
    uint32_t index = 0;
    uint16_t pages = 0, rapPages = 0, singingPages = 0;
    // The index limit protects the page array when the layer holds more pages than were counted.
    while (!page.IsNull() && index < m_pPageCounts[p - 1]) {
        PageStats& stats = m_pPageStats[p - 1][index];
        float singing = 0.0f, rap = 0.0f;
        // The note search starts again from each page's own start time, so pages do not depend on
        // where the previous one ended.
        AnnotationIterator note = m_pCurrentKaraokeSong->GetAnnotationAtTime(notes, page.GetStartTime());
        while (!note.IsNull() && note.GetEndTime() < page.GetEndTime()) {
            const MelodyNote* value = note.GetValueAs<MelodyNote>();
            if (value != nullptr && value->GetNoteType() == E_NOTE) {
                singing += note.GetDuration().GetSecondsAsFloat();
                ++stats.iNumberOfSingingNotes;
            } else if (value != nullptr && value->GetNoteType() == E_RAP) {
                rap += note.GetDuration().GetSecondsAsFloat();
                ++stats.iNumberOfRapNotes;
            }
            if (!note.HasNext())
                break;
            note.Next();
        }
        stats.oSingingDuration = TivDate::FromSeconds(singing);
        stats.oRapDuration = TivDate::FromSeconds(rap);
        stats.oDuration = page.GetEndTime() - page.GetStartTime();
        ++pages;
        // One rap note is enough to make a page a rap page, even beside singing notes. A page with
        // neither kind appears only in the total number of pages.
        if (stats.iNumberOfRapNotes > 0)
            ++rapPages;
        else if (stats.iNumberOfSingingNotes > 0)
            ++singingPages;
        ++index;
        if (!page.HasNext())
            break;
        page.Next();
    }
    song.iNumberOfPages = pages;
    song.iNumberOfRapPages = rapPages;
    song.iNumberOfSingingPages = singingPages;
    // The song totals come from a second pass over all notes, not from adding up the pages, so
    // notes that fit into no page are included. The overall duration also takes in notes that are
    // neither sung nor rapped.
    float all = 0.0f, singing = 0.0f, rap = 0.0f;
    AnnotationIterator note = m_pCurrentKaraokeSong->GetAnnotationAtTime(notes, m_pCurrentKaraokeSong->GetSongStart());
    while (!note.IsNull()) {
        const MelodyNote* value = note.GetValueAs<MelodyNote>();
        const float seconds = note.GetDuration().GetSecondsAsFloat();
        all += seconds;
        if (value != nullptr && value->GetNoteType() == E_NOTE) {
            singing += seconds;
            ++song.iNumberOfSingingNotes;
        } else if (value != nullptr && value->GetNoteType() == E_RAP) {
            rap += seconds;
            ++song.iNumberOfRapNotes;
        }
        if (!note.HasNext())
            break;
        note.Next();
    }
    song.oDuration = TivDate::FromSeconds(all);
    song.oSingingDuration = TivDate::FromSeconds(singing);
    song.oRapDuration = TivDate::FromSeconds(rap);
}

// Moves each player's page cursor along with the song time and, in normal mode, updates the record
// of the current page.
void KaraokeEngine::OnFrameUpdateStatistics()
{
    if (m_pSongStats == nullptr || m_pCurrentKaraokeSong == nullptr)
        return;
    for (uint8_t i = 0; i < m_iNumberOfPlayers && i < m_iPageStatsAllocated; ++i) {
        // Saved in every frame, so that the comparison below is true only in the frame in which
        // the page changes.
        m_pPreviousPage[i] = m_pCurrentPage[i];
        AnnotationIterator& page = m_pCurrentPage[i];
        // Advances by one page per frame at most, so after a jump in time the cursor catches up
        // over several frames. The last page has no next one and stays current until the end.
        if (!page.IsNull() && page.GetEndTime() < *m_pCurrentTime && page.HasNext()) {
            page.Next();
            m_pbLyricsDetectorEnabled[i] = IsLyricsPage(page) ? 1 : 0;
        }
        if (page != m_pPreviousPage[i]) {
            ++m_piCurrentPageNumber[i];
            const AnnotationIterator& left = m_pPreviousPage[i];
            AnnotationIterator note = m_pCurrentKaraokeSong->GetAnnotationAtTime(
                m_pKaraokePlayerArray[i]->GetMelodyNoteTrackName(), left.GetStartTime());
            // Looks through the notes of the page just left. The first singing or rap note decides
            // which elapsed counter goes up, and the search ends there, so a page is counted once
            // at most.
            while (!note.IsNull() && note.GetEndTime() < left.GetEndTime()) {
                const MelodyNote* value = note.GetValueAs<MelodyNote>();
                if (value != nullptr && value->GetNoteType() == E_RAP) {
                    ++m_pSongStats[i].iNumberOfRapPagesElapsed;
                    break;
                }
                if (value != nullptr && value->GetNoteType() == E_NOTE) {
                    ++m_pSongStats[i].iNumberOfSingingPagesElapsed;
                    break;
                }
                if (!note.HasNext())
                    break;
                note.Next();
            }
        }
        // The page number can run past the records only when the page layer has more pages than were counted.
        const uint32_t record = m_piCurrentPageNumber[i] - 1u;
        // Only live singing changes the records; in replay they keep the values of the
        // performance. Page number 1 uses record 0.
        if (m_ePlayingMode == E_NORMAL_MODE && record < m_pPageCounts[i])
            ComputeStatistics(m_pPageStats[i][record], m_pSongStats[i], i, *this, m_pbLyricsDetectorEnabled[i]);
    }
}

// Frees all statistics and may be called when there are none. Start depends on the pointers being
// null afterwards, since that is how it decides to allocate again.
void KaraokeEngine::DeleteStatistics()
{
    ZR_DELETE_ARRAY(m_pSongStats);
    // The loop goes by the number of arrays that were allocated, not by the present number of
    // players, and must run before the array holding the pointers is freed.
    for (uint8_t i = 0; i < m_iPageStatsAllocated; ++i)
        ZR_DELETE_ARRAY(m_pPageStats[i]);
    ZR_DELETE_ARRAY(m_pPageStats);
    m_iPageStatsAllocated = 0;
    ZR_DELETE_ARRAY(m_pPageCounts);
    ZR_DELETE_ARRAY(m_pCurrentPage);
    ZR_DELETE_ARRAY(m_pPreviousPage);
    ZR_DELETE_ARRAY(m_piCurrentPageNumber);
    ZR_DELETE_ARRAY(m_pbLyricsDetectorEnabled);
}

} // namespace Tivrel::VoiceMelodyScoring
